/*
 * Holds the installed formatter in a file-local pointer, null until set.
 */
#include "editorformatter.h"

namespace qv {

namespace {
EditorFormatter *g_formatter = nullptr;
}

EditorFormatter *editorFormatter() { return g_formatter; }
void setEditorFormatter(EditorFormatter *formatter) { g_formatter = formatter; }

} // namespace qv
