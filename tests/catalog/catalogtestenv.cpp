#include "catalogtestenv.h"

#include "platform/db/pgquote.h"
#include "platform/db/pgscript.h"
#include "platform/store/atomicfile.h"

namespace qv::test {

PgConnectParams catalogParams(bool superUser, const QString &database)
{
    const PgServer s = pgServer();
    PgConnectParams p;
    p.host = s.host;
    p.port = s.port;
    p.dbname = database;
    p.user = superUser ? s.superUser : s.appUser;
    p.password = superUser ? s.superPassword : s.appPassword;
    p.connectTimeout = 10;
    return p;
}

std::unique_ptr<PgConnection> connectTo(const QString &database, bool superUser)
{
    auto c = std::make_unique<PgConnection>();
    c->open(catalogParams(superUser, database));
    return c;
}

void recreateDatabase(const QString &database)
{
    auto admin = connectTo(QStringLiteral("postgres"), true);
    admin->executeCommand(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quoteIdent(database)));
    admin->executeCommand(
        QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(quoteIdent(database), quoteIdent(pgServer().appUser)));
}

void runScript(PgConnection &connection, const QString &script)
{
    PgScript runner(&connection);
    runner.setSQL(script);
    runner.execute();
}

QString catalogDatabase()
{
    static const QString name = [] {
        const QString db = QStringLiteral("qvt_catalog");
        recreateDatabase(db);
        auto super = connectTo(db, true);
        runScript(*super, QString::fromUtf8(readWholeFile(fixturePath(QStringLiteral("catalog.sql")))));
        return db;
    }();
    return name;
}

} // namespace qv::test
