#pragma once
#include <QIcon>
#include <QString>
#include <QTreeWidgetItem>
#include <QtGlobal>

class QTreeWidget;

namespace qv {

// The kind of a schema-browser node. It is also the node's image index.
enum TNodeKind : int {
    nkRoot = 0,
    nkSchema = 1,
    nkFolder = 8,
    nkTable = 21,
    nkUser = 29,
    nkIndex = 31,
    nkFunction = 75,
    nkView = 80,
    nkLanguage = 81,
    nkAggregate = 90,
    nkOperator = 91,
    nkDomain = 95,
    nkTrigger = 99,
    nkRule = 103,
    nkSequence = 119,
    nkTablespace = 129,
};

// Images of the navigator tabs.
inline constexpr int kDevelopmentTabImage = 25;
inline constexpr int kSchemaTabImage = 4;
inline constexpr int kSecurityTabImage = 29;

inline const QString kRootCaption = QStringLiteral("PostgreSQL Server");
// The only child of a folder that has not been filled yet.
inline const QString kPlaceholderCaption = QStringLiteral("/-1");

// Where a node keeps its kind (image index) and its state number (an oid for functions,
// aggregates, operators and triggers; oids are unsigned, so the number is 64-bit).
inline constexpr int kNodeKindRole = Qt::UserRole + 1;
inline constexpr int kNodeStateRole = Qt::UserRole + 2;

// A schema-browser node: its caption, kind and state held in the node itself (a folder of
// many thousand objects is filled quickly); the picture follows the kind. The placeholder
// "/-1" has no kind (-1) and no picture.
class TBrowserNode : public QTreeWidgetItem {
public:
    TBrowserNode(int kind, const QString &caption, qint64 state);
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;
    QTreeWidgetItem *clone() const override;

private:
    QString m_caption;
    int m_kind;
    qint64 m_state;
};

// A node not yet in a tree (fillers add a whole list at once).
QTreeWidgetItem *CreateNode(int kind, const QString &caption, qint64 stateIndex);
// Adds a node as the last child of `parent`: image and selected image = kind, state = stateIndex.
QTreeWidgetItem *AddNode(QTreeWidget *tree, QTreeWidgetItem *parent, int kind, const QString &caption, qint64 stateIndex);
// As AddNode with the state read from an oid text; an oid text that is no unsigned 32-bit
// number adds nothing and gives nullptr.
QTreeWidgetItem *AddNodeWithState(QTreeWidget *tree, QTreeWidgetItem *parent, int kind, const QString &oidText,
                                  const QString &caption);
// Adds a folder node (kind 8, state -1) with its placeholder child "/-1".
void AddFolderNode(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &caption);

// The node's kind; -1 for no node and for the placeholder.
int NodeKind(const QTreeWidgetItem *node);
qint64 NodeState(const QTreeWidgetItem *node);
// The state as decimal text (the oid of functions, aggregates, operators and triggers).
QString NodeOidText(const QTreeWidgetItem *node);
// The caption of the node `levels` steps up ("" when there is none).
QString AncestorCaption(const QTreeWidgetItem *node, int levels);

// The 16-pixel picture of an image index (node kinds and the tab images).
QIcon NodeIcon(int imageIndex);

// The tree's root node "PostgreSQL Server" (kind 0), made when the tree has none.
QTreeWidgetItem *EnsureRootNode(QTreeWidget *tree);

} // namespace qv
