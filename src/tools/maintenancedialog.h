#pragma once
#include <QDialog>
#include <QPointer>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace qv {

class PgAsyncRun;
class PgConnection;

// The common layout of the reindex and optimise dialogs: a schema and its tables, the
// dialog's options, the log of the server's notices, a progress bar, "&Ok" and "&Close".
class TMaintenanceDialog : public QDialog {
    Q_OBJECT
public:
    QComboBox *cobodb;
    QCheckBox *chkAll;
    QListWidget *chktables;
    QGroupBox *grboOptions;
    QPlainTextEdit *cxmemolog;
    QProgressBar *prgrbar;
    QPushButton *btnOk, *btnClose;

    ~TMaintenanceDialog() override;   // a run still going is cancelled

    void FormShow();
    void cobodbChange();
    void chkAllClick();
    virtual void btnOkClick() = 0;
    // A statement of the dialog's run is on the server.
    bool isRunning() const;

protected:
    TMaintenanceDialog(const QString &caption, QWidget *parent);
    void showEvent(QShowEvent *event) override;
    // Where the dialog puts its option controls.
    QVBoxLayout *optionsLayout() const { return m_optionsLayout; }

    // Runs `head + " " + "schema"."table"` for every ticked table in list order (runStatements).
    void runOnTickedTables(const QString &head);
    // Runs the statements one after another on the main connection without blocking: the
    // progress bar counts them, the log shows the notices of the run, "&Ok" is disabled and
    // "&Close" becomes "&Cancel" (as does Esc) until the run ends. The first failure stops the
    // run and goes to the error dialog, after the notices.
    void runStatements(const QStringList &statements, const QStringList &labels, const QString &doneLine);
    // While a run lasts: cancels it and the dialog stays. Once a cancel was asked, asks whether
    // to drop the connection, and closes the dialog when the answer is yes.
    void reject() override;

private:
    void runningChanged(bool running);

    QVBoxLayout *m_optionsLayout;
    bool m_shown = false;
    PgAsyncRun *m_run;
    QPointer<PgConnection> m_connection;   // the run's
};

} // namespace qv
