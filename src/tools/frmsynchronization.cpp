/*
 * Runs a four-page wizard that compares the rows of paired tables in two schemas and builds the
 * script that brings the target's data in line with the source. Page 0 reaches a second server
 * through TSecondServerOpener, page 1 picks each side's server and schema, page 2 pairs the
 * tables, and page 3 shows the script, a summary for each pair and a log. The comparison, and
 * Finish's save, copy and apply, each run as work on m_tool, and m_step tells runEnded which of
 * the two has ended. Next handlers that must wait or refuse throw WizardAbort so the wizard keeps
 * its page.
 */
#include "frmsynchronization.h"
#include "tooldialogs.h"

#include "catalog/catalogaccess.h"
#include "catalog/querytier.h"
#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "datasyncjob.h"
#include "editor/fraecsql.h"
#include "platform/db/pgscript.h"
#include "scriptspool.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "platform/store/atomicfile.h"
#include "platform/store/programfolder.h"
#include "platform/ui/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QSaveFile>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace qv {

namespace {

// The table statement: the ordinary tables of a schema by name.
const QString kTablesSql = QStringLiteral(
    "SELECT DISTINCT c.relname AS name\r\n"
    "FROM pg_class c LEFT OUTER JOIN pg_user u ON u.usesysid = c.relowner LEFT OUTER JOIN\r\n"
    "pg_description ds ON ds.objoid = c.oid  AND ds.objsubid = 0 LEFT OUTER JOIN\r\n"
    "pg_tablespace ts ON ts.oid = c.reltablespace INNER JOIN\r\n"
    "pg_namespace n ON c.relnamespace = n.oid LEFT OUTER JOIN\r\n"
    "pg_constraint t ON t.confrelid = c.oid\r\n"
    "WHERE c.relkind = 'r' \r\n"
    "and n.nspname =:schema  ORDER BY c.relname");

// The cells of the pair list are chosen from fixed lists of table names.
class TableComboDelegate : public QStyledItemDelegate {
public:
    // The function maps a column to its choices: column 0 gets the source table names and column 1
    // the target names, as set in buildPages.
    TableComboDelegate(std::function<QStringList(int)> items, QObject *parent)
        : QStyledItemDelegate(parent), m_items(std::move(items))
    {
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *box = new QComboBox(parent);
        // The leading empty entry lets a cell be cleared; comparePairs skips any row whose source
        // cell is empty.
        box->addItem(QString());
        box->addItems(m_items(index.column()));
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        // findText gives -1 for text that is not in the list, so such a cell opens on the empty
        // entry instead of on no selection.
        box->setCurrentIndex(std::max(0, box->findText(index.data().toString())));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }

private:
    std::function<QStringList(int)> m_items;
};

QRadioButton *radio(QWidget *parent, QLayout *layout, const char *name, const QString &caption, bool on)
{
    auto *r = new QRadioButton(caption, parent);
    r->setObjectName(QLatin1String(name));
    r->setChecked(on);
    layout->addWidget(r);
    return r;
}

// Adds a named, centred bar as a form row, starting at 0; showProgress sets its range later.
QProgressBar *progressBar(QWidget *parent, QFormLayout *form, const char *name, const QString &caption)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setTextVisible(true);
    bar->setAlignment(Qt::AlignCenter);
    bar->setValue(0);
    form->addRow(caption, bar);
    return bar;
}

// A spooled script written whole to `path` (or not at all); throws FileError.
void saveSpool(ScriptSpool &script, const QString &path)
{
    QSaveFile file(path);
    // The checks short-circuit: a failed open skips the copy, and a failed copy skips the commit.
    if (!file.open(QIODevice::WriteOnly) || !script.copyTo(file) || !file.commit())
        throw FileError(QStringLiteral("The script could not be saved to %1: %2").arg(path, file.errorString()).toStdString());
}

} // namespace

