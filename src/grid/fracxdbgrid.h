#pragma once
#include "griddatamodel.h"
#include "gridexport.h"
#include "gridsortproxy.h"

#include <QFrame>
#include <QHeaderView>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

class QAction;
class QComboBox;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;

namespace qv {

class PgScript;
class TRKSGridClipbrdcx;
class TGridGroupProxy;

// Font charset of the grid for the editor charset name (exact, case-sensitive table; an
// account item such as "SHIFTJI  (Japanese shift-JIS characters)" is matched by its text
// up to the first blank). Any other name, the empty one included, gives 0.
int GridFontCharset(const QString &charsetName);

// The grid options, read from the options key each time a frame is created, in this order.
struct TGridOptions {
    bool AutoSearch = false;
    bool RowAutoHeight = false;
    bool GroupFootersAlways = false;
    bool GridMode = true;              // false: every record is fetched at once
    bool ColumnAutoWidth = false;
    bool CellHints = false;
    bool RowSizing = true;
    bool EnterNextCell = false;
    bool TabNextCell = false;
    bool FocusFirstCellOnNewRecord = false;
    bool StandardGroupRows = true;
    bool UseCalendar = true;
    int FontCharset = 0;
    bool UseRowNumber = false;
    int IndicatorWidth = 20;
};
TGridOptions ReadGridOptions();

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

// The indicator column: row numbers (from 0) in a framed cell of fixed width.
class TGridIndicator : public QHeaderView {
    Q_OBJECT
public:
    explicit TGridIndicator(QWidget *parent = nullptr);
    void setRowNumbers(bool on, int width);
    bool rowNumbers() const { return m_numbers; }
    int indicatorWidth() const { return m_width; }
    // The text of a row's cell ("" without row numbers): the record index, or in a grouped
    // view the record's position in its group (nothing on group rows).
    QString cellText(int logicalIndex) const;
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    bool m_numbers = false;
    int m_width = 20;
};

class TframeCxdbgrid;

// Column editors.
class TGridBlobDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `card`: on the card view a field is a row, not a column
    explicit TGridBlobDelegate(TframeCxdbgrid *frame, bool card = false);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *, const QModelIndex &) const override {}
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}

private:
    TframeCxdbgrid *m_frame;
    bool m_card;
};

class TGridMemoDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class TGridDateTimeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TGridDateTimeDelegate(bool calendar, QObject *parent);
    bool calendar() const { return m_calendar; }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    bool m_calendar;
};

// The table view of the grid.
class TGridTableView : public QTableView {
    Q_OBJECT
public:
    explicit TGridTableView(QWidget *parent = nullptr);
    bool incrementalSearch = false;
    bool enterNextCell = false;
    void keyboardSearch(const QString &search) override;
    TGridIndicator *indicator() const { return m_indicator; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    TGridIndicator *m_indicator;
};

// The card view's model: one row per field of the focused record.
class TGridCardModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TGridCardModel(QObject *parent = nullptr);
    void setSource(TGridDataModel *model);
    void setRecord(int row);
    int record() const { return m_row; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    QPointer<TGridDataModel> m_source;
    int m_row = -1;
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
    TGridCardModel *cardModel() const { return m_cardModel; }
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

    // The text "Copy all records to clipboard" writes (every record).
    QString AllRecordsText();
    // What the exports and reports write: the shown columns in their order, every record in
    // the view's order with every group expanded.
    GridExportSource viewSource();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    void createViews();
    void createMenus();
    void applyOptions();
    void updateActions();
    void onCurrentChanged(const QModelIndex &current, const QModelIndex &previous);
    void customExport(const QString &title, const QString &extension, const QString &filter, const QString &name,
                      const std::function<void(const QString &)> &write);
    bool handleClipboardKey(QKeyEvent *event, QObject *watched);
    QAbstractItemView *focusedGrid() const;
    void attachViewModel(QAbstractItemModel *model);
    void updateGroupSpans();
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
    int m_postingRow = -1;
};

} // namespace qv
