/*
 * Exercises the benchmark log: the process-wide g_log, the CBenchmark scopes that push onto and
 * pop from its scope stack, and the loggers SetLoggers installs from a request record. Each test
 * sets flags on a zeroed CommandData or FACT, installs loggers, opens scopes while moving a fake
 * millisecond clock, and then checks what the fake host received as log texts, file contents and
 * call counts. The fixture swaps in that clock, restores the previous one and clears the loggers,
 * so no test sees another's loggers or time.
 */
#include "engine/foundation/log.h"

#include "engine/foundation/exceptions.h"
#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

// The clock of the scopes, in milliseconds, set by the tests.
unsigned long g_now = 0;
// Handed to SetBenchmarkClock so scope times move only when a test assigns g_now; 1000 ticks make
// one printed second, so 1500 to 3500 prints as 2.000 secs.
unsigned long FakeNow() { return g_now; }

// Copies text and its terminator into a fixed char array of a record. The assertion keeps room for
// the terminator; on failure it returns from Put only, so the test goes on with the field
// untouched.
template <size_t N>
void Put(char (&field)[N], const std::string& text)
{
    ASSERT_LT(text.size(), N);
    std::memcpy(field, text.c_str(), text.size() + 1);
}

// Splits at newlines; a final newline yields no empty last line, and empty text yields no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The date and time that start a benchmark row.
const std::regex kRowStart(R"(^\d\d/\d\d/\d{4}, \d\d:\d\d:\d\d)");
// Length of what the regex matches: 10 for the date, 2 for the comma and blank, 8 for the time, 20
// in all.
constexpr size_t kRowStartLength = 20;

// First line of a new benchmark file, compared whole; Rows turns it into the word header.
const char kHeader[] =
    "Date, Time, Seconds, Work Level, BuildNo, PeriodId, ScenarioId, Count, OperationId, "
    "Operation, Model, Algorithm, Phase, Task, Subtask, Level5Subtask";

class LogTest : public FakeHostTest {
protected:
    // SetBenchmarkClock returns the clock it replaces, and the destructor puts that clock back.
    LogTest() : m_previous(SetBenchmarkClock(&FakeNow))
    {
        g_now = 1000;
        // A scope left open by an earlier test would shift every depth, indent and Work Level
        // checked here.
        EXPECT_TRUE(g_log.Scopes().empty());
        m_record = std::make_unique<CommandData>();
        // Zeroed so every flag starts off and every text field starts empty before the named
        // fields are filled.
        std::memset(m_record.get(), 0, sizeof(CommandData));
        Put(m_record->modelName, "Cost Model");
        Put(m_record->commandName, "CALC");
        Put(m_record->operationId, "op-1");
        Put(m_record->traceFile, "trace.log");
        Put(m_record->benchmarkFile, "bench.csv");
        m_record->periodId = 3;
        m_record->scenarioId = 4;
    }

    ~LogTest() override
    {
        // Removes the loggers a test installed so the next test starts with none.
        g_log.ClearAllLoggers();
        SetBenchmarkClock(m_previous);
    }

    CommandData& Record() { return *m_record; }

    // The benchmark rows of a file without their date and time.
    std::vector<std::string> Rows(const std::string& file)
    {
        std::vector<std::string> rows;
        // A missing file reads as empty and so yields no rows.
        for (const std::string& line : Lines(host.File(file).value_or(""))) {
            if (line == kHeader) {
                rows.push_back("header");
                continue;
            }
            // Every other line must start with a date and time; that prefix is then dropped so the
            // expected rows need not carry it.
            EXPECT_TRUE(std::regex_search(line, kRowStart)) << line;
            // std::min keeps substr in range for a line shorter than the prefix, which has already
            // failed the check above.
            rows.push_back(line.substr(std::min(line.size(), kRowStartLength)));
        }
        return rows;
    }

