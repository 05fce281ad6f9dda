// The end-to-end suite: the built orvik runs the job files of examples/ on the sample model
// "Bike Works" (schema/40_bike_works.sql) in the private MariaDB server, and each test checks the
// job's exit status, the numbered messages of its log, the rows in the database and the data
// sets that --dump-work writes. The expected numbers are those derived by hand in
// schema/40_bike_works.md. Every test starts from the model as shipped.
#include "examples/tests/suite_fixture.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orvik {
namespace {

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using suite::DataSet;
using suite::ForPeriod;
using suite::JobRun;
using suite::kAccountCosts;
using suite::kHandCosts;
using suite::Suite;
using suite::TextRows;

// ---- statements that need no engine ---------------------------------------------------------------

TEST_F(Suite, ListAndLoadFindTheSampleModel)
{
    const JobRun run = Run("suite/catalogue.job");
    EXPECT_EQ(run.status, 1) << run.output; // the last LOAD published 26
    EXPECT_THAT(Messages(run), ElementsAre("807-6", "807-7", "807-7", "807-7", "807-7", "807-77", "129-19"));
    EXPECT_THAT(run.output, AllOf(HasSubstr("Bike Works(40)    March(3)     Actual(1) "),
                                  HasSubstr("Bike Works(40)    April(4)     Actual(1) "), HasSubstr("\ncode 26\n")));
}

TEST_F(Suite, QueryReturnsTheDatabasesRows)
{
    const JobRun run = Run("suite/query.job");
    EXPECT_EQ(run.status, 1) << run.output; // the failing query published 42
    EXPECT_THAT(Messages(run), ElementsAre("807-7", "807-9", "807-9", "807-9", "807-40", "807-9", "807-39", "807-86",
                                           "807-71", "129-19"));

    // The first query: its columns in order, the costs of the published April.
    const DataSet costs = Work(run, "BRIXQOUT1");
    EXPECT_THAT(costs.names, ElementsAre("Account", "Name", "Cost"));
    EXPECT_EQ(costs.rows, Rows("SELECT Refnum, Name, Cost FROM M40_AccountCenter WHERE PeriodId = 4 ORDER BY Id"));
    TextRows pairs;
    for (const auto& row : costs.rows)
        pairs.push_back({row[0], row[2]});
    EXPECT_EQ(pairs, kHandCosts);

    // OUT= with data set options; a result without a Cost column costs 0.
    const DataSet drivers = Work(run, "drivers");
    EXPECT_THAT(drivers.names, ElementsAre("Driver", "Accounts", "Cost"));
    EXPECT_EQ(drivers.rows, (TextRows{{"ASMH", "1", "0"},
                                      {"EVEN", "2", "0"},
                                      {"LABH", "1", "0"},
                                      {"MNTH", "1", "0"},
                                      {"SVOL", "1", "0"},
                                      {"TICK", "1", "0"},
                                      {"UNIT", "3", "0"}}));
    EXPECT_THAT(run.output, HasSubstr("NOTE: The data set options (keep = Driver) of the query's output data set "
                                      "are ignored."));
    // No rows: no data set. A failing query: the database's diagnostic.
    EXPECT_FALSE(Work(run, "nothing").written);
    EXPECT_THAT(run.output, HasSubstr("doQuery: 0 rows"));
    EXPECT_THAT(run.output, AllOf(HasSubstr("ERROR 807-39: The query failed: [42S22]"), HasSubstr("'Nothing'")));
    EXPECT_THAT(run.output, HasSubstr("\nfailing query: 42\n"));
}

TEST_F(Suite, QueryWithALoginKeepsThePasswordOutOfEverything)
{
    const std::string& password = testing::Database().loginPassword;
    const JobRun run = Run("suite/query_login.job", "env LOGIN_PW='" + password + "'", "--set LOGIN_PW");
    EXPECT_EQ(run.status, 1) << run.output; // the failing query published 42
    EXPECT_THAT(Messages(run), ElementsAre("807-7", "807-9", "807-9", "807-39", "129-19"));
    const DataSet products = Work(run, "products");
    EXPECT_THAT(products.names, ElementsAre("Product", "Cost"));
    EXPECT_EQ(products.rows, (TextRows{{"C1", "6900"}, {"C2", "4725"}, {"C3", "1375"}}));
    EXPECT_THAT(run.output, HasSubstr("No_Such_Table"));
    // Not in the log, the echo, the console copy or the data sets.
    EXPECT_THAT(run.output, Not(HasSubstr(password)));
    EXPECT_THAT(test::TempFolder::Read(run.dump + "/products.csv"), Not(HasSubstr(password)));
}

TEST_F(Suite, DeliberateFailuresEndWithTheirCodes)
{
    JobRun run = Run("suite/failures.job");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_THAT(Messages(run), ElementsAreArray({"807-93", "807-7", "807-97", "807-7", "807-98", "807-7", "807-8",
                                                 "807-200", "807-7", "807-82", "807-8", "807-92", "807-7", "807-77",
                                                 "807-9", "807-84", "807-85", "807-6", "807-87", "129-19"}));
    for (const char* code : {"no load: 170", "no stage: 171", "no attribute: 176", "refused id: 190",
                             "unknown scenario: 112", "query without a model: 37", "no server: 81"})
        EXPECT_THAT(run.output, HasSubstr(std::string("\n") + code + "\n"));
    // Nothing was calculated.
    EXPECT_EQ(CalcStatus(3), "0");

    run = Run("suite/syntax_error.job");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_THAT(Messages(run), ElementsAre("129-1", "129-19"));
    EXPECT_THAT(run.output, HasSubstr("ERROR 129-1: Line 4, column 3: syntax error"));
}

// ---- the engine statements ------------------------------------------------------------------------

TEST_F(Suite, CalculateGivesTheHandComputedCosts)
{
    const JobRun run = Run("suite/calculate.job");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(Messages(run), ElementsAre("807-7", "807-8", "807-90", "129-19"));
    EXPECT_THAT(run.output, HasSubstr("NOTE 807-90: Period April and scenario Actual are published"));
    EXPECT_THAT(run.output, HasSubstr("\ncode 0\n"));
    EXPECT_EQ(CalcStatus(3), "4");
    EXPECT_EQ(CalcStatus(4), "4");

    // Every account, the cycle to the solver's tolerance.
    EXPECT_EQ(Rows("SELECT Refnum, ROUND(Cost, 6) FROM M40_AccountCenter WHERE PeriodId = 3 AND Type = 3 ORDER BY Id"),
              kHandCosts);
    // One balance adjustment per flow inside the activities: the cycle's and Maintenance's.
    EXPECT_EQ(Rows("SELECT Type, SourceId, DestinationId, ModuleId, ROUND(Cost, 6) FROM M40_AccountCenter WHERE "
                   "PeriodId = 3 AND Type <> 3 ORDER BY SourceId, DestinationId"),
              (TextRows{{"27", "4203", "4201", "2", "-1875"},
                        {"27", "4203", "4204", "2", "-1250"},
                        {"27", "4204", "4202", "2", "-1125"},
                        {"27", "4204", "4203", "2", "-1125"}}));
    EXPECT_EQ(Rows("SELECT Refnum, ROUND(RecipRcvdAsgn, 6), ROUND(RecipGivenAsgn, 6) FROM M40_AccountCenter "
                   "WHERE PeriodId = 3 AND Id IN (4203, 4204) ORDER BY Id"),
              (TextRows{{"A3", "1125", "1250"}, {"A4", "1250", "1125"}}));
    EXPECT_EQ(Rows("SELECT Id, ItemId FROM M40_Cycle WHERE PeriodId = 3 ORDER BY ItemId"),
              (TextRows{{"1", "4203"}, {"1", "4204"}}));
    // Every flow, the generated ones with their sold quantities.
    EXPECT_EQ(Rows("SELECT SourceId, DestinationId, ROUND(Cost, 6) FROM M40_CostElement WHERE PeriodId = 3 AND "
                   "Type = 5 ORDER BY SourceId, DestinationId"),
              (TextRows{{"4101", "4201", "5000"}, {"4101", "4202", "3000"}, {"4101", "4203", "1000"},
                        {"4101", "4205", "1000"}, {"4102", "4201", "1000"}, {"4102", "4203", "1000"},
                        {"4102", "4204", "1000"}, {"4201", "4301", "4725"}, {"4201", "4302", "3150"},
                        {"4202", "4301", "1375"}, {"4202", "4302", "1375"}, {"4202", "4303", "1375"},
                        {"4203", "4201", "1875"}, {"4203", "4204", "1250"}, {"4204", "4202", "1125"},
                        {"4204", "4203", "1125"}, {"4205", "4301", "800"},  {"4205", "4302", "200"}}));
    // The generated assignments keep the ids of the same accounts' generated assignments of April.
    EXPECT_EQ(Rows("SELECT DestinationId, VariableQuantity, DriverQuantityCalculated, Id FROM M40_CostElement "
                   "WHERE PeriodId = 3 AND SourceId = 4205 ORDER BY DestinationId"),
              (TextRows{{"4301", "1", "200", "4571"}, {"4302", "1", "50", "4572"}}));
    // The calculated attribute and the inherited margins.
    EXPECT_EQ(Rows("SELECT ItemId, ROUND(NumericValue, 6) FROM M40_AttributeAssociation WHERE PeriodId = 3 AND "
                   "AttributeId = 4602 ORDER BY ItemId"),
              (TextRows{{"4301", "34.5"}, {"4302", "94.5"}, {"4303", "55"}}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM M40_AttributeAssociation WHERE PeriodId = 3 AND AttributeId = 4601 AND "
                   "IsSystem = 1"),
              (TextRows{{"9"}}));
    // April, published, is as it was; the operation summary is stored and reports nothing.
    EXPECT_EQ(Rows(ForPeriod(kAccountCosts, 4)), kHandCosts);
    const std::string report = Report("SUITE-CALC");
    EXPECT_THAT(report, Not(IsEmpty()));
    EXPECT_THAT(report, Not(ContainsRegex("ErrorLevel=\"[123]\"")));
    // The summary names the model as LOAD named it, the pair as the list of every period does.
    EXPECT_THAT(run.output, HasSubstr("Model = Demo\\Bike Works; Period = March; Scenario = Actual"));
}

TEST_F(Suite, ApplyAttributesWritesTheInheritedMargins)
{
    const JobRun run = Run("suite/attributes.job");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(Messages(run), ElementsAre("807-7", "807-17", "129-19"));
    EXPECT_EQ(CalcStatus(3), "4");
    // North 0.30 of its own, South the 0.25 of Domestic, Export 0.40; IT has no Region.
    EXPECT_EQ(Rows("SELECT ItemId, ItemType, NumericValue FROM M40_AttributeAssociation WHERE PeriodId = 3 AND "
                   "AttributeId = 4601 AND IsSystem = 1 ORDER BY ItemId"),
              (TextRows{{"4101", "3", "0.3"},
                        {"4102", "3", "0.25"},
                        {"4201", "3", "0.3"},
                        {"4202", "3", "0.25"},
                        {"4203", "3", "0.25"},
                        {"4205", "3", "0.25"},
                        {"4301", "3", "0.3"},
                        {"4302", "3", "0.25"},
                        {"4303", "3", "0.4"}}));
    // The members' own values stay; the stored values of the calculated cost per unit are written
    // again as the model holds them, uncalculated (an empty value reads as 0).
    EXPECT_EQ(Rows("SELECT ItemId, NumericValue FROM M40_AttributeAssociation WHERE PeriodId = 3 AND "
                   "(IsSystem = 0 OR IsSystem IS NULL) ORDER BY AttributeId, ItemId"),
              (TextRows{{"4021", "0.25"}, {"4022", "0.3"}, {"4024", "0.4"},
                        {"4301", "0"}, {"4302", "0"}, {"4303", "0"}}));
}

TEST_F(Suite, ModelValidateFindsNothingOnTheModelAndTheFaultThatIsPutIn)
{
    ASSERT_EQ(Run("suite/calculate.job").status, 0);
    JobRun run = Run("suite/validate.job");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(Messages(run), ElementsAre("807-7", "129-19"));
    std::string report = Report("SUITE-CHECK");
    // Only the warning that Margin's values sit on items that are no accounts (the members).
    EXPECT_THAT(report, Not(ContainsRegex("ErrorLevel=\"[23]\"")));
    EXPECT_THAT(report, AllOf(HasSubstr("WarningCount=\"1\""), HasSubstr("ResourceId=\"3009\""),
                              HasSubstr("Description=\"Margin\"")));
    EXPECT_EQ(CalcStatus(3), "4");

    // An entered cost without an account to receive it.
    Direct("INSERT INTO M40_CostElement (Id, Type, PeriodId, ScenarioId, Name, CostFixed) VALUES "
           "(4599, 4, 3, 1, 'Lost invoice', 250)");
    Direct("DELETE FROM M40_OPERATIONSUMMARY");
    run = Run("suite/validate.job");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("\ncode 0\n"));
    report = Report("SUITE-CHECK");
    EXPECT_THAT(report, HasSubstr("ResourceId=\"3013\""));
    EXPECT_THAT(run.output, HasSubstr("The cost element has no destination."));
}

