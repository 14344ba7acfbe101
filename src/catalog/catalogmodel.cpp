#include "catalogmodel.h"
#include "catalogloader.h"

#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"

#include <QSet>
#include <algorithm>
#include <map>
#include <stdexcept>

namespace qv {

namespace {

// Objects created by an extension are the extension's, never dumped on their own.
constexpr const char *kNotExtensionMember =
    " AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend e WHERE e.classid = '%1'::pg_catalog.regclass"
    " AND e.objid = %2 AND e.deptype = 'e')";

QString notExtensionMember(const char *catalog, const char *oidColumn)
{
    return QString::fromLatin1(kNotExtensionMember).arg(QLatin1String(catalog), QLatin1String(oidColumn));
}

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

const QString kColumns = QStringLiteral(
    "SELECT a.attrelid, a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), a.attnotnull,"
    " pg_catalog.pg_get_expr(d.adbin, d.adrelid), a.attidentity, a.attgenerated,"
    " cn.nspname, co.collname, a.attislocal, pg_catalog.col_description(a.attrelid, a.attnum),"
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
    " NULLIF(pg_catalog.to_jsonb(a) ->> 'attcompression', '')"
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
    " WHERE n.nspname = :schema AND c.relkind IN ('r', 'p', 'c', 'v', 'm') AND a.attnum > 0 AND NOT a.attisdropped"
    " ORDER BY a.attrelid, a.attnum");

const QString kFunctions = QStringLiteral(
    "SELECT p.oid, p.proname, p.prokind, pg_catalog.pg_get_function_identity_arguments(p.oid),"
    " CASE WHEN p.prokind <> 'a' THEN pg_catalog.pg_get_functiondef(p.oid) END,"
    " pg_catalog.obj_description(p.oid, 'pg_proc')"
    " FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace"
    " WHERE n.nspname = :schema"
    " AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend i WHERE i.classid = 'pg_catalog.pg_proc'::pg_catalog.regclass"
    "                 AND i.objid = p.oid AND i.deptype = 'i')");

const QString kAggregates = QStringLiteral(
    "SELECT a.aggfnoid::pg_catalog.oid, tn.nspname, tp.proname, pg_catalog.format_type(a.aggtranstype, NULL), a.aggtransspace,"
    " fn.nspname, fp.proname, a.aggfinalextra, cn.nspname, cp.proname, sn.nspname, sp.proname,"
    " dn.nspname, dp.proname, a.agginitval, oon.nspname, oo.oprname, p.proparallel, a.aggkind, a.aggfinalmodify,"
    " a.agginitval IS NOT NULL, mtn.nspname, mtp.proname, min.nspname, mip.proname, mfn.nspname, mfp.proname, a.aggmfinalextra,"
    " CASE WHEN a.aggmtranstype <> 0 THEN pg_catalog.format_type(a.aggmtranstype, NULL) END, a.aggmtransspace,"
    " a.aggminitval, a.aggminitval IS NOT NULL, a.aggmfinalmodify"
    " FROM pg_catalog.pg_aggregate a"
    " JOIN pg_catalog.pg_proc p ON p.oid = a.aggfnoid"
    " JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace"
    " JOIN pg_catalog.pg_proc tp ON tp.oid = a.aggtransfn JOIN pg_catalog.pg_namespace tn ON tn.oid = tp.pronamespace"
    " LEFT JOIN pg_catalog.pg_proc fp ON fp.oid = a.aggfinalfn LEFT JOIN pg_catalog.pg_namespace fn ON fn.oid = fp.pronamespace"
    " LEFT JOIN pg_catalog.pg_proc cp ON cp.oid = a.aggcombinefn LEFT JOIN pg_catalog.pg_namespace cn ON cn.oid = cp.pronamespace"
    " LEFT JOIN pg_catalog.pg_proc sp ON sp.oid = a.aggserialfn LEFT JOIN pg_catalog.pg_namespace sn ON sn.oid = sp.pronamespace"
    " LEFT JOIN pg_catalog.pg_proc dp ON dp.oid = a.aggdeserialfn LEFT JOIN pg_catalog.pg_namespace dn ON dn.oid = dp.pronamespace"
    " LEFT JOIN pg_catalog.pg_operator oo ON oo.oid = a.aggsortop LEFT JOIN pg_catalog.pg_namespace oon ON oon.oid = oo.oprnamespace"
    " LEFT JOIN pg_catalog.pg_proc mtp ON mtp.oid = a.aggmtransfn LEFT JOIN pg_catalog.pg_namespace mtn ON mtn.oid = mtp.pronamespace"
    " LEFT JOIN pg_catalog.pg_proc mip ON mip.oid = a.aggminvtransfn LEFT JOIN pg_catalog.pg_namespace min ON min.oid = mip.pronamespace"
    " LEFT JOIN pg_catalog.pg_proc mfp ON mfp.oid = a.aggmfinalfn LEFT JOIN pg_catalog.pg_namespace mfn ON mfn.oid = mfp.pronamespace"
    " WHERE n.nspname = :schema");

const QString kOperators = QStringLiteral(
    "SELECT o.oid, o.oprname,"
    " CASE WHEN o.oprleft <> 0 THEN pg_catalog.format_type(o.oprleft, NULL) END,"
    " CASE WHEN o.oprright <> 0 THEN pg_catalog.format_type(o.oprright, NULL) END,"
    " pn.nspname, p.proname, con.nspname, co.oprname, nen.nspname, ne.oprname,"
    " rn.nspname, r.proname, jn.nspname, j.proname, o.oprcanhash, o.oprcanmerge,"
    " pg_catalog.obj_description(o.oid, 'pg_operator')"
    " FROM pg_catalog.pg_operator o JOIN pg_catalog.pg_namespace n ON n.oid = o.oprnamespace"
    " JOIN pg_catalog.pg_proc p ON p.oid = o.oprcode JOIN pg_catalog.pg_namespace pn ON pn.oid = p.pronamespace"
    " LEFT JOIN pg_catalog.pg_operator co ON co.oid = o.oprcom LEFT JOIN pg_catalog.pg_namespace con ON con.oid = co.oprnamespace"
    " LEFT JOIN pg_catalog.pg_operator ne ON ne.oid = o.oprnegate LEFT JOIN pg_catalog.pg_namespace nen ON nen.oid = ne.oprnamespace"
    " LEFT JOIN pg_catalog.pg_proc r ON r.oid = o.oprrest LEFT JOIN pg_catalog.pg_namespace rn ON rn.oid = r.pronamespace"
    " LEFT JOIN pg_catalog.pg_proc j ON j.oid = o.oprjoin LEFT JOIN pg_catalog.pg_namespace jn ON jn.oid = j.pronamespace"
    " WHERE n.nspname = :schema");

const QString kTypes = QStringLiteral(
    "SELECT t.oid, t.typname, t.typtype, pg_catalog.format_type(t.typbasetype, t.typtypmod), t.typnotnull,"
    " t.typdefault, cn.nspname, co.collname, pg_catalog.obj_description(t.oid, 'pg_type'), t.typarray"
    " FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace"
    " LEFT JOIN pg_catalog.pg_type bt ON bt.oid = t.typbasetype"
    " LEFT JOIN pg_catalog.pg_collation co ON co.oid = t.typcollation AND t.typcollation <> bt.typcollation"
    " LEFT JOIN pg_catalog.pg_namespace cn ON cn.oid = co.collnamespace"
    " WHERE n.nspname = :schema AND t.typtype IN ('d', 'e')"
    " AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend e WHERE e.classid = 'pg_catalog.pg_type'::pg_catalog.regclass"
    "                 AND e.objid = t.oid AND e.deptype = 'e')");

const QString kEnumLabels = QStringLiteral(
    "SELECT e.enumtypid, e.enumlabel FROM pg_catalog.pg_enum e"
    " JOIN pg_catalog.pg_type t ON t.oid = e.enumtypid JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace"
    " WHERE n.nspname = :schema ORDER BY e.enumtypid, e.enumsortorder");

const QString kDomainConstraints = QStringLiteral(
    "SELECT c.contypid, c.oid, c.conname, pg_catalog.pg_get_constraintdef(c.oid), c.convalidated,"
    " pg_catalog.obj_description(c.oid, 'pg_constraint')"
    " FROM pg_catalog.pg_constraint c JOIN pg_catalog.pg_type t ON t.oid = c.contypid"
    " JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace"
    " WHERE n.nspname = :schema AND c.contype = 'c' ORDER BY c.contypid, c.conname");

const QString kViewRules = QStringLiteral(
    "SELECT r.oid, r.ev_class FROM pg_catalog.pg_rewrite r JOIN pg_catalog.pg_class c ON c.oid = r.ev_class"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = :schema");

// Procedural languages made in this database (not those of initdb or of an extension).
// Objects of an extension are the extension's: the dump leaves them out (CREATE EXTENSION
// makes them).
const QString kLanguages = QStringLiteral(
    "SELECT l.oid, l.lanname, l.lanpltrusted, hn.nspname, h.proname, inn.nspname, i.proname, vn.nspname, v.proname,"
    " pg_catalog.obj_description(l.oid, 'pg_language')"
    " FROM pg_catalog.pg_language l"
    " JOIN pg_catalog.pg_proc h ON h.oid = l.lanplcallfoid JOIN pg_catalog.pg_namespace hn ON hn.oid = h.pronamespace"
    " LEFT JOIN pg_catalog.pg_proc i ON i.oid = l.laninline LEFT JOIN pg_catalog.pg_namespace inn ON inn.oid = i.pronamespace"
    " LEFT JOIN pg_catalog.pg_proc v ON v.oid = l.lanvalidator LEFT JOIN pg_catalog.pg_namespace vn ON vn.oid = v.pronamespace"
    " WHERE l.lanispl AND l.oid >= 16384"
    " AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend e WHERE e.classid = 'pg_catalog.pg_language'::pg_catalog.regclass"
    "                 AND e.objid = l.oid AND e.deptype = 'e')");

const QString kSchema = QStringLiteral(
    "SELECT n.oid, pg_catalog.obj_description(n.oid, 'pg_namespace') FROM pg_catalog.pg_namespace n"
    " WHERE n.nspname = :schema");

const QString kDependencies = QStringLiteral(
    "SELECT d.classid::pg_catalog.regclass::text, d.objid, d.refclassid::pg_catalog.regclass::text, d.refobjid"
    " FROM pg_catalog.pg_depend d"
    " WHERE d.deptype IN ('n', 'a') AND d.objid >= 16384 AND d.refobjid >= 16384"
    " AND d.refclassid IN ('pg_catalog.pg_class'::pg_catalog.regclass, 'pg_catalog.pg_type'::pg_catalog.regclass,"
    "                      'pg_catalog.pg_proc'::pg_catalog.regclass, 'pg_catalog.pg_operator'::pg_catalog.regclass,"
    "                      'pg_catalog.pg_constraint'::pg_catalog.regclass)");


} // namespace

QVector<Row> fetchRows(PgConnection &connection, const QString &sql, const QString &schema)
{
    PgQuery query(&connection);
    query.setSQL(sql);
    if (query.paramNames().contains(QStringLiteral("schema")))
        query.setParam(QStringLiteral("schema"), schema);
    query.open();
    query.fetchAll();
    QVector<Row> rows;
    rows.reserve(int(query.fetchedCount()));
    for (qint64 r = 0; r < query.fetchedCount(); ++r) {
        Row row;
        row.reserve(query.fieldCount());
        for (int f = 0; f < query.fieldCount(); ++f)
            row << query.value(r, f);
        rows << row;
    }
    query.close();
    return rows;
}


void CatalogModel::Loader::loadSchema()
{
    const QVector<Row> found = rows(kSchema);
    if (found.isEmpty())
        throw PgError(QStringLiteral("Schema \"%1\" does not exist").arg(source), QStringLiteral("3F000"));
    if (!kindWanted(doSchemas) || !nameWanted(source) || !opt.tableNames.isEmpty())
        return;
    CatalogObject o;
    o.kind = CatalogKind::Schema;
    o.oid = found[0][0].toUInt();
    o.name = source;
    o.createSql = QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + q(target) + QStringLiteral(";\n") +
                  comment(QStringLiteral("SCHEMA ") + q(target), found[0][1]);
    m_grantTargets.insert(key(QStringLiteral("pg_namespace"), found[0][0]), QStringLiteral("SCHEMA ") + q(target));
    add(o);
}

void CatalogModel::Loader::loadLanguages()
{
    if (!kindWanted(doLanguages) || !opt.tableNames.isEmpty())
        return;
    for (const Row &r : rows(kLanguages)) {
        if (!nameWanted(r[1]))
            continue;
        CatalogObject o;
        o.kind = CatalogKind::Language;
        o.oid = r[0].toUInt();
        o.name = r[1];
        QString sql = QStringLiteral("CREATE OR REPLACE ") + (isTrue(r[2]) ? QStringLiteral("TRUSTED ") : QString()) +
                      QStringLiteral("LANGUAGE ") + q(r[1]) + QStringLiteral(" HANDLER ") + ref(r[3], r[4]);
        if (!r[6].isEmpty())
            sql += QStringLiteral(" INLINE ") + ref(r[5], r[6]);
        if (!r[8].isEmpty())
            sql += QStringLiteral(" VALIDATOR ") + ref(r[7], r[8]);
        o.createSql = sql + QStringLiteral(";\n") + comment(QStringLiteral("LANGUAGE ") + q(r[1]), r[9]);
        add(o);
    }
}

void CatalogModel::Loader::loadTypes()
{
    const bool domains = kindWanted(doDomains), enums = kindWanted(doTypes);
    if ((!domains && !enums) || !opt.tableNames.isEmpty())
        return;
    QHash<QString, QStringList> labels;
    if (enums)
        for (const Row &r : rows(kEnumLabels))
            labels[r[0]] << quoteLiteral(r[1]);
    QHash<QString, QString> checks;
    QHash<QString, QStringList> checkKeys;
    QHash<QString, QVector<Row>> checksAfterRows;   // NOT VALID: CREATE DOMAIN cannot hold them
    QHash<QString, QVector<Row>> checkComments;
    if (domains)
        for (const Row &r : rows(kDomainConstraints)) {
            if (!isTrue(r[4])) {
                checksAfterRows[r[0]] << r;
                continue;
            }
            checks[r[0]] += QStringLiteral("\n    CONSTRAINT ") + q(r[2]) + QLatin1Char(' ') + r[3];
            checkKeys[r[0]] << key(QStringLiteral("pg_constraint"), r[1]);
            if (!r[5].isEmpty())
                checkComments[r[0]] << r;
        }
    for (const Row &r : rows(kTypes)) {
        const bool isDomain = r[2] == QLatin1String("d");
        if ((isDomain && !domains) || (!isDomain && !enums) || !nameWanted(r[1]))
            continue;
        CatalogObject o;
        o.oid = r[0].toUInt();
        o.name = r[1];
        const QString name = t(r[1]);
        if (isDomain) {
            o.kind = CatalogKind::Domain;
            QString sql = QStringLiteral("CREATE DOMAIN ") + name + QStringLiteral(" AS ") + r[3];
            if (!r[7].isEmpty())
                sql += QStringLiteral(" COLLATE ") + qualified(r[6], r[7], opt.quoteNames);
            if (!r[5].isEmpty())
                sql += QStringLiteral(" DEFAULT ") + r[5];
            if (isTrue(r[4]))
                sql += QStringLiteral(" NOT NULL");
            sql += checks.value(r[0]);
            o.createSql = sql + QStringLiteral(";\n") + comment(QStringLiteral("DOMAIN ") + name, r[8]);
            for (const Row &c : checkComments.value(r[0]))
                o.createSql += comment(QStringLiteral("CONSTRAINT ") + q(c[2]) + QStringLiteral(" ON DOMAIN ") + name, c[5]);
            for (const Row &c : checksAfterRows.value(r[0])) {
                CatalogObject check;
                check.kind = CatalogKind::Constraint;
                check.oid = c[1].toUInt();
                check.name = c[2];
                check.table = r[1];
                check.createSql = QStringLiteral("ALTER DOMAIN ") + name + QStringLiteral(" ADD CONSTRAINT ") + q(c[2]) +
                                  QLatin1Char(' ') + c[3] + QStringLiteral(";\n") +
                                  comment(QStringLiteral("CONSTRAINT ") + q(c[2]) + QStringLiteral(" ON DOMAIN ") + name, c[5]);
                add(check);
            }
            o.dropSql = QStringLiteral("DROP DOMAIN IF EXISTS ") + name + QStringLiteral(";\n");
            m_grantTargets.insert(key(QStringLiteral("pg_type"), r[0]), QStringLiteral("DOMAIN ") + name);
        } else {
            o.kind = CatalogKind::EnumType;
            m_grantTargets.insert(key(QStringLiteral("pg_type"), r[0]), QStringLiteral("TYPE ") + name);
            o.createSql = QStringLiteral("CREATE TYPE ") + name + QStringLiteral(" AS ENUM (") +
                          labels.value(r[0]).join(QStringLiteral(", ")) + QStringLiteral(");\n") +
                          comment(QStringLiteral("TYPE ") + name, r[8]);
            o.dropSql = QStringLiteral("DROP TYPE IF EXISTS ") + name + QStringLiteral(";\n");
        }
        add(o, QStringList{key(QStringLiteral("pg_type"), r[0]), key(QStringLiteral("pg_type"), r[9])} + checkKeys.value(r[0]));
    }
}

namespace {

struct Column {
    QString name, type, defaultExpr, identity, generated, collationSchema, collation, comment, attrdef;
    QString statistics, storage, compression;   // set where not the default
    QString parentDefault;              // inherited columns: the parent's default
    bool notNull = false, local = true, parentNotNull = false;
    QStringList identityOptions;   // start, increment, min, max, cache, cycle, sequence name
};

QString sequenceOptions(const QString &start, const QString &increment, const QString &min, const QString &max,
                        const QString &cache, bool cycle)
{
    return QStringLiteral("START WITH %1 INCREMENT BY %2 MINVALUE %3 MAXVALUE %4 CACHE %5 %6")
        .arg(start, increment, min, max, cache, cycle ? QStringLiteral("CYCLE") : QStringLiteral("NO CYCLE"));
}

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

} // namespace

void CatalogModel::Loader::loadRelations()
{
    const QVector<Row> relations = rows(kRelations);
    for (const Row &r : relations) {
        relationNames.insert(r[0], r[1]);
        relationKinds.insert(r[0], r[2].isEmpty() ? ' ' : r[2].at(0).toLatin1());
    }
    QHash<QString, QVector<Column>> columns;
    QHash<QString, QStringList> attrdefs;   // table oid -> its defaults' oids
    for (const Row &r : rows(kColumns)) {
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
        if (!c.identity.isEmpty())
            c.identityOptions = {r[11], r[12], r[13], r[14], r[15], r[16], r[22]};
        c.statistics = r[18];
        c.compression = r[23];
        c.storage = r[19];
        c.parentDefault = r[20];
        c.parentNotNull = isTrue(r[21]);
        if (!r[17].isEmpty())
            attrdefs[r[0]] << key(QStringLiteral("pg_attrdef"), r[17]);
        columns[r[0]] << c;
    }

    // Sequences owned by a table column (serial) travel with their table.
    QHash<QString, QVector<const Row *>> ownedSequences;   // table oid -> sequences
    for (const Row &r : relations)
        if (r[2] == QLatin1String("S") && r[23] == QLatin1String("a"))
            ownedSequences[r[21]] << &r;

    const bool tables = kindWanted(doTables), views = kindWanted(doViews), sequences = kindWanted(doSequences);
    const bool types = kindWanted(doTypes) && opt.tableNames.isEmpty();

    auto addSequence = [&](const Row &r, const QString &name, const QString &owningTable) {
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
        add(o, {key(QStringLiteral("pg_class"), r[0])});
        if (opt.withData)
            m_sequencesOut << CatalogSequencePosition{qualified(source, r[1]),
                                                      quoteLiteral(qualified(target, name, opt.quoteNames)) +
                                                          QStringLiteral("::pg_catalog.regclass")};
    };

    for (const Row &r : relations) {
        const QString kind = r[2];
        const QString &oid = r[0];
        if (kind == QLatin1String("S")) {
            // a table's own sequence comes with its table, or alone when asked for by name
            const bool alone = r[23].isEmpty() || opt.objectNames.contains(r[1]);
            if (alone && sequences && relationWanted(r[1]) && opt.tableNames.isEmpty())
                addSequence(r, r[1], QString());
            continue;
        }
        const bool isTable = kind == QLatin1String("r") || kind == QLatin1String("p");
        const bool isView = kind == QLatin1String("v") || kind == QLatin1String("m");
        const bool isComposite = kind == QLatin1String("c");
        if (isComposite ? !(types && nameWanted(r[1])) : !relationWanted(r[1]))
            continue;
        if ((isTable && !tables && !opt.withData) || (isView && !views))
            continue;
        if (isTable)
            includedTables.insert(oid);
        if (isTable && !tables) {
            // rows only (data-only dump): the table's layout is needed, not its DDL
            m_dataOnlyTables << oid;
            continue;
        }

        const QString name = isTable ? renamedTable(r[1]) : r[1];
        const QString qname = t(name);   // the object's qualified name in the script
        CatalogObject o;
        o.oid = oid.toUInt();
        o.name = r[1];
        QStringList keys = {key(QStringLiteral("pg_class"), oid), key(QStringLiteral("pg_type"), r[9]),
                            key(QStringLiteral("pg_type"), r[10])};
        QString sql;
        if (isView) {
            const bool materialized = kind == QLatin1String("m");
            o.kind = CatalogKind::View;
            QString body = r[12].trimmed();
            if (body.endsWith(QLatin1Char(';')))
                body.chop(1);
            const QString what = materialized ? QStringLiteral("MATERIALIZED VIEW ") : QStringLiteral("VIEW ");
            sql = QStringLiteral("CREATE ") + what + qname;
            if (!r[8].isEmpty())
                sql += QStringLiteral(" WITH (") + r[8] + QLatin1Char(')');
            sql += QStringLiteral(" AS\n") + body + (materialized ? QStringLiteral("\n  WITH NO DATA;\n") : QStringLiteral(";\n"));
            sql += comment(what + qname, r[7]);
            for (const Column &c : columns.value(oid)) {
                if (!c.defaultExpr.isEmpty())
                    sql += QStringLiteral("ALTER VIEW ") + qname + QStringLiteral(" ALTER COLUMN ") + q(c.name) +
                           QStringLiteral(" SET DEFAULT ") + c.defaultExpr + QStringLiteral(";\n");
                sql += comment(QStringLiteral("COLUMN ") + qname + QLatin1Char('.') + q(c.name), c.comment);
            }
            keys << attrdefs.value(oid);
            m_grantTargets.insert(key(QStringLiteral("pg_class"), oid), QStringLiteral("TABLE ") + qname);
            m_tableTargets.insert(oid, qname);
            o.dropSql = QStringLiteral("DROP ") + what + QStringLiteral("IF EXISTS ") + qname + QStringLiteral(";\n");
            if (materialized && isTrue(r[13])) {
                CatalogObject refresh;
                refresh.kind = CatalogKind::Refresh;
                refresh.oid = o.oid;
                refresh.name = r[1];
                refresh.table = r[1];
                refresh.createSql = QStringLiteral("REFRESH MATERIALIZED VIEW ") + qname + QStringLiteral(";\n");
                add(refresh);
            }
        } else {
            o.kind = isComposite ? CatalogKind::CompositeType : CatalogKind::Table;
            const bool attached = isTrue(r[26]);   // made on its own, then attached: its columns as they are
            QStringList lines;
            QString comments;
            for (const Column &c : columns.value(oid)) {
                const QString columnName = q(c.name);
                if (!c.comment.isEmpty())
                    comments += comment(QStringLiteral("COLUMN ") + qname + QLatin1Char('.') + columnName, c.comment);
                const QString alter = QStringLiteral("ALTER TABLE ONLY ") + qname + QStringLiteral(" ALTER COLUMN ") + columnName;
                if (!c.statistics.isEmpty())
                    comments += alter + QStringLiteral(" SET STATISTICS ") + c.statistics + QStringLiteral(";\n");
                if (!c.storage.isEmpty())
                    comments += alter + QStringLiteral(" SET STORAGE ") + storageWord(c.storage) + QStringLiteral(";\n");
                if (c.compression == QLatin1String("p") || c.compression == QLatin1String("l"))
                    comments += alter + QStringLiteral(" SET COMPRESSION ") +
                                (c.compression == QLatin1String("l") ? QStringLiteral("lz4") : QStringLiteral("pglz")) +
                                QStringLiteral(";\n");
                if (!c.local && !attached) {
                    // inherited from a parent (or a partitioned table): only what differs is written
                    if (c.generated.isEmpty() && c.identity.isEmpty() && c.defaultExpr != c.parentDefault)
                        comments += alter +
                                    (c.defaultExpr.isEmpty() ? QStringLiteral(" DROP DEFAULT")
                                                             : QStringLiteral(" SET DEFAULT ") + c.defaultExpr) +
                                    QStringLiteral(";\n");
                    if (c.notNull && !c.parentNotNull)
                        comments += alter + QStringLiteral(" SET NOT NULL;\n");
                    continue;
                }
                // a column of its own that a parent has too takes the parent's default when the
                // child is made with INHERITS and names none of its own
                if (!attached && c.defaultExpr.isEmpty() && !c.parentDefault.isEmpty() && c.generated.isEmpty() &&
                    c.identity.isEmpty())
                    comments += alter + QStringLiteral(" DROP DEFAULT;\n");
                QString line = QStringLiteral("    ") + columnName + QLatin1Char(' ') + c.type;
                if (!c.collation.isEmpty())
                    line += QStringLiteral(" COLLATE ") + qualified(c.collationSchema, c.collation, opt.quoteNames);
                if (c.generated == QLatin1String("s")) {
                    line += QStringLiteral(" GENERATED ALWAYS AS (") + c.defaultExpr + QStringLiteral(") STORED");
                } else if (!c.defaultExpr.isEmpty()) {
                    line += QStringLiteral(" DEFAULT ") + ownedSequenceDefault(r[1], c.defaultExpr, ownedSequences.value(oid));
                }
                if (!c.identity.isEmpty()) {
                    const QStringList &s = c.identityOptions;
                    line += QStringLiteral(" GENERATED ") +
                            (c.identity == QLatin1String("a") ? QStringLiteral("ALWAYS") : QStringLiteral("BY DEFAULT")) +
                            QStringLiteral(" AS IDENTITY (") +
                            (s[6].isEmpty() || s[6] == r[1] + QLatin1Char('_') + c.name + QStringLiteral("_seq")
                                 ? QString()   // the name the server gives it
                                 : QStringLiteral("SEQUENCE NAME ") + t(derivedName(r[1], s[6])) + QLatin1Char(' ')) +
                            sequenceOptions(s[0], s[1], s[2], s[3], s[4], isTrue(s[5])) + QLatin1Char(')');
                }
                if (c.notNull && c.identity.isEmpty())
                    line += QStringLiteral(" NOT NULL");
                lines << line;
            }
            if (isComposite) {
                sql = QStringLiteral("CREATE TYPE ") + qname + QStringLiteral(" AS (\n") + lines.join(QStringLiteral(",\n")) +
                      QStringLiteral("\n);\n") + comment(QStringLiteral("TYPE ") + qname, r[7]);
                o.dropSql = QStringLiteral("DROP TYPE IF EXISTS ") + qname + QStringLiteral(";\n");
                if (!types)
                    continue;
                m_grantTargets.insert(key(QStringLiteral("pg_type"), r[9]), QStringLiteral("TYPE ") + qname);
            } else {
                const bool partition = isTrue(r[11]);
                sql = QStringLiteral("CREATE ") + (r[3] == QLatin1String("u") ? QStringLiteral("UNLOGGED ") : QString()) +
                      QStringLiteral("TABLE ") + qname;
                if (!r[29].isEmpty() && !partition) {
                    // a typed table: its columns are the type's; only their defaults and NOT NULL are its own
                    QStringList own;
                    for (const Column &c : columns.value(oid))
                        if (!c.defaultExpr.isEmpty() || c.notNull)
                            own << QStringLiteral("    ") + q(c.name) + QStringLiteral(" WITH OPTIONS") +
                                       (c.defaultExpr.isEmpty() ? QString() : QStringLiteral(" DEFAULT ") + c.defaultExpr) +
                                       (c.notNull ? QStringLiteral(" NOT NULL") : QString());
                    sql += QStringLiteral(" OF ") + r[29];
                    if (!own.isEmpty())
                        sql += QStringLiteral(" (\n") + own.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
                } else if (partition && attached) {
                    sql += QStringLiteral(" (\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
                } else if (partition) {
                    sql += QStringLiteral(" PARTITION OF ") + r[6];
                    if (!lines.isEmpty())
                        sql += QStringLiteral(" (\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
                    sql += QLatin1Char(' ') + r[5];
                } else {
                    sql += QStringLiteral(" (\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
                    if (!r[6].isEmpty() && !attached)
                        sql += QStringLiteral(" INHERITS (") + r[6] + QLatin1Char(')');
                }
                if (!r[4].isEmpty())
                    sql += QStringLiteral(" PARTITION BY ") + r[4];
                QStringList options;   // the table's, then its TOAST table's
                for (const QString &list : {r[8], r[28]})
                    if (!list.isEmpty())
                        options << list;
                if (!options.isEmpty())
                    sql += QStringLiteral(" WITH (") + options.join(QStringLiteral(", ")) + QLatin1Char(')');
                sql += QStringLiteral(";\n");
                if (partition && attached)
                    sql += QStringLiteral("ALTER TABLE ONLY ") + r[6] + QStringLiteral(" ATTACH PARTITION ") + qname +
                           QLatin1Char(' ') + r[5] + QStringLiteral(";\n");
                else if (attached)
                    for (const QString &parent : r[27].split(QLatin1Char('\n')))
                        sql += QStringLiteral("ALTER TABLE ONLY ") + qname + QStringLiteral(" INHERIT ") + parent + QStringLiteral(";\n");
                for (const Row *s : ownedSequences.value(oid)) {
                    addSequence(*s, derivedName(r[1], (*s)[1]), r[1]);
                    sql += QStringLiteral("ALTER SEQUENCE ") + t(derivedName(r[1], (*s)[1])) + QStringLiteral(" OWNED BY ") +
                           qname + QLatin1Char('.') + q((*s)[22]) + QStringLiteral(";\n");
                }
                if (r[25] == QLatin1String("f") || r[25] == QLatin1String("n"))
                    sql += QStringLiteral("ALTER TABLE ONLY ") + qname + QStringLiteral(" REPLICA IDENTITY ") +
                           (r[25] == QLatin1String("f") ? QStringLiteral("FULL") : QStringLiteral("NOTHING")) + QStringLiteral(";\n");
                sql += comment(QStringLiteral("TABLE ") + qname, r[7]);
                o.dropSql = QStringLiteral("DROP TABLE IF EXISTS ") + qname + QStringLiteral(";\n");
                m_tableTargets.insert(oid, qname);
                m_grantTargets.insert(key(QStringLiteral("pg_class"), oid), QStringLiteral("TABLE ") + qname);
                keys << attrdefs.value(oid);
            }
            sql += comments;
        }
        o.createSql = sql;
        add(o, keys);
    }

    // An identity's sequence is made by its table, yet its privileges and comment are its own.
    for (const Row &r : relations) {
        if (r[2] != QLatin1String("S") || r[23] != QLatin1String("i") || !m_tableTargets.contains(r[21]))
            continue;
        const QString sequence = t(derivedName(relationNames.value(r[21]), r[1]));
        m_grantTargets.insert(key(QStringLiteral("pg_class"), r[0]), QStringLiteral("SEQUENCE ") + sequence);
        for (Pending &p : items)
            if (p.object.kind == CatalogKind::Table && QString::number(p.object.oid) == r[21])
                p.object.createSql += comment(QStringLiteral("SEQUENCE ") + sequence, r[7]);
    }

    if (!opt.withData)
        return;
    // Tables whose rows are dumped, with their identity sequences.
    QHash<QString, QString> identitySequences;   // "table oid.column" -> sequence
    for (const Row &r : relations)
        if (r[2] == QLatin1String("S") && r[23] == QLatin1String("i"))
            identitySequences.insert(r[21] + QLatin1Char('.') + r[22], r[1]);
    // Every row is written once, by the table of the dump nearest to it: a partition picked by
    // name brings its own rows; a partitioned table picked by name those of its partitions that
    // are not picked. Into an existing schema (rows only) those go through the partitioned table;
    // a script that makes the tables makes none of those partitions, so their rows stay behind.
    QHash<QString, QStringList> pickedBelow;   // partitioned table -> picked tables of its tree
    for (const Row &r : relations)
        if (includedTables.contains(r[0]))
            for (const QString &ancestor : r[24].split(QLatin1Char(','), Qt::SkipEmptyParts))
                pickedBelow[ancestor] << r[0];
    for (const Row &r : relations) {
        const bool partitioned = r[2] == QLatin1String("p");
        if ((r[2] != QLatin1String("r") && !partitioned) || !includedTables.contains(r[0]))
            continue;
        CatalogTableData data;
        bool rows = !partitioned;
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
        for (const Column &c : columns.value(r[0])) {
            data.columns << CatalogDataColumn{c.name, c.generated == QLatin1String("s"), c.identity == QLatin1String("a")};
            if (!c.identity.isEmpty()) {
                // the identity sequence is the server's own: reach it through its column
                const QString seq = identitySequences.value(r[0] + QLatin1Char('.') + c.name);
                if (!seq.isEmpty())
                    m_sequencesOut << CatalogSequencePosition{
                        qualified(source, seq), QStringLiteral("pg_catalog.pg_get_serial_sequence(") +
                                                    quoteLiteral(data.targetQualified) + QStringLiteral(", ") +
                                                    quoteLiteral(c.name) + QLatin1Char(')')};
            }
        }
        if (rows)
            m_tablesOut << data;
        // data-only dumps still carry the positions of the table's own sequences
        if (m_dataOnlyTables.contains(r[0]))
            for (const Row *s : ownedSequences.value(r[0]))
                m_sequencesOut << CatalogSequencePosition{
                    qualified(source, (*s)[1]),
                    quoteLiteral(qualified(target, derivedName(r[1], (*s)[1]), opt.quoteNames)) +
                        QStringLiteral("::pg_catalog.regclass")};
    }
}

void CatalogModel::Loader::loadFunctions()
{
    if (!kindWanted(doStoredProcs) || !opt.tableNames.isEmpty())
        return;
    QHash<QString, Row> aggregates;
    for (const Row &r : rows(kAggregates))
        aggregates.insert(r[0], r);
    for (const Row &r : rows(kFunctions + notExtensionMember("pg_catalog.pg_proc", "p.oid"))) {
        if (!nameWanted(r[1]))
            continue;
        CatalogObject o;
        o.oid = r[0].toUInt();
        o.name = r[1];
        o.identity = r[3];
        const QString qname = t(r[1]);
        const QString signature = qname + QLatin1Char('(') + r[3] + QLatin1Char(')');
        const QChar kind = r[2].isEmpty() ? QLatin1Char('f') : r[2].at(0);
        if (kind == QLatin1Char('a')) {
            const Row &a = aggregates.value(r[0]);
            if (a.isEmpty())
                continue;
            o.kind = CatalogKind::Aggregate;
            QStringList parts = {QStringLiteral("SFUNC = ") + ref(a[1], a[2]), QStringLiteral("STYPE = ") + a[3]};
            if (a[4] != QLatin1String("0") && !a[4].isEmpty())
                parts << QStringLiteral("SSPACE = ") + a[4];
            if (!a[6].isEmpty())
                parts << QStringLiteral("FINALFUNC = ") + ref(a[5], a[6]);
            if (isTrue(a[7]))
                parts << QStringLiteral("FINALFUNC_EXTRA");
            const bool plain = a[18] == QLatin1String("n");
            if (!a[19].isEmpty() && a[19] != (plain ? QLatin1String("r") : QLatin1String("w")))
                parts << QStringLiteral("FINALFUNC_MODIFY = ") +
                             (a[19] == QLatin1String("r")   ? QStringLiteral("READ_ONLY")
                              : a[19] == QLatin1String("s") ? QStringLiteral("SHAREABLE")
                                                            : QStringLiteral("READ_WRITE"));
            if (!a[9].isEmpty())
                parts << QStringLiteral("COMBINEFUNC = ") + ref(a[8], a[9]);
            if (!a[11].isEmpty())
                parts << QStringLiteral("SERIALFUNC = ") + ref(a[10], a[11]);
            if (!a[13].isEmpty())
                parts << QStringLiteral("DESERIALFUNC = ") + ref(a[12], a[13]);
            if (isTrue(a[20]))   // an empty initial value is not a missing one
                parts << QStringLiteral("INITCOND = ") + quoteLiteral(a[14]);
            // the moving-aggregate mode
            if (!a[22].isEmpty())
                parts << QStringLiteral("MSFUNC = ") + ref(a[21], a[22]) << QStringLiteral("MINVFUNC = ") + ref(a[23], a[24])
                      << QStringLiteral("MSTYPE = ") + a[28];
            if (!a[22].isEmpty() && a[29] != QLatin1String("0") && !a[29].isEmpty())
                parts << QStringLiteral("MSSPACE = ") + a[29];
            if (!a[26].isEmpty())
                parts << QStringLiteral("MFINALFUNC = ") + ref(a[25], a[26]);
            if (isTrue(a[27]))
                parts << QStringLiteral("MFINALFUNC_EXTRA");
            if (!a[26].isEmpty() && !a[32].isEmpty() && a[32] != (plain ? QLatin1String("r") : QLatin1String("w")))
                parts << QStringLiteral("MFINALFUNC_MODIFY = ") +
                             (a[32] == QLatin1String("r")   ? QStringLiteral("READ_ONLY")
                              : a[32] == QLatin1String("s") ? QStringLiteral("SHAREABLE")
                                                            : QStringLiteral("READ_WRITE"));
            if (isTrue(a[31]))
                parts << QStringLiteral("MINITCOND = ") + quoteLiteral(a[30]);
            if (!a[16].isEmpty())
                parts << QStringLiteral("SORTOP = ") + opRef(a[15], a[16]);
            if (a[17] == QLatin1String("s"))
                parts << QStringLiteral("PARALLEL = SAFE");
            else if (a[17] == QLatin1String("r"))
                parts << QStringLiteral("PARALLEL = RESTRICTED");
            if (a[18] == QLatin1String("h"))
                parts << QStringLiteral("HYPOTHETICAL");
            const QString args = r[3].isEmpty() ? QStringLiteral("*") : r[3];
            o.createSql = QStringLiteral("CREATE AGGREGATE ") + qname + QStringLiteral(" (") + args + QStringLiteral(") (\n    ") +
                          parts.join(QStringLiteral(",\n    ")) + QStringLiteral("\n);\n") +
                          comment(QStringLiteral("AGGREGATE ") + qname + QStringLiteral(" (") + args + QLatin1Char(')'), r[5]);
            o.dropSql = QStringLiteral("DROP AGGREGATE IF EXISTS ") + qname + QStringLiteral(" (") + args + QStringLiteral(");\n");
        } else {
            o.kind = CatalogKind::Function;
            const QString word = kind == QLatin1Char('p') ? QStringLiteral("PROCEDURE") : QStringLiteral("FUNCTION");
            const QString head = QStringLiteral("CREATE OR REPLACE ") + word + QLatin1Char(' ');
            const QString expected = head + qualified(source, r[1]) + QLatin1Char('(');
            QString def = r[4];
            if (!def.startsWith(expected))
                throw std::runtime_error(
                    QStringLiteral("Unexpected definition of function %1 from the server").arg(signature).toStdString());
            def = head + qname + def.mid(expected.size() - 1);
            while (!def.isEmpty() && def.back().isSpace())
                def.chop(1);
            o.createSql = def + QStringLiteral(";\n") + comment(word + QLatin1Char(' ') + signature, r[5]);
            o.dropSql = QStringLiteral("DROP ") + word + QStringLiteral(" IF EXISTS ") + signature + QStringLiteral(";\n");
            m_grantTargets.insert(key(QStringLiteral("pg_proc"), r[0]), word + QLatin1Char(' ') + signature);
        }
        add(o, {key(QStringLiteral("pg_proc"), r[0])});
    }
}

void CatalogModel::Loader::loadOperators()
{
    if (!kindWanted(doStoredProcs) || !opt.tableNames.isEmpty())
        return;
    for (const Row &r : rows(kOperators + notExtensionMember("pg_catalog.pg_operator", "o.oid"))) {
        if (!nameWanted(r[1]))
            continue;
        CatalogObject o;
        o.kind = CatalogKind::Operator;
        o.oid = r[0].toUInt();
        o.name = r[1];
        const QString left = r[2].isEmpty() ? QStringLiteral("NONE") : r[2];
        const QString right = r[3].isEmpty() ? QStringLiteral("NONE") : r[3];
        o.identity = left + QStringLiteral(", ") + right;
        const QString name = quoteIdent(target, opt.quoteNames) + QLatin1Char('.') + r[1];
        QStringList parts = {QStringLiteral("FUNCTION = ") + ref(r[4], r[5])};
        if (!r[2].isEmpty())
            parts << QStringLiteral("LEFTARG = ") + r[2];
        if (!r[3].isEmpty())
            parts << QStringLiteral("RIGHTARG = ") + r[3];
        if (!r[7].isEmpty())
            parts << QStringLiteral("COMMUTATOR = ") + opRef(r[6], r[7]);
        if (!r[9].isEmpty())
            parts << QStringLiteral("NEGATOR = ") + opRef(r[8], r[9]);
        if (!r[11].isEmpty())
            parts << QStringLiteral("RESTRICT = ") + ref(r[10], r[11]);
        if (!r[13].isEmpty())
            parts << QStringLiteral("JOIN = ") + ref(r[12], r[13]);
        if (isTrue(r[14]))
            parts << QStringLiteral("HASHES");
        if (isTrue(r[15]))
            parts << QStringLiteral("MERGES");
        const QString signature = name + QStringLiteral(" (") + o.identity + QLatin1Char(')');
        o.createSql = QStringLiteral("CREATE OPERATOR ") + name + QStringLiteral(" (\n    ") +
                      parts.join(QStringLiteral(",\n    ")) + QStringLiteral("\n);\n") +
                      comment(QStringLiteral("OPERATOR ") + signature, r[16]);
        o.dropSql = QStringLiteral("DROP OPERATOR IF EXISTS ") + signature + QStringLiteral(";\n");
        add(o, {key(QStringLiteral("pg_operator"), r[0])});
    }
}
QVector<CatalogObject> CatalogModel::Loader::order()
{
    // which pre-data item answers to a catalog key
    QHash<QString, int> owner;
    QHash<QString, int> views;   // oid -> item
    for (int i = 0; i < items.size(); ++i)
        if (items[i].object.kind == CatalogKind::View)
            views.insert(QString::number(items[i].object.oid), i);
    for (const Row &r : rows(kViewRules))
        if (views.contains(r[1]))
            items[views.value(r[1])].depKeys << key(QStringLiteral("pg_rewrite"), r[0]);
    for (int i = 0; i < items.size(); ++i)
        if (!items[i].object.postData())
            for (const QString &k : items[i].depKeys)
                owner.insert(k, i);

    const int n = int(items.size());
    QVector<QSet<int>> before(n);   // before[i]: items that must precede i
    for (const Row &r : rows(kDependencies)) {
        const int from = owner.value(key(r[0], r[1]), -1);
        const int to = owner.value(key(r[2], r[3]), -1);
        if (from < 0 || to < 0 || from == to)
            continue;
        // a serial's sequence is owned by its table, yet the table's default needs it first
        if (items[from].object.kind == CatalogKind::Sequence && items[to].object.kind == CatalogKind::Table)
            continue;
        before[from].insert(to);
    }

    auto less = [&](int a, int b) {
        const CatalogObject &x = items[a].object, &y = items[b].object;
        if (x.kind != y.kind)
            return x.kind < y.kind;
        if (x.table != y.table)
            return x.table < y.table;
        if (x.name != y.name)
            return x.name < y.name;
        if (x.identity != y.identity)
            return x.identity < y.identity;
        return x.oid < y.oid;
    };

    QVector<CatalogObject> ordered;
    QVector<bool> done(n, false);
    QVector<int> pre, post;
    for (int i = 0; i < n; ++i)
        (items[i].object.postData() ? post : pre) << i;
    std::sort(pre.begin(), pre.end(), less);
    // Repeatedly take the first item (in kind order) whose dependencies are all written;
    // a dependency cycle falls back to the kind order.
    while (!pre.isEmpty()) {
        int pick = 0;
        for (int k = 0; k < pre.size(); ++k) {
            bool ready = true;
            for (int d : std::as_const(before[pre[k]]))
                if (!done[d]) {
                    ready = false;
                    break;
                }
            if (ready) {
                pick = k;
                break;
            }
        }
        done[pre[pick]] = true;
        ordered << items[pre[pick]].object;
        ordered.back().keys = items[pre[pick]].depKeys;
        pre.remove(pick);
    }
    // a materialized view that reads another is refreshed after it, as it was created
    QHash<quint32, int> created;
    for (int i = 0; i < ordered.size(); ++i)
        if (ordered[i].kind == CatalogKind::View)
            created.insert(ordered[i].oid, i);
    std::sort(post.begin(), post.end(), [&](int a, int b) {
        const CatalogObject &x = items[a].object, &y = items[b].object;
        if (x.kind == CatalogKind::Refresh && y.kind == CatalogKind::Refresh)
            return created.value(x.oid) < created.value(y.oid);
        return less(a, b);
    });
    for (int i : post)
        ordered << items[i].object;
    return ordered;
}

void CatalogModel::load(PgConnection &connection, const Options &options)
{
    Loader loader(connection, options);
    loader.loadSchema();
    loader.loadLanguages();
    loader.loadCollations();
    loader.loadTypes();
    loader.loadRanges();
    loader.loadRelations();
    loader.loadExtensions();
    loader.loadFunctions();
    loader.loadOperators();
    loader.loadPostData();
    loader.loadRules();
    loader.loadStatistics();
    loader.loadPolicies();
    loader.loadPrivileges();
    loader.loadDefaultPrivileges();
    loader.loadLeftOut();
    m_objects = loader.order();
    m_tables = loader.m_tablesOut;
    m_sequences = loader.m_sequencesOut;
    m_target = loader.target;
    m_leftOut = loader.m_leftOut;
    m_databaseLeftOut = loader.m_databaseLeftOut;
}

} // namespace qv
