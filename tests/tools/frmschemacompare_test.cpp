/*
 * Drives the schema-compare wizard window end to end against a pair of PostgreSQL databases and
 * against script files, then checks the script, summary tree, log, prompts and the target's
 * catalog and rows. Each test steps the wizard with next, back and finish, waits with toolRunEnded
 * for the window's run to end, and only then reads the results. A ScriptedPrompter declared first
 * in each test is destroyed last, after every window. Its queued answers must be in place before
 * the action that shows the message. Several tests block a read or an apply with ACCESS EXCLUSIVE
 * locks taken from separate sessions, and then cancel, fail or close the window while it waits. A
 * parameterized suite runs each ChangeCase through compare, apply and a second compare that must
 * come out empty.
 */
#include "tools/frmschemacompare.h"

#include "common/frmerrormanagerex.h"
#include "editor/fraecsql.h"
#include "platform/db/pgconnection.h"
#include "platform/store/atomicfile.h"
#include "platform/store/programfolder.h"
#include "support/pgtestdb.h"
#include "support/qstringprinter.h"
#include "support/quietrelay.h"
#include "support/scriptedprompter.h"
#include "secondservertestenv.h"
#include "copytestenv.h"
#include "toolruntestenv.h"

#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Both names come from runDatabaseName, so every test in this file works on the same two database
// names; the source and target fixtures are paired with them in CompareEnv.
const QString kSourceDb = qv::test::runDatabaseName(QStringLiteral("qvt_tools_cmp_src"));
const QString kTargetDb = qv::test::runDatabaseName(QStringLiteral("qvt_tools_cmp_tgt"));

// Pairs the fixed source and target names with their fixture scripts; tests use env.main as the
// source side's connection, which toOnlineOptions hands to the window.
struct CompareEnv : SourceAndTargetDatabases {
    CompareEnv()
        : SourceAndTargetDatabases(kSourceDb, QStringLiteral("schemacompare_source.sql"), kTargetDb,
                                   QStringLiteral("schemacompare_target.sql"))
    {
    }
};

// Online to online up to the options page: main connection = source, a typed login to the
// target database (its schema `targetSchema` when one is given).
void toOnlineOptions(TformSchemaCompare &w, PgConnection &main, const QString &schema, const QString &targetSchema = QString())
{
    // The window takes the main connection as the source side; every caller declares that
    // connection before the window, so it outlives it.
    w.setDSession(&main);
    // Page 0 picks the mode; online-to-online is the one mode that goes through page 1, the second
    // server's login, before page 2.
    w.radiOnlineOnline->setChecked(true);
    w.JvWizardCompare->next();
    EXPECT_EQ(w.JvWizardCompare->activePageIndex(), 1);
    // Fills the window's second-server login so that it reaches the target database; Next then
    // connects with it.
    typeSecondServerLogin(w.server2, kTargetDb);
    w.JvWizardCompare->next();
    // A fatal assertion in this void helper returns from the helper only; the caller goes on and
    // fails at its own next check.
    ASSERT_TRUE(secondServerReached(w));
    ASSERT_EQ(w.JvWizardCompare->activePageIndex(), 2);
    // The target side must show the second server's entry, at index 1 of the server list, once the
    // login has succeeded.
    ASSERT_EQ(w.coboServerTarget->currentIndex(), 1);
    // setCurrentText selects an entry already in the list, so the assertion below proves the
    // target lists the schema. A name the target lacks is added as an item first.
    w.coboDatabaseSource->setCurrentText(schema);
    w.coboDatabaseTarget->setCurrentText(schema);
    ASSERT_EQ(w.coboDatabaseTarget->currentText(), schema);
    if (!targetSchema.isEmpty()) {
        w.coboDatabaseTarget->addItem(targetSchema);
        w.coboDatabaseTarget->setCurrentText(targetSchema);
    }
    // From the options page on, chkProc and chkTrigger are ticked, so functions and triggers are
    // compared as well as tables, views and indexes.
    w.JvWizardCompare->next();
    w.chkProc->setChecked(true);   // functions and triggers too
    w.chkTrigger->setChecked(true);
}

// Online to online: the comparison run to its end.
void runOnlineComparison(TformSchemaCompare &w, PgConnection &main, const QString &schema = QStringLiteral("sales"))
{
    // The extra Next starts the run from the options page (3); a finished comparison leaves the
    // wizard on the results page (4).
    toOnlineOptions(w, main, schema);
    w.JvWizardCompare->next();
    ASSERT_TRUE(toolRunEnded(w.toolRun()));
    ASSERT_EQ(w.JvWizardCompare->activePageIndex(), 4);
}

// The run left no session of its own: every one there now was there before it (another test's
// session may end meanwhile).
bool noSessionBesides(const QStringList &now, const QStringList &before)
{
    // True when every pid now listed was already listed before. For example, before {101, 102} and
    // now {102} gives true, while now {102, 200} gives false because 200 is new. An empty `now` is
    // true.
    return std::all_of(now.cbegin(), now.cend(), [&](const QString &pid) { return before.contains(pid); });
}

// The sessions on the two compared databases (but the watcher's own).
QStringList sessionsOnComparedDatabases(PgConnection &watcher)
{
    // Binds the two database names as $1 and $2 and leaves out the watcher's own backend. Ordering
    // by pid keeps two snapshots comparable.
    return queryColumn(watcher,
                       QStringLiteral("SELECT pid::text FROM pg_stat_activity WHERE datname IN ($1, $2) "
                                      "AND pid <> pg_backend_pid() ORDER BY pid"),
                       {kSourceDb, kTargetDb});
}

// Takes the lock that every read of `database`'s catalog waits for, until the connection is dropped.
std::unique_ptr<PgConnection> lockCatalogOf(const QString &database)
{
    // The lock is taken inside an open transaction, so it lasts until rollback or disconnect.
    // ACCESS EXCLUSIVE on pg_description blocks even plain reads of that catalog.
    auto locker = connectTo(database, true);
    locker->startTransaction();
    locker->executeCommand(QStringLiteral("LOCK TABLE pg_catalog.pg_description IN ACCESS EXCLUSIVE MODE"));
    return locker;
}

// Flattens each top-level summary row into "name|kind|operation" from columns 0 to 2, in tree
// order, for example "customers.email|FIELD|CREATE". Column 3, the caution, is read separately
// where needed.
QStringList summaryRows(QTreeWidget *tree)
{
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        auto *item = tree->topLevelItem(i);
        rows << item->text(0) + QLatin1Char('|') + item->text(1) + QLatin1Char('|') + item->text(2);
    }
    return rows;
}

} // namespace

