/*
 * Keeps ten numbered bookmarks as Scintilla marker handles, one slot per number, so each bookmark
 * follows its line through edits. Lookups turn a handle back into the line it is on now. set()
 * removes any old marker before adding a new one, so no number ever has two markers.
 */
#include "editorbookmarks.h"

#include <Qsci/qsciscintilla.h>

namespace qv {

EditorBookmarks::EditorBookmarks(QsciScintilla *memo) : m_memo(memo)
{
    for (int &h : m_handles)
        h = -1;
}

int EditorBookmarks::line(int n) const
{
    if (n < 0 || n > 9 || m_handles[n] < 0)
        return -1;
    return m_memo->markerLine(m_handles[n]);
}

void EditorBookmarks::set(int n, int line)
{
    if (n < 0 || n > 9)
        return;
    if (m_handles[n] >= 0)
        m_memo->markerDeleteHandle(m_handles[n]);
    // The marker number is the bookmark number, so bookmark 3 is marker 3 on its line.
    m_handles[n] = line >= 0 ? m_memo->markerAdd(line, n) : -1;
}

void EditorBookmarks::toggle(int n, int line) { set(n, this->line(n) == line ? -1 : line); }

void EditorBookmarks::go(int n)
{
    const int at = line(n);
    if (at >= 0)
        m_memo->setCursorPosition(at, 0);
}

void EditorBookmarks::clear()
{
    for (int n = 0; n < 10; ++n)
        set(n, -1);
}

QString EditorBookmarks::hint(int line) const
{
    for (int n = 0; n < 10; ++n)
        if (line >= 0 && this->line(n) == line)
            return QStringLiteral("Bookmark ") + QString::number(n);
    return QString();
}

} // namespace qv
