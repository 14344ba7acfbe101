#include "formatter/scanlib.h"

#include <algorithm>

namespace qv {

TBaseScanner::TBaseScanner(const QByteArray &utf8Source)
{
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
    if (!text_.isEmpty() && !text_.endsWith('\n'))
        text_.append('\n');
    for (qsizetype i = 0; i < text_.size(); ++i)
        if (i == 0 || text_.at(i - 1) == '\n')
            lineStarts_.push_back(i);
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
