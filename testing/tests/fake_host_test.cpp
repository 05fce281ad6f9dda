// The fake host serves the callback table as the host procedure does; these tests pin the
// behaviour that the engine's tests rely on.
#include "testing/fake_host_test.h"

#include <gmock/gmock.h>

#include <cstring>
#include <memory>
#include <string>

namespace orvik::test {
namespace {

using ::testing::ElementsAre;

// Adds to the fake host fixture its callback table and readers that take a value from the current
// row at the offset the host recorded.
class FakeHostSlots : public FakeHostTest {
protected:
    const BridgeCallbackTable& t = host.Table();

    // The text value of a column of the record's row, as the host laid it out.
    static std::string TextAt(const DBContext* ctx, int column)
    {
        // Reads up to the first zero byte; the layout checked below leaves at least one byte after
        // each text.
        return std::string(ctx->row + ctx->columns[column].offset);
    }
    static double NumberAt(const DBContext* ctx, int column)
    {
        double value = 0.0;
        // Copying the 8 bytes avoids a typed read from the byte row at whatever alignment it has.
        std::memcpy(&value, ctx->row + ctx->columns[column].offset, sizeof value);
        return value;
    }
};

TEST_F(FakeHostSlots, LaysOutRowsAsTheHostDoes)
{
    host.Script("q", ResultSet({Text("a"), Num("n"), Text("b"), Text("c"), Num("m")})
                         .Row({"1234567", 2.5, "12345678", "", Cell::Missing()}));
    DBContext* ctx = nullptr;
    ASSERT_EQ(t.Open("q", &ctx), 0);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(ctx->columnCount, 5);
    // Slots: 7 characters take 8 bytes, a number 8, 8 characters 16, an empty text 8.
    const int64_t offsets[] = {0, 8, 16, 32, 40};
    // Slots are the text's bytes plus a terminator, rounded up to 8: 7 takes 8, 8 takes 16, an
    // empty text takes 8. Numbers always take 8. Offsets add up slot by slot (0, 8, 16, 32, 40),
    // while lengths are the bare text bytes.
    const int64_t lengths[] = {7, 8, 8, 0, 8};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ctx->columns[i].offset, offsets[i]) << i;
        EXPECT_EQ(ctx->columns[i].length, lengths[i]) << i;
    }
    EXPECT_EQ(ctx->columns[0].type, BRIDGE_COLUMN_CHARACTER);
    EXPECT_EQ(ctx->columns[1].type, BRIDGE_COLUMN_NUMERIC);
    EXPECT_STREQ(ctx->columns[2].name, "b");
    EXPECT_EQ(TextAt(ctx, 0), "1234567");
    EXPECT_EQ(NumberAt(ctx, 1), 2.5);
    EXPECT_EQ(TextAt(ctx, 2), "12345678");
    EXPECT_EQ(TextAt(ctx, 3), "");
    EXPECT_EQ(NumberAt(ctx, 4), BRIDGE_NULL_MEASURE);
    // 48 is where the last slot ends: offset 40 plus 8.
    EXPECT_EQ(ctx->rowBytesUsed, 48);
    EXPECT_EQ(t.CloseContext(&ctx), 0);
    // The context is passed by address so that closing it can also null the caller's pointer.
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(host.LiveContexts(), 0u);
}

TEST_F(FakeHostSlots, TrailingBlanksAreRemovedAndNaNIsMissing)
{
    host.Script("q", ResultSet({Text("a"), Num("n")}).Row({"ab  ", std::nan("")}));
    DBContext* ctx = nullptr;
    ASSERT_EQ(t.Open("q", &ctx), 0);
    // Trailing blanks are cut before the length is taken: "ab  " becomes 2 bytes.
    EXPECT_EQ(ctx->columns[0].length, 2);
    EXPECT_EQ(TextAt(ctx, 0), "ab");
    EXPECT_EQ(NumberAt(ctx, 1), BRIDGE_NULL_MEASURE);
    t.CloseContext(&ctx);
}

