#include "dbtestutil.h"
#include "platform/db/pgasyncrun.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgstreamdrain.h"
#include "platform/db/pgtoolrun.h"
#include "support/quietrelay.h"
#include "support/relayrescue.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace qv;
using namespace qv::test;

namespace {

const QString kOwner = QStringLiteral("SQL editor 7");

// A result as a window shows it, streaming through a relay: run without blocking for a window,
// its first rows there, the rest still arriving.
struct StreamingResult {
    QuietRelay relay{pgServer().port};
    PgConnection connection;
    std::unique_ptr<PgQuery> query = std::make_unique<PgQuery>(&connection);
    PgAsyncRun run;

    explicit StreamingResult(const QString &sql)
    {
        PgConnectParams params = serverParams(false, ownDatabase());
        params.port = relay.port();
        connection.open(params);
        query->setFirstBatch(5);
        query->setSQL(sql);
    }
    // Runs the query as a window does; throws PgError when the connection refuses it.
    void start()
    {
        bool done = false;
        run.start(query.get(), true, kOwner, [&](const std::optional<PgError> &failure) {
            EXPECT_FALSE(failure.has_value()) << (failure ? failure->text().toStdString() : std::string());
            done = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
        ASSERT_FALSE(query->fetchFinished());
    }
    // Runs `act` with the relay quiet; true when the event loop turned while it still was.
    bool loopRanWhileQuiet(const std::function<void()> &act)
    {
        relay.goQuiet();
        RelayRescue rescue(relay, std::chrono::seconds(60));
        int turns = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (!rescue.rescued())
                ++turns;
        });
        ticker.start(5);
        act();
        return QTest::qWaitFor([&] { return turns > 0 || rescue.rescued(); }, 90000) && turns > 0;
    }
};

// Rows that keep coming for a quarter of an hour; wide enough that the server sends them at once.
const QString kSlowRows = QStringLiteral("select g, repeat('x', 2000), pg_sleep(0.01) from generate_series(1,100000) g");

} // namespace

// Closing or freeing a streaming result, running it again and disconnecting return while the
// server says nothing: the connection stays busy for the window until the statement has ended
// (cancelled, outside a transaction), then it is free again.
TEST(PgStreamClose, ClosingRerunningOrDisconnectingWhileTheServerIsQuietNeverHoldsTheWindow)
{
    const std::vector<std::pair<const char *, std::function<void(StreamingResult &)>>> cases = {
        {"closing the result", [](StreamingResult &s) { s.query->close(); }},
        {"freeing the result (its window closes)", [](StreamingResult &s) { s.query.reset(); }},
        {"running it again",
         [](StreamingResult &s) {
             try {
                 s.start();
                 ADD_FAILURE() << "ran while the rest of the old result was still arriving";
             } catch (const PgError &refused) {
                 EXPECT_TRUE(refused.message.contains(kOwner)) << refused.message.toStdString();
             }
         }},
        {"disconnecting", [](StreamingResult &s) { s.connection.close(); }},
    };
    for (const auto &[name, act] : cases) {
        SCOPED_TRACE(name);
        StreamingResult stream(kSlowRows);
        stream.start();
        EXPECT_TRUE(stream.loopRanWhileQuiet([&] { act(stream); }));
        if (!stream.connection.isConnected())
            continue;   // dropped at once: nothing left to wait for
        EXPECT_TRUE(stream.connection.isBusy());
        EXPECT_TRUE(stream.connection.busyMessage().contains(kOwner)) << stream.connection.busyMessage().toStdString();
        EXPECT_THROW(stream.connection.executeCommand(QStringLiteral("SELECT 1")), PgError);
        stream.relay.speak();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !stream.connection.isBusy(); }, 60000));
        EXPECT_EQ(stream.connection.transactionStatus(), PgTransactionStatus::Idle);
        EXPECT_EQ(queryValue(stream.connection, QStringLiteral("SELECT 'free again'")), QStringLiteral("free again"));
    }
}

// Inside the user's transaction the rest of a closed result is read, not cancelled: once it has
// arrived the transaction is still open with its work, neither rolled back nor committed (and
// while it arrives, the transaction cannot be ended behind the window's back).
TEST(PgStreamClose, ClosingAResultInsideATransactionKeepsTheTransaction)
{
    auto other = connectOwn();
    other->executeCommand(QStringLiteral("CREATE TABLE IF NOT EXISTS stream_close_kept (v int)"));
    other->executeCommand(QStringLiteral("TRUNCATE stream_close_kept"));
    StreamingResult stream(QStringLiteral("SELECT g, repeat('x', 100) FROM generate_series(1, 1000000) g"));
    stream.connection.startTransaction();
    stream.connection.executeCommand(QStringLiteral("INSERT INTO stream_close_kept VALUES (1)"));
    stream.start();
    EXPECT_TRUE(stream.loopRanWhileQuiet([&] { stream.query->close(); }));
    EXPECT_TRUE(stream.connection.inTransaction());
    EXPECT_THROW(stream.connection.commit(), PgError);
    EXPECT_THROW(stream.connection.rollback(), PgError);
    stream.relay.speak();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !stream.connection.isBusy(); }, 60000));
    EXPECT_EQ(stream.connection.transactionStatus(), PgTransactionStatus::InTransaction);
    EXPECT_EQ(queryValue(stream.connection, QStringLiteral("SELECT count(*) FROM stream_close_kept")), QStringLiteral("1"));
    EXPECT_EQ(queryValue(*other, QStringLiteral("SELECT count(*) FROM stream_close_kept")), QStringLiteral("0"));
    stream.connection.rollback();
    EXPECT_EQ(queryValue(stream.connection, QStringLiteral("SELECT count(*) FROM stream_close_kept")), QStringLiteral("0"));
}

