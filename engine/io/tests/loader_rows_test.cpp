// The row converters on scripted rows laid out as the host lays them.
#include "engine/db/attr_assoc_query.h"
#include "engine/io/tests/load_fixture.h"
#include "testing/model_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace orvik::test;

using RowsTest = LoaderTest;

// A result of numeric columns named after the properties of the list.
ResultSet NumericResult(const std::vector<EProperty>& list)
{
    // Names each column P followed by the property number. For example, Props({1111, 1002}) gives
    // P1111 and P1002, and the row cells line up with the list by position.
    std::vector<Column> columns;
    for (EProperty p : list)
        columns.push_back(Num("P" + std::to_string(static_cast<int>(p))));
    return ResultSet(columns);
}

// The columns of an account row with n dimension pairs behind the listed ones.
ResultSet MemberResult(const std::vector<EProperty>& listed, int pairs)
{
    // The member property gets no column of its own. Its values come as Dim and IsSystemDim pairs
    // appended after the other listed columns, so a list with one other property and 2 pairs gives
    // 5 columns.
    std::vector<Column> columns;
    for (EProperty p : listed)
        if (p != ePropDimensionMemberId)
            columns.push_back(Num("P" + std::to_string(static_cast<int>(p))));
    for (int i = 0; i < pairs; ++i) {
        columns.push_back(Num("Dim" + std::to_string(i)));
        columns.push_back(Num("IsSystemDim" + std::to_string(i)));
    }
    return ResultSet(columns);
}

// ---- accounts and external units ------------------------------------------------------------------

TEST_F(RowsTest, AccountPropertiesAndTheirNullRules)
{
    // Driver 51 lets the 1092 case check that the account reports the driver's type along with its
    // id.
    ModelBuilder(model).Driver(51, eDriverSalesVolume);
    struct Case {
        int property;
        Cell cell;
        std::function<void(const CAccount&)> check;
    };
    // Each case is one row. A Missing cell shows that property's null rule: 0 for the costs and
    // the driver id, but kNull for Sold, UserOutput, AssignedIdleQty and AllocatedCostOut.
    const Case cases[] = {
        {1002, Missing(), [](const CAccount& a) { EXPECT_EQ(a.PrimaryCost(eSrcEntered), 0.0); }},
        {1002, 12.5, [](const CAccount& a) { EXPECT_EQ(a.PrimaryCost(eSrcEntered), 12.5); }},
        {1017, 3.0, [](const CAccount& a) { EXPECT_EQ(a.PrimaryCost(eSrcAssigned), 3.0); }},
        {1018, 4.0, [](const CAccount& a) { EXPECT_EQ(a.PrimaryCost(eSrcBOC), 4.0); }},
        {1026, 6.0, [](const CAccount& a) { EXPECT_EQ(a.ReceivedCost(eFlowCostAssignment), 6.0); }},
        {1024, 7.0, [](const CAccount& a) { EXPECT_EQ(a.GivenCost(eFlowCostBOC), 7.0); }},
        {1064, 2, [](const CAccount& a) { EXPECT_EQ(a.ModuleId(), eModuleActivity); }},
        {1076, Missing(), [](const CAccount& a) { EXPECT_EQ(a.Sold(), kNull); }},
        {1076, 0.0, [](const CAccount& a) { EXPECT_EQ(a.Sold(), 0.0); }},
        {1079, 8.0, [](const CAccount& a) { EXPECT_EQ(a.Revenue(), 8.0); }},
        {1084, Missing(), [](const CAccount& a) { EXPECT_EQ(a.UserOutput(), kNull); }},
        {1154, 9.0, [](const CAccount& a) { EXPECT_EQ(a.UserTDQ(), 9.0); }},
        {1092, Missing(), [](const CAccount& a) { EXPECT_EQ(a.DriverId(), 0); }},
        {1092, 51,
         [](const CAccount& a) {
             EXPECT_EQ(a.DriverId(), 51);
             EXPECT_EQ(a.DriverType(), eDriverSalesVolume);
         }},
        {1135, 0.5, [&](const CAccount& a) { EXPECT_EQ(a.AssignedIdleQty(model), 0.5); }},
        {1135, Missing(), [&](const CAccount& a) { EXPECT_EQ(a.AssignedIdleQty(model), kNull); }},
        {1219, Missing(), [&](const CAccount& a) { EXPECT_EQ(a.AllocatedCostOut(model), kNull); }},
        {1233, 2.0, [&](const CAccount& a) { EXPECT_EQ(a.AllocatedCostIn(model), 2.0); }},
        {1231, 0, [](const CAccount& a) { EXPECT_EQ(a.EqnError(), eErrNoError); }},
        {1231, 7, [](const CAccount& a) { EXPECT_EQ(a.EqnError(), EEqnError(7)); }},
    };
    // Each case gets a new id, so each row makes a fresh account instead of updating the one
    // before.
    long id = 1;
    for (const Case& c : cases) {
        const auto list = Props({1111, c.property});
        CModelQuery query;
        OpenOn(query, NumericResult(list).Row({id, c.cell}));
        CLoadAssertion loader(model);
        // The return value is the number of rows processed, here the single row.
        EXPECT_EQ(loader.ProcessAccounts2(list, query), 1u);
        SCOPED_TRACE(c.property);
        const CAccount& account = model.m_mapAccounts.at(id);
        // A new account has module -1 unless the row lists property 1064. In that case the cell
        // value 2 becomes eModuleActivity.
        EXPECT_EQ(account.ModuleId(), c.property == 1064 ? eModuleActivity : EModule(-1));
        c.check(account);
        ++id;
    }
}

