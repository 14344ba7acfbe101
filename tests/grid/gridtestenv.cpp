/*
 * Builds the grid fixture database, connects to it, and provides GridMain, which while alive
 * serves as formppal and shares its connection through PgConn.
 */
#include "gridtestenv.h"

#include "platform/db/pgquery.h"
#include "support/pgtestdb.h"

#include <gtest/gtest.h>

namespace qv::test {

QString gridDatabase()
{
    return fixtureDatabase(qv::test::runDatabaseName(QStringLiteral("qvt_grid")), QStringLiteral("grid.sql"), false);
}

std::unique_ptr<PgConnection> gridConnection()
{
    return connectTo(gridDatabase());
}

GridMain::GridMain() : connection(gridConnection())
{
    PgConn = connection.get();
    // Saving the previous formppal lets the destructor restore it, so nested instances unwind in
    // reverse order.
    previous = formppal;
    formppal = this;
}

GridMain::~GridMain() { formppal = previous; }

QString GridMain::value(const QString &sql)
{
    PgQuery q(connection.get());
    q.setSQL(sql);
    q.open();
    return q.eof() ? QString() : q.fieldText(0);
}

void GridMain::exec(const QString &sql) { runScript(*connection, sql); }

} // namespace qv::test
