/*
 * Gives the rest of the program short calls for querying, executing SQL, dumping objects and
 * asking for parameter values, mostly on the main window's connection. The helpers differ mainly
 * in how they report a failure. Some close the query silently, some show a message box and some
 * show the error dialog. QueryValue returns empty text, while DumpTableData and the two- and
 * three-parameter value look-ups let the exception through. GetProcParams reads a routine's
 * argument list from pg_catalog and renders each argument as a name and a type word. Parameter
 * prompts go through a dialog built by a factory that SetParamsManagerFactory must have stored
 * first.
 */
#include "querytier.h"

#include "catalog/pgdumper.h"
#include "common/frmerrormanagerex.h"
#include "common/iformppal.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgscript.h"
#include "platform/ui/prompts.h"

#include <QDialog>
#include <QRegularExpression>

namespace qv {

namespace {

// Function-local static, so the process has one factory, built empty on first use; it stays empty
// until SetParamsManagerFactory stores one.
ParamsManagerFactory &paramsManagerFactory()
{
    static ParamsManagerFactory factory;
    return factory;
}

// Null when there is no main window object, so queries built on it get a null connection.
PgConnection *mainConnection() { return formppal ? formppal->PgConn : nullptr; }

// Turns a missing main connection into a PgError with SQLSTATE 08003, so callers inside a try
// report it like any database error.
PgConnection &requireMainConnection()
{
    PgConnection *c = mainConnection();
    if (!c)
        throw PgError(QStringLiteral("Not connected to a database"), QStringLiteral("08003"));
    return *c;
}

QString messageOf(const std::exception &e) { return QString::fromUtf8(e.what()); }

std::unique_ptr<PgQuery> newQuery(const QString &sql, PgConnection *connection, bool oidAsInt = false)
{
    auto query = std::make_unique<PgQuery>(connection);
    query->setOIDAsInt(oidAsInt);
    query->setSQL(sql);
    return query;
}

// An empty value leaves the parameter unbound rather than binding empty text.
void bindIfSet(PgQuery &query, const QString &name, const QString &value)
{
    if (!value.isEmpty())
        query.setParam(name, value);
}

// Opens; a failure shows the plain message box and leaves the query closed.
std::unique_ptr<PgQuery> openOrTell(std::unique_ptr<PgQuery> query, const std::function<void(PgQuery &)> &bind)
{
    // Binding runs inside the try, so a failure while binding is reported the same way as a
    // failure while opening.
    try {
        bind(*query);
        query->open();
    } catch (const std::exception &e) {
        query->close();
        showMessage(messageOf(e));
    }
    // The query is returned whether or not it opened; callers tell success by whether it is open.
    return query;
}

// Opens; a failure is swallowed and the query stays closed.
std::unique_ptr<PgQuery> openQuietly(std::unique_ptr<PgQuery> query, const std::function<void(PgQuery &)> &bind)
{
    try {
        bind(*query);
        query->open();
    } catch (const std::exception &) {
        query->close();   // this routine reports failures by the closed query alone
    }
    return query;
}

QString firstRowField(PgQuery &query, int fieldIndex)
{
    // No row gives empty text, the same as a row whose field is empty.
    if (query.eof())
        return QString();
    return query.fieldText(fieldIndex);
}

// Binder for queries that take no parameters.
const auto noBinding = [](PgQuery &) {};

} // namespace

// Failures are silent here; only the closed query shows them.
std::unique_ptr<PgQuery> OpenQuery(const QString &sql) { return openQuietly(newQuery(sql, mainConnection()), noBinding); }

std::unique_ptr<PgQuery> OpenQueryOn(const QString &sql, PgConnection *connection)
{
    return openQuietly(newQuery(sql, connection), noBinding);
}

std::unique_ptr<PgQuery> OpenQueryParam(const QString &sql, const QString &paramName, const QString &paramValue,
                                        bool oidAsInt)
{
    return OpenQueryParamOn(sql, paramName, paramValue, oidAsInt, mainConnection());
}

// Unlike OpenQuery, a failure here is shown in a message box.
std::unique_ptr<PgQuery> OpenQueryParamOn(const QString &sql, const QString &paramName, const QString &paramValue,
                                          bool oidAsInt, PgConnection *connection)
{
    return openOrTell(newQuery(sql, connection, oidAsInt),
                      [&](PgQuery &q) { bindIfSet(q, paramName, paramValue); });
}

std::unique_ptr<PgQuery> OpenQueryParams2(const QString &sql, const QString &firstName, const QString &secondName,
                                          const QString &firstValue, const QString &secondValue, bool oidAsInt)
{
    return openQuietly(newQuery(sql, mainConnection(), oidAsInt), [&](PgQuery &q) {
        // Both parameters are bound only when the first value is non-empty; the second is then
        // bound even if empty.
        if (firstValue.isEmpty())
            return;
        q.setParam(firstName, firstValue);
        q.setParam(secondName, secondValue);
    });
}

std::unique_ptr<PgQuery> OpenQueryJoin(const QString &head, const QString &tail, bool oidAsInt)
{
    // Accepts only optional whitespace around optional digits. For example, " 16384 " passes, and
    // so does empty text, which leaves the head to run alone. "12a" fails and yields an unopened
    // query with no SQL.
    static const QRegularExpression number(QStringLiteral("^\\s*[0-9]*\\s*$"));
    auto query = newQuery(QString(), mainConnection(), oidAsInt);
    if (!number.match(tail).hasMatch()) {
        showMessage(QStringLiteral("Invalid object id: \"%1\"").arg(tail));
        return query;
    }
    return openOrTell(std::move(query), [&](PgQuery &q) { q.setSQL(head + tail); });
}

QString QueryValue(const QString &sql, int fieldIndex)
{
    // Every exception is caught here, so the empty result covers an error, no row and an empty
    // field alike.
    try {
        auto query = newQuery(sql, mainConnection());
        query->open();
        return firstRowField(*query, fieldIndex);
    } catch (const std::exception &) {
        return QString();   // this routine reports failures by the empty text alone
    }
}

QString QueryValueParams2(const QString &sql, const QString &firstName, const QString &secondName,
                          const QString &firstValue, const QString &secondValue, int fieldIndex)
{
    // Nothing is caught here: a missing connection or a query error reaches the caller.
    auto query = newQuery(sql, mainConnection());
    bindIfSet(*query, firstName, firstValue);
    bindIfSet(*query, secondName, secondValue);
    query->open();
    return firstRowField(*query, fieldIndex);
}

QString QueryValueParams3(const QString &sql, const QString &firstName, const QString &secondName,
                          const QString &thirdName, const QString &firstValue, const QString &secondValue,
                          const QString &thirdValue, int fieldIndex)
{
    auto query = newQuery(sql, mainConnection());
    // All three parameters hang on the first value: when it is empty, none is bound.
    if (!firstValue.isEmpty()) {
        query->setParam(firstName, firstValue);
        query->setParam(secondName, secondValue);
        query->setParam(thirdName, thirdValue);
    }
    query->open();
    return firstRowField(*query, fieldIndex);
}

bool ExecuteSQL(const QString &sql)
{
    try {
        // Finding the connection happens inside the try, so "not connected" is also shown in the
        // error dialog and gives false.
        PgQuery command(&requireMainConnection());
        command.setSQL(sql);
        command.execute();
        return true;
    } catch (const std::exception &e) {
        ShowErrorDialog(messageOf(e));
        return false;
    }
}

bool ExecuteScript(const QString &script)
{
    try {
        PgScript runner(&requireMainConnection());
        runner.setSQL(script);
        // Without an exception, the result is the runner's own verdict.
        return runner.execute();
    } catch (const std::exception &e) {
        ShowErrorDialog(messageOf(e));
        return false;
    }
}

QString DumpObjectScript(const QString &objectName, const QString &schemaName, const QString &objectKind)
{
    try {
        PgDumper dump(requireMainConnection());
        // A schema-only dump with no header and no constraints, so the text is just the object's
        // creation statements.
        dump.GenerateHeader = false;
        dump.CreateConstraints = false;
        dump.SchemaNames = QStringList{schemaName};
        dump.Mode = dmSchema;
        // A table is selected by TableNames, and every other kind by ObjectNames. An unrecognised
        // kind keeps the default ObjectTypes (all but the database), filtered by name only.
        if (objectKind == u"table") {
            dump.TableNames = QStringList{objectName};   // exact name; the dumper quotes it
            dump.ObjectTypes = doTables;
        } else {
            dump.ObjectNames = QStringList{objectName};
            if (objectKind == u"view")
                dump.ObjectTypes = doViews;
            else if (objectKind == u"sequence")
                dump.ObjectTypes = doSequences;
            else if (objectKind == u"storedprocs")
                dump.ObjectTypes = doStoredProcs;
            else if (objectKind == u"trigger")
                dump.ObjectTypes = doTriggers;
            else if (objectKind == u"index")
                dump.ObjectTypes = doIndexes;
        }
        return dump.Backup();
    } catch (const std::exception &e) {
        ShowErrorDialog(messageOf(e));
        return QString();
    }
}

QString DumpTableData(const QString &schemaName, const QString &tableName)
{
    // No try here: a missing connection or a dump error propagates to the caller.
    PgDumper dump(requireMainConnection());
    dump.Mode = dmData;
    dump.TableNames = QStringList{tableName};
    dump.SchemaNames = QStringList{schemaName};
    dump.GenerateHeader = false;
    // With drops off and data-only mode, the script holds the rows and not the objects.
    dump.AddDrop = false;
    return dump.Backup();
}

namespace {

// "schema.name" with PostgreSQL's rules: unquoted parts as typed (the look-up also tries
// them lower-cased), quoted parts exact.
std::pair<QString, QString> splitProcName(const QString &text)
{
    QStringList parts;
    QString current;
    bool quoted = false;
    // Outside quotes a dot splits parts. Inside quotes a doubled quote stands for one quote
    // character. For example, "My"."a.b" gives the parts My and a.b.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"') {
            if (quoted && i + 1 < text.size() && text.at(i + 1) == u'"') {
                current += c;
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == u'.' && !quoted) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    parts << current;
    // Only the last two parts count, so s.x.f gives the schema x and the name f. A single part
    // gives an empty schema.
    if (parts.size() >= 2)
        return {parts.at(parts.size() - 2).trimmed(), parts.last().trimmed()};
    return {QString(), parts.last().trimmed()};
}

// Picks one routine whose name matches as given or lower-cased. An exact-case match wins, then the
// fewest arguments, then the lowest oid. The full type list (with OUT arguments) is used when
// there is one. The LEFT JOIN keeps one row with a null index for a routine without arguments, and
// a missing mode counts as input.
constexpr const char *kProcParamsSql =
    "WITH p AS (\n"
    "  SELECT p.oid, p.prorettype, p.prokind, p.proargnames, p.proargmodes,\n"
    "         COALESCE(p.proallargtypes, p.proargtypes::oid[]) AS types\n"
    "  FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace\n"
    "  WHERE p.proname IN (:name::text, lower(:name::text))\n"
    "    AND CASE WHEN :schema::text IS NULL THEN pg_catalog.pg_function_is_visible(p.oid)\n"
    "             ELSE n.nspname IN (:schema::text, lower(:schema::text)) END\n"
    "  ORDER BY (p.proname = :name::text) DESC, p.pronargs, p.oid LIMIT 1)\n"
    "SELECT a.i, COALESCE(p.proargnames[a.i], ''), COALESCE(p.proargmodes[a.i]::text, 'i'), a.t, p.prorettype,\n"
    "       p.prokind\n"
    "FROM p LEFT JOIN LATERAL unnest(p.types) WITH ORDINALITY AS a(t, i) ON true\n"
    "ORDER BY a.i";

// Starting return type, so a routine that returns nothing adds no result line.
constexpr Oid kVoidOid = 2278;

} // namespace

QStringList GetProcParams(const QString &procName)
{
    PgConnection &connection = requireMainConnection();
    if (!connection.isConnected())
        throw PgError(QStringLiteral("Not connected to a database"), QStringLiteral("08003"));
    QStringList lines;
    const auto [schema, name] = splitProcName(procName);
    // A name such as "s." gives an empty name, and then no look-up is made.
    if (name.isEmpty())
        return lines;
    PgQuery query(&connection);
    query.setSQL(QString::fromLatin1(kProcParamsSql));
    query.setParam(QStringLiteral("name"), name);
    // When given, the schema limits the look-up to a namespace of that name or its lower-cased
    // form.
    if (!schema.isEmpty())
        query.setParam(QStringLiteral("schema"), schema);
    try {
        query.open();
        query.fetchAll();
    } catch (const PgError &) {
        return lines;   // the look-up failed: no parameters are known
    }
    bool hasOutput = false;
    Oid returnType = kVoidOid;
    QString kind;
    for (; !query.eof(); query.next()) {
        // Every row carries the same routine, so the last row read sets the return type and kind.
        returnType = query.fieldText(4).toUInt();
        kind = query.fieldText(5);
        if (query.isNull(0))
            continue;   // a routine without arguments
        const QString mode = query.fieldText(2);
        // The modes o, b and t are pg_proc's OUT, INOUT and TABLE arguments, which already
        // describe the routine's result.
        if (mode == u"o" || mode == u"b" || mode == u"t")
            hasOutput = true;
        QString argName = query.fieldText(1);
        if (argName.isEmpty())
            argName = QLatin1Char('$') + query.fieldText(0);
        lines << argName + QLatin1Char(' ') + FieldTypeName(ProcParamFieldType(query.fieldText(3).toUInt()));
    }
    // The RESULT line is added only for a routine that is not a procedure, returns something other
    // than void and has no output arguments. For example, kind "f" with all-input arguments adds
    // "RESULT " and the return type's word.
    if (!kind.isEmpty() && kind != u"p" && returnType != kVoidOid && !hasOutput)
        lines << QStringLiteral("RESULT ") + FieldTypeName(ProcParamFieldType(returnType));
    return lines;
}

FieldType ProcParamFieldType(Oid type)
{
    // Any type not listed gives ftUnknown.
    switch (type) {
    case 19: case 1042: case 1043: return FieldType::ftString;
    case 20: case 21: case 23: return FieldType::ftInteger;
    case 700: case 701: case 1700: return FieldType::ftFloat;
    case 1082: return FieldType::ftDate;
    case 17: return FieldType::ftBlob;
    case 25: case 114: case 142: return FieldType::ftMemo;
    case 1790: return FieldType::ftCursor;
    case 1114: case 1184: return FieldType::ftTimeStamp;
    default: return FieldType::ftUnknown;
    }
}

QString FieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::ftString: return QStringLiteral("String");
    case FieldType::ftInteger: return QStringLiteral("Integer");
    case FieldType::ftFloat: return QStringLiteral("Float");
    case FieldType::ftDate: return QStringLiteral("Date");
    case FieldType::ftBlob: return QStringLiteral("BLOB");
    case FieldType::ftMemo: return QStringLiteral("Memo");
    case FieldType::ftCursor: return QStringLiteral("Cursor");
    case FieldType::ftTimeStamp: return QStringLiteral("TimeStamp");
    default: return QStringLiteral("Unknown");
    }
}

