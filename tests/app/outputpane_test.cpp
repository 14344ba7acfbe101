// The SQL output pane (every connection's statements, newest first, no clear password) and
// the server notices of the main connection.
#include "app/frmppal.h"

#include "catalog/querytier.h"
#include "editor/fraecsql.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgmonitor.h"
#include "platform/db/pgquery.h"
#include "platform/store/programfolder.h"
#include "support/pgtestdb.h"
#include "support/scriptedprompter.h"
#include "tools/formcloneobject.h"
#include "tools/fralistviewdata.h"
#include "support/testenv.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QSplitter>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QMessageBox>
#include <QPushButton>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using qv::Tformppal;

namespace {

// The role name comes from runRoleName. The password test creates this role and drops it again.
const QString kRole = qv::test::runRoleName(QStringLiteral("qvt_workspace_pane"));
// A text the password test searches the pane for; it must never appear there.
const QString kClearPassword = QStringLiteral("Clear-Secret-4711");

// Builds connection parameters from the test server's super user. The fixture and the extra
// connections in these tests all use it.
qv::PgConnectParams superUser()
{
    const qv::test::PgServer s = qv::test::pgServer();
    qv::PgConnectParams p;
    p.host = s.host;
    p.port = s.port;
    p.dbname = s.database;
    p.user = s.superUser;
    p.password = s.superPassword;
    return p;
}

void run(qv::PgConnection &connection, const QString &sql)
{
    // Runs one statement and ignores its result. The tests check only what the pane shows.
    qv::PgQuery query(&connection);
    query.setSQL(sql);
    query.execute();
}

class OutputPane : public testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(Tformppal::settingsFilePath());
        window.PgConn->open(superUser());
    }
    void TearDown() override
    {
        if (window.PgConn->isConnected())
            window.PgConn->close();
        // PgMonitor is a single shared instance. Without switching it off, it would stay active
        // into the next test, whose first check expects it inactive.
        qv::PgMonitor::instance().setActive(false);
        QFile::remove(Tformppal::settingsFilePath());
    }
    QString paneText() const { return window.fraoutput->SynecSQL->text(); }
    // Splits the pane text into lines and drops empty ones.
    QStringList paneLines() const { return paneText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    qv::test::ScriptedPrompter prompter;
    // Declared after the prompter, so the window is built after it and destroyed before it.
    Tformppal window;
};

TEST_F(OutputPane, ShowsEveryConnectionNewestFirstAndStartsEmptyAfterReopening)
{
    ASSERT_FALSE(qv::PgMonitor::instance().isActive());
    // The first call opens the pane and starts the monitor. The next call closes the pane and
    // stops it.
    window.actOutPutExecute();
    EXPECT_TRUE(window.outputPaneOpen());
    EXPECT_TRUE(qv::PgMonitor::instance().isActive());
    EXPECT_TRUE(window.fraoutput->SynecSQL->isReadOnly());

    run(*window.PgConn, QStringLiteral("SELECT 1 AS first_statement"));
    run(*window.PgConn, QStringLiteral("SELECT 2 AS second_statement"));
    qv::PgConnection second;
    second.open(superUser());
    run(second, QStringLiteral("SELECT 3 AS other_connection"));

    const QStringList lines = paneLines();
    ASSERT_GE(lines.size(), 3);
    // Newest first means the top line is the other connection's last statement, written as "[SQL …
    // ] statement".
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("[SQL "))) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral(" ] SELECT 3 AS other_connection"))) << lines.at(0).toStdString();
    const QString text = paneText();
    const auto first = text.indexOf(QStringLiteral("first_statement"));
    const auto secondStatement = text.indexOf(QStringLiteral("second_statement"));
    // indexOf finds the topmost "Connect: " line. Because the second connection connected after
    // both statements ran, that line must sit above first_statement.
    const auto connect = text.indexOf(QStringLiteral("Connect: "));
    ASSERT_GE(first, 0);
    EXPECT_LT(text.indexOf(QStringLiteral("other_connection")), secondStatement);
    EXPECT_LT(connect, first) << "the second connection's connect came after both statements";
    EXPECT_LT(secondStatement, first);
    // The super user's password must not show anywhere, including in the connect line.
    EXPECT_FALSE(text.contains(qv::test::pgServer().superPassword));

    // Closing stops the monitor and drops the text; nothing is collected while closed.
    window.actOutPutExecute();
    EXPECT_FALSE(window.outputPaneOpen());
    EXPECT_FALSE(qv::PgMonitor::instance().isActive());
    EXPECT_TRUE(paneText().isEmpty());
    run(*window.PgConn, QStringLiteral("SELECT 4 AS while_closed"));
    window.actOutPutExecute();
    EXPECT_TRUE(paneText().isEmpty());
    run(*window.PgConn, QStringLiteral("SELECT 5 AS after_reopening"));
    // After the pane is reopened, only the statement run since then shows.
    EXPECT_EQ(paneLines().size(), 1);
    EXPECT_FALSE(paneText().contains(QStringLiteral("while_closed")));
}

