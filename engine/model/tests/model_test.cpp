/*
 * Tests the model's queries over its three flow maps (assignments, IBOCs and XBOCs) together with
 * cycle lookup, the by-destination and by-reference indexes, dimension member levels, Clear and
 * UnInitialize, flow removal and the visitor. ModelBuilder puts items and flows straight into the
 * model's maps, and BuildIndexes builds the by-destination indexes; several tests then change the
 * maps after the indexes were built to show when a query or rebuild brings an index up to date.
 * The flow queries split an item's flows by whether both ends share a cycle, whether the driven or
 * idle quantity is non-zero, and whether the two ends lie in different modules.
 */
#include "engine/model/model.h"
#include "engine/model/visitor.h"
#include "testing/model_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using orvik::test::ModelBuilder;

// Accounts 1 (resource), 2 (resource), 3 (activity), 4 (external module) and external unit 50.
class ModelQueries : public ::testing::Test {
protected:
    ModelQueries() : build(model)
    {
        build.Account(1, eModuleResource);
        build.Account(2, eModuleResource);
        build.Account(3, eModuleActivity);
        build.Account(4, eModuleExternal);
        build.Unit(50, 2.0);
    }

    CModel model;
    ModelBuilder build;
};

TEST_F(ModelQueries, ItemWithoutFlowsAnswersFalseEverywhere)
{
    build.Assignment(1, 2);
    build.BuildIndexes();
    // Account 3 has no flow at all and 99 is not in the model; both must give false from every
    // query and no cycle, with -1 as the missing handle.
    for (long id : {3L, 99L}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(model.HasIncomingAllocation(id));
        EXPECT_FALSE(model.HasOutgoingAllocation(id));
        EXPECT_FALSE(model.HasIncomingAllocationCyclic(id));
        EXPECT_FALSE(model.HasOutgoingAllocationCyclic(id));
        EXPECT_FALSE(model.HasIncomingAllocationNonCyclic(id));
        EXPECT_FALSE(model.HasOutgoingAllocationNonCyclic(id));
        EXPECT_FALSE(model.HasOutgoingAllocationNonZeroNonCyclic(id));
        EXPECT_FALSE(model.HasIncomingAllocationInterModular(id));
        EXPECT_FALSE(model.HasOutgoingAllocationInterModular(id));
        EXPECT_EQ(model.FindCycle(id), nullptr);
        EXPECT_EQ(model.FindCycleHandle(id), -1);
    }
}

TEST_F(ModelQueries, WithoutCyclesEveryFlowIsNonCyclicAndNoIndexIsBuilt)
{
    build.Assignment(1, 2);
    build.IBOC(2, 3);
    build.XBOC(50, 3);
    build.BuildIndexes();

    EXPECT_TRUE(model.HasOutgoingAllocation(1));
    EXPECT_TRUE(model.HasIncomingAllocation(2));
    EXPECT_TRUE(model.HasIncomingAllocation(3));
    EXPECT_TRUE(model.HasOutgoingAllocation(50));
    EXPECT_TRUE(model.HasOutgoingAllocationNonCyclic(1));
    EXPECT_TRUE(model.HasOutgoingAllocationNonCyclic(50));
    EXPECT_TRUE(model.HasIncomingAllocationNonCyclic(3));
    EXPECT_FALSE(model.HasOutgoingAllocationCyclic(1));
    EXPECT_FALSE(model.HasIncomingAllocationCyclic(2));
    // With no cycles, the item-to-cycle index stays empty after all these queries.
    EXPECT_TRUE(model.m_mapItemCycle.empty());
}

