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

namespace {
struct NumberKey {
    int rank = 1;   // 0 -Infinity, 1 a finite number, 2 Infinity, 3 NaN
    bool negative = false;
    QStringView integer, fraction;   // digits without leading (integer) or trailing (fraction) zeros
    bool exponent = false;           // written with an exponent: compared as a double
    double value = 0;
};

// Reads the text in place (a sort compares millions of pairs): views into `text`.
std::optional<NumberKey> numberKey(QStringView text)
{
    NumberKey key;
    if (text == u"NaN") {
        key.rank = 3;
        return key;
    }
    if (text == u"Infinity" || text == u"-Infinity") {
        key.rank = text.startsWith(u'-') ? 0 : 2;
        return key;
    }
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        key.negative = text[i++] == u'-';
    const qsizetype intStart = i;
    while (i < text.size() && text[i].isDigit())
        ++i;
    const qsizetype intEnd = i, fracStart = i < text.size() && text[i] == u'.' ? ++i : i;
    while (i < text.size() && text[i].isDigit())
        ++i;
    const qsizetype fracEnd = i;
    if (i < text.size() || (intEnd == intStart && fracEnd == fracStart)) {
        bool ok = false;   // a float written with an exponent
        key.value = text.toDouble(&ok);
        key.exponent = true;
        return ok ? std::optional<NumberKey>(key) : std::nullopt;
    }
    key.integer = text.mid(intStart, intEnd - intStart);
    while (!key.integer.isEmpty() && key.integer.front() == u'0')
        key.integer = key.integer.mid(1);
    key.fraction = text.mid(fracStart, fracEnd - fracStart);
    while (!key.fraction.isEmpty() && key.fraction.back() == u'0')
        key.fraction.chop(1);
    if (key.integer.isEmpty() && key.fraction.isEmpty())
        key.negative = false;   // -0 is 0
    return key;
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
} // namespace

std::optional<int> CompareNumberText(const QString &a, const QString &b)
{
    const std::optional<NumberKey> x = numberKey(a), y = numberKey(b);
    if (!x || !y)
        return std::nullopt;
    if (x->rank != y->rank)
        return x->rank < y->rank ? -1 : 1;
    if (x->rank != 1)
        return 0;
    if (x->exponent || y->exponent) {
        const double p = x->exponent ? x->value : a.toDouble(), q = y->exponent ? y->value : b.toDouble();
        return p < q ? -1 : (q < p ? 1 : 0);
    }
    if (x->negative != y->negative)
        return x->negative ? -1 : 1;
    int magnitude = x->integer.size() != y->integer.size() ? (x->integer.size() < y->integer.size() ? -1 : 1) : 0;
    if (magnitude == 0)
        magnitude = sign(x->integer.compare(y->integer));
    if (magnitude == 0)
        magnitude = sign(x->fraction.compare(y->fraction));
    return x->negative ? -magnitude : magnitude;
}

bool TGridSortFilterProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const auto *model = qobject_cast<const TGridDataModel *>(sourceModel());
    if (model && model->isNumericField(left.column())) {
        const QVariant a = left.data(TGridDataModel::ServerTextRole), b = right.data(TGridDataModel::ServerTextRole);
        if (!a.isNull() && !b.isNull()) {
            if (const std::optional<int> order = CompareNumberText(a.toString(), b.toString()))
                return *order < 0;
        }
    }
    return QSortFilterProxyModel::lessThan(left, right);
}

void TGridSortFilterProxy::withAllRows(std::function<void()> then)
{
    auto *m = qobject_cast<TGridDataModel *>(sourceModel());
    if (!m || m->allRowsShown() || !m_fetchAllFirst) {
        if (m)
            m->fetchAllRows();
        then();
        return;
    }
    m_fetchAllFirst([m = QPointer<TGridDataModel>(m), then] {
        if (m)
            m->fetchAllRows();   // every row has arrived: this only shows them
        then();
    });
}

