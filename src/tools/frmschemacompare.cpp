#include "frmschemacompare.h"
#include "comparescript.h"
#include "tooldialogs.h"

#include "catalog/catalogaccess.h"
#include "catalog/pgdumper.h"
#include "common/guard.h"
#include "editor/fraecsql.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquote.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgscript.h"
#include "platform/store/atomicfile.h"
#include "platform/store/programfolder.h"
#include "platform/ui/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace qv {

namespace {

QGroupBox *group(QWidget *parent, const char *name, const QString &caption)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

TformSchemaCompare::TformSchemaCompare(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("formSchemaCompare"));
    setWindowTitle(QString());
    resize(788, 456);
    JvWizardCompare = addWizard(this, QStringLiteral("JvWizardCompare"));
    buildPages();
    JvWizardCompare->OnNext = [this] { JvWizardCompareNextButtonClick(); };
    JvWizardCompare->OnFinish = [this] { JvWizardCompareFinishButtonClick(); };
    JvWizardCompare->setActivePage(0);
    FormCreate();
}

TformSchemaCompare::~TformSchemaCompare() = default;

void TformSchemaCompare::buildPages()
{
    // 0: the mode
    auto *p0 = JvWizardCompare->addPage(new TWizardPage(QStringLiteral("Schema synchronization wizard"),
                                                        QStringLiteral("Select the schema synchronization type")));
    auto *l0 = new QVBoxLayout(p0);
    auto radio = [&](QRadioButton *&r, const char *name, const QString &caption) {
        r = new QRadioButton(caption, p0);
        r->setObjectName(QLatin1String(name));
        l0->addWidget(r);
    };
    radio(radiOnlineOnline, "radiOnlineOnline", QStringLiteral("Online to online comparation"));
    radio(radiOnlineOffline, "radiOnlineOffline", QStringLiteral("Online to offline comparation"));
    radio(radiOfflineOffline, "radiOfflineOffline", QStringLiteral("Offline to offline comparation"));
    l0->addStretch(1);

    // 1: the second connection
    auto *p1 = JvWizardCompare->addPage(new TWizardPage(QStringLiteral("Database server connection"),
                                                        QStringLiteral("Define the second connection ")));
    server2.create(p1);

    // 2: source and target
    auto *p2 = JvWizardCompare->addPage(new TWizardPage(QStringLiteral("Source and target"),
                                                        QStringLiteral("Define the source and target servers")));
    auto *l2 = new QVBoxLayout(p2);
    grbodbSource = group(p2, "grbodbSource", QStringLiteral("Source"));
    auto *fs = new QFormLayout(grbodbSource);
    coboServerSource = addComboRow(grbodbSource, fs, "coboServerSource", QStringLiteral("Server "));
    coboDatabaseSource = addComboRow(grbodbSource, fs, "coboDatabaseSource", QStringLiteral("Schema"));
    grboSourceFile = group(p2, "grboSourceFile", QStringLiteral("Source"));
    auto *ffs = new QFormLayout(grboSourceFile);
    fiedScriptSource = new TFileEdit(QStringLiteral("fiedScriptSource"), kSqlFileFilter, false, grboSourceFile);
    ffs->addRow(QStringLiteral("Script"), fiedScriptSource);
    grbodbTarget = group(p2, "grbodbTarget", QStringLiteral("Target"));
    auto *ft = new QFormLayout(grbodbTarget);
    coboServerTarget = addComboRow(grbodbTarget, ft, "coboServerTarget", QStringLiteral("Server "));
    coboDatabaseTarget = addComboRow(grbodbTarget, ft, "coboDatabaseTarget", QStringLiteral("Schema"));
    grboTargetFile = group(p2, "grboTargetFile", QStringLiteral("Target"));
    auto *fft = new QFormLayout(grboTargetFile);
    fiedScriptTarget = new TFileEdit(QStringLiteral("fiedScriptTarget"), kSqlFileFilter, false, grboTargetFile);
    fft->addRow(QStringLiteral("Script"), fiedScriptTarget);
    for (QWidget *w : {static_cast<QWidget *>(grbodbSource), static_cast<QWidget *>(grboSourceFile),
                       static_cast<QWidget *>(grbodbTarget), static_cast<QWidget *>(grboTargetFile)})
        l2->addWidget(w);
    l2->addStretch(1);

    // 3: options
    auto *p3 = JvWizardCompare->addPage(new TWizardPage(QStringLiteral("Comparison options"),
                                                        QStringLiteral("Choose the options to the database comparison")));
    auto *l3 = new QHBoxLayout(p3);
    auto *gSchema = new QGroupBox(QStringLiteral("Schema"), p3);
    auto *gs = new QVBoxLayout(gSchema);
    chkTable = addCheckBox(gSchema, gs, "chkTable", QStringLiteral("Table"), true);
    chkView = addCheckBox(gSchema, gs, "chkView", QStringLiteral("View"), true);
    chkIndx = addCheckBox(gSchema, gs, "chkIndx", QStringLiteral("Index"), true);
    chkSequence = addCheckBox(gSchema, gs, "chkSequence", QStringLiteral("Sequence"), false);
    auto *gDev = new QGroupBox(QStringLiteral("Development"), p3);
    auto *gd = new QVBoxLayout(gDev);
    chkProc = addCheckBox(gDev, gd, "chkProc", QStringLiteral("Stored procedures"), false);
    chkTrigger = addCheckBox(gDev, gd, "chkTrigger", QStringLiteral("Trigger"), false);
    auto *gCons = new QGroupBox(QStringLiteral("Constraint"), p3);
    auto *gc = new QVBoxLayout(gCons);
    cjkpk = addCheckBox(gCons, gc, "cjkpk", QStringLiteral("Primary key"), true);
    chkforeign = addCheckBox(gCons, gc, "chkforeign", QStringLiteral("Foreign key"), true);
    chkunk = addCheckBox(gCons, gc, "chkunk", QStringLiteral("Unique key"), true);
    chkcheck = addCheckBox(gCons, gc, "chkcheck", QStringLiteral("Check"), true);
    for (QGroupBox *g : {gSchema, gDev, gCons}) {
        static_cast<QVBoxLayout *>(g->layout())->addStretch(1);
        l3->addWidget(g);
    }

    // 4: the result
    auto *p4 = JvWizardCompare->addPage(new TWizardPage(QStringLiteral("Synchronization SQL"),
                                                        QStringLiteral("Result of the comparison process"),
                                                        wbBack | wbFinish | wbCancel));
    auto *l4 = new QVBoxLayout(p4);
    auto *checks = new QHBoxLayout;
    l4->addLayout(checks);
    chkApply = addCheckBox(p4, checks, "chkApply", QStringLiteral("Apply immediately"), false);
    chksaveResult = addCheckBox(p4, checks, "chksaveResult", QStringLiteral("Save the results"), false);
    chkCopyClbrd = addCheckBox(p4, checks, "chkCopyClbrd", QStringLiteral("Copy to clipboard"), false);
    auto *files = new QFormLayout;
    l4->addLayout(files);
    fiedResult = new TFileEdit(QStringLiteral("fiedResult"), kSqlFileFilter, true, p4);
    fiedLog = new TFileEdit(QStringLiteral("fiedLog"), kTextFileFilter, true, p4);
    files->addRow(QStringLiteral("Result file"), fiedResult);
    files->addRow(QStringLiteral("Log file"), fiedLog);
    cxpacoCompare = new QTabWidget(p4);
    cxpacoCompare->setObjectName(QStringLiteral("cxpacoCompare"));
    cxpacoCompare->setTabPosition(QTabWidget::South);
    l4->addWidget(cxpacoCompare, 1);
    auto frame = [this](const char *name) {
        auto *f = new TframeecSQL(cxpacoCompare, lexer::RuleSetId::MySql);
        f->setObjectName(QLatin1String(name));
        return f;
    };
    fraMemoScript = frame("fraMemoScript");
    cxpacoCompare->addTab(fraMemoScript, QStringLiteral("&Source"));
    cxtrStatistics = new QTreeWidget(cxpacoCompare);
    cxtrStatistics->setObjectName(QStringLiteral("cxtrStatistics"));
    cxtrStatistics->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Operation"),
                                     QStringLiteral("SQL")});
    cxtrStatistics->setRootIsDecorated(false);
    cxtrStatistics->setSortingEnabled(false);
    cxtrStatistics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxpacoCompare->addTab(cxtrStatistics, QStringLiteral("Summary"));
    MemoLog = new QPlainTextEdit(cxpacoCompare);
    MemoLog->setObjectName(QStringLiteral("MemoLog"));
    MemoLog->setReadOnly(true);
    cxpacoCompare->addTab(MemoLog, QStringLiteral("&Log"));
    fraMemoSource = frame("fraMemoSource");
    cxpacoCompare->addTab(fraMemoSource, QStringLiteral("Source script"));
    fraMemoTarget = frame("fraMemoTarget");
    cxpacoCompare->addTab(fraMemoTarget, QStringLiteral("Target script"));

    auto log = [this](const QString &text) { logLine(text); };
    DBComparer.OnLogNextLine = log;
    DBComparer.OnErrorMessage = log;
}

