#include "formatter/plsqllexx.h"

#include <cstring>
#include <limits>

// The automaton generated from plsql.l.
typedef void *yyscan_t;
struct yy_buffer_state;
int qvplsqllex_init_extra(qv::TLexxerScanner *extra, yyscan_t *scanner);
int qvplsqllex_destroy(yyscan_t scanner);
yy_buffer_state *qvplsql_scan_buffer(char *base, size_t size, yyscan_t scanner);
int qvplsql_next(yyscan_t scanner);

namespace qv {

namespace {

// UTF-16 units of UTF-8 bytes: one per lead byte, two for four-byte forms.
qsizetype utf16Units(const char *text, qsizetype length)
{
    qsizetype units = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80)
            units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

} // namespace

TLexxerScanner::TLexxerScanner(const QByteArray &utf8Source)
    : TBaseScanner(utf8Source)
{
    if (yFirstInvalidUtf8(text_) < 0)   // text that is not UTF-8 is refused on the first token
        text16_ = QString::fromUtf8(text_);
}

TLexxerScanner::TLexxerScanner(QByteArray utf8Source, BytesOnly)
    : TBaseScanner(std::move(utf8Source)), withTexts_(false)
{
}

TLexxerScanner::TLexxerScanner(const QString &source)
    : TBaseScanner(source.toUtf8())
{
    // without carriage returns the prepared text is the source (a final line feed aside)
    text16_ = source.contains(QLatin1Char('\r')) ? QString::fromUtf8(text_) : source;
}

// Checked on the first token, so that every failure arrives through yylex.
void TLexxerScanner::start()
{
    const qsizetype invalid = yFirstInvalidUtf8(text_);
    if (invalid >= 0) {
        matchStart_ = invalid;
        refuse(QStringLiteral("the text is not valid UTF-8"));
    }
    if (text_.size() > std::numeric_limits<int>::max() / 2)
        Fatal(QStringLiteral("the text is too large"));
    yyscan_t scanner = nullptr;
    if (qvplsqllex_init_extra(this, &scanner) != 0)
        Fatal(QStringLiteral("cannot create the scanner"));
    automaton_ = scanner;
    // scanned in place (no copy): the automaton wants the two NUL bytes the text has behind it,
    // and writes a NUL behind each match while its action runs
    if (!qvplsql_scan_buffer(text_.data(), size_t(text_.size()) + 2, scanner))
        Fatal(QStringLiteral("cannot create the scanner"));
}

TLexxerScanner::~TLexxerScanner()
{
    if (automaton_)
        qvplsqllex_destroy(automaton_);
}

int TLexxerScanner::yylex()
{
    if (atEnd_)
        return 0;
    if (!automaton_)
        start();
    const int code = qvplsql_next(automaton_);
    if (code == 0) {
        atEnd_ = true;
        yylineno = lineCount();
    } else {
        yylineno = lineOfOffset(matchEnd_ - 1);
    }
    return code;
}

void TLexxerScanner::matched(int length, char following)
{
    matchStart_ = matchEnd_;
    matchEnd_ += length;
    following_ = following;
    if (!withTexts_)
        return;
    match16Start_ = match16End_;
    match16End_ += utf16Units(text_.constData() + matchStart_, length);
}

int TLexxerScanner::token(int code, const char *, int)
{
    if (withTexts_)
        yylval.yyString = QString::fromRawData(text16_.constData() + match16Start_, match16End_ - match16Start_);
    return code;
}

int TLexxerScanner::keyedToken(int code, const char *text, int length)
{
    ++yykey;
    yylval.yykey = yykey;
    return token(code, text, length);
}

int TLexxerScanner::identifier(const char *text, int length)
{
    // Dollar-quoted bodies ($$ ... $$, $tag$ ... $tag$) are not SQL of this grammar:
    // re-casing or re-spacing them would change the program text.
    const QByteArray word = QByteArray::fromRawData(text, length);
    if (word.contains("$$") || (word.startsWith('$') && word.indexOf('$', 1) > 0))
        refuse(QStringLiteral("dollar-quoted text is not supported"));
    refuseGluedQuote();
    return keyedToken(TK_IDENT, text, length);
}

int TLexxerScanner::quoted(const char *text, int length)
{
    return keyedToken(TK_QUOTED, text, length);
}

// A word glued to a quote (E'..', X'..', U&'..', N'..', U&".."): a prefixed
// literal whose prefix must never be separated from it.
void TLexxerScanner::refuseGluedQuote()
{
    if (matchEnd_ < text_.size()) {
        const char next = following_;
        if (next == '\'' || next == '"')
            refuse(QStringLiteral("prefixed string literals are not supported"));
    }
}

void TLexxerScanner::lineComment(const char *text, int length)
{
    const bool ownLine = text[0] == '\n' || text[0] == '\r';
    fileComment(ownLine ? cmntBetween : cmntAfter, text, length);
}

void TLexxerScanner::blockComment(const char *text, int length)
{
    const qsizetype open = matchStart_ + (std::strstr(text, "/*") - text);
    const bool spansLines = lineOfOffset(open) != lineOfOffset(matchEnd_ - 1);
    const bool ownLine = text[0] == '\n' || text[0] == '\r';
    fileComment(spansLines || ownLine ? cmntBetween : cmntInline, text, length);
}

void TLexxerScanner::fileComment(YCommentMap &map, const char *text, int length)
{
    // the text without what it begins and ends with up to the blank (line breaks, blanks)
    int begin = 0;
    int end = length;
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    const int line = lineOfOffset(matchStart_ + begin);
    if (!withTexts_) {
        commentBytes.push_back({QByteArrayView(text + begin, end - begin), line});
        return;
    }
    // a view of the scanned text, like the tokens' texts
    const qsizetype from = match16Start_ + utf16Units(text, begin);
    const qsizetype size = utf16Units(text + begin, end - begin);
    map[yykey].append(YComment(QString::fromRawData(text16_.constData() + from, size), line));
}

void TLexxerScanner::refuse(const QString &reason)
{
    yylineno = lineOfOffset(matchStart_);
    Fatal(reason);
}

void TLexxerScanner::unexpectedCharacter(const char *text, int length)
{
    const QString shown = QString::fromUtf8(text, length);
    refuse(QStringLiteral("unexpected character \"%1\"").arg(shown == "\n" ? QStringLiteral("\\n") : shown));
}

void TLexxerScanner::automatonFailure(const char *message)
{
    throw EScannerError(QStringLiteral("ScanLib: ") + QString::fromLatin1(message));
}

} // namespace qv
