// The data grid's model over a large result, scrolled to its end, against a raw libpq
// single-row-mode loop that reads every value with PQgetvalue (the data-access benchmark's).
//
//   QV_BENCH_PGCONN  libpq connection string of a server the benchmark may write to
//   QV_BENCH_ROWS    rows of the benchmark table (default 1000000)
//
// Last line: ratio=<grid median / raw median> first_screen_ms=<median time until the grid
// shows its first window> peak_mb=<peak resident growth of a child doing only the grid
// fetch> raw_mb=<sum of PQgetlength over all values>.
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "grid/griddatamodel.h"

#include <QApplication>
#include <QScrollBar>
#include <QTableView>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr int kWindow = 50;
const char *const kTable = "qv_bench_fetch";
const char *const kSelect = "SELECT i, b, t, n, ts FROM qv_bench_fetch";

QByteArray connString() { return qgetenv("QV_BENCH_PGCONN"); }

long long benchRows()
{
    const QByteArray v = qgetenv("QV_BENCH_ROWS");
    return v.isEmpty() ? 1000000 : v.toLongLong();
}

[[noreturn]] void die(const QString &message)
{
    std::fprintf(stderr, "bench_grid: %s\n", message.toLocal8Bit().constData());
    std::exit(2);
}

// The connection string read into the layer's parameters (the benchmark's own input).
qv::PgConnectParams layerParams()
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(connString().constData(), &error);
    if (!options) {
        const QString message = QString::fromUtf8(error ? error : "bad connection string");
        PQfreemem(error);
        die(message);
    }
    qv::PgConnectParams p;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString key = QString::fromLatin1(o->keyword), value = QString::fromUtf8(o->val);
        if (key == u"host") p.host = value;
        else if (key == u"hostaddr") p.hostaddr = value;
        else if (key == u"port") p.port = value.toInt();
        else if (key == u"dbname") p.dbname = value;
        else if (key == u"user") p.user = value;
        else if (key == u"password") p.password = value;
        else if (key == u"sslmode") p.sslmode = value;
    }
    PQconninfoFree(options);
    return p;
}

void prepareTable(qv::PgConnection &c)
{
    const long long rows = benchRows();
    qv::PgQuery q(&c);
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

RawFigures rawFetch(PGconn *conn)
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

struct GridFigures {
    double seconds = 0;
    double firstScreenMs = 0;
    qint64 rows = 0;
};

// Opens the result in the grid model under a table view and scrolls to the last record, the
// way a user holding Ctrl+End does: window after window until the result ends.
GridFigures gridFetch(qv::PgConnection &c, bool withView)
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

long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// The child: only the grid fetch; prints the peak resident growth in MB.
int childFetch()
{
    qv::PgConnection c;
    c.open(layerParams());
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    reset.close();
    const long before = statusKb("VmRSS:");
    const GridFigures f = gridFetch(c, false);
    const long peak = statusKb("VmHWM:");
    std::printf("%.1f %lld\n", (peak - before) / 1024.0, static_cast<long long>(f.rows));
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Results {
    double ratio = 0, peakMb = 0, rawMb = 0, firstScreenMs = 0;
} g_results;

void BM_GridAlternating(benchmark::State &state)
{
    qv::PgConnection ours;
    ours.open(layerParams());
    prepareTable(ours);
    PGconn *raw = PQconnectdb(connString().constData());
    if (PQstatus(raw) != CONNECTION_OK)
        die(QString::fromUtf8(PQerrorMessage(raw)));
    std::vector<double> gridTimes, rawTimes, firstMs;
    double rawBytes = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const RawFigures r = rawFetch(raw);
            rawTimes.push_back(r.seconds);
            rawBytes = r.bytes;
            const GridFigures g = gridFetch(ours, true);
            gridTimes.push_back(g.seconds);
            firstMs.push_back(g.firstScreenMs);
            if (g.rows != benchRows())
                die(QStringLiteral("the grid shows %1 rows").arg(g.rows));
        }
    }
    PQfinish(raw);
    g_results.ratio = median(gridTimes) / median(rawTimes);
    g_results.rawMb = rawBytes / (1024.0 * 1024.0);
    g_results.firstScreenMs = median(firstMs);
    state.counters["grid_s"] = median(gridTimes);
    state.counters["raw_s"] = median(rawTimes);

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-fetch")});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        die(QStringLiteral("the measuring child failed: ") + QString::fromLocal8Bit(child.readAllStandardError()));
    g_results.peakMb = QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' ')).first().toDouble();
}
BENCHMARK(BM_GridAlternating)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (connString().isEmpty())
        die(QStringLiteral("set QV_BENCH_PGCONN to a libpq connection string"));
    if (argc > 1 && qstrcmp(argv[1], "--child-fetch") == 0)
        return childFetch();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("ratio=%.3f first_screen_ms=%.2f peak_mb=%.1f raw_mb=%.1f\n", g_results.ratio, g_results.firstScreenMs,
                g_results.peakMb, g_results.rawMb);
    return 0;
}