void TformSchemaCompare::FormCreate()
{
    const QString folder = programFolder() + QLatin1Char('/');
    fiedScriptSource->setFileName(folder + QStringLiteral("dbsource.sql"));
    fiedScriptTarget->setFileName(folder + QStringLiteral("dbtarget.sql"));
    fiedResult->setFileName(folder + QStringLiteral("SynSQL") + coboDatabaseSource->currentText() + QStringLiteral(".sql"));
    fiedLog->setFileName(folder + QStringLiteral("Log.txt"));
    for (TframeecSQL *f : {fraMemoScript, fraMemoSource, fraMemoTarget})
        f->InitEditorCharset();
}

void TformSchemaCompare::logLine(const QString &text)
{
    MemoLog->appendPlainText(text);
    MemoLog->ensureCursorVisible();
}

PgConnection *TformSchemaCompare::connectionOf(const QComboBox *serverCombo) const
{
    return connectionOfServerBox(serverCombo, FSession, FSessionServer2.get());
}

void TformSchemaCompare::JvWizardCompareNextButtonClick()
{
    switch (JvWizardCompare->activePageIndex()) {
    case 0:
        nextOnMode();
        break;
    case 1:
        nextOnConnection();
        break;
    case 3:
        compare();
        break;
    default:
        break;
    }
}

