#pragma once
#include "databaseexport.h"
#include "platform/db/pgtoolrun.h"
#include "toolwindowrun.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace qv {

// "Database export manager": writes an SQL script of one schema of the main connection's
// database, or of chosen tables of it, to a file or to the clipboard. The dump runs beside the
// event loop on a connection of its own (so it sees what is committed, not the main session's
// open transaction); "&Close" becomes "&Cancel" while it runs. While the window is open the main
// connection's current schema follows the schema combo; closing puts the one it had back.
class TfrmExportDb : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExportDb(QWidget *owner = nullptr);

    // Opens a written script in an editor window (the main window's CheckParam).
    std::function<void(const QString &path)> OnOpenFile;

    QComboBox *cobodb;
    QListWidget *chktables;
    QCheckBox *chkAll, *chktable, *chkdata, *chkStoredProcedures, *chkdb;
    QRadioButton *radiFile, *radiClip;
    QCheckBox *chkCompleteInserts, *chkCreateCons, *chkOpenFile;
    QToolButton *direedit;
    QLineEdit *edPath, *edFileName;
    QProgressBar *JvSProgres;
    QPlainTextEdit *memLog;   // what the export did and what it could not hold
    QPushButton *btnOk, *btnClose;

    QString defaultschema;

    void FormCreate();
    void FormShow();
    void FormClose();
    void cobodbChange();
    void chkAllClick();
    void chkdbClick();
    void chkStoredProceduresClick(QCheckBox *clicked);
    void direeditChange(const QString &folder);
    void btnOkClick();
    void btnCloseClick();
    void PgDumpBackupProgress(const QString &objectName, int percent);

    // The file the export writes: the folder and the file name.
    QString exportPath() const;
    PgToolRun *toolRun() const { return m_tool.run(); }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    void reject() override;

private:
    void buildControls();
    void fillTables();
    void applyDumpSettings();
    void takeTables();
    void setRunning(bool running);
    void exportEnded(PgToolRun::Outcome outcome, const QString &failure);
    void exportSucceeded();
    void showResult(const QString &text);
    void addLog(const QString &line);

    DatabaseExportOrder m_order;   // the dump's settings; the mode stays between exports
    std::shared_ptr<DatabaseExportResult> m_result;
    QList<QWidget *> m_inputs;   // what cannot change while the export runs

    QString m_folder;
    bool m_shown = false;
    bool m_closed = false;
    // last: goes first, so a run still going stops before what it reads
    ToolWindowRun m_tool{this, [this](bool running) { setRunning(running); },
                         [this](PgToolRun::Outcome outcome, const QString &failure) { exportEnded(outcome, failure); }};
};

} // namespace qv
