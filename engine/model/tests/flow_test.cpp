/*
 * Tests flow keys, flows between accounts and units, the side values a model holds for each flow,
 * and the flow map's change counter. Flows read their key through a pointer that the map must keep
 * aimed at its own key. Optional values such as weight, idle quantity and allocated cost live in
 * model maps keyed by flow pointer, and setters add or remove those entries. The changed flag is
 * raised only when a setter is told to mark a change and the stored value really differs.
 */
#include "engine/model/model.h"
#include "testing/model_builder.h"

#include <gtest/gtest.h>

namespace {

using orvik::test::ModelBuilder;

TEST(FlowKey, OrdersAndEquality)
{
    // operator< orders by source, then destination.
    EXPECT_TRUE(CAllocKey(1, 9) < CAllocKey(2, 0));
    EXPECT_FALSE(CAllocKey(2, 0) < CAllocKey(1, 9));
    EXPECT_TRUE(CAllocKey(1, 9) == CAllocKey(1, 9));
    // OrderByDest orders by destination, then source: (2, 0) precedes (1, 9) because 0 < 9.
    EXPECT_TRUE(OrderByDest()(CAllocKey(2, 0), CAllocKey(1, 9)));
    EXPECT_TRUE(OrderByDest()(CAllocKey(1, 9), CAllocKey(2, 9)));
    EXPECT_TRUE(CAllocation::s_unknownKey == CAllocKey(-1, -1));
}

class Flows : public ::testing::Test {
protected:
    // Accounts 1 and 2 and unit 3 serve as flow ends in every test.
    Flows() : build(model)
    {
        build.Account(1);
        build.Account(2);
        build.Unit(3, 4.0);
    }

