#pragma once
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace qv::test {

// The servers that scripts/test-servers.sh starts, read from the environment it exports.
// Every accessor fails the test (not skips it) when the variable is missing.
struct PgServer {
    QString host;        // 127.0.0.1
    int port = 0;
    QString superUser, superPassword;
    QString appUser, appPassword;   // a role without superuser rights
    QString database;               // the test database of this run (see runDatabaseName)
};
PgServer pgServer();

// `base` with a suffix of this run's own: every test executable names its databases and roles
// apart on each run, so two runs against one server do not collide. Roles are the cluster's,
// not a database's: a fixture writes its role names with the token @run@, replaced by the suffix.
QString runDatabaseName(const QString &base);
QString runRoleName(const QString &base);

struct SshServer {
    QString host;   // 127.0.0.1
    int port = 0;
    QString user, password;
    QString clientKeyPath;          // an ed25519 private key the server accepts
    QString hostFingerprintEd25519; // "SHA256:..."
};
SshServer sshServer();

// A required environment variable; fails the current test loudly when missing.
QString requireEnv(const char *name);

// The source tree, for fixtures.
QString sourceDir();
QString fixturePath(const QString &relative);

// Points the program and configuration folders at a fresh temporary folder for the
// lifetime of the object; the folders in force before come back afterwards.
class TempProgramFolders {
public:
    TempProgramFolders();
    ~TempProgramFolders();
    QString programFolder() const;
    QString configFolder() const;

private:
    QTemporaryDir m_dir;
    QString m_previousProgramFolder, m_previousConfigFolder;
};

} // namespace qv::test
