#pragma once
#include <QString>

namespace qv {

class SqlLexer;

// The lexer's whole text as an HTML page in its styles: colours, bold, italic, underline and
// the upper-case styles.
QString styledHtml(SqlLexer &sqlLexer);
// Characters [from, to) of the lexer's text as an RTF document in its styles' colours, bold
// and italic.
QString styledRtf(SqlLexer &sqlLexer, int from, int to);

} // namespace qv
