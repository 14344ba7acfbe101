#include "tabledatacomparer.h"

#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"
#include "platform/store/atomicfile.h"
#include "sortedrowstream.h"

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
};

QVector<Column> readColumns(PgConnection &connection, const QString &schema, const QString &table)
{
    PgQuery q(&connection);
    q.setParamCheck(false);
    q.setSQL(QStringLiteral(
        "SELECT a.attname, a.attgenerated <> '', a.attidentity = 'a', "
        "COALESCE(a.attnum = ANY (i.indkey), false), a.atttypid IN (20, 21, 23) "
        "FROM pg_attribute a LEFT JOIN pg_index i ON i.indrelid = a.attrelid AND i.indisprimary "
        "WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"));
    q.setPositionalParams({qualified(schema, table)});
    q.open();
    QVector<Column> columns;
    for (; !q.eof(); q.next())
        columns.append({q.fieldText(0), q.fieldText(1) == QLatin1String("t"), q.fieldText(2) == QLatin1String("t"),
                        q.fieldText(3) == QLatin1String("t"), q.fieldText(4) == QLatin1String("t")});
    return columns;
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
    QStringList names;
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
    const QVector<SortColumn> &order = key.isEmpty() ? all : key;
    SortedRowStream masterRows(*MasterConnection, qualified(MasterSchema, MasterTableName), names, order,
                               OnProgressUpdateMaster);
    SortedRowStream targetRows(*TargetConnection, table, names, order, OnProgressUpdateTarget);

    QStringList quoted;
    for (const QString &n : names)
        quoted << quoteIdent(n);
    const QString columnList = quoted.join(QStringLiteral(", "));
    const QString overriding = identityAlways.contains(true) ? QStringLiteral(" OVERRIDING SYSTEM VALUE") : QString();
    QStringList deletes, updates, inserts;
    auto insert = [&] {
        QStringList values;
        for (int f = 0; f < names.size(); ++f)
            values << literal(masterRows, f);
        inserts << QStringLiteral("INSERT INTO %1 (%2)%3 VALUES (%4);")
                       .arg(table, columnList, overriding, values.join(QStringLiteral(", ")));
        ++m_inserted;
    };
    // the target's current row: its key, or every column for a keyless table
    auto where = [&] {
        QStringList parts;
        for (const SortColumn &s : order) {
            const QString v = targetRows.text(s.field);
            parts << (v.isNull() ? quoted.at(s.field) + QStringLiteral(" IS NULL")
                                 : quoted.at(s.field) + (key.isEmpty() ? QStringLiteral("::text = ") : QStringLiteral(" = ")) +
                                       quoteLiteral(v));
        }
        return parts.join(QStringLiteral(" AND "));
    };

    while (!masterRows.atEnd() || !targetRows.atEnd()) {
        const int c = masterRows.atEnd()   ? 1
                      : targetRows.atEnd() ? -1
                                           : SortedRowStream::compare(masterRows, targetRows, order);
        if (c < 0) {
            insert();
            masterRows.next();
        } else if (c > 0 && !key.isEmpty()) {
            deletes << QStringLiteral("DELETE FROM %1 WHERE %2;").arg(table, where());
            ++m_deleted;
            targetRows.next();
        } else if (c > 0) {
            // equal rows of a keyless table are adjacent: one statement for the whole run
            const QString condition = where();
            int n = 0;
            do {
                ++n;
                targetRows.next();
            } while (!targetRows.atEnd() && targetRows.sameAsPrevious());
            deletes << QStringLiteral("DELETE FROM %1 WHERE ctid IN (SELECT ctid FROM %1 WHERE %2 LIMIT %3);")
                           .arg(table, condition, QString::number(n));
            m_deleted += n;
        } else if (!key.isEmpty()) {
            QStringList sets;
            for (int f = 0; f < names.size(); ++f)
                if (compareCells(masterRows.cell(f), targetRows.cell(f), false) != 0)
                    sets << quoted.at(f) + QStringLiteral(" = ") + literal(masterRows, f);
            if (!sets.isEmpty()) {
                updates << QStringLiteral("UPDATE %1 SET %2 WHERE %3;").arg(table, sets.join(QStringLiteral(", ")), where());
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
                const QString condition = where();
                int n = 0;
                do {
                    ++n;
                    targetRows.next();
                } while (!targetRows.atEnd() && targetRows.sameAsPrevious());
                deletes << QStringLiteral("DELETE FROM %1 WHERE ctid IN (SELECT ctid FROM %1 WHERE %2 LIMIT %3);")
                               .arg(table, condition, QString::number(n));
                m_deleted += n;
            }
            // both with more copies: the next turn compares them again as equal
        }
    }
    targetRows.finish();
    masterRows.finish();
    m_script << deletes << updates << inserts;

    if (!ScriptFileName.isEmpty())
        writeFileAtomically(ScriptFileName, m_script.join(QLatin1Char('\n')).toUtf8(), false);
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
