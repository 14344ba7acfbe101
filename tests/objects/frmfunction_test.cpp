// The function window against the test server: its pages, its parameter list, and runs of
// overloaded, set-returning and INOUT functions with values that are bound, never pasted.
#include "objwin2testenv.h"

#include "objects/fracxgrid.h"
#include "objects/fradependencies.h"
#include "objects/frmfunction.h"
#include "objects/pgstoredproc.h"

#include "editor/fraecsql.h"
#include "grid/fracxdbgrid.h"
#include "platform/db/pgquery.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

class FunctionWindow : public ::testing::Test {
protected:
    // The unique_ptr owns the window. An empty oid leaves the window to look the function up by
    // schema and name.
    std::unique_ptr<TformFunction> open(const QString &name, const QString &oid = QString())
    {
        auto window = std::make_unique<TformFunction>(nullptr, QString(), kOddSchema, name, main.PgConn, oid);
        // Without this, closing the window would delete it while the unique_ptr still holds it.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        return window;
    }

    static QTreeWidgetItem *node(TformFunction &w, const QString &name)
    {
        for (int i = 0; i < w.dxtrData->topLevelItemCount(); ++i)
            if (w.dxtrData->topLevelItem(i)->text(TformFunction::colName) == name)
                return w.dxtrData->topLevelItem(i);
        ADD_FAILURE() << "no parameter " << name.toStdString();
        static QTreeWidgetItem none;
        return &none;
    }
    static void setValue(TformFunction &w, const QString &name, const QString &value)
    {
        node(w, name)->setText(TformFunction::colValue, value);
    }
    static QString value(TformFunction &w, const QString &name) { return node(w, name)->text(TformFunction::colValue); }
    static bool isNull(TformFunction &w, const QString &name)
    {
        return node(w, name)->checkState(TformFunction::colNull) == Qt::Checked;
    }
    // Every node as "Name|DataType|Type|Value|Null|Size".
    static QStringList nodes(TformFunction &w)
    {
        QStringList rows;
        for (int i = 0; i < w.dxtrData->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *n = w.dxtrData->topLevelItem(i);
            // Columns are read by index, with 4 as the null checkbox turned into "X" or "-".
            rows << QStringList{n->text(0), n->text(1), n->text(2), n->text(3),
                                n->checkState(4) == Qt::Checked ? "X" : "-", n->text(5)}
                        .join('|');
        }
        return rows;
    }
    static QStringList resultRows(TformFunction &w)
    {
        // Reads the query behind the result grid rather than its model, so a NULL cell is told
        // apart from an empty string by printing "NULL".
        PgQuery &q = *w.fraData->PgQuery;
        QStringList rows;
        for (qint64 r = 0; r < q.recordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < q.fieldCount(); ++c)
                cells << (q.isNull(r, c) ? QStringLiteral("NULL") : q.value(r, c));
            rows << cells.join('|');
        }
        return rows;
    }
    // Tab 2 is Execution; visiting it is what fills the parameter tree.
    static void toExecution(TformFunction &w) { w.cxPacoFunction->setCurrentIndex(2); }

    ObjWin2Main main;
    ScriptedPrompter prompter;
};

TEST_F(FunctionWindow, ShowsTheSourceThePagesAndTheNameInTheStatusBar)
{
    auto w = open("Add \"Em");
    EXPECT_EQ(w->windowTitle(), kOddSchema + ".Add \"Em");
    ASSERT_EQ(w->cxPacoFunction->count(), 3);
    EXPECT_EQ(w->cxPacoFunction->tabText(0), "&Source");
    EXPECT_EQ(w->cxPacoFunction->tabText(1), "&Dependencies");
    EXPECT_EQ(w->cxPacoFunction->tabText(2), "&Execution");
    EXPECT_EQ(w->cxPacoFunction->tabPosition(), QTabWidget::South);
    EXPECT_EQ(w->cxPacoFunction->currentIndex(), 0);
    EXPECT_TRUE(w->fraSQL->SynecSQL->isReadOnly());
    const QString source = w->sourceText();
    // The header shows both the schema and the name quoted, with each embedded quote doubled.
    EXPECT_TRUE(source.contains("\"Odd \"\"Schema\".\"Add \"\"Em\"(a integer, b integer)")) << source.toStdString();
    // the window's own overload only
    EXPECT_FALSE(source.contains("(a text, b text)")) << source.toStdString();
    // Status panel 2 carries the bare object name.
    EXPECT_EQ(w->statusText(2), "Add \"Em");
    // without an oid from the opener the look-up takes the first overload
    EXPECT_EQ(w->Doid(), regOid(*main.connection, "regprocedure", "\"Odd \"\"Schema\".\"Add \"\"Em\"(integer,integer)"));
    EXPECT_EQ(w->fraRef->fraRefUp->DCharset(), 186);   // Baltic
    EXPECT_EQ(w->buExecute->text(), "Run SQL");
    EXPECT_EQ(w->buExecute->toolTip(), "Play SQL Statment");
}

