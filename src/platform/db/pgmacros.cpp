/*
 * Finds `&name` macros in the code spans of a statement and substitutes their values. forEachMacro
 * looks only inside the spans codeSpans returns and reports each macro's start, end and name.
 * namesIn, scan and expand all build on it, so they agree on what counts as a macro.
 */
#include "pgmacros.h"

#include "pgsqlscan.h"

namespace qv {

namespace {

template <class F> void forEachMacro(const QString &sql, F &&found)
{
    for (const CodeSpan &span : codeSpans(sql)) {
        for (int i = span.begin; i < span.end; ++i) {
            if (sql.at(i) != u'&')
                continue;
            // In `a &&b` both ampersands are stepped over, so `&&b` never yields a macro b.
            if (i + 1 < span.end && sql.at(i + 1) == u'&') {
                ++i;   // && is an operator
                continue;
            }
            if (i + 1 >= span.end || !isIdentStart(sql.at(i + 1)))
                continue;
            int j = i + 1;
            while (j < span.end && (sql.at(j).isLetterOrNumber() || sql.at(j) == u'_'))
                ++j;
            found(i, j, sql.mid(i + 1, j - i - 1));
            // Resumes after the name, because the loop's ++i lands on j.
            i = j - 1;
        }
    }
}

} // namespace

QStringList PgMacros::namesIn(const QString &sql)
{
    QStringList names;
    forEachMacro(sql, [&](int, int, const QString &name) {
        for (const QString &known : names) {
            if (known.compare(name, Qt::CaseInsensitive) == 0)
                return;
        }
        names.append(name);
    });
    return names;
}

void PgMacros::scan(const QString &sql)
{
    QVector<PgMacro> items;
    for (const QString &name : namesIn(sql)) {
        const PgMacro *old = find(name);
        // Values carry over by case-insensitive name, so rescanning an edited statement keeps the
        // values the user already typed.
        items.append({name, old ? old->value : QString()});
    }
    m_items = items;
}

PgMacro *PgMacros::find(const QString &name)
{
    for (PgMacro &m : m_items) {
        if (m.name.compare(name, Qt::CaseInsensitive) == 0)
            return &m;
    }
    return nullptr;
}

QString PgMacros::expand(const QString &sql) const
{
    QString out;
    int copied = 0;
    forEachMacro(sql, [&](int begin, int end, const QString &name) {
        out += QStringView(sql).mid(copied, begin - copied);
        for (const PgMacro &m : m_items) {
            if (m.name.compare(name, Qt::CaseInsensitive) == 0) {
                out += m.value;
                break;
            }
        }
        // A name with no entry is replaced by nothing, because the text between begin and end is
        // never copied.
        copied = end;
    });
    out += QStringView(sql).mid(copied);
    return out;
}

} // namespace qv
