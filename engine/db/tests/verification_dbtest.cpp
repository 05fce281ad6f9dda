// The statements of model verification and of generated assignments on the private MariaDB
// server: the seed model's faults, and scratch rows of periods 5 and 6 of its own that each test
// inserts and removes.
#include "engine/db/explicit_query.h"
#include "engine/db/tests/query_db_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using orvik::test::Rows;

class VerificationDbTest : public orvik::test::QueryDbTest {
protected:
    // Period 6, scenario 1 is the scratch pair under test; period 5 and scenario 2 of period 6
    // are the other pairs. Drivers: 50 evenly assigned, 51 sales volume, 52 with a rule.
    //   accounts (6,1): 20 sales, 21 rule, 22 evenly; centers 23 (no children) and 11 (a parent)
    //   accounts (5,1): 20 sales, 24 sales, 25 rule, center 23; (6,2): 21 rule
    //   flows (6,1): 900 20>21, 901 21>22, 902 22>20, 903 entered >21, 904 internal 21>20,
    //                905 external 20> (no destination), 906 24>22 and 909 25>22 (sources only
    //                in period 5), 907 entered 21>22, 908 22> (no destination)
    //   flows (5,1): 900 20>21, 910 24>20, 912 20>998 (missing); (6,2): 911 21>21
    void SetUp() override
    {
        QueryDbTest::SetUp();
        Clean();
        host.Run("INSERT INTO M12_AccountCenter (Id, Type, PeriodId, ScenarioId, ModuleId, Name, "
                 "DriverId) VALUES (20, 3, 6, 1, 1, 'Sales', 51), (21, 3, 6, 1, 2, 'Rule', 52), "
                 "(22, 3, 6, 1, 3, 'Plain', 50), (23, 2, 6, 1, 1, 'Empty', NULL), "
                 "(11, 2, 6, 1, 1, 'Plant', NULL), (20, 3, 5, 1, 1, 'Sales', 51), "
                 "(24, 3, 5, 1, 1, 'Sales in 5', 51), (25, 3, 5, 1, 1, 'Rule in 5', 52), "
                 "(23, 2, 5, 1, 1, 'Empty', NULL), (21, 3, 6, 2, 2, 'Rule', 52)");
        host.Run("INSERT INTO M12_CostElement (Id, Type, PeriodId, ScenarioId, SourceId, "
                 "DestinationId, FixedQuantity, VariableQuantity, FixedWeight, VariableWeight, "
                 "UserIdleQuantity, AllocatedCost) VALUES "
                 "(900, 5, 6, 1, 20, 21, NULL, NULL, NULL, NULL, NULL, NULL), "
                 "(901, 5, 6, 1, 21, 22, 1, 2, 3, 4, 5, 6), "
                 "(902, 5, 6, 1, 22, 20, NULL, NULL, NULL, NULL, NULL, NULL), "
                 "(903, 4, 6, 1, NULL, 21, NULL, NULL, NULL, NULL, NULL, NULL), "
                 "(904, 11, 6, 1, 21, 20, 7, NULL, NULL, NULL, NULL, 8), "
                 "(905, 12, 6, 1, 20, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
                 "(906, 5, 6, 1, 24, 22, NULL, NULL, NULL, NULL, NULL, NULL), "
                 "(907, 4, 6, 1, 21, 22, 9, NULL, NULL, NULL, NULL, NULL), "
                 "(908, 5, 6, 1, 22, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
                 "(909, 5, 6, 1, 25, 22, 9, NULL, NULL, NULL, NULL, NULL), "
                 "(900, 5, 5, 1, 20, 21, NULL, NULL, NULL, NULL, NULL, NULL), "
                 "(910, 5, 5, 1, 24, 20, NULL, NULL, NULL, NULL, NULL, NULL), "
                 "(912, 5, 5, 1, 20, 998, NULL, NULL, NULL, NULL, NULL, NULL), "
                 "(911, 5, 6, 2, 21, 21, 9, NULL, NULL, NULL, NULL, NULL)");
        // Associations of (6,1): a sound one, one of item 0 with a missing attribute, one of an
        // item missing from the period, one of a missing attribute; and one of period 5.
        host.Run("INSERT INTO M12_AttributeAssociation (ItemId, ItemType, AttributeId, "
                 "AttributeType, IsSystem, PeriodId, ScenarioId) VALUES (20, 3, 300, 32, 0, 6, 1), "
                 "(0, 3, 999, 32, 0, 6, 1), (24, 3, 300, 32, 0, 6, 1), (21, 3, 998, 32, 0, 6, 1), "
                 "(24, 3, 300, 32, 0, 5, 1)");
    }
    void TearDown() override { Clean(); }

