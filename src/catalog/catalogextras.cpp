// The catalog model's extensions, collations, range types, table rules and extended statistics.
#include "catalogddl.h"
#include "catalogloader.h"

#include "platform/db/pgquery.h"

#include <stdexcept>

namespace qv {

namespace {

// Extensions of the schema, and those whose objects the schema's objects use (a column of an
// extension's type, a default, check or view calling its function): the script creates them
// when missing. Their own objects are never dumped. The last column lists the tables that use
// the extension (a dump of some tables brings only theirs).
const QString kExtensions = QStringLiteral(
    "WITH used AS ("
    "  SELECT m.refobjid AS ext, d.classid, d.objid FROM pg_catalog.pg_depend m"
    "  JOIN pg_catalog.pg_depend d ON d.refclassid = m.classid AND d.refobjid = m.objid AND d.deptype = 'n'"
    "  WHERE m.refclassid = 'pg_catalog.pg_extension'::pg_catalog.regclass AND m.deptype = 'e'),"
    " users AS ("
    "  SELECT u.ext, x.rel, x.nsp FROM used u CROSS JOIN LATERAL ("
    "   SELECT c.oid, c.relnamespace FROM pg_catalog.pg_class c"
    "     WHERE u.classid = 'pg_catalog.pg_class'::pg_catalog.regclass AND c.oid = u.objid"
    "   UNION ALL SELECT c.oid, c.relnamespace FROM pg_catalog.pg_attrdef a JOIN pg_catalog.pg_class c ON c.oid = a.adrelid"
    "     WHERE u.classid = 'pg_catalog.pg_attrdef'::pg_catalog.regclass AND a.oid = u.objid"
    "   UNION ALL SELECT NULLIF(k.conrelid, 0), k.connamespace FROM pg_catalog.pg_constraint k"
    "     WHERE u.classid = 'pg_catalog.pg_constraint'::pg_catalog.regclass AND k.oid = u.objid"
    "   UNION ALL SELECT c.oid, c.relnamespace FROM pg_catalog.pg_rewrite r JOIN pg_catalog.pg_class c ON c.oid = r.ev_class"
    "     WHERE u.classid = 'pg_catalog.pg_rewrite'::pg_catalog.regclass AND r.oid = u.objid"
    "   UNION ALL SELECT NULL, p.pronamespace FROM pg_catalog.pg_proc p"
    "     WHERE u.classid = 'pg_catalog.pg_proc'::pg_catalog.regclass AND p.oid = u.objid"
    "   UNION ALL SELECT NULL, t.typnamespace FROM pg_catalog.pg_type t"
    "     WHERE u.classid = 'pg_catalog.pg_type'::pg_catalog.regclass AND t.oid = u.objid) x(rel, nsp)"
    "  JOIN pg_catalog.pg_namespace un ON un.oid = x.nsp WHERE un.nspname = :schema)"
    " SELECT e.oid, e.extname, n.nspname, pg_catalog.obj_description(e.oid, 'pg_extension'),"
    " (SELECT pg_catalog.string_agg(DISTINCT s.rel::pg_catalog.text, ',') FROM users s WHERE s.ext = e.oid)"
    " FROM pg_catalog.pg_extension e JOIN pg_catalog.pg_namespace n ON n.oid = e.extnamespace"
    " WHERE e.oid >= 16384 AND (n.nspname = :schema OR EXISTS (SELECT 1 FROM users s WHERE s.ext = e.oid))"
    " ORDER BY e.extname");

// The locale columns changed names across server versions: read through the row as JSON.
const QString kCollations = QStringLiteral(
    "SELECT co.oid, co.collname, co.collprovider, co.collisdeterministic,"
    " pg_catalog.to_jsonb(co) ->> 'collcollate', pg_catalog.to_jsonb(co) ->> 'collctype',"
    " coalesce(pg_catalog.to_jsonb(co) ->> 'colllocale', pg_catalog.to_jsonb(co) ->> 'colliculocale'),"
    " pg_catalog.obj_description(co.oid, 'pg_collation')"
    " FROM pg_catalog.pg_collation co JOIN pg_catalog.pg_namespace n ON n.oid = co.collnamespace"
    " WHERE n.nspname = :schema"
    " AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend e WHERE e.classid = 'pg_catalog.pg_collation'::pg_catalog.regclass"
    "                 AND e.objid = co.oid AND e.deptype = 'e')");

// Range types of the schema that no extension owns, one row each. Each row holds the subtype, the
// subtype's operator class and whether it is that type's default, and a collation only when it
// differs from the subtype's own (the LEFT JOIN condition leaves it NULL otherwise). It also holds
// the canonical and subtype-difference functions, and the multirange type with its array.
// rngmultitypid is read through to_jsonb, so a server whose pg_range lacks that column yields NULL
// there instead of failing.
const QString kRanges = QStringLiteral(
    "SELECT t.oid, t.typname, pg_catalog.format_type(r.rngsubtype, NULL), opn.nspname, opc.opcname, opc.opcdefault,"
    " cn.nspname, co.collname, cpn.nspname, cp.proname, dpn.nspname, dp.proname, mtn.nspname, mt.typname,"
    " pg_catalog.obj_description(t.oid, 'pg_type'), t.typarray, mt.oid, mt.typarray"
    " FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace"
    " JOIN pg_catalog.pg_range r ON r.rngtypid = t.oid"
    " JOIN pg_catalog.pg_type st ON st.oid = r.rngsubtype"
    " JOIN pg_catalog.pg_opclass opc ON opc.oid = r.rngsubopc JOIN pg_catalog.pg_namespace opn ON opn.oid = opc.opcnamespace"
    " LEFT JOIN pg_catalog.pg_collation co ON co.oid = r.rngcollation AND r.rngcollation <> st.typcollation"
    " LEFT JOIN pg_catalog.pg_namespace cn ON cn.oid = co.collnamespace"
    " LEFT JOIN pg_catalog.pg_proc cp ON cp.oid = r.rngcanonical LEFT JOIN pg_catalog.pg_namespace cpn ON cpn.oid = cp.pronamespace"
    " LEFT JOIN pg_catalog.pg_proc dp ON dp.oid = r.rngsubdiff LEFT JOIN pg_catalog.pg_namespace dpn ON dpn.oid = dp.pronamespace"
    " LEFT JOIN pg_catalog.pg_type mt ON mt.oid = (pg_catalog.to_jsonb(r) ->> 'rngmultitypid')::pg_catalog.oid"
    " LEFT JOIN pg_catalog.pg_namespace mtn ON mtn.oid = mt.typnamespace"
    " WHERE n.nspname = :schema AND t.typtype = 'r'"
    " AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend e WHERE e.classid = 'pg_catalog.pg_type'::pg_catalog.regclass"
    "                 AND e.objid = t.oid AND e.deptype = 'e')");

// Rules of tables and views (a view's own select rule is the view).
const QString kRules = QStringLiteral(
    "SELECT r.oid, r.rulename, c.oid, c.relname, pg_catalog.pg_get_ruledef(r.oid, true),"
    " pg_catalog.obj_description(r.oid, 'pg_rewrite'), r.ev_enabled, r.ev_type"
    " FROM pg_catalog.pg_rewrite r JOIN pg_catalog.pg_class c ON c.oid = r.ev_class"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE n.nspname = :schema AND r.rulename <> '_RETURN'");

// Extended statistics of the schema with their table's oid and name, the server's CREATE
// STATISTICS text and the statistics target. stxstattarget is read through to_jsonb, so a server
// without that column, or a NULL value, gives an empty text.
const QString kStatistics = QStringLiteral(
    "SELECT s.oid, s.stxname, c.oid, c.relname, pg_catalog.pg_get_statisticsobjdef(s.oid),"
    " pg_catalog.obj_description(s.oid, 'pg_statistic_ext'), pg_catalog.to_jsonb(s) ->> 'stxstattarget'"
    " FROM pg_catalog.pg_statistic_ext s JOIN pg_catalog.pg_namespace n ON n.oid = s.stxnamespace"
    " JOIN pg_catalog.pg_class c ON c.oid = s.stxrelid"
    " WHERE n.nspname = :schema");

// What the dumper cannot write: a full dump names these instead of leaving them out silently.
const QString kLeftOut = QStringLiteral(
    "SELECT o.w FROM ("
    " SELECT 1 AS k, 'pg_catalog.pg_class'::pg_catalog.regclass AS cls, c.oid, 'foreign table ' || c.relname AS w, c.relnamespace AS nsp"
    "   FROM pg_catalog.pg_class c WHERE c.relkind = 'f'"
    " UNION ALL SELECT 2, 'pg_catalog.pg_type'::pg_catalog.regclass, t.oid, 'base type ' || t.typname, t.typnamespace"
    "   FROM pg_catalog.pg_type t WHERE t.typtype IN ('b', 'p') AND t.typcategory <> 'A'"
    " UNION ALL SELECT 3, 'pg_catalog.pg_ts_config'::pg_catalog.regclass, x.oid, 'text search configuration ' || x.cfgname,"
    "   x.cfgnamespace FROM pg_catalog.pg_ts_config x"
    " UNION ALL SELECT 4, 'pg_catalog.pg_ts_dict'::pg_catalog.regclass, x.oid, 'text search dictionary ' || x.dictname,"
    "   x.dictnamespace FROM pg_catalog.pg_ts_dict x"
    " UNION ALL SELECT 5, 'pg_catalog.pg_opclass'::pg_catalog.regclass, x.oid, 'operator class ' || x.opcname, x.opcnamespace"
    "   FROM pg_catalog.pg_opclass x"
    " UNION ALL SELECT 6, 'pg_catalog.pg_opfamily'::pg_catalog.regclass, x.oid, 'operator family ' || x.opfname, x.opfnamespace"
    "   FROM pg_catalog.pg_opfamily x"
    " UNION ALL SELECT 7, 'pg_catalog.pg_conversion'::pg_catalog.regclass, x.oid, 'conversion ' || x.conname, x.connamespace"
    "   FROM pg_catalog.pg_conversion x"
    " ) o JOIN pg_catalog.pg_namespace n ON n.oid = o.nsp"
    " WHERE n.nspname = :schema AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend e"
    "   WHERE e.classid = o.cls AND e.objid = o.oid AND e.deptype IN ('e', 'i'))"
    " ORDER BY o.k, o.w");

// Objects of the database itself (no schema) that the dumper does not write.
const QString kDatabaseLeftOut = QStringLiteral(
    "SELECT o.w FROM ("
    " SELECT 1 AS k, 'pg_catalog.pg_event_trigger'::pg_catalog.regclass AS cls, x.oid, 'event trigger ' || x.evtname AS w"
    "   FROM pg_catalog.pg_event_trigger x"
    " UNION ALL SELECT 2, 'pg_catalog.pg_publication'::pg_catalog.regclass, x.oid, 'publication ' || x.pubname"
    "   FROM pg_catalog.pg_publication x"
    " UNION ALL SELECT 3, 'pg_catalog.pg_cast'::pg_catalog.regclass, x.oid,"
    "   'cast (' || pg_catalog.format_type(x.castsource, NULL) || ' AS ' || pg_catalog.format_type(x.casttarget, NULL) || ')'"
    "   FROM pg_catalog.pg_cast x WHERE x.oid >= 16384"
    " UNION ALL SELECT 4, 'pg_catalog.pg_foreign_data_wrapper'::pg_catalog.regclass, x.oid, 'foreign-data wrapper ' || x.fdwname"
    "   FROM pg_catalog.pg_foreign_data_wrapper x"
    " UNION ALL SELECT 5, 'pg_catalog.pg_foreign_server'::pg_catalog.regclass, x.oid, 'foreign server ' || x.srvname"
    "   FROM pg_catalog.pg_foreign_server x"
    " UNION ALL SELECT 6, 'pg_catalog.pg_largeobject_metadata'::pg_catalog.regclass, 0,"
    "   pg_catalog.count(*) || ' large object(s)' FROM pg_catalog.pg_largeobject_metadata HAVING pg_catalog.count(*) > 0"
    " ) o WHERE NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend e"
    "   WHERE e.classid = o.cls AND e.objid = o.oid AND e.deptype IN ('e', 'i'))"
    " ORDER BY o.k, o.w");

// Maps pg_rewrite.ev_type, a one-character code, to the event word of CREATE RULE: '1' SELECT, '2'
// UPDATE, '3' INSERT, and any other value, '4' included, DELETE. loadRules uses it to rebuild the
// exact head the server writes.
QString ruleEvent(const QString &type)
{
    if (type == QLatin1String("1"))
        return QStringLiteral("SELECT");
    if (type == QLatin1String("2"))
        return QStringLiteral("UPDATE");
    if (type == QLatin1String("3"))
        return QStringLiteral("INSERT");
    return QStringLiteral("DELETE");
}

} // namespace

// After the relations: a dump of some tables brings the extensions those tables use.
void CatalogModel::Loader::loadExtensions()
{
    // With an object list the dump names its objects one by one, so no extension is added at all.
    if (!opt.objectNames.isEmpty())
        return;
    for (const Row &r : rows(kExtensions)) {
        // A dump of the whole schema keeps every extension the query found; with a table list,
        // only those used by a dumped table survive.
        bool used = opt.tableNames.isEmpty();
        CatalogObject o;
        // r[4] is a comma-separated list of the oids of relations using the extension, empty when
        // none, in which case SkipEmptyParts leaves the loop without a pass. For example
        // "16401,16420" with only 16420 in m_tableTargets marks the extension used and adds that
        // table's name as its owner.
        for (const QString &user : r[4].split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (m_tableTargets.contains(user)) {
                used = true;
                o.owners << relationNames.value(user);   // a dump of some tables brings it with those that use it
            }
        if (!used)
            continue;
        o.kind = CatalogKind::Extension;
        o.oid = r[0].toUInt();
        o.name = r[1];
        // An extension installed in the source schema is created in the target schema; one living
        // in any other schema keeps that schema.
        const QString schema = r[2] == source ? target : r[2];
        // IF NOT EXISTS lets the script run where the extension is already installed; no dropSql
        // is assigned here.
        o.createSql = QStringLiteral("CREATE EXTENSION IF NOT EXISTS ") + q(r[1]) + QStringLiteral(" WITH SCHEMA ") +
                      q(schema) + QStringLiteral(";\n") + comment(QStringLiteral("EXTENSION ") + q(r[1]), r[3]);
        // When no dumped table uses it, owners stays empty and add() makes the extension its own
        // owner by name.
        add(o, {key(QStringLiteral("pg_extension"), r[0])});
    }
}

void CatalogModel::Loader::loadLeftOut()
{
    // The left-out lists are built only for a full dump; a dump of some tables or of named objects
    // reports nothing here.
    if (!opt.tableNames.isEmpty() || !opt.objectNames.isEmpty())
        return;
    for (const Row &r : rows(kLeftOut))
        m_leftOut << r[0];
    // Objects outside any schema are listed only when the dump covers the whole database.
    if (opt.databaseWide)
        for (const Row &r : rows(kDatabaseLeftOut))
            m_databaseLeftOut << r[0];
}

void CatalogModel::Loader::loadCollations()
{
    // Collations belong to the type kinds and are never brought by a table list, so a dump of some
    // tables skips them.
    if (!kindWanted(doTypes) || !opt.tableNames.isEmpty())
        return;
    for (const Row &r : rows(kCollations)) {
        // Provider 'd' marks the database-default collation; such rows are skipped, as are
        // unwanted names.
        if (!nameWanted(r[1]) || r[2] == QLatin1String("d"))
            continue;
        CatalogObject o;
        o.kind = CatalogKind::Collation;
        o.oid = r[0].toUInt();
        o.name = r[1];
        const QString name = t(r[1]);
        QStringList parts;
        // ICU collations take their locale from r[6], which the query reads from whichever of
        // colllocale or colliculocale the server has. Every other provider code is written in the
        // libc form with lc_collate and lc_ctype. For example, an ICU row with locale "und" gives
        // "(provider = icu, locale = 'und')".
        if (r[2] == QLatin1String("i"))
            parts << QStringLiteral("provider = icu") << QStringLiteral("locale = ") + quoteLiteral(r[6]);
        else
            parts << QStringLiteral("provider = libc") << QStringLiteral("lc_collate = ") + quoteLiteral(r[4])
                  << QStringLiteral("lc_ctype = ") + quoteLiteral(r[5]);
        // Collations are deterministic unless told otherwise, so only a nondeterministic one adds
        // the option.
        if (!isTrue(r[3]))
            parts << QStringLiteral("deterministic = false");
        o.createSql = QStringLiteral("CREATE COLLATION ") + name + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) +
                      QStringLiteral(");\n") + comment(QStringLiteral("COLLATION ") + name, r[7]);
        o.dropSql = QStringLiteral("DROP COLLATION IF EXISTS ") + name + QStringLiteral(";\n");
        add(o, {key(QStringLiteral("pg_collation"), r[0])});
    }
}

void CatalogModel::Loader::loadRanges()
{
    // Like collations, range types belong to the type kinds and are left out of a dump of some
    // tables.
    if (!kindWanted(doTypes) || !opt.tableNames.isEmpty())
        return;
    for (const Row &r : rows(kRanges)) {
        if (!nameWanted(r[1]))
            continue;
        CatalogObject o;
        o.kind = CatalogKind::RangeType;
        o.oid = r[0].toUInt();
        o.name = r[1];
        const QString name = t(r[1]);
        // format_type gives the subtype as SQL writes it, e.g. "numeric" or "timestamp with time
        // zone", so it is written without further quoting.
        QStringList parts = {QStringLiteral("SUBTYPE = ") + r[2]};
        // The operator class is named only when it is not the subtype's default one, which CREATE
        // TYPE picks anyway.
        if (!isTrue(r[5]))
            parts << QStringLiteral("SUBTYPE_OPCLASS = ") + ref(r[3], r[4]);
        // r[7] is empty unless the range's collation differs from the subtype's, so the clause
        // appears only then.
        if (!r[7].isEmpty())
            parts << QStringLiteral("COLLATION = ") + ref(r[6], r[7]);
        if (!r[9].isEmpty())
            parts << QStringLiteral("CANONICAL = ") + ref(r[8], r[9]);
        if (!r[11].isEmpty())
            parts << QStringLiteral("SUBTYPE_DIFF = ") + ref(r[10], r[11]);
        // The multirange name is written whenever the server has one, so the recreated multirange
        // keeps its name; ref moves it into the target schema when it lived in the source schema.
        if (!r[13].isEmpty())
            parts << QStringLiteral("MULTIRANGE_TYPE_NAME = ") + ref(r[12], r[13]);
        o.createSql = QStringLiteral("CREATE TYPE ") + name + QStringLiteral(" AS RANGE (\n    ") +
                      parts.join(QStringLiteral(",\n    ")) + QStringLiteral("\n);\n") + comment(QStringLiteral("TYPE ") + name, r[14]);
        o.dropSql = QStringLiteral("DROP TYPE IF EXISTS ") + name + QStringLiteral(";\n");
        // Registers the range as a GRANT target, so its privileges are written with it.
        m_grantTargets.insert(key(QStringLiteral("pg_type"), r[0]), QStringLiteral("TYPE ") + name);
        // Dependencies on the range, its array type and, when present, its multirange and that
        // type's array all resolve to this one object. Anything using any of them is therefore
        // ordered after the CREATE TYPE; e.g. a column of the range's array type depends on the
        // array type's oid.
        QStringList keys = {key(QStringLiteral("pg_type"), r[0]), key(QStringLiteral("pg_type"), r[15])};
        if (!r[16].isEmpty())
            keys << key(QStringLiteral("pg_type"), r[16]) << key(QStringLiteral("pg_type"), r[17]);
        add(o, keys);
    }
}

void CatalogModel::Loader::loadRules()
{
    // Rules are not gated by a kind. A rule is dumped when its table or view is dumped, meaning
    // its oid is in m_tableTargets, and its own name is wanted.
    for (const Row &r : rows(kRules)) {
        if (!m_tableTargets.contains(r[2]) || !nameWanted(r[1]))
            continue;
        CatalogObject o;
        o.kind = CatalogKind::Rule;
        o.oid = r[0].toUInt();
        o.name = r[1];
        // o.table keeps the source name, so add() makes the table the rule's owner and forTables
        // brings the rule along with it.
        o.table = r[3];
        const QString table = m_tableTargets.value(r[2]);
        // The server's text ends in a semicolon; it is stripped so that the ";\n" appended below
        // leaves exactly one.
        QString def = r[4].trimmed();
        if (def.endsWith(QLatin1Char(';')))
            def.chop(1);
        // For a renamed table, the definition must start exactly with the head built here, else
        // the load stops with an error. The head's last identifier is then swapped: rule r1 ON
        // INSERT TO orders, with orders renamed sales, becomes "CREATE RULE r1 AS\n    ON INSERT
        // TO sales" followed by the rest of the server's text.
        if (renamedTable(r[3]) != r[3]) {
            const QString head = QStringLiteral("CREATE RULE ") + quoteIdent(r[1]) + QStringLiteral(" AS\n    ON ") +
                                 ruleEvent(r[7]) + QStringLiteral(" TO ") + quoteIdent(r[3]);
            if (!def.startsWith(head))
                throw std::runtime_error(
                    QStringLiteral("Unexpected definition of rule %1 from the server").arg(r[1]).toStdString());
            def = head.left(head.size() - quoteIdent(r[3]).size()) + quoteIdent(renamedTable(r[3])) + def.mid(head.size());
        }
        // The rule's ev_enabled value r[6] goes to FiringStateSql right after the CREATE RULE, and
        // the comment names the rule on its target table.
        o.createSql = def + QStringLiteral(";\n") + FiringStateSql(table, QStringLiteral("RULE"), q(r[1]), r[6]) +
                      comment(QStringLiteral("RULE ") + q(r[1]) + QStringLiteral(" ON ") + table, r[5]);
        o.dropSql = QStringLiteral("DROP RULE IF EXISTS ") + q(r[1]) + QStringLiteral(" ON ") + table + QStringLiteral(";\n");
        // No keys are given, so no dependency row resolves to a rule; add() makes its table the
        // owner.
        add(o);
    }
}

void CatalogModel::Loader::loadStatistics()
{
    for (const Row &r : rows(kStatistics)) {
        // Like rules, statistics follow their table: only those on dumped tables and with wanted
        // names are kept.
        if (!m_tableTargets.contains(r[2]) || !nameWanted(r[1]))
            continue;
        CatalogObject o;
        o.kind = CatalogKind::Statistics;
        o.oid = r[0].toUInt();
        o.name = r[1];
        o.table = r[3];
        const QString &def = r[4];
        // A renamed table renames its statistics too: "orders_stats" on orders renamed sales
        // becomes "sales_stats", and "s1" becomes "sales_s1".
        const QString name = derivedName(r[3], r[1]);
        int rest = -1;
        // The server may write the name schema-qualified or bare, so both heads are tried. rest is
        // then the index of the space after the name, which keeps that space at the start of the
        // body.
        for (const QString &written : {qualified(source, r[1]), quoteIdent(r[1])}) {
            const QString head = QStringLiteral("CREATE STATISTICS ") + written + QLatin1Char(' ');
            if (def.startsWith(head)) {
                rest = int(head.size()) - 1;
                break;
            }
        }
        // "CREATE STATISTICS src.s1 (ndistinct) ON a, b FROM t" gives the body " (ndistinct) ON a,
        // b FROM t", which becomes " (ndistinct) ON a, b FROM " plus t's target name. A head
        // matching neither form, or a body not ending in FROM and the bare table name, stops the
        // load with an error.
        QString body = rest < 0 ? QString() : def.mid(rest);
        const QString from = QStringLiteral(" FROM ") + quoteIdent(r[3]);
        if (rest < 0 || !body.endsWith(from))
            throw std::runtime_error(
                QStringLiteral("Unexpected definition of statistics %1 from the server").arg(r[1]).toStdString());
        body = body.left(body.size() - from.size()) + QStringLiteral(" FROM ") + m_tableTargets.value(r[2]);
        QString sql = QStringLiteral("CREATE STATISTICS ") + t(name) + body + QStringLiteral(";\n");
        // An empty value or -1 leaves the server's default target, so only an explicitly set
        // target gets the ALTER STATISTICS ... SET STATISTICS line.
        if (!r[6].isEmpty() && r[6] != QLatin1String("-1"))
            sql += QStringLiteral("ALTER STATISTICS ") + t(name) + QStringLiteral(" SET STATISTICS ") + r[6] + QStringLiteral(";\n");
        o.createSql = sql + comment(QStringLiteral("STATISTICS ") + t(name), r[5]);
        o.dropSql = QStringLiteral("DROP STATISTICS IF EXISTS ") + t(name) + QStringLiteral(";\n");
        // No keys, as with rules; add() makes the table's source name the owner.
        add(o);
    }
}

} // namespace qv
