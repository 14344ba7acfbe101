// Reindex and table optimisation: the schema and table lists, the option boxes, the
// statements that reach the server, the notices in the log, and a failing table.
#include "support/errordialogs.h"
#include "support/oneconnectionrelay.h"
#include "support/pgtestdb.h"
#include "support/stoppedprocess.h"
#include "support/testenv.h"
#include "tools/formoptimizingtables.h"
#include "tools/formreindex.h"
#include "tools1testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// A run ends from the event loop.
void waitForRun(const TMaintenanceDialog &dialog)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isRunning(); }, 30000));
}

struct MaintenanceFixture : ::testing::Test {
    TempProgramFolders folders;
    Tools1Main main;
    ScriptedPrompter prompter;

    void SetUp() override { main.PgConn->setSchema("maint"); }

    QString fileNode(const QString &relation)
    {
        return main.value("SELECT relfilenode::text FROM pg_class WHERE oid = $1::regclass", {relation});
    }
    QStringList items(QListWidget *list, bool onlyTicked = false)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            if (!onlyTicked || list->item(i)->checkState() == Qt::Checked)
                out << list->item(i)->text();
        return out;
    }
    void untick(QListWidget *list, const QStringList &names)
    {
        for (int i = 0; i < list->count(); ++i)
            if (names.contains(list->item(i)->text()))
                list->item(i)->setCheckState(Qt::Unchecked);
    }
};

TEST_F(MaintenanceFixture, OpensOnTheCurrentSchemaWithEveryTableTicked)
{
    TfrmReindex dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Reindex");
    EXPECT_EQ(dialog.cobodb->currentText(), "maint");
    EXPECT_FALSE(dialog.cobodb->findText("pg_catalog") >= 0);
    const QStringList tables = items(dialog.chktables);
    EXPECT_TRUE(tables.contains("alpha") && tables.contains("odd\"name"));
    EXPECT_EQ(items(dialog.chktables, true), tables);

    // another schema replaces the list, all ticked
    dialog.cobodb->setCurrentIndex(dialog.cobodb->findText("public"));
    EXPECT_EQ(items(dialog.chktables), QStringList({"md_customer", "md_order"}));
    EXPECT_EQ(items(dialog.chktables, true), items(dialog.chktables));
    dialog.chkAll->click();
    EXPECT_TRUE(items(dialog.chktables, true).isEmpty());

    // "System indices" and "All indices" untick everything and lock the list; "Table" ticks again
    dialog.chkAll->click();
    dialog.radiSystem->click();
    EXPECT_FALSE(dialog.chkAll->isChecked());
    EXPECT_FALSE(dialog.chktables->isEnabled());
    EXPECT_TRUE(items(dialog.chktables, true).isEmpty());
    dialog.radiAll->click();   // the box is already clear: nothing changes
    EXPECT_TRUE(items(dialog.chktables, true).isEmpty());
    dialog.radiTables->click();
    EXPECT_TRUE(dialog.chkAll->isChecked());
    EXPECT_TRUE(dialog.chktables->isEnabled());
    EXPECT_EQ(items(dialog.chktables, true), items(dialog.chktables));
}

TEST_F(MaintenanceFixture, NoSchemaIsChosenWhenTheCurrentOneIsNotListed)
{
    main.PgConn->setSchema("pg_catalog");
    TfrmOptimizingTables dialog;
    dialog.show();
    EXPECT_EQ(dialog.cobodb->currentIndex(), -1);
    EXPECT_EQ(dialog.chktables->count(), 0);
}

TEST_F(MaintenanceFixture, ReindexRebuildsTheTickedTablesOnly)
{
    const QString alpha = fileNode("maint.alpha_pkey"), beta = fileNode("maint.beta_pkey"),
                  odd = fileNode("maint.\"odd\"\"name_pkey\"");
    TfrmReindex dialog;
    dialog.show();
    untick(dialog.chktables, {"beta"});
    main.ServerMessages = QStringList({"NOTICE: left over"});
    dialog.btnOk->click();
    waitForRun(dialog);
    EXPECT_NE(fileNode("maint.alpha_pkey"), alpha);
    EXPECT_NE(fileNode("maint.\"odd\"\"name_pkey\""), odd);   // a name with a double quote is one name
    EXPECT_EQ(fileNode("maint.beta_pkey"), beta);
    EXPECT_EQ(dialog.prgrbar->value(), dialog.prgrbar->maximum());
    EXPECT_FALSE(dialog.cxmemolog->toPlainText().contains("left over"));   // cleared before the run
    EXPECT_TRUE(dialog.cxmemolog->toPlainText().endsWith(
        QStringLiteral("Done: REINDEX TABLE on %1 table(s) of maint.").arg(items(dialog.chktables, true).size())))
        << dialog.cxmemolog->toPlainText().toStdString();
    EXPECT_TRUE(dialog.isVisible());   // the dialog stays open
}

