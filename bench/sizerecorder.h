// The benchmarks that run one case per script size (the argument, in MB) record the seconds
// per iteration of each size with this reporter, for the figures they print last.
#pragma once
#include "benchmain.h"

#include <map>
#include <string>
#include <vector>

namespace qv::bench {

// Console output plus the seconds per iteration of each run, by size in MB.
class SizeRecorder : public benchmark::ConsoleReporter {
public:
    // no colour codes: the figures line is parsed from a pipe as well as a terminal
    SizeRecorder() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const std::string name = run.benchmark_name();
            const int mb = std::stoi(name.substr(name.find('/') + 1));
            seconds[mb] = run.GetAdjustedRealTime() / 1000.0;   // milliseconds per iteration
        }
    }
    std::map<int, double> seconds;
};

} // namespace qv::bench
