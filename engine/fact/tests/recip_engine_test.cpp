// The compressed-column matrix, the cycle solver's systems and its dealings with the host's
// equation solver.
#include "engine/fact/model/recip_engine.h"

#include "engine/fact/model/model.h"
#include "engine/fact/tests/reduce_fixture.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/value_conversions.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace zeltMSCV2;
using zeltMSCV2::acct; // not the C library's acct()
using orvik::test::ReduceTest;
namespace slot = orvik::test::slot;

struct Layout {
    std::vector<int> starts;
    std::vector<int> rows;
    std::vector<double> values;
};

// Compares the three arrays and tags every failure with the case name, so one failing case in a
// loop can be told from the others.
void ExpectLayout(const CCompressedMatrix& m, const Layout& expected, const char* name)
{
    EXPECT_EQ(m.ColStart(), expected.starts) << name;
    EXPECT_EQ(m.RowIndex(), expected.rows) << name;
    EXPECT_EQ(m.A(), expected.values) << name;
}

// Each column lists its rows in ascending order, with the diagonal at its own row position. A
// missing diagonal is stored as 1.0, and a given diagonal takes its place. Column 0 of the first
// case holds rows 0 and 1 with values 1 and -1.
TEST(FactCompressedMatrix, Layouts)
{
    struct Entry {
        int col, row;
        double v;
    };
    struct Case {
        const char* name;
        int n;
        std::vector<Entry> entries;
        Layout layout;
    };
    const Case cases[] = {
        {"two accounts passing cost around", 2, {{0, 1, -1.0}, {1, 0, -0.2}}, {{0, 2, 4}, {0, 1, 0, 1}, {1, -1, -0.2, 1}}},
        {"an explicit diagonal", 2, {{0, 0, 0.9}, {0, 1, -0.1}}, {{0, 2, 3}, {0, 1, 1}, {0.9, -0.1, 1}}},
        {"zero values are never stored", 2, {{0, 1, 0.0}, {1, 0, 0.0}}, {{0, 1, 2}, {0, 1}, {1, 1}}},
        {"skipped columns hold their diagonal", 4, {{2, 0, -0.5}},
         {{0, 1, 2, 4, 5}, {0, 1, 0, 2, 3}, {1, 1, -0.5, 1, 1}}},
        {"rows above and below the diagonal", 3, {{1, 0, -0.3}, {1, 2, -0.4}},
         {{0, 1, 4, 5}, {0, 0, 1, 2, 2}, {1, -0.3, 1, -0.4, 1}}},
        {"the last column without its diagonal", 3, {{2, 0, -0.5}}, {{0, 1, 2, 4}, {0, 1, 0, 2}, {1, 1, -0.5, 1}}},
        {"a position given twice is stored twice", 2, {{0, 1, -0.2}, {0, 1, -0.3}},
         {{0, 3, 4}, {0, 1, 1, 1}, {1, -0.2, -0.3, 1}}},
        {"an empty matrix of one", 1, {}, {{0, 1}, {0}, {1}}},
    };
    // Entries go in through Add, and the layout is read only after Done. Each case runs on a fresh
    // matrix.
    for (const Case& c : cases) {
        CCompressedMatrix m(c.n);
        for (const Entry& e : c.entries)
            m.Add(e.col, e.row, e.v);
        m.Done();
        ExpectLayout(m, c.layout, c.name);
        EXPECT_EQ(m.NumOfRows(), c.n) << c.name;
        EXPECT_EQ(m.size(), c.n) << c.name;
    }

    // A matrix of size zero reports its row count before Done, and after Done it holds just the
    // one closing start of 0.
    CCompressedMatrix none(0);
    EXPECT_EQ(none.NumOfRows(), 0);
    none.Done();
    EXPECT_EQ(none.ColStart(), std::vector<int>{0});

    CCompressedMatrix sums(3);
    sums.Add(0, 1, -0.25);
    sums.Add(1, 1, 0.5);
    sums.Add(1, 2, -0.5);
    sums.Done();
    EXPECT_EQ(sums.SumCol(0), -0.25); // the diagonal 1.0 left out
    EXPECT_EQ(sums.SumCol(1), 0.0);   // 0.5 - 0.5: a diagonal other than 1.0 counts
    // Row 1 holds -0.25 from column 0 and the diagonal 0.5, which gives 0.25. Row 2 holds -0.5
    // from column 1 and column 2's default diagonal 1.0, which gives 0.5, so row sums do take in a
    // default diagonal.
    EXPECT_EQ(sums.SumRow(1), 0.25);
    EXPECT_EQ(sums.SumRow(2), 0.5);
}

