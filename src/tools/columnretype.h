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

// Whether a column whose type changes from `from` to `to` may lose part of its values: a
// shorter length, a lower precision or scale, a smaller integer or float type, a date taking a
// timestamp. Such a change makes the server refuse values that do not fit, or round them.
bool narrowsType(const QJsonObject &from, const QJsonObject &to);

// Whether two columns' types as written are the same type, a type of the table's own schema
// written with or without the schema (one script qualifies it, another relies on search_path).
bool sameColumnType(const QJsonObject &a, const QJsonObject &b, const QString &schema);

// The caution a narrowing change carries in the summary and the log.
QString narrowingCaution(const QString &fromText, const QString &toText);

} // namespace qv
