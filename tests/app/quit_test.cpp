// Quitting never drops an edited record: the record of every data grid of the document windows
// is posted as closing its window would post it, and the program ends once each was written; a
// refused or cancelled post keeps the program open with the edit in place.
#include "app/frmppal.h"
#include "appuserlogin.h"
#include "browser/objectwindows.h"
#include "browser/treeutils.h"
#include "common/netwatch.h"
#include "editor/fraecsql.h"
#include "editor/frmsqleditor.h"
#include "grid/fracxdbgrid.h"
#include "objects/frmtable.h"
#include "objects/objectwindowfactory.h"
#include "support/errordialogs.h"
#include "support/mainconnectwait.h"
#include "support/pgtestdb.h"
#include "support/scriptedprompter.h"
#include "support/stoppedprocess.h"
#include "tools/aqb.h"
#include "tools/framasterdetail.h"
#include "tools/frmmasterdetail.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using namespace qv;

namespace {

const QString kDatabase = test::runDatabaseName(QStringLiteral("qvt_quit"));

class QuitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(Tformppal::settingsFilePath());
        test::recreateDatabase(kDatabase);
        owner = test::connectTo(kDatabase);
        test::runScript(*owner, QStringLiteral("CREATE TABLE public.edits (id int PRIMARY KEY, v text CHECK (v <> 'bad'));"
                                               "INSERT INTO public.edits SELECT g, 'old ' || g FROM generate_series(1, 4) g;"));
        window = std::make_unique<Tformppal>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->NetWatch->setEnabled(false);
        ASSERT_TRUE(test::connectNow(window->mainConnection(), test::appUserLogin(kDatabase)));
        window->resize(1000, 800);
        window->show();
    }
    void TearDown() override { QFile::remove(Tformppal::settingsFilePath()); }

    QString stored()
    {
        return test::queryValue(*owner, QStringLiteral("SELECT string_agg(v, ',' ORDER BY id) FROM public.edits"));
    }

    // Another session's transaction holding record 1 of the edited table (rolled back by the caller).
    static std::unique_ptr<PgConnection> lockFirstRowElsewhere()
    {
        auto other = test::connectTo(kDatabase);
        other->executeCommand(QStringLiteral("BEGIN"));
        other->executeCommand(QStringLiteral("SELECT * FROM public.edits WHERE id = 1 FOR UPDATE"));
        return other;
    }
    // The other session's lock goes: the edit of record 1, not written so far, is written by the quit.
    void unlockThenQuitWritesTheEdit(PgConnection &other)
    {
        other.executeCommand(QStringLiteral("ROLLBACK"));
        EXPECT_EQ(stored(), QStringLiteral("old 1,old 2,old 3,old 4"));
        window->close();
        ASSERT_TRUE(quits());
        EXPECT_EQ(stored(), QStringLiteral("new 1,old 2,old 3,old 4"));
    }
    bool activateMainWindow()
    {
        QApplication::setActiveWindow(window.get());
        return QTest::qWaitForWindowActive(window.get());
    }
    TframeCxdbgrid *openTableWindow()
    {
        const auto request = ObjectWindowFor(nkTable, QStringLiteral("public"), QStringLiteral("edits"), QString(),
                                             window->PgConn);
        EXPECT_TRUE(request.has_value());
        objectWindows().openObjectWindow(window.get(), *request);
        auto *table = qobject_cast<TformTable *>(window->mdiArea->activeSubWindow()->widget());
        EXPECT_NE(table, nullptr);
        return table->fraData;
    }
    TframeCxdbgrid *openSqlEditor()
    {
        window->actSqlEditor->trigger();
        auto *editor = qobject_cast<TformSQLEditor *>(window->mdiArea->activeSubWindow()->widget());
        EXPECT_NE(editor, nullptr);
        editor->fraSQL->SynecSQL->setText(QStringLiteral("select * from public.edits order by id"));
        editor->actRunSQL->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->isRunning(); }, 30000));
        editor->fraSQL->SynecSQL->setModified(false);   // its text is asked about after the edits
        return editor->fraData;
    }
    TframeCxdbgrid *openQueryBuilder()
    {
        window->actQuerybuilder->trigger();
        auto *builder = qobject_cast<Tfrmaq *>(window->mdiArea->activeSubWindow()->widget());
        EXPECT_NE(builder, nullptr);
        builder->fraSQL->SynecSQL->setText(QStringLiteral("select * from public.edits order by id"));
        builder->actExecute->trigger();
        return builder->cxGrid;
    }
    TframeCxdbgrid *openMasterDetail()
    {
        window->actMasterDetail->trigger();
        auto *browser = qobject_cast<TformMasterDetail *>(window->mdiArea->activeSubWindow()->widget());
        EXPECT_NE(browser, nullptr);
        browser->fraMaster->coboTable->setCurrentIndex(browser->fraMaster->coboTable->findText(QStringLiteral("edits")));
        browser->fraMaster->btnOk->click();
        return browser->fraMaster->fraDataMaster;
    }
    static int rowOf(TframeCxdbgrid *grid, int id)
    {
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            if (grid->model()->displayText(row, 0) == QString::number(id))
                return row;
        return -1;
    }
    // Changes the value of the record with `id` as typing in the cell and Return would.
    static void edit(TframeCxdbgrid *grid, int id, const QString &value)
    {
        const int row = rowOf(grid, id);
        ASSERT_GE(row, 0) << id;
        grid->focusRecord(row, 1);
        grid->model()->setFieldValue(row, 1, value);
        ASSERT_TRUE(grid->DataSetPost1->isEnabled());
    }
    static QString shown(TframeCxdbgrid *grid, int id) { return grid->model()->displayText(rowOf(grid, id), 1); }
    static bool edited(TframeCxdbgrid *grid) { return grid->model()->state() != TGridDataModel::State::Browse; }
    bool quits()
    {
        return QTest::qWaitFor([&] { return !window->isVisible(); }, 30000);
    }
    // The writes have ended and the close was not tried again (a close is tried from the event loop).
    void settled(const QList<TframeCxdbgrid *> &grids)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return std::none_of(grids.begin(), grids.end(), [](TframeCxdbgrid *g) { return g->isWriting(); }); },
            30000));
        QApplication::processEvents();
    }

    test::ScriptedPrompter prompter;
    std::unique_ptr<PgConnection> owner;
    std::unique_ptr<Tformppal> window;
};

} // namespace

