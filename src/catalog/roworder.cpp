#include "roworder.h"

#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"


namespace qv {

namespace {

const QString kSelfReferences = QStringLiteral(
    "SELECT k.oid, fa.attname, ra.attname FROM pg_catalog.pg_constraint k"
    " CROSS JOIN LATERAL ROWS FROM (pg_catalog.unnest(k.conkey), pg_catalog.unnest(k.confkey)) WITH ORDINALITY u(f, r, n)"
    " JOIN pg_catalog.pg_attribute fa ON fa.attrelid = k.conrelid AND fa.attnum = u.f"
    " JOIN pg_catalog.pg_attribute ra ON ra.attrelid = k.confrelid AND ra.attnum = u.r"
    " WHERE k.contype = 'f' AND k.conrelid = :oid::pg_catalog.oid AND k.confrelid = k.conrelid"
    " ORDER BY k.oid, u.n");

QString column(const char *alias, const QString &name) { return QLatin1String(alias) + QLatin1Char('.') + quoteIdent(name, true); }

// The row references no other row through this key: a column of it is NULL (nothing is
// checked), it references itself, or what it references is not there (a key not validated).
QString isRoot(const QString &from, const SelfReference &k)
{
    QStringList nulls, self, match;
    for (qsizetype i = 0; i < k.columns.size(); ++i) {
        nulls << column("t", k.columns[i]) + QStringLiteral(" IS NULL");
        self << column("t", k.columns[i]) + QStringLiteral(" = ") + column("t", k.referenced[i]);
        match << column("p", k.referenced[i]) + QStringLiteral(" = ") + column("t", k.columns[i]);
    }
    return QLatin1Char('(') + nulls.join(QStringLiteral(" OR ")) + QStringLiteral(" OR (") + self.join(QStringLiteral(" AND ")) +
           QStringLiteral(") OR NOT EXISTS (SELECT 1 FROM ") + from + QStringLiteral(" p WHERE ") +
           match.join(QStringLiteral(" AND ")) + QStringLiteral("))");
}

} // namespace

QVector<SelfReference> SelfReferencesOf(PgConnection &connection, quint32 tableOid)
{
    PgQuery query(&connection);
    query.setSQL(kSelfReferences);
    query.setParam(QStringLiteral("oid"), QString::number(tableOid));
    query.open();
    query.fetchAll();
    QVector<SelfReference> references;
    QString current;
    for (qint64 r = 0; r < query.fetchedCount(); ++r) {
        if (query.value(r, 0) != current) {
            current = query.value(r, 0);
            references << SelfReference{};
        }
        references.last().columns << query.value(r, 1);
        references.last().referenced << query.value(r, 2);
    }
    query.close();
    return references;
}

QString ParentsFirstQuery(const QString &from, const QStringList &columns, const QVector<SelfReference> &references,
                          const QString &where)
{
    // the walk carries each row's referenced columns, named k0, k1, ...
    QStringList carried;
    for (const SelfReference &k : references)
        for (const QString &name : k.referenced)
            if (!carried.contains(name))
                carried << name;
    QStringList walkColumns, rootValues, childValues, roots, links;
    for (qsizetype i = 0; i < carried.size(); ++i) {
        walkColumns << QStringLiteral("k") + QString::number(i);
        rootValues << column("t", carried[i]);
        childValues << column("c", carried[i]);
    }
    for (const SelfReference &k : references) {
        roots << isRoot(from, k);
        QStringList match;
        for (qsizetype i = 0; i < k.columns.size(); ++i)
            match << column("c", k.columns[i]) + QStringLiteral(" = w.k") + QString::number(carried.indexOf(k.referenced[i]));
        links << QLatin1Char('(') + match.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
    // With one such key every row has one parent and a walk meets each row once; with more a
    // row can be met again on another path, and a cycle through two keys would never end: the
    // walk then goes no deeper than the table has rows.
    const QString bound = references.size() > 1
                              ? QStringLiteral(" AND w.depth < (SELECT pg_catalog.count(*) FROM ") + from + QStringLiteral(")")
                              : QString();
    QStringList selected;
    for (const QString &c : columns)
        selected << QStringLiteral("t.") + c;
    return QStringLiteral("WITH RECURSIVE walk(o, r, ") + walkColumns.join(QStringLiteral(", ")) +
           QStringLiteral(", depth) AS (SELECT t.tableoid, t.ctid, ") + rootValues.join(QStringLiteral(", ")) +
           QStringLiteral(", 0 FROM ") + from + QStringLiteral(" t WHERE ") + roots.join(QStringLiteral(" AND ")) +
           QStringLiteral(" UNION ALL SELECT c.tableoid, c.ctid, ") + childValues.join(QStringLiteral(", ")) +
           QStringLiteral(", w.depth + 1 FROM walk w JOIN ") + from + QStringLiteral(" c ON (") +
           links.join(QStringLiteral(" OR ")) + QStringLiteral(") AND (c.tableoid, c.ctid) <> (w.o, w.r)") + bound +
           QStringLiteral(") SELECT w.depth") + (selected.isEmpty() ? QString() : QStringLiteral(", ") + selected.join(QStringLiteral(", "))) +
           QStringLiteral(" FROM ") + from +
           QStringLiteral(" t LEFT JOIN (SELECT o, r, pg_catalog.max(depth) AS depth FROM walk GROUP BY o, r) w"
                          " ON w.o = t.tableoid AND w.r = t.ctid") +
           (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) + QStringLiteral(" ORDER BY w.depth NULLS LAST");
}

QSet<quint32> TablesOnCycles(const QHash<quint32, QSet<quint32>> &needs)
{
    QSet<quint32> onCycle;
    for (auto it = needs.cbegin(); it != needs.cend(); ++it) {
        const quint32 start = it.key();
        QSet<quint32> seen;
        QVector<quint32> stack(it.value().cbegin(), it.value().cend());
        while (!stack.isEmpty()) {
            const quint32 next = stack.takeLast();
            if (next == start) {
                onCycle.insert(start);
                break;
            }
            if (seen.contains(next))
                continue;
            seen.insert(next);
            for (quint32 further : needs.value(next))
                stack << further;
        }
    }
    return onCycle;
}

} // namespace qv
