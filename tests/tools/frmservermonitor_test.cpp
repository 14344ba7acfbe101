// The statistics and session monitors: their views on a real server, refreshing only the
// visible tab, the auto-refresh timer, and ending another session.
#include "grid/fracxdbgrid.h"
#include "platform/db/pgquery.h"
#include "support/pgtestdb.h"
#include "support/testenv.h"
#include "tools/frmservermonitor.h"
#include "tools/frmsessionmonitor.h"
#include "tools1testenv.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// The text of `column` in the first row whose `keyColumn` equals `key` (null: no such row).
QString cellOf(TframeCxdbgrid *frame, const QString &keyColumn, const QString &key, const QString &column)
{
    qv::PgQuery *q = frame->PgQuery;
    q->fetchAll();
    const int keyField = q->fieldNames().indexOf(keyColumn);
    const int field = q->fieldNames().indexOf(column);
    for (qint64 row = 0; row < q->recordCount(); ++row)
        if (q->value(row, keyField) == key)
            return q->value(row, field);
    return QString();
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
    EXPECT_EQ(window->tmrRefreshCharts->interval(), 5000);
    EXPECT_FALSE(window->tmrRefreshCharts->isActive());
    EXPECT_TRUE(window->radiServer5->isChecked());
    window->show();
    window->chkAnimated->click();
    EXPECT_TRUE(window->tmrRefreshCharts->isActive());
    window->chkAnimated->click();
    EXPECT_FALSE(window->tmrRefreshCharts->isActive());
    window->close();
}

TEST_F(MonitorFixture, SessionMonitorListsASecondSessionWithItsLockAndEndsIt)
{
    auto other = connectTo(tools1Database());
    runScript(*other, "SET application_name = 'qvt_tools1_other'; BEGIN; LOCK TABLE md_customer IN SHARE MODE");
    const QString pid = QString::number(other->backendPid());

    auto *window = new TformSessionMonitor;
    window->show();
    for (TframeCxdbgrid *frame : {window->fraDataSessions, window->fraDataLocks, window->fraDataServerSettings})
        EXPECT_TRUE(frame->PgQuery->isOpen()) << frame->objectName().toStdString();
    EXPECT_EQ(cellOf(window->fraDataSessions, "pid", pid, "application_name"), "qvt_tools1_other");
    EXPECT_EQ(cellOf(window->fraDataLocks, "procpid", pid, "relname"), "md_customer");
    EXPECT_EQ(cellOf(window->fraDataLocks, "procpid", pid, "mode"), "ShareLock");
    EXPECT_FALSE(cellOf(window->fraDataServerSettings, "name", "work_mem", "setting").isEmpty());

    // the focused row's session ends after the user says Yes; No leaves it running
    qv::PgQuery *sessions = window->fraDataSessions->PgQuery;
    const int pidField = sessions->fieldNames().indexOf("pid");
    int row = -1;
    for (qint64 r = 0; r < sessions->recordCount(); ++r)
        if (sessions->value(r, pidField) == pid)
            row = int(r);
    ASSERT_GE(row, 0);
    window->fraDataSessions->focusRecord(row, 0);
    prompter.answerMessage(QMessageBox::No);
    window->actTerminateSession->trigger();
    EXPECT_EQ(main.value("SELECT count(*) FROM pg_stat_activity WHERE pid = $1", {pid}), "1");

    window->fraDataSessions->focusRecord(row, 0);
    prompter.answerMessage(QMessageBox::Yes);
    window->actTerminateSession->trigger();
    QElapsedTimer clock;
    clock.start();
    while (main.value("SELECT count(*) FROM pg_stat_activity WHERE pid = $1", {pid}) != "0" && clock.elapsed() < 5000)
        QTest::qWait(50);
    EXPECT_EQ(main.value("SELECT count(*) FROM pg_stat_activity WHERE pid = $1", {pid}), "0");
    EXPECT_EQ(cellOf(window->fraDataSessions, "pid", pid, "pid"), QString());   // the list was refreshed
    EXPECT_TRUE(prompter.allAnswersUsed());
    window->close();
}

TEST_F(MonitorFixture, TheProgramsOwnSessionIsNotEnded)
{
    auto *window = new TformSessionMonitor;
    window->show();
    qv::PgQuery *sessions = window->fraDataSessions->PgQuery;
    const int pidField = sessions->fieldNames().indexOf("pid");
    const QString own = QString::number(main.connection->backendPid());
    for (qint64 r = 0; r < sessions->recordCount(); ++r)
        if (sessions->value(r, pidField) == own)
            window->fraDataSessions->focusRecord(int(r), 0);
    expectErrorDialog(prompter, "own session");
    window->actTerminateSession->trigger();
    EXPECT_TRUE(main.connection->isConnected());
    window->close();
}

} // namespace
