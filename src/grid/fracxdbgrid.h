#pragma once
#include "griddatamodel.h"
#include "griddelegates.h"
#include "gridoptions.h"
#include "gridexport.h"
#include "gridtextjob.h"
#include "gridviews.h"
#include "gridwriter.h"

#include <QFrame>
#include <QPointer>
#include <QTableView>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;

namespace qv {

class PgAsyncRun;
class PgConnection;
struct ImportRecord;

class PgScript;
class TRKSGridClipbrdcx;
class TGridGroupProxy;

// The data source of the views: the dataset they show (PgQuery unless a host binds PgTable).
class TGridDataSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void setDataSet(PgQuery *dataset);
    PgQuery *DataSet() const { return m_dataset; }
signals:
    void dataSetChanged();

private:
    QPointer<PgQuery> m_dataset;
};

// What a command that replaces or drops the rows asks over an edited record: "The edited
// record has not been posted yet and <effect>." with "Save: post the record, then <command>.".
struct PendingEditQuestion {
    QString effect = QStringLiteral("running will replace the rows");
    QString command = QStringLiteral("run");
};

// The data grid frame: a dataset shown in a table view ("Data") and a card view ("&Form"),
// with the dataset actions, exports, import, printing and the grid clipboard.
class TframeCxdbgrid : public QFrame {
    Q_OBJECT
public:
    explicit TframeCxdbgrid(QWidget *parent = nullptr);
    ~TframeCxdbgrid() override;

    // The datasets on the main connection; hosts put SQL into PgQuery and open it.
    qv::PgQuery *PgQuery;
    qv::PgQuery *PgTable;
    qv::PgScript *PgScript;
    TGridDataSource *DataSource1;
    TGridDataModel *model() const { return m_model; }
    TGridSortFilterProxy *proxy() const { return m_proxy; }
    TGridGroupProxy *groupProxy() const { return m_group; }
    // Groups the table view by a column (-1: no grouping); every record is read first.
    void setGroupColumn(int column);
    int groupColumn() const;

    TGridTableView *cxGridDBTable;
    QTableView *cxGriddbgrDataCardView;
    QTabWidget *cxPacoData;
    QWidget *cxTabData;
    QWidget *cxTabForm;
    QWidget *paneTop;
    QComboBox *cxGroupBy;
    QToolBar *TBToolbar2;
    QMenu *popCxGrid;
    QMenu *popCxCardGrid;
    QMenu *tsbAdvOptions;
    TRKSGridClipbrdcx *rskGridClipbrd;

    // Options as read at creation.
    const TGridOptions &options() const { return m_options; }
    bool UseCalendar = true;
    bool UseRowNumber = false;

    void setDBestFit(bool on) { m_bestFit = on; }
    // The table "Record count" counts: "schema.table" as the table window sets it (split at
    // the first dot), or the two names apart. Empty: the action is disabled.
    void setDTABLENAME(const QString &name);
    void setTableName(const QString &schema, const QString &table);
    QString DTABLENAME() const;

    // Opens PgQuery (throws PgError) and shows its rows.
    void OpenDataSet();
    // Shows the current result of the bound dataset (after the host opened it).
    void DataSetChanged();
    // Rebuilds the columns from the dataset's fields with their editors.
    void GetDefaultColumns(const QString &DKeyField);
    // Opens the BLOB viewer on a column of the focused record (through the installed hook).
    void ShowBlobViewer(int column);
    using BlobViewerHook = std::function<void(TframeCxdbgrid &frame, int column)>;
    static void SetBlobViewerHook(BlobViewerHook hook);

    // The model row of the focused record (-1: none).
    int focusedRecord() const;
    int focusedColumn() const;
    void focusRecord(int row, int column = -1);

