#include "copyrelay.h"

#include "platform/db/pgconnection.h"
#include "platform/db/pgerror.h"
#include "platform/db/pgmonitor.h"

#include <QByteArray>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <cerrno>
#include <libpq-fe.h>
#include <poll.h>

namespace qv {

namespace {

constexpr qsizetype kChunkBytes = 64 * 1024;
// At most about a megabyte waits between the servers, however slow the target writes.
constexpr size_t kChunksWaiting = 16;

// Takes the result and throws its error unless it has the expected status.
void expectStatus(PgConnection &connection, PGresult *result, ExecStatusType status)
{
    if (PQresultStatus(result) == status) {
        PQclear(result);
        return;
    }
    PgError error = connection.makeError(result);
    PQclear(result);
    throw error;
}

// The last result of a statement; earlier ones are dropped. Null when none came.
PGresult *lastResult(PGconn *conn)
{
    PGresult *last = nullptr;
    while (PGresult *r = PQgetResult(conn)) {
        if (last)
            PQclear(last);
        last = r;
    }
    return last;
}

// Ends the source's side of a COPY whose rows are not all read, at once and whatever its server
// does: its socket is dropped (a read waiting on it returns; its close resets the session, which
// may be writing rows nobody reads). A cancel request is never sent for it: one the server takes
// late would stop the source's next statement instead.
void dropSource(PGconn *out) { dropSocket(out); }

// The source after dropSource: closed, and opened again as it was unless the run was cancelled
// (a transfer goes on with its next table); `cancelled` is asked while the server is reached.
// Throws PgError when it cannot be opened.
void reopenDroppedSource(PgConnection &source, bool runCancelled, const std::function<bool()> &cancelled)
{
    PgConnectParams params = source.params();
    params.password = source.password();
    source.close();
    if (runCancelled)
        return;
    source.open(params, [&] { return !(cancelled && cancelled()); });
}

// The chunks on their way from the reading thread to the writing one.
class ChunkQueue {
public:
    // Waits while the queue is full. False once the writer takes no more (the chunk is dropped).
    bool push(QByteArray &&chunk)
    {
        std::unique_lock lock(m_mutex);
        m_taken.wait(lock, [&] { return m_chunks.size() < kChunksWaiting || m_abandoned; });
        if (m_abandoned)
            return false;
        m_chunks.push_back(std::move(chunk));
        m_filled.notify_one();
        return true;
    }

    // Waits for the next chunk; false once the reader has ended and every chunk was taken.
    bool pop(QByteArray &chunk)
    {
        std::unique_lock lock(m_mutex);
        m_filled.wait(lock, [&] { return !m_chunks.empty() || m_finished; });
        if (m_chunks.empty())
            return false;
        chunk = std::move(m_chunks.front());
        m_chunks.pop_front();
        m_taken.notify_one();
        return true;
    }

    void finish()
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_filled.notify_all();
    }

