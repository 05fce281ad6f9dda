// The Java side of QUERY without a database: starting Java through the extension quixjni
// (missing, refusing its options, the running machine handed back), the installation check
// DIAGNOSTICS=QUERY, the bridge's answer without CONNECTION=, texts that cannot be converted,
// the console copy into the host log, and the display setting the machine inherits.
#include "proc/host_access.h"
#include "proc/query_bridge.h"
#include "proc/tests/query_runner.h"
#include "testing/orvik_host.h"
#include "testing/proc_session.h"
#include "testing/test_switches.h"

#include <gmock/gmock.h>

#include <cstdarg>
#include <cstdlib>
#include <memory>
#include <optional>

namespace proc {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr char kNoConnectionText[] = "no connection text";

// Each test gets a fresh procedure session named "BRIXDSN" and a QueryRunner logged in with
// neither user nor password, so both login fields hold 13 blanks, as the runner's Login writes
// them.
class QueryBridge : public orvik::test::OrvikHostTest {
protected:
    // The defaulted config lets a derived fixture hand in its own host configuration, as
    // QueryWithoutExtension does to change the module path.
    explicit QueryBridge(orvik::host::HostConfig config = Config()) : OrvikHostTest(std::move(config)) {}

    void SetUp() override
    {
        OrvikHostTest::SetUp();
        // The session is created before the runner because Login already writes into the started
        // state's userId and password fields.
        session = std::make_unique<orvik::test::ProcSession>("BRIXDSN");
        query = std::make_unique<QueryRunner>();
        query->Login(std::nullopt, std::nullopt);
    }
    void TearDown() override
    {
        // The runner goes first: its destructor clears the state's connection, option and
        // statement pointers into the runner's own buffers, and it does so only while a state
        // still exists.
        query.reset();
        session.reset();
    }

    // Collects the number after " 807-" in every log line, in log order, so a line "x 807-39 ..."
    // contributes 39.
    std::vector<int> Messages() const { return ProcedureMessages(log); }

