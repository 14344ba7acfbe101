#pragma once
#include "connection/mainconnection.h"
#include "support/testenv.h"

namespace qv::test {

// The main connection's login as the test server's role without superuser rights.
inline TConnectParams appUserLogin(const QString &database)
{
    const PgServer pg = pgServer();
    TConnectParams params;
    params.Username = pg.appUser;
    params.Password = pg.appPassword;
    params.HostName = pg.host;
    params.Port = pg.port;
    params.DbName = database;
    return params;
}

} // namespace qv::test
