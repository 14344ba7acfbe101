#pragma once
// The parser of the formatter's SQL and PL/SQL grammar.
//
// Use: create it over the source text, call Execute once; when yyerrorline is
// -1 the parse succeeded and takeTree() hands over the tree (root node and the
// scanner's three comment maps), over which the printer is then created.

#include "formatter/parselib.h"
#include "formatter/plsqllexx.h"
#include "formatter/tokens.h"

#include <memory>
#include <vector>

namespace qv {

class YTreeBuilder;

class TPLSQLParser : public TBaseParser {
public:
    explicit TPLSQLParser(const QString &source);
    explicit TPLSQLParser(const QByteArray &utf8Source);
    ~TPLSQLParser() override;

    TLexxerScanner &Scanner() { return *FScanner; }
    // Value of the token the scanner returned last.
    const YYSType &yylval() const { return FScanner->yylval; }

    // Parses the whole source. Returns 0 on acceptance; a syntax error raises EParserError,
    // a scanner failure EScannerError.
    int yyparse() override;
    // Runs yyparse and never raises: yyerrorline := -1 on success, else the line
    // (from 1) on which the parse failed; errorMessage() says why.
    void Execute();

    int yyerrorline = -1;
    const QString &errorMessage() const { return FErrorMessage; }
    // True when the last Execute failed in the scanner (text it refuses to read) rather
    // than in the grammar.
    bool scanFailed() const { return FScanFailed; }

    // The finished tree after a successful Execute (nullptr otherwise or once taken).
    const YParseTree *tree() const { return FTree.get(); }
    std::unique_ptr<YParseTree> takeTree() { return std::move(FTree); }

    // When set before Execute, entry r counts the reductions by rule r (1..594).
    void countRulesInto(std::vector<quint32> *counts) { FRuleCounts = counts; }

    static constexpr int kRuleCount = 594;

private:
    std::unique_ptr<TLexxerScanner> FScanner;
    std::unique_ptr<YParseTree> FTree;
    std::vector<quint32> *FRuleCounts = nullptr;
    QString FErrorMessage;
    bool FScanFailed = false;
};

// A parser over the text.
std::unique_ptr<TPLSQLParser> CreatePLSQLParser(const QString &source);

} // namespace qv
