// The consumption pass on a small model computed by hand: the total, used, idle and assigned idle
// quantities of every account and unit, the order in which the walk visits and finishes the
// accounts, the messages of each pass, the marks and starting sources it leaves; a model without
// flows, missing flow ends, and a chain of 200,000 accounts.
#include "engine/algo/consumption.h"
#include "engine/algo/cost_flow.h"
#include "engine/algo/tests/algo_fixture.h"
#include "engine/foundation/eqn_error.h"
#include "engine/model/key_copy.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

// Records every visit and flow the pass is handed, the flows inside cycles too, then does what
// the pass does.
class RecordingConsumption : public RecordingPass<CConsumptionAlgorithm> {
public:
    using RecordingPass<CConsumptionAlgorithm>::RecordingPass;

    void VisitCycle(CycleSet& c) override
    {
        visits.push_back("cycle");
        CConsumptionAlgorithm::VisitCycle(c);
    }
    void VisitCycleAssignment(CAssignment& f) override
    {
        Add("cA", f);
        CConsumptionAlgorithm::VisitCycleAssignment(f);
    }
    void VisitCycleIBOC(CIBOC& f) override
    {
        Add("cI", f);
        CConsumptionAlgorithm::VisitCycleIBOC(f);
    }
};

// The model (drivers: 90 quantity-based with fixed and variable quantities; 91 to 94 fixed
// quantities with idle flow methods 1 to 4):
//   a chain and a branch: 1 -> 2 (10), 1 -> 3 (5), 2 -> 4 (4);
//   the cycle {3, 5}: 3 -> 5 (2 fixed, 0.5 per unit of 5), internal cost element 5 -> 3 (3);
//     5 leaves the cycle by 5 -> 4 (6);
//   an assignment and an internal cost element from 6 to 4: 7, and 2 plus -1 per unit of 4;
//   account 4 (user TDQ 50) receives and gives nothing;
//   the idle accounts 11 to 14 (user TDQ 30, one per method) each give 10 to 15 and 5 to 16;
//     14 also gives -2 to 15 by an internal cost element; user idle quantities: 11 -> 15 4,
//     12 -> 15 1, 12 -> 16 3;
//   external unit 20 (no driver): 1 fixed and -0.5 per unit of 1 to account 1, -3 to 6.
class ConsumptionTest : public AlgoTest {
protected:
    ConsumptionTest()
    {
        Driver(90, eDriverQuantity, true, true, false);
        for (int method = 1; method <= 4; ++method)
            Driver(90 + method, eDriverQuantity, true, false, false, method);
        for (long id : {1, 2, 3, 5, 6, 15, 16})
            b.Account(id, eModuleResource, 90);
        b.Account(4, eModuleCostObject, 90).UserTDQ(50);
        for (long id : {11, 12, 13, 14})
            b.Account(id, eModuleActivity, 80 + id).UserTDQ(30);
        b.Unit(20);

        b.Assignment(1, 2, {10, 0});
        b.Assignment(1, 3, {5, 0});
        b.Assignment(2, 4, {4, 0});
        b.Assignment(3, 5, {2, 0.5});
        b.IBOC(5, 3, {3, 0});
        b.Assignment(5, 4, {6, 0});
        b.Assignment(6, 4, {7, 0});
        b.IBOC(6, 4, {2, -1});
        for (long id : {11, 12, 13, 14}) {
            b.Assignment(id, 15, {10, 0});
            b.Assignment(id, 16, {5, 0});
        }
        b.IBOC(14, 15, {-2, 0});
        m.m_mapAssignments.at({11, 15}).IdleQtyUE(m) = 4;
        m.m_mapAssignments.at({12, 15}).IdleQtyUE(m) = 1;
        m.m_mapAssignments.at({12, 16}).IdleQtyUE(m) = 3;
        b.XBOC(20, 1, {1, -0.5});
        b.XBOC(20, 6, {-3, 0});
        b.Cycle(1, {3, 5});
        engine.Initialize();
    }

    // Runs one pass; final tells whether it is the calculation's last.
    std::vector<std::string> Pass(bool final)
    {
        RecordingConsumption pass(m, loader, saver, adaptor, 3133, engine);
        pass.SetFinalPass(final);
        pass.Execute();
        return pass.visits;
    }

    struct Expected {
        long id;
        double tdqCalc, tdqBasic, used, idle, assignedIdle;
    };

