// The query builder window: objects added and columns ticked write SQL that runs into the
// grid, typed SQL read back into the builder, the metadata filter, files, the provider menu.
#include "common/iformppal.h"
#include "common/registry.h"
#include "editor/fraecsql.h"
#include "grid/fracxdbgrid.h"
#include "platform/db/pgquery.h"
#include "platform/store/atomicfile.h"
#include "support/pgtestdb.h"
#include "support/scriptedprompter.h"
#include "support/testenv.h"
#include "tools/acquerybuilder.h"
#include "aqbtestenv.h"
#include "tools/aqb.h"
#include "tools/frmaqbfilter.h"
#include "tools/accolumnsgrid.h"
#include "tools/acdesignview.h"
#include "support/errordialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Checks the window as the fixture opens it. The ANSI 89 provider is checked and PostgreSQL is
// not, the painter and looks are at their defaults, and the schema list holds the fixture's
// schemas but not pg_catalog.
TEST_F(AqbFixture, StartsWithTheDefaultOptionsAndListsUserObjectsOnly)
{
    EXPECT_EQ(window->windowTitle(), "Advanced query builder");
    EXPECT_EQ(qb().SyntaxProvider()->name(), "ANSI 89");
    EXPECT_TRUE(window->tbiProvider89->isChecked());
    EXPECT_FALSE(window->tbiProviderPostgreSQL->isChecked());
    EXPECT_EQ(qb().LinkPainter, TacLinkPainter::Access);
    EXPECT_EQ(qb().AddObjectListStyle, TacListStyle::vsIcon);
    EXPECT_EQ(qb().BorderStyle, TacBorderStyle::qbbs3D);
    EXPECT_EQ(qb().BkImageDarkness, TacBkImageDarkness::bgidWhite);
    EXPECT_FALSE(qb().showSystemObjects());
    EXPECT_FALSE(qb().queryStructureVisible());

    const QStringList schemas = metadataNames(1);
    EXPECT_TRUE(schemas.contains("qb_sales"));
    EXPECT_TRUE(schemas.contains("qb_hidden"));
    EXPECT_FALSE(schemas.contains("pg_catalog"));
    EXPECT_NE(metadataItem("qb_sales", "Order Line"), nullptr);
    EXPECT_NE(metadataItem("qb_sales", "big_customer"), nullptr);
    // The view and the function sit under their own group nodes, read here through the parent
    // item's text.
    EXPECT_EQ(metadataItem("qb_sales", "big_customer")->parent()->text(0), "Views");
    EXPECT_EQ(metadataItem("qb_sales", "answer")->parent()->text(0), "Procedures");

    // The structure view starts hidden, and triggering the action shows it.
    window->actTreeSQL->trigger();
    EXPECT_TRUE(qb().queryStructureVisible());
}

// Options stored under kAqbKey before open() decide the new window's state. An unrecognised link
// painting value ends up as the Simple painter.
TEST_F(AqbFixture, StoredOptionsChooseProviderAndLooks)
{
    WriteUserString("Syntax SQL provider", "PostgreSQL", kAqbKey);
    WriteUserString("Bk image darkness", "Light gray on Dark gray", kAqbKey);
    WriteUserString("Border style", "Flat style", kAqbKey);
    WriteUserString("Link painting style", "anything", kAqbKey);
    WriteUserBool("Deny Into Clause", true, kAqbKey);
    // The charset set on main reaches both the columns grid and the data grid as their fontCharset
    // property.
    main.edCharset = "Baltic";
    open();
    EXPECT_EQ(qb().grColumns->property("fontCharset").toInt(), 186);
    EXPECT_EQ(window->cxGrid->property("fontCharset").toInt(), 186);
    EXPECT_EQ(qb().SyntaxProvider()->name(), "PostgreSQL");
    EXPECT_TRUE(static_cast<TacPGSQLSyntaxProvider *>(qb().SyntaxProvider())->DenyIntoClause);
    EXPECT_TRUE(window->tbiProviderPostgreSQL->isChecked());
    EXPECT_FALSE(window->tbiProvider89->isChecked());
    EXPECT_EQ(qb().BkImageDarkness, TacBkImageDarkness::bgidDark);
    EXPECT_EQ(qb().BorderStyle, TacBorderStyle::qbbsFlat);
    EXPECT_EQ(qb().LinkPainter, TacLinkPainter::Simple);
}

