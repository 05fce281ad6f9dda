// The cost pass on models computed by hand, solving cycles through the built solver module: a
// two-account cycle fed by an external unit through a resource, a three-member cycle with a
// cost element, allocated costs and a member disabled by sequence, a self-cycle, idle cost,
// external cost elements; the depth-first order of the walk, the messages of the final pass,
// the zero-quantity rules, solver failures, the log line, the marks, and a chain of 200,000
// accounts.
#include "engine/algo/cost_flow.h"
#include "engine/algo/tests/cost_fixture.h"
#include "engine/foundation/exceptions.h"
#include "testing/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvik::test {
namespace {

using RecordingCostFlow = RecordingPass<CCostFlowAlgorithm>;
using CostFlowTest = CostTest;

double Received(const CAccount& a, ESOURCE_DIM measure)
{
    return a.PrimaryCost(measure);
}

// ---- cycles ----------------------------------------------------------------------------------------

TEST_F(CostFlowTest, TwoAccountCycleFedByAnExternalUnitThroughAResource)
{
    TwoAccountCycle();
    RecordingCostFlow pass(m, loader, saver, adaptor, 3134);
    pass.Execute();

    // The cycle waits for the resource; the engine runs when its second member is ready, then
    // both are finished in ascending id, each walking on before the next.
    EXPECT_EQ(pass.visits,
              (std::vector<std::string>{"X1>10", "v10", "A10>20", "v20", "A10>21", "v21", "v20",
                                        "A20>21", "A20>30", "v30", "v21", "A21>20", "A21>31",
                                        "v31"}));
    EXPECT_EQ(pass.StartingAccounts(), (std::set<long>{10}));
    EXPECT_TRUE(pass.PendingFlows().empty());
    EXPECT_EQ(host.SolverSolves(), 1);
    EXPECT_EQ(host.Calls(28), 1);
    EXPECT_EQ(host.Calls(29), 1);

    // The unit and the resource.
    EXPECT_EQ(m.m_mapXBOCs.at({1, 10}).UsedCost(m), FixVarValue(1000, 0));
    EXPECT_EQ(m.m_mapExtUnits.at(1).AssignedCost(m), 1000.0);
    EXPECT_EQ(m.m_mapExtUnits.at(1).AllocatedCostOut(m), 0.0);
    EXPECT_EQ(Received(A(10), eSrcBOC), 1000.0);
    EXPECT_EQ(AssignmentCost(10, 20), FixVarValue(600, 0));
    EXPECT_EQ(AssignmentCost(10, 21), FixVarValue(400, 0));

    // The members: what they received from outside, their reciprocal cells and rates.
    EXPECT_EQ(Received(A(20), eSrcAssigned), 600.0);
    EXPECT_EQ(Received(A(21), eSrcAssigned), 400.0);
    EXPECT_CLOSE(Cell(20, eRecipAssigned, eRecipReceived), kX20 - 650);
    EXPECT_CLOSE(Cell(20, eRecipAssigned, eRecipGiven), 0.2 * kX20);
    EXPECT_CLOSE(Cell(21, eRecipAssigned, eRecipReceived), kX21 - 400);
    EXPECT_CLOSE(Cell(21, eRecipAssigned, eRecipGiven), 0.1 * kX21);
    EXPECT_CLOSE(A(20).TotalCost(eFlowCostAll), kX20);
    EXPECT_CLOSE(A(20).DriverRate(m), kX20 / 100);
    EXPECT_CLOSE(A(21).DriverRate(m), kX21 / 100);

    // Every flow out of the cycle members.
    EXPECT_CLOSE(AssignmentCost(20, 21).Fixed(), 0.2 * kX20);
    EXPECT_CLOSE(AssignmentCost(20, 30).Fixed(), 0.8 * kX20);
    EXPECT_CLOSE(AssignmentCost(21, 20).Fixed(), 0.1 * kX21);
    EXPECT_CLOSE(AssignmentCost(21, 31).Fixed(), 0.9 * kX21);
    EXPECT_EQ(AssignmentCost(21, 31).Variable(), 0.0);

    // The cost objects hold the entered cost and the external cost, and nothing is left over.
    EXPECT_CLOSE(Received(A(30), eSrcAssigned), 0.8 * kX20);
    EXPECT_CLOSE(Received(A(31), eSrcAssigned), 0.9 * kX21);
    EXPECT_CLOSE(A(30).TotalCost(eFlowCostAll) + A(31).TotalCost(eFlowCostAll), 1050.0);
    EXPECT_EQ(A(30).GetRecipBlock(), nullptr);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(CostFlowTest, ThreeMemberCycleWithACostElementAllocatedCostsAndADisabledMember)
{
    ThreeMemberCycle();
    CostPass();
    EXPECT_CLOSE(AssignmentCost(40, 41).Fixed(), 42.5);   // inside: priced, not added
    EXPECT_CLOSE(IbocCost(41, 42).Fixed(), 74.25);
    // 40 passes 85 (its cost less the allocated cost out) at 0.85; the allocated cost goes
    // with the flow.
    EXPECT_CLOSE(AssignmentCost(40, 50).Fixed(), 42.5);
    EXPECT_CLOSE(Received(A(50), eSrcAssigned), 52.5);
    EXPECT_CLOSE(Received(A(51), eSrcAssigned), 70 * 2.475);
    // The disabled member passes nothing.
    EXPECT_EQ(AssignmentCost(42, 40), FixVarValue(0, 0));
    EXPECT_EQ(AssignmentCost(42, 52), FixVarValue(0, 0));
    EXPECT_EQ(Received(A(52), eSrcAssigned), 0.0);
    EXPECT_CLOSE(Cell(42, eRecipBOC, eRecipReceived), 22.275);
    EXPECT_CLOSE(Cell(41, eRecipBOC, eRecipGiven), 74.25);
    EXPECT_EQ(A(40).AllocatedCostOut(m), 15.0);
    EXPECT_EQ(A(41).AllocatedCostIn(m), 5.0);
}

TEST_F(CostFlowTest, ASelfCyclePassesItsWholePrimaryCostToItself)
{
    Account(60, 500);
    Assign(60, 60, 10);
    Account(61, 30);
    Iboc(61, 61, 4);
    b.Cycle(1, {60});
    b.Cycle(2, {61});
    b.BuildIndexes();
    CostPass();
    EXPECT_EQ(AssignmentCost(60, 60), FixVarValue(500, 0));
    EXPECT_EQ(Cell(60, eRecipAssigned, eRecipReceived), 500.0);
    EXPECT_EQ(Cell(60, eRecipAssigned, eRecipGiven), 500.0);
    EXPECT_EQ(IbocCost(61, 61), FixVarValue(30, 0));
    EXPECT_EQ(Cell(61, eRecipBOC, eRecipGiven), 30.0);
    EXPECT_EQ(m.m_mapAssignments.at({60, 60}).IdleCost(m), 0.0);
}

// ---- pricing -------------------------------------------------------------------------------------------

TEST_F(CostFlowTest, AnAccountPassesItsCostAtItsDriverRate)
{
    // Entered cost 1000, user TDQ 100: rate 10; 200 of the cost stays unassigned.
    Account(1, 1000).UserTDQ(100);
    Account(2);
    Account(3);
    Assign(1, 2, 30);
    Assign(1, 3, 50);
    Iboc(1, 2, 10);
    b.BuildIndexes();
    CostPass();
    EXPECT_EQ(AssignmentCost(1, 2), FixVarValue(300, 0));
    EXPECT_EQ(Received(A(2), eSrcAssigned), 300.0);
    EXPECT_EQ(Received(A(2), eSrcBOC), 100.0);
    EXPECT_EQ(Received(A(3), eSrcAssigned), 500.0);
    EXPECT_EQ(A(1).UnassignedCost(m), 100.0);
    // An assignment and a cost element to the same destination; 3 is finished before 2, which
    // waits for the cost element.
    EXPECT_EQ(Posted(), (std::vector<std::string>{"3067 1 3 1", "3079 1 3 3", "3079 1 3 2"}));
}

TEST_F(CostFlowTest, IdleCostGoesWithTheFlowThatWasGivenTheIdleQuantity)
{
    // User TDQ 100, 60 used: the flow to 71 also carries 30 of the idle quantity.
    Account(70, 1000).UserTDQ(100);
    CostObject(71);
    CostObject(72);
    Assign(70, 71, 40).SetAssignedIdleQty(m, 30, false);
    Assign(70, 72, 20);
    m.m_mapAccounts.at(70).SetAssignedIdleQuantity(m, 30);
    b.BuildIndexes();
    CostPass();
    EXPECT_EQ(AssignmentCost(70, 71), FixVarValue(400, 0));
    EXPECT_EQ(m.m_mapAssignments.at({70, 71}).IdleCost(m), 300.0);
    EXPECT_EQ(Received(A(71), eSrcAssigned), 700.0);
    EXPECT_EQ(Received(A(72), eSrcAssigned), 200.0);
    EXPECT_EQ(m.m_mapAssignments.at({70, 72}).IdleCost(m), 0.0);
}

TEST_F(CostFlowTest, ExternalCostElementsArePricedAtTheUnitCost)
{
    struct Case {
        long unit;
        double unitCost;
        bool disabled;
        double quantity;
        double allocated;
        FixVarValue cost;
        double received, assigned;
    };
    // The calculated quantity is split 3:1 into fixed and variable parts.
    const Case cases[] = {
        {80, 2, false, 40, 5, {60, 20}, 85, 85},
        {82, 3, true, 40, 4, {0, 0}, 4, 4},
        {84, 2, false, 0, kNull, {0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        b.Unit(c.unit, c.unitCost);
        CostObject(c.unit + 1);
        CXBOC& flow = Xboc(c.unit, c.unit + 1, c.quantity);
        flow.SetDriverQuantityCalculated(FixVarValue(0.75 * c.quantity, 0.25 * c.quantity));
        flow.SetAllocatedCost(m, c.allocated, false);
        if (c.disabled)
            m.m_setSeqDisabled.insert(c.unit);
    }
    b.BuildIndexes();
    CostPass();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(m.m_mapXBOCs.at({c.unit, c.unit + 1}).UsedCost(m), c.cost);
        EXPECT_EQ(Received(A(c.unit + 1), eSrcBOC), c.received);
        const CExternalUnit& unit = m.m_mapExtUnits.at(c.unit);
        EXPECT_EQ(unit.AssignedCost(m), c.assigned);
        EXPECT_EQ(unit.AllocatedCostOut(m), c.allocated == kNull ? 0.0 : c.allocated);
    }
    EXPECT_EQ(Posted(), (std::vector<std::string>{"3091 1 3 85", "3096 1 12 84->85"}));
}

TEST_F(CostFlowTest, ZeroQuantityRulesOfAssignmentsAndCostElements)
{
    const double error = 1.03125e-129;   // an encoded equation error
    struct Case {
        const char* name;
        bool iboc;
        double quantity;
        double idle;        // the flow's assigned idle quantity
        double allocated;
        double userTDQ;     // of the source
        std::string message;
        double received;    // by the destination from the flow
    };
    const Case cases[] = {
        {"an assignment of an error quantity: no cost, no message", false, error, kNull, kNull,
         kNull, "", 0},
        {"an assignment of quantity 0 without idle quantity is priced: its allocated cost goes",
         false, 0, kNull, 7, kNull, "", 7},
        {"an assignment of quantity 0 and idle quantity near 0: no cost", false, 0, 1e-9, 7,
         kNull, "3094 1 5 31->32", 0},
        {"an assignment of quantity 0 with idle quantity carries the idle cost", false, 0, 5,
         kNull, 10, "", 50},
        {"a cost element of quantity 0: no cost, not even the allocated one", true, 0, kNull, 7,
         kNull, "3095 1 11 51->52", 0},
        {"a cost element of quantity below 1e-8", true, 5e-9, kNull, kNull, kNull,
         "3095 1 11 61->62", 0},
    };
    long base = 0;
    for (const Case& c : cases) {
        base += 10;
        Account(base + 1, 100).UserTDQ(c.userTDQ);
        Account(base + 2, 1);   // walks on to base + 3 once finished
        CostObject(base + 3);
        Assign(base + 2, base + 3, 1);
        CAllocation& flow = c.iboc ? static_cast<CAllocation&>(Iboc(base + 1, base + 2, c.quantity))
                                   : Assign(base + 1, base + 2, c.quantity);
        flow.SetAssignedIdleQty(m, c.idle, false);
        flow.SetAllocatedCost(m, c.allocated, false);
    }
    b.BuildIndexes();
    CostPass();
    base = 0;
    std::vector<std::string> posted = Posted();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base += 10;
        const CAccount& destination = A(base + 2);
        EXPECT_EQ(Received(destination, c.iboc ? eSrcBOC : eSrcAssigned), c.received);
        // The destination was finished all the same.
        EXPECT_EQ(Received(A(base + 3), eSrcAssigned), 1 + c.received);
        const bool found = std::find(posted.begin(), posted.end(), c.message) != posted.end();
        EXPECT_EQ(found, !c.message.empty());
    }
    EXPECT_EQ(posted.size(), 3u);
}

TEST_F(CostFlowTest, AnErrorInTheSourceTDQGivesEveryFlowTheRateZero)
{
    Account(1, 100).UserTDQ(1.03125e-129);
    Account(2);
    Assign(1, 2, 4);
    Iboc(1, 2, 6);
    b.BuildIndexes();
    CostPass(false);
    EXPECT_EQ(AssignmentCost(1, 2), FixVarValue(0, 0));
    // Dividing by the encoded error would give a cost near 6e131.
    EXPECT_EQ(IbocCost(1, 2), FixVarValue(0, 0));
    EXPECT_EQ(Received(A(2), eSrcBOC), 0.0);
}

// ---- messages ------------------------------------------------------------------------------------------

class CostFlowMessagesTest : public CostTest {
protected:
    // One account or unit per message, all flows into cost object 199.
    CostFlowMessagesTest()
    {
        CostObject(199);
        Account(101, 100).UserTDQ(0);
        Account(102, 100).UserTDQ(-5);          // also overdriven: TDQ -5 below 10
        Account(103, 100).UserOutput(0);
        Account(104, 100);
        Account(105, 100);                      // no flows
        b.Account(106, eModuleResource).SetMeasure(eSrcEntered, 100);   // no driver
        Account(107);                           // no cost
        b.Account(108, eModuleResource, kPercentageDriver).SetMeasure(eSrcEntered, 100);
        b.Account(109, eModuleResource, kPercentageDriver).SetMeasure(eSrcEntered, 100);
        Account(110, 100);
        Account(111, 100);
        Account(112, 100);
        for (long id : {101, 102, 103, 104, 106, 107, 110})
            Assign(id, 199, 10);
        Iboc(104, 199, 10);
        Assign(108, 199, 120);
        Assign(109, 199, 60);
        m.m_mapAssignments.at({110, 199}).SetAllocatedCost(m, 200, false);
        Assign(111, 199, 0).SetAssignedIdleQty(m, 1e-9, false);
        Iboc(112, 199, 0);
        b.Unit(120, 1);
        Xboc(120, 199, 0);
        b.Unit(121, 0);
        Xboc(121, 199, 5);
        b.Unit(122, 1);
        b.BuildIndexes();
    }
};

TEST_F(CostFlowMessagesTest, EachMessageAtItsLevelOnTheFinalPassOnly)
{
    CostPass(false);
    EXPECT_TRUE(Posted().empty());
    const double received = Received(A(199), eSrcAssigned);
    const double elements = Received(A(199), eSrcBOC);
    EXPECT_NE(received, 0.0);

    for (auto& [id, account] : m.m_mapAccounts)
        account.ResetNonPrimaryMeasures();
    CostPass(true);
    EXPECT_EQ(Received(A(199), eSrcAssigned), received);
    EXPECT_EQ(Received(A(199), eSrcBOC), elements);
    EXPECT_EQ(Posted(), (std::vector<std::string>{
                            "3001 1 3 106",        "3067 1 3 104",        "3079 1 3 105",
                            "3081 1 13 122",       "3088 1 3 109",        "3091 1 3 107",
                            "3093 1 13 121",       "3094 1 5 111->199",   "3095 1 11 112->199",
                            "3096 1 12 120->199",  "3232 1 3 102",        "3002 2 3 103",
                            "3003 2 3 101",        "3084 2 3 108",        "3085 2 3 102",
                            "3085 2 3 110"}));
}

// ---- solver failures -------------------------------------------------------------------------------

TEST_F(CostFlowTest, ASolverThatCannotBeLoadedEndsThePass)
{
    TwoAccountCycle();
    host.SetSolverLoadable(false);
    try {
        CostPass();
        FAIL() << "no exception";
    } catch (const CZELTProcException& e) {
        EXPECT_EQ(e.Error(), 3181);
    }
    EXPECT_EQ(Posted(), (std::vector<std::string>{"3267 3"}));
    EXPECT_EQ(LUDLL::s_pLU, nullptr);
    EXPECT_EQ(Received(A(30), eSrcAssigned), 0.0);   // the cycle's members were not finished
}

TEST_F(CostFlowTest, AFailedSolveIsReportedAndThePassGoesOn)
{
    TwoAccountCycle();
    SolverAnswers(2);
    CostPass(false);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"3016 2 61 1"}));
    // From a solution of zeros each member receives minus its primary cost: nothing is left
    // to pass on, and the members are finished all the same.
    EXPECT_EQ(A(20).TotalCost(eFlowCostAll), 0.0);
    EXPECT_EQ(AssignmentCost(20, 30), FixVarValue(0, 0));
    EXPECT_EQ(AssignmentCost(10, 20), FixVarValue(600, 0));
    EXPECT_EQ(host.Calls(29), 1);
}

