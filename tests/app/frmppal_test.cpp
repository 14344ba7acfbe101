// The main window: its action list, menus and panels, the enabling rules, script errors,
// the close query and the Window menu.
#include "platform/ui/themeicons.h"
#include "app/frmppal.h"
#include "editor/editorshared.h"
#include "editor/fraecsql.h"

#include "common/frmscripterror.h"
#include "editor/myhistorysql.h"
#include "platform/db/pgconnection.h"
#include "platform/store/programfolder.h"
#include "support/scriptedprompter.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>
#include <QTreeWidget>
#include <gtest/gtest.h>

using qv::Tformppal;

namespace {

// One row of the expected action table, compared field by field with the action at the same index
// in the window's action list.
struct ExpectedAction {
    const char *name;
    const char *caption;
    const char *shortcut;
    // True when the action's "tag" property is -500. Such actions are left out of the
    // connect/disconnect enabling rule and keep their own enabled state, as
    // ConnectAndDisconnectDriveTheEnablingRule checks.
    bool tag500;
    // The enabled state straight after the window is built, before any connection.
    bool startEnabled;
};

// The action list as the program defines it, in list order.
const ExpectedAction kExpected[] = {
    {"actConect", "&Connect", "", true, true},
    {"actDisconect", "Disconnect", "", false, false},
    {"actChangePassword", "Change password", "", false, false},
    {"actdbInformation", "Information", "", false, false},
    {"actCommit", "Commit", "", false, false},
    {"actRollback", "Rollback", "", false, false},
    {"actRefresh", "Refresh", "Ctrl+F3", false, false},
    {"actDeleteObject", "Drop ", "", false, false},
    {"actRename", "Rename", "", false, false},
    {"actTruncateTable", "Truncate table", "", false, false},
    {"actRecordCount", "Record count", "", false, false},
    {"actExportToClip", "Export data clipboard", "", false, false},
    {"actUserChangePassword", "Change password", "", false, false},
    {"actEditObjet", "Edit", "", false, true},
    {"actCopyTreeValue", "Copy tree value", "", false, true},
    {"actOpen", "Open", "Ctrl+O", true, true},
    {"actSave", "Save", "Ctrl+S", true, false},
    {"actSaveAs", "Save as", "", true, false},
    {"actNew", "New", "", false, true},
    {"actTemplates", "Templates", "Ctrl+Shift+T", false, true},
    {"actOutPut", "SQL output ", "", false, false},
    {"actSqlEditor", "SQL editor", "", true, true},
    {"actpgSQLEditor", "PL/pgSQL editor", "", false, true},
    {"actSQLHistory", "SQL history", "", false, true},
    {"actExport", "Export manager", "", false, false},
    {"actTransfer", "Transfer data", "", false, false},
    {"actClone", "Clone table", "", false, false},
    {"actQuerybuilder", "Query builder", "", false, false},
    {"actMasterDetail", "Master detail browser", "", false, false},
    {"actSessionMOnitor", "Session monitor", "", false, false},
    {"actServerMonitor", "Database statistics", "", false, false},
    {"actDataSync", "Database data synchronization", "", false, false},
    {"actDatabaseCompare", "Database structure synchronization", "", false, false},
    {"actOptimize", "Optimize tables", "", false, false},
    {"actReindex", "Reindex", "", false, false},
    {"actOptions", "Options", "", true, true},
    {"actFormatOptions", "Options", "", false, true},
    {"actSSHKeyManager", "SSH key manager", "", false, true},
    {"actCompareFiles", "Compare files", "", false, true},
    {"actExit", "Exit", "", true, true},
    {"actPrint", "&Print", "Ctrl+P", true, true},
    {"actConfigPrinter", "Print setup", "", true, true},
    {"actPrintSetup", "Report design", "", true, true},
    {"EditUndo", "&Undo", "Ctrl+Z", true, false},
    {"EditCut", "Cut", "Ctrl+X", true, true},
    {"EditCopy", "Copy", "Ctrl+C", true, true},
    {"EditPaste", "Paste", "Ctrl+V", true, true},
    {"EditSelectAll", "Select all", "Ctrl+A", true, false},
    {"actClear", "Clear", "", false, true},
    {"actFind", "Find", "Ctrl+F", true, false},
    {"actSearchPrevius", "Search previous", "Shift+F3", true, false},
    {"actSearchAgain", "&Search again", "F3", true, false},
    {"actSearchReplace", "&Replace", "Ctrl+R", true, false},
    {"acthlp", "Help", "", false, true},
    {"ActWebSite", "WebSite", "", false, true},
    {"ActForum", "Forum", "", false, true},
    {"actFacebook", "Facebook", "", false, true},
    {"actTwitter", "Twitter", "", false, true},
    {"actLinkedin", "Linkedin", "", false, true},
    {"WindowCascade1", "&Cascade", "", false, false},
    {"WindowTileHorizontal1", "Tile &Horizontally", "", false, false},
    {"WindowTileVertical1", "&Tile Vertically", "", false, false},
    {"WindowClose1", "C&lose", "", false, false},
    {"WindowMinimizeAll1", "&Minimize All", "", false, false},
    {"WindowArrange1", "&Arrange", "", false, false},
    {"ecGotoLine1", "Go to Line Number", "Alt+G", false, true},
    {"ecFullCollapse1", "Full Collapse", "", false, true},
    {"ecFullExpand1", "Full Expand", "", false, true},
    {"ecToggleCollapse1", "Toggle Collapse", "Ctrl++", false, true},
    {"ecToggleCollapseNearest1", "Toggle Collapse Nearest", "", false, true},   // no duplicate Ctrl++
    {"ecToggleFolding1", "Toggle Folding", "", false, true},
    {"ecToggleWordWrap1", "Word wrap", "", false, true},
    {"ecCustomizeEditorOptionsAction1", "&Editor options", "", false, true},
    {"ecCustomizeKeyMappingAction1", "&Key mapping", "", false, true},
    {"ecCustomizeAutoReplace1", "&Auto replace", "", false, true},
};

// Each test builds its own main window. Removing the settings file before and after each test
// means no window starts from another test's saved state, and the close test can tell whether a
// close wrote the file.
class MainWindowTest : public ::testing::Test {
protected:
    // Runs before each test, so the close test's check that no settings file exists after a
    // refused close is meaningful.
    void SetUp() override { QFile::remove(Tformppal::settingsFilePath()); }
    void TearDown() override { QFile::remove(Tformppal::settingsFilePath()); }
    // Answers the dialogs the window opens with scripted results and records each one.
    // ScriptErrorSequenceCollectsTheSpecifiedText counts these records to prove which calls asked.
    qv::test::ScriptedPrompter prompter;
};

// Gives a menu's layout as one comparable list. Each separator becomes "---", and a submenu
// appears as its own action text, as "Reopen" does in the File menu.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *item : menu->actions())
        texts.append(item->isSeparator() ? QStringLiteral("---") : item->text());
    return texts;
}

