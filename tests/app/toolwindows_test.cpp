// The long tools' windows (export, clone, transfer, the two wizards) stay beside the main window
// without blocking it.
#include "app/frmppal.h"
#include "appuserlogin.h"
#include "common/netwatch.h"
#include "connection/mainconnection.h"
#include "editor/fraecsql.h"
#include "editor/frmsqleditor.h"
#include "support/mainconnectwait.h"
#include "support/pgtestdb.h"
#include "support/scriptedprompter.h"
#include "support/testenv.h"
#include "tools/formcloneobject.h"
#include "tools/fralistviewdata.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using namespace qv;

namespace {

QList<QDialog *> toolWindows(const QWidget &owner)
{
    QList<QDialog *> open;
    for (QDialog *dialog : owner.findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly))
        if (dialog->property(kToolWindowProperty).toBool())
            open << dialog;
    return open;
}

} // namespace

// A main window of its own on the tools' sample database, its settings in folders of their own.
class ToolWindows : public ::testing::Test {
protected:
    ToolWindows()
    {
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.NetWatch->setEnabled(false);
    }
    bool connect() { return qv::test::connectNow(window.mainConnection(), test::appUserLogin(database)); }

    const QString database =
        test::fixtureDatabase(test::runDatabaseName(QStringLiteral("qvt_toolwindows")), QStringLiteral("qbuilder.sql"), false);
    test::TempProgramFolders folders;
    test::ScriptedPrompter prompter;
    Tformppal window;
};

// The main window takes input while a tool is open, asking for a tool again brings its open
// window forward, and the tools' windows are closed before the main window closes.
TEST_F(ToolWindows, LeaveTheMainWindowUsable)
{
    ASSERT_TRUE(connect());
    auto *editor = new TformSQLEditor(&window);
    window.addDocumentWindow(editor);
    window.show();

    for (const char *name : {"actExport", "actClone", "actTransfer", "actDataSync", "actDatabaseCompare"}) {
        SCOPED_TRACE(name);
        auto *action = window.findChild<QAction *>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        const qsizetype before = toolWindows(window).size();
        action->trigger();
        ASSERT_EQ(toolWindows(window).size(), before + 1);
        QDialog *tool = toolWindows(window).constLast();
        EXPECT_TRUE(tool->isVisible());
        EXPECT_EQ(tool->windowModality(), Qt::NonModal);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        action->trigger();   // the same tool again: no second window
        EXPECT_EQ(toolWindows(window).size(), before + 1);
    }

    QsciScintilla *memo = editor->fraSQL->SynecSQL;   // the main window still takes input
    window.activateWindow();
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("select 1"));
    EXPECT_EQ(memo->text(), QStringLiteral("select 1"));
    memo->setModified(false);

    EXPECT_TRUE(window.CloseToolWindows());
    QTRY_VERIFY_WITH_TIMEOUT(toolWindows(window).isEmpty(), 5000);
}

// File › Exit while a tool's run goes on: the tool's window cancels its run and closes once it
// has ended, and the program then goes on quitting by itself (it is not left open waiting for a
// second Exit).
TEST_F(ToolWindows, ExitWhileAToolRunsQuitsOnceTheRunHasEnded)
{
    ASSERT_TRUE(connect());
    window.PgConn->setSchema(QStringLiteral("qb_sales"));
    window.show();

    // the clone waits for a lock another session holds, so it is still running at the Exit
    auto locker = test::connectTo(database);
    locker->startTransaction();
    locker->executeCommand(QStringLiteral("LOCK TABLE qb_sales.item_note IN ACCESS EXCLUSIVE MODE"));
    window.findChild<QAction *>(QStringLiteral("actClone"))->trigger();
    auto *clone = window.findChild<TfrmCloneObject *>();
    ASSERT_NE(clone, nullptr);
    const auto found = clone->fraListView->liviData->findItems(QStringLiteral("item_note"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    clone->fraListView->liviData->setCurrentItem(found.first());
    clone->Button2->click();
    auto watcher = test::connectTo(QString());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return test::queryValue(*watcher,
                                    QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = $1 AND "
                                                   "wait_event_type = 'Lock'"),
                                    {database}) != u"0";
        },
        30000));

    window.findChild<QAction *>(QStringLiteral("actExit"))->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return toolWindows(window).isEmpty(); }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 10000)) << "the program stayed open after its Exit";
    // no session of the program is left behind: only the one holding the lock
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return test::queryValue(*watcher, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = $1"),
                                    {database}) == u"1";
        },
        30000));
    locker->rollback();
}