TEST_F(AqbFixture, TwoTablesJoinedByTheirForeignKeyRunIntoTheGrid)
{
    // double-clicking objects of the metadata tree adds them; the foreign key links them
    emit qb().tvMetadata->itemDoubleClicked(metadataItem("qb_sales", "customer"), 0);
    // The second object's customer_id column refers to customer.id, and that foreign key becomes
    // the single link the asserts check.
    emit qb().tvMetadata->itemDoubleClicked(metadataItem("qb_sales", "Order Line"), 0);
    // The asserts stop the test here, so links[0] below never indexes an empty list.
    ASSERT_EQ(qb().query().sources.size(), 2);
    ASSERT_EQ(qb().query().links.size(), 1);
    EXPECT_EQ(qb().query().links[0].leftColumns, QStringList{"id"});
    EXPECT_EQ(qb().query().links[0].rightColumns, QStringList{"customer_id"});
    EXPECT_EQ(qb().scDesign->linkItems().size(), 1);
    // tick takes the source's index in the query (0 is customer, 1 is Order Line) and a column
    // name.
    tick(0, "name");
    tick(1, "item");
    EXPECT_EQ(editor(), "SELECT customer.name, \"Order Line\".item FROM qb_sales.customer, qb_sales.\"Order Line\" "
                        "WHERE customer.id = \"Order Line\".customer_id");
    // Text written by the builder counts as an editor change, just as typing does.
    EXPECT_TRUE(window->EditorChanged);

    // Execute moves the window's page from the SQL editor to the data grid.
    window->actExecute->trigger();
    EXPECT_EQ(window->pacoaqb->currentWidget(), window->cxGrid);
    EXPECT_EQ(window->cxGrid->model()->columnCount(), 2);
    QStringList rows;
    const QStringList names = gridColumn(0), items = gridColumn(1);
    // items.value(i) gives an empty string past the end, so a shorter second column shows up as a
    // mismatch rather than an out-of-range read.
    for (int i = 0; i < names.size(); ++i)
        rows << names[i] + "/" + items.value(i);
    // The statement has no ORDER BY, so the rows are sorted before they are compared.
    rows.sort();
    EXPECT_EQ(rows, QStringList({"Ann/ink", "Ann/pen", "Bob/pad"}));

    // the same query in the ANSI 92 dialect joins with ON and still runs
    prompter.answerMessage(QMessageBox::Yes);
    window->tbiProvider92->trigger();   // the editor holds text and no file is open: cleared
    EXPECT_EQ(editor(), "");
    EXPECT_TRUE(qb().query().sources.isEmpty());
    qb().addObject("qb_sales", "customer");
    qb().addObject("qb_sales", "Order Line");
    // After the clear, index 1 is Order Line again, because the objects are re-added in the same
    // order.
    qb().setFieldTicked(1, "item", true);
    EXPECT_EQ(editor(), "SELECT \"Order Line\".item FROM qb_sales.customer "
                        "INNER JOIN qb_sales.\"Order Line\" ON customer.id = \"Order Line\".customer_id");
    window->actExecute->trigger();
    QStringList items92 = gridColumn(0);
    items92.sort();
    EXPECT_EQ(items92, QStringList({"ink", "pad", "pen"}));
}

