/*
 * Counts checked ODBC calls in one process-wide atomic counter and fails the call whose number
 * equals the target, so a test can make any chosen call fail. The target comes once from the
 * environment or from SetFailingCall, which also restarts the count; the environment is always
 * read first, so a target set in code is not overwritten later. Without ORVIK_TEST_SWITCHES only
 * stubs remain.
 */
#include "host/odbc/fault_switch.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "host/odbc/odbc_handles.h"

namespace orvik::odbc {

#if ORVIK_TEST_SWITCHES

namespace {

std::atomic<long> calls{0};
std::atomic<long> failing{0};
std::atomic<bool> reached{false};

// Registered with atexit, so the count written is the one at process exit.
void WriteCount() {
    const char* path = std::getenv("ORVIK_ODBC_COUNT_FILE");
    if (!path || !*path) return;
    if (std::FILE* file = std::fopen(path, "w")) {
        std::fprintf(file, "%ld\n", calls.load());
        std::fclose(file);
    }
}

// Reads the environment's switch once, before the first checked call is counted.
void ReadEnvironment() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (const char* call = std::getenv("ORVIK_ODBC_FAIL_CALL")) failing = std::atol(call);
        if (const char* path = std::getenv("ORVIK_ODBC_COUNT_FILE"); path && *path) std::atexit(WriteCount);
    });
}

}  // namespace

long CheckedCalls() { return calls; }

// The environment is read before storing `call`, so the one-time read can never replace this
// target afterwards.
void SetFailingCall(long call) {
    ReadEnvironment();
    calls = 0;
    reached = false;
    failing = call;
}

bool FailingCallReached() { return reached; }

namespace detail {

bool FailThisCall() {
    ReadEnvironment();
    const long call = ++calls;
    // Counting starts at 1, so a target of 0 never matches and nothing fails.
    if (call != failing.load()) return false;
    reached = true;
    return true;
}

}  // namespace detail

#else

long CheckedCalls() { return 0; }

void SetFailingCall(long) {}

bool FailingCallReached() { return false; }

#endif

}  // namespace orvik::odbc
