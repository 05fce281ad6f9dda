// The fact engine's driver on the private MariaDB server, over the hand-computed staged model of
// engine/fact/tests/hand_model.h (model 32).
//
// The flow A1 -> A2 stays inside Making: the key of Making is the first (IN) or the last (OUT)
// account of Making on a path.
#include "engine/fact/msc_driver.h"

#include "engine/fact/request/algo_except.h"
#include "engine/fact/request/operation_summary.h"
#include "engine/fact/tests/fact_fixture.h"
#include "engine/fact/tests/hand_model.h"
#include "engine/foundation/exceptions.h"
#include "testing/db_host.h"
#include "testing/db_rows.h"
#include "testing/fact_db_model.h"
#include "testing/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using orvik::testing::TextRows;
using zeltMSCV2::CCommandDirectorMSCV2;
using zeltMSCV2::execute_statusMSCV2;
using Lines = std::vector<std::string>;

// The model id that WriteHandModel writes and every request names; the output tables carry it as
// M32_.
constexpr long kModel = 32;
constexpr long kStages = 3210;
constexpr long kRegion = 3220;

class DriverDbTest : public orvik::test::DbHostTest {
protected:
    DriverDbTest()
    {
        // Each test starts from the hand model in the host database. The two output tables are
        // registered to be dropped afterwards, so no test sees another's output.
        db = orvik::test::WriteHandModel(host);
        db->DropLater("M32_Contribution");
        db->DropLater("FactW32");
    }

    // A request of the model's pair (3, 1) for its three stages (Making's key as given) and the
    // attribute, in the format and into the table.
    static FACTCMD Request(const wchar_t* format = L"6.3", const wchar_t* table = L"FactW32",
                           const wchar_t* makingKey = L"IN")
    {
        FACTCMD fact = orvik::test::TestFact();
        fact.m_nModelId = kModel;
        fact.m_strOperationId = L"DRV-1";
        fact.m_strStageDefinition = L"Stages";
        fact.m_strFormat = format;
        fact.m_strFactTable = table;
        // As the request's builder sets it: cleared dimension keys hold None unless "6.3".
        fact.m_nNullToNone = std::wstring(format) == L"6.3" ? 0 : 1;
        int sequence = 0;
        // The stages are numbered 1 to 3 in the order Buying, Making and Selling, and they become
        // the Stage1 to Stage3 columns. Only Making takes makingKey; the other two are always
        // keyed IN.
        for (const wchar_t* stage : {L"Buying", L"Making", L"Selling"}) {
            STAGEDEF1 def;
            def.m_nId = ++sequence;
            def.m_strName = stage;
            def.m_strCostFlow = std::wstring(stage) == L"Making" ? makingKey : L"IN";
            def.m_nStageId = -1;
            fact.m_vecStageDefs.push_back(def);
        }
        ATTRDEF1 weight;
        weight.m_strName = L"WGT";
        // This id gives the Attribute3401 column and the rows of M32_ContributionAttr.
        weight.m_nAttrId = 3401;
        fact.m_vecAttrDefs.push_back(weight);
        return fact;
    }

    // Runs the request as the command director does; the summary keeps its messages.
    int Run(FACTCMD& fact)
    {
        // A new summary for each run, so Reports shows only the latest run's messages.
        summary = std::make_unique<zeltMSCV2::COperationSummaryMSCV2>(fact);
        return CCommandDirectorMSCV2().ExecuteMSCV2(fact, summary.get());
    }

    Lines Reports() const { return orvik::test::SummaryReports(*summary); }

    TextRows Direct(const std::string& sql) { return orvik::testing::QueryRows(host.Db(), sql); }
    bool TableExists(const std::string& table)
    {
        // The table exists when the schema's count for that name reads "1".
        return Direct("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = SCHEMA() AND "
                      "table_name = '" + table + "'")[0][0] == "1";
    }

    std::unique_ptr<orvik::test::FactDbModel> db;
    std::unique_ptr<zeltMSCV2::COperationSummaryMSCV2> summary;
};

// The stage-only rows of the pair: keys, Cost and the account rows' values.
const char kStageRows[] =
    "SELECT Stage1, Stage2, Stage3, ROUND(Cost, 9), Revenue, SoldQuantity, OutputQuantity, TotalDriverQuantity, "
    "UserOutputQuantity, UserTotalDriverQuantity, Attribute3401 FROM M32_Contribution "
    "WHERE PeriodId = 3 AND ScenarioId = 1 ORDER BY Cost IS NULL, Stage1, Stage2, Stage3, Cost";

