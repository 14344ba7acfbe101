// The data grid frame's writes: Post, leaving an edited record, Delete, Delete records and
// Paste rows run through the grid's writer, so the window stays alive while a statement waits.
#include "fracxdbgrid.h"

#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "dbclipimport.h"
#include "gridclipcx.h"
#include "gridviews.h"
#include "platform/ui/prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>

namespace qv {

namespace {

// The widget a close of the frame's window reaches first: the form inside an MDI child, or the
// top-level window.
QWidget *closingWidget(QWidget *frame)
{
    QWidget *widget = frame;
    while (!widget->isWindow() && widget->parentWidget() &&
           !qobject_cast<QMdiSubWindow *>(widget->parentWidget()))
        widget = widget->parentWidget();
    return widget;
}

// Holds the close of a window whose grid has an edited record: the record is written through
// the writer first, since a synchronous write when the frame goes could wait on another
// session's row lock with the whole program frozen and no way to cancel. The window closes
// once the record is written; a failed or cancelled write keeps the window and the edit.
class PendingEditCloseGuard : public QObject {
public:
    explicit PendingEditCloseGuard(TframeCxdbgrid *frame) : QObject(frame), m_frame(frame) {}

    void watch()
    {
        QWidget *closing = closingWidget(m_frame);
        if (closing == m_watched)
            return;
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = closing;
        closing->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close || watched != m_watched)
            return false;
        if (m_frame->isWriting()) {
            event->ignore();
            prompts().messageBox(QMessageBox::Information, m_frame->window()->windowTitle(),
                                 QStringLiteral("The records of this window are still being written. Wait for "
                                                "the writing to end, or cancel it with Escape, then close the "
                                                "window."),
                                 QMessageBox::Ok, QMessageBox::Ok);
            return true;
        }
        if (!m_frame->hasEditToKeep())
            return false;
        event->ignore();
        QPointer<QWidget> closing = m_watched;
        m_frame->PostEditBeforeClosingThen(
            [closing] {
                if (closing)
                    closing->close();
            },
            nullptr);
        return true;
    }

private:
    TframeCxdbgrid *m_frame;
    QPointer<QWidget> m_watched;
};

void postEditsOneAfterAnother(QList<QPointer<TframeCxdbgrid>> left, std::function<void()> then,
                              std::function<void()> stopped)
{
    while (!left.isEmpty() && !left.first())
        left.removeFirst();   // its window was closed meanwhile
    if (left.isEmpty()) {
        if (then)
            then();
        return;
    }
    TframeCxdbgrid *grid = left.takeFirst();
    grid->PostEditBeforeClosingThen([left, then, stopped] { postEditsOneAfterAnother(left, then, stopped); },
                                    stopped);
}

} // namespace

bool TframeCxdbgrid::hasEditToKeep()
{
    if (hasPendingEdit() && m_model->state() == TGridDataModel::State::Insert && !m_model->isModified())
        DataSetCancel();   // a new record nothing was typed into holds no edit to keep
    return hasPendingEdit();
}

void TframeCxdbgrid::PostEditBeforeClosingThen(std::function<void()> then, std::function<void()> stopped)
{
    if (!hasEditToKeep()) {
        if (then)
            then();
        return;
    }
    bringForward();
    PostThen(std::move(then), std::move(stopped));
}

void TframeCxdbgrid::PostEditsBeforeClosingThen(const QList<TframeCxdbgrid *> &grids, std::function<void()> then,
                                                std::function<void()> stopped)
{
    postEditsOneAfterAnother(QList<QPointer<TframeCxdbgrid>>(grids.begin(), grids.end()), std::move(then),
                             std::move(stopped));
}

void TframeCxdbgrid::bringForward()
{
    for (QWidget *widget = this; widget; widget = widget->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(widget->parentWidget());
        if (auto *tabs = qobject_cast<QTabWidget *>(stack ? stack->parentWidget() : nullptr))
            tabs->setCurrentWidget(widget);
        if (auto *sub = qobject_cast<QMdiSubWindow *>(widget)) {
            if (sub->isMinimized())
                sub->showNormal();
            if (sub->mdiArea())
                sub->mdiArea()->setActiveSubWindow(sub);
        }
        if (widget->isWindow() && !widget->isActiveWindow()) {
            widget->raise();
            widget->activateWindow();
        }
    }
    focusedGrid()->setFocus();
}

