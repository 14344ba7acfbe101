/*
 * Builds the CREATE texts and drop signatures of catalog objects from the statements below, run
 * through the query tier. Most routines bind an oid or names to one statement, read the current
 * row's fields by column number, quote names with dq or quoteIdent and values with quoteLiteral,
 * and join the pieces. A domain runs a second statement for its checks. Functions and triggers can
 * instead take the server's definition or the dumper's script. The column numbers tie each routine
 * to its statement's select list, so changing a list means renumbering its readers. Through col, a
 * statement that finds no row gives texts around empty names rather than an error.
 */
#include "catalogddl.h"

#include "platform/db/pgquote.h"
#include "querytier.h"
#include "sqllines.h"

#include <QRegularExpression>

namespace qv {

namespace {

// D1 reads the arguments with their names and modes (a body refers to them by name), the
// strictness (the text says STRICT only for strict functions) and the object file of C
// functions; aggregates and procedures are not functions.
const QString D1 = sqlLines({"SELECT CASE WHEN p.proretset THEN 'setof ' ELSE '' END ||",
                             "  pg_catalog.format_type(p.prorettype, NULL) as \"Result data type\",",
                             "  n.nspname as \"Schema\",",
                             "  p.proname as \"Name\",",
                             "  pg_catalog.pg_get_function_arguments(p.oid) as \"Argument data types\",",
                             "  u.usename as \"Owner\",",
                             "  l.lanname as \"Language\",",
                             "  p.prosrc as \"Source code\",",
                             "  pg_catalog.obj_description(p.oid, 'pg_proc') as \"Description\",",
                             "  p.proisstrict, p.probin, p.oid",
                             "FROM pg_catalog.pg_proc p",
                             "     LEFT JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace",
                             "     LEFT JOIN pg_catalog.pg_language l ON l.oid = p.prolang",
                             "     LEFT JOIN pg_catalog.pg_user u ON u.usesysid = p.proowner",
                             "WHERE n.nspname  =:schema and p.proname =:name and p.prokind IN ('f', 'w')",
                             "ORDER BY 2, 3, 1, 4;"});
// The trigger with :oid gives its definition (0), its tgenabled firing state (1), its description
// (2) and the trigger, schema and table names (3 to 5) that the ALTER and COMMENT statements need.
// Unlike D8, there is no filter on constraint triggers here.
const QString D2 = sqlLines({"SELECT pg_catalog.pg_get_triggerdef(t.oid), t.tgenabled, pg_catalog.obj_description(t.oid, 'pg_trigger'),",
                             "  t.tgname, n.nspname, c.relname",
                             "FROM pg_catalog.pg_trigger t JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid",
                             "  JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace",
                             "WHERE t.oid = :oid"});
// One function (or procedure) by its oid: an overloaded name has one text per overload.
const QString D10 = sqlLines({"SELECT pg_catalog.pg_get_functiondef(p.oid), pg_catalog.obj_description(p.oid, 'pg_proc'),",
                              "  CASE WHEN p.prokind = 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END, n.nspname, p.proname,",
                              "  pg_catalog.pg_get_function_identity_arguments(p.oid)",
                              "FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace",
                              "WHERE p.oid = :oid AND p.prokind <> 'a'"});
// D3 keeps the type modifier of the base type and reads NOT NULL, the collation and the
// description as it is (a literal in the text).
const QString D3Select = sqlLines(
    {"SELECT  t.oid ,t.typname  , n.nspname , pg_catalog.format_type(t.typbasetype,t.typtypmod),",
     "t.typdefault , ds.description, t.typnotnull, cn.nspname AS collnsp, co.collname",
     "FROM pg_type t LEFT OUTER JOIN pg_user u ON t.typowner = u.usesysid LEFT OUTER JOIN",
     "pg_description ds ON ds.objoid = t.oid AND ds.classoid = 'pg_type'::regclass LEFT OUTER JOIN pg_type et ON t.typelem = et.oid INNER JOIN",
     "pg_namespace n ON t.typnamespace = n.oid LEFT OUTER JOIN pg_type bt ON t.typbasetype = bt.oid LEFT OUTER JOIN",
     "pg_namespace btn ON bt.typnamespace = btn.oid LEFT OUTER JOIN pg_proc inf ON t.typinput = inf.oid LEFT OUTER JOIN",
     "pg_namespace infn ON inf.pronamespace = infn.oid LEFT OUTER JOIN pg_proc ouf ON t.typoutput = ouf.oid LEFT OUTER JOIN",
     "pg_namespace oufn ON ouf.pronamespace = oufn.oid LEFT OUTER JOIN",
     "pg_namespace etn ON et.typnamespace = etn.oid LEFT OUTER JOIN",
     "pg_class ctr ON t.typrelid = ctr.oid LEFT OUTER JOIN pg_proc af ON t.typanalyze = af.oid LEFT OUTER JOIN",
     "pg_namespace afn ON af.pronamespace = afn.oid LEFT OUTER JOIN",
     "pg_collation co ON co.oid = t.typcollation AND t.typcollation <> bt.typcollation LEFT OUTER JOIN",
     "pg_namespace cn ON cn.oid = co.collnamespace",
     "WHERE t.typisdefined = 't' and t.typtype ='d' and "});
// Only the catalog side is lower-cased, so a bound value with an upper-case letter matches no
// domain. Two domains whose names differ only in case can both match, and the reader uses the
// current row.
const QString D3 = D3Select + QStringLiteral(" lower(n.nspname) =:schema  and  lower(t.typname)  =:name");
// The same select list keyed by oid: 0 oid, 1 name, 2 schema, 3 base type with modifier, 4
// default, 5 description, 6 typnotnull, 7 and 8 the collation's schema and name. The collation
// join keeps a collation only when it differs from the base type's, so an inherited one yields no
// COLLATE clause.
const QString D3ByOid = D3Select + QStringLiteral(" t.oid =:oid");
// The domain's CHECK constraints (contype 'c') with name and definition text, in name order, which
// is the order domainDDL appends them.
const QString D3Checks = sqlLines({"SELECT c.conname, pg_catalog.pg_get_constraintdef(c.oid)",
                                   "FROM pg_catalog.pg_constraint c",
                                   "WHERE c.contypid =:oid AND c.contype = 'c'",
                                   "ORDER BY c.conname"});
// Columns read by GetAggregateDDL: 1 schema, 2 name, 4 argument types as a comma list, 5 argument
// count, 6 initial value, 7 and 8 transition function and its schema, 9 and 10 final function and
// its schema, 11 and 12 state type name and its schema. The state type joins are inner and the
// function joins outer, so an aggregate without a final function has NULL in 9 and 10.
const QString D4 = sqlLines(
    {"SELECT p.oid,n.nspname as schema, p.proname AS name, a.aggfnoid AS nspname,",
     "pg_catalog.oidvectortypes(p.proargtypes) as basetype ,p.pronargs,  a.agginitval,",
     "tp.proname AS aggtransfn, tpn.nspname AS tfnnsp,   fp.proname AS aggfinalfn, fpn.nspname AS ffnnsp,",
     "tt.typname AS ttype,   ttn.nspname AS tnsname, ds.description, current_schema() AS curns",
     "FROM pg_aggregate a INNER JOIN pg_type tt ON a.aggtranstype = tt.oid   INNER JOIN",
     "pg_namespace ttn ON tt.typnamespace = ttn.oid   INNER JOIN pg_proc p ON a.aggfnoid = p.oid   INNER JOIN",
     "pg_namespace n ON n.oid = p.pronamespace   LEFT OUTER JOIN pg_proc tp ON a.aggtransfn = tp.oid   LEFT OUTER JOIN",
     "pg_namespace tpn ON tpn.oid = tp.pronamespace   LEFT OUTER JOIN pg_proc fp ON a.aggfinalfn = fp.oid   LEFT OUTER JOIN",
     "pg_namespace fpn ON fpn.oid = fp.pronamespace   LEFT OUTER JOIN pg_description ds ON p.oid = ds.objoid",
     "WHERE p.oid =:oid ORDER BY p.proname, tt.typname"});
// The sort and comparison operators of old servers are gone (8.3): their columns stay as
// NULL placeholders so the column numbers hold; oprcanmerge is added last.
const QString D5 = sqlLines(
    {"SELECT o.oid, o.oprname AS name, u.usename, o.oprkind, o.oprcanhash, pg_catalog.format_type(o.oprleft,null) as oprleft, lt.typname AS ltype,",
     "o.oprright, rt.typname AS rtype,   ot.typname AS otype, co.oprname AS comm, no.oprname AS negate,",
     "NULL::name AS lsort,   NULL::name AS rsort, cp.proname AS func, rp.proname AS restfunc,   jp.proname AS joinfunc,",
     "ds.description, NULL::name AS ltcmp, NULL::name AS gtcmp, n.nspname, otn.nspname AS otns, ltn.nspname AS",
     "ltns, rtn.nspname AS rtns, con.nspname AS cons, non.nspname AS nons, NULL::name AS lons, NULL::name AS",
     "rons, NULL::name AS ltons, NULL::name AS gtons, cpn.nspname AS funcnsp, rpn.nspname AS",
     "rfuncnsp,jpn.nspname AS jfuncnsp, current_schema() AS curns, o.oprcanmerge",
     "FROM pg_operator o LEFT OUTER JOIN pg_user u ON o.oprowner = u.usesysid   INNER JOIN",
     "pg_type ot ON o.oprresult = ot.oid   LEFT OUTER JOIN pg_type lt ON o.oprleft = lt.oid   LEFT OUTER JOIN",
     "pg_type rt ON o.oprright = rt.oid   LEFT OUTER JOIN pg_description ds ON o.oid = ds.objoid   LEFT OUTER JOIN",
     "pg_operator co ON co.oid = o.oprcom   LEFT OUTER JOIN pg_operator no ON no.oid = o.oprnegate   LEFT OUTER JOIN",
     "pg_proc cp ON cp.oid = o.oprcode   LEFT OUTER JOIN pg_proc rp ON rp.oid = o.oprrest   LEFT OUTER JOIN",
     "pg_proc jp ON jp.oid = o.oprjoin LEFT OUTER JOIN pg_namespace n ON n.oid = o.oprnamespace LEFT OUTER JOIN",
     "pg_namespace otn ON otn.oid = ot.typnamespace LEFT OUTER JOIN",
     "pg_namespace ltn ON ltn.oid = lt.typnamespace LEFT OUTER JOIN",
     "pg_namespace rtn ON rtn.oid = rt.typnamespace LEFT OUTER JOIN",
     "pg_namespace con ON con.oid = co.oprnamespace LEFT OUTER JOIN",
     "pg_namespace non ON non.oid = no.oprnamespace LEFT OUTER JOIN",
     "pg_namespace cpn ON cpn.oid = cp.pronamespace LEFT OUTER JOIN",
     "pg_namespace rpn ON rpn.oid = rp.pronamespace LEFT OUTER JOIN",
     "pg_namespace jpn ON jpn.oid = jp.pronamespace",
     "WHERE o.oid = :oid ORDER BY o.oprname, ot.typname"});
// The name is compared against the lower-cased lanname. Columns read: 1 name, 3 lanpltrusted, 5
// and 6 handler and its schema, 7 and 8 validator and its schema, 9 description. A language with
// no handler or validator finds no joined row, which leaves those columns empty.
const QString D6 = sqlLines(
    {"SELECT l.oid, l.lanname AS name, l.lanispl, l.lanpltrusted, l.lanplcallfoid,   p.proname,",
     " pn.nspname AS hnsp, v.proname AS validator, vn.nspname AS vnsp, ds.description",
     "FROM pg_language l LEFT OUTER JOIN pg_proc p ON l.lanplcallfoid = p.oid LEFT OUTER JOIN",
     "pg_namespace pn ON p.pronamespace = pn.oid LEFT OUTER JOIN pg_proc v ON l.lanvalidator = v.oid LEFT OUTER JOIN",
     "pg_namespace vn ON v.pronamespace = vn.oid LEFT OUTER JOIN pg_description ds ON l.oid = ds.objoid",
     "WHERE lower(lanname) =:name ORDER BY lanname"});
// The function with :oid: 0 result type with setof, 1 name, 2 argument types from oidvectortypes,
// which lists types only, comma separated, without names or modes.
const QString D7 = sqlLines({"SELECT CASE WHEN p.proretset THEN 'setof ' ELSE '' END ||",
                             " pg_catalog.format_type(p.prorettype, NULL) as \"Result data type\",",
                             " p.proname as \"Name\" ,",
                             " pg_catalog.oidvectortypes(p.proargtypes) AS \"Argument data types\"",
                             "FROM pg_catalog.pg_proc p",
                             " LEFT JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace",
                             "WHERE p.oid =:oid"});
// By the trigger's oid: a name alone can belong to triggers of several tables.
const QString D8 = sqlLines({"SELECT t.oid, t.tgname AS name, c.relname AS tablename, n.nspname",
                             "FROM pg_trigger t INNER JOIN pg_class c ON t.tgrelid = c.oid   INNER JOIN",
                             "     pg_namespace n ON c.relnamespace = n.oid",
                             "WHERE t.tgconstraint = 0 and t.oid =:oid",
                             "ORDER BY t.tgname, c.relname"});
// Operand types as the server writes them (qualified where needed).
const QString D9 = sqlLines({"SELECT o.oid, o.oprname AS name, u.usename,"
                             " CASE WHEN o.oprleft <> 0 THEN pg_catalog.format_type(o.oprleft, NULL) END AS ltype,"
                             " CASE WHEN o.oprright <> 0 THEN pg_catalog.format_type(o.oprright, NULL) END AS rtype ,n.nspname",
                             "FROM pg_operator o LEFT OUTER JOIN pg_user u ON o.oprowner = u.usesysid   INNER JOIN",
                             "     pg_type ot ON o.oprresult = ot.oid   LEFT OUTER JOIN",
                             "     pg_type lt ON o.oprleft = lt.oid   LEFT OUTER JOIN",
                             "     pg_type rt ON o.oprright = rt.oid LEFT OUTER JOIN",
                             "    pg_namespace n ON n.oid = o.oprnamespace",
                             "     where o.oid =:oid",
                             "     ORDER BY o.oprname, ot.typname"});

// The parameter name that every oid-keyed statement binds.
const QString kOid = QStringLiteral("oid");
const QString LF = QStringLiteral("\n");

// A name between double quotes (embedded quotes doubled), as the texts write every name.
QString dq(const QString &name) { return quoteIdent(name, true); }

// Column `i` of the current row: "" past the last row; a closed query raises the index error.
QString col(PgQuery &query, int i)
{
    // Only an open query at its end takes this path. A statement with no rows is at its end at
    // once, so every field reads "" and callers build texts around empty names.
    if (query.isOpen() && query.eof())
        return QString();
    return query.fieldText(i);
}

// A dollar quote whose tag does not occur in the body.
QString dollarTag(const QString &body)
{
    // Tries $body$, then $body1$, $body2$ and so on until a tag is absent from the body. A body
    // holding "$body$" and "$body1$" gets "$body2$". The body is finite, so the loop ends.
    QString tag = QStringLiteral("$body$");
    for (int n = 1; body.contains(tag); ++n)
        tag = QStringLiteral("$body%1$").arg(n);
    return tag;
}

} // namespace

// Picks one of three sources. With an oid and without the catalog flag, it uses the server's
// definition of that one routine. With neither, it uses the dumper's script for the name. With the
// flag, it assembles the text from D1 rows.
QString GetFunctionDDL(const QString &schema, const QString &functionName, bool useCatalog, const QString &functionOid)
{
    if (!useCatalog && !functionOid.isEmpty()) {
        auto query = OpenQueryParam(D10, kOid, functionOid, true);
        // There is no row when the oid no longer exists or names an aggregate, which D10 leaves
        // out; the caller then gets "".
        if (query->eof())
            return QString();
        // The definition is trimmed before ";\n" is added, so the terminator sits right after its
        // last line.
        QString text = query->fieldText(0).trimmed() + QStringLiteral(";\n");
        const QString description = query->fieldText(1);
        // Names the object by kind (FUNCTION or PROCEDURE from field 2), quoted schema and name,
        // and identity arguments, which single out one overload. For example: COMMENT ON FUNCTION
        // "public"."f"(a integer) IS 'text';
        if (!description.isEmpty())
            text += QStringLiteral("COMMENT ON ") + query->fieldText(2) + QLatin1Char(' ') + dq(query->fieldText(3)) +
                    QLatin1Char('.') + dq(query->fieldText(4)) + QLatin1Char('(') + query->fieldText(5) +
                    QStringLiteral(") IS ") + quoteLiteral(description) + QStringLiteral(";\n");
        return text;
    }
    if (!useCatalog) {
        QString text = DumpObjectScript(functionName, schema, QStringLiteral("storedprocs"));
        // statement heads only: a body may hold the words too
        static const QRegularExpression head(QStringLiteral("^CREATE\\s+FUNCTION\\b"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::MultilineOption);
        // replace edits text in place and returns it. "create   function" also matches through
        // \s+, but a line starting "CREATE OR REPLACE FUNCTION" does not, because its second word
        // is OR.
        return text.replace(head, QStringLiteral("CREATE OR REPLACE FUNCTION"));
    }
    // Here the names are compared exactly, not lower-cased as in D3 and D6.
    auto query = OpenQueryParams2(D1, QStringLiteral("schema"), QStringLiteral("name"), schema, functionName, false);
    QString text;
    // Each matching row rebuilds text from scratch. Without an oid, the result is the last
    // overload in the statement's order; with an oid that matches no row, it is "".
    while (!query->eof()) {
        if (!functionOid.isEmpty() && query->fieldText(10) != functionOid) {
            query->next();   // the node's own overload, not the last of its name
            continue;
        }
        const QString source = query->fieldText(6);
        const QString language = query->fieldText(5);
        // A tag is picked for each body, so a body that itself uses dollar quotes stays intact.
        const QString tag = dollarTag(source);
        // For example, schema public, name f, arguments "a integer" and result "setof text" give
        // CREATE OR REPLACE FUNCTION "public"."f" (a integer) RETURNS setof text AS followed by a
        // line break.
        text = QStringLiteral("CREATE OR REPLACE FUNCTION ") + dq(query->fieldText(1)) + QLatin1Char('.') +
               dq(query->fieldText(2)) + QStringLiteral(" (") + query->fieldText(3) + QStringLiteral(")") +
               QStringLiteral(" RETURNS ") + query->fieldText(0) + QStringLiteral(" AS ") + LF;
        if (language == QLatin1String("internal") || language == QLatin1String("c")) {
            // the body is a symbol name: no blank may surround it
            text += QLatin1Char(' ');
            // For C, the object file comes first as a literal, then the symbol: AS 'lib',
            // $body$sym$body$.
            if (language == QLatin1String("c"))
                text += quoteLiteral(query->fieldText(9)) + QStringLiteral(", ");
            text += tag + source + tag + QLatin1Char(' ') + LF;
        } else {
            // Other languages put the tag, the body and the closing tag on separate lines, each
            // led by one space.
            text += QLatin1Char(' ') + tag + QLatin1Char(' ') + LF + QLatin1Char(' ') + source + LF + QLatin1Char(' ') +
                    tag + QLatin1Char(' ') + LF;
        }
        // Field 8 is proisstrict, read as "t"; any other value gives CALLED ON NULL INPUT. The
        // language is quoted only where quoteIdent needs it, since no force flag is passed.
        text += QStringLiteral(" LANGUAGE ") + quoteIdent(language) +
                (query->fieldText(8) == QLatin1String("t") ? QStringLiteral(" STRICT; ")
                                                           : QStringLiteral(" CALLED ON NULL INPUT; "));
        query->next();
    }
    return text;
}

// Maps the catalog's state letter to an ALTER clause: D disables, and R and A enable for replica
// or always. O or any other value gives "", so nothing is appended. For example, table "s"."t",
// TRIGGER, "tg" and D give ALTER TABLE "s"."t" DISABLE TRIGGER "tg";\n.
QString FiringStateSql(const QString &table, const QString &what, const QString &name, const QString &state)
{
    QString change;
    if (state == QLatin1String("D"))
        change = QStringLiteral("DISABLE");
    else if (state == QLatin1String("R"))
        change = QStringLiteral("ENABLE REPLICA");
    else if (state == QLatin1String("A"))
        change = QStringLiteral("ENABLE ALWAYS");
    else
        return QString();
    return QStringLiteral("ALTER TABLE ") + table + QLatin1Char(' ') + change + QLatin1Char(' ') + what + QLatin1Char(' ') + name +
           QStringLiteral(";\n");
}

QString GetTriggerDDL(const QString &schema, const QString &triggerName, const QString &triggerOid)
{
    // Without an oid, the dumper's script for the name is returned unchanged.
    if (triggerOid.isEmpty())
        return DumpObjectScript(triggerName, schema, QStringLiteral("trigger"));
    auto query = OpenQueryParam(D2, kOid, triggerOid, true);
    // A trigger that no longer exists gives "".
    if (query->eof())
        return QString();
    QString text = query->fieldText(0) + QStringLiteral(";\n");
    const QString table = dq(query->fieldText(4)) + QLatin1Char('.') + dq(query->fieldText(5));
    const QString trigger = dq(query->fieldText(3));
    // Appended after the CREATE, so it acts on the newly made trigger, which starts enabled. The
    // quoted table and trigger names are built once and shared with the COMMENT.
    text += FiringStateSql(table, QStringLiteral("TRIGGER"), trigger, query->fieldText(1));
    const QString description = query->fieldText(2);
    if (!description.isEmpty())
        text += QStringLiteral("COMMENT ON TRIGGER ") + trigger + QStringLiteral(" ON ") + table + QStringLiteral(" IS ") +
                quoteLiteral(description) + QStringLiteral(";\n");
    return text;
}

namespace {

// The domain's DDL from a row of the domain statement (empty names when there is none).
QString domainDDL(PgQuery *query)
{
    // Empty when the statement found no domain, which skips the check statement below.
    const QString oid = col(*query, 0);
    // Column 3 carries the base type with its modifier, e.g. numeric(10,2), so the domain keeps
    // its precision.
    QString text = QStringLiteral("CREATE DOMAIN ") + dq(col(*query, 2)) + QLatin1Char('.') + dq(col(*query, 1)) +
                   QStringLiteral(" AS ") + LF + QLatin1Char(' ') + col(*query, 3);
    // Tested on the collation name (column 8), which the join leaves NULL unless it differs from
    // the base type's.
    if (!col(*query, 8).isEmpty())
        text += QStringLiteral(" COLLATE ") + dq(col(*query, 7)) + QLatin1Char('.') + dq(col(*query, 8));
    // The default goes in as the catalog's expression text, unquoted.
    if (!col(*query, 4).isEmpty())
        text += QStringLiteral(" DEFAULT ") + col(*query, 4);
    // NULL is written out whenever typnotnull is not "t", including when there is no row.
    text += col(*query, 6) == QLatin1String("t") ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL");
    if (!oid.isEmpty()) {
        // Each check is appended as CONSTRAINT "name" plus the server's CHECK (...) text, in name
        // order and before the closing semicolon.
        auto checks = OpenQueryParam(D3Checks, kOid, oid, true);
        while (!checks->eof()) {
            text += QStringLiteral(" CONSTRAINT ") + dq(checks->fieldText(0)) + QLatin1Char(' ') + checks->fieldText(1);
            checks->next();
        }
    }
    text += QStringLiteral(";");
    // The comment goes on its own line after the CREATE, keyed by the same quoted schema and name.
    const QString description = col(*query, 5);
    if (!description.isEmpty())
        text += LF + QStringLiteral("COMMENT ON DOMAIN ") + dq(col(*query, 2)) + QLatin1Char('.') + dq(col(*query, 1)) +
                QStringLiteral(" IS ") + quoteLiteral(description) + QLatin1Char(';');
    return text;
}

} // namespace

QString GetDomainDDL(const QString &schema, const QString &domainName)
{
    auto query = OpenQueryParams2(D3, QStringLiteral("schema"), QStringLiteral("name"), schema, domainName, false);
    return domainDDL(query.get());
}

QString GetDomainDDLByOid(const QString &domainOid)
{
    auto query = OpenQueryParam(D3ByOid, kOid, domainOid, true);
    return domainDDL(query.get());
}

QString GetAggregateDDL(const QString &aggregateOid)
{
    // With no row, the text is built from empty quoted names.
    auto query = OpenQueryParam(D4, kOid, aggregateOid, true);
    QString text = QStringLiteral("CREATE AGGREGATE ") + dq(col(*query, 1)) + QLatin1Char('.') + dq(col(*query, 2));
    const QString arguments = col(*query, 4);
    // pronargs is compared as text. Exactly one argument uses the old BASETYPE form: an aggregate
    // on integer gives CREATE AGGREGATE "s"."a" ( BASETYPE = integer, and then the SFUNC line.
    if (col(*query, 5) == QLatin1String("1")) {
        text += QStringLiteral(" ( BASETYPE = ") + arguments + QStringLiteral(",") + LF;
    } else {
        // several arguments (or none) have no old-style form
        text += QStringLiteral(" (") + (arguments.isEmpty() ? QStringLiteral("*") : arguments) + QStringLiteral(") (") + LF;
    }
    // The transition function and state type are each schema-qualified, e.g. SFUNC =
    // "pg_catalog"."int4pl". The state type is the catalog's type name, not a formatted one.
    text += QStringLiteral("SFUNC =  ") + dq(col(*query, 8)) + QLatin1Char('.') + dq(col(*query, 7)) +
            QStringLiteral(", STYPE =  ") + dq(col(*query, 12)) + QLatin1Char('.') + dq(col(*query, 11)) + LF;
    // FINALFUNC appears only when the outer join found a final function.
    if (!col(*query, 9).isEmpty())
        text += QStringLiteral(",FINALFUNC =  ") + dq(col(*query, 10)) + QLatin1Char('.') + dq(col(*query, 9));
    // Tested with isNull rather than emptiness, so an empty initial value still yields INITCOND =
    // ''. The isOpen and eof checks are repeated because isNull does not go through col.
    if (query->isOpen() && !query->eof() && !query->isNull(6))
        text += QStringLiteral(",INITCOND =  ") + quoteLiteral(col(*query, 6));
    return text + QStringLiteral(");");
}

QString GetOperatorDDL(const QString &operatorOid)
{
    auto query = OpenQueryParam(D5, kOid, operatorOid, true);
    // Column 20, the operator's own schema, qualifies its name.
    const QString schema = col(*query, 20);
    // a related operator always with its schema: a bare name would be looked up (or made as
    // a shell) in the first schema of the search path
    auto op = [&](int nameColumn, int schemaColumn) {
        // Operator symbols are not identifiers, so they go in bare and only the schema is quoted,
        // as in OPERATOR("pg_catalog".=).
        return QStringLiteral("OPERATOR(") + dq(col(*query, schemaColumn)) + QLatin1Char('.') + col(*query, nameColumn) +
               QLatin1Char(')');
    };
    // PROCEDURE is the implementing function with its schema (columns 30 and 14). Example: CREATE
    // OPERATOR "public".=== ( PROCEDURE = "public"."f".
    QString text = QStringLiteral("CREATE OPERATOR ") + dq(schema) + QLatin1Char('.') + col(*query, 1) +
                   QStringLiteral(" ( PROCEDURE = ") + dq(col(*query, 30)) + QLatin1Char('.') + dq(col(*query, 14)) + LF;
    // The type joins are outer, so an operator without a left operand has no left type name and
    // gets no LEFTARG.
    if (!col(*query, 6).isEmpty())
        text += QStringLiteral(",LEFTARG =  ") + dq(col(*query, 22)) + QLatin1Char('.') + dq(col(*query, 6)) + LF;
    if (!col(*query, 8).isEmpty())
        text += QStringLiteral(",RIGHTARG =  ") + dq(col(*query, 23)) + QLatin1Char('.') + dq(col(*query, 8)) + LF;
    // COMMUTATOR and NEGATOR go through op with the related operator's own schema (columns 24 and
    // 25).
    if (!col(*query, 10).isEmpty())
        text += QStringLiteral(",COMMUTATOR =  ") + op(10, 24) + LF;
    if (!col(*query, 11).isEmpty())
        text += QStringLiteral(",NEGATOR =  ") + op(11, 25) + LF;
    if (!col(*query, 15).isEmpty())
        text += QStringLiteral(",RESTRICT =  ") + dq(col(*query, 31)) + QLatin1Char('.') + dq(col(*query, 15)) + LF;
    if (!col(*query, 16).isEmpty())
        text += QStringLiteral(",JOIN =  ") + dq(col(*query, 32)) + QLatin1Char('.') + dq(col(*query, 16)) + LF;
    // HASHES comes from oprcanhash (column 4) and MERGES from oprcanmerge (column 34), each read
    // as "t".
    if (col(*query, 4) == QLatin1String("t"))
        text += QStringLiteral(",HASHES") + LF;
    if (col(*query, 34) == QLatin1String("t"))
        text += QStringLiteral(",MERGES") + LF;
    return text + QStringLiteral(");");
}

QString GetLanguageDDL(const QString &languageName)
{
    // The value is matched against the lower-cased lanname in D6.
    auto query = OpenQueryParam(D6, QStringLiteral("name"), languageName, false);
    const QString name = dq(col(*query, 1));
    // TRUSTED comes from lanpltrusted, column 3.
    QString text = QStringLiteral("CREATE ") +
                   (col(*query, 3) == QLatin1String("t") ? QStringLiteral("TRUSTED ") : QString()) +
                   QStringLiteral("LANGUAGE ") + name;
    // HANDLER and VALIDATOR each need a function found through the outer joins; a language without
    // one omits that clause.
    if (!col(*query, 5).isEmpty())
        text += QStringLiteral(" HANDLER ") + dq(col(*query, 6)) + QLatin1Char('.') + dq(col(*query, 5));
    if (!col(*query, 7).isEmpty())
        text += QStringLiteral(" VALIDATOR ") + dq(col(*query, 8)) + QLatin1Char('.') + dq(col(*query, 7));
    text += QStringLiteral(" ;") + LF;
    const QString description = col(*query, 9);
    // The COMMENT follows on the line after the CREATE, with its IS clause on a further line.
    if (!description.isEmpty())
        text += QStringLiteral("COMMENT ON LANGUAGE  ") + name + LF + QStringLiteral("IS ") + quoteLiteral(description);
    return text;
}

QString GetFunctionSignature(const QString &functionOid)
{
    auto query = OpenQueryParam(D7, kOid, functionOid, true);
    const QString name = col(*query, 1);
    // No row gives an empty name and "()". Otherwise, a function f on integer and text gives
    // f(integer, text), and a name that needs quotes comes back quoted.
    return (name.isEmpty() ? QString() : quoteIdent(name)) + QLatin1Char('(') + col(*query, 2) + QLatin1Char(')');
}

QString GetTriggerSignature(const QString &triggerOid)
{
    auto query = OpenQueryParam(D8, kOid, triggerOid, true);
    // D8 leaves out constraint triggers, so for one of them the result is "" ON  "".""; trigger tg
    // on s.t gives "tg" ON  "s"."t".
    return dq(col(*query, 1)) + QStringLiteral(" ON  ") + dq(col(*query, 3)) + QLatin1Char('.') + dq(col(*query, 2));
}

QString GetOperatorSignature(const QString &operatorOid)
{
    auto query = OpenQueryParam(D9, kOid, operatorOid, true);
    // A missing operand type comes back NULL from the CASE, reads as "", and is written NONE.
    auto side = [&](int i) {
        const QString type = col(*query, i);
        return type.isEmpty() ? QStringLiteral("NONE") : type;
    };
    // Example: a prefix minus on integer in pg_catalog gives "pg_catalog".-(NONE,integer), with
    // the operator symbol left bare.
    return dq(col(*query, 5)) + QLatin1Char('.') + col(*query, 1) + QLatin1Char('(') + side(3) + QLatin1Char(',') + side(4) +
           QLatin1Char(')');
}

} // namespace qv