TEST_F(Suite, FactgenCountsTheHandCountedPaths)
{
    const JobRun run = Run("suite/factgen.job");
    EXPECT_EQ(run.status, 1) << run.output; // the second step published 178
    EXPECT_THAT(Messages(run), ElementsAre("807-7", "807-8", "807-7", "807-96", "129-19"));
    // 18 paths and the 3 products of the last stage; counted, no table written. With the
    // products by the first level of Region, 11 paths and 2 products.
    EXPECT_THAT(run.output, HasSubstr("21 rows written to BikeFacts"));
    EXPECT_THAT(Report("SUITE-FACTS"), HasSubstr("21: fact rows"));
    EXPECT_THAT(Report("SUITE-AREAS"), HasSubstr("13: fact rows"));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = SCHEMA() AND "
                   "table_name = 'BikeFacts'"),
              (TextRows{{"0"}}));
    EXPECT_THAT(run.output, AllOf(HasSubstr("\ncounted: 0\n"), HasSubstr("\nevery period: 178\n")));
    // A FACTGEN that ran marks the pair.
    EXPECT_EQ(CalcStatus(3), "1");
}

TEST_F(Suite, FactgenMarksOnlyACalculatedPairAndNeedsAValidLoad)
{
    const JobRun run = Run("suite/factgen_status.job");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_THAT(Messages(run), ElementsAreArray({"807-7", "807-7", "807-7", "807-7", "807-79", "807-84", "807-84",
                                                 "807-8", "807-84", "807-7", "807-8", "807-200", "807-7", "807-7",
                                                 "129-19"}));
    // CLEAR did not mark March calculated: the count stops on it and publishes 41.
    EXPECT_THAT(run.output, AllOf(HasSubstr("\nclear: 0\n"), HasSubstr("\nuncalculated: 41\n")));
    EXPECT_THAT(Report("SUITE-UNCALCULATED"), HasSubstr("The model has not been calculated for this period and "
                                                        "scenario."));
    // After the failed LOAD of P99 nothing ran on March.
    EXPECT_THAT(run.output, HasSubstr("\nafter a failed load: 35\n"));
    EXPECT_THAT(run.output, Not(HasSubstr("Period = P99")));
    // The stages by reference give the count of the stages by id.
    EXPECT_THAT(run.output, HasSubstr("ERROR 807-200: STAGE 'Nowhere' is refused: a stage needs ID= or REFERENCE="));
    EXPECT_THAT(run.output, HasSubstr("\nby reference: 0\n"));
    EXPECT_THAT(Report("SUITE-REFERENCES"), HasSubstr("21: fact rows"));
    EXPECT_EQ(CalcStatus(3), "1");
    // A summary with an error publishes 41.
    EXPECT_THAT(run.output, AllOf(HasSubstr("\nattribute not found: 41\n"), HasSubstr("\nevery scenario: 41\n")));
}

