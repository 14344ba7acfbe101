/*
 * Scans SQL text by PostgreSQL's lexical rules without asking the server. At any position,
 * skipQuoted tells whether a string, quoted identifier, comment or dollar-quoted body starts there
 * and returns where it ends, or -1 for plain code. codeSpans keeps the stretches between such
 * constructs, while sqlTokens walks the text into words, numbers, punctuation, strings and quoted
 * identifiers, dropping blanks and comments. An unterminated construct ends at the text's end, so
 * both scans always finish.
 */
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
            // A backslash takes the next character with it; a backslash at the very end pushes i
            // past n, and the loop then returns n.
            i += 2;
            continue;
        }
        if (c == u'\'') {
            // A doubled quote stands for one quote inside the string, so 'it''s' carries on past
            // the pair.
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
    // A '$' after an identifier character belongs to that identifier and opens no quote.
    if (i > 0 && isIdentChar(s.at(i - 1)))
        return 0;   // part of an identifier such as a$b
    int j = i + 1;
    if (j < n && s.at(j) == u'$')
        return 2;
    if (j >= n || !isIdentStart(s.at(j)))
        return 0;   // $1 is a positional parameter
    // The tag stops at the next '$' or any other character; for $ab$ at i, j ends at i+3, giving
    // length 4, while $ab followed by a space gives 0.
    while (j < n && (s.at(j).isLetterOrNumber() || s.at(j) == u'_'))
        ++j;
    return (j < n && s.at(j) == u'$') ? j - i + 1 : 0;
}

// The end of the string, quoted identifier, comment or dollar body that starts at `i`, or -1
// when plain code starts there.
int skipQuoted(const QString &s, int i, bool standardConformingStrings)
{
    const int n = s.size();
    const QChar c = s.at(i);
    if (c == u'\'') {
        // The quote opens an E string only when the E before it is not the end of a longer word,
        // so type'x' is an ordinary string.
        const bool eString = i > 0 && (s.at(i - 1) == u'E' || s.at(i - 1) == u'e') &&
                             (i < 2 || !isIdentChar(s.at(i - 2)));
        return skipString(s, i, eString || !standardConformingStrings);
    }
    if (c == u'"')
        return skipQuotedIdent(s, i);
    if (c == u'-' && i + 1 < n && s.at(i + 1) == u'-') {
        // The comment ends at the newline, which stays outside it and starts the next code span.
        const int eol = s.indexOf(QLatin1Char('\n'), i);
        return eol < 0 ? n : eol;
    }
    if (c == u'/' && i + 1 < n && s.at(i + 1) == u'*')
        return skipBlockComment(s, i);
    if (c == u'$') {
        const int len = dollarTagLength(s, i);
        if (len > 0) {
            // The body closes at the next copy of the very same delimiter; without one it runs to
            // the end of the text.
            const int close = s.indexOf(s.mid(i, len), i + len);
            return close < 0 ? n : close + len;
        }
    }
    return -1;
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
        const int skipTo = skipQuoted(s, i, standardConformingStrings);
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

QVector<SqlToken> sqlTokens(const QString &s, bool standardConformingStrings)
{
    QVector<SqlToken> out;
    const int n = s.size();
    int i = 0;
    auto take = [&](SqlToken::Kind kind, int end) {
        out.append({kind, i, end});
        i = end;
    };
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (const int skipTo = skipQuoted(s, i, standardConformingStrings); skipTo >= 0) {
            // skipQuoted only answers for '-' or '/' when a comment starts there, so a lone minus
            // or slash falls through to Punct.
            if (c == u'-' || c == u'/')
                i = skipTo;   // a comment
            else
                take(c == u'"' ? SqlToken::QuotedIdent : SqlToken::String, skipTo);
        } else if (isIdentStart(c)) {
            int j = i;
            while (j < n && isIdentChar(s.at(j)))
                ++j;
            take(SqlToken::Word, j);
        } else if (c.isDigit()) {
            int j = i;
            // Letters and dots stay in the number, so 1.5e3 is one token, while 1e-3 splits at the
            // '-'.
            while (j < n && (s.at(j).isLetterOrNumber() || s.at(j) == u'.' || s.at(j) == u'_'))
                ++j;
            take(SqlToken::Number, j);
        } else {
            take(SqlToken::Punct, i + 1);
        }
    }
    return out;
}

} // namespace qv
