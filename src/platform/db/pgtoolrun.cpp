#include "pgtoolrun.h"

#include <QDateTime>
#include <QFile>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <libpq-fe.h>

namespace qv {

namespace {

constexpr qint64 kProgressEveryMs = 50;
// How long a cancelled run may take to end before its connections are dropped.
constexpr int kDropAfterCancelMs = 3000;

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

} // namespace

// ---- PgToolJob ----

PgConnection &PgToolJob::connect(const PgConnectParams &params)
{
    checkCancelled();
    auto connection = std::make_unique<PgConnection>();
    try {
        connection->open(params, [this] { return !cancelled(); });
    } catch (const PgError &) {
        checkCancelled();   // a cancel while the server was being reached ends the run as cancelled
        throw;
    }
    // a handle closed or opened again later (a lost connection, a source reopened) is told here
    // first, so that neither a cancel nor the drop ever reaches freed memory or a closed socket
    connection->setHandleWatch([this](PGconn *freed, PGconn *taken) {
        std::lock_guard watchLock(m_mutex);
        watchHandle(freed, taken);
    });
    std::lock_guard lock(m_mutex);
    m_connections.push_back(std::move(connection));
    watchHandle(nullptr, m_connections.back()->handle());
    return *m_connections.back();
}

void PgToolJob::watchHandle(PGconn *freed, PGconn *taken)
{
    if (freed)
        std::erase(m_cancellable, freed);
    if (!taken)
        return;
    m_cancellable.push_back(taken);
    if (cancelled() && !m_pastCancel)
        sendCancelRequest(PQgetCancel(taken));
}

bool PgToolJob::cancelStatementOn(PGconn *handle, PgCancelReport sent)
{
    std::lock_guard lock(m_mutex);
    if (std::find(m_cancellable.begin(), m_cancellable.end(), handle) == m_cancellable.end())
        return false;
    PGcancel *request = PQgetCancel(handle);
    if (!request)
        return false;
    sendCancelRequestThen(request, std::move(sent));
    return true;
}

size_t PgToolJob::cancellableConnections()
{
    std::lock_guard lock(m_mutex);
    return m_cancellable.size();
}

void PgToolJob::checkCancelled() const
{
    if (cancelled())
        throw ToolCancelled();
}

void PgToolJob::passCancelPoint()
{
    std::lock_guard lock(m_mutex);
    checkCancelled();
    m_pastCancel = true;
}

void PgToolJob::progress(int channel, qint64 done, qint64 total)
{
    if (channel < 0)
        return;
    std::lock_guard lock(m_progressMutex);
    if (size_t(channel) >= m_lastProgressMs.size())
        m_lastProgressMs.resize(size_t(channel) + 1, 0);
    const qint64 now = nowMs();
    if (done < total && now - m_lastProgressMs[size_t(channel)] < kProgressEveryMs)
        return;
    m_lastProgressMs[size_t(channel)] = now;
    emit m_run->progress(channel, done, total);
}

void PgToolJob::log(const QString &text) { emit m_run->logLine(text); }

void PgToolJob::removeUnlessDone(const QString &path) { m_partialFiles << path; }

void PgToolJob::post(std::function<void()> f) { QMetaObject::invokeMethod(m_run, std::move(f), Qt::QueuedConnection); }

// A call waitOnWindow() sent to the window's thread; it outlives the wait when the run is cancelled.
struct PgToolJob::WindowCall {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false, abandoned = false;
    std::exception_ptr failure;
};

void PgToolJob::waitOnWindow(std::function<void()> f)
{
    auto call = std::make_shared<WindowCall>();
    {
        std::lock_guard lock(m_mutex);
        checkCancelled();
        m_windowCall = call;
    }
    post([call, f = std::move(f)] {
        {
            std::lock_guard lock(call->mutex);
            if (call->abandoned)
                return;   // the run no longer waits for it
        }
        std::exception_ptr failure;
        try {
            f();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(call->mutex);
        call->failure = failure;
        call->done = true;
        call->ended.notify_all();
    });
    {
        std::unique_lock lock(call->mutex);
        call->ended.wait(lock, [&] { return call->done || call->abandoned; });
    }
    {
        std::lock_guard lock(m_mutex);
        m_windowCall.reset();
    }
    if (!call->done)
        throw ToolCancelled();
    if (call->failure)
        std::rethrow_exception(call->failure);
}

void PgToolJob::cancel()
{
    std::vector<PGcancel *> requests;
    {
        std::lock_guard lock(m_mutex);
        if (m_pastCancel)
            return;
        m_cancelled.store(true, std::memory_order_relaxed);
        // each request is a copy of its own: the connections may close while it is on its way
        for (PGconn *conn : m_cancellable)
            if (PGcancel *request = PQgetCancel(conn))
                requests.push_back(request);
        if (m_windowCall) {
            std::lock_guard callLock(m_windowCall->mutex);
            m_windowCall->abandoned = true;
            m_windowCall->ended.notify_all();
        }
    }
    // sent outside the lock and off this thread: a server gone quiet holds neither the window
    // nor the worker (a statement that already ended ignores the request)
    for (PGcancel *request : requests)
        sendCancelRequest(request, m_run, [run = m_run](bool delivered, const QString &failure) {
            if (!run->isRunning())
                return;   // the run has ended and said so
            emit run->logLine(delivered ? QStringLiteral("The cancel request was sent to the server.")
                                        : QStringLiteral("The cancel request could not be delivered: ") + failure);
        });
}

void PgToolJob::dropConnections()
{
    std::lock_guard lock(m_mutex);
    if (m_pastCancel)
        return;
    // shut down, not closed: the worker's handles stay valid, and the next read or write on
    // them fails at once (a read it waits in returns)
    for (PGconn *conn : m_cancellable)
        dropSocket(conn);
}

void PgToolJob::closeConnections()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancellable.clear();   // no cancel reads a connection from now on
    }
    // closing ends the session: a transaction the run left open is rolled back by the server
    m_connections.clear();
}

