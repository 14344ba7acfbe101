/*
 * Drives a five-page wizard that compares two schemas, each side a live connection or a SQL script
 * file, and produces a synchronization script. Next on the options page builds a SchemaCompareJob
 * and runs it on m_tool, whose progress and log signals update the window while it runs. When a
 * run ends, runEnded uses m_step to pick the comparison or apply handler. The result page shows
 * the script, both sides and a summary. Finish saves and copies the script and, for online to
 * online, applies it in one transaction through a second run.
 */
#include "frmschemacompare.h"
#include "schemacomparejob.h"
#include "tooldialogs.h"

#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "editor/fraecsql.h"
#include "platform/db/pgconnection.h"
#include "platform/store/atomicfile.h"
#include "platform/store/programfolder.h"
#include "platform/ui/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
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

QProgressBar *progressBar(QWidget *parent, const char *name)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setRange(0, 1);
    bar->setValue(0);
    bar->hide();   // shown while its step runs
    return bar;
}

} // namespace

TformSchemaCompare::TformSchemaCompare(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("formSchemaCompare"));
    setWindowTitle(QString());
    resize(788, 456);
    JvWizardCompare = addWizard(this, QStringLiteral("JvWizardCompare"));
    m_server2Opener = new TSecondServerOpener(this);
    // These connections are made once for the window's lifetime and serve the comparison and the
    // apply alike.
    connect(m_tool.run(), &PgToolRun::progress, this, &TformSchemaCompare::showProgress);
    connect(m_tool.run(), &PgToolRun::logLine, this, &TformSchemaCompare::logLine);
    // The pages must exist before FormCreate, which writes into the file edits and editors they
    // hold.
    buildPages();
    // compare and nextOnConnection throw WizardAbort from these callbacks and change the page
    // themselves when their work ends.
    JvWizardCompare->OnNext = [this] { JvWizardCompareNextButtonClick(); };
    JvWizardCompare->OnFinish = [this] { JvWizardCompareFinishButtonClick(); };
    JvWizardCompare->setActivePage(0);
    FormCreate();
}

void TformSchemaCompare::buildPages()
{
    // 0: the mode
    auto *p0 = JvWizardCompare->addPage(new TWizardPage(QStringLiteral("Schema synchronization wizard"),
                                                        QStringLiteral("Select the schema synchronization type")));
    auto *l0 = new QVBoxLayout(p0);
    // The three radios share page 0 as parent and so exclude each other. None is checked at the
    // start.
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
    // Page 2 holds a server group and a file group for each side; nextOnMode shows one of each
    // pair to fit the chosen mode.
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
    auto *v3 = new QVBoxLayout(p3);
    auto *l3 = new QHBoxLayout;
    v3->addLayout(l3, 1);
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
    // the comparison's step and progress while it runs
    lblCompareStep = new QLabel(p3);
    lblCompareStep->setObjectName(QStringLiteral("lblCompareStep"));
    prgrbarCompare = progressBar(p3, "prgrbarCompare");
    v3->addWidget(lblCompareStep);
    v3->addWidget(prgrbarCompare);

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
                                     QStringLiteral("Caution"), QStringLiteral("SQL")});
    cxtrStatistics->setRootIsDecorated(false);
    // Sorting is off, so rows stay in the order of the job's statements.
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
    // The apply label and bar stay hidden until startRun begins an apply.
    lblApplyStep = new QLabel(QStringLiteral("Applying the script to the target..."), p4);
    lblApplyStep->setObjectName(QStringLiteral("lblApplyStep"));
    lblApplyStep->hide();
    prgrbarApply = progressBar(p4, "prgrbarApply");
    l4->addWidget(lblApplyStep);
    l4->addWidget(prgrbarApply);
}

