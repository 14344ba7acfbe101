#include "objwin2testenv.h"

namespace qv::test {

QString regOid(PgConnection &connection, const QString &regType, const QString &name)
{
    // the type name is one of a few fixed words chosen by the test itself
    return queryValue(connection, QStringLiteral("SELECT $1::%1::oid").arg(regType), {name});
}

} // namespace qv::test
