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

// A letter (any script), '_' ; and the characters that may follow in an identifier.
bool isIdentStart(QChar c);
bool isIdentChar(QChar c);

} // namespace qv
