#include "sshclient.h"

#include "platform/store/atomicfile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <libssh/libssh.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

struct SshClient::Session {
    ssh_session session = nullptr;
    ~Session()
    {
        if (session) {
            ssh_disconnect(session);
            ssh_free(session);
        }
    }
};

namespace {

[[noreturn]] void fail(const QString &message) { throw SshError(message.toStdString()); }

QString sessionError(ssh_session session) { return QString::fromUtf8(ssh_get_error(session)); }

QString hashText(ssh_key key, ssh_publickey_hash_type type)
{
    unsigned char *hash = nullptr;
    size_t len = 0;
    if (ssh_get_publickey_hash(key, type, &hash, &len) != SSH_OK)
        return QString();
    char *text = ssh_get_fingerprint_hash(type, hash, len);
    QString out = QString::fromLatin1(text);
    ssh_string_free_char(text);
    ssh_clean_pubkey_hash(&hash);
    if (type == SSH_PUBLICKEY_HASH_MD5 && out.startsWith(QLatin1String("MD5:")))
        out = out.mid(4);
    return out;
}

// Checks the server's host key against the known_hosts file of the key store.
void verifyHostKey(ssh_session session, const SshLogin &login, const SshKeyStore &store,
                   const SshClient::UnknownHostKeyHandler &askUnknown)
{
    ssh_key serverKey = nullptr;
    if (ssh_get_server_publickey(session, &serverKey) != SSH_OK)
        fail(QStringLiteral("The SSH server %1 sent no host key.").arg(login.host));
    ServerKeyInfo info{login.host, login.port, QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(serverKey))),
                       hashText(serverKey, SSH_PUBLICKEY_HASH_SHA256), hashText(serverKey, SSH_PUBLICKEY_HASH_MD5)};
    ssh_key_free(serverKey);
    switch (ssh_session_is_known_server(session)) {
    case SSH_KNOWN_HOSTS_OK:
        return;
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
        fail(QStringLiteral("The host key of the SSH server %1 port %2 has changed (it now shows %3 %4). "
                            "This can mean that someone is intercepting the connection; it was refused. If the "
                            "server's key was changed on purpose, remove its old entry from %5.")
                 .arg(login.host, QString::number(login.port), info.keyType, info.sha256, store.knownHostsPath()));
    case SSH_KNOWN_HOSTS_NOT_FOUND:
    case SSH_KNOWN_HOSTS_UNKNOWN:
        break;
    default:
        fail(QStringLiteral("The known server keys in %1 cannot be read.").arg(store.knownHostsPath()));
    }
    if (!askUnknown || !askUnknown(info))
        fail(QStringLiteral("The host key of the SSH server %1 was not accepted.").arg(login.host));
    char *entry = nullptr;
    if (ssh_session_export_known_hosts_entry(session, &entry) != SSH_OK)
        fail(QStringLiteral("The host key of %1 cannot be remembered: %2").arg(login.host, sessionError(session)));
    QByteArray line(entry);
    ssh_string_free_char(entry);
    if (!line.endsWith('\n'))
        line += '\n';
    QDir().mkpath(store.folder());
    ::chmod(QFile::encodeName(store.folder()).constData(), 0700);
    QFile file(store.knownHostsPath());
    const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    QByteArray all = before;
    if (!all.isEmpty() && !all.endsWith('\n'))
        all += '\n';
    writeFileAtomically(store.knownHostsPath(), all + line, true);
}

void authenticate(ssh_session session, const SshLogin &login, const SshKeyStore &store)
{
    int rc = SSH_AUTH_ERROR;
    if (login.keyName.isEmpty()) {
        rc = ssh_userauth_password(session, nullptr, login.password.toUtf8().constData());
    } else {
        if (!store.contains(login.keyName))
            fail(QStringLiteral("Private key can not be empty"));
        const SshKey key = store.load(login.keyName);
        if (!key.hasPrivate())
            fail(QStringLiteral("Private key can not be empty"));
        // libssh signs with Ed25519 keys only when they come in the OpenSSH format.
        QByteArray pem = key.exportPrivate(key.typeName() == QLatin1String("ssh-ed25519") ? PrivateKeyFormat::OpenSsh
                                                                                          : PrivateKeyFormat::Pkcs8);
        ssh_key sshKey = nullptr;
        const int imported = ssh_pki_import_privkey_base64(pem.constData(), nullptr, nullptr, nullptr, &sshKey);
        pem.fill('\0');
        if (imported != SSH_OK)
            fail(QStringLiteral("The SSH key %1 cannot be used for logging in.").arg(login.keyName));
        rc = ssh_userauth_publickey(session, nullptr, sshKey);
        ssh_key_free(sshKey);
    }
    if (rc != SSH_AUTH_SUCCESS)
        fail(QStringLiteral("The SSH server %1 refused the login of %2: %3")
                 .arg(login.host, login.user,
                      rc == SSH_AUTH_DENIED ? QStringLiteral("wrong password or key") : sessionError(session)));
}

bool sendAll(int fd, const char *data, int size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= int(n);
    }
    return true;
}

} // namespace

SshClient::SshClient() = default;

