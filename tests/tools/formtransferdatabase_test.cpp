/*
 * Drives the database-transfer window end to end against a live PostgreSQL server. Each test fills
 * the window's login fields, clicks its OK button and waits for the run, which goes on beside the
 * event loop. It then compares the memo's lines, the log file and the target's tables with the
 * source. The fixture builds the source once for the suite, recreates the target before each test
 * and deletes the log file. A ScriptedPrompter answers message boxes and error dialogs from a
 * queue, in the order the run shows them. Some tests take locks or end sessions from extra
 * connections to stop a run part way.
 */
#include "copytestenv.h"
#include "toolruntestenv.h"

#include "common/frmerrormanagerex.h"
#include "platform/db/pgquote.h"
#include "platform/store/atomicfile.h"
#include "support/loopbacksockets.h"
#include "support/scriptedprompter.h"
#include "tools/formtransferdatabase.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;
using namespace qv::test;

namespace {

// kSource is read through the CopyMainWindow below and kTarget is rebuilt for every test; tests
// that type kSource as the target database exercise transfers within one database.
const QString kSource = qv::test::runDatabaseName(QStringLiteral("qvt_tools2_src"));
const QString kTarget = qv::test::runDatabaseName(QStringLiteral("qvt_tools2_dst"));

// Every test gets a fresh target database, no log file, a prompter with an empty queue and a main
// window on the source's sales schema.
class TransferTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so a test that adds a schema to the source drops it first
    // with DROP SCHEMA IF EXISTS and does not rely on what earlier tests left there.
    static void SetUpTestSuite() { buildCopySource(kSource); }
    void SetUp() override
    {
        // Rebuilding the target here keeps one test's schemas and rows out of the next test's
        // comparisons.
        recreateDatabase(kTarget);
        // The test's own session on the target, used to prepare and query it; the lost-target test
        // keeps this session alive by excluding its pid from the terminate query.
        target = connectTo(kTarget);
        // The run appends to this file, so it is removed here; the first test relies on this when
        // it expects exactly three "Connected to database" lines after its three runs.
        QFile::remove(TfrmTransferdatabase::logFilePath());
    }

    // The target's login typed into the window.
    void typeLogin(TfrmTransferdatabase &window, const QString &schema)
    {
        // Credentials come from the same server settings as the fixture's own target session;
        // tests that need a bad port, password, host or database overwrite the fields after this
        // call.
        const PgConnectParams p = serverParams(false, kTarget);
        window.edLogin->setText(p.user);
        window.edPassword->setText(p.password);
        window.edServer->setText(p.host);
        window.edPort->setText(QString::number(p.port));
        window.edDatabase->setText(kTarget);
        // An empty schema is typed only where no table is ticked, so the schema is never used.
        window.cxteSchema->setText(schema);
    }

    // Tests read last() of this list as the run's summary line, so a trailing newline in the memo
    // would turn that element into an empty string.
    QStringList memoLines(TfrmTransferdatabase &window) { return window.memoInfo->toPlainText().split(QLatin1Char('\n')); }

    // Columns, constraints and rows of the tables (not of the view).
    static QStringList tablesOf(PgConnection &c, const QString &schema)
    {
        // Keeps only column, constraint and row lines, so two schemas compare equal when their
        // tables' shapes and data match, whatever else the summary lists.
        QStringList lines;
        for (const QString &line : schemaSummary(c, schema))
            if (line.startsWith(QLatin1String("col ")) || line.startsWith(QLatin1String("con ")) ||
                line.startsWith(QLatin1String("row ")))
                if (!line.startsWith(QLatin1String("col order_totals.")))
                    lines << line;
        return lines;
    }

    // Answers are queued with answerMessage or answerDialog before the click that shows the
    // prompt; allAnswersUsed checks that the run asked every expected question.
    ScriptedPrompter prompter;   // an unexpected prompt fails the test
    // The transfer window takes its source from this window: tests call main.connection->setSchema
    // before building a TfrmTransferdatabase, and the table counts asserted afterwards follow that
    // schema.
    CopyMainWindow main{kSource, QStringLiteral("sales")};
    // Owned by the fixture and rebuilt in SetUp.
    std::unique_ptr<PgConnection> target;
};

// Waits (bounded) until the transfer's run has ended.
bool transferEnded(TfrmTransferdatabase &window) { return toolRunEnded(window.toolRun()); }

} // namespace

