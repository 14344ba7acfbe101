#pragma once
#include "platform/db/pgconnection.h"
#include "support/testenv.h"

#include <memory>

namespace qv::test {

// Parameters for the test server as the superuser or the application role.
PgConnectParams catalogParams(bool superUser, const QString &database);

// A connection to a database of the test server.
std::unique_ptr<PgConnection> connectTo(const QString &database, bool superUser = false);

// Drops (forcing out other sessions) and creates a database owned by the application role.
void recreateDatabase(const QString &database);

// Runs a script through the layer's script runner; throws on the first failure.
void runScript(PgConnection &connection, const QString &script);

// The catalog fixture database (tests/fixtures/catalog.sql), built once per run.
QString catalogDatabase();

// The two schemas of the fixture.
inline const QString kSchemaA = QStringLiteral("Tables");
inline const QString kSchemaB = QStringLiteral("b \"q\"; s");

} // namespace qv::test
