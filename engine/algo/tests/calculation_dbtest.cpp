// A calculation end to end on the private MariaDB server: the calculation, balance adjustments
// and rollup commands run in that order on hand-computed models of model 21, and the stored rows
// are checked.
#include "engine/algo/tests/calc_db_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvik::test {
namespace {

// Textbook reciprocal allocation. Resource R (1, entered cost 100000) assigns by quantities 20,
// 30, 25 and 25 to the service departments S1 (11) and S2 (12) and the production departments
// P1 (21) and P2 (22), all activities; external unit X (31, unit cost 10) gives 100 units to S1
// and 50 to P2. S1 gives 20 % to S2, 50 % to P1 and 30 % to P2; S2 gives 10 % to S1, 45 % to P1
// and 45 % to P2. By hand: S1 = 21000 + 0.1 S2 and S2 = 30000 + 0.2 S1, so S1 = 24000 / 0.98.
// Centers: 100 (top) over 110 (S1, S2) and 120 (P1, P2); 200 (top) over R.
class TextbookTest : public CalcDbTest {
protected:
    static constexpr long R = 1, S1 = 11, S2 = 12, P1 = 21, P2 = 22, X = 31;
    static constexpr double kS1 = 24000.0 / 0.98;
    static constexpr double kS2 = 30000.0 + 0.2 * kS1;