// A worker that reports faster than the window's thread shows: its statements wait and go into
// the pane as one insert, every one of them, the newest first.
TEST_F(OutputPane, AWorkersStatementsGoInTogetherNewestFirst)
{
    constexpr int kStatements = 3000;
    window.actOutPutExecute();
    int inserts = 0;
    // Counts the textChanged signals, so the test can tell how many inserts the worker's
    // statements took.
    QObject::connect(window.fraoutput->SynecSQL, &QsciScintilla::textChanged, [&] { ++inserts; });
    // the window's thread waits for the worker: nothing of the worker can show meanwhile
    QThread *worker = QThread::create([] {
        qv::PgConnection connection;
        connection.open(superUser());
        for (int i = 0; i < kStatements; ++i)
            connection.executeCommand(QStringLiteral("SELECT ") + QString::number(i) + QStringLiteral(" AS from_worker"));
    });
    worker->start();
    // While the window's thread is blocked in wait(), it processes no events, so the worker's
    // statements can only queue up.
    worker->wait();
    delete worker;
    EXPECT_EQ(inserts, 0);
    const QString last = QStringLiteral(" ] SELECT ") + QString::number(kStatements - 1) + QStringLiteral(" AS from_worker");
    // Runs the event loop for up to 60 seconds until the worker's newest statement shows. After
    // that, exactly one textChanged means all 3000 statements went in as one insert.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paneText().contains(last); }, 60000));
    EXPECT_EQ(inserts, 1);
    const QString text = paneText();
    qsizetype previous = -1;
    // Walks from the newest statement (2999) down to 0. Each one must be found below the one
    // before it.
    for (int i = kStatements - 1; i >= 0; --i) {
        const qsizetype at = text.indexOf(QStringLiteral(" ] SELECT ") + QString::number(i) + QStringLiteral(" AS from_worker\n"));
        ASSERT_GT(at, previous) << "statement " << i;
        previous = at;
    }
    // a statement of the window's own thread shows at once, above them
    run(*window.PgConn, QStringLiteral("SELECT 1 AS after_worker"));
    EXPECT_TRUE(paneLines().value(0).endsWith(QStringLiteral(" ] SELECT 1 AS after_worker")));
    window.actOutPutExecute();
}

