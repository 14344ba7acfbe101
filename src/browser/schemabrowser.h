#pragma once
#include <QObject>
#include <QString>

class QAction;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

// True for the system schemas: "information_schema", "pg_catalog", "pg_temp_1" and
// "pg_toast", compared with case.
bool isSystemSchema(const QString &schemaName);

// The word of a node kind in confirmations and statements ("" for kinds without one).
QString ObjectKindWord(int kind);

// The main window's pop-up and Database-menu actions that act on schema-browser nodes.
struct SchemaBrowserActions {
    QAction *actRefresh = nullptr;
    QAction *actDeleteObject = nullptr;
    QAction *actRename = nullptr;
    QAction *actTruncateTable = nullptr;
    QAction *actRecordCount = nullptr;
    QAction *actExportToClip = nullptr;
    QAction *actUserChangePassword = nullptr;
    QAction *actCopyTreeValue = nullptr;
    QAction *actEditObjet = nullptr;
};

// The schema browser: the "Development", "Schema" and "Security" trees on the pages 0, 1 and
// 2 of the navigator, and the commands on their nodes. It works on the main connection
// (formppal->PgConn). Construction sets the trees up (root node, look, tab images) and
// connects their events and the actions to the handlers below.
class TSchemaBrowser : public QObject {
    Q_OBJECT
public:
    TSchemaBrowser(QTabWidget *cxPageNav, QTreeWidget *trvDevelopment, QTreeWidget *trvObjects,
                   QTreeWidget *trvSecurity, const SchemaBrowserActions &actions, QObject *parent = nullptr);

    // After a connect: the schema nodes and their folders in the three trees.
    void BuildSchemaBrowser();
    // After a disconnect: each tree keeps its root only.
    void ClearSchemaBrowser();
    // After a connect: the completion cache (formppal->ObjectNames / ObjectKinds).
    void LoadObjectNames();

    // The tree on the navigator's active page.
    QTreeWidget *ActiveBrowserTree() const;

    // Event handlers.
    void trvDevelopmentExpanding(QTreeWidget *tree, QTreeWidgetItem *node);
    void trvDevelopmentDblClick(QTreeWidget *tree);
    void trvDevelopmentClick();

    // Commands on the active tree's selected node.
    void actRefreshExecute();
    void actDeleteObjectExecute();
    void actRenameExecute();
    void actTruncateTableExecute();
    void actRecordCountExecute();
    void actExportToClipExecute();
    void actUserChangePasswordExecute();
    void actCopyTreeValueExecute();
    void actEditObjetExecute();

    // Confirms and drops. `objectText` is the name, or the signature for functions,
    // aggregates, triggers and operators (built by the server). True when dropped.
    bool DropObject(int kind, const QString &objectText, const QString &schema);
    // Confirms and renames a table, view, index or sequence. True when renamed.
    bool RenameObject(int kind, const QString &schema, const QString &name, const QString &newName);

    QTreeWidget *trvDevelopment() const { return m_trees[0]; }
    QTreeWidget *trvObjects() const { return m_trees[1]; }
    QTreeWidget *trvSecurity() const { return m_trees[2]; }

private:
    void setUpTree(QTreeWidget *tree, int page);
    void connectAction(QAction *action, void (TSchemaBrowser::*handler)());
    void refill(QTreeWidget *tree, QTreeWidgetItem *folder);
    QTreeWidgetItem *selectedNode() const;
    QString dropText(int kind, const QTreeWidgetItem *node);

    QTabWidget *m_pageNav;
    QTreeWidget *m_trees[3];
    SchemaBrowserActions m_actions;
    bool m_refilling = false;
};

} // namespace qv
