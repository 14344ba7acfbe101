/*
 * Builds and runs the main window. A table of action rows becomes the actions list, which the
 * menus, toolbars and enabling rules all work from. The constructor then installs the panels,
 * schema browser, formatter and editor hooks in a fixed order. Documents live in the MDI area, and
 * each add, close, retitle or activation refreshes the window actions, edit actions and window
 * bar. Quitting runs a chain of steps, any of which can refuse: busy connection, tool windows,
 * unposted grid edits, document queries, open transaction. Bounds, toolbar docks and recent files
 * go to the settings XML, read on the first show and written on close or destroy.
 */
#include "frmppal.h"

#include "appicons.h"
#include "platform/ui/themeicons.h"
#include "mdilayout.h"
#include "recentfiles.h"

#include "common/ccontrolfile.h"
#include "common/dropconnection.h"
#include "common/frmerrormanagerex.h"
#include "common/frmscripterror.h"
#include "common/guard.h"
#include "connection/mainconnection.h"
#include "browser/schemabrowser.h"
#include "formatter/plsqlformatter.h"
#include "formatterhost.h"
#include "editor/frmparamsmanager.h"
#include "editor/frmsqleditor.h"
#include "editor/frmsqlhistory.h"
#include "editor/fraecsql.h"
#include "editor/myhistorysql.h"
#include "browser/objectwindows.h"
#include "editor/frmblobviewer.h"
#include "editor/frmpgsqleditor.h"
#include "grid/fracxdbgrid.h"
#include "objects/objectwindowfactory.h"
#include "platform/db/pgconnection.h"
#include "platform/store/appxmlstorage.h"
#include "platform/store/atomicfile.h"
#include "platform/store/programfolder.h"
#include "tools/toolwindowrun.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QScreen>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

#include <malloc.h>

