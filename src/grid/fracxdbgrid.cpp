#include "fracxdbgrid.h"

#include "common/guard.h"
#include "common/iformppal.h"
#include "common/options.h"
#include "dbclipimport.h"
#include "gridclipcx.h"
#include "gridcolumnsdialog.h"
#include "gridexport.h"
#include "gridexportdialog.h"
#include "gridgroup.h"
#include "gridimportwizard.h"
#include "gridprinter.h"
#include "platform/db/pgasyncrun.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquote.h"
#include "platform/db/pgscript.h"
#include "platform/store/programfolder.h"
#include "platform/ui/prompts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {
TframeCxdbgrid::BlobViewerHook &blobHook()
{
    static TframeCxdbgrid::BlobViewerHook hook;
    return hook;
}

constexpr int kGridWindow = 50;

// BLOB and date-time columns are not filtered (their display text is no value to match)
bool columnFilterable(const TGridDataModel &model, int column)
{
    return !model.isBlobField(column) && model.fieldType(column) != FieldType::ftTimeStamp;
}
} // namespace

// --- data source, proxy ----------------------------------------------------------------------

void TGridDataSource::setDataSet(PgQuery *dataset)
{
    m_dataset = dataset;
    emit dataSetChanged();
}

// --- the frame -----------------------------------------------------------------------------

