// The fixture of the end-to-end tests: the built orvik run on a job file of examples/ against the
// sample model "Bike Works" (schema/40_bike_works.sql) in the private MariaDB server, with the
// job's exit status, the numbered messages of its log, the rows in the database and the data sets
// that --dump-work writes. Every test starts from the model as shipped.
#ifndef ORVIK_EXAMPLES_TESTS_SUITE_FIXTURE_H
#define ORVIK_EXAMPLES_TESTS_SUITE_FIXTURE_H

#include "testing/csv_line.h"
#include "testing/db_rows.h"
#include "testing/db_settings.h"
#include "testing/orvik_process.h"
#include "testing/temp_folder.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace orvik::suite {

using testing::TextRows;

// What one run of orvik left behind.
struct JobRun {
    int status = -1;
    std::string output; // standard output and standard error: the log and the printed output
    std::string dump;   // the folder of the WORK data sets
};

// A data set that --dump-work wrote: its header and its rows; none when it was not written.
struct DataSet {
    bool written = false;
    std::vector<std::string> names;
    TextRows rows;
};

using testing::SplitCsvLine;

// The March rows of every account: reference, cost.
inline constexpr char kAccountCosts[] =
    "SELECT Refnum, Cost FROM M40_AccountCenter WHERE PeriodId = %d AND ScenarioId = 1 AND Type = 3 ORDER BY Id";

inline std::string ForPeriod(const char* sql, int period)
{
    char text[512];
    std::snprintf(text, sizeof text, sql, period);
    return text;
}

inline const TextRows kHandCosts = {{"R1", "10000"}, {"R2", "3000"}, {"A1", "7875"}, {"A2", "4125"}, {"A3", "3125"},
                             {"A4", "2250"},  {"A5", "1000"}, {"C1", "6900"}, {"C2", "4725"}, {"C3", "1375"}};