// All text a dialog shows, for checking what it was asked to say.
QString dialogText(QDialog &dialog)
{
    // Text is gathered by widget type (labels, then plain text edits, then rich text edits), each
    // piece followed by '|'. The order is not screen position, so a comparison of positions is
    // reliable only within one widget's text.
    QString text;
    for (QLabel *label : dialog.findChildren<QLabel *>())
        text += label->text() + QLatin1Char('|');
    for (QPlainTextEdit *edit : dialog.findChildren<QPlainTextEdit *>())
        text += edit->toPlainText() + QLatin1Char('|');
    for (QTextEdit *edit : dialog.findChildren<QTextEdit *>())
        text += edit->toPlainText() + QLatin1Char('|');
    return text;
}

// A document window that answers the close query as told.
class QueryWindow : public QWidget {
    Q_OBJECT
public:
    // The answer is fixed at construction. Every query gets the same reply.
    explicit QueryWindow(bool answer) : m_answer(answer) {}
    // Q_INVOKABLE exposes the method to Qt's meta-object system, so a plain QWidget can take part
    // in the main window's close query. The count in asked shows how far that query went.
    Q_INVOKABLE bool CloseQuery()
    {
        ++asked;
        return m_answer;
    }
    // Number of times the close query reached this window. In CloseQueryStopsAtTheFirstRefusal a
    // window behind a refusal stays at 0.
    int asked = 0;

private:
    // The reply CloseQuery returns on every call.
    bool m_answer;
};

// Builds a bare document window. The usesEditMenu property tells the main window whether the Edit
// actions should be on while this window is active. The caller passes it to addDocumentWindow,
// which places it in a sub-window whose QMdiSubWindow is then its parentWidget().
QWidget *documentWindow(const QString &title, bool usesEditMenu = false)
{
    auto *window = new QWidget;
    window->setWindowTitle(title);
    window->resize(200, 150);
    // Read back as a dynamic property. A window built with false turns the Edit actions off when
    // it becomes active.
    window->setProperty("usesEditMenu", usesEditMenu);
    return window;
}

} // namespace

