/*
 * Opens an SSH session for one login in steps: reach makes the TCP connection, runs the libssh
 * handshake and checks the server's host key against the store's known_hosts; trustHostKey appends
 * that key when reach found it unknown; logIn then authenticates on the same session by password
 * or a stored key. Cancelling runs through SshAbort, which shuts down the attached socket so a
 * blocked poll or libssh call returns. SshThreadGuard records each worker's abort in a
 * process-wide list that is aborted at exit. The destructor wipes the password, disconnects and
 * closes both descriptors.
 */
#include "sshopening.h"

#include "platform/store/atomicfile.h"
#include "platform/tcpkeepalive.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <libssh/libssh.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv {

// Setting the flag and shutting the socket down under one lock means attach cannot register a
// socket in between; shutdown, unlike close, leaves the descriptor number owned by its thread and
// only makes its reads and writes fail.
void SshAbort::abort()
{
    std::lock_guard lock(m_mutex);
    m_aborted = true;
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

bool SshAbort::aborted() const
{
    std::lock_guard lock(m_mutex);
    return m_aborted;
}

// False once the abort came, so a socket made after it is never connected; the caller closes it.
bool SshAbort::attach(int fd)
{
    std::lock_guard lock(m_mutex);
    if (m_aborted)
        return false;
    m_fd = fd;
    return true;
}

// Called before the owner closes the descriptor, so a later abort never shuts down a number the
// system has handed out again.
void SshAbort::detach()
{
    std::lock_guard lock(m_mutex);
    m_fd = -1;
}

namespace {

// The SSH threads alive that nobody waits for. Never freed: a thread may outlive the exit's wait.
struct LiveSshThreads {
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::shared_ptr<SshAbort>> live;

    // Allocated on first use and never deleted, so it outlives static destructors; the atexit
    // handler registered here runs endAll at exit.
    static LiveSshThreads &instance()
    {
        static LiveSshThreads *threads = [] {
            auto *made = new LiveSshThreads;
            std::atexit([] { instance().endAll(); });
            return made;
        }();
        return *threads;
    }
    // Aborts every registered thread, then waits at most 2 seconds for the guards' destructors to
    // empty the list.
    void endAll()
    {
        std::unique_lock lock(mutex);
        for (const auto &abort : live)
            abort->abort();
        // an aborted thread fails its call at once and closes its session; a name look-up
        // still under way cannot be stopped, and is not waited for long
        ended.wait_for(lock, std::chrono::seconds(2), [this] { return live.empty(); });
    }
};

} // namespace

SshThreadGuard::SshThreadGuard(std::shared_ptr<SshAbort> abort) : m_abort(std::move(abort))
{
    LiveSshThreads &threads = LiveSshThreads::instance();
    std::lock_guard lock(threads.mutex);
    threads.live.push_back(m_abort);
}

SshThreadGuard::~SshThreadGuard()
{
    LiveSshThreads &threads = LiveSshThreads::instance();
    std::lock_guard lock(threads.mutex);
    // Removes the entry this guard's constructor added and wakes a waiting endAll.
    threads.live.erase(std::find(threads.live.begin(), threads.live.end(), m_abort));
    threads.ended.notify_all();
}

struct SshOpening::State {
    SshLogin login;
    SshKeyStore store;
    std::shared_ptr<SshAbort> abort;
    ssh_session session = nullptr;
    int fd = -1;   // our own descriptor of the socket; libssh talks through a duplicate
    ServerKeyInfo hostKey;
    QByteArray knownHostsEntry;   // the line that remembers the host key
};

namespace {

[[noreturn]] void fail(const QString &message) { throw SshError(message.toStdString()); }

QString sessionError(ssh_session session) { return QString::fromUtf8(ssh_get_error(session)); }

[[noreturn]] void failCancelled() { fail(QStringLiteral("The SSH connection attempt was cancelled.")); }

[[noreturn]] void failSilent(const SshLogin &login)
{
    fail(QStringLiteral("The SSH server %1 port %2 did not answer in %3 seconds.")
             .arg(login.host, QString::number(login.port), QString::number(login.timeoutSeconds)));
}

// The keepalive timings every server connection uses: a peer that vanished ends a wait.
void keepAlive(int fd)
{
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kTcpKeepaliveIdleSeconds, sizeof kTcpKeepaliveIdleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kTcpKeepaliveIntervalSeconds, sizeof kTcpKeepaliveIntervalSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kTcpKeepaliveCount, sizeof kTcpKeepaliveCount);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &kTcpUserTimeoutMilliseconds, sizeof kTcpUserTimeoutMilliseconds);
}

