// The fixture of the cost tests (the reciprocal engine and the cost pass): the algorithm fixture
// with flows whose calculated quantities are given directly, as the consumption pass leaves
// them, and a comparison to 1e-9 relative.
#ifndef ORVIK_ENGINE_ALGO_TESTS_COST_FIXTURE_H
#define ORVIK_ENGINE_ALGO_TESTS_COST_FIXTURE_H

#include "engine/algo/cost_flow.h"
#include "engine/algo/reciprocal_engine.h"
#include "engine/algo/tests/algo_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace orvik::test {

// Within 1e-9 of the expected value, relative (absolute below 1).
#define EXPECT_CLOSE(actual, expected)                                                          \
    EXPECT_NEAR((actual), (expected), 1e-9 * std::max(1.0, std::fabs(expected)))

class CostTest : public AlgoTest {
protected:
    static constexpr long kQuantityDriver = 90;
    static constexpr long kPercentageDriver = 92;

    CostTest()
    {
        Driver(kQuantityDriver, eDriverQuantity, true, true, false);
        Driver(kPercentageDriver, eDriverPercentage, true, false, false);
    }

    // An account with a quantity-based driver and its entered cost (0: none).
    CAccount& Account(long id, double entered = 0.0, EModule module = eModuleResource)
    {
        CAccount& account = b.Account(id, module, kQuantityDriver);
        account.SetMeasure(eSrcEntered, entered);
        return account;
    }
    CAccount& CostObject(long id) { return b.Account(id, eModuleCostObject, kQuantityDriver); }

    // Flows whose user and calculated quantities are the pair given.
    CAssignment& Assign(long source, long destination, double fixed, double variable = 0.0)
    {
        return Calculated(b.Assignment(source, destination, {fixed, variable}), fixed, variable);
    }
    CIBOC& Iboc(long source, long destination, double fixed, double variable = 0.0)
    {
        return Calculated(b.IBOC(source, destination, {fixed, variable}), fixed, variable);
    }
    CXBOC& Xboc(long source, long destination, double fixed, double variable = 0.0)
    {
        return Calculated(b.XBOC(source, destination, {fixed, variable}), fixed, variable);
    }

    // External unit 1 (unit cost 2) feeds resource 10 with 500 units; 10 passes its cost on to
    // the cycle {20, 21} by quantities 60 and 40; 20 (entered cost 50) gives 20 to 21 and 80 to
    // cost object 30, 21 gives 10 to 20 and 90 to cost object 31. By hand: 10 holds 1000 at
    // rate 10; 20 receives 600 and 21 400; the cycle solves to x20 = 690 / 0.98 and
    // x21 = 400 + 0.2 x20.
    void TwoAccountCycle()
    {
        b.Unit(1, 2.0);
        Xboc(1, 10, 500);
        Account(10);
        Account(20, 50);
        Account(21);
        CostObject(30);
        CostObject(31);
        Assign(10, 20, 60);
        Assign(10, 21, 40);
        Assign(20, 21, 20);
        Assign(20, 30, 80);
        Assign(21, 20, 10);
        Assign(21, 31, 90);
        b.Cycle(1, {20, 21});
        b.BuildIndexes();
    }
    static constexpr double kX20 = 690.0 / 0.98;
    static constexpr double kX21 = 400.0 + 0.2 * kX20;

    // The three-member cycle {40, 41, 42} (each of TDQ 100): 40 (entered 100) assigns 50 to 41
    // with an allocated cost of 5 and 50 to cost object 50 with an allocated cost of 10; 41
    // (entered 200) gives 30 to 42 by a cost element and assigns 70 to 51; 42 (entered 300,
    // disabled by sequence) assigns 25 to 40 and 75 to 52. By hand: x40 = 85, x41 = 247.5,
    // x42 = 374.25.
    void ThreeMemberCycle()
    {
        Account(40, 100);
        Account(41, 200);
        Account(42, 300);
        for (long id : {50, 51, 52})
            CostObject(id);
        Assign(40, 41, 50).SetAllocatedCost(m, 5.0, false);
        Assign(40, 50, 50).SetAllocatedCost(m, 10.0, false);
        Iboc(41, 42, 30);
        Assign(41, 51, 70);
        Assign(42, 40, 25);
        Assign(42, 52, 75);
        b.Cycle(1, {40, 41, 42});
        m.m_setSeqDisabled.insert(42);
        b.BuildIndexes();
    }

    // Slot 30 answers what answer(solution) returns, in place of the module's solve.
    void ScriptSolver(std::function<int(double* solution)> answer)
    {
        host.SetSolver([answer](double, int, int, int, const double*, const int*, const int*,
                                const double*, double* solution, int*, double*) {
            return answer(solution);
        });
    }
    void SolverAnswers(int code)
    {
        ScriptSolver([code](double*) { return code; });
    }

    // One cost pass; final tells whether it is the calculation's last.
    void CostPass(bool final = true)
    {
        CCostFlowAlgorithm pass(m, loader, saver, adaptor, 3134);
        pass.SetFinalPass(final);
        pass.Execute();
    }

    const CAccount& A(long id) const { return m.m_mapAccounts.at(id); }
    // The calculated cost pair of a flow.
    FixVarValue AssignmentCost(long source, long destination) const
    {
        return m.m_mapAssignments.at({source, destination}).UsedCost(m);
    }
    FixVarValue IbocCost(long source, long destination) const
    {
        return m.m_mapIBOCs.at({source, destination}).UsedCost(m);
    }
    // A reciprocal cell (0 when the account has no block).
    double Cell(long id, ESRCRECIP_DIM path, ERECIP_DIM direction) const
    {
        const RecipBlock* block = A(id).GetRecipBlock();
        return block ? (*block)[path][direction] : 0.0;
    }

private:
    template <class Flow>
    static Flow& Calculated(Flow& flow, double fixed, double variable)
    {
        flow.SetDriverQuantityCalculated(FixVarValue(fixed, variable));
        return flow;
    }
};

} // namespace orvik::test

#endif // ORVIK_ENGINE_ALGO_TESTS_COST_FIXTURE_H
