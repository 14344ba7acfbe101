// A schema of many tables exported as the export window runs it (the dump on a worker thread
// with a connection of its own, the script streamed to a file written aside and renamed),
// against the server's pg_dump of the same schema in the same run.
//
//   QV_BENCH_PGCONN     libpq connection string of a server the benchmark may write to (it
//                       creates the schema qv_bench_dump and keeps it for later runs)
//   QV_BENCH_TABLES     tables in that schema (default 1000)
//   QV_BENCH_TABLE_ROWS rows of each table (default 1000)
//   PGBIN               folder of pg_dump (default: found on the PATH)
//
// Last line: ratio_vs_pg_dump=<our median / pg_dump median> ours_s=<median> pg_dump_s=<median>
// peak_mb=<peak resident growth of a child doing only our dump> dump_mb=<size of our script>
// block_ms=<longest time the event loop was held while our export ran, by a heartbeat timer>.
#include "tools/databaseexport.h"
#include "benchsupport.h"
#include "heartbeat.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace qv::bench;

constexpr int kRounds = 3;
const QString kSchema = QStringLiteral("qv_bench_dump");
const char *const kChildDumpArgument = "--child-dump";

// Our export of the schema into the file, beside the event loop; returns the size in bytes
// and the longest time the loop was held.
qint64 ourDump(const QString &path, double *blockMs = nullptr, double *seconds = nullptr)
{
    qv::DatabaseExportOrder order;
    order.mode = qv::dmAll;
    order.objectTypes = qv::kAllDumpObjectsButDatabase;
    order.completeInserts = true;
    order.createConstraints = true;
    order.schema = kSchema;
    order.path = path;
    const qv::PgConnectParams params = layerParams();
    qv::DatabaseExportResult result;
    QString failed;
    const Timed t = runBesideTheLoop([&](qv::PgToolJob &job) { qv::runDatabaseExport(job, params, order, result); }, &failed);
    if (!failed.isEmpty())
        die(QStringLiteral("The export failed: ") + failed);
    if (blockMs)
        *blockMs = t.blockMs;
    if (seconds)
        *seconds = t.seconds;
    return QFileInfo(path).size();
}

double pgDump(const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.start(pgTool(QStringLiteral("pg_dump")),
            {QStringLiteral("-d"), QString::fromUtf8(connString()), QStringLiteral("-n"), kSchema, QStringLiteral("-f"), path});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        die(QStringLiteral("pg_dump failed: ") + QString::fromLocal8Bit(p.readAllStandardError()));
    return clock.nsecsElapsed() / 1e9;
}

int childDump()
{
    QTemporaryDir dir;
    resetPeakMemory();
    const long before = statusKb("VmRSS:");
    ourDump(dir.filePath(QStringLiteral("ours.sql")));
    std::printf("%.1f\n", (statusKb("VmHWM:") - before) / 1024.0);
    return 0;
}

struct Results {
    double ratio = 0, ours = 0, theirs = 0, peakMb = 0, dumpMb = 0, blockMs = 0;
} g_results;

void BM_DumpAlternating(benchmark::State &state)
{
    qv::PgConnection c;
    c.open(layerParams());
    prepareManyTables(c, kSchema, envInt("QV_BENCH_TABLES", 1000), envInt("QV_BENCH_TABLE_ROWS", 1000));
    QTemporaryDir dir;
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            theirs.push_back(pgDump(dir.filePath(QStringLiteral("theirs.sql"))));
            double seconds = 0, blockMs = 0;
            g_results.dumpMb = ourDump(dir.filePath(QStringLiteral("ours.sql")), &blockMs, &seconds) / 1048576.0;
            ours.push_back(seconds);
            g_results.blockMs = std::max(g_results.blockMs, blockMs);
        }
    }
    g_results.ours = median(ours);
    g_results.theirs = median(theirs);
    g_results.ratio = g_results.ours / g_results.theirs;
    state.counters["ours_s"] = g_results.ours;
    state.counters["pg_dump_s"] = g_results.theirs;
    g_results.peakMb = childPeakMb(kChildDumpArgument, -1);
}
BENCHMARK(BM_DumpAlternating)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    requireConnString();
    if (argc > 1 && qstrcmp(argv[1], kChildDumpArgument) == 0)
        return childDump();
    runBenchmarks(argc, argv);
    std::printf("ratio_vs_pg_dump=%.3f ours_s=%.2f pg_dump_s=%.2f peak_mb=%.1f dump_mb=%.1f block_ms=%.1f\n", g_results.ratio,
                g_results.ours, g_results.theirs, g_results.peakMb, g_results.dumpMb, g_results.blockMs);
    return 0;
}