    QAction *DataSetFirst1, *DataSetPrior1, *DataSetNext1, *DataSetLast1, *DataSetInsert1, *DataSetDelete1,
        *DataSetEdit1, *DataSetPost1, *DataSetCancel1, *DataSetRefresh1;
    QAction *actExport, *actImport, *actViewReport, *actDesignReport, *actPrintReport;
    QAction *actExpCustomXML, *actExpCustomHTML, *actExpCustomExcel, *actExpText;
    QAction *actFullCollapse, *actFullExpand, *actColumnsCustomization, *actRestoreDefaultGridColumns, *actApplyBestFi;
    QAction *actSelectAllRecords, *actCopyCell, *actpasteCell, *actClearCell, *actCopyRowsToGrid, *actDeleteRecords,
        *actPasteRowToGrid, *actCopyAllRecordsToClip, *actrecordcounts;
    QAction *actFilter, *actSaveBookmark, *actGotoBookmark;
    // Cancels the reading of every record that a sort or filter waits for (Esc while it runs).
    QAction *actCancelFetch;
    // Shown on the grid's toolbar while it is busy, where no window around the grid offers
    // a Cancel of its own.
    QAction *actCancelBusy;
    // The busy state of the grid: the records a sort or filter needs are being read or
    // sorted, a record is being written, or the text of every record is being built for the
    // clipboard or a file.
    bool isFetchingAll() const;
    // The text of every record is being built (copy all, an export) on the grid's worker.
    bool isBuildingText() const { return m_textJob && m_textJob->isRunning(); }
    TGridTextJob *textJob() const { return m_textJob; }
    // Refuses (EGridError) what would drop or change the rows while their text is being built.
    void throwIfBuildingText() const;
    // A record is being written (Post, leaving an edited record, Delete, Delete records, Paste rows).
    bool isWriting() const;
    TGridWriter *writer() const { return m_writer; }
    // Posts the record being edited without waiting for the server, then calls `then`; with
    // nothing to post, calls it at once. A failure shows the error and keeps the edit (then
    // `failed` is called); a cancel keeps the edit too, silently.
    void PostThen(std::function<void()> then, std::function<void()> failed = nullptr);
    void setCancelButtonShown(bool on);
    // A record is in edit or insert state (an open cell editor hands its text over first).
    bool hasPendingEdit();
    // Before the grid goes: a new record nothing was typed into is dropped; true when an edited
    // record is left to write.
    bool hasEditToKeep();
    // Before a command replaces or drops the rows (a run by default): with an edited record,
    // asks whether to post it (then runs `then` once it is written; a failure keeps the edit
    // and runs nothing), discard it (then runs `then`) or stay (Cancel, the default: nothing
    // runs). Without one, runs `then` at once. Throws EGridError while a record is written.
    void SettlePendingEditThen(const QString &title, std::function<void()> then,
                               const PendingEditQuestion &question = {});
    // Before the grid's window closes or the program ends: an edited record is posted as
    // PostThen posts it, with the grid brought forward so that Esc cancels a write held by
    // another session's row lock; then `then` runs. A refused or cancelled post keeps the
    // edit and calls `stopped`. Without an edit to keep (hasEditToKeep), runs `then` at once.
    void PostEditBeforeClosingThen(std::function<void()> then, std::function<void()> stopped);
    // The same for several grids, one post after another (one statement at a time on the
    // connection): `then` runs once every edited record was written; the first refused or
    // cancelled post calls `stopped` and leaves the grids after it as they are.
    static void PostEditsBeforeClosingThen(const QList<TframeCxdbgrid *> &grids, std::function<void()> then,
                                           std::function<void()> stopped);
    // Shows the grid to the user: its document window activated, the pages holding it chosen
    // and the focus in its view, where its keys (Esc) reach it.
    void bringForward();

    // Handlers (each shows its failures).
    void actExportExecute();
    void actImportExecute();
    void actViewReportExecute();
    void actDesignReportExecute();
    void actPrintReportExecute();
    void actExpCustomXMLExecute();
    void actExpCustomHTMLExecute();
    void actExpCustomExcelExecute();
    void actExpTextExecute();
    void actColumnsCustomizationExecute();
    void actRestoreDefaultGridColumnsExecute();
    void actApplyBestFiExecute();
    void actSelectAllRecordsExecute();
    void actCopyCellExecute();
    void actpasteCellExecute();
    void actClearCellExecute();
    void actCopyRowsToGridExecute();
    void actDeleteRecordsExecute();
    void actPasteRowToGridExecute();
    void actCopyAllRecordsToClipExecute();
    void actrecordcountsExecute();

