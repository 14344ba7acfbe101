/*
 * Checks that every way this code opens a PostgreSQL connection leaves the socket with the same
 * settings for noticing a peer that stopped answering. timingsOf reads five socket options back
 * from the system through getsockopt. The three helpers each open a connection in their own way,
 * read its timings while it is still open and return them. The test runs all three against one TCP
 * server and compares each result with one expected set, naming the failing case through
 * SCOPED_TRACE.
 */
#include "dbtestutil.h"
#include "platform/db/pgconnectrun.h"
#include "platform/db/pgtoolrun.h"

#include <QTest>
#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <functional>
#include <mutex>

using namespace qv;
using namespace qv::test;

namespace {

// What the socket of an open connection does about a peer that stopped answering, as the
// system reports it.
struct DeadPeerTimings {
    // -1 marks a value that was never read; timingsOf also yields -1 for any option the system
    // refuses to report.
    int keepalive = -1, idle = -1, interval = -1, count = -1, userTimeoutMs = -1;
    // The defaulted comparison checks all five fields, which lets EXPECT_EQ compare whole sets.
    bool operator==(const DeadPeerTimings &) const = default;
};

DeadPeerTimings timingsOf(PGconn *handle)
{
    const int socket = PQsocket(handle);
    auto option = [socket](int level, int name) {
        int value = -1;
        socklen_t size = sizeof value;
        // A failed read gives -1 and does not stop the other reads, so a missing option shows up
        // in the printed mismatch.
        return ::getsockopt(socket, level, name, &value, &size) == 0 ? value : -1;
    };
    return {option(SOL_SOCKET, SO_KEEPALIVE), option(IPPROTO_TCP, TCP_KEEPIDLE), option(IPPROTO_TCP, TCP_KEEPINTVL),
            option(IPPROTO_TCP, TCP_KEEPCNT), option(IPPROTO_TCP, TCP_USER_TIMEOUT)};
}

// gtest finds this through argument-dependent lookup in the same namespace as the struct, so a
// mismatch prints named fields instead of raw bytes.
void PrintTo(const DeadPeerTimings &t, std::ostream *os)
{
    *os << "keepalive " << t.keepalive << ", idle " << t.idle << " s, interval " << t.interval << " s, count "
        << t.count << ", user timeout " << t.userTimeoutMs << " ms";
}

DeadPeerTimings openedDirectly(const PgConnectParams &params)
{
    PgConnection connection;
    connection.open(params);
    // The timings are read before the connection is destroyed on return, while its socket is still
    // open.
    return timingsOf(connection.handle());
}

DeadPeerTimings openedOffTheWindow(const PgConnectParams &params)
{
    PgConnection connection;
    PgConnectRun run;
    bool ended = false;
    QObject::connect(&run, &PgConnectRun::finished, [&] { ended = true; });
    run.start(&connection, params);
    // qWaitFor keeps the event loop running for up to 60 s, which the finished signal needs in
    // order to set ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 60000));
    EXPECT_TRUE(connection.isConnected());
    // An unopened connection returns the all -1 default, so the comparison fails without reading a
    // socket that does not exist.
    return connection.isConnected() ? timingsOf(connection.handle()) : DeadPeerTimings{};
}

DeadPeerTimings openedByATool(const PgConnectParams &params)
{
    std::mutex mutex;
    DeadPeerTimings seen;
    PgToolRun run;
    bool ended = false;
    QObject::connect(&run, &PgToolRun::finished, [&] { ended = true; });
    // The job may run apart from this function, so its result goes into seen under the mutex, and
    // the reader below takes the same lock.
    run.start([&](PgToolJob &job) {
        const DeadPeerTimings timings = timingsOf(job.connect(params).handle());
        std::lock_guard lock(mutex);
        seen = timings;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 60000));
    std::lock_guard lock(mutex);
    return seen;
}

} // namespace

// A server or network that vanished is noticed within two minutes on every kind of connection:
// probed after 30 s idle, every 10 s, given up after 3 probes; unacknowledged data for 60 s.
TEST(PgKeepalive, EveryConnectionNoticesAPeerThatStoppedAnsweringWithinTwoMinutes)
{
    // Keepalive on, first probe after 30 s idle, then every 10 s, giving up after 3: 30 + 3 × 10 =
    // 60 s; unacknowledged data fails after 60000 ms.
    const DeadPeerTimings expected{1, 30, 10, 3, 60000};
    const std::vector<std::pair<const char *, std::function<DeadPeerTimings(const PgConnectParams &)>>> cases = {
        {"opened on the window's thread", openedDirectly},
        {"main connection or a second server, reached off the window's thread", openedOffTheWindow},
        {"a tool's own connection", openedByATool},
    };
    PgConnectParams params = serverParams(false, ownDatabase());
    // A host beginning with '/' names a Unix socket directory, which would have none of the TCP
    // options being checked.
    ASSERT_FALSE(params.host.startsWith(QLatin1Char('/'))) << "the test server must be reached over TCP";
    for (const auto &[name, open] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(open(params), expected);
    }
}
