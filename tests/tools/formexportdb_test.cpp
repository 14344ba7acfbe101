/*
 * Tests the database-export window and the export job behind it against a live PostgreSQL source
 * database that is built once per suite. A typical test opens the window on the main connection's
 * schema, points it at a temporary folder, ticks boxes, presses Export and waits until the tool
 * run ends. It then checks the written script or clipboard text, the progress bar's text and
 * tooltip, the prompts and the log. Some tests also replay the script into a fresh database and
 * compare schema summaries. Tests that add schemas to the shared source drop them again through
 * DropAfter, and the last test drives runDatabaseExport directly through a PgToolRun.
 */
#include "copytestenv.h"

#include "common/frmerrormanagerex.h"
#include "platform/store/atomicfile.h"
#include "platform/store/programfolder.h"
#include "support/scriptedprompter.h"
#include "tools/databaseexport.h"
#include "tools/formexportdb.h"
#include "tools/wizardpages.h"
#include "toolruntestenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QMessageBox>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Source database shared by every test in the file; SetUpTestSuite builds it once, so tests that
// change it must undo their changes.
const QString kSource = qv::test::runDatabaseName(QStringLiteral("qvt_tools2_export"));

// Members are built in declaration order, so the prompter exists before the main window; the
// export window in each test is a local and is destroyed before all three members.
class ExportDbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { buildCopySource(kSource); }
    ScriptedPrompter prompter;   // an unexpected prompt fails the test
    // Main window connected to kSource with schema "sales"; the tests expect the export window's
    // schema combo to start at this connection's current schema.
    CopyMainWindow main{kSource, QStringLiteral("sales")};
    // Removed with its contents when the fixture ends, so export files never outlive a test.
    QTemporaryDir folder;
};

