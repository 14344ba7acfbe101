// The main window's commands that act on the focused control (edit, search, print), help,
// the web links and web tabs, and the tool launchers.
#include "formaboutbox.h"
#include "frmcompare.h"
#include "frmppal.h"

#include "common/frmerrormanagerex.h"
#include "common/frmoptions.h"
#include "common/guard.h"
#include "common/netwatch.h"
#include "common/urlopener.h"
#include "common/websites.h"
#include "editor/dlgautoreplace.h"
#include "editor/dlgeditoroptions.h"
#include "editor/dlgkeymapping.h"
#include "editor/editorsearch.h"
#include "editor/editorshared.h"
#include "editor/fraecsql.h"
#include "editor/frmpgsqleditor.h"
#include "formatter/formatoptions.h"
#include "formatter/frmformatoptions.h"
#include "platform/store/programfolder.h"
#include "platform/ui/prompts.h"
// --- tools: schema comparison and data synchronisation wizards (includes)
#include "tools/frmschemacompare.h"
#include "tools/frmsynchronization.h"
// --- end schema comparison and data synchronisation includes
// --- tools: monitors, maintenance, password, master-detail (includes)
#include "connection/mainconnection.h"
#include "tools/formoptimizingtables.h"
#include "tools/formreindex.h"
#include "tools/frmchangepassword.h"
#include "tools/frmmasterdetail.h"
#include "tools/frmservermonitor.h"
#include "tools/frmsessionmonitor.h"
// --- end tools includes

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPageLayout>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTreeWidget>
#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintilla.h>
// --- tools: database export, table clone, data transfer (includes)
#include "tools/formcloneobject.h"
#include "tools/formexportdb.h"
#include "tools/formtransferdatabase.h"
// --- end export, clone, transfer includes
// --- tools: query builder (includes)
#include "common/registry.h"
#include "tools/aqb.h"
// --- end query builder includes

