// The database loader on the private MariaDB server against the seed model (model 12, period 3,
// scenario 1). Cases that need rows of their own insert them into periods 7 and 8, which the
// seed leaves empty, and remove them again.
#include "engine/foundation/log.h"
#include "engine/io/load_model_full.h"
#include "testing/catalogue.h"
#include "testing/db_host.h"
#include "testing/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using orvik::test::DbHostTest;
using orvik::test::LogCapture;

// Turns integer ids into EProperty values in the given order, keeping duplicates; an empty list
// gives an empty vector, which the empty-list case relies on.
std::vector<EProperty> Props(std::initializer_list<int> ids)
{
    std::vector<EProperty> properties;
    for (int id : ids)
        properties.push_back(static_cast<EProperty>(id));
    return properties;
}

// Each case runs against a freshly initialized model and a cleared record of statements, so the
// number reported by Sent counts only what the case itself sends.
class LoadDbTest : public DbHostTest {
protected:
    // Cleaning comes before InitializeModel so rows left in periods 7 and 8 by an interrupted run
    // cannot reach the model. ClearRecords comes last so the statements of both steps are not
    // counted.
    void SetUp() override
    {
        Clean();
        orvik::test::InitializeModel(model);
        host.ClearRecords();
    }
    // Cleaning again on the way out hands the next case the seed as it was, even when an assertion
    // stopped this one part way.
    void TearDown() override { Clean(); }

    void Clean()
    {
        // Only periods 7 and 8 are removed, so the seed's period-3 rows that the assertions read
        // stay untouched.
        for (const char* table : {"M12_AccountCenter", "M12_CostElement", "M12_Cycle"})
            host.Run(std::string("DELETE FROM ") + table + " WHERE PeriodId IN (7, 8)");
        // Member ids from 2100 up are the ones cases insert, such as the 'None' member of the
        // member case.
        host.Run("DELETE FROM M12_DimMember WHERE Id >= 2100");
        // Restores the name that the stage-dimension case changes, so GetStageDimensionId finds
        // 1002 in every other case.
        host.Run("UPDATE M12_Dimension SET Name = 'Stages' WHERE Id = 1002");
    }

    // A statement count, not the texts: cases take it before and after a call, and an equal count
    // shows the call read nothing.
    size_t Sent() const { return host.Sql().size(); }

    // The (item type, property) pairs marked loaded.
    std::vector<std::pair<int, int>> Marked() const
    {
        // Only flags set to true are kept, and they come out in the map's key order, which is the
        // order of the literal lists the cases compare against.
        std::vector<std::pair<int, int>> pairs;
        for (const auto& [key, loaded] : model.m_oState.m_mapLoaded)
            if (loaded)
                pairs.emplace_back(key.m_eType, key.m_eProperty);
        return pairs;
    }

    // Declared before the loader because the loader is built on it; members are constructed in
    // declaration order.
    CModel model;
    CLoadModelFull loader{model};
};

// ---- item families -------------------------------------------------------------------------------

TEST_F(LoadDbTest, AccountsOfThePairWithMembersAndExactlyTheirMarks)
{
    // Dimensions and drivers are read first; the parent-id vectors and the driver type asserted
    // below come from them.
    loader.GetDimensions();
    loader.GetDrivers2();
    const auto list = Props({1111, 1064, 1092, 1002, 1167});
    loader.GetAccounts(list);
    // Of the seed's items, only three accounts belong to the model pair.
    ASSERT_EQ(model.m_mapAccounts.size(), 3u);   // 7, 9 and 10; no center, no unit
    const CAccount& labor = model.m_mapAccounts.at(7);
    EXPECT_EQ(labor.ModuleId(), eModuleResource);
    EXPECT_EQ(labor.DriverId(), 50);
    EXPECT_EQ(labor.DriverType(), eDriverEvenlyAssigned);
    EXPECT_EQ(labor.PrimaryCost(eSrcEntered), 1000.0);   // period 3's value, not period 4's
    EXPECT_EQ(labor.ParentIdVector(), (std::vector<long>{2001, 1}));
    EXPECT_EQ(model.m_mapAccounts.at(9).ParentIdVector(), (std::vector<long>{2003, 1}));
    EXPECT_EQ(model.m_mapAccounts.at(10).ParentIdVector(), (std::vector<long>{1, 1}));
    EXPECT_EQ(model.m_mapAccounts.at(10).ModuleId(), eModuleActivity);
    // Besides the five properties of item type 3, the account read also marks the pair (6, 0).
    EXPECT_EQ(Marked(), (std::vector<std::pair<int, int>>{
                            {3, 1002}, {3, 1064}, {3, 1092}, {3, 1111}, {3, 1167}, {6, 0}}));

    // Repeated, empty or already covered lists send nothing; a new property reads again.
    const size_t sent = Sent();
    // The exact list again, an empty list and the subset {1111, 1092} all find every property
    // already marked, so each call sends nothing.
    loader.GetAccounts(list);
    loader.GetAccounts({});
    loader.GetAccounts(Props({1111, 1092}));
    EXPECT_EQ(Sent(), sent);
    // 1079 is not yet marked, so this call reads, and the reread leaves the parent ids of account
    // 7 as they were.
    loader.GetAccounts(Props({1111, 1064, 1079}));
    EXPECT_GT(Sent(), sent);
    EXPECT_TRUE(model.m_oState.IsLoaded(eItemAccount, EProperty(1079)));
    EXPECT_EQ(labor.ParentIdVector(), (std::vector<long>{2001, 1}));
}

