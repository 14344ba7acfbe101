#pragma once
#include <QIcon>
#include <QString>

namespace qv {

// The images of the main window's actions (`imgIcons16`) by the action's meaning ("save",
// "connect"): icons of the bundled Breeze set. An unknown key gives a null icon.
QIcon actionIcon(const QString &key);

} // namespace qv
