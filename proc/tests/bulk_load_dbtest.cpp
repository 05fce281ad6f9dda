// Staged bulk loads into MariaDB through the callback table: batches of the engine's size, every
// row landing once, the staging data sets numbered without reuse and dropped after their insert,
// NULL for empty fields, a failed batch rolled back, the Oracle form, and no password in the log
// or in the data sets the job's end writes out.
#include "proc/bulk_load.h"
#include "proc/tests/proc_db_fixture.h"
#include "testing/temp_folder.h"

#include <gmock/gmock.h>

#include <filesystem>

#include <string>
#include <vector>

namespace proc {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using orvik::testing::TextRows;

constexpr int kMySql = 5;
constexpr int kOracle = 1;
constexpr int16_t kLast = 1;
constexpr int16_t kMore = 0;

class BulkLoad : public ProcDbTest {
protected:
    explicit BulkLoad(orvik::host::HostConfig config = Config()) : ProcDbTest(std::move(config)) {}

    void SetUp() override
    {
        ProcDbTest::SetUp();
        Direct("DROP TABLE IF EXISTS T_Staged");
        Direct("CREATE TABLE T_Staged (Id INT NOT NULL PRIMARY KEY, Amount DOUBLE NULL, Label VARCHAR(20) NULL, "
               "Note VARCHAR(20) NULL)");
    }
    void TearDown() override
    {
        ProcDbTest::TearDown();
        Direct("DROP TABLE IF EXISTS T_Staged");
    }

    // The staging data sets left in WORK.
    std::vector<std::string> StagedMembers()
    {
        std::vector<std::string> staged;
        for (const std::string& name : host.WorkLibrary().Names()) {
            if (name.rfind("BULKLOAD_", 0) == 0)
                staged.push_back(name);
        }
        return staged;
    }

    static std::wstring Row(int id) { return std::to_wstring(id) + L"|~" + std::to_wstring(id) + L".5|~L|~"; }
};

TEST_F(BulkLoad, BatchesOfTheEnginesSizeLandEveryRowOnce)
{
    constexpr int kRows = 250000;
    constexpr int kBatch = 100000;
    const int before = nBulk;
    DBContext* ctx = nullptr;
    ASSERT_EQ(t.OpenTableForBI("T_Staged", &ctx), 0);
    EXPECT_EQ(ctx, nullptr); // none is created
    for (int id = 1; id <= kRows; ++id) {
        if (id > 1 && (id - 1) % kBatch == 0) {
            ASSERT_EQ(t.CommitToDS(kMySql, "T_Staged", kMore), 0);
        }
        ASSERT_EQ(t.InsertDSRow(Row(id).c_str()), 0);
    }
    ASSERT_EQ(t.CommitToDS(kMySql, "T_Staged", kLast), 0);
    EXPECT_EQ(Rows("SELECT COUNT(*), COUNT(DISTINCT Id), MIN(Id), MAX(Id), SUM(Amount) FROM T_Staged"),
              (TextRows{{"250000", "250000", "1", "250000", "31250250000"}}));
    EXPECT_EQ(nBulk, before + 3);
    EXPECT_THAT(StagedMembers(), ::testing::IsEmpty());
    EXPECT_EQ(bOpenForBatchInsert, 1);
}

TEST_F(BulkLoad, EmptyAndMissingFieldsAreNull)
{
    ASSERT_EQ(t.OpenTableForBI("T_Staged", nullptr), 0);
    EXPECT_EQ(t.InsertDSRow(L"1|~|~|~"), 0);
    EXPECT_EQ(t.InsertDSRow(L"2|~3.25|~   |~x"), 0);
    EXPECT_EQ(t.InsertDSRow(L"3|~-1|~it's|~"), 0);
    double numbers[] = {4, BRIDGE_NULL_MEASURE, 5, BRIDGE_NULL_MEASURE};
    EXPECT_EQ(t.InsertDblDSRow(numbers), 0);
    ASSERT_EQ(t.CommitToDS(kMySql, "T_Staged", kLast), 0);
    EXPECT_EQ(Rows("SELECT Id, Amount, Label, Note, Label IS NULL, Note IS NULL FROM T_Staged ORDER BY Id"),
              (TextRows{{"1", "NULL", "", "", "1", "1"},
                        {"2", "3.25", "", "x", "1", "0"},
                        {"3", "-1", "it's", "", "0", "1"},
                        {"4", "NULL", "5", "", "0", "1"}}));
}

TEST_F(BulkLoad, AFailedBatchIsRolledBackAndReturnsItsCode)
{
    ASSERT_EQ(t.OpenTableForBI("T_Staged", nullptr), 0);
    EXPECT_EQ(t.InsertDSRow(L"1|~1|~a|~"), 0);
    EXPECT_EQ(t.InsertDSRow(L"2|~2|~b|~"), 0);
    EXPECT_EQ(t.InsertDSRow(L"1|~3|~again|~"), 0);
    const int code = t.CommitToDS(kMySql, "T_Staged", kLast);
    EXPECT_EQ(code, ORVIK_RC_DB_REJECTED);
    EXPECT_THAT(std::string(ErrorInfo(code).text), HasSubstr("Duplicate entry"));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM T_Staged"), (TextRows{{"0"}}));
    // The batch that did not reach its drop stays in WORK.
    EXPECT_EQ(StagedMembers().size(), 1u);
    // The next bulk load starts a new data set.
    ASSERT_EQ(t.OpenTableForBI("T_Staged", nullptr), 0);
    EXPECT_EQ(t.InsertDSRow(L"9|~9|~c|~"), 0);
    EXPECT_EQ(t.CommitToDS(kMySql, "T_Staged", kLast), 0);
    EXPECT_EQ(Rows("SELECT Id FROM T_Staged"), (TextRows{{"9"}}));
}

TEST_F(BulkLoad, TheOracleFormUsesTheDataSourceOfItsPath)
{
    ASSERT_EQ(t.OpenTableForBI("T_Staged", nullptr), 0);
    EXPECT_EQ(t.InsertDSRow(L"5|~0.5|~ora|~"), 0);
    EXPECT_EQ(t.CommitToDS(kOracle, "T_Staged", kLast), 0);
    EXPECT_EQ(Rows("SELECT Id, Label FROM T_Staged"), (TextRows{{"5", "ora"}}));
    EXPECT_THAT(StagedMembers(), ::testing::IsEmpty());
}

TEST_F(BulkLoad, ClosingAnOpenBatchInsertsNothing)
{
    ASSERT_EQ(t.OpenTableForBI("T_Staged", nullptr), 0);
    EXPECT_EQ(t.InsertDSRow(L"1|~1|~a|~"), 0);
    ASSERT_EQ(t.CommitToDS(kMySql, "T_Staged", kMore), 0);
    // The engine ends with no rows for the next batch: slot 45 closes it.
    EXPECT_EQ(t.CloseDataSet(1), 1);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(host.WorkLibrary().OpenHandles(), 0u);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM T_Staged"), (TextRows{{"1"}}));
}

// A job's end writes WORK out: the password of the login must be in none of it.
class BulkLoadWithDump : public BulkLoad {
protected:
    static orvik::host::HostConfig DumpConfig()
    {
        orvik::host::HostConfig config = Config();
        config.dumpWorkDir = folder->Path();
        return config;
    }
    BulkLoadWithDump() : BulkLoad(DumpConfig()) {}

