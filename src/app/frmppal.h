#pragma once
#include "common/iformppal.h"

#include <QList>
#include <QMainWindow>
#include <QStringList>
#include <memory>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QSplitter;
class QTabWidget;
class QTextBrowser;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QsciScintilla;
class QHBoxLayout;
class QPrinter;
class QNetworkAccessManager;

namespace qv {

class TframeecSQL;

class TframeecSQL;
class TNetWatch;
enum class PgTraceKind;

class AppXmlStorage;
class ControlFile;
class MainConnection;
class TSchemaBrowser;
class FormatterHost;
class RecentFilesList;

// Marks the windows of the long tools, which stay open beside the main window.
inline constexpr char kToolWindowProperty[] = "quenvaleToolWindow";

// The program's main window: an MDI parent that owns the shared state and every menu,
// toolbar and action. It implements IFormPpal and sets `formppal` to itself while it lives.
//
// Document windows (added with addDocumentWindow) take part in two small protocols:
// - close query: before the main window closes, the edited record of every data grid of the
//   document windows is posted as closing its window would post it (a refused or cancelled
//   post stops the close), then every document window that has an invokable
//   `bool CloseQuery()` is asked, in creation order; the first that answers false stops the
//   close and nothing is closed;
// - edit menu: when the active document window changes, the eleven edit actions are
//   enabled when that window has the property `usesEditMenu` set to true or holds an editor
//   frame (or the output pane is open), and disabled otherwise.
class Tformppal : public QMainWindow, public IFormPpal {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Quenvale for PostgreSQL");
    static inline const QString kCaptionText = QStringLiteral(" Quenvale for PostgreSQL");
    static inline const QString kVersion = QStringLiteral("6.0");
    static inline const QString kSettingsFileName = QStringLiteral("ide_settings.xml");
    static constexpr int kConnectionTagFlag = -500;   // Tag of actions the enabling rule leaves alone

    explicit Tformppal(QWidget *parent = nullptr);
    ~Tformppal() override;

    // The caption before any connection: " Quenvale for PostgreSQL 6.0".
    static QString startCaption();
    // The full path of "ide_settings.xml" in the program folder.
    static QString settingsFilePath();

    // The main connection's commands: connect, disconnect, commit, rollback, the SSH tunnel.
    MainConnection &mainConnection() { return *m_connection; }

    // --- IFormPpal
    QWidget *mainWidget() override { return this; }
    void addDocumentWindow(QWidget *window) override;
    void EnableEditMenu() override;
    void DisableEditMenu() override;
    bool isSystemSchema(const QString &schemaName) const override;
    // One failing statement of a script run: asks the "Script error" dialog (or, after
    // "&Ignore all", collects the text in sbOraErrors); true continues the run, false aborts it.
    bool ScriptError(const QString &statement, const QString &message) override;
    // A compile error of the PL/pgSQL editor: collected in sbOraErrors, never asks.
    bool CompiletError(const QString &statement, const QString &message) override;

    // The auto-replace list and the editor-property manager are the editor library's
    // qv::SyntAutoReplace() and qv::PropsManager(), shared by every editor.

    // The action list `actMainMenu` in list order.
    const QList<QAction *> &actionList() const { return actMainMenu; }
    RecentFilesList *recentFiles() const { return MRUManager; }
    bool outputPaneOpen() const;

    // Asks every document window whether it may close (see the class comment).
    bool CloseQueryDocuments();
    bool CloseToolWindows();

    // Window layout in "ide_settings.xml": read on first show, written on close.
    void LoadLayout();
    void SaveLayout();

    // Components other windows reach.
    QMenuBar *tbMenuBar = nullptr;
    QToolBar *tbtbarFile = nullptr, *tbtConectionBar = nullptr, *tbtDbBar = nullptr, *tbtEditBar = nullptr,
             *tbtSerchBar = nullptr, *TBToolbar1 = nullptr, *tbtMdi = nullptr, *TBToolbar2 = nullptr;
    QMdiArea *mdiArea = nullptr;
    QSplitter *cxSplitter1 = nullptr, *cxObjectNav = nullptr;
    QWidget *paneNav = nullptr, *paneOut = nullptr, *paneBottom = nullptr;
    QTabWidget *cxPageNav = nullptr, *cxpcMedia = nullptr;
    QTreeWidget *trvDevelopment = nullptr, *trvObjects = nullptr, *trvSecurity = nullptr;
    QTextBrowser *wbTabDonate = nullptr, *wbTabBooks = nullptr, *wbTabAds = nullptr;
    QToolButton *spbuClear = nullptr, *spbuSave = nullptr, *spbcopy = nullptr;
    QsciScintilla *templateEditor = nullptr;
    TframeecSQL *fraoutput = nullptr;   // the output pane's read-only editor frame
    TNetWatch *NetWatch = nullptr;
    QMenu *tbppMenuNavDev = nullptr, *tbmMRU = nullptr, *mnuWindow = nullptr;
    RecentFilesList *MRUManager = nullptr;