// Storing an empty factory makes AskParameterValue throw again.
void SetParamsManagerFactory(ParamsManagerFactory factory) { paramsManagerFactory() = std::move(factory); }

void AskParameterValue(const QString &varName, QString &value, bool &aborted)
{
    if (!paramsManagerFactory())
        throw std::runtime_error("The parameter dialog is not available");
    std::unique_ptr<QDialog> dialog = paramsManagerFactory()(formppal ? formppal->mainWidget() : nullptr);
    // The dialog talks through dynamic properties: DVarName and DFormatTypes go in, DVarValue and
    // DAbort come out, so these names must match what the dialog reads.
    dialog->setProperty("DVarName", varName);
    dialog->setProperty("DFormatTypes", true);
    prompts().execDialog(*dialog);
    // The value is read even when the user aborted.
    value = dialog->property("DVarValue").toString();
    aborted = dialog->property("DAbort").toBool();
}

void AskMacroValues(PgMacros &macros, bool &aborted)
{
    // No macros leaves aborted false. The first abort stops the loop by throwing OperationAborted,
    // and macros asked before it keep their new values.
    aborted = false;
    for (PgMacro &macro : macros) {
        AskParameterValue(macro.name, macro.value, aborted);
        if (aborted)
            throw OperationAborted();
    }
}

} // namespace qv
