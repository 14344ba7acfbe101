#pragma once
#include <QString>
#include <QStringList>

namespace qv {

class PgConnection;

// The catalog access layer: lists of object names and oid look-ups, read from the system
// catalogs on the main connection (GetSchemasOf on a given one) through the query tier, one
// statement per call (two for GetRelationOid), nothing cached. A list comes back in the
// statement's row order; a routine with an oid list appends each row's oid (decimal text) to
// the caller's list, item for item. A failed list statement gives an empty list: silently
// for schemas, users, languages and rules, after a message box for the others. The look-ups
// return the oid as text ("" when nothing matches) and let a failure pass to the caller.

QStringList GetSchemas(bool includeSystemSchemas);
QStringList GetUserSchemas();
QStringList GetSchemasOf(PgConnection *connection, bool includeSystemSchemas);
QStringList GetTables(const QString &schema, QStringList *oids = nullptr);   // ordinary and partitioned tables
QStringList GetTableColumns(const QString &schema, const QString &table);
QStringList GetViews(const QString &schema, QStringList *oids = nullptr);
QStringList GetSequences(const QString &schema, QStringList *oids = nullptr);
QStringList GetIndexes(const QString &schema, QStringList *oids = nullptr);
QStringList GetTablespaces();
QStringList GetUsers();
QStringList GetFunctions(const QString &schema, QStringList &oids);   // functions, not procedures or aggregates
QStringList GetTriggers(const QString &schema, QStringList *oids = nullptr);   // user triggers only
QStringList GetRules(const QString &table, const QString &schema);
QStringList GetDomains(const QString &schema, QStringList *oids = nullptr);
QStringList GetAggregates(const QString &schema, QStringList &oids);  // "name(transition type)"
QStringList GetOperators(const QString &schema, QStringList &oids);   // "op(left,right)", "none" for a missing side
QStringList GetLanguages();

// The statements of the lists for callers that run them on a connection of their own (the
// editor's completion): the tables of :schema (name, oid; ordinary and partitioned), the
// columns of relation :oid (name, type name), and the oid of the ordinary or partitioned table
// :name in :schema (unbound: the current schema), both names compared exactly.
const QString &TablesSql();
const QString &TableColumnsSql();
const QString &TableOidSql();

// The look-ups compare the lower-cased catalog names with the values given; an exact match
// (same case) wins over a case-insensitive one, then the lowest oid.
QString GetRelationOid(const QString &relationName, const QString &schema, const QString &relationKind);
QString GetFunctionOid(const QString &schema, const QString &functionName);
QString GetTriggerOid(const QString &schema, const QString &triggerName);   // schema of the trigger's table
QString GetTypeOid(const QString &schema, const QString &typeName);

} // namespace qv