TEST_F(RowsTest, ARowUpdatesTheAccountItFindsAndKeepsWhatItDoesNotList)
{
    // Account 7 exists before the row, with module resource and revenue 40.
    CAccount& account = ModelBuilder(model).Account(7, eModuleResource);
    account.Revenue(40.0);
    const auto list = Props({1111, 1002});
    CModelQuery query;
    OpenOn(query, NumericResult(list).Row({7, 5.0}));
    // The row lists only the id and 1002, so it updates account 7 in place. The address, the
    // module and the revenue are untouched, and the entered primary cost becomes 5.
    EXPECT_EQ(CLoadAssertion(model).ProcessAccounts2(list, query), 1u);
    EXPECT_EQ(&model.m_mapAccounts.at(7), &account);
    EXPECT_EQ(account.ModuleId(), eModuleResource);
    EXPECT_EQ(account.Revenue(), 40.0);
    EXPECT_EQ(account.PrimaryCost(eSrcEntered), 5.0);
}

TEST_F(RowsTest, MemberColumnsGiveMembersAndListSystemDimensionsOnce)
{
    // The three pairs of each row map, in order, to dimensions 1001, 1002 and 1003.
    model.m_vecDimensionIds = {1001, 1002, 1003};
    CAccount& known = ModelBuilder(model).Account(3);
    // An existing account is given five stale parents and system flag 1, to show that the row
    // replaces both.
    known.ParentIdVector() = {9, 9, 9, 9, 9};
    known.SystemFlags().set(1);
    const auto list = Props({1111, 1167});
    CModelQuery query;
    OpenOn(query, MemberResult(list, 3)
                      // member, system mark of dimensions 1001, 1002 and 1003
                      .Row({1, 57, 1, 0, 0, Missing(), Missing()})
                      .Row({2, 57, 1, 1, 0, 2, 0})
                      .Row({3, 2001, Missing(), 2002, 1, 2003, 0}));
    // A pair marked system gives parent 1 whatever its member, and so does member 0 or a Missing
    // member. An unmarked member, or one whose mark is Missing, is kept. Row 3 therefore gives
    // 2001, 1 and 2003.
    EXPECT_EQ(CLoadAssertion(model).ProcessAccounts2(list, query), 3u);
    EXPECT_EQ(model.m_mapAccounts.at(1).ParentIdVector(), (std::vector<long>{1, 1, 1}));
    EXPECT_EQ(model.m_mapAccounts.at(2).ParentIdVector(), (std::vector<long>{1, 1, 2}));
    // The existing account's five parents are replaced by the row's three, and its earlier flag is
    // gone.
    EXPECT_EQ(known.ParentIdVector(), (std::vector<long>{2001, 1, 2003}));
    EXPECT_TRUE(known.SystemFlags().none());
    // Dimension 1001 is marked in rows 1 and 2, and 1002 in row 3, yet each appears once, in the
    // order first seen.
    EXPECT_EQ(model.m_vecSystemMemberDims, (std::vector<long>{1001, 1002}));
}

TEST_F(RowsTest, MemberPairsBeyondTheDimensionListAndWithoutDimensions)
{
    // Only one dimension is known, while the row carries two pairs.
    model.m_vecDimensionIds = {1001};
    const auto list = Props({1111, 1082, 1167});
    CModelQuery query;
    // The columns are P1111, P1082 and two pairs: unit 13, unit cost 2.5, member 2001 unmarked,
    // and member 2002 marked system.
    OpenOn(query, MemberResult(list, 2).Row({13, 2.5, 2001, 0, 2002, 1}));
    EXPECT_EQ(CLoadAssertion(model).ProcessExternalUnits(list, query), 1u);
    const CExternalUnit& unit = model.m_mapExtUnits.at(13);
    EXPECT_EQ(unit.UnitCost(), 2.5);
    // The second pair still yields a parent, 1 because of its system mark, though it has no
    // dimension.
    EXPECT_EQ(unit.ParentIdVector(), (std::vector<long>{2001, 1}));
    // The second pair names no dimension of the list: nothing is listed for it.
    EXPECT_TRUE(model.m_vecSystemMemberDims.empty());

    // With no dimensions and no pairs, the row leaves the unit with an empty parent vector,
    // replacing the two parents from before.
    model.m_vecDimensionIds.clear();
    CModelQuery none;
    OpenOn(none, MemberResult(list, 0).Row({13, 2.5}));
    CLoadAssertion(model).ProcessExternalUnits(list, none);
    EXPECT_TRUE(unit.ParentIdVector().empty());
}

TEST_F(RowsTest, MoreThan128MemberPairsEndTheLoad)
{
    const auto list = Props({1111, 1167});
    // 128 pairs load, while 129 pairs throw.
    for (int pairs : {128, 129}) {
        std::vector<Cell> row{5};
        for (int i = 0; i < pairs; ++i) {
            // Members run from 2 up, so with 128 pairs the last one is 127 + 2 = 129, the value
            // checked below.
            row.emplace_back(i + 2);
            row.emplace_back(0);
        }
        CModelQuery query;
        OpenOn(query, MemberResult(list, pairs).Row(row));
        CLoadAssertion loader(model);
        if (pairs == 128) {
            EXPECT_EQ(loader.ProcessAccounts2(list, query), 1u);
            EXPECT_EQ(model.m_mapAccounts.at(5).ParentIdVector().back(), 129);
        } else {
            try {
                loader.ProcessAccounts2(list, query);
                // Reached only if no exception is thrown.
                ADD_FAILURE() << "no error for 129 pairs";
            } catch (const std::out_of_range& e) {
                EXPECT_STREQ(e.what(), "bitset");
            }
        }
    }
}

