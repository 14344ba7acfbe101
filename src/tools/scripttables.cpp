/*
 * Reads a script's CREATE TABLE into the objects the server would make of it, and holds the
 * normalizing helpers those objects are compared with. readCreateTable walks the table's elements,
 * and readColumn splits each column into type, default, NOT NULL and other trees. readColumn also
 * moves keys written on the column out into table constraints, and expands a serial column into a
 * sequence with a nextval default. Unnamed keys, indexes and sequences get the names the server
 * would choose, derived from the names already taken in the schema. Each object's normalized text
 * is a stripped tree, so formatting, positions and the schema do not count.
 */
#include "scripttables.h"
#include "comparescript.h"
#include "scriptparsetree.h"

#include "platform/db/pgquote.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

namespace qv::scriptread {

using namespace parsetree;

QString Source::slice(int from, int to) const
{
    if (from < 0 || to <= from)
        return QString();
    // An empty or reversed range gives an empty string. Trailing commas are chopped along with the
    // space before them, so an element sliced up to the next one's position, such as "a int ,",
    // gives "a int".
    QString text = QString::fromUtf8(bytes.mid(from, to - from)).trimmed();
    while (text.endsWith(QLatin1Char(',')))
        text.chop(1), text = text.trimmed();
    return text;
}

// Any other kind, such as an exclusion constraint, falls back to dboConstraint.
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
    // Only a regclass cast of a string constant is rewritten. Example: with schema public,
    // 'public.t_id_seq'::regclass becomes 't_id_seq'::regclass, so a default read in one schema
    // equals the same default read in another. A name in a different schema keeps that schema, and
    // each part is quoted again.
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
        // A rewritten cast is returned without walking it any further.
        return out;
    }
    // Any other node has each of its children processed in turn.
    for (auto it = out.begin(); it != out.end(); ++it)
        *it = withoutOwnSchema(*it, schema);
    return out;
}

namespace {

// A constant as its text: {"A_Const": {"sval": {"sval": text}}}; booleans and NULL stay.
QJsonObject plainConstant(const QJsonObject &constant)
{
    QString text;
    // Example: an ival of 5 and a string '5' both become the string 5, so DEFAULT 5 and DEFAULT
    // '5' give the same tree. A fval keeps its digits as written.
    if (constant.contains(QStringLiteral("ival")))
        text = QString::number(obj(constant, "ival").value(QStringLiteral("ival")).toInteger());
    else if (constant.contains(QStringLiteral("fval")))
        text = str(obj(constant, "fval"), "fval");
    else if (constant.contains(QStringLiteral("sval")))
        text = str(obj(constant, "sval"), "sval");
    else
        return constant;
    return QJsonObject{{QStringLiteral("sval"), QJsonObject{{QStringLiteral("sval"), text}}}};
}

} // namespace

QJsonValue withPlainConstants(const QJsonValue &value)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(withPlainConstants(v));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject out = value.toObject();
    // Children are made plain first, so constants nested inside a call or an expression are
    // reached.
    for (auto it = out.begin(); it != out.end(); ++it)
        *it = withPlainConstants(*it);
    if (out.contains(QStringLiteral("A_Const"))) {
        const QJsonObject constant = obj(out, "A_Const");
        // a regclass literal keeps its cast: it names a relation, not a text
        out.insert(QStringLiteral("A_Const"), plainConstant(constant));
        return out;
    }
    const QJsonObject cast = obj(out, "TypeCast");
    const QStringList type = names(arr(obj(cast, "typeName"), "names"));
    // A constant cast to any named type except regclass is replaced by the constant itself, so
    // '0'::integer compares as the constant '0'. A cast with no type names, or to regclass, is
    // kept.
    if (obj(cast, "arg").contains(QStringLiteral("A_Const")) && !(type.isEmpty() || type.last() == QLatin1String("regclass")))
        return cast.value(QStringLiteral("arg"));
    return out;
}

