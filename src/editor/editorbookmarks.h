#pragma once
#include <QString>

class QsciScintilla;

namespace qv {

// The ten numbered bookmarks of a memo: bookmark n is marker n on a line, and it moves with
// its line as the text is edited.
class EditorBookmarks {
public:
    explicit EditorBookmarks(QsciScintilla *memo);

    int line(int n) const;   // -1 when bookmark n is not set
    void set(int n, int line);   // line -1 clears it
    void toggle(int n, int line);   // sets it on `line`, or clears it when it is there already
    void go(int n);
    void clear();
    // The tooltip of a line's bookmark ("Bookmark 3"), empty when the line has none.
    QString hint(int line) const;

private:
    QsciScintilla *m_memo;
    int m_handles[10];
};

} // namespace qv
