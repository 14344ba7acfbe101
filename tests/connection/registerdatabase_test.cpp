/*
 * Exercises the connection manager dialog against a temporary user settings store. Accounts are
 * written either through SaveAccount or as raw values, then the dialog is built and its widgets
 * and the stored keys are checked. Every message box or dialog the code under test raises is
 * answered in advance through the ScriptedPrompter. Each test therefore queues its answers before
 * the call that raises them, and checks allAnswersUsed to show each answer was consumed. The
 * fixture points the global formppal at a local main form and offers helpers to find an account
 * row and select it as a click would.
 */
#include "common/iformppal.h"
#include "common/registry.h"
#include "connection/accountmanager.h"
#include "connection/frmaccount.h"
#include "connection/frmregisterdatabase.h"
#include "connection/mainconnection.h"
#include "platform/store/registrystore.h"
#include "support/scriptedprompter.h"
#include "support/testenv.h"
#include "testtools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::ScriptedPrompter;

namespace {

// Builds an account's store key by joining kAccountsKey and the name with a backslash, e.g. "PROD"
// gives kAccountsKey + "\PROD".
QString accountPath(const QString &name) { return kAccountsKey + QLatin1Char('\\') + name; }

// Stores an account with fourteen values besides its name, each derived from the name so a test
// can tell whose values reached the widgets. useSsh is passed through unchanged so "1", "0" and ""
// can be compared. "LATIN2 " keeps its trailing space, as the combo's items such as "LATIN1 " do.
void saveFull(const QString &name, const QString &useSsh, const QString &server = QStringLiteral("db.example.org"))
{
    SaveAccount(name, "login_" + name, "pw_" + name, server, "db_" + name, "5433", "sales", "ssh_" + name,
                "sshuser_" + name, "sshpw_" + name, "2222", "key_" + name, useSsh, "LATIN2 ", "Greek");
}

// Writes values under the first values.size() names of accountValueNames(), bypassing SaveAccount.
// This stores accounts with only some fields, or a value no save would produce. Passwords are
// stored as given, so callers pass EncryptPassword output where a readable one is wanted. The list
// must be no longer than accountValueNames(), or at() goes out of range.
void writeValues(const QString &name, const QStringList &values)
{
    for (int i = 0; i < values.size(); ++i)
        RegistryStore::user().writeText(accountPath(name), accountValueNames().at(i), values.at(i));
}

struct ManagerTest : ::testing::Test {
    qv::test::TempProgramFolders folders;
    ScriptedPrompter prompter;
    IFormPpal main;
    MainConnection connection;
    // Code under test reaches the main form through the global formppal, so it is set here and
    // cleared in the destructor, leaving no pointer to this destroyed member.
    ManagerTest() { formppal = &main; }
    ~ManagerTest() override { formppal = nullptr; }

