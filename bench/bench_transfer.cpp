// One table of 1M rows and 5 columns through the transfer tool's table mover (definition,
// rows by COPY, indexes; one target transaction) into another database of the same server,
// against a plain pipe of two psql processes (\copy to stdout | \copy from stdin) between the
// same databases in the same run.
//
//   QV_BENCH_PGCONN  libpq connection string of a server the benchmark may write to (the
//                    source table is qv_bench_fetch, kept between runs; the target database
//                    qv_bench_transfer is made on the same server)
//   QV_BENCH_ROWS    rows of the table (default 1000000)
//   PGBIN            folder of psql (default: found on the PATH)
//
// Then many small tables: the schema qv_bench_many of the source (kept between runs) through
// our transfer of every table (definitions and rows) into an empty database, against the
// server's pg_dump of that schema piped into psql into another empty database, in the same run.
//
//   QV_BENCH_TABLES      tables of that schema (default 1000)
//   QV_BENCH_TABLE_ROWS  rows of each table (default 1000)
//
// Last line: ratio_vs_copy_pipe=<our median / pipe median> ours_s=<median> pipe_s=<median>
// rows=<rows the target held after our transfer> block_ms=<longest time the event loop was
// held while our transfer ran, by a heartbeat timer in this process>
// many_tables_ratio=<our median / pg_dump | psql median, many tables> many_ours_s=<median>
// many_pg_dump_s=<median>.
#include "catalog/pgdumper.h"
#include "platform/db/pgquote.h"
#include "tools/tabletransfer.h"
#include "benchsupport.h"
#include "heartbeat.h"

namespace {

using namespace qv::bench;

constexpr int kRounds = 3;
const QString kTargetDatabase = qv::bench::benchDatabaseName("qv_bench_transfer");

// The connection string with another database.
QString connStringFor(const QString &database)
{
    return QString::fromUtf8(connString()) + QStringLiteral(" dbname=") + qv::quoteLiteral(database);
}

qv::PgConnectParams targetParams()
{
    qv::PgConnectParams p = layerParams();
    p.dbname = kTargetDatabase;
    return p;
}

void prepareTarget(qv::PgConnection &source)
{
    qv::PgQuery q(&source);
    q.setSQL(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_database WHERE datname = :name"));
    q.setParam(QStringLiteral("name"), kTargetDatabase);
    q.open();
    if (q.fieldText(0) == u"0")
        source.executeCommand(QStringLiteral("CREATE DATABASE ") + qv::quoteIdent(kTargetDatabase));
}

double pipeCopy(qv::PgConnection &target)
{
    target.executeCommand(QStringLiteral("DROP TABLE IF EXISTS qv_bench_pipe"));
    target.executeCommand(QStringLiteral("CREATE TABLE qv_bench_pipe (i integer, b bigint, t text, n numeric(14,4), ts timestamptz)"));
    QElapsedTimer clock;
    clock.start();
    QProcess out, in;
    out.setStandardOutputProcess(&in);
    const QString psql = pgTool(QStringLiteral("psql"));
    out.start(psql, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), QString::fromUtf8(connString()),
                     QStringLiteral("-c"), QStringLiteral("\\copy qv_bench_fetch to stdout")});
    in.start(psql, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), connStringFor(kTargetDatabase),
                    QStringLiteral("-c"), QStringLiteral("\\copy qv_bench_pipe from stdin")});
    if (!out.waitForFinished(-1) || !in.waitForFinished(-1) || out.exitCode() != 0 || in.exitCode() != 0)
        die(QStringLiteral("the psql pipe failed: ") + QString::fromLocal8Bit(out.readAllStandardError() + in.readAllStandardError()));
    return clock.nsecsElapsed() / 1e9;
}

