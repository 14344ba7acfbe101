/*
 * Builds the three schema-browser trees in two stages. First the builders lay out schema nodes and
 * empty folders under each root; then each folder is filled on demand from the catalog.
 * FillFolderFromCatalog picks the catalog query and the filler from the folder's caption, runs the
 * query, checks that the folder survived it, and then replaces the folder's children. Fillers
 * store either the node kind or the object's oid as the node's state. Table and view nodes get
 * their own Rules folder, so filling nests one level deeper. Repainting is suspended while
 * children are swapped.
 */
#include "postgresqltree.h"

#include "catalog/catalogaccess.h"
#include "treeutils.h"

#include <QList>
#include <QTreeWidget>

namespace qv {

namespace {

// These captions must match the strings FillFolderFromCatalog compares, spelling included;
// otherwise the folder expands to nothing.
const QStringList kDevelopmentFolders{QStringLiteral("Functions"), QStringLiteral("Triggers"),
                                      QStringLiteral("Domains"), QStringLiteral("Agregates"),
                                      QStringLiteral("Operators")};
const QStringList kObjectFolders{QStringLiteral("Tables"), QStringLiteral("Views"), QStringLiteral("Index"),
                                 QStringLiteral("Sequences")};
const QString kRulesFolder = QStringLiteral("Rules");

// Keeps a tree from repainting while many nodes change.
class UpdatesSuspended {
public:
    // Only a tree whose updates were on is touched. A nested suspension therefore leaves the outer
    // one in force, and a null tree makes this a no-op.
    explicit UpdatesSuspended(QTreeWidget *tree) : m_tree(tree), m_was(tree && tree->updatesEnabled())
    {
        if (m_was)
            m_tree->setUpdatesEnabled(false);
    }
    ~UpdatesSuspended()
    {
        if (m_was)
            m_tree->setUpdatesEnabled(true);
    }

private:
    QTreeWidget *m_tree;
    bool m_was;
};

QTreeWidgetItem *rootOf(QTreeWidget *tree) { return EnsureRootNode(tree); }

void replaceChildren(QTreeWidget *tree, QTreeWidgetItem *folder, const QList<QTreeWidgetItem *> &nodes)
{
    UpdatesSuspended suspended(tree);
    // takeChildren detaches every child, the placeholder included. qDeleteAll frees them before
    // the new list is attached in its own order.
    qDeleteAll(folder->takeChildren());
    folder->addChildren(nodes);
}

// One node per name, state = kind.
void fillPlain(const QStringList &names, int kind, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    QList<QTreeWidgetItem *> nodes;
    nodes.reserve(names.size());
    for (const QString &name : names)
        nodes << CreateNode(kind, name, kind);
    replaceChildren(tree, folder, nodes);
}

// One node per name, state = its oid (the window it opens shows that object, whatever the
// case of its name); `withRules` gives each its own "Rules" folder.
void fillWithOids(const QStringList &names, const QStringList &oids, int kind, QTreeWidget *tree,
                  QTreeWidgetItem *folder, bool withRules = false)
{
    QList<QTreeWidgetItem *> nodes;
    nodes.reserve(names.size());
    for (int i = 0; i < names.size(); ++i) {
        bool ok = false;
        // value() gives an empty string past the end of the oid list, so a name with no matching
        // oid fails the parse and is skipped like a non-numeric one. For example, names {a, b, c}
        // with oids {"10", "x"} yield only node a.
        const uint oid = oids.value(i).toUInt(&ok);
        if (!ok)
            continue;
        QTreeWidgetItem *node = CreateNode(kind, names.at(i), qint64(oid));
        if (withRules)
            AddFolderNode(tree, node, kRulesFolder);
        nodes << node;
    }
    replaceChildren(tree, folder, nodes);
}

// The node and its ancestors up to the root, root first.
QList<QTreeWidgetItem *> chainOf(QTreeWidgetItem *node)
{
    QList<QTreeWidgetItem *> chain;
    // Climbing stops at a null parent, so the first element is always a top-level item.
    for (; node; node = node->parent())
        chain.prepend(node);
    return chain;
}

// Whether every node of the chain is still in the tree. A lost connection empties the trees
// while a catalog routine runs; only pointers are compared until a node is known to live.
bool stillInTree(QTreeWidget *tree, const QList<QTreeWidgetItem *> &chain)
{
    // If the first node is no longer a top-level item, the chain cannot lead to the folder.
    if (chain.isEmpty() || tree->indexOfTopLevelItem(chain.first()) < 0)
        return false;
    for (int i = 1; i < chain.size(); ++i)
        if (chain.at(i - 1)->indexOfChild(chain.at(i)) < 0)
            return false;
    return true;
}

} // namespace

void BuildDevelopmentTree(const QString &, const QStringList &schemas, QTreeWidget *tree)
{
    UpdatesSuspended suspended(tree);
    QTreeWidgetItem *root = rootOf(tree);
    for (const QString &schema : schemas) {
        // Each schema becomes an nkSchema node with state 1 directly under the single root.
        QTreeWidgetItem *node = AddNode(tree, root, nkSchema, schema, 1);
        for (const QString &folder : kDevelopmentFolders)
            AddFolderNode(tree, node, folder);
    }
    // Languages sits once under the root, after all schemas, not inside each schema.
    AddFolderNode(tree, root, QStringLiteral("Languages"));
}

void BuildObjectsTree(const QString &, const QStringList &schemas, QTreeWidget *tree)
{
    UpdatesSuspended suspended(tree);
    QTreeWidgetItem *root = rootOf(tree);
    for (const QString &schema : schemas) {
        QTreeWidgetItem *node = AddNode(tree, root, nkSchema, schema, 1);
        // The objects tree has no Languages folder.
        for (const QString &folder : kObjectFolders)
            AddFolderNode(tree, node, folder);
    }
}

void BuildSecurityTree(const QString &, QTreeWidget *tree)
{
    UpdatesSuspended suspended(tree);
    QTreeWidgetItem *root = rootOf(tree);
    // The security tree has no schema level: both folders hang directly off the root.
    AddFolderNode(tree, root, QStringLiteral("Tablespaces"));
    AddFolderNode(tree, root, QStringLiteral("Users"));
}

void FillTableNodes(const QStringList &names, const QStringList &oids, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    // Only tables and views pass true here, so only they get a Rules folder.
    fillWithOids(names, oids, nkTable, tree, folder, true);
}
void FillViewNodes(const QStringList &names, const QStringList &oids, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    fillWithOids(names, oids, nkView, tree, folder, true);
}
void FillIndexNodes(const QStringList &names, const QStringList &oids, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    fillWithOids(names, oids, nkIndex, tree, folder);
}
void FillSequenceNodes(const QStringList &names, const QStringList &oids, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    fillWithOids(names, oids, nkSequence, tree, folder);
}
void FillRuleNodes(const QStringList &names, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    fillPlain(names, nkRule, tree, folder);
}
void FillFunctionNodes(const QStringList &names, const QStringList &oids, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    fillWithOids(names, oids, nkFunction, tree, folder);
}
void FillTriggerNodes(const QStringList &names, const QStringList &oids, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    fillWithOids(names, oids, nkTrigger, tree, folder);
}
void FillDomainNodes(const QStringList &names, const QStringList &oids, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    fillWithOids(names, oids, nkDomain, tree, folder);
}
void FillAggregateNodes(const QStringList &names, const QStringList &oids, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    fillWithOids(names, oids, nkAggregate, tree, folder);
}
void FillOperatorNodes(const QStringList &names, const QStringList &oids, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    fillWithOids(names, oids, nkOperator, tree, folder);
}
void FillLanguageNodes(const QStringList &names, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    fillPlain(names, nkLanguage, tree, folder);
}
void FillTablespaceNodes(const QStringList &names, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    fillPlain(names, nkTablespace, tree, folder);
}
void FillUserNodes(const QStringList &names, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    fillPlain(names, nkUser, tree, folder);
}

bool FillFolderFromCatalog(QTreeWidget *tree, QTreeWidgetItem *folder)
{
    if (NodeKind(folder) != nkFolder)
        return false;
    const QString caption = folder->text(0);
    // For folders directly under the root (Languages, Tablespaces, Users), this is the root's
    // caption. Their queries take no schema.
    const QString schema = AncestorCaption(folder, 1);
    // The chain is captured before the query, because afterwards the folder pointer alone cannot
    // be checked while its ancestors may already be freed.
    const QList<QTreeWidgetItem *> chain = chainOf(folder);
    QStringList names, oids;
    // Each caption branch sets exactly one of these two pointers, depending on whether its query
    // also returns oids.
    void (*fill)(const QStringList &, QTreeWidget *, QTreeWidgetItem *) = nullptr;
    void (*fillWithOidList)(const QStringList &, const QStringList &, QTreeWidget *, QTreeWidgetItem *) = nullptr;
    if (caption == u"Tables") {
        names = GetTables(schema, &oids);
        fillWithOidList = FillTableNodes;
    } else if (caption == u"Views") {
        names = GetViews(schema, &oids);
        fillWithOidList = FillViewNodes;
    } else if (caption == u"Index") {
        names = GetIndexes(schema, &oids);
        fillWithOidList = FillIndexNodes;
    } else if (caption == u"Sequences") {
        names = GetSequences(schema, &oids);
        fillWithOidList = FillSequenceNodes;
    } else if (caption == u"Tablespaces") {
        names = GetTablespaces();
        fill = FillTablespaceNodes;
    } else if (caption == u"Users") {
        names = GetUsers();
        fill = FillUserNodes;
    } else if (caption == u"Functions") {
        names = GetFunctions(schema, oids);
        fillWithOidList = FillFunctionNodes;
    } else if (caption == u"Triggers") {
        names = GetTriggers(schema, &oids);
        fillWithOidList = FillTriggerNodes;
    } else if (caption == u"Rules") {
        // For the path root > public > Tables > orders > Rules, one level up is "orders" and three
        // levels up is "public".
        names = GetRules(AncestorCaption(folder, 1), AncestorCaption(folder, 3));
        fill = FillRuleNodes;
    } else if (caption == u"Domains") {
        names = GetDomains(schema, &oids);
        fillWithOidList = FillDomainNodes;
    } else if (caption == u"Agregates") {
        names = GetAggregates(schema, oids);
        fillWithOidList = FillAggregateNodes;
    } else if (caption == u"Operators") {
        names = GetOperators(schema, oids);
        fillWithOidList = FillOperatorNodes;
    } else if (caption == u"Languages") {
        names = GetLanguages();
        fill = FillLanguageNodes;
    } else {
        // An unknown caption, such as the placeholder's, queries nothing and leaves the children
        // as they are.
        return false;
    }
    if (!stillInTree(tree, chain))
        return false;   // the trees were emptied meanwhile (the connection was lost)
    // fill is chosen for lists without oids; otherwise the oid list is passed alongside the names.
    if (fill)
        fill(names, tree, folder);
    else
        fillWithOidList(names, oids, tree, folder);
    // true means the folder was refilled, even when the query returned no entries.
    return true;
}

} // namespace qv