void TformSchemaCompare::nextOnMode()
{
    WaitCursor wait;
    if (radiOnlineOnline->isChecked()) {
        grbodbSource->show();
        grbodbTarget->show();
        grboSourceFile->hide();
        grboTargetFile->hide();
        return;
    }
    if (radiOnlineOffline->isChecked()) {
        grbodbSource->show();
        grboTargetFile->show();
        grboSourceFile->hide();
        grbodbTarget->hide();
        coboServerSource->clear();
        coboServerSource->addItem(serverListItem(0, *FSession, false));
        coboServerSource->setCurrentIndex(0);
        fillSchemaBox(coboDatabaseSource, FSession);
    } else if (radiOfflineOffline->isChecked()) {
        grboSourceFile->show();
        grboTargetFile->show();
        grbodbSource->hide();
        grbodbTarget->hide();
    }
    JvWizardCompare->setActivePage(1);   // the connection page is skipped
}

void TformSchemaCompare::nextOnConnection()
{
    WaitCursor wait;
    openSecondServer(FSessionServer2, server2, *FSession, coboServerSource, coboDatabaseSource, coboServerTarget,
                     coboDatabaseTarget);
}

QVector<TDBObjectType> TformSchemaCompare::comparedTypes() const
{
    // an unticked kind is left out of both sides alike
    QVector<TDBObjectType> types;
    if (chkSequence->isChecked())
        types << dboSequence;
    if (chkTable->isChecked())
        types << dboTable << dboField;
    if (chkView->isChecked())
        types << dboView;
    if (chkIndx->isChecked())
        types << dboIndex;
    if (chkProc->isChecked())
        types << dboFunction << dboProcedure << dboDomain << dboType;
    if (chkTrigger->isChecked())
        types << dboTrigger;
    if (cjkpk->isChecked())
        types << dboPKey;
    if (chkforeign->isChecked())
        types << dboFKey;
    if (chkunk->isChecked())
        types << dboUnique;
    if (chkcheck->isChecked())
        types << dboCheck << dboConstraint;
    return types;
}

