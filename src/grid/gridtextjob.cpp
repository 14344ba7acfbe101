/*
 * Runs one record-text job on an OwnedThread while the window keeps its event loop. start gives
 * the worker fresh shared GridJobControl and Outcome objects, and the worker fills Outcome from
 * whatever work throws. finished then reports that Outcome through the stored Done, and a QTimer
 * emits progressed in the meantime.
 */
#include "gridtextjob.h"

namespace qv {

namespace {
constexpr int kProgressIntervalMs = 200;
}

TGridTextJob::TGridTextJob(QObject *parent) : QObject(parent)
{
    m_progressTimer.setInterval(kProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &TGridTextJob::progressed);
}

TGridTextJob::~TGridTextJob()
{
    // The blocker keeps runningChanged, emitted from endJob, from reaching receivers while this
    // object is being destroyed.
    const QSignalBlocker quiet(this);
    cancelAndWait();
}

void TGridTextJob::start(qint64 records, Work work, Done done)
{
    Q_ASSERT(!isRunning());
    m_control = std::make_shared<GridJobControl>();
    m_outcome = std::make_shared<Outcome>();
    m_done = std::move(done);
    m_total = records;
    m_worker.start(
        this,
        [control = m_control, outcome = m_outcome, work = std::move(work)] {
            try {
                work(*control);
            } catch (const GridJobCancelled &) {
                outcome->cancelled = true;
            } catch (const std::exception &e) {
                outcome->failure = QString::fromUtf8(e.what());
            } catch (...) {
                outcome->failure = QStringLiteral("The text of the records could not be built");
            }
        },
        [this] { finished(); });
    m_progressTimer.start();
    emit runningChanged();
    emit progressed();
}

void TGridTextJob::cancel()
{
    if (m_control)
        m_control->requestCancel();
}

void TGridTextJob::cancelAndWait()
{
    if (!m_worker.isRunning())
        return;
    m_control->requestCancel();
    m_worker.waitAndRelease();
    m_done = nullptr;
    endJob();
}

void TGridTextJob::finished()
{
    // Done and the outcome are taken out before endJob and the callback, so a callback that calls
    // start again sets fresh members without touching these.
    const Done done = std::move(m_done);
    const Outcome outcome = *m_outcome;
    endJob();
    if (done)
        done(outcome.cancelled, outcome.failure);
}

void TGridTextJob::endJob()
{
    m_progressTimer.stop();
    emit runningChanged();
}

} // namespace qv
