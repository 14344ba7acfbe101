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

    // the columns written: the master's that the target has too, not computed on either side
    QHash<QString, Column> targetColumns;
    for (const Column &c : target)
        targetColumns.insert(c.name, c);
    QStringList names, targetTypes;
    QVector<bool> identityAlways, masterNotNull, targetNotNull;
    QVector<SortColumn> key, all;
    for (const Column &c : master) {
        const auto t = targetColumns.constFind(c.name);
        if (t == targetColumns.cend() || c.generated || t->generated)
            continue;
        const SortColumn column{int(names.size()), c.integer && t->integer};
        if (t->primaryKey)
            key << column;
        all << SortColumn{column.field, false};
        identityAlways << t->identityAlways;
        masterNotNull << c.notNull;
        targetNotNull << t->notNull;
        targetTypes << t->type;
        names << c.name;
    }
    if (names.isEmpty())
        return fail(QStringLiteral("Tables %1 and %2 have no column in common").arg(MasterTableName, TargetTableName));
    int targetKeySize = 0;
    for (const Column &c : target)
        targetKeySize += c.primaryKey;
    if (key.size() != targetKeySize)
        key.clear();   // the target's key is not among the columns written: rows as a multiset

    const QString table = qualified(TargetSchema, TargetTableName);
    const QString masterTable = qualified(MasterSchema, MasterTableName);
    const bool masterOwnRows = !partitioned(*MasterConnection, masterTable);
    const bool targetOwnRows = !partitioned(*TargetConnection, table);
    // what DELETE and UPDATE act on
    const QString changed = targetOwnRows ? QStringLiteral("ONLY ") + table : table;
    const QVector<SortColumn> &order = key.isEmpty() ? all : key;
    // each side's query knows its own NOT NULL columns; the order is the same
    auto orderOf = [&order](const QVector<bool> &notNull) {
        QVector<SortColumn> sideOrder = order;
        for (SortColumn &s : sideOrder)
            s.notNull = notNull.at(s.field);
        return sideOrder;
    };
    // two connections are read at once, each ahead of the merge; one shared is read in turn
    const bool fetchAhead = MasterConnection != TargetConnection;
    SortedRowStream masterRows(*MasterConnection, masterTable, masterOwnRows, names, orderOf(masterNotNull),
                               OnProgressUpdateMaster, fetchAhead);
    SortedRowStream targetRows(*TargetConnection, table, targetOwnRows, names, orderOf(targetNotNull),
                               OnProgressUpdateTarget, fetchAhead);

    std::vector<std::string> quoted, types;
    QStringList quotedNames;
    for (int f = 0; f < names.size(); ++f) {
        quotedNames << quoteIdent(names.at(f));
        quoted.push_back(utf8(quotedNames.last()));
        types.push_back(utf8(targetTypes.at(f)));
    }
    const std::string tableName = utf8(table), changedName = utf8(changed);
    const std::string insertHead = "INSERT INTO " + tableName + " (" + utf8(quotedNames.join(QStringLiteral(", "))) +
                                   ")" + (identityAlways.contains(true) ? " OVERRIDING SYSTEM VALUE" : "") + " VALUES (";
    // each kind apart, written in order at the end: deletes free keys the inserts reuse
    ScriptSpool deletes, updates, inserts;
    std::string statement, condition;   // reused: no allocation per row
    auto insert = [&] {
        statement = insertHead;
        for (int f = 0; f < names.size(); ++f) {
            if (f > 0)
                statement += ", ";
            appendLiteral(statement, masterRows.cell(f));
        }
        statement += ");";
        inserts.appendUtf8(statement);
        ++m_inserted;
    };
    // The target's current row: its key, or every column for a keyless table. Not every type
    // has an equality operator, so a keyless row is matched on text forms: both made in the
    // session that runs the script (whose output settings may differ from ours), compared
    // byte by byte whatever the column's collation.
    auto where = [&](std::string &out) {
        bool first = true;
        for (const SortColumn &s : order) {
            if (!first)
                out += " AND ";
            first = false;
            const CellView v = targetRows.cell(s.field);
            out += quoted[size_t(s.field)];
            if (!v) {
                // a composite value whose fields are all NULL IS NULL too; its text is not
                out += key.isEmpty() ? "::text IS NULL" : " IS NULL";
            } else if (key.isEmpty()) {
                out += "::text COLLATE \"C\" = ";
                appendQuoted(out, *v);
                out += "::";
                out += types[size_t(s.field)];
                out += "::text";
            } else {
                out += " = ";
                appendQuoted(out, *v);
            }
        }
    };

    // The target's current keyless row and the equal rows after it go, in one statement (a row
    // address repeats from one partition to the next, hence the table oid)
    auto deleteTargetRun = [&] {
        condition.clear();
        where(condition);
        int n = 0;
        do {
            ++n;
            targetRows.next();
        } while (!targetRows.atEnd() && targetRows.sameAsPrevious());
        statement.assign("DELETE FROM ").append(changedName);
        statement.append(" WHERE (tableoid, ctid) IN (SELECT tableoid, ctid FROM ").append(changedName);
        statement.append(" WHERE ").append(condition).append(" LIMIT ").append(std::to_string(n)).append(");");
        deletes.appendUtf8(statement);
        m_deleted += n;
    };

    int untilCancelCheck = 0;
    while (!masterRows.atEnd() || !targetRows.atEnd()) {
        if (++untilCancelCheck == 1024) {
            untilCancelCheck = 0;
            if (Cancelled && Cancelled())
                throw ToolCancelled();
        }
        const int c = masterRows.atEnd()   ? 1
                      : targetRows.atEnd() ? -1
                                           : SortedRowStream::compare(masterRows, targetRows, order);
        if (c < 0) {
            insert();
            masterRows.next();
        } else if (c > 0 && !key.isEmpty()) {
            statement.assign("DELETE FROM ").append(changedName).append(" WHERE ");
            where(statement);
            statement += ';';
            deletes.appendUtf8(statement);
            ++m_deleted;
            targetRows.next();
        } else if (c > 0) {
            deleteTargetRun();   // equal rows of a keyless table are adjacent
        } else if (!key.isEmpty()) {
            bool differs = false;
            for (int f = 0; f < names.size(); ++f) {
                const CellView value = masterRows.cell(f);
                if (compareCells(value, targetRows.cell(f), false) == 0)
                    continue;
                if (!differs)
                    statement.assign("UPDATE ").append(changedName).append(" SET ");
                else
                    statement += ", ";
                differs = true;
                statement += quoted[size_t(f)];
                statement += " = ";
                appendLiteral(statement, value);
            }
            if (differs) {
                statement += " WHERE ";
                where(statement);
                statement += ';';
                updates.appendUtf8(statement);
                ++m_updated;
            }
            masterRows.next();
            targetRows.next();
        } else {
            // a row on both sides: pair the copies off; the rest of the longer run differs
            masterRows.next();
            targetRows.next();
            const bool moreMaster = !masterRows.atEnd() && masterRows.sameAsPrevious();
            const bool moreTarget = !targetRows.atEnd() && targetRows.sameAsPrevious();
            if (moreMaster && !moreTarget) {
                while (!masterRows.atEnd() && masterRows.sameAsPrevious()) {
                    insert();
                    masterRows.next();
                }
            } else if (moreTarget && !moreMaster) {
                deleteTargetRun();
            }
            // both with more copies: the next turn compares them again as equal
        }
    }
    targetRows.finish();
    masterRows.finish();
    ScriptSpool *const sections[] = {&deletes, &updates, &inserts};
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
                                .arg(qualified(MasterSchema, MasterTableName), table, QString::number(m_inserted),
                                     QString::number(m_updated), QString::number(m_deleted))
                                .toUtf8(),
                            false);
    return true;
}

} // namespace qv
