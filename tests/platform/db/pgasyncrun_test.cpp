#include "dbtestutil.h"
#include "platform/db/pgasyncrun.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "support/qstringprinter.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// The outcome of one run, filled by its `done`.
struct Outcome {
    bool ended = false;
    std::optional<PgError> failure;
    PgAsyncRun::Done done()
    {
        return [this](const std::optional<PgError> &f) {
            ended = true;
            failure = f;
        };
    }
    bool wait() { return QTest::qWaitFor([this] { return ended; }, 30000); }
};

bool serverIsSleeping(PgConnection &connection)
{
    return waitForRunningStatement(ownDatabase(), connection.backendPid(), QStringLiteral("pg_sleep"));
}

// The query set as the SQL editor sets it: the text goes as written, values come typed.
void asInTheEditor(PgQuery &query)
{
    query.setParamCheck(false);
    query.setTypedText(true);
}

// Another statement on the busy connection is refused with a message naming `window`.
void expectRefusedNaming(PgConnection &connection, const QString &window, const char *failure)
{
    try {
        connection.executeCommand(QStringLiteral("select 1"));
        ADD_FAILURE() << failure;
    } catch (const PgError &e) {
        EXPECT_TRUE(e.message.contains(u'"' + window + u'"')) << e.message.toStdString();
    }
}

} // namespace

TEST(PgAsyncRun, ACancelledStatementLeavesTheConnectionUsableAndTheEventLoopRan)
{
    auto c = connectOwn();
    PgQuery query(c.get());
    asInTheEditor(query);
    query.setSQL(QStringLiteral("select pg_sleep(60)"));
    PgAsyncRun run;
    QSignalSpy running(&run, &PgAsyncRun::runningChanged);
    Outcome outcome;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    run.start(&query, true, QStringLiteral("SQL editor"), outcome.done());
    EXPECT_TRUE(run.isRunning());
    EXPECT_TRUE(c->isBusy());

    // while it runs another command on the connection is refused, naming the window
    expectRefusedNaming(*c, QStringLiteral("SQL editor"), "a busy connection ran a second statement");
    ASSERT_TRUE(serverIsSleeping(*c));
    // the event loop keeps running during the statement
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > 2; }, 30000));
    EXPECT_TRUE(run.isRunning());
    run.cancel();
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->sqlState, QStringLiteral("57014"));
    EXPECT_FALSE(run.isRunning());
    EXPECT_FALSE(c->isBusy());
    EXPECT_EQ(running.size(), 2);
    EXPECT_TRUE(c->isConnected());
    PgQuery after(c.get());
    after.setSQL(QStringLiteral("select 1"));
    after.open();
    EXPECT_EQ(after.fieldText(0), QStringLiteral("1"));
}

TEST(PgAsyncRun, OpensRowsAndReportsAFailure)
{
    auto c = connectOwn();
    PgQuery query(c.get());
    asInTheEditor(query);
    PgAsyncRun run;
    struct Case { const char *sql; int rows; const char *state; };
    const Case cases[] = {
        {"select g from generate_series(1, 1000) g", 1000, ""},
        {"select 1; select 2, 3", 1, ""},
        {"select * from no_such_table", 0, "42P01"},
        {"select 1/0", 0, "22012"},
    };
    for (const Case &k : cases) {
        query.setSQL(QString::fromUtf8(k.sql));
        Outcome outcome;
        run.start(&query, true, QStringLiteral("w"), outcome.done());
        ASSERT_TRUE(outcome.wait()) << k.sql;
        EXPECT_EQ(outcome.failure ? outcome.failure->sqlState : QString(), QString::fromUtf8(k.state)) << k.sql;
        EXPECT_EQ(query.isOpen(), !outcome.failure) << k.sql;
        if (query.isOpen()) {
            EXPECT_EQ(query.recordCount(), k.rows) << k.sql;
        }
    }
    query.close();
    EXPECT_FALSE(c->isBusy());
}