    std::unique_ptr<orvik::test::ProcSession> session;
    std::unique_ptr<QueryRunner> query;
};

// ---- Starting Java ---------------------------------------------------------------------------------

class QueryWithoutExtension : public QueryBridge {
protected:
    // Copies the default configuration and only redirects the module folder, so everything else
    // about the host stays as in QueryBridge.
    static orvik::host::HostConfig NoExtension()
    {
        orvik::host::HostConfig config = Config();
        config.modulePath = ORVIK_BUILD_DIR "/standin"; // a module folder without quixjni
        return config;
    }
    QueryWithoutExtension() : QueryBridge(NoExtension()) {}
};

TEST_F(QueryWithoutExtension, QueryAndCheckReportTheMissingExtension)
{
    EXPECT_EQ(query->Run("select 1"), kQueryBridgeFailed);
    EXPECT_THAT(Messages(), ElementsAre(20, 18, 22, 19));

    // The log is cleared before each further call so that each ElementsAre sees only the messages
    // of that one call.
    log.clear();
    EXPECT_EQ(InitJava(), kJavaNoExtension);
    EXPECT_THAT(Messages(), ElementsAre(20));

    log.clear();
    EXPECT_EQ(QueryBridgeCheck(), kCheckJavaNotStarted);
    EXPECT_THAT(Messages(), ElementsAre(20, 75));
}

// The same refused option list makes a direct InitJava fail with kJavaNoVm, reporting a single
// message where the statement reported two.
TEST_F(QueryBridge, AnOptionTheMachineRefusesEndsTheStatement)
{
    query->JvmOptions({"-Xmx64m", "-nosuchoption"});
    EXPECT_EQ(query->Run("select 1"), kQueryBridgeFailed);
    EXPECT_THAT(Messages(), ElementsAre(21, 18));

    log.clear();
    EXPECT_EQ(InitJava(), kJavaNoVm);
    EXPECT_THAT(Messages(), ElementsAre(21));
}

TEST_F(QueryBridge, WithoutConnectionTheBridgeSaysSo)
{
    // An option holding a space and parentheses is passed as one string. With no CONNECTION= set
    // through the runner, the statement ends in kQueryFailed rather than kQueryBridgeFailed.
    query->JvmOptions({"-Xmx64m", "-Dsome.property=(1 2)"});
    EXPECT_EQ(query->Run("select 1"), kQueryFailed);
    EXPECT_THAT(Messages(), ElementsAre(39));
    EXPECT_THAT(LogWith("807-39")[0], HasSubstr(kNoConnectionText));
}

TEST_F(QueryBridge, EveryQueryGetsTheRunningMachineAlsoInANewStep)
{
    ORVIK_SKIP_WITHOUT_TEST_SWITCHES();
    // Later starts are handed the running machine: the first start's options still count and
    // a refused option is not seen again.
    query->JvmOptions({"-Dquixjni.missing=doQuery"});
    EXPECT_EQ(query->Run("select 1"), kQueryBridgeFailed);
    query->JvmOptions({"-nosuchoption"});
    EXPECT_EQ(query->Run("select 1"), kQueryBridgeFailed);

    // Rebuilding session and runner starts a new step, yet the third query still gets the machine
    // started with the first query's options.
    query.reset();
    session.reset();
    session = std::make_unique<orvik::test::ProcSession>("BRIXDSN");
    query = std::make_unique<QueryRunner>();
    query->Login(std::nullopt, std::nullopt);
    EXPECT_EQ(query->Run("select 1"), kQueryBridgeFailed);
    // With a machine already running, a direct InitJava reports kJavaStarted instead of failing on
    // options.
    EXPECT_EQ(InitJava(), kJavaStarted);
    EXPECT_THAT(Messages(), ElementsAre(28, 28, 28));
    EXPECT_EQ(LogWith("NoSuchMethodError: doQuery").size(), 3u);
}

TEST_F(QueryBridge, ATextThatCannotBeConvertedIsReportedAndTheQueryGoesOn)
{
    // The model name carries a byte that the conversion rejects; the conversion's message is
    // logged before the query's own result message.
    query->Names("Model \xff", "2024", "Actual");
    EXPECT_EQ(query->Run("select 1"), kQueryFailed);
    EXPECT_THAT(Messages(), ElementsAre(56, 39));
}

// ---- The installation check -----------------------------------------------------------------------

struct CheckCase {
    // A JVM option for the check; an empty string means no option at all.
    const char* option;
    // The value QueryBridgeCheck must return for this case.
    int code;
    // The single procedure message number the check must log.
    int message;
};

class QueryCheck : public QueryBridge, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(QueryCheck, AnswersWithItsCodeAndMessage)
{
    // Only cases with an option need the test switches; the empty case runs on a default machine.
    if (*GetParam().option) {
        ORVIK_SKIP_WITHOUT_TEST_SWITCHES();
        query->JvmOptions({GetParam().option});
    }
    EXPECT_EQ(QueryBridgeCheck(), GetParam().code);
    EXPECT_THAT(Messages(), ElementsAre(GetParam().message));
    // What the machine said of a missing class or method reaches the log.
    EXPECT_EQ(Logged("Exception in thread"), GetParam().code != 0);
}

// Three cases: no option, where the check returns 0; a missing bridge class; and a missing
// diagnostic method, each with its own code and message.
INSTANTIATE_TEST_SUITE_P(Bridge, QueryCheck,
                         ::testing::Values(CheckCase{"", 0, 71},
                                           CheckCase{"-Dquixjni.missing=brixDataFeed", kCheckNoBridgeClass, 74},
                                           CheckCase{"-Dquixjni.missing=getDiagnostic", kCheckNoDiagnosticMethod,
                                                     73}));

// ---- The console copy -------------------------------------------------------------------------------

// A machine whose console holds given bytes: just what the console copy calls.
class ScriptedConsole {
public:
    // The lambdas capture nothing, so each finds this object from the env pointer alone. Looking
    // up "snapLog" yields method id 2 and any other name yields 3. Calling a method returns an
    // object equal to its id, so the snapLog call hands back array 2, the console bytes, and the
    // other call hands back array 3, the separator.
    ScriptedConsole(std::string bytes, std::string separator)
        : m_bytes(std::move(bytes)), m_separator(std::move(separator))
    {
        // Any class name is found, so the copy never takes a class-not-found path.
        m_table.findClass = [](OrvikJavaEnv*, const char*) { return Ref(1); };
        m_table.getStaticMethodId = [](OrvikJavaEnv*, OrvikJavaClass, const char* name, const char*) {
            return reinterpret_cast<OrvikJavaMethod>(static_cast<uintptr_t>(std::string(name) == "snapLog" ? 2 : 3));
        };
        m_table.callStaticObjectMethod = [](OrvikJavaEnv*, OrvikJavaClass, OrvikJavaMethod method,
                                            const OrvikJavaValue*) {
            return Ref(reinterpret_cast<uintptr_t>(method));
        };
        m_table.getArrayLength = [](OrvikJavaEnv* env, OrvikJavaArray array) {
            return static_cast<int32_t>(Of(env)->Bytes(array).size());
        };
        m_table.getByteArrayElements = [](OrvikJavaEnv* env, OrvikJavaArray array, uint8_t*) {
            // The returned pointer is the string's own storage, and the matching release does
            // nothing.
            return reinterpret_cast<int8_t*>(Of(env)->Bytes(array).data());
        };
        m_table.releaseByteArrayElements = [](OrvikJavaEnv*, OrvikJavaArray, int8_t*, int32_t) {};
        // No exception is ever pending, so the copy runs to completion.
        m_table.exceptionOccurred = [](OrvikJavaEnv*) { return Ref(0); };
        m_table.exceptionClear = [](OrvikJavaEnv*) {};
        m_table.deleteLocalRef = [](OrvikJavaEnv*, OrvikJavaObject) {};
    }
    // The env is the address of Handle's first member; Of casts it back to the Handle to reach
    // self.
    OrvikJavaEnv* Env() { return &m_handle.table; }

private:
    static OrvikJavaObject Ref(uintptr_t n) { return reinterpret_cast<OrvikJavaObject>(n); }
    static ScriptedConsole* Of(OrvikJavaEnv* env) { return reinterpret_cast<Handle*>(env)->self; }
    // Array 2 selects the console bytes; every other array is the separator.
    std::string& Bytes(OrvikJavaArray array) { return array == Ref(2) ? m_bytes : m_separator; }

