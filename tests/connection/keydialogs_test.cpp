#include "common/iformppal.h"
#include "common/options.h"
#include "connection/frmgeneratekey.h"
#include "connection/frmimportkey.h"
#include "connection/frmregisterdatabase.h"
#include "connection/frmserverkey.h"
#include "connection/frmsshclientkeymanager.h"
#include "connection/mainconnection.h"
#include "platform/ssh/sshclient.h"
#include "support/scriptedprompter.h"
#include "support/testenv.h"
#include "testtools.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::runTool;
using qv::test::ScriptedPrompter;

namespace {

struct KeyDialogTest : ::testing::Test {
    qv::test::TempProgramFolders folders;
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    QString keys = dir.path() + QStringLiteral("/keys");

    KeyDialogTest() { opt::CertificatesPathMainWindow.write(keys); }

    // Answers the server key dialog, checking it shows the file's text.
    void expectServerKeyDialog(const QString &fileName)
    {
        prompter.answerDialog([this, fileName](QDialog &dialog) {
            auto &shown = dynamic_cast<Tformserverkey &>(dialog);
            EXPECT_EQ(shown.findChild<QLineEdit *>(QStringLiteral("cxeditKey"))->text(), fileName);
            const QString text = shown.findChild<QPlainTextEdit *>(QStringLiteral("cxmemoKey"))->toPlainText();
            EXPECT_EQ(text.toUtf8(), qv::test::runTool("cat", {keys + QLatin1Char('/') + fileName}));
            shown.findChild<QPushButton *>(QStringLiteral("cxButton1"))->click();
            EXPECT_EQ(QApplication::clipboard()->text(), text);
            return shown.result();
        });
    }
    bool generate(const QString &name, const QString &format = QString())
    {
        Tformgeneratekey dialog;
        dialog.cxedtKeyname->setText(name);
        if (!format.isEmpty()) {
            dialog.cxchkAdditional->setChecked(true);
            dialog.cxcoboKeyFormat->setCurrentText(format);
            dialog.cxeditComment->setText(QStringLiteral("made by the test"));
        }
        dialog.findChild<QPushButton *>(QStringLiteral("cxbtnok"))->click();
        return dialog.Keystate;
    }
    // Runs the import flow answering the import dialog with a file and a name.
    void answerImport(const QString &path, const QString &name)
    {
        prompter.answerDialog([path, name](QDialog &dialog) {
            auto &import = dynamic_cast<TformImportKey &>(dialog);
            import.cxeditPath->setText(path);
            import.cxeditKey->setText(name);
            import.findChild<QPushButton *>(QStringLiteral("cxbtnOk"))->click();
            return import.result();
        });
    }
};

} // namespace

