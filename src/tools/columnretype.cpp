#include "columnretype.h"
#include "scriptparsetree.h"

#include "platform/db/pgquote.h"

#include <QHash>
#include <limits>

namespace qv {

using namespace parsetree;

namespace {

constexpr int kUnlimited = std::numeric_limits<int>::max();

// The type's own name (its last part) and its modifiers as numbers.
QString baseName(const QJsonObject &typeTree)
{
    const QStringList n = names(arr(typeTree, "names"));
    return n.isEmpty() ? QString() : n.last();
}

QList<int> modifiers(const QJsonObject &typeTree)
{
    QList<int> out;
    for (const QJsonValue &v : arr(typeTree, "typmods")) {
        const QJsonObject constant = obj(v.toObject(), "A_Const");
        out << obj(constant, "ival").value(QStringLiteral("ival")).toInt();
    }
    return out;
}

bool isArray(const QJsonObject &typeTree) { return !arr(typeTree, "arrayBounds").isEmpty(); }

// What a value of a numeric type holds: digits before the point, after it, and in all.
struct Digits {
    int whole = kUnlimited, fraction = kUnlimited, significant = kUnlimited;
};

std::optional<Digits> numericDigits(const QString &name, const QList<int> &mods)
{
    static const QHash<QString, int> integers{{QStringLiteral("int2"), 5}, {QStringLiteral("int4"), 10},
                                              {QStringLiteral("int8"), 19}};
    if (integers.contains(name)) {
        const int d = integers.value(name);
        return Digits{d, 0, d};
    }
    if (name == QLatin1String("float4"))
        return Digits{38, kUnlimited, 6};
    if (name == QLatin1String("float8"))
        return Digits{308, kUnlimited, 15};
    if (name == QLatin1String("numeric")) {
        if (mods.isEmpty())
            return Digits{};
        const int scale = mods.value(1, 0);
        return Digits{mods.first() - scale, scale, mods.first()};
    }
    return std::nullopt;
}

// The length a string or bit string type holds (kUnlimited when none); nullopt for others.
std::optional<int> lengthLimit(const QString &name, const QList<int> &mods)
{
    static const QStringList lengthTypes{QStringLiteral("text"), QStringLiteral("varchar"), QStringLiteral("bpchar"),
                                         QStringLiteral("bit"), QStringLiteral("varbit")};
    if (!lengthTypes.contains(name))
        return std::nullopt;
    return mods.isEmpty() ? kUnlimited : mods.first();
}

bool isTimestamp(const QString &name)
{
    return name == QLatin1String("timestamp") || name == QLatin1String("timestamptz");
}

// The fractional digits of seconds a date and time type keeps (6 unless written); nullopt for others.
std::optional<int> secondsPrecision(const QString &name, const QList<int> &mods)
{
    static const QStringList timed{QStringLiteral("timestamp"), QStringLiteral("timestamptz"), QStringLiteral("time"),
                                   QStringLiteral("timetz"), QStringLiteral("interval")};
    if (!timed.contains(name))
        return std::nullopt;
    // interval's first modifier may be its fields: its precision is then the last one
    if (name == QLatin1String("interval"))
        return mods.size() == 2 ? mods.last() : 6;
    return mods.isEmpty() ? 6 : mods.first();
}

} // namespace

std::optional<QString> builtinTypeCategory(const QJsonObject &typeTree)
{
    static const QHash<QString, QChar> categories{
        {QStringLiteral("int2"), QLatin1Char('N')},        {QStringLiteral("int4"), QLatin1Char('N')},
        {QStringLiteral("int8"), QLatin1Char('N')},        {QStringLiteral("numeric"), QLatin1Char('N')},
        {QStringLiteral("float4"), QLatin1Char('N')},      {QStringLiteral("float8"), QLatin1Char('N')},
        {QStringLiteral("text"), QLatin1Char('S')},        {QStringLiteral("varchar"), QLatin1Char('S')},
        {QStringLiteral("bpchar"), QLatin1Char('S')},      {QStringLiteral("name"), QLatin1Char('S')},
        {QStringLiteral("date"), QLatin1Char('D')},        {QStringLiteral("time"), QLatin1Char('D')},
        {QStringLiteral("timetz"), QLatin1Char('D')},      {QStringLiteral("timestamp"), QLatin1Char('D')},
        {QStringLiteral("timestamptz"), QLatin1Char('D')}, {QStringLiteral("interval"), QLatin1Char('T')},
        {QStringLiteral("bool"), QLatin1Char('B')},        {QStringLiteral("bit"), QLatin1Char('V')},
        {QStringLiteral("varbit"), QLatin1Char('V')},
    };
    const auto it = categories.constFind(baseName(typeTree));
    if (it == categories.constEnd())
        return std::nullopt;
    // an array converts as its elements do: it shares a category with arrays alone
    return isArray(typeTree) ? QStringLiteral("array of ") + *it : QString(*it);
}

bool isStringType(const QJsonObject &typeTree)
{
    static const QStringList strings{QStringLiteral("text"), QStringLiteral("varchar"), QStringLiteral("bpchar"),
                                     QStringLiteral("name"), QStringLiteral("char")};
    return !isArray(typeTree) && strings.contains(baseName(typeTree));
}

bool takesAsString(const QJsonObject &from, const QJsonObject &to)
{
    if (!isArray(to))
        return isStringType(to);
    QJsonObject element = to;
    element.remove(QStringLiteral("arrayBounds"));
    return isArray(from) && isStringType(element);
}

bool narrowsType(const QJsonObject &from, const QJsonObject &to)
{
    if (isArray(from) != isArray(to))
        return false;
    const QString f = baseName(from), t = baseName(to);
    const QList<int> fm = modifiers(from), tm = modifiers(to);
    if (const auto fd = numericDigits(f, fm), td = numericDigits(t, tm); fd && td)
        return td->whole < fd->whole || td->fraction < fd->fraction || td->significant < fd->significant;
    // `name` and "char" cut what they are given even on assignment
    if (t == QLatin1String("name") || t == QLatin1String("char"))
        return f != t;
    if (const auto tl = lengthLimit(t, tm)) {
        // any type's text may be longer than a bounded string or bit string; only a type of a
        // bound no longer fits whole
        const auto fl = lengthLimit(f, fm);
        return *tl != kUnlimited && (!fl || *tl < *fl);
    }
    // a truth value keeps only whether a number was zero; a time drops an interval's days and a
    // time zone's offset
    if (t == QLatin1String("bool"))
        return f != t;
    if ((f == QLatin1String("interval") || f == QLatin1String("timetz")) && t == QLatin1String("time"))
        return true;
    if (f == QLatin1String("interval") && t == QLatin1String("timetz"))
        return true;
    if (isTimestamp(f) && (t == QLatin1String("date") || t == QLatin1String("time") || t == QLatin1String("timetz")))
        return true;
    if (const auto fp = secondsPrecision(f, fm), tp = secondsPrecision(t, tm); fp && tp)
        return *tp < *fp;
    return false;
}

bool sameColumnType(const QJsonObject &a, const QJsonObject &b, const QString &schema)
{
    auto unqualified = [&schema](QJsonObject tree) {
        QJsonArray n = arr(tree, "names");
        if (n.size() == 2 && sval(n.first()) == schema) {
            n.removeFirst();
            tree.insert(QStringLiteral("names"), n);
        }
        return tree;
    };
    return a == b || unqualified(a) == unqualified(b);
}

QStringList columnCollation(const QJsonObject &otherTree)
{
    QStringList n = names(arr(obj(otherTree, "collClause"), "collname"));
    if (n.size() == 2 && n.first() == QLatin1String("pg_catalog"))
        n.removeFirst();
    return n;
}

QJsonObject withoutCollation(const QJsonObject &otherTree)
{
    QJsonObject rest = otherTree;
    rest.remove(QStringLiteral("collClause"));
    return rest;
}

QString collateClause(const QStringList &collation)
{
    QStringList parts;
    for (const QString &n : collation)
        parts << quoteIdent(n, true);
    return QStringLiteral(" COLLATE ") + (parts.isEmpty() ? QStringLiteral("\"default\"") : parts.join(QLatin1Char('.')));
}

QString narrowingCaution(const QString &fromText, const QString &toText)
{
    return QStringLiteral("narrows the type from %1 to %2: a value that does not fit makes the apply fail, "
                          "or is rounded")
        .arg(fromText, toText);
}

} // namespace qv