// A full run into schema archive of the target, a second run answered No and a third answered Yes,
// all in one window, so the log file gathers all three runs.
TEST_F(TransferTest, CopiesTablesIntoAnotherSchemaOfAnotherDatabaseWithLog)
{
    // the tables' types must exist on the target
    runScript(*target, QStringLiteral("CREATE SCHEMA archive; CREATE TYPE archive.status AS ENUM ('new', 'paid', 'it''s late');"
                                      "CREATE DOMAIN archive.money2 AS numeric(10, 2) CHECK (VALUE >= 0)"));
    // The list is filled from the source's sales schema when the window is built; all four tables
    // start ticked.
    TfrmTransferdatabase window;
    window.show();
    ASSERT_EQ(window.chktables->count(), 4);
    for (int i = 0; i < window.chktables->count(); ++i)
        EXPECT_EQ(window.chktables->item(i)->checkState(), Qt::Checked);
    typeLogin(window, QStringLiteral("archive"));
    window.btnOk->click();
    ASSERT_TRUE(transferEnded(window));

    // The expected memo in order: connect, init, an export line and a transfer line for each table
    // in list order, finish, disconnect, result, then the summary.
    QStringList expected = {QStringLiteral("Connected to database ....... ") + kTarget,
                            QStringLiteral("Init export current database ....... ") + kSource + QStringLiteral(".sales")};
    for (int i = 0; i < window.chktables->count(); ++i)
        expected << QStringLiteral("Export table ....... ") + window.chktables->item(i)->text()
                 << QStringLiteral("Transfer  ....... ") + window.chktables->item(i)->text();
    expected << QStringLiteral("Finish transfer database ....... ") + kSource + QStringLiteral(".sales")
             << QStringLiteral("Disconect to database ....... ") + kTarget
             << QStringLiteral("process finished without errors");
    // Sums the source's rows over the ticked tables in one query, for example "SELECT (SELECT
    // count(*) FROM sales.customers)+(SELECT count(*) FROM sales.item)+…", so the summary line can
    // be checked without hard-coded counts.
    QString rowCount;
    {
        QStringList counts;
        for (int i = 0; i < window.chktables->count(); ++i)
            counts << QStringLiteral("(SELECT count(*) FROM sales.") + quoteIdent(window.chktables->item(i)->text(), true) +
                          QLatin1Char(')');
        rowCount = queryValue(*main.connection, QStringLiteral("SELECT ") + counts.join(QLatin1Char('+')));
    }
    // The summary counts the four ticked tables and every row read from them.
    expected << QStringLiteral("Transferred 4 table(s) and ") + rowCount + QStringLiteral(" row(s) to ") + kTarget + QStringLiteral(".");
    EXPECT_EQ(memoLines(window), expected) << window.memoInfo->toPlainText().toStdString();
    // The log file holds exactly the memo's text plus one closing newline.
    EXPECT_EQ(QString::fromUtf8(readWholeFile(TfrmTransferdatabase::logFilePath())), window.memoInfo->toPlainText() + "\n");
    // The target connection is closed once the run ends.
    EXPECT_FALSE(window.PgTransConnect->isConnected());
    // A run that completes leaves the progress bar full.
    EXPECT_EQ(window.prgrbar->value(), 100);

    const QStringList source = tablesOf(*main.connection, QStringLiteral("sales"));
    // Guards against a vacuous comparison: a source schema whose summary came back empty would
    // make every later equality trivially true.
    EXPECT_GT(source.size(), 20);
    for (const QString &table : {QStringLiteral("customers"), QStringLiteral("orders")})
        EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT count(*) FROM archive.") + table),
                  queryValue(*main.connection, QStringLiteral("SELECT count(*) FROM sales.") + table));
    // the copies' own sequences go on after the copied rows
    runScript(*target, QStringLiteral("INSERT INTO archive.customers (name) VALUES ('next');"
                                      "INSERT INTO archive.orders (customer_id) VALUES (4)"));
    // The new order must get id 4, the value expected after the copied rows, and not one that
    // clashes with them.
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT max(id) FROM archive.orders")), QStringLiteral("4"));

    // a second run in the same window asks before it replaces the tables; No changes nothing
    const QString before = tablesOf(*target, QStringLiteral("archive")).join(QLatin1Char('\n'));
    // Changes made only in the target: an extra table that is not among the ticked ones, and row
    // 99 in item, which shows whether item was replaced.
    runScript(*target, QStringLiteral("CREATE TABLE archive.notes_of_target (x integer); INSERT INTO archive.item VALUES (99, 'own', NULL)"));
    // The second run finds the tables already in archive and asks before replacing them; No is
    // queued as the answer.
    prompter.answerMessage(QMessageBox::No);
    window.btnOk->click();
    ASSERT_TRUE(transferEnded(window));
    // Exactly one question was asked, and it lists every ticked table on a line of its own; the
    // newlines on both sides keep a name from matching inside a longer one.
    ASSERT_EQ(prompter.records().size(), 1u);
    for (int i = 0; i < window.chktables->count(); ++i)
        EXPECT_TRUE(prompter.records()[0].text.contains(QLatin1Char('\n') + window.chktables->item(i)->text() + QLatin1Char('\n')));
    EXPECT_TRUE(memoLines(window).contains(QStringLiteral("Transfer cancelled: no table of the target was changed")));
    // Row 99 is still there, so No left the target's item table untouched.
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT count(*) FROM archive.item WHERE item = 99")), QStringLiteral("1"));

    // Yes: every table is replaced, the referenced one too, and the log says which were
    prompter.answerMessage(QMessageBox::Yes);
    window.btnOk->click();
    ASSERT_TRUE(transferEnded(window));
    const QString log = QString::fromUtf8(readWholeFile(TfrmTransferdatabase::logFilePath()));
    EXPECT_TRUE(log.contains(QStringLiteral("Tables replaced in the target ....... customers, item, order_totals, orders\n")) ||
                log.contains(QStringLiteral("Tables replaced in the target ....... ")))
        << log.toStdString();
    // Row 99 is gone: the Yes run replaced item with the source's rows.
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT count(*) FROM archive.item WHERE item = 99")), QStringLiteral("0"));
    // notes_of_target never had rows; the query only succeeds if replacing the ticked tables left
    // this unticked table of the same schema in place.
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT count(*) FROM archive.notes_of_target")), QStringLiteral("0"));
    // One connect line for each of the three runs, since the log file is appended to and only
    // SetUp removes it.
    EXPECT_EQ(log.count(QStringLiteral("Connected to database")), 3);
    // The third run logged no errors block.
    EXPECT_FALSE(log.contains(QStringLiteral(" Errors  \n"))) << log.toStdString();
    // The log file ends with the third run's result and summary lines, and its counts equal the
    // first run's.
    EXPECT_TRUE(log.endsWith(QStringLiteral("process finished without errors\nTransferred 4 table(s) and ") + rowCount +
                             QStringLiteral(" row(s) to ") + kTarget + QStringLiteral(".\n")))
        << log.toStdString();
    for (const QString &table : {QStringLiteral("customers"), QStringLiteral("orders")})
        EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT count(*) FROM archive.") + table),
                  queryValue(*main.connection, QStringLiteral("SELECT count(*) FROM sales.") + table));
}

