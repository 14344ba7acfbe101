// Exports, the export dialog, the import, and printing to PDF.
#include "grid/fracxdbgrid.h"
#include "grid/gridexport.h"
#include "grid/gridexportdialog.h"
#include "grid/gridimportwizard.h"
#include "grid/gridprinter.h"
#include "grid/gridreportpreview.h"
#include "gridtestenv.h"
#include "platform/db/pgquery.h"
#include "platform/store/atomicfile.h"
#include "platform/store/programfolder.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontComboBox>
#include <QSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Runs an external tool for up to 60 seconds and returns its standard output followed by its
// standard error, so a tool's complaints show up in the returned text. The exit code is written
// only when a pointer is given.
QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

struct ExportFixture : ::testing::Test {
    TempProgramFolders folders;
    GridMain main;
    ScriptedPrompter prompter;
    TframeCxdbgrid frame;
    QTemporaryDir dir;

    void SetUp() override
    {
        // ex_src has 120 rows. txt cycles with g % 7 through markup characters, a tab, a line
        // break, NULL, control character 0x01, a formula-like text and the empty string. flag is
        // NULL when g % 3 = 2, and amount is NULL every fifth row.
        main.exec(QStringLiteral(
            "DROP TABLE IF EXISTS ex_src, ex_dst;"
            "CREATE TABLE ex_src (id int PRIMARY KEY, txt varchar(200), flag boolean, amount numeric(12,3), at timestamp);"
            "CREATE TABLE ex_dst (LIKE ex_src INCLUDING ALL);"
            "INSERT INTO ex_src SELECT g,"
            " CASE g % 7 WHEN 0 THEN '<&>\"''' WHEN 1 THEN E'a\\tb' WHEN 2 THEN E'two\\nlines' WHEN 3 THEN NULL"
            "  WHEN 4 THEN E'ctl\\x01x' WHEN 6 THEN '' ELSE '=1+1 ü ' || g END,"
            " CASE g % 3 WHEN 0 THEN true WHEN 1 THEN false END,"
            " CASE WHEN g % 5 = 0 THEN NULL ELSE g * 1.5 END,"
            " timestamp '2024-01-01 10:00' + g * interval '1 day'"
            " FROM generate_series(1, 120) g"));
        frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM ex_src ORDER BY id"));
        // The frame's query is open before each test begins, so tests may export from it at once.
        frame.OpenDataSet();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // An import of `file` into ex_dst: its fields in the table's order, refused rows logged.
    GridImportSettings importToDst(const QString &file) const
    {
        // Each mapping entry gives the ex_dst field for the file column at that position, so {0,
        // 1, 2} sends the file's id, txt and flag to the same fields. Refused rows are logged in
        // the temporary folder.
        GridImportSettings s;
        s.path = file;
        s.mapping = {0, 1, 2};
        s.logPath = path(QStringLiteral("import_error.log"));
        return s;
    }
    // Counts rows found in one table but not the other, in both directions, so 0 means the two
    // tables hold the same set of rows.
    QString sameRows() { return main.value(QStringLiteral(
        "SELECT (SELECT count(*) FROM (SELECT * FROM ex_src EXCEPT SELECT * FROM ex_dst) a) + "
        "(SELECT count(*) FROM (SELECT * FROM ex_dst EXCEPT SELECT * FROM ex_src) b)")); }
};

TEST_F(ExportFixture, CsvThroughTheExportDialogImportsBackEqual)
{
    const QString file = path(QStringLiteral("rows.csv"));
    // The dialog opens on an SQL export to Backups/exp.sql. The callback checks that, switches to
    // CSV and the test's file name, clicks Ok and returns the dialog's result to the prompter.
    prompter.answerDialog([&](QDialog &d) {
        auto &dialog = dynamic_cast<TGridExportDialog &>(d);
        EXPECT_TRUE(dialog.edFileName->text().endsWith(QStringLiteral("/Backups/exp.sql")));
        EXPECT_EQ(dialog.cboFormat->currentIndex(), int(TGridExportDialog::fmtSQL));
        dialog.cboFormat->setCurrentIndex(TGridExportDialog::fmtCSV);
        dialog.edFileName->setText(file);
        dialog.findChild<QDialogButtonBox *>("buttons")->button(QDialogButtonBox::Ok)->click();
        return dialog.result();
    });
    frame.actExport->trigger();
    ASSERT_TRUE(readSettled(frame));
    ASSERT_TRUE(QFile::exists(file));

    TframeCxdbgrid target;
    target.PgQuery->setSQL(QStringLiteral("SELECT * FROM ex_dst"));
    target.OpenDataSet();
    // The import wizard opens on the Backups folder. After the file's header is read, each of the
    // five columns maps to the field at the same position.
    prompter.answerDialog([&](QDialog &d) {
        auto &wizard = dynamic_cast<TGridImportWizard &>(d);
        EXPECT_TRUE(wizard.edFileName->text().endsWith(QStringLiteral("/Backups/")));
        wizard.edFileName->setText(file);
        wizard.btnReadColumns->click();
        EXPECT_EQ(wizard.settings().mapping, QVector<int>({0, 1, 2, 3, 4}));
        wizard.findChild<QDialogButtonBox *>("buttons")->button(QDialogButtonBox::Ok)->click();
        return wizard.result();
    });
    prompter.answerMessage(QMessageBox::Ok);   // "120 record(s) imported."
    target.actImport->trigger();
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("120 record(s) imported."));
    EXPECT_EQ(sameRows(), QStringLiteral("0"));
    // the empty text is written quoted and stays apart from NULL
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM ex_dst WHERE txt = ''")), QStringLiteral("17"));
    // Empty text comes from g % 7 = 6 and NULL from g % 7 = 3, each 17 times among 1 to 120, so
    // both counts must be 17 after the round trip.
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM ex_dst WHERE txt IS NULL")), QStringLiteral("17"));
}

