#pragma once
#include "platform/db/pgtoolrun.h"
#include "toolwindowrun.h"
#include "wizardpages.h"

#include <QDialog>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QTabWidget;
class QTreeWidget;

namespace qv {

class PgConnection;
class SchemaCompareJob;
class TframeecSQL;

// The "Database structure synchronization" wizard: compares the structure of two schemas,
// each from a live database or from a script file, and writes the script that turns the
// target into the source, with a summary and a log. It holds a second connection of its own.
// The comparison (reading both sides, comparing) and the apply run on a worker thread with
// connections of their own, showing their progress; Cancel stops a running step (an apply
// is rolled back whole) and closing the window cancels it first.
class TformSchemaCompare : public QDialog {
    Q_OBJECT
public:
    explicit TformSchemaCompare(QWidget *owner = nullptr);

    void setDSession(PgConnection *session) { FSession = session; }
    PgConnection *sessionServer2() const { return FSessionServer2.get(); }

    TWizard *JvWizardCompare;
    QRadioButton *radiOnlineOnline, *radiOnlineOffline, *radiOfflineOffline;
    TSecondServerControls server2;
    QGroupBox *grbodbSource, *grboSourceFile, *grbodbTarget, *grboTargetFile;
    QComboBox *coboServerSource, *coboDatabaseSource, *coboServerTarget, *coboDatabaseTarget;
    TFileEdit *fiedScriptSource, *fiedScriptTarget;
    QCheckBox *chkTable, *chkView, *chkIndx, *chkSequence, *chkProc, *chkTrigger;
    QCheckBox *cjkpk, *chkforeign, *chkunk, *chkcheck;
    QCheckBox *chkApply, *chksaveResult, *chkCopyClbrd;
    TFileEdit *fiedResult, *fiedLog;
    QTabWidget *cxpacoCompare;
    TframeecSQL *fraMemoScript, *fraMemoSource, *fraMemoTarget;
    QTreeWidget *cxtrStatistics;
    QPlainTextEdit *MemoLog;
    QLabel *lblCompareStep, *lblApplyStep;
    QProgressBar *prgrbarCompare, *prgrbarApply;

    void JvWizardCompareNextButtonClick();
    void JvWizardCompareFinishButtonClick();

    // The run of the comparison or the apply (tests wait for it to end).
    PgToolRun *toolRun() const { return m_tool.run(); }
    // Reaches the second server on the connection page (Next), off the window's thread.
    TSecondServerOpener *secondServerOpener() const { return m_server2Opener; }
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    enum class Step { Idle, Comparing, Applying };

    void FormCreate();
    void buildPages();
    void nextOnMode();
    void nextOnConnection();
    void compare();
    // The comparison as the pages set it: its mode, its sides and the kinds compared.
    std::shared_ptr<SchemaCompareJob> comparisonJob();
    void chooseKinds(SchemaCompareJob &job) const;
    void startRun(Step step, PgToolRun::Work work);
    QList<QWidget *> runLockedWidgets() const;
    void showProgress(int channel, qint64 done, qint64 total);
    void runEnded(PgToolRun::Outcome outcome, const QString &failure);
    void comparisonEnded(PgToolRun::Outcome outcome, const QString &failure);
    void showComparison(const SchemaCompareJob &job);
    void applyEnded(PgToolRun::Outcome outcome, const QString &failure);
    void buildSummary(const SchemaCompareJob &job);
    void logLine(const QString &text);
    PgConnection *connectionOf(const QComboBox *serverCombo) const;

    PgConnection *FSession = nullptr;
    std::unique_ptr<PgConnection> FSessionServer2;
    TSecondServerOpener *m_server2Opener = nullptr;
    Step m_step = Step::Idle;
    int m_sourceRead = 0, m_targetRead = 0;   // percents of each side read while comparing
    std::shared_ptr<SchemaCompareJob> m_comparison;   // the comparison running or last run
    std::optional<PgConnectParams> m_applyTarget;     // where the last comparison's target was read
    std::shared_ptr<int> m_applied;                   // statements the apply ran
    QString m_savedResult;                            // the result file Finish saved ("" = none)
    bool m_scriptReady = false;                       // the last comparison succeeded: its script is shown
    // last: goes first, so a run still going stops before what it reads
    ToolWindowRun m_tool{this,
                         [this](bool running) {
                             for (QWidget *w : runLockedWidgets())
                                 w->setEnabled(!running);
                         },
                         [this](PgToolRun::Outcome outcome, const QString &failure) { runEnded(outcome, failure); }};
};

} // namespace qv