    QTreeWidgetItem *node(TformRegisterDatabase &m, const QString &name)
    {
        // Returns the first row whose column 0 text matches name, or null when none does.
        const auto found = m.dxtrAccounts->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    void click(TformRegisterDatabase &m, const QString &name)
    {
        // The row is made current before the click slot is called, so the slot sees it as a user's
        // click would leave it.
        m.dxtrAccounts->setCurrentItem(node(m, name));
        m.dxtrAccountsClick();
    }
};

} // namespace

// Checks what a freshly built manager shows with no account selected: ports, SSH fields, password
// echo modes, charset list sizes, the timeout range and the tabs.
TEST_F(ManagerTest, OpensWithItsStartValues)
{
    TformRegisterDatabase m(connection);
    EXPECT_EQ(m.windowTitle(), QStringLiteral("Connection manager"));
    EXPECT_EQ(m.cxlblVersion->text(), QStringLiteral("6.0.2.0 "));
    EXPECT_EQ(m.cxspedConPort->value(), 5432);
    EXPECT_EQ(m.edSSHPort->value(), 22);
    EXPECT_EQ(m.edSSHPort->maximum(), 65535);
    EXPECT_EQ(m.edSSHUsername->text(), QStringLiteral("administrator"));
    EXPECT_TRUE(m.edSSHServer->text().isEmpty());
    EXPECT_TRUE(m.edSSHPass->text().isEmpty());
    EXPECT_EQ(m.edSSHPass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(m.cxteedPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(m.cxcoboSchemas->currentText(), QStringLiteral("ALL"));
    EXPECT_EQ(m.cxComboCharSet->count(), 42);
    EXPECT_EQ(m.cxComboCharSet->itemText(11), QStringLiteral("LATIN1 "));
    EXPECT_EQ(m.coboEditorCharset->count(), 19);
    EXPECT_EQ(m.coboEncoding->currentText(), QStringLiteral("ANSI"));
    EXPECT_EQ(m.JvSpEditTimeout->minimum(), 15);
    EXPECT_EQ(m.JvSpEditTimeout->maximum(), 180);
    EXPECT_EQ(m.cxpacoGeneral->count(), 4);
    EXPECT_EQ(m.cxpacoGeneral->tabText(2), QStringLiteral("SSH tunnel"));
}

TEST_F(ManagerTest, AccountListAndCopyRules)
{
    // Five accounts: three full ones differing in Use SSH and server, one holding the first six
    // values and one the first twelve, whose stored passwords are empty.
    saveFull("full1", "1", "LocalHost");
    saveFull("full0", "0");
    saveFull("fullEmpty", "");
    writeValues("six", {"six_login", EncryptPassword("six_pw"), "six.host", "5432", "six_db", "ALL"});
    writeValues("twelve", {"tw_login", "", "tw.host", "5434", "tw_db", "ALL", "tw.ssh", "tw_user", "", "2200", "",
                           "1"});
    TformRegisterDatabase m(connection);
    ASSERT_EQ(m.dxtrAccounts->topLevelItemCount(), 5);
    // The image role differs by Use SSH: "1" gives 214 and "0" gives 215.
    EXPECT_EQ(node(m, "full1")->data(0, TformRegisterDatabase::kImageRole).toInt(), 214);
    EXPECT_EQ(node(m, "full0")->data(0, TformRegisterDatabase::kImageRole).toInt(), 215);
    EXPECT_EQ(node(m, "full1")->text(1), QStringLiteral("login_full1"));
    EXPECT_EQ(node(m, "full1")->text(3), QStringLiteral("db_full1"));

    click(m, "full1");
    EXPECT_EQ(m.cxteedPassword->text(), QStringLiteral("pw_full1"));
    EXPECT_EQ(m.cxcoboHostName->currentText(), QStringLiteral("LocalHost"));
    EXPECT_EQ(m.cxspedConPort->value(), 5433);
    EXPECT_EQ(m.cxcoboSchemas->currentText(), QStringLiteral("sales"));
    EXPECT_EQ(m.edSSHPass->text(), QStringLiteral("sshpw_full1"));
    EXPECT_EQ(m.edSSHPort->value(), 2222);
    EXPECT_EQ(m.coboKeys->currentText(), QStringLiteral("key_full1"));
    EXPECT_EQ(m.cxComboCharSet->currentText(), QStringLiteral("LATIN2 "));
    EXPECT_EQ(m.coboEditorCharset->currentText(), QStringLiteral("Greek"));
    EXPECT_TRUE(m.chktunnel->isChecked());
    click(m, "full0");
    EXPECT_FALSE(m.chktunnel->isChecked());
    click(m, "fullEmpty");
    EXPECT_TRUE(m.chktunnel->isChecked()) << "an empty Use SSH ticks the tunnel";

    // "six" is clicked after "fullEmpty": its password is decrypted from the stored
    // EncryptPassword value, the SSH fields are cleared and the SSH port falls back to 22.
    click(m, "six");
    EXPECT_EQ(m.cxteedPassword->text(), QStringLiteral("six_pw"));
    EXPECT_EQ(m.edSSHPort->value(), 22);
    EXPECT_TRUE(m.edSSHServer->text().isEmpty());
    EXPECT_TRUE(m.edSSHUsername->text().isEmpty());
    EXPECT_TRUE(m.edSSHPass->text().isEmpty());
    EXPECT_TRUE(m.coboKeys->currentText().isEmpty());
    EXPECT_FALSE(m.chktunnel->isChecked());
    EXPECT_EQ(m.cxComboCharSet->currentText(), QStringLiteral("LATIN2 ")) << "12 or fewer values keep the charsets";

    // In "twelve" the last two values are SSH port "2200" and Use SSH "1", so both reach the
    // widgets.
    click(m, "twelve");
    EXPECT_EQ(m.edSSHPort->value(), 2200);
    EXPECT_TRUE(m.chktunnel->isChecked());
    EXPECT_EQ(m.coboEditorCharset->currentText(), QStringLiteral("Greek"));
}

TEST_F(ManagerTest, CorruptStoredPasswordCopiesNothing)
{
    saveFull("good", "1");
    // The ninth value, the SSH password, is not valid Base64, so reading it fails when the account
    // is clicked, although its database password decodes.
    writeValues("bad", {"bad_login", EncryptPassword("bad_pw"), "bad.host", "5432", "bad_db", "ALL", "bad.ssh",
                        "bad_user", "-not base64-", "22", "", "1"});
    TformRegisterDatabase m(connection);
    click(m, "good");
    auto shown = std::make_shared<QString>();
    // The answer is queued before the click that raises the error dialog; the dialog's text lands
    // in shown.
    qv::test::answerErrorDialog(prompter, shown);
    click(m, "bad");
    EXPECT_EQ(*shown, QStringLiteral("Invalid Base64 Character"));
    EXPECT_EQ(m.cxteedUsername->text(), QStringLiteral("login_good")) << "nothing of the bad account is copied";
    EXPECT_EQ(m.cxcoboHostName->currentText(), QStringLiteral("db.example.org"));
    EXPECT_TRUE(m.cxteedPassword->text().isEmpty()) << "no password is left beside another account's values";
    EXPECT_TRUE(m.edSSHPass->text().isEmpty());

    // The edit dialog is not shown for it either.
    qv::test::answerErrorDialog(prompter, shown);
    m.dxtrAccounts->setCurrentItem(node(m, "bad"));
    // Only the error answer is queued, so allAnswersUsed below passes only if the edit action
    // raised that error.
    m.spbuEditAcountClick();
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(ManagerTest, ADamagedSettingsFileIsReportedWhenTheAccountsAreFirstRead)
{
    saveFull("good", "0");
    {
        // Overwriting the store file with text it cannot parse makes the first read of the
        // accounts fail; the scope closes the file before the manager reads it.
        QFile file(RegistryStore::user().filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("this is not a settings file\n");
    }
    auto shown = std::make_shared<QString>();
    qv::test::answerErrorDialog(prompter, shown);
    TformRegisterDatabase m(connection);
    EXPECT_TRUE(prompter.allAnswersUsed()) << "reported while the manager opens, not later";
    EXPECT_TRUE(shown->contains(QStringLiteral("is damaged"))) << shown->toStdString();
    EXPECT_TRUE(shown->contains(RegistryStore::user().filePath())) << shown->toStdString();
    EXPECT_EQ(m.dxtrAccounts->topLevelItemCount(), 0);
    ReadUserString(QStringLiteral("Anything"), QString(), kOptionsKey);   // reported once only
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(ManagerTest, AccountDialogAddEditRenameAndDelete)
{
    saveFull("PROD", "0");
    TformRegisterDatabase m(connection);
    m.cxteedUsername->setText(QStringLiteral("newlogin"));
    // The add dialog takes login and ports from these manager fields, as the checks in the answer
    // below show; the connection port is still its default 5432.
    m.edSSHPort->setValue(22);

    // Adding "Prod" when "PROD" exists is refused; the dialog stays open.
    auto shown = std::make_shared<QString>();
    // The answer runs while the add dialog is open and clicks btnAdd twice. The first click, with
    // "Prod", meets the existing "PROD" and leaves the dialog unaccepted; the second, with a free
    // name, accepts it.
    prompter.answerDialog([&](QDialog &dialog) {
        auto &account = dynamic_cast<TformAccount &>(dialog);
        EXPECT_FALSE(account.DWinStatus);
        EXPECT_EQ(account.edLogin->text(), QStringLiteral("newlogin"));
        EXPECT_EQ(account.edport->value(), 5432);
        EXPECT_EQ(account.edSSHPort->value(), 22);
        account.edConectName->setText(QStringLiteral("Prod"));
        // Queued inside the answer, just before the click whose duplicate-name error it answers.
        qv::test::answerErrorDialog(prompter, shown);
        account.findChild<QPushButton *>(QStringLiteral("btnAdd"))->click();
        EXPECT_NE(account.result(), int(QDialog::Accepted));
        account.edConectName->setText(QStringLiteral("Test"));
        account.findChild<QPushButton *>(QStringLiteral("btnAdd"))->click();
        EXPECT_EQ(account.result(), int(QDialog::Accepted));
        return account.result();
    });
    m.spbuAddAcountClick();
    EXPECT_TRUE(shown->contains(QStringLiteral("PROD")));
    EXPECT_EQ(LoadAccount(accountPath("PROD"), QString()).at(0), QStringLiteral("login_PROD"));
    const QStringList test = LoadAccount(accountPath("Test"), QString());
    // Indices follow the stored value order: 3 is the database port and 9 the SSH port.
    EXPECT_EQ(test.at(3), QStringLiteral("5432"));
    EXPECT_EQ(test.at(9), QStringLiteral("22"));
    EXPECT_EQ(m.dxtrAccounts->topLevelItemCount(), 2);

    // Editing with a new free name leaves both accounts; ports stay as stored.
    m.dxtrAccounts->setCurrentItem(node(m, "PROD"));
    // DWinStatus is false for an add and true for an edit. Saving the edit under an unused name
    // stores a new account and keeps PROD, so the list grows to three.
    prompter.answerDialog([&](QDialog &dialog) {
        auto &account = dynamic_cast<TformAccount &>(dialog);
        EXPECT_TRUE(account.DWinStatus);
        EXPECT_EQ(account.edPassword->text(), QStringLiteral("pw_PROD"));
        EXPECT_EQ(account.edport->value(), 5433);
        EXPECT_EQ(account.edSSHPort->value(), 2222);
        account.edConectName->setText(QStringLiteral("PROD copy"));
        account.findChild<QPushButton *>(QStringLiteral("btnAdd"))->click();
        return account.result();
    });
    m.spbuEditAcountClick();
    EXPECT_EQ(m.dxtrAccounts->topLevelItemCount(), 3);
    EXPECT_EQ(LoadAccount(accountPath("PROD copy"), QString()).at(9), QStringLiteral("2222"));

    // Renaming onto another account's name asks first; No writes nothing.
    m.dxtrAccounts->setCurrentItem(node(m, "PROD copy"));
    // Queued before the dialog's answer because the question is raised from inside the dialog,
    // after btnAdd. With No the dialog stays unaccepted, so the answer rejects it itself.
    prompter.answerMessage(QMessageBox::No);
    prompter.answerDialog([&](QDialog &dialog) {
        auto &account = dynamic_cast<TformAccount &>(dialog);
        account.edConectName->setText(QStringLiteral("test"));
        account.edLogin->setText(QStringLiteral("changed"));
        account.findChild<QPushButton *>(QStringLiteral("btnAdd"))->click();
        EXPECT_NE(account.result(), int(QDialog::Accepted));
        return int(QDialog::Rejected);
    });
    m.spbuEditAcountClick();
    EXPECT_EQ(LoadAccount(accountPath("Test"), QString()).at(0), QStringLiteral("newlogin"));

    // Deleting asks once; No leaves the account, Yes removes it.
    m.dxtrAccounts->setCurrentItem(node(m, "Test"));
    prompter.answerMessage(QMessageBox::No);
    m.spbuDelAcountClick();
    // records() keeps each prompt shown; the last one is the delete confirmation, naming the
    // account.
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("Are you sure that you want to delete the account Test ?"));
    EXPECT_TRUE(RegistryStore::user().keyExists(accountPath("Test")));
    m.dxtrAccounts->setCurrentItem(node(m, "Test"));
    prompter.answerMessage(QMessageBox::Yes);
    m.spbuDelAcountClick();
    EXPECT_FALSE(RegistryStore::user().keyExists(accountPath("Test")));
    EXPECT_EQ(m.dxtrAccounts->topLevelItemCount(), 2);
    EXPECT_TRUE(prompter.allAnswersUsed());
}