namespace qv {
namespace {

// One row of the action list `actMainMenu`, in list order.
struct ActionRow {
    // A pointer to member: createActions stores the new action through it, so the row alone
    // decides which field of the window receives it.
    QAction *Tformppal::*member;
    const char *name;
    const char *caption;
    const char *shortcut;
    // When set, the action's "tag" property gets kConnectionTagFlag, and EnableConnectionActions
    // skips the action. Such an action keeps its state through connect and disconnect.
    bool connectionTagFlag;   // Tag -500: the enabling rule leaves the action alone
    // The state before any connection. The flagged rows that start disabled (Save, Save as, Undo,
    // Select all and the four search actions) are exactly the ones in editMenuActions, so the
    // edit-menu rule switches them.
    bool startEnabled;
    // A key into actionIcon's table. An unknown key gives the action no image.
    const char *icon;
};

// clang-format off
const ActionRow kActionRows[] = {
    {&Tformppal::actConect, "actConect", "&Connect", "", true, true, "connect"},
    {&Tformppal::actDisconect, "actDisconect", "Disconnect", "", false, false, "disconnect"},
    {&Tformppal::actChangePassword, "actChangePassword", "Change password", "", false, false, "password"},
    {&Tformppal::actdbInformation, "actdbInformation", "Information", "", false, false, "information"},
    {&Tformppal::actCommit, "actCommit", "Commit", "", false, false, "commit"},
    {&Tformppal::actRollback, "actRollback", "Rollback", "", false, false, "rollback"},
    {&Tformppal::actRefresh, "actRefresh", "Refresh", "Ctrl+F3", false, false, "refresh"},
    {&Tformppal::actDeleteObject, "actDeleteObject", "Drop ", "", false, false, "drop"},
    {&Tformppal::actRename, "actRename", "Rename", "", false, false, "rename"},
    {&Tformppal::actTruncateTable, "actTruncateTable", "Truncate table", "", false, false, "truncate"},
    {&Tformppal::actRecordCount, "actRecordCount", "Record count", "", false, false, "count"},
    {&Tformppal::actExportToClip, "actExportToClip", "Export data clipboard", "", false, false, "clipboard"},
    {&Tformppal::actUserChangePassword, "actUserChangePassword", "Change password", "", false, false, "password"},
    {&Tformppal::actEditObjet, "actEditObjet", "Edit", "", false, true, "edit"},
    {&Tformppal::actCopyTreeValue, "actCopyTreeValue", "Copy tree value", "", false, true, "copyvalue"},
    {&Tformppal::actOpen, "actOpen", "Open", "Ctrl+O", true, true, "open"},
    {&Tformppal::actSave, "actSave", "Save", "Ctrl+S", true, false, "save"},
    {&Tformppal::actSaveAs, "actSaveAs", "Save as", "", true, false, "saveas"},
    {&Tformppal::actNew, "actNew", "New", "", false, true, "new"},
    {&Tformppal::actTemplates, "actTemplates", "Templates", "Ctrl+Shift+T", false, true, "templates"},
    {&Tformppal::actOutPut, "actOutPut", "SQL output ", "", false, false, "output"},
    {&Tformppal::actSqlEditor, "actSqlEditor", "SQL editor", "", true, true, "sqleditor"},
    {&Tformppal::actpgSQLEditor, "actpgSQLEditor", "PL/pgSQL editor", "", false, true, "pgeditor"},
    {&Tformppal::actSQLHistory, "actSQLHistory", "SQL history", "", false, true, "history"},
    {&Tformppal::actExport, "actExport", "Export manager", "", false, false, "export"},
    {&Tformppal::actTransfer, "actTransfer", "Transfer data", "", false, false, "transfer"},
    {&Tformppal::actClone, "actClone", "Clone table", "", false, false, "clone"},
    {&Tformppal::actQuerybuilder, "actQuerybuilder", "Query builder", "", false, false, "querybuilder"},
    {&Tformppal::actMasterDetail, "actMasterDetail", "Master detail browser", "", false, false, "masterdetail"},
    {&Tformppal::actSessionMOnitor, "actSessionMOnitor", "Session monitor", "", false, false, "sessions"},
    {&Tformppal::actServerMonitor, "actServerMonitor", "Database statistics", "", false, false, "statistics"},
    {&Tformppal::actDataSync, "actDataSync", "Database data synchronization", "", false, false, "datasync"},
    {&Tformppal::actDatabaseCompare, "actDatabaseCompare", "Database structure synchronization", "", false, false, "compare"},
    {&Tformppal::actOptimize, "actOptimize", "Optimize tables", "", false, false, "optimize"},
    {&Tformppal::actReindex, "actReindex", "Reindex", "", false, false, "reindex"},
    {&Tformppal::actOptions, "actOptions", "Options", "", true, true, "options"},
    {&Tformppal::actFormatOptions, "actFormatOptions", "Options", "", false, true, "formatoptions"},
    {&Tformppal::actSSHKeyManager, "actSSHKeyManager", "SSH key manager", "", false, true, "keys"},
    {&Tformppal::actCompareFiles, "actCompareFiles", "Compare files", "", false, true, "comparefiles"},
    {&Tformppal::actExit, "actExit", "Exit", "", true, true, "exit"},
    {&Tformppal::actPrint, "actPrint", "&Print", "Ctrl+P", true, true, "print"},
    {&Tformppal::actConfigPrinter, "actConfigPrinter", "Print setup", "", true, true, "printsetup"},
    {&Tformppal::actPrintSetup, "actPrintSetup", "Report design", "", true, true, "reportdesign"},
    {&Tformppal::EditUndo, "EditUndo", "&Undo", "Ctrl+Z", true, false, "undo"},
    {&Tformppal::EditCut, "EditCut", "Cut", "Ctrl+X", true, true, "cut"},
    {&Tformppal::EditCopy, "EditCopy", "Copy", "Ctrl+C", true, true, "copy"},
    {&Tformppal::EditPaste, "EditPaste", "Paste", "Ctrl+V", true, true, "paste"},
    {&Tformppal::EditSelectAll, "EditSelectAll", "Select all", "Ctrl+A", true, false, "selectall"},
    {&Tformppal::actClear, "actClear", "Clear", "", false, true, "clear"},
    {&Tformppal::actFind, "actFind", "Find", "Ctrl+F", true, false, "find"},
    {&Tformppal::actSearchPrevius, "actSearchPrevius", "Search previous", "Shift+F3", true, false, "findprevious"},
    {&Tformppal::actSearchAgain, "actSearchAgain", "&Search again", "F3", true, false, "findnext"},
    {&Tformppal::actSearchReplace, "actSearchReplace", "&Replace", "Ctrl+R", true, false, "replace"},
    {&Tformppal::acthlp, "acthlp", "Help", "", false, true, "help"},
    {&Tformppal::ActWebSite, "ActWebSite", "WebSite", "", false, true, "web"},
    {&Tformppal::ActForum, "ActForum", "Forum", "", false, true, "forum"},
    {&Tformppal::actFacebook, "actFacebook", "Facebook", "", false, true, "facebook"},
    {&Tformppal::actTwitter, "actTwitter", "Twitter", "", false, true, "twitter"},
    {&Tformppal::actLinkedin, "actLinkedin", "Linkedin", "", false, true, "linkedin"},
    {&Tformppal::WindowCascade1, "WindowCascade1", "&Cascade", "", false, false, "cascade"},
    {&Tformppal::WindowTileHorizontal1, "WindowTileHorizontal1", "Tile &Horizontally", "", false, false, "tileh"},
    {&Tformppal::WindowTileVertical1, "WindowTileVertical1", "&Tile Vertically", "", false, false, "tilev"},
    {&Tformppal::WindowClose1, "WindowClose1", "C&lose", "", false, false, "closewindow"},
    {&Tformppal::WindowMinimizeAll1, "WindowMinimizeAll1", "&Minimize All", "", false, false, "minimizeall"},
    {&Tformppal::WindowArrange1, "WindowArrange1", "&Arrange", "", false, false, "arrange"},
    {&Tformppal::ecGotoLine1, "ecGotoLine1", "Go to Line Number", "Alt+G", false, true, "gotoline"},
    {&Tformppal::ecFullCollapse1, "ecFullCollapse1", "Full Collapse", "", false, true, "fold"},
    {&Tformppal::ecFullExpand1, "ecFullExpand1", "Full Expand", "", false, true, "unfold"},
    // Ctrl and "+" is given to Toggle Collapse only: two actions with one shortcut would both be dead.
    {&Tformppal::ecToggleCollapse1, "ecToggleCollapse1", "Toggle Collapse", "Ctrl++", false, true, "fold"},
    {&Tformppal::ecToggleCollapseNearest1, "ecToggleCollapseNearest1", "Toggle Collapse Nearest", "", false, true, "fold"},
    {&Tformppal::ecToggleFolding1, "ecToggleFolding1", "Toggle Folding", "", false, true, "fold"},
    {&Tformppal::ecToggleWordWrap1, "ecToggleWordWrap1", "Word wrap", "", false, true, "wordwrap"},
    {&Tformppal::ecCustomizeEditorOptionsAction1, "ecCustomizeEditorOptionsAction1", "&Editor options", "", false, true, "options"},
    {&Tformppal::ecCustomizeKeyMappingAction1, "ecCustomizeKeyMappingAction1", "&Key mapping", "", false, true, "options"},
    {&Tformppal::ecCustomizeAutoReplace1, "ecCustomizeAutoReplace1", "&Auto replace", "", false, true, "options"},
};
// clang-format on

const QString kGeneral = QStringLiteral("General");
// Keys use a backslash as the section separator. The recent-files list sits under General, so
// SaveLayout's deleteSubTree(kGeneral) removes it, and it is written again straight after.
const QString kMruSection = QStringLiteral("General\\tbmMRU.MRUList");
// The Base64 text of QMainWindow::saveState: toolbar rows, order, visibility and floating bars.
const QString kToolbarLayout = QStringLiteral("General\\ToolbarLayout");
// The dock names stored in the file. dockName and dockArea translate between these and Qt's
// toolbar areas, in both directions.
const QString kTopDock = QStringLiteral("TopDock");
const QString kRightDock = QStringLiteral("tbdoRight");
const QString kBottomDock = QStringLiteral("TBDock1");

// A left or floating bar maps to an empty name. Bars made by newToolBar may only dock top, right
// or bottom.
QString dockName(Qt::ToolBarArea area)
{
    switch (area) {
    case Qt::TopToolBarArea: return kTopDock;
    case Qt::RightToolBarArea: return kRightDock;
    case Qt::BottomToolBarArea: return kBottomDock;
    default: return QString();   // floating
    }
}

// An empty or unknown name gives NoToolBarArea. restoreToolbarDocks reads that as "leave the bar
// where restoreState put it".
Qt::ToolBarArea dockArea(const QString &name)
{
    if (name == kTopDock)
        return Qt::TopToolBarArea;
    if (name == kRightDock)
        return Qt::RightToolBarArea;
    if (name == kBottomDock)
        return Qt::BottomToolBarArea;
    return Qt::NoToolBarArea;
}

// Linux has no working set to trim; returning freed heap to the system is the nearest thing.
void TrimWorkingSet() { malloc_trim(0); }

} // namespace

Tformppal::Tformppal(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("formppal"));
    setWindowTitle(kTitle);   // FormCreate replaces it with the start caption
    setWindowIcon(programIcon());
    QApplication::setWindowIcon(programIcon());   // dialogs too
    resize(933, 654);
    // Centres the 933 by 654 start bounds on the primary screen's free area. These become the
    // normal bounds, which the window returns to when it leaves maximised state.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {   // the normal bounds sit in the centre
        QRect bounds = geometry();
        bounds.moveCenter(screen->availableGeometry().center());
        move(bounds.topLeft());
    }
    // The context object of every document-window connection. The destructor deletes it before the
    // document frames die with the window, which cuts those connections first.
    m_documentWatch = new QObject(this);
    // Both connection objects must exist before createActions, because wireConnectionActions
    // captures m_connection.
    PgConn = new PgConnection(this);
    m_connection = new MainConnection(this);
    // The order matters. Actions come first, because the panels' popup menu, the schema browser,
    // menus and toolbars all take them. Panels come before the schema browser, which receives
    // their tab widget and trees.
    createActions();
    createPanels();
    installSchemaBrowser();
    SetObjectWindowFactory(&objectWindows());   // a double click opens the property windows
    // The request is forwarded only while the main connection has a handler set, so an object
    // window may call this at any time.
    objectWindows().ChangePassword = [this](const QString &user) {
        if (mainConnection().ChangePassword)
            mainConnection().ChangePassword(user);
    };
    installFormatter();
    // Any output-frame action whose key the main window also binds is limited to its own widget,
    // exactly as for document windows.
    leaveSharedKeysToMainWindow(fraoutput);
    createMenus();
    createToolbars();
    wireFileCommands();   // frmppalfiles.cpp
    wireCommands();       // frmppalcommands.cpp
    // Runs last, once every control it touches exists.
    FormCreate();
    // Set only at the very end, so the global pointer never names a half-built window. The
    // destructor clears it only while it still names this window.
    formppal = this;
}

