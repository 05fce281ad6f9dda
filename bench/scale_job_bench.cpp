// End to end at scale: a generated model (testing/scale_model.h; 100,000 accounts and 1,000,000
// flows, or 1,000,000 and 10,000,000 with ORVIK_BENCH_SCALE=large; ORVIK_BENCH_ACCOUNTS and
// ORVIK_BENCH_FLOWS choose any other size) is made in the private server and calculated by a
// CALCULATE job through the built orvik with the engine's benchmark file on. Prints per phase
// (load, calculation, save: the sums of the commands' phase scopes in the benchmark file) the
// time and its ratio to the database's own speed measured in the same run: a bare fetch of the
// same tables (accounts and flows of the period, every column) for the load, and a bare array
// insert of as many rows as the save writes (an id and five numbers per flow, an id and eight
// per account) into a table of their own with one UPDATE join merging them into the model's
// tables for the save. Checks that the cost is conserved (the cost objects' costs add up to the
// entered costs) and ends with the goal lines of the job's wall time and of orvik's peak
// resident size, their limits scaled from 600 s and 4 GiB at 10M flows to the flows run.
//
// Needs the private server: scripts/bench.sh starts it (sized for the large model when asked),
// runs this and stops it. Extra arguments are ignored.
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "testing/csv_line.h"
#include "testing/db_rows.h"
#include "testing/db_settings.h"
#include "testing/scale_model.h"
#include "testing/orvik_process.h"

namespace {

using orvik::testing::ScaleModel;

constexpr double kGoalSeconds = 600;   // at 10M flows
constexpr double kGoalGiB = 4;         // at 10M flows
constexpr double kGoalFlows = 10e6;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long FromEnvironment(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atol(value) : fallback;
}

ScaleModel ChosenScale() {
    ScaleModel m;
    const char* scale = std::getenv("ORVIK_BENCH_SCALE");
    const bool large = scale && std::string(scale) == "large";
    m.accounts = FromEnvironment("ORVIK_BENCH_ACCOUNTS", large ? 1000000 : 100000);
    m.flows = FromEnvironment("ORVIK_BENCH_FLOWS", large ? 10000000 : 1000000);
    return m;
}

std::string Count(long n) {
    if (n % 1000000 == 0) return std::to_string(n / 1000000) + "M";
    if (n % 1000 == 0) return std::to_string(n / 1000) + "k";
    return std::to_string(n);
}

orvik::odbc::ConnectionCache g_cache;

orvik::odbc::Connection& Db() { return orvik::testing::ModelDatabase(g_cache); }

void Run(const std::string& sql) {
    const orvik::odbc::Status status = Db().Execute(sql);
    if (!status.ok()) throw std::runtime_error(sql + "\n" + status.Text());
}

double Number(const std::string& sql) {
    const orvik::testing::TextRows rows = orvik::testing::QueryRows(Db(), sql);
    if (rows.empty() || rows[0].empty() || rows[0][0] == "NULL") throw std::runtime_error("no value: " + sql);
    return std::atof(rows[0][0].c_str());
}

// ---- the job --------------------------------------------------------------------------------------

struct Phases {
    double load = 0, calculation = 0, save = 0;
};

// The phases of the commands (calculation, balance adjustments, rollup) from the benchmark file:
// each row of a phase scope that no other phase scope below its command encloses counts for its
// phase. The command's own scope is not a phase, though the calculation's is named like one.
Phases ReadPhases(const std::string& file) {
    static const std::map<std::string, int> kPhase = {
        {"Initialize", 0}, {"LoadData", 0}, {"PreCalculate", 1}, {"Calculate", 1},
        {"PostCalculate", 1}, {"SaveData", 2}, {"Cleanup", 2}};
    constexpr std::size_t kFirstScope = 11;  // date, time, elapsed, depth, version, period,
                                             // scenario, count, operation id, operation, model
    Phases phases;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = orvik::testing::SplitCsvLine(line);
        for (std::string& field : f) field.erase(0, field.find_first_not_of(' '));
        if (f.size() <= kFirstScope + 1) continue;
        const auto phase = kPhase.find(f.back());
        if (phase == kPhase.end()) continue;
        bool enclosed = false;
        for (std::size_t i = kFirstScope + 1; i + 1 < f.size(); ++i) enclosed = enclosed || kPhase.count(f[i]);
        if (enclosed) continue;
        const double seconds = std::atof(f[2].c_str());
        (phase->second == 0 ? phases.load : phase->second == 1 ? phases.calculation : phases.save) += seconds;
    }
    return phases;
}

