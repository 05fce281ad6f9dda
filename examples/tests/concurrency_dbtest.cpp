// Two orvik jobs at once against the one database: the sample model calculated in two periods,
// and the same model and period calculated twice. Each job is checked as a user sees it (exit
// status, printed code, log) and the stored rows against those of runs made one at a time.
#include "examples/tests/suite_fixture.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <future>
#include <iostream>
#include <set>
#include <sstream>
#include <tuple>
#include <string>

namespace orvik {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using suite::JobRun;

class ConcurrentJobs : public suite::Suite {
protected:
    // A job that calculates the period (its reference) under the operation id.
    std::string CalculateJob(const std::string& period, const std::string& operation)
    {
        return folder.Write(operation + ".job", "proc zelt dsn=\"&DSN\";\n"
                                                "  load model='Demo\\Bike Works' period='" +
                                                    period + "' scenario='ACT';\n  calculate opid='" + operation +
                                                    "';\nquit;\n%put code &PROCZELTCC;\n");
    }

    // April as a period to be calculated: neither published nor calculated.
    void OpenApril() { Direct("UPDATE ModelPeriodScenario SET DataStatus = 0, CalcStatus = 0 WHERE ModelId = 40 AND PeriodId = 4"); }

    // Runs the two jobs at once, each with its own dump folder.
    std::pair<JobRun, JobRun> RunTogether(const std::string& first, const std::string& second)
    {
        auto a = std::async(std::launch::async, [&] { return Run(first, "", "", "work-a"); });
        auto b = std::async(std::launch::async, [&] { return Run(second, "", "", "work-b"); });
        return {a.get(), b.get()};
    }

    // The lines of `rows` that `whole` lacks (+) and those of `whole` that `rows` lacks (-).
    static std::string Difference(const std::string& rows, const std::string& whole)
    {
        const auto lines = [](const std::string& text) {
            std::multiset<std::string> set;
            std::istringstream in(text);
            for (std::string line; std::getline(in, line);)
                set.insert(line);
            return set;
        };
        const auto have = lines(rows), want = lines(whole);
        std::string text;
        for (const auto& [from, to, sign] : {std::tuple(&have, &want, " +"), std::tuple(&want, &have, " -")})
            for (const auto& line : *from)
                if (from->count(line) > to->count(line))
                    text += sign + line;
        return text;
    }

    static void ExpectCalculated(const JobRun& run)
    {
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_THAT(run.output, HasSubstr("\ncode 0\n")) << run.output;
    }
};

// The generated assignments are compared by their ends: a period keeps the ids the same flows
// have in another period when it runs, which the other job may be writing at that moment.
TEST_F(ConcurrentJobs, TwoPeriodsAtOnceGiveTheResultsOfSeparateRuns)
{
    const std::string march = CalculateJob("P03", "CONC-MARCH"), april = CalculateJob("P04", "CONC-APRIL");
    OpenApril();
    ExpectCalculated(Run(march));
    const std::string marchAlone = PeriodResults(3, false);
    ResetModel();
    OpenApril();
    ExpectCalculated(Run(april));
    const std::string aprilAlone = PeriodResults(4, false);

    for (int round = 0; round < 2; ++round) {
        ResetModel();
        OpenApril();
        const auto [a, b] = RunTogether(march, april);
        ExpectCalculated(a);
        ExpectCalculated(b);
        EXPECT_EQ(PeriodResults(3, false), marchAlone) << "round " << round;
        EXPECT_EQ(PeriodResults(4, false), aprilAlone) << "round " << round;
    }
}

// Nothing serializes two calculations of one pair: they delete and write the same rows at once.
// What holds: each job ends cleanly, either calculated (code 0) or failed with code 41 and the
// database's refusal as a fatal message of its summary (for example a duplicate key of a
// generated assignment the other job wrote), and a later run alone gives the whole results again.
// Whether the rows left by the two jobs together are those of one run is not guaranteed; the
// test prints what each round left.
TEST_F(ConcurrentJobs, TheSamePeriodTwiceAtOnceEndsCleanlyAndARunAloneMendsTheResults)
{
    const std::string first = CalculateJob("P03", "CONC-ONE"), second = CalculateJob("P03", "CONC-TWO");
    ExpectCalculated(Run(first));
    const std::string alone = PeriodResults(3, false);

    const int rounds = std::getenv("ORVIK_CONCURRENT_ROUNDS") ? std::atoi(std::getenv("ORVIK_CONCURRENT_ROUNDS")) : 3;
    for (int round = 0; round < rounds; ++round) {
        ResetModel();
        const auto [a, b] = RunTogether(first, second);
        std::string line = "CONCURRENT same pair, round " + std::to_string(round) + ":";
        for (const JobRun* run : {&a, &b}) {
            const bool calculated = run->status == 0;
            if (calculated) {
                EXPECT_THAT(run->output, HasSubstr("\ncode 0\n")) << run->output;
            } else {
                EXPECT_EQ(run->status, 1) << run->output;
                EXPECT_THAT(run->output, HasSubstr("\ncode 41\n")) << run->output;
                EXPECT_THAT(run->output, ContainsRegex("\n(Fatal|Error) messages: [1-9]")) << run->output;
            }
            line += calculated ? " calculated," : " failed (41),";
        }
        const std::string left = PeriodResults(3, false);
        line += " CalcStatus " + CalcStatus(3) + ", rows " + (left == alone ? "of one run" : "mixed:" + Difference(left, alone));
        std::cout << line << std::endl;
        // The next run alone puts the whole results back.
        ExpectCalculated(Run(first));
        EXPECT_EQ(PeriodResults(3, false), alone) << "round " << round;
    }
}

} // namespace
} // namespace orvik