Tformppal::~Tformppal()
{
    // Runs first, while every control still exists. It disconnects, and saves the layout unless
    // closeEvent has already done so.
    FormDestroy();
    // The document windows die with the window: their signals must not reach it any more.
    mdiArea->disconnect(this);
    delete m_documentWatch;
    if (formppal == this)
        formppal = nullptr;
}

// The caption and version joined by one blank. PgConnAfterConnect appends the user, host and
// database to it, and a disconnect goes back to it.
QString Tformppal::startCaption() { return kCaptionText + QLatin1Char(' ') + kVersion; }

// The settings file sits in the program folder, under kSettingsFileName.
QString Tformppal::settingsFilePath() { return programFolder() + QLatin1Char('/') + kSettingsFileName; }

void Tformppal::FormCreate()
{
    // Each step has its own guard, so a caption that throws does not stop the history, control
    // file and lists from being set up.
    guarded([&] { setWindowTitle(startCaption()); });
    InitHistory();
    Pfile = std::make_unique<ControlFile>();
    guarded([&] {
        ObjectNames.clear();
        ObjectKinds.clear();
        ServerMessages.clear();
    });
}

// The SQL history store on "history.vtd" in the program folder; the file is read when the
// first entry is added, not here.
void Tformppal::InitHistory()
{
    // An existing TraceSQL store is reused. Only when none is installed does the window create one
    // and own it through m_history.
    if (!TraceSQL) {
        m_history = std::make_unique<THsitory>();
        TraceSQL = m_history.get();
    }
    TraceSQL->setPatht(programFolder());
    TraceSQL->Status = true;
}

void Tformppal::FormDestroy()
{
    TrimWorkingSet();
    // TraceSQL is cleared before the owned store is freed, so the global never points at a deleted
    // store, even for a moment.
    TraceSQL = nullptr;
    m_history.reset();
    // The disconnect comes before the layout save, each under its own guard. m_layoutSaved skips a
    // second save when closeEvent already wrote the file.
    guarded([&] { m_connection->actDisconectExecute(); });
    if (!m_layoutSaved)
        guarded([&] { SaveLayout(); });
}

// ---------------------------------------------------------------- building the window

// ---- SQL editor windows, SQL history and the parameter manager
namespace {

void wireSqlEditorActions(Tformppal &window)
{
    // Installed once, when the actions are wired, before any editor can run a query.
    InstallParamsManager();   // the query tier asks macro values with the parameter manager
    QObject::connect(window.actSqlEditor, &QAction::triggered, &window, [&window] {
        guarded([&] {
            // Each trigger makes a new editor. addDocumentWindow takes it over, and it is deleted
            // when closed.
            auto *editor = new TformSQLEditor(&window);
            window.addDocumentWindow(editor);
            if (QWidget *frame = editor->parentWidget())   // the MDI child frame: opened maximized
                frame->showMaximized();
        });
    });
    // The history opens for the widget that has the focus. Memory is handed back afterwards,
    // outside the guard, so it happens even if showing threw.
    QObject::connect(window.actSQLHistory, &QAction::triggered, &window, [] {
        guarded([&] { ShowSQLHistory(QApplication::focusWidget()); });
        TrimWorkingSet();
    });
}

} // namespace
// ---- end of the SQL editor wiring

// ---- PL/pgSQL editor hooks: the schema browser's Edit command and the grid's BLOB button
namespace {

// Stored as callbacks, so the schema browser and grid code can open the PL/pgSQL editor and the
// BLOB viewer without knowing this window.
void wirePgSQLEditorHooks()
{
    SetPgSQLEditorOpener([](QWidget *owner, const QString &text, const QString &statusText, const QString &caption) {
        OpenPgSQLEditor(owner, text, statusText, caption);
    });
    InstallBlobViewer();
}

} // namespace
// ---- end of the PL/pgSQL editor hooks

void Tformppal::createActions()
{
    // One QAction per table row, in table order. actMainMenu keeps that order, and
    // EnableConnectionActions and leaveSharedKeysToMainWindow walk it.
    for (const ActionRow &row : kActionRows) {
        auto *action = new QAction(QString::fromUtf8(row.caption), this);
        action->setObjectName(QString::fromLatin1(row.name));
        // Every other row gets tag 0, so only the flagged rows escape the connection rule.
        action->setProperty("tag", row.connectionTagFlag ? kConnectionTagFlag : 0);
        // An empty shortcut string means no key. Non-empty strings are read in portable text form,
        // for example "Ctrl+Shift+T".
        if (*row.shortcut)
            action->setShortcut(QKeySequence::fromString(QString::fromLatin1(row.shortcut), QKeySequence::PortableText));
        action->setIcon(actionIcon(QString::fromLatin1(row.icon)));
        action->setEnabled(row.startEnabled);
        this->*row.member = action;
        actMainMenu.append(action);
    }
    addActions(actMainMenu);   // shortcuts work wherever the focus is in the window
    // These eleven actions are switched on or off together by EnableEditMenu and DisableEditMenu
    // when the active document changes.
    editMenuActions = {actFind, actSearchPrevius, actSearchAgain, actSearchReplace, EditUndo, EditCut,
                       EditCopy,   EditPaste,       EditSelectAll, actSave,        actSaveAs};

    connect(actExit, &QAction::triggered, this, &Tformppal::actExitExecute);
    connect(WindowCascade1, &QAction::triggered, this, &Tformppal::WindowCascade1Execute);
    connect(WindowTileHorizontal1, &QAction::triggered, this, &Tformppal::WindowTileHorizontal1Execute);
    connect(WindowTileVertical1, &QAction::triggered, this, &Tformppal::WindowTileVertical1Execute);
    connect(WindowClose1, &QAction::triggered, this, &Tformppal::WindowClose1Execute);
    connect(WindowMinimizeAll1, &QAction::triggered, this, &Tformppal::WindowMinimizeAll1Execute);
    connect(WindowArrange1, &QAction::triggered, this, &Tformppal::WindowArrange1Execute);
    // Wired only after the loop, because these calls read the action fields it fills.
    wireConnectionActions();
    wireSqlEditorActions(*this);
    wirePgSQLEditorHooks();
}

void Tformppal::installSchemaBrowser()
{
    // The browser gets the navigation tab widget, the three trees and the nine tree-node actions.
    // It is a child of the window and is destroyed with it.
    m_browser = new TSchemaBrowser(cxPageNav, trvDevelopment, trvObjects, trvSecurity,
                                   {actRefresh, actDeleteObject, actRename, actTruncateTable, actRecordCount,
                                    actExportToClip, actUserChangePassword, actCopyTreeValue, actEditObjet},
                                   this);
    TSchemaBrowser *browser = m_browser;
    // The connection reaches the browser only through these callbacks. Each captures the raw
    // pointer, which stays valid while the window, the browser's parent, lives.
    m_connection->BuildSchemaBrowser = [browser] { browser->BuildSchemaBrowser(); };
    m_connection->LoadObjectNames = [browser] { browser->LoadObjectNames(); };
    m_connection->ClearSchemaBrowser = [browser] { browser->ClearSchemaBrowser(); };
}

