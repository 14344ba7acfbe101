#pragma once
#include <QString>
#include <QVector>

namespace qv {

// A run of plain SQL text: outside strings, quoted identifiers, comments and dollar bodies.
struct CodeSpan {
    int begin = 0;
    int end = 0;   // one past the last character
};

// The plain-code runs of a text, by PostgreSQL's lexical rules: '...' (doubled quotes; a
// backslash escapes in E'...' and, with standardConformingStrings off, in every string),
// "..." identifiers, -- comments to the end of the line, nested /* */ comments, and
// $tag$...$tag$ bodies. An unterminated construct runs to the end of the text.
QVector<CodeSpan> codeSpans(const QString &sql, bool standardConformingStrings = true);

// A token of SQL text; blanks and comments are not tokens.
struct SqlToken {
    enum Kind {
        Word,          // a key word or plain identifier
        QuotedIdent,   // "..."
        String,        // '...', E'...' (the E is a Word of its own) or $tag$...$tag$
        Number,        // a digit and the letters, digits, dots and '_' after it
        Punct,         // any other character, one at a time
    };
    Kind kind;
    int begin;
    int end;   // one past the last character
};

// The tokens of a text, by the same lexical rules as codeSpans.
QVector<SqlToken> sqlTokens(const QString &sql, bool standardConformingStrings = true);

// A letter (any script), '_' ; and the characters that may follow in an identifier.
bool isIdentStart(QChar c);
bool isIdentChar(QChar c);

} // namespace qv