TEST_F(RowsTest, ExternalUnitPropertiesAndDriver)
{
    ModelBuilder(model).Driver(60, eDriverQuantity);
    const auto list = Props({1111, 1018, 1092, 1153, 1219});
    CModelQuery query;
    // Row 13 has a Missing unit cost, which reads as 0, driver 60, and 1153 giving TDQ 4. Row 14
    // has no driver, so its id is 0 and it allows variable quantities. Its 1219 gives allocated
    // cost out 1.5, and its Missing 1153 gives TDQ 0 rather than kNull.
    OpenOn(query, NumericResult(list)
                      .Row({13, Missing(), 60, 4.0, Missing()})
                      .Row({14, 3.0, Missing(), Missing(), 1.5}));
    EXPECT_EQ(CLoadAssertion(model).ProcessExternalUnits(list, query), 2u);
    const CExternalUnit& first = model.m_mapExtUnits.at(13);
    EXPECT_EQ(first.UnitCost(), 0.0);
    EXPECT_EQ(first.DriverId(), 60);
    EXPECT_FALSE(first.DriverAllowsVariableQuantities());   // copied from the quantity driver
    EXPECT_EQ(first.TDQCalc(model), 4.0);
    const CExternalUnit& second = model.m_mapExtUnits.at(14);
    EXPECT_EQ(second.DriverId(), 0);
    EXPECT_TRUE(second.DriverAllowsVariableQuantities());
    EXPECT_EQ(second.AllocatedCostOut(model), 1.5);
    EXPECT_EQ(second.TDQCalc(model), 0.0);
}

TEST_F(RowsTest, EnteredCostElementsAddUp)
{
    // Account 7 starts with an entered measure of 100, which the element rows add to.
    ModelBuilder(model).Account(7).SetMeasure(eSrcEntered, 100.0);
    const auto list = Props({1088, 1008, 1042});
    CModelQuery query;
    OpenOn(query, NumericResult(list)
                      .Row({7, 10.0, 99.0})
                      .Row({7, Missing(), 99.0})
                      .Row({8, 2.5, Missing()})
                      .Row({7, 5.0, 99.0}));
    // All four rows count. For account 7 the sum is 100 + 10 + 5 = 115: the Missing cell adds
    // nothing and the 1042 column leaves the sum alone. Account 8 is created from its row with 2.5
    // and module -1.
    EXPECT_EQ(CLoadAssertion(model).ProcessElementMeasures(list, query), 4u);
    EXPECT_EQ(model.m_mapAccounts.at(7).PrimaryCost(eSrcEntered), 115.0);
    EXPECT_EQ(model.m_mapAccounts.at(8).PrimaryCost(eSrcEntered), 2.5);
    EXPECT_EQ(model.m_mapAccounts.at(8).ModuleId(), EModule(-1));
}

TEST_F(RowsTest, AnEmptyResultLeavesTheModelAlone)
{
    const auto list = Props({1105, 1088, 1042});
    CModelQuery query;
    OpenOn(query, NumericResult(list));
    // With no rows, the count is 0 and the model stays empty.
    EXPECT_EQ(CLoadAssertion(model).ProcessAssignments2(list, query, true), 0u);
    EXPECT_TRUE(model.empty());
}

// ---- flows ---------------------------------------------------------------------------------------

class FlowRowsTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        ModelBuilder build(model);
        build.Driver(50, eDriverEvenlyAssigned);
        build.Driver(51, eDriverSalesVolume);
        // A quantity driver with a rule: it generates assignments too.
        model.m_mapDrivers.try_emplace(52, 52, L"Rule", eDriverQuantity, true, false, false,
                                       L"", 1, ePropNone, ePropNone, EIdleQuantity(0), false,
                                       EDriverQuantityType(0), true, L"Source.Cost > 0");
        build.Account(7, eModuleResource, 50);
        build.Account(9, eModuleActivity, 51);
        build.Account(10, eModuleActivity, 52);
        build.Unit(13);
    }
};

TEST_F(FlowRowsTest, KeepSwitchSkipsFlowsOfGeneratingDriversAndCountsThem)
{
    const auto list = Props({1105, 1088, 1042});
    // With keep false, only the flows from sources 7 and 99 remain, and the rows whose sources are
    // accounts 9 and 10 are dropped. Either way all four rows are counted.
    for (bool keep : {false, true}) {
        model.m_mapAssignments.clear();
        CModelQuery query;
        OpenOn(query, NumericResult(list)
                          .Row({7, 9, 1.0})
                          .Row({9, 10, 1.0})
                          .Row({10, 7, 1.0})
                          .Row({99, 7, 1.0}));   // a source the model does not hold
        EXPECT_EQ(CLoadAssertion(model).ProcessAssignments2(list, query, keep), 4u);
        std::vector<CAllocKey> keys;
        for (const auto& [key, flow] : model.m_mapAssignments)
            keys.push_back(key);
        // The map orders the kept keys, so {7, 9} comes before {99, 7}.
        if (keep)
            EXPECT_EQ(keys.size(), 4u);
        else
            EXPECT_EQ(keys, (std::vector<CAllocKey>{{7, 9}, {99, 7}}));
    }
}

TEST_F(FlowRowsTest, CalculatedQuantityOfASalesVolumeSourceGoesToTheVariablePart)
{
    const auto list = Props({1105, 1088, 1139});
    CModelQuery asgn;
    // Source 9 puts its 4.0 in the variable part. Source 7 and the unknown source 99 put theirs in
    // the fixed part.
    OpenOn(asgn, NumericResult(list).Row({9, 7, 4.0}).Row({7, 9, 3.0}).Row({99, 7, 2.0}));
    CLoadAssertion(model).ProcessAssignments2(list, asgn, true);
    EXPECT_EQ(model.m_mapAssignments.at({9, 7}).CalculatedQuantity(), FixVarValue(0.0, 4.0));
    EXPECT_EQ(model.m_mapAssignments.at({7, 9}).CalculatedQuantity(), FixVarValue(3.0, 0.0));
    EXPECT_EQ(model.m_mapAssignments.at({99, 7}).CalculatedQuantity(), FixVarValue(2.0, 0.0));

    CModelQuery iboc;
    OpenOn(iboc, NumericResult(list).Row({9, 7, 4.0}));
    // Unlike the assignment, the IBOC with the same row keeps 4.0 in the fixed part.
    CLoadAssertion(model).ProcessIBOC(list, iboc, true);
    EXPECT_EQ(model.m_mapIBOCs.at({9, 7}).CalculatedQuantity(), FixVarValue(4.0, 0.0));
}

