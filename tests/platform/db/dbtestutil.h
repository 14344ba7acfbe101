#pragma once
#include "platform/db/pgconnection.h"
#include "support/testenv.h"

#include <memory>

namespace qv::test {

// Connection parameters for the test server, as the superuser or the application role,
// on `database` (empty = the test database).
PgConnectParams serverParams(bool superUser, const QString &database = QString());

// The database of this test executable, created fresh (as the superuser, owned by the
// application role) on first use.
QString ownDatabase();

// A connection to this executable's own database.
std::unique_ptr<PgConnection> connectOwn(bool superUser = false);

} // namespace qv::test
