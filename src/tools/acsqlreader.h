#pragma once
#include "acquerymodel.h"

#include <QString>
#include <stdexcept>

namespace qv {

class TacMetadataContainer;

// A statement the builder reads but cannot show (it keeps the text as it is).
class EAqbCannotFollow : public std::runtime_error {
public:
    explicit EAqbCannotFollow(const QString &why) : std::runtime_error(why.toStdString()) {}
};

// A syntax error at a character offset of the text.
class EAqbSyntaxError : public EAqbCannotFollow {
public:
    EAqbSyntaxError(const QString &message, int position) : EAqbCannotFollow(message), position(position) {}
    int position;
};

// Reads a SELECT over listed tables and views (joins of the four kinds, aliases, column
// aliases, aggregates, expressions, WHERE, GROUP BY, HAVING, ORDER BY) into a query, through
// the server's own parser. Text holding only blanks and comments gives an empty query.
// Throws EAqbSyntaxError or EAqbCannotFollow.
TacQuery readQuerySql(const QString &sql, TacMetadataContainer &metadata, bool denyIntoClause = false);

// A grid row's criteria must be one condition on the row's column or aggregate ("= 5",
// "like 'A%'", "is null", "between 1 and 3", "in (1, 2)"); throws a message otherwise.
void checkCriteria(const QString &criteria, bool aggregate);
// An expression row must be one expression without an alias; throws a message otherwise.
void checkExpression(const QString &expression);
// What an expression row holds, for grouping: a constant (which GROUP BY and ORDER BY would
// take as a position or refuse), or a call of an aggregate (a built-in one, or one written
// with *, DISTINCT, ORDER BY or FILTER), or a window function. False for text that does not parse.
bool expressionIsConstant(const QString &expression);
bool expressionAggregates(const QString &expression);

} // namespace qv
