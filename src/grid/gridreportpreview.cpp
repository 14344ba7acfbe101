/*
 * Shows a report one page at a time in a modal preview, and prints a report in time slices between
 * events. TGridReportPreview fixes its page count when it is built. Its navigation controls all go
 * through showPage, which clamps the page and repaints the view. PageView's paint then asks
 * pageImage for the page, painted at the printer's resolution, scaled to the view, and cached per
 * page and size. TGridReportPrintJob paints pages from start through repeated zero-delay nextSlice
 * calls until finish, which closes the printer, emits finished and deletes the job.
 */
#include "gridreportpreview.h"

#include "common/frmerrormanagerex.h"
#include "griddatamodel.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPaintEvent>
#include <QPrinter>
#include <QProgressDialog>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace qv {

namespace {

// Shows the picture its owner paints for the size it has.
class PageView : public QWidget {
public:
    // The view holds only the callback. It asks for a picture on every paint and does not keep the
    // page itself.
    PageView(std::function<QImage(const QSize &)> picture, QWidget *parent)
        : QWidget(parent), m_picture(std::move(picture))
    {
        setMinimumSize(200, 260);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Dark);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Asking for 16 pixels less than the widget leaves a dark border of at least 8 pixels
        // around the centred page.
        const QImage image = m_picture(size() - QSize(16, 16));
        QPainter painter(this);
        painter.drawImage(QPoint((width() - image.width()) / 2, (height() - image.height()) / 2), image);
    }

private:
    std::function<QImage(const QSize &)> m_picture;
};

QToolButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

} // namespace

TGridReportPreview::TGridReportPreview(TGridReportLink &link, QWidget *parent)
    : QDialog(parent), m_link(link), m_resolution(GridReportResolution())
{
    setObjectName(QStringLiteral("dlgPrintPreview"));
    setWindowTitle(QStringLiteral("Print preview"));
    // The page count is read once, so spin box ranges and button states rest on the geometry at
    // construction.
    m_pages = m_link.geometry(m_resolution).pages;
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    btnFirst = button(this, "btnFirst", QStringLiteral("First"));
    btnPrior = button(this, "btnPrior", QStringLiteral("Prior"));
    spPage = new QSpinBox(this);
    spPage->setObjectName(QStringLiteral("spPage"));
    // The spin box counts pages from 1, while m_page and showPage count from 0.
    spPage->setRange(1, m_pages);
    lblPages = new QLabel(QStringLiteral("of ") + QLocale().toString(m_pages), this);
    lblPages->setObjectName(QStringLiteral("lblPages"));
    btnNext = button(this, "btnNext", QStringLiteral("Next"));
    btnLast = button(this, "btnLast", QStringLiteral("Last"));
    btnPrint = button(this, "btnPrint", QStringLiteral("Print..."));
    bar->addWidget(btnFirst);
    bar->addWidget(btnPrior);
    bar->addWidget(new QLabel(QStringLiteral("Page"), this));
    bar->addWidget(spPage);
    bar->addWidget(lblPages);
    bar->addWidget(btnNext);
    bar->addWidget(btnLast);
    bar->addStretch();
    bar->addWidget(btnPrint);
    layout->addLayout(bar);
    pageView = new PageView([this](const QSize &size) { return pageImage(size); }, this);
    pageView->setObjectName(QStringLiteral("pageView"));
    layout->addWidget(pageView, 1);

    connect(btnFirst, &QToolButton::clicked, this, [this] { showPage(0); });
    // showPage clamps its argument, so Prior on the first page and Next on the last stay where
    // they are.
    connect(btnPrior, &QToolButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(btnNext, &QToolButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(btnLast, &QToolButton::clicked, this, [this] { showPage(m_pages - 1); });
    connect(spPage, &QSpinBox::valueChanged, this, [this](int value) { showPage(value - 1); });
    connect(btnPrint, &QToolButton::clicked, this, [this] {
        try {
            // The job is parented to the preview's parent when there is one. The preview lives
            // only for the duration of preview(), and a job parented to it would be destroyed when
            // it closes.
            m_link.printWithDialog(parentWidget() ? parentWidget() : this);
        } catch (const std::exception &e) {
            ShowErrorDialog(QString::fromUtf8(e.what()));
        }
    });
    // the rows printed are the grid's: when they change the preview has nothing left to show
    if (const TGridDataModel *model = m_link.source().model) {
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &QDialog::reject);
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &QDialog::reject);
    }
    // The first page is shown before the dialog opens. This also sets the button states.
    showPage(0);
}

void TGridReportPreview::showPage(int page)
{
    // The clamp relies on m_pages being at least 1. The layout never counts fewer pages than that.
    page = qBound(0, page, m_pages - 1);
    m_page = page;
    // Signals are blocked so that setting the value does not fire valueChanged and call showPage
    // again.
    spPage->blockSignals(true);
    spPage->setValue(page + 1);
    spPage->blockSignals(false);
    btnFirst->setEnabled(page > 0);
    btnPrior->setEnabled(page > 0);
    btnNext->setEnabled(page < m_pages - 1);
    btnLast->setEnabled(page < m_pages - 1);
    pageView->update();
}

