/*
 * Provides the grid's views: a helper that ends an open cell editor from outside its view, a
 * vertical header that paints a plain indicator or row numbers, a table view whose Enter can move
 * to the next cell, and a card model that shows one record of a TGridDataModel with one row per
 * field. The card model forwards data, flags and edits to the source at (record, field). It
 * follows the source's resets, changes and removals to keep its record index usable.
 */
#include "gridviews.h"

#include <QPointer>

#include "gridgroup.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

namespace qv {

namespace {
// reaches the view's own protected slots for ending an edit
struct EditorAccess : QAbstractItemView {
    using QAbstractItemView::closeEditor;
    using QAbstractItemView::commitData;
};
} // namespace

// commitData and closeEditor are protected in QAbstractItemView, so they are reached through
// member pointers taken via EditorAccess; the calls still dispatch virtually. Only the editor on
// the current index is handled. Neither hint is SubmitModelCache, so TGridTableView::closeEditor
// does not move on to the next cell.
void FinishCellEdit(QAbstractItemView *view, bool commit)
{
    QWidget *editor = view ? view->indexWidget(view->currentIndex()) : nullptr;
    if (!editor)
        return;
    if (commit)
        (view->*(&EditorAccess::commitData))(editor);
    (view->*(&EditorAccess::closeEditor))(editor, commit ? QAbstractItemDelegate::NoHint
                                                          : QAbstractItemDelegate::RevertModelCache);
}

// --- indicator -----------------------------------------------------------------------------

TGridIndicator::TGridIndicator(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    setObjectName(QStringLiteral("cxGridIndicator"));
    setSectionsClickable(true);
    setHighlightSections(true);
    // Fixed at m_width's default until setRowNumbers gives another width.
    setFixedWidth(m_width);
}

void TGridIndicator::setRowNumbers(bool on, int width)
{
    m_numbers = on;
    m_width = width;
    // The width stays fixed so the header does not resize to the numbers' text; the update
    // repaints every section in its new mode.
    setFixedWidth(width);
    viewport()->update();
}

QString TGridIndicator::cellText(int logicalIndex) const
{
    if (!m_numbers)
        return QString();
    // In a grouped proxy the section is a proxy row; positionInGroup is negative on group rows,
    // which show no number.
    if (auto *group = qobject_cast<TGridGroupProxy *>(model()); group && group->groupColumn() >= 0) {
        const int position = group->positionInGroup(logicalIndex);
        return position < 0 ? QString() : QString::number(position);
    }
    // Without grouping the number is the row index itself, so the first record shows 0.
    return QString::number(logicalIndex);
}

QSize TGridIndicator::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    // Keeps the base height but reports m_width, so layouts agree with setFixedWidth.
    s.setWidth(m_width);
    return s;
}

void TGridIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!m_numbers) {
        // the plain indicator: the section without the model's own row number
        QStyleOptionHeader option;
        initStyleOptionForIndex(&option, logicalIndex);
        option.rect = rect;
        // Only the style's section frame and highlight are drawn, without the model's header text.
        option.text.clear();
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
        return;
    }
    painter->save();
    painter->fillRect(rect, palette().button());
    painter->setPen(Qt::black);
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    const QRect inner = rect.adjusted(3, 3, -3, -3);
    painter->setPen(palette().buttonText().color());
    painter->drawText(inner, Qt::AlignCenter, cellText(logicalIndex));
    painter->restore();
}

// --- table view ----------------------------------------------------------------------------

TGridTableView::TGridTableView(QWidget *parent) : QTableView(parent), m_indicator(new TGridIndicator(this))
{
    setVerticalHeader(m_indicator);
}

void TGridTableView::keyboardSearch(const QString &search)
{
    // Typing jumps to a matching row only when incrementalSearch is set; otherwise typed keys are
    // not searched.
    if (incrementalSearch)
        QTableView::keyboardSearch(search);
}

void TGridTableView::moveToNextCell()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // At the last column of row 4, index(4, columnCount) is invalid, so the cursor wraps to (5,
    // 0). At the last column of the last row both indexes are invalid, and the cursor stays.
    QModelIndex next = model()->index(current.row(), current.column() + 1);
    if (!next.isValid())
        next = model()->index(current.row() + 1, 0);
    if (next.isValid())
        setCurrentIndex(next);
}

void TGridTableView::keyPressEvent(QKeyEvent *event)
{
    // Enter outside an edit moves the cursor instead of taking the base handling; while editing,
    // the key goes to the base so the editor can end.
    if (enterNextCell && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        state() != EditingState && currentIndex().isValid()) {
        moveToNextCell();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TGridTableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The base runs first, so the editor is closed before the cursor moves.
    QTableView::closeEditor(editor, hint);
    // the delegates end an edit with SubmitModelCache only on Enter (the memo's Return and OK included)
    if (enterNextCell && hint == QAbstractItemDelegate::SubmitModelCache)
        moveToNextCell();
}

// --- card model ----------------------------------------------------------------------------

TGridCardModel::TGridCardModel(QObject *parent) : QAbstractTableModel(parent) {}

void TGridCardModel::setSource(TGridDataModel *model)
{
    // The reset covers the switch so views drop the old row count, which is the old source's
    // column count.
    beginResetModel();
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = model;
    m_row = -1;
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, [this] {
            beginResetModel();
            m_row = -1;
            endResetModel();
        });
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &a, const QModelIndex &b) {
            // Any change whose row range includes the shown record repaints every field row.
            if (m_row >= a.row() && m_row <= b.row())
                emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
        });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
            // When removals leave the record past the end, it moves to the new last row; on an
            // emptied source that is -1, no record.
            if (m_source && m_row >= m_source->rowCount())
                setRecord(m_source->rowCount() - 1);
        });
    }
    endResetModel();
}

void TGridCardModel::setRecord(int row)
{
    if (row == m_row)
        return;
    m_row = row;
    // Rows are fields, so a new record changes every row's value; the row count stays, so no reset
    // is needed.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

int TGridCardModel::rowCount(const QModelIndex &parent) const
{
    // One row per source column; 0 without a source.
    return parent.isValid() || !m_source ? 0 : m_source->columnCount();
}

int TGridCardModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 1; }

QVariant TGridCardModel::data(const QModelIndex &index, int role) const
{
    // m_row is checked against the source on each call, since the source can lose rows before
    // rowsRemoved reaches this model.
    if (!m_source || m_row < 0 || m_row >= m_source->rowCount() || !index.isValid())
        return {};
    return m_source->data(m_source->index(m_row, index.row()), role);
}

QVariant TGridCardModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_source)
        return {};
    // Vertical headers are the source's field names; the single column is headed "Value".
    return orientation == Qt::Vertical ? QVariant(m_source->fieldName(section)) : QVariant(QStringLiteral("Value"));
}

Qt::ItemFlags TGridCardModel::flags(const QModelIndex &index) const
{
    if (!m_source || m_row < 0 || m_row >= m_source->rowCount())
        return Qt::ItemIsEnabled;
    return m_source->flags(m_source->index(m_row, index.row()));
}

bool TGridCardModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_source || m_row < 0 || m_row >= m_source->rowCount())
        return false;
    // Edits go to the source at (record, field), so the source's own setData rules apply.
    return m_source->setData(m_source->index(m_row, index.row()), value, role);
}


} // namespace qv
