#pragma once
#include <QWidget>

class QTreeWidget;

namespace qv {

// A frame holding one list view in report style that fills it: no border, no columns of its
// own, hot tracking, sorted by a click on its header in either direction.
class TframeListViewData : public QWidget {
    Q_OBJECT
public:
    explicit TframeListViewData(QWidget *parent = nullptr);

    QTreeWidget *liviData;
};

} // namespace qv
