// Scanning and parsing speed of the formatter: a script of real statements of
// about 1 MB and one of about 4 MB. Prints, last:
//   mb_per_s=<1 MB script, megabytes per second> ratio_4mb_to_1mb=<time 4 MB / time 1 MB>
// A ratio near 4 means the time grows linearly with the size.

#include "formatter/plsql.h"

#include "sizerecorder.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

namespace {

const char *const kStatements[] = {
    "select a.id, b.name as nm, count(*) from orders a, customers b\n"
    "  where a.customer_id = b.id and a.amount between 10 and 200 or b.name like 'A%'\n"
    "  group by a.id, b.name having count(*) > 1 order by 1 desc;\n",
    "insert into audit_log (id, happened, note) values (42, sysdate, 'it''s done');\n",
    "update accounts set balance = balance - 100, changed = sysdate where id = 7; -- debit\n",
    "delete from sessions where last_seen < to_date('2020-01-01', 'YYYY-MM-DD');\n",
    "/* a block comment\n   over two lines */\n"
    "select nvl(max(x), 0) into total from t where t.kind in (1, 2, 3) for update;\n",
    "commit;\n",
};

QByteArray script(qsizetype bytes)
{
    QByteArray out;
    out.reserve(bytes + 1024);
    for (size_t i = 0; out.size() < bytes; ++i)
        out += kStatements[i % (sizeof kStatements / sizeof *kStatements)];
    return out;
}

void parseScript(benchmark::State &state)
{
    // a "megabyte" is 64 KB in the tests' one small run, which only checks that this runs
    const QByteArray text = script(state.range(0) * (qEnvironmentVariableIsSet("QV_BENCH_SMOKE") ? 64 : 1024) * 1024);
    for (auto _ : state) {
        qv::TPLSQLParser parser(text);
        parser.Execute();
        if (parser.yyerrorline != -1)
            throw std::runtime_error("the benchmark script does not parse");
        benchmark::DoNotOptimize(parser.tree());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

BENCHMARK(parseScript)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    qv::bench::initBenchmark(argc, argv);
    qv::bench::SizeRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    if (recorder.seconds.count(1) && recorder.seconds.count(4)) {
        const double oneMb = recorder.seconds[1];
        std::printf("mb_per_s=%.2f ratio_4mb_to_1mb=%.2f\n", 1.0 / oneMb, recorder.seconds[4] / oneMb);
    }
    return 0;
}
