#pragma once
#include "pgerror.h"
#include "pgscript.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class PgConnection;
class PgQuery;

// Runs statements on a connection without blocking the event loop: the statement is sent
// and its answer is read when the connection's socket has data. While the run lasts the
// connection is busy for `owner` (the caption of the window that runs it), so other commands
// on it are refused with a message naming that window. cancel() asks the server to cancel
// the running statement; it then fails with SQLSTATE 57014 and the connection stays usable.
//
// `done` is called once, from the event loop, when the run has ended: with no value on
// success, else with the failure (the cancel included). A run whose connection the program
// closes on purpose ends at once without calling `done`: there is no one left to tell.
class PgAsyncRun : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const std::optional<PgError> &failure)>;

    explicit PgAsyncRun(QObject *parent = nullptr);
    ~PgAsyncRun() override;   // a run still going is cancelled

    // Opens `query` (keepRows) or executes it; ends when its first rows or its end arrived.
    // Throws PgError when it cannot start (not connected, connection busy).
    void start(PgQuery *query, bool keepRows, const QString &owner, Done done);
    // Runs the statements one after another, each its own call. A failure goes to `onError`,
    // which says whether to go on (no handler: the run ends with the failure); a cancel or a
    // lost connection always ends the run with its failure.
    void startScript(PgConnection *connection, const QVector<ScriptStatement> &statements, const QString &owner,
                     PgScript::ErrorHandler onError, Done done);
    // Waits until every row of an opened `query` has arrived.
    void fetchAll(PgQuery *query, const QString &owner, Done done);

    bool isRunning() const { return m_running; }
    bool cancelRequested() const { return m_cancelRequested; }
    void cancel();

    int executedCount() const { return m_executed; }   // statements of a script that succeeded
    int failedCount() const { return m_failed; }
    bool aborted() const { return m_aborted; }          // the script's handler stopped it
    // The script's statement that ran last (the failing one after a failure).
    ScriptStatement currentStatement() const { return m_statements.value(m_next); }

signals:
    void runningChanged(bool running);
    void statementSucceeded(int index);   // a statement of a script ended without failure
    // cancel() could not reach the server (the message says why): the statement goes on, and
    // the window should tell the user so.
    void cancelFailed(const QString &message);
    // cancel()'s request reached the server: the statement ends as soon as the server stops it.
    void cancelSent();

private:
    template <class Signal, class F> void watch(PgQuery *query, F handler, Signal signal)
    {
        m_watches << connect(query, signal, this, handler);
        m_watches << connect(query, &QObject::destroyed, this, [this] {
            finishLater(PgError(QStringLiteral("The statement was abandoned before it ended"), QStringLiteral("57014")));
        });
    }
    void unwatch();
    void unwatchConnection();
    void refuseWhileRunning() const;
    void refuseWhenBusy(PgConnection *connection, PgQuery *query = nullptr) const;
    void begin(PgConnection *connection, const QString &owner, Done done);
    void finishLater(const std::optional<PgError> &failure);
    void finish(const std::optional<PgError> &failure);
    void runNextStatement();
    void statementEnded(const std::optional<PgError> &failure);

    QPointer<PgConnection> m_connection;
    QPointer<PgQuery> m_query;   // the rows' query of start() and fetchAll()
    QString m_owner;
    Done m_done;
    bool m_running = false;
    bool m_cancelRequested = false;
    bool m_fetchingAll = false;
    QList<QMetaObject::Connection> m_watches;
    QList<QMetaObject::Connection> m_connectionWatches;
    bool m_connectionLost = false;

    // a script
    std::unique_ptr<PgQuery> m_statement;
    QVector<ScriptStatement> m_statements;
    int m_next = 0;
    PgScript::ErrorHandler m_onError;
    int m_executed = 0;
    int m_failed = 0;
    bool m_aborted = false;
};

} // namespace qv
