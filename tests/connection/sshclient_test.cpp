#include "platform/ssh/sshclient.h"
#include "platform/tcpkeepalive.h"
#include "support/pgtestdb.h"
#include "support/qstringprinter.h"
#include "support/quietrelay.h"
#include "support/testenv.h"
#include "testtools.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <libssh/libssh.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace qv;
using qv::test::runTool;

namespace {

// A libpq connection through 127.0.0.1:<localPort> and one query; "" on success, else the error.
QString queryThrough(quint16 localPort, const QString &password)
{
    const qv::test::PgServer pg = qv::test::pgServer();
    const QByteArray port = QByteArray::number(localPort), user = pg.appUser.toUtf8(), pass = password.toUtf8(),
                     db = pg.database.toUtf8();
    const char *keys[] = {"host", "hostaddr", "port", "user", "password", "dbname", "gssencmode", nullptr};
    const char *values[] = {"localhost", "127.0.0.1", port.constData(), user.constData(), pass.constData(),
                            db.constData(), "disable", nullptr};
    PGconn *conn = PQconnectdbParams(keys, values, 0);
    QString error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = QString::fromUtf8(PQerrorMessage(conn));
    } else {
        PGresult *res = PQexec(conn, "SELECT 40 + 2");
        if (PQresultStatus(res) != PGRES_TUPLES_OK || QByteArray(PQgetvalue(res, 0, 0)) != "42")
            error = QStringLiteral("wrong answer");
        PQclear(res);
    }
    PQfinish(conn);
    return error;
}

PGconn *connectThrough(quint16 localPort)
{
    const qv::test::PgServer pg = qv::test::pgServer();
    const QByteArray port = QByteArray::number(localPort), user = pg.appUser.toUtf8(),
                     pass = pg.appPassword.toUtf8(), db = pg.database.toUtf8();
    const char *keys[] = {"host", "hostaddr", "port", "user", "password", "dbname", "gssencmode", nullptr};
    const char *values[] = {"localhost", "127.0.0.1", port.constData(), user.constData(), pass.constData(),
                            db.constData(), "disable", nullptr};
    return PQconnectdbParams(keys, values, 0);
}

QByteArray firstValue(PGconn *conn, const char *sql)
{
    PGresult *res = PQexec(conn, sql);
    const QByteArray value = PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1 ? PQgetvalue(res, 0, 0) : "";
    PQclear(res);
    return value;
}

bool portAccepts(quint16 port, const QString &address = QStringLiteral("127.0.0.1"))
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    return socket.waitForConnected(1000);
}

struct TunnelFixture : ::testing::Test {
    QTemporaryDir dir;
    SshKeyStore store{dir.path() + QStringLiteral("/keys")};
    qv::test::SshServer ssh = qv::test::sshServer();
    int asked = 0;
    SshClient::UnknownHostKeyHandler accept = [this](const ServerKeyInfo &) { ++asked; return true; };

    SshLogin passwordLogin() const { return SshLogin{ssh.host, ssh.port, ssh.user, ssh.password, QString(), 20}; }
    // The test server's own client key, from the store.
    SshLogin keyLogin()
    {
        store.replace(QStringLiteral("client"), SshKey::fromFile(ssh.clientKeyPath));
        return SshLogin{ssh.host, ssh.port, ssh.user, QString(), QStringLiteral("client"), 20};
    }
};

} // namespace

TEST_F(TunnelFixture, PasswordLoginForwardsEveryDatabaseConnection)
{
    SshClient client;
    client.connect(passwordLogin(), store, accept);
    ASSERT_TRUE(client.isConnected());
    const quint16 port = client.openForward(QStringLiteral("127.0.0.1"), qv::test::pgServer().port);
    EXPECT_EQ(queryThrough(port, qv::test::pgServer().appPassword), QString());
    EXPECT_EQ(queryThrough(port, qv::test::pgServer().appPassword), QString()) << "each connection is carried";
    client.disconnect();
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.forwardRunning());
    EXPECT_FALSE(portAccepts(port));
}

// 127.0.0.2 is loopback too, but a listener bound to 127.0.0.1 alone refuses it: the forward is
// not reachable from another address, and the refused attempt does not use up the listener.
TEST_F(TunnelFixture, ForwardListensOnTheLoopbackAddressOnly)
{
    SshClient client;
    client.connect(passwordLogin(), store, accept);
    const quint16 port = client.openForward(QStringLiteral("127.0.0.1"), qv::test::pgServer().port);
    EXPECT_FALSE(portAccepts(port, QStringLiteral("127.0.0.2")));
    EXPECT_EQ(queryThrough(port, qv::test::pgServer().appPassword), QString());
}

