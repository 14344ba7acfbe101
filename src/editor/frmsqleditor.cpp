/*
 * An SQL editor window: a text editor above a result grid and a five-panel status bar, with
 * actions to run the text or its selection (F9, F8), explain it, run the block around the caret
 * (Shift+Enter) or run the whole text as a script (F7). Each run first goes through
 * runAfterPendingEdit, so the grid settles a pending edit, then RunStatement or runScript hands
 * the query or the split statements to one PgAsyncRun, whose end callbacks statementEnded and
 * scriptEnded show the time, the rows or the errors. runningChanged keeps the run actions disabled
 * and Cancel enabled while a run is on the server or rows are still arriving. m_showingRunRows and
 * m_readStopped link a run to the grid's later fetch signals. Closing asks to save a modified
 * text, and CloseQueryTransaction settles an open transaction.
 */
#include "frmsqleditor.h"

#include "fraecsql.h"
#include "myhistorysql.h"
#include "statuspanel.h"

#include "catalog/querytier.h"
#include "common/frmerrormanagerex.h"
#include "common/frmscripterror.h"
#include "common/guard.h"
#include "common/iformppal.h"
#include "common/options.h"
#include "grid/fracxdbgrid.h"
#include "platform/db/pgasyncrun.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgerror.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgscript.h"
#include "platform/db/pgsqlscan.h"
#include "platform/ui/prompts.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace qv {

namespace {

// These messages are later compared by text (in runningChanged and on cancelSent) to tell whether
// the status bar still shows one of the run's own messages, so each must stay distinct from any
// other message.
const QString kRunningMessage = QStringLiteral("Running ... (Esc cancels)");
const QString kCancellingMessage = QStringLiteral("Cancelling ...");
const QString kCancelSentMessage = QStringLiteral("Cancel sent; waiting for the server to stop it ...");
const QString kCancelledMessage = QStringLiteral("The statement was cancelled.");

// Gives the main window's connection, or throws a PgError with SQLSTATE 08003 when there is no
// main window, no connection, or it is not connected; callers also use it only as that check.
PgConnection &connectedMain()
{
    PgConnection *connection = formppal ? formppal->PgConn : nullptr;
    if (!connection || !connection->isConnected())
        throw PgError(QStringLiteral("Not connected to a database"), QStringLiteral("08003"));
    return *connection;
}

// A blank text, or one of comments only: the server would find no statement in it.
bool holdsNoStatement(const QString &text)
{
    // A text of only spaces and line ends is settled here without scanning it.
    if (text.trimmed().isEmpty())
        return true;
    try {
        // The scan drops comments, so a text holding only "-- note" yields no statements and
        // counts as blank.
        return splitScript(text).isEmpty();
    } catch (const PgError &) {
        return false;   // an unterminated quote or comment: the server reports it
    }
}

// For example, 1500 ms gives "1.5" and 2000 ms gives "2".
QString secondsText(qint64 milliseconds) { return QString::number(double(milliseconds) / 1000.0); }

// Runs a handler body; a database error is shown with its SQLSTATE.
template <class F> void runGuarded(F &&body)
{
    // The PgError is caught inside the guarded body so its dialog carries the SQLSTATE; anything
    // else thrown is left to guarded.
    guarded([&] {
        try {
            body();
        } catch (const PgError &e) {
            ShowErrorDialog(TformSQLEditor::errorText(e));
        }
    });
}

} // namespace

// For example, the text "relation x does not exist" with state 42P01 gives two lines, the second
// "SQLSTATE: 42P01"; an empty state adds nothing.
QString TformSQLEditor::errorText(const PgError &error)
{
    QString text = error.text();
    if (!error.sqlState.isEmpty())
        text += QStringLiteral("\nSQLSTATE: ") + error.sqlState;
    return text;
}

