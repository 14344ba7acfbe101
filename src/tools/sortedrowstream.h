#pragma once
#include "platform/db/pgrowstore.h"
#include "rowbatchfetcher.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class PgConnection;

// One value as UTF-8 bytes; nullopt is NULL.
using CellView = std::optional<std::string_view>;

// How a column of the order is compared: as a whole number (both sides integer columns, so
// the server's own order and an index serve) or as the bytes of its text form, which is the
// order of COLLATE "C" on UTF-8 text. NULL comes first either way.
struct SortColumn {
    int field = 0;
    bool integer = false;
    // The column is NOT NULL on the side read: ordered without NULLS FIRST (the same order
    // then), so that an index on it serves instead of a sort of the whole table.
    bool notNull = false;
};

// Compares two cells the way ORDER BY <column> NULLS FIRST (text forms with COLLATE "C")
// orders them.
int compareCells(const CellView &a, const CellView &b, bool integer);

// The rows of a table, each column in its text form, read in a given order a batch at a time
// through a cursor, so that a table of any size is read in bounded memory. Rows arrive as
// UTF-8 whatever the connection's client encoding. A row that arrives out of the expected
// order (a server whose text order differs from the byte order of UTF-8) stops the read with
// an error, so that no comparison is ever made on a wrong order.
class SortedRowStream {
public:
    // `table` is qualified and quoted; `columns` are names (quoted here); `order` indexes
    // into `columns`. `progress` gets the rows read and an estimate of the whole. With
    // `ownRowsOnly` the rows of tables that inherit from it are left out. With `fetchAhead`
    // the next batches are read on a thread of their own while this one is walked (the
    // connection may then serve nothing else until finish() or the end of the stream).
    SortedRowStream(PgConnection &connection, const QString &table, bool ownRowsOnly, const QStringList &columns,
                    const QVector<SortColumn> &order, std::function<void(int, int)> progress, bool fetchAhead);
    ~SortedRowStream();
    SortedRowStream(const SortedRowStream &) = delete;
    SortedRowStream &operator=(const SortedRowStream &) = delete;

    bool atEnd() const { return m_atEnd; }
    // The current row's value of a column (not at the end).
    CellView cell(int field) const;
    QString text(int field) const;   // the value as text; a null QString for NULL
    // True when the current row equals the previous one on the order columns.
    bool sameAsPrevious() const { return m_sameAsPrevious; }
    void next();
    // Closes the cursor (and the transaction opened for it); throws PgError.
    void finish();

    // Compares the current rows of two streams on the order columns.
    static int compare(const SortedRowStream &a, const SortedRowStream &b, const QVector<SortColumn> &order);

private:
    void fetchBatch();
    void checkOrder();
    bool isNullAt(qint64 row, int field) const;
    std::string_view valueAt(qint64 row, int field) const;
    void release() noexcept;
    void restoreSettings();

    PgConnection &m_connection;
    QString m_cursor;
    QVector<SortColumn> m_order;
    std::function<void(int, int)> m_progress;
    bool m_ownTransaction = false;
    bool m_open = false;
    bool m_utf8 = true;
    QStringList m_savedSettings;       // the user's output settings, while ours are in force
    std::unique_ptr<RowBatchFetcher> m_fetcher;
    PgResultPtr m_batch;               // the current batch as the server sent it
    PgRowStore m_converted;            // the batch in UTF-8 when the client encoding is another
    qint64 m_rowCount = 0;             // rows in the current batch
    qint64 m_row = 0;
    bool m_atEnd = false;
    bool m_sameAsPrevious = false;
    bool m_lastBatch = false;
    std::vector<std::optional<std::string>> m_previous;   // the last row of the batch before
    bool m_hasPrevious = false;
    qint64 m_read = 0, m_estimate = 0;
};

} // namespace qv