TEST_F(MaintenanceFixture, AllIndicesRunsOneStatementOnTheDatabase)
{
    const QString alpha = fileNode("maint.alpha_pkey");
    TfrmReindex dialog;
    dialog.show();
    dialog.radiAll->click();
    dialog.btnOk->click();
    waitForRun(dialog);
    EXPECT_NE(fileNode("maint.alpha_pkey"), alpha);
    EXPECT_EQ(dialog.prgrbar->value(), dialog.prgrbar->maximum());
}

TEST_F(MaintenanceFixture, AFailingTableStopsTheRunWithTheServersMessage)
{
    main.exec("CREATE TABLE maint.doomed (id integer PRIMARY KEY)");
    const QString gamma = fileNode("maint.gamma_pkey");
    TfrmReindex dialog;
    dialog.show();
    untick(dialog.chktables, {"alpha", "beta", "odd\"name", "hidden_from_md"});
    main.exec("DROP TABLE maint.doomed");
    expectErrorDialog(prompter, "doomed");
    dialog.btnOk->click();
    waitForRun(dialog);
    EXPECT_EQ(fileNode("maint.gamma_pkey"), gamma);   // after the failing one: not processed
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(MaintenanceFixture, OptimiseOptionBoxes)
{
    TfrmOptimizingTables dialog;
    EXPECT_EQ(dialog.windowTitle(), "Optimize tables");
    EXPECT_TRUE(dialog.radiAnalyze->isChecked());
    EXPECT_TRUE(dialog.chkverbose->isEnabled());
    EXPECT_FALSE(dialog.chkAnalyze->isEnabled());
    EXPECT_FALSE(dialog.chkFull->isEnabled());
    EXPECT_EQ(dialog.StatementHead(), "ANALYZE ");
    dialog.radiVacuum->click();
    dialog.chkFull->click();
    dialog.chkverbose->click();
    dialog.chkAnalyze->click();
    EXPECT_EQ(dialog.StatementHead(), "VACUUM  FULL VERBOSE ANALYZE");
    dialog.radiAnalyze->click();
    EXPECT_FALSE(dialog.chkFull->isChecked() || dialog.chkAnalyze->isChecked());
    EXPECT_FALSE(dialog.chkFull->isEnabled() || dialog.chkAnalyze->isEnabled());
    EXPECT_EQ(dialog.StatementHead(), "ANALYZE  VERBOSE");
}

TEST_F(MaintenanceFixture, VacuumFullVerboseLogsTheServersNotices)
{
    const QString alpha = fileNode("maint.alpha"), beta = fileNode("maint.beta");
    TfrmOptimizingTables dialog;
    dialog.show();
    untick(dialog.chktables, {"beta"});
    dialog.radiVacuum->click();
    dialog.chkFull->click();
    dialog.chkverbose->click();
    dialog.btnOk->click();
    waitForRun(dialog);
    EXPECT_NE(fileNode("maint.alpha"), alpha);   // FULL rewrote the table
    EXPECT_EQ(fileNode("maint.beta"), beta);
    const QString log = dialog.cxmemolog->toPlainText();
    EXPECT_TRUE(log.contains("INFO: vacuuming \"maint.alpha\"")) << log.toStdString();
    EXPECT_FALSE(log.contains("beta"));
    EXPECT_TRUE(log.endsWith(QStringLiteral("Done: VACUUM FULL VERBOSE on %1 table(s) of maint.")
                                 .arg(items(dialog.chktables, true).size())))
        << log.toStdString();
}

TEST_F(MaintenanceFixture, AnalyzeWithNoTableTickedRunsNothing)
{
    TfrmOptimizingTables dialog;
    dialog.show();
    dialog.chkAll->click();
    dialog.chkverbose->click();
    main.ServerMessages = QStringList({"NOTICE: old"});
    dialog.btnOk->click();
    waitForRun(dialog);
    EXPECT_TRUE(dialog.cxmemolog->toPlainText().isEmpty());
    EXPECT_EQ(dialog.prgrbar->value(), 0);

    dialog.chkAll->click();
    dialog.btnOk->click();
    waitForRun(dialog);
    EXPECT_TRUE(dialog.cxmemolog->toPlainText().contains("analyzing \"maint.alpha\"")) << dialog.cxmemolog->toPlainText().toStdString();
}

TEST_F(MaintenanceFixture, ARunWaitingOnALockIsCancelledAndTheDialogStays)
{
    auto holder = connectTo(main.PgConn->databaseName(), true);
    holder->startTransaction();
    holder->executeCommand("LOCK TABLE maint.alpha IN ACCESS EXCLUSIVE MODE");
    TfrmReindex dialog;
    dialog.show();
    untick(dialog.chktables, {"beta", "odd\"name", "hidden_from_md", "gamma"});
    dialog.btnOk->click();
    ASSERT_TRUE(dialog.isRunning());
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    EXPECT_EQ(dialog.btnClose->text(), "&Cancel");
    ASSERT_TRUE(waitForRunningStatement(main.PgConn->databaseName(), main.PgConn->backendPid(), "REINDEX"));
    dialog.btnClose->click();
    waitForRun(dialog);
    // the cancel the user asked for is no failure: the log says so and no error dialog opens
    EXPECT_TRUE(prompter.records().empty());
    EXPECT_TRUE(dialog.cxmemolog->toPlainText().contains("Cancelled after 0 of 1 statement(s)."))
        << dialog.cxmemolog->toPlainText().toStdString();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.btnClose->text(), "&Close");
    EXPECT_TRUE(dialog.btnOk->isEnabled());
    holder->rollback();
    EXPECT_EQ(main.value("SELECT 1"), "1");   // the main connection is usable again
}