TframeCxdbgrid::TframeCxdbgrid(QWidget *parent)
    : QFrame(parent),
      PgQuery(new qv::PgQuery(formppal ? formppal->PgConn : nullptr, this)),
      PgTable(new qv::PgQuery(formppal ? formppal->PgConn : nullptr, this)),
      PgScript(new qv::PgScript(formppal ? formppal->PgConn : nullptr)),
      DataSource1(new TGridDataSource(this)),
      m_model(new TGridDataModel(this)),
      m_proxy(new TGridSortFilterProxy(this)),
      m_group(new TGridGroupProxy(this)),
      m_cardModel(new TGridCardModel(this))
{
    setObjectName(QStringLiteral("frameCxdbgrid"));
    PgQuery->setObjectName(QStringLiteral("PgQuery"));
    PgTable->setObjectName(QStringLiteral("PgTable"));
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    PgQuery->setFirstBatch(kGridWindow);
    PgTable->setFirstBatch(kGridWindow);
    rskGridClipbrd = new TRKSGridClipbrdcx(this);
    rskGridClipbrd->setObjectName(QStringLiteral("rskGridClipbrd"));

    createActions();
    createViews();
    createMenus();
    m_options = ReadGridOptions();
    applyOptions();

    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(TGridDataModel::SortRole);
    m_fetchRun = new PgAsyncRun(this);
    m_writer = new TGridWriter(this);
    postBeforeWindowCloses();
    rskGridClipbrd->setRowDeleter([this](const QVector<int> &rows) { deleteRecords(rows); });
    m_proxy->setFetchAllFirst([this](std::function<void()> then) { fetchAllThen(std::move(then)); });
    actCancelFetch = new QAction(QStringLiteral("Cancel"), this);
    actCancelFetch->setObjectName(QStringLiteral("actCancelFetch"));
    actCancelFetch->setToolTip(QStringLiteral("Stop reading the records"));
    actCancelFetch->setShortcut(Qt::Key_Escape);
    actCancelFetch->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actCancelFetch->setEnabled(false);
    addAction(actCancelFetch);
    actCancelBusy = new QAction(QStringLiteral("Cancel"), this);
    actCancelBusy->setObjectName(QStringLiteral("actCancelBusy"));
    actCancelBusy->setToolTip(QStringLiteral("Stop reading, sorting or writing the records"));
    actCancelBusy->setVisible(false);
    QAction *advanced = tsbAdvOptions->menuAction();
    TBToolbar2->insertAction(TBToolbar2->actions().contains(advanced) ? advanced : nullptr, actCancelBusy);
    for (QAction *a : {actCancelFetch, actCancelBusy}) {
        connect(a, &QAction::triggered, this, [this] {
            m_fetchRun->cancel();
            m_proxy->cancelSort();
            m_writer->cancel();
        });
    }
    connect(m_fetchRun, &PgAsyncRun::runningChanged, this, [this] { busyChanged(); });
    connect(m_writer, &TGridWriter::runningChanged, this, [this] { busyChanged(); });
    for (PgAsyncRun *run : {m_fetchRun, m_writer->runner()})
        connect(run, &PgAsyncRun::cancelFailed, this, [](const QString &message) { ShowErrorDialog(message); });
    connect(m_proxy, &TGridSortFilterProxy::sortingChanged, this, [this] { busyChanged(); });
    connect(m_proxy, &TGridSortFilterProxy::sortSettled, this, [this] { showSortIndicator(); });
    attachViewModel(m_proxy);
    m_cardModel->setSource(m_model);
    cxGriddbgrDataCardView->setModel(m_cardModel);
    connect(m_group, &TGridGroupProxy::layoutRebuilt, this, [this] { updateGroupSpans(); });
    connect(cxGridDBTable, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (cxGridDBTable->model() == m_group && m_group->isGroupRow(index.row())) {
            const int group = m_group->groupOfRow(index.row());
            m_group->setExpanded(group, !m_group->isExpanded(group));
        } else if (qobject_cast<TGridBlobDelegate *>(cxGridDBTable->itemDelegateForColumn(index.column()))) {
            cxGridDBTable->edit(index);   // a BLOB cell shows its button at once
        }
    });
    connect(cxGriddbgrDataCardView, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (qobject_cast<TGridBlobDelegate *>(cxGriddbgrDataCardView->itemDelegateForRow(index.row())))
            cxGriddbgrDataCardView->edit(index);
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        cxGroupBy->blockSignals(true);
        cxGroupBy->clear();
        cxGroupBy->addItem(QStringLiteral("(no grouping)"), -1);
        for (int c = 0; c < m_model->columnCount(); ++c)
            cxGroupBy->addItem(m_model->fieldName(c), c);
        cxGroupBy->blockSignals(false);
        if (cxGridDBTable->model() != m_proxy)
            attachViewModel(m_proxy);
    });
    connect(m_model, &TGridDataModel::stateChanged, this, [this] { updateActions(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { updateActions(); });
    connect(DataSource1, &TGridDataSource::dataSetChanged, this, [this] { DataSetChanged(); });
    DataSource1->setDataSet(PgQuery);
    updateActions();
}

TframeCxdbgrid::~TframeCxdbgrid()
{
    m_fetchRun->cancel();
    // a record still being edited is written, not dropped; one whose writing the user was
    // waiting for is not tried again (that would wait once more where no one can cancel)
    const bool wasWriting = m_writer->isRunning();
    delete m_writer;
    m_writer = nullptr;
    if (m_model->state() != TGridDataModel::State::Browse && !wasWriting)
        guarded([&] { m_model->post(); });
    delete PgScript;
}

void TframeCxdbgrid::SetBlobViewerHook(BlobViewerHook hook) { blobHook() = std::move(hook); }

void TframeCxdbgrid::createActions()
{
    auto make = [this](QAction *&action, const char *name, const QString &caption, const char *category,
                       void (TframeCxdbgrid::*handler)()) {
        action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setProperty("category", QString::fromLatin1(category));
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
                    m_model->fetchAllRows();
                    QAbstractItemModel *now = cxGridDBTable->model();
                    if (now->rowCount() > 0)
                        cxGridDBTable->setCurrentIndex(
                            now->index(now->rowCount() - 1, qMax(0, cxGridDBTable->currentIndex().column())));
                });
                return;
            }
            if (row >= 0 && row < shown->rowCount())
                cxGridDBTable->setCurrentIndex(shown->index(row, qMax(0, cxGridDBTable->currentIndex().column())));
        });
    };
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
    make(actFilter, "actFilter", QStringLiteral("Filter"), "Dataset", nullptr);
    make(actSaveBookmark, "actSaveBookmark", QStringLiteral("Save position"), "Dataset", nullptr);
    make(actGotoBookmark, "actGotoBookmark", QStringLiteral("Go to position"), "Dataset", nullptr);

    // Ctrl+C and Ctrl+V are shown on the cell actions; the keys themselves are taken by the
    // focused grid (see eventFilter), so the window's own Copy and Paste never compete.
    actCopyCell->setShortcut(QKeySequence::Copy);
    actpasteCell->setShortcut(QKeySequence::Paste);
    actCopyCell->setShortcutContext(Qt::WidgetShortcut);
    actpasteCell->setShortcutContext(Qt::WidgetShortcut);

    // collapsing and expanding ignore failures
    connect(actFullCollapse, &QAction::triggered, this, [this] {
        try {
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
    connect(actSaveBookmark, &QAction::triggered, this, [this] { m_bookmark = focusedRecord(); });
    connect(actGotoBookmark, &QAction::triggered, this, [this] {
        if (m_bookmark >= 0 && m_bookmark < m_model->rowCount())
            focusRecord(m_bookmark);
    });
    connect(actFilter, &QAction::triggered, this, [this] {
        guarded([&] {
            if (focusedColumn() < 0 || !columnFilterable(*m_model, focusedColumn()))
                throw EGridError(QStringLiteral("This column cannot be filtered"));
            const std::optional<QString> text = prompts().inputText(
                QStringLiteral("Filter"), QStringLiteral("Show the records whose %1 holds:").arg(m_model->fieldName(focusedColumn())),
                m_proxy->filterText());
            if (text)
                m_proxy->setColumnFilter(focusedColumn(), *text);
        });
    });
}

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
    cxGroupBy->addItem(QStringLiteral("(no grouping)"), -1);
    groupRow->addWidget(cxGroupBy);
    groupRow->addStretch(1);
    dataLayout->addLayout(groupRow);
    connect(cxGroupBy, &QComboBox::activated, this,
            [this](int item) { guarded([&] { setGroupColumn(cxGroupBy->itemData(item).toInt()); }); });
    cxGridDBTable = new TGridTableView(cxTabData);
    cxGridDBTable->setObjectName(QStringLiteral("cxGridDBTable"));
    cxGridDBTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cxGridDBTable->setSelectionBehavior(QAbstractItemView::SelectItems);
    cxGridDBTable->setSortingEnabled(true);
    cxGridDBTable->horizontalHeader()->setSortIndicatorShown(true);
    cxGridDBTable->horizontalHeader()->setSectionsMovable(true);
    cxGridDBTable->setContextMenuPolicy(Qt::CustomContextMenu);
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
    navigator->addActions({DataSetRefresh1, actSaveBookmark, actGotoBookmark, actFilter});
    dataLayout->addWidget(navigator);

    auto *formLayout = new QVBoxLayout(cxTabForm);
    formLayout->setContentsMargins(0, 0, 0, 0);
    cxGriddbgrDataCardView = new QTableView(cxTabForm);
    cxGriddbgrDataCardView->setObjectName(QStringLiteral("cxGriddbgrDataCardView"));
    cxGriddbgrDataCardView->horizontalHeader()->setStretchLastSection(true);
    cxGriddbgrDataCardView->setTabKeyNavigation(true);
    cxGriddbgrDataCardView->setContextMenuPolicy(Qt::CustomContextMenu);
    cxGriddbgrDataCardView->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGriddbgrDataCardView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                            QAbstractItemView::AnyKeyPressed);
    cxGriddbgrDataCardView->setItemDelegate(new TGridTextDelegate(cxGriddbgrDataCardView));
    formLayout->addWidget(cxGriddbgrDataCardView);

    cxGridDBTable->installEventFilter(this);
    cxGriddbgrDataCardView->installEventFilter(this);
    connect(cxPacoData, &QTabWidget::currentChanged, this, [this] {
        m_cardModel->setRecord(focusedRecord());
        cxGriddbgrDataCardView->resizeRowsToContents();
    });
}

