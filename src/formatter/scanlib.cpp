/*
 * Prepares source bytes for the scanner and answers line questions about them. The constructor
 * turns each CR LF or lone CR into a line feed, adds a line feed after a last line that lacks one
 * and keeps two NUL bytes behind the end. lineOfOffset counts lines from a cached position,
 * takeText returns the text without the added line feed, and Fatal raises the scanner error.
 * yFirstInvalidUtf8 checks UTF-8 form on its own, independent of the scanner.
 */
#include "formatter/scanlib.h"

#include <algorithm>
#include <limits>

namespace qv {

qsizetype yFirstInvalidUtf8(const QByteArray &text)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.constData());
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char b = bytes[i];
        int more;
        char32_t min;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            more = 1;
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            more = 2;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            more = 3;
            min = 0x10000;
        } else {
            return i;
        }
        // 0x3F >> more keeps the payload bits of the lead byte: 0x1F for two-byte leads, 0x0F for
        // three and 0x07 for four. For C3 A9, cp starts at 3 and becomes (3 << 6) | 0x29 = 0xE9.
        char32_t cp = b & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            // A sequence cut short by the end of the text, or broken by a byte that is not a
            // continuation byte, reports the offset of its lead byte.
            if (i + k >= size || (bytes[i + k] & 0xC0) != 0x80)
                return i;
            cp = (cp << 6) | (bytes[i + k] & 0x3F);
        }
        // Overlong forms fall below min, for instance C0 80 decodes to 0 against a minimum of
        // 0x80. Values above 0x10FFFF and UTF-16 surrogates are rejected as well.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += more + 1;
    }
    return -1;
}

TBaseScanner::TBaseScanner(QByteArray utf8Source)
{
    if (!utf8Source.contains('\r')) {
        text_ = std::move(utf8Source);
    } else {
        text_.reserve(utf8Source.size() + 1);
        for (qsizetype i = 0; i < utf8Source.size(); ++i) {
            const char c = utf8Source.at(i);
            if (c == '\r') {
                // A CR directly followed by LF is consumed as one break, so it yields a single
                // line feed.
                if (i + 1 < utf8Source.size() && utf8Source.at(i + 1) == '\n')
                    ++i;
                text_.append('\n');
            } else {
                text_.append(c);
            }
        }
    }
    if (!text_.isEmpty() && !text_.endsWith('\n')) {
        text_.reserve(text_.size() + 3);
        text_.append('\n');
        addedLineFeed_ = true;
    }
    // two NUL bytes behind the text (the scanner reads it in place), and no more room than that:
    // a converted text may hold three times its size
    text_.append('\0').append('\0');
    text_.squeeze();
    text_.chop(2);
    // The count is the number of line feeds, capped at the int maximum; since a feed ends every
    // line, "a\nb\n" counts 2.
    lineCount_ = int(std::min<qsizetype>(text_.count('\n'), std::numeric_limits<int>::max()));
}

int TBaseScanner::lineOfOffset(qsizetype offset)
{
    if (text_.isEmpty())
        return 0;
    // Offsets outside the text are clamped to its first or last byte.
    offset = std::clamp<qsizetype>(offset, 0, text_.size() - 1);
    const char *bytes = text_.constData();
    if (offset >= countedTo_) {
        for (; countedTo_ < offset; ++countedTo_)
            countedLines_ += bytes[countedTo_] == '\n';
        return countedLines_ + 1;
    }
    int lines = countedLines_;
    for (qsizetype i = offset; i < countedTo_; ++i)
        lines -= bytes[i] == '\n';
    return lines + 1;
}

QByteArray TBaseScanner::takeText()
{
    QByteArray text = std::move(text_);
    // Reassigning leaves text_ empty, so any later lineOfOffset returns 0.
    text_ = QByteArray();
    if (addedLineFeed_)
        text.chop(1);
    return text;
}

void TBaseScanner::Fatal(const QString &message)
{
    throw EScannerError("ScanLib: " + message);
}

} // namespace qv