TformSQLEditor::TformSQLEditor(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formSQLEditor"));
    setWindowTitle(kCaption);
    setProperty("usesEditMenu", true);
    resize(900, 640);

    paneEditor = new QWidget(this);
    paneEditor->setObjectName(QStringLiteral("paneEditor"));
    PaneOptions = new QWidget(paneEditor);
    PaneOptions->setObjectName(QStringLiteral("PaneOptions"));
    PaneOptions->setFixedHeight(31);
    TBToolbar1 = new QToolBar(PaneOptions);
    TBToolbar1->setObjectName(QStringLiteral("TBToolbar1"));
    TBToolbar1->setIconSize(QSize(24, 24));
    auto *optionsLayout = new QVBoxLayout(PaneOptions);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    optionsLayout->addWidget(TBToolbar1);
    fraSQL = new TframeecSQL(paneEditor);
    fraSQL->setObjectName(QStringLiteral("fraSQL"));
    setFocusProxy(fraSQL->SynecSQL);   // typing in a window just opened goes to its text
    auto *editorLayout = new QVBoxLayout(paneEditor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(0);
    editorLayout->addWidget(PaneOptions);
    editorLayout->addWidget(fraSQL, 1);

    paneData = new QWidget(this);
    paneData->setObjectName(QStringLiteral("paneData"));
    fraData = new TframeCxdbgrid(paneData);
    fraData->setObjectName(QStringLiteral("fraData"));
    stbaSQL = new QStatusBar(paneData);
    stbaSQL->setObjectName(QStringLiteral("stbaSQL"));
    stbaSQL->setSizeGripEnabled(false);
    // Going by the code below, panel 0 shows the caret, 1 insert or overwrite, 2 the rows
    // affected, 3 the elapsed time or a Format message, and 4 the short file name.
    const int widths[5] = {100, 150, 100, 200, 50};
    for (int i = 0; i < 5; ++i) {
        stbaPanels[i] = new StatusPanel(widths[i], stbaSQL);
        stbaPanels[i]->setObjectName(QStringLiteral("stbaPanel%1").arg(i));
        stbaSQL->addPermanentWidget(stbaPanels[i]);   // the space left of them shows the messages
    }
    auto *dataLayout = new QVBoxLayout(paneData);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    dataLayout->setSpacing(0);
    dataLayout->addWidget(fraData, 1);
    dataLayout->addWidget(stbaSQL);

    // The editor pane takes any extra height (stretch factor 1); 395 and 245 are only the starting
    // split.
    cxObjectNav = new QSplitter(Qt::Vertical, this);
    cxObjectNav->setObjectName(QStringLiteral("cxObjectNav"));
    cxObjectNav->setHandleWidth(8);
    cxObjectNav->addWidget(paneEditor);
    cxObjectNav->addWidget(paneData);
    cxObjectNav->setStretchFactor(0, 1);
    cxObjectNav->setSizes({395, 245});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxObjectNav);

    // Each action gets its shortcut, tips and handler through newAction.
    actRunSQL = newAction("actRunSQL", QStringLiteral("Run SQL"), QStringLiteral("Run SQL"), Qt::Key_F9,
                          &TformSQLEditor::actRunSQLExecute);
    actRunSQLSelected = newAction("actRunSQLSelected", QStringLiteral("Run SQL Selected"), QStringLiteral("Run SQL selected"),
                                  Qt::Key_F8, &TformSQLEditor::actRunSQLSelectedExecute);
    actRunScript = newAction("actRunScript", QStringLiteral("Run Script"), QStringLiteral("Run script"), Qt::Key_F7,
                             &TformSQLEditor::actRunScriptExecute);
    actExecuteSelected = newAction("actExecuteSelected", QStringLiteral("Execute current SQL"),
                                   QStringLiteral("Execute current SQL"), QKeySequence(Qt::SHIFT | Qt::Key_Return),
                                   &TformSQLEditor::actExecuteSelectedExecute);
    // Shift with either the main Return key or the keypad Enter runs the current block.
    actExecuteSelected->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_Return), QKeySequence(Qt::SHIFT | Qt::Key_Enter)});
    actClearEditor = newAction("actClearEditor", QStringLiteral("Clear Editor"), QStringLiteral("Clear editor"),
                               QKeySequence(), &TformSQLEditor::actClearEditorExecute);
    actExplainQuery = newAction("actExplainQuery", QStringLiteral("Explain query"), QStringLiteral("Explain query"),
                                QKeySequence(), &TformSQLEditor::actExplainQueryExecute);
    // Cancel starts disabled; runningChanged enables it while a run or a reading of rows is going
    // on.
    actCancel = newAction("actCancel", QStringLiteral("Cancel"), QStringLiteral("Cancel the running statement"),
                          Qt::Key_Escape, &TformSQLEditor::actCancelExecute);
    actCancel->setEnabled(false);
    // This action is hidden and no handler is connected to it here.
    actExecParams = new QAction(QStringLiteral("actExecParams"), this);
    actExecParams->setObjectName(QStringLiteral("actExecParams"));
    actExecParams->setProperty("category", QStringLiteral("SQL"));
    actExecParams->setVisible(false);
    TBToolbar1->addActions({actRunSQL, actRunScript, actExecuteSelected, actExplainQuery, actClearEditor, actCancel,
                            actExecParams});
    // One run object per window; its runningChanged signal drives the enabled state of every run
    // action.
    m_run = new PgAsyncRun(this);
    connect(m_run, &PgAsyncRun::runningChanged, this, &TformSQLEditor::runningChanged);
    connect(m_run, &PgAsyncRun::cancelFailed, this, [](const QString &message) { ShowErrorDialog(message); });
    // The message moves on only if the status bar still shows "Cancelling"; a message that
    // replaced it meanwhile is kept.
    connect(m_run, &PgAsyncRun::cancelSent, this, [this] {
        if (stbaSQL->currentMessage() == kCancellingMessage)
            stbaSQL->showMessage(kCancelSentMessage);
    });
    // Esc in the editor triggers this window's Cancel.
    fraSQL->setEscapeAction(actCancel);
    // the grid's reading of every record for a sort or filter is cancelled from here too
    fraData->actCancelFetch->setShortcut(QKeySequence());
    // With the grid's own shortcut and button removed, this window's single Cancel action covers
    // both the run and the grid's fetch.
    fraData->setCancelButtonShown(false);
    // When the grid's fetch cancel changes its enabled state, Cancel is worked out again.
    connect(fraData->actCancelFetch, &QAction::enabledChanged, this, [this] { runningChanged(isRunning()); });
    // Marks that the user stopped the reading, so the 57014 failure that follows is not reported
    // as an error.
    connect(fraData->actCancelFetch, &QAction::triggered, this, [this] { m_readStopped = true; });

    // The editor's pop-up menus, with the main window's templates action.
    fraSQL->setMemoPopup(fraSQL->PopupEditor);
    // When the main window has no such action, the pop-up menus stay as they are.
    if (formppal && formppal->mainWidget())
        actTemplates = formppal->mainWidget()->findChild<QAction *>(QStringLiteral("actTemplates"));
    if (actTemplates) {
        fraSQL->PopupEditor->addAction(actTemplates);
        fraSQL->PopupEditorLight->addAction(actTemplates);
    }

    // The marker shown at the first line of a block run with Shift+Enter.
    fraSQL->SynecSQL->markerDefine(QsciScintilla::RightArrow, kBlockMarker);
    // A caret move and a text change both refresh panels 0 and 1.
    connect(fraSQL->SynecSQL, &QsciScintilla::cursorPositionChanged, this, [this] { SynecSQLCaretChanged(); });
    connect(fraSQL->SynecSQL, &QsciScintilla::textChanged, this, [this] { SynecSQLCaretChanged(); });
    // m_showingRunRows is true only after a run ended well, so the count in panel 2 is redone when
    // that run's last rows have arrived, not for rows read for some other purpose.
    connect(fraData->PgQuery, &PgQuery::fetchFinishedSignal, this, [this] {
        if (m_showingRunRows)
            showRowsAffected();
        runningChanged(isRunning());
    });
    // the statement can still fail after its first rows were shown; a lost connection is
    // reported by the main window, a failed read for a sort or filter by the grid
    connect(fraData->PgQuery, &PgQuery::fetchFailed, this, [this] {
        runningChanged(isRunning());
        const std::optional<PgError> failure = fraData->PgQuery->fetchError();
        if (!m_showingRunRows || !failure || failure->connectionLost || fraData->isFetchingAll())
            return;
        if (m_readStopped && failure->sqlState == QLatin1String("57014"))
            return;   // the user stopped the reading
        // The failure is rethrown inside runGuarded so it gets the same dialog, with SQLSTATE, as
        // a statement that failed at once.
        runGuarded([&] { throw *failure; });
    });

    guarded([&] { fraSQL->InitAutoComplet(); });
    guarded([&] { fraSQL->InitEditorCharset(); });
    fraSQL->setDMarkObject(true);
    guarded([&] { PgSQLParamCheck = opt::ParamCheck.readOrDefault(); });
    fraSQL->actformatt->setVisible(true);
    fraSQL->actformatt->setEnabled(true);
    fraSQL->actunformatt->setVisible(true);   // enabled while the text is what Format produced
    // a refused Format says why in the message panel; a later success takes that away again
    connect(fraSQL, &TframeecSQL::formatMessageChanged, this, [this](const QString &message) {
        // The "formatMessage" property remembers the last Format message: an empty message clears
        // the panel only while it still shows that text, so a later "SQL Executed" time stays.
        QLabel *panel = stbaPanels[3];
        if (!message.isEmpty())
            panel->setText(message);
        else if (panel->text() == panel->property("formatMessage").toString())
            panel->clear();
        panel->setProperty("formatMessage", message);
    });
    // Fills panels 0 and 1 before the first caret move.
    SynecSQLCaretChanged();
}

