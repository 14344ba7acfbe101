// Formatting speed and memory: the formatter component (parse, print and the read-back
// check) on a script of about 1 MB and one of about 4 MB, made by repeating the golden
// inputs of the formatter tests, and pg_format (Debian package pgformatter) on the
// same 1 MB file; then a child process that formats an 8 MB script once. Prints, last:
//   mb_per_s=<1 MB script, megabytes per second> ratio_vs_pgformatter=<pg_format time /
//   our time> ratio_4mb_to_1mb=<time 4 MB / time 1 MB>
//   peak_bytes_per_input_byte=<growth of the child's peak resident memory while it formats,
//   per byte of the UTF-8 script>
// A ratio_4mb_to_1mb near 4 means the time grows linearly with the size. The child holds the
// script as the editor does (one QString) before its peak is reset, so the figure is what
// formatting costs on top of the text being there.

#include "formatter/formatoptions.h"
#include "formatter/plsqlformatter.h"

#include "peakmemory.h"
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
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace {

using qv::bench::resetPeakMemory;
using qv::bench::statusKb;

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
    // a "megabyte" is 64 KB in the tests' one small run, which only checks that this runs
    const qsizetype bytes = megabytes * (qEnvironmentVariableIsSet("QV_BENCH_SMOKE") ? 64 : 1024) * 1024;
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

constexpr const char *kChildArgument = "--child-format";
constexpr qsizetype kChildMegabytes = 8;


// In the child: formats the script in the file once and prints the growth of the peak
// resident memory in bytes, the process's whole peak in bytes, and the script's size.
int childFormat(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = file.readAll();
    file.close();
    QString text = QString::fromUtf8(bytes);
    // the peak so far belongs to start-up and to reading the script: measure from here
    if (!resetPeakMemory())
        return 3;
    const long before = statusKb("VmRSS:");
    {
        qv::TPLSQLFormatter formatter;
        formatter.setOptions(options());
        formatter.setSource(text);
        const QString result = formatter.Formatted();
        if (formatter.ErrorLine() != -1)
            return 4;
    }
    const long peak = statusKb("VmHWM:");
    std::printf("%lld %lld %lld\n", static_cast<long long>(peak - before) * 1024,
                static_cast<long long>(peak) * 1024, static_cast<long long>(bytes.size()));
    return 0;
}

// In the parent: the child's peak growth per input byte, or a negative value on failure.
double peakBytesPerInputByte(double *wholePeakPerByte)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/script.sql");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(script(kChildMegabytes).toUtf8()) < 0)
            return -1;
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), {QString::fromLatin1(kChildArgument), path});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return -1;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 3 || fields[2].toDouble() <= 0)
        return -1;
    *wholePeakPerByte = fields[1].toDouble() / fields[2].toDouble();
    return fields[0].toDouble() / fields[2].toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], kChildArgument) == 0)
        return childFormat(argv[2]);
    qv::bench::initBenchmark(argc, argv);
    qv::bench::SizeRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    if (!recorder.seconds.count(1) || !recorder.seconds.count(4))
        return 1;
    const double megabytes = script(1).toUtf8().size() / (1024.0 * 1024.0);
    const double ours = recorder.seconds[1];
    const double theirs = pgFormatSeconds(script(1));
    double wholePeak = 0;
    const double peak = peakBytesPerInputByte(&wholePeak);
    if (peak < 0) {
        std::fprintf(stderr, "bench_format: the measuring child failed\n");
        return 1;
    }
    std::printf("child formatting %lld MB: whole process peak %.1f bytes per input byte\n",
                static_cast<long long>(kChildMegabytes), wholePeak);
    std::printf("mb_per_s=%.2f ratio_vs_pgformatter=%.1f ratio_4mb_to_1mb=%.2f peak_bytes_per_input_byte=%.1f\n",
                megabytes / ours, theirs > 0 ? theirs / ours : 0.0, recorder.seconds[4] / ours, peak);
    return 0;
}
