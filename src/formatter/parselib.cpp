/*
 * Reports a syntax error by throwing EParserError, so parsing stops there.
 */
#include "formatter/parselib.h"

namespace qv {

void TBaseParser::yyerror(const QString &message)
{
    throw EParserError(message);
}

} // namespace qv
