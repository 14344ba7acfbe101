/*
 * Runs the grid frame that shows a query result in a table view and a card view and lets the user
 * edit it. Rows flow from a PgQuery through TGridDataSource into TGridDataModel, then through a
 * sort/filter proxy and, when grouped, a group proxy to the table; the card model reads one record
 * of the same data model. Leaving, refreshing or closing with an edited record posts it first.
 * updateActions enables the actions from the model's state, a known read-only reason, an all-rows
 * fetch and a running write. Record counts run on their own query through m_fetchRun.
 */
#include "fracxdbgrid.h"

#include "common/guard.h"
#include "common/iformppal.h"
#include "gridclipcx.h"
#include "gridgroup.h"
#include "platform/db/pgasyncrun.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquote.h"
#include "platform/db/pgscript.h"
#include "platform/ui/prompts.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QTabWidget>

namespace qv {

namespace {
TframeCxdbgrid::BlobViewerHook &blobHook()
{
    // One hook shared by every frame in the process, set through SetBlobViewerHook.
    static TframeCxdbgrid::BlobViewerHook hook;
    return hook;
}
} // namespace

// --- data source, proxy ----------------------------------------------------------------------

void TGridDataSource::setDataSet(PgQuery *dataset)
{
    m_dataset = dataset;
    // The frame connects this signal to DataSetChanged, which reloads the model from the new
    // dataset.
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

    // Actions, views and menus exist before the options are applied and before any model is
    // attached to the views.
    createActions();
    createViews();
    createMenus();
    m_options = ReadGridOptions();
    applyOptions();

    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(TGridDataModel::SortRole);
    createBusyState();
    postBeforeWindowCloses();
    // Lets the clipboard helper delete rows through the frame's deleteRecords.
    rskGridClipbrd->setRowDeleter([this](const QVector<int> &rows) { deleteRecords(rows); });
    // The table starts on the sort proxy; grouping switches it to m_group, and every model reset
    // switches it back.
    attachViewModel(m_proxy);
    m_cardModel->setSource(m_model);
    cxGriddbgrDataCardView->setModel(m_cardModel);
    connect(m_group, &TGridGroupProxy::layoutRebuilt, this, [this] { updateGroupSpans(); });
    connect(cxGridDBTable, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // With the group proxy attached, a click on a group row toggles that group; a click in a
        // BLOB column opens its editor at once.
        if (cxGridDBTable->model() == m_group && m_group->isGroupRow(index.row())) {
            const int group = m_group->groupOfRow(index.row());
            m_group->setExpanded(group, !m_group->isExpanded(group));
        } else if (qobject_cast<TGridBlobDelegate *>(cxGridDBTable->itemDelegateForColumn(index.column()))) {
            cxGridDBTable->edit(index);   // a BLOB cell shows its button at once
        }
    });
    connect(cxGriddbgrDataCardView, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // In the card view fields are rows, so the delegate is looked up by row.
        if (qobject_cast<TGridBlobDelegate *>(cxGriddbgrDataCardView->itemDelegateForRow(index.row())))
            cxGriddbgrDataCardView->edit(index);
    });
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_group->setSourceModel(nullptr);   // a new result is not grouped until it was read whole
        m_group->setGroupColumn(-1);
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // Signals are blocked while the list is refilled, so the refill is not taken as a grouping
        // choice; item data -1 means no grouping, otherwise the column number.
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
    // The connection is made just before, so this call already runs DataSetChanged.
    DataSource1->setDataSet(PgQuery);
    updateActions();
}

TframeCxdbgrid::~TframeCxdbgrid()
{
    m_textJob->cancelAndWait();   // nothing reads the rows once they go
    m_fetchRun->cancel();
    // a record still being edited is written, not dropped; one whose writing the user was
    // waiting for is not tried again (that would wait once more where no one can cancel)
    const bool wasWriting = m_writer->isRunning();
    delete m_writer;
    m_writer = nullptr;
    if (m_model->state() != TGridDataModel::State::Browse && !wasWriting)
        guarded([&] { m_model->post(); });
    // PgScript was created without a Qt parent, so the frame deletes it itself; the queries and
    // models have the frame as parent.
    delete PgScript;
}

void TframeCxdbgrid::SetBlobViewerHook(BlobViewerHook hook) { blobHook() = std::move(hook); }

void TframeCxdbgrid::OpenDataSet()
{
    WaitCursor wait;
    // Opens PgQuery directly; DataSetChanged then reloads from whatever dataset DataSource1 holds.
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
    // The column filter and the card's record are cleared; with rows present, the first cell and
    // the first record are selected.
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
        // Every column becomes sortable except BLOB columns; BLOB, memo and timestamp columns get
        // matching delegates in both views, the card view indexing fields by row.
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
    // Throws EGridError for a column out of range or when no hook is set; otherwise the hook gets
    // this frame and the column.
    if (column < 0 || column >= m_model->columnCount())
        throw EGridError(QStringLiteral("There is no column %1 in the grid").arg(column));
    if (!blobHook())
        throw EGridError(QStringLiteral("The BLOB viewer is not available"));
    blobHook()(*this, column);
}

