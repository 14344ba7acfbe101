/*
 * Reads the test servers' settings from environment variables and gives each run a name suffix of
 * its own for databases and roles. requireEnv is the single gate, so a missing variable fails the
 * test instead of skipping it. TempProgramFolders saves the test overrides of the program and
 * config folders in force, points them at data and config subfolders of a temporary directory, and
 * puts the saved ones back when it is destroyed.
 */
#include "testenv.h"

#include "platform/store/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace qv::test {

QString requireEnv(const char *name)
{
    const QByteArray value = qgetenv(name);
    // An empty value is treated like an unset one; ADD_FAILURE marks the current test failed, and
    // the exception then stops the caller, which has no usable value to go on with.
    if (value.isEmpty()) {
        ADD_FAILURE() << "environment variable " << name
                      << " is not set: run the tests through scripts/run-tests.sh, which starts the test servers";
        throw std::runtime_error(std::string("missing test server variable ") + name);
    }
    return QString::fromLocal8Bit(value);
}

PgServer pgServer()
{
    PgServer s;
    s.host = QStringLiteral("127.0.0.1");
    // toInt gives 0 for text that is not a number; nothing here checks the port further.
    s.port = requireEnv("PGPORT").toInt();
    s.superUser = requireEnv("PG_SUPERUSER");
    s.superPassword = requireEnv("PG_SUPERPASS");
    s.appUser = requireEnv("PG_APPUSER");
    s.appPassword = requireEnv("PG_APPPASS");
    // Only the database gets the run suffix; host, port and users are shared by every run against
    // the server.
    s.database = runDatabaseName(requireEnv("PG_TESTDB"));
    return s;
}

QString runDatabaseName(const QString &base)
{
    // Static, so the suffix is built once per process and every call in the run returns the same
    // one. For example, pid 4242 and a random draw of 499 give "_r4242_1f3". The hex part is below
    // 0x10000 and unpadded, and it separates two runs that happen to reuse a pid.
    static const QString suffix = QStringLiteral("_r") + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_')
                                  + QString::number(QRandomGenerator::system()->bounded(0x10000), 16);
    return base + suffix;
}

// Roles take the very same suffix as databases, which is the value a fixture's @run@ token is
// replaced with.
QString runRoleName(const QString &base) { return runDatabaseName(base); }

SshServer sshServer()
{
    SshServer s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = requireEnv("SSHPORT").toInt();
    s.user = requireEnv("SSHUSER");
    s.password = requireEnv("SSHPASS");
    s.clientKeyPath = requireEnv("SSH_CLIENT_KEY");
    s.hostFingerprintEd25519 = requireEnv("SSH_HOST_FP_ED25519");
    return s;
}

QString sourceDir() { return requireEnv("QV_SOURCE_DIR"); }

QString fixturePath(const QString &relative) { return sourceDir() + QStringLiteral("/tests/fixtures/") + relative; }

// The previous overrides are read in the initializer list, before the body replaces them.
TempProgramFolders::TempProgramFolders()
    : m_previousProgramFolder(programFolderOverrideForTests()), m_previousConfigFolder(configFolderOverrideForTests())
{
    // The subfolders are made before the overrides point at them, so the program never sees a
    // missing folder.
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    setProgramFolderForTests(programFolder());
    setConfigFolderForTests(configFolder());
}

TempProgramFolders::~TempProgramFolders()
{
    // Whatever was in force before is put back, even if it was another object's temporary folder.
    setProgramFolderForTests(m_previousProgramFolder);
    setConfigFolderForTests(m_previousConfigFolder);
}

QString TempProgramFolders::programFolder() const { return m_dir.path() + QStringLiteral("/data"); }
QString TempProgramFolders::configFolder() const { return m_dir.path() + QStringLiteral("/config"); }

} // namespace qv::test