// Compares the whole action list with kExpected, in order: name, caption, shortcut, -500 tag,
// starting enabled state and a 22-pixel icon.
TEST_F(MainWindowTest, ActionListMatchesTheTable)
{
    Tformppal window;
    const QList<QAction *> &list = window.actionList();
    // Asserted first, so the loop below never indexes past the end of either list.
    ASSERT_EQ(list.size(), qsizetype(std::size(kExpected)));
    for (size_t i = 0; i < std::size(kExpected); ++i) {
        const ExpectedAction &row = kExpected[i];
        // Each failure below names the action row it came from.
        SCOPED_TRACE(row.name);
        QAction *a = list.at(qsizetype(i));
        EXPECT_EQ(a->objectName(), QString::fromLatin1(row.name));
        EXPECT_EQ(a->text(), QString::fromLatin1(row.caption));
        // An empty string gives an empty QKeySequence, so a row with "" requires that the action
        // has no shortcut at all.
        EXPECT_EQ(a->shortcut(), QKeySequence::fromString(QString::fromLatin1(row.shortcut)));
        // A missing "tag" property converts to 0, so only an explicit -500 counts as flagged.
        EXPECT_EQ(a->property("tag").toInt() == -500, row.tag500);
        EXPECT_EQ(a->isEnabled(), row.startEnabled);
        // availableSizes lists only sizes the icon really has. This checks for an icon file, not
        // one scaled on demand.
        EXPECT_TRUE(a->icon().availableSizes().contains(QSize(22, 22))) << "a bundled theme icon";
    }
    // Building the window sets the global qv::formppal to it.
    EXPECT_EQ(qv::formppal, &window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral(" Quenvale for PostgreSQL 6.0"));
}

TEST_F(MainWindowTest, SharedStateAtStart)
{
    Tformppal window;
    ASSERT_NE(window.TraceSQL, nullptr);
    // The SQL history file sits directly in the program folder.
    EXPECT_EQ(QFileInfo(window.TraceSQL->filePath()).absolutePath(), QDir(qv::programFolder()).absolutePath());
    // Building the window does not create the history file.
    EXPECT_FALSE(QFile::exists(window.TraceSQL->filePath()));   // the history is not read at start
    ASSERT_NE(window.PgConn, nullptr);
    EXPECT_FALSE(window.PgConn->isConnected());
    EXPECT_TRUE(window.ObjectNames.isEmpty());
    EXPECT_TRUE(window.ServerMessages.isEmpty());
    // The auto-replace list is filled with nine entries, the first "bgin=begin".
    EXPECT_EQ(qv::SyntAutoReplace().Items.first(), QStringLiteral("bgin=begin"));
    EXPECT_EQ(qv::SyntAutoReplace().Items.size(), 9);
    EXPECT_EQ(qv::PropsManager().Properties.size(), 24);
    // mrIgnore is the state in which ScriptError still shows its dialog. The editor sets it again
    // before each run.
    EXPECT_EQ(window.ScriptErrorModal, qv::mrIgnore);
}

// Collects every action's shortcut in a map keyed by sequence. Any second owner of a sequence is a
// failure.
TEST_F(MainWindowTest, EveryShortcutBelongsToOneAction)
{
    Tformppal window;
    QMap<QKeySequence, QString> owners;
    for (QAction *a : window.findChildren<QAction *>()) {
        // An editor frame's own keys (the output pane's) work only inside that frame; those it
        // shares with the main window are shown in its menus and left to the main window.
        if (a->shortcut().isEmpty() || a->shortcutContext() == Qt::WidgetWithChildrenShortcut ||
            a->shortcutContext() == Qt::WidgetShortcut)
            continue;
        // Checked before the insert, so the message names both the earlier owner and this action.
        EXPECT_FALSE(owners.contains(a->shortcut()))
            << a->shortcut().toString().toStdString() << " on " << owners.value(a->shortcut()).toStdString()
            << " and " << a->objectName().toStdString();
        owners.insert(a->shortcut(), a->objectName());
    }
    // Ctrl+Y belongs to dxEditRedo1. That action is not in actionList() but is found here among
    // all child actions.
    EXPECT_EQ(owners.value(QKeySequence(QStringLiteral("Ctrl+Y"))), QStringLiteral("dxEditRedo1"));
}

// The navigator's three tabs show whole in the left panel's 285 pixels, without scroll arrows.
TEST_F(MainWindowTest, NavigatorTabsFitTheLeftPanel)
{
    // A realistic window size is needed so the layout gives the left panel its width before the
    // tab sizes are measured.
    Tformppal window;
    window.resize(1280, 800);
    window.show();
    auto *bar = window.cxPageNav->findChild<QTabBar *>();
    ASSERT_NE(bar, nullptr);
    // The panel is the tab widget's grandparent. Its width may differ from 285 by at most 2
    // pixels.
    EXPECT_NEAR(window.cxPageNav->parentWidget()->parentWidget()->width(), 285, 2) << "the tabs do not widen the panel";
    // The third tab's right edge lies inside the tab widget, so the bar needs no scroll arrows.
    EXPECT_LE(bar->tabRect(2).right(), window.cxPageNav->width());
    // Each tab is at least as wide as its text plus its icon, so no caption is cut.
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)) + bar->iconSize().width())
            << bar->tabText(i).toStdString();
}