TEST_F(FakeHostSlots, EndOfDataKeepsTheDescriptorsAndHasNoRow)
{
    host.Script("q", ResultSet({Num("id")}).Row({1}));
    DBContext* ctx = nullptr;
    ASSERT_EQ(t.Open("q", &ctx), 0);
    ASSERT_NE(ctx->row, nullptr);
    // Moving past the last row returns 0, not an end code. The end shows as a null row, while the
    // column descriptors stay readable.
    EXPECT_EQ(t.MoveNext(&ctx), 0);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->row, nullptr);
    EXPECT_EQ(ctx->columnCount, 1);
    EXPECT_STREQ(ctx->columns[0].name, "id");
    EXPECT_EQ(t.MoveNext(&ctx), 0);       // again: still the end
    EXPECT_EQ(ctx->row, nullptr);
    // MoveFirst, unlike MoveNext, reports kEndOfData once the view has ended.
    EXPECT_EQ(t.MoveFirst(&ctx), kEndOfData);
    EXPECT_EQ(host.LiveContexts(), 1u);   // every move released the record before
    t.CloseContext(&ctx);
    // Closing the last context also closes the view.
    EXPECT_FALSE(host.ViewOpen());
}

TEST_F(FakeHostSlots, RowsOfASourceAreCopiedOneMoveAtATime)
{
    // The source lays out its rows in one record of its own, as a database cursor does.
    auto cursor = std::make_shared<odbc::RowRecord>();
    cursor->SetColumns({odbc::ColumnInfo{"id", odbc::ColumnKind::Number},
                        odbc::ColumnInfo{"name", odbc::ColumnKind::Text}});
    // Counts streamed rows. The ids are served + 1, so the two streamed rows follow the listed row
    // 1 as 2 and 3.
    int served = 0;
    ResultSet result({Num("id"), Text("name")});
    result.Row({1, "listed"});
    // Called for each row after the listed ones. It fills the shared cursor record and hands back
    // its context, or returns a nonzero code to fail the move.
    result.more = [cursor, &served](const DBContext*& record) {
        if (served == 2)
            return 77;   // the third fetch fails
        cursor->StartRow();
        cursor->PutNumber(++served + 1.0);
        cursor->PutText("streamed", 8);
        cursor->FinishRow();
        record = cursor->Context();
        return 0;
    };
    host.Script("q", result);
    DBContext* ctx = nullptr;
    ASSERT_EQ(t.Open("q", &ctx), 0);
    EXPECT_EQ(TextAt(ctx, 1), "listed");
    ASSERT_EQ(t.MoveNext(&ctx), 0);
    EXPECT_NE(ctx, cursor->Context());   // a copy, freed on the next move
    EXPECT_EQ(NumberAt(ctx, 0), 2.0);
    EXPECT_EQ(TextAt(ctx, 1), "streamed");
    ASSERT_EQ(t.MoveNext(&ctx), 0);
    EXPECT_EQ(NumberAt(ctx, 0), 3.0);
    // Only the current copy is held: the copy from the earlier move was freed.
    EXPECT_EQ(host.LiveContexts(), 1u);
    // The source's own code 77 comes back as the move's result, and the context is released.
    EXPECT_EQ(t.MoveNext(&ctx), 77);
    EXPECT_EQ(ctx, nullptr);
    // The failed source is done: the view ends.
    EXPECT_EQ(t.MoveNext(&ctx), 0);
    // After the failure, a further move gives a new context standing at the end, which still has
    // to be closed.
    EXPECT_EQ(ctx->row, nullptr);
    t.CloseContext(&ctx);
    EXPECT_EQ(host.LiveContexts(), 0u);
}

TEST_F(FakeHostSlots, AnEmptyResultOpensWithoutARow)
{
    host.Script("q", ResultSet({Num("id"), Text("name")}));
    DBContext* ctx = nullptr;
    EXPECT_EQ(t.Open("q", &ctx), 0);
    // An empty result still yields a context with its descriptors, so callers close it like any
    // other.
    EXPECT_EQ(ctx->row, nullptr);
    EXPECT_EQ(ctx->columnCount, 2);
    t.CloseContext(&ctx);
}

