#pragma once
#include "objectstestenv.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace qv::test {

inline const QString kObjWin2Db = qv::test::runDatabaseName(QStringLiteral("qvt_objwin2"));
inline const QString kOddSchema = QStringLiteral("Odd \"Schema");
inline const QString kOddUser = qv::test::runRoleName(QStringLiteral("qvt_objwin2 \"User"));

// The main window as the function, trigger, domain, aggregate, operator, language, index,
// sequence, tablespace and user windows see it: on the database of tests/fixtures/objwin2.sql.
struct ObjWin2Main : ObjectsFixtureMain {
    ObjWin2Main() : ObjectsFixtureMain(kObjWin2Db, QStringLiteral("objwin2.sql")) {}
    bool isSystemSchema(const QString &schemaName) const override
    {
        return systemSchemas.contains(schemaName) || IFormPpal::isSystemSchema(schemaName);
    }
    QStringList systemSchemas;   // schemas a test counts as system schemas too
};

// The oid of an object named in the server's own notation, e.g. ("regprocedure",
// "\"Odd \"\"Schema\".f(integer)").
QString regOid(PgConnection &connection, const QString &regType, const QString &name);

} // namespace qv::test
