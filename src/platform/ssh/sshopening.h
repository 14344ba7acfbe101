#pragma once
#include "sshkeystore.h"

#include <QString>
#include <memory>
#include <mutex>
#include <stdexcept>

struct ssh_session_struct;

namespace qv {

// An SSH session that could not be opened or used; the message says why (never a secret).
class SshError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SshLogin {
    QString host;
    int port = 22;
    QString user;
    QString password;         // used when keyName is empty
    QString keyName;          // a key of the store: public-key authentication
    int timeoutSeconds = 15;  // bounds every wait: the TCP connect, the key exchange, the login
};

// The host key an SSH server presented.
struct ServerKeyInfo {
    QString host;
    int port = 0;
    QString keyType;      // "ssh-ed25519"...
    QString sha256;       // "SHA256:..."
    QString md5;          // "aa:bb:..."
};

// Ends the waits of an SSH session from another thread at once: abort() shuts its socket down,
// so the blocking call under way fails and the thread that made it ends on its own. The
// socket is shut down only while it is attached: it is detached before it is closed, so an
// abort never reaches a closed descriptor or one the system has given to someone else.
class SshAbort {
public:
    void abort();
    bool aborted() const;
    // False (and nothing attached) when abort() came first.
    bool attach(int fd);
    void detach();

private:
    mutable std::mutex m_mutex;
    int m_fd = -1;
    bool m_aborted = false;
};

// Held by a thread that owns an SSH session and that nobody waits for (a connect's step, a
// tunnel's pump) for as long as it runs. At the program's end every such thread still alive is
// aborted and given a moment to close its session before libssh and OpenSSL are torn down.
class SshThreadGuard {
public:
    explicit SshThreadGuard(std::shared_ptr<SshAbort> abort);
    ~SshThreadGuard();
    SshThreadGuard(const SshThreadGuard &) = delete;
    SshThreadGuard &operator=(const SshThreadGuard &) = delete;

private:
    std::shared_ptr<SshAbort> m_abort;
};

// An SSH session being opened, one step at a time. Each step blocks the thread that runs it,
// and one thread at a time owns the session; every wait on the network is bounded by the
// login's time-out and ended at once by the abort. Its sockets keep TCP keepalives, so a lost
// peer ends a wait within two minutes. Throws SshError; destroying it closes the session.
class SshOpening {
public:
    SshOpening(const SshLogin &login, const SshKeyStore &store, std::shared_ptr<SshAbort> abort = {});
    ~SshOpening();
    SshOpening(const SshOpening &) = delete;
    SshOpening &operator=(const SshOpening &) = delete;

    // Reaches the server (the TCP connect, then the key exchange) and checks its host key
    // against the store's known server keys: false when the store does not know the key yet
    // (hostKey() tells which; ask the user, then trustHostKey()). A changed key is refused.
    bool reach();
    const ServerKeyInfo &hostKey() const;
    // Remembers the host key read by reach() in the store's known_hosts file.
    void trustHostKey();
    // Logs in with the password or the store's key.
    void logIn();

    const SshLogin &login() const;
    // The libssh session, for the thread that owns it.
    ssh_session_struct *session() const;
    std::shared_ptr<SshAbort> abort() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace qv
