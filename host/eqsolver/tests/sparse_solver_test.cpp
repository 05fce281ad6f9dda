// The solver core: cleaning, both paths, the kept matrix and the result codes.
#include "abi/eqsolver.h"
#include "host/eqsolver/csc_matrix.h"
#include "host/eqsolver/sparse_solver.h"

#include <SuiteSparse_config.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace orvik::eqsolver {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::Pointwise;

// Residual bound handed to every call that does not pass its own; the tests also check the
// reported residual against it.
constexpr double kTolerance = 1e-12;
constexpr int kIterations = 1000;
// A value no solution here takes: finding it in x or in the residual after a call shows the solver
// wrote nothing there.
constexpr double kUntouched = -7.0;

using Column = std::vector<std::pair<int, double>>;   // (row, value) as handed over

// Compressed sparse column form: column j's entries sit at positions starts[j] up to starts[j+1],
// so starts holds one more entry than there are columns and begins at 0.
struct Matrix {
    std::vector<int> starts{0};
    std::vector<int> rows;
    std::vector<double> values;

    // The tests pass this one count as both the row count and the column count, so every matrix
    // built here is square.
    int n() const { return static_cast<int>(starts.size()) - 1; }
};

// Concatenates the columns exactly as given, with no sorting or merging, so tests can hand over
// reversed rows, repeated positions and explicit zeros. Example: {{(0,1),(1,-1)},{(0,-0.2),(1,1)}}
// gives starts {0,2,4}, rows {0,1,0,1}, values {1,-1,-0.2,1}.
Matrix Columns(const std::vector<Column>& columns)
{
    Matrix m;
    for (const Column& column : columns) {
        for (const auto& [row, value] : column) {
            m.rows.push_back(row);
            m.values.push_back(value);
        }
        // Pushed after each column's entries, so the next column starts at the entry count so far;
        // an empty column repeats the previous start.
        m.starts.push_back(static_cast<int>(m.rows.size()));
    }
    return m;
}

// A cycle of n accounts: each passes 90 % of its cost on, to the next account and to a few
// others at random; the matrix is I minus the shares.
Matrix RandomCycle(int n, unsigned seed)
{
    // A fixed seed gives the same matrix on every run, so solutions can be compared across
    // solvers.
    std::mt19937 random(seed);
    std::vector<Column> columns;
    for (int j = 0; j < n; ++j) {
        // The next account always receives a share, so every account lies on one cycle through all
        // n.
        std::vector<int> to{(j + 1) % n};
        // The three random targets may repeat each other, the next account or j itself.
        for (int k = 0; k < 3; ++k)
            to.push_back(static_cast<int>(random() % static_cast<unsigned>(n)));
        // Sorting, dropping repeats and then dropping j leaves distinct targets other than j.
        // Example with n = 4, j = 3: {0} plus 2, 0, 3 sorts to {0,0,2,3}, becomes {0,2,3}, then
        // {0,2}, and each gets -0.45.
        std::sort(to.begin(), to.end());
        to.erase(std::unique(to.begin(), to.end()), to.end());
        to.erase(std::remove(to.begin(), to.end(), j), to.end());
        Column column{{j, 1.0}};
        for (int i : to)
            column.emplace_back(i, -0.9 / static_cast<double>(to.size()));
        // Pairs sort by row, which puts the diagonal among the shares in row order.
        std::sort(column.begin(), column.end());
        columns.push_back(column);
    }
    return Columns(columns);
}

// Right-hand side with a single 1.0 at index at, which picks out one column of the inverse.
std::vector<double> Unit(int n, int at)
{
    std::vector<double> b(static_cast<size_t>(n), 0.0);
    b[static_cast<size_t>(at)] = 1.0;
    return b;
}

// Defaults of -1 and kUntouched let a test see which outputs a call left unwritten.
struct Outcome {
    int rc = 0;
    std::vector<double> x;
    int iterations = -1;
    double residual = kUntouched;
};

// Fills x with kUntouched before the call, so a failed solve is seen as an unchanged x. Tolerance
// comes before the iteration limit in the solver's argument order.
Outcome Solve(SparseSolver& solver, const Matrix& a, const std::vector<double>& b,
              int iterations = kIterations, double tolerance = kTolerance)
{
    Outcome out;
    out.x.assign(b.size(), kUntouched);
    out.rc = solver.Solve(tolerance, iterations, a.n(), a.n(), a.values.data(), a.rows.data(),
                          a.starts.data(), b.data(), out.x.data(), &out.iterations,
                          &out.residual);
    return out;
}