QImage TGridReportPreview::pageImage(const QSize &room)
{
    const QPageLayout layout = m_link.pageLayout();
    const QRect full = layout.fullRectPixels(m_resolution);
    const QRect paint = layout.paintRectPixels(m_resolution);
    // The page is scaled to fit the room in both directions, keeping its proportions. Example: at
    // 1200 dpi a Letter page is 10200 × 13200, and a 800 × 1000 room gives min(0.078, 0.076) =
    // 0.076 and an image of 773 × 1000.
    const double scale = qMax(0.01, qMin(double(room.width()) / full.width(), double(room.height()) / full.height()));
    const QSize size(qMax(1, int(full.width() * scale)), qMax(1, int(full.height() * scale)));
    // The cache is reused only for the same page at the same size. A resize or page change paints
    // afresh.
    if (m_cachedPage == m_page && m_cache.size() == size)
        return m_cache;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // fonts are sized for the printer's resolution, then the page is scaled to the screen
    image.setDotsPerMeterX(qRound(m_resolution / 0.0254));
    image.setDotsPerMeterY(qRound(m_resolution / 0.0254));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(scale, scale);
        // The origin moves to the paintable rectangle's corner, where the geometry's page begins
        // at (0, 0), leaving the margins blank.
        painter.translate(paint.topLeft() - full.topLeft());
        // This re-establishes the layout at the preview's resolution before painting. Printing
        // from the preview may have laid the link out for a printer's page since.
        m_link.geometry(m_resolution);
        m_link.paintPage(painter, m_page);
    }
    ++m_painted;
    m_cache = image;
    m_cachedPage = m_page;
    return m_cache;
}

// --- printing page by page ------------------------------------------------------------------

TGridReportPrintJob::TGridReportPrintJob(const TGridReportLink &link, std::unique_ptr<QPrinter> printer,
                                         QWidget *parent)
    : QObject(parent), m_link(link), m_printer(std::move(printer))
{
}

TGridReportPrintJob::~TGridReportPrintJob()
{
    if (m_painter.isActive()) {
        // A job destroyed while still painting aborts the printer before ending the painter.
        m_printer->abort();
        m_painter.end();
    }
    delete m_progress;
}

void TGridReportPrintJob::start()
{
    // The geometry is taken for the printer's page, as chosen in the print dialog.
    m_pages = m_link.geometry(*m_printer).pages;
    if (!m_painter.begin(m_printer.get()))
        throw EGridError(QStringLiteral("The printer could not be started"));
    // over whatever window is in front (the preview when printing from it), taking the keys
    QWidget *owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                       : qobject_cast<QWidget *>(parent());
    m_progress = new QProgressDialog(QStringLiteral("Printing the report..."), QStringLiteral("Cancel"), 0, m_pages, owner);
    m_progress->setObjectName(QStringLiteral("dlgPrintProgress"));
    m_progress->setWindowTitle(QStringLiteral("Print report"));
    m_progress->setWindowModality(Qt::ApplicationModal);
    // It shows at once, and it neither closes nor resets on reaching the maximum, so only finish
    // hides it.
    m_progress->setMinimumDuration(0);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    connect(m_progress, &QProgressDialog::canceled, this, &TGridReportPrintJob::cancel);
    connect(m_progress, &QDialog::rejected, this, &TGridReportPrintJob::cancel);   // Esc
    if (const TGridDataModel *model = m_link.source().model) {
        // The job holds indexes into the model's rows, so a reset or a removal cancels it instead
        // of printing shifted rows.
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &TGridReportPrintJob::cancel);
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TGridReportPrintJob::cancel);
    }
    m_running = true;
    m_progress->show();
    m_progress->raise();
    m_progress->activateWindow();
    // The first slice runs from the event loop after start returns.
    QTimer::singleShot(0, this, &TGridReportPrintJob::nextSlice);
}

void TGridReportPrintJob::nextSlice()
{
    if (!m_running)
        return;
    QElapsedTimer clock;
    clock.start();
    try {
        // Each slice paints pages until 40 ms have passed, then yields to the event loop.
        while (!m_cancelRequested && m_page < m_pages && clock.elapsed() < 40) {
            if (m_page > 0 && !m_printer->newPage())
                throw EGridError(QStringLiteral("The printer could not start a new page"));
            m_link.paintPage(m_painter, m_page);
            ++m_page;
        }
    } catch (const std::exception &e) {
        // finish runs before the error is shown, so the printer is aborted and any output file
        // removed first.
        finish(true);
        ShowErrorDialog(QString::fromUtf8(e.what()));
        return;
    }
    if (m_progress && !m_cancelRequested) {
        m_progress->setLabelText(QStringLiteral("Printing page ") + QLocale().toString(m_page) + QStringLiteral(" of ") +
                                 QLocale().toString(m_pages));
        // Because events pass through here, the cancel check below runs after them.
        m_progress->setValue(m_page);   // a modal progress lets the events through here
    }
    if (m_cancelRequested)
        finish(true);
    else if (m_page >= m_pages)
        finish(false);
    else
        QTimer::singleShot(0, this, &TGridReportPrintJob::nextSlice);
}

void TGridReportPrintJob::finish(bool cancelled)
{
    // Clearing m_running makes any nextSlice still queued return at once.
    m_running = false;
    m_cancelled = cancelled;
    if (m_painter.isActive()) {
        if (cancelled)
            m_printer->abort();
        m_painter.end();
    }
    // a cancelled print to a file leaves no half-written file behind
    if (cancelled && !m_printer->outputFileName().isEmpty())
        QFile::remove(m_printer->outputFileName());
    if (m_progress)
        m_progress->hide();
    emit finished(cancelled);
    // The job deletes itself once control returns to the event loop. A pointer from
    // printWithDialog is not to be used after finished.
    deleteLater();
}

} // namespace qv