void TformSchemaCompare::FormCreate()
{
    const QString folder = programFolder() + QLatin1Char('/');
    fiedScriptSource->setFileName(folder + QStringLiteral("dbsource.sql"));
    fiedScriptTarget->setFileName(folder + QStringLiteral("dbtarget.sql"));
    // The result name uses the source schema combo's text as it is when FormCreate runs; choosing
    // another schema later does not rename the file.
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
    // The switch goes by page index, so the page order in buildPages matters. Pages 2 and 4 have
    // no handler here.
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
    // Online to online needs the second connection, so this branch returns without moving the
    // page, unlike the other two modes.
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
        // With a script as target, the source can only be the main session: its server combo holds
        // that one entry, and its schema combo holds the session's schemas.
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
    // The widgets from runLockedWidgets are handed to the opener while it connects. On success,
    // the callback moves to page 2.
    m_server2Opener->start(FSessionServer2, server2, *FSession, coboServerSource, coboDatabaseSource, coboServerTarget,
                           coboDatabaseTarget, runLockedWidgets(), [this] { JvWizardCompare->setActivePage(2); });
    throw WizardAbort();   // the page changes when the second server has been reached
}

std::shared_ptr<SchemaCompareJob> TformSchemaCompare::comparisonJob()
{
    auto job = std::make_shared<SchemaCompareJob>();
    // An online side carries copyOfConnection of the chosen server's connection and the chosen
    // schema; a file side carries only the script path. With no radio ticked, the job keeps its
    // default mode and sides.
    auto online = [this](const QComboBox *serverCombo, const QComboBox *schemaCombo) {
        return SchemaCompareSide{copyOfConnection(*connectionOf(serverCombo)), schemaCombo->currentText(), QString()};
    };
    auto offline = [](const TFileEdit *file) { return SchemaCompareSide{std::nullopt, QString(), file->fileName()}; };
    if (radiOnlineOffline->isChecked()) {
        job->mode = SchemaCompareMode::OnlineToOffline;
        // The source uses the main session directly, which matches the single entry nextOnMode put
        // in the source server combo.
        job->source = {copyOfConnection(*FSession), coboDatabaseSource->currentText(), QString()};
        job->target = offline(fiedScriptTarget);
    } else if (radiOnlineOnline->isChecked()) {
        job->mode = SchemaCompareMode::OnlineToOnline;
        job->source = online(coboServerSource, coboDatabaseSource);
        job->target = online(coboServerTarget, coboDatabaseTarget);
    } else if (radiOfflineOffline->isChecked()) {
        job->mode = SchemaCompareMode::OfflineToOffline;
        job->source = offline(fiedScriptSource);
        job->target = offline(fiedScriptTarget);
    }
    chooseKinds(*job);
    return job;
}

void TformSchemaCompare::chooseKinds(SchemaCompareJob &job) const
{
    // an unticked kind is left out of both sides alike
    QVector<TDBObjectType> &types = job.comparedTypes;
    // Each ticked kind adds object types to compare and, where one exists, a dump flag for reading
    // a live side. Example: with only Table and Primary key ticked, the types are table, field and
    // primary key, the dump flags are doTables alone, and dumpConstraints is true.
    TDumpObjects dumped;
    if (chkSequence->isChecked()) {
        types << dboSequence;
        dumped |= doSequences;
    }
    if (chkTable->isChecked()) {
        types << dboTable << dboField;
        dumped |= doTables;
    }
    if (chkView->isChecked()) {
        types << dboView;
        dumped |= doViews;
    }
    if (chkIndx->isChecked()) {
        types << dboIndex;
        dumped |= doIndexes;
    }
    if (chkProc->isChecked()) {
        // Stored procedures brings functions, procedures, domains and types together, and also
        // dumps languages.
        types << dboFunction << dboProcedure << dboDomain << dboType;
        dumped |= doDomains | doLanguages | doStoredProcs | doTypes;
    }
    if (chkTrigger->isChecked()) {
        types << dboTrigger;
        dumped |= doTriggers;
    }
    if (cjkpk->isChecked())
        types << dboPKey;
    if (chkforeign->isChecked())
        types << dboFKey;
    if (chkunk->isChecked())
        types << dboUnique;
    if (chkcheck->isChecked())
        types << dboCheck << dboConstraint;
    job.dumpObjects = dumped;
    // The constraint kinds have no dump flag of their own; ticking any of the four turns
    // constraint dumping on.
    job.dumpConstraints = cjkpk->isChecked() || chkforeign->isChecked() || chkunk->isChecked() || chkcheck->isChecked();
}

