#include "tabledatacomparer.h"

#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"
#include "platform/db/pgtoolrun.h"
#include "platform/store/atomicfile.h"
#include "scriptspool.h"
#include "sortedrowstream.h"

#include <QSaveFile>

#include <QHash>
#include <QVector>

#include <string>
#include <string_view>
#include <vector>

namespace qv {

namespace {

struct Column {
    QString name;
    bool generated = false;
    bool identityAlways = false;
    bool primaryKey = false;
    bool integer = false;
    bool notNull = false;
    // the type's name as any session reads it (schema-qualified unless built in)
    QString type;
};

QVector<Column> readColumns(PgConnection &connection, const QString &schema, const QString &table)
{
    PgQuery q(&connection);
    q.setParamCheck(false);
    q.setSQL(QStringLiteral(
        "SELECT a.attname, a.attgenerated <> '', a.attidentity = 'a', "
        "COALESCE(a.attnum = ANY (i.indkey), false), a.atttypid IN (20, 21, 23), a.attnotnull, "
        "CASE WHEN t.typnamespace = 'pg_catalog'::regnamespace THEN format_type(a.atttypid, a.atttypmod) "
        "ELSE quote_ident(tn.nspname) || '.' || quote_ident(t.typname) END "
        "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid JOIN pg_namespace tn ON tn.oid = t.typnamespace "
        "LEFT JOIN pg_index i ON i.indrelid = a.attrelid AND i.indisprimary "
        "WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"));
    q.setPositionalParams({qualified(schema, table)});
    q.open();
    QVector<Column> columns;
    for (; !q.eof(); q.next())
        columns.append({q.fieldText(0), q.fieldText(1) == QLatin1String("t"), q.fieldText(2) == QLatin1String("t"),
                        q.fieldText(3) == QLatin1String("t"), q.fieldText(4) == QLatin1String("t"),
                        q.fieldText(5) == QLatin1String("t"), q.fieldText(6)});
    return columns;
}

// A partitioned table's rows are its partitions'; any other table's are its own, not those of
// the tables that inherit from it.
bool partitioned(PgConnection &connection, const QString &table)
{
    PgQuery q(&connection);
    q.setParamCheck(false);
    q.setSQL(QStringLiteral("SELECT relkind = 'p' FROM pg_class WHERE oid = to_regclass($1)"));
    q.setPositionalParams({table});
    q.open();
    return !q.eof() && q.fieldText(0) == QLatin1String("t");
}

// Statements are written as UTF-8 bytes straight from the rows' bytes: no value is decoded
// into a QString and encoded back. The quoting is quoteLiteral()'s, byte for byte.
void appendQuoted(std::string &out, std::string_view value)
{
    const bool backslash = value.find('\\') != std::string_view::npos;
    out += backslash ? "E'" : "'";
    for (const char c : value) {
        if (c == '\'' || (backslash && c == '\\'))
            out += c;
        out += c;
    }
    out += '\'';
}

void appendLiteral(std::string &out, const CellView &value)
{
    if (value)
        appendQuoted(out, *value);
    else
        out += "NULL";
}

std::string utf8(const QString &text) { return text.toStdString(); }

// The columns written (the master's that the target has too, computed on neither side) and the
// order both sides' rows are merged in: the target's key, or every column for a keyless table.
struct ColumnPlan {
    QStringList names, targetTypes;
    QVector<bool> identityAlways, masterNotNull, targetNotNull;
    QVector<SortColumn> key, all;

    const QVector<SortColumn> &order() const { return key.isEmpty() ? all : key; }
    // each side's query knows its own NOT NULL columns; the order is the same
    QVector<SortColumn> orderFor(const QVector<bool> &notNull) const
    {
        QVector<SortColumn> sideOrder = order();
        for (SortColumn &s : sideOrder)
            s.notNull = notNull.at(s.field);
        return sideOrder;
    }
};

ColumnPlan planColumns(const QVector<Column> &master, const QVector<Column> &target)
{
    QHash<QString, Column> targetColumns;
    for (const Column &c : target)
        targetColumns.insert(c.name, c);
    ColumnPlan plan;
    for (const Column &c : master) {
        const auto t = targetColumns.constFind(c.name);
        if (t == targetColumns.cend() || c.generated || t->generated)
            continue;
        const SortColumn column{int(plan.names.size()), c.integer && t->integer};
        if (t->primaryKey)
            plan.key << column;
        plan.all << SortColumn{column.field, false};
        plan.identityAlways << t->identityAlways;
        plan.masterNotNull << c.notNull;
        plan.targetNotNull << t->notNull;
        plan.targetTypes << t->type;
        plan.names << c.name;
    }
    int targetKeySize = 0;
    for (const Column &c : target)
        targetKeySize += c.primaryKey;
    if (plan.key.size() != targetKeySize)
        plan.key.clear();   // the target's key is not among the columns written: rows as a multiset
    return plan;
}

// Writes the statements that make the target's rows the master's, from the two streams' current
// rows: each kind in a spool of its own, written in order at the end (deletes free keys the
// inserts reuse). Statements are built in reused buffers: no allocation per row.
class RowDiffWriter {
public:
    struct Counts {
        int &inserted, &updated, &deleted;
    };