int TframeCxdbgrid::focusedRecord() const
{
    const QModelIndex current = cxGridDBTable->currentIndex();
    // GridSourceRow maps the view index back to the data model's row, so sorting or grouping does
    // not change the record number.
    return current.isValid() ? GridSourceRow(current) : -1;
}

int TframeCxdbgrid::focusedColumn() const
{
    // On the form tab the card view lists fields as rows, so its current row is the focused
    // column.
    if (cxPacoData->currentWidget() == cxTabForm) {
        const QModelIndex card = cxGriddbgrDataCardView->currentIndex();
        return card.isValid() ? card.row() : -1;
    }
    const QModelIndex current = cxGridDBTable->currentIndex();
    return current.isValid() ? current.column() : -1;
}

QModelIndex TframeCxdbgrid::viewIndexOf(const QModelIndex &sourceIndex) const
{
    // Source to sort proxy, then to the group proxy only when the table shows it, so the index
    // fits the table's current model.
    QModelIndex index = m_proxy->mapFromSource(sourceIndex);
    if (cxGridDBTable->model() == m_group)
        index = m_group->mapFromSource(index);
    return index;
}

void TframeCxdbgrid::focusRecord(int row, int column)
{
    // A negative column keeps the focused column, or column 0 when nothing is focused.
    const QModelIndex viewIndex = viewIndexOf(m_model->index(row, column < 0 ? qMax(0, focusedColumn()) : column));
    if (viewIndex.isValid())
        cxGridDBTable->setCurrentIndex(viewIndex);
}

void TframeCxdbgrid::attachViewModel(QAbstractItemModel *model)
{
    // Returning early keeps the current selection model and its currentChanged connection.
    if (cxGridDBTable->model() == model)
        return;
    cxGridDBTable->clearSpans();
    QItemSelectionModel *previous = cxGridDBTable->selectionModel();
    cxGridDBTable->setModel(model);
    delete previous;   // the view does not own the selection model it replaces
    // the rows keep the statement's order until the user sorts
    if (m_proxy->sortColumn() < 0)
        cxGridDBTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Each new selection model needs its own connection, since the old one was deleted with its
    // connection.
    connect(cxGridDBTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &c, const QModelIndex &p) { onCurrentChanged(c, p); });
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

void TframeCxdbgrid::updateActions()
{
    const bool active = m_model->isActive();
    const bool editing = m_model->state() != TGridDataModel::State::Browse;
    // Navigation and record commands are off while a record is edited.
    for (QAction *a : {DataSetFirst1, DataSetPrior1, DataSetNext1, DataSetLast1, DataSetInsert1, DataSetDelete1,
                       DataSetEdit1})
        a->setEnabled(active && !editing);
    // a result known to be read-only says so on the actions that would change it
    const QString readOnly = active ? m_model->knownReadOnlyReason() : QString();
    for (QAction *a : {actDeleteRecords, actPasteRowToGrid, actImport, actClearCell})
        a->setEnabled(readOnly.isEmpty());
    // A known read-only reason disables the changing actions and is appended to their tooltips,
    // e.g. "Delete: " followed by the reason; without one the tooltip is the action's text.
    for (QAction *a : {DataSetInsert1, DataSetDelete1, DataSetEdit1, actDeleteRecords, actPasteRowToGrid, actImport,
                       actClearCell}) {
        if (!readOnly.isEmpty())
            a->setEnabled(false);
        a->setToolTip(readOnly.isEmpty() ? a->text() : a->text() + QStringLiteral(": ") + readOnly);
    }
    // Pasting a cell is turned off only while all rows are being fetched.
    actpasteCell->setEnabled(true);
    if (isFetchingAll()) {
        for (QAction *a : {DataSetInsert1, DataSetDelete1, DataSetEdit1, actDeleteRecords, actPasteRowToGrid, actImport,
                           actClearCell, actpasteCell})
            a->setEnabled(false);
    }
    DataSetPost1->setEnabled(editing && !isWriting());
    DataSetCancel1->setEnabled(editing && !isWriting());
    // Refresh also works for a dataset that is not active yet.
    DataSetRefresh1->setEnabled(active || DataSource1->DataSet());
    // Counting needs a table name from setDTABLENAME or setTableName.
    actrecordcounts->setEnabled(!m_countTable.isEmpty());
}

void TframeCxdbgrid::DataSetInsert()
{
    // a new record goes after every record of the result
    fetchAllThen([this] { insertRecordAtEnd(); });
}

