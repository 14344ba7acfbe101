// The data grid frame's text job: copy all and the exports build the text of every record on a
// worker thread while the window stays alive, with the progress beside the grouping box and the
// busy state's Cancel.
#include "fracxdbgrid.h"

#include "common/frmerrormanagerex.h"
#include "common/guard.h"

#include <QAction>
#include <QApplication>
#include <QLabel>

namespace qv {

void TframeCxdbgrid::createTextJob()
{
    m_textJob = new TGridTextJob(this);
    connect(m_textJob, &TGridTextJob::runningChanged, this, [this] {
        lblBusyProgress->setVisible(m_textJob->isRunning());
        busyChanged();
    });
    connect(m_textJob, &TGridTextJob::progressed, this, [this] { showTextProgress(); });
    // the worker reads the model's rows: whatever would change or drop them waits until it stopped
    auto stop = [this] { m_textJob->cancelAndWait(); };
    connect(m_model, &TGridDataModel::rowsChanging, this, stop);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, stop);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, stop);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, stop);
}

void TframeCxdbgrid::showTextProgress()
{
    const QLocale locale;
    lblBusyProgress->setText(QStringLiteral("Writing records: ") + locale.toString(m_textJob->recordsDone()) +
                             QStringLiteral(" of ") + locale.toString(m_textJob->recordsTotal()));
}

void TframeCxdbgrid::startTextJob(qint64 records, TGridTextJob::Work work, std::function<void()> finished)
{
    m_textJob->start(records, std::move(work), [finished](bool cancelled, const QString &failure) {
        if (cancelled)
            return;
        if (!failure.isEmpty()) {
            ShowErrorDialog(failure);
            return;
        }
        if (finished)
            guarded(finished);
    });
}

void TframeCxdbgrid::throwIfBuildingText() const
{
    if (isBuildingText())
        throw EGridError(QStringLiteral("The records of the window \"") + ownerCaption() +
                         QStringLiteral("\" are still being copied or exported.\nWait for it to finish or cancel it "
                                        "there."));
}

} // namespace qv
