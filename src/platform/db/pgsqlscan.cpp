#include "pgsqlscan.h"

namespace qv {

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

namespace {

// End of a single-quoted string starting at `i` (the quote); backslashes escape when asked.
int skipString(const QString &s, int i, bool backslashEscapes)
{
    const int n = s.size();
    ++i;
    while (i < n) {
        const QChar c = s.at(i);
        if (backslashEscapes && c == u'\\') {
            i += 2;
            continue;
        }
        if (c == u'\'') {
            if (i + 1 < n && s.at(i + 1) == u'\'') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return n;
}

int skipQuotedIdent(const QString &s, int i)
{
    const int n = s.size();
    ++i;
    while (i < n) {
        if (s.at(i) == u'"') {
            if (i + 1 < n && s.at(i + 1) == u'"') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return n;
}

int skipBlockComment(const QString &s, int i)
{
    const int n = s.size();
    int depth = 0;
    while (i < n) {
        if (s.at(i) == u'/' && i + 1 < n && s.at(i + 1) == u'*') {
            ++depth;
            i += 2;
        } else if (s.at(i) == u'*' && i + 1 < n && s.at(i + 1) == u'/') {
            i += 2;
            if (--depth == 0)
                return i;
        } else {
            ++i;
        }
    }
    return n;
}

// Length of a dollar-quote delimiter ($tag$ or $$) at `i`, or 0 when there is none.
int dollarTagLength(const QString &s, int i)
{
    const int n = s.size();
    if (i > 0 && isIdentChar(s.at(i - 1)))
        return 0;   // part of an identifier such as a$b
    int j = i + 1;
    if (j < n && s.at(j) == u'$')
        return 2;
    if (j >= n || !isIdentStart(s.at(j)))
        return 0;   // $1 is a positional parameter
    while (j < n && (s.at(j).isLetterOrNumber() || s.at(j) == u'_'))
        ++j;
    return (j < n && s.at(j) == u'$') ? j - i + 1 : 0;
}

} // namespace

QVector<CodeSpan> codeSpans(const QString &s, bool standardConformingStrings)
{
    QVector<CodeSpan> spans;
    const int n = s.size();
    int start = 0;
    int i = 0;
    auto closeSpan = [&](int end) {
        if (end > start)
            spans.append({start, end});
    };
    while (i < n) {
        const QChar c = s.at(i);
        int skipTo = -1;
        if (c == u'\'') {
            const bool eString = i > 0 && (s.at(i - 1) == u'E' || s.at(i - 1) == u'e') &&
                                 (i < 2 || !isIdentChar(s.at(i - 2)));
            skipTo = skipString(s, i, eString || !standardConformingStrings);
        } else if (c == u'"') {
            skipTo = skipQuotedIdent(s, i);
        } else if (c == u'-' && i + 1 < n && s.at(i + 1) == u'-') {
            const int eol = s.indexOf(QLatin1Char('\n'), i);
            skipTo = eol < 0 ? n : eol;
        } else if (c == u'/' && i + 1 < n && s.at(i + 1) == u'*') {
            skipTo = skipBlockComment(s, i);
        } else if (c == u'$') {
            const int len = dollarTagLength(s, i);
            if (len > 0) {
                const QString tag = s.mid(i, len);
                const int close = s.indexOf(tag, i + len);
                skipTo = close < 0 ? n : close + len;
            }
        }
        if (skipTo < 0) {
            ++i;
            continue;
        }
        closeSpan(i);
        i = skipTo;
        start = i;
    }
    closeSpan(n);
    return spans;
}

} // namespace qv
