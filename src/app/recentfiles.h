#pragma once
#include <QObject>
#include <QStringList>

class QMenu;

namespace qv {

class AppXmlStorage;

// The main window's recent-files list (`MRUManager`): at most 15 full paths, newest first; a
// file listed again (under any spelling of its path) moves to the top. The "Reopen" sub-menu
// `tbmMRU` shows it; it is stored in "ide_settings.xml" as MRU1, MRU2, ... below a section.
class RecentFilesList : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxItems = 15;
    static inline const QString kPrefix = QStringLiteral("MRU");

    RecentFilesList(QMenu *menu, QObject *parent);

    const QStringList &items() const { return m_items; }
    void setItems(const QStringList &paths);   // keeps the first 15 distinct paths
    void add(const QString &path);             // expanded to a full path, put at the top

    void loadFrom(const AppXmlStorage &storage, const QString &section);
    void saveTo(AppXmlStorage &storage, const QString &section) const;

signals:
    void itemClicked(const QString &path);

private:
    void rebuildMenu();

    QMenu *m_menu;
    QStringList m_items;
};

} // namespace qv
