/*
 * Reads SQL text back into the builder's query and checks the pieces of SQL typed into grid cells.
 * readQuerySql parses the text, accepts only one SELECT and hands it to readSelect. checkCriteria
 * and checkExpression wrap the user's text in a small SELECT, parse it and require exactly one
 * condition or one expression; expressionIsConstant and expressionAggregates inspect the tree of
 * "SELECT expression". endsOrComments is checked first so typed text cannot end the statement or
 * comment out what follows once written on one line.
 */
#include "acsqlreader.h"

#include "acmetadata.h"
#include "acselectreader.h"
#include "acsqltree.h"
#include "platform/db/pgsqlscan.h"

namespace qv {

namespace {

// Text written into one line of SQL must not end the statement or comment out what follows.
bool endsOrComments(const QString &text)
{
    int gap = 0;   // what lies between code runs: strings, quoted names, comments
    for (const CodeSpan &span : codeSpans(text)) {
        if (text.mid(span.begin, span.end - span.begin).contains(QLatin1Char(';')))
            return true;
        // A gap opening with - or / is a comment rather than a string or quoted name, as in "= 5
        // -- note".
        if (span.begin > gap && (text[gap] == QLatin1Char('-') || text[gap] == QLatin1Char('/')))
            return true;
        gap = span.end;
    }
    return gap < text.size() && (text[gap] == QLatin1Char('-') || text[gap] == QLatin1Char('/'));
}

} // namespace

TacQuery readQuerySql(const QString &sql, TacMetadataContainer &metadata, bool denyIntoClause)
{
    bool empty = false;
    const QJsonObject stmt = parseOne(sql, &empty);
    // Empty text gives an empty query rather than an error.
    if (empty)
        return TacQuery();
    if (!stmt.contains("SelectStmt"))
        cannot(QStringLiteral("the statement is not a SELECT"));
    const QJsonObject select = stmt.value("SelectStmt").toObject();
    // SELECT INTO creates a table, so callers may refuse it; the error points at position 0.
    if (select.contains("intoClause") && denyIntoClause)
        throw EAqbSyntaxError(QStringLiteral("The INTO clause is not allowed"), 0);
    if (!metadata.loaded())
        cannot(QStringLiteral("the builder has no metadata"));
    return readSelect(sql, select, metadata);
}

void checkCriteria(const QString &criteria, bool aggregate)
{
    // The criteria is tried after a column c, or count(c) for HAVING: ">= 10" is parsed as "SELECT
    // 1 FROM t WHERE c >= 10".
    const QString lhs = aggregate ? QStringLiteral("count(c)") : QStringLiteral("c");
    const QString message = QStringLiteral("The criteria \"") + criteria
                            + QStringLiteral("\" is not one condition on the column (for example = 5, like 'A%', is null, between 1 and 3)");
    if (criteria.trimmed().isEmpty() || endsOrComments(criteria))
        throw std::runtime_error(message.toStdString());
    const QString prefix = QStringLiteral("SELECT 1 FROM t ") + (aggregate ? QStringLiteral("HAVING ") : QStringLiteral("WHERE "));
    QJsonObject stmt;
    try {
        stmt = parseOne(prefix + lhs + QLatin1Char(' ') + criteria);
    } catch (const EAqbCannotFollow &) {
        throw std::runtime_error(message.toStdString());
    }
    const QJsonObject s = stmt.value("SelectStmt").toObject();
    const QString clause = aggregate ? QStringLiteral("havingClause") : QStringLiteral("whereClause");
    // Any extra clause, such as "= 5 ORDER BY 1" adding a sort, fails here.
    if (!hasOnlyKeys(s, {"targetList", "fromClause", clause, "limitOption", "op"}))
        throw std::runtime_error(message.toStdString());
    const QJsonObject operand = conditionOperand(s.value(clause).toObject());
    const bool ok = aggregate ? aggregateOf(operand) == TacAggregate::Count
                              : operand.value("ColumnRef").toObject().value("fields").toArray().size() == 1
                                    && sval(operand.value("ColumnRef").toObject().value("fields").toArray()[0]) == QLatin1String("c");
    // the operand must be the first thing of the condition: "c + 1 = 2" fails here
    if (!ok || operand.value(operand.keys().value(0)).toObject().value("location").toInt() != prefix.size())
        throw std::runtime_error(message.toStdString());
}

void checkExpression(const QString &expression)
{
    const QString message = QStringLiteral("\"") + expression + QStringLiteral("\" is not one expression (give an alias in the Alias column)");
    if (endsOrComments(expression))
        throw std::runtime_error(message.toStdString());
    QJsonObject stmt;
    try {
        stmt = parseOne(QStringLiteral("SELECT ") + expression);
    } catch (const EAqbCannotFollow &) {
        throw std::runtime_error(message.toStdString());
    }
    const QJsonObject s = stmt.value("SelectStmt").toObject();
    const QJsonArray targets = s.value("targetList").toArray();
    // An alias ("a AS b") or an extra clause ("a FROM t") means the text is more than one
    // expression.
    if (!hasOnlyKeys(s, {"targetList", "limitOption", "op"}) || targets.size() != 1
        || targets[0].toObject().value("ResTarget").toObject().contains("name"))
        throw std::runtime_error(message.toStdString());
}

} // namespace qv

