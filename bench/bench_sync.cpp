// Data synchronisation of two large tables along the user's path: the wizard's Compare step
// (its worker run: both tables merged, the script spooled as the wizard holds it), then its
// Finish applying that script, each while the event loop runs beside it. In the same run the
// two tables are read in key order through raw libpq (the floor of any client-side
// comparison) and the same script is run by psql in one transaction.
//
//   QV_BENCH_PGCONN  libpq connection string of a server the benchmark may write to
//   QV_BENCH_ROWS    rows of the master table (default 1000000)
//
// The tables (id bigint primary key, an integer, a 20-character text, a numeric and a
// timestamp) differ in 20 % of their rows: a third updated, a third deleted, a third inserted.
// The apply commits, so the target is built again by the next run.
//
// Last line: sync_1m_s=<median seconds of compare and script> peak_mb=<peak resident growth
// over compare and apply> rows=<master rows> script_lines=<statements> converged=<1 when
// comparing again after the apply finds nothing> compare_ratio_vs_read=<sync_1m_s / median
// seconds of the raw read of both tables> apply_ratio_vs_psql=<our apply / psql's>
// block_ms=<longest time the event loop was held during compare or apply>.
#include "benchsupport.h"
#include "heartbeat.h"

#include "platform/db/pgquote.h"
#include "platform/db/pgtoolrun.h"
#include "tools/datasyncjob.h"
#include "tools/scriptspool.h"

#include <QTemporaryFile>

namespace {

using namespace qv::bench;

const QString kMaster = QStringLiteral("qv_bench_sync_master");
const QString kTarget = QStringLiteral("qv_bench_sync_target");

int rounds() { return qEnvironmentVariableIsSet("QV_BENCH_SMOKE") ? 1 : 3; }

QString value(qv::PgConnection &c, const QString &sql)
{
    qv::PgQuery q(&c);
    q.setParamCheck(false);
    q.setSQL(sql);
    q.open();
    return q.eof() ? QString() : q.fieldText(0);
}

// Both tables with benchRows() master rows; kept until a run applies its script.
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
    c.executeCommand(QStringLiteral("UPDATE ") + kTarget + QStringLiteral(" SET t = 'changed', i = -i WHERE id % 15 = 1"));
    c.executeCommand(QStringLiteral("DELETE FROM ") + kTarget + QStringLiteral(" WHERE id % 15 = 2"));
    c.executeCommand(QStringLiteral("INSERT INTO ") + kTarget +
                         QStringLiteral(" SELECT g + $1::bigint, 0, 'new', 0, now() FROM generate_series(1, $1::bigint / 15) g"),
                     {rows});
    for (const QString &table : {kMaster, kTarget}) {
        c.executeCommand(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD PRIMARY KEY (id)"));
        c.executeCommand(QStringLiteral("VACUUM ANALYZE ") + table);
    }
    c.executeCommand(QStringLiteral("COMMENT ON TABLE ") + kTarget + QStringLiteral(" IS ") + qv::quoteLiteral(rows));
}

// Seconds to read both tables in key order through a raw single-row-mode loop.
double rawReadBoth(PGconn *conn)
{
    QElapsedTimer clock;
    clock.start();
    for (const QString &table : {kMaster, kTarget}) {
        const QByteArray sql = "SELECT id, i, t, n, ts FROM " + table.toUtf8() + " ORDER BY id";
        if (!PQsendQuery(conn, sql.constData()) || !PQsetSingleRowMode(conn))
            die(QString::fromUtf8(PQerrorMessage(conn)));
        size_t touched = 0;
        while (PGresult *r = PQgetResult(conn)) {
            const ExecStatusType s = PQresultStatus(r);
            if (s == PGRES_SINGLE_TUPLE) {
                for (int f = 0; f < PQnfields(r); ++f)
                    touched += size_t(PQgetvalue(r, 0, f)[0]);
            } else if (s != PGRES_TUPLES_OK) {
                die(QString::fromUtf8(PQresultErrorMessage(r)));
            }
            PQclear(r);
        }
        benchmark::DoNotOptimize(touched);
    }
    return clock.nsecsElapsed() / 1e9;
}

// Runs `work` as the wizard does and waits for its end.
Timed runAsTheWizard(const qv::PgToolRun::Work &work)
{
    QString failed;
    const Timed t = runBesideTheLoop(work, &failed);
    if (!failed.isEmpty())
        die(QStringLiteral("the run failed: ") + failed);
    return t;
}

qv::DataSyncCompare compareStep()
{
    qv::DataSyncCompare compare;
    compare.source = compare.target = {layerParams(), QStringLiteral("public")};
    compare.pairs = {{kMaster, kTarget}};
    return compare;
}

double psqlSeconds(const QString &scriptFile)
{
    QProcess psql;
    QElapsedTimer clock;
    clock.start();
    psql.start(pgTool(QStringLiteral("psql")),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-d"), QString::fromUtf8(connString()), QStringLiteral("-c"), QStringLiteral("BEGIN"),
                QStringLiteral("-f"), scriptFile, QStringLiteral("-c"), QStringLiteral("ROLLBACK")});
    if (!psql.waitForFinished(3600000) || psql.exitCode() != 0)
        die(QStringLiteral("psql failed: ") + QString::fromLocal8Bit(psql.readAllStandardError()));
    return clock.nsecsElapsed() / 1e9;
}

