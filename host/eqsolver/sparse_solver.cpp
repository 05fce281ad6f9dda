#include "host/eqsolver/sparse_solver.h"

#include "abi/eqsolver.h"
#include "host/eqsolver/csc_matrix.h"

#include <klu.h>

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace orvik::eqsolver {

namespace {

// Below this ratio of the smallest to the largest pivot (KLU's reciprocal condition estimate)
// the matrix is singular to working precision: a cycle that keeps all of its cost gives
// pivots of rounding size rather than an exact zero.
constexpr double kSingularPivotRatio = 1e-14;

bool AllFinite(const double* values, long count)
{
    for (long i = 0; i < count; ++i) {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

// Column starts that begin at 0 and never decrease.
bool ValidStarts(int n, const int* starts)
{
    if (starts[0] != 0)
        return false;
    for (long j = 1; j <= n; ++j) {
        if (starts[j] < starts[j - 1])
            return false;
    }
    return true;
}

// Row indexes within 0 .. n-1 and finite values, for the entries the starts claim.
bool ValidEntries(const CscView& a)
{
    for (int k = 0; k < a.Entries(); ++k) {
        if (a.rows[k] < 0 || a.rows[k] >= a.n || !std::isfinite(a.values[k]))
            return false;
    }
    return true;
}

// KLU's analysis and LU factors of one clean matrix.
class DirectFactors {
public:
    enum class Outcome {
        Factorised,
        Singular,
        TooLarge,      // the analysis estimates factors beyond the limits
        OutOfMemory,   // KLU ran out of memory (or of its integer range)
    };

    DirectFactors() { klu_defaults(&m_common); }
    ~DirectFactors()
    {
        if (m_numeric)
            klu_free_numeric(&m_numeric, &m_common);
        if (m_symbolic)
            klu_free_symbolic(&m_symbolic, &m_common);
    }
    DirectFactors(const DirectFactors&) = delete;
    DirectFactors& operator=(const DirectFactors&) = delete;

    Outcome Factor(CscMatrix& a, const Limits& limits)
    {
        m_symbolic = klu_analyze(a.n, a.starts.data(), a.rows.data(), &m_common);
        if (!m_symbolic)
            return Outcome::OutOfMemory;
        if (m_symbolic->structural_rank >= 0 && m_symbolic->structural_rank < a.n)
            return Outcome::Singular;
        if (m_symbolic->lnz + m_symbolic->unz > limits.maxFactorEntries ||
            m_symbolic->est_flops > limits.maxFactorFlops)
            return Outcome::TooLarge;
        m_numeric = klu_factor(a.starts.data(), a.rows.data(), a.values.data(), m_symbolic,
                               &m_common);
        if (!m_numeric)
            return m_common.status == KLU_SINGULAR ? Outcome::Singular : Outcome::OutOfMemory;
        if (!klu_rcond(m_symbolic, m_numeric, &m_common) ||
            !(m_common.rcond >= kSingularPivotRatio))
            return Outcome::Singular;
        return Outcome::Factorised;
    }

    // b := A^-1 b.
    void Solve(double* b) { klu_solve(m_symbolic, m_numeric, m_symbolic->n, 1, b, &m_common); }

private:
    klu_common m_common{};
    klu_symbolic* m_symbolic = nullptr;
    klu_numeric* m_numeric = nullptr;
};

// BiCGSTAB with a diagonal preconditioner over a clean matrix, which must outlive it.
class IterativeSolver {
public:
    using Matrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;

    IterativeSolver(const CscMatrix& a, const std::vector<double>& columnSums)
        : m_matrix(a), m_columnSums(columnSums),
          m_map(a.n, a.n, a.Entries(), a.starts.data(), a.rows.data(), a.values.data())
    {
        m_solver.compute(m_map);
    }

    // x := the solution of A x = b after at most `iterations` steps; the steps taken and the
    // relative residual ||b - A x|| / ||b||.
    void Solve(double tolerance, int iterations, const double* b, std::vector<double>& x,
               std::vector<double>& work, int& taken, double& residual)
    {
        const Eigen::Map<const Eigen::VectorXd> rhs(b, m_matrix.n);
        Eigen::Map<Eigen::VectorXd> solution(x.data(), m_matrix.n);
        solution.setZero();
        m_solver.setTolerance(tolerance);
        const long limit = std::max(iterations, 0);
        long used = 0;
        // Eigen judges convergence by its recurrence; the true residual decides. A start
        // from the last iterate goes on while steps remain and the last round made some.
        while (true) {
            m_solver.setMaxIterations(limit - used);
            solution = m_solver.solveWithGuess(rhs, solution);
            used += static_cast<long>(m_solver.iterations());
            residual = RelativeResidual(b, x.data(), work.data());
            if (residual <= tolerance || !std::isfinite(residual) || used >= limit ||
                m_solver.iterations() == 0)
                break;
        }
        taken = static_cast<int>(used);
    }

private:
    double RelativeResidual(const double* b, const double* x, double* r) const
    {
        const double left = Residual(m_matrix, m_columnSums, x, b, r);
        // Norms that neither overflow nor underflow in their squares.
        const double norm = Eigen::Map<const Eigen::VectorXd>(r, m_matrix.n).stableNorm() + left;
        const double normB = Eigen::Map<const Eigen::VectorXd>(b, m_matrix.n).stableNorm();
        return normB > 0.0 ? norm / normB : norm;
    }

    const CscMatrix& m_matrix;
    const std::vector<double>& m_columnSums;
    Eigen::Map<const Matrix> m_map;
    Eigen::BiCGSTAB<Matrix, Eigen::DiagonalPreconditioner<double>> m_solver;
};

} // namespace

// A matrix prepared for solves: its clean copy, the caller's arrays when they differ from it
// (to recognise the matrix when it comes back), and its factors or iterative solver.
struct SparseSolver::Prepared {
    CscMatrix clean;
    bool handedOverClean = true;
    std::vector<int> starts;
    std::vector<int> rows;
    std::vector<double> values;
    double normInf = 0.0;
    std::vector<double> columnSums;
    bool singular = false;
    std::unique_ptr<DirectFactors> direct;
    std::unique_ptr<IterativeSolver> iterative;
    // Work vectors of n entries: the solution and the residual.
    std::vector<double> x;
    std::vector<double> r;

    const int* Starts() const { return handedOverClean ? clean.starts.data() : starts.data(); }
    const int* Rows() const { return handedOverClean ? clean.rows.data() : rows.data(); }
    const double* Values() const { return handedOverClean ? clean.values.data() : values.data(); }

    // The normwise backward error of x: ||b - A x|| / (||A|| ||x|| + ||b||) in the infinity
    // norm, ||b - A x|| bounded from above where columns were left out; leaves b - A x in r.
    double BackwardError(const double* b)
    {
        const double left = Residual(clean, columnSums, x.data(), b, r.data());
        double maxR = 0.0;
        double nx = 0.0;
        double nb = 0.0;
        for (int i = 0; i < clean.n; ++i) {
            maxR = std::max(maxR, std::fabs(r[i]));
            nx = std::max(nx, std::fabs(x[i]));
            nb = std::max(nb, std::fabs(b[i]));
        }
        const double nr = maxR + left;
        const double scale = normInf * nx + nb;   // may overflow: then the error is 0
        if (!std::isfinite(nr))
            return std::numeric_limits<double>::infinity();
        if (scale == 0.0)
            return nr == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
        return nr / scale;
    }
};

SparseSolver::SparseSolver(Limits limits) : m_limits(limits) {}

SparseSolver::~SparseSolver() = default;

Method SparseSolver::KeptMethod() const
{
    if (!m_kept || m_kept->singular)
        return Method::None;
    return m_kept->direct ? Method::Direct : Method::Iterative;
}

void SparseSolver::Clear() { m_kept.reset(); }

int SparseSolver::Solve(double tolerance, int iterations, int rows, int columns,
                        const double* values, const int* rowIndexes, const int* columnStarts,
                        const double* rhs, double* solution, int* report,
                        double* reportValue) noexcept
{
    if (rows != columns || rows < 1 || !values || !rowIndexes || !columnStarts || !rhs ||
        !solution)
        return EQSOLVER_INVALID_INPUT;
    try {
        return SolveChecked(tolerance, iterations, rows, values, rowIndexes, columnStarts, rhs,
                            solution, report, reportValue);
    } catch (...) {
        // Allocation is all that can fail inside; whatever was being built is gone.
        m_kept.reset();
        return EQSOLVER_OUT_OF_MEMORY;
    }
}

int SparseSolver::SolveChecked(double tolerance, int iterations, int n, const double* values,
                               const int* rowIndexes, const int* columnStarts,
                               const double* rhs, double* solution, int* report,
                               double* reportValue)
{
    if (!ValidStarts(n, columnStarts) || !AllFinite(rhs, n))
        return EQSOLVER_INVALID_INPUT;
    Prepared* p = Kept(n, values, rowIndexes, columnStarts);
    if (!p) {
        const int rc = Prepare(n, values, rowIndexes, columnStarts);
        if (rc != EQSOLVER_SOLVED)
            return rc;
        p = m_kept.get();
    }
    if (p->singular)
        return EQSOLVER_SINGULAR;

    int taken = 0;
    double residual = 0.0;
    if (p->direct) {
        std::copy(rhs, rhs + n, p->x.begin());
        p->direct->Solve(p->x.data());
        residual = p->BackwardError(rhs);
        if (!(residual <= tolerance)) {
            // One step of iterative refinement: x += A^-1 (b - A x).
            p->direct->Solve(p->r.data());
            for (int i = 0; i < n; ++i)
                p->x[i] += p->r[i];
            residual = p->BackwardError(rhs);
        }
    } else {
        p->iterative->Solve(tolerance, iterations, rhs, p->x, p->r, taken, residual);
    }
    if (report)
        *report = taken;
    if (reportValue)
        *reportValue = residual;
    if (!(residual <= tolerance))
        return EQSOLVER_NOT_CONVERGED;
    std::copy(p->x.begin(), p->x.end(), solution);
    return EQSOLVER_SOLVED;
}

SparseSolver::Prepared* SparseSolver::Kept(int n, const double* values, const int* rowIndexes,
                                           const int* columnStarts) const
{
    if (!m_kept || m_kept->clean.n != n)
        return nullptr;
    const Prepared& p = *m_kept;
    // The starts first: equal starts claim as many entries as the kept matrix has.
    if (std::memcmp(columnStarts, p.Starts(), sizeof(int) * (static_cast<size_t>(n) + 1)) != 0)
        return nullptr;
    const auto entries = static_cast<size_t>(columnStarts[n]);
    if (std::memcmp(rowIndexes, p.Rows(), sizeof(int) * entries) != 0 ||
        std::memcmp(values, p.Values(), sizeof(double) * entries) != 0)
        return nullptr;
    return m_kept.get();
}

int SparseSolver::Prepare(int n, const double* values, const int* rowIndexes,
                          const int* columnStarts)
{
    // The kept matrix goes first: a new one needs the memory, and a failure keeps nothing.
    m_kept.reset();
    const CscView given{n, columnStarts, rowIndexes, values};
    if (!ValidEntries(given))
        return EQSOLVER_INVALID_INPUT;

    auto p = std::make_unique<Prepared>();
    p->handedOverClean = IsClean(given);
    if (p->handedOverClean) {
        p->clean.n = n;
        p->clean.starts.assign(columnStarts, columnStarts + n + 1L);
        p->clean.rows.assign(rowIndexes, rowIndexes + given.Entries());
        p->clean.values.assign(values, values + given.Entries());
    } else {
        p->starts.assign(columnStarts, columnStarts + n + 1L);
        p->rows.assign(rowIndexes, rowIndexes + given.Entries());
        p->values.assign(values, values + given.Entries());
        p->clean = Clean(given);
    }
    AbsoluteSums sums = SumAbsolute(p->clean);
    p->normInf = sums.normInf;
    p->columnSums = std::move(sums.columns);
    p->x.resize(static_cast<size_t>(n));
    p->r.resize(static_cast<size_t>(n));
    ++m_preparations;

    p->direct = std::make_unique<DirectFactors>();
    switch (p->direct->Factor(p->clean, m_limits)) {
    case DirectFactors::Outcome::Factorised:
        break;
    case DirectFactors::Outcome::Singular:
        // Kept too: the same matrix again is answered without another factorisation.
        p->direct.reset();
        p->singular = true;
        break;
    case DirectFactors::Outcome::TooLarge:
    case DirectFactors::Outcome::OutOfMemory:
        p->direct.reset();
        p->iterative = std::make_unique<IterativeSolver>(p->clean, p->columnSums);
        break;
    }
    m_kept = std::move(p);
    return EQSOLVER_SOLVED;
}

} // namespace orvik::eqsolver