// Empty lists end each call before any statement: nothing is sent, nothing is marked and the model
// gains no item.
TEST_F(LoadDbTest, AnEmptyListReadsAndMarksNothing)
{
    loader.GetAccounts({});
    loader.GetAssignments({}, true);
    loader.GetBalanceAdjustments({});
    EXPECT_EQ(Sent(), 0u);
    EXPECT_TRUE(Marked().empty());
    EXPECT_TRUE(model.empty());
}

TEST_F(LoadDbTest, ExternalUnitsAndEnteredCostElements)
{
    // The unit cost is written before the read and cleared straight after, so the database is back
    // to the seed before any assertion runs; the value 2.5 can only have come from that row.
    host.Run("UPDATE M12_AccountCenter SET UnitCost = 2.5 WHERE Id = 13 AND PeriodId = 3");
    loader.GetExternalUnits(Props({1111, 1082, 1092}));
    host.Run("UPDATE M12_AccountCenter SET UnitCost = NULL WHERE Id = 13");
    ASSERT_EQ(model.m_mapExtUnits.size(), 1u);
    EXPECT_EQ(model.m_mapExtUnits.at(13).UnitCost(), 2.5);
    // The same three-property list now counts as loaded for external units.
    EXPECT_TRUE(model.m_oState.ExternalUnitsLoaded(Props({1111, 1082, 1092})));

    // No accounts were loaded in this case, yet account 7 is present afterwards with its entered
    // primary cost of 1000.
    loader.GetElementMeasures(Props({1088, 1008}));
    EXPECT_EQ(model.m_mapAccounts.at(7).PrimaryCost(eSrcEntered), 1000.0);
    EXPECT_TRUE(model.m_oState.ElementMeasuresLoaded(Props({1088, 1008})));
    // The second, identical read sends nothing, so account 7 keeps 1000 rather than having the
    // entered cost added again.
    const size_t sent = Sent();
    loader.GetElementMeasures(Props({1088, 1008}));
    EXPECT_EQ(Sent(), sent);
    EXPECT_EQ(model.m_mapAccounts.at(7).PrimaryCost(eSrcEntered), 1000.0);
}