namespace {

// The number a sequence option gives (Integer, or Float for what does not fit 32 bits).
std::optional<qint64> optionNumber(const QJsonObject &defElem)
{
    // A missing option gives nullopt, and so does a Float text that does not parse as a 64-bit
    // integer; the caller's default then applies.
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

} // namespace

QString sequenceSettings(const QJsonObject &createSequence)
{
    QHash<QString, QJsonObject> options;
    // Options are keyed by name, and a repeated option keeps the last one written.
    for (const QJsonValue &v : arr(createSequence, "options")) {
        const QJsonObject d = obj(v.toObject(), "DefElem");
        options.insert(str(d, "defname"), d);
    }
    const QStringList asType = names(arr(obj(obj(options.value(QStringLiteral("as")), "arg"), "TypeName"), "names"));
    const QString type = asType.isEmpty() ? QStringLiteral("int8") : asType.last();
    // The last name of the AS type is matched against int2 and int4. Any other type gets the
    // 64-bit bounds, and without AS the type is int8.
    const qint64 typeMax = type == QLatin1String("int2")   ? 32767
                           : type == QLatin1String("int4") ? 2147483647
                                                           : std::numeric_limits<qint64>::max();
    const qint64 typeMin = type == QLatin1String("int2")   ? -32768
                           : type == QLatin1String("int4") ? -2147483648LL
                                                           : std::numeric_limits<qint64>::min();
    auto number = [&](const char *name) { return optionNumber(options.value(QLatin1String(name))); };
    const qint64 increment = number("increment").value_or(1);
    // Bounds that are not written take the server's defaults, which depend on the increment's
    // sign. Ascending runs from 1 to the type's maximum and descending from the type's minimum to
    // -1. start is the low end when ascending and the high end when descending.
    const qint64 min = number("minvalue").value_or(increment > 0 ? 1 : typeMin);
    const qint64 max = number("maxvalue").value_or(increment > 0 ? typeMax : -1);
    const qint64 start = number("start").value_or(increment > 0 ? min : max);
    const qint64 cache = number("cache").value_or(1);
    const QJsonObject cycleArg = obj(options.value(QStringLiteral("cycle")), "arg");
    // CYCLE reads as a Boolean true. A cycle written as an Integer counts when it is non-zero.
    const bool cycle = obj(cycleArg, "Boolean").value(QStringLiteral("boolval")).toBool() ||
                       obj(cycleArg, "Integer").value(QStringLiteral("ival")).toInt() != 0;
    QStringList parts{type};
    for (qint64 n : {increment, min, max, start, cache})
        parts << QString::number(n);
    parts << (cycle ? QStringLiteral("cycle") : QStringLiteral("no cycle"));
    // Example: CREATE SEQUENCE s AS int4 with nothing else gives int4|1|1|2147483647|1|1|no cycle.
    // So two sequences compare equal whether their defaults are written out or left out.
    return parts.join(QLatin1Char('|'));
}

QJsonObject identityTree(const QJsonObject &constraint)
{
    // the options of its sequence are left out, as one script writes them all and another only
    // those that differ from the defaults
    return QJsonObject{{QStringLiteral("contype"), QStringLiteral("CONSTR_IDENTITY")},
                       {QStringLiteral("generated_when"), constraint.value(QStringLiteral("generated_when"))}};
}

QString identityText(const QJsonObject &constraint)
{
    // An option's number is a Float's digits as written, or an Integer's value.
    auto number = [](const QJsonObject &arg) {
        if (arg.contains(QStringLiteral("Float")))
            return str(obj(arg, "Float"), "fval");
        return QString::number(obj(arg, "Integer").value(QStringLiteral("ival")).toInteger());
    };
    QStringList options;
    for (const QJsonValue &v : arr(constraint, "options")) {
        const QJsonObject d = obj(v.toObject(), "DefElem");
        const QString name = str(d, "defname");
        const QJsonObject arg = obj(d, "arg");
        // Only the sequence's own name is kept; its schema is dropped.
        if (name == QLatin1String("sequence_name")) {
            const QStringList n = names(arr(obj(arg, "List"), "items"));
            if (!n.isEmpty())
                options << QStringLiteral("SEQUENCE NAME ") + quoteIdent(n.last());
        } else if (name == QLatin1String("as")) {
            options << QStringLiteral("AS ") + typeNameText(obj(arg, "TypeName"));
        } else if (name == QLatin1String("start")) {
            options << QStringLiteral("START WITH ") + number(arg);
        } else if (name == QLatin1String("increment")) {
            options << QStringLiteral("INCREMENT BY ") + number(arg);
        } else if (name == QLatin1String("minvalue") || name == QLatin1String("maxvalue")) {
            // A minvalue or maxvalue without an argument becomes NO MINVALUE or NO MAXVALUE.
            options << (arg.isEmpty() ? QStringLiteral("NO ") + name.toUpper() : name.toUpper() + QLatin1Char(' ') + number(arg));
        } else if (name == QLatin1String("cache")) {
            options << QStringLiteral("CACHE ") + number(arg);
        } else if (name == QLatin1String("cycle")) {
            options << (obj(arg, "Boolean").value(QStringLiteral("boolval")).toBool() ? QStringLiteral("CYCLE")
                                                                                        : QStringLiteral("NO CYCLE"));
        }
    }
    // A generated_when of "a" means ALWAYS, and any other value is written BY DEFAULT. Options
    // follow in the order written, as in GENERATED ALWAYS AS IDENTITY (START WITH 10 INCREMENT BY
    // 2).
    QString text = str(constraint, "generated_when") == QLatin1String("a") ? QStringLiteral("GENERATED ALWAYS AS IDENTITY")
                                                                           : QStringLiteral("GENERATED BY DEFAULT AS IDENTITY");
    if (!options.isEmpty())
        text += QStringLiteral(" (") + options.join(QLatin1Char(' ')) + QLatin1Char(')');
    return text;
}

// ------------------------------------------------------------------ names the server chooses

namespace {

constexpr int kNameBytes = 63;   // the server's longest name

// The first `bytes` bytes of a UTF-8 name, never cutting a character.
QByteArray clipped(const QByteArray &name, int bytes)
{
    // Stepping back over continuation bytes (10xxxxxx) ends the cut at a character's first byte.
    // Example: "abé" is a, b and two bytes for é; asked for 3 bytes, byte 3 continues é, so "ab"
    // is returned.
    while (bytes > 0 && bytes < name.size() && (uchar(name.at(bytes)) & 0xC0) == 0x80)
        --bytes;
    return name.left(bytes);
}

QString objectName(const QString &name1, const QString &name2, const QString &label)
{
    const QByteArray n1 = name1.toUtf8(), n2 = name2.toUtf8(), l = label.toUtf8();
    // overhead is what follows name1 besides name2 itself: one underscore before name2 when there
    // is one, and the label's bytes plus one underscore.
    const int overhead = (n2.isEmpty() ? 0 : 1) + (l.isEmpty() ? 0 : int(l.size()) + 1);
    int c1 = int(n1.size()), c2 = int(n2.size());
    // The longer of the two names loses a byte at a time until everything fits in 63 bytes, and on
    // a tie name2 is shortened. Example: name1 of 62 bytes, name2 "id" and label "seq" give
    // overhead 5, so name1 is cut to 56 bytes for a 63-byte name.
    while (c1 + c2 > kNameBytes - overhead) {
        if (c1 > c2)
            --c1;
        else
            --c2;
    }
    // Each cut is clipped again to a character's start, so the result can be shorter than 63
    // bytes.
    QByteArray name = clipped(n1, c1);
    if (!n2.isEmpty())
        name += '_' + clipped(n2, c2);
    if (!l.isEmpty())
        name += '_' + l;
    return QString::fromUtf8(name);
}

// Column names joined by "_", as the server adds them to a key's or an index's name.
QString namesAddition(const QStringList &columns)
{
    // Example: columns a and b give a_b. A joined name longer than 63 bytes is cut at a character
    // boundary.
    return QString::fromUtf8(clipped(columns.join(QLatin1Char('_')).toUtf8(), kNameBytes));
}

QStringList stringList(const QJsonArray &list) { return names(list); }

QJsonArray stringNodes(const QStringList &list)
{
    QJsonArray out;
    for (const QString &s : list)
        out.append(QJsonObject{{QStringLiteral("String"), QJsonObject{{QStringLiteral("sval"), s}}}});
    return out;
}

// The distinct column names an expression names.
void collectColumns(const QJsonValue &value, QStringList &columns)
{
    if (value.isArray()) {
        for (const QJsonValue &v : value.toArray())
            collectColumns(v, columns);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.key() == QLatin1String("ColumnRef")) {
            // The column is the reference's last field, so t.a and a both give a. A star reference
            // adds nothing.
            const QJsonArray fields = arr(it->toObject(), "fields");
            if (!fields.isEmpty() && !fields.last().toObject().contains(QStringLiteral("A_Star")) &&
                !columns.contains(sval(fields.last())))
                columns << sval(fields.last());
        } else {
            collectColumns(*it, columns);
        }
    }
}

// The columns of an exclusion constraint or an index, as the server names it after them: a
// column's name, an expression's function name, else "expr".
QStringList indexColumnNames(const QJsonArray &elements)
{
    QStringList out;
    for (const QJsonValue &v : elements) {
        QJsonObject e = v.toObject();
        if (e.contains(QStringLiteral("List")))   // exclusion: (element, operator)
            e = arr(obj(e, "List"), "items").first().toObject();
        const QJsonObject elem = obj(e, "IndexElem");
        if (elem.contains(QStringLiteral("name")))
            out << str(elem, "name");
        else if (obj(elem, "expr").contains(QStringLiteral("FuncCall")))
            out << names(arr(obj(obj(elem, "expr"), "FuncCall"), "funcname")).last();
        else
            out << QStringLiteral("expr");
    }
    return out;
}

} // namespace

