/*
 * Drives the three schema-browser trees on one tab widget. It builds their skeletons from the
 * configured schema setting, fills folders as they expand, and opens property windows on double
 * click. It also runs the drop, rename, truncate, count, export, password, copy and edit commands
 * on the current node of the visible tree. Which commands are enabled follows that node's kind and
 * is recomputed on every click, selection change and tab change. Handlers run inside guarded,
 * confirm before changing data, and after success update the tree locally instead of reloading it.
 * Shared state is the global formppal (schema setting, connection, name lists) and the m_refilling
 * flag.
 */
#include "schemabrowser.h"

#include "catalog/catalogaccess.h"
#include "catalog/catalogddl.h"
#include "catalog/querytier.h"
#include "common/guard.h"
#include "common/iformppal.h"
#include "objectwindows.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquote.h"
#include "platform/ui/prompts.h"
#include "postgresqltree.h"
#include "treeutils.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTabWidget>
#include <QTreeWidget>
#include <malloc.h>

namespace qv {

namespace {

const QString kConfirmTitle = QStringLiteral("Confirm");
const QString kInformationTitle = QStringLiteral("Information");

// Gives freed memory back to the system after large tree changes.
void TrimWorkingSet() { malloc_trim(0); }

// Null when the main form is not set, so windows then open without an owner.
QWidget *ownerWindow() { return formppal ? formppal->mainWidget() : nullptr; }

PgConnection *mainConnection() { return formppal ? formppal->PgConn : nullptr; }

class UpdatesSuspended {
public:
    // Unlike the tree module's helper, this one restores exactly the state it found, and the
    // widget must be non-null.
    explicit UpdatesSuspended(QWidget *widget) : m_widget(widget), m_was(widget->updatesEnabled())
    {
        m_widget->setUpdatesEnabled(false);
    }
    ~UpdatesSuspended() { m_widget->setUpdatesEnabled(m_was); }

private:
    QWidget *m_widget;
    bool m_was;
};

// The first node after `node` in tree order that is not inside it.
QTreeWidgetItem *nextOutside(QTreeWidget *tree, QTreeWidgetItem *node)
{
    // Walks upward from the node: its next sibling, else its parent's next sibling, and so on. For
    // the last table under Tables this returns the Views folder; for the very last node of the
    // tree it returns null.
    for (QTreeWidgetItem *n = node; n; n = n->parent()) {
        if (QTreeWidgetItem *parent = n->parent()) {
            const int index = parent->indexOfChild(n);
            if (index + 1 < parent->childCount())
                return parent->child(index + 1);
        } else {
            const int index = tree->indexOfTopLevelItem(n);
            if (index + 1 < tree->topLevelItemCount())
                return tree->topLevelItem(index + 1);
        }
    }
    return nullptr;
}

// These four kinds are the only ones the rename command accepts.
bool isTableLike(int kind) { return kind == nkTable || kind == nkView || kind == nkIndex || kind == nkSequence; }

// What clicking a node enables: Drop, Edit, Export data clipboard, Record count, Truncate
// table, Rename, Change password.
struct Enabling {
    bool drop = false, edit = false, exportData = false, count = false, truncate = false, rename = false,
         password = false;
};

// The flags follow the struct's field order. A table gets everything except edit and password.
// Edit is on only for the kinds actEditObjetExecute builds DDL for. Root, schema, folder and rule
// nodes get all flags off.
Enabling enablingFor(int kind)
{
    switch (kind) {
    case nkTable: return {true, false, true, true, true, true, false};
    case nkView:
    case nkIndex:
    case nkSequence: return {true, false, false, false, false, true, false};
    case nkTablespace:
    case nkLanguage: return {true, false, false, false, false, false, false};
    case nkUser: return {true, false, false, false, false, false, true};
    case nkFunction:
    case nkTrigger:
    case nkDomain:
    case nkAggregate:
    case nkOperator: return {true, true, false, false, false, false, false};
    default: return {};
    }
}

// Actions are optional; a null one is skipped.
void setEnabled(QAction *action, bool on)
{
    if (action)
        action->setEnabled(on);
}

} // namespace

bool isSystemSchema(const QString &schemaName)
{
    // Exact, case-sensitive comparison against four names; the edit command passes the result to
    // the function DDL query.
    return schemaName == u"information_schema" || schemaName == u"pg_catalog" || schemaName == u"pg_temp_1" ||
           schemaName == u"pg_toast";
}

QString ObjectKindWord(int kind)
{
    // Returns empty for root, schema, folder and rule nodes, which lets the delete command ignore
    // them. The aggregate word ends in a space, which dropText trims for its message.
    switch (kind) {
    case nkTable: return QStringLiteral("TABLE");
    case nkUser: return QStringLiteral("USER");
    case nkIndex: return QStringLiteral("INDEX");
    case nkFunction: return QStringLiteral("FUNCTION");
    case nkView: return QStringLiteral("VIEW");
    case nkLanguage: return QStringLiteral("LANGUAGE");
    case nkAggregate: return QStringLiteral("AGGREGATE ");
    case nkOperator: return QStringLiteral("OPERATOR");
    case nkDomain: return QStringLiteral("DOMAIN");
    case nkTrigger: return QStringLiteral("TRIGGER");
    case nkSequence: return QStringLiteral("SEQUENCE");
    case nkTablespace: return QStringLiteral("TABLESPACE");
    default: return QString();
    }
}

TSchemaBrowser::TSchemaBrowser(QTabWidget *cxPageNav, QTreeWidget *trvDevelopment, QTreeWidget *trvObjects,
                               QTreeWidget *trvSecurity, const SchemaBrowserActions &actions, QObject *parent)
    : QObject(parent), m_pageNav(cxPageNav), m_trees{trvDevelopment, trvObjects, trvSecurity}, m_actions(actions)
{
    // Array order must equal tab order: ActiveBrowserTree maps the tab widget's current index
    // straight into m_trees.
    for (int page = 0; page < 3; ++page)
        setUpTree(m_trees[page], page);
    m_pageNav->setTabIcon(m_pageNav->indexOf(trvDevelopment), NodeIcon(kDevelopmentTabImage));
    m_pageNav->setTabIcon(m_pageNav->indexOf(trvObjects), NodeIcon(kSchemaTabImage));
    m_pageNav->setTabIcon(m_pageNav->indexOf(trvSecurity), NodeIcon(kSecurityTabImage));
    m_pageNav->setCurrentWidget(trvDevelopment);
    // Switching tabs re-evaluates the actions for the new tab's current node.
    connect(m_pageNav, &QTabWidget::currentChanged, this, [this] { trvDevelopmentClick(); });

    connectAction(actions.actRefresh, &TSchemaBrowser::actRefreshExecute);
    connectAction(actions.actDeleteObject, &TSchemaBrowser::actDeleteObjectExecute);
    connectAction(actions.actRename, &TSchemaBrowser::actRenameExecute);
    connectAction(actions.actTruncateTable, &TSchemaBrowser::actTruncateTableExecute);
    connectAction(actions.actRecordCount, &TSchemaBrowser::actRecordCountExecute);
    connectAction(actions.actExportToClip, &TSchemaBrowser::actExportToClipExecute);
    connectAction(actions.actUserChangePassword, &TSchemaBrowser::actUserChangePasswordExecute);
    connectAction(actions.actCopyTreeValue, &TSchemaBrowser::actCopyTreeValueExecute);
    connectAction(actions.actEditObjet, &TSchemaBrowser::actEditObjetExecute);
}

void TSchemaBrowser::setUpTree(QTreeWidget *tree, int page)
{
    EnsureRootNode(tree);
    // Page 2 (security) is indented wider and has no frame; page 1 (objects) gets no hover
    // highlight.
    tree->setIndentation(page == 2 ? 27 : 19);
    if (page != 1) {
        // the node under the pointer is highlighted
        tree->setMouseTracking(true);
        tree->setAttribute(Qt::WA_Hover);
        tree->setStyleSheet(QStringLiteral("QTreeView::item:hover { color: palette(link); }"));
    }
    if (page == 2)
        tree->setFrameShape(QFrame::NoFrame);
    connect(tree, &QTreeWidget::itemExpanded, this, [this, tree](QTreeWidgetItem *node) {
        // Expansions caused by refill itself are ignored, so a folder is filled only once.
        if (!m_refilling)
            trvDevelopmentExpanding(tree, node);
    });
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this, tree] { trvDevelopmentDblClick(tree); });
    connect(tree, &QTreeWidget::itemClicked, this, [this] { trvDevelopmentClick(); });
    // Both signals are needed: clicking the node that is already current emits no change, and
    // moving with the keyboard emits no click.
    connect(tree, &QTreeWidget::currentItemChanged, this, [this] { trvDevelopmentClick(); });
}