TEST_F(FlowRowsTest, FlowValuesAndTheirNullRules)
{
    const auto list =
        Props({1105, 1088, 1003, 1008, 1009, 1042, 1043, 1048, 1049, 1135, 1164, 1219, 1228});
    CModelQuery query;
    // In list order, the columns are idle cost 2, used cost 10 and 11, user quantity 3 and 4,
    // weight 0.5 and 0.25, assigned idle quantity 6, driver quantity 7, allocated cost 8 and idle
    // quantity UE 9. The second row is all Missing.
    OpenOn(query, NumericResult(list)
                      .Row({7, 9, 2.0, 10.0, 11.0, 3.0, 4.0, 0.5, 0.25, 6.0, 7.0, 8.0, 9.0})
                      .Row({7, 10, Missing(), Missing(), Missing(), Missing(), Missing(),
                            Missing(), Missing(), Missing(), Missing(), Missing(), Missing()}));
    EXPECT_EQ(CLoadAssertion(model).ProcessAssignments2(list, query, true), 2u);

    const CAssignment& full = model.m_mapAssignments.at({7, 9});
    // The flow's key is the map's own key object, so the flow depends on staying inside the map
    // that holds it.
    EXPECT_EQ(&full.Key(), &model.m_mapAssignments.find({7, 9})->first);
    EXPECT_EQ(full.IdleCost(model), 2.0);
    EXPECT_EQ(full.UsedCost(model), FixVarValue(10.0, 11.0));
    EXPECT_EQ(full.UserQuantity(), FixVarValue(3.0, 4.0));
    EXPECT_EQ(full.Weight(model), FixVarValue(0.5, 0.25));
    EXPECT_EQ(full.AssignedIdleQty(model), 6.0);
    EXPECT_EQ(full.GetDriverQuantityBasic(), 7.0);
    EXPECT_EQ(full.AllocatedCost(model), 8.0);
    EXPECT_EQ(full.IdleQtyUE(model), 9.0);
    // Loading does not mark the flow changed.
    EXPECT_FALSE(full.IsChanged());

    // NULL: zero for the quantities and costs, nothing stored for the side values.
    const CAssignment& empty = model.m_mapAssignments.at({7, 10});
    EXPECT_EQ(empty.UsedCost(model), FixVarValue(0.0, 0.0));
    EXPECT_EQ(empty.UserQuantity(), FixVarValue(0.0, 0.0));
    EXPECT_EQ(empty.CalculatedQuantity(), FixVarValue(0.0, 0.0));
    EXPECT_EQ(empty.GetDriverQuantityBasic(), 0.0);
    // The side values live in model maps keyed by the flow's address, so the check looks them up
    // through a pointer to the flow.
    const CAllocation* side = &empty;
    EXPECT_EQ(model.m_mapFlowWeight.count(side), 0u);
    EXPECT_EQ(model.m_mapFlowAssignedIdleCost.count(side), 0u);
    EXPECT_EQ(model.m_mapFlowAssignedIdleQty.count(side), 0u);
    EXPECT_EQ(model.m_mapFlowAllocatedCost.count(side), 0u);
    EXPECT_EQ(model.m_mapFlowIdleQtyUE.count(side), 0u);
    EXPECT_FALSE(empty.IsChanged());
}

TEST_F(FlowRowsTest, LoadingTwiceChangesOnlyTheListedValues)
{
    const auto first = Props({1105, 1088, 1042, 1008, 1135});
    CModelQuery query;
    // The first load sets user quantity fixed 3, used cost fixed 10 and assigned idle quantity 6.
    OpenOn(query, NumericResult(first).Row({7, 9, 3.0, 10.0, 6.0}));
    CLoadAssertion(model).ProcessAssignments2(first, query, true);
    const CAssignment* flow = &model.m_mapAssignments.at({7, 9});

    // A weight of 1 or 0 for a NULL weight part; an assigned idle quantity of 0 removes it.
    const auto second = Props({1105, 1088, 1043, 1048, 1135});
    CModelQuery again;
    // The second load gives user quantity variable 4, weight fixed 2 with no variable weight cell,
    // and assigned idle quantity 0.
    OpenOn(again, NumericResult(second).Row({7, 9, 4.0, 2, 0.0}));
    CLoadAssertion(model).ProcessAssignments2(second, again, true);
    ASSERT_EQ(model.m_mapAssignments.size(), 1u);
    // The address is the same: the second load updates the flow it finds by key.
    EXPECT_EQ(&model.m_mapAssignments.at({7, 9}), flow);
    // The fixed 3 is kept from the first load and the variable 4 comes from this one. Used cost
    // keeps its 10, and its variable part stays 0 because neither load lists it.
    EXPECT_EQ(flow->UserQuantity(), FixVarValue(3.0, 4.0));
    EXPECT_EQ(flow->UsedCost(model), FixVarValue(10.0, 0.0));
    EXPECT_EQ(flow->Weight(model), FixVarValue(2.0, 1.0));
    EXPECT_EQ(flow->AssignedIdleQty(model), kNull);
    EXPECT_FALSE(flow->IsChanged());
}

