/*
 * Draws the editor frame's small letter images and runs the completion list, a two-column table
 * model over the popup's own copy of the items that shows only the rows a filter keeps. setItems
 * stores the items and shows them all, and filter narrows the rows by prefix and resets the
 * highlight state. The editor forwards keys to handleKey, which accepts, cancels or hands
 * navigation keys on to the tree view, since the view never takes focus itself. m_moved records
 * whether the highlight moved since the last filter, and together with m_returnNeedsMove it
 * decides whether Return accepts or cancels. chosenTexts maps the selection back through the
 * model's row indexes to insert texts.
 */
#include "completionpopup.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QAbstractTableModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace qv {

// Gives a 16x16 transparent pixmap with a white bold letter on a rounded coloured square. Indexes
// 8 to 17 draw a digit, the indexes in the table draw their letter and colour, and any other index
// gives the pixmap still empty and transparent.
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
    // The digit is the index minus 8, so index 12 shows 4.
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

// The rows shown: indexes into the items, in list order.
class CompletionPopup::Model : public QAbstractTableModel {
public:
    // Holds a reference to the popup's item vector, so it sees whatever setItems copied in; `rows`
    // holds indexes into that vector, not copies of items.
    explicit Model(const QVector<CompletionItem> &items, QObject *parent) : QAbstractTableModel(parent), m_items(items) {}
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
    // Column 0 shows the kind, with the image as its decoration, and column 1 shows the name. Each
    // image index is painted once and cached in m_icons, which is mutable because data() is const.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rows.size())
            return {};
        const CompletionItem &item = m_items[rows[index.row()]];
        if (role == Qt::DisplayRole)
            return index.column() == 0 ? item.kind : item.name;
        if (role == Qt::DecorationRole && index.column() == 0 && item.image >= 0) {
            if (!m_icons.contains(item.image))
                m_icons.insert(item.image, QIcon(editorImage(item.image)));
            return m_icons.value(item.image);
        }
        return {};
    }
    // Resetting the whole model also drops the view's selection and current index, which is why
    // filter sets them again afterwards.
    void setRows(QVector<int> r)
    {
        beginResetModel();
        rows = std::move(r);
        endResetModel();
    }
    QVector<int> rows;

private:
    const QVector<CompletionItem> &m_items;
    mutable QHash<int, QIcon> m_icons;
};

// Neither the frame nor its list takes focus, so keys stay with the editor and arrive here only
// through handleKey. A double click accepts the chosen texts, and a mouse press counts as a move,
// so a later Return accepts.
CompletionPopup::CompletionPopup(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    setFocusPolicy(Qt::NoFocus);
    m_model = new Model(m_items, this);
    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setModel(m_model);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setStretchLastSection(true);
    m_list->setColumnWidth(0, 110);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_list);
    resize(360, 200);
    hide();
    connect(m_list, &QTreeView::doubleClicked, this, [this] { emit accepted(chosenTexts()); });
    connect(m_list, &QTreeView::pressed, this, [this] { m_moved = true; });
}

// Copies the items and lists every one in order. m_moved is not reset here; filter does that.
void CompletionPopup::setItems(const QVector<CompletionItem> &items)
{
    m_items = items;
    QVector<int> all(items.size());
    for (int i = 0; i < items.size(); ++i)
        all[i] = i;
    m_model->setRows(all);
}

void CompletionPopup::setMultiSelect(bool on)
{
    m_list->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

// An empty prefix keeps every row. For example, prefix "se" keeps an item inserting "SELECT" as
// well as one named "seq_a". When no row matches, the list is left empty and false is returned,
// before any selection is touched.
bool CompletionPopup::filter(const QString &prefix)
{
    QVector<int> rows;
    rows.reserve(m_items.size());
    for (int i = 0; i < m_items.size(); ++i) {
        const CompletionItem &item = m_items[i];
        if (prefix.isEmpty() || item.insertText.startsWith(prefix, Qt::CaseInsensitive) ||
            item.name.startsWith(prefix, Qt::CaseInsensitive))
            rows.append(i);
    }
    m_model->setRows(rows);
    m_moved = false;
    if (rows.isEmpty())
        return false;
    if (m_returnNeedsMove)
        m_list->selectionModel()->clear();   // nothing is drawn as chosen while Return would not pick it
    else
        m_list->setCurrentIndex(m_model->index(0, 0));
    return true;
}

QStringList CompletionPopup::visibleInsertTexts() const
{
    QStringList out;
    for (int r : m_model->rows)
        out << m_items[r].insertText;
    return out;
}

bool CompletionPopup::showsExactly(const QString &text) const
{
    for (int r : m_model->rows)
        if (m_items[r].insertText.compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Positions outside the visible rows are skipped. Each kept row is selected across both columns,
// replacing the old selection, and the call counts as a move.
void CompletionPopup::selectRows(const QList<int> &rows)
{
    m_moved = true;
    QItemSelection selection;
    for (int r : rows)
        if (r >= 0 && r < m_model->rows.size())
            selection.select(m_model->index(r, 0), m_model->index(r, 1));
    m_list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Selected rows are sorted so the texts come out in list order, whatever order they were picked
// in. When the list has no rows at all, the result is empty.
QStringList CompletionPopup::chosenTexts() const
{
    QStringList out;
    QList<int> selected;
    for (const QModelIndex &i : m_list->selectionModel()->selectedRows())
        selected << i.row();
    std::sort(selected.begin(), selected.end());
    for (int r : selected)
        out << m_items[m_model->rows[r]].insertText;
    const QModelIndex current = m_list->currentIndex();
    if (out.isEmpty() && current.isValid())
        out << m_items[m_model->rows[current.row()]].insertText;
    else if (out.isEmpty() && !m_model->rows.isEmpty())
        out << m_items[m_model->rows.first()].insertText;   // Tab on a list nobody moved in: its first row
    return out;
}

// Returns false for the keys the editor must still handle itself, so the caller passes them on.
bool CompletionPopup::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_returnNeedsMove && !m_moved) {
            emit cancelled();
            return false;
        }
        emit accepted(chosenTexts());
        return true;
    case Qt::Key_Tab:
        emit accepted(chosenTexts());
        return true;
    case Qt::Key_Escape:
        emit cancelled();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: {
        if ((key == Qt::Key_Home || key == Qt::Key_End) && !(modifiers & Qt::ControlModifier))
            return false;   // plain Home/End move the caret in the editor
        // The key is replayed to the tree view as a synthetic press, so the view moves its current
        // row and selection by its own rules; the move is then recorded for Return.
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(m_list, &event);
        m_moved = true;
        return true;
    }
    default:
        return false;
    }
}

} // namespace qv
