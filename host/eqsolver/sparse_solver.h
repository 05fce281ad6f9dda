// The solver core behind the module's solver object.
//
// A new matrix is checked, cleaned once into a private copy (rows sorted, repeated positions
// added) and prepared: KLU's symbolic analysis (its block-triangular ordering splits a cycle
// into its strong blocks) and LU factorisation, or, when the analysis estimates factors too
// large for the limits or KLU runs out of memory, BiCGSTAB with a diagonal preconditioner.
// The prepared matrix is kept and reused while solves bring the same matrix again (the same
// n, column starts, row indexes and values, compared in full), so a cycle solved for many
// right-hand sides is factorised once.
#ifndef ORVIK_HOST_EQSOLVER_SPARSE_SOLVER_H
#define ORVIK_HOST_EQSOLVER_SPARSE_SOLVER_H

#include <memory>

namespace orvik::eqsolver {

// When the direct path gives way to the iterative one, from KLU's symbolic analysis.
struct Limits {
    // Estimated entries of the L and U factors: about 12 bytes each.
    double maxFactorEntries = 1e8;
    // Estimated floating-point operations of the factorisation: about a second per 10^9 for
    // the fill of a large random cycle.
    double maxFactorFlops = 1e10;
};

enum class Method {
    None,        // nothing kept
    Direct,      // KLU factors
    Iterative,   // BiCGSTAB over the clean copy
};

class SparseSolver {
public:
    explicit SparseSolver(Limits limits = Limits());
    ~SparseSolver();
    SparseSolver(const SparseSolver&) = delete;
    SparseSolver& operator=(const SparseSolver&) = delete;

    // Solves A x = b with the arguments of callback slot 30 (see abi/eqsolver.h for
    // the results). Never throws.
    int Solve(double tolerance, int iterations, int rows, int columns, const double* values,
              const int* rowIndexes, const int* columnStarts, const double* rhs,
              double* solution, int* report, double* reportValue) noexcept;

    // The method of the matrix kept (None also when the kept matrix is singular).
    Method KeptMethod() const;
    // How many matrices were prepared (factorised, or set up for the iterative method).
    long Preparations() const { return m_preparations; }
    // Frees the matrix kept.
    void Clear();

private:
    struct Prepared;

    int SolveChecked(double tolerance, int iterations, int n, const double* values,
                     const int* rowIndexes, const int* columnStarts, const double* rhs,
                     double* solution, int* report, double* reportValue);
    // The kept matrix when it equals the caller's (whose starts are known to be valid).
    Prepared* Kept(int n, const double* values, const int* rowIndexes,
                   const int* columnStarts) const;
    // Checks, cleans and prepares a new matrix and keeps it: a result code.
    int Prepare(int n, const double* values, const int* rowIndexes, const int* columnStarts);

    Limits m_limits;
    std::unique_ptr<Prepared> m_kept;
    long m_preparations = 0;
};

} // namespace orvik::eqsolver

#endif // ORVIK_HOST_EQSOLVER_SPARSE_SOLVER_H
