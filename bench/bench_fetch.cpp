// Fetching a large result: the database layer's streaming query into its row store, against
// a raw libpq single-row-mode loop that reads every value with PQgetvalue.
//
//   QV_BENCH_PGCONN  libpq connection string of a server the benchmark may write to
//   QV_BENCH_ROWS    rows of the benchmark table (default 1000000)
//
// Last line: ratio=<our median / raw median> peak_mb=<peak resident growth of a child doing
// only our fetch> raw_mb=<sum of PQgetlength over all values> first_rows_ms=<median time
// until the first 100 rows are readable>.
#include "benchsupport.h"

namespace {

using namespace qv::bench;

constexpr int kRounds = 5;
constexpr int kFirstRows = 100;

FetchFigures ourFetch(qv::PgConnection &c)
{
    QElapsedTimer clock;
    clock.start();
    qv::PgQuery q(&c);
    q.setFirstBatch(kFirstRows);
    q.setSQL(QString::fromLatin1(kSelect));
    q.open();
    const double firstMs = clock.nsecsElapsed() / 1e6;
    if (q.fetchedCount() < std::min<qint64>(kFirstRows, benchRows()))
        die(QStringLiteral("the first rows were not there after open()"));
    q.fetchAll();
    return {clock.nsecsElapsed() / 1e9, firstMs, q.fetchedCount()};
}

// The child: only our fetch; prints the peak resident growth in MB.
int childFetch()
{
    return printPeakOfFetch(ourFetch);
}

struct Results {
    double ratio = 0, peakMb = 0, rawMb = 0, firstRowsMs = 0;
} g_results;

void BM_FetchAlternating(benchmark::State &state)
{
    const AlternatingFigures f = fetchAlternating(state, kRounds, ourFetch, QStringLiteral("fetched %1 rows"));
    g_results.ratio = f.oursSeconds / f.rawSeconds;
    g_results.rawMb = f.rawMb;
    g_results.firstRowsMs = f.firstMs;
    state.counters["ours_s"] = f.oursSeconds;
    state.counters["raw_s"] = f.rawSeconds;
    g_results.peakMb = childPeakMb();
}
BENCHMARK(BM_FetchAlternating)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    requireConnString();
    if (argc > 1 && qstrcmp(argv[1], kChildFetchArgument) == 0)
        return childFetch();
    runBenchmarks(argc, argv);
    std::printf("ratio=%.3f peak_mb=%.1f raw_mb=%.1f first_rows_ms=%.2f\n", g_results.ratio, g_results.peakMb,
                g_results.rawMb, g_results.firstRowsMs);
    return 0;
}
