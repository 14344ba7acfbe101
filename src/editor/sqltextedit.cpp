#include "sqltextedit.h"

#include <algorithm>

namespace qv {

QVariant SqlTextEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImSurroundingText:
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
        break;
    default:
        return QsciScintilla::inputMethodQuery(query);
    }
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const long line = SendScintilla(SCI_LINEFROMPOSITION, caret);
    const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
    QByteArray bytes(int(end - start), '\0');
    if (end > start)
        SendScintilla(SCI_GETTEXTRANGE, start, end, bytes.data());
    // positions in characters of the line; the anchor is kept inside it
    auto charsTo = [&](long pos) {
        return int(QString::fromUtf8(bytes.constData(), int(std::clamp(pos, start, end) - start)).size());
    };
    const QString text = QString::fromUtf8(bytes);
    const int cursor = charsTo(caret);
    switch (query) {
    case Qt::ImSurroundingText:
        return text;
    case Qt::ImCursorPosition:
        return cursor;
    case Qt::ImAnchorPosition:
        return charsTo(SendScintilla(SCI_GETANCHOR));
    case Qt::ImTextBeforeCursor:
        return text.left(cursor);
    default:
        return text.mid(cursor);
    }
}

} // namespace qv
