#include "catalog/catalogaccess.h"
#include "common/iformppal.h"
#include "common/registry.h"
#include "connection/accountmanager.h"
#include "connection/frmregisterdatabase.h"
#include "connection/mainconnection.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"
#include "support/mainconnectwait.h"
#include "support/oneconnectionrelay.h"
#include "support/scriptedprompter.h"
#include "support/pgtestdb.h"
#include "support/quietrelay.h"
#include "testtools.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <libpq-fe.h>

using namespace qv;
using qv::test::ScriptedPrompter;

namespace {

const QString kStartCaption = QStringLiteral(" Quenvale for PostgreSQL 6.0");

// Whether this process holds an established TCP connection to `port` on this machine.
bool holdsConnectionToPort(int port)
{
    QSet<QString> inodes;
    for (const QString table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // readAll: a file of /proc tells no size, so atEnd() holds from the start
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &line : lines.mid(1)) {   // after the header
            const QStringList fields = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
            // fields: sl local remote state ... inode (the tenth)
            if (fields.size() > 9 && fields[3] == QLatin1String("01") &&
                fields[2].section(QLatin1Char(':'), 1).toInt(nullptr, 16) == port)
                inodes.insert(QStringLiteral("socket:[%1]").arg(fields[9]));
        }
    }
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        if (inodes.contains(QFileInfo(QFile::symLinkTarget(fds.filePath(name))).fileName()))
            return true;
    return false;
}

// Answers as ScriptedPrompter does; a look at the program set for the next message box runs
// while that box is up.
struct LookingPrompter : ScriptedPrompter {
    std::function<void()> beforeMessage;
    QMessageBox::StandardButton messageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) override
    {
        if (auto look = std::exchange(beforeMessage, nullptr))
            look();
        return ScriptedPrompter::messageBox(icon, title, text, buttons, defaultButton);
    }
};

// A main window stand-in: the actions the enabling rule works on and the main connection.
struct TestMain : IFormPpal {
    QMainWindow window;
    PgConnection conn;
    QAction *actConect, *actDisconect, *actCommit, *actAbout;
    TestMain()
    {
        PgConn = &conn;
        window.setWindowTitle(kStartCaption);
        auto action = [&](const char *name, int tag, bool enabled) {
            auto *a = new QAction(QString::fromLatin1(name), &window);
            a->setObjectName(QLatin1String(name));
            a->setProperty("tag", tag);
            a->setEnabled(enabled);
            return a;
        };
        actConect = action("actConect", -500, true);
        actDisconect = action("actDisconect", -500, false);
        actCommit = action("actCommit", 0, false);
        actAbout = action("actAbout", -500, true);
        formppal = this;
    }
    ~TestMain() override { formppal = nullptr; }
    QWidget *mainWidget() override { return &window; }
};

struct MainConnectionTest : ::testing::Test {
    qv::test::TempProgramFolders folders;
    LookingPrompter prompter;
    TestMain main;
    MainConnection connection;
    qv::test::PgServer pg = qv::test::pgServer();
    int built = 0, loaded = 0, cleared = 0;

    MainConnectionTest()
    {
        connection.BuildSchemaBrowser = [this] { ++built; };
        connection.LoadObjectNames = [this] { ++loaded; };
        connection.ClearSchemaBrowser = [this] { ++cleared; };
    }

