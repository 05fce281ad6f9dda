// What the benchmarks that compare two sides of one piece of work share: the check of an ODBC
// result, a bare connection to the private server, a bare array insert, reporters that keep one
// aggregate (or the median real and CPU time) of every benchmark, the fastest-repetition
// statistic, interleaved repetitions, and the goal line of a ratio.
#ifndef ORVIK_BENCH_BENCH_SUPPORT_H
#define ORVIK_BENCH_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/db_settings.h"

namespace orvik::bench {

// Throws the first diagnostic record of a failed ODBC call.
inline void CheckOdbc(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) return;
    SQLCHAR state[6] = {}, text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
    throw std::runtime_error(std::string(what) + ": [" + reinterpret_cast<char*>(state) + "] " +
                             reinterpret_cast<char*>(text));
}

// A plain ODBC connection to the private server's data source.
struct BareConnection {
    SQLHENV env = SQL_NULL_HANDLE;
    SQLHDBC dbc = SQL_NULL_HANDLE;
    BareConnection() {
        const std::string dsn = orvik::testing::Database().dsn;  // before the environment
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        std::string text = "DSN=" + dsn + ";";
        CheckOdbc(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                                   nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
                  SQL_HANDLE_DBC, dbc, "connect");
    }
    ~BareConnection() {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    BareConnection(const BareConnection&) = delete;
    BareConnection& operator=(const BareConnection&) = delete;
};

// Fetches every row of the statement into column-bound arrays of arrayRows rows (numbers as doubles, texts as
// characters) and touches each value; the number of rows.
inline std::size_t FetchEveryRow(BareConnection& bare, const std::string& sql, SQLULEN arrayRows) {
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, bare.dbc, &st);
    CheckOdbc(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS),
          SQL_HANDLE_STMT, st, "query");
    SQLSMALLINT count = 0;
    SQLNumResultCols(st, &count);
    SQLULEN fetched = 0;
    SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN),
                   0);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(arrayRows), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    struct Bound {
        bool text;
        std::vector<double> numbers;
        std::vector<char> chars;
        std::vector<SQLLEN> indicators;
    };
    std::vector<Bound> columns(static_cast<size_t>(count));
    for (SQLUSMALLINT c = 1; c <= count; ++c) {
        SQLCHAR name[256];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeCol(st, c, name, sizeof name, &nameLength, &type, &size, &digits, &nullable);
        Bound& b = columns[c - 1];
        b.text = type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_LONGVARCHAR ||
                 type == SQL_WCHAR || type == SQL_WVARCHAR || type == SQL_WLONGVARCHAR;
        b.indicators.resize(arrayRows);
        if (b.text) {
            b.chars.resize(arrayRows * 257);
            SQLBindCol(st, c, SQL_C_CHAR, b.chars.data(), 257, b.indicators.data());
        } else {
            b.numbers.resize(arrayRows);
            SQLBindCol(st, c, SQL_C_DOUBLE, b.numbers.data(), 0, b.indicators.data());
        }
    }
    double sum = 0;
    std::size_t rows = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(st)) != SQL_NO_DATA) {
        CheckOdbc(rc, SQL_HANDLE_STMT, st, "fetch");
        for (const Bound& b : columns)
            for (SQLULEN r = 0; r < fetched; ++r)
                if (b.indicators[r] != SQL_NULL_DATA)
                    sum += b.text ? static_cast<double>(b.indicators[r]) : b.numbers[r];
        rows += fetched;
    }
    benchmark::DoNotOptimize(sum);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return rows;
}

