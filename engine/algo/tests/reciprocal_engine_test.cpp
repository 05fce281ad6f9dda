// The reciprocal engine: the compressed matrix it builds (empty columns, entries above and below
// the diagonal, dropped values, flows of 0 and 100 percent, repeated positions), its right-hand
// side with allocated costs and a member disabled by sequence, the solve through the built
// solver module and its failures, the module's load and release per engine, the cost-flow
// results of a cycle and the contribution factors.
#include "engine/algo/reciprocal_engine.h"
#include "engine/algo/tests/cost_fixture.h"
#include "engine/foundation/exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

// ---- the matrix ------------------------------------------------------------------------------------

struct MatrixCase {
    const char* name;
    int n;
    std::vector<std::tuple<int, int, double>> adds;   // (column, row, value), in order
    std::vector<int> starts;
    std::vector<int> rows;
    std::vector<double> values;
};

std::vector<int> Starts(const CCompressedMatrix& m)
{
    return m.ColStart();
}
std::vector<int> Rows(const CCompressedMatrix& m)
{
    return m.RowIndex();
}
std::vector<double> Values(const CCompressedMatrix& m)
{
    return m.A();
}

TEST(CompressedMatrixTest, EveryColumnGetsOneDiagonalAtItsPlaceInRowOrder)
{
    const MatrixCase cases[] = {
        {"nothing added: unit diagonals", 3, {}, {0, 1, 2, 3}, {0, 1, 2}, {1, 1, 1}},
        {"below the diagonal, a column skipped, above the diagonal", 3,
         {{0, 2, -0.5}, {2, 0, -0.25}},
         {0, 2, 3, 5}, {0, 2, 1, 0, 2}, {1, -0.5, 1, -0.25, 1}},
        {"a column whose entries all lie above its diagonal gets it at its end", 3,
         {{1, 0, -0.3}, {2, 1, -0.4}},
         {0, 1, 3, 5}, {0, 0, 1, 1, 2}, {1, -0.3, 1, -0.4, 1}},
        {"entries above and below: the diagonal between them", 3,
         {{1, 0, -0.2}, {1, 2, -0.3}},
         {0, 1, 4, 5}, {0, 0, 1, 2, 2}, {1, -0.2, 1, -0.3, 1}},
        {"an explicit diagonal value replaces the unit", 2,
         {{0, 0, 0.4}, {0, 1, -0.6}},
         {0, 2, 3}, {0, 1, 1}, {0.4, -0.6, 1}},
        {"values within 1e-30 of zero are dropped", 2,
         {{0, 1, 1e-31}, {0, 0, -9e-31}, {1, 0, 0.0}},
         {0, 1, 2}, {0, 1}, {1, 1}},
        {"a value of 1e-30 is kept", 1, {{0, 0, 1e-30}}, {0, 1}, {0}, {1e-30}},
    };
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCompressedMatrix matrix(c.n);
        for (const auto& [column, row, value] : c.adds)
            matrix.Add(column, row, value);
        matrix.Done();
        EXPECT_EQ(Starts(matrix), c.starts);
        EXPECT_EQ(Rows(matrix), c.rows);
        EXPECT_EQ(Values(matrix), c.values);
        EXPECT_EQ(matrix.NumOfRows(), c.n);
        EXPECT_EQ(matrix.size(), c.n);
    }
}

TEST(CompressedMatrixTest, SumsAppendAndTheEmptyMatrix)
{
    CCompressedMatrix matrix(3);
    EXPECT_EQ(matrix.NumOfRows(), 0);   // nothing written yet
    matrix.Add(0, 1, -0.5);
    matrix.Add(1, 0, -0.25);
    matrix.Add(1, 1, 0.75);
    matrix.Add(2, 1, -0.125);
    matrix.Done();
    EXPECT_EQ(matrix.SumCol(0), -0.5);        // the unit diagonal left out
    EXPECT_EQ(matrix.SumCol(1), 0.5);         // a diagonal other than 1 counts
    EXPECT_EQ(matrix.SumCol(7), 0.0);
    EXPECT_EQ(matrix.SumRow(1), -0.5 + 0.75 - 0.125);
    EXPECT_EQ(matrix.SumRow(2), 1.0);
    matrix.DumpRow(1);

    // Append stores as it stands; a skipped column stays empty.
    CCompressedMatrix raw(3);
    raw.Append(0, 2, 5.0);
    raw.Append(2, 0, 6.0);
    raw.Done();
    EXPECT_EQ(Starts(raw), (std::vector<int>{0, 1, 1, 3}));
    EXPECT_EQ(Rows(raw), (std::vector<int>{2, 0, 2}));

    CCompressedMatrix empty(0);
    empty.Done();
    EXPECT_EQ(Starts(empty), (std::vector<int>{0}));
    EXPECT_EQ(empty.NumOfRows(), 0);
}

