#include "dbtestutil.h"
#include "platform/db/pgasyncrun.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgmonitor.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgtoolrun.h"
#include "support/quietrelay.h"
#include "support/relayrescue.h"
#include "support/stoppedprocess.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace qv;
using namespace qv::test;

namespace {

PgConnectParams through(const QuietRelay &relay)
{
    PgConnectParams params = serverParams(false, ownDatabase());
    params.port = relay.port();
    return params;
}

// A statement running through the relay, the cancel a window sends for it, and whether it ended.
struct RunningStatement {
    virtual ~RunningStatement() = default;
    virtual void cancel() = 0;
    virtual bool ended() const = 0;
};

// The editors' and the grid's way: a statement run without blocking on a connection of the window.
struct AsyncStatement : RunningStatement {
    PgConnection connection;
    PgQuery query{&connection};
    PgAsyncRun run;
    bool done = false;
    explicit AsyncStatement(const QuietRelay &relay)
    {
        connection.open(through(relay));
        query.setParamCheck(false);
        query.setSQL(QStringLiteral("select pg_sleep(60)"));
        run.start(&query, true, QStringLiteral("SQL editor"), [this](const std::optional<PgError> &) { done = true; });
        EXPECT_TRUE(waitForRunningStatement(ownDatabase(), connection.backendPid(), QStringLiteral("pg_sleep")));
    }
    void cancel() override { run.cancel(); }
    bool ended() const override { return done; }
};

// The tools' way: a run on a thread of its own with a connection of its own.
struct ToolStatement : RunningStatement {
    PgToolRun run;
    std::atomic<int> pid{0};
    bool done = false;
    explicit ToolStatement(const QuietRelay &relay)
    {
        QObject::connect(&run, &PgToolRun::finished, [this] { done = true; });
        const PgConnectParams params = through(relay);
        run.start([this, params](PgToolJob &job) {
            PgConnection &connection = job.connect(params);
            pid.store(connection.backendPid());
            connection.executeCommand(QStringLiteral("select pg_sleep(60)"));
        });
        EXPECT_TRUE(QTest::qWaitFor([this] { return pid.load() != 0; }, 30000));
        EXPECT_TRUE(waitForRunningStatement(ownDatabase(), pid.load(), QStringLiteral("pg_sleep")));
    }
    void cancel() override { run.cancel(); }
    bool ended() const override { return done; }
};

} // namespace

// A cancel sent while the server's side has stopped answering: the call returns and the event
// loop runs while the request is still unanswered; once the server is reached again the
// statement ends as cancelled and the connection is usable.
TEST(PgCancel, ACancelToAServerGoneQuietNeverHoldsTheWindow)
{
    const std::vector<std::pair<const char *, std::function<std::unique_ptr<RunningStatement>(const QuietRelay &)>>>
        cases = {
            {"statement run without blocking", [](const QuietRelay &r) { return std::make_unique<AsyncStatement>(r); }},
            {"tool's run", [](const QuietRelay &r) { return std::make_unique<ToolStatement>(r); }},
        };
    for (const auto &[name, start] : cases) {
        SCOPED_TRACE(name);
        QuietRelay relay(pgServer().port);
        std::unique_ptr<RunningStatement> statement = start(relay);
        relay.goQuiet();
        bool tickedWhileUnanswered = false;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (relay.heldConnections() > 0)
                tickedWhileUnanswered = true;
        });
        ticker.start(5);
        {
            RelayRescue rescue(relay, std::chrono::seconds(120));
            statement->cancel();
            EXPECT_TRUE(QTest::qWaitFor([&] { return tickedWhileUnanswered; }, 60000));
            EXPECT_FALSE(statement->ended());
        }
        relay.speak();
        EXPECT_TRUE(QTest::qWaitFor([&] { return statement->ended(); }, 60000));
    }
}

// The server ends a tool's connection while its statement runs (a restart): the connection frees
// its handle on the run's thread, and the job forgets it first, so a cancel and the drop of the
// run's connections that follow touch no freed handle (valgrind reads no freed memory here).
TEST(PgCancel, ACancelAfterTheRunsConnectionWasLostFindsNoHandleLeft)
{
    PgToolRun run;
    std::atomic<int> pid{0};
    std::atomic<bool> lost{false};
    std::atomic<int> heldAfterLoss{-1};
    run.start([&](PgToolJob &job) {
        PgConnection &connection = job.connect(serverParams(false, ownDatabase()));
        pid.store(connection.backendPid());
        try {
            connection.executeCommand(QStringLiteral("select pg_sleep(60)"));
        } catch (const PgError &) {
        }
        heldAfterLoss.store(int(job.cancellableConnections()));
        lost.store(!connection.isConnected());
        while (!job.cancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pid.load() != 0; }, 30000));
    ASSERT_TRUE(waitForRunningStatement(ownDatabase(), pid.load(), QStringLiteral("pg_sleep")));
    connectOwn(true)->executeCommand(QStringLiteral("select pg_catalog.pg_terminate_backend($1)"), {QString::number(pid.load())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return heldAfterLoss.load() >= 0; }, 30000));
    EXPECT_TRUE(lost.load());
    EXPECT_EQ(heldAfterLoss.load(), 0);
    run.cancelAndWait();   // the cancel and the drop at once
    EXPECT_EQ(run.outcome(), PgToolRun::Outcome::Cancelled);
}