TEST(PgAsyncRun, ScriptAsksAboutFailuresAndStopsAtACancel)
{
    auto c = connectOwn();
    c->executeCommand(QStringLiteral("DROP TABLE IF EXISTS async_script"));
    c->executeCommand(QStringLiteral("CREATE TABLE async_script (n int)"));
    const QVector<ScriptStatement> statements = splitScript(QStringLiteral(
        "insert into async_script values (1);\nselect * from nothing_here;\ninsert into async_script values (2);\n"
        "select pg_sleep(60);\ninsert into async_script values (3);"));
    PgAsyncRun run;
    QStringList asked;
    Outcome outcome;
    run.startScript(c.get(), statements, QStringLiteral("w"),
                    [&](const ScriptStatement &s, const PgError &) {
                        asked << s.text;
                        return ScriptErrorAction::Continue;
                    },
                    outcome.done());
    ASSERT_TRUE(serverIsSleeping(*c));
    run.cancel();
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->sqlState, QStringLiteral("57014"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("select * from nothing_here")});   // not asked about the cancel
    EXPECT_EQ(run.executedCount(), 2);
    PgQuery rows(c.get());
    rows.setSQL(QStringLiteral("select string_agg(n::text, ',' order by n) from async_script"));
    rows.open();
    EXPECT_EQ(rows.fieldText(0), QStringLiteral("1,2"));
}

TEST(PgAsyncRun, AKilledBackendIsOneFailureForTheCaller)
{
    auto c = connectOwn();
    auto killer = connectOwn(true);
    QSignalSpy lost(c.get(), &PgConnection::connectionLost);
    PgQuery query(c.get());
    asInTheEditor(query);
    query.setSQL(QStringLiteral("select pg_sleep(60)"));
    PgAsyncRun run;
    Outcome outcome;
    run.start(&query, true, QStringLiteral("w"), outcome.done());
    ASSERT_TRUE(serverIsSleeping(*c));
    killer->executeCommand(QStringLiteral("SELECT pg_terminate_backend($1::int)"), {QString::number(c->backendPid())});
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.failure);
    EXPECT_TRUE(outcome.failure->connectionLost);
    EXPECT_FALSE(c->isConnected());
    EXPECT_FALSE(c->isBusy());
    ASSERT_EQ(lost.size(), 1);
    EXPECT_TRUE(c->lossShownByCaller());   // the listener of the loss leaves the dialog to the caller
}

// The program closes the connection (its main window closes) while a statement runs inside the
// user's transaction: the statement is stopped, not waited out, and the run ends unreported.
TEST(PgAsyncRun, ClosingTheConnectionEndsARunWithoutWaitOrReport)
{
    auto c = connectOwn();
    c->executeCommand(QStringLiteral("drop sequence if exists closing_seq"));
    c->executeCommand(QStringLiteral("create sequence closing_seq"));
    c->executeCommand(QStringLiteral("begin"));
    PgQuery query(c.get());
    asInTheEditor(query);
    // the sequence advances only when the sleep was waited out
    query.setSQL(QStringLiteral("select pg_sleep(5), nextval('closing_seq')"));
    PgAsyncRun run;
    Outcome outcome;
    run.start(&query, true, QStringLiteral("SQL editor"), outcome.done());
    ASSERT_TRUE(serverIsSleeping(*c));
    c->close();
    EXPECT_FALSE(run.isRunning());
    EXPECT_FALSE(c->isBusy());
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome.ended);

    auto other = connectOwn();
    PgQuery sequence(other.get());
    sequence.setSQL(QStringLiteral("select is_called from closing_seq"));
    sequence.open();
    EXPECT_EQ(sequence.fieldText(0), QStringLiteral("f"));
}

// The first rows have arrived and the rest still streams in: a statement sent meanwhile would
// wait for every remaining row, so it is refused, naming the window, until the stream ends.
TEST(PgAsyncRun, RowsStillArrivingKeepTheConnectionBusyForTheirWindow)
{
    auto c = connectOwn();
    PgQuery query(c.get());
    asInTheEditor(query);
    query.setSQL(QStringLiteral("select g, repeat('x', 300), pg_sleep(0.01) from generate_series(1, 1000) g"));
    PgAsyncRun run;
    Outcome outcome;
    run.start(&query, true, QStringLiteral("SQL editor 2"), outcome.done());
    ASSERT_TRUE(outcome.wait());
    ASSERT_FALSE(outcome.failure);
    ASSERT_FALSE(query.fetchFinished());
    EXPECT_FALSE(run.isRunning());
    EXPECT_TRUE(c->isBusy());
    expectRefusedNaming(*c, QStringLiteral("SQL editor 2"), "a statement was sent while rows were still arriving");
    // the window itself may still read them all
    Outcome all;
    run.fetchAll(&query, QStringLiteral("SQL editor 2"), all.done());
    ASSERT_TRUE(all.wait());
    EXPECT_FALSE(all.failure);
    EXPECT_EQ(query.recordCount(), 1000);
    EXPECT_FALSE(c->isBusy());
    EXPECT_EQ(c->executeCommand(QStringLiteral("select 1")), 1);
}