    TConnectParams direct() const
    {
        TConnectParams p;
        p.Username = pg.appUser;
        p.Password = pg.appPassword;
        p.HostName = pg.host;
        p.DbName = pg.database;
        p.Port = pg.port;
        return p;
    }
    // Through the tunnel, logging in with the test server's client key from the store.
    TConnectParams tunnelled() const
    {
        const qv::test::SshServer ssh = qv::test::sshServer();
        keyStore().replace(QStringLiteral("client"), SshKey::fromFile(ssh.clientKeyPath));
        TConnectParams p = direct();
        p.Tunnel = true;
        p.SSHServer = ssh.host;
        p.SSHPort = ssh.port;
        p.SSHUsername = ssh.user;
        p.SSHKey = QStringLiteral("client");
        return p;
    }
    TConnectParams tunnelledWithPassword() const
    {
        TConnectParams p = tunnelled();
        p.SSHKey.clear();
        p.SSHPass = qv::test::sshServer().password;
        return p;
    }
    QString queryOne(const QString &sql)
    {
        PgConnection &c = main.conn;
        c.executeCommand(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS answer(v text)"));
        c.executeCommand(QStringLiteral("DELETE FROM answer"));
        c.executeCommand(QStringLiteral("INSERT INTO answer ") + sql);
        PGresult *res = PQexec(c.handle(), "SELECT v FROM answer");
        const QString value = QString::fromUtf8(PQgetvalue(res, 0, 0));
        PQclear(res);
        return value;
    }
    void expectConnectedState()
    {
        EXPECT_TRUE(main.conn.isConnected());
        EXPECT_FALSE(main.actConect->isEnabled());
        EXPECT_TRUE(main.actDisconect->isEnabled());
        EXPECT_TRUE(main.actCommit->isEnabled());
        EXPECT_TRUE(main.actAbout->isEnabled());
    }
    void expectDisconnectedState()
    {
        EXPECT_FALSE(main.conn.isConnected());
        EXPECT_TRUE(main.actConect->isEnabled());
        EXPECT_FALSE(main.actDisconect->isEnabled());
        EXPECT_FALSE(main.actCommit->isEnabled());
        EXPECT_TRUE(main.actAbout->isEnabled()) << "actions tagged -500 are left alone";
        EXPECT_EQ(main.window.windowTitle(), kStartCaption);
        EXPECT_FALSE(connection.sshClient().isConnected());
        EXPECT_FALSE(main.DSSH);
    }
};

bool portAccepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(1000);
}

} // namespace

