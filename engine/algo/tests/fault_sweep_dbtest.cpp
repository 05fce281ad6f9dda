// Commands under the fault sweep (testing/fault_sweep.h) on the private MariaDB server, run as the
// command director runs them, with one summary committed at the end, on a small model with a
// cycle; each host call fails in turn: the calculation with balance adjustments and rollup, model
// verification, and the single-stage contribution of the calculated model.
#include "engine/algo/tests/calc_db_fixture.h"
#include "engine/algo/verify_models.h"
#include "testing/fault_sweep.h"
#include "testing/table_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

// Resource R (entered 9000) gives 1/3 each to the service departments S1 and S2 and to the
// production department P; S1 and S2 serve each other (a cycle) and P; external unit X gives S1
// 10 units at 5. Centers 100 (S1, S2, P) and 200 (R) under the top.
class CalculationSweepTest : public CalcDbTest {
protected:
    static constexpr long R = 1, S1 = 11, S2 = 12, P = 21, X = 31;

    CalculationSweepTest()
    {
        Driver(40, 3);
        Account(R, kResource, 40, 9000);
        for (long id : {S1, S2, P})
            Account(id, kActivity, 40);
        Unit(X, 5);
        long flow = 100;
        const struct {
            long source, destination;
            double quantity;
        } assignments[] = {{R, S1, 1},  {R, S2, 1},  {R, P, 1},   {S1, S2, 20},
                           {S1, P, 80}, {S2, S1, 10}, {S2, P, 90}};
        for (const auto& a : assignments)
            Flow(++flow, 5, a.source, a.destination, a.quantity);
        Flow(++flow, 12, X, S1, 10);
        Center(100, kActivity);
        Center(200, kResource);
        Under(100, 0);
        Under(200, 0);
        for (long id : {S1, S2, P})
            Under(id, 100);
        Under(R, 200);
    }

    // The commands as the director runs them: each after the one before succeeded, then the
    // summary committed; true when nothing threw and the summary's code is 0.
    template <class... Commands>
    bool RunCommands()
    {
        sweepSummary = std::make_unique<COperationSummary>(record, operationId);
        const auto run = [this](auto command) {
            try {
                command.Execute(record, sweepSummary.get());
                return true;
            } catch (const CZELTProcException& e) {
                thrown = e.Error();
                return false;
            }
        };
        thrown = -1;
        const bool ran = (run(Commands()) && ...);
        code = sweepSummary->Commit();
        return ran && code == 0;
    }
    bool RunCalculation() { return RunCommands<CAlgoCalculate, CAlgoBalanceAdjusts, CAlgoRollup>(); }

    // The check of every failed run: the operation's code and its reason (a fatal or error message
    // in the summary, or the summary's own failure in the log), and no table made or lost.
    void CheckFailure(const FaultCase& c, const std::vector<std::string>& databaseTables)
    {
        if (!c.succeeded) {
            EXPECT_GE(code, kSummaryErrors);
            if (thrown != -1 || code != kSummaryFatal)
                EXPECT_FALSE(Posted(3).empty() && Posted(2).empty()) << "no fatal or error message";
            else
                EXPECT_TRUE(SummaryFailureLogged(host)) << "the summary's failure is not in the log";
        }
        EXPECT_EQ(DatabaseTables(host), databaseTables) << "a table left behind or lost";
    }

    // The model tables of model 21 and those named.
    static std::vector<std::string> Tables(std::vector<std::string> more = {})
    {
        for (const char* table : kTables)
            more.push_back(std::string("M21_") + table);
        return more;
    }

    // The rows of the tables, in the order of their first two columns.
    std::string State(std::initializer_list<const char*> tables)
    {
        std::string text;
        for (const char* table : tables)
            text += RowsText(host, std::string("SELECT * FROM M21_") + table + " ORDER BY 1, 2");
        return text;
    }

    std::vector<unsigned long> Posted(int level)
    {
        std::vector<unsigned long> ids;
        for (const auto& [at, messages] : sweepSummary->Messages())
            if (static_cast<int>(at) == level)
                for (const auto& [key, entries] : messages)
                    ids.push_back(key.GetResourceId());
        return ids;
    }

    std::unique_ptr<COperationSummary> sweepSummary;
    long code = -1;
};

