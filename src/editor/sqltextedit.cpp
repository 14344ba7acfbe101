/*
 * Gives the SQL editor an accessibility text interface and input-method answers in UTF-16
 * character offsets, while the Scintilla editor underneath works in UTF-8 byte positions. A
 * factory, installed once when the first editor is built, hands assistive tools a
 * SqlTextAccessible that converts each offset to or from a byte position by re-reading the
 * editor's text. The editor also keeps the base class's selection flag in step with the real
 * selection after each text change and UI update, and answers surrounding-text queries from the
 * caret's line alone.
 */
#include "sqltextedit.h"

#include <QAccessibleWidget>

#include <algorithm>

namespace qv {

namespace {

// The editor's text for assistive tools, in UTF-16 offsets, worked out when asked.
class SqlTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit SqlTextAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::EditableText) {}

    // Tools that ask for the text interface get this object's offset conversions; any other
    // interface type is answered by the widget base.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? editor()->text() : QAccessibleWidget::text(t);
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // Only one selection, index 0, is reported, and only while the flag kept by
        // syncSelectionFlag says text is selected.
        if (selectionIndex != 0 || !editor()->hasSelectedText())
            return;
        *startOffset = toOffset(int(editor()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART)));
        *endOffset = toOffset(int(editor()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND)));
    }
    int selectionCount() const override { return editor()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override { editor()->selectAll(false); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        editor()->SendScintilla(QsciScintillaBase::SCI_SETSEL, toPosition(startOffset), long(toPosition(endOffset)));
    }
    int cursorPosition() const override
    {
        return toOffset(int(editor()->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)));
    }
    void setCursorPosition(int position) override
    {
        editor()->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, toPosition(position));
    }
    QString text(int startOffset, int endOffset) const override
    {
        // Offsets count UTF-16 units of the whole text; mid() trims a range that runs past the
        // end.
        return editor()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(editor()->text().size()); }
    QRect characterRect(int offset) const override
    {
        // The rectangle is one pixel wide and one text line high, mapped from viewport to global
        // coordinates as tools expect.
        const long pos = toPosition(offset);
        const int x = int(editor()->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
        const int y = int(editor()->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos));
        const int height = int(editor()->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
        const QPoint origin = editor()->viewport()->mapToGlobal(QPoint(x, y));
        return QRect(origin, QSize(1, height));
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = editor()->viewport()->mapFromGlobal(point);
        return toOffset(int(editor()->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT, local.x(), long(local.y()))));
    }
    void scrollToSubstring(int startIndex, int) override
    {
        // Only the start offset is used: the scroll range is empty, so the view scrolls just far
        // enough to show that position.
        editor()->SendScintilla(QsciScintillaBase::SCI_SCROLLRANGE, toPosition(startIndex), long(toPosition(startIndex)));
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return QString();
    }

private:
    QsciScintilla *editor() const { return static_cast<QsciScintilla *>(widget()); }
    // characters before a byte position, and the byte position of a character offset
    int toOffset(int position) const
    {
        // Decodes the bytes before the position and counts characters: in "aéb" the "é" takes two
        // bytes, so byte 3 gives offset 2.
        return int(QString::fromUtf8(editor()->bytes(0, position).left(position)).size());
    }
    unsigned long toPosition(int offset) const
    {
        // Encodes the first `offset` characters and counts bytes, a negative offset counting as 0:
        // offset 2 of "aéb" gives byte 3. Each call converts the text prefix again, so the cost
        // grows with the text's length.
        return static_cast<unsigned long>(editor()->text().left(std::max(0, offset)).toUtf8().size());
    }
};

QAccessibleInterface *sqlTextAccessible(const QString &className, QObject *object)
{
    // Any other class name or object yields nullptr, which leaves the question to the other
    // installed factories.
    if (className == QLatin1String("qv::SqlTextEdit") && object && object->isWidgetType())
        return new SqlTextAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

SqlTextEdit::SqlTextEdit(QWidget *parent) : QsciScintilla(parent)
{
    // installed after the base class's own factory, so it is asked first
    static const bool installed = [] {
        QAccessible::installFactory(sqlTextAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    // The base class answers hasSelectedText(), selectedText() and getSelection() from a flag
    // that only its selection notices set, and text typed over a selection sends none: after
    // select-all and typing every command would still act on a selection that is gone. The flag
    // follows the real selection after every change.
    connect(this, &QsciScintilla::textChanged, this, &SqlTextEdit::syncSelectionFlag);
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, &SqlTextEdit::syncSelectionFlag);
}

void SqlTextEdit::syncSelectionFlag()
{
    // SCI_GETSELECTIONEMPTY returns 0 while something is selected; the signal is emitted only when
    // the flag disagrees, not on every update.
    const bool selection = SendScintilla(SCI_GETSELECTIONEMPTY) == 0;
    if (selection != hasSelectedText())
        emit QSCN_SELCHANGED(selection);
}

QVariant SqlTextEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Only these five surrounding-text queries are answered here; every other query goes to the
    // base class.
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
    // The buffer holds the caret's line without its line end; an empty line skips the range
    // request.
    QByteArray bytes(int(end - start), '\0');
    if (end > start)
        SendScintilla(SCI_GETTEXTRANGE, start, end, bytes.data());
    // positions in characters of the line; the anchor is kept inside it
    auto charsTo = [&](long pos) {
        // Clamping keeps the anchor inside the line: an anchor on an earlier line gives 0, one on
        // a later line the line's character count.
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
    // The default case is Qt::ImTextAfterCursor, the last query left by the first switch.
    default:
        return text.mid(cursor);
    }
}

} // namespace qv
