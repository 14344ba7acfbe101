/*
 * Reads the PostgreSQL catalog of one schema and turns its schema, languages, domains, enums,
 * functions, procedures, aggregates and operators into CatalogObjects carrying CREATE, DROP and
 * COMMENT SQL. Every catalog query goes through ReadCatalogRows, which can answer from a
 * CatalogRowCache keyed by the SQL and its parameters. CatalogModel::load builds one Loader and
 * runs its load methods in a fixed sequence that fills the shared items, m_grantTargets and
 * m_tableTargets. It finishes with order(), which sorts pre-data objects by kind and by pg_depend
 * rows and appends post-data ones. forTables later cuts a loaded model down to what named tables
 * own.
 */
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

// Builds an AND clause dropping extension members: %1 becomes the catalog's regclass text and %2
// the oid column, e.g. ("pg_catalog.pg_proc", "p.oid"). The query it is appended to must end in
// its WHERE clause, as kFunctions and kOperators do.
QString notExtensionMember(const char *catalog, const char *oidColumn)
{
    return QString::fromLatin1(kNotExtensionMember).arg(QLatin1String(catalog), QLatin1String(oidColumn));
}

// Functions, procedures and aggregates of the schema, leaving out those with an internal ('i')
// dependency. The CASE calls pg_get_functiondef only for non-aggregates, which is all that
// function accepts; an aggregate's definition is rebuilt from kAggregates instead.
const QString kFunctions = QStringLiteral(
    "SELECT p.oid, p.proname, p.prokind, pg_catalog.pg_get_function_identity_arguments(p.oid),"
    " CASE WHEN p.prokind <> 'a' THEN pg_catalog.pg_get_functiondef(p.oid) END,"
    " pg_catalog.obj_description(p.oid, 'pg_proc')"
    " FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace"
    " WHERE n.nspname = :schema"
    " AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend i WHERE i.classid = 'pg_catalog.pg_proc'::pg_catalog.regclass"
    "                 AND i.objid = p.oid AND i.deptype = 'i')");

// One row per aggregate of the schema, each support function or sort operator as a namespace and
// name pair that is empty when absent through its LEFT JOIN. Columns 20 and 31 tell a NULL initial
// value from an empty string, and the moving-mode state type is formatted only when set.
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

// Operators of the schema. A missing left or right operand (oid 0) comes back NULL, reads as empty
// and is written as NONE; commutator, negator and estimator functions are LEFT JOINed, so they are
// empty when absent.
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

// Domains ('d') and enums ('e') that no extension owns. The collation is filled only when it
// differs from the base type's, and typarray supplies the array type's oid for dependency keys.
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

// Enum labels by type and sort order, so CREATE TYPE lists them in their declared order.
const QString kEnumLabels = QStringLiteral(
    "SELECT e.enumtypid, e.enumlabel FROM pg_catalog.pg_enum e"
    " JOIN pg_catalog.pg_type t ON t.oid = e.enumtypid JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace"
    " WHERE n.nspname = :schema ORDER BY e.enumtypid, e.enumsortorder");

// Check constraints of the schema's domains, sorted by name within each domain so the CREATE
// DOMAIN text is stable; convalidated decides which can go inline.
const QString kDomainConstraints = QStringLiteral(
    "SELECT c.contypid, c.oid, c.conname, pg_catalog.pg_get_constraintdef(c.oid), c.convalidated,"
    " pg_catalog.obj_description(c.oid, 'pg_constraint')"
    " FROM pg_catalog.pg_constraint c JOIN pg_catalog.pg_type t ON t.oid = c.contypid"
    " JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace"
    " WHERE n.nspname = :schema AND c.contype = 'c' ORDER BY c.contypid, c.conname");

// Rewrite rules of the schema's relations; order() uses them to tie each view to its rules, since
// pg_depend records a view's dependencies on its _RETURN rule rather than on the view.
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

// Yields one row when the schema exists: its oid and comment.
const QString kSchema = QStringLiteral(
    "SELECT n.oid, pg_catalog.obj_description(n.oid, 'pg_namespace') FROM pg_catalog.pg_namespace n"
    " WHERE n.nspname = :schema");

