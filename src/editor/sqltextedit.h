#pragma once
#include <Qsci/qsciscintilla.h>

namespace qv {

// The SQL editor's text widget. The base class answers input-method queries with the whole
// paragraph around the caret, which in a script without blank lines is the whole text: every
// key press then copied and converted megabytes. Here the caret's line is the context.
class SqlTextEdit : public QsciScintilla {
    Q_OBJECT
public:
    using QsciScintilla::QsciScintilla;

protected:
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
};

} // namespace qv
