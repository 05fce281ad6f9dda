// The calculation under the fault sweep (testing/fault_sweep.h) on the private MariaDB server: the
// calculation, balance adjustments and rollup run as the command director runs them, with one
// summary committed at the end, on a small model with a cycle; each host call fails in turn.
#include "engine/algo/tests/calc_db_fixture.h"
#include "testing/fault_sweep.h"
#include "testing/table_snapshot.h"

#include <gtest/gtest.h>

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

    // The calculation as the director runs it: each command after the one before succeeded, then
    // the summary committed; true when nothing threw and the summary's code is 0.
    bool RunCalculation()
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
        const bool ran = run(CAlgoCalculate()) && run(CAlgoBalanceAdjusts()) && run(CAlgoRollup());
        code = sweepSummary->Commit();
        return ran && code == 0;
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
    std::vector<std::string> tables;
    for (const char* table : kTables)
        tables.push_back(std::string("M21_") + table);
    TableSnapshot before(host, tables);
    const std::vector<std::string> databaseTables = DatabaseTables(host);
    // What the calculation reads and writes, apart from its reports.
    const auto state = [&] {
        std::string text;
        for (const char* table : {"AccountCenter", "CostElement", "Cycle", "TakeANumber"})
            text += RowsText(host, std::string("SELECT * FROM M21_") + table + " ORDER BY 1, 2");
        return text;
    };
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
    steps.check = [&](const FaultCase& c) {
        if (!c.succeeded && thrown != -1) {
            // The operation's code and its reason: a fatal or error message in the summary.
            EXPECT_GE(code, kSummaryErrors);
            EXPECT_FALSE(Posted(3).empty() && Posted(2).empty()) << "no fatal or error message";
        } else if (!c.succeeded) {
            // Every command succeeded and the summary could not be stored: fatal, said in the log.
            EXPECT_EQ(code, kSummaryFatal);
            EXPECT_TRUE(SummaryFailureLogged(host)) << "the summary's failure is not in the log";
        }
        EXPECT_EQ(DatabaseTables(host), databaseTables) << "a table left behind or lost";
    };
    const FaultSweepFigures figures = RunFaultSweep(host, steps);
    EXPECT_GT(figures.runs, 0);
}

} // namespace
} // namespace orvik::test
