/*
 * Drives the SQL editor window against a live PostgreSQL database with gtest, checking what a user
 * sees and what reaches the server. EditorFixture opens a connection on a fresh database,
 * recreates table t, puts that connection and a history object into a TestMain, makes it the
 * global formppal and only then builds the editor. Each test sets the memo text, fires an action
 * or a key, waits until isRunning turns false, and then checks the grid model, the status panels,
 * table t and the history file. ScriptedPrompter answers every dialog and message box from a queue
 * in the order queued, so nothing blocks; allAnswersUsed and records show which prompts came. Some
 * tests connect through relays so that the server goes quiet or cannot be reached.
 */
#include "editor/fraecsql.h"
#include "editor/frmparamsmanager.h"
#include "editor/frmsqleditor.h"
#include "editor/frmsqlhistory.h"
#include "editor/myhistorysql.h"

#include "common/frmerrormanagerex.h"
#include "common/frmscripterror.h"
#include "common/iformppal.h"
#include "grid/fracxdbgrid.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "support/oneconnectionrelay.h"
#include "support/scriptedprompter.h"
#include "support/pgtestdb.h"
#include "support/quietrelay.h"
#include "support/qstringprinter.h"
#include "support/statementrecorder.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QRadioButton>
#include <QTableView>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Every fixture and helper connection uses this one database name, built once from the prefix.
const QString kDatabase = qv::test::runDatabaseName(QStringLiteral("qvt_sqleditor"));

// The main window's side of a script run, as the main window does it: the "Script error"
// dialog for each failure until "&Ignore all", after which the texts are collected.
class TestMain : public IFormPpal {
public:
    // Returns whether the script goes on. Once ScriptErrorModal holds mrOk, no dialog opens; each
    // further failure is appended to sbOraErrors and the run continues. Otherwise the dialog's
    // answer is stored and any answer but mrAbort continues. For example, the answers mrIgnore and
    // then mrAbort let the script pass its first failure and stop it at the second.
    bool ScriptError(const QString &statement, const QString &message) override
    {
        // mrOk is what the "&Ignore all" button returns, and the field keeps that answer across
        // later calls on this object.
        if (ScriptErrorModal == mrOk) {
            // The statement and the message are joined with the same "\n\r" that the dialog text
            // uses, so a collected entry reads the same as the dialog did.
            sbOraErrors += statement + QStringLiteral("\n\r") + message + QLatin1Char('\n');
            return true;
        }
        // The answer is kept before it is tested, so one "&Ignore all" also governs every later
        // failure.
        ScriptErrorModal = ShowScriptErrorDialog(statement + QStringLiteral("\n\r") + message);
        return ScriptErrorModal != mrAbort;
    }
};

// Members are destroyed in reverse order, but TearDown resets editor first, so the editor never
// outlives main, the connection or history.
struct EditorFixture : ::testing::Test {
    // Each test gets its own program folder, and the save test writes its file into it.
    test::TempProgramFolders folders;
    // Queued answers are consumed in order by each dialog, message box and file prompt; records
    // keeps what was asked, including the texts and default buttons that tests check.
    test::ScriptedPrompter prompter;
    TestMain main;
    PgConnection connection;
    // This is the object main.TraceSQL points to; tests add records through it and read the file
    // back through a separate reader in historyRows.
    THsitory history;
    // Held by pointer so that TearDown, and tests that close the window while a statement runs,
    // can destroy it at a chosen moment.
    std::unique_ptr<TformSQLEditor> editor;

    // The order matters: the database and table t exist, main is filled and installed as formppal,
    // and the params manager is installed, all before the editor is constructed.
    void SetUp() override
    {
        connection.open(test::serverParams(false, test::freshDatabase(kDatabase)));
        // The rule t_note created by a script case also depends on t, so CASCADE clears that too.
        connection.executeCommand(QStringLiteral("DROP TABLE IF EXISTS t CASCADE"));   // with routines whose bodies use it
        connection.executeCommand(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, name text)"));
        // main.PgConn is the connection the editor runs on; a few tests point it at a relayed
        // connection for a while and restore it afterwards.
        main.PgConn = &connection;
        main.TraceSQL = &history;
        formppal = &main;
        InstallParamsManager();
        editor = std::make_unique<TformSQLEditor>();
    }
    // The editor is destroyed while formppal still points at main, and only then is the global
    // cleared, so no later test sees a pointer to this fixture's main.
    void TearDown() override
    {
        editor.reset();
        formppal = nullptr;
    }

    // Replaces the whole memo text; any selection or caret from before is not restored.
    void setText(const QString &text) { editor->fraSQL->SynecSQL->setText(text); }
    // Shows the editor, active, with the keyboard in its text.
    QsciScintilla *showWithMemoFocused()
    {
        // Key tests need real focus, because QTest::keyClick delivers to the memo widget and the
        // editor's shortcuts act on focused, active windows; processEvents lets the show, activate
        // and focus events settle before any key is sent.
        editor->show();
        editor->activateWindow();
        QsciScintilla *memo = editor->fraSQL->SynecSQL;
        memo->setFocus();
        QApplication::processEvents();
        return memo;
    }
    // Runs return at once; the result arrives from the event loop.
    void waitForRun() { ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isRunning(); }, 30000)); }
    // A fresh reader loads the file, so the rows are what was written to disk rather than what the
    // fixture's history object holds in memory.
    QVector<QStringList> historyRows()
    {
        THsitory reader;
        reader.LoadFile();
        return reader.table().rows;
    }
    // Runs a single-value query on the fixture's own connection and returns its first field as a
    // number; a non-numeric text gives 0 through toLongLong.
    qint64 count(const QString &sql)
    {
        PgQuery q(&connection);
        q.setSQL(sql);
        q.open();
        return q.fieldText(0).toLongLong();
    }
    // Answers the next Error Manager and keeps its message.
    void expectErrorDialog(QString *message)
    {
        // Queues one answer: the dialog's first QPlainTextEdit text is copied into *message and 0
        // is returned as its result. The QString must outlive the run that opens the dialog, which
        // holds because callers declare it before triggering. If the dialog has no such edit,
        // *message stays as it was.
        prompter.answerDialog([message](QDialog &dialog) {
            if (auto *text = dialog.findChild<QPlainTextEdit *>())
                *message = text->toPlainText();
            return 0;
        });
    }
    void expectScriptError(int answer)
    {
        // The answer is returned as the dialog's modal result, so mrIgnore, mrOk or mrAbort
        // reaches TestMain::ScriptError unchanged; the title check makes an unexpected dialog fail
        // here.
        prompter.answerDialog([answer](QDialog &dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Script error"));
            return answer;
        });
    }
};

// ---- the current block ----