TEST_F(AqbFixture, TypedSelectUpdatesTheBuilderAndOtherTextIsKept)
{
    // type puts the text into the editor and lets the builder read it, so the asserts below see
    // the parsed query.
    type("select c.name from qb_sales.customer c join qb_sales.\"Order Line\" o on o.customer_id = c.id");
    ASSERT_EQ(qb().query().sources.size(), 2);
    EXPECT_EQ(qb().query().sources[0].alias, "c");
    ASSERT_EQ(qb().query().fields.size(), 1);
    EXPECT_EQ(qb().query().fields[0].column, "name");
    EXPECT_EQ(qb().scDesign->linkItems().size(), 1);
    // A hidden follow label means the builder took the text as its own query.
    EXPECT_TRUE(qb().lblFollow->isHidden());
    EXPECT_TRUE(qb().query().isTicked(0, "name"));
    // the typed text stays as typed
    EXPECT_EQ(editor(), "select c.name from qb_sales.customer c join qb_sales.\"Order Line\" o on o.customer_id = c.id");

    // a statement the builder cannot show: it says so, keeps its query and the text
    const QString complex = "select name from qb_sales.customer limit 1";
    // LIMIT is refused: the label says so, the two-source query from before stays, and the editor
    // keeps the new text.
    type(complex);
    EXPECT_FALSE(qb().lblFollow->isHidden());
    EXPECT_TRUE(qb().lblFollow->text().startsWith("The builder cannot follow this statement"));
    EXPECT_EQ(qb().query().sources.size(), 2);
    EXPECT_EQ(editor(), complex);
    // An unknown table is also refused, and the reason names the table as written.
    type("select * from qb_hidden.nope");
    EXPECT_TRUE(qb().cannotFollowReason().contains("qb_hidden.nope"));

    // ticking one more column writes the builder's SQL again
    type("select customer.name from qb_sales.customer");
    // Once the typed text is followed, a tick rewrites the editor in the builder's own form, with
    // upper-case keywords and qualified columns.
    qb().setFieldTicked(0, "id", true);
    EXPECT_EQ(editor(), "SELECT customer.name, customer.id FROM qb_sales.customer");
}

TEST_F(AqbFixture, WrittenSqlReadsBackInEveryDialectAndOtherStatementsAreRefused)
{
    // Each dialect must write SQL that it can read back unchanged: builder to text, text to
    // builder, builder to text again.
    for (const QString provider : {"ANSI 89", "ANSI 92", "PostgreSQL"}) {
        window->ChooseSyntaxProvider(provider);
        qb().clearQuery();
        qb().addObject("qb_sales", "customer");
        qb().addObject("qb_sales", "Order Line");
        // The third object is a second copy of customer; it takes index 2 and the alias
        // customer_1.
        qb().addObject("qb_sales", "customer");   // a second time: an alias of its own
        qb().setFieldTicked(2, "name", true);
        qb().setFieldTicked(1, "item", true);
        const QString sql = qb().SQL();
        const TacQuery before = qb().query();
        // ASSERT stops the loop at the first dialect whose text cannot be followed, and prints
        // that text and the reason.
        ASSERT_TRUE(qb().followSQL(sql)) << sql.toStdString() << ": " << qb().cannotFollowReason().toStdString();
        EXPECT_EQ(qb().SQL(), sql) << provider.toStdString();
        EXPECT_EQ(qb().query().sources.size(), before.sources.size());
        EXPECT_EQ(qb().query().links.size(), 1);   // the second copy is not linked by the same key
        EXPECT_EQ(qb().query().sources[2].alias, "customer_1");
        // The written text is also run on the server through the fixture's connection, so a
        // dialect cannot pass with SQL PostgreSQL rejects.
        main.connection->executeCommand(sql);   // and it runs
    }
    // refused, with a reason in the user's words (what the statement uses, not parser terms)
    const struct {
        // Each row pairs a statement the builder must refuse with a word its reason must contain.
        // An empty word, which QString::contains always finds, checks only the refusal, a
        // non-empty reason and the absence of parser terms.
        const char *sql, *reason;
    } refused[] = {
        {"select name from qb_sales.customer union select item from qb_sales.\"Order Line\"", "UNION"},
        {"select distinct name from qb_sales.customer", "DISTINCT"},
        {"select name from qb_sales.customer limit 2", "LIMIT"},
        {"select name from qb_sales.customer offset 2", "OFFSET"},
        {"with c as (select 1) select name from qb_sales.customer", "WITH"},
        {"select name from qb_sales.customer for update", "FOR UPDATE"},
        {"select name from only qb_sales.customer", "ONLY"},
        {"select * from (select 1) s", ""},
        {"select c.name from qb_sales.customer c left join qb_sales.\"Order Line\" o on o.item = 'x'", ""},
        {"select c.name from qb_sales.customer c join qb_sales.\"Order Line\" o using (id)", "USING"},
        {"select c.name from qb_sales.customer c natural join qb_sales.\"Order Line\" o", "NATURAL"},
        {"select name from qb_sales.customer where id > 1 or id < 0", ""},
        {"select name from qb_sales.customer where (id > 1)", ""},
        {"select name from qb_sales.customer where id + 1 > 2", ""},
        {"select name from qb_sales.customer order by 1", "position"},
        {"select name from qb_sales.customer order by name nulls first", "NULLS"},
        {"select id from qb_sales.customer, qb_sales.\"Order Line\"", "ambiguous"},
        {"update qb_sales.customer set name = 'x'", ""},
        {"select 1; select 2", "more than one statement"},
    };
    // Matches camelCase words such as "joinExpr": lower-case letters followed by an upper-case one
    // inside a word. Words like "UNION" or "position" do not match, so the reasons may use them.
    const QRegularExpression parserTerm("\\b[a-z]+[A-Z][A-Za-z]*\\b");
    for (const auto &c : refused) {
        // Each failure in the loop is labelled with the statement that caused it.
        SCOPED_TRACE(c.sql);
        EXPECT_FALSE(qb().followSQL(QString::fromUtf8(c.sql)));
        const QString reason = qb().cannotFollowReason();
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << reason.toStdString();
        EXPECT_FALSE(parserTerm.match(reason).hasMatch()) << reason.toStdString();
    }
}

