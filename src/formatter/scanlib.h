#pragma once
// Run time shared by the formatter's scanner: the source text prepared for
// scanning (UTF-8, every line break made one line feed, a line feed behind the
// last line), line numbers of byte offsets, and the scanner failure.

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <vector>

namespace qv {

// A scanner failure. Messages of the scanner itself begin with "ScanLib: ".
class EScannerError : public std::runtime_error {
public:
    explicit EScannerError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Offset of the first byte that is not part of a well-formed UTF-8 sequence (overlong
// forms and surrogates included), or -1 when the whole text is well-formed.
qsizetype yFirstInvalidUtf8(const QByteArray &text);

class TBaseScanner {
public:
    // The source is taken as UTF-8 text; CR LF, LF and a lone CR each end a line.
    // A text without carriage returns is taken over as it is (no copy).
    explicit TBaseScanner(QByteArray utf8Source);
    explicit TBaseScanner(const QString &source) : TBaseScanner(source.toUtf8()) {}
    virtual ~TBaseScanner() = default;
    TBaseScanner(const TBaseScanner &) = delete;
    TBaseScanner &operator=(const TBaseScanner &) = delete;

    // Next token code, 0 at the end of the input.
    virtual int yylex() = 0;
    // Runs yylex once; true when it returned 0.
    bool execute() { return yylex() == 0; }

    // Line (from 1) the scanner stands on: the line holding the last character
    // of the token just returned, the last line at the end of the input, the
    // line of the failing character after a failure. 0 before the first token.
    int yylineno = 0;

    // The prepared text that the automaton reads.
    const QByteArray &text() const { return text_; }
    // Number of lines of the source (a final line break opens no new line).
    int lineCount() const { return lineCount_; }
    // Line (from 1) of the byte at offset; a line feed belongs to the line it ends. Counted from
    // the offset asked last, so asking in text order costs one pass over the text.
    int lineOfOffset(qsizetype offset);
    // Hands the prepared text over (without the line feed added behind a last line that had
    // none); the scanner reads nothing afterwards.
    QByteArray takeText();

    // Raises EScannerError with "ScanLib: " and the message.
    [[noreturn]] void Fatal(const QString &message);

protected:
    QByteArray text_;   // two NUL bytes stand behind its end

private:
    int lineCount_ = 0;
    bool addedLineFeed_ = false;
    qsizetype countedTo_ = 0;   // line feeds in text_ before countedTo_: countedLines_
    int countedLines_ = 0;
};

} // namespace qv
