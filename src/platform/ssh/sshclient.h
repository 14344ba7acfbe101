#pragma once
#include "sshkeystore.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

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
    QString password;        // used when keyName is empty
    QString keyName;         // a key of the store: public-key authentication
    int timeoutSeconds = 0;  // 0 = libssh's default
};

// The host key an SSH server presented.
struct ServerKeyInfo {
    QString host;
    int port = 0;
    QString keyType;      // "ssh-ed25519"...
    QString sha256;       // "SHA256:..."
    QString md5;          // "aa:bb:..."
};

struct SshRelay;

// One SSH session with at most one local forward. The main thread connects and logs in;
// from openForward on, one pump thread owns the session: it accepts every connection made
// to 127.0.0.1:<free port> (the database session and each cancel request libpq sends) and
// relays each through a direct-tcpip channel of its own.
// disconnect() (and the destructor) stop the thread and close everything.
class SshClient {
public:
    // Asked when the server's host key is not in the store; true stores it and goes on.
    using UnknownHostKeyHandler = std::function<bool(const ServerKeyInfo &)>;

    SshClient();
    ~SshClient();
    SshClient(const SshClient &) = delete;
    SshClient &operator=(const SshClient &) = delete;

    // Connects, checks the host key against the store's known server keys (a changed key is
    // refused) and authenticates. Throws SshError; nothing stays open after a failure.
    void connect(const SshLogin &login, const SshKeyStore &store, const UnknownHostKeyHandler &askUnknown);
    // True from a successful connect() until disconnect(). Never touches the session, which
    // belongs to the pump thread while the forward runs.
    bool isConnected() const;

    // Starts the forward to remoteHost:remotePort as seen from the SSH server; returns the
    // local port on 127.0.0.1.
    quint16 openForward(const QString &remoteHost, int remotePort);
    quint16 forwardPort() const { return m_localPort; }
    bool forwardRunning() const { return m_pumpRunning.load(); }
    // Why the forward failed (the SSH server refused the channel...), empty when it did not.
    QString tunnelError() const;

    void disconnect();

private:
    void pump();
    void acceptConnection(std::vector<SshRelay> &relays);

    struct Session;
    std::unique_ptr<Session> m_session;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pumpRunning{false};
    int m_listenFd = -1;
    quint16 m_localPort = 0;
    QString m_remoteHost;
    int m_remotePort = 0;
    mutable std::mutex m_errorMutex;
    QString m_tunnelError;
};

} // namespace qv
