// What the server benchmarks share: their input from the environment, the raw libpq side they
// are measured against, and the peak memory of a child process doing only the measured work.
//
//   QV_BENCH_PGCONN  libpq connection string of a server the benchmark may write to
//   QV_BENCH_ROWS    rows of the fetch table (default 1000000)
//   QV_BENCH_DB_SUFFIX  appended to the name of every database a benchmark makes besides the
//                    one it is given (scripts/bench-smoke.sh sets one per run, so that runs
//                    side by side against one server do not collide)
#pragma once
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include "benchmain.h"
#include "peakmemory.h"
#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qv::bench {

inline QByteArray connString() { return qgetenv("QV_BENCH_PGCONN"); }

// An integer from the environment, or `fallback` when it is not set.
inline int envInt(const char *name, int fallback)
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : v.toInt();
}

// The first value of a query's first row ("" when there is none).
inline QString scalar(PgConnection &c, const QString &sql)
{
    PgQuery q(&c);
    q.setParamCheck(false);
    q.setSQL(sql);
    q.open();
    return q.fieldText(0);
}

// `schema` made anew with `tables` tables t1, t2, ... of `rows` rows each, unless it holds them
// already (its comment says what it holds): kept between runs.
inline void prepareManyTables(PgConnection &c, const QString &schema, int tables, int rows)
{
    const QString want = QString::number(tables) + QLatin1Char(' ') + QString::number(rows);
    if (scalar(c, QStringLiteral("SELECT pg_catalog.obj_description(n.oid, 'pg_namespace') FROM pg_catalog.pg_namespace n"
                                 " WHERE n.nspname = ") + quoteLiteral(schema)) == want)
        return;
    c.executeCommand(QStringLiteral("DROP SCHEMA IF EXISTS ") + quoteIdent(schema) + QStringLiteral(" CASCADE"));
    c.executeCommand(QStringLiteral("CREATE SCHEMA ") + quoteIdent(schema));
    constexpr int kBatch = 100;
    for (int from = 1; from <= tables; from += kBatch) {
        const int to = std::min(tables, from + kBatch - 1);
        c.executeCommand(
            QStringLiteral("DO $$ BEGIN FOR i IN ") + QString::number(from) + QStringLiteral("..") + QString::number(to) +
            QStringLiteral(" LOOP EXECUTE format('CREATE TABLE %I.%I (id integer PRIMARY KEY, name text, "
                           "amount numeric(12,2), at timestamptz, flag boolean)', ") + quoteLiteral(schema) +
            QStringLiteral(", 't' || i); EXECUTE format('INSERT INTO %I.%I SELECT g, ''name '' || g, g / 3.0, "
                           "timestamptz ''2024-01-01 00:00:00+00'' + g * interval ''1 minute'', (g %% 2) = 0 "
                           "FROM generate_series(1, ") +
            QString::number(rows) + QStringLiteral(") g', ") + quoteLiteral(schema) +
            QStringLiteral(", 't' || i); END LOOP; END $$"));
    }
    c.executeCommand(QStringLiteral("COMMENT ON SCHEMA ") + quoteIdent(schema) + QStringLiteral(" IS ") + quoteLiteral(want));
    c.executeCommand(QStringLiteral("ANALYZE"));
}

// The name of a database the benchmark makes itself, with this run's suffix.
inline QString benchDatabaseName(const char *base)
{
    return QString::fromLatin1(base) + qEnvironmentVariable("QV_BENCH_DB_SUFFIX");
}

// A PostgreSQL client program: from PGBIN when it is set, else found on the PATH.
inline QString pgTool(const QString &name)
{
    const QByteArray bin = qgetenv("PGBIN");
    return bin.isEmpty() ? name : QString::fromLocal8Bit(bin) + QLatin1Char('/') + name;
}

// Ends the benchmark with the message, prefixed by the program's name.
[[noreturn]] inline void die(const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.toLocal8Bit().constData());
    std::exit(2);
}

// The connection string read into the layer's parameters (the benchmark's own input).
inline PgConnectParams layerParams()
{
    try {
        return PgConnectParams::fromConnectionString(connString());
    } catch (const std::exception &e) {
        die(QString::fromUtf8(e.what()));
    }
}

