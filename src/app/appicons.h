#pragma once
#include <QIcon>
#include <QString>

namespace qv {

// The 16-pixel images of the main window's actions (`imgIcons16`): the style's standard
// icons where one fits, otherwise a small drawn glyph. An unknown key gives a null icon.
QIcon actionIcon(const QString &key);

} // namespace qv
