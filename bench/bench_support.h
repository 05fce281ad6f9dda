// What the benchmarks that compare two sides of one piece of work share: their repetitions run
// interleaved, and the median real time of every benchmark is kept for the ratios.
#ifndef ORVIK_BENCH_BENCH_SUPPORT_H
#define ORVIK_BENCH_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace orvik::bench {

// Keeps the median real and CPU time of every benchmark (the single times of one run without
// repetitions), by name, in the benchmark's time unit.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
                (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
                cpuMedians[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
    std::map<std::string, double> cpuMedians;
};

// Initialises the benchmark library with the command line's arguments; repetitions run
// interleaved unless the arguments decide, so that neither side of a ratio finds the heap (or
// a server) in a better state than the other.
inline void InitializeInterleaved(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(), [](const char* a) {
            return std::strstr(a, "random_interleaving") != nullptr;
        }))
        args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
}

// Runs the registered benchmarks, initialised as above: false when a benchmark threw.
inline bool RunInterleaved(int argc, char** argv, MedianReporter& reporter)
{
    InitializeInterleaved(argc, argv);
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return false;
    }
    return true;
}

} // namespace orvik::bench

#endif // ORVIK_BENCH_BENCH_SUPPORT_H