void TSchemaBrowser::connectAction(QAction *action, void (TSchemaBrowser::*handler)())
{
    if (action)
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
}

QTreeWidget *TSchemaBrowser::ActiveBrowserTree() const
{
    const int page = m_pageNav->currentIndex();
    // Outside 0..2 (e.g. -1 when there are no tabs), no tree is active and selectedNode yields
    // null.
    return page >= 0 && page < 3 ? m_trees[page] : nullptr;
}

QTreeWidgetItem *TSchemaBrowser::selectedNode() const
{
    QTreeWidget *tree = ActiveBrowserTree();
    return tree ? tree->currentItem() : nullptr;
}

// ---------------------------------------------------------------- building and filling

void TSchemaBrowser::BuildSchemaBrowser()
{
    guarded([&] {
        WaitCursor wait;
        // Every tree keeps its root; only the levels below it are rebuilt.
        ClearSchemaBrowser();
        const QString schema = formppal->Schema;
        const QStringList schemas =
            schema != u"all" ? QStringList{schema} : GetSchemas(formppal->IncSysSchemas);
        const QString database = mainConnection() ? mainConnection()->databaseName() : QString();
        BuildDevelopmentTree(database, schemas, trvDevelopment());
        // Expanding a root reaches trvDevelopmentExpanding, which returns at once because a root
        // is not a folder.
        trvDevelopment()->topLevelItem(0)->setExpanded(true);
        BuildObjectsTree(database, schemas, trvObjects());
        trvObjects()->topLevelItem(0)->setExpanded(true);
        BuildSecurityTree(database, trvSecurity());
        trvSecurity()->topLevelItem(0)->setExpanded(true);
    });
}