// Checks the menu bar, each menu's items, the toolbars and their titles, the navigator and media
// tabs, and the state just after show.
TEST_F(MainWindowTest, MenusToolbarsAndPanels)
{
    Tformppal window;
    QStringList menus;
    for (QAction *item : window.tbMenuBar->actions())
        menus.append(item->text());
    EXPECT_EQ(menus, (QStringList{"F&ile", "Edit", "&View", "Database", "Tools", "Options", "&Window",
                                  "&Help and Share"}));

    // Finds a menu by object name, not by its caption.
    auto menu = [&](const char *name) { return window.findChild<QMenu *>(QString::fromLatin1(name)); };
    EXPECT_EQ(menuTexts(menu("mnuFile")), (QStringList{"New", "Open", "Reopen", "Save", "Save as", "---", "&Print",
                                                      "Print setup", "Report design", "---", "Compare files", "---",
                                                      "Exit"}));
    EXPECT_EQ(menuTexts(menu("mnuEdit")),
              (QStringList{"&Undo", "&Redo", "---", "Copy", "Paste", "Cut", "Clear", "Select all", "---", "Find",
                           "Search previous", "&Search again", "&Replace", "Go to Line Number", "---",
                           "Full Collapse", "Full Expand", "Toggle Collapse", "Toggle Collapse Nearest",
                           "Toggle Folding", "Word wrap"}));
    // These item texts are checked as they stand. They are not the toolbar titles checked below
    // (e.g. "Conection Bar" here and "Connection Bar" on tbtConectionBar).
    EXPECT_EQ(menuTexts(menu("mnuToolbars")),
              (QStringList{"File Bar", "Conection Bar", "Databse Bar", "Edit Bar", "Search Bar"}));
    EXPECT_EQ(menuTexts(menu("mnuDatabase")), (QStringList{"&Connect", "Disconnect", "---", "Change password",
                                                          "Information", "---", "Commit", "Rollback"}));
    EXPECT_EQ(menuTexts(menu("mnuTools")),
              (QStringList{"SQL editor", "PgSQL editor", "SQL output ", "---", "Export manager", "Transfer data",
                           "Clone table", "---", "SQL history", "Query builder", "Master detail browser", "---",
                           "Session monitor", "Database statistics", "---", "Database data synchronization",
                           "Database structure synchronization", "---", "Optimize tables", "Reindex", "---",
                           "Templates"}));
    // Some items have captions of their own rather than their action's text, e.g. "General
    // options" and "Formatter options", while the actions read "Options".
    EXPECT_EQ(menuTexts(menu("mnuOptions")), (QStringList{"General options", "&Editor options", "Formatter options",
                                                         "&Key mapping", "&Auto replace", "SSH key manager"}));
    EXPECT_EQ(menuTexts(menu("mnuHelp")),
              (QStringList{"Help", "WebSite", "Forum", "Facebook", "Twitter", "Linkedin", "About"}));
    // The navigator's popup menu lists the object actions in this order.
    EXPECT_EQ(menuTexts(menu("tbppMenuNavDev")),
              (QStringList{"Edit", "Drop ", "Rename", "Truncate table", "Record count", "Export data clipboard",
                           "Change password", "Copy tree value", "Refresh"}));

    // Eight toolbars by object name and title. Three carry a connection-bar title.
    const std::vector<std::pair<QString, QString>> bars = {
        {"tbtbarFile", "File Bar"},      {"tbtConectionBar", "Connection Bar"}, {"tbtDbBar", "Database Bar"},
        {"tbtEditBar", "Edit Bar"},      {"tbtSerchBar", "Search Bar"},         {"TBToolbar1", "Connection Bar"},
        {"tbtMdi", "Windows Menu"},      {"TBToolbar2", "Connection bar"}};
    // The count match means no toolbar exists beyond the eight listed.
    EXPECT_EQ(window.findChildren<QToolBar *>().size(), qsizetype(bars.size()));
    for (const auto &[name, caption] : bars) {
        auto *bar = window.findChild<QToolBar *>(name);
        ASSERT_NE(bar, nullptr) << name.toStdString();
        EXPECT_EQ(bar->windowTitle(), caption);
    }
    QStringList dbBar;
    // The Database bar is compared by action object names, in order.
    for (QAction *item : window.tbtDbBar->actions())
        dbBar.append(item->objectName());
    EXPECT_EQ(dbBar, (QStringList{"actSqlEditor", "actpgSQLEditor", "actOutPut", "actMasterDetail", "actSQLHistory",
                                  "actQuerybuilder", "actSessionMOnitor", "actCommit", "actRollback"}));

    auto *pages = window.findChild<QTabWidget *>(QStringLiteral("cxPageNav"));
    ASSERT_NE(pages, nullptr);
    const QStringList trees = {"trvDevelopment", "trvObjects", "trvSecurity"};
    const QStringList tabs = {"Development", "Schema", "Security"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages->tabText(i), tabs[i]);
        EXPECT_EQ(pages->widget(i)->objectName(), trees[i]);
        // before a connection each tree holds only its root
        auto *tree = qobject_cast<QTreeWidget *>(pages->widget(i));
        // Asserted, so topLevelItem(0) below is never null. The single root is "PostgreSQL Server"
        // with no children.
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("PostgreSQL Server"));
        EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
    }
    // The media panel's three tabs in order, with the ads browser present.
    auto *media = window.findChild<QTabWidget *>(QStringLiteral("cxpcMedia"));
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->tabText(0), QStringLiteral("Donate"));
    EXPECT_EQ(media->tabText(1), QStringLiteral("Books"));
    EXPECT_EQ(media->tabText(2), QStringLiteral("General"));
    EXPECT_NE(window.findChild<QTextBrowser *>(QStringLiteral("wbTabAds")), nullptr);

    // After show, the output pane is still closed and the document area has no sub-windows.
    window.show();
    EXPECT_FALSE(window.outputPaneOpen());
    EXPECT_TRUE(window.mdiArea->subWindowList().isEmpty());
}