using FactCycleSolver = ReduceTest;

TEST_F(FactCycleSolver, TheTwoAccountExample)
{
    // A passes all its cost to B, B 20 % back to A and the rest out; cost enters at A.
    acct* a = f.b.Account(1, 125);
    acct* b = f.b.Account(2, 125);
    acct* x = f.b.Account(3, 100);
    f.b.Entered(a, 100);
    f.b.Assign(a, b, 125);
    f.b.Assign(b, a, 25);
    f.b.Assign(b, x, 100);
    f.b.Close();
    f.b.Cycle({a, b});

    cycle::contrib_map factors;
    CReciprocalEngineMSCV2 engine(f.m, *cmd, f.m.cycles().cycles().at(1), 1);
    engine.CalcContributionFactors(factors, nullptr);
    ExpectLayout(engine.matrix(), {{0, 2, 4}, {0, 1, 0, 1}, {1, -1, -0.2, 1}}, "A and B");
    ASSERT_EQ(factors.size(), 1u);
    EXPECT_TRUE(is_close(factors.at(AcctPair(a, b)), 1.25, 8));
}

// a's self-loop of 12.5 out of 100 makes its diagonal 1 - 0.125 = 0.875. The two 25 edges from a
// to b add to a single -0.5, and c's zero edge to a is not stored, so column 2 holds only its
// diagonal.
TEST_F(FactCycleSolver, MatricesOfCycles)
{
    // Self-loop, parallel edges into one destination, and an exit with no edge back: one
    // diagonal per column, shares of parallel edges added.
    acct* a = f.b.Account(1, 100);
    acct* b = f.b.Account(2, 100);
    acct* c = f.b.Account(3, 50);
    f.b.Assign(a, a, 12.5);
    f.b.Assign(a, b, 25);
    f.b.Assign(a, b, 25);
    f.b.Assign(b, c, 50);
    f.b.Assign(b, a, 25);
    f.b.Assign(c, a, 0);
    f.b.Cycle({a, b, c});
    CReciprocalEngineMSCV2 engine(f.m, *cmd, f.m.cycles().cycles().at(1), 1);
    // The index associations are built before the matrices are loaded, since LoadMatrices is
    // called only after them here.
    engine.BuildIndexAssociations();
    engine.LoadMatrices();
    ExpectLayout(engine.matrix(), {{0, 2, 5, 6}, {0, 1, 0, 1, 2, 2}, {0.875, -0.5, -0.25, 1, -0.5, 1}}, "three");
}