// Waits for a non-blocking connect: 0 when it went through, else the errno. ETIMEDOUT after
// `deadline`; ECANCELED once the abort came.
int waitForConnect(int fd, const QElapsedTimer &clock, qint64 deadline, const SshAbort &abort)
{
    for (;;) {
        if (abort.aborted())
            return ECANCELED;
        // With a 15000 ms deadline and 14900 ms elapsed, left is 100 and poll waits 100 ms; with
        // more left it waits 200 ms and loops.
        const qint64 left = deadline - clock.elapsed();
        if (left <= 0)
            return ETIMEDOUT;
        pollfd wait{fd, POLLOUT, 0};
        // the abort shuts the socket down, which ends the poll; the slice is a second guard
        if (::poll(&wait, 1, int(std::min<qint64>(left, 200))) > 0) {
            // SO_ERROR holds the connect result: 0 when connected, or an errno such as
            // ECONNREFUSED.
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            // The abort is checked again because its shutdown also ends the poll, which would
            // otherwise read as an ordinary connect result.
            return abort.aborted() ? ECANCELED : error;
        }
    }
}

// The TCP connection to the SSH server: every address of the host in turn, each within what
// is left of the time-out. Returns the socket, attached to the abort.
int connectSocket(const SshLogin &login, SshAbort &abort)
{
    QElapsedTimer clock;
    clock.start();
    // One deadline for all addresses together: if the first address uses up the 15 seconds, no
    // other address is tried.
    const qint64 deadline = qint64(login.timeoutSeconds) * 1000;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // The name look-up blocks and is neither bounded by the deadline nor checked against the
    // abort.
    const int resolved = ::getaddrinfo(login.host.toUtf8().constData(), QByteArray::number(login.port).constData(),
                                       &hints, &found);
    if (resolved != 0)
        fail(QStringLiteral("The SSH server %1 cannot be found: %2").arg(login.host, QString::fromUtf8(gai_strerror(resolved))));
    int error = EHOSTUNREACH;
    for (addrinfo *a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        keepAlive(fd);
        // Attached before connect, so an abort during the connect shuts this socket down.
        if (!abort.attach(fd)) {
            ::close(fd);
            error = ECANCELED;
            break;
        }
        // A non-blocking connect usually reports EINPROGRESS and is finished in waitForConnect; an
        // immediate 0 skips the wait.
        error = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS)
            error = waitForConnect(fd, clock, deadline, abort);
        if (error == 0) {
            ::freeaddrinfo(found);
            return fd;
        }
        // Detached before closing, so the abort never touches a closed or reused number.
        abort.detach();
        ::close(fd);
        // Cancelling and timing out end the whole attempt; any other error, such as ECONNREFUSED,
        // moves on to the next address, and the last error is the one reported.
        if (error == ECANCELED || error == ETIMEDOUT)
            break;
    }
    ::freeaddrinfo(found);
    if (error == ECANCELED)
        failCancelled();
    if (error == ETIMEDOUT)
        failSilent(login);
    fail(QStringLiteral("Cannot connect to the SSH server %1 port %2: %3")
             .arg(login.host, QString::number(login.port), QString::fromUtf8(std::strerror(error))));
}

// libssh closes the descriptor it was given when the connection breaks, but leaves it open on
// a clean disconnect (a descriptor set from outside is not its own). Closes `duplicate` when it
// is still open on the socket of `own`: as long as `own` is open, no other socket can have the
// same inode, so a descriptor number the system has given to someone else is never touched.
void closeDuplicate(int duplicate, int own)
{
    struct stat a{}, b{};
    // Nothing is done for unknown or equal descriptors, or when either fstat fails, for instance
    // because libssh already closed its descriptor.
    if (duplicate < 0 || own < 0 || duplicate == own || ::fstat(duplicate, &a) != 0 || ::fstat(own, &b) != 0)
        return;
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        ::close(duplicate);
}

// Returns an empty string when no hash can be taken; only the "MD5:" prefix is stripped, leaving
// "aa:bb:..." while the SHA-256 text keeps its own form.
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

} // namespace

