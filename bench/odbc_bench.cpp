// Speed of the host's ODBC layer against bare ODBC calls on the same private server:
// an array insert of 1M narrow rows (int, double, double, varchar(64)) and a fetch of
// 1M such rows, both sides reading results in the streaming mode (forward-only read-only
// cursors on the data source's no-cache mode). The insert is bound by the server, so beside
// the wall-time ratio the client CPU-time ratio shows the layer's own cost; every figure is
// the median of five repetitions. Also measures the peak client memory while the layer and
// bare ODBC read 5M rows: the driver of this machine (MariaDB Connector/ODBC 3.1) keeps a
// whole result in client memory in every mode, so the second figure is the layer's own.
//
// Needs the private server: scripts/bench.sh starts it, runs this and stops it.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "host/odbc/connection.h"
#include "testing/db_settings.h"

namespace {

using orvik::odbc::Connection;
using orvik::odbc::ConnectionCache;
using orvik::odbc::Cursor;
using orvik::odbc::NumberAt;
using orvik::odbc::RowBatch;
using orvik::odbc::Status;

constexpr std::size_t kRows = 1000000;
constexpr std::size_t kFetchArray = 1024;

Connection& Layer() {
    static ConnectionCache cache;
    static Connection* db = [] {
        Connection* c = nullptr;
        Status status = cache.Get(orvik::testing::Database().dsn, "", "", c);
        if (!status.ok()) throw std::runtime_error(status.Text());
        return c;
    }();
    return *db;
}

void Check(const Status& status) {
    if (!status.ok()) throw std::runtime_error(status.Text());
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
    orvik::bench::CheckOdbc(rc, type, handle, what);
}

using Bare = orvik::bench::BareConnection;

// A statement of the bare connection in the streaming mode, on which `sql` has run.
SQLHSTMT BareQuery(const Bare& bare, const char* sql) {
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, bare.dbc, &st);
    SQLSetStmtAttr(st, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
    SQLSetStmtAttr(st, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
    Check(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS), SQL_HANDLE_STMT, st,
          "query");
    return st;
}

int TextOf(std::size_t r, char* out) {
    return std::snprintf(out, 65, "row %zu of the narrow table", r);
}

void Reset(const char* table) {
    Check(Layer().Execute(std::string("DROP TABLE IF EXISTS ") + table));
    Check(Layer().Execute(std::string("CREATE TABLE ") + table +
                          " (i INT NOT NULL, a DOUBLE, b DOUBLE, s VARCHAR(64))"));
}

void InsertThroughLayer(const char* table) {
    std::vector<orvik::odbc::ColumnInfo> columns;
    Check(Layer().Describe(std::string("SELECT * FROM ") + table, columns));
    RowBatch batch(columns);
    char text[80];
    for (std::size_t r = 0; r < kRows; ++r) {
        batch.AddRow();
        batch.SetNumber(0, static_cast<double>(r));
        batch.SetNumber(1, r * 0.5);
        batch.SetNumber(2, r % 7 == 0 ? BRIDGE_NULL_MEASURE : -1.0 * r);
        batch.SetText(3, std::string_view(text, static_cast<std::size_t>(TextOf(r, text))));
    }
    Check(Layer().InsertRows(table, batch));
}

void BM_InsertBare(benchmark::State& state) {
    Bare bare;
    const std::size_t k = orvik::odbc::kDefaultParamsetRows;
    std::vector<SQLINTEGER> i(k);
    std::vector<double> a(k), b(k);
    std::vector<char> s(k * 65);
    std::vector<SQLLEN> ii(k, 0), ia(k, 0), ib(k), is(k);
    std::vector<SQLUSMALLINT> status(k);
    for (auto _ : state) {
        state.PauseTiming();
        Reset("bench_insert");
        state.ResumeTiming();
        SQLHSTMT st;
        SQLAllocHandle(SQL_HANDLE_STMT, bare.dbc, &st);
        const char* sql = "INSERT INTO bench_insert (i, a, b, s) VALUES (?, ?, ?, ?)";
        Check(SQLPrepare(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS),
              SQL_HANDLE_STMT, st, "prepare");
        SQLSetConnectAttr(bare.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        SQLSetStmtAttr(st, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
        SQLSetStmtAttr(st, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
        SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, i.data(), 0, ii.data());
        SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, a.data(), 0, ia.data());
        SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, b.data(), 0, ib.data());
        SQLBindParameter(st, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 64, 0, s.data(), 65, is.data());
        for (std::size_t first = 0; first < kRows; first += k) {
            std::size_t n = std::min(k, kRows - first);
            SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(n), 0);
            for (std::size_t j = 0; j < n; ++j) {
                std::size_t r = first + j;
                i[j] = static_cast<SQLINTEGER>(r);
                a[j] = r * 0.5;
                b[j] = -1.0 * r;
                ib[j] = r % 7 == 0 ? SQL_NULL_DATA : 0;
                is[j] = TextOf(r, &s[j * 65]);
            }
            Check(SQLExecute(st), SQL_HANDLE_STMT, st, "insert");
        }
        Check(SQLEndTran(SQL_HANDLE_DBC, bare.dbc, SQL_COMMIT), SQL_HANDLE_DBC, bare.dbc, "commit");
        SQLSetConnectAttr(bare.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

void BM_InsertLayer(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Reset("bench_insert");
        state.ResumeTiming();
        InsertThroughLayer("bench_insert");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

void EnsureFetchTable() {
    static bool ready = false;
    if (ready) return;
    Reset("bench_fetch");
    InsertThroughLayer("bench_fetch");
    ready = true;
}

// Every row of `sql` (the columns of the fetch table) read through a bare statement with
// column-bound arrays; returns the rows and adds their values to `sum`.
std::size_t FetchBare(const Bare& bare, const char* sql, double& sum) {
    std::vector<SQLINTEGER> i(kFetchArray);
    std::vector<double> a(kFetchArray), b(kFetchArray);
    std::vector<char> s(kFetchArray * 257);
    std::vector<SQLLEN> ii(kFetchArray), ia(kFetchArray), ib(kFetchArray), is(kFetchArray);
    SQLHSTMT st = BareQuery(bare, sql);
    SQLULEN fetched = 0;
    SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kFetchArray), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLBindCol(st, 1, SQL_C_SLONG, i.data(), 0, ii.data());
    SQLBindCol(st, 2, SQL_C_DOUBLE, a.data(), 0, ia.data());
    SQLBindCol(st, 3, SQL_C_DOUBLE, b.data(), 0, ib.data());
    SQLBindCol(st, 4, SQL_C_CHAR, s.data(), 257, is.data());
    std::size_t rows = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(st)) != SQL_NO_DATA) {
        Check(rc, SQL_HANDLE_STMT, st, "fetch");
        for (SQLULEN r = 0; r < fetched; ++r) {
            sum += i[r] + (ib[r] == SQL_NULL_DATA ? 0 : b[r]) + static_cast<double>(is[r]);
        }
        rows += fetched;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return rows;
}

// The same through the layer's cursor.
std::size_t FetchLayer(const char* sql, double& sum) {
    Cursor cursor;
    Check(Layer().Query(sql, cursor));
    std::size_t rows = 0;
    bool row = false;
    for (Check(cursor.Fetch(row)); row; Check(cursor.Fetch(row))) {
        const DBContext* ctx = cursor.Record();
        const double b = NumberAt(*ctx, 2);
        sum += NumberAt(*ctx, 0) + (b == BRIDGE_NULL_MEASURE ? 0 : b) +
               static_cast<double>(ctx->columns[3].length);
        ++rows;
    }
    return rows;
}

void ExpectRows(const char* side, std::size_t rows, std::size_t expected) {
    if (rows != expected) {
        throw std::runtime_error(std::string(side) + " read " + std::to_string(rows) + " rows");
    }
}

constexpr const char* kFetchSql = "SELECT i, a, b, s FROM bench_fetch";

void BM_FetchBare(benchmark::State& state) {
    EnsureFetchTable();
    Bare bare;
    for (auto _ : state) {
        double sum = 0;
        ExpectRows("bare fetch", FetchBare(bare, kFetchSql, sum), kRows);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

void BM_FetchLayer(benchmark::State& state) {
    EnsureFetchTable();
    for (auto _ : state) {
        double sum = 0;
        ExpectRows("layer fetch", FetchLayer(kFetchSql, sum), kRows);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

// The process's resident set (VmRSS) or its peak since the last reset (VmHWM), in bytes.
double StatusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) * 1024.0;
    }
    return 0;
}

// 5M rows: the fetch table five times over.
constexpr std::size_t kStreamRows = 5 * kRows;
constexpr const char* kStreamSql =
    "SELECT f.i, f.a, f.b, f.s FROM bench_fetch f CROSS JOIN (SELECT 1 k UNION ALL SELECT 2 "
    "UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5) five";

// The growth of the peak resident set while `read` runs, in bytes, from a heap that has given
// back what earlier runs freed (so that no side reuses pages the other left behind).
template <class Read>
double PeakGrowth(Read read) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const double before = StatusBytes("VmRSS:");
    read();
    return StatusBytes("VmHWM:") - before;
}

// 5M rows read through the layer and through bare ODBC: a streamed result keeps the peak
// within a few fetch blocks.
void BM_StreamPeakLayer(benchmark::State& state) {
    EnsureFetchTable();
    for (auto _ : state) {
        state.counters["peak_bytes"] = PeakGrowth([] {
            double sum = 0;
            ExpectRows("layer stream", FetchLayer(kStreamSql, sum), kStreamRows);
            benchmark::DoNotOptimize(sum);
        });
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kStreamRows));
}

void BM_StreamPeakBare(benchmark::State& state) {
    EnsureFetchTable();
    Bare bare;
    for (auto _ : state) {
        state.counters["peak_bytes"] = PeakGrowth([&] {
            double sum = 0;
            ExpectRows("bare stream", FetchBare(bare, kStreamSql, sum), kStreamRows);
            benchmark::DoNotOptimize(sum);
        });
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kStreamRows));
}

