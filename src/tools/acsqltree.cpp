/*
 * Reads the JSON parse tree that libpg_query produces. parseOne runs the parser and returns the
 * node of the single statement, and the other functions inspect nodes within it. A part the
 * builder cannot represent is refused by throwing EAqbCannotFollow, with a message built through
 * partInWords. A parser error becomes EAqbSyntaxError carrying a character offset into the text.
 */
#include "acsqltree.h"

#include "acsqlreader.h"

#include <QHash>
#include <QJsonDocument>
#include <pg_query.h>

namespace qv {

namespace {

int byteToChar(const QByteArray &utf8, int byteOffset)
{
    // The parser reports byte offsets into the UTF-8 text, while the editor counts characters.
    // Decoding the leading bytes and counting them converts one to the other: in "éx", byte offset
    // 2 decodes to "é", which is character offset 1. A negative offset counts as 0.
    return int(QString::fromUtf8(utf8.left(std::max(0, byteOffset))).size());
}

// What a part of the parse tree the builder cannot show is, in the words the user typed.
QString partInWords(const QString &key)
{
    static const QHash<QString, QString> words = {
        {"larg", "UNION, INTERSECT or EXCEPT"}, {"rarg", "UNION, INTERSECT or EXCEPT"},
        {"distinctClause", "DISTINCT"}, {"intoClause", "INTO"}, {"withClause", "WITH"},
        {"limitCount", "LIMIT or FETCH FIRST"}, {"limitOffset", "OFFSET"}, {"lockingClause", "FOR UPDATE or FOR SHARE"},
        {"windowClause", "WINDOW"}, {"valuesLists", "VALUES"}, {"groupDistinct", "GROUP BY DISTINCT"},
        {"catalogname", "a database name"}, {"isNatural", "NATURAL"}, {"usingClause", "USING"},
        {"join_using_alias", "an alias of the USING columns"}, {"alias", "an alias of the join"}, {"useOp", "USING"}};
    // A key missing from the table gets a general phrase instead of a name.
    return words.value(key, QStringLiteral("a clause the builder cannot show"));
}

} // namespace

QString sval(const QJsonValue &node) { return node.toObject().value("String").toObject().value("sval").toString(); }

[[noreturn]] void cannot(const QString &why) { throw EAqbCannotFollow(why); }

bool hasOnlyKeys(const QJsonObject &o, const QStringList &allowed)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!allowed.contains(it.key()))
            return false;
    return true;
}

void onlyKeys(const QJsonObject &o, const QStringList &allowed, const QString &what)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!allowed.contains(it.key()))
            cannot(what + QStringLiteral(" uses ") + partInWords(it.key()));
}

TacAggregate aggregateOf(const QJsonObject &node, AggregateArgument argument)
{
    const QJsonObject f = node.value("FuncCall").toObject();
    // Any field beside the name, arguments, location and format (for example a DISTINCT, FILTER,
    // ORDER BY or OVER part) means the call is not taken as an aggregate.
    if (f.isEmpty() || !hasOnlyKeys(f, {"funcname", "args", "location", "funcformat"}))
        return TacAggregate::None;
    const QJsonArray name = f.value("funcname").toArray();
    const QJsonArray args = f.value("args").toArray();
    // The call needs exactly one unqualified name and exactly one argument. Whether that argument
    // is a column reference must also agree with `argument`: count(x) fits Column, and count(x +
    // 1) fits Expression.
    if (name.size() != 1 || args.size() != 1 ||
        args[0].toObject().contains("ColumnRef") != (argument == AggregateArgument::Column))
        return TacAggregate::None;
    return aggregateFromName(sval(name[0]));
}

QJsonObject parseOne(const QString &sql, bool *empty)
{
    const QByteArray utf8 = sql.toUtf8();
    PgQueryParseResult result = pg_query_parse(utf8.constData());
    // The parse result is freed on both paths, before the exception is thrown and after the JSON
    // has been copied out of it.
    if (result.error) {
        const QString message = QString::fromUtf8(result.error->message);
        // The parser's cursor position is shifted back by one and then converted from bytes to
        // characters, so the editor can place its caret there.
        const int position = byteToChar(utf8, result.error->cursorpos - 1);
        pg_query_free_parse_result(result);
        throw EAqbSyntaxError(message, position);
    }
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(result.parse_tree));
    pg_query_free_parse_result(result);
    const QJsonArray stmts = doc.object().value("stmts").toArray();
    if (empty)
        *empty = stmts.isEmpty();
    if (stmts.isEmpty())
        return QJsonObject();
    // Text holding two statements separated by ';' is refused as a whole rather than read as its
    // first statement.
    if (stmts.size() != 1)
        cannot(QStringLiteral("the text holds more than one statement"));
    return stmts[0].toObject().value("stmt").toObject();
}

QJsonObject conditionOperand(const QJsonObject &cond)
{
    // For IN and BETWEEN, lexpr is also the left side. The right side is not looked at here.
    if (cond.contains("A_Expr"))
        return cond.value("A_Expr").toObject().value("lexpr").toObject();
    if (cond.contains("NullTest"))
        return cond.value("NullTest").toObject().value("arg").toObject();
    if (cond.contains("BooleanTest"))
        return cond.value("BooleanTest").toObject().value("arg").toObject();
    return QJsonObject();
}

QJsonArray conjuncts(const QJsonObject &node)
{
    const QJsonObject b = node.value("BoolExpr").toObject();
    // Only an AND at the top is split. OR and NOT come back as one condition, and ANDs nested
    // inside the arguments are not flattened.
    if (!b.isEmpty() && b.value("boolop").toString() == QLatin1String("AND_EXPR"))
        return b.value("args").toArray();
    return QJsonArray{node};
}

} // namespace qv
