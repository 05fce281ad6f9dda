// The entry points on the private MariaDB server: fact tables written through the fact entry
// (the hand-computed model 32 of engine/fact/tests/hand_model.h), the outcomes of fact requests,
// and a calculation and an attribute application through their entries with their cancel
// requests (model 21 of engine/algo/tests/calc_db_fixture.h).
#include "engine/entry/entry_points.h"

#include "engine/algo/tests/calc_db_fixture.h"
#include "engine/fact/request/progress.h"
#include "engine/fact/tests/hand_model.h"
#include "engine/foundation/log.h"
#include "testing/db_rows.h"
#include "testing/fact_request.h"

#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

using orvik::testing::TextRows;
using ::testing::HasSubstr;
using ::testing::Not;

class FactEntryDbTest : public DbHostTest {
protected:
    FactEntryDbTest()
    {
        db = WriteHandModel(host);
        db->DropLater("M32_Contribution");
        db->DropLater("FactE32");
    }
    void TearDown() override { g_log.ClearAllLoggers(); }

    // The request of pair (3, 1) for the three stages (Making's key as given) and the weight.
    std::unique_ptr<FactRequest> Request(const std::string& makingKey = "IN")
    {
        auto request = std::make_unique<FactRequest>(kHandModel, 3, 1);
        request->Table("FactE32").StageDefinition("Stages");
        for (const char* stage : {"Buying", "Making", "Selling"})
            request->Stage(stage, std::string(stage) == "Making" ? makingKey : "IN");
        request->Attribute("WGT", 3401);
        return request;
    }

    TextRows Direct(const std::string& sql) { return orvik::testing::QueryRows(host.Db(), sql); }
    bool TableExists(const std::string& table)
    {
        return Direct("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = SCHEMA() AND "
                      "table_name = '" + table + "'")[0][0] == "1";
    }
    // The stored report of the operation.
    std::string Report(const std::string& operation)
    {
        std::string report;
        for (const auto& row : Direct("SELECT OperationSummary FROM M32_OPERATIONSUMMARY WHERE OperationId = '" +
                                      operation + "' ORDER BY SNO"))
            report += row[0];
        return report;
    }

    std::unique_ptr<FactDbModel> db;
};

const char kStageRows[] = "SELECT Stage1, Stage2, Stage3, ROUND(Cost, 9) FROM M32_Contribution WHERE PeriodId = 3 "
                          "AND Cost IS NOT NULL ORDER BY Stage1, Stage2, Stage3, Cost";

// The paths of the model with Making keyed by its first account (IN) and by its last (OUT).
const TextRows kPathsIn = {{"3301", "3311", "3321", "46.5"}, {"3301", "3311", "3322", "13.5"},
                           {"3301", "3312", "3321", "16"},   {"3301", "3312", "3322", "24"},
                           {"3302", "3311", "3321", "15.5"}, {"3302", "3311", "3322", "4.5"},
                           {"3302", "3312", "3321", "12"},   {"3302", "3312", "3322", "18"}};

TEST_F(FactEntryDbTest, TheStagedModelIsWrittenThroughTheFactEntry)
{
    // The entry installs the loggers the request asks for; its trace to the host log carries the
    // engine's own lines, among them a mismatch of written and calculated costs.
    auto request = Request();
    request->Record().traceToHostLog = 1;
    EXPECT_EQ(request->Run(), 0);
    EXPECT_EQ(Direct(kStageRows), kPathsIn);
    EXPECT_EQ(Direct("SELECT ROUND(SUM(Cost), 9), COUNT(*) FROM M32_Contribution"), (TextRows{{"150", "11"}}));
    const std::vector<std::string> trace = host.LogTexts(orvik::test::slot::LogText);
    EXPECT_THAT(trace, ::testing::Contains(HasSubstr("Contribution START"))); // the trace is seen
    EXPECT_THAT(trace, ::testing::Each(Not(HasSubstr("don't match"))));
    // The account rows: C1 and C2 of the last stage, R1 for its weight.
    EXPECT_EQ(Direct("SELECT Stage1, Stage3, Revenue, Attribute3401 FROM M32_Contribution WHERE Cost IS NULL "
                     "ORDER BY Stage1, Stage3"),
              (TextRows{{"NULL", "3321", "200", "4"}, {"NULL", "3322", "NULL", "NULL"}, {"3301", "NULL", "NULL", "2.5"}}));
    EXPECT_EQ(Direct("SELECT COUNT(*) FROM M32_ContributionDim"), (TextRows{{"3"}}));
    EXPECT_EQ(Direct("SELECT COUNT(*) FROM information_schema.statistics WHERE table_schema = SCHEMA() AND "
                     "table_name = 'M32_Contribution' AND INDEX_NAME = 'IX_M32_Contribution'"),
              (TextRows{{"2"}}));
    EXPECT_THAT(Report("FACT-1"), HasSubstr("11 rows"));
    EXPECT_EQ(zeltMSCV2::execute_statusMSCV2::status(), eCmdStatusFinished);

    // A rerun writes the same rows; another pair's rows stay.
    host.Run("INSERT INTO M32_Contribution (PeriodId, ScenarioId, Stage1, Cost) VALUES (4, 1, 3301, 7)");
    EXPECT_EQ(Request()->Run(), 0);
    EXPECT_EQ(Direct(kStageRows), kPathsIn);
    EXPECT_EQ(Direct("SELECT Stage1, Cost FROM M32_Contribution WHERE PeriodId = 4"), (TextRows{{"3301", "7"}}));

    // With Making keyed by its last account on a path the flow A1 -> A2 moves past A1.
    EXPECT_EQ(Request("OUT")->Run(), 0);
    EXPECT_EQ(Direct(kStageRows), (TextRows{{"3301", "3311", "3321", "37.5"},
                                            {"3301", "3312", "3321", "25"},
                                            {"3301", "3312", "3322", "37.5"},
                                            {"3302", "3311", "3321", "12.5"},
                                            {"3302", "3312", "3321", "15"},
                                            {"3302", "3312", "3322", "22.5"}}));
}

