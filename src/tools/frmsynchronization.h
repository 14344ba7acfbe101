#pragma once
#include "platform/db/pgtoolrun.h"
#include "toolwindowrun.h"
#include "wizardpages.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QProgressBar;
class QRadioButton;
class QTabWidget;
class QTreeWidget;

namespace qv {

class PgConnection;
class PgQuery;
class TframeecSQL;
class ScriptSpool;
struct DataSyncPairResult;

// The "Database synchronization wizard": compares the rows of pairs of tables, the source of
// each pair on one connection and schema, the target on another, and writes the script of
// deletes, updates and inserts that makes every target table equal to its source, with a log
// and a summary per pair. It holds a second connection of its own. The comparison and the
// Finish (save, copy, apply) run on a worker thread with connections of their own, showing
// their progress; Cancel stops a running step (an apply is rolled back whole), and closing
// the window cancels it first. A script too large to show is shown in part and kept in a
// temporary file, from which Finish saves, copies and applies it.
class TformSynchronization : public QDialog {
    Q_OBJECT
public:
    explicit TformSynchronization(QWidget *owner = nullptr);

    void setDSession(PgConnection *session) { FSession = session; }
    PgConnection *sessionServer2() const { return FSessionServer2.get(); }

    TWizard *JvWizard;
    TSecondServerControls server2;
    QComboBox *coboServerSource, *coboDatabaseSource, *coboServerTarget, *coboDatabaseTarget;
    QRadioButton *cxradiserver8, *cxradiserver7, *cxradiTargetserver8, *cxradiTargetserver7;
    QGroupBox *cxGroupOptions;
    QCheckBox *chkAutoSelect;
    QTreeWidget *cxtrTables;
    QProgressBar *prgrbarSource, *prgrbarTarget, *prgrbarApply;
    QCheckBox *chkApply, *chksaveResult, *chkCopyClbrd;
    TFileEdit *fiedResult, *fiedLog;
    QTabWidget *resultTabs;
    TframeecSQL *fraSourceSQL, *fraLogSQL;
    QTreeWidget *cxtrStatistics;

    // The drop-down items of the two columns of cxtrTables.
    QStringList sourceTableItems() const { return m_sourceItems; }

    void JvWizardNextButtonClick();
    void JvWizardBackButtonClick();
    void JvWizardFinishButtonClick();

    // The run of the comparison or the Finish (tests wait for it to end).
    PgToolRun *toolRun() const { return m_tool.run(); }
    // Reaches the second server on the connection page (Next), off the window's thread.
    TSecondServerOpener *secondServerOpener() const { return m_server2Opener; }
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    enum class Step { Idle, Comparing, Applying };
    static constexpr qint64 kPreviewBytes = 1 << 20;

    void FormCreate();
    void buildPages();
    void nextOnConnection();
    void nextOnSourceAndTarget();
    void comparePairs();
    void logLine(const QString &text);
    void showProgress(int channel, qint64 done, qint64 total);
    void showPairResult(const DataSyncPairResult &result);
    void startRun(PgToolRun::Work work);
    QList<QWidget *> runLockedWidgets() const;
    void runEnded(PgToolRun::Outcome outcome, const QString &failure);
    void comparisonEnded();
    PgConnection *connectionOf(const QComboBox *serverCombo) const;
    QStringList tableNames(PgConnection *connection, const QString &schema);
    void saveSummary(const QString &path) const;

    PgConnection *FSession = nullptr;
    std::unique_ptr<PgConnection> FSessionServer2;
    QStringList m_sourceItems, m_targetItems;
    TSecondServerOpener *m_server2Opener = nullptr;
    Step m_step = Step::Idle;
    std::shared_ptr<ScriptSpool> m_script;   // the last comparison's script
    bool m_scriptShownWhole = true;
    QString m_finishReport;
    // last: goes first, so a run still going stops before what it reads
    ToolWindowRun m_tool{this,
                         [this](bool running) {
                             for (QWidget *w : runLockedWidgets())
                                 w->setEnabled(!running);
                         },
                         [this](PgToolRun::Outcome outcome, const QString &failure) { runEnded(outcome, failure); }};
};

} // namespace qv
