#pragma once
// Run time shared by the formatter's parser: the parser failure and the base
// of the table-driven parser.

#include <QString>

#include <stdexcept>

namespace qv {

class EParserError : public std::runtime_error {
public:
    explicit EParserError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

class TBaseParser {
public:
    virtual ~TBaseParser() = default;
    // Raises EParserError with the message. The first syntax error ends the parse.
    virtual void yyerror(const QString &message);
    // 0 when the input was accepted.
    virtual int yyparse() = 0;

    int yynerrs = 0; // number of syntax errors met
};

} // namespace qv
