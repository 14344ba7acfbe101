#pragma once
#include <QString>

namespace qv::editorwords {

// What the editor frame counts as a character of a name (completion, marks, auto-replace).
inline bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Where the name that ends at `caret` begins.
inline int wordStart(const QString &text, int caret)
{
    int start = caret;
    while (start > 0 && isWordChar(text.at(start - 1)))
        --start;
    return start;
}

} // namespace qv::editorwords