void TframeCxdbgrid::createMenus()
{
    popCxGrid = new QMenu(this);
    popCxGrid->setObjectName(QStringLiteral("popCxGrid"));
    popCxGrid->addActions({actCopyCell, actpasteCell, actClearCell, actCopyRowsToGrid, actCopyAllRecordsToClip,
                           actDeleteRecords, actPasteRowToGrid, actrecordcounts});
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
    if (auto *button = qobject_cast<QToolButton *>(TBToolbar2->widgetForAction(advanced))) {
        button->setObjectName(QStringLiteral("tbAdvOptions"));
        button->setPopupMode(QToolButton::InstantPopup);
    }
    connect(cxGridDBTable, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popCxGrid->popup(cxGridDBTable->viewport()->mapToGlobal(p)); });
    connect(cxGriddbgrDataCardView, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        popCxCardGrid->popup(cxGriddbgrDataCardView->viewport()->mapToGlobal(p));
    });
}

void TframeCxdbgrid::applyOptions()
{
    const TGridOptions &o = m_options;
    cxGridDBTable->incrementalSearch = o.AutoSearch;
    if (o.RowAutoHeight)
        cxGridDBTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_model->setGridMode(o.GridMode);
    m_model->setWindowSize(kGridWindow);
    if (o.ColumnAutoWidth)
        cxGridDBTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_model->setCellHints(o.CellHints);
    if (o.AutoSearch)   // typed keys search the column instead of starting an edit
        cxGridDBTable->setEditTriggers(cxGridDBTable->editTriggers() & ~QAbstractItemView::AnyKeyPressed);
    if (!o.RowSizing && !o.RowAutoHeight)
        cxGridDBTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cxGridDBTable->enterNextCell = o.EnterNextCell;
    cxGridDBTable->setTabKeyNavigation(o.TabNextCell);
    m_group->setStandardGroupRows(o.StandardGroupRows);
    UseCalendar = o.UseCalendar;
    UseRowNumber = o.UseRowNumber;
    cxGridDBTable->indicator()->setRowNumbers(o.UseRowNumber, o.UseRowNumber ? o.IndicatorWidth : 20);
}

// --- dataset -------------------------------------------------------------------------------

void TframeCxdbgrid::OpenDataSet()
{
    WaitCursor wait;
    PgQuery->open();
    DataSetChanged();
}