// Flagged actions (-500) keep their own state. Every other action is on after a connect, except
// the window actions, and off after a disconnect.
TEST_F(MainWindowTest, ConnectAndDisconnectDriveTheEnablingRule)
{
    Tformppal window;
    // Saved first, because after a disconnect the flagged actions must match this starting state,
    // not a fixed value.
    QHash<QString, bool> flaggedBefore;
    for (QAction *a : window.actionList())
        if (a->property("tag").toInt() == -500)
            flaggedBefore.insert(a->objectName(), a->isEnabled());

    window.PgConnAfterConnect(QStringLiteral("alice"), QStringLiteral("db.example"), QStringLiteral("sales"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral(" Quenvale for PostgreSQL 6.0 - alice@db.example[sales]"));
    EXPECT_FALSE(window.actConect->isEnabled());
    EXPECT_TRUE(window.actDisconect->isEnabled());
    // The six window-layout actions, which depend on open sub-windows rather than on the
    // connection.
    const QList<QAction *> windowActions = {window.WindowCascade1, window.WindowTileHorizontal1,
                                            window.WindowTileVertical1, window.WindowClose1,
                                            window.WindowMinimizeAll1, window.WindowArrange1};
    // actConect is skipped because it is unflagged yet turned off by a connect, while actDisconect
    // comes on.
    for (QAction *a : window.actionList()) {
        if (a->property("tag").toInt() == -500 || a == window.actConect)
            continue;
        // the window actions follow the document area, which is empty
        EXPECT_EQ(a->isEnabled(), !windowActions.contains(a)) << a->objectName().toStdString();
    }

    // After a disconnect the title loses its suffix. actConect (flagged) is on and actDisconect
    // (unflagged) is off.
    window.PgConnAfterDisconnect();
    EXPECT_EQ(window.windowTitle(), QStringLiteral(" Quenvale for PostgreSQL 6.0"));
    EXPECT_TRUE(window.actConect->isEnabled());
    EXPECT_FALSE(window.actDisconect->isEnabled());
    for (QAction *a : window.actionList()) {
        SCOPED_TRACE(a->objectName().toStdString());
        if (a->property("tag").toInt() == -500)
            EXPECT_EQ(a->isEnabled(), flaggedBefore.value(a->objectName()));
        else
            EXPECT_FALSE(a->isEnabled());
    }
    // menu items with captions of their own follow their action
    EXPECT_FALSE(window.findChild<QAction *>(QStringLiteral("mnuFormatterOptions"))->isEnabled());
    EXPECT_TRUE(window.findChild<QAction *>(QStringLiteral("mnuGeneralOptions"))->isEnabled());
}

// A disconnect removes the loaded children but keeps the root, so the tree looks as it did at
// start.
TEST_F(MainWindowTest, DisconnectEmptiesTheTreeRoots)
{
    Tformppal window;
    ASSERT_EQ(window.trvObjects->topLevelItemCount(), 1);
    QTreeWidgetItem *root = window.trvObjects->topLevelItem(0);
    new QTreeWidgetItem(root, {QStringLiteral("public")});
    new QTreeWidgetItem(root, {QStringLiteral("sales")});
    window.PgConnAfterDisconnect();
    ASSERT_EQ(window.trvObjects->topLevelItemCount(), 1);
    EXPECT_EQ(window.trvObjects->topLevelItem(0)->childCount(), 0);
}

// ScriptError asks only while ScriptErrorModal is not mrOk, and returns false only on mrAbort.
// Errors are collected into sbOraErrors only after "Ignore all".
TEST_F(MainWindowTest, ScriptErrorSequenceCollectsTheSpecifiedText)
{
    Tformppal window;
    window.ScriptErrorModal = qv::mrIgnore;   // what the editor does before a run
    QStringList shown;
    // Queues one scripted answer. result is captured by value because the callback runs later,
    // inside ScriptError. The dialog's text is recorded and result becomes its modal result.
    auto answer = [&](int result) {
        prompter.answerDialog([&shown, result](QDialog &dialog) {
            shown.append(dialogText(dialog));
            return result;
        });
    };

    // "Continue": ScriptError returns true and the state stays mrIgnore, so the next error asks
    // again.
    answer(qv::mrIgnore);   // "&Continue"
    EXPECT_TRUE(window.ScriptError(QStringLiteral("select 1/0"), QStringLiteral("division by zero")));
    EXPECT_EQ(window.ScriptErrorModal, qv::mrIgnore);
    // "Ignore all" switches to collecting, but the error that was answered is not collected, as
    // the empty sbOraErrors shows.
    answer(qv::mrOk);   // "&Ignore all": this error itself is not collected
    EXPECT_TRUE(window.ScriptError(QStringLiteral("select x"), QStringLiteral("column \"x\" does not exist")));
    // Still empty after two errors, since neither answered error is collected.
    EXPECT_EQ(window.sbOraErrors, QString());
    // later errors are collected without asking
    EXPECT_TRUE(window.ScriptError(QStringLiteral("drop table t"), QStringLiteral("table \"t\" does not exist")));
    EXPECT_TRUE(window.ScriptError(QStringLiteral("bad"), QStringLiteral("syntax error at or near \"bad\"")));
    // Each collected error adds the statement, "\n\r", the message and "\n", with no dialog shown.
    EXPECT_EQ(window.sbOraErrors, QStringLiteral("drop table t\n\rtable \"t\" does not exist\n"
                                                 "bad\n\rsyntax error at or near \"bad\"\n"));
    // Only the first two errors showed a dialog.
    ASSERT_EQ(shown.size(), 2);
    // the dialog shows the statement, then the message (its text box turns LF CR into two breaks)
    EXPECT_GT(shown[0].indexOf(QStringLiteral("division by zero")), shown[0].indexOf(QStringLiteral("select 1/0")));
    EXPECT_GE(shown[0].indexOf(QStringLiteral("select 1/0")), 0);

    // Reset as at the start of a run, so the dialog is shown again.
    window.ScriptErrorModal = qv::mrIgnore;   // next run
    // "Terminate" is the only answer for which ScriptError returns false. The result is kept in
    // ScriptErrorModal.
    answer(qv::mrAbort);                      // "&Terminate"
    EXPECT_FALSE(window.ScriptError(QStringLiteral("s"), QStringLiteral("m")));
    EXPECT_EQ(window.ScriptErrorModal, qv::mrAbort);
    // mrCancel is not mrOk, so this call still asked and the run goes on.
    answer(qv::mrCancel);   // the dialog closed from its title bar: the run goes on
    EXPECT_TRUE(window.ScriptError(QStringLiteral("s"), QStringLiteral("m")));
    EXPECT_EQ(window.ScriptErrorModal, qv::mrCancel);
    EXPECT_TRUE(prompter.allAnswersUsed());

    // CompiletError appends only the message and "\n", ignoring the statement, so an empty
    // statement is accepted.
    window.sbOraErrors.clear();
    EXPECT_TRUE(window.CompiletError(QStringLiteral("create function f"), QStringLiteral("syntax error")));
    EXPECT_TRUE(window.CompiletError(QString(), QStringLiteral("second")));
    EXPECT_EQ(window.sbOraErrors, QStringLiteral("syntax error\nsecond\n"));
    // Four dialogs in all: Continue, Ignore all, Terminate and the title-bar close. CompiletError
    // added none.
    EXPECT_EQ(prompter.records().size(), 4u);   // CompiletError never asked
}

// Eleven actions, Save and Save as included, switch together with the active document window's
// usesEditMenu property.
TEST_F(MainWindowTest, EditMenuFollowsTheActiveDocumentWindow)
{
    Tformppal window;
    window.show();
    QApplication::setActiveWindow(&window);
    const QList<QAction *> edit = {window.actFind,   window.actSearchPrevius, window.actSearchAgain,
                                   window.actSearchReplace, window.EditUndo, window.EditCut,
                                   window.EditCopy,  window.EditPaste,        window.EditSelectAll,
                                   window.actSave,   window.actSaveAs};
    auto allEnabled = [&](bool expected) {
        for (QAction *a : edit)
            if (a->isEnabled() != expected)
                return false;
        return true;
    };
    // The two calls can also be made directly, without any document window.
    window.EnableEditMenu();
    EXPECT_TRUE(allEnabled(true));
    window.DisableEditMenu();
    EXPECT_TRUE(allEnabled(false));

    QWidget *first = documentWindow(QStringLiteral("editor 1"), true);
    QWidget *second = documentWindow(QStringLiteral("editor 2"), true);
    QWidget *plain = documentWindow(QStringLiteral("table window"), false);
    // Each newly added window becomes active. Two windows with the property turn the actions on,
    // and the plain one then turns them off.
    window.addDocumentWindow(first);
    window.addDocumentWindow(second);
    EXPECT_TRUE(allEnabled(true));
    window.addDocumentWindow(plain);
    EXPECT_TRUE(allEnabled(false));
    // closing one editor while another stays leaves the other its edit menu
    window.mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(second->parentWidget()));
    EXPECT_TRUE(allEnabled(true));
    // Closing the active editor and activating the remaining one keeps the actions on. Closing one
    // window does not turn them off by itself.
    window.mdiArea->closeActiveSubWindow();
    window.mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(first->parentWidget()));
    EXPECT_TRUE(allEnabled(true));
    window.mdiArea->closeAllSubWindows();
    // Lets the events queued by the closes be handled before the last check.
    QApplication::processEvents();
    EXPECT_TRUE(allEnabled(false));
}