void TSchemaBrowser::ClearSchemaBrowser()
{
    for (QTreeWidget *tree : m_trees)
        qDeleteAll(EnsureRootNode(tree)->takeChildren());
}

void TSchemaBrowser::trvDevelopmentExpanding(QTreeWidget *tree, QTreeWidgetItem *node)
{
    guarded([&] {
        if (NodeKind(node) != nkFolder)
            return;   // the root, schemas and objects expand without further work
        {
            // The wait cursor is released before memory is trimmed.
            WaitCursor wait;
            // A false result (unknown caption or lost connection) leaves the folder as it was.
            FillFolderFromCatalog(tree, node);
        }
        TrimWorkingSet();
    });
}

void TSchemaBrowser::refill(QTreeWidget *tree, QTreeWidgetItem *folder)
{
    // an expanded folder does not report a second expansion: fill it here
    m_refilling = true;
    // If the folder was collapsed, this emits itemExpanded, which the flag turns into a no-op. The
    // explicit fill below therefore runs exactly once in either case.
    folder->setExpanded(true);
    m_refilling = false;
    trvDevelopmentExpanding(tree, folder);
}

void TSchemaBrowser::LoadObjectNames()
{
    guarded([&] {
        WaitCursor wait;
        // ObjectNames and ObjectKinds are index-parallel: entry i of one belongs to entry i of the
        // other.
        formppal->ObjectNames.clear();
        formppal->ObjectKinds.clear();
        auto append = [](const QStringList &names, const QString &kindWord) {
            for (const QString &name : names) {
                formppal->ObjectNames << name;
                formppal->ObjectKinds << kindWord;
            }
        };
        // Uses the connection's current schema, not the browser's schema setting.
        const QString schema = formppal->PgConn ? formppal->PgConn->currentSchema() : QString();
        // GetFunctions needs an oid list; the oids it returns are discarded.
        QStringList oids;
        append(GetTables(schema), QStringLiteral("Table"));
        append(GetViews(schema), QStringLiteral("View"));
        append(GetFunctions(schema, oids), QStringLiteral("Function"));
        append(GetSequences(schema), QStringLiteral("Sequence"));
        append(GetUserSchemas(), QStringLiteral("Schema"));
        // Lets pending non-input events run; clicks and keys stay queued.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

// ---------------------------------------------------------------- double click and click

void TSchemaBrowser::trvDevelopmentDblClick(QTreeWidget *tree)
{
    guarded([&] {
        QTreeWidgetItem *node = tree->currentItem();
        const auto request =
            ObjectWindowFor(NodeKind(node), AncestorCaption(node, 2), node ? node->text(0) : QString(),
                            NodeOidText(node), mainConnection());
        ObjectWindowFactory *factory = objectWindowFactory();
        // For kinds without a window, or with no factory installed, the double click does nothing.
        if (!request || !factory)
            return;
        factory->openObjectWindow(ownerWindow(), *request);
        TrimWorkingSet();
    });
}

void TSchemaBrowser::trvDevelopmentClick()
{
    const Enabling on = enablingFor(NodeKind(selectedNode()));
    setEnabled(m_actions.actDeleteObject, on.drop);
    setEnabled(m_actions.actEditObjet, on.edit);
    setEnabled(m_actions.actExportToClip, on.exportData);
    setEnabled(m_actions.actRecordCount, on.count);
    setEnabled(m_actions.actTruncateTable, on.truncate);
    setEnabled(m_actions.actRename, on.rename);
    setEnabled(m_actions.actUserChangePassword, on.password);
}

// ---------------------------------------------------------------- commands

void TSchemaBrowser::actRefreshExecute()
{
    guarded([&] {
        QTreeWidget *tree = ActiveBrowserTree();
        QTreeWidgetItem *node = selectedNode();
        if (!node)
            return;
        QTreeWidgetItem *parent = node->parent();
        // There are three cases. A filled folder is reloaded. An object inside a folder reloads
        // that folder. An empty folder first gets a placeholder child so it can expand, and is
        // then filled. Root and schema nodes do nothing.
        if (NodeKind(node) == nkFolder && node->childCount() > 0) {
            refill(tree, node);
        } else if (NodeKind(node) != nkFolder && NodeKind(parent) == nkFolder && parent->childCount() > 0) {
            refill(tree, parent);
        } else if (NodeKind(node) == nkFolder) {
            // The placeholder is removed with the other children when the folder is filled.
            node->insertChild(0, new TBrowserNode(-1, kPlaceholderCaption, 0));
            refill(tree, node);
        }
    });
}

QString TSchemaBrowser::dropText(int kind, const QTreeWidgetItem *node)
{
    // The signature is fetched by the node's oid, so an overloaded function drops only the
    // overload that was clicked.
    const QString oid = NodeOidText(node);
    QString text;
    bool gone = false;
    {
        WaitCursor wait;
        switch (kind) {
        case nkFunction:
        case nkAggregate:
            text = GetFunctionSignature(oid);
            // A signature with nothing before "(" is treated as meaning the oid no longer names a
            // function.
            gone = text.startsWith(QLatin1Char('('));
            if (kind == nkAggregate && text.endsWith(QStringLiteral("()")))
                text.insert(text.size() - 1, QLatin1Char('*'));   // an aggregate over no column: agg(*)
            break;
        case nkTrigger:
            text = GetTriggerSignature(oid);
            gone = text.startsWith(QStringLiteral("\"\" "));
            break;
        case nkOperator:
            text = GetOperatorSignature(oid);
            gone = text.startsWith(QStringLiteral("\"\"."));
            break;
        // Every other kind is dropped by its caption.
        default: return node->text(0);
        }
    }
    if (gone) {
        ShowErrorDialog(QStringLiteral("The %1 %2 no longer exists. Refresh the folder.")
                            .arg(ObjectKindWord(kind).trimmed().toLower(), node->text(0)));
        // Empty text tells actDeleteObjectExecute to stop without asking anything.
        return QString();
    }
    return text;
}

void TSchemaBrowser::actDeleteObjectExecute()
{
    guarded([&] {
        QTreeWidget *tree = ActiveBrowserTree();
        QTreeWidgetItem *node = selectedNode();
        const int kind = NodeKind(node);
        if (ObjectKindWord(kind).isEmpty())
            return;   // root, schemas, folders, rules
        const QString objectText = dropText(kind, node);
        if (objectText.isEmpty())
            return;
        if (DropObject(kind, objectText, AncestorCaption(node, 2))) {
            UpdatesSuspended suspended(tree);
            // The next node is found before the delete, which frees the node and its children.
            QTreeWidgetItem *next = nextOutside(tree, node);
            delete node;
            if (next)
                tree->setCurrentItem(next);
        }
        // Focus returns to the tree whether or not the drop ran.
        tree->setFocus();
        TrimWorkingSet();
    });
}

bool TSchemaBrowser::DropObject(int kind, const QString &objectText, const QString &schema)
{
    const QString word = ObjectKindWord(kind);
    if (word.isEmpty())
        return false;
    // Declining the dialog returns false, so the node stays in the tree.
    if (!confirmYesNo(kConfirmTitle, QStringLiteral("Drop ") + word + QLatin1Char(' ') + objectText + QStringLiteral(" ?")))
        return false;
    const QString head = QStringLiteral("DROP ") + word + QLatin1Char(' ');
    QString sql;
    switch (kind) {
    case nkTable:
    // cascade also drops objects that depend on the table or view.
    case nkView: sql = head + qualified(schema, objectText) + QStringLiteral(" cascade "); break;
    case nkIndex:
    case nkSequence:
    case nkDomain: sql = head + qualified(schema, objectText); break;
    // server-built signature; ROUTINE drops a procedure as well as a function
    case nkFunction: sql = QStringLiteral("DROP ROUTINE ") + quoteIdent(schema) + QLatin1Char('.') + objectText; break;
    case nkAggregate: sql = head + quoteIdent(schema) + QLatin1Char('.') + objectText; break;
    case nkUser:
    case nkTablespace:
    // These objects are named without a schema.
    case nkLanguage: sql = head + quoteIdent(objectText); break;
    case nkTrigger:
    case nkOperator: sql = head + objectText; break;   // the signature names the table or schema
    default: return false;
    }
    WaitCursor wait;
    // ExecuteSQL's result decides success; false keeps the node in the tree.
    return ExecuteSQL(sql);
}

void TSchemaBrowser::actRenameExecute()
{
    guarded([&] {
        QTreeWidget *tree = ActiveBrowserTree();
        QTreeWidgetItem *node = selectedNode();
        const int kind = NodeKind(node);
        if (!isTableLike(kind))
            return;
        const QString name = node->text(0);
        const std::optional<QString> answer =
            prompts().inputText(QStringLiteral("Rename object "), QStringLiteral("New name : "), name);
        if (!answer || answer->trimmed().isEmpty() || *answer == name)
            return;   // cancelled, empty or unchanged: nothing to run
        // The caption changes only after the rename ran; the oid stored in the node still names
        // the object.
        if (RenameObject(kind, AncestorCaption(node, 2), name, *answer))
            node->setText(0, *answer);
        tree->setFocus();
    });
}

bool TSchemaBrowser::RenameObject(int kind, const QString &schema, const QString &name, const QString &newName)
{
    const QString word = ObjectKindWord(kind);
    if (word.isEmpty() || !isTableLike(kind))
        return false;
    // The confirmation shows the schema unquoted and the name quoted; the statement below builds
    // its own qualified name.
    const QString objectText = schema + QLatin1Char('.') + quoteIdent(name, true);
    if (!confirmYesNo(kConfirmTitle, QStringLiteral("RENAME ") + word + QLatin1Char(' ') + objectText +
                                         QStringLiteral(" to ") + newName + QStringLiteral(" ?")))
        return false;
    // views and sequences are renamed as tables, which the server accepts for them
    const QString alter = (kind == nkTable || kind == nkIndex) ? word : QStringLiteral("TABLE");
    WaitCursor wait;
    return ExecuteSQL(QStringLiteral("ALTER ") + alter + QLatin1Char(' ') + qualified(schema, name) +
                      QStringLiteral(" RENAME TO ") + quoteIdent(newName, true));
}

void TSchemaBrowser::actTruncateTableExecute()
{
    guarded([&] {
        QTreeWidgetItem *node = selectedNode();
        if (NodeKind(node) != nkTable)
            return;
        const QString name = node->text(0);
        // The dialog shows the bare name; the statement uses the schema-qualified one.
        if (!confirmYesNo(kConfirmTitle, QStringLiteral("TRUNCATE TABLE ") + name + QStringLiteral(" ?")))
            return;
        WaitCursor wait;
        // The result is not checked; the tree holds nothing that a truncate changes.
        ExecuteSQL(QStringLiteral("truncate table ") + qualified(AncestorCaption(node, 2), name));
    });
}

void TSchemaBrowser::actRecordCountExecute()
{
    guarded([&] {
        QTreeWidgetItem *node = selectedNode();
        if (NodeKind(node) != nkTable)
            return;
        const QString name = node->text(0);
        QString count;
        {
            WaitCursor wait;
            // a failure reaches the error dialog (no count is shown for it)
            count = QueryValueParams2(QStringLiteral("select count(*) from ") + qualified(AncestorCaption(node, 2), name),
                                      QString(), QString(), QString(), QString(), 0);
        }
        // The message has the form "orders : 42".
        showInformation(kInformationTitle, name + QStringLiteral(" : ") + count);
    });
}

void TSchemaBrowser::actExportToClipExecute()
{
    guarded([&] {
        QTreeWidgetItem *node = selectedNode();
        if (NodeKind(node) != nkTable)
            return;
        QString script;
        {
            WaitCursor wait;
            // The table's schema is two levels up, as for the other table commands.
            script = DumpTableData(AncestorCaption(node, 2), node->text(0));
        }
        // The script replaces whatever text the clipboard held.
        QGuiApplication::clipboard()->setText(script);
    });
}

void TSchemaBrowser::actUserChangePasswordExecute()
{
    guarded([&] {
        QTreeWidgetItem *node = selectedNode();
        ObjectWindowFactory *factory = objectWindowFactory();
        if (NodeKind(node) != nkUser || !factory)
            return;
        // The factory runs the dialog; the tree is not changed.
        factory->changeUserPassword(ownerWindow(), node->text(0));
    });
}

void TSchemaBrowser::actCopyTreeValueExecute()
{
    guarded([&] {
        // Works for any node, folders and the root included.
        if (QTreeWidgetItem *node = selectedNode())
            QGuiApplication::clipboard()->setText(node->text(0));
    });
}

void TSchemaBrowser::actEditObjetExecute()
{
    guarded([&] {
        QTreeWidget *tree = ActiveBrowserTree();
        QTreeWidgetItem *node = selectedNode();
        const PgSQLEditorOpener &open = pgSQLEditorOpener();
        const int kind = NodeKind(node);
        // Without an installed editor hook, no DDL is fetched.
        if (!open)
            return;
        const QString schema = AncestorCaption(node, 2);
        const QString name = node ? node->text(0) : QString();
        QString ddl;
        {
            WaitCursor wait;
            // These are the same five kinds enablingFor turns Edit on for; any other kind returns
            // before a window opens.
            switch (kind) {
            // the node's own object, not every object of its name
            case nkFunction: ddl = GetFunctionDDL(schema, name, isSystemSchema(schema), NodeOidText(node)); break;
            case nkTrigger: ddl = GetTriggerDDL(schema, name, NodeOidText(node)); break;
            case nkDomain: ddl = GetDomainDDLByOid(NodeOidText(node)); break;
            case nkAggregate: ddl = GetAggregateDDL(NodeOidText(node)); break;
            case nkOperator: ddl = GetOperatorDDL(NodeOidText(node)); break;
            default: return;
            }
        }
        {
            UpdatesSuspended suspended(tree);
            // For example, function f in schema public opens with status text "public.f" and
            // caption "f".
            open(ownerWindow(), ddl, schema + QLatin1Char('.') + name, name);
        }
        // Focus returns to the tree once the editor window has been opened.
        tree->setFocus();
    });
}

} // namespace qv