struct Results {
    double seconds = 0, peakMb = 0, readRatio = 0, applyRatio = 0, blockMs = 0;
    qint64 scriptLines = 0;
    bool converged = false;
} g_results;

void BM_Sync(benchmark::State &state)
{
    qv::PgConnection setup;
    setup.open(layerParams());
    prepareTables(setup);
    PGconn *raw = rawConnection();
    std::vector<double> compareTimes, readTimes;
    auto script = std::make_shared<qv::ScriptSpool>();
    resetPeakMemory();
    const long before = statusKb("VmRSS:");
    for (auto _ : state) {
        for (int round = 0; round < rounds(); ++round) {
            readTimes.push_back(rawReadBoth(raw));
            script = std::make_shared<qv::ScriptSpool>();
            const qv::DataSyncCompare compare = compareStep();
            const Timed t = runAsTheWizard([&compare, script](qv::PgToolJob &job) { compare.run(job, *script); });
            compareTimes.push_back(t.seconds);
            g_results.blockMs = std::max(g_results.blockMs, t.blockMs);
        }
    }
    PQfinish(raw);
    g_results.seconds = median(compareTimes);
    g_results.readRatio = g_results.seconds / median(readTimes);
    g_results.scriptLines = script->statements();

    QTemporaryFile file;
    if (!file.open() || !script->copyTo(file) || !file.flush())
        die(QStringLiteral("the script could not be written for psql"));
    const double psql = psqlSeconds(file.fileName());
    const qv::PgConnectParams params = layerParams();
    const Timed apply = runAsTheWizard([&](qv::PgToolJob &job) { qv::applySpooledScript(job, job.connect(params), *script); });
    g_results.applyRatio = apply.seconds / psql;
    g_results.blockMs = std::max(g_results.blockMs, apply.blockMs);
    g_results.peakMb = (statusKb("VmHWM:") - before) / 1024.0;

    setup.executeCommand(QStringLiteral("COMMENT ON TABLE ") + kTarget + QStringLiteral(" IS NULL"));   // built anew next time
    auto again = std::make_shared<qv::ScriptSpool>();
    const qv::DataSyncCompare compare = compareStep();
    runAsTheWizard([&compare, again](qv::PgToolJob &job) { compare.run(job, *again); });
    g_results.converged = again->isEmpty();
    state.counters["sync_s"] = g_results.seconds;
}
BENCHMARK(BM_Sync)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    requireConnString();
    runBenchmarks(argc, argv);
    std::printf("sync_1m_s=%.2f peak_mb=%.1f rows=%lld script_lines=%lld converged=%d compare_ratio_vs_read=%.2f "
                "apply_ratio_vs_psql=%.2f block_ms=%.1f\n",
                g_results.seconds, g_results.peakMb, benchRows(), static_cast<long long>(g_results.scriptLines),
                g_results.converged ? 1 : 0, g_results.readRatio, g_results.applyRatio, g_results.blockMs);
    return 0;
}
