#pragma once
#include "catalog/pgdumper.h"

#include <QDialog>
#include <QString>
#include <memory>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace qv {

class TableTransfer;

class PgConnection;

// "Transfer data": copies chosen tables of the main connection's current schema to another
// database over a connection of its own, logging every step; the log can be saved as
// "log.txt" in the program folder.
class TfrmTransferdatabase : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTransferdatabase(QWidget *owner = nullptr);
    ~TfrmTransferdatabase() override;

    QTabWidget *pacobjects;
    QListWidget *chktables;
    QCheckBox *chkAll;
    QLineEdit *edLogin, *edPassword, *edServer, *edDatabase, *cxteSchema, *edPort;
    QCheckBox *chkTransTables, *chkTransData, *chkTransView, *chklog;
    QProgressBar *prgrbar;
    QPlainTextEdit *memoInfo;
    QPushButton *btnOk, *btnClose;

    std::unique_ptr<PgConnection> PgTransConnect;
    std::unique_ptr<PgDumper> PgDump;

    void FormCreate();
    void FormShow();
    void btnOkClick();
    void btnCloseClick();
    void chkAllClick();
    void chkTransTablesClick();
    void chkTransViewClick();
    void MyDumpBackupProgress(const QString &objectName, int percent);

    // The log file written when "Create log" is ticked.
    static QString logFilePath();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool connectTarget();
    void transfer();
    void transferTable(TableTransfer &mover, const QString &table);
    bool confirmReplace(const QString &targetSchema, const QStringList &tables);
    void addLine(const QString &line);

    bool m_shown = false;
    QString m_errorText;
    bool m_errors = false;
    int m_copiedTables = 0;     // the last transfer's outcome
    qint64 m_copiedRows = 0;
    QStringList m_failedTables;
};

} // namespace qv
