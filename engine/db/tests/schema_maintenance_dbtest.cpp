// The statements that change tables, and the id allocator, on the private MariaDB server. Each
// test drops what it creates and restores what it changes.
#include "engine/db/explicit_query.h"
#include "engine/db/take_a_number.h"
#include "engine/db/tests/query_db_fixture.h"
#include "engine/foundation/exceptions.h"
#include "engine/model/stage_scheme.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using orvik::test::Rows;

// Fixture that runs on the real server; Clean runs both before and after each test, so a run that
// stopped midway leaves nothing that changes the next one.
class SchemaMaintenanceDbTest : public orvik::test::QueryDbTest {
protected:
    void SetUp() override
    {
        QueryDbTest::SetUp();
        // Cleaning before the test as well matters here: a contribution table left over from an
        // earlier run would send CreateTableContribution down its existing-table path and change
        // the columns the test compares.
        Clean();
    }
    void TearDown() override { Clean(); }

    void Clean()
    {
        // Drops the contribution tables and their Dim and Attr companions by name; IF EXISTS lets
        // this run when a table is already gone.
        for (const char* table : {"T_StageFacts", "T_StageFactsDim", "T_StageFactsAttr",
                                  "T_PathFacts", "T_PathFactsDim", "T_PathFactsAttr"})
            host.Run(std::string("DROP TABLE IF EXISTS ") + table);
        // Periods 5 and 6 hold only the association rows that SystemAssociationsOfThePeriodOnly
        // inserts, so this removes that test's leftovers.
        host.Run("DELETE FROM M12_AttributeAssociation WHERE PeriodId IN (5, 6)");
    }

    // The table's columns in their order, with their type.
    Rows Columns(const std::string& table)
    {
        // The table name is pasted into the literal as given, and the tests pass it in lower case.
        // IS_NULLABLE comes back as YES or NO, which is the third field of each expected row.
        return Direct("SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE FROM information_schema.columns "
                      "WHERE table_schema = SCHEMA() AND table_name = '" + table +
                      "' ORDER BY ORDINAL_POSITION");
    }

    // The columns of the table's unique indexes, in index order.
    Rows UniqueIndex(const std::string& table)
    {
        // NON_UNIQUE = 0 keeps only unique indexes. Sorting by SEQ_IN_INDEX gives the key order
        // inside each index, so a comparison also checks that order, not just which columns are
        // keys.
        return Direct("SELECT INDEX_NAME, COLUMN_NAME FROM information_schema.statistics WHERE "
                      "table_schema = SCHEMA() AND table_name = '" + table +
                      "' AND NON_UNIQUE = 0 ORDER BY INDEX_NAME, SEQ_IN_INDEX");
    }
};