TEST_F(FunctionWindow, TheDependenciesPageListsTheFunctionsSchema)
{
    auto w = open("text_length");
    w->cxPacoFunction->setCurrentIndex(1);
    const QStringList down = gridRows(*w->fraRef->fraRefDown);
    EXPECT_TRUE(down.contains("|Schema||" + kOddSchema)) << down.join('\n').toStdString();
    EXPECT_TRUE(w->fraRef->cxlaNameTop->text().endsWith(" " + kOddSchema + ".text_length"));
    EXPECT_TRUE(w->dxtrData->topLevelItemCount() == 0);   // the execution page is filled at its own visit
}

TEST_F(FunctionWindow, TheExecutionPageListsTheParametersOnce)
{
    auto w = open("text_length");
    toExecution(*w);
    // A text argument shows as Memo and integers as Integer. A scalar return adds a RESULT row
    // marked OUT, and Size is 0.
    EXPECT_EQ(nodes(*w), QStringList({"x|Memo|IN||-|0", "RESULT|Integer|OUT||-|0"}));
    // Leaving the page and coming back must not add the parameters again.
    w->cxPacoFunction->setCurrentIndex(0);
    toExecution(*w);
    EXPECT_EQ(w->dxtrData->topLevelItemCount(), 2);

    auto series = open("series_of");
    toExecution(*series);
    // A set-returning function has no RESULT row; its OUT parameters stand for the result columns.
    EXPECT_EQ(nodes(*series), QStringList({"n|Integer|IN||-|0", "label|Memo|IN||-|0", "k|Integer|OUT||-|0",
                                           "tag|Memo|OUT||-|0"}));
    auto swap = open("swap_pair");
    toExecution(*swap);
    // INOUT arguments are shown once, as IN/OUT, with no RESULT row.
    EXPECT_EQ(nodes(*swap), QStringList({"a|Integer|IN/OUT||-|0", "b|Integer|IN/OUT||-|0"}));
}

TEST_F(FunctionWindow, RunsTheOverloadItWasOpenedForWithBoundValues)
{
    // The value holds a quote, a semicolon and a DROP statement, and b is "$1". Because values are
    // bound, both reach the function unchanged and RESULT is their plain concatenation.
    const QString hostile = "x'); DROP TABLE \"Odd \"\"Schema\".\"Ta\"\"ble\"; --";
    auto text = open("Add \"Em", regOid(*main.connection, "regprocedure", "\"Odd \"\"Schema\".\"Add \"\"Em\"(text,text)"));
    EXPECT_TRUE(text->sourceText().contains("(a text, b text)")) << text->sourceText().toStdString();
    EXPECT_FALSE(text->sourceText().contains("(a integer, b integer)"));
    toExecution(*text);
    EXPECT_EQ(nodes(*text), QStringList({"a|Memo|IN||-|0", "b|Memo|IN||-|0", "RESULT|Memo|OUT||-|0"}));
    setValue(*text, "a", hostile);
    setValue(*text, "b", "$1");
    text->buExecute->click();
    EXPECT_EQ(value(*text, "RESULT"), hostile + "$1");
    EXPECT_FALSE(isNull(*text, "RESULT"));
    EXPECT_EQ(resultRows(*text), QStringList({hostile + "$1"}));
    // Status panel 3 reports the elapsed run time.
    EXPECT_TRUE(text->statusText(3).startsWith("SQL Executed : ")) << text->statusText(3).toStdString();
    EXPECT_TRUE(text->statusText(3).endsWith(" secs"));
    // The table still has 2 rows, so nothing inside the value ran as SQL.
    EXPECT_EQ(queryValue(*main.connection, "SELECT count(*) FROM \"Odd \"\"Schema\".\"Ta\"\"ble\""), "2");

    auto integer = open("Add \"Em");
    toExecution(*integer);
    setValue(*integer, "a", "2");
    setValue(*integer, "b", "40");
    integer->buExecute->click();
    // 2 + 40 gives 42. Only b changes next, so the run after it is 2 + -2 = 0.
    EXPECT_EQ(value(*integer, "RESULT"), "42");
    // the values typed stay for the next run
    setValue(*integer, "b", "-2");
    integer->buExecute->click();
    EXPECT_EQ(value(*integer, "RESULT"), "0");
    EXPECT_EQ(value(*integer, "a"), "2");
}

