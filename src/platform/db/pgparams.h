#pragma once
#include <QString>
#include <QStringList>

namespace qv {

// A statement with its `:name` parameters turned into `$n`.
struct TranslatedSql {
    QString sql;          // the text sent to the server
    QStringList names;    // names[i] is `$i+1`; a repeated name maps to the same number
};

// Turns `:name` into `$n`, skipping single-quoted strings (standard and E'' forms), quoted
// identifiers, -- and nested /* */ comments and dollar-quoted bodies; `::` casts and `:=`
// stay as they are. A name is a letter or '_' followed by letters, digits, '_' or '$'
// (`=:schema` is a parameter). Names compare case-insensitively; the first spelling is kept.
// With standardConformingStrings off, a backslash escapes in every single-quoted string.
TranslatedSql translateParams(const QString &sql, bool standardConformingStrings = true);

// The parameter names of a statement, in order of first appearance.
QStringList findParams(const QString &sql);

} // namespace qv
