#pragma once
#include "platform/db/pgmacros.h"
#include "platform/db/pgquery.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace qv {

class PgConnection;

// The query tier: free routines through which the windows send SQL. Most work on the main
// connection (formppal->PgConn); OpenQueryOn and OpenQueryParamOn take the caller's.
// A returned query belongs to the caller and is never null; a closed query is at EOF at
// once. Parameters are bound by name as text, and only when their value is not empty
// (an unbound parameter is NULL on the server).
//
// Each routine reports a failure in exactly one way, which callers rely on:
//  1. error dialog, then false / empty text: ExecuteSQL, ExecuteScript, DumpObjectScript;
//  2. plain message box, then the query returned closed: OpenQueryParam, OpenQueryParamOn,
//     OpenQueryJoin;
//  3. silent (the query returned closed, or the empty text): OpenQuery, OpenQueryOn,
//     OpenQueryParams2, QueryValue;
//  4. the exception passes to the caller: QueryValueParams2, QueryValueParams3,
//     DumpTableData, GetProcParams (its catalog look-up failing gives an empty list).

std::unique_ptr<PgQuery> OpenQuery(const QString &sql);
std::unique_ptr<PgQuery> OpenQueryOn(const QString &sql, PgConnection *connection);
std::unique_ptr<PgQuery> OpenQueryParam(const QString &sql, const QString &paramName, const QString &paramValue,
                                        bool oidAsInt);
std::unique_ptr<PgQuery> OpenQueryParamOn(const QString &sql, const QString &paramName, const QString &paramValue,
                                          bool oidAsInt, PgConnection *connection);
// Binds BOTH parameters only when the first value is not empty.
std::unique_ptr<PgQuery> OpenQueryParams2(const QString &sql, const QString &firstName, const QString &secondName,
                                          const QString &firstValue, const QString &secondValue, bool oidAsInt);
// head immediately followed by tail. The tail must be a number (an oid): any other text is
// refused with the message box, so no text can be joined into a statement.
std::unique_ptr<PgQuery> OpenQueryJoin(const QString &head, const QString &tail, bool oidAsInt);

// Field `fieldIndex` of the first row as text ("" when there is no row).
QString QueryValue(const QString &sql, int fieldIndex);
// Binds each parameter on its own, when its own value is not empty.
QString QueryValueParams2(const QString &sql, const QString &firstName, const QString &secondName,
                          const QString &firstValue, const QString &secondValue, int fieldIndex);
// Binds all three only when the first value is not empty.
QString QueryValueParams3(const QString &sql, const QString &firstName, const QString &secondName,
                          const QString &thirdName, const QString &firstValue, const QString &secondValue,
                          const QString &thirdValue, int fieldIndex);

// One statement (never several: the extended protocol refuses a second one).
bool ExecuteSQL(const QString &sql);
// A script, statement by statement, stopping at the first failing statement (the statements
// before it stay done).
bool ExecuteScript(const QString &script);

// Schema-only dump of one object. Kinds (exact, lower case): "table", "view", "sequence",
// "storedprocs", "trigger", "index"; any other word dumps every kind, filtered by name.
// No header, no constraints, DROP statements before the objects.
QString DumpObjectScript(const QString &objectName, const QString &schemaName, const QString &objectKind);
// Data-only dump (INSERT statements) of one table; no header, no DROP.
QString DumpTableData(const QString &schemaName, const QString &tableName);

// One line per parameter of the function or procedure: "name type-word". The overload
// visible on the search path (or in the schema of "schema.name") with the fewest arguments
// (then the lowest oid); unnamed arguments are "$1", "$2"...; a function with a
// non-void return and no OUT arguments ends with "RESULT type-word". An unknown name gives
// an empty list without a message.
QStringList GetProcParams(const QString &procName);

// "String", "Integer", "Float", "Date", "BLOB", "Memo", "Cursor", "TimeStamp" or "Unknown".
QString FieldTypeName(FieldType type);
// The field type of a function parameter of the given server type.
FieldType ProcParamFieldType(Oid type);

// The parameter manager dialog as the tier sees it: a QDialog with the properties DVarName
// (text), DFormatTypes (bool), DVarValue (text) and DAbort (bool). The library that owns the
// dialog installs a factory for it.
using ParamsManagerFactory = std::function<std::unique_ptr<QDialog>(QWidget *owner)>;
void SetParamsManagerFactory(ParamsManagerFactory factory);

// Asks the value of one variable with the parameter manager (value formatted as an SQL
// literal of the chosen type).
void AskParameterValue(const QString &varName, QString &value, bool &aborted);
// Asks each macro's value in order and assigns it (also when the dialog was cancelled);
// a cancelled dialog throws OperationAborted ("Operation aborted") and later macros are
// not asked.
void AskMacroValues(PgMacros &macros, bool &aborted);

} // namespace qv