void TframeCxdbgrid::insertRecordAtEnd()
{
    // append returns the new record's data model row; focusRecord maps it into the view.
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
    // Open cell editors close without saving before the model drops the record's changes.
    FinishCellEdit(cxGridDBTable, false);
    FinishCellEdit(cxGriddbgrDataCardView, false);
    m_model->cancel();
}

void TframeCxdbgrid::DataSetRefresh()
{
    if (!DataSource1->DataSet())
        return;
    throwIfBuildingText();
    // an edited record is posted first; a refused or cancelled post keeps it and reloads nothing
    FinishCellEdit(cxGridDBTable);
    FinishCellEdit(cxGriddbgrDataCardView);
    PostThen([this] {
        qv::PgQuery *dataset = DataSource1->DataSet();
        if (!dataset)
            return;
        // The check repeats inside the callback, so a text job started meanwhile also stops the
        // reload.
        throwIfBuildingText();
        WaitCursor wait;
        dataset->open();
        DataSetChanged();
    });
}

bool TframeCxdbgrid::hasPendingEdit()
{
    FinishCellEdit(cxGridDBTable);
    FinishCellEdit(cxGriddbgrDataCardView);
    // Also commits any open cell editor, so calling it changes the model's data.
    return m_model->state() != TGridDataModel::State::Browse;
}

void TframeCxdbgrid::SettlePendingEditThen(const QString &title, std::function<void()> then,
                                           const PendingEditQuestion &question)
{
    // With nothing pending, then runs at once and no question is asked.
    if (!hasPendingEdit()) {
        then();
        return;
    }
    // A write in progress cannot be settled here; the message tells the user to retry the command.
    if (isWriting())
        throw EGridError(QStringLiteral("The edited record is still being written. Wait for the writing to end, "
                                        "or cancel it with Escape, then ") +
                         question.command + QStringLiteral(" again."));
    // Cancel is the default button; choosing it runs nothing and keeps the edit.
    const auto answer = prompts().messageBox(
        QMessageBox::Question, title,
        QStringLiteral("The edited record has not been posted yet and ") + question.effect +
            QStringLiteral(".\n\nSave: post the record, then ") + question.command +
            QStringLiteral(".\nDiscard: drop the changes, then ") + question.command +
            QStringLiteral(".\nCancel: keep the edit and do not ") + question.command + QLatin1Char('.'),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Save) {
        PostThen(std::move(then));
    } else if (answer == QMessageBox::Discard) {
        DataSetCancel();
        then();
    }
}

void TframeCxdbgrid::setDTABLENAME(const QString &name)
{
    // Splits at the first dot: "public.orders" gives schema "public" and table "orders", "a.b.c"
    // gives "a" and "b.c", and a name without a dot has an empty schema.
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
    // Rebuilds the name setDTABLENAME took apart.
    return m_countSchema.isEmpty() ? m_countTable : m_countSchema + QLatin1Char('.') + m_countTable;
}

void TframeCxdbgrid::actrecordcountsExecute()
{
    if (m_countTable.isEmpty())
        return;
    // Uses the form's connection when formppal exists, otherwise PgQuery's.
    PgConnection *connection = formppal ? formppal->PgConn : PgQuery->connection();
    // the count waits for the records still arriving on the same connection
    if (connection == m_model->connection())
        fetchAllThen([this, connection] { startRecordCount(connection); });
    else
        startRecordCount(connection);
}

void TframeCxdbgrid::startRecordCount(PgConnection *connection)
{
    // Only one statement runs through m_fetchRun at a time; the busy connection's own message is
    // preferred.
    if (m_fetchRun->isRunning())
        throw PgError(connection && connection->isBusy() ? connection->busyMessage()
                                                         : QStringLiteral("A statement of this window is still running"));
    // Parented to the frame; deleteLater in the callback frees it, or the catch below deletes it
    // at once if start throws.
    auto *count = new qv::PgQuery(connection, this);
    count->setParamCheck(false);
    count->setSQL(QStringLiteral("Select count(*)  From ") + qualified(m_countSchema, m_countTable));
    const QString table = DTABLENAME().toLower();
    try {
        m_fetchRun->start(count, true, ownerCaption(), [this, count, table](const std::optional<PgError> &failure) {
            count->deleteLater();
            if (failure) {
                // A cancel the user asked for ends silently; any other failure shows an error
                // dialog.
                if (!m_fetchRun->cancelRequested())
                    ShowErrorDialog(QString::fromUtf8(failure->what()));
                return;
            }
            // The count is read as text from the first field of the result.
            const QString n = count->fieldText(0);
            count->close();
            guarded([&] { showMessage(QStringLiteral("Records for table ") + table + QStringLiteral(" : ") + n); });
        });
    } catch (...) {
        delete count;
        throw;
    }
}

} // namespace qv
