// The MySQL statements of the query core run on the private MariaDB server against the seed
// model (model 12, period 3, scenario 1).
#include "engine/db/attr_assoc_query.h"
#include "engine/db/explicit_query.h"
#include "engine/db/model_query.h"
#include "engine/db/tests/query_db_fixture.h"
#include "engine/foundation/exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using orvik::test::P;
using orvik::test::Props;
using orvik::test::QueryDbTest;
using orvik::test::Rows;

// ---- generated SELECTs, one per family the loader reads ----------------------------------------------

TEST_F(QueryDbTest, AccountsWithEveryLoadedPropertyAndTheDimensionColumns)
{
    // Seventeen properties are requested for the three seed accounts.
    const auto properties = Props({1111, 1064, 1092, 1076, 1079, 1154, 1084, 1153, 1002, 1017,
                                   1018, 1026, 1027, 1023, 1024, 1135, 1167});
    const Rows rows = Select(eItemAccount, properties);
    ASSERT_EQ(rows.size(), 3u);
    // One of the requested properties has no column of its own and is replaced by four dimension
    // columns: 17 - 1 + 4 = 20 columns.
    EXPECT_EQ(rows[0].size(), properties.size() - 1 + 4);   // Dim1001, IsSystem…, Dim1002, …
    // Sorted as text: 10, 7, 9.
    EXPECT_EQ(rows[1][0], "7");
    EXPECT_EQ(rows[1][8], "1000");           // CostPrimaryEntered
    // Account 7 is member 2001 and account 9 is member 2003; account 10 has no member and reads
    // "NULL".
    EXPECT_EQ(rows[1][16], "2001");          // Dim1001
    EXPECT_EQ(rows[2][16], "2003");
    EXPECT_EQ(rows[0][16], "NULL");
}

TEST_F(QueryDbTest, NamesAndReferencesByModule)
{
    struct Case {
        EModule module;
        EItemType type;
        Rows rows;
    };
    const Case cases[] = {
        {eModuleResource, eItemAccount, {{"7", "Labor"}}},
        {eModuleCostObject, eItemAccount, {{"9", "Product"}}},
        {eModuleExternal, eItemExternalUnit, {{"13", "Supplier"}}},
        {eModuleAll, eItemAccount, {{"10", "Machining"}, {"7", "Labor"}, {"9", "Product"}}},
    };
    for (const Case& c : cases) {
        CModelQuery query;
        // The Open overload that takes a module returns only the accounts of that module;
        // eModuleAll returns all three.
        EXPECT_EQ(query.Open(model, c.module, c.type, Props({1111, 1065}), {}, eQryNone), 0);
        Rows rows = ReadAll(query);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.rows) << c.module;
    }
}

TEST_F(QueryDbTest, ExternalUnitsAndBalanceAdjustments)
{
    // These seven properties expand in the same way as the account properties: 7 - 1 + 4 = 10
    // columns.
    const Rows units = Select(eItemExternalUnit, Props({1111, 1092, 1082, 1018, 1153, 1219, 1167}));
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0][0], "13");
    EXPECT_EQ(units[0].size(), 10u);
    // The seed holds no balance adjustments, so even the distinct query over all periods returns
    // nothing.
    EXPECT_TRUE(Select(eItemBalanceAdj, Props({1105, 1088, 1111, 1017, 1018, 1026, 1027, 1233, 1219}),
                       eQryDistinct | eQryNoPeriod)
                    .empty());
}

