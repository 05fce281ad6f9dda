// The engine module allocore, loaded through the host's extension handle for each calculating
// statement and bound by symbol name, and the equation solver module eqsolver, loaded on the
// engine's request (slot 28) and reached only through slot 30.
#ifndef ORVIK_PROC_MODULE_BINDING_H
#define ORVIK_PROC_MODULE_BINDING_H

#include "abi/bridge.h"
#include "abi/host.h"
#include "abi/requests.h"

namespace proc {

// The result of a solve when no solver is loaded.
inline constexpr int kSolverNotLoaded = -99;

// The engine's entry points, bound by RegisterVEK_TO_CPP_Bridge; they keep their last values
// between statements.
extern EngineCommandEntryFn cppExecuteCalc;
extern EngineCommandEntryFn cppApplyAttributes;
extern EngineCommandEntryFn cppExecuteModelValidate;
extern EngineFactEntryFn cppExecuteFactGen;
extern RegisterFuncsFn register_funcs;

// Loads the module "allocore": 1 and the module stored, or 0 and null stored.
int LoadCalculateModule(OrvikModule** module);
// Binds the five entries and hands the engine the callback table: 1. A null module, or one
// that lacks any of the five symbols, binds nothing and gives 0 (the caller treats it as a
// failed load).
int RegisterVEK_TO_CPP_Bridge(OrvikModule** module);
// Releases the module: the host's result (0 for no module); the pointer is cleared.
int UnLoadCalculateModule(OrvikModule** module);

// 1 when the solver is at hand (loaded on the first call and kept), 0 when it cannot be loaded.
int LoadSimulEqnPackage();
// Releases the solver object, then the solver module; 0.
int UnLoadSimulEqnPackage();
// Forwards the arguments to the solver: its result, or -99 (with a log line) without a solver.
int SimulEqnSolve(double tolerance, int iterations, int rows, int columns, const double* values,
                  const int* rowIndexes, const int* columnStarts, const double* rhs, double* solution,
                  int* report, double* reportValue);

} // namespace proc

#endif // ORVIK_PROC_MODULE_BINDING_H
