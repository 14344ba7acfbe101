#include "tabletransfer.h"
#include "copyrelay.h"

#include "catalog/catalogmodel.h"
#include "catalog/catalogrows.h"
#include "catalog/dependencyorder.h"
#include "catalog/pgdumper.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgerror.h"
#include "platform/db/pgmonitor.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"
#include "platform/db/pgscript.h"
#include "platform/db/pgtoolrun.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <optional>
#include <utility>
#include <stdexcept>

namespace qv {

namespace {

// The relations of the schema with these names, and the columns COPY moves of each: all but
// those the server computes; their types (through domains); and whether the binary form of
// each column's values means the same on another server of the same major version. It does for
// the built-in types with binary input and output (their oids are fixed) and for enums (sent as
// their labels), through domains; an array's binary form names its element type's oid, so only
// arrays of such built-in types qualify. Types made in the database (composites, ranges,
// extension types), types without binary input or output, and the types that name a catalog
// object (regclass, regtype, ...: their binary form is the object's oid, which in another
// database names another object or none) keep the text form. Last, whether a table made from
// the relation's definition has its very column types: a plain table (no parent, not a
// partition, not typed: its columns are all its own) whose columns are all of built-in types.
const QString kCopyColumns = QStringLiteral(
    "SELECT c.relname, c.relkind, c.oid, x.attname,"
    " x.typsend <> 0 AND x.typreceive <> 0 AND CASE WHEN x.typtype = 'e' THEN true"
    "   WHEN x.oid >= 16384 OR x.typname LIKE 'reg%' THEN false"
    "   WHEN x.typelem <> 0 AND x.typlen = -1 THEN (SELECT e.oid < 16384 AND e.typname NOT LIKE 'reg%' AND e.typsend <> 0"
    "     AND e.typreceive <> 0 AND e.typtype IN ('b', 'r', 'm') FROM pg_catalog.pg_type e WHERE e.oid = x.typelem)"
    "   ELSE x.typtype IN ('b', 'r', 'm') END,"
    " pg_catalog.format_type(x.oid, NULL),"
    " x.atttypid < 16384 AND c.relkind = 'r' AND NOT c.relispartition AND c.reloftype = 0"
    "   AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_inherits i WHERE i.inhrelid = c.oid)"
    " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " LEFT JOIN LATERAL (SELECT a.attnum, a.attname, a.atttypid, t.oid, t.typsend, t.typreceive, t.typtype, t.typname,"
    "     t.typelem, t.typlen FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_type d ON d.oid = a.atttypid"
    "   JOIN pg_catalog.pg_type t ON t.oid = CASE WHEN d.typtype <> 'd' THEN d.oid ELSE (WITH RECURSIVE b(oid, depth) AS ("
    "     SELECT d.oid, 0 UNION ALL SELECT p.typbasetype, b.depth + 1 FROM b JOIN pg_catalog.pg_type p ON p.oid = b.oid"
    "     WHERE p.typtype = 'd') SELECT b.oid FROM b ORDER BY b.depth DESC LIMIT 1) END"
    "   WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped AND a.attgenerated = '') x ON true"
    " WHERE n.nspname = :schema AND c.relname = ANY (:names::pg_catalog.text[])"
    " ORDER BY c.relname, x.attnum");

// Which table of the schema needs which other one first: the table its foreign key points at,
// its parent.
const QString kTableNeeds = QStringLiteral(
    "SELECT c.relname, r.relname FROM pg_catalog.pg_constraint k JOIN pg_catalog.pg_class c ON c.oid = k.conrelid"
    " JOIN pg_catalog.pg_class r ON r.oid = k.confrelid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE k.contype = 'f' AND n.nspname = :schema AND r.relnamespace = c.relnamespace"
    " UNION SELECT c.relname, p.relname FROM pg_catalog.pg_inherits i JOIN pg_catalog.pg_class c ON c.oid = i.inhrelid"
    " JOIN pg_catalog.pg_class p ON p.oid = i.inhparent JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE n.nspname = :schema AND p.relnamespace = c.relnamespace");

// The partitions of the named partitioned tables of the schema, at every level, parents first:
// name, whether it is in the schema, its name as the schema's search path writes it, whether it
// holds rows itself, the named table it is a partition of.
const QString kPartitions = QStringLiteral(
    "SELECT c.relname, n.nspname = :schema, c.oid::pg_catalog.regclass::pg_catalog.text, t.isleaf, p.relname"
    " FROM pg_catalog.pg_class p JOIN pg_catalog.pg_namespace pn ON pn.oid = p.relnamespace"
    " CROSS JOIN LATERAL pg_catalog.pg_partition_tree(p.oid) t"
    " JOIN pg_catalog.pg_class c ON c.oid = t.relid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE pn.nspname = :schema AND p.relkind = 'p' AND p.relname = ANY (:names::pg_catalog.text[]) AND t.relid <> p.oid"
    " ORDER BY t.level, c.relname");

// The foreign keys of tables other than the named ones into the named tables of the schema:
// name, its table's schema and name.
const QString kKeysInto = QStringLiteral(
    "SELECT k.conname, cn.nspname, c.relname FROM pg_catalog.pg_constraint k"
    " JOIN pg_catalog.pg_class c ON c.oid = k.conrelid JOIN pg_catalog.pg_namespace cn ON cn.oid = c.relnamespace"
    " JOIN pg_catalog.pg_class r ON r.oid = k.confrelid JOIN pg_catalog.pg_namespace rn ON rn.oid = r.relnamespace"
    " WHERE k.contype = 'f' AND k.conparentid = 0 AND rn.nspname = :schema AND r.relname = ANY (:names::pg_catalog.text[])"
    " AND NOT (cn.nspname = :schema AND c.relname = ANY (:names::pg_catalog.text[]))"
    " ORDER BY cn.nspname, c.relname, k.conname");

// The named relations of the schema that a transfer replaces, by kind.
const QString kReplacedKinds = QStringLiteral(
    "SELECT c.relname, c.relkind FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE n.nspname = :schema AND c.relkind IN ('r', 'p', 'v', 'm', 'f') AND c.relname = ANY (:names::pg_catalog.text[])"
    " AND NOT c.relispartition ORDER BY c.relname");

// The kinds after the rows that need other tables: made once every table has its rows.
const QList<CatalogKind> kNeedOtherTables = {CatalogKind::ForeignKey, CatalogKind::Rule, CatalogKind::Refresh,
                                             CatalogKind::Policy};

QString heldBackName(const HeldBackObject &o)
{
    switch (o.kind) {
    case CatalogKind::ForeignKey:
        return QStringLiteral("foreign key ") + quoteIdent(o.name) + QStringLiteral(" of table ") + quoteIdent(o.table);
    case CatalogKind::Rule:
        return QStringLiteral("rule ") + quoteIdent(o.name) + QStringLiteral(" of ") + quoteIdent(o.table);
    case CatalogKind::Policy:
        return QStringLiteral("policy ") + quoteIdent(o.name) + QStringLiteral(" of table ") + quoteIdent(o.table);
    case CatalogKind::Refresh:
        return QStringLiteral("the rows of materialized view ") + quoteIdent(o.name);
    default:
        return quoteIdent(o.name);
    }
}

// Whether this session sees the advisory lock the other session holds: both are sessions of
// one database of one server.
const QString kSeesAdvisoryLock = QStringLiteral(
    "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_locks l WHERE l.locktype = 'advisory' AND l.granted"
    " AND l.database = (SELECT d.oid FROM pg_catalog.pg_database d WHERE d.datname = pg_catalog.current_database())"
    " AND l.pid = :pid::pg_catalog.int4 AND l.classid = :high::pg_catalog.oid AND l.objid = :low::pg_catalog.oid AND l.objsubid = 1)");

// The relations of a schema on which a session holds a lock.
const QString kLockedInSchema = QStringLiteral(
    "SELECT DISTINCT pg_catalog.quote_ident(n.nspname) || '.' || pg_catalog.quote_ident(c.relname) FROM pg_catalog.pg_locks l"
    " JOIN pg_catalog.pg_class c ON c.oid = l.relation JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE l.locktype = 'relation' AND l.granted AND l.pid = :pid::pg_catalog.int4 AND n.nspname = :schema"
    " AND l.database = (SELECT d.oid FROM pg_catalog.pg_database d WHERE d.datname = pg_catalog.current_database())"
    " ORDER BY 1");

// Whether this session's transaction holds a lock that keeps the relation (or a partition of
// it) from being read.
const QString kBlocksReading = QStringLiteral(
    "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_locks l WHERE l.locktype = 'relation' AND l.granted"
    " AND l.pid = pg_catalog.pg_backend_pid() AND l.mode = 'AccessExclusiveLock'"
    " AND l.database = (SELECT d.oid FROM pg_catalog.pg_database d WHERE d.datname = pg_catalog.current_database())"
    " AND l.relation IN (SELECT t.relid FROM pg_catalog.pg_partition_tree(:oid::pg_catalog.oid) t))");

QStringList column(PgQuery &query, int field = 0)
{
    query.open();
    query.fetchAll();
    QStringList values;
    for (qint64 r = 0; r < query.fetchedCount(); ++r)
        values << query.value(r, field);
    query.close();
    return values;
}

// The rows of a catalog query over the relations of `schema` named in `names` (:schema, :names).
QVector<QStringList> namedRelationRows(PgConnection &connection, const QString &sql, const QString &schema,
                                       const QStringList &names)
{
    return ReadCatalogRows(connection, nullptr, sql,
                           {{QStringLiteral("schema"), schema}, {QStringLiteral("names"), textArrayLiteral(names)}});
}

} // namespace

TableTransfer::TableTransfer(PgDumper &dumper, PgConnection &source, PgConnection &target, const QString &sourceSchema,
                             const QString &targetSchema)
    : m_dumper(dumper), m_source(source), m_target(target), m_sourceSchema(sourceSchema),
      m_targetSchema(targetSchema.isEmpty() ? sourceSchema : targetSchema)
{
    // every table's script comes from one read of the source's catalog
    m_dumper.ReadCatalogOnce = true;
}

QStringList TableTransfer::existingInTarget(const QStringList &tables)
{
    const QString existing = QStringLiteral(
        "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
        " WHERE n.nspname = :schema AND c.relkind IN ('r', 'p', 'v', 'm', 'f')"
        " AND c.relname = ANY (:names::pg_catalog.text[]) ORDER BY c.relname");
    QStringList found;
    for (const QStringList &row : namedRelationRows(m_target, existing, m_targetSchema, tables))
        found << row.value(0);
    return found;
}

// Each side of a transfer waits on the client while the other one works: a lock of one side
// that the other waits for would never be released, and the server cannot see it. Both sides
// are sessions of one database when the target sees an advisory lock the source takes.
bool TableTransfer::sameDatabase()
{
    if (m_sameDatabase >= 0)
        return m_sameDatabase == 1;
    // a key no other session holds (trying never waits)
    quint32 high = 0, low = 0;
    QString key;
    for (int attempt = 0; attempt < 5 && key.isEmpty(); ++attempt) {
        high = QRandomGenerator::global()->bounded(1u << 30);
        low = QRandomGenerator::global()->bounded(1u << 30);
        PgQuery take(&m_source);
        take.setSQL(QStringLiteral("SELECT pg_catalog.pg_backend_pid(), pg_catalog.pg_try_advisory_lock(:key::pg_catalog.int8)"));
        take.setParam(QStringLiteral("key"), QString::number((qint64(high) << 32) | low));
        take.open();
        m_sourcePid = take.fieldText(0);
        if (take.fieldText(1) == QLatin1String("t"))
            key = QString::number((qint64(high) << 32) | low);
        take.close();
    }
    if (key.isEmpty())
        throw std::runtime_error("Cannot tell whether the target is the source's database: no advisory lock was free.");
    bool seen = false;
    try {
        PgQuery look(&m_target);
        look.setSQL(kSeesAdvisoryLock);
        look.setParam(QStringLiteral("pid"), m_sourcePid);
        look.setParam(QStringLiteral("high"), QString::number(high));
        look.setParam(QStringLiteral("low"), QString::number(low));
        seen = column(look).value(0) == QLatin1String("t");
    } catch (...) {
        m_source.executeCommand(QStringLiteral("SELECT pg_catalog.pg_advisory_unlock($1::pg_catalog.int8)"), {key});
        throw;
    }
    m_source.executeCommand(QStringLiteral("SELECT pg_catalog.pg_advisory_unlock($1::pg_catalog.int8)"), {key});
    m_sameDatabase = seen ? 1 : 0;
    return seen;
}

void TableTransfer::refuseTransferOntoItself()
{
    if (m_sourceSchema == m_targetSchema && sameDatabase())
        throw std::runtime_error(QStringLiteral("The target is the source itself: schema %1 of database %2 on the same server. "
                                                "A table cannot be replaced by its own rows; choose another schema or database.")
                                     .arg(quoteIdent(m_targetSchema), quoteIdent(m_target.databaseName()))
                                     .toStdString());
}

QStringList TableTransfer::withPartitions(const QStringList &tables, QStringList &behind)
{
    QStringList all = tables;
    for (const QStringList &row : namedRelationRows(m_source, kPartitions, m_sourceSchema, tables)) {
        if (row.value(1) != QLatin1String("t")) {
            if (row.value(3) == QLatin1String("t") && !behind.contains(row.value(2)))
                behind << row.value(2);
        } else {
            if (!all.contains(row.value(0)))
                all << row.value(0);
            m_treeOf.insert(row.value(0), row.value(4));
        }
    }
    return all;
}

QVector<TableTransfer::KeyInto> TableTransfer::keysInto(const QStringList &replaced)
{
    QVector<KeyInto> keys;
    for (const QStringList &row : namedRelationRows(m_target, kKeysInto, m_targetSchema, replaced)) {
        const QString table = qualified(row.value(1), row.value(2));
        keys << KeyInto{row.value(0), table,
                        QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP CONSTRAINT ") + quoteIdent(row.value(0)) +
                            QStringLiteral(";\n")};
    }
    return keys;
}

// One statement for each kind of relation, all of that kind together: what they need of each
// other goes with them (a key between two of them, a partition with its table). Views first,
// as they may read the tables.
QString TableTransfer::dropsOf(const QStringList &replaced)
{
    QHash<QString, QStringList> byKind;
    for (const QStringList &row : namedRelationRows(m_target, kReplacedKinds, m_targetSchema, replaced))
        byKind[row.value(1)] << qualified(m_targetSchema, row.value(0));
    const QList<std::pair<QString, QString>> statements = {{QStringLiteral("m"), QStringLiteral("DROP MATERIALIZED VIEW ")},
                                                           {QStringLiteral("v"), QStringLiteral("DROP VIEW ")},
                                                           {QStringLiteral("f"), QStringLiteral("DROP FOREIGN TABLE ")},
                                                           {QStringLiteral("r"), QStringLiteral("DROP TABLE ")}};
    QStringList tables = byKind.value(QStringLiteral("r")) + byKind.value(QStringLiteral("p"));
    byKind.insert(QStringLiteral("r"), tables);
    QString drops;
    for (const auto &[kind, statement] : statements)
        if (!byKind.value(kind).isEmpty())
            drops += statement + byKind.value(kind).join(QStringLiteral(", ")) + QStringLiteral(";\n");
    return drops;
}

void TableTransfer::replaceTogether(const QStringList &replaced, const QVector<KeyInto> &keys)
{
    m_pendingDrops.clear();
    for (const KeyInto &key : keys)
        m_pendingDrops += key.dropSql;
    m_pendingDrops += dropsOf(replaced);
}

// Before the target works on the table: the source holds no lock in the target schema that the
// target would wait for (the source's open transaction).
// Before the source reads: the target's transaction holds no lock the read would wait for.
void TableTransfer::refuseLockWaits(const QString &table, const QString &sourceOid)
{
    if (!sameDatabase())
        return;
    if (sourceOid.isEmpty()) {
        QStringList locked;
        for (const QString &pid : {m_sourcePid, UserSessionPid ? QString::number(UserSessionPid) : QString()}) {
            if (pid.isEmpty() || !locked.isEmpty())
                continue;
            PgQuery query(&m_target);
            query.setSQL(kLockedInSchema);
            query.setParam(QStringLiteral("pid"), pid);
            query.setParam(QStringLiteral("schema"), m_targetSchema);
            locked = column(query);
        }
        if (!locked.isEmpty())
            throw std::runtime_error(
                QStringLiteral("The transaction of the source connection holds locks on %1 in the target; the transfer would "
                               "wait for them for ever. Commit or roll it back first.")
                    .arg(locked.join(QStringLiteral(", ")))
                    .toStdString());
        return;
    }
    PgQuery query(&m_target);
    query.setSQL(kBlocksReading);
    query.setParam(QStringLiteral("oid"), sourceOid);
    if (column(query).value(0) == QLatin1String("t"))
        throw std::runtime_error(QStringLiteral("Reading the rows of %1 would wait for ever for the target's lock on it: "
                                                "the target holds the source table.")
                                     .arg(qualified(m_sourceSchema, table))
                                     .toStdString());
}

QStringList TableTransfer::inTransferOrder(const QStringList &tables)
{
    return TablesInCreationOrder(m_source, m_sourceSchema, tables);
}

QList<QStringList> TableTransfer::inTransferUnits(const QStringList &tables)
{
    auto rootOf = [&](QString table) {
        for (int depth = 0; m_treeOf.contains(table) && depth < 100; ++depth)
            table = m_treeOf.value(table);
        return table;
    };
    QList<QStringList> units;
    QHash<QString, qsizetype> unitOf;   // root -> its unit
    for (const QString &table : inTransferOrder(tables)) {
        const QString root = rootOf(table);
        if (!unitOf.contains(root)) {
            unitOf.insert(root, units.size());
            units << QStringList();
        }
        units[unitOf.value(root)] << table;
    }
    return units;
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

// The relations of the schema with these names by name, by kCopyColumns.
QHash<QString, TableTransfer::CopyColumns> TableTransfer::ReadCopyColumns(PgConnection &connection, const QString &schema,
                                                                          const QStringList &tables)
{
    PgQuery query(&connection);
    query.setSQL(kCopyColumns);
    query.setParam(QStringLiteral("schema"), schema);
    query.setParam(QStringLiteral("names"), textArrayLiteral(tables));
    query.open();
    query.fetchAll();
    QHash<QString, CopyColumns> read;
    for (qint64 r = 0; r < query.fetchedCount(); ++r) {
        CopyColumns &table = read[query.value(r, 0)];
        table.kind = query.value(r, 1);
        table.oid = query.value(r, 2);
        if (query.isNull(r, 3))
            continue;   // no column COPY names
        table.names << query.value(r, 3);
        table.types.insert(query.value(r, 3), query.value(r, 5));
        table.binary = table.binary && query.value(r, 4) == QLatin1String("t");
        table.madeAlike = table.madeAlike && query.value(r, 6) == QLatin1String("t");
    }
    query.close();
    return read;
}

RowCopyStatements TableTransfer::PlanRowCopy(PgConnection &source, const QString &sourceSchema, const QString &table,
                                             const CopyColumns &read, PgConnection &target, const QString &targetSchema,
                                             const QString &targetTable, bool targetMadeAlike)
{
    QStringList columns;
    for (const QString &name : read.names)
        columns << quoteIdent(name);
    // the binary form is read faster on both sides; the server major versions must agree on it
    bool binary = read.binary && source.serverVersion() / 10000 == target.serverVersion() / 10000;
    // a value's binary form is read as the target column's type: the types must be the same
    // (a table of the target made otherwise gets each value converted from its text); a table
    // just made from the source's definition of built-in types has them
    if (binary && !(targetMadeAlike && read.madeAlike && !read.names.isEmpty())) {
        const QHash<QString, QString> targetTypes = ReadCopyColumns(target, targetSchema, {targetTable}).value(targetTable).types;
        for (auto c = read.types.cbegin(); c != read.types.cend() && binary; ++c)
            binary = targetTypes.value(c.key()) == c.value();
    }
    RowCopyStatements copy;
    copy.kind = read.kind;
    copy.oid = read.oid;
    // without a column list COPY leaves the computed columns out as well
    const QString list = columns.isEmpty() ? QString() : QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
    const QString format = binary ? QStringLiteral(" (FORMAT binary)") : QString();
    copy.copyOut = QStringLiteral("COPY ") + qualified(sourceSchema, table) + list + QStringLiteral(" TO STDOUT") + format;
    copy.copyIn = QStringLiteral("COPY ") + qualified(targetSchema, targetTable) + list + QStringLiteral(" FROM STDIN") + format;
    return copy;
}

RowCopyStatements PlanRowCopy(PgConnection &source, const QString &sourceSchema, const QString &table, PgConnection &target,
                              const QString &targetSchema, const QString &targetTable)
{
    const TableTransfer::CopyColumns read = TableTransfer::ReadCopyColumns(source, sourceSchema, {table}).value(table);
    return TableTransfer::PlanRowCopy(source, sourceSchema, table, read, target, targetSchema, targetTable, false);
}

void TableTransfer::prepare(const QStringList &tables)
{
    if (tables.isEmpty())
        return;
    m_dumper.TableNames = tables;
    setDumpTarget();
    try {
        // what fails here fails again for its own table, and is told there
        m_dumper.PrepareTables(tables);
        m_columns = ReadCopyColumns(m_source, m_sourceSchema, tables);
        m_columnsRead = QSet<QString>(tables.cbegin(), tables.cend());
    } catch (const std::exception &) {
        if (!m_source.isConnected())
            throw;
        m_columns.clear();
        m_columnsRead.clear();
    }
}

void TableTransfer::setDumpTarget()
{
    m_dumper.HoldBackKinds = kNeedOtherTables;
    m_dumper.SchemaNames = QStringList{m_sourceSchema};
    m_dumper.TargetSchema = m_sourceSchema == m_targetSchema ? QString() : m_targetSchema;
    m_dumper.GenerateHeader = false;
}

const TableTransfer::CopyColumns &TableTransfer::columnsOf(const QString &table)
{
    if (!m_columnsRead.contains(table)) {
        m_columns.insert(table, ReadCopyColumns(m_source, m_sourceSchema, {table}).value(table));
        m_columnsRead.insert(table);
    }
    return m_columns[table];
}

// The definitions make the table from the source's.
bool TableTransfer::makesTables() const { return Definitions && m_dumper.ObjectTypes.testFlag(doTables); }

qint64 TableTransfer::copyRows(const QString &table)
{
    const RowCopyStatements copy =
        PlanRowCopy(m_source, m_sourceSchema, table, columnsOf(table), m_target, m_targetSchema, table, makesTables());
    // views have no rows of their own; a partitioned table's rows travel with their partitions
    if (!copy.holdsRows())
        return 0;
    refuseLockWaits(table, copy.oid);
    return CopyRowsBetween(m_source, copy.copyOut, m_target, copy.copyIn, Cancelled);
}

qint64 TableTransfer::transfer(const QStringList &unit)
{
    m_dumper.TableNames = unit;
    setDumpTarget();
    QString before, after;
    if (Definitions) {
        // the definitions before the rows and what follows them, from one read of the catalog
        m_dumper.Mode = Rows ? dmAll : dmSchema;
        m_dumper.BackupAroundRows(before, after);
    } else {
        m_dumper.Mode = dmData;
        m_dumper.Section = dsPostData;
        after = m_dumper.Backup();
        m_dumper.Section = dsAll;
    }
    const QVector<HeldBackObject> heldBack = m_dumper.HeldBack;
    // the tables the transfer replaces go together, with the first unit that arrives
    if (!m_pendingDrops.isEmpty())
        before = m_pendingDrops + before;

    qint64 rows = 0;
    refuseTransferOntoItself();
    refuseLockWaits(unit.first(), QString());
    // A table made here from the source's definition of built-in types takes the source's rows
    // as they are: the target hears of it once, its whole script with the rows in the middle,
    // while the source reads the rows. (Between two sessions of one database the source's read
    // waits until the target's locks are known: the steps one by one.)
    std::optional<RowCopyStatements> known;
    if (Rows && makesTables() && unit.size() == 1 && !sameDatabase()) {
        const CopyColumns &read = columnsOf(unit.first());
        if (read.madeAlike && !read.names.isEmpty())
            known = PlanRowCopy(m_source, m_sourceSchema, unit.first(), read, m_target, m_targetSchema, unit.first(), true);
    }
    bool reading = false;   // the source's COPY began and its rows were not taken
    try {
        if (known) {
            StartCopyOut(m_source, known->copyOut);
            reading = true;
            RunScriptInOneTrip(m_target,
                               QStringLiteral("BEGIN;\n") + before + QStringLiteral(";\n") + known->copyIn + QStringLiteral(";\n") +
                                   after + QStringLiteral(";\nCOMMIT"),
                               nullptr, [&] {
                                   reading = false;
                                   rows = RelayStartedCopy(m_source, m_target, Cancelled);
                               });
        } else {
            // the target hears of the unit's transaction with the definitions, the rows of each
            // table, and what follows them with the commit
            RunScriptInOneTrip(m_target, QStringLiteral("BEGIN;\n") + before);
            if (Rows)
                for (const QString &table : unit)
                    rows += copyRows(table);
            if (Cancelled && Cancelled())
                throw ToolCancelled();
            RunScriptInOneTrip(m_target, after + QStringLiteral(";\nCOMMIT"));
        }
    } catch (...) {
        if (reading)
            AbandonCopyOut(m_source, Cancelled);
        if (m_target.isConnected() && m_target.inTransaction())
            m_target.rollback();
        if (Cancelled && Cancelled())
            throw ToolCancelled();   // the rows were stopped for it: the cancel is what happened
        throw;
    }
    m_pendingDrops.clear();
    m_heldBack += heldBack;
    return rows;
}

QVector<TableTransfer::NotMade> TableTransfer::makeHeldBack()
{
    const QVector<HeldBackObject> objects = std::exchange(m_heldBack, {});
    if (objects.isEmpty())
        return {};
    // the statements name the target schema's tables as its search path finds them
    const QString path = QStringLiteral("SET search_path = ") + quoteIdent(m_targetSchema) + QStringLiteral(";\n");
    QString all;
    for (const HeldBackObject &o : objects)
        all += o.createSql;
    try {
        RunScriptInOneTrip(m_target, QStringLiteral("BEGIN;\n") + path + all + QStringLiteral("COMMIT"));
        return {};
    } catch (const PgError &) {
        if (!m_target.isConnected()) {
            m_heldBack = objects;   // none was made
            throw;
        }
        if (m_target.inTransaction())
            m_target.rollback();
    }
    // one at a time, to make all that can be made and name the others
    QVector<NotMade> notMade;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const HeldBackObject &o = objects[i];
        if (Cancelled && Cancelled())
            throw ToolCancelled();
        try {
            RunScriptInOneTrip(m_target, path + o.createSql);
        } catch (const PgError &e) {
            if (!m_target.isConnected()) {
                m_heldBack = objects.mid(i);   // this one and those after it were not made
                throw;
            }
            if (m_target.inTransaction())
                m_target.rollback();
            notMade << NotMade{heldBackName(o), o.table.isEmpty() ? o.name : o.table, QString::fromUtf8(e.what())};
        }
    }
    return notMade;
}

QStringList TableTransfer::tablesHeldBack() const
{
    QStringList tables;
    for (const HeldBackObject &o : m_heldBack) {
        const QString table = o.table.isEmpty() ? o.name : o.table;
        if (!tables.contains(table))
            tables << table;
    }
    return tables;
}

} // namespace qv
