/*
 * Describes one PostgreSQL function or procedure by its oid, then calls it. prepare() reads the
 * catalog into m_params, the schema, the name, the kind and the set-returning flag.
 * callStatement() builds CALL, SELECT * FROM or plain SELECT text from those parameters. execute()
 * prepares on demand and binds the input values by position in parameter order. It then opens the
 * given query and copies the first row's output columns back into the parameters. setProcOid()
 * drops the description, so the next execute() reads the catalog again.
 */
#include "pgstoredproc.h"

#include "catalog/querytier.h"
#include "catalog/sqllines.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquote.h"

namespace qv {

namespace {

// A return type of this oid adds no RESULT parameter in prepare().
constexpr Oid kVoidOid = 2278;

// One row per argument (a single row of NULL argument columns for a function without any),
// in declaration order.
const QString kDescribeSql = sqlLines(
    {"SELECT n.nspname, p.proname, p.prokind, p.proretset, p.prorettype,",
     "       a.argtype, a.argmode, a.argname, pg_catalog.format_type(a.argtype, NULL), t.typtype",
     "FROM pg_catalog.pg_proc p",
     "     JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace",
     "     LEFT JOIN LATERAL unnest(coalesce(p.proallargtypes, p.proargtypes::pg_catalog.oid[]),",
     "                              p.proargmodes::pg_catalog.text[], p.proargnames)",
     "          WITH ORDINALITY AS a(argtype, argmode, argname, ord) ON true",
     "     LEFT JOIN pg_catalog.pg_type t ON t.oid = a.argtype",
     "WHERE p.oid = :oid",
     "ORDER BY a.ord"});

ParamDirection directionOfMode(const QString &mode)
{
    // An empty mode comes from a NULL proargmodes, which means every argument is IN. "v" counts as
    // input, and prepare() flags it as variadic separately.
    if (mode.isEmpty() || mode == u"i" || mode == u"v")
        return ParamDirection::Input;
    if (mode == u"b")
        return ParamDirection::InputOutput;
    // A TABLE column ("t") is returned like an OUT argument.
    if (mode == u"o" || mode == u"t")
        return ParamDirection::Output;
    // Unknown is neither input nor output for isInput() and isOutput(), so such a parameter is
    // neither bound nor filled.
    return ParamDirection::Unknown;
}

} // namespace

PgStoredProc::PgStoredProc(QObject *parent) : QObject(parent) {}

void PgStoredProc::setConnection(PgConnection *connection) { m_connection = connection; }

void PgStoredProc::setProcOid(const QString &oid)
{
    // Surrounding whitespace is dropped, so " 1234 " still passes the numeric check in prepare().
    // Clearing m_prepared makes execute() read the catalog again.
    m_oid = oid.trimmed();
    m_prepared = false;
    m_params.clear();
    m_schema.clear();
    m_name.clear();
}

PgProcParam *PgStoredProc::findParam(const QString &name)
{
    for (PgProcParam &param : m_params)
        if (param.name == name)
            return &param;
    return nullptr;
}

void PgStoredProc::prepare()
{
    if (!m_connection || !m_connection->isConnected())
        throw PgError(QStringLiteral("Not connected to a database"), QStringLiteral("08003"));
    bool numeric = false;
    // Only text that parses as an unsigned number reaches the server; anything else is reported as
    // not found without a round trip.
    m_oid.toUInt(&numeric);
    if (!numeric)
        throw PgError(QStringLiteral("The function was not found in the catalog"));
    PgQuery query(m_connection);
    query.setSQL(kDescribeSql);
    query.setParam(QStringLiteral("oid"), m_oid);
    query.open();
    query.fetchAll();
    // No row at all means there is no pg_proc entry. A function without arguments still yields one
    // row, with NULL argument columns.
    if (query.eof())
        throw PgError(QStringLiteral("The function with oid %1 was not found in the catalog").arg(m_oid));
    m_params.clear();
    // Columns 0 to 4 repeat on every row, so they are read once from the first row.
    m_schema = query.fieldText(0);
    m_name = query.fieldText(1);
    m_kind = query.fieldText(2);
    m_returnsSet = query.fieldText(3) == u"t";
    const Oid returnType = query.fieldText(4).toUInt();
    bool hasOutput = false;
    for (; !query.eof(); query.next()) {
        if (query.isNull(5))
            continue;   // no arguments
        PgProcParam param;
        param.name = query.fieldText(7);
        // An unnamed argument is named after its position among the parameters kept so far: for
        // f(a int, int) the second one becomes $2.
        if (param.name.isEmpty())
            param.name = QLatin1Char('$') + QString::number(m_params.size() + 1);
        param.direction = directionOfMode(query.fieldText(6));
        param.variadic = query.fieldText(6) == u"v";
        param.dataType = ProcParamFieldType(query.fieldText(5).toUInt());
        param.typeName = query.fieldText(8);
        // typtype "p" marks a pseudo-type, whose name cannot serve as a cast. A NULL typtype (no
        // pg_type row) still counts as castable.
        param.castable = query.fieldText(9) != u"p";
        hasOutput = hasOutput || param.isOutput();
        m_params << param;
    }
    // RESULT is added only for a function, not a procedure, with a non-void return and no OUT,
    // INOUT or TABLE argument, because otherwise the returned columns already are the outputs. f(x
    // int) RETURNS int gives [x IN, RESULT]; f(x int, OUT y int) gives [x IN, y OUT].
    if (m_kind != u"p" && returnType != kVoidOid && !hasOutput) {
        PgProcParam result;
        result.name = QStringLiteral("RESULT");
        result.direction = ParamDirection::Result;
        result.dataType = ProcParamFieldType(returnType);
        m_params << result;
    }
    m_prepared = true;
}

bool PgStoredProc::returnsRows() const
{
    // A set-returning function, or any OUT, INOUT or TABLE argument, makes the call a row source.
    // RESULT alone does not.
    if (m_returnsSet)
        return true;
    for (const PgProcParam &param : m_params)
        if (param.direction == ParamDirection::Output || param.direction == ParamDirection::InputOutput)
            return true;
    return false;
}

QString PgStoredProc::callStatement() const
{
    QStringList args;
    int number = 0;
    const bool procedure = m_kind == u"p";
    // Inputs are numbered $1, $2... in order. A function's OUT arguments are left out of the
    // argument list. For f(a int, OUT b int, c text) a procedure gives CALL s.f($1::integer,
    // NULL::integer, $2::text), and a function gives SELECT * FROM s.f($1::integer, $2::text).
    for (const PgProcParam &param : m_params) {
        const QString cast = param.castable ? QStringLiteral("::") + param.typeName : QString();
        if (param.isInput())
            args << (param.variadic ? QStringLiteral("VARIADIC ") : QString()) + QLatin1Char('$') +
                        QString::number(++number) + cast;
        else if (procedure && param.direction == ParamDirection::Output)
            args << QStringLiteral("NULL") + cast;   // a procedure's OUT argument takes a placeholder
    }
    const QString call = qualified(m_schema, m_name) + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (procedure)
        return QStringLiteral("CALL ") + call;
    if (returnsRows())
        return QStringLiteral("SELECT * FROM ") + call;
    // A scalar function's single column is aliased with the function's quoted name.
    return QStringLiteral("SELECT ") + call + QStringLiteral(" AS ") + quoteIdent(m_name);
}

void PgStoredProc::execute(PgQuery &dataset)
{
    if (!m_prepared)
        prepare();
    QStringList values;
    // Values go in the same order as callStatement()'s $n numbering, one per input parameter.
    // nullopt yields a null QString, and a held null QString yields an empty one.
    for (const PgProcParam &param : m_params)
        if (param.isInput())
            values << (param.value ? (param.value->isNull() ? QStringLiteral("") : *param.value) : QString());
    dataset.close();
    dataset.setConnection(m_connection);
    dataset.setTypedText(false);
    dataset.setParamCheck(false);
    dataset.setSQL(callStatement());
    dataset.setPositionalParams(values);
    dataset.open();

    // Outputs come from the first row only; with no row, every output and RESULT become nullopt.
    const bool hasRow = !dataset.eof();
    int field = 0;
    for (PgProcParam &param : m_params) {
        if (param.direction == ParamDirection::Result) {
            // RESULT is filled only when the result has exactly one column.
            const bool single = dataset.fieldCount() == 1;
            param.value = hasRow && single && !dataset.isNull(0) ? std::optional<QString>(dataset.fieldText(0))
                                                                 : std::nullopt;
        } else if (param.isOutput()) {
            // OUT, INOUT and TABLE parameters take columns in declaration order, starting at
            // column 0. A parameter past fieldCount() gets nullopt.
            const int index = field++;
            param.value = hasRow && index < dataset.fieldCount() && !dataset.isNull(index)
                              ? std::optional<QString>(dataset.fieldText(index))
                              : std::nullopt;
        }
    }
}

QString PgStoredProc::directionWord(ParamDirection direction)
{
    switch (direction) {
    case ParamDirection::Input: return QStringLiteral("IN");
    case ParamDirection::Output:
    case ParamDirection::Result: return QStringLiteral("OUT");
    case ParamDirection::InputOutput: return QStringLiteral("IN/OUT");
    default: return QString();
    }
}

} // namespace qv
