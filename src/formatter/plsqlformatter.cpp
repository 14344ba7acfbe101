#include "formatter/plsqlformatter.h"

#include "formatter/plsql.h"
#include "formatter/plsqllexx.h"
#include "formatter/yprinter.h"

#include <algorithm>
#include <vector>

namespace qv {

namespace {

struct ScannedToken {
    int code;
    QString text;
    int line;
};

struct Scan {
    std::vector<ScannedToken> tokens;
    QStringList comments;
};

void collectComments(const YCommentMap &map, QStringList &out)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        for (const YComment &c : it.value())
            out.append(c.data);
}

// The tokens in a normal form: INOUT reads as IN OUT, and the optional WORK
// behind COMMIT is left out (the printer writes COMMIT alone).
Scan scan(const QString &text)
{
    Scan result;
    TLexxerScanner scanner(text);
    int previous = 0;
    for (int code = scanner.yylex(); code != 0; code = scanner.yylex()) {
        const int line = scanner.yylineno;
        if (code == TK_INOUT) {
            result.tokens.push_back({TK_IN, QStringLiteral("IN"), line});
            result.tokens.push_back({TK_OUT, QStringLiteral("OUT"), line});
        } else if (!(code == TK_WORK && previous == TK_COMMIT)) {
            result.tokens.push_back({code, scanner.yylval.yyString, line});
        }
        previous = code;
    }
    collectComments(scanner.cmntInline, result.comments);
    collectComments(scanner.cmntAfter, result.comments);
    collectComments(scanner.cmntBetween, result.comments);
    result.comments.sort();
    return result;
}

bool sameToken(const ScannedToken &a, const ScannedToken &b)
{
    if (a.code != b.code)
        return false;
    if (a.code == TK_QUOTED)
        return a.text == b.text;
    return a.text.compare(b.text, Qt::CaseInsensitive) == 0;
}

} // namespace

QString yCompareFormatted(const QString &source, const QString &formatted, int *line)
{
    Scan in, out;
    try {
        in = scan(source);
        out = scan(formatted);
    } catch (const std::exception &e) {
        if (line)
            *line = 1;
        return QStringLiteral("The formatted text could not be read back: %1").arg(QString::fromStdString(e.what()));
    }
    const size_t common = std::min(in.tokens.size(), out.tokens.size());
    for (size_t i = 0; i < common; ++i) {
        if (!sameToken(in.tokens[i], out.tokens[i])) {
            if (line)
                *line = in.tokens[i].line;
            return QStringLiteral("Formatting would change \"%1\" into \"%2\".")
                .arg(in.tokens[i].text, out.tokens[i].text);
        }
    }
    if (in.tokens.size() != out.tokens.size()) {
        if (line)
            *line = in.tokens.size() > common ? in.tokens[common].line
                                              : (in.tokens.empty() ? 1 : in.tokens.back().line);
        return in.tokens.size() > common
                   ? QStringLiteral("Formatting would drop \"%1\".").arg(in.tokens[common].text)
                   : QStringLiteral("Formatting would add \"%1\".").arg(out.tokens[common].text);
    }
    if (in.comments != out.comments) {
        if (line)
            *line = 1;
        return QStringLiteral("Formatting would lose or change a comment.");
    }
    return {};
}

TPLSQLFormatter::TPLSQLFormatter(QObject *owner) : QObject(owner) {}

TPLSQLFormatter::~TPLSQLFormatter() = default;

void TPLSQLFormatter::setSource(const QString &text)
{
    FYPrinter.reset();
    FSource = text;
    FAffected = true;
}

void TPLSQLFormatter::setOptions(const FormatOptions &o)
{
    FormatOptions next = o;
    next.setTabSize(o.TabSize);
    next.setIndentSize(o.IndentSize);
    next.setRightMargin(o.RightMargin);
    next.setCommentsMargin(o.CommentsMargin);
    next.CaseForKeywords = clampCase(o.CaseForKeywords);
    next.CaseForBuiltins = clampCase(o.CaseForBuiltins);
    next.CaseForPackages = clampCase(o.CaseForPackages);
    next.CaseForExceptions = clampCase(o.CaseForExceptions);
    next.CaseForOthers = clampCase(o.CaseForOthers);
    FOptions = next;
    FAffected = true;
}

void TPLSQLFormatter::setAttributes(const QString &path)
{
    FormatOptions read = FOptions;
    try {
        if (readFormatOptionsFile(path, read)) {
            FOptions = read;
            FAffected = true;
        }
    } catch (...) {
        // an unreadable options file leaves the options as they were
    }
}

QString TPLSQLFormatter::failWith(const QString &why, int line)
{
    FErrorLine = line < 1 ? 1 : line;
    FErrorMessage = why;
    return FSource;
}

QString TPLSQLFormatter::Formatted()
{
    if (FSource.trimmed().isEmpty())
        return QString();
    FErrorMessage.clear();
    if (!FYPrinter) {
        auto parser = CreatePLSQLParser(FSource);
        parser->Execute();
        ++FParseCount;
        FErrorLine = parser->yyerrorline;
        if (FErrorLine != -1) {
            FErrorMessage = parser->errorMessage();
            return FSource;
        }
        FYPrinter = std::make_unique<YPrinter>(parser->takeTree());
        FAffected = true;
    }
    FYPrinter->options = YPrinterOptions::fromFormatOptions(FOptions);
    FYPrinter->print();
    const QString text = FYPrinter->dump();
    if (FYPrinter->failed()) {
        // the line of the first token the incomplete text lacks
        int line = 1;
        yCompareFormatted(FSource, text, &line);
        return failWith(QStringLiteral("The text could not be formatted: %1").arg(FYPrinter->failure()), line);
    }
    int line = -1;
    const QString difference = yCompareFormatted(FSource, text, &line);
    if (!difference.isEmpty())
        return failWith(difference, line);
    FErrorLine = -1;
    return text;
}

} // namespace qv