TEST(ConnectParams, MapToLibpqAndSsh)
{
    TConnectParams p;
    p.HostName = QStringLiteral("db.example.org");
    p.DbName = QStringLiteral("x host=evil");
    struct Case { QString schemas, charset; QString schema, encoding; };
    const Case cases[] = {
        {"ALL", "Default", "", ""},       {"all", "dEfAuLt", "", ""},
        {"Public", "LATIN1 ", "Public", "LATIN1 "}, {"My Schema", "UNICODE ", "My Schema", "UNICODE "},
    };
    for (const Case &c : cases) {
        p.Schemas = c.schemas;
        p.CharSet = c.charset;
        const PgConnectParams pg = buildPgParams(p);
        EXPECT_EQ(pg.schema, c.schema) << c.schemas.toStdString();
        EXPECT_EQ(pg.clientEncoding, c.encoding) << c.charset.toStdString();
        EXPECT_EQ(pg.dbname, QStringLiteral("x host=evil"));
        EXPECT_EQ(pg.host, QStringLiteral("db.example.org"));
        EXPECT_TRUE(pg.hostaddr.isEmpty());
    }

    p.ClientKey = "k";
    p.CertificateFile = "c";
    p.CertificateAuthority = "ca";
    EXPECT_TRUE(buildPgParams(p).sslmode.isEmpty()) << "SSL files only when Use SSL is ticked";
    EXPECT_TRUE(buildPgParams(p).sslkey.isEmpty());
    p.UseSSL = true;
    EXPECT_EQ(buildPgParams(p).sslmode, QStringLiteral("verify-full"));
    EXPECT_EQ(buildPgParams(p).sslrootcert, QStringLiteral("ca"));
    EXPECT_EQ(buildPgParams(p).sslkey, QStringLiteral("k"));
    EXPECT_EQ(buildPgParams(p).sslcert, QStringLiteral("c"));
    p.CertificateAuthority.clear();
    EXPECT_EQ(buildPgParams(p).sslmode, QStringLiteral("require"));

    p.HostName.clear();
    EXPECT_TRUE(buildPgParams(p).host.isEmpty());
    p.Tunnel = true;
    EXPECT_EQ(buildPgParams(p).host, QStringLiteral("localhost"));
    const PgConnectParams viaTunnel = buildPgParams(p, 40001);
    EXPECT_EQ(viaTunnel.hostaddr, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(viaTunnel.port, 40001);
    EXPECT_EQ(viaTunnel.host, QStringLiteral("localhost"));

    p.SSHKey.clear();
    p.SSHPass = QStringLiteral("pw");
    for (const auto &[timeout, applied] : {std::pair{15, 15}, std::pair{16, 16}, std::pair{180, 180}}) {
        p.Timeout = timeout;
        EXPECT_EQ(buildSshLogin(p).timeoutSeconds, applied);
    }
    EXPECT_EQ(buildSshLogin(p).password, QStringLiteral("pw"));
    p.SSHKey = QStringLiteral("client");
    EXPECT_TRUE(buildSshLogin(p).password.isEmpty()) << "a named key means key authentication";
}

TEST_F(MainConnectionTest, DirectConnectFromTheManagerThenDisconnect)
{
    prompter.answerDialog([&](QDialog &dialog) {
        auto &manager = dynamic_cast<TformRegisterDatabase &>(dialog);
        manager.cxteedUsername->setText(pg.appUser);
        manager.cxteedPassword->setText(pg.appPassword);
        manager.cxcoboHostName->setCurrentText(pg.host);
        manager.cxcoboDbName->setCurrentText(pg.database);
        manager.cxspedConPort->setValue(pg.port);
        manager.cxcoboSchemas->setCurrentText(QStringLiteral("Public"));
        manager.cxComboCharSet->setCurrentText(QStringLiteral("LATIN1 "));
        manager.coboFormat->setCurrentText(QStringLiteral("Unix (CR)"));
        manager.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.isConnecting(); }, 120000));
        EXPECT_EQ(manager.result(), int(QDialog::Accepted)) << "the manager closes after a real success";
        return manager.result();
    });
    connection.ShowConnectionManager();
    expectConnectedState();
    EXPECT_EQ(main.window.windowTitle(),
              QStringLiteral(" Quenvale for PostgreSQL 6.0 - %1@%2[%3]").arg(pg.appUser, pg.host, pg.database));
    EXPECT_EQ(built, 1);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(main.Schema, QStringLiteral("public"));
    EXPECT_EQ(main.edFormat, QStringLiteral("Unix (CR)"));
    EXPECT_FALSE(main.DSSH);
    EXPECT_EQ(queryOne(QStringLiteral("SELECT current_setting('client_encoding')")), QStringLiteral("LATIN1"));
    EXPECT_EQ(queryOne(QStringLiteral("SELECT current_schema()")), QStringLiteral("public"));
    {
        // Text travels in the chosen client encoding both ways.
        PgQuery query(&main.conn);
        query.setSQL(QStringLiteral("SELECT 'Grüße' AS word, octet_length('Grüße') AS bytes"));
        query.open();
        EXPECT_EQ(query.fieldText(0), QStringLiteral("Grüße"));
        EXPECT_EQ(query.fieldText(1), QStringLiteral("7"));   // as UTF-8 in the database
    }

    // Commit and rollback act on an open transaction only; Information shows the version.
    main.conn.startTransaction();
    main.conn.executeCommand(QStringLiteral("CREATE TEMP TABLE kept(x int)"));
    connection.actCommitExecute();
    EXPECT_FALSE(main.conn.inTransaction());
    main.conn.startTransaction();
    main.conn.executeCommand(QStringLiteral("CREATE TEMP TABLE dropped(x int)"));
    connection.actRollbackExecute();
    EXPECT_EQ(queryOne(QStringLiteral("SELECT count(*)::text FROM pg_class WHERE relname IN ('kept', 'dropped')")),
              QStringLiteral("1"));
    connection.actCommitExecute();   // nothing open: no statement, no error
    prompter.answerMessage(QMessageBox::Ok);
    connection.actdbInformationExecute();
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("Database Version : ") + main.conn.serverVersionText());
    EXPECT_TRUE(main.conn.serverVersionText().startsWith(QStringLiteral("15")));

    connection.actDisconectExecute();
    expectDisconnectedState();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(main.edFormat, QStringLiteral("Unix (CR)")) << "kept after a disconnect";
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(MainConnectionTest, WrongPasswordKeepsTheManagerOpenAndShowsNoSecret)
{
    auto shown = std::make_shared<QString>();
    prompter.answerDialog([&](QDialog &dialog) {
        auto &manager = dynamic_cast<TformRegisterDatabase &>(dialog);
        manager.cxteedUsername->setText(pg.appUser);
        manager.cxteedPassword->setText(QStringLiteral("not-the-password-42"));
        manager.cxcoboHostName->setCurrentText(pg.host);
        manager.cxcoboDbName->setCurrentText(pg.database);
        manager.cxspedConPort->setValue(pg.port);
        qv::test::answerErrorDialog(prompter, shown);
        manager.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.isConnecting(); }, 120000));
        EXPECT_NE(manager.result(), int(QDialog::Accepted));
        return int(QDialog::Rejected);
    });
    connection.ShowConnectionManager();
    EXPECT_TRUE(shown->contains(QStringLiteral("password authentication failed"))) << shown->toStdString();
    EXPECT_FALSE(shown->contains(QStringLiteral("not-the-password-42")));
    EXPECT_EQ(built, 0);
    expectDisconnectedState();
}