TEST_F(QueryDbTest, CostElementFamilies)
{
    // One of the entered cost elements has no source, so that cell reads "NULL".
    EXPECT_EQ(Select(eItemEnteredCE, Props({1088, 1008})), (Rows{{"7", "1000"}, {"NULL", "50"}}));
    const Rows assignments =
        Select(eItemAssignment, Props({1105, 1088, 1042, 1043, 1048, 1049, 1139, 1164, 1228, 1219,
                                       1008, 1009, 1135, 1003}));
    ASSERT_EQ(assignments.size(), 4u);
    EXPECT_EQ(assignments[0][0], "10");
    EXPECT_EQ(assignments[0][3], "2");   // VariableQuantity of 102
    // The seed holds no XBOC rows.
    EXPECT_TRUE(Select(eItemXBOC, Props({1105, 1088, 1008, 1009, 1042, 1043, 1048, 1049, 1164,
                                         1139, 1219}))
                    .empty());
    const Rows internal = Select(eItemIBOC, Props({1105, 1088, 1008, 1009, 1042, 1043, 1048, 1049,
                                                   1164, 1139, 1219, 1228, 1135, 1003}));
    ASSERT_EQ(internal.size(), 1u);
    // The single IBOC row runs from 9 to 7.
    EXPECT_EQ(internal[0][0], "9");
    EXPECT_EQ(internal[0][1], "7");
}

TEST_F(QueryDbTest, SumCountAndDistinct)
{
    // eQrySum groups by the first property and sums the second: 7 sums to 11, 9 to 5, and 10 has
    // only NULLs, so it stays "NULL".
    EXPECT_EQ(Select(eItemAssignment, Props({1105, 1042}), eQrySum),
              (Rows{{"10", "NULL"}, {"7", "11"}, {"9", "5"}}));
    // Three distinct ids remain across the four assignments once the period filter is dropped.
    EXPECT_EQ(Select(eItemAssignment, Props({1105}), eQryDistinct | eQryNoPeriod),
              (Rows{{"10"}, {"7"}, {"9"}}));
    struct Case {
        EItemType type;
        Rows rows;
    };
    // Each row is the group value followed by its count; the counts match the row totals above,
    // such as 4 assignments. A type with no rows yields no group at all.
    for (const Case& c : {Case{eItemAccount, {{"3", "3"}}}, Case{eItemAssignment, {{"5", "4"}}},
                          Case{eItemIBOC, {{"11", "1"}}}, Case{eItemXBOC, {}},
                          Case{eItemExternalUnit, {{"13", "1"}}}, Case{eItemEnteredCE, {{"4", "2"}}}})
        EXPECT_EQ(Select(c.type, Props({1081}), eQryCount), c.rows) << c.type;
    // With no properties, the result is a single count of the three accounts.
    EXPECT_EQ(Select(eItemAccount, {}, eQryCount), (Rows{{"3"}}));
}

TEST_F(QueryDbTest, HierarchyThroughTheAccountsOfThePeriod)
{
    // The hierarchy reaches its items through the accounts of the current period.
    EXPECT_EQ(Select(eItemModuleHierarchy, Props({1057, 1081, 1068})),
              (Rows{{"11", "2", "0"}, {"12", "2", "0"}, {"13", "13", "11"}, {"7", "3", "11"},
                    {"9", "3", "11"}}));
    // Centers see their parent through the hierarchy join.
    EXPECT_EQ(Select(eItemCenter, Props({1111, 1068})), (Rows{{"11", "0"}, {"12", "0"}}));
}

TEST_F(QueryDbTest, DriversAttributesAndDimensions)
{
    // Fifteen properties are requested for the three drivers.
    const Rows drivers = Select(eItemDriver, Props({1111, 1065, 1046, 1210, 1211, 1212, 1213, 1080,
                                                    1216, 1217, 1214, 1218, 1044, 1319, 1317}));
    ASSERT_EQ(drivers.size(), 3u);
    // The rows are sorted by id as text, so drivers[1] is the middle id.
    EXPECT_EQ(drivers[1][1], "Sales volume");
    EXPECT_EQ(Select(eItemAttribute, Props({1111, 1068, 1081, 1065, 1078, 1213, 1237})),
              (Rows{{"300", "0", "32", "Margin", "AT300", "", "0"},
                    {"301", "0", "31", "Note", "AT301", "", ""},
                    {"302", "0", "29", "Segment", "AT302", "", ""}}));
    EXPECT_EQ(Select(eItemDimension, Props({1111, 1078, 1065}), eQryOrder),
              (Rows{{"1001", "REG", "Region"}, {"1002", "STG", "Stages"}}));
    EXPECT_EQ(Select(eItemDimMember, Props({1111, 1068, 1089, 1096})).size(), 5u);
    EXPECT_EQ(Select(eItemDimLevel, Props({1089, 1096, 1065}), eQryOrder).size(), 3u);
    EXPECT_EQ(Select(eItemDimViewOrder, Props({1064, 1089})), (Rows{{"1", "1001"}, {"1", "1002"}}));

    // The Open overload that takes a dimension id returns only the members of that dimension:
    // three of the five.
    CModelQuery members;
    EXPECT_EQ(members.Open(model, 1001L, eItemDimMember, Props({1111, 1065}), {}, eQryNone), 0);
    Rows rows = ReadAll(members);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (Rows{{"2001", "North"}, {"2002", "South"}, {"2003", "North East"}}));
}