TEST_F(DriverDbTest, TheStagedModelIsWrittenStageByStageWithItsAccountRowsAndUsageTables)
{
    FACTCMD fact = Request();
    orvik::test::LogCapture log;
    EXPECT_EQ(Run(fact), 0);
    // One row for each combination of a Buying key (3301, 3302), a Making key (3311, 3312) and a
    // Selling key (3321, 3322). The 3301 rows sum to 46.5 + 13.5 + 16 + 24 = 100 and the 3302 rows
    // to 50. The account rows have a NULL Cost, so they sort last.
    const TextRows expected = {
        {"3301", "3311", "3321", "46.5", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
        {"3301", "3311", "3322", "13.5", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
        {"3301", "3312", "3321", "16", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
        {"3301", "3312", "3322", "24", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
        {"3302", "3311", "3321", "15.5", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
        {"3302", "3311", "3322", "4.5", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
        {"3302", "3312", "3321", "12", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
        {"3302", "3312", "3322", "18", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
        // account rows: C1 and C2 in the last stage, R1 for its weight
        {"NULL", "NULL", "3321", "NULL", "200", "10", "10", "10", "NULL", "NULL", "4"},
        {"NULL", "NULL", "3322", "NULL", "NULL", "NULL", "12", "0", "12", "NULL", "NULL"},
        {"3301", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "2.5"},
    };
    EXPECT_EQ(Direct(kStageRows), expected);
    // 100 + 50 from the path rows; the account rows add no cost.
    EXPECT_EQ(Direct("SELECT ROUND(SUM(Cost), 9) FROM M32_Contribution"), (TextRows{{"150"}}));
    EXPECT_EQ(log.text.find("don't match"), std::string::npos);
    // 8 path rows plus 3 account rows.
    EXPECT_EQ(Reports(), (Lines{"0/3297: 11 rows for Cube"}));

    // The usage tables number the stage columns from 0 (schema 1.108: product version 6.3).
    EXPECT_EQ(Direct("SELECT PeriodId, ScenarioId, Stage, DimensionId FROM M32_ContributionDim ORDER BY Stage"),
              (TextRows{{"3", "1", "0", "3220"}, {"3", "1", "1", "3220"}, {"3", "1", "2", "3220"}}));
    // The attribute appears in stage 0 (R1's weight, in Stage1) and in stage 2 (C1's value, in
    // Stage3).
    EXPECT_EQ(Direct("SELECT Stage, AttributeId FROM M32_ContributionAttr ORDER BY Stage"),
              (TextRows{{"0", "3401"}, {"2", "3401"}}));
    // The table has one index, on the pair columns.
    EXPECT_EQ(Direct("SELECT INDEX_NAME, GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) FROM "
                     "information_schema.statistics WHERE table_schema = SCHEMA() AND table_name = "
                     "'M32_Contribution' GROUP BY INDEX_NAME"),
              (TextRows{{"IX_M32_Contribution", "PeriodId,ScenarioId"}}));
    EXPECT_EQ(execute_statusMSCV2::status(), eCmdStatusFinished);

    // A rerun writes the same rows again and leaves another pair's rows alone.
    host.Run("INSERT INTO M32_Contribution (PeriodId, ScenarioId, Stage1, Cost) VALUES (4, 1, 3301, 7)");
    host.Run("INSERT INTO M32_ContributionDim (PeriodId, ScenarioId, Stage, DimensionId) VALUES (4, 1, 0, 9)");
    fact = Request();
    EXPECT_EQ(Run(fact), 0);
    EXPECT_EQ(Direct(kStageRows), expected);
    EXPECT_EQ(Direct("SELECT Stage1, Cost FROM M32_Contribution WHERE PeriodId = 4"), (TextRows{{"3301", "7"}}));
    // 3 usage rows for pair 3 plus the planted one: the rerun replaced its own usage rows without
    // duplicating them.
    EXPECT_EQ(Direct("SELECT COUNT(*) FROM M32_ContributionDim"), (TextRows{{"4"}}));
}

TEST_F(DriverDbTest, TheKeyOfAStageIsItsFirstOrItsLastAccountOnAPathAsCostFlowSays)
{
    // With IN, each path keeps its first Making account, giving eight rows. With OUT, it keeps the
    // last one, so the flows through A1 to A2 merge and leave six rows. For 3301 both still sum to
    // 100: 37.5 + 25 + 37.5 under OUT.
    const struct {
        const wchar_t* key;
        TextRows rows;
    } cases[] = {
        {L"IN",
         {{"3301", "3311", "3321", "46.5"},
          {"3301", "3311", "3322", "13.5"},
          {"3301", "3312", "3321", "16"},
          {"3301", "3312", "3322", "24"},
          {"3302", "3311", "3321", "15.5"},
          {"3302", "3311", "3322", "4.5"},
          {"3302", "3312", "3321", "12"},
          {"3302", "3312", "3322", "18"}}},
        {L"OUT",
         {{"3301", "3311", "3321", "37.5"},
          {"3301", "3312", "3321", "25"},
          {"3301", "3312", "3322", "37.5"},
          {"3302", "3311", "3321", "12.5"},
          {"3302", "3312", "3321", "15"},
          {"3302", "3312", "3322", "22.5"}}},
    };
    for (const auto& c : cases) {
        // With format 6.3, rows go to M32_Contribution whatever table is named, as the first test
        // also shows with FactW32, so an empty name does no harm.
        FACTCMD fact = Request(L"6.3", L"", c.key);
        EXPECT_EQ(Run(fact), 0);
        EXPECT_EQ(Direct("SELECT Stage1, Stage2, Stage3, ROUND(Cost, 9) FROM M32_Contribution WHERE Cost IS NOT NULL "
                         "ORDER BY Stage1, Stage2, Stage3"),
                  c.rows)
            << std::string(c.key, c.key + 3);
    }
}

TEST_F(DriverDbTest, AStageAndDimensionTableThatLacksColumnsIsCompletedAndFilled)
{
    // A table already holding some columns: the run appends the missing value and attribute
    // columns after them, and the two missing stage-key columns last.
    host.Run("CREATE TABLE FactW32 (PeriodId SMALLINT NOT NULL, ScenarioId SMALLINT NOT NULL, S1Dim3220 INT NULL, "
             "Revenue DOUBLE NULL)");
    FACTCMD fact = Request(L"");
    EXPECT_EQ(Run(fact), 0);
    EXPECT_EQ(Direct("SELECT COLUMN_NAME FROM information_schema.columns WHERE table_schema = SCHEMA() AND "
                     "table_name = 'FactW32' ORDER BY ORDINAL_POSITION"),
              (TextRows{{"PeriodId"}, {"ScenarioId"}, {"S1Dim3220"}, {"Revenue"}, {"Cost"},
                        {"TotalDriverQuantity"}, {"OutputQuantity"}, {"SoldQuantity"}, {"UserOutputQuantity"},
                        {"UserTotalDriverQuantity"}, {"Attribute3401"}, {"S2Dim3220"}, {"S3Dim3220"}}));
    // Each stage's key here is its account's Region member, as kHandPathsByRegion lists them.
    EXPECT_EQ(Direct("SELECT S1Dim3220, S2Dim3220, S3Dim3220, ROUND(Cost, 9) FROM FactW32 WHERE Cost IS NOT NULL "
                     "ORDER BY S1Dim3220, S2Dim3220, S3Dim3220, Cost"),
              orvik::test::kHandPathsByRegion);
    // The account rows: cleared keys are the None member (1), as the request has no "6.3" format.
    EXPECT_EQ(Direct("SELECT S1Dim3220, S2Dim3220, S3Dim3220, Revenue, Attribute3401 FROM FactW32 WHERE Cost IS "
                     "NULL ORDER BY S1Dim3220 DESC, S3Dim3220"),
              (TextRows{{"3221", "1", "1", "NULL", "2.5"},
                        {"1", "1", "3221", "200", "4"},
                        {"1", "1", "3222", "NULL", "NULL"}}));
    // Outside format 6.3 no usage table is created beside the fact table.
    EXPECT_FALSE(TableExists("FactW32Dim"));
}

TEST_F(DriverDbTest, CountingReportsTheRowsAndTouchesNoTable)
{
    // CountRows only reports how many rows a write would produce, so neither table may exist
    // afterwards.
    FACTCMD fact = Request(L"6.3", L"FactW32");
    fact.m_strCubeAction = L"CountRows";
    EXPECT_EQ(Run(fact), 0);
    // Eight paths and the account rows of C1 and C2: counting has no attribute columns, so R1's
    // weight gives no row.
    EXPECT_EQ(Reports(), (Lines{"0/3297: 10 rows for Cube"}));
    EXPECT_FALSE(TableExists("FactW32"));
    EXPECT_FALSE(TableExists("M32_Contribution"));
}

TEST_F(DriverDbTest, OutcomesOfTheRun)
{
    // Each case changes one field of a fresh request. A failing case must throw CZELTProcException
    // with error 3181, the summary's messages must match exactly, and the status must read
    // finished afterwards. The case that writes the table is last, because the earlier ones expect
    // no M32_Contribution.
    const struct {
        const char* what;
        std::function<void(FACTCMD&)> change;
        bool fails;   // leaves as CZELTProcException 3181
        Lines reports;
        bool written; // M32_Contribution exists afterwards
    } cases[] = {
        {"an error in the request stops silently", [](FACTCMD& f) { f.m_nPeriodId = 0; }, true,
         {"3/3283:"}, false},
        {"cube action 2 loads and stops", [](FACTCMD& f) { f.m_strCubeAction = L"Ignore"; }, false, {}, false},
        {"fact type 1 without 6.3 writes nothing", [](FACTCMD& f) {
             f.m_strMethod = L"RC";
             f.m_strFormat = L"";
         },
         false, {"0/3297: 0 rows for Cube"}, false},
        {"a count needs no table name", [](FACTCMD& f) {
             f.m_strCubeAction = L"CountRows";
             f.m_strFactTable = L"";
         },
         false, {"0/3297: 10 rows for Cube"}, false},
        {"a count without any name is the message alone", [](FACTCMD& f) {
             f.m_strCubeAction = L"CountRows";
             f.m_strFormat = L"6.2";
             f.m_strFactTable = L"";
             f.m_strExternalName = L"";
         },
         false, {"0/3297:"}, false},
        {"more attributes than a statement holds are refused by their cause", [](FACTCMD& f) {
             // 1999 new ids plus 3401 from Request make the 2000 attributes the message counts.
             for (long id = 100000; id < 101999; ++id) {
                 ATTRDEF1 a;
                 a.m_nAttrId = id;
                 f.m_vecAttrDefs.push_back(a);
             }
             f.m_vecAttrDefs.push_back(f.m_vecAttrDefs.back()); // counted once
         },
         true,
         {"3/3089: The request names 2000 attributes; their ids do not fit in one statement of 8195 characters"},
         false},
        {"a write without a table name writes nothing", [](FACTCMD& f) {
             f.m_strFormat = L"6.2";
             f.m_strFactTable = L"";
         },
         true, {"3/3284:"}, false},
        {"a pair that is not calculated", [](FACTCMD& f) { f.m_nPeriodId = 4; }, true,
         {"3/3089: Multi-stage Contribution stopped: Not calculated"}, false},
        {"no user stage", [](FACTCMD& f) { f.m_vecStageDefs.clear(); }, true,
         {"3/3089: Multi-stage Contribution stopped: No user stage"}, false},
        // last: it writes the table
        {"repeated attributes are read once", [](FACTCMD& f) {
             // Two more copies of 3401 still give the same 11 rows as a plain run.
             f.m_vecAttrDefs.push_back(f.m_vecAttrDefs.front());
             f.m_vecAttrDefs.push_back(f.m_vecAttrDefs.front());
         },
         false, {"0/3297: 11 rows for Cube"}, true},
    };
    for (const auto& c : cases) {
        FACTCMD fact = Request();
        c.change(fact);
        if (c.fails) {
            try {
                Run(fact);
                ADD_FAILURE() << c.what;
            } catch (const CZELTProcException& e) {
                EXPECT_EQ(e.Error(), 3181) << c.what;
            }
        } else {
            EXPECT_EQ(Run(fact), 0) << c.what;
        }
        EXPECT_EQ(Reports(), c.reports) << c.what;
        EXPECT_EQ(TableExists("M32_Contribution"), c.written) << c.what;
        EXPECT_EQ(execute_statusMSCV2::status(), eCmdStatusFinished) << c.what;
    }
}

// A failure of the database while the facts are written: the fatal message of the summary holds
// the table and the database's own reason.
TEST_F(DriverDbTest, ADatabaseFailureReachesTheSummaryWithItsReason)
{
    // Extra is NOT NULL and gets no value from the run, so writing into it fails inside the
    // database.
    host.Run("CREATE TABLE FactW32 (PeriodId SMALLINT NOT NULL, ScenarioId SMALLINT NOT NULL, Extra INT NOT NULL)");
    FACTCMD fact = Request(L"6.2", L"FactW32");
    EXPECT_THROW(Run(fact), CZELTProcException);
    const Lines reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    // The message starts with "3/".
    EXPECT_EQ(reports[0].rfind("3/", 0), 0u) << reports[0];
    EXPECT_NE(reports[0].find(": Writing the fact table FactW32: "), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("Column 'Extra'"), std::string::npos) << reports[0];
    EXPECT_EQ(execute_statusMSCV2::status(), eCmdStatusFinished);
}

TEST_F(DriverDbTest, ProgressRowsAreWrittenUnlessTheRequestStandsAlone)
{
    // A quiet request writes no progress rows; the table is emptied before each round so that only
    // that run's rows are read.
    for (const int quiet : {0, 1}) {
        host.Run("DELETE FROM M32_OPERATIONSTATUS");
        FACTCMD fact = Request();
        fact.m_nQuiet = quiet;
        EXPECT_EQ(Run(fact), 0);
        const TextRows rows = Direct("SELECT OperationId, PeriodId, ScenarioId, CubeConfigId, PercentComplete, "
                                     "RTRIM(StatusMessage) FROM M32_OPERATIONSTATUS ORDER BY PercentComplete");
        if (quiet) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        ASSERT_GT(rows.size(), 3u);
        // Each row is the phase, ": " and the text (here read back without trailing blanks).
        EXPECT_EQ(rows.front(), (std::vector<std::string>{"DRV-1", "3", "1", "4", "0", "Loading:"}));
        EXPECT_EQ(rows.back()[4], "100");
        // At least one row must come from the phase that walks the paths.
        bool walking = false;
        for (const auto& row : rows)
            walking = walking || row[5] == "Writing: Walking paths";
        EXPECT_TRUE(walking);
    }
}

TEST_F(DriverDbTest, AStandAloneRunStillSeesACancelRequest)
{
    // A pending cancel row with status 0 is planted before the run. Its period of 7 differs from
    // the request's period of 3, yet the run still sees it and stops.
    host.Run("INSERT INTO M32_OPERATIONCANCEL (OPERATIONID, PERIODID, SCENARIOID, CUBECONFIGID, STATUS) VALUES "
             "('DRV-1', 7, 1, 4, 0)");
    FACTCMD fact = Request();
    fact.m_nQuiet = 1;
    EXPECT_THROW(Run(fact), zeltMSCV2::algo_cancel);
    EXPECT_EQ(Reports(), (Lines{"3/3254: Multi-stage / Build"}));
    // The run acknowledges the cancel by setting its status to 1.
    EXPECT_EQ(Direct("SELECT STATUS FROM M32_OPERATIONCANCEL"), (TextRows{{"1"}}));
    // Only the acknowledgement writes a progress row.
    EXPECT_EQ(Direct("SELECT PercentComplete, StatusMessage FROM M32_OPERATIONSTATUS"),
              (TextRows{{"100", "Cancel done"}}));
    EXPECT_FALSE(TableExists("M32_Contribution"));
    EXPECT_EQ(execute_statusMSCV2::status(), eCmdStatusFinished);
}

TEST_F(DriverDbTest, ACancelRequestSeenDuringTheWalkKeepsTheRowsStagedSoFar)
{
    // A client asks to cancel once the writing phase reports that it walks the paths.
    host.Run("CREATE TRIGGER M32_CancelWhileWriting AFTER INSERT ON M32_OPERATIONSTATUS FOR EACH ROW "
             "INSERT INTO M32_OPERATIONCANCEL (OPERATIONID, PERIODID, SCENARIOID, CUBECONFIGID, STATUS) "
             "SELECT NEW.OperationId, 3, 1, 4, 0 FROM DUAL WHERE NEW.StatusMessage = 'Writing: Walking paths' "
             "AND NOT EXISTS (SELECT 1 FROM M32_OPERATIONCANCEL)");
    FACTCMD fact = Request();
    EXPECT_THROW(Run(fact), zeltMSCV2::algo_cancel);
    // ALPHA's flow into R2 comes first; its four paths were committed before R1's first row saw
    // the cancel request.
    EXPECT_EQ(Direct("SELECT Stage1, COUNT(*), ROUND(SUM(Cost), 9) FROM M32_Contribution GROUP BY Stage1"),
              (TextRows{{"3302", "4", "50"}}));
    EXPECT_EQ(Reports(), (Lines{"3/3254: Multi-stage / Build"}));
    EXPECT_EQ(Direct("SELECT STATUS FROM M32_OPERATIONCANCEL"), (TextRows{{"1"}}));
    EXPECT_EQ(Direct("SELECT COUNT(*) FROM M32_OPERATIONSTATUS WHERE StatusMessage = 'Cancel done'"),
              (TextRows{{"1"}}));
    EXPECT_EQ(execute_statusMSCV2::status(), eCmdStatusFinished);
}

} // namespace
