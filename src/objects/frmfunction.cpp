/*
 * Builds the property window of one function: the source and dependency pages come from
 * TformObjectSource, plus an execution page and a five-panel status bar. On the execution page the
 * tree lists the function's parameters from PgStoredProc; Run SQL copies the edited tree values
 * into the parameters, executes into the result grid's query, copies returned values back into the
 * tree and shows the elapsed time. Parameters are listed once, when the tree is first needed.
 * Caret and text changes in the SQL editor refresh the line, column and insert-mode panels.
 */
#include "frmfunction.h"

#include "fradependencies.h"
#include "objectdialog.h"
#include "pgstoredproc.h"

#include "catalog/catalogaccess.h"
#include "catalog/catalogddl.h"
#include "catalog/querytier.h"
#include "common/guard.h"
#include "common/iformppal.h"
#include "editor/fraecsql.h"
#include "grid/fracxdbgrid.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace qv {

namespace {

// The words the DataType editor offers; the tree shows FieldTypeName of each parameter's type,
// which the combo box must find for the current entry to be selected.
const QStringList kDataTypeWords = {"String", "Integer", "Float", "Date",     "Cursor",
                                    "Blob",   "Memo",    "TimeStamp", "Unknown"};
const QStringList kDirectionWords = {"IN", "OUT", "IN/OUT"};
const QString kResultName = QStringLiteral("RESULT");

// The editors of the parameter tree: fixed lists for the data type and the direction, text
// for the value; the name and the size are read-only and Null is a check box.
class ParamTreeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Columns without a case return no editor, which keeps Name, Null and Size from being
        // edited as text; Null is toggled through its check box.
        switch (index.column()) {
        case TformFunction::colDataType: return listEditor(parent, kDataTypeWords);
        case TformFunction::colType: return listEditor(parent, kDirectionWords);
        case TformFunction::colValue: return QStyledItemDelegate::createEditor(parent, option, index);
        default: return nullptr;
        }
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // findText returns -1 for text not in the list, which leaves the combo box with no current
        // entry.
        if (auto *list = qobject_cast<QComboBox *>(editor))
            list->setCurrentIndex(list->findText(index.data().toString()));
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *list = qobject_cast<QComboBox *>(editor))
            model->setData(index, list->currentText());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    static QWidget *listEditor(QWidget *parent, const QStringList &words)
    {
        auto *list = new QComboBox(parent);
        list->addItems(words);
        return list;
    }
};

// Text types take an empty value as the empty text; for any other type an empty value
// means NULL (it has no empty form).
bool takesEmptyText(FieldType type) { return type == FieldType::ftString || type == FieldType::ftMemo; }

// Milliseconds as seconds with up to 15 significant digits: 1500 gives "1.5", 2000 gives "2".
QString secondsText(qint64 milliseconds) { return QString::number(double(milliseconds) / 1000.0, 'g', 15); }

} // namespace

TformFunction::TformFunction(QWidget *, const QString &, const QString &inDSchema, const QString &inDObject,
                             PgConnection *, const QString &Iniod)
    : TformObjectSource(QStringLiteral("cxPacoFunction"), inDSchema, inDObject, true)
{
    setObjectName(QStringLiteral("formFunction"));
    cxPacoFunction = pageControl();
    stprExecute = new PgStoredProc(this);
    stprExecute->setObjectName(QStringLiteral("stprExecute"));
    cxPacoFunction->addTab(createExecutionPage(), QStringLiteral("&Execution"));
    createStatusBar();

    FormCreate();
    // Without an oid the function is looked up by its lower-cased schema and name; the DDL call
    // then uses that oid and whether the schema is a system schema.
    setDoid(Iniod.isEmpty() ? GetFunctionOid(inDSchema.toLower(), inDObject.toLower()) : Iniod);
    setSourceText(GetFunctionDDL(inDSchema, inDObject, formppal && formppal->isSystemSchema(inDSchema), Doid()));
    // Panel 2 shows the function's name; panels 0 and 1 carry the caret and mode, panel 3 the
    // execution time.
    setStatusText(2, inDObject);
    ApplyDependencyCharset(fraRef);

    connect(cxPacoFunction, &QTabWidget::currentChanged, this, [this] { guarded([&] { cxPacoFunctionChange(); }); });
    connect(buExecute, &QPushButton::clicked, this, [this] { guarded([&] { buExecuteClick(); }); });
    connect(fraSQL->SynecSQL, &QsciScintilla::cursorPositionChanged, this,
            [this] { guarded([&] { fraSQLSynecSQLCaretPosChanged(); }); });
    connect(fraSQL->SynecSQL, &QsciScintilla::textChanged, this, [this] { guarded([&] { fraSQLSynecSQLChange(); }); });
}

