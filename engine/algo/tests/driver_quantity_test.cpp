// Driver quantities of the flows by driver type and flow kind: the evaluations, the sequence
// gate, weights, the changed mark and the formula errors of calculated drivers across the passes
// of a calculation.
#include "engine/algo/consumption.h"
#include "engine/algo/tests/algo_fixture.h"
#include "engine/foundation/eqn_error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

// Formats a quantity with %g, so 12.0 prints as "12" and 0.1 as "0.1", and the null marker prints
// as "-", which keeps an unset quantity apart from a zero one in the expected strings.
std::string Num(double x)
{
    if (x == kNull)
        return "-";
    char text[32];
    // %g keeps at most six significant digits, so the text of any double fits the 32-byte buffer.
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

// "user <f>/<v> basic <b> calc <f>/<v>", and " changed" when the flow is marked.
std::string Quantities(const CAllocation& flow)
{
    // Both pairs are read through their fixed and variable parts, so one string compares six
    // values and the changed mark in a single expectation.
    return "user " + Num(flow.UserQuantity().Fixed()) + "/" + Num(flow.UserQuantity().Variable()) +
           " basic " + Num(flow.GetDriverQuantityBasic()) + " calc " +
           Num(flow.CalculatedQuantity().Fixed()) + "/" +
           Num(flow.CalculatedQuantity().Variable()) + (flow.IsChanged() ? " changed" : "");
}

// Gives each test one consumption pass bound to the fixture's model and engine. The Evaluate
// overloads pick the driver's owner for each flow kind: an assignment's source account, an IBOC's
// source account with that account's driver, or an XBOC's source unit.
class DriverQuantityTest : public AlgoTest {
protected:
    // Runs the evaluation the consumption pass runs for the flow.
    void Evaluate(CAssignment& flow) { pass.EvaluateDriver(m.m_mapAccounts.at(flow.SrcId()), flow); }
    // Only an IBOC hands both the driver and its account to the pass. at() throws
    // std::out_of_range when the source was never built, so every flow's source must exist before
    // it is evaluated.
    void Evaluate(CIBOC& flow)
    {
        CAccount& source = m.m_mapAccounts.at(flow.SrcId());
        pass.EvaluateDriver(source.Driver(m), source, flow);
    }
    void Evaluate(CXBOC& flow) { pass.EvaluateDriver(m.m_mapExtUnits.at(flow.SrcId()), flow); }

    // A member of the derived fixture, so it is built after the base fixture's model and engine.
    // The same pass serves every Evaluate call in a test, including calls made after
    // engine.NextSequence().
    CConsumptionAlgorithm pass{m, loader, saver, adaptor, 3133, engine};
};

// The model of the table: destination 50 (user TDQ 50) and 51 (calculated TDQ 40, sold 10);
// sources 10 to 19 with one driver of each kind, units 20 to 22.
class DriverTypeTest : public DriverQuantityTest {
protected:
    // Destination 51 holds a user TDQ of 99, but its flow 17>51 expects basic 50. That is the
    // calculated TDQ 40 plus the sold 10, so the user figure is not what a sales-volume driver
    // reads.
    DriverTypeTest()
    {
        b.Account(50, eModuleCostObject).UserTDQ(50);
        CAccount& sold = b.Account(51, eModuleCostObject);
        sold.TDQCalc(40.0);
        sold.UserTDQ(99);
        sold.Sell(10);
        b.Driver(101, eDriverEvenlyAssigned);
        b.Driver(102, eDriverPercentage);
        b.Driver(103, eDriverQuantity);
        b.Driver(104, eDriverWeighted);
        b.Driver(105, eDriverBOC);
        // The formula gives 12, which shows as basic 12 on A 16>50 and X 21>50.
        Driver(106, eDriverCalculated, true, false, false, 0, 1, L"3 * 4");
        b.Driver(107, eDriverSalesVolume);
        Driver(109, eDriverQuantity, true, true, true);
        b.Account(10);   // no driver
        // Source id plus 90 names its driver: 11 gets 101 (evenly), 12 gets 102, on up to 17 with
        // 107 (sales volume), and 19 gets 109. Account 10 has no driver.
        for (long id : {11, 12, 13, 14, 15, 16, 17, 19})
            b.Account(id, eModuleResource, 90 + id);
        b.Unit(20);      // no driver
        b.Unit(21).DriverId(m, 106);
        b.Unit(22).DriverId(m, 103);

        b.Assignment(10, 50, {3, 4});
        b.Assignment(11, 50, {3, 4});
        // The preset variable 7 survives: the percentage driver's result is 30/7, so it sets only
        // the fixed part.
        b.Assignment(12, 50, {30, 5}).CalculatedQuantity(eVariable, 7);
        b.Assignment(13, 50, {10, 2});
        // With weight 0.5/2 the weighted driver's fixed result is 10 × 0.5 = 5, giving calc 5/0.
        b.Assignment(14, 50, {10, 2}).Weight(m) = FixVarValue(0.5, 2);
        b.Assignment(15, 50, {3, 4});
        b.Assignment(16, 50, {3, 4});
        b.Assignment(17, 51, {3, 4});
        // For driver 109 the basic is 10 + 2 × 50 (destination TDQ) = 110. The calc is 10 × 0.5 =
        // 5 fixed and 100 × 2 = 200 variable.
        b.Assignment(19, 50, {10, 2}).Weight(m) = FixVarValue(0.5, 2);
        b.IBOC(11, 50, {3, 4});
        b.IBOC(16, 50, {3, 4});
        b.IBOC(19, 50, {10, 2});
        // Unit 20 has no driver, yet it expects basic 7: fixed 2 plus 0.1 × destination TDQ 50 =
        // 5.
        b.XBOC(20, 50, {2, 0.1});
        b.XBOC(21, 50, {2, 0.1});
        b.XBOC(22, 50, {2, 0.1});
        // The indexes are built before the engine is initialized, the order every setup in this
        // file keeps.
        b.BuildIndexes();
        engine.Initialize();
    }

    void EvaluateAll()
    {
        for (auto& [key, flow] : m.m_mapAssignments)
            Evaluate(flow);
        for (auto& [key, flow] : m.m_mapIBOCs)
            Evaluate(flow);
        for (auto& [key, flow] : m.m_mapXBOCs)
            Evaluate(flow);
    }

    // Every flow as "<kind> <source>><destination>: <quantities>".
    std::vector<std::string> Flows() const
    {
        std::vector<std::string> flows;
        // Generic over the three map types; the output runs in kind order and then key order,
        // which the expected list follows.
        const auto add = [&](const char* kind, const auto& map) {
            for (const auto& [key, flow] : map)
                flows.push_back(std::string(kind) + " " + std::to_string(key.m_nSrcId) + ">" +
                                std::to_string(key.m_nDestId) + ": " + Quantities(flow));
        };
        add("A", m.m_mapAssignments);
        add("I", m.m_mapIBOCs);
        add("X", m.m_mapXBOCs);
        return flows;
    }

    // The weight map is keyed by the flow's address, so only the flow object stored in the model's
    // map is found.
    bool HasWeight(const CAllocation& flow) const { return m.m_mapFlowWeight.count(&flow) != 0; }
};

TEST_F(DriverTypeTest, EachDriverTypeAndFlowKindGetsItsQuantities)
{
    EvaluateAll();
    // I 11>50 and I 16>50 both take the fixed user 3, even though their sources carry
    // evenly-assigned and calculated drivers. I 19>50 uses weight 1/1: 10 × 1 and 2 × 50 × 1 =
    // 100.
    EXPECT_EQ(Flows(), (std::vector<std::string>{
                           "A 10>50: user 3/4 basic - calc 0/0",                 // no driver
                           "A 11>50: user 1/0 basic 1 calc 1/0 changed",         // evenly
                           "A 12>50: user 30/5 basic 30 calc 30/7 changed",      // percentage
                           "A 13>50: user 10/2 basic 10 calc 10/0 changed",      // fixed only
                           "A 14>50: user 10/2 basic 10 calc 5/0 changed",       // weighted
                           "A 15>50: user 3/4 basic - calc 0/0",                 // cost elements
                           "A 16>50: user 3/4 basic 12 calc 12/0 changed",       // 3 * 4
                           "A 17>51: user 3/4 basic 50 calc 0/50 changed",       // 40 + 10 sold
                           "A 19>50: user 10/2 basic 110 calc 5/200 changed",    // 10 + 2 x 50
                           "I 11>50: user 3/4 basic 3 calc 3/0 changed",         // by quantity
                           "I 16>50: user 3/4 basic 3 calc 3/0 changed",
                           "I 19>50: user 10/2 basic 110 calc 10/100 changed",   // weight 1, 1
                           "X 20>50: user 2/0.1 basic 7 calc 2/5 changed",       // bill of cost
                           "X 21>50: user 2/0.1 basic 12 calc 12/0 changed",     // calculated
                           "X 22>50: user 2/0.1 basic 2 calc 2/0 changed",       // fixed only
                       }));
    // A weighted driver stores the weight (1, 1) for a flow that has none; others store none.
    EXPECT_TRUE(HasWeight(m.m_mapIBOCs.at({19, 50})));
    EXPECT_TRUE(HasWeight(m.m_mapXBOCs.at({20, 50})));
    EXPECT_EQ(m.m_mapFlowWeight.at(&m.m_mapXBOCs.at({20, 50})), FixVarValue(1, 1));
    EXPECT_FALSE(HasWeight(m.m_mapAssignments.at({13, 50})));
    EXPECT_FALSE(HasWeight(m.m_mapXBOCs.at({22, 50})));
    // The formula 3 * 4 is evaluated without posting an error.
    EXPECT_TRUE(PostedEqnErrors().empty());
}

TEST_F(DriverTypeTest, AnUnchangedResultStoresNothingAndLeavesTheFlowUnmarked)
{
    EvaluateAll();
    std::vector<std::string> first = Flows();
    for (auto& [key, flow] : m.m_mapAssignments)
        flow.SetChanged(false);
    for (auto& [key, flow] : m.m_mapIBOCs)
        flow.SetChanged(false);
    for (auto& [key, flow] : m.m_mapXBOCs)
        flow.SetChanged(false);
    EvaluateAll();
    for (std::string& flow : first)
        if (flow.ends_with(" changed"))
            flow.resize(flow.size() - 8);
    EXPECT_EQ(Flows(), first);
}

TEST_F(DriverQuantityTest, ThePairSetterKeepsTheChangedMarkClearWhenTheSumStaysTheSame)
{
    b.Account(52, eModuleCostObject).UserTDQ(1);
    Driver(108, eDriverQuantity, true, true, false);
    b.Account(18, eModuleResource, 108);
    CAssignment& flow = b.Assignment(18, 52, {4, 6});
    flow.DriverQuantityBasic(10);
    flow.CalculatedQuantity(eFixed, 6);
    flow.CalculatedQuantity(eVariable, 4);
    // The new split 4/6 differs from the stored 6/4, but both sum to 10, so the quantities are
    // written while the mark stays clear.
    Evaluate(flow);
    EXPECT_EQ(Quantities(flow), "user 4/6 basic 10 calc 4/6");   // the new split, not marked
}

TEST_F(DriverQuantityTest, AFlowWhoseDestinationIsMissingReadsZeroAndCreatesNothing)
{
    Driver(108, eDriverQuantity, true, true, false);
    b.Driver(107, eDriverSalesVolume);
    b.Account(18, eModuleResource, 108);
    b.Account(17, eModuleResource, 107);
    CAssignment& quantity = b.Assignment(18, 99, {4, 6});
    CAssignment& sales = b.Assignment(17, 99, {4, 6});
    Evaluate(quantity);
    Evaluate(sales);
    EXPECT_EQ(Quantities(quantity), "user 4/6 basic 4 calc 4/0 changed");
    EXPECT_EQ(Quantities(sales), "user 4/6 basic 0 calc 0/0 changed");
    // The sales-volume driver finds no destination 99 and reads 0; the lookup adds no account to
    // the model.
    EXPECT_EQ(m.m_mapAccounts.count(99), 0u);
}

// Sources 30 (assignment, internal cost element) and unit 31 whose drivers belong to sequence 2.
TEST_F(DriverQuantityTest, ADriverOfALaterSequenceLeavesItsFlowsAsTheyAre)
{
    b.Account(50, eModuleCostObject).UserTDQ(50);
    Driver(110, eDriverQuantity, true, false, false, 0, 2);
    Driver(111, eDriverBOC, true, true, true, 0, 2);
    b.Account(30, eModuleResource, 110);
    b.Unit(31).DriverId(m, 111);
    CAssignment& assignment = b.Assignment(30, 50, {6, 0});
    CIBOC& iboc = b.IBOC(30, 50, {7, 0});
    CXBOC& xboc = b.XBOC(31, 50, {8, 0});
    b.BuildIndexes();
    engine.Initialize();   // resets the flows of later sequences
    // These values are set after Initialize, so any change made by the sequence-1 evaluation below
    // would show.
    for (CAllocation* flow : std::vector<CAllocation*>{&assignment, &iboc, &xboc}) {
        flow->DriverQuantityBasic(9);
        flow->CalculatedQuantity(eFixed, 9);
        flow->SetChanged(false);
    }
    Evaluate(assignment);
    Evaluate(iboc);
    Evaluate(xboc);
    for (const CAllocation* flow : std::vector<CAllocation*>{&assignment, &iboc, &xboc})
        EXPECT_EQ(Quantities(*flow).substr(Quantities(*flow).find(" basic")), " basic 9 calc 9/0");

    // In sequence 2 the drivers run: each flow's basic and fixed result become its user fixed
    // quantity, and the flow is marked.
    engine.NextSequence();
    Evaluate(assignment);
    Evaluate(iboc);
    Evaluate(xboc);
    EXPECT_EQ(Quantities(assignment), "user 6/0 basic 6 calc 6/0 changed");
    EXPECT_EQ(Quantities(iboc), "user 7/0 basic 7 calc 7/0 changed");
    EXPECT_EQ(Quantities(xboc), "user 8/0 basic 8 calc 8/0 changed");
}

// Account 1 divides by zero for its flows to 2 and 3; account 5 compares a number with a text
// (operand mismatch) for its ten flows; accounts 6 and 7 bring sequences 2 and 3.
TEST_F(DriverQuantityTest, FormulaErrorsOfCalculatedDriversAreReportedOnTheLastPass)
{
    Driver(120, eDriverCalculated, true, false, false, 0, 1, L"1 / 0");
    Driver(121, eDriverCalculated, true, false, false, 0, 1, L"1 = \"a\"");
    Driver(122, eDriverQuantity, true, false, false, 0, 2);
    Driver(123, eDriverQuantity, true, false, false, 0, 3);
    for (long id = 2; id <= 14; ++id)
        b.Account(id, eModuleCostObject);
    b.Account(1, eModuleResource, 120);
    b.Account(5, eModuleResource, 121);
    b.Account(6, eModuleResource, 122);
    b.Account(7, eModuleResource, 123);
    b.Assignment(1, 2);
    b.Assignment(1, 3);
    for (long id : {2, 3, 4, 8, 9, 10, 11, 12, 13, 14})
        b.Assignment(5, id);
    b.Assignment(6, 2, {1, 0});
    b.Assignment(7, 2, {1, 0});
    b.BuildIndexes();
    engine.Initialize();
    // Drivers 122 and 123 bring sequences 2 and 3 beside sequence 1.
    ASSERT_EQ(engine.GetSequences(), (std::vector<int>{1, 2, 3}));

    const double divideByZero = CEqnError::GetEncodedValue(eErrDivideByZero);
    // Each sequence gets a fresh pass; only the third is the final pass.
    for (int run = 1; run <= 3; ++run) {
        CConsumptionAlgorithm consumption(m, loader, saver, adaptor, 3133, engine);
        consumption.SetFinalPass(run == 3);
        consumption.Execute();
        const CAssignment& flow = m.m_mapAssignments.at({1, 2});
        EXPECT_EQ(flow.GetDriverQuantityBasic(), 0);
        // The flow's basic is 0, and its calculated fixed part holds the encoded divide-by-zero
        // value rather than a number.
        EXPECT_EQ(flow.CalculatedQuantity().Fixed(), divideByZero);
        // The error rides in the source's calculated TDQ.
        EXPECT_EQ(m.m_mapAccounts.at(1).TDQCalc(m), divideByZero);
        if (run < 3) {
            EXPECT_TRUE(PostedEqnErrors().empty()) << "pass " << run;
            // Before the final pass the errors are collected, one entry in the map, and none is
            // posted.
            EXPECT_EQ(m.m_mapDriverEqnErrors.size(), 1u);
        }
        engine.NextSequence();
    }
    // The final pass posts three errors, two tied to account 1's flows to 2 and 3 and one for
    // account 5, then empties the collected map.
    EXPECT_EQ(PostedEqnErrors(), (std::vector<std::string>{"5 5 1 2", "5 5 1 3", "8 3 5 -1"}));
    EXPECT_TRUE(m.m_mapDriverEqnErrors.empty());
}

} // namespace
} // namespace orvik::test
