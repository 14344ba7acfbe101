#pragma once
#include "monitorwindow.h"

namespace qv {

class TframeCxdbgrid;

// "Session monitor": the server's sessions, the locks held on user relations, the settings.
class TformSessionMonitor : public TMonitorWindow {
    Q_OBJECT
public:
    explicit TformSessionMonitor(QWidget *parent = nullptr);

    TframeCxdbgrid *fraDataSessions, *fraDataLocks, *fraDataServerSettings;

    static std::vector<Tab> Tabs();

protected:
    void FormShow() override;
};

} // namespace qv