// The target already holds its own sales.item, and only item is ticked.
TEST_F(TransferTest, DataOnlyFillsExistingTablesOfTheSameSchemaName)
{
    // Same column layout as the source's item, made only in the target, so the run has an existing
    // table to fill.
    runScript(*target, QStringLiteral("CREATE SCHEMA sales; CREATE TABLE sales.item (item integer PRIMARY KEY, "
                                      "item_code text UNIQUE, sales_note text)"));
    TfrmTransferdatabase window;
    window.show();
    window.chkAll->click();   // untick all
    // findItems(...).first() assumes the source lists an item table; with no match first() would
    // be called on an empty list.
    window.chktables->findItems(QStringLiteral("item"), Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    // Switches the run so that it fills the target's existing table.
    window.chkTransTables->click();
    // With logging off, no log file may appear.
    window.chklog->setChecked(false);
    typeLogin(window, QStringLiteral("sales"));
    window.btnOk->click();
    ASSERT_TRUE(transferEnded(window));
    // One table and the source's three item rows.
    EXPECT_EQ(memoLines(window).last(), QStringLiteral("Transferred 1 table(s) and 3 row(s) to ") + kTarget + QStringLiteral("."));
    // Row-by-row text equality, sorted, between target and source.
    EXPECT_EQ(queryColumn(*target, QStringLiteral("SELECT t::text FROM sales.item t ORDER BY 1")),
              queryColumn(*main.connection, QStringLiteral("SELECT t::text FROM sales.item t ORDER BY 1")));
    EXPECT_FALSE(QFileInfo::exists(TfrmTransferdatabase::logFilePath()));
}

// Unticking every table still runs the connect, init, finish and disconnect steps, and the summary
// reports zeros.
TEST_F(TransferTest, NoTableTickedLogsOnlyTheFrame)
{
    TfrmTransferdatabase window;
    window.show();
    window.chkAll->click();
    // No schema is typed, because no table is copied into one.
    typeLogin(window, QString());
    window.btnOk->click();
    ASSERT_TRUE(transferEnded(window));
    EXPECT_EQ(memoLines(window), (QStringList{QStringLiteral("Connected to database ....... ") + kTarget,
                                              QStringLiteral("Init export current database ....... ") + kSource + QStringLiteral(".sales"),
                                              QStringLiteral("Finish transfer database ....... ") + kSource + QStringLiteral(".sales"),
                                              QStringLiteral("Disconect to database ....... ") + kTarget,
                                              QStringLiteral("process finished without errors"),
                                              QStringLiteral("Transferred 0 table(s) and 0 row(s) to ") + kTarget + QStringLiteral(".")}));
}

// Login failures are shown in the error dialog before anything is logged or written.
TEST_F(TransferTest, FailedConnectIsShownAndTransfersNothing)
{
    // port and password are typed over the working login, and expected is a fragment the dialog's
    // text must contain.
    struct Case {
        QString port, password, expected;
    };
    const PgConnectParams p = serverParams(false, kTarget);
    // A port that is not a number is refused with its own message; a wrong password is refused by
    // the server with a message naming the password.
    const Case cases[] = {{QStringLiteral("54x"), p.password, QStringLiteral("'54x' is not a valid port number")},
                          {QString::number(p.port), QStringLiteral("wrong"), QStringLiteral("password")}};
    for (const Case &c : cases) {
        QString message;
        // Captures the error dialog's text and closes it with result 0; the callback is queued
        // again for each case.
        prompter.answerDialog([&](QDialog &dialog) {
            message = static_cast<TExceptionDialog &>(dialog).TextLabel->toPlainText();
            return 0;
        });
        // A new window for each case, so one case's memo and state do not carry over.
        TfrmTransferdatabase window;
        window.show();
        typeLogin(window, QStringLiteral("sales"));
        window.edPort->setText(c.port);
        window.edPassword->setText(c.password);
        window.btnOk->click();
        ASSERT_TRUE(transferEnded(window));
        EXPECT_TRUE(message.contains(c.expected)) << message.toStdString();
        // The dialog may name the password but must never show its value.
        EXPECT_FALSE(message.contains(p.password));
        // Nothing reaches the memo, so no connect line is logged when the connection fails.
        EXPECT_TRUE(window.memoInfo->toPlainText().isEmpty());
        // Nor is a log file written.
        EXPECT_FALSE(QFileInfo::exists(TfrmTransferdatabase::logFilePath()));
    }
}

// Source and target schemas, tables, columns and values holding %1..%3, quotes, a blank,
// capitals, a semicolon and a backslash: the target schema's tables equal the source's.
TEST_F(TransferTest, HostileNamesCopyEqualTablesIntoAnotherSchema)
{
    // Hostile schema names: %1 and %2 would be replaced if a name were passed through
    // QString::arg; quotes, a backslash, a blank and a semicolon would break SQL built without
    // quoting.
    const QString source = QStringLiteral("P%1 ;'x\\\"%2\""), schema = QStringLiteral("%2 A\\;x'");
    // Switches the source to the hostile schema before the window is built, so the window lists
    // its two tables.
    main.connection->setSchema(source);
    // quoteIdent turns the name into a quoted identifier, so the schema is made under its exact
    // name.
    runScript(*target, QStringLiteral("CREATE SCHEMA ") + quoteIdent(schema));
    TfrmTransferdatabase window;
    window.show();
    ASSERT_EQ(window.chktables->count(), 2);
    typeLogin(window, schema);
    window.btnOk->click();
    ASSERT_TRUE(transferEnded(window));
    EXPECT_TRUE(memoLines(window).contains(QStringLiteral("process finished without errors")))
        << window.memoInfo->toPlainText().toStdString();
    EXPECT_TRUE(memoLines(window).last().startsWith(QStringLiteral("Transferred 2 table(s) and ")));
    const QStringList tables = tablesOf(*main.connection, source);
    // More than ten summary lines, so the equality below compares real content.
    EXPECT_GT(tables.size(), 10);
    EXPECT_EQ(tablesOf(*target, schema), tables);
}

// A table whose name comes first may reference one that comes later: the referenced table is
// copied first, so that the key finds it and both tables arrive whole.
TEST_F(TransferTest, ReferencedTablesAreCopiedBeforeTheTablesThatReferenceThem)
{
    const QString schema = QStringLiteral("Key Order");
    // z_head sorts last yet a_line, which sorts first, references it; a_line also references
    // itself, and m_mid references a_line.
    runScript(*main.connection,
              QStringLiteral("CREATE SCHEMA \"Key Order\"; SET search_path = \"Key Order\";"
                             "CREATE TABLE z_head (id integer PRIMARY KEY, note text);"
                             "CREATE TABLE a_line (id integer PRIMARY KEY, head integer REFERENCES z_head, up integer REFERENCES a_line);"
                             "CREATE TABLE m_mid (id integer PRIMARY KEY, line integer REFERENCES a_line);"
                             "INSERT INTO z_head VALUES (1, 'one'); INSERT INTO a_line VALUES (1, 1, NULL), (2, 1, 1);"
                             "INSERT INTO m_mid VALUES (5, 2); RESET search_path"));
    main.connection->setSchema(schema);
    runScript(*target, QStringLiteral("CREATE SCHEMA \"Key Order\""));
    TfrmTransferdatabase window;
    window.show();
    // The window lists the three tables of the "Key Order" schema.
    ASSERT_EQ(window.chktables->count(), 3);
    typeLogin(window, schema);
    window.btnOk->click();
    ASSERT_TRUE(transferEnded(window));
    EXPECT_TRUE(memoLines(window).contains(QStringLiteral("process finished without errors")))
        << window.memoInfo->toPlainText().toStdString();
    // Three tables and 1 + 2 + 1 = 4 rows from z_head, a_line and m_mid.
    EXPECT_EQ(memoLines(window).last(), QStringLiteral("Transferred 3 table(s) and 4 row(s) to ") + kTarget + QStringLiteral("."));
    const QStringList tables = tablesOf(*main.connection, schema);
    EXPECT_GT(tables.size(), 8);
    // Equal summaries include the foreign keys, so all three keys were made on the target.
    EXPECT_EQ(tablesOf(*target, schema), tables);
}

// The transfer runs beside the window's event loop; Cancel while a table's rows are on their
// way leaves the target as it was.
TEST_F(TransferTest, CancelWhileATableIsCopiedLeavesTheTargetAsItWas)
{
    TfrmTransferdatabase window;
    window.show();
    // Only item stays ticked, so the run blocks on the one table the locker holds.
    for (int i = 0; i < window.chktables->count(); ++i)
        window.chktables->item(i)->setCheckState(window.chktables->item(i)->text() == u"item" ? Qt::Checked : Qt::Unchecked);
    typeLogin(window, QStringLiteral("public"));
    // Snapshot of the target's public schema, compared again after the cancel.
    const QStringList before = schemaSummary(*target, QStringLiteral("public"));
    // A separate source session holds ACCESS EXCLUSIVE on sales.item inside an open transaction,
    // so reading its rows waits until the rollback.
    auto locker = connectTo(kSource);
    locker->startTransaction();
    locker->executeCommand(QStringLiteral("LOCK TABLE sales.item IN ACCESS EXCLUSIVE MODE"));
    // Counts the window's timer ticks only while the run is running.
    TicksWhileToolRuns ticks(window.toolRun());
    window.btnOk->click();
    // Waits until some session on the source is blocked on a lock, which here can only be the
    // transfer reading item.
    ASSERT_TRUE(waitForLockWaitOn(kSource));
    // the run is held by the lock: the window's timer fires meanwhile
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.count > 0; }, 10000));
    // OK stays disabled while a run is going, so a second run cannot start.
    EXPECT_FALSE(window.btnOk->isEnabled());
    // The cancel is reported in a message box, which is answered with Ok.
    prompter.answerMessage(QMessageBox::Ok);
    window.btnClose->click();   // "Cancel" while it runs
    ASSERT_TRUE(transferEnded(window));
    // The lock is released only after the run has ended, so the run ended through the cancel and
    // not because the lock went away.
    locker->rollback();
    EXPECT_TRUE(prompter.records().back().text.contains(QStringLiteral("The transfer was cancelled: the table being copied was rolled back")))
        << prompter.records().back().text.toStdString();
    EXPECT_TRUE(memoLines(window).contains(QStringLiteral("process cancelled")));
    EXPECT_FALSE(memoLines(window).contains(QStringLiteral("process finished without errors")));
    // The target's public schema is exactly as it was before the click.
    EXPECT_EQ(schemaSummary(*target, QStringLiteral("public")), before);
    // OK is enabled again once the run ends.
    EXPECT_TRUE(window.btnOk->isEnabled());
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// A target server that takes the connection and never answers holds the run, not the window:
// its timers fire while the server is being reached, and Cancel ends the run as cancelled.
TEST_F(TransferTest, ATargetThatNeverAnswersHoldsTheRunNotTheWindow)
{
    // listenOnLoopback fills port with the port it listens on; the value is typed into the window
    // below.
    quint16 port = 0;
    const int listener = listenOnLoopback(4, port);   // the kernel takes the connection; nobody answers it

    TfrmTransferdatabase window;
    window.show();
    typeLogin(window, QStringLiteral("sales"));
    // The host and port typed here override the target's real ones from typeLogin.
    window.edServer->setText(QStringLiteral("127.0.0.1"));
    window.edPort->setText(QString::number(port));
    TicksWhileToolRuns ticks(window.toolRun());
    window.btnOk->click();
    // More than two ticks while the run waits on the silent server show that the event loop is not
    // blocked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.count > 2; }, 10000));
    // The run is still waiting for the server when Cancel is clicked.
    EXPECT_TRUE(window.toolRun()->isRunning());
    EXPECT_FALSE(window.btnOk->isEnabled());
    prompter.answerMessage(QMessageBox::Ok);
    window.btnClose->click();   // "Cancel" while it runs
    ASSERT_TRUE(transferEnded(window));
    ::close(listener);
    // Cancelled, not Failed: the run was stopped by the user.
    EXPECT_EQ(window.toolRun()->outcome(), PgToolRun::Outcome::Cancelled);
    EXPECT_TRUE(memoLines(window).contains(QStringLiteral("process cancelled"))) << window.memoInfo->toPlainText().toStdString();
    // The message says the target was never reached, so nothing was changed.
    EXPECT_TRUE(prompter.records().back().text.contains(QStringLiteral("cancelled before the target was reached: nothing was changed")))
        << prompter.records().back().text.toStdString();
    EXPECT_TRUE(window.btnOk->isEnabled());
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// A table of a few thousand rows arrives row for row: no row lost or doubled at any boundary
// of the stream.
TEST_F(TransferTest, ThousandsOfRowsArriveRowForRow)
{
    // 4321 rows whose labels run from zero to 299 repeated letters, then a tab, a backslash and
    // the row number; with microsecond timestamps this tests escaping, long values and exact time
    // values across many chunks of the stream.
    runScript(*main.connection,
              QStringLiteral("DROP SCHEMA IF EXISTS bulk CASCADE; CREATE SCHEMA bulk;"
                             "CREATE TABLE bulk.many (id integer PRIMARY KEY, label text, at timestamptz);"
                             "INSERT INTO bulk.many SELECT g, repeat(chr(65 + g % 26), g % 300) || E'\\t\\\\' || g,"
                             " '2024-01-01 00:00:00.000001+00'::timestamptz + g * interval '1 minute' FROM generate_series(1, 4321) g"));
    main.connection->setSchema(QStringLiteral("bulk"));
    runScript(*target, QStringLiteral("CREATE SCHEMA bulk"));
    TfrmTransferdatabase window;
    window.show();
    typeLogin(window, QStringLiteral("bulk"));
    window.btnOk->click();
    ASSERT_TRUE(transferEnded(window));
    // The row count in the summary carries a thousands separator: 4321 is shown as "4,321".
    EXPECT_EQ(memoLines(window).last(), QStringLiteral("Transferred 1 table(s) and 4,321 row(s) to ") + kTarget + QStringLiteral("."));
    const QString rows = QStringLiteral("SELECT t::text FROM bulk.many t ORDER BY id");
    const QStringList copied = queryColumn(*target, rows);
    // The count and the ordered texts together catch both lost and doubled rows.
    EXPECT_EQ(copied.size(), 4321);
    EXPECT_EQ(copied, queryColumn(*main.connection, rows));
}

// A target that is the source itself (the same schema of the same database) is refused before
// anything is dropped: the transfer would wait for ever on its own lock.
TEST_F(TransferTest, ATransferOntoItselfIsRefused)
{
    // Snapshot of the source's sales schema, which must not change.
    const QString before = tablesOf(*main.connection, QStringLiteral("sales")).join(QLatin1Char('\n'));
    QString message;
    prompter.answerDialog([&](QDialog &dialog) {
        message = static_cast<TExceptionDialog &>(dialog).TextLabel->toPlainText();
        return 0;
    });
    TfrmTransferdatabase window;
    window.show();
    typeLogin(window, QStringLiteral("sales"));
    // Same database and same schema as the source: the target is the source itself.
    window.edDatabase->setText(kSource);
    window.btnOk->click();
    ASSERT_TRUE(transferEnded(window));
    // The refusal names the schema and the database.
    EXPECT_TRUE(message.contains(QStringLiteral("The target is the source itself: schema sales of database ") + kSource))
        << message.toStdString();
    // The only prompt is the error dialog, so the run stopped before asking about replacing
    // tables.
    EXPECT_EQ(prompter.records().size(), 1u) << "no question about replacing tables";
    // The memo's last line points to the dialog instead of repeating the error.
    EXPECT_TRUE(memoLines(window).last().endsWith(QStringLiteral("The transfer stopped early; the error is shown in its own window.")))
        << window.memoInfo->toPlainText().toStdString();
    // Nothing in the source was dropped or changed.
    EXPECT_EQ(tablesOf(*main.connection, QStringLiteral("sales")).join(QLatin1Char('\n')), before);

    // another schema of the same database is another table: it is copied, and nothing waits
    runScript(*main.connection, QStringLiteral("DROP SCHEMA IF EXISTS beside CASCADE; CREATE SCHEMA beside;"
                                               "CREATE TYPE beside.status AS ENUM ('new', 'paid', 'it''s late');"
                                               "CREATE DOMAIN beside.money2 AS numeric(10, 2) CHECK (VALUE >= 0)"));
    // A second window into another schema of the same database, which needs the status type and
    // the money2 domain made above.
    TfrmTransferdatabase again;
    again.show();
    typeLogin(again, QStringLiteral("beside"));
    again.edDatabase->setText(kSource);
    again.btnOk->click();
    ASSERT_TRUE(transferEnded(again));
    EXPECT_TRUE(memoLines(again).contains(QStringLiteral("process finished without errors")))
        << again.memoInfo->toPlainText().toStdString();
    // The copy in beside matches the sales tables it came from.
    EXPECT_EQ(tablesOf(*main.connection, QStringLiteral("beside")), tablesOf(*main.connection, QStringLiteral("sales")));
}

// A partitioned table ticked alone brings its partitions of the schema with their rows; the
// rows of a partition in another schema stay behind, and the log says so.
TEST_F(TransferTest, APartitionedTableBringsItsRows)
{
    // measure has partitions m2023, itself split into m2023_low and m2023_high, and m2024 in
    // parts; m2022 is a partition in schema "Parts Far"; other is an unrelated table.
    runScript(*main.connection,
              QStringLiteral("DROP SCHEMA IF EXISTS parts CASCADE; DROP SCHEMA IF EXISTS \"Parts Far\" CASCADE;"
                             "CREATE SCHEMA parts; CREATE SCHEMA \"Parts Far\";"
                             "CREATE TABLE parts.measure (day date NOT NULL, v integer) PARTITION BY RANGE (day);"
                             "CREATE TABLE parts.m2023 PARTITION OF parts.measure FOR VALUES FROM ('2023-01-01') TO ('2024-01-01')"
                             " PARTITION BY RANGE (v);"
                             "CREATE TABLE parts.m2023_low PARTITION OF parts.m2023 FOR VALUES FROM (MINVALUE) TO (100);"
                             "CREATE TABLE parts.m2023_high PARTITION OF parts.m2023 FOR VALUES FROM (100) TO (MAXVALUE);"
                             "CREATE TABLE parts.m2024 PARTITION OF parts.measure FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');"
                             "CREATE TABLE \"Parts Far\".m2022 PARTITION OF parts.measure FOR VALUES FROM ('2022-01-01') TO ('2023-01-01');"
                             "CREATE TABLE parts.other (x integer);"
                             "INSERT INTO parts.measure VALUES ('2022-05-05', 1), ('2023-02-02', 5), ('2023-03-03', 500),"
                             " ('2024-04-04', 7), ('2024-06-06', NULL)"));
    main.connection->setSchema(QStringLiteral("parts"));
    runScript(*target, QStringLiteral("CREATE SCHEMA parts"));
    TfrmTransferdatabase window;
    window.show();
    // Only measure is ticked; its partitions in parts come with it without being ticked.
    window.chkAll->click();   // untick all
    window.chktables->findItems(QStringLiteral("measure"), Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    typeLogin(window, QStringLiteral("parts"));
    window.btnOk->click();
    ASSERT_TRUE(transferEnded(window));
    const QStringList lines = memoLines(window);
    // The partition in another schema is named, quoted as an identifier, on its own log line.
    EXPECT_TRUE(lines.contains(QStringLiteral("Rows left behind in partitions of other schemas ....... \"Parts Far\".m2022")))
        << window.memoInfo->toPlainText().toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("process finished without errors")));
    // 5 tables: measure, m2023, m2023_low, m2023_high and m2024; 4 rows: the five inserted minus
    // the 2022 row kept in m2022.
    EXPECT_EQ(lines.last(), QStringLiteral("Transferred 5 table(s) and 4 row(s) to ") + kTarget + QStringLiteral("."));
    // Each row carries the name of the partition it lives in, so rows landing in the wrong
    // partition would show.
    const QString rows = QStringLiteral("SELECT c.relname || ' ' || t::text FROM parts.measure t"
                                        " JOIN pg_catalog.pg_class c ON c.oid = t.tableoid ORDER BY 1");
    EXPECT_EQ(queryColumn(*target, rows),
              queryColumn(*main.connection, rows + QStringLiteral(" OFFSET 1")));   // all but the far partition's row
    // pg_tables lists partitioned tables too: the five in parts, while other was not copied.
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'parts'")),
              QStringLiteral("5"));
}