// ---- PgToolRun ----

PgToolRun::PgToolRun(QObject *parent) : QObject(parent) {}

PgToolRun::~PgToolRun() { cancelAndWait(); }

void PgToolRun::start(Work work)
{
    if (m_worker.isRunning())
        throw std::logic_error("The tool is already running");
    m_job.reset(new PgToolJob(this));
    ++m_runNumber;
    m_outcome = Outcome::Succeeded;
    m_failure.clear();
    m_worker.start(this, [this, work = std::move(work)] { runWork(work); },
                   [this] { emit finished(m_outcome, m_failure); });
}

void PgToolRun::runWork(const Work &work)
{
    try {
        work(*m_job);
        m_job->checkCancelled();
    } catch (const ToolCancelled &) {
        m_outcome = Outcome::Cancelled;
    } catch (const std::exception &e) {
        m_outcome = m_job->cancelled() ? Outcome::Cancelled : Outcome::Failed;
        m_failure = QString::fromUtf8(e.what());
    }
    m_job->closeConnections();
    if (m_outcome != Outcome::Succeeded)
        for (const QString &path : std::as_const(m_job->m_partialFiles))
            QFile::remove(path);
}

void PgToolRun::cancel()
{
    if (!m_worker.isRunning() || !m_job)
        return;
    m_job->cancel();
    QTimer::singleShot(kDropAfterCancelMs, this, [this, run = m_runNumber] {
        if (run == m_runNumber && m_worker.isRunning() && m_job)
            m_job->dropConnections();
    });
}

void PgToolRun::cancelAndWait()
{
    if (!m_worker.isRunning())
        return;
    m_job->cancel();
    m_job->dropConnections();   // nothing may wait here for a server that does not answer
    m_worker.waitAndRelease();
}

} // namespace qv
