/*
 * Drives the main database connection. A direct connect goes from Connect to startDatabase and
 * then to PgConnectRun. A tunnelled one goes from MyConnectSSH to SshConnectRun and then to
 * sshAttemptFinished, which opens a local forward and calls startDatabase with its port. Both
 * paths end in attemptFinished, which records the open parameters on success, drops the tunnel on
 * failure and emits attemptEnded before any error is shown. attach hooks the PgConnection's
 * signals once per object. Those handlers update the main form, the browser callbacks and the SSH
 * state.
 */
#include "mainconnection.h"

#include "accountmanager.h"
#include "common/dropconnection.h"
#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "common/iformppal.h"
#include "common/options.h"
#include "frmregisterdatabase.h"
#include "frmsshclientkeymanager.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"
#include "platform/store/programfolder.h"
#include "platform/ui/prompts.h"

#include <QAction>
#include <QApplication>
#include <QSignalBlocker>
#include <utility>
#include <QDir>
#include <QWidget>
#include <malloc.h>

namespace qv {
namespace {

// malloc_trim(0) returns freed heap memory to the system; it runs after an attempt ends without
// success in sshAttemptFinished, after every attemptFinished, and after a real disconnect.
void TrimWorkingSet() { malloc_trim(0); }

// Null when there is no main form, so dialogs then open without a parent.
QWidget *mainWidget() { return formppal ? formppal->mainWidget() : nullptr; }

} // namespace

QString SchemaChoice(const QString &stored)
{
    // Only the word "all" is compared without case and normalised, e.g. "ALL" becomes "all"; any
    // other name keeps its case.
    return stored.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0 ? QStringLiteral("all") : stored;
}

PgConnectParams buildPgParams(const TConnectParams &params, quint16 tunnelPort)
{
    PgConnectParams pg;
    pg.user = params.Username;
    pg.password = params.Password;
    pg.dbname = params.DbName;
    pg.host = params.HostName;
    pg.port = params.Port;
    const QString schema = SchemaChoice(params.Schemas);
    // "all" means no schema restriction, so pg.schema stays empty.
    if (schema != QLatin1String("all"))
        pg.schema = schema;
    // DEFAULT in any case leaves the client encoding unset.
    if (params.CharSet.toUpper() != QLatin1String("DEFAULT"))
        pg.clientEncoding = params.CharSet;
    if (params.UseSSL) {
        pg.sslkey = params.ClientKey;
        pg.sslcert = params.CertificateFile;
        pg.sslrootcert = params.CertificateAuthority;
        pg.sslCipherList = params.ChipherList;
        // Without a certificate authority "require" encrypts without checking the server; with
        // one, "verify-full" checks the certificate and the host name.
        pg.sslmode = params.CertificateAuthority.isEmpty() ? QStringLiteral("require") : QStringLiteral("verify-full");
    }
    // A tunnel with an empty host name targets localhost as seen from the SSH server;
    // sshAttemptFinished uses this same host as the forward's destination.
    if (params.Tunnel && pg.host.isEmpty())
        pg.host = QStringLiteral("localhost");
    if (tunnelPort != 0) {
        pg.hostaddr = QStringLiteral("127.0.0.1");
        pg.port = tunnelPort;
    }
    // the account's Timeout bounds the database connect too: a server that accepts and never
    // answers is given up on
    pg.connectTimeout = params.Timeout > 0 ? params.Timeout : 15;
    return pg;
}

SshLogin buildSshLogin(const TConnectParams &params)
{
    SshLogin login;
    login.host = params.SSHServer;
    login.port = params.SSHPort;
    login.user = params.SSHUsername;
    login.keyName = params.SSHKey;
    // The SSH password is passed only when no key is named.
    if (login.keyName.isEmpty())
        login.password = params.SSHPass;
    // A timeout of zero or less falls back to 15 seconds, as for the database connect.
    login.timeoutSeconds = params.Timeout > 0 ? params.Timeout : 15;
    return login;
}

QString keyStoreFolder()
{
    // An empty setting means ".", and a relative one is taken under the program folder, e.g.
    // "keys" becomes the program folder plus "/keys"; cleanPath then removes "." and ".." parts.
    const QString text = opt::CertificatesPathMainWindow.readOrDefault().trimmed();
    const QString folder = text.isEmpty() ? QStringLiteral(".") : text;
    return QDir::cleanPath(QDir::isAbsolutePath(folder) ? folder : programFolder() + QLatin1Char('/') + folder);
}

SshKeyStore keyStore() { return SshKeyStore(keyStoreFolder()); }

bool askUnknownHostKey(const ServerKeyInfo &info)
{
    // Returns true only when the user answers Yes; the key is shown by its SHA-256 and MD5
    // fingerprints.
    return confirmYesNo(QStringLiteral("SSH server key"),
                        QStringLiteral("The SSH server %1 (port %2) is not known yet.\n"
                                       "Its %3 host key has the fingerprint\n%4\n(MD5 %5).\n\n"
                                       "Do you trust this key and want to remember it?")
                            .arg(info.host, QString::number(info.port), info.keyType, info.sha256, info.md5));
}

MainConnection::MainConnection(QObject *parent)
    : QObject(parent), m_sshAttempt(new SshConnectRun(this)), m_attempt(new PgConnectRun(this))
{
    connect(m_sshAttempt, &SshConnectRun::finished, this, &MainConnection::sshAttemptFinished);
    connect(m_attempt, &PgConnectRun::finished, this, &MainConnection::attemptFinished);
}

MainConnection::~MainConnection()
{
    const QSignalBlocker sshBlocker(m_sshAttempt), blocker(m_attempt);   // nobody is left to tell
    // Cancelling with signals blocked keeps sshAttemptFinished and attemptFinished from running
    // while the object is destroyed.
    m_sshAttempt->cancel();
    m_attempt->cancel();
    m_ssh.disconnect();
}

PgConnection *MainConnection::pgConn() const
{
    // The connection belongs to the main form; without either, every caller gets an exception,
    // which its guarded wrapper reports.
    if (!formppal || !formppal->PgConn)
        throw std::runtime_error("The main connection is not available.");
    return formppal->PgConn;
}

void MainConnection::attach()
{
    PgConnection *conn = pgConn();
    // Signals are hooked once per PgConnection object, so repeated calls for the same object add
    // no duplicate handlers.
    if (m_attached == conn)
        return;
    m_attached = conn;
    connect(conn, &PgConnection::connected, this, [this] { guarded([&] { PgConnAfterConnect(); }); });
    connect(conn, &PgConnection::disconnected, this, [this] { guarded([&] { PgConnAfterDisconnect(); }); });
    connect(conn, &PgConnection::connectionLost, this, [this, conn](const QString &message) {
        // a statement that found the loss shows it itself: one error, one dialog. Through the
        // tunnel the database only sees its end close; a lost SSH connection is the real reason.
        const QString sshLost = m_ssh.lostReason();
        // The SSH reason, when there is one, is added on a line of its own.
        if (!conn->lossShownByCaller())
            ShowErrorDialog(QStringLiteral("The connection to the server was lost:\n") + message +
                            (sshLost.isEmpty() ? QString() : QLatin1Char('\n') + sshLost));
    });
}

void MainConnection::ShowConnectionManager()
{
    TformRegisterDatabase manager(*this, mainWidget());
    prompts().execDialog(manager);
}

// Starts reaching the database (through the tunnel's local port when there is one); the
// outcome comes to attemptFinished.
bool MainConnection::startDatabase(const TConnectParams &params, quint16 tunnelPort)
{
    PgConnection *conn = pgConn();
    // The main form's browsing settings are set before the connect starts, so PgConnAfterConnect
    // and the browser read the new values.
    formppal->Schema = SchemaChoice(params.Schemas);
    formppal->IncSysSchemas = params.IncSystems;
    formppal->edCharset = params.EditorCharset;
    formppal->edFormat = params.Format;
    formppal->edEncoding = params.Encoding;
    const PgConnectParams pg = buildPgParams(params, tunnelPort);
    // A copy without passwords is kept for attemptFinished, which makes it m_openParams on
    // success; PasswordChanged later reads its host, port and SSH server.
    m_attemptParams = params;
    m_attemptParams.Password.clear();
    m_attemptParams.SSHPass.clear();
    m_attemptTunnelPort = tunnelPort;
    setAttemptTarget(params, tunnelPort != 0);
    m_attempt->start(conn, pg);
    emit attemptStarted();
    return true;
}

void MainConnection::setAttemptTarget(const TConnectParams &params, bool tunnelled)
{
    // Gives a label like "user@db:5432 through gate"; the host comes from buildPgParams, so an
    // empty tunnelled host shows as localhost, while the port is always the account's, never the
    // tunnel's.
    m_attemptTarget = params.Username + QLatin1Char('@') + buildPgParams(params).host + QLatin1Char(':') +
                      QString::number(params.Port);
    if (tunnelled)
        m_attemptTarget += QStringLiteral(" through ") + params.SSHServer;
}

// The SSH session is up (or not): the database connect through the tunnel follows.
void MainConnection::sshAttemptFinished(SshConnectRun::Outcome outcome, const QString &failure)
{
    // The pending parameters are taken and reset at once, so none are left behind on any path.
    const TConnectParams params = std::exchange(m_sshAttemptParams, TConnectParams());
    QString shown = outcome == SshConnectRun::Outcome::Failed ? failure : QString();
    if (outcome == SshConnectRun::Outcome::Succeeded) {
        try {
            // The session moves into m_ssh before the forward is opened; the forward targets the
            // database host and port as seen from the SSH server and yields the local port.
            m_ssh.takeOver(m_sshAttempt->takeSession());
            const quint16 port = m_ssh.openForward(buildPgParams(params).host, params.Port);
            // On success the outcome comes later to attemptFinished.
            startDatabase(params, port);
            return;
        } catch (const std::exception &error) {
            shown = QString::fromUtf8(error.what());   // shown below, once the busy state has ended
        }
    }
    // A failure or a cancel closes the SSH side and clears DSSH; a cancel leaves shown empty, so
    // no dialog appears.
    DisconnectSSH();
    if (formppal)
        formppal->DSSH = false;
    TrimWorkingSet();
    emit attemptEnded(false);   // the busy state ends before the failure is shown
    if (!shown.isEmpty())
        ShowErrorDialog(shown);
}

void MainConnection::attemptFinished(PgConnectRun::Outcome outcome, const QString &failure, const QString &sqlState)
{
    const bool ok = outcome == PgConnectRun::Outcome::Succeeded;
    // The tunnel port is read and reset at once; nonzero means this attempt went through the
    // tunnel.
    const quint16 tunnelPort = std::exchange(m_attemptTunnelPort, 0);
    QString shown;
    if (ok) {
        m_openParams = m_attemptParams;
    } else {
        // The database only sees the tunnel close; the SSH server's reason is the real one.
        const QString tunnelError = tunnelPort != 0 ? m_ssh.tunnelError() : QString();
        // A cancelled attempt shows nothing; only Failed builds a message.
        if (outcome == PgConnectRun::Outcome::Failed)
            shown = tunnelError.isEmpty() ? failure : failure + QLatin1Char('\n') + tunnelError;
        if (tunnelPort != 0 || m_ssh.isConnected()) {
            DisconnectSSH();   // a failed or cancelled attempt leaves no tunnel behind
            if (formppal)
                formppal->DSSH = false;
        }
    }
    // The attempt's parameters are dropped whatever the outcome.
    m_attemptParams = TConnectParams();
    TrimWorkingSet();
    emit attemptEnded(ok);   // the busy state ends before the failure is shown
    if (!shown.isEmpty())
        PgConnError(PgError(shown, sqlState));
}

// True while either stage, SSH or database, is running.
bool MainConnection::isConnecting() const { return m_sshAttempt->isRunning() || m_attempt->isRunning(); }

void MainConnection::cancelAttempt()
{
    m_sshAttempt->cancel();
    m_attempt->cancel();
}

bool MainConnection::Connect(const TConnectParams &params)
{
    bool started = false;
    guarded([&] {
        // One attempt at a time: a second call throws and started stays false.
        if (isConnecting())
            throw std::runtime_error("A connection is being opened; cancel it first.");
        attach();
        PgConnection *conn = pgConn();
        if (conn->isConnected())
            conn->close();   // runs PgConnAfterDisconnect, closing a previous tunnel
        if (m_ssh.isConnected())
            DisconnectSSH();   // a direct connection never keeps an old tunnel open
        formppal->DSSH = false;
        // startDatabase returns true, so started stays false only when something above threw
        // inside guarded.
        started = startDatabase(params, 0);
    });
    return started;
}

bool MainConnection::MyConnectSSH(const TConnectParams &params)
{
    bool started = false;
    guarded([&] {
        if (isConnecting())
            throw std::runtime_error("A connection is being opened; cancel it first.");
        attach();
        PgConnection *conn = pgConn();
        if (conn->isConnected())
            conn->close();
        if (m_ssh.isConnected())
            DisconnectSSH();
        // The database connection runs through the tunnel once the SSH session is up.
        formppal->DSSH = true;
        TConnectParams tunnelled = params;
        // Tunnel is forced on so that the target label and the empty-host fallback to localhost
        // apply.
        tunnelled.Tunnel = true;
        setAttemptTarget(tunnelled, true);
        m_sshAttemptParams = tunnelled;
        m_sshAttempt->start(buildSshLogin(params), keyStore(), [](const ServerKeyInfo &key) {
            // the question is the window's; the busy cursor does not hang over it
            QApplication::setOverrideCursor(Qt::ArrowCursor);
            const bool trusted = askUnknownHostKey(key);
            QApplication::restoreOverrideCursor();
            return trusted;
        });
        started = true;
        emit attemptStarted();
    });
    // If anything threw, the pending parameters and DSSH are reset so that a later attempt starts
    // clean.
    if (!started) {
        m_sshAttemptParams = TConnectParams();
        if (formppal)
            formppal->DSSH = false;
    }
    return started;
}

void MainConnection::DisconnectSSH() { m_ssh.disconnect(); }

void MainConnection::actDisconectExecute()
{
    guarded([&] {
        // When dropBusyConnectionIfAsked returns false, nothing is closed.
        if (formppal && formppal->PgConn && !dropBusyConnectionIfAsked(*formppal->PgConn))
            return;
        if (formppal && formppal->PgConn && formppal->PgConn->isConnected())
            formppal->PgConn->close();
    });
}

void MainConnection::endTransaction(void (PgConnection::*end)())
{
    guarded([&] {
        PgConnection *conn = pgConn();
        if (conn->isBusy())
            throw PgError(conn->busyMessage());   // a running statement is no open transaction to end
        try {
            // Without a connection or outside a transaction nothing happens; an error from the
            // commit or rollback is shown through PgConnError instead of thrown.
            if (conn->isConnected() && conn->inTransaction())
                (conn->*end)();
        } catch (const PgError &error) {
            PgConnError(error);
        }
    });
}

void MainConnection::actCommitExecute() { endTransaction(&PgConnection::commit); }

void MainConnection::actRollbackExecute() { endTransaction(&PgConnection::rollback); }

void MainConnection::actdbInformationExecute()
{
    guarded([&] {
        showInformation(QStringLiteral("Information"),
                        QStringLiteral("Database Version : ") + pgConn()->serverVersionText());
    });
}

void MainConnection::actChangePasswordExecute()
{
    guarded([&] {
        // ChangePassword is an optional callback; with none set the action does nothing.
        if (ChangePassword)
            ChangePassword(pgConn()->userName());
    });
}

void MainConnection::PasswordChanged(const QString &userName, const QString &password)
{
    PgConnection *conn = pgConn();
    // A change for another user, or one made while disconnected, is ignored.
    if (!conn->isConnected() || userName != conn->userName())
        return;
    conn->rememberNewPassword(password);
    // The stored passwords are updated for this user, host and port, with the SSH server given
    // only when the open connection used a tunnel.
    const QString sshServer = m_openParams.Tunnel ? m_openParams.SSHServer : QString();
    UpdateStoredPasswords(userName, m_openParams.HostName, m_openParams.Port, sshServer, password);
}

void MainConnection::actSSHKeyManagerExecute()
{
    guarded([&] {
        TformSSHClientKeyManager manager(mainWidget());
        prompts().execDialog(manager);
    });
}

void MainConnection::PgConnAfterConnect()
{
    PgConnection *conn = pgConn();
    if (!conn->isConnected())
        return;
    // The schema choice is resolved before the browser and object names are built, and its errors
    // stay inside guarded so the rest still runs.
    guarded([&] { resolveSchemaChoice(*conn); });
    if (BuildSchemaBrowser)
        BuildSchemaBrowser();
    formppal->PgConnAfterConnect(conn->userName(), conn->params().host, conn->databaseName());
    if (LoadObjectNames)
        LoadObjectNames();
}

void MainConnection::PgConnAfterDisconnect()
{
    // The main form and browser are cleared only when the connection is really closed; the tunnel
    // is closed either way when DSSH is set or a session is up.
    if (!pgConn()->isConnected()) {
        WaitCursor wait;
        formppal->PgConnAfterDisconnect();
        if (ClearSchemaBrowser)
            ClearSchemaBrowser();
        TrimWorkingSet();
    }
    if (formppal->DSSH || m_ssh.isConnected()) {
        guarded([&] { DisconnectSSH(); });
        formppal->DSSH = false;
    }
}

// The schema choice names a schema as the catalog spells it. One that names none exactly but
// one whose name differs only in case means that one; otherwise the user hears why the browser
// is empty.
void MainConnection::resolveSchemaChoice(PgConnection &conn)
{
    // Nothing to resolve for "all" or when the server already reports a current schema.
    if (formppal->Schema == QLatin1String("all") || !conn.currentSchema().isEmpty())
        return;
    PgQuery query(&conn);
    // Names are compared through the catalog's lower(), with the stored choice bound as a
    // parameter.
    query.setSQL(QStringLiteral("SELECT n.nspname FROM pg_catalog.pg_namespace n"
                                " WHERE pg_catalog.lower(n.nspname) = pg_catalog.lower(:name) ORDER BY 1"));
    query.setParam(QStringLiteral("name"), formppal->Schema);
    query.open();
    query.fetchAll();
    QStringList similar;
    for (qint64 r = 0; r < query.fetchedCount(); ++r)
        similar << query.value(r, 0);
    query.close();
    // Exactly one match is taken as the intended schema, e.g. a stored "Sales" with only "sales"
    // in the catalog switches to "sales"; no match or several matches keep the choice and warn.
    if (similar.size() == 1) {
        conn.setSchema(similar.first());
        formppal->Schema = similar.first();
        return;
    }
    QString text = QStringLiteral("The database ") + quoteIdent(conn.databaseName()) + QStringLiteral(" has no schema ") +
                   quoteIdent(formppal->Schema) + QStringLiteral(": the browser shows none of its objects.");
    // Several candidates are listed, each quoted, so the user can pick one.
    if (!similar.isEmpty()) {
        for (QString &name : similar)
            name = quoteIdent(name);
        text += QStringLiteral("\nSchema names keep their case; it has ") + similar.join(QStringLiteral(", ")) +
                QStringLiteral(". Choose one in the connection's Schema field.");
    }
    showWarning(QStringLiteral("Connect"), text);
}

void MainConnection::PgConnError(const PgError &error)
{
    // The SQLSTATE code goes on the first line and the message text after it.
    ShowErrorDialog(error.sqlState + QLatin1Char('\n') + error.text());
}

} // namespace qv
