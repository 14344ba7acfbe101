#pragma once
#include "monitorwindow.h"

class QAction;

namespace qv {

class TframeCxdbgrid;

// "Session monitor": the server's sessions, the locks held on user relations, the settings.
class TformSessionMonitor : public TMonitorWindow {
    Q_OBJECT
public:
    explicit TformSessionMonitor(QWidget *parent = nullptr);

    TframeCxdbgrid *fraDataSessions, *fraDataLocks, *fraDataServerSettings;
    // Ends the session of the focused row of the "Sessions" tab (asks first).
    QAction *actTerminateSession;

    static std::vector<Tab> Tabs();

    void actTerminateSessionExecute();

protected:
    void FormShow() override;
};

} // namespace qv