// A server that accepts the connection and never answers (a wrong port behind a proxy, a
// server hung in authentication): the window stays alive while the connect waits, and Cancel,
// Esc in the manager or the account's Timeout end the attempt. A tunnel opened for it is closed.
TEST_F(MainConnectionTest, ASilentServerNeverFreezesTheWindow)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    enum class End { Cancel, ManagerEsc, Timeout };
    struct Case {
        const char *name;
        bool tunnel;
        End end;
    };
    const Case cases[] = {{"direct, cancelled", false, End::Cancel},
                          {"direct, Esc in the manager", false, End::ManagerEsc},
                          {"direct, timed out", false, End::Timeout},
                          {"tunnelled, cancelled", true, End::Cancel},
                          {"tunnelled, timed out", true, End::Timeout}};
    bool hostKeyAsked = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TConnectParams p = c.tunnel ? tunnelled() : direct();
        if (c.tunnel)
            p.HostName = QStringLiteral("127.0.0.1");   // the listener as the SSH server sees it
        p.Port = silent.serverPort();
        p.Timeout = c.end == End::Timeout ? 2 : 180;
        auto shown = std::make_shared<QString>();
        if (c.tunnel && !std::exchange(hostKeyAsked, true))
            prompter.answerMessage(QMessageBox::Yes);   // trust the SSH server's key the first time
        if (c.end == End::Timeout)
            qv::test::answerErrorDialog(prompter, shown);
        TformRegisterDatabase manager(connection);
        QSignalSpy ended(&connection, &MainConnection::attemptEnded);
        ASSERT_TRUE(c.tunnel ? connection.MyConnectSSH(p) : connection.Connect(p));
        EXPECT_TRUE(connection.isConnecting());
        EXPECT_TRUE(manager.isConnecting());
        EXPECT_TRUE(manager.lblConnecting->isVisibleTo(&manager));
        EXPECT_TRUE(manager.lblConnecting->text().contains(QString::number(p.Port))) << manager.lblConnecting->text().toStdString();
        EXPECT_FALSE(manager.findChild<QPushButton *>(QStringLiteral("btnOk"))->isEnabled());
        EXPECT_FALSE(manager.cxpacoGeneral->isEnabled());
        if (c.tunnel) {   // the database side starts once the SSH session is up
            ASSERT_TRUE(QTest::qWaitFor([&] { return connection.sshClient().isConnected(); }, 30000));
        }
        const quint16 tunnelPort = connection.sshClient().forwardPort();
        EXPECT_EQ(connection.sshClient().isConnected(), c.tunnel);

        // the event loop runs while the server keeps silent
        bool tickedWhileConnecting = false;
        QTimer::singleShot(10, [&] { tickedWhileConnecting = connection.isConnecting(); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return tickedWhileConnecting; }, 30000));
        if (c.end == End::Cancel)
            connection.cancelAttempt();
        else if (c.end == End::ManagerEsc)
            QTest::keyClick(&manager, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 120000));
        EXPECT_FALSE(ended.first().first().toBool());
        EXPECT_FALSE(connection.isConnecting());
        EXPECT_FALSE(manager.lblConnecting->isVisibleTo(&manager));
        EXPECT_TRUE(manager.findChild<QPushButton *>(QStringLiteral("btnOk"))->isEnabled());
        EXPECT_NE(manager.result(), int(QDialog::Accepted)) << "the manager stays for another try";
        if (c.end == End::Timeout) {
            EXPECT_TRUE(shown->contains(QStringLiteral("did not answer in 2 seconds"))) << shown->toStdString();
        }
        EXPECT_TRUE(prompter.allAnswersUsed()) << "a cancel is no error";
        expectDisconnectedState();
        if (c.tunnel) {
            EXPECT_FALSE(portAccepts(tunnelPort)) << "the tunnel is closed";
        }
    }
}

