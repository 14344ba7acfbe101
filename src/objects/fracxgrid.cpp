/*
 * Implements the read-only text grid that the property windows fill. TcxGridTableView wraps a
 * QStandardItemModel that it installs on a QTableView; callers first make columns with AddColumn,
 * then write text by record and column with setValue, and TframeCxGrid::FillFromQuery does the
 * same from a query. BeginUpdate and EndUpdate keep a nesting count so only the outermost pair
 * stops and restarts repainting. TframeCxGrid builds the table, a footer label and the column
 * header's popup menu, and lets the user copy the selected cells as tab-separated lines.
 */
#include "fracxgrid.h"

#include "catalog/querytier.h"
#include "common/guard.h"
#include "common/listhelpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace qv {

namespace {

// The editor shown in a cell: read-only, so the text can be selected and copied only.
class ReadOnlyCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Cells are flagged editable only so this editor opens; it is read-only, so text can be
    // selected but not typed.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setReadOnly(true);
        return editor;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QLineEdit *>(editor)->setText(index.data(Qt::DisplayRole).toString());
    }
    // Left empty so that closing an editor never writes into the model.
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}
};

constexpr Qt::ItemFlags kCellFlags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;

} // namespace

// ---- TcxGridTableView ----------------------------------------------------------------------

TcxGridTableView::TcxGridTableView(QTableView *grid, QObject *parent)
    : QObject(parent), m_grid(grid), m_model(new QStandardItemModel(grid))
{
    // The model is parented to the table view, so the view owns it and deletes it.
    setObjectName(QStringLiteral("cxGridTable"));
    m_grid->setModel(m_model);
}

void TcxGridTableView::ClearColumns()
{
    // Drops every column and its items; the row count is kept.
    m_model->setColumnCount(0);
}

int TcxGridTableView::AddColumn(const QString &caption, int width)
{
    // AddGridColumn returns the new column's index. Existing rows get an empty item in that
    // column, so every cell carries kCellFlags and its tooltip.
    const int column = AddGridColumn(m_grid, caption, width);
    for (int row = 0; row < m_model->rowCount(); ++row)
        setValue(row, column, QString());
    return column;
}

int TcxGridTableView::ColumnCount() const { return m_model->columnCount(); }

QString TcxGridTableView::ColumnCaption(int column) const
{
    // An out-of-range column gives an invalid header value, so the caption is empty.
    return m_model->headerData(column, Qt::Horizontal).toString();
}

int TcxGridTableView::RecordCount() const { return m_model->rowCount(); }

void TcxGridTableView::setRecordCount(int count)
{
    const int old = m_model->rowCount();
    // Negative counts are clamped to zero. Only rows beyond the old count are filled: growing from
    // 2 to 5 gives empty items in every column of rows 2, 3 and 4; shrinking fills nothing.
    m_model->setRowCount(std::max(0, count));
    for (int row = old; row < count; ++row)
        for (int column = 0; column < m_model->columnCount(); ++column)
            setValue(row, column, QString());
}

QString TcxGridTableView::Value(int record, int column) const
{
    // An out-of-range record or column gives an invalid index, whose data is empty, so the result
    // is an empty string.
    return m_model->data(m_model->index(record, column)).toString();
}

void TcxGridTableView::setValue(int record, int column, const QString &text)
{
    // Negative indexes and columns that do not exist yet are ignored; a column must be added with
    // AddColumn before values are set in it.
    if (record < 0 || column < 0 || column >= m_model->columnCount())
        return;
    // A record past the end grows the list to record + 1 rows, filling the new rows with empty
    // items first.
    if (record >= m_model->rowCount())
        setRecordCount(record + 1);
    auto *item = new QStandardItem(text);
    item->setFlags(kCellFlags);
    item->setToolTip(text);   // cell hints
    m_model->setItem(record, column, item);
}

void TcxGridTableView::BeginUpdate()
{
    // Only the first call of a nested run turns repainting off: Begin, Begin, End, End disables it
    // once and enables it once.
    if (m_updating++ == 0)
        m_grid->setUpdatesEnabled(false);
}

void TcxGridTableView::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, and inner ones only decrement the
    // count.
    if (m_updating == 0 || --m_updating > 0)
        return;
    m_grid->setUpdatesEnabled(true);
}

// ---- TframeCxGrid --------------------------------------------------------------------------

