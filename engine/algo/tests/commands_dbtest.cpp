// The command objects on the private MariaDB server (model 21): attribute application as a
// command, balance adjustments inserted, updated and deleted, the rollup's hierarchy, and a
// cancel request seen by a command.
#include "engine/algo/tests/calc_db_fixture.h"
#include "testing/db_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvik::test {
namespace {

using orvik::testing::QueryRows;
using orvik::testing::TextRows;

// Region (1001): North (2001) over North East (2003); Stages (1002): Stage A (2005), Stage B
// (2004). Accounts 7 (North), 9 (North East), 10 (no region, a user's Stage B). North carries
// the text 301 "north", the boolean 303 true, the number 300 0.7 and the member Stage A of
// Stages. Account 7 has its own number 300 (0.25) and a value of the calculated boolean 304
// (stored as "1"); 9 a system text from an earlier application.
class ApplyAttributesCommandTest : public CalcDbTest {
protected:
    ApplyAttributesCommandTest()
    {
        host.Run("INSERT INTO M21_Dimension (Id, Name, Refnum) VALUES (1001, 'Region', 'REG'), "
                 "(1002, 'Stages', 'STG')");
        host.Run("INSERT INTO M21_DimMember (Id, ParentId, DimensionId, Name, Refnum, LevelId) "
                 "VALUES (2001, 0, 1001, 'North', 'N', 1), (2003, 2001, 1001, 'North East', "
                 "'NE', 2), (2004, 0, 1002, 'Stage B', 'SB', 1), (2005, 0, 1002, 'Stage A', "
                 "'SA', 1)");
        host.Run("INSERT INTO M21_Attribute (Id, ParentId, Type, Name, Refnum) VALUES "
                 "(300, 0, 32, 'Margin', 'AT300'), (301, 0, 31, 'Note', 'AT301'), "
                 "(303, 0, 30, 'Open', 'AT303'), (304, 0, 30, 'Flag', 'AT304')");
        host.Run("INSERT INTO M21_AttributePeriodic (Id, PeriodId, ScenarioId, Formula, "
                 "DefaultValue) VALUES (304, 3, 1, '1 = 1', NULL)");
        Driver(40, 3);
        const std::string dims = ", Dim1001, IsSystemDim1001, Dim1002, IsSystemDim1002";
        Account(7, kResource, 40, 0, dims, ", 2001, 0, NULL, NULL");
        Account(9, kCostObject, 40, 0, dims, ", 2003, 0, NULL, NULL");
        Account(10, kActivity, 40, 0, dims, ", NULL, NULL, 2004, 0");
        host.Run("INSERT INTO M21_AttributeAssociation (ItemId, ItemType, AttributeId, "
                 "AttributeType, TextValue, NumericValue, MemberValue, IsSystem, PeriodId, "
                 "ScenarioId) VALUES "
                 "(2001, 37, 301, 31, 'north', NULL, NULL, 0, 3, 1), "
                 "(2001, 37, 303, 30, '1', NULL, NULL, 0, 3, 1), "
                 "(2001, 37, 300, 32, NULL, 0.7, NULL, 0, 3, 1), "
                 "(2001, 37, 1002, 29, NULL, NULL, 2005, 0, 3, 1), "
                 "(7, 3, 300, 32, NULL, 0.25, NULL, 0, 3, 1), "
                 "(7, 3, 304, 30, '1', NULL, NULL, 0, 3, 1), "
                 "(9, 3, 301, 31, 'stale', NULL, NULL, 1, 3, 1)");
    }
};

TEST_F(ApplyAttributesCommandTest, InheritedValuesInsertedCalculatedUpdatedUserValuesKept)
{
    ASSERT_TRUE(Run<CAlgoApplyAttributes>()) << thrown;
    EXPECT_EQ(QueryRows(host.Db(),
                        "SELECT ItemId, ItemType, AttributeId, AttributeType, TextValue, "
                        "NumericValue, MemberValue, IsSystem FROM M21_AttributeAssociation "
                        "WHERE ItemId < 100 ORDER BY ItemId, AttributeId"),
              (TextRows{{"7", "3", "300", "32", "", "0.25", "NULL", "0"},
                        {"7", "3", "301", "31", "north", "NULL", "NULL", "1"},
                        {"7", "3", "303", "30", "1", "NULL", "NULL", "1"},
                        {"7", "3", "304", "30", "true", "NULL", "NULL", "0"},
                        {"9", "3", "300", "32", "", "0.7", "NULL", "1"},
                        {"9", "3", "301", "31", "north", "NULL", "NULL", "1"},
                        {"9", "3", "303", "30", "1", "NULL", "NULL", "1"}}));
    // The member of Stages that North carries, assigned by the system; the user's stays.
    EXPECT_EQ(QueryRows(host.Db(), "SELECT Id, Dim1002, IsSystemDim1002 FROM M21_AccountCenter "
                                   "ORDER BY Id"),
              (TextRows{{"7", "2005", "1"}, {"9", "2005", "1"}, {"10", "2004", "0"}}));
    // The member rows are untouched.
    EXPECT_EQ(QueryRows(host.Db(), "SELECT COUNT(*) FROM M21_AttributeAssociation "
                                   "WHERE ItemId = 2001 AND IsSystem = 0"),
              (TextRows{{"4"}}));
}

// Balance adjustments of a model of 65 activities: 1 (entered 100) assigns to 41, 41 (entered
// 50) to 42. Stored: adjustment 10001 for (1, 41) and 999 more for pairs without a flow.
TEST_F(CalcDbTest, BalanceAdjustmentsInsertedUpdatedAndDeletedOnceTheirFlowIsGone)
{
    Driver(40, 3);
    host.Run("INSERT INTO M21_AccountCenter (Id, Type, PeriodId, ScenarioId, ModuleId, DriverId) "
             "SELECT seq, 3, 3, 1, 2, 40 FROM seq_1_to_65");
    Flow(900001, 4, 0, 1, 0, "CostFixed", 100);
    Flow(900041, 4, 0, 41, 0, "CostFixed", 50);
    Flow(101, 5, 1, 41, 1);
    Flow(102, 5, 41, 42, 1);
    host.Run("INSERT INTO M21_AccountCenter (Id, Type, PeriodId, ScenarioId, SourceId, "
             "DestinationId, ModuleId, BAItemType, AssignedCost) SELECT 10000 + seq, 27, 3, 1, "
             "1 + (seq - 1) DIV 25, 41 + (seq - 1) MOD 25, 2, 5, -1 FROM seq_1_to_1000");
    ASSERT_TRUE(Run<CAlgoCalculate>()) << thrown;
    host.ClearRecords();
    ASSERT_TRUE(Run<CAlgoBalanceAdjusts>()) << thrown;
    ExpectRows(Read("SELECT Id, SourceId, DestinationId, BAItemType, AssignedCost "
                    "FROM M21_AccountCenter WHERE Type = 27 ORDER BY Id"),
               {{5000, 41, 42, 5, -150}, {10001, 1, 41, 5, -100}});
    // 999 obsolete ids, at most 800 per statement.
    EXPECT_EQ(Sent({"delete", "M21_AccountCenter"}).size(), 2u);
}

// The module hierarchy: P (40) over T (30), T over M (20) and account B (2, cost 100), M over
// the childless L (10). Q (50) is a second top center over account C (3). A balance adjustment
// between B and C has no common center. A stray row of id 0 stands where center 0 would be
// written.
TEST_F(CalcDbTest, EveryCenterRollsIntoItsParentOnceAndCenterZeroStaysOut)
{
    Driver(40, 3);
    Account(2, kActivity, 40, 0, ", AssignedCost", ", 100");
    Account(3, kActivity, 40, 0, ", AssignedCost", ", 7");
    for (long id : {10, 20, 30, 40, 50})
        Center(id, kActivity);
    host.Run("INSERT INTO M21_AccountCenter (Id, Type, PeriodId, ScenarioId, AssignedCost) "
             "VALUES (0, 2, 3, 1, 5), (6000, 27, 3, 1, -1)");
    host.Run("UPDATE M21_AccountCenter SET SourceId = 2, DestinationId = 3, BAItemType = 5, "
             "AssignedCost = -1 WHERE Id = 6000");
    Under(40, 0);
    Under(50, 0);
    Under(30, 40);
    Under(20, 30);
    Under(10, 20);
    Under(2, 30);
    Under(3, 50);
    ASSERT_TRUE(Run<CAlgoRollup>()) << thrown;
    EXPECT_STORED(Item(30, "AssignedCost"), 100);
    EXPECT_STORED(Item(40, "AssignedCost"), 100);
    EXPECT_STORED(Item(50, "AssignedCost"), 7);
    EXPECT_STORED(Item(10, "AssignedCost"), 0);
    EXPECT_STORED(Item(0, "AssignedCost"), 5);
}

// A cancel request that is pending when a command starts: the command acknowledges it, posts
// 3254 and throws, and nothing is saved.
struct CancelCase {
    const char* command;
    std::wstring text;
};

class CancelledCommandTest : public CalcDbTest, public ::testing::WithParamInterface<CancelCase> {
};

TEST_P(CancelledCommandTest, AcknowledgedPostedAndNothingSaved)
{
    Driver(40, 3);
    Account(1, kResource, 40, 100);
    Account(2, kCostObject, 40);
    Flow(101, 5, 1, 2, 1);
    host.Run("INSERT INTO M21_OPERATIONCANCEL (OPERATIONID, PERIODID, SCENARIOID, CUBECONFIGID, "
             "STATUS) VALUES ('DBT-CALC', 3, 1, 0, 0)");
    const bool ran = std::string(GetParam().command) == "Calculate" ? Run<CAlgoCalculate>()
                                                                    : Run<CAlgoApplyAttributes>();
    EXPECT_FALSE(ran);
    EXPECT_EQ(thrown, 3254);
    EXPECT_EQ(Texts(3, 3254), std::vector<std::wstring>{GetParam().text});
    EXPECT_EQ(Read("SELECT STATUS FROM M21_OPERATIONCANCEL"), std::vector<Row>{{1}});
    EXPECT_STORED(FlowValue(1, 2, "CostFixed"), kNullRead);
    EXPECT_STORED(Item(1, "CostPrimaryEntered"), kNullRead);
}

INSTANTIATE_TEST_SUITE_P(Commands, CancelledCommandTest,
                         ::testing::Values(CancelCase{"Calculate", L"Operation Cancelled"},
                                           CancelCase{"ApplyAttributes", L"ApplyAttributes"}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) {
                             return std::string(info.param.command);
                         });

} // namespace
} // namespace orvik::test
