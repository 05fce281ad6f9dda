/*
 * Loads the engine module allocore through the extension handle that mcn_main stored and binds its
 * five entries by symbol name. It also loads the equation solver extension eqsolver into the
 * procedure state and creates its object there, so the solver lives only as long as that state.
 * The binding functions must run before any of the engine entries are called, and
 * LoadSimulEqnPackage must succeed before SimulEqnSolve can reach a solver.
 */
#include "proc/module_binding.h"

#include "abi/eqsolver.h"
#include "proc/callback_table.h"
#include "proc/frame.h"
#include "proc/host_access.h"

namespace proc {

// Null until the first RegisterVEK_TO_CPP_Bridge call that finds all five symbols.
EngineCommandEntryFn cppExecuteCalc = nullptr;
EngineCommandEntryFn cppApplyAttributes = nullptr;
EngineCommandEntryFn cppExecuteModelValidate = nullptr;
EngineFactEntryFn cppExecuteFactGen = nullptr;
RegisterFuncsFn register_funcs = nullptr;

namespace {

constexpr wchar_t kEngineModule[] = L"allocore";
constexpr wchar_t kSolverModule[] = L"eqsolver";

// The character count without the terminator; for L"allocore", N is 9 and the length 8.
template <size_t N>
constexpr int32_t Length(const wchar_t (&)[N])
{
    return static_cast<int32_t>(N - 1);
}

// Looks the name up in the module's own symbol table through its findSymbol callback.
template <size_t N>
void* Symbol(OrvikModule* module, const wchar_t (&name)[N])
{
    return module->findSymbol(module, name, Length(name), 0);
}

// The state's solver module and object; no solver without a procedure state.
void* g_noSolver = nullptr;

// Without a procedure state the slot is the shared dummy, reset to null on every call. A value
// written through it in one call is therefore never seen by the next, and callers keep seeing "not
// loaded".
void*& SolverModuleSlot()
{
    ProcState* state = State();
    g_noSolver = nullptr;
    return state ? state->solverModule : g_noSolver;
}

void*& EqSolverObjectSlot()
{
    ProcState* state = State();
    g_noSolver = nullptr;
    return state ? state->solverObject : g_noSolver;
}

} // namespace

// Gives 0 with null stored when the host handle or its loadModule callback is absent.
int LoadCalculateModule(OrvikModule** module)
{
    const OrvikExtensionHandle* handle = Exported_QuixHandle;
    *module = handle && handle->loadModule ? handle->loadModule(kEngineModule, Length(kEngineModule), 0, 0) : nullptr;
    return *module ? 1 : 0;
}

// All five symbols are looked up into locals first, so a module that lacks any of them leaves the
// previous bindings untouched. The engine receives the callback table only after every entry is
// stored.
int RegisterVEK_TO_CPP_Bridge(OrvikModule** module)
{
    OrvikModule* m = module ? *module : nullptr;
    if (!m)
        return 0;
    auto calc = reinterpret_cast<EngineCommandEntryFn>(Symbol(m, L"cppExecuteCalc"));
    auto apply = reinterpret_cast<EngineCommandEntryFn>(Symbol(m, L"cppApplyAttributes"));
    auto validate = reinterpret_cast<EngineCommandEntryFn>(Symbol(m, L"cppExecuteModelValidate"));
    auto facts = reinterpret_cast<EngineFactEntryFn>(Symbol(m, L"cppExecuteFactGen"));
    auto registration = reinterpret_cast<RegisterFuncsFn>(Symbol(m, L"register_funcs"));
    if (!calc || !apply || !validate || !facts || !registration)
        return 0;
    cppExecuteCalc = calc;
    cppApplyAttributes = apply;
    cppExecuteModelValidate = validate;
    cppExecuteFactGen = facts;
    register_funcs = registration;
    register_funcs(&CallbackTable());
    return 1;
}

// The caller's pointer is cleared before the host's release runs, so it never refers to a released
// module.
int UnLoadCalculateModule(OrvikModule** module)
{
    if (!module || !*module)
        return 0;
    OrvikModule* m = *module;
    *module = nullptr;
    return m->release(m);
}

// An existing object means the solver is ready. Otherwise the module is loaded only if the state
// has none yet, and an object is then created from it. A module without createObject stays loaded,
// and the call gives 0.
int LoadSimulEqnPackage()
{
    if (!State())
        return 0;
    void*& object = EqSolverObjectSlot();
    void*& solverModule = SolverModuleSlot();
    if (object)
        return 1;
    const OrvikExtensionHandle* handle = Exported_QuixHandle;
    if (!solverModule) {
        solverModule = handle && handle->loadExtension ? handle->loadExtension(kSolverModule, Length(kSolverModule), 0)
                                                       : nullptr;
        if (!solverModule)
            return 0;
    }
    auto* m = static_cast<OrvikModule*>(solverModule);
    object = m->createObject ? m->createObject(m) : nullptr;
    return object ? 1 : 0;
}

// The object is released before the module that created it. Each slot is cleared before its
// release.
int UnLoadSimulEqnPackage()
{
    void*& object = EqSolverObjectSlot();
    void*& solverModule = SolverModuleSlot();
    if (object) {
        auto* solver = static_cast<EqSolverObject*>(object);
        object = nullptr;
        solver->release(solver);
    }
    if (solverModule) {
        auto* m = static_cast<OrvikModule*>(solverModule);
        solverModule = nullptr;
        m->release(m);
    }
    return 0;
}

int SimulEqnSolve(double tolerance, int iterations, int rows, int columns, const double* values,
                  const int* rowIndexes, const int* columnStarts, const double* rhs, double* solution,
                  int* report, double* reportValue)
{
    // The object is taken from the procedure state, so a missing state also ends in the log line
    // and -99.
    auto* solver = static_cast<EqSolverObject*>(EqSolverObjectSlot());
    if (!solver) {
        HostBlock()->log.xpslog(
            "Should not happen.... the simultaneous equation code was not loaded when it should have been.");
        return kSolverNotLoaded;
    }
    return solver->solve(tolerance, iterations, rows, columns, values, rowIndexes, columnStarts, rhs, solution,
                         report, reportValue);
}

} // namespace proc
