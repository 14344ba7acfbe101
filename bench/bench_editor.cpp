// The SQL editor frame: how long the object-name list takes to open for a typed prefix with
// 10,000 cached names (99th percentile over many prefixes), and how long colouring a
// 100,000-line script takes (analysis, style runs and fold levels).
// Prints: completion_p99_ms=... colour_100k_ms=...

#include "common/iformppal.h"
#include "editor/fraecsql.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

qv::IFormPpal g_main;
std::vector<double> g_completionMs;
double g_colourMs = 0;

QString script100k()
{
    static const QString lines[] = {
        QStringLiteral("SELECT o.id, o.customer, sum(l.amount) AS total -- running totals"),
        QStringLiteral("FROM orders o JOIN order_lines l ON l.order_id = o.id"),
        QStringLiteral("WHERE o.created > '2024-01-01' AND o.state IN ('open', 'held')"),
        QStringLiteral("GROUP BY o.id, o.customer ORDER BY total DESC;"),
        QStringLiteral("/* a comment block with naïve text */ UPDATE orders SET state = 'closed' WHERE id = 42;"),
    };
    QString text;
    for (int i = 0; i < 100000; ++i)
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

BENCHMARK(BM_Colour100k)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_completionMs.empty())
        return 1;
    std::sort(g_completionMs.begin(), g_completionMs.end());
    const double p99 = g_completionMs[std::min(g_completionMs.size() - 1, size_t(g_completionMs.size() * 0.99))];
    std::printf("completion_p99_ms=%.2f colour_100k_ms=%.1f\n", p99, g_colourMs);
    return 0;
}
