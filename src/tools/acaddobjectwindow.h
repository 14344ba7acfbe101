#pragma once
#include "acappearance.h"

#include <QDialog>

class QAbstractItemView;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace qv {

class TacQueryBuilder;

// "Add object": the builder's tables and views on two pages, shown in the list style of the
// options (icons, small icons, list, or a report with schema and name columns); "Add" or a
// double click adds the selected objects to the query, "Close" ends.
class TacAddObjectWindow : public QDialog {
    Q_OBJECT
public:
    TacAddObjectWindow(TacQueryBuilder *builder, QWidget *parent = nullptr);

    QTabWidget *pcObjects;
    // One view per page: a list (icon, small icon and list styles) or a report tree.
    QVector<QAbstractItemView *> pages;
    QPushButton *btnAdd, *btnClose;

    void addSelected();

private:
    void fill();
    TacQueryBuilder *m_builder;
};

} // namespace qv
