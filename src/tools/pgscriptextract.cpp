#include "pgscriptextract.h"
#include "comparescript.h"
#include "scriptparsetree.h"
#include "scripttables.h"

#include "platform/db/pgerror.h"
#include "platform/db/pgquote.h"
#include "platform/db/pgscript.h"
#include "platform/store/atomicfile.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <limits>
#include <optional>
#include <pg_query.h>

namespace qv {

using namespace parsetree;
using namespace scriptread;

namespace {

// The tables and views a view's query reads and the column names it names, at any depth
// (subqueries and WITH included).
void collectReads(const QJsonValue &value, QStringList &relations, QSet<QString> &columns)
{
    if (value.isArray()) {
        for (const QJsonValue &v : value.toArray())
            collectReads(v, relations, columns);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.key() == QLatin1String("RangeVar")) {
            const QString name = str(it->toObject(), "relname");
            if (!relations.contains(name))
                relations << name;
        } else if (it.key() == QLatin1String("ColumnRef")) {
            const QJsonArray fields = arr(it->toObject(), "fields");
            if (!fields.isEmpty())
                columns.insert(fields.last().toObject().contains(QStringLiteral("A_Star")) ? QStringLiteral("*")
                                                                                           : sval(fields.last()));
        } else {
            collectReads(*it, relations, columns);
        }
    }
}

void readViewQuery(const QJsonObject &view, TDBObject &o)
{
    collectReads(view.value(QStringLiteral("query")), o.uses, o.columnsRead);
}

// The latest object of the structure of that kind, table and name.
TDBObject *findByTable(TDBStructure &structure, TDBObjectType type, const QString &table, const QString &name)
{
    for (auto it = structure.objects.rbegin(); it != structure.objects.rend(); ++it)
        if (it->type == type && it->table == table && it->name == name)
            return &*it;
    return nullptr;
}

// --------------------------------------------------------------- statements that add to others

// The last object of a kind and name the script created so far.
TDBObject *findObject(TDBStructure &structure, TDBObjectType type, const QString &schema, const QString &name)
{
    for (auto it = structure.objects.rbegin(); it != structure.objects.rend(); ++it)
        if (it->type == type && it->schema == schema && it->name == name)
            return &*it;
    return nullptr;
}

TDBObject &tableOfAlter(TDBStructure &structure, const QString &schema, const QString &table)
{
    if (TDBObject *t = findObject(structure, dboTable, schema, table))
        return *t;
    throw std::runtime_error(QStringLiteral("ALTER TABLE on %1, a table the script does not create before it")
                                 .arg(qualified(schema, table))
                                 .toStdString());
}

TDBColumn &columnOfAlter(TDBObject &table, const QString &column)
{
    for (TDBColumn &c : table.columns)
        if (c.name == column)
            return c;
    throw std::runtime_error(QStringLiteral("ALTER TABLE on column %1 of %2, a column its CREATE TABLE does not have")
                                 .arg(quoteIdent(column), qualified(table.schema, table.name))
                                 .toStdString());
}

bool isConstraint(TDBObjectType t)
{
    return t == dboPKey || t == dboFKey || t == dboUnique || t == dboCheck || t == dboConstraint;
}

// DROP of a table, view, index or sequence the script created before: it is gone, with what
// belongs to a dropped table. Other drops are passed over.
// DROP of a function, procedure, trigger, domain or type the script made before: not followed
// (which of its forms goes is not read), so refused. Other drops are passed over.
void refuseUnfollowedDrop(const QJsonObject &node, const TDBStructure &structure)
{
    static const QHash<QString, TDBObjectType> kinds{
        {QStringLiteral("OBJECT_FUNCTION"), dboFunction}, {QStringLiteral("OBJECT_PROCEDURE"), dboProcedure},
        {QStringLiteral("OBJECT_TRIGGER"), dboTrigger},   {QStringLiteral("OBJECT_DOMAIN"), dboDomain},
        {QStringLiteral("OBJECT_TYPE"), dboType}};
    const auto kind = kinds.constFind(str(node, "removeType"));
    if (kind == kinds.constEnd())
        return;
    for (const QJsonValue &v : arr(node, "objects")) {
        const QJsonObject o = v.toObject();
        QStringList n = names(arr(obj(o, "List"), "items"));
        if (o.contains(QStringLiteral("ObjectWithArgs")))
            n = names(arr(obj(o, "ObjectWithArgs"), "objname"));
        else if (o.contains(QStringLiteral("TypeName")))
            n = names(arr(obj(o, "TypeName"), "names"));
        if (n.isEmpty())
            continue;
        const bool made = std::any_of(structure.objects.begin(), structure.objects.end(),
                                      [&](const TDBObject &m) { return m.type == *kind && m.name == n.last(); });
        if (made)
            throw std::runtime_error(QStringLiteral("a DROP of %1, made before in the script, is not followed; "
                                                    "leave out both its creation and its drop")
                                         .arg(quoteIdent(n.last()))
                                         .toStdString());
    }
}

void readDrop(const QJsonObject &node, TDBStructure &structure, const SchemaOf &inSchema)
{
    static const QHash<QString, TDBObjectType> kinds{
        {QStringLiteral("OBJECT_TABLE"), dboTable}, {QStringLiteral("OBJECT_VIEW"), dboView},
        {QStringLiteral("OBJECT_MATVIEW"), dboView}, {QStringLiteral("OBJECT_INDEX"), dboIndex},
        {QStringLiteral("OBJECT_SEQUENCE"), dboSequence}};
    const auto kind = kinds.constFind(str(node, "removeType"));
    if (kind == kinds.constEnd()) {
        refuseUnfollowedDrop(node, structure);
        return;
    }
    for (const QJsonValue &v : arr(node, "objects")) {
        const QStringList n = names(arr(obj(v.toObject(), "List"), "items"));
        if (n.isEmpty())
            continue;
        const QString schema = inSchema(n.size() > 1 ? n.at(n.size() - 2) : QString());
        const QString name = n.last();
        structure.objects.removeIf([&](const TDBObject &o) {
            if (o.schema != schema)
                return false;
            return (o.type == *kind && o.name == name) || (*kind == dboTable && o.table == name);
        });
    }
}

// ALTER TABLE forms that change nothing the comparison looks at (owners, storage, settings,
// trigger and rule states, ...): passed over.
bool passedOver(const QString &subtype)
{
    static const QSet<QString> forms{
        QStringLiteral("AT_ChangeOwner"), QStringLiteral("AT_SetRelOptions"), QStringLiteral("AT_ResetRelOptions"),
        QStringLiteral("AT_ReplaceRelOptions"), QStringLiteral("AT_SetStatistics"), QStringLiteral("AT_SetStorage"),
        QStringLiteral("AT_SetCompression"), QStringLiteral("AT_SetOptions"), QStringLiteral("AT_ResetOptions"),
        QStringLiteral("AT_ClusterOn"), QStringLiteral("AT_DropCluster"), QStringLiteral("AT_EnableRowSecurity"),
        QStringLiteral("AT_DisableRowSecurity"), QStringLiteral("AT_ForceRowSecurity"), QStringLiteral("AT_NoForceRowSecurity"),
        QStringLiteral("AT_ReplicaIdentity"), QStringLiteral("AT_EnableTrig"), QStringLiteral("AT_EnableAlwaysTrig"),
        QStringLiteral("AT_EnableReplicaTrig"), QStringLiteral("AT_DisableTrig"), QStringLiteral("AT_EnableTrigAll"),
        QStringLiteral("AT_DisableTrigAll"), QStringLiteral("AT_EnableTrigUser"), QStringLiteral("AT_DisableTrigUser"),
        QStringLiteral("AT_EnableRule"), QStringLiteral("AT_EnableAlwaysRule"), QStringLiteral("AT_EnableReplicaRule"),
        QStringLiteral("AT_DisableRule"), QStringLiteral("AT_SetTableSpace"), QStringLiteral("AT_SetAccessMethod"),
        QStringLiteral("AT_SetLogged"), QStringLiteral("AT_SetUnLogged"), QStringLiteral("AT_ValidateConstraint"),
        QStringLiteral("AT_GenericOptions"), QStringLiteral("AT_AlterColumnGenericOptions"), QStringLiteral("AT_SetIdentity"),
    };
    return forms.contains(subtype);
}

// One command of an ALTER TABLE on a table the script created: constraints become objects of
// their own; identities, defaults, NOT NULL and partitions are read into the tables, whose
// creation then carries the statement. Anything else on a table is refused.
void readAlterTableCommand(const QJsonObject &cmd, const QString &schema, const QString &table, const QString &text,
                           TDBStructure &structure, const SchemaOf &inSchema)
{
    const QString subtype = str(cmd, "subtype");
    if (passedOver(subtype))
        return;
    if (subtype == QLatin1String("AT_AddConstraint")) {
        QJsonObject k = obj(obj(cmd, "def"), "Constraint");
        TDBObject o;
        o.type = constraintType(str(k, "contype"));
        o.schema = schema;
        o.table = table;
        o.text = text;
        if (o.type == dboCheck)
            k.insert(QStringLiteral("raw_expr"), withPlainConstants(k.value(QStringLiteral("raw_expr"))));
        // an unnamed one as the server names it, apart from the names taken (read only then:
        // a dump names every constraint, and reading them all for each would cost the square)
        QSet<QString> taken = str(k, "conname").isEmpty() ? namesTaken(structure, schema) : QSet<QString>();
        o.name = constraintName(k, table, taken);
        o.normalized = strippedText(k);             // as a constraint written in its CREATE TABLE reads
        structure.objects.append(std::move(o));
        return;
    }
    if (subtype == QLatin1String("AT_DropConstraint")) {
        // a dump's drops that come before what it creates again
        const QString name = str(cmd, "name");
        structure.objects.removeIf([&](const TDBObject &o) {
            return o.schema == schema && o.table == table && o.name == name && isConstraint(o.type);
        });
        return;
    }
    if (subtype == QLatin1String("AT_AttachPartition")) {
        const QJsonObject part = obj(obj(obj(cmd, "def"), "PartitionCmd"), "name");
        TDBObject &partition = tableOfAlter(structure, inSchema(str(part, "schemaname")), str(part, "relname"));
        partition.columns.clear();   // a partition's columns are its parent's
        partition.text += QLatin1Char('\n') + text;
        return;
    }
    TDBObject &owner = tableOfAlter(structure, schema, table);
    if (subtype == QLatin1String("AT_AddIdentity")) {
        const QJsonObject k = obj(obj(cmd, "def"), "Constraint");
        TDBColumn &c = columnOfAlter(owner, str(cmd, "name"));
        QJsonArray constraints = c.otherTree.value(QStringLiteral("constraints")).toArray();
        constraints.append(identityTree(k));
        c.otherTree.insert(QStringLiteral("constraints"), constraints);
        c.notNull = true;
        c.text += QLatin1Char(' ') + identityText(k);
    } else if (subtype == QLatin1String("AT_ColumnDefault")) {
        TDBColumn &c = columnOfAlter(owner, str(cmd, "name"));
        c.defaultTree = withPlainConstants(withoutOwnSchema(stripped(obj(cmd, "def")), schema)).toObject();
        c.defaultText = cmd.contains(QStringLiteral("def")) ? textAfterWords(text, {QStringLiteral("SET"), QStringLiteral("DEFAULT")})
                                                            : QString();
        if (!c.defaultText.isEmpty())
            c.text += QStringLiteral(" DEFAULT ") + c.defaultText;
    } else if (subtype == QLatin1String("AT_SetNotNull") || subtype == QLatin1String("AT_DropNotNull")) {
        columnOfAlter(owner, str(cmd, "name")).notNull = subtype == QLatin1String("AT_SetNotNull");
    } else {
        throw std::runtime_error(QStringLiteral("this ALTER TABLE form (%1) changes what is compared and is not read; "
                                                "write the change into the CREATE statement")
                                     .arg(subtype)
                                     .toStdString());
    }
    owner.text += QLatin1Char('\n') + text;
}

// ALTER INDEX ... ATTACH PARTITION: the partition's index (and the key it backs) is the one
// the server makes for the partitioned table's, so it is not an object of its own.
void readAttachedIndex(const QJsonObject &node, TDBStructure &structure, const SchemaOf &inSchema)
{
    for (const QJsonValue &c : arr(node, "cmds")) {
        const QJsonObject cmd = obj(c.toObject(), "AlterTableCmd");
        if (str(cmd, "subtype") != QLatin1String("AT_AttachPartition"))
            continue;
        const QJsonObject part = obj(obj(obj(cmd, "def"), "PartitionCmd"), "name");
        const QString schema = inSchema(str(part, "schemaname"));
        const QString name = str(part, "relname");
        structure.objects.removeIf([&](const TDBObject &o) {
            return o.schema == schema && o.name == name && (o.type == dboIndex || o.type == dboPKey || o.type == dboUnique);
        });
    }
}

void readAlterTable(const QJsonObject &node, const QString &schema, const QString &table, const QString &text,
                    TDBStructure &structure, const SchemaOf &inSchema)
{
    const QString objtype = str(node, "objtype");
    if (objtype == QLatin1String("OBJECT_INDEX"))
        readAttachedIndex(node, structure, inSchema);
    if (objtype == QLatin1String("OBJECT_TYPE")) {
        for (const QJsonValue &c : arr(node, "cmds"))
            if (!passedOver(str(obj(c.toObject(), "AlterTableCmd"), "subtype")))
                throw std::runtime_error("an ALTER TYPE that changes the attributes of a type is not read; "
                                         "write them into its CREATE TYPE");
    }
    if (objtype != QLatin1String("OBJECT_TABLE"))
        return;   // indexes, sequences, views: owners and settings
    const QJsonArray cmds = arr(node, "cmds");
    int read = 0;
    for (const QJsonValue &c : cmds)
        if (!passedOver(str(obj(c.toObject(), "AlterTableCmd"), "subtype")))
            ++read;
    if (read > 0 && cmds.size() > 1)
        throw std::runtime_error("an ALTER TABLE with more than one change is not read; write one change per statement");
    for (const QJsonValue &c : cmds)
        readAlterTableCommand(obj(c.toObject(), "AlterTableCmd"), schema, table, text, structure, inSchema);
}

// ALTER SEQUENCE ... OWNED BY: the sequence goes with its table, whose creation carries the
// statement (the table must exist first).
void readOwnedBy(const QJsonObject &node, const QString &schema, const QString &sequence, const QString &text,
                 TDBStructure &structure, const SchemaOf &inSchema)
{
    for (const QJsonValue &v : arr(node, "options")) {
        const QJsonObject d = obj(v.toObject(), "DefElem");
        if (str(d, "defname") != QLatin1String("owned_by"))
            continue;
        const QStringList owner = names(arr(obj(obj(d, "arg"), "List"), "items"));
        if (owner.size() < 2)
            return;   // OWNED BY NONE
        const QString ownerSchema = inSchema(owner.size() > 2 ? owner.at(owner.size() - 3) : QString());
        TDBObject &table = tableOfAlter(structure, ownerSchema, owner.at(owner.size() - 2));
        table.text += QLatin1Char('\n') + text;
        if (TDBObject *s = findObject(structure, dboSequence, schema, sequence)) {
            s->ownerTable = table.name;
            s->ownerColumn = owner.last();
            s->ownedByText = text;
        }
    }
}

// The first schema of SET search_path ("" for DEFAULT or an empty path).
QString firstSetting(const QJsonObject &node)
{
    const QJsonArray args = arr(node, "args");
    if (args.isEmpty())
        return QString();
    const QString first = obj(obj(args.first().toObject(), "A_Const"), "sval").value(QStringLiteral("sval")).toString();
    return first.split(QLatin1Char(',')).first().trimmed();
}

// The schema a COMMENT ON statement's object is in: as written ("" when not written);
// nullopt for objects outside any schema (the database, roles, extensions, languages...) and
// for the schema itself: the comparison is about what a schema holds.
std::optional<QString> commentSchema(const QJsonObject &node)
{
    const QString objtype = str(node, "objtype");
    static const QSet<QString> outside{
        QStringLiteral("OBJECT_SCHEMA"), QStringLiteral("OBJECT_DATABASE"), QStringLiteral("OBJECT_ROLE"), QStringLiteral("OBJECT_EXTENSION"),
        QStringLiteral("OBJECT_LANGUAGE"), QStringLiteral("OBJECT_TABLESPACE"), QStringLiteral("OBJECT_FDW"),
        QStringLiteral("OBJECT_FOREIGN_SERVER"), QStringLiteral("OBJECT_EVENT_TRIGGER"), QStringLiteral("OBJECT_PUBLICATION"),
        QStringLiteral("OBJECT_SUBSCRIPTION"), QStringLiteral("OBJECT_ACCESS_METHOD"), QStringLiteral("OBJECT_CAST"),
        QStringLiteral("OBJECT_TRANSFORM"), QStringLiteral("OBJECT_LARGEOBJECT")};
    if (outside.contains(objtype))
        return std::nullopt;
    const QJsonObject object = obj(node, "object");
    QStringList n;
    if (object.contains(QStringLiteral("List")))
        n = names(arr(obj(object, "List"), "items"));
    else if (object.contains(QStringLiteral("ObjectWithArgs")))
        n = names(arr(obj(object, "ObjectWithArgs"), "objname"));
    else if (object.contains(QStringLiteral("TypeName")))
        n = names(arr(obj(object, "TypeName"), "names"));
    static const QSet<QString> onTables{QStringLiteral("OBJECT_COLUMN"), QStringLiteral("OBJECT_TABCONSTRAINT"),
                                        QStringLiteral("OBJECT_TRIGGER"), QStringLiteral("OBJECT_POLICY"),
                                        QStringLiteral("OBJECT_RULE")};
    const int own = onTables.contains(objtype) ? 2 : 1;
    return n.size() > own ? n.at(n.size() - own - 1) : QString();
}

// The kind of the object a COMMENT ON statement describes; dboDescription for kinds the
// comparison does not cover (their comments are never compared). A constraint's comment goes
// with the constraint's kind when the script created it before.
TDBObjectType describedType(const QJsonObject &node, const TDBStructure &structure, const QString &schema)
{
    static const QHash<QString, TDBObjectType> kinds{
        {QStringLiteral("OBJECT_TABLE"), dboTable}, {QStringLiteral("OBJECT_COLUMN"), dboTable},
        {QStringLiteral("OBJECT_VIEW"), dboView}, {QStringLiteral("OBJECT_MATVIEW"), dboView},
        {QStringLiteral("OBJECT_INDEX"), dboIndex}, {QStringLiteral("OBJECT_SEQUENCE"), dboSequence},
        {QStringLiteral("OBJECT_FUNCTION"), dboFunction}, {QStringLiteral("OBJECT_PROCEDURE"), dboProcedure},
        {QStringLiteral("OBJECT_TRIGGER"), dboTrigger}, {QStringLiteral("OBJECT_DOMAIN"), dboDomain},
        {QStringLiteral("OBJECT_TYPE"), dboType}};
    const QString objtype = str(node, "objtype");
    if (objtype != QLatin1String("OBJECT_TABCONSTRAINT"))
        return kinds.value(objtype, dboDescription);
    const QStringList n = names(arr(obj(obj(node, "object"), "List"), "items"));
    const QString table = n.value(n.size() - 2), name = n.value(n.size() - 1);
    for (const TDBObject &o : structure.objects)
        if (isConstraint(o.type) && o.schema == schema && o.table == table && o.name == name)
            return o.type;
    return dboConstraint;
}

// The index or the index-backed constraint of a table named `name`.
TDBObject *indexOrKey(TDBStructure &structure, const QString &table, const QString &name)
{
    for (TDBObjectType type : {dboIndex, dboPKey, dboUnique, dboConstraint})
        if (TDBObject *o = findByTable(structure, type, table, name))
            return o;
    return nullptr;
}

// A trigger's firing state (ALTER TABLE ... DISABLE TRIGGER) and a view column's default (ALTER
// VIEW ... ALTER COLUMN ... SET DEFAULT) are part of the trigger or view made before them: of
// its text and of what is compared (a trigger's state on its own, changed in place). A table's
// CLUSTER ON and REPLICA IDENTITY USING INDEX go into the text of their index, made again
// with it, and compared with it (an index marked or unmarked is made again). False when the
// statement is none of these.
bool attachToTriggerOrView(const QJsonObject &node, const QString &text, TDBStructure &structure)
{
    const QJsonArray cmds = arr(node, "cmds");
    if (cmds.size() != 1)
        return false;
    const QJsonObject cmd = obj(cmds.first().toObject(), "AlterTableCmd");
    const QString subtype = str(cmd, "subtype");
    const QString relname = str(obj(node, "relation"), "relname");
    static const QHash<QString, QString> triggerStates{
        {QStringLiteral("AT_EnableTrig"), QString()}, {QStringLiteral("AT_DisableTrig"), QStringLiteral("DISABLE")},
        {QStringLiteral("AT_EnableAlwaysTrig"), QStringLiteral("ENABLE ALWAYS")},
        {QStringLiteral("AT_EnableReplicaTrig"), QStringLiteral("ENABLE REPLICA")}};
    TDBObject *owner = nullptr;
    if (triggerStates.contains(subtype)) {
        owner = findByTable(structure, dboTrigger, relname, str(cmd, "name"));
        if (owner) {
            owner->firingState = triggerStates.value(subtype);
            owner->text += QLatin1Char('\n') + text;
        }
        return owner != nullptr;
    }
    if (subtype == QLatin1String("AT_ClusterOn") || subtype == QLatin1String("AT_ReplicaIdentity")) {
        const QString index = subtype == QLatin1String("AT_ClusterOn")
                                  ? str(cmd, "name")
                                  : str(obj(obj(cmd, "def"), "ReplicaIdentityStmt"), "name");
        owner = index.isEmpty() ? nullptr : indexOrKey(structure, relname, index);
        if (owner && !owner->inTableText) {
            owner->text += QLatin1Char('\n') + text;
            owner->normalized += QLatin1Char('\n') + strippedText(cmd);   // its table is the index's own
        }
        return owner != nullptr;
    }
    if (subtype == QLatin1String("AT_ColumnDefault"))
        owner = findByTable(structure, dboView, QString(), relname);
    if (!owner)
        return false;
    owner->text += QLatin1Char('\n') + text;
    owner->normalized += QLatin1Char('\n') + strippedText(node);
    return true;
}

// The key of the object of the structure a COMMENT ON statement is on: an index, a trigger, a
// constraint, a domain, a type, a view, a function or a procedure; "" for any other.
QString describedKey(const QJsonObject &node, const TDBStructure &structure, const QString &schema, TDBObjectType type)
{
    const QJsonObject object = obj(node, "object");
    QStringList n;
    QString identity;
    if (object.contains(QStringLiteral("List"))) {
        n = names(arr(obj(object, "List"), "items"));
    } else if (object.contains(QStringLiteral("TypeName"))) {
        n = names(arr(obj(object, "TypeName"), "names"));
    } else if (object.contains(QStringLiteral("ObjectWithArgs"))) {
        const QJsonObject f = obj(object, "ObjectWithArgs");
        n = names(arr(f, "objname"));
        QStringList args;
        for (const QJsonValue &a : arr(f, "objargs"))
            args << typeNameText(obj(a.toObject(), "TypeName"));
        identity = args.join(QStringLiteral(", "));
    }
    if (n.isEmpty())
        return QString();
    const bool onTable = type == dboTrigger || isConstraint(type);
    const QString name = n.last(), table = onTable ? n.value(n.size() - 2) : QString();
    for (const TDBObject &o : structure.objects) {
        const bool kind = o.type == type && type != dboDescription && type != dboTable;
        if (kind && o.schema == schema && o.name == name && (!onTable || o.table == table) &&
            ((type != dboFunction && type != dboProcedure) || o.identity == identity))
            return o.key();
    }
    return QString();
}

// GRANT and REVOKE on a view go with the view: made again whenever the view is. False when the
// statement is on no view of the structure.
bool attachGrantToView(const QJsonObject &node, const QString &text, TDBStructure &structure)
{
    const QString target = str(node, "targtype");
    if (str(node, "objtype") != QLatin1String("OBJECT_TABLE") || !(target.isEmpty() || target == QLatin1String("ACL_TARGET_OBJECT")))
        return false;
    const QJsonArray objects = arr(node, "objects");
    if (objects.size() != 1)
        return false;
    TDBObject *view = findByTable(structure, dboView, QString(), str(obj(objects.first().toObject(), "RangeVar"), "relname"));
    if (!view)
        return false;
    view->grants += QLatin1Char('\n') + text;
    return true;
}

// The table or view a comment is on, or whose column it is on ("" for other objects).
QString commentRelation(const QJsonObject &comment)
{
    const QString objtype = str(comment, "objtype");
    const QStringList parts = names(arr(obj(obj(comment, "object"), "List"), "items"));
    if (objtype == QLatin1String("OBJECT_VIEW") || objtype == QLatin1String("OBJECT_MATVIEW") ||
        objtype == QLatin1String("OBJECT_TABLE"))
        return parts.value(parts.size() - 1);
    if (objtype == QLatin1String("OBJECT_COLUMN"))
        return parts.value(parts.size() - 2);
    return QString();
}

} // namespace


