// The grid clipboard: the copied text, the text import, the round trip of awkward values,
// and cutting.
#include "grid/dbclipimport.h"
#include "grid/fracxdbgrid.h"
#include "grid/gridclipcx.h"
#include "gridtestenv.h"
#include "platform/db/pgquery.h"
#include "support/qstringprinter.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Checks the two text helpers on plain strings, with no grid or database involved.
TEST(ClipboardText, LinesAndValuesAreReadAsTheyStand)
{
    // Each of the three break forms ends a line: "a\r\nb\rc\nd\n" gives four entries, and the
    // final LF adds no empty fifth one.
    EXPECT_EQ(SplitClipboardLines(QStringLiteral("a\r\nb\rc\nd\n")), QStringList({"a", "b", "c", "d"}));
    // An empty line between two others survives as an empty entry.
    EXPECT_EQ(SplitClipboardLines(QStringLiteral("h\r\n\r\nx")), QStringList({"h", "", "x"}));
    // no quoting: a quote is part of the value
    EXPECT_EQ(SplitClipboardLines(QStringLiteral("h\r\n\"a\r\nb\"\tc")), QStringList({"h", "\"a", "b\"\tc"}));
    // SplitFirstToken takes the text up to the next tab off the front of `line`, tab included, and
    // returns it trimmed. So "  spaced " comes back as "spaced", the quotes of "q" stay, " x"
    // gives "x", and the line is then empty.
    QString line = QStringLiteral("  spaced \t\"q\"\t x");
    EXPECT_EQ(SplitFirstToken(line, QLatin1Char('\t')), QStringLiteral("spaced"));
    EXPECT_EQ(SplitFirstToken(line, QLatin1Char('\t')), QStringLiteral("\"q\""));
    EXPECT_EQ(SplitFirstToken(line, QLatin1Char('\t')), QStringLiteral("x"));
    EXPECT_TRUE(line.isEmpty());
}

// Each test gets a database helper (main runs SQL and reads single values), a prompter that
// answers from a queue and records every message it shows, and an unopened grid frame. Answers
// must be queued before the action that asks.
struct ClipFixture : ::testing::Test {
    GridMain main;
    ScriptedPrompter prompter;
    TframeCxdbgrid frame;

    void openPeople()
    {
        // Row 1 fills every field, while row 2 leaves note and pic NULL. pic is bytea, so the copy
        // tests can show that large objects are left out.
        main.exec(QStringLiteral("DROP TABLE IF EXISTS cp; CREATE TABLE cp (id int PRIMARY KEY, name varchar(20) NOT NULL,"
                                 " note text, pic bytea); INSERT INTO cp VALUES (1, 'Ann', 'memo', '\\x01'), (2, 'Bob', NULL, NULL)"));
        frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM cp ORDER BY id"));
        frame.OpenDataSet();
        frame.show();
    }

    // Copies every record the grid shows for `sql` with its "copy rows" command.
    void copyAllRows(const QString &sql)
    {
        frame.PgQuery->setSQL(sql);
        frame.OpenDataSet();
        frame.show();
        // All records are selected, and the reading this starts is allowed to finish, before the
        // copy runs. The second readSettled waits for the copy's own reading before the caller
        // looks at the clipboard.
        frame.actSelectAllRecords->trigger();
        EXPECT_TRUE(readSettled(frame));
        frame.actCopyRowsToGrid->trigger();
        EXPECT_TRUE(readSettled(frame));
    }

    // Pastes the copied rows into `target` open on `sql`.
    static void pasteInto(TframeCxdbgrid &target, const QString &sql)
    {
        // What is pasted is the clipboard text left by copyAllRows. writesSettled waits until the
        // target's inserts have finished, so the caller can query the target table at once.
        target.PgQuery->setSQL(sql);
        target.OpenDataSet();
        target.actPasteRowToGrid->trigger();
        ASSERT_TRUE(writesSettled(target));
    }
};