TformSynchronization::TformSynchronization(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("formSynchronization"));
    setWindowTitle(QStringLiteral("Database synchronization wizard"));
    resize(788, 455);
    JvWizard = addWizard(this, QStringLiteral("JvWizard"));
    m_server2Opener = new TSecondServerOpener(this);
    connect(m_tool.run(), &PgToolRun::progress, this, &TformSynchronization::showProgress);
    connect(m_tool.run(), &PgToolRun::logLine, this, &TformSynchronization::logLine);
    buildPages();
    JvWizard->OnNext = [this] { JvWizardNextButtonClick(); };
    JvWizard->OnBack = [this] { JvWizardBackButtonClick(); };
    JvWizard->OnFinish = [this] { JvWizardFinishButtonClick(); };
    JvWizard->setActivePage(0);
    FormCreate();
}

// Builds the pages in the order whose indexes the Next, Back and Finish handlers test: 0
// connection, 1 source and target, 2 table pairs, 3 result.
void TformSynchronization::buildPages()
{
    // 0: the second connection
    auto *p0 = JvWizard->addPage(new TWizardPage(QStringLiteral("Data synchronization wizard"),
                                                 QStringLiteral("Synchronization  server source"), wbNext | wbCancel));
    server2.create(p0, QStringLiteral("eddatabase"));

    // 1: source and target
    auto *p1 = JvWizard->addPage(new TWizardPage(QStringLiteral("Source and target"),
                                                 QStringLiteral("Define the source and target servers")));
    auto *l1 = new QVBoxLayout(p1);
    // Builds one side's group and assigns the new widgets to the member pointers passed by
    // reference; each side's version choice starts on 8x.
    auto side = [&](const QString &caption, QComboBox *&server, const char *serverName, QComboBox *&schema,
                    const char *schemaName, QRadioButton *&v8, const char *v8Name, QRadioButton *&v7, const char *v7Name) {
        auto *g = new QGroupBox(caption, p1);
        auto *form = new QFormLayout(g);
        server = addComboRow(g, form, serverName, QStringLiteral("Server "));
        schema = addComboRow(g, form, schemaName, QStringLiteral("Schema"));
        auto *versions = new QGroupBox(QStringLiteral("Server version"), g);
        auto *vl = new QHBoxLayout(versions);
        v8 = radio(versions, vl, v8Name, QStringLiteral("8x"), true);
        v7 = radio(versions, vl, v7Name, QStringLiteral("7x"), false);
        form->addRow(versions);
        l1->addWidget(g);
    };
    side(QStringLiteral("Source"), coboServerSource, "coboServerSource", coboDatabaseSource, "coboDatabaseSource",
         cxradiserver8, "cxradiserver8", cxradiserver7, "cxradiserver7");
    side(QStringLiteral("Target"), coboServerTarget, "coboServerTarget", coboDatabaseTarget, "coboDatabaseTarget",
         cxradiTargetserver8, "cxradiTargetserver8", cxradiTargetserver7, "cxradiTargetserver7");
    cxGroupOptions = new QGroupBox(QStringLiteral("Options"), p1);
    cxGroupOptions->setObjectName(QStringLiteral("cxGroupOptions"));
    auto *ol = new QVBoxLayout(cxGroupOptions);
    // Checked by default, so moving on to page 2 pairs the tables that have the same name.
    chkAutoSelect = addCheckBox(cxGroupOptions, ol, "chkAutoSelect", QStringLiteral("Auto select tables"), true);
    l1->addWidget(cxGroupOptions);
    l1->addStretch(1);
    // picking another server shows that server's schemas
    for (auto [server, schema] : {std::pair{coboServerSource, coboDatabaseSource}, std::pair{coboServerTarget, coboDatabaseTarget}})
        connect(server, &QComboBox::activated, this, [this, server = server, schema = schema] {
            // The pair is copied into init-captures because a lambda cannot capture a structured
            // binding before C++20. Each server box then refills its own side's schema box from
            // the connection that connectionOf maps the chosen entry to.
            guarded([&] { fillSchemaBox(schema, connectionOf(server)); });
        });

    // 2: the pairs of tables
    auto *p2 = JvWizard->addPage(new TWizardPage(QStringLiteral("Tables synchronization"),
                                                 QStringLiteral("Choose the tables to data synchronization")));
    auto *l2 = new QVBoxLayout(p2);
    cxtrTables = new QTreeWidget(p2);
    cxtrTables->setObjectName(QStringLiteral("cxtrTables"));
    cxtrTables->setHeaderLabels({QStringLiteral("Tables Source"), QStringLiteral("Tables Target")});
    cxtrTables->header()->setSectionResizeMode(QHeaderView::Stretch);   // two halves, both captions whole
    cxtrTables->setRootIsDecorated(false);
    cxtrTables->setSortingEnabled(false);
    // Any edit trigger opens the delegate's combo, so a single click on a cell is enough to choose
    // a table.
    cxtrTables->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // The lambda reads m_sourceItems and m_targetItems at each edit, so the lists that
    // nextOnSourceAndTarget refreshes are used without making a new delegate.
    cxtrTables->setItemDelegate(new TableComboDelegate(
        [this](int column) { return column == 0 ? m_sourceItems : m_targetItems; }, cxtrTables));
    l2->addWidget(cxtrTables, 1);
    auto *bars = new QFormLayout;
    l2->addLayout(bars);
    prgrbarSource = progressBar(p2, bars, "prgrbarSource", QStringLiteral("Source process"));
    prgrbarTarget = progressBar(p2, bars, "prgrbarTarget", QStringLiteral("Target process"));

    // 3: the result
    auto *p3 = JvWizard->addPage(new TWizardPage(QStringLiteral("Synchronization SQL"),
                                                 QStringLiteral("result of the synchronization process"),
                                                 wbBack | wbFinish | wbCancel));
    auto *l3 = new QVBoxLayout(p3);
    auto *checks = new QHBoxLayout;
    l3->addLayout(checks);
    chkApply = addCheckBox(p3, checks, "chkApply", QStringLiteral("Apply immediately"), false);
    chksaveResult = addCheckBox(p3, checks, "chksaveResult", QStringLiteral("Save the results"), false);
    chkCopyClbrd = addCheckBox(p3, checks, "chkCopyClbrd", QStringLiteral("Copy to clipboard"), false);
    auto *files = new QFormLayout;
    l3->addLayout(files);
    fiedResult = new TFileEdit(QStringLiteral("fiedResult"), kSqlFileFilter, true, p3);
    fiedLog = new TFileEdit(QStringLiteral("fiedLog"), kTextFileFilter, true, p3);
    files->addRow(QStringLiteral("Result file"), fiedResult);
    files->addRow(QStringLiteral("Log file"), fiedLog);
    // The tabs, in order: the script preview, the summary for each pair, and the log fed by
    // logLine.
    resultTabs = new QTabWidget(p3);
    resultTabs->setTabPosition(QTabWidget::South);
    l3->addWidget(resultTabs, 1);
    fraSourceSQL = new TframeecSQL(resultTabs, lexer::RuleSetId::MySql);
    fraSourceSQL->setObjectName(QStringLiteral("fraSourceSQL"));
    resultTabs->addTab(fraSourceSQL, QStringLiteral("&Source"));
    cxtrStatistics = new QTreeWidget(resultTabs);
    cxtrStatistics->setObjectName(QStringLiteral("cxtrStatistics"));
    cxtrStatistics->setHeaderLabels({QStringLiteral("Table name"), QStringLiteral("Insert"), QStringLiteral("Delete"),
                                     QStringLiteral("Update")});
    cxtrStatistics->setRootIsDecorated(false);
    cxtrStatistics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultTabs->addTab(cxtrStatistics, QStringLiteral("Summary"));
    fraLogSQL = new TframeecSQL(resultTabs, lexer::RuleSetId::MySql);
    fraLogSQL->setObjectName(QStringLiteral("fraLogSQL"));
    resultTabs->addTab(fraLogSQL, QStringLiteral("&Log"));
    auto *applyBar = new QFormLayout;
    l3->addLayout(applyBar);
    prgrbarApply = progressBar(p3, applyBar, "prgrbarApply", QStringLiteral("Applied"));
}