TEST_F(FakeHostSlots, TheSchemaSlotDescribesColumnsWithoutOffsets)
{
    host.Script("SELECT * FROM T", ResultSet({Num("Id"), Text("Name", 40)}).Row({1, "x"}));
    DBContext* ctx = nullptr;
    EXPECT_EQ(t.GetTableSchema("SELECT * FROM T", &ctx), 0);
    ASSERT_EQ(ctx->columnCount, 2);
    EXPECT_STREQ(ctx->columns[1].name, "Name");
    EXPECT_EQ(ctx->columns[1].type, BRIDGE_COLUMN_CHARACTER);
    // The schema slot leaves offsets and lengths at 0 even for a column declared 40 wide, and
    // gives no row.
    EXPECT_EQ(ctx->columns[1].offset, 0);
    EXPECT_EQ(ctx->columns[1].length, 0);
    EXPECT_EQ(ctx->row, nullptr);
    t.CloseContext(&ctx);
}

TEST_F(FakeHostSlots, OneViewIsOpenAtATime)
{
    host.Script("a", ResultSet({Num("x")}).Row({1}).Row({2}));
    host.Script("b", ResultSet({Num("y")}).Row({7}));
    DBContext* first = nullptr;
    DBContext* second = nullptr;
    t.Open("a", &first);
    // Opening "b" replaces the view of "a", while first's context stays allocated.
    t.Open("b", &second);
    // The first command's view is gone: its next row comes from the view of "b".
    t.MoveNext(&first);
    EXPECT_EQ(first->row, nullptr);
    // Releasing any context ends the view.
    t.CloseContext(&first);
    // Closing first ends the shared view even though second is still held; second is still closed
    // to free its context.
    EXPECT_FALSE(host.ViewOpen());
    t.CloseContext(&second);
}

TEST_F(FakeHostSlots, RecordsTheSqlOfSlotsZeroFiveAndSix)
{
    DBContext* ctx = nullptr;
    t.Open("select 1", &ctx);
    t.GetTableSchema("SELECT * FROM T", &ctx);
    t.ExecuteSQL("delete from T");
    t.CloseContext(&ctx);
    // With no slot given, Sql lists the statements of every recording slot in call order; with a
    // slot, only that slot's.
    EXPECT_THAT(host.Sql(), ElementsAre("select 1", "SELECT * FROM T", "delete from T"));
    EXPECT_THAT(host.Sql(slot::ExecuteSQL), ElementsAre("delete from T"));
}

TEST_F(FakeHostSlots, ScriptsQueuesAndPatterns)
{
    // Both patterns match "FROM M1_Account", and the later one wins, so the order of
    // ScriptMatching calls matters.
    host.ScriptMatching("FROM M1_", ResultSet({Num("p")}).Row({1}));
    host.ScriptMatching("FROM M1_Account", ResultSet({Num("q")}).Row({2}));
    host.Script("SELECT 1 FROM M1_Account", ResultSet({Num("e")}).Row({3}));
    // A queued result answers the next open whatever its SQL, and the failure code comes back with
    // a null context.
    host.Queue(ResultSet::Failure(-5));
    DBContext* ctx = nullptr;
    EXPECT_EQ(t.Open("anything", &ctx), -5);        // queued first
    EXPECT_EQ(ctx, nullptr);
    t.Open("SELECT 1 FROM M1_Account", &ctx);
    EXPECT_STREQ(ctx->columns[0].name, "e");        // exact before patterns
    t.Open("SELECT 2 FROM M1_Account", &ctx);
    EXPECT_STREQ(ctx->columns[0].name, "q");        // the later pattern
    t.Open("SELECT 2 FROM M1_Driver", &ctx);
    EXPECT_STREQ(ctx->columns[0].name, "p");
    // Unscripted SQL opens as an empty result: no columns and no row.
    t.Open("unscripted", &ctx);
    EXPECT_EQ(ctx->columnCount, 0);
    EXPECT_EQ(ctx->row, nullptr);
    t.CloseContext(&ctx);
    // Row checks each cell against its column's kind and the number of cells against the number of
    // columns.
    EXPECT_THROW(ResultSet({Num("n")}).Row({"text"}), std::invalid_argument);
    EXPECT_THROW(ResultSet({Num("n")}).Row({1, 2}), std::invalid_argument);
}