TEST_F(ClipFixture, CopyWritesHeaderAndSelectedRowsWithoutLargeObjects)
{
    openPeople();
    frame.cxGridDBTable->clearSelection();
    // With the selection cleared, the copy takes only the focused record (row 0), so the text is
    // the header line plus Ann's row.
    frame.focusRecord(0, 0);
    frame.actCopyRowsToGridExecute();
    // text travels like any other value; the bytea field does not
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("id\tname\tnote\r\n1\tAnn\tmemo"));

    frame.cxGridDBTable->selectAll();
    frame.actCopyRowsToGridExecute();
    // Lines are joined by CRLF, with no break after the last. Bob's NULL note shows as nothing
    // after the final tab, and pic (bytea) is absent from the header and the rows alike.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("id\tname\tnote\r\n1\tAnn\tmemo\r\n2\tBob\t"));

    // a hidden column is not copied
    frame.cxGridDBTable->setColumnHidden(2, true);
    // Column index 2 is note (id is 0, name is 1), so hiding it drops it from the header and from
    // each row.
    frame.actCopyRowsToGridExecute();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("id\tname\r\n1\tAnn\r\n2\tBob"));
    EXPECT_TRUE(prompter.records().empty());   // everything travelled whole: nothing to say
}

TEST_F(ClipFixture, CopyNamesTheCellsItCannotCarryWhole)
{
    // Each cell of cw tests one rule: a line break (row 1, t), a tab (row 2, v), blanks at the
    // start or end (row 3), an empty string (row 4, v), and quotes or JSON that travel unchanged
    // (row 5). The NULLs in row 4 are not counted as losses.
    main.exec(QStringLiteral(
        "DROP TABLE IF EXISTS cw; CREATE TABLE cw (id int PRIMARY KEY, v varchar(20), t text, c char(5));"
        "INSERT INTO cw VALUES (1, 'plain', E'two\\nlines', 'ab'), (2, E'a\\tb', 'x', 'cd'),"
        " (3, ' lead', 'trail ', ' e'), (4, '', NULL, NULL), (5, 'say \"hi\"', '{\"k\": 1}', 'fghij')"));
    frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM cw ORDER BY id"));
    frame.OpenDataSet();
    frame.show();
    frame.cxGridDBTable->selectAll();
    // The copy shows one notice listing the cells it had to alter. Ok lets the altered text reach
    // the clipboard.
    prompter.answerMessage(QMessageBox::Ok);
    frame.actCopyRowsToGrid->trigger();
    // In the text the line break and the tab have become blanks ("two lines", "a b"). char(5)
    // values are padded to five characters, so "ab" appears as "ab   " and " e" as " e   ".
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("id\tv\tt\tc\r\n1\tplain\ttwo lines\tab   \r\n2\ta b\tx\tcd   \r\n"
                             "3\t lead\ttrail \t e   \r\n4\t\t\t\r\n5\tsay \"hi\"\t{\"k\": 1}\tfghij"));
    ASSERT_EQ(prompter.records().size(), 1u);
    const QString message = prompter.records().back().text;
    // Six cells are named, row by row and in column order within a row: row 1 t, row 2 v, row 3 v,
    // t and c, and row 4 v. The list follows a blank line after the count.
    EXPECT_TRUE(message.startsWith(QStringLiteral("6 value(s) could not be copied whole"))) << message.toStdString();
    // the padding of char(5) comes back by itself; its leading blank does not
    EXPECT_TRUE(message.endsWith(QStringLiteral("\n\nrow 1, t\nrow 2, v\nrow 3, v\nrow 3, t\nrow 3, c\nrow 4, v")))
        << message.toStdString();
}