QString serverChosenName(const QString &name1, const QString &name2, const QString &label, const QSet<QString> &taken)
{
    // Pass 0 tries the label itself, and later passes append 1, 2 and so on to it. Example: with
    // t_pkey taken, t_pkey1 is returned.
    for (int pass = 0;; ++pass) {
        const QString name = objectName(name1, name2, pass ? label + QString::number(pass) : label);
        if (!taken.contains(name))
            return name;
    }
}

QString constraintName(QJsonObject &constraint, const QString &table, QSet<QString> &taken)
{
    // A written name is kept. A chosen name is also written into the constraint as conname, so the
    // normalized tree carries it.
    QString name = str(constraint, "conname");
    if (name.isEmpty()) {
        const QString contype = str(constraint, "contype");
        if (contype == QLatin1String("CONSTR_PRIMARY")) {
            name = serverChosenName(table, QString(), QStringLiteral("pkey"), taken);
        } else if (contype == QLatin1String("CONSTR_UNIQUE")) {
            name = serverChosenName(table, namesAddition(stringList(arr(constraint, "keys"))), QStringLiteral("key"), taken);
        } else if (contype == QLatin1String("CONSTR_FOREIGN")) {
            name = serverChosenName(table, namesAddition(stringList(arr(constraint, "fk_attrs"))), QStringLiteral("fkey"), taken);
        } else if (contype == QLatin1String("CONSTR_EXCLUSION")) {
            name = serverChosenName(table, namesAddition(indexColumnNames(arr(constraint, "exclusions"))),
                                    QStringLiteral("excl"), taken);
        } else {
            // a check names its column when it reads one column alone
            QStringList columns;
            collectColumns(constraint.value(QStringLiteral("raw_expr")), columns);
            // Example: CHECK (price > 0) on table t gives t_price_check. A check that reads two
            // columns, or none, gives t_check.
            name = serverChosenName(table, columns.size() == 1 ? columns.first() : QString(), QStringLiteral("check"), taken);
        }
        constraint.insert(QStringLiteral("conname"), name);
    }
    // The name is taken whether it was written or chosen, so a later unnamed constraint of the
    // same statement gets a different one.
    taken.insert(name);
    return name;
}