TEST_F(FakeHostSlots, InjectedFailuresReleaseWhatTheHostReleases)
{
    host.Script("q", ResultSet({Num("x")}).Row({1}).Row({2}));
    DBContext* ctx = nullptr;
    t.Open("q", &ctx);
    // FailNext affects only the next MoveNext. Like a real failure it frees the context, so the
    // host holds none.
    host.FailNext(slot::MoveNext, -1);
    EXPECT_EQ(t.MoveNext(&ctx), -1);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(host.LiveContexts(), 0u);
    // FailAlways holds for every later call until ClearFailures.
    host.FailAlways(slot::ExecuteSQL, 3260);
    EXPECT_EQ(t.ExecuteSQL("a"), 3260);
    EXPECT_EQ(t.ExecuteSQL("b"), 3260);
    host.ClearFailures();
    EXPECT_EQ(t.ExecuteSQL("c"), 0);
    // Calls made while failing count too: "a", "b" and "c" make 3.
    EXPECT_EQ(host.Calls(slot::ExecuteSQL), 3);
}

// A code passed to GetErrorInfo, with the kind and source the host is expected to report.
struct KindCase {
    int code;
    int64_t kind;
    int16_t source;
};

class ErrorInfoKinds : public FakeHostSlots, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ErrorInfoKinds, FollowTheHostTable)
{
    BRIXErrInfo info{};
    host.Table().GetErrorInfo(GetParam().code, &info);
    EXPECT_EQ(info.kind, GetParam().kind);
    EXPECT_EQ(info.source, GetParam().source);
}

// Every negative code, the 0x8... values cast to int and -1 alike, expects source 2, and the
// others expect 1. 12345, 0 and -1 all expect kind 3262.
INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorInfoKinds,
    ::testing::Values(KindCase{1, 3260, 1}, KindCase{3260, 3260, 1},
                      KindCase{static_cast<int>(0x80000803), 3260, 2}, KindCase{2, 3016, 1},
                      KindCase{static_cast<int>(0x8012B803), 3257, 2},
                      KindCase{4323400, 3258, 1}, KindCase{4323431, 3258, 1},
                      KindCase{static_cast<int>(0x8041F898), 3258, 2},
                      KindCase{static_cast<int>(0x80001023), 3259, 2},
                      KindCase{static_cast<int>(0x8000100C), 3259, 2},
                      KindCase{static_cast<int>(0x80001020), 3262, 2}, KindCase{4102, 3259, 1},
                      KindCase{12345, 3262, 1}, KindCase{0, 3262, 1}, KindCase{-1, 3262, 2}));

TEST_F(FakeHostSlots, ErrorInfoCarriesTheHostText)
{
    host.SetErrorText(7, "ERROR: table not found");
    BRIXErrInfo info{};
    t.GetErrorInfo(7, &info);
    EXPECT_STREQ(info.text, "ERROR: table not found");
    t.GetErrorInfo(8, &info);
    // Without a text set for the code, the host reports "host code" followed by the number.
    EXPECT_STREQ(info.text, "host code 8");
}

