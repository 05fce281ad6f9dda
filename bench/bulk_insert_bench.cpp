// Speed of the bulk insert on the private server: 1M rows shaped like generated flows (text
// rows into a CostElement table) and 1M contribution results (doubles-only rows into a
// ContribRes table), each through the engine's bulk insert operation, against a bare ODBC array
// insert of the same rows into the same table with the same array size and commit points. Prints
// the two ratios (bulk insert throughput / bare throughput, by the fastest of seven repetitions
// of each side, run interleaved) as goal lines.
//
// Built twice. bulk_insert_bench serves the engine's callbacks with the database-backed test
// host, which stages and inserts every batch itself. bulk_insert_orvik_bench (built with
// ORVIK_BENCH_THROUGH_ORVIK) is the end-to-end case: the callbacks are costproc's own table,
// whose procedure state runs on the stand-in host orvik in this process; every batch is staged
// in orvik's WORK library and inserted by the step that costproc submits.
//
// Needs the private server: scripts/bench.sh starts it, runs this and stops it.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/db/bulk_ops.h"
#include "engine/model/model.h"
#include "host/odbc/connection.h"
#include "testing/catalogue.h"
#include "testing/db_host.h"
#ifdef ORVIK_BENCH_THROUGH_ORVIK
#include "engine/foundation/bridge.h"
#include "host/orvik/host.h"
#include "proc/callback_table.h"
#include "proc/module.h"
#include "proc/pass_through.h"
#include "testing/db_rows.h"
#include "testing/proc_session.h"

#include <memory>
#endif

namespace {

constexpr std::size_t kRows = 1000000;
constexpr std::size_t kCommitRows = 100000;                            // the bulk batch
constexpr std::size_t kArrayRows = orvik::odbc::kDefaultParamsetRows;  // the host's array size
constexpr double kNull = 1.618e300;
constexpr double kGoal = 0.7;

const char kFlowTable[] = "bench_flows";
const char kContribTable[] = "bench_contrib";

// ---- the rows -----------------------------------------------------------------------------------

// A generated flow: id, flow type, period and scenario, source and destination, fixed and
// variable driver quantity (every third one NULL) and cost.
struct Flow {
    int id;
    short type;
    int source;
    int destination;
    double fixedQuantity;
    double variableQuantity;
    double cost;
};

Flow FlowRow(std::size_t r) {
    const short types[] = {5, 11, 12};
    return Flow{
        static_cast<int>(10000000 + r),      types[r % 3],
        static_cast<int>(1000 + r % 5000),   static_cast<int>(6000 + (r * 7) % 5000),
        static_cast<double>(r % 100) * 0.25, r % 3 == 0 ? kNull : static_cast<double>(r) / 7.0,
        static_cast<double>(r) * 1.5 + 0.1};
}

// A single-stage contribution: source, destination and value.
struct Contribution {
    double source;
    double destination;
    double value;
};

Contribution ContributionRow(std::size_t r) {
    return Contribution{static_cast<double>(1000 + r % 997), static_cast<double>(2000 + r / 997),
                        static_cast<double>(r) * 0.01 + 1.0 / 3.0};
}

constexpr short kPeriod = 3;
constexpr short kScenario = 1;

// ---- the bulk insert ----------------------------------------------------------------------------

#ifndef ORVIK_BENCH_THROUGH_ORVIK
// The engine's callbacks served by the database-backed test host.
struct Engine {
    orvik::test::DbHost host;
    CModel model;

    Engine() {
        host.Install();
        orvik::test::InitializeModel(model);
        model.m_oContext.m_oXml.m_nDbType = eDbMySQL;
    }
    ~Engine() { host.Uninstall(); }
    orvik::odbc::Connection& Db() { return host.Db(); }
};
const char kHow[] = "bulk insert";
#else
// The engine's callbacks are costproc's own table; its procedure state runs on the stand-in
// host orvik in this process, logged in with the model database's data source.
struct Engine {
    orvik::host::Host orvik{Config(), [](std::string_view) {}, [](std::string_view) {}};
    std::unique_ptr<orvik::test::ProcSession> session;
    orvik::odbc::ConnectionCache cache;
    CModel model;