// Normal and automatic dependencies between user objects (oids from 16384 up) whose referenced
// side is a relation, type, function, operator or constraint. classid and refclassid come back as
// regclass text such as "pg_class", which matches the catalog names the loaders pass to key().
const QString kDependencies = QStringLiteral(
    "SELECT d.classid::pg_catalog.regclass::text, d.objid, d.refclassid::pg_catalog.regclass::text, d.refobjid"
    " FROM pg_catalog.pg_depend d"
    " WHERE d.deptype IN ('n', 'a') AND d.objid >= 16384 AND d.refobjid >= 16384"
    " AND d.refclassid IN ('pg_catalog.pg_class'::pg_catalog.regclass, 'pg_catalog.pg_type'::pg_catalog.regclass,"
    "                      'pg_catalog.pg_proc'::pg_catalog.regclass, 'pg_catalog.pg_operator'::pg_catalog.regclass,"
    "                      'pg_catalog.pg_constraint'::pg_catalog.regclass)");


} // namespace

// Returns the rows of sql, reading them from the server once per distinct SQL and parameter list;
// m_reads counts only the reads that reached the server.
QVector<QStringList> CatalogRowCache::rows(PgConnection &connection, const QString &sql, const CatalogParams &params)
{
    // NUL separators between SQL, names and values keep different splits from colliding. The same
    // parameters listed in another order make a different key.
    QString key = sql;
    for (const auto &[name, value] : params)
        key += QLatin1Char('\0') + name + QLatin1Char('\0') + value;
    const auto found = m_rows.constFind(key);
    if (found != m_rows.cend())
        return *found;
    // Passing no cache makes ReadCatalogRows run the query, rather than calling back into this
    // cache.
    QVector<QStringList> read = ReadCatalogRows(connection, nullptr, sql, params);
    ++m_reads;
    m_rows.insert(key, read);
    return read;
}

// Groups the rows of a query by the text of one column, building the map once per column, SQL and
// parameters and keeping it in m_grouped. The rows come through rows(), so several groupings of
// one query still read it only once.
const QHash<QString, QVector<QStringList>> &CatalogRowCache::grouped(PgConnection &connection, const QString &sql,
                                                                     const CatalogParams &params, int column)
{
    // The column number leads the key, so groupings of one query by different columns stay apart.
    QString key = QString::number(column) + QLatin1Char('\0') + sql;
    for (const auto &[name, value] : params)
        key += QLatin1Char('\0') + name + QLatin1Char('\0') + value;
    auto found = m_grouped.find(key);
    if (found == m_grouped.end()) {
        QHash<QString, QVector<QStringList>> byValue;
        for (const QStringList &row : rows(connection, sql, params))
            byValue[row.value(column)] << row;
        found = m_grouped.insert(key, byValue);
    }
    return *found;
}

