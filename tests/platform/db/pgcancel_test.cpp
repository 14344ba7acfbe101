#include "dbtestutil.h"
#include "platform/db/pgasyncrun.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgtoolrun.h"
#include "support/quietrelay.h"
#include "support/relayrescue.h"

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