void TformSchemaCompare::compare()
{
    MemoLog->clear();
    cxtrStatistics->clear();
    // the last comparison's script is gone: until this one succeeds there is none to save or apply
    fraMemoScript->SynecSQL->setText(QString());
    m_scriptReady = false;
    m_comparison = comparisonJob();
    // The apply target is cleared each time and set only for online to online, where the target is
    // a connection. Without it, comparisonEnded and Finish never apply.
    m_applyTarget.reset();
    if (m_comparison->mode == SchemaCompareMode::OnlineToOnline)
        m_applyTarget = m_comparison->target.connection;
    // The lambda holds its own shared pointer to the job, so the job lives while the run uses it.
    // Its results are read back through m_comparison once the run ends.
    startRun(Step::Comparing, [job = m_comparison](PgToolJob &run) { job->run(run); });
    throw WizardAbort();   // the page changes when the comparison has ended
}

void TformSchemaCompare::startRun(Step step, PgToolRun::Work work)
{
    m_tool.start(std::move(work));
    // The step must be set before the closing showProgress call, which shows nothing unless the
    // step is Comparing.
    m_step = step;
    QProgressBar *bar = step == Step::Comparing ? prgrbarCompare : prgrbarApply;
    if (step == Step::Comparing) {
        bar->setRange(0, int(kSchemaCompareSteps));
    } else {
        bar->setRange(0, 0);   // the apply tells no progress: a busy bar
        lblApplyStep->show();
    }
    bar->setValue(0);
    bar->show();
    // Both read counters restart at 0, so the label first reads "Reading: the source 0%, the
    // target 0%...". For an apply, the closing call returns at once.
    m_sourceRead = m_targetRead = 0;
    showProgress(kSchemaCompareChannel, 0, kSchemaCompareSteps);
}

QList<QWidget *> TformSchemaCompare::runLockedWidgets() const
{
    // Every wizard button is locked, together with every option that shapes the job or the finish.
    QList<QWidget *> locked{JvWizardCompare->btnStart, JvWizardCompare->btnLast,  JvWizardCompare->btnBack,
                            JvWizardCompare->btnNext,  JvWizardCompare->btnFinish, chkApply,
                            chksaveResult,             chkCopyClbrd,               fiedResult,
                            fiedLog};
    for (QCheckBox *box : {chkTable, chkView, chkIndx, chkSequence, chkProc, chkTrigger, cjkpk, chkforeign, chkunk, chkcheck})
        locked << box;
    return locked;
}

void TformSchemaCompare::showProgress(int channel, qint64 done, qint64 total)
{
    if (m_step != Step::Comparing)
        return;
    // The source and target channels carry the percent read so far. The overall channel moves the
    // bar, and its total replaces the range. Any other channel only refreshes the label.
    if (channel == kSchemaCompareSourceChannel)
        m_sourceRead = int(done);
    else if (channel == kSchemaCompareTargetChannel)
        m_targetRead = int(done);
    else if (channel == kSchemaCompareChannel) {
        prgrbarCompare->setRange(0, int(total));
        prgrbarCompare->setValue(int(done));
    }
    // the two sides may be read at the same time and end in either order
    const auto side = [](const char *name, int percent) {
        return percent >= 100 ? QStringLiteral("the %1 read").arg(QLatin1String(name))
                              : QStringLiteral("the %1 %2%").arg(QLatin1String(name), QString::number(percent));
    };
    // Example: a source at 100 and a target at 40 read "Reading: the source read, the target
    // 40%..."; once both reach 100, the label reads "Comparing...".
    lblCompareStep->setText(m_sourceRead >= 100 && m_targetRead >= 100
                                ? QStringLiteral("Comparing...")
                                : QStringLiteral("Reading: ") + side("source", m_sourceRead) + QStringLiteral(", ") +
                                      side("target", m_targetRead) + QStringLiteral("..."));
}