    // A Setup scope of 3 s holding a Load scope of 2 s with a count of 10 accounts and a
    // one-line Quick scope with a count of 3 and no units.
    static void RunScopes()
    {
        // Setup opens at 1000 and closes at 4000 when the function returns: 3 s.
        g_now = 1000;
        CBenchmark setup("Setup");
        g_now = 1500;
        {
            // Load spans 1500 to 3500, 2 s, so its count of 10 gives a rate of 5 accounts per
            // second.
            CBenchmark load("Load");
            load.SetCount(10, "accounts");
            g_now = 3500;
        }
        {
            // The true argument makes a one-line scope: no START line, and its name and time share
            // one line. The clock does not move, so it lasts 0 s.
            CBenchmark quick(std::string("Quick"), true);
            // With no units given, the trace prints units.
            quick.SetCount(3, static_cast<const char*>(nullptr));
        }
        g_now = 4000;
    }

private:
    TickFunction m_previous;
    std::unique_ptr<CommandData> m_record;
};

TEST_F(LogTest, NestedScopesWriteTheirTraceText)
{
    Record().traceToHostLog = 1;
    Record().traceToFile = 1;
    SetLoggers(&Record());
    RunScopes();

    // One entry per host LogText call. Scopes at depth 2 are indented four blanks; Setup, at depth
    // 1, is not. A closing scope writes its name, its elapsed time, an optional count and rate,
    // then a newline, each as its own piece.
    const std::vector<std::string> pieces = {
        "\nSetup START\n",
        "\n    Load START\n",
        "    Load COMPLETED,",
        " ellapsed time: 2.000 secs",
        ", count: 10 accounts, rate: 5.000 accounts/sec",
        "\n",
        "    Quick",
        " ellapsed time: 0.000 secs",
        ", count: 3 units, rate: 0.000 units/sec",
        "\n",
        "Setup COMPLETED,",
        " ellapsed time: 3.000 secs",
        "\n",
    };
    EXPECT_EQ(host.LogTexts(slot::LogText), pieces);
    std::string whole;
    for (const std::string& piece : pieces)
        whole += piece;
    // The trace file receives the same pieces joined.
    EXPECT_EQ(host.File("trace.log"), whole);
    EXPECT_TRUE(g_log.Scopes().empty());
}

TEST_F(LogTest, TraceTextIsNeverAFormat)
{
    Record().traceToHostLog = 1;
    SetLoggers(&Record());
    {
        // The name is printed as text; used as a format, its %s and %n would read arguments that
        // were never passed.
        CBenchmark scope("100% %s %n done");
    }
    ASSERT_FALSE(host.LogTexts(slot::LogText).empty());
    EXPECT_EQ(host.LogTexts(slot::LogText)[0], "\n100% %s %n done START\n");
}

TEST_F(LogTest, IndentsStopAt255Blanks)
{
    EXPECT_EQ(std::string(CLog::IndentStr(0)), "");
    EXPECT_EQ(std::string(CLog::IndentStr(2)), "        ");
    // Four blanks per level: 63 levels give 252 blanks, while 64 would give 256 and are capped at
    // 255, as is any deeper level.
    EXPECT_EQ(std::strlen(CLog::IndentStr(63)), 252u);
    EXPECT_EQ(std::strlen(CLog::IndentStr(64)), 255u);
    EXPECT_EQ(std::strlen(CLog::IndentStr(1000)), 255u);
    EXPECT_EQ(CLog::IndentPerLevel(), 4u);
    CBenchmark outer("a");
    CBenchmark inner("b");
    // With two open scopes the log's own indent equals IndentStr(2).
    EXPECT_EQ(std::string(g_log.IndentStr()), "        ");
}

TEST_F(LogTest, BenchmarkFileGetsTheHeaderOnceAndOneRowPerClosingScope)
{
    Record().benchmark = 1;
    Record().periodId = 0x100018001;  // low 32 bits 0x18001, low 16 bits -32767
    Record().scenarioId = 7;
    Put(Record().modelName, "Model \"A\"\nnext");
    SetLoggers(&Record());
    RunScopes();

    // 324 is the value CLogger::ProcVer returns, in the BuildNo column; -32767 is the period id
    // cut to 16 bits, and 7 is the scenario id.
    const std::string fields = ", 324, -32767, 7, ";
    // Texts are quoted, with inner quotes doubled and the newline dropped.
    const std::string texts = ", \"op-1\", \"CALC\", \"Model \"\"A\"\"next\"";
    // Rows are written as scopes close, so Load and Quick come before Setup. Each row ends with
    // the open scope names from the outermost, and its Work Level is how many scopes are open; the
    // count is 0 where none was set.
    EXPECT_EQ(Rows("bench.csv"),
              (std::vector<std::string>{
                  "header",
                  ", 2.000000, 2" + fields + "10" + texts + ", \"Setup\", \"Load\"",
                  ", 0.000000, 2" + fields + "3" + texts + ", \"Setup\", \"Quick\"",
                  ", 3.000000, 1" + fields + "0" + texts + ", \"Setup\"",
              }));

    // A second request appends to the existing file without a second header.
    Record().periodId = 5;
    SetLoggers(&Record());
    {
        CBenchmark save("Write to database");
        // 250 ticks give the 0.250000 seconds of the new row.
        g_now += 250;
    }
    const std::vector<std::string> rows = Rows("bench.csv");
    // The header, the three earlier rows and the new one.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[4], ", 0.250000, 1, 324, 5, 7, 0" + texts + ", \"Write to database\"");
}

