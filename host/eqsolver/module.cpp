// The module's one export: the object-creation service that hands out its solver object.
#include "abi/eqsolver.h"
#include "host/eqsolver/sparse_solver.h"

#include <new>

namespace {

// The module's solver object. The solve service takes the slot's arguments only, so the
// object it serves is the one the module holds.
int SolveService(double tolerance, int iterations, int rows, int columns, const double* values,
                 const int* rowIndexes, const int* columnStarts, const double* rhs,
                 double* solution, int* report, double* reportValue);
void ReleaseService(EqSolverObject* self);

struct ModuleSolver {
    EqSolverObject object{&SolveService, &ReleaseService};
    orvik::eqsolver::SparseSolver solver;
};

ModuleSolver* g_solver = nullptr;

int SolveService(double tolerance, int iterations, int rows, int columns, const double* values,
                 const int* rowIndexes, const int* columnStarts, const double* rhs,
                 double* solution, int* report, double* reportValue)
{
    if (!g_solver)
        return EQSOLVER_INVALID_INPUT;
    return g_solver->solver.Solve(tolerance, iterations, rows, columns, values, rowIndexes,
                                  columnStarts, rhs, solution, report, reportValue);
}

void ReleaseService(EqSolverObject* self)
{
    if (g_solver && self == &g_solver->object) {
        delete g_solver;
        g_solver = nullptr;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) EqSolverObject* orvik_extension_create(void)
{
    if (!g_solver)
        g_solver = new (std::nothrow) ModuleSolver();
    return g_solver ? &g_solver->object : nullptr;
}