TEST_F(FunctionWindow, ASetReturningFunctionShowsItsRowsAndTheFirstRowsOutputs)
{
    auto w = open("series_of");
    toExecution(*w);
    setValue(*w, "n", "3");
    setValue(*w, "label", "n'");
    w->buExecute->click();
    // With n = 3 and label "n'", each row is k followed by label||k; the apostrophe passes through
    // unchanged.
    EXPECT_EQ(resultRows(*w), QStringList({"1|n'1", "2|n'2", "3|n'3"}));
    EXPECT_EQ(w->fraData->model()->columnCount(), 2);
    EXPECT_EQ(w->fraData->model()->headerData(1, Qt::Horizontal).toString(), "tag");
    // OUT parameters take their values from the first row only.
    EXPECT_EQ(value(*w, "k"), "1");
    EXPECT_EQ(value(*w, "tag"), "n'1");

    // no rows: the outputs are NULL
    setValue(*w, "n", "0");
    w->buExecute->click();
    EXPECT_TRUE(resultRows(*w).isEmpty());
    EXPECT_TRUE(isNull(*w, "k"));
    // With no rows the null box is ticked and the value cleared.
    EXPECT_EQ(value(*w, "k"), "");
}

TEST_F(FunctionWindow, InOutParametersGetTheReturnedValues)
{
    auto w = open("swap_pair");
    toExecution(*w);
    setValue(*w, "a", "1");
    setValue(*w, "b", "2");
    w->buExecute->click();
    EXPECT_EQ(value(*w, "a"), "2");
    EXPECT_EQ(value(*w, "b"), "1");
    // swap_pair(1, 2) returns (2, 1), and both values are written back into the IN/OUT rows.
    EXPECT_EQ(resultRows(*w), QStringList({"2|1"}));
}

TEST_F(FunctionWindow, AVariadicArgumentTakesAnArray)
{
    auto w = open("sum_all");
    toExecution(*w);
    // The variadic integer array shows as Unknown and takes an array literal: 1 + 2 + 39 = 42.
    EXPECT_EQ(nodes(*w), QStringList({"nums|Unknown|IN||-|0", "RESULT|Integer|OUT||-|0"}));
    setValue(*w, "nums", "{1,2,39}");
    w->buExecute->click();
    EXPECT_EQ(value(*w, "RESULT"), "42");
}

TEST_F(FunctionWindow, NullIsPassedWhenTickedOrWhenANonTextValueIsEmpty)
{
    auto w = open("is_null");
    toExecution(*w);
    setValue(*w, "x", "7");
    w->buExecute->click();
    // Boolean results come back as the server's "t" and "f".
    EXPECT_EQ(value(*w, "RESULT"), "f");
    node(*w, "x")->setCheckState(TformFunction::colNull, Qt::Checked);
    w->buExecute->click();
    EXPECT_EQ(value(*w, "RESULT"), "t");
    node(*w, "x")->setCheckState(TformFunction::colNull, Qt::Unchecked);
    // An empty value for an integer argument is sent as NULL, the same as ticking the box.
    setValue(*w, "x", "");
    w->buExecute->click();
    EXPECT_EQ(value(*w, "RESULT"), "t");

    // an empty text is the empty text, not NULL
    auto length = open("text_length");
    toExecution(*length);
    // No value is set, so the text argument gets the empty text and its length is 0.
    length->buExecute->click();
    EXPECT_EQ(value(*length, "RESULT"), "0");
    EXPECT_FALSE(isNull(*length, "RESULT"));
}

TEST_F(FunctionWindow, AFailingRunShowsTheServersMessageAndKeepsTheLastTime)
{
    auto w = open("fail_now");
    toExecution(*w);
    QString message;
    // Queues an answer for the error dialog and captures its text into message.
    answerErrorDialog(prompter, message);
    w->buExecute->click();
    EXPECT_TRUE(message.contains("fail_now was called")) << message.toStdString();
    // Panel 3 stays empty because no run has completed yet in this window, and the result grid
    // gets no columns.
    EXPECT_EQ(w->statusText(3), "");
    EXPECT_EQ(w->fraData->model()->columnCount(), 0);

    // a value the type cannot take
    auto integer = open("is_null");
    toExecution(*integer);
    setValue(*integer, "x", "seven");
    answerErrorDialog(prompter, message);
    integer->buExecute->click();
    EXPECT_TRUE(message.contains("invalid input syntax for type integer")) << message.toStdString();
    // the connection is still usable
    setValue(*integer, "x", "7");
    integer->buExecute->click();
    EXPECT_EQ(value(*integer, "RESULT"), "f");
}