TEST_F(LogTest, MemoryStatisticsWriteNothing)
{
    Record().benchmark = 1;
    Record().memoryStats = 1;
    Put(Record().memoryStatsFile, "memory.csv");
    SetLoggers(&Record());
    ASSERT_EQ(g_log.Loggers().size(), 2u);
    EXPECT_NE(dynamic_cast<CBenchMemLogger*>(g_log.Loggers()[1]), nullptr);
    EXPECT_EQ(host.Calls(slot::CreateFile), 2);  // the benchmark file, twice
    {
        CBenchmark scope("Setup");
    }
    EXPECT_EQ(Rows("bench.csv").size(), 2u);  // header and one row
    EXPECT_FALSE(host.HasFile("memory.csv"));

    // Alone, the memory-statistics logger opens the benchmark file and writes nothing.
    g_log.ClearAllLoggers();
    // Created first so the file exists and its contents can be compared as empty.
    host.PutFile("empty.csv", "");
    Record().benchmark = 0;
    Put(Record().benchmarkFile, "empty.csv");
    SetLoggers(&Record());
    {
        CBenchmark scope("Setup");
        g_log.printf("free text");
    }
    EXPECT_EQ(host.File("empty.csv"), "");
}

TEST_F(LogTest, FreeTextGoesToTracesButNotToBenchmarkFiles)
{
    Record().traceToHostLog = 1;
    Record().traceToFile = 1;
    Record().benchmark = 1;
    SetLoggers(&Record());
    // Each printf or wprintf reaches a trace logger as one LogText call with no newline added.
    g_log.printf("value %d of %s", 3, "x");
    g_log.wprintf(L"wide %s %d", L"text", 4);
    EXPECT_EQ(host.LogTexts(slot::LogText),
              (std::vector<std::string>{"value 3 of x", "wide text 4"}));
    EXPECT_EQ(host.File("trace.log"), "value 3 of xwide text 4");
    // The benchmark file exists but receives no free text.
    EXPECT_EQ(host.File("bench.csv"), "");

    // Longer texts are cut to 1,023 bytes.
    g_log.printf("%s", std::string(2000, 'x').c_str());
    EXPECT_EQ(host.LogTexts(slot::LogText).back().size(), 1023u);
}

TEST_F(LogTest, LoggersFollowTheRecordsFlags)
{
    SetLoggers(&Record());
    // A zeroed record sets no flags, so no logger is installed, yet scopes still go on the stack.
    EXPECT_TRUE(g_log.Loggers().empty());
    {
        CBenchmark scope("Setup");
        EXPECT_EQ(g_log.Scopes().size(), 1u);
    }
    EXPECT_TRUE(g_log.Scopes().empty());

    Record().traceToFile = 1;
    Record().traceToHostLog = 1;
    Record().benchmark = 1;
    SetLoggers(&Record());
    const std::vector<CLogger*>& loggers = g_log.Loggers();
    ASSERT_EQ(loggers.size(), 3u);
    // The loggers are installed in this order: host log, trace file, benchmark file.
    EXPECT_NE(dynamic_cast<CTraceORVIKLogger*>(loggers[0]), nullptr);
    EXPECT_NE(dynamic_cast<CTraceFileLogger*>(loggers[1]), nullptr);
    EXPECT_NE(dynamic_cast<CBenchFileLogger*>(loggers[2]), nullptr);

    // A null record removes every logger.
    SetLoggers(static_cast<const CommandData*>(nullptr));
    EXPECT_TRUE(g_log.Loggers().empty());
}

