/*
 * Builds icons of the bundled set by name from whichever size folders hold a PNG of that name, and
 * serves the program icon from the same set.
 */
#include "themeicons.h"

#include <QFile>
#include <QHash>

namespace qv {

QIcon themeIcon(const QString &name)
{
    // Holds misses too, so each name probes the files only once.
    static QHash<QString, QIcon> cache;
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    QIcon icon;
    for (const char *size : {"16", "22", "32", "64"}) {
        const QString path = QStringLiteral(":/icons/breeze/") + QLatin1String(size) + QLatin1Char('/') + name +
                             QStringLiteral(".png");
        if (QFile::exists(path))
            icon.addFile(path);
    }
    cache.insert(name, icon);
    return icon;
}

QIcon programIcon() { return themeIcon(QStringLiteral("application-sql")); }

} // namespace qv
