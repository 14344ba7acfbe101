/*
 * A dialog in which the user picks a format, file, target table, delimiter options and the
 * checked, reorderable fields, then writes the file on a TGridTextJob. setSource fills the field
 * list and setTextJob connects the job; without a job OK does nothing. accept() validates the
 * inputs through prepareExport, which copies everything the writer needs into a closure so the job
 * reads no widgets. The job's signals drive writingChanged, which locks the controls and shows
 * progress, and reject() cancels a running write instead of closing.
 */
#include "gridexportdialog.h"

#include "common/guard.h"
#include "griddatamodel.h"
#include "gridfilecontrols.h"
#include "platform/ui/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <memory>

namespace qv {

namespace {
// Indexed by the format combo's current index, so its order follows the items added in the
// constructor.
const char *const kExtensions[] = {"sql", "csv", "txt", "html", "xml", "xlsx"};
}

TGridExportDialog::TGridExportDialog(TGridDataModel *model, QWidget *parent) : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("frmGridExport"));
    setWindowTitle(QStringLiteral("Export data"));
    auto *form = new QFormLayout(this);
    cboFormat = new QComboBox(this);
    cboFormat->setObjectName(QStringLiteral("cboFormat"));
    cboFormat->addItems({QStringLiteral("SQL INSERT script"), QStringLiteral("CSV"), QStringLiteral("TXT"),
                         QStringLiteral("HTML"), QStringLiteral("XML"), QStringLiteral("Excel workbook (XLSX)")});
    form->addRow(QStringLiteral("Format"), cboFormat);
    addFileRow(this, form, edFileName, btnBrowse);
    edSchema = new QLineEdit(this);
    edSchema->setObjectName(QStringLiteral("edSchema"));
    edTableName = new QLineEdit(this);
    edTableName->setObjectName(QStringLiteral("edTableName"));
    form->addRow(QStringLiteral("Target schema"), edSchema);
    form->addRow(QStringLiteral("Target table"), edTableName);
    addCsvControls(this, form, edDelimiter, edQuote, chkHeader);
    lstFields = new QListWidget(this);
    lstFields->setObjectName(QStringLiteral("lstFields"));
    // Reordering the list reorders the exported columns: prepareExport reads the items from top to
    // bottom.
    lstFields->setDragDropMode(QAbstractItemView::InternalMove);
    form->addRow(QStringLiteral("Fields"), lstFields);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setVisible(false);
    form->addRow(lblProgress);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(cboFormat, &QComboBox::currentIndexChanged, this, [this] { formatChanged(); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        // An empty result leaves the current file name in place.
        const QString path = prompts().saveFileName(windowTitle(), edFileName->text(), QString());
        if (!path.isEmpty())
            edFileName->setText(path);
    });
    // Sets the initial enabled state and extension, since no index change has fired yet.
    formatChanged();
}

void TGridExportDialog::setTextJob(TGridTextJob *job)
{
    m_job = job;
    // Both start/stop and each progress step refresh the controls and the progress label.
    connect(job, &TGridTextJob::runningChanged, this, &TGridExportDialog::writingChanged);
    connect(job, &TGridTextJob::progressed, this, &TGridExportDialog::writingChanged);
}

void TGridExportDialog::setFileName(const QString &path) { edFileName->setText(path); }

void TGridExportDialog::setTable(const QString &schema, const QString &table)
{
    edSchema->setText(schema);
    edTableName->setText(table);
}

void TGridExportDialog::setSource(const GridExportSource &source)
{
    m_source = source;
    lstFields->clear();
    for (int c : source.columns) {
        auto *item = new QListWidgetItem(m_model->fieldName(c), lstFields);
        // The model column is stored in the item, so it stays linked to its field however the user
        // reorders the list.
        item->setData(Qt::UserRole, c);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        item->setCheckState(Qt::Checked);
    }
}

void TGridExportDialog::formatChanged()
{
    const int f = cboFormat->currentIndex();
    const bool delimited = f == fmtCSV || f == fmtTXT;
    edDelimiter->setEnabled(delimited);
    edQuote->setEnabled(delimited);
    chkHeader->setEnabled(delimited);
    edSchema->setEnabled(f == fmtSQL);
    edTableName->setEnabled(f == fmtSQL);
    // Only the other format's default is swapped: switching to TXT turns "," into TAB, while a
    // chosen ";" stays.
    if (f == fmtTXT && edDelimiter->text() == u",")
        edDelimiter->setText(QStringLiteral("\t"));
    else if (f == fmtCSV && edDelimiter->text() == u"\t")
        edDelimiter->setText(QStringLiteral(","));
    const QString path = edFileName->text();
    // Only the last suffix is replaced: "/tmp/a.b.csv" becomes "/tmp/a.b.xlsx" on choosing XLSX. f
    // is -1 when the combo has no selection.
    if (!path.isEmpty() && f >= 0) {
        const QFileInfo info(path);
        edFileName->setText(QDir(info.path()).filePath(info.completeBaseName() + QLatin1Char('.') +
                                                       QLatin1String(kExtensions[f])));
    }
}