// A query with no rows still yields its column names. With no data line, the text ends without a
// line break.
TEST_F(ClipFixture, EmptyResultCopiesTheHeaderOnly)
{
    frame.PgQuery->setSQL(QStringLiteral("SELECT id, name FROM cp WHERE false"));
    // The query is only run at OpenDataSet below, so the table just has to exist by then. IF NOT
    // EXISTS lets this test run whether or not an earlier test made cp.
    main.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS cp (id int PRIMARY KEY, name varchar(20) NOT NULL, note text, pic bytea)"));
    frame.OpenDataSet();
    frame.actCopyRowsToGridExecute();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("id\tname"));
}

TEST_F(ClipFixture, GridNotReady)
{
    // The clipboard helper is driven directly here. Copy checks that the grid has open data before
    // it checks the selection mode, and each check throws ERKSGridClipbrd with its own message.
    TRKSGridClipbrdcx clip;
    clip.setDBGrid(frame.cxGridDBTable);
    try {
        clip.Copy();
        // Reached only if Copy returned without throwing.
        FAIL();
    } catch (const ERKSGridClipbrd &e) {
        EXPECT_STREQ(e.what(), "Grid not ready");
    }
    openPeople();
    // Once the data is open, single-row selection is the remaining reason to refuse.
    frame.cxGridDBTable->setSelectionMode(QAbstractItemView::SingleSelection);
    try {
        clip.Copy();
        FAIL();
    } catch (const ERKSGridClipbrd &e) {
        EXPECT_STREQ(e.what(), "Grid must support multiline selection");
    }
}

TEST_F(ClipFixture, ImportMatchesNamesSkipsUnknownsAndStopsAtAFailure)
{
    openPeople();
    TGridDataModel *m = frame.model();
    // header names ignore case, an unknown one is skipped, surplus values are ignored; the
    // fields the text does not carry are named first
    prompter.answerMessage(QMessageBox::Yes);
    // Worked case: ID and Name find id and name whatever the case, and bogus is skipped, so from
    // "10\tTen\tx\tsurplus" only 10 and Ten are stored and two rows are appended. note and pic are
    // not carried, so the question answered Yes comes first.
    EXPECT_EQ(ImportTextToDataSet({"ID\tName\tbogus", "10\tTen\tx\tsurplus", "11\tEleven"}, QLatin1Char('\t'), m), 2);
    EXPECT_EQ(prompter.records().back().text,
              QStringLiteral("The clipboard holds no values for the field(s) note, pic. The pasted rows will be NULL "
                             "there. Paste them anyway?"));
    EXPECT_EQ(main.value(QStringLiteral("SELECT string_agg(id || name, ',' ORDER BY id) FROM cp WHERE id >= 10")),
              QStringLiteral("10Ten,11Eleven"));
    // one line, or a header naming no field, appends nothing
    EXPECT_EQ(ImportTextToDataSet({"id\tname"}, QLatin1Char('\t'), m), 0);
    // Both calls return 0: a header alone has no data line, and a header of x and y matches no
    // field, so its data line "1\t2" has nowhere to go.
    EXPECT_EQ(ImportTextToDataSet({"x\ty", "1\t2"}, QLatin1Char('\t'), m), 0);
    // a trailing line break adds no empty row
    QApplication::clipboard()->setText(QStringLiteral("id\tname\tnote\tpic\r\n12\tTwelve\t\t\r\n"));
    // PasteClipboardText reads the system clipboard. The final CRLF adds no row, so only id 12 is
    // appended, and with all four fields named no question is due.
    EXPECT_EQ(PasteClipboardText(m), 1);
    // NOT NULL violated on the third line: the first two stay, the message says so
    prompter.answerMessage(QMessageBox::Yes);
    try {
        // Worked failure: rows 20 and 21 are stored, then 22 with an empty name breaks NOT NULL.
        // The EGridError message counts the rows already added, and those rows are not undone.
        ImportTextToDataSet({"id\tname", "20\ta", "21\tb", "22\t"}, QLatin1Char('\t'), m);
        FAIL();
    } catch (const EGridError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("2 row(s) were added before it"))) << e.what();
    }
    // Only ids 20 and 21 exist, so the rows before the failing one stayed in the table.
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM cp WHERE id BETWEEN 20 AND 22")), QStringLiteral("2"));
    // Both Yes answers were taken, by the two imports that lacked note and pic.
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(ClipFixture, PasteAsksBeforeLeavingFieldsWithoutDefaultNull)
{
    // id is serial and made has a default, so note is the only field without a default that the
    // clipboard leaves out. The question names just that field.
    main.exec(QStringLiteral("DROP TABLE IF EXISTS pd; CREATE TABLE pd (id serial PRIMARY KEY, name text, "
                             "made date DEFAULT current_date, note text)"));
    frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM pd"));
    frame.OpenDataSet();
    QApplication::clipboard()->setText(QStringLiteral("name\r\nAnn\r\nBob"));
    // Answered No, the paste stops before any insert, and pd stays empty.
    prompter.answerMessage(QMessageBox::No);
    frame.actPasteRowToGrid->trigger();
    ASSERT_TRUE(writesSettled(frame));
    // the serial and the date have defaults of their own; only note would be left NULL
    EXPECT_EQ(prompter.records().back().text,
              QStringLiteral("The clipboard holds no values for the field(s) note. The pasted rows will be NULL "
                             "there. Paste them anyway?"));
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM pd")), QStringLiteral("0"));
    prompter.answerMessage(QMessageBox::Yes);
    frame.actPasteRowToGrid->trigger();
    ASSERT_TRUE(writesSettled(frame));
    // Answered Yes, made takes current_date from its default rather than staying NULL, while note
    // is NULL. concat_ws writes each true comparison as t, giving Ann/t/t.
    EXPECT_EQ(main.value(QStringLiteral("SELECT string_agg(concat_ws('/', name, made = current_date, note IS NULL), ',' "
                                        "ORDER BY id) FROM pd")),
              QStringLiteral("Ann/t/t,Bob/t/t"));
    // every field without a default carried: no question
    QApplication::clipboard()->setText(QStringLiteral("name\tnote\r\nCid\tn"));
    // Counting the messages before the paste lets the check below prove that this paste showed
    // none.
    const size_t asked = prompter.records().size();
    frame.actPasteRowToGrid->trigger();
    ASSERT_TRUE(writesSettled(frame));
    EXPECT_EQ(prompter.records().size(), asked);
    EXPECT_EQ(main.value(QStringLiteral("SELECT note FROM pd WHERE name = 'Cid'")), QStringLiteral("n"));
}