    void Clean()
    {
        for (const char* table : {"M12_AccountCenter", "M12_CostElement", "M12_AttributeAssociation"})
            host.Run(std::string("DELETE FROM ") + table + " WHERE PeriodId IN (5, 6)");
    }

    void At(short period, short scenario)
    {
        model.m_nPeriod = period;
        model.m_nScenario = scenario;
    }

    // The sorted rows of an operation at a period and scenario.
    Rows Found(short period, short scenario, const std::function<void(CExplicitQuery&)>& op)
    {
        At(period, scenario);
        CExplicitQuery query;
        op(query);
        return ReadSorted(query);
    }

    Rows FlowIds(const std::string& where)
    {
        return Direct("SELECT Id FROM M12_CostElement WHERE " + where + " ORDER BY Id");
    }
};

TEST_F(VerificationDbTest, FindingsOfThePeriodOrOfEveryPeriod)
{
    struct Case {
        const char* name;
        std::function<void(CExplicitQuery&)> op;
        Rows seedPeriod;    // period 3, scenario 1
        Rows scratchPeriod; // period 6, scenario 1
        Rows allPeriods;    // period 0
    };
    const Case cases[] = {
        // A NULL end is never a finding; a source of another period is one.
        {"flows without account ends",
         [&](CExplicitQuery& q) { q.GetAssignmentWithoutSrcOrDest(model); },
         {{"105"}}, {{"906"}, {"909"}}, {{"105"}, {"912"}}},
        {"associations without item", [&](CExplicitQuery& q) { q.GetAttriAssocWithoutItem(model); },
         {{"555", "300"}}, {{"24", "300"}}, {{"555", "300"}}},
        {"associations without attribute",
         [&](CExplicitQuery& q) { q.GetAttriAssocWithoutAttribute(model); },
         {{"7", "999"}}, {{"21", "998"}}, {{"21", "998"}, {"7", "999"}}},
        // Every kind of flow.
        {"flows without destination", [&](CExplicitQuery& q) { q.GetCEWithoutDest(model); },
         {{"104"}}, {{"905"}, {"908"}}, {{"104"}, {"905"}, {"908"}}},
        // One row per period row of the center.
        {"childless centers", [&](CExplicitQuery& q) { q.GetNoChildCenters(model); },
         {{"12"}}, {{"23"}}, {{"12"}, {"23"}, {"23"}}},
        {"attribute names", [&](CExplicitQuery& q) { q.GetAttributeName(model); },
         {{"300", "Margin"}, {"302", "Segment"}}, {{"300", "Margin"}, {"302", "Segment"}},
         {{"300", "Margin"}, {"302", "Segment"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Found(3, 1, c.op), c.seedPeriod) << c.name;
        EXPECT_EQ(Found(6, 1, c.op), c.scratchPeriod) << c.name;
        EXPECT_EQ(Found(0, 1, c.op), c.allPeriods) << c.name;
        EXPECT_EQ(Found(6, 0, c.op), c.allPeriods) << c.name << ", scenario 0";
    }
}

TEST_F(VerificationDbTest, PeriodAndScenarioPairs)
{
    struct Case {
        short period;
        short scenario;
        bool unpublished;
        Rows rows;   // PeriodId, ScenarioId, DataStatus, CalcStatus
    };
    const Case cases[] = {
        {0, 0, false, {{"3", "1", "0", "0"}, {"3", "2", "1", "0"}, {"4", "1", "0", "0"}}},
        {0, 0, true, {{"3", "1", "0", "0"}, {"4", "1", "0", "0"}}},
        {3, 0, false, {{"3", "1", "0", "0"}, {"3", "2", "1", "0"}}},
        {0, 2, false, {{"3", "2", "1", "0"}}},
        {0, 2, true, {}},
        {3, 1, true, {{"3", "1", "0", "0"}}},
        {6, 1, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Found(c.period, c.scenario,
                        [&](CExplicitQuery& q) { q.GetPeriodScenarioStatus(model, c.unpublished); }),
                  c.rows)
            << c.period << "/" << c.scenario << " " << c.unpublished;
}

TEST_F(VerificationDbTest, KeysOfGeneratedFlowsOfEveryPeriod)
{
    // The account join ignores periods: 906 and 910 qualify through account 24 of period 5; 900
    // stands in two periods and comes once. The model's period plays no part.
    const Rows sales = {{"101", "9", "10"}, {"106", "9", "7"},   {"900", "20", "21"},
                        {"905", "20", "NULL"}, {"906", "24", "22"}, {"910", "24", "20"},
                        {"912", "20", "998"}};
    Rows withRules = sales;
    withRules.insert(withRules.end(), {{"102", "10", "7"}, {"901", "21", "22"}, {"904", "21", "20"},
                                       {"907", "21", "22"}, {"909", "25", "22"}, {"911", "21", "21"}});
    std::sort(withRules.begin(), withRules.end());
    for (short period : {3, 0}) {
        EXPECT_EQ(Found(period, 1, [&](CExplicitQuery& q) { q.GetGenAssignKeyDistinct(model, false); }),
                  sales) << period;
        EXPECT_EQ(Found(period, 1, [&](CExplicitQuery& q) { q.GetGenAssignKeyDistinct(model, true); }),
                  withRules) << period;
    }
}

TEST_F(VerificationDbTest, UserValuesOfRuleFlowsOfThePeriod)
{
    const auto values = [&](CExplicitQuery& q) { q.GetGetAssignUserValues(model); };
    EXPECT_EQ(Found(3, 1, values), (Rows{{"10", "7", "NULL", "2", "NULL", "NULL", "NULL", "NULL"}}));
    // Not the entered 907, not 909 (its source's rule driver is of period 5), not 911 (scenario 2).
    EXPECT_EQ(Found(6, 1, values), (Rows{{"21", "20", "7", "NULL", "NULL", "NULL", "NULL", "8"},
                                         {"21", "22", "1", "2", "3", "4", "5", "6"}}));
    // Period 0 is a period like any other: it has no rows.
    EXPECT_EQ(Found(0, 1, values), Rows{});
}

TEST_F(VerificationDbTest, DeletingGeneratedFlowsTakesOnlyThoseOfThePeriodsQualifyingSources)
{
    const Rows otherPairs = FlowIds("PeriodId = 5 OR ScenarioId = 2");
    ASSERT_EQ(otherPairs, (Rows{{"900"}, {"910"}, {"911"}, {"912"}}));

    At(6, 1);
    CExplicitQuery query;
    query.DeleteGenAssignments(model, false);
    // 900 and the external 905 came from the sales-volume account 20; the rule flows stay.
    EXPECT_EQ(FlowIds("PeriodId = 6 AND ScenarioId = 1"),
              (Rows{{"901"}, {"902"}, {"903"}, {"904"}, {"906"}, {"907"}, {"908"}, {"909"}}));

    query.DeleteGenAssignments(model, true);
    // The rule flows of account 21 of every kind; never 906 and 909, whose sources are missing
    // from the period.
    EXPECT_EQ(FlowIds("PeriodId = 6 AND ScenarioId = 1"),
              (Rows{{"902"}, {"903"}, {"906"}, {"908"}, {"909"}}));
    EXPECT_EQ(FlowIds("PeriodId = 5 OR ScenarioId = 2"), otherPairs);
    EXPECT_EQ(Direct("SELECT COUNT(*) FROM M12_CostElement WHERE PeriodId IN (3, 4)"), (Rows{{"8"}}));
}

} // namespace