TEST_F(FactCycleSolver, HostCodes)
{
    struct Case {
        const char* name;
        bool loadable;
        std::function<int(int call, double* solution)> solver; // null: the solver module
        bool throws;
        std::vector<std::string> reports;
        std::vector<double> factors; // (a, b) and (x, b) after the run
        bool lost = false;           // the engine logs the host's loss of its solver
    };
    // With a unit entry at a: x_b = x_a and x_a = 1 + 0.5 x_b, so x_b = 2. With a unit entry at x:
    // x_b = 1 + 0.5 x_b, which is also 2. That is where the expected factors of 2.0 come from.
    const Case cases[] = {
        {"solved", true, nullptr, false, {}, {2.0, 2.0}},
        {"no package", false, nullptr, true, {"3/3267:"}, {}},
        {"the host lost its solver", true, [](int, double*) { return -99; }, true, {"3/3267:"}, {}, true},
        {"the second entry's system is not solved: its factors are 0", true,
         [](int call, double* solution) {
             // Writes 7.0 into all three unknowns of the system. Only the first call reports
             // success, so (a, b) takes b's 7.0 and (x, b) stays 0.
             solution[0] = solution[1] = solution[2] = 7.0;
             return call == 1 ? 0 : 5;
         },
         false, {"2/3269: Cycle 1"}, {7.0, 0.0}},
    };
    for (const Case& c : cases) {
        host.SetSolverLoadable(c.loadable);
        int calls = 0;
        // The counter is shared by the calls of one case, so call 1 is the first entry's system.
        if (c.solver)
            host.SetSolver([&c, &calls](double, int, int, int, const double*, const int*, const int*, const double*,
                                        double* solution, int*, double*) { return c.solver(++calls, solution); });
        else
            host.SetSolver(nullptr);
        // A new request and a new model for each case keep earlier reports, factors and cycles out
        // of this one.
        Start(orvik::test::TestFact());
        orvik::test::FreshModel g;
        // a and x enter a cycle {a, x, b}: a and x pass all to b, b half to a and half out.
        acct* a = g.b.Account(1, 40);
        acct* x = g.b.Account(2, 20);
        acct* b = g.b.Account(3, 60);
        acct* out = g.b.Account(4, 30);
        g.b.Entered(a, 10);
        g.b.Entered(x, 20);
        g.b.Assign(a, b, 40);
        g.b.Assign(x, b, 20);
        g.b.Assign(b, a, 30);
        g.b.Assign(b, out, 30);
        g.b.Close();
        g.b.Cycle({a, x, b});
        // Baselines taken before solving, so the checks below count only this case's unloads and
        // log lines.
        const int before = host.Calls(slot::UnLoadSimulEqnPackage);
        const size_t logged = host.LogTexts(slot::LogText).size();
        bool threw = false;
        try {
            g.m.cycles().solve_cycles(*cmd);
        } catch (const CZELTProcException& e) {
            threw = true;
            EXPECT_EQ(e.Error(), 3181) << c.name;
        }
        EXPECT_EQ(threw, c.throws) << c.name;
        EXPECT_EQ(Reports(), c.reports) << c.name;
        // The solver pointer is cleared and the package unloaded exactly once, whether the run
        // succeeded, threw 3181 or gave up on one entry.
        EXPECT_FALSE(LUDLL::s_pLU) << c.name;
        const std::vector<std::string> lost = {
            "allocore module loaded Simultaneous equation solver module.But Vek module has it not loaded."};
        const std::vector<std::string> texts = host.LogTexts(slot::LogText);
        EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(logged), texts.end()),
                  c.lost ? lost : std::vector<std::string>{})
            << c.name;
        EXPECT_EQ(host.Calls(slot::UnLoadSimulEqnPackage) - before, 1) << c.name;
        if (!c.factors.empty()) {
            EXPECT_TRUE(is_close(g.m.cycles().contrib_pct().at(AcctPair(a, b)), c.factors[0], 8)) << c.name;
            EXPECT_EQ(g.m.cycles().contrib_pct().at(AcctPair(x, b)), c.factors[1]) << c.name;
        }
    }
}

