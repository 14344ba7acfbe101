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

namespace qv {

namespace {

struct Column {
    QString name;
    bool generated = false;
    bool identityAlways = false;
    bool primaryKey = false;
    bool integer = false;
    // the type's name as any session reads it (schema-qualified unless built in)
    QString type;
};

QVector<Column> readColumns(PgConnection &connection, const QString &schema, const QString &table)
{
    PgQuery q(&connection);
    q.setParamCheck(false);
    q.setSQL(QStringLiteral(
        "SELECT a.attname, a.attgenerated <> '', a.attidentity = 'a', "
        "COALESCE(a.attnum = ANY (i.indkey), false), a.atttypid IN (20, 21, 23), "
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
                        q.fieldText(3) == QLatin1String("t"), q.fieldText(4) == QLatin1String("t"), q.fieldText(5)});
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

QString literal(const SortedRowStream &rows, int field)
{
    const QString v = rows.text(field);
    return v.isNull() ? QStringLiteral("NULL") : quoteLiteral(v);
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

    // the columns written: the master's that the target has too, not computed on either side
    QHash<QString, Column> targetColumns;
    for (const Column &c : target)
        targetColumns.insert(c.name, c);
    QStringList names, targetTypes;
    QVector<bool> identityAlways;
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
    SortedRowStream masterRows(*MasterConnection, masterTable, masterOwnRows, names, order, OnProgressUpdateMaster);
    SortedRowStream targetRows(*TargetConnection, table, targetOwnRows, names, order, OnProgressUpdateTarget);

    QStringList quoted;
    for (const QString &n : names)
        quoted << quoteIdent(n);
    const QString columnList = quoted.join(QStringLiteral(", "));
    const QString overriding = identityAlways.contains(true) ? QStringLiteral(" OVERRIDING SYSTEM VALUE") : QString();
    // each kind apart, written in order at the end: deletes free keys the inserts reuse
    ScriptSpool deletes, updates, inserts;
    auto insert = [&] {
        QStringList values;
        for (int f = 0; f < names.size(); ++f)
            values << literal(masterRows, f);
        inserts.append(QStringLiteral("INSERT INTO %1 (%2)%3 VALUES (%4);")
                           .arg(table, columnList, overriding, values.join(QStringLiteral(", "))));
        ++m_inserted;
    };
    // The target's current row: its key, or every column for a keyless table. Not every type
    // has an equality operator, so a keyless row is matched on text forms: both made in the
    // session that runs the script (whose output settings may differ from ours), compared
    // byte by byte whatever the column's collation.
    auto where = [&] {
        QStringList parts;
        for (const SortColumn &s : order) {
            const QString v = targetRows.text(s.field);
            const QString &column = quoted.at(s.field);
            if (v.isNull())
                // a composite value whose fields are all NULL IS NULL too; its text is not
                parts << column + (key.isEmpty() ? QStringLiteral("::text IS NULL") : QStringLiteral(" IS NULL"));
            else if (key.isEmpty())
                parts << column + QStringLiteral("::text COLLATE \"C\" = ") + quoteLiteral(v) + QStringLiteral("::") +
                             targetTypes.at(s.field) + QStringLiteral("::text");
            else
                parts << column + QStringLiteral(" = ") + quoteLiteral(v);
        }
        return parts.join(QStringLiteral(" AND "));
    };

    // The target's current keyless row and the equal rows after it go, in one statement (a row
    // address repeats from one partition to the next, hence the table oid)
    auto deleteTargetRun = [&] {
        const QString condition = where();
        int n = 0;
        do {
            ++n;
            targetRows.next();
        } while (!targetRows.atEnd() && targetRows.sameAsPrevious());
        deletes.append(
            QStringLiteral("DELETE FROM %1 WHERE (tableoid, ctid) IN (SELECT tableoid, ctid FROM %1 WHERE %2 LIMIT %3);")
                .arg(changed, condition, QString::number(n)));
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
            deletes.append(QStringLiteral("DELETE FROM %1 WHERE %2;").arg(changed, where()));
            ++m_deleted;
            targetRows.next();
        } else if (c > 0) {
            deleteTargetRun();   // equal rows of a keyless table are adjacent
        } else if (!key.isEmpty()) {
            QStringList sets;
            for (int f = 0; f < names.size(); ++f)
                if (compareCells(masterRows.cell(f), targetRows.cell(f), false) != 0)
                    sets << quoted.at(f) + QStringLiteral(" = ") + literal(masterRows, f);
            if (!sets.isEmpty()) {
                updates.append(
                    QStringLiteral("UPDATE %1 SET %2 WHERE %3;").arg(changed, sets.join(QStringLiteral(", ")), where()));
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
    deletes.append(updates);
    deletes.append(inserts);
    if (ScriptOutput)
        ScriptOutput->append(deletes);
    else
        m_script = deletes.lines();

    if (!ScriptFileName.isEmpty()) {
        QSaveFile file(ScriptFileName);
        if (!file.open(QIODevice::WriteOnly) || !deletes.copyTo(file) || !file.commit())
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
