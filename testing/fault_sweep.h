// The fault sweep: a whole command run once on the fake host (or the database-backed host) to count
// the host calls that can fail, then once per call number N with the N-th of those calls failing.
//
// Every run of the sweep starts from the state before the command (Steps::reset). A run with the
// fault must end cleanly: no exception other than the command's own reaches the caller, no row
// record or view is left open on the host (but the one whose close the host refused), and either it reports the failure (Steps::check says
// how, with the state the failure leaves) or it reports success, and then its stored results are
// exactly those of the undisturbed run. A rerun without the fault, on whatever the failed run left,
// must succeed with exactly those results again (skipped where the failed run left the state before
// the command, Steps::untouched). A sweep stops at the fifth run that breaks a rule.
//
// Where a command makes more calls than the sample holds, the sweep runs every call of the first
// and last hundred and a fixed sample between (evenly spaced): SweepCalls. The figures are printed
// as one line per command:
//   FAULT SWEEP <command>: <calls> host calls, <runs> runs, <failed> reported the failure,
//   <succeeded> succeeded whole, <reruns> reruns on a changed state; failed slots: <slot>=<runs>/<of which succeeded> ...
#ifndef ORVIK_TESTING_FAULT_SWEEP_H
#define ORVIK_TESTING_FAULT_SWEEP_H

#include "testing/fake_host.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvik::test {

// One run with a failing call.
struct FaultCase {
    long call = 0;            // the number of the call that failed
    int slot = -1;            // its slot
    bool succeeded = false;   // the command reported success
};

struct FaultSweepSteps {
    std::string command;                    // the name printed with the figures
    // Restores the database (and anything else the command reads) to the state before it.
    std::function<void()> reset;
    // Runs the command as its caller does: true when it reported success, false when it reported
    // a failure; the command's own exception is caught here, anything else propagates.
    std::function<bool()> run;
    // The command's stored results as text, compared exactly between runs.
    std::function<std::string()> results;
    // Checks a run with the fault: the failure's report and the state it leaves (called for the
    // runs that report success too, after their results were compared).
    std::function<void(const FaultCase&)> check;
    // Optional: true when what a run left is the state before the command (its rerun would be
    // the undisturbed run and is skipped).
    std::function<bool()> untouched;
    int code = 12;                          // the host code of the failing call
    long edge = 100;                        // every call of the first and last `edge`
    long between = 100;                     // and this many evenly spaced between
};

struct FaultSweepFigures {
    long calls = 0;       // failable host calls of the undisturbed run
    long runs = 0;        // runs with a failing call
    long failed = 0;      // of which reported the failure
    long succeeded = 0;   // of which reported success
    long reruns = 0;      // reruns without the fault on a state the failed run changed
    // Per failed slot: the runs and those of them that reported success.
    std::map<int, std::pair<long, long>> slots;
    std::string Line(const std::string& command) const;
};

// The call numbers a sweep of `calls` calls runs: all of them when they are no more than
// 2 * edge + between; otherwise 1 to edge, the last edge, and `between` evenly spaced between.
std::vector<long> SweepCalls(long calls, long edge, long between);

// The share of a sweep's call numbers that this process runs. A sweep registered in shards runs
// in several processes side by side, each told its share by ORVIK_SWEEP_SHARD="k/n" (the k-th of
// n, counted from 1): it keeps the numbers at positions k-1, k-1+n, k-1+2n, ... Without the
// variable (or with one that is not of that form) every number is kept.
std::vector<long> SweepShard(const std::vector<long>& calls);

// Runs the sweep on the installed host; failures are reported through gtest. The figures are
// printed and returned. openRecords counts the row records the host has handed out and not had
// back.
FaultSweepFigures RunFaultSweep(FakeHost& host, const std::function<size_t()>& openRecords,
                                const FaultSweepSteps& steps);
// Host is FakeHost or a host derived from it (DbHost counts the procedure's records).
template <class Host>
FaultSweepFigures RunFaultSweep(Host& host, const FaultSweepSteps& steps)
{
    return RunFaultSweep(host, [&host] { return host.LiveContexts(); }, steps);
}

// The failures the current test has reported so far (a sweep counts the runs that broke a rule).
int ReportedFailures();

// Whether the host log holds the failure of storing an operation summary (the operation's code is
// then fatal while its summary may hold no message).
bool SummaryFailureLogged(const FakeHost& host);

// The name of a callback slot, for the figures.
std::string SlotName(int slotNumber);

} // namespace orvik::test

#endif // ORVIK_TESTING_FAULT_SWEEP_H