// As the transfer window's run moves a table: on a worker with connections of its own.
Timed ourTransfer(const QString &sourceSchema)
{
    QString failed;
    const qv::PgConnectParams sourceParams = layerParams(), target = targetParams();
    const Timed t = runBesideTheLoop(
        [&](qv::PgToolJob &job) {
            qv::PgConnection &source = job.connect(sourceParams);
            qv::PgConnection &targetConnection = job.connect(target);
            qv::PgDumper dumper(source);
            dumper.ObjectTypes = qv::doTables;
            qv::TableTransfer mover(dumper, source, targetConnection, sourceSchema, QString());
            mover.transfer(QString::fromLatin1(kTable));
        },
        &failed);
    if (!failed.isEmpty())
        die(QStringLiteral("the transfer failed: ") + failed);
    return t;
}

struct Results {
    double ratio = 0, ours = 0, pipe = 0, blockMs = 0;
    QString rows;
    double manyRatio = 0, manyOurs = 0, manyPgDump = 0;
} g_results;

void BM_TransferAlternating(benchmark::State &state)
{
    qv::PgConnection source;
    source.open(layerParams());
    prepareTable(source);
    prepareTarget(source);
    qv::PgConnection target;
    target.open(targetParams());
    std::vector<double> ours, pipe;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            pipe.push_back(pipeCopy(target));
            const Timed t = ourTransfer(source.currentSchema());
            ours.push_back(t.seconds);
            g_results.blockMs = std::max(g_results.blockMs, t.blockMs);
        }
    }
    qv::PgQuery q(&target);
    q.setSQL(QStringLiteral("SELECT count(*) FROM ") + QString::fromLatin1(kTable));
    q.open();
    g_results.rows = q.fieldText(0);
    if (g_results.rows.toLongLong() != benchRows())
        die(QStringLiteral("the target holds ") + g_results.rows + QStringLiteral(" rows"));
    g_results.ours = median(ours);
    g_results.pipe = median(pipe);
    g_results.ratio = g_results.ours / g_results.pipe;
    state.counters["ours_s"] = g_results.ours;
    state.counters["pipe_s"] = g_results.pipe;
}
BENCHMARK(BM_TransferAlternating)->Iterations(1)->Unit(benchmark::kSecond);

// ---- many small tables ----

const QString kManySchema = QStringLiteral("qv_bench_many");
const QString kManyOurs = benchDatabaseName("qv_bench_many_ours"), kManyPgDump = benchDatabaseName("qv_bench_many_pg_dump");

void emptyDatabase(qv::PgConnection &c, const QString &name)
{
    c.executeCommand(QStringLiteral("DROP DATABASE IF EXISTS ") + qv::quoteIdent(name) + QStringLiteral(" WITH (FORCE)"));
    c.executeCommand(QStringLiteral("CREATE DATABASE ") + qv::quoteIdent(name));
}

// pg_dump of the schema piped into psql, into an empty database.
double pgDumpPipe()
{
    QElapsedTimer clock;
    clock.start();
    QProcess out, in;
    out.setStandardOutputProcess(&in);
    out.start(pgTool(QStringLiteral("pg_dump")), {QStringLiteral("-d"), QString::fromUtf8(connString()), QStringLiteral("-n"), kManySchema});
    in.start(pgTool(QStringLiteral("psql")), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                              QStringLiteral("-d"), connStringFor(kManyPgDump)});
    if (!out.waitForFinished(-1) || !in.waitForFinished(-1) || out.exitCode() != 0 || in.exitCode() != 0)
        die(QStringLiteral("pg_dump | psql failed: ") + QString::fromLocal8Bit(out.readAllStandardError() + in.readAllStandardError()));
    return clock.nsecsElapsed() / 1e9;
}

