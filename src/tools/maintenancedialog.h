#pragma once
#include <QDialog>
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

    void FormShow();
    void cobodbChange();
    void chkAllClick();
    virtual void btnOkClick() = 0;

protected:
    TMaintenanceDialog(const QString &caption, QWidget *parent);
    void showEvent(QShowEvent *event) override;
    // Where the dialog puts its option controls.
    QVBoxLayout *optionsLayout() const { return m_optionsLayout; }

    // Runs `head + " " + "schema"."table"` for every ticked table in list order, with
    // the progress bar and the notices of the run in the log.
    void runOnTickedTables(const QString &head);
    // Clears the notices and the log, runs `body`, then appends the notices of the run
    // (also when the run failed part-way; the failure then goes on to the caller).
    void runLogged(const std::function<void()> &body);
    // Runs one maintenance statement on the main connection; throws PgError.
    static void execute(const QString &sql);

private:
    QVBoxLayout *m_optionsLayout;
    bool m_shown = false;
};

} // namespace qv
