// What the benchmarks share: their repetitions run interleaved, the median of each
// benchmark's repetitions (times and counters) is kept, and goals print as one line each:
//   GOAL <id> <what>: <figure> (goal <op> <limit>) MET|MISSED
#ifndef ORVIK_BENCH_BENCH_GOAL_H
#define ORVIK_BENCH_BENCH_GOAL_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace orvik::bench {

// Initializes Google Benchmark with the repetitions of all benchmarks interleaved at random,
// so that neither side of a ratio gets the machine in a better state than the other, unless
// the arguments choose otherwise.
inline void Initialize(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    static std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(),
                     [](const char* a) { return std::strstr(a, "random_interleaving") != nullptr; })) {
        args.insert(args.begin() + 1, interleave.data());
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
}

// Keeps the median real and CPU time, and the median of each counter, of every benchmark run
// with repetitions, by function name.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            const std::string& name = run.run_name.function_name;
            medians[name] = run.GetAdjustedRealTime();
            cpuMedians[name] = run.GetAdjustedCPUTime();
            for (const auto& [counter, value] : run.counters) counters[name][counter] = value.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
    std::map<std::string, double> cpuMedians;
    std::map<std::string, std::map<std::string, double>> counters;
};

// One goal line; `op` is ">=" or "<=".
inline void Goal(const char* id, const std::string& what, double figure, const char* op, double limit,
                 const char* unit = "") {
    const bool met = std::string(op) == ">=" ? figure >= limit : figure <= limit;
    std::printf("GOAL %s %s: %.2f%s (goal %s %.2f%s) %s\n", id, what.c_str(), figure, unit, op, limit, unit,
                met ? "MET" : "MISSED");
}

}  // namespace orvik::bench

#endif