// A window that shows a read-only editor (an object window's source page) takes Ctrl+A and
// Ctrl+C as every editor does; the text stays as it is.
TEST_F(MainWindowTest, AReadOnlySourceEditorSelectsAndCopies)
{
    // The source window has usesEditMenu false, yet its embedded editor frame keeps Copy on. Only
    // select-all and copy change anything in a read-only editor.
    Tformppal window;
    window.show();
    window.activateWindow();
    // Key clicks go to the focused widget, which needs an active top-level window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget *source = documentWindow(QStringLiteral("function window"), false);
    auto *layout = new QVBoxLayout(source);
    auto *frame = new qv::TframeecSQL(source);
    layout->addWidget(frame);
    QsciScintilla *memo = frame->SynecSQL;
    memo->setText(QStringLiteral("CREATE FUNCTION f() RETURNS int AS 'select 1' LANGUAGE sql;"));
    memo->setReadOnly(true);
    window.addDocumentWindow(source);
    EXPECT_TRUE(window.EditCopy->isEnabled());
    memo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->hasFocus(); }));
    // Preset so the later equality proves that Ctrl+C wrote the editor's text.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(memo->selectedText(), memo->text());
    QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), memo->text());
    // Cut, paste and undo must leave the read-only text unchanged. Paste would otherwise insert
    // "before" or the copied text.
    for (Qt::Key key : {Qt::Key_X, Qt::Key_V, Qt::Key_Z})
        QTest::keyClick(memo, key, Qt::ControlModifier);
    EXPECT_EQ(memo->text(), QStringLiteral("CREATE FUNCTION f() RETURNS int AS 'select 1' LANGUAGE sql;"));
    // Sub-windows are closed while the main window still exists.
    window.mdiArea->closeAllSubWindows();
    QApplication::processEvents();
}

