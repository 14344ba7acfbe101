#include "comparetargetcatalog.h"

#include "catalog/pgdumper.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgerror.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"

namespace qv {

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

std::optional<bool> TCompareTargetCatalog::convertsByAssignment(const QString &from, const QString &to)
{
    const auto f = typeInfo(from, false), t = typeInfo(to, false);
    if (!f || !t)
        return std::nullopt;
    return assignable(f->oid, t->oid, 0);
}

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
    if (!f || !t)
        return false;
    if (f->oid == t->oid || t->category == QLatin1Char('S'))
        return true;   // another length or precision; any type's output read as a string
    PgQuery q(&m_connection);
    q.setParamCheck(false);
    q.setSQL(QStringLiteral("SELECT c.castcontext FROM pg_catalog.pg_cast c "
                            "WHERE c.castsource = $1::pg_catalog.oid AND c.casttarget = $2::pg_catalog.oid"));
    q.setPositionalParams({QString::number(f->oid), QString::number(t->oid)});
    q.open();
    if (!q.eof())
        return q.fieldText(0) == QLatin1String("a") || q.fieldText(0) == QLatin1String("i");
    if (f->element != 0 && t->element != 0)
        return assignable(f->element, t->element, depth + 1);
    return false;
}

QVector<TDependentView> TCompareTargetCatalog::viewsReading(const QHash<QString, QSet<QString>> &columns)
{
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
        v.createText = dump.Backup().trimmed() + QStringLiteral("\nSET search_path = ") + quoteIdent(m_schema) +
                       QLatin1Char(';');
    }
    return views;
}

} // namespace qv