TEST_F(FlowRowsTest, RowsInAnyOrderMakeOneFlowPerKey)
{
    const auto list = Props({1105, 1088, 1042});
    CModelQuery query;
    OpenOn(query, NumericResult(list)
                      .Row({7, 10, 1.0})
                      .Row({7, 11, 2.0})
                      .Row({7, 9, 3.0})
                      .Row({9, 7, 4.0})
                      .Row({7, 10, 5.0})
                      .Row({8, 1, 6.0})
                      .Row({9, 8, 7.0}));
    // Seven rows make six flows: the second {7, 10} row replaces the 1.0 of the first with 5.0.
    EXPECT_EQ(CLoadAssertion(model).ProcessAssignments2(list, query, true), 7u);
    std::vector<std::pair<CAllocKey, double>> flows;
    for (const auto& [key, flow] : model.m_mapAssignments) {
        // Each flow's key is the map key it sits under.
        EXPECT_EQ(&flow.Key(), &key);
        flows.emplace_back(key, flow.UserQuantity().Fixed());
    }
    // The map iterates by source, then by destination, not in row order.
    EXPECT_EQ(flows, (std::vector<std::pair<CAllocKey, double>>{{{7, 9}, 3.0},
                                                                {{7, 10}, 5.0},
                                                                {{7, 11}, 2.0},
                                                                {{8, 1}, 6.0},
                                                                {{9, 7}, 4.0},
                                                                {{9, 8}, 7.0}}));
}

TEST_F(FlowRowsTest, ExternalCostElementsIgnoreTheIdleColumns)
{
    const auto list = Props({1105, 1088, 1003, 1135, 1228, 1042, 1043});
    CModelQuery query;
    // The columns are source unit 13, destination 7, idle cost 2, assigned idle quantity 6, idle
    // quantity UE 9, and user quantity 1 and 0.5.
    OpenOn(query, NumericResult(list).Row({13, 7, 2.0, 6.0, 9.0, 1.0, 0.5}));
    EXPECT_EQ(CLoadAssertion(model).ProcessXBOC(list, query, false), 1u);
    const CXBOC& flow = model.m_mapXBOCs.at({13, 7});
    EXPECT_EQ(flow.Type(), eItemXBOC);
    EXPECT_EQ(flow.UserQuantity(), FixVarValue(1.0, 0.5));
    // The idle cost reads 0 and the two idle quantities read kNull, though the row gave 2, 6 and
    // 9.
    EXPECT_EQ(flow.IdleCost(model), 0.0);
    EXPECT_EQ(flow.AssignedIdleQty(model), kNull);
    EXPECT_EQ(flow.IdleQtyUE(model), kNull);
}

// ---- balance adjustments, hierarchy, drivers, attributes --------------------------------------------

TEST_F(RowsTest, BalanceAdjustmentCostsKindsAndMarks)
{
    const auto list = Props({1105, 1088, 1111, 1017, 1018, 1026, 1027, 1068, 1219});
    CModelQuery query;
    // The columns are source, destination and id, then 1017, 1018, 1026 and 1027, then 1068 as the
    // parent and 1219 as the allocated cost.
    OpenOn(query, NumericResult(list)
                      .Row({7, 9, 700, 0.0, Missing(), 500.0, 0.0, 11, 25.0})
                      .Row({9, 10, 701, Missing(), 80.0, Missing(), Missing(), Missing(),
                            Missing()})
                      // The first row's key again: zero costs keep what the record has.
                      .Row({7, 9, 999, 0.0, 0.0, 0.0, 0.0, 11, 25.0}));
    // Three rows make two records, because the third row repeats key {7, 9}.
    EXPECT_EQ(CLoadAssertion(model).ProcessBalanceAdjustments(list, query), 3u);
    ASSERT_EQ(model.m_mapBalAdjs.size(), 2u);
    const CBalanceAdjustment& cyclic = model.m_mapBalAdjs.at({7, 9});
    // The id stays 700 though the repeated row carries 999.
    EXPECT_EQ(cyclic.Id(), 700);
    // The 1026 value 500 is the cycle assigned cost. This record is cyclic and of assignment type.
    EXPECT_EQ(cyclic.CycleAssigned(), 500.0);
    EXPECT_EQ(cyclic.BAItemType(), eItemAssignment);
    EXPECT_TRUE(cyclic.IsCyclic());
    EXPECT_EQ(cyclic.ParentId(), 11);
    EXPECT_EQ(cyclic.AllocatedCost(), 25.0);
    // Loaded records are neither new nor modified.
    EXPECT_FALSE(cyclic.IsNew() || cyclic.IsModified());
    const CBalanceAdjustment& primary = model.m_mapBalAdjs.at({9, 10});
    // The 80 from 1018 is the primary BOC, and this record is not cyclic.
    EXPECT_EQ(primary.PrimaryBOC(), 80.0);
    EXPECT_FALSE(primary.IsCyclic() || primary.IsNew() || primary.IsModified());
}

TEST_F(RowsTest, BalanceAdjustmentKeysAloneMakeRecordsWithoutCost)
{
    const auto keys = Props({1105, 1088});
    CModelQuery query;
    OpenOn(query, NumericResult(keys).Row({7, 9}));
    // With key columns only, the record has id 0 and does not exist in the period.
    EXPECT_EQ(CLoadAssertion(model).ProcessBalanceAdjustments(keys, query), 1u);
    EXPECT_EQ(model.m_mapBalAdjs.at({7, 9}).Id(), 0);
    EXPECT_FALSE(model.m_mapBalAdjs.at({7, 9}).ExistsInPeriod());
}