// Needs fraSourceSQL, so the constructor calls it only after buildPages.
void TformSynchronization::FormCreate() { fraSourceSQL->InitEditorCharset(); }

void TformSynchronization::showProgress(int channel, qint64 done, qint64 total)
{
    // Any channel other than the two row channels drives page 3's apply bar.
    QProgressBar *bar = channel == kSourceRowsChannel   ? prgrbarSource
                        : channel == kTargetRowsChannel ? prgrbarTarget
                                                        : prgrbarApply;
    // the bar counts in thousandths: a row count may pass what an int holds
    bar->setMaximum(1000);
    // For example, 250 of 1000 rows gives 250; 3,000,000,000 of 6,000,000,000 gives 500 without
    // overflowing an int; a done count past the total is clamped to 1000; a zero total shows 0.
    bar->setValue(total > 0 ? int(std::min<qint64>(done, total) * 1000 / total) : 0);
}

void TformSynchronization::logLine(const QString &text)
{
    QsciScintilla *memo = fraLogSQL->SynecSQL;
    // A newline is added only between lines, so the first line has no blank line above it. Moving
    // the cursor to the last line then scrolls the newest line into view.
    memo->append((memo->text().isEmpty() ? QString() : QStringLiteral("\n")) + text);
    memo->setCursorPosition(memo->lines() - 1, 0);
    memo->ensureCursorVisible();
}

