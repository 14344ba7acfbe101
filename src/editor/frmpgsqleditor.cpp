/*
 * Builds an MDI document window for editing and running PL/pgSQL scripts: a source editor above a
 * collapsible, read-only output pane, a toolbar and a four-panel status bar. Running splits the
 * editor text into statements and passes them to PgAsyncRun. PgAsyncRun reports its state through
 * runningChanged, reports each statement error through a callback that asks the main window
 * whether to go on, and ends through runEnded, which shows the collected errors or closes the
 * output pane. Run is enabled only while the main window's connection is connected and no run is
 * in progress, and the destructor cancels a run still going. Closing asks through m_saveQuestion,
 * with SaveText as the save step.
 */
#include "frmpgsqleditor.h"

#include "fraecsql.h"
#include "statuspanel.h"

#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "common/iformppal.h"
#include "platform/db/pgasyncrun.h"
#include "platform/db/pgconnection.h"
#include "platform/ui/prompts.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace qv {
namespace {

// The pane gets a zero-margin vertical layout; callers add children through pane->layout().
QWidget *newPane(const char *name, QWidget *parent)
{
    auto *pane = new QWidget(parent);
    pane->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return pane;
}

// The seconds as the status bar shows them: the shortest decimal text of the number.
QString secondsText(qint64 milliseconds) { return QString::number(double(milliseconds) / 1000.0, 'g', 15); }

} // namespace