// The query goes through the document windows in order and stops at the first false. Nothing is
// saved on a refusal, and the settings file is written on an accepted close.
TEST_F(MainWindowTest, CloseQueryStopsAtTheFirstRefusal)
{
    auto *window = new Tformppal;
    // Keeps the object alive after an accepted close, so the checks below can still use it. It is
    // deleted at the end.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    auto *agrees = new QueryWindow(true);
    auto *refuses = new QueryWindow(false);
    auto *after = new QueryWindow(true);
    window->addDocumentWindow(agrees);
    window->addDocumentWindow(refuses);
    window->addDocumentWindow(after);

    // close() returns false. agrees and refuses were each asked once, after was never asked, and
    // all three windows stay open.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(agrees->asked, 1);
    EXPECT_EQ(refuses->asked, 1);
    EXPECT_EQ(after->asked, 0);
    EXPECT_EQ(window->mdiArea->subWindowList().size(), 3);
    EXPECT_FALSE(QFile::exists(Tformppal::settingsFilePath()));   // nothing saved on a refused close

    // Closing the sub-window directly removes the refusing window without going through the main
    // window's query.
    refuses->parentWidget()->close();   // the refusing window goes away (its own close is not queried here)
    QApplication::processEvents();
    // Exit uses the same query. With the refusal gone it succeeds, asks after once and writes the
    // settings file.
    window->actExit->trigger();         // Exit closes the window through the same query
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(after->asked, 1);
    EXPECT_TRUE(QFile::exists(Tformppal::settingsFilePath()));
    delete window;
}

