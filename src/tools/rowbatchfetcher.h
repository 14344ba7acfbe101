#pragma once
#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

typedef struct pg_result PGresult;

namespace qv {

class PgConnection;

struct PgResultDeleter {
    void operator()(PGresult *result) const noexcept;
};
using PgResultPtr = std::unique_ptr<PGresult, PgResultDeleter>;

// The batches of an open cursor, one FETCH after another. With `ahead` the next batches are
// fetched on a thread of their own while the caller works through the current one, so the
// server, the network and the caller all work at once; the connection is then the thread's
// until stop(), and the caller must run nothing else on it meanwhile. Without it each batch
// is fetched when asked for (a connection that another reader shares).
class RowBatchFetcher {
public:
    RowBatchFetcher(PgConnection &connection, const QString &cursor, int batchRows, bool ahead);
    ~RowBatchFetcher();
    RowBatchFetcher(const RowBatchFetcher &) = delete;
    RowBatchFetcher &operator=(const RowBatchFetcher &) = delete;

    // The next batch, waiting for it; fewer rows than a batch holds means the cursor is done
    // (nothing is fetched after that). Throws PgError when the FETCH failed.
    PgResultPtr next();
    // Ends the fetching ahead (a FETCH on its way is waited for) and gives the connection back
    // to the caller. Called by the destructor too.
    void stop() noexcept;

private:
    PGresult *fetchOne();
    void fetchAhead();
    bool isLast(const PGresult *result) const;

    static constexpr size_t kBatchesAhead = 2;
    PgConnection &m_connection;
    QString m_sql;
    QByteArray m_sqlBytes;
    int m_batchRows;
    bool m_ended = false;   // the last batch was handed out

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<PGresult *> m_ready;   // fetched, not yet handed out (nullptr: libpq failed)
    bool m_stopping = false;
    bool m_fetcherDone = false;
};

} // namespace qv