TEST_F(ClipFixture, ThousandRowsOfEveryKindRoundTrip)
{
    // The source mixes NULLs at a different rate per column with quotes, %1-style text, non-ASCII
    // text, JSON, XML, microsecond timestamps, infinity dates (every ninth row) and char(4) values
    // on even rows, so each kind meets the copy and the paste.
    main.exec(QStringLiteral(
        "DROP TABLE IF EXISTS rt_src, rt_dst;"
        "CREATE TABLE rt_src (id int PRIMARY KEY, a varchar(100), note text, doc json, conf jsonb, x xml,"
        " flag boolean, amount numeric(12,3), at timestamptz, d date, span interval, c char(4));"
        "CREATE TABLE rt_dst (LIKE rt_src INCLUDING ALL);"
        "INSERT INTO rt_src SELECT g,"
        " CASE g % 4 WHEN 0 THEN NULL WHEN 1 THEN 'say \"hi\" ''x''' WHEN 2 THEN 'Grüße, 日本 ' || g ELSE '%1 a%2' END,"
        " CASE g % 3 WHEN 0 THEN NULL ELSE 'memo ü' || repeat('ü', g % 50) END,"
        " CASE WHEN g % 5 = 0 THEN NULL ELSE json_build_object('n', g, 's', 'a \"b\"') END,"
        " CASE WHEN g % 6 = 0 THEN NULL ELSE jsonb_build_array(g, 'x') END,"
        " CASE WHEN g % 7 = 0 THEN NULL ELSE xmlelement(name p, 'v' || g) END,"
        " CASE g % 3 WHEN 0 THEN true WHEN 1 THEN false END,"
        " CASE WHEN g % 4 = 0 THEN NULL ELSE g / 8.0 END,"
        " timestamptz '2024-01-01 00:00:00.123456+00' + g * interval '61 minutes 7 seconds',"
        " CASE WHEN g % 9 = 0 THEN 'infinity'::date ELSE date '2000-02-29' + g END,"
        " g * interval '1 day 3 hours',"
        " CASE WHEN g % 2 = 0 THEN 'ab' END"
        " FROM generate_series(1, 1000) g"));
    copyAllRows(QStringLiteral("SELECT * FROM rt_src ORDER BY id"));
    // Padding of char(4) is not reported, as in the cw test, so every value here counts as whole.
    EXPECT_TRUE(prompter.records().empty());   // every value travelled whole

    TframeCxdbgrid target;
    pasteInto(target, QStringLiteral("SELECT * FROM rt_dst"));
    // All 1000 rows reach the target grid.
    EXPECT_EQ(target.model()->rowCount(), 1000);
    // json and xml have no equality: rows are compared as their text
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM ((SELECT s::text FROM rt_src s EXCEPT SELECT t::text FROM rt_dst t)"
                                        " UNION ALL (SELECT t::text FROM rt_dst t EXCEPT SELECT s::text FROM rt_src s)) d")),
              QStringLiteral("0"));
    // note is NULL when g % 3 = 0, which holds for 333 of the numbers 1 to 1000. The count shows
    // those NULLs came back as NULL and not as text.
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM rt_dst WHERE note IS NULL")), QStringLiteral("333"));
}

