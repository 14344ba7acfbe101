#pragma once
#include "savechangesquestion.h"

#include "platform/db/pgerror.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <optional>
#include <QStringList>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QSplitter;
class QStatusBar;
class QToolBar;

namespace qv {

class PgAsyncRun;
class PgError;
class TframeCxdbgrid;
class TframeecSQL;

// The SQL editor window: the editor frame above the data grid frame. Runs the selection or
// the whole text as one statement (F9, F8), the whole text as a script (F7), the block of
// lines around the caret (Shift+Enter) and the text behind "EXPLAIN ". Single statements are
// recorded in the SQL history before they run; their macros are asked; rows go to the grid
// and errors to the error dialog.
class TformSQLEditor : public QWidget {
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("SQL editor");
    static inline const QString kNothingToRun = QStringLiteral("Nothing to run");
    static constexpr int kBlockMarker = 21;   // the line a current-block run started on

    explicit TformSQLEditor(QWidget *parent = nullptr);
    ~TformSQLEditor() override;

    // The file the text belongs to: the caption shows it, status panel 4 its name.
    void setDFilename(const QString &fileName);
    QString DFilename() const { return FFileName; }

    bool PgSQLParamCheck = true;   // the option "ParamCheck" (statements are sent as typed)

    // Asked before the window (or the main window) closes: a modified text asks to be saved
    // (Yes saves, No drops it, Cancel keeps the window open).
    Q_INVOKABLE bool CloseQuery();

    // Closing the main window inside an open transaction of the main connection asks whether
    // to commit (Yes) or roll back (No) first; Cancel (or a failed commit) keeps it open.
    static bool CloseQueryTransaction();

    // The block that "Execute current SQL" runs for the caret on line `caretLine`: the
    // non-blank lines around the caret's line, or, on a blank line, the block ending just above
    // it. A blank line inside a string, quoted name, dollar-quoted text or block comment does
    // not end a block. `lines` are the document's lines with their line ends.
    struct CurrentBlock {
        int start = -1;             // the first line of the block; -1: there is none
        int end = -1;               // its last line
        QString text;               // the lines as the document holds them, line ends included
        bool clearColumns = false;  // the grid's columns are cleared first
    };
    static CurrentBlock FindCurrentBlock(const QStringList &lines, int caretLine);

    // A statement of this window is running on the server (the busy state: the run actions
    // are disabled, Cancel and the Esc key ask the server to cancel it).
    bool isRunning() const;

    // The text of a status panel (0 caret, 1 insert mode, 2 rows, 3 time, 4 file name).
    QString panelText(int panel) const;
    // The full text of an error as the error dialog shows it (with the SQLSTATE).
    static QString errorText(const PgError &error);

    QWidget *paneEditor, *PaneOptions;
    QToolBar *TBToolbar1;
    TframeecSQL *fraSQL;
    QSplitter *cxObjectNav;
    QWidget *paneData;
    TframeCxdbgrid *fraData;
    QStatusBar *stbaSQL;
    QLabel *stbaPanels[5];
    QAction *actRunSQL, *actRunSQLSelected, *actRunScript, *actExecuteSelected, *actClearEditor, *actExplainQuery,
        *actExecParams, *actCancel, *actTemplates = nullptr;

public slots:
    void actRunSQLExecute();
    void actRunSQLSelectedExecute();
    void actRunScriptExecute();
    void actExecuteSelectedExecute();
    void actClearEditorExecute();
    void actExplainQueryExecute();
    void actCancelExecute();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool cancelledByUser(const std::optional<PgError> &failure) const;
    QAction *newAction(const char *name, const QString &caption, const QString &hint, const QKeySequence &key,
                       void (TformSQLEditor::*handler)());
    void RunStatement(const QString &text, bool explain);
    // Every run that replaces the grid's rows goes through here: an edited record of the grid
    // is posted or discarded as the user answers, or the run does not happen.
    void runAfterPendingEdit(std::function<void()> run);
    void recordInHistory(const QString &text);
    void executeCurrentBlock();
    void runScript();
    void runningChanged(bool running);
    void statementEnded(const std::optional<PgError> &failure, qint64 elapsed);
    void scriptEnded(const std::optional<PgError> &failure, qint64 elapsed);
    void SynecSQLCaretChanged();
    void showRowsAffected();
    void clearBlockMarker();
    void markedCaretMoved(int line, int column);
    QStringList documentLines() const;
    bool saveText();

    QString FFileName;
    QPoint m_markerCaret;   // where the caret was when the block marker was drawn
    SaveChangesQuestion m_saveQuestion;
    bool m_showingRunRows = false;
    bool m_readStopped = false;   // the user stopped the reading of the rest of the rows
    PgAsyncRun *m_run;
    QElapsedTimer m_clock;
};

} // namespace qv
