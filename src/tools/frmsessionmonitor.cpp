/*
 * Defines the session monitor's three tabs (sessions, locks, settings) by statement, passes them
 * to the monitor window base, and keeps named pointers to the frames it built. FormShow opens them
 * when the window is shown.
 */
#include "frmsessionmonitor.h"

#include "grid/fracxdbgrid.h"

namespace qv {

// The locks statement joins each lock to its session by pid and to pg_class by relation, so only
// locks on a relation appear, and it leaves out the listed system catalogs.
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
    // The indexes follow the order of Tabs().
    fraDataSessions = frameAt(0);
    fraDataLocks = frameAt(1);
    fraDataServerSettings = frameAt(2);
}

void TformSessionMonitor::FormShow()
{
    // The frames open as Sessions, Settings, then Locks, with false where the statistics window
    // passes true.
    openFrames({0, 2, 1}, false);
}

} // namespace qv
