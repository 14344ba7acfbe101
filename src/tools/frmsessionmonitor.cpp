#include "frmsessionmonitor.h"
#include "tooldialogs.h"

#include "common/guard.h"
#include "common/iformppal.h"
#include "grid/fracxdbgrid.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "platform/ui/prompts.h"

#include <QAction>

namespace qv {

std::vector<TMonitorWindow::Tab> TformSessionMonitor::Tabs()
{
    // The activity view names its columns pid and query (since server 9.2); the locks tab
    // keeps its historical column names procpid and current_query as aliases.
    return {
        {QStringLiteral("Sessions"), QStringLiteral("fraDataSessions"),
         QStringLiteral("SELECT * FROM pg_stat_activity")},
        {QStringLiteral("Locks"), QStringLiteral("fraDataLocks"),
         QStringLiteral("SELECT td.\"pid\", td.\"pid\" AS procpid, td.\"datname\", tc.\"relname\", td.\"usename\", "
                        "tl.\"mode\", tl.\"granted\", td.\"query_start\", td.\"query\" AS current_query\r\n"
                        "FROM pg_locks AS tl, pg_stat_activity AS td, pg_class AS tc WHERE ((td.pid=tl.pid) AND "
                        "(tl.relation=tc.oid) AND\r\n"
                        "NOT (tc.relname IN ('pg_class', 'pg_locks', 'pg_stat_activity', 'pg_type', 'pg_index', "
                        "'pg_attrdef', 'pg_database', 'pg_authid', 'pg_attribute', 'pg_class_oid_index', "
                        "'pg_shadow')))")},
        {QStringLiteral("Settings"), QStringLiteral("fraDataServerSettings"),
         QStringLiteral("SELECT * FROM pg_settings")},
    };
}

TformSessionMonitor::TformSessionMonitor(QWidget *parent)
    : TMonitorWindow(QStringLiteral("Session monitor"), Tabs(), parent)
{
    setObjectName(QStringLiteral("formSessionMonitor"));
    fraDataSessions = frameAt(0);
    fraDataLocks = frameAt(1);
    fraDataServerSettings = frameAt(2);

    actTerminateSession = new QAction(QStringLiteral("Terminate session"), this);
    actTerminateSession->setObjectName(QStringLiteral("actTerminateSession"));
    fraDataSessions->cxGridDBTable->addAction(actTerminateSession);
    fraDataSessions->cxGridDBTable->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(actTerminateSession, &QAction::triggered, this, [this] { guarded([&] { actTerminateSessionExecute(); }); });
}

void TformSessionMonitor::FormShow()
{
    openFrames({0, 2, 1}, false);
}

void TformSessionMonitor::actTerminateSessionExecute()
{
    const int row = fraDataSessions->focusedRecord();
    qv::PgQuery *sessions = fraDataSessions->PgQuery;
    const int pidField = sessions->fieldIndex(QStringLiteral("pid"));
    if (row < 0 || pidField < 0 || !sessions->isOpen())
        return;
    const QString pid = sessions->value(row, pidField);
    if (pid.isEmpty())
        return;
    PgConnection *connection = &connectedMainConnection();
    if (pid.toInt() == connection->backendPid())
        throw PgError(QStringLiteral("This is the program's own session; it cannot be terminated here."));
    if (!confirmYesNo(QStringLiteral("Session monitor"), QStringLiteral("Terminate the session %1?").arg(pid)))
        return;
    qv::PgQuery end(connection);
    end.setSQL(QStringLiteral("SELECT pg_terminate_backend(:pid)"));
    end.setParam(QStringLiteral("pid"), pid);
    end.open();
    if (end.eof() || end.fieldText(0) != QStringLiteral("t"))
        throw PgError(QStringLiteral("The session %1 could not be terminated.").arg(pid));
    fraDataSessions->DataSetRefresh();
}

} // namespace qv
