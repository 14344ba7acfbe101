#pragma once
#include "browser/schemabrowser.h"
#include "common/iformppal.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgmonitor.h"
#include "support/pgtestdb.h"
#include "support/qstringprinter.h"
#include "support/statementrecorder.h"

#include <QAction>
#include <QStringList>
#include <QTabWidget>
#include <QTreeWidget>
#include <memory>
#include <vector>


namespace qv::test {

inline const QString kBrowserDb = qv::test::runDatabaseName(QStringLiteral("qvt_browser"));
// The login role the fixture makes (a quote and a blank in its name).
inline const QString kBrowserUser = qv::test::runRoleName(QStringLiteral("qvt_browser User\"1"));

// Drops (forcing out other sessions) and builds the fixture database tests/fixtures/browser.sql.
void recreateBrowserDatabase();

// The main window as the browser sees it.
struct TestMainWindow : IFormPpal {
    TestMainWindow() { formppal = this; }
    ~TestMainWindow() override { formppal = nullptr; }
};

// The navigator with its three trees, the node actions and the browser over them.
struct BrowserHarness {
    BrowserHarness();
    ~BrowserHarness();

    QTabWidget pageNav;
    QTreeWidget *trvDevelopment, *trvObjects, *trvSecurity;
    QAction actRefresh, actDeleteObject, actRename, actTruncateTable, actRecordCount, actExportToClip,
        actUserChangePassword, actCopyTreeValue, actEditObjet;
    std::unique_ptr<TSchemaBrowser> browser;

    // Makes the tree's page active and the node at `path` (captions below the root) current.
    QTreeWidgetItem *select(QTreeWidget *tree, const QStringList &path);
};

// The node at `path` (captions below the tree's root); nullptr when there is none.
QTreeWidgetItem *nodeAt(QTreeWidget *tree, const QStringList &path);
// Expands the node at `path` (filling it as a click would); nullptr when there is none.
QTreeWidgetItem *expandAt(QTreeWidget *tree, const QStringList &path);
QStringList childCaptions(const QTreeWidgetItem *node);
// The tree as text, one line per node: indent, caption, kind and state.
QString treeText(QTreeWidget *tree);

} // namespace qv::test
