#pragma once
#include "common/iformppal.h"
#include "grid/fracxdbgrid.h"
#include "platform/db/pgconnection.h"
#include "support/errordialogs.h"
#include "support/scriptedprompter.h"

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
