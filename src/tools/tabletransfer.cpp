#include "tabletransfer.h"

#include "catalog/dependencyorder.h"
#include "catalog/pgdumper.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgerror.h"
#include "platform/db/pgmonitor.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"
#include "platform/db/pgscript.h"

#include <QHash>
#include <libpq-fe.h>

namespace qv {

namespace {

// The columns COPY moves: all but those the server computes.
const QString kCopyColumns = QStringLiteral(
    "SELECT a.attname, c.relkind FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE n.nspname = :schema AND c.relname = :name AND a.attnum > 0 AND NOT a.attisdropped AND a.attgenerated = ''"
    " ORDER BY a.attnum");

// Which table of the schema needs which other one first: the table its foreign key points at,
// its parent.
const QString kTableNeeds = QStringLiteral(
    "SELECT c.relname, r.relname FROM pg_catalog.pg_constraint k JOIN pg_catalog.pg_class c ON c.oid = k.conrelid"
    " JOIN pg_catalog.pg_class r ON r.oid = k.confrelid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE k.contype = 'f' AND n.nspname = :schema AND r.relnamespace = c.relnamespace"
    " UNION SELECT c.relname, p.relname FROM pg_catalog.pg_inherits i JOIN pg_catalog.pg_class c ON c.oid = i.inhrelid"
    " JOIN pg_catalog.pg_class p ON p.oid = i.inhparent JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE n.nspname = :schema AND p.relnamespace = c.relnamespace");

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

} // namespace

qint64 CopyRowsBetween(PgConnection &source, const QString &copyOut, PgConnection &target, const QString &copyIn)
{
    source.prepareForStatement();
    target.prepareForStatement();
    PGconn *in = target.handle(), *out = source.handle();
    target.trace(copyIn, int(PgTraceKind::Statement));
    expectStatus(target, PQexec(in, target.toServer(copyIn).constData()), PGRES_COPY_IN);

    source.trace(copyOut, int(PgTraceKind::Statement));
    PGresult *started = PQexec(out, source.toServer(copyOut).constData());
    if (PQresultStatus(started) != PGRES_COPY_OUT) {
        PgError error = source.makeError(started);
        PQclear(started);
        PQputCopyEnd(in, "the source could not be read");
        PQclear(lastResult(in));
        throw error;
    }
    PQclear(started);

    bool targetBroken = false;
    for (;;) {
        char *buffer = nullptr;
        const int length = PQgetCopyData(out, &buffer, 0);
        if (length < 0)
            break;   // -1: all rows read; -2: the source failed (its result says why)
        // after a failed write the source is still read to its end, so that it stays usable
        if (!targetBroken && PQputCopyData(in, buffer, length) != 1)
            targetBroken = true;
        PQfreemem(buffer);
    }
    PGresult *sourceEnd = lastResult(out);
    const bool sourceOk = sourceEnd && PQresultStatus(sourceEnd) == PGRES_COMMAND_OK;
    if (!targetBroken)
        PQputCopyEnd(in, sourceOk ? nullptr : "the source failed");
    PGresult *targetEnd = lastResult(in);
    if (!sourceOk) {
        PQclear(targetEnd);
        PgError error = source.makeError(sourceEnd);
        PQclear(sourceEnd);
        throw error;
    }
    PQclear(sourceEnd);
    if (!targetEnd || PQresultStatus(targetEnd) != PGRES_COMMAND_OK) {
        PgError error = targetEnd ? target.makeError(targetEnd) : target.makeConnectionError();
        PQclear(targetEnd);
        throw error;
    }
    const qint64 rows = QByteArray(PQcmdTuples(targetEnd)).toLongLong();
    PQclear(targetEnd);
    return rows;
}

TableTransfer::TableTransfer(PgDumper &dumper, PgConnection &source, PgConnection &target, const QString &sourceSchema,
                             const QString &targetSchema)
    : m_dumper(dumper), m_source(source), m_target(target), m_sourceSchema(sourceSchema),
      m_targetSchema(targetSchema.isEmpty() ? sourceSchema : targetSchema)
{
}

QStringList TableTransfer::existingInTarget(const QStringList &tables)
{
    PgQuery query(&m_target);
    query.setSQL(QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                                " WHERE n.nspname = :schema AND c.relkind IN ('r', 'p', 'v', 'm', 'f')"
                                " AND c.relname = ANY (:names::pg_catalog.text[]) ORDER BY c.relname"));
    query.setParam(QStringLiteral("schema"), m_targetSchema);
    query.setParam(QStringLiteral("names"), textArrayLiteral(tables));
    query.open();
    query.fetchAll();
    QStringList found;
    for (qint64 r = 0; r < query.fetchedCount(); ++r)
        found << query.value(r, 0);
    return found;
}

QStringList TableTransfer::inTransferOrder(const QStringList &tables)
{
    return TablesInCreationOrder(m_source, m_sourceSchema, tables);
}

QStringList TablesInCreationOrder(PgConnection &connection, const QString &schema, const QStringList &tables)
{
    PgQuery query(&connection);
    query.setSQL(kTableNeeds);
    query.setParam(QStringLiteral("schema"), schema);
    query.open();
    query.fetchAll();
    QHash<QString, QStringList> needs;
    for (qint64 r = 0; r < query.fetchedCount(); ++r)
        if (query.value(r, 0) != query.value(r, 1))
            needs[query.value(r, 0)] << query.value(r, 1);
    query.close();
    return OrderAfterNeeds(tables, needs);
}

qint64 TableTransfer::copyRows(const QString &table)
{
    PgQuery query(&m_source);
    query.setSQL(kCopyColumns);
    query.setParam(QStringLiteral("schema"), m_sourceSchema);
    query.setParam(QStringLiteral("name"), table);
    query.open();
    query.fetchAll();
    QStringList columns;
    QString kind;
    for (qint64 r = 0; r < query.fetchedCount(); ++r) {
        columns << quoteIdent(query.value(r, 0));
        kind = query.value(r, 1);
    }
    query.close();
    // views have no rows of their own; a partitioned table's rows travel with its partitions
    if (kind != QLatin1String("r") || columns.isEmpty())
        return 0;
    const QString list = QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
    return CopyRowsBetween(m_source, QStringLiteral("COPY ") + qualified(m_sourceSchema, table) + list + QStringLiteral(" TO STDOUT"),
                           m_target, QStringLiteral("COPY ") + qualified(m_targetSchema, table) + list + QStringLiteral(" FROM STDIN"));
}

qint64 TableTransfer::transfer(const QString &table)
{
    m_dumper.TableNames = QStringList{table};
    m_dumper.SchemaNames = QStringList{m_sourceSchema};
    m_dumper.TargetSchema = m_sourceSchema == m_targetSchema ? QString() : m_targetSchema;
    m_dumper.GenerateHeader = false;
    QString before, after;
    if (Definitions) {
        m_dumper.Mode = dmSchema;
        m_dumper.Section = dsPreData;
        before = m_dumper.Backup();
    }
    m_dumper.Mode = Definitions ? (Rows ? dmAll : dmSchema) : dmData;
    m_dumper.Section = dsPostData;
    after = m_dumper.Backup();
    m_dumper.Section = dsAll;

    qint64 rows = 0;
    m_target.startTransaction();
    try {
        PgScript runner(&m_target);
        runner.setSQL(before);
        runner.execute();
        if (Rows)
            rows = copyRows(table);
        runner.setSQL(after);
        runner.execute();
        m_target.commit();
    } catch (...) {
        if (m_target.isConnected() && m_target.inTransaction())
            m_target.rollback();
        throw;
    }
    return rows;
}

} // namespace qv