// Three separate cycles of two accounts each. Each cycle has one entered account and an exit to
// its third account.
TEST_F(FactCycleSolver, PackageLoadedAndReleasedPerCycle)
{
    for (int k = 0; k < 3; ++k) {
        acct* a = f.b.Account(10 * k + 1, 20);
        acct* b = f.b.Account(10 * k + 2, 20);
        f.b.Entered(a, 10);
        f.b.Assign(a, b, 20);
        f.b.Assign(b, a, 10);
        f.b.Assign(b, f.b.Account(10 * k + 3, 10), 10);
        f.b.Cycle({a, b});
    }
    f.b.Close();
    f.m.cycles().solve_cycles(*cmd);
    // The package is loaded and unloaded once per cycle, not once per run, and each cycle gets one
    // solve and stores one factor.
    EXPECT_EQ(host.Calls(slot::LoadSimulEqnPackage), 3);
    EXPECT_EQ(host.Calls(slot::UnLoadSimulEqnPackage), 3);
    EXPECT_EQ(host.SolverLoads(), 3);
    EXPECT_EQ(host.SolverReleases(), 3);
    EXPECT_EQ(host.SolverSolves(), 3);
    EXPECT_EQ(f.m.cycles().contrib_pct().size(), 3u);
}

TEST_F(FactCycleSolver, CyclesWithoutExit)
{
    // Entered cost and no exit: 3269 once, no factors, no solve. No entered cost and no exit:
    // no message; each entry is still solved, without factors to store.
    for (bool entered : {true, false}) {
        Start(orvik::test::TestFact());
        orvik::test::FreshModel g;
        acct* a = g.b.Account(1, 10);
        acct* b = g.b.Account(2, 20);
        acct* c = g.b.Account(3, 0);
        // c's zero-cost edge into a gives the cycle an account that is reached from outside even
        // when nothing is entered. a and b only pass to each other, so the cycle has no exit.
        g.b.Entered(c, 0);
        g.b.Assign(c, a, 0);
        if (entered)
            g.b.Entered(a, 10);
        g.b.Assign(a, b, 10);
        g.b.Assign(b, a, 10);
        g.b.Cycle({a, b});
        const int solves = host.Calls(slot::SimulEqnSolve);
        g.m.cycles().solve_cycles(*cmd);
        EXPECT_TRUE(g.m.cycles().contrib_pct().empty());
        EXPECT_EQ(Reports(), entered ? std::vector<std::string>{"2/3269: Cycle 1"} : std::vector<std::string>{});
        // The count of solves is taken as a difference, because the host's counters carry over
        // from earlier loop passes.
        EXPECT_EQ(host.Calls(slot::SimulEqnSolve) - solves, entered ? 0 : 1);
    }
}

TEST_F(FactCycleSolver, CostFlowLimit)
{
    // The stub solver always reports success, so the only thing that can stop a solve here is the
    // size limit.
    host.SetSolver([](double, int, int, int, const double*, const int*, const int*, const double*, double*, int*,
                      double*) { return 0; });
    // Tries a ring exactly at the limit and one account over it.
    for (int n : {CReciprocalEngineMSCV2::kCycleLimit, CReciprocalEngineMSCV2::kCycleLimit + 1}) {
        Start(orvik::test::TestFact());
        orvik::test::FreshModel g;
        acct_set ring;
        std::vector<acct*> accts;
        for (int i = 0; i < n; ++i)
            accts.push_back(g.b.Account(i + 1, 1));
        for (int i = 0; i < n; ++i)
            g.b.Assign(accts[static_cast<size_t>(i)], accts[static_cast<size_t>((i + 1) % n)], 1);
        ring.insert(accts.begin(), accts.end());
        g.m.cycles().add_cycle(ring);
        const int solves = host.Calls(slot::SimulEqnSolve);
        CReciprocalEngineMSCV2 engine(g.m, *cmd, ring, 1);
        engine.CalculateCostFlow();
        // Only the ring over the limit is refused: it reports 3273 and never reaches the solver.
        const bool refused = n > CReciprocalEngineMSCV2::kCycleLimit;
        EXPECT_EQ(Reports(), refused ? std::vector<std::string>{"3/3273:"} : std::vector<std::string>{}) << n;
        EXPECT_EQ(host.Calls(slot::SimulEqnSolve) - solves, refused ? 0 : 1) << n;
    }
}

} // namespace
