// The catalog model's tables, views, materialized views, composite types and sequences, with
// the tables whose rows a dump carries.
#include "catalogloader.h"

#include "platform/db/pgconnection.h"
#include "platform/db/pgquote.h"

namespace qv {

namespace {

// One row per table, partitioned table, view, materialized view, composite type and sequence of
// :schema, ordered by name then oid, leaving out members of an extension (a pg_depend row of type
// 'e'). The code reads it by position: 4 is the partition key, 5 the bound, 6 and 27 the parents
// in inhseqno order joined by ", " and by newline, 14 to 20 the sequence settings, 21 to 23 a
// sequence's owning table, column and dependency type ('a' or 'i'), 24 a partition's ancestor oids
// and 26 the attached flag.
const QString kRelations = QStringLiteral(
    "SELECT c.oid, c.relname, c.relkind, c.relpersistence,"
    " CASE WHEN c.relkind = 'p' THEN pg_catalog.pg_get_partkeydef(c.oid) END,"
    " CASE WHEN c.relispartition THEN pg_catalog.pg_get_expr(c.relpartbound, c.oid) END,"
    " (SELECT pg_catalog.string_agg(i.inhparent::pg_catalog.regclass::text, ', ' ORDER BY i.inhseqno)"
    "    FROM pg_catalog.pg_inherits i WHERE i.inhrelid = c.oid),"
    " CASE WHEN c.relkind = 'c' THEN pg_catalog.obj_description(c.reltype, 'pg_type')"
    "      ELSE pg_catalog.obj_description(c.oid, 'pg_class') END,"
    " pg_catalog.array_to_string(c.reloptions, ', '),"
    " c.reltype, t.typarray, c.relispartition,"
    " CASE WHEN c.relkind IN ('v', 'm') THEN pg_catalog.pg_get_viewdef(c.oid, true) END,"
    " c.relispopulated,"
    " pg_catalog.format_type(s.seqtypid, NULL), s.seqstart, s.seqincrement, s.seqmin, s.seqmax, s.seqcache, s.seqcycle,"
    " od.refobjid, oa.attname, od.deptype,"
    " CASE WHEN c.relispartition THEN (SELECT pg_catalog.string_agg(pa.relid::pg_catalog.oid::pg_catalog.text, ',')"
    "      FROM pg_catalog.pg_partition_ancestors(c.oid) pa WHERE pa.relid <> c.oid) END,"
    " c.relreplident,"
    // a child whose columns are not in the order its parents give (their columns first, then its
    // own) was made on its own and attached: a partition, or a child whose columns are all its own
    " CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_inherits i WHERE i.inhrelid = c.oid) AND (c.relispartition OR NOT EXISTS ("
    "      SELECT 1 FROM pg_catalog.pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped"
    "      AND NOT a.attislocal)) THEN"
    "      (SELECT pg_catalog.array_agg(a.attname ORDER BY a.attnum) FROM pg_catalog.pg_attribute a"
    "       WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped) IS DISTINCT FROM"
    "      (SELECT pg_catalog.array_agg(x.attname ORDER BY x.o) FROM ("
    "         SELECT a.attname, pg_catalog.min(i.inhseqno::pg_catalog.int8 * 100000 + a.attnum) AS o"
    "         FROM pg_catalog.pg_inherits i JOIN pg_catalog.pg_attribute a ON a.attrelid = i.inhparent"
    "         WHERE i.inhrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped GROUP BY a.attname"
    "         UNION ALL SELECT a.attname, 100000000000 + a.attnum FROM pg_catalog.pg_attribute a"
    "         WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped AND NOT EXISTS (SELECT 1"
    "           FROM pg_catalog.pg_inherits i JOIN pg_catalog.pg_attribute pa ON pa.attrelid = i.inhparent"
    "           WHERE i.inhrelid = c.oid AND pa.attname = a.attname AND NOT pa.attisdropped)) x) END,"
    " (SELECT pg_catalog.string_agg(i.inhparent::pg_catalog.regclass::text, E'\\n' ORDER BY i.inhseqno)"
    "    FROM pg_catalog.pg_inherits i WHERE i.inhrelid = c.oid),"
    " (SELECT pg_catalog.string_agg('toast.' || o, ', ') FROM pg_catalog.pg_class tc, pg_catalog.unnest(tc.reloptions) o"
    "      WHERE tc.oid = c.reltoastrelid),"
    " CASE WHEN c.reloftype <> 0 THEN pg_catalog.format_type(c.reloftype, NULL) END"
    " FROM pg_catalog.pg_class c"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " LEFT JOIN pg_catalog.pg_type t ON t.oid = c.reltype"
    " LEFT JOIN pg_catalog.pg_sequence s ON s.seqrelid = c.oid"
    " LEFT JOIN pg_catalog.pg_depend od ON c.relkind = 'S' AND od.classid = 'pg_catalog.pg_class'::pg_catalog.regclass"
    "      AND od.objid = c.oid AND od.refclassid = 'pg_catalog.pg_class'::pg_catalog.regclass"
    "      AND od.refobjsubid > 0 AND od.deptype IN ('a', 'i')"
    " LEFT JOIN pg_catalog.pg_attribute oa ON oa.attrelid = od.refobjid AND oa.attnum = od.refobjsubid"
    " WHERE n.nspname = :schema AND c.relkind IN ('r', 'p', 'v', 'm', 'c', 'S')"
    " AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend e WHERE e.classid = 'pg_catalog.pg_class'::pg_catalog.regclass"
    "                 AND e.objid = c.oid AND e.deptype = 'e')"
    " ORDER BY c.relname, c.oid");

// One row per live user column (attnum > 0, not dropped) of the schema's tables, partitioned
// tables, composite types, views and materialized views, ordered by relation oid then attnum.
// Collation is filled only where it differs from the type's, storage only where it differs from
// the type's storage, and statistics only where not -1. The identity sequence's settings and name
// (11 to 16, 22) are found through its 'i' dependency on the column, and %1 becomes column 23.
const QString kColumns = QStringLiteral(
    "SELECT a.attrelid, a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), a.attnotnull,"
    " pg_catalog.pg_get_expr(d.adbin, d.adrelid), a.attidentity, a.attgenerated,"
    " cn.nspname, co.collname, a.attislocal, ds.description,"
    " s.seqstart, s.seqincrement, s.seqmin, s.seqmax, s.seqcache, s.seqcycle, d.oid,"
    " NULLIF(a.attstattarget, -1), CASE WHEN a.attstorage <> t.typstorage THEN a.attstorage END,"
    // an inherited column's own default and NOT NULL are written where they differ from its parent's
    " CASE WHEN a.attinhcount > 0 THEN (SELECT pg_catalog.pg_get_expr(pd.adbin, pd.adrelid)"
    "      FROM pg_catalog.pg_inherits i JOIN pg_catalog.pg_attribute pa ON pa.attrelid = i.inhparent AND pa.attname = a.attname"
    "      LEFT JOIN pg_catalog.pg_attrdef pd ON pd.adrelid = pa.attrelid AND pd.adnum = pa.attnum"
    "      WHERE i.inhrelid = a.attrelid ORDER BY i.inhseqno LIMIT 1) END,"
    " CASE WHEN NOT a.attislocal THEN (SELECT pg_catalog.bool_or(pa.attnotnull)"
    "      FROM pg_catalog.pg_inherits i JOIN pg_catalog.pg_attribute pa ON pa.attrelid = i.inhparent AND pa.attname = a.attname"
    "      WHERE i.inhrelid = a.attrelid) END,"
    " (SELECT sc.relname FROM pg_catalog.pg_class sc WHERE sc.oid = sd.objid),"
    " %1"
    " FROM pg_catalog.pg_attribute a"
    " JOIN pg_catalog.pg_class c ON c.oid = a.attrelid"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " JOIN pg_catalog.pg_type t ON t.oid = a.atttypid"
    " LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum"
    " LEFT JOIN pg_catalog.pg_collation co ON co.oid = a.attcollation AND a.attcollation <> t.typcollation"
    " LEFT JOIN pg_catalog.pg_namespace cn ON cn.oid = co.collnamespace"
    " LEFT JOIN pg_catalog.pg_depend sd ON a.attidentity <> '' AND sd.classid = 'pg_catalog.pg_class'::pg_catalog.regclass"
    "      AND sd.refclassid = 'pg_catalog.pg_class'::pg_catalog.regclass AND sd.refobjid = a.attrelid"
    "      AND sd.refobjsubid = a.attnum AND sd.deptype = 'i'"
    " LEFT JOIN pg_catalog.pg_sequence s ON s.seqrelid = sd.objid"
    " LEFT JOIN pg_catalog.pg_description ds ON ds.objoid = a.attrelid"
    "      AND ds.classoid = 'pg_catalog.pg_class'::pg_catalog.regclass AND ds.objsubid = a.attnum"
    " WHERE n.nspname = :schema AND c.relkind IN ('r', 'p', 'c', 'v', 'm') AND a.attnum > 0 AND NOT a.attisdropped"
    " ORDER BY a.attrelid, a.attnum");

// The column query, asking for the compression method only where the server has one (14 on):
// reading it through a row's JSON form instead cost as much as the rest of the query.
QString columnsSql(int serverVersion)
{
    // At 140000 or above, %1 is the attcompression text with '' (no method set) turned into NULL.
    // Older servers get a typed NULL, so column 23 exists either way; 130005, for example, takes
    // the NULL branch.
    return kColumns.arg(serverVersion >= 140000 ? QStringLiteral("NULLIF(a.attcompression::pg_catalog.text, '')")
                                                : QStringLiteral("NULL::pg_catalog.text"));
}

// The option tail shared by CREATE SEQUENCE and identity columns, with each value inserted as
// given: ("1","1","1","100","1",false) gives "START WITH 1 INCREMENT BY 1 MINVALUE 1 MAXVALUE 100
// CACHE 1 NO CYCLE".
QString sequenceOptions(const QString &start, const QString &increment, const QString &min, const QString &max,
                        const QString &cache, bool cycle)
{
    return QStringLiteral("START WITH %1 INCREMENT BY %2 MINVALUE %3 MAXVALUE %4 CACHE %5 %6")
        .arg(start, increment, min, max, cache, cycle ? QStringLiteral("CYCLE") : QStringLiteral("NO CYCLE"));
}

// Maps the attstorage letter to its keyword; any letter other than p, e and m, 'x' included,
// yields EXTENDED.
QString storageWord(const QString &storage)
{
    if (storage == QLatin1String("p"))
        return QStringLiteral("PLAIN");
    if (storage == QLatin1String("e"))
        return QStringLiteral("EXTERNAL");
    if (storage == QLatin1String("m"))
        return QStringLiteral("MAIN");
    return QStringLiteral("EXTENDED");
}

// Column 2 is relkind, and 'S' marks a sequence row.
bool isSequence(const Row &r) { return r[2] == QLatin1String("S"); }

} // namespace

// One column of a relation, filled by readColumns from a kColumns row. local is false for a column
// that comes only from a parent, and identityOptions is set only for identity columns, in the
// order identityClause reads them.
struct CatalogModel::Loader::Column {
    QString name, type, defaultExpr, identity, generated, collationSchema, collation, comment, attrdef;
    QString statistics, storage, compression;   // set where not the default
    QString parentDefault;              // inherited columns: the parent's default
    bool notNull = false, local = true, parentNotNull = false;
    QStringList identityOptions;   // start, increment, min, max, cache, cycle, sequence name
};

// What readRelations gathers for one schema, read by every add step. ownedSequences holds pointers
// into relations, so relations must stay unchanged while those pointers are in use.
struct CatalogModel::Loader::Relations {
    QVector<Row> relations;
    QHash<QString, QVector<Column>> columns;              // relation oid -> its columns
    QHash<QString, QStringList> attrdefs;                 // table oid -> its defaults' oids
    QHash<QString, QVector<const Row *>> ownedSequences;  // table oid -> its serial columns' sequences
    bool tables = false, views = false, sequences = false, types = false;   // the kinds wanted
};

// The order matters because each step reads what the one before filled. The adds fill
// m_tableTargets, which commentIdentitySequences checks, and they fill includedTables and
// m_dataOnlyTables, which collectTableData reads.
void CatalogModel::Loader::loadRelations()
{
    const Relations set = readRelations();
    for (const Row &r : set.relations)
        addRelation(set, r);
    commentIdentitySequences(set);
    if (opt.withData)
        collectTableData(set);
}

CatalogModel::Loader::Relations CatalogModel::Loader::readRelations()
{
    Relations set;
    set.relations = rows(kRelations);
    for (const Row &r : std::as_const(set.relations)) {
        // Every relation of the schema is recorded, picked or not, so readColumns can match named
        // tables and commentIdentitySequences can find an owning table's name by oid.
        relationNames.insert(r[0], r[1]);
        // Only the first letter of relkind is kept; an empty kind is stored as a space.
        relationKinds.insert(r[0], r[2].isEmpty() ? ' ' : r[2].at(0).toLatin1());
    }
    readColumns(set);
    // Sequences owned by a table column (serial) travel with their table.
    for (const Row &r : std::as_const(set.relations))
        if (isSequence(r) && r[23] == QLatin1String("a"))
            set.ownedSequences[r[21]] << &r;
    set.tables = kindWanted(doTables);
    set.views = kindWanted(doViews);
    set.sequences = kindWanted(doSequences);
    // Composite types are left out whenever specific tables are named.
    set.types = kindWanted(doTypes) && opt.tableNames.isEmpty();
    return set;
}

void CatalogModel::Loader::readColumns(Relations &set)
{
    // Copies one kColumns row into a Column by position. An attrdef oid in column 17 is also
    // recorded under the relation, so the table or view can list its defaults among its keys.
    auto take = [&](const Row &r) {
        Column c;
        c.name = r[1];
        c.type = r[2];
        c.notNull = isTrue(r[3]);
        c.defaultExpr = r[4];
        c.identity = r[5];
        c.generated = r[6];
        c.collationSchema = r[7];
        c.collation = r[8];
        c.local = isTrue(r[9]);
        c.comment = r[10];
        // The sequence join needs a non-empty attidentity, so for any other column 11 to 16 and 22
        // find no sequence and no options are kept.
        if (!c.identity.isEmpty())
            c.identityOptions = {r[11], r[12], r[13], r[14], r[15], r[16], r[22]};
        c.statistics = r[18];
        c.compression = r[23];
        c.storage = r[19];
        c.parentDefault = r[20];
        c.parentNotNull = isTrue(r[21]);
        if (!r[17].isEmpty())
            set.attrdefs[r[0]] << key(QStringLiteral("pg_attrdef"), r[17]);
        set.columns[r[0]] << c;
    };
    const QString sql = columnsSql(conn.serverVersion());
    // With no table names, every column of the schema is taken.
    if (opt.tableNames.isEmpty()) {
        for (const Row &r : rows(sql))
            take(r);
        return;
    }
    // a dump of some tables takes only their columns apart; in a run of many dumps the
    // schema's columns are read once and found by their table
    QStringList wanted;
    // wanted gets the oid of any relation whose name is in tableNames, views and composite types
    // included, not only tables.
    for (auto it = relationNames.cbegin(); it != relationNames.cend(); ++it)
        if (opt.tableNames.contains(it.value()))
            wanted << it.key();
    if (opt.reuse) {
        // Here the rows come grouped by column 0, the relation oid. Each wanted oid's group is
        // taken in wanted's order.
        const QHash<QString, QVector<Row>> &byRelation = opt.reuse->grouped(conn, sql, {{QStringLiteral("schema"), source}}, 0);
        for (const QString &oid : std::as_const(wanted))
            for (const Row &r : byRelation.value(oid))
                take(r);
        return;
    }
    // Without reuse, the full query runs and its rows are filtered through a set of the wanted
    // oids.
    const QSet<QString> picked(wanted.cbegin(), wanted.cend());
    for (const Row &r : rows(sql))
        if (picked.contains(r[0]))
            take(r);
}

// Adds one sequence under name, with owningTable empty for a free-standing one. The grant owner is
// the owning table when there is one and the sequence itself otherwise, and an unlogged sequence
// ('u' in column 3) gets CREATE UNLOGGED SEQUENCE.
void CatalogModel::Loader::addSequence(const Row &r, const QString &name, const QString &owningTable)
{
    CatalogObject o;
    o.kind = CatalogKind::Sequence;
    o.oid = r[0].toUInt();
    o.name = r[1];
    o.table = owningTable;
    const QString sequence = t(name);
    o.createSql = QStringLiteral("CREATE ") + (r[3] == QLatin1String("u") ? QStringLiteral("UNLOGGED ") : QString()) +
                  QStringLiteral("SEQUENCE ") + sequence + QStringLiteral(" AS ") + r[14] + QLatin1Char(' ') +
                  sequenceOptions(r[15], r[16], r[17], r[18], r[19], isTrue(r[20])) + QStringLiteral(";\n") +
                  comment(QStringLiteral("SEQUENCE ") + sequence, r[7]);
    o.dropSql = QStringLiteral("DROP SEQUENCE IF EXISTS ") + sequence + QStringLiteral(";\n");
    m_grantTargets.insert(key(QStringLiteral("pg_class"), r[0]), QStringLiteral("SEQUENCE ") + sequence);
    m_grantOwners.insert(key(QStringLiteral("pg_class"), r[0]), owningTable.isEmpty() ? r[1] : owningTable);
    add(o, {key(QStringLiteral("pg_class"), r[0])});
    // With data, the position is read from the source name and written back in the target through
    // a quoted regclass literal of the target name.
    if (opt.withData)
        m_sequencesOut << CatalogSequencePosition{qualified(source, r[1]),
                                                  quoteLiteral(qualified(target, name, opt.quoteNames)) +
                                                      QStringLiteral("::pg_catalog.regclass"),
                                                  owningTable};
}

// One relation of the schema, when the options want it: a sequence on its own, a view, a
// composite type or a table (a table whose rows only are dumped adds no DDL).
void CatalogModel::Loader::addRelation(const Relations &set, const Row &r)
{
    const QString kind = r[2];
    const QString &oid = r[0];
    if (kind == QLatin1String("S")) {
        // a table's own sequence comes with its table, or alone when asked for by name
        const bool alone = r[23].isEmpty() || opt.objectNames.contains(r[1]);
        // Sequences alone are skipped whenever tableNames is set, since then only the named tables
        // are dumped.
        if (alone && set.sequences && relationWanted(r[1]) && opt.tableNames.isEmpty())
            addSequence(r, r[1], QString());
        return;
    }
    const bool isTable = kind == QLatin1String("r") || kind == QLatin1String("p");
    const bool isView = kind == QLatin1String("v") || kind == QLatin1String("m");
    const bool isComposite = kind == QLatin1String("c");
    // Composite types are judged by the types flag and nameWanted, every other kind by
    // relationWanted.
    if (isComposite ? !(set.types && nameWanted(r[1])) : !relationWanted(r[1]))
        return;
    // A table is kept when either its DDL or its rows are wanted; a view needs the views flag.
    if ((isTable && !set.tables && !opt.withData) || (isView && !set.views))
        return;
    // Every kept table goes into includedTables, with or without DDL, and collectTableData goes by
    // this set.
    if (isTable)
        includedTables.insert(oid);
    if (isTable && !set.tables) {
        // rows only (data-only dump): the table's layout is needed, not its DDL
        m_dataOnlyTables << oid;
        return;
    }

    CatalogObject o;
    o.oid = oid.toUInt();
    o.name = r[1];
    // The object is registered under three keys: its pg_class oid, its row type (9) and that
    // type's array type (10).
    const QStringList keys = {key(QStringLiteral("pg_class"), oid), key(QStringLiteral("pg_type"), r[9]),
                              key(QStringLiteral("pg_type"), r[10])};
    if (isView) {
        addView(set, r, o, keys);
        return;
    }
    const QString qname = t(isTable ? renamedTable(r[1]) : r[1]);   // the object's qualified name in the script
    const ColumnText columns = columnDefinitions(set, r, qname);
    if (isComposite)
        addCompositeType(r, o, keys, columns);
    else
        addTable(set, r, o, keys, columns);
}

void CatalogModel::Loader::addView(const Relations &set, const Row &r, CatalogObject o, QStringList keys)
{
    const QString &oid = r[0];
    const QString qname = t(r[1]);
    const bool materialized = r[2] == QLatin1String("m");
    o.kind = CatalogKind::View;
    // pg_get_viewdef output ends with a semicolon. It is trimmed and dropped so the script can
    // append WITH NO DATA or its own ';'.
    QString body = r[12].trimmed();
    if (body.endsWith(QLatin1Char(';')))
        body.chop(1);
    const QString what = materialized ? QStringLiteral("MATERIALIZED VIEW ") : QStringLiteral("VIEW ");
    QString sql = QStringLiteral("CREATE ") + what + qname;
    // Column 8 holds the view's reloptions, for example "security_barrier=true", written as WITH
    // (security_barrier=true).
    if (!r[8].isEmpty())
        sql += QStringLiteral(" WITH (") + r[8] + QLatin1Char(')');
    sql += QStringLiteral(" AS\n") + body + (materialized ? QStringLiteral("\n  WITH NO DATA;\n") : QStringLiteral(";\n"));
    sql += comment(what + qname, r[7]);
    // A view column can have a default of its own, which can only be set by ALTER VIEW once the
    // view exists.
    for (const Column &c : set.columns.value(oid)) {
        if (!c.defaultExpr.isEmpty())
            sql += QStringLiteral("ALTER VIEW ") + qname + QStringLiteral(" ALTER COLUMN ") + q(c.name) +
                   QStringLiteral(" SET DEFAULT ") + c.defaultExpr + QStringLiteral(";\n");
        sql += comment(QStringLiteral("COLUMN ") + qname + QLatin1Char('.') + q(c.name), c.comment);
    }
    // The keys of the view's column defaults in pg_attrdef join its own keys.
    keys << set.attrdefs.value(oid);
    m_grantTargets.insert(key(QStringLiteral("pg_class"), oid), QStringLiteral("TABLE ") + qname);
    m_grantOwners.insert(key(QStringLiteral("pg_class"), oid), r[1]);
    m_tableTargets.insert(oid, qname);
    o.dropSql = QStringLiteral("DROP ") + what + QStringLiteral("IF EXISTS ") + qname + QStringLiteral(";\n");
    // The materialized view is created empty. A separate Refresh object fills it, and that object
    // is added only when the view was populated in the source.
    if (materialized && isTrue(r[13])) {
        CatalogObject refresh;
        refresh.kind = CatalogKind::Refresh;
        refresh.oid = o.oid;
        refresh.name = r[1];
        refresh.table = r[1];
        refresh.createSql = QStringLiteral("REFRESH MATERIALIZED VIEW ") + qname + QStringLiteral(";\n");
        add(refresh);
    }
    o.createSql = sql;
    add(o, keys);
}

void CatalogModel::Loader::addCompositeType(const Row &r, CatalogObject o, const QStringList &keys, const ColumnText &columns)
{
    const QString qname = t(r[1]);
    o.kind = CatalogKind::CompositeType;
    o.createSql = QStringLiteral("CREATE TYPE ") + qname + QStringLiteral(" AS (\n") + columns.lines.join(QStringLiteral(",\n")) +
                  QStringLiteral("\n);\n") + comment(QStringLiteral("TYPE ") + qname, r[7]) + columns.after;
    o.dropSql = QStringLiteral("DROP TYPE IF EXISTS ") + qname + QStringLiteral(";\n");
    // A composite type's grants are keyed by its pg_type oid (9), because privileges on a type are
    // held by the type.
    m_grantTargets.insert(key(QStringLiteral("pg_type"), r[9]), QStringLiteral("TYPE ") + qname);
    add(o, keys);
}

void CatalogModel::Loader::addTable(const Relations &set, const Row &r, CatalogObject o, QStringList keys,
                                    const ColumnText &columns)
{
    const QString &oid = r[0];
    const QString qname = t(renamedTable(r[1]));
    o.kind = CatalogKind::Table;
    QString sql = createTable(set, r, qname, columns.lines);
    sql += afterCreateTable(set, r, qname);   // adds the table's own sequences before the table
    o.dropSql = QStringLiteral("DROP TABLE IF EXISTS ") + qname + QStringLiteral(";\n");
    m_tableTargets.insert(oid, qname);
    m_grantTargets.insert(key(QStringLiteral("pg_class"), oid), QStringLiteral("TABLE ") + qname);
    m_grantOwners.insert(key(QStringLiteral("pg_class"), oid), r[1]);
    keys << set.attrdefs.value(oid);
    // columns.after (column comments, settings, inherited differences and dropped defaults)
    // follows the table's own statements.
    o.createSql = sql + columns.after;
    add(o, keys);
}

CatalogModel::Loader::ColumnText CatalogModel::Loader::columnDefinitions(const Relations &set, const Row &r,
                                                                         const QString &qname) const
{
    // Column 26 compares the child's column names, in attnum order, with its parents' columns
    // (sorted by inhseqno*100000+attnum, so parent 1's column 3 sorts as 100003) followed by its
    // own columns (100000000000+attnum). A mismatch marks a table that was created separately and
    // then attached.
    const bool attached = isTrue(r[26]);   // made on its own, then attached: its columns as they are
    ColumnText out;
    for (const Column &c : set.columns.value(r[0])) {
        const QString alter = QStringLiteral("ALTER TABLE ONLY ") + qname + QStringLiteral(" ALTER COLUMN ") + q(c.name);
        // Comments and settings are written for every column, inherited ones included.
        out.after += columnSettings(c, qname);
        // In a child made by INHERITS or PARTITION OF, an inherited column is not listed because
        // the parent supplies it. Only its differing default or NOT NULL follow.
        if (!c.local && !attached) {
            out.after += inheritedColumnChanges(c, alter);
            continue;
        }
        // a column of its own that a parent has too takes the parent's default when the
        // child is made with INHERITS and names none of its own
        if (!attached && c.defaultExpr.isEmpty() && !c.parentDefault.isEmpty() && c.generated.isEmpty() &&
            c.identity.isEmpty())
            out.after += alter + QStringLiteral(" DROP DEFAULT;\n");
        out.lines << columnLine(set, r, c);
    }
    return out;
}

// The column's comment and the settings where it differs from its type's defaults.
QString CatalogModel::Loader::columnSettings(const Column &c, const QString &qname) const
{
    const QString columnName = q(c.name);
    QString out;
    if (!c.comment.isEmpty())
        out += comment(QStringLiteral("COLUMN ") + qname + QLatin1Char('.') + columnName, c.comment);
    const QString alter = QStringLiteral("ALTER TABLE ONLY ") + qname + QStringLiteral(" ALTER COLUMN ") + columnName;
    if (!c.statistics.isEmpty())
        out += alter + QStringLiteral(" SET STATISTICS ") + c.statistics + QStringLiteral(";\n");
    if (!c.storage.isEmpty())
        out += alter + QStringLiteral(" SET STORAGE ") + storageWord(c.storage) + QStringLiteral(";\n");
    // Only pglz ('p') and lz4 ('l') are written. An empty method (the default, or a server before
    // 14) writes nothing.
    if (c.compression == QLatin1String("p") || c.compression == QLatin1String("l"))
        out += alter + QStringLiteral(" SET COMPRESSION ") +
               (c.compression == QLatin1String("l") ? QStringLiteral("lz4") : QStringLiteral("pglz")) + QStringLiteral(";\n");
    return out;
}

// A column inherited from a parent (or a partitioned table): only what differs is written.
QString CatalogModel::Loader::inheritedColumnChanges(const Column &c, const QString &alter) const
{
    QString out;
    // The default is compared as text with that of the first parent, by inhseqno, that has the
    // column. An equal default writes nothing, a missing child default gives DROP DEFAULT, and a
    // different one gives SET DEFAULT. Generated and identity columns are left alone.
    if (c.generated.isEmpty() && c.identity.isEmpty() && c.defaultExpr != c.parentDefault)
        out += alter + (c.defaultExpr.isEmpty() ? QStringLiteral(" DROP DEFAULT") : QStringLiteral(" SET DEFAULT ") + c.defaultExpr) +
               QStringLiteral(";\n");
    // NOT NULL is only ever added here, and only when the child has it and no parent does.
    if (c.notNull && !c.parentNotNull)
        out += alter + QStringLiteral(" SET NOT NULL;\n");
    return out;
}

QString CatalogModel::Loader::columnLine(const Relations &set, const Row &r, const Column &c) const
{
    QString line = QStringLiteral("    ") + q(c.name) + QLatin1Char(' ') + c.type;
    if (!c.collation.isEmpty())
        line += QStringLiteral(" COLLATE ") + qualified(c.collationSchema, c.collation, opt.quoteNames);
    // For a stored generated column, pg_attrdef holds the generation expression. It is therefore
    // written as GENERATED ALWAYS AS (...) STORED rather than as DEFAULT.
    if (c.generated == QLatin1String("s"))
        line += QStringLiteral(" GENERATED ALWAYS AS (") + c.defaultExpr + QStringLiteral(") STORED");
    else if (!c.defaultExpr.isEmpty())
        line += QStringLiteral(" DEFAULT ") + ownedSequenceDefault(r[1], c.defaultExpr, set.ownedSequences.value(r[0]));
    if (!c.identity.isEmpty())
        line += identityClause(r, c);
    // Identity columns are implicitly NOT NULL, so the keyword is left out for them.
    if (c.notNull && c.identity.isEmpty())
        line += QStringLiteral(" NOT NULL");
    return line;
}

QString CatalogModel::Loader::identityClause(const Row &r, const Column &c) const
{
    const QStringList &s = c.identityOptions;
    // Identity 'a' gives ALWAYS and any other value gives BY DEFAULT. For table orders and column
    // id, a sequence named orders_id_seq writes no SEQUENCE NAME, while orders_seq writes SEQUENCE
    // NAME with derivedName applied.
    return QStringLiteral(" GENERATED ") + (c.identity == QLatin1String("a") ? QStringLiteral("ALWAYS") : QStringLiteral("BY DEFAULT")) +
           QStringLiteral(" AS IDENTITY (") +
           (s[6].isEmpty() || s[6] == r[1] + QLatin1Char('_') + c.name + QStringLiteral("_seq")
                ? QString()   // the name the server gives it
                : QStringLiteral("SEQUENCE NAME ") + t(derivedName(r[1], s[6])) + QLatin1Char(' ')) +
           sequenceOptions(s[0], s[1], s[2], s[3], s[4], isTrue(s[5])) + QLatin1Char(')');
}

// CREATE TABLE: typed, a partition, a child of INHERITS or a table of its own, with its
// partition key and storage options.
QString CatalogModel::Loader::createTable(const Relations &set, const Row &r, const QString &qname,
                                          const QStringList &lines) const
{
    const bool partition = isTrue(r[11]);
    const bool attached = isTrue(r[26]);
    QString sql = QStringLiteral("CREATE ") + (r[3] == QLatin1String("u") ? QStringLiteral("UNLOGGED ") : QString()) +
                  QStringLiteral("TABLE ") + qname;
    // Four shapes are tried in order. A typed table has column 29 set and is not a partition. An
    // attached partition gets its full column list. Any other partition uses PARTITION OF with its
    // bound (5). Everything else gets a plain column list with INHERITS, unless it is attached.
    if (!r[29].isEmpty() && !partition) {
        // a typed table: its columns are the type's; only their defaults and NOT NULL are its own
        QStringList own;
        // Only columns with a default or NOT NULL are listed, for example "    id WITH OPTIONS
        // DEFAULT 0 NOT NULL". With none, the statement is just OF <type>.
        for (const Column &c : set.columns.value(r[0]))
            if (!c.defaultExpr.isEmpty() || c.notNull)
                own << QStringLiteral("    ") + q(c.name) + QStringLiteral(" WITH OPTIONS") +
                           (c.defaultExpr.isEmpty() ? QString() : QStringLiteral(" DEFAULT ") + c.defaultExpr) +
                           (c.notNull ? QStringLiteral(" NOT NULL") : QString());
        sql += QStringLiteral(" OF ") + r[29];
        if (!own.isEmpty())
            sql += QStringLiteral(" (\n") + own.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
    } else if (partition && attached) {
        // An attached partition is created as a plain table; afterCreateTable then attaches it
        // with its bound.
        sql += QStringLiteral(" (\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
    } else if (partition) {
        sql += QStringLiteral(" PARTITION OF ") + renamedParents(r[6], QStringLiteral(", "));
        // A partition's column list holds only its local columns, so the parentheses appear only
        // when there is at least one.
        if (!lines.isEmpty())
            sql += QStringLiteral(" (\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
        sql += QLatin1Char(' ') + r[5];
    } else {
        sql += QStringLiteral(" (\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
        if (!r[6].isEmpty() && !attached)
            sql += QStringLiteral(" INHERITS (") + renamedParents(r[6], QStringLiteral(", ")) + QLatin1Char(')');
    }
    // Column 4 is set only for partitioned tables.
    if (!r[4].isEmpty())
        sql += QStringLiteral(" PARTITION BY ") + r[4];
    QStringList options;   // the table's, then its TOAST table's
    // For example, "fillfactor=70" and "toast.autovacuum_enabled=false" become WITH
    // (fillfactor=70, toast.autovacuum_enabled=false).
    for (const QString &list : {r[8], r[28]})
        if (!list.isEmpty())
            options << list;
    if (!options.isEmpty())
        sql += QStringLiteral(" WITH (") + options.join(QStringLiteral(", ")) + QLatin1Char(')');
    return sql + QStringLiteral(";\n");
}

// What follows CREATE TABLE: attaching to its parents, its serial sequences (added to the dump
// here), its replica identity and its comment.
QString CatalogModel::Loader::afterCreateTable(const Relations &set, const Row &r, const QString &qname)
{
    const bool partition = isTrue(r[11]);
    const bool attached = isTrue(r[26]);
    QString sql;
    // A partition has a single parent, so column 6 names the table it is attached to, with the
    // bound from column 5.
    if (partition && attached)
        sql += QStringLiteral("ALTER TABLE ONLY ") + renamedParents(r[6], QStringLiteral(", ")) +
               QStringLiteral(" ATTACH PARTITION ") + qname + QLatin1Char(' ') + r[5] + QStringLiteral(";\n");
    else if (attached)
        for (const QString &parent : renamedParents(r[27], QStringLiteral("\n")).split(QLatin1Char('\n')))
            sql += QStringLiteral("ALTER TABLE ONLY ") + qname + QStringLiteral(" INHERIT ") + parent + QStringLiteral(";\n");
    // Each serial sequence is added as an object of its own, named by derivedName from the table.
    // OWNED BY then ties it to column 22 of the sequence row once the table exists.
    for (const Row *s : set.ownedSequences.value(r[0])) {
        addSequence(*s, derivedName(r[1], (*s)[1]), r[1]);
        sql += QStringLiteral("ALTER SEQUENCE ") + t(derivedName(r[1], (*s)[1])) + QStringLiteral(" OWNED BY ") + qname +
               QLatin1Char('.') + q((*s)[22]) + QStringLiteral(";\n");
    }
    // Only FULL ('f') and NOTHING ('n') are written; 'd' and 'i' write nothing here.
    if (r[25] == QLatin1String("f") || r[25] == QLatin1String("n"))
        sql += QStringLiteral("ALTER TABLE ONLY ") + qname + QStringLiteral(" REPLICA IDENTITY ") +
               (r[25] == QLatin1String("f") ? QStringLiteral("FULL") : QStringLiteral("NOTHING")) + QStringLiteral(";\n");
    return sql + comment(QStringLiteral("TABLE ") + qname, r[7]);
}

// An identity's sequence is made by its table, yet its privileges and comment are its own.
void CatalogModel::Loader::commentIdentitySequences(const Relations &set)
{
    for (const Row &r : set.relations) {
        // Only identity sequences are handled, and only those whose table was written with DDL,
        // which is what an m_tableTargets entry shows.
        if (!isSequence(r) || r[23] != QLatin1String("i") || !m_tableTargets.contains(r[21]))
            continue;
        const QString sequence = t(derivedName(relationNames.value(r[21]), r[1]));
        m_grantTargets.insert(key(QStringLiteral("pg_class"), r[0]), QStringLiteral("SEQUENCE ") + sequence);
        m_grantOwners.insert(key(QStringLiteral("pg_class"), r[0]), relationNames.value(r[21]));
        // The sequence exists only once its table does, so its comment is appended to the owning
        // table's statement. That table is found by scanning every pending item for each sequence.
        for (Pending &p : items)
            if (p.object.kind == CatalogKind::Table && QString::number(p.object.oid) == r[21])
                p.object.createSql += comment(QStringLiteral("SEQUENCE ") + sequence, r[7]);
    }
}

// Tables whose rows are dumped, with their identity sequences.
void CatalogModel::Loader::collectTableData(const Relations &set)
{
    // The key joins the table oid and the column name, for example "16384.id" for column id of
    // table 16384.
    QHash<QString, QString> identitySequences;   // "table oid.column" -> sequence
    for (const Row &r : set.relations)
        if (isSequence(r) && r[23] == QLatin1String("i"))
            identitySequences.insert(r[21] + QLatin1Char('.') + r[22], r[1]);
    // Every row is written once, by the table of the dump nearest to it: a partition picked by
    // name brings its own rows; a partitioned table picked by name those of its partitions that
    // are not picked. Into an existing schema (rows only) those go through the partitioned table;
    // a script that makes the tables makes none of those partitions, so their rows stay behind.
    QHash<QString, QStringList> pickedBelow;   // partitioned table -> picked tables of its tree
    // Column 24 is set only for partitions, so only picked partitions enter pickedBelow, each
    // listed under every ancestor. A picked partition 16402 under 16390, itself under root 16385,
    // is listed under both 16390 and 16385.
    for (const Row &r : set.relations)
        if (includedTables.contains(r[0]))
            for (const QString &ancestor : r[24].split(QLatin1Char(','), Qt::SkipEmptyParts))
                pickedBelow[ancestor] << r[0];
    // Only kept plain and partitioned tables get data entries.
    for (const Row &r : set.relations)
        if ((r[2] == QLatin1String("r") || r[2] == QLatin1String("p")) && includedTables.contains(r[0]))
            addTableData(set, r, identitySequences, pickedBelow);
}

void CatalogModel::Loader::addTableData(const Relations &set, const Row &r, const QHash<QString, QString> &identitySequences,
                                        const QHash<QString, QStringList> &pickedBelow)
{
    const bool partitioned = r[2] == QLatin1String("p");
    CatalogTableData data;
    bool rows = !partitioned;
    // A partitioned table's rows are dumped only when tables are named. rowsBelowPicked then holds
    // an array literal of the picked oids below it, for example '{16402,16403}', or '{}' when none
    // are picked.
    if (partitioned && !opt.tableNames.isEmpty()) {
        const QStringList below = pickedBelow.value(r[0]);
        data.rowsBelowPicked = QStringLiteral("'{") + below.join(QLatin1Char(',')) + QStringLiteral("}'");
        rows = true;
    }
    data.only = !partitioned;
    data.oid = r[0].toUInt();
    data.name = r[1];
    data.sourceQualified = qualified(source, r[1]);
    data.targetQualified = t(renamedTable(r[1]));
    for (const Column &c : set.columns.value(r[0])) {
        // Each column records whether it is a stored generated column and whether it is a
        // GENERATED ALWAYS identity.
        data.columns << CatalogDataColumn{c.name, c.generated == QLatin1String("s"), c.identity == QLatin1String("a")};
        if (!c.identity.isEmpty()) {
            // the identity sequence is the server's own: reach it through its column
            const QString seq = identitySequences.value(r[0] + QLatin1Char('.') + c.name);
            // An identity column with no matching 'i' sequence row adds no position.
            if (!seq.isEmpty())
                m_sequencesOut << CatalogSequencePosition{
                    qualified(source, seq),
                    QStringLiteral("pg_catalog.pg_get_serial_sequence(") + quoteLiteral(data.targetQualified) +
                        QStringLiteral(", ") + quoteLiteral(c.name) + QLatin1Char(')'),
                    r[1]};
        }
    }
    if (rows)
        m_tablesOut << data;
    // data-only dumps still carry the positions of the table's own sequences
    if (m_dataOnlyTables.contains(r[0]))
        for (const Row *s : set.ownedSequences.value(r[0]))
            m_sequencesOut << CatalogSequencePosition{
                qualified(source, (*s)[1]),
                quoteLiteral(qualified(target, derivedName(r[1], (*s)[1]), opt.quoteNames)) +
                    QStringLiteral("::pg_catalog.regclass"),
                r[1]};
}

} // namespace qv