QString TformSchemaCompare::dumpToText(PgConnection *connection, const QString &schema, const QString &targetSchema) const
{
    PgDumper dump(*connection);
    dump.GenerateHeader = false;
    dump.Mode = dmSchema;
    dump.AddDrop = false;
    dump.CreateConstraints = cjkpk->isChecked() || chkforeign->isChecked() || chkunk->isChecked() || chkcheck->isChecked();
    TDumpObjects types;
    if (chkTable->isChecked())
        types |= doTables;
    if (chkView->isChecked())
        types |= doViews;
    if (chkIndx->isChecked())
        types |= doIndexes;
    if (chkSequence->isChecked())
        types |= doSequences;
    if (chkProc->isChecked())
        types |= doDomains | doLanguages | doStoredProcs | doTypes;
    if (chkTrigger->isChecked())
        types |= doTriggers;
    dump.ObjectTypes = types;
    dump.SchemaNames = {schema};
    dump.TargetSchema = targetSchema;
    return dump.Backup();
}

void TformSchemaCompare::compare()
{
    WaitCursor wait;
    MemoLog->clear();
    cxtrStatistics->clear();
    TPgScriptExtract PgScriptExtractSource, PgScriptExtractTarget;
    auto log = [this](const QString &text) { logLine(text); };
    for (TPgScriptExtract *e : {&PgScriptExtractSource, &PgScriptExtractTarget})
        e->OnLogNextLine = e->OnErrorMessage = e->OnDebugMessage = log;
    m_targetDumpConnection = nullptr;
    // nothing of an earlier run is compared again when a dump fails
    DBStructureSource.clear();
    DBStructureTarget.clear();
    bool dumped = true;
    QString targetSchema;

    if (radiOnlineOffline->isChecked()) {
        // the target script is read first: its schema is the one the source is written for
        PgScriptExtractTarget.ScriptFile = fiedScriptTarget->fileName();
        fraMemoTarget->loadFromFile(PgScriptExtractTarget.ScriptFile);
        PgScriptExtractTarget.ExtractFromFile(DBStructureTarget);
        targetSchema = keepComparedSchema(DBStructureTarget, coboDatabaseSource->currentText(), PgScriptExtractTarget.ScriptFile);
        fraMemoSource->SynecSQL->setText(dumpToText(FSession, coboDatabaseSource->currentText(), targetSchema));
        PgScriptExtractSource.ExtractFromText(fraMemoSource->SynecSQL->text(), DBStructureSource);
    } else if (radiOnlineOnline->isChecked()) {
        PgConnection *source = connectionOf(coboServerSource);
        m_targetDumpConnection = connectionOf(coboServerTarget);
        targetSchema = coboDatabaseTarget->currentText();
        try {
            fraMemoSource->SynecSQL->setText(dumpToText(source, coboDatabaseSource->currentText(), targetSchema));
            PgScriptExtractSource.ExtractFromText(fraMemoSource->SynecSQL->text(), DBStructureSource);
            fraMemoTarget->SynecSQL->setText(dumpToText(m_targetDumpConnection, targetSchema, QString()));
            PgScriptExtractTarget.ExtractFromText(fraMemoTarget->SynecSQL->text(), DBStructureTarget);
        } catch (const std::exception &e) {
            logLine(QString::fromUtf8(e.what()));
            dumped = false;
        }
    } else if (radiOfflineOffline->isChecked()) {
        PgScriptExtractSource.ScriptFile = fiedScriptSource->fileName();
        PgScriptExtractSource.ExtractFromFile(DBStructureSource);
        fraMemoSource->loadFromFile(PgScriptExtractSource.ScriptFile);
        const QStringList sourceSchemas = DBStructureSource.schemas();
        const QString sourceSchema = keepComparedSchema(DBStructureSource, QString(), PgScriptExtractSource.ScriptFile);
        PgScriptExtractTarget.ScriptFile = fiedScriptTarget->fileName();
        PgScriptExtractTarget.ExtractFromFile(DBStructureTarget);
        fraMemoTarget->loadFromFile(PgScriptExtractTarget.ScriptFile);
        targetSchema = keepComparedSchema(DBStructureTarget, sourceSchema, PgScriptExtractTarget.ScriptFile);
        readSourceInto(PgScriptExtractSource, sourceSchemas, sourceSchema, targetSchema);
    }
    DBComparer.ObjectTypes = comparedTypes();
    DBComparer.TargetSchema = targetSchema;
    DBComparer.CompareDatabases(DBStructureSource, DBStructureTarget);
    if (DBComparer.hasScriptExecutor()) {
        fraMemoScript->SynecSQL->setText(DBComparer.scriptLines().join(QLatin1Char('\n')));
        buildSummary();
    }
    // a script compared against a structure that could not be read is never applied
    chkApply->setEnabled(radiOnlineOnline->isChecked() && dumped);
    if (!dumped)
        chkApply->setChecked(false);
}

