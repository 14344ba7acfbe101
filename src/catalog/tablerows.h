#pragma once
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

namespace qv {

class DumpWriter;
class PgConnection;
struct CatalogTableData;
struct InsertRowFormat;
struct SelfReference;

// How a dump reads the rows of one table and writes them.
struct TableRowsCopy {
    const CatalogTableData *table = nullptr;
    QString sql;   // COPY ... TO STDOUT
    std::shared_ptr<const InsertRowFormat> format;
    bool ordered = false;   // the rows come parents first, each with its depth in the walk first
};

// What the rows of one table came to.
struct TableRowsWritten {
    qint64 rows = 0;
    qint64 unordered = 0;   // rows that reference a row of a cycle in their own table
};

// The COPY of the table's rows and the INSERT statements they become; with keys in
// `parentsFirst` the rows come parents first along those keys of the table to itself.
TableRowsCopy PrepareTableRows(PgConnection &connection, const CatalogTableData &table, bool completeInserts,
                               bool quoteNames, const QVector<SelfReference> &parentsFirst);

// Reads the rows of the tables, handing them to `out`, and calls `done` after each table's rows.
// The COPYs go to the server as one query, so it streams table after table while this thread
// only receives (the writer formats and writes meanwhile). Throws PgError; after any failure
// (also one thrown by `out` or `done`) the rest of the query is cancelled and the connection is
// usable again, unless the cancel request for a failure of `out` or `done` is not known to have
// reached the server when the query ends: the connection is then closed, since the request
// could still arrive and stop a later statement.
void CopyTableRows(PgConnection &connection, DumpWriter &out, const QVector<TableRowsCopy> &copies,
                   const std::function<void(const TableRowsCopy &copy, const TableRowsWritten &written)> &done);

} // namespace qv
