/*
 * The equation solver module: a sparse simultaneous-equation solver that the host loads as an
 * extension on the engine's request and calls for every reciprocal cycle.
 *
 * Plain C: the contract between the module and the host procedure that loads it, included by
 * both. The module exports one entry, the extension entry orvik_extension_create, which hands
 * out the module's solver object. The object's solve service takes exactly the arguments of
 * callback slot 30, in that order, so that the host forwards the engine's call unchanged; its
 * release service frees the object and everything it keeps. The module holds one solver object
 * at a time.
 *
 * Solve: A x = b for a square sparse matrix A in compressed-column form (column starts,
 * n + 1 of them, the first 0 and the last the number of entries; zero-based row indexes and
 * values, one per entry). Rows may come in any order within a column and one position may be
 * given more than once: its entries add up. The module keeps the last matrix prepared
 * (factorised, or set up for the iterative method) and reuses it while the same matrix comes
 * back with further right-hand sides.
 *
 * Result 0: the solution holds x, checked by the module against the tolerance. Any other
 * result leaves the solution as it was. The report int receives the iterations of the
 * iterative method (0 on the direct path), the report double the final residual (the
 * normwise backward error on the direct path, the relative residual on the iterative one);
 * either may be null.
 */
#ifndef ORVIK_ABI_EQSOLVER_H
#define ORVIK_ABI_EQSOLVER_H

#include "abi/bridge.h" /* BridgeSimulEqnSolveFn, ORVIK_ABI_ASSERT */

#ifdef __cplusplus
extern "C" {
#endif

/* Results of a solve other than 0. The host itself answers -99 when no solver is loaded. */
#define EQSOLVER_SOLVED 0
#define EQSOLVER_INVALID_INPUT 1  /* arguments that describe no square matrix, or not finite */
#define EQSOLVER_SINGULAR 2       /* no unique solution */
#define EQSOLVER_NOT_CONVERGED 3  /* the residual check missed the tolerance */
#define EQSOLVER_OUT_OF_MEMORY 4

typedef struct EqSolverObject EqSolverObject;

struct EqSolverObject {
    /* Solves A x = b: the arguments of callback slot 30. */
    BridgeSimulEqnSolveFn solve;
    /* Frees the object and what it keeps (the last matrix and its factors). */
    void (*release)(EqSolverObject* self);
};

/* The module's object-creation service, the extension entry of every extension module
   (ORVIK_EXTENSION_ENTRY, abi/host.h): its solver object, or null when memory runs out. */
EqSolverObject* orvik_extension_create(void);

#ifdef __cplusplus
}
#endif

ORVIK_ABI_ASSERT(sizeof(EqSolverObject) == 2 * sizeof(void*), "the solver object has 2 services");
ORVIK_ABI_OFFSET(EqSolverObject, solve, 0);
ORVIK_ABI_OFFSET(EqSolverObject, release, 8);

#endif /* ORVIK_ABI_EQSOLVER_H */
