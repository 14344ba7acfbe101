#pragma once
#include "gridexport.h"

#include <QDialog>
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QRect>
#include <QVector>
#include <QString>

class QFontMetrics;
class QPrinter;
class QPainter;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLineEdit;
class QSpinBox;

namespace qv {

class TGridReportPrintJob;

// The report settings of the grid printer link, kept for the session (Letter, margins of
// half an inch, portrait, columns fitted to the page width).
struct TGridReportSettings {
    QString title;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double marginInches = 0.5;
    QFont font = QFont(QStringLiteral("Sans Serif"), 8);
    bool fitToWidth = true;
    bool gridLines = true;
};
TGridReportSettings &GridReportSettings();

// The "Design report" dialog: the report settings.
class TfrmReportOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReportOptions(QWidget *parent = nullptr);
    void load(const TGridReportSettings &settings);
    TGridReportSettings settings() const;

    QLineEdit *edTitle;
    QComboBox *cboOrientation;
    QDoubleSpinBox *spMargin;
    QFontComboBox *cboFont;
    QSpinBox *spFontSize;
    QCheckBox *chkFitToWidth;
    QCheckBox *chkGridLines;
};

// The dots per inch of a high-resolution printer: page counts and the preview use it, so they
// match what prints.
int GridReportResolution();

// Where everything of a report lies on a page, from the font's measures and the page size:
// every row takes one line, so the rows of any page follow from its number without laying
// out the pages before it.
struct TGridReportGeometry {
    int resolution = 0;          // dots per inch of the device painted on
    QRect page;                  // the paintable rectangle, from (0, 0), in device pixels
    QVector<double> natural;     // per printed column: its caption's and first rows' width
    QVector<double> widths;      // per printed column, fitted to the page when asked
    int padding = 0, lineHeight = 0, titleHeight = 0;
    int firstPageRows = 1, otherPageRows = 1;
    int rows = 0, pages = 1;
    // The rows (indexes into the source's rows) of a page, first and last; (0, -1) when none.
    QPair<int, int> pageRows(int page) const;
};

// Draws a grid's rows on pages: the title on the first page, the column header on every
// page, every row of the source; columns fitted to the page width or cut at its edge. Pages
// are painted one at a time, on demand: a preview paints the page it shows, printing goes
// page by page, so memory stays bounded whatever the number of rows.
class TGridReportLink {
public:
    explicit TGridReportLink(GridExportSource source, TGridReportSettings settings = GridReportSettings());

    // Above this many pages the user is told how many and asked before anything is laid out.
    static constexpr int kPagesToAsk = 1000;
    // The pages the report takes on the settings' paper (counted from the rows).
    int pageCount();
    // Says how many pages a report above kPagesToAsk takes and asks; true to go on.
    bool confirmPageCount(const QString &title);

    // Prints on the printer (set up by the caller) in one go. Returns the pages printed.
    int print(QPrinter &printer);
    // Writes a PDF file (no dialog).
    int printToPdf(const QString &path);
    // The modal preview of the pages, after confirmPageCount.
    void preview(QWidget *parent);
    // The report settings dialog; true when accepted (the session settings then change).
    bool design(QWidget *parent);
    // After confirmPageCount, the print dialog, then printing page by page between events with
    // a progress dialog and Cancel (Esc), on a job owned by `parent`. Returns the job (nullptr
    // when nothing is printed).
    TGridReportPrintJob *printWithDialog(QWidget *parent);

    // The geometry on the settings' paper at `resolution` dpi, or on the printer's page.
    const TGridReportGeometry &geometry(int resolution);
    const TGridReportGeometry &geometry(const QPrinter &printer);
    // Paints one page of the last geometry asked for; the painter's origin is the paintable
    // rectangle's corner and its device has the geometry's resolution.
    void paintPage(QPainter &painter, int page);
    QPageLayout pageLayout() const;
    const GridExportSource &source() const { return m_source; }

    // The rows (indexes into source.rows) printed on each page, for the last print.
    const QVector<QPair<int, int>> &pageRows() const { return m_pageRows; }

private:
    void setupPrinter(QPrinter &printer) const;
    const TGridReportGeometry &layOut(int resolution, const QRect &page);
    // Widens `widths` to the values of rows first..last (indexes into the source's rows).
    void widenToRows(QVector<double> &widths, int first, int last, const QFontMetrics &metrics, int padding) const;
    // The widths fitted to the page width when the settings ask for it.
    QVector<double> fittedWidths(QVector<double> widths, const TGridReportGeometry &g) const;
    GridExportSource m_source;
    TGridReportSettings m_settings;
    TGridReportGeometry m_geometry;
    QVector<QPair<int, int>> m_pageRows;
};

} // namespace qv
