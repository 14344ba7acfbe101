#include "formatter/plsqlformatter.h"

#include "formatter/plsql.h"
#include "formatter/plsqllexx.h"
#include "formatter/yprinter.h"

#include <algorithm>
#include <vector>

namespace qv {

namespace {

struct ScannedToken {
    int code = 0;
    QByteArrayView text;   // UTF-8, a view of the scanned text
    int line = 0;
};

// The tokens of a text one at a time, in a normal form: INOUT reads as IN OUT, and the
// optional WORK behind COMMIT is left out (the printer writes COMMIT alone). Nothing but
// the scanner is kept, so comparing two long texts costs no memory per token.
class TokenStream {
public:
    explicit TokenStream(QByteArray utf8) : m_scanner(std::move(utf8), TLexxerScanner::BytesOnly{}) {}
    // The text back; the stream reads nothing afterwards.
    QByteArray takeText() { return m_scanner.takeText(); }

    bool next(ScannedToken &token)
    {
        if (m_pendingOut) {
            m_pendingOut = false;
            token = {TK_OUT, QByteArrayView("OUT"), m_scanner.yylineno};
            return true;
        }
        for (;;) {
            const int code = m_scanner.yylex();
            if (code == 0)
                return false;
            const int previous = m_previous;
            m_previous = code;
            if (code == TK_WORK && previous == TK_COMMIT)
                continue;
            if (code == TK_INOUT) {
                m_pendingOut = true;
                token = {TK_IN, QByteArrayView("IN"), m_scanner.yylineno};
            } else {
                token = {code, m_scanner.matchedBytes(), m_scanner.yylineno};
            }
            return true;
        }
    }

    // The comments of the whole text, sorted by text; only complete once next() gave false.
    std::vector<YCommentBytes> comments() const
    {
        std::vector<YCommentBytes> all = m_scanner.commentBytes;
        std::sort(all.begin(), all.end(), [](const YCommentBytes &a, const YCommentBytes &b) {
            return a.text < b.text || (a.text == b.text && a.line < b.line);
        });
        return all;
    }

private:
    TLexxerScanner m_scanner;
    int m_previous = 0;
    bool m_pendingOut = false;
};

// Equal but for the letter case of ASCII letters (the only letters the printer re-cases).
bool sameWord(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y && !((x | 0x20) == (y | 0x20) && (x | 0x20) >= 'a' && (x | 0x20) <= 'z'))
            return false;
    }
    return true;
}

bool sameToken(const ScannedToken &a, const ScannedToken &b)
{
    if (a.code != b.code)
        return false;
    if (a.code == TK_QUOTED)
        return a.text == b.text;
    return sameWord(a.text, b.text);
}

QString shown(QByteArrayView text) { return QString::fromUtf8(text); }

// The source line of the first comment of `in` that `out` lacks (both sorted by text), or 0.
int firstLostComment(const std::vector<YCommentBytes> &in, const std::vector<YCommentBytes> &out)
{
    int line = 0;
    std::size_t j = 0;
    for (const YCommentBytes &c : in) {
        while (j < out.size() && out[j].text < c.text)
            ++j;
        if (j < out.size() && out[j].text == c.text) {
            ++j;
            continue;
        }
        if (line == 0 || c.line < line)
            line = c.line;
    }
    return line;
}

} // namespace

QString yCompareFormatted(const QString &source, const QString &formatted, int *line)
{
    QByteArray bytes = formatted.toUtf8();
    return yCompareFormattedUtf8(source, bytes, line);
}