// A cancel request is a connection of its own to the same address: through the tunnel it
// reaches the server, the statement fails with 57014 and the session goes on.
TEST_F(TunnelFixture, ACancelRequestReachesTheServerThroughTheTunnel)
{
    SshClient client;
    client.connect(passwordLogin(), store, accept);
    const quint16 port = client.openForward(QStringLiteral("127.0.0.1"), qv::test::pgServer().port);
    PGconn *conn = connectThrough(port), *watcher = connectThrough(port);
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    ASSERT_EQ(PQstatus(watcher), CONNECTION_OK) << PQerrorMessage(watcher);
    const QByteArray sleeping = "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND pid = " +
                                QByteArray::number(PQbackendPID(conn));
    ASSERT_EQ(PQsendQuery(conn, "select pg_sleep(30)"), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstValue(watcher, sleeping.constData()) == "1"; }, 10000));
    PGcancel *cancel = PQgetCancel(conn);
    char message[256] = {0};
    EXPECT_EQ(PQcancel(cancel, message, sizeof message), 1) << message;
    PQfreeCancel(cancel);
    QByteArray state;
    while (PGresult *res = PQgetResult(conn)) {
        if (const char *code = PQresultErrorField(res, PG_DIAG_SQLSTATE))
            state = code;
        PQclear(res);
    }
    EXPECT_EQ(state, "57014");
    EXPECT_EQ(firstValue(conn, "select 1"), "1");
    PQfinish(watcher);
    PQfinish(conn);
}

TEST_F(TunnelFixture, KeyLoginWithImportedAndGeneratedKeys)
{
    store.add(QStringLiteral("imported"), SshKey::fromFile(ssh.clientKeyPath));
    const SshKey generated = SshKey::generate(QStringLiteral("ssh-rsa"), 2048);
    // The generated key goes into the store the way a user moves it: exported whole, imported back.
    store.add(QStringLiteral("generated_pub"), SshKey::fromData(generated.exportPrivate(PrivateKeyFormat::OpenSsl)));
    QFile authorized(qv::test::authorizedKeysPath());
    ASSERT_TRUE(authorized.open(QIODevice::Append));
    authorized.write(generated.exportPublic(PublicKeyFormat::OpenSsh, QStringLiteral("generated in test")));
    authorized.close();

    for (const QString name : {"imported", "generated_pub"}) {
        SCOPED_TRACE(name.toStdString());
        SshLogin login = passwordLogin();
        login.password.clear();
        login.keyName = name;
        SshClient client;
        client.connect(login, store, accept);
        const quint16 port = client.openForward(QStringLiteral("127.0.0.1"), qv::test::pgServer().port);
        EXPECT_EQ(queryThrough(port, qv::test::pgServer().appPassword), QString());
    }
    SshLogin missing = passwordLogin();
    missing.keyName = QStringLiteral("no such key");
    SshClient client;
    try {
        client.connect(missing, store, accept);
        ADD_FAILURE() << "a missing key must fail";
    } catch (const SshError &e) {
        EXPECT_STREQ(e.what(), "Private key can not be empty");
    }
    EXPECT_FALSE(client.isConnected());
}

TEST_F(TunnelFixture, WrongPasswordFailsWithoutLeakingIt)
{
    SshLogin login = passwordLogin();
    login.password = QStringLiteral("wrong-secret-123");
    SshClient client;
    try {
        client.connect(login, store, accept);
        ADD_FAILURE() << "a wrong password must fail";
    } catch (const SshError &e) {
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(login.password));
    }
    EXPECT_FALSE(client.isConnected());
}

TEST_F(TunnelFixture, UnknownHostKeyIsAskedRememberedAndAChangedOneRefused)
{
    ServerKeyInfo seen;
    SshClient client;
    EXPECT_THROW(client.connect(keyLogin(), store, [&](const ServerKeyInfo &info) { seen = info; return false; }),
                 SshError);
    EXPECT_EQ(seen.sha256, ssh.hostFingerprintEd25519);
    EXPECT_EQ(seen.port, ssh.port);
    EXPECT_FALSE(QFile::exists(store.knownHostsPath()));

    client.connect(keyLogin(), store, accept);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(qv::test::fileMode(store.knownHostsPath()), 0600);
    client.disconnect();
    client.connect(keyLogin(), store, accept);
    EXPECT_EQ(asked, 1) << "a remembered key is not asked again";
    client.disconnect();

    // Another key for the same host and port: refused without asking.
    const SshKey other = SshKey::generate(QStringLiteral("ssh-ed25519"), 0);
    const QByteArray line = QStringLiteral("[%1]:%2 ").arg(ssh.host, QString::number(ssh.port)).toLatin1()
                            + other.exportPublic(PublicKeyFormat::OpenSsh);
    QFile known(store.knownHostsPath());
    ASSERT_TRUE(known.open(QIODevice::WriteOnly | QIODevice::Truncate));
    known.write(line);
    known.close();
    try {
        client.connect(keyLogin(), store, accept);
        ADD_FAILURE() << "a changed host key must be refused";
    } catch (const SshError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("has changed"))) << e.what();
    }
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(client.isConnected());
}

