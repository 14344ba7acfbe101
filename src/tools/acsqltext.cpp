/*
 * Splits a statement into tokens once, keeping each token's offsets and an upper-cased spelling,
 * then walks that token list to find clause key words, clause ends and top-level separators. Every
 * scan keeps a running depth through depthStep, so the contents of parentheses, brackets and CASE
 * ... END stay hidden from the searches. Positions passed in and returned are token indexes, and
 * text() turns a range of them back into the exact source text.
 */
#include "acsqltext.h"

namespace qv {

namespace {

// Matched only as Word or Punct tokens. A quoted identifier spelled like one of these key words
// has an empty `upper`, so it never ends a clause.
bool isClauseEnd(const AcSqlText::Token &t)
{
    static const QStringList words = {"GROUP", "HAVING", "ORDER", "LIMIT", "OFFSET", "FETCH", "FOR",
                                      "WINDOW", "UNION", "INTERSECT", "EXCEPT", "INTO"};
    return (t.kind == SqlToken::Word && words.contains(t.upper)) || (t.kind == SqlToken::Punct && t.upper == ";");
}

} // namespace

int AcSqlText::depthStep(const Token &t)
{
    if (t.kind == SqlToken::Punct)
        return t.upper == "(" || t.upper == "[" ? 1 : t.upper == ")" || t.upper == "]" ? -1 : 0;
    // CASE opens a level and END closes it, so an AND or a comma inside a CASE expression does not
    // split the condition or list around it.
    if (t.kind == SqlToken::Word)
        return t.upper == "CASE" ? 1 : t.upper == "END" ? -1 : 0;
    return 0;
}

AcSqlText::AcSqlText(const QString &sql) : m_sql(sql)
{
    for (const SqlToken &t : sqlTokens(sql)) {
        const QString spelling = sql.mid(t.begin, t.end - t.begin);
        // Words are compared upper-cased, so matching ignores case. Kinds other than words and
        // punctuation get an empty `upper`, so they never match a key word or a punctuation mark.
        const QString upper = t.kind == SqlToken::Word    ? spelling.toUpper()
                              : t.kind == SqlToken::Punct ? spelling
                                                          : QString();
        m_toks.append({t.kind, t.begin, t.end, upper});
    }
}

QString AcSqlText::text(int from, int to) const
{
    if (from >= to)
        return QString();
    // The range runs from the first token's start to the last token's end, so blanks and comments
    // between the tokens stay as typed.
    return m_sql.mid(m_toks[from].begin, m_toks[to - 1].end - m_toks[from].begin);
}

int AcSqlText::findTop(int from, const QString &word) const
{
    int depth = 0;
    for (int i = from; i < m_toks.size(); ++i) {
        // The word is tested before its own depth step is added, so a search for CASE still finds
        // it at depth 0.
        if (depth == 0 && m_toks[i].kind == SqlToken::Word && m_toks[i].upper == word)
            return i;
        depth += depthStep(m_toks[i]);
    }
    return -1;
}

int AcSqlText::clauseEnd(int from) const
{
    int depth = 0;
    for (int i = from; i < m_toks.size(); ++i) {
        if (depth == 0 && isClauseEnd(m_toks[i]))
            return i;
        depth += depthStep(m_toks[i]);
        // A depth below zero means a closing parenthesis of an enclosing level, such as the end of
        // a subquery. Its index is returned, so the clause stops before that parenthesis.
        if (depth < 0)
            return i;
    }
    return int(m_toks.size());
}
QVector<std::pair<int, int>> AcSqlText::split(int from, int to, bool atAnd) const
{
    QVector<std::pair<int, int>> out;
    int depth = 0, start = from;
    bool between = false;
    for (int i = from; i < to; ++i) {
        const Token &t = m_toks[i];
        // In "a BETWEEN 1 AND 3 AND b = 2", the first AND closes the BETWEEN and stays inside its
        // segment. The second AND splits, giving the two segments "a BETWEEN 1 AND 3" and "b = 2".
        if (depth == 0 && atAnd && t.kind == SqlToken::Word && t.upper == "BETWEEN")
            between = true;
        const bool sep = depth == 0
                         && (atAnd ? t.kind == SqlToken::Word && t.upper == "AND" : t.kind == SqlToken::Punct && t.upper == ",");
        if (sep && atAnd && between) {
            between = false;
        } else if (sep) {
            out << std::make_pair(start, i);
            start = i + 1;
        }
        depth += depthStep(t);
    }
    // The last segment is always added. A range without a separator gives one segment, and an
    // empty range gives one empty pair.
    out << std::make_pair(start, to);
    return out;
}

int AcSqlText::operandEnd(int from, int to) const
{
    int i = from;
    // A word followed by '(' is a call. The loop starts at the '(' and returns one past its
    // matching ')'; for "sum ( x ) > 3" that is the index of ">".
    if (i + 1 < to && m_toks[i].kind == SqlToken::Word && m_toks[i + 1].upper == "(") {
        int depth = 0;
        for (++i; i < to; ++i) {
            depth += depthStep(m_toks[i]);
            if (depth == 0)
                return i + 1;
        }
        return to;
    }
    // Otherwise this takes a dotted name: "s.t.c" takes words and quoted identifiers joined by
    // '.', and it stops after a name that has no dot after it.
    while (i < to && (m_toks[i].kind == SqlToken::Word || m_toks[i].kind == SqlToken::QuotedIdent)) {
        ++i;
        if (i < to && m_toks[i].upper == ".")
            ++i;
        else
            break;
    }
    return i;
}

QStringList AcSqlText::clauseItems(const QString &keyword, int count) const
{
    const int kw = findTop(0, keyword);
    // GROUP and ORDER both need BY as the very next token. A count of 0, or a clause that is not
    // there, gives an empty list.
    if (count == 0 || kw < 0 || kw + 1 >= m_toks.size() || m_toks[kw + 1].upper != QLatin1String("BY"))
        return {};
    QStringList out;
    for (auto [from, to] : split(kw + 2, clauseEnd(kw + 2), false)) {
        // ASC and DESC are dropped only from ORDER BY items, and only at the item's end.
        while (keyword == QLatin1String("ORDER") && to > from && (m_toks[to - 1].upper == QLatin1String("ASC") || m_toks[to - 1].upper == QLatin1String("DESC")))
            --to;
        out << text(from, to).trimmed();
    }
    // When the number of items differs from `count`, for example two items read where three are
    // expected, the result is empty rather than partial.
    return out.size() == count ? out : QStringList();
}

} // namespace qv
