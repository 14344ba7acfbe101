// The PL/pgSQL editor window against the test server: a run collects every error in the
// output pane, object DDL opened from the schema browser runs back unchanged.
#include "editor/fraecsql.h"
#include "editor/frmpgsqleditor.h"

#include "catalog/catalogddl.h"
#include "common/iformppal.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "support/errordialogs.h"
#include "support/oneconnectionrelay.h"
#include "support/scriptedprompter.h"
#include "support/pgtestdb.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::ScriptedPrompter;

namespace {

// A database name is built by runDatabaseName from this prefix. Every test in the file opens it
// fresh in SetUp.
const QString kDatabase = qv::test::runDatabaseName(QStringLiteral("qvt_plsql"));

// The main window's side of a PL/pgSQL run: every error collected, the run goes on.
class TestMain : public IFormPpal {
public:
    // Each message is appended with a newline, and true is returned. The tests below expect one
    // output line per failing statement, with the run going on after each.
    bool CompiletError(const QString &, const QString &message) override
    {
        sbOraErrors += message + QLatin1Char('\n');
        return true;
    }
};

class PlsqlEditor : public ::testing::Test {
protected:
    // The connection is installed as the main object's PgConn before formppal is set, so windows
    // made later see it.
    void SetUp() override
    {
        connection.open(test::serverParams(false, test::freshDatabase(kDatabase)));
        main.PgConn = &connection;
        formppal = &main;
    }
    void TearDown() override { formppal = nullptr; }

    // Returns the first column of the first row, or a null QString when the query yields no rows.
    QString scalar(const QString &sql)
    {
        PgQuery q(&connection);
        q.setSQL(sql);
        q.open();
        return q.eof() ? QString() : q.fieldText(0);
    }

    // The window is owned by the vector, so deleting on close is switched off to keep Qt from
    // freeing it a second time. FormActivate runs after show and sets Run's state from the
    // connection, as the lost-connection test shows.
    TformPgSQLEditor *newWindow(const QString &text)
    {
        auto *window = new TformPgSQLEditor;
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->fraSQL->SynecSQL->setText(text);
        window->show();
        window->FormActivate();
        windows.emplace_back(window);
        return window;
    }

    PgConnection connection;
    TestMain main;
    // Declared last, so the windows are destroyed before the main object and the connection they
    // use.
    std::vector<std::unique_ptr<TformPgSQLEditor>> windows;
};

// A run ends from the event loop.
void waitForRun(TformPgSQLEditor *w) { ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isRunning(); }, 30000)); }

} // namespace

TEST_F(PlsqlEditor, ARunShowsEveryErrorInTheOutputPaneAndGoesOn)
{
    // The drops let the CREATE statements succeed even if an earlier test left these objects.
    connection.executeCommand("DROP TABLE IF EXISTS t_after");
    connection.executeCommand("DROP FUNCTION IF EXISTS f_sum(int, int)");
    TformPgSQLEditor *w = newWindow(
        "CREATE FUNCTION f_sum(a int, b int) RETURNS int LANGUAGE plpgsql AS $$\n"
        "DECLARE r int;\nBEGIN\n  r := a + b;\n  RETURN r;\nEND;\n$$;\n"
        "SELECT 1/0;\n"
        "INSERT INTO missing_table VALUES (1);\n"
        "CREATE TABLE t_after(id int);\n");
    EXPECT_EQ(w->windowTitle(), "PL/pgSQL editor");
    EXPECT_EQ(w->outputPaneHeight(), 0);
    ASSERT_TRUE(w->tbiRunSQL->isEnabled());
    w->tbiRunSQL->trigger();
    waitForRun(w);

    // f_sum returns 5, so the $$ body, with its inner semicolons, was sent as part of one
    // statement. t_after exists, so the run went on past both errors.
    EXPECT_EQ(scalar("SELECT f_sum(2, 3)"), "5");   // the $$ body was one statement
    EXPECT_EQ(scalar("SELECT to_regclass('t_after') IS NOT NULL"), "t");
    const QStringList lines = w->outputText().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << w->outputText().toStdString();
    EXPECT_TRUE(lines[0].contains("division by zero"));
    EXPECT_TRUE(lines[1].contains("missing_table"));
    // The output pane opens to its set height only when there are errors. An error-free run later
    // empties it and closes it again.
    EXPECT_EQ(w->outputPaneHeight(), TformPgSQLEditor::kOutputPaneHeight);
    EXPECT_TRUE(w->fraOutPut->SynecSQL->isReadOnly());
    EXPECT_TRUE(w->statusText(2).startsWith("SQL Executed : "));
    EXPECT_TRUE(w->statusText(2).endsWith(" secs"));

    w->fraSQL->SynecSQL->setText("SELECT 1;\nSELECT 2;");
    w->tbiRunSQL->trigger();
    waitForRun(w);
    EXPECT_EQ(w->outputText(), "");
    EXPECT_EQ(w->outputPaneHeight(), 0);
}

