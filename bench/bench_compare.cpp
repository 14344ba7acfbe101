// Schema comparison of two databases of 3,500 objects (tables with columns, indexes,
// constraints, views, functions) that differ in 5 %: the comparison wizard's Compare step as
// the wizard runs it (a worker thread beside the event loop, on connections of its own: both
// schemas dumped from the catalog, both scripts read by the server's parser, the structures
// compared, the script written), beside a `pg_dump --schema-only` of both databases in the
// same run. The script is then applied to the target and the
// comparison made again, which must find nothing.
//
//   QV_BENCH_PGCONN  libpq connection string of a server the benchmark may write to (a
//                    superuser: it creates its databases)
//   QV_BENCH_TABLES  tables of the source (default 500; views as many, functions twice as many)
//
// Last line: compare_s=<median seconds from reading both catalogs to the script text>
// ratio_vs_pg_dump_pair=<compare_s / median seconds of the two pg_dump runs> objects=<source
// objects> statements=<script statements> converged=<1 when comparing again finds nothing>
// block_ms=<longest time the event loop was held during the Compare step, by a heartbeat timer>.
#include "benchsupport.h"
#include "heartbeat.h"

#include "tools/schemacomparejob.h"
#include "tools/wizardpages.h"

#include <QApplication>
#include <QStandardPaths>

#include <memory>