TEST_F(KeyDialogTest, GenerateStoresNamePubAndWritesThePublicPart)
{
    Tformgeneratekey dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("SSH generate key"));
    EXPECT_EQ(dialog.cxcoboBitCount->currentText(), QStringLiteral("2048"));
    EXPECT_EQ(dialog.cxcoboAlgorithm->findText(QStringLiteral("ssh-dss")), -1);
    EXPECT_FALSE(dialog.cxeditPassword->isEnabled());
    dialog.cxchkAdditional->setChecked(true);
    EXPECT_TRUE(dialog.cxcoboKeyFormat->isEnabled());

    expectServerKeyDialog(QStringLiteral("srv_pub.pub"));
    ASSERT_TRUE(generate(QStringLiteral("srv")));
    EXPECT_TRUE(keyStore().contains(QStringLiteral("srv_pub")));
    EXPECT_EQ(qv::test::fileMode(keys + QStringLiteral("/srv_pub.key")), 0600);
    EXPECT_TRUE(runTool("ssh-keygen", {"-l", "-f", keys + "/srv_pub.pub"})
                    .contains(keyStore().load(QStringLiteral("srv_pub")).sha256Fingerprint().toLatin1()));

    expectServerKeyDialog(QStringLiteral("client_key_pub.pub"));
    ASSERT_TRUE(generate(QString()));
    EXPECT_TRUE(keyStore().contains(QStringLiteral("client_key_pub")));

    expectServerKeyDialog(QStringLiteral("ietf_pub.pub"));
    ASSERT_TRUE(generate(QStringLiteral("ietf"), QStringLiteral("IETF")));
    EXPECT_TRUE(runTool("ssh-keygen", {"-i", "-f", keys + "/ietf_pub.pub"}).startsWith("ssh-rsa "));

    // "srv_pub" already exists: the error is shown and nothing changes.
    const QString before = keyStore().load(QStringLiteral("srv_pub")).md5Fingerprint();
    auto shown = std::make_shared<QString>();
    qv::test::answerErrorDialog(prompter, shown);
    EXPECT_FALSE(generate(QStringLiteral("srv")));
    EXPECT_TRUE(shown->contains(QStringLiteral("srv_pub")));
    // Generating under a stored key's own name asks first; No keeps the key.
    prompter.answerMessage(QMessageBox::No);
    EXPECT_FALSE(generate(QStringLiteral("srv_pub")));
    EXPECT_EQ(keyStore().load(QStringLiteral("srv_pub")).md5Fingerprint(), before);
    // A name that would leave the folder is refused.
    qv::test::answerErrorDialog(prompter, shown);
    EXPECT_FALSE(generate(QStringLiteral("../escape")));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/escape_pub.key")));
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(KeyDialogTest, ImportDialogChecksItsFields)
{
    TformImportKey dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Import private key"));
    prompter.answerFile(QStringLiteral("/somewhere/id.rsa.ssl"));
    dialog.SpeedButton1Click();
    EXPECT_EQ(dialog.cxeditKey->text(), QStringLiteral("id"));
    EXPECT_EQ(dialog.cxeditPath->text(), QStringLiteral("/somewhere/id.rsa.ssl"));
    EXPECT_EQ(prompter.records().back().title, QStringLiteral("Import key"));

    auto shown = std::make_shared<QString>();
    dialog.cxeditKey->clear();
    qv::test::answerErrorDialog(prompter, shown);
    dialog.cxbtnOkClick();
    EXPECT_EQ(*shown, QStringLiteral(" The SSH key name is empty."));
    dialog.cxeditKey->setText(QStringLiteral("id"));
    dialog.cxeditPath->clear();
    qv::test::answerErrorDialog(prompter, shown);
    dialog.cxbtnOkClick();
    EXPECT_EQ(*shown, QStringLiteral("The SSH key path is empty."));
    EXPECT_FALSE(dialog.Keystate);
    // a name the key store refuses, or a file that holds no key, is refused here, and what was
    // entered stays for a correction
    const QString notAKey = dir.path() + QStringLiteral("/notes.ssl");
    QFile notes(notAKey);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("just some notes\n");
    notes.close();
    const struct {
        QString name, path, message;
    } refused[] = {
        {QStringLiteral("../../esc"), QStringLiteral("/somewhere/id.rsa.ssl"), QStringLiteral("cannot be used as an SSH key name")},
        {QStringLiteral("it's \"k\" %1"), notAKey, QStringLiteral("not a key")},
        {QStringLiteral("mine"), dir.path() + QStringLiteral("/missing.ssl"), QStringLiteral("missing.ssl")},
    };
    dialog.show();
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name.toStdString() + " " + c.path.toStdString());
        dialog.cxeditPath->setText(c.path);
        dialog.cxeditKey->setText(c.name);
        shown->clear();
        qv::test::answerErrorDialog(prompter, shown);
        dialog.findChild<QPushButton *>(QStringLiteral("cxbtnOk"))->click();
        EXPECT_TRUE(shown->contains(c.message)) << shown->toStdString();
        EXPECT_FALSE(dialog.Keystate);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.cxeditKey->text(), c.name);
        EXPECT_EQ(dialog.cxeditPath->text(), c.path);
    }
    EXPECT_EQ(qtFileFilter(kKeyFileFilter).split(QStringLiteral(";;")).first(),
              QStringLiteral("All formats (*.ssl *.pem *.ietf *.pub *.ietfpub)"));
}