TEST_F(FakeHostSlots, FilesLiveInMemory)
{
    __FILE* file = nullptr;
    // "a+" appends, so reopening keeps "ab\r\n" and adds "c".
    EXPECT_EQ(t.CreateFile("trace.txt", "a+", &file), 0);
    ASSERT_NE(file, nullptr);
    t.Write("a", &file);
    // LineWrite ends its text with CR LF.
    t.LineWrite("b", &file);
    EXPECT_EQ(t.CloseFile(&file), 0);
    t.CreateFile("trace.txt", "a+", &file);
    t.Write("c", &file);
    t.CloseFile(&file);
    EXPECT_EQ(host.File("trace.txt"), "ab\r\nc");
    EXPECT_EQ(t.FileExists("trace.txt"), 1);
    EXPECT_EQ(t.FileExists("other.txt"), 0);

    // "w" truncates the stored file to empty.
    t.CreateFile("trace.txt", "w", &file);
    t.CloseFile(&file);
    EXPECT_EQ(host.File("trace.txt"), "");
    EXPECT_EQ(t.DeleteFile("trace.txt"), 0);
    // A second delete finds nothing and returns kFileNotFound.
    EXPECT_EQ(t.DeleteFile("trace.txt"), kFileNotFound);
}

TEST_F(FakeHostSlots, AFailedOpenIsANullHandle)
{
    // Modes outside those accepted, here an upper-case "A+", "x" and an empty one, still return 0
    // but give a null handle.
    for (const char* mode : {"A+", "x", ""}) {
        // The handle starts non-null, so a null afterwards shows that the call wrote it.
        __FILE* file = reinterpret_cast<__FILE*>(&file);
        EXPECT_EQ(t.CreateFile("f", mode, &file), 0) << mode;
        EXPECT_EQ(file, nullptr) << mode;
    }
    __FILE* file = nullptr;
    EXPECT_EQ(t.CreateFile("missing", "r", &file), 0);
    EXPECT_EQ(file, nullptr);
    // Writing to a null handle returns 0 and logs a fatal-error line instead of failing.
    EXPECT_EQ(t.Write("x", &file), 0);
    EXPECT_EQ(host.Log().back().text, "Fatal error: null file handler returned in Write routine");

    host.FailNext(slot::TempFileCreate, 4105);
    EXPECT_EQ(t.TempFileCreate("tmp/x", &file), 4105);
    EXPECT_EQ(file, nullptr);
    // An injected failure logs two lines: the open message, then the text for the code.
    EXPECT_THAT(host.LogTexts(slot::TempFileCreate),
                ElementsAre("could not open file tmp/x in TempFileCreate", "host code 4105"));
}

TEST_F(FakeHostSlots, LogLinesAreCaptured)
{
    // The format is applied, so the "%" inside the argument is printed as it stands.
    t.LogText("%s", "100% done");
    // A catalogued message logs an empty text but keeps its catalogue and message numbers.
    t.LogNonFormatMessage(806, 3327);
    t.WriteMessageToLog(3, L"text", 4);
    t.WriteMessageToLog(5, L"hidden", 6);
    t.WriteMessageToLog(0, L"plain", 5);
    // The first argument 3 gives six leading blanks and 0 gives none, while the call with 5 adds
    // no line.
    EXPECT_THAT(host.LogTexts(), ElementsAre("100% done", "", "      text", "plain"));
    EXPECT_EQ(host.Log()[1].catalogue, 806);
    EXPECT_EQ(host.Log()[1].message, 3327);
}

TEST_F(FakeHostSlots, MessagesAndTranscoding)
{
    host.SetMessage(3066, L"Größe %s");
    wchar_t buffer[5];
    int capacity = 5;
    // Five wide characters hold four characters plus the terminator, and the capacity is left at
    // 5.
    t.GetMessageWide(3066, buffer, &capacity);
    EXPECT_STREQ(buffer, L"Größ");
    EXPECT_EQ(capacity, 5);
    int length = 0;
    EXPECT_STREQ(t.GetMessage(3066, &length), "Größe %s");
    // "Größe %s" has 8 characters, and ö and ß take 2 UTF-8 bytes each, so 10 bytes.
    EXPECT_EQ(length, 10);

    char narrow[8];
    int room = 8;
    t.ConvertStringToNarrow(L"Größe", 5, narrow, &room);
    EXPECT_STREQ(narrow, "Größe");
    // "Größe" is 7 UTF-8 bytes. room comes back as the bytes written, without the terminator.
    EXPECT_EQ(room, 7);
    room = 4;   // 3 bytes of whole characters fit
    t.ConvertStringToNarrow(L"Größe", 5, narrow, &room);
    EXPECT_STREQ(narrow, "Gr");

    wchar_t wide[8];
    int chars = 8;
    t.ConvertStringToWide("Größe", 7, wide, &chars);
    EXPECT_STREQ(wide, L"Größe");
    // Three wide characters leave room for two characters and the terminator.
    chars = 3;
    t.ConvertStringToWide("Größe", 7, wide, &chars);
    EXPECT_STREQ(wide, L"Gr");
    chars = 8;
    // 0xff is not valid UTF-8: conversion stops before it and logs message 88 of catalogue 807.
    t.ConvertStringToWide("a\xff", 2, wide, &chars);
    EXPECT_STREQ(wide, L"a");
    EXPECT_EQ(host.Log().back().message, 88);
    EXPECT_EQ(host.Log().back().catalogue, 807);

    // An empty string counts as alphabetic.
    EXPECT_EQ(t.IsAlphaString("", 0), 1);
    EXPECT_EQ(t.IsAlphaString("abc", 3), 1);
    EXPECT_EQ(t.IsAlphaString("ab1", 3), 0);
}