void TformSchemaCompare::runEnded(PgToolRun::Outcome outcome, const QString &failure)
{
    // The indicators of both steps are reset, whichever step ended.
    prgrbarCompare->hide();
    prgrbarApply->hide();
    lblApplyStep->hide();
    lblCompareStep->clear();
    // m_step becomes Idle before the handlers run, so progress arriving afterwards is ignored, and
    // a handler may start a new run that sets its own step.
    const Step step = std::exchange(m_step, Step::Idle);
    if (step == Step::Comparing)
        comparisonEnded(outcome, failure);
    else if (step == Step::Applying)
        applyEnded(outcome, failure);
}

void TformSchemaCompare::comparisonEnded(PgToolRun::Outcome outcome, const QString &failure)
{
    // a script compared against a structure that could not be read is never applied
    const bool applicable = outcome == PgToolRun::Outcome::Succeeded && m_applyTarget && m_comparison->readWhole;
    // Apply is offered only after a successful online-to-online comparison with both sides read
    // whole; otherwise the box is disabled and unticked.
    chkApply->setEnabled(applicable);
    if (!applicable)
        chkApply->setChecked(false);
    // A cancelled or failed comparison leaves the wizard on the options page, with m_scriptReady
    // still false from compare.
    if (outcome == PgToolRun::Outcome::Cancelled) {
        const QString text = QStringLiteral("The comparison was cancelled.");
        logLine(text);
        showMessage(text);
        return;
    }
    if (outcome == PgToolRun::Outcome::Failed) {
        ShowErrorDialog(failure);
        return;
    }
    try {
        showComparison(*m_comparison);
    } catch (const std::exception &e) {
        fraMemoScript->SynecSQL->setText(QString());
        cxtrStatistics->clear();
        chkApply->setEnabled(false);
        chkApply->setChecked(false);
        ShowErrorDialog(QString::fromUtf8(e.what()));   // a script that cannot be shown keeps the page
        return;
    }
    // The script counts as ready even when a side was not read whole. Finish can then save or copy
    // the empty script, while apply stays disabled.
    m_scriptReady = true;
    JvWizardCompare->showPage(4);
    if (!m_comparison->readWhole)
        ShowErrorDialog(m_comparison->readFailure + QStringLiteral("\nNothing was compared: the script is empty."));
}

void TformSchemaCompare::showComparison(const SchemaCompareJob &job)
{
    // A live side shows the text dumped during the run; a file side is shown by loading its script
    // file again.
    auto show = [](TframeecSQL *frame, const SchemaCompareSide &side, const QString &dump) {
        if (side.connection)
            frame->SynecSQL->setText(dump);
        else
            frame->loadFromFile(side.scriptFile);
    };
    // None is the mode left when no radio was ticked; then only the script and summary are shown.
    if (job.mode != SchemaCompareMode::None) {
        show(fraMemoSource, job.source, job.sourceDump);
        show(fraMemoTarget, job.target, job.targetDump);
    }
    fraMemoScript->SynecSQL->setText(job.scriptLines.join(QLatin1Char('\n')));
    buildSummary(job);
}

void TformSchemaCompare::buildSummary(const SchemaCompareJob &job)
{
    cxtrStatistics->clear();
    for (const TScriptStatement &s : job.statements) {
        QString type = objectTypeWord(s.objectType);
        // a statement that may fail or change values is shown whatever its kind
        if (type.isEmpty() && !s.caution.isEmpty())
            type = s.objectType == dboDomain ? QStringLiteral("DOMAIN") : QStringLiteral("TYPE");
        // Statements with no type word and no caution are left out of the summary. A caution
        // appears as text and also as the icon and tooltip of column 3.
        if (type.isEmpty())
            continue;
        auto *item = new QTreeWidgetItem(cxtrStatistics, {s.objectName, type, operationWord(s.operation), s.caution,
                                                          s.lines.join(QLatin1Char('\n'))});
        if (!s.caution.isEmpty()) {
            item->setIcon(3, style()->standardIcon(QStyle::SP_MessageBoxWarning));
            item->setToolTip(3, s.caution);
        }
    }
    // names, types and operations whole; the statement's text takes the rest
    for (int c = 0; c + 1 < cxtrStatistics->columnCount(); ++c)
        cxtrStatistics->resizeColumnToContents(c);
}