// Creates the contribution table with both companions, widens it, then checks that a deletion
// clears one period and scenario pair in all three tables.
TEST_F(SchemaMaintenanceDbTest, ContributionTableCreatedWidenedAndClearedPerPair)
{
    // Both flags make the creation and deletion calls include the Dim and Attr companions. Without
    // eStageSrcDst the table gets no ModelId column; compare the path test.
    const EStageFlags both = eStageDimUsage | eStageAttrUsage;
    CExplicitQuery query;
    // Two stages and attribute 300 give Attribute300, Stage1 and Stage2 after the six measures.
    // Attribute columns come before stage columns.
    query.CreateTableContribution(model, 2, {300}, L"T_StageFacts", both);
    query.CreateTableContributionDim(model, L"T_StageFacts");
    query.CreateTableContributionAttr(model, L"T_StageFacts");
    EXPECT_TRUE(query.TableExists(model, L"T_StageFacts"));
    const Rows created = {
        {"PeriodId", "smallint(5)", "NO"},   {"ScenarioId", "smallint(5)", "NO"},
        {"Cost", "double", "YES"},           {"Revenue", "double", "YES"},
        {"OutputQuantity", "double", "YES"}, {"SoldQuantity", "double", "YES"},
        {"UserTotalDriverQuantity", "double", "YES"}, {"UserOutputQuantity", "double", "YES"},
        {"Attribute300", "double", "YES"},   {"Stage1", "int(10)", "YES"},
        {"Stage2", "int(10)", "YES"}};
    EXPECT_EQ(Columns("t_stagefacts"), created);

    // Several attributes (one repeated, one present) and several stages at once.
    query.CreateTableContribution(model, 4, {310, 300, 302, 310}, L"T_StageFacts", both);
    // Attribute 300 is already present and 310 is asked for twice, so only Attribute302 and
    // Attribute310 are added, and each appears once. The new columns go after the existing ones,
    // with attributes ahead of stages.
    Rows widened = created;
    widened.insert(widened.end(), {{"Attribute302", "double", "YES"}, {"Attribute310", "double", "YES"},
                                   {"Stage3", "int(10)", "YES"}, {"Stage4", "int(10)", "YES"}});
    EXPECT_EQ(Columns("t_stagefacts"), widened);
    // The highest StageN column is now Stage4, so the table reports 4.
    EXPECT_EQ(query.MaxStageDefined(model, L"T_StageFacts"), 4u);
    // Fewer stages and known attributes change nothing.
    query.CreateTableContribution(model, 1, {302}, L"T_StageFacts", both);
    EXPECT_EQ(Columns("t_stagefacts"), widened);

    // The Dim companion is named after the table with Dim appended and has only NOT NULL columns.
    EXPECT_EQ(Columns("t_stagefactsdim"),
              (Rows{{"PeriodId", "smallint(5)", "NO"}, {"ScenarioId", "smallint(5)", "NO"},
                    {"Stage", "smallint(5)", "NO"}, {"DimensionId", "int(10)", "NO"}}));
    // The unique key runs period, scenario, stage, then dimension, which is also its column order.
    EXPECT_EQ(UniqueIndex("t_stagefactsdim"),
              (Rows{{"IX_T_StageFactsDim", "PeriodId"}, {"IX_T_StageFactsDim", "ScenarioId"},
                    {"IX_T_StageFactsDim", "Stage"}, {"IX_T_StageFactsDim", "DimensionId"}}));
    // In the Attr companion, AttributeId comes before Stage among the columns, while its unique
    // index (checked next) keys Stage before AttributeId.
    EXPECT_EQ(Columns("t_stagefactsattr"),
              (Rows{{"PeriodId", "smallint(5)", "NO"}, {"ScenarioId", "smallint(5)", "NO"},
                    {"AttributeId", "int(10)", "NO"}, {"Stage", "smallint(5)", "NO"}}));
    EXPECT_EQ(UniqueIndex("t_stagefactsattr"),
              (Rows{{"IX_T_StageFactsAttr", "PeriodId"}, {"IX_T_StageFactsAttr", "ScenarioId"},
                    {"IX_T_StageFactsAttr", "Stage"}, {"IX_T_StageFactsAttr", "AttributeId"}}));
    // Companions that exist are left alone.
    query.CreateTableContributionDim(model, L"T_StageFacts");
    query.CreateTableContributionAttr(model, L"T_StageFacts");

    // Three pairs, (3,1), (4,1) and (3,2), so the deletion below must pick out exactly one of them
    // in each table.
    host.Run("INSERT INTO T_StageFacts (PeriodId, ScenarioId, Cost) VALUES (3, 1, 1), (4, 1, 2), (3, 2, 3)");
    host.Run("INSERT INTO T_StageFactsDim VALUES (3, 1, 1, 1001), (4, 1, 1, 1001)");
    host.Run("INSERT INTO T_StageFactsAttr VALUES (3, 1, 300, 1), (3, 2, 300, 1)");
    // Only rows with period 3 and scenario 1 go. Left over are (3,2) and (4,1) in the main table,
    // (4,1) in Dim, and (3,2) in Attr.
    query.DeleteContribution(model, 3, 1, both, L"T_StageFacts");
    EXPECT_EQ(Direct("SELECT PeriodId, ScenarioId FROM T_StageFacts ORDER BY 1, 2"),
              (Rows{{"3", "2"}, {"4", "1"}}));
    EXPECT_EQ(Direct("SELECT PeriodId, ScenarioId FROM T_StageFactsDim"), (Rows{{"4", "1"}}));
    EXPECT_EQ(Direct("SELECT PeriodId, ScenarioId FROM T_StageFactsAttr"), (Rows{{"3", "2"}}));
}