// A prepared insert on a plain ODBC connection, whose arrays the caller fills; Run inserts the
// rows in arrays of arrayRows rows and commits every commitRows rows.
class BareArrayInsert {
public:
    BareArrayInsert(const char* sql, std::size_t arrayRows, std::size_t commitRows)
        : arrayRows_(arrayRows), commitRows_(commitRows) {
        SQLAllocHandle(SQL_HANDLE_STMT, connection_.dbc, &st_);
        CheckOdbc(SQLPrepare(st_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS),
                  SQL_HANDLE_STMT, st_, "prepare");
        status_.resize(arrayRows_);
        SQLSetConnectAttr(connection_.dbc, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        SQLSetStmtAttr(st_, SQL_ATTR_PARAM_BIND_TYPE,
                       reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
        SQLSetStmtAttr(st_, SQL_ATTR_PARAM_STATUS_PTR, status_.data(), 0);
    }
    ~BareArrayInsert() { SQLFreeHandle(SQL_HANDLE_STMT, st_); }
    BareArrayInsert(const BareArrayInsert&) = delete;
    BareArrayInsert& operator=(const BareArrayInsert&) = delete;

    template <class T>
    void Bind(SQLUSMALLINT parameter, SQLSMALLINT cType, SQLSMALLINT sqlType,
              std::vector<T>& values, std::vector<SQLLEN>& indicators) {
        values.resize(arrayRows_);
        indicators.assign(arrayRows_, 0);
        CheckOdbc(SQLBindParameter(st_, parameter, SQL_PARAM_INPUT, cType, sqlType, 0, 0,
                                   values.data(), 0, indicators.data()),
                  SQL_HANDLE_STMT, st_, "bind");
    }

    // fill(first, count) fills the arrays with rows first .. first + count - 1.
    template <class Fill>
    void Run(std::size_t rows, Fill fill) {
        for (std::size_t batch = 0; batch < rows; batch += commitRows_) {
            const std::size_t end = std::min(rows, batch + commitRows_);
            for (std::size_t first = batch; first < end; first += arrayRows_) {
                const std::size_t count = std::min(arrayRows_, end - first);
                SQLSetStmtAttr(st_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(count), 0);
                fill(first, count);
                CheckOdbc(SQLExecute(st_), SQL_HANDLE_STMT, st_, "insert");
            }
            CheckOdbc(SQLEndTran(SQL_HANDLE_DBC, connection_.dbc, SQL_COMMIT), SQL_HANDLE_DBC,
                      connection_.dbc, "commit");
        }
    }

private:
    BareConnection connection_;
    SQLHSTMT st_ = SQL_NULL_HANDLE;
    std::vector<SQLUSMALLINT> status_;
    std::size_t arrayRows_;
    std::size_t commitRows_;
};

// The statistic "min" of repeated runs: the server's background work (flushing an earlier
// repetition's pages) and other work on the machine only ever add time, so each side of a ratio
// is judged by its fastest repetition.
inline double Fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

// One timed iteration per repetition, seven repetitions in real time, judged by the fastest.
inline void FastestOfSeven(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseRealTime();
    b->ComputeStatistics("min", Fastest);
}

// Keeps the real time of one aggregate ("median", "min", ...) of every benchmark.
class AggregateReporter : public benchmark::ConsoleReporter {
public:
    explicit AggregateReporter(std::string aggregate) : aggregate_(std::move(aggregate)) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == aggregate_) {
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The time of `faster` over the time of `slower`'s counterpart: the throughput ratio of
    // `slower` to `faster`. Negative when either did not run.
    double Ratio(const char* faster, const char* slower) const {
        auto f = times.find(faster), s = times.find(slower);
        if (f == times.end() || s == times.end() || s->second <= 0) return -1;
        return f->second / s->second;
    }
    std::map<std::string, double> times;

private:
    std::string aggregate_;
};

// Keeps the median real and CPU time, and the median of each counter, of every benchmark (the
// single figures of a benchmark run without repetitions), by function name, in the benchmark's
// time unit.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
                (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
                const std::string& name = run.run_name.function_name;
                medians[name] = run.GetAdjustedRealTime();
                cpuMedians[name] = run.GetAdjustedCPUTime();
                for (const auto& [counter, value] : run.counters) counters[name][counter] = value.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
    std::map<std::string, double> cpuMedians;
    std::map<std::string, std::map<std::string, double>> counters;
};

// Initialises the benchmark library with the command line's arguments; repetitions run
// interleaved unless the arguments decide, so that neither side of a ratio finds the heap (or
// a server) in a better state than the other.
inline void InitializeInterleaved(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(), [](const char* a) {
            return std::strstr(a, "random_interleaving") != nullptr;
        })) {
        args.insert(args.begin() + 1, interleave.data());
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
}

// Runs the registered benchmarks, initialised as above: false when a benchmark threw.
inline bool RunInterleaved(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    InitializeInterleaved(argc, argv);
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return false;
    }
    return true;
}

// Runs setup, then the benchmarks as RunInterleaved does; false (with the reason on standard
// error) when setup or a benchmark threw.
template <class Setup>
bool SetUpAndRunInterleaved(int argc, char** argv, benchmark::BenchmarkReporter& reporter,
                            Setup setup) {
    try {
        setup();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return false;
    }
    return RunInterleaved(argc, argv, reporter);
}

// One goal line, "GOAL <id> <what>: <figure> (goal <op> <limit>) MET|MISSED"; `head` is the
// line's "GOAL <id>", written out at every call so that a search for GOAL finds each goal where
// it is measured; `op` is ">=" or "<=".
inline void Goal(const char* head, const std::string& what, double figure, const char* op, double limit,
                 const char* unit = "") {
    const bool met = std::string(op) == ">=" ? figure >= limit : figure <= limit;
    std::printf("%s %s: %.2f%s (goal %s %.2f%s) %s\n", head, what.c_str(), figure, unit, op, limit, unit,
                met ? "MET" : "MISSED");
}

// The goal line of a throughput ratio that must reach `limit`; nothing for a ratio that did not
// run (negative).
inline void PrintGoal(const char* head, const std::string& what, double ratio, double limit) {
    if (ratio >= 0) Goal(head, what, ratio, ">=", limit);
}

}  // namespace orvik::bench

#endif
