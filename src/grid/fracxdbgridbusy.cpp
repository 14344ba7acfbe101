// The data grid frame's busy state: reading every record, sorting and writing show it and can
// be cancelled, and a second command meanwhile is refused; the result's key is looked up once
// its records have arrived.
#include "fracxdbgrid.h"

#include "common/dropconnection.h"
#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "gridclipcx.h"
#include "platform/db/pgasyncrun.h"
#include "platform/db/pgconnection.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>

namespace qv {

// The grid's own runner reads the records a command needs; the clipboard's select-all and the
// sort and filter read through it too. Esc and the toolbar's Cancel stop whatever keeps the grid busy.
void TframeCxdbgrid::createBusyState()
{
    m_fetchRun = new PgAsyncRun(this);
    m_writer = new TGridWriter(this);
    rskGridClipbrd->setAllRecordsFirst([this](std::function<void()> then) { guarded([&] { fetchAllThen(then); }); });
    m_proxy->setFetchAllFirst([this](std::function<void()> then) {
        if (m_fetchRun->isRunning())
            return;   // a sort asked for again while its records are read
        // the records stay as they were when they cannot all be read: so does the header's sort mark
        auto keepSortMark = [this] { showSortIndicator(); };
        if (!guarded([&] { fetchAllThen(std::move(then), keepSortMark); }))
            keepSortMark();
    });
    actCancelFetch = new QAction(QStringLiteral("Cancel"), this);
    actCancelFetch->setObjectName(QStringLiteral("actCancelFetch"));
    actCancelFetch->setToolTip(QStringLiteral("Stop reading the records"));
    actCancelFetch->setShortcut(Qt::Key_Escape);
    actCancelFetch->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actCancelFetch->setEnabled(false);
    addAction(actCancelFetch);
    actCancelBusy = new QAction(QStringLiteral("Cancel"), this);
    actCancelBusy->setObjectName(QStringLiteral("actCancelBusy"));
    actCancelBusy->setToolTip(QStringLiteral("Stop reading, sorting, writing, copying or exporting the records"));
    actCancelBusy->setVisible(false);
    QAction *advanced = tsbAdvOptions->menuAction();
    TBToolbar2->insertAction(TBToolbar2->actions().contains(advanced) ? advanced : nullptr, actCancelBusy);
    for (QAction *a : {actCancelFetch, actCancelBusy}) {
        connect(a, &QAction::triggered, this, [this] {
            // A write the server has not stopped on the first cancel keeps the window from
            // closing and the connection busy: the way out is to drop the connection.
            if (m_writer->isRunning() && m_writer->cancelRequested()) {
                if (askToDropUnansweringConnection())
                    m_writer->dropConnection();
                return;
            }
            m_fetchRun->cancel();
            m_proxy->cancelSort();
            m_writer->cancel();
            m_textJob->cancel();
        });
    }
    createTextJob();
    connect(m_fetchRun, &PgAsyncRun::runningChanged, this, [this] { busyChanged(); });
    connect(m_writer, &TGridWriter::runningChanged, this, [this] { busyChanged(); });
    for (PgAsyncRun *run : {m_fetchRun, m_writer->runner()})
        connect(run, &PgAsyncRun::cancelFailed, this, [](const QString &message) { ShowErrorDialog(message); });
    connect(m_proxy, &TGridSortFilterProxy::sortingChanged, this, [this] { busyChanged(); });
    connect(m_proxy, &TGridSortFilterProxy::sortSettled, this, [this] { showSortIndicator(); });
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
    return m_fetchRun->isRunning() || m_proxy->isSorting() || (m_writer && m_writer->isRunning()) ||
           isBuildingText();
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
    cxGriddbgrDataCardView->setEditTriggers(busy ? QAbstractItemView::NoEditTriggers : m_cardEditTriggers);
    updateActions();
}

void TframeCxdbgrid::fetchAllThen(std::function<void()> then, std::function<void()> notRun)
{
    qv::PgQuery *query = m_model->query();
    PgConnection *connection = query ? query->connection() : nullptr;
    // one statement at a time: a command that needs every record waits for no other
    throwIfBuildingText();
    if (m_fetchRun->isRunning() || isWriting())
        throw PgError(connection && connection->isBusy() ? connection->busyMessage()
                                                         : QStringLiteral("A statement of this window is still running"));
    if (!query || query->fetchFinished()) {
        m_model->fetchAllRows();   // every record has arrived: this only shows them
        then();
        return;
    }
    m_fetchRun->fetchAll(query, ownerCaption(), [this, then, notRun](const std::optional<PgError> &failure) {
        if (failure) {
            if (!m_fetchRun->cancelRequested())
                ShowErrorDialog(QString::fromUtf8(failure->what()));
            if (notRun)
                guarded([&] { notRun(); });
            return;
        }
        guarded([&] {
            m_model->fetchAllRows();
            then();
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

} // namespace qv