    TextbookTest()
    {
        Driver(40, 3);
        Account(R, kResource, 40, 100000);
        for (long id : {S1, S2, P1, P2})
            Account(id, kActivity, 40);
        Unit(X, 10);
        long flow = 100;
        const struct {
            long source, destination;
            double quantity;
        } assignments[] = {{R, S1, 20},  {R, S2, 30},  {R, P1, 25},  {R, P2, 25},
                           {S1, S2, 20}, {S1, P1, 50}, {S1, P2, 30}, {S2, S1, 10},
                           {S2, P1, 45}, {S2, P2, 45}};
        for (const auto& a : assignments)
            Flow(++flow, 5, a.source, a.destination, a.quantity);
        Flow(++flow, 12, X, S1, 100);
        Flow(++flow, 12, X, P2, 50);
        Center(100, kActivity);
        Center(110, kActivity);
        Center(120, kActivity);
        Center(200, kResource);
        Under(100, 0);
        Under(200, 0);
        Under(110, 100);
        Under(120, 100);
        Under(S1, 110);
        Under(S2, 110);
        Under(P1, 120);
        Under(P2, 120);
        Under(R, 200);
    }
};

TEST_F(TextbookTest, AccountsFlowsCyclesAdjustmentsAndCenters)
{
    ASSERT_TRUE(Calculate()) << thrown;
    EXPECT_EQ(Messages(3), std::vector<unsigned long>{});

    // Flow costs: the resource at 1000 per unit, the departments at their solved cost.
    const struct {
        long source, destination;
        double cost;
    } flows[] = {{R, S1, 20000},        {R, S2, 30000},        {R, P1, 25000},
                 {R, P2, 25000},        {S1, S2, 0.2 * kS1},   {S1, P1, 0.5 * kS1},
                 {S1, P2, 0.3 * kS1},   {S2, S1, 0.1 * kS2},   {S2, P1, 0.45 * kS2},
                 {S2, P2, 0.45 * kS2}};
    for (const auto& f : flows) {
        SCOPED_TRACE(std::to_string(f.source) + "->" + std::to_string(f.destination));
        EXPECT_STORED(FlowValue(f.source, f.destination, "CostFixed"), f.cost);
    }
    EXPECT_STORED(FlowValue(X, S1, "CostFixed", 12), 1000);
    EXPECT_STORED(FlowValue(X, P2, "CostFixed", 12), 500);

    // Accounts: primary, cost-element and reciprocal cells.
    EXPECT_STORED(Item(R, "CostPrimaryEntered"), 100000);
    EXPECT_STORED(Item(S1, "AssignedCost"), 20000);
    EXPECT_STORED(Item(S1, "CECost"), 1000);
    EXPECT_STORED(Item(S1, "RecipRcvdAsgn"), kS1 - 21000);
    EXPECT_STORED(Item(S1, "RecipGivenAsgn"), 0.2 * kS1);
    EXPECT_STORED(Item(S2, "AssignedCost"), 30000);
    EXPECT_STORED(Item(S2, "RecipRcvdAsgn"), kS2 - 30000);
    EXPECT_STORED(Item(S2, "RecipGivenAsgn"), 0.1 * kS2);
    const double p1 = 25000 + 0.5 * kS1 + 0.45 * kS2;
    const double p2 = 25000 + 0.3 * kS1 + 0.45 * kS2;
    EXPECT_STORED(Item(P1, "AssignedCost"), p1);
    EXPECT_STORED(Item(P2, "AssignedCost"), p2);
    EXPECT_STORED(Item(P2, "CECost"), 500);
    // The production departments hold all entered and external cost.
    EXPECT_STORED(p1 + p2 + Item(P2, "CECost"), 101500);
    EXPECT_STORED(Item(S1, "TotalDriverQuantityCalculated"), 100);

    // One cycle of the two service departments.
    EXPECT_EQ(Read("SELECT Id, ItemId FROM M21_Cycle WHERE PeriodId = 3 AND ScenarioId = 1 "
                   "ORDER BY Id, ItemId"),
              (std::vector<Row>{{1, S1}, {1, S2}}));

    // One balance adjustment per flow between the departments, numbered in key order.
    const std::vector<Row> adjustments =
        Read("SELECT Id, SourceId, DestinationId, ModuleId, DriverId, BAItemType, AssignedCost, "
             "RecipRcvdAsgn FROM M21_AccountCenter WHERE Type = 27 ORDER BY Id");
    ExpectRows(adjustments, {{5000, S1, S2, 2, 40, 5, kNullRead, -0.2 * kS1},
                             {5001, S1, P1, 2, 40, 5, -0.5 * kS1, kNullRead},
                             {5002, S1, P2, 2, 40, 5, -0.3 * kS1, kNullRead},
                             {5003, S2, S1, 2, 40, 5, kNullRead, -0.1 * kS2},
                             {5004, S2, P1, 2, 40, 5, -0.45 * kS2, kNullRead},
                             {5005, S2, P2, 2, 40, 5, -0.45 * kS2, kNullRead}});

    // Centers: the adjustments between the service departments cancel what they received from
    // each other; those across the branches cancel what the production departments received.
    EXPECT_STORED(Item(110, "AssignedCost"), 50000);
    EXPECT_STORED(Item(110, "CECost"), 1000);
    EXPECT_STORED(Item(110, "RecipRcvdAsgn"), 0);
    EXPECT_STORED(Item(120, "AssignedCost"), p1 + p2);
    EXPECT_STORED(Item(120, "CECost"), 500);
    EXPECT_STORED(Item(100, "AssignedCost"), 100000);
    EXPECT_STORED(Item(100, "CECost"), 1500);
    EXPECT_STORED(Item(200, "CostPrimaryEntered"), 100000);
}

TEST_F(TextbookTest, ASecondCalculationStoresTheSameValuesAndUpdatesNoUnchangedFlow)
{
    ASSERT_TRUE(Calculate()) << thrown;
    // The first run merged its flows into the flow table.
    EXPECT_NE(Sent({"update", "M21_CostElement"}), std::vector<std::string>{});
    const std::string items = "SELECT * FROM M21_AccountCenter ORDER BY Type, Id";
    const std::string flows = "SELECT * FROM M21_CostElement ORDER BY Type, Id";
    const std::vector<Row> itemsBefore = Read(items);
    const std::vector<Row> flowsBefore = Read(flows);
    host.ClearRecords();
    ASSERT_TRUE(Calculate()) << thrown;
    ExpectRows(Read(items), itemsBefore);
    ExpectRows(Read(flows), flowsBefore);
    // The flow updates had no row, so nothing was merged into the flow table.
    EXPECT_EQ(Sent({"update", "M21_CostElement"}), std::vector<std::string>{});
}

// The variant with three service departments, each serving the others: S1 gives 10 % to S2,
// 10 % to S3 and 40 % to each production department; S2 20 % to S1, 30 % to P1, 50 % to P2; S3
// 10 % to S1, 10 % to S2 and 80 % to P1. The resource gives 20000, 30000, 10000, 25000 and
// 15000. By hand: S3 = 10000 + 0.1 S1, S2 = 31000 + 0.11 S1, S1 = 27200 / 0.968.
class ThreeDepartmentsTest : public CalcDbTest {
protected:
    static constexpr long R = 1, S1 = 11, S2 = 12, S3 = 13, P1 = 21, P2 = 22;
    static constexpr double kS1 = 27200.0 / 0.968;
    static constexpr double kS2 = 31000.0 + 0.11 * kS1;
    static constexpr double kS3 = 10000.0 + 0.1 * kS1;