// --------------------------------------------------------------- extraction

namespace {

// One reading of a script: the structure it fills and where its unqualified names go.
struct Reading {
    TDBStructure &structure;
    QString renameFrom, renameTo;
    QString searchPathSchema;   // set by the script's SET search_path

    // The schema an object is in: as written, else the script's search_path, renamed.
    QString inSchema(QString written) const
    {
        if (written.isEmpty())
            written = searchPathSchema;
        return !renameFrom.isEmpty() && written == renameFrom ? renameTo : written;
    }
    SchemaOf schemaOf() const
    {
        return [this](QString written) { return inSchema(std::move(written)); };
    }
};

// One statement being read: its text (renamed) and its parse tree.
struct Statement {
    Source src;
    QString kind;   // CreateStmt, ViewStmt, ...
    QJsonObject node;
    QJsonObject tree;
    QString text;   // as an object's text: trimmed, with its ";"

    // A new object made by the statement: its text and its compared form.
    TDBObject object() const
    {
        TDBObject o = textOnly();
        o.normalized = strippedText(tree);
        return o;
    }
    // The same for an object whose compared form its reader writes (a whole table's tree is
    // long, and written for nothing).
    TDBObject textOnly() const
    {
        TDBObject o;
        o.text = text;
        return o;
    }
};

// The relation's name; its schema set on `o`.
QString relationName(const QJsonObject &rel, TDBObject &o, const Reading &r)
{
    o.schema = r.inSchema(str(rel, "schemaname"));
    return str(rel, "relname");
}

// The object's schema and name from a qualified list of names.
void nameFromList(const QStringList &n, TDBObject &o, const Reading &r)
{
    o.name = n.value(n.size() - 1);
    o.schema = r.inSchema(n.size() > 1 ? n.at(n.size() - 2) : QString());
}

// What a statement the reader has no handler for is about: refused when it changes what is
// compared in a way that cannot be followed, passed over (with a debug line) otherwise.
using StatementReader = bool (*)(const Statement &, Reading &);

bool readTable(const Statement &st, Reading &r)
{
    TDBObject o = st.textOnly();
    o.type = dboTable;
    o.dropKeyword = QStringLiteral("TABLE");
    o.name = relationName(obj(st.node, "relation"), o, r);
    readCreateTable(st.node, st.src, std::move(o), r.structure, r.schemaOf());
    return true;
}

bool readView(const Statement &st, Reading &r)
{
    TDBObject o = st.object();
    o.type = dboView;
    o.dropKeyword = QStringLiteral("VIEW");
    o.name = relationName(obj(st.node, "view"), o, r);
    readViewQuery(st.node, o);
    r.structure.objects.append(std::move(o));
    return true;
}

// CREATE MATERIALIZED VIEW; a CREATE TABLE ... AS makes columns only the server knows.
bool readCreateTableAs(const Statement &st, Reading &r)
{
    if (str(st.node, "objtype") != QLatin1String("OBJECT_MATVIEW"))
        throw std::runtime_error("CREATE TABLE ... AS makes a table whose columns only the server knows, and is not read; "
                                 "write the table as CREATE TABLE with its columns");
    TDBObject o = st.object();
    o.type = dboView;
    o.dropKeyword = QStringLiteral("MATERIALIZED VIEW");
    o.name = relationName(obj(obj(st.node, "into"), "rel"), o, r);
    readViewQuery(st.node, o);
    r.structure.objects.append(std::move(o));
    return true;
}

// SELECT ... INTO makes a table, as CREATE TABLE ... AS does; other queries change nothing.
bool readSelect(const Statement &st, Reading &)
{
    if (st.node.contains(QStringLiteral("intoClause")))
        throw std::runtime_error("SELECT ... INTO makes a table whose columns only the server knows, and is not read; "
                                 "write the table as CREATE TABLE with its columns");
    return false;
}

bool readIndex(const Statement &st, Reading &r)
{
    TDBObject o = st.textOnly();
    o.type = dboIndex;
    o.dropKeyword = QStringLiteral("INDEX");
    o.table = relationName(obj(st.node, "relation"), o, r);
    QJsonObject index = st.node, rel = obj(st.node, "relation");
    // an unnamed one as the server names it, apart from the names taken (read only then)
    QSet<QString> taken = str(index, "idxname").isEmpty() ? namesTaken(r.structure, o.schema) : QSet<QString>();
    o.name = indexName(index, o.table, taken);
    // ON ONLY (pg_dump's form for a partitioned table) makes the same index
    rel.remove(QStringLiteral("inh"));
    index.insert(QStringLiteral("relation"), rel);
    o.normalized = strippedText(QJsonObject{{st.kind, index}});
    r.structure.objects.append(std::move(o));
    return true;
}

bool readFunction(const Statement &st, Reading &r)
{
    TDBObject o = st.object();
    const bool procedure = st.node.value(QStringLiteral("is_procedure")).toBool();
    o.type = procedure ? dboProcedure : dboFunction;
    o.dropKeyword = procedure ? QStringLiteral("PROCEDURE") : QStringLiteral("FUNCTION");
    nameFromList(names(arr(st.node, "funcname")), o, r);
    QStringList args;
    QJsonArray outs;
    for (const QJsonValue &p : arr(st.node, "parameters")) {
        const QJsonObject fp = obj(p.toObject(), "FunctionParameter");
        const QString mode = str(fp, "mode");
        if (mode == QLatin1String("FUNC_PARAM_OUT") || mode == QLatin1String("FUNC_PARAM_TABLE"))
            outs.append(stripped(fp));
        else
            args << typeNameText(obj(fp, "argType"));
        if (mode == QLatin1String("FUNC_PARAM_INOUT"))
            outs.append(stripped(fp));
    }
    o.identity = args.join(QStringLiteral(", "));
    o.returnKey = compact(QJsonArray{stripped(obj(st.node, "returnType")), outs});
    r.structure.objects.append(std::move(o));
    return true;
}

bool readSequence(const Statement &st, Reading &r)
{
    TDBObject o = st.textOnly();
    o.type = dboSequence;
    o.dropKeyword = QStringLiteral("SEQUENCE");
    o.name = relationName(obj(st.node, "sequence"), o, r);
    o.normalized = sequenceSettings(st.node);
    r.structure.objects.append(std::move(o));
    return true;
}

// ALTER SEQUENCE: OWNED BY is read; a change of a compared setting of a sequence the script
// made is refused.
bool readAlterSequence(const Statement &st, Reading &r)
{
    TDBObject o;
    const QString sequence = relationName(obj(st.node, "sequence"), o, r);
    static const QSet<QString> settings{QStringLiteral("as"),       QStringLiteral("increment"), QStringLiteral("minvalue"),
                                        QStringLiteral("maxvalue"), QStringLiteral("start"),     QStringLiteral("cache"),
                                        QStringLiteral("cycle")};
    for (const QJsonValue &v : arr(st.node, "options"))
        if (settings.contains(str(obj(v.toObject(), "DefElem"), "defname")) &&
            findObject(r.structure, dboSequence, o.schema, sequence))
            throw std::runtime_error("an ALTER SEQUENCE that changes the settings of a sequence is not read; "
                                     "write them into its CREATE SEQUENCE");
    readOwnedBy(st.node, o.schema, sequence, st.text, r.structure, r.schemaOf());
    return true;
}

bool readTrigger(const Statement &st, Reading &r)
{
    TDBObject o = st.object();
    o.type = dboTrigger;
    o.table = relationName(obj(st.node, "relation"), o, r);
    o.name = str(st.node, "trigname");
    r.structure.objects.append(std::move(o));
    return true;
}

bool readDomain(const Statement &st, Reading &r)
{
    TDBObject o = st.object();
    o.type = dboDomain;
    o.dropKeyword = QStringLiteral("DOMAIN");
    nameFromList(names(arr(st.node, "domainname")), o, r);
    r.structure.objects.append(std::move(o));
    return true;
}

// CREATE TYPE ... AS (...) and AS ENUM.
bool readType(const Statement &st, Reading &r)
{
    TDBObject o = st.object();
    o.type = dboType;
    o.dropKeyword = QStringLiteral("TYPE");
    if (st.kind == QLatin1String("CompositeTypeStmt"))
        o.name = relationName(obj(st.node, "typevar"), o, r);
    else
        nameFromList(names(arr(st.node, "typeName")), o, r);
    r.structure.objects.append(std::move(o));
    return true;
}

bool readAlterTableStatement(const Statement &st, Reading &r)
{
    if (attachToTriggerOrView(st.node, st.text, r.structure))
        return true;
    TDBObject o;
    const QString table = relationName(obj(st.node, "relation"), o, r);
    readAlterTable(st.node, o.schema, table, st.text, r.structure, r.schemaOf());
    return true;
}

bool readComment(const Statement &st, Reading &r)
{
    const std::optional<QString> schema = commentSchema(st.node);
    if (!schema)
        return false;   // a comment outside any schema
    TDBObject o = st.object();
    o.type = dboDescription;
    o.schema = r.inSchema(*schema);
    o.describedType = describedType(st.node, r.structure, o.schema);
    QJsonObject target = st.node;
    target.remove(QStringLiteral("comment"));
    o.name = strippedText(target);
    o.dropName = commentRemovalOf(st.text);
    o.relation = commentRelation(st.node);
    o.describedKey = describedKey(st.node, r.structure, o.schema, o.describedType);
    if (st.node.contains(QStringLiteral("comment")))   // COMMENT ... IS NULL removes, it creates nothing
        r.structure.objects.append(std::move(o));
    return true;
}

bool readGrant(const Statement &st, Reading &r) { return attachGrantToView(st.node, st.text, r.structure); }

// A populated materialized view made again is filled again, not left unreadable.
bool readRefresh(const Statement &st, Reading &r)
{
    TDBObject o;
    if (TDBObject *view = findByTable(r.structure, dboView, QString(), relationName(obj(st.node, "relation"), o, r)))
        view->refresh = QLatin1Char('\n') + st.text;
    return true;
}

bool readDropStatement(const Statement &st, Reading &r)
{
    readDrop(st.node, r.structure, r.schemaOf());
    return true;
}

bool readSetting(const Statement &st, Reading &r)
{
    if (str(st.node, "name") != QLatin1String("search_path"))
        return false;
    r.searchPathSchema = firstSetting(st.node);
    return true;
}

// ------------------------------------------------ statements that change what cannot be followed

bool refuseDo(const Statement &, Reading &)
{
    throw std::runtime_error("a DO block is not read: what it changes cannot be known; "
                             "write its statements out");
}

// The kinds of object the comparison looks at, as the parser names them.
bool isComparedKind(const QString &objectType)
{
    static const QSet<QString> kinds{
        QStringLiteral("OBJECT_TABLE"),     QStringLiteral("OBJECT_COLUMN"),        QStringLiteral("OBJECT_VIEW"),
        QStringLiteral("OBJECT_MATVIEW"),   QStringLiteral("OBJECT_INDEX"),         QStringLiteral("OBJECT_SEQUENCE"),
        QStringLiteral("OBJECT_FUNCTION"),  QStringLiteral("OBJECT_PROCEDURE"),     QStringLiteral("OBJECT_ROUTINE"),
        QStringLiteral("OBJECT_TRIGGER"),   QStringLiteral("OBJECT_DOMAIN"),        QStringLiteral("OBJECT_TYPE"),
        QStringLiteral("OBJECT_ATTRIBUTE"), QStringLiteral("OBJECT_TABCONSTRAINT"), QStringLiteral("OBJECT_DOMCONSTRAINT"),
        QStringLiteral("OBJECT_SCHEMA"),    QStringLiteral("OBJECT_FOREIGN_TABLE")};
    return kinds.contains(objectType);
}

// ALTER ... RENAME: the script would have to be read under the names it ends with.
bool refuseRename(const Statement &st, Reading &)
{
    if (!isComparedKind(str(st.node, "renameType")))
        return false;
    throw std::runtime_error("a RENAME is not followed; write the object under its final name instead");
}

bool refuseSetSchema(const Statement &st, Reading &)
{
    if (!isComparedKind(str(st.node, "objectType")))
        return false;
    throw std::runtime_error("a SET SCHEMA is not followed; create the object in its final schema instead");
}

// ALTER TYPE ... ADD VALUE, ALTER FUNCTION, ALTER DOMAIN: they change an object whose CREATE
// statement alone is read.
bool refuseChange(const Statement &st, Reading &)
{
    throw std::runtime_error(QStringLiteral("this statement (%1) changes what is compared and is not read; "
                                            "write the change into the object's CREATE statement")
                                 .arg(st.kind)
                                 .toStdString());
}

// ALTER DOMAIN ... ADD CONSTRAINT (a dump's form for a check added after the rows): part of the
// domain made before it. Any other change of a domain is refused.
bool readAlterDomain(const Statement &st, Reading &r)
{
    TDBObject o;
    nameFromList(names(arr(st.node, "typeName")), o, r);
    TDBObject *domain = str(st.node, "subtype") == QLatin1String("C") ? findObject(r.structure, dboDomain, o.schema, o.name)
                                                                      : nullptr;
    if (!domain)
        return refuseChange(st, r);
    domain->text += QLatin1Char('\n') + st.text;
    domain->normalized += QLatin1Char('\n') + strippedText(st.tree);
    return true;
}

bool readCreateSchema(const Statement &st, Reading &)
{
    if (!arr(st.node, "schemaElts").isEmpty())
        throw std::runtime_error("a CREATE SCHEMA with objects inside is not read; create them in statements of their own");
    return false;
}

const QHash<QString, StatementReader> &statementReaders()
{
    static const QHash<QString, StatementReader> readers{
        {QStringLiteral("CreateStmt"), readTable},
        {QStringLiteral("ViewStmt"), readView},
        {QStringLiteral("CreateTableAsStmt"), readCreateTableAs},
        {QStringLiteral("SelectStmt"), readSelect},
        {QStringLiteral("IndexStmt"), readIndex},
        {QStringLiteral("CreateFunctionStmt"), readFunction},
        {QStringLiteral("CreateSeqStmt"), readSequence},
        {QStringLiteral("AlterSeqStmt"), readAlterSequence},
        {QStringLiteral("CreateTrigStmt"), readTrigger},
        {QStringLiteral("CreateDomainStmt"), readDomain},
        {QStringLiteral("CompositeTypeStmt"), readType},
        {QStringLiteral("CreateEnumStmt"), readType},
        {QStringLiteral("AlterTableStmt"), readAlterTableStatement},
        {QStringLiteral("CommentStmt"), readComment},
        {QStringLiteral("GrantStmt"), readGrant},
        {QStringLiteral("RefreshMatViewStmt"), readRefresh},
        {QStringLiteral("DropStmt"), readDropStatement},
        {QStringLiteral("VariableSetStmt"), readSetting},
        {QStringLiteral("CreateSchemaStmt"), readCreateSchema},
        {QStringLiteral("DoStmt"), refuseDo},
        {QStringLiteral("RenameStmt"), refuseRename},
        {QStringLiteral("AlterObjectSchemaStmt"), refuseSetSchema},
        {QStringLiteral("AlterDomainStmt"), readAlterDomain},
        {QStringLiteral("AlterEnumStmt"), refuseChange},
        {QStringLiteral("AlterFunctionStmt"), refuseChange},
        {QStringLiteral("AlterTypeStmt"), refuseChange},
    };
    return readers;
}

// The statement as it is read: renamed, parsed; nullopt for an empty one.
std::optional<Statement> parsedStatement(const ScriptStatement &st, const Reading &r)
{
    Statement s;
    s.src.bytes = renameSchemaIn(st.text, r.renameFrom, r.renameTo).toUtf8();
    s.tree = parseStatement(s.src.bytes);
    if (s.tree.isEmpty())
        return std::nullopt;
    s.kind = s.tree.begin().key();
    s.node = s.tree.begin()->toObject();
    s.text = QString::fromUtf8(s.src.bytes).trimmed() + QLatin1Char(';');
    return s;
}

} // namespace

