// The grid clipboard: the copied text, the text import, the round trip of awkward values,
// and cutting.
#include "grid/dbclipimport.h"
#include "grid/fracxdbgrid.h"
#include "grid/gridclipcx.h"
#include "gridtestenv.h"
#include "platform/db/pgquery.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

TEST(ClipboardText, FieldsAreQuotedOnlyWhenTheyMustBe)
{
    const QList<QPair<QString, QString>> cases = {
        {"Ann", "Ann"},
        {"a\tb", "\"a\tb\""},
        {"line\r\nnext", "\"line\r\nnext\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"", "\"\""},          // an empty text is not NULL
        {" padded ", "\" padded \""},
        {"Grüße 日本", "Grüße 日本"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ClipboardField(c.first), c.second) << c.first.toStdString();
        QString line = ClipboardField(c.first) + QStringLiteral("\tnext");
        bool quoted = false;
        EXPECT_EQ(SplitFirstToken(line, QLatin1Char('\t'), &quoted), c.first);
        EXPECT_EQ(line, QStringLiteral("next"));
    }
    EXPECT_EQ(ClipboardField(QString(), true), QString());
}

TEST(ClipboardText, LinesSplitLikeALineReader)
{
    EXPECT_EQ(SplitClipboardLines(QStringLiteral("a\r\nb\rc\nd\n")), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(SplitClipboardLines(QStringLiteral("h\r\n\r\nx")), QStringList({"h", "", "x"}));
    EXPECT_EQ(SplitClipboardLines(QStringLiteral("h\r\n\"a\r\nb\"\tc\r\n")), QStringList({"h", "\"a\r\nb\"\tc"}));
    QString line = QStringLiteral("  spaced \t x");
    EXPECT_EQ(SplitFirstToken(line, QLatin1Char('\t')), QStringLiteral("spaced"));
    EXPECT_EQ(SplitFirstToken(line, QLatin1Char('\t')), QStringLiteral("x"));
    EXPECT_TRUE(line.isEmpty());
}

struct ClipFixture : ::testing::Test {
    GridMain main;
    ScriptedPrompter prompter;
    TframeCxdbgrid frame;

    void openPeople()
    {
        main.exec(QStringLiteral("DROP TABLE IF EXISTS cp; CREATE TABLE cp (id int PRIMARY KEY, name varchar(20) NOT NULL,"
                                 " note text, pic bytea); INSERT INTO cp VALUES (1, 'Ann', 'memo', '\\x01'), (2, 'Bob', NULL, NULL)"));
        frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM cp ORDER BY id"));
        frame.OpenDataSet();
        frame.show();
    }
};

TEST_F(ClipFixture, CopyWritesHeaderAndSelectedRowsWithoutLargeObjects)
{
    openPeople();
    frame.cxGridDBTable->clearSelection();
    frame.focusRecord(0, 0);
    frame.actCopyRowsToGridExecute();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("id\tname\r\n1\tAnn"));

    frame.cxGridDBTable->selectAll();
    frame.actCopyRowsToGridExecute();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("id\tname\r\n1\tAnn\r\n2\tBob"));
}

TEST_F(ClipFixture, EmptyResultCopiesTheHeaderOnly)
{
    frame.PgQuery->setSQL(QStringLiteral("SELECT id, name FROM cp WHERE false"));
    main.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS cp (id int PRIMARY KEY, name varchar(20) NOT NULL, note text, pic bytea)"));
    frame.OpenDataSet();
    frame.actCopyRowsToGridExecute();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("id\tname"));
}

TEST_F(ClipFixture, GridNotReady)
{
    TRKSGridClipbrdcx clip;
    clip.setDBGrid(frame.cxGridDBTable);
    try {
        clip.Copy();
        FAIL();
    } catch (const ERKSGridClipbrd &e) {
        EXPECT_STREQ(e.what(), "Grid not ready");
    }
    openPeople();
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
    // header names ignore case, an unknown one is skipped, surplus values are ignored
    EXPECT_EQ(ImportTextToDataSet({"ID\tName\tbogus", "10\tTen\tx\tsurplus", "11\tEleven"}, QLatin1Char('\t'), m), 2);
    EXPECT_EQ(main.value(QStringLiteral("SELECT string_agg(id || name, ',' ORDER BY id) FROM cp WHERE id >= 10")),
              QStringLiteral("10Ten,11Eleven"));
    // one line, or a header naming no field, appends nothing
    EXPECT_EQ(ImportTextToDataSet({"id\tname"}, QLatin1Char('\t'), m), 0);
    EXPECT_EQ(ImportTextToDataSet({"x\ty", "1\t2"}, QLatin1Char('\t'), m), 0);
    // a trailing line break adds no empty row
    QApplication::clipboard()->setText(QStringLiteral("id\tname\r\n12\tTwelve\r\n"));
    EXPECT_EQ(PasteClipboardText(m), 1);
    // NOT NULL violated on the third line: the first two stay, the message says so
    try {
        ImportTextToDataSet({"id\tname", "20\ta", "21\tb", "22\t"}, QLatin1Char('\t'), m);
        FAIL();
    } catch (const EGridError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("2 row(s) were added before it"))) << e.what();
    }
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM cp WHERE id BETWEEN 20 AND 22")), QStringLiteral("2"));
}