TEST_F(QueryDbTest, GlobalFamiliesAndCycles)
{
    EXPECT_EQ(Select(eItemModuleDef, Props({1111, 1081, 1065}), eQryOrder),
              (Rows{{"0", "0", "External"}, {"1", "1", "Resources"}, {"2", "2", "Activities"},
                    {"3", "3", "Cost Objects"}}));
    EXPECT_EQ(Select(eItemPeriodDef, Props({1111, 1068, 1096, 1078, 1065})),
              (Rows{{"3", "0", "1", "P03", "March"}, {"4", "0", "1", "P04", "April"}}));
    EXPECT_EQ(Select(eItemScenarioDef, Props({1111, 1068, 1096, 1078, 1065})).size(), 2u);
    EXPECT_EQ(Select(eItemPeriodLevel, Props({1096, 1065}), eQryOrder), (Rows{{"1", "Month"}}));
    EXPECT_EQ(Select(eItemScenarioLevel, Props({1096, 1065}), eQryOrder), (Rows{{"1", "Scenario"}}));
    // The seed holds no cycles.
    EXPECT_TRUE(Select(eItemCycle, Props({1111, 1057}), eQryOrder).empty());
}

TEST_F(QueryDbTest, SelectedIds)
{
    // Id 999 is not in the seed, so it simply produces no row and causes no error.
    EXPECT_EQ(Select(eItemAccount, Props({1111, 1065}), eQryNone, {9, 10, 999}),
              (Rows{{"10", "Machining"}, {"9", "Product"}}));
}

// ---- generated DELETEs ------------------------------------------------------------------------------------

class DeleteDbTest : public QueryDbTest {
protected:
    // Period 9 is the test's own; the seed's rows are never touched.
    void SetUp() override
    {
        QueryDbTest::SetUp();
        // Cleaning first clears rows left behind by an interrupted run, so the inserts below do
        // not collide with them.
        Clean();
        // Ids 900 to 902 are type 5 in scenario 1, 903 is type 4 with no source, and 904 is type 5
        // in scenario 2.
        host.Run("INSERT INTO M12_CostElement (Id, Type, PeriodId, ScenarioId, SourceId, "
                 "DestinationId) VALUES (900, 5, 9, 1, 7, 9), (901, 5, 9, 1, 9, 7), "
                 "(902, 5, 9, 1, 9, 10), (903, 4, 9, 1, NULL, 7), (904, 5, 9, 2, 7, 9)");
        host.Run("INSERT INTO M12_Cycle (Id, ItemId, PeriodId, ScenarioId) VALUES (1, 7, 9, 1), "
                 "(1, 9, 9, 1), (2, 7, 9, 2)");
        host.Run("INSERT INTO M12_Driver (Id, Name) VALUES (990, 'Scratch'), (991, 'Scratch')");
        // The deletes work on the model's period, so setting it to 9 confines them to the rows
        // inserted here.
        model.m_nPeriod = 9;
    }
    void TearDown() override { Clean(); }