void TframeCxdbgrid::DataSetChanged()
{
    qv::PgQuery *dataset = DataSource1->DataSet();
    // another statement's result is shown in the server's order; the same statement again
    // (a refresh) keeps the user's sort
    const QString shown = dataset && dataset->isOpen() ? dataset->sql() + QChar(0) + dataset->fieldNames().join(QChar(0))
                                                       : QString();
    if (shown != m_shownStatement) {
        m_shownStatement = shown;
        m_proxy->sort(-1);
        cxGridDBTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    }
    m_model->setQuery(dataset);
    scheduleKeyLookUp();
    m_proxy->setColumnFilter(-1, QString());
    m_cardModel->setRecord(-1);
    if (m_model->rowCount() > 0) {
        cxGridDBTable->setCurrentIndex(cxGridDBTable->model()->index(0, 0));
        m_cardModel->setRecord(0);
    }
    updateActions();
}

void TframeCxdbgrid::GetDefaultColumns(const QString &DKeyField)
{
    (void)DKeyField;   // the key of a result is found from the table itself
    DataSetChanged();   // hosts call this right after opening the dataset
    try {
        for (int c = 0; c < m_model->columnCount() + 1; ++c) {
            cxGridDBTable->setItemDelegateForColumn(c, nullptr);
            cxGriddbgrDataCardView->setItemDelegateForRow(c, nullptr);
            cxGridDBTable->setColumnHidden(c, false);
        }
        for (int c = 0; c < m_model->columnCount(); ++c) {
            m_proxy->setColumnSortable(c, true);
            // the card view's fields get the same editors
            if (m_model->isBlobField(c)) {
                cxGridDBTable->setItemDelegateForColumn(c, new TGridBlobDelegate(this));
                cxGriddbgrDataCardView->setItemDelegateForRow(c, new TGridBlobDelegate(this, true));
                m_proxy->setColumnSortable(c, false);
            } else if (m_model->isMemoField(c)) {
                cxGridDBTable->setItemDelegateForColumn(c, new TGridMemoDelegate(this));
                cxGriddbgrDataCardView->setItemDelegateForRow(c, new TGridMemoDelegate(this));
            } else if (m_model->fieldType(c) == FieldType::ftTimeStamp) {
                cxGridDBTable->setItemDelegateForColumn(c, new TGridDateTimeDelegate(UseCalendar, this));
                cxGriddbgrDataCardView->setItemDelegateForRow(c, new TGridDateTimeDelegate(UseCalendar, this));
            }
        }
        cxGriddbgrDataCardView->resizeRowsToContents();
        if (m_bestFit)
            cxGridDBTable->resizeColumnsToContents();
    } catch (...) {
        // rebuilding stops where it failed; the columns made so far stay
    }
}

void TframeCxdbgrid::ShowBlobViewer(int column)
{
    if (column < 0 || column >= m_model->columnCount())
        throw EGridError(QStringLiteral("There is no column %1 in the grid").arg(column));
    if (!blobHook())
        throw EGridError(QStringLiteral("The BLOB viewer is not available"));
    blobHook()(*this, column);
}

int TframeCxdbgrid::focusedRecord() const
{
    const QModelIndex current = cxGridDBTable->currentIndex();
    return current.isValid() ? GridSourceRow(current) : -1;
}

int TframeCxdbgrid::focusedColumn() const
{
    if (cxPacoData->currentWidget() == cxTabForm) {
        const QModelIndex card = cxGriddbgrDataCardView->currentIndex();
        return card.isValid() ? card.row() : -1;
    }
    const QModelIndex current = cxGridDBTable->currentIndex();
    return current.isValid() ? current.column() : -1;
}

QModelIndex TframeCxdbgrid::viewIndexOf(const QModelIndex &sourceIndex) const
{
    QModelIndex index = m_proxy->mapFromSource(sourceIndex);
    if (cxGridDBTable->model() == m_group)
        index = m_group->mapFromSource(index);
    return index;
}

void TframeCxdbgrid::focusRecord(int row, int column)
{
    const QModelIndex viewIndex = viewIndexOf(m_model->index(row, column < 0 ? qMax(0, focusedColumn()) : column));
    if (viewIndex.isValid())
        cxGridDBTable->setCurrentIndex(viewIndex);
}

void TframeCxdbgrid::attachViewModel(QAbstractItemModel *model)
{
    if (cxGridDBTable->model() == model)
        return;
    cxGridDBTable->clearSpans();
    QItemSelectionModel *previous = cxGridDBTable->selectionModel();
    cxGridDBTable->setModel(model);
    delete previous;   // the view does not own the selection model it replaces
    // the rows keep the statement's order until the user sorts
    if (m_proxy->sortColumn() < 0)
        cxGridDBTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(cxGridDBTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &c, const QModelIndex &p) { onCurrentChanged(c, p); });
}