// A raw libpq connection from the same connection string; the caller PQfinish()es it.
inline PGconn *rawConnection()
{
    PGconn *raw = PQconnectdb(connString().constData());
    if (PQstatus(raw) != CONNECTION_OK)
        die(QString::fromUtf8(PQerrorMessage(raw)));
    return raw;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---- the fetch table ----

inline const char *const kTable = "qv_bench_fetch";
inline const char *const kSelect = "SELECT i, b, t, n, ts FROM qv_bench_fetch";

inline long long benchRows()
{
    const QByteArray v = qgetenv("QV_BENCH_ROWS");
    return v.isEmpty() ? 1000000 : v.toLongLong();
}

// The fetch table with exactly benchRows() rows; kept between runs.
inline void prepareTable(PgConnection &c)
{
    const long long rows = benchRows();
    PgQuery q(&c);
    q.setSQL(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_class WHERE relname = '%1' AND relkind = 'r'")
                 .arg(QLatin1String(kTable)));
    q.open();
    if (q.fieldText(0) == u"1") {
        q.setSQL(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(kTable)));
        q.open();
        if (q.fieldText(0).toLongLong() == rows)
            return;
    }
    c.executeCommand(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(kTable)));
    c.executeCommand(QStringLiteral("CREATE TABLE %1 AS SELECT g::int AS i, g::bigint * 1000003 AS b, "
                                    "lpad(g::text, 20, 'x') AS t, (g / 7.0)::numeric(14,4) AS n, "
                                    "timestamptz '2020-01-01 00:00:00+00' + g * interval '1 second' AS ts "
                                    "FROM generate_series(1, $1::bigint) g")
                         .arg(QLatin1String(kTable)),
                     {QString::number(rows)});
    c.executeCommand(QStringLiteral("VACUUM ANALYZE %1").arg(QLatin1String(kTable)));
}

struct RawFigures {
    double seconds = 0;
    double bytes = 0;
};

// The fetch table through a raw single-row-mode loop that reads every value with PQgetvalue.
inline RawFigures rawFetch(PGconn *conn)
{
    QElapsedTimer clock;
    clock.start();
    if (!PQsendQuery(conn, kSelect) || !PQsetSingleRowMode(conn))
        die(QString::fromUtf8(PQerrorMessage(conn)));
    double bytes = 0;
    size_t touched = 0;
    while (PGresult *r = PQgetResult(conn)) {
        const ExecStatusType s = PQresultStatus(r);
        if (s == PGRES_SINGLE_TUPLE) {
            const int n = PQnfields(r);
            for (int f = 0; f < n; ++f) {
                touched += size_t(PQgetvalue(r, 0, f)[0]);
                bytes += PQgetlength(r, 0, f);
            }
        } else if (s != PGRES_TUPLES_OK) {
            die(QString::fromUtf8(PQresultErrorMessage(r)));
        }
        PQclear(r);
    }
    benchmark::DoNotOptimize(touched);
    return {clock.nsecsElapsed() / 1e9, bytes};
}

// What one fetch of ours took: all of it, until the first rows were there, and the rows.
struct FetchFigures {
    double seconds = 0;
    double firstMs = 0;
    qint64 rows = 0;
};

struct AlternatingFigures {
    double oursSeconds = 0, rawSeconds = 0;   // medians
    double firstMs = 0;                       // median
    double rawMb = 0;                         // sum of PQgetlength over all values
};

// Within the benchmark's loop: the fetch table `rounds` times through the raw loop and through `fetchOurs`, one after the
// other so both meet the same server and caches. `wrongRows` ("... %1 rows") ends the
// benchmark when ours did not fetch every row.
template <typename Fetch>
AlternatingFigures fetchAlternating(benchmark::State &state, int rounds, Fetch fetchOurs, const QString &wrongRows)
{
    PgConnection ours;
    ours.open(layerParams());
    prepareTable(ours);
    PGconn *raw = rawConnection();
    std::vector<double> ourTimes, rawTimes, firstMs;
    double rawBytes = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const RawFigures r = rawFetch(raw);
            rawTimes.push_back(r.seconds);
            rawBytes = r.bytes;
            const FetchFigures o = fetchOurs(ours);
            ourTimes.push_back(o.seconds);
            firstMs.push_back(o.firstMs);
            if (o.rows != benchRows())
                die(wrongRows.arg(o.rows));
        }
    }
    PQfinish(raw);
    return {median(ourTimes), median(rawTimes), median(firstMs), rawBytes / (1024.0 * 1024.0)};
}

// ---- peak memory of a child process ----

inline const char *const kChildFetchArgument = "--child-fetch";

// In the child: runs `fetch` on a fresh connection and prints the peak resident growth in MB
// and the rows.
template <typename Fetch>
int printPeakOfFetch(Fetch fetch)
{
    PgConnection c;
    c.open(layerParams());
    resetPeakMemory();
    const long before = statusKb("VmRSS:");
    const qint64 rows = fetch(c).rows;
    const long peak = statusKb("VmHWM:");
    std::printf("%.1f %lld\n", (peak - before) / 1024.0, static_cast<long long>(rows));
    return 0;
}

// In the parent: runs this program again with `childArgument`; returns the child's peak in MB
// (the first figure it printed).
inline double childPeakMb(const char *childArgument = kChildFetchArgument, int timeoutMs = 600000)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childArgument)});
    if (!child.waitForFinished(timeoutMs) || child.exitCode() != 0)
        die(QStringLiteral("the measuring child failed: ") + QString::fromLocal8Bit(child.readAllStandardError()));
    return QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' ')).first().toDouble();
}

// ---- main ----

// Ends the benchmark unless QV_BENCH_PGCONN is set.
inline void requireConnString()
{
    if (connString().isEmpty())
        die(QStringLiteral("set QV_BENCH_PGCONN to a libpq connection string"));
}

inline void runBenchmarks(int &argc, char **&argv)
{
    initBenchmark(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

} // namespace qv::bench