    void abandon()
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_chunks.clear();
        m_taken.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_filled, m_taken;
    std::deque<QByteArray> m_chunks;
    bool m_finished = false, m_abandoned = false;
};

// How the source's side ended.
struct SourceEnd {
    PGresult *result = nullptr;     // the COPY's own result (null: none came)
    bool complete = false;          // every row was handed on
};

// Waits until the source has sent more; false when its connection failed (its result says why).
bool awaitSource(PGconn *out)
{
    pollfd socket{PQsocket(out), POLLIN, 0};
    while (poll(&socket, 1, -1) < 0)
        if (errno != EINTR)
            return false;
    return PQconsumeInput(out) == 1;
}

// Reads rows of the source's COPY and hands them on in chunks: every full chunk, and what has
// arrived whenever the source has no more at hand (so that the target starts on a small table's
// rows while the source still reads them). Once `hand` takes no more (`handing` turns false) the
// rest is read and dropped. With a `limit`, stops after about that many bytes with more to come,
// or once `hand` takes no more: false; true at the end of the rows (every row read, or the source
// failed: its result says why).
bool readRows(PGconn *out, qint64 limit, bool &handing, const std::function<bool(QByteArray &&)> &hand)
{
    QByteArray chunk;
    chunk.reserve(kChunkBytes + 8192);
    auto handOn = [&] {
        if (handing && !chunk.isEmpty()) {
            handing = hand(std::move(chunk));
            chunk = QByteArray();
            chunk.reserve(kChunkBytes + 8192);
        }
    };
    qint64 taken = 0;
    for (;;) {
        if (limit > 0 && taken >= limit) {
            handOn();
            return false;
        }
        char *buffer = nullptr;
        const int length = PQgetCopyData(out, &buffer, 1);
        if (length == 0) {
            handOn();
            if (!handing && limit > 0)
                return false;
            if (!awaitSource(out))
                return true;
            continue;
        }
        if (length < 0) {   // -1: all rows read; -2: the source failed
            handOn();
            return true;
        }
        taken += length;
        try {
            if (handing)
                chunk.append(buffer, length);
        } catch (...) {
            PQfreemem(buffer);
            throw;
        }
        PQfreemem(buffer);
        if (chunk.size() >= kChunkBytes)
            handOn();
        if (!handing && limit > 0)
            return false;
    }
}

// Reads the rest of the source's COPY to its end and takes its result, so that its connection
// can be used again; the rows go on through the queue (`handing`: from the start; false: all
// are dropped). Runs on the reading thread, or on the writer's when it has none: nothing
// escapes it.
void readSource(PGconn *out, ChunkQueue &queue, SourceEnd &end, bool handing) noexcept
{
    try {
        readRows(out, 0, handing, [&](QByteArray &&chunk) { return queue.push(std::move(chunk)); });
        end.complete = handing;
    } catch (...) {
        // out of memory: the rest is read and dropped, and the target is told the rows are not whole
        char *buffer = nullptr;
        while (PQgetCopyData(out, &buffer, 0) >= 0)
            PQfreemem(buffer);
    }
    end.result = lastResult(out);
    queue.finish();
}

// The rows of a source whose COPY ... TO STDOUT has begun (its COPY_OUT result taken) into a
// target whose COPY ... FROM STDIN waits for them; `targetsScript`: the COPY is a statement of a
// longer script, of which only its own result is read here, and `cancelled` is asked once more
// after the last chunk (what follows in the script must not start once it says yes).
qint64 relayRows(PgConnection &source, PgConnection &target, const std::function<bool()> &cancelled, bool targetsScript)
{
    PGconn *in = target.handle(), *out = source.handle();
    auto targetResult = [&] { return targetsScript ? PQgetResult(in) : lastResult(in); };
    ChunkQueue queue;
    SourceEnd sourceEnd;
    std::thread reader;
    std::exception_ptr failure;
    bool stopped = false;       // the writer ended early: cancelled, a failed write, or no thread
    bool stoppedByCancel = false;
    bool targetBroken = false;  // a write failed: the target's connection is lost
    bool readHere = false;      // every row was read on this thread
    bool sourceRead = false;    // the source had sent every row when the writer stopped
    bool handing = true;
    auto write = [&](QByteArray &&chunk) {
        if (cancelled && cancelled()) {
            stopped = stoppedByCancel = true;
            return false;
        }
        if (PQputCopyData(in, chunk.constData(), int(chunk.size())) != 1) {
            stopped = targetBroken = true;
            return false;
        }
        return true;
    };
    try {
        // a small table's rows move on this thread (a thread costs more than they do); past the
        // first chunks a thread of its own reads the rest while this one writes
        readHere = readRows(out, kChunkBytes * kChunksWaiting, handing, write);
        if (!readHere && !stopped) {
            reader = std::thread(readSource, out, std::ref(queue), std::ref(sourceEnd), true);
            QByteArray chunk;
            while (queue.pop(chunk))
                if (!write(std::move(chunk)))
                    break;
        }
        if (!stopped && targetsScript && cancelled && cancelled())
            stopped = sourceRead = true;
    } catch (...) {
        failure = std::current_exception();
        stopped = true;
    }
    sourceRead = sourceRead || readHere;
    const bool sourceDropped = stopped && !sourceRead;
    if (stopped) {
        // the target's rows are rolled back at once; the source's rest is not waited for
        if (!targetBroken)
            PQputCopyEnd(in, failure ? "the transfer failed" : "the transfer was cancelled");
        queue.abandon();
        if (sourceDropped)
            dropSource(out);
    }
    if (reader.joinable()) {
        reader.join();
    } else if (readHere) {
        sourceEnd.result = lastResult(out);
        sourceEnd.complete = handing;
    } else {
        readSource(out, queue, sourceEnd, false);   // stopped before the thread: ends at once, dropped
    }
    if (sourceDropped) {
        try {
            reopenDroppedSource(source, stoppedByCancel, cancelled);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }

    const bool sourceOk = sourceEnd.result && PQresultStatus(sourceEnd.result) == PGRES_COMMAND_OK && sourceEnd.complete;
    if (!stopped)
        PQputCopyEnd(in, sourceOk ? nullptr : "the source failed");
    PGresult *targetEnd = targetResult();
    if (failure) {
        PQclear(sourceEnd.result);
        PQclear(targetEnd);
        std::rethrow_exception(failure);
    }
    // a source that failed by itself says why; one the writer stopped has only been cancelled
    if (!stopped && !sourceOk) {
        PQclear(targetEnd);
        PgError error = sourceEnd.result && PQresultStatus(sourceEnd.result) != PGRES_COMMAND_OK
                            ? source.makeError(sourceEnd.result)
                            : PgError(QStringLiteral("The rows read from the source could not be kept in memory."));
        PQclear(sourceEnd.result);
        throw error;
    }
    PQclear(sourceEnd.result);
    if (!targetEnd || PQresultStatus(targetEnd) != PGRES_COMMAND_OK) {
        PgError error = targetEnd ? target.makeError(targetEnd) : target.makeConnectionError();
        PQclear(targetEnd);
        throw error;
    }
    const qint64 rows = QByteArray(PQcmdTuples(targetEnd)).toLongLong();
    PQclear(targetEnd);
    return rows;
}

// The source's COPY begun: its first result, which must say the rows come. Otherwise the target's
// COPY is ended (only its own result read when `targetsScript`) and the source's error thrown.
void takeCopyOutStart(PgConnection &source, PgConnection &target, bool targetsScript)
{
    PGconn *in = target.handle(), *out = source.handle();
    PGresult *started = PQgetResult(out);
    if (PQresultStatus(started) != PGRES_COPY_OUT) {
        PgError error = started ? source.makeError(started) : source.makeConnectionError();
        PQclear(started);
        PQclear(lastResult(out));
        PQputCopyEnd(in, "the source could not be read");
        PQclear(targetsScript ? PQgetResult(in) : lastResult(in));
        throw error;
    }
    PQclear(started);
}

} // namespace

qint64 CopyRowsBetween(PgConnection &source, const QString &copyOut, PgConnection &target, const QString &copyIn,
                       const std::function<bool()> &cancelled)
{
    source.prepareForStatement();
    target.prepareForStatement();
    PGconn *in = target.handle();
    target.trace(copyIn, int(PgTraceKind::Statement));
    expectStatus(target, PQexec(in, target.toServer(copyIn).constData()), PGRES_COPY_IN);
    StartCopyOut(source, copyOut);
    takeCopyOutStart(source, target, false);
    return relayRows(source, target, cancelled, false);
}

void StartCopyOut(PgConnection &source, const QString &copyOut)
{
    source.prepareForStatement();
    source.trace(copyOut, int(PgTraceKind::Statement));
    if (!PQsendQuery(source.handle(), source.toServer(copyOut).constData()))
        throw source.makeConnectionError();
}

void AbandonCopyOut(PgConnection &source, const std::function<bool()> &cancelled)
{
    PGconn *out = source.handle();
    if (!out)
        return;
    dropSource(out);
    try {
        reopenDroppedSource(source, cancelled && cancelled(), cancelled);
    } catch (const PgError &error) {
        // the caller is on its way out with the failure that stopped the rows; the source stays
        // closed, and its next statement says it is not connected
        source.trace(QStringLiteral("The source could not be opened again: ") + error.message, int(PgTraceKind::Error));
    }
}

qint64 RelayStartedCopy(PgConnection &source, PgConnection &target, const std::function<bool()> &cancelled)
{
    takeCopyOutStart(source, target, true);
    return relayRows(source, target, cancelled, true);
}

} // namespace qv