    void CheckAccounts(const std::vector<Expected>& table)
    {
        for (const Expected& e : table) {
            const CAccount& a = m.m_mapAccounts.at(e.id);
            SCOPED_TRACE("account " + std::to_string(e.id));
            EXPECT_EQ(a.TDQCalc(m), e.tdqCalc);
            EXPECT_EQ(a.TDQBasic(), e.tdqBasic);
            EXPECT_EQ(a.UsedQuantity(m), e.used);
            EXPECT_EQ(a.IdleQuantity(m), e.idle);
            EXPECT_EQ(a.AssignedIdleQty(m), e.assignedIdle);
        }
    }

    double AssignedIdle(long source, long destination) const
    {
        return m.m_mapAssignments.at({source, destination}).AssignedIdleQty(m);
    }
};

const double kThird = 17.0 / 3.0;   // account 14's idle quantity 17 over its three flows

TEST_F(ConsumptionTest, QuantitiesOfTheHandComputedModel)
{
    Pass(true);
    CheckAccounts({
        {1, 15, 15, 15, kNull, kNull},
        {2, 4, 4, 4, kNull, kNull},
        {3, 6.5, 6.5, 6.5, kNull, kNull},   // 2 + 0.5 x TDQ 9 of 5, read inside the cycle
        {4, 0, kNull, 0, 50, kNull},
        {5, 9, 9, 9, kNull, kNull},
        {6, -41, -41, -41, kNull, kNull},   // 7 + 2 - 1 x 50
        {11, 15, 15, 15, 15, 4},            // method 1: the user idle quantity of 11 -> 15
        {12, 15, 15, 15, 15, 15},           // method 2: 15 x 1/4 and 15 x 3/4
        {13, 15, 15, 15, 15, 15},           // method 3: 15 x 10/15 and 15 x 5/15
        {14, 13, 13, 13, 17, kThird + kThird + kThird},   // method 4: 17 / 3 each
        {15, 0, kNull, 0, kNull, kNull},
        {16, 0, kNull, 0, kNull, kNull},
    });
    EXPECT_EQ(AssignedIdle(11, 15), 4);
    EXPECT_EQ(AssignedIdle(11, 16), kNull);
    // Method 1 records an empty user idle quantity for the flow that had none.
    EXPECT_EQ(m.m_mapFlowIdleQtyUE.at(&m.m_mapAssignments.at({11, 16})), kNull);
    EXPECT_EQ(AssignedIdle(12, 15), 3.75);
    EXPECT_EQ(AssignedIdle(12, 16), 11.25);
    EXPECT_EQ(AssignedIdle(13, 15), 10);
    EXPECT_EQ(AssignedIdle(13, 16), 5);
    EXPECT_EQ(AssignedIdle(14, 15), kThird);
    EXPECT_EQ(AssignedIdle(14, 16), kThird);
    EXPECT_EQ(m.m_mapIBOCs.at({14, 15}).AssignedIdleQty(m), kThird);

    const CAllocation& inCycle = m.m_mapAssignments.at({3, 5});
    EXPECT_EQ(inCycle.GetDriverQuantityBasic(), 6.5);
    EXPECT_EQ(inCycle.CalculatedQuantity(), FixVarValue(2, 4.5));
    EXPECT_EQ(m.m_mapIBOCs.at({6, 4}).CalculatedQuantity(), FixVarValue(2, -50));
    const CExternalUnit& unit = m.m_mapExtUnits.at(20);
    EXPECT_EQ(m.m_mapXBOCs.at({20, 1}).CalculatedQuantity(), FixVarValue(1, -7.5));
    EXPECT_EQ(unit.TDQCalc(m), -9.5);   // (1 - 0.5 x 15) - 3
    EXPECT_EQ(unit.TDQBasic(), -9.5);
}

TEST_F(ConsumptionTest, TheWalkFinishesDestinationsFirstDepthFirstAndCyclesTogether)
{
    EXPECT_EQ(Pass(true), (std::vector<std::string>{
                              "v3",                       // ready; waits for its cycle
                              "v4",                       // finished: its incoming flows
                              "A2>4", "v2", "A1>2", "v1",  // 2 finished, 1 still waits for 3
                              "A5>4", "v5",               // 5, the last member ready:
                              "cycle", "cA1>3", "cI5>3", "cA3>5",
                              "v3", "A1>3", "v1", "I5>3",  // members in ascending id
                              "v5", "A3>5",
                              "A6>4", "v6", "I6>4", "v6",  // two flows from 6 to 4
                              "v15", "A11>15", "v11", "A12>15", "v12", "A13>15", "v13",
                              "A14>15", "v14", "I14>15", "v14",
                              "v16", "A11>16", "v11", "A12>16", "v12", "A13>16", "v13",
                              "A14>16", "v14",
                              "X20>1", "X20>6",
                          }));
}

