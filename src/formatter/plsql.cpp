/*
 * Runs the generated PL/SQL grammar over a TLexxerScanner and turns the result into a parse tree
 * or an error line. yylex connects the grammar to the scanner. yyparse builds the tree through a
 * YTreeBuilder, turns a nonzero parse result into EParserError, and moves the scanner's comment
 * maps onto the finished tree. Execute wraps yyparse so that no exception gets out.
 */
#include "formatter/plsql.h"

#include "formatter/treebuilder.h"
#include "plsql_tables.h"

#include <algorithm>

namespace qv {

namespace grammar {

int yylex(YYSType *value, YTreeBuilder &builder)
{
    const int code = builder.scanner().yylex();
    *value = builder.scanner().yylval;
    return code < 0 ? 0 : code;
}

void PlsqlGrammar::error(const std::string &message)
{
    throw EParserError(QString::fromStdString(message));
}

} // namespace grammar

TPLSQLParser::TPLSQLParser(const QString &source)
    : FScanner(std::make_unique<TLexxerScanner>(source))
{
}

TPLSQLParser::TPLSQLParser(const QByteArray &utf8Source)
    : FScanner(std::make_unique<TLexxerScanner>(utf8Source))
{
}

TPLSQLParser::~TPLSQLParser() = default;

int TPLSQLParser::yyparse()
{
    // Drops any earlier tree, so a failed parse leaves tree() null.
    FTree.reset();
    // A size of kRuleCount + 1 lets rule numbers 1..594 index the vector directly.
    if (FRuleCounts)
        FRuleCounts->resize(kRuleCount + 1);
    YTreeBuilder builder(*FScanner);
    builder.countRulesInto(FRuleCounts);
    grammar::PlsqlGrammar grammar(builder);
    try {
        if (grammar.parse() != 0)
            yyerror(QStringLiteral("syntax error"));
    } catch (const EParserError &) {
        // Counts the error, then rethrows so Execute can record the line.
        ++yynerrs;
        throw;
    }
    FTree = builder.takeTree();
    FTree->cmntInline = std::move(FScanner->cmntInline);
    FTree->cmntAfter = std::move(FScanner->cmntAfter);
    FTree->cmntBetween = std::move(FScanner->cmntBetween);
    return 0;
}

void TPLSQLParser::Execute()
{
    FScanFailed = false;
    try {
        yyparse();
        yyerrorline = -1;
        FErrorMessage.clear();
    } catch (const EScannerError &e) {
        yyerrorline = std::max(1, FScanner->yylineno);
        FErrorMessage = QString::fromUtf8(e.what());
        FScanFailed = true;
    } catch (const std::exception &e) {
        yyerrorline = std::max(1, FScanner->yylineno);
        FErrorMessage = QString::fromUtf8(e.what());
    } catch (...) {
        yyerrorline = std::max(1, FScanner->yylineno);
        FErrorMessage = QStringLiteral("unknown failure");
    }
}

std::unique_ptr<TPLSQLParser> CreatePLSQLParser(const QString &source)
{
    return std::make_unique<TPLSQLParser>(source);
}

} // namespace qv