TEST_F(AqbFixture, SyntaxErrorOfPastedTextGoesToTheErrorDialogAndPlacesTheCaret)
{
    QApplication::clipboard()->setText("select name from qb_sales.customer where");
    // The error dialog is expected before the paste triggers it; the paste itself still lands in
    // the editor.
    expectErrorDialog(prompter, "syntax error");
    window->actPasteToClipboard->trigger();
    EXPECT_EQ(editor(), "select name from qb_sales.customer where");
    // The text is 40 characters long, so the caret sits at its end, right after the dangling WHERE
    // where the syntax error lies.
    EXPECT_EQ(window->fraSQL->caretChar(), 40);
}

TEST_F(AqbFixture, ExecuteFailureGoesToTheErrorDialogAndKeepsTheText)
{
    window->fraSQL->SynecSQL->setText("select no_such_column from qb_sales.customer");
    // A server error from Execute goes to the error dialog, and the window stays on the SQL page
    // with the text as it was.
    expectErrorDialog(prompter, "no_such_column");
    window->actExecute->trigger();
    EXPECT_EQ(editor(), "select no_such_column from qb_sales.customer");
    EXPECT_EQ(window->pacoaqb->currentWidget(), window->fraSQL);
    // allAnswersUsed confirms that the queued error dialog was actually shown.
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// Execute runs the text again into the grid: while the grid copies its records it is refused
// with the message, and the copy ends whole.
TEST_F(AqbFixture, ExecuteWhileTheGridCopiesIsRefusedAndTheCopyEnds)
{
    // 100000 rows make the copy last long enough for the Execute below to arrive while it is still
    // running.
    window->fraSQL->SynecSQL->setText("select g from generate_series(1, 100000) g");
    window->actExecute->trigger();
    QApplication::clipboard()->setText("before");
    // This Yes answers the question that copying all records asks before it starts.
    prompter.answerMessage(QMessageBox::Yes);
    window->cxGrid->actCopyAllRecordsToClip->trigger();
    // The wait for building text ensures the Execute below meets a copy in progress and not one
    // that is finished or not yet begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->cxGrid->isBuildingText(); }, 60000));
    expectErrorDialog(prompter, "are still being copied or exported");
    window->actExecute->trigger();
    // The wait for fetching to end leaves time for the whole series.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->cxGrid->isFetchingAll(); }, 180000));
    const QStringList lines = QApplication::clipboard()->text().split("\r\n");
    // There is one line more than the 100000 rows, and the last line is the final value, so the
    // refused Execute did not cut the copy short.
    ASSERT_EQ(lines.size(), 100001);
    EXPECT_EQ(lines.last(), "100000");
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// Execute over an edited record of the Data page asks first, as a run of the SQL editor does:
// Save posts the record, then runs; Discard drops it, then runs; Cancel (the default) keeps the
// edit and the rows as they were.
TEST_F(AqbFixture, ExecuteOverAnEditedRecordAsksFirst)
{
    PgConnection &connection = *main.connection;
    // Restores the fixture rows when the test leaves by any path, including an ASSERT that returns
    // early inside the loop.
    struct RestoreAtEnd {
        PgConnection &connection;
        ~RestoreAtEnd()
        {
            connection.executeCommand("UPDATE qb_sales.customer SET name = 'Ann' WHERE id = 1");
            connection.executeCommand("DELETE FROM qb_sales.customer WHERE id = 99");
        }
    } restoreAtEnd{connection};
    struct Case {
        QMessageBox::StandardButton answer;
        QString stored;
        bool ran;
    };
    // Each case gives the answer to the question, the name expected on the server afterwards, and
    // whether the query ran again.
    const Case cases[] = {
        {QMessageBox::Cancel, "Ann", false},
        {QMessageBox::Discard, "Ann", true},
        {QMessageBox::Save, "Anna", true},
    };
    TframeCxdbgrid *grid = window->cxGrid;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.answer));
        window->fraSQL->SynecSQL->setText("select id, name from qb_sales.customer order by id");
        window->actExecute->trigger();
        ASSERT_EQ(grid->model()->rowCount(), 2);
        // Edits the name of row 0 in the grid without posting it, so the grid holds an unsaved
        // record when Execute comes.
        grid->model()->setFieldValue(0, 1, "Anna");
        // A row inserted behind the grid's back shows whether the query ran again: 3 rows if it
        // did, 2 if it did not.
        connection.executeCommand("INSERT INTO qb_sales.customer VALUES (99, 'Zed')");
        prompter.answerMessage(c.answer);
        window->actExecute->trigger();
        // Save posts the record first, so the checks wait until the grid's write has finished.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->isWriting(); }, 30000));
        ASSERT_EQ(prompter.records().size(), 1u);
        // Exactly one question is asked, and Cancel is the button Enter presses.
        EXPECT_EQ(prompter.records()[0].defaultButton, QMessageBox::Cancel);
        prompter.clearRecords();
        EXPECT_EQ(queryValue(connection, "SELECT name FROM qb_sales.customer WHERE id = 1"), c.stored);
        EXPECT_EQ(grid->model()->rowCount(), c.ran ? 3 : 2);
        // A grid out of Browse state still holds the pending edit, which only the Cancel case
        // should leave.
        EXPECT_EQ(grid->model()->state() != TGridDataModel::State::Browse, !c.ran);
        EXPECT_EQ(grid->model()->displayText(0, 1), c.ran ? c.stored : "Anna");
        // Drops any leftover edit and resets the rows, so each case starts from the same two
        // customers and the name 'Ann'.
        grid->DataSetCancel();
        connection.executeCommand("UPDATE qb_sales.customer SET name = 'Ann' WHERE id = 1");
        connection.executeCommand("DELETE FROM qb_sales.customer WHERE id = 99");
    }
}