// The SSH side of a connect holds the window no more than the database side does: against an
// SSH port that accepts and never answers, and through a relay that goes quiet once the host
// key was read (while the window asks about it, so the login then waits on the quiet relay),
// the event loop runs, Cancel and Esc end the attempt, and without them the account's Timeout.
TEST_F(MainConnectionTest, ASilentSshServerNeverFreezesTheWindow)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    enum class Where { SilentPort, QuietAfterKeyExchange };
    enum class End { Cancel, ManagerEsc, Timeout };
    struct Case {
        const char *name;
        Where where;
        End end;
    };
    const Case cases[] = {{"silent port, cancelled", Where::SilentPort, End::Cancel},
                          {"silent port, timed out", Where::SilentPort, End::Timeout},
                          {"quiet after the key exchange, cancelled", Where::QuietAfterKeyExchange, End::Cancel},
                          {"quiet after the key exchange, Esc", Where::QuietAfterKeyExchange, End::ManagerEsc},
                          {"quiet after the key exchange, timed out", Where::QuietAfterKeyExchange, End::Timeout}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::QuietRelay relay(qv::test::sshServer().port);
        TConnectParams p = tunnelledWithPassword();
        p.SSHPort = c.where == Where::SilentPort ? silent.serverPort() : relay.port();
        p.Timeout = c.end == End::Timeout ? 15 : 180;
        bool asked = false, stepRanWhileAsked = true;
        if (c.where == Where::QuietAfterKeyExchange) {
            prompter.beforeMessage = [&] {
                asked = true;
                stepRanWhileAsked = connection.sshAttempt().stepRunning();
                relay.goQuiet();
            };
            prompter.answerMessage(QMessageBox::Yes);
        }
        auto shown = std::make_shared<QString>();
        if (c.end == End::Timeout)
            qv::test::answerErrorDialog(prompter, shown);
        TformRegisterDatabase manager(connection);
        QSignalSpy ended(&connection, &MainConnection::attemptEnded);
        ASSERT_TRUE(connection.MyConnectSSH(p));
        EXPECT_TRUE(connection.isConnecting());
        EXPECT_TRUE(manager.lblConnecting->isVisibleTo(&manager));
        EXPECT_TRUE(manager.lblConnecting->text().contains(QStringLiteral(" through ") + p.SSHServer))
            << manager.lblConnecting->text().toStdString();
        EXPECT_FALSE(manager.findChild<QPushButton *>(QStringLiteral("btnOk"))->isEnabled());
        if (c.where == Where::QuietAfterKeyExchange) {
            // the login runs on the attempt's thread and waits on the quiet relay
            ASSERT_TRUE(QTest::qWaitFor([&] { return asked && connection.sshAttempt().stepRunning(); }, 30000));
            EXPECT_FALSE(stepRanWhileAsked);
        }

        bool tickedWhileConnecting = false;
        QTimer::singleShot(10, [&] { tickedWhileConnecting = connection.isConnecting(); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return tickedWhileConnecting; }, 30000));
        if (c.end == End::Cancel)
            manager.findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        else if (c.end == End::ManagerEsc)
            QTest::keyClick(&manager, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 120000));
        EXPECT_FALSE(ended.first().first().toBool());
        EXPECT_FALSE(connection.isConnecting());
        EXPECT_FALSE(manager.lblConnecting->isVisibleTo(&manager));
        EXPECT_TRUE(manager.findChild<QPushButton *>(QStringLiteral("btnOk"))->isEnabled());
        EXPECT_NE(manager.result(), int(QDialog::Accepted)) << "the manager stays for another try";
        if (c.end == End::Timeout) {
            EXPECT_TRUE(shown->contains(QStringLiteral("did not answer in 15 seconds"))) << shown->toStdString();
        }
        EXPECT_TRUE(prompter.allAnswersUsed()) << "a cancel is no error";
        expectDisconnectedState();
    }
}

