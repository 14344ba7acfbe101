#pragma once
#include <QWidget>

class QAction;
class QComboBox;
class QMenu;
class QTabWidget;

namespace qv {

class TframeMasterDetail;

// "Master detail browser": a chain of data panels over tables of the schema "public", one
// per page; each panel after the first can show the rows of its table that belong to the
// current row of the panel before it.
class TformMasterDetail : public QWidget {
    Q_OBJECT
public:
    explicit TformMasterDetail(QWidget *parent = nullptr);

    QTabWidget *pacoMasterDetail;
    TframeMasterDetail *fraMaster, *fraDetail;
    QMenu *pomePages;
    QAction *Add, *Delete;

    // The panel of a page (nullptr when out of range).
    TframeMasterDetail *panelAt(int page) const;

    void fraMastercoboTableChange(QComboBox *sender);
    void btnOkClick();
    void AddClick();
    void DeleteClick();

private:
    void FormCreate();
    TframeMasterDetail *addPanel(const QString &caption);
    void wirePanel(TframeMasterDetail *panel);
    int pageOf(const TframeMasterDetail *panel) const;
};

} // namespace qv