TformSQLEditor::~TformSQLEditor()
{
    // the server stops the statement before the grid's query, closed below, waits for its end
    m_run->cancel();
}

QAction *TformSQLEditor::newAction(const char *name, const QString &caption, const QString &hint,
                                   const QKeySequence &key, void (TformSQLEditor::*handler)())
{
    // WidgetWithChildrenShortcut makes a key fire only while the focus is inside this window, so
    // several open editors do not share shortcuts.
    auto *action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    action->setStatusTip(hint);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setProperty("category", QStringLiteral("SQL"));
    addAction(action);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

// ---------------------------------------------------------------- status bar

QString TformSQLEditor::panelText(int panel) const { return stbaPanels[panel]->text(); }

// QScintilla gives zero-based values; the panel shows the column first, so the caret at the start
// of the third line reads "  0: 2".
void TformSQLEditor::SynecSQLCaretChanged()
{
    int line = 0, column = 0;
    fraSQL->SynecSQL->getCursorPosition(&line, &column);
    stbaPanels[0]->setText(QString::asprintf("  %d: %d", column, line));
    stbaPanels[1]->setText(fraSQL->SynecSQL->overwriteMode() ? QStringLiteral("Overwrite") : QStringLiteral("Insert"));
}

void TformSQLEditor::setDFilename(const QString &fileName)
{
    FFileName = fileName;
    const QFileInfo info(fileName);
    // A path that does not exist leaves panel 4 empty, while the caption still shows the full
    // path.
    stbaPanels[4]->setText(info.exists() ? info.fileName() : QString());
    setWindowTitle(fileName);
}

void TformSQLEditor::showRowsAffected()
{
    PgQuery &query = *fraData->PgQuery;
    // A negative count means no count was reported; then a result with columns shows the rows
    // fetched so far, so a SELECT that read 50 rows shows 50, and anything else shows 0.
    qint64 rows = query.rowsAffected();
    if (rows < 0)
        rows = query.fieldCount() > 0 ? query.fetchedCount() : 0;
    stbaPanels[2]->setText(QStringLiteral("Rows Affected  : ") + QString::number(rows));
}

// ---------------------------------------------------------------- runs

void TformSQLEditor::recordInHistory(const QString &text)
{
    // Without the main window or its history object nothing is recorded.
    if (!formppal || !formppal->TraceSQL)
        return;
    // The owner is the connection's user name, empty when there is no connection.
    const QString owner = formppal->PgConn ? formppal->PgConn->userName() : QString();
    // A history that cannot be written is reported; the run still takes place.
    guarded([&] { formppal->TraceSQL->addRecToHistory(text, owner); });
}

void TformSQLEditor::RunStatement(const QString &text, bool explain)
{
    // A blank or comment-only text only shows a message; the grid and its query are left as they
    // were.
    if (holdsNoStatement(text)) {
        stbaSQL->showMessage(kNothingToRun);
        return;
    }
    // A second run while one is on the server is ignored without a message.
    if (m_run->isRunning())
        return;
    stbaSQL->clearMessage();
    runGuarded([&] {
        fraData->throwIfBuildingText();   // the grid's rows are still being copied or exported
        PgQuery &query = *fraData->PgQuery;
        // Both flags are reset before the query is closed, so fetch signals of the old result
        // neither recount rows nor report errors.
        m_showingRunRows = false;
        m_readStopped = false;
        query.close();
        // A normal run binds the query to the main connection and to the grid; EXPLAIN leaves the
        // grid's data source alone and takes the main connection only if the query has none.
        if (!explain) {
            query.setConnection(&connectedMain());
            fraData->DataSource1->setDataSet(&query);
        } else if (!query.connection()) {
            query.setConnection(&connectedMain());
        }
        query.setParamCheck(false);   // the text is the user's own and is sent as typed
        query.setTypedText(true);
        query.setOIDAsInt(true);
        query.setSQL(text);
        // a statement the busy connection refuses never ran: it is not recorded
        if (PgConnection *connection = query.connection(); connection && connection->isBusy())
            throw PgError(connection->busyMessage());
        // The history gets the text as the query holds it after setSQL.
        recordInHistory(query.sql());

        // -1 removes the error line mark; the repaint makes its highlight go at once.
        fraSQL->setDFErrorLine(-1);
        fraSQL->SynecSQL->viewport()->update();
        // The values are asked before the clock starts and without the wait cursor, so the
        // time shown is the statement's own.
        if (!explain && !query.macros().isEmpty()) {
            bool aborted = false;
            AskMacroValues(query.macros(), aborted);
        }
        // The connection is checked again after the values dialog, throwing 08003 if it is no
        // longer open, before the clock starts.
        connectedMain();
        fraData->DataSetChanged();   // the grid shows no rows of the closed result meanwhile
        m_clock.start();
        // The end callback reads m_clock, so the elapsed time runs from here to the statement's
        // end.
        m_run->start(&query, true, windowTitle(), [this](const std::optional<PgError> &failure) {
            statementEnded(failure, m_clock.elapsed());
        });
    });
}

// The run ended because the user cancelled it (Esc or Cancel): no failure to report.
bool TformSQLEditor::cancelledByUser(const std::optional<PgError> &failure) const
{
    // 57014 is PostgreSQL's query_canceled state; the same state without a cancel request from
    // this window, such as from a statement timeout, is reported as a failure.
    return failure && failure->sqlState == QLatin1String("57014") && m_run->cancelRequested();
}

void TformSQLEditor::statementEnded(const std::optional<PgError> &failure, qint64 elapsed)
{
    runGuarded([&] {
        // A cancelled run leaves m_showingRunRows false, so the later fetch signals show no count
        // or error for it.
        if (cancelledByUser(failure)) {
            stbaSQL->showMessage(kCancelledMessage);
            return;
        }
        if (failure)
            throw *failure;
        // Set before the count so that fetchFinished updates panel 2 again when the last rows
        // arrive.
        m_showingRunRows = true;
        showRowsAffected();
        stbaPanels[3]->setText(QStringLiteral("SQL Executed : ") + secondsText(elapsed) + QStringLiteral(" secs"));
        fraData->DataSetChanged();
        fraData->GetDefaultColumns(QString());
    });
}

bool TformSQLEditor::isRunning() const { return m_run->isRunning(); }

void TformSQLEditor::runningChanged(bool running)
{
    // Cancel is left out of this list: its state is worked out separately below.
    for (QAction *a : {actRunSQL, actRunSQLSelected, actRunScript, actExecuteSelected, actExplainQuery, actClearEditor})
        a->setEnabled(!running);
    // the rows of a result still arriving can be stopped too
    actCancel->setEnabled(running || fraData->isFetchingAll() || !fraData->PgQuery->fetchFinished());
    if (running) {
        setCursor(Qt::BusyCursor);
        stbaSQL->showMessage(kRunningMessage);
    } else {
        unsetCursor();
        // Only the run's own messages are cleared; "cancelled" or any other message stays.
        if (stbaSQL->currentMessage() == kRunningMessage || stbaSQL->currentMessage() == kCancellingMessage ||
            stbaSQL->currentMessage() == kCancelSentMessage)
            stbaSQL->clearMessage();
    }
}

void TformSQLEditor::actCancelExecute()
{
    // Three cases: the grid reading every row is cancelled through its action and then the run too
    // if one is going; with no run but rows still arriving, the server is asked to stop them;
    // otherwise the run itself is cancelled.
    if (fraData->isFetchingAll()) {
        fraData->actCancelFetch->trigger();
    } else if (!m_run->isRunning() && !fraData->PgQuery->fetchFinished()) {
        m_readStopped = true;
        if (PgConnection *connection = fraData->PgQuery->connection())
            connection->cancelRunning();
        return;
    }
    if (!m_run->isRunning())
        return;
    m_run->cancel();
    stbaSQL->showMessage(kCancellingMessage);
}

void TformSQLEditor::runAfterPendingEdit(std::function<void()> run)
{
    if (m_run->isRunning())
        return;
    // The grid calls `run` once its pending edit is settled; a PgError from settling is shown and
    // nothing runs.
    runGuarded([&] { fraData->SettlePendingEditThen(windowTitle(), std::move(run)); });
}

void TformSQLEditor::actRunSQLExecute()
{
    // The selection wins over the whole text; F8 does exactly the same as F9.
    const QString selection = fraSQL->currentSelection();
    const QString text = selection.isEmpty() ? fraSQL->SynecSQL->text() : selection;
    runAfterPendingEdit([this, text] { RunStatement(text, false); });
}

void TformSQLEditor::actRunSQLSelectedExecute() { actRunSQLExecute(); }

void TformSQLEditor::actExplainQueryExecute()
{
    // EXPLAIN always takes the whole text, never the selection; "select 1" is sent as "EXPLAIN
    // select 1".
    const QString text = fraSQL->SynecSQL->text();
    if (holdsNoStatement(text)) {
        stbaSQL->showMessage(kNothingToRun);   // nothing to explain
        return;
    }
    runAfterPendingEdit([this, text] { RunStatement(QStringLiteral("EXPLAIN ") + text, true); });
}

namespace {

// For each line, whether it begins inside a string, quoted name, dollar-quoted text or block
// comment that an earlier line opened: a block never starts or ends there.
QVector<bool> linesStartingInsideAToken(const QStringList &lines)
{
    // The lines keep their line ends, so offsets in the joined text match each line's place; a
    // previous line of no characters leaves lineEnd at -1, which counts as not inside.
    const QString text = lines.join(QString());
    const QVector<CodeSpan> code = codeSpans(text);
    QVector<bool> inside(lines.size(), false);
    int span = 0;
    int lineEnd = -1;   // the last character (the line feed) of the line before
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            while (span < code.size() && code[span].end <= lineEnd)
                ++span;
            inside[i] = lineEnd >= 0 && !(span < code.size() && code[span].begin <= lineEnd);
        }
        lineEnd += int(lines[i].size());
    }
    return inside;
}

} // namespace