// The two-account cycle: A passes all of its cost to B, B passes 20 % back to A.
const Matrix kTwoAccounts = Columns({{{0, 1.0}, {1, -1.0}}, {{0, -0.2}, {1, 1.0}}});

// x0 - 0.2 x1 = 1 and x1 - x0 = 0 give x0 = x1 and 0.8 x0 = 1, so both are 1.25. The direct path
// reports zero iterations.
TEST(SparseSolver, SolvesTheTwoAccountCycle)
{
    SparseSolver solver;
    const Outcome out = Solve(solver, kTwoAccounts, {1.0, 0.0});
    ASSERT_EQ(out.rc, EQSOLVER_SOLVED);
    EXPECT_THAT(out.x, Pointwise(DoubleNear(1e-14), {1.25, 1.25}));
    EXPECT_EQ(out.iterations, 0);
    EXPECT_LE(out.residual, kTolerance);
    EXPECT_EQ(solver.KeptMethod(), Method::Direct);
}

TEST(SparseSolver, TakesAnyValidFormOfTheSameMatrix)
{
    struct Case {
        std::string name;
        Matrix a;
        int n = 2;
    };
    const std::vector<Case> cases = {
        {"rows in reverse order", Columns({{{1, -1.0}, {0, 1.0}}, {{1, 1.0}, {0, -0.2}}})},
        {"a diagonal given twice", Columns({{{0, 0.25}, {1, -1.0}, {0, 0.75}}, {{0, -0.2}, {1, 1.0}}})},
        {"an off-diagonal given twice",
         Columns({{{0, 1.0}, {1, -1.0}}, {{1, 1.0}, {0, -0.15}, {0, -0.05}}})},
        {"an explicit zero", Columns({{{0, 1.0}, {1, -1.0}}, {{0, -0.2}, {1, 1.0}, {1, 0.0}}})},
    };
    for (const Case& c : cases) {
        SparseSolver solver;
        const Outcome out = Solve(solver, c.a, {1.0, 0.0});
        ASSERT_EQ(out.rc, EQSOLVER_SOLVED) << c.name;
        EXPECT_THAT(out.x, Pointwise(DoubleNear(1e-14), {1.25, 1.25})) << c.name;
    }
}

TEST(SparseSolver, SolvesASingleUnknown)
{
    SparseSolver solver;
    // 0.5 x = 3 gives x = 6. One solver is reused for a second, different matrix.
    EXPECT_THAT(Solve(solver, Columns({{{0, 0.5}}}), {3.0}).x, ElementsAre(6.0));
    // A column given as two entries of one position: 0.9 in all.
    EXPECT_THAT(Solve(solver, Columns({{{0, 1.0}, {0, -0.1}}}), {0.9}).x,
                ElementsAre(DoubleNear(1.0, 1e-15)));
}

// Both the default limits and limits of zero, which force the iterative path, must return exact
// zeros.
TEST(SparseSolver, AZeroRightHandSideGivesZero)
{
    const Matrix a = RandomCycle(30, 1);
    for (const Limits limits : {Limits{}, Limits{0.0, 0.0}}) {
        SparseSolver s(limits);
        const Outcome out = Solve(s, a, std::vector<double>(30, 0.0));
        ASSERT_EQ(out.rc, EQSOLVER_SOLVED);
        EXPECT_THAT(out.x, ::testing::Each(0.0));
    }
}

// Each case is expected to return the singular code without writing x, and to answer the same way
// for a second right-hand side with no new preparation.
TEST(SparseSolver, SingularMatricesGetTheSingularCodeAndLeaveTheSolution)
{
    const double third = 1.0 / 3.0;
    struct Case {
        std::string name;
        Matrix a;
    };
    const std::vector<Case> cases = {
        // Two accounts passing all of their cost to each other.
        {"exactly singular", Columns({{{0, 1.0}, {1, -1.0}}, {{0, -1.0}, {1, 1.0}}})},
        // Three accounts keeping all cost in the cycle in thirds: pivots of rounding size.
        {"singular in rounding",
         Columns({{{0, 1.0 - third}, {1, -third}, {2, -third}},
                  {{0, -third}, {1, 1.0 - third}, {2, -third}},
                  {{0, -third}, {1, -third}, {2, 1.0 - third}}})},
        {"an empty column", Columns({{{0, 1.0}, {1, -0.5}}, {}})},
        {"a zero matrix", Columns({{{0, 0.0}}, {{1, 0.0}}})},
    };
    for (const Case& c : cases) {
        SparseSolver solver;
        // Unit(n, 0), then Unit(n, 1) below: two different right-hand sides for the same matrix.
        const Outcome out = Solve(solver, c.a, Unit(c.a.n(), 0));
        EXPECT_EQ(out.rc, EQSOLVER_SINGULAR) << c.name;
        EXPECT_THAT(out.x, ::testing::Each(kUntouched)) << c.name;
        // The verdict is kept: the next right-hand side costs no new factorisation.
        EXPECT_EQ(Solve(solver, c.a, Unit(c.a.n(), 1)).rc, EQSOLVER_SINGULAR) << c.name;
        EXPECT_EQ(solver.Preparations(), 1) << c.name;
    }
}