// The block of the caret's own line; on a blank line, the block just above it.
TEST(CurrentBlock, FindsTheCaretsBlock)
{
    const QStringList seven = {"a0\n", "a1\n", "\n", "b3\n", "b4\n", "b5\n", "b6"};
    const QStringList crlf = {"delete from t where id > 2;\r\n", "\r\n", "select * from t;\r\n", "  as x\r\n", ""};
    // caret, start and end are zero-based line indices, and start and end are inclusive; -1 in
    // both, with empty text, means no block. The text is the block's lines joined with their own
    // line ends.
    struct Case {
        QStringList lines;
        int caret, start, end;
        QString text;
    } cases[] = {
        {seven, 6, 3, 6, "b3\nb4\nb5\nb6"},
        {seven, 0, 0, 1, "a0\na1\n"},
        {seven, 1, 0, 1, "a0\na1\n"},
        {seven, 3, 3, 6, "b3\nb4\nb5\nb6"},   // the first line after a blank line: its own block
        {seven, 2, 0, 1, "a0\na1\n"},         // a blank line just below a block
        {crlf, 0, 0, 0, "delete from t where id > 2;\r\n"},
        {crlf, 2, 2, 3, "select * from t;\r\n  as x\r\n"},
        {crlf, 4, 2, 3, "select * from t;\r\n  as x\r\n"},
        {{"select 'a\r\n", "b'\r\n"}, 1, 0, 1, "select 'a\r\nb'\r\n"},
        {{"a\n", " \t\n", "b"}, 1, 0, 0, "a\n"},   // blanks only: a blank line
        {{"select 1\n", "  \n", "\n", "x"}, 3, 3, 3, "x"},
        {{"select 1\n", "\n", ""}, 2, -1, -1, ""},   // two blank lines: nothing
        {{"x\n", "y\n", "\n", ""}, 4, -1, -1, ""},   // the caret below the end: nothing
        {{""}, 0, -1, -1, ""},
        // a blank line inside a token does not end a block
        {{"select 1\n", "\n", "do $$\n", "begin\n", "\n", "  perform 1;\n", "\n", "end $$;\n", "\n", "x"}, 5, 2, 7,
         "do $$\nbegin\n\n  perform 1;\n\nend $$;\n"},
        {{"/* a\n", "  \n", "b */ select 1;\n", "\n", "x"}, 0, 0, 2, "/* a\n  \nb */ select 1;\n"},
        {{"select 'a\r\n", "\r\n", "b'\r\n", "\r\n"}, 3, 0, 2, "select 'a\r\n\r\nb'\r\n"},
        {{"select 1 as \"a\n", "\n", "b\"\n"}, 1, 0, 2, "select 1 as \"a\n\nb\"\n"},
        {{"select 1 -- a 'note\n", "\n", "x"}, 2, 2, 2, "x"},                   // a line comment ends at its line
        {{"select $$open\n", "\n", "x\n", "\n", "y"}, 4, 0, 4, "select $$open\n\nx\n\ny"},   // to the end
    };
    // Each failure message joins the lines with '|' and adds the caret so the failing case can be
    // told apart.
    for (const Case &c : cases) {
        const auto block = TformSQLEditor::FindCurrentBlock(c.lines, c.caret);
        EXPECT_EQ(block.start, c.start) << c.lines.join(QLatin1Char('|')).toStdString() << " caret " << c.caret;
        EXPECT_EQ(block.end, c.end) << c.lines.join(QLatin1Char('|')).toStdString() << " caret " << c.caret;
        EXPECT_EQ(block.text, c.text) << c.lines.join(QLatin1Char('|')).toStdString() << " caret " << c.caret;
    }
}

// ---- runs ----

TEST_F(EditorFixture, WindowLooksAsSpecified)
{
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("SQL editor"));
    EXPECT_EQ(editor->panelText(0), QStringLiteral("  0: 0"));
    EXPECT_EQ(editor->panelText(1), QStringLiteral("Insert"));
    EXPECT_EQ(editor->actRunSQL->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(editor->actRunScript->shortcut(), QKeySequence(Qt::Key_F7));
    EXPECT_EQ(editor->actRunSQLSelected->shortcut(), QKeySequence(Qt::Key_F8));
    editor->show();
    setText(QStringLiteral("select 1\nfrom x"));
    // setCursorPosition takes the line first and then the column, the reverse of the panel's
    // order.
    editor->fraSQL->SynecSQL->setCursorPosition(1, 3);
    QApplication::processEvents();
    EXPECT_EQ(editor->panelText(0), QStringLiteral("  3: 1"));
    // The panel is read after a text change, since that change is what makes it show the new mode.
    editor->fraSQL->SynecSQL->setOverwriteMode(true);
    setText(QStringLiteral("x"));
    EXPECT_EQ(editor->panelText(1), QStringLiteral("Overwrite"));

    // The first answer, No, must leave the text alone; the second, Yes, clears it.
    // records().back() is the last question asked, so it checks the wording of that question.
    prompter.answerMessage(QMessageBox::No);
    editor->actClearEditor->trigger();
    EXPECT_EQ(editor->fraSQL->SynecSQL->text(), QStringLiteral("x"));
    prompter.answerMessage(QMessageBox::Yes);
    editor->actClearEditor->trigger();
    EXPECT_EQ(editor->fraSQL->SynecSQL->text(), QString());
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("Are you sure you want to clear the editor ?"));
}

TEST_F(EditorFixture, TheStatusPanelsNeverOverlap)
{
    // inside another window, as a tiled document window is, nothing keeps it at its minimum size
    editor->setDFilename(QStringLiteral("/tmp/a rather long file name for a narrow window.sql"));
    // Resizing the editor inside a plain host widget lets setGeometry give it widths below what a
    // top-level window would allow.
    QWidget host;
    host.resize(1000, 600);
    editor->setParent(&host);
    host.show();
    editor->show();
    // At each width, panels 0 to 4 must end inside the status bar and no two may overlap. At 900
    // there is room, so panel 3 keeps a width of at least 200.
    for (int width : {900, 420, 250}) {
        editor->setGeometry(0, 0, width, 500);
        QApplication::processEvents();
        QList<QRect> panels;
        for (int i = 0; i < 5; ++i)
            panels << editor->stbaSQL->findChild<QLabel *>(QStringLiteral("stbaPanel%1").arg(i))->geometry();
        for (int i = 0; i < 5; ++i) {
            EXPECT_LE(panels[i].right(), editor->stbaSQL->width()) << width << " panel " << i;
            for (int j = i + 1; j < 5; ++j)
                EXPECT_FALSE(panels[i].intersects(panels[j])) << width << " panels " << i << " and " << j;
        }
        if (width == 900) {
            EXPECT_GE(panels[3].width(), 200);   // as wide as designed where there is room
        }
    }
    // Qt deletes a widget's children when the widget is destroyed, so the editor, which the
    // unique_ptr owns, is detached before host goes out of scope.
    editor->setParent(nullptr);
}

TEST_F(EditorFixture, SelectShowsItsRowsAndTheStatusTexts)
{
    // Five rows with ids 1 to 5 and names "n1" to "n5", so row 4, column 1 reads "n5".
    connection.executeCommand(QStringLiteral("INSERT INTO t SELECT g, 'n' || g FROM generate_series(1, 5) g"));
    setText(QStringLiteral("select id, name from t order by id"));
    editor->actRunSQL->trigger();
    waitForRun();
    EXPECT_TRUE(prompter.records().empty());
    EXPECT_EQ(editor->fraData->model()->rowCount(), 5);
    EXPECT_EQ(editor->fraData->model()->columnCount(), 2);
    EXPECT_EQ(editor->fraData->model()->data(editor->fraData->model()->index(4, 1)).toString(), QStringLiteral("n5"));
    // Panel 2 spells "Rows Affected  : " with two spaces, and panel 3 holds the elapsed time
    // between "SQL Executed : " and " secs".
    EXPECT_EQ(editor->panelText(2), QStringLiteral("Rows Affected  : 5"));
    EXPECT_TRUE(editor->panelText(3).startsWith(QStringLiteral("SQL Executed : "))) << editor->panelText(3).toStdString();
    EXPECT_TRUE(editor->panelText(3).endsWith(QStringLiteral(" secs")));
    const auto rows = historyRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][THsitory::fSql], QStringLiteral("select id, name from t order by id"));
    // fOwner records the server user the test connection logs in as.
    EXPECT_EQ(rows[0][THsitory::fOwner], test::pgServer().appUser);
}

