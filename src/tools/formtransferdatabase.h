#pragma once
#include "catalog/pgdumper.h"
#include "platform/db/pgtoolrun.h"
#include "toolwindowrun.h"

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
// "log.txt" in the program folder. The tables move on a worker thread with connections of
// its own (the window stays alive and shows the progress); "Cancel" stops the transfer, the
// table being copied rolled back, and closing the window cancels first.
class TfrmTransferdatabase : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTransferdatabase(QWidget *owner = nullptr);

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

    // The transfer's run (tests wait for it to end).
    PgToolRun *toolRun() const { return m_tool.run(); }
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What a run transfers, taken from the window before it starts.
    struct TransferOrder {
        PgConnectParams source, target;
        QString database, sourceSchema, targetSchema;
        QStringList chosen;
        bool tables = true, data = true;
        TDumpObjects objectTypes;
        TDumpMode mode = dmAll;
        int userSessionPid = 0;   // the main connection, whose open transaction is not waited for
    };
    // What a run did, filled on the worker thread and read when it has ended.
    struct TransferTally {
        int tables = 0;
        qint64 rows = 0;
        QStringList failed;
        bool connected = false;   // the target was reached
        bool inTable = false;     // a table was being copied when the run ended
        bool inKeys = false;      // the foreign keys were being made when the run ended
        QStringList withoutSome;  // transferred without a key (or other object) that could not be made
    };
    bool targetParams(PgConnectParams &params);
    void transfer(const PgConnectParams &target);
    static void runTransfer(PgToolJob &job, TransferOrder order, TransferTally &tally);
    static bool prepareTransfer(PgToolJob &job, TransferOrder &order, TableTransfer &mover);
    [[noreturn]] static void stopAtLostConnection(PgToolJob &job, const QString &side, const QList<QStringList> &left,
                                                  TransferTally &tally);
    [[noreturn]] static void stopWithTablesLeft(PgToolJob &job, const QString &reason, const QList<QStringList> &left,
                                                TransferTally &tally);
    static void makeHeldBack(PgToolJob &job, TableTransfer &mover, const PgConnection &target, TransferTally &tally);
    void setRunning(bool running);
    void transferEnded(PgToolRun::Outcome outcome, const QString &failure);
    static bool confirmReplace(const QString &targetSchema, const QStringList &tables, const QStringList &keys);
    void addLine(const QString &line);

    bool m_shown = false;
    QString m_errorText;
    bool m_errors = false;
    int m_copiedTables = 0;     // the last transfer's outcome
    qint64 m_copiedRows = 0;
    QStringList m_failedTables;
    std::shared_ptr<TransferTally> m_tally;
    // last: goes first, so a run still going stops before what it reads
    ToolWindowRun m_tool{this, [this](bool running) { setRunning(running); },
                         [this](PgToolRun::Outcome outcome, const QString &failure) { transferEnded(outcome, failure); }};
};

} // namespace qv
