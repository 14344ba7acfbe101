/*
 * Drives the object window factory. ObjectWindowFor turns a node kind, schema, name and oid into
 * an optional request, and objectWindows().openObjectWindow shows it. The window appears either as
 * a top-level widget or, when the main window overrides addDocumentWindow, as an MDI sub-window.
 * Tests find opened windows among the application's top-level widgets, then free them by closing
 * and flushing deferred deletes. The last test checks that changeUserPassword forwards the user
 * only once ChangePassword is set.
 */
#include "objectstestenv.h"

#include "browser/objectwindows.h"
#include "browser/treeutils.h"
#include "objects/frmtable.h"
#include "objects/frmview.h"
#include "objects/objectwindowfactory.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

// The windows the factory opened, freed at the end of the test.
template <class W> QList<W *> openedWindows()
{
    // Collects only top-level widgets that cast to W, so windows placed inside an MDI area are not
    // among them.
    QList<W *> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<W *>(w))
            windows << window;
    return windows;
}

void closeAll()
{
    // Only table and view windows are closed. The test afterwards expects them gone, so closing
    // them has to lead to their deletion.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TformTable *>(w) || qobject_cast<TformView *>(w))
            w->close();
    // Runs the pending deleteLater calls now, so closed windows are destroyed before the caller
    // checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void open(int kind, const QString &schema, const QString &name)
{
    // The oid is left empty, so the request carries only kind, schema and name. A failing
    // ASSERT_TRUE here returns from this helper only, not from the calling test.
    const auto request = ObjectWindowFor(kind, schema, name, QString(), formppal->PgConn);
    ASSERT_TRUE(request.has_value());
    objectWindows().openObjectWindow(nullptr, *request);
}

TEST(TObjectWindowFactory, OpensTheTableAndViewWindowsShownMaximised)
{
    ObjectsMainWindow main;
    ScriptedPrompter prompter;
    open(nkTable, kHostileSchema, kHostileTable);
    open(nkView, kHostileSchema, kHostileView);
    const auto tables = openedWindows<TformTable>();
    const auto views = openedWindows<TformView>();
    ASSERT_EQ(tables.size(), 1);
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(tables[0]->DObjName(), kHostileTable);
    EXPECT_EQ(views[0]->DObjName(), kHostileView);
    EXPECT_TRUE(tables[0]->isVisible());
    EXPECT_TRUE(tables[0]->windowState().testFlag(Qt::WindowMaximized));
    closeAll();
    EXPECT_TRUE(openedWindows<TformTable>().isEmpty());
}

// A main window with an MDI area, as the program's own.
struct MdiMainWindow : ObjectsMainWindow {
    QMdiArea mdiArea;
    void addDocumentWindow(QWidget *window) override
    {
        // Both the document and its sub-window delete on close, so closing the sub-window frees
        // both once deferred deletes run.
        window->setAttribute(Qt::WA_DeleteOnClose);
        mdiArea.addSubWindow(window)->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    }
};

TEST(TObjectWindowFactory, TheMainWindowShowsTheWindowAsAMaximisedDocument)
{
    MdiMainWindow main;
    ScriptedPrompter prompter;
    main.mdiArea.show();
    open(nkTable, kHostileSchema, "MiXed");
    const auto subs = main.mdiArea.subWindowList();
    ASSERT_EQ(subs.size(), 1);
    EXPECT_TRUE(subs[0]->isMaximized());
    auto *table = qobject_cast<TformTable *>(subs[0]->widget());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->windowTitle(), kHostileSchema + ".MiXed");
    subs[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main.mdiArea.subWindowList().isEmpty());
}

TEST(TObjectWindowFactory, AViewThatFailsToOpenLeavesNoWindow)
{
    ObjectsMainWindow main;
    ScriptedPrompter prompter;
    // The PgError escapes from openObjectWindow through this helper, and no half-built view window
    // stays behind.
    EXPECT_THROW(open(nkView, kHostileSchema, "no such view"), PgError);
    EXPECT_TRUE(openedWindows<TformView>().isEmpty());
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

TEST(TObjectWindowFactory, ChangePasswordGoesToTheMainWindowsPasswordWindow)
{
    TObjectWindowFactory factory;
    // With ChangePassword unset the call does nothing and does not fail.
    factory.changeUserPassword(nullptr, "nobody");   // nothing set: nothing happens
    QString asked;
    factory.ChangePassword = [&](const QString &user) { asked = user; };
    factory.changeUserPassword(nullptr, "qvt \"user");
    EXPECT_EQ(asked, "qvt \"user");
}

} // namespace
} // namespace qv::test
