#include "dbcomparer.h"
#include "comparescript.h"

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

namespace {

// --------------------------------------------------------------- parse trees

// The statement's parse tree: {"CreateStmt": {...}} and so on. Throws the parser's message.
QJsonObject parseStatement(const QByteArray &utf8)
{
    PgQueryParseResult result = pg_query_parse(utf8.constData());
    if (result.error) {
        const QString message = QString::fromUtf8(result.error->message);
        pg_query_free_parse_result(result);
        throw std::runtime_error(message.toStdString());
    }
    const QJsonObject tree = QJsonDocument::fromJson(QByteArray(result.parse_tree)).object();
    pg_query_free_parse_result(result);
    const QJsonArray stmts = tree.value(QStringLiteral("stmts")).toArray();
    if (stmts.isEmpty())
        return {};
    return stmts.first().toObject().value(QStringLiteral("stmt")).toObject();
}

// The tree without what does not change the object's meaning: positions, schema names (the
// two sides live in different schemas) and CREATE's OR REPLACE.
bool isDroppedKey(QStringView key)
{
    return key == QLatin1String("location") || key == QLatin1String("stmt_location") || key == QLatin1String("stmt_len") ||
           key == QLatin1String("schemaname") || key == QLatin1String("replace");
}

QJsonValue stripped(const QJsonValue &value)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(stripped(v));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject out;
    const QJsonObject in = value.toObject();
    for (auto it = in.begin(); it != in.end(); ++it) {
        const QString key = it.key();
        if (isDroppedKey(key))
            continue;
        if (key == QLatin1String("funcname") && it->isArray() && !it->toArray().isEmpty()) {
            // a function's own name without its schema
            const QJsonArray names = it->toArray();
            out.insert(key, QJsonArray{stripped(names.last())});
            continue;
        }
        out.insert(key, stripped(*it));
    }
    return out;
}

// compact(stripped(value)) written in one pass, without the intermediate tree: the form two
// objects are compared in (keys in the tree's own sorted order, strings escaped as JSON).
void writeStripped(const QJsonValue &value, QString &out)
{
    switch (value.type()) {
    case QJsonValue::Array: {
        out += QLatin1Char('[');
        const QJsonArray a = value.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (i)
                out += QLatin1Char(',');
            writeStripped(a.at(i), out);
        }
        out += QLatin1Char(']');
        return;
    }
    case QJsonValue::Object: {
        out += QLatin1Char('{');
        const QJsonObject o = value.toObject();
        bool first = true;
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString key = it.key();
            if (isDroppedKey(key))
                continue;
            if (!first)
                out += QLatin1Char(',');
            first = false;
            writeStripped(QJsonValue(key), out);
            out += QLatin1Char(':');
            if (key == QLatin1String("funcname") && it->isArray() && !it->toArray().isEmpty()) {
                out += QLatin1Char('[');
                writeStripped(it->toArray().last(), out);
                out += QLatin1Char(']');
            } else {
                writeStripped(*it, out);
            }
        }
        out += QLatin1Char('}');
        return;
    }
    case QJsonValue::String: {
        out += QLatin1Char('"');
        for (const QChar c : value.toString()) {
            if (c == u'"' || c == u'\\') {
                out += QLatin1Char('\\');
                out += c;
            } else if (c.unicode() < 0x20) {
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            } else {
                out += c;
            }
        }
        out += QLatin1Char('"');
        return;
    }
    case QJsonValue::Double:
        out += QString::number(value.toDouble(), 'g', 17);
        return;
    case QJsonValue::Bool:
        out += value.toBool() ? QLatin1String("true") : QLatin1String("false");
        return;
    default:
        out += QLatin1String("null");
        return;
    }
}

QString strippedText(const QJsonValue &value)
{
    if (!value.isArray() && !value.isObject())
        return QString();
    QString out;
    writeStripped(value, out);
    return out;
}

QString compact(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return QString();
}

QJsonObject obj(const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toObject(); }
QJsonArray arr(const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toArray(); }
QString str(const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toString(); }
int loc(const QJsonObject &o) { return o.value(QStringLiteral("location")).toInt(-1); }

QString sval(const QJsonValue &v) { return obj(v.toObject(), "String").value(QStringLiteral("sval")).toString(); }