QString indexName(QJsonObject &indexStatement, const QString &table, QSet<QString> &taken)
{
    QString name = str(indexStatement, "idxname");
    if (name.isEmpty()) {
        // Example: an unnamed index on t (lower(email), id) is named t_lower_id_idx.
        name = serverChosenName(table, namesAddition(indexColumnNames(arr(indexStatement, "indexParams"))),
                                QStringLiteral("idx"), taken);
        indexStatement.insert(QStringLiteral("idxname"), name);
    }
    taken.insert(name);
    return name;
}

QSet<QString> namesTaken(const TDBStructure &structure, const QString &schema)
{
    QSet<QString> taken;
    for (const TDBObject &o : structure.objects)
        if (o.schema == schema && o.type != dboDescription)
            taken.insert(o.name);
    return taken;
}

// ------------------------------------------------------------------ CREATE TABLE

namespace {

// A change of a statement's text: the bytes from `start` to `end` become `text`.
struct Edit {
    int start = 0, end = 0;
    QByteArray text;
};

// The bytes from `from` to `to` of the statement with the edits inside that range made.
QByteArray edited(const QByteArray &bytes, int from, int to, QVector<Edit> edits)
{
    // Edits are made from the last start backwards, so a replacement that changes length does not
    // move the offsets of the edits still to come. Offsets count from the start of the whole
    // statement, and edits outside from..to are dropped.
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.start > b.start; });
    QByteArray out = bytes.mid(from, to - from);
    for (const Edit &e : edits)
        if (e.start >= from && e.end <= to)
            out.replace(e.start - from, e.end - e.start, e.text);
    return out;
}

// The integer type a serial type stands for ("" for any other type).
QString serialBase(const QJsonObject &typeName)
{
    QStringList n = names(arr(typeName, "names"));
    // pg_catalog.serial is read as serial. A %TYPE reference or an array of serial is not a serial
    // column.
    if (n.size() == 2 && n.first() == QLatin1String("pg_catalog"))
        n.removeFirst();
    if (n.size() != 1 || typeName.value(QStringLiteral("pct_type")).toBool() || typeName.contains(QStringLiteral("arrayBounds")))
        return QString();
    static const QHash<QString, QString> bases{
        {QStringLiteral("serial"), QStringLiteral("integer")},      {QStringLiteral("serial4"), QStringLiteral("integer")},
        {QStringLiteral("bigserial"), QStringLiteral("bigint")},    {QStringLiteral("serial8"), QStringLiteral("bigint")},
        {QStringLiteral("smallserial"), QStringLiteral("smallint")}, {QStringLiteral("serial2"), QStringLiteral("smallint")}};
    // Any other name gives an empty string, and so does a serial qualified with any other schema.
    return bases.value(n.first());
}

// A key written on a column: its constraint as written and where its text is.
struct ColumnKey {
    QJsonObject constraint;
    int start = 0, end = 0;
};

