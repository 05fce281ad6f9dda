/*
 * Drives the fault sweep over a command. RunFaultSweep first runs the command with no failing
 * call, which counts the host's failable calls and records the baseline results. It then runs the
 * command again once for each chosen call number, with that call failing. Each run starts from
 * steps.reset and cleared host records, passes through RunGuarded, and is checked by
 * ExpectNothingOpen against a snapshot taken just before it. Where the failed run changed the
 * state, a rerun without the fault follows. SweepCalls picks the call numbers, ReportedFailures
 * tells which runs broke a rule, and Line prints the figures.
 */
#include "testing/fault_sweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>

namespace orvik::test {
namespace {

// Counts runs that added a new gtest failure; reaching this count ends the sweep, so a fault that
// breaks every run yields five reports instead of one per swept call.
constexpr int kMaxBrokenRuns = 5;

// Runs the command; an exception that is not the command's own fails the test as one reaching
// the host, and the run counts as failed.
bool RunGuarded(const FaultSweepSteps& steps)
{
    try {
        return steps.run();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "an exception reached the host: " << e.what();
    } catch (...) {
        ADD_FAILURE() << "an exception reached the host";
    }
    // Reached only after a catch, so a stray exception is counted as a run that reported failure
    // as well as failing the test.
    return false;
}

// No row record or view left open by the run, beyond those open before it; a close the host
// refused keeps its record and view (the host's).
struct Open {
    size_t records = 0;
    bool view = false;
};

Open Now(const FakeHost& host, const std::function<size_t()>& openRecords)
{
    return Open{openRecords(), host.ViewOpen()};
}

// With before.records at 3 and a refused close, up to 4 open records pass; otherwise at most 3 do.
// A view open before the run is never charged to it.
void ExpectNothingOpen(const FakeHost& host, const std::function<size_t()>& openRecords,
                       const Open& before, bool closeRefused)
{
    EXPECT_LE(openRecords(), before.records + (closeRefused ? 1u : 0u)) << "row records left open";
    EXPECT_TRUE(closeRefused || before.view || !host.ViewOpen()) << "a view left open";
}

} // namespace

std::string SlotName(int slotNumber)
{
    static const char* const names[] = {
        "Open", "CloseContext", "MoveFirst", "MoveNext", "MoveLast", "GetTableSchema",
        "ExecuteSQL", "LogText", "LogNonFormatMessage", "GetLibName", "GetLoginId",
        "GetPassword", "GetDSN", "CreateFile", "FileExists", "TempFileCreate", "CloseFile",
        "FlushFile", "DeleteFile", "Write", "LineWrite", "GetTempFilePath",
        "GetBenchmarkDataPath", "Get2TempFilePath", "Get2BenchmarkDataPath", "ExecuteCommand",
        "IsBenchMarkingNeeded", "DoBCP", "LoadSimulEqnPackage", "UnLoadSimulEqnPackage",
        "SimulEqnSolve", "GetMessage", "GetMessageWide", "WriteMessageToLog",
        "ConvertStringToWide", "ConvertStringToNarrow", "IsAlphaString", "GetDatabaseType",
        "OpenTableForBI", "InsertDSRow", "InsertDblDSRow", "CommitToDS", "AllocMem", "FreeMem",
        "GetErrorInfo", "CloseDataSet", "GetEnableStatusForFastLoad", "GetDataSource",
        "GetCatalog"};
    // Numbers outside the table, such as -1 when no call failed, print as "slot -1" instead of
    // indexing past the array.
    if (slotNumber >= 0 && slotNumber < static_cast<int>(std::size(names)))
        return names[slotNumber];
    return "slot " + std::to_string(slotNumber);
}

int ReportedFailures()
{
    // Counts the result parts gtest has recorded for the running test; RunFaultSweep compares this
    // before and after each run to tell whether that run broke a rule.
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

bool SummaryFailureLogged(const FakeHost& host)
{
    for (const std::string& line : host.LogTexts())
        if (line.find("The operation summary could not be completed") != std::string::npos)
            return true;
    return false;
}

std::vector<long> SweepCalls(long calls, long edge, long between)
{
    std::vector<long> numbers;
    // With edge 100 and between 100, up to 300 calls are all swept. At 1000 calls the result is 1
    // to 100, then 104, 112, ..., 896, then 901 to 1000: 300 numbers in all.
    if (calls <= 2 * edge + between) {
        for (long n = 1; n <= calls; ++n)
            numbers.push_back(n);
        return numbers;
    }
    for (long n = 1; n <= edge; ++n)
        numbers.push_back(n);
    // `between` numbers evenly spaced strictly inside (edge, calls - edge + 1).
    const long first = edge + 1, last = calls - edge;
    for (long i = 0; i < between; ++i)
        numbers.push_back(first + (last - first) * (2 * i + 1) / (2 * between));
    for (long n = calls - edge + 1; n <= calls; ++n)
        numbers.push_back(n);
    return numbers;
}

std::vector<long> SweepShard(const std::vector<long>& calls)
{
    const char* shard = std::getenv("ORVIK_SWEEP_SHARD");
    long k = 0, n = 0;
    char rest = 0;
    // sscanf must fill exactly k and n. Trailing text also fills rest and makes it return 3, so
    // "2/3x" falls back to every number, as do "0/3" and "4/3".
    if (!shard || std::sscanf(shard, "%ld/%ld%c", &k, &n, &rest) != 2 || n < 1 || k < 1 || k > n)
        return calls;
    std::vector<long> share;
    // For "2/3" over the calls 1 to 7, this keeps positions 1 and 4, that is, the calls 2 and 5.
    for (std::size_t i = static_cast<std::size_t>(k - 1); i < calls.size(); i += static_cast<std::size_t>(n))
        share.push_back(calls[i]);
    return share;
}

std::string FaultSweepFigures::Line(const std::string& command) const
{
    std::ostringstream line;
    line << "FAULT SWEEP " << command << ": " << calls << " host calls, " << runs << " runs, "
         << failed << " reported the failure, " << succeeded << " succeeded whole, " << reruns
         << " reruns on a changed state; failed slots:";
    // Slots print in ascending slot number, the map's order, each as runs/of which succeeded.
    for (const auto& [slotNumber, counts] : slots)
        line << ' ' << SlotName(slotNumber) << '=' << counts.first << '/' << counts.second;
    return line.str();
}

FaultSweepFigures RunFaultSweep(FakeHost& host, const std::function<size_t()>& openRecords,
                                const FaultSweepSteps& steps)
{
    FaultSweepFigures figures;
    // The undisturbed run uses call number 0 with code 0, the same setting restored after each
    // faulty run; FailableCalls read right after it sets the sweep's size.
    steps.reset();
    host.ClearRecords();
    host.FailCall(0, 0);
    Open open = Now(host, openRecords);
    const bool clean = RunGuarded(steps);
    figures.calls = host.FailableCalls();
    EXPECT_TRUE(clean) << steps.command << ": the undisturbed run failed";
    ExpectNothingOpen(host, openRecords, open, false);
    const std::string whole = steps.results();
    // Without a clean baseline there is nothing to compare later results to, so the figures return
    // with zero runs; a failure reported earlier in the test also stops the sweep here.
    if (!clean || ::testing::Test::HasFailure())
        return figures;

    int broken = 0;
    for (const long call : SweepCalls(figures.calls, steps.edge, steps.between)) {
        SCOPED_TRACE(steps.command + ", call " + std::to_string(call) + " failing");
        const int failuresBefore = ReportedFailures();
        steps.reset();
        host.ClearRecords();
        host.FailCall(call, steps.code);
        open = Now(host, openRecords);
        FaultCase c;
        c.call = call;
        c.succeeded = RunGuarded(steps);
        c.slot = host.FailedSlot();
        // Restores the undisturbed setting right after FailedSlot is read, so the rerun below
        // makes no failing call.
        host.FailCall(0, 0);
        SCOPED_TRACE("failed slot " + SlotName(c.slot));
        // A slot of -1 means the run never reached the numbered call; the run is still counted,
        // under slot -1.
        EXPECT_NE(c.slot, -1) << "the run made fewer calls than the undisturbed one";
        // A refused context close leaves its record and view with the host, so only for that slot
        // is the open-state check relaxed.
        const bool closeRefused = c.slot == slot::CloseContext;
        ExpectNothingOpen(host, openRecords, open, closeRefused);
        ++figures.runs;
        // The conditional yields an lvalue, so exactly one of the two counters is incremented.
        ++(c.succeeded ? figures.succeeded : figures.failed);
        auto& counts = figures.slots[c.slot];
        ++counts.first;
        if (c.succeeded) {
            ++counts.second;
            // A run that claims success despite its failing call must have stored the baseline's
            // results, text for text.
            EXPECT_EQ(steps.results(), whole) << "success reported for partial results";
        }
        steps.check(c);

        // The rerun without the fault, on what the failed run left; where that is the state
        // before the command, the rerun is the undisturbed run.
        if (!steps.untouched || !steps.untouched()) {
            host.ClearRecords();
            open = Now(host, openRecords);
            EXPECT_TRUE(RunGuarded(steps)) << "the rerun without the fault failed";
            EXPECT_EQ(steps.results(), whole) << "the rerun's results differ from the undisturbed run's";
            ExpectNothingOpen(host, openRecords, open, false);
            ++figures.reruns;
        }

        const int failuresAfter = ReportedFailures();
        // Because of &&, broken grows only when this run added failures. The fifth such run adds
        // one more failure and ends the loop, and the figures are still printed and returned.
        if (failuresAfter != failuresBefore && ++broken == kMaxBrokenRuns) {
            ADD_FAILURE() << steps.command << ": the sweep stops after " << kMaxBrokenRuns
                          << " broken runs";
            break;
        }
    }
    std::cout << figures.Line(steps.command) << std::endl;
    return figures;
}

} // namespace orvik::test