    RowDiffWriter(const ColumnPlan &plan, const QString &table, const QString &changed, SortedRowStream &master,
                  SortedRowStream &target, Counts counts)
        : m_plan(plan), m_master(master), m_target(target), m_counts(counts), m_changed(utf8(changed))
    {
        QStringList quotedNames;
        for (int f = 0; f < plan.names.size(); ++f) {
            quotedNames << quoteIdent(plan.names.at(f));
            m_quoted.push_back(utf8(quotedNames.last()));
            m_types.push_back(utf8(plan.targetTypes.at(f)));
        }
        m_insertHead = "INSERT INTO " + utf8(table) + " (" + utf8(quotedNames.join(QStringLiteral(", "))) + ")" +
                       (plan.identityAlways.contains(true) ? " OVERRIDING SYSTEM VALUE" : "") + " VALUES (";
    }

    ScriptSpool deletes, updates, inserts;

    // The master's current row.
    void insertMasterRow()
    {
        m_statement = m_insertHead;
        for (int f = 0; f < m_plan.names.size(); ++f) {
            if (f > 0)
                m_statement += ", ";
            appendLiteral(m_statement, m_master.cell(f));
        }
        m_statement += ");";
        inserts.appendUtf8(m_statement);
        ++m_counts.inserted;
    }

    // The target's current row, found by its key.
    void deleteTargetRow()
    {
        m_statement.assign("DELETE FROM ").append(m_changed).append(" WHERE ");
        appendWhere(m_statement);
        m_statement += ';';
        deletes.appendUtf8(m_statement);
        ++m_counts.deleted;
    }

    // The target's current keyless row and the equal rows after it go, in one statement (a row
    // address repeats from one partition to the next, hence the table oid); moves past them.
    void deleteTargetRun()
    {
        m_condition.clear();
        appendWhere(m_condition);
        int n = 0;
        do {
            ++n;
            m_target.next();
        } while (!m_target.atEnd() && m_target.sameAsPrevious());
        m_statement.assign("DELETE FROM ").append(m_changed);
        m_statement.append(" WHERE (tableoid, ctid) IN (SELECT tableoid, ctid FROM ").append(m_changed);
        m_statement.append(" WHERE ").append(m_condition).append(" LIMIT ").append(std::to_string(n)).append(");");
        deletes.appendUtf8(m_statement);
        m_counts.deleted += n;
    }

    // A key on both sides: the columns whose values differ are set, if any.
    void updateTargetRow()
    {
        bool differs = false;
        for (int f = 0; f < m_plan.names.size(); ++f) {
            const CellView value = m_master.cell(f);
            if (compareCells(value, m_target.cell(f), false) == 0)
                continue;
            if (!differs)
                m_statement.assign("UPDATE ").append(m_changed).append(" SET ");
            else
                m_statement += ", ";
            differs = true;
            m_statement += m_quoted[size_t(f)];
            m_statement += " = ";
            appendLiteral(m_statement, value);
        }
        if (!differs)
            return;
        m_statement += " WHERE ";
        appendWhere(m_statement);
        m_statement += ';';
        updates.appendUtf8(m_statement);
        ++m_counts.updated;
    }

private:
    // The target's current row: its key, or every column for a keyless table. Not every type
    // has an equality operator, so a keyless row is matched on text forms: both made in the
    // session that runs the script (whose output settings may differ from ours), compared
    // byte by byte whatever the column's collation.
    void appendWhere(std::string &out) const
    {
        const bool keyless = m_plan.key.isEmpty();
        bool first = true;
        for (const SortColumn &s : m_plan.order()) {
            if (!first)
                out += " AND ";
            first = false;
            const CellView v = m_target.cell(s.field);
            out += m_quoted[size_t(s.field)];
            if (!v) {
                // a composite value whose fields are all NULL IS NULL too; its text is not
                out += keyless ? "::text IS NULL" : " IS NULL";
            } else if (keyless) {
                out += "::text COLLATE \"C\" = ";
                appendQuoted(out, *v);
                out += "::";
                out += m_types[size_t(s.field)];
                out += "::text";
            } else {
                out += " = ";
                appendQuoted(out, *v);
            }
        }
    }