PgConnection *TformSynchronization::connectionOf(const QComboBox *serverCombo) const
{
    // Picks FSession or the second server's connection, according to the entry chosen in the
    // server box.
    return connectionOfServerBox(serverCombo, FSession, FSessionServer2.get());
}

void TformSynchronization::JvWizardNextButtonClick()
{
    // Dispatches on the page shown. A handler that throws WizardAbort keeps the wizard on that
    // page, and Next on page 3 does nothing.
    switch (JvWizard->activePageIndex()) {
    case 0:
        nextOnConnection();
        break;
    case 1:
        nextOnSourceAndTarget();
        break;
    case 2:
        comparePairs();
        break;
    default:
        break;
    }
}

void TformSynchronization::JvWizardBackButtonClick()
{
    // Only leaving the result page clears the bars, so a new pass through pages 1 and 2 starts
    // from empty bars.
    if (JvWizard->activePageIndex() == 3) {
        for (QProgressBar *bar : {prgrbarSource, prgrbarTarget, prgrbarApply})
            bar->setValue(0);
    }
}

void TformSynchronization::nextOnConnection()
{
    // When chkUseConnection is unchecked, the four fields are checked in this order, and the first
    // empty one stops the move with its message.
    if (!server2.chkUseConnection->isChecked()) {
        const std::pair<QLineEdit *, const char *> required[] = {{server2.edUsername, "Missing username"},
                                                                 {server2.edPassword, "Missing password"},
                                                                 {server2.edServer, "Missing server"},
                                                                 {server2.edPort, "Missing port"}};
        for (const auto &[edit, message] : required)
            if (edit->text().isEmpty()) {
                ShowErrorDialog(QLatin1String(message));
                throw WizardAbort();
            }
    }
    // The opener fills FSessionServer2 and the four boxes, is given the run-locked widgets, and
    // moves to page 1 from its callback.
    m_server2Opener->start(FSessionServer2, server2, *FSession, coboServerSource, coboDatabaseSource, coboServerTarget,
                           coboDatabaseTarget, runLockedWidgets(), [this] { JvWizard->setActivePage(1); });
    throw WizardAbort();   // the page changes when the second server has been reached
}

QStringList TformSynchronization::tableNames(PgConnection *connection, const QString &schema)
{
    // The connection's schema is set before the query, and the statement also binds the schema as
    // :schema.
    connection->setSchema(schema);
    auto query = OpenQueryParamOn(kTablesSql, QStringLiteral("schema"), schema, false, connection);
    if (!query->isOpen())
        throw WizardAbort();   // the query tier has shown its message
    QStringList names;
    // The names arrive in relname order, from the statement's ORDER BY.
    for (query->first(); !query->eof(); query->next())
        names << query->fieldByName(QStringLiteral("name"));
    return names;
}

