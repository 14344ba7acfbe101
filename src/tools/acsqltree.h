#pragma once
// Reading the server parser's tree of a statement (libpg_query's JSON form).
#include "acquerymodel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace qv {

// The tree of the one statement of `sql`; an empty object (and *empty set) for text holding
// only blanks and comments. Throws EAqbSyntaxError, or EAqbCannotFollow for more than one statement.
QJsonObject parseOne(const QString &sql, bool *empty = nullptr);

// The text of a String node.
QString sval(const QJsonValue &node);

// Throws EAqbCannotFollow with `why`.
[[noreturn]] void cannot(const QString &why);

bool hasOnlyKeys(const QJsonObject &o, const QStringList &allowed);
// Refuses (EAqbCannotFollow) a node with a key beside `allowed`, naming the part in the user's words.
void onlyKeys(const QJsonObject &o, const QStringList &allowed, const QString &what);

enum class AggregateArgument { Column, Expression };
// COUNT/SUM/AVG/MIN/MAX of one argument, nothing else: a column reference, or (`Expression`)
// one that is not a plain column.
TacAggregate aggregateOf(const QJsonObject &node, AggregateArgument argument = AggregateArgument::Column);

// The left operand of a condition the grid can hold: a comparison, LIKE, IN, BETWEEN, IS NULL
// or IS TRUE/FALSE whose left side is a column or an aggregate of one.
QJsonObject conditionOperand(const QJsonObject &cond);

// The conditions of an AND, or the one condition.
QJsonArray conjuncts(const QJsonObject &node);

} // namespace qv