void Tformppal::installFormatter()
{
    // The component is a child of the window, and the host only borrows it. m_formatterHost is a
    // member, so it is destroyed before the base class deletes the component.
    PgSQLFormatter = new TPLSQLFormatter(this);
    m_formatterHost = std::make_unique<FormatterHost>(PgSQLFormatter);
}

bool Tformppal::isSystemSchema(const QString &schemaName) const { return qv::isSystemSchema(schemaName); }

void Tformppal::wireConnectionActions()
{
    // The MainConnection is the context object, so these links end when it is deleted.
    MainConnection *c = m_connection;
    connect(actConect, &QAction::triggered, c, [c] { c->ShowConnectionManager(); });
    connect(actDisconect, &QAction::triggered, c, [c] { c->actDisconectExecute(); });
    connect(actCommit, &QAction::triggered, c, [c] { c->actCommitExecute(); });
    connect(actRollback, &QAction::triggered, c, [c] { c->actRollbackExecute(); });
    connect(actdbInformation, &QAction::triggered, c, [c] { c->actdbInformationExecute(); });
    connect(actChangePassword, &QAction::triggered, c, [c] { c->actChangePasswordExecute(); });
    connect(actSSHKeyManager, &QAction::triggered, c, [c] { c->actSSHKeyManagerExecute(); });
}

// A menu item with a caption of its own that runs another action and follows its state.
QAction *Tformppal::proxyItem(QAction *target, const QString &caption, const QString &name)
{
    auto *item = new QAction(caption, this);
    item->setObjectName(name);
    item->setIcon(target->icon());
    item->setEnabled(target->isEnabled());
    // Follows the target's enabled state through changed. The item is the receiver, so the link
    // ends with the item.
    connect(target, &QAction::changed, item, [item, target] { item->setEnabled(target->isEnabled()); });
    // Triggering the item triggers the target, so every handler connected to the target runs.
    connect(item, &QAction::triggered, target, &QAction::trigger);
    return item;
}

