// The fact engine's request object and operation summary on the private MariaDB server against
// the seed model 12: period and scenario names, the stored report and the acknowledged cancel
// request. Rows are written for the scratch period 9 under operation ids beginning with DBF and
// removed again.
#include "engine/fact/request/algo_except.h"
#include "engine/fact/request/operation_summary.h"
#include "engine/fact/request/xmlcmd.h"
#include "engine/fact/tests/fact_fixture.h"
#include "testing/db_host.h"
#include "testing/db_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using orvik::test::TestFact;
using orvik::testing::TextRows;

class FactDbTest : public orvik::test::DbHostTest {
protected:
    // The fact texts are scripted before any test runs. Rows left by an earlier run under DBF ids
    // are removed, so each test starts without them.
    FactDbTest()
    {
        orvik::test::ScriptFactTexts(host);
        Clean();
    }
    // Removes what the test wrote, so later runs and other tests find no DBF rows.
    ~FactDbTest() override { Clean(); }

    void Clean()
    {
        // LIKE 'DBF%' limits the deletes to this fixture's operation ids; other operations' rows
        // in the seed model's tables stay.
        host.Run("DELETE FROM M12_OPERATIONSUMMARY WHERE OperationId LIKE 'DBF%'");
        host.Run("DELETE FROM M12_OPERATIONSTATUS WHERE OperationId LIKE 'DBF%'");
        host.Run("DELETE FROM M12_OPERATIONCANCEL WHERE OPERATIONID LIKE 'DBF%'");
    }

    // Each row comes back as text, so numeric columns compare as strings such as "9".
    TextRows Rows(const std::string& sql) { return orvik::testing::QueryRows(host.Db(), sql); }

    // A request of period 9 (scratch) under the operation id.
    static FACTCMD Scratch(const wchar_t* operation)
    {
        // Starts from the shared test request and changes only the period and the operation id, so
        // the scenario stays 1.
        FACTCMD fact = TestFact();
        fact.m_nPeriodId = 9;
        fact.m_strOperationId = operation;
        return fact;
    }
};

TEST_F(FactDbTest, ThePairsNamesComeFromTheDatabase)
{
    struct Case {
        long period, scenario;
        const wchar_t* periodName;
        const wchar_t* scenarioName;
    };
    const Case cases[] = {
        {3, 1, L"March", L"Actual"},
        {4, 2, L"April", L"Budget"},
        {9, 1, L"", L"Actual"}, // no such period
    };
    for (const Case& c : cases) {
        FACTCMD fact = TestFact();
        fact.m_nPeriodId = c.period;
        fact.m_nScenarioId = c.scenario;
        // No summary is given; the names come from the database when cmd is built.
        zeltMSCV2::xmlcmd cmd(fact, nullptr);
        EXPECT_EQ(cmd.periodName(), c.periodName) << c.period;
        EXPECT_EQ(cmd.scenarioName(), c.scenarioName) << c.scenario;
    }
}

TEST_F(FactDbTest, CommitStoresTheReportRows)
{
    FACTCMD fact = Scratch(L"DBF-COMMIT");
    zeltMSCV2::COperationSummaryMSCV2 summary(fact);
    zeltMSCV2::xmlcmd cmd(fact, &summary);
    // The stage name carries an apostrophe, so the stored summary text must hold a quote
    // character.
    cmd.DupStage(L"Tom's stage");
    cmd.RowCount(42);
    // Commit returns 2, and the one stored row's ErrorLevel column is also 2.
    EXPECT_EQ(summary.Commit(), 2);
    const std::wstring xml = cmd.GetOperationSummary();
    ASSERT_FALSE(xml.empty());
    const TextRows rows = Rows("SELECT SNO, PeriodId, ScenarioId, ErrorLevel, Source, CubeConfigId, "
                               "OperationSummary FROM M12_OPERATIONSUMMARY WHERE OperationId = "
                               "'DBF-COMMIT' ORDER BY SNO");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "1");
    EXPECT_EQ(rows[0][1], "9");
    EXPECT_EQ(rows[0][2], "1");
    EXPECT_EQ(rows[0][3], "2");
    EXPECT_EQ(rows[0][4], "1");
    EXPECT_EQ(rows[0][5], "4");
    // The stored summary equals the XML from GetOperationSummary, narrowed one character at a time
    // to std::string.
    EXPECT_EQ(rows[0][6], std::string(xml.begin(), xml.end()));
}

TEST_F(FactDbTest, AStandAloneRequestStoresNothingAndWritesTheLog)
{
    FACTCMD fact = Scratch(L"DBF-ALONE");
    fact.m_nQuiet = 1;
    zeltMSCV2::COperationSummaryMSCV2 summary(fact);
    zeltMSCV2::xmlcmd cmd(fact, &summary);
    // A quiet request commits with result 3 and stores no summary row; its message goes to the
    // host log instead.
    cmd.NoAccts();
    EXPECT_EQ(summary.Commit(), 3);
    EXPECT_TRUE(Rows("SELECT SNO FROM M12_OPERATIONSUMMARY WHERE OperationId = 'DBF-ALONE'").empty());
    EXPECT_FALSE(host.LogTexts(orvik::test::slot::WriteMessageToLog).empty());
}

TEST_F(FactDbTest, ACancelledRunAcknowledgesTheRequest)
{
    // Two pending requests with status 0: only the one matching the run's operation id should
    // change.
    host.Run("INSERT INTO M12_OPERATIONCANCEL (OPERATIONID, PERIODID, SCENARIOID, CUBECONFIGID, "
             "STATUS) VALUES ('DBF-CANCEL', 9, 1, 4, 0), ('DBF-OTHER', 9, 1, 4, 0)");
    FACTCMD fact = Scratch(L"DBF-CANCEL");
    zeltMSCV2::COperationSummaryMSCV2 summary(fact);
    {
        // The inner block ends cmd's lifetime before the tables are read.
        zeltMSCV2::xmlcmd cmd(fact, &summary);
        try {
            try {
                throw zeltMSCV2::algo_cancel();
            } catch (...) {
                // Called inside catch(...), it lets the cancel through as algo_cancel, which the
                // outer handler takes.
                zeltMSCV2::rethrow_run_exception(cmd);
            }
        } catch (const zeltMSCV2::algo_cancel&) {
        }
    }
    // Only DBF-CANCEL is marked 1; DBF-OTHER keeps 0.
    EXPECT_EQ(Rows("SELECT OPERATIONID, STATUS FROM M12_OPERATIONCANCEL WHERE OPERATIONID LIKE "
                   "'DBF%' ORDER BY OPERATIONID"),
              (TextRows{{"DBF-CANCEL", "1"}, {"DBF-OTHER", "0"}}));
    // The cancelled run's status is set to 100 percent with the message "Operation cancelled".
    EXPECT_EQ(Rows("SELECT PercentComplete, StatusMessage FROM M12_OPERATIONSTATUS WHERE "
                   "OperationId = 'DBF-CANCEL'"),
              (TextRows{{"100", "Operation cancelled"}}));
    EXPECT_EQ(summary.Commit(), 3);
}

} // namespace