TEST_F(RowsTest, ModuleHierarchyMakesCentersCountsChildrenAndSetsParents)
{
    CModelQuery query;
    // The columns are item id, item type and parent.
    OpenOn(query, ResultSet({Num("ItemId"), Num("Type"), Num("ParentId")})
                      .Row({11, 2, 0})
                      .Row({7, 3, 11})
                      .Row({13, 13, 11})
                      .Row({800, 27, 11})   // a balance adjustment: no child
                      .Row({9, 3, Missing()})
                      .Row({12, 1, 11})
                      .Row({70, 9, 12}));   // another kind: counted, nothing more
    // Types 1 and 2 both make centers (12 and 11), type 3 makes accounts and type 13 makes units.
    // Center 0 counts 11 and the parentless account 9, giving 2. Center 11 counts 7, 13 and 12,
    // but not 800, giving 3. Center 12 counts 70, giving 1.
    EXPECT_EQ(CLoadAssertion(model).ProcessDimViewHierarchy(query), 7u);
    EXPECT_EQ(model.m_mapCenters.at(0).Children(), 2);
    EXPECT_EQ(model.m_mapCenters.at(11).Children(), 3);
    EXPECT_EQ(model.m_mapCenters.at(12).Children(), 1);
    EXPECT_EQ(model.m_mapCenters.at(12).GetParentId(), 11);
    EXPECT_EQ(model.m_mapAccounts.at(7).GetParentId(), 11);
    EXPECT_EQ(model.m_mapAccounts.at(9).GetParentId(), 0);
    EXPECT_EQ(model.m_mapExtUnits.at(13).GetParentId(), 11);
    EXPECT_EQ(model.m_mapAccounts.count(800) + model.m_mapAccounts.count(70), 0u);
}

TEST_F(RowsTest, DriversFromTheirFifteenColumnsFirstRowWins)
{
    ResultSet rows({Num("Id"), Text("Name"), Num("ImplementationType"), Num("FixedQtyFlag"),
                    Num("VariableQtyFlag"), Num("WeightFlag"), Text("Formula"),
                    Num("SequenceNo"), Num("FixedQtyProp"), Num("VarQtyProp"),
                    Num("IdleMethod"), Num("AllocCostFlag"), Num("QuantityType"),
                    Num("UseRuleFormula"), Text("RuleFormula")});
    // The second row repeats id 50 and is ignored. The third row has every cell Missing.
    rows.Row({50, "Hours", 6, 1, 0, 1, "Cost * 2", 2, 0, 0, 1, 1, 1, 1, "Source.Cost > 0"})
        .Row({50, "Other", 1, 0, 0, 0, "", 1, 0, 0, 0, 0, 0, 0, ""})
        .Row({51, Missing(), Missing(), Missing(), Missing(), Missing(), Missing(), Missing(),
              Missing(), Missing(), Missing(), Missing(), Missing(), Missing(), Missing()});
    CModelQuery query;
    OpenOn(query, rows);
    // Three rows are counted, making two drivers.
    EXPECT_EQ(CLoadAssertion(model).ProcessDrivers2(query), 3u);
    ASSERT_EQ(model.m_mapDrivers.size(), 2u);
    const CDriver& hours = model.m_mapDrivers.at(50);
    EXPECT_STREQ(hours.Name(), L"Hours");
    // Implementation type 6 reads as eDriverCalculated.
    EXPECT_EQ(hours.DriverType(), eDriverCalculated);
    EXPECT_TRUE(hours.AllowsFixedQuantities());
    EXPECT_FALSE(hours.AllowsVariableQuantities());
    EXPECT_TRUE(hours.AllowsWeightedQuantities());
    EXPECT_STREQ(hours.Formula(), L"Cost * 2");
    EXPECT_EQ(hours.SequenceNo(), 2);
    // A later sequence with the fixed flag and no property takes the fixed user quantity.
    EXPECT_EQ(hours.FixedQtyProperty(), ePropDriverQuantityFixed);
    EXPECT_EQ(hours.VariableQtyProperty(), ePropNone);
    // Idle method 1, alloc cost flag 1, quantity type 1 and rule flag 1 set the remaining values.
    EXPECT_EQ(hours.IdleFlowMethod(), EIdleQuantity(1));
    EXPECT_TRUE(hours.UserAllocatedCost());
    EXPECT_EQ(hours.DriverQuantityType(), EDriverQuantityType(1));
    EXPECT_TRUE(hours.IsRuleBased());
    EXPECT_STREQ(hours.Rule(), L"Source.Cost > 0");
    const CDriver& blank = model.m_mapDrivers.at(51);
    // An all-Missing row gives an unknown type, no flags, no rule and an empty name.
    EXPECT_EQ(blank.DriverType(), eDriverUnknown);
    EXPECT_FALSE(blank.AllowsFixedQuantities() || blank.IsRuleBased());
    EXPECT_STREQ(blank.Name(), L"");
}

