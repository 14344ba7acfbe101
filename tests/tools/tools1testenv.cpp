/*
 * Sets up the tools1 fixture database and a main-window object on a connection to it, which
 * records server notices in ServerMessages and replaces formppal until it is destroyed.
 */
#include "tools1testenv.h"

#include "support/pgtestdb.h"


namespace qv::test {

QString tools1Database()
{
    return fixtureDatabase(qv::test::runDatabaseName(QStringLiteral("qvt_tools1")), QStringLiteral("tools1.sql"), false);
}

Tools1Main::Tools1Main(bool superUser) : connection(connectTo(tools1Database(), superUser))
{
    PgConn = connection.get();
    QObject::connect(connection.get(), &PgConnection::notice, connection.get(),
                     [this](const QString &level, const QString &text) { ServerMessages.append(level + ": " + text); });
    // The replaced window is kept so the destructor can restore it; nested instances must be
    // destroyed in reverse order of creation.
    previous = formppal;
    formppal = this;
}

Tools1Main::~Tools1Main() { formppal = previous; }

QString Tools1Main::value(const QString &sql, const QStringList &params) { return queryValue(*connection, sql, params); }

void Tools1Main::exec(const QString &sql) { runScript(*connection, sql); }

} // namespace qv::test