// Every case starts from the valid two-account matrix and changes one thing, so the refusal can
// come only from that change.
TEST(SparseSolver, InvalidInputIsRefusedWithoutTouchingTheSolution)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        int rows = 2;
        int columns = 2;
        std::vector<int> starts{0, 2, 4};
        std::vector<int> rowIndexes{0, 1, 0, 1};
        std::vector<double> values{1.0, -1.0, -0.2, 1.0};
        std::vector<double> rhs{1.0, 0.0};
        bool nullValues = false, nullRows = false, nullStarts = false, nullRhs = false;
    };
    std::vector<Case> cases;
    // Builds a case from the defaults, lets change alter it, and appends it under the given name.
    auto add = [&](std::string name, auto change) {
        Case c;
        c.name = std::move(name);
        change(c);
        cases.push_back(std::move(c));
    };
    add("rows and columns differ", [](Case& c) { c.columns = 3; });
    add("no unknowns", [](Case& c) { c.rows = c.columns = 0; });
    add("negative size", [](Case& c) { c.rows = c.columns = -2; });
    add("null values", [](Case& c) { c.nullValues = true; });
    add("null row indexes", [](Case& c) { c.nullRows = true; });
    add("null column starts", [](Case& c) { c.nullStarts = true; });
    add("null right-hand side", [](Case& c) { c.nullRhs = true; });
    add("starts not beginning at 0", [](Case& c) { c.starts = {1, 2, 4}; });
    add("decreasing starts", [](Case& c) { c.starts = {0, -1, 4}; });
    // The column starts {0,2,1} end at 1, below the 2 entries already claimed by column 0.
    add("a last start below the entries of the first column", [](Case& c) {
        c.starts = {0, 2, 1};
    });
    add("a negative last start", [](Case& c) { c.starts = {0, 0, -1}; });
    add("a negative row", [](Case& c) { c.rowIndexes[1] = -1; });
    add("a row beyond the last", [](Case& c) { c.rowIndexes[3] = 2; });
    add("NaN in the matrix", [&](Case& c) { c.values[2] = nan; });
    add("infinity in the matrix", [&](Case& c) { c.values[0] = -inf; });
    add("NaN in the right-hand side", [&](Case& c) { c.rhs[1] = nan; });
    add("infinity in the right-hand side", [&](Case& c) { c.rhs[0] = inf; });

    for (const Case& c : cases) {
        SparseSolver solver;
        std::vector<double> x(2, kUntouched);
        int iterations = -1;
        double residual = kUntouched;
        const int rc = solver.Solve(kTolerance, kIterations, c.rows, c.columns,
                                    c.nullValues ? nullptr : c.values.data(),
                                    c.nullRows ? nullptr : c.rowIndexes.data(),
                                    c.nullStarts ? nullptr : c.starts.data(),
                                    c.nullRhs ? nullptr : c.rhs.data(), x.data(), &iterations,
                                    &residual);
        EXPECT_EQ(rc, EQSOLVER_INVALID_INPUT) << c.name;
        EXPECT_THAT(x, ElementsAre(kUntouched, kUntouched)) << c.name;
        EXPECT_EQ(iterations, -1) << c.name;
        // A refused call leaves no matrix kept for later calls.
        EXPECT_EQ(solver.KeptMethod(), Method::None) << c.name;
    }
    SparseSolver solver;
    const double rhs[] = {1.0, 0.0};
    // A null solution pointer is refused too, even with null iteration and residual outputs.
    EXPECT_EQ(solver.Solve(kTolerance, kIterations, 2, 2, kTwoAccounts.values.data(),
                           kTwoAccounts.rows.data(), kTwoAccounts.starts.data(), rhs, nullptr,
                           nullptr, nullptr),
              EQSOLVER_INVALID_INPUT)
        << "null solution";
}