void TformSchemaCompare::JvWizardCompareFinishButtonClick()
{
    // Finish is ignored while a step runs; the Finish button is also among the locked widgets.
    if (m_tool.isRunning())
        return;
    if (!m_scriptReady) {
        // no comparison succeeded since the window opened or since the last one was refused
        m_savedResult.clear();
        showMessage(QStringLiteral("There is no script: no comparison has succeeded. Nothing was saved, copied or applied."));
        accept();
        return;
    }
    const QString script = fraMemoScript->SynecSQL->text();
    {
        WaitCursor wait;
        if (chksaveResult->isChecked()) {
            // The result and log are written only when Save the results is ticked, each through
            // writeFileAtomically. If either write throws, the handler stops here, and nothing is
            // applied or accepted.
            writeFileAtomically(fiedResult->fileName(), script.toUtf8(), false);
            writeFileAtomically(fiedLog->fileName(), MemoLog->toPlainText().toUtf8(), false);
        }
        if (chkCopyClbrd->isChecked())
            QApplication::clipboard()->setText(script);
    }
    // m_savedResult names the result file only when it was saved; applyEnded reads it again for
    // its report.
    m_savedResult = chksaveResult->isChecked() ? fiedResult->fileName() : QString();
    // Applying needs the box ticked and still enabled, plus a target. Otherwise the report gets -1
    // for no applied count and the dialog closes.
    if (!(chkApply->isChecked() && chkApply->isEnabled() && m_applyTarget)) {
        showMessage(finishReport(m_savedResult, fiedLog->fileName(), chkCopyClbrd->isChecked(), -1));
        accept();
        return;
    }
    // the script runs on a connection of the run's own to the target: one transaction,
    // rolled back whole when it fails or is cancelled
    m_applied = std::make_shared<int>(-1);
    // the comparison's own script is counted as its log counts it (the settings around it
    // aside); a script the user edited, by the statements that ran
    const int counted = script == m_comparison->scriptLines.join(QLatin1Char('\n')) ? m_comparison->scriptStatements : -1;
    // The target and the script are captured by value, so edits in the editor after Finish do not
    // reach the run.
    startRun(Step::Applying, [target = *m_applyTarget, script, counted, applied = m_applied](PgToolJob &job) {
        const int executed = applyScriptInTransaction(job.connect(target), script);
        *applied = counted >= 0 ? counted : executed;
    });
}

void TformSchemaCompare::applyEnded(PgToolRun::Outcome outcome, const QString &failure)
{
    if (outcome == PgToolRun::Outcome::Cancelled) {
        showMessage(QStringLiteral("The apply was cancelled: the target was left as it was."));
        return;   // the window stays: the script may be saved, copied or applied again
    }
    if (outcome == PgToolRun::Outcome::Failed)
        showMessage(QStringLiteral("The script was not applied; nothing changed on the target.\n\n") + failure);
    else
        showMessage(finishReport(m_savedResult, fiedLog->fileName(), chkCopyClbrd->isChecked(), *m_applied));
    accept();
}

void TformSchemaCompare::reject()
{
    if (m_tool.cancel())
        return;   // Cancel while a step runs stops the step; the window stays
    if (m_server2Opener->cancel())
        return;   // Cancel while the second server is reached stops that; the window stays
    QDialog::reject();
}

void TformSchemaCompare::closeEvent(QCloseEvent *event)
{
    m_server2Opener->cancel();   // a run going on is cancelled first and closes the window once ended
    // With the step set to Idle, a run that ends after the window has closed reaches neither end
    // handler.
    m_step = Step::Idle;
    QDialog::closeEvent(event);
}

} // namespace qv
