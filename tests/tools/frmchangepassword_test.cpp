// The password dialog: the new password works for the role, odd names and quotes travel
// whole, the clear text never reaches the SQL monitor, and the failures it shows.
#include "platform/db/pgmonitor.h"
#include "platform/db/pgquote.h"
#include "support/pgtestdb.h"
#include "support/testenv.h"
#include "tools/frmchangepassword.h"
#include "tools1testenv.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

const QString kRole = runRoleName(QStringLiteral("qvt_tools1 \"odd\" role"));

struct PasswordFixture : ::testing::Test {
    TempProgramFolders folders;
    Tools1Main main{true};   // changing another role's password takes a superuser (or CREATEROLE)
    ScriptedPrompter prompter;
    // Every SQL text the monitor emits while a test runs, in order, so the tests can look for the
    // password in it.
    QStringList monitored;
    // Kept so that TearDown can disconnect the lambda, which captures this fixture and would
    // otherwise stay connected to the singleton monitor after the fixture is gone.
    QMetaObject::Connection monitorConnection;

    void SetUp() override
    {
        // Dropping first gives each test the role with the known password 'first', even if an
        // earlier run left it behind. quoteIdent is needed because the name holds a blank and
        // double quotes.
        main.exec("DROP ROLE IF EXISTS " + quoteIdent(kRole) + "; CREATE ROLE " + quoteIdent(kRole) +
                  " LOGIN PASSWORD 'first'");
        // The monitor is switched on and connected before any test runs, so each statement the
        // dialog sends ends up in monitored.
        PgMonitor::instance().setActive(true);
        monitorConnection = QObject::connect(&PgMonitor::instance(), &PgMonitor::sql, &PgMonitor::instance(),
                         [this](QObject *, const QString &text, PgTraceKind) { monitored << text; });
    }
    void TearDown() override
    {
        QObject::disconnect(monitorConnection);
        main.exec("DROP ROLE IF EXISTS " + quoteIdent(kRole));
    }

    // Tries a fresh login as the role to the test database. A PgError from open counts as a
    // refused login and returns false, rather than failing the test.
    bool canLogIn(const QString &password)
    {
        PgConnectParams params = serverParams(false, tools1Database());
        params.user = kRole;
        params.password = password;
        PgConnection probe;
        try {
            probe.open(params);
            return true;
        } catch (const PgError &) {
            return false;
        }
    }
};

TEST_F(PasswordFixture, SetsThePasswordOfTheRoleWithoutShowingIt)
{
    // The single quote, backslash and double quote only reach the server intact if the dialog
    // quotes the value as a literal. The double-quoted tail is what the monitor check searches
    // for.
    const QString secret = QStringLiteral("n'ew \\ pass\"word");
    Tformchangepassword dialog;
    EXPECT_EQ(dialog.windowTitle(), "Change password");
    dialog.setDUsername(kRole);
    EXPECT_EQ(dialog.cxteedUsername->text(), kRole);
    EXPECT_FALSE(dialog.cxteedUsername->isEnabled());
    EXPECT_EQ(dialog.cxteedPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.cxteedPassword2->echoMode(), QLineEdit::Password);
    dialog.cxteedPassword->setText(secret);
    dialog.cxteedPassword2->setText(secret);
    dialog.btnOk->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    EXPECT_TRUE(canLogIn(secret));
    // The old password must stop working, which shows that this role, and not another, was
    // changed.
    EXPECT_FALSE(canLogIn("first"));
    // the server got a verifier, never the clear text
    EXPECT_TRUE(main.value("SELECT rolpassword FROM pg_authid WHERE rolname = $1", {kRole}).startsWith("SCRAM-SHA-256$"));
    EXPECT_TRUE(monitored.contains(PgMonitor::maskedText()));   // the statement went by, masked
    // No monitored text may hold part of the clear text or a SCRAM verifier computed from it.
    for (const QString &text : monitored)
        EXPECT_FALSE(text.contains("pass\"word") || text.contains("SCRAM")) << text.toStdString();
}

TEST_F(PasswordFixture, AMismatchKeepsTheDialogOpenAndChangesNothing)
{
    Tformchangepassword dialog;
    dialog.setDUsername(kRole);
    dialog.cxteedPassword->setText("one");
    dialog.cxteedPassword2->setText("two");
    // The error answer is scripted before the click, because the dialog shows the error while the
    // click is being handled.
    expectErrorDialog(prompter, "Password confirmation doesn't match password.!");
    dialog.btnOk->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // The role still logs in with its first password, so nothing reached the server.
    EXPECT_TRUE(canLogIn("first"));
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(PasswordFixture, EmptyPasswordsClearThePassword)
{
    Tformchangepassword dialog;
    dialog.setDUsername(kRole);
    // Both fields are left empty, which counts as a match, so the role ends up with no password.
    // coalesce turns the resulting NULL into text the test can compare.
    dialog.btnOk->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(main.value("SELECT coalesce(rolpassword, '<none>') FROM pg_authid WHERE rolname = $1", {kRole}),
              "<none>");
}

TEST_F(PasswordFixture, ARefusalShowsTheServersMessageWithoutThePassword)
{
    Tformchangepassword dialog;
    // An unknown role makes the server refuse the statement, so the error dialog carries a real
    // server message.
    dialog.setDUsername("qvt_tools1_no_such_role");
    dialog.cxteedPassword->setText("hush-hush");
    dialog.cxteedPassword2->setText("hush-hush");
    // Reads the error dialog's text box, if it has one. The text must hold the server's message
    // and no part of the password. Returning Accepted closes the error dialog.
    prompter.answerDialog([](QDialog &error) {
        const QString text = error.findChild<QPlainTextEdit *>() ? error.findChild<QPlainTextEdit *>()->toPlainText()
                                                                 : QString();
        EXPECT_TRUE(text.contains("does not exist")) << text.toStdString();
        EXPECT_FALSE(text.contains("hush"));
        return int(QDialog::Accepted);
    });
    dialog.btnOk->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(prompter.allAnswersUsed());
}

} // namespace