namespace qv {

namespace {

// The expression of "SELECT expression", or nothing when the text is not one expression.
QJsonObject expressionTree(const QString &expression)
{
    // Text that does not parse gives an empty object, which both tests below read as false.
    try {
        const QJsonArray targets = parseOne(QStringLiteral("SELECT ") + expression).value("SelectStmt").toObject().value("targetList").toArray();
        if (targets.size() == 1)
            return targets[0].toObject().value("ResTarget").toObject().value("val").toObject();
    } catch (const EAqbCannotFollow &) {
    }
    return QJsonObject();
}

bool holdsAggregate(const QJsonValue &node)
{
    // Listed names match case-insensitively on the function's last name part; any call using
    // aggregate syntax (star, DISTINCT, ORDER BY, FILTER, OVER or WITHIN GROUP) counts even when
    // unlisted.
    static const QStringList aggregates = {
        "count", "sum", "avg", "min", "max", "string_agg", "array_agg", "json_agg", "jsonb_agg", "json_object_agg",
        "jsonb_object_agg", "xmlagg", "bool_and", "bool_or", "every", "bit_and", "bit_or", "bit_xor", "stddev",
        "stddev_pop", "stddev_samp", "variance", "var_pop", "var_samp", "corr", "covar_pop", "covar_samp",
        "regr_avgx", "regr_avgy", "regr_count", "regr_intercept", "regr_r2", "regr_slope", "regr_sxx", "regr_sxy",
        "regr_syy", "mode", "percentile_cont", "percentile_disc", "range_agg", "range_intersect_agg"};
    if (node.isArray()) {
        for (const QJsonValue &item : node.toArray())
            if (holdsAggregate(item))
                return true;
        return false;
    }
    if (!node.isObject())
        return false;
    const QJsonObject o = node.toObject();
    const QJsonObject call = o.value("FuncCall").toObject();
    if (!call.isEmpty()) {
        const QJsonArray name = call.value("funcname").toArray();
        if (call.contains("agg_star") || call.contains("agg_distinct") || call.contains("agg_order") || call.contains("agg_filter")
            || call.contains("over") || call.contains("agg_within_group")
            || (!name.isEmpty() && aggregates.contains(sval(name.last()).toLower())))
            return true;
    }
    // Every value is searched, so an aggregate nested deeper, as in "sum(a) + 1", is found.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (holdsAggregate(it.value()))
            return true;
    return false;
}

} // namespace

// A literal or a cast of one, such as "'x'::text", is constant; "1 + 2" is not, its root being an
// operator.
bool expressionIsConstant(const QString &expression)
{
    const QJsonObject tree = expressionTree(expression);
    return tree.contains("A_Const") || (tree.contains("TypeCast") && tree.value("TypeCast").toObject().value("arg").toObject().contains("A_Const"));
}

bool expressionAggregates(const QString &expression) { return holdsAggregate(expressionTree(expression)); }

} // namespace qv
