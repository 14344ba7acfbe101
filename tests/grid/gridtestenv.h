#pragma once
#include "common/iformppal.h"
#include "grid/fracxdbgrid.h"
#include "grid/gridsortproxy.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgconnection.h"
#include "support/errordialogs.h"
#include "support/scriptedprompter.h"

#include <QElapsedTimer>
#include <QPair>
#include <QString>
#include <QTest>
#include <memory>

namespace qv::test {

// The grid tests' database (tests/fixtures/grid.sql), built once per run.
QString gridDatabase();
std::unique_ptr<PgConnection> gridConnection();

// A main window stand-in with its connection to the grid database.
struct GridMain : IFormPpal {
    GridMain();
    ~GridMain() override;
    std::unique_ptr<PgConnection> connection;
    IFormPpal *previous = nullptr;
    // Runs a statement and returns the first value ("" without rows).
    QString value(const QString &sql);
    void exec(const QString &sql);
};

// Waits until `done` holds for as long as `progress` (a count of rows read, say) keeps moving:
// a busy machine only makes the wait longer; it fails when nothing moved for `stallMs`.
template <class Done, class Progress>
bool waitWhileProgressing(Done done, Progress progress, int stallMs = 120000)
{
    auto last = progress();
    QElapsedTimer still;
    still.start();
    while (!done()) {
        QTest::qWait(5);
        const auto now = progress();
        if (now != last) {
            last = now;
            still.restart();
        } else if (still.elapsed() > stallMs) {
            return done();
        }
    }
    return true;
}

// What moves while a grid reads every record and sorts them: the records read, then the sort.
inline QPair<qint64, bool> readProgress(TframeCxdbgrid &frame)
{
    return {frame.PgQuery->fetchedCount(), frame.proxy()->isSorting()};
}

// Waits (bounded) until the grid's writes have ended: Post and the other writes do not block.
inline bool writesSettled(TframeCxdbgrid &frame)
{
    return QTest::qWaitFor([&] { return !frame.isWriting(); }, 180000);
}

// Waits (bounded) until the grid's commands that need every record have read them and run:
// they read the rest of a result without blocking.
inline bool readSettled(TframeCxdbgrid &frame)
{
    return QTest::qWaitFor([&] { return !frame.isFetchingAll(); }, 180000);
}

} // namespace qv::test
