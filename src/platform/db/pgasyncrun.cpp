/*
 * Runs statements on a PgConnection without blocking and reports each run's end through a single
 * Done callback. Each start path (start, fetchAll, startScript) first checks the state and hooks
 * the query's signals through watch(). It then calls begin(), which marks the connection busy for
 * the owner and listens for the connection's loss or closing. finish() undoes all of that at most
 * once per run and calls done last. Ends go through finishLater() or a zero timer, so done runs
 * from the event loop rather than inside the caller or a query's signal. A script runs statement
 * by statement through runNextStatement() and statementEnded(), reusing the one PgQuery in
 * m_statement.
 */
#include "pgasyncrun.h"

#include "pgconnection.h"
#include "pgquery.h"

#include <QTimer>

namespace qv {

namespace {
PgError cancelledError()
{
    // Carries the same SQLSTATE as the server's own cancel, so callers treat a local end of
    // waiting like a server cancel.
    return PgError(QStringLiteral("canceling statement due to user request"), QStringLiteral("57014"));
}
} // namespace

PgAsyncRun::PgAsyncRun(QObject *parent) : QObject(parent) {}

PgAsyncRun::~PgAsyncRun()
{
    // The watches go first, so no signal of the query or connection reaches the run while it is
    // destroyed. done is not called, and the cancel is sent with no report awaited.
    unwatch();
    unwatchConnection();
    if (m_running && m_connection) {
        m_connection->cancelRunning();
        m_connection->setBusyOwner(QString());
    }
    m_running = false;
}

void PgAsyncRun::unwatch()
{
    for (const auto &c : m_watches)
        disconnect(c);
    m_watches.clear();
}

void PgAsyncRun::unwatchConnection()
{
    for (const auto &c : m_connectionWatches)
        disconnect(c);
    m_connectionWatches.clear();
}

void PgAsyncRun::begin(PgConnection *connection, const QString &owner, Done done)
{
    m_connection = connection;
    m_owner = owner.isEmpty() ? QStringLiteral("(untitled)") : owner;   // an empty owner would mean "not busy"
    m_done = std::move(done);
    m_running = true;
    m_cancelRequested = false;
    m_connectionLost = false;
    if (connection) {
        connection->setBusyOwner(m_owner);
        // handleLost() emits connectionLost before disconnected, so this flag is already set when
        // the disconnected handler below runs. That handler can then tell a loss from a close on
        // purpose.
        m_connectionWatches << connect(connection, &PgConnection::connectionLost, this, [this] { m_connectionLost = true; });
        m_connectionWatches << connect(connection, &PgConnection::disconnected, this, [this] {
            if (m_connectionLost)
                return;   // the failure reaches `done`
            // done is dropped, so finish() tells no one.
            m_done = nullptr;
            finish(std::nullopt);
        });
    }
    emit runningChanged(true);
}

void PgAsyncRun::refuseWhileRunning() const
{
    if (m_running)
        throw PgError(QStringLiteral("A statement of this window is still running"));
}

void PgAsyncRun::refuseWhenBusy(PgConnection *connection, PgQuery *query) const
{
    refuseWhileRunning();
    if (!connection || !connection->isConnected())
        throw PgError(QStringLiteral("Not connected to a database"), QStringLiteral("08003"));
    // A busy connection passes only when it is busy streaming this very query, as happens when
    // fetchAll() follows an opened query.
    if (connection->isBusy() && (!query || connection->streamingQuery() != query))
        throw PgError(connection->busyMessage());
}

void PgAsyncRun::start(PgQuery *query, bool keepRows, const QString &owner, Done done)
{
    refuseWhileRunning();
    PgConnection *connection = query->connection();
    // Started before m_query and begin() are set, so a refusal leaves this object idle.
    query->start(keepRows);   // refuses a busy or closed connection
    m_query = query;
    // started fires once the first rows or the end have arrived. fetchError() is read at that
    // moment, and finish() follows from the event loop.
    watch(query, [this, query] { finishLater(query->fetchError()); }, &PgQuery::started);
    begin(connection, owner, std::move(done));
}

void PgAsyncRun::fetchAll(PgQuery *query, const QString &owner, Done done)
{
    PgConnection *connection = query->connection();
    // A query already at its end still makes a full run, so done arrives once from the event loop
    // and never from inside fetchAll().
    if (query->fetchFinished()) {
        refuseWhileRunning();
        begin(connection, owner, std::move(done));
        finishLater(query->fetchError());
        return;
    }
    refuseWhenBusy(connection, query);
    m_query = query;
    auto ended = [this, query] { finishLater(query->fetchError()); };
    watch(query, ended, &PgQuery::fetchFinishedSignal);
    watch(query, ended, &PgQuery::fetchFailed);
    begin(connection, owner, std::move(done));
    // Set only for this path, so cancel() can end the wait at once.
    m_fetchingAll = true;
}

void PgAsyncRun::startScript(PgConnection *connection, const QVector<ScriptStatement> &statements,
                             const QString &owner, PgScript::ErrorHandler onError, Done done)
{
    refuseWhenBusy(connection);
    m_statements = statements;
    m_next = 0;
    m_onError = std::move(onError);
    m_executed = m_failed = 0;
    m_aborted = false;
    // One query object is made lazily and reused by later scripts.
    if (!m_statement) {
        m_statement = std::make_unique<PgQuery>();
        m_statement->setParamCheck(false);
    }
    m_statement->setConnection(connection);
    begin(connection, owner, std::move(done));
    // The first statement runs on a later pass of the event loop, so startScript() returns before
    // any statement or done runs.
    QTimer::singleShot(0, this, [this] { runNextStatement(); });
}

void PgAsyncRun::runNextStatement()
{
    if (!m_running)
        return;
    if (m_cancelRequested) {
        finish(cancelledError());
        return;
    }
    // Reaching the end of the list, or a connection object that is gone, finishes the run without
    // a failure.
    if (m_next >= m_statements.size() || !m_connection) {
        finish(std::nullopt);
        return;
    }
    m_statement->setSQL(m_statements.at(m_next).text);
    try {
        // begin() left the connection busy for this run's owner; this pass lets the run's own
        // statement start.
        m_connection->allowOneStatement();
        m_statement->start(false);
    } catch (const PgError &error) {
        statementEnded(error);
        return;
    }
    // The watches are dropped at once, so the destroyed watch cannot fire later. The failure is
    // captured now, and statementEnded() is deferred to run outside the signal's emission.
    watch(m_statement.get(), [this] {
        unwatch();
        const std::optional<PgError> failure = m_statement->fetchError();
        QTimer::singleShot(0, this, [this, failure] { statementEnded(failure); });
    }, &PgQuery::started);
}

void PgAsyncRun::statementEnded(const std::optional<PgError> &failure)
{
    if (!m_running)
        return;
    if (!failure) {
        ++m_executed;
        emit statementSucceeded(m_next);
        ++m_next;
        runNextStatement();
        return;
    }
    ++m_failed;
    // With no handler, a lost connection or a requested cancel, the failure ends the run. m_failed
    // already counts it.
    if (!m_onError || failure->connectionLost || m_cancelRequested) {
        finish(failure);
        return;
    }
    const ScriptStatement statement = m_statements.at(m_next);
    // The handler can run a modal event loop that destroys or finishes this run, which is why self
    // and m_running are checked after it returns.
    const QPointer<PgAsyncRun> self(this);
    ScriptErrorAction action = ScriptErrorAction::Abort;
    try {
        action = m_onError(statement, *failure);   // may show a dialog
    } catch (const PgError &error) {
        if (self)
            finish(error);
        return;
    }
    if (!self || !m_running)
        return;
    // Abort ends the run without a failure; aborted() tells the caller that the handler stopped
    // it. Any other answer skips to the next statement.
    if (action == ScriptErrorAction::Abort) {
        m_aborted = true;
        finish(std::nullopt);
        return;
    }
    ++m_next;
    runNextStatement();
}

void PgAsyncRun::cancel()
{
    // Only the first cancel of a run does anything.
    if (!m_running || m_cancelRequested)
        return;
    m_cancelRequested = true;
    // the request goes out on a thread of its own: a server gone quiet never holds the window
    const bool sent = m_connection && m_connection->cancelRunning(this, [this](bool delivered, const QString &failure) {
        if (!m_running)
            return;   // the statement ended meanwhile: nothing goes on running
        if (delivered)
            emit cancelSent();
        else
            emit cancelFailed(QStringLiteral("The cancel request could not be sent; the statement goes on running.\n") +
                              failure);
    });
    // cancelRunning() returns false when there is no libpq handle or no cancel object, and then
    // the failure is reported at once. Without a connection object, nothing is emitted.
    if (!sent && m_connection)
        emit cancelFailed(QStringLiteral("The cancel request could not be sent; the statement goes on running."));
    if (m_fetchingAll) {
        // the rows go on arriving in the background; the waiting ends now
        finishLater(cancelledError());
    }
}

void PgAsyncRun::finishLater(const std::optional<PgError> &failure)
{
    // Dropping the watches now keeps a second signal, such as fetchFailed after
    // fetchFinishedSignal, from queueing another finish.
    unwatch();
    QTimer::singleShot(0, this, [this, failure] { finish(failure); });
}

void PgAsyncRun::finish(const std::optional<PgError> &failure)
{
    unwatch();
    unwatchConnection();
    // The watches are cleared even on a stale call, and only the first call while running goes
    // further.
    if (!m_running)
        return;
    m_running = false;
    m_fetchingAll = false;
    if (m_connection) {
        m_connection->setBusyOwner(QString());
        // If the query is still streaming, it keeps the connection busy under this owner's name,
        // since busyOwner() falls back to m_streamOwner.
        if (m_query && m_connection->streamingQuery() == m_query)
            m_connection->setStreamOwner(m_owner);
    }
    m_query = nullptr;
    // done is taken out, and runningChanged is emitted first, so done can start the next run on
    // this same object.
    Done done = std::move(m_done);
    m_done = nullptr;
    emit runningChanged(false);
    if (done)
        done(failure);
}

} // namespace qv