TEST_F(KeyDialogTest, ManagerImportsExportsDeletesAndTheExportLogsIn)
{
    const QString d = dir.path() + QLatin1Char('/');
    runTool("openssl", {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", d + "k.pem"});
    runTool("openssl", {"rsa", "-in", d + "k.pem", "-traditional", "-out", d + "k.ssl"});
    const SshKey fixture = SshKey::fromFile(d + "k.ssl");

    TformSSHClientKeyManager manager;
    EXPECT_EQ(manager.windowTitle(), QStringLiteral("SSH client key manager"));
    EXPECT_EQ(manager.cxLbKeys->topLevelItemCount(), 0);

    // Import: Cancel at the fingerprint stores nothing; OK stores the key.
    answerImport(d + "k.ssl", QStringLiteral("imported"));
    prompter.answerMessage(QMessageBox::Cancel);
    manager.cxbtnImportKeyClick();
    EXPECT_EQ(prompter.records().back().defaultButton, QMessageBox::Ok);   // Enter imports
    EXPECT_EQ(prompter.records().back().text,
              QStringLiteral("Fingerprint for the key imported from server: %1.\r\nKey length: 2048 bits.\r\n"
                             "Are you want to save the server key?")
                  .arg(fixture.md5Fingerprint()));
    EXPECT_FALSE(keyStore().contains(QStringLiteral("imported")));
    answerImport(d + "k.ssl", QStringLiteral("imported"));
    prompter.answerMessage(QMessageBox::Ok);
    manager.cxbtnImportKeyClick();
    ASSERT_EQ(manager.cxLbKeys->topLevelItemCount(), 1);
    EXPECT_EQ(manager.cxLbKeys->topLevelItem(0)->text(2), QStringLiteral("2048"));

    // An unreadable file: error shown, nothing stored.
    auto shown = std::make_shared<QString>();
    answerImport(d + "k.pem.missing", QStringLiteral("broken"));
    qv::test::answerErrorDialog(prompter, shown);
    manager.cxbtnImportKeyClick();
    EXPECT_FALSE(keyStore().contains(QStringLiteral("broken")));

    // Export the whole key; the file is private and OpenSSH reads the same key from it.
    manager.cxLbKeys->topLevelItem(0)->setSelected(true);
    prompter.answerFile(d + "exported");
    manager.cxbtnExportClick();
    const QString exported = d + "exported.ssl";
    EXPECT_EQ(qv::test::fileMode(exported), 0600);
    EXPECT_TRUE(runTool("cat", {exported}).startsWith("-----BEGIN RSA PRIVATE KEY-----"));
    EXPECT_EQ(runTool("ssh-keygen", {"-y", "-f", exported}).trimmed(),
              fixture.exportPublic(PublicKeyFormat::OpenSsh).trimmed());

    // Import the export back and log in to the SSH server with it.
    answerImport(exported, QStringLiteral("back"));
    prompter.answerMessage(QMessageBox::Ok);
    manager.cxbtnImportKeyClick();
    QFile authorized(qv::test::authorizedKeysPath());
    ASSERT_TRUE(authorized.open(QIODevice::Append));
    authorized.write(fixture.exportPublic(PublicKeyFormat::OpenSsh, QStringLiteral("key dialog test")));
    authorized.close();
    const qv::test::SshServer ssh = qv::test::sshServer();
    SshClient client;
    client.connect({ssh.host, ssh.port, ssh.user, QString(), QStringLiteral("back"), 0}, keyStore(),
                   [](const ServerKeyInfo &) { return true; });
    EXPECT_TRUE(client.isConnected());
    client.disconnect();

    // A second key under a stored name (two files both named id_rsa): the question says the stored
    // key will be replaced and Enter keeps it; Cancel leaves its file byte-equal, OK replaces it.
    runTool("openssl", {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", d + "other.pem"});
    const SshKey other = SshKey::fromFile(d + "other.pem");
    const QString storedPath = keys + QStringLiteral("/back.key");
    const QByteArray storedBytes = runTool("cat", {storedPath});
    ASSERT_FALSE(storedBytes.isEmpty());
    answerImport(d + "other.pem", QStringLiteral("back"));
    prompter.answerMessage(QMessageBox::Cancel);
    manager.cxbtnImportKeyClick();
    EXPECT_EQ(prompter.records().back().defaultButton, QMessageBox::Cancel);
    EXPECT_TRUE(prompter.records().back().text.endsWith(
        QStringLiteral("\r\nA key named \"back\" is already stored and will be replaced.")))
        << prompter.records().back().text.toStdString();
    EXPECT_EQ(runTool("cat", {storedPath}), storedBytes);
    answerImport(d + "other.pem", QStringLiteral("back"));
    prompter.answerMessage(QMessageBox::Ok);
    manager.cxbtnImportKeyClick();
    EXPECT_EQ(keyStore().load(QStringLiteral("back")).md5Fingerprint(), other.md5Fingerprint());

    // Delete asks; Cancel keeps the key, OK removes it.
    manager.cxLbKeys->clearSelection();
    manager.cxbtnDeleteClick();   // nothing selected: nothing asked
    manager.cxLbKeys->findItems(QStringLiteral("back"), Qt::MatchExactly).first()->setSelected(true);
    prompter.answerMessage(QMessageBox::Cancel);
    manager.cxbtnDeleteClick();
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("Do you want delete the SSH key back?"));
    EXPECT_TRUE(keyStore().contains(QStringLiteral("back")));
    manager.cxLbKeys->findItems(QStringLiteral("back"), Qt::MatchExactly).first()->setSelected(true);
    prompter.answerMessage(QMessageBox::Ok);
    manager.cxbtnDeleteClick();
    EXPECT_FALSE(keyStore().contains(QStringLiteral("back")));
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(KeyDialogTest, ConnectionManagerKeyButtonsFollowTheCertificatesPathOption)
{
    IFormPpal main;
    formppal = &main;
    MainConnection connection;
    TformRegisterDatabase m(connection);
    m.edSSHServer->setText(QStringLiteral("gateway"));
    prompter.answerDialog([](QDialog &dialog) {
        auto &generate = dynamic_cast<Tformgeneratekey &>(dialog);
        EXPECT_EQ(generate.cxedtKeyname->text(), QStringLiteral("gateway"));
        generate.findChild<QPushButton *>(QStringLiteral("cxbtnok"))->click();
        return generate.result();
    });
    expectServerKeyDialog(QStringLiteral("gateway_pub.pub"));
    m.findChild<QToolButton *>(QStringLiteral("spaddkey"))->click();
    EXPECT_TRUE(QFile::exists(keys + QStringLiteral("/gateway_pub.key")));
    EXPECT_EQ(m.coboKeys->count(), 1);

    // Another folder in the option: the very next use of the store follows it.
    const QString other = dir.path() + QStringLiteral("/other");
    opt::CertificatesPathMainWindow.write(other);
    m.coboKeys->setCurrentText(QStringLiteral("gateway_pub"));
    m.findChild<QToolButton *>(QStringLiteral("spdeletekey"))->click();   // not in the new folder: nothing asked
    EXPECT_TRUE(QFile::exists(keys + QStringLiteral("/gateway_pub.key")));

    opt::CertificatesPathMainWindow.write(keys);
    prompter.answerMessage(QMessageBox::Ok);
    m.findChild<QToolButton *>(QStringLiteral("spdeletekey"))->click();
    EXPECT_FALSE(QFile::exists(keys + QStringLiteral("/gateway_pub.key")));
    EXPECT_EQ(m.coboKeys->count(), 0);

    // A relative option is taken under the program folder; "." is the program folder.
    opt::CertificatesPathMainWindow.write(QStringLiteral("."));
    EXPECT_EQ(keyStoreFolder(), QDir::cleanPath(folders.programFolder()));
    formppal = nullptr;
    EXPECT_TRUE(prompter.allAnswersUsed());
}