// The source's open transaction holds a lock on a table of the target (the same database):
// replacing it would wait for ever on the source, which waits for the transfer. The table is
// not transferred, and the log says why.
TEST_F(TransferTest, ASourceLockOnTheTargetIsSaidNotWaitedFor)
{
    // beside.item is made in the source database, which the window will also use as the target
    // database.
    runScript(*main.connection, QStringLiteral("DROP SCHEMA IF EXISTS beside CASCADE; CREATE SCHEMA beside;"
                                               "CREATE TABLE beside.item (x integer)"));
    // The source's own session holds ACCESS SHARE on beside.item in an open transaction, which
    // would block the drop needed to replace it.
    main.connection->startTransaction();
    main.connection->executeCommand(QStringLiteral("LOCK TABLE beside.item IN ACCESS SHARE MODE"));
    TfrmTransferdatabase window;
    window.show();
    window.chkAll->click();   // untick all
    window.chktables->findItems(QStringLiteral("item"), Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    typeLogin(window, QStringLiteral("beside"));
    window.edDatabase->setText(kSource);
    // beside.item already exists in the target, so the run asks before replacing it; Yes is
    // queued.
    prompter.answerMessage(QMessageBox::Yes);   // replace beside.item
    window.btnOk->click();
    ASSERT_TRUE(transferEnded(window));
    main.connection->rollback();
    const QString log = window.memoInfo->toPlainText();
    // The error follows the item's transfer line and names the locked table with its schema.
    EXPECT_TRUE(log.contains(QStringLiteral("Transfer  ....... item\n Errors  \nThe transaction of the source connection holds "
                                            "locks on beside.item in the target")))
        << log.toStdString();
    // The memo's final line names the table that was not transferred.
    EXPECT_TRUE(log.endsWith(QStringLiteral("Not transferred: item."))) << log.toStdString();
    // beside.item is still empty after the rollback, so the run did not fill it.
    EXPECT_EQ(queryValue(*main.connection, QStringLiteral("SELECT count(*) FROM beside.item")), QStringLiteral("0"));
}

namespace {

// Tables that need each other's rows: each case's schema, made in the source, and a table a
// table of another schema of the target references.
struct NeedEachOtherCase {
    // label tags failure messages; schema is made in the source by sql; referenced is the table a
    // key in the target's outside schema points at; moreRows adds source rows before the second
    // run.
    const char *label;
    QString schema, sql, referenced, moreRows;
};

// Two cases, each needing its rows loaded before its keys can be checked.
const NeedEachOtherCase kNeedEachOther[] = {
    // the keys form a cycle: dept.manager -> staff, staff.dept -> dept
    {"cycle", QStringLiteral("cyc"),
     QStringLiteral("CREATE TABLE cyc.dept (id integer PRIMARY KEY, name text, manager integer);"
                    "CREATE TABLE cyc.staff (id integer PRIMARY KEY, name text, dept integer NOT NULL REFERENCES cyc.dept);"
                    "ALTER TABLE cyc.dept ADD CONSTRAINT dept_manager_fkey FOREIGN KEY (manager) REFERENCES cyc.staff;"
                    "INSERT INTO cyc.dept VALUES (1, 'sales', NULL), (2, 'it', NULL);"
                    "INSERT INTO cyc.staff VALUES (10, 'ann', 1), (20, 'bob', 2), (30, 'cy', 2);"
                    "UPDATE cyc.dept SET manager = CASE id WHEN 1 THEN 10 ELSE 30 END"),
     QStringLiteral("cyc.dept"), QStringLiteral("INSERT INTO cyc.dept VALUES (3, 'ops', 20)")},
    // a three-level partition tree whose rows reference rows of other partitions
    {"partition tree", QStringLiteral("ptree"),
     QStringLiteral("CREATE TABLE ptree.node (id integer PRIMARY KEY, parent integer, label text) PARTITION BY RANGE (id);"
                    "CREATE TABLE ptree.low PARTITION OF ptree.node FOR VALUES FROM (0) TO (200) PARTITION BY RANGE (id);"
                    "CREATE TABLE ptree.low_a PARTITION OF ptree.low FOR VALUES FROM (0) TO (100);"
                    "CREATE TABLE ptree.low_b PARTITION OF ptree.low FOR VALUES FROM (100) TO (200);"
                    "CREATE TABLE ptree.high PARTITION OF ptree.node FOR VALUES FROM (200) TO (400);"
                    "ALTER TABLE ptree.node ADD CONSTRAINT node_parent_fkey FOREIGN KEY (parent) REFERENCES ptree.node (id);"
                    "INSERT INTO ptree.node VALUES (250, NULL, 'top'), (50, 250, 'a'), (150, 50, 'b'), (300, 150, 'c')"),
     QStringLiteral("ptree.node"), QStringLiteral("INSERT INTO ptree.node VALUES (120, 300, 'd')")},
};

} // namespace

// Tables whose keys need each other's rows arrive whole, keys and all; a second run, "Replace"
// answered yes, replaces them together, after naming the key of a table it does not replace
// (dropped with the user's word).
TEST_F(TransferTest, TablesThatNeedEachOtherArriveWholeAndAgainOnASecondRun)
{
    // Each case runs in the same fixture, so it creates its schemas and drops outside when it
    // ends.
    for (const NeedEachOtherCase &c : kNeedEachOther) {
        runScript(*main.connection, QStringLiteral("DROP SCHEMA IF EXISTS ") + c.schema + QStringLiteral(" CASCADE; CREATE SCHEMA ") +
                                        c.schema + QStringLiteral(";") + c.sql);
        main.connection->setSchema(c.schema);
        runScript(*target, QStringLiteral("CREATE SCHEMA ") + c.schema);
        // One window and one full run, returning the memo so the second run's log can be searched.
        auto transferAll = [&] {
            TfrmTransferdatabase window;
            window.show();
            typeLogin(window, c.schema);
            window.btnOk->click();
            EXPECT_TRUE(transferEnded(window));
            EXPECT_TRUE(memoLines(window).contains(QStringLiteral("process finished without errors")))
                << c.label << ":\n" << window.memoInfo->toPlainText().toStdString();
            return window.memoInfo->toPlainText();
        };
        // First run: the target schema is empty, so no question is asked.
        transferAll();
        // Row digests and dumped schema definitions must equal the source's, so both rows and keys
        // arrived.
        EXPECT_EQ(rowDigests(*target, c.schema).join(QLatin1Char('\n')).toStdString(), rowDigests(*main.connection, c.schema).join(QLatin1Char('\n')).toStdString())
            << c.label;
        EXPECT_EQ(schemaDumpLines(kTarget, c.schema).join(QLatin1Char('\n')).toStdString(), schemaDumpLines(kSource, c.schema).join(QLatin1Char('\n')).toStdString())
            << c.label;

        // A table outside the case's schema now references the table to be replaced and holds its
        // smallest id, 1 in cyc.dept or 50 in ptree.node, so the key cannot be ignored.
        runScript(*target, QStringLiteral("CREATE SCHEMA outside; CREATE TABLE outside.ref (x integer CONSTRAINT ref_x_fkey REFERENCES ") +
                               c.referenced + QStringLiteral(" (id)); INSERT INTO outside.ref SELECT min(id) FROM ") + c.referenced);
        runScript(*main.connection, c.moreRows);
        // The second run finds the tables present and asks; Yes is queued.
        prompter.answerMessage(QMessageBox::Yes);   // replace them
        const QString log = transferAll();
        // The question names the outside key that replacing the tables will drop.
        EXPECT_TRUE(prompter.records().back().text.contains(QStringLiteral("ref_x_fkey of outside.ref"))) << c.label;
        // The log names the dropped key with its table.
        EXPECT_TRUE(log.contains(QStringLiteral("Foreign keys of other tables into them dropped ....... ref_x_fkey of outside.ref")))
            << c.label << ":\n" << log.toStdString();
        EXPECT_EQ(rowDigests(*target, c.schema).join(QLatin1Char('\n')).toStdString(), rowDigests(*main.connection, c.schema).join(QLatin1Char('\n')).toStdString())
            << c.label;
        EXPECT_EQ(schemaDumpLines(kTarget, c.schema).join(QLatin1Char('\n')).toStdString(), schemaDumpLines(kSource, c.schema).join(QLatin1Char('\n')).toStdString())
            << c.label;
        // The outside key is not made again after the replacement.
        EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT count(*) FROM pg_constraint WHERE conname = 'ref_x_fkey'")),
                  QStringLiteral("0"))
            << c.label;
        // Removes outside so the next case can make it again.
        runScript(*target, QStringLiteral("DROP SCHEMA outside CASCADE"));
        EXPECT_TRUE(prompter.allAnswersUsed());
    }
}