TformSQLEditor::CurrentBlock TformSQLEditor::FindCurrentBlock(const QStringList &lines, int caretLine)
{
    const QVector<bool> insideToken = linesStartingInsideAToken(lines);
    auto blank = [&](int n) {
        return n < 0 || n >= lines.size() || (lines.at(n).trimmed().isEmpty() && !insideToken[n]);
    };
    CurrentBlock block;
    if (!blank(caretLine))
        block.end = caretLine;
    else if (!blank(caretLine - 1))
        block.end = caretLine - 1;   // the caret just below a block
    else
        return block;
    block.start = block.end;
    while (!blank(block.start - 1))
        --block.start;
    while (!blank(block.end + 1))
        ++block.end;
    for (int i = block.start; i <= block.end; ++i)
        block.text += lines.at(i);
    // True when the block begins above the caret line, as in the example above (0 < 2);
    // executeCurrentBlock then drops the grid's columns before the run.
    block.clearColumns = block.start < caretLine;
    return block;
}

void TformSQLEditor::clearBlockMarker() { fraSQL->SynecSQL->markerDeleteAll(kBlockMarker); }

// The lines of the text as the document holds them, each with its own line end.
QStringList TformSQLEditor::documentLines() const
{
    QsciScintilla *memo = fraSQL->SynecSQL;
    QStringList lines;
    for (int i = 0, n = memo->lines(); i < n; ++i)
        lines << memo->text(i);
    return lines;
}

