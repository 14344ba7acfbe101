#include "pgscriptextract.h"
#include "comparescript.h"
#include "scriptparsetree.h"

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

namespace {

struct Source {
    QByteArray bytes;
    QString slice(int from, int to) const
    {
        if (from < 0 || to <= from)
            return QString();
        QString text = QString::fromUtf8(bytes.mid(from, to - from)).trimmed();
        while (text.endsWith(QLatin1Char(',')))
            text.chop(1), text = text.trimmed();
        return text;
    }
};

TDBObjectType constraintType(const QString &contype)
{
    if (contype == QLatin1String("CONSTR_PRIMARY"))
        return dboPKey;
    if (contype == QLatin1String("CONSTR_FOREIGN"))
        return dboFKey;
    if (contype == QLatin1String("CONSTR_UNIQUE"))
        return dboUnique;
    if (contype == QLatin1String("CONSTR_CHECK"))
        return dboCheck;
    return dboConstraint;
}

// The tree with 'schema.name'::regclass literals of the object's own schema written as
// 'name'::regclass: one script qualifies a sequence in a default, another relies on its
// search_path.
QJsonValue withoutOwnSchema(const QJsonValue &value, const QString &schema)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(withoutOwnSchema(v, schema));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject out = value.toObject();
    const QJsonObject cast = obj(out, "TypeCast");
    const QStringList type = names(arr(obj(cast, "typeName"), "names"));
    const QJsonObject constant = obj(obj(cast, "arg"), "A_Const");
    if (!type.isEmpty() && type.last() == QLatin1String("regclass") && constant.contains(QStringLiteral("sval"))) {
        QStringList parts = regclassParts(obj(constant, "sval").value(QStringLiteral("sval")).toString());
        if (parts.size() == 2 && parts.first() == schema)
            parts.removeFirst();
        QStringList quoted;
        for (const QString &p : parts)
            quoted << quoteIdent(p);
        QJsonObject sval = obj(constant, "sval");
        sval.insert(QStringLiteral("sval"), quoted.join(QLatin1Char('.')));
        QJsonObject newConstant = constant;
        newConstant.insert(QStringLiteral("sval"), sval);
        QJsonObject arg = obj(cast, "arg");
        arg.insert(QStringLiteral("A_Const"), newConstant);
        QJsonObject newCast = cast;
        newCast.insert(QStringLiteral("arg"), arg);
        out.insert(QStringLiteral("TypeCast"), newCast);
        return out;
    }
    for (auto it = out.begin(); it != out.end(); ++it)
        *it = withoutOwnSchema(*it, schema);
    return out;
}

