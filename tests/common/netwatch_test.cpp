// The reachability watcher: its events on a table of probe results, overlapping checks, the
// interval rule, a watcher destroyed with a check pending, and real probes on loopback.
#include "common/netwatch.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>

using qv::TNetWatch;

namespace {

// A probe that keeps every started check until the test answers it.
struct FakeProbe {
    std::deque<TNetWatch::Done> pending;
    TNetWatch::Probe probe()
    {
        return [this](TNetWatch &, const QString &, int, TNetWatch::Done done) { pending.push_back(std::move(done)); };
    }
    void answerOldest(bool online)
    {
        auto done = std::move(pending.front());
        pending.pop_front();
        done(online);
    }
};

struct Events {
    explicit Events(TNetWatch &w)
    {
        QObject::connect(&w, &TNetWatch::OnConnectionStatus, [this](bool on) { log.push_back(on ? "Status(true)" : "Status(false)"); });
        QObject::connect(&w, &TNetWatch::OnConnectionStatusChanged,
                         [this](bool on) { log.push_back(on ? "Changed(true)" : "Changed(false)"); });
    }
    std::vector<std::string> log;
};

struct EventCase {
    const char *name;
    bool firstCheck;                    // the independent check at creation
    std::vector<bool> timedChecks;      // then these timed checks, one after the other
    std::vector<std::string> expected;
};

class NetWatchEvents : public testing::TestWithParam<EventCase> {};

TEST_P(NetWatchEvents, EventSequence)
{
    const EventCase &c = GetParam();
    FakeProbe fake;
    TNetWatch watch(nullptr, fake.probe());
    Events events(watch);
    ASSERT_EQ(fake.pending.size(), 1u);   // the creation starts a check at once
    fake.answerOldest(c.firstCheck);
    for (bool online : c.timedChecks) {
        watch.timerTick();
        fake.answerOldest(online);
    }
    EXPECT_EQ(events.log, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NetWatchEvents,
    testing::Values(
        EventCase{"OfflineThenOnline", false, {false, true, true, true, false, false},
                  {"Status(false)", "Changed(true)", "Changed(false)"}},
        EventCase{"OnlineAtStart", true, {true, false, true}, {"Status(true)", "Changed(false)", "Changed(true)"}},
        EventCase{"OfflineStays", false, {false, false}, {"Status(false)"}},
        EventCase{"OnlineStays", true, {true, true}, {"Status(true)"}}),
    [](const testing::TestParamInfo<EventCase> &info) { return std::string(info.param.name); });

TEST(NetWatch, IndependentCheckAlwaysReportsAndSetsState)
{
    FakeProbe fake;
    TNetWatch watch(nullptr, fake.probe());
    Events events(watch);
    fake.answerOldest(true);
    watch.InitiateCheckingConnection();
    fake.answerOldest(true);   // no change, still reported
    watch.InitiateCheckingConnection();
    fake.answerOldest(false);
    EXPECT_TRUE(watch.ConnectionLost());
    watch.timerTick();
    fake.answerOldest(false);   // same as the independent result: nothing
    EXPECT_EQ(events.log, (std::vector<std::string>{"Status(true)", "Status(true)", "Status(false)"}));
}

TEST(NetWatch, OverlappingChecksKeepTheirOwnKind)
{
    FakeProbe fake;
    TNetWatch watch(nullptr, fake.probe());
    Events events(watch);
    fake.answerOldest(false);
    watch.timerTick();                   // timed check, slow
    watch.InitiateCheckingConnection();  // independent check started after it
    ASSERT_EQ(fake.pending.size(), 2u);
    // The independent one finishes first, then the older timed one.
    auto timed = std::move(fake.pending.front());
    fake.pending.pop_front();
    fake.answerOldest(true);
    timed(false);
    EXPECT_EQ(events.log, (std::vector<std::string>{"Status(false)", "Status(true)", "Changed(false)"}));
}

TEST(NetWatch, IntervalBelowOneSecondOrUnchangedIsIgnored)
{
    FakeProbe fake;
    TNetWatch watch(nullptr, fake.probe());
    EXPECT_EQ(watch.Interval(), 5000);
    EXPECT_EQ(watch.TimeOut(), 500);
    EXPECT_FALSE(watch.Enabled());
    watch.setInterval(500);
    EXPECT_EQ(watch.Interval(), 5000);
    watch.setInterval(999);
    EXPECT_EQ(watch.Interval(), 5000);
    watch.setInterval(1000);
    EXPECT_EQ(watch.Interval(), 1000);
    watch.setEnabled(true);
    EXPECT_TRUE(watch.Enabled());
}

TEST(NetWatch, ADestroyedWatcherHearsNothing)
{
    FakeProbe fake;
    int calls = 0;
    {
        TNetWatch watch(nullptr, fake.probe());
        QObject::connect(&watch, &TNetWatch::OnConnectionStatus, [&] { ++calls; });
    }
    fake.answerOldest(true);   // the result of a check that outlived its watcher
    EXPECT_EQ(calls, 0);
}

TEST(NetWatch, EmptyUrlReportsOfflineWithoutARequest)
{
    FakeProbe fake;
    TNetWatch watch(nullptr, fake.probe());
    fake.answerOldest(true);
    watch.setUrl(QString());
    QSignalSpy status(&watch, &TNetWatch::OnConnectionStatus);
    watch.InitiateCheckingConnection();
    EXPECT_TRUE(fake.pending.empty());
    ASSERT_TRUE(status.wait(2000));
    EXPECT_FALSE(status.at(0).at(0).toBool());
}

// ---------------------------------------------------------------- real probes on loopback

enum class ServerMode { Answer404, Hang };

// A small HTTP server on 127.0.0.1 that answers 404 to everything, or accepts and stays silent.
class LoopbackServer : public QTcpServer {
public:
    explicit LoopbackServer(ServerMode mode) : m_mode(mode)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                if (m_mode == ServerMode::Hang) {   // keep the socket open, never answer
                    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                        if (!socket->readAll().isEmpty() && !socket->property("asked").toBool()) {
                            socket->setProperty("asked", true);
                            ++requests;
                        }
                    });
                    connect(socket, &QTcpSocket::disconnected, this, [this] { ++closedByClient; });
                    continue;
                }
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/probe").arg(serverPort()); }
    int requests = 0;         // silent mode: requests that reached the server
    int closedByClient = 0;   // silent mode: connections the client gave up

private:
    ServerMode m_mode;
};