TEST_F(AqbFixture, FilterHidesASchemaAndEntriesStayInStep)
{
    // The handler gets the dialog already built; calling FormShow fills it as showing it would.
    prompter.answerDialog([](QDialog &d) {
        auto &dialog = dynamic_cast<TformAQBFilter &>(d);
        EXPECT_EQ(dialog.windowTitle(), "AQB filter");
        dialog.FormShow();
        EXPECT_TRUE(dialog.rbFilterExclude->isChecked());
        dialog.edFilterSchemaName->setText("qb_hid%");
        dialog.sbAddFilterItem->click();
        // Adding an item empties the schema field, ready for the next mask.
        EXPECT_EQ(dialog.edFilterSchemaName->text(), "");
        dialog.edFilterSchemaName->setText("nothing_1");
        dialog.sbAddFilterItem->click();
        dialog.edFilterSchemaName->setText("nothing_2");
        dialog.sbAddFilterItem->click();
        // Items added in this session read "Item n", so the third reads "Item 3".
        EXPECT_EQ(dialog.lbFilterItems->item(2)->text(), "Item 3");
        return int(QDialog::Accepted);
    });
    window->actFilter->trigger();
    // The mask qb_hid% hides qb_hidden and leaves qb_sales, so % matches the rest of the name.
    EXPECT_FALSE(metadataNames(1).contains("qb_hidden"));
    EXPECT_TRUE(metadataNames(1).contains("qb_sales"));
    ASSERT_EQ(qb().MetadataFilter().size(), 3);

    // existing items read "Filter n"; deleting the first leaves the other two in step
    prompter.answerDialog([](QDialog &d) {
        auto &dialog = dynamic_cast<TformAQBFilter &>(d);
        dialog.FormShow();
        // The dialog opens again on the three stored items with the first selected, so Remove
        // deletes the qb_hid% item.
        EXPECT_EQ(dialog.lbFilterItems->count(), 3);
        EXPECT_EQ(dialog.lbFilterItems->item(0)->text(), "Filter 1");
        EXPECT_EQ(dialog.lbFilterItems->currentRow(), 0);
        dialog.sbRemoveFilterItem->click();
        EXPECT_EQ(dialog.lbFilterItems->count(), 2);
        return int(QDialog::Rejected);   // Cancel keeps what was changed
    });
    window->actFilter->trigger();
    // nothing_1 now comes first, which shows that the qb_hid% item is the one that went.
    ASSERT_EQ(qb().MetadataFilter().size(), 2);
    EXPECT_EQ(qb().MetadataFilter()[0].schemaMask, "nothing_1");
    // The tree shows qb_hidden again only after a reload.
    window->actReload->trigger();
    EXPECT_TRUE(metadataNames(1).contains("qb_hidden"));

    // an include range keeps only what it matches
    TacMetadataFilterItem views;
    views.exclude = false;
    views.tables = false;
    views.procedures = false;
    views.schemaMask = "qb_sales";
    qb().MetadataFilter() = {views};
    window->actReload->trigger();
    EXPECT_NE(metadataItem("qb_sales", "big_customer"), nullptr);
    EXPECT_NE(metadataItem("qb_sales", "customer"), nullptr);   // tables: no include item applies
    // With the include item's mask on a schema that does not exist, no view of qb_sales matches,
    // so big_customer goes on reload.
    qb().MetadataFilter()[0].schemaMask = "other";
    window->actReload->trigger();
    EXPECT_EQ(metadataItem("qb_sales", "big_customer"), nullptr);
}

