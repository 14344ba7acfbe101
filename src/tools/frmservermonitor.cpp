/*
 * Defines the four tabs of the database statistics window as caption, frame name and statement,
 * passes them to the monitor window base, and keeps named pointers to the frames the base built.
 * Each statement reads one of the server's statistics views, and FormShow opens all the frames
 * when the window is shown.
 */
#include "frmservermonitor.h"

namespace qv {

// The constructor's frameAt indexes depend on this order, so reordering a tab means moving them
// too. ORDER BY counts select-list positions: 2, 3 sorts the tables by table name, then OID.
std::vector<TMonitorWindow::Tab> TformServerMonitor::Tabs()
{
    return {
        {QStringLiteral("Tables"), QStringLiteral("fraTables"),
         QStringLiteral("SELECT ps.schemaname as \"schema\", ps.relname  as \"Table\",ps.relid  as \"OID\"  , "
                        "ps.seq_scan as \"sequentia\",\r\n"
                        "       seq_tup_read as \"row reads\", idx_scan as \"index scan\", idx_tup_fetch as "
                        "\"row feteched\",\r\n"
                        "       n_tup_ins as \"rows insert\", n_tup_upd as \"rows update\",n_tup_del as "
                        "\"row delete\"\r\n"
                        "FROM pg_stat_all_tables ps INNER JOIN pg_statio_all_tables pso ON ps.relid = pso.relid "
                        "ORDER BY 2, 3")},
        {QStringLiteral("Index"), QStringLiteral("fraIndex"),
         QStringLiteral("SELECT ps.schemaname as \"schema\" , ps.relname as \"table\" ,  ps.indexrelname as "
                        "\"index\" ,ps.relid  as \"OID\",\r\n"
                        "idx_scan as \"index scan\", idx_tup_fetch as \"index read\"\r\n"
                        "FROM pg_stat_all_indexes ps INNER JOIN pg_statio_all_indexes pso ON ps.indexrelid = "
                        "pso.indexrelid ORDER BY 3, 4")},
        {QStringLiteral("Conlumns"), QStringLiteral("fraColumns"),
         QStringLiteral("SELECT * FROM pg_stats ps ORDER BY 1, 2;")},
        {QStringLiteral("Databases"), QStringLiteral("fraDatabases"),
         QStringLiteral("SELECT * FROM pg_stat_database ps ORDER BY ps.datname;")},
    };
}

TformServerMonitor::TformServerMonitor(QWidget *parent)
    : TMonitorWindow(QStringLiteral("Database statistics"), Tabs(), parent)
{
    setObjectName(QStringLiteral("formServerMonitor"));
    // Each index is the tab's position in Tabs().
    fraTables = frameAt(0);
    fraIndex = frameAt(1);
    fraColumns = frameAt(2);
    fraDatabases = frameAt(3);
}

void TformServerMonitor::FormShow()
{
    // The list gives tab indexes, so the frames open in the order Tables, Columns, Databases,
    // Index.
    openFrames({0, 2, 3, 1}, true);
}

} // namespace qv