// The table window's Data page, an SQL editor's result, the query builder and a master-detail
// panel each hold an edited record: closing the main window writes all four, then ends.
TEST_F(QuitTest, QuittingPostsTheEditedRecordOfEveryGrid)
{
    const QList<TframeCxdbgrid *> grids{openTableWindow(), openSqlEditor(), openQueryBuilder(), openMasterDetail()};
    for (int i = 0; i < grids.size(); ++i)
        edit(grids[i], i + 1, QStringLiteral("new %1").arg(i + 1));
    ASSERT_EQ(stored(), QStringLiteral("old 1,old 2,old 3,old 4"));

    window->actExit->trigger();
    ASSERT_TRUE(quits());
    EXPECT_EQ(stored(), QStringLiteral("new 1,new 2,new 3,new 4"));
    EXPECT_TRUE(prompter.records().empty()) << prompter.records().front().text.toStdString();
}

// A post the server refuses shows the error and stops the quit: the program stays open, that
// edit and the ones after it are kept, nothing of them written. Once the edit is put right,
// quitting writes them all.
TEST_F(QuitTest, ARefusedPostKeepsTheProgramOpenWithTheEdit)
{
    TframeCxdbgrid *table = openTableWindow();
    TframeCxdbgrid *result = openSqlEditor();
    edit(table, 1, QStringLiteral("bad"));
    edit(result, 2, QStringLiteral("good"));

    test::expectErrorDialog(prompter, QStringLiteral("edits_v_check"));
    EXPECT_FALSE(window->close());
    settled({table, result});
    EXPECT_TRUE(prompter.allAnswersUsed());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(edited(table));
    EXPECT_EQ(shown(table, 1), QStringLiteral("bad"));
    EXPECT_TRUE(edited(result));
    EXPECT_EQ(stored(), QStringLiteral("old 1,old 2,old 3,old 4"));
    EXPECT_EQ(window->mdiArea->subWindowList().size(), 2);

    edit(table, 1, QStringLiteral("fine"));
    window->close();
    ASSERT_TRUE(quits());
    EXPECT_EQ(stored(), QStringLiteral("fine,good,old 3,old 4"));
}

// A post held by another session's row lock leaves the program alive: the window of the grid
// is brought forward with the focus in the grid, Esc there cancels the post, and the program
// stays open with the edit kept. Once the lock has gone, quitting writes it.
TEST_F(QuitTest, EscCancelsAPostHeldByARowLockAndTheProgramStaysOpen)
{
    TframeCxdbgrid *table = openTableWindow();
    openSqlEditor();   // the active window while the table window's record waits
    edit(table, 1, QStringLiteral("new 1"));
    ASSERT_TRUE(activateMainWindow());
    auto other = lockFirstRowElsewhere();

    EXPECT_FALSE(window->close());
    ASSERT_TRUE(table->isWriting());
    ASSERT_TRUE(test::waitForRunningStatement(kDatabase, window->PgConn->backendPid(), QStringLiteral("UPDATE")));
    EXPECT_TRUE(window->mdiArea->activeSubWindow()->isAncestorOf(table));
    ASSERT_EQ(QApplication::focusWidget(), table->cxGridDBTable);
    QTest::keyClick(table->cxGridDBTable, Qt::Key_Escape);
    settled({table});
    EXPECT_TRUE(prompter.records().empty());   // a cancel is no error to report
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(edited(table));
    EXPECT_EQ(shown(table, 1), QStringLiteral("new 1"));
    unlockThenQuitWritesTheEdit(*other);
}

