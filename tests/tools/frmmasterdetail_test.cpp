// The master-detail browser: tables of "public" only, a master's rows, the detail rows of
// the chosen master row, panels added and closed.
#include "grid/fracxdbgrid.h"
#include "platform/db/pgquery.h"
#include "support/errordialogs.h"
#include "support/pgtestdb.h"
#include "support/testenv.h"
#include "tools/framasterdetail.h"
#include "tools/frmmasterdetail.h"
#include "tools1testenv.h"

#include <QAction>
#include <QClipboard>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Each test gets a fresh window, owned here and deleted in TearDown. The tests expect the public
// schema to hold md_customer and md_order.
struct MasterDetailFixture : ::testing::Test {
    TempProgramFolders folders;
    Tools1Main main;
    ScriptedPrompter prompter;
    TformMasterDetail *window = nullptr;

    void SetUp() override
    {
        main.PgConn->setSchema("maint");   // the browser offers "public" whatever the schema
        window = new TformMasterDetail;
        window->show();
    }
    void TearDown() override { delete window; }

    // A missing item records a fatal failure and returns from this helper only, so the box keeps
    // its previous selection.
    void choose(QComboBox *box, const QString &text)
    {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
    }
    // Gives one field of every row in the panel's query, sorted, so comparisons do not depend on
    // row order. fetchAll runs before the loop so that the loop covers the whole result. A closed
    // query gives an empty list, which equals the expectation for a customer without orders.
    QStringList column(TframeMasterDetail *panel, const QString &field)
    {
        qv::PgQuery *q = panel->fraDataMaster->PgTable;
        QStringList out;
        if (!q->isOpen())
            return out;
        q->fetchAll();
        const int f = q->fieldNames().indexOf(field);
        for (qint64 row = 0; row < q->recordCount(); ++row)
            out << q->value(row, f);
        out.sort();
        return out;
    }
    // Reads the field in the row that has focus in the panel's grid.
    QString focusedValue(TframeMasterDetail *panel, const QString &field)
    {
        qv::PgQuery *q = panel->fraDataMaster->PgTable;
        return q->value(panel->fraDataMaster->focusedRecord(), q->fieldNames().indexOf(field));
    }
};

TEST_F(MasterDetailFixture, MasterShowsItsRowsAndTheDetailFollowsTheMastersRow)
{
    EXPECT_EQ(window->windowTitle(), "Master detail browser");
    // The tab texts keep their leading blanks and the & mnemonic until a table is chosen.
    EXPECT_EQ(window->pacoMasterDetail->tabText(0), "  &Master");
    EXPECT_EQ(window->pacoMasterDetail->tabText(1), "  &Detail");
    QStringList tables;
    for (int i = 0; i < window->fraMaster->coboTable->count(); ++i)
        tables << window->fraMaster->coboTable->itemText(i);
    EXPECT_EQ(tables, QStringList({"md_customer", "md_order"}));
    EXPECT_EQ(window->fraDetail->coboTable->count(), 0);   // filled by the master's relation

    choose(window->fraMaster->coboTable, "md_customer");
    EXPECT_EQ(window->pacoMasterDetail->tabText(0), "md_customer");
    EXPECT_EQ(window->fraMaster->coboKeyFields->count(), 2);
    // coboRef picks the master column that the detail's key refers to; id is the customer key.
    choose(window->fraMaster->coboRef, "id");
    window->fraMaster->btnOk->click();
    EXPECT_EQ(column(window->fraMaster, "name"), QStringList({"Ann", "Bob", "Cy"}));
    // The detail tab stays "<Null>" until a relation is created on it, but its table list is now
    // filled with the two tables.
    EXPECT_EQ(window->pacoMasterDetail->tabText(1), "<Null>");
    EXPECT_EQ(window->fraDetail->coboTable->count(), 2);

    window->pacoMasterDetail->setCurrentIndex(1);
    choose(window->fraDetail->coboTable, "md_order");
    choose(window->fraDetail->coboKeyFields, "customer_id");
    window->fraDetail->btnOk->click();
    // Orders per customer id in the test data: customer 1 has three, customer 2 has one, and any
    // other id has none, so it expects an empty list.
    const auto expected = [](const QString &customer) {
        if (customer == "1")
            return QStringList({"cap", "ink", "pen"});
        if (customer == "2")
            return QStringList({"pad"});
        return QStringList();
    };
    // Checks whichever master row got focus first, without assuming which customer that is.
    const QString first = focusedValue(window->fraMaster, "id");
    EXPECT_EQ(column(window->fraDetail, "item"), expected(first));

    // another master row: the detail shows that row's orders
    for (int row = 0; row < 3; ++row) {
        // Each change of master row must reload the detail. For example, the row with id 2 expects
        // just pad.
        window->fraMaster->fraDataMaster->focusRecord(row, 0);
        const QString customer = focusedValue(window->fraMaster, "id");
        EXPECT_EQ(column(window->fraDetail, "item"), expected(customer)) << customer.toStdString();
    }

    // a new relation on the master resets the detail
    window->pacoMasterDetail->setCurrentIndex(0);
    window->fraMaster->btnOk->click();
    EXPECT_FALSE(window->fraDetail->isDataSetOpen());
    EXPECT_EQ(window->pacoMasterDetail->tabText(1), "<Null>");
}