// The number a sequence option gives (Integer, or Float for what does not fit 32 bits).
std::optional<qint64> optionNumber(const QJsonObject &defElem)
{
    const QJsonObject arg = obj(defElem, "arg");
    if (arg.contains(QStringLiteral("Integer")))
        return qint64(obj(arg, "Integer").value(QStringLiteral("ival")).toInt());
    if (arg.contains(QStringLiteral("Float"))) {
        bool ok = false;
        const qint64 v = str(obj(arg, "Float"), "fval").toLongLong(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

// A sequence's settings with the server's defaults filled in, so that a script writing
// NO MAXVALUE and one writing the type's largest value read the same.
QString sequenceSettings(const QJsonObject &node)
{
    QHash<QString, QJsonObject> options;
    for (const QJsonValue &v : arr(node, "options")) {
        const QJsonObject d = obj(v.toObject(), "DefElem");
        options.insert(str(d, "defname"), d);
    }
    const QStringList asType = names(arr(obj(obj(options.value(QStringLiteral("as")), "arg"), "TypeName"), "names"));
    const QString type = asType.isEmpty() ? QStringLiteral("int8") : asType.last();
    const qint64 typeMax = type == QLatin1String("int2")   ? 32767
                           : type == QLatin1String("int4") ? 2147483647
                                                           : std::numeric_limits<qint64>::max();
    const qint64 typeMin = type == QLatin1String("int2")   ? -32768
                           : type == QLatin1String("int4") ? -2147483648LL
                                                           : std::numeric_limits<qint64>::min();
    auto number = [&](const char *name) { return optionNumber(options.value(QLatin1String(name))); };
    const qint64 increment = number("increment").value_or(1);
    const qint64 min = number("minvalue").value_or(increment > 0 ? 1 : typeMin);
    const qint64 max = number("maxvalue").value_or(increment > 0 ? typeMax : -1);
    const qint64 start = number("start").value_or(increment > 0 ? min : max);
    const qint64 cache = number("cache").value_or(1);
    const QJsonObject cycleArg = obj(options.value(QStringLiteral("cycle")), "arg");
    const bool cycle = obj(cycleArg, "Boolean").value(QStringLiteral("boolval")).toBool() ||
                       obj(cycleArg, "Integer").value(QStringLiteral("ival")).toInt() != 0;
    QStringList parts{type};
    for (qint64 n : {increment, min, max, start, cache})
        parts << QString::number(n);
    parts << (cycle ? QStringLiteral("cycle") : QStringLiteral("no cycle"));
    return parts.join(QLatin1Char('|'));
}

// An identity as it is compared: how it is generated. The options of its sequence are left
// out, as one script writes them all and another only those that differ from the defaults.
QJsonObject identityTree(const QJsonObject &constraint)
{
    return QJsonObject{{QStringLiteral("contype"), QStringLiteral("CONSTR_IDENTITY")},
                       {QStringLiteral("generated_when"), constraint.value(QStringLiteral("generated_when"))}};
}

TDBColumn readColumn(const QJsonObject &def, const Source &src, int end)
{
    TDBColumn c;
    c.name = str(def, "colname");
    c.text = src.slice(loc(def), end);
    const QJsonObject typeName = obj(def, "typeName");
    c.typeTree = stripped(typeName).toObject();
    int typeEnd = end;
    const QJsonArray constraints = arr(def, "constraints");
    QJsonArray others;
    for (int i = 0; i < constraints.size(); ++i) {
        const QJsonObject k = obj(constraints.at(i).toObject(), "Constraint");
        typeEnd = std::min(typeEnd, loc(k) >= 0 ? loc(k) : typeEnd);
        const QString contype = str(k, "contype");
        if (contype == QLatin1String("CONSTR_NOTNULL")) {
            c.notNull = true;
        } else if (contype == QLatin1String("CONSTR_DEFAULT")) {
            const int next = i + 1 < constraints.size() ? loc(obj(constraints.at(i + 1).toObject(), "Constraint")) : end;
            QString text = src.slice(loc(k), next >= 0 ? next : end);
            text.remove(QRegularExpression(QStringLiteral("^DEFAULT\\s+"), QRegularExpression::CaseInsensitiveOption));
            c.defaultText = text;
            c.defaultTree = stripped(obj(k, "raw_expr")).toObject();
        } else if (contype == QLatin1String("CONSTR_IDENTITY")) {
            others.append(identityTree(k));
            c.notNull = true;   // the server makes an identity column NOT NULL
        } else if (contype != QLatin1String("CONSTR_NULL")) {
            others.append(stripped(k));
        }
    }
    if (def.contains(QStringLiteral("collClause")))
        typeEnd = std::min(typeEnd, loc(obj(def, "collClause")));
    c.typeText = src.slice(loc(typeName), typeEnd);
    QJsonObject rest = def;
    for (const char *k : {"colname", "typeName", "constraints", "location", "is_local"})
        rest.remove(QLatin1String(k));
    rest.insert(QStringLiteral("constraints"), others);
    c.otherTree = stripped(rest).toObject();
    return c;
}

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

using SchemaOf = std::function<QString(QString)>;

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
void readDrop(const QJsonObject &node, TDBStructure &structure, const SchemaOf &inSchema)
{
    static const QHash<QString, TDBObjectType> kinds{
        {QStringLiteral("OBJECT_TABLE"), dboTable}, {QStringLiteral("OBJECT_VIEW"), dboView},
        {QStringLiteral("OBJECT_MATVIEW"), dboView}, {QStringLiteral("OBJECT_INDEX"), dboIndex},
        {QStringLiteral("OBJECT_SEQUENCE"), dboSequence}};
    const auto kind = kinds.constFind(str(node, "removeType"));
    if (kind == kinds.constEnd())
        return;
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
        const QJsonObject k = obj(obj(cmd, "def"), "Constraint");
        TDBObject o;
        o.type = constraintType(str(k, "contype"));
        o.schema = schema;
        o.table = table;
        o.text = text;
        o.normalized = strippedText(k);   // as a constraint written in its CREATE TABLE reads
        o.name = str(k, "conname");
        if (o.name.isEmpty())
            o.name = o.normalized;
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
        c.text += str(k, "generated_when") == QLatin1String("a") ? QStringLiteral(" GENERATED ALWAYS AS IDENTITY")
                                                                 : QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY");
    } else if (subtype == QLatin1String("AT_ColumnDefault")) {
        TDBColumn &c = columnOfAlter(owner, str(cmd, "name"));
        c.defaultTree = withoutOwnSchema(stripped(obj(cmd, "def")), schema).toObject();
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
// with it, and are not compared. False when the statement is none of these.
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
        if (owner && !owner->inTableText)
            owner->text += QLatin1Char('\n') + text;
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
    auto log = [](const std::function<void(const QString &)> &f, const QString &text) {
        if (f)
            f(text);
    };
    QString searchPathSchema;   // where the script's unqualified names go
    // the schema an object is in: as written, else the script's search_path, renamed
    auto inSchema = [&](QString written) {
        if (written.isEmpty())
            written = searchPathSchema;
        return !RenameFrom.isEmpty() && written == RenameFrom ? RenameTo : written;
    };
    for (const ScriptStatement &st : statements) {
        if (OnNextStatement)
            OnNextStatement();
        m_line = st.line;
        Source src{renameSchemaIn(st.text, RenameFrom, RenameTo).toUtf8()};
        const QJsonObject tree = parseStatement(src.bytes);
        if (tree.isEmpty())
            continue;
        const QString kind = tree.begin().key();
        const QJsonObject node = tree.begin()->toObject();
        const QString text = QString::fromUtf8(src.bytes).trimmed() + QLatin1Char(';');
        TDBObject o;
        o.text = text;
        o.normalized = strippedText(tree);
        auto relation = [&](const QJsonObject &rel) {
            o.schema = inSchema(str(rel, "schemaname"));
            return str(rel, "relname");
        };
        if (kind == QLatin1String("CreateStmt")) {
            o.type = dboTable;
            o.dropKeyword = QStringLiteral("TABLE");
            const QJsonObject rel = obj(node, "relation");
            o.name = relation(rel);
            const QJsonArray elts = arr(node, "tableElts");
            const int open = src.bytes.indexOf('(', loc(rel) + 1);
            int close = closingBracket(src.bytes, open >= 0 ? open : 0);
            if (close < 0)
                close = src.bytes.size();
            QVector<TDBObject> inlineConstraints;
            for (int i = 0; i < elts.size(); ++i) {
                const QJsonObject e = elts.at(i).toObject();
                const QJsonObject inner = e.begin()->toObject();
                const int next = i + 1 < elts.size() ? loc(elts.at(i + 1).toObject().begin()->toObject()) : close;
                const int end = next >= 0 ? next : close;
                if (e.begin().key() == QLatin1String("ColumnDef")) {
                    o.columns.append(readColumn(inner, src, end));
                } else if (e.begin().key() == QLatin1String("Constraint")) {
                    TDBObject k;
                    k.type = constraintType(str(inner, "contype"));
                    k.schema = o.schema;
                    k.table = o.name;
                    k.normalized = strippedText(inner);
                    k.name = str(inner, "conname");
                    if (k.name.isEmpty())
                        k.name = k.normalized;
                    k.text = QStringLiteral("ALTER TABLE %1 ADD %2;").arg(qualified(o.schema, o.name), src.slice(loc(inner), end));
                    k.inTableText = true;
                    inlineConstraints.append(k);
                }
            }
            for (TDBColumn &c : o.columns)
                c.defaultTree = withoutOwnSchema(c.defaultTree, o.schema).toObject();
            QJsonObject rest = node;
            rest.remove(QStringLiteral("tableElts"));
            o.normalized = strippedText(rest);
            structure.objects.append(std::move(o));
            structure.objects += inlineConstraints;
        } else if (kind == QLatin1String("ViewStmt")) {
            o.type = dboView;
            o.dropKeyword = QStringLiteral("VIEW");
            o.name = relation(obj(node, "view"));
            readViewQuery(node, o);
            structure.objects.append(std::move(o));
        } else if (kind == QLatin1String("CreateTableAsStmt") && str(node, "objtype") == QLatin1String("OBJECT_MATVIEW")) {
            o.type = dboView;
            o.dropKeyword = QStringLiteral("MATERIALIZED VIEW");
            o.name = relation(obj(obj(node, "into"), "rel"));
            readViewQuery(node, o);
            structure.objects.append(std::move(o));
        } else if (kind == QLatin1String("IndexStmt")) {
            o.type = dboIndex;
            o.dropKeyword = QStringLiteral("INDEX");
            o.table = relation(obj(node, "relation"));
            o.name = str(node, "idxname");
            // ON ONLY (pg_dump's form for a partitioned table) makes the same index
            QJsonObject index = node, rel = obj(node, "relation");
            rel.remove(QStringLiteral("inh"));
            index.insert(QStringLiteral("relation"), rel);
            o.normalized = strippedText(QJsonObject{{kind, index}});
            structure.objects.append(std::move(o));
        } else if (kind == QLatin1String("CreateFunctionStmt")) {
            const bool procedure = node.value(QStringLiteral("is_procedure")).toBool();
            o.type = procedure ? dboProcedure : dboFunction;
            o.dropKeyword = procedure ? QStringLiteral("PROCEDURE") : QStringLiteral("FUNCTION");
            const QStringList fn = names(arr(node, "funcname"));
            o.name = fn.value(fn.size() - 1);
            o.schema = inSchema(fn.size() > 1 ? fn.at(fn.size() - 2) : QString());
            QStringList args;
            QJsonArray outs;
            for (const QJsonValue &p : arr(node, "parameters")) {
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
            o.returnKey = compact(QJsonArray{stripped(obj(node, "returnType")), outs});
            structure.objects.append(std::move(o));
        } else if (kind == QLatin1String("CreateSeqStmt")) {
            o.type = dboSequence;
            o.dropKeyword = QStringLiteral("SEQUENCE");
            o.name = relation(obj(node, "sequence"));
            o.normalized = sequenceSettings(node);
            structure.objects.append(std::move(o));
        } else if (kind == QLatin1String("AlterSeqStmt")) {
            const QString sequence = relation(obj(node, "sequence"));
            readOwnedBy(node, o.schema, sequence, text, structure, inSchema);
            continue;
        } else if (kind == QLatin1String("CreateTrigStmt")) {
            o.type = dboTrigger;
            o.table = relation(obj(node, "relation"));
            o.name = str(node, "trigname");
            structure.objects.append(std::move(o));
        } else if (kind == QLatin1String("CreateDomainStmt")) {
            o.type = dboDomain;
            o.dropKeyword = QStringLiteral("DOMAIN");
            const QStringList n = names(arr(node, "domainname"));
            o.name = n.value(n.size() - 1);
            o.schema = inSchema(n.size() > 1 ? n.at(n.size() - 2) : QString());
            structure.objects.append(std::move(o));
        } else if (kind == QLatin1String("CompositeTypeStmt") || kind == QLatin1String("CreateEnumStmt")) {
            o.type = dboType;
            o.dropKeyword = QStringLiteral("TYPE");
            if (kind == QLatin1String("CompositeTypeStmt")) {
                o.name = relation(obj(node, "typevar"));
            } else {
                const QStringList n = names(arr(node, "typeName"));
                o.name = n.value(n.size() - 1);
                o.schema = inSchema(n.size() > 1 ? n.at(n.size() - 2) : QString());
            }
            structure.objects.append(std::move(o));
        } else if (kind == QLatin1String("AlterTableStmt")) {
            if (attachToTriggerOrView(node, text, structure))
                continue;
            const QString table = relation(obj(node, "relation"));
            readAlterTable(node, o.schema, table, text, structure, inSchema);
            continue;
        } else if (kind == QLatin1String("CommentStmt")) {
            const std::optional<QString> schema = commentSchema(node);
            if (!schema) {
                log(OnDebugMessage, scriptPlace(ScriptFile, st.line) + QStringLiteral(": a comment outside any schema skipped"));
                continue;
            }
            o.type = dboDescription;
            o.schema = inSchema(*schema);
            o.describedType = describedType(node, structure, o.schema);
            QJsonObject target = node;
            target.remove(QStringLiteral("comment"));
            o.name = strippedText(target);
            o.dropName = commentRemovalOf(text);
            o.relation = commentRelation(node);
            o.describedKey = describedKey(node, structure, o.schema, o.describedType);
            if (!node.contains(QStringLiteral("comment")))
                continue;   // COMMENT ... IS NULL removes, it creates nothing
            structure.objects.append(std::move(o));
        } else if (kind == QLatin1String("GrantStmt") && attachGrantToView(node, text, structure)) {
            continue;
        } else if (kind == QLatin1String("RefreshMatViewStmt")) {
            // a populated materialized view made again is filled again, not left unreadable
            if (TDBObject *view = findByTable(structure, dboView, QString(), relation(obj(node, "relation"))))
                view->refresh = QLatin1Char('\n') + text;
            continue;
        } else if (kind == QLatin1String("DropStmt")) {
            readDrop(node, structure, inSchema);
            continue;
        } else if (kind == QLatin1String("VariableSetStmt")) {
            if (str(node, "name") == QLatin1String("search_path"))
                searchPathSchema = firstSetting(node);
            continue;
        } else {
            log(OnDebugMessage, scriptPlace(ScriptFile, st.line) + QStringLiteral(": ") + kind + QStringLiteral(" skipped"));
            continue;
        }
    }
    log(OnLogNextLine, QStringLiteral("%1 objects extracted").arg(structure.objects.size()));
} catch (const ScriptReadStopped &) {
    throw;
} catch (const std::exception &e) {
    if (m_line < 0)
        throw;   // the script could not be split: the message names the place already
    // the statement's place in the script leads the message
    throw ScriptReadError((scriptPlace(ScriptFile, m_line) + QStringLiteral(": ") + QString::fromUtf8(e.what())).toStdString());
}

} // namespace qv