void TformSQLEditor::actExecuteSelectedExecute()
{
    runAfterPendingEdit([this] { executeCurrentBlock(); });
}

void TformSQLEditor::executeCurrentBlock()
{
    guarded([&] {
        fraData->throwIfBuildingText();
        QsciScintilla *memo = fraSQL->SynecSQL;
        int line = 0, column = 0;
        memo->getCursorPosition(&line, &column);
        // The caret line from getCursorPosition is zero-based, as the lines list is.
        const CurrentBlock block = FindCurrentBlock(documentLines(), line);
        clearBlockMarker();
        if (block.start < 0) {
            stbaSQL->showMessage(kNothingToRun);
            return;
        }
        if (block.clearColumns && !m_run->isRunning() && !holdsNoStatement(block.text)) {
            fraData->DataSource1->setDataSet(nullptr);   // the run builds the columns again
            fraData->DataSetChanged();
        }
        RunStatement(block.text, false);
        if (!m_run->isRunning())
            return;   // nothing ran
        // The caret stays; the marker at the block's first line is transient: the next caret
        // move removes it.
        memo->markerAdd(block.start, kBlockMarker);
        // The position is stored as (column, line), the same order markedCaretMoved builds for its
        // comparison.
        m_markerCaret = QPoint(column, line);
        // UniqueConnection keeps repeated block runs from stacking connections; markedCaretMoved
        // disconnects after the first real move.
        connect(memo, &QsciScintilla::cursorPositionChanged, this, &TformSQLEditor::markedCaretMoved,
                Qt::UniqueConnection);
    });
}

