// The loader's operations over the fake host: the benchmark scopes in the trace, failures that
// end a family, the base loader and the loader of models already in memory.
#include "engine/foundation/exceptions.h"
#include "engine/io/tests/load_fixture.h"
#include "testing/log_capture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace orvik::test;

// Returns the same tick on every read, so each scope measures 0.000 secs and each rate prints
// 0.000. That lets the expected trace be compared as exact text.
unsigned long StoppedClock() { return 1000; }

// Installs the stopped clock around each test. SetUp runs the base fixture first, so the fake host
// and the model exist before any loader call.
class LoadOperationTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        // The clock in force before is kept so that TearDown can put it back; without this, later
        // tests would keep reading the stopped clock.
        m_previous = SetBenchmarkClock(&StoppedClock);
    }
    void TearDown() override { SetBenchmarkClock(m_previous); }

    // Accounts 1 to n of module 1 for every account statement.
    void ScriptAccounts(int n)
    {
        ResultSet rows({Num("Id"), Num("ModuleId")});
        for (int id = 1; id <= n; ++id)
            rows.Row({id, 1});
        // The fake host answers any statement containing this text with these rows, so every
        // account statement of the family returns the same n accounts.
        host.ScriptMatching("FROM\tM12_AccountCenter A\n", rows);
    }

private:
    // Null until SetUp stores the clock that was set before.
    TickFunction m_previous = nullptr;
};

TEST_F(LoadOperationTest, FamilyScopesNamesCountsAndUnitsInTheTrace)
{
    ScriptAccounts(2);
    LogCapture log(LogCapture::WithScopeTrace);
    // With two scripted accounts, the Process Objects line reports count 2. The family scope wraps
    // the query scope and the processing scope, which are indented one level.
    CLoadModelFull(model).GetAccounts(Props({1111, 1064}));
    EXPECT_EQ(log.text,
              "\nAccount START\n"
              "    Query Database ellapsed time: 0.000 secs\n"
              "    Process Objects ellapsed time: 0.000 secs, count: 2 account, rate: 0.000 "
              "account/sec\n"
              "Account COMPLETED, ellapsed time: 0.000 secs\n");
}

TEST_F(LoadOperationTest, ScopesOfTheFamiliesAndOfTheDimensionStructures)
{
    // The two driver rows and the one level row give the counts 2 and 1 checked below. No rows are
    // scripted for module dimensions, which gives the scope without a count.
    host.ScriptMatching("FROM\tM12_Driver D", ResultSet({Num("Id")}).Row({50}).Row({51}));
    host.ScriptMatching("FROM\tM12_DimLevel", ResultSet({Num("DimensionId"), Num("LevelId"),
                                                         Text("Name")})
                                                  .Row({1001, 1, "Region"}));
    LogCapture log(LogCapture::WithScopeTrace);
    CLoadModelFull loader(model);
    loader.GetDrivers2();
    loader.GetDimLevels();
    loader.GetModuleDimensions();
    EXPECT_NE(log.text.find("\nDrivers START\n"), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("count: 2 Drivers,"), std::string::npos);
    EXPECT_NE(log.text.find("DimLevel ellapsed time: 0.000 secs, count: 1 Dimension Levels,"),
              std::string::npos);
    // A scope without rows shows no count.
    EXPECT_NE(log.text.find("ModuleDimension ellapsed time: 0.000 secs\n"), std::string::npos);
}

TEST_F(LoadOperationTest, AFailedStatementLeavesTheFamilyUnmarkedAndClosesTheScopes)
{
    ScriptAccounts(3);
    const auto list = Props({1111, 1064});
    CLoadModelFull loader(model);

    // The host's next Open fails, so the load stops before any row is read.
    host.FailNext(slot::Open, 3);
    EXPECT_THROW(loader.GetAccounts(list), CZELTProcException);
    // A failed load does not mark the family loaded and leaves no scope open in the global log, so
    // a later call starts clean.
    EXPECT_FALSE(model.m_oState.IsLoaded(eItemAccount, ePropId));
    EXPECT_TRUE(g_log.Scopes().empty());
    EXPECT_TRUE(model.m_mapAccounts.empty());

    // A fetch failing after the first row: that row stays in the model.
    host.FailNext(slot::MoveNext, 3);
    EXPECT_THROW(loader.GetAccounts(list), CZELTProcException);
    EXPECT_FALSE(model.m_oState.AccountsLoaded(list));
    EXPECT_TRUE(g_log.Scopes().empty());
    EXPECT_EQ(model.m_mapAccounts.size(), 1u);

    // With no failure queued, the same loader completes: all three accounts are present and the
    // list is marked loaded, so the earlier failures left nothing that blocks a retry.
    loader.GetAccounts(list);
    EXPECT_TRUE(model.m_oState.AccountsLoaded(list));
    EXPECT_EQ(model.m_mapAccounts.size(), 3u);
}

