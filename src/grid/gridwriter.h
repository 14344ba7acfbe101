#pragma once
#include "griddatamodel.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class PgAsyncRun;
class PgConnection;
class PgQuery;

// Runs the grid's writes (the INSERT, UPDATE or DELETE of a record) one after another through
// the asynchronous runner, so a write that waits (on another session's row lock) never
// freezes the window: the connection is busy for the window meanwhile, and cancel() stops
// the running statement. Each statement is one whole write: a cancelled or failed one
// changes nothing, and the steps after it do not run.
class TGridWriter : public QObject {
    Q_OBJECT
public:
    // One write: `prepare` gives the statement (nullopt: nothing to run) and may throw;
    // `finish` takes the returned row once the statement succeeded.
    struct Step {
        std::function<std::optional<GridPendingWrite>()> prepare;
        std::function<void(const GridPendingWrite &write, const GridRow &returned)> finish;
    };
    // Called once when the steps ended: `failure` empty on success; `cancelled` when the
    // user stopped them (no error to show); `done` counts the steps that were written.
    using Done = std::function<void(const QString &failure, bool cancelled, int done)>;

    explicit TGridWriter(QObject *parent = nullptr);
    ~TGridWriter() override;

    // Starts the steps; throws PgError when the connection is busy or closed.
    void run(PgConnection *connection, QVector<Step> steps, const QString &owner, Done done);
    bool isRunning() const { return m_running; }
    void cancel();
    bool cancelRequested() const { return m_cancelled; }
    // Drops the connection of a run whose cancel the server has not acted on (as Disconnect
    // does): the run ends at once as cancelled, whatever was typed stays in the grid.
    void dropConnection();
    PgAsyncRun *runner() const { return m_run; }

signals:
    void runningChanged(bool running);

private:
    void runNext();
    void end(const QString &failure);

    PgAsyncRun *m_run;
    std::unique_ptr<PgQuery> m_query;
    QPointer<PgConnection> m_connection;
    QVector<Step> m_steps;
    QString m_owner;
    Done m_done;
    int m_next = 0;
    bool m_running = false;
    bool m_cancelled = false;
};

} // namespace qv