// ---- the engine ------------------------------------------------------------------------------------

class ReciprocalEngineTest : public CostTest {
protected:
    ~ReciprocalEngineTest() override { EXPECT_EQ(LUDLL::s_pLU, nullptr); }

    const CycleSet& Cycle(long handle) const { return m.m_mapCycles.at(handle); }

    struct Built {
        std::vector<int> starts;
        std::vector<int> rows;
        std::vector<double> values;
        std::vector<double> rhs;
    };
    Built Load(long handle)
    {
        CReciprocalEngine engine(m, Cycle(handle));
        engine.BuildIndexAssociations();
        engine.LoadMatrices();
        const CCompressedMatrix& matrix = engine.Matrix();
        return {Starts(matrix), Rows(matrix), Values(matrix), engine.RightHandSide()};
    }

    // The cycle {1, 2}: 1 leaves by 3 to 9, 2 by 6 to 9 (cost object).
    void Pair(double entered1 = 0.0)
    {
        Account(1, entered1);
        Account(2);
        CostObject(9);
        Assign(1, 9, 3);
        Assign(2, 9, 6);
        b.Cycle(1, {1, 2});
    }
};

TEST_F(ReciprocalEngineTest, AZeroPercentFlowAddsNothingAndAFullSelfFlowKeepsTheUnitDiagonal)
{
    Pair();
    Assign(1, 2, 0);   // 0 %
    Assign(2, 1, 6);   // 50 %
    Account(5, 40);
    Assign(5, 5, 10);  // 100 % to itself
    b.Cycle(2, {5});
    b.BuildIndexes();

    const Built pair = Load(1);
    EXPECT_EQ(pair.starts, (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(pair.rows, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(pair.values, (std::vector<double>{1, -0.5, 1}));

    const Built self = Load(2);
    EXPECT_EQ(self.starts, (std::vector<int>{0, 1}));
    EXPECT_EQ(self.rows, (std::vector<int>{0}));
    EXPECT_EQ(self.values, (std::vector<double>{1}));
    EXPECT_EQ(self.rhs, (std::vector<double>{40}));
}

TEST_F(ReciprocalEngineTest, FlowsOfOnePositionAddUpAndTheDiagonalCountsItsUnitOnce)
{
    // Member 1 (TDQ 10): an assignment and a cost element to 2 (3 and 2), an assignment and a
    // cost element to itself (1 each); member 2 (TDQ 10): 4 to 1.
    Pair();
    Assign(1, 2, 3);
    Iboc(1, 2, 2);
    Assign(1, 1, 1);
    Iboc(1, 1, 1);
    Assign(2, 1, 4);
    b.BuildIndexes();

    const Built built = Load(1);
    EXPECT_EQ(built.starts, (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(built.rows, (std::vector<int>{0, 1, 0, 1}));
    ASSERT_EQ(built.values.size(), 4u);
    EXPECT_CLOSE(built.values[0], 0.8);
    EXPECT_CLOSE(built.values[1], -0.5);
    EXPECT_CLOSE(built.values[2], -0.4);
    EXPECT_EQ(built.values[3], 1.0);
}

class ThreeMemberCycleTest : public ReciprocalEngineTest {
protected:
    ThreeMemberCycleTest() { ThreeMemberCycle(); }
};

TEST_F(ThreeMemberCycleTest, RightSideAndMatrix)
{
    const Built built = Load(1);
    // 40: its primary cost less its allocated cost out (15); 41: plus the allocated cost that
    // reaches it inside the cycle (5); 42, disabled: its primary cost, and only its diagonal.
    EXPECT_EQ(built.rhs, (std::vector<double>{85, 205, 300}));
    EXPECT_EQ(built.starts, (std::vector<int>{0, 2, 4, 5}));
    EXPECT_EQ(built.rows, (std::vector<int>{0, 1, 1, 2, 2}));
    EXPECT_EQ(built.values, (std::vector<double>{1, -0.5, 1, -0.3, 1}));
}

TEST_F(ThreeMemberCycleTest, ReceivedAndGivenCells)
{
    {
        CReciprocalEngine engine(m, Cycle(1));
        engine.CalculateCostFlow();
        ASSERT_EQ(engine.Solution().size(), 3u);
        EXPECT_CLOSE(engine.Solution()[0], 85.0);
        EXPECT_CLOSE(engine.Solution()[1], 247.5);
        EXPECT_CLOSE(engine.Solution()[2], 374.25);
    }
    struct Cells {
        long id;
        double receivedA, givenA, receivedB, givenB;
    };
    const Cells expected[] = {
        // R = x - P + allocated out: 0; given by assignment 50 % of x.
        {40, 0.0, 42.5, 0.0, 0.0},
        // R = 47.5, all by assignment; gives 30 % of x by the cost element.
        {41, 47.5, 0.0, 0.0, 74.25},
        // R = 74.25, 30 % of it through the cost element from 41; gives 25 % of x.
        {42, 74.25 - 22.275, 93.5625, 22.275, 0.0},
    };
    for (const Cells& e : expected) {
        SCOPED_TRACE(e.id);
        EXPECT_CLOSE(Cell(e.id, eRecipAssigned, eRecipReceived), e.receivedA);
        EXPECT_CLOSE(Cell(e.id, eRecipAssigned, eRecipGiven), e.givenA);
        EXPECT_CLOSE(Cell(e.id, eRecipBOC, eRecipReceived), e.receivedB);
        EXPECT_CLOSE(Cell(e.id, eRecipBOC, eRecipGiven), e.givenB);
    }
    EXPECT_TRUE(Posted().empty());
}

TEST_F(ReciprocalEngineTest, TwoAccountCycleSolvesAndSplitsReceivedAndGiven)
{
    TwoAccountCycle();
    // What the resource passes on, as the cost pass would have added it.
    m.m_mapAccounts.at(20).AddMeasure(eSrcAssigned, 600);
    m.m_mapAccounts.at(21).AddMeasure(eSrcAssigned, 400);
    {
        CReciprocalEngine engine(m, Cycle(1));
        engine.CalculateCostFlow();
        EXPECT_CLOSE(engine.Solution()[0], kX20);
        EXPECT_CLOSE(engine.Solution()[1], kX21);
        EXPECT_EQ(engine.RightHandSide(), (std::vector<double>{650, 400}));
    }
    EXPECT_CLOSE(Cell(20, eRecipAssigned, eRecipReceived), kX20 - 650);
    EXPECT_CLOSE(Cell(20, eRecipAssigned, eRecipGiven), 0.2 * kX20);
    EXPECT_CLOSE(Cell(21, eRecipAssigned, eRecipReceived), kX21 - 400);
    EXPECT_CLOSE(Cell(21, eRecipAssigned, eRecipGiven), 0.1 * kX21);
    EXPECT_EQ(Cell(20, eRecipBOC, eRecipReceived), 0.0);
    EXPECT_EQ(Cell(21, eRecipBOC, eRecipGiven), 0.0);
}

TEST_F(ReciprocalEngineTest, ASelfCycleCirculatesItsPrimaryCostWithoutReadingTheSolution)
{
    Account(5, 40);
    Assign(5, 5, 10);
    Account(6, 70);
    Iboc(6, 6, 10);
    b.Cycle(1, {5});
    b.Cycle(2, {6});
    b.BuildIndexes();
    ScriptSolver([](double* solution) {
        solution[0] = 999;
        return 0;
    });
    for (long handle : {1, 2}) {
        CReciprocalEngine engine(m, Cycle(handle));
        engine.CalculateCostFlow();
    }
    EXPECT_EQ(Cell(5, eRecipAssigned, eRecipReceived), 40.0);
    EXPECT_EQ(Cell(5, eRecipAssigned, eRecipGiven), 40.0);
    EXPECT_EQ(Cell(5, eRecipBOC, eRecipReceived), 0.0);
    // Without an outgoing assignment the cost goes round through the cost-element cells.
    EXPECT_EQ(Cell(6, eRecipBOC, eRecipReceived), 70.0);
    EXPECT_EQ(Cell(6, eRecipBOC, eRecipGiven), 70.0);
    EXPECT_EQ(Cell(6, eRecipAssigned, eRecipGiven), 0.0);
}

// ---- the solver module -----------------------------------------------------------------------------

TEST_F(ReciprocalEngineTest, EachEngineLoadsTheModuleAtItsFirstSolveAndReleasesItWhenDestroyed)
{
    Pair(10);
    Assign(1, 2, 3);
    Assign(2, 1, 4);
    Account(3, 5);
    Assign(3, 2, 1);   // a second source: 2 receives from outside
    b.BuildIndexes();
    std::map<AccountPair, double> factors;
    {
        CReciprocalEngine engine(m, Cycle(1));
        engine.CalcContributionFactors(factors);
        EXPECT_EQ(host.SolverSolves(), 2);
        EXPECT_EQ(host.Calls(28), 1);
        EXPECT_EQ(host.Calls(29), 0);
        ASSERT_NE(LUDLL::s_pLU, nullptr);
        EXPECT_EQ(LUDLL::s_pLU->loaded, 1);
    }
    EXPECT_EQ(host.Calls(29), 1);
    EXPECT_EQ(host.SolverReleases(), 1);
    EXPECT_EQ(LUDLL::s_pLU, nullptr);
    {
        CReciprocalEngine engine(m, Cycle(1));
        engine.CalcContributionFactors(factors);
    }
    EXPECT_EQ(host.Calls(28), 2);
    EXPECT_EQ(host.Calls(29), 2);

    // An engine that never solves touches neither slot.
    { CReciprocalEngine engine(m, Cycle(1)); }
    EXPECT_EQ(host.Calls(28), 2);
    EXPECT_EQ(host.Calls(29), 2);
}

TEST_F(ReciprocalEngineTest, ASolverThatCannotBeHadIsFatal)
{
    Pair(10);
    Assign(1, 2, 3);
    Assign(2, 1, 4);
    b.BuildIndexes();
    struct Case {
        const char* name;
        bool loadable;
        int answer;   // what a loaded solver answers
        bool logLine;
    };
    const Case cases[] = {
        {"the module cannot be loaded", false, 0, false},
        {"the host has no module loaded", true, -99, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        summary.Messages().clear();
        host.ClearRecords();
        host.SetSolverLoadable(c.loadable);
        SolverAnswers(c.answer);
        CReciprocalEngine engine(m, Cycle(1));
        try {
            engine.CalculateCostFlow();
            FAIL() << "no exception";
        } catch (const CZELTProcException& e) {
            EXPECT_EQ(e.Error(), 3181);
        }
        EXPECT_EQ(Posted(), (std::vector<std::string>{"3267 3"}));
        const std::vector<std::string> log = host.LogTexts(7);
        EXPECT_EQ(log.size(), c.logLine ? 1u : 0u);
        if (c.logLine && !log.empty()) {
            EXPECT_EQ(log[0], "allocore module loaded Simultaneous equation solver module.But "
                              "Vek module has it not loaded.");
        }
        EXPECT_EQ(A(1).GetRecipBlock(), nullptr);
    }
}

TEST_F(ReciprocalEngineTest, AnyOtherSolverFailureReportsTheCycleAndLeavesZeros)
{
    Pair(10);
    Assign(1, 2, 3);
    Assign(2, 1, 4);
    b.Cycle(7, {30, 31});   // a cycle of a lower handle does not change the one reported
    b.BuildIndexes();
    SolverAnswers(2);
    CReciprocalEngine engine(m, Cycle(1));
    engine.CalculateCostFlow();
    EXPECT_EQ(Posted(), (std::vector<std::string>{"3016 2 61 1"}));
    EXPECT_EQ(engine.Solution(), (std::vector<double>{0, 0}));
    // The results are written from the zeros: each member receives minus its primary cost.
    EXPECT_EQ(Cell(1, eRecipAssigned, eRecipReceived), -10.0);
}

TEST_F(ReciprocalEngineTest, TheSolutionStartsAtZerosForEverySolve)
{
    // Sources 1 (entered cost) and 3 (an outside flow into 2); the solver solves for the first
    // source and fails for the second, which keeps no value of the first.
    Pair(10);
    Assign(1, 2, 3);
    Assign(2, 1, 4);
    Account(3, 5);
    Assign(3, 2, 1);
    b.BuildIndexes();
    int solves = 0;
    ScriptSolver([&solves](double* solution) {
        if (++solves > 1)
            return 3;
        solution[0] = 0.7;
        solution[1] = 0.6;
        return 0;
    });
    std::map<AccountPair, double> factors;
    {
        CReciprocalEngine engine(m, Cycle(1));
        engine.CalcContributionFactors(factors);
    }
    EXPECT_EQ(factors, (std::map<AccountPair, double>{
                           {{1, 1}, 0.7}, {{1, 2}, 0.6}, {{2, 1}, 0.0}, {{2, 2}, 0.0}}));
    EXPECT_EQ(Posted(), (std::vector<std::string>{"3016 2 61 1"}));
}

// ---- contribution factors --------------------------------------------------------------------------

TEST_F(ReciprocalEngineTest, FactorsOfEachSourceAtEachSink)
{
    TwoAccountCycle();
    std::map<AccountPair, double> factors;
    {
        CReciprocalEngine engine(m, Cycle(1));
        engine.CalcContributionFactors(factors);
    }
    // One unit entering at 20: x20 = 1 / 0.98 and x21 = 0.2 x20; entering at 21:
    // x21 = 1 / 0.98 and x20 = 0.1 x21.
    ASSERT_EQ(factors.size(), 4u);
    EXPECT_CLOSE(factors.at({20, 20}), 1 / 0.98);
    EXPECT_CLOSE(factors.at({20, 21}), 0.2 / 0.98);
    EXPECT_CLOSE(factors.at({21, 20}), 0.1 / 0.98);
    EXPECT_CLOSE(factors.at({21, 21}), 1 / 0.98);
    EXPECT_EQ(host.SolverSolves(), 2);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(ReciprocalEngineTest, ACycleWithoutSinkGivesNoFactors)
{
    // 1 and 2 pass everything to each other; the cycle has no way out.
    Account(1);
    Account(2);
    Assign(1, 2, 5);
    Assign(2, 1, 5);
    b.Cycle(1, {1, 2});
    b.BuildIndexes();
    std::map<AccountPair, double> factors;
    {
        CReciprocalEngine engine(m, Cycle(1));
        engine.CalcContributionFactors(factors);   // no cost: no message, nothing solved
    }
    EXPECT_TRUE(Posted().empty());
    m.m_mapAccounts.at(2).SetMeasure(eSrcEntered, 1.0);
    {
        CReciprocalEngine engine(m, Cycle(1));
        engine.CalcContributionFactors(factors);
    }
    EXPECT_EQ(Posted(), (std::vector<std::string>{"3016 2 61 1"}));
    EXPECT_TRUE(factors.empty());
    EXPECT_EQ(host.SolverSolves(), 0);
}

// ---- the size limit --------------------------------------------------------------------------------

class LargeCycleTest : public ReciprocalEngineTest {
protected:
    // A ring of n accounts, each passing half of its quantity to the next and half to cost
    // object 1; account 2 has entered cost 1000.
    void Ring(long n)
    {
        CostObject(1);
        CycleSet& cycle = b.Cycle(1, {});
        for (long i = 0; i < n; ++i) {
            const long id = 2 + i;
            Account(id, id == 2 ? 1000 : 0);
            Assign(id, i + 1 == n ? 2 : id + 1, 1);
            Assign(id, 1, 1);
            cycle.insert(id);
        }
        m.m_mapItemCycle.clear();
        b.BuildIndexes();
    }
};

TEST_F(LargeCycleTest, CostFlowStopsAbove2000Accounts)
{
    Ring(2001);
    {
        CReciprocalEngine engine(m, Cycle(1));
        engine.CalculateCostFlow();
    }
    EXPECT_EQ(Posted(), (std::vector<std::string>{"3017 3"}));
    EXPECT_EQ(host.Calls(28), 0);
    EXPECT_EQ(A(2).GetRecipBlock(), nullptr);

    // Contribution factors know no limit.
    std::map<AccountPair, double> factors;
    {
        CReciprocalEngine engine(m, Cycle(1));
        engine.CalcContributionFactors(factors);
    }
    EXPECT_EQ(host.SolverSolves(), 1);
    EXPECT_EQ(factors.size(), 2001u);
    EXPECT_CLOSE(factors.at({2, 2}), 1.0 / (1.0 - std::pow(0.5, 2001)));
}

TEST_F(LargeCycleTest, CostFlowSolves2000Accounts)
{
    Ring(2000);
    {
        CReciprocalEngine engine(m, Cycle(1));
        engine.CalculateCostFlow();
    }
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(host.SolverSolves(), 1);
    // x2 = 1000 / (1 - 0.5^2000) = 1000; 3 receives half of it, and so on round the ring.
    EXPECT_CLOSE(Cell(3, eRecipAssigned, eRecipReceived), 500.0);
    EXPECT_CLOSE(Cell(2, eRecipAssigned, eRecipGiven), 500.0);
}

} // namespace
} // namespace orvik::test
