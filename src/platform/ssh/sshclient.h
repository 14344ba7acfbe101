#pragma once
#include "sshopening.h"

#include <QString>
#include <functional>
#include <memory>

namespace qv {

struct SshTunnel;

// One SSH session with at most one local forward. A session is opened by connect() on the
// calling thread, or step by step elsewhere (SshOpening) and taken over once logged in. From
// openForward on, one pump thread owns the session: it accepts every connection made to
// 127.0.0.1:<free port> (the database session and each cancel request libpq sends) and relays
// each through a direct-tcpip channel of its own. disconnect() (and the destructor) stop the
// pump without waiting for it: it closes the session on its own thread.
class SshClient {
public:
    // Asked when the server's host key is not in the store; true stores it and goes on.
    using UnknownHostKeyHandler = std::function<bool(const ServerKeyInfo &)>;

    SshClient();
    ~SshClient();
    SshClient(const SshClient &) = delete;
    SshClient &operator=(const SshClient &) = delete;

    // Connects, checks the host key against the store's known server keys (a changed key is
    // refused) and authenticates, all on the calling thread. Throws SshError; nothing stays
    // open after a failure.
    void connect(const SshLogin &login, const SshKeyStore &store, const UnknownHostKeyHandler &askUnknown);
    // Makes a session logged in elsewhere this client's (a previous one is closed).
    void takeOver(std::unique_ptr<SshOpening> session);
    // True from a successful connect() or takeOver() until disconnect(). Never touches the
    // session, which belongs to the pump thread while the forward runs.
    bool isConnected() const;

    // Starts the forward to remoteHost:remotePort as seen from the SSH server; returns the
    // local port on 127.0.0.1.
    quint16 openForward(const QString &remoteHost, int remotePort);
    quint16 forwardPort() const;
    bool forwardRunning() const;
    // Why the forward failed (the SSH server refused the channel...), empty when it did not.
    QString tunnelError() const;
    // Why the SSH session under the forward ended on its own (the network or the server went
    // away), empty while it runs or when disconnect() ended it.
    QString lostReason() const;

    void disconnect();

private:
    std::unique_ptr<SshOpening> m_session;   // logged in, no forward yet
    std::shared_ptr<SshTunnel> m_tunnel;     // the forward; its pump owns the session
};

} // namespace qv