namespace {

const QString kEditor = QStringLiteral("SQL editor 3");

// A connection and a statement run on it as an editor runs it, one after another.
struct EditorRun {
    PgConnection connection;
    PgQuery query{&connection};
    PgAsyncRun run;
    std::optional<std::optional<PgError>> ended;   // set once the run has ended: its failure, if any
    int freed = 0;                                 // busyChanged(false) heard

    EditorRun()
    {
        connection.open(serverParams(false, ownDatabase()));
        query.setParamCheck(false);
        QObject::connect(&connection, &PgConnection::busyChanged, [this](bool busy) { freed += busy ? 0 : 1; });
    }
    // Throws PgError when the connection refuses the statement.
    void start(const QString &sql)
    {
        query.setSQL(sql);
        run.start(&query, true, kEditor, [this](const std::optional<PgError> &failure) { ended = failure; });
        ended.reset();
    }
    bool waitForEnd() { return QTest::qWaitFor([this] { return ended.has_value(); }, 60000); }
};

// The cancel requests a connection sends, counted through the statement monitor.
struct CancelRequestCount {
    int sent = 0;
    explicit CancelRequestCount(const PgConnection &connection)
    {
        PgMonitor::instance().setActive(true);
        QObject::connect(&PgMonitor::instance(), &PgMonitor::sql, &guard,
                         [this, &connection](QObject *sender, const QString &text, PgTraceKind) {
                             if (sender == &connection && text == QStringLiteral("Cancel request sent"))
                                 ++sent;
                         });
    }
    ~CancelRequestCount() { PgMonitor::instance().setActive(false); }
    QObject guard;
};

} // namespace

// The statement ends on its own while its cancel request is still on its way (the postmaster that
// takes such requests is stopped): the connection stays busy, naming the window, until the
// request's fate is known, so the request never stops the next statement; it is free once known.
TEST(PgCancel, ALateCancelNeverStopsTheNextStatement)
{
    EditorRun editor;
    editor.start(QStringLiteral("select pg_sleep(2) as a"));
    ASSERT_TRUE(waitForRunningStatement(ownDatabase(), editor.connection.backendPid(), QStringLiteral("pg_sleep")));
    SilentPostmaster quiet(*connectOwn());
    ASSERT_TRUE(quiet.stopped());
    editor.run.cancel();
    ASSERT_TRUE(editor.waitForEnd());
    EXPECT_FALSE(editor.ended->has_value()) << "the request reached the server while it was stopped";

    const int freedBefore = editor.freed;
    bool refused = false;
    try {
        editor.start(QStringLiteral("select pg_sleep(2) as b, 7 as seven"));
    } catch (const PgError &error) {
        refused = true;
        EXPECT_EQ(error.message, QStringLiteral("The database connection is waiting to learn whether the cancel request "
                                                "of the window \"SQL editor 3\" reached the server.\nWait, or disconnect."));
    }
    EXPECT_TRUE(refused) << "the next statement was sent while the cancel request could still stop it";
    EXPECT_TRUE(editor.connection.isBusy());
    quiet.resume();
    if (refused) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.connection.isBusy(); }, 60000));
        EXPECT_EQ(editor.freed, freedBefore + 1);
        editor.start(QStringLiteral("select pg_sleep(2) as b, 7 as seven"));
    }
    ASSERT_TRUE(editor.waitForEnd());
    ASSERT_FALSE(editor.ended->has_value()) << (*editor.ended)->text().toStdString();   // not cancelled
    EXPECT_EQ(editor.query.fieldText(1), QStringLiteral("7"));
    EXPECT_FALSE(quiet.rescued());
}

// A second cancel while the first request is on its way (Esc, then closing the window) joins it:
// one request goes out, and both callers hear its fate.
TEST(PgCancel, ASecondCancelWhileOneIsOnItsWaySendsNoSecondRequest)
{
    EditorRun editor;
    CancelRequestCount requests(editor.connection);
    editor.start(QStringLiteral("select pg_sleep(60)"));
    ASSERT_TRUE(waitForRunningStatement(ownDatabase(), editor.connection.backendPid(), QStringLiteral("pg_sleep")));
    int heard = 0;
    {
        SilentPostmaster quiet(*connectOwn());
        ASSERT_TRUE(quiet.stopped());
        editor.run.cancel();
        QObject context;
        EXPECT_TRUE(editor.connection.cancelRunning(&context, [&](bool delivered, const QString &) { heard += delivered ? 1 : 0; }));
        EXPECT_EQ(requests.sent, 1);
        quiet.resume();
        ASSERT_TRUE(editor.waitForEnd());
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard > 0; }, 60000));
    }
    ASSERT_TRUE(editor.ended->has_value());
    EXPECT_EQ((*editor.ended)->sqlState, QStringLiteral("57014"));
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(editor.connection.isBusy());
    EXPECT_EQ(requests.sent, 1);
}