TformPgSQLEditor::TformPgSQLEditor(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formPgSQLEditor"));
    setWindowTitle(QStringLiteral("PL/pgSQL editor"));
    setAttribute(Qt::WA_DeleteOnClose);

    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    cxPageControl1->setTabPosition(QTabWidget::South);
    cxtabSource = newPane("cxtabSource", cxPageControl1);
    cxPageControl1->addTab(cxtabSource, QStringLiteral("&Source"));

    paneTop = newPane("paneTop", cxtabSource);
    TBToolbar1 = new QToolBar(paneTop);
    TBToolbar1->setObjectName(QStringLiteral("TBToolbar1"));
    TBToolbar1->setIconSize(QSize(24, 24));
    // F9 and Escape use a widget-with-children context, so they fire only while focus is inside
    // this window, and several open editors do not compete for them. Run starts disabled until
    // FormActivate finds a live connection.
    tbiRunSQL = TBToolbar1->addAction(style()->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("Run SQL"));
    tbiRunSQL->setObjectName(QStringLiteral("tbiRunSQL"));
    tbiRunSQL->setShortcut(QKeySequence(Qt::Key_F9));
    tbiRunSQL->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    tbiRunSQL->setEnabled(false);
    TBItem1 = TBToolbar1->addAction(style()->standardIcon(QStyle::SP_DialogResetButton), QStringLiteral("Clear editor"));
    TBItem1->setObjectName(QStringLiteral("TBItem1"));
    TBItem1->setToolTip(QStringLiteral("Clear editor"));
    tbiCancel = TBToolbar1->addAction(style()->standardIcon(QStyle::SP_BrowserStop), QStringLiteral("Cancel"));
    tbiCancel->setObjectName(QStringLiteral("tbiCancel"));
    tbiCancel->setToolTip(QStringLiteral("Cancel the running statement"));
    tbiCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    tbiCancel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    tbiCancel->setEnabled(false);
    // Adding the actions to the window itself makes their shortcuts work anywhere inside it, not
    // only on the toolbar.
    addAction(tbiRunSQL);
    addAction(tbiCancel);
    paneTop->layout()->addWidget(TBToolbar1);

    paneEditor = newPane("paneEditor", cxtabSource);
    fraSQL = new TframeecSQL(paneEditor, lexer::RuleSetId::PlSql);
    fraSQL->setObjectName(QStringLiteral("fraSQL"));
    setFocusProxy(fraSQL->SynecSQL);   // typing in a window just opened goes to its text
    paneEditor->layout()->addWidget(fraSQL);

    paneBottom = newPane("paneBottom", cxtabSource);
    fraOutPut = new TframeecSQL(paneBottom, lexer::RuleSetId::PlSqlOutputPane);
    fraOutPut->setObjectName(QStringLiteral("fraOutPut"));
    fraOutPut->SynecSQL->setReadOnly(true);
    paneBottom->layout()->addWidget(fraOutPut);

    cxSplitter1 = new QSplitter(Qt::Vertical, cxtabSource);
    cxSplitter1->setObjectName(QStringLiteral("cxSplitter1"));
    cxSplitter1->setHandleWidth(8);
    cxSplitter1->addWidget(paneEditor);
    cxSplitter1->addWidget(paneBottom);
    cxSplitter1->setCollapsible(0, false);
    cxSplitter1->setCollapsible(1, true);
    cxSplitter1->setStretchFactor(0, 1);

    cxtabSource->layout()->addWidget(paneTop);
    cxtabSource->layout()->addWidget(cxSplitter1);

    paneBottomFull = newPane("paneBottomFull", this);
    stbaSQL = new QStatusBar(paneBottomFull);
    stbaSQL->setObjectName(QStringLiteral("stbaSQL"));
    stbaSQL->setFixedHeight(22);
    stbaSQL->setSizeGripEnabled(false);
    // Panel indexes are 0 for cursor position, 1 for insert/overwrite mode or the caller's status
    // text, 2 for run time and 3 for file name; only index 3 gets stretch factor 1.
    for (int width : {100, 150, 250, 200}) {
        auto *panel = new StatusPanel(width, stbaSQL);
        panel->setObjectName(QStringLiteral("stbaSQLPanel%1").arg(m_panels.size()));
        stbaSQL->addWidget(panel, m_panels.size() == 3 ? 1 : 0);   // the last reaches the right edge
        m_panels << panel;
    }
    paneBottomFull->layout()->addWidget(stbaSQL);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(cxPageControl1, 1);
    layout->addWidget(paneBottomFull);

    connect(tbiRunSQL, &QAction::triggered, this, &TformPgSQLEditor::tbiRunSQLClick);
    connect(TBItem1, &QAction::triggered, this, &TformPgSQLEditor::TBItem1Click);
    connect(tbiCancel, &QAction::triggered, this, &TformPgSQLEditor::tbiCancelClick);
    m_run = new PgAsyncRun(this);
    connect(m_run, &PgAsyncRun::runningChanged, this, &TformPgSQLEditor::runningChanged);
    connect(m_run, &PgAsyncRun::cancelFailed, this, [](const QString &message) { ShowErrorDialog(message); });
    // This message is temporary: runningChanged(false) clears it when the run stops.
    connect(m_run, &PgAsyncRun::cancelSent, this, [this] {
        stbaSQL->showMessage(QStringLiteral("Cancel sent; waiting for the server to stop it ..."));
    });
    fraSQL->setEscapeAction(tbiCancel);
    connect(fraSQL->SynecSQL, &QsciScintilla::cursorPositionChanged, this, [this] { guarded([&] { UpdateStatusBar(); }); });
    connect(fraSQL->SynecSQL, &QsciScintilla::textChanged, this, [this] { guarded([&] { UpdateStatusBar(); }); });

    // The connection is set again from formppal before every run; this first call only gives PgSQL
    // a connection from the start.
    PgSQL.setConnection(formppal ? formppal->PgConn : nullptr);
    guarded([&] {   // FormCreate
        fraSQL->InitAutoComplet();
        fraSQL->InitEditorCharset();
        fraSQL->setDMarkObject(true);
    });
    // The output pane starts collapsed; ShowOutput opens it when there is something to show.
    setOutputPaneHeight(0);
    resize(800, 600);
}

void TformPgSQLEditor::setDFilename(const QString &fileName)
{
    FFileName = fileName;
    const QFileInfo info(fileName);
    // Panel 3 shows only the base name, and only for a file that exists; the title shows the full
    // path.
    setStatusText(3, info.exists() ? info.fileName() : QString());
    setWindowTitle(fileName);
}

void TformPgSQLEditor::FormActivate()
{
    if (formppal)
        formppal->EnableEditMenu();
    PgConnection *connection = formppal ? formppal->PgConn : nullptr;
    // The connection state is re-checked on every activation, since otherwise only runningChanged
    // updates Run.
    tbiRunSQL->setEnabled(connection && connection->isConnected() && !m_run->isRunning());
}

void TformPgSQLEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_activationHooked)
        return;
    // The hook is made once, on the first show. If the parent is a QMdiSubWindow, FormActivate
    // runs each time that subwindow becomes active, and it also runs right away for this first
    // show.
    m_activationHooked = true;
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    QMdiArea *area = sub ? sub->mdiArea() : nullptr;
    if (area)
        connect(area, &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow *active) {
            if (active == sub)
                guarded([&] { FormActivate(); });
        });
    guarded([&] { FormActivate(); });
}

int TformPgSQLEditor::outputPaneHeight() const
{
    const QList<int> sizes = cxSplitter1->sizes();
    // Size index 1 is the output pane; 0 means it is collapsed.
    return sizes.size() > 1 ? sizes[1] : 0;
}

void TformPgSQLEditor::setOutputPaneHeight(int height)
{
    // total is at least height + 1, so the editor keeps at least one pixel. Example: a 500-pixel
    // splitter with height 150 gives {350, 150}; before layout, with height 0, the splitter is 0
    // high and the sizes become {1, 0}.
    const int total = std::max(cxSplitter1->height(), height + 1);
    cxSplitter1->setSizes({total - height, height});
    // Before the splitter has a size of its own the pane keeps the height asked for.
    paneBottom->setProperty("requestedHeight", height);
}

QString TformPgSQLEditor::outputText() const { return fraOutPut->SynecSQL->text(); }

// QList::value returns null for an index out of range, so a bad panel number reads as empty text,
// and setStatusText ignores it.
QString TformPgSQLEditor::statusText(int panel) const { return m_panels.value(panel) ? m_panels[panel]->text() : QString(); }

void TformPgSQLEditor::setStatusText(int panel, const QString &text)
{
    if (QLabel *label = m_panels.value(panel))
        label->setText(text);
}

void TformPgSQLEditor::UpdateStatusBar()
{
    int line = 0, column = 0;
    fraSQL->SynecSQL->getCursorPosition(&line, &column);
    // QScintilla's line and column are zero-based and the column is shown first: the start of the
    // text reads "  0: 0".
    setStatusText(0, QString::asprintf("  %d: %d", column, line));
    setStatusText(1, fraSQL->SynecSQL->overwriteMode() ? QStringLiteral("Overwrite") : QStringLiteral("Insert"));
}

void TformPgSQLEditor::ShowOutput(const QString &text)
{
    fraOutPut->SynecSQL->clear();
    // The pane is opened to kOutputPaneHeight only when it is collapsed; a height the user chose
    // is kept.
    if (outputPaneHeight() == 0)
        setOutputPaneHeight(kOutputPaneHeight);
    fraOutPut->SynecSQL->setText(text);
}

void TformPgSQLEditor::CloseOutput()
{
    fraOutPut->SynecSQL->clear();
    setOutputPaneHeight(0);
}

void TformPgSQLEditor::tbiRunSQLClick()
{
    // Calls made while Run is disabled or during a run are ignored.
    if (!tbiRunSQL->isEnabled() || m_run->isRunning())
        return;
    try {
        PgConnection *connection = formppal ? formppal->PgConn : nullptr;
        PgSQL.setConnection(connection);
        // The main window's error buffer is emptied so that runEnded shows only the errors of this
        // run.
        if (formppal)
            formppal->sbOraErrors.clear();
        PgSQL.setSQL(fraSQL->SynecSQL->text());
        const QVector<ScriptStatement> statements = splitScript(PgSQL.sql());
        // -1 clears the error-line mark left by a previous run, and the viewport repaint removes
        // it from the screen.
        fraSQL->setDFErrorLine(-1);
        fraSQL->SynecSQL->viewport()->update();
        m_clock.start();
        m_run->startScript(
            connection, statements, windowTitle(),
            [](const ScriptStatement &statement, const PgError &error) {
                // Without a main window every statement error lets the script continue; otherwise
                // CompiletError's result decides between Continue and Abort.
                const bool goOn = !formppal || formppal->CompiletError(statement.text, QString::fromUtf8(error.what()));
                return goOn ? ScriptErrorAction::Continue : ScriptErrorAction::Abort;
            },
            [this](const std::optional<PgError> &failure) { runEnded(failure, m_clock.elapsed()); });
    } catch (const std::exception &e) {
        // A failure while preparing, such as from splitting the script, is shown in the output
        // pane, and no run starts.
        ShowOutput(QString::fromUtf8(e.what()));
    }
}