SshClient::~SshClient() { disconnect(); }

bool SshClient::isConnected() const { return m_session != nullptr; }

QString SshClient::tunnelError() const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_tunnelError;
}

void SshClient::connect(const SshLogin &login, const SshKeyStore &store, const UnknownHostKeyHandler &askUnknown)
{
    disconnect();
    auto s = std::make_unique<Session>();
    s->session = ssh_new();
    if (!s->session)
        fail(QStringLiteral("No SSH session can be created."));
    const QByteArray host = login.host.toUtf8();
    const QByteArray user = login.user.toUtf8();
    const QByteArray knownHosts = QFile::encodeName(store.knownHostsPath());
    const unsigned int port = unsigned(login.port);
    const int no = 0;
    ssh_options_set(s->session, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(s->session, SSH_OPTIONS_HOST, host.constData());
    ssh_options_set(s->session, SSH_OPTIONS_PORT, &port);
    ssh_options_set(s->session, SSH_OPTIONS_USER, user.constData());
    ssh_options_set(s->session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData());
    ssh_options_set(s->session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, knownHosts.constData());
    if (login.timeoutSeconds > 0) {
        const long timeout = login.timeoutSeconds;
        ssh_options_set(s->session, SSH_OPTIONS_TIMEOUT, &timeout);
    }
    if (ssh_connect(s->session) != SSH_OK)
        fail(QStringLiteral("Cannot connect to the SSH server %1 port %2: %3")
                 .arg(login.host, QString::number(login.port), sessionError(s->session)));
    verifyHostKey(s->session, login, store, askUnknown);
    authenticate(s->session, login, store);
    m_session = std::move(s);
}

quint16 SshClient::openForward(const QString &remoteHost, int remotePort)
{
    if (!isConnected())
        fail(QStringLiteral("The SSH session is not open."));
    if (m_thread.joinable())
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
    m_listenFd = fd;
    m_localPort = ntohs(address.sin_port);
    m_remoteHost = remoteHost;
    m_remotePort = remotePort;
    m_stop = false;
    m_pumpRunning = true;
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_tunnelError.clear();
    }
    m_thread = std::thread([this] { pump(); });
    return m_localPort;
}

// One connection on the local port and the channel that carries it.
struct SshRelay {
    int client = -1;
    ssh_channel channel = nullptr;
};

namespace {
using Relay = SshRelay;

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
    for (;;) {
        const int n = ssh_channel_read_nonblocking(relay.channel, buffer, uint32_t(size), 0);
        if (n > 0) {
            if (!sendAll(relay.client, buffer, n))
                return false;
            continue;
        }
        return n == 0 && !ssh_channel_is_eof(relay.channel) && ssh_channel_is_open(relay.channel);
    }
}

} // namespace

void SshClient::acceptConnection(std::vector<SshRelay> &relays)
{
    const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    ssh_session session = m_session->session;
    ssh_channel channel = ssh_channel_new(session);
    const QByteArray remote = m_remoteHost.toUtf8();
    if (channel && ssh_channel_open_forward(channel, remote.constData(), m_remotePort, "127.0.0.1", m_localPort) == SSH_OK) {
        relays.push_back(Relay{client, channel});
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_tunnelError = QStringLiteral("The SSH server could not open the tunnel to %1 port %2: %3")
                            .arg(m_remoteHost, QString::number(m_remotePort), sessionError(session));
    }
    if (channel)
        ssh_channel_free(channel);
    ::close(client);
}

// The pump thread: accepts every connection made to the local port (libpq opens one for the
// session and one for each cancel request) and relays each through a channel of its own,
// until disconnect() or the end of the SSH session.
void SshClient::pump()
{
    std::vector<Relay> relays;
    char buffer[32768];
    ssh_session session = m_session->session;
    while (!m_stop && ssh_is_connected(session)) {
        bool waiting = false;
        for (const Relay &relay : relays)
            waiting = waiting || ssh_channel_poll(relay.channel, 0) > 0;
        std::vector<pollfd> fds{{m_listenFd, POLLIN, 0}, {ssh_get_fd(session), POLLIN, 0}};
        for (const Relay &relay : relays)
            fds.push_back({relay.client, POLLIN, 0});
        ::poll(fds.data(), nfds_t(fds.size()), waiting ? 0 : 50);
        for (size_t i = 0; i < relays.size(); ++i) {
            const bool readable = fds.at(i + 2).revents & (POLLIN | POLLHUP | POLLERR);
            if (!relayOnce(relays[i], readable, buffer, int(sizeof buffer)))
                closeRelay(relays[i]);
        }
        relays.erase(std::remove_if(relays.begin(), relays.end(), [](const Relay &r) { return r.client < 0; }),
                     relays.end());
        if (fds.front().revents & POLLIN)
            acceptConnection(relays);
    }
    for (Relay &relay : relays)
        closeRelay(relay);
    ::close(m_listenFd);
    m_listenFd = -1;
    m_pumpRunning = false;
}

void SshClient::disconnect()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    m_session.reset();
    m_localPort = 0;
    m_pumpRunning = false;
}

} // namespace qv