void Tformppal::createMenus()
{
    tbMenuBar = menuBar();
    tbMenuBar->setObjectName(QStringLiteral("tbMenuBar"));
    tbMenuBar->setWindowTitle(QStringLiteral("Menu Bar"));

    QMenu *file = tbMenuBar->addMenu(QStringLiteral("F&ile"));
    file->setObjectName(QStringLiteral("mnuFile"));
    file->addActions({actNew, actOpen});
    // The recent-files list owns the entries of the Reopen submenu. LoadLayout fills it from
    // storage and SaveLayout writes it back.
    tbmMRU = file->addMenu(QStringLiteral("Reopen"));
    tbmMRU->setObjectName(QStringLiteral("tbmMRU"));
    MRUManager = new RecentFilesList(tbmMRU, this);
    file->addActions({actSave, actSaveAs});
    file->addSeparator();
    file->addActions({actPrint, actConfigPrinter, actPrintSetup});
    file->addSeparator();
    file->addAction(actCompareFiles);
    file->addSeparator();
    file->addAction(actExit);

    QMenu *edit = tbMenuBar->addMenu(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    edit->addAction(EditUndo);
    // Redo is a menu item of its own, outside actMainMenu. Neither the connection rule nor the
    // edit-menu rule switches it, and no main-window key check counts its Ctrl+Y.
    QAction *redo = edit->addAction(actionIcon(QStringLiteral("redo")), QStringLiteral("&Redo"));
    redo->setObjectName(QStringLiteral("dxEditRedo1"));
    redo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Y")));
    edit->addSeparator();
    edit->addActions({EditCopy, EditPaste, EditCut, actClear, EditSelectAll});
    edit->addSeparator();
    edit->addActions({actFind, actSearchPrevius, actSearchAgain, actSearchReplace, ecGotoLine1});
    edit->addSeparator();
    edit->addActions({ecFullCollapse1, ecFullExpand1, ecToggleCollapse1, ecToggleCollapseNearest1, ecToggleFolding1,
                      ecToggleWordWrap1});

    QMenu *view = tbMenuBar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("mnuView"));
    QMenu *toolbars = view->addMenu(QStringLiteral("&Toolbars"));
    toolbars->setObjectName(QStringLiteral("mnuToolbars"));

    QMenu *database = tbMenuBar->addMenu(QStringLiteral("Database"));
    database->setObjectName(QStringLiteral("mnuDatabase"));
    database->addActions({actConect, actDisconect});
    database->addSeparator();
    database->addActions({actChangePassword, actdbInformation});
    database->addSeparator();
    database->addActions({actCommit, actRollback});

    QMenu *tools = tbMenuBar->addMenu(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("mnuTools"));
    tools->addAction(actSqlEditor);
    // A proxy gives an action a second caption in one menu. Here it is "PgSQL editor", while the
    // Database Bar keeps "PL/pgSQL editor".
    tools->addAction(proxyItem(actpgSQLEditor, QStringLiteral("PgSQL editor"), QStringLiteral("mnuPgSQLEditor")));
    tools->addAction(actOutPut);
    tools->addSeparator();
    tools->addActions({actExport, actTransfer, actClone});
    tools->addSeparator();
    tools->addActions({actSQLHistory, actQuerybuilder, actMasterDetail});
    tools->addSeparator();
    tools->addActions({actSessionMOnitor, actServerMonitor});
    tools->addSeparator();
    tools->addActions({actDataSync, actDatabaseCompare});
    tools->addSeparator();
    tools->addActions({actOptimize, actReindex});
    tools->addSeparator();
    tools->addAction(actTemplates);

    QMenu *options = tbMenuBar->addMenu(QStringLiteral("Options"));
    options->setObjectName(QStringLiteral("mnuOptions"));
    options->addAction(proxyItem(actOptions, QStringLiteral("General options"), QStringLiteral("mnuGeneralOptions")));
    options->addAction(ecCustomizeEditorOptionsAction1);
    options->addAction(
        proxyItem(actFormatOptions, QStringLiteral("Formatter options"), QStringLiteral("mnuFormatterOptions")));
    options->addActions({ecCustomizeKeyMappingAction1, ecCustomizeAutoReplace1, actSSHKeyManager});

    mnuWindow = tbMenuBar->addMenu(QStringLiteral("&Window"));
    mnuWindow->setObjectName(QStringLiteral("mnuWindow"));
    mnuWindow->addActions({WindowCascade1, WindowTileHorizontal1, WindowTileVertical1, WindowClose1,
                           WindowMinimizeAll1, WindowArrange1});
    // Marks where the numbered window list starts. fillWindowList appends after it and hides it
    // while no window is open.
    windowListSeparator = mnuWindow->addSeparator();
    // The list is rebuilt each time the menu opens, so titles and the checked entry are current.
    connect(mnuWindow, &QMenu::aboutToShow, this, [this] { fillWindowList(mnuWindow); });

    QMenu *help = tbMenuBar->addMenu(QStringLiteral("&Help and Share"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    help->addActions({acthlp, ActWebSite, ActForum, actFacebook, actTwitter, actLinkedin});
    QAction *about = help->addAction(themeIcon(QStringLiteral("help-about")), QStringLiteral("About"));
    about->setObjectName(QStringLiteral("tbisubAbout"));
}

QToolBar *Tformppal::newToolBar(const QString &name, const QString &caption)
{
    auto *bar = new QToolBar(caption, this);
    bar->setObjectName(name);
    // The left area is excluded. This matches the three dock names the settings file knows.
    bar->setAllowedAreas(Qt::TopToolBarArea | Qt::RightToolBarArea | Qt::BottomToolBarArea);
    bar->setIconSize(QSize(16, 16));
    addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

void Tformppal::createToolbars()
{
    tbtMdi = newToolBar(QStringLiteral("tbtMdi"), QStringLiteral("Windows Menu"));
    tbtMdi->setMovable(false);
    tbtMdi->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbtMdi->setVisible(false);   // shown while document windows are open
    // The break keeps the window bar on a row of its own above the other bars.
    addToolBarBreak(Qt::TopToolBarArea);

    tbtbarFile = newToolBar(QStringLiteral("tbtbarFile"), QStringLiteral("File Bar"));
    tbtbarFile->addActions({actOpen, actSave, actSaveAs});
    tbtConectionBar = newToolBar(QStringLiteral("tbtConectionBar"), QStringLiteral("Connection Bar"));
    tbtConectionBar->addActions({actConect, actDisconect});
    tbtDbBar = newToolBar(QStringLiteral("tbtDbBar"), QStringLiteral("Database Bar"));
    tbtDbBar->addActions({actSqlEditor, actpgSQLEditor, actOutPut, actMasterDetail, actSQLHistory, actQuerybuilder,
                          actSessionMOnitor, actCommit, actRollback});
    tbtEditBar = newToolBar(QStringLiteral("tbtEditBar"), QStringLiteral("Edit Bar"));
    tbtEditBar->addAction(EditUndo);
    tbtEditBar->addSeparator();
    tbtEditBar->addActions({EditCopy, EditPaste, EditCut});
    tbtSerchBar = newToolBar(QStringLiteral("tbtSerchBar"), QStringLiteral("Search Bar"));
    tbtSerchBar->addActions({actFind, actSearchAgain, actSearchPrevius, actSearchReplace});
    TBToolbar1 = newToolBar(QStringLiteral("TBToolbar1"), QStringLiteral("Connection Bar"));
    TBToolbar1->addAction(actExport);
    TBToolbar2 = newToolBar(QStringLiteral("TBToolbar2"), QStringLiteral("Connection bar"));
    TBToolbar2->addActions({actTwitter, actFacebook, actLinkedin});

    // View > Toolbars: one visibility toggle per bar, with the menu's own captions.
    QMenu *toolbars = findChild<QMenu *>(QStringLiteral("mnuToolbars"));
    // Only these five bars get a toggle. The window bar follows the open documents, and TBToolbar1
    // and TBToolbar2 have no toggle.
    const std::pair<QToolBar *, const char *> toggles[] = {{tbtbarFile, "File Bar"},
                                                           {tbtConectionBar, "Conection Bar"},
                                                           {tbtDbBar, "Databse Bar"},
                                                           {tbtEditBar, "Edit Bar"},
                                                           {tbtSerchBar, "Search Bar"}};
    for (const auto &[bar, caption] : toggles) {
        QAction *toggle = toolbars->addAction(QString::fromLatin1(caption));
        toggle->setObjectName(QStringLiteral("mnuShow_") + bar->objectName());
        toggle->setCheckable(true);
        toggle->setChecked(true);
        // The link works both ways. The toggle shows or hides its bar, and a bar hidden any other
        // way, by its own handle or by restoreState, unchecks its toggle.
        connect(toggle, &QAction::triggered, bar, &QToolBar::setVisible);
        connect(bar, &QToolBar::visibilityChanged, toggle, &QAction::setChecked);
    }
}

void Tformppal::createPanels()
{
    // The vertical splitter holds the navigation/document splitter above the output pane. The
    // navigation pane stacks the object tabs above the media tabs.
    cxSplitter1 = new QSplitter(Qt::Vertical, this);
    cxSplitter1->setObjectName(QStringLiteral("cxSplitter1"));
    cxObjectNav = new QSplitter(Qt::Horizontal, cxSplitter1);
    cxObjectNav->setObjectName(QStringLiteral("cxObjectNav"));

    paneNav = new QWidget(cxObjectNav);
    paneNav->setObjectName(QStringLiteral("paneNav"));
    auto *navLayout = new QVBoxLayout(paneNav);
    navLayout->setContentsMargins(0, 0, 0, 0);
    auto *navSplitter = new QSplitter(Qt::Vertical, paneNav);   // lets the web tabs give way on small screens
    navSplitter->setObjectName(QStringLiteral("paneNavSplitter"));
    navLayout->addWidget(navSplitter);
    cxPageNav = new QTabWidget(navSplitter);
    cxPageNav->setObjectName(QStringLiteral("cxPageNav"));
    // the three tabs fit the panel's 285 pixels whole, without scroll arrows
    cxPageNav->setUsesScrollButtons(false);
    cxPageNav->setIconSize(QSize(14, 14));
    cxPageNav->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 4px 2px; }"));
    auto newTree = [&](const QString &name, const QString &tab) {
        auto *tree = new QTreeWidget(cxPageNav);
        tree->setObjectName(name);
        tree->setHeaderHidden(true);
        // A custom context menu lets showTreePopup make the node under the pointer current before
        // the shared popup opens.
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree, &QWidget::customContextMenuRequested, this,
                [this, tree](const QPoint &position) { showTreePopup(tree, position); });
        cxPageNav->addTab(tree, tab);
        return tree;
    };
    trvDevelopment = newTree(QStringLiteral("trvDevelopment"), QStringLiteral("Development"));
    trvObjects = newTree(QStringLiteral("trvObjects"), QStringLiteral("Schema"));
    trvSecurity = newTree(QStringLiteral("trvSecurity"), QStringLiteral("Security"));
    navSplitter->addWidget(cxPageNav);

    cxpcMedia = new QTabWidget(navSplitter);
    cxpcMedia->setObjectName(QStringLiteral("cxpcMedia"));
    auto newBrowser = [&](const QString &name, const QString &tab) {
        auto *browser = new QTextBrowser(cxpcMedia);   // shows local text only: no scripts, no plug-ins
        browser->setObjectName(name);
        // Links are not followed inside the browser. A click only emits anchorClicked.
        browser->setOpenLinks(false);
        cxpcMedia->addTab(browser, tab);
        return browser;
    };
    wbTabDonate = newBrowser(QStringLiteral("wbTabDonate"), QStringLiteral("Donate"));
    wbTabBooks = newBrowser(QStringLiteral("wbTabBooks"), QStringLiteral("Books"));
    wbTabAds = newBrowser(QStringLiteral("wbTabAds"), QStringLiteral("General"));
    navSplitter->addWidget(cxpcMedia);
    // Extra height goes to the object tabs. The start sizes 393 and 261 split the pane between the
    // two tab widgets.
    navSplitter->setStretchFactor(0, 1);
    navSplitter->setSizes({393, 261});

    mdiArea = new QMdiArea(cxObjectNav);
    mdiArea->setObjectName(QStringLiteral("MDIClient"));
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Each change of the active document reruns the edit-menu rule and the window lists.
    connect(mdiArea, &QMdiArea::subWindowActivated, this, &Tformppal::onSubWindowActivated);
    cxObjectNav->addWidget(paneNav);
    cxObjectNav->addWidget(mdiArea);
    // The document area takes every pixel of width beyond the 285-pixel navigation pane.
    cxObjectNav->setStretchFactor(1, 1);
    cxObjectNav->setSizes({285, 648});

    paneOut = new QWidget(cxSplitter1);
    paneOut->setObjectName(QStringLiteral("paneOut"));
    auto *outLayout = new QHBoxLayout(paneOut);
    outLayout->setContentsMargins(0, 0, 0, 0);
    paneBottom = new QWidget(paneOut);
    paneBottom->setObjectName(QStringLiteral("paneBottom"));
    auto *buttons = new QVBoxLayout(paneBottom);
    buttons->setContentsMargins(2, 2, 2, 2);
    auto newButton = [&](const QString &name, const QString &hint, const QString &icon) {
        auto *button = new QToolButton(paneBottom);
        button->setObjectName(name);
        button->setToolTip(hint);
        button->setAutoRaise(true);
        button->setIcon(actionIcon(icon));
        buttons->addWidget(button);
        return button;
    };
    spbuClear = newButton(QStringLiteral("spbuClear"), QStringLiteral("Clear Out Put"), QStringLiteral("clear"));
    spbuSave = newButton(QStringLiteral("spbuSave"), QStringLiteral("Save Out Put"), QStringLiteral("save"));
    spbcopy = newButton(QStringLiteral("spbcopy"), QStringLiteral("Copy output"), QStringLiteral("copy"));
    buttons->addStretch(1);
    outLayout->addWidget(paneBottom);
    // The output frame goes to the right of the button column.
    createOutputPane(outLayout);

    cxSplitter1->addWidget(cxObjectNav);
    cxSplitter1->addWidget(paneOut);
    cxSplitter1->setStretchFactor(0, 1);
    cxSplitter1->setCollapsible(1, true);
    cxSplitter1->setSizes({654, 0});   // the output pane starts closed
    setCentralWidget(cxSplitter1);

    templateEditor = new QsciScintilla(this);
    templateEditor->setObjectName(QStringLiteral("templateEditor"));
    templateEditor->hide();

    // One popup is shared by all three trees. Its actions work on the current node, which
    // showTreePopup sets before opening it.
    tbppMenuNavDev = new QMenu(this);
    tbppMenuNavDev->setObjectName(QStringLiteral("tbppMenuNavDev"));
    tbppMenuNavDev->addActions({actEditObjet, actDeleteObject, actRename, actTruncateTable, actRecordCount,
                                actExportToClip, actUserChangePassword, actCopyTreeValue, actRefresh});
}

void Tformppal::showTreePopup(QTreeWidget *tree, const QPoint &position)
{
    if (QTreeWidgetItem *node = tree->itemAt(position))   // the menu acts on the node under the pointer
        tree->setCurrentItem(node);
    // The pointer position is in viewport coordinates, so it is mapped from the viewport and not
    // from the tree.
    tbppMenuNavDev->popup(tree->viewport()->mapToGlobal(position));
}

bool Tformppal::outputPaneOpen() const
{
    // The pane counts as open only while the splitter gives it some height. At its start size of
    // 0, or dragged shut, it is closed.
    const QList<int> sizes = cxSplitter1->sizes();
    return sizes.size() > 1 && sizes.at(1) > 0;
}

// ---------------------------------------------------------------- enabling rules

void Tformppal::EnableConnectionActions(bool enabled)
{
    // Flagged rows are skipped, so Connect, Open, Exit and the other flagged actions keep their
    // state. Every other action takes the connection state.
    for (QAction *action : std::as_const(actMainMenu))
        if (action->property("tag").toInt() != kConnectionTagFlag)
            action->setEnabled(enabled);
    // The window actions are reset afterwards, because the loop would otherwise enable Cascade,
    // Close and the rest with no document open.
    updateWindowActions();
}

void Tformppal::PgConnAfterConnect(const QString &user, const QString &host, const QString &database)
{
    guarded([&] {
        // Connect carries the flag and the loop leaves it alone, so it is switched off here by
        // hand.
        actConect->setEnabled(false);
        actDisconect->setEnabled(true);
        EnableConnectionActions(true);
        // For user u, host h and database d, the title becomes "<start caption> - u@h[d]".
        setWindowTitle(startCaption() + QStringLiteral(" - ") + user + QLatin1Char('@') + host + QLatin1Char('[') +
                       database + QLatin1Char(']'));
    });
}

void Tformppal::PgConnAfterDisconnect()
{
    guarded([&] {
        WaitCursor wait;
        actConect->setEnabled(true);
        actDisconect->setEnabled(false);
        EnableConnectionActions(false);
        // Only the children of each tree's first top-level node are deleted. The root nodes stay
        // for the next connection.
        for (QTreeWidget *tree : {trvDevelopment, trvObjects, trvSecurity})
            if (QTreeWidgetItem *root = tree->topLevelItem(0))
                qDeleteAll(root->takeChildren());
        setWindowTitle(startCaption());
        TrimWorkingSet();
    });
}

void Tformppal::EnableEditMenu()
{
    for (QAction *action : std::as_const(editMenuActions))
        action->setEnabled(true);
}

void Tformppal::DisableEditMenu()
{
    for (QAction *action : std::as_const(editMenuActions))
        action->setEnabled(false);
}

// The standard window actions follow the document area, as their platform does.
void Tformppal::updateWindowActions()
{
    // Cascade, tile, minimise and arrange need at least one document window. Close needs a current
    // one.
    const bool anyWindow = !mdiArea->subWindowList().isEmpty();
    for (QAction *action : {WindowCascade1, WindowTileHorizontal1, WindowTileVertical1, WindowMinimizeAll1,
                            WindowArrange1})
        action->setEnabled(anyWindow);
    WindowClose1->setEnabled(mdiArea->currentSubWindow() != nullptr);
}

void Tformppal::onSubWindowActivated(QMdiSubWindow *)
{
    guarded([&] {
        // While another top-level window (a dialog) is active the area reports no active
        // window; the current one is still the document the user works in.
        QMdiSubWindow *current = mdiArea->currentSubWindow();
        // a window that shows an editor (the object windows' source pages too) has its keys
        // (Ctrl+A, Ctrl+C...) served by the edit commands, which act on the focused editor
        const QWidget *document = current ? current->widget() : nullptr;
        // A document counts as an editor when it sets the property "usesEditMenu", or when it
        // holds an editor frame at any depth.
        const bool editor =
            document && (document->property("usesEditMenu").toBool() || document->findChild<TframeecSQL *>());
        // An open output pane also keeps the edit commands enabled, even while no editor document
        // is current.
        if (editor || outputPaneOpen())
            EnableEditMenu();
        else
            DisableEditMenu();
        updateWindowActions();
        rebuildWindowLists();
    });
}

// ---------------------------------------------------------------- document windows

void Tformppal::addDocumentWindow(QWidget *window)
{
    // Both the widget and its frame delete themselves on close. Closing a document therefore frees
    // it, and the frame's destroyed signal fires.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = mdiArea->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // the system-menu button of a maximised document shows this, never the toolkit's own logo
    sub->setWindowIcon(window->testAttribute(Qt::WA_SetWindowIcon) ? window->windowIcon() : programIcon());
    // Connected through m_documentWatch rather than this. Deleting the watcher in the destructor
    // cuts these links before the frames are destroyed along with the window.
    connect(sub, &QObject::destroyed, m_documentWatch, [this] {
        guarded([&] {
            updateWindowActions();
            rebuildWindowLists();
        });
    });
    // A retitled document renames its button on the window bar.
    connect(window, &QWidget::windowTitleChanged, m_documentWatch, [this] { guarded([&] { rebuildWindowLists(); }); });
    leaveSharedKeysToMainWindow(window);
    window->show();
    mdiArea->setActiveSubWindow(sub);
    window->setFocus();   // the keys go to the new document, not to the control used to open it
    // Runs after the new window is active, so Close is enabled and the new window's button is
    // checked.
    updateWindowActions();
    rebuildWindowLists();
}

// Qt fires neither of two equal shortcuts, so a key the main window binds (Ctrl+F, F3, Ctrl+Z...)
// only fires the main window's command, which acts on the focused control of the document. The
// document's action keeps its key for its menus to show, bound to its own widget alone (which
// never holds the focus: the editor inside it does).
void Tformppal::leaveSharedKeysToMainWindow(QWidget *window)
{
    // Keys are gathered from actMainMenu alone. Items outside it, such as Redo's Ctrl+Y, do not
    // count as main-window keys.
    QList<QKeySequence> mainKeys;
    for (QAction *action : std::as_const(actMainMenu))
        if (!action->shortcut().isEmpty())
            mainKeys.append(action->shortcut());
    // findChildren searches at every depth, so actions of nested frames are covered. An action
    // whose key the main window does not bind keeps its own context.
    for (QAction *action : window->findChildren<QAction *>())
        if (!action->shortcut().isEmpty() && mainKeys.contains(action->shortcut()))
            action->setShortcutContext(Qt::WidgetShortcut);
}

bool Tformppal::CloseQueryDocuments()
{
    // Windows are asked in creation order. The first refusal ends the scan, and windows asked
    // earlier keep whatever they did when asked.
    for (QMdiSubWindow *sub : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        QWidget *window = sub->widget();
        // Only windows with an invokable CloseQuery() are asked. Any other window is taken as
        // willing to close.
        if (!window || window->metaObject()->indexOfMethod("CloseQuery()") < 0)
            continue;
        bool mayClose = true;
        // The call is direct because the answer is needed now. If the call fails, mayClose keeps
        // its true.
        QMetaObject::invokeMethod(window, "CloseQuery", Qt::DirectConnection, Q_RETURN_ARG(bool, mayClose));
        if (!mayClose)
            return false;
    }
    return true;
}

void Tformppal::rebuildWindowLists()
{
    // Every call rebuilds the bar from scratch: one checkable button per document, in creation
    // order, with the current one checked.
    const QList<QAction *> old = tbtMdi->actions();
    tbtMdi->clear();
    for (QAction *item : old)
        item->deleteLater();   // one of them may be the button being clicked right now
    QMdiSubWindow *current = mdiArea->currentSubWindow();
    for (QMdiSubWindow *sub : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        QAction *item = tbtMdi->addAction(sub->windowTitle());
        item->setCheckable(true);
        item->setChecked(sub == current);
        // A button only activates its frame. Unlike the Window menu's entries, it does not restore
        // a minimised frame first.
        connect(item, &QAction::triggered, this, [this, sub] { mdiArea->setActiveSubWindow(sub); });
    }
    // no empty bar row under the menu while no document window is open
    tbtMdi->setVisible(!tbtMdi->actions().isEmpty());
}

void Tformppal::fillWindowList(QMenu *menu)
{
    // The previous opening's entries are deleted at once. Deleting a QAction also removes it from
    // the menu.
    qDeleteAll(windowListActions);
    windowListActions.clear();
    QMdiSubWindow *current = mdiArea->currentSubWindow();
    int number = 1;
    for (QMdiSubWindow *sub : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        QString title = sub->windowTitle();
        // Ampersands in a title are doubled, so they show as text instead of marking a mnemonic.
        // For example, "A&B" becomes "A&&B".
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        // Entries are numbered from 1, with the number as the mnemonic. The third window reads "&3
        // <title>", and pressing 3 picks it while the menu is open.
        auto *item = new QAction(QStringLiteral("&%1 %2").arg(QString::number(number++), title), menu);
        item->setCheckable(true);
        item->setChecked(sub == current);
        connect(item, &QAction::triggered, this, [this, sub] {
            if (sub->isMinimized())
                sub->showNormal();
            mdiArea->setActiveSubWindow(sub);
        });
        menu->addAction(item);
        windowListActions.append(item);
    }
    windowListSeparator->setVisible(!windowListActions.isEmpty());
}

void Tformppal::WindowCascade1Execute() { mdiArea->cascadeSubWindows(); }
void Tformppal::WindowTileHorizontal1Execute() { tileHorizontally(*mdiArea); }
void Tformppal::WindowTileVertical1Execute() { tileVertically(*mdiArea); }
void Tformppal::WindowClose1Execute() { mdiArea->closeActiveSubWindow(); }
void Tformppal::WindowMinimizeAll1Execute() { minimizeAll(*mdiArea); }
void Tformppal::WindowArrange1Execute() { arrangeMinimized(*mdiArea); }

// ---------------------------------------------------------------- script errors

bool Tformppal::ScriptError(const QString &statement, const QString &message)
{
    if (ScriptErrorModal == mrOk) {   // "&Ignore all" was answered earlier in this run
        // Once "Ignore all" has been answered, errors are only collected in sbOraErrors, statement
        // and message split by "\n\r", and the script goes on.
        sbOraErrors += statement + QStringLiteral("\n\r") + message + QLatin1Char('\n');
        return true;
    }
    // The answer is kept for later calls. Only Abort stops the script; every other answer lets it
    // go on.
    ScriptErrorModal = ShowScriptErrorDialog(statement + QStringLiteral("\n\r") + message);
    return ScriptErrorModal != mrAbort;
}

// Compile errors never stop the script. The message joins the collected errors, and true is
// returned.
bool Tformppal::CompiletError(const QString &, const QString &message)
{
    sbOraErrors += message + QLatin1Char('\n');
    return true;
}

// ---------------------------------------------------------------- start and stop

void Tformppal::actExitExecute()
{
    // Closing (not just ending the loop) gives every document window its close query.
    close();
}

// The layout is restored once, on the first show, when bounds and toolbars can be placed. Later
// shows skip it.
void Tformppal::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_layoutRestored)
        return;
    m_layoutRestored = true;
    guarded([&] { LoadLayout(); });
}