namespace {

using namespace qv::bench;

constexpr int kRounds = 3;
const QString kSource = benchDatabaseName("qv_bench_cmp_source");
const QString kTemplate = benchDatabaseName("qv_bench_cmp_target_template");
const QString kTarget = benchDatabaseName("qv_bench_cmp_target");
const QString kSchema = QStringLiteral("bench");

int tables()
{
    const QByteArray v = qgetenv("QV_BENCH_TABLES");
    return v.isEmpty() ? 500 : v.toInt();
}

QString version() { return QStringLiteral("%1 tables, 5 % apart, v2").arg(tables()); }

// 500 tables (5 columns, a primary key, an index, a foreign key or a check), 500 views and
// 1,000 functions; the target lacks a column in 25 tables, 25 indexes and 25 functions,
// differs in 25 views and 50 function bodies, and has 25 functions more.
QString buildSql(bool target)
{
    return QStringLiteral(
               "DO $$ DECLARE i int; tgt boolean := %1; BEGIN "
               "FOR i IN 1..%2 LOOP "
               "EXECUTE format('CREATE TABLE bench.t%s (id int PRIMARY KEY, a int NOT NULL, b text, c numeric(12,2) DEFAULT 0, "
               "d timestamptz%s)', i, CASE WHEN NOT tgt AND i % 20 = 0 THEN ', e boolean' ELSE '' END); "
               "IF NOT (tgt AND i % 20 = 10) THEN EXECUTE format('CREATE INDEX t%s_a ON bench.t%s (a)', i, i); END IF; "
               "IF i % 2 = 0 THEN EXECUTE format('ALTER TABLE bench.t%s ADD CONSTRAINT t%s_fk FOREIGN KEY (a) REFERENCES "
               "bench.t%s (id)', i, i, i - 1); "
               "ELSE EXECUTE format('ALTER TABLE bench.t%s ADD CONSTRAINT t%s_ck CHECK (c >= 0)', i, i); END IF; "
               "EXECUTE format('CREATE VIEW bench.v%s AS SELECT id, a, b FROM bench.t%s WHERE a > %s', i, i, "
               "CASE WHEN tgt AND i % 20 = 5 THEN 1 ELSE 0 END); "
               "END LOOP; "
               "FOR i IN 1..%3 LOOP "
               "CONTINUE WHEN tgt AND i % 40 = 7; "
               "EXECUTE format('CREATE FUNCTION bench.f%s(x int) RETURNS int LANGUAGE sql AS %L', i, "
               "format('SELECT x + %s', CASE WHEN tgt AND i % 20 = 3 THEN i + 1 ELSE i END)); "
               "END LOOP; "
               "IF tgt THEN FOR i IN 1..25 LOOP EXECUTE format('CREATE FUNCTION bench.extra%s() RETURNS int "
               "LANGUAGE sql AS ''SELECT 1''', i); END LOOP; END IF; "
               "END $$")
        .arg(target ? QStringLiteral("true") : QStringLiteral("false"), QString::number(tables()),
             QString::number(2 * tables()));
}

std::unique_ptr<qv::PgConnection> connectTo(const QString &database)
{
    auto c = std::make_unique<qv::PgConnection>();
    qv::PgConnectParams p = layerParams();
    p.dbname = database;
    c->open(p);
    return c;
}

QString value(qv::PgConnection &c, const QString &sql, const QStringList &params = {})
{
    qv::PgQuery q(&c);
    q.setParamCheck(false);
    q.setSQL(sql);
    q.setPositionalParams(params);
    q.open();
    return q.eof() ? QString() : q.fieldText(0);
}

// The source and the target's template, made once (kept between runs); the target afresh.
void prepareDatabases()
{
    qv::PgConnection admin;
    admin.open(layerParams());
    const QString marker = QStringLiteral("SELECT shobj_description(oid, 'pg_database') FROM pg_database WHERE datname = $1");
    if (value(admin, marker, {kTemplate}) != version()) {
        for (const QString &db : {kSource, kTemplate}) {
            admin.executeCommand(QStringLiteral("DROP DATABASE IF EXISTS ") + db);
            admin.executeCommand(QStringLiteral("CREATE DATABASE ") + db);
            auto c = connectTo(db);
            c->executeCommand(QStringLiteral("CREATE SCHEMA ") + kSchema);
            c->executeCommand(buildSql(db == kTemplate));
            c->executeCommand(QStringLiteral("ANALYZE"));
        }
        admin.executeCommand(QStringLiteral("COMMENT ON DATABASE ") + kTemplate + QStringLiteral(" IS '") + version() +
                             QStringLiteral("'"));
    }
    admin.executeCommand(QStringLiteral("DROP DATABASE IF EXISTS ") + kTarget);
    admin.executeCommand(QStringLiteral("CREATE DATABASE ") + kTarget + QStringLiteral(" TEMPLATE ") + kTemplate);
}

struct Compared {
    int objects = 0;
    int statements = 0;
    QString script;
    double seconds = 0, blockMs = 0;
};

// The wizard's Compare step, online to online with every kind of object chosen, run as the
// wizard runs it.
Compared compareOnce()
{
    auto job = std::make_shared<qv::SchemaCompareJob>();
    job->mode = qv::SchemaCompareMode::OnlineToOnline;
    for (auto [side, database] : {std::pair{&job->source, kSource}, std::pair{&job->target, kTarget}}) {
        qv::PgConnectParams p = layerParams();
        p.dbname = database;
        *side = {p, kSchema, QString()};
    }
    job->dumpObjects = qv::doTables | qv::doViews | qv::doIndexes | qv::doSequences | qv::doDomains | qv::doLanguages |
                       qv::doStoredProcs | qv::doTypes | qv::doTriggers;
    job->dumpConstraints = true;
    QString failure;
    const Timed t = runBesideTheLoop([job](qv::PgToolJob &run) { job->run(run); }, &failure);
    if (!failure.isEmpty() || !job->readWhole)
        die(QStringLiteral("the comparison failed: ") + failure);
    return {job->sourceObjects, int(job->statements.size()), job->scriptLines.join(QLatin1Char('\n')), t.seconds, t.blockMs};
}

double pgDumpPairSeconds()
{
    const QString pgDump = QStandardPaths::findExecutable(
        QStringLiteral("pg_dump"), {qEnvironmentVariable("PGBIN"), QStringLiteral("/usr/lib/postgresql/15/bin")});
    if (pgDump.isEmpty())
        die(QStringLiteral("pg_dump was not found (set PGBIN)"));
    QElapsedTimer clock;
    clock.start();
    for (const QString &db : {kSource, kTarget}) {
        QProcess dump;
        dump.setStandardOutputFile(QProcess::nullDevice());
        dump.start(pgDump, {QStringLiteral("--schema-only"), QStringLiteral("--dbname"),
                            QString::fromUtf8(connString()) + QStringLiteral(" dbname=") + db});
        if (!dump.waitForFinished(600000) || dump.exitCode() != 0)
            die(QStringLiteral("pg_dump failed: ") + QString::fromLocal8Bit(dump.readAllStandardError()));
    }
    return clock.nsecsElapsed() / 1e9;
}

struct Results {
    double compareS = 0, ratio = 0, blockMs = 0;
    int objects = 0, statements = 0;
    bool converged = false;
} g_results;

void BM_CompareSchemas(benchmark::State &state)
{
    prepareDatabases();
    std::vector<double> ours, theirs;
    Compared result;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            result = compareOnce();
            ours.push_back(result.seconds);
            g_results.blockMs = std::max(g_results.blockMs, result.blockMs);
            theirs.push_back(pgDumpPairSeconds());
        }
    }
    g_results.compareS = median(ours);
    g_results.ratio = g_results.compareS / median(theirs);
    g_results.objects = result.objects;
    g_results.statements = result.statements;
    state.counters["pg_dump_pair_s"] = median(theirs);
    // the script makes the target equal to the source
    qv::applyScriptInTransaction(*connectTo(kTarget), result.script);
    g_results.converged = compareOnce().statements == 0;
}
BENCHMARK(BM_CompareSchemas)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    offscreenUnlessSet();
    QApplication app(argc, argv);
    requireConnString();
    runBenchmarks(argc, argv);
    std::printf("compare_s=%.3f ratio_vs_pg_dump_pair=%.2f objects=%d statements=%d converged=%d block_ms=%.1f\n",
                g_results.compareS, g_results.ratio, g_results.objects, g_results.statements, g_results.converged ? 1 : 0,
                g_results.blockMs);
    return 0;
}