TEST_F(ExportFixture, ImportMapsEachHeaderToItsOwnFieldWhateverTheCase)
{
    // The table's fields in order are id 0, Name 1, name 2 and NAME 3.
    main.exec(QStringLiteral("DROP TABLE IF EXISTS im_case; CREATE TABLE im_case (id int PRIMARY KEY, \"Name\" text,"
                             " name text, \"NAME\" text)"));
    const QString file = path(QStringLiteral("case.csv"));
    writeFileAtomically(file, "name,NaMe,id,NAME\na,b,1,c\n");
    TframeCxdbgrid target;
    target.PgQuery->setSQL(QStringLiteral("SELECT * FROM im_case"));
    target.OpenDataSet();
    TGridImportWizard wizard(target.model());
    wizard.edFileName->setText(file);
    // Worked mapping for the headers name, NaMe, id, NAME: exact matches are taken first (name to
    // 2, id to 0, NAME to 3). NaMe then takes the only field left, Name (1), giving {2, 1, 0, 3}.
    wizard.btnReadColumns->click();
    // the exact name first; a name in another case takes a field no other header names
    EXPECT_EQ(wizard.settings().mapping, QVector<int>({2, 1, 0, 3}));
}

TEST_F(ExportFixture, AFailingRowRollsTheImportBackUnlessSkipped)
{
    // The file's fourth line, its third row, repeats id 1. The header is not counted as a row.
    const QString file = path(QStringLiteral("bad.csv"));
    writeFileAtomically(file, "id,txt,flag\n1,one,True\n2,two,False\n1,dup,Null\n3,three,\n");
    TframeCxdbgrid target;
    target.PgQuery->setSQL(QStringLiteral("SELECT * FROM ex_dst"));
    target.OpenDataSet();
    GridImportSettings s = importToDst(file);
    try {
        // Without skipping, one refused row undoes the whole import. ex_dst and the grid stay
        // empty and no transaction is left open, while the log still names the row.
        ImportDelimited(target.model(), s);
        FAIL();
    } catch (const EGridError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("rolled back"))) << e.what();
    }
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM ex_dst")), QStringLiteral("0"));
    EXPECT_EQ(target.model()->rowCount(), 0);
    EXPECT_FALSE(main.connection->inTransaction());
    EXPECT_TRUE(QString::fromUtf8(readWholeFile(s.logPath)).contains(QStringLiteral("Row 3 (line 4): duplicate key")));

    // With skipping, only the duplicate is refused, and rows 1, 2 and 3 are stored. True and False
    // read as booleans, while both Null and an empty field give NULL, shown as -.
    s.skipFailingRows = true;
    const GridImportResult r = ImportDelimited(target.model(), s);
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(main.value(QStringLiteral("SELECT string_agg(id || txt || coalesce(flag::text, '-'), ',' ORDER BY id) FROM ex_dst")),
              QStringLiteral("1onetrue,2twofalse,3three-"));
}