TEST_F(EditorFixture, InsertShowsRowsAffectedAndASelectionRunsAlone)
{
    setText(QStringLiteral("select 1;\ninsert into t values (1, 'a'), (2, 'b'), (3, 'c')\n-- end"));
    // The insert line is exactly 49 characters long, so the selection holds that statement without
    // its line end; "select 1;" and the comment stay out of the run and out of the history.
    editor->fraSQL->SynecSQL->setSelection(1, 0, 1, 49);
    editor->actRunSQLSelected->trigger();
    waitForRun();
    EXPECT_TRUE(prompter.records().empty());
    EXPECT_EQ(editor->panelText(2), QStringLiteral("Rows Affected  : 3"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from t")), 3);
    ASSERT_EQ(historyRows().size(), 1);
    EXPECT_EQ(historyRows()[0][THsitory::fSql], QStringLiteral("insert into t values (1, 'a'), (2, 'b'), (3, 'c')"));
}

// The Error Manager text carries both the server's message and its SQLSTATE, and the failed
// statement still goes into the history.
TEST_F(EditorFixture, FailingStatementShowsMessageAndSqlstateAndIsRecorded)
{
    setText(QStringLiteral("select * from no_such_table"));
    QString message;
    expectErrorDialog(&message);
    editor->actRunSQL->trigger();
    waitForRun();
    EXPECT_TRUE(message.contains(QStringLiteral("relation \"no_such_table\" does not exist"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("SQLSTATE: 42P01"))) << message.toStdString();
    EXPECT_TRUE(prompter.allAnswersUsed());
    ASSERT_EQ(historyRows().size(), 1);
    EXPECT_EQ(historyRows()[0][THsitory::fSql], QStringLiteral("select * from no_such_table"));
}

// The rows before a failure arrive first; the failure that ends the result must still be shown.
TEST_F(EditorFixture, AFailureAfterTheFirstRowsIsShown)
{
    // A second connection holds advisory lock 4242, so a row with g above 150 blocks in
    // pg_advisory_lock until the unlock; the case expression evaluates the division only for those
    // rows.
    PgConnection holder;
    holder.open(test::serverParams(false, kDatabase));
    holder.executeCommand(QStringLiteral("select pg_advisory_lock(4242)"));
    setText(QStringLiteral("select g, repeat('x', 200) as filler,\n"
                           "  case when g > 150 then 1 / (select 0 from pg_advisory_lock(4242)) end as boom\n"
                           "from generate_series(1, 300) g"));
    QString message;
    expectErrorDialog(&message);
    editor->actRunSQL->trigger();
    waitForRun();
    // While the lock is held, the first rows are already in the grid and no error has come.
    ASSERT_TRUE(message.isEmpty()) << message.toStdString();
    ASSERT_GT(editor->fraData->model()->rowCount(), 0);
    // After the unlock the subquery yields 0, and 1 / 0 ends the result; the failure reaches the
    // dialog later, through the event loop.
    holder.executeCommand(QStringLiteral("select pg_advisory_unlock(4242)"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !message.isEmpty(); }, 30000));
    EXPECT_TRUE(message.contains(QStringLiteral("division by zero"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("SQLSTATE: 22012"))) << message.toStdString();

    // A new run must succeed afterwards, showing that the failed result left the window usable.
    setText(QStringLiteral("select 7"));
    editor->actRunSQL->trigger();
    waitForRun();
    EXPECT_EQ(editor->fraData->model()->data(editor->fraData->model()->index(0, 0)).toString(), QStringLiteral("7"));
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// The user stops the reading of every record that a sort needs: the statement ends
// cancelled, and that is no error to show.
TEST_F(EditorFixture, StoppingTheReadOfTheRemainingRowsShowsNoError)
{
    // while the rows arrive, the connection is busy for this window, and Cancel stops them
    setText(QStringLiteral("select g from generate_series(1, 3000000) g"));
    editor->actRunSQL->trigger();
    waitForRun();
    ASSERT_FALSE(editor->fraData->PgQuery->fetchFinished());
    EXPECT_TRUE(connection.isBusy());
    EXPECT_TRUE(editor->actCancel->isEnabled());
    // After Cancel the fetch ends, the connection is free and Cancel is disabled again, and no
    // prompt appears at all.
    editor->actCancel->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->fraData->PgQuery->fetchFinished(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(connection.isBusy());
    EXPECT_FALSE(editor->actCancel->isEnabled());
    EXPECT_TRUE(prompter.records().empty());

    // and so it stops the reading of them all for a sort
    setText(QStringLiteral("select g from generate_series(1, 3000000) g"));
    editor->actRunSQL->trigger();
    waitForRun();
    ASSERT_FALSE(editor->fraData->PgQuery->fetchFinished());
    // Sorting a result that is still arriving makes the grid read every remaining row first, which
    // is what isFetchingAll reports; Cancel must end that reading too.
    editor->fraData->cxGridDBTable->sortByColumn(0, Qt::DescendingOrder);
    ASSERT_TRUE(editor->fraData->isFetchingAll());
    editor->actCancel->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return editor->fraData->PgQuery->fetchFinished() && !editor->fraData->isFetchingAll(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompter.records().empty());

    // A fresh run afterwards must show its one row, proving the connection left no read pending.
    setText(QStringLiteral("select 8"));
    editor->actRunSQL->trigger();
    waitForRun();
    EXPECT_EQ(editor->fraData->model()->data(editor->fraData->model()->index(0, 0)).toString(), QStringLiteral("8"));
}

// A window that is given the focus (a new document window) passes it on to its text, so
// what the user types at once is not lost.
TEST_F(EditorFixture, TheWindowsFocusGoesToItsText)
{
    editor->show();
    editor->activateWindow();
    // The window itself takes the focus here; the wait allows for the focus to be passed on
    // through the event loop.
    editor->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->fraSQL->SynecSQL->hasFocus(); }, 5000));
}

TEST_F(EditorFixture, MacroValuesRunTheRightStatement)
{
    // type names the choice in the dialog's type list, value is what is typed, and expected is
    // what the server returns for (&v)::text. A Float typed as "2,5" reaches the server as 2.5;
    // quote, backslash, non-ASCII and empty strings come back unchanged.
    struct Case {
        const char *type, *value, *expected;
    } cases[] = {
        {"String", "O'Brien", "O'Brien"},
        {"String", "back\\slash", "back\\slash"},
        {"String", "Grüße €", "Grüße €"},
        {"String", "", ""},
        {"Float", "2,5", "2.5"},
        {"Integer", "-7", "-7"},
    };
    for (const Case &c : cases) {
        // c is captured by reference, which holds because each answer is used during its own
        // iteration's run; clearing chkOldParam keeps a value from a previous iteration out of the
        // dialog.
        prompter.answerDialog([&c](QDialog &dialog) {
            dialog.findChild<QLineEdit *>(QStringLiteral("edValue"))->setText(QString::fromUtf8(c.value));
            dialog.findChild<QComboBox *>(QStringLiteral("coboTypes"))->setCurrentText(QString::fromUtf8(c.type));
            dialog.findChild<QCheckBox *>(QStringLiteral("chkOldParam"))->setChecked(false);
            dialog.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
            return int(QDialog::Accepted);
        });
        setText(QStringLiteral("select (&v)::text as v"));
        editor->actRunSQL->trigger();
        waitForRun();
        ASSERT_EQ(editor->fraData->model()->rowCount(), 1) << c.value;
        EXPECT_EQ(editor->fraData->model()->data(editor->fraData->model()->index(0, 0)).toString(),
                  QString::fromUtf8(c.expected));
    }
    // One answer was queued per run, so every answer being used means each run asked exactly once.
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(EditorFixture, CancelledMacroShowsOperationAbortedAndChangesNothing)
{
    // Cancelling the parameter dialog must stop the run before anything reaches the server: the
    // Error Manager shows "Operation aborted", t stays empty, and the history holds one row.
    prompter.answerDialog([](QDialog &dialog) {
        dialog.findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        return int(QDialog::Rejected);
    });
    QString message;
    expectErrorDialog(&message);
    setText(QStringLiteral("insert into t values (&id, 'x')"));
    editor->actRunSQL->trigger();
    waitForRun();
    EXPECT_EQ(message, QStringLiteral("Operation aborted"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from t")), 0);
    ASSERT_EQ(historyRows().size(), 1);
}

TEST_F(EditorFixture, CurrentBlockRunsAndKeepsTheCaret)
{
    setText(QStringLiteral("select 'a'\n\nselect 'b'\n  as x\n\n"));
    editor->fraSQL->SynecSQL->setCursorPosition(4, 0);
    editor->actExecuteSelected->trigger();
    waitForRun();
    EXPECT_TRUE(prompter.records().empty());
    EXPECT_EQ(editor->fraData->model()->data(editor->fraData->model()->index(0, 0)).toString(), QStringLiteral("b"));
    int line = 0, column = 0;
    editor->fraSQL->SynecSQL->getCursorPosition(&line, &column);
    EXPECT_EQ(line, 4);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(historyRows().back()[THsitory::fSql].trimmed(), QStringLiteral("select 'b'\n  as x"));
}

// Shift+Enter runs the block the caret is in, the lines as the document holds them (a
// literal over two lines keeps the document's line end), and marks the block's first line.
TEST_F(EditorFixture, CurrentBlockAtEachCaretLine)
{
    const QString lf = QStringLiteral(
        "insert into t values (1, 'one');\n"
        "\n"
        "insert into t values (2, 'two\n"
        "lines');\n"
        "\n"
        "\n"
        "-- only a note\n");
    QString crlf = lf;
    // The same text with "\r\n" ends, so a literal that spans two lines must keep "\r\n" in the
    // stored value.
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    struct Case {
        int caretLine, caretColumn;
        QString ids;         // the rows of t afterwards; empty: nothing ran
        int markerLine;      // -1: no marker
    } cases[] = {
        {0, 5, "1", 0}, {1, 0, "1", 0}, {2, 0, "2", 2}, {2, 12, "2", 2}, {3, 3, "2", 2}, {4, 0, "2", 2},
        {5, 0, "", -1}, {6, 4, "", -1},
    };
    QsciScintilla *memo = showWithMemoFocused();
    for (const QString &text : {lf, crlf}) {
        const QString eol = text == lf ? QStringLiteral("\n") : QStringLiteral("\r\n");
        for (const Case &c : cases) {
            SCOPED_TRACE(eol.size() == 1 ? "LF" : "CRLF");
            SCOPED_TRACE(c.caretLine);
            connection.executeCommand(QStringLiteral("TRUNCATE t"));
            setText(text);
            // The memo's own line-end mode is set to match the text, so the key handling sees the
            // same line ends the text holds.
            memo->setEolMode(eol.size() == 1 ? QsciScintilla::EolUnix : QsciScintilla::EolWindows);
            memo->setCursorPosition(c.caretLine, c.caretColumn);
            // The status bar is cleared so that the kNothingToRun check sees only this key press's
            // message.
            editor->stbaSQL->clearMessage();
            QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
            waitForRun();
            EXPECT_EQ(memo->text(), text);   // no line break typed
            int line = 0, column = 0;
            memo->getCursorPosition(&line, &column);
            EXPECT_EQ(line, c.caretLine);
            EXPECT_EQ(column, c.caretColumn);
            EXPECT_EQ(memo->markerFindNext(0, 1 << TformSQLEditor::kBlockMarker), c.markerLine);
            PgQuery q(&connection);
            // The ids are joined in order and the name of id 2 is taken; coalesce turns an empty
            // table into "" instead of NULL, which is what the "nothing ran" cases expect.
            q.setSQL(QStringLiteral("select coalesce(string_agg(id::text, ',' order by id), ''), "
                                    "coalesce(max(name) filter (where id = 2), '') from t"));
            q.open();
            EXPECT_EQ(q.fieldText(0), c.ids);
            if (c.ids == QLatin1String("2")) {
                EXPECT_EQ(q.fieldText(1), QStringLiteral("two") + eol + QStringLiteral("lines"));
            }
            if (c.ids.isEmpty()) {
                EXPECT_EQ(editor->stbaSQL->currentMessage(), TformSQLEditor::kNothingToRun);
            }
        }
    }
    EXPECT_TRUE(prompter.records().empty());
}

// Shift+Enter anywhere in a statement whose string, dollar-quoted body or comment holds blank
// lines runs the whole statement: the DELETE inside the body never runs on its own.
TEST_F(EditorFixture, CurrentBlockHoldsBlankLinesInsideTokens)
{
    // The blank lines inside the $$ body must not split the statement; whichever line the caret is
    // on, the whole create runs and the DELETE is only stored in the function.
    const QString function = QStringLiteral(
        "create or replace function purge_keep(p_id int) returns void\n"
        "language plpgsql as $$\n"
        "begin\n"
        "\n"
        "  delete from t;\n"
        "\n"
        "end $$;\n");
    // The comment holds a blank line and a DELETE; only the insert after the comment may run.
    const QString comment = QStringLiteral(
        "/* clean up:\n"
        "\n"
        "delete from t;\n"
        "\n"
        "*/ insert into t values (7, 'seven');\n");
    // The literal spans blank lines and contains "delete from t;", which is stored as text, so
    // rows 1 and 2 survive and row 8 is added.
    const QString literal = QStringLiteral(
        "insert into t values (8, 'first\n"
        "\n"
        "delete from t;\n"
        "\n"
        "last');\n");
    struct Case {
        QString text;
        int caretLine;
        QString ids;   // the rows of t afterwards
        bool madeFunction;
    } cases[] = {
        {function, 4, "1,2", true}, {function, 3, "1,2", true}, {function, 0, "1,2", true}, {function, 6, "1,2", true},
        {comment, 2, "1,2,7", false}, {comment, 1, "1,2,7", false},
        {literal, 2, "1,2,8", false}, {literal, 3, "1,2,8", false},
    };
    QsciScintilla *memo = showWithMemoFocused();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString() + " caret line " + std::to_string(c.caretLine));
        // Each case starts with rows 1 and 2 and no purge_keep function, so both checks see only
        // this case's run.
        connection.executeCommand(QStringLiteral("TRUNCATE t"));
        connection.executeCommand(QStringLiteral("INSERT INTO t VALUES (1, 'one'), (2, 'two')"));
        connection.executeCommand(QStringLiteral("DROP FUNCTION IF EXISTS purge_keep(int)"));
        setText(c.text);
        memo->setCursorPosition(c.caretLine, 0);
        QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
        waitForRun();
        // pg_proc holds the function only when the whole create statement ran, rather than some
        // part of it.
        EXPECT_EQ(count(QStringLiteral("select count(*) from pg_proc where proname = 'purge_keep'")), c.madeFunction ? 1 : 0);
        PgQuery q(&connection);
        q.setSQL(QStringLiteral("select string_agg(id::text, ',' order by id) from t"));
        q.open();
        EXPECT_EQ(q.fieldText(0), c.ids);
    }
    EXPECT_TRUE(prompter.records().empty());
}

// A text without a word the server knows goes to the server like any other; its error shows.
TEST_F(EditorFixture, AKeywordlessStatementIsSentAndItsErrorShown)
{
    // Both F9 and running the current block send "selec 1" to the server unchanged, and each shows
    // the server's syntax error.
    for (QAction *action : {editor->actRunSQL, editor->actExecuteSelected}) {
        setText(QStringLiteral("selec 1"));
        QString message;
        expectErrorDialog(&message);
        action->trigger();
        waitForRun();
        EXPECT_TRUE(message.contains(QStringLiteral("syntax error at or near \"selec\""))) << message.toStdString();
        EXPECT_TRUE(prompter.allAnswersUsed());
    }
}

// Every statement of a script reaches the server or fails there with its own error, whether or
// not it begins with a word the server knows.
TEST_F(EditorFixture, ScriptSendsEveryStatement)
{
    // errors lists, in order, the word each expected "Script error" dialog names; every one is
    // answered with "&Continue". leftInTransaction marks the case whose BEGIN is never closed
    // because its COMMIT is misspelled.
    struct Case {
        const char *script;
        QStringList errors;   // the words the server's errors are "at or near"
        const char *ids;      // rows of t afterwards
        bool leftInTransaction;
    } cases[] = {
        {"foo bar;\ninsert into t values (1, 'a');", {"foo"}, "1", false},
        {"insert into t values (1, 'a');\nselec 1;\ninsert into t values (2, 'b');", {"selec"}, "1,2", false},
        {"insert into t values (1, 'a');\nselec 1", {"selec"}, "1", false},
        {"-- a note\nfoo;\ninsert into t values (1, 'a'); -- done", {"foo"}, "1", false},
        {"/* first */ x;\n\ny 'a;b';\ninsert into t values (1, 'a');", {"x", "y"}, "1", false},
        {"begin;\ninsert into t values (1, 'a');\ncomit;", {"comit"}, "", true},
        // a ';' inside a procedure's body or a rule's action list ends nothing
        {"insert into t values (1, 'a');\ncreate or replace procedure purge_t() language sql\nbegin atomic\n"
         "  insert into t values (3, 'c');\n  delete from t;\nend;\ninsert into t values (2, 'b');",
         {}, "1,2", false},
        {"create rule t_note as on update to t do also (\n  insert into t values (5, 'e');\n  delete from t;\n);\n"
         "insert into t values (1, 'a');",
         {}, "1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        connection.executeCommand(QStringLiteral("TRUNCATE t"));
        setText(QString::fromUtf8(c.script));
        QStringList seen;
        for (int i = 0; i < c.errors.size(); ++i)
            prompter.answerDialog([&seen](QDialog &dialog) {
                EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Script error"));
                if (auto *text = dialog.findChild<QTextEdit *>(QStringLiteral("memoError")))
                    seen << text->toPlainText();
                return int(mrIgnore);   // "&Continue"
            });
        editor->actRunScript->trigger();
        waitForRun();
        EXPECT_TRUE(prompter.allAnswersUsed());
        ASSERT_EQ(seen.size(), c.errors.size());
        for (int i = 0; i < c.errors.size(); ++i)
            EXPECT_TRUE(seen[i].contains(QStringLiteral("syntax error at or near \"") + c.errors[i] + QLatin1Char('"')))
                << seen[i].toStdString();
        // Only the "begin" case may leave a transaction open. Its failed statement puts the
        // transaction in error, and it is rolled back so that the next case starts outside a
        // transaction; that is also why that case's ids are "".
        EXPECT_EQ(connection.inTransaction(), c.leftInTransaction);
        if (connection.inTransaction()) {
            EXPECT_EQ(connection.transactionStatus(), PgTransactionStatus::InError);   // the typo failed it
            connection.rollback();
        }
        PgQuery q(&connection);
        // coalesce gives "" for an empty table, so a case in which nothing was inserted compares
        // equal to its "".
        q.setSQL(QStringLiteral("select coalesce(string_agg(id::text, ',' order by id), '') from t"));
        q.open();
        EXPECT_EQ(q.fieldText(0), QString::fromUtf8(c.ids));
    }
}

TEST_F(EditorFixture, CurrentBlockStoresAMultiLineLiteralAsTyped)
{
    QsciScintilla *memo = showWithMemoFocused();
    // The literal spans two lines with a plain "\n", and the stored name must keep exactly that
    // line end.
    setText(QStringLiteral("insert into t values (1, 'line1\nline2')"));
    memo->setCursorPosition(0, 0);
    QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
    waitForRun();
    PgQuery q(&connection);
    q.setSQL(QStringLiteral("select name from t where id = 1"));
    q.open();
    EXPECT_EQ(q.fieldText(0), QStringLiteral("line1\nline2"));
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(EditorFixture, ScriptUnderEachScriptErrorAnswer)
{
    // Three statements fail: the insert into nowhere, the division, and the duplicate insert of id
    // 1. The remaining four inserts succeed when the script goes on past every failure.
    const QString script = QStringLiteral(
        "insert into t values (1, 'a');\n"
        "insert into nowhere values (1);\n"
        "insert into t values (2, 'b');\n"
        "select 1/0;\n"
        "insert into t values (3, 'c');\n"
        "insert into t values (1, 'dup');\n"
        "insert into t values (4, 'd');\n");
    // answers are used in order, one for each "Script error" dialog that opens. The first case
    // continues at all three failures and leaves 4 rows. With mrOk at the first failure the later
    // two are collected and shown together at the end. mrIgnore then mrAbort stops at the division
    // after rows 1 and 2, and mrAbort at once leaves only row 1.
    struct Case {
        std::vector<int> answers;
        qint64 rows;              // rows in t afterwards
        int finalDialogErrors;    // errors in the dialog at the end (0: none shown)
    } cases[] = {
        {{mrIgnore, mrIgnore, mrIgnore}, 4, 0},   // "&Continue" each time
        {{mrOk}, 4, 2},                           // "&Ignore all" at the first: the other two at the end
        {{mrIgnore, mrAbort}, 2, 0},              // "&Terminate" at the second
        {{mrAbort}, 1, 0},
    };
    for (const Case &c : cases) {
        connection.executeCommand(QStringLiteral("TRUNCATE t"));
        setText(script);
        for (int answer : c.answers)
            expectScriptError(answer);
        QString message;
        // The final Error Manager opens only in the "&Ignore all" case, so only that case queues
        // an answer for it.
        if (c.finalDialogErrors)
            expectErrorDialog(&message);
        editor->actRunScript->trigger();
        waitForRun();
        EXPECT_TRUE(prompter.allAnswersUsed());
        EXPECT_EQ(count(QStringLiteral("select count(*) from t")), c.rows);
        if (c.finalDialogErrors) {
            // The collected text must list the division before the duplicate key, in script order,
            // and must not repeat the nowhere error that its own dialog already showed.
            const int division = message.indexOf(QStringLiteral("division by zero"));
            const int duplicate = message.indexOf(QStringLiteral("duplicate key"));
            EXPECT_GE(division, 0) << message.toStdString();
            EXPECT_GT(duplicate, division) << message.toStdString();
            EXPECT_FALSE(message.contains(QStringLiteral("nowhere")));
        }
        EXPECT_TRUE(editor->panelText(3).startsWith(QStringLiteral("SQL Executed : ")));
    }
    // Four full script runs have gone through, yet the history file holds nothing.
    EXPECT_TRUE(historyRows().isEmpty());   // scripts are not recorded
}

TEST_F(EditorFixture, ACorruptHistoryDoesNotStopARun)
{
    // The history file is overwritten with bytes it cannot read, before any run.
    QFile file(history.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("garbage");
    file.close();
    QString message;
    expectErrorDialog(&message);
    setText(QStringLiteral("insert into t values (9, 'x')"));
    editor->actRunSQL->trigger();
    waitForRun();
    // The run still inserts its row, the Error Manager message names "history.vtd.bad", and the
    // file read back afterwards holds exactly one record.
    EXPECT_TRUE(message.contains(QStringLiteral("history.vtd.bad"))) << message.toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from t")), 1);
    EXPECT_EQ(historyRows().size(), 1);
}

TEST_F(EditorFixture, ClosingAModifiedEditorAsksToSave)
{
    setText(QStringLiteral("select 1"));
    // Cancel at the save question keeps the window open. Yes is then followed by the file prompt,
    // answered with a path in the test's program folder.
    prompter.answerMessage(QMessageBox::Cancel);
    EXPECT_FALSE(editor->CloseQuery());
    prompter.answerMessage(QMessageBox::Yes);
    const QString path = folders.programFolder() + QStringLiteral("/kept.sql");
    prompter.answerFile(path);
    EXPECT_TRUE(editor->CloseQuery());
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved file holds the memo text exactly, with no line end added.
    EXPECT_EQ(saved.readAll(), QByteArray("select 1"));
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(EditorFixture, ClosingInsideATransactionAsksCommitOrRollback)
{
    struct Case {
        QMessageBox::StandardButton answer;
        bool mayClose;
        qint64 rows;
    } cases[] = {{QMessageBox::Cancel, false, 0}, {QMessageBox::No, true, 0}, {QMessageBox::Yes, true, 1}};
    for (const Case &c : cases) {
        connection.executeCommand(QStringLiteral("TRUNCATE t"));
        connection.startTransaction();
        connection.executeCommand(QStringLiteral("insert into t values (1, 'x')"));
        prompter.answerMessage(c.answer);
        EXPECT_EQ(TformSQLEditor::CloseQueryTransaction(), c.mayClose);
        // Only the Cancel case still has an open transaction here; it is rolled back so the next
        // case starts clean.
        if (connection.inTransaction())
            connection.rollback();
        EXPECT_EQ(count(QStringLiteral("select count(*) from t")), c.rows);
    }
    // With no transaction open, the call returns true without asking, and allAnswersUsed confirms
    // that all three queued answers were consumed.
    EXPECT_TRUE(TformSQLEditor::CloseQueryTransaction());   // no transaction: no question
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// A result closed inside the transaction whose rest has not arrived yet (the server quiet): the
// transaction cannot be ended now, so closing asks whether to drop it with the connection;
// Cancel keeps it, with its work, once the rest has arrived.
TEST_F(EditorFixture, ClosingWhileAClosedResultsRestArrivesAsksBeforeDroppingTheTransaction)
{
    for (const auto answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
        test::QuietRelay relay(test::pgServer().port);
        PgConnectParams params = test::serverParams(false, test::freshDatabase(kDatabase));
        // The connection goes through QuietRelay, so the test can stop the server's traffic with
        // goQuiet and resume it with speak.
        params.port = relay.port();
        PgConnection relayed;
        relayed.open(params);
        // CloseQueryTransaction looks at main.PgConn, so it is pointed at the relayed connection
        // for this iteration and restored at its end.
        main.PgConn = &relayed;
        relayed.startTransaction();
        relayed.executeCommand(QStringLiteral("insert into t values (1, 'x')"));
        PgQuery rows(&relayed);
        // Only a first batch of five rows is read at open; closing the query then leaves the rest
        // still to arrive, which isDraining reports.
        rows.setFirstBatch(5);
        rows.setSQL(QStringLiteral("select g, repeat('x', 100) from generate_series(1, 1000000) g"));
        rows.open();
        relay.goQuiet();
        rows.close();
        ASSERT_TRUE(relayed.isDraining());
        prompter.answerMessage(answer);
        // Only Ok lets the window close. Either way, once traffic resumes and the rest is read,
        // the transaction is still open and holds its inserted row, and is then rolled back.
        EXPECT_EQ(TformSQLEditor::CloseQueryTransaction(), answer == QMessageBox::Ok);
        relay.speak();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !relayed.isBusy(); }, 60000));
        EXPECT_EQ(relayed.transactionStatus(), PgTransactionStatus::InTransaction);
        EXPECT_EQ(test::queryValue(relayed, QStringLiteral("select count(*) from t")), QStringLiteral("1"));
        relayed.rollback();
        main.PgConn = &connection;
    }
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(EditorFixture, HistoryWindowCopiesIntoTheEditorAndDeletesForGood)
{
    // Two records, so the window opens on the newest, "select 'new'".
    history.addRecToHistory(QStringLiteral("select 'old'"), QStringLiteral("u"));
    history.addRecToHistory(QStringLiteral("select 'new'"), QStringLiteral("u"));
    // Delete the newest through the window's navigator, then copy the remaining one.
    prompter.answerDialog([](QDialog &dialog) {
        // The prompter passes the dialog itself, which here is the history window.
        auto &window = static_cast<TformSQLHistory &>(dialog);
        EXPECT_EQ(window.sqlText(), QStringLiteral("select 'new'"));
        window.navDelete->trigger();
        EXPECT_EQ(window.sqlText(), QStringLiteral("select 'old'"));
        window.btncopy->click();
        // Returning window.result() hands back what the copy button set, rather than a fixed
        // value.
        return window.result();
    });
    setText(QStringLiteral("X"));
    editor->fraSQL->SynecSQL->selectAll();
    // "X" is selected, so the copied statement replaces it and the memo then reads "select 'old'".
    ShowSQLHistory(editor->fraSQL->SynecSQL);
    EXPECT_EQ(editor->fraSQL->SynecSQL->text(), QStringLiteral("select 'old'"));
    // Reading back gives 2 rows, 'old' and 'third', so the deleted record was removed from the
    // file too.
    history.addRecToHistory(QStringLiteral("select 'third'"), QStringLiteral("u"));
    EXPECT_EQ(historyRows().size(), 2);

    // a statement with CR LF line ends shows one line per line; the statement column is the wide one
    history.addRecToHistory(QStringLiteral("select 1,\r\n  2"), QStringLiteral("u"));
    prompter.answerDialog([](QDialog &dialog) {
        auto &window = static_cast<TformSQLHistory &>(dialog);
        window.resize(760, 560);
        window.show();
        QTableView *view = window.cxGridDBTableView;
        const QModelIndex newest = view->model()->index(view->model()->rowCount() - 1, 0);
        EXPECT_EQ(newest.data().toString(), QStringLiteral("select 1,\n  2"));
        EXPECT_GT(view->columnWidth(0), view->columnWidth(1) + view->columnWidth(2));
        return int(QDialog::Rejected);
    });
    ShowSQLHistory(editor->fraSQL->SynecSQL);

    prompter.answerDialog([](QDialog &dialog) {
        auto &window = static_cast<TformSQLHistory &>(dialog);
        // The filter "OLD" matches 'old' regardless of case, and with rdiCopyClipboard chosen,
        // copying goes to the clipboard instead of the memo.
        window.edFilter->setText(QStringLiteral("OLD"));
        window.rdiCopyClipboard->click();
        window.btncopy->click();
        return window.result();
    });
    ShowSQLHistory(editor->fraSQL->SynecSQL);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("select 'old'"));
}

TEST_F(EditorFixture, KeysRunFromTheMemoAndExplainShowsAPlan)
{
    QsciScintilla *memo = showWithMemoFocused();
    setText(QStringLiteral("select 41 + 1"));
    // F9 pressed in the memo itself runs the whole text; 41 + 1 comes back as "42".
    QTest::keyClick(memo, Qt::Key_F9);
    waitForRun();
    ASSERT_EQ(editor->fraData->model()->rowCount(), 1);
    EXPECT_EQ(editor->fraData->model()->data(editor->fraData->model()->index(0, 0)).toString(), QStringLiteral("42"));

    setText(QStringLiteral("select 'block'\n"));
    // The caret is on the empty line after the statement, so Shift+Return runs the block above it
    // and inserts no line.
    memo->setCursorPosition(1, 0);
    QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
    waitForRun();
    EXPECT_EQ(editor->fraData->model()->data(editor->fraData->model()->index(0, 0)).toString(), QStringLiteral("block"));
    EXPECT_EQ(memo->text(), QStringLiteral("select 'block'\n"));   // the key inserted no line

    setText(QStringLiteral("select * from t"));
    // The explain result's first cell starts with "Seq Scan", and the history records the
    // statement with "EXPLAIN " in front.
    editor->actExplainQuery->trigger();
    waitForRun();
    EXPECT_TRUE(prompter.records().empty());
    EXPECT_TRUE(editor->fraData->model()->data(editor->fraData->model()->index(0, 0)).toString().startsWith(QStringLiteral("Seq Scan")));
    EXPECT_EQ(historyRows().back()[THsitory::fSql], QStringLiteral("EXPLAIN select * from t"));
}

TEST_F(EditorFixture, TypingOverASelectionRunsWhatTheEditorShows)
{
    QsciScintilla *memo = showWithMemoFocused();
    setText(QStringLiteral("select 'old text'"));
    {
        // The recorder keeps the statements sent while it exists; exactly one must go, equal to
        // the text typed over the Ctrl+A selection.
        test::StatementRecorder recorder;
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(memo, QStringLiteral("select 'new' || 1"));
        QTest::keyClick(memo, Qt::Key_F9);
        waitForRun();
        EXPECT_EQ(recorder.statements, QStringList{memo->text()});
    }
    EXPECT_EQ(memo->text(), QStringLiteral("select 'new' || 1"));
    ASSERT_EQ(editor->fraData->model()->rowCount(), 1);
    EXPECT_EQ(editor->fraData->model()->data(editor->fraData->model()->index(0, 0)).toString(), QStringLiteral("new1"));
    ASSERT_EQ(historyRows().size(), 1);
    EXPECT_EQ(historyRows()[0][THsitory::fSql], QStringLiteral("select 'new' || 1"));

    // a blank text, or one of comments only, is neither run, explained nor recorded
    for (const QString &text : {QString(), QStringLiteral("   "), QStringLiteral("-- just a note"),
                                QStringLiteral("/* a block */ -- and a line ;")}) {
        test::StatementRecorder recorder;
        setText(QStringLiteral("select 2"));
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_Delete);
        QTest::keyClicks(memo, text);
        QTest::keyClick(memo, Qt::Key_F9);
        waitForRun();
        EXPECT_EQ(editor->stbaSQL->currentMessage(), QStringLiteral("Nothing to run")) << text.toStdString();
        editor->stbaSQL->clearMessage();
        editor->actExplainQuery->trigger();
        waitForRun();
        EXPECT_EQ(editor->stbaSQL->currentMessage(), QStringLiteral("Nothing to run")) << text.toStdString();
        editor->stbaSQL->clearMessage();
        editor->actRunScript->trigger();
        waitForRun();
        EXPECT_EQ(editor->stbaSQL->currentMessage(), QStringLiteral("Nothing to run")) << text.toStdString();
        EXPECT_TRUE(recorder.statements.isEmpty()) << recorder.statements.join(QLatin1Char('|')).toStdString();
    }
    // Only the first run of this test is in the history.
    EXPECT_EQ(historyRows().size(), 1);
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(EditorFixture, ARunningStatementIsCancelledAndOtherCommandsAreRefused)
{
    QsciScintilla *memo = showWithMemoFocused();
    // A 1 ms timer counts ticks, so more than two ticks while pg_sleep runs shows that the event
    // loop kept running during the statement.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);

    setText(QStringLiteral("select pg_sleep(60)"));
    QTest::keyClick(memo, Qt::Key_F9);
    ASSERT_TRUE(editor->isRunning());
    EXPECT_FALSE(editor->actRunSQL->isEnabled());
    EXPECT_TRUE(editor->actCancel->isEnabled());
    // The statement is seen running on the server under this connection's backend pid before the
    // other checks start.
    ASSERT_TRUE(test::waitForRunningStatement(kDatabase, connection.backendPid(), QStringLiteral("pg_sleep")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > 2; }, 30000));   // the event loop kept running

    // another window's command is refused, naming the window whose statement runs
    TformSQLEditor other;
    other.setWindowTitle(QStringLiteral("other"));
    other.fraSQL->SynecSQL->setText(QStringLiteral("select 1"));
    QString refusal;
    expectErrorDialog(&refusal);
    const qsizetype recorded = historyRows().size();
    other.actRunSQL->trigger();
    EXPECT_TRUE(refusal.contains(QStringLiteral("\"SQL editor\""))) << refusal.toStdString();
    EXPECT_EQ(historyRows().size(), recorded);   // what never ran is not in the history
    EXPECT_TRUE(editor->isRunning());

    // completion look-ups are skipped, not queued: a dot after a known table opens nothing and asks nothing
    main.ObjectNames = QStringList{QStringLiteral("t")};
    main.ObjectKinds = QStringList{QStringLiteral("Table")};
    editor->fraSQL->RefresAutoComplete();
    const qsizetype records = prompter.records().size();
    memo->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClicks(memo, QStringLiteral(" t."));
    EXPECT_EQ(editor->fraSQL->activePopup(), nullptr);
    EXPECT_EQ(qsizetype(prompter.records().size()), records);
    // Three backspaces remove " t.", leaving the memo as "select pg_sleep(60)" for the later
    // check.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(memo, Qt::Key_Backspace);

    // the user's cancel is no failure: the status bar says so and no error dialog opens
    const qsizetype dialogs = prompter.records().size();
    // Escape in the memo cancels the run; the status bar reports the cancel and no dialog opens.
    QTest::keyClick(memo, Qt::Key_Escape);
    waitForRun();
    EXPECT_EQ(qsizetype(prompter.records().size()), dialogs);
    EXPECT_EQ(editor->stbaSQL->currentMessage(), QStringLiteral("The statement was cancelled."));
    EXPECT_EQ(memo->text(), QStringLiteral("select pg_sleep(60)"));
    EXPECT_TRUE(editor->actRunSQL->isEnabled());
    setText(QStringLiteral("select 1"));
    editor->actRunSQL->trigger();
    waitForRun();
    EXPECT_EQ(editor->fraData->model()->data(editor->fraData->model()->index(0, 0)).toString(), QStringLiteral("1"));

    // a script stops at the cancelled statement and says so in the status bar
    setText(QStringLiteral("insert into t values (1, 'a');\nselect pg_sleep(60);\ninsert into t values (2, 'b');"));
    editor->actRunScript->trigger();
    ASSERT_TRUE(test::waitForRunningStatement(kDatabase, connection.backendPid(), QStringLiteral("pg_sleep")));
    editor->actCancel->trigger();
    waitForRun();
    EXPECT_EQ(qsizetype(prompter.records().size()), dialogs);
    EXPECT_EQ(editor->stbaSQL->currentMessage(), QStringLiteral("The statement was cancelled."));
    EXPECT_EQ(count(QStringLiteral("select count(*) from t")), 1);

    // a statement the server cancels for another reason is still a failure
    setText(QStringLiteral("set statement_timeout = 50"));
    editor->actRunSQL->trigger();
    waitForRun();
    QString message;
    // The answer is queued after the SET has run, so only the timed-out sleep can use it.
    expectErrorDialog(&message);
    setText(QStringLiteral("select pg_sleep(5)"));
    editor->actRunSQL->trigger();
    waitForRun();
    // A cancel by statement_timeout is reported as a failure with SQLSTATE 57014, unlike the
    // user's own cancel.
    EXPECT_TRUE(message.contains(QStringLiteral("SQLSTATE: 57014"))) << message.toStdString();
    connection.executeCommand(QStringLiteral("set statement_timeout = 0"));
    EXPECT_TRUE(prompter.allAnswersUsed());

    // closing the window while its statement runs in the user's transaction stops the statement
    setText(QStringLiteral("begin"));
    editor->actRunSQL->trigger();
    waitForRun();
    setText(QStringLiteral("select pg_sleep(60)"));
    editor->actRunSQL->trigger();
    ASSERT_TRUE(test::waitForRunningStatement(kDatabase, connection.backendPid(), QStringLiteral("pg_sleep")));
    editor.reset();   // returns at once: the statement's end is read from the event loop
    EXPECT_TRUE(QTest::qWaitFor([&] { return !connection.isBusy(); }, 60000));
    // InError shows the statement was cancelled inside the transaction rather than waited out; the
    // rollback ends that transaction.
    EXPECT_EQ(connection.transactionStatus(), PgTransactionStatus::InError);   // cancelled, not waited out
    connection.rollback();
}

// A script touches no record of the grid: one run while the grid copies every record leaves
// the copy to end whole.
TEST_F(EditorFixture, AScriptRunWhileTheGridCopiesLetsTheCopyEnd)
{
    // 100000 rows, each an id and the md5 of its text, large enough that the copy is still in
    // progress when the script runs.
    setText(QStringLiteral("select g, md5(g::text) from generate_series(1, 100000) g"));
    editor->actRunSQL->trigger();
    waitForRun();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // Yes answers the question that copying all records asks before it starts.
    prompter.answerMessage(QMessageBox::Yes);
    editor->fraData->actCopyAllRecordsToClip->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->fraData->isBuildingText(); }, 60000));
    setText(QStringLiteral("insert into t values (1, 'a');"));
    editor->actRunScript->trigger();
    waitForRun();
    // The copy must end whole: one more line than the rows, the last being row 100000 with its md5
    // hex after a tab.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->fraData->isFetchingAll(); }, 180000));
    EXPECT_EQ(count(QStringLiteral("select count(*) from t")), 1);
    const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 100001);
    EXPECT_EQ(lines.last(), QStringLiteral("100000\t") +
                                QString::fromLatin1(QCryptographicHash::hash("100000", QCryptographicHash::Md5).toHex()));
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(EditorFixture, ACancelThatCannotReachTheServerIsShownAndTheStatementGoesOn)
{
    // through a relay that refuses every connection after the first: libpq's cancel request,
    // sent on a new connection, cannot reach the server
    test::OneConnectionRelay relay(test::pgServer().port);
    PgConnection relayed;
    // The cancel request needs a new connection, which this relay refuses, while the statement's
    // own connection stays open.
    relayed.open(test::paramsThrough(relay, kDatabase));
    main.PgConn = &relayed;

    setText(QStringLiteral("select pg_sleep(60)"));
    editor->actRunSQL->trigger();
    ASSERT_TRUE(test::waitForRunningStatement(kDatabase, relayed.backendPid(), QStringLiteral("pg_sleep")));
    QString message;
    expectErrorDialog(&message);
    // Cancel returns before the outcome is known; the Error Manager answer is used only when the
    // failure is reported, which the wait below covers.
    editor->actCancel->trigger();
    // the request goes out on a thread of its own; its failure is told when it is known
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompter.allAnswersUsed(); }, 30000));
    EXPECT_TRUE(message.contains(QStringLiteral("The cancel request could not be sent; the statement goes on running.")))
        << message.toStdString();
    EXPECT_TRUE(editor->isRunning());
    EXPECT_TRUE(test::waitForRunningStatement(kDatabase, relayed.backendPid(), QStringLiteral("pg_sleep")));

    // the server side can still stop it; the window and its connection go on
    connection.executeCommand(QStringLiteral("select pg_cancel_backend(%1)").arg(relayed.backendPid()));
    waitForRun();
    setText(QStringLiteral("select 1"));
    editor->actRunSQL->trigger();
    waitForRun();
    EXPECT_EQ(editor->fraData->model()->data(editor->fraData->model()->index(0, 0)).toString(), QStringLiteral("1"));
    // The editor is destroyed while the relayed connection still exists, and PgConn is restored
    // before relayed and the relay go out of scope.
    editor.reset();
    main.PgConn = &connection;
}

} // namespace

