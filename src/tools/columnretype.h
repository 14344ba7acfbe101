#pragma once
#include <QJsonObject>
#include <QString>
#include <optional>

namespace qv {

// The type category the server gives a built-in type (N numeric, S string, D date and time,
// T interval, B boolean, V bit string; an array has its elements' with "array of " before), read
// from a column's
// type as written; nullopt for a type the comparison does not know (a user's type, a domain).
std::optional<QString> builtinTypeCategory(const QJsonObject &typeTree);

// Whether a type (a domain given by its base type) is a string type: every type converts to it
// on assignment, through its output read by the string type's input, which refuses a value
// longer than its length rather than cutting it (`name` and "char" aside: they cut).
bool isStringType(const QJsonObject &typeTree);
// Whether `to` takes a value of `from` by assignment as a string: a string type, or an array of
// one taking an array (element by element, each length checked).
bool takesAsString(const QJsonObject &from, const QJsonObject &to);

// Whether a column whose type changes from `from` to `to` may lose part of its values: a
// shorter length, a lower precision or scale, a smaller integer or float type, a date taking a
// timestamp, a bounded string or bit string taking a value of any other kind (a number, an
// enum), `name` or "char" taking any other type, a truth value taking a number, a time taking
// an interval or a time with its zone. Such a change makes the server refuse values
// that do not fit, or round or cut them.
bool narrowsType(const QJsonObject &from, const QJsonObject &to);

// Whether two columns' types as written are the same type, a type of the table's own schema
// written with or without the schema (one script qualifies it, another relies on search_path).
bool sameColumnType(const QJsonObject &a, const QJsonObject &b, const QString &schema);

// A column's collation as written (its parts, pg_catalog's own without the schema; {} when
// none is written: its type's), and the column's other parts without it.
QStringList columnCollation(const QJsonObject &otherTree);
QJsonObject withoutCollation(const QJsonObject &otherTree);
// The COLLATE clause ALTER COLUMN ... TYPE writes for a collation ("default" for none).
QString collateClause(const QStringList &collation);

// The caution a narrowing change carries in the summary and the log.
QString narrowingCaution(const QString &fromText, const QString &toText);

} // namespace qv