QString yCompareFormattedUtf8(const QString &source, QByteArray &formatted, int *line)
{
    auto setLine = [line](int value) {
        if (line)
            *line = value;
    };
    try {
        // a text without carriage returns is scanned where it lies and handed back; one with
        // them is scanned as a copy with its line breaks made line feeds
        const bool inPlace = !formatted.contains('\r');
        TokenStream in(source.toUtf8()), out(inPlace ? std::move(formatted) : formatted);
        struct GiveBack {
            TokenStream &stream;
            QByteArray &text;
            bool inPlace;
            ~GiveBack()
            {
                if (inPlace)
                    text = stream.takeText();
            }
        } giveBack{out, formatted, inPlace};
        ScannedToken a, b;
        int lastLine = 1;
        for (;;) {
            const bool more = in.next(a);
            const bool moreOut = out.next(b);
            if (more && moreOut) {
                if (!sameToken(a, b)) {
                    setLine(a.line);
                    return QStringLiteral("formatting would change \"%1\" into \"%2\"").arg(shown(a.text), shown(b.text));
                }
                lastLine = a.line;
                continue;
            }
            if (more) {
                setLine(a.line);
                return QStringLiteral("formatting would drop \"%1\"").arg(shown(a.text));
            }
            if (moreOut) {
                setLine(lastLine);
                return QStringLiteral("formatting would add \"%1\"").arg(shown(b.text));
            }
            break;
        }
        const std::vector<YCommentBytes> before = in.comments();
        const std::vector<YCommentBytes> after = out.comments();
        bool same = before.size() == after.size();
        for (std::size_t i = 0; same && i < before.size(); ++i)
            same = before[i].text == after[i].text;
        if (!same) {
            const int lost = firstLostComment(before, after);
            setLine(lost > 0 ? lost : 1);
            return QStringLiteral("formatting would lose or change a comment");
        }
    } catch (const std::exception &e) {
        setLine(1);
        return QStringLiteral("the formatted text could not be read back: ") + QString::fromStdString(e.what());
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

QString TPLSQLFormatter::failWith(const QString &why, const QString &reason, int line)
{
    FErrorLine = line < 1 ? 1 : line;
    FErrorMessage = why;
    FErrorReason = reason;
    return FSource;
}

namespace {

// What the user reads for a parse that failed.
QString parseFailureReason(const TPLSQLParser &parser)
{
    if (!parser.scanFailed())
        return QStringLiteral("syntax error");
    QString reason = parser.errorMessage();
    const QString prefix = QStringLiteral("ScanLib: ");
    if (reason.startsWith(prefix))
        reason.remove(0, prefix.size());
    return reason;
}

// What the user reads for a tree the printer could not print whole.
QString printFailureReason(const QString &failure)
{
    static const QStringList plain = {QStringLiteral("the text is nested too deeply to format"),
                                      QStringLiteral("a comment could not be placed")};
    return plain.contains(failure) ? failure : QStringLiteral("the formatter cannot lay out this statement");
}

} // namespace

QString TPLSQLFormatter::Formatted()
{
    if (FSource.trimmed().isEmpty())
        return QString();
    FErrorMessage.clear();
    FErrorReason.clear();
    if (!FYPrinter) {
        auto parser = CreatePLSQLParser(FSource);
        parser->Execute();
        ++FParseCount;
        FErrorLine = parser->yyerrorline;
        if (FErrorLine != -1) {
            FErrorMessage = parser->errorMessage();
            FErrorReason = parseFailureReason(*parser);
            return FSource;
        }
        FYPrinter = std::make_unique<YPrinter>(parser->takeTree());
        FAffected = true;
    }
    FYPrinter->options = YPrinterOptions::fromFormatOptions(FOptions);
    FYPrinter->print();
    // the check reads the printer's bytes where they lie; the text is made only once it passed,
    // and the printer's buffer goes as soon as the text has it
    int line = -1;
    QByteArray bytes = FYPrinter->takeOutputUtf8();
    const QString difference = yCompareFormattedUtf8(FSource, bytes, &line);
    if (FYPrinter->failed()) {
        // the line of the first token the incomplete text lacks
        return failWith(QStringLiteral("The text could not be formatted: ") + FYPrinter->failure(),
                        printFailureReason(FYPrinter->failure()), line);
    }
    if (!difference.isEmpty())
        return failWith(difference, difference, line);
    const QString text = QString::fromUtf8(bytes);
    FErrorLine = -1;
    return text;
}

} // namespace qv
