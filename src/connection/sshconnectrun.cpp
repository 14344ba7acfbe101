#include "sshconnectrun.h"

#include "platform/db/pgconnection.h"

#include <QPointer>
#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace qv {

// One attempt, shared by the run and the thread of its step. Between steps (and once a step
// has ended) the session waits here for the window's thread; whoever is last closes it.
struct SshConnectRun::Attempt {
    std::shared_ptr<SshAbort> abort = std::make_shared<SshAbort>();
    std::atomic<bool> stepRunning{false};
    std::mutex mutex;   // guards what follows
    std::unique_ptr<SshOpening> session;
    std::optional<QString> failure;
    bool hostKeyUnknown = false;
};

SshConnectRun::SshConnectRun(QObject *parent) : QObject(parent) {}

SshConnectRun::~SshConnectRun() { cancel(); }

bool SshConnectRun::stepRunning() const { return m_attempt && m_attempt->stepRunning.load(); }

void SshConnectRun::start(const SshLogin &login, const SshKeyStore &store, HostKeyQuestion askUnknown)
{
    if (m_attempt)
        throw std::logic_error("An SSH connection attempt is already going on");
    m_session.reset();
    m_askUnknown = std::move(askUnknown);
    auto attempt = std::make_shared<Attempt>();
    attempt->session = std::make_unique<SshOpening>(login, store, attempt->abort);
    m_attempt = attempt;
    runStep(attempt, Step::Reach);
}

void SshConnectRun::runStep(const std::shared_ptr<Attempt> &attempt, Step step)
{
    attempt->stepRunning = true;
    QPointer<SshConnectRun> self(this);
    std::thread([attempt, step, self] {
        const SshThreadGuard guard(attempt->abort);
        std::unique_ptr<SshOpening> session;
        {
            std::lock_guard lock(attempt->mutex);
            session = std::move(attempt->session);
        }
        std::optional<QString> failure;
        bool unknown = false;
        try {
            if (step == Step::Reach) {
                unknown = !session->reach();
            } else {
                session->trustHostKey();
            }
            if (!unknown)
                session->logIn();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
            session.reset();   // closed here: its socket may be the one that went quiet
        }
        {
            std::lock_guard lock(attempt->mutex);
            attempt->session = std::move(session);
            attempt->failure = failure;
            attempt->hostKeyUnknown = unknown;
        }
        attempt->stepRunning = false;
        postToApplicationThread([self, attempt] {
            if (self)
                self->stepEnded(attempt);
        });
    }).detach();
}

void SshConnectRun::stepEnded(const std::shared_ptr<Attempt> &attempt)
{
    if (attempt != m_attempt)
        return;   // a cancelled attempt
    std::unique_ptr<SshOpening> session;
    std::optional<QString> failure;
    bool unknown = false;
    {
        std::lock_guard lock(attempt->mutex);
        session = std::move(attempt->session);
        failure = attempt->failure;
        unknown = attempt->hostKeyUnknown;
    }
    if (failure) {
        end(Outcome::Failed, *failure);
        return;
    }
    if (!unknown) {
        m_session = std::move(session);
        end(Outcome::Succeeded, QString());
        return;
    }
    // no thread runs meanwhile: the session waits, idle, for the answer
    const ServerKeyInfo key = session->hostKey();
    QPointer<SshConnectRun> self(this);
    const bool trusted = m_askUnknown && m_askUnknown(key);
    if (!self || attempt != m_attempt)
        return;   // cancelled while the question was open
    if (!trusted) {
        session.reset();   // the refused server is left before the refusal is shown
        end(Outcome::Failed, QStringLiteral("The host key of the SSH server %1 was not accepted.").arg(key.host));
        return;
    }
    {
        std::lock_guard lock(attempt->mutex);
        attempt->session = std::move(session);
    }
    runStep(attempt, Step::TrustAndLogIn);
}

void SshConnectRun::end(Outcome outcome, const QString &failure)
{
    m_attempt.reset();
    emit finished(outcome, failure);
}

void SshConnectRun::cancel()
{
    if (!m_attempt)
        return;
    m_attempt->abort->abort();   // the wait under way ends; the step's thread closes the session
    m_attempt.reset();
    emit finished(Outcome::Cancelled, QStringLiteral("The SSH connection attempt was cancelled."));
}

} // namespace qv
