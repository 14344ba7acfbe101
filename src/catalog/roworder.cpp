#include "roworder.h"
#include "catalogrows.h"

#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"


namespace qv {

namespace {

// The keys of the tables to themselves and to a partitioned table above them, column by column:
// the table, the referenced table with its exact names, the key, the columns.
const QString kSelfReferences = QStringLiteral(
    "SELECT k.conrelid, k.confrelid, rn.nspname, rc.relname, k.oid, fa.attname, ra.attname FROM pg_catalog.pg_constraint k"
    " JOIN pg_catalog.pg_class rc ON rc.oid = k.confrelid JOIN pg_catalog.pg_namespace rn ON rn.oid = rc.relnamespace"
    " CROSS JOIN LATERAL ROWS FROM (pg_catalog.unnest(k.conkey), pg_catalog.unnest(k.confkey)) WITH ORDINALITY u(f, r, n)"
    " JOIN pg_catalog.pg_attribute fa ON fa.attrelid = k.conrelid AND fa.attnum = u.f"
    " JOIN pg_catalog.pg_attribute ra ON ra.attrelid = k.confrelid AND ra.attnum = u.r"
    " WHERE k.contype = 'f' AND k.conrelid = ANY (:tables::pg_catalog.oid[]) AND (k.confrelid = k.conrelid"
    "   OR k.confrelid IN (SELECT a.relid FROM pg_catalog.pg_partition_ancestors(k.conrelid) a))"
    " ORDER BY k.conrelid, k.oid, u.n");

// Of the tables (and the partitioned tables the keys reference), the referenced partitioned
// tables above each.
const QString kTreesAbove = QStringLiteral(
    "SELECT d.relid, a.relid::pg_catalog.oid FROM pg_catalog.unnest(:tables::pg_catalog.oid[]) d(relid)"
    " CROSS JOIN LATERAL pg_catalog.pg_partition_ancestors(d.relid) a WHERE a.relid = ANY (:roots::pg_catalog.oid[])");

QString oidArray(const QVector<quint32> &oids)
{
    QStringList texts;
    for (quint32 oid : oids)
        texts << QString::number(oid);
    return QLatin1Char('{') + texts.join(QLatin1Char(',')) + QLatin1Char('}');
}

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

SelfReferences ReadSelfReferences(PgConnection &connection, CatalogRowCache *cache, const QVector<quint32> &tables)
{
    SelfReferences found;
    if (tables.isEmpty())
        return found;
    struct Key {
        quint32 table, referenced;
        QString schema, name;
        SelfReference columns;
    };
    QVector<Key> keys;
    QString current;
    for (const QStringList &r : ReadCatalogRows(connection, cache, kSelfReferences, {{QStringLiteral("tables"), oidArray(tables)}})) {
        if (r[4] != current) {
            current = r[4];
            keys << Key{r[0].toUInt(), r[1].toUInt(), r[2], r[3], {}};
        }
        keys.last().columns.columns << r[5];
        keys.last().columns.referenced << r[6];
    }
    QVector<quint32> roots;   // the partitioned tables above a table that its keys reference
    for (const Key &k : std::as_const(keys))
        if (k.referenced != k.table && !roots.contains(k.referenced))
            roots << k.referenced;
    QHash<quint32, QSet<quint32>> above;   // a table or root -> the roots above it (itself among them)
    if (!roots.isEmpty()) {
        const QVector<quint32> asked = tables + roots;
        for (const QStringList &r : ReadCatalogRows(connection, cache, kTreesAbove,
                                                    {{QStringLiteral("tables"), oidArray(asked)},
                                                     {QStringLiteral("roots"), oidArray(roots)}}))
            above[r[0].toUInt()].insert(r[1].toUInt());
    }
    // each table of a tree goes into the topmost root above it (itself, when the table is a
    // root): a key to a partitioned table in the middle of the tree is ordered with the rest of it
    QHash<quint32, int> treeOfRoot;
    for (quint32 table : tables) {
        const QSet<quint32> over = above.value(table);
        quint32 top = 0;
        for (quint32 root : over) {
            bool highest = true;
            for (quint32 higher : above.value(root))
                highest = highest && (higher == root || !over.contains(higher));
            if (highest)
                top = root;
        }
        if (!top)
            continue;
        if (!treeOfRoot.contains(top)) {
            RowTree tree;
            tree.root = top;
            for (const Key &k : std::as_const(keys))
                if (k.referenced == top) {
                    tree.rootSchema = k.schema;
                    tree.rootName = k.name;
                }
            treeOfRoot.insert(top, int(found.trees.size()));
            found.trees << tree;
        }
        const int index = treeOfRoot.value(top);
        found.treeOf.insert(table, index);
        RowTree &tree = found.trees[index];
        tree.members << table;
        for (const Key &k : std::as_const(keys)) {
            if (k.table != table)
                continue;
            bool known = false;
            for (const SelfReference &r : std::as_const(tree.references))
                known = known || (r.columns == k.columns.columns && r.referenced == k.columns.referenced);
            if (!known)
                tree.references << k.columns;
        }
    }
    for (const Key &k : std::as_const(keys))
        if (k.referenced == k.table && !found.treeOf.contains(k.table))
            found.ofTable[k.table] << k.columns;
    return found;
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
