// The main roads through the whole program, as a user takes them: connect, browse the trees,
// open an SQL editor, run a statement, format it, and disconnect.
#include "app/frmppal.h"
#include "appuserlogin.h"
#include "common/netwatch.h"
#include "connection/mainconnection.h"
#include "editor/fraecsql.h"
#include "editor/frmsqleditor.h"
#include "grid/fracxdbgrid.h"
#include "support/mainconnectwait.h"
#include "support/errordialogs.h"
#include "support/pgtestdb.h"
#include "support/scriptedprompter.h"

#include <QStatusBar>
#include <QMenu>
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString kDatabase = qv::test::runDatabaseName(QStringLiteral("qvt_road"));

QStringList childTexts(const QTreeWidgetItem *node)
{
    QStringList texts;
    for (int i = 0; node && i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

class RoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::recreateDatabase(kDatabase);
        auto owner = test::connectTo(kDatabase);
        test::runScript(*owner, QStringLiteral("CREATE SCHEMA sales;"
                                               "CREATE TABLE sales.items (id int PRIMARY KEY, name text);"
                                               "INSERT INTO sales.items SELECT g, 'item ' || g FROM generate_series(1, 7) g;"));
        window = std::make_unique<Tformppal>();
        window->NetWatch->setEnabled(false);
    }

    TConnectParams params() const { return test::appUserLogin(kDatabase); }

    test::ScriptedPrompter prompter;
    std::unique_ptr<Tformppal> window;
};

} // namespace

TEST_F(RoadTest, ConnectBrowseRunFormatDisconnect)
{
    ASSERT_TRUE(qv::test::connectNow(window->mainConnection(), params()));
    const test::PgServer pg = test::pgServer();
    EXPECT_EQ(window->windowTitle(),
              Tformppal::startCaption() + QStringLiteral(" - %1@%2[%3]").arg(pg.appUser, pg.host, kDatabase));
    EXPECT_FALSE(window->actConect->isEnabled());
    EXPECT_TRUE(window->actDisconect->isEnabled());
    EXPECT_TRUE(window->actSqlEditor->isEnabled());

    // the schema tree shows the database's schemas; the completion cache knows them
    ASSERT_EQ(window->trvObjects->topLevelItemCount(), 1);
    EXPECT_TRUE(childTexts(window->trvObjects->topLevelItem(0)).contains(QStringLiteral("sales")));
    EXPECT_TRUE(window->ObjectNames.contains(QStringLiteral("sales")));

    // an SQL editor runs a statement into its grid and records it in the history
    window->actSqlEditor->trigger();
    auto *editor = window->findChild<TformSQLEditor *>();
    ASSERT_NE(editor, nullptr);
    editor->fraSQL->SynecSQL->setText(QStringLiteral("select id, name from sales.items where id > 2 order by id"));
    editor->actRunSQL->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isRunning(); }, 30000));   // the run ends from the event loop
    EXPECT_EQ(editor->fraData->model()->rowCount(), 5);
    EXPECT_EQ(editor->fraData->model()->data(editor->fraData->model()->index(0, 1)).toString(), QStringLiteral("item 3"));

    // Format goes through the main window's formatter component
    editor->fraSQL->Format();
    const QString formatted = editor->fraSQL->SynecSQL->text();
    EXPECT_NE(formatted, QStringLiteral("select id, name from sales.items where id > 2 order by id"));
    EXPECT_TRUE(formatted.contains(QLatin1Char('\n'))) << formatted.toStdString();
    EXPECT_EQ(QString(formatted).simplified().remove(QLatin1Char(' ')).toLower(),
              QStringLiteral("selectid,namefromsales.itemswhereid>2orderbyid"));

    window->actDisconect->trigger();
    EXPECT_TRUE(window->actConect->isEnabled());
    EXPECT_FALSE(window->actDisconect->isEnabled());
    EXPECT_FALSE(window->actCommit->isEnabled());
    EXPECT_EQ(window->windowTitle(), Tformppal::startCaption());
    EXPECT_EQ(window->trvObjects->topLevelItem(0)->childCount(), 0);
    EXPECT_TRUE(prompter.records().empty()) << prompter.records().front().text.toStdString();
}

