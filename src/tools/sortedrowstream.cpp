/*
 * Reads a table's rows through a server-side cursor, one batch at a time, in an order that both
 * sides of a comparison share, and checks that order while it walks the rows. The constructor
 * builds the ordered SELECT and takes a row estimate from pg_class. It then fixes the output
 * settings for the transaction, declares the cursor and loads the first batch. next() moves within
 * a batch and calls fetchBatch() at its end; fetchBatch() keeps the last row's order values so
 * that checkOrder() can compare across batches. finish() commits or closes the cursor, and
 * release() rolls back or closes on the failure and destructor paths; m_open lets only the first
 * of the two act.
 */
#include "sortedrowstream.h"

#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"

#include <libpq-fe.h>

#include <atomic>
#include <charconv>
#include <stdexcept>

namespace qv {

namespace {

// Rows asked of the cursor per fetch. A batch shorter than this is taken as the last one, so 12000
// rows come as 5000, 5000 and 2000, while exactly 10000 rows need a third fetch that returns 0
// rows.
constexpr int kBatchRows = 5000;

// Runs a statement whose result is not read; used for DECLARE and CLOSE.
void run(PgConnection &connection, const QString &sql)
{
    PgQuery q(&connection);
    q.setParamCheck(false);
    q.setSQL(sql);
    q.execute();
}

// The settings that shape the text form of a value. Both sides of a comparison read with the
// same ones, so that two servers (or databases, or roles) configured differently still agree
// on equal values, and the script's values read back the same in any session: ISO dates,
// UTC offsets, hex bytea and floats with every digit.
const QStringList kOutputSettings = {QStringLiteral("TimeZone"), QStringLiteral("DateStyle"),
                                     QStringLiteral("IntervalStyle"), QStringLiteral("bytea_output"),
                                     QStringLiteral("extra_float_digits")};
const QStringList kOutputValues = {QStringLiteral("UTC"), QStringLiteral("ISO, YMD"), QStringLiteral("postgres"),
                                   QStringLiteral("hex"), QStringLiteral("3")};

// Sets the output settings for the rest of the transaction; returns the values they had.
QStringList setLocally(PgConnection &connection, const QStringList &values)
{
    QStringList calls, params;
    for (int i = 0; i < kOutputSettings.size(); ++i) {
        // Setting i uses $(2i+1) for its name and $(2i+2) for its value, so i = 1 gives
        // current_setting($3), set_config($3, $4, true). The true makes each set_config last only
        // until the transaction ends.
        calls << QStringLiteral("current_setting($") + QString::number(2 * i + 1) + QStringLiteral("), set_config($") +
                     QString::number(2 * i + 1) + QStringLiteral(", $") + QString::number(2 * i + 2) +
                     QStringLiteral(", true)");
        params << kOutputSettings.at(i) << values.at(i);
    }
    PgQuery q(&connection);
    q.setParamCheck(false);
    q.setSQL(QStringLiteral("SELECT ") + calls.join(QStringLiteral(", ")));
    q.setPositionalParams(params);
    q.open();
    QStringList before;
    for (int i = 0; i < kOutputSettings.size(); ++i)
        before << q.fieldText(2 * i);
    return before;
}

} // namespace

// NULL sorts before any value, as NULLS FIRST does, and two NULLs are equal. Integer cells are
// parsed as long long, so "9" comes before "10", though by bytes it would come after.
int compareCells(const CellView &a, const CellView &b, bool integer)
{
    if (!a)
        return b ? -1 : 0;
    if (!b)
        return 1;
    if (integer) {
        long long x = 0, y = 0;
        std::from_chars(a->data(), a->data() + a->size(), x);
        std::from_chars(b->data(), b->data() + b->size(), y);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // char_traits<char> compares as unsigned char, like memcmp and COLLATE "C"
    const int c = a->compare(*b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

SortedRowStream::SortedRowStream(PgConnection &connection, const QString &table, bool ownRowsOnly,
                                 const QStringList &columns,
                                 const QVector<SortColumn> &order, std::function<void(int, int)> progress,
                                 bool fetchAhead)
    : m_connection(connection), m_order(order), m_progress(std::move(progress))
{
    static std::atomic<int> cursors{0};
    // A process-wide counter gives each stream its own cursor name, so two streams on one
    // connection get different cursors.
    m_cursor = QStringLiteral("qv_sync_rows_") + QString::number(++cursors);
    const QString encoding = connection.clientEncoding();
    // An empty client encoding counts as UTF-8. Only then are the server's bytes used as they
    // arrive; otherwise each batch is converted.
    m_utf8 = encoding.isEmpty() || encoding.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0;

    // qualified names: a bare name in ORDER BY would mean the output column, its text form
    QStringList list, orderBy;
    for (const QString &c : columns)
        list << QStringLiteral("r.") + quoteIdent(c) + QStringLiteral("::text");
    // Integer columns are ordered by value and all others by their text under COLLATE "C", which
    // matches compareCells. NULLS FIRST is left out for NOT NULL columns because it would change
    // nothing there.
    for (const SortColumn &s : order)
        orderBy << QStringLiteral("r.") + quoteIdent(columns.at(s.field)) +
                       (s.integer ? QString() : QStringLiteral("::text COLLATE \"C\"")) +
                       (s.notNull ? QString() : QStringLiteral(" NULLS FIRST"));
    const QString select = QStringLiteral("SELECT ") + list.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                           (ownRowsOnly ? QStringLiteral("ONLY ") : QString()) + table + QStringLiteral(" r ORDER BY ") + orderBy.join(QStringLiteral(", "));

    PgQuery estimate(&connection);
    estimate.setParamCheck(false);
    // greatest() turns a negative reltuples into 0. When to_regclass finds nothing, no row comes
    // back and the estimate stays 0.
    estimate.setSQL(QStringLiteral("SELECT greatest(reltuples, 0)::bigint FROM pg_class WHERE oid = to_regclass($1)"));
    estimate.setPositionalParams({table});
    estimate.open();
    if (!estimate.eof())
        m_estimate = estimate.fieldText(0).toLongLong();
    estimate.close();

    // a cursor lives in a transaction: the user's own when one is open, else one of ours
    m_ownTransaction = !connection.inTransaction();
    if (m_ownTransaction)
        connection.startTransaction();
    // Set before the try, so that the release() in the catch rolls back a transaction that was
    // started just above.
    m_open = true;
    try {
        // inside the user's transaction they are put back when the read is over
        const QStringList before = setLocally(connection, kOutputValues);
        if (!m_ownTransaction)
            m_savedSettings = before;
        run(connection, QStringLiteral("DECLARE ") + m_cursor + QStringLiteral(" NO SCROLL CURSOR FOR ") + select);
        // the conversion of another encoding uses the connection, so it is fetched in turn
        m_fetcher = std::make_unique<RowBatchFetcher>(connection, m_cursor, kBatchRows, fetchAhead && m_utf8);
        // Loads the first batch, so atEnd() and cell() can be used as soon as construction ends.
        // Its first row has nothing before it to be checked against.
        fetchBatch();
    } catch (...) {
        release();
        throw;
    }
}

SortedRowStream::~SortedRowStream() { release(); }

// Resetting the fetcher first stops any background reads before this thread uses the connection.
// Once finish() has run, m_open is false and this does nothing.
void SortedRowStream::release() noexcept
{
    if (!m_open)
        return;
    m_open = false;
    m_fetcher.reset();   // the connection is this thread's again
    try {
        if (m_ownTransaction) {
            m_connection.rollback();
        } else {
            run(m_connection, QStringLiteral("CLOSE ") + m_cursor);
            restoreSettings();
        }
    } catch (const std::exception &) {
        // Only reached while an earlier failure is on its way to the user; the clean-up's
        // own failure (a broken connection, an aborted transaction) adds nothing to it.
    }
}

// Unlike release(), lets a failed commit or CLOSE reach the caller.
void SortedRowStream::finish()
{
    if (!m_open)
        return;
    m_fetcher.reset();
    m_batch.reset();
    m_open = false;
    if (m_ownTransaction) {
        m_connection.commit();
    } else {
        run(m_connection, QStringLiteral("CLOSE ") + m_cursor);
        restoreSettings();
    }
}

void SortedRowStream::restoreSettings()
{
    if (!m_savedSettings.isEmpty())
        setLocally(m_connection, m_savedSettings);
    m_savedSettings.clear();
}

void SortedRowStream::fetchBatch()
{
    // Copies the last row's order values into m_previous (indexed by field; nullopt stands for
    // NULL) before the batch is dropped. These strings outlive the result they came from, so the
    // next batch's first row can be checked against them.
    if (m_batch && m_rowCount > 0) {
        const qint64 last = m_rowCount - 1;
        m_previous.assign(size_t(PQnfields(m_batch.get())), std::nullopt);
        for (const SortColumn &s : std::as_const(m_order))
            if (!isNullAt(last, s.field))
                m_previous[size_t(s.field)] = std::string(valueAt(last, s.field));
        m_hasPrevious = true;
    }
    m_row = 0;
    m_batch.reset();
    m_rowCount = 0;
    // The last fetch was short, so the cursor has no more rows and no further fetch is made.
    if (m_lastBatch) {
        m_atEnd = true;
        m_fetcher.reset();
    } else {
        m_batch = m_fetcher->next();
        m_rowCount = PQntuples(m_batch.get());
        m_lastBatch = m_rowCount < kBatchRows;
        // Each non-NULL value goes through fromServer and is re-encoded to UTF-8 into m_converted.
        // A NULL is given a null pointer, so that isNull reports it.
        if (!m_utf8) {
            const int fields = PQnfields(m_batch.get());
            m_converted.reset(fields);
            std::vector<QByteArray> values(static_cast<size_t>(fields));
            std::vector<const char *> pointers(values.size());
            for (int r = 0; r < int(m_rowCount); ++r) {
                for (int f = 0; f < fields; ++f) {
                    const bool null = PQgetisnull(m_batch.get(), r, f);
                    values[size_t(f)] = null ? QByteArray()
                                             : m_connection.fromServer(PQgetvalue(m_batch.get(), r, f),
                                                                       PQgetlength(m_batch.get(), r, f))
                                                   .toUtf8();
                    pointers[size_t(f)] = null ? nullptr : values[size_t(f)].constData();
                }
                m_converted.appendRow(pointers);
            }
        }
        m_atEnd = m_rowCount == 0;
        m_read += m_rowCount;
    }
    if (m_progress)
        m_progress(int(m_read), int(m_atEnd ? m_read : std::max(m_estimate, m_read)));
}

bool SortedRowStream::isNullAt(qint64 row, int field) const
{
    // Row indexes refer to the current batch; the cell is read from the raw result or from the
    // converted store.
    return m_utf8 ? PQgetisnull(m_batch.get(), int(row), field) != 0 : m_converted.isNull(row, field);
}

std::string_view SortedRowStream::valueAt(qint64 row, int field) const
{
    if (!m_utf8)
        return m_converted.value(row, field);
    // The view points into the PGresult and is only valid until that batch is reset.
    return {PQgetvalue(m_batch.get(), int(row), field), size_t(PQgetlength(m_batch.get(), int(row), field))};
}

CellView SortedRowStream::cell(int field) const
{
    if (isNullAt(m_row, field))
        return std::nullopt;
    return valueAt(m_row, field);
}

QString SortedRowStream::text(int field) const
{
    const CellView v = cell(field);
    return v ? QString::fromUtf8(v->data(), qsizetype(v->size())) : QString();
}

void SortedRowStream::next()
{
    if (m_atEnd)
        return;
    // When a batch is used up, the next one is fetched. If that ends the stream, sameAsPrevious is
    // cleared so that callers stop their runs of equal rows.
    if (++m_row >= m_rowCount) {
        fetchBatch();
        if (m_atEnd) {
            m_sameAsPrevious = false;
            return;
        }
    }
    checkOrder();
}

void SortedRowStream::checkOrder()
{
    // Compares the current row with the previous one column by column in the order list, and the
    // first difference decides. The previous row is taken from this batch, or from m_previous when
    // this is the first row of a batch.
    int c = 0;
    for (const SortColumn &s : std::as_const(m_order)) {
        CellView before;
        if (m_row > 0) {
            if (!isNullAt(m_row - 1, s.field))
                before = valueAt(m_row - 1, s.field);
        } else if (m_previous[size_t(s.field)]) {
            before = std::string_view(*m_previous[size_t(s.field)]);
        }
        c = compareCells(before, cell(s.field), s.integer);
        if (c != 0)
            break;
    }
    // The current row sorts before the previous one by bytes, so the server's order cannot be
    // merged against the other side's.
    if (c > 0)
        throw std::runtime_error("The server sent the rows in another order than the byte order of their UTF-8 text "
                                 "(a database encoding other than UTF8?); the tables were not compared.");
    m_sameAsPrevious = c == 0;
}

// Returns the first non-zero column result, or 0 when the rows are equal on all order columns.
// Both streams must index the same column list.
int SortedRowStream::compare(const SortedRowStream &a, const SortedRowStream &b, const QVector<SortColumn> &order)
{
    for (const SortColumn &s : order)
        if (const int c = compareCells(a.cell(s.field), b.cell(s.field), s.integer))
            return c;
    return 0;
}

} // namespace qv
