#include "formexportdb.h"
#include "tooldialogs.h"

#include "catalog/catalogaccess.h"
#include "common/charsets.h"
#include "common/guard.h"
#include "common/iformppal.h"
#include "common/listhelpers.h"
#include "platform/db/pgconnection.h"
#include "platform/store/atomicfile.h"
#include "platform/store/programfolder.h"
#include "platform/ui/prompts.h"

#include <QApplication>
#include <QCheckBox>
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

TfrmExportDb::~TfrmExportDb() = default;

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
    layout->addLayout(buttons);

    connect(cobodb, &QComboBox::activated, this, [this] { guarded([&] { cobodbChange(); }); });
    connect(chkAll, &QCheckBox::clicked, this, [this] { guarded([&] { chkAllClick(); }); });
    connect(chkdb, &QCheckBox::clicked, this, [this] { guarded([&] { chkdbClick(); }); });
    connect(chktable, &QCheckBox::clicked, this, [this] { guarded([&] { chkStoredProceduresClick(chktable); }); });
    connect(chkStoredProcedures, &QCheckBox::clicked, this,
            [this] { guarded([&] { chkStoredProceduresClick(chkStoredProcedures); }); });
    connect(direedit, &QToolButton::clicked, this, [this] {
        guarded([&] {
            const QString folder = prompts().existingFolder(QStringLiteral("Select a folder"), m_folder);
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
    if (!m_shown) {
        m_shown = true;
        guarded([&] { FormShow(); });
    }
}

void TfrmExportDb::FormShow()
{
    m_shown = true;
    PgConnection &connection = connectedMainConnection();
    const QString current = connection.currentSchema();
    cobodb->clear();
    cobodb->addItems(GetSchemas(false));
    cobodb->setCurrentIndex(ComboIndexOf(cobodb, current));
    defaultschema = current;
    fillTables();
    m_folder = IncludeBackslash(programFolder());
    edPath->setText(m_folder);
}

void TfrmExportDb::fillTables()
{
    chktables->clear();
    for (const QString &table : GetTables(connectedMainConnection().currentSchema())) {
        auto *item = new QListWidgetItem(table, chktables);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    CheckAllItems(chktables, chkAll->isChecked());
}

void TfrmExportDb::done(int result)
{
    if (!m_closed && m_shown) {
        m_closed = true;
        guarded([&] { FormClose(); });
    }
    QDialog::done(result);
}

void TfrmExportDb::FormClose()
{
    if (formppal && formppal->PgConn && formppal->PgConn->isConnected() && !defaultschema.isEmpty())
        formppal->PgConn->setSchema(defaultschema);
}

void TfrmExportDb::cobodbChange()
{
    if (cobodb->currentText().isEmpty())
        return;
    connectedMainConnection().setSchema(cobodb->currentText());
    fillTables();
}

void TfrmExportDb::chkAllClick() { CheckAllItems(chktables, chkAll->isChecked()); }

void TfrmExportDb::chkdbClick()
{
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

void TfrmExportDb::PgDumpBackupProgress(const QString &objectName, int percent)
{
    JvSProgres->setFormat(objectName + QLatin1Char(' ') + QString::number(percent) + QLatin1Char('%'));
    JvSProgres->setValue(percent);
}

// The export's outcome stays on the progress bar, where the user watched it run: shortened in
// the middle of a long path so both ends show, whole in the tool tip.
void TfrmExportDb::showResult(const QString &text)
{
    QFont bold = JvSProgres->font();   // the style may draw the bar's text bold
    bold.setBold(true);
    JvSProgres->setValue(100);
    JvSProgres->setFormat(QFontMetrics(bold).elidedText(text, Qt::ElideMiddle, JvSProgres->contentsRect().width() - 12));
    JvSProgres->setToolTip(text);
}

QString TfrmExportDb::exportPath() const { return IncludeBackslash(m_folder) + edFileName->text(); }

void TfrmExportDb::applyDumpSettings()
{
    if (!PgDump) {
        PgDump = std::make_unique<PgDumper>(connectedMainConnection());
        PgDump->Mode = dmAll;
        PgDump->ObjectTypes = {};
        PgDump->GenerateHeader = false;
        PgDump->CreateConstraints = false;
        PgDump->OnBackupProgress = [this](const QString &name, int percent) {
            PgDumpBackupProgress(name, percent);
            JvSProgres->repaint();   // no event loop here: a timer could send SQL on the connection mid-dump
        };
    }
    const bool T = chktable->isChecked(), D = chkdata->isChecked(), P = chkStoredProcedures->isChecked(),
               B = chkdb->isChecked();
    if ((T || P) && !D)
        PgDump->Mode = dmSchema;
    else if (!T && D && !B)
        PgDump->Mode = dmData;
    else if ((!T && D && B) || (T && D && P))
        PgDump->Mode = dmAll;
    else if (!T && !D && B)
        PgDump->Mode = dmSchema;

    PgDump->CompleteInserts = chkCompleteInserts->isChecked();
    PgDump->CreateConstraints = chkCreateCons->isChecked();

    const TDumpObjects procs = TDumpObjects(doDomains) | doLanguages | doStoredProcs | doTriggers | doTypes;
    PgDump->ObjectTypes.setFlag(doTables, T);
    if (P)
        PgDump->ObjectTypes |= procs;
    else
        PgDump->ObjectTypes &= ~procs;
    if (B)
        PgDump->ObjectTypes |= kAllDumpObjects;
}

QString TfrmExportDb::runDump()
{
    // one dump of the whole schema or of the ticked tables: each object and row written once,
    // in an order that loads
    QStringList checked;
    bool everyTableChecked = true;
    for (int i = 0; i < chktables->count(); ++i) {
        if (chktables->item(i)->checkState() == Qt::Checked)
            checked << chktables->item(i)->text();
        else
            everyTableChecked = false;
    }
    m_objects = 0;
    m_rows = 0;
    if (!everyTableChecked && checked.isEmpty())
        return QString();   // nothing ticked: an empty script
    PgDump->TableNames = everyTableChecked ? QStringList() : checked;
    PgDump->SchemaNames = QStringList{cobodb->currentText()};
    struct Finish {
        TfrmExportDb *window;
        ~Finish()
        {
            window->JvSProgres->setValue(100);
            window->JvSProgres->setFormat(QStringLiteral("100%"));
        }
    } finish{this};
    const QString script = PgDump->Backup();
    m_objects = PgDump->ObjectsWritten;
    m_rows = PgDump->RowsWritten;
    return script;
}

void TfrmExportDb::btnOkClick()
{
    const QString path = exportPath();
    applyDumpSettings();
    QString script;
    {
        WaitCursor wait;
        script = runDump();
    }
    const QString what = countText(m_objects) + QStringLiteral(" objects and ") + countText(m_rows) + QStringLiteral(" rows");
    if (radiClip->isChecked()) {
        QApplication::clipboard()->setText(script);
        showResult(QStringLiteral("Copied ") + what + QStringLiteral(" to the clipboard."));
    } else {
        writeFileAtomically(path, script.toUtf8(), false);
        showResult(QStringLiteral("Exported ") + what + QStringLiteral(" to ") + QDir::cleanPath(path) +
                   QStringLiteral("."));
        if (chkOpenFile->isChecked() && OnOpenFile)
            OnOpenFile(path);
    }
    // what the script cannot make, and rows that may not load, are said, not left out silently
    QString warning;
    if (!PgDump->LeftOut.isEmpty())
        warning = QStringLiteral("The export does not hold these objects:\n\n") + PgDump->LeftOut.join(QLatin1Char('\n'));
    if (!PgDump->Warnings.isEmpty())
        warning += (warning.isEmpty() ? QString() : QStringLiteral("\n\n")) + QStringLiteral("Rows not written, or that may not load:\n\n") +
                   PgDump->Warnings.join(QLatin1Char('\n'));
    if (!warning.isEmpty())
        showWarning(QStringLiteral("Export"), warning);
}

} // namespace qv
