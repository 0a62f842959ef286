#pragma once
// The console report of Google Benchmark, keeping each benchmark's real time per iteration
// (milliseconds, by function name) for the goals a benchmark program checks at its end.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace qv::bench {

class TimingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> milliseconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace qv::bench