TEST_F(FakeHostSlots, FixedAnswers)
{
    EXPECT_EQ(t.IsBenchMarkingNeeded(), 0);
    EXPECT_EQ(t.DoBCP("a", "b"), 0);
    EXPECT_EQ(t.MoveLast(nullptr), 0);
    host.SetDatabaseType(2);
    EXPECT_EQ(t.GetDatabaseType(), 2);
    char name[32];
    t.GetLibName(name);
    EXPECT_STREQ(name, "foo");
    EXPECT_EQ(t.GetTempFilePath(1), nullptr);
    CommandData request{};
    std::strcpy(request.traceFile, "trace.log");
    std::strcpy(request.tempPath2, "/tmp/two/");
    // Once a request is set, slot 2 answers from its fields, while slot 4 stays null.
    host.SetCurrentRequest(&request);
    EXPECT_STREQ(t.GetBenchmarkDataPath(2), "trace.log");
    EXPECT_STREQ(t.GetTempFilePath(2), "/tmp/two/");
    EXPECT_EQ(t.GetBenchmarkDataPath(4), nullptr);
}

TEST_F(FakeHostSlots, TheSolverAnswersMinusNinetyNineUntilLoaded)
{
    // Before a solver is set, the solve slot answers -99.
    EXPECT_EQ(t.SimulEqnSolve(1e-12, 1000, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr),
              -99);
    host.SetSolverLoadable(false);
    EXPECT_EQ(t.LoadSimulEqnPackage(), 0);
    host.SetSolverLoadable(true);
    EXPECT_EQ(t.LoadSimulEqnPackage(), 1);
    // This solver copies the right-hand side into the solution, so 4.0 comes back.
    host.SetSolver([](double, int, int rows, int, const double*, const int*, const int*,
                      const double* rhs, double* solution, int*, double*) {
        for (int i = 0; i < rows; ++i)
            solution[i] = rhs[i];
        return 0;
    });
    const double rhs[] = {4.0};
    double solution[] = {0.0};
    EXPECT_EQ(t.SimulEqnSolve(1e-12, 1000, 1, 1, nullptr, nullptr, nullptr, rhs, solution,
                              nullptr, nullptr),
              0);
    EXPECT_EQ(solution[0], 4.0);
}

class FakeHostStaging : public FakeHostSlots {
protected:
    void SetUp() override
    {
        // Name holds 4 characters, so longer text is cut to 4.
        host.DefineTable("T", {Num("Id"), Text("Name", 4), Num("Qty")});
    }
};