TEST_F(ModelQueries, CyclicQueriesLookAtBothEndsOfTheFlow)
{
    build.Account(5, eModuleResource);
    build.Cycle(3, {1, 2});
    build.Cycle(7, {2, 5});   // 2 is listed twice: the lower handle wins
    build.Assignment(1, 2);   // inside cycle 3
    build.IBOC(2, 1);         // inside cycle 3
    build.Assignment(2, 5);   // source in cycle 3, destination in cycle 7
    build.Assignment(5, 3);   // destination outside every cycle
    build.XBOC(50, 1);        // external units are in no cycle
    build.BuildIndexes();

    EXPECT_EQ(model.FindCycleHandle(2), 3);
    EXPECT_EQ(model.FindCycle(2), &model.m_mapCycles.at(3));
    EXPECT_EQ(model.FindCycle(5), &model.m_mapCycles.at(7));
    // A flow is in a cycle only when both ends map to the same cycle: (1, 2) are both in 3, while
    // (2, 5) maps to 3 and 7 and (5, 3) ends outside every cycle.
    EXPECT_EQ(model.FindCycle(CAllocKey(1, 2)), &model.m_mapCycles.at(3));
    EXPECT_EQ(model.FindCycle(CAllocKey(2, 5)), nullptr);
    EXPECT_EQ(model.FindCycle(CAllocKey(5, 3)), nullptr);

    // Item 2 has flows of both kinds: (2, 1) inside cycle 3 and (2, 5) across cycles.
    EXPECT_TRUE(model.HasOutgoingAllocationCyclic(1));
    EXPECT_FALSE(model.HasOutgoingAllocationNonCyclic(1));
    EXPECT_TRUE(model.HasOutgoingAllocationCyclic(2));
    EXPECT_TRUE(model.HasOutgoingAllocationNonCyclic(2));     // (2, 5) crosses cycles
    EXPECT_TRUE(model.HasIncomingAllocationCyclic(1));        // IBOC (2, 1)
    EXPECT_TRUE(model.HasIncomingAllocationNonCyclic(1));     // XBOC (50, 1)
    EXPECT_FALSE(model.HasIncomingAllocationCyclic(5));
    EXPECT_FALSE(model.HasOutgoingAllocationCyclic(5));
}

TEST_F(ModelQueries, NonZeroDrivenQuantityBoundIsInclusive)
{
    struct Case {
        double quantity;
        bool counts;
    };
    // The bound is 1e-8 in absolute value, inclusive: 1e-8 and -1e-8 count, 9.9e-9 and 0 do not,
    // and NaN fails the comparison and does not count.
    const Case cases[] = {
        {1e-8, true},
        {-1e-8, true},
        {9.9e-9, false},
        {0.0, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quantity);
        // Cleared each round so account 1 has exactly one outgoing assignment, the one under test.
        model.m_mapAssignments.clear();
        build.Assignment(1, 2).SetDriverQuantityCalculated(FixVarValue(c.quantity, 0.0));
        EXPECT_EQ(model.HasOutgoingAllocationNonZeroNonCyclic(1), c.counts);
    }

    // The assigned idle quantity counts; a flow inside a cycle does not.
    model.m_mapAssignments.clear();
    // No driver quantity is set here; the idle quantity 3.0 alone makes the flow count.
    build.Assignment(1, 2).SetAssignedIdleQty(model, 3.0, false);
    EXPECT_TRUE(model.HasOutgoingAllocationNonZeroNonCyclic(1));
    // A cycle over both ends turns the same flow cyclic, and it no longer counts.
    build.Cycle(1, {1, 2});
    EXPECT_FALSE(model.HasOutgoingAllocationNonZeroNonCyclic(1));
    // External units are asked too.
    build.XBOC(50, 1).SetDriverQuantityCalculated(FixVarValue(0.0, 2.0));
    EXPECT_TRUE(model.HasOutgoingAllocationNonZeroNonCyclic(50));
}

TEST_F(ModelQueries, InterModularComparesTheModulesOfBothEnds)
{
    build.Assignment(1, 2);   // resource -> resource
    build.IBOC(2, 3);         // resource -> activity
    build.XBOC(50, 4);        // external unit -> module 0: same module
    build.XBOC(50, 1);        // external unit -> resource
    build.BuildIndexes();

    // Each answer rests on one flow: only (1, 2) leaves 1, resource to resource, so false; (2, 3)
    // goes resource to activity, so true.
    EXPECT_FALSE(model.HasOutgoingAllocationInterModular(1));
    EXPECT_TRUE(model.HasOutgoingAllocationInterModular(2));
    EXPECT_FALSE(model.HasIncomingAllocationInterModular(2));
    EXPECT_TRUE(model.HasIncomingAllocationInterModular(3));
    EXPECT_FALSE(model.HasIncomingAllocationInterModular(4));
    EXPECT_TRUE(model.HasIncomingAllocationInterModular(1));
    EXPECT_TRUE(model.HasOutgoingAllocationInterModular(50));

    // A flow whose destination the model does not hold does not count.
    build.Assignment(4, 77);
    EXPECT_FALSE(model.HasOutgoingAllocationInterModular(4));
}