// A post of the quit whose server does not act on the cancel (its backend stopped): a second Esc
// asks whether to drop the connection, and Yes drops it at once. The program stays open with the
// edit kept and shows itself disconnected; once the edit is dropped, quitting ends it.
TEST_F(QuitTest, ASecondEscDropsAConnectionWhoseServerDoesNotStopThePostAndTheProgramQuits)
{
    TframeCxdbgrid *table = openTableWindow();
    edit(table, 1, QStringLiteral("new 1"));
    ASSERT_TRUE(activateMainWindow());
    auto other = lockFirstRowElsewhere();

    EXPECT_FALSE(window->close());
    const int backend = window->PgConn->backendPid();
    ASSERT_TRUE(test::waitForLockWait(*other, backend));
    ASSERT_EQ(QApplication::focusWidget(), table->cxGridDBTable);
    {
        test::StoppedProcess quiet(backend, std::chrono::seconds(30));
        ASSERT_TRUE(quiet.stopped());
        QTest::keyClick(table->cxGridDBTable, Qt::Key_Escape);   // the cancel nobody acts on
        EXPECT_TRUE(table->isWriting());
        prompter.answerMessage(QMessageBox::Yes);
        QTest::keyClick(table->cxGridDBTable, Qt::Key_Escape);
        EXPECT_FALSE(quiet.rescued()) << "the window waited on the quiet server";
        EXPECT_FALSE(table->isWriting());
        EXPECT_FALSE(window->PgConn->isConnected());
        EXPECT_TRUE(window->actConect->isEnabled());
        EXPECT_FALSE(window->actDisconect->isEnabled());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(edited(table));
        EXPECT_EQ(shown(table, 1), QStringLiteral("new 1"));
    }
    // the backend takes the cancel once it goes on and ends while the row is still locked
    EXPECT_TRUE(test::waitForBackendGone(*other, backend));
    other->executeCommand(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(stored(), QStringLiteral("old 1,old 2,old 3,old 4"));

    table->DataSetCancel1->trigger();
    window->close();
    ASSERT_TRUE(quits());
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// Quitting again while the posts run (the X, then File › Exit) neither reports the connection as
// busy nor stops the quit: the program ends once the record held by a row lock is written.
TEST_F(QuitTest, QuittingAgainWhileThePostsRunEndsOnceTheyAreWritten)
{
    TframeCxdbgrid *table = openTableWindow();
    edit(table, 1, QStringLiteral("new 1"));
    auto other = lockFirstRowElsewhere();

    EXPECT_FALSE(window->close());
    ASSERT_TRUE(test::waitForRunningStatement(kDatabase, window->PgConn->backendPid(), QStringLiteral("UPDATE")));
    window->actExit->trigger();
    EXPECT_TRUE(prompter.records().empty()) << prompter.records().front().text.toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(table->isWriting());

    other->executeCommand(QStringLiteral("ROLLBACK"));
    ASSERT_TRUE(quits());
    EXPECT_EQ(stored(), QStringLiteral("new 1,old 2,old 3,old 4"));
}

// The edited record of a minimised table window whose Data page is not shown: quitting shows the
// window again with its Data page, so Esc reaches the grid while a row lock holds the post.
TEST_F(QuitTest, AGridOfAMinimisedWindowOnAHiddenPageIsBroughtForward)
{
    TframeCxdbgrid *table = openTableWindow();
    auto *form = qobject_cast<TformTable *>(window->mdiArea->activeSubWindow()->widget());
    QMdiSubWindow *tableWindow = window->mdiArea->activeSubWindow();
    edit(table, 1, QStringLiteral("new 1"));
    form->cxpacoTable->setCurrentIndex(1);   // the Columns page
    openSqlEditor();
    tableWindow->showMinimized();
    ASSERT_TRUE(activateMainWindow());
    auto other = lockFirstRowElsewhere();

    EXPECT_FALSE(window->close());
    ASSERT_TRUE(test::waitForRunningStatement(kDatabase, window->PgConn->backendPid(), QStringLiteral("UPDATE")));
    EXPECT_FALSE(tableWindow->isMinimized());
    EXPECT_EQ(window->mdiArea->activeSubWindow(), tableWindow);
    EXPECT_EQ(form->cxpacoTable->currentWidget(), table);
    ASSERT_EQ(QApplication::focusWidget(), table->cxGridDBTable);
    QTest::keyClick(table->cxGridDBTable, Qt::Key_Escape);
    settled({table});
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(shown(table, 1), QStringLiteral("new 1"));
    unlockThenQuitWritesTheEdit(*other);
}

// A new record the user added but typed nothing into is no edit to keep: quitting drops it
// instead of writing a row of defaults (here refused by the key, which would stop the quit).
TEST_F(QuitTest, AnUntouchedNewRecordIsDroppedNotWritten)
{
    TframeCxdbgrid *table = openTableWindow();
    table->DataSetInsert1->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edited(table); }, 30000));

    window->close();
    ASSERT_TRUE(quits());
    EXPECT_TRUE(prompter.records().empty()) << prompter.records().front().text.toStdString();
    EXPECT_EQ(stored(), QStringLiteral("old 1,old 2,old 3,old 4"));
}

