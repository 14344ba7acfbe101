/*
 * Builds and reads the schema-browser tree nodes. TBrowserNode keeps its caption, kind and state
 * in plain members and serves them from data() for column 0, so NodeKind and NodeState read them
 * back through the two custom roles. AddNode and CreateNode make these nodes, and AddFolderNode
 * gives a folder a kind-less placeholder child so it can be expanded before it is filled. NodeIcon
 * caches the pictures that data() hands out for the decoration role, building each one once
 * through makeIcon.
 */
#include "treeutils.h"

#include "platform/ui/themeicons.h"

#include <QHash>
#include <QTreeWidget>

namespace qv {

namespace {

// Makes a node of kind -1, which data() reports as having no kind, no state and no picture. In
// this file only the folder placeholder is made this way.
QTreeWidgetItem *newChild(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &caption)
{
    auto *node = new TBrowserNode(-1, caption, 0);
    if (parent)
        parent->addChild(node);
    else
        tree->addTopLevelItem(node);
    return node;
}

// The Breeze icon of each node kind and navigator tab.
QIcon makeIcon(int imageIndex)
{
    // Node kinds and tab images share one switch, so their values must stay distinct.
    // kSecurityTabImage equals nkUser (29) and gets the user icon. Any index without a case, such
    // as -1, gets an empty icon.
    switch (imageIndex) {
    case nkRoot: return themeIcon(QStringLiteral("server-database"));
    case nkSchema: return themeIcon(QStringLiteral("folder-database"));
    case nkFolder: return themeIcon(QStringLiteral("folder"));
    case kSchemaTabImage: return themeIcon(QStringLiteral("server-database"));
    case kDevelopmentTabImage: return themeIcon(QStringLiteral("format-text-code"));
    case nkTable: return themeIcon(QStringLiteral("table"));
    case nkUser: return themeIcon(QStringLiteral("user"));
    case nkIndex: return themeIcon(QStringLiteral("database-index"));
    case nkFunction: return themeIcon(QStringLiteral("code-function"));
    case nkView: return themeIcon(QStringLiteral("view-preview"));
    case nkLanguage: return themeIcon(QStringLiteral("code-context"));
    case nkAggregate: return themeIcon(QStringLiteral("code-block"));
    case nkOperator: return themeIcon(QStringLiteral("code-variable"));
    case nkDomain: return themeIcon(QStringLiteral("code-typedef"));
    case nkTrigger: return themeIcon(QStringLiteral("system-run"));
    case nkRule: return themeIcon(QStringLiteral("view-filter"));
    case nkSequence: return themeIcon(QStringLiteral("format-list-ordered"));
    case nkTablespace: return themeIcon(QStringLiteral("drive-harddisk"));
    default: return QIcon();
    }
}

} // namespace

// UserType marks the item as a custom type. The caption lives in m_caption rather than the base
// storage, and data() and setData() redirect to it.
TBrowserNode::TBrowserNode(int kind, const QString &caption, qint64 state)
    : QTreeWidgetItem(QTreeWidgetItem::UserType), m_caption(caption), m_kind(kind), m_state(state)
{
}

QVariant TBrowserNode::data(int column, int role) const
{
    // Only column 0 is served from the members; every other role or column falls through to the
    // base storage. A kind of -1 gives invalid variants, which NodeKind and NodeState turn into
    // -1.
    if (column == 0) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return m_caption;
        case Qt::DecorationRole: return m_kind >= 0 ? QVariant(NodeIcon(m_kind)) : QVariant();
        case kNodeKindRole: return m_kind >= 0 ? QVariant(m_kind) : QVariant();
        case kNodeStateRole: return m_kind >= 0 ? QVariant(m_state) : QVariant();
        default: break;
        }
    }
    return QTreeWidgetItem::data(column, role);
}

void TBrowserNode::setData(int column, int role, const QVariant &value)
{
    // Caption edits, such as an in-place rename, go to m_caption. emitDataChanged is what tells
    // the view to repaint, since the base storage is bypassed.
    if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        m_caption = value.toString();
        emitDataChanged();
        return;
    }
    QTreeWidgetItem::setData(column, role, value);
}

QTreeWidgetItem *TBrowserNode::clone() const
{
    // Copies kind, caption and state, then clones each child recursively. Anything set in the base
    // storage is not carried over.
    auto *copy = new TBrowserNode(m_kind, m_caption, m_state);
    for (int i = 0; i < childCount(); ++i)
        copy->addChild(child(i)->clone());
    return copy;
}

QTreeWidgetItem *CreateNode(int kind, const QString &caption, qint64 stateIndex)
{
    return new TBrowserNode(kind, caption, stateIndex);
}

QTreeWidgetItem *AddNode(QTreeWidget *tree, QTreeWidgetItem *parent, int kind, const QString &caption, qint64 stateIndex)
{
    QTreeWidgetItem *node = CreateNode(kind, caption, stateIndex);
    if (parent)
        parent->addChild(node);
    else
        tree->addTopLevelItem(node);
    return node;
}

QTreeWidgetItem *AddNodeWithState(QTreeWidget *tree, QTreeWidgetItem *parent, int kind, const QString &oidText,
                                  const QString &caption)
{
    bool ok = false;
    // toUInt rejects empty text, negatives and values above 4294967295. Any oid it accepts always
    // fits in the qint64 state.
    const uint oid = oidText.toUInt(&ok);
    if (!ok)
        return nullptr;
    return AddNode(tree, parent, kind, caption, qint64(oid));
}

void AddFolderNode(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &caption)
{
    // State -1 marks a folder. The placeholder child makes the expand arrow show before any
    // objects are loaded.
    QTreeWidgetItem *folder = AddNode(tree, parent, nkFolder, caption, -1);
    newChild(tree, folder, kPlaceholderCaption);
}

int NodeKind(const QTreeWidgetItem *node)
{
    if (!node)
        return -1;
    const QVariant kind = node->data(0, kNodeKindRole);
    // An invalid variant, which is what the placeholder returns, gives -1.
    return kind.isValid() ? kind.toInt() : -1;
}

qint64 NodeState(const QTreeWidgetItem *node)
{
    if (!node)
        return -1;
    const QVariant state = node->data(0, kNodeStateRole);
    return state.isValid() ? state.toLongLong() : -1;
}

// No node, or a node without state, gives "-1".
QString NodeOidText(const QTreeWidgetItem *node) { return QString::number(NodeState(node)); }

QString AncestorCaption(const QTreeWidgetItem *node, int levels)
{
    // Climbs at most `levels` parents; levels 0 gives the node's own caption. For example, for a
    // node whose grandparent is a schema node, levels 2 gives the schema's caption. Running past
    // the top gives an empty string.
    for (int i = 0; node && i < levels; ++i)
        node = node->parent();
    return node ? node->text(0) : QString();
}

QIcon NodeIcon(int imageIndex)
{
    // Function-local static cache. Each index is built once, including the empty icon of an
    // unknown index.
    static QHash<int, QIcon> cache;
    auto found = cache.constFind(imageIndex);
    if (found != cache.constEnd())
        return *found;
    const QIcon icon = makeIcon(imageIndex);
    cache.insert(imageIndex, icon);
    return icon;
}

QTreeWidgetItem *EnsureRootNode(QTreeWidget *tree)
{
    // Checks only that some first top-level item exists, whatever its kind. An empty tree gets a
    // new root with state 0.
    if (QTreeWidgetItem *root = tree->topLevelItem(0))
        return root;
    return AddNode(tree, nullptr, nkRoot, kRootCaption, 0);
}

} // namespace qv
