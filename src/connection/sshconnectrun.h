#pragma once
#include "platform/ssh/sshopening.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace qv {

// Opens the SSH session of the main connection's tunnel without holding the window's thread,
// as PgConnectRun opens the database: the server is reached, its host key checked and the
// login made on a short-lived thread, each wait bounded by the login's time-out; cancel()
// shuts the attempt's socket down and drops it at once, and nothing waits for that thread.
// A host key the store does not know ends the first step once it is read: the window asks
// the question (no thread waits for the answer meanwhile), and on Yes a second step on a new
// thread remembers the key and logs in. One thread at a time owns the session: the step's,
// then the window's, which hands it to SshClient::takeOver.
class SshConnectRun : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Succeeded, Failed, Cancelled };
    // Asked on the window's thread; true trusts the key.
    using HostKeyQuestion = std::function<bool(const ServerKeyInfo &)>;

    explicit SshConnectRun(QObject *parent = nullptr);
    ~SshConnectRun() override;

    // Starts opening the session; throws std::logic_error while an attempt goes on.
    // finished() follows, on this object's thread.
    void start(const SshLogin &login, const SshKeyStore &store, HostKeyQuestion askUnknown);
    bool isRunning() const { return m_attempt != nullptr; }
    // True while a step runs on the attempt's thread (not while the host key is asked).
    bool stepRunning() const;
    // Drops the attempt: finished() follows with Cancelled.
    void cancel();
    // After Succeeded: the logged-in session.
    std::unique_ptr<SshOpening> takeSession() { return std::move(m_session); }

signals:
    void finished(qv::SshConnectRun::Outcome outcome, const QString &failure);

private:
    struct Attempt;
    enum class Step { Reach, TrustAndLogIn };
    void runStep(const std::shared_ptr<Attempt> &attempt, Step step);
    void stepEnded(const std::shared_ptr<Attempt> &attempt);
    void end(Outcome outcome, const QString &failure);

    std::shared_ptr<Attempt> m_attempt;
    HostKeyQuestion m_askUnknown;
    std::unique_ptr<SshOpening> m_session;
};

} // namespace qv
