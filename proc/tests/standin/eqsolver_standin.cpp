// A stand-in equation solver module for the procedure's tests: an extension named eqsolver whose
// object solves small systems by dense elimination, and counts its objects.
#include "abi/bridge.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// orvik_extension_create hands out a pointer to one of these as void*, with the solve slot first
// and the release slot second.
struct Object {
    BridgeSimulEqnSolveFn solve;
    void (*release)(Object* self);
};

// Counts objects created by orvik_extension_create minus those released; standin_objects_alive
// reports it.
int g_alive = 0;

// Returns 1 unless the system is square and non-empty; the unnamed int argument is not read.
int Solve(double tolerance, int, int rows, int columns, const double* values, const int* rowIndexes,
          const int* columnStarts, const double* rhs, double* solution, int* report, double* reportValue)
{
    if (rows <= 0 || rows != columns)
        return 1;
    const std::size_t n = static_cast<std::size_t>(rows);
    // A dense row-major augmented matrix of n rows and n+1 columns; for n = 2, entry (r, c) sits
    // at r*3+c and column 2 holds rhs.
    std::vector<double> a(n * (n + 1), 0.0);
    for (std::size_t c = 0; c < n; ++c) {
        // Column c's entries lie in values[columnStarts[c] .. columnStarts[c+1]), and repeated row
        // indexes are summed.
        for (int k = columnStarts[c]; k < columnStarts[c + 1]; ++k)
            a[static_cast<std::size_t>(rowIndexes[k]) * (n + 1) + c] += values[k];
    }
    for (std::size_t r = 0; r < n; ++r)
        a[r * (n + 1) + n] = rhs[r];
    // Gauss-Jordan elimination with partial pivoting; a best pivot at or below tolerance returns
    // 2.
    for (std::size_t p = 0; p < n; ++p) {
        std::size_t best = p;
        for (std::size_t r = p + 1; r < n; ++r) {
            if (std::fabs(a[r * (n + 1) + p]) > std::fabs(a[best * (n + 1) + p]))
                best = r;
        }
        if (std::fabs(a[best * (n + 1) + p]) <= tolerance)
            return 2;
        for (std::size_t c = 0; c <= n; ++c)
            std::swap(a[p * (n + 1) + c], a[best * (n + 1) + c]);
        // Clears column p in every other row, above and below, so the matrix ends diagonal.
        for (std::size_t r = 0; r < n; ++r) {
            if (r == p)
                continue;
            const double f = a[r * (n + 1) + p] / a[p * (n + 1) + p];
            for (std::size_t c = p; c <= n; ++c)
                a[r * (n + 1) + c] -= f * a[p * (n + 1) + c];
        }
    }
    // Each unknown is its right-hand side divided by the remaining diagonal entry.
    for (std::size_t r = 0; r < n; ++r)
        solution[r] = a[r * (n + 1) + n] / a[r * (n + 1) + r];
    if (report)
        *report = 0;
    if (reportValue)
        *reportValue = 0;
    return 0;
}

void Release(Object* self)
{
    --g_alive;
    delete self;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void* orvik_extension_create(void)
{
    ++g_alive;
    return new Object{&Solve, &Release};
}

extern "C" __attribute__((visibility("default"))) int standin_objects_alive(void) { return g_alive; }