    // The actions (object names as here).
    QAction *actConect = nullptr, *actDisconect = nullptr, *actChangePassword = nullptr, *actdbInformation = nullptr,
            *actCommit = nullptr, *actRollback = nullptr, *actRefresh = nullptr, *actDeleteObject = nullptr,
            *actRename = nullptr, *actTruncateTable = nullptr, *actRecordCount = nullptr, *actExportToClip = nullptr,
            *actUserChangePassword = nullptr, *actEditObjet = nullptr, *actCopyTreeValue = nullptr,
            *actOpen = nullptr, *actSave = nullptr, *actSaveAs = nullptr, *actNew = nullptr,
            *actTemplates = nullptr, *actOutPut = nullptr, *actSqlEditor = nullptr, *actpgSQLEditor = nullptr,
            *actSQLHistory = nullptr, *actExport = nullptr, *actTransfer = nullptr, *actClone = nullptr,
            *actQuerybuilder = nullptr, *actMasterDetail = nullptr, *actSessionMOnitor = nullptr,
            *actServerMonitor = nullptr, *actDataSync = nullptr, *actDatabaseCompare = nullptr,
            *actOptimize = nullptr, *actReindex = nullptr, *actOptions = nullptr, *actFormatOptions = nullptr,
            *actSSHKeyManager = nullptr, *actCompareFiles = nullptr, *actExit = nullptr, *actPrint = nullptr,
            *actConfigPrinter = nullptr, *actPrintSetup = nullptr, *EditUndo = nullptr, *EditCut = nullptr,
            *EditCopy = nullptr, *EditPaste = nullptr, *EditSelectAll = nullptr, *actClear = nullptr,
            *actFind = nullptr, *actSearchPrevius = nullptr, *actSearchAgain = nullptr,
            *actSearchReplace = nullptr, *acthlp = nullptr, *ActWebSite = nullptr, *ActForum = nullptr,
            *actFacebook = nullptr, *actTwitter = nullptr, *actLinkedin = nullptr, *WindowCascade1 = nullptr,
            *WindowTileHorizontal1 = nullptr, *WindowTileVertical1 = nullptr, *WindowClose1 = nullptr,
            *WindowMinimizeAll1 = nullptr, *WindowArrange1 = nullptr, *ecGotoLine1 = nullptr,
            *ecFullCollapse1 = nullptr, *ecFullExpand1 = nullptr, *ecToggleCollapse1 = nullptr,
            *ecToggleCollapseNearest1 = nullptr, *ecToggleFolding1 = nullptr, *ecToggleWordWrap1 = nullptr,
            *ecCustomizeEditorOptionsAction1 = nullptr, *ecCustomizeKeyMappingAction1 = nullptr,
            *ecCustomizeAutoReplace1 = nullptr;

    // --- SQL output pane and server notices (frmppaloutput.cpp)
    // Toggles the output pane and the SQL monitor.
    void actOutPutExecute();
    // Puts one monitor event at the top of the pane as "[SQL <long time> ] <text>". Events
    // that a worker reported come in batches: each batch goes in as one insert, shortly after.
    void LogToOutput(const QString &text);
    void spbuClearClick();
    void spbuSaveClick();
    void spbcopyClick();
    // The server notices of the main connection ("LEVEL: text"), for the maintenance dialogs.
    void ClearLogLines();
    const QStringList &GetLogLines() const { return ServerMessages; }
    // Statement text as the pane shows it: password literals masked.
    static QString maskPasswords(const QString &text);

    // --- files, templates and recent files (frmppalfiles.cpp)
    // Shows the editor that has the file, or opens ".sql" / ".pgs" in a new editor window;
    // the path always goes to the recent files.
    void CheckParam(const QString &path);
    // The editor window that shows the file (brought to the front), or nullptr; `path`
    // becomes the file's full path when the file exists.
    QWidget *FindOpenEditor(QString &path);
    void actOpenExecute();
    void actSaveExecute();
    void actSaveAsExecute();
    void actNewExecute();
    void actTemplatesExecute();
    // A template file's text with its placeholders substituted (empty when it does not exist).
    static QString LoadTemplateText(const QString &path);