TGridTextJob::Work TGridExportDialog::prepareExport(std::function<void()> &written)
{
    // Rows come from setSource; columns are rebuilt from the checked items in their shown order.
    GridExportSource source = m_source;
    source.columns.clear();
    for (int i = 0; i < lstFields->count(); ++i) {
        if (lstFields->item(i)->checkState() == Qt::Checked)
            source.columns.append(lstFields->item(i)->data(Qt::UserRole).toInt());
    }
    if (source.columns.isEmpty())
        throw EGridError(QStringLiteral("Choose at least one field to export"));
    const QString path = edFileName->text().trimmed();
    if (path.isEmpty())
        throw EGridError(QStringLiteral("Enter the name of the file to write"));
    // Missing folders of the target are made before the job starts.
    QDir().mkpath(QFileInfo(path).absolutePath());
    switch (cboFormat->currentIndex()) {
    case fmtSQL: {
        const QString schema = edSchema->text().trimmed(), table = edTableName->text().trimmed();
        if (table.isEmpty())
            throw EGridError(QStringLiteral("Enter the table the INSERT statements write to"));
        // the result's table is described here: that may ask the server, which only this thread does
        const GridUpdateTarget origin = m_model->updateTarget();
        // Everything is captured by value, so the work runs without touching the dialog.
        return [=](GridJobControl &c) { ExportSqlScript(path, source, schema, table, origin, &c); };
    }
    case fmtCSV:
    case fmtTXT: {
        const QString delimiter = edDelimiter->text();
        if (delimiter.isEmpty())
            throw EGridError(QStringLiteral("Enter the delimiter"));
        // An empty quote field gives a null QChar, so ExportDelimited writes values bare; only the
        // first character of each field is used.
        const QChar quote = edQuote->text().isEmpty() ? QChar() : edQuote->text().at(0);
        const bool header = chkHeader->isChecked();
        return [=](GridJobControl &c) { ExportDelimited(path, source, delimiter.at(0), quote, header, &c); };
    }
    case fmtHTML:
        return [=](GridJobControl &c) { ExportHtml(path, source, QString(), &c); };
    case fmtXML:
        return [=](GridJobControl &c) { ExportXml(path, source, &c); };
    case fmtXLSX: {
        // Shared between the work, which stores the cut count, and the written callback, which
        // reads it after the job ends.
        auto cut = std::make_shared<int>(0);
        const QString title = windowTitle();
        written = [cut, title] {
            if (*cut > 0)
                showWarning(title, QStringLiteral("%1 value(s) were longer than the 32,767 characters an Excel "
                                                  "cell holds and were cut.")
                                       .arg(*cut));
        };
        return [=](GridJobControl &c) { *cut = ExportXlsx(path, source, &c); };
    }
    }
    // Reached when the index matches no format, such as -1.
    throw EGridError(QStringLiteral("Choose the format of the file"));
}

void TGridExportDialog::accept()
{
    if (!m_job || m_job->isRunning())
        return;
    std::function<void()> written;
    TGridTextJob::Work work;
    // A validation error keeps the dialog open with nothing started.
    if (!guarded([&] { work = prepareExport(written); }))
        return;
    // the dialog may be gone when the writing ends (its caller did not wait in it)
    QPointer<TGridExportDialog> self(this);
    // The record count is the job's total. A failure is shown; the written callback runs only on
    // success; the dialog closes only when it still exists and the write neither failed nor was
    // cancelled.
    m_job->start(m_source.rows.size(), std::move(work), [self, written](bool cancelled, const QString &failure) {
        if (!failure.isEmpty())
            ShowErrorDialog(failure);
        else if (!cancelled && written)
            guarded(written);
        if (self && !cancelled && failure.isEmpty())
            self->QDialog::accept();
    });
}

// While the file is written, Cancel and Esc stop the writing; the dialog stays open.
void TGridExportDialog::reject()
{
    if (m_job && m_job->isRunning()) {
        m_job->cancel();
        return;
    }
    QDialog::reject();
}

void TGridExportDialog::writingChanged()
{
    const bool writing = m_job && m_job->isRunning();
    if (writing)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    for (QWidget *w : QList<QWidget *>{cboFormat, edFileName, btnBrowse, edSchema, edTableName, edDelimiter, edQuote,
                                       chkHeader, lstFields})
        w->setEnabled(!writing);
    // The loop above enabled every field; formatChanged disables again the ones the chosen format
    // does not use.
    if (!writing)
        formatChanged();   // the format's own fields
    // The button box is found by the object name given in the constructor.
    findChild<QDialogButtonBox *>(QStringLiteral("buttons"))->button(QDialogButtonBox::Ok)->setEnabled(!writing);
    lblProgress->setVisible(writing);
    lblProgress->setText(writing ? QStringLiteral("Writing records: ") + QLocale().toString(m_job->recordsDone()) +
                                       QStringLiteral(" of ") + QLocale().toString(m_job->recordsTotal())
                                 : QString());
}

} // namespace qv
