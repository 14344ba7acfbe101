// The main window's "Query builder" launcher: a maximised document window on the main
// connection that lists the connected database's objects.
#include "app/frmppal.h"
#include "appuserlogin.h"
#include "common/netwatch.h"
#include "connection/mainconnection.h"
#include "editor/fraecsql.h"
#include "support/mainconnectwait.h"
#include "support/pgtestdb.h"
#include "support/scriptedprompter.h"
#include "support/testenv.h"
#include "tools/acquerybuilder.h"
#include "tools/aqb.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using namespace qv;

TEST(QueryBuilderLauncher, OpensAMaximisedBuilderOnTheMainConnection)
{
    const QString database =
        test::fixtureDatabase(qv::test::runDatabaseName(QStringLiteral("qvt_qbuilder_app")), QStringLiteral("qbuilder.sql"), false);
    test::TempProgramFolders folders;
    test::ScriptedPrompter prompter;
    Tformppal window;
    window.NetWatch->setEnabled(false);
    ASSERT_TRUE(qv::test::connectNow(window.mainConnection(), test::appUserLogin(database)));

    ASSERT_TRUE(window.actQuerybuilder->isEnabled());
    window.actQuerybuilder->trigger();
    // findChild searches the whole window. The builder's parent must then be a maximised MDI
    // subwindow.
    auto *builder = window.findChild<Tfrmaq *>();
    ASSERT_NE(builder, nullptr);
    EXPECT_EQ(builder->windowTitle(), "Advanced query builder");
    auto *sub = qobject_cast<QMdiSubWindow *>(builder->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isMaximized());
    // The recursive search through the metadata tree must find customer exactly once.
    const auto found = builder->acQueryBuilder->tvMetadata->findItems("customer", Qt::MatchExactly | Qt::MatchRecursive);
    EXPECT_EQ(found.size(), 1);
    builder->acQueryBuilder->addObject("qb_sales", "customer");
    // Adding the object writes its SELECT into the builder's SQL editor.
    EXPECT_EQ(builder->fraSQL->SynecSQL->text(), "SELECT * FROM qb_sales.customer");

    // the editing keys the main window takes from its documents reach the builder's editor
    window.show();
    window.activateWindow();
    // The window must be active before the key press, so Ctrl+A goes through the focused editor.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QsciScintilla *memo = builder->fraSQL->SynecSQL;
    memo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->hasFocus(); }));
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(memo->selectedText(), "SELECT * FROM qb_sales.customer");
    // Closes the builder's subwindow before the window is destroyed.
    sub->close();
}
