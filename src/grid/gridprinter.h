#pragma once
#include "gridexport.h"

#include <QDialog>
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QString>

class QPrinter;
class QPainter;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLineEdit;
class QSpinBox;

namespace qv {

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

// Draws a grid's rows on pages: the title on the first page, the column header on every
// page, every row of the source; columns fitted to the page width or cut at its edge.
class TGridReportLink {
public:
    explicit TGridReportLink(GridExportSource source, TGridReportSettings settings = GridReportSettings());

    // Prints on the printer (set up by the caller). Returns the pages printed.
    int print(QPrinter &printer);
    // Writes a PDF file (no dialog).
    int printToPdf(const QString &path);
    // The modal print preview.
    void preview(QWidget *parent);
    // The report settings dialog; true when accepted (the session settings then change).
    bool design(QWidget *parent);
    // The print dialog, then printing.
    void printWithDialog(QWidget *parent);

    // The rows (indexes into source.rows) printed on each page, for the last print.
    const QVector<QPair<int, int>> &pageRows() const { return m_pageRows; }

private:
    void setupPrinter(QPrinter &printer) const;
    GridExportSource m_source;
    TGridReportSettings m_settings;
    QVector<QPair<int, int>> m_pageRows;
};

} // namespace qv