    ThreeDepartmentsTest()
    {
        Driver(40, 3);
        Account(R, kResource, 40, 100000);
        for (long id : {S1, S2, S3, P1, P2})
            Account(id, kActivity, 40);
        const struct {
            long source, destination;
            double quantity;
        } assignments[] = {{R, S1, 20},  {R, S2, 30},  {R, S3, 10},  {R, P1, 25},
                           {R, P2, 15},  {S1, S2, 10}, {S1, S3, 10}, {S1, P1, 40},
                           {S1, P2, 40}, {S2, S1, 20}, {S2, P1, 30}, {S2, P2, 50},
                           {S3, S1, 10}, {S3, S2, 10}, {S3, P1, 80}};
        long flow = 100;
        for (const auto& a : assignments)
            Flow(++flow, 5, a.source, a.destination, a.quantity);
        Center(100, kActivity);
        Under(100, 0);
        for (long id : {S1, S2, S3, P1, P2})
            Under(id, 100);
    }
};

TEST_F(ThreeDepartmentsTest, OneCycleOfThreeSolvedAndAdjusted)
{
    ASSERT_TRUE(Calculate()) << thrown;
    EXPECT_EQ(Read("SELECT Id, ItemId FROM M21_Cycle ORDER BY Id, ItemId"),
              (std::vector<Row>{{1, S1}, {1, S2}, {1, S3}}));
    EXPECT_STORED(FlowValue(S1, S2, "CostFixed"), 0.1 * kS1);
    EXPECT_STORED(FlowValue(S2, S1, "CostFixed"), 0.2 * kS2);
    EXPECT_STORED(FlowValue(S3, P1, "CostFixed"), 0.8 * kS3);
    EXPECT_STORED(Item(S1, "RecipRcvdAsgn"), kS1 - 20000);
    EXPECT_STORED(Item(S2, "RecipRcvdAsgn"), kS2 - 30000);
    EXPECT_STORED(Item(S3, "RecipRcvdAsgn"), kS3 - 10000);
    EXPECT_STORED(Item(S1, "RecipGivenAsgn"), 0.2 * kS1);
    const double p1 = 25000 + 0.4 * kS1 + 0.3 * kS2 + 0.8 * kS3;
    const double p2 = 15000 + 0.4 * kS1 + 0.5 * kS2;
    EXPECT_STORED(Item(P1, "AssignedCost"), p1);
    EXPECT_STORED(Item(P2, "AssignedCost"), p2);
    EXPECT_STORED(p1 + p2, 100000);
    // Ten flows between departments, five of them inside the cycle.
    EXPECT_EQ(Read("SELECT COUNT(*), SUM(RecipRcvdAsgn IS NOT NULL) FROM M21_AccountCenter "
                   "WHERE Type = 27"),
              (std::vector<Row>{{10, 5}}));
    // Within the one center every adjustment cancels a flow between its accounts.
    EXPECT_STORED(Item(100, "AssignedCost"), 100000);
    EXPECT_STORED(Item(100, "RecipRcvdAsgn"), 0);
}

// Driver sequences: A (1, resource, sequence 1, entered 1000) assigns to B (2, sequence 2), B to
// C (3, sequence 3), C to cost object D (4); external unit 31 has no flow (a warning the passes
// post on the final pass only).
struct SequenceCase {
    long limit;
    double bc, cd;                 // the costs of the flows B->C and C->D
    std::vector<unsigned long> errors;
    long code;                     // the summary's return code
};

class SequenceTest : public CalcDbTest, public ::testing::WithParamInterface<SequenceCase> {
protected:
    SequenceTest()
    {
        Driver(41, 3, true, false, 1);
        Driver(42, 3, true, false, 2);
        Driver(43, 3, true, false, 3);
        Account(1, kResource, 41, 1000);
        Account(2, kActivity, 42);
        Account(3, kActivity, 43);
        Account(4, kCostObject, 41);
        Unit(31, 5);
        Flow(101, 5, 1, 2, 10);
        // Costs of an earlier run, which a flow priced 0 replaces.
        Flow(102, 5, 2, 3, 10, "CostFixed", 777);
        Flow(103, 5, 3, 4, 10, "CostFixed", 777);
    }
};

TEST_P(SequenceTest, TheLimitCutsTheRunAndTheLastPassReports)
{
    record.m_nSeqDriverLimit = GetParam().limit;
    ASSERT_TRUE(Calculate()) << thrown;
    EXPECT_STORED(FlowValue(1, 2, "CostFixed"), 1000);
    EXPECT_STORED(FlowValue(2, 3, "CostFixed"), GetParam().bc);
    EXPECT_STORED(FlowValue(3, 4, "CostFixed"), GetParam().cd);
    EXPECT_STORED(Item(4, "AssignedCost"), GetParam().cd);
    // The unused unit is reported once, by the last pass.
    EXPECT_EQ(Entries(eLevelWarning, 3081), 1u);
    EXPECT_EQ(Messages(eLevelError), GetParam().errors);
    EXPECT_EQ(summary.Commit(), GetParam().code);
}

// Without a limit every sequence runs; a limit of 2 leaves C disabled, so it passes on nothing;
// a limit below the first sequence still runs sequence 1, with B disabled. A cut run posts the
// partial-calculation message and returns 1.
INSTANTIATE_TEST_SUITE_P(Limits, SequenceTest,
                         ::testing::Values(SequenceCase{-1, 1000, 1000, {}, 0},
                                           SequenceCase{2, 1000, 0, {1000}, 1},
                                           SequenceCase{0, 0, 0, {1000}, 1}),
                         [](const ::testing::TestParamInfo<SequenceCase>& info) {
                             return info.param.limit < 0 ? std::string("NoLimit")
                                                         : "Limit" + std::to_string(info.param.limit);
                         });

// A calculated driver whose formula divides by zero, and an idle method: E (5, resource, entered
// 500, formula "1 / 0") assigns to F (6); G (7, resource, entered 1000, user TDQ 100, idle
// quantity spread evenly) assigns 30 to each of H (8) and K (9).
class DriverKindsTest : public CalcDbTest {
protected:
    DriverKindsTest()
    {
        Driver(44, 6, true, false, 1, "1 / 0");
        Driver(45, 3);
        host.Run("UPDATE M21_Driver SET IdleMethod = 4 WHERE Id = 45");
        Account(5, kResource, 44, 500);
        Account(6, kCostObject, 45);
        Account(7, kResource, 45, 1000, ", UserTotalDriverQuantity", ", 100");
        Account(8, kCostObject, 45);
        Account(9, kCostObject, 45);
        Flow(101, 5, 5, 6, 0);
        Flow(102, 5, 7, 8, 30);
        Flow(103, 5, 7, 9, 30);
    }
};

TEST_F(DriverKindsTest, EquationErrorsAndIdleQuantities)
{
    ASSERT_TRUE(Calculate()) << thrown;
    // The error is posted once and stored as the account's status; 0 is NULL.
    ASSERT_EQ(summary.EqnErrors().size(), 1u);
    EXPECT_EQ(summary.EqnErrors().begin()->first, eErrDivideByZero);
    EXPECT_STORED(Item(5, "EqnError"), static_cast<double>(eErrDivideByZero));
    EXPECT_STORED(Item(6, "EqnError"), kNullRead);
    EXPECT_STORED(Item(7, "EqnError"), kNullRead);
    // 40 idle units at 10 each, 20 to each flow.
    EXPECT_STORED(Item(7, "AssignedIdleQuantity"), 40);
    EXPECT_STORED(FlowValue(7, 8, "AssignedIdleQuantity"), 20);
    EXPECT_STORED(FlowValue(7, 8, "CostFixed"), 300);
    EXPECT_STORED(FlowValue(7, 8, "IdleCost"), 200);
    EXPECT_STORED(Item(9, "AssignedCost"), 500);
}

// Generated flows. Q (60, activity, evenly assigned with the rule "Revenue >= 40", entered 600)
// has a stored assignment 700 to T2; V (70, resource, sales volume, entered 1200) reaches every
// account with a sold quantity. Cost objects: T1 (81, revenue 50, sold 10), T2 (82, revenue 10,
// sold 30), T3 (83, revenue 40); V, T1 and T2 share the member North of a dimension of module 4.
struct GeneratedCase {
    bool rules;
    std::vector<std::vector<double>> flows;   // (id, source, destination, cost)
};

class GeneratedFlowTest : public CalcDbTest, public ::testing::WithParamInterface<GeneratedCase> {
protected:
    GeneratedFlowTest()
    {
        Driver(51, 7, false, true);
        Driver(62, 1, true, false, 1, "", true, "Revenue >= 40");
        // Sales volume matches members of the dimensions of module 4: all share North.
        host.Run("INSERT INTO M21_Dimension (Id, Name, Refnum) VALUES (1001, 'Region', 'REG')");
        host.Run("INSERT INTO M21_DimMember (Id, ParentId, DimensionId, Name, Refnum, LevelId) "
                 "VALUES (2001, 0, 1001, 'North', 'N', 1)");
        host.Run("INSERT INTO M21_DimView (Id, ModuleId, IsDefault, Name, DimensionViewType) "
                 "VALUES (1, 4, 1, 'Sales', 0)");
        host.Run("INSERT INTO M21_DimViewOrder (DimViewId, DimensionId, SequenceNo) "
                 "VALUES (1, 1001, 1)");
        const std::string north = ", 2001, 0";
        Account(60, kActivity, 62, 600);
        Account(70, kResource, 51, 1200, ", Dim1001, IsSystemDim1001", north);
        Account(81, kCostObject, 0, 0, ", Revenue, SoldQuantity, Dim1001, IsSystemDim1001",
                ", 50, 10" + north);
        Account(82, kCostObject, 0, 0, ", Revenue, SoldQuantity, Dim1001, IsSystemDim1001",
                ", 10, 30" + north);
        Account(83, kCostObject, 0, 0, ", Revenue", ", 40");
        Flow(700, 5, 60, 82, 1);
    }
    std::vector<Row> Flows()
    {
        return Read("SELECT Id, SourceId, DestinationId, CostFixed + CostVariable "
                    "FROM M21_CostElement WHERE Type = 5 ORDER BY SourceId, DestinationId");
    }
};

TEST_P(GeneratedFlowTest, InsertedWithAllocatorIdsThatTheNextRunKeeps)
{
    record.m_nDriverRules = GetParam().rules ? 1 : 0;
    ASSERT_TRUE(Calculate()) << thrown;
    ExpectRows(Flows(), GetParam().flows);
    // A sales-volume flow takes one unit per unit sold: variable quantity 1, the destination's
    // sold quantity as its calculated quantity; its cost is variable.
    EXPECT_STORED(FlowValue(70, 82, "VariableQuantity"), 1);
    EXPECT_STORED(FlowValue(70, 82, "FixedQuantity"), kNullRead);
    EXPECT_STORED(FlowValue(70, 82, "DriverQuantityCalculated"), 30);
    EXPECT_STORED(FlowValue(70, 82, "CostFixed"), 0);
    ASSERT_TRUE(Calculate()) << thrown;
    ExpectRows(Flows(), GetParam().flows);
}

// With rules the stored flow of the rule driver gives way to the rule's flows; without, it stays
// and is priced like any other. The sales-volume flows are generated either way.
INSTANTIATE_TEST_SUITE_P(
    Rules, GeneratedFlowTest,
    ::testing::Values(GeneratedCase{true,
                                    {{5000, 60, 81, 300},
                                     {5001, 60, 83, 300},
                                     {5002, 70, 81, 300},
                                     {5003, 70, 82, 900}}},
                      GeneratedCase{false,
                                    {{700, 60, 82, 600},
                                     {5000, 70, 81, 300},
                                     {5001, 70, 82, 900}}}),
    [](const ::testing::TestParamInfo<GeneratedCase>& info) {
        return std::string(info.param.rules ? "WithRules" : "WithoutRules");
    });

} // namespace
} // namespace orvik::test