TEST_F(LoadDbTest, FlowsWithTheKeepSwitch)
{
    loader.GetDrivers2();
    loader.GetAccounts(Props({1111, 1092}));
    loader.GetExternalUnits(Props({1111}));
    const auto list = Props({1105, 1088, 1042, 1043});
    // With the keep switch false, the flows of accounts driven by sales volume or by rules are
    // left out.
    loader.GetAssignments(list, false);
    // 9 (sales volume) and 10 (rule driver) generate their assignments: not loaded.
    std::vector<CAllocKey> keys;
    for (const auto& [key, flow] : model.m_mapAssignments)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<CAllocKey>{{7, 9}, {7, 999}}));
    EXPECT_EQ(model.m_mapAssignments.at({7, 9}).UserQuantity(), FixVarValue(10.0, 0.0));
    EXPECT_TRUE(model.m_oState.AssignmentsLoaded(list));

    // For IBOCs the keep switch is true; the single flow from 9 to 7 is asserted.
    loader.GetIBOC(list, true);
    EXPECT_EQ(model.m_mapIBOCs.count({9, 7}), 1u);

    // Rows go into both empty periods. After the model moves to period 7, only the period-7 row
    // (13 to 7, fixed quantity 3) is read, which is why the map has exactly one entry.
    host.Run("INSERT INTO M12_CostElement (Id, Type, PeriodId, ScenarioId, SourceId, "
             "DestinationId, FixedQuantity) VALUES (710, 12, 7, 1, 13, 7, 3), "
             "(711, 12, 8, 1, 13, 9, 4)");
    model.m_nPeriod = 7;
    loader.GetXBOC(list, false);
    ASSERT_EQ(model.m_mapXBOCs.size(), 1u);
    EXPECT_EQ(model.m_mapXBOCs.at({13, 7}).UserQuantity(), FixVarValue(3.0, 0.0));
    // 15 marks in total: the four-property list for each of the three flow kinds, plus the
    // accounts, units and one further item type.
    EXPECT_EQ(Marked().size(), 4u + 4u + 4u + 2u + 1u + 1u);   // three flow kinds, 3, 13, 6
}

TEST_F(LoadDbTest, BalanceAdjustmentsAndTheirKeysShareMarks)
{
    // Id 720 appears in period 7 and again in period 8 with other costs; 721 is in period 7 only
    // and 722 in period 8 only. Reading period 7 keeps 720 and 721.
    host.Run("INSERT INTO M12_AccountCenter (Id, Type, PeriodId, ScenarioId, SourceId, "
             "DestinationId, AssignedCost, RecipRcvdAsgn) VALUES "
             "(720, 27, 7, 1, 7, 9, 0, 500), (721, 27, 7, 1, 9, 10, 80, NULL), "
             "(722, 27, 8, 1, 10, 7, 30, NULL), (720, 27, 8, 1, 7, 9, 5, NULL)");
    model.m_nPeriod = 7;
    loader.GetBalanceAdjustments(Props({1105, 1088, 1111, 1017, 1026}));
    ASSERT_EQ(model.m_mapBalAdjs.size(), 2u);
    const CBalanceAdjustment& cyclic = model.m_mapBalAdjs.at({7, 9});
    EXPECT_EQ(cyclic.Id(), 720);
    // The RecipRcvdAsgn column of 720 (500) becomes the cycle-assigned cost. For 721, AssignedCost
    // 80 becomes the primary-assigned cost below.
    EXPECT_EQ(cyclic.CycleAssigned(), 500.0);
    EXPECT_FALSE(cyclic.IsNew() || cyclic.IsModified());
    EXPECT_EQ(model.m_mapBalAdjs.at({9, 10}).PrimaryAssigned(), 80.0);
    const size_t sent = Sent();
    // After a full balance-adjustment read the keys count as loaded, so asking for the distinct
    // keys sends nothing.
    loader.GetDistinctBalAdjKeys();
    EXPECT_EQ(Sent(), sent);

    // A fresh model: the keys of every period, without costs; then the keys are loaded.
    CModel fresh;
    orvik::test::InitializeModel(fresh, 12, 7, 1);
    CLoadModelFull keys(fresh);
    keys.GetDistinctBalAdjKeys();
    // Three keys: 7 to 9, 9 to 10 and 10 to 7. The pair 7 to 9 is counted once although it has a
    // row in both periods, and 10 to 7 comes from period 8 alone.
    ASSERT_EQ(fresh.m_mapBalAdjs.size(), 3u);
    EXPECT_EQ(fresh.m_mapBalAdjs.at({10, 7}).Id(), 722);
    // A key read this way does not count as existing in the period, even though 7 to 9 has a
    // period-7 row.
    EXPECT_FALSE(fresh.m_mapBalAdjs.at({7, 9}).ExistsInPeriod());
    const size_t afterKeys = Sent();
    // Once the keys are loaded, a later balance-adjustment read on that model sends nothing.
    keys.GetBalanceAdjustments(Props({1105, 1088, 1111}));
    EXPECT_EQ(Sent(), afterKeys);
}

