// The SQL editor's cancel on the main connection when the server takes the request late (its
// postmaster stopped): the request never stops the user's next statement, and a second cancel of
// the same statement sends no second request.
#include "editor/fraecsql.h"
#include "editor/frmparamsmanager.h"
#include "editor/frmsqleditor.h"
#include "editor/myhistorysql.h"

#include "common/iformppal.h"
#include "grid/fracxdbgrid.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgmonitor.h"
#include "platform/db/pgquery.h"
#include "support/errordialogs.h"
#include "support/pgtestdb.h"
#include "support/scriptedprompter.h"
#include "support/stoppedprocess.h"
#include "support/testenv.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString kDatabase = test::runDatabaseName(QStringLiteral("qvt_sqlcancel"));

struct LateCancelFixture : ::testing::Test {
    test::TempProgramFolders folders;
    test::ScriptedPrompter prompter;
    IFormPpal main;
    PgConnection connection;
    THsitory history;
    std::unique_ptr<TformSQLEditor> editor;
    int cancelRequests = 0;
    QObject monitorGuard;

    void SetUp() override
    {
        connection.open(test::serverParams(false, test::freshDatabase(kDatabase)));
        main.PgConn = &connection;
        main.TraceSQL = &history;
        formppal = &main;
        InstallParamsManager();
        editor = std::make_unique<TformSQLEditor>();
        PgMonitor::instance().setActive(true);
        QObject::connect(&PgMonitor::instance(), &PgMonitor::sql, &monitorGuard,
                         [this](QObject *sender, const QString &text, PgTraceKind) {
                             if (sender == &connection && text == QStringLiteral("Cancel request sent"))
                                 ++cancelRequests;
                         });
    }
    void TearDown() override
    {
        PgMonitor::instance().setActive(false);
        editor.reset();
        formppal = nullptr;
    }
    void run(const QString &sql)
    {
        editor->fraSQL->SynecSQL->setText(sql);
        editor->actRunSQL->trigger();
    }
    void waitForRun() { ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isRunning(); }, 60000)); }
    QString cell(int column) const
    {
        return editor->fraData->model()->data(editor->fraData->model()->index(0, column)).toString();
    }
};

} // namespace

// Esc on a statement that then ends on its own before the request reached the server: the next
// statement is refused, naming the window, until the request's fate is known; then it runs whole.
TEST_F(LateCancelFixture, AnEscTheServerTakesLateNeverStopsTheNextStatement)
{
    editor->setWindowTitle(QStringLiteral("SQL editor 4"));
    run(QStringLiteral("select pg_sleep(2) as a"));
    ASSERT_TRUE(test::waitForRunningStatement(kDatabase, connection.backendPid(), QStringLiteral("pg_sleep")));
    test::SilentPostmaster quiet(*test::connectTo(kDatabase));
    ASSERT_TRUE(quiet.stopped());
    editor->actCancel->trigger();
    waitForRun();

    QString refusal;
    test::answerErrorDialog(prompter, refusal);
    run(QStringLiteral("select pg_sleep(2) as b, 7 as seven"));
    EXPECT_TRUE(refusal.contains(QStringLiteral("The database connection is waiting to learn whether the cancel request "
                                                "of the window \"SQL editor 4\" reached the server.")))
        << refusal.toStdString();
    quiet.resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !connection.isBusy(); }, 60000));
    waitForRun();
    if (!refusal.isEmpty()) {   // the statement was refused, not sent: run it now
        run(QStringLiteral("select pg_sleep(2) as b, 7 as seven"));
        waitForRun();
    }
    EXPECT_EQ(cell(1), QStringLiteral("7"));   // not cancelled: the server ran it whole
    EXPECT_TRUE(prompter.allAnswersUsed());
    EXPECT_EQ(cancelRequests, 1);
}

// Esc on a result whose rows still arrive, then closing the editor (which cancels what is left)
// sends one request; the connection is free again once the server has taken it.
TEST_F(LateCancelFixture, EscThenClosingTheEditorSendsOneCancelRequest)
{
    run(QStringLiteral("select g, pg_sleep(0.01) from generate_series(1, 100000) g"));
    waitForRun();
    ASSERT_FALSE(editor->fraData->PgQuery->fetchFinished());
    {
        test::SilentPostmaster quiet(*test::connectTo(kDatabase));
        ASSERT_TRUE(quiet.stopped());
        editor->actCancel->trigger();
        editor.reset();
        EXPECT_EQ(cancelRequests, 1);
        EXPECT_TRUE(connection.isBusy());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !connection.isBusy(); }, 60000));
    EXPECT_EQ(cancelRequests, 1);
    EXPECT_EQ(test::queryValue(connection, QStringLiteral("select 8")), QStringLiteral("8"));
}