// A job that writes the engine's trace and benchmark files ends cleanly: the files are closed
// when each engine request ends, not at exit. A count needs no table name.
TEST_F(Suite, TheEngineFilesAreWrittenAndTheJobEndsCleanly)
{
    const std::string trace = folder.Path("trace.txt");
    const std::string bench = folder.Path("bench.csv");
    const JobRun run = Run("suite/engine_files.job", "", "--set TRACE='" + trace + "' --set BENCH='" + bench + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(Messages(run), ElementsAre("807-7", "807-8", "807-7", "129-19"));
    EXPECT_THAT(run.output, AllOf(HasSubstr("\ncalculated: 0\n"), HasSubstr("\ncounted: 0\n")));
    EXPECT_THAT(run.output, AllOf(HasSubstr("21: fact rows"), Not(HasSubstr("%s")), Not(HasSubstr("%ls"))));
    EXPECT_THAT(Report("SUITE-FILES-COUNT"), HasSubstr("21: fact rows"));

    std::stringstream traceText, benchText;
    traceText << std::ifstream(trace).rdbuf();
    benchText << std::ifstream(bench).rdbuf();
    EXPECT_THAT(traceText.str(), AllOf(ContainsRegex("Setup COMPLETED, ellapsed time: [0-9.]+ secs"),
                                       ContainsRegex("\nContribution COMPLETED, ellapsed time: [0-9.]+ secs")));
    EXPECT_THAT(benchText.str(), AllOf(HasSubstr("Date, Time, Seconds"), HasSubstr("\"SUITE-FILES-CALC\""),
                                       HasSubstr("\"SUITE-FILES-COUNT\", \"MSC\"")));
}

TEST_F(Suite, TheDemoJobRunsEveryStatement)
{
    const JobRun run = Run("demo.job");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(Messages(run), ElementsAreArray({"807-6", "807-7", "807-8", "807-90", "807-17", "807-90", "807-7",
                                                 "807-9", "129-19"}));
    EXPECT_THAT(run.output, HasSubstr("21 rows written to BikeFacts"));
    const DataSet costs = Work(run, "costs");
    EXPECT_THAT(costs.names, ElementsAre("Account", "Name", "Margin", "CostPerUnit", "Cost"));
    EXPECT_EQ(costs.rows, (TextRows{{"R1", "Wages", "0.3", "", "10000"},
                                    {"R2", "Rent", "0.25", "", "3000"},
                                    {"A1", "Assembly", "0.3", "", "7875"},
                                    {"A2", "Service", "0.25", "", "4125"},
                                    {"A3", "Maintenance", "0.25", "", "3125"},
                                    {"A4", "IT", "", "", "2250"},
                                    {"A5", "Order desk", "0.25", "", "1000"},
                                    {"C1", "City bikes", "0.3", "34.5", "6900"},
                                    {"C2", "Road bikes", "0.25", "94.5", "4725"},
                                    {"C3", "Repair contracts", "0.4", "55", "1375"}}));
}

} // namespace
} // namespace orvik