TEST_F(LoadDbTest, ModuleHierarchyCyclesAndEstimates)
{
    // Center 11 is the parent of account 7 and of unit 13, and center 0 has two children.
    loader.GetDimViewHierarchy();
    EXPECT_EQ(model.m_mapCenters.at(0).Children(), 2);
    EXPECT_EQ(model.m_mapCenters.at(11).Children(), 3);
    EXPECT_EQ(model.m_mapCenters.at(12).Children(), 0);
    EXPECT_EQ(model.m_mapAccounts.at(7).GetParentId(), 11);
    EXPECT_EQ(model.m_mapExtUnits.at(13).GetParentId(), 11);
    EXPECT_TRUE(model.m_oState.DimViewHierarchyLoaded());

    // The estimates count rows of the current period without loading them. Assignments estimate to
    // 4 against the two loaded with the keep switch off in the flows case.
    EXPECT_EQ(loader.EstimateNumberOfAccounts(), 3);
    EXPECT_EQ(loader.EstimateNumberOfAssignments(), 4);
    EXPECT_EQ(loader.EstimateNumberOfIBOCs(), 1);
    EXPECT_EQ(loader.EstimateNumberOfXBOCs(), 0);
    EXPECT_EQ(loader.EstimateNumberOfExternalUnits(), 1);
    EXPECT_EQ(loader.EstimateNumberOfEnteredCEs(), 2);

    // Rows are inserted out of cycle order; the cycles are still grouped by id, giving cycle 1 the
    // items 7 and 10 and cycle 2 the item 9.
    host.Run("INSERT INTO M12_Cycle (Id, ItemId, PeriodId, ScenarioId) VALUES "
             "(2, 9, 7, 1), (1, 7, 7, 1), (1, 10, 7, 1)");
    model.m_nPeriod = 7;
    // The estimate follows m_nPeriod at call time: the empty period 7 gives 0 accounts.
    EXPECT_EQ(loader.EstimateNumberOfAccounts(), 0);
    loader.GetCycles(Props({1111, 1057}));
    EXPECT_EQ(model.m_mapCycles.at(1), (CycleSet{7, 10}));
    EXPECT_EQ(model.m_mapCycles.at(2), (CycleSet{9}));
}

TEST_F(LoadDbTest, DriversAndAttributesReplaceWhatTheirMapsHeld)
{
    // Entries 99 and 999 are not in the database; their absence afterwards shows that both reads
    // empty the maps before filling them.
    model.m_mapDrivers.try_emplace(99, 99, L"Old", eDriverQuantity, true, false, false, L"", 1,
                                   ePropNone, ePropNone, EIdleQuantity(0), false,
                                   EDriverQuantityType(0), false, L"");
    model.m_mapAttributes.try_emplace(999, 999, 0, L"Old", L"OLD", eAttrDouble, L"",
                                      CAttrValue(eAttrDouble));
    loader.GetDrivers2();
    loader.GetAttributes();
    ASSERT_EQ(model.m_mapDrivers.size(), 3u);
    EXPECT_EQ(model.m_mapDrivers.count(99), 0u);
    EXPECT_EQ(model.m_mapDrivers.at(51).DriverType(), eDriverSalesVolume);
    EXPECT_TRUE(model.m_mapDrivers.at(52).IsRuleBased());
    EXPECT_STREQ(model.m_mapDrivers.at(50).Name(), L"Evenly");
    // Attribute 302 holds dimension members: no attribute is made of it.
    ASSERT_EQ(model.m_mapAttributes.size(), 2u);
    EXPECT_STREQ(model.m_mapAttributes.at(301).Reference(), L"AT301");
    // The default value of attribute 300 is a double holding 0.
    EXPECT_EQ(static_cast<double>(model.m_mapAttributes.at(300).DefaultValue()), 0.0);
    EXPECT_EQ(model.m_mapAttributes.at(300).DefaultValue().Type(), eAttrDouble);

    // Both reads are remembered, so repeating them sends nothing.
    const size_t sent = Sent();
    loader.GetDrivers2();
    loader.GetAttributes();
    EXPECT_EQ(Sent(), sent);
}