// As the transfer window's run moves the tables ticked in its list (every table of the schema).
double ourManyTransfer(const QStringList &tables)
{
    QString failed;
    qv::PgConnectParams target = layerParams();
    target.dbname = kManyOurs;
    const qv::PgConnectParams sourceParams = layerParams();
    const Timed t = runBesideTheLoop(
        [&](qv::PgToolJob &job) {
            qv::PgConnection &targetConnection = job.connect(target);
            qv::PgConnection &source = job.connect(sourceParams);
            qv::PgDumper dumper(source);
            dumper.ObjectTypes = qv::doTables;
            dumper.Mode = qv::dmAll;
            dumper.GenerateHeader = false;
            qv::TableTransfer mover(dumper, source, targetConnection, kManySchema, QString());
            mover.refuseTransferOntoItself();
            QStringList behind;
            const QList<QStringList> units = mover.inTransferUnits(mover.withPartitions(tables, behind));
            QStringList ordered;
            for (const QStringList &unit : units)
                ordered += unit;
            mover.prepare(ordered);
            for (const QStringList &unit : units) {
                job.checkCancelled();
                mover.transfer(unit);
            }
            if (!mover.makeHeldBack().isEmpty())
                throw std::runtime_error("a foreign key was not made");
        },
        &failed);
    if (!failed.isEmpty())
        die(QStringLiteral("the transfer of many tables failed: ") + failed);
    return t.seconds;
}

// The rows of every table of the schema in that database.
long long rowsOfMany(const QString &database)
{
    qv::PgConnectParams p = layerParams();
    p.dbname = database;
    qv::PgConnection c;
    c.open(p);
    return scalar(c, QStringLiteral("SELECT coalesce(sum((xpath('/row/c/text()', pg_catalog.query_to_xml(pg_catalog.format("
                                    "'SELECT count(*) AS c FROM %I.%I', n.nspname, r.relname), false, true, '')))[1]::text::bigint), 0)"
                                    " FROM pg_catalog.pg_class r JOIN pg_catalog.pg_namespace n ON n.oid = r.relnamespace"
                                    " WHERE n.nspname = 'qv_bench_many' AND r.relkind = 'r'"))
        .toLongLong();
}

void BM_ManyTablesAlternating(benchmark::State &state)
{
    qv::PgConnection source;
    source.open(layerParams());
    const int tables = envInt("QV_BENCH_TABLES", 1000), rows = envInt("QV_BENCH_TABLE_ROWS", 1000);
    prepareManyTables(source, kManySchema, tables, rows);
    QStringList names;
    for (int i = 1; i <= tables; ++i)
        names << QStringLiteral("t") + QString::number(i);
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            emptyDatabase(source, kManyPgDump);
            theirs.push_back(pgDumpPipe());
            emptyDatabase(source, kManyOurs);
            {
                qv::PgConnectParams p = layerParams();
                p.dbname = kManyOurs;
                qv::PgConnection target;
                target.open(p);
                target.executeCommand(QStringLiteral("CREATE SCHEMA ") + kManySchema);
            }
            ours.push_back(ourManyTransfer(names));
        }
    }
    const long long expected = static_cast<long long>(tables) * rows;
    for (const QString &database : {kManyOurs, kManyPgDump})
        if (rowsOfMany(database) != expected)
            die(database + QStringLiteral(" holds ") + QString::number(rowsOfMany(database)) + QStringLiteral(" rows"));
    for (const QString &database : {kManyOurs, kManyPgDump})
        source.executeCommand(QStringLiteral("DROP DATABASE IF EXISTS ") + qv::quoteIdent(database) + QStringLiteral(" WITH (FORCE)"));
    g_results.manyOurs = median(ours);
    g_results.manyPgDump = median(theirs);
    g_results.manyRatio = g_results.manyOurs / g_results.manyPgDump;
    state.counters["many_ours_s"] = g_results.manyOurs;
    state.counters["many_pg_dump_s"] = g_results.manyPgDump;
}
BENCHMARK(BM_ManyTablesAlternating)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    requireConnString();
    runBenchmarks(argc, argv);
    std::printf("ratio_vs_copy_pipe=%.3f ours_s=%.2f pipe_s=%.2f rows=%s block_ms=%.1f many_tables_ratio=%.3f many_ours_s=%.2f"
                " many_pg_dump_s=%.2f\n",
                g_results.ratio, g_results.ours, g_results.pipe, g_results.rows.toLatin1().constData(), g_results.blockMs,
                g_results.manyRatio, g_results.manyOurs, g_results.manyPgDump);
    return 0;
}