TEST_F(RowsTest, AttributesOfTheThreeValueTypesWithTheirDefaults)
{
    const auto list = Props({1111, 1068, 1081, 1065, 1078, 1213, 1237});
    CModelQuery query;
    // The columns follow the list's order: id, parent, type, name, reference, formula and default.
    OpenOn(query, ResultSet({Num("Id"), Num("ParentId"), Num("Type"), Text("Name"),
                             Text("Refnum"), Text("Formula"), Text("DefaultValue")})
                      .Row({300, 0, 32, "Margin", "AT300", "", "0.5"})
                      .Row({301, 4, 31, "Note", Missing(), "Name & \"!\"", Missing()})
                      .Row({302, 0, 30, "Flag", "AT302", "", "true"})
                      .Row({303, 0, 29, "Segment", "AT303", "", ""})
                      .Row({304, 0, 33, "Count", "AT304", "", "3"})
                      .Row({305, 0, 32, "Plain", "AT305", "", Missing()})
                      .Row({300, 0, 32, "Later", "AT300", "", "9"}));
    // Seven rows make four attributes. The repeated 300 is ignored, so its name stays Margin.
    // Types 29 (303) and 33 (304) store nothing, while types 32, 31 and 30 give double, text and
    // boolean.
    EXPECT_EQ(CLoadAssertion(model).ProcessAttribute(list, query), 7u);
    ASSERT_EQ(model.m_mapAttributes.size(), 4u);
    const CAttribute& margin = model.m_mapAttributes.at(300);
    EXPECT_STREQ(margin.Name(), L"Margin");
    EXPECT_STREQ(margin.Reference(), L"AT300");
    EXPECT_EQ(margin.AttrType(), eAttrDouble);
    EXPECT_FALSE(margin.IsCalculated());
    // The text 0.5 becomes the double default.
    EXPECT_EQ(static_cast<double>(margin.DefaultValue()), 0.5);
    const CAttribute& note = model.m_mapAttributes.at(301);
    // Parent 4 is kept as the second id, and the non-empty formula makes the attribute calculated.
    EXPECT_EQ(note.SecondId(), 4);
    EXPECT_TRUE(note.IsCalculated());
    // A Missing default still has the attribute's type.
    EXPECT_EQ(note.DefaultValue().Type(), eAttrText);
    const CAttribute& flag = model.m_mapAttributes.at(302);
    EXPECT_EQ(flag.DefaultValue().Type(), eAttrBoolean);
    // The text true gives a true boolean default.
    EXPECT_TRUE(static_cast<bool>(flag.DefaultValue()));
    // No default: the empty value of the type.
    EXPECT_EQ(static_cast<double>(model.m_mapAttributes.at(305).DefaultValue()), 0.0);
}

// ---- associations ---------------------------------------------------------------------------------

class AssociationRowsTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        // Three attributes, one per value type. Only 301 has a formula.
        model.m_mapAttributes.try_emplace(300, 300, 0, L"Margin", L"AT300", eAttrDouble, L"",
                                          CAttrValue(eAttrDouble));
        model.m_mapAttributes.try_emplace(301, 301, 0, L"Note", L"AT301", eAttrText,
                                          L"Name", CAttrValue(eAttrText));
        model.m_mapAttributes.try_emplace(302, 302, 0, L"Flag", L"AT302", eAttrBoolean, L"",
                                          CAttrValue(eAttrBoolean));
        // Member 2001 is the item of the member rows in the tests below.
        ModelBuilder(model).Member(2001, 0, 1001);
    }

    // Queues the rows on the fake host, opens an association query that reads them, and returns
    // the converter's row count.
    unsigned long Convert(ResultSet rows)
    {
        host.Queue(std::move(rows));
        CAttrAssocQuery query;
        query.OpenRowset(L"SELECT scripted");
        return CLoadAssertion(model).ProcessAttriAssoc(query);
    }

    // The seven columns, in the order the association converter reads them.
    static ResultSet Columns()
    {
        return ResultSet({Num("ItemId"), Num("ItemType"), Num("AttributeId"),
                          Num("AttributeType"), Text("TextValue"), Num("NumericValue"),
                          Num("MemberValue")});
    }

    // Uses at, so it throws if no value was stored for the pair.
    const CAttrValue& Value(long item, long attribute)
    {
        return model.m_mapAttrValues.at(CAttrAssocKey(item, attribute));
    }
};

TEST_F(AssociationRowsTest, BooleanTextsAreTrueOnlyForTheirExactSpelling)
{
    // Only the exact spellings 1, yes and true read as true. Other letter case, 0 and the empty
    // text read as false.
    const std::pair<const char*, bool> cases[] = {
        {"1", true}, {"yes", true}, {"true", true}, {"Yes", false},
        {"TRUE", false}, {"0", false}, {"", false},
    };
    ResultSet rows = Columns();
    long item = 1;
    for (const auto& [text, expected] : cases)
        rows.Row({item++, 3, 302, 30, text, Missing(), Missing()});
    // Every row counts, one per case.
    EXPECT_EQ(Convert(rows), std::size(cases));
    item = 1;
    for (const auto& [text, expected] : cases) {
        const CAttrValue& value = Value(item++, 302);
        EXPECT_EQ(value.Type(), eAttrBoolean);
        EXPECT_EQ(static_cast<bool>(value), expected) << text;
    }
}

TEST_F(AssociationRowsTest, ValuesTakeTheirAttributesTypeAndTheFirstRowWins)
{
    // The rows are two for item 7 and attribute 300, a text row for 301 that also carries 5.0, an
    // all-Missing row for item 9, and one row for the unknown attribute 999.
    EXPECT_EQ(Convert(Columns()
                          .Row({7, 3, 300, 32, "ignored", 0.25, Missing()})
                          .Row({7, 3, 300, 32, Missing(), 0.75, Missing()})
                          .Row({7, 3, 301, 31, "text", 5.0, Missing()})
                          .Row({9, 3, 300, 32, Missing(), Missing(), Missing()})
                          // An attribute the model does not hold: passed over.
                          .Row({7, 3, 999, 32, Missing(), 1.0, Missing()})),
              5u);
    // The first row's 0.25 wins over 0.75. That row's text cell is ignored because attribute 300
    // is a double.
    EXPECT_EQ(static_cast<double>(Value(7, 300)), 0.25);
    EXPECT_FALSE(Value(7, 300).IsCalculated());
    EXPECT_FALSE(Value(7, 300).IsModified() || Value(7, 300).IsEvaluated());
    EXPECT_EQ(Value(7, 301).Type(), eAttrText);
    // The 5.0 is ignored: attribute 301 is text, so its text cell is taken.
    EXPECT_TRUE(Value(7, 301) == L"text");
    EXPECT_TRUE(Value(7, 301).IsCalculated());   // its attribute has a formula
    // With every cell Missing, the value is the empty value of the double type, 0.
    EXPECT_EQ(static_cast<double>(Value(9, 300)), 0.0);
    EXPECT_EQ(model.m_mapAttrValues.count(CAttrAssocKey(7, 999)), 0u);
    // Attributes that got rows are marked as loaded; 302 had none.
    EXPECT_TRUE(model.m_mapAttributes.at(300).AssociationsLoaded());
    EXPECT_TRUE(model.m_mapAttributes.at(301).AssociationsLoaded());
    EXPECT_FALSE(model.m_mapAttributes.at(302).AssociationsLoaded());
}

