#pragma once
#include "tabledatacomparer.h"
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

// The "Database synchronization wizard": compares the rows of pairs of tables, the source of
// each pair on one connection and schema, the target on another, and writes the script of
// deletes, updates and inserts that makes every target table equal to its source, with a log
// and a summary per pair. It holds a second connection of its own.
class TformSynchronization : public QDialog {
    Q_OBJECT
public:
    explicit TformSynchronization(QWidget *owner = nullptr);
    ~TformSynchronization() override;

    void setDSession(PgConnection *session) { FSession = session; }
    PgConnection *sessionServer2() const { return FSessionServer2.get(); }

    TWizard *JvWizard;
    TSecondServerControls server2;
    QComboBox *coboServerSource, *coboDatabaseSource, *coboServerTarget, *coboDatabaseTarget;
    QRadioButton *cxradiserver8, *cxradiserver7, *cxradiTargetserver8, *cxradiTargetserver7;
    QGroupBox *cxGroupOptions;
    QCheckBox *chkAutoSelect;
    QTreeWidget *cxtrTables;
    QProgressBar *prgrbarSource, *prgrbarTarget;
    QCheckBox *chkApply, *chksaveResult, *chkCopyClbrd;
    TFileEdit *fiedResult, *fiedLog;
    QTabWidget *resultTabs;
    TframeecSQL *fraSourceSQL, *fraLogSQL;
    QTreeWidget *cxtrStatistics;
    TTableDataComparer TableDataComparer;

    // The drop-down items of the two columns of cxtrTables.
    QStringList sourceTableItems() const { return m_sourceItems; }
    QStringList targetTableItems() const { return m_targetItems; }

    void JvWizardNextButtonClick();
    void JvWizardBackButtonClick();
    void JvWizardFinishButtonClick();

private:
    void FormCreate();
    void buildPages();
    void nextOnConnection();
    void nextOnSourceAndTarget();
    void comparePairs();
    void logLine(const QString &text);
    PgConnection *connectionOf(const QComboBox *serverCombo) const;
    QStringList tableNames(PgConnection *connection, const QString &schema);
    void saveSummary(const QString &path) const;

    PgConnection *FSession = nullptr;
    std::unique_ptr<PgConnection> FSessionServer2;
    QStringList m_sourceItems, m_targetItems;
};

} // namespace qv
