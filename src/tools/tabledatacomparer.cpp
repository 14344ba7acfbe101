#include "tabledatacomparer.h"

#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"
#include "platform/store/atomicfile.h"

#include <QHash>
#include <QSet>
#include <QVector>
#include <optional>

namespace qv {

namespace {

struct Column {
    QString name;
    bool generated = false;
    bool identityAlways = false;
    bool primaryKey = false;
};

using Value = std::optional<QString>;
using Row = QVector<Value>;

QVector<Column> readColumns(PgConnection &connection, const QString &schema, const QString &table)
{
    PgQuery q(&connection);
    q.setParamCheck(false);
    q.setSQL(QStringLiteral(
        "SELECT a.attname, a.attgenerated <> '', a.attidentity = 'a', "
        "COALESCE(a.attnum = ANY (i.indkey), false) "
        "FROM pg_attribute a LEFT JOIN pg_index i ON i.indrelid = a.attrelid AND i.indisprimary "
        "WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"));
    q.setPositionalParams({qualified(schema, table)});
    q.open();
    QVector<Column> columns;
    for (; !q.eof(); q.next())
        columns.append({q.fieldText(0), q.fieldText(1) == QLatin1String("t"), q.fieldText(2) == QLatin1String("t"),
                        q.fieldText(3) == QLatin1String("t")});
    return columns;
}

QVector<Row> readRows(PgConnection &connection, const QString &table, const QStringList &columns,
                      const std::function<void(int, int)> &progress)
{
    QStringList list;
    for (const QString &c : columns)
        list << quoteIdent(c) + QStringLiteral("::text");
    PgQuery q(&connection);
    q.setParamCheck(false);
    q.setSQL(QStringLiteral("SELECT %1 FROM %2").arg(list.join(QStringLiteral(", ")), table));
    q.open();
    q.fetchAll();
    const int count = int(q.recordCount());
    QVector<Row> rows;
    rows.reserve(count);
    for (int r = 0; r < count; ++r) {
        Row row(columns.size());
        for (int f = 0; f < columns.size(); ++f)
            if (!q.isNull(r, f))
                row[f] = q.value(r, f);
        rows.append(row);
        if (progress && (r % 500 == 0 || r == count - 1))
            progress(r + 1, count);
    }
    if (progress && count == 0)
        progress(0, 0);
    return rows;
}

QString keyOf(const Row &row, const QVector<int> &fields)
{
    QString key;
    for (int f : fields) {
        const Value &v = row.at(f);
        key += v ? QStringLiteral("V%1:").arg(v->size()) + *v : QStringLiteral("N");
    }
    return key;
}

QString literal(const Value &v) { return v ? quoteLiteral(*v) : QStringLiteral("NULL"); }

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
    QVector<int> targetKey, masterKey;
    for (const Column &c : master) {
        const auto t = targetColumns.constFind(c.name);
        if (t == targetColumns.cend() || c.generated || t->generated)
            continue;
        if (t->primaryKey)
            targetKey << int(names.size());
        if (c.primaryKey)
            masterKey << int(names.size());
        identityAlways << t->identityAlways;
        names << c.name;
    }
    if (names.isEmpty())
        return fail(QStringLiteral("Tables %1 and %2 have no column in common").arg(MasterTableName, TargetTableName));
    int targetKeySize = 0, masterKeySize = 0;
    for (const Column &c : target)
        targetKeySize += c.primaryKey;
    for (const Column &c : master)
        masterKeySize += c.primaryKey;
    QVector<int> key;   // a whole primary key among the columns written
    if (!targetKey.isEmpty() && targetKey.size() == targetKeySize)
        key = targetKey;
    else if (!masterKey.isEmpty() && masterKey.size() == masterKeySize)
        key = masterKey;

    const QString table = qualified(TargetSchema, TargetTableName);
    const QVector<Row> masterRows = readRows(*MasterConnection, qualified(MasterSchema, MasterTableName), names,
                                             OnProgressUpdateMaster);
    const QVector<Row> targetRows = readRows(*TargetConnection, table, names, OnProgressUpdateTarget);

