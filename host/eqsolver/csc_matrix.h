// Square sparse matrices in compressed-column form, as the solver keeps them.
#ifndef ORVIK_HOST_EQSOLVER_CSC_MATRIX_H
#define ORVIK_HOST_EQSOLVER_CSC_MATRIX_H

#include <vector>

namespace orvik::eqsolver {

// A caller's matrix as handed over: n + 1 column starts, one row index and one value per
// entry. Rows may come in any order within a column and a position may repeat.
struct CscView {
    int n = 0;
    const int* starts = nullptr;
    const int* rows = nullptr;
    const double* values = nullptr;

    int Entries() const { return starts[n]; }
};

// A clean matrix: within each column the rows ascend and no position repeats.
struct CscMatrix {
    int n = 0;
    std::vector<int> starts;   // n + 1
    std::vector<int> rows;
    std::vector<double> values;

    int Entries() const { return starts.empty() ? 0 : starts.back(); }
    CscView View() const { return CscView{n, starts.data(), rows.data(), values.data()}; }
};

// True when every column's rows ascend strictly (a valid matrix is assumed).
bool IsClean(const CscView& a);

// The clean form of a valid matrix: rows sorted within each column, the entries of a
// repeated position added into one.
CscMatrix Clean(const CscView& a);

// Sums of absolute values: the largest over the rows (the infinity norm) and each column's.
struct AbsoluteSums {
    double normInf = 0.0;
    std::vector<double> columns;
};
AbsoluteSums SumAbsolute(const CscMatrix& a);

// r = b - A x, leaving out the columns whose x is zero or below the smallest normal number;
// returns a bound on what the columns left out would add to any norm of r: the sum of their
// |x_j| times their column sum. A solution that is zero or has underflowed outside a few
// blocks (a unit right-hand side, a long chain of accounts) thus costs little more than its
// scan: arithmetic on subnormal numbers is many times slower than on normal ones.
double Residual(const CscMatrix& a, const std::vector<double>& columnSums, const double* x,
                const double* b, double* r);

} // namespace orvik::eqsolver

#endif // ORVIK_HOST_EQSOLVER_CSC_MATRIX_H