void TPgScriptExtract::ExtractFromFile(TDBStructure &structure)
{
    ExtractFromText(QString::fromUtf8(readWholeFile(ScriptFile)), structure);
}

void TPgScriptExtract::ExtractFromText(const QString &script, TDBStructure &structure)
try {
    structure.clear();
    m_line = -1;
    const QVector<ScriptStatement> statements = readComparedStatements(script, ScriptFile);
    structure.objects.reserve(statements.size());   // about one object a statement
    Reading reading{structure, RenameFrom, RenameTo, QString()};
    for (const ScriptStatement &st : statements) {
        if (OnNextStatement)
            OnNextStatement();
        m_line = st.line;
        const std::optional<Statement> statement = parsedStatement(st, reading);
        if (!statement)
            continue;
        const StatementReader read = statementReaders().value(statement->kind);
        if ((!read || !read(*statement, reading)) && OnDebugMessage)
            OnDebugMessage(scriptPlace(ScriptFile, st.line) + QStringLiteral(": ") + statement->kind + QStringLiteral(" skipped"));
    }
    if (OnLogNextLine)
        OnLogNextLine(QStringLiteral("%1 objects extracted").arg(structure.objects.size()));
} catch (const ScriptReadStopped &) {
    throw;
} catch (const std::exception &e) {
    if (m_line < 0)
        throw;   // the script could not be split: the message names the place already
    // the statement's place in the script leads the message
    throw ScriptReadError((scriptPlace(ScriptFile, m_line) + QStringLiteral(": ") + QString::fromUtf8(e.what())).toStdString());
}

} // namespace qv