// A missing abort is replaced by a fresh one, so the state's abort is never null; a time-out of
// zero or less becomes 15 seconds.
SshOpening::SshOpening(const SshLogin &login, const SshKeyStore &store, std::shared_ptr<SshAbort> abort)
    : m_state(new State{login, store, abort ? std::move(abort) : std::make_shared<SshAbort>(), nullptr, -1, {}, {}})
{
    if (m_state->login.timeoutSeconds <= 0)
        m_state->login.timeoutSeconds = 15;
}

SshOpening::~SshOpening()
{
    State &s = *m_state;
    // Overwrites the password's characters in place before the string is released.
    s.login.password.fill(QLatin1Char('\0'));
    if (s.fd >= 0)
        s.abort->detach();   // from here on no abort touches the descriptor
    if (s.session) {
        // The number is read before ssh_free destroys the session, then compared against the own
        // socket once libssh is done.
        const int libsshFd = ssh_get_fd(s.session);
        ssh_disconnect(s.session);   // sends its goodbye without waiting for an answer
        ssh_free(s.session);
        closeDuplicate(libsshFd, s.fd);
    }
    if (s.fd >= 0)
        ::close(s.fd);
}

const SshLogin &SshOpening::login() const { return m_state->login; }
ssh_session_struct *SshOpening::session() const { return m_state->session; }
std::shared_ptr<SshAbort> SshOpening::abort() const { return m_state->abort; }
const ServerKeyInfo &SshOpening::hostKey() const { return m_state->hostKey; }

bool SshOpening::reach()
{
    State &s = *m_state;
    // Each object reaches its server once.
    if (s.session)
        throw std::logic_error("The SSH server was reached already");
    s.fd = connectSocket(s.login, *s.abort);
    // libssh gets a duplicate because it may close its descriptor itself; s.fd stays open so the
    // abort can shut the socket down and closeDuplicate can compare inodes.
    const int forLibssh = ::fcntl(s.fd, F_DUPFD_CLOEXEC, 0);
    s.session = ssh_new();
    // s.fd is already set, so the destructor closes it on this failure too.
    if (forLibssh < 0 || !s.session) {
        if (forLibssh >= 0)
            ::close(forLibssh);
        fail(QStringLiteral("No SSH session can be created."));
    }
    const QByteArray host = s.login.host.toUtf8(), user = s.login.user.toUtf8();
    const QByteArray knownHosts = QFile::encodeName(s.store.knownHostsPath());
    const unsigned int port = unsigned(s.login.port);
    const long timeout = s.login.timeoutSeconds;
    const int no = 0;
    socket_t fd = forLibssh;
    // With config processing off, no OpenSSH configuration files change the options set here.
    ssh_options_set(s.session, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(s.session, SSH_OPTIONS_FD, &fd);
    ssh_options_set(s.session, SSH_OPTIONS_HOST, host.constData());
    ssh_options_set(s.session, SSH_OPTIONS_PORT, &port);
    ssh_options_set(s.session, SSH_OPTIONS_USER, user.constData());
    // Both the user and the global known-hosts option point at the store's file, so only keys
    // trusted through the store count.
    ssh_options_set(s.session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData());
    ssh_options_set(s.session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, knownHosts.constData());
    ssh_options_set(s.session, SSH_OPTIONS_TIMEOUT, &timeout);
    if (ssh_connect(s.session) != SSH_OK) {
        // The abort is checked first because its shutdown makes the handshake fail with an
        // unrelated error; a libssh message starting with "Timeout" is reported as a silent
        // server.
        if (s.abort->aborted())
            failCancelled();
        if (sessionError(s.session).startsWith(QLatin1String("Timeout")))
            failSilent(s.login);
        fail(QStringLiteral("Cannot connect to the SSH server %1 port %2: %3")
                 .arg(s.login.host, QString::number(s.login.port), sessionError(s.session)));
    }

    ssh_key serverKey = nullptr;
    if (ssh_get_server_publickey(s.session, &serverKey) != SSH_OK)
        fail(QStringLiteral("The SSH server %1 sent no host key.").arg(s.login.host));
    // The fingerprints are kept before the verdict, so the caller can show them when asking
    // whether to trust the key, and the changed-key message can quote them.
    s.hostKey = ServerKeyInfo{s.login.host, s.login.port, QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(serverKey))),
                              hashText(serverKey, SSH_PUBLICKEY_HASH_SHA256), hashText(serverKey, SSH_PUBLICKEY_HASH_MD5)};
    ssh_key_free(serverKey);
    // A known, matching key returns true; a changed key or a key of another type for this host is
    // refused; no file or no entry goes on to prepare an entry; any other answer means the file
    // could not be read.
    switch (ssh_session_is_known_server(s.session)) {
    case SSH_KNOWN_HOSTS_OK:
        return true;
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
        fail(QStringLiteral("The host key of the SSH server %1 port %2 has changed (it now shows %3 %4). "
                            "This can mean that someone is intercepting the connection; it was refused. If the "
                            "server's key was changed on purpose, remove its old entry from %5.")
                 .arg(s.login.host, QString::number(s.login.port), s.hostKey.keyType, s.hostKey.sha256,
                      s.store.knownHostsPath()));
    case SSH_KNOWN_HOSTS_NOT_FOUND:
    case SSH_KNOWN_HOSTS_UNKNOWN:
        break;
    default:
        fail(QStringLiteral("The known server keys in %1 cannot be read.").arg(s.store.knownHostsPath()));
    }
    char *entry = nullptr;
    if (ssh_session_export_known_hosts_entry(s.session, &entry) != SSH_OK)
        fail(QStringLiteral("The host key of %1 cannot be remembered: %2").arg(s.login.host, sessionError(s.session)));
    // Kept for trustHostKey; returning false leaves the trust decision to the caller.
    s.knownHostsEntry = QByteArray(entry);
    ssh_string_free_char(entry);
    return false;
}

