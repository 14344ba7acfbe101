// The data grid frame's clipboard commands and keys.
#include "fracxdbgrid.h"

#include "common/guard.h"
#include "dbclipimport.h"
#include "gridclipcx.h"
#include "platform/ui/prompts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTabWidget>

namespace qv {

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
    // text columns get the empty text, the others NULL (an empty text is no number, date or uuid);
    // knowing the column's table asks the server, after the records still arriving
    fetchAllThen([this, row, column] {
        m_model->updateTarget();
        m_model->setFieldValue(row, column, m_model->emptyIsText(column) ? GridValue(QString()) : GridValue());
    });
}

// Copying and deleting rows ask the server about the result's table: the records still
// arriving on the connection are read first.
void TframeCxdbgrid::actCopyRowsToGridExecute()
{
    fetchAllThen([this] {
        rskGridClipbrd->setDBGrid(cxGridDBTable);
        rskGridClipbrd->Copy();
    });
}

void TframeCxdbgrid::actDeleteRecordsExecute()
{
    fetchAllThen([this] {
        rskGridClipbrd->setDBGrid(cxGridDBTable);
        rskGridClipbrd->Cut();
    });
}

QString TframeCxdbgrid::AllRecordsText(QStringList *uncutCells)
{
    const GridExportSource source = viewSource();
    return ClipboardText(*m_model, source.columns, source.rows, uncutCells);
}

// The text is built on the grid's worker; the clipboard keeps what it held until the text is whole.
void TframeCxdbgrid::actCopyAllRecordsToClipExecute()
{
    if (!confirmYesNo(QStringLiteral("Confirm"),
                      QStringLiteral("All table records will be loaded in memory, this operation may \r\ntake some time")))
        return;
    fetchAllThen([this] {
        const GridExportSource source = viewSource();
        struct Built {
            QString text;
            QStringList uncut;
        };
        auto built = std::make_shared<Built>();
        auto work = [source, built](GridJobControl &control) {
            built->text = ClipboardText(*source.model, source.columns, source.rows, &built->uncut, &control);
        };
        startTextJob(source.rows.size(), work, [this, built] {
            QApplication::clipboard()->setText(built->text);
            if (!built->uncut.isEmpty())
                showWarning(actCopyAllRecordsToClip->text(), UncutCellsMessage(built->uncut));
        });
    });
}

void TframeCxdbgrid::actSelectAllRecordsExecute()
{
    fetchAllThen([this] { cxGridDBTable->selectAll(); });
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

} // namespace qv