// Rows with more or fewer fields than the header fail like refused rows: logged with their row
// number (the header not counted) and the file line they start on, then skipped or rolled back.
TEST_F(ExportFixture, RowsWithTheWrongNumberOfFieldsFail)
{
    const QString file = path(QStringLiteral("fields.csv"));
    // Row 1's quoted field holds a comma, doubled quotes and a line break, so it spans two file
    // lines. Together with the blank line, this makes the row and line numbers in the messages
    // drift apart.
    writeFileAtomically(file, "id,txt,flag\n"
                              "1,\"a, \"\"quoted\"\"\nvalue\",True\n"   // row 1: lines 2-3
                              "2,,Null\n"                               // row 2: line 4
                              "\n"                                      // a blank line is no row
                              "3,three\n"                               // row 3, line 6: too few
                              "4,\"\",False,surplus\n"                    // row 4, line 7: too many
                              "5,five,False\n");
    TframeCxdbgrid target;
    target.PgQuery->setSQL(QStringLiteral("SELECT * FROM ex_dst"));
    target.OpenDataSet();
    GridImportSettings s = importToDst(file);
    try {
        // A field count that differs from the header fails the row rather than filling the gap
        // with NULL. Without skipping, the whole import is rolled back.
        ImportDelimited(target.model(), s);
        FAIL() << "a short row must not be imported with NULL in its missing field";
    } catch (const EGridError &e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains(QStringLiteral("Row 3 (line 6): 2 field(s) where 3 were expected."))) << e.what();
        EXPECT_TRUE(message.contains(QStringLiteral("rolled back"))) << e.what();
    }
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM ex_dst")), QStringLiteral("0"));

    s.skipFailingRows = true;
    // With skipping, rows 1, 2 and 5 are stored, and rows 3 and 4 are logged one line each in file
    // order. Row 2's unquoted empty txt is stored as NULL.
    const GridImportResult r = ImportDelimited(target.model(), s);
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(r.failed, 2);
    EXPECT_EQ(main.value(QStringLiteral("SELECT string_agg(id || ':' || coalesce(txt, '<null>') || ':' || "
                                        "coalesce(flag::text, '<null>'), '|' ORDER BY id) FROM ex_dst")),
              QStringLiteral("1:a, \"quoted\"\nvalue:true|2:<null>:<null>|5:five:false"));
    const QString log = QString::fromUtf8(readWholeFile(s.logPath));
    EXPECT_EQ(log, QStringLiteral("Row 3 (line 6): 2 field(s) where 3 were expected.\n"
                                  "Row 4 (line 7): 4 field(s) where 3 were expected.\n"));
}

TEST_F(ExportFixture, SqlScriptRunsBackEqual)
{
    const QString file = path(QStringLiteral("exp.sql"));
    // The script targets public.ex_dst, and running it with main.exec must rebuild every row of
    // ex_src there.
    ExportSqlScript(file, WholeModel(frame.model()), QStringLiteral("public"), QStringLiteral("ex_dst"));
    main.exec(QString::fromUtf8(readWholeFile(file)));
    EXPECT_EQ(sameRows(), QStringLiteral("0"));
    // numbers that are no plain decimals, and awkward names
    main.exec(QStringLiteral("DROP TABLE IF EXISTS \"Odd \"\"t\"\"\"; CREATE TABLE \"Odd \"\"t\"\"\" (\"Val\" float8, n numeric);"));
    // These rows come from a VALUES query on a bare PgQuery and model, with no frame. 1e+300 in
    // the expected text is how the server prints that float8.
    PgQuery odd(main.connection.get());
    odd.setSQL(QStringLiteral("SELECT * FROM (VALUES ('NaN'::float8, 'NaN'::numeric), ('-Infinity', -1.5), (1e300, 2)) v(\"Val\", n)"));
    odd.open();
    TGridDataModel model;
    model.setGridMode(false);
    model.setQuery(&odd);
    ExportSqlScript(file, WholeModel(&model), QStringLiteral("public"), QStringLiteral("Odd \"t\""));
    main.exec(QString::fromUtf8(readWholeFile(file)));
    EXPECT_EQ(main.value(QStringLiteral("SELECT string_agg(\"Val\"::text || '/' || n, ',') FROM \"Odd \"\"t\"\"\"")),
              QStringLiteral("NaN/NaN,-Infinity/-1.5,1e+300/2"));
}

