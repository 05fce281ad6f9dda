// Binding the engine module by name and symbol, and the solver extension loaded on the
// engine's request, through the stand-in host's extension handle.
#include "proc/callback_table.h"
#include "proc/frame.h"
#include "proc/host_access.h"
#include "proc/module_binding.h"
#include "engine/foundation/bridge.h"
#include "testing/orvik_host.h"
#include "testing/proc_session.h"

#include <gmock/gmock.h>

#include <cwchar>
#include <memory>
#include <string>

namespace proc {
namespace {

using ::testing::HasSubstr;

// Each test starts the host from its config, then a ProcSession named "orvik". t refers to the
// procedure's callback table.
class ModuleBinding : public orvik::test::OrvikHostTest {
protected:
    // The config parameter lets a derived fixture point the host at another module folder.
    explicit ModuleBinding(orvik::host::HostConfig config = Config()) : OrvikHostTest(std::move(config)) {}

    void SetUp() override
    {
        OrvikHostTest::SetUp();
        session = std::make_unique<orvik::test::ProcSession>("orvik");
    }
    void TearDown() override { session.reset(); }

    std::unique_ptr<orvik::test::ProcSession> session;
    const BridgeCallbackTable& t = CallbackTable();
};

TEST_F(ModuleBinding, TheBuiltEngineBindsWhenItExportsEveryEntry)
{
    OrvikModule* module = nullptr;
    ASSERT_EQ(LoadCalculateModule(&module), 1);
    ASSERT_NE(module, nullptr);
    bool complete = true;
    // Each name is looked up with its length in wide characters. complete stays true only if all
    // five are exported.
    for (const wchar_t* name : {L"cppExecuteCalc", L"cppApplyAttributes", L"cppExecuteModelValidate",
                                L"cppExecuteFactGen", L"register_funcs"})
        complete = complete && module->findSymbol(module, name, static_cast<int32_t>(std::wcslen(name)), 0);
    // Binding replaces the global table, so the old one is kept and put back by
    // register_funcs(before) at the end.
    const BridgeCallbackTable* before = ::context;
    EXPECT_EQ(RegisterVEK_TO_CPP_Bridge(&module), complete ? 1 : 0);
    // The engine of this process is the module's: once bound, its table is the procedure's.
    EXPECT_EQ(::context, complete ? &CallbackTable() : before);
    // Unloading nulls the caller's pointer and leaves the host's module table empty.
    EXPECT_EQ(UnLoadCalculateModule(&module), 0);
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(host.ModuleTable().Loaded(), 0u);
    ::register_funcs(before);
}

TEST_F(ModuleBinding, AModuleWithoutTheEntriesBindsNothing)
{
    EXPECT_EQ(RegisterVEK_TO_CPP_Bridge(nullptr), 0);
    OrvikModule* none = nullptr;
    EXPECT_EQ(RegisterVEK_TO_CPP_Bridge(&none), 0);
    std::string error;
    // costproc loads but lacks the engine entries. Binding it must leave both cppExecuteCalc and
    // ::context as they were.
    OrvikModule* other = host.ModuleTable().Load("costproc", error);
    ASSERT_NE(other, nullptr) << error;
    const EngineCommandEntryFn kept = cppExecuteCalc;
    const BridgeCallbackTable* table = ::context;
    EXPECT_EQ(RegisterVEK_TO_CPP_Bridge(&other), 0);
    EXPECT_EQ(cppExecuteCalc, kept);
    EXPECT_EQ(::context, table);
    EXPECT_EQ(UnLoadCalculateModule(&other), 0);
}

TEST_F(ModuleBinding, AFailedEngineLoadStoresNull)
{
    // Working on a copy of the host's handle, with loadModule made to fail, leaves the real handle
    // intact. The global is restored at the end so later tests see the real handle.
    OrvikExtensionHandle refusing = *Exported_QuixHandle;
    refusing.loadModule = [](const wchar_t*, int32_t, int32_t, int32_t) -> OrvikModule* { return nullptr; };
    const OrvikExtensionHandle* kept = Exported_QuixHandle;
    Exported_QuixHandle = &refusing;
    // A non-null value shows that a failed load overwrites the pointer with null.
    OrvikModule* module = reinterpret_cast<OrvikModule*>(0x1);
    EXPECT_EQ(LoadCalculateModule(&module), 0);
    EXPECT_EQ(module, nullptr);
    Exported_QuixHandle = kept;
}

// The engine module of the stand-in module folder.
class StandInModules : public ModuleBinding {
protected:
    static orvik::host::HostConfig Folder()
    {
        orvik::host::HostConfig config = Config();
        config.modulePath = std::string(ORVIK_BUILD_DIR) + "/standin";
        return config;
    }
    StandInModules() : ModuleBinding(Folder()) {}
};

TEST_F(StandInModules, TheEngineIsBoundByNameAndGetsTheTable)
{
    OrvikModule* module = nullptr;
    ASSERT_EQ(LoadCalculateModule(&module), 1);
    EXPECT_EQ(RegisterVEK_TO_CPP_Bridge(&module), 1);
    auto registered = reinterpret_cast<const BridgeCallbackTable* (*)()>(
        module->findSymbol(module, L"standin_registered_table", 24, 0));
    EXPECT_EQ(registered(), &CallbackTable());
    // After binding, the global entry is the module's exported symbol itself.
    EXPECT_EQ(reinterpret_cast<void*>(cppExecuteFactGen), module->findSymbol(module, L"cppExecuteFactGen", 17, 0));
    EXPECT_EQ(cppExecuteCalc(nullptr, nullptr), 0);
    EXPECT_EQ(UnLoadCalculateModule(&module), 0);
    // The entries keep their last values between statements.
    EXPECT_NE(cppExecuteCalc, nullptr);
}

TEST_F(ModuleBinding, TheSolverSolvesOnlyOnceLoadedAndLoadsOnce)
{
    // The value 7 shows that a solve before loading leaves the solution untouched.
    double solution[1] = {7};
    const double values[] = {2};
    const int rowIndexes[] = {0};
    // The matrix is in compressed columns: column j runs from columnStarts[j] to columnStarts[j +
    // 1], giving the 1x1 matrix 2 with right side 4.
    const int columnStarts[] = {0, 1};
    const double rhs[] = {4};
    EXPECT_EQ(t.SimulEqnSolve(1e-12, 1000, 1, 1, values, rowIndexes, columnStarts, rhs, solution, nullptr, nullptr),
              kSolverNotLoaded);
    EXPECT_TRUE(Logged("Should not happen.... the simultaneous equation code was not loaded when it should have been."));
    EXPECT_EQ(solution[0], 7);
    EXPECT_EQ(t.UnLoadSimulEqnPackage(), 0); // nothing loaded: nothing done

    // The first request loads the module and makes its object; the second finds them.
    ASSERT_EQ(t.LoadSimulEqnPackage(), 1);
    ASSERT_EQ(host.ModuleTable().Loaded(), 1u);
    // The second request finds the module already loaded, so the table still counts one.
    EXPECT_EQ(t.LoadSimulEqnPackage(), 1);
    EXPECT_EQ(host.ModuleTable().Loaded(), 1u);
    EXPECT_NE(State()->solverObject, nullptr);

    // A two-account cycle solved by the build's module, forwarded as the engine passes it: x0 = 100 + 0.2 x1, x1 = 50 + 0.5 x0.
    const double cycle[] = {1, -0.5, -0.2, 1};
    const int cycleRows[] = {0, 1, 0, 1};
    const int cycleStarts[] = {0, 2, 4};
    const double cycleRhs[] = {100, 50};
    double x[2] = {};
    int iterations = -1;
    EXPECT_EQ(t.SimulEqnSolve(1e-12, 1000, 2, 2, cycle, cycleRows, cycleStarts, cycleRhs, x, &iterations, nullptr), 0);
    EXPECT_NEAR(x[0], 100 + 0.2 * x[1], 1e-9);
    EXPECT_NEAR(x[1], 50 + 0.5 * x[0], 1e-9);

    // Releasing frees the object, then the module; a later request loads them again.
    EXPECT_EQ(t.UnLoadSimulEqnPackage(), 0);
    EXPECT_EQ(host.ModuleTable().Loaded(), 0u);
    EXPECT_EQ(State()->solverObject, nullptr);
    // After release the solve is refused again, as before the first load.
    EXPECT_EQ(t.SimulEqnSolve(1e-12, 1000, 2, 2, cycle, cycleRows, cycleStarts, cycleRhs, x, nullptr, nullptr),
              kSolverNotLoaded);
    EXPECT_EQ(t.LoadSimulEqnPackage(), 1);
    EXPECT_EQ(host.ModuleTable().Loaded(), 1u);
}

TEST_F(ModuleBinding, ASolverThatCannotBeLoadedIsNone)
{
    OrvikExtensionHandle refusing = *Exported_QuixHandle;
    // With loadExtension made to fail, the package reports 0 and no solver module is kept.
    refusing.loadExtension = [](const wchar_t*, int32_t, int32_t) -> OrvikModule* { return nullptr; };
    const OrvikExtensionHandle* kept = Exported_QuixHandle;
    Exported_QuixHandle = &refusing;
    EXPECT_EQ(CallbackTable().LoadSimulEqnPackage(), 0);
    EXPECT_EQ(State()->solverModule, nullptr);
    Exported_QuixHandle = kept;
}

} // namespace
} // namespace proc