void TformSynchronization::nextOnSourceAndTarget()
{
    // The cursor waits while both sides' table lists are read on the window's thread.
    WaitCursor wait;
    prgrbarSource->setValue(0);
    prgrbarTarget->setValue(0);
    // Equal indexes mean both sides use the same server entry; the chosen schemas are not
    // compared.
    if (coboServerSource->currentIndex() == coboServerTarget->currentIndex()) {
        showInformation(windowTitle(), QStringLiteral("Change the server connection"));
        JvWizard->setActivePage(0);   // the wizard's own move lands on this page again
        return;
    }
    PgConnection *source = connectionOf(coboServerSource);
    PgConnection *target = connectionOf(coboServerTarget);
    m_sourceItems = tableNames(source, coboDatabaseSource->currentText());
    m_targetItems = tableNames(target, coboDatabaseTarget->currentText());

    cxtrTables->clear();
    // There is one row for each table of the longer list. For example, 5 source tables and 8
    // target tables give 8 rows, so any table of either side can be chosen.
    const int rows = int(std::max(m_sourceItems.size(), m_targetItems.size()));
    for (int i = 0; i < rows; ++i) {
        auto *item = new QTreeWidgetItem(cxtrTables);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    // The headers show each side's schema and the host of its connection.
    cxtrTables->setHeaderLabels(
        {QStringLiteral("Tables source (") + coboDatabaseSource->currentText() + QLatin1Char(':') + source->host() + QLatin1Char(')'),
         QStringLiteral("Tables target (") + coboDatabaseTarget->currentText() + QLatin1Char(':') + target->host() + QLatin1Char(')')});
    // Pairs the tables found on both sides, from the top row down in source order. For example,
    // source {a, b, c} and target {b, c, d} fill row 0 with b/b and row 1 with c/c and leave the
    // other rows empty; there are never more matches than rows.
    if (chkAutoSelect->isChecked()) {
        int row = 0;
        for (const QString &name : std::as_const(m_sourceItems))
            if (m_targetItems.contains(name)) {
                cxtrTables->topLevelItem(row)->setText(0, name);
                cxtrTables->topLevelItem(row)->setText(1, name);
                ++row;
            }
    }
}

void TformSynchronization::comparePairs()
{
    fraSourceSQL->SynecSQL->clear();
    fraLogSQL->SynecSQL->clear();
    cxtrStatistics->clear();
    auto compare = std::make_shared<DataSyncCompare>();
    // The job gets copies of each side's connection parameters together with its schema, not the
    // window's connections.
    compare->source = {copyOfConnection(*connectionOf(coboServerSource)), coboDatabaseSource->currentText()};
    compare->target = {copyOfConnection(*connectionOf(coboServerTarget)), coboDatabaseTarget->currentText()};
    for (int i = 0; i < cxtrTables->topLevelItemCount(); ++i) {
        // Rows with an empty source cell are skipped; an empty target cell is passed on as it is.
        const QString source = cxtrTables->topLevelItem(i)->text(0);
        if (!source.isEmpty())
            compare->pairs.append({source, cxtrTables->topLevelItem(i)->text(1)});
    }
    const QString folder = programFolder() + QLatin1Char('/');
    compare->blobFileName = folder + QStringLiteral("result.log");
    compare->scriptFileName = folder + QStringLiteral("resultscript.sql");
    // Each pair's result goes to showPairResult, which logs it and, on success, adds a summary
    // row.
    compare->pairDone = [this](const DataSyncPairResult &r) { showPairResult(r); };
    // Each comparison gets a fresh spool. The work holds its own reference, so resetting or
    // replacing m_script does not free the spool while the run writes to it.
    m_script = std::make_shared<ScriptSpool>();
    // Set before the run starts, so runEnded knows that a comparison has ended.
    m_step = Step::Comparing;
    startRun([compare, script = m_script](PgToolJob &job) { compare->run(job, *script); });
    throw WizardAbort();   // the page changes when the comparison has ended
}

void TformSynchronization::showPairResult(const DataSyncPairResult &r)
{
    // A failed pair is only logged and gets no summary row.
    if (!r.compared) {
        logLine(QStringLiteral("Error compare tables ") + r.source + QStringLiteral(" and ") + r.target +
                QStringLiteral(" : ") + r.error);
        return;
    }
    logLine(QStringLiteral("Compare tables ") + r.source + QStringLiteral(" and ") + r.target +
            QStringLiteral(" finalized with out errors"));
    // The row names the pair as "source : target" and gives its insert, delete and update counts.
    new QTreeWidgetItem(cxtrStatistics, {r.source + QStringLiteral(" : ") + r.target, QString::number(r.inserted),
                                         QString::number(r.deleted), QString::number(r.updated)});
}

void TformSynchronization::startRun(PgToolRun::Work work)
{
    m_tool.start(std::move(work));
}

QList<QWidget *> TformSynchronization::runLockedWidgets() const
{
    // The wizard's navigation buttons, the pair list, and page 3's choices and file fields;
    // nextOnConnection also hands this list to the second server opener.
    return QList<QWidget *>() << JvWizard->btnStart << JvWizard->btnLast << JvWizard->btnBack << JvWizard->btnNext
                              << JvWizard->btnFinish << cxtrTables << chkApply << chksaveResult << chkCopyClbrd
                              << fiedResult << fiedLog;
}

void TformSynchronization::runEnded(PgToolRun::Outcome outcome, const QString &failure)
{
    // The step is read and reset to Idle in one call, so the step that ended chooses the message
    // and a later step starts from Idle.
    const Step step = std::exchange(m_step, Step::Idle);
    if (outcome == PgToolRun::Outcome::Cancelled) {
        const QString text = step == Step::Comparing ? QStringLiteral("The comparison was cancelled.")
                                                     : QStringLiteral("The synchronization was cancelled: the target was left as it was.");
        logLine(text);
        showMessage(text);
    } else if (outcome == PgToolRun::Outcome::Failed) {
        if (step == Step::Applying)
            logLine(QStringLiteral("The synchronization failed: the target was left as it was."));
        ShowErrorDialog(failure);
    } else if (step == Step::Comparing) {
        comparisonEnded();
    } else {
        // The apply succeeded: the report composed by Finish is shown and the dialog closes.
        showMessage(m_finishReport);
        accept();
    }
    // A comparison that did not succeed leaves no spool, so Apply stays disabled and Finish builds
    // its script from the editor.
    if (step == Step::Comparing && outcome != PgToolRun::Outcome::Succeeded)
        m_script.reset();
    // Apply can be chosen only while a spool with statements exists. An apply that fails or is
    // cancelled keeps the spool, so Apply stays enabled.
    chkApply->setEnabled(m_script && !m_script->isEmpty());
}

void TformSynchronization::comparisonEnded()
{
    for (QProgressBar *bar : {prgrbarSource, prgrbarTarget})
        bar->setValue(bar->maximum());
    for (int c = 0; c < cxtrStatistics->columnCount(); ++c)
        cxtrStatistics->resizeColumnToContents(c);   // the pairs' names whole, not cut to the default width
    // a script too large to show whole is shown in part; the spool is then the script
    m_scriptShownWhole = m_script->bytes() <= kPreviewBytes;
    QString shown = m_script->head(kPreviewBytes);
    // The head's trailing newline is dropped so the editor does not end on an empty line.
    if (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    if (!m_scriptShownWhole)
        shown += QStringLiteral("\n-- ... %1 statements in all: the whole script is saved, copied and applied by Finish")
                     .arg(m_script->statements());
    fraSourceSQL->SynecSQL->setText(shown);
    // A partial preview is read-only because Finish then uses the spool and any edits would be
    // lost. A script shown whole stays editable because Finish takes the editor's text.
    fraSourceSQL->SynecSQL->setReadOnly(!m_scriptShownWhole);
    const QString folder = programFolder() + QLatin1Char('/');
    // The default result file is SynSQL plus the source schema, in the program folder; for
    // example, schema public gives SynSQLpublic.sql.
    fiedResult->setFileName(folder + QStringLiteral("SynSQL") + coboDatabaseSource->currentText() + QStringLiteral(".sql"));
    fiedLog->setFileName(folder + QStringLiteral("Log.txt"));
    // The summary file is rewritten after every successful comparison, whatever is chosen on page
    // 3.
    saveSummary(folder + QStringLiteral("Summary.txt"));
    JvWizard->showPage(3);
}

void TformSynchronization::saveSummary(const QString &path) const
{
    // Writes the header captions, then one line per pair (such as "a : a", 3, 0, 1 joined by
    // tabs), with every line ending in a newline.
    QStringList lines;
    QStringList header;
    for (int c = 0; c < cxtrStatistics->columnCount(); ++c)
        header << cxtrStatistics->headerItem()->text(c);
    lines << header.join(QLatin1Char('\t'));
    for (int i = 0; i < cxtrStatistics->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < cxtrStatistics->columnCount(); ++c)
            cells << cxtrStatistics->topLevelItem(i)->text(c);
        lines << cells.join(QLatin1Char('\t'));
    }
    writeFileAtomically(path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), false);
}

