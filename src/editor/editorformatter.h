#pragma once
#include <QString>

namespace qv {

// What the editor frame needs of the SQL formatter component: format a source with an
// optional options file; `errorLine` is the 1-based line of a syntax error or -1.
class EditorFormatter {
public:
    virtual ~EditorFormatter() = default;
    virtual QString format(const QString &source, const QString &optionsFile, int &errorLine) = 0;
    // Why the last format kept the text unchanged, in words for the user and without the line
    // ("syntax error", "unclosed string literal", ...); empty when there is nothing to add.
    virtual QString refusalReason() const { return QString(); }
};

// The formatter in use (nullptr until the program installs one: the frame then reports that
// the formatter is not available).
EditorFormatter *editorFormatter();
void setEditorFormatter(EditorFormatter *formatter);

} // namespace qv