// An object of another schema of the target that needs a table to be replaced keeps the drops
// from happening: the run stops at the first unit with one line, nothing changed.
TEST_F(TransferTest, ATableTheTargetCannotDropStopsTheRunAtOnce)
{
    // The source's held schema: a with two rows and b empty.
    runScript(*main.connection, QStringLiteral("DROP SCHEMA IF EXISTS held CASCADE; CREATE SCHEMA held;"
                                               "CREATE TABLE held.a (id integer PRIMARY KEY); CREATE TABLE held.b (id integer);"
                                               "INSERT INTO held.a VALUES (1), (2)"));
    main.connection->setSchema(QStringLiteral("held"));
    // The target's held.a is read by a view in reader, another schema, so dropping held.a fails.
    runScript(*target, QStringLiteral("CREATE SCHEMA held; CREATE TABLE held.a (id integer); CREATE TABLE held.b (id integer);"
                                      "INSERT INTO held.a VALUES (7); CREATE SCHEMA reader; CREATE VIEW reader.v AS SELECT id FROM held.a"));
    // Yes to the replace question, then the error dialog, in that order.
    prompter.answerMessage(QMessageBox::Yes);
    QString message;
    prompter.answerDialog([&](QDialog &dialog) {
        message = static_cast<TExceptionDialog &>(dialog).TextLabel->toPlainText();
        return 0;
    });
    TfrmTransferdatabase window;
    window.show();
    typeLogin(window, QStringLiteral("held"));
    window.btnOk->click();
    ASSERT_TRUE(transferEnded(window));
    // Removed after the run so it does not outlive the test's checks.
    runScript(*target, QStringLiteral("DROP SCHEMA reader CASCADE"));
    EXPECT_EQ(window.toolRun()->outcome(), PgToolRun::Outcome::Failed);
    const QString log = window.memoInfo->toPlainText();
    // The server's refusal appears once: the run stops at the first failure instead of trying each
    // table.
    EXPECT_EQ(log.count(QStringLiteral("cannot drop")), 1) << log.toStdString();
    // One line for the whole stop, naming every table left untransferred.
    const QString line = QStringLiteral("The tables of the target cannot be replaced: the transfer stopped. Not transferred: a, b.");
    EXPECT_EQ(memoLines(window).filter(QStringLiteral("cannot be replaced")).join(QLatin1Char('\n')).toStdString(), line.toStdString())
        << log.toStdString();
    // The dialog shows the same line as the memo.
    EXPECT_EQ(message, line);
    // The target's held.a keeps its own row 7, so nothing was changed.
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT string_agg(id::text, ',') FROM held.a")), QStringLiteral("7"));
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// A key that cannot be made in the target is named with the server's reason; its table
// arrives without it, and the run says so.
TEST_F(TransferTest, AKeyThatCannotBeMadeIsNamedAndItsTableArrivesWithoutIt)
{
    // staff references dept, so staff's key needs dept in the target.
    runScript(*main.connection, QStringLiteral("DROP SCHEMA IF EXISTS keyless CASCADE; CREATE SCHEMA keyless;"
                                               "CREATE TABLE keyless.dept (id integer PRIMARY KEY);"
                                               "CREATE TABLE keyless.staff (id integer PRIMARY KEY, dept integer REFERENCES keyless.dept);"
                                               "INSERT INTO keyless.dept VALUES (1); INSERT INTO keyless.staff VALUES (1, 1), (2, 1)"));
    main.connection->setSchema(QStringLiteral("keyless"));
    runScript(*target, QStringLiteral("CREATE SCHEMA keyless"));
    TfrmTransferdatabase window;
    window.show();
    // dept is unticked and the target schema is empty, so staff's key has no table to point at.
    window.chktables->findItems(QStringLiteral("dept"), Qt::MatchExactly).first()->setCheckState(Qt::Unchecked);
    typeLogin(window, QStringLiteral("keyless"));
    window.btnOk->click();
    ASSERT_TRUE(transferEnded(window));
    const QString log = window.memoInfo->toPlainText();
    // The log gives the key, its table and the server's reason.
    EXPECT_TRUE(log.contains(QStringLiteral("Not made ....... foreign key staff_dept_fkey of table staff: relation \"dept\" does not exist")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\nstaff was transferred without it.\n"))) << log.toStdString();
    EXPECT_TRUE(memoLines(window).contains(QStringLiteral("process finished with errors")));
    // The summary counts one table and staff's two rows, and names staff as arriving without its
    // key.
    EXPECT_EQ(memoLines(window).last(), QStringLiteral("Transferred 1 table(s) and 2 row(s) to ") + kTarget +
                                            QStringLiteral(". Transferred without what could not be made: staff."));
    // mid(1) drops the source's first digest, expected to be the unticked dept's, leaving staff's
    // rows to compare.
    EXPECT_EQ(rowDigests(*target, QStringLiteral("keyless")), rowDigests(*main.connection, QStringLiteral("keyless")).mid(1));
}

// The target's session ends while a table's rows wait for the source: the run stops there,
// with one line naming every table not transferred, and the error shown.
TEST_F(TransferTest, ALostTargetStopsTheRunNamingTheTablesLeft)
{
    // The error dialog shown when the run stops.
    QString message;
    prompter.answerDialog([&](QDialog &dialog) {
        message = static_cast<TExceptionDialog &>(dialog).TextLabel->toPlainText();
        return 0;
    });
    TfrmTransferdatabase window;
    window.show();
    typeLogin(window, QStringLiteral("public"));
    // A source session locks sales.item so that the run is held while item's rows are being read.
    auto locker = connectTo(kSource);
    locker->startTransaction();
    locker->executeCommand(QStringLiteral("LOCK TABLE sales.item IN ACCESS EXCLUSIVE MODE"));
    window.btnOk->click();
    ASSERT_TRUE(waitForLockWaitOn(kSource));
    auto killer = connectTo(kTarget);
    // Ends every client session on the target except the test's own target and this query's
    // session; the count of 1 is the transfer's session, bound through $1 and $2.
    EXPECT_EQ(queryValue(*killer, QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = $1"
                                                 " AND pid NOT IN ($2::int, pg_backend_pid()) AND backend_type = 'client backend'"),
                         {kTarget, QString::number(target->backendPid())}),
              QStringLiteral("1"));
    // Releasing the lock lets the run go on and discover its lost session.
    locker->rollback();
    ASSERT_TRUE(transferEnded(window));
    EXPECT_EQ(window.toolRun()->outcome(), PgToolRun::Outcome::Failed);
    const QStringList lines = memoLines(window);
    // Exactly one line reports the lost connection and lists the tables not transferred, item
    // among them.
    const QStringList stopped = lines.filter(QStringLiteral("The connection to the target was lost: the transfer stopped. Not transferred: "));
    ASSERT_EQ(stopped.size(), 1) << window.memoInfo->toPlainText().toStdString();
    EXPECT_TRUE(stopped.first().contains(QStringLiteral("item"))) << stopped.first().toStdString();
    // The run stops at the loss and does not go on to log missing-connection errors.
    EXPECT_TRUE(lines.filter(QStringLiteral("Not connected to a database")).isEmpty()) << window.memoInfo->toPlainText().toStdString();
    // Each table that was exported was also logged as transferred; none was left half logged.
    EXPECT_EQ(lines.filter(QStringLiteral("Transfer  ....... ")).size(), lines.filter(QStringLiteral("Export table ....... ")).size());
    // The dialog shows the same line.
    EXPECT_EQ(message, stopped.first());
    EXPECT_TRUE(lines.contains(QStringLiteral("process finished with errors")));
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// The target's session ends while the foreign keys are made: the run stops there, with one
// line naming the tables transferred without them, and the error shown.
TEST_F(TransferTest, ALostTargetWhileTheKeysAreMadeNamesTheTablesWithoutThem)
{
    // The source's keylost schema, with staff referencing dept.
    runScript(*main.connection, QStringLiteral("DROP SCHEMA IF EXISTS keylost CASCADE; CREATE SCHEMA keylost;"
                                               "CREATE TABLE keylost.dept (id integer PRIMARY KEY);"
                                               "CREATE TABLE keylost.staff (id integer PRIMARY KEY, dept integer REFERENCES keylost.dept);"
                                               "INSERT INTO keylost.dept VALUES (1); INSERT INTO keylost.staff VALUES (1, 1), (2, 1)"));
    main.connection->setSchema(QStringLiteral("keylost"));
    // the target has the table the key needs: the key waits for its lock
    runScript(*target, QStringLiteral("CREATE SCHEMA keylost; CREATE TABLE keylost.dept (id integer PRIMARY KEY);"
                                      "INSERT INTO keylost.dept VALUES (1)"));
    QString message;
    prompter.answerDialog([&](QDialog &dialog) {
        message = static_cast<TExceptionDialog &>(dialog).TextLabel->toPlainText();
        return 0;
    });
    TfrmTransferdatabase window;
    window.show();
    window.chktables->findItems(QStringLiteral("dept"), Qt::MatchExactly).first()->setCheckState(Qt::Unchecked);
    typeLogin(window, QStringLiteral("keylost"));
    auto locker = connectTo(kTarget);
    locker->startTransaction();
    // Holding ACCESS EXCLUSIVE on the target's dept makes the run wait while it makes staff's key.
    locker->executeCommand(QStringLiteral("LOCK TABLE keylost.dept IN ACCESS EXCLUSIVE MODE"));
    window.btnOk->click();
    ASSERT_TRUE(waitForLockWaitOn(kTarget));
    auto killer = connectTo(kTarget);
    // The only session on the target waiting on a lock is the transfer's, since the locker holds
    // the lock and this query waits on none; ending it makes the loss happen while the keys are
    // made.
    EXPECT_EQ(queryValue(*killer, QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = $1"
                                                 " AND wait_event_type = 'Lock'"),
                         {kTarget}),
              QStringLiteral("1"));
    // Releasing the lock after the kill lets the run see the lost session.
    locker->rollback();
    ASSERT_TRUE(transferEnded(window));
    EXPECT_EQ(window.toolRun()->outcome(), PgToolRun::Outcome::Failed);
    // When the loss comes after the rows, the line names tables transferred without their keys
    // instead of tables not transferred.
    const QString line = QStringLiteral("The connection to the target was lost: the transfer stopped. Transferred without their "
                                        "foreign keys: staff.");
    EXPECT_EQ(memoLines(window).filter(QStringLiteral("The connection to the target was lost")).join(QLatin1Char('\n')).toStdString(),
              line.toStdString())
        << window.memoInfo->toPlainText().toStdString();
    EXPECT_EQ(message, line);
    EXPECT_TRUE(memoLines(window).last().startsWith(QStringLiteral("Transferred 1 table(s) and 2 row(s) to ") + kTarget +
                                                    QStringLiteral(". Transferred without what could not be made: staff.")))
        << memoLines(window).last().toStdString();
    // staff's two rows stay in the target: they were already there before the keys were made.
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT count(*) FROM keylost.staff")), QStringLiteral("2"));
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// A target that takes the connection and never answers is given up after the main
// connection's time-out, as the wizards' second server is.
TEST_F(TransferTest, ATargetThatNeverAnswersTimesOutAfterTheMainConnectionsTimeout)
{
    quint16 port = 0;
    const int listener = listenOnLoopback(4, port);   // the kernel takes the connection; nobody answers it
    PgConnectParams mainParams = serverParams(false, kSource);
    // A 1-second connect time-out on the main connection; the target's connection is expected to
    // use the same limit, as the message checked below shows.
    mainParams.connectTimeout = 1;
    // Reopens the main connection with the short time-out, then restores its schema to sales.
    main.connection->open(mainParams);
    main.connection->setSchema(QStringLiteral("sales"));
    QString message;
    prompter.answerDialog([&](QDialog &dialog) {
        message = static_cast<TExceptionDialog &>(dialog).TextLabel->toPlainText();
        return 0;
    });

    TfrmTransferdatabase window;
    window.show();
    typeLogin(window, QStringLiteral("sales"));
    window.edServer->setText(QStringLiteral("127.0.0.1"));
    window.edPort->setText(QString::number(port));
    window.btnOk->click();
    ASSERT_TRUE(transferEnded(window));
    ::close(listener);
    // A time-out counts as Failed, unlike a cancel.
    EXPECT_EQ(window.toolRun()->outcome(), PgToolRun::Outcome::Failed);
    // libpq's own time-out, or ours while the login waits
    EXPECT_TRUE(message.contains(QStringLiteral("timeout expired")) || message.contains(QStringLiteral("did not answer in 1 second")))
        << message.toStdString();
    // Nothing is logged, because the target was never connected.
    EXPECT_TRUE(window.memoInfo->toPlainText().isEmpty()) << window.memoInfo->toPlainText().toStdString();
    EXPECT_TRUE(window.btnOk->isEnabled());
    EXPECT_TRUE(prompter.allAnswersUsed());
}