TEST_F(SchemaMaintenanceDbTest, PathContributionsAreClearedPerModel)
{
    CExplicitQuery query;
    // With eStageSrcDst, one stage and no attributes, the columns are ModelId, period, scenario,
    // the six measures and Stage1, which makes ten.
    query.CreateTableContribution(model, 1, {}, L"T_PathFacts", eStageSrcDst);
    const Rows columns = Columns("t_pathfacts");
    // ASSERT stops the test before columns[9] is read on a shorter result.
    ASSERT_EQ(columns.size(), 10u);
    EXPECT_EQ(columns[0], (std::vector<std::string>{"ModelId", "int(10)", "NO"}));
    EXPECT_EQ(columns[9], (std::vector<std::string>{"Stage1", "int(10)", "YES"}));
    // A single stage added on MySQL keeps the plain form.
    query.CreateTableContribution(model, 2, {}, L"T_PathFacts", eStageSrcDst);
    // The added Stage2 lands at the end of the column list.
    EXPECT_EQ(Columns("t_pathfacts").back(), (std::vector<std::string>{"Stage2", "int(10)", "YES"}));

    // Two models share period 3 and scenario 1, and model 12 also has a row in period 4.
    host.Run("INSERT INTO T_PathFacts (ModelId, PeriodId, ScenarioId) VALUES (12, 3, 1), (13, 3, 1), (12, 4, 1)");
    // With eStageSrcDst the deletion also filters on the model's id. Only (12,3) goes: model 13's
    // row in period 3 and model 12's row in period 4 both stay.
    query.DeleteContribution(model, 3, 1, eStageSrcDst, L"T_PathFacts");
    EXPECT_EQ(Direct("SELECT ModelId, PeriodId FROM T_PathFacts ORDER BY 1, 2"),
              (Rows{{"12", "4"}, {"13", "3"}}));
}

// ---- the dimension columns of the accounts ---------------------------------------------------

class ClearDimensionDbTest : public orvik::test::QueryDbTest {
protected:
    // Period 6 holds scratch accounts that are members of the stage dimension 1002; the seed's
    // members of 1002 are kept aside and put back.
    void SetUp() override
    {
        QueryDbTest::SetUp();
        // Removes a copy left by a run that stopped before TearDown, so the CREATE ... AS SELECT
        // below does not fail.
        host.Run("DROP TABLE IF EXISTS T_KeptMembers");
        // Snapshots the seed's members of 1002, because ClearDimension with true deletes them and
        // TearDown must put them back.
        host.Run("CREATE TABLE T_KeptMembers AS SELECT * FROM M12_DimMember WHERE DimensionId = 1002");
        // Two scratch accounts in period 6, both with a Dim1002 value. Account 21 has no Dim1001,
        // and the accounts differ in scenario.
        host.Run("INSERT INTO M12_AccountCenter (Id, Type, PeriodId, ScenarioId, Dim1001, Dim1002) "
                 "VALUES (20, 3, 6, 1, 2001, 2004), (21, 3, 6, 2, NULL, 2005)");
    }
    void TearDown() override
    {
        host.Run("DELETE FROM M12_AccountCenter WHERE PeriodId = 6");
        // Deletes the members of 1002 before copying the snapshot back, so no member is inserted
        // twice.
        host.Run("DELETE FROM M12_DimMember WHERE DimensionId = 1002");
        host.Run("INSERT INTO M12_DimMember SELECT * FROM T_KeptMembers");
        host.Run("DROP TABLE T_KeptMembers");
    }

    // Member count per dimension, used to see whether a clear touched M12_DimMember.
    Rows Members() { return Direct("SELECT DimensionId, COUNT(*) FROM M12_DimMember GROUP BY DimensionId ORDER BY 1"); }
};

TEST_F(ClearDimensionDbTest, TheColumnOfEveryPeriodAndOnRequestTheMembers)
{
    CExplicitQuery query;
    // Passing false clears the Dim1002 column on every account row, whatever its period or
    // scenario, since the count below covers the whole table. The members stay.
    query.ClearDimension(model, 1002, false);
    EXPECT_EQ(Direct("SELECT COUNT(*) FROM M12_AccountCenter WHERE Dim1002 IS NOT NULL"), (Rows{{"0"}}));
    // Other dimension columns of the same row are left as they were.
    EXPECT_EQ(Direct("SELECT Dim1001 FROM M12_AccountCenter WHERE Id = 20"), (Rows{{"2001"}}));
    // Still three members of 1001 and two of 1002, so nothing was deleted from M12_DimMember.
    EXPECT_EQ(Members(), (Rows{{"1001", "3"}, {"1002", "2"}}));

    // Fills the column again so the second call has values to clear.
    host.Run("UPDATE M12_AccountCenter SET Dim1002 = 2004 WHERE PeriodId = 6");
    query.ClearDimension(model, 1002, true);
    EXPECT_EQ(Direct("SELECT COUNT(*) FROM M12_AccountCenter WHERE Dim1002 IS NOT NULL"), (Rows{{"0"}}));
    // Passing true also deletes the members of 1002 and leaves those of 1001.
    EXPECT_EQ(Members(), (Rows{{"1001", "3"}}));
}

