/*
 * Answers the schema comparison's questions from the live target's catalog over one connection.
 * Type questions resolve a name with to_regtype under a transaction-local search_path (the
 * compared schema, then pg_catalog). They then work by oid through domains, pg_cast and array
 * elements. belongings() empties the session search_path so the server's *def functions and
 * regclass output write every name with its schema, and it puts the old path back whether its
 * query succeeds or throws. viewsReading() finds the dependent views with a recursive pg_depend
 * walk, then builds the text that makes again those outside the compared schema, using PgDumper
 * and belongings().
 */
#include "comparetargetcatalog.h"

#include "catalog/pgdumper.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgerror.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"

namespace qv {

// category holds the single letter of typcategory, or a null QChar when the server returns it
// empty.
struct TCompareTargetCatalog::TypeInfo {
    quint32 oid = 0;
    quint32 base = 0;      // a domain's base type (0 for other types)
    quint32 element = 0;   // an array's element type (0 for other types)
    QChar category;
};

TCompareTargetCatalog::TCompareTargetCatalog(PgConnection &connection, const QString &schema)
    : m_connection(connection), m_schema(schema)
{
}

// With byOid the text is read as an oid. Otherwise to_regtype reads it as a name, and the
// search_path is set with is_local true, so the session's own path is not changed. An unknown name
// gives a NULL oid and so no row; a query error also ends in nullopt.
std::optional<TCompareTargetCatalog::TypeInfo> TCompareTargetCatalog::typeInfo(const QString &typeOrOid, bool byOid)
{
    PgQuery q(&m_connection);
    q.setParamCheck(false);
    // the script's names are read as its search_path reads them: the compared schema first
    q.setSQL(QStringLiteral("SELECT t.oid, CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE 0 END, "
                            "CASE WHEN t.typcategory = 'A' THEN t.typelem ELSE 0 END, t.typcategory "
                            "FROM pg_catalog.pg_type t WHERE t.oid = ") +
             (byOid ? QStringLiteral("$1::pg_catalog.oid")
                    : QStringLiteral("(SELECT pg_catalog.to_regtype($1)::pg_catalog.oid "
                                     "FROM pg_catalog.set_config('search_path', $2, true))")));
    // The schema is quoted as an identifier so that the path reads it exactly as written; for
    // example, schema My S gives "My S", pg_catalog.
    q.setPositionalParams(byOid ? QStringList{typeOrOid} : QStringList{typeOrOid, quoteIdent(m_schema, true) + QStringLiteral(", pg_catalog")});
    try {
        q.open();
    } catch (const PgError &) {
        return std::nullopt;   // a name the server cannot read as a type
    }
    if (q.eof())
        return std::nullopt;
    return TypeInfo{q.fieldText(0).toUInt(), q.fieldText(1).toUInt(), q.fieldText(2).toUInt(),
                    q.fieldText(3).isEmpty() ? QChar() : q.fieldText(3).at(0)};
}

// Returns nullopt only when a name does not resolve. Once both names resolve, assignable() gives a
// definite answer from their oids.
std::optional<bool> TCompareTargetCatalog::convertsByAssignment(const QString &from, const QString &to)
{
    const auto f = typeInfo(from, false), t = typeInfo(to, false);
    if (!f || !t)
        return std::nullopt;
    return assignable(f->oid, t->oid, 0);
}

// depth counts domain unwrapping steps and array recursion together, and any path past 8 gives
// false. Example: a domain over int4 converted into text unwraps to int4; text has category S, so
// the result is true.
bool TCompareTargetCatalog::assignable(quint32 from, quint32 to, int depth)
{
    auto f = typeInfo(QString::number(from), true), t = typeInfo(QString::number(to), true);
    if (!f || !t || depth > 8)
        return false;
    // a domain converts as its base type; into a domain, its base type's conversion then its checks
    while (f->base != 0 && depth++ <= 8)
        f = typeInfo(QString::number(f->base), true);
    while (t->base != 0 && depth++ <= 8)
        t = typeInfo(QString::number(t->base), true);
    // A base oid that no longer reads as a type gives false.
    if (!f || !t)
        return false;
    // The oids carry no typmod, so varchar(10) and varchar(20) are both varchar here.
    if (f->oid == t->oid || t->category == QLatin1Char('S'))
        return true;   // another length or precision; any type's output read as a string
    PgQuery q(&m_connection);
    q.setParamCheck(false);
    q.setSQL(QStringLiteral("SELECT c.castcontext FROM pg_catalog.pg_cast c "
                            "WHERE c.castsource = $1::pg_catalog.oid AND c.casttarget = $2::pg_catalog.oid"));
    q.setPositionalParams({QString::number(f->oid), QString::number(t->oid)});
    q.open();
    // castcontext a (assignment) and i (implicit) both allow a plain ALTER, while e (explicit
    // only) gives false, and the element types are not checked then.
    if (!q.eof())
        return q.fieldText(0) == QLatin1String("a") || q.fieldText(0) == QLatin1String("i");
    // typelem is kept only for category A, so this runs only when both types are arrays. Example:
    // int4[] into int8[] asks the same question for int4 into int8.
    if (f->element != 0 && t->element != 0)
        return assignable(f->element, t->element, depth + 1);
    return false;
}

// An empty list returns at once, without touching the search_path. Schemas and names go as two
// parallel arrays that unnest() reads row by row.
QVector<TBelonging> TCompareTargetCatalog::belongings(const QVector<std::pair<QString, QString>> &relations, bool triggers,
                                                     bool indexes)
{
    QVector<TBelonging> texts;
    if (relations.isEmpty())
        return texts;
    QStringList schemas, names;
    for (const auto &[schema, name] : relations) {
        schemas << schema;
        names << name;
    }
    // the server writes every name with its schema under an empty search_path
    PgQuery path(&m_connection);
    path.setParamCheck(false);
    // One statement reads the session's path and empties it for the session (is_local false), so
    // that the old value can be put back.
    path.setSQL(QStringLiteral("SELECT pg_catalog.current_setting('search_path'), pg_catalog.set_config('search_path', '', false)"));
    path.open();
    const QString searchPath = path.fieldText(0);
    path.close();
    PgQuery q(&m_connection);
    q.setParamCheck(false);
    // Three branches: 1 gives non-internal triggers when $3 is true, with an ALTER for firing
    // states D, R and A (O adds nothing). 2 gives indexes when $4 is true, leaving out those that
    // pg_constraint.conindid names. 3 gives rules other than _RETURN, and is always included. Each
    // branch adds a COMMENT only when pg_description holds one.
    q.setSQL(QStringLiteral(
        "WITH rel AS ("
        "  SELECT c.oid, n.nspname, c.relname FROM unnest($1::text[], $2::text[]) AS r(s, n) "
        "  JOIN pg_catalog.pg_namespace n ON n.nspname = r.s "
        "  JOIN pg_catalog.pg_class c ON c.relnamespace = n.oid AND c.relname = r.n) "
        "SELECT rel.nspname, rel.relname, 1, t.tgname, pg_catalog.pg_get_triggerdef(t.oid) || ';' || "
        "  CASE t.tgenabled WHEN 'D' THEN E'\\nALTER TABLE ' || rel.oid::pg_catalog.regclass || ' DISABLE TRIGGER ' "
        "    || pg_catalog.quote_ident(t.tgname) || ';' "
        "   WHEN 'R' THEN E'\\nALTER TABLE ' || rel.oid::pg_catalog.regclass || ' ENABLE REPLICA TRIGGER ' "
        "    || pg_catalog.quote_ident(t.tgname) || ';' "
        "   WHEN 'A' THEN E'\\nALTER TABLE ' || rel.oid::pg_catalog.regclass || ' ENABLE ALWAYS TRIGGER ' "
        "    || pg_catalog.quote_ident(t.tgname) || ';' ELSE '' END || "
        "  coalesce(E'\\nCOMMENT ON TRIGGER ' || pg_catalog.quote_ident(t.tgname) || ' ON ' || rel.oid::pg_catalog.regclass "
        "    || ' IS ' || pg_catalog.quote_literal(d.description) || ';', '') "
        "FROM rel JOIN pg_catalog.pg_trigger t ON t.tgrelid = rel.oid AND NOT t.tgisinternal "
        "LEFT JOIN pg_catalog.pg_description d ON d.objoid = t.oid "
        " AND d.classoid = 'pg_catalog.pg_trigger'::pg_catalog.regclass AND d.objsubid = 0 "
        "WHERE $3::boolean "
        "UNION ALL "
        "SELECT rel.nspname, rel.relname, 2, ic.relname, pg_catalog.pg_get_indexdef(i.indexrelid) || ';' || "
        "  CASE WHEN i.indisclustered THEN E'\\nALTER TABLE ' || rel.oid::pg_catalog.regclass || ' CLUSTER ON ' "
        "    || pg_catalog.quote_ident(ic.relname) || ';' ELSE '' END || "
        "  coalesce(E'\\nCOMMENT ON INDEX ' || ic.oid::pg_catalog.regclass || ' IS ' || pg_catalog.quote_literal(d.description) "
        "    || ';', '') "
        "FROM rel JOIN pg_catalog.pg_index i ON i.indrelid = rel.oid "
        "JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid "
        "LEFT JOIN pg_catalog.pg_description d ON d.objoid = ic.oid "
        " AND d.classoid = 'pg_catalog.pg_class'::pg_catalog.regclass AND d.objsubid = 0 "
        "WHERE $4::boolean AND NOT EXISTS (SELECT FROM pg_catalog.pg_constraint k WHERE k.conindid = i.indexrelid) "
        "UNION ALL "
        "SELECT rel.nspname, rel.relname, 3, w.rulename, pg_catalog.pg_get_ruledef(w.oid) || "
        "  coalesce(E'\\nCOMMENT ON RULE ' || pg_catalog.quote_ident(w.rulename) || ' ON ' || rel.oid::pg_catalog.regclass "
        "    || ' IS ' || pg_catalog.quote_literal(d.description) || ';', '') "
        "FROM rel JOIN pg_catalog.pg_rewrite w ON w.ev_class = rel.oid AND w.rulename <> '_RETURN' "
        "LEFT JOIN pg_catalog.pg_description d ON d.objoid = w.oid "
        " AND d.classoid = 'pg_catalog.pg_rewrite'::pg_catalog.regclass AND d.objsubid = 0 "
        "ORDER BY 1, 2, 3, 4"));
    q.setPositionalParams({textArrayLiteral(schemas), textArrayLiteral(names), triggers ? QStringLiteral("true") : QStringLiteral("false"),
                           indexes ? QStringLiteral("true") : QStringLiteral("false")});
    try {
        q.open();
        for (; !q.eof(); q.next())
            texts.append({q.fieldText(0), q.fieldText(1), TBelonging::Kind(q.fieldText(2).toInt()), q.fieldText(3), q.fieldText(4)});
        q.close();
    } catch (...) {
        m_connection.executeCommand(QStringLiteral("SELECT pg_catalog.set_config('search_path', $1, false)"), {searchPath});
        throw;
    }
    m_connection.executeCommand(QStringLiteral("SELECT pg_catalog.set_config('search_path', $1, false)"), {searchPath});
    return texts;
}

QVector<TDependentView> TCompareTargetCatalog::viewsReading(const QHash<QString, QSet<QString>> &columns)
{
    // Flattens the hash into parallel arrays with one entry per column. Example: {t: {a, b}} gives
    // tables [t, t] (each qualified with the compared schema) and names [a, b].
    QStringList tables, names;
    for (auto it = columns.begin(); it != columns.end(); ++it)
        for (const QString &c : it.value()) {
            tables << qualified(m_schema, it.key(), true);
            names << c;
        }
    QVector<TDependentView> views;
    if (tables.isEmpty())
        return views;
    PgQuery q(&m_connection);
    q.setParamCheck(false);
    // each view's rule depends on the columns it reads, and on the views it reads
    q.setSQL(QStringLiteral(
        "WITH RECURSIVE read(attrelid, attnum) AS ("
        "  SELECT a.attrelid, a.attnum FROM unnest($1::text[], $2::text[]) AS r(tbl, col) "
        "  JOIN pg_catalog.pg_attribute a ON a.attrelid = pg_catalog.to_regclass(r.tbl) AND a.attname = r.col), "
        "dependant(view, depth, through) AS ("
        "  SELECT DISTINCT w.ev_class, 1, false FROM read "
        "  JOIN pg_catalog.pg_depend d ON d.refclassid = 'pg_catalog.pg_class'::pg_catalog.regclass "
        "   AND d.refobjid = read.attrelid AND d.refobjsubid = read.attnum "
        "   AND d.classid = 'pg_catalog.pg_rewrite'::pg_catalog.regclass "
        "  JOIN pg_catalog.pg_rewrite w ON w.oid = d.objid AND w.ev_class <> read.attrelid "
        "  UNION "
        "  SELECT w.ev_class, dependant.depth + 1, dependant.through OR c.relnamespace <> $3::pg_catalog.regnamespace "
        "  FROM dependant JOIN pg_catalog.pg_class c ON c.oid = dependant.view "
        "  JOIN pg_catalog.pg_depend d ON d.refclassid = 'pg_catalog.pg_class'::pg_catalog.regclass "
        "   AND d.refobjid = dependant.view AND d.classid = 'pg_catalog.pg_rewrite'::pg_catalog.regclass "
        "  JOIN pg_catalog.pg_rewrite w ON w.oid = d.objid AND w.ev_class <> dependant.view "
        "  WHERE dependant.depth < 100) "
        "SELECT n.nspname, c.relname, c.relkind = 'm', max(dependant.depth), bool_or(dependant.through) "
        "FROM dependant JOIN pg_catalog.pg_class c ON c.oid = dependant.view "
        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "GROUP BY n.nspname, c.relname, c.relkind ORDER BY 4, 1, 2"));
    q.setPositionalParams({textArrayLiteral(tables), textArrayLiteral(names), quoteIdent(m_schema, true)});
    q.open();
    for (; !q.eof(); q.next())
        views.append({q.fieldText(0), q.fieldText(1), q.fieldText(2) == QLatin1String("t"), q.fieldText(3).toInt(),
                      q.fieldText(4) == QLatin1String("t"), QString()});
    q.close();
    // Only views outside the compared schema get a text: a schema-only dump of that one view, with
    // no header and no DROP.
    for (TDependentView &v : views) {
        if (v.schema == m_schema)
            continue;
        PgDumper dump(m_connection);
        dump.GenerateHeader = false;
        dump.Mode = dmSchema;
        dump.AddDrop = false;
        dump.ObjectTypes = doViews;
        dump.SchemaNames = {v.schema};
        dump.ObjectNames = {v.name};
        v.createText = dump.Backup().trimmed();
    }
    // what belongs to them comes back with them, whatever kinds are compared
    QVector<std::pair<QString, QString>> others;
    for (const TDependentView &v : views)
        if (v.schema != m_schema)
            others.append({v.schema, v.name});
    QHash<QString, QString> extras;
    // Both triggers and indexes are asked for, whatever the comparison covers. An empty others
    // list returns nothing.
    for (const TBelonging &b : belongings(others, true, true))
        extras[qualified(b.schema, b.relation)] += QLatin1Char('\n') + b.createText;
    for (TDependentView &v : views)
        if (v.schema != m_schema)
            v.createText += extras.value(qualified(v.schema, v.name)) + QStringLiteral("\nSET search_path = ") +
                            quoteIdent(m_schema) + QLatin1Char(';');
    return views;
}

} // namespace qv
