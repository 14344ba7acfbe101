#pragma once
#include "gridprinter.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <memory>

class QLabel;
class QPrinter;
class QSpinBox;
class QToolButton;

namespace qv {

// The preview of a report: one page at a time, painted when it is shown (only the page on the
// screen is held, as a picture of the size it is shown at), with First, Prior, a page number,
// Next, Last and Print. A change of the grid's rows closes it.
class TGridReportPreview : public QDialog {
    Q_OBJECT
public:
    TGridReportPreview(TGridReportLink &link, QWidget *parent = nullptr);

    int pageCount() const { return m_pages; }
    int currentPage() const { return m_page; }
    void showPage(int page);
    // The pages painted so far (each showing of a page, at its size, paints it once).
    int pagesPainted() const { return m_painted; }
    // The picture of the page shown, painted on demand.
    QImage pageImage(const QSize &size);

    QToolButton *btnFirst, *btnPrior, *btnNext, *btnLast, *btnPrint;
    QSpinBox *spPage;
    QLabel *lblPages;
    QWidget *pageView;

private:
    TGridReportLink &m_link;
    int m_resolution;
    int m_pages = 1;
    int m_page = 0;
    int m_painted = 0;
    QImage m_cache;
    int m_cachedPage = -1;
};

// Prints a report page by page between events: each slice paints pages for a few
// milliseconds and returns to the event loop, with a progress dialog whose Cancel (or Esc)
// stops the printing. A printer is driven from the GUI thread only, so the work is cut into
// slices there rather than moved to a thread. A change of the grid's rows stops it too.
class TGridReportPrintJob : public QObject {
    Q_OBJECT
public:
    TGridReportPrintJob(const TGridReportLink &link, std::unique_ptr<QPrinter> printer, QWidget *parent);
    ~TGridReportPrintJob() override;

    // Starts printing; throws EGridError when the printer cannot be started.
    void start();
    void cancel() { m_cancelRequested = true; }
    bool isRunning() const { return m_running; }
    bool wasCancelled() const { return m_cancelled; }
    int pagesPrinted() const { return m_page; }
    int pageCount() const { return m_pages; }
    QProgressDialog *progress() const { return m_progress; }

signals:
    void finished(bool cancelled);

private:
    void nextSlice();
    void finish(bool cancelled);

    TGridReportLink m_link;
    std::unique_ptr<QPrinter> m_printer;
    QPainter m_painter;
    QPointer<QProgressDialog> m_progress;
    int m_pages = 0;
    int m_page = 0;
    bool m_running = false;
    bool m_cancelled = false;
    bool m_cancelRequested = false;
};

} // namespace qv
