#pragma once
#include "monitorwindow.h"

namespace qv {

class TframeCxdbgrid;

// "Database statistics": table, index, column and database statistics of the server.
class TformServerMonitor : public TMonitorWindow {
    Q_OBJECT
public:
    explicit TformServerMonitor(QWidget *parent = nullptr);

    TframeCxdbgrid *fraTables, *fraIndex, *fraColumns, *fraDatabases;

    // The statements of the tabs, in tab order.
    static std::vector<Tab> Tabs();

protected:
    void FormShow() override;
};

} // namespace qv
