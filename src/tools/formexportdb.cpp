/*
 * Builds and drives the database export window. The controls pick a schema, its tables, the kinds
 * of object to write and a target, and the Export button turns them into a DatabaseExportOrder
 * that m_tool runs away from the event loop. Picking a schema in the combo switches the main
 * connection to it and refills the table list; done() puts back the schema recorded at first show.
 * Progress comes back through posted PgDumpBackupProgress calls. exportEnded reports the outcome
 * in the log and on the bar, and exportSucceeded fills the clipboard or opens the file and lists
 * what was left out.
 */
#include "formexportdb.h"
#include "tooldialogs.h"

#include "catalog/catalogaccess.h"
#include "common/charsets.h"
#include "common/guard.h"
#include "common/frmerrormanagerex.h"
#include "common/iformppal.h"
#include "common/listhelpers.h"
#include "platform/db/pgconnection.h"
#include "platform/store/programfolder.h"
#include "platform/ui/prompts.h"
#include "wizardpages.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QClipboard>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QDir>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

TfrmExportDb::TfrmExportDb(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmExportDb"));
    setWindowTitle(QStringLiteral("Database export manager"));
    buildControls();
    guarded([&] { FormCreate(); });
}

void TfrmExportDb::buildControls()
{
    auto *resources = new QGroupBox(QStringLiteral("&Resources"), this);
    cobodb = new QComboBox(resources);
    cobodb->setObjectName(QStringLiteral("cobodb"));
    auto *pages = new QTabWidget(resources);
    chktables = new QListWidget;
    chktables->setObjectName(QStringLiteral("chktables"));
    pages->addTab(chktables, QStringLiteral("&Tables"));
    chkAll = newCheckBox(resources, "chkAll", QStringLiteral("Check all"), true);
    auto *resourcesLayout = new QGridLayout(resources);
    resourcesLayout->addWidget(new QLabel(QStringLiteral("Schema"), resources), 0, 0);
    resourcesLayout->addWidget(cobodb, 0, 1);
    resourcesLayout->addWidget(pages, 1, 0, 1, 2);
    resourcesLayout->addWidget(chkAll, 2, 0, 1, 2);

    auto *types = new QGroupBox(QStringLiteral("&Export Types"), this);
    chktable = newCheckBox(types, "chktable", QStringLiteral("Table script"), true);
    chkdata = newCheckBox(types, "chkdata", QStringLiteral("Table data"), true);
    chkStoredProcedures = newCheckBox(types, "chkStoredProcedures", QStringLiteral("Stored procedure"), false);
    chkdb = newCheckBox(types, "chkdb", QStringLiteral("Full database"), false);
    auto *typesLayout = new QVBoxLayout(types);
    for (QCheckBox *box : {chktable, chkdata, chkStoredProcedures, chkdb})
        typesLayout->addWidget(box);

    auto *generation = new QGroupBox(QStringLiteral("&Generation options"), this);
    radiFile = new QRadioButton(QStringLiteral("Save to File"), generation);
    radiFile->setObjectName(QStringLiteral("radiFile"));
    radiFile->setChecked(true);
    radiClip = new QRadioButton(QStringLiteral("Copy to Clipboard"), generation);
    radiClip->setObjectName(QStringLiteral("radiClip"));
    chkCompleteInserts = newCheckBox(generation, "chkCompleteInserts", QStringLiteral("Complete inserts"), false);
    chkCreateCons = newCheckBox(generation, "chkCreateCons", QStringLiteral("Create constraints"), false);
    chkOpenFile = newCheckBox(generation, "chkOpenFile", QStringLiteral("Open file after export"), false);
    edPath = new QLineEdit(generation);
    edPath->setObjectName(QStringLiteral("edPath"));
    edPath->setReadOnly(true);
    direedit = new QToolButton(generation);
    direedit->setObjectName(QStringLiteral("direedit"));
    direedit->setText(QStringLiteral("..."));
    edFileName = new QLineEdit(QStringLiteral("exp.sql"), generation);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(edPath);
    folderRow->addWidget(direedit);
    auto *generationLayout = new QGridLayout(generation);
    generationLayout->addWidget(radiFile, 0, 0);
    generationLayout->addWidget(radiClip, 0, 1);
    generationLayout->addWidget(chkCompleteInserts, 1, 0);
    generationLayout->addWidget(chkCreateCons, 1, 1);
    generationLayout->addWidget(chkOpenFile, 2, 0, 1, 2);
    generationLayout->addLayout(folderRow, 3, 0, 1, 2);
    generationLayout->addWidget(edFileName, 4, 0, 1, 2);

    JvSProgres = newProgressBar(this, QStringLiteral("JvSProgres"));
    memLog = new QPlainTextEdit(this);
    memLog->setObjectName(QStringLiteral("memLog"));
    memLog->setReadOnly(true);
    // Caps the log at about four text lines so the three group boxes above keep their room.
    memLog->setMaximumHeight(memLog->fontMetrics().lineSpacing() * 4 + 12);
    // These three group boxes are what setRunning disables together; the buttons are handled on
    // their own because Close turns into Cancel during a run.
    m_inputs = {resources, types, generation};

    auto *buttons = newOkCloseRow(this, QStringLiteral("btnOk"), QStringLiteral("Export"), btnOk, btnClose);

    auto *right = new QVBoxLayout;
    right->addWidget(types);
    right->addWidget(generation);
    auto *top = new QHBoxLayout;
    top->addWidget(resources, 1);
    top->addLayout(right, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(JvSProgres);
    layout->addWidget(memLog);
    layout->addLayout(buttons);

    // activated is emitted only on a user's pick, so the clear, addItems and setCurrentIndex calls
    // in FormShow do not switch the schema or refill the list a second time.
    connect(cobodb, &QComboBox::activated, this, [this] { guarded([&] { cobodbChange(); }); });
    connect(chkAll, &QCheckBox::clicked, this, [this] { guarded([&] { chkAllClick(); }); });
    connect(chkdb, &QCheckBox::clicked, this, [this] { guarded([&] { chkdbClick(); }); });
    // Script and procedures share one handler that receives the box that was clicked: ticking
    // either unticks Full database, the mirror of chkdbClick. Using clicked rather than toggled
    // keeps chkdbClick's setChecked calls from triggering this handler.
    connect(chktable, &QCheckBox::clicked, this, [this] { guarded([&] { chkStoredProceduresClick(chktable); }); });
    connect(chkStoredProcedures, &QCheckBox::clicked, this,
            [this] { guarded([&] { chkStoredProceduresClick(chkStoredProcedures); }); });
    connect(direedit, &QToolButton::clicked, this, [this] {
        guarded([&] {
            const QString folder = prompts().existingFolder(QStringLiteral("Select a folder"), m_folder);
            // An empty result means the folder prompt was cancelled, and the old folder stays.
            if (!folder.isEmpty())
                direeditChange(folder);
        });
    });
    connect(btnOk, &QPushButton::clicked, this, [this] { guarded([&] { btnOkClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, [this] { guarded([&] { btnCloseClick(); }); });
}

void TfrmExportDb::FormCreate()
{
    // Qt fonts are Unicode: the charset is kept with the list for what reads it
    if (formppal)
        chktables->setProperty("fontCharset", GetCharsetByName(formppal->edCharset));
}

void TfrmExportDb::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show loads schemas, tables and the folder; showing the window again after
    // hiding it keeps what the user picked.
    if (!m_shown) {
        m_shown = true;
        guarded([&] { FormShow(); });
    }
}

void TfrmExportDb::FormShow()
{
    m_shown = true;
    PgConnection &connection = connectedMainConnection();
    // The schema is read before the combo is filled and saved as defaultschema, which FormClose
    // puts back on close.
    const QString current = connection.currentSchema();
    cobodb->clear();
    cobodb->addItems(GetSchemas(false));
    cobodb->setCurrentIndex(ComboIndexOf(cobodb, current));
    defaultschema = current;
    fillTables();
    // The folder starts as the program folder each first show, kept with a trailing separator so
    // exportPath can simply append the file name.
    m_folder = IncludeBackslash(programFolder());
    edPath->setText(m_folder);
}

void TfrmExportDb::fillTables()
{
    chktables->clear();
    // Lists the connection's current schema rather than the combo text; this works because
    // cobodbChange sets the schema before calling here.
    for (const QString &table : GetTables(connectedMainConnection().currentSchema())) {
        auto *item = new QListWidgetItem(table, chktables);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // New items start unchecked, then the Check all state is applied, so with Check all ticked
    // (the default) a fresh list comes up fully ticked.
    CheckAllItems(chktables, chkAll->isChecked());
}

void TfrmExportDb::done(int result)
{
    // Every close path (accept, reject, the window's close box) ends here. m_closed makes the
    // schema restore run once, and m_shown skips it for a window that was never shown.
    if (!m_closed && m_shown) {
        m_closed = true;
        guarded([&] { FormClose(); });
    }
    QDialog::done(result);
}

void TfrmExportDb::FormClose()
{
    // The schema is restored only while the main connection is still up and a schema was recorded;
    // otherwise the connection is left as it is.
    if (formppal && formppal->PgConn && formppal->PgConn->isConnected() && !defaultschema.isEmpty())
        formppal->PgConn->setSchema(defaultschema);
}

void TfrmExportDb::cobodbChange()
{
    // The text is empty when there are no schemas to list, and then nothing is switched.
    if (cobodb->currentText().isEmpty())
        return;
    connectedMainConnection().setSchema(cobodb->currentText());
    fillTables();
}

void TfrmExportDb::chkAllClick() { CheckAllItems(chktables, chkAll->isChecked()); }

void TfrmExportDb::chkdbClick()
{
    // Full database excludes the script and procedure boxes; unticking it changes neither of them.
    if (chkdb->isChecked()) {
        chktable->setChecked(false);
        chkStoredProcedures->setChecked(false);
    }
}

void TfrmExportDb::chkStoredProceduresClick(QCheckBox *clicked)
{
    if (clicked && clicked->isChecked())
        chkdb->setChecked(false);
}

void TfrmExportDb::direeditChange(const QString &folder)
{
    m_folder = IncludeBackslash(folder);
    edPath->setText(m_folder);
}

void TfrmExportDb::btnCloseClick() { reject(); }

void TfrmExportDb::reject()
{
    // Escape also comes through reject, so during a run it cancels instead of closing the window.
    if (m_tool.cancel())
        return;   // "Cancel" while the export runs stops it; the window stays
    QDialog::reject();
}

void TfrmExportDb::PgDumpBackupProgress(const QString &objectName, int percent)
{
    // For example, object "orders" at 42 gives the text "orders 42%".
    JvSProgres->setFormat(objectName + QLatin1Char(' ') + QString::number(percent) + QLatin1Char('%'));
    JvSProgres->setValue(percent);
}

// The export's outcome stays on the progress bar, where the user watched it run: shortened in
// the middle of a long path so both ends show, whole in the tool tip.
void TfrmExportDb::showResult(const QString &text)
{
    QFont bold = JvSProgres->font();   // the style may draw the bar's text bold
    bold.setBold(true);
    // Eliding with the bold metrics keeps the text inside the bar even when the style draws it
    // bold.
    JvSProgres->setFormat(QFontMetrics(bold).elidedText(text, Qt::ElideMiddle, JvSProgres->contentsRect().width() - 12));
    JvSProgres->setToolTip(text);
}

void TfrmExportDb::addLog(const QString &line) { memLog->appendPlainText(line); }

QString TfrmExportDb::exportPath() const { return IncludeBackslash(m_folder) + edFileName->text(); }

void TfrmExportDb::applyDumpSettings()
{
    const bool T = chktable->isChecked(), D = chkdata->isChecked(), P = chkStoredProcedures->isChecked(),
               B = chkdb->isChecked();
    // Trace of the mapping. Script only gives dmSchema, data only gives dmData, and Full database
    // alone gives dmSchema. Data with Full database, or script, data and procedures together, give
    // dmAll. Script with data but without procedures matches no branch, so the mode stays as the
    // previous export left it.
    if ((T || P) && !D)
        m_order.mode = dmSchema;
    else if (!T && D && !B)
        m_order.mode = dmData;
    else if ((!T && D && B) || (T && D && P))
        m_order.mode = dmAll;
    else if (!T && !D && B)
        m_order.mode = dmSchema;

    m_order.completeInserts = chkCompleteInserts->isChecked();
    m_order.createConstraints = chkCreateCons->isChecked();

    // The procedure-related kinds switch on and off as one group with the procedures box, doTables
    // follows the script box, and Full database adds every kind on top of both.
    const TDumpObjects procs = TDumpObjects(doDomains) | doLanguages | doStoredProcs | doTriggers | doTypes;
    m_order.objectTypes.setFlag(doTables, T);
    if (P)
        m_order.objectTypes |= procs;
    else
        m_order.objectTypes &= ~procs;
    if (B)
        m_order.objectTypes |= kAllDumpObjects;
}

// One dump of the whole schema or of the ticked tables: each object and row written once, in
// an order that loads.
void TfrmExportDb::takeTables()
{
    m_order.schema = cobodb->currentText();
    m_order.tables.clear();
    // everyTable starts true and turns false at the first unticked item. It therefore stays true
    // only when every listed table is ticked, which includes an empty list with no tables taken.
    m_order.everyTable = true;
    for (int i = 0; i < chktables->count(); ++i) {
        if (chktables->item(i)->checkState() == Qt::Checked)
            m_order.tables << chktables->item(i)->text();
        else
            m_order.everyTable = false;
    }
}

void TfrmExportDb::setRunning(bool running)
{
    for (QWidget *w : std::as_const(m_inputs))
        w->setEnabled(!running);
    btnOk->setEnabled(!running);
    // While running, the Close button reads Cancel, and reject() turns a click on it into a
    // cancel.
    btnClose->setText(running ? QStringLiteral("&Cancel") : QStringLiteral("&Close"));
}

void TfrmExportDb::btnOkClick()
{
    // A second click during a run does nothing.
    if (m_tool.isRunning())
        return;
    PgConnection &main = connectedMainConnection();
    // The connection parameters are copied here, on the window's thread, before the run starts;
    // the job works from this copy and not from the main connection.
    const PgConnectParams params = copyOfConnection(main);
    applyDumpSettings();
    takeTables();
    // An empty path stands for the clipboard; exportSucceeded tests the same emptiness to decide
    // where the text goes.
    m_order.path = radiClip->isChecked() ? QString() : exportPath();
    memLog->clear();
    JvSProgres->setValue(0);
    JvSProgres->setFormat(QString());
    JvSProgres->setToolTip(QString());
    // The export reads through a connection of its own, so anything still open in the main
    // session's transaction is missing from it.
    if (main.transactionStatus() != PgTransactionStatus::Idle)
        addLog(QStringLiteral("The main connection's uncommitted changes are not in this export: it reads what is committed."));
    addLog(QStringLiteral("Exporting schema ") + m_order.schema +
           (m_order.path.isEmpty() ? QStringLiteral(" to the clipboard") : QStringLiteral(" to ") + QDir::cleanPath(m_order.path)));

    // The job and the window share the result through the shared pointer. order = m_order copies
    // the settings, so later changes to m_order do not reach a running job.
    auto result = std::make_shared<DatabaseExportResult>();
    m_result = result;
    m_tool.start([this, params, order = m_order, result](PgToolJob &job) {
        // Starting at -1 lets the first report, even one at 0%, through.
        int shown = -1;
        runDatabaseExport(job, params, order, *result, [&](const QString &name, int percent) {
            if (percent == shown)
                return;   // the bar moves by whole percents: no flood of updates on many objects
            shown = percent;
            // The job does not touch widgets itself; each progress step is handed back through
            // job.post.
            job.post([this, name, percent] { PgDumpBackupProgress(name, percent); });
        });
    });
}

void TfrmExportDb::exportEnded(PgToolRun::Outcome outcome, const QString &failure)
{
    // The controls come back first, whatever the outcome.
    setRunning(false);
    // a run that did not succeed leaves the bar where it stopped and changes no file
    const QString stoppedAt = QString::number(JvSProgres->value()) + QStringLiteral("%: nothing was written.");
    if (outcome == PgToolRun::Outcome::Cancelled) {
        const QString text = QStringLiteral("The export was cancelled at ") + stoppedAt;
        addLog(text);
        showResult(text);
        return;
    }
    if (outcome == PgToolRun::Outcome::Failed) {
        const QString text = QStringLiteral("The export failed at ") + stoppedAt;
        addLog(text);
        showResult(text);
        ShowErrorDialog(failure);
        return;
    }
    exportSucceeded();
}

void TfrmExportDb::exportSucceeded()
{
    // m_result and m_order.path are still the ones this run used, because btnOkClick ignores
    // clicks while a run is going.
    const DatabaseExportResult &result = *m_result;
    const QString what =
        countText(result.objects) + QStringLiteral(" objects and ") + countText(result.rows) + QStringLiteral(" rows");
    QString outcome;
    if (m_order.path.isEmpty()) {
        QApplication::clipboard()->setText(result.text);
        outcome = QStringLiteral("Copied ") + what + QStringLiteral(" to the clipboard.");
    } else {
        outcome = QStringLiteral("Exported ") + what + QStringLiteral(" to ") + QDir::cleanPath(m_order.path) + QLatin1Char('.');
    }
    // On success the bar is set to 100 whatever percent was last reported.
    JvSProgres->setValue(100);
    showResult(outcome);
    addLog(outcome);
    // The file is opened only for a file export, and only when the box is ticked and a handler is
    // set.
    if (!m_order.path.isEmpty() && chkOpenFile->isChecked() && OnOpenFile)
        OnOpenFile(m_order.path);
    // what the script cannot make, rows it leaves out and what may not load are said, not left out silently
    QString warning;
    // Left-out objects and warnings share one dialog, separated by a blank line; when both are
    // empty no dialog appears.
    if (!result.leftOut.isEmpty())
        warning = QStringLiteral("The export does not hold these objects:\n\n") + result.leftOut.join(QLatin1Char('\n'));
    if (!result.warnings.isEmpty())
        warning += (warning.isEmpty() ? QString() : QStringLiteral("\n\n")) + QStringLiteral("What the script leaves out, or may not load:\n\n") +
                   result.warnings.join(QLatin1Char('\n'));
    if (!warning.isEmpty())
        showWarning(QStringLiteral("Export"), warning);
}

} // namespace qv