TEST_F(AqbFixture, SaveAndOpenRoundTripAndDecideWhetherToAsk)
{
    const QString path = folders.programFolder() + "/query";
    qb().addObject("qb_sales", "customer");
    qb().setFieldTicked(0, "name", true);
    const QString sql = editor();
    prompter.answerFile(path);
    // The file prompt is answered without an extension, and the saved path gets .sql added.
    window->actSave->trigger();   // no file yet: asks, adds the extension
    EXPECT_EQ(window->filePath, path + ".sql");
    // The title is the window name with the file path appended directly, with no separator.
    EXPECT_EQ(window->windowTitle(), "Advanced query builder" + path + ".sql");
    EXPECT_FALSE(window->EditorChanged);
    EXPECT_EQ(QString::fromUtf8(readWholeFile(path + ".sql")), sql);

    // This Yes answers the question New asks while the editor holds text.
    prompter.answerMessage(QMessageBox::Yes);
    window->actnew->trigger();
    EXPECT_EQ(editor(), "");
    EXPECT_TRUE(qb().query().sources.isEmpty());
    EXPECT_EQ(window->windowTitle(), "Advanced query builder");

    prompter.answerFile(path + ".sql");
    // Opening reads the file's SQL back into the builder: one source and one ticked field.
    window->actOpen->trigger();
    EXPECT_EQ(editor(), sql);
    ASSERT_EQ(qb().query().sources.size(), 1);
    EXPECT_EQ(qb().query().fields.size(), 1);

    // Save after Open writes to the opened file without asking
    qb().setFieldTicked(0, "id", true);
    // No file answer is queued here, so any file prompt would fail the test; Save writes straight
    // to the opened file.
    window->actSave->trigger();
    EXPECT_EQ(QString::fromUtf8(readWholeFile(path + ".sql")), "SELECT customer.name, customer.id FROM qb_sales.customer");

    // with a file open, a confirmed provider change keeps the text; a cancelled one changes nothing
    prompter.answerMessage(QMessageBox::No);
    // Answering No cancels the change: the provider stays ANSI 89 and the toolbar buttons go back
    // to match it.
    window->tbiProviderPostgreSQL->trigger();
    EXPECT_EQ(qb().SyntaxProvider()->name(), "ANSI 89");
    EXPECT_TRUE(window->tbiProvider89->isChecked());
    EXPECT_FALSE(window->tbiProviderPostgreSQL->isChecked());
    prompter.answerMessage(QMessageBox::Yes);
    window->tbiProviderPostgreSQL->trigger();
    EXPECT_EQ(qb().SyntaxProvider()->name(), "PostgreSQL");
    EXPECT_EQ(editor(), "SELECT customer.name, customer.id FROM qb_sales.customer");

    // a query with an outer join kept into ANSI 89, which cannot write it, says so at once
    qb().addObject("qb_sales", "Order Line");
    // A left outer join on the first link makes the text ANSI 89 cannot write.
    qb().setJoinKind(0, TacJoinKind::Left);
    const QString outer = editor();
    ASSERT_TRUE(outer.contains("LEFT OUTER JOIN"));
    prompter.answerMessage(QMessageBox::Yes);
    window->tbiProvider89->trigger();
    // The text is kept as it was, and the label explains why the builder no longer follows it.
    EXPECT_EQ(editor(), outer);
    EXPECT_FALSE(qb().lblFollow->isHidden());
    EXPECT_TRUE(qb().lblFollow->text().contains("inner joins only")) << qb().lblFollow->text().toStdString();
    prompter.answerMessage(QMessageBox::Yes);
    // Back in PostgreSQL the builder follows the kept text again, so the label hides.
    window->tbiProviderPostgreSQL->trigger();
    EXPECT_TRUE(qb().lblFollow->isHidden());

    // a missing file is reported and changes nothing
    prompter.answerFile(path + "-missing.sql");
    // A missing file leaves the open file's path unchanged.
    expectErrorDialog(prompter, "not found");
    window->actOpen->trigger();
    EXPECT_EQ(window->filePath, path + ".sql");
}