// A run that replaces the grid's rows while a record is edited asks first: Save posts it and
// runs, Discard drops it and runs, Cancel (the default) keeps the edit and runs nothing. Every
// run command asks.
TEST_F(EditorFixture, ARunWithAnEditedRecordAsksFirst)
{
    connection.executeCommand(QStringLiteral("INSERT INTO t VALUES (1, 'old')"));
    QsciScintilla *memo = showWithMemoFocused();
    // The grid frame whose model holds the current result; editing it puts the model in Edit
    // state.
    TframeCxdbgrid &grid = *editor->fraData;
    // Resets the row's name to 'old', shows t in the grid and edits record 0, column 1 to "new"
    // without posting it. Records are cleared so that the run's question is the only one counted.
    auto editFirstRecord = [&] {
        connection.executeCommand(QStringLiteral("UPDATE t SET name = 'old'"));
        setText(QStringLiteral("select * from t"));
        QTest::keyClick(memo, Qt::Key_F9);
        waitForRun();
        grid.model()->setFieldValue(0, 1, QStringLiteral("new"));
        prompter.clearRecords();
    };
    struct Case {
        QMessageBox::StandardButton answer;
        qint64 written;
        bool ran;
    };
    // Cancel leaves the edit in place and the grid unchanged. Discard runs without writing. Save
    // writes the one row and then runs, so count reads 1 and the grid's first field becomes "r".
    const Case cases[] = {
        {QMessageBox::Cancel, 0, false},
        {QMessageBox::Discard, 0, true},
        {QMessageBox::Save, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.answer));
        editFirstRecord();
        setText(QStringLiteral("select 'ran' as r"));
        prompter.answerMessage(c.answer);
        QTest::keyClick(memo, Qt::Key_F9);
        // Save posts the record before running, so both the write and the run must end before
        // checking.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !grid.isWriting() && !editor->isRunning(); }, 30000));
        ASSERT_EQ(prompter.records().size(), 1u);
        // Cancel must be the default button, so pressing Enter on the question keeps the edit.
        EXPECT_EQ(prompter.records()[0].defaultButton, QMessageBox::Cancel);
        EXPECT_EQ(count(QStringLiteral("select count(*) from t where name = 'new'")), c.written);
        EXPECT_EQ(grid.model()->fieldName(0) == QLatin1String("r"), c.ran);
        if (!c.ran) {
            // When nothing ran, the model must still be in Edit with "new" shown; DataSetCancel
            // drops the edit so the next case starts clean.
            EXPECT_EQ(grid.model()->state(), TGridDataModel::State::Edit);
            EXPECT_EQ(grid.model()->displayText(0, 1), QStringLiteral("new"));
            grid.DataSetCancel();
        }
    }
    // Each other run command must ask the same question; with Cancel the insert of id 9 never
    // reaches the table and the edit stays pending until dropped.
    for (QAction *run : {editor->actRunSQLSelected, editor->actExecuteSelected, editor->actExplainQuery,
                         editor->actRunScript}) {
        SCOPED_TRACE(run->objectName().toStdString());
        editFirstRecord();
        setText(QStringLiteral("insert into t values (9, 'x')"));
        prompter.answerMessage(QMessageBox::Cancel);
        run->trigger();
        waitForRun();
        EXPECT_EQ(prompter.records().size(), 1u);
        EXPECT_EQ(count(QStringLiteral("select count(*) from t where id = 9")), 0);
        EXPECT_EQ(grid.model()->state(), TGridDataModel::State::Edit);
        grid.DataSetCancel();
    }
}
