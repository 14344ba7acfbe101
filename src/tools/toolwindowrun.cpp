/*
 * Binds a PgToolRun to its dialog. start() and cancel() pass through to the run; an event filter
 * on the dialog turns a close during a run into a cancel; the run's finished signal reaches
 * takeEnd, which either reports the end to the owner or completes the deferred close. The flag
 * m_closeWhenEnded is the state the filter and takeEnd share.
 */
#include "toolwindowrun.h"

#include "common/frmerrormanagerex.h"
#include "common/guard.h"

#include <QCloseEvent>
#include <QDialog>

namespace qv {

ToolWindowRun::ToolWindowRun(QDialog *window, std::function<void(bool running)> setRunning, Ended ended)
    : QObject(window), m_window(window), m_run(new PgToolRun(this)), m_setRunning(std::move(setRunning)),
      m_ended(std::move(ended))
{
    connect(m_run, &PgToolRun::finished, this,
            [this](PgToolRun::Outcome outcome, const QString &failure) { guarded([&] { takeEnd(outcome, failure); }); });
    window->installEventFilter(this);
}

ToolWindowRun::~ToolWindowRun()
{
    m_window->removeEventFilter(this);
    // With finished blocked, takeEnd cannot run on a dialog that is being destroyed while
    // cancelAndWait waits for the worker.
    const QSignalBlocker quiet(m_run);   // the window is going: no end is reported to it
    m_run->cancelAndWait();
}

void ToolWindowRun::start(PgToolRun::Work work)
{
    m_run->start(std::move(work));
    m_setRunning(true);
}

bool ToolWindowRun::cancel()
{
    if (!m_run->isRunning())
        return false;
    m_run->cancel();
    return true;
}

bool ToolWindowRun::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && m_run->isRunning()) {
        m_closeWhenEnded = true;
        // The dialog stays open but disabled, so nothing starts another run before this one ends.
        m_window->setEnabled(false);
        m_run->cancel();
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ToolWindowRun::takeEnd(PgToolRun::Outcome outcome, const QString &failure)
{
    m_setRunning(false);
    // Clearing the flag here means a later run on the same window reports its end normally.
    if (!std::exchange(m_closeWhenEnded, false)) {
        m_ended(outcome, failure);
        return;
    }
    m_window->setEnabled(true);
    if (outcome == PgToolRun::Outcome::Failed)
        ShowErrorDialog(failure);   // closed meanwhile, but what failed is still said
    m_window->close();
}

} // namespace qv
