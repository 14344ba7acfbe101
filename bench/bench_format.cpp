// Formatting speed: the formatter component (parse, print and the read-back check)
// on a script of about 1 MB and one of about 4 MB, made by repeating the golden
// inputs of the formatter tests, and pg_format (Debian package pgformatter) on the
// same 1 MB file. Prints, last:
//   mb_per_s=<1 MB script, megabytes per second> ratio_vs_pgformatter=<pg_format time /
//   our time> ratio_4mb_to_1mb=<time 4 MB / time 1 MB>
// A ratio_4mb_to_1mb near 4 means the time grows linearly with the size.

#include "formatter/formatoptions.h"
#include "formatter/plsqlformatter.h"

#include "sizerecorder.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace {

// Golden inputs made of SQL commands only, so that any repetition is one script.
const char *const kInputs[] = {
    "select/where.sql", "select/clauses.sql", "select/union.sql", "select/forupdate.sql",
    "select/set.sql", "dml/insert.sql", "dml/statements.sql", "expr/call.sql", "expr/calls.sql",
    "expr/conditions.sql", "expr/operators.sql", "ddl/table.sql", "ddl/objects.sql",
    "ddl/sequence.sql",
};

QString goldenFolder()
{
    const std::filesystem::path here(__FILE__);
    return QString::fromStdString((here.parent_path().parent_path() / "tests/fixtures/formatter/golden").string());
}

QString script(qsizetype megabytes)
{
    QString unit;
    for (const char *name : kInputs) {
        QFile f(goldenFolder() + QLatin1Char('/') + QLatin1String(name));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("missing benchmark input " + f.fileName().toStdString());
        unit += QString::fromUtf8(f.readAll());
    }
    QString out;
    const qsizetype bytes = megabytes * 1024 * 1024;
    while (out.size() < bytes)
        out += unit;
    return out;
}

qv::FormatOptions options()
{
    qv::FormatOptions o = qv::FormatOptions::mainWindowDefaults();
    o.RightMargin = o.CommentsMargin = 82;
    o.IndentSize = o.TabSize = 3;
    o.SelectStacked = o.InsertStacked = o.UpdateStacked = o.DeleteStacked = true;
    o.FunParamsStacked = o.OrderStacked = o.IntoStacked = true;
    return o;
}

void formatScript(benchmark::State &state)
{
    const QString text = script(state.range(0));
    for (auto _ : state) {
        qv::TPLSQLFormatter formatter;
        formatter.setOptions(options());
        formatter.setSource(text);
        const QString result = formatter.Formatted();
        if (formatter.ErrorLine() != -1)
            throw std::runtime_error("the benchmark script does not format: "
                                     + formatter.ErrorMessage().toStdString());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.toUtf8().size());
}

BENCHMARK(formatScript)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Seconds pg_format takes on the file, or a negative value when it cannot run.
double pgFormatSeconds(const QString &text)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pg_format"));
    if (program.isEmpty())
        return -1;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/script.sql");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    f.write(text.toUtf8());
    f.close();
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, {path});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    qv::bench::initBenchmark(argc, argv);
    qv::bench::SizeRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    if (!recorder.seconds.count(1) || !recorder.seconds.count(4))
        return 1;
    const double megabytes = script(1).toUtf8().size() / (1024.0 * 1024.0);
    const double ours = recorder.seconds[1];
    const double theirs = pgFormatSeconds(script(1));
    std::printf("mb_per_s=%.2f ratio_vs_pgformatter=%.1f ratio_4mb_to_1mb=%.2f\n", megabytes / ours,
                theirs > 0 ? theirs / ours : 0.0, recorder.seconds[4] / ours);
    return 0;
}
