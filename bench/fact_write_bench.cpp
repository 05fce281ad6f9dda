// Speed of the fact engine's bulk fact writer on the private server: 1M rows of a stage-key fact
// table (period, scenario, three stage keys, six measures, one numeric attribute and the total
// driver quantity, several of them NULL in some rows) through CFactWriter (factory, callback
// table and the database-backed host, which stages and inserts every batch of 100000 rows),
// against a bare ODBC array insert of the same rows into a table of the same shape with the
// host's array size and the same commit points. Prints the ratio (writer throughput / bare
// throughput, by the fastest of seven repetitions of each side, run interleaved) as a goal line.
//
// Needs the private server: scripts/bench.sh starts it, runs this and stops it.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/fact/db/bulk_writer.h"
#include "engine/fact/db/query.h"
#include "host/odbc/connection.h"
#include "testing/db_host.h"

namespace {

constexpr std::size_t kRows = 1000000;
constexpr std::size_t kCommitRows = 100000;                            // the writer's batch
constexpr std::size_t kArrayRows = orvik::odbc::kDefaultParamsetRows;  // the host's array size
constexpr double kGoal = 0.7;
constexpr short kPeriod = 3;
constexpr short kScenario = 1;

const char kTemplate[] = "bench_fact_shape";
const char kTable[] = "bench_facts";
const wchar_t kTableW[] = L"bench_facts";

// ---- the rows -----------------------------------------------------------------------------------

// One fact row: three stage keys (the third missing in every fourth row) and the measures, of
// which output quantity, revenue and sold quantity are missing in some rows (NaN here).
struct Fact {
    int stage1;
    int stage2;
    int stage3; // 0: NULL
    double cost;
    double output;
    double revenue;
    double sold;
    double userTdq;
    double userOutput;
    double weight;
    double tdq;
};

constexpr double kMissing = __builtin_nan("");

bool Missing(double value) { return value != value; }

Fact FactRow(std::size_t r) {
    return Fact{static_cast<int>(1000 + r % 50),
                static_cast<int>(2000 + (r * 7) % 300),
                r % 4 == 0 ? 0 : static_cast<int>(3000 + r % 1000),
                static_cast<double>(r) * 0.75 + 0.1,
                r % 5 == 0 ? kMissing : static_cast<double>(r % 100),
                r % 3 == 0 ? static_cast<double>(r) * 0.2 : kMissing,
                r % 3 == 0 ? static_cast<double>(r % 40) : kMissing,
                static_cast<double>(r % 13),
                1.0,
                static_cast<double>(r % 9) * 0.5,
                static_cast<double>(r % 11)};
}

// ---- the engine side ----------------------------------------------------------------------------

struct Engine {
    orvik::test::DbHost host;

    // Creates the template table as the fact engine does: its CREATE TABLE with three stage keys
    // and attribute 3501, then the column that its writer adds.
    Engine() {
        host.Install();
        Check(host.Db().Execute(std::string("DROP TABLE IF EXISTS ") + kTemplate));
        zeltMSCV2::CQuery query;
        query.Open(L"", 31, kPeriod, kScenario);
        query.CreateFactTbl(L"bench_fact_shape", {L"Stage1", L"Stage2", L"Stage3"}, {3501});
        query.UpdateFactTbl(L"ALTER TABLE bench_fact_shape ADD TotalDriverQuantity FLOAT(53) NULL");
    }
    ~Engine() { host.Uninstall(); }