void TframeCxdbgrid::setGroupColumn(int column)
{
    if (column >= m_model->columnCount())
        column = -1;
    const int record = focusedRecord();
    if (column < 0) {
        m_group->setSourceModel(nullptr);
        m_group->setGroupColumn(-1);
        attachViewModel(m_proxy);
    } else {
        WaitCursor wait;
        m_model->fetchAllRows();
        m_group->setGroupColumn(column);
        if (m_group->sourceModel() != m_proxy)
            m_group->setSourceModel(m_proxy);
        attachViewModel(m_group);
        updateGroupSpans();
    }
    const int item = cxGroupBy->findData(column);
    cxGroupBy->setCurrentIndex(item < 0 ? 0 : item);
    if (record >= 0)
        focusRecord(record);
}

int TframeCxdbgrid::groupColumn() const { return cxGridDBTable->model() == m_group ? m_group->groupColumn() : -1; }

void TframeCxdbgrid::updateGroupSpans()
{
    if (cxGridDBTable->model() != m_group)
        return;
    cxGridDBTable->clearSpans();
    const int columns = m_group->columnCount();
    for (int r = 0; r < m_group->rowCount() && columns > 1; ++r) {
        if (m_group->isGroupRow(r))
            cxGridDBTable->setSpan(r, 0, 1, columns);
    }
}

QVector<int> TframeCxdbgrid::recordsInViewOrder()
{
    m_model->fetchAllRows();
    QVector<int> rows;
    if (cxGridDBTable->model() == m_group) {
        // every group expanded: the records of each group in turn
        const int column = m_group->groupColumn();
        QHash<QString, int> groupIndex;
        QVector<QVector<int>> groups;
        for (int r = 0; r < m_proxy->rowCount(); ++r) {
            const QString key = m_proxy->index(r, column).data().toString();
            auto it = groupIndex.find(key);
            if (it == groupIndex.end()) {
                it = groupIndex.insert(key, int(groups.size()));
                groups.append(QVector<int>());
            }
            groups[*it].append(m_proxy->mapToSource(m_proxy->index(r, 0)).row());
        }
        for (const QVector<int> &g : groups)
            rows += g;
        return rows;
    }
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        rows.append(m_proxy->mapToSource(m_proxy->index(r, 0)).row());
    return rows;
}

void TframeCxdbgrid::onCurrentChanged(const QModelIndex &current, const QModelIndex &)
{
    const int row = current.isValid() ? GridSourceRow(current) : -1;
    // leaving an edited record posts it; a failure keeps the record and its changes
    if (m_model->state() != TGridDataModel::State::Browse && row != m_model->editRow() && !m_writer->isRunning()) {
        const int back = m_model->editRow();
        PostThen(nullptr, [this, back] {
            if (m_model->state() != TGridDataModel::State::Browse && m_model->editRow() == back)
                QMetaObject::invokeMethod(this, [this, back] { focusRecord(back); }, Qt::QueuedConnection);
        });
    }
    m_cardModel->setRecord(row);
    updateActions();
}

void TframeCxdbgrid::showSortIndicator()
{
    QHeaderView *header = cxGridDBTable->horizontalHeader();
    const QSignalBlocker block(header);   // the mark only shows the proxy's sort; it starts none
    header->setSortIndicator(m_proxy->indicatorColumn(), m_proxy->indicatorOrder());
    header->viewport()->update();
}

bool TframeCxdbgrid::isFetchingAll() const
{
    return m_fetchRun->isRunning() || m_proxy->isSorting() || (m_writer && m_writer->isRunning());
}

void TframeCxdbgrid::setCancelButtonShown(bool on)
{
    m_cancelButtonShown = on;
    busyChanged();
}

void TframeCxdbgrid::busyChanged()
{
    const bool busy = isFetchingAll();
    actCancelFetch->setEnabled(busy);
    actCancelBusy->setVisible(busy && m_cancelButtonShown);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    // the rows may not change under a sort or while they are read
    cxGridDBTable->setEditTriggers(busy ? QAbstractItemView::NoEditTriggers : m_editTriggers);
    updateActions();
}

void TframeCxdbgrid::fetchAllThen(std::function<void()> then)
{
    qv::PgQuery *query = m_model->query();
    if (!query || query->fetchFinished()) {
        then();
        return;
    }
    if (m_fetchRun->isRunning())
        return;
    const QString owner = window() ? window()->windowTitle() : QString();
    guarded([&] {
        m_fetchRun->fetchAll(query, owner, [this, then](const std::optional<PgError> &failure) {
            if (failure) {
                showSortIndicator();   // the records stay as they were: so does the header's sort mark
                if (!m_fetchRun->cancelRequested())
                    ShowErrorDialog(QString::fromUtf8(failure->what()));
                return;
            }
            guarded([&] { then(); });
        });
    });
}

