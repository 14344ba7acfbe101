/*
 * Resolves this executable's per-run database name through freshDatabase and connects to it.
 */
#include "dbtestutil.h"

namespace qv::test {

QString ownDatabase() { return freshDatabase(qv::test::runDatabaseName(QStringLiteral("qvt_platform_db"))); }

std::unique_ptr<PgConnection> connectOwn(bool superUser) { return connectTo(ownDatabase(), superUser); }

} // namespace qv::test