void TframeCxdbgrid::postBeforeWindowCloses()
{
    // the window is known once the frame is placed in it: looked up again when an edit begins
    auto *guard = new PendingEditCloseGuard(this);
    connect(m_model, &TGridDataModel::stateChanged, guard, [this, guard] {
        if (m_model->state() != TGridDataModel::State::Browse)
            guard->watch();
    });
}

QString TframeCxdbgrid::ownerCaption() const
{
    // the window the grid is part of: inside the main window that is its document window
    for (const QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (!w->windowTitle().isEmpty())
            return w->windowTitle();
    }
    return QStringLiteral("Data grid");
}

bool TframeCxdbgrid::isWriting() const { return m_writer && m_writer->isRunning(); }

bool TframeCxdbgrid::runWrites(QVector<TGridWriter::Step> steps, TGridWriter::Done done)
{
    // a statement on the connection waits for the records still arriving there: they are read
    // first, under the busy state, so the window stays alive; a cancelled read writes nothing
    return guarded([&] {
        fetchAllThen(
            [this, steps = std::move(steps), done] {
                try {
                    m_writer->run(m_model->connection(), steps, ownerCaption(), done);
                } catch (const std::exception &e) {
                    if (!done)
                        throw;
                    done(QString::fromUtf8(e.what()), false, 0);
                }
            },
            [done] {
                if (done)   // nothing was written; the reading's failure was shown, a cancel needs no word
                    done(QString(), false, 0);
            });
    });
}

void TframeCxdbgrid::PostThen(std::function<void()> then, std::function<void()> failed)
{
    if (m_model->state() == TGridDataModel::State::Browse) {
        if (then)
            then();
        return;
    }
    TGridWriter::Step step{[this] { return m_model->preparePost(); },
                           [this](const GridPendingWrite &write, const GridRow &returned) {
                               m_model->finishPost(write, returned);
                           }};
    const bool started = runWrites({step}, [this, then, failed](const QString &failure, bool, int) {
        if (!failure.isEmpty())
            ShowErrorDialog(failure);
        if (m_model->state() == TGridDataModel::State::Browse) {
            if (then)
                guarded([&] { then(); });
        } else if (failed) {
            failed();
        }
    });
    if (!started && failed)
        failed();
}

void TframeCxdbgrid::DataSetPost()
{
    // an open cell editor hands its text over first
    FinishCellEdit(cxGridDBTable);
    FinishCellEdit(cxGriddbgrDataCardView);
    PostThen(nullptr);
}

void TframeCxdbgrid::DataSetDelete()
{
    const int row = focusedRecord();
    if (row >= 0)
        deleteRecords({row});
}

void TframeCxdbgrid::deleteRecords(const QVector<int> &rows)
{
    QVector<TGridWriter::Step> steps;
    for (int row : rows) {
        steps.append({[this, row] { return m_model->prepareDelete(row); },
                      [this](const GridPendingWrite &write, const GridRow &) { m_model->finishDelete(write); }});
    }
    runWrites(steps, [this](const QString &failure, bool, int) {
        if (!failure.isEmpty())
            ShowErrorDialog(failure);
        if (cxGridDBTable->selectionModel())
            cxGridDBTable->selectionModel()->clearSelection();
    });
}

void TframeCxdbgrid::actPasteRowToGridExecute()
{
    if (QApplication::clipboard()->text().isEmpty())
        return;
    pasteRecords(ReadImportRecords(SplitClipboardLines(QApplication::clipboard()->text()), QLatin1Char('\t'), m_model));
}

void TframeCxdbgrid::pasteRecords(const QVector<ImportRecord> &records)
{
    if (records.isEmpty())
        return;
    QVector<TGridWriter::Step> steps;
    for (const ImportRecord &record : records) {
        steps.append({[this, record] { return std::optional<GridPendingWrite>(
                                           m_model->prepareInsertRecord(record.columns, record.values)); },
                      [this](const GridPendingWrite &write, const GridRow &returned) {
                          m_model->finishInsertRecord(write, returned);
                      }});
    }
    runWrites(steps, [records](const QString &failure, bool cancelled, int written) {
        if (!failure.isEmpty())
            ShowErrorDialog(ImportFailureMessage(failure, records.at(written), written));
        else if (cancelled && written < records.size())
            ShowErrorDialog(ImportFailureMessage(QStringLiteral("The paste was cancelled."), records.at(written), written));
    });
}

} // namespace qv
