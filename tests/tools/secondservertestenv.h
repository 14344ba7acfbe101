#pragma once
// Shared by the schema comparison and data synchronisation tests: a source and a target
// database, and the login to the second server typed into the wizard.
#include "platform/db/pgconnection.h"
#include "support/pgtestdb.h"
#include "tools/wizardpages.h"

#include <QLineEdit>
#include <QTest>
#include <memory>

namespace qv::test {

// Both databases rebuilt from their fixtures (run as the application role); `main` is on the source.
struct SourceAndTargetDatabases {
    SourceAndTargetDatabases(const QString &sourceDb, const QString &sourceFixture, const QString &targetDb,
                             const QString &targetFixture)
    {
        recreateDatabase(sourceDb);
        recreateDatabase(targetDb);
        main = connectTo(sourceDb);
        runFixture(*main, sourceFixture);
        auto target = connectTo(targetDb);
        runFixture(*target, targetFixture);
    }
    std::unique_ptr<PgConnection> main;
};

// Types the application role's login to `database` into the "Server 2" controls.
inline void typeSecondServerLogin(TSecondServerControls &server2, const QString &database)
{
    const PgConnectParams p = serverParams(false, database);
    server2.edUsername->setText(p.user);
    server2.edPassword->setText(p.password);
    server2.edServer->setText(p.host);
    server2.edPort->setText(QString::number(p.port));
    server2.edDatabase->setText(p.dbname);
}

// Waits (bounded, the event loop running) until the wizard has reached its second server or
// given up; the page changes when it has been reached.
template <class Wizard> bool secondServerReached(Wizard &w)
{
    return QTest::qWaitFor([&] { return !w.secondServerOpener()->isRunning(); }, 120000);
}

} // namespace qv::test