TEST(SparseSolver, BothPathsGiveTheSameSolution)
{
    // With 200 accounts the iterative path has enough work to report a positive iteration count.
    const Matrix a = RandomCycle(200, 7);
    SparseSolver direct;
    SparseSolver iterative(Limits{0.0, 0.0});   // every matrix's factors count as too large
    for (int entry : {0, 57, 199}) {
        const Outcome d = Solve(direct, a, Unit(200, entry));
        const Outcome i = Solve(iterative, a, Unit(200, entry));
        ASSERT_EQ(d.rc, EQSOLVER_SOLVED);
        ASSERT_EQ(i.rc, EQSOLVER_SOLVED);
        // The two paths need only agree to 1e-10; the iterative residual must still meet
        // kTolerance.
        EXPECT_THAT(i.x, Pointwise(DoubleNear(1e-10), d.x)) << "entry " << entry;
        EXPECT_EQ(d.iterations, 0);
        EXPECT_GT(i.iterations, 0);
        EXPECT_LE(i.residual, kTolerance);
    }
    EXPECT_EQ(direct.KeptMethod(), Method::Direct);
    EXPECT_EQ(iterative.KeptMethod(), Method::Iterative);
    // Three right-hand sides each, yet each solver prepares its matrix once.
    EXPECT_EQ(direct.Preparations(), 1);
    EXPECT_EQ(iterative.Preparations(), 1);

    // Each limit alone sends the matrix the iterative way.
    for (const Limits limits : {Limits{0.0, 1e300}, Limits{1e300, 0.0}}) {
        // A zero in either limit alone must send the matrix the iterative way.
        SparseSolver solver(limits);
        EXPECT_EQ(Solve(solver, a, Unit(200, 0)).rc, EQSOLVER_SOLVED);
        EXPECT_EQ(solver.KeptMethod(), Method::Iterative);
    }
}

TEST(SparseSolver, AMissedToleranceIsNotConverged)
{
    const Matrix a = RandomCycle(200, 3);
    SparseSolver iterative(Limits{0.0, 0.0});
    // An iteration limit of 2 is too few for this matrix; the solver reports exactly 2 iterations
    // and the residual it reached.
    Outcome out = Solve(iterative, a, Unit(200, 0), 2);
    EXPECT_EQ(out.rc, EQSOLVER_NOT_CONVERGED);
    EXPECT_THAT(out.x, ::testing::Each(kUntouched));
    EXPECT_EQ(out.iterations, 2);
    EXPECT_GT(out.residual, kTolerance);
    // The kept matrix serves the next call with a usable limit.
    EXPECT_EQ(Solve(iterative, a, Unit(200, 0)).rc, EQSOLVER_SOLVED);
    // The second call succeeds without a second preparation, so the matrix kept after the failed
    // call is reused.
    EXPECT_EQ(iterative.Preparations(), 1);

    // On the direct path a tolerance below rounding is missed even after refinement.
    SparseSolver direct;
    // Tolerance 0.0 on the direct path: the residual is expected to be positive but below 1e-12,
    // and still counts as not converged.
    out = Solve(direct, a, Unit(200, 0), kIterations, 0.0);
    EXPECT_EQ(out.rc, EQSOLVER_NOT_CONVERGED);
    EXPECT_THAT(out.x, ::testing::Each(kUntouched));
    EXPECT_EQ(out.iterations, 0);
    EXPECT_GT(out.residual, 0.0);
    EXPECT_LT(out.residual, kTolerance);
}

TEST(SparseSolver, KLURunningOutOfMemoryFallsBackToTheIterativePath)
{
    // Swaps SuiteSparse's allocation hook for one that always returns null and restores the saved
    // hook when it leaves scope.
    struct FailingAllocation {
        FailingAllocation() : saved(SuiteSparse_config.malloc_func)
        {
            SuiteSparse_config.malloc_func = [](size_t) -> void* { return nullptr; };
        }
        ~FailingAllocation() { SuiteSparse_config.malloc_func = saved; }
        void* (*saved)(size_t);
    };
    const Matrix a = RandomCycle(50, 5);
    SparseSolver solver;
    Outcome out;
    {
        FailingAllocation failing;
        out = Solve(solver, a, Unit(50, 0));
    }
    ASSERT_EQ(out.rc, EQSOLVER_SOLVED);
    // With the direct factorisation unable to allocate, the iterative path serves the call and is
    // kept.
    EXPECT_EQ(solver.KeptMethod(), Method::Iterative);
    SparseSolver direct;
    EXPECT_THAT(out.x, Pointwise(DoubleNear(1e-10), Solve(direct, a, Unit(50, 0)).x));
}

