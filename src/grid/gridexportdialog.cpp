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
#include <QPushButton>

namespace qv {

namespace {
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
    lstFields->setDragDropMode(QAbstractItemView::InternalMove);
    form->addRow(QStringLiteral("Fields"), lstFields);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(cboFormat, &QComboBox::currentIndexChanged, this, [this] { formatChanged(); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString path = prompts().saveFileName(windowTitle(), edFileName->text(), QString());
        if (!path.isEmpty())
            edFileName->setText(path);
    });
    formatChanged();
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
    if (f == fmtTXT && edDelimiter->text() == u",")
        edDelimiter->setText(QStringLiteral("\t"));
    else if (f == fmtCSV && edDelimiter->text() == u"\t")
        edDelimiter->setText(QStringLiteral(","));
    const QString path = edFileName->text();
    if (!path.isEmpty() && f >= 0) {
        const QFileInfo info(path);
        edFileName->setText(QDir(info.path()).filePath(info.completeBaseName() + QLatin1Char('.') +
                                                       QLatin1String(kExtensions[f])));
    }
}

void TGridExportDialog::Execute()
{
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
    QDir().mkpath(QFileInfo(path).absolutePath());
    WaitCursor wait;
    switch (cboFormat->currentIndex()) {
    case fmtSQL:
        if (edTableName->text().trimmed().isEmpty())
            throw EGridError(QStringLiteral("Enter the table the INSERT statements write to"));
        ExportSqlScript(path, source, edSchema->text().trimmed(), edTableName->text().trimmed());
        break;
    case fmtCSV:
    case fmtTXT: {
        const QString delimiter = edDelimiter->text();
        if (delimiter.isEmpty())
            throw EGridError(QStringLiteral("Enter the delimiter"));
        ExportDelimited(path, source, delimiter.at(0), edQuote->text().isEmpty() ? QChar() : edQuote->text().at(0),
                        chkHeader->isChecked());
        break;
    }
    case fmtHTML:
        ExportHtml(path, source);
        break;
    case fmtXML:
        ExportXml(path, source);
        break;
    case fmtXLSX: {
        const int cut = ExportXlsx(path, source);
        if (cut > 0)
            showWarning(windowTitle(), QStringLiteral("%1 value(s) were longer than the 32,767 characters an Excel "
                                                      "cell holds and were cut.")
                                           .arg(cut));
        break;
    }
    }
}

void TGridExportDialog::accept()
{
    if (guarded([&] { Execute(); }))
        QDialog::accept();
}

} // namespace qv