TEST_F(ClipFixture, TrailingNullsPasteAsNullNotAsTheColumnDefault)
{
    // flag and made have defaults, and the source rows hold NULLs in those columns. If a pasted
    // NULL were taken as a missing value, tn_dst would get true or 2000-01-01 there and the row
    // texts would differ.
    main.exec(QStringLiteral(
        "DROP TABLE IF EXISTS tn_src, tn_dst;"
        "CREATE TABLE tn_src (id int PRIMARY KEY, name text, flag boolean DEFAULT true, made date DEFAULT '2000-01-01');"
        "CREATE TABLE tn_dst (LIKE tn_src INCLUDING ALL);"
        "INSERT INTO tn_src VALUES (1, 'a', NULL, NULL), (2, 'b', false, NULL), (3, NULL, NULL, '2024-02-29')"));
    copyAllRows(QStringLiteral("SELECT * FROM tn_src ORDER BY id"));
    EXPECT_TRUE(prompter.records().empty());
    TframeCxdbgrid target;
    pasteInto(target, QStringLiteral("SELECT * FROM tn_dst"));
    const QString rows = QStringLiteral("SELECT string_agg(t::text, ';' ORDER BY id) FROM ");
    // Rows are compared as one string of row texts ordered by id, so values, NULLs and order must
    // all agree.
    EXPECT_EQ(main.value(rows + QStringLiteral("tn_dst t")), main.value(rows + QStringLiteral("tn_src t")));
}

TEST_F(ClipFixture, PasteLeavesGeneratedColumnsToTheServer)
{
    // g is computed from a. The copied text carries g (6 for row 1, empty for row 2), but the
    // paste must not write it, and the server's own value then matches the source.
    main.exec(QStringLiteral(
        "DROP TABLE IF EXISTS gc_src, gc_dst;"
        "CREATE TABLE gc_src (id int PRIMARY KEY, a int, g int GENERATED ALWAYS AS (a * 2) STORED);"
        "CREATE TABLE gc_dst (LIKE gc_src INCLUDING ALL);"
        "INSERT INTO gc_src (id, a) VALUES (1, 3), (2, NULL)"));
    copyAllRows(QStringLiteral("SELECT * FROM gc_src ORDER BY id"));
    TframeCxdbgrid target;
    pasteInto(target, QStringLiteral("SELECT * FROM gc_dst"));
    EXPECT_EQ(target.model()->rowCount(), 2);
    const QString rows = QStringLiteral("SELECT string_agg(t::text, ';' ORDER BY id) FROM ");
    EXPECT_EQ(main.value(rows + QStringLiteral("gc_dst t")), main.value(rows + QStringLiteral("gc_src t")));
}

