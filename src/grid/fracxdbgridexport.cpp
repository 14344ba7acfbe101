// The data grid frame's exports, import and printed reports; each reads every record first.
#include "fracxdbgrid.h"

#include "common/guard.h"
#include "gridexport.h"
#include "gridexportdialog.h"
#include "gridimportwizard.h"
#include "gridprinter.h"
#include "platform/store/programfolder.h"
#include "platform/ui/prompts.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <memory>

namespace qv {

// Collects the records and the columns in the order the table shows them: rows from
// recordsInViewOrder, columns by visual position, so a dragged column comes out where it sits, and
// hidden columns are left out. Example: logical columns 0, 1, 2 shown as 2, 0, 1 with column 0
// hidden give columns 2, 1.
GridExportSource TframeCxdbgrid::viewSource()
{
    GridExportSource s;
    s.model = m_model;
    s.rows = recordsInViewOrder();
    const QHeaderView *header = cxGridDBTable->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!cxGridDBTable->isColumnHidden(c))
            s.columns.append(c);
    }
    return s;
}

// The save dialog starts in the program folder. An empty path means the dialog was cancelled, and
// then nothing is read or written. A name with no suffix gets the extension, so "report" becomes
// "report.xml". The source is taken only after every record has been read. The file is then
// written on the text job, and written runs only after a job that was neither cancelled nor
// failed, because startTextJob skips it in both cases.
void TframeCxdbgrid::customExport(const QString &title, const QString &extension, const QString &filter,
                                  const QString &name, const FileWork &write, std::function<void()> written)
{
    QString path = prompts().saveFileName(title, QDir(programFolder()).filePath(name), filter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + extension;
    fetchAllThen([this, path, write, written] {
        const GridExportSource source = viewSource();
        startTextJob(
            source.rows.size(), [path, source, write](GridJobControl &control) { write(path, source, control); },
            written);
    });
}

void TframeCxdbgrid::actExpCustomXMLExecute()
{
    customExport(actExpCustomXML->text(), QStringLiteral("xml"), QStringLiteral("XML File (*.xml)"),
                 QStringLiteral("DocXML.xml"),
                 [](const QString &p, const GridExportSource &s, GridJobControl &c) { ExportXml(p, s, &c); });
}

void TframeCxdbgrid::actExpCustomHTMLExecute()
{
    customExport(actExpCustomHTML->text(), QStringLiteral("html"), QStringLiteral("HTML File (*.html *.htm)"),
                 QStringLiteral("MyGridExp.html"),
                 [](const QString &p, const GridExportSource &s, GridJobControl &c) { ExportHtml(p, s, QString(), &c); });
}

void TframeCxdbgrid::actExpCustomExcelExecute()
{
    // The count is shared between the worker lambda and the finished callback. The worker stores
    // how many values ExportXlsx cut, and the callback reads it once the job is done. The
    // shared_ptr keeps the count alive in both copies.
    auto cut = std::make_shared<int>(0);
    customExport(
        actExpCustomExcel->text(), QStringLiteral("xlsx"), QStringLiteral("Excel Workbook (*.xlsx)"),
        QStringLiteral("MyGridExp.xlsx"),
        [cut](const QString &p, const GridExportSource &s, GridJobControl &c) { *cut = ExportXlsx(p, s, &c); },
        [this, cut] {
            // No warning is shown when nothing was cut, for example when ExportXlsx returns 0.
            if (*cut > 0)
                showWarning(actExpCustomExcel->text(),
                            QStringLiteral("%1 value(s) were longer than the 32,767 characters an Excel cell "
                                           "holds and were cut.")
                                .arg(*cut));
        });
}

void TframeCxdbgrid::actExpTextExecute()
{
    customExport(actExpText->text(), QStringLiteral("txt"), QStringLiteral("Text File (*.txt)"),
                 QStringLiteral("MyGridExp.txt"),
                 [](const QString &p, const GridExportSource &s, GridJobControl &c) { ExportText(p, s, &c); });
}

void TframeCxdbgrid::actExportExecute()
{
    // Export and import throw before anything is read or any dialog opens when the grid holds no
    // open result.
    if (!m_model->isActive())
        throw EGridError(QStringLiteral("The grid holds no open result to export"));
    // The dialog gets the grid's own text job. That is the same job whose running state drives the
    // busy cursor, the progress label and Cancel.
    fetchAllThen([this] {
        TGridExportDialog dialog(m_model, this);
        dialog.setFileName(QDir(programFolder()).filePath(QStringLiteral("Backups/exp.sql")));
        dialog.setTable(m_countSchema, m_countTable);
        dialog.setSource(viewSource());
        dialog.setTextJob(m_textJob);
        prompts().execDialog(dialog);
    });
}

void TframeCxdbgrid::actImportExecute()
{
    if (!m_model->isActive())
        throw EGridError(QStringLiteral("The grid holds no open result to import into"));
    // Unlike the exports, import opens its wizard without first reading the records still
    // arriving.
    m_model->ensureUpdatable();
    TGridImportWizard wizard(m_model, this);
    wizard.setFolder(QDir(programFolder()).filePath(QStringLiteral("Backups/")));
    prompts().execDialog(wizard);
}

// A report of many pages says how many and asks before anything is laid out; the preview
// paints the pages it shows, printing goes page by page with a progress and Cancel.
void TframeCxdbgrid::actViewReportExecute()
{
    // The report link is built only once every record has been read. confirmPageCount asks the
    // user before any page is laid out, and a refusal shows nothing.
    fetchAllThen([this] {
        TGridReportLink link(viewSource());
        if (link.confirmPageCount(actViewReport->text()))
            link.preview(this);
    });
}

void TframeCxdbgrid::actDesignReportExecute()
{
    fetchAllThen([this] {
        TGridReportLink link(viewSource());
        // Designing comes first and the page count is confirmed after it. A design that returns
        // false shows no preview.
        if (link.design(this) && link.confirmPageCount(actDesignReport->text()))
            link.preview(this);
    });
}

void TframeCxdbgrid::actPrintReportExecute()
{
    fetchAllThen([this] {
        // Printing asks for the same page count confirmation, then opens the print dialog.
        TGridReportLink link(viewSource());
        if (link.confirmPageCount(actPrintReport->text()))
            link.printWithDialog(this);
    });
}

} // namespace qv
