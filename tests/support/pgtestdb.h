#pragma once
#include "platform/db/pgconnection.h"
#include "support/testenv.h"

#include <QStringList>
#include <memory>

namespace qv::test {

// Connection parameters for the test server, as the superuser or the application role,
// on `database` (empty = the test database).
PgConnectParams serverParams(bool superUser, const QString &database = QString());

// A connection to a database of the test server (empty = the test database).
std::unique_ptr<PgConnection> connectTo(const QString &database, bool superUser = false);

// Drops (forcing out other sessions) and creates a database owned by the application role.
void recreateDatabase(const QString &database);

// Drops every database and then every role whose name carries this run's suffix (see
// runDatabaseName).
void dropRunDatabases();

// `database`, made by recreateDatabase on its first call in this run; returns the name.
QString freshDatabase(const QString &database);

// Recreates `database` and runs tests/fixtures/<fixture> on it as the superuser or the
// application role.
void buildFixtureDatabase(const QString &database, const QString &fixture, bool superUser);

// `database` built by buildFixtureDatabase on its first successful call in this run; returns
// the name.
QString fixtureDatabase(const QString &database, const QString &fixture, bool superUser);

// Runs a script through the layer's script runner; throws on the first failure.
void runScript(PgConnection &connection, const QString &script);

// Runs the script tests/fixtures/<name> on the connection, with this run's suffix for @run@.
void runFixture(PgConnection &connection, const QString &name);

// The first column of every row; the text is sent as written (no :name parameters), values
// bound as $1, $2...
QStringList queryColumn(PgConnection &connection, const QString &sql, const QStringList &params = {});
// The first column of the first row ("" when there is none).
QString queryValue(PgConnection &connection, const QString &sql, const QStringList &params = {});
// Waits (bounded) until the server shows the backend `pid` running a statement that contains
// `text`, looking from a connection of its own to `database`.
bool waitForRunningStatement(const QString &database, int pid, const QString &text);

} // namespace qv::test