// The names of a list of String nodes.
QStringList names(const QJsonArray &list)
{
    QStringList out;
    for (const QJsonValue &v : list)
        out << sval(v);
    return out;
}

// A type name as SQL text (for DROP FUNCTION's argument list).
QString typeNameText(const QJsonObject &typeName)
{
    QStringList parts;
    for (const QString &n : names(arr(typeName, "names")))
        parts << quoteIdent(n);
    QString text = parts.join(QLatin1Char('.'));
    if (typeName.value(QStringLiteral("setof")).toBool())
        text.prepend(QStringLiteral("SETOF "));
    for (int i = 0; i < arr(typeName, "arrayBounds").size(); ++i)
        text += QStringLiteral("[]");
    return text;
}

// The position of the bracket closing the one opened first at or after `from`; quotes are
// skipped. -1 when there is none.
int closingBracket(const QByteArray &s, int from)
{
    int depth = 0;
    for (int i = from; i < s.size(); ++i) {
        const char c = s.at(i);
        if (c == '\'' || c == '"') {
            for (++i; i < s.size(); ++i) {
                if (s.at(i) == c) {
                    if (i + 1 < s.size() && s.at(i + 1) == c)
                        ++i;
                    else
                        break;
                }
            }
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0)
                return i;
        }
    }
    return -1;
}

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
        structure.objects.append(o);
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

// A trigger's firing state (ALTER TABLE ... DISABLE TRIGGER) and a view column's default (ALTER
// VIEW ... ALTER COLUMN ... SET DEFAULT) are part of the trigger or view made before them: of
// its text and of what is compared. False when the statement is neither.
bool attachToTriggerOrView(const QJsonObject &node, const QString &text, TDBStructure &structure)
{
    const QJsonArray cmds = arr(node, "cmds");
    if (cmds.size() != 1)
        return false;
    const QJsonObject cmd = obj(cmds.first().toObject(), "AlterTableCmd");
    const QString subtype = str(cmd, "subtype");
    const QString relname = str(obj(node, "relation"), "relname");
    static const QStringList triggerStates{QStringLiteral("AT_EnableTrig"), QStringLiteral("AT_DisableTrig"),
                                           QStringLiteral("AT_EnableAlwaysTrig"), QStringLiteral("AT_EnableReplicaTrig")};
    TDBObject *owner = nullptr;
    if (triggerStates.contains(subtype))
        owner = findByTable(structure, dboTrigger, relname, str(cmd, "name"));
    else if (subtype == QLatin1String("AT_ColumnDefault"))
        owner = findByTable(structure, dboView, QString(), relname);
    if (!owner)
        return false;
    owner->text += QLatin1Char('\n') + text;
    owner->normalized += QLatin1Char('\n') + strippedText(node);
    return true;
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

QString TDBObject::key() const
{
    return QStringLiteral("%1|%2|%3|%4|%5").arg(QString::number(int(type)), schema, table, name, identity);
}

namespace {

const QString kDefaultSchema = QStringLiteral("public");

QStringList namedSchemas(const QVector<TDBObject> &objects)
{
    QStringList out;
    for (const TDBObject &o : objects)
        if (!o.schema.isEmpty() && !out.contains(o.schema))
            out << o.schema;
    return out;
}

bool hasUnnamed(const QVector<TDBObject> &objects)
{
    return std::any_of(objects.begin(), objects.end(), [](const TDBObject &o) { return o.schema.isEmpty(); });
}

} // namespace

QStringList TDBStructure::schemas() const
{
    QStringList out = namedSchemas(objects);
    // beside a named schema, unqualified names are where psql puts them
    if (!out.isEmpty() && hasUnnamed(objects) && !out.contains(kDefaultSchema))
        out << kDefaultSchema;
    out.sort();
    return out;
}

int TDBStructure::keepSchema(const QString &name)
{
    const QStringList named = namedSchemas(objects);
    const bool unnamedBelong = named.isEmpty() || name == kDefaultSchema;
    const qsizetype before = objects.size();
    for (TDBObject &o : objects)
        if (o.schema.isEmpty() && unnamedBelong)
            o.schema = name;
    objects.removeIf([&](const TDBObject &o) { return o.schema != name; });
    schema = name;
    return int(before - objects.size());
}

const TDBObject *TDBStructure::find(const QString &key) const
{
    for (const TDBObject &o : objects)
        if (o.key() == key)
            return &o;
    return nullptr;
}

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
            structure.objects.append(o);
            structure.objects += inlineConstraints;
        } else if (kind == QLatin1String("ViewStmt")) {
            o.type = dboView;
            o.dropKeyword = QStringLiteral("VIEW");
            o.name = relation(obj(node, "view"));
            readViewQuery(node, o);
            structure.objects.append(o);
        } else if (kind == QLatin1String("CreateTableAsStmt") && str(node, "objtype") == QLatin1String("OBJECT_MATVIEW")) {
            o.type = dboView;
            o.dropKeyword = QStringLiteral("MATERIALIZED VIEW");
            o.name = relation(obj(obj(node, "into"), "rel"));
            readViewQuery(node, o);
            structure.objects.append(o);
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
            structure.objects.append(o);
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
            structure.objects.append(o);
        } else if (kind == QLatin1String("CreateSeqStmt")) {
            o.type = dboSequence;
            o.dropKeyword = QStringLiteral("SEQUENCE");
            o.name = relation(obj(node, "sequence"));
            o.normalized = sequenceSettings(node);
            structure.objects.append(o);
        } else if (kind == QLatin1String("AlterSeqStmt")) {
            const QString sequence = relation(obj(node, "sequence"));
            readOwnedBy(node, o.schema, sequence, text, structure, inSchema);
            continue;
        } else if (kind == QLatin1String("CreateTrigStmt")) {
            o.type = dboTrigger;
            o.table = relation(obj(node, "relation"));
            o.name = str(node, "trigname");
            structure.objects.append(o);
        } else if (kind == QLatin1String("CreateDomainStmt")) {
            o.type = dboDomain;
            o.dropKeyword = QStringLiteral("DOMAIN");
            const QStringList n = names(arr(node, "domainname"));
            o.name = n.value(n.size() - 1);
            o.schema = inSchema(n.size() > 1 ? n.at(n.size() - 2) : QString());
            structure.objects.append(o);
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
            structure.objects.append(o);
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
            if (!node.contains(QStringLiteral("comment")))
                continue;   // COMMENT ... IS NULL removes, it creates nothing
            structure.objects.append(o);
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
} catch (const std::exception &e) {
    if (m_line < 0)
        throw;   // the script could not be split: the message names the place already
    // the statement's place in the script leads the message
    throw ScriptReadError((scriptPlace(ScriptFile, m_line) + QStringLiteral(": ") + QString::fromUtf8(e.what())).toStdString());
}

