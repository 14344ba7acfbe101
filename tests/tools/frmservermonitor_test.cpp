// The statistics and session monitors: their views on a real server, refreshing only the
// visible tab, and the auto-refresh timer.
#include "grid/fracxdbgrid.h"
#include "platform/db/pgquery.h"
#include "support/cliptest.h"
#include "support/pgtestdb.h"
#include "support/statementrecorder.h"
#include "support/testenv.h"
#include "tools/frmservermonitor.h"
#include "tools/frmsessionmonitor.h"
#include "tools1testenv.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

using namespace qv;
using namespace qv::test;

namespace {

// The text of `column` in the first row whose `keyColumn` equals `key` and, when given, whose
// `alsoColumn` equals `alsoKey` (null: no such row).
QString cellOf(TframeCxdbgrid *frame, const QString &keyColumn, const QString &key, const QString &column,
               const QString &alsoColumn = QString(), const QString &alsoKey = QString())
{
    qv::PgQuery *q = frame->PgQuery;
    q->fetchAll();
    const int keyField = q->fieldNames().indexOf(keyColumn);
    const int alsoField = alsoColumn.isEmpty() ? -1 : q->fieldNames().indexOf(alsoColumn);
    const int field = q->fieldNames().indexOf(column);
    for (qint64 row = 0; row < q->recordCount(); ++row)
        if (q->value(row, keyField) == key && (alsoField < 0 || q->value(row, alsoField) == alsoKey))
            return q->value(row, field);
    return QString();
}

// The row of a shown grid whose cells read each of `keys` (column caption, text); -1 when there
// is none. `everyRow`: every row of the grid is fetched first (the grid shows the first ones
// until it is scrolled, and other sessions on the server, other tests', may come first);
// otherwise only the rows shown.
int viewRowOf(QTableView &view, const QList<std::pair<QString, QString>> &keys, bool everyRow)
{
    QAbstractItemModel *model = view.model();
    if (!model)
        return -1;
    while (everyRow && model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    QList<std::pair<int, QString>> columns;
    for (const auto &[caption, text] : keys)
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == caption)
                columns.append({c, text});
    if (columns.size() != keys.size())
        return -1;
    for (int r = 0; r < model->rowCount(); ++r)
        if (std::all_of(columns.cbegin(), columns.cend(),
                        [&](const auto &column) { return model->index(r, column.first).data().toString() == column.second; }))
            return r;
    return -1;
}

struct MonitorFixture : ::testing::Test {
    TempProgramFolders folders;
    Tools1Main main;
    ScriptedPrompter prompter;
};

TEST_F(MonitorFixture, StatisticsShowATablesCountersAndRefreshOnlyTheVisibleTab)
{
    // a schema of its own, so the other tests' table lists stay as the fixture made them
    main.exec("DROP SCHEMA IF EXISTS stats CASCADE; CREATE SCHEMA stats;"
              "CREATE TABLE stats.stats_t (id integer PRIMARY KEY); INSERT INTO stats.stats_t VALUES (1), (2), (3)");
    main.value("SELECT count(*) FROM stats.stats_t");
    main.value("SELECT pg_stat_force_next_flush()");

    auto *window = new TformServerMonitor;
    EXPECT_EQ(window->windowTitle(), "Database statistics");
    QStringList tabs;
    for (int i = 0; i < window->cxpacoMonitor->count(); ++i)
        tabs << window->cxpacoMonitor->tabText(i);
    EXPECT_EQ(tabs, QStringList({"Tables", "Index", "Conlumns", "Databases"}));
    EXPECT_FALSE(window->fraTables->PgQuery->isOpen());   // nothing runs before the window shows
    EXPECT_FALSE(window->fraTables->cxPacoData->isTabVisible(1));
    EXPECT_FALSE(window->fraTables->paneTop->isVisibleTo(window->fraTables));
    window->show();
    for (TframeCxdbgrid *frame : {window->fraTables, window->fraIndex, window->fraColumns, window->fraDatabases})
        EXPECT_TRUE(frame->PgQuery->isOpen()) << frame->objectName().toStdString();

    EXPECT_EQ(cellOf(window->fraTables, "Table", "stats_t", "rows insert"), "3");
    EXPECT_EQ(cellOf(window->fraIndex, "table", "stats_t", "index"), "stats_t_pkey");
    EXPECT_FALSE(cellOf(window->fraDatabases, "datname", tools1Database(), "numbackends").isEmpty());
    // the grid's columns are the view's fields
    EXPECT_EQ(window->fraTables->model()->columnCount(), 10);
    // every caption and table name whole, not equal shares that cut the long names
    window->resize(1000, 600);
    EXPECT_EQ(clippedColumns(*window->fraTables->cxGridDBTable).join(QStringLiteral("; ")).toStdString(), "");

    // Refresh on the "Index" tab leaves the tables' counters as they were
    main.exec("INSERT INTO stats.stats_t VALUES (4), (5)");
    main.value("SELECT pg_stat_force_next_flush()");
    window->cxpacoMonitor->setCurrentIndex(1);
    window->btnRefresh->click();
    EXPECT_EQ(cellOf(window->fraTables, "Table", "stats_t", "rows insert"), "3");
    window->cxpacoMonitor->setCurrentIndex(0);
    window->btnRefresh->click();
    EXPECT_EQ(cellOf(window->fraTables, "Table", "stats_t", "rows insert"), "5");

    // a closed query is left alone by a refresh
    window->fraTables->PgQuery->close();
    window->btnRefresh->click();
    EXPECT_FALSE(window->fraTables->PgQuery->isOpen());
    window->close();
    main.exec("DROP SCHEMA stats CASCADE");
}

TEST_F(MonitorFixture, AutoRefreshRunsTheTimerOnlyWhileTicked)
{
    auto *window = new TformSessionMonitor;
    EXPECT_EQ(window->windowTitle(), "Session monitor");
    EXPECT_FALSE(window->tmrRefreshCharts->isActive());
    EXPECT_TRUE(window->radiServer5->isChecked());
    EXPECT_EQ(window->tmrRefreshCharts->interval(), 10000) << "the interval the selected button shows";
    window->show();
    window->chkAnimated->click();
    EXPECT_TRUE(window->tmrRefreshCharts->isActive());
    // each button sets the interval, also while the timer runs
    const std::vector<std::pair<QRadioButton *, int>> buttons = {{window->radiServer2, 5000},
        {window->radiServer10, 20000}, {window->radiServer15, 30000}, {window->radiServer20, 60000},
        {window->radiServer5, 10000}};
    for (const auto &[button, interval] : buttons) {
        button->click();
        EXPECT_EQ(window->tmrRefreshCharts->interval(), interval) << button->text().toStdString();
        EXPECT_TRUE(window->tmrRefreshCharts->isActive());
    }
    window->chkAnimated->click();
    EXPECT_FALSE(window->tmrRefreshCharts->isActive());
    window->close();
}

TEST_F(MonitorFixture, SessionMonitorListsASecondSessionWithItsLockAndRefreshes)
{
    auto other = connectTo(tools1Database());
    // with a lock on a table whose name is wider than a column gives any one value
    runScript(*other, "SET application_name = 'qvt_tools1_other'; "
                      "CREATE TEMP TABLE a_table_whose_name_is_wider_than_any_column_of_the_monitor_is (); BEGIN; "
                      "LOCK TABLE md_customer, a_table_whose_name_is_wider_than_any_column_of_the_monitor_is IN SHARE MODE");
    const QString pid = QString::number(other->backendPid());

    auto *window = new TformSessionMonitor;
    window->show();
    for (TframeCxdbgrid *frame : {window->fraDataSessions, window->fraDataLocks, window->fraDataServerSettings})
        EXPECT_TRUE(frame->PgQuery->isOpen()) << frame->objectName().toStdString();
    EXPECT_EQ(cellOf(window->fraDataSessions, "pid", pid, "application_name"), "qvt_tools1_other");
    // this session's own lock: other sessions on the server (other tests) may hold locks too,
    // even on tables of that name in databases of their own
    EXPECT_EQ(cellOf(window->fraDataLocks, "relname", "md_customer", "mode", "procpid", pid), "ShareLock");
    // the Locks tab opens with names, modes and times whole in the rows it shows (only a long
    // query may be cut): in this test's session's row, or, when other sessions' locks come before
    // it, in the first row (where another test's table may have a longer name than fits)
    window->cxpacoMonitor->setCurrentWidget(window->fraDataLocks);
    QTableView &locks = *window->fraDataLocks->cxGridDBTable;
    const QList<std::pair<QString, QString>> ownLock = {{"relname", "md_customer"}, {"procpid", pid}};
    const int shownRow = viewRowOf(locks, ownLock, false);
    QStringList cut = clippedColumnsInRow(locks, std::max(shownRow, 0));
    cut.removeAll(QStringLiteral("current_query"));
    if (shownRow < 0)
        cut.removeAll(QStringLiteral("relname"));
    EXPECT_EQ(cut.join(QStringLiteral("; ")).toStdString(), "");
    EXPECT_GE(viewRowOf(locks, ownLock, true), 0);
    EXPECT_FALSE(cellOf(window->fraDataServerSettings, "name", "work_mem", "setting").isEmpty());
    // the monitor only looks: no action on a session or a lock
    EXPECT_TRUE(window->fraDataSessions->cxGridDBTable->actions().isEmpty());

    // the other session changes its name and ends its transaction (both visible to the server at
    // once); Refresh re-reads the visible tab only
    runScript(*other, "COMMIT; SET application_name = 'qvt_tools1_renamed'");
    window->cxpacoMonitor->setCurrentWidget(window->fraDataSessions);
    window->btnRefresh->click();
    EXPECT_EQ(cellOf(window->fraDataSessions, "pid", pid, "application_name"), "qvt_tools1_renamed");
    EXPECT_EQ(cellOf(window->fraDataLocks, "relname", "md_customer", "mode", "procpid", pid), "ShareLock");
    window->cxpacoMonitor->setCurrentWidget(window->fraDataLocks);
    window->btnRefresh->click();
    EXPECT_EQ(cellOf(window->fraDataLocks, "procpid", pid, "relname"), QString());
    window->close();
}

// The automatic refresh is a background look-up: while a statement runs on the connection it
// is skipped (no statement, no dialog), and it refreshes again once the connection is free.
TEST_F(MonitorFixture, AutoRefreshSkipsWhileTheConnectionIsBusy)
{
    auto *window = new TformSessionMonitor;
    window->show();
    window->chkAnimated->click();
    int ticks = 0;
    QObject::connect(window->tmrRefreshCharts, &QTimer::timeout, [&] { ++ticks; });
    window->tmrRefreshCharts->setInterval(0);
    window->tmrRefreshCharts->start();
    {
        StatementRecorder recorder;
        main.PgConn->setBusyOwner("SQL editor");
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 30000));
        EXPECT_TRUE(recorder.statements.isEmpty()) << recorder.statements.join('\n').toStdString();
        EXPECT_TRUE(prompter.records().empty());
        main.PgConn->setBusyOwner(QString());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.statements.isEmpty(); }, 30000));
    }
    window->close();
}

} // namespace