    void Clean()
    {
        host.Run("DELETE FROM M12_CostElement WHERE PeriodId = 9");
        host.Run("DELETE FROM M12_Cycle WHERE PeriodId = 9");
        host.Run("DELETE FROM M12_Driver WHERE Id >= 990");
    }

    Rows Ids(const std::string& table) { return Direct("SELECT Id FROM " + table); }
};

TEST_F(DeleteDbTest, ByIdsOnlyTheTypeAndPeriodOfTheModel)
{
    CModelQuery query;
    // 903 is an entered cost element and 904 lies in scenario 2: neither goes.
    EXPECT_EQ(query.OpenDelete2(model, eItemAssignment, {900, 902, 903, 904}, false), 0);
    EXPECT_EQ(Direct("SELECT Id FROM M12_CostElement WHERE PeriodId = 9 ORDER BY Id"),
              (Rows{{"901"}, {"903"}, {"904"}}));
    // With no ids and false, the delete removes nothing; with true, it removes every row of the
    // type in the period and scenario, here 901.
    EXPECT_EQ(query.OpenDelete(model, eItemAssignment, {}, false), 0);   // nothing
    EXPECT_EQ(query.OpenDelete(model, eItemAssignment, {}, true), 0);
    EXPECT_EQ(Direct("SELECT Id FROM M12_CostElement WHERE PeriodId = 9 ORDER BY Id"),
              (Rows{{"903"}, {"904"}}));
    // The seed's period 3 still holds all seven of its rows.
    EXPECT_EQ(Direct("SELECT COUNT(*) FROM M12_CostElement WHERE PeriodId = 3"), (Rows{{"7"}}));
}

TEST_F(DeleteDbTest, AllCyclesOfThePeriodAndDriversById)
{
    CModelQuery query;
    // All cycles of period 9 in scenario 1 are removed, while scenario 2's cycle remains.
    EXPECT_EQ(query.OpenDelete2(model, eItemCycle, {}, true), 0);
    EXPECT_EQ(Direct("SELECT ScenarioId, ItemId FROM M12_Cycle WHERE PeriodId = 9"),
              (Rows{{"2", "7"}}));
    // Drivers are deleted by id alone, so only 990 goes; the seed's drivers 50 to 52 and 991 stay.
    EXPECT_EQ(query.OpenDelete(model, eItemDriver, {990}, false), 0);
    EXPECT_EQ(Direct("SELECT Id FROM M12_Driver ORDER BY Id"),
              (Rows{{"50"}, {"51"}, {"52"}, {"991"}}));
}

// ---- attribute associations --------------------------------------------------------------------------

TEST_F(QueryDbTest, NonSystemAssociationsByTypeAndById)
{
    struct Case {
        const char* name;
        std::function<long(CAttrAssocQuery&)> open;
        Rows rows;   // item id, attribute id
    };
    const Rows all = {{"0", "300"}, {"555", "300"}, {"7", "300"}, {"7", "999"}, {"9", "300"}};
    // Opening by eItemAttribute or by type 32 returns every non-system association, while type 31
    // returns none. Opening by attribute ids returns only the matching rows, and 301 has no
    // associations.
    const Case cases[] = {
        {"all types", [&](CAttrAssocQuery& q) { return q.Open(model, eItemAttribute); }, all},
        {"type 32", [&](CAttrAssocQuery& q) { return q.Open(model, static_cast<EItemType>(32)); }, all},
        {"type 31", [&](CAttrAssocQuery& q) { return q.Open(model, static_cast<EItemType>(31)); }, {}},
        {"attribute 300", [&](CAttrAssocQuery& q) { return q.Open(model, std::vector<long>{300}); },
         {{"0", "300"}, {"555", "300"}, {"7", "300"}, {"9", "300"}}},
        {"attributes 999, 301", [&](CAttrAssocQuery& q) { return q.Open(model, std::vector<long>{999, 301}); },
         {{"7", "999"}}},
    };
    for (const Case& c : cases) {
        CAttrAssocQuery query;
        EXPECT_EQ(c.open(query), 0) << c.name;
        Rows rows;
        for (const auto& row : ReadAll(query)) {
            ASSERT_EQ(row.size(), 7u);
            // Only the item id and attribute id are compared; they are the first and third of the
            // seven columns.
            rows.push_back({row[0], row[2]});
        }
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.rows) << c.name;
    }
    // The columns in their order: item id, item type, attribute id, attribute type, text,
    // number, member.
    CAttrAssocQuery query;
    query.Open(model, std::vector<long>{999});
    EXPECT_EQ(ReadAll(query), (Rows{{"7", "3", "999", "32", "", "1", "NULL"}}));
}