// Rows of a table with an identity ALWAYS column paste into an emptied copy of it with the
// identity values copied (generated columns computed again); pasted back into the same table
// the server's duplicate-key error shows and nothing is added.
TEST_F(ClipFixture, PasteKeepsTheCopiedIdentityValues)
{
    // Ids 1 and 3 remain after row 2 is deleted, so a paste that let the server number the rows
    // would give 1 and 2 instead. len is computed again from name.
    main.exec(QStringLiteral(
        "DROP TABLE IF EXISTS ia_src, ia_dst;"
        "CREATE TABLE ia_src (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, name text,"
        " len int GENERATED ALWAYS AS (length(name)) STORED);"
        "INSERT INTO ia_src (name) VALUES ('a'), ('bb'), ('ccc'); DELETE FROM ia_src WHERE id = 2;"
        "CREATE TABLE ia_dst (LIKE ia_src INCLUDING ALL)"));
    copyAllRows(QStringLiteral("SELECT * FROM ia_src ORDER BY id"));
    TframeCxdbgrid target;
    pasteInto(target, QStringLiteral("SELECT * FROM ia_dst"));
    const QString rows = QStringLiteral("SELECT string_agg(t::text, ';' ORDER BY id) FROM ");
    // The ids are kept from the copy, and len is recomputed as the length of each name.
    EXPECT_EQ(main.value(rows + QStringLiteral("ia_dst t")), QStringLiteral("(1,a,1);(3,ccc,3)"));
    EXPECT_EQ(target.model()->rowCount(), 2);

    TframeCxdbgrid same;
    // The expected error dialog is queued before the paste, because its inserts of ids 1 and 3
    // clash with the primary key of ia_src.
    expectErrorDialog(prompter, QStringLiteral("duplicate key value violates unique constraint"));
    pasteInto(same, QStringLiteral("SELECT * FROM ia_src ORDER BY id"));
    EXPECT_TRUE(prompter.allAnswersUsed());
    // The source table is unchanged and its grid still shows two rows, so the refused rows are not
    // left in the model.
    EXPECT_EQ(main.value(rows + QStringLiteral("ia_src t")), QStringLiteral("(1,a,1);(3,ccc,3)"));
    EXPECT_EQ(same.model()->rowCount(), 2);
}

TEST_F(ClipFixture, PasteTellsColumnsApartThatDifferOnlyInCase)
{
    // Three columns differ only in case. The copied header repeats their exact names, so each
    // value goes back to its own column.
    main.exec(QStringLiteral(
        "DROP TABLE IF EXISTS cs_src, cs_dst;"
        "CREATE TABLE cs_src (id int PRIMARY KEY, \"Name\" text, name text, \"NAME\" text);"
        "CREATE TABLE cs_dst (LIKE cs_src INCLUDING ALL);"
        "INSERT INTO cs_src VALUES (1, 'upper', 'lower', 'caps')"));
    copyAllRows(QStringLiteral("SELECT * FROM cs_src"));
    TframeCxdbgrid target;
    pasteInto(target, QStringLiteral("SELECT * FROM cs_dst"));   // every field carried: no question
    EXPECT_EQ(main.value(QStringLiteral("SELECT t::text FROM cs_dst t")), QStringLiteral("(1,upper,lower,caps)"));
    // a header written in another case still finds its field
    EXPECT_EQ(ImportTextToDataSet({"ID\tname\tNaMe\tNAME", "2\ta\tb\tc"}, QLatin1Char('\t'), target.model()), 1);
    EXPECT_EQ(main.value(QStringLiteral("SELECT t::text FROM cs_dst t WHERE id = 2")), QStringLiteral("(2,b,a,c)"));
}

