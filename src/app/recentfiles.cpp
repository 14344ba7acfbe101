/*
 * Keeps a list of recently used paths, newest first, with no duplicates and a cap on its length,
 * and mirrors it into a menu whose actions emit itemClicked with their path. Every change goes
 * through setItems, which trims the list and rebuilds the menu, so the menu always matches the
 * list. loadFrom and saveTo move the list to and from numbered string values under a storage
 * section.
 */
#include "recentfiles.h"

#include "platform/store/appxmlstorage.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace qv {

RecentFilesList::RecentFilesList(QMenu *menu, QObject *parent) : QObject(parent), m_menu(menu) { rebuildMenu(); }

void RecentFilesList::setItems(const QStringList &paths)
{
    // Example: {"a", "", "a", "b"} becomes {"a", "b"}. Input past the 15th distinct path is
    // ignored.
    m_items.clear();
    for (const QString &path : paths) {
        if (path.isEmpty() || m_items.contains(path, Qt::CaseSensitive))
            continue;
        m_items.append(path);
        if (m_items.size() == kMaxItems)
            break;
    }
    rebuildMenu();
}

void RecentFilesList::add(const QString &path)
{
    if (path.isEmpty())
        return;
    // One entry per file: symlinks, "." and ".." resolved when the file exists. Names that
    // differ in case are different files here.
    const QFileInfo info(path);
    const QString full = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    QStringList items = m_items;
    // A path that is already listed moves to the top instead of appearing twice. If the list was
    // full, setItems then drops the 16th entry.
    items.removeAll(full);
    items.prepend(full);
    setItems(items);
}

void RecentFilesList::loadFrom(const AppXmlStorage &storage, const QString &section)
{
    QStringList paths;
    // Reading stops at the first missing number, so if MRU4 is absent, MRU5 and later are not
    // loaded.
    for (int i = 1; storage.valueExists(section + QLatin1Char('\\') + kPrefix + QString::number(i)); ++i)
        paths.append(storage.readString(section + QLatin1Char('\\') + kPrefix + QString::number(i)));
    setItems(paths);
}

void RecentFilesList::saveTo(AppXmlStorage &storage, const QString &section) const
{
    // Deleting the section first clears numbers above the current count that an older, longer list
    // left behind.
    storage.deleteSubTree(section);
    for (int i = 0; i < m_items.size(); ++i)
        storage.writeString(section + QLatin1Char('\\') + kPrefix + QString::number(i + 1), m_items.at(i));
}

void RecentFilesList::rebuildMenu()
{
    if (!m_menu)
        return;
    m_menu->clear();
    for (int i = 0; i < m_items.size(); ++i) {
        const QString path = m_items.at(i);
        QString label = path;
        // The & is doubled so Qt shows a literal & instead of underlining the character after it.
        label.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction *item = m_menu->addAction(QStringLiteral("&%1 %2").arg(QString::number(i + 1), label));
        item->setData(path);
        // The path is captured by value when the menu is built, so the signal carries the path as
        // it was then.
        connect(item, &QAction::triggered, this, [this, path] { emit itemClicked(path); });
    }
    m_menu->setEnabled(!m_items.isEmpty());
}

} // namespace qv