// With a cache the rows come from it; without one the query runs now, and every field is read as
// text.
QVector<QStringList> ReadCatalogRows(PgConnection &connection, CatalogRowCache *cache, const QString &sql,
                                     const CatalogParams &params)
{
    if (cache)
        return cache->rows(connection, sql, params);
    PgQuery query(&connection);
    query.setSQL(sql);
    // Only the parameters the SQL names are bound, so :schema passed with a query lacking it, such
    // as kDependencies, is harmless.
    const QStringList names = query.paramNames();
    for (const auto &[name, value] : params)
        if (names.contains(name))
            query.setParam(name, value);
    query.open();
    query.fetchAll();
    QVector<QStringList> rows;
    // fetchAll runs before the reserve, so fetchedCount is already the full row count.
    rows.reserve(int(query.fetchedCount()));
    for (qint64 r = 0; r < query.fetchedCount(); ++r) {
        QStringList row;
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
    // A missing schema stops the whole load here, before any kind or name filter, with SQLSTATE
    // 3F000.
    if (found.isEmpty())
        throw PgError(QStringLiteral("Schema \"%1\" does not exist").arg(source), QStringLiteral("3F000"));
    // The existence check above runs for every load. The schema's own CREATE is written only when
    // schemas are wanted, its name passes the object list and no table list is given.
    if (!kindWanted(doSchemas) || !nameWanted(source) || !opt.tableNames.isEmpty())
        return;
    CatalogObject o;
    o.kind = CatalogKind::Schema;
    o.oid = found[0][0].toUInt();
    o.name = source;
    o.createSql = QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + q(target) + QStringLiteral(";\n") +
                  comment(QStringLiteral("SCHEMA ") + q(target), found[0][1]);
    // The schema becomes a GRANT target under its target name, so its privileges are written
    // against that name.
    m_grantTargets.insert(key(QStringLiteral("pg_namespace"), found[0][0]), QStringLiteral("SCHEMA ") + q(target));
    add(o);
}

void CatalogModel::Loader::loadLanguages()
{
    // Languages are left out of a dump of some tables and when the language kind is not wanted.
    if (!kindWanted(doLanguages) || !opt.tableNames.isEmpty())
        return;
    for (const Row &r : rows(kLanguages)) {
        if (!nameWanted(r[1]))
            continue;
        CatalogObject o;
        o.kind = CatalogKind::Language;
        o.oid = r[0].toUInt();
        o.name = r[1];
        // Languages are not schema objects, so the name is not qualified. The handler, inline and
        // validator functions go through ref, so those of the source schema point at the target;
        // e.g. a trusted language plx with handler src.h gives "CREATE OR REPLACE TRUSTED LANGUAGE
        // plx HANDLER tgt.h".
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
    // Domains follow doDomains and enums doTypes, so either can be loaded without the other; the
    // label and constraint queries run only for the wanted kind.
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
            // Validated checks become CONSTRAINT clauses of CREATE DOMAIN, their keys go to the
            // domain, and those with comments are kept for COMMENT lines after it.
            checks[r[0]] += QStringLiteral("\n    CONSTRAINT ") + q(r[2]) + QLatin1Char(' ') + r[3];
            checkKeys[r[0]] << key(QStringLiteral("pg_constraint"), r[1]);
            if (!r[5].isEmpty())
                checkComments[r[0]] << r;
        }
    for (const Row &r : rows(kTypes)) {
        const bool isDomain = r[2] == QLatin1String("d");
        // A row is skipped when its kind is not wanted or its name fails the object list.
        if ((isDomain && !domains) || (!isDomain && !enums) || !nameWanted(r[1]))
            continue;
        CatalogObject o;
        o.oid = r[0].toUInt();
        o.name = r[1];
        const QString name = t(r[1]);
        if (isDomain) {
            o.kind = CatalogKind::Domain;
            // Clauses follow CREATE DOMAIN's order: base type, COLLATE, DEFAULT, NOT NULL, then
            // the checks. For example: "CREATE DOMAIN tgt.posint AS integer NOT NULL\n
            // CONSTRAINT posint_check CHECK ((VALUE > 0));".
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
            // Each NOT VALID check becomes its own Constraint object, added through ALTER DOMAIN
            // once the domain exists. Its table field is the domain's name, so add() makes the
            // domain its owner; it gets no keys.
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
            // The labels were quoted when read; an enum with no labels gives "AS ENUM ()".
            o.createSql = QStringLiteral("CREATE TYPE ") + name + QStringLiteral(" AS ENUM (") +
                          labels.value(r[0]).join(QStringLiteral(", ")) + QStringLiteral(");\n") +
                          comment(QStringLiteral("TYPE ") + name, r[8]);
            o.dropSql = QStringLiteral("DROP TYPE IF EXISTS ") + name + QStringLiteral(";\n");
        }
        // The item answers to the type, its array type and, for a domain, its validated checks, so
        // dependencies on any of them order their users after it.
        add(o, QStringList{key(QStringLiteral("pg_type"), r[0]), key(QStringLiteral("pg_type"), r[9])} + checkKeys.value(r[0]));
    }
}

void CatalogModel::Loader::loadFunctions()
{
    if (!kindWanted(doStoredProcs) || !opt.tableNames.isEmpty())
        return;
    // Aggregate rows keyed by the aggregate function's oid, looked up when a kFunctions row has
    // prokind 'a'.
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
        // An empty prokind counts as 'f'; any kind other than 'a' and 'p', window functions
        // included, takes the function branch with the word FUNCTION.
        const QChar kind = r[2].isEmpty() ? QLatin1Char('f') : r[2].at(0);
        if (kind == QLatin1Char('a')) {
            const Row &a = aggregates.value(r[0]);
            // An aggregate with no kAggregates row is skipped entirely.
            if (a.isEmpty())
                continue;
            o.kind = CatalogKind::Aggregate;
            QStringList parts = {QStringLiteral("SFUNC = ") + ref(a[1], a[2]), QStringLiteral("STYPE = ") + a[3]};
            // A state space of 0 or empty is not written.
            if (a[4] != QLatin1String("0") && !a[4].isEmpty())
                parts << QStringLiteral("SSPACE = ") + a[4];
            if (!a[6].isEmpty())
                parts << QStringLiteral("FINALFUNC = ") + ref(a[5], a[6]);
            if (isTrue(a[7]))
                parts << QStringLiteral("FINALFUNC_EXTRA");
            // The code treats 'r' (READ_ONLY) as the default for plain aggregates (aggkind 'n')
            // and 'w' for other kinds, and writes only a different value. A plain aggregate with
            // 's' gets "FINALFUNC_MODIFY = SHAREABLE"; one with 'r' gets nothing.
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
            // MSSPACE is written only in moving mode and only when nonzero.
            if (!a[22].isEmpty() && a[29] != QLatin1String("0") && !a[29].isEmpty())
                parts << QStringLiteral("MSSPACE = ") + a[29];
            if (!a[26].isEmpty())
                parts << QStringLiteral("MFINALFUNC = ") + ref(a[25], a[26]);
            if (isTrue(a[27]))
                parts << QStringLiteral("MFINALFUNC_EXTRA");
            // MFINALFUNC_MODIFY uses the same defaults as FINALFUNC_MODIFY and is considered only
            // when an MFINALFUNC exists.
            if (!a[26].isEmpty() && !a[32].isEmpty() && a[32] != (plain ? QLatin1String("r") : QLatin1String("w")))
                parts << QStringLiteral("MFINALFUNC_MODIFY = ") +
                             (a[32] == QLatin1String("r")   ? QStringLiteral("READ_ONLY")
                              : a[32] == QLatin1String("s") ? QStringLiteral("SHAREABLE")
                                                            : QStringLiteral("READ_WRITE"));
            if (isTrue(a[31]))
                parts << QStringLiteral("MINITCOND = ") + quoteLiteral(a[30]);
            if (!a[16].isEmpty())
                parts << QStringLiteral("SORTOP = ") + opRef(a[15], a[16]);
            // proparallel 'u' adds nothing; only 's' and 'r' are written.
            if (a[17] == QLatin1String("s"))
                parts << QStringLiteral("PARALLEL = SAFE");
            else if (a[17] == QLatin1String("r"))
                parts << QStringLiteral("PARALLEL = RESTRICTED");
            if (a[18] == QLatin1String("h"))
                parts << QStringLiteral("HYPOTHETICAL");
            // An aggregate with no arguments is declared with "*", as in count(*).
            const QString args = r[3].isEmpty() ? QStringLiteral("*") : r[3];
            o.createSql = QStringLiteral("CREATE AGGREGATE ") + qname + QStringLiteral(" (") + args + QStringLiteral(") (\n    ") +
                          parts.join(QStringLiteral(",\n    ")) + QStringLiteral("\n);\n") +
                          comment(QStringLiteral("AGGREGATE ") + qname + QStringLiteral(" (") + args + QLatin1Char(')'), r[5]);
            o.dropSql = QStringLiteral("DROP AGGREGATE IF EXISTS ") + qname + QStringLiteral(" (") + args + QStringLiteral(");\n");
        } else {
            o.kind = CatalogKind::Function;
            const QString word = kind == QLatin1Char('p') ? QStringLiteral("PROCEDURE") : QStringLiteral("FUNCTION");
            const QString head = QStringLiteral("CREATE OR REPLACE ") + word + QLatin1Char(' ');
            // The server's definition must begin with the head, the name qualified by the source
            // schema and '('; any other start stops the load with an error.
            const QString expected = head + qualified(source, r[1]) + QLatin1Char('(');
            QString def = r[4];
            if (!def.startsWith(expected))
                throw std::runtime_error(
                    QStringLiteral("Unexpected definition of function %1 from the server").arg(signature).toStdString());
            // Keeps the text from the '(' on. For "CREATE OR REPLACE FUNCTION src.f(a integer)
            // ...", expected ends at "src.f(", mid(expected.size() - 1) starts at "(a integer)",
            // and the result is the head plus "tgt.f(a integer) ...".
            def = head + qname + def.mid(expected.size() - 1);
            // Trailing whitespace is trimmed so the appended ";\n" follows the body directly.
            while (!def.isEmpty() && def.back().isSpace())
                def.chop(1);
            o.createSql = def + QStringLiteral(";\n") + comment(word + QLatin1Char(' ') + signature, r[5]);
            o.dropSql = QStringLiteral("DROP ") + word + QStringLiteral(" IF EXISTS ") + signature + QStringLiteral(";\n");
            // Functions and procedures become GRANT targets by signature, e.g. "FUNCTION tgt.f(a
            // integer)".
            m_grantTargets.insert(key(QStringLiteral("pg_proc"), r[0]), word + QLatin1Char(' ') + signature);
        }
        // Aggregates and functions alike answer to their pg_proc key.
        add(o, {key(QStringLiteral("pg_proc"), r[0])});
    }
}

