#include "objwin2testenv.h"

namespace qv::test {

ObjWin2Main::ObjWin2Main()
{
    connection = connectTo(fixtureDatabase(kObjWin2Db, QStringLiteral("objwin2.sql"), true));
    PgConn = connection.get();
    edCharset = QStringLiteral("Baltic");
    formppal = this;
}

ObjWin2Main::~ObjWin2Main() { formppal = nullptr; }

QString regOid(PgConnection &connection, const QString &regType, const QString &name)
{
    // the type name is one of a few fixed words chosen by the test itself
    return queryValue(connection, QStringLiteral("SELECT $1::%1::oid").arg(regType), {name});
}

} // namespace qv::test