// A table with a generated column and an identity column GENERATED ALWAYS: the script loads
// back into an empty copy with the same rows, the identity values kept.
TEST_F(ExportFixture, SqlScriptOfGeneratedAndIdentityColumnsRunsBackEqual)
{
    // After the first inserts, ids 1 to 3 exist. Deleting 1 and inserting again gives id 4, so the
    // ids are 2, 3 and 4. total is price * qty: NULL for row 2, 0 for row 3 and 81 for row 4.
    main.exec(QStringLiteral(
        "DROP TABLE IF EXISTS ex_gen; CREATE TABLE ex_gen (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
        "price numeric, qty int, total numeric GENERATED ALWAYS AS (price * qty) STORED, note text);"
        "INSERT INTO ex_gen (price, qty, note) VALUES (1.5, 2, 'a'), (3, NULL, NULL), (0, 7, 'it''s');"
        "DELETE FROM ex_gen WHERE id = 1; INSERT INTO ex_gen (price, qty) VALUES (9, 9);"));
    const QString before = main.value(QStringLiteral("SELECT string_agg(t::text, ';' ORDER BY id) FROM ex_gen t"));
    TframeCxdbgrid source;
    source.PgQuery->setSQL(QStringLiteral("SELECT * FROM ex_gen ORDER BY id"));
    source.OpenDataSet();
    const QString file = path(QStringLiteral("gen.sql"));
    ExportSqlScript(file, WholeModel(source.model()), QStringLiteral("public"), QStringLiteral("ex_gen"));
    // TRUNCATE without RESTART IDENTITY leaves the identity sequence where it was, so the original
    // ids can only come back if the script writes them.
    main.exec(QStringLiteral("TRUNCATE ex_gen"));
    main.exec(QString::fromUtf8(readWholeFile(file)));
    EXPECT_EQ(main.value(QStringLiteral("SELECT string_agg(t::text, ';' ORDER BY id) FROM ex_gen t")), before);
    EXPECT_EQ(before, QStringLiteral("(2,3,,,);(3,0,7,0,it's);(4,9,9,81,)"));
}

// Schema, table, column names and values holding %1..%3, quotes, a blank, capitals, a
// semicolon and a backslash: the script fills exactly that table with the same rows.
TEST_F(ExportFixture, SqlScriptWithHostileNamesAndValuesRunsBackEqual)
{
    // A second table named %1 in the same schema must stay empty. That shows the script's rows
    // went to T%1 "q" and nowhere else.
    main.exec(QStringLiteral(
        "DROP SCHEMA IF EXISTS \"S%2 ;'x\\\" CASCADE; CREATE SCHEMA \"S%2 ;'x\\\";"
        "CREATE TABLE \"S%2 ;'x\\\".\"T%1 \"\"q\"\"\" (\"C%3 k\" int, \"v;%1\" text);"
        "CREATE TABLE \"S%2 ;'x\\\".\"%1\" (\"C%3 k\" int, \"v;%1\" text);"));
    PgQuery rows(main.connection.get());
    rows.setSQL(QStringLiteral("SELECT * FROM (VALUES (1, '%1'), (2, '%2%1 it''s'), (3, 'a\\b; \"%3\"'), (4, NULL), "
                               "(5, '')) v(\"C%3 k\", \"v;%1\")"));
    rows.open();
    TGridDataModel model;
    model.setGridMode(false);
    model.setQuery(&rows);
    const QString file = path(QStringLiteral("hostile.sql"));
    ExportSqlScript(file, WholeModel(&model), QStringLiteral("S%2 ;'x\\"), QStringLiteral("T%1 \"q\""));
    main.exec(QString::fromUtf8(readWholeFile(file)));
    const QString table = QStringLiteral("\"S%2 ;'x\\\".\"T%1 \"\"q\"\"\"");
    // quote_nullable shows each value as a literal, so NULL, the empty string and the backslash
    // value (written E'...') are told apart in one string.
    EXPECT_EQ(main.value(QStringLiteral("SELECT string_agg(format('%s|%s', \"C%3 k\", quote_nullable(\"v;%1\")), ',' "
                                        "ORDER BY \"C%3 k\") FROM ") + table),
              QStringLiteral("1|'%1',2|'%2%1 it''s',3|E'a\\\\b; \"%3\"',4|NULL,5|''"));
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM \"S%2 ;'x\\\".\"%1\"")), QStringLiteral("0"));
    main.exec(QStringLiteral("DROP SCHEMA \"S%2 ;'x\\\" CASCADE"));
}