void Tformppal::closeEvent(QCloseEvent *event)
{
    // a second quit while the edited records are posted: the close goes on once they are written
    if (m_postingBeforeQuit) {
        event->ignore();
        return;
    }
    bool mayClose = true;
    // a running statement would be cut off together with the user's open transaction, without
    // the question about it (the transaction looks idle while the statement runs): only one the
    // user cancelled, which the server may never stop, is dropped, and only once the user says so
    mayClose = false;
    // If this guarded step throws, mayClose stays false, so an error here keeps the program open.
    // Each later step runs only while every earlier one agreed.
    guarded([&] { mayClose = !PgConn || dropBusyConnectionIfAsked(*PgConn); });
    if (mayClose)
        guarded([&] { mayClose = CloseToolWindows(); });
    // Posting finishes later. The close is refused now, and the success callback closes the window
    // again.
    if (mayClose && postEditsBeforeQuitting()) {
        event->ignore();
        return;
    }
    if (mayClose)
        guarded([&] { mayClose = CloseQueryDocuments(); });
    if (mayClose)   // an open transaction of the main connection: commit or roll back first
        guarded([&] { mayClose = TformSQLEditor::CloseQueryTransaction(); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    guarded([&] {   // FormClose
        if (PgConn && PgConn->isConnected())
            PgConn->close();
    });
    guarded([&] { SaveLayout(); });
    // Set even when SaveLayout threw, so FormDestroy does not try to write the file a second time.
    m_layoutSaved = true;
    event->accept();
    QCoreApplication::quit();   // ends the message loop also while other top-level windows are open
}

// Ending the program drops the document windows without closing each one, so the edited records
// of their grids are posted here, one after another, while the windows stay alive (Esc cancels
// a post held by a row lock). Once every record is written the close is tried again; a refused
// or cancelled post keeps the program open with the edit in place.
bool Tformppal::postEditsBeforeQuitting()
{
    QList<TframeCxdbgrid *> edited;
    // Edited grids are gathered from every document, in creation order, at any depth inside each
    // frame.
    for (QMdiSubWindow *sub : mdiArea->subWindowList(QMdiArea::CreationOrder))
        for (TframeCxdbgrid *grid : sub->findChildren<TframeCxdbgrid *>())
            if (grid->hasEditToKeep())
                edited.append(grid);
    if (edited.isEmpty())
        return false;
    // While this is set, closeEvent refuses every close. Both callbacks clear it. Success then
    // closes again, and failure leaves the program open with the edit in place.
    m_postingBeforeQuit = true;
    TframeCxdbgrid::PostEditsBeforeClosingThen(
        edited,
        [this] {
            m_postingBeforeQuit = false;
            // tried again from the event loop: the writer that called back has ended by then
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        },
        [this] { m_postingBeforeQuit = false; });
    return true;
}

// A tool that runs is cancelled by its own window when that closes (its work rolled back, partial
// files removed); a window that stays open keeps the program open. One that goes once its run has
// ended takes the close up again then, so that quitting goes on by itself.
bool Tformppal::CloseToolWindows()
{
    // Only direct dialog children count. A dialog is skipped unless it carries
    // kToolWindowProperty, is visible, and refuses close().
    const QList<QDialog *> windows = findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
    for (QDialog *window : windows) {
        if (!window->property(kToolWindowProperty).toBool() || !window->isVisible() || window->close())
            continue;
        const auto *run = window->findChild<ToolWindowRun *>(QString(), Qt::FindDirectChildrenOnly);
        if (run && run->closesWhenEnded())
            connect(window, &QObject::destroyed, this, &QWidget::close, Qt::QueuedConnection);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- ide_settings.xml

void Tformppal::LoadLayout()
{
    AppXmlStorage storage(settingsFilePath());
    // A failed reload is reported, but the layout is still read from whatever the storage holds.
    if (!storage.reload())
        ShowErrorDialog(storage.lastError());

    const QString general = kGeneral + QLatin1Char('\\');
    const int width = storage.readInteger(general + QStringLiteral("Width"), 0);
    const int height = storage.readInteger(general + QStringLiteral("Height"), 0);
    // Stored bounds are used only with a positive width and height. A missing entry reads 0 and
    // keeps the centred start bounds.
    if (width > 0 && height > 0) {
        // A missing Left or Top falls back to the window's current position.
        QRect saved(storage.readInteger(general + QStringLiteral("Left"), x()),
                    storage.readInteger(general + QStringLiteral("Top"), y()), width, height);
        const QScreen *primary = QGuiApplication::primaryScreen();
        // For example, bounds saved on a monitor that is now unplugged have a centre on no screen.
        // They are moved to the middle of the primary screen, keeping their size.
        if (primary && !QGuiApplication::screenAt(saved.center()))   // stored on a screen that is gone
            saved.moveCenter(primary->availableGeometry().center());
        if (isMaximized()) {   // keep the maximised start; the stored bounds become the normal ones
            // Leaving maximised state first makes setGeometry set the normal bounds. The window is
            // then maximised again.
            setWindowState(windowState() & ~Qt::WindowMaximized);
            setGeometry(saved);
            setWindowState(windowState() | Qt::WindowMaximized);
        } else {
            setGeometry(saved);
        }
    }
    restoreToolbarDocks(storage);
    MRUManager->loadFrom(storage, kMruSection);
}

void Tformppal::SaveLayout()
{
    AppXmlStorage storage(settingsFilePath());
    if (!storage.reload())   // other sections (the parameter manager's) are kept
        ShowErrorDialog(storage.lastError());
    // General is removed whole and written fresh, so none of its old keys survive. Sections
    // outside it stay.
    storage.deleteSubTree(kGeneral);

    const QString general = kGeneral + QLatin1Char('\\');
    // When maximised or full screen, the normal bounds are stored, so the next start has a usable
    // size to restore to.
    const QRect bounds = (isMaximized() || isFullScreen()) ? normalGeometry() : geometry();
    storage.writeInteger(general + QStringLiteral("Left"), bounds.x());
    storage.writeInteger(general + QStringLiteral("Top"), bounds.y());
    storage.writeInteger(general + QStringLiteral("Width"), bounds.width());
    storage.writeInteger(general + QStringLiteral("Height"), bounds.height());
    MRUManager->saveTo(storage, kMruSection);
    saveToolbarDocks(storage);
    storage.flush();
    m_layoutSaved = true;
}

void Tformppal::saveToolbarDocks(AppXmlStorage &storage) const
{
    const QString general = kGeneral + QLatin1Char('\\');
    for (QToolBar *bar : {tbtConectionBar, tbtDbBar, tbtEditBar, tbtMdi, tbtSerchBar, tbtbarFile}) {
        // A floating bar, or one in the left area, stores an empty CurrentDock.
        const QString area = bar->isFloating() ? QString() : dockName(toolBarArea(bar));
        storage.writeString(general + bar->objectName() + QStringLiteral(".CurrentDock"), area);
    }
    for (QToolBar *bar : {tbtbarFile, tbtConectionBar, tbtDbBar, tbtEditBar, tbtMdi, tbtSerchBar})
        storage.writeString(general + bar->objectName() + QStringLiteral(".DefaultDock"), kTopDock);
    // Latin-1 is enough here, because Base64 text is plain ASCII.
    storage.writeString(kToolbarLayout, QString::fromLatin1(saveState().toBase64()));
}

void Tformppal::restoreToolbarDocks(const AppXmlStorage &storage)
{
    // A missing entry decodes to an empty state, and restoreState is then skipped.
    const QByteArray state = QByteArray::fromBase64(storage.readString(kToolbarLayout).toLatin1());
    if (!state.isEmpty())
        restoreState(state);   // rows, order, visibility and floating bars; a bad state is ignored
    const QString general = kGeneral + QLatin1Char('\\');
    for (QToolBar *bar : {tbtbarFile, tbtConectionBar, tbtDbBar, tbtEditBar, tbtMdi, tbtSerchBar}) {
        const QString prefix = general + bar->objectName();
        // CurrentDock is read first, then DefaultDock, then the top dock. A CurrentDock that is
        // present but empty, as for a floating bar, maps to no area.
        QString dock = storage.readString(prefix + QStringLiteral(".CurrentDock"),
                                          storage.readString(prefix + QStringLiteral(".DefaultDock"), kTopDock));
        const Qt::ToolBarArea area = dockArea(dock);
        // A bar is moved only when the file names an area and the bar floats or sits elsewhere.
        // For example, CurrentDock tbdoRight for a bar now on top moves it to the right.
        if (area != Qt::NoToolBarArea && (bar->isFloating() || toolBarArea(bar) != area))
            addToolBar(area, bar);
    }
    // restoreState may have shown the window bar from an earlier run. It is hidden again while it
    // holds no buttons.
    tbtMdi->setVisible(!tbtMdi->actions().isEmpty());
}

} // namespace qv