    QStringList quoted;
    for (const QString &n : names)
        quoted << quoteIdent(n);
    const bool overriding = identityAlways.contains(true);
    auto insert = [&](const Row &row) {
        QStringList values;
        for (const Value &v : row)
            values << literal(v);
        m_script << QStringLiteral("INSERT INTO %1 (%2)%3 VALUES (%4);")
                        .arg(table, quoted.join(QStringLiteral(", ")),
                             overriding ? QStringLiteral(" OVERRIDING SYSTEM VALUE") : QString(),
                             values.join(QStringLiteral(", ")));
        ++m_inserted;
    };
    QStringList deletes, updates;

    if (!key.isEmpty()) {
        auto where = [&](const Row &row) {
            QStringList parts;
            for (int f : key)
                parts << quoted.at(f) + QStringLiteral(" = ") + literal(row.at(f));
            return parts.join(QStringLiteral(" AND "));
        };
        QHash<QString, int> masterByKey, targetByKey;
        for (int i = 0; i < masterRows.size(); ++i)
            masterByKey.insert(keyOf(masterRows.at(i), key), i);
        for (int i = 0; i < targetRows.size(); ++i)
            targetByKey.insert(keyOf(targetRows.at(i), key), i);
        for (const Row &row : targetRows)
            if (!masterByKey.contains(keyOf(row, key))) {
                deletes << QStringLiteral("DELETE FROM %1 WHERE %2;").arg(table, where(row));
                ++m_deleted;
            }
        const QSet<int> keyFields(key.cbegin(), key.cend());
        for (const Row &row : masterRows) {
            const auto t = targetByKey.constFind(keyOf(row, key));
            if (t == targetByKey.cend())
                continue;
            const Row &old = targetRows.at(*t);
            QStringList sets;
            for (int f = 0; f < row.size(); ++f)
                if (!keyFields.contains(f) && row.at(f) != old.at(f))
                    sets << quoted.at(f) + QStringLiteral(" = ") + literal(row.at(f));
            if (!sets.isEmpty()) {
                updates << QStringLiteral("UPDATE %1 SET %2 WHERE %3;").arg(table, sets.join(QStringLiteral(", ")), where(row));
                ++m_updated;
            }
        }
        m_script << deletes << updates;
        for (const Row &row : masterRows)
            if (!targetByKey.contains(keyOf(row, key)))
                insert(row);
    } else {
        // no key: rows as a multiset
        QVector<int> all;
        for (int f = 0; f < names.size(); ++f)
            all << f;
        QHash<QString, int> balance;   // master count minus target count
        QHash<QString, const Row *> sample;
        QStringList order;
        for (const Row &row : targetRows) {
            const QString k = keyOf(row, all);
            if (!sample.contains(k))
                order << k, sample.insert(k, &row);
            --balance[k];
        }
        for (const Row &row : masterRows) {
            const QString k = keyOf(row, all);
            if (!sample.contains(k))
                order << k, sample.insert(k, &row);
            ++balance[k];
        }
        for (const QString &k : order) {
            const int n = balance.value(k);
            if (n >= 0)
                continue;
            const Row &row = *sample.value(k);
            QStringList parts;
            for (int f = 0; f < row.size(); ++f)
                parts << (row.at(f) ? quoted.at(f) + QStringLiteral("::text = ") + literal(row.at(f))
                                    : quoted.at(f) + QStringLiteral(" IS NULL"));
            m_script << QStringLiteral("DELETE FROM %1 WHERE ctid IN (SELECT ctid FROM %1 WHERE %2 LIMIT %3);")
                            .arg(table, parts.join(QStringLiteral(" AND ")), QString::number(-n));
            m_deleted += -n;
        }
        for (const QString &k : order)
            for (int i = 0; i < balance.value(k); ++i)
                insert(*sample.value(k));
    }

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