TEST_F(LoadDbTest, GeneratedAssignmentIdsAndUserValues)
{
    // Account 9 has the sales-volume driver 51, account 10 the rule driver 52; every cost flow
    // of theirs counts (106 is an internal cost element).
    loader.GetGenAssignId(false);
    EXPECT_EQ(model.m_mapGenAsgnIds, (std::map<CAllocKey, long>{{CAllocKey(9, 7), 106},
                                                                {CAllocKey(9, 10), 101}}));
    EXPECT_TRUE(model.m_oState.GenAssignIdLoaded());
    const size_t sent = Sent();
    // The loaded mark does not depend on the switch: asking again with true sends nothing, and 10
    // to 7 stays absent from this model.
    loader.GetGenAssignId(true);
    EXPECT_EQ(Sent(), sent);

    // A fresh model is needed to see the rule-driver flow 10 to 7 (id 102) that the switch adds.
    CModel rules;
    orvik::test::InitializeModel(rules);
    CLoadModelFull(rules).GetGenAssignId(true);
    EXPECT_EQ(rules.m_mapGenAsgnIds, (std::map<CAllocKey, long>{{CAllocKey(9, 7), 106},
                                                                {CAllocKey(9, 10), 101},
                                                                {CAllocKey(10, 7), 102}}));

    // The values are written before the read and cleared after it, as with the unit cost above.
    host.Run("UPDATE M12_CostElement SET FixedWeight = 0.5, AllocatedCost = 12 "
             "WHERE Id = 102 AND PeriodId = 3");
    loader.GetGenAssignUserValues();
    host.Run("UPDATE M12_CostElement SET FixedWeight = NULL, AllocatedCost = NULL WHERE Id = 102");
    // The one entry is the rule-driver flow 10 to 7, although this model's id map, read with the
    // switch off, does not hold that key.
    ASSERT_EQ(model.m_mapGenAsgnUserVals.size(), 1u);
    const AsgnUserVal& values = model.m_mapGenAsgnUserVals.at({10, 7});
    // NULL columns come back as kNullMeasure. The variable quantity 2 is the seed's, and 0.5 and
    // 12 are the values just written.
    EXPECT_EQ(values.m_dFixedQty, kNullMeasure);
    EXPECT_EQ(values.m_dVariableQty, 2.0);
    EXPECT_EQ(values.m_dFixedWeight, 0.5);
    EXPECT_EQ(values.m_dVariableWeight, kNullMeasure);
    EXPECT_EQ(values.m_dIdleQtyUE, kNullMeasure);
    EXPECT_EQ(values.m_dAllocatedCost, 12.0);
    EXPECT_TRUE(model.m_oState.GenAssignUserValuesLoaded());
    const size_t again = Sent();
    loader.GetGenAssignUserValues();
    EXPECT_EQ(Sent(), again);
}

// ---- attribute associations ------------------------------------------------------------------------

TEST_F(LoadDbTest, AssociationsOfATypeReadOncePerModel)
{
    loader.GetAttributes();
    // The items come out in the map's key order; both the mark on attribute 300 and the model-wide
    // mark are set.
    loader.GetAttriAssoc(eItemAttribute);
    // The non-system rows of attribute 300; the row of the missing attribute 999 is passed over.
    std::vector<long> items;
    for (const auto& [key, value] : model.m_mapAttrValues)
        items.push_back(key.ItemId());
    EXPECT_EQ(items, (std::vector<long>{0, 7, 9, 555}));
    EXPECT_EQ(static_cast<double>(model.m_mapAttrValues.at(CAttrAssocKey(7, 300))), 0.25);
    EXPECT_TRUE(model.m_mapAttributes.at(300).AssociationsLoaded());
    EXPECT_TRUE(model.m_oState.AttributeAssociationsLoaded());
    const size_t sent = Sent();
    // A different item type still sends nothing: associations are read once per model, whatever
    // type is asked for.
    loader.GetAttriAssoc(static_cast<EItemType>(32));
    EXPECT_EQ(Sent(), sent);
}

TEST_F(LoadDbTest, AssociationsOfListedAttributes)
{
    loader.GetAttributes();
    // Cleared after the attribute read so that Sent counts the association statements alone.
    host.ClearRecords();
    // 999 is no attribute of the model and 301 has no associations: one statement, for 301.
    loader.GetAttriAssoc(std::vector<long>{999, 301});
    ASSERT_EQ(Sent(), 1u);
    EXPECT_NE(host.Sql()[0].find("301"), std::string::npos);
    EXPECT_TRUE(model.m_mapAttributes.at(301).AssociationsLoaded());
    EXPECT_FALSE(model.m_mapAttributes.at(300).AssociationsLoaded());
    // 301 is already marked, so asking again, alone or in a list in another order, sends nothing.
    loader.GetAttriAssoc(301L);
    loader.GetAttriAssoc(std::vector<long>{301, 999});
    EXPECT_EQ(Sent(), 1u);

    // 300 is read on its own. Its four values are all the model holds, and the model-wide mark
    // stays false because only listed attributes were read.
    loader.GetAttriAssoc(300L);
    EXPECT_EQ(Sent(), 2u);
    EXPECT_EQ(model.m_mapAttrValues.size(), 4u);
    EXPECT_TRUE(model.m_mapAttributes.at(300).AssociationsLoaded());
    EXPECT_FALSE(model.m_oState.AttributeAssociationsLoaded());
}