TEST_F(MasterDetailFixture, ALastPanelWithoutKeyShowsAllRows)
{
    choose(window->fraMaster->coboTable, "md_customer");
    window->fraMaster->btnOk->click();
    window->pacoMasterDetail->setCurrentIndex(1);
    choose(window->fraDetail->coboTable, "md_order");
    // No key field was chosen on this last panel, so its query reads the whole table without a
    // WHERE. The expected SQL quotes both the schema and the table.
    window->fraDetail->btnOk->click();
    EXPECT_EQ(column(window->fraDetail, "item"), QStringList({"cap", "ink", "pad", "pen"}));
    EXPECT_EQ(window->fraDetail->fraDataMaster->PgTable->sql(), "SELECT * FROM \"public\".\"md_order\"");
}

TEST_F(MasterDetailFixture, PanelsAreAddedAtTheEndAndOnlyTheAddedOnesClose)
{
    // With only the two starting panels, Delete removes nothing.
    window->Delete->trigger();
    EXPECT_EQ(window->pacoMasterDetail->count(), 2);

    choose(window->fraMaster->coboTable, "md_customer");
    window->fraMaster->btnOk->click();
    window->Add->trigger();
    ASSERT_EQ(window->pacoMasterDetail->count(), 3);
    EXPECT_EQ(window->pacoMasterDetail->currentIndex(), 0);   // the new page is not activated
    EXPECT_EQ(window->pacoMasterDetail->tabText(2), "<Null>");
    EXPECT_EQ(window->pacoMasterDetail->tabText(0), "md_customer");
    TframeMasterDetail *third = window->panelAt(2);
    ASSERT_NE(third, nullptr);
    // The added panel already lists the two tables, as the detail does once its master has a
    // relation.
    EXPECT_EQ(third->coboTable->count(), 2);

    // the third panel is the detail of the second
    window->pacoMasterDetail->setCurrentIndex(1);
    // The second panel now reads md_customer keyed by id, which makes it the master of the third
    // panel.
    choose(window->fraDetail->coboTable, "md_customer");
    choose(window->fraDetail->coboRef, "id");
    window->fraDetail->btnOk->click();
    window->pacoMasterDetail->setCurrentIndex(2);
    choose(third->coboTable, "md_order");
    choose(third->coboKeyFields, "customer_id");
    third->btnOk->click();
    EXPECT_EQ(window->pacoMasterDetail->tabText(2), "md_order");
    EXPECT_TRUE(third->isDataSetOpen());
    EXPECT_EQ(third->masterPanel(), window->fraDetail);

    // This time Delete removes the added third panel.
    window->Delete->trigger();
    EXPECT_EQ(window->pacoMasterDetail->count(), 2);
}

