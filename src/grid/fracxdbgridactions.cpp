// The data grid frame's action table, its views and menus, and the grid options applied to them.
#include "fracxdbgrid.h"

#include "common/guard.h"
#include "gridgroup.h"
#include "platform/ui/prompts.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {
// BLOB and date-time columns are not filtered (their display text is no value to match)
bool columnFilterable(const TGridDataModel &model, int column)
{
    // Used by the Filter action to refuse a column before any prompt; a column that is not a BLOB
    // but has type ftTimeStamp still returns false.
    return !model.isBlobField(column) && model.fieldType(column) != FieldType::ftTimeStamp;
}
} // namespace

// Creates every action of the frame. It must run before createViews and createMenus, which put
// these action pointers on the toolbars and menus. Actions given a handler run it inside guarded,
// so a thrown error is shown rather than escaping the signal; actions given nullptr are wired
// further down with handlers of their own.
void TframeCxdbgrid::createActions()
{
    // The action is taken by reference so the header's public pointer field itself is assigned;
    // the "category" dynamic property groups the actions as Dataset, DbUtils or Advanced.
    auto make = [this](QAction *&action, const char *name, const QString &caption, const char *category,
                       void (TframeCxdbgrid::*handler)()) {
        action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setProperty("category", QString::fromLatin1(category));
        // Without a handler the action is only created; First, Prior, Next and Last get moveTo,
        // and the collapse, bookmark and filter actions get lambdas below.
        if (handler)
            connect(action, &QAction::triggered, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    make(DataSetFirst1, "DataSetFirst1", QStringLiteral("First"), "Dataset", nullptr);
    make(DataSetPrior1, "DataSetPrior1", QStringLiteral("Prior"), "Dataset", nullptr);
    make(DataSetNext1, "DataSetNext1", QStringLiteral("Next"), "Dataset", nullptr);
    make(DataSetLast1, "DataSetLast1", QStringLiteral("Last"), "Dataset", nullptr);
    make(DataSetInsert1, "DataSetInsert1", QStringLiteral("Insert"), "Dataset", &TframeCxdbgrid::DataSetInsert);
    make(DataSetDelete1, "DataSetDelete1", QStringLiteral("Delete"), "Dataset", &TframeCxdbgrid::DataSetDelete);
    make(DataSetEdit1, "DataSetEdit1", QStringLiteral("Edit"), "Dataset", &TframeCxdbgrid::DataSetEdit);
    make(DataSetPost1, "DataSetPost1", QStringLiteral("Post"), "Dataset", &TframeCxdbgrid::DataSetPost);
    make(DataSetCancel1, "DataSetCancel1", QStringLiteral("Cancel"), "Dataset", &TframeCxdbgrid::DataSetCancel);
    make(DataSetRefresh1, "DataSetRefresh1", QStringLiteral("Refresh"), "Dataset", &TframeCxdbgrid::DataSetRefresh);
    // which: 0 first, 1 prior, 2 next, 3 last. Rows are counted on the table view's own model, the
    // one attachViewModel put there, so moves follow the shown order. With 10 rows and row 9
    // current, Next gives qMin(9, 10) = 9 and the focus stays. With no current row (-1), Prior
    // gives qMax(0, -2) = 0.
    auto moveTo = [this](int which) {
        guarded([&] {
            QAbstractItemModel *shown = cxGridDBTable->model();
            const int rows = shown->rowCount();
            int row = cxGridDBTable->currentIndex().row();
            if (which == 0)
                row = 0;
            else if (which == 1)
                row = qMax(0, row - 1);
            else if (which == 2)
                row = qMin(rows - 1, row + 1);
            else {
                // the rows still to come arrive as a statement that can be cancelled; the last
                // one is focused when they are all there
                fetchAllThen([this] {
                    // The view's model is read again here because this runs only after the
                    // remaining records were fetched, possibly much later, and the row count has
                    // grown since.
                    QAbstractItemModel *now = cxGridDBTable->model();
                    if (now->rowCount() > 0)
                        cxGridDBTable->setCurrentIndex(
                            now->index(now->rowCount() - 1, qMax(0, cxGridDBTable->currentIndex().column())));
                });
                // Last sets its focus only in the fetch callback; the immediate move below must
                // not run for it.
                return;
            }
            // Skips empty results: with 0 rows, First gives row 0 and Next gives qMin(-1, ...) =
            // -1, and both fail this bounds check, so nothing is focused.
            if (row >= 0 && row < shown->rowCount())
                cxGridDBTable->setCurrentIndex(shown->index(row, qMax(0, cxGridDBTable->currentIndex().column())));
        });
    };
    // moveTo is captured by value, so each action keeps its own copy of the lambda, which holds
    // only this.
    connect(DataSetFirst1, &QAction::triggered, this, [moveTo] { moveTo(0); });
    connect(DataSetPrior1, &QAction::triggered, this, [moveTo] { moveTo(1); });
    connect(DataSetNext1, &QAction::triggered, this, [moveTo] { moveTo(2); });
    connect(DataSetLast1, &QAction::triggered, this, [moveTo] { moveTo(3); });

    make(actExport, "actExport", QStringLiteral("Export"), "DbUtils", &TframeCxdbgrid::actExportExecute);
    make(actImport, "actImport", QStringLiteral("Import"), "DbUtils", &TframeCxdbgrid::actImportExecute);
    make(actViewReport, "actViewReport", QStringLiteral("View report"), "DbUtils", &TframeCxdbgrid::actViewReportExecute);
    make(actDesignReport, "actDesignReport", QStringLiteral("Design report"), "DbUtils",
         &TframeCxdbgrid::actDesignReportExecute);
    make(actPrintReport, "actPrintReport", QStringLiteral("Print report"), "DbUtils",
         &TframeCxdbgrid::actPrintReportExecute);
    make(actExpCustomXML, "actExpCustomXML", QStringLiteral("Custom XML export"), "Advanced",
         &TframeCxdbgrid::actExpCustomXMLExecute);
    make(actExpCustomHTML, "actExpCustomHTML", QStringLiteral("Custom HTML export"), "Advanced",
         &TframeCxdbgrid::actExpCustomHTMLExecute);
    make(actExpCustomExcel, "actExpCustomExcel", QStringLiteral("Custom excel export"), "Advanced",
         &TframeCxdbgrid::actExpCustomExcelExecute);
    make(actExpText, "actExpText", QStringLiteral("Custom text export"), "Advanced", &TframeCxdbgrid::actExpTextExecute);
    // Full collapse and expand get no guarded handler; their lambdas below swallow every exception
    // without showing it.
    make(actFullCollapse, "actFullCollapse", QStringLiteral("Full collapse"), "Advanced", nullptr);
    make(actFullExpand, "actFullExpand", QStringLiteral("Full expand"), "Advanced", nullptr);
    make(actColumnsCustomization, "actColumnsCustomization", QStringLiteral("Columns customization"), "Advanced",
         &TframeCxdbgrid::actColumnsCustomizationExecute);
    make(actRestoreDefaultGridColumns, "actRestoreDefaultGridColumns", QStringLiteral("Restore columns"), "Advanced",
         &TframeCxdbgrid::actRestoreDefaultGridColumnsExecute);
    make(actApplyBestFi, "actApplyBestFi", QStringLiteral("Columns best fit"), "Advanced",
         &TframeCxdbgrid::actApplyBestFiExecute);
    make(actSelectAllRecords, "actSelectAllRecords", QStringLiteral("Select all records"), "Advanced",
         &TframeCxdbgrid::actSelectAllRecordsExecute);
    make(actCopyCell, "actCopyCell", QStringLiteral("Copy cell"), "Advanced", &TframeCxdbgrid::actCopyCellExecute);
    make(actpasteCell, "actpasteCell", QStringLiteral("Paste cell"), "Advanced", &TframeCxdbgrid::actpasteCellExecute);
    make(actClearCell, "actClearCell", QStringLiteral("Clear cell"), "Advanced", &TframeCxdbgrid::actClearCellExecute);
    make(actCopyRowsToGrid, "actCopyRowsToGrid", QStringLiteral("Copy rows to grid"), "Advanced",
         &TframeCxdbgrid::actCopyRowsToGridExecute);
    make(actDeleteRecords, "actDeleteRecords", QStringLiteral("Delete records"), "Advanced",
         &TframeCxdbgrid::actDeleteRecordsExecute);
    make(actPasteRowToGrid, "actPasteRowToGrid", QStringLiteral("Paste rows to grid"), "Advanced",
         &TframeCxdbgrid::actPasteRowToGridExecute);
    make(actCopyAllRecordsToClip, "actCopyAllRecordsToClip", QStringLiteral("Copy all records to clipboard"),
         "Advanced", &TframeCxdbgrid::actCopyAllRecordsToClipExecute);
    make(actrecordcounts, "actrecordcounts", QStringLiteral("Record count"), "Advanced",
         &TframeCxdbgrid::actrecordcountsExecute);
    // Filter and the two bookmark actions are wired further down in this method.
    make(actFilter, "actFilter", QStringLiteral("Filter"), "Dataset", nullptr);
    make(actSaveBookmark, "actSaveBookmark", QStringLiteral("Save position"), "Dataset", nullptr);
    make(actGotoBookmark, "actGotoBookmark", QStringLiteral("Go to position"), "Dataset", nullptr);

    // Ctrl+C and Ctrl+V are shown on the cell actions; the keys themselves are taken by the
    // focused grid (see eventFilter), so the window's own Copy and Paste never compete.
    actCopyCell->setShortcut(QKeySequence::Copy);
    actpasteCell->setShortcut(QKeySequence::Paste);
    // With Qt::WidgetShortcut the sequences do not fire as window-wide shortcuts, so they stay
    // labels in the menus.
    actCopyCell->setShortcutContext(Qt::WidgetShortcut);
    actpasteCell->setShortcutContext(Qt::WidgetShortcut);

    // collapsing and expanding ignore failures
    connect(actFullCollapse, &QAction::triggered, this, [this] {
        try {
            // m_group is the group proxy, so collapsing only has an effect while a grouping is in
            // force.
            m_group->collapseAll();
        } catch (...) {
        }
    });
    connect(actFullExpand, &QAction::triggered, this, [this] {
        try {
            m_group->expandAll();
        } catch (...) {
        }
    });
    // The bookmark is a model row (-1 when nothing is focused), not a view row, so focusRecord can
    // find the same record under a different sort or filter.
    connect(actSaveBookmark, &QAction::triggered, this, [this] { m_bookmark = focusedRecord(); });
    connect(actGotoBookmark, &QAction::triggered, this, [this] {
        // Checked against the current model size, since a refresh may have replaced the rows: a
        // bookmark of 120 after the result shrank to 80 rows does nothing, and -1 does nothing
        // either.
        if (m_bookmark >= 0 && m_bookmark < m_model->rowCount())
            focusRecord(m_bookmark);
    });
    // Runs inside guarded, so the EGridError thrown for an unfilterable column is shown to the
    // user.
    connect(actFilter, &QAction::triggered, this, [this] {
        guarded([&] {
            // focusedColumn() is -1 with no focused cell; that case is refused before the field
            // name is looked up.
            if (focusedColumn() < 0 || !columnFilterable(*m_model, focusedColumn()))
                throw EGridError(QStringLiteral("This column cannot be filtered"));
            // The prompt starts with the proxy's current filter text. A cancel returns no value
            // and leaves the filter as it is.
            const std::optional<QString> text = prompts().inputText(
                QStringLiteral("Filter"), QStringLiteral("Show the records whose %1 holds:").arg(m_model->fieldName(focusedColumn())),
                m_proxy->filterText());
            if (text)
                m_proxy->setColumnFilter(focusedColumn(), *text);
        });
    });
}

// Lays out the frame: a top pane holding TBToolbar2, then tabs at the bottom with Data (group-by
// row, table view, navigator bar) and Form (card view). It uses the action pointers, so
// createActions must have run, and its tab handler uses m_cardModel once the tab changes.
void TframeCxdbgrid::createViews()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    paneTop = new QWidget(this);
    paneTop->setObjectName(QStringLiteral("paneTop"));
    auto *topLayout = new QVBoxLayout(paneTop);
    topLayout->setContentsMargins(0, 0, 0, 0);
    TBToolbar2 = new QToolBar(paneTop);
    TBToolbar2->setObjectName(QStringLiteral("TBToolbar2"));
    TBToolbar2->addActions({DataSetFirst1, DataSetPrior1, DataSetNext1, DataSetLast1, DataSetInsert1, DataSetDelete1,
                            DataSetEdit1, DataSetPost1, DataSetCancel1, DataSetRefresh1, actExport, actImport,
                            actViewReport, actDesignReport, actPrintReport});
    topLayout->addWidget(TBToolbar2);
    layout->addWidget(paneTop);

    cxPacoData = new QTabWidget(this);
    cxPacoData->setObjectName(QStringLiteral("cxPacoData"));
    cxPacoData->setTabPosition(QTabWidget::South);
    cxTabData = new QWidget;
    cxTabData->setObjectName(QStringLiteral("cxTabData"));
    cxTabForm = new QWidget;
    cxTabForm->setObjectName(QStringLiteral("cxTabForm"));
    cxPacoData->addTab(cxTabData, QStringLiteral("Data"));
    cxPacoData->addTab(cxTabForm, QStringLiteral("&Form"));
    layout->addWidget(cxPacoData, 1);

    auto *dataLayout = new QVBoxLayout(cxTabData);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    dataLayout->setSpacing(0);
    auto *groupRow = new QHBoxLayout;
    groupRow->setContentsMargins(4, 2, 4, 2);
    groupRow->addWidget(new QLabel(QStringLiteral("Group by:"), cxTabData));
    cxGroupBy = new QComboBox(cxTabData);
    cxGroupBy->setObjectName(QStringLiteral("cxGroupBy"));
    // The item data -1 is what setGroupColumn treats as no grouping; column items carry their
    // column numbers.
    cxGroupBy->addItem(QStringLiteral("(no grouping)"), -1);
    groupRow->addWidget(cxGroupBy);
    groupRow->addStretch(1);
    // how far copy all or an export is, while it runs
    lblBusyProgress = new QLabel(cxTabData);
    lblBusyProgress->setObjectName(QStringLiteral("lblBusyProgress"));
    lblBusyProgress->setVisible(false);
    groupRow->addWidget(lblBusyProgress);
    dataLayout->addLayout(groupRow);
    // activated fires only on a user's choice, so showGroupChoice can set the box from code
    // without calling setGroupColumn again.
    connect(cxGroupBy, &QComboBox::activated, this,
            [this](int item) {
                // guarded returns false when setGroupColumn threw; the box is then set back to the
                // grouping still in force, so it never shows a grouping that failed.
                if (!guarded([&] { setGroupColumn(cxGroupBy->itemData(item).toInt()); }))
                    showGroupChoice();
            });
    cxGridDBTable = new TGridTableView(cxTabData);
    cxGridDBTable->setObjectName(QStringLiteral("cxGridDBTable"));
    // Single cells can be selected in ranges, which the copy, clear and delete-records actions
    // work on.
    cxGridDBTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cxGridDBTable->setSelectionBehavior(QAbstractItemView::SelectItems);
    cxGridDBTable->setSortingEnabled(true);
    cxGridDBTable->horizontalHeader()->setSortIndicatorShown(true);
    cxGridDBTable->horizontalHeader()->setSectionsMovable(true);
    cxGridDBTable->setContextMenuPolicy(Qt::CustomContextMenu);
    // Kept in a member, not only on the view, so applyOptions can remove AnyKeyPressed and later
    // restores of the triggers keep it removed.
    m_editTriggers = QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                     QAbstractItemView::AnyKeyPressed;
    cxGridDBTable->setEditTriggers(m_editTriggers);
    // the selection is drawn only while the grid has the focus
    QPalette inactive = cxGridDBTable->palette();
    inactive.setColor(QPalette::Inactive, QPalette::Highlight, inactive.color(QPalette::Inactive, QPalette::Base));
    inactive.setColor(QPalette::Inactive, QPalette::HighlightedText, inactive.color(QPalette::Inactive, QPalette::Text));
    cxGridDBTable->setPalette(inactive);
    dataLayout->addWidget(cxGridDBTable, 1);
    cxGridDBTable->setItemDelegate(new TGridTextDelegate(cxGridDBTable));
    auto *navigator = new QToolBar(cxTabData);
    navigator->setObjectName(QStringLiteral("cxNavigator"));
    // The navigator bar repeats Refresh and adds the bookmark and filter actions, which are on no
    // other toolbar.
    navigator->addActions({DataSetRefresh1, actSaveBookmark, actGotoBookmark, actFilter});
    dataLayout->addWidget(navigator);

    auto *formLayout = new QVBoxLayout(cxTabForm);
    formLayout->setContentsMargins(0, 0, 0, 0);
    cxGriddbgrDataCardView = new QTableView(cxTabForm);
    cxGriddbgrDataCardView->setObjectName(QStringLiteral("cxGriddbgrDataCardView"));
    cxGriddbgrDataCardView->horizontalHeader()->setStretchLastSection(true);
    // In the card view each row is a field, so Tab moves from one field to the next.
    cxGriddbgrDataCardView->setTabKeyNavigation(true);
    cxGriddbgrDataCardView->setContextMenuPolicy(Qt::CustomContextMenu);
    cxGriddbgrDataCardView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_cardEditTriggers = QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed;
    cxGriddbgrDataCardView->setEditTriggers(m_cardEditTriggers);
    cxGriddbgrDataCardView->setItemDelegate(new TGridTextDelegate(cxGriddbgrDataCardView));
    formLayout->addWidget(cxGriddbgrDataCardView);

    // Both views go through eventFilter, which lets the focused grid take Ctrl+C, Ctrl+V and Esc
    // before the window does.
    cxGridDBTable->installEventFilter(this);
    cxGriddbgrDataCardView->installEventFilter(this);
    // On each tab switch the card model is pointed at the focused record, so Form shows the row
    // that was current in Data; rows are then resized to fit the new values.
    connect(cxPacoData, &QTabWidget::currentChanged, this, [this] {
        m_cardModel->setRecord(focusedRecord());
        cxGriddbgrDataCardView->resizeRowsToContents();
    });
}

// Builds the context menus of both views and the Advanced grid options drop-down. It needs
// TBToolbar2 and both views from createViews. The same QAction objects appear in several menus, so
// enabling or disabling one changes it everywhere.
void TframeCxdbgrid::createMenus()
{
    popCxGrid = new QMenu(this);
    popCxGrid->setObjectName(QStringLiteral("popCxGrid"));
    popCxGrid->addActions({actCopyCell, actpasteCell, actClearCell, actCopyRowsToGrid, actCopyAllRecordsToClip,
                           actDeleteRecords, actPasteRowToGrid, actrecordcounts});
    // Quick export offers Excel, HTML and XML only; text export is in the Advanced menu.
    QMenu *quick = popCxGrid->addMenu(QStringLiteral("Quick export"));
    quick->setObjectName(QStringLiteral("mnuQuickExport"));
    quick->addActions({actExpCustomExcel, actExpCustomHTML, actExpCustomXML});
    popCxGrid->addActions({actFullCollapse, actFullExpand, actApplyBestFi, actColumnsCustomization,
                           actRestoreDefaultGridColumns, actViewReport});

    popCxCardGrid = new QMenu(this);
    popCxCardGrid->setObjectName(QStringLiteral("popCxCardGrid"));
    popCxCardGrid->addActions({actCopyCell, actpasteCell, actClearCell});

    tsbAdvOptions = new QMenu(QStringLiteral("Advanced grid options"), this);
    tsbAdvOptions->setObjectName(QStringLiteral("tsbAdvOptions"));
    tsbAdvOptions->addActions({actSelectAllRecords, actCopyAllRecordsToClip, actCopyRowsToGrid, actPasteRowToGrid,
                               actrecordcounts});
    tsbAdvOptions->addSeparator();
    tsbAdvOptions->addAction(actDeleteRecords);
    tsbAdvOptions->addSeparator();
    tsbAdvOptions->addActions({actFullCollapse, actFullExpand, actColumnsCustomization, actRestoreDefaultGridColumns});
    tsbAdvOptions->addSeparator();
    tsbAdvOptions->addActions({actExpCustomExcel, actExpCustomHTML, actExpCustomXML, actExpText});
    QAction *advanced = tsbAdvOptions->menuAction();
    advanced->setObjectName(QStringLiteral("actAdvOptions"));
    TBToolbar2->addAction(advanced);
    // The toolbar button for the menu action is looked up so that a click opens the menu directly
    // (InstantPopup) instead of needing the arrow; if no button is found it is left as it is.
    if (auto *button = qobject_cast<QToolButton *>(TBToolbar2->widgetForAction(advanced))) {
        button->setObjectName(QStringLiteral("tbAdvOptions"));
        button->setPopupMode(QToolButton::InstantPopup);
    }
    // customContextMenuRequested gives viewport coordinates for a scroll area, hence the mapping
    // through viewport() before the popup.
    connect(cxGridDBTable, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popCxGrid->popup(cxGridDBTable->viewport()->mapToGlobal(p)); });
    connect(cxGriddbgrDataCardView, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        popCxCardGrid->popup(cxGriddbgrDataCardView->viewport()->mapToGlobal(p));
    });
}