QString TformSchemaCompare::keepComparedSchema(TDBStructure &structure, const QString &preferred, const QString &fileName)
{
    const QString schema = chooseScriptSchema(structure.schemas(), preferred, fileName);
    const int leftOut = structure.keepSchema(schema);
    if (leftOut > 0)
        logLine(QStringLiteral("%1: %2 objects outside schema %3 are left out of the comparison")
                    .arg(fileName, QString::number(leftOut), quoteIdent(schema)));
    return schema;
}

void TformSchemaCompare::readSourceInto(TPgScriptExtract &extract, const QStringList &sourceSchemas,
                                        const QString &sourceSchema, const QString &targetSchema)
{
    if (sourceSchema == targetSchema)
        return;
    if (sourceSchemas.contains(targetSchema))
        throw ScriptReadError(QStringLiteral("The script %1 holds schema %2 besides %3: the two cannot be told apart "
                                             "once %3 is read as the target's %2.")
                                  .arg(extract.ScriptFile, quoteIdent(targetSchema), quoteIdent(sourceSchema))
                                  .toStdString());
    if (!sourceSchema.isEmpty()) {
        // the source script read again as if written for the target's schema
        extract.RenameFrom = sourceSchema;
        extract.RenameTo = targetSchema;
        extract.ExtractFromFile(DBStructureSource);
    }
    DBStructureSource.keepSchema(targetSchema);
}

void TformSchemaCompare::buildSummary()
{
    cxtrStatistics->clear();
    for (const TScriptStatement &s : DBComparer.statements()) {
        const QString type = objectTypeWord(s.objectType);
        if (type.isEmpty())
            continue;
        new QTreeWidgetItem(cxtrStatistics, {s.objectName, type, operationWord(s.operation), s.lines.join(QLatin1Char('\n'))});
    }
    // names, types and operations whole; the statement's text takes the rest
    for (int c = 0; c + 1 < cxtrStatistics->columnCount(); ++c)
        cxtrStatistics->resizeColumnToContents(c);
}

void TformSchemaCompare::JvWizardCompareFinishButtonClick()
{
    {
        WaitCursor wait;
        const QString script = fraMemoScript->SynecSQL->text();
        if (chksaveResult->isChecked()) {
            writeFileAtomically(fiedResult->fileName(), script.toUtf8(), false);
            writeFileAtomically(fiedLog->fileName(), MemoLog->toPlainText().toUtf8(), false);
        }
        if (chkCopyClbrd->isChecked())
            QApplication::clipboard()->setText(script);
        int applied = -1;
        if (chkApply->isChecked() && chkApply->isEnabled()) {
            try {
                applied = applyScriptInTransaction(m_targetDumpConnection ? *m_targetDumpConnection : *FSession, script);
            } catch (const std::exception &e) {
                showMessage(QStringLiteral("The script was not applied; nothing changed on the target.\n\n") +
                            QString::fromUtf8(e.what()));
            }
        }
        if (applied >= 0 || !chkApply->isChecked() || !chkApply->isEnabled())
            showMessage(finishReport(chksaveResult->isChecked() ? fiedResult->fileName() : QString(),
                                     fiedLog->fileName(), chkCopyClbrd->isChecked(), applied));
    }
    accept();
}

} // namespace qv