QWidget *TformFunction::createExecutionPage()
{
    auto *page = new QWidget(cxPacoFunction);
    page->setObjectName(QStringLiteral("tabExecution"));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    paneExec = new QWidget(page);
    paneExec->setObjectName(QStringLiteral("paneExec"));
    auto *execLayout = new QVBoxLayout(paneExec);
    execLayout->setContentsMargins(0, 0, 0, 0);
    dxtrData = new QTreeWidget(paneExec);
    dxtrData->setObjectName(QStringLiteral("dxtrData"));
    dxtrData->setRootIsDecorated(false);
    dxtrData->setSortingEnabled(false);
    dxtrData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dxtrData->setEditTriggers(QAbstractItemView::AllEditTriggers);
    dxtrData->setItemDelegate(new ParamTreeDelegate(dxtrData));
    dxtrData->setHeaderLabels({"Name", "DataType", "Type", "Value", "Null", "Size"});
    // Widths follow the logical column order of the header labels.
    const int widths[] = {150, 100, 60, 200, 60, 70};
    for (int column = 0; column < 6; ++column)
        dxtrData->setColumnWidth(column, widths[column]);
    QHeaderView *header = dxtrData->header();
    // Only the visual order changes; the col constants stay logical indexes, so every read and
    // write by column is unaffected.
    header->moveSection(header->visualIndex(colValue), 5);   // shown: Name, DataType, Type, Null, Size, Value
    execLayout->addWidget(dxtrData);
    buExecute = new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("Run SQL"), paneExec);
    buExecute->setObjectName(QStringLiteral("buExecute"));
    buExecute->setToolTip(QStringLiteral("Play SQL Statment"));
    execLayout->addWidget(buExecute, 0, Qt::AlignLeft);

    fraData = new TframeCxdbgrid(page);
    fraData->setObjectName(QStringLiteral("fraData"));
    dasoSP = fraData->DataSource1;
    dasoSP->setDataSet(fraData->PgQuery);

    cxSplitter1 = new QSplitter(Qt::Vertical, page);
    cxSplitter1->setObjectName(QStringLiteral("cxSplitter1"));
    cxSplitter1->addWidget(paneExec);
    cxSplitter1->addWidget(fraData);
    // Extra height on resize goes to the result grid, not the parameter tree.
    cxSplitter1->setStretchFactor(1, 1);
    pageLayout->addWidget(cxSplitter1);
    return page;
}

void TformFunction::createStatusBar()
{
    stbaSQL = new QStatusBar(this);
    stbaSQL->setObjectName(QStringLiteral("stbaSQL"));
    stbaSQL->setSizeGripEnabled(false);
    // The order of these widths fixes the panel indexes used by setStatusText.
    for (int width : {80, 100, 120, 180, 50}) {
        auto *panel = new QLabel(stbaSQL);
        panel->setObjectName(QStringLiteral("stbaSQLPanel%1").arg(m_panels.size()));
        panel->setMinimumWidth(width);
        stbaSQL->addWidget(panel);
        m_panels << panel;
    }
    mainLayout()->addWidget(stbaSQL);
}

// QList::value gives nullptr for an index out of range, so a missing panel reads as empty and
// setStatusText ignores it.
QString TformFunction::statusText(int panel) const { return m_panels.value(panel) ? m_panels[panel]->text() : QString(); }

void TformFunction::setStatusText(int panel, const QString &text)
{
    if (QLabel *label = m_panels.value(panel))
        label->setText(text);
}

void TformFunction::cxPacoFunctionChange()
{
    QWidget *page = cxPacoFunction->currentWidget();
    // The dependency page only needs pageChanged; the parameter listing below is skipped for it.
    if (page == fraRef) {
        pageChanged();
        return;
    }
    // The tree is filled only while empty, so parameters are fetched once per window.
    if (cxPacoFunction->currentIndex() == 2 && dxtrData->topLevelItemCount() == 0)
        listParameters();
}