TEST_F(ClipFixture, CutAnsweredNoKeepsRowsYesDeletesThem)
{
    openPeople();
    frame.cxGridDBTable->selectAll();
    prompter.answerMessage(QMessageBox::No);
    frame.actDeleteRecords->trigger();
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("2 record(s) will be deleted. Continue?"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("id\tname\r\n1\tAnn\r\n2\tBob"));
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM cp")), QStringLiteral("2"));

    frame.cxGridDBTable->clearSelection();
    frame.focusRecord(1, 0);
    prompter.answerMessage(QMessageBox::Yes);
    frame.actDeleteRecords->trigger();
    EXPECT_EQ(main.value(QStringLiteral("SELECT string_agg(name, ',') FROM cp")), QStringLiteral("Ann"));
    EXPECT_EQ(frame.model()->rowCount(), 1);
}

TEST_F(ClipFixture, ThousandAwkwardRowsRoundTrip)
{
    main.exec(QStringLiteral(
        "DROP TABLE IF EXISTS rt_src, rt_dst;"
        "CREATE TABLE rt_src (id int PRIMARY KEY, a varchar(100), b varchar(100), flag boolean, amount numeric(12,3), at timestamptz);"
        "CREATE TABLE rt_dst (LIKE rt_src INCLUDING ALL);"
        "INSERT INTO rt_src SELECT g,"
        " CASE g % 7 WHEN 0 THEN 'tab\there' WHEN 1 THEN E'line\\nbreak' WHEN 2 THEN 'say \"hi\"' WHEN 3 THEN NULL"
        "   WHEN 4 THEN '' WHEN 5 THEN ' lead and trail ' ELSE 'Grüße, 日本 ' || g END,"
        " CASE g % 5 WHEN 0 THEN NULL WHEN 1 THEN E'cr\\r\\nlf\\t\"q\"' WHEN 2 THEN '\"' ELSE 'ü' || g END,"
        " CASE g % 3 WHEN 0 THEN true WHEN 1 THEN false END,"
        " CASE WHEN g % 4 = 0 THEN NULL ELSE g / 8.0 END,"
        " timestamptz '2024-01-01 00:00:00+00' + g * interval '61 minutes'"
        " FROM generate_series(1, 1000) g"));
    frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM rt_src ORDER BY id"));
    frame.OpenDataSet();
    frame.show();
    frame.actSelectAllRecords->trigger();
    frame.actCopyRowsToGrid->trigger();

    TframeCxdbgrid target;
    target.PgQuery->setSQL(QStringLiteral("SELECT * FROM rt_dst"));
    target.OpenDataSet();
    target.actPasteRowToGrid->trigger();
    EXPECT_EQ(target.model()->rowCount(), 1000);
    EXPECT_EQ(main.value(QStringLiteral(
                  "SELECT count(*) FROM (SELECT * FROM rt_src EXCEPT SELECT * FROM rt_dst) d")),
              QStringLiteral("0"));
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM rt_dst")), QStringLiteral("1000"));
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM rt_dst WHERE a IS NULL")), QStringLiteral("143"));
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM rt_dst WHERE a = ''")), QStringLiteral("143"));
}

TEST_F(ClipFixture, CopyAllRecordsAsksFirst)
{
    frame.PgQuery->setSQL(QStringLiteral("SELECT id, name FROM big ORDER BY id"));
    frame.OpenDataSet();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    prompter.answerMessage(QMessageBox::No);
    frame.actCopyAllRecordsToClip->trigger();
    EXPECT_EQ(prompter.records().back().text,
              QStringLiteral("All table records will be loaded in memory, this operation may \r\ntake some time"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    prompter.answerMessage(QMessageBox::Yes);
    frame.actCopyAllRecordsToClip->trigger();
    const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.size(), 100001);
    EXPECT_EQ(lines.first(), QStringLiteral("id\tname"));
    EXPECT_EQ(lines.last(), QStringLiteral("100000\tname 100000"));
}

} // namespace