// Ticks or unticks the one list item whose text matches exactly; if there are zero or several
// matches, a failure is recorded and only this helper returns.
void setChecked(QListWidget *list, const QString &text, bool checked)
{
    const auto items = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text.toStdString();
    items.first()->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Presses Export and waits (bounded) until the run has ended.
void runExport(TfrmExportDb &window)
{
    window.btnOk->click();
    // qWaitFor keeps processing events while it polls, so the run's signals reach the window;
    // after 120 s without an end the assertion fails and this helper returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.toolRun()->isRunning(); }, 120000));
}

// Runs the export and reads the file at exportPath as UTF-8; only for runs that write a file, not
// for clipboard runs.
QString exported(TfrmExportDb &window)
{
    runExport(window);
    return QString::fromUtf8(readWholeFile(window.exportPath()));
}

// Runs `sql` on the main connection when the test ends, passed or not.
struct DropAfter {
    PgConnection &connection;
    QString sql;
    ~DropAfter()
    {
        // Exceptions are caught because a throw escaping a destructor would terminate the test
        // binary; the failure is recorded instead.
        try {
            connection.executeCommand(sql);
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
    }
};

} // namespace

TEST_F(ExportDbTest, FullDatabaseScriptRestoresEqualObjectsAndRows)
{
    TfrmExportDb window;
    QString opened;
    window.OnOpenFile = [&](const QString &path) { opened = path; };
    window.show();
    // Defaults: the main connection's schema, its four tables, and the program folder with a
    // trailing slash as the target.
    EXPECT_EQ(window.cobodb->currentText(), QStringLiteral("sales"));
    EXPECT_EQ(window.chktables->count(), 4);
    EXPECT_EQ(window.edPath->text(), QDir(programFolder()).path() + QLatin1Char('/'));
    // Clicking rather than setChecked fires the box's handler, which is what unticks the
    // table-script box.
    window.chkdb->click();   // "Full database" unticks "Table script"; "Table data" stays
    EXPECT_FALSE(window.chktable->isChecked());
    window.chkOpenFile->setChecked(true);
    window.chkCreateCons->setChecked(true);
    // a deep folder: the outcome's path is longer than the bar
    const QString deep = folder.path() + QStringLiteral("/exports of the sales schema/") + QString(40, u'd');
    ASSERT_TRUE(QDir().mkpath(deep));
    // Sets the target folder; the export file is exp.sql inside it, as the checks below show.
    window.direeditChange(deep);

    const QString script = exported(window);
    EXPECT_EQ(opened, deep + QStringLiteral("/exp.sql"));
    EXPECT_EQ(window.JvSProgres->value(), 100);
    // the outcome stays on the bar: what was written where
    const QRegularExpression outcome(QStringLiteral("^Exported (\\d+) objects and (\\d+) rows to (.*)\\.$"));
    const QRegularExpressionMatch said = outcome.match(window.JvSProgres->toolTip());
    ASSERT_TRUE(said.hasMatch()) << window.JvSProgres->toolTip().toStdString();
    // on the bar itself it fits, a long path shortened in the middle
    const QString shown = window.JvSProgres->format();
    // The shown text must fit in the bar's contents width less a 12-pixel margin, so a long path
    // has to be shortened.
    EXPECT_LE(window.JvSProgres->fontMetrics().horizontalAdvance(shown), window.JvSProgres->contentsRect().width() - 12);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Exported ")) && shown.endsWith(QStringLiteral("exp.sql."))) << shown.toStdString();
    EXPECT_EQ(said.captured(3), deep + QStringLiteral("/exp.sql"));
    // The object count includes more than tables, so it can only be checked as at least the number
    // of CREATE TABLE statements.
    EXPECT_GE(said.captured(1).toInt(), int(script.count(QStringLiteral("CREATE TABLE "))));
    EXPECT_GT(int(script.count(QStringLiteral("CREATE TABLE "))), 3);
    // Each row is written as its own INSERT, so the row count must equal the number of INSERT
    // statements.
    EXPECT_EQ(said.captured(2).toInt(), int(script.count(QStringLiteral("INSERT INTO "))));

    // Replays the script into a fresh database; the size check on the summary keeps an empty
    // comparison from passing.
    recreateDatabase(qv::test::runDatabaseName(QStringLiteral("qvt_tools2_restore")));
    auto restored = connectTo(qv::test::runDatabaseName(QStringLiteral("qvt_tools2_restore")));
    runScript(*restored, script);
    const QStringList expected = schemaSummary(*main.connection, QStringLiteral("sales"));
    EXPECT_GT(expected.size(), 30);
    EXPECT_EQ(schemaSummary(*restored, QStringLiteral("sales")), expected);
}

// What no script of the dumper makes is named, in the script and in a warning.
TEST_F(ExportDbTest, ObjectsTheScriptCannotMakeAreNamed)
{
    // A text search configuration is an object the dumper has no script for; it is quoted because
    // its name holds a blank.
    runScript(*main.connection, QStringLiteral("CREATE TEXT SEARCH CONFIGURATION sales.\"my cfg\" (COPY = english)"));
    DropAfter drop{*main.connection, QStringLiteral("DROP TEXT SEARCH CONFIGURATION sales.\"my cfg\"")};
    TfrmExportDb window;
    window.show();
    window.chkdb->click();
    window.direeditChange(folder.path());
    // Queues Ok for the single warning message the export is expected to show.
    prompter.answerMessage(QMessageBox::Ok);
    const QString script = exported(window);
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(prompter.records()[0].text,
              QStringLiteral("The export does not hold these objects:\n\nsales: text search configuration my cfg"));
    // The list of unwritten objects closes the script as SQL comments, so the file still runs.
    EXPECT_TRUE(script.endsWith(QStringLiteral("-- Not written (no script of this dump makes them):\n"
                                               "--   sales: text search configuration my cfg\n")))
        << script.right(200).toStdString();
}

// A schema whose foreign key points into a schema the export leaves out: the warning names the
// key and that schema, and the script says it before its first statement.
TEST_F(ExportDbTest, AKeyIntoASchemaLeftOutIsNamed)
{
    // s1.t references "S2".u, but only schema s1 is exported, so the key points outside the dump.
    runScript(*main.connection, QStringLiteral("CREATE SCHEMA \"S2\"; CREATE TABLE \"S2\".u (id integer PRIMARY KEY);"
                                               "CREATE SCHEMA s1; CREATE TABLE s1.t (id integer, u integer REFERENCES \"S2\".u)"));
    DropAfter drop{*main.connection, QStringLiteral("DROP SCHEMA s1, \"S2\" CASCADE")};
    // The export window exports the main connection's schema, so moving it to s1 limits the dump
    // to s1.
    main.connection->setSchema(QStringLiteral("s1"));
    TfrmExportDb window;
    window.show();
    window.chkCreateCons->setChecked(true);
    window.direeditChange(folder.path());
    prompter.answerMessage(QMessageBox::Ok);
    const QString script = exported(window);
    const QString warning = QStringLiteral("foreign key t_u_fkey of table s1.t references table \"S2\".u of schema \"S2\", which this"
                                           " dump does not make: the script loads only where that schema and its table exist");
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_TRUE(prompter.records()[0].text.contains(warning)) << prompter.records()[0].text.toStdString();
    // The warning must appear as a comment line before the first CREATE TABLE, so a reader sees it
    // first.
    const qsizetype said = script.indexOf(QStringLiteral("-- Warning: ") + warning + QLatin1Char('\n'));
    EXPECT_GE(said, 0) << script.toStdString();
    EXPECT_LT(said, script.indexOf(QStringLiteral("CREATE TABLE"))) << script.toStdString();
}

TEST_F(ExportDbTest, UncheckedTableGivesOneDumpOfTheCheckedTablesAndAllCheckedOneSchemaDump)
{
    TfrmExportDb window;
    window.show();
    window.direeditChange(folder.path());
    // Leaving one table out switches the export to per-table dumps of the ticked tables.
    setChecked(window.chktables, QStringLiteral("Odd \"Name\""), false);
    const QString perTable = exported(window);
    // the default boxes: tables with their rows, no constraints, nothing else
    EXPECT_TRUE(perTable.contains(QStringLiteral("CREATE TABLE sales.customers")));
    EXPECT_TRUE(perTable.contains(QStringLiteral("CREATE TABLE sales.item ")));
    EXPECT_TRUE(perTable.contains(QStringLiteral("INSERT INTO sales.orders")));
    EXPECT_FALSE(perTable.contains(QStringLiteral("Odd")));
    EXPECT_FALSE(perTable.contains(QStringLiteral("ADD CONSTRAINT")));
    EXPECT_FALSE(perTable.contains(QStringLiteral("CREATE VIEW")));
    EXPECT_FALSE(perTable.contains(QStringLiteral("CREATE FUNCTION")));
    // Checks the table is written once, not once per dump.
    EXPECT_EQ(perTable.count(QStringLiteral("CREATE TABLE sales.customers")), 1);

    // back to every table: one dump of the whole schema, not of the last table exported
    window.chkAll->setChecked(false);
    window.chkAll->click();
    window.chkCreateCons->setChecked(true);
    const QString whole = exported(window);
    // Inner double quotes are doubled inside the quoted identifier.
    EXPECT_TRUE(whole.contains(QStringLiteral("CREATE TABLE sales.\"Odd \"\"Name\"\"\"")));
    EXPECT_TRUE(whole.contains(QStringLiteral("CREATE TABLE sales.customers")));
    EXPECT_TRUE(whole.contains(QStringLiteral("ADD CONSTRAINT orders_customer_id_fkey")));
    EXPECT_EQ(whole.count(QStringLiteral("CREATE TABLE sales.customers")), 1);

    // This click unticks the box, and with it every table.
    window.chkAll->click();   // nothing checked in a non-empty list: an empty script
    EXPECT_EQ(window.chktables->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(exported(window), QString());
}

TEST_F(ExportDbTest, KindBoxesChooseModeAndObjects)
{
    // table, data and procs are the three kind boxes; present and absent are texts the script must
    // and must not contain.
    struct Case {
        bool table, data, procs;
        QStringList present, absent;
    };
    // Case one writes only functions, types, domains and triggers; case two expects rows but no
    // CREATE statement at all, even with the procedures box ticked.
    const Case cases[] = {
        {false, false, true, {"FUNCTION sales.total_of(", "CREATE TYPE sales.status", "CREATE DOMAIN sales.money2",
                              "CREATE TRIGGER customers_touch"},
         {"INSERT INTO", "CREATE TABLE"}},
        {false, true, true, {"INSERT INTO sales.customers", "INSERT INTO sales.item"}, {"CREATE "}},
        {true, false, false, {"CREATE TABLE sales.orders"}, {"INSERT INTO", "FUNCTION sales."}},
        {true, true, true, {"CREATE TABLE sales.orders", "INSERT INTO sales.orders", "FUNCTION sales.touch_note("}, {}},
    };
    for (const Case &c : cases) {
        TfrmExportDb window;
        window.show();
        window.chktable->setChecked(c.table);
        window.chkdata->setChecked(c.data);
        window.chkStoredProcedures->setChecked(c.procs);
        // Sends the script to the clipboard, which the case reads back after the run.
        window.radiClip->setChecked(true);
        runExport(window);
        const QString script = QApplication::clipboard()->text();
        for (const QString &text : c.present)
            EXPECT_TRUE(script.contains(text)) << text.toStdString() << " T" << c.table << " D" << c.data << " P" << c.procs;
        for (const QString &text : c.absent)
            EXPECT_FALSE(script.contains(text)) << text.toStdString() << " T" << c.table << " D" << c.data << " P" << c.procs;
    }
}

TEST_F(ExportDbTest, SchemaComboMovesTheMainConnectionUntilClosed)
{
    TfrmExportDb window;
    window.show();
    window.cobodb->setCurrentIndex(window.cobodb->findText(QStringLiteral("Other \"Side\"")));
    // cobodbChange is called directly after the index change, and it moves the main connection to
    // the chosen schema.
    window.cobodbChange();
    EXPECT_EQ(main.connection->currentSchema(), QStringLiteral("Other \"Side\""));
    // That schema has no tables, so the list empties.
    EXPECT_EQ(window.chktables->count(), 0);
    // Closing the window sets the main connection back to the schema it had when the window
    // opened.
    window.btnClose->click();
    EXPECT_EQ(main.connection->currentSchema(), QStringLiteral("sales"));
}

TEST_F(ExportDbTest, UnwritableFolderIsReportedAndWritesNothing)
{
    QString message;
    // The error dialog's text is captured, and 0 is returned as the dialog's result.
    prompter.answerDialog([&](QDialog &dialog) {
        message = static_cast<TExceptionDialog &>(dialog).TextLabel->toPlainText();
        return 0;
    });
    TfrmExportDb window;
    window.show();
    // A plain file named blocker is used as the folder, so the export file cannot be created under
    // it.
    writeFileAtomically(folder.path() + QStringLiteral("/blocker"), "a file, not a folder");
    window.direeditChange(folder.path() + QStringLiteral("/blocker"));
    runExport(window);
    EXPECT_TRUE(message.contains(QStringLiteral("exp.sql"))) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(window.exportPath()));
}

// A schema whose names and values hold %1..%3, quotes, a blank, capitals, a semicolon and a
// backslash: the full script restores the same objects and rows.
TEST_F(ExportDbTest, HostileNamesFullScriptRestoresEqualObjectsAndRows)
{
    // Schema name with %1 and %2 placeholders, a blank, quotes, a semicolon, a backslash and a
    // capital.
    const QString schema = QStringLiteral("P%1 ;'x\\\"%2\"");
    main.connection->setSchema(schema);
    TfrmExportDb window;
    window.show();
    ASSERT_EQ(window.cobodb->currentText(), schema);
    EXPECT_EQ(window.chktables->count(), 2);
    window.chkdb->click();
    window.chkCreateCons->setChecked(true);
    window.direeditChange(folder.path());
    const QString script = exported(window);

    recreateDatabase(qv::test::runDatabaseName(QStringLiteral("qvt_tools2_restore")));
    auto restored = connectTo(qv::test::runDatabaseName(QStringLiteral("qvt_tools2_restore")));
    runScript(*restored, script);
    const QStringList expected = schemaSummary(*main.connection, schema);
    // The size check keeps an empty summary from passing the comparison.
    EXPECT_GT(expected.size(), 15);
    EXPECT_EQ(schemaSummary(*restored, schema), expected);
}

// With some tables left out, each table's script comes after the scripts of the tables it
// references, so that the whole file restores with its foreign keys.
TEST_F(ExportDbTest, PerTableScriptsComeAfterTheTablesTheyReference)
{
    // a_line references z_head, so the script must write z_head first even though a_line sorts
    // before it by name.
    const QString schema = QStringLiteral("Key \"Order\"");
    runScript(*main.connection,
              QStringLiteral("CREATE SCHEMA \"Key \"\"Order\"\"\"; SET search_path = \"Key \"\"Order\"\"\";"
                             "CREATE TABLE z_head (id integer PRIMARY KEY);"
                             "CREATE TABLE a_line (id integer PRIMARY KEY, head integer REFERENCES z_head);"
                             "CREATE TABLE m_left_out (x integer);"
                             "INSERT INTO z_head VALUES (1); INSERT INTO a_line VALUES (7, 1); RESET search_path"));
    DropAfter drop{*main.connection, QStringLiteral("DROP SCHEMA \"Key \"\"Order\"\"\" CASCADE")};
    main.connection->setSchema(schema);
    TfrmExportDb window;
    window.show();
    ASSERT_EQ(window.chktables->count(), 3);
    window.chkCreateCons->setChecked(true);
    window.direeditChange(folder.path());
    // Unticking m_left_out makes this a per-table export of the other two tables.
    for (int i = 0; i < window.chktables->count(); ++i)
        if (window.chktables->item(i)->text() == QStringLiteral("m_left_out"))
            window.chktables->item(i)->setCheckState(Qt::Unchecked);
    const QString script = exported(window);

    recreateDatabase(qv::test::runDatabaseName(QStringLiteral("qvt_tools2_restore")));
    auto restored = connectTo(qv::test::runDatabaseName(QStringLiteral("qvt_tools2_restore")));
    // The per-table script is replayed after a CREATE SCHEMA statement that the test supplies
    // itself.
    runScript(*restored, QStringLiteral("CREATE SCHEMA \"Key \"\"Order\"\"\";") + script);
    // One joined row shows that both tables were made and loaded, with the child row pointing at
    // its head.
    EXPECT_EQ(queryValue(*restored, QStringLiteral("SELECT count(*) FROM \"Key \"\"Order\"\"\".a_line JOIN"
                                                   " \"Key \"\"Order\"\"\".z_head ON z_head.id = a_line.head")),
              QStringLiteral("1"));
    // The foreign key itself must exist in the restored database, not just the rows.
    EXPECT_EQ(queryValue(*restored, QStringLiteral("SELECT count(*) FROM pg_constraint WHERE conname = 'a_line_head_fkey'")),
              QStringLiteral("1"));
}

// Some tables ticked, a partitioned table and its partitions among them: the script makes
// every table before any row and writes each row once, into its partition; the rows of a
// partition left unticked are named in the warning.
TEST_F(ExportDbTest, TickedPartitionedTableAndItsPartitionsLoadEachRowOnce)
{
    const QString schema = QStringLiteral("Parts X");
    // Four rows: one in m1, two in m2 and one in m3.
    runScript(*main.connection,
              QStringLiteral("CREATE SCHEMA \"Parts X\"; SET search_path = \"Parts X\";"
                             "CREATE TABLE measure (day date NOT NULL, v integer) PARTITION BY RANGE (day);"
                             "CREATE TABLE m1 PARTITION OF measure FOR VALUES FROM ('2023-01-01') TO ('2024-01-01');"
                             "CREATE TABLE m2 PARTITION OF measure FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');"
                             "CREATE TABLE m3 PARTITION OF measure FOR VALUES FROM ('2025-01-01') TO ('2026-01-01');"
                             "INSERT INTO measure VALUES ('2023-03-03', 1), ('2024-04-04', 2), ('2024-05-05', 3), ('2025-01-01', 4);"
                             "RESET search_path"));
    DropAfter drop{*main.connection, QStringLiteral("DROP SCHEMA \"Parts X\" CASCADE")};
    main.connection->setSchema(schema);
    TfrmExportDb window;
    window.show();
    ASSERT_EQ(window.chktables->count(), 4);
    window.direeditChange(folder.path());
    // With m3 unticked, the list still holds measure, m1 and m2.
    setChecked(window.chktables, QStringLiteral("m3"), false);
    prompter.answerMessage(QMessageBox::Ok);
    const QString script = exported(window);
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_TRUE(prompter.records()[0].text.contains(
        QStringLiteral("the rows of table \"Parts X\".measure in partitions that are not in this dump are not written: m3")))
        << prompter.records()[0].text.toStdString();
    // Three INSERTs: the rows of m1 and m2 once each, not again through the parent, and none for
    // m3.
    EXPECT_EQ(script.count(QStringLiteral("INSERT INTO")), 3);
    EXPECT_TRUE(window.JvSProgres->toolTip().contains(QStringLiteral(" 3 rows"))) << window.JvSProgres->toolTip().toStdString();

    const QString restore = qv::test::runDatabaseName(QStringLiteral("qvt_tools2_restore"));
    recreateDatabase(restore);
    auto restored = connectTo(restore);
    runScript(*restored, QStringLiteral("CREATE SCHEMA \"Parts X\";") + script);
    // The partition name of each restored row shows that every row landed in its own partition.
    EXPECT_EQ(queryColumn(*restored, QStringLiteral("SELECT c.relname || ' ' || t::text FROM \"Parts X\".measure t"
                                                    " JOIN pg_class c ON c.oid = t.tableoid ORDER BY 1")),
              (QStringList{QStringLiteral("m1 (2023-03-03,1)"), QStringLiteral("m2 (2024-04-04,2)"),
                           QStringLiteral("m2 (2024-05-05,3)")}));
}

// The export runs beside the window's event loop on a session of its own: held by another
// session's lock, the window's timer fires; Cancel ends it, the window stays and says so, and
// the folder holds nothing. The main session's open transaction is not in the export, and the
// log says that in one line.
TEST_F(ExportDbTest, CancelWhileTheExportWaitsLeavesNoFile)
{
    runScript(*main.connection, QStringLiteral("CREATE SCHEMA \"Held\"; CREATE TABLE \"Held\".t (id integer);"
                                               "INSERT INTO \"Held\".t SELECT generate_series(1, 100)"));
    DropAfter drop{*main.connection, QStringLiteral("DROP SCHEMA \"Held\" CASCADE")};
    main.connection->setSchema(QStringLiteral("Held"));
    TfrmExportDb window;
    window.show();
    window.direeditChange(folder.path());
    // A second session takes an exclusive lock on the table, so the export's read of it has to
    // wait.
    auto locker = connectTo(kSource);
    locker->startTransaction();
    locker->executeCommand(QStringLiteral("LOCK TABLE \"Held\".t IN ACCESS EXCLUSIVE MODE"));
    // An open transaction on the main connection with an uncommitted table, which the export must
    // not see.
    main.connection->startTransaction();
    main.connection->executeCommand(QStringLiteral("CREATE TABLE \"Held\".uncommitted (x integer)"));
    int ticks = 0;
    QTimer timer;
    // Counts the timer ticks that fire while the run is going, which shows the event loop kept
    // running.
    QObject::connect(&timer, &QTimer::timeout, [&] { ticks += window.toolRun()->isRunning(); });
    timer.start(5);

    window.btnOk->click();
    // A lock request on Held.t that has not been granted means the export is now waiting on the
    // lock.
    const QString waiting = QStringLiteral("SELECT count(*) FROM pg_locks WHERE relation = '\"Held\".t'::regclass AND NOT granted");
    ASSERT_TRUE(QTest::qWaitFor([&] { return queryValue(*locker, waiting) != u"0"; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > 0; }, 10000));   // the window's timer fires meanwhile
    // While the run is going, Close becomes Cancel and Export is disabled.
    EXPECT_EQ(window.btnClose->text(), QStringLiteral("&Cancel"));
    EXPECT_FALSE(window.btnOk->isEnabled());
    window.btnClose->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.toolRun()->isRunning(); }, 30000));
    // Rolling back releases the lock and drops the uncommitted table.
    locker->rollback();
    main.connection->rollback();

    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.btnClose->text(), QStringLiteral("&Close"));
    // Hidden entries are listed too, so a leftover temporary file would also fail the check.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    const QStringList log = window.memLog->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(log.filter(QStringLiteral("uncommitted")),
              QStringList{QStringLiteral("The main connection's uncommitted changes are not in this export: it reads what is committed.")});
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("The export was cancelled at "))) << log.last().toStdString();
    EXPECT_TRUE(window.JvSProgres->toolTip().startsWith(QStringLiteral("The export was cancelled")));
    EXPECT_LT(window.JvSProgres->value(), 100);
}

