#pragma once
#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

// Builders: add the schema nodes and unfilled folders under the tree's root node (the tree's
// top item). The database name is not used.
void BuildDevelopmentTree(const QString &databaseName, const QStringList &schemas, QTreeWidget *tree);
void BuildObjectsTree(const QString &databaseName, const QStringList &schemas, QTreeWidget *tree);
void BuildSecurityTree(const QString &databaseName, QTreeWidget *tree);

// Fillers: replace all children of the folder (the placeholder included) by one node per
// list entry, in list order. The oid lists are index-parallel to the names; an entry whose
// oid is no number is left out.
void FillTableNodes(const QStringList &names, const QStringList &oids, QTreeWidget *tree, QTreeWidgetItem *folder);
void FillViewNodes(const QStringList &names, const QStringList &oids, QTreeWidget *tree, QTreeWidgetItem *folder);
void FillIndexNodes(const QStringList &names, const QStringList &oids, QTreeWidget *tree, QTreeWidgetItem *folder);
void FillSequenceNodes(const QStringList &names, const QStringList &oids, QTreeWidget *tree, QTreeWidgetItem *folder);
void FillRuleNodes(const QStringList &names, QTreeWidget *tree, QTreeWidgetItem *folder);
void FillFunctionNodes(const QStringList &names, const QStringList &oids, QTreeWidget *tree, QTreeWidgetItem *folder);
void FillTriggerNodes(const QStringList &names, const QStringList &oids, QTreeWidget *tree, QTreeWidgetItem *folder);
void FillDomainNodes(const QStringList &names, const QStringList &oids, QTreeWidget *tree, QTreeWidgetItem *folder);
void FillAggregateNodes(const QStringList &names, const QStringList &oids, QTreeWidget *tree, QTreeWidgetItem *folder);
void FillOperatorNodes(const QStringList &names, const QStringList &oids, QTreeWidget *tree, QTreeWidgetItem *folder);
void FillLanguageNodes(const QStringList &names, QTreeWidget *tree, QTreeWidgetItem *folder);
void FillTablespaceNodes(const QStringList &names, QTreeWidget *tree, QTreeWidgetItem *folder);
void FillUserNodes(const QStringList &names, QTreeWidget *tree, QTreeWidgetItem *folder);

// Reads the folder's objects from the catalog and fills it, by the folder's caption. Only
// folder nodes are filled (a schema or table named like a folder is not one); false when the
// node is no folder this knows. The schema is the caption of the folder's parent; a "Rules"
// folder lists the rules of its parent table or view, whose schema is three levels up.
bool FillFolderFromCatalog(QTreeWidget *tree, QTreeWidgetItem *folder);

} // namespace qv