// A column as its CREATE TABLE writes it, read as the server reads it.
struct ColumnRead {
    TDBColumn column;
    QVector<ColumnKey> keys;   // PRIMARY KEY, UNIQUE, REFERENCES, CHECK written on it
    QString serialBase;        // the integer type of a serial column ("" = not serial)
    QString sequence;          // the sequence the server makes for a serial column
    QVector<Edit> tableEdits;  // how the table's text writes it (a serial type written out)
};

bool isKey(const QString &contype)
{
    return contype == QLatin1String("CONSTR_PRIMARY") || contype == QLatin1String("CONSTR_UNIQUE") ||
           contype == QLatin1String("CONSTR_FOREIGN") || contype == QLatin1String("CONSTR_CHECK");
}

// DEFERRABLE, INITIALLY DEFERRED... written after a key on a column: part of that key.
bool isKeyAttribute(const QString &contype) { return contype.startsWith(QLatin1String("CONSTR_ATTR_")); }

// Whether a CREATE TABLE's elements leave the server a name to choose: an unnamed constraint, a
// serial column's sequence.
bool choosesNames(const QJsonArray &elts)
{
    auto unnamed = [](const QJsonObject &k) {
        const QString contype = str(k, "contype");
        // Exclusion constraints count here, although isKey leaves them out.
        return str(k, "conname").isEmpty() && (isKey(contype) || contype == QLatin1String("CONSTR_EXCLUSION"));
    };
    for (const QJsonValue &e : elts) {
        const QJsonObject element = e.toObject();
        // An element that is not a Constraint gives an empty object, and its empty contype is no
        // key.
        if (unnamed(obj(element, "Constraint")))
            return true;
        const QJsonObject column = obj(element, "ColumnDef");
        if (column.isEmpty())
            continue;
        // A serial column always leaves the server its sequence's name to choose.
        if (!serialBase(obj(column, "typeName")).isEmpty())
            return true;
        for (const QJsonValue &k : arr(column, "constraints"))
            if (unnamed(obj(k.toObject(), "Constraint")))
                return true;
    }
    return false;
}

void addKeyAttribute(QJsonObject &key, const QString &contype)
{
    // Other attributes, such as NOT DEFERRABLE or INITIALLY IMMEDIATE, leave the key as it is.
    if (contype == QLatin1String("CONSTR_ATTR_DEFERRABLE"))
        key.insert(QStringLiteral("deferrable"), true);
    else if (contype == QLatin1String("CONSTR_ATTR_DEFERRED"))
        key.insert(QStringLiteral("initdeferred"), true);
}

