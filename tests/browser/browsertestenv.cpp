/*
 * Sets up the harness the schema-browser tests share: a tab widget holding three trees and a set
 * of actions, all handed to a TSchemaBrowser, plus helpers that walk, expand and print those trees
 * by caption. The harness owns the tab widget and the actions as members, and the browser only
 * holds pointers to them, so the browser is released before any of them go. nodeAt underlies
 * select and expandAt. treeText turns a whole tree into one string, so a test can compare a tree
 * before and after a command.
 */
#include "browsertestenv.h"

namespace qv::test {

void recreateBrowserDatabase()
{
    buildFixtureDatabase(kBrowserDb, QStringLiteral("browser.sql"), true);
}

BrowserHarness::BrowserHarness()
{
    // Each tree is created with pageNav as parent, so the tab widget owns and deletes it. The raw
    // pointers are never freed by the harness.
    trvDevelopment = new QTreeWidget(&pageNav);
    trvObjects = new QTreeWidget(&pageNav);
    trvSecurity = new QTreeWidget(&pageNav);
    trvDevelopment->setObjectName(QStringLiteral("trvDevelopment"));
    trvObjects->setObjectName(QStringLiteral("trvObjects"));
    trvSecurity->setObjectName(QStringLiteral("trvSecurity"));
    pageNav.addTab(trvDevelopment, QStringLiteral("Development"));
    pageNav.addTab(trvObjects, QStringLiteral("Schema"));
    pageNav.addTab(trvSecurity, QStringLiteral("Security"));
    // The struct holds the addresses of the harness's own QAction members, so those actions must
    // outlive the browser.
    SchemaBrowserActions a;
    a.actRefresh = &actRefresh;
    a.actDeleteObject = &actDeleteObject;
    a.actRename = &actRename;
    a.actTruncateTable = &actTruncateTable;
    a.actRecordCount = &actRecordCount;
    a.actExportToClip = &actExportToClip;
    a.actUserChangePassword = &actUserChangePassword;
    a.actCopyTreeValue = &actCopyTreeValue;
    a.actEditObjet = &actEditObjet;
    browser = std::make_unique<TSchemaBrowser>(&pageNav, trvDevelopment, trvObjects, trvSecurity, a);
}

// The reset runs in the destructor body, before any member is destroyed, so the browser never
// outlives the tab widget, trees or actions it points at.
BrowserHarness::~BrowserHarness() { browser.reset(); }

QTreeWidgetItem *BrowserHarness::select(QTreeWidget *tree, const QStringList &path)
{
    pageNav.setCurrentWidget(tree);
    QTreeWidgetItem *node = nodeAt(tree, path);
    tree->setCurrentItem(node);
    return node;
}

QTreeWidgetItem *nodeAt(QTreeWidget *tree, const QStringList &path)
{
    // The walk starts from the first top-level item only. An empty path returns that root, and an
    // empty tree returns nullptr. For example, {"S p","Tables"} goes from the root to its child "S
    // p", then to that node's child "Tables".
    QTreeWidgetItem *node = tree->topLevelItem(0);
    for (const QString &caption : path) {
        QTreeWidgetItem *found = nullptr;
        // The first child whose column-0 caption matches exactly wins, so duplicate captions
        // resolve to the earliest one. Once a level fails, node stays null and every later caption
        // is skipped.
        for (int i = 0; node && i < node->childCount() && !found; ++i)
            if (node->child(i)->text(0) == caption)
                found = node->child(i);
        node = found;
    }
    return node;
}

QTreeWidgetItem *expandAt(QTreeWidget *tree, const QStringList &path)
{
    QTreeWidgetItem *node = nodeAt(tree, path);
    if (node)
        node->setExpanded(true);
    return node;
}

QStringList childCaptions(const QTreeWidgetItem *node)
{
    QStringList captions;
    // A null node gives an empty list.
    for (int i = 0; node && i < node->childCount(); ++i)
        captions << node->child(i)->text(0);
    return captions;
}

namespace {
void appendText(const QTreeWidgetItem *node, int depth, QString &out)
{
    // Two blanks of indent per level, then the caption and the two user-role values, joined by
    // '|'. For example, a node at depth 2 captioned "plain" gives "    plain|…|…" followed by a
    // newline.
    out += QString(depth * 2, u' ') + node->text(0) + u'|' + node->data(0, Qt::UserRole + 1).toString() + u'|' +
           node->data(0, Qt::UserRole + 2).toString() + u'\n';
    for (int i = 0; i < node->childCount(); ++i)
        appendText(node->child(i), depth + 1, out);
}
} // namespace

QString treeText(QTreeWidget *tree)
{
    QString out;
    // Every top-level item is printed from depth 0, so unlike nodeAt this covers all roots.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        appendText(tree->topLevelItem(i), 0, out);
    return out;
}

} // namespace qv::test
