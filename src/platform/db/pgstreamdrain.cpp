#include "pgstreamdrain.h"

#include "pgconnection.h"

#include <QElapsedTimer>
#include <QTimer>
#include <libpq-fe.h>
#include <poll.h>

namespace qv {

namespace {
constexpr int kSliceMs = 20;   // longest read before the event loop gets control back
} // namespace

PgStreamDrain::PgStreamDrain(PGconn *handle, bool userTransaction)
    : m_handle(handle), m_userTransaction(userTransaction)
{
}

void PgStreamDrain::cancelStatement(PgConnection &connection)
{
    m_cancelSettled = m_cancelTaken;
    const bool sent = connection.cancelRunning(this, [this](bool, const QString &) {
        m_cancelSettled = true;
        endIfOver();
    });
    if (!sent)
        m_cancelSettled = true;
}

void PgStreamDrain::readAvailable()
{
    // Read also once the statement has ended, while its cancel's fate is awaited: what the server
    // sends meanwhile (its end of the session) is taken, so the socket never stays readable unread.
    if (!consumeInput() || m_statementEnded) {
        endIfOver();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    while (!m_statementEnded) {
        if (clock.elapsed() > kSliceMs) {
            QTimer::singleShot(0, this, [this] { readAvailable(); });
            return;
        }
        if ((m_inCopyOut && !readCopyRest()) || PQisBusy(m_handle)) {
            // what has arrived is read: more that came meanwhile is taken in this slice too,
            // otherwise the socket tells when it comes
            if (!socketHasInput() || !consumeInput())
                return;
            continue;
        }
        PGresult *result = PQgetResult(m_handle);
        if (!result) {
            m_statementEnded = true;
            break;
        }
        const ExecStatusType status = PQresultStatus(result);
        if (const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE); state && qstrcmp(state, "57014") == 0) {
            m_cancelTaken = true;   // a cancel request has arrived: none is left on its way
            m_cancelSettled = true;
        }
        PQclear(result);
        if (status == PGRES_COPY_IN)
            PQputCopyEnd(m_handle, "The result was closed");
        else if (status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH)
            m_inCopyOut = true;
    }
    endIfOver();
}

bool PgStreamDrain::consumeInput()
{
    if (PQconsumeInput(m_handle))
        return true;
    m_statementEnded = true;   // the connection broke; its owner finds it in PQstatus
    m_cancelSettled = true;
    endIfOver();
    return false;
}

bool PgStreamDrain::socketHasInput() const
{
    pollfd socket{PQsocket(m_handle), POLLIN, 0};
    return ::poll(&socket, 1, 0) > 0;
}

// Drops the rows of a COPY to the client that have arrived; false while more are to come.
bool PgStreamDrain::readCopyRest()
{
    for (;;) {
        char *buffer = nullptr;
        const int length = PQgetCopyData(m_handle, &buffer, 1);
        if (buffer)
            PQfreemem(buffer);
        if (length == 0)
            return false;
        if (length < 0) {
            m_inCopyOut = false;
            return true;
        }
    }
}

void PgStreamDrain::endIfOver()
{
    if ((isOver() || PQstatus(m_handle) == CONNECTION_BAD) && !m_endedSent) {
        m_endedSent = true;
        emit ended();
    }
}

} // namespace qv