TEST_F(ModelQueries, IncomingQueriesBuildTheIndexTheyRead)
{
    build.Assignment(1, 2);
    build.BuildIndexes();
    // Added after the indexes were built, so the by-destination index is one flow behind the map.
    build.Assignment(3, 4);
    EXPECT_TRUE(model.HasIncomingAllocation(4));   // the index is brought up to the map
    EXPECT_EQ(model.m_setAssignmentsByDest.size(), 2u);

    // Rebuilding without a change leaves the index as it is.
    const CAllocKey* first = &*model.m_setAssignmentsByDest.begin();
    // The same first node address afterwards shows the index was not rebuilt when nothing had
    // changed.
    model.BuildIndexAssignmentsByDest();
    EXPECT_EQ(&*model.m_setAssignmentsByDest.begin(), first);
}

TEST_F(ModelQueries, IndexIsRebuiltAfterOneFlowWasReplacedByAnother)
{
    build.Assignment(1, 2);
    build.IBOC(1, 2);
    build.XBOC(50, 2);
    build.BuildIndexes();

    // Same number of flows, different flows.
    model.m_mapAssignments.erase(CAllocKey(1, 2));
    build.Assignment(1, 3);
    model.m_mapIBOCs.clear();
    build.IBOC(2, 3);
    model.m_mapXBOCs.erase(model.m_mapXBOCs.begin());
    build.XBOC(50, 4);
    build.BuildIndexes();

    EXPECT_FALSE(model.HasIncomingAllocation(2));
    EXPECT_TRUE(model.HasIncomingAllocation(3));
    EXPECT_TRUE(model.HasIncomingAllocation(4));
    EXPECT_EQ(model.m_setAssignmentsByDest.count(CAllocKey(1, 3)), 1u);
    EXPECT_EQ(model.m_setIBOCsByDest.count(CAllocKey(2, 3)), 1u);
    EXPECT_EQ(model.m_setXBOCsByDest.count(CAllocKey(50, 4)), 1u);

    // An index emptied from outside is filled again.
    model.m_setAssignmentsByDest.clear();
    // The map holds one assignment, (1, 3), so the refilled index has one entry.
    model.BuildIndexAssignmentsByDest();
    EXPECT_EQ(model.m_setAssignmentsByDest.size(), 1u);
}

TEST_F(ModelQueries, RangesHoldExactlyTheFlowsOfTheItem)
{
    // Neighbouring ids on both sides, and the largest id.
    const long big = std::numeric_limits<long>::max();
    build.Account(big, eModuleActivity);
    build.Assignment(1, 3);
    build.Assignment(3, 1);
    build.Assignment(3, big);
    build.BuildIndexes();
    // Id 2 lies between ids 1 and 3 that both have flows, and LONG_MAX is only a destination; both
    // edges of an item's range are checked.
    EXPECT_FALSE(model.HasOutgoingAllocation(2));
    EXPECT_FALSE(model.HasIncomingAllocation(2));
    EXPECT_TRUE(model.HasIncomingAllocation(big));
    EXPECT_FALSE(model.HasOutgoingAllocation(big));

    long count = 0;
    auto counter = [&count](CAllocation& flow) {
        EXPECT_EQ(flow.SrcId(), 3);
        ++count;
    };
    model.m_mapAccounts.at(3).ForEachOutgoingAssignment(model, counter);
    // Account 3 has exactly two outgoing assignments, (3, 1) and (3, LONG_MAX); (1, 3) is incoming
    // and is not visited.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(model.m_mapAccounts.at(3).NumDest(model), 2);
}

TEST(ModelCycles, ItemCycleIndexIsBuiltOnFirstUseAndLowerHandleWins)
{
    CModel model;
    ModelBuilder build(model);
    build.Cycle(7, {4, 5});
    build.Cycle(3, {5, 6});
    // Nothing is indexed until the first lookup.
    EXPECT_TRUE(model.m_mapItemCycle.empty());
    EXPECT_EQ(model.FindCycleHandle(5), 3);
    EXPECT_EQ(model.FindCycleHandle(4), 7);
    // Three entries, items 4, 5 and 6 once each, with 5 mapped to 3 although cycle 7 was added
    // first.
    EXPECT_EQ(model.m_mapItemCycle.size(), 3u);
}