// The session's socket notices a peer that vanished: the keepalive timings every server
// connection uses are on the socket libssh talks through.
TEST_F(TunnelFixture, TheSessionSocketKeepsTcpKeepalives)
{
    SshOpening opening(passwordLogin(), store);
    EXPECT_FALSE(opening.reach()) << "the store knows no key yet";
    EXPECT_EQ(opening.hostKey().sha256, ssh.hostFingerprintEd25519);
    const int fd = ssh_get_fd(opening.session());
    ASSERT_GE(fd, 0);
    auto option = [fd](int level, int name) {
        int value = -1;
        socklen_t length = sizeof value;
        EXPECT_EQ(::getsockopt(fd, level, name, &value, &length), 0);
        return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), kTcpKeepaliveIdleSeconds);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), kTcpKeepaliveIntervalSeconds);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), kTcpKeepaliveCount);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), kTcpUserTimeoutMilliseconds);
    opening.trustHostKey();
    opening.logIn();
}

namespace {

// What /proc/self/fd/<fd> points to ("socket:[1234]"), empty when the descriptor is closed.
QString descriptorTarget(int fd) { return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd)); }

// Whether any descriptor of this process still refers to `target`.
bool anyDescriptorTo(const QString &target)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        if (QFile::symLinkTarget(fds.filePath(name)) == target)
            return true;
    return false;
}

} // namespace

// However a session ends (closed once logged in, closed by its tunnel's pump, refused), no
// descriptor of its TCP connection stays open: the server sees the client go, and a program
// that connects again and again does not run out of descriptors.
TEST_F(TunnelFixture, AClosedSessionLeavesNoDescriptorOfItsConnection)
{
    enum class End { Closed, ThroughTheTunnel, Refused };
    for (const End end : {End::Closed, End::ThroughTheTunnel, End::Refused}) {
        SCOPED_TRACE(int(end));
        SshLogin login = passwordLogin();
        if (end == End::Refused)
            login.password = QStringLiteral("wrong-secret-123");
        auto opening = std::make_unique<SshOpening>(login, store);
        if (!opening->reach())
            opening->trustHostKey();
        const QString socket = descriptorTarget(ssh_get_fd(opening->session()));
        ASSERT_TRUE(socket.contains(QStringLiteral("socket:"))) << socket.toStdString();
        if (end == End::Refused) {
            EXPECT_THROW(opening->logIn(), SshError);
            opening.reset();
        } else {
            opening->logIn();
            SshClient client;
            client.takeOver(std::move(opening));
            if (end == End::ThroughTheTunnel) {
                const quint16 port = client.openForward(QStringLiteral("127.0.0.1"), qv::test::pgServer().port);
                EXPECT_EQ(queryThrough(port, qv::test::pgServer().appPassword), QString());
            }
            client.disconnect();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !anyDescriptorTo(socket); }, 10000));
    }
}

namespace {

int socketDescriptors()
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    int count = 0;
    for (const QString &name : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        count += QFile::symLinkTarget(fds.filePath(name)).contains(QStringLiteral("socket:")) ? 1 : 0;
    return count;
}

} // namespace

// A tunnel closed while its pump waits on a quiet network for the SSH server to open a channel
// lets go of the SSH connection at once, not once the account's Timeout has passed.
TEST_F(TunnelFixture, ATunnelClosedWhileAChannelOpensOnAQuietNetworkLetsGoOfItsConnection)
{
    qv::test::QuietRelay relay(ssh.port);
    SshLogin login = passwordLogin();
    login.port = relay.port();
    login.timeoutSeconds = 180;
    auto opening = std::make_unique<SshOpening>(login, store);
    if (!opening->reach())
        opening->trustHostKey();
    opening->logIn();
    const QString socket = descriptorTarget(ssh_get_fd(opening->session()));
    SshClient client;
    client.takeOver(std::move(opening));
    const quint16 port = client.openForward(QStringLiteral("127.0.0.1"), qv::test::pgServer().port);
    relay.goQuiet();
    const int before = socketDescriptors();
    QTcpSocket local;
    local.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(local.waitForConnected(10000));
    // the pump has accepted the connection: it waits for its channel
    ASSERT_TRUE(QTest::qWaitFor([&] { return socketDescriptors() == before + 2; }, 10000));
    client.disconnect();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !anyDescriptorTo(socket); }, 30000)) << "the Timeout is 180 s";
}