// The caret's notices also come late for a position it already had: only a real move counts.
void TformSQLEditor::markedCaretMoved(int line, int column)
{
    if (QPoint(column, line) == m_markerCaret)
        return;
    disconnect(fraSQL->SynecSQL, &QsciScintilla::cursorPositionChanged, this, &TformSQLEditor::markedCaretMoved);
    clearBlockMarker();
}

void TformSQLEditor::actRunScriptExecute()
{
    runAfterPendingEdit([this] { runScript(); });
}

void TformSQLEditor::runScript()
{
    if (m_run->isRunning())
        return;
    runGuarded([&] {
        if (!formppal)
            return;
        formppal->ScriptErrorModal = mrIgnore;
        PgScript &script = *fraData->PgScript;
        script.setSQL(fraSQL->SynecSQL->text());
        PgConnection &connection = connectedMain();
        script.setConnection(&connection);
        // A text with an unterminated quote or comment throws here, is shown by runGuarded, and
        // nothing runs.
        const QVector<ScriptStatement> statements = splitScript(script.sql());
        if (statements.isEmpty()) {
            stbaSQL->showMessage(kNothingToRun);
            return;
        }
        // Cleared before each script so scriptEnded reports only this run's errors.
        formppal->sbOraErrors.clear();
        fraSQL->setDFErrorLine(-1);
        fraSQL->SynecSQL->viewport()->update();
        m_clock.start();
        m_run->startScript(
            &connection, statements, windowTitle(),
            [](const ScriptStatement &statement, const PgError &error) {
                return formppal->ScriptError(statement.text, errorText(error)) ? ScriptErrorAction::Continue
                                                                               : ScriptErrorAction::Abort;
            },
            [this](const std::optional<PgError> &failure) { scriptEnded(failure, m_clock.elapsed()); });
    });
}

