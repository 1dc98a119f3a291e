#pragma once
// Shared by the benchmark binaries: a console reporter that keeps each benchmark's mean real time,
// so a binary can print "<what> ratio: <x.xx>" against its baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

// The processor the figures were taken on ("processor: <model>, <n> threads, caches L1d .. L2 ..
// L3 .."), first in every benchmark's output: ratios differ between machine kinds, and a figure is
// only compared with one from the same kind.
inline void printProcessor()
{
    std::string model = "unknown";
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
        if (line.rfind("model name", 0) == 0) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                model = line.substr(line.find_first_not_of(" \t", colon + 1));
            break;
        }
    }
    std::printf("processor: %s, %u threads", model.c_str(), std::thread::hardware_concurrency());
#if defined(__linux__) && defined(_SC_LEVEL1_DCACHE_SIZE)
    // What the processor reports (a virtual machine's may be made up); omitted where unknown.
    const std::pair<const char *, int> caches[] = {{"L1d", _SC_LEVEL1_DCACHE_SIZE},
                                                   {"L2", _SC_LEVEL2_CACHE_SIZE},
                                                   {"L3", _SC_LEVEL3_CACHE_SIZE}};
    const char *separator = ", caches";
    for (const auto &[name, key] : caches) {
        const long size = sysconf(key);
        if (size > 0) {
            std::printf("%s %s %ld KB", separator, name, size / 1024);
            separator = ",";
        }
    }
#endif
    std::printf("\n");
}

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

// Replaces what the processor's caches hold by other data (several times the size of the
// caches this machine's benchmarks run with), so a timed side starts in the state a user's
// action meets: its file in the system's cache, its bytes not in the processor's caches.
inline void evictCaches()
{
    static std::vector<char> other(size_t(64) << 20, 1);
    for (size_t i = 0; i < other.size(); i += 64)
        other[i] = char(other[i] + 1);
    benchmark::ClobberMemory();
}

inline double medianOf(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A benchmark measured in pairs: each iteration times the user's path and then its baseline,
// each side from the same cache state (evictCaches before it). On a shared machine a core can run
// at half speed for seconds; two blocks timed one after the other can each land on a core of
// different speed, a pair cannot be split that way. The ratio is the median of the pairs' ratios.
class TimedPairs
{
public:
    using Clock = std::chrono::steady_clock;

    static double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

    void add(Clock::duration measured, Clock::duration baseline)
    {
        m_measured.push_back(ms(measured));
        m_baseline.push_back(ms(baseline));
    }
    double baselineMedian() const { return medianOf(m_baseline); }

    // Prints "<what> ratio: x.xx" and "<what> pairs: min .. max (middle half a .. b)".
    void print(const char *what) const
    {
        std::vector<double> pairs;
        for (size_t i = 0; i < m_measured.size() && i < m_baseline.size(); ++i)
            if (m_baseline[i] > 0)
                pairs.push_back(m_measured[i] / m_baseline[i]);
        std::sort(pairs.begin(), pairs.end());
        if (pairs.empty()) {
            std::printf("%s ratio: -1.00\n", what);
            return;
        }
        std::printf("%s ratio: %.2f\n", what, medianOf(pairs));
        std::printf("%s pairs: %.2f .. %.2f (middle half %.2f .. %.2f)\n", what, pairs.front(), pairs.back(),
                    pairs[pairs.size() / 4], pairs[pairs.size() * 3 / 4]);
    }

private:
    std::vector<double> m_measured, m_baseline;
};
