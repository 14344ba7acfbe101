/*
 * Executes a list of write steps in order on one connection through PgAsyncRun. run checks the
 * connection and stores the steps. runNext prepares each step's statement and starts it, and its
 * callback checks the result, hands the RETURNING row to the step's finish and moves on. end is
 * the single exit: it clears the running state and calls Done with the failure text, whether steps
 * were cancelled and how many steps were passed.
 */
#include "gridwriter.h"

#include "gridsql.h"
#include "platform/db/pgasyncrun.h"
#include "platform/db/pgquery.h"

#include <QTimer>

namespace qv {

namespace {
// Positional values: a null QString is NULL, so the empty text must not be a null one.
QStringList positionalValues(const GridRow &params)
{
    QStringList values;
    for (const GridValue &value : params)
        values << (!value ? QString() : value->isNull() ? QStringLiteral("") : *value);
    return values;
}
} // namespace

TGridWriter::TGridWriter(QObject *parent) : QObject(parent), m_run(new PgAsyncRun(this)), m_query(new PgQuery)
{
    m_query->setParamCheck(false);
}

TGridWriter::~TGridWriter()
{
    m_done = nullptr;
    delete m_run;   // cancels a statement still running
}

void TGridWriter::run(PgConnection *connection, QVector<Step> steps, const QString &owner, Done done)
{
    // Each refusal throws before any member changes, so the writer stays as it was.
    if (m_running || m_run->isRunning())
        throw PgError(QStringLiteral("A statement of this window is still running"));
    if (!connection || !connection->isConnected())
        throw PgError(QStringLiteral("Not connected to a database"), QStringLiteral("08003"));
    if (connection->isBusy())
        throw PgError(connection->busyMessage());
    m_connection = connection;
    m_query->setConnection(connection);
    m_steps = std::move(steps);
    m_owner = owner;
    m_done = std::move(done);
    m_next = 0;
    m_cancelled = false;
    m_running = true;
    emit runningChanged(true);
    runNext();
}

void TGridWriter::runNext()
{
    if (!m_running)
        return;
    // A cancel between steps ends without failure text; end reports it as cancelled when steps
    // remain.
    if (m_cancelled) {
        end(QString());
        return;
    }
    if (m_next >= m_steps.size()) {
        end(QString());
        return;
    }
    std::optional<GridPendingWrite> write;
    try {
        write = m_steps.at(m_next).prepare();
        // A step with nothing to run counts as done. The next step is reached through a zero
        // timer, so a run of empty steps returns to the event loop instead of recursing.
        if (!write) {
            ++m_next;
            QTimer::singleShot(0, this, [this] { runNext(); });
            return;
        }
        m_query->setSQL(write->statement.sql);
        m_query->setPositionalParams(positionalValues(write->statement.params));
        // The write is copied into the callback because the local optional is gone by the time it
        // runs.
        m_run->start(m_query.get(), true, m_owner, [this, write = *write](const std::optional<PgError> &failure) {
            if (failure) {
                // A failure after cancel is the cancel itself, so it ends with no text to show.
                end(m_cancelled ? QString() : QString::fromUtf8(failure->what()));
                return;
            }
            try {
                // m_next still indexes this step here; it advances only after finish succeeded.
                CheckWritten(write.statement, m_query->fetchedCount(), m_query->rowsAffected());
                const GridRow returned = ReturnedRow(*m_query);
                m_query->close();
                m_steps.at(m_next).finish(write, returned);
            } catch (const std::exception &error) {
                end(QString::fromUtf8(error.what()));
                return;
            }
            ++m_next;
            runNext();
        });
    } catch (const std::exception &error) {
        // A throw from prepare or from starting the statement ends the run with its text.
        end(QString::fromUtf8(error.what()));
    }
}

void TGridWriter::cancel()
{
    if (!m_running)
        return;
    m_cancelled = true;
    m_run->cancel();
}

void TGridWriter::dropConnection()
{
    if (!m_running)
        return;
    m_cancelled = true;
    // Closing the connection makes the runner end silently, so end is called here directly.
    if (m_connection)
        m_connection->close();   // the runner ends without a word on a connection closed on purpose
    end(QString());
}

void TGridWriter::end(const QString &failure)
{
    if (!m_running)
        return;
    m_running = false;
    m_query->close();
    // Done is moved out before it is called, so a callback that calls run again installs its own.
    Done done = std::move(m_done);
    m_done = nullptr;
    const int written = m_next;
    // With 3 steps and a cancel during the third, the failing callback leaves m_next at 2, so
    // written is 2 and cancelled is true. A cancel that comes only after the last step is reported
    // as success.
    const bool cancelled = m_cancelled && written < m_steps.size();
    emit runningChanged(false);
    if (done)
        done(failure, cancelled, written);
}

} // namespace qv