// A table the export may not read fails it part-way: the error is shown, the bar stays where
// it stopped, and the file that was there before is left as it was.
TEST_F(ExportDbTest, FailedExportLeavesTheBarWhereItStoppedAndTheOldFile)
{
    // SELECT on b_closed is revoked, so reading that table fails the export.
    runScript(*main.connection, QStringLiteral("CREATE SCHEMA \"Refused\"; SET search_path = \"Refused\";"
                                               "CREATE TABLE a_open (id integer); INSERT INTO a_open VALUES (1);"
                                               "CREATE TABLE b_closed (id integer); INSERT INTO b_closed VALUES (2);"
                                               "REVOKE SELECT ON b_closed FROM CURRENT_USER; RESET search_path"));
    DropAfter drop{*main.connection, QStringLiteral("DROP SCHEMA \"Refused\" CASCADE")};
    main.connection->setSchema(QStringLiteral("Refused"));
    QString message;
    prompter.answerDialog([&](QDialog &dialog) {
        message = static_cast<TExceptionDialog &>(dialog).TextLabel->toPlainText();
        return 0;
    });
    TfrmExportDb window;
    window.show();
    window.direeditChange(folder.path());
    // An earlier export at the same path, which the failed run must leave untouched.
    writeFileAtomically(window.exportPath(), "-- the export of yesterday\n", false);

    runExport(window);
    EXPECT_TRUE(message.contains(QStringLiteral("permission denied"))) << message.toStdString();
    EXPECT_GT(window.JvSProgres->value(), 0);
    EXPECT_LT(window.JvSProgres->value(), 100);
    EXPECT_FALSE(window.JvSProgres->format().contains(QStringLiteral("100%"))) << window.JvSProgres->format().toStdString();
    EXPECT_TRUE(window.JvSProgres->toolTip().startsWith(QStringLiteral("The export failed at "))) << window.JvSProgres->toolTip().toStdString();
    // The main connection has no open transaction here, so no uncommitted-changes line is logged.
    EXPECT_FALSE(window.memLog->toPlainText().contains(QStringLiteral("uncommitted")));
    EXPECT_EQ(readWholeFile(window.exportPath()), QByteArray("-- the export of yesterday\n"));
    // Only the old file remains in the folder; the failed run left no other file behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"exp.sql"});
}