    struct Handle {
        OrvikJavaEnv table;
        ScriptedConsole* self;
    };
    std::string m_bytes;
    std::string m_separator;
    // Value-initialised, so every entry not set in the constructor is null.
    OrvikJavaEnvFunctions m_table{};
    // The handle holds this object's own address, so an env from Env is usable only while this
    // object stays where it was built.
    Handle m_handle{&m_table, this};
};

// What the console copy hands the host log service: its format and the text it fills in.
struct LogCall {
    std::string format;
    std::string text;
    bool operator==(const LogCall&) const = default;
};
// A plain function pointer carries no context, so the recorder reaches the test's vector through
// this global, which is set only around the call.
std::vector<LogCall>* g_logCalls = nullptr;

// Only the formats "%s" and "     %s" have their string argument read. Every other format is
// recorded with empty text and its arguments are left untouched.
void RecordLogCall(const char* format, ...)
{
    const std::string shape(format);
    std::string text;
    if (shape == "%s" || shape == "     %s") {
        va_list args;
        va_start(args, format);
        text = va_arg(args, const char*);
        va_end(args);
    }
    g_logCalls->push_back({shape, text});
}

TEST_F(QueryBridge, TheConsoleCopyPassesOnlyDirectivesAsFormats)
{
    // Traced through the expected calls: a tab-indented line becomes "     %s" with the tab
    // dropped, and the carriage-return progress line yields no call. "%1z", "%-2z " and "%8h " are
    // passed as formats, while "%9h ..." and "%s%s%n%d" go as "%s" text. The empty line gives
    // ("%s", ""), and the unterminated last piece yields nothing.
    const std::string console = "plain line\n"
                                "\tindented\n"
                                "\rprogress 50%\n"
                                "%1zdirective\n"
                                "%-2z directive\n"
                                "%8h heading\n"
                                "%9h not a directive\n"
                                "%s%s%n%d\n"
                                "\n"
                                "no separator after this";
    std::vector<LogCall> calls;
    g_logCalls = &calls;
    // The host's log function is swapped only around restoreStdout and put back before the
    // assertions, so a failing expectation leaves the host as it was.
    const auto saved = host.Block()->log.xpsnlog;
    host.Block()->log.xpsnlog = &RecordLogCall;
    ScriptedConsole scripted(console, "\n");
    restoreStdout(scripted.Env());
    host.Block()->log.xpsnlog = saved;
    g_logCalls = nullptr;

    EXPECT_THAT(calls, ElementsAre(LogCall{"%s", "plain line"}, LogCall{"     %s", "indented"},
                                   LogCall{"%1zdirective", ""}, LogCall{"%-2z directive", ""},
                                   LogCall{"%8h heading", ""}, LogCall{"%s", "%9h not a directive"},
                                   LogCall{"%s", "%s%s%n%d"}, LogCall{"%s", ""}));
}

TEST_F(QueryBridge, TheConsoleIsSplitAtTheMachinesSeparator)
{
    // Split at "\r\n", the lone "\n" stays inside the second line: "two\nstill two".
    ScriptedConsole scripted("one\r\ntwo\nstill two\r\n", "\r\n");
    restoreStdout(scripted.Env());
    EXPECT_TRUE(Logged("one"));
    EXPECT_TRUE(Logged("two\nstill two"));
}

// ---- The display setting ------------------------------------------------------------------------------

struct DisplayCase {
    const char* hostDisplay;      // null: not set
    const wchar_t* registered;    // OSENV.DISPLAY before; null: none
    const wchar_t* alternative;   // OSENV.ORVIK_ALT_DISPLAY; null: none
    const wchar_t* expected;      // OSENV.DISPLAY after; null: none
};

// The tests change the process's DISPLAY, so SetUp keeps the value it found and TearDown restores
// or unsets it.
class Display : public QueryBridge, public ::testing::WithParamInterface<DisplayCase> {
protected:
    void SetUp() override
    {
        QueryBridge::SetUp();
        // The getenv result is copied because later setenv and unsetenv calls may invalidate that
        // pointer.
        if (const char* saved = std::getenv("DISPLAY"))
            m_saved = saved;
    }
    void TearDown() override
    {
        if (m_saved)
            setenv("DISPLAY", m_saved->c_str(), 1);
        else
            unsetenv("DISPLAY");
        QueryBridge::TearDown();
    }
    std::optional<std::string> m_saved;
};

TEST_P(Display, TheRegistryKeyFollowsTheHost)
{
    const DisplayCase& c = GetParam();
    // A null case value unsets DISPLAY, which differs from the empty-string case.
    if (c.hostDisplay)
        setenv("DISPLAY", c.hostDisplay, 1);
    else
        unsetenv("DISPLAY");
    auto& registry = host.Registry();
    if (c.registered)
        registry[L"OSENV.DISPLAY"] = c.registered;
    if (c.alternative)
        registry[L"OSENV.ORVIK_ALT_DISPLAY"] = c.alternative;

    EXPECT_EQ(jsetDisplay(), 0);
    const auto found = registry.find(L"OSENV.DISPLAY");
    if (c.expected) {
        ASSERT_NE(found, registry.end());
        EXPECT_EQ(found->second, c.expected);
    } else {
        EXPECT_EQ(found, registry.end());
    }
}

// The host's DISPLAY wins whenever it is set, even when it is empty: the fourth case writes ""
// over ":0" and ignores ":7". With DISPLAY unset, a registered value stays, the alternative fills
// an absent key, and with neither the key stays absent.
INSTANTIATE_TEST_SUITE_P(Bridge, Display,
                         ::testing::Values(DisplayCase{":1", nullptr, L":7", L":1"},
                                           DisplayCase{":1", L":0", nullptr, L":1"},
                                           DisplayCase{"host:1.0", L"host:1.0", L":7", L"host:1.0"},
                                           DisplayCase{"", L":0", L":7", L""},
                                           DisplayCase{nullptr, nullptr, L":7", L":7"},
                                           DisplayCase{nullptr, L":0", L":7", L":0"},
                                           DisplayCase{nullptr, nullptr, nullptr, nullptr}));

TEST_F(QueryBridge, DisplayNeedsTheRegistry)
{
    // The copy keeps every other entry of the host's handle, so only the registry lookup fails.
    OrvikExtensionHandle withoutRegistry = *host.Extension();
    withoutRegistry.registry = []() -> const OrvikRegistry* { return nullptr; };
    const OrvikExtensionHandle* saved = Exported_QuixHandle;
    Exported_QuixHandle = &withoutRegistry;
    // EXPECT rather than ASSERT lets the next line restore the global handle even when the check
    // fails.
    EXPECT_EQ(jsetDisplay(), 1);
    Exported_QuixHandle = saved;
}

} // namespace
} // namespace proc