    // --- edit, search, print, help, web and launchers (frmppalcommands.cpp)
    void EditUndoExecute();
    void dxEditRedo1Execute();
    void EditCutExecute();
    void EditCopyExecute();
    void EditPasteExecute();
    void EditSelectAllExecute();
    void actClearExecute();
    void actFindExecute();
    void actSearchAgainExecute();
    void actSearchPreviusExecute();
    void actSearchReplaceExecute();
    void actPrintExecute();
    void actPrintSetupExecute();
    void actConfigPrinterExecute();
    void acthlpExecute();
    void LoadMediaPages();
    void NetWatchConnectionStatus(bool isConnected);
    void NetWatchConnectionStatusChanged(bool isConnected);
    void tbisubAboutClick();
    void actCompareFilesExecute();
    // The printer Print setup edits and Print and Report design use (Letter, half-inch margins).
    QPrinter &PrintDialog();
    // The three web pages' addresses (Donate, Books, General).
    QStringList mediaPageUrls;

public slots:
    // The enabling rule: every action of the list without the Tag -500 gets `enabled`.
    void EnableConnectionActions(bool enabled) override;
    // Called by the connection road once the main connection is open / has closed.
    void PgConnAfterConnect(const QString &user, const QString &host, const QString &database) override;
    void PgConnAfterDisconnect() override;

    void actExitExecute();
    void WindowCascade1Execute();
    void WindowTileHorizontal1Execute();
    void WindowTileVertical1Execute();
    void WindowClose1Execute();
    void WindowMinimizeAll1Execute();
    void WindowArrange1Execute();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void FormDestroy();
    void createActions();
    void createMenus();
    void createToolbars();
    void createPanels();
    QToolBar *newToolBar(const QString &name, const QString &caption);
    QAction *proxyItem(QAction *target, const QString &caption, const QString &name);
    void onSubWindowActivated(QMdiSubWindow *window);
    void updateWindowActions();
    void rebuildWindowLists();
    void fillWindowList(QMenu *menu);
    void saveToolbarDocks(AppXmlStorage &storage) const;
    void restoreToolbarDocks(const AppXmlStorage &storage);
    void showTreePopup(QTreeWidget *tree, const QPoint &position);

    void InitHistory();
    void wireConnectionActions();
    void installSchemaBrowser();
    void installFormatter();
    void leaveSharedKeysToMainWindow(QWidget *window);
    // Starts posting the edited records of the document windows' grids before the program
    // ends; true while posts run (the close waits for them and is tried again once each was
    // written), false when no record is edited.
    bool postEditsBeforeQuitting();
    bool m_postingBeforeQuit = false;

    // Output pane (frmppaloutput.cpp).
    void createOutputPane(QHBoxLayout *paneLayout);
    void PgSQLMonitorSQL(QObject *sender, const QString &text, PgTraceKind kind);
    void PgConnNotice(const QString &level, const QString &text);
    void cxSplitter1Moved(int position, int index);
    void setOutputPaneHeight(int height);
    bool m_outputOpen = false;
    void flushOutput();                 // puts the waiting entries at the top of the pane
    QStringList m_outputWaiting;        // entries not in the pane yet, oldest first
    QTimer *m_outputFlush = nullptr;    // flushes the entries of workers' batches
    qint64 m_outputSecond = -1;         // the second whose time text m_outputTime holds
    QString m_outputTime;

    // Files and commands (frmppalfiles.cpp, frmppalcommands.cpp).
    void wireFileCommands();
    void wireCommands();   // the steps below, in this order
    void wireEditCommands();
    void wireToolWindows();
    void wireLinks();
    void wireEditorCustomisation();
    void startNetWatch();
    void SaveEditor(QWidget *editor, bool addToRecentFiles, bool askName);
    void searchFromLastMatch(bool backward);
    TframeecSQL *activeEditorFrame() const;
    std::shared_ptr<QPrinter> m_printer;
    QNetworkAccessManager *m_mediaNetwork = nullptr;
    struct SearchState;
    std::shared_ptr<SearchState> m_search;

    std::unique_ptr<ControlFile> Pfile;   // the project file object
    std::unique_ptr<THsitory> m_history;  // owner of TraceSQL
    MainConnection *m_connection = nullptr;   // opens and closes PgConn (direct or through the tunnel)
    TSchemaBrowser *m_browser = nullptr;      // the three trees and their commands
    std::unique_ptr<FormatterHost> m_formatterHost;   // lends PgSQLFormatter to the editors
    QList<QAction *> actMainMenu;
    QList<QAction *> editMenuActions;
    QList<QAction *> windowListActions;
    QAction *windowListSeparator = nullptr;
    QObject *m_documentWatch = nullptr;   // context of the connections to document windows
    bool m_layoutRestored = false;
    bool m_layoutSaved = false;
};

} // namespace qv