// ---- the walk ------------------------------------------------------------------------------------------

TEST_F(CostFlowTest, TheLogLineAndTheMarks)
{
    TwoAccountCycle();
    {
        LogCapture capture;
        CostPass();
        EXPECT_NE(capture.text.find("5 accounts, 6 allocations, 1 cycles, 1 starting accounts\n"),
                  std::string::npos)
            << capture.text;
    }
    const CLoader::PropertyList accounts{
        ePropEnteredCost, ePropPrimaryAssignedCost, ePropCECost,       ePropRecipRcvdAsgn,
        ePropRecipRcvdCE, ePropRecipGivenAsgn,      ePropRecipGivenCE, ePropIdleCost};
    const CLoader::PropertyList flows{ePropCostFixed, ePropCostVariable};
    EXPECT_TRUE(m.m_oState.AccountsLoaded(accounts));
    EXPECT_TRUE(m.m_oState.AssignmentsLoaded(flows));
    EXPECT_TRUE(m.m_oState.IBOCLoaded(flows));
    EXPECT_TRUE(m.m_oState.XBOCLoaded(flows));
}

TEST_F(CostFlowTest, AFlowToAMissingAccountStaysPending)
{
    Account(1, 10);
    Account(2);
    Assign(1, 2, 1);
    Assign(1, 999, 1);
    b.BuildIndexes();
    CCostFlowAlgorithm pass(m, loader, saver, adaptor, 3134);
    pass.Execute();
    EXPECT_EQ(pass.PendingFlows().size(), 1u);
    EXPECT_TRUE(pass.NonCyclicDependanciesExist(999));
    EXPECT_EQ(m.m_mapAccounts.count(999), 0u);
    EXPECT_EQ(Received(A(2), eSrcAssigned), 5.0);
}