// ---- names and references on demand -------------------------------------------------------------------

TEST_F(LoadDbTest, NamesAndReferencesOncePerModule)
{
    loader.GetAccounts(Props({1111}));
    loader.GetExternalUnits(Props({1111}));
    // Accounts and units must exist before their names can be filled; the records are cleared so
    // that only text reads are counted.
    host.ClearRecords();

    // Names are read once per module: the repeat sends nothing, and account 9 of another module
    // keeps an empty name.
    loader.GetAccountNames(eModuleResource);
    loader.GetAccountNames(eModuleResource);
    EXPECT_EQ(Sent(), 1u);
    EXPECT_STREQ(model.m_mapAccounts.at(7).Name(), L"Labor");
    EXPECT_STREQ(model.m_mapAccounts.at(9).Name(), L"");   // another module
    loader.GetAccountRefs(eModuleCostObject);
    EXPECT_STREQ(model.m_mapAccounts.at(9).Reference(), L"A9");
    EXPECT_EQ(Sent(), 2u);

    // External units share module 0's bit with the accounts.
    loader.GetExtUnitNames();
    EXPECT_STREQ(model.m_mapExtUnits.at(13).Name(), L"Supplier");
    loader.GetAccountNames(eModuleExternal);
    EXPECT_EQ(Sent(), 3u);
    // One statement for both: the account query for module 0 sets the bit, and the unit reference
    // read that follows finds it set.
    loader.GetAccountRefs(eModuleExternal);
    loader.GetExtUnitRefs();
    EXPECT_EQ(Sent(), 4u);
    EXPECT_STREQ(model.m_mapExtUnits.at(13).Reference(), L"");   // read by the account query
    // Names were read for module 0 and the resource module (bits 0 and 1, 0b011); references for
    // module 0 and the cost-object module (bits 0 and 3, 0b1001).
    EXPECT_EQ(model.m_oState.m_nNamesLoaded, 0b011u);
    EXPECT_EQ(model.m_oState.m_nRefsLoaded, 0b1001u);
}

// ---- stage definitions ----------------------------------------------------------------------------

TEST_F(LoadDbTest, TheStageDimensionByNameInAnyLetterCase)
{
    // The dimension is found by the name 'Stages' in any letter case; with no such name the answer
    // is -1.
    EXPECT_EQ(loader.GetStageDimensionId(), 1002);
    host.Run("UPDATE M12_Dimension SET Name = 'sTaGeS' WHERE Id = 1002");
    EXPECT_EQ(loader.GetStageDimensionId(), 1002);
    host.Run("UPDATE M12_Dimension SET Name = 'Phases' WHERE Id = 1002");
    EXPECT_EQ(loader.GetStageDimensionId(), -1);
}

TEST_F(LoadDbTest, ModuleAndDimensionStageDefinitions)
{
    // Four module stages with ids 0 to 3; only the last has flag 1.
    loader.GetModuleStageDefs();
    const std::vector<StageDef>& stages = model.m_vecStageDefs;
    ASSERT_EQ(stages.size(), 4u);
    std::vector<std::pair<long, int>> idsAndFlags;
    for (const StageDef& stage : stages)
        idsAndFlags.emplace_back(stage.m_nId, stage.m_nFlag);
    EXPECT_EQ(idsAndFlags, (std::vector<std::pair<long, int>>{{0, 0}, {1, 0}, {2, 0}, {3, 1}}));
    EXPECT_EQ(stages[1].m_strName, L"Resources");
    const size_t sent = Sent();
    loader.GetModuleStageDefs();
    EXPECT_EQ(Sent(), sent);

    // The top-level members of the stage dimension by name; the last one gets flag 1.
    loader.GetDimensionStageDefs(1002);
    ASSERT_EQ(stages.size(), 6u);
    EXPECT_EQ(stages[3].m_nFlag, 1);
    EXPECT_EQ(stages[4].m_nId, 2005);
    EXPECT_EQ(stages[4].m_strName, L"Stage A");
    EXPECT_EQ(stages[4].m_nFlag, 0);
    EXPECT_EQ(stages[5].m_nId, 2004);
    EXPECT_EQ(stages[5].m_nFlag, 1);
}