TEST(SparseSolver, OneFactorisationServesEveryRightHandSideOfTheSameMatrix)
{
    // Not const: a value and a row index are changed in place below.
    Matrix a = RandomCycle(40, 11);
    SparseSolver solver;
    std::vector<std::vector<double>> solutions;
    for (int entry = 0; entry < 40; ++entry)
        solutions.push_back(Solve(solver, a, Unit(40, entry)).x);
    EXPECT_EQ(solver.Preparations(), 1);
    // The same matrix in other buffers is the same matrix.
    const Matrix copy = a;
    // An exact match with no new preparation: equal contents in other buffers count as the same
    // matrix.
    EXPECT_THAT(Solve(solver, copy, Unit(40, 3)).x, Pointwise(DoubleNear(0.0), solutions[3]));
    EXPECT_EQ(solver.Preparations(), 1);

    // One value changed in the same buffers: a new factorisation and the new system's answer.
    a.values[5] *= 0.5;
    const Outcome changed = Solve(solver, a, Unit(40, 3));
    // The changed value is caught although the buffers are the same ones.
    EXPECT_EQ(solver.Preparations(), 2);
    SparseSolver fresh;
    // A fresh solver gives the reference answer for the changed system.
    EXPECT_THAT(changed.x, Pointwise(DoubleNear(1e-13), Solve(fresh, a, Unit(40, 3)).x));
    // ... and so does a changed row index.
    std::swap(a.rows[a.starts[7]], a.rows[a.starts[7] + 1]);
    Solve(solver, a, Unit(40, 3));
    EXPECT_EQ(solver.Preparations(), 3);
}

TEST(SparseSolver, AFailedSolveKeepsNoMatrix)
{
    SparseSolver solver;
    ASSERT_EQ(Solve(solver, kTwoAccounts, {1.0, 0.0}).rc, EQSOLVER_SOLVED);
    Matrix bad = kTwoAccounts;
    // Row 5 lies beyond the last row of this 2 by 2 matrix.
    bad.rows[3] = 5;
    EXPECT_EQ(Solve(solver, bad, {1.0, 0.0}).rc, EQSOLVER_INVALID_INPUT);
    EXPECT_EQ(solver.KeptMethod(), Method::None);
    EXPECT_EQ(Solve(solver, kTwoAccounts, {1.0, 0.0}).rc, EQSOLVER_SOLVED);
    // After the refusal dropped the kept matrix, the valid matrix has to be prepared again, making
    // two preparations.
    EXPECT_EQ(solver.Preparations(), 2);
    solver.Clear();
    EXPECT_EQ(solver.KeptMethod(), Method::None);
}

TEST(CscMatrix, CleaningSortsRowsAndAddsRepeatedPositions)
{
    // Column 0 holds rows 2, 0, 2; column 1 is empty; column 2 holds row 1 twice, +4 and -4.
    const Matrix given = Columns({{{2, 1.0}, {0, 2.0}, {2, 3.0}}, {}, {{1, 4.0}, {1, -4.0}}});
    const CscMatrix clean = Clean(CscView{3, given.starts.data(), given.rows.data(),
                                          given.values.data()});
    // Column 0 merges to row 0 = 2.0 and row 2 = 1.0 + 3.0 = 4.0, and column 2's sum of 0.0 is
    // kept as an entry, giving starts {0,2,2,3}.
    EXPECT_THAT(clean.starts, ElementsAre(0, 2, 2, 3));
    EXPECT_THAT(clean.rows, ElementsAre(0, 2, 1));
    EXPECT_THAT(clean.values, ElementsAre(2.0, 4.0, 0.0));
    const AbsoluteSums sums = SumAbsolute(clean);
    // Row absolute sums are 2, 0 and 4, so the infinity norm is 4; column 0 sums to 2 + 4 = 6.
    EXPECT_EQ(sums.normInf, 4.0);
    EXPECT_THAT(sums.columns, ElementsAre(6.0, 0.0, 0.0));
}

} // namespace
} // namespace orvik::eqsolver