namespace qv {

// The find and replace dialogs' last settings, shared by every memo.
struct Tformppal::SearchState {
    // Whatever the find or replace dialog last left here is where the next find, search again or
    // replace starts, whichever memo holds the focus then.
    SearchOptions options;
};

namespace {

using SB = QsciScintillaBase;

// Null when no widget has the focus or the focused widget is not a QsciScintilla, so each memo
// command below then does nothing.
QsciScintilla *focusedMemo() { return qobject_cast<QsciScintilla *>(QApplication::focusWidget()); }

// Climbs the parent chain, so a focused child of an editor frame (its memo, for instance) still
// yields the frame; a null widget or no frame among the ancestors gives nullptr.
TframeecSQL *enclosingFrame(QWidget *widget)
{
    for (; widget; widget = widget->parentWidget())
        if (auto *frame = qobject_cast<TframeecSQL *>(widget))
            return frame;
    return nullptr;
}

void printMemo(QsciScintilla *memo, QPrinter &printer)
{
    // The memo's own lines, printed through a copy so the memo keeps its caret and view.
    QsciScintilla copy;
    // Only the text and the font go to the copy; the copy is a local object and is destroyed on
    // return.
    copy.setText(memo->text());
    copy.setFont(memo->font());
    copy.setUtf8(true);
    // Printing goes through QsciPrinter only; PrintDialog always creates one, so the cast succeeds
    // for that printer, while for any other printer nothing is printed.
    if (auto *qsciPrinter = dynamic_cast<QsciPrinter *>(&printer)) {
        // Word wrap makes a long line continue on the next printed line instead of being cut at
        // the page edge.
        qsciPrinter->setWrapMode(QsciScintilla::WrapWord);
        qsciPrinter->printRange(&copy);
    }
}

// The long tools (export, clone, transfer and the two wizards) work on connections of their own,
// so their window stays over the main window without blocking it: the user goes on working while
// one runs. One window per tool: asking for it again brings the open one forward.
template <class Window>
void openToolWindow(QWidget *owner, const std::function<void(Window &)> &prepare = {})
{
    // Only a direct child of the owner counts, so only a window this function created (with the
    // owner as parent) is reused; showNormal also restores it when it was minimised.
    if (Window *open = owner->findChild<Window *>(QString(), Qt::FindDirectChildrenOnly)) {
        open->showNormal();
        open->raise();
        open->activateWindow();
        return;
    }
    auto *window = new Window(owner);
    // The window frees itself when closed, so the next request finds no child and builds a new
    // one.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setProperty(kToolWindowProperty, true);
    window->setWindowModality(Qt::NonModal);
    // The caller's setup runs before show, so a session or callback set here is already in place
    // when the window first appears.
    if (prepare)
        prepare(*window);
    // Only a window that can grow wide enough for its caption is widened; for example, one whose
    // maximum width is 300 while its caption needs 400 keeps its size.
    if (window->maximumWidth() >= captionWidth(window->windowTitle()))   // a fixed size stays as it is
        keepCaptionWhole(*window);
    window->show();
}

} // namespace

// m_search must exist before any find command runs; startNetWatch comes after wireLinks so that
// mediaPageUrls is filled before the first online status can trigger LoadMediaPages.
void Tformppal::wireCommands()
{
    m_search = std::make_shared<SearchState>();
    wireEditCommands();
    wireToolWindows();
    wireLinks();
    wireEditorCustomisation();
    startNetWatch();
}

void Tformppal::wireEditCommands()
{
    // Binds an action to a member handler; each handler runs through guarded, as every slot in
    // this file does.
    auto on = [this](QAction *action, void (Tformppal::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    on(EditUndo, &Tformppal::EditUndoExecute);
    // The redo action is looked up by object name; when no action has that name, redo stays
    // unconnected.
    if (QAction *redo = findChild<QAction *>(QStringLiteral("dxEditRedo1")))
        on(redo, &Tformppal::dxEditRedo1Execute);
    on(EditCut, &Tformppal::EditCutExecute);
    on(EditCopy, &Tformppal::EditCopyExecute);
    on(EditPaste, &Tformppal::EditPasteExecute);
    on(EditSelectAll, &Tformppal::EditSelectAllExecute);
    on(actClear, &Tformppal::actClearExecute);
    on(actFind, &Tformppal::actFindExecute);
    on(actSearchAgain, &Tformppal::actSearchAgainExecute);
    on(actSearchPrevius, &Tformppal::actSearchPreviusExecute);
    on(actSearchReplace, &Tformppal::actSearchReplaceExecute);
    on(actPrint, &Tformppal::actPrintExecute);
    on(actPrintSetup, &Tformppal::actPrintSetupExecute);
    on(actConfigPrinter, &Tformppal::actConfigPrinterExecute);
    on(acthlp, &Tformppal::acthlpExecute);
    on(actCompareFiles, &Tformppal::actCompareFilesExecute);
    // The Edit menu's editor commands run the active editor's own action of the same meaning.
    const std::pair<QAction *, const char *> editorCommands[] = {
        {ecGotoLine1, "ecGotoLine"},           {ecFullCollapse1, "ecFullCollapse"},
        {ecFullExpand1, "ecFullExpand"},       {ecToggleCollapse1, "ecToggleCollapse"},
        {ecToggleCollapseNearest1, "ecToggleCollapseNearest"}, {ecToggleFolding1, "ecToggleFolding"},
        {ecToggleWordWrap1, "ecWordWrap"},
    };
    // The frame is looked up again on every trigger, so a command follows whichever editor is
    // active then; nothing happens when there is no frame or the frame has no action of that name.
    for (const auto &[action, name] : editorCommands)
        connect(action, &QAction::triggered, this, [this, frameAction = QString::fromLatin1(name)] {
            guarded([&] {
                if (TframeecSQL *frame = activeEditorFrame())
                    if (QAction *own = frame->editorAction(frameAction))
                        own->trigger();
            });
        });
}

void Tformppal::wireToolWindows()
{
    // --- tools: schema comparison and data synchronisation wizards (modal, own second connection) ---
    connect(actDatabaseCompare, &QAction::triggered, this, [this] {
        guarded([&] {
            // The wizard gets the main connection's PgConn before it is shown.
            openToolWindow<TformSchemaCompare>(this, [this](TformSchemaCompare &wizard) { wizard.setDSession(PgConn); });
        });
    });
    connect(actDataSync, &QAction::triggered, this, [this] {
        guarded([&] {
            openToolWindow<TformSynchronization>(this,
                                                 [this](TformSynchronization &wizard) { wizard.setDSession(PgConn); });
        });
    });
    // --- end schema comparison and data synchronisation -------------------------------------------
    // --- tools: database export, table clone, data transfer (modal, one window per use) ---
    connect(actExport, &QAction::triggered, this, [this] {
        guarded([&] {
            openToolWindow<TfrmExportDb>(this, [this](TfrmExportDb &window) {
                // A file the export reports goes through CheckParam, so it can open in an editor
                // window and join the recent files.
                window.OnOpenFile = [this](const QString &path) { CheckParam(path); };
            });
        });
    });
    connect(actClone, &QAction::triggered, this, [this] { guarded([&] { openToolWindow<TfrmCloneObject>(this); }); });
    connect(actTransfer, &QAction::triggered, this,
            [this] { guarded([&] { openToolWindow<TfrmTransferdatabase>(this); }); });
    // --- end export, clone, transfer ------------------------------------------------------

    connect(actOptions, &QAction::triggered, this, [this] {
        guarded([&] {
            // Dialogs of this kind live on the stack and are destroyed as soon as execDialog
            // returns.
            TforOptions dialog(this);
            prompts().execDialog(dialog);
        });
    });
    connect(actFormatOptions, &QAction::triggered, this, [this] {
        guarded([&] {
            // The format options file is the program folder, a slash, then
            // formatOptionsRelativePath(); the dialog's error messages are shown through
            // ShowErrorDialog.
            TfrmFormatOptions dialog(programFolder() + QLatin1Char('/') + formatOptionsRelativePath(), this,
                                     [](const QString &message) { ShowErrorDialog(message); });
            prompts().execDialog(dialog);
        });
    });
    connect(actpgSQLEditor, &QAction::triggered, this, [this] {
        // Each new window goes through addDocumentWindow, so it takes part in the close query and
        // the edit menu rule.
        guarded([&] { addDocumentWindow(new TformPgSQLEditor(this)); });
    });

    // --- tools: monitors, maintenance, password, master-detail ---------------------------
    connect(actServerMonitor, &QAction::triggered, this, [this] {
        guarded([&] { addDocumentWindow(new TformServerMonitor(this)); });
    });
    connect(actSessionMOnitor, &QAction::triggered, this, [this] {
        guarded([&] { addDocumentWindow(new TformSessionMonitor(this)); });
    });
    connect(actMasterDetail, &QAction::triggered, this, [this] {
        guarded([&] {
            auto *window = new TformMasterDetail(this);
            // The window is added first because only after addDocumentWindow is its parent the MDI
            // frame that showMaximized must act on.
            addDocumentWindow(window);
            if (QWidget *sub = window->parentWidget())   // the MDI frame around it
                sub->showMaximized();
        });
    });
    connect(actReindex, &QAction::triggered, this, [this] {
        guarded([&] {
            TfrmReindex dialog(this);
            prompts().execDialog(dialog);
        });
    });
    connect(actOptimize, &QAction::triggered, this, [this] {
        guarded([&] {
            TfrmOptimizingTables dialog(this);
            prompts().execDialog(dialog);
        });
    });
    // Set as a callback on the main connection, not on an action: it runs when MainConnection
    // asks, and only an accepted dialog reports the new password back through PasswordChanged.
    mainConnection().ChangePassword = [this](const QString &userName) {
        Tformchangepassword dialog(this);
        dialog.setDUsername(userName);
        if (prompts().execDialog(dialog) == QDialog::Accepted)
            mainConnection().PasswordChanged(userName, dialog.cxteedPassword->text());
    };
    // --- end tools -----------------------------------------------------------------------
    // --- tools: query builder (a maximised document window on the main connection) ----------
    connect(actQuerybuilder, &QAction::triggered, this, [this] {
        guarded([&] {
            // The query builder works on the main connection's PgConn; the other arguments are
            // passed as written.
            auto *window = new Tfrmaq(this, 0, QString(), kAqbKey, QStringLiteral("PostgreSQL"), PgConn);
            addDocumentWindow(window);
            if (QWidget *sub = window->parentWidget())   // the MDI frame around it
                sub->showMaximized();
        });
    });
    // --- end query builder -------------------------------------------------------------------
}

void Tformppal::wireLinks()
{
    // The About action is found by object name; without one, no About command is connected.
    if (QAction *about = findChild<QAction *>(QStringLiteral("tbisubAbout")))
        connect(about, &QAction::triggered, this, [this] { guarded([&] { tbisubAboutClick(); }); });

    // Each action opens one fixed address; the lambda below keeps its own copy of that address.
    const std::pair<QAction *, QString> links[] = {{ActWebSite, web::kWebSiteUrl},
                                                   {ActForum, web::kForumUrl},
                                                   {actFacebook, web::kFacebookUrl},
                                                   {actTwitter, web::kTwitterUrl},
                                                   {actLinkedin, web::kLinkedinUrl}};
    for (const auto &[action, url] : links)
        connect(action, &QAction::triggered, this, [url] { guarded([&] { openUrl(QUrl(url)); }); });

    // The web tabs: their links open in the desktop's browser.
    mediaPageUrls = {web::kDonatePageUrl, web::kBooksPageUrl, web::kGeneralPageUrl};
    // Links resolve against the page address LoadMediaPages stores in "pageUrl", so a relative
    // link on a loaded page opens as a full address.
    for (QTextBrowser *browser : {wbTabDonate, wbTabBooks, wbTabAds})
        connect(browser, &QTextBrowser::anchorClicked, this, [browser](const QUrl &link) {
            guarded([&] { openUrl(browser->property("pageUrl").toUrl().resolved(link)); });
        });
}

void Tformppal::wireEditorCustomisation()
{
    // The editor customisation dialogs: editor options on the template memo, the key table of
    // the output pane, the one auto-replace list. Open editors take what is chosen.
    connect(ecCustomizeEditorOptionsAction1, &QAction::triggered, this, [this] {
        guarded([&] {
            // Settings are read from the template memo; on Accepted, applySettings passes them to
            // the memos the property manager lists.
            TEditorOptionsDialog dialog(*templateEditor, qv::PropsManager().memos(), this);
            if (prompts().execDialog(dialog) == QDialog::Accepted)
                dialog.applySettings();
        });
    });
    connect(ecCustomizeKeyMappingAction1, &QAction::triggered, this, [this] {
        guarded([&] {
            // Uses the output pane's memo, so fraoutput must have been created before this action
            // is triggered.
            TKeyMappingDialog dialog(*fraoutput->SynecSQL, qv::PropsManager().memos(), this);
            if (prompts().execDialog(dialog) == QDialog::Accepted)
                dialog.applyKeys();
        });
    });
    connect(ecCustomizeAutoReplace1, &QAction::triggered, this, [this] {
        guarded([&] {
            TAutoReplaceDialog dialog(qv::SyntAutoReplace(), this);
            // A cancelled dialog leaves the shared auto-replace list unchanged.
            if (prompts().execDialog(dialog) != QDialog::Accepted)
                return;
            dialog.applyTo(qv::SyntAutoReplace());
        });
    });
}

void Tformppal::startNetWatch()
{
    // NetWatch is parented to the main window, which therefore deletes it.
    NetWatch = new TNetWatch(this);   // its first check starts now
    NetWatch->setTimeOut(1000);
    NetWatch->setInterval(5000);
    NetWatch->setUrl(web::kProbeUrl);
    connect(NetWatch, &TNetWatch::OnConnectionStatus, this,
            [this](bool online) { guarded([&] { NetWatchConnectionStatus(online); }); });
    connect(NetWatch, &TNetWatch::OnConnectionStatusChanged, this,
            [this](bool online) { guarded([&] { NetWatchConnectionStatusChanged(online); }); });
    // Enabled last, after both status signals are connected.
    NetWatch->setEnabled(true);
}

// ---------------------------------------------------------------- edit commands

void Tformppal::EditUndoExecute()
{
    if (QsciScintilla *memo = focusedMemo())
        memo->undo();
}

void Tformppal::dxEditRedo1Execute()
{
    if (QsciScintilla *memo = focusedMemo())
        memo->redo();
}

void Tformppal::EditCutExecute()
{
    QsciScintilla *memo = focusedMemo();
    // Cut needs a writable memo with a selection; otherwise the clipboard is not touched.
    if (!memo || memo->isReadOnly() || !memo->hasSelectedText())
        return;
    // The text goes to the clipboard before it is removed from the memo.
    QApplication::clipboard()->setText(memo->selectedText());
    memo->removeSelectedText();
}

void Tformppal::EditCopyExecute()
{
    // Copy serves more kinds of widget than the other edit commands: memos, line edits, plain and
    // rich text editors, and trees.
    QWidget *focus = QApplication::focusWidget();
    if (auto *memo = qobject_cast<QsciScintilla *>(focus)) {
        memo->copy();
    } else if (auto *line = qobject_cast<QLineEdit *>(focus)) {
        if (line->hasSelectedText())
            QApplication::clipboard()->setText(line->selectedText());
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(focus)) {
        if (plain->textCursor().hasSelection())
            plain->copy();
    } else if (auto *rich = qobject_cast<QTextEdit *>(focus)) {
        if (rich->textCursor().hasSelection())
            rich->copy();
    } else if (auto *tree = qobject_cast<QTreeWidget *>(focus)) {
        // Only column 0 is copied: a node whose first column reads "public" puts "public" on the
        // clipboard, whatever its other columns hold.
        if (QTreeWidgetItem *node = tree->currentItem())
            QApplication::clipboard()->setText(node->text(0));
    }
}

void Tformppal::EditPasteExecute()
{
    // A read-only memo is never pasted into.
    if (QsciScintilla *memo = focusedMemo(); memo && !memo->isReadOnly())
        memo->paste();
}

void Tformppal::EditSelectAllExecute()
{
    if (QsciScintilla *memo = focusedMemo())
        memo->selectAll();
}

void Tformppal::actClearExecute()
{
    // Clear removes only the selected text; with no selection the memo is unchanged.
    if (QsciScintilla *memo = focusedMemo(); memo && !memo->isReadOnly())
        memo->removeSelectedText();
}

// ---------------------------------------------------------------- find and replace

void Tformppal::actFindExecute()
{
    // The dialog reads and writes m_search->options, the same settings search again and search
    // previous use later.
    if (QsciScintilla *memo = focusedMemo())
        memosearch::findWithDialog(this, memo, m_search->options, QStringLiteral("SyntFindDialog1"));
}

void Tformppal::actSearchAgainExecute() { searchFromLastMatch(false); }

void Tformppal::actSearchPreviusExecute() { searchFromLastMatch(true); }

// backward is true for search previous and false for search again; both start from the shared
// options the find dialog last left.
void Tformppal::searchFromLastMatch(bool backward)
{
    if (QsciScintilla *memo = focusedMemo())
        memosearch::searchAgain(this, memo, m_search->options, backward, QStringLiteral("SyntFindDialog1"));
}

// The editor the Edit menu's editor commands act on: the one holding the keyboard, else the
// first editor of the active document window.
TframeecSQL *Tformppal::activeEditorFrame() const
{
    // A focused editor counts only when it lies in this main window, so one in a separate tool
    // window is passed over; otherwise the first editor frame found anywhere inside the active
    // subwindow is used, or nullptr when no subwindow is active.
    if (TframeecSQL *frame = enclosingFrame(QApplication::focusWidget()); frame && frame->window() == this)
        return frame;
    QMdiSubWindow *sub = mdiArea->activeSubWindow();
    return sub && sub->widget() ? sub->widget()->findChild<TframeecSQL *>() : nullptr;
}

void Tformppal::actSearchReplaceExecute()
{
    if (QsciScintilla *memo = focusedMemo())
        memosearch::replaceWithDialog(this, memo, m_search->options);
}

// ---------------------------------------------------------------- printing

QPrinter &Tformppal::PrintDialog()
{
    // The printer is created on first use and kept, so settings chosen in any print dialog carry
    // over to later prints.
    if (!m_printer) {
        auto printer = std::make_shared<QsciPrinter>(QPrinter::HighResolution);
        printer->setPageSize(QPageSize(QPageSize::Letter));
        // Each margin is half an inch on a Letter page.
        printer->setPageMargins(QMarginsF(0.5, 0.5, 0.5, 0.5), QPageLayout::Inch);
        m_printer = printer;
    }
    return *m_printer;
}

void Tformppal::actPrintExecute()
{
    QsciScintilla *memo = focusedMemo();
    if (!memo)
        return;
    // The dialog edits the same printer printMemo then uses, so the choices made there apply to
    // this print.
    QPrintDialog dialog(&PrintDialog(), this);
    if (prompts().execDialog(dialog) == QDialog::Accepted)
        printMemo(memo, PrintDialog());
}

void Tformppal::actPrintSetupExecute()
{
    QsciScintilla *memo = focusedMemo();
    if (!memo)
        return;
    // The preview redraws through paintRequested whenever it needs pages, printing the memo that
    // had the focus when it opened.
    QPrintPreviewDialog preview(&PrintDialog(), this);
    preview.setObjectName(QStringLiteral("dxComponentPrinterPreview"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [memo](QPrinter *printer) { guarded([&] { printMemo(memo, *printer); }); });
    prompts().execDialog(preview);
}

// The printer chosen here is the one Print and Report design use.
void Tformppal::actConfigPrinterExecute()
{
    // Only the printer settings change here; nothing is printed.
    QPrintDialog dialog(&PrintDialog(), this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    prompts().execDialog(dialog);
}

// ---------------------------------------------------------------- help, web, tools

void Tformppal::acthlpExecute()
{
    // Help is the file help/Help.html in the program folder; when it is not a file, an error
    // dialog names the path and nothing is opened.
    const QString path = programFolder() + QStringLiteral("/help/Help.html");
    if (!QFileInfo(path).isFile()) {
        ShowErrorDialog(QStringLiteral("The help file \"%1\" was not found.").arg(path));
        return;
    }
    openUrl(QUrl::fromLocalFile(path));
}

void Tformppal::NetWatchConnectionStatus(bool isConnected)
{
    // Pages are loaded only when the network is reachable; offline, the tabs keep their content.
    if (isConnected)
        LoadMediaPages();
}

void Tformppal::NetWatchConnectionStatusChanged(bool isConnected)
{
    // Each change to online reloads every tab.
    if (isConnected)
        LoadMediaPages();
}

// Each tab's page is fetched by our own request and shown as static text (no scripts, no
// plug-ins, nothing else fetched); one tab is picked at random.
void Tformppal::LoadMediaPages()
{
    // The manager is built once, with no cache, so each load fetches the pages again.
    if (!m_mediaNetwork) {
        m_mediaNetwork = new QNetworkAccessManager(this);
        m_mediaNetwork->setCache(nullptr);
    }
    const QList<QTextBrowser *> browsers = {wbTabDonate, wbTabBooks, wbTabAds};
    // Bounded by both lists: the three addresses wireLinks sets give three requests, and a shorter
    // list leaves the later tabs unloaded.
    for (int i = 0; i < browsers.size() && i < mediaPageUrls.size(); ++i) {
        QNetworkRequest request{QUrl(mediaPageUrls.at(i))};
        // Cookies are set to manual both ways, so the requests neither send stored cookies nor
        // keep new ones automatically.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        // A transfer that receives no data for 15000 milliseconds (15 seconds) is aborted and ends
        // with an error.
        request.setTransferTimeout(15000);
        QNetworkReply *reply = m_mediaNetwork->get(request);
        QTextBrowser *browser = browsers.at(i);
        // The browser is the connection's context, so the handler does not run once that browser
        // is gone.
        connect(reply, &QNetworkReply::finished, browser, [reply, browser] {
            // deleteLater leaves the reply usable for the rest of this handler.
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError)
                return;   // the tab keeps what it showed
            // At most 2 * 1024 * 1024 = 2,097,152 bytes are read; the rest of a larger page is not
            // shown.
            const QByteArray page = reply->read(2 * 1024 * 1024);
            browser->setHtml(QString::fromUtf8(page));
            // The reply's address is kept so that link clicks in this tab resolve against it.
            browser->setProperty("pageUrl", reply->url());
        });
    }
    // bounded(3) yields 0, 1 or 2, so one of the three tabs is shown on each call, even when its
    // request fails.
    cxpcMedia->setCurrentIndex(int(QRandomGenerator::global()->bounded(3)));
}

void Tformppal::tbisubAboutClick()
{
    // The About box runs as a modal dialog and is destroyed on return.
    TforAboutBox box(this);
    prompts().execDialog(box);
}

void Tformppal::actCompareFilesExecute()
{
    // The file comparison also runs as a modal dialog that lives only until execDialog returns.
    TforVisualCompare dialog(this);
    prompts().execDialog(dialog);
}

} // namespace qv
