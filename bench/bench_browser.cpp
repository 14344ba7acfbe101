// Filling the schema browser's "Tables" folder of a schema with 20,000 tables (the catalog
// query through the query tier, the nodes with their "Rules" folders, the tree laid out),
// against the same catalog query through raw libpq into a vector of strings.
//
//   QV_BENCH_PGCONN  libpq connection string of a server the benchmark may write to (it
//                    creates the schema qv_bench_browser and keeps it for later runs)
//   QV_BENCH_TABLES  tables in that schema (default 20000)
//
// Last line: ratio=<fill median / raw median> fill_ms=<fill median> raw_ms=<raw median>
// tables=<nodes in the folder>.
#include "browser/schemabrowser.h"
#include "browser/treeutils.h"
#include "common/iformppal.h"
#include "benchsupport.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTreeWidget>

#include <string>

namespace {

using namespace qv::bench;

constexpr int kRounds = 9;
const QString kSchema = QStringLiteral("qv_bench_browser");

// The table list statement of the catalog access layer, with its parameter as $1.
const char *const kTablesSql = "SELECT DISTINCT c.relname AS name\r\n"
                               "FROM pg_class c LEFT OUTER JOIN pg_user u ON u.usesysid = c.relowner LEFT OUTER JOIN\r\n"
                               "pg_description ds ON ds.objoid = c.oid  AND ds.objsubid = 0 LEFT OUTER JOIN\r\n"
                               "pg_tablespace ts ON ts.oid = c.reltablespace INNER JOIN\r\n"
                               "pg_namespace n ON c.relnamespace = n.oid LEFT OUTER JOIN\r\n"
                               "pg_constraint t ON t.confrelid = c.oid\r\n"
                               "WHERE c.relkind IN ('r', 'p') \r\n"
                               "and n.nspname =$1  ORDER BY c.relname";

int benchTables()
{
    const QByteArray v = qgetenv("QV_BENCH_TABLES");
    return v.isEmpty() ? 20000 : v.toInt();
}

QString countTables(qv::PgConnection &c)
{
    qv::PgQuery q(&c);
    q.setSQL(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                            "WHERE n.nspname = :schema AND c.relkind = 'r'"));
    q.setParam(QStringLiteral("schema"), kSchema);
    q.open();
    return q.fieldText(0);
}

// The schema with exactly the wanted tables (made in batches: one transaction cannot lock
// them all).
void prepareSchema(qv::PgConnection &c)
{
    const int tables = benchTables();
    if (countTables(c).toInt() == tables)
        return;
    c.executeCommand(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(kSchema));
    c.executeCommand(QStringLiteral("CREATE SCHEMA %1").arg(kSchema));
    constexpr int kBatch = 1000;
    for (int from = 1; from <= tables; from += kBatch) {
        const int to = std::min(tables, from + kBatch - 1);
        c.executeCommand(QStringLiteral("DO $$ BEGIN FOR i IN %1..%2 LOOP "
                                        "EXECUTE format('CREATE TABLE %3.%I (id integer, note text)', 'table_' || i); "
                                        "END LOOP; END $$")
                             .arg(QString::number(from), QString::number(to), kSchema));
    }
    c.executeCommand(QStringLiteral("ANALYZE"));
}

double rawList(PGconn *conn, size_t &rows)
{
    QElapsedTimer clock;
    clock.start();
    const QByteArray schema = kSchema.toUtf8();
    const char *values[] = {schema.constData()};
    PGresult *r = PQexecParams(conn, kTablesSql, 1, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        die(QString::fromUtf8(PQresultErrorMessage(r)));
    std::vector<std::string> names;
    const int n = PQntuples(r);
    names.reserve(n);
    for (int i = 0; i < n; ++i)
        names.emplace_back(PQgetvalue(r, i, 0), PQgetlength(r, i, 0));
    PQclear(r);
    benchmark::DoNotOptimize(names.data());
    rows = names.size();
    return clock.nsecsElapsed() / 1e6;
}

struct Browser {
    Browser()
    {
        trees[0] = new QTreeWidget(&pageNav);
        trees[1] = new QTreeWidget(&pageNav);
        trees[2] = new QTreeWidget(&pageNav);
        pageNav.addTab(trees[0], QStringLiteral("Development"));
        pageNav.addTab(trees[1], QStringLiteral("Schema"));
        pageNav.addTab(trees[2], QStringLiteral("Security"));
        browser = new qv::TSchemaBrowser(&pageNav, trees[0], trees[1], trees[2], {}, &pageNav);
        pageNav.resize(300, 700);
        pageNav.setCurrentIndex(1);
        pageNav.show();
    }
    QTabWidget pageNav;
    QTreeWidget *trees[3];
    qv::TSchemaBrowser *browser;
};

// From the expand click to a laid-out, painted tree.
double fillFolder(Browser &b, int &nodes)
{
    b.browser->BuildSchemaBrowser();
    QCoreApplication::processEvents();
    QTreeWidgetItem *schema = b.trees[1]->topLevelItem(0)->child(0);
    QTreeWidgetItem *folder = schema ? schema->child(0) : nullptr;
    if (!folder || folder->text(0) != u"Tables")
        die(QStringLiteral("no Tables folder"));
    QElapsedTimer clock;
    clock.start();
    folder->setExpanded(true);
    b.trees[1]->scrollToItem(folder->child(folder->childCount() / 2));
    b.trees[1]->viewport()->repaint();
    QCoreApplication::processEvents();
    const double ms = clock.nsecsElapsed() / 1e6;
    nodes = folder->childCount();
    return ms;
}

struct Results {
    double ratio = 0, fillMs = 0, rawMs = 0;
    int nodes = 0;
} g_results;

struct BenchMain : qv::IFormPpal {};

void BM_FillTablesFolder(benchmark::State &state)
{
    qv::PgConnection ours;
    ours.open(layerParams());
    prepareSchema(ours);
    PGconn *raw = rawConnection();
    BenchMain main;
    main.PgConn = &ours;
    main.Schema = kSchema;
    qv::formppal = &main;
    Browser browser;
    std::vector<double> fillTimes, rawTimes;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            size_t rows = 0;
            rawTimes.push_back(rawList(raw, rows));
            fillTimes.push_back(fillFolder(browser, g_results.nodes));
            if (size_t(g_results.nodes) != rows || g_results.nodes != benchTables())
                die(QStringLiteral("%1 nodes, %2 rows").arg(QString::number(g_results.nodes), QString::number(rows)));
        }
    }
    qv::formppal = nullptr;
    PQfinish(raw);
    g_results.fillMs = median(fillTimes);
    g_results.rawMs = median(rawTimes);
    g_results.ratio = g_results.fillMs / g_results.rawMs;
    state.counters["fill_ms"] = g_results.fillMs;
    state.counters["raw_ms"] = g_results.rawMs;
}
BENCHMARK(BM_FillTablesFolder)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    offscreenUnlessSet();
    QApplication app(argc, argv);
    requireConnString();
    runBenchmarks(argc, argv);
    std::printf("ratio=%.3f fill_ms=%.1f raw_ms=%.1f tables=%d\n", g_results.ratio, g_results.fillMs, g_results.rawMs,
                g_results.nodes);
    return 0;
}
