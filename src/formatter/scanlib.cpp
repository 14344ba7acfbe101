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
        char32_t cp = b & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            if (i + k >= size || (bytes[i + k] & 0xC0) != 0x80)
                return i;
            cp = (cp << 6) | (bytes[i + k] & 0x3F);
        }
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
                if (i + 1 < utf8Source.size() && utf8Source.at(i + 1) == '\n')
                    ++i;
                text_.append('\n');
            } else {
                text_.append(c);
            }
        }
    }
    if (!text_.isEmpty() && !text_.endsWith('\n'))
        text_.append('\n');
    if (text_.size() >= qsizetype(std::numeric_limits<quint32>::max()))
        return;   // refused by the scanner before the first token
    const char *bytes = text_.constData();
    for (qsizetype i = 0; i < text_.size(); ++i)
        if (i == 0 || bytes[i - 1] == '\n')
            lineStarts_.push_back(quint32(i));
}

int TBaseScanner::lineOfOffset(qsizetype offset) const
{
    if (lineStarts_.empty())
        return 0;
    auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    return int(it - lineStarts_.begin());
}

void TBaseScanner::Fatal(const QString &message)
{
    throw EScannerError("ScanLib: " + message);
}

} // namespace qv