TframeCxGrid::TframeCxGrid(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("TframeCxGrid"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    cxGrid = new QTableView(this);
    cxGrid->setObjectName(QStringLiteral("cxGrid"));
    // Double-click or the edit key opens the read-only editor so part of a cell's text can be
    // copied.
    cxGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    cxGrid->setItemDelegate(new ReadOnlyCellDelegate(cxGrid));
    cxGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cxGrid->setWordWrap(true);
    cxGrid->verticalHeader()->setVisible(true);   // row indicator
    // With word wrap on, each row grows to the height its wrapped text needs.
    cxGrid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);   // cell auto height
    cxGrid->horizontalHeader()->setStretchLastSection(true);
    // Right-clicking the column header emits customContextMenuRequested, which builds the sort and
    // best-fit menu.
    cxGrid->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(cxGrid);

    cxGridFooter = new QLabel(this);
    cxGridFooter->setObjectName(QStringLiteral("cxGridFooter"));
    cxGridFooter->setFrameShape(QFrame::StyledPanel);
    cxGridFooter->setMinimumHeight(20);
    layout->addWidget(cxGridFooter);

    cxGridTable = new TcxGridTableView(cxGrid, this);

    cxGridPopupMenu = new QMenu(this);
    cxGridPopupMenu->setObjectName(QStringLiteral("cxGridPopupMenu"));
    connect(cxGrid->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { guarded([&] { showHeaderMenu(pos); }); });

    auto *copy = new QAction(tr("&Copy"), cxGrid);
    copy->setObjectName(QStringLiteral("actCopy"));
    copy->setShortcut(QKeySequence::Copy);
    // The Copy shortcut fires only while the grid or a child of it has focus.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, [this] { guarded([&] { copySelection(); }); });
    cxGrid->addAction(copy);
    // Right-clicking inside the grid shows the actions added to it, so the Copy action appears
    // there.
    cxGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TframeCxGrid::setDCharset(int charset)
{
    m_charset = charset;
    // Qt fonts are Unicode; the number travels with the grid's font for whoever reads it.
    cxGrid->setProperty("fontCharset", charset);
}

void TframeCxGrid::FillFromQuery(PgQuery &query)
{
    const int records = static_cast<int>(query.recordCount());
    cxGridTable->setRecordCount(records);
    // Query fields beyond the grid's column count are dropped, and grid columns beyond the field
    // count keep their empty text.
    const int columns = std::min(query.fieldCount(), cxGridTable->ColumnCount());
    int record = 0;
    // If the query yields more rows than recordCount reported, setValue grows the record list as
    // it goes.
    for (query.first(); !query.eof(); query.next(), ++record) {
        cxGridTable->BeginUpdate();
        for (int column = 0; column < columns; ++column)
            cxGridTable->setValue(record, column, query.fieldText(column));
        cxGridTable->EndUpdate();
    }
}

QString TframeCxGrid::selectedText() const
{
    // Without a selection model the list stays empty and the result is an empty string.
    QModelIndexList cells = cxGrid->selectionModel() ? cxGrid->selectionModel()->selectedIndexes() : QModelIndexList();
    // selectedIndexes has no set order, so cells are sorted row by row, then by column, before
    // joining.
    std::sort(cells.begin(), cells.end(), [](const QModelIndex &a, const QModelIndex &b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    QString text;
    int row = -1;
    for (const QModelIndex &cell : cells) {
        // A tab joins cells of the same row and a newline starts each new row: cells a (0,0), b
        // (0,1), c (1,0) give "a\tb\nc", with no trailing newline. Unselected columns between
        // selected ones leave no empty fields.
        if (row != -1)
            text += cell.row() == row ? QStringLiteral("\t") : QStringLiteral("\n");
        row = cell.row();
        text += cell.data().toString();
    }
    return text;
}

void TframeCxGrid::copySelection() const
{
    QApplication::clipboard()->setText(selectedText());
}

void TframeCxGrid::setFooterVisible(bool on)
{
    cxGridFooter->setVisible(on);
}

void TframeCxGrid::showHeaderMenu(const QPoint &pos)
{
    QHeaderView *header = cxGrid->horizontalHeader();
    // A point past the last column gives -1, and then only the all-columns best-fit action is
    // offered.
    m_menuColumn = header->logicalIndexAt(pos);
    // The menu is rebuilt on each request; the actions read m_menuColumn when triggered, which
    // still holds the column clicked for this menu.
    cxGridPopupMenu->clear();
    if (m_menuColumn >= 0) {
        cxGridPopupMenu->addAction(tr("Sort Ascending"), this,
                                   [this] { cxGridTable->model()->sort(m_menuColumn, Qt::AscendingOrder); });
        cxGridPopupMenu->addAction(tr("Sort Descending"), this,
                                   [this] { cxGridTable->model()->sort(m_menuColumn, Qt::DescendingOrder); });
        cxGridPopupMenu->addSeparator();
        cxGridPopupMenu->addAction(tr("Best Fit"), this, [this] { cxGrid->resizeColumnToContents(m_menuColumn); });
    }
    cxGridPopupMenu->addAction(tr("Best Fit (all columns)"), this, [this] { cxGrid->resizeColumnsToContents(); });
    cxGridPopupMenu->popup(header->mapToGlobal(pos));
}

} // namespace qv