// --------------------------------------------------------------- comparison

namespace {

// The order in which kinds are dropped: what depends on others first.
const TDBObjectType kDropOrder[] = {dboTrigger, dboFKey, dboCheck, dboConstraint, dboUnique, dboPKey, dboIndex,
                                    dboView, dboFunction, dboProcedure, dboTable, dboSequence, dboDomain, dboType};
// The order in which kinds are created.
const TDBObjectType kCreateOrder[] = {dboType, dboDomain, dboSequence, dboTable, dboFunction, dboProcedure, dboView,
                                      dboIndex, dboPKey, dboUnique, dboCheck, dboConstraint, dboFKey, dboTrigger,
                                      dboDescription};

// Kinds whose changes are written as a drop and a new creation.
bool recreatedOnChange(TDBObjectType t)
{
    return t != dboTable && t != dboSequence && t != dboDescription && t != dboFunction && t != dboProcedure;
}

bool functionKind(TDBObjectType t) { return t == dboFunction || t == dboProcedure; }

QString tableOf(const TDBObject &o)
{
    return qualified(o.schema, o.table);
}

QString dropStatement(const TDBObject &o)
{
    switch (o.type) {
    case dboTrigger:
        return QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2;").arg(quoteIdent(o.name), tableOf(o));
    case dboFKey:
    case dboCheck:
    case dboConstraint:
    case dboUnique:
    case dboPKey:
        return QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT IF EXISTS %2;").arg(tableOf(o), quoteIdent(o.name));
    case dboFunction:
    case dboProcedure:
        return QStringLiteral("DROP %1 IF EXISTS %2(%3);").arg(o.dropKeyword, qualified(o.schema, o.name), o.identity);
    case dboDescription:
        return o.dropName;
    default:
        return QStringLiteral("DROP %1 IF EXISTS %2;").arg(o.dropKeyword, qualified(o.schema, o.name));
    }
}

QString displayName(const TDBObject &o)
{
    if (o.type == dboDescription)
        return QStringLiteral("comment");
    if (functionKind(o.type))
        return o.name + QLatin1Char('(') + QString(o.identity).remove(QStringLiteral("pg_catalog.")) + QLatin1Char(')');
    return o.table.isEmpty() ? o.name : o.table + QLatin1Char('.') + o.name;
}

bool differs(const TDBObject &a, const TDBObject &b)
{
    if (a.type == dboTable)
        return false;   // compared column by column
    return a.normalized != b.normalized;
}

} // namespace