    static void Check(const orvik::odbc::Status& status) {
        if (!status.ok()) throw std::runtime_error(status.Text());
    }
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

void Reset() {
    orvik::odbc::Connection& db = TheEngine().host.Db();
    Engine::Check(db.Execute(std::string("DROP TABLE IF EXISTS ") + kTable));
    Engine::Check(db.Execute(std::string("CREATE TABLE ") + kTable + " LIKE " + kTemplate));
}

struct WriterDeleter {
    void operator()(zeltMSCV2::CFactWriter* w) const { zeltMSCV2::CFactWriter::DeleteBulkWriter(w); }
};

// The rows through the writer, as the fact-table writers use it: columns by ordinal, the pair
// set once, a missing value written through its null marker.
void InsertThroughWriter() {
    using zeltMSCV2::nullable;
    std::unique_ptr<zeltMSCV2::CFactWriter, WriterDeleter> w(
        zeltMSCV2::CFactWriter::CreateBulkWriter(L""));
    if (w->Open(L"", kTableW) < 0) throw std::runtime_error("the fact table cannot be opened");
    const unsigned long period = w->Ordinal(L"PeriodId");
    const unsigned long scenario = w->Ordinal(L"ScenarioId");
    const unsigned long stage1 = w->Ordinal(L"Stage1");
    const unsigned long stage2 = w->Ordinal(L"Stage2");
    const unsigned long stage3 = w->Ordinal(L"Stage3");
    const unsigned long cost = w->Ordinal(L"Cost");
    const unsigned long output = w->Ordinal(L"OutputQuantity");
    const unsigned long revenue = w->Ordinal(L"Revenue");
    const unsigned long sold = w->Ordinal(L"SoldQuantity");
    const unsigned long userTdq = w->Ordinal(L"UserTotalDriverQuantity");
    const unsigned long userOutput = w->Ordinal(L"UserOutputQuantity");
    const unsigned long weight = w->Ordinal(L"Attribute3501");
    const unsigned long tdq = w->Ordinal(L"TotalDriverQuantity");
    auto value = [](double v) { return Missing(v) ? nullable<double>() : nullable<double>(v); };
    w->Reset();
    w->Set(period, kPeriod);
    w->Set(scenario, kScenario);
    for (std::size_t r = 0; r < kRows; ++r) {
        const Fact f = FactRow(r);
        w->Set(stage1, f.stage1);
        w->Set(stage2, f.stage2);
        w->SetNullable(stage3, f.stage3 == 0 ? nullable<int>() : nullable<int>(f.stage3));
        w->Set(cost, f.cost);
        w->SetNullable(output, value(f.output));
        w->SetNullable(revenue, value(f.revenue));
        w->SetNullable(sold, value(f.sold));
        w->Set(userTdq, f.userTdq);
        w->Set(userOutput, f.userOutput);
        w->Set(weight, f.weight);
        w->Set(tdq, f.tdq);
        if (w->Insert(0, false) < 0) throw std::runtime_error("a fact row was not inserted");
    }
    if (w->CommitBatch(true) < 0) throw std::runtime_error("the last batch was not committed");
}

// ---- bare ODBC ----------------------------------------------------------------------------------

void InsertBare() {
    orvik::bench::BareArrayInsert bare(
        "INSERT INTO bench_facts (PeriodId, ScenarioId, Stage1, Stage2, Stage3, Cost, "
        "OutputQuantity, Revenue, SoldQuantity, UserTotalDriverQuantity, UserOutputQuantity, "
        "Attribute3501, TotalDriverQuantity) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        kArrayRows, kCommitRows);
    std::vector<SQLSMALLINT> period, scenario;
    std::vector<SQLINTEGER> stage1, stage2, stage3;
    std::vector<double> measures[8];
    std::vector<SQLLEN> indicators[13];
    bare.Bind(1, SQL_C_SSHORT, SQL_SMALLINT, period, indicators[0]);
    bare.Bind(2, SQL_C_SSHORT, SQL_SMALLINT, scenario, indicators[1]);
    bare.Bind(3, SQL_C_SLONG, SQL_INTEGER, stage1, indicators[2]);
    bare.Bind(4, SQL_C_SLONG, SQL_INTEGER, stage2, indicators[3]);
    bare.Bind(5, SQL_C_SLONG, SQL_INTEGER, stage3, indicators[4]);
    for (SQLUSMALLINT m = 0; m < 8; ++m)
        bare.Bind(static_cast<SQLUSMALLINT>(6 + m), SQL_C_DOUBLE, SQL_DOUBLE, measures[m], indicators[5 + m]);
    bare.Run(kRows, [&](std::size_t first, std::size_t count) {
        for (std::size_t j = 0; j < count; ++j) {
            const Fact f = FactRow(first + j);
            period[j] = kPeriod;
            scenario[j] = kScenario;
            stage1[j] = f.stage1;
            stage2[j] = f.stage2;
            stage3[j] = f.stage3;
            indicators[4][j] = f.stage3 == 0 ? SQL_NULL_DATA : 0;
            const double values[8] = {f.cost,    f.output,     f.revenue, f.sold,
                                      f.userTdq, f.userOutput, f.weight,  f.tdq};
            for (std::size_t m = 0; m < 8; ++m) {
                measures[m][j] = values[m];
                indicators[5 + m][j] = Missing(values[m]) ? SQL_NULL_DATA : 0;
            }
        }
    });
}

// ---- benchmarks ---------------------------------------------------------------------------------

// Checks the table's rows and NULLs, so that a side that lost rows or values cannot look fast.
void ExpectRows() {
    orvik::odbc::Cursor cursor;
    Engine::Check(TheEngine().host.Db().Query(
        "SELECT COUNT(*), COUNT(Stage3), COUNT(Revenue), SUM(Stage1) FROM bench_facts", cursor));
    bool row = false;
    Engine::Check(cursor.Fetch(row));
    const DBContext& record = *cursor.Record();
    double expected[4] = {static_cast<double>(kRows), 0, 0, 0};
    for (std::size_t r = 0; r < kRows; ++r) {
        const Fact f = FactRow(r);
        expected[1] += f.stage3 != 0;
        expected[2] += !Missing(f.revenue);
        expected[3] += f.stage1;
    }
    for (std::size_t c = 0; c < 4; ++c) {
        if (!row || orvik::odbc::NumberAt(record, c) != expected[c])
            throw std::runtime_error("bench_facts does not hold the rows written (column " +
                                     std::to_string(c + 1) + ")");
    }
}

template <void (*Insert)()>
void Measure(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Reset();
        state.ResumeTiming();
        Insert();
        state.PauseTiming();
        ExpectRows();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

void BM_FactsBare(benchmark::State& state) { Measure<InsertBare>(state); }
void BM_FactsWriter(benchmark::State& state) { Measure<InsertThroughWriter>(state); }

BENCHMARK(BM_FactsBare)->Apply(orvik::bench::FastestOfSeven);
BENCHMARK(BM_FactsWriter)->Apply(orvik::bench::FastestOfSeven);

}  // namespace

int main(int argc, char** argv) {
    orvik::bench::AggregateReporter reporter("min");
    if (!orvik::bench::SetUpAndRunInterleaved(argc, argv, reporter, [] { TheEngine(); })) return 1;
    // Throughput of the writer over that of bare ODBC: the bare time over the writer's.
    std::printf("\n");
    orvik::bench::PrintGoal("GOAL P5",
                            "fact writer / bare ODBC array insert, " + std::to_string(kRows) +
                                " fact rows",
                            reporter.Ratio("BM_FactsBare", "BM_FactsWriter"), kGoal);
    orvik::odbc::Connection& db = TheEngine().host.Db();
    Engine::Check(db.Execute(std::string("DROP TABLE IF EXISTS ") + kTable));
    Engine::Check(db.Execute(std::string("DROP TABLE IF EXISTS ") + kTemplate));
    return 0;
}
