#include "tools/frmsynchronization.h"

#include "editor/fraecsql.h"
#include "platform/db/pgconnection.h"
#include "platform/store/atomicfile.h"
#include "platform/store/programfolder.h"
#include "support/pgtestdb.h"
#include "support/cliptest.h"
#include "support/errordialogs.h"
#include "support/scriptedprompter.h"
#include "toolruntestenv.h"
#include "secondservertestenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

const QString kSourceDb = qv::test::runDatabaseName(QStringLiteral("qvt_tools_sync_src"));
const QString kTargetDb = qv::test::runDatabaseName(QStringLiteral("qvt_tools_sync_tgt"));
const QStringList kTables = {QStringLiteral("items"), QStringLiteral("nokey"), QStringLiteral("ident")};

struct SyncEnv : SourceAndTargetDatabases {
    SyncEnv()
        : SourceAndTargetDatabases(kSourceDb, QStringLiteral("synchronization_source.sql"), kTargetDb,
                                   QStringLiteral("synchronization_target.sql"))
    {
    }
};

QStringList rowsOf(PgConnection &c, const QString &table)
{
    return queryColumn(c, QStringLiteral("SELECT t::text FROM shop.%1 t ORDER BY 1").arg(table));
}

void login(TformSynchronization &w) { typeSecondServerLogin(w.server2, kTargetDb); }

// Pages 0 to 2 with the typed login and the schema "shop" on both sides.
void toPairs(TformSynchronization &w, PgConnection &main)
{
    w.setDSession(&main);
    login(w);
    w.JvWizard->next();
    ASSERT_TRUE(secondServerReached(w));
    ASSERT_EQ(w.JvWizard->activePageIndex(), 1);
    w.coboDatabaseSource->setCurrentText(QStringLiteral("shop"));
    w.coboDatabaseTarget->setCurrentText(QStringLiteral("shop"));
    w.JvWizard->next();
    ASSERT_EQ(w.JvWizard->activePageIndex(), 2);
}

// Waits (bounded) until the wizard's comparison or Finish has ended.
bool runEnded(TformSynchronization &w) { return toolRunEnded(w.toolRun()); }

} // namespace