TEST_F(ExportFixture, XlsxHoldsEveryCellAsValueNeverAsFormula)
{
    const QString file = path(QStringLiteral("grid.xlsx"));
    // The save dialog is answered with the target path.
    prompter.answerFile(file);
    frame.actExpCustomExcel->trigger();
    ASSERT_TRUE(readSettled(frame));
    ASSERT_TRUE(QFile::exists(file));
    const QString sheet = run(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet1.xml")});
    // id and at are never NULL, and a missing txt (NULL or empty), flag or amount writes no cell.
    // The expected count is therefore 5 header cells plus 5 per row, less each missing value.
    const int nonNull = main.value(QStringLiteral(
        "SELECT sum(5 - (coalesce(txt, '') = '')::int - (flag IS NULL)::int - (amount IS NULL)::int) FROM ex_src")).toInt();
    EXPECT_EQ(int(sheet.count(QRegularExpression(QStringLiteral("<c ")))), 5 + nonNull);
    // No formula element anywhere, so "=1+1 ü 5" from row 5 is kept as a shared string, and the
    // markup of row 7 is escaped.
    EXPECT_FALSE(sheet.contains(QStringLiteral("<f>")));
    const QString strings = run(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/sharedStrings.xml")});
    EXPECT_TRUE(strings.contains(QStringLiteral("=1+1 ü 5")));
    EXPECT_TRUE(strings.contains(QStringLiteral("&lt;&amp;&gt;")));
    // The export ends with a message titled Custom excel export.
    EXPECT_EQ(prompter.records().back().title, QStringLiteral("Custom excel export"));
}

TEST_F(ExportFixture, HtmlXmlAndTextHoldEveryRowEscaped)
{
    // Sorting descending makes every record read first, and the exports then follow the view's
    // order, with 120 first.
    frame.proxy()->sort(0, Qt::DescendingOrder);   // reads every record first, from the event loop
    ASSERT_TRUE(waitWhileProgressing([&] { return !frame.isFetchingAll(); }, [&] { return readProgress(frame); }));
    const QString html = path(QStringLiteral("g.html")), xml = path(QStringLiteral("g.xml")), txt = path(QStringLiteral("g.txt"));
    prompter.answerFile(html);
    frame.actExpCustomHTML->trigger();
    ASSERT_TRUE(readSettled(frame));   // the file is written on the grid's worker
    prompter.answerFile(xml);
    frame.actExpCustomXML->trigger();
    ASSERT_TRUE(readSettled(frame));
    // The answer lacks .txt. The export appends the extension, so the file is found under txt.
    prompter.answerFile(txt.chopped(4));   // the extension is added
    frame.actExpText->trigger();
    ASSERT_TRUE(readSettled(frame));

    int code = -1;
    // xmllint prints nothing for well-formed XML, and because run returns stderr too, any warning
    // would fail this comparison.
    EXPECT_EQ(run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), xml}, &code), QString());
    EXPECT_EQ(code, 0);
    run(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), html}, &code);
    EXPECT_EQ(code, 0);
    const QString h = QString::fromUtf8(readWholeFile(html));
    // 121 is one header row plus the 120 data rows.
    EXPECT_EQ(h.count(QStringLiteral("<tr>")), 121);
    EXPECT_FALSE(h.contains(QStringLiteral("<&>")));
    // All five markup characters of the g % 7 = 0 value are written as entities.
    EXPECT_TRUE(h.contains(QStringLiteral("&lt;&amp;&gt;&quot;&#39;")));
    const QString x = QString::fromUtf8(readWholeFile(xml));
    EXPECT_EQ(x.count(QStringLiteral("<row>")), 120);
    EXPECT_TRUE(x.contains(QStringLiteral("<field name=\"txt\">ctlx</field>")));   // the control character is dropped
    EXPECT_LT(x.indexOf(QStringLiteral(">120<")), x.indexOf(QStringLiteral(">119<")));   // in the view's order
    // The text export gives 121 non-empty CRLF-separated lines: the header and one per row.
    const QStringList lines = QString::fromUtf8(readWholeFile(txt)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 121);
    EXPECT_EQ(lines.first(), QStringLiteral("id\ttxt\tflag\tamount\tat"));
}