TEST_F(MasterDetailFixture, ATableThatCannotBeReadLeavesThePanelClosed)
{
    choose(window->fraMaster->coboTable, "md_customer");
    // The table is renamed after it was chosen but before the relation is created, so opening it
    // fails on the server. The old name is restored right after the click for the tests that
    // follow.
    main.exec("ALTER TABLE public.md_customer RENAME TO md_customer_gone");
    expectErrorDialog(prompter, "md_customer");
    window->fraMaster->btnOk->click();
    main.exec("ALTER TABLE public.md_customer_gone RENAME TO md_customer");
    EXPECT_FALSE(window->fraMaster->isDataSetOpen());
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// Table, column names and key values holding %1..%3, quotes, a blank, capitals, a semicolon and
// a backslash: for each master row the detail shows exactly the rows that reference it.
TEST_F(MasterDetailFixture, HostileNamesAndValuesShowExactlyTheReferencingRows)
{
    // The names and values would change if %1 and %2 were substituted while the SQL is built. The
    // quotes, blank, semicolon and backslash survive only if identifiers and literals are quoted.
    const QString master = "M%1 ;'x\\", detail = "D%2 \"q\"", key = "K%2 \"k\"", ref = "r%1";
    // Drops both tables when the test leaves, even after a failed ASSERT. The detail goes first
    // because it references the master.
    struct DropAtEnd {
        Tools1Main &main;
        // Inside an SQL identifier a double quote is doubled and a backslash stays literal, so
        // these are the same names as in the constants above.
        ~DropAtEnd() { main.exec(R"(DROP TABLE IF EXISTS public."D%2 ""q""", public."M%1 ;'x\")"); }
    } dropAtEnd{main};
    main.exec(R"(CREATE TABLE public."M%1 ;'x\" ("K%2 ""k""" text PRIMARY KEY, v text))");
    main.exec(R"(CREATE TABLE public."D%2 ""q""" (id integer PRIMARY KEY, "r%1" text REFERENCES public."M%1 ;'x\",
                                                  item text))");
    // In an SQL literal the single quote is doubled, so the third key reads it's "%2";.
    main.exec(R"(INSERT INTO public."M%1 ;'x\" VALUES ('%1', 'a'), ('a\b', 'b'), ('it''s "%2";', 'c'), ('%2', 'd'))");
    // Row 5 has a NULL reference and belongs to no master row. Key '%1' has two detail rows, and
    // each other key has one.
    main.exec(R"(INSERT INTO public."D%2 ""q""" VALUES (1, '%1', 'one'), (2, '%1', 'two'), (3, 'a\b', 'three'),
                 (4, 'it''s "%2";', 'four'), (5, NULL, 'five'), (6, '%2', 'six'))");
    delete window;   // the table lists are read when the window opens
    window = new TformMasterDetail;
    window->show();

    choose(window->fraMaster->coboTable, master);
    choose(window->fraMaster->coboRef, key);
    window->fraMaster->btnOk->click();
    EXPECT_EQ(column(window->fraMaster, "v"), QStringList({"a", "b", "c", "d"}));
    window->pacoMasterDetail->setCurrentIndex(1);
    choose(window->fraDetail->coboTable, detail);
    choose(window->fraDetail->coboKeyFields, ref);
    window->fraDetail->btnOk->click();
    for (int row = 0; row < 4; ++row) {
        window->fraMaster->fraDataMaster->focusRecord(row, 0);
        const QString value = focusedValue(window->fraMaster, key);
        // The expected items come from the server with the key bound as a parameter, so they do
        // not depend on the browser's quoting. The ASSERT keeps the comparison from passing with
        // two empty lists.
        QStringList expected = queryColumn(*main.connection,
                                           R"(SELECT item FROM public."D%2 ""q""" WHERE "r%1" = $1)", {value});
        expected.sort();
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(column(window->fraDetail, "item"), expected) << value.toStdString();
    }
}

} // namespace

// An edit of a detail record is written before the detail follows another master row; an
// edit the server refuses keeps the master on its row, with the error shown and the edit kept.
TEST_F(MasterDetailFixture, ADetailEditIsPostedBeforeTheDetailFollowsTheMaster)
{
    // Puts order 10 back to pen for customer 1 however the test ends.
    struct RestoreAtEnd {
        Tools1Main &main;
        ~RestoreAtEnd() { main.exec("UPDATE public.md_order SET item = 'pen', customer_id = 1 WHERE id = 10"); }
    } restoreAtEnd{main};
    choose(window->fraMaster->coboTable, "md_customer");
    choose(window->fraMaster->coboRef, "id");
    window->fraMaster->btnOk->click();
    window->pacoMasterDetail->setCurrentIndex(1);
    choose(window->fraDetail->coboTable, "md_order");
    choose(window->fraDetail->coboKeyFields, "customer_id");
    window->fraDetail->btnOk->click();
    TframeCxdbgrid *masterGrid = window->fraMaster->fraDataMaster, *detailGrid = window->fraDetail->fraDataMaster;
    int ann = -1;
    // Master row order is not fixed, so the test focuses each row in turn to find customer 1.
    // Focus is left on that row.
    for (int row = 0; row < 3 && ann < 0; ++row) {
        masterGrid->focusRecord(row, 0);
        if (focusedValue(window->fraMaster, "id") == "1")
            ann = row;
    }
    ASSERT_GE(ann, 0);
    // Picks any master row other than Ann's: row 1 if Ann is row 0, else row 0.
    const int other = ann == 0 ? 1 : 0;
    // Finds a detail record's row by its id in the current detail rows, or gives -1 if it is not
    // shown.
    const auto detailRowOf = [&](const QString &id) {
        qv::PgQuery *q = detailGrid->PgTable;
        for (int row = 0; row < detailGrid->model()->rowCount(); ++row)
            if (q->value(row, q->fieldNames().indexOf("id")) == id)
                return row;
        return -1;
    };
    // Waits up to 30 seconds for the detail grid to stop writing, and gives false on timeout. The
    // post may still be running when the focus call returns.
    const auto settled = [&] { return QTest::qWaitFor([&] { return !detailGrid->isWriting(); }, 30000); };

    const int pen = detailRowOf("10");
    ASSERT_GE(pen, 0);
    // In md_order, column 2 is item and column 1 is customer_id, as the later checks show.
    detailGrid->focusRecord(pen, 2);
    detailGrid->model()->setFieldValue(pen, 2, QStringLiteral("quill"));
    // Post being enabled shows that the record is being edited before the master moves.
    ASSERT_TRUE(detailGrid->DataSetPost1->isEnabled());
    masterGrid->focusRecord(other, 0);
    ASSERT_TRUE(settled());
    EXPECT_EQ(main.value("SELECT item FROM public.md_order WHERE id = 10"), "quill");
    EXPECT_EQ(detailGrid->model()->state(), TGridDataModel::State::Browse);
    // The detail now shows the other customer's orders, and none of them was edited.
    EXPECT_FALSE(column(window->fraDetail, "item").contains("quill"));   // the other customer's orders
    EXPECT_NE(focusedValue(window->fraMaster, "id"), "1");

    // a refused edit: the master stays on the row whose details are edited
    masterGrid->focusRecord(ann, 0);
    const int again = detailRowOf("10");
    ASSERT_GE(again, 0);
    // No customer 999 exists, so the foreign key makes the server refuse the post.
    detailGrid->model()->setFieldValue(again, 1, QStringLiteral("999"));   // no such customer
    expectErrorDialog(prompter, "md_order");
    masterGrid->focusRecord(other, 0);
    ASSERT_TRUE(settled());
    // After the refusal, focus returns to Ann's row. The detail keeps the edit, and the table
    // keeps customer 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return masterGrid->focusedRecord() == ann; }, 5000));
    EXPECT_TRUE(prompter.allAnswersUsed());
    EXPECT_EQ(detailGrid->model()->state(), TGridDataModel::State::Edit);
    EXPECT_EQ(detailGrid->model()->displayText(again, 1), "999");
    EXPECT_EQ(main.value("SELECT customer_id FROM public.md_order WHERE id = 10"), "1");
    // Cancelling and moving away and back reloads Ann's orders: quill was stored in the first
    // part, and cap and ink are unchanged.
    detailGrid->DataSetCancel1->trigger();
    masterGrid->focusRecord(other, 0);
    masterGrid->focusRecord(ann, 0);
    EXPECT_EQ(column(window->fraDetail, "item"), QStringList({"cap", "ink", "quill"}));
}

// The details copied to the clipboard are those of the master row they were shown for: a
// master row chosen meanwhile is followed once the copy has ended, not by dropping the copy.
TEST_F(MasterDetailFixture, TheDetailFollowsTheMasterOnceItsCopyHasEnded)
{
    struct DropAtEnd {
        Tools1Main &main;
        ~DropAtEnd() { main.exec("DROP TABLE IF EXISTS public.md_line"); }
    } dropAtEnd{main};
    // 100000 rows, all for the first customer, make the copy run long enough for the master to
    // move while it runs.
    main.exec("DROP TABLE IF EXISTS public.md_line;"
              "CREATE TABLE public.md_line (id int PRIMARY KEY, customer_id int REFERENCES public.md_customer);"
              "INSERT INTO public.md_line SELECT g, (SELECT min(id) FROM public.md_customer) FROM generate_series(1, 100000) g");
    delete window;   // a window lists the tables there were when it opened
    window = new TformMasterDetail;
    window->show();
    choose(window->fraMaster->coboTable, "md_customer");
    choose(window->fraMaster->coboRef, "id");
    window->fraMaster->btnOk->click();
    window->pacoMasterDetail->setCurrentIndex(1);
    choose(window->fraDetail->coboTable, "md_line");
    choose(window->fraDetail->coboKeyFields, "customer_id");
    TframeCxdbgrid *masterGrid = window->fraMaster->fraDataMaster, *detailGrid = window->fraDetail->fraDataMaster;
    // The first customer is looked up before the detail's relation is created, so the detail opens
    // on all 100000 rows.
    const QString firstCustomer = main.value("SELECT min(id) FROM public.md_customer");
    int first = -1;
    for (int row = 0; row < 3 && first < 0; ++row) {
        masterGrid->focusRecord(row, 0);
        if (focusedValue(window->fraMaster, "id") == firstCustomer)
            first = row;
    }
    ASSERT_GE(first, 0);
    window->fraDetail->btnOk->click();
    // A known clipboard text, so that a copy which never finished would show up.
    QApplication::clipboard()->setText("before");
    // Scripts a Yes for the message box shown by the copy-all action.
    prompter.answerMessage(QMessageBox::Yes);
    detailGrid->actCopyAllRecordsToClip->trigger();
    // The master is moved only once the copy is building its text, so the move happens in the
    // middle of the copy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return detailGrid->isBuildingText(); }, 60000));
    masterGrid->focusRecord(first == 0 ? 1 : 0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detailGrid->isFetchingAll(); }, 180000));
    // 100000 line ends match the first customer's 100000 rows, not the other customer's rows.
    EXPECT_EQ(QApplication::clipboard()->text().count("\r\n"), 100000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return detailGrid->model()->rowCount() == 0; }, 30000));   // then followed
    EXPECT_TRUE(prompter.allAnswersUsed());
}

namespace {

// What a master-detail command over an edited record does with each answer: Save posts the
// record, then runs the command; Discard drops it, then runs it; Cancel (the default) keeps the
// edit and the rows as they were.
struct AnswerCase {
    // The answer given to the question.
    QMessageBox::StandardButton answer;
    // written: the edit reaches the table. ran: the command goes on.
    bool written, ran;
};
// For example, Discard leaves the table unchanged but still runs the command, while Cancel does
// neither.
const AnswerCase kAnswerCases[] = {
    {QMessageBox::Cancel, false, false},
    {QMessageBox::Discard, false, true},
    {QMessageBox::Save, true, true},
};

// Finds the row whose first column shows id, or gives -1 if there is none.
int rowOf(TframeCxdbgrid *grid, const QString &id)
{
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        if (grid->model()->displayText(row, 0) == id)
            return row;
    return -1;
}

} // namespace

// Create relation replaces its own panel's rows and closes the next panel's: an edited record
// of either is asked about first, and each answer is what reaches the table.
TEST_F(MasterDetailFixture, CreateRelationAsksOverAnEditedRecordFirst)
{
    // Undoes every change the loop could leave, however the test ends.
    struct RestoreAtEnd {
        Tools1Main &main;
        ~RestoreAtEnd()
        {
            main.exec("UPDATE public.md_customer SET name = 'Ann' WHERE id = 1");
            main.exec("DELETE FROM public.md_customer WHERE id = 4");
            main.exec("UPDATE public.md_order SET item = 'pen' WHERE id = 10");
        }
    } restoreAtEnd{main};
    TframeCxdbgrid *masterGrid = window->fraMaster->fraDataMaster, *detailGrid = window->fraDetail->fraDataMaster;
    // Recreates both relations and puts the master on customer 1, so that order 10 is among the
    // detail rows.
    const auto createBoth = [&] {
        window->pacoMasterDetail->setCurrentIndex(0);
        choose(window->fraMaster->coboTable, "md_customer");
        choose(window->fraMaster->coboRef, "id");
        window->fraMaster->btnOk->click();
        window->pacoMasterDetail->setCurrentIndex(1);
        choose(window->fraDetail->coboTable, "md_order");
        choose(window->fraDetail->coboKeyFields, "customer_id");
        window->fraDetail->btnOk->click();
        window->pacoMasterDetail->setCurrentIndex(0);
        masterGrid->focusRecord(rowOf(masterGrid, "1"), 1);   // the detail shows Ann's orders
        ASSERT_GE(rowOf(detailGrid, "10"), 0);
    };
    // Waits for both grids to stop writing, then checks that exactly one question was asked, with
    // the window title, Cancel as the default and a text naming the table. Records are cleared for
    // the next step.
    const auto askedOnce = [&](const QString &part) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !masterGrid->isWriting() && !detailGrid->isWriting(); }, 30000));
        ASSERT_EQ(prompter.records().size(), 1u);
        EXPECT_EQ(prompter.records()[0].title, "Master detail browser");
        EXPECT_EQ(prompter.records()[0].defaultButton, QMessageBox::Cancel);
        EXPECT_TRUE(prompter.records()[0].text.contains(part)) << prompter.records()[0].text.toStdString();
        prompter.clearRecords();
    };
    for (const AnswerCase &c : kAnswerCases) {
        SCOPED_TRACE(int(c.answer));
        // the master's own record, its rows reloaded with a customer added meanwhile
        createBoth();
        masterGrid->model()->setFieldValue(rowOf(masterGrid, "1"), 1, QStringLiteral("Anna"));
        // A customer added after the rows were loaded shows whether the rows were reloaded: 4 rows
        // if the command ran, 3 if not.
        main.exec("INSERT INTO public.md_customer VALUES (4, 'Dee')");
        prompter.answerMessage(c.answer);
        window->fraMaster->btnOk->click();
        askedOnce("creating the relation will replace the rows of \"md_customer\"");
        EXPECT_EQ(main.value("SELECT name FROM public.md_customer WHERE id = 1"), c.written ? "Anna" : "Ann");
        EXPECT_EQ(masterGrid->model()->rowCount(), c.ran ? 4 : 3);
        // Running the command closes the detail, so the detail stays open only when the command
        // did not run.
        EXPECT_EQ(window->fraDetail->isDataSetOpen(), !c.ran);
        if (!c.ran) {
            EXPECT_EQ(masterGrid->model()->state(), TGridDataModel::State::Edit);
            EXPECT_EQ(masterGrid->model()->displayText(rowOf(masterGrid, "1"), 1), "Anna");
            // Drops the kept edit so the next step starts from browsing.
            masterGrid->DataSetCancel();
        }
        main.exec("UPDATE public.md_customer SET name = 'Ann' WHERE id = 1");
        main.exec("DELETE FROM public.md_customer WHERE id = 4");

        // the detail's record, whose rows the master's Create relation closes
        createBoth();
        detailGrid->model()->setFieldValue(rowOf(detailGrid, "10"), 2, QStringLiteral("quill"));
        prompter.answerMessage(c.answer);
        // Create relation on the master closes the detail's rows, so the question is about the
        // detail's edit.
        window->fraMaster->btnOk->click();
        askedOnce("creating the relation will close the rows of \"md_order\"");
        EXPECT_EQ(main.value("SELECT item FROM public.md_order WHERE id = 10"), c.written ? "quill" : "pen");
        EXPECT_EQ(window->fraDetail->isDataSetOpen(), !c.ran);
        if (!c.ran) {
            EXPECT_EQ(detailGrid->model()->state(), TGridDataModel::State::Edit);
            EXPECT_EQ(detailGrid->model()->displayText(rowOf(detailGrid, "10"), 2), "quill");
            detailGrid->DataSetCancel();
        }
        main.exec("UPDATE public.md_order SET item = 'pen' WHERE id = 10");
    }
}

// Close data panel drops the last page with its rows: an edited record there is asked about
// first, and each answer is what reaches the table.
TEST_F(MasterDetailFixture, CloseDataPanelAsksOverAnEditedRecordFirst)
{
    struct RestoreAtEnd {
        Tools1Main &main;
        ~RestoreAtEnd() { main.exec("UPDATE public.md_order SET item = 'pen' WHERE id = 10"); }
    } restoreAtEnd{main};
    choose(window->fraMaster->coboTable, "md_customer");
    window->fraMaster->btnOk->click();
    // Each answer gets a freshly added third panel.
    for (const AnswerCase &c : kAnswerCases) {
        SCOPED_TRACE(int(c.answer));
        window->Add->trigger();
        ASSERT_EQ(window->pacoMasterDetail->count(), 3);
        TframeMasterDetail *third = window->panelAt(2);
        window->pacoMasterDetail->setCurrentIndex(2);
        choose(third->coboTable, "md_order");
        // No key is chosen, so the panel reads all of md_order, including order 10.
        third->btnOk->click();
        // The QPointer becomes null when the grid is destroyed, so the wait and the checks can
        // tell a closed panel from one still open.
        QPointer<TframeCxdbgrid> grid = third->fraDataMaster;
        grid->model()->setFieldValue(rowOf(grid, "10"), 2, QStringLiteral("quill"));
        prompter.answerMessage(c.answer);
        window->Delete->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !grid || !grid->isWriting(); }, 30000));
        ASSERT_EQ(prompter.records().size(), 1u);
        EXPECT_EQ(prompter.records()[0].defaultButton, QMessageBox::Cancel);
        EXPECT_TRUE(prompter.records()[0].text.contains("closing the data panel will drop the rows of \"md_order\""))
            << prompter.records()[0].text.toStdString();
        prompter.clearRecords();
        EXPECT_EQ(main.value("SELECT item FROM public.md_order WHERE id = 10"), c.written ? "quill" : "pen");
        // The panel is gone only if the command ran.
        EXPECT_EQ(window->pacoMasterDetail->count(), c.ran ? 2 : 3);
        if (!c.ran) {
            ASSERT_TRUE(grid);
            EXPECT_EQ(grid->model()->state(), TGridDataModel::State::Edit);
            EXPECT_EQ(grid->model()->displayText(rowOf(grid, "10"), 2), "quill");
            grid->DataSetCancel();
            window->Delete->trigger();   // nothing edited: closed without a question
            EXPECT_EQ(window->pacoMasterDetail->count(), 2);
            EXPECT_TRUE(prompter.records().empty());
        }
        // Resets order 10 so the next answer starts from pen.
        main.exec("UPDATE public.md_order SET item = 'pen' WHERE id = 10");
    }
}