// Inserts, updates and deletes (keyed, keyless, identity and computed columns): after the
// script has run on the target, every pair of tables is equal, and comparing again finds nothing.
TEST(Synchronization, ScriptMakesTheTargetTablesEqual)
{
    ScriptedPrompter prompter;
    SyncEnv env;
    {
        TformSynchronization w;
        toPairs(w, *env.main);
        // auto select: only exact names; a source table whose name begins a target's is not paired
        QStringList pairs;
        for (int i = 0; i < w.cxtrTables->topLevelItemCount(); ++i)
            pairs << w.cxtrTables->topLevelItem(i)->text(0) + QLatin1Char('|') + w.cxtrTables->topLevelItem(i)->text(1);
        EXPECT_EQ(pairs, QStringList({QStringLiteral("ident|ident"), QStringLiteral("items|items"),
                                      QStringLiteral("nokey|nokey"), QStringLiteral("|")}));
        EXPECT_EQ(w.sourceTableItems(), QStringList({QStringLiteral("emp"), QStringLiteral("ident"),
                                                     QStringLiteral("items"), QStringLiteral("nokey")}));
        EXPECT_EQ(w.cxtrTables->headerItem()->text(0),
                  QStringLiteral("Tables source (shop:") + env.main->host() + QLatin1Char(')'));
        // the chosen schema became each side's current schema
        EXPECT_EQ(queryValue(*env.main, QStringLiteral("SELECT current_schema()")), QStringLiteral("shop"));

        w.JvWizard->next();
        ASSERT_TRUE(runEnded(w));
        ASSERT_EQ(w.JvWizard->activePageIndex(), 3);
        QStringList summary;
        for (int i = 0; i < w.cxtrStatistics->topLevelItemCount(); ++i) {
            auto *item = w.cxtrStatistics->topLevelItem(i);
            summary << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join(QLatin1Char('|'));
        }
        for (int c = 0; c < w.cxtrStatistics->columnCount(); ++c)   // the pairs' names whole
            EXPECT_GE(w.cxtrStatistics->columnWidth(c), static_cast<QAbstractItemView *>(w.cxtrStatistics)->sizeHintForColumn(c)) << c;
        EXPECT_EQ(summary, QStringList({QStringLiteral("ident : ident|1|0|1"), QStringLiteral("items : items|2|1|1"),
                                        QStringLiteral("nokey : nokey|1|3|0")}));
        const QString log = w.fraLogSQL->SynecSQL->text();
        EXPECT_TRUE(log.contains(QStringLiteral("Compare tables items and items finalized with out errors"))) << log.toStdString();
        const QString folder = programFolder() + QLatin1Char('/');
        EXPECT_EQ(QString::fromUtf8(readWholeFile(folder + QStringLiteral("Summary.txt"))),
                  QStringLiteral("Table name\tInsert\tDelete\tUpdate\nident : ident\t1\t0\t1\nitems : items\t2\t1\t1\n"
                                 "nokey : nokey\t1\t3\t0\n"));
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("resultscript.sql")));
        EXPECT_EQ(w.fiedResult->fileName(), folder + QStringLiteral("SynSQLshop.sql"));
        EXPECT_EQ(w.prgrbarSource->value(), w.prgrbarSource->maximum());
        ASSERT_TRUE(w.chkApply->isEnabled());
        w.chkApply->setChecked(true);
        prompter.answerMessage(QMessageBox::Ok);
        w.JvWizard->finish();
        ASSERT_TRUE(runEnded(w));
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_TRUE(prompter.records().back().text.startsWith(QStringLiteral("Applied ")));
        EXPECT_TRUE(prompter.records().back().text.endsWith(QStringLiteral(" statements to the target.")));
    }
    auto target = connectTo(kTargetDb);
    for (const QString &table : kTables)
        EXPECT_EQ(rowsOf(*target, table), rowsOf(*env.main, table)) << table.toStdString();

    TformSynchronization again;
    toPairs(again, *env.main);
    again.JvWizard->next();
    ASSERT_TRUE(runEnded(again));
    EXPECT_EQ(again.fraSourceSQL->SynecSQL->text(), QString());
    EXPECT_FALSE(again.chkApply->isEnabled());
    // back from the result page resets the progress bars
    again.JvWizard->back();
    EXPECT_EQ(again.JvWizard->activePageIndex(), 2);
    EXPECT_EQ(again.prgrbarSource->value(), 0);
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// The comparison and the apply run beside the window's event loop; Cancel during the apply
// leaves every target table as it was and says so.
TEST(Synchronization, TheWindowRunsDuringTheStepsAndACancelledApplyChangesNothing)
{
    ScriptedPrompter prompter;
    SyncEnv env;
    auto target = connectTo(kTargetDb);
    QStringList before;
    for (const QString &table : kTables)
        before << rowsOf(*target, table);
    TformSynchronization w;
    toPairs(w, *env.main);
    TicksWhileToolRuns ticks(w.toolRun());
    // the comparison waits for a lock on a source table while the window goes on
    auto locker = connectTo(kSourceDb);
    locker->startTransaction();
    locker->executeCommand(QStringLiteral("LOCK TABLE shop.items IN ACCESS EXCLUSIVE MODE"));
    w.JvWizard->next();
    ASSERT_TRUE(w.toolRun()->isRunning());
    ASSERT_TRUE(waitForLockWaitOn(kSourceDb));
    // the run is held by the lock: the window's timer fires meanwhile
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.count > 0; }, 10000));
    EXPECT_FALSE(w.JvWizard->btnNext->isEnabled());   // one step at a time
    locker->rollback();
    ASSERT_TRUE(runEnded(w));
    ASSERT_EQ(w.JvWizard->activePageIndex(), 3);
    EXPECT_TRUE(w.JvWizard->btnFinish->isEnabled());

    // the apply waits for a lock on a target table; Cancel ends it
    w.chkApply->setChecked(true);
    auto targetLocker = connectTo(kTargetDb);
    targetLocker->startTransaction();
    targetLocker->executeCommand(QStringLiteral("LOCK TABLE shop.items IN ACCESS EXCLUSIVE MODE"));
    ticks.count = 0;
    w.JvWizard->finish();
    ASSERT_TRUE(waitForLockWaitOn(kTargetDb));
    // the run is held by the lock: the window's timer fires meanwhile
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.count > 0; }, 10000));
    prompter.answerMessage(QMessageBox::Ok);
    w.JvWizard->btnCancel->click();   // cancels the step, not the window
    ASSERT_TRUE(runEnded(w));
    targetLocker->rollback();
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.JvWizard->activePageIndex(), 3);
    ASSERT_FALSE(prompter.records().empty());
    EXPECT_EQ(prompter.records().back().text,
              QStringLiteral("The synchronization was cancelled: the target was left as it was."));
    QStringList after;
    for (const QString &table : kTables)
        after << rowsOf(*target, table);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// A missing login field is refused before connecting; one server on both sides is refused.