// A procedure's BEGIN ATOMIC body is one statement with the CREATE: its DELETE never runs alone.
TEST_F(PlsqlEditor, AnAtomicBodyRunsWithItsCreate)
{
    connection.executeCommand("DROP TABLE IF EXISTS staging, archive");
    connection.executeCommand("DROP PROCEDURE IF EXISTS archive_staging()");
    connection.executeCommand("CREATE TABLE staging (id int)");
    connection.executeCommand("CREATE TABLE archive (id int)");
    connection.executeCommand("INSERT INTO staging SELECT generate_series(1, 10)");
    TformPgSQLEditor *w = newWindow("create procedure archive_staging()\n"
                                    "language sql\n"
                                    "begin atomic\n"
                                    "  insert into archive select * from staging;\n"
                                    "  delete from staging;\n"
                                    "end;\n");
    w->tbiRunSQL->trigger();
    waitForRun(w);
    EXPECT_EQ(w->outputText(), "");
    // The procedure is only created, not called. Had the DELETE been split off and run, staging
    // would hold 0 rows instead of 10.
    EXPECT_EQ(scalar("SELECT count(*) FROM staging"), "10");
    EXPECT_EQ(scalar("SELECT to_regprocedure('archive_staging()') IS NOT NULL"), "t");
}

// A statement without a word the server knows is sent like any other, and its error shown.
TEST_F(PlsqlEditor, AKeywordlessStatementIsSentAndItsErrorShown)
{
    connection.executeCommand("DROP TABLE IF EXISTS t_kw");
    TformPgSQLEditor *w = newWindow("foo bar;\nCREATE TABLE t_kw(id int);\n-- a note\ncomit;\n-- the end");
    w->tbiRunSQL->trigger();
    waitForRun(w);
    EXPECT_EQ(scalar("SELECT to_regclass('t_kw') IS NOT NULL"), "t");
    const QStringList lines = w->outputText().split('\n', Qt::SkipEmptyParts);
    // Only two lines appear, for the two unknown words. The trailing comment, which holds no
    // statement, adds no error line.
    ASSERT_EQ(lines.size(), 2) << w->outputText().toStdString();
    EXPECT_TRUE(lines[0].contains("syntax error at or near \"foo\"")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("syntax error at or near \"comit\"")) << lines[1].toStdString();
}

TEST_F(PlsqlEditor, TheStatusPanelsNeverOverlap)
{
    QWidget host;
    host.resize(1000, 600);
    TformPgSQLEditor *w = newWindow("select 1");
    w->setDFilename(QStringLiteral("/tmp/a rather long file name for a narrow window.pgs"));
    w->setParent(&host);
    host.show();
    w->show();
    // At each width, the four status labels must fit inside the bar and not overlap. Panel 2 keeps
    // its designed width only at 900.
    for (int width : {900, 420, 250}) {
        w->setGeometry(0, 0, width, 500);
        QCoreApplication::processEvents();
        QList<QRect> panels;
        for (int i = 0; i < 4; ++i)
            panels << w->stbaSQL->findChild<QLabel *>(QStringLiteral("stbaSQLPanel%1").arg(i))->geometry();
        for (int i = 0; i < 4; ++i) {
            EXPECT_LE(panels[i].right(), w->stbaSQL->width()) << width << " panel " << i;
            for (int j = i + 1; j < 4; ++j)
                EXPECT_FALSE(panels[i].intersects(panels[j])) << width << " panels " << i << " and " << j;
        }
        if (width == 900) {
            EXPECT_GE(panels[2].width(), 250);   // as wide as designed where there is room
        }
    }
    // The window is detached before the host, a stack object, deletes its children. Otherwise the
    // vector would delete it a second time.
    w->setParent(nullptr);
}