// ---- dimensions -------------------------------------------------------------------------------------

TEST_F(LoadDbTest, StoredDimensionsLevelsAndModuleDimensions)
{
    // Index follows the order in which the stored dimensions are read: 1001 gets 0 and 1002 gets
    // 1.
    loader.GetDimensions();
    EXPECT_EQ(model.m_vecDimensionIds, (std::vector<long>{1001, 1002}));
    EXPECT_EQ(model.m_mapDimensions.at(1001).Index(), 0);
    EXPECT_EQ(model.m_mapDimensions.at(1002).Index(), 1);
    EXPECT_STREQ(model.m_mapDimensions.at(1001).Name(), L"Region");
    EXPECT_STREQ(model.m_mapDimensions.at(1001).Reference(), L"REG");
    loader.GetDimLevels();
    const CDimension& region = model.m_mapDimensions.at(1001);
    ASSERT_EQ(region.LevelCount(), 3u);
    EXPECT_STREQ(region.Level(0).Name(), L"All");
    EXPECT_STREQ(region.Level(2).Name(), L"District");
    EXPECT_EQ(region.Level(2).Id(), 2);

    // Dimension ids are appended again, as read.
    loader.GetDimensionIds();
    EXPECT_EQ(model.m_vecDimensionIds, (std::vector<long>{1001, 1002, 1001, 1002}));

    // Module 1 maps to both stored dimensions. Unlike GetDimensionIds, a repeat sends nothing.
    loader.GetModuleDimensions();
    EXPECT_EQ(model.m_mapModuleDimensions,
              (std::multimap<long, long>{{1, 1001}, {1, 1002}}));
    EXPECT_EQ(model.m_mapModuleDimensions.begin()->second, 1001);
    const size_t sent = Sent();
    loader.GetModuleDimensions();
    EXPECT_EQ(Sent(), sent);
}

TEST_F(LoadDbTest, SystemDimensionsMembersKeysAndLevels)
{
    loader.GetModuleLevels();
    // Right after this call, module dimension 100 has no levels, and the system dimensions carry
    // index -1.
    loader.GetSystemDimensions();
    EXPECT_EQ(model.m_mapDimensions.at(100).LevelCount(), 0u);
    EXPECT_STREQ(model.m_mapDimensions.at(101).Name(), L"Period");
    EXPECT_EQ(model.m_mapDimensions.at(102).Index(), -1);

    // Keys are handed out one by one from the base key 200. Encoded as definition id times 1000
    // plus dimension, key 204 is member 3 of period dimension 101, matching the model's period 3,
    // and key 206 is member 1 of scenario dimension 102, matching scenario 1.
    loader.GetSystemDimMembers();
    EXPECT_EQ(model.m_nModuleMemberBaseKey, 200);
    std::vector<std::pair<long, long>> members;   // key -> (definition id, dimension)
    for (const auto& [key, member] : model.m_mapDimMembers)
        members.emplace_back(key, member.Id() * 1000 + member.DimensionId());
    EXPECT_EQ(members, (std::vector<std::pair<long, long>>{{200, 100}, {201, 1100},
                                                         {202, 2100}, {203, 3100},
                                                         {204, 3101}, {205, 4101},
                                                         {206, 1102}, {207, 2102}}));
    EXPECT_EQ(model.m_nPeriodMemberKey, 204);
    EXPECT_EQ(model.m_nScenarioMemberKey, 206);
    EXPECT_STREQ(model.m_mapDimMembers.at(201).Name(), L"Resources");
    EXPECT_STREQ(model.m_mapDimMembers.at(201).Reference(), L"1");
    EXPECT_EQ(model.m_mapDimMembers.at(201).Level(), 1);
    EXPECT_STREQ(model.m_mapDimMembers.at(205).Reference(), L"P04");
    EXPECT_EQ(model.m_mapDimMembers.at(207).Level(), 1);

    const auto names = [&](long dimension) {
        std::vector<std::wstring> levels;
        const CDimension& d = model.m_mapDimensions.at(dimension);
        for (unsigned long i = 0; i < d.LevelCount(); ++i)
            levels.emplace_back(d.Level(i).Name());
        return levels;
    };
    EXPECT_EQ(names(100), (std::vector<std::wstring>{L"All", L"Module"}));
    EXPECT_EQ(names(101), (std::vector<std::wstring>{L"All", L"Month"}));
    EXPECT_EQ(names(102), (std::vector<std::wstring>{L"All", L"Scenario"}));

    // A second call gives out no keys but adds the levels again.
    const size_t sent = Sent();
    // The member count stays 8, but every level is added again: dimension 100 goes from 2 to 4
    // levels, and two statements are sent.
    loader.GetSystemDimMembers();
    EXPECT_EQ(model.m_mapDimMembers.size(), 8u);
    EXPECT_EQ(names(100).size(), 4u);
    EXPECT_EQ(Sent(), sent + 2);   // the period and scenario levels
}