// Copies the options read at creation into the views, the model and the group proxy. It needs
// createViews to have run and m_model and m_group to exist; the options are applied once, not
// re-read later.
void TframeCxdbgrid::applyOptions()
{
    const TGridOptions &o = m_options;
    cxGridDBTable->incrementalSearch = o.AutoSearch;
    if (o.RowAutoHeight)
        cxGridDBTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_model->setGridMode(o.GridMode);
    // Sets the 50-record window: the records shown at first and added on each scroll.
    m_model->setWindowSize(kGridWindow);
    if (o.ColumnAutoWidth)
        cxGridDBTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_model->setCellHints(o.CellHints);
    if (o.AutoSearch) {   // typed keys search the column instead of starting an edit (also after a busy spell)
        // The bit is cleared in the member too, so later restores of the triggers do not put it
        // back.
        m_editTriggers &= ~QAbstractItemView::AnyKeyPressed;
        cxGridDBTable->setEditTriggers(m_editTriggers);
    }
    // Row height: RowAutoHeight fits rows to content above; neither option gives fixed rows;
    // RowSizing alone keeps the header's default mode, which the user can resize.
    if (!o.RowSizing && !o.RowAutoHeight)
        cxGridDBTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cxGridDBTable->enterNextCell = o.EnterNextCell;
    cxGridDBTable->setTabKeyNavigation(o.TabNextCell);
    m_group->setStandardGroupRows(o.StandardGroupRows);
    // The public fields mirror the options, so hosts can read them without going through
    // options().
    UseCalendar = o.UseCalendar;
    UseRowNumber = o.UseRowNumber;
    // Without row numbers the indicator is 20 wide, whatever IndicatorWidth holds; with them,
    // IndicatorWidth sets the width.
    cxGridDBTable->indicator()->setRowNumbers(o.UseRowNumber, o.UseRowNumber ? o.IndicatorWidth : 20);
}

} // namespace qv