ColumnRead readColumn(const QJsonObject &def, const Source &src, int end, const QString &schema, const QString &table,
                      QSet<QString> &taken)
{
    ColumnRead read;
    TDBColumn &c = read.column;
    c.name = str(def, "colname");
    const QJsonObject typeName = obj(def, "typeName");
    c.typeTree = stripped(typeName).toObject();
    // typeEnd starts at the column's end and is pulled back to the first constraint's position, so
    // the type's text stops before NOT NULL, DEFAULT and the rest.
    int typeEnd = end;
    const QJsonArray constraints = arr(def, "constraints");
    QJsonArray others;
    QVector<Edit> columnEdits;
    for (int i = 0; i < constraints.size(); ++i) {
        const QJsonObject k = obj(constraints.at(i).toObject(), "Constraint");
        typeEnd = std::min(typeEnd, loc(k) >= 0 ? loc(k) : typeEnd);
        // Each constraint's text runs to the next constraint's position, or to the column's end
        // for the last one. A missing position also falls back to the end.
        const int next = i + 1 < constraints.size() ? loc(obj(constraints.at(i + 1).toObject(), "Constraint")) : end;
        const int kEnd = next >= 0 ? next : end;
        const QString contype = str(k, "contype");
        if (contype == QLatin1String("CONSTR_NOTNULL")) {
            c.notNull = true;
        } else if (contype == QLatin1String("CONSTR_DEFAULT")) {
            QString text = src.slice(loc(k), kEnd);
            // The text keeps what follows DEFAULT as written, for the script, while the tree is
            // what gets compared.
            text.remove(QRegularExpression(QStringLiteral("^DEFAULT\\s+"), QRegularExpression::CaseInsensitiveOption));
            c.defaultText = text;
            c.defaultTree = withPlainConstants(stripped(obj(k, "raw_expr"))).toObject();
        } else if (contype == QLatin1String("CONSTR_IDENTITY")) {
            others.append(identityTree(k));
            c.notNull = true;   // the server makes an identity column NOT NULL
        } else if (isKey(contype) && loc(k) >= 0) {
            read.keys.append({k, loc(k), kEnd});
            if (contype == QLatin1String("CONSTR_PRIMARY"))
                c.notNull = true;   // so does a primary key
        } else if (isKeyAttribute(contype) && !read.keys.isEmpty() && read.keys.last().end == loc(k)) {
            addKeyAttribute(read.keys.last().constraint, contype);
            read.keys.last().end = kEnd;
        } else if (contype != QLatin1String("CONSTR_NULL")) {
            others.append(stripped(k));
        }
    }
    if (def.contains(QStringLiteral("collClause")))
        typeEnd = std::min(typeEnd, loc(obj(def, "collClause")));
    c.typeText = src.slice(loc(typeName), typeEnd);
    for (const ColumnKey &key : read.keys)
        columnEdits.append({key.start, key.end, QByteArray(" ")});   // made by constraints of their own
    read.serialBase = serialBase(typeName);
    if (!read.serialBase.isEmpty()) {
        // what the server makes of it: an integer column, NOT NULL, numbered by the sequence it owns
        const QByteArray typeWritten = c.typeText.toUtf8();
        // The sequence is named after the table and column with seq, as the server chooses it, and
        // taken so that no later serial column or constraint reuses the name. Example: id serial
        // in table t gives t_id_seq.
        const QString sequence = read.sequence = serverChosenName(table, c.name, QStringLiteral("seq"), taken);
        taken.insert(sequence);
        const QString nextval = QStringLiteral("nextval(") + quoteLiteral(qualified(schema, sequence)) + QStringLiteral("::regclass)");
        // Parsing a one-column CREATE TABLE written with the base type and the nextval default
        // gives the type and default trees the server's parser makes for the expanded column. The
        // column then compares equal with one written out that way.
        const QJsonObject parsed = parseStatement((QStringLiteral("CREATE TABLE t (c ") + read.serialBase +
                                                   QStringLiteral(" DEFAULT ") + nextval + QLatin1Char(')'))
                                                      .toUtf8());
        const QJsonObject column = obj(arr(obj(parsed, "CreateStmt"), "tableElts").first().toObject(), "ColumnDef");
        c.typeTree = stripped(obj(column, "typeName")).toObject();
        // The default's own schema is taken out, as for any other default.
        c.defaultTree = withPlainConstants(withoutOwnSchema(
                                               stripped(obj(obj(arr(column, "constraints").first().toObject(), "Constraint"), "raw_expr")),
                                               schema))
                            .toObject();
        c.defaultText = nextval;
        c.typeText = read.serialBase;
        c.notNull = true;
        // The edit replaces just the bytes of the type as written, such as serial, with integer
        // DEFAULT nextval(...) NOT NULL. It is made in the column's text and in the table's, using
        // offsets into the whole statement.
        const Edit written{loc(typeName), loc(typeName) + int(typeWritten.size()),
                           (read.serialBase + QStringLiteral(" DEFAULT ") + nextval + QStringLiteral(" NOT NULL")).toUtf8()};
        columnEdits.append(written);
        read.tableEdits.append(written);
    }
    // The column's text is its slice up to the next element, with its keys blanked out and a
    // serial type expanded.
    const QByteArray columnText = edited(src.bytes, loc(def), end, columnEdits);
    c.text = Source{columnText}.slice(0, int(columnText.size()));
    QJsonObject rest = def;
    // What is left of the ColumnDef is compared as the other tree, holding only the kept
    // constraints, identity included.
    for (const char *k : {"colname", "typeName", "constraints", "location", "is_local"})
        rest.remove(QLatin1String(k));
    rest.insert(QStringLiteral("constraints"), others);
    c.otherTree = stripped(rest).toObject();
    return read;
}

// The key columns of a table's primary key made so far ({} when it has none).
QStringList primaryKeyOf(const TDBStructure &structure, const QVector<TDBObject> &pending, const QString &schema,
                         const QString &table)
{
    auto keysOf = [&](const TDBObject &o) {
        // A key's columns are read back from its normalized JSON, which keeps the keys list.
        const QJsonObject tree = QJsonDocument::fromJson(o.normalized.toUtf8()).object();
        return stringList(arr(tree, "keys"));
    };
    // The statement's own constraints are searched first, so a table that references its own
    // primary key finds it.
    for (const TDBObject &o : pending)
        if (o.type == dboPKey && o.table == table)
            return keysOf(o);
    for (const TDBObject &o : structure.objects)
        if (o.type == dboPKey && o.schema == schema && o.table == table)
            return keysOf(o);
    return {};
}