TEST_F(ExportFixture, CancelledSaveDialogWritesNothing)
{
    // The save dialog is answered with no file name, as when it is cancelled, and the temporary
    // folder must stay without files.
    prompter.answerFile(QString());
    frame.actExpCustomXML->trigger();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ExportFixture, PrintToPdfHasEveryRowAcrossPages)
{
    main.exec(QStringLiteral("DROP TABLE IF EXISTS pr; CREATE TABLE pr AS SELECT g AS n, 'row-' || g || '-end' AS label "
                             "FROM generate_series(1, 500) g"));
    frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM pr ORDER BY n"));
    frame.OpenDataSet();
    // GridReportSettings() returns settings that persist between calls and tests. So the title set
    // here reaches the link, and the last line of the test resets them.
    GridReportSettings().title = QStringLiteral("Report title");
    TGridReportLink link(WholeModel(frame.model()));
    const QString pdf = path(QStringLiteral("grid.pdf"));
    // printToPdf returns the page count, and 500 rows need more than one page.
    const int pages = link.printToPdf(pdf);
    EXPECT_GT(pages, 1);
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    for (int n = 1; n <= 500; ++n)
        EXPECT_TRUE(text.contains(QStringLiteral("row-%1-end").arg(n))) << n;
    // The column caption label is printed once per page, so its count equals the page count, while
    // the title appears only once.
    EXPECT_EQ(int(text.count(QStringLiteral("label"))), pages);   // the header on every page
    EXPECT_EQ(int(text.count(QStringLiteral("Report title"))), 1);
    GridReportSettings() = TGridReportSettings();
}

// A value wider than those of the first rows is printed whole on its page, not cut to an
// ellipsis: the last numbers of a long series and one wide value deep in the rows.
TEST_F(ExportFixture, AWideValueFarDownTheRowsPrintsWhole)
{
    // Both cases put the widest value far from the first rows: 1000 is the only four-digit number,
    // and row 617 holds the only long text.
    struct Case {
        QString select;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("SELECT g AS n FROM generate_series(1, 1000) g"), QStringLiteral("1000")},
        {QStringLiteral("SELECT CASE WHEN g = 617 THEN 'wide-value-of-row-617' ELSE 'x' END AS v "
                        "FROM generate_series(1, 1000) g"),
         QStringLiteral("wide-value-of-row-617")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        frame.PgQuery->setSQL(c.select);
        frame.OpenDataSet();
        GridReportSettings() = TGridReportSettings();
        TGridReportLink link(WholeModel(frame.model()));
        const QString pdf = path(QStringLiteral("wide.pdf"));
        link.printToPdf(pdf);
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // The value must stand whole between blanks or the text's edges, so a version cut to an
        // ellipsis fails.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("(^|\\s)") + c.expected + QStringLiteral("(\\s|$)"))
                        .match(text)
                        .hasMatch());
    }
}