struct JobResult {
    double wall = 0;
    double peakGiB = 0;
    Phases phases;
};

JobResult RunJob(const ScaleModel& m, const std::filesystem::path& folder) {
    const std::filesystem::path job = folder / "scale.job", bench = folder / "scale_bench.csv",
                                log = folder / "scale.log";
    std::filesystem::remove(bench);
    {
        std::ofstream out(job);
        out << "%let BRIX_CALC_BMRK=Y;\n%let BRIX_CALC_BFILE=" << bench.string() << ";\n"
            << "proc zelt dsn=\"&DSN\";\n  load modelid=" << m.model << " periodid=" << m.period
            << " scenarioid=" << m.scenario << ";\n  calculate;\nquit;\n";
    }
    const auto start = std::chrono::steady_clock::now();
    const orvik::test::ProcessResult r = orvik::test::RunOrvik(
        "--set DSN=" + orvik::testing::Database().dsn + " --log '" + log.string() + "' '" + job.string() + "'");
    JobResult result;
    result.wall = Seconds(start);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);  // the largest child waited for: orvik
    result.peakGiB = static_cast<double>(usage.ru_maxrss) * 1024.0 / (1024.0 * 1024.0 * 1024.0);
    if (r.status != 0) {
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        throw std::runtime_error("the job ended with status " + std::to_string(r.status) + ":\n" + r.output +
                                 text.substr(text.size() > 4000 ? text.size() - 4000 : 0));
    }
    result.phases = ReadPhases(bench.string());
    return result;
}

// ---- the database's own speed --------------------------------------------------------------------

constexpr SQLULEN kFetchArray = 1024;

double BareFetchSeconds(const ScaleModel& m) {
    orvik::bench::BareConnection bare;
    const std::string where = " WHERE PeriodId = " + std::to_string(m.period) +
                              " AND ScenarioId = " + std::to_string(m.scenario);
    const auto start = std::chrono::steady_clock::now();
    std::size_t rows = 0;
    for (const char* table : {"AccountCenter", "CostElement"})
        rows += orvik::bench::FetchEveryRow(bare, "SELECT * FROM " + m.Table(table) + where, kFetchArray);
    const double seconds = Seconds(start);
    if (rows != static_cast<std::size_t>(m.accounts + m.flows))
        throw std::runtime_error("the bare fetch read " + std::to_string(rows) + " rows");
    return seconds;
}

// The bytes per flow that the driver holds for a query's whole result before the first row is
// read (Connector/ODBC 3.1 keeps every result whole): the growth of this process's peak resident
// size over one read of the assignments with the calculation's columns. Run it first, while the
// process is small.
double DriverBytesPerFlow(const ScaleModel& m) {
    orvik::bench::BareConnection bare;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const std::size_t rows = orvik::bench::FetchEveryRow(
        bare,
        "SELECT SourceId, DestinationId, CostFixed, CostVariable, FixedQuantity, VariableQuantity, FixedWeight, "
        "VariableWeight, BasicDriverQuantity, DriverQuantityCalculated, AllocatedCost FROM " +
            m.Table("CostElement") + " WHERE PeriodId = " + std::to_string(m.period) +
            " AND ScenarioId = " + std::to_string(m.scenario) + " AND Type = 5",
        kFetchArray);
    getrusage(RUSAGE_SELF, &after);
    return rows ? static_cast<double>(after.ru_maxrss - before.ru_maxrss) * 1024.0 / static_cast<double>(rows) : 0;
}

// Writes `rows` rows of an id and `numbers` doubles into `table` in arrays, then merges them into
// the model's table with one UPDATE join on its columns `columns`.
double BareWriteAndMerge(const ScaleModel& m, const char* into, const std::vector<std::string>& columns,
                         long rows) {
    const std::string table = m.Table("BenchMerge");
    Run("DROP TABLE IF EXISTS " + table);
    std::string create = "CREATE TABLE " + table + " (Id INT NOT NULL PRIMARY KEY";
    std::string insert = "INSERT INTO " + table + " VALUES (?";
    std::string set;
    for (const std::string& c : columns) {
        create += ", " + c + " DOUBLE NULL";
        insert += ", ?";
        set += std::string(set.empty() ? "" : ", ") + "t." + c + " = b." + c;
    }
    Run(create + ")");
    const auto start = std::chrono::steady_clock::now();
    {
        orvik::bench::BareArrayInsert writer((insert + ")").c_str(), 4096, 100000);
        std::vector<int64_t> ids;
        std::vector<SQLLEN> idIndicators;
        writer.Bind(1, SQL_C_SBIGINT, SQL_INTEGER, ids, idIndicators);
        std::vector<std::vector<double>> values(columns.size());
        std::vector<std::vector<SQLLEN>> indicators(columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c)
            writer.Bind(static_cast<SQLUSMALLINT>(c + 2), SQL_C_DOUBLE, SQL_DOUBLE, values[c], indicators[c]);
        writer.Run(static_cast<std::size_t>(rows), [&](std::size_t first, std::size_t count) {
            for (std::size_t r = 0; r < count; ++r) {
                ids[r] = static_cast<int64_t>(first + r + 1);
                for (std::size_t c = 0; c < columns.size(); ++c) values[c][r] = 0.5 * static_cast<double>(first + r + c);
            }
        });
    }
    Run("UPDATE " + m.Table(into) + " t JOIN " + table + " b ON t.Id = b.Id SET " + set +
        " WHERE t.PeriodId = " + std::to_string(m.period) + " AND t.ScenarioId = " + std::to_string(m.scenario));
    const double seconds = Seconds(start);
    Run("DROP TABLE " + table);
    return seconds;
}