void TGridSortFilterProxy::sort(int column, Qt::SortOrder order)
{
    if (column >= 0 && !isColumnSortable(column))
        return;
    if (column < 0) {
        QSortFilterProxyModel::sort(column, order);
        return;
    }
    withAllRows([self = QPointer<TGridSortFilterProxy>(this), column, order] {
        if (self)
            self->QSortFilterProxyModel::sort(column, order);
    });
}

void TGridSortFilterProxy::setColumnSortable(int column, bool on)
{
    if (on)
        m_unsortable.remove(column);
    else
        m_unsortable.insert(column);
}

void TGridSortFilterProxy::setColumnFilter(int column, const QString &text)
{
    auto apply = [self = QPointer<TGridSortFilterProxy>(this), column, text] {
        if (!self)
            return;
        self->m_filterColumn = column;
        self->m_filter = text;
        self->invalidateFilter();
    };
    if (text.isEmpty())
        apply();
    else
        withAllRows(apply);
}

bool TGridSortFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_filter.isEmpty())
        return true;
    const QAbstractItemModel *m = sourceModel();
    auto matches = [&](int column) {
        return m->index(sourceRow, column, sourceParent).data(Qt::EditRole).toString().contains(m_filter, Qt::CaseInsensitive);
    };
    if (m_filterColumn >= 0)
        return matches(m_filterColumn);
    for (int c = 0; c < m->columnCount(sourceParent); ++c) {
        if (matches(c))
            return true;
    }
    return false;
}

// --- indicator -----------------------------------------------------------------------------

TGridIndicator::TGridIndicator(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    setObjectName(QStringLiteral("cxGridIndicator"));
    setSectionsClickable(true);
    setHighlightSections(true);
    setFixedWidth(m_width);
}

void TGridIndicator::setRowNumbers(bool on, int width)
{
    m_numbers = on;
    m_width = width;
    setFixedWidth(width);
    viewport()->update();
}

QString TGridIndicator::cellText(int logicalIndex) const
{
    if (!m_numbers)
        return QString();
    if (auto *group = qobject_cast<TGridGroupProxy *>(model()); group && group->groupColumn() >= 0) {
        const int position = group->positionInGroup(logicalIndex);
        return position < 0 ? QString() : QString::number(position);
    }
    return QString::number(logicalIndex);
}

QSize TGridIndicator::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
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
    if (incrementalSearch)
        QTableView::keyboardSearch(search);
}

void TGridTableView::moveToNextCell()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    QModelIndex next = model()->index(current.row(), current.column() + 1);
    if (!next.isValid())
        next = model()->index(current.row() + 1, 0);
    if (next.isValid())
        setCurrentIndex(next);
}

void TGridTableView::keyPressEvent(QKeyEvent *event)
{
    if (enterNextCell && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        state() != EditingState && currentIndex().isValid()) {
        moveToNextCell();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TGridTableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // the delegates end an edit with SubmitModelCache only on Enter (or the memo's Ctrl+Enter)
    if (enterNextCell && hint == QAbstractItemDelegate::SubmitModelCache)
        moveToNextCell();
}

// --- card model ----------------------------------------------------------------------------

TGridCardModel::TGridCardModel(QObject *parent) : QAbstractTableModel(parent) {}

void TGridCardModel::setSource(TGridDataModel *model)
{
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
            if (m_row >= a.row() && m_row <= b.row())
                emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
        });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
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
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

int TGridCardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_source ? 0 : m_source->columnCount();
}

int TGridCardModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 1; }

QVariant TGridCardModel::data(const QModelIndex &index, int role) const
{
    if (!m_source || m_row < 0 || m_row >= m_source->rowCount() || !index.isValid())
        return {};
    return m_source->data(m_source->index(m_row, index.row()), role);
}

QVariant TGridCardModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_source)
        return {};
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
    return m_source->setData(m_source->index(m_row, index.row()), value, role);
}


} // namespace qv
