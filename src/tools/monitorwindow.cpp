#include "monitorwindow.h"

#include "common/guard.h"
#include "common/iformppal.h"
#include "grid/fracxdbgrid.h"
#include "platform/db/pgquery.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {

TMonitorWindow::TMonitorWindow(const QString &caption, const std::vector<Tab> &tabs, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);

    auto *layout = new QVBoxLayout(this);
    auto *paneTop = new QWidget(this);
    paneTop->setObjectName(QStringLiteral("paneTop"));
    paneTop->setFixedHeight(57);
    auto *topLayout = new QHBoxLayout(paneTop);
    topLayout->setContentsMargins(0, 0, 0, 0);
    grboRefresh = new QGroupBox(paneTop);
    grboRefresh->setObjectName(QStringLiteral("grboRefresh"));
    auto *group = new QHBoxLayout(grboRefresh);
    chkAnimated = new QCheckBox(QStringLiteral("Auto Refresh"), grboRefresh);
    chkAnimated->setObjectName(QStringLiteral("chkAnimated"));
    group->addWidget(chkAnimated);
    auto radio = [&](QRadioButton *&button, const char *name, const char *text) {
        button = new QRadioButton(QString::fromLatin1(text), grboRefresh);
        button->setObjectName(QString::fromLatin1(name));
        group->addWidget(button);
        // the chosen number of seconds is the automatic refresh's interval
        const int seconds = QString::fromLatin1(text).toInt();
        connect(button, &QRadioButton::toggled, this, [this, seconds](bool on) {
            if (on)
                tmrRefreshCharts->setInterval(seconds * 1000);
        });
    };
    radio(radiServer2, "radiServer2", "5");
    radio(radiServer5, "radiServer5", "10");
    radio(radiServer10, "radiServer10", "20");
    radio(radiServer15, "radiServer15", "30");
    radio(radiServer20, "radiServer20", "60");
    btnRefresh = new QPushButton(QStringLiteral("Refresh"), grboRefresh);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setToolTip(QStringLiteral("Refresh"));
    group->addWidget(btnRefresh);
    group->addStretch();
    topLayout->addWidget(grboRefresh);
    layout->addWidget(paneTop);

    cxpacoMonitor = new QTabWidget(this);
    cxpacoMonitor->setObjectName(QStringLiteral("cxpacoMonitor"));
    layout->addWidget(cxpacoMonitor, 1);

    tmrRefreshCharts = new QTimer(this);
    tmrRefreshCharts->setObjectName(QStringLiteral("tmrRefreshCharts"));
    radiServer5->setChecked(true);   // 10 seconds

    connect(chkAnimated, &QCheckBox::clicked, this, [this] { guarded([&] { chkAnimatedClick(); }); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { guarded([&] { btnRefreshClick(); }); });
    connect(tmrRefreshCharts, &QTimer::timeout, this, [this] {
        // a failing refresh shows its message once per tick, never a pile of dialogs
        tmrRefreshCharts->stop();
        // an automatic refresh is a background look-up: skipped while a statement runs
        const PgConnection *connection = formppal ? formppal->PgConn : nullptr;
        if (!connection || !connection->isBusy())
            guarded([&] { tmrRefreshChartsTimer(); });
        if (chkAnimated->isChecked())
            tmrRefreshCharts->start();
    });

    FormCreate(tabs);
}