TEST_F(MainConnectionTest, TunnelWithPasswordAsksTheHostKeyOnceAndClosesWithTheConnection)
{
    // the window asks while the attempt waits: no thread of it runs meanwhile
    bool askedWhileConnecting = false, stepRanWhileAsked = true;
    prompter.beforeMessage = [&] {
        askedWhileConnecting = connection.isConnecting();
        stepRanWhileAsked = connection.sshAttempt().stepRunning();
    };
    prompter.answerMessage(QMessageBox::Yes);   // trust the unknown host key
    ASSERT_TRUE(qv::test::connectSshNow(connection, tunnelledWithPassword()));
    EXPECT_TRUE(askedWhileConnecting);
    EXPECT_FALSE(stepRanWhileAsked);
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_TRUE(prompter.records().front().text.contains(qv::test::sshServer().hostFingerprintEd25519));
    expectConnectedState();
    EXPECT_TRUE(main.DSSH);
    EXPECT_EQ(queryOne(QStringLiteral("SELECT 'through the tunnel'")), QStringLiteral("through the tunnel"));
    EXPECT_EQ(main.conn.params().hostaddr, QStringLiteral("127.0.0.1"));
    const quint16 port = connection.sshClient().forwardPort();
    EXPECT_NE(int(port), pg.port);

    connection.actDisconectExecute();
    expectDisconnectedState();
    EXPECT_FALSE(portAccepts(port));

    // The key is remembered: no question the second time; a direct connect after a
    // tunnelled one uses no tunnel.
    ASSERT_TRUE(qv::test::connectSshNow(connection, tunnelled()));
    EXPECT_EQ(prompter.records().size(), 1u);
    ASSERT_TRUE(qv::test::connectNow(connection, direct()));
    EXPECT_FALSE(connection.sshClient().isConnected());
    EXPECT_TRUE(main.conn.params().hostaddr.isEmpty());
    EXPECT_FALSE(main.DSSH);
    connection.actDisconectExecute();
}

TEST_F(MainConnectionTest, TunnelWithAStoredKey)
{
    TConnectParams p = tunnelled();
    p.SSHPass = QStringLiteral("wrong, must not be used");
    p.SSHKey = QStringLiteral("client");
    prompter.answerMessage(QMessageBox::Yes);
    ASSERT_TRUE(qv::test::connectSshNow(connection, p));
    EXPECT_EQ(queryOne(QStringLiteral("SELECT current_user::text")), pg.appUser);
    connection.actDisconectExecute();
    expectDisconnectedState();

    auto shown = std::make_shared<QString>();
    qv::test::answerErrorDialog(prompter, shown);
    p.SSHKey = QStringLiteral("missing");
    EXPECT_FALSE(qv::test::connectSshNow(connection, p));
    EXPECT_EQ(*shown, QStringLiteral("Private key can not be empty"));
    expectDisconnectedState();
}

TEST_F(MainConnectionTest, FailedDatabaseLoginThroughTheTunnelLeavesNoTunnel)
{
    TConnectParams p = tunnelled();
    p.Password = QStringLiteral("wrong-db-password");
    auto shown = std::make_shared<QString>();
    prompter.answerMessage(QMessageBox::Yes);
    qv::test::answerErrorDialog(prompter, shown);
    EXPECT_FALSE(qv::test::connectSshNow(connection, p));
    EXPECT_TRUE(shown->contains(QStringLiteral("password authentication failed"))) << shown->toStdString();
    expectDisconnectedState();
    EXPECT_FALSE(connection.sshClient().forwardRunning());
}

TEST_F(MainConnectionTest, TunnelThatTheSshServerCannotOpenSaysWhy)
{
    TConnectParams p = tunnelled();
    p.Port = 1;   // nothing listens there
    auto shown = std::make_shared<QString>();
    prompter.answerMessage(QMessageBox::Yes);
    qv::test::answerErrorDialog(prompter, shown);
    EXPECT_FALSE(qv::test::connectSshNow(connection, p));
    EXPECT_TRUE(shown->contains(QStringLiteral("could not open the tunnel to 127.0.0.1 port 1"))) << shown->toStdString();
    expectDisconnectedState();
}

