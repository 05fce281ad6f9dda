// The callback wrappers, the wide-format adjustment and the proxy's failure rule.
#include "engine/foundation/bridge.h"
#include "engine/foundation/exceptions.h"
#include "testing/fake_host_test.h"
#include "testing/locale_scope.h"

#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <string>

namespace orvik::test {
namespace {

using ::testing::ElementsAre;

using Bridge = FakeHostTest;

// register_funcs stores the table as the global context and returns it; the last line restores the
// fixture's table so later calls still reach the fake host.
TEST_F(Bridge, RegisterFuncsStoresAndReturnsTheTable)
{
    EXPECT_EQ(context, &host.Table());
    BridgeCallbackTable other{};
    EXPECT_EQ(register_funcs(&other), &other);
    EXPECT_EQ(context, &other);
    register_funcs(&host.Table());
}

// A zero or negative code passes silently; a positive one becomes CZELTProcException: 3260 for
// code 1 with its text, 3262 for code 77777 with an empty text.
TEST_F(Bridge, FailureRuleThrowsOnlyOnPositiveCodes)
{
    host.FailNext(slot::ExecuteSQL, 0);
    EXPECT_NO_THROW(CBridgeCPPProxy::ExecuteSQL(L"a"));
    host.FailNext(slot::ExecuteSQL, -1);
    EXPECT_NO_THROW(CBridgeCPPProxy::ExecuteSQL(L"a"));

    host.SetErrorText(1, "out of memory");
    host.FailNext(slot::ExecuteSQL, 1);
    try {
        CBridgeCPPProxy::ExecuteSQL(L"a");
        FAIL() << "no exception";
    } catch (const CZELTProcException& e) {
        EXPECT_EQ(e.Error(), 3260);
        EXPECT_STREQ(e.Description(), L"out of memory");
    }

    host.SetErrorText(77777, "");
    host.FailNext(slot::ExecuteSQL, 77777);
    try {
        CBridgeCPPProxy::ExecuteSQL(L"a");
        FAIL() << "no exception";
    } catch (const CZELTProcException& e) {
        EXPECT_EQ(e.Error(), 3262);
        EXPECT_STREQ(e.Description(), L"");
    }
}

// Non-ASCII characters in the host's narrow error text must survive into the wide description.
TEST_F(Bridge, TheErrorTextIsWidenedFromTheHostsNarrowText)
{
    host.SetErrorText(5, "Tabelle »Größe« fehlt");
    host.FailNext(slot::CloseFile, 5);
    __FILE* file = nullptr;
    try {
        CBridgeCPPProxy::CloseFile(&file);
        FAIL() << "no exception";
    } catch (const CZELTProcException& e) {
        EXPECT_STREQ(e.Description(), L"Tabelle »Größe« fehlt");
    }
}

// One proxy operation: the name for failure messages, the slot made to fail, the call, and whether
// a failure there must throw.
struct ProxyCase {
    const char* name;
    int slot;
    std::function<void()> call;
    bool throws;
};

std::vector<ProxyCase> ProxyCases()
{
    // Static locals let the captureless lambdas below reach these handles and buffers, and keep
    // them alive after ProxyCases returns.
    static DBContext* ctx = nullptr;
    static __FILE* file = nullptr;
    static wchar_t row[] = L"1";
    static double values[] = {1.0};
    using P = CBridgeCPPProxy;
    // MoveLast, ExecuteCommand and FreeMem expect no throw; OpenTableForBI2 fails through the
    // OpenTableForBI slot.
    return {
        {"Open", slot::Open, [] { P::Open(L"q", &ctx); }, true},
        {"CloseContext", slot::CloseContext, [] { P::CloseContext(&ctx); }, true},
        {"MoveFirst", slot::MoveFirst, [] { P::MoveFirst(&ctx); }, true},
        {"MoveNext", slot::MoveNext, [] { P::MoveNext(&ctx); }, true},
        {"MoveLast", slot::MoveLast, [] { P::MoveLast(&ctx); }, false},
        {"GetTableSchema", slot::GetTableSchema, [] { P::GetTableSchema("T", &ctx); }, true},
        {"ExecuteSQL", slot::ExecuteSQL, [] { P::ExecuteSQL(L"s"); }, true},
        {"TempFileCreate", slot::TempFileCreate, [] { P::TempFileCreate("f", &file); }, true},
        {"CloseFile", slot::CloseFile, [] { P::CloseFile(&file); }, true},
        {"FlushFile", slot::FlushFile, [] { P::FlushFile(&file); }, true},
        {"DeleteFile", slot::DeleteFile, [] { P::DeleteFile("f"); }, true},
        {"Write", slot::Write, [] { P::Write("t", &file); }, true},
        {"LineWrite", slot::LineWrite, [] { P::LineWrite("t", &file); }, true},
        {"DoBCP", slot::DoBCP, [] { P::DoBCP("a", "b"); }, true},
        {"UnLoadSimulEqnPackage", slot::UnLoadSimulEqnPackage, [] { P::UnLoadSimulEqnPackage(); }, true},
        {"OpenTableForBI", slot::OpenTableForBI, [] { P::OpenTableForBI(L"T"); }, true},
        {"OpenTableForBI2", slot::OpenTableForBI, [] { P::OpenTableForBI2(L"T", &ctx); }, true},
        {"InsertDSRow", slot::InsertDSRow, [] { P::InsertDSRow(row); }, true},
        {"InsertDblDSRow", slot::InsertDblDSRow, [] { P::InsertDblDSRow(values); }, true},
        {"CommitToDS", slot::CommitToDS, [] { P::CommitToDS(5, L"T", true); }, true},
        {"ExecuteCommand", slot::ExecuteCommand, [] { P::ExecuteCommand("ls"); }, false},
        {"FreeMem", slot::FreeMem, [] { P::FreeMem(nullptr); }, false},
    };
}

TEST_F(Bridge, EachProxyOperationAppliesTheFailureRuleWhereItShould)
{
    for (const ProxyCase& c : ProxyCases()) {
        // Each case fails its slot with the positive code 1; ClearFailures then disarms anything
        // still pending so it cannot reach the next case.
        host.FailNext(c.slot, 1);
        if (c.throws)
            EXPECT_THROW(c.call(), CZELTProcException) << c.name;
        else
            EXPECT_NO_THROW(c.call()) << c.name;
        host.ClearFailures();
    }
}

TEST_F(Bridge, TheProxyTurnsIntResultsIntoBooleans)
{
    // FileExists reports the files placed on the fake host; benchmarking reads false, loading the
    // solver package true, and the database type comes through as set.
    host.PutFile("present", "");
    EXPECT_TRUE(CBridgeCPPProxy::FileExists("present"));
    EXPECT_FALSE(CBridgeCPPProxy::FileExists("absent"));
    EXPECT_FALSE(CBridgeCPPProxy::IsBenchMarkingNeeded());
    EXPECT_TRUE(CBridgeCPPProxy::LoadSimulEqnPackage());
    host.SetDatabaseType(1);
    EXPECT_EQ(CBridgeCPPProxy::GetDatabaseType(), 1);
}

TEST_F(Bridge, OpenHandsTheHostATerminatedText)
{
    DBContext* ctx = nullptr;
    EXPECT_EQ(cppOpen(L"", &ctx), 0);
    EXPECT_EQ(cppGetTableSchema("M1_Account", &ctx), 0);
    cppCloseContext(&ctx);
    // An empty Open text reaches the host as an empty statement, and GetTableSchema becomes a
    // SELECT * over the named table.
    EXPECT_THAT(host.Sql(), ElementsAre("", "SELECT * FROM M1_Account"));
}

TEST_F(Bridge, StatementsAndTableNamesReachTheHostWholeOrNotAtAll)
{
    host.DefineTable("Größe_表", {Num("Id")});
    {
        LocaleScope scope("C.UTF-8");
        // GTEST_SKIP returns from the test, so nothing below runs without a UTF-8 locale.
        if (!scope.Active())
            GTEST_SKIP() << "no UTF-8 locale";
        DBContext* ctx = nullptr;
        cppOpen(L"SELECT Name FROM T WHERE Name = 'Größe_表'", &ctx);
        cppCloseContext(&ctx);
        cppExecuteSQL(L"DELETE FROM Größe_表");
        EXPECT_THAT(host.Sql(), ElementsAre("SELECT Name FROM T WHERE Name = 'Größe_表'",
                                            "DELETE FROM Größe_表"));
        EXPECT_EQ(cppOpenTableForBI(L"Größe_表"), 0);
        EXPECT_EQ(cppOpenTableForBI2(L"Größe_表", &ctx), 0);
        EXPECT_EQ(cppCommitToDS(5, L"Größe_表", true), 0);
        ASSERT_FALSE(host.Batches().empty());
        EXPECT_EQ(host.Batches().back().table, "Größe_表");
        EXPECT_EQ(host.Batches().back().columns.size(), 1u);

        // A character the locale converts but the host's transcoder does not: the host would
        // have been handed the statement up to it.
        host.ClearRecords();
        std::wstring beyond = L"DELETE FROM T WHERE Name = '?'";
        // 0x110000 lies past the last Unicode code point; the call must throw and nothing may be
        // recorded.
        beyond[beyond.size() - 2] = static_cast<wchar_t>(0x110000);
        EXPECT_THROW(cppExecuteSQL(beyond.c_str()), CZELTProcException);
        EXPECT_TRUE(host.Sql().empty());
    }
    // The C locale has no form for these characters: each text is refused, nothing is sent.
    LocaleScope scope("C");
    host.ClearRecords();
    // Counted before the calls, so the final check shows that no batch was added.
    const size_t batches = host.Batches().size();
    // True only for CZELTProcException with kSqlRefused; a call that does not throw gives false,
    // and any other exception type escapes to the test.
    const auto refused = [](auto call) {
        try {
            call();
        } catch (const CZELTProcException& e) {
            return e.Error() == kSqlRefused;
        }
        return false;
    };
    DBContext* ctx = nullptr;
    EXPECT_TRUE(refused([&] { cppOpen(L"SELECT 1 FROM T WHERE Name = 'Größe'", &ctx); }));
    EXPECT_TRUE(refused([] { cppExecuteSQL(L"DELETE FROM Größe_表"); }));
    EXPECT_TRUE(refused([] { cppOpenTableForBI(L"Größe_表"); }));
    EXPECT_TRUE(refused([&] { cppOpenTableForBI2(L"Größe_表", &ctx); }));
    EXPECT_TRUE(refused([] { cppCommitToDS(5, L"Größe_表", true); }));
    EXPECT_TRUE(host.Sql().empty());
    EXPECT_EQ(host.Batches().size(), batches);
}

TEST_F(Bridge, ALogLineIsPrintedLiterally)
{
    // The argument's %s and %d are printed as they stand, not expanded again; an empty format logs
    // an empty line.
    cppLogText("%s", "100%s complete %d");
    cppLogText("rows: %d", 5);
    cppLogText("");
    EXPECT_THAT(host.LogTexts(slot::LogText), ElementsAre("100%s complete %d", "rows: 5", ""));
}

TEST_F(Bridge, ALongLogLineIsCutToItsBuffer)
{
    const std::string line(5000, 'x');
    cppLogText("%s", line.c_str());
    ASSERT_EQ(host.Log().size(), 1u);
    // A 5000-character line arrives as 1023 characters.
    EXPECT_EQ(host.Log()[0].text, std::string(1023, 'x'));
}

TEST_F(Bridge, WideLogLinesAreAdjustedAndNarrowedByTheHost)
{
    // A wide %s takes a wide argument, %% becomes one percent, and the host receives the narrow
    // text; the 3000-character line is cut to 1023 like a narrow one.
    cppLogTextW(L"%s: %d%%", L"Größe", 7);
    const std::wstring longLine(3000, L'y');
    cppLogTextW(L"%s", longLine.c_str());
    ASSERT_EQ(host.Log().size(), 2u);
    EXPECT_EQ(host.Log()[0].text, "Größe: 7%");
    EXPECT_EQ(host.Log()[1].text, std::string(1023, 'y'));
}

struct AdjustCase {
    const wchar_t* in;
    const wchar_t* out;
    bool changed;
};

TEST(AdjustFormatSpecifiers, InsertsLAfterThePercentOfEveryPercentS)
{
    // Only a percent immediately followed by s gains the l; the return says whether anything
    // changed, and AdjustFormatSpecifiers2 gives the same result as a new string.
    const AdjustCase cases[] = {
        {L"%s=%d %s", L"%ls=%d %ls", true},
        {L"%d", L"%d", false},
        {L"", L"", false},
        {L"%5s %-s", L"%5s %-s", false},   // flags or a width: unchanged
        {L"%%s", L"%%ls", true},           // an escaped percent followed by s also changes
        {L"%s%s", L"%ls%ls", true},
        {L"%ls", L"%ls", false},
    };
    for (const AdjustCase& c : cases) {
        std::wstring format = c.in;
        EXPECT_EQ(AdjustFormatSpecifiers(format), c.changed) << c.in;
        EXPECT_EQ(format, c.out) << c.in;
        EXPECT_EQ(AdjustFormatSpecifiers2(c.in), c.out) << c.in;
    }
}

TEST_F(Bridge, MessagesComeBackAdjusted)
{
    host.SetMessage(3066, L"Model %s has %d accounts");
    wchar_t buffer[1024];
    int capacity = 1024;
    // The bool tells whether the message needed adjusting, and the capacity comes back unchanged.
    EXPECT_TRUE(cppGetMessageWide(3066, buffer, &capacity));
    EXPECT_STREQ(buffer, L"Model %ls has %d accounts");
    EXPECT_EQ(capacity, 1024);

    host.SetMessage(3067, L"plain");
    EXPECT_FALSE(cppGetMessageWide(3067, buffer, &capacity));
    EXPECT_STREQ(buffer, L"plain");
}

TEST_F(Bridge, AnAdjustedMessageNeverOutgrowsTheBuffer)
{
    // The host fills the buffer to its capacity; the inserted "l"s must not run past it.
    host.SetMessage(1, L"%s%s%s%s");
    wchar_t buffer[9];
    buffer[8] = L'#';
    int capacity = 8;
    // With capacity 8 the adjusted text %ls%ls%ls%ls is cut to its first 7 characters plus the
    // terminator, and the sentinel at index 8 shows nothing was written past the capacity.
    EXPECT_TRUE(cppGetMessageWide(1, buffer, &capacity));
    EXPECT_STREQ(buffer, L"%ls%ls%");
    EXPECT_EQ(buffer[8], L'#');
    EXPECT_EQ(capacity, 8);
}

TEST_F(Bridge, GetMessageCopiesTheTextForItsLength)
{
    host.SetMessage(42, L"abc");
    char out[8];
    // cppGetMessage returns the id it was asked for, known or not; an unknown id leaves an empty
    // text.
    EXPECT_EQ(cppGetMessage(42, out), 42);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(cppGetMessage(43, out), 43);
    EXPECT_STREQ(out, "");
}

TEST_F(Bridge, GetMsg2CopiesNoMoreThanTheBufferHolds)
{
    host.SetMessage(42, L"abcdef");
    const struct {
        int id;
        int capacity;
        const char* text;
    } cases[] = {
        {42, 16, "abcdef"}, // room to spare
        {42, 7, "abcdef"},  // exactly the text and its terminator
        {42, 4, "abc"},     // cut to capacity - 1
        {42, 1, ""},        // room for the terminator only
        {43, 16, ""},       // a message the host does not have
    };
    // The buffer is filled with # first, so the character at index capacity shows any write past
    // the buffer; the return value is the length copied.
    for (const auto& c : cases) {
        char out[17];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(cppGetMsg2(c.id, out, c.capacity), static_cast<int>(std::strlen(c.text))) << c.capacity;
        EXPECT_STREQ(out, c.text) << c.capacity;
        EXPECT_EQ(out[c.capacity], '#') << "written past the buffer at capacity " << c.capacity;
    }
    char untouched = '#';
    // A capacity of 0 writes nothing and returns 0, and a null buffer also returns 0.
    EXPECT_EQ(cppGetMsg2(42, &untouched, 0), 0);
    EXPECT_EQ(untouched, '#');
    EXPECT_EQ(cppGetMsg2(42, nullptr, 8), 0);
}

TEST_F(Bridge, IsAlphaStringPassesTheNarrowTextAndItsLength)
{
    // Umlauts count as letters, a digit does not, and the empty text counts as alphabetic.
    EXPECT_NE(cppIsAlphaString(L"Größe"), 0);
    EXPECT_EQ(cppIsAlphaString(L"a1"), 0);
    EXPECT_NE(cppIsAlphaString(L""), 0);
}

TEST_F(Bridge, FlagsCrossAsZeroOrOne)
{
    // false asks for the temporary path; true asks for the benchmark path, which differs from it.
    EXPECT_STREQ(cppGet2TempFilePath(false), "/tmp/orvik/");
    EXPECT_STRNE(cppGet2BenchmarkDataPath(true), "/tmp/orvik/");
}

} // namespace
} // namespace orvik::test
