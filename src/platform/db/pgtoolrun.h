#pragma once
#include "ownedthread.h"
#include "pgconnection.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace qv {

// Thrown inside a tool's work when its run was cancelled.
class ToolCancelled : public std::runtime_error {
public:
    ToolCancelled() : std::runtime_error("The run was cancelled") {}
};

// The worker side of a tool's run: what the work may use on its thread. Every connection it
// opens belongs to the run (opened and closed on the worker thread, so a transaction left
// open by a failed or cancelled run is rolled back by closing it); files named with
// removeUnlessDone() are deleted unless the run succeeds.
class PgToolJob {
public:
    // Opens a connection of the run's own with `params`; throws PgError.
    PgConnection &connect(const PgConnectParams &params);
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    // Throws ToolCancelled once the run was cancelled.
    void checkCancelled() const;
    // Throws ToolCancelled once the run was cancelled; otherwise every later cancel is ignored,
    // for the work is about to do what cannot be undone (put its file in place) and must then
    // be reported as done.
    void passCancelPoint();
    // The progress of `channel` (a tool may show several bars); sent to the window at most
    // about twenty times a second, and always when `done` reaches `total`. Any thread of the
    // run may call it (as it may log() and connect()).
    void progress(int channel, qint64 done, qint64 total);
    // A line for the tool's log, shown in its window as it comes.
    void log(const QString &text);
    // A file the run writes: removed when the run fails or is cancelled.
    void removeUnlessDone(const QString &path);
    // Runs `f` on the window's thread, after what the run sent before (results a window
    // shows as they come). Returns at once.
    void post(std::function<void()> f);
    // Runs `f` on the window's thread and waits until it has run (a question the run must
    // ask the user); what it throws is thrown here. A cancel while waiting throws
    // ToolCancelled at once, and `f` no longer runs if it has not begun, so it must keep its
    // results in what it owns (a shared pointer), not on the worker's stack.
    void waitOnWindow(std::function<void()> f);
    // Sends a cancel request for the statement running on `handle`, a connection of the run, from
    // a thread nobody waits for (see sendCancelRequestThen, which `sent` is handed to); false,
    // and nothing sent, once that connection has closed.
    bool cancelStatementOn(PGconn *handle, PgCancelReport sent);
    // How many open connections of the run a cancel reaches now (a lost one no longer counts).
    size_t cancellableConnections();

private:
    friend class PgToolRun;
    explicit PgToolJob(class PgToolRun *run) : m_run(run) {}
    void cancel();
    // A connection's handle was freed or a new one taken (m_mutex held).
    void watchHandle(PGconn *freed, PGconn *taken);
    // Ends every connection of the run on the client's side (the server rolls back what they
    // left open): a statement the server does not stop, its cancel request unheard, no longer
    // holds the worker. Nothing once the run has passed its cancel point.
    void dropConnections();
    void closeConnections();

    PgToolRun *m_run;
    std::atomic<bool> m_cancelled{false};
    bool m_pastCancel = false;   // guarded by m_mutex
    std::mutex m_mutex;   // guards m_cancellable against cancel() from the window's thread
    struct WindowCall;
    std::shared_ptr<WindowCall> m_windowCall;   // what waitOnWindow() waits for (guarded by m_mutex)
    // the open connections a cancel reaches (before m_connections: a connection going tells it)
    std::vector<PGconn *> m_cancellable;
    std::vector<std::unique_ptr<PgConnection>> m_connections;
    QStringList m_partialFiles;
    std::mutex m_progressMutex;   // guards m_lastProgressMs: a run may read on several threads
    std::vector<qint64> m_lastProgressMs;
};

// Runs a tool's long work off the event loop: on a thread of its own, with connections of
// its own (PgToolJob::connect), so the window repaints, moves and answers while it runs and
// the main connection stays free for the user. cancel() asks the server to cancel what runs
// and makes checkCancelled() throw; the run then ends as cancelled, its connections closed
// (their open transactions rolled back) and its partial files removed. Destroying the object
// while a run goes on cancels it and waits for its thread.
class PgToolRun : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Succeeded, Failed, Cancelled };
    using Work = std::function<void(PgToolJob &job)>;

    explicit PgToolRun(QObject *parent = nullptr);
    ~PgToolRun() override;

    // Starts `work` on the worker thread; throws std::logic_error while a run goes on.
    void start(Work work);
    bool isRunning() const { return m_worker.isRunning(); }
    // Asks the server to cancel what runs; a run still going a few seconds later has its
    // connections dropped (a server gone quiet takes no cancel request).
    void cancel();
    // Cancels a run still going, drops its connections and waits for its thread (for closing
    // a window or the program).
    void cancelAndWait();

    Outcome outcome() const { return m_outcome; }
    QString failure() const { return m_failure; }   // the failure's text (Failed)

signals:
    void progress(int channel, qint64 done, qint64 total);
    void logLine(const QString &text);
    // The run has ended (emitted on the window's thread, after every progress and log line).
    void finished(qv::PgToolRun::Outcome outcome, const QString &failure);

private:
    friend class PgToolJob;
    void runWork(const Work &work);

    std::unique_ptr<PgToolJob> m_job;
    Outcome m_outcome = Outcome::Succeeded;
    QString m_failure;
    quint64 m_runNumber = 0;   // tells a late drop of an earlier run's connections
    OwnedThread m_worker;   // last: released first, before the job it runs
};

} // namespace qv
