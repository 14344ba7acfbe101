#pragma once
#include "platform/db/pgsqlscan.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <utility>

namespace qv {

// The tokens of a statement's text, to find the source text of its clauses, conditions and
// expressions. "At the top" means outside parentheses, brackets and CASE ... END.
class AcSqlText {
public:
    struct Token {
        SqlToken::Kind kind;
        int begin, end;
        QString upper;   // words upper-cased; punctuation as is; empty for the rest
    };

    explicit AcSqlText(const QString &sql);

    int size() const { return int(m_toks.size()); }
    bool isEmpty() const { return m_toks.isEmpty(); }
    const Token &operator[](int i) const { return m_toks[i]; }

    // The source text of the tokens [from, to).
    QString text(int from, int to) const;
    // The first token at the top from `from` that is the word, or -1.
    int findTop(int from, const QString &word) const;
    // Where the clause that starts at `from` ends: a later clause's key word, ';', or a closing
    // parenthesis of an enclosing level.
    int clauseEnd(int from) const;
    // Segments of [from, to) split at top-level commas, or at top-level ANDs not closing a BETWEEN.
    QVector<std::pair<int, int>> split(int from, int to, bool atAnd) const;
    // The end of the column reference or aggregate call that starts at `from`.
    int operandEnd(int from, int to) const;
    // The source text of each item of the GROUP BY or ORDER BY clause (without ASC or DESC);
    // empty when the text does not split into `count` items.
    QStringList clauseItems(const QString &keyword, int count) const;

    // +1 for a token that opens a level, -1 for one that closes it.
    static int depthStep(const Token &t);

private:
    QString m_sql;
    QVector<Token> m_toks;
};

} // namespace qv
