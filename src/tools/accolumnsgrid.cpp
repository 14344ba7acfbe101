/*
 * Mirrors the builder's query in a table: one row per query field plus a trailing blank row for
 * typing a new expression, with cell edits turned into changeQuery calls. sync rebuilds the rows
 * and their sort and aggregate combo boxes only when the row keys change; otherwise it rewrites
 * cells in place. m_filling stops these programmatic writes from being read as user edits. Edits
 * that add or replace fields are deferred by a zero timer and then followed by sync, and a failed
 * edit also schedules sync so the row shows the query's values again.
 */
#include "accolumnsgrid.h"

#include "acquerybuilder.h"
#include "acsqlreader.h"

#include "common/guard.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

namespace qv {

namespace {

// Entry i stands for the enum value with integer i, because TacSortType(index) and
// TacAggregate(index) convert the combo index directly.
const QStringList kSortTypes = {QString(), QStringLiteral("Ascending"), QStringLiteral("Descending")};
const QStringList kAggregates = {QString(), QStringLiteral("Count"), QStringLiteral("Sum"), QStringLiteral("Avg"),
                                 QStringLiteral("Min"), QStringLiteral("Max")};

// Updates the cell in place (the grid may be inside that item's own change signal).
void setText(QTableWidget *grid, int row, int column, const QString &text, bool editable)
{
    QTableWidgetItem *item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    item->setText(text);
    // Only the editable flag changes, so any other flags the item already has are kept.
    item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
}

void setTick(QTableWidget *grid, int row, int column, bool on, bool enabled)
{
    QTableWidgetItem *item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    // Flags are replaced outright: the tick toggles but is never editable as text, and a disabled
    // tick keeps its state but cannot be changed.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | (enabled ? Qt::ItemIsEnabled : Qt::NoItemFlags));
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

} // namespace

TacColumnsGrid::TacColumnsGrid(TacQueryBuilder *builder) : m_builder(builder)
{
    setObjectName(QStringLiteral("grColumns"));
    setColumnCount(colCount);
    setHorizontalHeaderLabels({QStringLiteral("Output"), QStringLiteral("Expression"), QStringLiteral("Alias"),
                               QStringLiteral("Sort type"), QStringLiteral("Sort order"), QStringLiteral("Grouping"),
                               QStringLiteral("Aggregate"), QStringLiteral("Criteria")});
    verticalHeader()->setDefaultSectionSize(22);
    verticalHeader()->hide();
    // the expression and criteria cells share what the pane leaves, so the grid fits beside the
    // metadata and structure trees on a small screen
    setColumnWidth(colOutput, 52);
    setColumnWidth(colAlias, 80);
    setColumnWidth(colSortType, 96);
    setColumnWidth(colSortOrder, 70);
    setColumnWidth(colGrouping, 66);
    setColumnWidth(colAggregate, 80);
    horizontalHeader()->setSectionResizeMode(colExpression, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(colCriteria, QHeaderView::Stretch);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // itemChanged also fires for writes made by fillRow; cellEdited ignores those while m_filling
    // is set.
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) { cellEdited(item); });
    sync();
}

QComboBox *TacColumnsGrid::sortCombo(int row) const { return qobject_cast<QComboBox *>(cellWidget(row, colSortType)); }

QComboBox *TacColumnsGrid::aggregateCombo(int row) const { return qobject_cast<QComboBox *>(cellWidget(row, colAggregate)); }

// Identifies a field by content rather than position: "=" plus the text for an expression,
// otherwise source index, dot and column, e.g. "2.id".
QString TacColumnsGrid::rowKey(int field) const
{
    const TacQuery &q = m_builder->query();
    const TacQueryField &f = q.fields[field];
    return f.isExpression() ? QStringLiteral("=") + f.expression : QString::number(f.source) + QLatin1Char('.') + f.column;
}

void TacColumnsGrid::later(const std::function<void()> &edit)
{
    // edits that add or remove rows run after the grid's own signal has returned
    QTimer::singleShot(0, this, [this, edit] {
        guarded(edit);
        sync();
    });
}

void TacColumnsGrid::sync()
{
    const TacQuery &q = m_builder->query();
    QStringList keys;
    for (int i = 0; i < q.fields.size(); ++i)
        keys << rowKey(i);
    m_filling = true;
    // A changed key list means fields were added, removed, reordered or retyped, so all rows and
    // combo boxes are rebuilt. Otherwise the rows are refilled and keep their widgets.
    if (keys != m_keys || rowCount() != q.fields.size() + 1) {
        clearContents();
        setRowCount(int(q.fields.size()) + 1);
        m_keys = keys;
        for (int row = 0; row < rowCount(); ++row) {
            if (row < q.fields.size()) {
                auto *sort = new QComboBox;
                sort->addItems(kSortTypes);
                // The row is found by searching for this combo at activation time, so the choice
                // applies to the row the combo sits in now.
                connect(sort, &QComboBox::activated, this, [this, sort](int index) {
                    for (int r = 0; r < rowCount(); ++r)
                        if (cellWidget(r, colSortType) == sort)
                            guarded([&] { m_builder->changeQuery([&](TacQuery &query) { query.setSort(r, TacSortType(index)); }); });
                });
                setCellWidget(row, colSortType, sort);
                auto *aggregate = new QComboBox;
                aggregate->addItems(kAggregates);
                connect(aggregate, &QComboBox::activated, this, [this, aggregate](int index) {
                    for (int r = 0; r < rowCount(); ++r)
                        if (cellWidget(r, colAggregate) == aggregate)
                            guarded([&] {
                                m_builder->changeQuery([&](TacQuery &query) { query.setAggregate(r, TacAggregate(index)); });
                            });
                });
                setCellWidget(row, colAggregate, aggregate);
            }
            // The trailing row gets no combo boxes, and fillRow leaves its other cells empty.
            fillRow(row);
        }
    } else {
        for (int row = 0; row < rowCount(); ++row)
            fillRow(row);
    }
    m_filling = false;
}

void TacColumnsGrid::fillRow(int row)
{
    const TacQuery &q = m_builder->query();
    // The blank row: only the expression cell is editable, and that is where a new field is typed.
    if (row >= q.fields.size()) {
        setText(this, row, colOutput, QString(), false);
        setText(this, row, colExpression, QString(), true);
        for (int c : {colAlias, colSortOrder, colGrouping, colCriteria})
            setText(this, row, c, QString(), false);
        return;
    }
    const TacQueryField &f = q.fields[row];
    setTick(this, row, colOutput, f.output, true);
    setText(this, row, colExpression,
            f.isExpression() ? f.expression : q.sources[f.source].qualifier() + QLatin1Char('.') + f.column, f.isExpression());
    setText(this, row, colAlias, f.alias, true);
    // Sort order stays blank and locked while the field has no sort type.
    setText(this, row, colSortOrder, f.sort == TacSortType::None ? QString() : QString::number(f.sortOrder), f.sort != TacSortType::None);
    // Grouping can be ticked only while the field has no aggregate.
    setTick(this, row, colGrouping, f.grouping, f.aggregate == TacAggregate::None);
    setText(this, row, colCriteria, f.criteria, true);
    if (QComboBox *sort = sortCombo(row))
        sort->setCurrentIndex(int(f.sort));
    if (QComboBox *aggregate = aggregateCombo(row))
        aggregate->setCurrentIndex(int(f.aggregate));
}

void TacColumnsGrid::cellEdited(QTableWidgetItem *item)
{
    if (m_filling)
        return;
    const int row = item->row(), column = item->column();
    const QString text = item->text().trimmed();
    const bool on = item->checkState() == Qt::Checked;
    // Text in the blank row adds an expression, while empty text changes nothing. The add is
    // deferred because it changes the row count from inside itemChanged.
    if (row >= m_builder->query().fields.size()) {
        if (column == colExpression && !text.isEmpty())
            later([this, text] {
                checkExpression(text);
                m_builder->changeQuery([&](TacQuery &q) { q.addExpression(text); });
            });
        return;
    }
    // When an edit fails, such as the sort order check throwing, ok is false and the row is
    // resynced from the query.
    const bool ok = guarded([&] {
        switch (column) {
        case colOutput: m_builder->changeQuery([&](TacQuery &q) { q.setOutput(row, on); }); break;
        case colExpression:
            checkExpression(text);
            // The text is checked now but stored later, because new text changes this row's key
            // and so forces a rebuild of every row.
            later([this, row, text] { m_builder->changeQuery([&](TacQuery &q) { q.fields[row].expression = text; }); });
            break;
        case colAlias: m_builder->changeQuery([&](TacQuery &q) { q.fields[row].alias = text; }); break;
        case colSortOrder: {
            bool number = false;
            const int order = text.toInt(&number);
            // Only whole numbers from 1 upward are accepted: "3" passes, while "0", "-2" and "x"
            // throw.
            if (!number || order < 1)
                throw std::runtime_error("The sort order is a whole number from 1");
            m_builder->changeQuery([&](TacQuery &q) { q.fields[row].sortOrder = order; });
            break;
        }
        case colGrouping: m_builder->changeQuery([&](TacQuery &q) { q.setGrouping(row, on); }); break;
        case colCriteria:
            // Empty criteria skip the check and clear the condition. The flag tells checkCriteria
            // whether the field has an aggregate.
            if (!text.isEmpty())
                checkCriteria(text, m_builder->query().fields[row].aggregate != TacAggregate::None);
            m_builder->changeQuery([&](TacQuery &q) { q.fields[row].criteria = text; });
            break;
        default: break;
        }
    });
    if (!ok)
        QTimer::singleShot(0, this, [this] { sync(); });   // show the row as the query holds it
}

void TacColumnsGrid::keyPressEvent(QKeyEvent *event)
{
    const int row = currentRow();
    // Delete removes a field row only when no cell is being edited, so inside an editor it still
    // deletes text. On the blank row the key goes to the table.
    if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState && row >= 0
        && row < m_builder->query().fields.size()) {
        guarded([&] { m_builder->changeQuery([&](TacQuery &q) { q.removeField(row); }); });
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void TacColumnsGrid::contextMenuEvent(QContextMenuEvent *event)
{
    // Only field rows get a menu; the blank row and the space below the rows get none.
    const int row = rowAt(event->pos().y());
    if (row < 0 || row >= m_builder->query().fields.size())
        return;
    QMenu menu;
    QAction *remove = menu.addAction(QStringLiteral("Delete row"));
    if (menu.exec(event->globalPos()) == remove)
        guarded([&] { m_builder->changeQuery([&](TacQuery &q) { q.removeField(row); }); });
}

} // namespace qv