TEST(Synchronization, MissingFieldsAndTheSameServerOnBothSides)
{
    ScriptedPrompter prompter;
    auto main = connectTo(QString());
    TformSynchronization w;
    w.setDSession(main.get());
    login(w);
    for (QLineEdit *e : {w.server2.edUsername, w.server2.edPassword, w.server2.edServer, w.server2.edPort}) {
        const QString kept = e->text();
        e->clear();
        QString shown;
        answerErrorDialog(prompter, shown);
        w.JvWizard->next();
        EXPECT_EQ(w.JvWizard->activePageIndex(), 0);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Missing "))) << shown.toStdString();
        e->setText(kept);
    }
    // a port that is not a number
    w.server2.edPort->setText(QStringLiteral("54x"));
    QString shown;
    answerErrorDialog(prompter, shown);
    w.JvWizard->next();
    EXPECT_EQ(w.JvWizard->activePageIndex(), 0);
    EXPECT_TRUE(shown.contains(QStringLiteral("54x")));

    w.server2.chkUseConnection->setChecked(true);
    EXPECT_FALSE(w.server2.edUsername->isEnabled());
    w.JvWizard->next();
    ASSERT_TRUE(secondServerReached(w));
    ASSERT_EQ(w.JvWizard->activePageIndex(), 1);
    EXPECT_TRUE(w.coboServerTarget->currentText().startsWith(QStringLiteral("Copy Connection:")));
    w.coboServerTarget->setCurrentIndex(0);
    prompter.answerMessage(QMessageBox::Ok);
    w.JvWizard->next();
    EXPECT_EQ(w.JvWizard->activePageIndex(), 1);
    ASSERT_FALSE(prompter.records().empty());
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("Change the server connection"));
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// A second server that accepts and never answers: the window runs while it is reached, the
// wizard's buttons wait, and Cancel or the time-out (the main connection's) end the attempt with
// the window on its page, ready for another try.
TEST(Synchronization, ASilentSecondServerNeverFreezesTheWindow)
{
    ScriptedPrompter prompter;
    SyncEnv env;
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "timed out");
        TformSynchronization w;
        w.setDSession(env.main.get());
        login(w);
        w.server2.edServer->setText(QStringLiteral("127.0.0.1"));
        w.server2.edPort->setText(QString::number(silent.serverPort()));
        QString shown;
        if (!cancel)
            answerErrorDialog(prompter, shown);
        w.JvWizard->next();
        EXPECT_TRUE(w.secondServerOpener()->isRunning());
        EXPECT_FALSE(w.JvWizard->btnNext->isEnabled());
        bool tickedWhileReaching = false;
        QTimer::singleShot(10, [&] { tickedWhileReaching = w.secondServerOpener()->isRunning(); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return tickedWhileReaching; }, 30000));
        if (cancel)
            w.JvWizard->btnCancel->click();
        ASSERT_TRUE(secondServerReached(w));
        EXPECT_EQ(w.JvWizard->activePageIndex(), 0);
        EXPECT_TRUE(w.JvWizard->btnNext->isEnabled());
        if (!cancel) {
            EXPECT_TRUE(shown.contains(QStringLiteral("did not answer in 10 seconds"))) << shown.toStdString();
        }
        // the window goes on: the right server is reached
        login(w);
        w.JvWizard->next();
        ASSERT_TRUE(secondServerReached(w));
        EXPECT_EQ(w.JvWizard->activePageIndex(), 1);
    }
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// Picking another server on a side shows that server's schemas.
TEST(Synchronization, ChangingAServerRefillsItsSchemas)
{
    ScriptedPrompter prompter;
    SyncEnv env;
    auto scratch = connectTo(kTargetDb);
    scratch->executeCommand(QStringLiteral("CREATE SCHEMA IF NOT EXISTS only_in_target"));
    TformSynchronization w;
    w.setDSession(env.main.get());
    login(w);
    w.JvWizard->next();
    ASSERT_TRUE(secondServerReached(w));
    ASSERT_EQ(w.JvWizard->activePageIndex(), 1);
    EXPECT_EQ(w.coboDatabaseSource->findText(QStringLiteral("only_in_target")), -1);
    w.coboServerSource->setCurrentIndex(1);
    emit w.coboServerSource->activated(1);
    EXPECT_NE(w.coboDatabaseSource->findText(QStringLiteral("only_in_target")), -1);
}

// At the wizard's fixed size every page shows its step list, captions and buttons whole, also
// with the servers' long names in the combos.
TEST(Synchronization, NoTextIsCutOffOnAnyPage)
{
    ScriptedPrompter prompter;
    SyncEnv env;
    TformSynchronization w;
    w.show();
    toPairs(w, *env.main);
    auto *map = w.findChild<QLabel *>(QStringLiteral("RouteMap"));
    ASSERT_NE(map, nullptr);
    QFont bold = map->font();
    bold.setBold(true);
    for (int page : {2, 1, 0, 3}) {
        w.JvWizard->showPage(page);
        QApplication::processEvents();
        EXPECT_EQ(clippedTexts(w).join(QStringLiteral("; ")).toStdString(), "") << "page " << page;
        for (int i = 0; i < w.JvWizard->pageCount(); ++i)
            EXPECT_GE(map->width(), QFontMetrics(bold).horizontalAdvance(w.JvWizard->page(i)->title()))
                << "page " << page << ": " << w.JvWizard->page(i)->title().toStdString();
    }
    EXPECT_EQ(w.width(), 788);
}
