// Data synchronisation of two large tables: the comparison and its script, as the wizard's
// Compare step runs it, then the script applied and the tables compared again.
//
//   QV_BENCH_PGCONN  libpq connection string of a server the benchmark may write to
//   QV_BENCH_ROWS    rows of the master table (default 1000000)
//
// The tables (id bigint primary key, an integer, a 20-character text, a numeric and a
// timestamp) differ in 1 % of their rows: a third updated, a third deleted, a third inserted.
//
// Last line: sync_1m_s=<median seconds of compare and script> peak_mb=<peak resident growth
// of a child doing only the comparison> rows=<master rows> script_lines=<statements>
// converged=<1 when comparing again after the script finds nothing>.
#include "benchsupport.h"

#include "platform/db/pgquote.h"
#include "platform/db/pgscript.h"
#include "tools/tabledatacomparer.h"

namespace {

using namespace qv::bench;

constexpr int kRounds = 3;
const char *const kChildSyncArgument = "--child-sync";
const QString kMaster = QStringLiteral("qv_bench_sync_master");
const QString kTarget = QStringLiteral("qv_bench_sync_target");

QString value(qv::PgConnection &c, const QString &sql)
{
    qv::PgQuery q(&c);
    q.setParamCheck(false);
    q.setSQL(sql);
    q.open();
    return q.eof() ? QString() : q.fieldText(0);
}

// Both tables with benchRows() master rows; kept between runs of the same size.
void prepareTables(qv::PgConnection &c)
{
    const QString rows = QString::number(benchRows());
    if (value(c, QStringLiteral("SELECT obj_description(to_regclass('") + kTarget + QStringLiteral("'), 'pg_class')")) ==
        rows)
        return;
    for (const QString &table : {kMaster, kTarget})
        c.executeCommand(QStringLiteral("DROP TABLE IF EXISTS ") + table);
    c.executeCommand(QStringLiteral("CREATE TABLE ") + kMaster +
                         QStringLiteral(" AS SELECT g::bigint AS id, (g % 100000)::int AS i, lpad(g::text, 20, 'x') AS t, "
                                        "(g / 7.0)::numeric(14,4) AS n, "
                                        "timestamptz '2020-01-01 00:00:00+00' + g * interval '1 second' AS ts "
                                        "FROM generate_series(1, $1::bigint) g"),
                     {rows});
    c.executeCommand(QStringLiteral("CREATE TABLE ") + kTarget + QStringLiteral(" AS SELECT * FROM ") + kMaster);
    c.executeCommand(QStringLiteral("UPDATE ") + kTarget + QStringLiteral(" SET t = 'changed', i = -i WHERE id % 300 = 1"));
    c.executeCommand(QStringLiteral("DELETE FROM ") + kTarget + QStringLiteral(" WHERE id % 300 = 2"));
    c.executeCommand(QStringLiteral("INSERT INTO ") + kTarget +
                         QStringLiteral(" SELECT g + $1::bigint, 0, 'new', 0, now() FROM generate_series(1, $1::bigint / 300) g"),
                     {rows});
    for (const QString &table : {kMaster, kTarget}) {
        c.executeCommand(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD PRIMARY KEY (id)"));
        c.executeCommand(QStringLiteral("VACUUM ANALYZE ") + table);
    }
    c.executeCommand(QStringLiteral("COMMENT ON TABLE ") + kTarget + QStringLiteral(" IS ") + qv::quoteLiteral(rows));
}

qv::TTableDataComparer comparer(qv::PgConnection &master, qv::PgConnection &target)
{
    qv::TTableDataComparer c;
    c.MasterConnection = &master;
    c.TargetConnection = &target;
    c.MasterSchema = c.TargetSchema = QStringLiteral("public");
    c.MasterTableName = kMaster;
    c.TargetTableName = kTarget;
    return c;
}

// The child: only the comparison; prints the peak resident growth in MB.
int childSync()
{
    qv::PgConnection master, target;
    master.open(layerParams());
    target.open(layerParams());
    resetPeakMemory();
    const long before = statusKb("VmRSS:");
    qv::TTableDataComparer c = comparer(master, target);
    if (!c.CompareTables())
        die(QStringLiteral("the comparison failed"));
    const long peak = statusKb("VmHWM:");
    std::printf("%.1f %lld\n", (peak - before) / 1024.0, static_cast<long long>(c.scriptLines().size()));
    return 0;
}

struct Results {
    double seconds = 0, peakMb = 0;
    qsizetype scriptLines = 0;
    bool converged = false;
} g_results;

void BM_Sync(benchmark::State &state)
{
    qv::PgConnection master, target;
    master.open(layerParams());
    target.open(layerParams());
    prepareTables(master);
    std::vector<double> times;
    QStringList script;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            qv::TTableDataComparer c = comparer(master, target);
            if (!c.CompareTables())
                die(QStringLiteral("the comparison failed"));
            times.push_back(clock.nsecsElapsed() / 1e9);
            script = c.scriptLines();
        }
    }
    g_results.seconds = median(times);
    g_results.scriptLines = script.size();
    // the script applied in a transaction that is rolled back, so the tables stay for the next run
    target.startTransaction();
    qv::PgScript runner(&target);
    runner.setSQL(script.join(QLatin1Char('\n')));
    runner.execute();
    qv::TTableDataComparer again = comparer(master, target);
    g_results.converged = again.CompareTables() && again.scriptLines().isEmpty();
    target.rollback();
    state.counters["sync_s"] = g_results.seconds;
    g_results.peakMb = childPeakMb(kChildSyncArgument);
}
BENCHMARK(BM_Sync)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    requireConnString();
    if (argc > 1 && qstrcmp(argv[1], kChildSyncArgument) == 0)
        return childSync();
    runBenchmarks(argc, argv);
    std::printf("sync_1m_s=%.2f peak_mb=%.1f rows=%lld script_lines=%lld converged=%d\n", g_results.seconds,
                g_results.peakMb, benchRows(), static_cast<long long>(g_results.scriptLines), g_results.converged ? 1 : 0);
    return 0;
}