// The creation's independent check, made by the real network probe against `url` with the
// default time-out (500 ms): its result, and whether it finished at all.
std::pair<bool, bool> probeOnce(const QString &url)
{
    TNetWatch watch(nullptr, [url](TNetWatch &w, const QString &, int timeOut, TNetWatch::Done done) {
        TNetWatch::networkProbe(w, url, timeOut, std::move(done));
    });
    QSignalSpy status(&watch, &TNetWatch::OnConnectionStatus);
    if (!status.wait(5000))
        return {true, false};
    return {status.at(0).at(0).toBool(), true};
}

TEST(NetWatchProbe, AnHttpAnswerOfAnyStatusIsOnline)
{
    LoopbackServer server(ServerMode::Answer404);
    ASSERT_TRUE(server.isListening());
    const auto [online, finished] = probeOnce(server.url());
    ASSERT_TRUE(finished);
    EXPECT_TRUE(online);
}

TEST(NetWatchProbe, ARefusedConnectionIsOffline)
{
    quint16 port = 0;
    {
        QTcpServer probePort;
        ASSERT_TRUE(probePort.listen(QHostAddress::LocalHost, 0));
        port = probePort.serverPort();
    }   // closed again: nothing listens there now
    const auto [online, finished] = probeOnce(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    ASSERT_TRUE(finished);
    EXPECT_FALSE(online);
}

TEST(NetWatchProbe, ASilentServerIsOfflineWithinTheTimeOut)
{
    LoopbackServer server(ServerMode::Hang);
    ASSERT_TRUE(server.isListening());
    const auto [online, finished] = probeOnce(server.url());
    ASSERT_TRUE(finished) << "the check never finished";
    EXPECT_FALSE(online);
    // offline because the server stayed silent: the request reached it, and was cancelled
    EXPECT_EQ(server.requests, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedByClient == 1; }, 5000));
}

TEST(NetWatchProbe, AWatcherDestroyedDuringARequestIsNotCalledBack)
{
    LoopbackServer server(ServerMode::Hang);
    ASSERT_TRUE(server.isListening());
    int calls = 0;
    {
        const QString url = server.url();
        TNetWatch watch(nullptr, [url](TNetWatch &w, const QString &, int timeOut, TNetWatch::Done done) {
            TNetWatch::networkProbe(w, url, timeOut, std::move(done));
        });
        QObject::connect(&watch, &TNetWatch::OnConnectionStatus, [&] { ++calls; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests == 1; }, 5000));   // the request is under way
        EXPECT_EQ(watch.pendingChecks(), 1);
    }
    // the request ends with its watcher, and its end reaches no one
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedByClient == 1; }, 5000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

} // namespace
