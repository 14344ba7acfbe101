#pragma once
#include "savechangesquestion.h"
#include "platform/db/pgscript.h"

#include <QElapsedTimer>
#include <QWidget>
#include <optional>

class QAction;
class QLabel;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolBar;

namespace qv {

class PgAsyncRun;
class TframeecSQL;

// The PL/pgSQL editor: an MDI child with an editor frame on the "PL/SQL" lexer, "Run SQL"
// (F9) that sends the whole text to the main connection as a script and collects every error
// in `sbOraErrors` instead of asking, an output pane that opens to show those errors, and a
// status bar (caret, insert mode, elapsed time, file name).
class TformPgSQLEditor : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool usesEditMenu READ usesEditMenu CONSTANT)
public:
    static constexpr int kOutputPaneHeight = 100;

    explicit TformPgSQLEditor(QWidget *parent = nullptr);
    ~TformPgSQLEditor() override;   // a run still going is cancelled

    // The file name: the caption shows it in full, the last status panel its short form
    // (empty when the file does not exist).
    void setDFilename(const QString &fileName);
    QString DFilename() const { return FFileName; }

    // The main window's activation handler: enables "Run SQL" exactly when the main
    // connection is open now.
    void FormActivate();
    // Asked before the window closes: a modified text offers to be saved (Yes, No, Cancel);
    // false keeps the window open.
    Q_INVOKABLE bool CloseQuery();

    bool usesEditMenu() const { return true; }
    int outputPaneHeight() const;
    QString outputText() const;
    QString statusText(int panel) const;
    void setStatusText(int panel, const QString &text);

    QTabWidget *cxPageControl1 = nullptr;
    QWidget *cxtabSource = nullptr, *paneTop = nullptr, *paneEditor = nullptr, *paneBottom = nullptr,
            *paneBottomFull = nullptr;
    QToolBar *TBToolbar1 = nullptr;
    QAction *tbiRunSQL = nullptr, *TBItem1 = nullptr, *tbiCancel = nullptr;
    // A run of this window is on the server (Run SQL disabled; Cancel and Esc cancel it).
    bool isRunning() const;
    TframeecSQL *fraSQL = nullptr, *fraOutPut = nullptr;
    QSplitter *cxSplitter1 = nullptr;
    QStatusBar *stbaSQL = nullptr;
    PgScript PgSQL;

public slots:
    void tbiRunSQLClick();
    void TBItem1Click();
    void tbiCancelClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void UpdateStatusBar();
    void ShowOutput(const QString &text);
    void CloseOutput();
    void setOutputPaneHeight(int height);
    bool SaveText();
    void runEnded(const std::optional<PgError> &failure, qint64 elapsed);
    void runningChanged(bool running);

    QString FFileName;
    QList<QLabel *> m_panels;
    bool m_activationHooked = false;
    SaveChangesQuestion m_saveQuestion;
    PgAsyncRun *m_run = nullptr;
    QElapsedTimer m_clock;
};

// Opens a new PL/pgSQL editor (an MDI child of the main window) with `text`, status panel 1
// showing `statusText` and the caption `caption`; the window has no file name. The schema
// browser's Edit command opens object DDL through this.
TformPgSQLEditor *OpenPgSQLEditor(QWidget *owner, const QString &text, const QString &statusText,
                                  const QString &caption);

} // namespace qv