TEST(ModelReferences, IndexesByReferenceIgnoreCaseAndKeepTheLowerId)
{
    CModel model;
    model.m_mapDimensions.emplace(5, CDimension(5, 0, L"Region", L"Five"));
    model.m_mapDimensions.emplace(2, CDimension(2, 1, L"REGION", L"Two"));
    model.m_mapDimensions.emplace(9, CDimension(9, 2, L"Product", L"Nine"));
    model.BuildIndexDimensionByReference();
    // Region and REGION clash when case is ignored and the lower id, 2, is kept, leaving two
    // entries.
    ASSERT_EQ(model.m_mapDimensionByRef.size(), 2u);
    EXPECT_EQ(model.m_mapDimensionByRef.at(L"region")->Id(), 2);
    EXPECT_EQ(model.m_mapDimensionByRef.at(L"PRODUCT")->Id(), 9);

    model.m_mapAttributes.emplace(
        4, CAttribute(4, 0, L"Colour", L"Col", eAttrText, L"", CAttrValue(eAttrText)));
    model.BuildIndexAttributeByReference();
    // The attribute index is keyed by the short reference, Col, not the name Colour.
    EXPECT_EQ(model.m_mapAttributeByRef.at(L"COL")->Id(), 4);
    // Same size as the map: left as it is.
    model.m_mapAttributeByRef.begin()->second = nullptr;
    model.BuildIndexAttributeByReference();
    // The null survives, which shows the rebuild was skipped.
    EXPECT_EQ(model.m_mapAttributeByRef.at(L"COL"), nullptr);
}

TEST(ModelLevels, MemberLevelsFollowTheParentChain)
{
    CModel model;
    ModelBuilder build(model);
    build.Member(0, 0);
    build.Member(10, 0);     // parent is member 0: level 1
    build.Member(20, 20);    // its own parent: a root
    build.Member(21, 20);
    build.Member(22, 21);
    CDimMember& fixed = build.Member(30, 10);
    fixed.Level(5);          // already computed: kept
    build.Member(31, 30);
    model.CalcDimMemberLevels();

    EXPECT_EQ(model.m_mapDimMembers.at(0).Level(), 0);
    EXPECT_EQ(model.m_mapDimMembers.at(10).Level(), 1);
    EXPECT_EQ(model.m_mapDimMembers.at(20).Level(), 0);
    EXPECT_EQ(model.m_mapDimMembers.at(21).Level(), 1);
    EXPECT_EQ(model.m_mapDimMembers.at(22).Level(), 2);
    EXPECT_EQ(model.m_mapDimMembers.at(30).Level(), 5);
    // Member 30's preset level 5 is kept and its child gets 5 + 1 = 6, instead of the 3 a walk
    // from member 0 would give.
    EXPECT_EQ(model.m_mapDimMembers.at(31).Level(), 6);
}

TEST(ModelLevels, BadParentChainsEndTheWalk)
{
    CModel model;
    ModelBuilder build(model);
    build.Member(40, 99);    // parent missing: taken as a root
    build.Member(41, 40);
    build.Member(50, 52);    // 50 -> 52 -> 51 -> 50
    build.Member(51, 50);
    build.Member(52, 51);
    build.Member(53, 50);

    // 41's parent 40 has parent 99, which does not exist, so 40 is a root at 0 and 41 gets 1; the
    // call returns the level of the member it was given.
    EXPECT_EQ(model.CalcDimMemberLevels(model.m_mapDimMembers.at(41)), 1);
    EXPECT_EQ(model.m_mapDimMembers.at(40).Level(), 0);
    // The member whose parent is already on the walk becomes the root.
    EXPECT_EQ(model.CalcDimMemberLevels(model.m_mapDimMembers.at(53)), 3);
    // Traced: the walk goes 53, 50, 52, 51; 51's parent 50 is already on the walk, so 51 becomes
    // the root at 0, then 52 is 1, 50 is 2 and 53 is 3.
    EXPECT_EQ(model.m_mapDimMembers.at(50).Level(), 2);
    EXPECT_EQ(model.m_mapDimMembers.at(52).Level(), 1);
    EXPECT_EQ(model.m_mapDimMembers.at(51).Level(), 0);
    // The full pass over every member must leave no level negative.
    model.CalcDimMemberLevels();
    for (const auto& [key, member] : model.m_mapDimMembers)
        EXPECT_GE(member.Level(), 0) << key;
}