// Lays out three documents by each Window action and checks the window list, the tbtMdi bar and
// the sub-window icons.
TEST_F(MainWindowTest, WindowMenuLaysOutTheDocumentWindows)
{
    Tformppal window;
    window.resize(1000, 800);
    window.show();
    // The bar is hidden while the document area is empty, so it takes no row.
    EXPECT_FALSE(window.tbtMdi->isVisible()) << "no empty bar row while no document is open";
    QList<QWidget *> docs;
    for (int i = 0; i < 3; ++i) {
        docs.append(documentWindow(QStringLiteral("doc %1").arg(i)));
        window.addDocumentWindow(docs.last());
    }
    // Creation order matches how the windows were added, so the stacking checks below follow doc
    // 0, doc 1, doc 2.
    const QList<QMdiSubWindow *> subs = window.mdiArea->subWindowList(QMdiArea::CreationOrder);
    // Layouts fill the viewport, not the whole area with its frame.
    const QRect area = window.mdiArea->viewport()->rect();
    ASSERT_TRUE(window.WindowTileHorizontal1->isEnabled());

    window.WindowTileHorizontal1->trigger();   // one above the other, full width
    // Each window starts where the one above ends, and the heights add up to the viewport height.
    int y = 0;
    for (QMdiSubWindow *sub : subs) {
        EXPECT_EQ(sub->geometry().x(), 0);
        EXPECT_EQ(sub->geometry().width(), area.width());
        EXPECT_EQ(sub->geometry().y(), y);
        y += sub->geometry().height();
    }
    EXPECT_EQ(y, area.height());

    window.WindowTileVertical1->trigger();   // side by side, full height
    // Same check across: x positions accumulate widths up to the viewport width.
    int x = 0;
    for (QMdiSubWindow *sub : subs) {
        EXPECT_EQ(sub->geometry().y(), 0);
        EXPECT_EQ(sub->geometry().height(), area.height());
        EXPECT_EQ(sub->geometry().x(), x);
        x += sub->geometry().width();
    }
    EXPECT_EQ(x, area.width());

    // Each later window sits strictly right of and below the one before.
    window.WindowCascade1->trigger();   // each one further right and down
    for (int i = 1; i < subs.size(); ++i) {
        EXPECT_GT(subs[i]->geometry().x(), subs[i - 1]->geometry().x());
        EXPECT_GT(subs[i]->geometry().y(), subs[i - 1]->geometry().y());
    }

    // the window list names every window
    QMenu *windowMenu = window.mnuWindow;
    // The list is built when the menu is about to open. Emitting the signal fills it without
    // showing the menu, and its last three items are numbered from &1 in creation order.
    emit windowMenu->aboutToShow();
    const QStringList items = menuTexts(windowMenu);
    EXPECT_EQ(items.mid(items.size() - 3), (QStringList{"&1 doc 0", "&2 doc 1", "&3 doc 2"}));
    // tbtMdi holds one action per open window and shows once there is one.
    EXPECT_EQ(window.tbtMdi->actions().size(), 3);
    EXPECT_TRUE(window.tbtMdi->isVisible());
    for (QMdiSubWindow *sub : subs)   // the system-menu button shows the program's icon
        EXPECT_EQ(sub->windowIcon().cacheKey(), qv::programIcon().cacheKey());
    EXPECT_FALSE(window.windowIcon().isNull());

    window.WindowMinimizeAll1->trigger();
    for (QMdiSubWindow *sub : subs)
        EXPECT_TRUE(sub->isMinimized());
    // The minimized windows are all moved to the same point, so arranging has to line them up
    // again.
    for (QMdiSubWindow *sub : subs)
        sub->move(300, 100);   // scattered
    window.WindowArrange1->trigger();   // lined up along the bottom, left to right
    int left = 0;
    // Along the bottom edge of the viewport, each window starts where the previous one ends.
    for (QMdiSubWindow *sub : subs) {
        EXPECT_EQ(sub->geometry().x(), left);
        EXPECT_EQ(sub->geometry().bottom(), area.bottom());
        left += sub->width();
    }

    // WindowClose1 closes only the active window, here doc 1, and its bar button goes with it.
    window.mdiArea->setActiveSubWindow(subs[1]);
    window.WindowClose1->trigger();
    QApplication::processEvents();
    EXPECT_EQ(window.mdiArea->subWindowList().size(), 2);
    EXPECT_EQ(window.tbtMdi->actions().size(), 2);
    // Once the last window closes, the bar hides again.
    for (QMdiSubWindow *sub : window.mdiArea->subWindowList())
        sub->close();
    QApplication::processEvents();
    EXPECT_FALSE(window.tbtMdi->isVisible());
}

#include "frmppal_test.moc"