    Engine() {
        std::string error;
        const std::string dsn = orvik::testing::Database().dsn;  // before any ODBC call
        if (!orvik.Start(error)) throw std::runtime_error("orvik did not start: " + error);
        mcn_main(orvik.Block(), &orvik);
        session = std::make_unique<orvik::test::ProcSession>(dsn);
        session->SetDatabaseType(proc::GetDatabaseType());
        register_funcs(&proc::CallbackTable());
        orvik::test::InitializeModel(model);
        model.m_oContext.m_oXml.m_nDbType = eDbMySQL;
    }
    ~Engine() { session.reset(); }
    static orvik::host::HostConfig Config() {
        orvik::host::HostConfig config;
        config.catalogDir = ORVIK_CATALOG_DIR;
        return config;
    }
    orvik::odbc::Connection& Db() { return orvik::testing::ModelDatabase(cache); }
};
const char kHow[] = "end to end, bulk insert through costproc on orvik";
#endif

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

void Check(const orvik::odbc::Status& status) {
    if (!status.ok()) throw std::runtime_error(status.Text());
}

void Reset(const char* table, const char* like) {
    orvik::odbc::Connection& db = TheEngine().Db();
    Check(db.Execute(std::string("DROP TABLE IF EXISTS ") + table));
    Check(db.Execute(std::string("CREATE TABLE ") + table + " LIKE " + like));
}

struct Op {
    CBulkIns* op;
    explicit Op(EItemType type) : op(CBulkOpFactory::BeginBulkInsertOp(TheEngine().model, type)) {}
    ~Op() { CBulkOpFactory::EndBulkInsertOp(op); }
};

void InsertFlowsThroughBulk() {
    Op bulk(eItemAssignment);
    CBulkIns& op = *bulk.op;
    op.OpenAll(L"bench_flows");
    for (std::size_t r = 0; r < kRows; ++r) {
        const Flow f = FlowRow(r);
        op.SetProp(ePropId, f.id);
        op.SetProp(ePropType, f.type);
        op.SetProp(ePropPeriodId, kPeriod);
        op.SetProp(ePropScenarioId, kScenario);
        op.SetProp(ePropSourceId, f.source);
        op.SetProp(ePropDestinationId, f.destination);
        op.SetProp(ePropDriverQuantityFixed, f.fixedQuantity);
        op.SetProp(ePropDriverQuantityVariable, f.variableQuantity);
        op.SetProp(ePropCost, f.cost);
        op.Insert();
    }
    op.Commit(true);
}

void InsertContributionsThroughBulk() {
    Op bulk(eItemRCFacts);
    CBulkIns& op = *bulk.op;
    op.OpenAll(L"bench_contrib");
    op.SetProp(ePropPeriodId, kPeriod);
    op.SetProp(ePropScenarioId, kScenario);
    for (std::size_t r = 0; r < kRows; ++r) {
        const Contribution c = ContributionRow(r);
        op.SetProp(ePropSourceId, c.source);
        op.SetProp(ePropDestinationId, c.destination);
        op.SetProp(ePropContribution, c.value);
        op.Insert();
    }
    op.Commit(true);
}

// ---- bare ODBC ----------------------------------------------------------------------------------

// A bare array insert with the host's array size and the bulk batch's commit points.
struct Bare : orvik::bench::BareArrayInsert {
    explicit Bare(const char* sql) : BareArrayInsert(sql, kArrayRows, kCommitRows) {}
    template <class Fill>
    void Run(Fill fill) {
        BareArrayInsert::Run(kRows, fill);
    }
};

void InsertFlowsBare() {
    Bare bare(
        "INSERT INTO bench_flows (Id, Type, PeriodId, ScenarioId, SourceId, DestinationId, "
        "FixedQuantity, VariableQuantity, Cost) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    std::vector<SQLINTEGER> id, source, destination;
    std::vector<SQLSMALLINT> type, period, scenario;
    std::vector<double> fixed, variable, cost;
    std::vector<SQLLEN> indicators[9];
    bare.Bind(1, SQL_C_SLONG, SQL_INTEGER, id, indicators[0]);
    bare.Bind(2, SQL_C_SSHORT, SQL_SMALLINT, type, indicators[1]);
    bare.Bind(3, SQL_C_SSHORT, SQL_SMALLINT, period, indicators[2]);
    bare.Bind(4, SQL_C_SSHORT, SQL_SMALLINT, scenario, indicators[3]);
    bare.Bind(5, SQL_C_SLONG, SQL_INTEGER, source, indicators[4]);
    bare.Bind(6, SQL_C_SLONG, SQL_INTEGER, destination, indicators[5]);
    bare.Bind(7, SQL_C_DOUBLE, SQL_DOUBLE, fixed, indicators[6]);
    bare.Bind(8, SQL_C_DOUBLE, SQL_DOUBLE, variable, indicators[7]);
    bare.Bind(9, SQL_C_DOUBLE, SQL_DOUBLE, cost, indicators[8]);
    bare.Run([&](std::size_t first, std::size_t count) {
        for (std::size_t j = 0; j < count; ++j) {
            const Flow f = FlowRow(first + j);
            id[j] = f.id;
            type[j] = f.type;
            period[j] = kPeriod;
            scenario[j] = kScenario;
            source[j] = f.source;
            destination[j] = f.destination;
            fixed[j] = f.fixedQuantity;
            variable[j] = f.variableQuantity;
            indicators[7][j] = f.variableQuantity == kNull ? SQL_NULL_DATA : 0;
            cost[j] = f.cost;
        }
    });
}

void InsertContributionsBare() {
    Bare bare(
        "INSERT INTO bench_contrib (PeriodId, ScenarioId, SourceId, DestinationId, Contribution) "
        "VALUES (?, ?, ?, ?, ?)");
    std::vector<SQLSMALLINT> period, scenario;
    std::vector<double> source, destination, value;
    std::vector<SQLLEN> indicators[5];
    bare.Bind(1, SQL_C_SSHORT, SQL_SMALLINT, period, indicators[0]);
    bare.Bind(2, SQL_C_SSHORT, SQL_SMALLINT, scenario, indicators[1]);
    bare.Bind(3, SQL_C_DOUBLE, SQL_DOUBLE, source, indicators[2]);
    bare.Bind(4, SQL_C_DOUBLE, SQL_DOUBLE, destination, indicators[3]);
    bare.Bind(5, SQL_C_DOUBLE, SQL_DOUBLE, value, indicators[4]);
    bare.Run([&](std::size_t first, std::size_t count) {
        for (std::size_t j = 0; j < count; ++j) {
            const Contribution c = ContributionRow(first + j);
            period[j] = kPeriod;
            scenario[j] = kScenario;
            source[j] = c.source;
            destination[j] = c.destination;
            value[j] = c.value;
        }
    });
}

// ---- benchmarks ---------------------------------------------------------------------------------

// Counts the table's rows, so that a side that lost rows cannot look fast.
void ExpectRows(const char* table) {
    orvik::odbc::Cursor cursor;
    Check(TheEngine().Db().Query(std::string("SELECT COUNT(*) FROM ") + table, cursor));
    bool row = false;
    Check(cursor.Fetch(row));
    const double count = row ? orvik::odbc::NumberAt(*cursor.Record(), 0) : 0;
    if (count != static_cast<double>(kRows)) {
        throw std::runtime_error(std::string(table) + " holds " + std::to_string(count) + " rows");
    }
}

template <void (*Insert)()>
void Measure(benchmark::State& state, const char* table, const char* like) {
    for (auto _ : state) {
        state.PauseTiming();
        Reset(table, like);
        state.ResumeTiming();
        Insert();
        state.PauseTiming();
        ExpectRows(table);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

void BM_FlowsBare(benchmark::State& state) {
    Measure<InsertFlowsBare>(state, kFlowTable, "M12_CostElement");
}
void BM_FlowsBulk(benchmark::State& state) {
    Measure<InsertFlowsThroughBulk>(state, kFlowTable, "M12_CostElement");
}
void BM_ContributionsBare(benchmark::State& state) {
    Measure<InsertContributionsBare>(state, kContribTable, "M12_ContribRes");
}
void BM_ContributionsBulk(benchmark::State& state) {
    Measure<InsertContributionsThroughBulk>(state, kContribTable, "M12_ContribRes");
}

BENCHMARK(BM_FlowsBare)->Apply(orvik::bench::FastestOfSeven);
BENCHMARK(BM_FlowsBulk)->Apply(orvik::bench::FastestOfSeven);
BENCHMARK(BM_ContributionsBare)->Apply(orvik::bench::FastestOfSeven);
BENCHMARK(BM_ContributionsBulk)->Apply(orvik::bench::FastestOfSeven);

}  // namespace

int main(int argc, char** argv) {
    orvik::bench::AggregateReporter reporter("min");
    if (!orvik::bench::SetUpAndRunInterleaved(argc, argv, reporter, [] { TheEngine(); })) return 1;
    // Throughput of the bulk insert over that of bare ODBC: the bare time over the bulk's.
    const std::string what = std::string(kHow) + " / bare ODBC array insert, " + std::to_string(kRows) + " ";
    std::printf("\n");
    orvik::bench::PrintGoal("GOAL P1", what + "text rows (generated flows)",
                            reporter.Ratio("BM_FlowsBare", "BM_FlowsBulk"), kGoal);
    orvik::bench::PrintGoal("GOAL P1", what + "doubles-only rows (contributions)",
                            reporter.Ratio("BM_ContributionsBare", "BM_ContributionsBulk"), kGoal);
    Check(TheEngine().Db().Execute(std::string("DROP TABLE IF EXISTS ") + kFlowTable));
    Check(TheEngine().Db().Execute(std::string("DROP TABLE IF EXISTS ") + kContribTable));
    benchmark::Shutdown();
    return 0;
}