// ---- probes ----------------------------------------------------------------------------------------------

TEST_F(QueryDbTest, ColumnNamesAndStages)
{
    std::set<std::wstring, WStringLessNoCase> columns;
    CExplicitQuery query;
    query.GetColumnNames(model, L"M12_Dimension", columns);
    EXPECT_EQ(columns, (std::set<std::wstring, WStringLessNoCase>{L"Id", L"Name", L"Refnum"}));
    // A bare Stage column has no number after it, so the answer is 0.
    EXPECT_EQ(query.MaxStageDefined(model, L"M12_Contribution"), 0u);   // only "Stage"

    host.Run("CREATE TABLE T_StageFacts (PeriodId SMALLINT, ScenarioId SMALLINT, Stage1 INT, "
             "Stage2 INT, Stage10 INT, STAGE3 INT, Stages INT)");
    // STAGE3 and Stages are handled as in the scripted probe, so Stage10 wins with 10.
    EXPECT_EQ(query.MaxStageDefined(model, L"T_StageFacts"), 10u);
    EXPECT_TRUE(query.TableExists(model, L"T_StageFacts"));
    host.Run("DROP TABLE T_StageFacts");
    EXPECT_FALSE(query.TableExists(model, L"T_StageFacts"));
    // Once the table is dropped, the stage probe throws, while TableExists returned false.
    EXPECT_THROW(query.MaxStageDefined(model, L"T_StageFacts"), CZELTProcException);
}

TEST_F(QueryDbTest, TableExistsWhateverTheCaseAndWithQuotes)
{
    CExplicitQuery query;
    EXPECT_TRUE(query.TableExists(model, L"M12_Dimension"));
    EXPECT_TRUE(query.TableExists(model, L"m12_dimension"));   // lower_case_table_names=1
    EXPECT_TRUE(query.TableExists(model, L"PropertyDefinition"));
    EXPECT_FALSE(query.TableExists(model, L"NoSuchTable"));
    // A name containing quotes is simply not found.
    EXPECT_FALSE(query.TableExists(model, L"x' OR '1'='1"));
}

TEST_F(QueryDbTest, StageDimensionAndItsTopLevelMembers)
{
    CExplicitQuery query;
    EXPECT_EQ(query.GetDimIdByName(model, L"Stages"), 1002);
    // Names are matched regardless of case.
    EXPECT_EQ(query.GetDimIdByName(model, L"STAGES"), 1002);
    EXPECT_EQ(query.GetDimIdByName(model, L"stages"), 1002);
    EXPECT_EQ(query.GetDimIdByName(model, L"Nothing"), -1);
    EXPECT_EQ(query.GetDimIdByName(model, L"x' or '1'='1"), -1);

    query.GetFirstLevelNames(model, 1002);
    // ReadAll keeps the server's order, so 2005 comes before 2004.
    EXPECT_EQ(ReadAll(query), (Rows{{"2005", "Stage A"}, {"2004", "Stage B"}}));
    query.GetFirstLevelNames(model, 1001);
    // North East is not among the top-level members of dimension 1001, so only two rows come back.
    EXPECT_EQ(ReadAll(query), (Rows{{"2001", "North"}, {"2002", "South"}}));
    query.GetFirstLevelNames(model, 4711);
    // An unknown dimension gives an empty result rather than an error.
    EXPECT_NE(query.MoveNext(), 0);
}

} // namespace