TEST_F(LogTest, LoggersFromAFactRequest)
{
    auto request = std::make_unique<FACT>();
    std::memset(request.get(), 0, sizeof(FACT));
    request->periodId = 70000;  // low 16 bits 4464
    request->scenarioId = 2;
    Put(request->modelName, "Fact Model");
    Put(request->operationId, "fact-op");
    Put(request->method, "MSC");
    Put(request->traceFile, "fact.log");
    Put(request->benchmarkFile, "fact.csv");
    request->traceToFile = 1;
    request->benchmark = 1;
    // A FACT request installs the same kinds of loggers; its method fills the column where a
    // CommandData row has its command name.
    SetLoggers(request.get());
    ASSERT_EQ(g_log.Loggers().size(), 2u);
    {
        CBenchmark scope("Reduce");
    }
    EXPECT_EQ(host.File("fact.log"), "\nReduce START\nReduce COMPLETED, ellapsed time: 0.000 secs\n");
    // 4464 is the period id cut to 16 bits.
    EXPECT_EQ(Rows("fact.csv"),
              (std::vector<std::string>{
                  "header",
                  ", 0.000000, 1, 324, 4464, 2, 0, \"fact-op\", \"MSC\", \"Fact Model\", \"Reduce\""}));
    SetLoggers(static_cast<const FACT*>(nullptr));
    EXPECT_TRUE(g_log.Loggers().empty());
}

// A request's loggers go with the request: their files are closed before it returns. A log that
// ends with loggers still installed (the process-wide one at exit, when the module whose callbacks
// opened the files may be gone) deletes them without a call into the host.
TEST_F(LogTest, RequestLoggersCloseTheirFilesAndALogEndsWithoutHostCalls)
{
    Record().traceToFile = 1;
    Record().benchmark = 1;
    {
        // RequestLoggers installs the record's loggers for as long as it lives.
        const RequestLoggers loggers(&Record());
        ASSERT_EQ(g_log.Loggers().size(), 2u);
        CBenchmark scope("Setup");
    }
    EXPECT_TRUE(g_log.Loggers().empty());
    // One close for the trace file and one for the benchmark file.
    EXPECT_EQ(host.Calls(slot::CloseFile), 2);
    EXPECT_EQ(host.File("trace.log"), "\nSetup START\nSetup COMPLETED, ellapsed time: 0.000 secs\n");

    host.ClearRecords();
    {
        CLog log;
        // Constructing each file logger opens its file, hence the two CreateFile calls.
        log.AddLogger(new CTraceFileLogger("trace.log"));
        log.AddLogger(new CBenchFileLogger("Cost Model", "bench.csv"));
        ASSERT_EQ(host.Calls(slot::CreateFile), 2);
    }
    EXPECT_EQ(host.Calls(slot::CloseFile), 0);
    EXPECT_EQ(host.Calls(slot::Write), 0);
}

TEST_F(LogTest, UnterminatedRecordFieldsAreReadWithinTheirBounds)
{
    Record().benchmark = 1;
    // Fields filled to their last byte have no terminator; the row must show runs of exactly 64
    // and 256 characters, so reading stops at each array's end.
    std::memset(Record().modelName, 'm', sizeof Record().modelName);
    std::memset(Record().operationId, 'o', sizeof Record().operationId);
    SetLoggers(&Record());
    {
        CBenchmark scope("S");
    }
    const std::vector<std::string> rows = Rows("bench.csv");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[1].find("\"" + std::string(64, 'o') + "\", \"CALC\", \"" +
                           std::string(256, 'm') + "\""),
              std::string::npos);
}

TEST_F(LogTest, AFileTheHostCannotOpenLeavesThatLoggerSilent)
{
    Record().traceToFile = 1;
    Record().traceToHostLog = 1;
    // The trace file cannot be opened, while the host-log logger still writes.
    host.FailNext(slot::CreateFile, 3);
    SetLoggers(&Record());
    {
        CBenchmark scope("Setup");
    }
    EXPECT_FALSE(host.HasFile("trace.log"));
    // The host log still gets all four pieces of a scope with no count: START, name with
    // COMPLETED, elapsed time and newline.
    EXPECT_EQ(host.LogTexts(slot::LogText).size(), 4u);
}