TEST(ModelLevels, LongChainIsWalkedWithoutRecursion)
{
    CModel model;
    ModelBuilder build(model);
    const long depth = 200000;
    for (long id = 1; id <= depth; ++id)
        build.Member(id, id - 1);
    build.Member(0, 0);
    // The chain is 200000 deep, more than a short holds, so the result is capped at SHRT_MAX while
    // member 100, near the root, keeps its exact level.
    EXPECT_EQ(model.CalcDimMemberLevels(model.m_mapDimMembers.at(depth)), SHRT_MAX);
    EXPECT_EQ(model.m_mapDimMembers.at(100).Level(), 100);
}

TEST(ModelClear, ClearEmptiesCommandBoundContentAndKeepsTheRest)
{
    CModel model;
    ModelBuilder build(model);
    CNotify bound;
    model.m_pNotify = &bound;
    build.Account(1);
    build.Account(2);
    build.Unit(3);
    build.Center(4);
    build.Driver(6, eDriverQuantity);
    CAssignment& flow = build.Assignment(1, 2);
    // Weight, allocated cost, idle quantity, idle cost and idle quantity UE are per-flow values;
    // the flow-weight map is checked empty after the clear.
    flow.Weight(model);
    flow.SetAllocatedCost(model, 1.0, false);
    flow.SetAssignedIdleQty(model, 1.0, false);
    flow.SetAssignedIdleCost(model, 1.0, false);
    flow.IdleQtyUE(model) = 1.0;
    build.IBOC(1, 2);
    build.XBOC(3, 2);
    build.Cycle(1, {1, 2});
    // The lookup builds the item-to-cycle index, so its emptiness after UnInitialize shows a real
    // clear and not an index that was never built.
    model.FindCycle(1);
    build.Member(8, 0);
    model.m_mapBalAdjs.emplace(BalAdjKey(1, 2), CBalanceAdjustment(5));
    model.m_mapResContrib[res_contrib_key(1, 2)] = 0.5;
    model.m_vecStageDefs.push_back(StageDef{1, 0, L"Src"});
    model.m_vecDimensionIds = {1, 2};
    build.BuildIndexes();
    // Kept:
    model.m_mapDimensions.emplace(1, CDimension(1, 0, L"D", L"D"));
    model.m_mapAttributes.emplace(
        2, CAttribute(2, 0, L"A", L"A", eAttrDouble, L"", CAttrValue()));
    model.m_mapAttrValues[CAttrAssocKey(1, 2)] = 1.5;
    model.m_mapGenAsgnIds[CAllocKey(1, 2)] = 9;
    model.m_nFixedQtyOverrides = 32;
    model.m_oState.SetCyclesLoaded(true);
    model.m_strModelName = L"M";
    EXPECT_FALSE(model.empty());

    model.UnInitialize();
    // empty() is true although dimensions and attributes remain, so it does not look at them.
    EXPECT_TRUE(model.empty());
    EXPECT_EQ(model.m_pNotify, &model.m_oNotify);
    EXPECT_TRUE(model.m_vecStageDefs.empty());
    EXPECT_TRUE(model.m_mapFlowWeight.empty());
    EXPECT_TRUE(model.m_mapItemCycle.empty());
    EXPECT_EQ(model.m_mapDimensions.size(), 1u);
    EXPECT_EQ(model.m_mapAttributes.size(), 1u);
    EXPECT_EQ(model.m_mapAttrValues.size(), 1u);
    EXPECT_EQ(model.m_mapGenAsgnIds.size(), 1u);
    EXPECT_EQ(model.m_nFixedQtyOverrides, 32u);
    EXPECT_TRUE(model.m_oState.CyclesLoaded());
    EXPECT_EQ(model.m_strModelName, L"M");

    // Once more on a cleared model: nothing changes.
    model.Clear();
    EXPECT_TRUE(model.empty());
    EXPECT_EQ(model.m_pNotify, &model.m_oNotify);
}

