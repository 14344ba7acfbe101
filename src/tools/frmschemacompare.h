#pragma once
#include "dbcomparer.h"
#include "wizardpages.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class QTreeWidget;

namespace qv {

class PgConnection;
class TframeecSQL;

// The "Database structure synchronization" wizard: compares the structure of two schemas,
// each from a live database or from a script file, and writes the script that turns the
// target into the source, with a summary and a log. It holds a second connection of its own.
class TformSchemaCompare : public QDialog {
    Q_OBJECT
public:
    explicit TformSchemaCompare(QWidget *owner = nullptr);
    ~TformSchemaCompare() override;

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

    void JvWizardCompareNextButtonClick();
    void JvWizardCompareFinishButtonClick();

private:
    void FormCreate();
    void buildPages();
    void nextOnMode();
    void nextOnConnection();
    void compare();
    QString dumpToText(PgConnection *connection, const QString &schema, const QString &targetSchema) const;
    QVector<TDBObjectType> comparedTypes() const;
    // The schema of a script that is compared (chosen or asked for), its objects alone kept.
    QString keepComparedSchema(TDBStructure &structure, const QString &preferred, const QString &fileName);
    // Offline to offline: the source script read as written for the target's schema.
    void readSourceInto(TPgScriptExtract &extract, const QStringList &sourceSchemas, const QString &sourceSchema,
                        const QString &targetSchema);
    void buildSummary();
    void logLine(const QString &text);
    PgConnection *connectionOf(const QComboBox *serverCombo) const;

    PgConnection *FSession = nullptr;
    std::unique_ptr<PgConnection> FSessionServer2;
    TDBStructure DBStructureSource, DBStructureTarget;
    TDBComparer DBComparer;
    PgConnection *m_targetDumpConnection = nullptr;
};

} // namespace qv
