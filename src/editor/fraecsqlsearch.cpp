// The frame's finding: Find, Replace and Search Again through the memo search shared with the
// main window's Edit menu, the incremental search typed into the memo, and Go to Line.
#include "fraecsql.h"

#include "platform/ui/prompts.h"

#include <Qsci/qsciscintilla.h>

#include <QKeyEvent>

namespace qv {

// The stored copy, used by Search Again, has entireScope cleared. This search itself uses the
// caller's options unchanged.
bool TframeecSQL::searchNext(const SearchOptions &options)
{
    m_search = options;
    m_search.entireScope = false;
    return memosearch::findNext(SynecSQL, options);
}

int TframeecSQL::replaceAll(const SearchOptions &options) { return memosearch::replaceAll(SynecSQL, options); }

void TframeecSQL::Find() { memosearch::findWithDialog(this, SynecSQL, m_search, QStringLiteral("SyntFindDialog")); }

void TframeecSQL::Replace() { memosearch::replaceWithDialog(this, SynecSQL, m_search); }

void TframeecSQL::SearchAgain()
{
    memosearch::searchAgain(this, SynecSQL, m_search, false, QStringLiteral("SyntFindDialog"));
}

void TframeecSQL::SearchPrior()
{
    memosearch::searchAgain(this, SynecSQL, m_search, true, QStringLiteral("SyntFindDialog"));
}

// The caret at the start is the anchor. Every later keystroke searches again from there, not from
// the last match.
void TframeecSQL::StartIncrementalSearch()
{
    m_incremental = true;
    m_incrementalStart = caretChar();
    m_incrementalText.clear();
}

void TframeecSQL::incrementalKey(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace) {
        // Backspace on an empty text leaves it empty, which sends the caret back to the anchor
        // below.
        m_incrementalText.chop(1);
    } else if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        m_incrementalText += event->text();
    } else {
        m_incremental = false;   // any other key ends the incremental search
        return;
    }
    if (m_incrementalText.isEmpty()) {
        setCaretChar(m_incrementalStart);
        return;
    }
    SearchOptions o;
    o.text = m_incrementalText;
    // The whole text is searched on each keystroke. When nothing matches, the previous selection
    // stays.
    const auto match = findInText(SynecSQL->text(), m_incrementalStart, o);
    if (match.first >= 0)
        selectChars(match.first, match.first + match.second);
}

void TframeecSQL::GoToLine()
{
    const int current = currentLine();
    const auto answer = prompts().inputText(QStringLiteral("Go to Line Number"), QStringLiteral("Line number:"),
                                            QString::number(current + 1));
    if (!answer)
        return;
    bool ok = false;
    const int line = answer->trimmed().toInt(&ok);
    if (!ok || line < 1 || line > SynecSQL->lines()) {
        showMessage(QStringLiteral("Line number must be between 1 and %1.").arg(SynecSQL->lines()));
        return;
    }
    SynecSQL->setCursorPosition(line - 1, 0);
    SynecSQL->ensureLineVisible(line - 1);
}

} // namespace qv