void TframeCxdbgrid::scheduleKeyLookUp()
{
    disconnect(m_keyLookUp);
    ++m_resultNumber;
    qv::PgQuery *dataset = m_model->query();
    if (!m_model->isActive() || m_model->columnCount() == 0)
        return;
    // The key is looked up once the rows have all arrived: a statement on the connection
    // before that would read the rest of a large result at once.
    const int result = m_resultNumber;
    auto lookUp = [this, result] {
        qv::PgQuery *q = m_model->query();
        PgConnection *conn = m_model->connection();
        if (result != m_resultNumber || !q || !q->isOpen() || !conn || conn->isBusy() ||
            (conn->streamingQuery() && conn->streamingQuery() != q))
            return;
        // inside the user's transaction a look-up that fails (a text of several statements
        // cannot be described) would abort it: there the key is worked out at the first edit
        if (conn->inTransaction())
            return;
        m_model->lookUpKey();
    };
    if (dataset->fetchFinished())
        lookUp();
    else
        m_keyLookUp = connect(dataset, &qv::PgQuery::fetchFinishedSignal, this, lookUp, Qt::QueuedConnection);
}

void TframeCxdbgrid::updateActions()
{
    const bool active = m_model->isActive();
    const bool editing = m_model->state() != TGridDataModel::State::Browse;
    for (QAction *a : {DataSetFirst1, DataSetPrior1, DataSetNext1, DataSetLast1, DataSetInsert1, DataSetDelete1,
                       DataSetEdit1})
        a->setEnabled(active && !editing);
    // a result known to be read-only says so on the actions that would change it
    const QString readOnly = active ? m_model->knownReadOnlyReason() : QString();
    for (QAction *a : {actDeleteRecords, actPasteRowToGrid, actImport, actClearCell})
        a->setEnabled(readOnly.isEmpty());
    for (QAction *a : {DataSetInsert1, DataSetDelete1, DataSetEdit1, actDeleteRecords, actPasteRowToGrid, actImport,
                       actClearCell}) {
        if (!readOnly.isEmpty())
            a->setEnabled(false);
        a->setToolTip(readOnly.isEmpty() ? a->text() : a->text() + QStringLiteral(": ") + readOnly);
    }
    actpasteCell->setEnabled(true);
    if (isFetchingAll()) {
        for (QAction *a : {DataSetInsert1, DataSetDelete1, DataSetEdit1, actDeleteRecords, actPasteRowToGrid, actImport,
                           actClearCell, actpasteCell})
            a->setEnabled(false);
    }
    DataSetPost1->setEnabled(editing && !isWriting());
    DataSetCancel1->setEnabled(editing && !isWriting());
    DataSetRefresh1->setEnabled(active || DataSource1->DataSet());
    actrecordcounts->setEnabled(!m_countTable.isEmpty());
}

void TframeCxdbgrid::DataSetInsert()
{
    const int row = m_model->append();
    const int column = m_options.FocusFirstCellOnNewRecord ? 0 : qMax(0, focusedColumn());
    focusRecord(row, column);
    focusedGrid()->setFocus();   // typing goes into the new record, not to the toolbar
}

void TframeCxdbgrid::DataSetEdit()
{
    const int row = focusedRecord();
    if (row >= 0)
        m_model->edit(row);
}

void TframeCxdbgrid::DataSetCancel()
{
    FinishCellEdit(cxGridDBTable, false);
    FinishCellEdit(cxGriddbgrDataCardView, false);
    m_model->cancel();
}

void TframeCxdbgrid::DataSetRefresh()
{
    qv::PgQuery *dataset = DataSource1->DataSet();
    if (!dataset)
        return;
    WaitCursor wait;
    dataset->open();
    DataSetChanged();
}

// --- table name and record count -----------------------------------------------------------

void TframeCxdbgrid::setDTABLENAME(const QString &name)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        setTableName(QString(), name);
    else
        setTableName(name.left(dot), name.mid(dot + 1));
}

void TframeCxdbgrid::setTableName(const QString &schema, const QString &table)
{
    m_countSchema = schema;
    m_countTable = table;
    updateActions();
}

QString TframeCxdbgrid::DTABLENAME() const
{
    return m_countSchema.isEmpty() ? m_countTable : m_countSchema + QLatin1Char('.') + m_countTable;
}

void TframeCxdbgrid::actrecordcountsExecute()
{
    if (m_countTable.isEmpty())
        return;
    WaitCursor wait;
    qv::PgQuery count(formppal ? formppal->PgConn : PgQuery->connection());
    count.setParamCheck(false);
    count.setSQL(QStringLiteral("Select count(*)  From ") + qualified(m_countSchema, m_countTable));
    count.open();
    const QString n = count.fieldText(0);
    count.close();
    showMessage(QStringLiteral("Records for table ") + DTABLENAME().toLower() + QStringLiteral(" : ") + n);
}