TEST_F(CalculationSweepTest, EveryHostCallFailingInTurnEndsCleanlyAndARerunIsWhole)
{
    // A failing call fails before the procedure's slot runs: the engine sees the same either way.
    if (DbHost::ThroughProcedure())
        GTEST_SKIP() << "swept with the database slots served directly";
    TableSnapshot before(host, Tables());
    const std::vector<std::string> databaseTables = DatabaseTables(host);
    // What the calculation reads and writes, apart from its reports.
    const auto state = [&] { return State({"AccountCenter", "CostElement", "Cycle", "TakeANumber"}); };
    const std::string start = state();

    FaultSweepSteps steps;
    steps.command = "calculation with balance adjustments and rollup";
    steps.reset = [&] {
        before.Restore();
        cTakeANumber::Reset();
    };
    steps.run = [&] { return RunCalculation(); };
    // A balance adjustment's id is any number the allocator hands out: its rows are compared by
    // their ends.
    steps.results = [&] {
        return RowsText(host, "SELECT * FROM M21_AccountCenter WHERE Type <> 27 ORDER BY Type, Id") +
               RowsText(host, "SELECT SourceId, DestinationId, ModuleId, DriverId, BAItemType, "
                              "AssignedCost, CECost, RecipRcvdAsgn, RecipGivenAsgn FROM "
                              "M21_AccountCenter WHERE Type = 27 ORDER BY SourceId, DestinationId") +
               RowsText(host, "SELECT * FROM M21_CostElement ORDER BY Type, Id") +
               RowsText(host, "SELECT * FROM M21_Cycle ORDER BY Id, ItemId");
    };
    steps.untouched = [&] { return state() == start; };
    steps.check = [&](const FaultCase& c) { CheckFailure(c, databaseTables); };
    const FaultSweepFigures figures = RunFaultSweep(host, steps);
    EXPECT_GT(figures.runs, 0);
}

// Verification reads the model and writes nothing but its progress rows and its summary: a
// failed run leaves the model as it was, a run that succeeds reports the same findings.
TEST_F(CalculationSweepTest, VerificationWithEveryHostCallFailingInTurn)
{
    if (DbHost::ThroughProcedure())
        GTEST_SKIP() << "swept with the database slots served directly";
    record.m_nCommandKind = eCmdVerify;
    std::strcpy(record.m_szCommand, "MDLVRFY");
    TableSnapshot before(host, Tables());
    const std::vector<std::string> databaseTables = DatabaseTables(host);
    const auto model = [&] { return State({"AccountCenter", "CostElement", "Cycle", "AttributeAssociation"}); };
    const std::string start = model();

    FaultSweepSteps steps;
    steps.command = "model verification";
    steps.reset = [&] { before.Restore(); };
    // Its findings are messages of the summary, up to fatal ones (flows of one driver with
    // different quantities): a run fails when the command throws or its summary is not stored.
    steps.run = [&] {
        RunCommands<CAlgoVerifyModels>();
        return thrown == -1 && !SummaryFailureLogged(host);
    };
    // The findings by level, and the model, which verification never changes.
    steps.results = [&] {
        std::string text;
        for (int level = 0; level <= 3; ++level) {
            text += std::to_string(level) + ":";
            for (unsigned long id : Posted(level))
                text += " " + std::to_string(id);
            text += "\n";
        }
        return text + model();
    };
    steps.untouched = [&] { return model() == start; };
    steps.check = [&](const FaultCase& c) {
        CheckFailure(c, databaseTables);
        EXPECT_EQ(model(), start) << "verification changed the model";
    };
    const FaultSweepFigures figures = RunFaultSweep(host, steps);
    EXPECT_GT(figures.runs, 0);
}

// The single-stage contribution of the calculated model replaces the period's rows of ContribRes.
TEST_F(CalculationSweepTest, SingleStageContributionWithEveryHostCallFailingInTurn)
{
    if (DbHost::ThroughProcedure())
        GTEST_SKIP() << "swept with the database slots served directly";
    host.Run("CREATE TABLE IF NOT EXISTS M21_ContribRes LIKE M12_ContribRes");
    host.Run("DELETE FROM M21_ContribRes");
    ASSERT_TRUE(RunCalculation()) << thrown;
    TableSnapshot before(host, Tables({"M21_ContribRes"}));
    const std::vector<std::string> databaseTables = DatabaseTables(host);
    const auto shares = [&] {
        return RowsText(host, "SELECT PeriodId, ScenarioId, SourceId, DestinationId, ROUND(Contribution, 9) "
                              "FROM M21_ContribRes ORDER BY PeriodId, ScenarioId, SourceId, DestinationId");
    };
    const auto model = [&] { return State({"AccountCenter", "CostElement", "Cycle"}); };
    const std::string start = shares() + model();

    FaultSweepSteps steps;
    steps.command = "single-stage contribution";
    steps.reset = [&] { before.Restore(); };
    steps.run = [&] { return RunCommands<CAlgoContribution>(); };
    steps.results = [&] { return shares() + model(); };
    steps.untouched = [&] { return shares() + model() == start; };
    steps.check = [&](const FaultCase& c) { CheckFailure(c, databaseTables); };
    const FaultSweepFigures figures = RunFaultSweep(host, steps);
    EXPECT_GT(figures.runs, 0);
}

} // namespace
} // namespace orvik::test