TEST_F(MainConnectionTest, RefusedOrChangedHostKeyConnectsNothing)
{
    auto shown = std::make_shared<QString>();
    bool connectedWhileAsked = false;
    prompter.beforeMessage = [&] { connectedWhileAsked = holdsConnectionToPort(qv::test::sshServer().port); };
    prompter.answerMessage(QMessageBox::No);
    // the refused server is left before the refusal is shown
    bool connectedWhileShown = true;
    prompter.answerDialog([&](QDialog &dialog) {
        connectedWhileShown = holdsConnectionToPort(qv::test::sshServer().port);
        if (auto *label = dialog.findChild<QPlainTextEdit *>(QStringLiteral("TextLabel")))
            *shown = label->toPlainText();
        return int(QDialog::Accepted);
    });
    EXPECT_FALSE(qv::test::connectSshNow(connection, tunnelled()));
    EXPECT_TRUE(shown->contains(QStringLiteral("not accepted"))) << shown->toStdString();
    EXPECT_TRUE(connectedWhileAsked);
    EXPECT_FALSE(connectedWhileShown);
    EXPECT_FALSE(QFile::exists(keyStore().knownHostsPath()));
    expectDisconnectedState();

    const qv::test::SshServer ssh = qv::test::sshServer();
    QFile known(keyStore().knownHostsPath());
    ASSERT_TRUE(known.open(QIODevice::WriteOnly));
    known.write(QStringLiteral("[%1]:%2 ").arg(ssh.host, QString::number(ssh.port)).toLatin1()
                + SshKey::generate(QStringLiteral("ssh-ed25519"), 0).exportPublic(PublicKeyFormat::OpenSsh));
    known.close();
    qv::test::answerErrorDialog(prompter, shown);
    EXPECT_FALSE(qv::test::connectSshNow(connection, tunnelled()));
    EXPECT_TRUE(shown->contains(QStringLiteral("has changed"))) << shown->toStdString();
    expectDisconnectedState();
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(MainConnectionTest, ServerEndingTheBackendBringsTheDisconnectedState)
{
    ASSERT_TRUE(qv::test::connectNow(connection, direct()));
    const int pid = main.conn.backendPid();
    {
        auto admin = qv::test::connectTo(QStringLiteral("postgres"), true);
        admin->executeCommand(QStringLiteral("SELECT pg_terminate_backend($1)"), {QString::number(pid)});
    }
    auto shown = std::make_shared<QString>();
    qv::test::answerErrorDialog(prompter, shown);
    // the idle connection notices the loss by itself, or else at the next statement
    if (!QTest::qWaitFor([&] { return !main.conn.isConnected(); }, 2000)) {
        EXPECT_THROW(main.conn.executeCommand(QStringLiteral("SELECT 1")), PgError);
    }
    expectDisconnectedState();
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(shown->contains(QStringLiteral("lost"))) << shown->toStdString();
    EXPECT_TRUE(prompter.allAnswersUsed()) << "reported once";
}

// The SSH connection under the tunnel ends (the network or the SSH server went away): the
// database connection is lost with it, and the message says that the SSH connection was.
TEST_F(MainConnectionTest, ALostSshConnectionIsSaid)
{
    auto relay = std::make_unique<qv::test::OneConnectionRelay>(qv::test::sshServer().port);
    TConnectParams p = tunnelled();
    p.SSHPort = relay->port();
    prompter.answerMessage(QMessageBox::Yes);   // the relay's port is a server not known yet
    ASSERT_TRUE(qv::test::connectSshNow(connection, p));
    auto shown = std::make_shared<QString>();
    qv::test::answerErrorDialog(prompter, shown);
    relay.reset();   // the SSH connection is cut
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.conn.isConnected(); }, 30000));
    EXPECT_TRUE(shown->startsWith(QStringLiteral("The connection to the server was lost:"))) << shown->toStdString();
    EXPECT_TRUE(shown->contains(QStringLiteral("The SSH connection to 127.0.0.1 port %1 was lost").arg(p.SSHPort)))
        << shown->toStdString();
    EXPECT_FALSE(shown->contains(QStringLiteral("Success"))) << "no errno of nothing: " << shown->toStdString();
    expectDisconnectedState();
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// After the connected login's password was changed, the accounts of this server that store
// that login's password take the new one; others stay as they were.
TEST_F(MainConnectionTest, ChangedPasswordOfTheConnectedLoginReachesTheStoredAccounts)
{
    const QString oldPassword = pg.appPassword, newPassword = QStringLiteral("n'ew \"%1 pass");
    const QString port = QString::number(pg.port);
    struct Case {
        const char *name;
        QString login, password, server, port, useSsh, sshServer;
        bool updated;
    };
    const std::vector<Case> cases = {
        {"same", pg.appUser, oldPassword, pg.host, port, "0", "", true},
        {"host in capitals", pg.appUser, oldPassword, pg.host.toUpper(), port, "0", "", true},
        {"another login", "postgres", oldPassword, pg.host, port, "0", "", false},
        {"another port", pg.appUser, oldPassword, pg.host, QString::number(pg.port + 1), "0", "", false},
        {"password typed each time", pg.appUser, "", pg.host, port, "0", "", false},
        {"through a tunnel", pg.appUser, oldPassword, pg.host, port, "1", "ssh.example.org", false},
    };
    for (const Case &c : cases)
        SaveAccount(QString::fromLatin1(c.name), c.login, c.password, c.server, "anydb", c.port, "ALL", c.sshServer,
                    "u", "sshpw", "22", "", c.useSsh, "Default", "Default");

    ASSERT_TRUE(qv::test::connectNow(connection, direct()));
    connection.PasswordChanged(QStringLiteral("postgres"), QStringLiteral("not for us"));   // another role: nothing
    for (const Case &c : cases)
        EXPECT_EQ(DecryptPassword(LoadAccount(kAccountsKey + "\\" + c.name, QString()).at(1)), c.password) << c.name;
    EXPECT_EQ(main.conn.password(), oldPassword);

    connection.PasswordChanged(pg.appUser, newPassword);
    for (const Case &c : cases) {
        const QStringList values = LoadAccount(kAccountsKey + "\\" + c.name, QString());
        ASSERT_EQ(values.size(), 14) << c.name;
        EXPECT_EQ(DecryptPassword(values.at(1)), c.updated ? newPassword : c.password) << c.name;
        EXPECT_EQ(DecryptPassword(values.at(8)), QStringLiteral("sshpw")) << c.name;
    }
    EXPECT_EQ(main.conn.password(), newPassword) << "copies of the connection log in with the new one";
    connection.actDisconectExecute();
}