    static inline std::unique_ptr<orvik::test::TempFolder> folder = std::make_unique<orvik::test::TempFolder>();
};

TEST_F(BulkLoadWithDump, ThePasswordIsInNoLogOrDump)
{
    const orvik::testing::DatabaseSettings& db = Settings();
    session->SetLogin(db.loginDsn, db.loginUser, db.loginPassword);
    ASSERT_EQ(t.OpenTableForBI("T_Staged", nullptr), 0);
    EXPECT_EQ(t.InsertDSRow(L"1|~1|~a|~"), 0);
    ASSERT_EQ(t.CommitToDS(kMySql, "T_Staged", kLast), 0);
    EXPECT_TRUE(Logged("SQL query is 3="));
    EXPECT_TRUE(Logged("pwd=********;"));
    // A failing batch stays in WORK and goes into the dump.
    ASSERT_EQ(t.OpenTableForBI("T_Staged", nullptr), 0);
    EXPECT_EQ(t.InsertDSRow((L"1|~2|~" + std::wstring(db.loginUser.begin(), db.loginUser.end()) + L"|~").c_str()), 0);
    EXPECT_EQ(t.CommitToDS(kMySql, "T_Staged", kLast), ORVIK_RC_DB_REJECTED);
    EXPECT_EQ(Run("%put end;"), orvik::host::kExitOk);
    std::string dumped;
    for (const auto& entry : std::filesystem::directory_iterator(folder->Path()))
        dumped += orvik::test::TempFolder::Read(entry.path());
    EXPECT_THAT(dumped, HasSubstr(db.loginUser));
    EXPECT_THAT(dumped, Not(HasSubstr(db.loginPassword)));
    EXPECT_THAT(LogText(), Not(HasSubstr(db.loginPassword)));
}

} // namespace
} // namespace proc
