#pragma once
#include "catalog/pgdumper.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace qv {

// "Database export manager": writes an SQL script of one schema of the main connection, or of
// chosen tables of it, to a file or to the clipboard. While it is open the main connection's
// current schema follows the schema combo; closing puts the one it had back.
class TfrmExportDb : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExportDb(QWidget *owner = nullptr);
    ~TfrmExportDb() override;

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
    QPushButton *btnOk, *btnClose;
    std::unique_ptr<PgDumper> PgDump;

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

    // The folder the script goes to (the one edPath shows).
    QString currentFolder() const { return m_folder; }
    // The file the export writes: the folder and the file name.
    QString exportPath() const;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void buildControls();
    void fillTables();
    void applyDumpSettings();
    QString runDump();
    void showResult(const QString &text);
    int m_objects = 0;      // what the last export wrote
    qint64 m_rows = 0;

    QString m_folder;
    bool m_shown = false;
    bool m_closed = false;
};

} // namespace qv
