/*
 * Checks, normalises and measures square compressed-column matrices, and forms their residuals.
 * IsClean tells whether a caller's matrix needs Clean, which copies it into a matrix with strictly
 * ascending rows per column. SumAbsolute reads that clean matrix for its infinity norm and
 * per-column absolute sums. Residual uses those column sums to bound what the columns it skips
 * would have added.
 */
#include "host/eqsolver/csc_matrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace orvik::eqsolver {

bool IsClean(const CscView& a)
{
    for (int j = 0; j < a.n; ++j) {
        // Comparing each entry with the one before it lets empty and one-entry columns pass, and
        // treats an equal neighbour as a repeat.
        for (int k = a.starts[j] + 1; k < a.starts[j + 1]; ++k) {
            if (a.rows[k] <= a.rows[k - 1])
                return false;
        }
    }
    return true;
}

CscMatrix Clean(const CscView& a)
{
    CscMatrix m;
    m.n = a.n;
    m.starts.reserve(static_cast<size_t>(a.n) + 1);
    m.starts.push_back(0);
    m.rows.reserve(static_cast<size_t>(a.Entries()));
    m.values.reserve(static_cast<size_t>(a.Entries()));
    std::vector<std::pair<int, double>> column;
    for (int j = 0; j < a.n; ++j) {
        column.clear();
        for (int k = a.starts[j]; k < a.starts[j + 1]; ++k)
            column.emplace_back(a.rows[k], a.values[k]);
        // Sorting by row alone is enough: entries of one position are added in any order.
        std::sort(column.begin(), column.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& [row, value] : column) {
            // The size check confines merging to the current column, so a row equal to the
            // previous column's last row starts a new entry. Example: rows 2,0,2 with values 1,3,4
            // sort to 0,2,2 and become rows 0,2 with values 3,5.
            if (static_cast<int>(m.rows.size()) > m.starts.back() && m.rows.back() == row) {
                m.values.back() += value;
            } else {
                m.rows.push_back(row);
                m.values.push_back(value);
            }
        }
        m.starts.push_back(static_cast<int>(m.rows.size()));
    }
    return m;
}

AbsoluteSums SumAbsolute(const CscMatrix& a)
{
    AbsoluteSums sums;
    sums.columns.assign(static_cast<size_t>(a.n), 0.0);
    std::vector<double> rowSums(static_cast<size_t>(a.n), 0.0);
    for (int j = 0; j < a.n; ++j) {
        double column = 0.0;
        for (int k = a.starts[j]; k < a.starts[j + 1]; ++k) {
            const double v = std::fabs(a.values[k]);
            // Row sums gather across all columns, so the row maximum is only known after the loop.
            rowSums[static_cast<size_t>(a.rows[k])] += v;
            column += v;
        }
        sums.columns[static_cast<size_t>(j)] = column;
    }
    // With n of 0 there are no rows and max_element would return the end iterator.
    sums.normInf = a.n > 0 ? *std::max_element(rowSums.begin(), rowSums.end()) : 0.0;
    return sums;
}

double Residual(const CscMatrix& a, const std::vector<double>& columnSums, const double* x,
                const double* b, double* r)
{
    // Starting r at b lets each kept column's product be subtracted in place, leaving b - A x.
    std::copy(b, b + a.n, r);
    const int* rows = a.rows.data();
    const double* values = a.values.data();
    // The column sums of the subnormal x_j left out: their bound is that sum times the
    // smallest normal number, so no arithmetic touches a subnormal value.
    double leftSums = 0.0;
    for (int j = 0; j < a.n; ++j) {
        const double xj = x[j];
        // A zero x_j adds nothing to r or to the bound; only a nonzero subnormal enters leftSums.
        if (std::fabs(xj) < std::numeric_limits<double>::min()) {
            if (xj != 0.0)
                leftSums += columnSums[static_cast<size_t>(j)];
            continue;
        }
        for (int k = a.starts[j]; k < a.starts[j + 1]; ++k)
            r[rows[k]] -= values[k] * xj;
    }
    return leftSums * std::numeric_limits<double>::min();
}

} // namespace orvik::eqsolver
