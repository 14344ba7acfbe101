/*
 * Reads name lists and oids from the PostgreSQL system catalogs. Each list function runs one fixed
 * query, binding the schema to the `:schema` placeholder. readList collects column 0 as names and,
 * when asked, column 1 as oid texts in the same row order, so names[i] and oids[i] describe one
 * object. The oid lookups filter by lower-cased catalog names, and their ORDER BY puts an
 * exact-case match first and then the lowest oid. All queries go through the OpenQuery and
 * QueryValue helpers, except GetSchemasOf, which names its own connection.
 */
#include "catalogaccess.h"

#include "querytier.h"
#include "sqllines.h"

namespace qv {

namespace {

// Every schema, system ones included.
const QString S1 = QStringLiteral("SELECT nspname FROM pg_catalog.pg_namespace  ORDER BY 1");
// Hides pg_toast_temp_1 as well, so it hides one schema more than S3.
const QString S2 = QStringLiteral(
    "SELECT nspname FROM pg_catalog.pg_namespace  where nspname not in "
    "('information_schema','pg_catalog','pg_temp_1','pg_toast','pg_toast_temp_1') ORDER BY 1");
// Its four names are the same four that isSystemSchema checks.
const QString S3 = QStringLiteral(
    "SELECT nspname FROM pg_catalog.pg_namespace  where nspname not in "
    "('information_schema','pg_catalog','pg_temp_1','pg_toast') ORDER BY 1");
// Partitioned tables ('p') are tables too.
const QString S4 = sqlLines({"SELECT DISTINCT c.relname AS name, c.oid",
                             "FROM pg_class c LEFT OUTER JOIN pg_user u ON u.usesysid = c.relowner LEFT OUTER JOIN",
                             "pg_description ds ON ds.objoid = c.oid  AND ds.objsubid = 0 LEFT OUTER JOIN",
                             "pg_tablespace ts ON ts.oid = c.reltablespace INNER JOIN",
                             "pg_namespace n ON c.relnamespace = n.oid LEFT OUTER JOIN",
                             "pg_constraint t ON t.confrelid = c.oid",
                             "WHERE c.relkind IN ('r', 'p') ",
                             "and n.nspname =:schema  ORDER BY c.relname"});
// Columns of the relation with the given oid, in table order. It skips system columns (attnum <=
// 0) and dropped ones. Column 1 holds the type name, which GetTableColumns does not read.
const QString S5 = sqlLines({"SELECT attname AS name, typname AS type",
                             "FROM pg_attribute a INNER JOIN pg_class c ON a.attrelid = c.oid   INNER JOIN",
                             "     pg_type t ON a.atttypid = t.oid   LEFT OUTER JOIN pg_attrdef d ON d.adrelid = c.oid AND",
                             "     d.adnum = a.attnum   LEFT OUTER JOIN pg_description ds ON ds.objoid = c.oid AND",
                             "     ds.objsubid = a.attnum INNER JOIN pg_namespace n ON t.typnamespace = n.oid",
                             "WHERE attnum > 0 AND attisdropped <> 't' AND c.oid =:oid",
                             "ORDER BY a.attnum"});
// Views only (relkind 'v'); materialized views have relkind 'm' and are not listed.
const QString S6 = sqlLines({"SELECT  c.relname AS name, c.oid",
                             "FROM pg_class c LEFT OUTER JOIN pg_user u ON c.relowner = u.usesysid   LEFT OUTER JOIN",
                             "pg_description ds ON ds.objoid = c.oid AND ds.objsubid = 0 INNER JOIN",
                             "pg_namespace n ON c.relnamespace = n.oid",
                             "WHERE c.relkind = 'v' and nspname =:schema  ORDER BY 1"});
// Sequences only (relkind 'S'). The joins to pg_user, pg_depend and pg_description supply no
// selected column.
const QString S7 = sqlLines({"SELECT  c.relname AS name, c.oid",
                             "FROM pg_class c LEFT OUTER JOIN pg_user u ON c.relowner = u.usesysid INNER JOIN",
                             "pg_namespace n ON c.relnamespace = n.oid LEFT OUTER JOIN",
                             "pg_depend d on c.relkind = 'S' and d.classid = c.tableoid and",
                             "d.objid = c.oid and d.objsubid = 0 and d.refclassid = c.tableoid and",
                             "d.deptype = 'i' LEFT OUTER JOIN pg_description ds ON c.oid = ds.objoid",
                             "WHERE c.relkind = 'S' and nspname =:schema",
                             "ORDER BY c.relname"});
// The schema filter applies to the indexed table, not to the index. Only indexes on ordinary and
// partitioned tables are listed.
const QString S8 = sqlLines({"SELECT ic.relname AS name, ic.oid",
                             "FROM pg_index i INNER JOIN pg_class c ON i.indrelid = c.oid   INNER JOIN",
                             "pg_class ic ON i.indexrelid = ic.oid   INNER JOIN",
                             "pg_namespace n ON c.relnamespace = n.oid",
                             "WHERE c.relkind IN ('r', 'p')  and nspname =:schema",
                             "ORDER BY ic.relname, c.relname"});
// The location column went away in 9.2: the server computes it.
const QString S9 = sqlLines({"SELECT s.oid, s.spcname AS name, pg_catalog.pg_tablespace_location(s.oid) AS spclocation, u.usename",
                             "FROM pg_tablespace s LEFT OUTER JOIN pg_user u ON s.spcowner = u.usesysid",
                             "ORDER BY s.spcname"});
// pg_user: the login roles, readable by every user (pg_shadow is for superusers only).
const QString S10 = QStringLiteral("SELECT usename FROM pg_catalog.pg_user ORDER BY usename");
// Functions and procedures (the function window calls a procedure); aggregates have their own folder.
const QString S11 = sqlLines({"SELECT p.proname AS name ,  p.oid",
                              "FROM pg_proc p LEFT OUTER JOIN pg_description ds ON ds.objoid = p.oid INNER JOIN",
                              "pg_namespace n ON p.pronamespace = n.oid",
                              "where  n.nspname =:schema and p.prokind IN ('f', 'w', 'p')",
                              "ORDER BY p.proname, n.nspname"});
// The server's own triggers (foreign keys) are not listed.
const QString S12 = sqlLines({"SELECT  t.tgname AS name, t.oid, c.relname AS tablename, n.nspname",
                              "FROM pg_trigger t INNER JOIN pg_class c ON t.tgrelid = c.oid   INNER JOIN",
                              "pg_namespace n ON c.relnamespace = n.oid",
                              "WHERE  n.nspname =:schema and NOT t.tgisinternal",
                              "ORDER BY t.tgname, c.relname"});
// Needs both the schema and the table name. A table without rules gives an empty list.
const QString S13 = sqlLines({"SELECT r.rulename AS name",
                              "FROM pg_rewrite r INNER JOIN pg_class c ON r.ev_class = c.oid   INNER JOIN",
                              "     pg_namespace n ON c.relnamespace = n.oid",
                              "where n.nspname =:schema  and  c.relname =:tablename",
                              "     ORDER BY r.rulename, c.relname"});
// Domains only (typtype 'd'); most joins supply no selected column. It has no ORDER BY, so the
// rows come in the server's order.
const QString S14 = sqlLines(
    {"SELECT t.typname AS name,  t.oid",
     "FROM pg_type t LEFT OUTER JOIN pg_user u ON t.typowner = u.usesysid LEFT OUTER JOIN",
     "pg_description ds ON ds.objoid = t.oid LEFT OUTER JOIN pg_type et ON t.typelem = et.oid INNER JOIN",
     "pg_namespace n ON t.typnamespace = n.oid LEFT OUTER JOIN pg_type bt ON t.typbasetype = bt.oid LEFT OUTER JOIN",
     "pg_namespace btn ON bt.typnamespace = btn.oid LEFT OUTER JOIN pg_proc inf ON t.typinput = inf.oid LEFT OUTER JOIN",
     "pg_namespace infn ON inf.pronamespace = infn.oid LEFT OUTER JOIN pg_proc ouf ON t.typoutput = ouf.oid LEFT OUTER JOIN",
     "pg_namespace oufn ON ouf.pronamespace = oufn.oid LEFT OUTER JOIN",
     "pg_namespace etn ON et.typnamespace = etn.oid LEFT OUTER JOIN",
     "pg_class ctr ON t.typrelid = ctr.oid LEFT OUTER JOIN pg_proc af ON t.typanalyze = af.oid LEFT OUTER JOIN",
     "pg_namespace afn ON af.pronamespace = afn.oid",
     "WHERE t.typisdefined = 't' and t.typtype ='d' and n.nspname =:schema"});
// An aggregate belongs to its own schema, not to its transition function's.
const QString S15 = sqlLines(
    {"SELECT  p.proname || '(' || tt.typname || ')' AS name ,p.oid",
     "FROM pg_aggregate a INNER JOIN pg_type tt ON a.aggtranstype = tt.oid   INNER JOIN",
     "pg_namespace ttn ON tt.typnamespace = ttn.oid   INNER JOIN pg_proc p ON a.aggfnoid = p.oid   INNER JOIN",
     "pg_namespace n ON n.oid = p.pronamespace   LEFT OUTER JOIN pg_proc tp ON a.aggtransfn = tp.oid   LEFT OUTER JOIN",
     "pg_namespace tpn ON tpn.oid = tp.pronamespace   LEFT OUTER JOIN pg_proc fp ON a.aggfinalfn = fp.oid   LEFT OUTER JOIN",
     "pg_namespace fpn ON fpn.oid = fp.pronamespace   LEFT OUTER JOIN pg_description ds ON p.oid = ds.objoid",
     "where n.nspname =:schema",
     "ORDER BY p.proname, tt.typname"});
// Builds the caption as name(left,right), and a missing operand type reads 'none'. For example, a
// prefix minus on int4 gives '-(none,int4)'. The schema join is outer, but the WHERE on nspname
// keeps only operators whose schema matches.
const QString S16 = sqlLines(
    {"SELECT  o.oprname || '(' || COALESCE(lt.typname,'none') || ',' || COALESCE(rt.typname,'none') ||')' AS name ,  o.oid",
     "FROM pg_operator o LEFT OUTER JOIN pg_user u ON o.oprowner = u.usesysid   INNER JOIN",
     "pg_type ot ON o.oprresult = ot.oid   LEFT OUTER JOIN pg_type lt ON o.oprleft = lt.oid",
     "LEFT OUTER JOIN pg_namespace n ON n.oid = o.oprnamespace",
     "LEFT OUTER JOIN pg_type rt ON o.oprright = rt.oid",
     "where n.nspname =:schema ",
     "ORDER BY o.oprname, ot.typname"});
// Every language in pg_language, internal ones included, in no set order.
const QString S17 = QStringLiteral("select lanname from pg_language");
// The kind "r" also finds partitioned tables; a name in the same case wins.
const QString S18 = sqlLines({"SELECT c.oid",
                              "FROM pg_class c LEFT OUTER JOIN pg_user u ON c.relowner = u.usesysid    INNER JOIN",
                              "pg_namespace n ON c.relnamespace = n.oid",
                              "WHERE (lower(c.relkind) =lower(:type) OR (lower(:type) = 'r' AND c.relkind = 'p'))"
                              " AND lower(c.relname) =:name AND lower(n.nspname) =:schema",
                              "ORDER BY (c.relname = :name) DESC, c.oid"});
// The relation joined to its own schema (not to a schema of the same owner).
const QString S19 = sqlLines({"SELECT c.oid ",
                              "FROM pg_class c , pg_namespace n ",
                              "WHERE  lower(n.nspname) =lower(:schema) and n.oid = c.relnamespace and lower(relname) = lower(:name)",
                              "ORDER BY (c.relname = :name AND n.nspname = :schema) DESC, c.oid"});
// Searches all of pg_proc, aggregates included. When a name is overloaded, the lowest oid comes
// first.
const QString S20 = sqlLines({"SELECT p.oid",
                              "FROM pg_catalog.pg_proc p",
                              "     LEFT JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace",
                              "WHERE lower(n.nspname) =:schema and",
                              "      lower(p.proname) =:name",
                              "ORDER BY (p.proname = :name) DESC, p.oid"});
// The schema is the trigger's table's (as the trigger list has it).
const QString S21 = sqlLines({"SELECT t.oid",
                              "FROM pg_trigger t INNER JOIN pg_class c ON t.tgrelid = c.oid",
                              "INNER JOIN pg_namespace n ON n.oid = c.relnamespace",
                              "WHERE lower(n.nspname) =:schema and   lower(t.tgname) =:name",
                              "ORDER BY (t.tgname = :name) DESC, t.oid"});
// Matches any type kind in the schema, not only domains.
const QString S22 = sqlLines({"SELECT t.oid",
                              "FROM pg_type t LEFT OUTER JOIN",
                              "pg_namespace n ON t.typnamespace = n.oid",
                              "WHERE lower(n.nspname) =:schema and lower(t.typname) =:name",
                              "ORDER BY (t.typname = :name) DESC, t.oid"});

// An ordinary or partitioned table by its exact name, as the server finds a name it reads.
const QString S23 = sqlLines({"SELECT c.oid",
                              "FROM pg_class c INNER JOIN pg_namespace n ON c.relnamespace = n.oid",
                              "WHERE c.relkind IN ('r', 'p') AND c.relname = :name",
                              "AND n.nspname = COALESCE(:schema, current_schema())"});

// Parameter names bound by the helpers to the `:schema` and `:name` placeholders.
const QString kSchema = QStringLiteral("schema");
const QString kName = QStringLiteral("name");

// Column 0 of every row; column 1 of every row appended to `oids` when given.
QStringList readList(PgQuery &query, QStringList *oids = nullptr)
{
    // Reads to the end and then closes the query. Rows are appended to `oids`, so entries it
    // already held stay in front, and the two lists line up only when `oids` starts empty.
    QStringList names;
    while (!query.eof()) {
        names << query.fieldText(0);
        if (oids)
            *oids << query.fieldText(1);
        query.next();
    }
    query.close();
    return names;
}

QStringList listBySchema(const QString &sql, const QString &schema, bool oidAsInt = false, QStringList *oids = nullptr)
{
    // `oidAsInt` goes to OpenQueryParam unchanged. In this file it is true only for functions,
    // aggregates and operators.
    auto query = OpenQueryParam(sql, kSchema, schema, oidAsInt);
    return readList(*query, oids);
}

} // namespace

QStringList GetSchemas(bool includeSystemSchemas)
{
    // false hides the five schemas that S2 lists.
    auto query = OpenQuery(includeSystemSchemas ? S1 : S2);
    return readList(*query);
}

QStringList GetUserSchemas()
{
    // Hides the four schemas of S3, so pg_toast_temp_1 stays listed.
    auto query = OpenQuery(S3);
    return readList(*query);
}

QStringList GetSchemasOf(PgConnection *connection, bool includeSystemSchemas)
{
    // The same queries as GetSchemas, run on the given connection.
    auto query = OpenQueryOn(includeSystemSchemas ? S1 : S2, connection);
    return readList(*query);
}

QStringList GetTables(const QString &schema, QStringList *oids) { return listBySchema(S4, schema, false, oids); }

// The raw SQL of the table list, column list and table-oid lookup, for callers that run it
// themselves. In S23 a null :schema falls back to current_schema().
const QString &TablesSql() { return S4; }
const QString &TableColumnsSql() { return S5; }
const QString &TableOidSql() { return S23; }

QStringList GetTableColumns(const QString &schema, const QString &table)
{
    // Looks the table up with kind 'r', which S18 widens to partitioned tables, then lists its
    // columns by oid.
    const QString oid = GetRelationOid(table, schema, QStringLiteral("r"));
    auto query = OpenQueryParam(S5, QStringLiteral("oid"), oid, false);
    return readList(*query);
}

QStringList GetViews(const QString &schema, QStringList *oids) { return listBySchema(S6, schema, false, oids); }
QStringList GetSequences(const QString &schema, QStringList *oids) { return listBySchema(S7, schema, false, oids); }
QStringList GetIndexes(const QString &schema, QStringList *oids) { return listBySchema(S8, schema, false, oids); }

QStringList GetTablespaces()
{
    // S9 has no placeholder, so an empty name and value are passed. Column 1 is spcname, since
    // column 0 is the oid; the location and owner columns are not read.
    auto query = OpenQueryParam(S9, QString(), QString(), false);
    QStringList names;
    while (!query->eof()) {
        names << query->fieldText(1);
        query->next();
    }
    return names;
}

QStringList GetUsers()
{
    auto query = OpenQuery(S10);
    return readList(*query);
}

// Functions, aggregates and operators take `oids` by reference, so their oids are always
// collected.
QStringList GetFunctions(const QString &schema, QStringList &oids) { return listBySchema(S11, schema, true, &oids); }
QStringList GetTriggers(const QString &schema, QStringList *oids) { return listBySchema(S12, schema, false, oids); }

QStringList GetRules(const QString &table, const QString &schema)
{
    // The arguments arrive table first but are bound schema first.
    auto query = OpenQueryParams2(S13, kSchema, QStringLiteral("tablename"), schema, table, false);
    return readList(*query);
}

QStringList GetDomains(const QString &schema, QStringList *oids) { return listBySchema(S14, schema, false, oids); }
QStringList GetAggregates(const QString &schema, QStringList &oids) { return listBySchema(S15, schema, true, &oids); }
QStringList GetOperators(const QString &schema, QStringList &oids) { return listBySchema(S16, schema, true, &oids); }

QStringList GetLanguages()
{
    auto query = OpenQuery(S17);
    return readList(*query);
}

QString GetRelationOid(const QString &relationName, const QString &schema, const QString &relationKind)
{
    // S18 compares the lower-cased catalog names with :name and :schema as passed, so only
    // lower-case arguments can match there. When it gives empty text, S19 lowers both sides and
    // drops the kind filter. A mixed-case name, or an object of another relation kind, is
    // therefore found only by S19. For example, kind 'r' with a view's name finds nothing in S18
    // and then the view's oid through S19.
    const QString oid = QueryValueParams3(S18, QStringLiteral("type"), kName, kSchema, relationKind, relationName, schema, 0);
    if (!oid.isEmpty())
        return oid;
    return QueryValueParams2(S19, kSchema, kName, schema, relationName, 0);
}

QString GetFunctionOid(const QString &schema, const QString &functionName)
{
    // S20 lowers only the catalog side, so the schema and name must be passed in lower case to
    // match.
    return QueryValueParams2(S20, kSchema, kName, schema, functionName, 0);
}

QString GetTriggerOid(const QString &schema, const QString &triggerName)
{
    // The same lower-case rule applies. The schema is that of the trigger's table.
    return QueryValueParams2(S21, kSchema, kName, schema, triggerName, 0);
}

QString GetTypeOid(const QString &schema, const QString &typeName)
{
    // The same lower-case rule applies. Any type with the name can match, such as a table's row
    // type.
    return QueryValueParams2(S22, kSchema, kName, schema, typeName, 0);
}

} // namespace qv
