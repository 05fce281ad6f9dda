// The callback table's host side without a database: the error kinds of slot 44, the request
// paths of slots 21 and 22, the fixed answers, the engine's memory pool, the login slots, and
// the staging of bulk rows into a data set shaped like a table (its shape given here by a data
// set standing in for the staging view).
#include "proc/bulk_load.h"
#include "proc/callback_table.h"
#include "proc/frame.h"
#include "proc/pass_through.h"
#include "testing/orvik_host.h"
#include "testing/proc_session.h"

#include <gmock/gmock.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace proc {
namespace {

using ::testing::ElementsAre;

class CallbackTable : public orvik::test::OrvikHostTest {
protected:
    void SetUp() override
    {
        OrvikHostTest::SetUp();
        session = std::make_unique<orvik::test::ProcSession>("orvik", "analyst", "Pw-Marker-1");
    }
    void TearDown() override { session.reset(); }

    const BridgeCallbackTable& t = proc::CallbackTable();
    std::unique_ptr<orvik::test::ProcSession> session;
};

TEST_F(CallbackTable, ErrorInfoMapsCodesToKindsAndSources)
{
    struct Case {
        int code;
        int64_t kind;
        int16_t source;
    };
    const Case cases[] = {
        {1, 3260, 1},
        {3260, 3260, 1},
        {static_cast<int>(0x80000803), 3260, 2},
        {2, 3016, 1},
        {static_cast<int>(0x8012B803), 3257, 2},
        {4323431, 3258, 1},
        {static_cast<int>(0x8041F898), 3258, 2},
        {static_cast<int>(0x80001023), 3259, 2},
        {static_cast<int>(0x8000100C), 3259, 2},
        {static_cast<int>(0x80001020), 3262, 2}, // between two ranges
        {4102, 3259, 1},
        {12345, 3262, 1},
        {0, 3262, 1},
        {ORVIK_RC_DB_REJECTED, 3262, 1},
    };
    for (const Case& c : cases) {
        BRIXErrInfo info{};
        t.GetErrorInfo(c.code, &info);
        EXPECT_EQ(info.kind, c.kind) << c.code;
        EXPECT_EQ(info.source, c.source) << c.code;
        EXPECT_EQ(GetCPPErrCodeFromRC(c.code), c.kind) << c.code;
    }
    BRIXErrInfo info{};
    t.GetErrorInfo(ORVIK_RC_NOT_FOUND, &info);
    EXPECT_STREQ(info.text, host.CodeText(ORVIK_RC_NOT_FOUND).c_str());
}

TEST_F(CallbackTable, RequestPathsOnlyDuringARequest)
{
    EXPECT_EQ(t.GetBenchmarkDataPath(2), nullptr);
    EXPECT_EQ(t.GetTempFilePath(1), nullptr);
    CommandData request{};
    std::strcpy(request.traceFile, "/tmp/trace.txt");
    std::strcpy(request.benchmarkFile, "/tmp/bench.csv");
    std::strcpy(request.memoryStatsFile, "/tmp/mem.txt");
    std::strcpy(request.tempPath2, "/tmp/two/");
    request.parserFileDir = "/opt/orvik/misc/brixproczelt/";
    State()->currentRequest = &request;
    EXPECT_STREQ(t.GetBenchmarkDataPath(1), "/tmp/bench.csv");
    EXPECT_STREQ(t.GetBenchmarkDataPath(2), "/tmp/trace.txt");
    EXPECT_STREQ(t.GetBenchmarkDataPath(3), "/tmp/mem.txt");
    EXPECT_EQ(t.GetBenchmarkDataPath(4), nullptr);
    EXPECT_STREQ(t.GetTempFilePath(1), "");
    EXPECT_STREQ(t.GetTempFilePath(2), "/tmp/two/");
    EXPECT_STREQ(t.GetTempFilePath(3), "/opt/orvik/misc/brixproczelt/");
    EXPECT_EQ(t.GetTempFilePath(0), nullptr);
    State()->currentRequest = nullptr;
}

TEST_F(CallbackTable, FixedAnswersAndTheLogin)
{
    EXPECT_EQ(t.IsBenchMarkingNeeded(), 0);
    EXPECT_EQ(t.DoBCP("a", "b"), 0);
    EXPECT_EQ(t.MoveLast(nullptr), 0);
    char buffer[40];
    EXPECT_STREQ(t.GetLibName(buffer), "foo");
    EXPECT_STREQ(t.GetLoginId(buffer), "analyst");
    EXPECT_STREQ(t.GetPassword(buffer), "Pw-Marker-1");
    EXPECT_STREQ(t.GetDSN(buffer), "orvik");
    // A value that fills its 32-byte field comes out whole and terminated.
    std::memset(State()->userId, 'u', sizeof State()->userId);
    EXPECT_EQ(std::string(t.GetLoginId(buffer)), std::string(32, 'u'));
    State()->databaseType = 2;
    EXPECT_EQ(t.GetDatabaseType(), 2); // kept: no query
}

TEST_F(CallbackTable, EngineMemoryLivesInItsOwnPoolForTheStep)
{
    auto* block = static_cast<unsigned char*>(t.AllocMem(nullptr, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0] | block[63], 0);
    void* pool = g_memreb;
    ASSERT_NE(pool, nullptr);
    EXPECT_NE(pool, State()->pool);
    EXPECT_EQ(host.MemoryPools().LiveBlocks(static_cast<orvik::host::Pool*>(pool)), 1u);
    EXPECT_EQ(t.FreeMem(block), 0);
    EXPECT_EQ(host.MemoryPools().LiveBlocks(static_cast<orvik::host::Pool*>(pool)), 0u);
    t.AllocMem(nullptr, 8);
    // The step's end deletes the pool with what it holds; the next step makes a new one.
    ReleaseEngineMemory();
    EXPECT_FALSE(host.MemoryPools().IsLive(static_cast<orvik::host::Pool*>(pool)));
    EXPECT_EQ(g_memreb, nullptr);
    EXPECT_NE(t.AllocMem(nullptr, 8), nullptr);
}

TEST_F(CallbackTable, AGeneratedTextThatDoesNotFitItsFieldIsNotBuilt)
{
    char field[8] = "kept";
    EXPECT_FALSE(FitText(field, sizeof field, "test text", {Piece("abcd"), Piece("efgh")}));
    EXPECT_STREQ(field, "");
    EXPECT_TRUE(Logged("The test text would take 8 bytes, more than its field of 7; it is not submitted."));
    EXPECT_TRUE(FitText(field, sizeof field, "test text", {Piece("abc"), Piece("defg")}));
    EXPECT_STREQ(field, "abcdefg");
}

// ---- Staged rows ---------------------------------------------------------------------------------

constexpr char kWork[] = "WORK    ";

std::string Member(const std::string& name) { return name + std::string(32 - name.size(), ' '); }

class Staging : public CallbackTable {
protected:
    struct Var {
        const char* name;
        int32_t type;
        int32_t length;
    };