TEST_F(AqbFixture, LoadAllSchemasShowsSystemObjectsAndIsStored)
{
    EXPECT_FALSE(window->actLoadAllschemas->isChecked());
    // Each trigger flips the option, stores it, and reloads the tree.
    window->actLoadAllschemas->trigger();
    // Each read passes as its default the opposite of the expected value, so it passes only when
    // the option was really stored.
    EXPECT_TRUE(ReadUserBool("Include System Objects", false, kAqbKey));
    EXPECT_TRUE(metadataNames(1).contains("pg_catalog"));
    window->actLoadAllschemas->trigger();
    EXPECT_FALSE(ReadUserBool("Include System Objects", true, kAqbKey));
    EXPECT_FALSE(metadataNames(1).contains("pg_catalog"));
}

TEST_F(AqbFixture, MetadataExportsToXml)
{
    const QString path = folders.programFolder() + "/meta";
    prompter.answerFile(path);
    // The answered path has no extension, and .xml is added to it.
    window->actExpMetadataToXML->trigger();
    const QString xml = QString::fromUtf8(readWholeFile(path + ".xml"));
    EXPECT_TRUE(xml.contains("<table name=\"Order Line\">"));
    EXPECT_TRUE(xml.contains("<field name=\"customer_id\"/>"));
}

