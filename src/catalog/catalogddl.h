#pragma once
#include <QString>

namespace qv {

// The catalog access layer's DDL texts and signatures: the CREATE text of a function,
// trigger, domain, aggregate, operator or language (the object windows' source pages and the
// schema browser's Edit command) and the signatures the schema browser drops objects by.
// Every name in a text is quoted (embedded double quotes doubled) and every value is a
// literal, so the texts run as they are.

// useCatalog: built from the catalog (functions of system schemas); otherwise the server's
// definition of the function with this oid, or, without an oid, the dumper's text of the
// function and its overloads.
QString GetFunctionDDL(const QString &schema, const QString &functionName, bool useCatalog,
                       const QString &functionOid = QString());
// The server's definition of the trigger with this oid, otherwise the dumper's text.
QString GetTriggerDDL(const QString &schema, const QString &triggerName, const QString &triggerOid);
QString GetDomainDDL(const QString &schema, const QString &domainName);
QString GetDomainDDLByOid(const QString &domainOid);
QString GetAggregateDDL(const QString &aggregateOid);
QString GetOperatorDDL(const QString &operatorOid);
QString GetLanguageDDL(const QString &languageName);

// The ALTER TABLE statement that sets a trigger's or rule's firing state as the catalog keeps
// it (tgenabled, ev_enabled: D, R or A); empty for the usual state. `what` is TRIGGER or RULE;
// the table and the name come quoted.
QString FiringStateSql(const QString &table, const QString &what, const QString &name, const QString &state);

// name(argument types), the name quoted where needed.
QString GetFunctionSignature(const QString &functionOid);
// "trigger" ON  "schema"."table" of the trigger with this oid (names can repeat across tables).
QString GetTriggerSignature(const QString &triggerOid);
// "schema".op(left,right), NONE for a missing side.
QString GetOperatorSignature(const QString &operatorOid);

} // namespace qv