// Keys that both the main window and the editor frame bind reach exactly one of them when the
// editor has the focus (two equal shortcuts would make Qt fire neither).
TEST_F(RoadTest, SharedKeysReachOneHandlerInAFocusedEditor)
{
    window->show();
    window->activateWindow();
    window->actSqlEditor->trigger();   // a document window that needs no connection
    auto *editor = window->findChild<TformSQLEditor *>();
    ASSERT_NE(editor, nullptr);
    QsciScintilla *memo = editor->fraSQL->SynecSQL;
    memo->setText(QStringLiteral("select 1"));
    memo->setFocus();
    QApplication::processEvents();
    for (const QKeySequence &key : {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        SCOPED_TRACE(key.toString().toStdString());
        prompter.clearRecords();
        prompter.answerDialog([](QDialog &) { return int(QDialog::Rejected); });
        QTest::keySequence(memo, key);
        ASSERT_EQ(prompter.records().size(), 1u);
        EXPECT_EQ(prompter.records().front().kind, QStringLiteral("dialog"));
    }
    // the editor's pop-up menu still names every key that works there
    for (const char *name : {"ecCopy", "ecPaste", "ecCut", "ecSelectAll", "ecUndo", "ecFind", "ecReplace", "ecGotoLine"}) {
        QAction *action = editor->fraSQL->editorAction(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_FALSE(action->shortcut().isEmpty()) << name;
        EXPECT_TRUE(editor->fraSQL->PopupEditor->actions().contains(action)) << name;
    }
    auto *outputMemo = window->fraoutput->findChild<QsciScintilla *>(QStringLiteral("SynecSQL"));
    ASSERT_NE(outputMemo, nullptr);
    window->actOutPut->trigger();   // opens the pane
    outputMemo->setFocus();
    QApplication::processEvents();
    prompter.clearRecords();
    prompter.answerDialog([](QDialog &) { return int(QDialog::Rejected); });
    QTest::keySequence(outputMemo, QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(prompter.records().size(), 1u);
}

// While an editor's statement runs, the main window's commands on the connection (and closing the
// program) are refused
// with a message naming that window; the statement goes on and the connection stays open.
TEST_F(RoadTest, CommandsOnTheBusyConnectionNameTheWindowWhoseStatementRuns)
{
    ASSERT_TRUE(qv::test::connectNow(window->mainConnection(), params()));
    window->actSqlEditor->trigger();
    auto *editor = window->findChild<TformSQLEditor *>();
    ASSERT_NE(editor, nullptr);
    editor->fraSQL->SynecSQL->setText(QStringLiteral("select pg_sleep(60)"));
    editor->actRunSQL->trigger();
    ASSERT_TRUE(editor->isRunning());
    PgConnection *connection = window->PgConn;
    ASSERT_TRUE(test::waitForRunningStatement(kDatabase, connection->backendPid(), QStringLiteral("pg_sleep")));
    for (QAction *command : {window->actCommit, window->actRollback, window->actDisconect}) {
        QString shown;
        test::expectErrorDialog(prompter, QStringLiteral("\"SQL editor\""), &shown);
        command->trigger();
        EXPECT_TRUE(prompter.allAnswersUsed()) << command->objectName().toStdString();
        EXPECT_TRUE(connection->isConnected());
        EXPECT_TRUE(editor->isRunning());
    }
    // nor does the program close under it (the open transaction would go without a question)
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    test::expectErrorDialog(prompter, QStringLiteral("\"SQL editor\""));
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(prompter.allAnswersUsed());
    EXPECT_TRUE(connection->isConnected());
    EXPECT_TRUE(editor->isRunning());
    // the user's cancel is no failure: no error dialog, the editor's status bar says so
    const auto dialogs = prompter.records().size();
    editor->actCancel->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isRunning(); }, 30000));
    EXPECT_EQ(prompter.records().size(), dialogs);
    EXPECT_EQ(editor->stbaSQL->currentMessage(), QStringLiteral("The statement was cancelled."));
    window->actDisconect->trigger();
    EXPECT_FALSE(connection->isConnected());
}