void TMonitorWindow::FormCreate(const std::vector<Tab> &tabs)
{
    for (const Tab &tab : tabs) {
        auto *frame = new TframeCxdbgrid(cxpacoMonitor);
        frame->setObjectName(tab.frameName);
        // only the grid's "Data" page, without the tool bar
        frame->cxPacoData->setTabVisible(frame->cxPacoData->indexOf(frame->cxTabForm), false);
        frame->paneTop->setVisible(false);
        cxpacoMonitor->addTab(frame, tab.caption);
        m_frames.push_back(frame);
    }
    for (size_t i = 0; i < m_frames.size(); ++i) {
        TframeCxdbgrid *frame = m_frames[i];
        frame->PgQuery->setConnection(formppal ? formppal->PgConn : nullptr);
        frame->PgQuery->setSQL(tabs[i].sql);
        frame->PgQuery->setOIDAsInt(true);
    }
    if (!m_frames.empty()) {
        // the first tab's grid: cell auto-height; its column auto-width is fitFirstGrid's
        TGridTableView *first = m_frames.front()->cxGridDBTable;
        first->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    }
}

// Column auto-width: each column as wide as its caption and the rows read so far (a long value
// capped), the room left over shared out so the columns fill the view. A view with more columns
// than the width holds (the sessions' twenty-odd) scrolls sideways instead of cutting every
// caption down to a few letters; plain equal shares would cut the table names while the
// counters' columns stay half empty.
void TMonitorWindow::fitFirstGrid()
{
    if (m_frames.empty())
        return;
    TGridTableView *view = m_frames.front()->cxGridDBTable;
    QHeaderView *header = view->horizontalHeader();
    QAbstractItemModel *model = view->model();
    if (!model || model->columnCount() == 0)
        return;
    QVector<int> widths;
    int needed = 0;
    for (int c = 0; c < model->columnCount(); ++c) {
        const int content = qMin(static_cast<QAbstractItemView *>(view)->sizeHintForColumn(c), 240);
        widths << qMax(header->sectionSizeHint(c), content);
        needed += widths.last();
    }
    header->setSectionResizeMode(QHeaderView::Interactive);
    const int room = view->viewport()->width();
    const int extra = needed < room ? (room - needed) / int(widths.size()) : 0;
    for (int c = 0; c < widths.size(); ++c)
        view->setColumnWidth(c, widths[c] + extra);
    view->resizeRowsToContents();   // heights measured at the widths just set, not the earlier ones
}

void TMonitorWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitFirstGrid();
}

void TMonitorWindow::openFrames(const std::vector<int> &order, bool defaultColumns)
{
    WaitCursor wait;
    for (int index : order) {
        TframeCxdbgrid *frame = frameAt(index);
        frame->PgQuery->open();
        if (defaultColumns)
            frame->GetDefaultColumns(QString());
        else
            frame->DataSetChanged();   // one column per field of the new result
        if (frame != m_frames.front()) {
            // the other tabs open with their columns fitted once (a long value capped), not
            // the grid's narrow default that cuts names, lock modes and times; the user's own
            // widths then stay through refreshes
            TGridTableView *view = frame->cxGridDBTable;
            for (int c = 0; view->model() && c < view->model()->columnCount(); ++c)
                view->setColumnWidth(c, qMin(qMax(static_cast<QAbstractItemView *>(view)->sizeHintForColumn(c),
                                                  view->horizontalHeader()->sectionSizeHint(c)),
                                             240));
        }
    }
    fitFirstGrid();
}

void TMonitorWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    guarded([&] { FormShow(); });
}

void TMonitorWindow::closeEvent(QCloseEvent *event)
{
    tmrRefreshCharts->stop();
    QWidget::closeEvent(event);
}

void TMonitorWindow::chkAnimatedClick()
{
    if (chkAnimated->isChecked())
        tmrRefreshCharts->start();
    else
        tmrRefreshCharts->stop();
}

void TMonitorWindow::btnRefreshClick() { refreshActiveTab(); }

void TMonitorWindow::tmrRefreshChartsTimer() { refreshActiveTab(); }

void TMonitorWindow::refreshActiveTab()
{
    const int index = cxpacoMonitor->currentIndex();
    if (index < 0 || index >= frameCount())
        return;
    TframeCxdbgrid *frame = frameAt(index);
    if (frame->PgQuery->isOpen())
        frame->DataSetRefresh();
}

} // namespace qv
