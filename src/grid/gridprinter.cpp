#include "gridprinter.h"

#include "griddatamodel.h"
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
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSpinBox>

namespace qv {

TGridReportSettings &GridReportSettings()
{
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
    cboOrientation->setCurrentIndex(s.orientation == QPageLayout::Landscape ? 1 : 0);
    spMargin->setValue(s.marginInches);
    cboFont->setCurrentFont(s.font);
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
    const QVector<double> natural = widths;
    QVector<bool> fixed(widths.size(), false);
    for (int pass = 0; pass <= widths.size(); ++pass) {
        double flexible = 0, taken = 0;
        for (int i = 0; i < widths.size(); ++i)
            (fixed.at(i) ? taken : flexible) += fixed.at(i) ? widths.at(i) : natural.at(i);
        const double factor = flexible > 0 ? qMax(0.0, room - taken) / flexible : 0;
        bool changed = false;
        for (int i = 0; i < widths.size(); ++i) {
            if (fixed.at(i))
                continue;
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
} // namespace

void TGridReportLink::setupPrinter(QPrinter &printer) const
{
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(m_settings.orientation);
    const double mm = m_settings.marginInches * 25.4;
    printer.setPageMargins(QMarginsF(mm, mm, mm, mm), QPageLayout::Millimeter);
}

int TGridReportLink::print(QPrinter &printer)
{
    m_pageRows.clear();
    QPainter painter;
    if (!painter.begin(&printer))
        throw EGridError(QStringLiteral("The printer could not be started"));
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution()).translated(
        -printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
    QFont font = m_settings.font;
    painter.setFont(font);
    const QFontMetrics metrics = painter.fontMetrics();
    // Paddings in points, whatever the printer's resolution: at 1200 dpi a few device pixels
    // are nothing, and neighbouring numbers would print as one.
    const int point = qMax(1, printer.resolution() / 72);
    const int padding = 3 * point;
    const int lineHeight = metrics.height() + 3 * point;

    const TGridDataModel *model = m_source.model;
    const int columns = int(m_source.columns.size());
    // natural widths from the header and the first rows, then fitted to the page
    QVector<double> widths(columns, 0);
    QFont boldFont = font;   // the captions print bold
    boldFont.setBold(true);
    const QFontMetrics boldMetrics(boldFont, painter.device());
    for (int i = 0; i < columns; ++i) {
        const int c = m_source.columns.at(i);
        widths[i] = boldMetrics.horizontalAdvance(model->fieldName(c)) + 2 * padding;
        for (int k = 0; k < m_source.rows.size() && k < 200; ++k) {
            const QString text = model->displayText(m_source.rows.at(k), c).left(200);
            widths[i] = qMax(widths[i], double(metrics.horizontalAdvance(text.section(QLatin1Char('\n'), 0, 0)) + 2 * padding));
        }
    }
    double total = 0;
    for (double w : widths)
        total += w;
    if (m_settings.fitToWidth && total > page.width() && total > 0)
        fitWidths(widths, page.width(), boldMetrics.horizontalAdvance(QStringLiteral("id\u2026")) + 2 * padding);

    int y = 0;
    int pages = 1;
    int firstRow = 0;
    auto drawRow = [&](const QStringList &texts, bool bold) {
        QFont f = font;
        f.setBold(bold);
        painter.setFont(f);
        double x = 0;
        for (int i = 0; i < columns; ++i) {
            const QRectF cell(page.left() + x, page.top() + y, widths[i], lineHeight);
            if (cell.left() >= page.right())
                break;
            const QRectF clipped = cell.intersected(QRectF(page));
            if (m_settings.gridLines)
                painter.drawRect(clipped);
            const QString text = texts.value(i).section(QLatin1Char('\n'), 0, 0);
            const int room = int(clipped.width()) - 2 * padding;
            // elidedText measures a little differently from horizontalAdvance: cut only what does not fit
            const QFontMetrics &m = bold ? boldMetrics : metrics;
            QString shown = m.horizontalAdvance(text) <= room ? text : m.elidedText(text, Qt::ElideRight, room);
            if (shown.isEmpty() && !text.isEmpty())
                shown = QString(QChar(0x2026));   // too narrow even for the ellipsis: it shows that a value is there
            painter.drawText(clipped.adjusted(padding, 0, -padding, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
            x += widths[i];
        }
        y += lineHeight;
    };
    QStringList header;
    for (int c : m_source.columns)
        header << model->fieldName(c);
    auto startPage = [&](bool first) {
        y = 0;
        if (first && !m_settings.title.isEmpty()) {
            QFont f = font;
            f.setBold(true);
            f.setPointSizeF(font.pointSizeF() * 1.4);
            painter.setFont(f);
            const int h = painter.fontMetrics().height() + 6;
            painter.drawText(QRect(page.left(), page.top(), page.width(), h), Qt::AlignCenter, m_settings.title);
            y += h;
        }
        drawRow(header, true);
    };
    startPage(true);
    for (int k = 0; k < m_source.rows.size(); ++k) {
        if (y + lineHeight > page.height()) {
            m_pageRows.append({firstRow, k - 1});
            firstRow = k;
            if (!printer.newPage()) {
                painter.end();
                throw EGridError(QStringLiteral("The printer could not start a new page"));
            }
            ++pages;
            startPage(false);
        }
        QStringList texts;
        for (int c : m_source.columns)
            texts << model->displayText(m_source.rows.at(k), c);
        drawRow(texts, false);
    }
    m_pageRows.append({firstRow, int(m_source.rows.size()) - 1});
    painter.end();
    return pages;
}

int TGridReportLink::printToPdf(const QString &path)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    setupPrinter(printer);
    return print(printer);
}

void TGridReportLink::preview(QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    setupPrinter(printer);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("dlgPrintPreview"));
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        dialog.resize(screen->availableSize() * 0.85);   // a page is readable at once
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [this](QPrinter *p) {
        try {
            print(*p);
        } catch (const std::exception &) {
            // the preview shows what was drawn; printing reports its own failures
        }
    });
    prompts().execDialog(dialog);
}

bool TGridReportLink::design(QWidget *parent)
{
    TfrmReportOptions dialog(parent);
    dialog.load(m_settings);
    if (prompts().execDialog(dialog) != QDialog::Accepted)
        return false;
    m_settings = dialog.settings();
    GridReportSettings() = m_settings;
    return true;
}

void TGridReportLink::printWithDialog(QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    setupPrinter(printer);
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("dlgPrint"));
    if (prompts().execDialog(dialog) != QDialog::Accepted)
        return;
    print(printer);
}

} // namespace qv
