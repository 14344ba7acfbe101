#pragma once
#include "platform/db/pgtoolrun.h"
#include "support/pgtestdb.h"

#include <QTest>
#include <QTimer>

namespace qv::test {

// Waits (bounded) until a tool window's run has ended.
inline bool toolRunEnded(const PgToolRun *run)
{
    return QTest::qWaitFor([run] { return !run->isRunning(); }, 120000);
}

// Waits (bounded) until a statement on `database` waits for a lock another session holds
// (watched from outside any transaction, which would see the activity of one moment only).
inline bool waitForLockWaitOn(const QString &database)
{
    auto watcher = connectTo(QString());
    return QTest::qWaitFor(
        [&] {
            return queryValue(*watcher,
                              QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = $1 AND wait_event_type = 'Lock'"),
                              {database}) != u"0";
        },
        30000);
}

// Counts a short timer's ticks while a tool's run goes on: the window's event loop runs.
struct TicksWhileToolRuns {
    explicit TicksWhileToolRuns(const PgToolRun *run)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, run] { count += run->isRunning(); });
        timer.start(5);
    }
    QTimer timer;
    int count = 0;
};

} // namespace qv::test