TEST_F(LoadDbTest, MembersOfStoredDimensionsAndTheirTextsOnDemand)
{
    // A member of dimension 0 with a NULL level; Clean removes it because its id is 2100.
    host.Run("INSERT INTO M12_DimMember (Id, ParentId, DimensionId, Name, Refnum, LevelId) "
             "VALUES (2100, 0, 0, 'None', 'NONE', NULL)");
    loader.GetDimensions();
    loader.GetDimMemberParents();
    // Reading parents leaves names empty; a NULL level is read as 0.
    ASSERT_EQ(model.m_mapDimMembers.size(), 6u);
    const CDimMember& district = model.m_mapDimMembers.at(2003);
    EXPECT_EQ(district.ParentId(), 2001);
    EXPECT_EQ(district.DimensionId(), 1001);
    EXPECT_EQ(district.Level(), 2);
    EXPECT_STREQ(district.Name(), L"");
    EXPECT_EQ(model.m_mapDimMembers.at(2100).Level(), 0);   // a NULL level
    EXPECT_TRUE(model.m_oState.DimMemberParentsLoaded());

    host.ClearRecords();
    // A system dimension, an unknown id and a dimension outside the model each send nothing.
    loader.GetDimMemberNames(102);
    loader.GetDimMemberNames(999);
    loader.GetDimMemberNames(1003);   // not a dimension of the model
    EXPECT_EQ(Sent(), 0u);
    // One statement for two calls; the names of 1001 arrive, but its references and the members of
    // 1002 stay empty.
    loader.GetDimMemberNames(1001);
    loader.GetDimMemberNames(1001);
    EXPECT_EQ(Sent(), 1u);
    EXPECT_STREQ(district.Name(), L"North East");
    EXPECT_STREQ(district.Reference(), L"");
    EXPECT_STREQ(model.m_mapDimMembers.at(2004).Name(), L"");
    loader.GetDimMemberRefs(1001);
    EXPECT_STREQ(district.Reference(), L"NE");
    EXPECT_TRUE(model.m_mapDimensions.at(1001).MemberNamesLoaded());
    EXPECT_FALSE(model.m_mapDimensions.at(1002).MemberRefsLoaded());

    // The 'None' member inserted above gets its name and reference from this call.
    loader.GetDimMemberAllNoneRefName();
    EXPECT_STREQ(model.m_mapDimMembers.at(2100).Name(), L"None");
    EXPECT_STREQ(model.m_mapDimMembers.at(2100).Reference(), L"NONE");
}

TEST_F(LoadDbTest, TheTraceNamesTheFamilyItsStepsAndItsCount)
{
    // The trace texts are matched exactly as the log writes them.
    LogCapture log(LogCapture::WithScopeTrace);
    loader.GetAssignments(Props({1105, 1088, 1042}), true);
    EXPECT_NE(log.text.find("\nAssignment START\n    Query Database ellapsed time: "),
              std::string::npos)
        << log.text;
    EXPECT_NE(log.text.find("    Process Objects ellapsed time: "), std::string::npos);
    // With the keep switch true, all four assignments are counted, against the two kept with the
    // switch off in the flows case.
    EXPECT_NE(log.text.find(", count: 4 Assignment, rate: "), std::string::npos);
    EXPECT_NE(log.text.find("Assignment COMPLETED, ellapsed time: "), std::string::npos);
}

} // namespace
