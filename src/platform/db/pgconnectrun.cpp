/*
 * Opens a PostgreSQL connection on a detached thread and hands the result back through a posted
 * call. start() closes the target, stores the parameters and a fresh shared Attempt, then the
 * thread calls PgConnection::reach, records the handle or PgError under the Attempt's mutex and
 * posts ended(). ended() acts only while that Attempt is still the run's current one. cancel()
 * clears `wanted` and drops the run's reference, so a late result meets a different m_attempt and
 * is ignored. Its handle is closed by ~Attempt when the last shared_ptr goes.
 */
#include "pgconnectrun.h"

#include "pgmonitor.h"

#include <atomic>
#include <optional>
#include <libpq-fe.h>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace qv {

// One attempt, shared by the run and its thread; whoever is last closes a handle nobody took.
struct PgConnectRun::Attempt {
    // Cleared by cancel(). reach() gets it only through the callback that start() passes, which
    // returns its current value.
    std::atomic<bool> wanted{true};
    std::mutex mutex;   // guards the outcome
    PGconn *handle = nullptr;
    std::optional<PgError> failure;
    ~Attempt()
    {
        // Only a handle that ended() did not exchange out is still here, as after a cancel or when
        // the run was destroyed before the posted call ran.
        if (handle)
            PQfinish(handle);
    }
};

PgConnectRun::PgConnectRun(QObject *parent) : QObject(parent) {}

PgConnectRun::~PgConnectRun() { cancel(); }

void PgConnectRun::start(PgConnection *target, const PgConnectParams &params)
{
    if (m_attempt)
        throw std::logic_error("A connection attempt is already going on");
    target->close();
    m_target = target;
    m_params = params;
    auto attempt = std::make_shared<Attempt>();
    m_attempt = attempt;
    target->trace(QStringLiteral("Connect: ") + params.user + QLatin1Char('@') +
                      (params.host.isEmpty() ? params.hostaddr : params.host) + QLatin1Char(':') +
                      QString::number(params.port) + QLatin1Char('/') + params.dbname,
                  int(PgTraceKind::Connect));
    // The QPointer lets the posted closure see that the run was destroyed. ended() is then not
    // called, and the Attempt alone owns and closes the handle.
    QPointer<PgConnectRun> self(this);
    std::thread([attempt, params, self] {
        PGconn *handle = nullptr;
        std::optional<PgError> failure;
        try {
            handle = PgConnection::reach(params, [&attempt] { return attempt->wanted.load(); });
        } catch (const PgError &error) {
            failure = error;
        }
        {
            // Published under the mutex because ended() reads these fields on another thread.
            std::lock_guard lock(attempt->mutex);
            attempt->handle = handle;
            attempt->failure = failure;
        }
        // the window's thread takes the outcome over; when the run is gone, the attempt's last
        // owner closes the handle
        postToApplicationThread([self, attempt] {
            if (self)
                self->ended(attempt);
        });
    }).detach();
}

void PgConnectRun::cancel()
{
    if (!m_attempt)
        return;
    m_attempt->wanted.store(false);
    m_attempt.reset();   // the thread's outcome goes to no one and its handle is closed
    emit finished(Outcome::Cancelled, QStringLiteral("The connection attempt was cancelled"), QStringLiteral("57014"));
}

void PgConnectRun::ended(const std::shared_ptr<Attempt> &attempt)
{
    if (attempt != m_attempt)
        return;   // a cancelled attempt
    m_attempt.reset();
    PGconn *handle = nullptr;
    // Used when the thread left neither a handle nor an error, and also when a handle arrived but
    // the target was deleted meanwhile.
    PgError failure(QStringLiteral("The connection was closed while it was being opened"), QStringLiteral("08003"));
    {
        std::lock_guard lock(attempt->mutex);
        handle = std::exchange(attempt->handle, nullptr);
        if (attempt->failure)
            failure = *attempt->failure;
    }
    // A handle with no target to receive it is closed here, so it is not kept open.
    if (!handle || !m_target) {
        if (handle)
            PQfinish(handle);
        if (m_target)
            m_target->trace(QStringLiteral("Connect failed: ") + failure.message, int(PgTraceKind::Error));
        emit finished(Outcome::Failed, failure.message, failure.sqlState);
        return;
    }
    try {
        m_target->takeOver(handle, m_params);
    } catch (const PgError &error) {
        emit finished(Outcome::Failed, error.message, error.sqlState);
        return;
    }
    // The password is dropped once the target holds the connection, and the rest of m_params
    // stays.
    m_params.password.clear();
    emit finished(Outcome::Succeeded, QString(), QString());
}

} // namespace qv
