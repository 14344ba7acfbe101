#pragma once
#include "platform/db/pgtoolrun.h"
#include "toolwindowrun.h"

#include <QDialog>
#include <QString>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidgetItem;

namespace qv {

class TframeListViewData;

// "Clone table": copies one table of the main connection's current schema under a new name,
// into the chosen schema, with or without its rows (a partitioned table with its partitions).
// The copy is written by the dumper under the new schema and names, its rows moved by COPY,
// and runs as one unit: a failure leaves nothing behind. It runs on a worker thread with
// connections of its own (the window stays alive and shows it is busy); "Cancel" stops it and
// rolls the copy back, and closing the window cancels it and closes once it has stopped.
class TfrmCloneObject : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString DObj MEMBER DObj)
    Q_PROPERTY(QString Ddb MEMBER Ddb)
    Q_PROPERTY(bool DCloneState MEMBER DCloneState)
public:
    explicit TfrmCloneObject(QWidget *owner = nullptr);

    QString DObj;
    QString Ddb;                // the main connection's current schema when the window was shown
    bool DCloneState = false;   // true after a successful clone

    TframeListViewData *fraListView;
    QLineEdit *ednewname;
    QComboBox *cobodb;
    QCheckBox *chkdata;
    QPushButton *Button2, *btnClose;

    void FormCreate();
    void FormShow();
    void fraListViewliviDataChange(QTreeWidgetItem *item);
    void Button2Click();
    void btnCloseClick();

    // The clone's run (tests wait for it to end).
    PgToolRun *toolRun() const { return m_tool.run(); }
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setRunning(bool running);
    void cloneEnded(PgToolRun::Outcome outcome, const QString &failure);

    QProgressBar *m_progress = nullptr;
    QString m_pendingMessage;                  // what the clone that runs will have done
    std::shared_ptr<qint64> m_rowsCopied;      // filled by the run
    bool m_withRows = false;
    bool m_shown = false;
    // last: goes first, so a run still going stops before what it reads
    ToolWindowRun m_tool{this, [this](bool running) { setRunning(running); },
                         [this](PgToolRun::Outcome outcome, const QString &failure) { cloneEnded(outcome, failure); }};
};

} // namespace qv
