/*
 * Runs a cursor's FETCH FORWARD of batchRows rows, either on each next() call or on a thread that
 * keeps up to kBatchesAhead results queued in m_ready under m_mutex, with m_changed waking either
 * side. next() hands results out in order until one is short or failed, and stop() ends the thread
 * and frees what was never handed out.
 */
#include "rowbatchfetcher.h"

#include "platform/db/pgconnection.h"
#include "platform/db/pgerror.h"
#include "platform/db/pgmonitor.h"

#include <libpq-fe.h>

namespace qv {

void PgResultDeleter::operator()(PGresult *result) const noexcept { PQclear(result); }

RowBatchFetcher::RowBatchFetcher(PgConnection &connection, const QString &cursor, int batchRows, bool ahead)
    : m_connection(connection),
      m_sql(QStringLiteral("FETCH FORWARD ") + QString::number(batchRows) + QStringLiteral(" FROM ") + cursor),
      m_batchRows(batchRows)
{
    // The statement is encoded once, so every FETCH sends the same bytes.
    m_sqlBytes = connection.toServer(m_sql);
    connection.prepareForStatement();
    if (ahead)
        m_thread = std::thread([this] { fetchAhead(); });
}

RowBatchFetcher::~RowBatchFetcher() { stop(); }

PGresult *RowBatchFetcher::fetchOne() { return PQexec(m_connection.handle(), m_sqlBytes.constData()); }

bool RowBatchFetcher::isLast(const PGresult *result) const
{
    return !result || PQresultStatus(result) != PGRES_TUPLES_OK || PQntuples(result) < m_batchRows;
}

void RowBatchFetcher::fetchAhead()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_ready.size() < kBatchesAhead; });
        if (m_stopping)
            break;
        // The lock is dropped during the FETCH so next() can take queued batches meanwhile.
        lock.unlock();
        PGresult *result = fetchOne();
        lock.lock();
        m_ready.push_back(result);
        m_changed.notify_all();
        // A null, failed or short result ends the fetching: with batchRows 100, a batch of 37 rows
        // is the last.
        if (isLast(result))
            break;
    }
    m_fetcherDone = true;
    m_changed.notify_all();
}

PgResultPtr RowBatchFetcher::next()
{
    if (m_ended)
        throw PgError(QStringLiteral("The rows were read to their end already"));
    if (PgMonitor::instance().isActive())
        m_connection.trace(m_sql, int(PgTraceKind::Execute));
    PgResultPtr result;
    if (m_thread.joinable()) {
        std::unique_lock lock(m_mutex);
        // m_fetcherDone with an empty queue leaves result null, which is thrown as an error below.
        m_changed.wait(lock, [this] { return !m_ready.empty() || m_fetcherDone; });
        if (!m_ready.empty()) {
            result.reset(m_ready.front());
            m_ready.pop_front();
            m_changed.notify_all();
        }
    } else {
        result.reset(fetchOne());
    }
    // Set before the status check, so after a failed batch a later next() throws too.
    m_ended = isLast(result.get());
    if (!result || PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
        stop();   // the thread has ended: the connection is this thread's again
        throw m_connection.makeError(result.get());
    }
    return result;
}

void RowBatchFetcher::stop() noexcept
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
    // These results were never handed out, so nothing else clears them.
    for (PGresult *result : m_ready)
        PQclear(result);
    m_ready.clear();
}

} // namespace qv