// A key written on a column as the table constraint the server makes of it: its column
// named, a REFERENCES without columns given the referenced primary key's. Returns its text
// after ADD CONSTRAINT's name.
QString asTableConstraint(QJsonObject &k, const QString &column, const QString &written, const TDBStructure &structure,
                          const QVector<TDBObject> &pending, const SchemaOf &schemaOf)
{
    QString text = written;
    // A CONSTRAINT name prefix, quoted or not, is removed, because the caller writes the name
    // after ADD CONSTRAINT.
    text.remove(QRegularExpression(QStringLiteral("^CONSTRAINT\\s+(\"([^\"]|\"\")*\"|\\S+)\\s+"),
                                   QRegularExpression::CaseInsensitiveOption));
    const QString contype = str(k, "contype");
    const QString quoted = QStringLiteral("(") + quoteIdent(column) + QStringLiteral(")");
    if (contype == QLatin1String("CONSTR_PRIMARY") || contype == QLatin1String("CONSTR_UNIQUE")) {
        // The column is written into the tree's keys and into the text after PRIMARY KEY or
        // UNIQUE, including any NULLS [NOT] DISTINCT. So id PRIMARY KEY becomes PRIMARY KEY (id),
        // the form a table constraint takes.
        k.insert(QStringLiteral("keys"), stringNodes({column}));
        static const QRegularExpression head(QStringLiteral("^(PRIMARY\\s+KEY|UNIQUE(\\s+NULLS\\s+(NOT\\s+)?DISTINCT)?)"),
                                             QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = head.match(text);
        text.insert(int(m.capturedEnd()), QLatin1Char(' ') + quoted);
    } else if (contype == QLatin1String("CONSTR_FOREIGN")) {
        k.insert(QStringLiteral("fk_attrs"), stringNodes({column}));
        // A REFERENCES without columns gets the referenced table's primary key columns, so its
        // tree equals one written with them. If no such key has been made so far, reading stops
        // with an error.
        if (arr(k, "pk_attrs").isEmpty()) {
            const QJsonObject pk = obj(k, "pktable");
            const QString pkSchema = schemaOf(str(pk, "schemaname"));
            const QString pkTable = str(pk, "relname");
            const QStringList keys = primaryKeyOf(structure, pending, pkSchema, pkTable);
            if (keys.isEmpty())
                throw std::runtime_error(QStringLiteral("REFERENCES %1 names no columns, and the script makes no primary key "
                                                        "of that table before it; name the referenced columns")
                                             .arg(qualified(pkSchema, pkTable))
                                             .toStdString());
            k.insert(QStringLiteral("pk_attrs"), stringNodes(keys));
        }
        // Example: REFERENCES u on column c becomes FOREIGN KEY (c) REFERENCES u.
        text = QStringLiteral("FOREIGN KEY ") + quoted + QLatin1Char(' ') + text;
    }
    return text;
}

// A table's constraint: an object of its own, written in the table's text.
TDBObject constraintObject(QJsonObject k, const QString &schema, const QString &table, const QString &text,
                           QSet<QString> &taken)
{
    TDBObject o;
    o.type = constraintType(str(k, "contype"));
    o.schema = schema;
    o.table = table;
    // A check's expression is compared with plain constants, so CHECK (n > '0') and CHECK (n > 0)
    // agree.
    if (o.type == dboCheck)
        k.insert(QStringLiteral("raw_expr"), withPlainConstants(k.value(QStringLiteral("raw_expr"))));
    o.name = constraintName(k, table, taken);
    // The normalized text is taken after naming, so it includes the chosen conname.
    o.normalized = strippedText(k);
    o.text = QStringLiteral("ALTER TABLE ") + qualified(schema, table) + QStringLiteral(" ADD CONSTRAINT ") + quoteIdent(o.name) +
             QLatin1Char(' ') + text + QLatin1Char(';');
    o.inTableText = true;
    return o;
}

} // namespace