class Suite : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::Database(); // the private data sources, before any ODBC call
        ResetModel();
    }

    // Runs the model's schema file again: its tables and rows as shipped.
    void ResetModel()
    {
        std::ifstream file(ORVIK_SCHEMA_DIR "/40_bike_works.sql");
        ASSERT_TRUE(file) << "the sample model's schema file is missing";
        std::string statement, line;
        while (std::getline(file, line)) {
            if (line.rfind("--", 0) == 0)
                continue;
            statement += line + "\n";
            if (!line.empty() && line.back() == ';') {
                Direct(statement);
                statement.clear();
            }
        }
    }

    void Direct(const std::string& sql)
    {
        const odbc::Status status = testing::ModelDatabase(cache).Execute(sql);
        ASSERT_TRUE(status.ok()) << sql << "\n" << status.Text();
    }
    TextRows Rows(const std::string& sql) { return testing::QueryRows(testing::ModelDatabase(cache), sql); }

    // Runs a job file of examples/ (or the job file at an absolute path) with the model database's data sources as macro variables
    // (DSN, LOGIN_DSN, LOGIN_USER, STOPPED_DSN) and the WORK data sets dumped; `environment`
    // goes before the command, `options` after the data sources.
    // The data sets go to the test folder's `dump` (a folder per job for jobs run at once).
    JobRun Run(const std::string& job, const std::string& environment = "", const std::string& options = "",
               const std::string& dump = "work")
    {
        const testing::DatabaseSettings& db = testing::Database();
        JobRun run;
        run.dump = folder.Path(dump);
        std::filesystem::create_directories(run.dump);
        const test::ProcessResult r = test::RunOrvik(
            "--set DSN=" + db.dsn + " --set LOGIN_DSN=" + db.loginDsn + " --set LOGIN_USER=" + db.loginUser +
                " --set STOPPED_DSN=" + db.stoppedDsn + " " + options + " --dump-work '" + run.dump + "' '" +
                (job.front() == '/' ? job : ORVIK_EXAMPLES_DIR "/" + job) + "'",
            environment);
        run.status = r.status;
        run.output = r.output;
        EXPECT_THAT(run.output, ::testing::Not(::testing::HasSubstr("Sanitizer"))) << job;
        return run;
    }

    // The numbered messages of the procedure (807) and of the job runner (129) in the order
    // of the log, as "807-7".
    static std::vector<std::string> Messages(const JobRun& run)
    {
        static const std::regex kMessage("^(NOTE|WARNING|ERROR) ((807|129)-[0-9]+):");
        std::vector<std::string> found;
        std::istringstream lines(run.output);
        std::string line;
        while (std::getline(lines, line)) {
            std::smatch m;
            if (std::regex_search(line, m, kMessage))
                found.push_back(m[2]);
        }
        return found;
    }

    static DataSet Work(const JobRun& run, const std::string& name)
    {
        DataSet set;
        std::ifstream file(run.dump + "/" + name + ".csv");
        std::string line;
        if (!file || !std::getline(file, line))
            return set;
        set.written = true;
        set.names = SplitCsvLine(line);
        while (std::getline(file, line))
            set.rows.push_back(SplitCsvLine(line));
        return set;
    }

    std::string CalcStatus(int period)
    {
        const TextRows rows = Rows("SELECT CalcStatus FROM ModelPeriodScenario WHERE ModelId = 40 AND PeriodId = " +
                                   std::to_string(period) + " AND ScenarioId = 1");
        return rows.empty() ? "none" : rows[0][0];
    }

    // The claim orvik holds on a pair of the sample model (scenario Actual) while it calculates
    // it, as the server names it.
    static std::string ClaimName(int period)
    {
        return "CONCAT('orvik.calc:', LEFT(MD5(DATABASE()), 16), ':40:" + std::to_string(period) + ":1')";
    }
    // Takes the pair's claim on the test's own connection, as another job would hold it: true
    // when granted. It goes when the test closes its connection (cache.Clear()).
    bool ClaimPair(int period) { return Rows("SELECT GET_LOCK(" + ClaimName(period) + ", 0)") == TextRows{{"1"}}; }
    bool PairClaimFree(int period) { return Rows("SELECT IS_FREE_LOCK(" + ClaimName(period) + ")") == TextRows{{"1"}}; }

    // The operation's XML report as the engine stored it, its pieces joined.
    std::string Report(const std::string& operation)
    {
        std::string report;
        for (const auto& row : Rows("SELECT OperationSummary FROM M40_OPERATIONSUMMARY WHERE OperationId = '" +
                                    operation + "' ORDER BY SNO"))
            report += row[0];
        return report;
    }

    // What the calculation of the period stores, and its status. A balance adjustment's id is
    // whatever the allocator handed out, so its rows are compared by their ends; so are the
    // generated assignments' without `flowIds` (they keep the ids the same flows have in another
    // period at the time, if any).
    std::string PeriodResults(int period, bool flowIds = true)
    {
        const char* flows = flowIds ? "SELECT Id, Type, SourceId, DestinationId, ROUND(Cost, 6), VariableQuantity, "
                                      "DriverQuantityCalculated FROM M40_CostElement WHERE PeriodId = %d ORDER BY "
                                      "Type, SourceId, DestinationId, Id"
                                    : "SELECT Type, SourceId, DestinationId, ROUND(Cost, 6), VariableQuantity, "
                                      "DriverQuantityCalculated FROM M40_CostElement WHERE PeriodId = %d ORDER BY "
                                      "Type, SourceId, DestinationId, 4, 5, 6";
        std::string text;
        for (const char* sql :
             {"SELECT Id, Refnum, ROUND(Cost, 6), ROUND(AssignedCost, 6), ROUND(RecipRcvdAsgn, 6), "
              "ROUND(RecipGivenAsgn, 6) FROM M40_AccountCenter WHERE PeriodId = %d AND Type <> 27 ORDER BY Id",
              "SELECT SourceId, DestinationId, ModuleId, ROUND(Cost, 6) FROM M40_AccountCenter WHERE PeriodId = %d "
              "AND Type = 27 ORDER BY SourceId, DestinationId",
              flows, "SELECT Id, ItemId FROM M40_Cycle WHERE PeriodId = %d ORDER BY Id, ItemId",
              "SELECT AttributeId, ItemId, IsSystem, ROUND(NumericValue, 6) FROM M40_AttributeAssociation WHERE "
              "PeriodId = %d ORDER BY AttributeId, ItemId, IsSystem",
              "SELECT PeriodId, CalcStatus, DataStatus FROM ModelPeriodScenario WHERE ModelId = 40 AND PeriodId = %d"}) {
            for (const auto& row : Rows(ForPeriod(sql, period))) {
                for (const auto& value : row)
                    text += value + "|";
                text += "\n";
            }
            text += "--\n";
        }
        return text;
    }

    odbc::ConnectionCache cache;
    test::TempFolder folder;
};

} // namespace orvik::suite

#endif // ORVIK_EXAMPLES_TESTS_SUITE_FIXTURE_H