void TformPgSQLEditor::runEnded(const std::optional<PgError> &failure, qint64 elapsed)
{
    guarded([&] {
        // a cancel or a lost connection ends the run: its message joins the collected errors
        QString errors = formppal ? formppal->sbOraErrors : QString();
        if (failure)
            errors += QString::fromUtf8(failure->what()) + QLatin1Char('\n');
        if (!errors.isEmpty())
            ShowOutput(errors);
        else
            CloseOutput();
        // The time is shown only for a run without a failure, even when statement errors were
        // collected. Example: 1250 ms reads "SQL Executed : 1.25 secs". After a failure, panel 2
        // keeps its earlier text.
        if (!failure)
            setStatusText(2, QStringLiteral("SQL Executed : ") + secondsText(elapsed) + QStringLiteral(" secs"));
    });
}

// A run still in progress is cancelled when the window is destroyed.
TformPgSQLEditor::~TformPgSQLEditor() { m_run->cancel(); }

bool TformPgSQLEditor::isRunning() const { return m_run->isRunning(); }

void TformPgSQLEditor::runningChanged(bool running)
{
    PgConnection *connection = formppal ? formppal->PgConn : nullptr;
    // Run needs both an idle editor and a live connection; Cancel is available only while a run is
    // going.
    tbiRunSQL->setEnabled(!running && connection && connection->isConnected());
    tbiCancel->setEnabled(running);
    if (running) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
        // This removes the "Cancel sent" message once the run has stopped.
        stbaSQL->clearMessage();
    }
}

void TformPgSQLEditor::tbiCancelClick() { m_run->cancel(); }

void TformPgSQLEditor::TBItem1Click()
{
    guarded([&] {
        if (confirmYesNo(QStringLiteral("Confirm"), QStringLiteral("Are you sure you want to clear the editor ?")))
            fraSQL->SynecSQL->clear();
    });
}

bool TformPgSQLEditor::SaveText()
{
    QString path = fraSQL->SynecSQL->toolTip();   // the main window keeps the file in the memo's hint
    // The path comes from the memo hint, then FFileName, and only then from a Save As dialog.
    if (path.isEmpty())
        path = FFileName;
    if (path.isEmpty()) {
        path = prompts().saveFileName(QStringLiteral("Save As"), QString(),
                                      QStringLiteral("PL/pgSQL files (*.pgs);;SQL files (*.sql);;All files (*)"));
        if (path.isEmpty())
            return false;
        // Only a name without an extension gets ".pgs": "proc" becomes "proc.pgs", while
        // "proc.sql" is kept.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".pgs");
    }
    try {
        fraSQL->saveToFile(path);
    } catch (const SaveDeclined &) {
        return false;   // nothing written: the text stays modified
    }
    fraSQL->SynecSQL->setModified(false);
    if (fraSQL->SynecSQL->toolTip() != path) {   // saved under a new name: it is the window's file now
        fraSQL->SynecSQL->setToolTip(path);
        setDFilename(path);
    }
    // Any other exception from saveToFile leaves this method before the modified flag is cleared.
    return true;
}

bool TformPgSQLEditor::CloseQuery()
{
    // The result, decided by m_saveQuestion from the file name, the modified flag and SaveText as
    // the save step, accepts or ignores the close in closeEvent.
    return m_saveQuestion.mayClose(this, FFileName, fraSQL->SynecSQL->isModified(), [this] { return SaveText(); });
}

void TformPgSQLEditor::closeEvent(QCloseEvent *event)
{
    if (CloseQuery())
        event->accept();
    else
        event->ignore();
}

TformPgSQLEditor *OpenPgSQLEditor(QWidget *, const QString &text, const QString &statusText,
                                  const QString &caption)
{
    auto *window = new TformPgSQLEditor();
    window->fraSQL->SynecSQL->setText(text);
    // The starting text is marked unmodified, so closing an untouched window does not ask to save.
    window->fraSQL->SynecSQL->setModified(false);
    // This is set after setText because the text change already ran UpdateStatusBar, which writes
    // panel 1; the next cursor move replaces it again.
    window->setStatusText(1, statusText);
    window->setWindowTitle(caption);
    if (formppal)
        formppal->addDocumentWindow(window);
    else
        window->show();
    if (auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget()))   // opened maximized
        frame->showMaximized();
    return window;
}

} // namespace qv