void readCreateTable(const QJsonObject &node, const Source &src, TDBObject table, TDBStructure &structure,
                     const SchemaOf &schemaOf)
{
    const QJsonObject rel = obj(node, "relation");
    const QJsonArray elts = arr(node, "tableElts");
    // The element list runs from the first bracket after the table's name to that bracket's match.
    // Without a match, the rest of the text is used.
    const int open = src.bytes.indexOf('(', loc(rel) + 1);
    int close = closingBracket(src.bytes, open >= 0 ? open : 0);
    if (close < 0)
        close = src.bytes.size();
    // the names taken are read only when the server chooses one: a dump names everything, and
    // reading them all for each table would cost the square of the tables
    QSet<QString> taken = choosesNames(elts) ? namesTaken(structure, table.schema) : QSet<QString>();
    // The table's own name is taken, so no chosen name can equal it.
    taken.insert(table.name);
    QVector<TDBObject> constraints, sequences;
    QVector<Edit> tableEdits;
    QStringList keyColumns;   // the primary key's: NOT NULL
    auto keyOf = [&](const QJsonObject &k) {
        if (str(k, "contype") == QLatin1String("CONSTR_PRIMARY"))
            keyColumns << stringList(arr(k, "keys"));
    };
    QVector<std::pair<QJsonObject, QString>> tableConstraints;
    for (int i = 0; i < elts.size(); ++i) {
        const QJsonObject e = elts.at(i).toObject();
        // Each element is an object with one key, ColumnDef or Constraint, whose value holds the
        // node.
        const QJsonObject inner = e.begin()->toObject();
        // An element's text ends where the next element starts, or at the closing bracket for the
        // last one.
        const int next = i + 1 < elts.size() ? loc(elts.at(i + 1).toObject().begin()->toObject()) : close;
        const int end = next >= 0 ? next : close;
        if (e.begin().key() == QLatin1String("ColumnDef")) {
            ColumnRead read = readColumn(inner, src, end, table.schema, table.name, taken);
            // Keys written on a column are named and made as they are met, before any table
            // constraint. A REFERENCES looking for a primary key can see the constraints made so
            // far.
            for (ColumnKey &key : read.keys) {
                QJsonObject k = key.constraint;
                const QString text = asTableConstraint(k, read.column.name, src.slice(key.start, key.end), structure,
                                                       constraints, schemaOf);
                keyOf(k);
                constraints.append(constraintObject(k, table.schema, table.name, text, taken));
            }
            // A serial column gives a sequence object: created AS the base type, normalized as its
            // sequence settings, and owned by the column through its OWNED BY statement.
            if (!read.serialBase.isEmpty()) {
                TDBObject s;
                s.type = dboSequence;
                s.dropKeyword = QStringLiteral("SEQUENCE");
                s.schema = table.schema;
                s.name = read.sequence;
                const QString qualifiedName = qualified(table.schema, s.name);
                s.text = QStringLiteral("CREATE SEQUENCE ") + qualifiedName + QStringLiteral(" AS ") + read.serialBase + QLatin1Char(';');
                // Example: AS integer parses to int4 and gives int4|1|1|2147483647|1|1|no cycle.
                s.normalized = sequenceSettings(obj(parseStatement(s.text.toUtf8()), "CreateSeqStmt"));
                s.ownerTable = table.name;
                s.ownerColumn = read.column.name;
                s.ownedByText = QStringLiteral("ALTER SEQUENCE ") + qualifiedName + QStringLiteral(" OWNED BY ") +
                                qualified(table.schema, table.name) + QLatin1Char('.') + quoteIdent(read.column.name) +
                                QLatin1Char(';');
                sequences.append(s);
                tableEdits += read.tableEdits;
            }
            table.columns.append(read.column);
        } else if (e.begin().key() == QLatin1String("Constraint")) {
            // Table constraints are kept with their text and named only after every column's keys.
            tableConstraints.append({inner, src.slice(loc(inner), end)});
        } else {
            throw std::runtime_error(QStringLiteral("a CREATE TABLE with %1 (LIKE, ...) is not read; write its columns out")
                                         .arg(e.begin().key())
                                         .toStdString());
        }
    }
    // table constraints are named after the columns' own, as the server names them
    for (auto &[k, written] : tableConstraints) {
        keyOf(k);
        QString text = written;
        text.remove(QRegularExpression(QStringLiteral("^CONSTRAINT\\s+(\"([^\"]|\"\")*\"|\\S+)\\s+"),
                                       QRegularExpression::CaseInsensitiveOption));
        constraints.append(constraintObject(k, table.schema, table.name, text, taken));
    }
    for (TDBColumn &c : table.columns) {
        // Every default loses its own schema once all columns are read; a serial's default has
        // already lost it.
        c.defaultTree = withoutOwnSchema(c.defaultTree, table.schema).toObject();
        // Columns of the primary key are NOT NULL, as the server makes them, whether the key was
        // written on a column or as a table constraint.
        if (keyColumns.contains(c.name))
            c.notNull = true;
    }
    // The table's text is rewritten only when a serial type was expanded; otherwise it stays as
    // the caller set it.
    if (!tableEdits.isEmpty())
        table.text = QString::fromUtf8(edited(src.bytes, 0, int(src.bytes.size()), tableEdits)).trimmed() + QLatin1Char(';');
    // Each sequence's OWNED BY follows the table, because the owning column must exist when
    // ownership is set.
    for (const TDBObject &s : sequences)
        table.text += QLatin1Char('\n') + s.ownedByText;
    QJsonObject rest = node;
    // The elements are left out of the table's normalized text. The columns are kept in
    // table.columns, and the constraints as objects of their own.
    rest.remove(QStringLiteral("tableElts"));
    table.normalized = strippedText(rest);
    // Sequences come before the table and the constraints after it, which is the order their
    // statements can run in.
    structure.objects += sequences;
    structure.objects.append(std::move(table));
    structure.objects += constraints;
}

} // namespace qv::scriptread