    const ColumnPlan &m_plan;
    SortedRowStream &m_master, &m_target;
    Counts m_counts;
    std::vector<std::string> m_quoted, m_types;
    std::string m_changed, m_insertHead;
    std::string m_statement, m_condition;
};

// Walks both sorted streams to their ends, writing what turns the target's rows into the
// master's; asks `cancelled` now and then.
void mergeRows(SortedRowStream &master, SortedRowStream &target, const ColumnPlan &plan, RowDiffWriter &writer,
               const std::function<bool()> &cancelled)
{
    const bool keyless = plan.key.isEmpty();
    int untilCancelCheck = 0;
    while (!master.atEnd() || !target.atEnd()) {
        if (++untilCancelCheck == 1024) {
            untilCancelCheck = 0;
            if (cancelled && cancelled())
                throw ToolCancelled();
        }
        const int c = master.atEnd()   ? 1
                      : target.atEnd() ? -1
                                       : SortedRowStream::compare(master, target, plan.order());
        if (c < 0) {
            writer.insertMasterRow();
            master.next();
        } else if (c > 0 && !keyless) {
            writer.deleteTargetRow();
            target.next();
        } else if (c > 0) {
            writer.deleteTargetRun();   // equal rows of a keyless table are adjacent
        } else if (!keyless) {
            writer.updateTargetRow();
            master.next();
            target.next();
        } else {
            // a row on both sides: pair the copies off; the rest of the longer run differs
            master.next();
            target.next();
            const bool moreMaster = !master.atEnd() && master.sameAsPrevious();
            const bool moreTarget = !target.atEnd() && target.sameAsPrevious();
            if (moreMaster && !moreTarget) {
                while (!master.atEnd() && master.sameAsPrevious()) {
                    writer.insertMasterRow();
                    master.next();
                }
            } else if (moreTarget && !moreMaster) {
                writer.deleteTargetRun();
            }
            // both with more copies: the next turn compares them again as equal
        }
    }
}

} // namespace

bool TTableDataComparer::CompareTables()
{
    m_script.clear();
    m_inserted = m_updated = m_deleted = 0;
    auto fail = [this](const QString &message) {
        if (OnErrorMessage)
            OnErrorMessage(message);
        return false;
    };
    const QVector<Column> master = readColumns(*MasterConnection, MasterSchema, MasterTableName);
    if (master.isEmpty())
        return fail(QStringLiteral("Table %1 was not found").arg(qualified(MasterSchema, MasterTableName)));
    const QVector<Column> target = readColumns(*TargetConnection, TargetSchema, TargetTableName);
    if (target.isEmpty())
        return fail(QStringLiteral("Table %1 was not found").arg(qualified(TargetSchema, TargetTableName)));
    const ColumnPlan plan = planColumns(master, target);
    if (plan.names.isEmpty())
        return fail(QStringLiteral("Tables %1 and %2 have no column in common").arg(MasterTableName, TargetTableName));

    const QString table = qualified(TargetSchema, TargetTableName);
    const QString masterTable = qualified(MasterSchema, MasterTableName);
    const bool masterOwnRows = !partitioned(*MasterConnection, masterTable);
    const bool targetOwnRows = !partitioned(*TargetConnection, table);
    // two connections are read at once, each ahead of the merge; one shared is read in turn
    const bool fetchAhead = MasterConnection != TargetConnection;
    SortedRowStream masterRows(*MasterConnection, masterTable, masterOwnRows, plan.names,
                               plan.orderFor(plan.masterNotNull), OnProgressUpdateMaster, fetchAhead);
    SortedRowStream targetRows(*TargetConnection, table, targetOwnRows, plan.names, plan.orderFor(plan.targetNotNull),
                               OnProgressUpdateTarget, fetchAhead);
    // what DELETE and UPDATE act on
    const QString changed = targetOwnRows ? QStringLiteral("ONLY ") + table : table;
    RowDiffWriter writer(plan, table, changed, masterRows, targetRows, {m_inserted, m_updated, m_deleted});
    mergeRows(masterRows, targetRows, plan, writer, Cancelled);
    targetRows.finish();
    masterRows.finish();
    writeScript({&writer.deletes, &writer.updates, &writer.inserts});
    return true;
}

void TTableDataComparer::writeScript(std::initializer_list<ScriptSpool *> sections)
{
    for (ScriptSpool *section : sections) {
        if (ScriptOutput)
            ScriptOutput->append(*section);
        else
            m_script += section->lines();
    }
    if (!ScriptFileName.isEmpty()) {
        QSaveFile file(ScriptFileName);
        bool written = file.open(QIODevice::WriteOnly);
        for (ScriptSpool *section : sections)
            written = written && section->copyTo(file);
        if (!written || !file.commit())
            throw FileError(QStringLiteral("The script could not be written to %1: %2")
                                .arg(ScriptFileName, file.errorString())
                                .toStdString());
    }
    if (!BlobFileName.isEmpty())
        writeFileAtomically(BlobFileName,
                            QStringLiteral("%1 : %2\ninserted %3\nupdated %4\ndeleted %5\n")
                                .arg(qualified(MasterSchema, MasterTableName), qualified(TargetSchema, TargetTableName),
                                     QString::number(m_inserted), QString::number(m_updated),
                                     QString::number(m_deleted))
                                .toUtf8(),
                            false);
}

} // namespace qv