// Stage and dimension definitions of the request: the stage+dimension layout, keyed by the
// Region members of each stage's account, cleared keys the None member without "6.3".
TEST_F(FactEntryDbTest, DimensionDefinitionsWriteTheStageAndDimensionLayout)
{
    auto request = Request();
    request->Format("6.2");
    for (const char* stage : {"Buying", "Making", "Selling"})
        request->Dimension(stage, "REG", kHandRegion);
    EXPECT_EQ(request->Run(), 0);
    EXPECT_EQ(Direct("SELECT S1Dim3220, S2Dim3220, S3Dim3220, ROUND(Cost, 9) FROM FactE32 WHERE Cost IS NOT NULL "
                     "ORDER BY S1Dim3220, S2Dim3220, S3Dim3220"),
              orvik::test::kHandPathsByRegion);
    EXPECT_EQ(Direct("SELECT S1Dim3220, S2Dim3220, S3Dim3220 FROM FactE32 WHERE Cost IS NULL "
                     "ORDER BY S1Dim3220 DESC, S3Dim3220"),
              (TextRows{{"3221", "1", "1"}, {"1", "1", "3221"}, {"1", "1", "3222"}}));
}

TEST_F(FactEntryDbTest, OutcomesOfFactRequests)
{
    const struct {
        const char* what;
        std::function<void(FactRequest&)> change;
        long code;
        const char* report; // a text of the stored report
        bool written;       // M32_Contribution exists afterwards
    } cases[] = {
        {"counting touches no table", [](FactRequest& r) { r.Action("CountRows"); }, 0, "10 rows", false},
        {"ignoring loads and stops", [](FactRequest& r) { r.Action("Ignore"); }, 0, "<REPORT></REPORT>", false},
        {"a pair not calculated", [](FactRequest& r) { r.Record().periodId = 4; }, 1, "Not calculated", false},
        {"no stage", [](FactRequest& r) { r.Record().stageDefs = nullptr; }, 1, "No user stage", false},
        {"a table name that is no identifier", [](FactRequest& r) { r.Format("6.2").Table("Fact Table"); }, 1,
         "Cannot write", false},
        {"SSC does nothing", [](FactRequest& r) { r.Method("SSC"); }, 0, nullptr, false},
    };
    for (const auto& c : cases) {
        host.Run("DELETE FROM M32_OPERATIONSUMMARY");
        auto request = Request();
        c.change(*request);
        EXPECT_EQ(request->Run(), c.code) << c.what;
        if (c.report)
            EXPECT_THAT(Report("FACT-1"), HasSubstr(c.report)) << c.what;
        else // no summary at all
            EXPECT_EQ(Report("FACT-1"), "") << c.what;
        EXPECT_EQ(TableExists("M32_Contribution"), c.written) << c.what;
        EXPECT_EQ(zeltMSCV2::execute_statusMSCV2::status(), eCmdStatusFinished) << c.what;
    }
}

// A pending cancel request of the operation stops the run: 3254, acknowledged, result 1.
TEST_F(FactEntryDbTest, ACancelRequestStopsTheFactRun)
{
    host.Run("INSERT INTO M32_OPERATIONCANCEL (OPERATIONID, PERIODID, SCENARIOID, CUBECONFIGID, STATUS) VALUES "
             "('FACT-1', 3, 1, 0, 0)");
    EXPECT_EQ(Request()->Run(), 1);
    EXPECT_THAT(Report("FACT-1"), HasSubstr("3254"));
    EXPECT_EQ(Direct("SELECT STATUS FROM M32_OPERATIONCANCEL"), (TextRows{{"1"}}));
    EXPECT_EQ(zeltMSCV2::execute_statusMSCV2::status(), eCmdStatusFinished);
}

// ---- calculation and attribute application -----------------------------------------------------

class CalcEntryDbTest : public CalcDbTest {
protected:
    void TearDown() override { g_log.ClearAllLoggers(); }