    // The staging view's shape, as a data set of no rows.
    void Shape(const std::vector<Var>& vars)
    {
        OrvikDataSetServices& ds = host.Block()->dataSet;
        void* out = nullptr;
        OrvikRecordDesc desc{};
        ASSERT_EQ(ds.xoopen(kWork, Member("testView").c_str(), ORVIK_OPEN_OUTPUT, &out, &desc), 0);
        void* defs = nullptr;
        ASSERT_EQ(ds.xvputi(out, static_cast<int32_t>(vars.size()), &defs), 0);
        int32_t offset = 0;
        for (const Var& v : vars) {
            ASSERT_EQ(ds.xvputd(defs, v.name, v.type, v.length, offset), 0);
            offset += v.length;
        }
        ASSERT_EQ(ds.xvpute(defs), 0);
        ds.xoclose(out);
        DBContext* none = nullptr;
        ASSERT_EQ(WriteDataSetSchema("M12_T", &none), 0);
    }

    // The staged rows, closed and read back: numbers as text ("." for the missing number),
    // texts as staged.
    std::vector<std::string> Staged()
    {
        const int batch = nBulk;
        EXPECT_EQ(CommitBulkDataToDS(), 0);
        const auto member = host.WorkLibrary().Find("BULKLOAD_" + std::to_string(batch));
        std::vector<std::string> rows;
        if (!member)
            return rows;
        for (size_t r = 0; r < member->rows.Rows(); ++r) {
            std::string row;
            for (size_t c = 0; c < member->variables.size(); ++c) {
                const auto& values = member->rows.Values(c);
                if (c)
                    row += "|";
                if (member->variables[c].type == ORVIK_VARIABLE_NUMBER) {
                    row += values.numbers[r] == BRIDGE_NULL_MEASURE ? "." : std::to_string(values.numbers[r]);
                } else {
                    row += values.length[r] < 0 ? "<null>" : values.bytes.substr(values.start[r], values.length[r]);
                }
            }
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(Staging, TextRowsSplitIntoTheColumns)
{
    Shape({{"Id", ORVIK_VARIABLE_NUMBER, 8}, {"Label", ORVIK_VARIABLE_TEXT, 5}, {"Amount", ORVIK_VARIABLE_NUMBER, 8}});
    const wchar_t* rows[] = {
        L"1|~abc|~2.5",
        L"2|~|~",          // an empty text is blank (NULL), an empty number missing
        L"|~x",            // fewer fields: the columns after the last stay zero bytes
        L"4|~abcdefgh|~7", // cut to the column's bytes
        L"5|~\u20ac\u20ac|~1e3", // two 3-byte characters in 5 bytes: the second does not fit
        L"zz|~ok|~ 8 ",    // not a number: missing
    };
    for (const wchar_t* row : rows)
        EXPECT_EQ(t.InsertDSRow(row), 0);
    EXPECT_THAT(Staged(), ElementsAre("1.000000|abc|2.500000", "2.000000|<null>|.", ".|x|0.000000",
                                      "4.000000|abcde|7.000000", "5.000000|\u20ac|1000.000000",
                                      ".|ok|8.000000"));
    EXPECT_TRUE(Logged("The request is not valid.")); // the number that was none
}

TEST_F(Staging, NumberRowsStageTheNullMeasureAsMissing)
{
    Shape({{"A", ORVIK_VARIABLE_NUMBER, 8}, {"B", ORVIK_VARIABLE_NUMBER, 8}, {"C", ORVIK_VARIABLE_TEXT, 8}});
    double row1[] = {1.25, BRIDGE_NULL_MEASURE, 3};
    double row2[] = {BRIDGE_NULL_MEASURE, -0.5, BRIDGE_NULL_MEASURE};
    EXPECT_EQ(t.InsertDblDSRow(row1), 0);
    EXPECT_EQ(t.InsertDblDSRow(row2), 0);
    EXPECT_THAT(Staged(), ElementsAre("1.250000|.|3", ".|-0.500000|<null>"));
}

TEST_F(Staging, RowsWithoutAnOpenBatchAreRefused)
{
    Shape({{"A", ORVIK_VARIABLE_NUMBER, 8}});
    EXPECT_EQ(CloseDataSet(), 1);
    EXPECT_EQ(t.InsertDSRow(L"1"), kRowNoMemory);
    double row[] = {1};
    EXPECT_EQ(t.InsertDblDSRow(row), kRowNoMemory);
    // An empty batch is not inserted: the commit reports success without a submission.
    EXPECT_EQ(t.CommitToDS(5, "M12_T", 1), 0);
    // A table name that may not enter SQL is refused before any text is built.
    EXPECT_EQ(t.CommitToDS(5, "M12_T; DROP TABLE x", 1), ORVIK_RC_NAME_REFUSED);
    EXPECT_EQ(t.OpenTableForBI("x y", nullptr), ORVIK_RC_NAME_REFUSED);
}

} // namespace
} // namespace proc