void CatalogModel::Loader::loadOperators()
{
    // Operators share the stored-procedure kind with functions and are skipped for a dump of some
    // tables.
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
        // The identity pairs both operand types. A prefix "-" on integer has identity "NONE,
        // integer", giving "DROP OPERATOR IF EXISTS tgt.- (NONE, integer);".
        o.identity = left + QStringLiteral(", ") + right;
        // Operator names are symbols, so only the target schema goes through quoting.
        const QString name = quoteIdent(target, opt.quoteNames) + QLatin1Char('.') + r[1];
        QStringList parts = {QStringLiteral("FUNCTION = ") + ref(r[4], r[5])};
        if (!r[2].isEmpty())
            parts << QStringLiteral("LEFTARG = ") + r[2];
        if (!r[3].isEmpty())
            parts << QStringLiteral("RIGHTARG = ") + r[3];
        // Commutator and negator use opRef's OPERATOR(schema.op) form, with source-schema
        // operators moved to the target.
        if (!r[7].isEmpty())
            parts << QStringLiteral("COMMUTATOR = ") + opRef(r[6], r[7]);
        if (!r[9].isEmpty())
            parts << QStringLiteral("NEGATOR = ") + opRef(r[8], r[9]);
        if (!r[11].isEmpty())
            parts << QStringLiteral("RESTRICT = ") + ref(r[10], r[11]);
        if (!r[13].isEmpty())
            parts << QStringLiteral("JOIN = ") + ref(r[12], r[13]);
        // HASHES and MERGES are flags, written only when the catalog has them set.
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
// Returns every loaded object in the order the script must run, with each pre-data object carrying
// its dependency keys.
QVector<CatalogObject> CatalogModel::Loader::order()
{
    // which pre-data item answers to a catalog key
    QHash<QString, int> owner;
    // Maps each view's oid to its item index, so the rules read below can be attached to it.
    QHash<QString, int> views;   // oid -> item
    for (int i = 0; i < items.size(); ++i)
        if (items[i].object.kind == CatalogKind::View)
            views.insert(QString::number(items[i].object.oid), i);
    // Gives each view the keys of its rewrite rules, so dependency rows recorded on a view's rule
    // resolve to the view.
    for (const Row &r : rows(kViewRules))
        if (views.contains(r[1]))
            items[views.value(r[1])].depKeys << key(QStringLiteral("pg_rewrite"), r[0]);
    // Only pre-data items answer to keys, and when two claim the same key the later index wins;
    // post-data objects take no part in dependency ordering.
    for (int i = 0; i < items.size(); ++i)
        if (!items[i].object.postData())
            for (const QString &k : items[i].depKeys)
                owner.insert(k, i);

    const int n = int(items.size());
    QVector<QSet<int>> before(n);   // before[i]: items that must precede i
    for (const Row &r : rows(kDependencies)) {
        // A row (classid, objid, refclassid, refobjid) says the first object needs the second. For
        // example, ("pg_class", 16500, "pg_type", 16400) for a table using a domain puts the
        // domain's item into before[table's item]. Objects owned by no pre-data item, and
        // dependencies inside one item, are ignored.
        const int from = owner.value(key(r[0], r[1]), -1);
        const int to = owner.value(key(r[2], r[3]), -1);
        if (from < 0 || to < 0 || from == to)
            continue;
        // a serial's sequence is owned by its table, yet the table's default needs it first
        if (items[from].object.kind == CatalogKind::Sequence && items[to].object.kind == CatalogKind::Table)
            continue;
        before[from].insert(to);
    }

    // A total order by kind, then table, name, identity and oid, so the output is the same on
    // every run.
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
        // pick stays 0 when no item is ready, taking the first remaining one. The scan walks pre
        // in sorted order, which removal preserves.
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
        // Only pre-data objects get their keys copied into the output.
        ordered.back().keys = items[pre[pick]].depKeys;
        pre.remove(pick);
    }
    // a materialized view that reads another is refreshed after it, as it was created
    QHash<quint32, int> created;
    // Records where each view landed in the pre-data output, by oid.
    for (int i = 0; i < ordered.size(); ++i)
        if (ordered[i].kind == CatalogKind::View)
            created.insert(ordered[i].oid, i);
    // Two Refresh items sort by the output position of the view whose oid matches their own; an
    // oid with no view counts as position 0. Any other pair uses less.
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

// Returns a model holding only what the named tables own: their objects, and with withRows also
// their table data and sequence positions.
CatalogModel CatalogModel::forTables(const QStringList &names, bool withRows) const
{
    // The owner index is built on the first call and cleared by load, so it always matches the
    // current objects.
    if (m_owned.isEmpty()) {
        // Objects are indexed under each owner name, table data under its table's name, and
        // sequence positions under their table.
        for (int i = 0; i < m_objects.size(); ++i)
            for (const QString &owner : m_objects[i].owners)
                m_owned[owner].objects << i;
        for (int i = 0; i < m_tables.size(); ++i)
            m_owned[m_tables[i].name].tables << i;
        for (int i = 0; i < m_sequences.size(); ++i)
            m_owned[m_sequences[i].table].sequences << i;
    }
    QVector<int> objects, tables, sequences;
    for (const QString &name : names) {
        const auto owned = m_owned.constFind(name);
        // A name that owns nothing is skipped without error.
        if (owned == m_owned.cend())
            continue;
        objects << owned->objects;
        // Without withRows only the definitions come along.
        if (withRows) {
            tables << owned->tables;
            sequences << owned->sequences;
        }
    }
    // in the model's order, each once (an extension comes with every table that uses it)
    for (QVector<int> *list : {&objects, &tables, &sequences}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    // The cut copies the target and the three selected lists; its left-out lists and owner index
    // start empty.
    CatalogModel cut;
    cut.m_target = m_target;
    for (int i : std::as_const(objects))
        cut.m_objects << m_objects[i];
    for (int i : std::as_const(tables))
        cut.m_tables << m_tables[i];
    for (int i : std::as_const(sequences))
        cut.m_sequences << m_sequences[i];
    return cut;
}

void CatalogModel::load(PgConnection &connection, const Options &options)
{
    Loader loader(connection, options);
    // loadSchema runs first, so a missing schema fails before anything else is read.
    loader.loadSchema();
    loader.loadLanguages();
    loader.loadCollations();
    loader.loadTypes();
    loader.loadRanges();
    // loadRelations fills relationNames and m_tableTargets, which loadExtensions, loadRules and
    // loadStatistics read, so those must run after it.
    loader.loadRelations();
    loader.loadExtensions();
    loader.loadFunctions();
    loader.loadOperators();
    loader.loadPostData();
    loader.loadRules();
    loader.loadStatistics();
    loader.loadPolicies();
    // Privileges are loaded after every loader that registers m_grantTargets, because only
    // registered objects get GRANTs.
    loader.loadPrivileges();
    loader.loadDefaultPrivileges();
    loader.loadLeftOut();
    // order() runs once all items and their keys exist.
    m_objects = loader.order();
    m_tables = loader.m_tablesOut;
    m_sequences = loader.m_sequencesOut;
    m_target = loader.target;
    m_leftOut = loader.m_leftOut;
    m_databaseLeftOut = loader.m_databaseLeftOut;
    // Clearing the owner index makes the next forTables call rebuild it for the new objects.
    m_owned.clear();
}

} // namespace qv