TEST(ModelClear, RefilledModelDoesNotSeeValuesOfTheFlowsBefore)
{
    CModel model;
    ModelBuilder build(model);
    build.Account(1);
    build.Account(2);
    build.Cycle(1, {1, 2});
    build.Assignment(1, 2).SetAllocatedCost(model, 7.0, false);
    EXPECT_NE(model.FindCycle(1), nullptr);
    model.Clear();

    // Cycle 1 now holds other accounts; the flow may sit at the old flow's address.
    build.Account(1);
    build.Account(2);
    build.Account(3);
    build.Cycle(1, {2, 3});
    CAssignment& flow = build.Assignment(1, 2);
    // The new flow reads the null measure, not the 7.0 set on the old flow under the same key.
    EXPECT_EQ(flow.AllocatedCost(model), kNullMeasure);
    // The item-to-cycle index follows the new cycle {2, 3}: account 1 is in no cycle, account 3
    // is.
    EXPECT_EQ(model.FindCycle(1), nullptr);
    EXPECT_NE(model.FindCycle(3), nullptr);
}

TEST(ModelClear, EmptyIsTrueWithOnlyStageDefinitions)
{
    CModel model;
    EXPECT_TRUE(model.empty());
    model.m_vecStageDefs.push_back(StageDef{2, 1, L"Stage"});
    // Stage definitions alone do not make the model non-empty; one dimension id does.
    EXPECT_TRUE(model.empty());
    model.m_vecDimensionIds.push_back(1);
    EXPECT_FALSE(model.empty());
}

TEST(ModelFlows, RemoveInterModularKeepsCyclicAndSameModuleFlows)
{
    CModel model;
    ModelBuilder build(model);
    build.Account(1, eModuleResource);
    build.Account(2, eModuleActivity);
    build.Account(3, eModuleActivity);
    build.Account(4, eModuleResource);
    build.Cycle(1, {3, 4});
    build.Assignment(1, 2).SetAllocatedCost(model, 1.0, false);   // removed
    build.IBOC(1, 2);                                              // removed
    build.Assignment(2, 3);   // same module
    build.Assignment(1, 3);   // destination in a cycle
    build.IBOC(4, 2);         // source in a cycle
    // Traced: the assignment and IBOC (1, 2) go resource to activity with no end in a cycle and
    // are removed; (2, 3) stays as same-module, while (1, 3) and IBOC (4, 2) stay because one end
    // is in cycle 1.
    model.RemoveInterModularCostFlows();

    EXPECT_EQ(model.m_mapAssignments.size(), 2u);
    EXPECT_EQ(model.m_mapAssignments.count(CAllocKey(1, 2)), 0u);
    EXPECT_EQ(model.m_mapIBOCs.size(), 1u);
    // The allocated cost set on the removed assignment goes with it.
    EXPECT_TRUE(model.m_mapFlowAllocatedCost.empty());
}

struct RecordingVisitor : CVisitor {
    void VisitModel(CModel&) override { calls += "model "; }
    void VisitAccount(CAccount&) override { calls += "account "; }
    void VisitExternalUnit(CExternalUnit&) override { calls += "unit "; }
    void VisitCenter(CCenter&) override { calls += "center "; }
    void VisitBalanceAdjustment(CBalanceAdjustment&, const BalAdjKey& key) override
    {
        // The key's first part goes into the record to show the key given to Accept reaches the
        // visit.
        calls += "baladj" + std::to_string(key.m_nFirst) + " ";
    }
    void VisitAssignment(CAssignment&) override { calls += "assignment "; }
    void VisitIBOC(CIBOC&) override { calls += "iboc "; }
    void VisitXBOC(CXBOC&) override { calls += "xboc "; }
    void VisitCycle(CycleSet&) override { calls += "cycle "; }
    std::string calls;
};

TEST(ModelVisitor, EachItemCallsItsOwnVisit)
{
    CModel model;
    ModelBuilder build(model);
    RecordingVisitor visitor;
    model.Accept(visitor);
    build.Account(1).Accept(visitor);
    build.Unit(2).Accept(visitor);
    build.Center(3).Accept(visitor);
    CBalanceAdjustment(4).Accept(visitor, BalAdjKey(7, 8));
    build.Assignment(1, 1).Accept(visitor);
    build.IBOC(1, 1).Accept(visitor);
    build.XBOC(2, 1).Accept(visitor);
    // Items are visited in the order their Accept is called, and no item's Accept visits any
    // other.
    build.Cycle(1, {1}).Accept(visitor);
    EXPECT_EQ(visitor.calls,
              "model account unit center baladj7 assignment iboc xboc cycle ");

    // Accepting the base visitor must not fail, for the model or for a cycle.
    CVisitor base;   // does nothing
    model.Accept(base);
    build.Cycle(1, {1}).Accept(base);
}

} // namespace