// A cancel at the very end, once the last object was written, meets a script that is put in
// place anyway: the run is then reported as done, never as cancelled with the old file gone.
// Before the end, the same cancel leaves the old file.
TEST_F(ExportDbTest, CancelAtTheLastObjectEitherKeepsTheOldFileOrReportsTheNewOne)
{
    // Runs once writing a file and once to the clipboard, where an empty path means clipboard.
    for (const bool toClipboard : {false, true}) {
        const QString path = toClipboard ? QString() : folder.filePath(QStringLiteral("late.sql"));
        if (!toClipboard)
            writeFileAtomically(path, "-- the export of yesterday\n", false);
        // Builds the export order directly, without the window: schema sales, tables only.
        DatabaseExportOrder order;
        order.schema = QStringLiteral("sales");
        order.objectTypes = doTables;
        order.path = path;
        const PgConnectParams params = copyOfConnection(*main.connection);
        PgToolRun run;
        auto result = std::make_shared<DatabaseExportResult>();
        // The progress callback cancels the run as soon as 100 percent is reported; the result is
        // held by a shared pointer, so the job's copy of the lambda can use it.
        run.start([&run, params, order, result](PgToolJob &job) {
            runDatabaseExport(job, params, order, *result, [&run](const QString &, int percent) {
                if (percent == 100)
                    run.cancel();
            });
        });
        ASSERT_TRUE(toolRunEnded(&run));
        const QByteArray file = toClipboard ? QByteArray() : readWholeFile(path);
        // Either outcome is accepted: the cancel may come before or after the script is put in
        // place.
        if (run.outcome() == PgToolRun::Outcome::Cancelled) {
            EXPECT_TRUE(toClipboard || file == "-- the export of yesterday\n") << file.left(200).toStdString();
        } else {
            EXPECT_EQ(run.outcome(), PgToolRun::Outcome::Succeeded) << run.failure().toStdString();
            EXPECT_GT(result->rows, 0);
            // For a clipboard run the script is in result->text; otherwise it is in the file.
            EXPECT_TRUE(toClipboard ? result->text.contains(QStringLiteral("INSERT INTO")) : file.contains("INSERT INTO"));
        }
        if (!toClipboard) {
            // Only late.sql remains, so no temporary file was left behind in either case.
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"late.sql"});
        }
    }
}