// The schema choice keeps its case: a schema whose name has capitals and a blank is the
// connection's schema and lists its tables; a choice that differs from one schema only in case
// means that schema; one that names no schema is said, not shown as an empty browser.
TEST_F(MainConnectionTest, ACapitalisedSchemaIsTheConnectionsSchema)
{
    {
        auto admin = qv::test::connectTo(pg.database, true);
        qv::test::runScript(*admin, QStringLiteral("DROP SCHEMA IF EXISTS \"S p\" CASCADE; CREATE SCHEMA \"S p\";"
                                                   "CREATE TABLE \"S p\".\"Kept Case\" (x integer);"
                                                   "GRANT USAGE ON SCHEMA \"S p\" TO ") + quoteIdent(pg.appUser));
    }
    struct Case {
        QString choice, schema;
        bool warned;
    };
    const Case cases[] = {{QStringLiteral("S p"), QStringLiteral("S p"), false},
                          {QStringLiteral("s P"), QStringLiteral("S p"), false},
                          {QStringLiteral("aLL"), QStringLiteral("all"), false},
                          {QStringLiteral("No Such"), QStringLiteral("No Such"), true}};
    for (const Case &c : cases) {
        if (c.warned)
            prompter.answerMessage(QMessageBox::Ok);
        TConnectParams p = direct();
        p.Schemas = c.choice;
        ASSERT_TRUE(qv::test::connectNow(connection, p)) << c.choice.toStdString();
        EXPECT_EQ(main.Schema, c.schema);
        if (c.schema == QLatin1String("S p")) {
            EXPECT_EQ(queryOne(QStringLiteral("SELECT current_schema()")), QStringLiteral("S p"));
            EXPECT_EQ(GetTables(main.conn.currentSchema()), QStringList{QStringLiteral("Kept Case")});
        }
        EXPECT_EQ(prompter.records().size(), c.warned ? 1u : 0u) << c.choice.toStdString();
        if (c.warned) {
            EXPECT_TRUE(prompter.records().back().text.contains(QStringLiteral("has no schema \"No Such\"")));
        }
        connection.actDisconectExecute();
    }
    EXPECT_TRUE(prompter.allAnswersUsed());
}
