#include "dbtestutil.h"

#include "platform/db/pgquote.h"

namespace qv::test {

PgConnectParams serverParams(bool superUser, const QString &database)
{
    const PgServer s = pgServer();
    PgConnectParams p;
    p.host = s.host;
    p.port = s.port;
    p.dbname = database.isEmpty() ? s.database : database;
    p.user = superUser ? s.superUser : s.appUser;
    p.password = superUser ? s.superPassword : s.appPassword;
    p.connectTimeout = 10;
    return p;
}

QString ownDatabase()
{
    static const QString name = [] {
        const QString db = QStringLiteral("qvt_platform_db");
        PgConnection admin;
        admin.open(serverParams(true, QStringLiteral("postgres")));
        admin.executeCommand(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quoteIdent(db)));
        admin.executeCommand(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(quoteIdent(db), quoteIdent(pgServer().appUser)));
        return db;
    }();
    return name;
}

std::unique_ptr<PgConnection> connectOwn(bool superUser)
{
    auto c = std::make_unique<PgConnection>();
    c->open(serverParams(superUser, ownDatabase()));
    return c;
}

} // namespace qv::test
