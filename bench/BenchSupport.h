#pragma once
// Shared by the benchmark binaries: a console reporter that keeps each benchmark's mean real time,
// so a binary can print "<what> ratio: <x.xx>" against its baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // No colour codes: the ratio lines that follow must start clean for whoever reads them.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            // Keyed by "Function" or "Function/arg"; options such as min_time are left out.
            std::string key = run.run_name.function_name;
            if (!run.run_name.args.empty())
                key += "/" + run.run_name.args;
            times[key] = run.GetAdjustedRealTime();
            cpuTimes[key] = run.GetAdjustedCPUTime();
        }
    }

    // times[a] / times[b], or -1 when either is missing.
    double ratio(const std::string &a, const std::string &b) const
    {
        const auto x = times.find(a), y = times.find(b);
        return x == times.end() || y == times.end() || y->second <= 0 ? -1.0 : x->second / y->second;
    }

    // The same for CPU time (the process's, for benchmarks registered with MeasureProcessCPUTime).
    double cpuRatio(const std::string &a, const std::string &b) const
    {
        const auto x = cpuTimes.find(a), y = cpuTimes.find(b);
        return x == cpuTimes.end() || y == cpuTimes.end() || y->second <= 0 ? -1.0 : x->second / y->second;
    }

    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes;
};