TEST_F(ConsumptionTest, EveryPassReportsVariableQuantitiesTheFinalPassAlsoFixedAndCyclic)
{
    Pass(false);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"3069 1 11 6->4", "3070 1 12 20->1"}));
    Pass(false);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"3069 1 11 6->4", "3069 1 11 6->4",
                                                  "3070 1 12 20->1", "3070 1 12 20->1"}));
    summary.Messages().clear();
    Pass(true);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"3069 1 11 6->4", "3069 1 11 14->15",
                                                  "3070 1 12 20->1", "3070 1 12 20->6",
                                                  "3020 2 11 3->5"}));
}

TEST_F(ConsumptionTest, APassMarksWhatItComputedAndASecondPassRepeatsIt)
{
    Pass(true);
    const CModelState& state = m.m_oState;
    EXPECT_TRUE(state.AccountsLoaded({ePropTDQCalculated, ePropTDQBasic}));
    EXPECT_TRUE(state.ExternalUnitsLoaded({ePropTDQCalculated, ePropTDQBasic}));
    const CLoader::PropertyList flows{ePropDriverQuantityFixed, ePropDriverQuantityVariable,
                                      ePropDriverQuantityCalculated, ePropDriverQuantityBasic,
                                      ePropAssignedIdleQuantity};
    EXPECT_TRUE(state.AssignmentsLoaded(flows));
    EXPECT_TRUE(state.IBOCLoaded(flows));
    EXPECT_TRUE(state.XBOCLoaded(flows));
    // A second pass over the unchanged model gives the same quantities.
    const double idle14 = m.m_mapAccounts.at(14).AssignedIdleQty(m);
    Pass(true);
    EXPECT_EQ(m.m_mapAccounts.at(3).TDQCalc(m), 6.5);
    EXPECT_EQ(m.m_mapAccounts.at(14).AssignedIdleQty(m), idle14);
}

// Idle spreading where the weights are missing: method 2 without user idle quantities, method 3
// with a flow whose quantity is an equation error (kept as stored: the cost-element driver
// evaluates nothing), method 4 without outgoing flows. Each account has user TDQ 30.
TEST_F(AlgoTest, IdleSpreadingWithoutWeightsAssignsNothingOrLeavesErrorsOut)
{
    Driver(92, eDriverQuantity, true, false, false, 2);
    Driver(93, eDriverBOC, true, false, false, 3);
    Driver(94, eDriverQuantity, true, false, false, 4);
    b.Account(8, eModuleCostObject);
    b.Account(9, eModuleCostObject);
    for (long id : {2, 3, 4})
        b.Account(id, eModuleResource, 90 + id).UserTDQ(30);
    b.Assignment(2, 9, {10, 0});
    const double error = CEqnError::GetEncodedValue(eErrOperandMismatch);
    b.Assignment(3, 9).CalculatedQuantity(eFixed, error);
    b.Assignment(3, 8).CalculatedQuantity(eFixed, 10);
    CConsumptionAlgorithm pass(m, loader, saver, adaptor, 3133, engine);
    pass.Execute();

    EXPECT_EQ(m.m_mapAccounts.at(2).AssignedIdleQty(m), kNull);
    EXPECT_EQ(m.m_mapAssignments.at({2, 9}).AssignedIdleQty(m), kNull);
    EXPECT_EQ(m.m_mapAssignments.at({3, 9}).AssignedIdleQty(m), kNull);   // 0 is not stored
    EXPECT_EQ(m.m_mapAssignments.at({3, 8}).AssignedIdleQty(m), 30.0 - error);
    EXPECT_EQ(m.m_mapAccounts.at(3).AssignedIdleQty(m), 30.0 - error);
    EXPECT_EQ(m.m_mapAccounts.at(3).TDQCalc(m), error);   // the error rides to the source
    EXPECT_EQ(m.m_mapAccounts.at(4).AssignedIdleQty(m), kNull);
}

TEST_F(AlgoTest, StartingSourcesAreTheAccountsWithoutIncomingFlowsAndOneMemberPerCycle)
{
    for (long id : {1, 2, 3, 4, 5})
        b.Account(id);
    b.Assignment(1, 2);
    b.IBOC(2, 3);
    b.Assignment(3, 2);
    b.Assignment(4, 5);
    b.Assignment(5, 4);
    b.Cycle(1, {2, 3});
    b.Cycle(2, {4, 5});
    b.BuildIndexes();
    FAccountIsStartingSource starting(m);
    std::vector<long> starts;
    copy_key_all_if(m.m_mapAccounts, std::back_inserter(starts), starting);
    EXPECT_EQ(starts, (std::vector<long>{1, 2, 4}));
}

