// The data grid's model over a large result, scrolled to its end, against a raw libpq
// single-row-mode loop that reads every value with PQgetvalue (the data-access benchmark's).
//
//   QV_BENCH_PGCONN  libpq connection string of a server the benchmark may write to
//   QV_BENCH_ROWS    rows of the benchmark table (default 1000000)
//
// Last line: ratio=<grid median / raw median> first_screen_ms=<median time until the grid
// shows its first window> peak_mb=<peak resident growth of a child doing only the grid
// fetch> raw_mb=<sum of PQgetlength over all values> huge_value_show_ms=<median time from the
// arrival of a one-row result holding a 50 MB text value until the grid's first screen is
// painted> huge_value_peak_mb=<peak resident growth meanwhile, in a child of its own>
// sort_1m_ms=<the slower of the two sorts below> sort_int_1m_ms=<the grid's sort of every
// fetched row by an integer column> sort_text_1m_ms=<the same by a text column> (each the
// median of three sorts, from the click until the order is shown) sort_block_1m_ms=<the
// longest time the event loop stood still during one of those sorts, the larger of the two
// columns' medians> (with QV_BENCH_SORT_BASELINE set, also sort_qvariant_1m_ms: a plain proxy
// comparing the model's sort values, as the grid sorted before).
#include "benchsupport.h"
#include "grid/griddatamodel.h"
#include "grid/gridsortproxy.h"
#include "grid/gridviews.h"

#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <memory>

namespace {

using namespace qv::bench;

constexpr int kRounds = 5;
constexpr int kWindow = 50;

// Opens the result in the grid model under a table view and scrolls to the last record, the
// way a user holding Ctrl+End does: window after window until the result ends.
FetchFigures gridFetch(qv::PgConnection &c, bool withView)
{
    QElapsedTimer clock;
    clock.start();
    qv::PgQuery q(&c);
    q.setFirstBatch(kWindow);
    q.setSQL(QString::fromLatin1(kSelect));
    q.open();
    qv::TGridDataModel model;
    model.setWindowSize(kWindow);
    model.setQuery(&q);
    std::unique_ptr<QTableView> view;
    if (withView) {
        view = std::make_unique<QTableView>();
        view->resize(800, 600);
        view->setModel(&model);
        view->show();
        QCoreApplication::processEvents();
    }
    const double firstMs = clock.nsecsElapsed() / 1e6;
    if (model.rowCount() < std::min<qint64>(kWindow, benchRows()))
        die(QStringLiteral("the first window was not there after opening"));
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    if (view) {
        view->scrollToBottom();
        QCoreApplication::processEvents();
    }
    return {clock.nsecsElapsed() / 1e9, firstMs, model.rowCount()};
}

// The child: only the grid fetch; prints the peak resident growth in MB.
int childFetch()
{
    return printPeakOfFetch([](qv::PgConnection &c) { return gridFetch(c, false); });
}

// ---- a huge value ----

constexpr const char *kChildHugeArgument = "--child-huge";
constexpr int kHugeBytes = 50 * 1024 * 1024;
constexpr int kHugeRounds = 3;

// In the child: a result of one row holding a 50 MB text value is read whole; then, from the
// moment it has arrived until the grid's first screen is painted (columns measured to their
// contents), the time and the peak resident growth. Prints "<ms> <peak MB>".
int childHuge()
{
    qv::PgConnection c;
    c.open(layerParams());
    qv::PgQuery q(&c);
    q.setSQL(QStringLiteral("SELECT 1 AS id, repeat('x', $1::int) AS huge, 'after' AS tail"));
    q.setParamCheck(false);
    q.setPositionalParams({QString::number(kHugeBytes)});
    q.open();
    q.fetchAll();
    resetPeakMemory();
    const long before = statusKb("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    qv::TGridDataModel model;
    model.setQuery(&q);
    qv::TGridTableView view;
    view.resize(1000, 700);
    view.setModel(&model);
    view.resizeColumnsToContents();
    view.show();
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    const double ms = clock.nsecsElapsed() / 1e6;
    const long peak = statusKb("VmHWM:");
    if (model.rowCount() != 1)
        die(QStringLiteral("the grid does not show the huge value's row"));
    std::printf("%.2f %.1f\n", ms, (peak - before) / 1024.0);
    return 0;
}

struct HugeFigures {
    double ms = 0, peakMb = 0;
};

// In the parent: the child run kHugeRounds times; the median time and the largest peak.
HugeFigures hugeValueFigures()
{
    std::vector<double> times;
    double peak = 0;
    for (int round = 0; round < kHugeRounds; ++round) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildHugeArgument)});
        if (!child.waitForFinished(600000) || child.exitCode() != 0)
            die(QStringLiteral("the huge-value child failed: ") + QString::fromLocal8Bit(child.readAllStandardError()));
        const QStringList out = QString::fromLatin1(child.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
        times.push_back(out.value(0).toDouble());
        peak = std::max(peak, out.value(1).toDouble());
    }
    return {median(times), peak};
}

