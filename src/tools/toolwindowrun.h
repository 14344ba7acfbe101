#pragma once
#include "platform/db/pgtoolrun.h"

#include <QObject>
#include <functional>

class QDialog;

namespace qv {

// The run of a long tool's window (export, clone, transfer, the two synchronisation wizards),
// and what every such window does with it:
// - start() runs the work on a worker thread and shows the running state;
// - cancel() (the window's Cancel and Esc) stops a run and keeps the window;
// - closing the window never waits for a run: the run is cancelled, the window stays up (its
//   controls off) and closes once the run has ended, with nothing more to say unless it failed;
// - when the object goes (declare it as the window's last member, so it goes first), a run
//   still going is cancelled and waited for before anything it may read is destroyed.
class ToolWindowRun : public QObject {
    Q_OBJECT
public:
    using Ended = std::function<void(PgToolRun::Outcome outcome, const QString &failure)>;

    // `setRunning` shows whether a run goes on; `ended` takes a run's end while the window stays
    // (after setRunning(false)). Both run on the window's thread.
    ToolWindowRun(QDialog *window, std::function<void(bool running)> setRunning, Ended ended);
    ~ToolWindowRun() override;

    PgToolRun *run() const { return m_run; }
    bool isRunning() const { return m_run->isRunning(); }
    void start(PgToolRun::Work work);
    // Stops a run going on; false when there is none (the caller then does what Cancel does
    // when idle).
    bool cancel();
    // The window was closed while its run went on: it closes once the run has ended.
    bool closesWhenEnded() const { return m_closeWhenEnded; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void takeEnd(PgToolRun::Outcome outcome, const QString &failure);

    QDialog *m_window;
    PgToolRun *m_run;
    std::function<void(bool)> m_setRunning;
    Ended m_ended;
    bool m_closeWhenEnded = false;
};

} // namespace qv