// Disconnecting while the rest of a long result is being dropped (inside the user's transaction,
// so it is read to its end, a slice at each turn of the event loop) leaves nothing behind that
// reads the closed connection: a slice still due would read freed memory, or the socket of the
// connection opened next. Connecting again then runs statements as usual.
TEST(PgStreamClose, DisconnectingWhileTheRestIsDroppedLeavesNothingReadingTheClosedConnection)
{
    StreamingResult stream(QStringLiteral("SELECT g, repeat('x', 100) FROM generate_series(1, 10000000) g"));
    stream.connection.startTransaction();
    stream.start();
    stream.query->close();
    ASSERT_TRUE(stream.connection.isDraining());
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return turns > 20; }, 60000));
    ASSERT_TRUE(stream.connection.isDraining());
    const PgConnectParams params = stream.connection.params();
    stream.connection.close();
    EXPECT_TRUE(stream.connection.findChildren<PgStreamDrain *>().isEmpty());
    PgConnectParams again = serverParams(false, ownDatabase());
    again.port = params.port;
    stream.connection.open(again);
    stream.query = std::make_unique<PgQuery>(&stream.connection);
    stream.query->setSQL(QStringLiteral("SELECT g FROM generate_series(1, 20) g"));
    bool done = false;
    stream.run.start(stream.query.get(), true, kOwner, [&](const std::optional<PgError> &failure) {
        EXPECT_FALSE(failure.has_value()) << (failure ? failure->text().toStdString() : std::string());
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done && stream.query->fetchFinished(); }, 60000));
    EXPECT_EQ(stream.query->fetchedCount(), 20);
    EXPECT_FALSE(stream.connection.isBusy());
    EXPECT_EQ(queryValue(stream.connection, QStringLiteral("SELECT 'fresh'")), QStringLiteral("fresh"));
}

// The statement of a closed result ends on its own while its cancel request is still on its way
// (the server takes none): the connection stays busy until the request's fate is known, yet
// it still reads what the server sends, so a session the server ends meanwhile is noticed as lost
// (rather than its unread end keeping the event loop spinning, the connection busy for good).
TEST(PgStreamClose, ASessionEndedWhileTheClosedResultsCancelIsOnItsWayIsNoticedAsLost)
{
    auto admin = connectOwn(true);
    StreamingResult stream(QStringLiteral("SELECT g, repeat('x', 2000), pg_sleep(0.001) FROM generate_series(1, 3000) g"));
    stream.start();
    const int pid = stream.connection.backendPid();
    stream.relay.holdCancelRequests();
    stream.query->close();
    ASSERT_TRUE(stream.connection.isDraining());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return queryValue(*admin, QStringLiteral("SELECT state FROM pg_catalog.pg_stat_activity WHERE pid = $1"),
                              {QString::number(pid)}) == QLatin1String("idle");
        },
        60000));
    EXPECT_EQ(stream.relay.heldCancelRequests(), 1);
    EXPECT_TRUE(stream.connection.isBusy()) << "the cancel request may still stop the next statement";
    bool lost = false;
    QObject::connect(&stream.connection, &PgConnection::connectionLost, [&] { lost = true; });
    queryValue(*admin, QStringLiteral("SELECT pg_catalog.pg_terminate_backend($1)"), {QString::number(pid)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return lost; }, 30000));
    EXPECT_FALSE(stream.connection.isBusy()) << stream.connection.busyOwner().toStdString();
}

// A tool's worker that closes a streaming result while the server says nothing sends its cancel
// request from a thread of its own and waits only on its connection: the run's Cancel, which
// drops that connection, ends the worker.
TEST(PgStreamClose, AToolsWorkerClosingAResultWhileTheServerIsQuietEndsWithTheRunsCancel)
{
    QuietRelay relay{pgServer().port};
    PgConnectParams params = serverParams(false, ownDatabase());
    params.port = relay.port();
    std::atomic<bool> closing{false};
    PgToolRun run;
    run.start([&](PgToolJob &job) {
        PgConnection &connection = job.connect(params);
        PgQuery query(&connection);
        query.setFirstBatch(5);
        query.setSQL(kSlowRows);
        query.open();
        relay.goQuiet();
        closing.store(true);
        query.close();
        job.checkCancelled();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closing.load(); }, 60000));
    RelayRescue rescue(relay, std::chrono::seconds(60));
    run.cancel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !run.isRunning(); }, 120000));
    EXPECT_FALSE(rescue.rescued());
    EXPECT_EQ(run.outcome(), PgToolRun::Outcome::Cancelled) << run.failure().toStdString();
}

// On a healthy server a worker's closed result ends at once (cancelled): the connection is then
// either usable, the next statement getting its own result, or closed when the cancel request
// was not known to have arrived, never left with a late cancel waiting for the next statement.
TEST(PgStreamClose, AToolsWorkerClosingAResultLeavesTheConnectionUsableOrClosed)
{
    PgToolRun run;
    run.start([&](PgToolJob &job) {
        for (int i = 0; i < 5; ++i) {
            PgConnection &connection = job.connect(serverParams(false, ownDatabase()));
            PgQuery query(&connection);
            query.setFirstBatch(5);
            query.setSQL(kSlowRows);
            query.open();
            query.close();
            if (!connection.isConnected())
                continue;
            EXPECT_EQ(connection.transactionStatus(), PgTransactionStatus::Idle);
            EXPECT_EQ(queryValue(connection, QStringLiteral("SELECT 'next', pg_sleep(0.2)")), QStringLiteral("next"));
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.isRunning(); }, 120000));
    EXPECT_EQ(run.outcome(), PgToolRun::Outcome::Succeeded) << run.failure().toStdString();
}