// The script turns the target into the source: tables, columns, indexes, views and functions;
// the target's rows stay, and a second comparison finds nothing to do.
TEST(SchemaCompare, OnlineScriptAppliedMakesTheSecondComparisonEmpty)
{
    // Declared before everything else so the prompter outlives both windows and still answers the
    // second comparison.
    ScriptedPrompter prompter;
    CompareEnv env;
    {
        // The first window lives only in this block; its checks end before the target's rows are
        // read on a fresh connection.
        TformSchemaCompare w;
        runOnlineComparison(w, *env.main);
        // SynecSQL is the script editor inside fraMemoScript; its full text is the generated
        // script.
        const QString script = w.fraMemoScript->SynecSQL->text();
        EXPECT_TRUE(script.startsWith(QStringLiteral("SET search_path = sales;"))) << script.toStdString();
        const QStringList rows = summaryRows(w.cxtrStatistics);
        // sizeHintForColumn is public in QAbstractItemView but protected in QTreeWidget's class
        // chain. The cast reaches the public declaration while the call still dispatches to the
        // tree's override.
        for (int c = 0; c < 3; ++c)   // names, types and operations whole
            EXPECT_GE(w.cxtrStatistics->columnWidth(c), static_cast<QAbstractItemView *>(w.cxtrStatistics)->sizeHintForColumn(c)) << c;
        // big_orders appears as both DROP and CREATE: a changed view is dropped and made again,
        // not altered. Names such as "Only Source" appear unquoted in the summary.
        for (const QString &row : {QStringLiteral("only_target|TABLE|DROP"), QStringLiteral("Only Source|TABLE|CREATE"),
                                   QStringLiteral("customers.phone|FIELD|DROP"), QStringLiteral("customers.email|FIELD|CREATE"),
                                   QStringLiteral("customers.name|FIELD|ALTER"), QStringLiteral("orders.orders_amount_idx|INDEX|DROP"),
                                   QStringLiteral("orders.orders_customer_idx|INDEX|CREATE"), QStringLiteral("big_orders|VIEW|DROP"),
                                   QStringLiteral("big_orders|VIEW|CREATE"), QStringLiteral("target_view|VIEW|DROP"),
                                   QStringLiteral("order_total(int4)|FUNCTION|ALTER"),
                                   QStringLiteral("source_only(text, int4)|FUNCTION|CREATE"),
                                   QStringLiteral("target_only()|FUNCTION|DROP"),
                                   QStringLiteral("orders.orders_touch|TRIGGER|CREATE"),
                                   QStringLiteral("orders.orders_customer_id_fkey|FOREIGN|CREATE")})
            EXPECT_TRUE(rows.contains(row)) << row.toStdString() << "\n" << rows.join('\n').toStdString();
        // comments are set, changed and removed
        EXPECT_TRUE(script.contains(QStringLiteral("COMMENT ON TABLE sales.orders IS NULL;"))) << script.toStdString();
        // The column comment the source has and the target lacks is written with its text quoted
        // as an SQL literal.
        EXPECT_TRUE(script.contains(QStringLiteral("'in euros'")));
        // check constraints are not in the summary, but in the script
        EXPECT_TRUE(script.contains(QStringLiteral("orders_amount_check")));
        for (const QString &row : rows)
            EXPECT_FALSE(row.contains(QStringLiteral("orders_amount_check")));
        // Apply is offered only when the target is a live database; the offline runs below leave
        // chkApply disabled.
        EXPECT_TRUE(w.chkApply->isEnabled());
        w.chkApply->setChecked(true);
        // Queued before finish, because finish shows the "Applied N statements" message and would
        // otherwise wait for an answer.
        prompter.answerMessage(QMessageBox::Ok);
        w.JvWizardCompare->finish();
        ASSERT_TRUE(toolRunEnded(w.toolRun()));
        EXPECT_EQ(w.result(), QDialog::Accepted);
        const QRegularExpressionMatch applied =
            QRegularExpression(QStringLiteral("^Applied (\\d+) statements to the target\\.$")).match(prompter.records().back().text);
        ASSERT_TRUE(applied.hasMatch()) << prompter.records().back().text.toStdString();
        // Compared with >= rather than ==: the script also holds statements without a summary row,
        // such as the check constraint and comments.
        EXPECT_GE(applied.captured(1).toInt(), rows.size());
        // the script's own search_path does not outlive it on the target session
        EXPECT_EQ(queryValue(*w.sessionServer2(), QStringLiteral("SHOW search_path")), QStringLiteral("\"$user\", public"));
    }
    auto target = connectTo(kTargetDb);
    // Rows survive the apply: both customers keep their names, and email, a column added by the
    // script, is NULL in each, shown as "-".
    EXPECT_EQ(queryColumn(*target, QStringLiteral("SELECT name || ':' || coalesce(email, '-') FROM sales.customers ORDER BY id")),
              QStringList({QStringLiteral("Ann:-"), QStringLiteral("Bob:-")}));
    // The function listed as ALTER now gives the value expected of its source body when called on
    // the target.
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT sales.order_total(1)::text")), QStringLiteral("150.00"));

    TformSchemaCompare again;
    runOnlineComparison(again, *env.main);
    // Convergence check: a second comparison against the applied target yields no script and no
    // summary rows.
    EXPECT_EQ(again.fraMemoScript->SynecSQL->text(), QString());
    EXPECT_EQ(again.cxtrStatistics->topLevelItemCount(), 0);
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// The comparison reads and the apply runs beside the window's event loop: while each is held by
// another session's lock the window's timer fires; Cancel ends the reading (said so, the page
// kept) and the apply (rolled back: the target's catalog and rows as they were).
TEST(SchemaCompare, TheWindowRunsDuringTheStepsAndCancelledStepsChangeNothing)
{
    ScriptedPrompter prompter;
    CompareEnv env;
    // A separate target connection takes the catalog summary before anything runs, so the
    // cancelled apply can be compared with it.
    auto target = connectTo(kTargetDb, true);
    const QStringList before = schemaSummary(*target, QStringLiteral("sales"));
    TformSchemaCompare w;
    toOnlineOptions(w, *env.main, QStringLiteral("sales"));
    // ticks.count rises while the run is active; a count above zero after a lock wait shows the
    // event loop kept turning while the run was blocked.
    TicksWhileToolRuns ticks(w.toolRun());

    // reading the target's catalog waits for a lock on it
    auto catalogLocker = connectTo(kTargetDb, true);
    catalogLocker->startTransaction();
    catalogLocker->executeCommand(QStringLiteral("LOCK TABLE pg_catalog.pg_description IN ACCESS EXCLUSIVE MODE"));
    w.JvWizardCompare->next();
    // The run must already be active when Next returns; the lock-wait check below then pins it as
    // blocked on the target.
    ASSERT_TRUE(w.toolRun()->isRunning());
    // Once a session waits on the lock, the run can make no progress, so any tick counted after
    // this happened during the blocked read.
    ASSERT_TRUE(waitForLockWaitOn(kTargetDb));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.count > 0; }, 10000));
    EXPECT_FALSE(w.JvWizardCompare->btnNext->isEnabled());   // one step at a time
    EXPECT_TRUE(w.prgrbarCompare->isVisibleTo(&w));
    // The cancel message is modal, so its answer must be queued before Cancel is clicked.
    prompter.answerMessage(QMessageBox::Ok);
    w.JvWizardCompare->btnCancel->click();   // cancels the reading, not the window
    ASSERT_TRUE(toolRunEnded(w.toolRun()));
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("The comparison was cancelled."));
    // A cancelled reading keeps the options page (3), and Next is enabled again so the comparison
    // can be retried.
    EXPECT_EQ(w.JvWizardCompare->activePageIndex(), 3);
    EXPECT_TRUE(w.JvWizardCompare->btnNext->isEnabled());
    // Releasing the lock lets the retried comparison below read the target's catalog to its end.
    catalogLocker->rollback();

    w.JvWizardCompare->next();
    ASSERT_TRUE(toolRunEnded(w.toolRun()));
    ASSERT_EQ(w.JvWizardCompare->activePageIndex(), 4);
    ASSERT_TRUE(w.chkApply->isEnabled());
    // A DROP TABLE in the script shows there is real work for the apply to do.
    ASSERT_TRUE(w.fraMemoScript->SynecSQL->text().contains(QStringLiteral("DROP TABLE")));

    // the apply waits for a lock on a table its script changes; Cancel rolls it back
    w.chkApply->setChecked(true);
    // The script changes sales.customers, dropping phone and adding email, so the apply must wait
    // on this lock part-way through.
    auto tableLocker = connectTo(kTargetDb, true);
    tableLocker->startTransaction();
    tableLocker->executeCommand(QStringLiteral("LOCK TABLE sales.customers IN ACCESS EXCLUSIVE MODE"));
    // Reset so that the count after the apply's lock wait reflects ticks during the apply alone.
    ticks.count = 0;
    w.JvWizardCompare->finish();
    ASSERT_TRUE(waitForLockWaitOn(kTargetDb));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.count > 0; }, 10000));
    prompter.answerMessage(QMessageBox::Ok);
    w.JvWizardCompare->btnCancel->click();
    ASSERT_TRUE(toolRunEnded(w.toolRun()));
    tableLocker->rollback();
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("The apply was cancelled: the target was left as it was."));
    // A cancelled apply does not accept the dialog, and the results page stays shown.
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.JvWizardCompare->activePageIndex(), 4);
    // The whole catalog summary equals the one taken before, so statements that ran before the
    // blocked one were undone too.
    EXPECT_EQ(schemaSummary(*target, QStringLiteral("sales")), before);
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// Closing the window while the comparison waits cancels the run and never waits for it: the
// window goes once the run has ended, the event loop running meanwhile.
TEST(SchemaCompare, ClosingTheWindowCancelsTheRunningComparison)
{
    ScriptedPrompter prompter;
    CompareEnv env;
    TformSchemaCompare w;
    toOnlineOptions(w, *env.main, QStringLiteral("sales"));
    auto catalogLocker = connectTo(kTargetDb, true);
    catalogLocker->startTransaction();
    catalogLocker->executeCommand(QStringLiteral("LOCK TABLE pg_catalog.pg_description IN ACCESS EXCLUSIVE MODE"));
    // The window is shown so that close() and isVisible() reflect a real top-level window.
    w.show();
    w.JvWizardCompare->next();
    ASSERT_TRUE(waitForLockWaitOn(kTargetDb));
    // close() returns false while the cancelled run is still ending; the window stays visible
    // until it has ended.
    EXPECT_FALSE(w.close());   // the run is still ending
    EXPECT_TRUE(w.isVisible());
    ASSERT_TRUE(toolRunEnded(w.toolRun()));
    // The window then hides on its own, up to 30 s later, with no further close() call.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 30000));
    // The lock is released only after the window has gone, so neither the run's end nor the
    // window's closing waited for it.
    catalogLocker->rollback();
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// Both live sides are read at the same time (each waits on a lock of its own database at once),
// and Cancel stops both: the run ends while both locks are still held, says it was cancelled,
// and leaves no session of its own on either database.
TEST(SchemaCompare, CancelDuringTheReadStopsBothSides)
{
    ScriptedPrompter prompter;
    CompareEnv env;
    TformSchemaCompare w;
    toOnlineOptions(w, *env.main, QStringLiteral("sales"));
    // The watcher's own pid is excluded by sessionsOnComparedDatabases, so its presence never
    // changes the lists compared.
    auto watcher = connectTo(QString(), true);
    // Both catalogs are locked before Next, so the read of each side blocks as soon as it reaches
    // pg_description.
    auto sourceLocker = lockCatalogOf(kSourceDb), targetLocker = lockCatalogOf(kTargetDb);
    // Taken after the lockers connect, so their sessions and env's are counted as already there;
    // only the run's sessions can be new.
    const QStringList before = sessionsOnComparedDatabases(*watcher);
    w.JvWizardCompare->next();
    // Both waits seen together show the two sides read at once; read one after the other, the
    // second would never start while the first was blocked.
    ASSERT_TRUE(waitForLockWaitOn(kSourceDb));
    ASSERT_TRUE(waitForLockWaitOn(kTargetDb));
    EXPECT_TRUE(w.lblCompareStep->text().startsWith(QStringLiteral("Reading: the source "))) << w.lblCompareStep->text().toStdString();
    EXPECT_TRUE(w.lblCompareStep->text().contains(QStringLiteral(", the target "))) << w.lblCompareStep->text().toStdString();
    prompter.answerMessage(QMessageBox::Ok);
    w.JvWizardCompare->btnCancel->click();
    ASSERT_TRUE(toolRunEnded(w.toolRun()));
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("The comparison was cancelled."));
    EXPECT_EQ(w.JvWizardCompare->activePageIndex(), 3);
    // The lockers still hold their locks here, so the run's sessions must go without the locks
    // being freed. Their end is polled for up to 30 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return noSessionBesides(sessionsOnComparedDatabases(*watcher), before); }, 30000))
        << sessionsOnComparedDatabases(*watcher).join(' ').toStdString() << " / " << before.join(' ').toStdString();
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// Both sides read, the source's server goes quiet (what was sent and every new connection, a
// cancel request's included, unanswered) while the target's takes the cancel: the target's side
// ends at once and stops the source's, and Cancel still ends the run, nothing waiting for the
// quiet server; the window then closes, its event loop running meanwhile.
TEST(SchemaCompare, CancelWhileBothSidesReadFromAQuietServerEndsAndTheWindowCloses)
{
    ScriptedPrompter prompter;
    CompareEnv env;
    // The relay listens on a port of its own and passes traffic to the test server's port until
    // goQuiet. Only connections made through relay.port() are affected.
    QuietRelay relay(pgServer().port);
    // Only the source's main connection goes through the relay; the target login typed in
    // toOnlineOptions reaches the server directly.
    PgConnectParams sourceThroughRelay = serverParams(false, kSourceDb);
    sourceThroughRelay.port = relay.port();
    // Declared before w, so this connection outlives the window that uses it as the source side.
    PgConnection main;
    main.open(sourceThroughRelay);
    // The lockers connect directly, not through the relay, so they keep working after the relay
    // goes quiet.
    auto sourceLocker = lockCatalogOf(kSourceDb), targetLocker = lockCatalogOf(kTargetDb);
    TformSchemaCompare w;
    toOnlineOptions(w, main, QStringLiteral("sales"));
    w.show();
    w.JvWizardCompare->next();
    ASSERT_TRUE(waitForLockWaitOn(kSourceDb));
    ASSERT_TRUE(waitForLockWaitOn(kTargetDb));
    // Silenced only after both sides wait, so the source's pending read and any cancel request
    // sent to it through the relay go unanswered.
    relay.goQuiet();
    // Declared after w, it is destroyed before w, and also on an early ASSERT return, so the relay
    // speaks again before the window is torn down.
    struct SpeakAtTheEnd {   // a run still held by the quiet server is let go before the window goes
        QuietRelay &relay;
        ~SpeakAtTheEnd() { relay.speak(); }
    } speakAtTheEnd{relay};
    // Counting starts after the relay went quiet, so ticks above zero prove the event loop ran
    // while the cancel was handled.
    TicksWhileToolRuns ticks(w.toolRun());
    prompter.answerMessage(QMessageBox::Ok);
    w.JvWizardCompare->btnCancel->click();
    ASSERT_TRUE(toolRunEnded(w.toolRun())) << "the run waited for the quiet server";
    EXPECT_GT(ticks.count, 0);
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("The comparison was cancelled."));
    // Its return value is not checked; the run has already ended, and the poll below waits for the
    // window to hide.
    w.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 30000));
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// A side that fails after the other was read whole: the target's read waits on a lock while the
// source is read to its end, then the target's session is ended. Nothing is compared: the source
// read whole against half a target (or none) would make a script creating what the target has.
TEST(SchemaCompare, ATargetFailingAfterTheSourceWasReadComparesNothing)
{
    ScriptedPrompter prompter;
    QString message;
    // Records the exception dialog's text and returns 0 as its result. The cast assumes the dialog
    // shown is a TExceptionDialog.
    prompter.answerDialog([&](QDialog &dialog) {
        message = static_cast<TExceptionDialog &>(dialog).TextLabel->toPlainText();
        return 0;
    });
    CompareEnv env;
    TformSchemaCompare w;
    toOnlineOptions(w, *env.main, QStringLiteral("sales"));
    auto watcher = connectTo(QString(), true);
    // Only the target is locked: the source reads to its end while the target's read waits.
    auto targetLocker = lockCatalogOf(kTargetDb);
    w.JvWizardCompare->next();
    ASSERT_TRUE(waitForLockWaitOn(kTargetDb));
    // Waits, up to 60 s, until the step label reports the source read, so the source is whole
    // before the target fails.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.lblCompareStep->text().contains(QStringLiteral("the source read")); }, 60000))
        << w.lblCompareStep->text().toStdString();
    // Ends every backend on the target database that waits on a lock. The lockers hold their locks
    // rather than wait, so the count of one means exactly the run's target session was ended.
    ASSERT_EQ(queryValue(*watcher,
                         QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                        "WHERE datname = $1 AND wait_event_type = 'Lock'"),
                         {kTargetDb}),
              QStringLiteral("1"));
    // No Cancel here: the run must end by itself once its target session is gone.
    ASSERT_TRUE(toolRunEnded(w.toolRun()));
    const QString log = w.MemoLog->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("The target could not be read: "))) << log.toStdString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("The target could not be read: "))) << message.toStdString();
    // With the source whole and the target failed, the script stays empty and Apply stays
    // disabled.
    EXPECT_TRUE(w.fraMemoScript->SynecSQL->text().trimmed().isEmpty()) << w.fraMemoScript->SynecSQL->text().toStdString();
    EXPECT_FALSE(w.chkApply->isEnabled());
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// A side that fails stops the other: the target's schema cannot be dumped while the source's
// read waits on a lock. The run ends although the lock is still held, the target's failure is
// logged (and nothing of the source's stop) and shown, nothing is compared (the source stopped
// halfway would make a script dropping the target's objects), and no session of the run is left.
TEST(SchemaCompare, AFailingTargetStopsTheSourceStillReading)
{
    ScriptedPrompter prompter;
    QString message;
    prompter.answerDialog([&](QDialog &dialog) {
        message = static_cast<TExceptionDialog &>(dialog).TextLabel->toPlainText();
        return 0;
    });
    CompareEnv env;
    TformSchemaCompare w;
    // The target schema names one that does not exist, so the target's dump fails while the
    // source's read is still blocked.
    toOnlineOptions(w, *env.main, QStringLiteral("sales"), QStringLiteral("no such schema"));
    auto watcher = connectTo(QString(), true);
    // The source's catalog stays locked through the checks below; it is released only when
    // sourceLocker is destroyed at the end of the test.
    auto sourceLocker = lockCatalogOf(kSourceDb);
    const QStringList before = sessionsOnComparedDatabases(*watcher);
    w.JvWizardCompare->next();
    // The run ends while the source's lock is still held, so the failed target stopped the
    // source's blocked read.
    ASSERT_TRUE(toolRunEnded(w.toolRun()));
    ASSERT_EQ(w.JvWizardCompare->activePageIndex(), 4);
    const QString log = w.MemoLog->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("The target could not be read: "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("no such schema"))) << log.toStdString();
    // The source's stop is a consequence of the target's failure, not a failure of its own, and is
    // not logged as one.
    EXPECT_FALSE(log.contains(QStringLiteral("The source could not be read"))) << log.toStdString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("The target could not be read: "))) << message.toStdString();
    EXPECT_TRUE(w.fraMemoScript->SynecSQL->text().trimmed().isEmpty()) << w.fraMemoScript->SynecSQL->text().toStdString();
    EXPECT_FALSE(w.chkApply->isEnabled());
    // As in the cancel test, the run's sessions may close a little after it ends, so their absence
    // is polled for up to 30 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return noSessionBesides(sessionsOnComparedDatabases(*watcher), before); }, 30000))
        << sessionsOnComparedDatabases(*watcher).join(' ').toStdString() << " / " << before.join(' ').toStdString();
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// A live source against a script of the target: the target's own dump, saved from an online
// comparison, gives the same script as that comparison.
TEST(SchemaCompare, OnlineToOfflineMatchesOnlineToOnline)
{
    ScriptedPrompter prompter;
    CompareEnv env;
    // The directory and the saved target dump are removed when dir goes out of scope, at the end
    // of the test.
    QTemporaryDir dir;
    const QString targetFile = dir.filePath(QStringLiteral("target.sql"));
    QString online;
    {
        TformSchemaCompare w;
        runOnlineComparison(w, *env.main);
        online = w.fraMemoScript->SynecSQL->text();
        // fraMemoTarget's editor holds the target side's dump from the online run; it is saved as
        // the offline target script for the second run.
        writeFileAtomically(targetFile, w.fraMemoTarget->SynecSQL->text().toUtf8());
    }
    // A non-empty difference shows the offline run below is compared with a meaningful script, not
    // with two empty ones.
    ASSERT_TRUE(online.contains(QStringLiteral("DROP TABLE"))) << online.toStdString();
    TformSchemaCompare w;
    w.setDSession(env.main.get());
    // Online-to-offline skips the login page: Next goes from page 0 straight to page 2.
    w.radiOnlineOffline->setChecked(true);
    w.JvWizardCompare->next();
    ASSERT_EQ(w.JvWizardCompare->activePageIndex(), 2);
    w.coboDatabaseSource->setCurrentText(QStringLiteral("sales"));
    w.fiedScriptTarget->setFileName(targetFile);
    w.JvWizardCompare->next();
    w.chkProc->setChecked(true);
    w.chkTrigger->setChecked(true);
    w.JvWizardCompare->next();
    ASSERT_TRUE(toolRunEnded(w.toolRun()));
    ASSERT_EQ(w.JvWizardCompare->activePageIndex(), 4);
    // Compared as std::string so that a failure prints both scripts in full; they must match
    // character for character.
    EXPECT_EQ(w.fraMemoScript->SynecSQL->text().toStdString(), online.toStdString());
    // An offline target cannot be applied to, so Apply stays disabled.
    EXPECT_FALSE(w.chkApply->isEnabled());
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// Names and values holding %1..%3, quotes, blanks, capitals, semicolons and backslashes: the
// applied script makes the target schema's catalog equal to the source's, and its rows stay.
TEST(SchemaCompare, HostileNamesScriptMakesTheTargetCatalogEqual)
{
    ScriptedPrompter prompter;
    CompareEnv env;
    // The name holds %1 and %2, a blank, a semicolon, a single quote, a backslash and double
    // quotes, to test every quoting path.
    const QString schema = QStringLiteral("S%1 ;'x\\\"%2\"");
    // Uses replace rather than arg, since arg would fill the %1..%3 that are part of the object
    // names and values.
    auto inSchema = [&](const char *sql) {
        return QString::fromUtf8(sql).replace(QStringLiteral("@s"), quoteIdent(schema));
    };
    // The raw string literal sends backslashes and doubled quotes to the server as written; in
    // "T%1 ;'x""\" the doubled quote is one quote in the name.
    runScript(*env.main, inSchema(R"sql(
        CREATE SCHEMA @s;
        CREATE TABLE @s."T%1 ;'x""\" (id integer PRIMARY KEY, "c%2 Q" text DEFAULT '%3;''\',
                                        "%1" integer CHECK ("%1" <> 3));
        CREATE INDEX "i%3 X" ON @s."T%1 ;'x""\" ("%1");
        CREATE VIEW @s."V%2" AS SELECT "c%2 Q" FROM @s."T%1 ;'x""\";
        CREATE FUNCTION @s."f%1"(a text) RETURNS text LANGUAGE sql AS $$ SELECT a || '%2;\' $$;
        COMMENT ON TABLE @s."T%1 ;'x""\" IS '%1 it''s';
    )sql"));
    auto target = connectTo(kTargetDb);
    // The target holds a table of the same name with a text column "%1" and no "c%2 Q", two tables
    // the source lacks, and rows in two tables.
    runScript(*target, inSchema(R"sql(
        CREATE SCHEMA @s;
        CREATE TABLE @s."T%1 ;'x""\" (id integer PRIMARY KEY, "%1" text);
        CREATE TABLE @s."%2" (v integer);
        CREATE TABLE @s."%1" (v integer);
        INSERT INTO @s."T%1 ;'x""\" VALUES (1, '7'), (2, NULL);
        INSERT INTO @s."%1" VALUES (5);
    )sql"));
    const QStringList sourceCatalog = schemaSummary(*env.main, schema);
    // More than eight catalog lines show the hostile fixture really created its objects, so
    // equality below is not trivial.
    ASSERT_GT(sourceCatalog.size(), 8);
    {
        TformSchemaCompare w;
        runOnlineComparison(w, *env.main, schema);
        ASSERT_TRUE(w.chkApply->isEnabled()) << w.MemoLog->toPlainText().toStdString();
        w.chkApply->setChecked(true);
        prompter.answerMessage(QMessageBox::Ok);   // "Applied ... statements to the target."
        w.JvWizardCompare->finish();
        ASSERT_TRUE(toolRunEnded(w.toolRun()));
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    // the target's catalog is the source's (which holds no rows); the kept table's rows stay
    QStringList targetCatalog = schemaSummary(*target, schema);
    targetCatalog.removeIf([](const QString &line) { return line.startsWith(QLatin1String("row ")); });
    EXPECT_EQ(targetCatalog, sourceCatalog);
    EXPECT_EQ(queryColumn(*target, inSchema(R"sql(SELECT format('%s|%s|%s', id, "%1", "c%2 Q") FROM @s."T%1 ;'x""\"
                                                   ORDER BY id)sql")),
              QStringList({QStringLiteral("1|7|%3;'\\"), QStringLiteral("2||%3;'\\")}));
    // Schema and table names are bound as parameters, so no quoting is needed here; the comment
    // '%1 it''s' reads back as %1 it's.
    EXPECT_EQ(queryValue(*target,
                         QStringLiteral("SELECT obj_description(c.oid) FROM pg_class c JOIN pg_namespace n ON "
                                        "n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = $2"),
                         {schema, QStringLiteral("T%1 ;'x\"\\")}),
              QStringLiteral("%1 it's"));
    TformSchemaCompare again;
    runOnlineComparison(again, *env.main, schema);
    EXPECT_EQ(again.fraMemoScript->SynecSQL->text(), QString());
}

// Offline to offline: two script files; no mode on page 0 skips the connection page.
TEST(SchemaCompare, OfflineScriptsAndPageOrder)
{
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.sql")), target = dir.filePath(QStringLiteral("b.sql"));
    // The source has t with n text DEFAULT 'x', a primary key and a view. The target has n
    // varchar(3), no key and an index t_n.
    writeFileAtomically(source, "CREATE TABLE s.t (id integer NOT NULL, n text DEFAULT 'x', CONSTRAINT t_pkey PRIMARY KEY (id));\n"
                                "CREATE VIEW s.v AS SELECT id FROM s.t;\n");
    writeFileAtomically(target, "CREATE TABLE s.t (id integer NOT NULL, n varchar(3));\nCREATE INDEX t_n ON s.t (n);\n");
    auto main = connectTo(QString());
    TformSchemaCompare w;
    w.setDSession(main.get());
    w.JvWizardCompare->next();   // no mode selected
    EXPECT_EQ(w.JvWizardCompare->activePageIndex(), 2);
    // Back does not mirror the skip: from page 2 it stops at page 1 before page 0.
    w.JvWizardCompare->back();
    EXPECT_EQ(w.JvWizardCompare->activePageIndex(), 1);
    w.JvWizardCompare->back();
    w.radiOfflineOffline->setChecked(true);
    w.JvWizardCompare->next();
    ASSERT_EQ(w.JvWizardCompare->activePageIndex(), 2);
    // Offline mode shows the script-file group and hides the database group on page 2.
    EXPECT_TRUE(w.grboSourceFile->isVisibleTo(&w) && !w.grbodbSource->isVisibleTo(&w));
    w.fiedScriptSource->setFileName(source);
    w.fiedScriptTarget->setFileName(target);
    // The first Next reaches the options page and the second starts the run.
    w.JvWizardCompare->next();
    w.JvWizardCompare->next();
    ASSERT_TRUE(toolRunEnded(w.toolRun()));
    ASSERT_EQ(w.JvWizardCompare->activePageIndex(), 4);
    EXPECT_FALSE(w.chkApply->isEnabled());
    const QString script = w.fraMemoScript->SynecSQL->text();
    // The expected order: search_path set from the scripts' schema s, the index dropped, the
    // column's type and then its default changed, the view created, the key added, and
    // check_function_bodies reset. Statements are separated by a blank line.
    EXPECT_EQ(script.toStdString(),
              "SET search_path = s;\nSET check_function_bodies = false;\n\n"
              "DROP INDEX IF EXISTS s.t_n;\n\n"
              "ALTER TABLE s.t ALTER COLUMN n TYPE text;\n\n"
              "ALTER TABLE s.t ALTER COLUMN n SET DEFAULT 'x';\n\n"
              "CREATE VIEW s.v AS SELECT id FROM s.t;\n\n"
              "ALTER TABLE s.t ADD CONSTRAINT t_pkey PRIMARY KEY (id);\n\n"
              "RESET check_function_bodies;");
    // saving the results writes both files whole
    w.chksaveResult->setChecked(true);
    w.fiedResult->setFileName(dir.filePath(QStringLiteral("r.sql")));
    w.fiedLog->setFileName(dir.filePath(QStringLiteral("l.txt")));
    prompter.answerMessage(QMessageBox::Ok);
    w.JvWizardCompare->finish();
    // The saved message names both paths in full, the script's first and then the log's.
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("The script was saved to ") + dir.filePath(QStringLiteral("r.sql")) +
                                                  QStringLiteral(" and the log to ") + dir.filePath(QStringLiteral("l.txt")) +
                                                  QLatin1Char('.'));
    // Both files hold exactly the script editor's text and the log's text, read back whole.
    EXPECT_EQ(QString::fromUtf8(readWholeFile(dir.filePath(QStringLiteral("r.sql")))), script);
    EXPECT_EQ(QString::fromUtf8(readWholeFile(dir.filePath(QStringLiteral("l.txt")))), w.MemoLog->toPlainText());
}

// A comparison refused (a script with a syntax error) leaves no script: Finish saves nothing
// of the comparison before it and applies nothing. Two schemas of other names are logged.
TEST(SchemaCompare, ARefusedComparisonLeavesNoScriptToSave)
{
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    // The target file's name holds a blank, and the log quotes it as given.
    const QString source = dir.filePath(QStringLiteral("a.sql")), target = dir.filePath(QStringLiteral("b b.sql"));
    writeFileAtomically(source, "CREATE TABLE s.t (id integer, n text);\n");
    // The two scripts use differently named schemas, s and "T t"; the comparison pairs them and
    // says so in the log.
    writeFileAtomically(target, "CREATE TABLE \"T t\".t (id integer);\n");
    auto main = connectTo(QString());
    TformSchemaCompare w;
    w.setDSession(main.get());
    w.radiOfflineOffline->setChecked(true);
    w.JvWizardCompare->next();
    w.fiedScriptSource->setFileName(source);
    w.fiedScriptTarget->setFileName(target);
    w.JvWizardCompare->next();
    w.JvWizardCompare->next();
    ASSERT_TRUE(toolRunEnded(w.toolRun()));
    ASSERT_EQ(w.JvWizardCompare->activePageIndex(), 4);
    EXPECT_TRUE(w.MemoLog->toPlainText().contains(QStringLiteral("Schema s of the source script ") + source +
                                                  QStringLiteral(" is compared with schema \"T t\" of the target script ") +
                                                  target))
        << w.MemoLog->toPlainText().toStdString();
    // The target's t lacks n, so the script adds it with the source's type.
    EXPECT_TRUE(w.fraMemoScript->SynecSQL->text().contains(QStringLiteral("ADD COLUMN n text")));

    // the target script broken: the comparison is refused with its file and line
    writeFileAtomically(target, "CREATE TABLE \"T t\".t (id integer);\nCREATE TABLE oops (;\n");
    // Back to the options page, so the next Next reruns the comparison against the rewritten file.
    w.JvWizardCompare->back();
    QString shown;
    // Captures the text of the dialog's QPlainTextEdit, or an empty string when it has none, and
    // accepts the dialog.
    prompter.answerDialog([&](QDialog &d) {
        shown = d.findChild<QPlainTextEdit *>() ? d.findChild<QPlainTextEdit *>()->toPlainText() : QString();
        return int(QDialog::Accepted);
    });
    w.JvWizardCompare->next();
    ASSERT_TRUE(toolRunEnded(w.toolRun()));
    // A refused comparison stays on the options page instead of moving on to the results.
    EXPECT_EQ(w.JvWizardCompare->activePageIndex(), 3) << w.MemoLog->toPlainText().toStdString();
    EXPECT_TRUE(shown.contains(target + QStringLiteral(", line 2: syntax error"))) << shown.toStdString();
    EXPECT_FALSE(w.chkApply->isEnabled());
    // The earlier successful script is cleared, not kept, once a later comparison is refused.
    EXPECT_EQ(w.fraMemoScript->SynecSQL->text(), QString());

    // Finish on the options page: nothing saved
    w.chksaveResult->setChecked(true);
    w.chkCopyClbrd->setChecked(true);
    w.fiedResult->setFileName(dir.filePath(QStringLiteral("r.sql")));
    w.fiedLog->setFileName(dir.filePath(QStringLiteral("l.txt")));
    // Seeded so that any copy at finish would change the clipboard's text.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    prompter.answerMessage(QMessageBox::Ok);
    w.JvWizardCompare->finish();
    EXPECT_EQ(prompter.records().back().text,
              QStringLiteral("There is no script: no comparison has succeeded. Nothing was saved, copied or applied."));
    // Neither the result file nor the log file is created when there is no script.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("r.sql"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("l.txt"))));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// A script file that is missing keeps the options page and says why.
TEST(SchemaCompare, MissingScriptFileKeepsThePage)
{
    ScriptedPrompter prompter;
    QString shown;
    prompter.answerDialog([&](QDialog &d) {
        shown = d.findChild<QPlainTextEdit *>() ? d.findChild<QPlainTextEdit *>()->toPlainText() : QString();
        return int(QDialog::Accepted);
    });
    auto main = connectTo(QString());
    TformSchemaCompare w;
    w.setDSession(main.get());
    w.radiOfflineOffline->setChecked(true);
    w.JvWizardCompare->next();
    // Only the source path is set, and it points into a directory that is not there; the target
    // path is left unset.
    w.fiedScriptSource->setFileName(QStringLiteral("/nonexistent/a.sql"));
    w.JvWizardCompare->next();
    w.JvWizardCompare->next();
    ASSERT_TRUE(toolRunEnded(w.toolRun()));
    EXPECT_EQ(w.JvWizardCompare->activePageIndex(), 3);
    // The error message names the file that could not be read.
    EXPECT_TRUE(shown.contains(QStringLiteral("a.sql"))) << shown.toStdString();
    // The result path keeps its default, SynSQL.sql in the program folder; a failed read does not
    // change it.
    EXPECT_EQ(w.fiedResult->fileName(), programFolder() + QStringLiteral("/SynSQL.sql"));
}

// A target schema that cannot be dumped is logged and shown; the comparison still runs, on
// nothing, and its script cannot be applied at once.
TEST(SchemaCompare, FailedDumpIsLoggedAndNeverApplied)
{
    ScriptedPrompter prompter;
    QString message;
    prompter.answerDialog([&](QDialog &dialog) {
        message = static_cast<TExceptionDialog &>(dialog).TextLabel->toPlainText();
        return 0;
    });
    CompareEnv env;
    TformSchemaCompare w;
    w.setDSession(env.main.get());
    w.radiOnlineOnline->setChecked(true);
    w.JvWizardCompare->next();
    w.server2.chkUseConnection->setChecked(true);   // the main connection's login, copied
    w.JvWizardCompare->next();
    ASSERT_TRUE(secondServerReached(w));
    ASSERT_EQ(w.JvWizardCompare->activePageIndex(), 2);
    // With the main connection's login copied, the target server entry is listed under a "Copy
    // Connection:" prefix.
    EXPECT_TRUE(w.coboServerTarget->currentText().startsWith(QStringLiteral("Copy Connection:")));
    w.coboDatabaseSource->setCurrentText(QStringLiteral("sales"));
    w.coboDatabaseTarget->addItem(QStringLiteral("no such schema"));
    w.coboDatabaseTarget->setCurrentText(QStringLiteral("no such schema"));
    // No change to chkProc or chkTrigger here: the run goes with the options page as it was left.
    w.JvWizardCompare->next();
    w.JvWizardCompare->next();
    ASSERT_TRUE(toolRunEnded(w.toolRun()));
    ASSERT_EQ(w.JvWizardCompare->activePageIndex(), 4);
    EXPECT_TRUE(w.MemoLog->toPlainText().contains(QStringLiteral("no such schema"))) << w.MemoLog->toPlainText().toStdString();
    // The shown message says the comparison ran on nothing and the script is empty.
    EXPECT_TRUE(message.contains(QStringLiteral("Nothing was compared: the script is empty."))) << message.toStdString();
    EXPECT_TRUE(w.fraMemoScript->SynecSQL->text().trimmed().isEmpty()) << w.fraMemoScript->SynecSQL->text().toStdString();
    EXPECT_FALSE(w.chkApply->isEnabled());
    EXPECT_TRUE(prompter.allAnswersUsed());
}

namespace {

// The schema of both sides; the target reads a column of another type, keeps its trigger
// enabled and has no default on the view's column.
QString viewsSchema(const QString &amountType, bool disabled, bool viewDefault)
{
    // The single %1 takes amountType. The dependency chain is items.amount, then item_amounts,
    // then big_items, while labels reads only label. The source is called with numeric(12,2),
    // true, true and the target with integer, false, false.
    QString sql = QStringLiteral(
        "CREATE SCHEMA vdep;\n"
        "CREATE TABLE vdep.items (id integer PRIMARY KEY, amount %1, label text);\n"
        "INSERT INTO vdep.items VALUES (1, 5, 'a'), (2, 50, 'b');\n"
        "CREATE VIEW vdep.item_amounts AS SELECT id, amount FROM vdep.items;\n"
        "CREATE VIEW vdep.big_items AS SELECT id FROM vdep.item_amounts WHERE amount > 10;\n"
        "CREATE VIEW vdep.labels AS SELECT label FROM vdep.items;\n"
        "COMMENT ON VIEW vdep.item_amounts IS 'amounts';\n"
        "COMMENT ON COLUMN vdep.item_amounts.amount IS 'in euros';\n"
        "GRANT SELECT ON vdep.big_items TO PUBLIC;\n"
        "CREATE FUNCTION vdep.touch() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;\n"
        "CREATE TRIGGER items_touch BEFORE UPDATE ON vdep.items FOR EACH ROW EXECUTE FUNCTION vdep.touch();\n").arg(amountType);
    if (disabled)
        sql += QStringLiteral("ALTER TABLE vdep.items DISABLE TRIGGER items_touch;\n");
    if (viewDefault)
        sql += QStringLiteral("ALTER VIEW vdep.item_amounts ALTER COLUMN amount SET DEFAULT 0;\n");
    return sql;
}

} // namespace

// A column type under views, a disabled trigger and a view column's default: the applied script
// drops and makes again the views in the way (with their comments and grants), the second
// comparison finds nothing, and the server's own dump of both schemas is the same.
TEST(SchemaCompare, ViewsOverAChangedColumnTriggerStatesAndViewDefaultsConverge)
{
    ScriptedPrompter prompter;
    CompareEnv env;
    runScript(*env.main, viewsSchema(QStringLiteral("numeric(12,2)"), true, true));
    // The temporary connection lives only until the end of this statement, once the target's
    // schema has been created.
    runScript(*connectTo(kTargetDb), viewsSchema(QStringLiteral("integer"), false, false));
    {
        TformSchemaCompare w;
        runOnlineComparison(w, *env.main, QStringLiteral("vdep"));
        const QString script = w.fraMemoScript->SynecSQL->text();
        const qsizetype dropBig = script.indexOf(QStringLiteral("DROP VIEW IF EXISTS vdep.big_items;"));
        const qsizetype dropAmounts = script.indexOf(QStringLiteral("DROP VIEW IF EXISTS vdep.item_amounts;"));
        const qsizetype alter = script.indexOf(QStringLiteral("ALTER COLUMN amount TYPE"));
        const qsizetype createAmounts = script.indexOf(QStringLiteral("CREATE VIEW vdep.item_amounts"));
        const qsizetype createBig = script.indexOf(QStringLiteral("CREATE VIEW vdep.big_items"));
        // indexOf gives -1 when a text is missing. Requiring dropBig >= 0 together with the
        // strictly rising chain means every later text is found too, in the order dependents
        // dropped, column altered, views made again.
        EXPECT_TRUE(dropBig >= 0 && dropBig < dropAmounts && dropAmounts < alter && alter < createAmounts &&
                    createAmounts < createBig)
            << script.toStdString();
        EXPECT_FALSE(script.contains(QStringLiteral("vdep.labels"))) << script.toStdString();   // reads no changed column
        EXPECT_TRUE(script.contains(QStringLiteral("DISABLE TRIGGER items_touch"))) << script.toStdString();
        EXPECT_TRUE(script.contains(QStringLiteral("ALTER COLUMN amount SET DEFAULT 0"))) << script.toStdString();
        w.chkApply->setChecked(true);
        prompter.answerMessage(QMessageBox::Ok);
        w.JvWizardCompare->finish();
        ASSERT_TRUE(toolRunEnded(w.toolRun()));
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_TRUE(prompter.records().back().text.startsWith(QStringLiteral("Applied "))) << prompter.records().back().text.toStdString();
    }
    TformSchemaCompare again;
    runOnlineComparison(again, *env.main, QStringLiteral("vdep"));
    EXPECT_EQ(again.fraMemoScript->SynecSQL->text(), QString());
    // The server's own dump of the two schemas must match line for line, so comments, grants, the
    // trigger's state and the view default all converged.
    EXPECT_EQ(schemaDumpLines(kTargetDb, QStringLiteral("vdep")), schemaDumpLines(kSourceDb, QStringLiteral("vdep")));
    auto target = connectTo(kTargetDb);
    // Row values survive the type change: only id 2, amount 50, passes big_items' amount > 10.
    EXPECT_EQ(queryColumn(*target, QStringLiteral("SELECT id::text FROM vdep.big_items")), QStringList{QStringLiteral("2")});
}

// A materialized view in the way of a column's new type is made again and filled again: the
// target's view reads its rows after the apply, as it did before.
TEST(SchemaCompare, AMaterializedViewMadeAgainIsFilledAgain)
{
    ScriptedPrompter prompter;
    CompareEnv env;
    // The materialized view's name is quoted and has a blank, and on_big depends on it, so both
    // stand in the way of retyping amount.
    const QString schema = QStringLiteral(
        "CREATE SCHEMA mdep;\n"
        "CREATE TABLE mdep.items (id integer PRIMARY KEY, amount %1);\n"
        "INSERT INTO mdep.items VALUES (1, 5), (2, 50);\n"
        "CREATE MATERIALIZED VIEW mdep.\"Big Items\" AS SELECT id FROM mdep.items WHERE amount > 10;\n"
        "CREATE VIEW mdep.on_big AS SELECT id FROM mdep.\"Big Items\";\n");
    runScript(*env.main, schema.arg(QStringLiteral("numeric(12,2)")));
    runScript(*connectTo(kTargetDb), schema.arg(QStringLiteral("integer")));
    {
        TformSchemaCompare w;
        runOnlineComparison(w, *env.main, QStringLiteral("mdep"));
        w.chkApply->setChecked(true);
        prompter.answerMessage(QMessageBox::Ok);
        w.JvWizardCompare->finish();
        ASSERT_TRUE(toolRunEnded(w.toolRun()));
        EXPECT_TRUE(prompter.records().back().text.startsWith(QStringLiteral("Applied "))) << prompter.records().back().text.toStdString();
    }
    auto target = connectTo(kTargetDb);
    // Reading a materialized view that was not refilled would fail, so this row proves "Big Items"
    // was filled again after being made again.
    EXPECT_EQ(queryColumn(*target, QStringLiteral("SELECT id::text FROM mdep.on_big")), QStringList{QStringLiteral("2")});
    TformSchemaCompare again;
    runOnlineComparison(again, *env.main, QStringLiteral("mdep"));
    EXPECT_EQ(again.fraMemoScript->SynecSQL->text(), QString());
}

namespace {

// A difference between the two sides' schema `schema` (and the other schemas `others`), what
// the script must say and whether the server takes it.
struct ChangeCase {
    // Shown by PrintTo in gtest's failure output for each case.
    const char *name;
    // The schema chosen on both sides of the comparison.
    QString schema;
    // Schemas besides `schema` whose rows and dumps are also checked, because objects there depend
    // on the compared one.
    QStringList others;
    // Run on the source's and the target's database before the comparison.
    QString sourceSql, targetSql;
    // Texts the script must contain and texts it must not contain.
    QStringList inScript, notInScript;
    QString caution;   // shown in the summary and the log before Apply ("" = no caution at all)
    QString refusal;   // "" = applied, the next comparison empty; else the server's refusal
    bool rounds = false;   // the applied change rounds the target's values (said before Apply)
    bool triggersAndIndexesUnticked = false;   // the first comparison leaves the two kinds out
};

// Declared in ChangeCase's own namespace, so gtest finds it by argument-dependent lookup and
// prints the case's name instead of its bytes.
void PrintTo(const ChangeCase &c, std::ostream *os) { *os << c.name; }

// A trigger "T g" with a comment on ch.t; `state` is appended as given, such as a DISABLE or
// ENABLE REPLICA statement, or nothing.
QString triggerSchema(const char *state)
{
    return QStringLiteral("CREATE SCHEMA ch;\n"
                          "CREATE TABLE ch.t (id integer PRIMARY KEY, a text);\n"
                          "INSERT INTO ch.t VALUES (1, 'x');\n"
                          "CREATE FUNCTION ch.touch() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;\n"
                          "CREATE TRIGGER \"T g\" BEFORE UPDATE ON ch.t FOR EACH ROW EXECUTE FUNCTION ch.touch();\n"
                          "COMMENT ON TRIGGER \"T g\" ON ch.t IS 'kept';\n") +
           QString::fromUtf8(state);
}

// `value` goes in as SQL text, so strings come with their quotes ("'short'") and numbers without
// (42). The second row is always NULL.
QString columnSchema(const char *type, const char *value)
{
    return QStringLiteral("CREATE SCHEMA ch;\nCREATE TABLE ch.t (id integer PRIMARY KEY, note %1);\n"
                          "INSERT INTO ch.t VALUES (1, %2), (2, NULL);\n")
        .arg(QString::fromUtf8(type), QString::fromUtf8(value));
}

// `order` is "DESC" or empty; a different key order makes the script drop and remake the index
// with its comment and CLUSTER ON.
QString indexSchema(const char *order)
{
    return QStringLiteral("CREATE SCHEMA ch;\nCREATE TABLE ch.t (id integer PRIMARY KEY, a text);\n"
                          "INSERT INTO ch.t VALUES (1, 'x');\n"
                          "CREATE INDEX \"I x\" ON ch.t (a %1);\nCOMMENT ON INDEX ch.\"I x\" IS 'kept';\n"
                          "ALTER TABLE ch.t CLUSTER ON \"I x\";\n")
        .arg(QString::fromUtf8(order));
}

// The row inserted uses label 'a', so every labels list passed in includes 'a'. The default is
// NULL unless a quoted label is given.
QString enumSchema(const char *labels, const char *defaultLabel = "NULL")
{
    return QStringLiteral("CREATE SCHEMA ch;\nCREATE TYPE ch.mood AS ENUM (%1);\nCOMMENT ON TYPE ch.mood IS 'kept';\n"
                          "CREATE TABLE ch.t (id integer PRIMARY KEY, m ch.mood DEFAULT %2);\n"
                          "INSERT INTO ch.t VALUES (1, 'a');\n")
        .arg(QString::fromUtf8(labels), QString::fromUtf8(defaultLabel));
}

// The retyped table is in "Rich Schema", while the views over it, with a comment, grant and column
// default, are in plain; code's type is %1.
QString crossSchema(const char *codeType)
{
    return QStringLiteral("CREATE SCHEMA \"Rich Schema\";\nCREATE SCHEMA plain;\n"
                          "CREATE TABLE \"Rich Schema\".parent (id integer PRIMARY KEY, code %1);\n"
                          "INSERT INTO \"Rich Schema\".parent VALUES (1, 7);\n"
                          "CREATE VIEW plain.v_cross AS SELECT id, code FROM \"Rich Schema\".parent;\n"
                          "COMMENT ON VIEW plain.v_cross IS 'kept';\n"
                          "COMMENT ON COLUMN plain.v_cross.code IS 'code kept';\n"
                          "GRANT SELECT ON plain.v_cross TO PUBLIC;\n"
                          "ALTER VIEW plain.v_cross ALTER COLUMN code SET DEFAULT 0;\n"
                          "CREATE VIEW plain.v_on_cross AS SELECT code FROM plain.v_cross;\n")
        .arg(QString::fromUtf8(codeType));
}

// Views over a retyped column, each with what belongs to it: an INSTEAD OF trigger on a view of
// the compared schema and on one of another schema (with a rule and a column default there), a
// materialized view of each with a unique index (CLUSTER ON, storage options, a comment), grants
// on a view and on a view's column, comments on views' columns, a view's options.
QString viewBelongingsSchema(const char *codeType)
{
    // o.mv_empty is created WITH NO DATA; the check at the end of the parameterized test compares
    // whether each materialized view holds rows, so it must stay unfilled after the apply.
    return QStringLiteral(
               "CREATE SCHEMA m;\nCREATE SCHEMA o;\n"
               "CREATE TABLE m.t (id integer PRIMARY KEY, code %1);\nINSERT INTO m.t VALUES (1, 7);\n"
               "CREATE FUNCTION m.ins() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;\n"
               "CREATE VIEW m.vl AS SELECT id, code FROM m.t;\n"
               "CREATE TRIGGER vl_ins INSTEAD OF INSERT ON m.vl FOR EACH ROW EXECUTE FUNCTION m.ins();\n"
               "COMMENT ON TRIGGER vl_ins ON m.vl IS 'kept';\n"
               "CREATE MATERIALIZED VIEW m.mm WITH (fillfactor = 60) AS SELECT id, code FROM m.t;\n"
               "CREATE UNIQUE INDEX mm_id ON m.mm (id);\nALTER TABLE m.mm CLUSTER ON mm_id;\n"
               "CREATE VIEW o.vo AS SELECT id, code FROM m.t;\n"
               "ALTER VIEW o.vo ALTER COLUMN code SET DEFAULT 0;\n"
               "CREATE TRIGGER vo_ins INSTEAD OF INSERT ON o.vo FOR EACH ROW EXECUTE FUNCTION m.ins();\n"
               "CREATE RULE vo_del AS ON DELETE TO o.vo DO INSTEAD NOTHING;\nCOMMENT ON RULE vo_del ON o.vo IS 'rule';\n"
               "CREATE MATERIALIZED VIEW o.mv WITH (fillfactor = 70) AS SELECT id, code FROM m.t;\n"
               "CREATE UNIQUE INDEX mv_id ON o.mv (id);\nALTER TABLE o.mv CLUSTER ON mv_id;\n"
               "COMMENT ON INDEX o.mv_id IS 'kept';\n"
               "CREATE MATERIALIZED VIEW o.mv_empty AS SELECT code FROM m.t WITH NO DATA;\n"
               "GRANT SELECT ON m.vl TO PUBLIC;\nGRANT SELECT (code) ON o.vo TO PUBLIC;\n"
               "COMMENT ON COLUMN m.vl.code IS 'col';\nCOMMENT ON COLUMN o.vo.code IS 'col';\n"
               "ALTER VIEW o.vo SET (security_barrier = true);\n")
        .arg(QString::fromUtf8(codeType));
}

QString collationSchema(const char *collate)
{
    // The view vv reads v, so changing v's collation to "C" makes the script drop and make the
    // view again.
    return QStringLiteral("CREATE SCHEMA ch;\nCREATE TABLE ch.t (id integer PRIMARY KEY, v text %1);\n"
                          "INSERT INTO ch.t VALUES (1, 'b'), (2, 'B');\nCREATE VIEW ch.vv AS SELECT v FROM ch.t;\n")
        .arg(QString::fromUtf8(collate));
}

std::vector<ChangeCase> changeCases()
{
    const QString ch = QStringLiteral("ch");
    // The domain's options go in as %1; the row's value 5 must satisfy both sides' checks.
    const QString domain = QStringLiteral(
        "CREATE SCHEMA ch;\nCREATE DOMAIN ch.pos AS integer %1;\nCOMMENT ON DOMAIN ch.pos IS 'kept';\n"
        "CREATE TABLE ch.t (id integer PRIMARY KEY, p ch.pos);\nINSERT INTO ch.t VALUES (1, 5);\n");
    // The name holds a single quote, a double quote, a blank, a semicolon and %1; h is its quoted
    // form, used wherever the schema is written.
    const QString hostile = QStringLiteral("Q'\" b;%1");
    const QString h = quoteIdent(hostile);
    // %1 is the schema, %2 fills the %1 inside the names, %3 and %4 are the two columns' types and
    // %5 the rows.
    const QString hostileColumns = QStringLiteral(
        "CREATE SCHEMA %1;\nCREATE TABLE %1.\"T'\"\" x;%2\" (id integer PRIMARY KEY, \"a'\"\" %2;\" %3, code %4);\n"
        "INSERT INTO %1.\"T'\"\" x;%2\" VALUES %5;\n");
    // A multi-argument arg replaces in one pass, so the "%1" passed for %2, and the %1 inside h,
    // are never substituted again.
    auto columns = [&](const char *amount, const char *code, const char *rows) {
        return hostileColumns.arg(h, QStringLiteral("%1"), QString::fromUtf8(amount), QString::fromUtf8(code), QString::fromUtf8(rows));
    };
    const QString hostileEnum = QStringLiteral("CREATE SCHEMA %1;\nCREATE TYPE %1.\"E'\"\" n;%2\" AS ENUM (%3);\n"
                                               "CREATE TABLE %1.t (id integer PRIMARY KEY, m %1.\"E'\"\" n;%2\");\n"
                                               "INSERT INTO %1.t VALUES (1, 'c');\n");
    const QString hostileDomain = QStringLiteral("CREATE SCHEMA %1;\nCREATE DOMAIN %1.\"D'\"\" n;%2\" AS text %3;\n"
                                                 "COMMENT ON DOMAIN %1.\"D'\"\" n;%2\" IS 'kept';\n"
                                                 "CREATE TABLE %1.t (id integer PRIMARY KEY, d %1.\"D'\"\" n;%2\");\n"
                                                 "INSERT INTO %1.t VALUES (1, 'v');\n");
    // A chain across three schemas: v in "V w" reads the table, and vv in the schema named th"3
    // reads v, so retyping code must drop vv before v.
    const QString viewChain = QStringLiteral(
        "CREATE SCHEMA %1;\nCREATE SCHEMA \"V w\";\nCREATE SCHEMA \"th\"\"3\";\n"
        "CREATE TABLE %1.\"T'\"\" x;%2\" (id integer PRIMARY KEY, code %3);\n"
        "INSERT INTO %1.\"T'\"\" x;%2\" VALUES (1, 7);\n"
        "CREATE VIEW \"V w\".v AS SELECT id, code FROM %1.\"T'\"\" x;%2\";\n"
        "COMMENT ON VIEW \"V w\".v IS 'kept';\nGRANT SELECT ON \"V w\".v TO PUBLIC;\n"
        "CREATE VIEW \"th\"\"3\".vv AS SELECT code FROM \"V w\".v;\nCOMMENT ON VIEW \"th\"\"3\".vv IS 'kept too';\n");
    // %1 is an optional domain definition, %2 the column's type and %3 the one row's value.
    const QString shortDomain = QStringLiteral("CREATE SCHEMA ch;\n%1CREATE TABLE ch.t (id integer PRIMARY KEY, note %2);\n"
                                               "INSERT INTO ch.t VALUES (1, %3);\n");
    const QString clustered = QStringLiteral("CREATE SCHEMA ch;\nCREATE TABLE ch.t (id integer PRIMARY KEY, a text);\n"
                                             "CREATE INDEX \"I x\" ON ch.t (a);\n%1");
    // %1 is the trigger's events and %2 an optional extra statement, such as disabling it.
    const QString retrigger = QStringLiteral(
        "CREATE SCHEMA ch;\nCREATE TABLE ch.t (id integer PRIMARY KEY, a text);\n"
        "CREATE FUNCTION ch.touch() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;\n"
        "CREATE TRIGGER \"T g\" BEFORE %1 ON ch.t FOR EACH ROW EXECUTE FUNCTION ch.touch();\n"
        "COMMENT ON TRIGGER \"T g\" ON ch.t IS 'kept';\n%2");
    // Entries fill ChangeCase's fields in declaration order, and missing trailing fields take
    // their defaults. In the first entry, "{}, true" leaves refusal empty and sets rounds.
    std::vector<ChangeCase> hostileCases = {
        {"hostile names: numeric(10,2) to numeric(8,1) rounds, said before Apply", hostile, {},
         columns("numeric(8,1)", "char(3)", "(1, 1.1, 'abc')"), columns("numeric(10,2)", "varchar(10)", "(1, 12.35, 'abc'), (2, 0.05, 'xyz')"),
         {QStringLiteral("TYPE numeric(8,1);"), QStringLiteral("TYPE character(3);")}, {QStringLiteral("USING")},
         QStringLiteral("narrows the type from numeric(10,2) to numeric(8,1)"), {}, true},
        {"hostile names: varchar(10) to char(3) refused when a value does not fit", hostile, {},
         columns("numeric(10,2)", "char(3)", "(1, 1, 'abc')"), columns("numeric(10,2)", "varchar(10)", "(1, 1, 'abcdefgh')"),
         {QStringLiteral("TYPE character(3);")}, {QStringLiteral("USING")},
         QStringLiteral("narrows the type from character varying(10) to character(3)"),
         QStringLiteral("value too long for type character(3)")},
        {"a column moved to a new domain over a shorter varchar is refused, not cut", ch, {},
         shortDomain.arg(QStringLiteral("CREATE DOMAIN ch.short AS varchar(3);\n"), QStringLiteral("ch.short"), QStringLiteral("'abc'")),
         shortDomain.arg(QString(), QStringLiteral("text"), QStringLiteral("'abcdef, a long value'")),
         {QStringLiteral("ALTER COLUMN note TYPE short;")}, {QStringLiteral("USING")}, QStringLiteral("narrows the type from text to short"),
         QStringLiteral("value too long for type character varying(3)")},
        {"hostile names: an enum label added in the middle", hostile, {},
         hostileEnum.arg(h, QStringLiteral("%1"), QStringLiteral("'a', 'it''s', 'c'")),
         hostileEnum.arg(h, QStringLiteral("%1"), QStringLiteral("'a', 'c'")),
         {QStringLiteral("ADD VALUE 'it''s' AFTER 'a';")}, {QStringLiteral("DROP TYPE")}, {}, {}},
        {"hostile names: a domain's NOT NULL and DEFAULT change in place", hostile, {},
         hostileDomain.arg(h, QStringLiteral("%1"), QStringLiteral("DEFAULT 'x;%1 it''s' NOT NULL CONSTRAINT \"c k\" CHECK (VALUE <> '')")),
         hostileDomain.arg(h, QStringLiteral("%1"), QStringLiteral("CONSTRAINT \"c k\" CHECK (VALUE <> '')")),
         {QStringLiteral("SET DEFAULT 'x;%1 it''s'::text;"), QStringLiteral("SET NOT NULL;")}, {QStringLiteral("DROP DOMAIN")}, {}, {}},
        {"hostile names: a view over a view in a third schema over a retyped column", hostile,
         {QStringLiteral("V w"), QStringLiteral("th\"3")},
         viewChain.arg(h, QStringLiteral("%1"), QStringLiteral("bigint")), viewChain.arg(h, QStringLiteral("%1"), QStringLiteral("integer")),
         {QStringLiteral("DROP VIEW IF EXISTS \"th\"\"3\".vv;"), QStringLiteral("CREATE VIEW \"V w\".v")}, {}, {}, {}},
        {"CLUSTER ON added to an index that stands", ch, {}, clustered.arg(QStringLiteral("ALTER TABLE ch.t CLUSTER ON \"I x\";\n")),
         clustered.arg(QString()), {QStringLiteral("CLUSTER ON \"I x\"")}, {}, {}, {}},
        {"CLUSTER ON taken off an index that stands", ch, {}, clustered.arg(QString()),
         clustered.arg(QStringLiteral("ALTER TABLE ch.t CLUSTER ON \"I x\";\n")), {QStringLiteral("DROP INDEX")},
         {QStringLiteral("CLUSTER ON")}, {}, {}},
        {"a disabled trigger made again stays disabled with its comment", ch, {},
         retrigger.arg(QStringLiteral("INSERT OR UPDATE"), QStringLiteral("ALTER TABLE ch.t DISABLE TRIGGER \"T g\";\n")),
         retrigger.arg(QStringLiteral("UPDATE"), QString()), {QStringLiteral("DROP TRIGGER")}, {}, {}, {}},
    };
    // 0-based, this list gives case0 to case12 in gtest's names; the hostile cases follow as
    // case13 to case21 and the string cases as case22 to case30.
    std::vector<ChangeCase> cases = {
        {"a narrowed varchar is refused by the server, not cut", ch, {},
         columnSchema("varchar(5)", "'short'"), columnSchema("text", "'a long value that must survive'"),
         {QStringLiteral("ALTER TABLE ch.t ALTER COLUMN note TYPE character varying(5);")}, {QStringLiteral("USING")},
         QStringLiteral("narrows the type from text to character varying(5)"),
         QStringLiteral("value too long for type character varying(5)")},
        {"a widening change needs no USING", ch, {}, columnSchema("text", "'abc'"), columnSchema("varchar(5)", "'abc'"),
         {QStringLiteral("ALTER TABLE ch.t ALTER COLUMN note TYPE text;")}, {QStringLiteral("USING")}, {}, {}},
        {"a change with no assignment cast keeps USING", ch, {}, columnSchema("integer", "42"), columnSchema("text", "'42'"),
         {QStringLiteral("ALTER TABLE ch.t ALTER COLUMN note TYPE integer USING note::integer;")}, {}, {}, {}},
        {"a disabled trigger enabled", ch, {}, triggerSchema(""), triggerSchema("ALTER TABLE ch.t DISABLE TRIGGER \"T g\";"),
         {QStringLiteral("ALTER TABLE ch.t ENABLE TRIGGER \"T g\";")}, {QStringLiteral("DROP TRIGGER")}, {}, {}},
        {"a trigger disabled", ch, {}, triggerSchema("ALTER TABLE ch.t DISABLE TRIGGER \"T g\";"), triggerSchema(""),
         {QStringLiteral("ALTER TABLE ch.t DISABLE TRIGGER \"T g\";")}, {QStringLiteral("DROP TRIGGER")}, {}, {}},
        {"a trigger enabled for replicas", ch, {}, triggerSchema("ALTER TABLE ch.t ENABLE REPLICA TRIGGER \"T g\";"),
         triggerSchema(""), {QStringLiteral("ALTER TABLE ch.t ENABLE REPLICA TRIGGER \"T g\";")},
         {QStringLiteral("DROP TRIGGER")}, {}, {}},
        {"a disabled trigger enabled always", ch, {}, triggerSchema("ALTER TABLE ch.t ENABLE ALWAYS TRIGGER \"T g\";"),
         triggerSchema("ALTER TABLE ch.t DISABLE TRIGGER \"T g\";"),
         {QStringLiteral("ALTER TABLE ch.t ENABLE ALWAYS TRIGGER \"T g\";")}, {QStringLiteral("DROP TRIGGER")}, {}, {}},
        {"an index made again keeps its comment and CLUSTER ON", ch, {}, indexSchema("DESC"), indexSchema(""),
         {QStringLiteral("DROP INDEX IF EXISTS ch.\"I x\";"), QStringLiteral("COMMENT ON INDEX ch.\"I x\" IS 'kept';"),
          QStringLiteral("CLUSTER ON \"I x\"")},
         {}, {}, {}},
        {"a domain in use changes in place", ch, {},
         domain.arg(QStringLiteral("DEFAULT 1 CONSTRAINT pos_check CHECK (VALUE >= 0) CONSTRAINT small CHECK (VALUE < 100)")),
         domain.arg(QStringLiteral("NOT NULL CONSTRAINT pos_check CHECK (VALUE > 0) CONSTRAINT odd CHECK (VALUE % 2 = 1)")),
         {QStringLiteral("ALTER DOMAIN ch.pos DROP CONSTRAINT pos_check;"), QStringLiteral("ALTER DOMAIN ch.pos DROP CONSTRAINT odd;"),
          QStringLiteral("ALTER DOMAIN ch.pos SET DEFAULT 1;"), QStringLiteral("ALTER DOMAIN ch.pos DROP NOT NULL;"),
          QStringLiteral("ALTER DOMAIN ch.pos ADD CONSTRAINT small CHECK")},
         {QStringLiteral("DROP DOMAIN")}, {}, {}},
        {"an enum in use gets its new labels in place", ch, {}, enumSchema("'z', 'a', 'b', 'c', 'd'"), enumSchema("'a', 'c'"),
         {QStringLiteral("ALTER TYPE ch.mood ADD VALUE 'z' BEFORE 'a';"), QStringLiteral("ALTER TYPE ch.mood ADD VALUE 'b' AFTER 'a';"),
          QStringLiteral("ALTER TYPE ch.mood ADD VALUE 'd' AFTER 'c';")},
         {QStringLiteral("DROP TYPE")}, {}, {}},
        {"a label added and used by the same script is said before Apply", ch, {}, enumSchema("'a', 'b'", "'b'"),
         enumSchema("'a'"), {QStringLiteral("ALTER TYPE ch.mood ADD VALUE 'b' AFTER 'a';")}, {QStringLiteral("DROP TYPE")},
         QStringLiteral("uses label 'b', which this script adds"), QStringLiteral("unsafe use of new value")},
        {"a removed enum label is said before Apply", ch, {}, enumSchema("'a'"), enumSchema("'a', 'b'"), {}, {},
         QStringLiteral("label 'b' is removed, which the server cannot do in place"),
         QStringLiteral("cannot drop type mood because other objects depend on it")},
        {"views of another schema over a retyped column are made again", QStringLiteral("Rich Schema"),
         {QStringLiteral("plain")}, crossSchema("bigint"), crossSchema("integer"),
         {QStringLiteral("DROP VIEW IF EXISTS plain.v_on_cross;"), QStringLiteral("DROP VIEW IF EXISTS plain.v_cross;"),
          QStringLiteral("CREATE VIEW plain.v_cross")},
         {}, {}, {}},
    };
    // All four "refused, not cut" cases expect no USING, so the server's assignment rules refuse
    // an over-long value instead of cutting it.
    std::vector<ChangeCase> stringCases = {
        {"integer to varchar(3): a value too long is refused, not cut", ch, {}, columnSchema("varchar(3)", "'abc'"),
         columnSchema("integer", "12345"), {QStringLiteral("ALTER TABLE ch.t ALTER COLUMN note TYPE character varying(3);")},
         {QStringLiteral("USING")}, QStringLiteral("narrows the type from integer to character varying(3)"),
         QStringLiteral("value too long for type character varying(3)")},
        {"integer to a new domain over varchar(3): a value too long is refused, not cut", ch, {},
         shortDomain.arg(QStringLiteral("CREATE DOMAIN ch.short3 AS varchar(3);\n"), QStringLiteral("ch.short3"), QStringLiteral("'abc'")),
         shortDomain.arg(QString(), QStringLiteral("integer"), QStringLiteral("12345")),
         {QStringLiteral("ALTER COLUMN note TYPE short3;")}, {QStringLiteral("USING")},
         QStringLiteral("narrows the type from integer to short3"), QStringLiteral("value too long for type character varying(3)")},
        {"integer to a new domain over varchar(3): values that fit are kept", ch, {},
         shortDomain.arg(QStringLiteral("CREATE DOMAIN ch.short3 AS varchar(3);\n"), QStringLiteral("ch.short3"), QStringLiteral("'123'")),
         shortDomain.arg(QString(), QStringLiteral("integer"), QStringLiteral("123")),
         {QStringLiteral("ALTER COLUMN note TYPE short3;")}, {QStringLiteral("USING")},
         QStringLiteral("narrows the type from integer to short3"), {}},
        {"an enum to varchar(3): a label too long is refused, not cut", ch, {},
         QStringLiteral("CREATE SCHEMA ch;\nCREATE TYPE ch.mood AS ENUM ('happy');\n"
                        "CREATE TABLE ch.t (id integer PRIMARY KEY, m varchar(3));\nINSERT INTO ch.t VALUES (1, 'hap');\n"),
         QStringLiteral("CREATE SCHEMA ch;\nCREATE TYPE ch.mood AS ENUM ('happy');\n"
                        "CREATE TABLE ch.t (id integer PRIMARY KEY, m ch.mood);\nINSERT INTO ch.t VALUES (1, 'happy');\n"),
         {QStringLiteral("ALTER TABLE ch.t ALTER COLUMN m TYPE character varying(3);")}, {QStringLiteral("USING")},
         QStringLiteral("to character varying(3)"), QStringLiteral("value too long for type character varying(3)")},
        {"a collation changed in place, the view over it made again", ch, {}, collationSchema("COLLATE \"C\""),
         collationSchema(""), {QStringLiteral("ALTER TABLE ch.t ALTER COLUMN v TYPE text COLLATE \"C\";"),
                               QStringLiteral("DROP VIEW IF EXISTS ch.vv;")}, {}, {}, {}},
        {"a collation taken off in place", ch, {}, collationSchema(""), collationSchema("COLLATE \"C\""),
         {QStringLiteral("ALTER TABLE ch.t ALTER COLUMN v TYPE text COLLATE \"default\";")}, {}, {}, {}},
        {"an identity column added keeps its options", ch, {},
         QStringLiteral("CREATE SCHEMA ch;\nCREATE TABLE ch.t (id integer PRIMARY KEY, "
                        "n bigint GENERATED BY DEFAULT AS IDENTITY (START WITH 10 INCREMENT BY 5 CACHE 3));\n"),
         QStringLiteral("CREATE SCHEMA ch;\nCREATE TABLE ch.t (id integer PRIMARY KEY);\n"), {}, {}, {}, {}},
        {"views made again keep their triggers, rules and indexes with those kinds unticked", QStringLiteral("m"),
         {QStringLiteral("o")}, viewBelongingsSchema("bigint"), viewBelongingsSchema("integer"),
         {QStringLiteral("DROP VIEW IF EXISTS m.vl;"), QStringLiteral("DROP MATERIALIZED VIEW IF EXISTS o.mv;")},
         {}, {}, {}, false, true},
        {"views made again keep their triggers, rules and indexes with those kinds ticked", QStringLiteral("m"),
         {QStringLiteral("o")}, viewBelongingsSchema("bigint"), viewBelongingsSchema("integer"),
         {QStringLiteral("DROP VIEW IF EXISTS m.vl;"), QStringLiteral("DROP MATERIALIZED VIEW IF EXISTS o.mv;")}, {}, {}, {}},
    };
    // Appending keeps `cases` first, so each entry's position, and hence its "caseN" name, stays
    // fixed.
    cases.insert(cases.end(), hostileCases.begin(), hostileCases.end());
    cases.insert(cases.end(), stringCases.begin(), stringCases.end());
    return cases;
}

// The rows of every table of the schemas, as one digest.
QString rowsDigest(PgConnection &c, const QStringList &schemas)
{
    // Each line is "table md5" for one table, over its rows' text forms sorted and joined with
    // '|'. An empty table hashes the empty string, so it still gets a line. Tables follow name
    // order within each schema, and schemas the order given.
    QStringList digests;
    for (const QString &schema : schemas)
        for (const QString &table : queryColumn(c, QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = $1 ORDER BY 1"),
                                                {schema}))
            digests << table + QLatin1Char(' ') +
                           queryValue(c, QStringLiteral("SELECT md5(coalesce(string_agg(t::text, '|' ORDER BY t::text), '')) FROM ") +
                                             qualified(schema, table) + QStringLiteral(" t"));
    return digests.join(QLatin1Char('\n'));
}

// An empty fixture: every case's setup lives in the TEST_P body, and the parameter comes from
// GetParam.
class SchemaCompareChanges : public ::testing::TestWithParam<ChangeCase> {};

} // namespace

// The script changes in place what the server can change in place, says before Apply what may
// fail or lose values, and once applied makes the target dump like the source; what the server
// refuses leaves every row as it was.
TEST_P(SchemaCompareChanges, SaidBeforeApplyAndAppliedOrRefusedWhole)
{
    const ChangeCase &c = GetParam();
    ScriptedPrompter prompter;
    CompareEnv env;
    // The source is built through env.main and the target through a connection of its own, which
    // later reads the rows after the apply.
    runScript(*env.main, c.sourceSql);
    auto target = connectTo(kTargetDb);
    runScript(*target, c.targetSql);
    // The compared schema comes first, then the others; rows and dumps are checked over all of
    // them.
    const QStringList schemas = QStringList{c.schema} + c.others;
    // Taken before the window exists, so the digest after the apply, or after the refusal, is
    // compared with the untouched target.
    const QString rowsBefore = rowsDigest(*target, schemas);
    {
        TformSchemaCompare w;
        toOnlineOptions(w, *env.main, c.schema);
        // toOnlineOptions ticked chkTrigger; unticking here, together with chkIndx, runs the first
        // comparison without those two kinds.
        if (c.triggersAndIndexesUnticked) {
            w.chkTrigger->setChecked(false);
            w.chkIndx->setChecked(false);
        }
        w.JvWizardCompare->next();
        ASSERT_TRUE(toolRunEnded(w.toolRun()));
        ASSERT_EQ(w.JvWizardCompare->activePageIndex(), 4);
        const QString script = w.fraMemoScript->SynecSQL->text();
        for (const QString &part : c.inScript)
            EXPECT_TRUE(script.contains(part)) << part.toStdString() << "\n" << script.toStdString();
        for (const QString &part : c.notInScript)
            EXPECT_FALSE(script.contains(part)) << part.toStdString() << "\n" << script.toStdString();
        // Column 3 of a summary row holds its caution; rows without one leave it empty and are
        // skipped.
        QStringList cautions;
        for (int i = 0; i < w.cxtrStatistics->topLevelItemCount(); ++i)
            if (!w.cxtrStatistics->topLevelItem(i)->text(3).isEmpty())
                cautions << w.cxtrStatistics->topLevelItem(i)->text(3);
        const QString log = w.MemoLog->toPlainText();
        // An empty caution means none at all: no summary row carries one, and the log has no
        // "Caution: " line.
        if (c.caution.isEmpty()) {
            EXPECT_EQ(cautions, QStringList()) << script.toStdString();
            EXPECT_FALSE(log.contains(QStringLiteral("Caution: "))) << log.toStdString();
        } else {
            EXPECT_TRUE(cautions.join('\n').contains(c.caution)) << cautions.join('\n').toStdString();
            EXPECT_TRUE(log.contains(c.caution)) << log.toStdString();
        }
        w.chkApply->setChecked(true);
        prompter.answerMessage(QMessageBox::Ok);
        w.JvWizardCompare->finish();
        ASSERT_TRUE(toolRunEnded(w.toolRun()));
        // The last recorded message is the one finish showed after the apply's run ended.
        const QString said = prompter.records().back().text;
        // counted as the log counts the script's statements
        const QRegularExpressionMatch counted =
            QRegularExpression(QStringLiteral("Comparison finished: (\\d+) statements")).match(log);
        if (c.refusal.isEmpty())
            EXPECT_TRUE(said.startsWith(QStringLiteral("Applied ") + counted.captured(1) + QStringLiteral(" statements")))
                << said.toStdString() << "\n" << log.toStdString();
        else
            EXPECT_TRUE(said.startsWith(QStringLiteral("The script was not applied")) && said.contains(c.refusal))
                << said.toStdString();
    }
    // For a refused case, equality shows the apply was rolled back whole. For a rounding case the
    // values changed by design, so the check is skipped.
    if (!c.rounds) {
        EXPECT_EQ(rowsDigest(*target, schemas), rowsBefore);
    }
    // A refused script leaves the schemas different, so there is no convergence to check.
    if (!c.refusal.isEmpty())
        return;
    TformSchemaCompare again;
    runOnlineComparison(again, *env.main, c.schema);
    EXPECT_EQ(again.fraMemoScript->SynecSQL->text(), QString());
    for (const QString &schema : schemas)
        EXPECT_EQ(schemaDumpLines(kTargetDb, quoteIdent(schema, true)), schemaDumpLines(kSourceDb, quoteIdent(schema, true))) << schema.toStdString();
    // a schema dump writes every materialized view WITH NO DATA: whether it holds rows is read apart
    const QString populated = QStringLiteral("SELECT coalesce(string_agg(n.nspname || '.' || c.relname || ' ' || c.relispopulated, ', ' "
                                             "ORDER BY n.nspname, c.relname), '') FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                             "WHERE c.relkind = 'm' AND n.nspname = ANY ($1::text[])");
    // The schema names go to the server as one text-array literal, bound as $1 and cast to text[].
    const QString schemaList = textArrayLiteral(schemas);
    // The same query runs on both sides, the source through a fresh connection, so filled and
    // unfilled materialized views must match.
    EXPECT_EQ(queryValue(*target, populated, {schemaList}), queryValue(*connectTo(kSourceDb, true), populated, {schemaList}));
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// Names tests "case" plus the index, since gtest accepts only letters, digits and underscores
// there and the case names hold blanks and quotes.
INSTANTIATE_TEST_SUITE_P(Cases, SchemaCompareChanges, ::testing::ValuesIn(changeCases()),
                         [](const ::testing::TestParamInfo<ChangeCase> &info) { return "case" + std::to_string(info.index); });
