/*
 * Helpers that set up and query databases on the test server. Superuser work goes through a
 * connection to the "postgres" database, so the target database itself can be dropped. The fresh
 * and fixture variants keep function-local sets of the names this process has built, so each
 * database is made once per run. Queries bind their values as positional $n parameters.
 */
#include "pgtestdb.h"

#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"
#include "platform/db/pgscript.h"
#include "platform/store/atomicfile.h"

#include <QSet>
#include <QTest>

namespace qv::test {

PgConnectParams serverParams(bool superUser, const QString &database)
{
    const PgServer s = pgServer();
    PgConnectParams p;
    p.host = s.host;
    p.port = s.port;
    // An empty name selects the server's own test database.
    p.dbname = database.isEmpty() ? s.database : database;
    p.user = superUser ? s.superUser : s.appUser;
    p.password = superUser ? s.superPassword : s.appPassword;
    p.connectTimeout = 10;
    return p;
}

std::unique_ptr<PgConnection> connectTo(const QString &database, bool superUser)
{
    auto c = std::make_unique<PgConnection>();
    c->open(serverParams(superUser, database));
    return c;
}

namespace {

void dropDatabase(PgConnection &admin, const QString &database)
{
    // FORCE ends other sessions still connected to the database, which would otherwise make the
    // drop fail.
    admin.executeCommand(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quoteIdent(database)));
}

} // namespace

void recreateDatabase(const QString &database)
{
    auto admin = connectTo(QStringLiteral("postgres"), true);
    dropDatabase(*admin, database);
    admin->executeCommand(
        QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(quoteIdent(database), quoteIdent(pgServer().appUser)));
}

void dropRunDatabases()
{
    auto admin = connectTo(QStringLiteral("postgres"), true);
    // The name runDatabaseName builds from an empty base is matched as a substring; strpos > 0
    // keeps every name that contains it.
    const QStringList names = queryColumn(*admin, QStringLiteral("SELECT datname FROM pg_database WHERE strpos(datname, $1) > 0"),
                                          {runDatabaseName(QString())});
    for (const QString &database : names)
        dropDatabase(*admin, database);
    // Roles are dropped after the databases, since PostgreSQL refuses to drop a role that still
    // owns one.
    const QStringList roles = queryColumn(*admin, QStringLiteral("SELECT rolname FROM pg_roles WHERE strpos(rolname, $1) > 0"),
                                          {runDatabaseName(QString())});
    for (const QString &role : roles)
        admin->executeCommand(QStringLiteral("DROP ROLE IF EXISTS ") + quoteIdent(role));
}

QString freshDatabase(const QString &database)
{
    static QSet<QString> made;
    if (!made.contains(database)) {
        recreateDatabase(database);
        // The name is marked only after recreateDatabase returns, so a call that throws is tried
        // again on the next call.
        made.insert(database);
    }
    return database;
}

void buildFixtureDatabase(const QString &database, const QString &fixture, bool superUser)
{
    recreateDatabase(database);
    auto connection = connectTo(database, superUser);
    runFixture(*connection, fixture);
}

QString fixtureDatabase(const QString &database, const QString &fixture, bool superUser)
{
    static QSet<QString> built;
    // Keyed by database name alone: a later call with another fixture gets the first build
    // unchanged.
    if (!built.contains(database)) {
        buildFixtureDatabase(database, fixture, superUser);
        built.insert(database);
    }
    return database;
}

void runScript(PgConnection &connection, const QString &script)
{
    PgScript runner(&connection);
    runner.setSQL(script);
    runner.execute();
}

void runFixture(PgConnection &connection, const QString &name)
{
    QString script = QString::fromUtf8(readWholeFile(fixturePath(name)));
    // Every @run@ in the script becomes the run's role name, so the fixture's roles fall under
    // dropRunDatabases.
    script.replace(QStringLiteral("@run@"), runRoleName(QString()));
    runScript(connection, script);
}

QStringList queryColumn(PgConnection &connection, const QString &sql, const QStringList &params)
{
    PgQuery q(&connection);
    // With the check off, a colon in the SQL text is not read as a :name parameter.
    q.setParamCheck(false);
    q.setSQL(sql);
    q.setPositionalParams(params);
    q.open();
    QStringList values;
    for (; !q.eof(); q.next())
        values << q.fieldText(0);
    return values;
}

QString queryValue(PgConnection &connection, const QString &sql, const QStringList &params)
{
    // value(0) yields an empty string when no row came back.
    return queryColumn(connection, sql, params).value(0);
}

bool waitForRunningStatement(const QString &database, int pid, const QString &text)
{
    // Superuser, so pg_stat_activity shows the query text of other roles' backends.
    auto watcher = connectTo(database, true);
    // Polled for up to 30000 ms; true only once exactly one active row of that pid holds the text.
    return QTest::qWaitFor([&] {
        return queryValue(*watcher, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = $1::int AND "
                                                   "state = 'active' AND strpos(query, $2) > 0"),
                          {QString::number(pid), text}) == QLatin1String("1");
    }, 30000);
}

} // namespace qv::test