struct Results {
    double ratio = 0, peakMb = 0, rawMb = 0, firstScreenMs = 0;
    HugeFigures huge;
    double sortIntMs = 0, sortTextMs = 0, sortBaselineMs = 0, sortBlockMs = 0;
} g_results;

// Every row of the fetch table in the grid's model, sorted through the grid's proxy by `column`.
void BM_Sort(benchmark::State &state)
{
    qv::PgConnection c;
    c.open(layerParams());
    prepareTable(c);
    qv::PgQuery q(&c);
    q.setSQL(QString::fromLatin1(kSelect));
    q.open();
    qv::TGridDataModel model;
    model.setQuery(&q);
    model.fetchAllRows();
    if (model.rowCount() != benchRows())
        die(QStringLiteral("the grid holds %1 rows").arg(model.rowCount()));
    // the sort ends when its order is shown; the event loop runs meanwhile, and its longest
    // stall (a timer that cannot fire) is what the user feels
    auto sortMs = [&](qv::TGridSortFilterProxy &proxy, int column, double &blockMs) {
        std::vector<double> ms, blocked;
        for (int i = 0; i < 3; ++i) {
            proxy.sort(-1);
            QElapsedTimer clock, sinceTick;
            double longest = 0;
            QTimer tick;
            tick.setInterval(0);
            QObject::connect(&tick, &QTimer::timeout, [&] {
                longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
                sinceTick.restart();
            });
            tick.start();
            clock.start();
            sinceTick.start();
            proxy.sort(column, i % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
            while (proxy.isSorting())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QCoreApplication::processEvents();
            ms.push_back(clock.nsecsElapsed() / 1e6);
            if (proxy.sortColumn() != column)
                die(QStringLiteral("the sort did not end in its order"));
            blocked.push_back(std::max(longest, sinceTick.nsecsElapsed() / 1e6));
        }
        blockMs = std::max(blockMs, median(blocked));
        return median(ms);
    };
    for (auto _ : state) {
        qv::TGridSortFilterProxy proxy;
        proxy.setSortRole(qv::TGridDataModel::SortRole);
        proxy.setSourceModel(&model);
        g_results.sortIntMs = sortMs(proxy, 0, g_results.sortBlockMs);
        g_results.sortTextMs = sortMs(proxy, 2, g_results.sortBlockMs);
        if (qEnvironmentVariableIsSet("QV_BENCH_SORT_BASELINE")) {
            QSortFilterProxyModel plain;
            plain.setSortRole(qv::TGridDataModel::SortRole);
            plain.setSourceModel(&model);
            plain.sort(-1);
            QElapsedTimer clock;
            clock.start();
            plain.sort(0);
            g_results.sortBaselineMs = clock.nsecsElapsed() / 1e6;
        }
    }
}
BENCHMARK(BM_Sort)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GridHugeValue(benchmark::State &state)
{
    for (auto _ : state)
        g_results.huge = hugeValueFigures();
    state.counters["huge_value_show_ms"] = g_results.huge.ms;
    state.counters["huge_value_peak_mb"] = g_results.huge.peakMb;
}
BENCHMARK(BM_GridHugeValue)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GridAlternating(benchmark::State &state)
{
    const AlternatingFigures f = fetchAlternating(
        state, kRounds, [](qv::PgConnection &c) { return gridFetch(c, true); }, QStringLiteral("the grid shows %1 rows"));
    g_results.ratio = f.oursSeconds / f.rawSeconds;
    g_results.rawMb = f.rawMb;
    g_results.firstScreenMs = f.firstMs;
    state.counters["grid_s"] = f.oursSeconds;
    state.counters["raw_s"] = f.rawSeconds;
    g_results.peakMb = childPeakMb();
}
BENCHMARK(BM_GridAlternating)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    offscreenUnlessSet();
    QApplication app(argc, argv);
    requireConnString();
    if (argc > 1 && qstrcmp(argv[1], kChildFetchArgument) == 0)
        return childFetch();
    if (argc > 1 && qstrcmp(argv[1], kChildHugeArgument) == 0)
        return childHuge();
    runBenchmarks(argc, argv);
    std::printf("ratio=%.3f first_screen_ms=%.2f peak_mb=%.1f raw_mb=%.1f huge_value_show_ms=%.2f huge_value_peak_mb=%.1f "
                "sort_1m_ms=%.1f sort_int_1m_ms=%.1f sort_text_1m_ms=%.1f sort_block_1m_ms=%.1f",
                g_results.ratio, g_results.firstScreenMs, g_results.peakMb, g_results.rawMb, g_results.huge.ms,
                g_results.huge.peakMb, std::max(g_results.sortIntMs, g_results.sortTextMs), g_results.sortIntMs,
                g_results.sortTextMs, g_results.sortBlockMs);
    if (g_results.sortBaselineMs > 0)
        std::printf(" sort_qvariant_1m_ms=%.1f", g_results.sortBaselineMs);
    std::printf("\n");
    return 0;
}
