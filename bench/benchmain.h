// How every benchmark starts Google Benchmark: its console output never carries terminal
// colour codes, so the `name=value` figures on the last line parse the same whether the
// output goes to a terminal or a pipe.
#pragma once
#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <vector>

namespace qv::bench {

// Widgets of a benchmark are drawn offscreen unless the caller chose a platform.
inline void offscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline void initBenchmark(int &argc, char **&argv)
{
    static std::vector<char *> args;
    static char noColour[] = "--benchmark_color=false";
    args.assign(argv, argv + argc);
    args.insert(args.begin() + (argc > 0 ? 1 : 0), noColour);   // a colour option given by the user still wins
    args.push_back(nullptr);
    argc = int(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
}

} // namespace qv::bench