TEST_F(AssociationRowsTest, MemberValuesAndTheDimensionListsOfMembers)
{
    // An existing value stays but loses its modified and evaluated marks.
    CAttrValue kept(eAttrDouble);
    kept = 4.0;
    model.m_mapAttrValues.emplace(CAttrAssocKey(2001, 300), kept);
    // Rows with attribute type 29 carry a member in the member column, and rows with item type 37
    // belong to members.
    EXPECT_EQ(Convert(Columns()
                          .Row({5, 3, 1001, 29, Missing(), Missing(), 2001})
                          .Row({2001, 37, 1002, 29, Missing(), Missing(), 2004})
                          .Row({2001, 37, 300, 32, Missing(), 1.0, Missing()})
                          .Row({2001, 37, 300, 32, Missing(), 2.0, Missing()})
                          .Row({2999, 37, 301, 31, "no member", Missing(), Missing()})),
              5u);
    // Attribute 1001 is not in the model, yet the row's attribute type 29 stores its member as an
    // integer value.
    EXPECT_EQ(Value(5, 1001).Type(), eAttrInteger);
    EXPECT_EQ(static_cast<long>(Value(5, 1001)), 2001);
    EXPECT_EQ(static_cast<long>(Value(2001, 1002)), 2004);
    // The existing 4.0 stays, and both rows carrying 1.0 and 2.0 are passed over.
    EXPECT_EQ(static_cast<double>(Value(2001, 300)), 4.0);
    EXPECT_FALSE(Value(2001, 300).IsModified() || Value(2001, 300).IsEvaluated());
    // A member value on item type 3 lists its dimension, 1001, among the attribute dimensions. One
    // on item type 37 lists 1002 among the system member dimensions.
    EXPECT_EQ(model.m_vecAttrDimensions, (std::vector<long>{1001}));
    EXPECT_EQ(model.m_vecSystemMemberDims, (std::vector<long>{1002}));
    // For member 2001, each attribute read on it is paired with 1001. The row for 2999, which the
    // model does not hold, adds no pair.
    EXPECT_EQ(model.m_setDimAttributes,
              (std::set<std::pair<long, long>>{{1001, 1002}, {1001, 300}}));
}

// ---- cycles and generated assignments --------------------------------------------------------------

TEST_F(RowsTest, CycleRowsAreGroupedByCycle)
{
    // Item 9 already holds cycles 1, 2 and 3.
    model.m_mapCycles[9] = CycleSet{1, 2, 3};
    const auto list = Props({1111, 1057});
    CModelQuery query;
    OpenOn(query, NumericResult(list).Row({7, 100}).Row({7, 101}).Row({9, 100}));
    // Rows replace an item's set rather than add to it, so item 9 ends with only 100.
    EXPECT_EQ(CLoadAssertion(model).ProcessCycles(list, query), 3u);
    EXPECT_EQ(model.m_mapCycles.size(), 2u);
    EXPECT_EQ(model.m_mapCycles.at(7), (CycleSet{100, 101}));
    EXPECT_EQ(model.m_mapCycles.at(9), (CycleSet{100}));
}

TEST_F(RowsTest, GeneratedIdsKeepTheFirstRowAndUserValuesTheLast)
{
    CModelQuery ids;
    OpenOn(ids, ResultSet({Num("Id"), Num("SourceId"), Num("DestinationId")})
                    .Row({100, 7, 9})
                    .Row({101, 7, 9})
                    .Row({102, Missing(), 9}));
    // Three rows give two ids. The second {7, 9} row's 101 loses to 100, and the Missing source
    // becomes 0.
    EXPECT_EQ(CLoadAssertion(model).ProcessGenAssignId(ids), 3u);
    EXPECT_EQ(model.m_mapGenAsgnIds,
              (std::map<CAllocKey, long>{{CAllocKey(7, 9), 100}, {CAllocKey(0, 9), 102}}));

    CModelQuery values;
    OpenOn(values, ResultSet({Num("SourceId"), Num("DestinationId"), Num("FixedQuantity"),
                              Num("VariableQuantity"), Num("FixedWeight"),
                              Num("VariableWeight"), Num("UserIdleQuantity"),
                              Num("AllocatedCost")})
                       .Row({7, 9, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0})
                       .Row({7, 9, Missing(), 2.5, Missing(), Missing(), 0.0, Missing()}));
    // Both rows count, and the second replaces the first as a whole.
    EXPECT_EQ(CLoadAssertion(model).ProcessGenAssignUserValues(values), 2u);
    const AsgnUserVal& last = model.m_mapGenAsgnUserVals.at({7, 9});
    // Missing cells read as kNull, while the 0.0 idle quantity stays 0.0, so zero and null are
    // kept apart.
    EXPECT_EQ(last.m_dFixedQty, kNull);
    EXPECT_EQ(last.m_dVariableQty, 2.5);
    EXPECT_EQ(last.m_dFixedWeight, kNull);
    EXPECT_EQ(last.m_dVariableWeight, kNull);
    EXPECT_EQ(last.m_dIdleQtyUE, 0.0);
    EXPECT_EQ(last.m_dAllocatedCost, kNull);
}

} // namespace