TEST_F(PlsqlEditor, RunSqlFollowsTheConnectionAtActivationAndALostConnectionIsShownInThePane)
{
    TformPgSQLEditor *w = newWindow("SELECT 1;");
    EXPECT_TRUE(w->tbiRunSQL->isEnabled());
    // Run stays enabled after the close because its state is decided only in FormActivate. The run
    // then fails, and its error opens the pane.
    connection.close();
    w->tbiRunSQL->trigger();   // still enabled: the window was activated while connected
    waitForRun(w);
    EXPECT_FALSE(w->outputText().isEmpty());
    EXPECT_EQ(w->outputPaneHeight(), TformPgSQLEditor::kOutputPaneHeight);
    w->FormActivate();
    // Activating again with the connection closed disables Run.
    EXPECT_FALSE(w->tbiRunSQL->isEnabled());
}

TEST_F(PlsqlEditor, EditOnAFunctionOpensDdlThatRunsBackUnchanged)
{
    // The body uses $body$ quoting and holds "$$" in a comment, so the DDL must keep its own
    // dollar quote for it to run back.
    connection.executeCommand(
        "CREATE OR REPLACE FUNCTION public.f_label(p_id integer, p_name text DEFAULT 'x') RETURNS text "
        "LANGUAGE plpgsql STABLE AS $body$\nBEGIN\n  RETURN p_name || ':' || p_id; -- $$ inside\nEND;\n$body$");
    const QString definitionBefore = scalar("SELECT pg_get_functiondef('public.f_label'::regproc)");

    const QString ddl = GetFunctionDDL("public", "f_label", false);   // what the browser's Edit asks for
    ASSERT_FALSE(ddl.isEmpty());
    // The window is opened as the schema browser does. The vector takes ownership, and
    // delete-on-close is switched off as newWindow does.
    TformPgSQLEditor *w = OpenPgSQLEditor(nullptr, ddl, "public.f_label", "f_label");
    windows.emplace_back(w);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(w->windowTitle(), "f_label");
    EXPECT_EQ(w->statusText(1), "public.f_label");
    EXPECT_EQ(w->DFilename(), "");
    EXPECT_EQ(w->fraSQL->SynecSQL->text(), ddl);
    EXPECT_FALSE(w->fraSQL->SynecSQL->isModified());
    // The text is unmodified, so closing prompts nothing and returns true.
    EXPECT_TRUE(w->CloseQuery());   // nothing typed: nothing asked

    w->FormActivate();
    w->tbiRunSQL->trigger();
    waitForRun(w);
    EXPECT_EQ(w->outputText(), "");
    // Running the DDL unchanged leaves the definition the same, creates no second overload, and
    // gives back the same DDL.
    EXPECT_EQ(scalar("SELECT pg_get_functiondef('public.f_label'::regproc)"), definitionBefore);
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_proc WHERE proname = 'f_label'"), "1");
    EXPECT_EQ(GetFunctionDDL("public", "f_label", false), ddl);
}

TEST_F(PlsqlEditor, ClosingWithUnsavedTextAsksToSave)
{
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    TformPgSQLEditor *w = newWindow("");
    w->fraSQL->SynecSQL->setText("SELECT 42;");
    // Each CloseQuery uses the answers scripted just before it. Cancel keeps the window, and Yes
    // followed by an empty file name keeps it too.
    prompter.answerMessage(QMessageBox::Cancel);
    EXPECT_FALSE(w->CloseQuery());
    prompter.answerMessage(QMessageBox::Yes);
    prompter.answerFile("");   // the save dialog cancelled: the window stays
    EXPECT_FALSE(w->CloseQuery());
    prompter.answerMessage(QMessageBox::Yes);
    prompter.answerFile(dir.path() + "/unit");
    // A name without an extension is saved with .pgs added, and the editor is then marked
    // unmodified.
    EXPECT_TRUE(w->CloseQuery());
    EXPECT_EQ(w->DFilename(), dir.path() + "/unit.pgs");
    QFile saved(dir.path() + "/unit.pgs");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "SELECT 42;");
    EXPECT_FALSE(w->fraSQL->SynecSQL->isModified());

    w->fraSQL->SynecSQL->append("\n-- more");
    QCoreApplication::processEvents();   // the answer held only for the close under way
    prompter.answerMessage(QMessageBox::No);
    // "No" closes without saving. The question names the saved file.
    EXPECT_TRUE(w->CloseQuery());
    EXPECT_EQ(prompter.records().back().text, "Save changes to \"unit.pgs\" ?");
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(PlsqlEditor, ClearEditorAsksAndTheStatusBarFollowsTheCaret)
{
    ScriptedPrompter prompter;
    TformPgSQLEditor *w = newWindow("SELECT 1;\nSELECT 22;");
    w->fraSQL->SynecSQL->setCursorPosition(1, 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->statusText(0), "  3: 1");
    EXPECT_EQ(w->statusText(1), "Insert");
    // "No" to the clear question leaves the text, and "Yes" empties it.
    prompter.answerMessage(QMessageBox::No);
    w->TBItem1->trigger();
    EXPECT_EQ(w->fraSQL->SynecSQL->text(), "SELECT 1;\nSELECT 22;");
    prompter.answerMessage(QMessageBox::Yes);
    w->TBItem1->trigger();
    EXPECT_EQ(w->fraSQL->SynecSQL->text(), "");
    EXPECT_EQ(prompter.records().back().text, "Are you sure you want to clear the editor ?");

    QTemporaryDir dir;
    QFile file(dir.path() + "/body.pgs");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // For an existing file, the title shows the full path and panel 3 only its name. For a missing
    // file, panel 3 is empty.
    w->setDFilename(file.fileName());
    EXPECT_EQ(w->windowTitle(), file.fileName());
    EXPECT_EQ(w->statusText(3), "body.pgs");
    w->setDFilename(dir.path() + "/missing.pgs");
    EXPECT_EQ(w->statusText(3), "");
}

