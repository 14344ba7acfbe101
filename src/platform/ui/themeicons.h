#pragma once
#include <QIcon>
#include <QString>

namespace qv {

// An icon of the bundled Breeze set by its theme name ("document-save"), drawn at 16, 22
// and 32 pixels; a null icon for a name that is not bundled (the list is
// resources/icons/breeze.list).
QIcon themeIcon(const QString &name);

// The program's own icon: the main window, every document window and every dialog.
QIcon programIcon();

} // namespace qv