// Neighbouring cells keep apart on paper: three-digit numbers in narrow columns do not run together.
TEST_F(ExportFixture, PrintedCellsArePadded)
{
    // a, b and c run 101-109, 201-209 and 301-309, and d runs 1000-9000: three- and four-digit
    // numbers in narrow columns.
    main.exec(QStringLiteral("DROP TABLE IF EXISTS pr3; CREATE TABLE pr3 AS SELECT g + 100 AS a, g + 200 AS b, "
                             "g + 300 AS c, g * 1000 AS d FROM generate_series(1, 9) g"));
    frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM pr3 ORDER BY a"));
    frame.OpenDataSet();
    GridReportSettings() = TGridReportSettings();
    TGridReportLink link(WholeModel(frame.model()));
    const QString pdf = path(QStringLiteral("padded.pdf"));
    link.printToPdf(pdf);
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    for (int g = 1; g <= 9; ++g) {
        // At least one blank is required between neighbouring numbers. \b at both ends stops a
        // match inside a longer run of digits.
        const QRegularExpression row(QStringLiteral("\\b%1 +%2 +%3 +%4\\b")
                                         .arg(QString::number(g + 100), QString::number(g + 200),
                                              QString::number(g + 300), QString::number(g * 1000)));
        EXPECT_TRUE(row.match(text).hasMatch()) << g << "\n" << text.toStdString();
    }
}

// Columns fitted to the page width: a narrow column keeps its caption and values beside a very
// wide one, and a cut value ends in an ellipsis.
TEST_F(ExportFixture, FittedColumnsKeepNarrowCaptionsAndMarkCutValues)
{
    // w is 'wide' repeated 120 times, 480 characters and far wider than a page, next to the narrow
    // id.
    main.exec(QStringLiteral("DROP TABLE IF EXISTS pr4; CREATE TABLE pr4 AS SELECT g AS id, repeat('wide', 120) AS w "
                             "FROM generate_series(1, 3) g"));
    frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM pr4 ORDER BY id"));
    frame.OpenDataSet();
    GridReportSettings() = TGridReportSettings();
    GridReportSettings().fitToWidth = true;
    TGridReportLink link(WholeModel(frame.model()));
    const QString pdf = path(QStringLiteral("fitted.pdf"));
    link.printToPdf(pdf);
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\bid +w\\b")).match(text).hasMatch()) << text.toStdString();
    // Row 2's value shows as some repetitions of wide followed by the ellipsis character U+2026.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\b2 +(wide)+\\S*\u2026")).match(text).hasMatch()) << text.toStdString();
    GridReportSettings() = TGridReportSettings();
}

// What the report options dialog sets shows on paper: title, orientation, font.
TEST_F(ExportFixture, ReportOptionsReachThePrintedPage)
{
    GridReportSettings() = TGridReportSettings();
    TfrmReportOptions options;
    options.load(GridReportSettings());
    // The title holds %1 and quotes, and it must be printed literally, once.
    options.edTitle->setText(QStringLiteral("Sales \"%1\" report"));
    // Orientation index 1 is landscape: pdfinfo then reports 792 x 612 points, a US Letter page
    // turned sideways.
    options.cboOrientation->setCurrentIndex(1);
    options.cboFont->setCurrentFont(QFont(QStringLiteral("DejaVu Serif")));
    options.spFontSize->setValue(12);
    options.chkGridLines->setChecked(false);
    // The dialog's settings go to the link directly, not through GridReportSettings().
    TGridReportLink link(WholeModel(frame.model()), options.settings());
    const QString pdf = path(QStringLiteral("options.pdf"));
    link.printToPdf(pdf);
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size: +792 x 612")))) << info.toStdString();
    EXPECT_TRUE(run(QStringLiteral("pdffonts"), {pdf}).contains(QStringLiteral("DejaVuSerif")));
    EXPECT_EQ(int(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).count(QStringLiteral("Sales \"%1\" report"))), 1);
}