TEST_F(ClipFixture, CutKeepsRowsWhoseValuesCouldNotBeCopiedWhole)
{
    // Row 1 holds a line break, which the copy would turn into a blank.
    main.exec(QStringLiteral("DROP TABLE IF EXISTS cu; CREATE TABLE cu (id int PRIMARY KEY, t text);"
                             "INSERT INTO cu VALUES (1, E'two\\nlines'), (2, 'plain')"));
    frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM cu ORDER BY id"));
    frame.OpenDataSet();
    frame.show();
    frame.cxGridDBTable->selectAll();
    // Only one message is shown: the notice titled Delete records. No confirmation question
    // follows it.
    prompter.answerMessage(QMessageBox::Ok);
    frame.actDeleteRecords->trigger();
    ASSERT_TRUE(writesSettled(frame));
    // the line break would not come back from the clipboard: nothing is deleted, and the message says so
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_TRUE(prompter.records().back().text.contains(QStringLiteral("row 1, t"))) << prompter.records().back().text.toStdString();
    EXPECT_TRUE(prompter.records().back().text.startsWith(QStringLiteral("No record was deleted")))
        << prompter.records().back().text.toStdString();
    EXPECT_EQ(prompter.records().back().title, QStringLiteral("Delete records"));
    // Both the table and the grid keep both rows.
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM cu")), QStringLiteral("2"));
    EXPECT_EQ(frame.model()->rowCount(), 2);
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(ClipFixture, CutAnsweredNoKeepsRowsYesDeletesThem)
{
    openPeople();
    frame.cxGridDBTable->selectAll();
    prompter.answerMessage(QMessageBox::No);
    // Deleting copies the selected rows first: after the No, the clipboard holds both rows while
    // the table still has them.
    frame.actDeleteRecords->trigger();
    ASSERT_TRUE(writesSettled(frame));
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("2 record(s) will be deleted. Continue?"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("id\tname\tnote\r\n1\tAnn\tmemo\r\n2\tBob\t"));
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM cp")), QStringLiteral("2"));

    // With no selection, only the focused record (index 1, Bob) is copied and deleted.
    frame.cxGridDBTable->clearSelection();
    frame.focusRecord(1, 0);
    prompter.answerMessage(QMessageBox::Yes);
    frame.actDeleteRecords->trigger();
    ASSERT_TRUE(writesSettled(frame));
    EXPECT_EQ(main.value(QStringLiteral("SELECT string_agg(name, ',') FROM cp")), QStringLiteral("Ann"));
    EXPECT_EQ(frame.model()->rowCount(), 1);
}


TEST_F(ClipFixture, CopyAllRecordsAsksFirst)
{
    // The expected 100001 lines below are the header plus one line per row of big.
    frame.PgQuery->setSQL(QStringLiteral("SELECT id, name FROM big ORDER BY id"));
    frame.OpenDataSet();
    // Setting a marker first shows that answering No leaves the clipboard untouched.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    prompter.answerMessage(QMessageBox::No);
    frame.actCopyAllRecordsToClip->trigger();
    EXPECT_EQ(prompter.records().back().text,
              QStringLiteral("All table records will be loaded in memory, this operation may \r\ntake some time"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    prompter.answerMessage(QMessageBox::Yes);
    frame.actCopyAllRecordsToClip->trigger();
    // After Yes, every row is read before the copy, and readSettled waits for that reading.
    ASSERT_TRUE(readSettled(frame));
    const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.size(), 100001);
    EXPECT_EQ(lines.first(), QStringLiteral("id\tname"));
    EXPECT_EQ(lines.last(), QStringLiteral("100000\tname 100000"));
}

} // namespace
