// The data grid's model over a large result, scrolled to its end, against a raw libpq
// single-row-mode loop that reads every value with PQgetvalue (the data-access benchmark's).
//
//   QV_BENCH_PGCONN  libpq connection string of a server the benchmark may write to
//   QV_BENCH_ROWS    rows of the benchmark table (default 1000000)
//
// Last line: ratio=<grid median / raw median> first_screen_ms=<median time until the grid
// shows its first window> peak_mb=<peak resident growth of a child doing only the grid
// fetch> raw_mb=<sum of PQgetlength over all values> sort_1m_ms=<the slower of the two sorts
// below> sort_int_1m_ms=<the grid's sort of every fetched row by an integer column>
// sort_text_1m_ms=<the same by a text column> (each the median of three sorts; with
// QV_BENCH_SORT_BASELINE set, also sort_qvariant_1m_ms: a plain proxy comparing the model's
// sort values, as the grid sorted before).
#include "benchsupport.h"
#include "grid/griddatamodel.h"
#include "grid/gridsortproxy.h"

#include <QApplication>
#include <QScrollBar>
#include <QTableView>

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

struct Results {
    double ratio = 0, peakMb = 0, rawMb = 0, firstScreenMs = 0;
    double sortIntMs = 0, sortTextMs = 0, sortBaselineMs = 0;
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
    auto sortMs = [&](QSortFilterProxyModel &proxy, int column) {
        std::vector<double> ms;
        for (int i = 0; i < 3; ++i) {
            proxy.sort(-1);
            QElapsedTimer clock;
            clock.start();
            proxy.sort(column, i % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
            ms.push_back(clock.nsecsElapsed() / 1e6);
        }
        return median(ms);
    };
    for (auto _ : state) {
        qv::TGridSortFilterProxy proxy;
        proxy.setSortRole(qv::TGridDataModel::SortRole);
        proxy.setSourceModel(&model);
        g_results.sortIntMs = sortMs(proxy, 0);
        g_results.sortTextMs = sortMs(proxy, 2);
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    requireConnString();
    if (argc > 1 && qstrcmp(argv[1], kChildFetchArgument) == 0)
        return childFetch();
    runBenchmarks(argc, argv);
    std::printf("ratio=%.3f first_screen_ms=%.2f peak_mb=%.1f raw_mb=%.1f sort_1m_ms=%.1f sort_int_1m_ms=%.1f "
                "sort_text_1m_ms=%.1f",
                g_results.ratio, g_results.firstScreenMs, g_results.peakMb, g_results.rawMb,
                std::max(g_results.sortIntMs, g_results.sortTextMs), g_results.sortIntMs, g_results.sortTextMs);
    if (g_results.sortBaselineMs > 0)
        std::printf(" sort_qvariant_1m_ms=%.1f", g_results.sortBaselineMs);
    std::printf("\n");
    return 0;
}