TEST_F(PlsqlEditor, ACancelledRunEndsAtTheCancelledStatementAndKeepsTheText)
{
    connection.executeCommand("DROP TABLE IF EXISTS t_cancel");
    connection.executeCommand("CREATE TABLE t_cancel(id int)");
    const QString text = "INSERT INTO t_cancel VALUES (1);\nSELECT pg_sleep(60);\nINSERT INTO t_cancel VALUES (2);\n";
    TformPgSQLEditor *w = newWindow(text);
    w->tbiRunSQL->trigger();
    // The run is under way as soon as trigger returns, and Run is disabled until it ends.
    ASSERT_TRUE(w->isRunning());
    EXPECT_FALSE(w->tbiRunSQL->isEnabled());
    // The test waits until the server shows pg_sleep on this backend, so the cancel hits that
    // statement and not the first INSERT.
    ASSERT_TRUE(test::waitForRunningStatement(connection.databaseName(), connection.backendPid(), "pg_sleep"));
    w->tbiCancel->trigger();
    waitForRun(w);
    EXPECT_TRUE(w->outputText().contains("canceling statement due to user request")) << w->outputText().toStdString();
    EXPECT_EQ(w->fraSQL->SynecSQL->text(), text);
    EXPECT_TRUE(w->tbiRunSQL->isEnabled());
    // The first INSERT stays, and the cancelled statement ends the run, so the third INSERT never
    // runs.
    EXPECT_EQ(scalar("SELECT count(*) FROM t_cancel"), "1");
}

TEST_F(PlsqlEditor, ACancelThatCannotReachTheServerIsShownAndTheRunGoesOn)
{
    // libpq sends the cancel on a new connection, which this relay refuses
    test::OneConnectionRelay relay(test::pgServer().port);
    PgConnection relayed;
    relayed.open(test::paramsThrough(relay, kDatabase));
    // The window runs through the relayed connection, which allows no second connection for the
    // cancel.
    main.PgConn = &relayed;

    ScriptedPrompter prompter;
    TformPgSQLEditor *w = newWindow("SELECT pg_sleep(60);\n");
    w->tbiRunSQL->trigger();
    ASSERT_TRUE(test::waitForRunningStatement(kDatabase, relayed.backendPid(), "pg_sleep"));
    test::expectErrorDialog(prompter, "The cancel request could not be sent; the statement goes on running.");
    w->tbiCancel->trigger();
    // the request goes out on a thread of its own; its failure is told when it is known
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompter.allAnswersUsed(); }, 30000));
    EXPECT_TRUE(w->isRunning());

    // The run is cancelled from the fixture's own connection by the relayed backend's pid.
    connection.executeCommand(QStringLiteral("SELECT pg_cancel_backend(%1)").arg(relayed.backendPid()));
    waitForRun(w);
    EXPECT_TRUE(w->tbiRunSQL->isEnabled());
    // The window is destroyed while relayed and relay, which are locals, still exist, because the
    // fixture's vector would outlive them. PgConn is then pointed back at the fixture's
    // connection.
    windows.clear();
    main.PgConn = &connection;
}