bool TDBComparer::compared(TDBObjectType type) const
{
    if (ObjectTypes.isEmpty() || type == dboDescription)
        return true;
    return ObjectTypes.contains(type);
}

bool TDBComparer::compared(const TDBObject &o) const
{
    if (o.type != dboDescription)
        return compared(o.type);
    return o.describedType != dboDescription && compared(o.describedType);
}

void TDBComparer::add(TDBObjectType type, TDBOperation op, const QString &name, const QString &text)
{
    m_statements.append({type, op, name, text.split(QLatin1Char('\n'))});
}

void TDBComparer::CompareDatabases(const TDBStructure &source, const TDBStructure &target)
{
    m_statements.clear();
    m_compared = true;
    QHash<QString, const TDBObject *> src, tgt;
    for (const TDBObject &o : source.objects)
        if (compared(o))
            src.insert(o.key(), &o);
    for (const TDBObject &o : target.objects)
        if (compared(o))
            tgt.insert(o.key(), &o);

    QSet<QString> recreated;   // dropped to be created again
    QSet<QString> newTables;   // tables the script creates
    const QSet<QString> rebuilt = viewsToRebuild(source, target);
    // comments that go away while their objects still stand
    for (const TDBObject &o : target.objects)
        if (o.type == dboDescription && compared(o) && !src.contains(o.key()))
            add(o.type, odbDescription, displayName(o), dropStatement(o));
    for (TDBObjectType kind : kDropOrder) {
        if (!compared(kind))
            continue;
        for (auto it = target.objects.crbegin(); it != target.objects.crend(); ++it) {
            const TDBObject &o = *it;
            if (o.type != kind)
                continue;
            const TDBObject *s = src.value(o.key());
            bool drop = !s;
            if (s && rebuilt.contains(o.key())) {
                drop = true;
                recreated.insert(o.key());
            } else if (s && differs(*s, o)) {
                const bool replaceable = functionKind(kind) && s->returnKey == o.returnKey;
                if (recreatedOnChange(kind) || (functionKind(kind) && !replaceable)) {
                    drop = true;
                    recreated.insert(o.key());
                }
            }
            if (drop)
                add(kind, odbDrop, displayName(o), dropStatement(o));
        }
    }
    // the comments of the views made again go with them
    QSet<QString> remadeViews;
    for (const TDBObject &o : source.objects)
        if (o.type == dboView && recreated.contains(o.key()))
            remadeViews.insert(o.name);
    for (TDBObjectType kind : kCreateOrder) {
        if (kind == dboSequence && !compared(kind))
            createOwnedSequences(source, target);
        if (!compared(kind))
            continue;
        for (const TDBObject &o : source.objects) {
            if (o.type != kind || !compared(o))
                continue;
            const TDBObject *t = tgt.value(o.key());
            if (o.inTableText && newTables.contains(o.table))
                continue;   // created with its table
            const bool commentOfRemadeView = kind == dboDescription && remadeViews.contains(o.relation);
            if (!t || recreated.contains(o.key()) || commentOfRemadeView) {
                add(kind, odbCreate, displayName(o), o.text + o.grants + o.refresh);
                if (kind == dboTable)
                    newTables.insert(o.name);
                continue;
            }
            if (kind == dboTable) {
                compareTable(o, *t);
            } else if (differs(o, *t)) {
                if (kind == dboSequence) {
                    QString alter = o.text.section(QLatin1Char('\n'), 0, 0);
                    alter.replace(QRegularExpression(QStringLiteral("^\\s*CREATE\\s+SEQUENCE\\s+(IF\\s+NOT\\s+EXISTS\\s+)?"),
                                                     QRegularExpression::CaseInsensitiveOption),
                                  QStringLiteral("ALTER SEQUENCE "));
                    add(kind, odbAlter, displayName(o), alter);
                } else if (functionKind(kind)) {
                    QString text = o.text;
                    text.replace(QRegularExpression(QStringLiteral("^\\s*CREATE\\s+(FUNCTION|PROCEDURE)\\b"),
                                                    QRegularExpression::CaseInsensitiveOption),
                                 QStringLiteral("CREATE OR REPLACE \\1"));
                    add(kind, odbAlter, displayName(o), text);
                } else {
                    add(kind, odbDescription, displayName(o), o.text);
                }
            }
        }
    }
    if (OnLogNextLine)
        OnLogNextLine(QStringLiteral("Comparison finished: %1 statements").arg(m_statements.size()));
}

