// The built module behind the fake host's solver slots: load, solve and release as the host
// procedure does them.
#include "abi/eqsolver.h"
#include "engine/foundation/bridge.h"
#include "testing/fake_host_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvik::test {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;

constexpr const char* kNotLoadedLine =
    "Should not happen.... the simultaneous equation code was not loaded when it should have "
    "been.";

class SolverSlots : public FakeHostTest {
protected:
    // The two-account cycle (A passes all to B, B 20 % back), cost entering at A, in the
    // slot's order: values, row indexes, column starts.
    int SolveCycle(double* x)
    {
        static const double values[] = {1.0, -1.0, -0.2, 1.0};
        static const int rows[] = {0, 1, 0, 1};
        static const int starts[] = {0, 2, 4};
        static const double rhs[] = {1.0, 0.0};
        int report = 0;
        double reportValue = 0.0;
        return t.SimulEqnSolve(1e-12, 1000, 2, 2, values, rows, starts, rhs, x, &report,
                               &reportValue);
    }

    const BridgeCallbackTable& t = host.Table();
};

TEST_F(SolverSlots, LoadSolveAndReleaseTheModule)
{
    double x[2] = {0.0, 0.0};
    EXPECT_EQ(SolveCycle(x), -99);
    EXPECT_THAT(host.LogTexts(slot::SimulEqnSolve), ElementsAre(kNotLoadedLine));

    EXPECT_EQ(t.LoadSimulEqnPackage(), 1);
    EXPECT_EQ(t.LoadSimulEqnPackage(), 1);   // held: no second load
    EXPECT_EQ(host.SolverLoads(), 1);
    EXPECT_EQ(SolveCycle(x), EQSOLVER_SOLVED);
    EXPECT_THAT(x, ElementsAre(DoubleNear(1.25, 1e-14), DoubleNear(1.25, 1e-14)));
    EXPECT_EQ(host.SolverSolves(), 1);

    EXPECT_EQ(t.UnLoadSimulEqnPackage(), 0);
    EXPECT_EQ(t.UnLoadSimulEqnPackage(), 0);   // nothing held: nothing to do
    EXPECT_EQ(host.SolverReleases(), 1);
    EXPECT_EQ(SolveCycle(x), -99);

    // A later load loads the module again, with nothing kept from before.
    EXPECT_EQ(t.LoadSimulEqnPackage(), 1);
    EXPECT_EQ(host.SolverLoads(), 2);
    EXPECT_EQ(SolveCycle(x), EQSOLVER_SOLVED);
    EXPECT_EQ(host.SolverSolves(), 2);
}

TEST_F(SolverSlots, AMissingModuleIsNoSolver)
{
    host.SetSolverModulePath("/nonexistent/eqsolver.so");
    EXPECT_EQ(t.LoadSimulEqnPackage(), 0);
    EXPECT_EQ(host.SolverLoads(), 0);
    double x[2] = {0.0, 0.0};
    EXPECT_EQ(SolveCycle(x), -99);
    EXPECT_EQ(t.UnLoadSimulEqnPackage(), 0);
    EXPECT_EQ(host.SolverReleases(), 0);
}

TEST_F(SolverSlots, TheEngineSolvesThroughTheProxy)
{
    ASSERT_TRUE(CBridgeCPPProxy::LoadSimulEqnPackage());
    const double values[] = {2.0, 4.0};
    const int rows[] = {0, 1};
    const int starts[] = {0, 1, 2};
    const double rhs[] = {1.0, 1.0};
    double x[2] = {0.0, 0.0};
    int report = 0;
    double reportValue = 0.0;
    EXPECT_EQ(CBridgeCPPProxy::SimulEqnSolve(1e-12, 1000, 2, 2, values, rows, starts, rhs, x,
                                             &report, &reportValue),
              0);
    EXPECT_THAT(x, ElementsAre(0.5, 0.25));
    CBridgeCPPProxy::UnLoadSimulEqnPackage();
    EXPECT_EQ(host.SolverReleases(), 1);
}

TEST_F(SolverSlots, AScriptedSolverAnswersInsteadOfTheModule)
{
    host.SetSolver([](double, int, int, int, const double*, const int*, const int*,
                      const double*, double*, int*, double*) { return 7; });
    EXPECT_EQ(t.LoadSimulEqnPackage(), 1);
    double x[2] = {0.0, 0.0};
    EXPECT_EQ(SolveCycle(x), 7);
    EXPECT_THAT(x, ElementsAre(0.0, 0.0));
}

} // namespace
} // namespace orvik::test
