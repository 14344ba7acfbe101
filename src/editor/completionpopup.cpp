#include "completionpopup.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {

QPixmap editorImage(int index)
{
    struct Look { const char *letter; QColor color; };
    static const QHash<int, Look> looks = {
        {0, {"T", QColor(0, 128, 0)}},     {1, {"V", QColor(0, 0, 200)}},   {2, {"F", QColor(128, 0, 0)}},
        {3, {"P", QColor(128, 0, 128)}},   {4, {"G", QColor(160, 100, 0)}}, {5, {"c", QColor(90, 90, 90)}},
        {21, {"S", QColor(0, 120, 160)}},  {22, {"Q", QColor(200, 80, 0)}},
    };
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QString letter;
    QColor color(60, 60, 60);
    if (index >= 8 && index <= 17) {   // bookmarks 0-9
        letter = QString::number(index - 8);
        color = QColor(0, 90, 180);
    } else if (looks.contains(index)) {
        letter = QString::fromLatin1(looks[index].letter);
        color = looks[index].color;
    } else {
        return pixmap;
    }
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    return pixmap;
}

CompletionPopup::CompletionPopup(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    setFocusPolicy(Qt::NoFocus);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setColumnCount(2);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_list);
    resize(360, 200);
    hide();
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { emit accepted(chosenTexts()); });
}

void CompletionPopup::setItems(const QVector<CompletionItem> &items)
{
    m_items = items;
    m_list->clear();
    QList<QTreeWidgetItem *> rows;
    rows.reserve(items.size());
    for (int i = 0; i < items.size(); ++i) {
        auto *row = new QTreeWidgetItem({items[i].kind, items[i].name});
        if (items[i].image >= 0)
            row->setIcon(0, QIcon(editorImage(items[i].image)));
        row->setData(0, Qt::UserRole, i);
        rows.append(row);
    }
    m_list->addTopLevelItems(rows);
}

void CompletionPopup::setMultiSelect(bool on)
{
    m_list->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool CompletionPopup::filter(const QString &prefix)
{
    QTreeWidgetItem *first = nullptr;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_list->topLevelItem(i);
        const CompletionItem &item = m_items[row->data(0, Qt::UserRole).toInt()];
        const bool show = prefix.isEmpty() || item.insertText.startsWith(prefix, Qt::CaseInsensitive) ||
                          item.name.startsWith(prefix, Qt::CaseInsensitive);
        row->setHidden(!show);
        if (show && !first)
            first = row;
    }
    m_list->clearSelection();
    if (first) {
        m_list->setCurrentItem(first);
        first->setSelected(true);
    }
    return first != nullptr;
}

QStringList CompletionPopup::visibleInsertTexts() const
{
    QStringList out;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (!m_list->topLevelItem(i)->isHidden())
            out << m_items[m_list->topLevelItem(i)->data(0, Qt::UserRole).toInt()].insertText;
    return out;
}

void CompletionPopup::selectRows(const QList<int> &rows)
{
    m_list->clearSelection();
    int visible = -1;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_list->topLevelItem(i);
        if (row->isHidden())
            continue;
        ++visible;
        if (rows.contains(visible)) {
            row->setSelected(true);
            m_list->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        }
    }
}

QStringList CompletionPopup::chosenTexts() const
{
    QStringList out;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_list->topLevelItem(i);
        if (!row->isHidden() && row->isSelected())
            out << m_items[row->data(0, Qt::UserRole).toInt()].insertText;
    }
    if (out.isEmpty() && m_list->currentItem() && !m_list->currentItem()->isHidden())
        out << m_items[m_list->currentItem()->data(0, Qt::UserRole).toInt()].insertText;
    return out;
}

bool CompletionPopup::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        emit accepted(chosenTexts());
        return true;
    case Qt::Key_Escape:
        emit cancelled();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(m_list, &event);
        return true;
    }
    default:
        return false;
    }
}

} // namespace qv