QSet<QString> TDBComparer::viewsToRebuild(const TDBStructure &source, const TDBStructure &target) const
{
    // A view stands in the way of a change of the type of a column it reads, and of its own
    // re-creation when what it reads is made again: such views are dropped before and made
    // again after, views on them too. Their triggers and indexes go and come with them.
    QHash<QString, const TDBObject *> src;
    for (const TDBObject &o : source.objects)
        if (compared(o.type))
            src.insert(o.key(), &o);
    QHash<QString, QSet<QString>> retyped;   // table name: its columns of a new type
    QSet<QString> rebuiltNames;             // views made again, by name
    for (const TDBObject &t : target.objects) {
        const TDBObject *s = src.value(t.key());
        if (!s)
            continue;
        if (t.type == dboView && differs(*s, t))
            rebuiltNames.insert(t.name);
        if (t.type != dboTable)
            continue;
        for (const TDBColumn &tc : t.columns)
            for (const TDBColumn &sc : s->columns)
                if (sc.name == tc.name && sc.typeTree != tc.typeTree && sc.otherTree == tc.otherTree)
                    retyped[t.name].insert(tc.name);
    }
    // a view reads a retyped column when it names it (or takes every column) and reads its table
    auto readsRetyped = [&](const TDBObject &v, const QString &table) {
        const auto columns = retyped.constFind(table);
        if (columns == retyped.constEnd())
            return false;
        return v.columnsRead.contains(QStringLiteral("*")) || v.columnsRead.intersects(*columns);
    };
    QSet<QString> rebuilt;
    for (bool grew = true; grew;) {
        grew = false;
        for (const TDBObject &v : target.objects) {
            if (v.type != dboView || rebuilt.contains(v.key()) || !src.contains(v.key()))
                continue;
            const bool reads = std::any_of(v.uses.begin(), v.uses.end(), [&](const QString &name) {
                return rebuiltNames.contains(name) || readsRetyped(v, name);
            });
            if (reads) {
                rebuilt.insert(v.key());
                rebuiltNames.insert(v.name);
                grew = true;
            }
        }
    }
    for (const TDBObject &o : target.objects)
        if ((o.type == dboTrigger || o.type == dboIndex) && rebuiltNames.contains(o.table) && src.contains(o.key()))
            rebuilt.insert(o.key());
    return rebuilt;
}

void TDBComparer::createOwnedSequences(const TDBStructure &source, const TDBStructure &target)
{
    for (const TDBObject &o : source.objects) {
        if (o.type != dboSequence || o.ownerTable.isEmpty() || target.find(o.key()))
            continue;
        TDBObject owner;
        owner.type = dboTable;
        owner.schema = o.schema;
        owner.name = o.ownerTable;
        const TDBObject *table = target.find(owner.key());
        const bool columnStands = table && std::any_of(table->columns.begin(), table->columns.end(),
                                                       [&](const TDBColumn &c) { return c.name == o.ownerColumn; });
        // a created table carries its OWNED BY; a column that stands gets it here
        add(dboSequence, odbCreate, displayName(o), columnStands ? o.text + QLatin1Char('\n') + o.ownedByText : o.text);
    }
}

