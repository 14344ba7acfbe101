// The editor frame's completion lists and parameter hint.
#include "fraecsql.h"

#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "common/iformppal.h"
#include "common/listhelpers.h"
#include "completionsource.h"
#include "editorshared.h"
#include "fraecsqlwords.h"
#include "platform/db/pgconnection.h"
#include "platform/store/programfolder.h"

#include <Qsci/qsciscintilla.h>

#include <QFile>

namespace qv {

using SB = QsciScintillaBase;
using editorwords::isWordChar;
using editorwords::wordStart;

// ---------------------------------------------------------------- completion

void TframeecSQL::InitAutoComplet()
{
    // Fills the object list from the main form's names and kinds before the editor's properties
    // are added and applied.
    RefresAutoComplete();
    PropsManager().add(SynecSQL);
    PropsManager().UpdateAll();
    m_autoReplace = true;   // every frame set up so uses the one shared auto-replace list
    // SQL words: filled only when both word files exist under the program folder
    const QString folder = programFolder() + QStringLiteral("/Utils/");
    // When either file is missing or cannot be opened, words stays empty and the SQL list is set
    // to no items.
    QVector<CompletionItem> words;
    QFile items(folder + QStringLiteral("sqlautocomplete.txt"));
    QFile display(folder + QStringLiteral("sqldisplay.txt"));
    if (items.exists() && display.exists() && items.open(QIODevice::ReadOnly | QIODevice::Text) &&
        display.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QStringList itemLines = QString::fromUtf8(items.readAll()).split(QLatin1Char('\n'));
        const QStringList displayLines = QString::fromUtf8(display.readAll()).split(QLatin1Char('\n'));
        // Line i of the item file pairs with line i of the display file. Blank item lines are
        // skipped, and a display line past the file's end reads as empty through value(i).
        for (int i = 0; i < itemLines.size(); ++i) {
            const QString insert = itemLines[i].trimmed();
            if (insert.isEmpty())
                continue;
            // The display line is split on tabs. With two or more fields, the first is the kind
            // and the second the shown name. With one field, no kind is given and that field is
            // the name: "function\tabs(x)" gives kind "function" and name "abs(x)", while "SELECT"
            // gives only the name.
            const QStringList shown = displayLines.value(i).trimmed().split(QLatin1Char('\t'));
            CompletionItem item{insert, -1, shown.size() > 1 ? shown[0] : QString(), shown.value(shown.size() > 1 ? 1 : 0)};
            // An empty display line leaves the name empty, so the inserted text is shown instead.
            if (item.name.isEmpty())
                item.name = insert;
            words.append(item);
        }
        // sorted by display items
        std::stable_sort(words.begin(), words.end(), [](const CompletionItem &x, const CompletionItem &y) {
            return QString::compare(x.kind + QLatin1Char('\t') + x.name, y.kind + QLatin1Char('\t') + y.name,
                                    Qt::CaseInsensitive) < 0;
        });
    }
    AutoCompletePopupSQL->setItems(words);
}

void TframeecSQL::RefresAutoComplete()
{
    // Without a main form both lists are emptied. The names and kinds stay parallel index for
    // index, and showDotCompletion and showParamHint read them again.
    m_objectNames = formppal ? formppal->ObjectNames : QStringList();
    m_objectKinds = formppal ? formppal->ObjectKinds : QStringList();
    AutoCompletePopup1->setItems(objectCompletionItems(m_objectNames, m_objectKinds));
}

void TframeecSQL::GetAliases(QStringList &aliases, QStringList *tables)
{
    // The analysis is brought up to date before it is read, so the aliases match the current text.
    // When given, tables receives each alias's table at the same index.
    SyntAnalyzer->ensureAnalyzed();
    for (const auto &pair : SyntAnalyzer->analysis().aliases()) {
        aliases << pair.first;
        if (tables)
            tables->append(pair.second);
    }
}

CompletionPopup *TframeecSQL::activePopup() const
{
    // A popup that was hidden some other way counts as none open.
    return (m_popup && m_popup->isVisible()) ? m_popup.data() : nullptr;
}

void TframeecSQL::openPopup(CompletionPopup *popup, int replaceFrom)
{
    // Only one list is shown at a time. m_popupFrom is the start of the text the chosen entry will
    // replace.
    closePopups();
    m_popup = popup;
    m_popupFrom = replaceFrom;
    const QString prefix = charRange(replaceFrom, caretChar());
    // When no entry matches the typed prefix nothing is shown; m_popup is set but hidden, so
    // activePopup returns null.
    if (!popup->filter(prefix))
        return;
    // Scintilla positions are bytes, so the character caret is converted before its pixel point is
    // asked for.
    const int pos = toByte(caretChar());
    const int x = int(SynecSQL->SendScintilla(SB::SCI_POINTXFROMPOSITION, 0UL, long(pos)));
    const int y = int(SynecSQL->SendScintilla(SB::SCI_POINTYFROMPOSITION, 0UL, long(pos)));
    const int lineHeight = int(SynecSQL->SendScintilla(SB::SCI_TEXTHEIGHT, 0UL));
    QWidget *viewport = SynecSQL->viewport();
    // The popup goes below the caret's line and moves above it only when it would run past the
    // viewport's bottom and fits above. For example, with y 380, line height 16, popup height 200
    // and viewport height 500, 396 + 200 > 500 and 380 - 200 >= 0, so top becomes 180.
    int top = y + lineHeight;
    if (top + popup->height() > viewport->height() && y - popup->height() >= 0)
        top = y - popup->height();
    // x is clamped so the popup's right edge stays inside the viewport; a popup wider than the
    // viewport sits at 0.
    popup->move(std::clamp(x, 0, std::max(0, viewport->width() - popup->width())), top);
    popup->show();
    popup->raise();
}

void TframeecSQL::closePopups()
{
    // All three lists are hidden, not only m_popup.
    for (CompletionPopup *p : {AutoCompletePopup1, AutoCompletePopup2, AutoCompletePopupSQL})
        p->hide();
    m_popup = nullptr;
}

void TframeecSQL::refilterPopup()
{
    if (!m_popup || !m_popup->isVisible())
        return;
    const int caret = caretChar();
    // A caret moved left of the replace start, for example by backspacing past it, closes the
    // list.
    if (caret < m_popupFrom) {
        closePopups();
        return;
    }
    const QString prefix = charRange(m_popupFrom, caret);
    // Any non-word character in the prefix closes the list, except a double quote as its first
    // character, which objectNameStart includes for quoted names.
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (!isWordChar(prefix.at(i)) && !(i == 0 && prefix.at(i) == QLatin1Char('"'))) {
            closePopups();
            return;
        }
    // a prefix that is a whole entry needs no list any more
    if (!m_popup->filter(prefix) || (!prefix.isEmpty() && m_popup->showsExactly(prefix)))
        closePopups();
}

// Where the object name before `caret` of its line begins: at its opening quote when the user
// has typed one (the list inserts the name quoted as a whole).
static int objectNameStart(const QString &line, int caret)
{
    const int start = wordStart(line, caret);
    // When the word is not preceded by a quote, the word start is used as it is.
    if (start == 0 || line.at(start - 1) != QLatin1Char('"'))
        return start;
    // An odd count of quotes before the word means the quote just before it opens a name, so the
    // start moves back onto it. In `"a" "b` the count before b is 3, so the start moves back.
    const bool opens = QStringView(line).first(start).count(QLatin1Char('"')) % 2 == 1;
    return opens ? start - 1 : start;
}

void TframeecSQL::showObjectCompletion()
{
    AutoCompletePopup1->setMultiSelect(true);   // set each time it opens
    int lineStart = 0;
    const QString line = caretLine(&lineStart);
    // The caret is turned into a column of its line, the word start is found there, and it is
    // turned back into a document position.
    openPopup(AutoCompletePopup1, lineStart + objectNameStart(line, caretChar() - lineStart));
}

void TframeecSQL::showSqlWordCompletion()
{
    int lineStart = 0;
    const QString line = caretLine(&lineStart);
    openPopup(AutoCompletePopupSQL, lineStart + wordStart(line, caretChar() - lineStart));
}

void TframeecSQL::showDotCompletion()
{
    if (PgConnection *conn = connection(); conn && conn->isBusy())
        return;   // a look-up never waits for a running statement, nor is queued behind it
    SyntAnalyzer->ensureAnalyzed();
    const int caret = caretChar();
    const QVector<CompletionItem> items = dotCompletion(SyntAnalyzer->analysis(), caret, m_objectNames, m_objectKinds,
                                                        connection());
    AutoCompletePopup2->setItems(items);
    // With no items nothing opens, and a list already open is left as it is.
    if (!items.isEmpty())
        openPopup(AutoCompletePopup2, caret);
}

void TframeecSQL::insertCompletion(const QStringList &texts)
{
    // m_popup is copied before closePopups clears it; the null check and the SQL-list test below
    // rely on the copy.
    CompletionPopup *popup = m_popup;
    closePopups();
    if (texts.isEmpty() || !popup)
        return;
    // Several entries picked from a multi-select list are inserted joined with ", ".
    const QString text = texts.join(QStringLiteral(", "));
    const int caret = caretChar();
    SynecSQL->beginUndoAction();
    replaceRange(m_popupFrom, caret, text);
    SynecSQL->endUndoAction();
    int end = m_popupFrom + int(text.size());
    // For SQL words ending in ")" or "]", the caret ends up inside the brackets. Inserting
    // "COUNT()" from position 10 leaves the caret at 16.
    if (popup == AutoCompletePopupSQL && (text.endsWith(QLatin1Char(')')) || text.endsWith(QLatin1Char(']'))))
        --end;
    setCaretChar(end);
}

void TframeecSQL::showParamHint()
{
    PgConnection *conn = connection();
    if (!conn || !conn->isConnected() || conn->isBusy())
        return;
    // The hint is cleared first, so every early return leaves no old hint text.
    m_paramHint.clear();
    int lineStart = 0;
    const QString text = caretLine(&lineStart);
    // the word at caret column - 1 (just before the "(" when the caret follows one)
    int pos = caretChar() - lineStart - 1;
    // With "abs(" and the caret after "(", pos points at "(" and steps back to "s".
    if (pos >= 0 && text.at(pos) == QLatin1Char('('))
        --pos;
    if (pos < 0 || !isWordChar(text.at(pos)))
        return;
    int end = pos + 1;
    // The end is extended forward in case the caret sits inside the word.
    while (end < text.size() && isWordChar(text.at(end)))
        ++end;
    const int start = wordStart(text, pos + 1);
    const QString word = text.mid(start, end - start);
    const int idx = IndexOfText(m_objectNames, word);
    // Only names listed with the kind FUNCTION, in any case, get a hint.
    if (idx < 0 || m_objectKinds.value(idx).toUpper() != QLatin1String("FUNCTION"))
        return;
    QStringList lines;
    try {
        lines = completioncatalog::functionParams(conn, word);
    } catch (const std::exception &e) {
        ShowErrorDialog(QString::fromUtf8(e.what()));
        return;
    }
    if (lines.isEmpty())
        return;
    m_paramHint = lines.join(QLatin1Char('\n'));
    const QByteArray utf8 = m_paramHint.toUtf8();
    // The tip shows the parameter lines joined by line breaks, at the caret's byte position.
    SynecSQL->SendScintilla(SB::SCI_CALLTIPSHOW, SynecSQL->SendScintilla(SB::SCI_GETCURRENTPOS), utf8.constData());
}

} // namespace qv