TEST_F(CostFlowTest, VisitEachIdVisitsInTheRangesOrderAndFillsAMissingId)
{
    Account(1, 10).UserTDQ(1);
    Account(2);
    Account(3, 30);
    Assign(1, 2, 1);
    b.BuildIndexes();
    RecordingCostFlow pass(m, loader, saver, adaptor, 3134);
    const std::vector<long> ids{3, 999, 1};
    pass.VisitEachId(ids.begin(), ids.end());
    // Each account is finished before the next id is taken: 1 passes its cost on to 2 first.
    EXPECT_EQ(pass.visits, (std::vector<std::string>{"v3", "v-1", "v1", "A1>2", "v2"}));
    ASSERT_EQ(m.m_mapAccounts.count(999), 1u);
    EXPECT_EQ(m.m_mapAccounts.at(999).Id(), -1);
    EXPECT_EQ(Received(A(2), eSrcAssigned), 10.0);
    pass.visits.clear();
    pass.VisitEachId(ids.end(), ids.end());
    EXPECT_TRUE(pass.visits.empty());
}

TEST_F(CostFlowTest, AChainOf200000AccountsPassesItsCostToTheEnd)
{
    constexpr long kLength = 200000;
    Account(1, 1);
    for (long id = 2; id <= kLength; ++id) {
        Account(id);
        Assign(id - 1, id, 1);
    }
    b.BuildIndexes();
    CostPass(false);
    EXPECT_EQ(Received(A(kLength), eSrcAssigned), 1.0);
    EXPECT_EQ(AssignmentCost(kLength - 1, kLength), FixVarValue(1, 0));
}

} // namespace
} // namespace orvik::test