// The same when only the window is closed: it closes at once and writes nothing.
TEST_F(QuitTest, ClosingAWindowDropsAnUntouchedNewRecord)
{
    TframeCxdbgrid *table = openTableWindow();
    table->DataSetInsert1->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edited(table); }, 30000));

    EXPECT_TRUE(window->mdiArea->activeSubWindow()->close());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->mdiArea->subWindowList().isEmpty(); }, 30000));
    EXPECT_TRUE(prompter.records().empty()) << prompter.records().front().text.toStdString();
    EXPECT_EQ(stored(), QStringLiteral("old 1,old 2,old 3,old 4"));
}

// Disconnect and the quit while the editor's statement runs in the user's transaction and the
// server never takes its cancel (the postmaster stopped): before Esc both refuse, naming the
// window; after it each asks whether to drop the connection. No keeps it; Yes drops it at once, the
// event loop running, the editor's text kept (the quit then asks about it) and the insert of the
// user's transaction never committed.
TEST_F(QuitTest, DisconnectAndQuitAfterAnUnansweredCancelAskBeforeDroppingTheConnection)
{
    window->actSqlEditor->trigger();
    auto *editor = qobject_cast<TformSQLEditor *>(window->mdiArea->activeSubWindow()->widget());
    ASSERT_NE(editor, nullptr);
    auto run = [&](const QString &sql) {
        editor->fraSQL->SynecSQL->setText(sql);
        editor->actRunSQL->trigger();
        return QTest::qWaitFor([&] { return !editor->isRunning(); }, 30000);
    };
    const QString sleep = QStringLiteral("select pg_sleep(60)");
    const QString dropQuestion = QStringLiteral("The server has not stopped the statement.");
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting ? "quit" : "Disconnect");
        if (!window->PgConn->isConnected()) {
            ASSERT_TRUE(test::connectNow(window->mainConnection(), test::appUserLogin(kDatabase)));
        }
        ASSERT_TRUE(run(QStringLiteral("begin")));
        ASSERT_TRUE(run(QStringLiteral("insert into public.edits values (%1, 'new')").arg(quitting ? 6 : 5)));
        editor->fraSQL->SynecSQL->setText(sleep);
        editor->actRunSQL->trigger();
        ASSERT_TRUE(test::waitForRunningStatement(kDatabase, window->PgConn->backendPid(), QStringLiteral("pg_sleep")));
        auto leave = [&] {
            if (quitting)
                window->close();
            else
                window->actDisconect->trigger();
        };
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(5);

        test::SilentPostmaster quiet(*owner);
        ASSERT_TRUE(quiet.stopped());
        test::expectErrorDialog(prompter, QStringLiteral("is busy with the statement running in the window \"") +
                                              editor->windowTitle() + QLatin1Char('"'));
        leave();   // no cancel asked: refused
        EXPECT_TRUE(window->PgConn->isConnected());
        editor->actCancel->trigger();   // Esc: the request waits at the stopped postmaster
        prompter.answerMessage(QMessageBox::No);
        leave();
        EXPECT_TRUE(window->PgConn->isConnected());
        EXPECT_TRUE(editor->isRunning());
        prompter.answerMessage(QMessageBox::Yes);
        if (quitting)
            prompter.answerMessage(QMessageBox::Cancel);   // the editor's unsaved text: the program stays
        leave();
        EXPECT_FALSE(window->PgConn->isConnected());
        EXPECT_FALSE(editor->isRunning());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(editor->fraSQL->SynecSQL->text(), sleep);
        const int before = ticks;
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > before; }, 30000));
        EXPECT_FALSE(quiet.rescued()) << "the window waited on the stopped postmaster";
        EXPECT_TRUE(prompter.allAnswersUsed());
    }
    const auto &records = prompter.records();
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [&](const test::PromptRecord &r) { return r.text.startsWith(dropQuestion); }),
              4);
    EXPECT_EQ(stored(), QStringLiteral("old 1,old 2,old 3,old 4"));
    editor->fraSQL->SynecSQL->setModified(false);
    window->close();
    ASSERT_TRUE(quits());
}