// Over a relay that carries one connection only, libpq's cancel request cannot reach the server:
// the user is told, and the run goes on until the server ends it.
TEST_F(MaintenanceFixture, ACancelThatCannotReachTheServerIsShown)
{
    const QString database = main.PgConn->databaseName();
    auto holder = connectTo(database, true);
    holder->startTransaction();
    holder->executeCommand("LOCK TABLE maint.alpha IN ACCESS EXCLUSIVE MODE");
    OneConnectionRelay relay(pgServer().port);
    PgConnection relayed;
    relayed.open(paramsThrough(relay, database));
    relayed.setSchema("maint");
    PgConnection *own = main.PgConn;
    main.PgConn = &relayed;
    {
        TfrmReindex dialog;
        dialog.show();
        untick(dialog.chktables, {"beta", "odd\"name", "hidden_from_md", "gamma"});
        dialog.btnOk->click();
        ASSERT_TRUE(waitForRunningStatement(database, relayed.backendPid(), "REINDEX"));
        expectErrorDialog(prompter, QStringLiteral("The cancel request could not be sent"));
        dialog.btnClose->click();
        // the request goes out on a thread of its own; its failure is told when it is known
        ASSERT_TRUE(QTest::qWaitFor([&] { return prompter.allAnswersUsed(); }, 30000));
        EXPECT_TRUE(dialog.isRunning());
        holder->rollback();   // the lock goes: the statement ends on its own
        waitForRun(dialog);
    }
    main.PgConn = own;
}

