// The SQL editor frame: how long the object-name list takes to open for a typed prefix with
// 10,000 cached names (99th percentile over many prefixes), and how long colouring a
// 100,000-line script takes (analysis, style runs and fold levels), and how long one typed
// character in the middle of that script takes until the screen shows it coloured (99th
// percentile over 200 characters).
// QV_BENCH_LINES sets another length of the script (default 100,000 lines).
// The same script is also coloured by the editor library's own SQL lexer (folding on, the
// whole text styled), in the same run, as the baseline of colour_ratio_vs_stock.
// A script of one-line statements as large as the file-size limit is opened in a shown frame,
// scrolled to its end and typed into (at the end and in the middle, with a name's dot and the
// list of names opened by its key): the time from the start of
// the open to its first paint, the longest the event loop was held up (the largest gap between
// the ticks of a 1 ms timer) from the open to the last key, and the process's peak memory.
// The engine on Cyrillic words outside strings; the map of character to byte offsets of a
// Cyrillic script at the limit: an edit in its middle.
// QV_BENCH_LARGE_MB sets another size of that script (the smoke run: 20 MB); QV_BENCH_LARGE_FILE
// opens the file it names instead (other shapes: long lines, text beyond ASCII, empty lines).
// A file of one line as large as the limit: the longest block while delimiters are typed at its
// end (auto replace reads the word before each one).
// Prints: completion_p99_ms=... colour_100k_ms=... recolour_keystroke_ms=... colour_stock_100k_ms=...
//         colour_ratio_vs_stock=<colour_100k_ms / colour_stock_100k_ms> limit_mb=... open_limit_s=...
//         block_limit_ms=... rss_limit_mb=... long_line_key_ms=...

#include "common/iformppal.h"
#include "editor/bytepositions.h"
#include "editor/fraecsql.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include "benchmain.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

qv::IFormPpal g_main;
std::vector<double> g_completionMs;
double g_colourMs = 0;
double g_stockColourMs = 0;
std::vector<double> g_keystrokeMs;
double g_openLimitS = 0;
double g_blockLimitMs = 0;
double g_rssLimitMb = 0;
double g_longLineKeyMs = 0;

QString script100k()
{
    static const QString lines[] = {
        QStringLiteral("SELECT o.id, o.customer, sum(l.amount) AS total -- running totals"),
        QStringLiteral("FROM orders o JOIN order_lines l ON l.order_id = o.id"),
        QStringLiteral("WHERE o.created > '2024-01-01' AND o.state IN ('open', 'held')"),
        QStringLiteral("GROUP BY o.id, o.customer ORDER BY total DESC;"),
        QStringLiteral("/* a comment block with naïve text */ UPDATE orders SET state = 'closed' WHERE id = 42;"),
    };
    static const int count = qEnvironmentVariableIsSet("QV_BENCH_LINES") ? qEnvironmentVariableIntValue("QV_BENCH_LINES") : 100000;
    QString text;
    for (int i = 0; i < count; ++i)
        text += lines[i % 5] + QLatin1Char('\n');
    return text;
}

