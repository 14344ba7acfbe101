/*
 * Copies, cuts, deletes and selects the records of a grid view whose model, reached through any
 * chain of proxy models, is a TGridDataModel. Each public command first calls checkReady, which
 * throws when no open result is behind the view or the view cannot select several rows, and then
 * holds m_status on the command's value while it runs. SelectedRows turns the view's selection
 * into model rows, and CopyText hands those rows and the copyable columns to ClipboardText.
 * Deletion goes to the caller's deleter when one is set, otherwise to the model row by row,
 * highest row first.
 */
#include "gridclipcx.h"

#include "common/guard.h"
#include "dbclipimport.h"
#include "griddatamodel.h"
#include "platform/ui/prompts.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>
#include <set>

namespace qv {

namespace {
// Sets the status when built and puts it back to gcsInactive when destroyed, so a command that
// throws still leaves the status inactive.
class StatusScope {
public:
    StatusScope(tGridClipbrdStatus &status, tGridClipbrdStatus now) : m_status(status) { m_status = now; }
    ~StatusScope() { m_status = gcsInactive; }

private:
    tGridClipbrdStatus &m_status;
};
} // namespace

TGridDataModel *GridSourceModel(const QAbstractItemView *view)
{
    if (!view)
        return nullptr;
    QAbstractItemModel *model = view->model();
    // Each proxy is unwrapped in turn, so a sort proxy over a filter proxy still reaches the grid
    // model; a final model that is not a TGridDataModel gives null.
    while (auto *proxy = qobject_cast<QAbstractProxyModel *>(model))
        model = proxy->sourceModel();
    return qobject_cast<TGridDataModel *>(model);
}

int GridSourceRow(const QModelIndex &viewIndex)
{
    // Maps the index through each proxy layer until it reaches a model that is not a proxy; the
    // result is -1 when the index turns invalid on the way or the final model is not a
    // TGridDataModel.
    QModelIndex index = viewIndex;
    while (index.isValid()) {
        auto *proxy = qobject_cast<const QAbstractProxyModel *>(index.model());
        if (!proxy)
            break;
        index = proxy->mapToSource(index);
    }
    return index.isValid() && qobject_cast<const TGridDataModel *>(index.model()) ? index.row() : -1;
}

TRKSGridClipbrdcx::TRKSGridClipbrdcx(QObject *parent) : QObject(parent) {}

bool TRKSGridClipbrdcx::IsDBGridReady() const
{
    TGridDataModel *model = GridSourceModel(m_view);
    return model && model->isActive() && !model->isReadOnly();
}

TGridDataModel *TRKSGridClipbrdcx::checkReady() const
{
    TGridDataModel *model = GridSourceModel(m_view);
    if (!model || !model->isActive())
        throw ERKSGridClipbrd(QStringLiteral("Grid not ready"));
    if (m_view->selectionMode() != QAbstractItemView::ExtendedSelection &&
        m_view->selectionMode() != QAbstractItemView::MultiSelection)
        throw ERKSGridClipbrd(QStringLiteral("Grid must support multiline selection"));
    return model;
}

QVector<int> TRKSGridClipbrdcx::SelectedRows() const
{
    // selectedIndexes gives one index per selected cell, so the set drops repeated rows and orders
    // view rows ascending; for example, cells at view rows 3, 1 and 3 under a sorting proxy that
    // maps 1 to 7 and 3 to 2 give [7, 2].
    std::set<int> viewRows;
    if (QItemSelectionModel *selection = m_view->selectionModel()) {
        for (const QModelIndex &i : selection->selectedIndexes())
            viewRows.insert(i.row());
        if (selection->currentIndex().isValid())
            viewRows.insert(selection->currentIndex().row());
    }
    QVector<int> rows;
    QAbstractItemModel *model = m_view->model();
    for (int r : viewRows) {
        const int source = GridSourceRow(model->index(r, 0));
        if (source >= 0)
            rows.append(source);
    }
    return rows;
}

QString TRKSGridClipbrdcx::CopyText(QStringList *uncutCells)
{
    TGridDataModel *model = checkReady();
    QVector<int> fields;
    const auto *table = qobject_cast<const QTableView *>(m_view.data());
    for (int c = 0; c < model->columnCount(); ++c) {
        if (!model->isBlobField(c) && !(table && table->isColumnHidden(c)))
            fields.append(c);
    }
    return ClipboardText(*model, fields, SelectedRows(), uncutCells);
}

bool TRKSGridClipbrdcx::copyToClipboard(const QString &caption, const QString &lead)
{
    QStringList uncut;
    QGuiApplication::clipboard()->setText(CopyText(&uncut));
    if (uncut.isEmpty())
        return true;
    showWarning(caption, lead.isEmpty() ? UncutCellsMessage(uncut) : lead + QStringLiteral("\n\n") + UncutCellsMessage(uncut));
    return false;
}

int TRKSGridClipbrdcx::Copy()
{
    // Called before the status scope, so a grid that is not ready throws while the status is still
    // untouched.
    checkReady();
    StatusScope scope(m_status, gcsCopying);
    WaitCursor wait;
    copyToClipboard(QStringLiteral("Copy rows to grid"));
    return 0;
}

int TRKSGridClipbrdcx::deleteSelected()
{
    TGridDataModel *model = GridSourceModel(m_view);
    QVector<int> rows = SelectedRows();
    if (model->rowCount() == 0 || rows.isEmpty())
        return 0;
    if (!confirmYesNo(QStringLiteral("Confirm"),
                      QString::number(rows.size()) + QStringLiteral(" record(s) will be deleted. Continue?")))
        return 0;
    // Highest row first: deleting row 5 before row 2 keeps row 2's number valid, which ascending
    // order would not.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    if (m_deleter) {
        m_deleter(rows);
        return 0;
    }
    const int before = model->rowCount();
    for (int row : rows) {
        try {
            model->deleteRow(row);
        } catch (const std::exception &e) {
            prompts().messageBox(QMessageBox::Critical, QStringLiteral("Error"), QString::fromUtf8(e.what()),
                                 QMessageBox::Ok, QMessageBox::Ok);
        }
    }
    if (m_view && m_view->selectionModel())
        m_view->selectionModel()->clearSelection();
    return before - model->rowCount();
}

int TRKSGridClipbrdcx::Cut()
{
    checkReady();
    StatusScope scope(m_status, gcsCutting);
    WaitCursor wait;
    // a row is deleted only when the clipboard holds all of it
    if (copyToClipboard(QStringLiteral("Delete records"),
                        QStringLiteral("No record was deleted: the clipboard would not hold them whole.")))
        deleteSelected();
    return 0;
}

int TRKSGridClipbrdcx::Delete()
{
    checkReady();
    StatusScope scope(m_status, gcsDeleting);
    WaitCursor wait;
    return deleteSelected();
}

int TRKSGridClipbrdcx::SelectAll()
{
    TGridDataModel *model = checkReady();
    if (m_allRecordsFirst && !model->allRowsShown()) {
        // The view is captured as a guarded pointer, so if it is destroyed before the remaining
        // records arrive, the selection is skipped.
        m_allRecordsFirst([view = m_view] {
            if (view)
                view->selectAll();
        });
        return 0;
    }
    StatusScope scope(m_status, gcsSelectingAll);
    WaitCursor wait;
    model->fetchAllRows();
    m_view->selectAll();
    return m_view->model()->rowCount();
}

} // namespace qv