// A server that does not act on the cancel (the statement's backend or the postmaster stopped):
// once a cancel was asked, Cancel, Esc or closing the dialog ask whether to drop the connection.
// Yes drops it at once and closes the dialog; No keeps waiting, and the run ends once the
// server goes on. Nothing waits on the server meanwhile: the event loop keeps running.
TEST_F(MaintenanceFixture, ASecondCancelOffersToDropAConnectionWhoseServerDoesNotStopTheStatement)
{
    enum class Stopped { Backend, Postmaster };
    enum class Leave { CancelButton, Esc, CloseButton };
    struct Case {
        const char *name;
        Stopped stopped;
        Leave leave;
        QMessageBox::StandardButton answer;
    };
    const Case cases[] = {
        {"backend stopped, Cancel, drop", Stopped::Backend, Leave::CancelButton, QMessageBox::Yes},
        {"postmaster stopped, the X, drop", Stopped::Postmaster, Leave::CloseButton, QMessageBox::Yes},
        {"backend stopped, Esc, keep waiting", Stopped::Backend, Leave::Esc, QMessageBox::No},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tools1Main session;   // a main connection of its own: a dropped one is gone for good
        session.connection->setSchema("maint");
        const QString database = session.PgConn->databaseName();
        const int backend = session.PgConn->backendPid();
        auto holder = connectTo(database, true);
        holder->startTransaction();
        holder->executeCommand("LOCK TABLE maint.alpha IN ACCESS EXCLUSIVE MODE");
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(5);

        TfrmReindex dialog;
        dialog.show();
        untick(dialog.chktables, {"beta", "odd\"name", "hidden_from_md", "gamma"});
        dialog.btnOk->click();
        ASSERT_TRUE(waitForLockWait(*holder, backend));
        StoppedProcess quiet(c.stopped == Stopped::Backend ? backend : postmasterPid(*holder), std::chrono::seconds(30));
        ASSERT_TRUE(quiet.stopped());
        dialog.btnClose->click();   // the cancel nobody acts on
        const int ticksAtCancel = ticks;
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > ticksAtCancel + 3; }, 10000));
        ASSERT_TRUE(dialog.isRunning());
        if (c.stopped == Stopped::Backend) {   // the postmaster took the request: the log says it went
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return dialog.cxmemolog->toPlainText().contains("The cancel request was sent; waiting for the server"); },
                10000))
                << dialog.cxmemolog->toPlainText().toStdString();
        }

        prompter.answerMessage(c.answer);
        if (c.leave == Leave::CancelButton)
            dialog.btnClose->click();
        else if (c.leave == Leave::Esc)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
        EXPECT_FALSE(quiet.rescued()) << "the window waited on the quiet server";
        ASSERT_FALSE(prompter.records().empty());
        const PromptRecord question = prompter.records().back();
        EXPECT_EQ(question.text, QStringLiteral("The server has not stopped the statement.\n"
                                                "Drop the connection to the database? Any open transaction is rolled back; the statement "
                                                "may still complete if the server goes on."));
        EXPECT_EQ(question.defaultButton, QMessageBox::No);
        const int ticksAtAnswer = ticks;
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > ticksAtAnswer + 3; }, 10000));

        if (c.answer == QMessageBox::Yes) {
            EXPECT_FALSE(dialog.isRunning());
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_FALSE(session.PgConn->isConnected());
            EXPECT_FALSE(session.PgConn->isBusy());
            quiet.resume();
            // the server sees the dropped connection: the backend takes the cancel and ends
            EXPECT_TRUE(waitForBackendGone(*holder, backend));
            holder->rollback();
        } else {
            EXPECT_TRUE(dialog.isRunning());
            EXPECT_TRUE(dialog.isVisible());
            quiet.resume();   // the cancel that reached the backend now stops the statement
            waitForRun(dialog);
            holder->rollback();
            EXPECT_TRUE(dialog.cxmemolog->toPlainText().contains("Cancelled after 0 of 1 statement(s)."))
                << dialog.cxmemolog->toPlainText().toStdString();
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(session.value("SELECT 1"), "1");
        }
        EXPECT_TRUE(prompter.allAnswersUsed());
        prompter.clearRecords();
    }
}

} // namespace

namespace {

// Every relation of the schema with its file node, one line each.
QStringList fileNodes(Tools1Main &main, const QString &schema)
{
    return queryColumn(*main.connection,
                       "SELECT c.relname || ' ' || c.relfilenode FROM pg_class c JOIN pg_namespace n ON n.oid = "
                       "c.relnamespace WHERE n.nspname = $1 AND c.relkind IN ('r', 'i') ORDER BY c.relname COLLATE \"C\"",
                       {schema});
}

} // namespace

// Names holding %1..%3, quotes, a blank, capitals, a semicolon and a backslash: reindex and
// VACUUM FULL rewrite exactly the relations of the ticked tables (all file nodes compared).
TEST_F(MaintenanceFixture, HostileNamesRewriteExactlyTheTickedTables)
{
    const QString schema = "M%1 ;'x\\";
    struct Case {
        const char *name;
        bool vacuumFull;         // else reindex
        QStringList rewritten;   // relations whose file node changes
    };
    const std::vector<Case> cases = {
        {"reindex", false, {"%1_pkey", "%3 i", "T%2 \"q\"_pkey"}},
        {"vacuum full", true, {"%1", "%1_pkey", "%3 i", "T%2 \"q\"", "T%2 \"q\"_pkey"}},
    };
    main.PgConn->setSchema(schema);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = fileNodes(main, schema);
        ASSERT_EQ(before.size(), 7);
        TfrmReindex reindex;
        TfrmOptimizingTables optimise;
        if (c.vacuumFull)
            optimise.show();
        else
            reindex.show();
        QListWidget *tables = c.vacuumFull ? optimise.chktables : reindex.chktables;
        EXPECT_EQ(items(tables), QStringList({"%1", "%2", "T%2 \"q\""}));
        untick(tables, {"%2"});
        if (c.vacuumFull) {
            optimise.radiVacuum->click();
            optimise.chkFull->click();
            optimise.btnOk->click();
            waitForRun(optimise);
        } else {
            reindex.btnOk->click();
            waitForRun(reindex);
        }
        const QStringList after = fileNodes(main, schema);
        ASSERT_EQ(after.size(), before.size());
        QStringList changed;
        for (int i = 0; i < before.size(); ++i)
            if (after.at(i) != before.at(i))
                changed << before.at(i).left(before.at(i).lastIndexOf(' '));
        EXPECT_EQ(changed, c.rewritten);
    }
    EXPECT_TRUE(prompter.allAnswersUsed());
}
