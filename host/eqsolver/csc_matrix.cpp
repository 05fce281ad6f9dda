#include "host/eqsolver/csc_matrix.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvik::eqsolver {

bool IsClean(const CscView& a)
{
    for (int j = 0; j < a.n; ++j) {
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
    if (IsClean(a)) {
        m.starts.assign(a.starts, a.starts + a.n + 1);
        m.rows.assign(a.rows, a.rows + a.Entries());
        m.values.assign(a.values, a.values + a.Entries());
        return m;
    }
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

double NormInf(const CscMatrix& a)
{
    std::vector<double> rowSums(static_cast<size_t>(a.n), 0.0);
    for (int k = 0; k < a.Entries(); ++k)
        rowSums[static_cast<size_t>(a.rows[k])] += std::fabs(a.values[k]);
    return a.n > 0 ? *std::max_element(rowSums.begin(), rowSums.end()) : 0.0;
}

void Residual(const CscMatrix& a, const double* x, const double* b, double* r)
{
    std::copy(b, b + a.n, r);
    const int* rows = a.rows.data();
    const double* values = a.values.data();
    for (int j = 0; j < a.n; ++j) {
        const double xj = x[j];
        if (xj == 0.0)
            continue;
        for (int k = a.starts[j]; k < a.starts[j + 1]; ++k)
            r[rows[k]] -= values[k] * xj;
    }
}

} // namespace orvik::eqsolver