void TDBComparer::compareTable(const TDBObject &source, const TDBObject &target)
{
    const QString table = qualified(target.schema, target.name);
    QHash<QString, const TDBColumn *> srcColumns;
    for (const TDBColumn &c : source.columns)
        srcColumns.insert(c.name, &c);
    QSet<QString> targetNames;
    for (const TDBColumn &c : target.columns) {
        targetNames.insert(c.name);
        if (!srcColumns.contains(c.name))
            add(dboField, odbDrop, target.name + QLatin1Char('.') + c.name,
                QStringLiteral("ALTER TABLE %1 DROP COLUMN %2;").arg(table, quoteIdent(c.name)));
    }
    for (const TDBColumn &c : source.columns) {
        const QString name = target.name + QLatin1Char('.') + c.name;
        if (!targetNames.contains(c.name)) {
            add(dboField, odbCreate, name, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2;").arg(table, c.text));
            continue;
        }
        const TDBColumn *t = nullptr;
        for (const TDBColumn &x : target.columns)
            if (x.name == c.name)
                t = &x;
        const QString column = quoteIdent(c.name);
        if (c.otherTree != t->otherTree) {
            const QString message = QStringLiteral("Column %1 differs in a way that cannot be changed in place: "
                                                   "it is left as it is").arg(name);
            if (OnErrorMessage)
                OnErrorMessage(message);
            continue;
        }
        if (c.typeTree != t->typeTree)
            add(dboField, odbAlter, name,
                QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3 USING %2::%3;").arg(table, column, c.typeText));
        if (c.defaultTree != t->defaultTree) {
            if (c.defaultText.isEmpty())
                add(dboField, odbAlter, name, QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 DROP DEFAULT;").arg(table, column));
            else
                add(dboField, odbAlter, name,
                    QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET DEFAULT %3;").arg(table, column, c.defaultText));
        }
        if (c.notNull != t->notNull)
            add(dboField, odbAlter, name,
                QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 %3 NOT NULL;")
                    .arg(table, column, c.notNull ? QStringLiteral("SET") : QStringLiteral("DROP")));
    }
}

QStringList TDBComparer::scriptLines() const
{
    QStringList lines;
    if (m_statements.isEmpty())
        return lines;
    if (!TargetSchema.isEmpty())
        lines << QStringLiteral("SET search_path = %1;").arg(quoteIdent(TargetSchema));
    lines << QStringLiteral("SET check_function_bodies = false;") << QString();
    for (const TScriptStatement &s : m_statements)
        lines << s.lines << QString();
    lines << QStringLiteral("RESET check_function_bodies;");
    return lines;
}

QString objectTypeWord(TDBObjectType type)
{
    switch (type) {
    case dboTable: return QStringLiteral("TABLE");
    case dboProcedure: return QStringLiteral("PROCEDURE");
    case dboTrigger: return QStringLiteral("TRIGGER");
    case dboFunction: return QStringLiteral("FUNCTION");
    case dboIndex: return QStringLiteral("INDEX");
    case dboView: return QStringLiteral("VIEW");
    case dboField: return QStringLiteral("FIELD");
    case dboParam: return QStringLiteral("PARAM");
    case dboDatabase: return QStringLiteral("DATABASE");
    case dboConstraint: return QStringLiteral("CONSTRAINT");
    case dboPKey: return QStringLiteral("PRIMARY");
    case dboFKey: return QStringLiteral("FOREIGN");
    case dboUnique: return QStringLiteral("UNIQUE");
    case dboRole: return QStringLiteral("ROLE");
    case dboGrant: return QStringLiteral("GRANRT");
    default: return QString();
    }
}

QString operationWord(TDBOperation operation)
{
    switch (operation) {
    case odbCreate: return QStringLiteral("CREATE");
    case odbAlter: return QStringLiteral("ALTER");
    case odbDrop: return QStringLiteral("DROP");
    case odbEmpty: return QStringLiteral("EMPTY");
    case odbRestore: return QStringLiteral("RESTORE");
    case odbEmptyCreate: return QStringLiteral("CREATE EMPTY");
    case odbEmptyDrop: return QStringLiteral("DROP EMPTY");
    case odbCommit: return QStringLiteral("COMMIT");
    case odbComment: return QStringLiteral("COMMENT");
    case odbDescription: return QStringLiteral("DESCRIPTION");
    case odbUpdate: return QStringLiteral("UPDATE");
    default: return QStringLiteral("-1");
    }
}

} // namespace qv
