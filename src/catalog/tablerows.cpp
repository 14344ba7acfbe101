#include "tablerows.h"

#include "catalogmodel.h"
#include "dumpwriter.h"
#include "roworder.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgmonitor.h"
#include "platform/db/pgquote.h"

#include <QStringList>
#include <libpq-fe.h>
#include <memory>

namespace qv {

namespace {

// The COPY that reads the table's rows. A plain table is copied as it is (the faster way);
// otherwise through a query: a partitioned table, one with rows that belong to other tables of
// the dump, or one whose rows reference each other along `references` (its rows then come
// parents first, their depth in the walk as a first column, and `ordered` says so).
QString rowsCopy(const CatalogTableData &table, const QStringList &select, const QVector<SelfReference> &references,
                 bool &ordered)
{
    const QString from = (table.only ? QStringLiteral("ONLY ") : QString()) + table.sourceQualified;
    QString where;
    if (!table.rowsBelowPicked.isEmpty())
        where = QStringLiteral("NOT (t.tableoid = ANY (SELECT x.relid FROM pg_catalog.unnest(") + table.rowsBelowPicked +
                QStringLiteral("::pg_catalog.oid[]) d(relid), pg_catalog.pg_partition_tree(d.relid) x))");
    if (!table.rowsOf.isEmpty())
        where = QStringLiteral("t.tableoid = ANY (SELECT x.relid FROM pg_catalog.unnest(") + table.rowsOf +
                QStringLiteral("::pg_catalog.oid[]) d(relid), pg_catalog.pg_partition_tree(d.relid) x)");
    ordered = !references.isEmpty();
    if (ordered)
        return QStringLiteral("COPY (") + ParentsFirstQuery(from, select, references, where) + QStringLiteral(") TO STDOUT");
    if (table.only && where.isEmpty() && !select.isEmpty())
        return QStringLiteral("COPY ") + table.sourceQualified + QStringLiteral(" (") + select.join(QStringLiteral(", ")) +
               QStringLiteral(") TO STDOUT");
    QStringList columns;
    for (const QString &c : select)
        columns << QStringLiteral("t.") + c;
    return QStringLiteral("COPY (SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from +
           QStringLiteral(" t") + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) +
           QStringLiteral(") TO STDOUT");
}

// The rows of one COPY, its CopyOutResponse already read.
TableRowsWritten readRows(PgConnection &connection, DumpWriter &out, const TableRowsCopy &copy)
{
    PGconn *handle = connection.handle();
    TableRowsWritten written;
    out.beginRows(copy.format);
    for (;;) {
        char *received = nullptr;
        const int length = PQgetCopyData(handle, &received, 0);
        if (length < 0)
            break;
        const std::unique_ptr<char, decltype(&PQfreemem)> row(received, &PQfreemem);
        // the depth of the walk first: \N where the walk did not reach the row
        if (copy.ordered && length >= 3 && received[0] == '\\' && received[1] == 'N' && received[2] == '\t')
            ++written.unordered;
        out.addRow(received, length);
    }
    out.endRows();
    PGresult *end = PQgetResult(handle);
    if (!end || PQresultStatus(end) != PGRES_COMMAND_OK) {
        PgError error = end ? connection.makeError(end) : connection.makeConnectionError();
        PQclear(end);
        throw error;
    }
    written.rows = QByteArray(PQcmdTuples(end)).toLongLong();
    PQclear(end);
    return written;
}

void copyAll(PgConnection &connection, DumpWriter &out, const QVector<TableRowsCopy> &copies,
             const std::function<void(const TableRowsCopy &, const TableRowsWritten &)> &done)
{
    PGconn *handle = connection.handle();
    for (const TableRowsCopy &copy : copies) {
        PGresult *started = PQgetResult(handle);
        if (PQresultStatus(started) != PGRES_COPY_OUT) {
            PgError error = started ? connection.makeError(started) : connection.makeConnectionError();
            PQclear(started);
            throw error;
        }
        PQclear(started);
        const TableRowsWritten written = readRows(connection, out, copy);
        done(copy, written);
    }
    if (PGresult *extra = PQgetResult(handle)) {   // the query holds nothing more
        PQclear(extra);
        throw PgError(QStringLiteral("The server sent more results than the dump asked for"));
    }
}

} // namespace

TableRowsCopy PrepareTableRows(PgConnection &connection, const CatalogTableData &table, bool completeInserts,
                               bool quoteNames, const QVector<SelfReference> &parentsFirst)
{
    QStringList select, names;
    QVector<bool> generated;
    bool overriding = false;
    for (const CatalogDataColumn &c : table.columns) {
        overriding = overriding || c.identityAlways;
        if (!c.generated)
            select << quoteIdent(c.name, true);
        if (!c.generated || !completeInserts)
            names << quoteIdent(c.name, quoteNames);
        if (!c.generated || !completeInserts)
            generated << c.generated;
    }
    QString head = QStringLiteral("INSERT INTO ") + table.targetQualified;
    if (completeInserts)
        head += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (overriding)
        head += QStringLiteral(" OVERRIDING SYSTEM VALUE");
    head += QStringLiteral(" VALUES (");
    auto format = std::make_shared<InsertRowFormat>();
    format->noValues = names.isEmpty();
    if (format->noValues)
        head = QStringLiteral("INSERT INTO ") + table.targetQualified + QStringLiteral(" DEFAULT VALUES;\n");
    format->head = head.toUtf8();
    format->generated = generated;
    if (connection.clientEncoding().compare(QLatin1String("UTF8"), Qt::CaseInsensitive) != 0) {
        // used on the writing thread: fromServer() only reads the encoding, fixed at connect
        const PgConnection *decoder = &connection;
        format->toUtf8 = [decoder](const char *bytes, qsizetype size) { return decoder->fromServer(bytes, size).toUtf8(); };
    }
    TableRowsCopy copy;
    copy.table = &table;
    copy.sql = rowsCopy(table, select, parentsFirst, copy.ordered);
    format->depthFirst = copy.ordered;
    copy.format = format;
    return copy;
}

void CopyTableRows(PgConnection &connection, DumpWriter &out, const QVector<TableRowsCopy> &copies,
                   const std::function<void(const TableRowsCopy &copy, const TableRowsWritten &written)> &done)
{
    if (copies.isEmpty())
        return;
    QStringList statements;
    for (const TableRowsCopy &copy : copies)
        statements << copy.sql;
    connection.prepareForStatement();
    PGconn *handle = connection.handle();
    for (const QString &sql : std::as_const(statements))
        connection.trace(sql, int(PgTraceKind::Statement));
    if (!PQsendQuery(handle, connection.toServer(statements.join(QStringLiteral(";\n"))).constData()))
        throw connection.makeConnectionError();
    try {
        copyAll(connection, out, copies, done);
    } catch (const PgError &) {
        dropPendingResults(handle);   // the server's failure ended the query
        throw;
    } catch (...) {
        // the rest of the tables would only be read to be dropped: the server is asked to cancel
        // them (a tool's run that is cancelled has its connections dropped, should the server
        // not answer)
        connection.cancelAndDropRest();
        throw;
    }
}

} // namespace qv