    CModel model;
    ModelBuilder build;
};

TEST_F(Flows, NewFlowAndIdentity)
{
    // The third argument is the driver quantity and the fourth the cost, as the saver test reads
    // them back; a variable quantity of 0 counts as none.
    CAssignment& flow = build.Assignment(1, 2, FixVarValue(5.0, 0.0), FixVarValue(7.0, 1.0));
    EXPECT_EQ(flow.Type(), eItemAssignment);
    // The flow points at the map's own key, not at a copy.
    EXPECT_EQ(&flow.Key(), &model.m_mapAssignments.begin()->first);
    EXPECT_EQ(flow.SrcId(), 1);
    EXPECT_EQ(flow.DestId(), 2);
    // The basic driver quantity starts null, while the calculated one reads 0.
    EXPECT_EQ(flow.GetDriverQuantityBasic(), kNullMeasure);
    EXPECT_EQ(flow.GetDriverQuantityCalculated(), 0.0);
    EXPECT_FALSE(flow.IsChanged() || flow.IsFixedQtyOverridden() || flow.IsVarQtyOverridden());
    EXPECT_TRUE(flow.HasFixedQuantity());
    EXPECT_FALSE(flow.HasVariableQuantity());
    EXPECT_EQ(&flow.GetSourceAccount(model), &model.m_mapAccounts.at(1));
    EXPECT_EQ(&flow.GetDestination(model), &model.m_mapAccounts.at(2));
    EXPECT_EQ(build.IBOC(2, 1).Type(), eItemIBOC);
    CXBOC& external = build.XBOC(3, 1);
    EXPECT_EQ(external.Type(), eItemXBOC);
    EXPECT_EQ(&external.GetSourceExtUnit(model), &model.m_mapExtUnits.at(3));

    // A flow built with no key reports the unknown key (-1, -1).
    const CAllocation loose(eItemAssignment, nullptr, FixVarValue(), FixVarValue());
    EXPECT_TRUE(loose.Key() == CAllocation::s_unknownKey);
    // No account -1 exists, so the lookup throws.
    EXPECT_THROW(loose.GetSourceAccount(model), std::out_of_range);
}

TEST_F(Flows, SideValuesHaveDefaults)
{
    CAssignment& flow = build.Assignment(1, 2);
    const CAssignment& view = flow;
    const CModel& constModel = model;
    // The const form returns the shared default weight and creates no map entry.
    EXPECT_TRUE(view.Weight(constModel) == sWeightOne);
    EXPECT_TRUE(model.m_mapFlowWeight.empty());
    flow.Weight(model)[eVariable] = 3.0;   // the non-const form creates the entry
    EXPECT_EQ(view.Weight(constModel).Variable(), 3.0);
    // The const read finds no entry and returns null.
    EXPECT_EQ(view.IdleQtyUE(constModel), kNullMeasure);
    EXPECT_EQ(flow.IdleQtyUE(model), kNullMeasure);
    // One entry exists after both reads.
    EXPECT_EQ(model.m_mapFlowIdleQtyUE.size(), 1u);
    EXPECT_EQ(flow.AssignedIdleQty(model), kNullMeasure);
    EXPECT_EQ(flow.IdleCost(model), 0.0);
    EXPECT_EQ(flow.AllocatedCost(model), kNullMeasure);
}

TEST_F(Flows, AssignedIdleSettersRemoveOnNullOrZero)
{
    CAssignment& flow = build.Assignment(1, 2);
    // The third argument lets the setter mark a change; with nothing stored, setting 0 has nothing
    // to remove.
    flow.SetAssignedIdleQty(model, 0.0, true);   // nothing to remove
    EXPECT_FALSE(flow.IsChanged());
    flow.SetAssignedIdleQty(model, 2.0, false);
    EXPECT_EQ(flow.AssignedIdleQty(model), 2.0);
    EXPECT_FALSE(flow.IsChanged());
    // Writing an equal value does not mark a change, even when marking is allowed.
    flow.SetAssignedIdleQty(model, 2.0, true);   // equal value: no change
    EXPECT_FALSE(flow.IsChanged());
    // 0 removes the entry, so the value reads null again and the flag rises.
    flow.SetAssignedIdleQty(model, 0.0, true);
    EXPECT_EQ(flow.AssignedIdleQty(model), kNullMeasure);
    EXPECT_TRUE(flow.IsChanged());

    flow.SetChanged(false);
    flow.SetAssignedIdleCost(model, 6.0, true);
    EXPECT_TRUE(flow.IsChanged());
    // Setting null removes the entry, and the idle cost reads 0.
    flow.SetAssignedIdleCost(model, kNullMeasure, false);
    EXPECT_EQ(flow.IdleCost(model), 0.0);
}

TEST_F(Flows, AllocatedCostKeepsZero)
{
    CAssignment& flow = build.Assignment(1, 2);
    // Unlike the idle setters, 0 is stored here and only null removes the entry.
    flow.SetAllocatedCost(model, 0.0, true);
    EXPECT_EQ(flow.AllocatedCost(model), 0.0);
    EXPECT_TRUE(flow.IsChanged());
    flow.SetAllocatedCost(model, kNullMeasure, false);
    EXPECT_EQ(flow.AllocatedCost(model), kNullMeasure);
}

TEST_F(Flows, CalculatedQuantityComparesSums)
{
    CAssignment& flow = build.Assignment(1, 2);
    flow.SetDriverQuantityCalculated(FixVarValue(2.0, 3.0));
    flow.SetChanged(false);
    // The same sum in another split: the split is stored (the parts are read), but the saved
    // sum did not change.
    flow.SetDriverQuantityCalculated(FixVarValue(3.0, 2.0));
    // The new split is stored even though its sum of 5 equals the old sum, which keeps the flag
    // down.
    EXPECT_TRUE(flow.CalculatedQuantity() == FixVarValue(3.0, 2.0));
    EXPECT_FALSE(flow.IsChanged());
    // The sum moves from 5 to 6, so a change is marked.
    flow.SetDriverQuantityCalculated(FixVarValue(3.0, 3.0));
    EXPECT_EQ(flow.CalculatedQuantity().Fixed(), 3.0);
    EXPECT_TRUE(flow.IsChanged());

    flow.SetChanged(false);
    // The scalar form sets one part, which already held 3, so the sum stays 6.
    flow.SetDriverQuantityCalculated(3.0);
    EXPECT_FALSE(flow.IsChanged());
    // A null part reads as 0, so the sum drops to 3 and a change is marked.
    flow.SetDriverQuantityCalculated(kNullMeasure);
    EXPECT_TRUE(flow.IsChanged());
    EXPECT_EQ(flow.GetDriverQuantityCalculated(), 3.0);   // null part counts 0

    flow.SetChanged(false);
    // Null over null is no change.
    flow.SetDriverQuantityBasic(kNullMeasure);
    EXPECT_FALSE(flow.IsChanged());
    flow.SetDriverQuantityBasic(1.5);
    EXPECT_TRUE(flow.IsChanged());
    // With no element given, the consumed basic quantity is the basic driver quantity.
    EXPECT_EQ(flow.ConsumedQuantityBasic(nullptr, model), 1.5);
}

TEST_F(Flows, CalculatedCostsAndIdleCost)
{
    CAssignment& flow = build.Assignment(1, 2, FixVarValue(), FixVarValue(1.0, 2.0));
    flow.SetAssignedIdleQty(model, 4.0, false);
    // Idle cost is the assigned idle quantity times the rate: 4 × 2.5 = 10.
    flow.SetCalculatedCosts(model, FixVarValue(1.0, 2.0), 2.5, eIdleFlowSet);
    EXPECT_EQ(flow.IdleCost(model), 10.0);
    EXPECT_TRUE(flow.IsChanged());   // the idle cost entry was made

    flow.SetChanged(false);
    flow.SetCalculatedCosts(model, FixVarValue(1.0, 2.0), 2.5, eIdleFlowRemove);
    EXPECT_EQ(flow.IdleCost(model), 0.0);
    EXPECT_TRUE(flow.IsChanged());

    flow.SetChanged(false);
    // The variable cost moves from 2 to 5, which marks a change even though the idle cost stays
    // removed.
    flow.SetCalculatedCosts(model, FixVarValue(1.0, 5.0), 1.0, eIdleFlowRemove);
    EXPECT_TRUE(flow.IsChanged());
    EXPECT_EQ(flow.UsedCost(model).Variable(), 5.0);
}

TEST_F(Flows, CostsAndDrivenQuantity)
{
    CAssignment& flow = build.Assignment(1, 2, FixVarValue(), FixVarValue(10.0, 3.0));
    EXPECT_TRUE(flow.TotalCost(model) == FixVarValue(10.0, 3.0));
    flow.SetAssignedIdleCost(model, 2.0, false);
    flow.SetAllocatedCost(model, 5.0, false);
    // The assigned idle cost of 2 adds to the fixed cost, giving (12, 3); the allocated 5 adds on
    // top for the total (17, 3).
    EXPECT_TRUE(flow.DrivenCost(model) == FixVarValue(12.0, 3.0));
    EXPECT_TRUE(flow.TotalCost(model) == FixVarValue(17.0, 3.0));

    // The null variable part reads 0, so the driven quantity is 1 plus the idle quantity of 0.5,
    // which is 1.5.
    flow.SetDriverQuantityCalculated(FixVarValue(1.0, kNullMeasure));
    flow.SetAssignedIdleQty(model, 0.5, false);
    EXPECT_EQ(flow.GetDrivenQuantity(model), 1.5);
}

TEST_F(Flows, UserValuesOfAGeneratedFlow)
{
    CAssignment& flow = build.Assignment(1, 2);
    AsgnUserVal values;
    values.m_dVariableQty = 2.0;
    values.m_dVariableWeight = 0.5;
    values.m_dIdleQtyUE = 0.0;
    values.m_dAllocatedCost = 4.0;
    // User values fill the quantity and the side maps without marking a change.
    flow.SetUserValues(model, values);
    EXPECT_TRUE(flow.UserQuantity() == FixVarValue(0.0, 2.0));
    EXPECT_EQ(flow.Weight(model).Fixed(), kNullMeasure);   // copied as given
    EXPECT_EQ(flow.Weight(model).Variable(), 0.5);
    // A 0 idle quantity is kept as an entry, not dropped.
    EXPECT_EQ(flow.IdleQtyUE(model), 0.0);
    EXPECT_EQ(flow.AllocatedCost(model), 4.0);
    EXPECT_FALSE(flow.IsChanged());

    CAssignment& plain = build.Assignment(2, 1);
    // Default user values give a zero quantity and add no weight or idle entries.
    plain.SetUserValues(model, AsgnUserVal());
    EXPECT_TRUE(plain.UserQuantity() == FixVarValue(0.0, 0.0));
    EXPECT_EQ(model.m_mapFlowWeight.count(&plain), 0u);
    EXPECT_EQ(model.m_mapFlowIdleQtyUE.count(&plain), 0u);
}

TEST_F(Flows, SaverAccessors)
{
    CAssignment& flow = build.Assignment(1, 2, FixVarValue(5.0, 6.0), FixVarValue(7.0, 8.0));
    flow.SetDriverQuantityCalculated(FixVarValue(1.0, 2.0));
    flow.SetDriverQuantityBasic(4.0);
    flow.SetAssignedIdleQty(model, 9.0, false);
    flow.SetAssignedIdleCost(model, 11.0, false);
    struct Case {
        EProperty property;
        double value;
    };
    // The calculated quantity reads as its sum (1 + 2), and the unset allocated cost reads 0 here.
    const Case cases[] = {{ePropIdleCost, 11.0},
                          {ePropCostFixed, 7.0},
                          {ePropCostVariable, 8.0},
                          {ePropDriverQuantityFixed, 5.0},
                          {ePropDriverQuantityVariable, 6.0},
                          {ePropAssignedIdleQuantity, 9.0},
                          {ePropDriverQuantityCalculated, 3.0},
                          {ePropDriverQuantityBasic, 4.0},
                          {ePropAllocatedCost, 0.0}};
    for (const Case& c : cases)
        EXPECT_EQ(flow.Prop(model, c.property), c.value) << c.property;
    EXPECT_EQ(flow.PropInt(model, ePropSourceId), 1);
    EXPECT_EQ(flow.PropInt(model, ePropDestinationId), 2);
    // The flow's id reads 0.
    EXPECT_EQ(flow.PropInt(model, ePropId), 0);
}

TEST_F(Flows, MapPointsFlowsAtTheirKeysAndCountsChanges)
{
    AssignmentMap& flows = model.m_mapAssignments;
    const uint64_t start = flows.Changes();
    const CAllocKey temporary(1, 2);
    // This flow points at a local key; inserting it must re-aim it at the map's key, which the
    // loop below checks.
    flows.insert({temporary, CAssignment(&temporary, FixVarValue(), FixVarValue())});
    flows.insert(std::make_pair(CAllocKey(2, 1), CAssignment(nullptr, {}, {})));
    flows.emplace_hint(flows.end(), CAllocKey(3, 1), CAssignment(nullptr, {}, {}));
    flows.try_emplace(CAllocKey(4, 1), nullptr, FixVarValue(), FixVarValue());
    for (const auto& [key, flow] : flows)
        EXPECT_EQ(&flow.Key(), &key);
    // Each of the four insert forms counts once.
    EXPECT_EQ(flows.Changes(), start + 4);

    // Insertions that find the key present change nothing.
    flows.emplace(CAllocKey(1, 2), CAssignment(nullptr, {}, {}));
    // The key is already present, so neither the plain nor the hinted insert counts.
    flows.emplace_hint(flows.begin(), CAllocKey(1, 2), CAssignment(nullptr, {}, {}));
    EXPECT_EQ(flows.Changes(), start + 4);
    // Erasing a missing key removes nothing and counts nothing.
    EXPECT_EQ(flows.erase(CAllocKey(9, 9)), 0u);
    EXPECT_EQ(flows.Changes(), start + 4);

    // Each erase that removes a flow counts once, so the count is start + 6 after both.
    flows.erase(flows.begin());
    flows.erase(CAllocKey(2, 1));
    EXPECT_EQ(flows.Changes(), start + 6);

    // A copy points its flows at its own keys.
    const AssignmentMap copy(flows);
    // The copy's flows point at the copy's keys, not the source's.
    for (const auto& [key, flow] : copy)
        EXPECT_EQ(&flow.Key(), &key);
    // Clearing a non-empty map counts once, not once per flow.
    flows.clear();
    EXPECT_EQ(flows.Changes(), start + 7);
    // Clearing an empty map counts nothing.
    flows.clear();
    EXPECT_EQ(flows.Changes(), start + 7);
}

} // namespace