// --- clipboard -----------------------------------------------------------------------------

QAbstractItemView *TframeCxdbgrid::focusedGrid() const
{
    return cxPacoData->currentWidget() == cxTabForm ? static_cast<QAbstractItemView *>(cxGriddbgrDataCardView)
                                                   : cxGridDBTable;
}

void TframeCxdbgrid::actCopyCellExecute()
{
    QWidget *focus = QApplication::focusWidget();
    QAbstractItemView *grid = focusedGrid();
    if (focus && focus != grid && grid->isAncestorOf(focus)) {
        // a cell editor: it copies its own selection
        QMetaObject::invokeMethod(focus, "copy");
        return;
    }
    const QModelIndex current = grid->currentIndex();
    if (!current.isValid())
        return;
    QString text = current.data(Qt::DisplayRole).toString();
    if (text.size() > TGridDataModel::kShownChars)
        text = current.data(Qt::EditRole).toString();   // the grid shows a long value cut; the copy is whole
    QApplication::clipboard()->setText(text);
}

void TframeCxdbgrid::actpasteCellExecute()
{
    QWidget *focus = QApplication::focusWidget();
    QAbstractItemView *grid = focusedGrid();
    if (focus && focus != grid && grid->isAncestorOf(focus)) {
        QMetaObject::invokeMethod(focus, "paste");
        return;
    }
    if (grid == cxGridDBTable)
        return;   // the table view changes no data on a paste
    const QModelIndex current = cxGriddbgrDataCardView->currentIndex();
    if (!current.isValid())
        return;
    const int row = m_cardModel->record();
    if (row < 0)
        return;
    m_model->setFieldValue(row, current.row(), QApplication::clipboard()->text());
}

void TframeCxdbgrid::actClearCellExecute()
{
    const int row = cxPacoData->currentWidget() == cxTabForm ? m_cardModel->record() : focusedRecord();
    const int column = focusedColumn();
    if (row < 0 || column < 0)
        return;
    // text columns get the empty text, the others NULL (an empty text is no number, date or uuid)
    m_model->updateTarget();
    m_model->setFieldValue(row, column, m_model->emptyIsText(column) ? GridValue(QString()) : GridValue());
}

void TframeCxdbgrid::actCopyRowsToGridExecute()
{
    rskGridClipbrd->setDBGrid(cxGridDBTable);
    rskGridClipbrd->Copy();
}

void TframeCxdbgrid::actDeleteRecordsExecute()
{
    rskGridClipbrd->setDBGrid(cxGridDBTable);
    rskGridClipbrd->Cut();
}

QString TframeCxdbgrid::AllRecordsText(QStringList *uncutCells)
{
    m_model->fetchAllRows();
    const QHeaderView *header = cxGridDBTable->horizontalHeader();
    QVector<int> columns;
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!cxGridDBTable->isColumnHidden(c))
            columns.append(c);
    }
    return ClipboardText(*m_model, columns, recordsInViewOrder(), uncutCells);
}

void TframeCxdbgrid::actCopyAllRecordsToClipExecute()
{
    if (!confirmYesNo(QStringLiteral("Confirm"),
                      QStringLiteral("All table records will be loaded in memory, this operation may \r\ntake some time")))
        return;
    WaitCursor wait;
    QStringList uncut;
    QApplication::clipboard()->setText(AllRecordsText(&uncut));
    if (!uncut.isEmpty())
        showWarning(actCopyAllRecordsToClip->text(), UncutCellsMessage(uncut));
}

void TframeCxdbgrid::actSelectAllRecordsExecute()
{
    m_model->fetchAllRows();
    cxGridDBTable->selectAll();
}

bool TframeCxdbgrid::handleClipboardKey(QKeyEvent *event, QObject *watched)
{
    if (watched != cxGridDBTable && watched != cxGriddbgrDataCardView)
        return false;
    if (event->matches(QKeySequence::Copy)) {
        guarded([&] { actCopyCellExecute(); });
        return true;
    }
    if (event->matches(QKeySequence::Paste)) {
        guarded([&] { actpasteCellExecute(); });
        return true;
    }
    return false;
}