// ---- system-generated attribute associations ----------------------------------------------------

TEST_F(SchemaMaintenanceDbTest, SystemAssociationsOfThePeriodOnly)
{
    // Only row 20 is a system row of period 6 and scenario 1. Row 21 is non-system, row 22 has
    // IsSystem NULL, row 23 is in scenario 2 and row 24 is in period 5.
    host.Run("INSERT INTO M12_AttributeAssociation (ItemId, AttributeId, IsSystem, PeriodId, "
             "ScenarioId) VALUES (20, 300, 1, 6, 1), (21, 300, 0, 6, 1), (22, 300, NULL, 6, 1), "
             "(23, 300, 1, 6, 2), (24, 300, 1, 5, 1)");
    // The period to clear comes from the model; the scenario is the model's own, which is 1, as
    // the result shows.
    model.m_nPeriod = 6;
    CExplicitQuery query;
    query.DeleteSystemGeneratedAttrAssoc(model);
    // Only row 20 is gone; the non-system, NULL, other-scenario and other-period rows all stay.
    EXPECT_EQ(Direct("SELECT ItemId FROM M12_AttributeAssociation WHERE PeriodId IN (5, 6) ORDER BY 1"),
              (Rows{{"21"}, {"22"}, {"23"}, {"24"}}));
    // The three remaining system rows are 23, 24 and one seed row outside periods 5 and 6, none of
    // which the deletion touched.
    EXPECT_EQ(Direct("SELECT COUNT(*) FROM M12_AttributeAssociation WHERE IsSystem = 1"), (Rows{{"3"}}));
}

// ---- id allocation ------------------------------------------------------------------------------

class TakeANumberDbTest : public orvik::test::QueryDbTest {
protected:
    void SetUp() override
    {
        QueryDbTest::SetUp();
        // Reset is static, so the cached block is shared by every allocator. Resetting before and
        // after keeps one test's block from serving the next.
        cTakeANumber::Reset();
    }
    void TearDown() override
    {
        cTakeANumber::Reset();
        // Puts the counter back to 5000, the value the test asserts at its start.
        host.Run("UPDATE M12_TakeANumber SET NextNumber = 5000 WHERE PropertyGroupName = 'ItemId'");
    }

    Rows NextNumber() { return Direct("SELECT NextNumber FROM M12_TakeANumber WHERE PropertyGroupName = 'ItemId'"); }
};

TEST_F(TakeANumberDbTest, TheTableAdvancesOncePerBlock)
{
    ASSERT_EQ(NextNumber(), (Rows{{"5000"}}));
    cTakeANumber allocator;
    // The first call takes 5000 and moves the stored counter a whole block ahead, from 5000 to
    // 6000.
    EXPECT_EQ(allocator.GetANumber(12, L"ItemId"), 5000);
    EXPECT_EQ(NextNumber(), (Rows{{"6000"}}));
    // The remaining 999 numbers of the block, 5001 to 5999, come from the cache; the table is not
    // read again.
    for (long expected = 5001; expected < 6000; ++expected)
        ASSERT_EQ(allocator.GetANumber(12, L"ItemId"), expected);
    EXPECT_EQ(NextNumber(), (Rows{{"6000"}}));
    // The block is used up, so 6000 starts a new block and the counter moves to 7000.
    EXPECT_EQ(allocator.GetANumber(12, L"ItemId"), 6000);
    EXPECT_EQ(NextNumber(), (Rows{{"7000"}}));

    // With the cache dropped the call has to read the table, and a group with no row there throws.
    cTakeANumber::Reset();
    EXPECT_THROW(allocator.GetANumber(12, L"NoSuchGroup"), CZELTProcException);
}

} // namespace