// Typed text the diagram cannot show survives a click in the diagram unless the user says to
// replace it, and a replacement is undone by Undo.
TEST_F(AqbFixture, TypedSqlTheDiagramCannotShowSurvivesADiagramClick)
{
    // A followed statement comes first, so the union text below is refused against a known query.
    type("select customer.name from qb_sales.customer");
    const QString typed = "select name from qb_sales.customer union select item from qb_sales.\"Order Line\"";
    type(typed);
    ASSERT_FALSE(qb().lblFollow->isHidden());

    prompter.answerMessage(QMessageBox::No);
    // A click in the diagram over text the builder cannot follow asks before it replaces that
    // text.
    qb().scDesign->toggleTick(0, "id");
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_TRUE(prompter.records().back().text.contains("Replace it with the diagram's query?"));
    EXPECT_EQ(editor(), typed);
    // Answering No leaves the text, the query and the label exactly as they were.
    EXPECT_FALSE(qb().query().isTicked(0, "id"));
    EXPECT_FALSE(qb().lblFollow->isHidden());

    window->activateWindow();
    // The window must be active and the design view focused for the check below to see focus move
    // to the editor.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    qb().gvDesign->setFocus();
    prompter.answerMessage(QMessageBox::Yes);
    qb().scDesign->toggleTick(0, "id");
    EXPECT_EQ(editor(), "SELECT customer.name, customer.id FROM qb_sales.customer");
    EXPECT_TRUE(qb().lblFollow->isHidden());
    // the caret goes to the replaced text, where the Edit menu's Undo (on the focused text) works
    auto *focused = qobject_cast<QsciScintilla *>(QApplication::focusWidget());
    ASSERT_EQ(focused, window->fraSQL->SynecSQL);
    // A single undo brings back the typed text, so the replacement is one undoable step.
    focused->undo();
    EXPECT_EQ(editor(), typed);

    // text the diagram follows is replaced without a question
    type("select customer.name from qb_sales.customer");
    // Records are cleared so the empty check covers only this click.
    prompter.clearRecords();
    qb().scDesign->toggleTick(0, "id");
    EXPECT_TRUE(prompter.records().empty());
    EXPECT_EQ(editor(), "SELECT customer.name, customer.id FROM qb_sales.customer");
}

// Text typed a moment before a click in the diagram (the builder has not read it yet) is read
// first: text the diagram cannot show is asked about, text it can show is shown, and the click
// made on the diagram as it was is not applied to it.
TEST_F(AqbFixture, TextTypedJustBeforeADiagramClickIsReadFirst)
{
    type("select customer.name from qb_sales.customer");
    auto *typing = window->findChild<QTimer *>("tmTyping");
    const QString typed = "select name from qb_sales.customer limit 3";
    // setText starts the typing timer, and the ASSERT shows the builder has not read the text yet.
    window->fraSQL->SynecSQL->setText(typed);
    ASSERT_TRUE(typing->isActive());
    prompter.answerMessage(QMessageBox::No);
    // The click reads the pending text first, so the question is about the LIMIT text, not the
    // older followed statement.
    qb().scDesign->toggleTick(0, "id");
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_TRUE(prompter.records().back().text.contains("Replace it with the diagram's query?"));
    EXPECT_EQ(editor(), typed);
    EXPECT_FALSE(qb().query().isTicked(0, "id"));

    const QString shown = "select customer.id from qb_sales.customer";
    window->fraSQL->SynecSQL->setText(shown);
    prompter.clearRecords();
    // The click was aimed at the old diagram: once the new text is read, name is not ticked there,
    // and the click is not applied.
    qb().scDesign->toggleTick(0, "name");   // the user meant to untick name on the old diagram
    EXPECT_TRUE(prompter.records().empty());
    EXPECT_EQ(editor(), shown);
    EXPECT_TRUE(qb().query().isTicked(0, "id"));
    EXPECT_FALSE(qb().query().isTicked(0, "name"));
    EXPECT_TRUE(qb().lblFollow->isHidden());
}

// A criteria text the builder refuses leaves its cell as the query holds it.
TEST_F(AqbFixture, ARefusedCriteriaDoesNotStayInItsCell)
{
    type("select customer.name from qb_sales.customer");
    QTableWidget *grid = qb().grColumns;
    QString message;
    // Captures the error dialog's message so its wording can be checked.
    answerErrorDialog(prompter, message);
    grid->item(0, TacColumnsGrid::colCriteria)->setText("+ 1 = 2");
    // Processing events lets the grid's change handler run on the edited cell.
    QCoreApplication::processEvents();
    EXPECT_TRUE(message.contains("is not one condition")) << message.toStdString();
    // The refused criteria is taken back out of its cell, and the typed text stays as typed.
    EXPECT_EQ(grid->item(0, TacColumnsGrid::colCriteria)->text(), "");
    EXPECT_EQ(editor(), "select customer.name from qb_sales.customer");

    grid->item(0, TacColumnsGrid::colCriteria)->setText("like 'A%'");
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->item(0, TacColumnsGrid::colCriteria)->text(), "like 'A%'");
    // An accepted criteria rewrites the editor with a WHERE on the qualified column.
    EXPECT_EQ(editor(), "SELECT customer.name FROM qb_sales.customer WHERE customer.name like 'A%'");
}

} // namespace
