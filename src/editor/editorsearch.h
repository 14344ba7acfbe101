#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QsciScintilla;

namespace qv {

struct SearchOptions {
    QString text;
    QString replacement;
    bool caseSensitive = false;
    bool wholeWords = false;
    bool regularExpression = false;
    bool backward = false;
    bool entireScope = false;   // from the start (or end) of the text instead of the caret
    bool selectedOnly = false;  // replace: only inside the selection
    bool prompt = false;        // replace: ask before each replacement
};

// Finds the next match in `text` from `from` (characters); {start, length} or {-1, 0}.
QPair<int, int> findInText(const QString &text, int from, const SearchOptions &options, int scopeStart = 0,
                           int scopeEnd = -1);

// Find and replace on one memo: the one implementation behind the editor frame's own commands
// and the main window's Edit menu. Positions are character offsets of the memo's text.
namespace memosearch {
// Selects the next match after (or before) the selection, or from the start (end) for the
// entire scope; says "Search string '...' not found." when there is none.
bool findNext(QsciScintilla *memo, const SearchOptions &options);
// Finds the next match and replaces it (asking first when the options say so).
bool replaceNext(QsciScintilla *memo, const SearchOptions &options);
// Replaces every match in the scope as one undo step: the selection with "Selected text only",
// else the whole text for the entire scope, else from the caret on. Returns the count.
int replaceAll(QsciScintilla *memo, const SearchOptions &options);
// The find dialog, then the search; `last` keeps the options for Search Again.
void findWithDialog(QWidget *parent, QsciScintilla *memo, SearchOptions &last, const QString &dialogName);
// The replace dialog, then the replacement it asked for; `last` keeps the options.
void replaceWithDialog(QWidget *parent, QsciScintilla *memo, SearchOptions &last);
// Search Again (or back) with the last options; with nothing searched yet, the find dialog.
void searchAgain(QWidget *parent, QsciScintilla *memo, SearchOptions &last, bool backward, const QString &dialogName);
} // namespace memosearch

// The find dialog of the editor frame (Accepted = find).
class TFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindDialog(QWidget *parent = nullptr, bool replace = false);
    void setOptions(const SearchOptions &options);
    SearchOptions options() const;
    enum Result { Find = QDialog::Accepted, ReplaceOne = 10, ReplaceAll = 11 };

private:
    QLineEdit *m_text, *m_replacement = nullptr;
    QCheckBox *m_case, *m_whole, *m_regex, *m_backward, *m_entire, *m_selected = nullptr, *m_prompt = nullptr;
};

} // namespace qv