BENCHMARK(BM_InsertBare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_InsertLayer)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_FetchBare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_FetchLayer)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_StreamPeakBare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_StreamPeakLayer)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    orvik::bench::InitializeInterleaved(argc, argv);
    orvik::bench::MedianReporter reporter;
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    using orvik::bench::Goal;
    // Throughput of the layer over that of bare ODBC: the bare median time over the layer's.
    auto ratio = [&](const char* head, const std::string& what, const std::map<std::string, double>& of,
                     const char* bare, const char* layer, double goal) {
        auto b = of.find(bare), l = of.find(layer);
        if (b == of.end() || l == of.end() || l->second <= 0) return;
        Goal(head, what + " of " + std::to_string(kRows) + " rows, host/odbc : bare ODBC", b->second / l->second,
             ">=", goal);
    };
    std::printf("\n");
    ratio("GOAL odbc-insert-wall", "array insert, wall time", reporter.medians, "BM_InsertBare",
          "BM_InsertLayer", 0.8);
    ratio("GOAL odbc-insert-cpu", "array insert, client CPU time", reporter.cpuMedians, "BM_InsertBare",
          "BM_InsertLayer", 0.8);
    ratio("GOAL odbc-fetch-wall", "streamed fetch, wall time", reporter.medians, "BM_FetchBare",
          "BM_FetchLayer", 0.7);
    ratio("GOAL odbc-fetch-cpu", "streamed fetch, client CPU time", reporter.cpuMedians, "BM_FetchBare",
          "BM_FetchLayer", 0.7);
    auto peak = [&](const char* name) {
        auto found = reporter.counters.find(name);
        if (found == reporter.counters.end()) return -1.0;
        return found->second["peak_bytes"] / (1 << 20);
    };
    const double layerPeak = peak("BM_StreamPeakLayer"), barePeak = peak("BM_StreamPeakBare");
    if (layerPeak >= 0) {
        Goal("GOAL odbc-stream-peak", "peak client memory above the start while streaming 5M rows", layerPeak, "<=",
             32, " MiB");
    }
    if (layerPeak >= 0 && barePeak >= 0) {
        std::printf("bare ODBC reading the same 5M rows: %.2f MiB above the start (the driver's own)\n",
                    barePeak);
        Goal("GOAL odbc-stream-peak-own", "peak client memory of host/odbc beyond bare ODBC's while streaming 5M rows",
             layerPeak - barePeak, "<=", 2, " MiB");
    }
    Check(Layer().Execute("DROP TABLE IF EXISTS bench_insert"));
    Check(Layer().Execute("DROP TABLE IF EXISTS bench_fetch"));
    benchmark::Shutdown();
    return 0;
}
