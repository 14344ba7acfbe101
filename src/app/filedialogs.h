#pragma once
#include <QString>

namespace qv {

// A save dialog (through the prompt interface) with a "Name|patterns|..." filter. A chosen
// name without an extension gets `defaultExtension`; when that makes it the name of an
// existing file, the user is asked before it is overwritten. Empty = cancelled.
QString askSaveFileName(const QString &title, const QString &filter, const QString &defaultExtension,
                        const QString &initialName = QString());

// An open dialog with a "Name|patterns|..." filter. Empty = cancelled.
QString askOpenFileName(const QString &title, const QString &filter, const QString &folder = QString());

// "Name|patterns|..." as a Qt file-dialog filter ("Name (patterns);;...").
QString dialogFilter(const QString &filter);

} // namespace qv
