/*
 * Turns one SQL statement into the server parser's JSON tree and reduces trees to a text that can
 * be compared. parseStatement calls libpg_query, copies out and frees its result, and repairs
 * negative integer constants from the statement's own text. stripped and strippedText then drop
 * positions, schema names and OR REPLACE; strippedText writes the reduced form straight into a
 * string in one pass. The small accessors read a node's members with defaults (an empty object,
 * array or string, or -1 for a missing location), and closingBracket finds a bracket's match in
 * raw text while skipping quoted runs.
 */
#include "scriptparsetree.h"

#include "platform/db/pgquote.h"

#include <QJsonDocument>
#include <pg_query.h>
#include <stdexcept>

namespace qv::parsetree {

namespace {

// The parser's JSON leaves an integer constant's value out unless it is above zero ({"ival": {}}
// for -1 as for 0): a negative one is read back from the statement's text.
QJsonValue withNegativeIntegers(const QJsonValue &value, const QByteArray &utf8)
{
    // Arrays and objects are rebuilt with every child repaired first, so a constant at any depth
    // is reached; other values come back as they are.
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(withNegativeIntegers(v, utf8));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject out = value.toObject();
    for (auto it = out.begin(); it != out.end(); ++it)
        *it = withNegativeIntegers(*it, utf8);
    // A node is rewritten only when it holds an A_Const whose ival is empty and whose location is
    // valid and falls on a minus sign in the text.
    const QJsonObject constant = out.value(QStringLiteral("A_Const")).toObject();
    const int at = constant.value(QStringLiteral("location")).toInt(-1);
    if (constant.contains(QStringLiteral("ival")) && constant.value(QStringLiteral("ival")).toObject().isEmpty() && at >= 0 &&
        at < utf8.size() && utf8.at(at) == '-') {
        // Spaces between the minus and the digits are skipped, then the digits are read. Example:
        // for "DEFAULT - 12" the location points at the minus, 12 is read and the ival becomes
        // -12.
        int i = at + 1;
        while (i < utf8.size() && QChar::isSpace(uchar(utf8.at(i))))
            ++i;
        qint64 number = 0;
        for (; i < utf8.size() && utf8.at(i) >= '0' && utf8.at(i) <= '9'; ++i)
            number = number * 10 + (utf8.at(i) - '0');
        // A zero written as "-0" is left as the parser wrote it, since the empty ival already
        // reads as zero.
        if (number != 0) {
            QJsonObject fixed = constant;
            fixed.insert(QStringLiteral("ival"), QJsonObject{{QStringLiteral("ival"), -number}});
            out.insert(QStringLiteral("A_Const"), fixed);
        }
    }
    return out;
}

} // namespace

QJsonObject parseStatement(const QByteArray &utf8)
{
    // The C parser takes a NUL-terminated string. Its result is freed on both paths before
    // anything is returned or thrown, and the JSON is copied out before that.
    PgQueryParseResult result = pg_query_parse(utf8.constData());
    if (result.error) {
        const QString message = QString::fromUtf8(result.error->message);
        pg_query_free_parse_result(result);
        throw std::runtime_error(message.toStdString());
    }
    const QByteArray json(result.parse_tree);
    pg_query_free_parse_result(result);
    const QJsonObject tree = QJsonDocument::fromJson(json).object();
    const QJsonArray stmts = tree.value(QStringLiteral("stmts")).toArray();
    // A text with no statement gives an empty object. Of several statements, only the first is
    // returned.
    if (stmts.isEmpty())
        return {};
    const QJsonValue stmt = stmts.first().toObject().value(QStringLiteral("stmt"));
    // the whole tree is written again only when it may hold a negative integer constant
    if (!json.contains("\"ival\":{}") || !utf8.contains('-'))
        return stmt.toObject();
    return withNegativeIntegers(stmt, utf8).toObject();
}

namespace {

// What does not change an object's meaning: positions, schema names and CREATE's OR REPLACE.
bool isDroppedKey(QStringView key)
{
    return key == QLatin1String("location") || key == QLatin1String("stmt_location") || key == QLatin1String("stmt_len") ||
           key == QLatin1String("schemaname") || key == QLatin1String("replace");
}

} // namespace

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
    // A QJsonObject hands out its keys in sorted order, so two trees that differ only in dropped
    // keys give equal results.
    QJsonObject out;
    const QJsonObject in = value.toObject();
    for (auto it = in.begin(); it != in.end(); ++it) {
        const QString key = it.key();
        if (isDroppedKey(key))
            continue;
        if (key == QLatin1String("funcname") && it->isArray() && !it->toArray().isEmpty()) {
            // a function's own name without its schema
            const QJsonArray names = it->toArray();
            // Example: a call written pg_catalog.now() keeps only the String node for now, so it
            // equals a call written now().
            out.insert(key, QJsonArray{stripped(names.last())});
            continue;
        }
        out.insert(key, stripped(*it));
    }
    return out;
}

namespace {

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
        // Follows stripped's rules branch by branch. A dropped key is skipped before its comma is
        // written, and funcname keeps only its last element.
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
        // Seventeen significant digits keep a double exact, and an integral value such as 42 is
        // written without a decimal point.
        out += QString::number(value.toDouble(), 'g', 17);
        return;
    case QJsonValue::Bool:
        out += value.toBool() ? QLatin1String("true") : QLatin1String("false");
        return;
    // Null and undefined values both become null.
    default:
        out += QLatin1String("null");
        return;
    }
}

} // namespace

QString strippedText(const QJsonValue &value)
{
    // As with compact, a scalar gives an empty string rather than its JSON text.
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
// A node without a location gives -1, and so does one whose location is not a number.
int loc(const QJsonObject &o) { return o.value(QStringLiteral("location")).toInt(-1); }

QString sval(const QJsonValue &v) { return obj(v.toObject(), "String").value(QStringLiteral("sval")).toString(); }

QStringList names(const QJsonArray &list)
{
    QStringList out;
    for (const QJsonValue &v : list)
        out << sval(v);
    return out;
}

QString typeNameText(const QJsonObject &typeName)
{
    QStringList parts;
    // Each part is quoted as quoteIdent requires and the parts are joined by dots. SETOF goes in
    // front, and one [] is added for each array bound.
    for (const QString &n : names(arr(typeName, "names")))
        parts << quoteIdent(n);
    QString text = parts.join(QLatin1Char('.'));
    if (typeName.value(QStringLiteral("setof")).toBool())
        text.prepend(QStringLiteral("SETOF "));
    for (int i = 0; i < arr(typeName, "arrayBounds").size(); ++i)
        text += QStringLiteral("[]");
    return text;
}

int closingBracket(const QByteArray &s, int from)
{
    // depth counts open brackets from `from`, and the first return to zero marks the match.
    // Example: in "t (a int, b numeric(5,2))" the inner pair goes to depth 2 and back, and the
    // last bracket is returned.
    int depth = 0;
    for (int i = from; i < s.size(); ++i) {
        const char c = s.at(i);
        if (c == '\'' || c == '"') {
            for (++i; i < s.size(); ++i) {
                if (s.at(i) == c) {
                    // Inside single or double quotes a doubled quote stands for one character and
                    // does not end the run, so 'it''s' is skipped whole. A quote that is never
                    // closed runs to the end, which gives -1.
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

} // namespace qv::parsetree