TEST_F(AlgoTest, AModelWithoutFlowsOrUnitsIsLeftAsItIs)
{
    b.Account(1).TDQCalc(7.0);
    const CItemValue error(eErrOperandMismatch);
    m.m_mapDriverEqnErrors.try_emplace(CEqnErrorInstanceKey(9, 1, eErrOperandMismatch),
                                       eItemAccount, 1, -1, error);
    CConsumptionAlgorithm pass(m, loader, saver, adaptor, 3133, engine);
    pass.Execute();
    EXPECT_EQ(m.m_mapAccounts.at(1).TDQCalc(m), 7);
    EXPECT_EQ(m.m_mapDriverEqnErrors.size(), 1u);   // not even the final report
    EXPECT_TRUE(PostedEqnErrors().empty());
}

// Account 1 gives to 2 and to 99, which the model lacks; account 77, which it lacks too, gives
// to 2.
TEST_F(AlgoTest, MissingFlowEndsKeepTheirSourcesWaitingOrGetAnEmptyAccount)
{
    b.Driver(3, eDriverQuantity);
    b.Account(1, eModuleResource, 3).TDQCalc(7.0);
    b.Account(2, eModuleResource, 3);
    b.Assignment(1, 2, {1, 0});
    b.Assignment(1, 99, {1, 0});
    b.Assignment(77, 2, {1, 0});
    CConsumptionAlgorithm pass(m, loader, saver, adaptor, 3133, engine);
    pass.Execute();
    EXPECT_EQ(m.m_mapAccounts.at(1).TDQCalc(m), 7);   // never finished: the old value stays
    EXPECT_FALSE(pass.AccountIsReady(1));
    EXPECT_EQ(m.m_mapAccounts.count(99), 0u);
    const CAccount& made = m.m_mapAccounts.at(77);
    EXPECT_EQ(made.Id(), -1);
    EXPECT_EQ(made.ModuleId(), EModule(-1));
    EXPECT_EQ(m.m_mapAssignments.at({1, 2}).GetDriverQuantityBasic(), 1);
}

// A pass that adds a flow while it walks: the flow graph it holds no longer matches the maps.
template <class Pass>
class FlowAddingPass : public Pass {
public:
    using Pass::Pass;

    void VisitAssignment(CAssignment& f) override
    {
        orvik::test::ModelBuilder(this->m_model).Assignment(f.SrcId(), f.DestId() + 100, {1, 0});
        Pass::VisitAssignment(f);
    }
};

TEST_F(AlgoTest, AFlowAddedWhileAPassHoldsTheGraphIsCaughtInDebugBuilds)
{
#ifdef NDEBUG
    GTEST_SKIP() << "checked in debug builds only";
#endif
    b.Driver(3, eDriverQuantity);
    for (long id : {1, 2, 3})
        b.Account(id, eModuleResource, 3);
    b.Assignment(1, 2, {1, 0});
    b.Assignment(2, 3, {1, 0});
    FlowAddingPass<CConsumptionAlgorithm> consumption(m, loader, saver, adaptor, 3133, engine);
    consumption.OnPreCalculate();
    EXPECT_THROW(consumption.OnCalculate(), std::logic_error);
    FlowAddingPass<CCostFlowAlgorithm> costFlow(m, loader, saver, adaptor, 3134);
    costFlow.OnPreCalculate();
    EXPECT_THROW(costFlow.OnCalculate(), std::logic_error);
}

TEST_F(AlgoTest, AChainOf200000AccountsIsWalkedWithoutRecursion)
{
    constexpr long kLength = 200000;
    b.Driver(3, eDriverQuantity);
    for (long id = 1; id <= kLength; ++id)
        b.Account(id, eModuleResource, 3);
    for (long id = 1; id < kLength; ++id)
        b.Assignment(id, id + 1, {2, 0});
    CConsumptionAlgorithm pass(m, loader, saver, adaptor, 3133, engine);
    pass.Execute();
    EXPECT_EQ(m.m_mapAccounts.at(1).TDQCalc(m), 2);
    EXPECT_EQ(m.m_mapAccounts.at(kLength - 1).TDQCalc(m), 2);
    EXPECT_EQ(m.m_mapAccounts.at(kLength).TDQCalc(m), 0);
    EXPECT_TRUE(pass.AccountIsReady(1));
}

} // namespace
} // namespace orvik::test
