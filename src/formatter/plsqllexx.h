#pragma once
// The formatter's SQL and PL/SQL scanner. Besides tokens it files every
// comment it meets in one of three comment maps under the key of the keyed
// token (BEGIN, ";", identifier, quoted name or string literal, number) that
// precedes it, so that the printer can put the comment back behind that token.

#include "formatter/plsqltokens.h"
#include "formatter/scanlib.h"
#include "formatter/tokens.h"

#include <QByteArrayView>
#include <vector>

namespace qv {

// A comment as a reading scanner keeps it: its trimmed UTF-8 text where it lies, and its line.
struct YCommentBytes {
    QByteArrayView text;
    int line = 0;
};

class TLexxerScanner : public TBaseScanner {
public:
    explicit TLexxerScanner(const QByteArray &utf8Source);
    explicit TLexxerScanner(const QString &source);
    // A scanner that only reads: token texts stay empty (matchedBytes() has them), and a
    // text without carriage returns is scanned where it lies, so it must outlive the scanner.
    struct BytesOnly {};
    TLexxerScanner(QByteArray utf8Source, BytesOnly);
    ~TLexxerScanner() override;

    // The scanned text as UTF-16; token texts (yylval.yyString) are views of it, so they stay
    // valid while a copy of this text lives (the parse tree keeps one).
    const QString &text16() const { return text16_; }
    // The UTF-8 bytes of the token just returned.
    QByteArrayView matchedBytes() const { return QByteArrayView(text_.constData() + matchStart_, matchEnd_ - matchStart_); }

    // Next token code (0 at the end of the input); its value is in yylval.
    // Throws EScannerError on text that no token covers.
    int yylex() override;

    YYSType yylval;          // value of the token just returned
    quint32 yykey = 0;       // key counter: number of keyed tokens so far
    YCommentMap cmntInline;  // block comments on the line of the preceding code
    YCommentMap cmntAfter;   // line comments behind code on the same line
    YCommentMap cmntBetween; // comments on lines of their own, block comments spanning lines
    // What a BytesOnly scanner keeps of the comments instead of the three maps, in text order.
    std::vector<YCommentBytes> commentBytes;

    // Called by the generated automaton.
    void matched(int length, char following);
    int token(int code, const char *text, int length);
    int keyedToken(int code, const char *text, int length);
    int identifier(const char *text, int length);
    int quoted(const char *text, int length);
    void lineComment(const char *text, int length);
    void blockComment(const char *text, int length);
    [[noreturn]] void refuse(const QString &reason);
    [[noreturn]] void unexpectedCharacter(const char *text, int length);
    [[noreturn]] static void automatonFailure(const char *message);

private:
    void start();
    void fileComment(YCommentMap &map, const char *text, int length);
    void refuseGluedQuote();

    void *automaton_ = nullptr;
    qsizetype matchStart_ = 0;
    qsizetype matchEnd_ = 0;
    qsizetype match16Start_ = 0;   // the match in text16_
    qsizetype match16End_ = 0;
    QString text16_;
    bool withTexts_ = true;
    char following_ = 0;   // the byte behind the current match
    bool atEnd_ = false;
};

} // namespace qv
