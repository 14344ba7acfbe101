#pragma once
#include <Qsci/qsciscintilla.h>

// The widget library is built with the program from a patched tree; an installed copy of its
// headers (another version, or without the patches) must never be the one compiled against.
#ifndef QSCINTILLA_PATCHED_TREE
#error "Qsci headers come from an installed copy, not from the program's patched tree"
#endif

namespace qv {

// The SQL editor's text widget. Two answers of the base class cost the whole text on every key
// press: input-method queries get the paragraph around the caret (in a script without blank
// lines, the whole text), and its accessibility support counts the characters from the start
// of the text to the caret after every change. Here input methods get the caret's line, and
// the accessible text is read only when an assistive tool asks for it. Its selection state
// (hasSelectedText() and the rest) is the real selection's, also after typing over one.
class SqlTextEdit : public QsciScintilla {
    Q_OBJECT
public:
    explicit SqlTextEdit(QWidget *parent = nullptr);

protected:
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    void syncSelectionFlag();
};

} // namespace qv
