#pragma once
#include "platform/db/ownedthread.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>


namespace qv {

// Thrown by GridJobControl::step() once a stop was asked for: the text built so far is dropped
// and no file is written.
class GridJobCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

// Shared by the thread that builds an export's or a copy's text and the window that shows its
// progress and may stop it.
class GridJobControl {
public:
    void requestCancel() { m_cancel = true; }
    bool cancelRequested() const { return m_cancel; }
    // One more record is done; throws GridJobCancelled when a stop was asked for.
    void step()
    {
        throwIfCancelled();
        m_done.fetch_add(1, std::memory_order_relaxed);
    }
    void throwIfCancelled() const
    {
        if (m_cancel)
            throw GridJobCancelled();
    }
    qint64 done() const { return m_done.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_cancel{false};
    std::atomic<qint64> m_done{0};
};

// Steps `control` when there is one (the writers also run without it, all at once).
inline void stepJob(GridJobControl *control)
{
    if (control)
        control->step();
}
inline void checkJob(GridJobControl *control)
{
    if (control)
        control->throwIfCancelled();
}

// Runs one text-building job at a time on a thread of its own, so the window stays alive while
// the text of every record is built and written. The job reads rows the caller keeps unchanged
// until it ends (the grid is busy meanwhile); `done` runs on the caller's thread afterwards.
class TGridTextJob : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(GridJobControl &)>;
    // `failure` is empty when the job ended well; a cancelled job calls `done` with `cancelled`.
    using Done = std::function<void(bool cancelled, const QString &failure)>;

    explicit TGridTextJob(QObject *parent = nullptr);
    ~TGridTextJob() override;   // stops a running job and waits for it

    void start(qint64 records, Work work, Done done);
    bool isRunning() const { return m_worker.isRunning(); }
    // Asks the job to stop; it ends soon after (`done` says it was cancelled).
    void cancel();
    // Stops the job and waits for its thread: afterwards nothing reads the rows any more.
    // `done` is not called (the window or its rows are going away).
    void cancelAndWait();
    qint64 recordsDone() const { return m_control ? m_control->done() : 0; }
    qint64 recordsTotal() const { return m_total; }

signals:
    void runningChanged();
    void progressed();   // now and then while the job runs

private:
    struct Outcome {
        bool cancelled = false;
        QString failure;
    };
    void finished();
    void endJob();

    std::shared_ptr<GridJobControl> m_control;
    std::shared_ptr<Outcome> m_outcome;
    Done m_done;
    qint64 m_total = 0;
    QTimer m_progressTimer;
    OwnedThread m_worker;
};

} // namespace qv
