/*
 * Rewrites `:name` placeholders into libpq's `$n` form. forEachParam scans only the code spans,
 * with the standard_conforming_strings setting deciding how strings are recognised.
 * translateParams numbers names by first appearance while copying the text between them.
 */
#include "pgparams.h"

#include "pgsqlscan.h"

namespace qv {

namespace {

// Calls `found(begin, end, name)` for each `:name` of the plain code.
template <class F> void forEachParam(const QString &sql, bool scs, F &&found)
{
    for (const CodeSpan &span : codeSpans(sql, scs)) {
        for (int i = span.begin; i < span.end; ++i) {
            if (sql.at(i) != u':' || i + 1 >= span.end)
                continue;
            if (i > 0 && sql.at(i - 1) == u':')
                continue;   // the second colon of a :: cast
            if (sql.at(i + 1) == u':' || !isIdentStart(sql.at(i + 1)))
                continue;   // ::, := and a colon before anything else
            int j = i + 1;
            while (j < span.end && isIdentChar(sql.at(j)))
                ++j;
            found(i, j, sql.mid(i + 1, j - i - 1));
            i = j - 1;
        }
    }
}

int indexOfName(const QStringList &names, const QString &name)
{
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

TranslatedSql translateParams(const QString &sql, bool standardConformingStrings)
{
    TranslatedSql out;
    int copied = 0;
    forEachParam(sql, standardConformingStrings, [&](int begin, int end, const QString &name) {
        // Repeated names reuse their number: `x = :a or y = :A` gives `x = $1 or y = $1` with
        // names [a].
        int index = indexOfName(out.names, name);
        if (index < 0) {
            out.names.append(name);
            index = out.names.size() - 1;
        }
        out.sql += QStringView(sql).mid(copied, begin - copied);
        // The number is the position in names plus one, matching libpq's 1-based `$n`.
        out.sql += QLatin1Char('$') + QString::number(index + 1);
        copied = end;
    });
    out.sql += QStringView(sql).mid(copied);
    return out;
}

// Uses the default standard_conforming_strings, so a backslash does not escape inside plain quotes
// here.
QStringList findParams(const QString &sql) { return translateParams(sql).names; }

} // namespace qv
