/*
 * Builds the shared catalog fixture once per process: a run-specific database is recreated and
 * then loaded from catalog.sql over a superuser connection.
 */
#include "catalogtestenv.h"

namespace qv::test {

QString catalogDatabase()
{
    static const QString name = [] {
        const QString db = qv::test::runDatabaseName(QStringLiteral("qvt_catalog"));
        recreateDatabase(db);
        auto super = connectTo(db, true);
        runFixture(*super, QStringLiteral("catalog.sql"));
        return db;
    }();
    return name;
}

} // namespace qv::test