void TformSQLEditor::scriptEnded(const std::optional<PgError> &failure, qint64 elapsed)
{
    runGuarded([&] {
        // The time is shown for a script that ended well, failed or was cancelled alike.
        stbaPanels[3]->setText(QStringLiteral("SQL Executed : ") + secondsText(elapsed) + QStringLiteral(" secs"));
        // a script leaves the grid's records as they were: a copy or export of them goes on
        if (fraData->DataSource1->DataSet() && !fraData->isBuildingText())
            fraData->DataSetChanged();
        // the user's cancel ends the script; the failures collected before it are still reported
        QString errors = formppal ? formppal->sbOraErrors : QString();
        if (cancelledByUser(failure)) {
            stbaSQL->showMessage(kCancelledMessage);
        } else if (failure) {
            // The statement that ended the script is added with its error after those collected,
            // separated by "\n\r".
            const ScriptStatement failed = m_run->currentStatement();
            errors += failed.text + QStringLiteral("\n\r") + errorText(*failure) + QLatin1Char('\n');
        }
        if (!errors.isEmpty())
            ShowErrorDialog(errors);
    });
}

void TformSQLEditor::actClearEditorExecute()
{
    guarded([&] {
        // No is the default button, so pressing Enter does not clear the text.
        const auto answer = prompts().messageBox(QMessageBox::Question, windowTitle(),
                                                 QStringLiteral("Are you sure you want to clear the editor ?"),
                                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes)
            fraSQL->SynecSQL->clear();
    });
}