bool TframeCxdbgrid::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((watched == cxGridDBTable || watched == cxGriddbgrDataCardView) &&
            (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste))) {
            event->accept();   // the key goes to the grid, not to a window shortcut
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (handleClipboardKey(key, watched))
            return true;
        // Enter on the card view goes to the next field
        if (watched == cxGriddbgrDataCardView && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            const QModelIndex current = cxGriddbgrDataCardView->currentIndex();
            const QModelIndex next = m_cardModel->index(current.row() + 1, 0);
            if (next.isValid())
                cxGriddbgrDataCardView->setCurrentIndex(next);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// --- columns -------------------------------------------------------------------------------

void TframeCxdbgrid::actColumnsCustomizationExecute()
{
    QStringList names;
    QVector<bool> shown;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        names << m_model->fieldName(c);
        shown << !cxGridDBTable->isColumnHidden(c);
    }
    TfrmColumnsCustomization dialog(names, shown, this);
    if (prompts().execDialog(dialog) != QDialog::Accepted)
        return;
    shown = dialog.shownColumns();
    for (int c = 0; c < shown.size(); ++c)
        cxGridDBTable->setColumnHidden(c, !shown.at(c));
}

void TframeCxdbgrid::actRestoreDefaultGridColumnsExecute()
{
    cxGridDBTable->setUpdatesEnabled(false);
    for (int c = 0; c < m_model->columnCount(); ++c)
        cxGridDBTable->setColumnHidden(c, false);
    cxGridDBTable->setUpdatesEnabled(true);
}

void TframeCxdbgrid::actApplyBestFiExecute()
{
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (!m_model->isBlobField(c) && !m_model->isMemoField(c))
            cxGridDBTable->resizeColumnToContents(c);
    }
}

// --- exports, import, reports --------------------------------------------------------------

GridExportSource TframeCxdbgrid::viewSource()
{
    GridExportSource s;
    s.model = m_model;
    s.rows = recordsInViewOrder();
    const QHeaderView *header = cxGridDBTable->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!cxGridDBTable->isColumnHidden(c))
            s.columns.append(c);
    }
    return s;
}

void TframeCxdbgrid::customExport(const QString &title, const QString &extension, const QString &filter,
                                  const QString &name, const std::function<void(const QString &)> &write)
{
    QString path = prompts().saveFileName(title, QDir(programFolder()).filePath(name), filter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + extension;
    WaitCursor wait;
    write(path);
}

void TframeCxdbgrid::actExpCustomXMLExecute()
{
    customExport(actExpCustomXML->text(), QStringLiteral("xml"), QStringLiteral("XML File (*.xml)"),
                 QStringLiteral("DocXML.xml"),
                 [this](const QString &p) { ExportXml(p, viewSource()); });
}

void TframeCxdbgrid::actExpCustomHTMLExecute()
{
    customExport(actExpCustomHTML->text(), QStringLiteral("html"), QStringLiteral("HTML File (*.html *.htm)"),
                 QStringLiteral("MyGridExp.html"),
                 [this](const QString &p) { ExportHtml(p, viewSource()); });
}

void TframeCxdbgrid::actExpCustomExcelExecute()
{
    customExport(actExpCustomExcel->text(), QStringLiteral("xlsx"), QStringLiteral("Excel Workbook (*.xlsx)"),
                 QStringLiteral("MyGridExp.xlsx"), [this](const QString &p) {
                     const int cut = ExportXlsx(p, viewSource());
                     if (cut > 0)
                         showWarning(actExpCustomExcel->text(),
                                     QStringLiteral("%1 value(s) were longer than the 32,767 characters an Excel cell "
                                                    "holds and were cut.")
                                         .arg(cut));
                 });
}

void TframeCxdbgrid::actExpTextExecute()
{
    customExport(actExpText->text(), QStringLiteral("txt"), QStringLiteral("Text File (*.txt)"),
                 QStringLiteral("MyGridExp.txt"),
                 [this](const QString &p) { ExportText(p, viewSource()); });
}

void TframeCxdbgrid::actExportExecute()
{
    if (!m_model->isActive())
        throw EGridError(QStringLiteral("The grid holds no open result to export"));
    TGridExportDialog dialog(m_model, this);
    dialog.setFileName(QDir(programFolder()).filePath(QStringLiteral("Backups/exp.sql")));
    dialog.setTable(m_countSchema, m_countTable);
    dialog.setSource(viewSource());
    prompts().execDialog(dialog);
}

void TframeCxdbgrid::actImportExecute()
{
    if (!m_model->isActive())
        throw EGridError(QStringLiteral("The grid holds no open result to import into"));
    m_model->ensureUpdatable();
    TGridImportWizard wizard(m_model, this);
    wizard.setFolder(QDir(programFolder()).filePath(QStringLiteral("Backups/")));
    prompts().execDialog(wizard);
}

void TframeCxdbgrid::actViewReportExecute()
{
    TGridReportLink link(viewSource());
    link.preview(this);
}

void TframeCxdbgrid::actDesignReportExecute()
{
    TGridReportLink link(viewSource());
    if (link.design(this))
        link.preview(this);
}

void TframeCxdbgrid::actPrintReportExecute()
{
    TGridReportLink link(viewSource());
    link.printWithDialog(this);
}

} // namespace qv