// A clone while the pane is open: its rows go by as one COPY, and its statements show newest
// first once the window's thread comes round.
TEST_F(OutputPane, ACloneShowsItsStatementsNewestFirst)
{
    const QString database = qv::test::freshDatabase(qv::test::runDatabaseName(QStringLiteral("qvt_app_paneclone")));
    window.PgConn->close();
    // Reconnects the main connection to a fresh database, so the clone works on its own schema.
    window.PgConn->open(qv::test::serverParams(false, database));
    run(*window.PgConn, QStringLiteral("CREATE SCHEMA \"Pane S\""));
    run(*window.PgConn, QStringLiteral("CREATE TABLE \"Pane S\".many AS SELECT g AS id, md5(g::text) AS t FROM generate_series(1, 20000) g"));
    // Sets the schema so the clone dialog lists the tables of "Pane S".
    window.PgConn->setSchema(QStringLiteral("Pane S"));
    window.actOutPutExecute();
    qv::TfrmCloneObject clone(&window);
    clone.show();
    const auto found = clone.fraListView->liviData->findItems(QStringLiteral("many"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    clone.fraListView->liviData->setCurrentItem(found.first());
    // Queues Ok for the message the clone shows.
    prompter.answerMessage(QMessageBox::Ok);
    clone.Button2->click();
    // Waits up to 120 seconds for the clone's run to end. DCloneState then tells whether it
    // succeeded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clone.toolRun()->isRunning(); }, 120000));
    ASSERT_TRUE(clone.DCloneState);
    // The COMMIT only shows once the window's thread has taken in the statements reported from the
    // clone's run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paneText().contains(QStringLiteral(" ] COMMIT")); }, 60000));
    const QString text = paneText();
    // Newest first, so a smaller index means a later statement. Reading top to bottom, the
    // expected order is the COMMIT, the source's COPY TO STDOUT, the target's COPY FROM STDIN,
    // then the read-only snapshot BEGIN.
    const auto commit = text.indexOf(QStringLiteral(" ] COMMIT"));
    const auto copy = text.indexOf(QStringLiteral(" ] COPY \"Pane S\".many_new (id, t) FROM STDIN"));
    const auto read = text.indexOf(QStringLiteral(" ] COPY \"Pane S\".many (id, t) TO STDOUT"));
    const auto snapshot = text.indexOf(QStringLiteral(" ] BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    ASSERT_GE(snapshot, 0) << text.left(3000).toStdString();
    EXPECT_LT(commit, read);   // the source's COPY starts after the target's
    EXPECT_LT(read, copy);
    EXPECT_LT(copy, snapshot);
    EXPECT_FALSE(text.contains(QStringLiteral("INSERT INTO")));   // the rows are one entry
    // All 20000 rows reach the new table.
    EXPECT_EQ(qv::test::queryValue(*window.PgConn, QStringLiteral("SELECT count(*) FROM \"Pane S\".many_new")),
              QStringLiteral("20000"));
    window.actOutPutExecute();
}

TEST_F(OutputPane, APasswordChangeShowsNoClearPassword)
{
    run(*window.PgConn, QStringLiteral("DROP ROLE IF EXISTS ") + kRole);
    // The role must exist before ALTER ROLE can run.
    run(*window.PgConn, QStringLiteral("CREATE ROLE ") + kRole + QStringLiteral(" LOGIN"));
    window.actOutPutExecute();
    // The way the password dialogs run it: through the statement executor.
    ASSERT_TRUE(qv::ExecuteSQL(QStringLiteral("ALTER ROLE %1 PASSWORD '%2'").arg(kRole, kClearPassword)));
    // A second form of the same change: lower case, WITH ENCRYPTED and an E'' literal holding a
    // doubled quote. It must be masked too.
    ASSERT_TRUE(qv::ExecuteSQL(QStringLiteral("alter role %1 with encrypted password E'%2''x'").arg(kRole, kClearPassword)));
    const QString text = paneText();
    // The statement itself still shows; only its literal is replaced.
    EXPECT_TRUE(text.contains(QStringLiteral("ALTER ROLE ") + kRole)) << text.toStdString();
    EXPECT_FALSE(text.contains(kClearPassword)) << text.toStdString();
    window.actOutPutExecute();
    run(*window.PgConn, QStringLiteral("DROP ROLE ") + kRole);
}

TEST_F(OutputPane, DraggingThePaneOpenStartsTheMonitorAndDraggingItShutStopsIt)
{
    // The window is shown with a real size so the splitter has sizes to work with.
    window.resize(933, 654);
    window.show();
    QSplitter *splitter = window.cxSplitter1;
    const int total = splitter->sizes().at(0) + splitter->sizes().at(1);
    splitter->setSizes({total - 40, 40});   // the user drags the pane open a little
    // setSizes alone does not emit splitterMoved, so the test emits it the way a drag would.
    emit splitter->splitterMoved(total - 40, 1);
    EXPECT_TRUE(qv::PgMonitor::instance().isActive());
    // Dragging the pane open by 40 pixels widens it to 100.
    EXPECT_EQ(splitter->sizes().at(1), 100);
    run(*window.PgConn, QStringLiteral("SELECT 1 AS after_drag"));
    EXPECT_TRUE(paneText().contains(QStringLiteral("after_drag")));

    splitter->setSizes({total, 0});   // while the monitor runs the user sizes freely
    emit splitter->splitterMoved(total, 1);
    EXPECT_TRUE(qv::PgMonitor::instance().isActive());
    // Only the action closes the pane and stops the monitor.
    window.actOutPutExecute();
    EXPECT_FALSE(qv::PgMonitor::instance().isActive());
}

TEST(OutputPaneMasking, PasswordLiteralsOfEveryQuoteFormAreMasked)
{
    // Every password literal becomes a plain '********', whether it used doubled quotes, an E''
    // escape or dollar quoting. A literal after it, such as VALID UNTIL, is kept. PASSWORD NULL
    // and the word "password" inside an ordinary literal stay as they are.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"ALTER ROLE a PASSWORD 'x''y' VALID UNTIL 'infinity'", "ALTER ROLE a PASSWORD '********' VALID UNTIL 'infinity'"},
        {"create user b with password E'se\\'cret'", "create user b with password '********'"},
        {"ALTER ROLE c PASSWORD $q$secret$q$", "ALTER ROLE c PASSWORD '********'"},
        {"ALTER ROLE d PASSWORD NULL", "ALTER ROLE d PASSWORD NULL"},
        {"SELECT 'password' AS word", "SELECT 'password' AS word"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Tformppal::maskPasswords(QString::fromUtf8(c.in)).toStdString(), std::string(c.out)) << c.in;
}

TEST_F(OutputPane, CopyTakesTheSelectionOrTheWholeTextAndSaveWritesIt)
{
    window.actOutPutExecute();
    run(*window.PgConn, QStringLiteral("SELECT 1 AS copied"));
    // With nothing selected, Copy takes the whole text.
    window.spbcopy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), paneText());
    window.fraoutput->SynecSQL->setSelection(0, 0, 0, 4);
    window.spbcopy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("[SQL"));

    const QString path = QDir(qv::programFolder()).filePath(QStringLiteral("pane"));
    prompter.answerFile(path);   // no extension: the default "sql" is added
    window.spbuSave->click();
    QFile saved(path + QStringLiteral(".sql"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), paneText());

    // Clear empties the pane while it stays open.
    window.spbuClear->click();
    EXPECT_TRUE(paneText().isEmpty());
    window.actOutPutExecute();
}

TEST_F(OutputPane, NoticesAreCollectedWhileThePaneIsClosed)
{
    ASSERT_FALSE(window.outputPaneOpen());
    // Clears first, so only the lines raised by the DO block are compared.
    window.ClearLogLines();
    run(*window.PgConn, QStringLiteral("DO $$ BEGIN RAISE NOTICE 'n'; RAISE WARNING 'w'; RAISE INFO 'i'; END $$"));
    // Each notice is kept as "SEVERITY: message", in the order the server raised them, even though
    // the pane is closed.
    EXPECT_EQ(window.GetLogLines(),
              (QStringList{QStringLiteral("NOTICE: n"), QStringLiteral("WARNING: w"), QStringLiteral("INFO: i")}));
    window.ClearLogLines();
    EXPECT_TRUE(window.GetLogLines().isEmpty());
}

} // namespace