TEST_F(LoadOperationTest, TooManyMemberPairsLeaveTheFamilyUnmarked)
{
    ResultSet dimensions({Num("Id")});
    ResultSet rows({Num("Id")});
    std::vector<Cell> row{7};
    // Each of the 129 dimensions adds a Dim column and an IsSystemDim column, one pair more than
    // the 128 that the converter accepts.
    for (int i = 0; i < 129; ++i) {
        dimensions.Row({2000 + i});
        rows.columns.push_back(Num("Dim" + std::to_string(2000 + i)));
        rows.columns.push_back(Num("IsSystemDim" + std::to_string(2000 + i)));
        row.emplace_back(5);
        row.emplace_back(0);
    }
    host.ScriptMatching("FROM\tM12_Dimension DIM", dimensions);
    host.ScriptMatching("FROM\tM12_AccountCenter A\n", rows.Row(row));
    const auto list = Props({1111, 1167});
    // The converter's error reaches the caller of GetAccounts as std::out_of_range.
    EXPECT_THROW(CLoadModelFull(model).GetAccounts(list), std::out_of_range);
    EXPECT_FALSE(model.m_oState.IsLoaded(eItemAccount, ePropId));
    EXPECT_TRUE(g_log.Scopes().empty());
}

TEST_F(LoadOperationTest, NamesOfAModuleWithoutABitReadNothing)
{
    CLoadModelFull loader(model);
    // Module values below 0, or from 64 up, have no bit in the 64-bit masks, so neither call sends
    // a statement or sets a bit.
    for (EModule module : {EModule(-1), EModule(64), EModule(200)}) {
        loader.GetAccountNames(module);
        loader.GetAccountRefs(module);
    }
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(model.m_oState.m_nNamesLoaded, 0u);
    EXPECT_EQ(model.m_oState.m_nRefsLoaded, 0u);
    // Module 63 is the highest module with a bit: one statement is sent and the top bit of the
    // names mask is set.
    loader.GetAccountNames(EModule(63));
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(model.m_oState.m_nNamesLoaded, uint64_t(1) << 63);
}

TEST_F(LoadOperationTest, TheBaseLoaderReadsCyclesAndLevelsOnly)
{
    host.ScriptMatching("FROM\tM12_Cycle", ResultSet({Num("Id"), Num("ItemId")}).Row({1, 7}));
    host.ScriptMatching("FROM\tM12_DimLevel", ResultSet({Num("DimensionId"), Num("LevelId"),
                                                         Text("Name")})
                                                  .Row({1001, 1, "Region"})
                                                  .Row({1001, 2, "District"})
                                                  .Row({1002, 1, "Stage"}));
    // Every estimate is 0 and the stage dimension id is -1. The loads below, other than cycles and
    // levels, send nothing.
    CLoadAssertion loader(model);
    EXPECT_EQ(loader.GetStageDimensionId(), -1);
    EXPECT_EQ(loader.EstimateNumberOfAccounts() + loader.EstimateNumberOfAssignments() +
                  loader.EstimateNumberOfIBOCs() + loader.EstimateNumberOfXBOCs() +
                  loader.EstimateNumberOfExternalUnits() + loader.EstimateNumberOfEnteredCEs(),
              0);
    loader.GetAccounts(Props({1111}));
    loader.GetDrivers2();
    loader.GetAttriAssoc(eItemAttribute);
    loader.GetAccountNames(eModuleResource);
    loader.GetSystemDimMembers();
    EXPECT_TRUE(Sent().empty());

    loader.GetCycles(Props({1111, 1057}));
    // The second call for the same list sends nothing, so there is one statement in total. Its row
    // lands as cycle 1 holding 7.
    loader.GetCycles(Props({1111, 1057}));
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(model.m_mapCycles.at(1), (CycleSet{7}));

    // Every call appends the levels again, each dimension's behind an "All" level.
    loader.GetDimLevels();
    loader.GetDimLevels();
    const CDimension& region = model.m_mapDimensions.at(1001);
    // Each of the two calls adds All, Region and District, so dimension 1001 holds 6 levels with
    // All at positions 0 and 3. Dimension 1002 gets All and Stage twice, which makes 4.
    ASSERT_EQ(region.LevelCount(), 6u);
    EXPECT_STREQ(region.Level(0).Name(), L"All");
    EXPECT_EQ(region.Level(0).Id(), 0);
    EXPECT_STREQ(region.Level(2).Name(), L"District");
    EXPECT_STREQ(region.Level(3).Name(), L"All");
    EXPECT_EQ(region.Id(), -1);   // a placeholder: the dimension itself was never read
    EXPECT_EQ(model.m_mapDimensions.at(1002).LevelCount(), 4u);
}

TEST_F(LoadOperationTest, CubeAttributesComeFromTheCommandSorted)
{
    CXML record;
    record.m_vecNumericAttrIds = {9, 3, 7};
    // The command's record carries the numeric attribute ids 9, 3 and 7. GetAttributeListForCubes
    // copies them into the model sorted, without asking the host.
    const CCommandContext command(record, L"Contribution", nullptr);
    model.m_oContext = command;
    CLoadModelFull(model).GetAttributeListForCubes();
    EXPECT_EQ(model.m_vecCubeAttributes, (std::vector<long>{3, 7, 9}));
    EXPECT_TRUE(Sent().empty());
}

} // namespace