TEST_F(FakeHostStaging, SplitsTextRowsIntoColumns)
{
    DBContext* ctx = nullptr;
    ASSERT_EQ(t.OpenTableForBI("T", &ctx), 0);
    t.InsertDSRow(L"1|~abc|~2.5");
    t.InsertDSRow(L"2|~|~");             // empty fields: missing number, blank text
    t.InsertDSRow(L"3|~abcdef");         // fewer fields: the rest stay zero bytes
    // An empty first field gives a missing Id, and "1e+300" parses to 1e300.
    t.InsertDSRow(L"|~x|~1e+300");
    // Every row stays in batch 1 until a commit opens the next.
    ASSERT_EQ(host.Batches().size(), 1u);
    const BulkBatch& batch = host.Batches()[0];
    EXPECT_EQ(batch.number, 1);
    ASSERT_EQ(batch.rows.size(), 4u);
    EXPECT_THAT(batch.rows[0], ElementsAre(Cell(1), Cell("abc"), Cell(2.5)));
    EXPECT_THAT(batch.rows[1], ElementsAre(Cell(2), Cell(""), Cell::Missing()));
    // "abcdef" is cut to "abcd", and the absent Qty reads as 0.0, not as missing.
    EXPECT_THAT(batch.rows[2], ElementsAre(Cell(3), Cell("abcd"), Cell(0.0)));
    EXPECT_THAT(batch.rows[3], ElementsAre(Cell::Missing(), Cell("x"), Cell(1e300)));
    // Each batch also keeps the raw text of every row as it was sent.
    EXPECT_EQ(batch.textRows[1], L"2|~|~");
}

TEST_F(FakeHostStaging, NumberRowsTurnTheNullMeasureIntoMissing)
{
    // Given no context pointer, the table still opens for staging.
    t.OpenTableForBI("T", nullptr);
    double values[] = {1.0, 0.0, BRIDGE_NULL_MEASURE};
    // Doubles map to the columns in order: 1.0 to Id, 0.0 to Name, and the null measure to Qty as
    // missing.
    t.InsertDblDSRow(values);
    EXPECT_THAT(host.Batches()[0].rows[0], ElementsAre(Cell(1), Cell(0.0), Cell::Missing()));
}

TEST_F(FakeHostStaging, CommitsBatchByBatch)
{
    t.OpenTableForBI("T", nullptr);
    t.InsertDSRow(L"1|~a|~2");
    EXPECT_EQ(t.CommitToDS(5, "T", 0), 0);   // inserts and opens batch 2
    EXPECT_EQ(t.CommitToDS(5, "T", 0), 0);   // empty: nothing inserted, batch 3 opened
    t.InsertDSRow(L"2|~b|~3");
    EXPECT_EQ(t.CommitToDS(1, "T", 1), 0);   // the last batch
    ASSERT_EQ(host.Batches().size(), 3u);
    EXPECT_TRUE(host.Batches()[0].inserted);
    // Each batch records the database type of the commit that ended it: 5 for batch 1, 1 for batch
    // 3.
    EXPECT_EQ(host.Batches()[0].dbType, 5);
    EXPECT_FALSE(host.Batches()[1].inserted);
    EXPECT_TRUE(host.Batches()[1].committed);
    EXPECT_EQ(host.Batches()[2].number, 3);
    EXPECT_EQ(host.Batches()[2].dbType, 1);
    EXPECT_EQ(t.CloseDataSet(1), 0);         // nothing open any more
}

TEST_F(FakeHostStaging, CloseDataSetEndsAnOpenBatch)
{
    t.OpenTableForBI("T", nullptr);
    EXPECT_EQ(t.CloseDataSet(1), 1);         // no commit has opened a further batch yet
    t.CommitToDS(5, "T", 0);
    EXPECT_EQ(t.CloseDataSet(1), 1);
    // The commit opened batch 2, and CloseDataSet is what ended it.
    EXPECT_TRUE(host.Batches()[1].closedByCloseDataSet);
}

TEST(FakeHostInstall, OneHostAtATime)
{
    FakeHost first;
    FakeHost second;
    first.Install();
    // Install throws std::logic_error while another host is installed, and after an Uninstall,
    // Current names the newly installed host.
    EXPECT_THROW(second.Install(), std::logic_error);
    first.Uninstall();
    second.Install();
    EXPECT_EQ(&FakeHost::Current(), &second);
}

} // namespace
} // namespace orvik::test