void TformFunction::listParameters()
{
    stprExecute->setConnection(formppal ? formppal->PgConn : nullptr);
    stprExecute->setProcOid(Doid());
    // The connection and oid are set before the check; with an empty oid listing stops with an
    // error naming schema and function.
    if (Doid().isEmpty())
        throw PgError(QStringLiteral("The function %1.%2 was not found in the catalog").arg(DSchema(), DObjName()));
    stprExecute->prepare();
    for (const PgProcParam &param : stprExecute->params()) {
        auto *node = new QTreeWidgetItem(dxtrData);
        // Editable and user-checkable so the delegate's editors and the Null check box work on
        // each row.
        node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        node->setText(colName, param.name);
        node->setText(colDataType, FieldTypeName(param.dataType));
        node->setText(colType, PgStoredProc::directionWord(param.direction));
        node->setCheckState(colNull, Qt::Unchecked);
        node->setText(colSize, QString::number(param.size));
    }
}

void TformFunction::treeIntoParameters()
{
    for (int i = 0; i < dxtrData->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *node = dxtrData->topLevelItem(i);
        // The RESULT row is the return value and is never sent; rows whose name matches no
        // parameter are skipped too.
        if (node->text(colName) == kResultName)
            continue;
        PgProcParam *param = stprExecute->findParam(node->text(colName));
        if (!param)
            continue;
        const QString value = node->text(colValue);
        // A checked Null, or an empty value for a non-text type, sends NULL: an empty Integer is
        // NULL, an empty String is the empty text.
        if (node->checkState(colNull) == Qt::Checked || (value.isEmpty() && !takesEmptyText(param->dataType)))
            param->value.reset();
        else
            param->value = value.isNull() ? QStringLiteral("") : value;
        // Non-numeric Size text gives 0.
        param->size = node->text(colSize).toInt();
    }
}

void TformFunction::parametersIntoTree()
{
    const QVector<PgProcParam> &params = stprExecute->params();
    // Rows are matched by name, not position, and only as far as both the parameters and the rows
    // go.
    for (int i = 0; i < params.size() && i < dxtrData->topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = dxtrData->topLevelItem(i);
        const PgProcParam *param = stprExecute->findParam(node->text(colName));
        if (!param)
            continue;
        node->setText(colValue, param->value.value_or(QString()));
        // A parameter without a value shows an empty value with Null checked.
        node->setCheckState(colNull, param->value ? Qt::Unchecked : Qt::Checked);
        node->setText(colSize, QString::number(param->size));
    }
}

void TformFunction::showResult()
{
    // The data source is pointed at the query again and the grid's columns rebuilt from what the
    // query now holds.
    dasoSP->setDataSet(fraData->PgQuery);
    fraData->GetDefaultColumns(QString());
}

void TformFunction::buExecuteClick()
{
    // Running before the execution page was opened lists the parameters first, which can fail if
    // the function is not found.
    if (dxtrData->topLevelItemCount() == 0)
        listParameters();
    qint64 elapsed = 0;
    {
        // The wait cursor lasts until the end of this block, before the status text is set.
        WaitCursor wait;
        treeIntoParameters();
        // Only the execute call is timed; copying values to and from the tree is outside it.
        QElapsedTimer timer;
        timer.start();
        try {
            stprExecute->execute(*fraData->PgQuery);
        } catch (...) {
            showResult();   // the grid shows what the failed call left: nothing
            // The error is rethrown after the grid is refreshed, so the elapsed time is not shown
            // for a failed run.
            throw;
        }
        elapsed = timer.elapsed();
        parametersIntoTree();
        showResult();
    }
    setStatusText(3, QStringLiteral("SQL Executed : ") + secondsText(elapsed) + QStringLiteral(" secs"));
}

void TformFunction::updateCaretPanels()
{
    int line = 0, column = 0;
    fraSQL->SynecSQL->getCursorPosition(&line, &column);
    setStatusText(0, QString::asprintf("  %d: %d", column, line));
    setStatusText(1, fraSQL->SynecSQL->overwriteMode() ? QStringLiteral("Overwrite") : QStringLiteral("Insert"));
}

// Caret moves and text changes both refresh the same two panels.
void TformFunction::fraSQLSynecSQLCaretPosChanged() { updateCaretPanels(); }
void TformFunction::fraSQLSynecSQLChange() { updateCaretPanels(); }

} // namespace qv