// A channel the SSH server never answers (a network gone quiet once the login went through)
// is given up after the account's Timeout, and the tunnel says so, not an empty reason.
TEST_F(TunnelFixture, AChannelTheServerNeverOpensSaysItDidNotAnswer)
{
    qv::test::QuietRelay relay(ssh.port);
    SshLogin login = passwordLogin();
    login.port = relay.port();
    login.timeoutSeconds = 2;
    auto opening = std::make_unique<SshOpening>(login, store);
    if (!opening->reach())
        opening->trustHostKey();
    opening->logIn();
    SshClient client;
    client.takeOver(std::move(opening));
    const quint16 port = client.openForward(QStringLiteral("127.0.0.1"), qv::test::pgServer().port);
    relay.goQuiet();
    QTcpSocket local;
    local.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(local.waitForConnected(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.tunnelError().isEmpty(); }, 60000));
    EXPECT_EQ(client.tunnelError().toStdString(),
              QStringLiteral("The SSH server could not open the tunnel to 127.0.0.1 port %1: it did not answer in 2 seconds.")
                  .arg(qv::test::pgServer().port)
                  .toStdString());
    relay.speak();
}

// One connection through the tunnel whose program stops reading (a tool's reader held up by
// its writer, a paused export) holds back only its own rows: the tunnel goes on carrying every
// other connection, new ones (a cancel request) included.
TEST_F(TunnelFixture, AConnectionThatStopsReadingHoldsUpNoOther)
{
    SshClient client;
    client.connect(passwordLogin(), store, accept);
    const quint16 port = client.openForward(QStringLiteral("127.0.0.1"), qv::test::pgServer().port);
    PGconn *stalled = connectThrough(port);
    ASSERT_EQ(PQstatus(stalled), CONNECTION_OK) << PQerrorMessage(stalled);
    // far more rows than the sockets on the way hold, never read
    ASSERT_EQ(PQsendQuery(stalled, "COPY (SELECT repeat('x', 1000) FROM generate_series(1, 200000)) TO STDOUT"), 1);
    const QString waitOfStalled = QStringLiteral("SELECT wait_event FROM pg_stat_activity WHERE pid = ") +
                                  QString::number(PQbackendPID(stalled));
    auto direct = qv::test::connectTo(qv::test::pgServer().database);
    auto waitEvent = [&] {
        PGresult *res = PQexec(direct->handle(), waitOfStalled.toUtf8().constData());
        const QByteArray event = PQntuples(res) == 1 ? PQgetvalue(res, 0, 0) : "";
        PQclear(res);
        return event;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return waitEvent() == "ClientWrite"; }, 30000)) << "the server waits to send";

    const qv::test::PgServer pg = qv::test::pgServer();
    const QByteArray localPort = QByteArray::number(port), user = pg.appUser.toUtf8(),
                     pass = pg.appPassword.toUtf8(), db = pg.database.toUtf8();
    const char *keys[] = {"host", "hostaddr", "port", "user", "password", "dbname", "connect_timeout", nullptr};
    const char *values[] = {"localhost", "127.0.0.1", localPort.constData(), user.constData(), pass.constData(),
                            db.constData(), "10", nullptr};
    PGconn *other = PQconnectdbParams(keys, values, 0);
    EXPECT_EQ(PQstatus(other), CONNECTION_OK) << PQerrorMessage(other);
    if (PQstatus(other) == CONNECTION_OK) {
        EXPECT_EQ(firstValue(other, "SELECT 40 + 2"), "42");
    }
    PQfinish(other);
    // the rows held back all arrive, in order, once it reads again
    PGresult *copying = PQgetResult(stalled);
    EXPECT_EQ(PQresultStatus(copying), PGRES_COPY_OUT);
    PQclear(copying);
    int rows = 0;
    bool whole = true;
    char *line = nullptr;
    int length = 0;
    while ((length = PQgetCopyData(stalled, &line, 0)) > 0) {
        whole = whole && length == 1001 && line[0] == 'x' && line[999] == 'x' && line[1000] == '\n';
        ++rows;
        PQfreemem(line);
    }
    EXPECT_EQ(rows, 200000);
    EXPECT_TRUE(whole);
    PQfinish(stalled);
}