TEST_F(LogTest, AFailedWriteLeavesTheCallAndKeepsTheStackSound)
{
    Record().traceToFile = 1;
    SetLoggers(&Record());
    host.FailAlways(slot::Write, 7);
    // The failed START write throws from the constructor, and the scope does not stay on the
    // stack.
    EXPECT_THROW(CBenchmark("Setup"), CZELTProcException);
    EXPECT_TRUE(g_log.Scopes().empty());
    // Free text fails the same way.
    EXPECT_THROW(g_log.printf("text"), CZELTProcException);

    host.ClearFailures();
    {
        CBenchmark scope("Setup");
        // Set after the scope opens so the failure falls on its close; the scope is still popped.
        host.FailAlways(slot::FlushFile, 7);
    }  // the closing scope's failure cannot leave a destructor
    EXPECT_TRUE(g_log.Scopes().empty());
}

TEST_F(LogTest, ScopeMeasuresAndCounts)
{
    g_log.OnComplete();  // nothing on an empty stack
    EXPECT_EQ(g_log.Interval(), 0.0);
    EXPECT_EQ(g_log.Count(), 0.0);

    g_now = 1000;
    CBenchmark outer("outer");
    g_now = 2000;
    CBenchmark inner(std::wstring(L"inner"));
    g_now = 4500;
    // Interval times the innermost scope by default: (4500 - 2000) / 1000 = 2.5 s. Interval(0)
    // measures from the outer scope's start, 3.5 s, and a depth past the stack gives 0.
    EXPECT_EQ(inner.Interval(), 2.5);
    EXPECT_EQ(inner.Interval(0), 3.5);
    EXPECT_EQ(inner.Interval(5), 0.0);
    outer.SetCount(12, L"rows");  // the innermost scope, whoever asks
    EXPECT_EQ(inner.Count(), 12.0);
    EXPECT_EQ(g_log.Scopes().back().UOM(), "rows");
    EXPECT_EQ(g_log.Scopes().back().Name(), "inner");
    EXPECT_EQ(g_log.Scopes().front().Count(), 0.0);

    CBenchmarkState state("state", true);
    g_now += 1500;
    EXPECT_EQ(state.Interval(), 1.5);
    // Ellapsed stays 0 until Stop, which returns the interval and keeps it.
    EXPECT_EQ(state.Ellapsed(), 0.0);
    EXPECT_EQ(state.Stop(), 1.5);
    EXPECT_EQ(state.Ellapsed(), 1.5);
    EXPECT_TRUE(state.isOneLine());
    state.SetCount(4, "items");
    // Null units keep the earlier unit, while the count is replaced.
    state.SetCount(5, nullptr);
    EXPECT_EQ(state.Count(), 5.0);
    EXPECT_EQ(state.UOM(), "items");
}

TEST_F(LogTest, WideScopeNamesAreNarrowedWhole)
{
    Record().traceToHostLog = 1;
    SetLoggers(&Record());
    {
        // Wide names and units are narrowed to UTF-8, so ü becomes the two bytes C3 BC and no
        // character is lost.
        CBenchmark scope(std::wstring(L"Load \u00fcber alles"));
        scope.SetCount(1, L"St\u00fcck");
    }
    const std::vector<std::string> texts = host.LogTexts(slot::LogText);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "\nLoad \xc3\xbc" "ber alles START\n");
    // The fourth piece is the count and rate, present because a count was set.
    EXPECT_EQ(texts[3], ", count: 1 St\xc3\xbc" "ck, rate: 0.000 St\xc3\xbc" "ck/sec");
}

TEST(LoggerBasics, VersionAndFileChecks)
{
    EXPECT_EQ(CLogger::ProcVer(), 324);
    EXPECT_FALSE(CLogger::FileExists(nullptr));
}

TEST(DotProgress, CountsNothing)
{
    // Whatever the arguments and pulses, count stays 0.
    DotProgress progress("Sequenced drivers", 3, 10000, 25);
    for (int i = 0; i < 100; ++i)
        progress.pulse();
    progress.final();
    progress.write_grp("group");
    EXPECT_EQ(progress.count(), 0.0);
    progress.start();
    EXPECT_GE(progress.Interval(), 0.0);
}

} // namespace
} // namespace orvik::test
