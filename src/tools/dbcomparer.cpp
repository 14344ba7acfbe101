#include "dbcomparer.h"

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

// --------------------------------------------------------------- what belongs to views and triggers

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
TDBObject *findObject(TDBStructure &structure, TDBObjectType type, const QString &table, const QString &name)
{
    for (auto it = structure.objects.rbegin(); it != structure.objects.rend(); ++it)
        if (it->type == type && it->table == table && it->name == name)
            return &*it;
    return nullptr;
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
        owner = findObject(structure, dboTrigger, relname, str(cmd, "name"));
    else if (subtype == QLatin1String("AT_ColumnDefault"))
        owner = findObject(structure, dboView, QString(), relname);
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
    TDBObject *view = findObject(structure, dboView, QString(), str(obj(objects.first().toObject(), "RangeVar"), "relname"));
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
    return QStringLiteral("%1|%2|%3|%4").arg(QString::number(int(type)), table, name, identity);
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
{
    structure.clear();
    const QVector<ScriptStatement> statements = splitScript(script);
    auto log = [](const std::function<void(const QString &)> &f, const QString &text) {
        if (f)
            f(text);
    };
    int lastTable = -1;
    for (const ScriptStatement &st : statements) {
        Source src{st.text.toUtf8()};
        QJsonObject tree;
        try {
            tree = parseStatement(src.bytes);
        } catch (const std::exception &e) {
            log(OnErrorMessage, QStringLiteral("Line %1: %2").arg(QString::number(st.line + 1), QString::fromUtf8(e.what())));
            continue;
        }
        if (tree.isEmpty())
            continue;
        const QString kind = tree.begin().key();
        const QJsonObject node = tree.begin()->toObject();
        const QString text = st.text.trimmed() + QLatin1Char(';');
        TDBObject o;
        o.text = text;
        o.normalized = strippedText(tree);
        auto relation = [&](const QJsonObject &rel) {
            o.schema = str(rel, "schemaname");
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
            QJsonObject rest = node;
            rest.remove(QStringLiteral("tableElts"));
            o.normalized = strippedText(rest);
            structure.objects.append(o);
            lastTable = int(structure.objects.size()) - 1;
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
            structure.objects.append(o);
        } else if (kind == QLatin1String("CreateFunctionStmt")) {
            const bool procedure = node.value(QStringLiteral("is_procedure")).toBool();
            o.type = procedure ? dboProcedure : dboFunction;
            o.dropKeyword = procedure ? QStringLiteral("PROCEDURE") : QStringLiteral("FUNCTION");
            const QStringList fn = names(arr(node, "funcname"));
            o.name = fn.value(fn.size() - 1);
            o.schema = fn.size() > 1 ? fn.at(fn.size() - 2) : QString();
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
            structure.objects.append(o);
        } else if (kind == QLatin1String("AlterSeqStmt")) {
            // OWNED BY follows its table: it belongs to that table's creation
            if (lastTable >= 0)
                structure.objects[lastTable].text += QLatin1Char('\n') + text;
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
            o.schema = n.size() > 1 ? n.at(n.size() - 2) : QString();
            structure.objects.append(o);
        } else if (kind == QLatin1String("CompositeTypeStmt") || kind == QLatin1String("CreateEnumStmt")) {
            o.type = dboType;
            o.dropKeyword = QStringLiteral("TYPE");
            if (kind == QLatin1String("CompositeTypeStmt")) {
                o.name = relation(obj(node, "typevar"));
            } else {
                const QStringList n = names(arr(node, "typeName"));
                o.name = n.value(n.size() - 1);
                o.schema = n.size() > 1 ? n.at(n.size() - 2) : QString();
            }
            structure.objects.append(o);
        } else if (kind == QLatin1String("AlterTableStmt")) {
            if (attachToTriggerOrView(node, text, structure))
                continue;
            const QJsonArray cmds = arr(node, "cmds");
            if (cmds.size() != 1)
                continue;
            const QJsonObject cmd = obj(cmds.first().toObject(), "AlterTableCmd");
            if (str(cmd, "subtype") != QLatin1String("AT_AddConstraint"))
                continue;
            const QJsonObject k = obj(obj(cmd, "def"), "Constraint");
            o.type = constraintType(str(k, "contype"));
            o.table = relation(obj(node, "relation"));
            o.name = str(k, "conname");
            if (o.name.isEmpty())
                o.name = strippedText(k);
            structure.objects.append(o);
        } else if (kind == QLatin1String("CommentStmt")) {
            o.type = dboDescription;
            QJsonObject target = node;
            target.remove(QStringLiteral("comment"));
            o.name = strippedText(target);
            static const QRegularExpression literal(QStringLiteral("\\bIS\\s+(E?'(?:[^']|'')*'|NULL)\\s*;$"),
                                                    QRegularExpression::CaseInsensitiveOption |
                                                        QRegularExpression::DotMatchesEverythingOption);
            o.dropName = QString(text).replace(literal, QStringLiteral("IS NULL;"));
            o.relation = commentRelation(node);
            if (!node.contains(QStringLiteral("comment")))
                continue;   // COMMENT ... IS NULL removes, it creates nothing
            structure.objects.append(o);
        } else if (kind == QLatin1String("GrantStmt") && attachGrantToView(node, text, structure)) {
            continue;
        } else {
            if (OnDebugMessage)
                OnDebugMessage(QStringLiteral("Line %1: %2 skipped").arg(QString::number(st.line + 1), kind));
            continue;
        }
        if (structure.schema.isEmpty() && !structure.objects.last().schema.isEmpty())
            structure.schema = structure.objects.last().schema;
    }
    log(OnLogNextLine, QStringLiteral("%1 objects extracted").arg(structure.objects.size()));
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
        if (compared(o.type))
            src.insert(o.key(), &o);
    for (const TDBObject &o : target.objects)
        if (compared(o.type))
            tgt.insert(o.key(), &o);

    QSet<QString> recreated;   // dropped to be created again
    QSet<QString> newTables;   // tables the script creates
    const QSet<QString> rebuilt = viewsToRebuild(source, target);
    // comments that go away while their objects still stand
    for (const TDBObject &o : target.objects)
        if (o.type == dboDescription && !src.contains(o.key()))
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
        if (!compared(kind))
            continue;
        for (const TDBObject &o : source.objects) {
            if (o.type != kind)
                continue;
            const TDBObject *t = tgt.value(o.key());
            if (o.inTableText && newTables.contains(o.table))
                continue;   // created with its table
            const bool commentOfRemadeView = kind == dboDescription && remadeViews.contains(o.relation);
            if (!t || recreated.contains(o.key()) || commentOfRemadeView) {
                add(kind, odbCreate, displayName(o), o.text + o.grants);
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
