/*
 * Lays out a grid's rows as a paged report and paints it for a preview, a printer or a PDF file.
 * TGridReportLink holds the source rows, the settings and a cached TGridReportGeometry. geometry()
 * calls layOut, which measures the captions and up to the first 200 rows at the device's
 * resolution, fits the column widths and counts the rows per page. paintPage then draws one page
 * from that cached geometry, so a geometry must be asked for first. Printing paints every page in
 * one call, through a PDF printer, or through a print dialog that hands its printer to a
 * page-by-page job. TfrmReportOptions edits the settings, and design() also stores them as the
 * session defaults.
 */
#include "gridprinter.h"

#include "griddatamodel.h"
#include "gridreportpreview.h"
#include "platform/ui/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QImage>
#include <QLocale>
#include <QPrinter>
#include <QSpinBox>

namespace qv {

TGridReportSettings &GridReportSettings()
{
    // A function-local static is built on first use and shared by every link that takes the
    // default settings.
    static TGridReportSettings settings;
    return settings;
}

TfrmReportOptions::TfrmReportOptions(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReportOptions"));
    setWindowTitle(QStringLiteral("Report options"));
    auto *form = new QFormLayout(this);
    edTitle = new QLineEdit(this);
    edTitle->setObjectName(QStringLiteral("edTitle"));
    cboOrientation = new QComboBox(this);
    cboOrientation->setObjectName(QStringLiteral("cboOrientation"));
    cboOrientation->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
    spMargin = new QDoubleSpinBox(this);
    spMargin->setObjectName(QStringLiteral("spMargin"));
    // Margins are limited to 0 to 3 inches, and fonts to 4 to 48 points.
    spMargin->setRange(0, 3);
    spMargin->setSingleStep(0.1);
    spMargin->setSuffix(QStringLiteral(" in"));
    cboFont = new QFontComboBox(this);
    cboFont->setObjectName(QStringLiteral("cboFont"));
    spFontSize = new QSpinBox(this);
    spFontSize->setObjectName(QStringLiteral("spFontSize"));
    spFontSize->setRange(4, 48);
    chkFitToWidth = new QCheckBox(QStringLiteral("Fit columns to the page width"), this);
    chkFitToWidth->setObjectName(QStringLiteral("chkFitToWidth"));
    chkGridLines = new QCheckBox(QStringLiteral("Grid lines"), this);
    chkGridLines->setObjectName(QStringLiteral("chkGridLines"));
    form->addRow(QStringLiteral("Title"), edTitle);
    form->addRow(QStringLiteral("Orientation"), cboOrientation);
    form->addRow(QStringLiteral("Margins"), spMargin);
    form->addRow(QStringLiteral("Font"), cboFont);
    form->addRow(QStringLiteral("Font size"), spFontSize);
    form->addRow(chkFitToWidth);
    form->addRow(chkGridLines);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void TfrmReportOptions::load(const TGridReportSettings &s)
{
    edTitle->setText(s.title);
    // The combo's index 1 is "Landscape" and index 0 is "Portrait", as added in the constructor.
    cboOrientation->setCurrentIndex(s.orientation == QPageLayout::Landscape ? 1 : 0);
    spMargin->setValue(s.marginInches);
    cboFont->setCurrentFont(s.font);
    // A font set by pixel size reports a point size of -1, so the spin box then shows 8.
    spFontSize->setValue(s.font.pointSize() > 0 ? s.font.pointSize() : 8);
    chkFitToWidth->setChecked(s.fitToWidth);
    chkGridLines->setChecked(s.gridLines);
}

TGridReportSettings TfrmReportOptions::settings() const
{
    TGridReportSettings s;
    s.title = edTitle->text();
    s.orientation = cboOrientation->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
    s.marginInches = spMargin->value();
    s.font = cboFont->currentFont();
    // The size from the spin box replaces whatever size the font combo's font carries.
    s.font.setPointSize(spFontSize->value());
    s.fitToWidth = chkFitToWidth->isChecked();
    s.gridLines = chkGridLines->isChecked();
    return s;
}

TGridReportLink::TGridReportLink(GridExportSource source, TGridReportSettings settings)
    : m_source(std::move(source)), m_settings(std::move(settings))
{
}

namespace {
// Shrinks the columns to `room` in proportion, but none below `floor` (or its own natural
// width when that is less): a narrow column such as "id" stays readable.
void fitWidths(QVector<double> &widths, double room, double floor)
{
    // Each pass recomputes every flexible width from the natural widths. Only the columns clamped
    // to their least width keep a fixed value between passes.
    const QVector<double> natural = widths;
    QVector<bool> fixed(widths.size(), false);
    // A pass that changes anything fixes at least one more column, so size + 1 passes are enough
    // for every column to be fixed or for a pass to change nothing.
    for (int pass = 0; pass <= widths.size(); ++pass) {
        double flexible = 0, taken = 0;
        for (int i = 0; i < widths.size(); ++i)
            (fixed.at(i) ? taken : flexible) += fixed.at(i) ? widths.at(i) : natural.at(i);
        // When the fixed columns already take all the room, or none are flexible, the factor is 0.
        // Every remaining column then drops to its least width and is fixed.
        const double factor = flexible > 0 ? qMax(0.0, room - taken) / flexible : 0;
        bool changed = false;
        for (int i = 0; i < widths.size(); ++i) {
            if (fixed.at(i))
                continue;
            // Example: natural widths {100, 20, 300}, room 200, floor 30. Pass 0: factor 200/420
            // gives 47.6, 9.5 and 142.9, and 9.5 is below min(20, 30) = 20, so it is fixed at 20.
            // Pass 1: factor (200−20)/400 = 0.45 gives 45 and 135, nothing changes, and the total
            // is 200.
            const double least = qMin(natural.at(i), floor);
            widths[i] = natural.at(i) * factor;
            if (widths.at(i) < least) {
                widths[i] = least;
                fixed[i] = true;
                changed = true;
            }
        }
        if (!changed)
            return;
    }
}

// A picture with the dots per inch of the device a report is painted on: fonts measured on it
// take the sizes they print at.
QImage measuringDevice(int resolution)
{
    QImage device(1, 1, QImage::Format_RGB32);
    // Dots per meter are dots per inch divided by 0.0254. For example, 1200 dpi gives 47244.
    device.setDotsPerMeterX(qRound(resolution / 0.0254));
    device.setDotsPerMeterY(qRound(resolution / 0.0254));
    return device;
}
} // namespace

QPair<int, int> TGridReportGeometry::pageRows(int page) const
{
    // The (0, -1) result makes a loop from first to last run zero times for a page out of range or
    // a report with no rows.
    if (page < 0 || page >= pages || rows == 0)
        return {0, -1};
    // Example: 40 rows on the first page, 50 on the others and 120 rows in all. Page 2 starts at
    // 40 + 50 = 90 and ends at min(120, 140) − 1 = 119.
    const int first = page == 0 ? 0 : firstPageRows + (page - 1) * otherPageRows;
    const int count = page == 0 ? firstPageRows : otherPageRows;
    return {first, qMin(rows, first + count) - 1};
}

QPageLayout TGridReportLink::pageLayout() const
{
    // The paper is always Letter, with the same margin on all four sides. For example, 0.5 in
    // gives 12.7 mm.
    const double mm = m_settings.marginInches * 25.4;
    return QPageLayout(QPageSize(QPageSize::Letter), m_settings.orientation, QMarginsF(mm, mm, mm, mm),
                       QPageLayout::Millimeter);
}

void TGridReportLink::setupPrinter(QPrinter &printer) const
{
    const QPageLayout layout = pageLayout();
    printer.setPageSize(layout.pageSize());
    printer.setPageOrientation(layout.orientation());
    printer.setPageMargins(layout.margins(), QPageLayout::Millimeter);
}

const TGridReportGeometry &TGridReportLink::geometry(int resolution)
{
    // The paint rectangle is moved to start at (0, 0), so the cached page rectangle does not
    // depend on the margins. The painter's origin supplies that offset.
    const QRect page = pageLayout().paintRectPixels(resolution);
    return layOut(resolution, page.translated(-page.topLeft()));
}

const TGridReportGeometry &TGridReportLink::geometry(const QPrinter &printer)
{
    // The printer's own page layout is used here, not the settings' layout, so a paper or margin
    // chosen in the print dialog changes the layout.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    return layOut(printer.resolution(), page.translated(-page.topLeft()));
}

int GridReportResolution()
{
    // The static is computed once by constructing a high-resolution QPrinter, then reused.
    static const int resolution = QPrinter(QPrinter::HighResolution).resolution();
    return resolution;
}

int TGridReportLink::pageCount()
{
    // This lays out, or reuses, the geometry at the shared resolution, so it leaves m_geometry at
    // that resolution.
    return geometry(GridReportResolution()).pages;
}

bool TGridReportLink::confirmPageCount(const QString &title)
{
    const int pages = pageCount();
    // Reports of up to kPagesToAsk pages go ahead without asking.
    if (pages <= kPagesToAsk)
        return true;
    return confirmYesNo(title, QStringLiteral("The report takes ") + QLocale().toString(pages) +
                                   QStringLiteral(" pages (") + QLocale().toString(qlonglong(m_source.rows.size())) +
                                   QStringLiteral(" rows). Go on with the report?"));
}

void TGridReportLink::widenToRows(QVector<double> &widths, int first, int last, const QFontMetrics &metrics,
                                  int padding) const
{
    const TGridDataModel *model = m_source.model;
    for (int i = 0; i < widths.size(); ++i) {
        const int c = m_source.columns.at(i);
        for (int k = first; k <= last; ++k) {
            // Only the first 200 characters, and of those only the text up to the first line
            // break, are measured, because paintPage prints only the first line. An empty range
            // (last < first) changes nothing.
            const QString text = model->displayText(m_source.rows.at(k), c).left(200);
            // Widths only grow: each column keeps the widest of its current width and each row's
            // text plus padding on both sides.
            widths[i] = qMax(widths[i], double(metrics.horizontalAdvance(text.section(QLatin1Char('\n'), 0, 0)) + 2 * padding));
        }
    }
}

QVector<double> TGridReportLink::fittedWidths(QVector<double> widths, const TGridReportGeometry &g) const
{
    double total = 0;
    for (double w : widths)
        total += w;
    // Widths only shrink, and only when fitting is on and the natural total is wider than the
    // page. Otherwise they are returned unchanged and a wide report is cut at the page edge.
    if (m_settings.fitToWidth && total > g.page.width() && total > 0) {
        QFont boldFont = m_settings.font;
        boldFont.setBold(true);
        const QImage device = measuringDevice(g.resolution);
        fitWidths(widths, g.page.width(),
                  QFontMetrics(boldFont, &device).horizontalAdvance(QStringLiteral("id\u2026")) + 2 * g.padding);
    }
    return widths;
}

const TGridReportGeometry &TGridReportLink::layOut(int resolution, const QRect &page)
{
    // The cache key is the resolution, the page rectangle and the row count, not the settings.
    // This is why design() clears m_geometry after the settings change.
    if (m_geometry.resolution == resolution && m_geometry.page == page && m_geometry.rows == m_source.rows.size())
        return m_geometry;
    TGridReportGeometry g;
    g.resolution = resolution;
    g.page = page;
    g.rows = int(m_source.rows.size());
    // fonts measured at the device's resolution: a picture of it with those dots per inch
    const QImage device = measuringDevice(resolution);
    const QFontMetrics metrics(m_settings.font, &device);
    // Paddings in points, whatever the printer's resolution: at 1200 dpi a few device pixels
    // are nothing, and neighbouring numbers would print as one.
    const int point = qMax(1, resolution / 72);
    g.padding = 3 * point;
    g.lineHeight = metrics.height() + 3 * point;

    const int columns = int(m_source.columns.size());
    // natural widths from the header and the first rows, then fitted to the page
    QFont boldFont = m_settings.font;   // the captions print bold
    boldFont.setBold(true);
    const QFontMetrics boldMetrics(boldFont, &device);
    g.natural = QVector<double>(columns, 0);
    for (int i = 0; i < columns; ++i)
        g.natural[i] = boldMetrics.horizontalAdvance(m_source.model->fieldName(m_source.columns.at(i))) + 2 * g.padding;
    // With no rows, the last index is -1 and no rows are measured.
    widenToRows(g.natural, 0, qMin(g.rows, 200) - 1, metrics, g.padding);
    g.widths = fittedWidths(g.natural, g);
    if (!m_settings.title.isEmpty()) {
        QFont titleFont = boldFont;
        titleFont.setPointSizeF(m_settings.font.pointSizeF() * 1.4);
        // The title is 1.4 times the font size, plus 6 pixels. With no title, titleHeight stays 0
        // and the first page holds as many rows as the others.
        g.titleHeight = QFontMetrics(titleFont, &device).height() + 6;
    }
    // every page has the header line; a page holds at least one row however small it is
    g.firstPageRows = qMax(1, (page.height() - g.titleHeight - g.lineHeight) / g.lineHeight);
    g.otherPageRows = qMax(1, (page.height() - g.lineHeight) / g.lineHeight);
    // The rows after the first page are divided by otherPageRows and rounded up. For 120 rows with
    // 40 and 50, that is 1 + (80+49)/50 = 3 pages.
    g.pages = g.rows <= g.firstPageRows ? 1 : 1 + (g.rows - g.firstPageRows + g.otherPageRows - 1) / g.otherPageRows;
    m_geometry = g;
    return m_geometry;
}

void TGridReportLink::paintPage(QPainter &painter, int pageNumber)
{
    // The geometry is used as cached, with no check against the painter's device. The caller must
    // have called geometry() for this device's resolution and page.
    const TGridReportGeometry &g = m_geometry;
    const QPair<int, int> rows = g.pageRows(pageNumber);
    // the widths come from the first rows; a wider value further down widens its column on its
    // own page rather than printing cut
    QVector<double> natural = g.natural;
    {
        const QImage device = measuringDevice(g.resolution);
        widenToRows(natural, rows.first, rows.second, QFontMetrics(m_settings.font, &device), g.padding);
    }
    // Only a page whose values widen some column is fitted again. Other pages reuse the cached
    // widths.
    const QVector<double> widths = natural == g.natural ? g.widths : fittedWidths(natural, g);
    const QRect page = g.page;
    const QFont font = m_settings.font;
    QFont boldFont = font;
    boldFont.setBold(true);
    const QPaintDevice *device = painter.device();
    const QFontMetrics metrics(font, device);
    const QFontMetrics boldMetrics(boldFont, device);
    const TGridDataModel *model = m_source.model;
    const int columns = int(m_source.columns.size());
    int y = 0;
    auto drawRow = [&](const QStringList &texts, bool bold) {
        painter.setFont(bold ? boldFont : font);
        double x = 0;
        for (int i = 0; i < columns; ++i) {
            const QRectF cell(page.left() + x, page.top() + y, widths.at(i), g.lineHeight);
            // Columns that start at or beyond the right edge are skipped, and the one that crosses
            // it is clipped to the page.
            if (cell.left() >= page.right())
                break;
            const QRectF clipped = cell.intersected(QRectF(page));
            if (m_settings.gridLines)
                painter.drawRect(clipped);
            const QString text = texts.value(i).section(QLatin1Char('\n'), 0, 0);
            // The room for text excludes the padding on both sides of the clipped cell.
            const int room = int(clipped.width()) - 2 * g.padding;
            // elidedText measures a little differently from horizontalAdvance: cut only what does not fit
            const QFontMetrics &m = bold ? boldMetrics : metrics;
            QString shown = m.horizontalAdvance(text) <= room ? text : m.elidedText(text, Qt::ElideRight, room);
            // elidedText returns an empty string when not even the ellipsis fits.
            if (shown.isEmpty() && !text.isEmpty())
                shown = QString(QChar(0x2026));   // too narrow even for the ellipsis: it shows that a value is there
            painter.drawText(clipped.adjusted(g.padding, 0, -g.padding, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
            x += widths.at(i);
        }
        y += g.lineHeight;
    };
    // The title prints only on the first page, and it moves the header and rows down by
    // titleHeight. This matches firstPageRows.
    if (pageNumber == 0 && !m_settings.title.isEmpty()) {
        QFont titleFont = boldFont;
        titleFont.setPointSizeF(font.pointSizeF() * 1.4);
        painter.setFont(titleFont);
        painter.drawText(QRect(page.left(), page.top(), page.width(), g.titleHeight), Qt::AlignCenter, m_settings.title);
        y += g.titleHeight;
    }
    QStringList header;
    for (int c : m_source.columns)
        header << model->fieldName(c);
    // The header is drawn bold on every page, before that page's rows.
    drawRow(header, true);
    for (int k = rows.first; k <= rows.second; ++k) {
        QStringList texts;
        for (int c : m_source.columns)
            texts << model->displayText(m_source.rows.at(k), c);
        drawRow(texts, false);
    }
}

int TGridReportLink::print(QPrinter &printer)
{
    // m_pageRows is rebuilt for each print, so it always describes the last print only.
    m_pageRows.clear();
    const TGridReportGeometry &g = geometry(printer);
    QPainter painter;
    if (!painter.begin(&printer))
        throw EGridError(QStringLiteral("The printer could not be started"));
    for (int page = 0; page < g.pages; ++page) {
        // A new page is started before every page except the first. On failure the painter is
        // ended before throwing, so the printer is not left open.
        if (page > 0 && !printer.newPage()) {
            painter.end();
            throw EGridError(QStringLiteral("The printer could not start a new page"));
        }
        paintPage(painter, page);
        // The row range of each page is recorded as it is painted, so after a throw it lists only
        // the pages printed.
        m_pageRows.append(g.pageRows(page));
    }
    painter.end();
    return g.pages;
}

int TGridReportLink::printToPdf(const QString &path)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    // The settings' paper, orientation and margins are applied, and no dialog is shown.
    setupPrinter(printer);
    return print(printer);
}

void TGridReportLink::preview(QWidget *parent)
{
    TGridReportPreview dialog(*this, parent);
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        dialog.resize(screen->availableSize() * 0.85);   // a page is readable at once
    prompts().execDialog(dialog);
}

bool TGridReportLink::design(QWidget *parent)
{
    TfrmReportOptions dialog(parent);
    dialog.load(m_settings);
    if (prompts().execDialog(dialog) != QDialog::Accepted)
        return false;
    m_settings = dialog.settings();
    // The accepted settings also become the session defaults that later links are built with.
    GridReportSettings() = m_settings;
    // The cached geometry is cleared because the settings are not part of its cache key.
    m_geometry = TGridReportGeometry();
    return true;
}

TGridReportPrintJob *TGridReportLink::printWithDialog(QWidget *parent)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    setupPrinter(*printer);
    QPrintDialog dialog(printer.get(), parent);
    dialog.setObjectName(QStringLiteral("dlgPrint"));
    if (prompts().execDialog(dialog) != QDialog::Accepted)
        return nullptr;
    // The printer moves into the job, and the job's QObject parent is `parent`. The job is started
    // before it is returned.
    auto *job = new TGridReportPrintJob(*this, std::move(printer), parent);
    job->start();
    return job;
}

} // namespace qv