void TformSynchronization::JvWizardFinishButtonClick()
{
    if (m_tool.isRunning())
        return;
    std::shared_ptr<ScriptSpool> script = m_script;
    if (m_scriptShownWhole || !script) {
        // the script shown whole may have been edited: the editor's text is the script
        script = std::make_shared<ScriptSpool>();
        // Each statement split from the editor gets its ';' back. This path also covers the case
        // of no spool, as after a comparison that did not succeed.
        for (const ScriptStatement &s : splitScript(fraSourceSQL->SynecSQL->text()))
            script->append(s.text + QLatin1Char(';'));
    }
    const bool save = chksaveResult->isChecked();
    const bool copy = chkCopyClbrd->isChecked();
    // Apply counts only while its box is enabled, that is, while a spool with statements exists.
    const bool apply = chkApply->isChecked() && chkApply->isEnabled();
    const QString resultFile = fiedResult->fileName();
    // Saving writes the log file here, on the window's thread; the run writes the result file.
    if (save)
        writeFileAtomically(fiedLog->fileName(), fraLogSQL->SynecSQL->text().toUtf8(), false);
    // The count passed is -1 when nothing is applied, and the result file is passed empty when
    // nothing is saved.
    m_finishReport = finishReport(save ? resultFile : QString(), fiedLog->fileName(), copy,
                                  apply ? int(script->statements()) : -1);
    // The target's parameters are read here, on the window's thread, before the run starts.
    const PgConnectParams target = copyOfConnection(*connectionOf(coboServerTarget));
    m_step = Step::Applying;
    // The work captures copies of the flags, the result file name, the target and the spool
    // pointer, and it saves, copies and applies in that order.
    startRun([=](PgToolJob &job) {
        if (save)
            saveSpool(*script, resultFile);
        if (copy) {
            const QStringList lines = script->lines();
            // The clipboard is set through job.post instead of on the worker thread, since
            // QClipboard may only be used from the GUI thread.
            job.post([lines] { QApplication::clipboard()->setText(lines.join(QLatin1Char('\n'))); });
        }
        if (apply)
            applySpooledScript(job, job.connect(target), *script);
    });
}

void TformSynchronization::reject()
{
    if (m_tool.cancel())
        return;   // Cancel while a step runs stops the step; the window stays
    if (m_server2Opener->cancel())
        return;   // Cancel while the second server is reached stops that; the window stays
    // Cancel closes the dialog only when neither a step nor the second server opener is running.
    QDialog::reject();
}

void TformSynchronization::closeEvent(QCloseEvent *event)
{
    m_server2Opener->cancel();   // a run going on is cancelled first and closes the window once ended
    m_step = Step::Idle;
    QDialog::closeEvent(event);
}

} // namespace qv
