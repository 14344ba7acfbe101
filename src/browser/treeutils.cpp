#include "treeutils.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTreeWidget>

namespace qv {

namespace {

QTreeWidgetItem *newChild(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &caption)
{
    auto *node = new TBrowserNode(-1, caption, 0);
    if (parent)
        parent->addChild(node);
    else
        tree->addTopLevelItem(node);
    return node;
}

// A small drawn glyph: a coloured tile with a letter.
QIcon glyph(const QColor &color, const QString &letter)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color.darker(140));
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    return QIcon(pixmap);
}

// A schema: a small drum.
QIcon drum(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color.darker(150));
    painter.setBrush(color);
    painter.drawRect(QRectF(2.5, 4, 11, 8));
    painter.drawEllipse(QRectF(2.5, 9.5, 11, 5));
    painter.setPen(Qt::NoPen);
    painter.drawRect(QRectF(3, 5, 10, 7));
    painter.setPen(color.darker(150));
    painter.setBrush(color.lighter(130));
    painter.drawEllipse(QRectF(2.5, 1.5, 11, 5));
    return QIcon(pixmap);
}

QIcon makeIcon(int imageIndex)
{
    QStyle *style = QApplication::style();
    switch (imageIndex) {
    case nkRoot: return style->standardIcon(QStyle::SP_DriveNetIcon);
    case nkSchema: return drum(QColor(0xf9, 0xa8, 0x25));
    case nkFolder: return style->standardIcon(QStyle::SP_DirClosedIcon);
    case kSchemaTabImage: return glyph(QColor(0x2e, 0x7d, 0x32), QStringLiteral("S"));
    case kDevelopmentTabImage: return glyph(QColor(0x6a, 0x1b, 0x9a), QStringLiteral("D"));
    case nkTable: return glyph(QColor(0x15, 0x65, 0xc0), QStringLiteral("T"));
    case nkUser: return glyph(QColor(0xad, 0x14, 0x57), QStringLiteral("U"));
    case nkIndex: return glyph(QColor(0x00, 0x83, 0x8f), QStringLiteral("I"));
    case nkFunction: return glyph(QColor(0x6a, 0x1b, 0x9a), QStringLiteral("F"));
    case nkView: return glyph(QColor(0x2e, 0x7d, 0x32), QStringLiteral("V"));
    case nkLanguage: return glyph(QColor(0x5d, 0x40, 0x37), QStringLiteral("L"));
    case nkAggregate: return glyph(QColor(0xef, 0x6c, 0x00), QStringLiteral("A"));
    case nkOperator: return glyph(QColor(0x45, 0x5a, 0x64), QStringLiteral("O"));
    case nkDomain: return glyph(QColor(0x00, 0x69, 0x5c), QStringLiteral("D"));
    case nkTrigger: return glyph(QColor(0xc6, 0x28, 0x28), QStringLiteral("G"));
    case nkRule: return glyph(QColor(0x82, 0x77, 0x17), QStringLiteral("R"));
    case nkSequence: return glyph(QColor(0x28, 0x35, 0x93), QStringLiteral("Q"));
    case nkTablespace: return glyph(QColor(0x4e, 0x34, 0x2e), QStringLiteral("P"));
    default: return QIcon();
    }
}

} // namespace

TBrowserNode::TBrowserNode(int kind, const QString &caption, qint64 state)
    : QTreeWidgetItem(QTreeWidgetItem::UserType), m_caption(caption), m_kind(kind), m_state(state)
{
}

QVariant TBrowserNode::data(int column, int role) const
{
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
    if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        m_caption = value.toString();
        emitDataChanged();
        return;
    }
    QTreeWidgetItem::setData(column, role, value);
}

QTreeWidgetItem *TBrowserNode::clone() const
{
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
    const uint oid = oidText.toUInt(&ok);
    if (!ok)
        return nullptr;
    return AddNode(tree, parent, kind, caption, qint64(oid));
}

void AddFolderNode(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &caption)
{
    QTreeWidgetItem *folder = AddNode(tree, parent, nkFolder, caption, -1);
    newChild(tree, folder, kPlaceholderCaption);
}

int NodeKind(const QTreeWidgetItem *node)
{
    if (!node)
        return -1;
    const QVariant kind = node->data(0, kNodeKindRole);
    return kind.isValid() ? kind.toInt() : -1;
}

qint64 NodeState(const QTreeWidgetItem *node)
{
    if (!node)
        return -1;
    const QVariant state = node->data(0, kNodeStateRole);
    return state.isValid() ? state.toLongLong() : -1;
}

QString NodeOidText(const QTreeWidgetItem *node) { return QString::number(NodeState(node)); }

QString AncestorCaption(const QTreeWidgetItem *node, int levels)
{
    for (int i = 0; node && i < levels; ++i)
        node = node->parent();
    return node ? node->text(0) : QString();
}

QIcon NodeIcon(int imageIndex)
{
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
    if (QTreeWidgetItem *root = tree->topLevelItem(0))
        return root;
    return AddNode(tree, nullptr, nkRoot, kRootCaption, 0);
}

} // namespace qv
