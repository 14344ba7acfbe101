// How long the event loop was held while a tool ran: a timer of this thread ticks every few
// milliseconds, and the longest gap between two ticks (or since the last one) is the answer.
#pragma once
#include "platform/db/pgtoolrun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace qv::bench {

class Heartbeat {
public:
    Heartbeat()
    {
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_sinceTick.start();
        m_timer.start();
    }
    // Stops it and returns the longest gap in milliseconds (this run's, not earlier ones').
    double stop()
    {
        tick();
        m_timer.stop();
        const double longest = m_longestMs;
        m_longestMs = 0;
        return longest;
    }
    int ticks() const { return m_ticks; }

private:
    void tick()
    {
        m_longestMs = std::max(m_longestMs, m_sinceTick.nsecsElapsed() / 1e6);
        m_sinceTick.start();
        ++m_ticks;
    }
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_longestMs = 0;
    int m_ticks = 0;
};

// Runs the event loop until `done()` holds (checked after every event batch). It sleeps
// between events as a window's loop does (the overload with a time limit would poll without
// sleeping, taking a core from the work it waits for).
template <typename Done>
void spinUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

struct Timed {
    double seconds = 0, blockMs = 0;
};

// Runs `work` synchronously on this thread with the heartbeat on: the event loop is held for
// all of it (a tool that still blocks the window).
template <typename Work>
Timed runOnTheLoop(Work work)
{
    Heartbeat heartbeat;
    QElapsedTimer clock;
    clock.start();
    heartbeat.start();
    work();
    return {clock.nsecsElapsed() / 1e9, heartbeat.stop()};
}

// Runs `work` as a tool's window does (a PgToolRun beside the event loop) and spins the loop
// until it ends; `failed` gets the failure's text when it did not succeed.
inline Timed runBesideTheLoop(const qv::PgToolRun::Work &work, QString *failed)
{
    qv::PgToolRun run;
    bool ended = false;
    QObject::connect(&run, &qv::PgToolRun::finished, [&](qv::PgToolRun::Outcome outcome, const QString &failure) {
        if (outcome != qv::PgToolRun::Outcome::Succeeded)
            *failed = failure.isEmpty() ? QStringLiteral("cancelled") : failure;
        ended = true;
    });
    Heartbeat heartbeat;
    QElapsedTimer clock;
    clock.start();
    heartbeat.start();
    run.start(work);
    spinUntil([&] { return ended; });
    return {clock.nsecsElapsed() / 1e9, heartbeat.stop()};
}

} // namespace qv::bench
