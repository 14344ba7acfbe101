#include "sshclient.h"

#include <QByteArray>
#include <libssh/libssh.h>

#include <algorithm>
#include <cerrno>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv {

// A running forward, shared by the client and the pump thread that owns its session. The
// listening socket is closed by the pump alone; the client only shuts it down, under the lock.
struct SshTunnel {
    std::unique_ptr<SshOpening> session;
    std::shared_ptr<SshAbort> abort;   // the session's, for the client's thread

    QString remoteHost;
    int remotePort = 0;
    quint16 localPort = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> opening{false};   // the pump waits for the server to open a channel
    std::atomic<bool> running{true};
    mutable std::mutex mutex;   // guards listenFd, error and lost
    int listenFd = -1;
    QString error;
    QString lost;   // why the SSH session ended on its own

    void setError(const QString &text)
    {
        std::lock_guard lock(mutex);
        error = text;
    }
    // The local port refuses new connections from now on; the pump sees it and ends.
    void shutDownListener()
    {
        std::lock_guard lock(mutex);
        if (listenFd >= 0)
            ::shutdown(listenFd, SHUT_RDWR);
    }
    void closeListener()
    {
        std::lock_guard lock(mutex);
        ::close(listenFd);
        listenFd = -1;
    }
    void pump();
};