TEST_F(ExportFixture, DesignReportKeepsTheSettingsForTheSession)
{
    // The options dialog is answered first, then the preview. Rejecting the preview still leaves
    // the accepted options as the session's report settings.
    prompter.answerDialog([](QDialog &d) {
        auto &options = dynamic_cast<TfrmReportOptions &>(d);
        options.edTitle->setText(QStringLiteral("Mine"));
        options.cboOrientation->setCurrentIndex(1);
        return int(QDialog::Accepted);
    });
    prompter.answerDialog([](QDialog &) { return int(QDialog::Rejected); });   // the preview
    frame.actDesignReport->trigger();
    ASSERT_TRUE(readSettled(frame));
    EXPECT_EQ(GridReportSettings().title, QStringLiteral("Mine"));
    // Index 1 of the orientation box is stored as Landscape.
    EXPECT_EQ(GridReportSettings().orientation, QPageLayout::Landscape);
    GridReportSettings() = TGridReportSettings();
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// A report of many pages says how many before anything is laid out: answered No, nothing
// follows; answered Yes, the preview paints only the pages it shows, the last one included.
TEST_F(ExportFixture, ALargeReportAsksFirstAndThePreviewPaintsOnlyThePagesShown)
{
    // The settings persist across tests, so they are reset first to lay the report out with
    // defaults.
    GridReportSettings() = TGridReportSettings();
    frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM big ORDER BY id"));
    frame.OpenDataSet();
    prompter.answerMessage(QMessageBox::No);
    frame.actPrintReport->trigger();
    ASSERT_TRUE(readSettled(frame));
    ASSERT_EQ(prompter.records().size(), 1u);
    // The question gives the page count and the row count with a thousands separator, and No is
    // its default button.
    EXPECT_TRUE(prompter.records()[0].text.contains(QStringLiteral(" pages (100,000 rows)")))
        << prompter.records()[0].text.toStdString();
    EXPECT_EQ(prompter.records()[0].defaultButton, QMessageBox::No);

    int pages = 0, painted = 0, last = -1;
    prompter.answerMessage(QMessageBox::Yes);
    // The preview is shown at 800 by 600. After jumping to the last page, between 1 and 4 pages
    // have been painted, far fewer than the page count.
    prompter.answerDialog([&](QDialog &dialog) {
        auto &preview = dynamic_cast<TGridReportPreview &>(dialog);
        preview.resize(800, 600);
        preview.show();
        QApplication::processEvents();
        pages = preview.pageCount();
        preview.btnLast->click();
        QApplication::processEvents();
        last = preview.currentPage();
        painted = preview.pagesPainted();
        return int(QDialog::Rejected);
    });
    frame.actViewReport->trigger();
    ASSERT_TRUE(readSettled(frame));
    EXPECT_TRUE(prompter.allAnswersUsed());
    EXPECT_GT(pages, TGridReportLink::kPagesToAsk);
    // currentPage counts from zero, so the last page is pageCount - 1.
    EXPECT_EQ(last, pages - 1);
    EXPECT_GE(painted, 1);
    EXPECT_LE(painted, 4);
}

// Printing a large report goes page by page between events: a timer fires meanwhile, and Esc
// on the progress stops it before the last page.
TEST_F(ExportFixture, PrintingALargeReportLetsEventsThroughAndStopsOnEscape)
{
    GridReportSettings() = TGridReportSettings();
    frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM big ORDER BY id"));
    frame.OpenDataSet();
    TGridReportLink link(WholeModel(frame.model()));
    // The high-resolution PDF printer is moved into the job below.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path(QStringLiteral("big.pdf")));
    QWidget owner;
    owner.show();
    // QPointer turns null if the job object is destroyed, so the timer callback and the wait below
    // test it before use.
    QPointer<TGridReportPrintJob> job = new TGridReportPrintJob(link, std::move(printer), &owner);
    bool ended = false, cancelled = false;
    int printed = 0, pages = 0, ticks = 0;
    bool escaped = false;
    QObject::connect(job, &TGridReportPrintJob::finished, [&](bool c) {
        ended = true;
        cancelled = c;
        printed = job->pagesPrinted();
        pages = job->pageCount();
    });
    QTimer timer;
    // The 1 ms timer shows that events are handled while pages print. The first tick after at
    // least one page is printed sends Escape to the progress dialog, and only once.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (!escaped && job && job->isRunning() && job->pagesPrinted() > 0) {
            escaped = true;
            QTest::keyClick(job->progress(), Qt::Key_Escape);
        }
    });
    job->start();
    timer.start(1);
    // Waits until finished has fired, reporting the printed page count as progress.
    ASSERT_TRUE(waitWhileProgressing([&] { return ended; }, [&] { return job ? job->pagesPrinted() : -1; }));
    EXPECT_TRUE(escaped);
    EXPECT_TRUE(cancelled);
    EXPECT_GT(pages, TGridReportLink::kPagesToAsk);
    EXPECT_LT(printed, pages);
    // A cancelled job leaves no PDF at the path, not even a partial one.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("big.pdf"))));   // no half-written file
}

} // namespace