TEST_F(FunctionWindow, AFunctionThatIsNotFoundListsNothingAndSaysSo)
{
    QString message;
    auto w = open("no_such_function");
    // No oid is found for the name, so the window has nothing to run.
    EXPECT_EQ(w->Doid(), "");
    // The answer is queued before visiting the execution page, because filling the tree on that
    // visit is what reports "not found".
    answerErrorDialog(prompter, message);
    toExecution(*w);
    EXPECT_EQ(w->dxtrData->topLevelItemCount(), 0);
    EXPECT_TRUE(message.contains("not found")) << message.toStdString();
}

TEST_F(FunctionWindow, TheStatusBarFollowsTheCaret)
{
    auto w = open("text_length");
    w->fraSQL->SynecSQL->setText("SELECT 1;\nSELECT 22;");
    // setCursorPosition takes a zero-based line and index. Panel 0 shows the index, then the line:
    // (1, 3) gives "  3: 1".
    w->fraSQL->SynecSQL->setCursorPosition(1, 3);
    // Lets the cursor signal reach the status bar before it is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(w->statusText(0), "  3: 1");
    EXPECT_EQ(w->statusText(1), "Insert");
    w->fraSQL->SynecSQL->setOverwriteMode(true);
    w->fraSQL->SynecSQL->setCursorPosition(0, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->statusText(0), "  2: 0");
    EXPECT_EQ(w->statusText(1), "Overwrite");
}

TEST(PgStoredProc, TheCallCastsEachValueToItsArgumentsType)
{
    ObjWin2Main main;
    PgStoredProc call;
    call.setConnection(main.PgConn);
    call.setProcOid(regOid(*main.connection, "regprocedure", "\"Odd \"\"Schema\".\"Add \"\"Em\"(text,text)"));
    call.prepare();
    // A scalar function is called with SELECT; each placeholder is cast to its argument's type and
    // the column is aliased with the function's name.
    EXPECT_EQ(call.callStatement(), "SELECT \"Odd \"\"Schema\".\"Add \"\"Em\"($1::text, $2::text) AS \"Add \"\"Em\"");
    call.setProcOid(regOid(*main.connection, "regprocedure", "\"Odd \"\"Schema\".series_of(integer,text)"));
    call.prepare();
    // A set-returning function is called with SELECT * FROM and no alias.
    EXPECT_EQ(call.callStatement(), "SELECT * FROM \"Odd \"\"Schema\".series_of($1::integer, $2::text)");
    // A new oid drops the prepared state. Both a non-numeric oid and oid "1" make prepare throw
    // PgError.
    call.setProcOid("12x");
    EXPECT_FALSE(call.prepared());
    EXPECT_THROW(call.prepare(), PgError);
    call.setProcOid("1");
    EXPECT_THROW(call.prepare(), PgError);
}

TEST(PgStoredProc, AProcedureIsCalledWithAPlaceholderForItsOutArgument)
{
    ObjWin2Main main;
    PgStoredProc call;
    call.setConnection(main.PgConn);
    call.setProcOid(regOid(*main.connection, "regproc", "\"Odd \"\"Schema\".add_to"));
    call.prepare();
    // A procedure is called with CALL; its OUT-only argument gets a typed NULL placeholder instead
    // of a bound value.
    EXPECT_EQ(call.callStatement(), "CALL \"Odd \"\"Schema\".add_to($1::integer, $2::integer, NULL::integer)");
    call.findParam("a")->value = "3";
    call.findParam("total")->value = "4";
    PgQuery result(main.PgConn);
    call.execute(result);
    // With a = 3 and total = 4, total comes back as 7 and doubled as 14; value_or shows "NULL" for
    // an empty optional. A procedure has no RESULT parameter.
    EXPECT_EQ(call.findParam("total")->value.value_or("NULL"), "7");
    EXPECT_EQ(call.findParam("doubled")->value.value_or("NULL"), "14");
    EXPECT_EQ(call.findParam("RESULT"), nullptr);
}

} // namespace
} // namespace qv::test