void BM_ObjectCompletion(benchmark::State &state)
{
    g_main.ObjectNames.clear();
    g_main.ObjectKinds.clear();
    static const char *kinds[] = {"Table", "View", "Function", "Sequence", "Schema"};
    for (int i = 0; i < 10000; ++i) {
        g_main.ObjectNames << QStringLiteral("obj_%1_%2").arg(QChar(u'a' + i % 26), QString::number(i));
        g_main.ObjectKinds << QString::fromLatin1(kinds[i % 5]);
    }
    qv::formppal = &g_main;
    qv::TframeecSQL frame;
    frame.resize(800, 600);
    frame.show();
    frame.InitAutoComplet();
    int round = 0;
    for (auto _ : state) {
        const QString prefix = QStringLiteral("obj_%1").arg(QChar(u'a' + round++ % 26));
        frame.SynecSQL->setText(QStringLiteral("select * from ") + prefix);
        frame.SynecSQL->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        QElapsedTimer timer;
        timer.start();
        frame.showObjectCompletion();
        QCoreApplication::processEvents();
        g_completionMs.push_back(timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(frame.activePopup());
    }
    qv::formppal = nullptr;
}
BENCHMARK(BM_ObjectCompletion)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_Colour100k(benchmark::State &state)
{
    const QString text = script100k();
    for (auto _ : state) {
        qv::TframeecSQL frame;
        frame.SynecSQL->setText(text);
        QElapsedTimer timer;
        timer.start();
        frame.SyntAnalyzer->analyzeNow();
        g_colourMs = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(g_colourMs / 1000.0);
    }
}
// the engine alone (tokens, block rules, ranges), for comparison
void BM_Analyze100k(benchmark::State &state)
{
    const QString text = script100k();
    qv::lexer::LexerEngine engine(qv::lexer::ruleSet(qv::lexer::RuleSetId::OracleSql));
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.analyze(text).tokens.size());
}
BENCHMARK(BM_Analyze100k)->Iterations(3)->Unit(benchmark::kMillisecond);
// the engine on a slice's worth (256 KB) of Cyrillic words outside strings (a script whose
// quotes a typed quote turned inside out)
void BM_AnalyzeWordsBeyondAscii(benchmark::State &state)
{
    const QString line = QStringLiteral("Привет мир, съешь "
                                        "ещё этих' as поле;\nselect '");
    const QString text = line.repeated(int((256 << 10) / line.toUtf8().size()));
    qv::lexer::LexerEngine engine(qv::lexer::ruleSet(qv::lexer::RuleSetId::OracleSql));
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.analyze(text).tokens.size());
}
BENCHMARK(BM_AnalyzeWordsBeyondAscii)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Colour100k)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The baseline: the library's SQL lexer with folding on, styling the whole text at once.
void BM_ColourStock100k(benchmark::State &state)
{
    const QString text = script100k();
    for (auto _ : state) {
        QsciScintilla editor;
        QsciLexerSQL lexer;
        lexer.setFoldComments(true);
        lexer.setFoldCompact(false);
        editor.setLexer(&lexer);
        editor.setFolding(QsciScintilla::BoxedTreeFoldStyle);
        editor.setText(text);
        QElapsedTimer timer;
        timer.start();
        editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
        g_stockColourMs = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(g_stockColourMs / 1000.0);
        editor.setLexer(nullptr);
    }
}
BENCHMARK(BM_ColourStock100k)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Key presses in the middle of the coloured script, each until the editor has painted again:
// names, numbers, blanks and symbols typed and deleted (a quote that opens a string to the end
// of the text re-colours all of the rest and is not what this measures).
void BM_RecolourKeystroke(benchmark::State &state)
{
    qv::TframeecSQL frame;
    frame.resize(800, 600);
    frame.show();
    frame.SynecSQL->setText(script100k());
    frame.SyntAnalyzer->analyzeNow();
    const int middle = frame.SynecSQL->lines() / 2;
    frame.SynecSQL->setCursorPosition(middle, 20);
    frame.SynecSQL->ensureLineVisible(middle);
    QCoreApplication::processEvents();
    static const Qt::Key keys[] = {Qt::Key_X, Qt::Key_1, Qt::Key_Space, Qt::Key_Semicolon, Qt::Key_Comma,
                                   Qt::Key_Backspace, Qt::Key_ParenLeft, Qt::Key_Minus, Qt::Key_Backspace, Qt::Key_Y};
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(frame.SynecSQL, keys[round++ % std::size(keys)]);
        frame.SynecSQL->viewport()->repaint();
        g_keystrokeMs.push_back(timer.nsecsElapsed() / 1e6);
    }
}
BENCHMARK(BM_RecolourKeystroke)->Iterations(200)->Unit(benchmark::kMillisecond);

// The process's peak resident memory (kB) since the last reset.
long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

void resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The largest gap between the ticks of a 1 ms timer while it lives: how long the event loop
// was held up at most.
class BlockProbe {
public:
    BlockProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestMs = std::max(m_longestMs, m_since.nsecsElapsed() / 1e6);
            m_since.restart();
        });
        m_since.start();
        m_timer.start();
    }
    double longestMs() const { return std::max(m_longestMs, m_since.nsecsElapsed() / 1e6); }
    // the longest block so far, printed with a phase's name to the error output
    void phase(const char *name)
    {
        std::fprintf(stderr, "%s: longest block %.1f ms\n", name, longestMs());
    }
    void runEventsFor(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longestMs = 0;
};

// The map of character to byte offsets of a Cyrillic script as large as the file-size limit:
// one typed character in its middle and taken back (each iteration: both edits, and a lookup
// on each side of them); counters: the map's megabytes and its bytes a character.
void BM_PositionsEditAtTheLimit(benchmark::State &state)
{
    const QByteArray line = QStringLiteral("select '\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440, \u0441\u044a\u0435\u0448\u044c "
                                           "\u0435\u0449\u0451' as \u043f\u043e\u043b\u0435;\n").toUtf8();
    const QByteArray text = line.repeated(int(qv::TframeecSQL::kMaxFileBytes / line.size()));
    qv::BytePositions positions = qv::BytePositions::ofUtf8(text.constData(), text.size());
    const QString typed = QStringLiteral("\u0436");
    int at = positions.length() / 2;
    for (auto _ : state) {
        positions.update(at, 0, typed);
        benchmark::DoNotOptimize(positions.toByte(at + 1));
        positions.update(at, 1, QString());
        benchmark::DoNotOptimize(positions.toChar(positions.byteLength() / 2 + 7));
        at += 37;
    }
    state.counters["map_mb"] = double(positions.memoryBytes()) / (1024.0 * 1024.0);
    state.counters["bytes_per_char"] = double(positions.memoryBytes()) / positions.length();
}
BENCHMARK(BM_PositionsEditAtTheLimit)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_OpenAtTheLimit(benchmark::State &state)
{
    const qint64 limit = qv::TframeecSQL::kMaxFileBytes;
    const qint64 size = qEnvironmentVariableIsSet("QV_BENCH_LARGE_MB")
                            ? qEnvironmentVariableIntValue("QV_BENCH_LARGE_MB") * 1024LL * 1024
                            : qEnvironmentVariableIsSet("QV_BENCH_SMOKE") ? 20LL * 1024 * 1024 : limit - 4096;
    QTemporaryDir dir;
    const bool given = qEnvironmentVariableIsSet("QV_BENCH_LARGE_FILE");
    const QString path = given ? qEnvironmentVariable("QV_BENCH_LARGE_FILE") : dir.filePath(QStringLiteral("large.sql"));
    if (!given) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return state.SkipWithError("the script cannot be written");
        QByteArray block;
        for (int i = 0; block.size() < (1 << 20); ++i)
            block += QByteArray("insert into orders (id, customer, note) values (") + QByteArray::number(i) +
                     ", 'Müller', 'naïve -- not a comment'); -- row\n";
        for (qint64 written = 0; written + block.size() <= size; written += block.size())
            file.write(block);
    }
    for (auto _ : state) {
        resetPeakRss();
        auto frame = std::make_unique<qv::TframeecSQL>();
        frame->resize(1000, 700);
        frame->show();
        QCoreApplication::processEvents();
        BlockProbe probe;
        QElapsedTimer timer;
        timer.start();
        frame->loadFromFile(path);
        frame->SynecSQL->viewport()->repaint();
        g_openLimitS = timer.nsecsElapsed() / 1e9;
        probe.runEventsFor(500);
        probe.phase("open");
        frame->SynecSQL->setFocus();
        QTest::keyClick(frame->SynecSQL, Qt::Key_End, Qt::ControlModifier);
        probe.runEventsFor(500);
        probe.phase("end");
        for (const char *typed : {"select o.id;", "x'y"}) {
            for (const char *c = typed; *c; ++c) {
                QTest::keyClicks(frame->SynecSQL, QString(QLatin1Char(*c)));
                probe.runEventsFor(20);
            }
            // the lists of names and words open where the caret is
            QTest::keyClick(frame->SynecSQL, Qt::Key_Space, Qt::ControlModifier);
            probe.runEventsFor(20);
            QTest::keyClick(frame->SynecSQL, Qt::Key_Escape);
            probe.runEventsFor(20);
            frame->SynecSQL->setCursorPosition(frame->SynecSQL->lines() / 2, 10);
            frame->SynecSQL->ensureCursorVisible();
            probe.runEventsFor(200);
            probe.phase(typed);
        }
        probe.runEventsFor(1000);
        g_blockLimitMs = probe.longestMs();
        g_rssLimitMb = peakRssKb() / 1024.0;
        state.SetIterationTime(g_openLimitS);
    }
}
BENCHMARK(BM_OpenAtTheLimit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A file of one line as large as the file-size limit (the smoke run: 20 MB), opened in a shown
// frame with auto replace on: the longest the event loop is held while delimiters (space, '-',
// ';', '(' and ',') and a few letters are typed at the line's end.
void BM_LongLineKeys(benchmark::State &state)
{
    const qint64 size = qEnvironmentVariableIsSet("QV_BENCH_SMOKE") ? 20LL * 1024 * 1024 : qv::TframeecSQL::kMaxFileBytes - 4096;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("oneline.sql"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return state.SkipWithError("the script cannot be written");
        QByteArray block;
        for (int i = 0; block.size() < (1 << 20); ++i)
            block += QByteArray("select ") + QByteArray::number(i) + " as n, 'Müller' as name; ";
        for (qint64 written = 0; written + block.size() <= size; written += block.size())
            file.write(block);
    }
    for (auto _ : state) {
        auto frame = std::make_unique<qv::TframeecSQL>();
        frame->InitAutoComplet();
        frame->resize(1000, 700);
        frame->show();
        frame->loadFromFile(path);
        frame->SynecSQL->setFocus();
        QTest::keyClick(frame->SynecSQL, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        BlockProbe probe;
        for (const char *typed : {"x -- y; ", "select (a, b); ", "; - ;"}) {
            for (const char *c = typed; *c; ++c) {
                QTest::keyClicks(frame->SynecSQL, QString(QLatin1Char(*c)));
                probe.runEventsFor(20);
            }
        }
        probe.runEventsFor(200);
        g_longLineKeyMs = probe.longestMs();
        state.SetIterationTime(g_longLineKeyMs / 1000.0);
    }
}
BENCHMARK(BM_LongLineKeys)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qv::bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    qv::bench::initBenchmark(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::sort(g_completionMs.begin(), g_completionMs.end());
    const double p99 =
        g_completionMs.empty() ? 0 : g_completionMs[std::min(g_completionMs.size() - 1, size_t(g_completionMs.size() * 0.99))];
    std::sort(g_keystrokeMs.begin(), g_keystrokeMs.end());
    const double keyP99 =
        g_keystrokeMs.empty() ? 0 : g_keystrokeMs[std::min(g_keystrokeMs.size() - 1, size_t(g_keystrokeMs.size() * 0.99))];
    std::printf("completion_p99_ms=%.2f colour_100k_ms=%.1f recolour_keystroke_ms=%.2f colour_stock_100k_ms=%.1f "
                "colour_ratio_vs_stock=%.2f limit_mb=%lld open_limit_s=%.2f block_limit_ms=%.1f rss_limit_mb=%.0f "
                "long_line_key_ms=%.1f\n",
                p99, g_colourMs, keyP99, g_stockColourMs, g_stockColourMs > 0 ? g_colourMs / g_stockColourMs : 0.0,
                qv::TframeecSQL::kMaxFileBytes / (1024LL * 1024), g_openLimitS, g_blockLimitMs, g_rssLimitMb,
                g_longLineKeyMs);
    return 0;
}