// ---------------------------------------------------------------- closing

bool TformSQLEditor::saveText()
{
    // The path is taken from the editor's tooltip, then the file name, then a Save dialog; a
    // chosen name with no extension gets ".sql", so "query" becomes "query.sql" while "a.txt" is
    // kept.
    QString path = fraSQL->SynecSQL->toolTip();
    if (path.isEmpty())
        path = FFileName;
    if (path.isEmpty()) {
        path = prompts().saveFileName(QStringLiteral("Save"), QString(), QStringLiteral("Quenvale SQL files (*.sql)"));
        if (path.isEmpty())
            return false;
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".sql");
    }
    fraSQL->saveToFile(path);
    // After writing, the text counts as unmodified, so a later close does not ask again.
    fraSQL->SynecSQL->setModified(false);
    return true;
}

bool TformSQLEditor::CloseQuery()
{
    // saveText is passed as the save step: a cancelled Save dialog makes it return false, which
    // keeps the window open.
    return m_saveQuestion.mayClose(this, FFileName, fraSQL->SynecSQL->isModified(), [this] { return saveText(); });
}

bool TformSQLEditor::CloseQueryTransaction()
{
    // With no connection, a closed one, or no open transaction there is nothing to ask and closing
    // may go on.
    PgConnection *connection = formppal ? formppal->PgConn : nullptr;
    if (!connection || !connection->isConnected() || !connection->inTransaction())
        return true;
    bool mayClose = false;
    guarded([&] {
        // A connection still ending a closed result's statement can only be closed; OK agrees to
        // drop the transaction.
        if (connection->isDraining()) {
            // the transaction cannot be ended before the statement has: the close drops it
            mayClose = prompts().messageBox(QMessageBox::Question, QStringLiteral("Quenvale for PostgreSQL"),
                                            QStringLiteral("A transaction is open on the database connection, which is "
                                                           "still ending the statement of a closed result.\n"
                                                           "Close the connection and roll the transaction back?"),
                                            QMessageBox::Ok | QMessageBox::Cancel,
                                            QMessageBox::Cancel) == QMessageBox::Ok;
            return;
        }
        if (connection->transactionStatus() == PgTransactionStatus::InError) {
            // A failed transaction cannot be committed: say so rather than report a commit.
            if (prompts().messageBox(QMessageBox::Question, QStringLiteral("Quenvale for PostgreSQL"),
                                     QStringLiteral("The open transaction has failed and can only be rolled back.\n"
                                                    "Roll it back and close?"),
                                     QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Ok)
                return;
            connection->rollback();
            mayClose = true;
            return;
        }
        const auto answer = prompts().messageBox(
            QMessageBox::Question, QStringLiteral("Quenvale for PostgreSQL"),
            QStringLiteral("A transaction is open on the database connection.\n"
                           "Commit it before closing? (No rolls it back.)"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
        // Yes commits and No rolls back, both allowing the close; Cancel returns with mayClose
        // still false.
        if (answer == QMessageBox::Yes)
            connection->commit();
        else if (answer == QMessageBox::No)
            connection->rollback();
        else
            return;
        mayClose = true;
    });
    return mayClose;
}

void TformSQLEditor::closeEvent(QCloseEvent *event)
{
    // Only the save question is asked here; the transaction question is CloseQueryTransaction's,
    // not part of this close.
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // The edit menu is disabled only after the close was accepted.
    if (formppal)
        formppal->DisableEditMenu();
}

} // namespace qv
