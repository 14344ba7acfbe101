#include "platform/db/pgtoolrun.h"

#include <QCoreApplication>
#include <QThread>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

using qv::PgToolJob;
using qv::PgToolRun;

namespace {

// Waits (bounded) on a worker thread until `flag` is set.
bool waitOnWorker(const std::atomic<bool> &flag)
{
    for (int i = 0; i < 2000 && !flag.load(); ++i)
        QThread::msleep(5);
    return flag.load();
}

} // namespace

// Past the cancel point the work does what cannot be undone (a file put in place): a cancel that
// comes afterwards is ignored and the run is reported as done, not as cancelled.
TEST(PgToolRun, ACancelAfterTheCancelPointLeavesTheRunSucceeded)
{
    PgToolRun run;
    std::atomic<bool> pastPoint{false}, cancelSent{false}, stillCancelled{true};
    run.start([&](PgToolJob &job) {
        job.passCancelPoint();
        pastPoint = true;
        waitOnWorker(cancelSent);
        stillCancelled = job.cancelled();
        job.checkCancelled();   // must not throw
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pastPoint.load(); }, 10000));
    run.cancel();
    cancelSent = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.isRunning(); }, 10000));
    EXPECT_EQ(run.outcome(), PgToolRun::Outcome::Succeeded) << run.failure().toStdString();
    EXPECT_FALSE(stillCancelled.load());
}

// Before the point the same cancel ends the run as cancelled.
TEST(PgToolRun, ACancelBeforeTheCancelPointCancelsTheRun)
{
    PgToolRun run;
    std::atomic<bool> started{false}, cancelSent{false};
    run.start([&](PgToolJob &job) {
        started = true;
        waitOnWorker(cancelSent);
        job.passCancelPoint();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 10000));
    run.cancel();
    cancelSent = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.isRunning(); }, 10000));
    EXPECT_EQ(run.outcome(), PgToolRun::Outcome::Cancelled);
}

// The end of a run that was cancelled and waited for is still queued when the next run starts:
// it must not be taken for the new run's end (which would wait for that run on the window's
// thread and report it finished while it goes on).
TEST(PgToolRun, AStaleEndAfterACancelIsNotTakenForTheNextRun)
{
    PgToolRun run;
    int finished = 0;
    PgToolRun::Outcome outcome = PgToolRun::Outcome::Failed;
    QObject::connect(&run, &PgToolRun::finished, &run, [&](PgToolRun::Outcome o, const QString &) {
        ++finished;
        outcome = o;
    });
    run.start([](PgToolJob &) {});
    run.cancelAndWait();   // its end is now queued, not yet delivered
    std::atomic<bool> release{false};
    run.start([&](PgToolJob &) { waitOnWorker(release); });
    QCoreApplication::processEvents();   // delivers the first run's end
    EXPECT_TRUE(run.isRunning());
    EXPECT_EQ(finished, 0);
    release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished > 0; }, 10000));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(outcome, PgToolRun::Outcome::Succeeded);
    EXPECT_FALSE(run.isRunning());
}
