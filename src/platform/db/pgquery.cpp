/*
 * Runs a statement on a PgConnection and streams its rows in libpq single-row mode. send() expands
 * macros, turns `:name` into `$n`, sends the text and registers this query as the connection's
 * streaming one. pump() then pulls results synchronously up to a row target, while pumpAvailable()
 * reads only what has already arrived, from the event loop, in slices. run() waits for the first
 * batch, and start() returns at once and emits started() from checkStarted(). The first error is
 * kept and reported when the stream ends, and close() hands an unfinished stream to the connection
 * instead of waiting for it.
 */
#include "pgquery.h"

#include "pgconnection.h"
#include "pgmonitor.h"
#include "pgparams.h"
#include "pgscript.h"

#include <QElapsedTimer>
#include <QTimer>
#include <libpq-fe.h>

namespace qv {

namespace {
constexpr int kSliceMs = 20;   // longest background read before the event loop gets control
// The least number of rows pulled per step while ensureRow walks forward, so stepping row by row
// does not call pump for every row.
constexpr qint64 kWalkBatch = 1000;
} // namespace

PgQuery::PgQuery(PgConnection *connection, QObject *parent) : QObject(parent), m_connection(connection) {}

PgQuery::~PgQuery()
{
    // Blocks signals so that close() emits no rowsDropping while the query is being destroyed.
    const QSignalBlocker blocker(this);
    close();
}

void PgQuery::setConnection(PgConnection *connection)
{
    if (connection == m_connection)
        return;
    close();
    m_connection = connection;
}

void PgQuery::setSQL(const QString &sql)
{
    close();
    m_sql = sql;
    // With checking off, the names stay empty and send() takes its values from m_positional
    // instead.
    m_paramNames = m_paramCheck ? findParams(sql) : QStringList();
    // Every value starts unset (nullopt), which send() passes as SQL NULL.
    m_paramValues = QVector<std::optional<QString>>(m_paramNames.size());
    m_positional.clear();
    m_macros.scan(sql);
}

void PgQuery::setParamCheck(bool on)
{
    if (m_paramCheck == on)
        return;
    m_paramCheck = on;
    // Rescanning the stored text rebuilds the names for the new mode, and the close() inside
    // setSQL drops any rows.
    setSQL(m_sql);
}

void PgQuery::setTypedText(bool on) { m_typedText = on; }

void PgQuery::setParam(const QString &name, const QString &value)
{
    // An empty string counts as NULL here. setParamExact is the way to send an empty text.
    setParamExact(name, value.isEmpty() ? std::nullopt : std::optional<QString>(value));
}

void PgQuery::setParamExact(const QString &name, const std::optional<QString> &value)
{
    int index = -1;
    for (int i = 0; i < m_paramNames.size() && index < 0; ++i) {
        if (m_paramNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            index = i;
    }
    if (index < 0)
        throw PgError(QStringLiteral("Parameter '%1' not found").arg(name));
    m_paramValues[index] = value;
}

void PgQuery::clearParam(const QString &name) { setParam(name, QString()); }

void PgQuery::open() { run(true); }
void PgQuery::execute() { run(false); }

void PgQuery::start(bool keepRows)
{
    refuseWhenBusy();
    close();
    send(keepRows);
    // m_starting makes checkStarted() emit started() once the first batch is in, in place of
    // run()'s synchronous wait.
    m_starting = true;
    m_callerWaits = true;
    // libpq may hold the answer already
    QTimer::singleShot(0, this, [this] { pumpAvailable(); });
}

void PgQuery::checkStarted()
{
    if (!m_starting)
        return;
    // It has started when the stream has ended, or when a single row-keeping statement holds
    // m_firstBatch rows. A script, or a statement whose rows are not kept, must run to its end
    // first.
    if (m_streamActive && (!m_keepRows || m_multiStatement || m_rows.rowCount() < m_firstBatch))
        return;
    m_starting = false;
    m_callerWaits = false;
    // A fetch error leaves the query closed, and the error stays in m_fetchError for the caller.
    m_open = m_keepRows && !m_fetchError;
    m_row = 0;
    m_bof = true;
    m_eof = m_rows.rowCount() == 0;
    emit started();
}

// A statement the busy connection refuses leaves the rows this query holds as they are (a
// refused Refresh must not empty the grid under an edit).
void PgQuery::refuseWhenBusy() const
{
    if (m_connection && m_connection->refusesStatementOf(this))
        throw PgError(m_connection->busyMessage());
}

void PgQuery::run(bool keepRows)
{
    refuseWhenBusy();
    close();
    send(keepRows);
    m_callerWaits = true;
    try {
        // Only a single row-keeping statement stops at the first batch. Passing 0 makes pump read
        // to the end, as for execute() or a script whose later statements must still run.
        pump(keepRows && !m_multiStatement ? m_firstBatch : 0);
        m_callerWaits = false;
        // Throws only if the stream has already ended with an error. An error among rows still to
        // come surfaces later through fetchFailed or the fetch calls.
        throwIfFetchError();
    } catch (...) {
        m_callerWaits = false;
        // Closing on failure leaves no half-read stream registered for this query.
        close();
        throw;
    }
    m_open = keepRows;
    m_row = 0;
    m_bof = true;
    m_eof = m_rows.rowCount() == 0;
    if (m_streamActive && m_connection) {
        // the rest arrives from the event loop; libpq may hold parsed rows already
        QTimer::singleShot(0, this, [this] { pumpAvailable(); });
    }
}

void PgQuery::send(bool keepRows)
{
    PgConnection *conn = m_connection;
    if (!conn)
        throw PgError(QStringLiteral("No connection is assigned to the query"), QStringLiteral("08003"));
    conn->prepareForStatement();
    PGconn *h = conn->handle();

    // Parameters are translated after macros expand, so a `:name` inside a macro value is numbered
    // too. It gets a value only if setSQL found that name in the unexpanded text, and is sent as
    // NULL otherwise.
    const QString text = m_macros.isEmpty() ? m_sql : m_macros.expand(m_sql);
    TranslatedSql translated;
    if (m_paramCheck)
        translated = translateParams(text, conn->standardConformingStrings());
    else
        translated.sql = text;

    std::vector<std::optional<QByteArray>> values;
    if (m_paramCheck) {
        for (const QString &name : translated.names) {
            std::optional<QString> value;
            // The last case-insensitive match wins. A translated name absent from m_paramNames
            // leaves value unset, so it is sent as NULL.
            for (int i = 0; i < m_paramNames.size(); ++i) {
                if (m_paramNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
                    value = m_paramValues.at(i);
            }
            values.push_back(value ? std::optional<QByteArray>(conn->toServer(*value)) : std::nullopt);
        }
    } else {
        // Without checking, a null QString in m_positional means SQL NULL, and an empty one means
        // an empty text.
        for (const QString &value : m_positional)
            values.push_back(value.isNull() ? std::nullopt : std::optional<QByteArray>(conn->toServer(value)));
    }
    // The simple protocol is used only with typed text on and no values. It is the only path that
    // can carry several statements, hence the split check below.
    const bool extended = !m_typedText || !values.empty();
    m_multiStatement = false;
    if (!extended) {
        try {
            // The statement count only decides whether pump ignores its row target. For example,
            // `select 1; select 2` splits into 2 and marks a script.
            m_multiStatement = splitScript(translated.sql).size() > 1;
        } catch (const PgError &) {
            // the server reports the malformed text itself
        }
    }

    if (PgMonitor::instance().isActive()) {
        conn->trace(m_sensitive ? PgMonitor::maskedText() : translated.sql, int(PgTraceKind::Execute));
        // Values of a sensitive statement never reach the monitor; only the masked text is traced.
        if (!values.empty() && !m_sensitive) {
            QStringList lines;
            for (size_t i = 0; i < values.size(); ++i) {
                const QString name = m_paramCheck ? translated.names.at(int(i)) : QString::number(i + 1);
                const QString value = values[i] ? QLatin1Char('\'') + QString::fromUtf8(*values[i]) + QLatin1Char('\'')
                                                : QStringLiteral("NULL");
                lines << QLatin1Char(':') + name + QStringLiteral(" = ") + value;
            }
            conn->trace(lines.join(QLatin1Char('\n')), int(PgTraceKind::Params));
        }
    }

    // Kept for dropStreamRest when the stream is later abandoned.
    m_userTransaction = conn->inTransaction();
    m_keepRows = keepRows;
    // Starting with m_resultEnded true makes the first row of the first result take its fields.
    m_resultEnded = true;
    m_pendingError.reset();
    m_fetchError.reset();
    m_fields.clear();
    m_rows.reset(0);
    // Stays -1 until a result reports a count.
    m_rowsAffected = -1;

    const QByteArray sqlBytes = conn->toServer(translated.sql);
    int ok;
    if (extended) {
        std::vector<const char *> pointers;
        for (const auto &v : values)
            pointers.push_back(v ? v->constData() : nullptr);
        // No type OIDs are given and formats are text both ways, so the server infers the
        // parameter types.
        ok = PQsendQueryParams(h, sqlBytes.constData(), int(pointers.size()), nullptr,
                               pointers.empty() ? nullptr : pointers.data(), nullptr, nullptr, 0);
    } else {
        ok = PQsendQuery(h, sqlBytes.constData());
    }
    if (!ok)
        throw conn->makeConnectionError();
    // Asked right after sending, before the first PQgetResult. Each row then arrives as its own
    // PGRES_SINGLE_TUPLE result.
    PQsetSingleRowMode(h);
    m_streamActive = true;
    conn->setStreamingQuery(this);
}

void PgQuery::pump(qint64 maxRows)
{
    // The target counts from the rows held now. For example, 400 rows held and maxRows 1000 stop
    // at 1400, while -1 reads until the stream ends.
    const qint64 target = maxRows > 0 ? m_rows.rowCount() + maxRows : -1;
    while (m_streamActive) {
        // A script ignores the target because its later statements must still run.
        if (target >= 0 && m_rows.rowCount() >= target && !m_multiStatement)
            break;
        PGconn *h = m_connection ? m_connection->handle() : nullptr;
        if (!h) {
            connectionGone();
            break;
        }
        PGresult *result = PQgetResult(h);
        // A null result means every result of the sent text has been read.
        if (!result) {
            finishStream();
            break;
        }
        handleResult(result);
    }
}

void PgQuery::pumpAvailable()
{
    if (!m_streamActive || !m_connection || !m_connection->handle()) {
        checkStarted();
        return;
    }
    PGconn *h = m_connection->handle();
    const qint64 before = m_rows.rowCount();
    // A failed read means the connection broke. The blocking pump then collects libpq's error
    // result and the end of the stream.
    if (!PQconsumeInput(h)) {
        pump(0);   // libpq returns the failure as a result, then ends
    } else {
        QElapsedTimer clock;
        clock.start();
        // While PQisBusy is false, PQgetResult does not block. The loop therefore takes only
        // results already parsed and stops when more input is needed.
        while (m_streamActive && !PQisBusy(h)) {
            PGresult *result = PQgetResult(h);
            if (!result) {
                finishStream();
                break;
            }
            handleResult(result);
            // Once the slice is used up, the remainder is rescheduled so the event loop gets
            // control between slices.
            if (clock.elapsed() > kSliceMs) {
                QTimer::singleShot(0, this, [this] { pumpAvailable(); });
                break;
            }
        }
    }
    const bool wasStarting = m_starting;
    checkStarted();
    if (m_rows.rowCount() > before)
        emit rowsArrived(m_rows.rowCount());
    // A query still starting gets its error through checkStarted() and started(), so fetchFailed
    // is emitted only for errors that come after that.
    if (!m_streamActive && m_fetchError && !wasStarting)
        emit fetchFailed(m_fetchError->text());
}

bool PgQuery::handleResult(PGresult *result)
{
    const ExecStatusType status = PQresultStatus(result);
    auto takeFields = [&] {
        m_fields.clear();
        const int n = PQnfields(result);
        for (int i = 0; i < n; ++i) {
            PgField f;
            const char *name = PQfname(result, i);
            f.name = m_connection ? m_connection->fromServer(name, qstrlen(name)) : QString::fromUtf8(name);
            f.typeOid = PQftype(result, i);
            f.typeModifier = PQfmod(result, i);
            f.type = fieldTypeOf(f.typeOid, m_oidAsInt);
            m_fields.append(f);
        }
        m_rows.reset(n);
    };
    switch (status) {
    case PGRES_SINGLE_TUPLE:
        // The first row of each result sets the fields and resets the row store. In a script, the
        // rows kept are therefore those of the last query result.
        if (m_resultEnded) {
            takeFields();
            m_resultEnded = false;
        }
        // Under execute() rows are read and dropped, and only the fields stay.
        if (m_keepRows)
            m_rows.appendRow(result, 0);
        break;
    case PGRES_TUPLES_OK:
        if (m_resultEnded)
            takeFields();   // a result without rows
        m_resultEnded = true;
        // PQcmdTuples gives the row count of a finished SELECT as text.
        m_rowsAffected = QByteArray(PQcmdTuples(result)).toLongLong();
        break;
    case PGRES_COMMAND_OK: {
        const QByteArray tuples(PQcmdTuples(result));
        // An empty count, as a command like CREATE leaves, becomes -1.
        m_rowsAffected = tuples.isEmpty() ? -1 : tuples.toLongLong();
        m_resultEnded = true;
        break;
    }
    case PGRES_EMPTY_QUERY:
        break;
    case PGRES_COPY_IN:
    case PGRES_COPY_OUT:
    case PGRES_COPY_BOTH: {
        PGconn *h = m_connection->handle();
        if (status == PGRES_COPY_IN) {
            // COPY needs client data this layer does not supply. COPY IN is ended with an error
            // message and COPY OUT data is read and freed, so the stream can still reach its end.
            PQputCopyEnd(h, "COPY FROM STDIN is not supported here");
        } else {
            char *buffer = nullptr;
            while (PQgetCopyData(h, &buffer, 0) > 0)
                PQfreemem(buffer);
        }
        // Only the first error is kept, and it is reported when the stream ends.
        if (!m_pendingError)
            m_pendingError = PgError(QStringLiteral("COPY to or from the client is not supported; use a file on the "
                                                    "server or INSERT statements"),
                                     QStringLiteral("0A000"));
        break;
    }
    default:
        if (!m_pendingError)
            m_pendingError = PgConnection::errorFromResult(result, m_connection->handle());
        break;
    }
    PQclear(result);
    return true;
}

void PgQuery::finishStream()
{
    m_streamActive = false;
    // Clears the connection's pointer only while this query is still its streaming one.
    if (m_connection && m_connection->streamingQuery() == this)
        m_connection->m_streaming = nullptr;
    if (m_pendingError) {
        PgError error = *m_pendingError;
        m_pendingError.reset();
        // m_callerWaits tells reportFailure whether run() or start() is still waiting on this
        // statement.
        if (m_connection)
            m_connection->reportFailure(error, m_callerWaits);
        m_fetchError = error;
    } else if (m_connection && m_keepRows) {
        m_connection->trace(QStringLiteral("Fetched %1 rows").arg(m_rows.rowCount()), int(PgTraceKind::Fetch));
    }
    emit fetchFinishedSignal();
}

// The rest is the connection's to read and drop, from the event loop: closing never waits for it.
void PgQuery::abandonStream()
{
    if (!m_streamActive)
        return;
    PgConnection *connection = m_connection;
    // The rest is handed to the connection only while it still streams for this query and has a
    // handle.
    const bool handedOn = connection && connection->streamingQuery() == this && connection->handle();
    if (handedOn)
        connection->m_streaming = nullptr;
    streamDropped();
    if (handedOn)
        connection->dropStreamRest(m_userTransaction);
}

void PgQuery::streamDropped()
{
    if (!m_streamActive)
        return;
    m_streamActive = false;
    // Rows stop being kept, so nothing more lands in m_rows.
    m_keepRows = false;
    m_pendingError.reset();
    if (m_starting) {
        // A start cut short still ends with started(), and this error explains why.
        m_fetchError = PgError(QStringLiteral("The statement was abandoned before it ended"), QStringLiteral("57014"));
        checkStarted();
    }
}

void PgQuery::drainQuietly()
{
    // Reads every remaining result synchronously. Unlike fetchAll, it does not rethrow a fetch
    // error.
    pump(0);
}

void PgQuery::connectionGone()
{
    if (!m_streamActive)
        return;
    m_streamActive = false;
    m_pendingError.reset();
    m_fetchError = PgError(QStringLiteral("The connection to the server was lost while rows were being read"),
                           QStringLiteral("08006"));
    // Marks the error so callers can tell that the connection itself is gone.
    m_fetchError->connectionLost = true;
    if (m_starting)
        checkStarted();
    else
        emit fetchFailed(m_fetchError->text());
}

void PgQuery::close()
{
    // Signals before the rows disappear, so that views can let go of them first.
    if (m_open || m_rows.rowCount() > 0)
        emit rowsDropping();
    if (m_streamActive)
        abandonStream();
    m_open = false;
    m_bof = m_eof = true;
    m_row = 0;
    m_fields.clear();
    m_rows.reset(0);
    m_fetchError.reset();
}

void PgQuery::throwIfFetchError()
{
    if (m_fetchError && !m_streamActive)
        throw *m_fetchError;
}

void PgQuery::fetchAll()
{
    pump(0);
    throwIfFetchError();
}

bool PgQuery::fetchMore(int maxRows)
{
    // A maxRows below 1 still reads one more row, so each call makes progress.
    pump(maxRows > 0 ? maxRows : 1);
    throwIfFetchError();
    return m_streamActive;
}

void PgQuery::ensureRow(qint64 row)
{
    // Pulls at least kWalkBatch rows per step. Reaching row 5 with 3 rows held asks pump for 1000,
    // not 3.
    while (m_streamActive && row >= m_rows.rowCount())
        pump(qMax<qint64>(row - m_rows.rowCount() + 1, kWalkBatch));
    // Throws only when the requested row could not be reached.
    if (row >= m_rows.rowCount())
        throwIfFetchError();
}

bool PgQuery::eof()
{
    return !m_open || m_eof;
}

void PgQuery::first()
{
    if (!m_open)
        return;
    m_row = 0;
    m_bof = true;
    m_eof = m_rows.rowCount() == 0;
}

void PgQuery::next()
{
    if (!m_open || m_eof)
        return;
    // Fetches the next row on demand, so eof is set only once the stream cannot supply it.
    ensureRow(m_row + 1);
    if (m_row + 1 < m_rows.rowCount()) {
        ++m_row;
        m_bof = false;
    } else {
        m_eof = true;
    }
}

void PgQuery::last()
{
    if (!m_open)
        return;
    // Needs every row, so it blocks until the stream ends.
    fetchAll();
    m_row = qMax<qint64>(0, m_rows.rowCount() - 1);
    m_eof = true;
    m_bof = m_rows.rowCount() == 0;
}

qint64 PgQuery::recordCount()
{
    if (!m_open)
        return 0;
    fetchAll();
    return m_rows.rowCount();
}

const PgField &PgQuery::field(int i) const
{
    if (!m_open || i < 0 || i >= m_fields.size())
        throw IndexError(i);
    return m_fields.at(i);
}

int PgQuery::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QStringList PgQuery::fieldNames() const
{
    QStringList names;
    for (const PgField &f : m_fields)
        names << f.name;
    return names;
}

QString PgQuery::decode(std::string_view bytes) const
{
    if (m_connection)
        return m_connection->fromServer(bytes.data(), qsizetype(bytes.size()));
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

QString PgQuery::fieldText(int i) const
{
    field(i);   // throws on a closed query or a bad index
    if (m_row >= m_rows.rowCount())
        return QString();   // an open query without rows: empty fields
    return value(m_row, i);
}

QString PgQuery::fieldByName(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw PgError(QStringLiteral("Field '%1' not found").arg(name));
    return fieldText(i);
}

bool PgQuery::isNull(int i) const
{
    field(i);
    // An open query with no rows reports every field as null.
    return m_row >= m_rows.rowCount() || m_rows.isNull(m_row, i);
}

QString PgQuery::value(qint64 row, int f) const
{
    if (row < 0 || row >= m_rows.rowCount() || f < 0 || f >= m_rows.fieldCount())
        throw IndexError(f);
    if (m_rows.isNull(row, f))
        return QString();
    return decode(m_rows.value(row, f));
}

QString PgQuery::valuePrefix(qint64 row, int f, int maxChars, bool *cut) const
{
    if (row < 0 || row >= m_rows.rowCount() || f < 0 || f >= m_rows.fieldCount())
        throw IndexError(f);
    std::string_view v = m_rows.value(row, f);
    // no encoding the server speaks takes more than four bytes for a character
    const size_t maxBytes = size_t(qMax(0, maxChars)) * 4;
    bool shortened = false;
    // For example, a maxChars of 10 allows 40 bytes, and a longer value is cut there before
    // decoding.
    if (v.size() > maxBytes) {
        size_t n = maxBytes;
        if (!m_connection || m_connection->clientUtf8()) {
            // In UTF-8 a continuation byte has 10 as its top bits. Backing up past such bytes puts
            // the cut just before a character's first byte.
            while (n > 0 && (uchar(v[n]) & 0xC0) == 0x80)
                --n;   // not inside a character
        }
        v = v.substr(0, n);
        shortened = true;
    }
    QString text = decode(v);
    // The byte cut can still leave up to four times maxChars characters, so the count is checked
    // again after decoding.
    if (text.size() > maxChars) {
        text.truncate(maxChars);
        shortened = true;
    }
    if (cut)
        *cut = shortened;
    return text;
}

QByteArray PgQuery::rawValue(qint64 row, int f) const
{
    if (row < 0 || row >= m_rows.rowCount() || f < 0 || f >= m_rows.fieldCount())
        throw IndexError(f);
    const std::string_view v = m_rows.value(row, f);
    return QByteArray(v.data(), qsizetype(v.size()));
}

bool PgQuery::isNull(qint64 row, int f) const
{
    if (row < 0 || row >= m_rows.rowCount() || f < 0 || f >= m_rows.fieldCount())
        throw IndexError(f);
    return m_rows.isNull(row, f);
}

FieldType PgQuery::fieldTypeOf(Oid type, bool oidAsInt)
{
    // Maps built-in PostgreSQL type OIDs to field types, and any OID not listed gives ftUnknown.
    switch (type) {
    case 16: return FieldType::ftBoolean;
    case 17: return FieldType::ftBlob;
    case 18: case 19: case 1042: case 1043: case 2950: return FieldType::ftString;
    case 20: return FieldType::ftLargeint;
    case 21: return FieldType::ftSmallint;
    case 23: return FieldType::ftInteger;
    case 25: case 114: case 142: case 3802: return FieldType::ftMemo;
    // oid columns become plain large integers when oidAsInt is set.
    case 26: return oidAsInt ? FieldType::ftLargeint : FieldType::ftOid;
    case 700: case 701: case 790: case 1700: return FieldType::ftFloat;
    case 1082: return FieldType::ftDate;
    case 1083: case 1266: case 1186: return FieldType::ftTime;
    case 1114: case 1184: return FieldType::ftTimeStamp;
    case 1790: return FieldType::ftCursor;
    default: return FieldType::ftUnknown;
    }
}

} // namespace qv
