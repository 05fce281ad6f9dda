// Two orvik jobs at once against the one database: the sample model calculated in two periods,
// and the same model and period calculated twice, which the claim of the pair keeps to one job at
// a time. Each job is checked as a user sees it (exit status, printed code, log) and the stored
// rows against those of runs made one at a time.
#include "examples/tests/suite_fixture.h"

#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace orvik {
namespace {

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

    // What the operations stored: summary and progress rows per operation and period, and the
    // id allocator.
    std::string OperationRows()
    {
        std::string text;
        for (const char* sql :
             {"SELECT OperationId, PeriodId, COUNT(*) FROM M40_OPERATIONSUMMARY GROUP BY 1, 2 ORDER BY 1, 2",
              "SELECT OperationId, PeriodId, COUNT(*) FROM M40_OPERATIONSTATUS GROUP BY 1, 2 ORDER BY 1, 2",
              "SELECT PropertyGroupName, NextNumber FROM M40_TakeANumber ORDER BY 1"}) {
            for (const auto& row : Rows(sql)) {
                for (const auto& value : row)
                    text += value + "|";
                text += "\n";
            }
            text += "--\n";
        }
        return text;
    }

    // A job that found March claimed by another: code 41 with 807-202, and nothing of its
    // operation stored.
    void ExpectLeftAlone(const JobRun& run, const std::string& operation)
    {
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_THAT(run.output, HasSubstr("\ncode 41\n")) << run.output;
        EXPECT_THAT(Messages(run), ::testing::Contains("807-202")) << run.output;
        for (const char* table : {"M40_OPERATIONSUMMARY", "M40_OPERATIONSTATUS"})
            EXPECT_EQ(Rows(std::string("SELECT COUNT(*) FROM ") + table + " WHERE OperationId = '" + operation + "'"),
                      suite::TextRows{{"0"}})
                << table << " " << operation;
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

// Another job holds March: CALCULATE, APPLYATTRIBUTES and CALCULATE of every period leave it
// alone, with its rows, its status and the operation tables as they were; April, published,
// is skipped as ever. Once the other job's session ends, the pair is calculated.
TEST_F(ConcurrentJobs, APairAnotherJobHoldsIsLeftAsThatJobWritesIt)
{
    const std::string calculate = CalculateJob("P03", "CLAIM-CALC");
    ExpectCalculated(Run(calculate));
    const std::string alone = PeriodResults(3, false);
    ResetModel();

    ASSERT_TRUE(ClaimPair(3));
    const std::string before = PeriodResults(3) + OperationRows();
    struct Case {
        std::string job;
        std::string operation;
        std::vector<std::string> messages;
        std::string pair; // as the LOAD named it, or as the model's list of pairs does
    };
    const Case cases[] = {
        {calculate, "CLAIM-CALC", {"807-7", "807-8", "807-202", "129-19"}, "P03 and scenario ACT"},
        {"suite/attributes.job", "SUITE-ATTR", {"807-7", "807-17", "807-202", "129-19"}, "P03 and scenario ACT"},
        {"suite/calculate.job", "SUITE-CALC", {"807-7", "807-8", "807-202", "807-90", "129-19"},
         "March and scenario Actual"},
    };
    for (const Case& c : cases) {
        const JobRun run = Run(c.job);
        ExpectLeftAlone(run, c.operation);
        EXPECT_EQ(Messages(run), c.messages) << c.job;
        EXPECT_THAT(run.output, HasSubstr("ERROR 807-202: Period " + c.pair + " are being calculated by another "
                                          "job; they are left as that job writes them."))
            << run.output;
        EXPECT_EQ(PeriodResults(3) + OperationRows(), before) << c.job;
    }

    cache.Clear(); // the other job ends
    ExpectCalculated(Run(calculate));
    EXPECT_EQ(PeriodResults(3, false), alone);
}

// Two jobs on the same pair at once: one calculates while the other finds the pair claimed, or
// they run one after the other. Either way the rows are those of a run alone, marked calculated.
// ORVIK_CONCURRENT_ROUNDS sets the number of rounds (default 3).
TEST_F(ConcurrentJobs, TheSamePairTwiceAtOnceIsCalculatedOnce)
{
    const std::string first = CalculateJob("P03", "RACE-ONE"), second = CalculateJob("P03", "RACE-TWO");
    ExpectCalculated(Run(first));
    const std::string alone = PeriodResults(3, false);

    const char* setting = std::getenv("ORVIK_CONCURRENT_ROUNDS");
    const int rounds = setting ? std::atoi(setting) : 3;
    int leftAlone = 0;
    for (int round = 0; round < rounds; ++round) {
        ResetModel();
        const auto [a, b] = RunTogether(first, second);
        int calculated = 0;
        for (const auto& [run, operation] : {std::pair(&a, "RACE-ONE"), std::pair(&b, "RACE-TWO")}) {
            if (run->status == 0) {
                ExpectCalculated(*run);
                ++calculated;
            } else {
                ExpectLeftAlone(*run, operation);
                ++leftAlone;
            }
        }
        EXPECT_GE(calculated, 1) << "round " << round;
        const std::string left = PeriodResults(3, false);
        EXPECT_EQ(left, alone) << "round " << round << ", rows mixed:" << Difference(left, alone);
        EXPECT_EQ(CalcStatus(3), "4") << "round " << round;
    }
    std::cout << "CONCURRENT same pair: " << rounds << " rounds, " << leftAlone << " jobs found the pair claimed"
              << std::endl;
}

// A job killed while it saves: the pair reads as failed rather than calculated over half-new
// rows, its claim goes with the job's connection, and the next job calculates the whole results.
// The test's connection holds the cost element rows, so the job's save waits at its first write
// to them; the job is killed there.
TEST_F(ConcurrentJobs, AJobKilledWhileSavingLeavesThePairFailedAndGivesItsClaimUp)
{
    const std::string job = CalculateJob("P03", "KILLED");
    ExpectCalculated(Run(job));
    const std::string alone = PeriodResults(3, false);
    ResetModel();

    Direct("START TRANSACTION");
    Rows("SELECT COUNT(*) FROM M40_CostElement FOR UPDATE");
    const std::string pidFile = folder.Path("killed.pid");
    auto running = std::async(std::launch::async,
                              [&] { return Run(job, "echo $$ > '" + pidFile + "'; exec", "", "work-killed"); });
    bool waiting = false;
    for (int i = 0; i < 600 && !waiting; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        waiting = Rows("SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_state = 'LOCK WAIT'") ==
                  suite::TextRows{{"1"}};
    }
    EXPECT_TRUE(waiting) << "the job never waited for the cost element rows";
    EXPECT_EQ(CalcStatus(3), "2");
    EXPECT_FALSE(PairClaimFree(3));
    const pid_t pid = static_cast<pid_t>(std::atol(test::TempFolder::Read(pidFile).c_str()));
    EXPECT_GT(pid, 0);
    if (pid > 0)
        kill(pid, SIGKILL);
    const JobRun killed = running.get();
    Direct("ROLLBACK");
    EXPECT_EQ(killed.status, -1) << killed.output;

    bool free = false;
    for (int i = 0; i < 300 && !(free = PairClaimFree(3)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(free) << "the killed job's claim outlived its connection";
    EXPECT_EQ(CalcStatus(3), "2");

    ExpectCalculated(Run(job));
    EXPECT_EQ(PeriodResults(3, false), alone);
}

} // namespace
} // namespace orvik
