// Speed of model loading: a generated model in the private server (model 13: 100,000 accounts
// with three dimensions, 100,000 entered cost elements, 1,000,000 assignments, 50 drivers) is
// loaded the way the calculation loads it (dimensions, drivers, accounts with their member
// columns, entered cost elements, assignments with the calculation's property lists) through
// CLoadModelFull, the callback table and the host's database slots (testing/db_host.h) into a
// CModel. Beside it, bare ODBC fetches the same statements (the texts the loader sent) into
// arrays bound by column. Prints the rows per second of both and their ratio.
//
// Needs the private server: scripts/bench.sh starts it, runs this and stops it.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/io/load_model_full.h"
#include "testing/catalogue.h"
#include "testing/db_host.h"
#include "testing/db_rows.h"
#include "testing/db_settings.h"

namespace {

constexpr long kModel = 13;
constexpr long kAccounts = 100000;
constexpr long kAssignmentsPerAccount = 10;
constexpr SQLULEN kFetchArray = 1024;
constexpr double kGoal = 0.5;

const std::vector<EProperty> kAccountList = {
    ePropId, ePropModuleId, ePropDriverId, ePropSoldQuantity, ePropRevenue,
    ePropUserTotalDriverQuantity, ePropUserOutputQuantity, ePropDimensionMemberId,
};
const std::vector<EProperty> kEnteredList = {ePropDestinationId, ePropCostFixed};
const std::vector<EProperty> kAssignmentList = {
    ePropSourceId, ePropDestinationId, ePropDriverQuantityFixed, ePropDriverQuantityVariable,
    ePropDriverWeightFixed, ePropDriverWeightVariable, ePropDriverQuantityCalculated,
    ePropDriverQuantityBasic, ePropIdleDriverQuantityUE, ePropAllocatedCost, ePropCostFixed,
    ePropCostVariable, ePropAssignedIdleQuantity, ePropIdleCost,
};

orvik::odbc::ConnectionCache g_cache;

void Run(const std::string& sql)
{
    const orvik::odbc::Status status = orvik::testing::ModelDatabase(g_cache).Execute(sql);
    if (!status.ok())
        throw std::runtime_error(sql + "\n" + status.Text());
}

void DropModel()
{
    for (const char* table : {"AccountCenter", "CostElement", "Driver", "Dimension"})
        Run(std::string("DROP TABLE IF EXISTS M13_") + table);
}

// Model 13 as copies of model 12's tables with a third dimension, filled by the server.
void CreateModel()
{
    DropModel();
    for (const char* table : {"AccountCenter", "CostElement", "Driver", "Dimension"})
        Run(std::string("CREATE TABLE M13_") + table + " LIKE M12_" + table);
    Run("ALTER TABLE M13_AccountCenter ADD COLUMN Dim1003 INT NULL, "
        "ADD COLUMN IsSystemDim1003 SMALLINT NULL");
    Run("INSERT INTO M13_Dimension (Id, Name, Refnum) VALUES (1001, 'Region', 'REG'), "
        "(1002, 'Stages', 'STG'), (1003, 'Channel', 'CHN')");
    Run("INSERT INTO M13_Driver (Id, Name, Refnum, Type, ImplementationType, UseRuleFormula) "
        "SELECT seq, CONCAT('Driver ', seq), CONCAT('D', seq), 6, 1 + seq % 4, 0 "
        "FROM seq_1_to_50");
    Run("INSERT INTO M13_AccountCenter (Id, Type, PeriodId, ScenarioId, ModuleId, Name, "
        "DriverId, SoldQuantity, Revenue, UserTotalDriverQuantity, UserOutputQuantity, "
        "Dim1001, IsSystemDim1001, Dim1002, IsSystemDim1002, Dim1003, IsSystemDim1003) "
        "SELECT seq, 3, 3, 1, 1 + seq % 3, CONCAT('Account ', seq), 1 + seq % 50, "
        "IF(seq % 4 = 0, NULL, seq * 0.5), IF(seq % 5 = 0, NULL, seq * 2.0), "
        "IF(seq % 3 = 0, NULL, 100), NULL, 2000 + seq % 20, 0, "
        "IF(seq % 2 = 0, NULL, 3000 + seq % 7), IF(seq % 11 = 0, 1, 0), 4000 + seq % 5, NULL "
        "FROM seq_1_to_" +
        std::to_string(kAccounts));
    Run("INSERT INTO M13_CostElement (Id, Type, PeriodId, ScenarioId, DestinationId, "
        "CostFixed) SELECT 5000000 + seq, 4, 3, 1, seq, seq * 1.5 FROM seq_1_to_" +
        std::to_string(kAccounts));
    // Ten assignments per account to ten different destinations.
    Run("INSERT INTO M13_CostElement (Id, Type, PeriodId, ScenarioId, SourceId, "
        "DestinationId, FixedQuantity, VariableQuantity, FixedWeight, CostFixed, "
        "DriverQuantityCalculated, AssignedIdleQuantity) "
        "SELECT seq, 5, 3, 1, 1 + (seq - 1) DIV 10, "
        "1 + ((seq - 1) % 10 * 10007 + (seq - 1) DIV 10) % " +
        std::to_string(kAccounts) +
        ", seq % 97, IF(seq % 3 = 0, NULL, 1.5), IF(seq % 7 = 0, 2, NULL), seq * 0.25, "
        "seq % 13, IF(seq % 17 = 0, 1, NULL) FROM seq_1_to_" +
        std::to_string(kAccounts * kAssignmentsPerAccount));
}

// ---- the loader through the callback table -----------------------------------------------------

std::vector<std::string> g_statements;   // the SQL of the loader's timed part, as sent

// Loads the model as the calculation does; returns the SQL that the loader sent.
std::vector<std::string> LoadModel(orvik::test::DbHost& host, CModel& model)
{
    host.ClearRecords();
    CLoadModelFull loader(model);
    loader.GetDimensions();
    loader.GetDrivers2();
    loader.GetAccounts(kAccountList);
    loader.GetElementMeasures(kEnteredList);
    loader.GetAssignments(kAssignmentList, true);
    return host.Sql();
}

std::unique_ptr<CModel> NewModel()
{
    auto model = std::make_unique<CModel>();
    orvik::test::InitializeModel(*model, kModel, 3, 1);
    return model;
}

// One load before the timed ones: it finds the statements that the bare side fetches and warms
// the server's caches for both sides.
void WarmUp()
{
    orvik::test::DbHost host;
    host.Install();
    auto model = NewModel();
    g_statements = LoadModel(host, *model);
    const bool complete = model->m_mapAccounts.size() == static_cast<size_t>(kAccounts) &&
                          model->m_mapAssignments.size() ==
                              static_cast<size_t>(kAccounts * kAssignmentsPerAccount);
    model.reset();
    host.Uninstall();
    if (!complete)
        throw std::runtime_error("the loader read a different model");
}

void BM_LoadThroughLoader(benchmark::State& state)
{
    orvik::test::DbHost host;
    host.Install();
    for (auto _ : state) {
        state.PauseTiming();
        auto model = NewModel();
        state.ResumeTiming();
        LoadModel(host, *model);
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    host.Uninstall();
}

// ---- bare ODBC ---------------------------------------------------------------------------------

using Bare = orvik::bench::BareConnection;

size_t g_bareRows = 0;

void BM_FetchBare(benchmark::State& state)
{
    Bare bare;
    for (auto _ : state) {
        size_t rows = 0;
        for (const std::string& sql : g_statements)
            rows += orvik::bench::FetchEveryRow(bare, sql, kFetchArray);
        g_bareRows = rows;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * g_bareRows));
}

// Repetitions of the two sides run interleaved, so that neither gets the server or the heap in a
// better state than the other.
BENCHMARK(BM_LoadThroughLoader)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->UseRealTime();
BENCHMARK(BM_FetchBare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    orvik::bench::InitializeInterleaved(argc, argv);
    orvik::bench::MedianReporter reporter;
    try {
        CreateModel();
        WarmUp();
        benchmark::RunSpecifiedBenchmarks(&reporter);
        DropModel();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    const auto loader = reporter.medians.find("BM_LoadThroughLoader");
    const auto bare = reporter.medians.find("BM_FetchBare");
    if (loader == reporter.medians.end() || bare == reporter.medians.end() ||
        loader->second <= 0 || bare->second <= 0)
        return 0;
    // Median times in milliseconds; both sides read the same rows.
    const double loaderRate = static_cast<double>(g_bareRows) / (loader->second / 1000.0);
    const double bareRate = static_cast<double>(g_bareRows) / (bare->second / 1000.0);
    const double ratio = loaderRate / bareRate;
    std::printf("\nmodel load of %zu rows: loader %.0f rows/s, bare ODBC %.0f rows/s\n",
                g_bareRows, loaderRate, bareRate);
    orvik::bench::Goal("GOAL P2", "model load rows per second, loader over bare ODBC", ratio, ">=",
                       kGoal);
    benchmark::Shutdown();
    return 0;
}
