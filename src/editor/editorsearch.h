#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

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
