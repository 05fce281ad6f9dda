// The procedure's database path under the fault sweep: the suite's CALCULATE job on the sample
// model run by the built orvik once to count its checked ODBC calls (ORVIK_ODBC_COUNT_FILE), then
// once per call number N with the N-th of them failing (ORVIK_ODBC_FAIL_CALL=N), each from the
// model as shipped. Every run must end with its exit status and the code it prints: 0 with the
// whole results, or a failure with a numbered error or the host's error in the log or a fatal or
// error message in the printed operation summary, March not marked calculated unless its results
// are whole and the published April as it was;
// a rerun without the fault must give the undisturbed results. The figures are printed as one
// FAULT SWEEP line. The suite runs the sweep in shards side by side (ORVIK_SWEEP_SHARD), each
// with its own server.
#include "examples/tests/suite_fixture.h"
#include "testing/fault_sweep.h"
#include "testing/test_switches.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace orvik {
namespace {

using ::testing::HasSubstr;
using suite::JobRun;
using suite::TextRows;

class CalculateJobSweep : public suite::Suite {
protected:
    // The code the job prints after its step ("code N"), -1 when it printed none.
    static long PrintedCode(const JobRun& run)
    {
        static const std::regex kCode("\ncode (-?[0-9]+)\n");
        std::smatch m;
        return std::regex_search(run.output, m, kCode) ? std::stol(m[1]) : -1;
    }
    // How the run reported its failure: the first numbered error of the log ("807-85"), else
    // "summary" when the printed operation summary counts fatal or error messages, else "host"
    // for the host's own error line in the log, else "none".
    static std::string Reported(const JobRun& run)
    {
        static const std::regex kError("ERROR ([0-9]+-[0-9]+):");
        static const std::regex kSummary("\n(Fatal|Error) messages: [1-9]");
        std::smatch m;
        if (std::regex_search(run.output, m, kError))
            return m[1];
        if (std::regex_search(run.output, kSummary))
            return "summary";
        return run.output.find("\nERROR: ") != std::string::npos ? "host" : "none";
    }
    // March as calculated and April, published, as it was.
    std::string Results() { return PeriodResults(3) + PeriodResults(4); }
};

TEST_F(CalculateJobSweep, EveryOdbcCallFailingInTurnEndsWithItsCodeAndARerunIsWhole)
{
    ORVIK_SKIP_WITHOUT_TEST_SWITCHES();
    const std::string countFile = folder.Path("calls");
    const JobRun clean = Run("suite/calculate.job", "env ORVIK_ODBC_COUNT_FILE='" + countFile + "'");
    ASSERT_EQ(clean.status, 0) << clean.output;
    const std::string undisturbed = Results();
    const std::string march = PeriodResults(3), april = PeriodResults(4);
    const long calls = std::stol(test::TempFolder::Read(countFile));
    ASSERT_GT(calls, 0);

    // Each run and its rerun start orvik twice: the sample stays near a hundred runs.
    std::vector<long> sample = test::SweepCalls(calls, 20, 40);
    // And every call of March's claim, and of the status read and write that follow it. A run
    // that finds March claimed by another job makes the calls of the clean run up to the claim's
    // answer, then one view read (April's published check), where the clean run reads and writes
    // March's status. The release is among the clean run's last calls, which the sample holds.
    ASSERT_TRUE(ClaimPair(3));
    const JobRun busy = Run("suite/calculate.job", "env ORVIK_ODBC_COUNT_FILE='" + countFile + "'");
    cache.Clear();
    ASSERT_THAT(busy.output, HasSubstr("807-202")) << busy.output;
    const long busyCalls = std::stol(test::TempFolder::Read(countFile));
    for (long call = busyCalls - 20; call <= busyCalls + 5; ++call)
        sample.push_back(call);
    std::sort(sample.begin(), sample.end());
    sample.erase(std::unique(sample.begin(), sample.end()), sample.end());
    sample = test::SweepShard(sample);
    long failed = 0, succeeded = 0, reruns = 0, broken = 0;
    std::map<std::string, long> outcomes; // "status/code/first error" -> runs
    for (const long call : sample) {
        if (broken >= 5)
            break;
        ResetModel();
        const JobRun run = Run("suite/calculate.job", "env ORVIK_ODBC_FAIL_CALL=" + std::to_string(call));
        const long code = PrintedCode(run);
        const std::string outcome = std::to_string(run.status) + "/" + std::to_string(code) + "/" + Reported(run);
        ++outcomes[outcome];
        const int failuresBefore = test::ReportedFailures();
        if (run.status == 0) {
            ++succeeded;
            EXPECT_EQ(code, 0) << "call " << call << "\n" << run.output;
            EXPECT_EQ(Results(), undisturbed) << "call " << call << ": success with other results\n" << run.output;
        } else {
            ++failed;
            // A failure: status 1 or 2, a numbered error or the host's error in the log or the fatal
            // or error messages of the operation summary, a code that is not 0, and April as it was.
            EXPECT_THAT(run.status, ::testing::AnyOf(1, 2)) << "call " << call << "\n" << run.output;
            EXPECT_NE(Reported(run), "none") << "call " << call << "\n" << run.output;
            EXPECT_NE(code, 0) << "call " << call << "\n" << run.output;
            // March marked calculated only with its whole results (the failure was April's read).
            if (CalcStatus(3) == "4") {
                EXPECT_EQ(PeriodResults(3), march) << "call " << call << ": a failed calculation marked calculated\n"
                                                  << run.output;
            }
            EXPECT_EQ(PeriodResults(4), april) << "call " << call << ": the published April changed";
            // Without the fault, on what the failed run left.
            ++reruns;
            const JobRun again = Run("suite/calculate.job");
            EXPECT_EQ(again.status, 0) << "rerun after call " << call << "\n" << again.output;
            EXPECT_EQ(Results(), undisturbed) << "rerun after call " << call;
        }
        if (test::ReportedFailures() != failuresBefore)
            ++broken;
    }
    std::ostringstream line;
    line << "FAULT SWEEP CALCULATE job through orvik: " << calls << " ODBC calls, " << failed + succeeded
         << " runs, " << failed << " reported the failure, " << succeeded << " succeeded whole, " << reruns
         << " reruns; outcomes (exit status/code/report):";
    for (const auto& [outcome, runs] : outcomes)
        line << " " << outcome << "=" << runs;
    std::cout << line.str() << std::endl;
    EXPECT_GT(failed, 0);
}

} // namespace
} // namespace orvik