namespace {

[[noreturn]] void fail(const QString &message) { throw SshError(message.toStdString()); }

QString sessionError(ssh_session session) { return QString::fromUtf8(ssh_get_error(session)); }

// One connection on the local port and the channel that carries it.
struct Relay {
    int client = -1;
    ssh_channel channel = nullptr;
    QByteArray toClient;   // arrived from the server, not yet taken by the client
};

// Hands the client what it takes now, never waiting for it; false when it has gone.
bool offerToClient(Relay &relay)
{
    while (!relay.toClient.isEmpty()) {
        const ssize_t n = ::send(relay.client, relay.toClient.constData(), size_t(relay.toClient.size()),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        relay.toClient.remove(0, qsizetype(n));
    }
    return true;
}

void closeRelay(Relay &relay)
{
    if (relay.channel) {
        ssh_channel_send_eof(relay.channel);
        ssh_channel_close(relay.channel);
        ssh_channel_free(relay.channel);
        relay.channel = nullptr;
    }
    if (relay.client >= 0)
        ::close(relay.client);
    relay.client = -1;
}

// Moves what has arrived in either direction; false when the connection has ended.
bool relayOnce(Relay &relay, bool clientReadable, char *buffer, int size)
{
    if (clientReadable) {
        const ssize_t n = ::recv(relay.client, buffer, size_t(size), 0);
        if (n <= 0 || ssh_channel_write(relay.channel, buffer, uint32_t(n)) != n)
            return false;
    }
    if (!offerToClient(relay))
        return false;
    // A client that takes nothing more is given nothing more: its channel's window closes and
    // the server holds its rows, while the pump goes on carrying every other connection.
    while (relay.toClient.isEmpty()) {
        const int n = ssh_channel_read_nonblocking(relay.channel, buffer, uint32_t(size), 0);
        if (n <= 0)
            return n == 0 && !ssh_channel_is_eof(relay.channel) && ssh_channel_is_open(relay.channel);
        relay.toClient = QByteArray(buffer, n);
        if (!offerToClient(relay))
            return false;
    }
    return true;
}

// Accepts a connection made to the local port and opens its channel.
void acceptConnection(SshTunnel &tunnel, int listenFd, std::vector<Relay> &relays)
{
    const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    ssh_session session = tunnel.session->session();
    ssh_channel channel = ssh_channel_new(session);
    const QByteArray remote = tunnel.remoteHost.toUtf8();
    const int opened = channel ? ssh_channel_open_forward(channel, remote.constData(), tunnel.remotePort, "127.0.0.1",
                                                          tunnel.localPort)
                               : SSH_ERROR;
    if (opened == SSH_OK) {
        relays.push_back(Relay{client, channel, {}});
        return;
    }
    // libssh gives no reason when the wait for the server's answer ran out
    QString reason = sessionError(session);
    if (opened == SSH_AGAIN || reason.isEmpty())
        reason = QStringLiteral("it did not answer in %1 seconds.").arg(tunnel.session->login().timeoutSeconds);
    tunnel.setError(QStringLiteral("The SSH server could not open the tunnel to %1 port %2: %3")
                        .arg(tunnel.remoteHost, QString::number(tunnel.remotePort), reason));
    if (channel)
        ssh_channel_free(channel);
    ::close(client);
}

} // namespace

// The pump thread: accepts every connection made to the local port (libpq opens one for the
// session and one for each cancel request) and relays each through a channel of its own,
// until the client stops it or the SSH session ends; then it closes the session itself.
void SshTunnel::pump()
{
    std::vector<Relay> relays;
    char buffer[32768];
    ssh_session ssh = session->session();
    const int listener = listenFd;   // valid until closeListener() below
    while (!stop && ssh_is_connected(ssh)) {
        bool waiting = false;
        for (const Relay &relay : relays)
            waiting = waiting || (relay.toClient.isEmpty() && ssh_channel_poll(relay.channel, 0) > 0);
        std::vector<pollfd> fds{{listener, POLLIN, 0}, {ssh_get_fd(ssh), POLLIN, 0}};
        for (const Relay &relay : relays)
            fds.push_back({relay.client, short(POLLIN | (relay.toClient.isEmpty() ? 0 : POLLOUT)), 0});
        ::poll(fds.data(), nfds_t(fds.size()), waiting ? 0 : 50);
        for (size_t i = 0; i < relays.size(); ++i) {
            const bool readable = fds.at(i + 2).revents & (POLLIN | POLLHUP | POLLERR);
            if (!relayOnce(relays[i], readable, buffer, int(sizeof buffer)))
                closeRelay(relays[i]);
        }
        std::erase_if(relays, [](const Relay &r) { return r.client < 0; });
        if (fds.front().revents & POLLIN) {
            opening = true;
            if (!stop)
                acceptConnection(*this, listener, relays);
            opening = false;
        }
    }
    if (!stop) {   // said before the connections close: theirs only see the tunnel close
        // libssh words a connection closed by the other end as a socket error of errno 0
        QString reason = sessionError(ssh);
        if (reason.isEmpty() || reason.endsWith(QLatin1String("Success")))
            reason = QStringLiteral("the other end closed it.");
        std::lock_guard lock(mutex);
        lost = QStringLiteral("The SSH connection to %1 port %2 was lost: %3")
                   .arg(session->login().host, QString::number(session->login().port), reason);
    }
    for (Relay &relay : relays)
        closeRelay(relay);
    closeListener();
    session.reset();
    running = false;
}

SshClient::SshClient() = default;

SshClient::~SshClient() { disconnect(); }

bool SshClient::isConnected() const { return m_session || m_tunnel; }

quint16 SshClient::forwardPort() const { return m_tunnel ? m_tunnel->localPort : 0; }

bool SshClient::forwardRunning() const { return m_tunnel && m_tunnel->running.load(); }

QString SshClient::tunnelError() const
{
    if (!m_tunnel)
        return QString();
    std::lock_guard lock(m_tunnel->mutex);
    return m_tunnel->error;
}

QString SshClient::lostReason() const
{
    if (!m_tunnel)
        return QString();
    std::lock_guard lock(m_tunnel->mutex);
    return m_tunnel->lost;
}

void SshClient::connect(const SshLogin &login, const SshKeyStore &store, const UnknownHostKeyHandler &askUnknown)
{
    disconnect();
    auto session = std::make_unique<SshOpening>(login, store);
    if (!session->reach()) {
        if (!askUnknown || !askUnknown(session->hostKey()))
            fail(QStringLiteral("The host key of the SSH server %1 was not accepted.").arg(login.host));
        session->trustHostKey();
    }
    session->logIn();
    m_session = std::move(session);
}

void SshClient::takeOver(std::unique_ptr<SshOpening> session)
{
    disconnect();
    m_session = std::move(session);
}

quint16 SshClient::openForward(const QString &remoteHost, int remotePort)
{
    if (!m_session && !m_tunnel)
        fail(QStringLiteral("The SSH session is not open."));
    if (m_tunnel)
        fail(QStringLiteral("The SSH tunnel is already open."));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        fail(QStringLiteral("The local end of the SSH tunnel cannot be opened."));
    }
    auto tunnel = std::make_shared<SshTunnel>();
    tunnel->session = std::move(m_session);
    tunnel->abort = tunnel->session->abort();
    tunnel->remoteHost = remoteHost;
    tunnel->remotePort = remotePort;
    tunnel->localPort = ntohs(address.sin_port);
    tunnel->listenFd = fd;
    m_tunnel = tunnel;
    // the pump owns the session from here on, and ends on its own: nobody waits for it
    std::thread([tunnel, guard = std::make_shared<SshThreadGuard>(tunnel->abort)] { tunnel->pump(); })
        .detach();
    return m_tunnel->localPort;
}

void SshClient::disconnect()
{
    if (m_tunnel) {
        m_tunnel->stop = true;
        m_tunnel->shutDownListener();
        // a channel that opens waits on the server for up to the Timeout: on a network gone
        // quiet that wait is given up at once (the pump sees `stop` otherwise)
        if (m_tunnel->opening)
            m_tunnel->abort->abort();
        m_tunnel.reset();
    }
    m_session.reset();
}

} // namespace qv
