#include "postgresqltree.h"

#include "catalog/catalogaccess.h"
#include "treeutils.h"

#include <QList>
#include <QTreeWidget>

namespace qv {

namespace {

const QStringList kDevelopmentFolders{QStringLiteral("Functions"), QStringLiteral("Triggers"),
                                      QStringLiteral("Domains"), QStringLiteral("Agregates"),
                                      QStringLiteral("Operators")};
const QStringList kObjectFolders{QStringLiteral("Tables"), QStringLiteral("Views"), QStringLiteral("Index"),
                                 QStringLiteral("Sequences")};
const QString kRulesFolder = QStringLiteral("Rules");

// Keeps a tree from repainting while many nodes change.
class UpdatesSuspended {
public:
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
    qDeleteAll(folder->takeChildren());
    folder->addChildren(nodes);
}

// One node per name, state = kind; `withRules` gives each its own "Rules" folder.
void fillPlain(const QStringList &names, int kind, QTreeWidget *tree, QTreeWidgetItem *folder, bool withRules = false)
{
    QList<QTreeWidgetItem *> nodes;
    nodes.reserve(names.size());
    for (const QString &name : names) {
        QTreeWidgetItem *node = CreateNode(kind, name, kind);
        if (withRules)
            AddFolderNode(tree, node, kRulesFolder);
        nodes << node;
    }
    replaceChildren(tree, folder, nodes);
}

// One node per name, state = its oid.
void fillWithOids(const QStringList &names, const QStringList &oids, int kind, QTreeWidget *tree,
                  QTreeWidgetItem *folder)
{
    QList<QTreeWidgetItem *> nodes;
    nodes.reserve(names.size());
    for (int i = 0; i < names.size(); ++i) {
        bool ok = false;
        const uint oid = oids.value(i).toUInt(&ok);
        if (ok)
            nodes << CreateNode(kind, names.at(i), qint64(oid));
    }
    replaceChildren(tree, folder, nodes);
}

} // namespace

void BuildDevelopmentTree(const QString &, const QStringList &schemas, QTreeWidget *tree)
{
    UpdatesSuspended suspended(tree);
    QTreeWidgetItem *root = rootOf(tree);
    for (const QString &schema : schemas) {
        QTreeWidgetItem *node = AddNode(tree, root, nkSchema, schema, 1);
        for (const QString &folder : kDevelopmentFolders)
            AddFolderNode(tree, node, folder);
    }
    AddFolderNode(tree, root, QStringLiteral("Languages"));
}

void BuildObjectsTree(const QString &, const QStringList &schemas, QTreeWidget *tree)
{
    UpdatesSuspended suspended(tree);
    QTreeWidgetItem *root = rootOf(tree);
    for (const QString &schema : schemas) {
        QTreeWidgetItem *node = AddNode(tree, root, nkSchema, schema, 1);
        for (const QString &folder : kObjectFolders)
            AddFolderNode(tree, node, folder);
    }
}

void BuildSecurityTree(const QString &, QTreeWidget *tree)
{
    UpdatesSuspended suspended(tree);
    QTreeWidgetItem *root = rootOf(tree);
    AddFolderNode(tree, root, QStringLiteral("Tablespaces"));
    AddFolderNode(tree, root, QStringLiteral("Users"));
}

void FillTableNodes(const QStringList &names, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    fillPlain(names, nkTable, tree, folder, true);
}
void FillViewNodes(const QStringList &names, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    fillPlain(names, nkView, tree, folder, true);
}
void FillIndexNodes(const QStringList &names, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    fillPlain(names, nkIndex, tree, folder);
}
void FillSequenceNodes(const QStringList &names, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    fillPlain(names, nkSequence, tree, folder);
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
void FillDomainNodes(const QStringList &names, QTreeWidget *tree, QTreeWidgetItem *folder)
{
    fillPlain(names, nkDomain, tree, folder);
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
    const QString schema = AncestorCaption(folder, 1);
    QStringList oids;
    if (caption == u"Tables")
        FillTableNodes(GetTables(schema), tree, folder);
    else if (caption == u"Views")
        FillViewNodes(GetViews(schema), tree, folder);
    else if (caption == u"Index")
        FillIndexNodes(GetIndexes(schema), tree, folder);
    else if (caption == u"Sequences")
        FillSequenceNodes(GetSequences(schema), tree, folder);
    else if (caption == u"Tablespaces")
        FillTablespaceNodes(GetTablespaces(), tree, folder);
    else if (caption == u"Users")
        FillUserNodes(GetUsers(), tree, folder);
    else if (caption == u"Functions") {
        const QStringList names = GetFunctions(schema, oids);
        FillFunctionNodes(names, oids, tree, folder);
    } else if (caption == u"Triggers") {
        const QStringList names = GetTriggers(schema, &oids);
        FillTriggerNodes(names, oids, tree, folder);
    } else if (caption == u"Rules")
        FillRuleNodes(GetRules(AncestorCaption(folder, 1), AncestorCaption(folder, 3)), tree, folder);
    else if (caption == u"Domains")
        FillDomainNodes(GetDomains(schema), tree, folder);
    else if (caption == u"Agregates") {
        const QStringList names = GetAggregates(schema, oids);
        FillAggregateNodes(names, oids, tree, folder);
    } else if (caption == u"Operators") {
        const QStringList names = GetOperators(schema, oids);
        FillOperatorNodes(names, oids, tree, folder);
    } else if (caption == u"Languages")
        FillLanguageNodes(GetLanguages(), tree, folder);
    else
        return false;
    return true;
}

} // namespace qv