void Line(const char* phase, double seconds, double bare) {
    if (bare <= 0) {
        std::printf("  %-12s %9.1f s   (in memory: no database work to compare)\n", phase, seconds);
        return;
    }
    std::printf("  %-12s %9.1f s   database's own %8.1f s   ratio %6.2f\n", phase, seconds, bare, seconds / bare);
}

}  // namespace

int main(int, char**) {
    try {
        const ScaleModel m = ChosenScale();
        const std::string scale = Count(m.accounts) + " accounts / " + Count(m.flows) + " flows";
        std::printf("scale job: %s, %ld cycles\n", scale.c_str(), m.Cycles());
        std::fflush(stdout);
        auto start = std::chrono::steady_clock::now();
        orvik::testing::CreateScaleModel(Db(), m);
        std::printf("  model made in %.1f s\n", Seconds(start));
        std::fflush(stdout);

        const double driverBytes = DriverBytesPerFlow(m);
        const double fetch = BareFetchSeconds(m);
        const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                             ("orvik_scale_job_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const JobResult job = RunJob(m, folder);
        std::filesystem::remove_all(folder);

        // Every cost ends at a cost object.
        const std::string pair = " AND PeriodId = " + std::to_string(m.period) + " AND ScenarioId = " +
                                 std::to_string(m.scenario);
        const double entered = Number("SELECT SUM(CostFixed) FROM " + m.Table("CostElement") + " WHERE Type = 4" + pair);
        const double objects = Number("SELECT SUM(Cost) FROM " + m.Table("AccountCenter") +
                                      " WHERE Type = 3 AND ModuleId = 3" + pair);
        const double drift = std::fabs(objects - entered) / entered;

        const double write = BareWriteAndMerge(m, "CostElement",
                                               {"IdleCost", "CostFixed", "CostVariable", "DriverQuantityCalculated",
                                                "BasicDriverQuantity"},
                                               m.flows - m.Resources()) +
                             BareWriteAndMerge(m, "AccountCenter",
                                               {"CostPrimaryEntered", "AssignedCost", "CECost", "RecipGivenAsgn",
                                                "RecipRcvdAsgn", "TotalDriverQuantityCalculated", "TDQBasic",
                                                "UnassignedCost"},
                                               m.accounts);
        orvik::testing::DropScaleModel(Db(), m);

        std::printf("scale job phases (%s):\n", scale.c_str());
        Line("load", job.phases.load, fetch);
        Line("calculation", job.phases.calculation, 0);
        Line("save", job.phases.save, write);
        std::printf("  other        %9.1f s   (orvik's start, LOAD, the statement's own work)\n",
                    job.wall - job.phases.load - job.phases.calculation - job.phases.save);
        std::printf("  cost conserved: entered %.6g, at the cost objects %.6g, relative difference %.2g\n",
                    entered, objects, drift);
        std::printf("  memory: orvik's peak %.0f B per flow; the driver holds a query's whole result, %.0f B per "
                    "flow for the calculation's read of the assignments\n",
                    job.peakGiB * 1024 * 1024 * 1024 / static_cast<double>(m.flows), driverBytes);
        const double share = static_cast<double>(m.flows) / kGoalFlows;
        orvik::bench::Goal("GOAL P6", "CALCULATE job " + scale + ", wall", job.wall, "<=", kGoalSeconds * share,
                           " s");
        orvik::bench::Goal("GOAL P6-mem", "peak resident size (" + scale + ")", job.peakGiB, "<=", kGoalGiB * share,
                           " GiB");
        return drift < 1e-9 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
}