void SshOpening::trustHostKey()
{
    State &s = *m_state;
    QByteArray line = s.knownHostsEntry;
    // Only an unknown key found by reach leaves an entry to trust.
    if (line.isEmpty())
        throw std::logic_error("No host key was read to be trusted");
    if (!line.endsWith('\n'))
        line += '\n';
    QDir().mkpath(s.store.folder());
    ::chmod(QFile::encodeName(s.store.folder()).constData(), 0700);
    QFile file(s.store.knownHostsPath());
    // A missing or unreadable file counts as empty; a last line without a newline gets one, so the
    // new entry starts on its own line.
    QByteArray all = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    if (!all.isEmpty() && !all.endsWith('\n'))
        all += '\n';
    // The whole file is rewritten with the new entry appended, in a 0700 folder.
    writeFileAtomically(s.store.knownHostsPath(), all + line, true);
}

void SshOpening::logIn()
{
    State &s = *m_state;
    int rc = SSH_AUTH_ERROR;
    // An empty key name selects password login.
    if (s.login.keyName.isEmpty()) {
        rc = ssh_userauth_password(s.session, nullptr, s.login.password.toUtf8().constData());
    } else {
        if (!s.store.contains(s.login.keyName))
            fail(QStringLiteral("Private key can not be empty"));
        const SshKey key = s.store.load(s.login.keyName);
        if (!key.hasPrivate())
            fail(QStringLiteral("Private key can not be empty"));
        // libssh signs with Ed25519 keys only when they come in the OpenSSH format.
        QByteArray pem = key.exportPrivate(key.typeName() == QLatin1String("ssh-ed25519") ? PrivateKeyFormat::OpenSsh
                                                                                          : PrivateKeyFormat::Pkcs8);
        ssh_key sshKey = nullptr;
        // No passphrase is given because the export above is unencrypted.
        const int imported = ssh_pki_import_privkey_base64(pem.constData(), nullptr, nullptr, nullptr, &sshKey);
        // The unencrypted key text is wiped before the buffer is released.
        pem.fill('\0');
        if (imported != SSH_OK)
            fail(QStringLiteral("The SSH key %1 cannot be used for logging in.").arg(s.login.keyName));
        rc = ssh_userauth_publickey(s.session, nullptr, sshKey);
        ssh_key_free(sshKey);
    }
    if (rc == SSH_AUTH_SUCCESS)
        return;
    // Checked before the result code, because the abort's shutdown makes the call fail with a
    // generic error.
    if (s.abort->aborted())
        failCancelled();
    if (rc == SSH_AUTH_AGAIN)   // a blocking login gives up so when the time-out passed
        failSilent(s.login);
    // A denied login gets a fixed reason; any other failure quotes libssh's error text.
    fail(QStringLiteral("The SSH server %1 refused the login of %2: %3")
             .arg(s.login.host, s.login.user,
                  rc == SSH_AUTH_DENIED ? QStringLiteral("wrong password or key") : sessionError(s.session)));
}

} // namespace qv