    // Dataset actions.
    void DataSetInsert();
    void DataSetDelete();
    void DataSetEdit();
    void DataSetPost();
    void DataSetCancel();
    void DataSetRefresh();

    // The text "Copy all records to clipboard" writes (every record); `uncutCells` receives
    // the cells it could not carry whole.
    QString AllRecordsText(QStringList *uncutCells = nullptr);
    // What the exports and reports write: the shown columns in their order, every record in
    // the view's order with every group expanded.
    GridExportSource viewSource();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    void createViews();
    void createMenus();
    void createBusyState();
    static constexpr int kGridWindow = 50;   // the records shown at first and added per scroll
    void applyOptions();
    void updateActions();
    void scheduleKeyLookUp();
    void onCurrentChanged(const QModelIndex &current, const QModelIndex &previous);
    // Asks the file, reads every record, then writes the file on the grid's worker.
    using FileWork = std::function<void(const QString &path, const GridExportSource &source, GridJobControl &control)>;
    void customExport(const QString &title, const QString &extension, const QString &filter, const QString &name,
                      const FileWork &write, std::function<void()> written = nullptr);
    bool handleClipboardKey(QKeyEvent *event, QObject *watched);
    QAbstractItemView *focusedGrid() const;
    void attachViewModel(QAbstractItemModel *model);
    void updateGroupSpans();
    void showGrouping(int column);
    void showGroupChoice();   // the "Group by" box shows the grouping in force
    void insertRecordAtEnd();
    QModelIndex viewIndexOf(const QModelIndex &sourceIndex) const;
    QVector<int> recordsInViewOrder();

    TGridOptions m_options;
    TGridDataModel *m_model;
    TGridSortFilterProxy *m_proxy;
    TGridGroupProxy *m_group;
    TGridCardModel *m_cardModel;
    bool m_bestFit = false;
    QString m_countSchema, m_countTable;
    int m_bookmark = -1;
    QString m_shownStatement;
    int m_resultNumber = 0;
    QMetaObject::Connection m_keyLookUp;
    PgAsyncRun *m_fetchRun;
    TGridWriter *m_writer;
    QString ownerCaption() const;
    // Runs the writes; false when they could not start (the error was shown).
    bool runWrites(QVector<TGridWriter::Step> steps, TGridWriter::Done done);
    // A close of the frame's window waits for an edited record to be written (see the .cpp).
    void postBeforeWindowCloses();
    void deleteRecords(const QVector<int> &rows);
    void pasteRecords(const QVector<ImportRecord> &records);
    // Runs `command` once every record of the result has arrived: at once when they have,
    // else after the rest was read through the grid's runner, under the busy state (Esc and
    // Cancel stop the reading; the command then does not run and `notRun` is called). Throws
    // PgError when the reading cannot start, e.g. while the grid still reads or writes.
    void fetchAllThen(std::function<void()> then, std::function<void()> notRun = nullptr);
    void startRecordCount(PgConnection *connection);
    // The header's sort mark shows the running or last sort (without sorting again).
    void showSortIndicator();
    void busyChanged();
    // The text job: builds the text of `records` records on the worker (reading rows that stay
    // unchanged meanwhile: the grid is busy, and a reset or a drop of the rows stops it first),
    // then calls `finished`; a failure is shown, a cancel says nothing.
    void createTextJob();
    void startTextJob(qint64 records, TGridTextJob::Work work, std::function<void()> finished);
    void showTextProgress();
    TGridTextJob *m_textJob = nullptr;
    QLabel *lblBusyProgress = nullptr;
    bool m_cancelButtonShown = true;
    QAbstractItemView::EditTriggers m_editTriggers, m_cardEditTriggers;
};

} // namespace qv
