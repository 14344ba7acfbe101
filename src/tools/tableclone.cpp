/*
 * Copies a table under a new name into a target schema, along with its whole partition tree if it
 * has one. readTree() reads the table and its partitions from the source catalog and rejects
 * partitions it cannot copy. It also notes which relations hold rows and gives each relation a new
 * name, clipped to the identifier limit and made unique. copy() reads in one repeatable-read
 * snapshot: PgDumper's definitions, split around the rows, are run on the target, with each
 * row-holding table moved by COPY in between. The target transaction is left open for the caller,
 * and cancellation is checked between statements and between tables.
 */
#include "tableclone.h"
#include "copyrelay.h"
#include "tabletransfer.h"

#include "catalog/pgdumper.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"
#include "platform/db/pgscript.h"
#include "platform/db/pgtoolrun.h"

#include <QHash>
#include <QSet>
#include <stdexcept>

namespace qv {

namespace {

// The partitions of a table at every level, parents first: name, schema, kind.
const QString kPartitionTree = QStringLiteral(
    "SELECT c.relname, n.nspname, c.relkind FROM pg_catalog.pg_class p"
    " JOIN pg_catalog.pg_namespace pn ON pn.oid = p.relnamespace"
    " CROSS JOIN LATERAL pg_catalog.pg_partition_tree(p.oid) t"
    " JOIN pg_catalog.pg_class c ON c.oid = t.relid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE pn.nspname = :schema AND p.relname = :name AND t.relid <> p.oid"
    " ORDER BY t.level, c.relname");

// Only used to tell a plain table ('r'), which holds rows itself, from other kinds.
const QString kRelationKind = QStringLiteral(
    "SELECT c.relkind FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE n.nspname = :schema AND c.relname = :name");

// The longest start of `name` the server keeps of an identifier (63 bytes, whole characters).
QString clipped(const QString &name, qsizetype bytes)
{
    // Drops characters from the end until the UTF-8 form fits. A trailing low surrogate is dropped
    // together with its high surrogate, so no half pair is left; for example, 70 ASCII characters
    // keep their first 63.
    QString kept = name;
    while (kept.toUtf8().size() > bytes)
        kept.chop(kept.size() >= 2 && kept.at(kept.size() - 1).isLowSurrogate() ? 2 : 1);
    return kept;
}

constexpr qsizetype kIdentifierBytes = 63;

} // namespace

TableClone::TableClone(PgConnection &source, PgConnection &target, const QString &schema, const QString &table,
                       const QString &targetSchema, const QString &targetName)
    : m_source(source), m_target(target), m_schema(schema), m_table(table), m_targetSchema(targetSchema),
      m_targetName(targetName)
{
}

// A name assigned by readTree comes first. Without one, with table "orders" and new name
// "archive", "orders_p1" gets "archive_p1" and "misc" gets "archive_misc".
QString TableClone::newName(const QString &table) const
{
    if (const auto found = m_newNames.constFind(table); found != m_newNames.cend())
        return *found;
    if (table == m_table)
        return m_targetName;
    if (table.startsWith(m_table))
        return m_targetName + table.mid(m_table.size());
    return m_targetName + QLatin1Char('_') + table;
}

void TableClone::readTree()
{
    // Restarts the lists. A partitioned parent ('p') is listed but holds no rows of its own.
    m_tables = QStringList{m_table};
    m_holdRows.clear();
    PgQuery kind(&m_source);
    kind.setSQL(kRelationKind);
    kind.setParam(QStringLiteral("schema"), m_schema);
    kind.setParam(QStringLiteral("name"), m_table);
    kind.open();
    if (kind.eof())
        throw std::runtime_error((QStringLiteral("Table ") + qualified(m_schema, m_table) + QStringLiteral(" was not found.")).toStdString());
    if (kind.fieldText(0) == QLatin1String("r"))
        m_holdRows << m_table;
    kind.close();

    PgQuery tree(&m_source);
    tree.setSQL(kPartitionTree);
    tree.setParam(QStringLiteral("schema"), m_schema);
    tree.setParam(QStringLiteral("name"), m_table);
    tree.open();
    tree.fetchAll();
    // Rows come parents first, by level and then by name, so the numbering below follows that
    // order.
    for (qint64 r = 0; r < tree.fetchedCount(); ++r) {
        const QString name = tree.value(r, 0), schema = tree.value(r, 1), relkind = tree.value(r, 2);
        if (schema != m_schema)
            throw std::runtime_error((QStringLiteral("Partition ") + qualified(schema, name) + QStringLiteral(" of table ") +
                                      qualified(m_schema, m_table) +
                                      QStringLiteral(" is in another schema: a clone copies the partitions of the table's own "
                                                     "schema only, and its rows would be missing."))
                                         .toStdString());
        if (relkind != QLatin1String("r") && relkind != QLatin1String("p"))
            throw std::runtime_error((QStringLiteral("Partition ") + qualified(schema, name) + QStringLiteral(" of table ") +
                                      qualified(m_schema, m_table) +
                                      QStringLiteral(" is not a table of this database (a foreign table): a clone cannot copy it."))
                                         .toStdString());
        m_tables << name;
        if (relkind == QLatin1String("r"))
            m_holdRows << name;
    }
    tree.close();
    // names the server would take for one: a later table of the tree is numbered on
    m_newNames.clear();
    QSet<QString> taken;
    // When a clipped name is already taken, "_2", "_3" and so on are tried, each on a stem clipped
    // further to leave room. For example, a second table whose name clips to the same 63 bytes
    // becomes its first 61 bytes plus "_2".
    for (const QString &table : std::as_const(m_tables)) {
        const QString wanted = newName(table);
        QString name = clipped(wanted, kIdentifierBytes);
        for (int n = 2; taken.contains(name); ++n) {
            const QString suffix = QLatin1Char('_') + QString::number(n);
            name = clipped(wanted, kIdentifierBytes - suffix.size()) + suffix;
        }
        taken.insert(name);
        m_newNames.insert(table, name);
    }
    m_treeRead = true;
}

// Checks for cancellation before each statement, so a cancel stops the script between statements.
void TableClone::runStatements(const QString &script)
{
    for (const ScriptStatement &statement : splitScript(script)) {
        if (cancelled())
            throw ToolCancelled();
        m_target.executeCommand(statement.text);
    }
}

qint64 TableClone::copy()
{
    // the definitions, the rows and the sequence positions are read in one snapshot
    m_source.executeCommand(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    if (!m_treeRead)
        readTree();
    // Passed to the dumper, so that the definitions name the new tables.
    QHash<QString, QString> names;
    for (const QString &table : std::as_const(m_tables))
        names.insert(table, newName(table));

    PgDumper dump(m_source);
    dump.ObjectTypes = doTables;
    dump.GenerateHeader = false;
    dump.AddDrop = false;   // never drop a table that already has a new name
    dump.Mode = Rows ? dmAll : dmSchema;
    dump.SchemaNames = QStringList{m_schema};
    dump.TableNames = m_tables;
    dump.TargetSchema = m_targetSchema;
    dump.TargetTableNames = names;
    dump.ReferencesStayInSource = true;   // the copy points at the same tables as its original
    QString before, after;
    dump.BackupAroundRows(before, after);
    if (cancelled())
        throw ToolCancelled();

    // Never committed here. Any throw after this point leaves the target transaction open for the
    // caller to roll back.
    m_target.startTransaction();
    runStatements(before);
    qint64 rows = 0;
    if (Rows)
        for (const QString &table : std::as_const(m_holdRows)) {
            if (cancelled())
                throw ToolCancelled();
            const RowCopyStatements statements = PlanRowCopy(m_source, m_schema, table, m_target, m_targetSchema, names.value(table));
            rows += CopyRowsBetween(m_source, statements.copyOut, m_target, statements.copyIn, Cancelled);
        }
    m_source.rollback();   // the read ends: the source holds no lock while the copy gets its keys
    runStatements(after);
    if (cancelled())
        throw ToolCancelled();
    // The total rows copied, which is 0 when Rows is false.
    return rows;
}

} // namespace qv
