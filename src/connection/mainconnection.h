#pragma once
#include "platform/db/pgconnection.h"
#include "platform/db/pgconnectrun.h"
#include "platform/ssh/sshclient.h"
#include "sshconnectrun.h"

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace qv {

// What the connection manager hands over when the user presses OK (its controls' values).
struct TConnectParams {
    QString Username, Password, HostName, DbName;
    int Port = 5432;
    QString Schemas = QStringLiteral("ALL");       // "ALL" (any case) = every schema
    bool IncSystems = false;
    QString CharSet = QStringLiteral("Default");   // client encoding; "Default" (any case) = the server's
    QString EditorCharset = QStringLiteral("Default");
    QString Format = QStringLiteral("Default");
    QString Encoding = QStringLiteral("ANSI");
    bool UseSSL = false;
    QString ClientKey, CertificateFile, CertificateAuthority, ChipherList;
    bool Tunnel = false;
    QString SSHServer, SSHUsername, SSHPass, SSHKey;
    int SSHPort = 22;
    int Timeout = 15;                               // seconds: bounds the database connect and
                                                    // every wait of the SSH session
};

// The libpq parameters of a connection (built fresh for every connect). With the tunnel, the
// host stays the database host as the SSH server sees it ("localhost" when empty) and
// libpq is pointed at 127.0.0.1:tunnelPort.
// The stored schema choice as the connection uses it: "all" in any case means every schema;
// any other text names one schema exactly as the catalog spells it (case kept).
QString SchemaChoice(const QString &stored);

PgConnectParams buildPgParams(const TConnectParams &params, quint16 tunnelPort = 0);
// The SSH login of the tunnel.
SshLogin buildSshLogin(const TConnectParams &params);

// The folder of the SSH key store: the option "Certificates path " (default "."), read every
// time, a relative path taken under the program folder.
QString keyStoreFolder();
SshKeyStore keyStore();
// Asks the user whether to trust an SSH host key that the store does not know yet.
bool askUnknownHostKey(const ServerKeyInfo &info);

// The main connection: opens formppal->PgConn directly or through the SSH tunnel, reacts
// when it opens and closes (caption, actions, browser hooks), and runs the Database menu's
// connection commands. The main window owns one and calls it from its actions.
class MainConnection : public QObject {
    Q_OBJECT
public:
    explicit MainConnection(QObject *parent = nullptr);
    ~MainConnection() override;

    // Filled by the browser and editor: build the trees, fill the completion cache, empty the trees.
    std::function<void()> BuildSchemaBrowser;
    std::function<void()> LoadObjectNames;
    std::function<void()> ClearSchemaBrowser;
    // Opens the change-password window for the user name.
    std::function<void(const QString &userName)> ChangePassword;

    // actConectExecute: shows the connection manager modally.
    void ShowConnectionManager();
    // Starts opening the connection directly. The server is reached off the window's thread
    // (the window stays alive); the account's Timeout bounds the wait and cancelAttempt() drops
    // it. attemptEnded() follows; failures are shown in the error dialog and leave nothing half
    // open. False when the attempt could not even start (shown too).
    bool Connect(const TConnectParams &params);
    // Starts opening the SSH session off the window's thread (SshConnectRun: the account's
    // Timeout bounds every wait, cancelAttempt() drops it; an unknown host key is asked here),
    // then the database connect through the tunnel as Connect does; a failed or cancelled
    // attempt closes the tunnel.
    bool MyConnectSSH(const TConnectParams &params);
    void DisconnectSSH();
    // A connect started by Connect or MyConnectSSH is under way.
    bool isConnecting() const;
    // Drops the attempt under way: nothing is shown, the tunnel it opened is closed.
    void cancelAttempt();
    // Where the attempt under way goes, for the busy state ("user@host:port").
    QString attemptTarget() const { return m_attemptTarget; }

    void actDisconectExecute();
    void actCommitExecute();
    void actRollbackExecute();
    void actdbInformationExecute();
    void actChangePasswordExecute();
    // "SSH key manager": the key manager on the "Certificates path " folder as it is now.
    void actSSHKeyManagerExecute();
    // The server took `password` for `userName`: when that is the connected login, the
    // connection and the stored accounts of this server that keep its password take the new one.
    void PasswordChanged(const QString &userName, const QString &password);

    void PgConnAfterConnect();
    void PgConnAfterDisconnect();
    // Shows a connection or statement error: SQLSTATE, a line feed, the message.
    void PgConnError(const PgError &error);

    SshClient &sshClient() { return m_ssh; }
    const SshConnectRun &sshAttempt() const { return *m_sshAttempt; }

signals:
    void attemptStarted();
    // The attempt has ended: `connected` when the connection is open.
    void attemptEnded(bool connected);

private:
    void resolveSchemaChoice(PgConnection &conn);
    PgConnection *pgConn() const;
    void attach();
    bool startDatabase(const TConnectParams &params, quint16 tunnelPort);
    void attemptFinished(PgConnectRun::Outcome outcome, const QString &failure, const QString &sqlState);
    void sshAttemptFinished(SshConnectRun::Outcome outcome, const QString &failure);
    void setAttemptTarget(const TConnectParams &params, bool tunnelled);
    // Commit or Rollback: `end` on the open transaction of the main connection.
    void endTransaction(void (PgConnection::*end)());

    SshClient m_ssh;
    SshConnectRun *m_sshAttempt;
    TConnectParams m_sshAttemptParams;   // what the database side opens with once the session is up
    PgConnectRun *m_attempt;
    TConnectParams m_attemptParams;   // what the attempt under way opens with (no passwords)
    quint16 m_attemptTunnelPort = 0;
    QString m_attemptTarget;
    PgConnection *m_attached = nullptr;
    TConnectParams m_openParams;   // what the open connection was opened with (tunnel included)
};

} // namespace qv