    // A calculation request of model 21, pair (3, 1), operation "DBT-CALC".
    static CommandData Command(bool generated = false)
    {
        CommandData data;
        std::memset(&data, 0, sizeof data);
        data.modelId = kModel;
        data.periodId = 3;
        data.scenarioId = 1;
        SetField(data.modelName, "Model 21");
        SetField(data.periodName, "P");
        SetField(data.scenarioName, "S");
        SetField(data.operationId, "DBT-CALC");
        data.operationIdGenerated = generated ? 1 : 0;
        data.messageLimit = -1;
        data.driverSeqLimit = -1;
        data.databaseType = 5;
        return data;
    }

    // Resource 1 (entered 100) assigns to cost object 2, quantity-based.
    void SmallModel()
    {
        Driver(40, 3);
        Account(1, kResource, 40, 100);
        Account(2, kCostObject, 40);
        Flow(101, 5, 1, 2, 1);
    }

    std::string Report()
    {
        std::string report;
        for (const auto& row : orvik::testing::QueryRows(
                 host.Db(), "SELECT OperationSummary FROM M21_OPERATIONSUMMARY WHERE OperationId = 'DBT-CALC' "
                            "ORDER BY SNO"))
            report += row[0];
        return report;
    }
};

TEST_F(CalcEntryDbTest, ACalculationThroughItsEntryStoresItsCostsAndReport)
{
    SmallModel();
    host.Run("DELETE FROM M21_OPERATIONSUMMARY");
    CommandData data = Command();
    int version = 324;
    EXPECT_EQ(cppExecuteCalc(&data, &version), 0);
    EXPECT_STORED(FlowValue(1, 2, "CostFixed"), 100);
    EXPECT_THAT(Report(), Not(::testing::IsEmpty()));
    EXPECT_THAT(Report(), Not(::testing::ContainsRegex("ErrorLevel=\"[123]\"")));
    EXPECT_EQ(cppApplyAttributes(&data, &version), 0);
}

// A pending cancel request: the calculation sees it before its first phase (3254, acknowledged,
// nothing saved, code 3).
TEST_F(CalcEntryDbTest, ACancelRequestStopsACalculation)
{
    SmallModel();
    host.Run("INSERT INTO M21_OPERATIONCANCEL (OPERATIONID, PERIODID, SCENARIOID, CUBECONFIGID, STATUS) "
             "VALUES ('DBT-CALC', 3, 1, 0, 0)");
    CommandData data = Command();
    int version = 324;
    EXPECT_EQ(cppExecuteCalc(&data, &version), 3);
    EXPECT_EQ(Read("SELECT STATUS FROM M21_OPERATIONCANCEL"), std::vector<Row>{{1.0}});
    EXPECT_STORED(FlowValue(1, 2, "CostFixed"), kNullRead);
    EXPECT_THAT(Report(), HasSubstr("ResourceId=\"3254\""));
}

// The contributions through the fact entry, after a calculation through its entry: "RC" writes
// the shares of the ContribRes table, "RCI" with the modules as its cube the path rows of the fact
// table. External unit X (31, 20 units at 5) gives 100 to resource R (1, entered 300), which
// assigns 300 to activity A (11) and 100 to cost object C2 (22); A gives its 300 to C1 (21).
TEST_F(CalcEntryDbTest, ContributionsRunThroughTheFactEntry)
{
    constexpr long R = 1, A = 11, C1 = 21, C2 = 22, X = 31;
    host.Run("CREATE TABLE IF NOT EXISTS M21_ContribRes LIKE M12_ContribRes");
    host.Run("DELETE FROM M21_ContribRes");
    host.Run("DROP TABLE IF EXISTS t_entry21");
    Driver(40, 3);
    Account(R, kResource, 40, 300);
    Account(A, kActivity, 40);
    Account(C1, kCostObject, 40);
    Account(C2, kCostObject, 40);
    Unit(X, 5);
    Flow(101, 5, R, A, 3);
    Flow(102, 5, R, C2, 1);
    Flow(103, 5, A, C1, 1);
    Flow(104, 12, X, R, 20);
    CommandData data = Command();
    int version = 324;
    ASSERT_EQ(cppExecuteCalc(&data, &version), 0);

    FactRequest single(kModel, 3, 1);
    single.Method("RC").Table("ContribRes").OperationId("DBT-RC");
    EXPECT_EQ(single.Run(), 0);
    ExpectRows(Read("SELECT SourceId, DestinationId, Contribution FROM M21_ContribRes WHERE PeriodId = 3 "
                    "ORDER BY SourceId, DestinationId"),
               {{R, C1, 0.75 * 0.75}, {R, C2, 0.75 * 0.25}, {X, C1, 0.75}, {X, C2, 0.25}});

    FactRequest multi(kModel, 3, 1);
    multi.Method("RCI").Table("t_entry21").Filters({}, "MODULE").OperationId("DBT-RCI");
    EXPECT_EQ(multi.Run(), 0);
    ExpectRows(Read("SELECT Stage1, Stage2, Cost FROM t_entry21 WHERE PeriodId = 3 AND Cost IS NOT NULL "
                    "ORDER BY Stage1, Stage2"),
               {{R, C1, 225}, {R, C2, 75}, {X, C1, 75}, {X, C2, 25}});
    host.Run("DROP TABLE IF EXISTS t_entry21");
}

} // namespace
} // namespace orvik::test
