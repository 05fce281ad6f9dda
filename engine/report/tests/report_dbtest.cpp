// The operation summary, the cancel handle and the control-table statements on the private
// MariaDB server against the seed model 12. Rows are written for the scratch period 9 (and a
// neighbour, period 10, for the cancel rows of another period) under operation ids of their own,
// and removed again.
#include "engine/db/explicit_query.h"
#include "engine/model/notify.h"
#include "engine/report/cancel.h"
#include "engine/report/command_context.h"
#include "engine/report/operation_summary.h"
#include "engine/report/tests/report_fixture.h"
#include "testing/db_host.h"
#include "testing/db_rows.h"
#include "testing/locale_scope.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using orvik::testing::TextRows;

// Each test starts and ends with the DBT rows removed and with COperationSummary::m_mapIdStrings
// emptied. That map is static and would otherwise carry names looked up by an earlier test into
// the whole-map comparison in CommitLooksUpReferencesAndStoresTheReport.
class ReportDbTest : public orvik::test::DbHostTest {
protected:
    ReportDbTest()
    {
        orvik::test::ScriptSummaryTexts(host);
        COperationSummary::m_mapIdStrings.clear();
        Clean();
    }
    ~ReportDbTest() override { Clean(); }

    void Clean()
    {
        // Only rows whose operation id starts with DBT are removed, so other data in the three
        // tables is left alone.
        host.Run("DELETE FROM M12_OPERATIONSUMMARY WHERE OperationId LIKE 'DBT%'");
        host.Run("DELETE FROM M12_OPERATIONSTATUS WHERE OperationId LIKE 'DBT%'");
        host.Run("DELETE FROM M12_OPERATIONCANCEL WHERE OPERATIONID LIKE 'DBT%'");
    }

    TextRows Rows(const std::string& sql) { return orvik::testing::QueryRows(host.Db(), sql); }

    // The progress and report rows of the test's operations.
    TextRows Stored()
    {
        // Status rows come first, then summary rows, each as an operation id and a text.
        TextRows rows = Rows("SELECT OperationId, StatusMessage FROM M12_OPERATIONSTATUS "
                             "WHERE OperationId LIKE 'DBT%'");
        for (auto& row : Rows("SELECT OperationId, OperationSummary FROM M12_OPERATIONSUMMARY "
                              "WHERE OperationId LIKE 'DBT%'"))
            rows.push_back(row);
        return rows;
    }

    // The code of the exception that the call throws; 0 when it throws none.
    static long Refusal(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const CZELTProcException& e) {
            return e.Error();
        }
        return 0;
    }

    static void Progress(const std::wstring& operationId, const std::wstring& text)
    {
        CNotify notify;
        // Writes a progress row through CNotify for model 12, period 9 and scenario 1 under the
        // given id.
        notify.Initialize(12, 9, 1, operationId, 0, false);
        notify.Progress(8, text);
    }

    static void Report(const std::wstring& operationId, const std::wstring& text)
    {
        CExplicitQuery query;
        // Writes the report text as summary rows for model 12, period 9 and scenario 1.
        query.SetOperationSummary(12, 9, 1, operationId, text, 0, 0, 0);
    }

    // Latin letters beyond ASCII and Chinese ones, wide and in UTF-8.
    static constexpr const wchar_t* kText = L"Kostentr\u00e4ger \u00fc \u6210\u672c";
    static constexpr const char* kUtf8 = "Kostentr\xc3\xa4ger \xc3\xbc \xe6\x88\x90\xe6\x9c\xac";
};

TEST_F(ReportDbTest, TextsOfAnyScriptAreStoredWholeInAUtf8Locale)
{
    // Wide ids and texts are converted through the current locale, so this test needs a UTF-8
    // locale and skips otherwise.
    const orvik::test::LocaleScope utf8("C.UTF-8");
    if (!utf8.Active())
        GTEST_SKIP() << "no UTF-8 locale";
    const std::wstring id = std::wstring(L"DBT-") + kText;
    const std::string narrowId = std::string("DBT-") + kUtf8;
    Progress(id, kText);
    Report(id, kText);
    std::wstring message = kText;
    CExplicitQuery().PostOperationStatusMessage(12, 9, 1, narrowId.c_str(), message, 50, 0);
    // The progress row, the report and the status message all store the same UTF-8 bytes under the
    // narrow form of the id.
    EXPECT_EQ(Stored(), (TextRows{{narrowId, kUtf8}, {narrowId, kUtf8}, {narrowId, kUtf8}}));

    host.Run("INSERT INTO M12_OPERATIONCANCEL (OPERATIONID, PERIODID, SCENARIOID, CUBECONFIGID, "
             "STATUS) VALUES ('" + narrowId + "', 9, 1, 0, 0)");
    // The cancel check with the narrow id matches the row inserted with the same bytes.
    EXPECT_TRUE(CCancel().IsOperationCancelRequested(12, 9, 1, narrowId.c_str(), 0));
}

TEST_F(ReportDbTest, TextsThatWouldArriveCutAreRefusedAndNothingIsStored)
{
    const std::wstring id = std::wstring(L"DBT-") + kText;
    const std::string narrowId = std::string("DBT-") + kUtf8;
    std::wstring zero = L"DBT-a";
    zero += L'\0';
    zero += L"b";
    // A report whose zero character lies in its third row: not even the first row is stored.
    std::wstring longReport(2500, L'r');
    // Pieces are 1000 characters long, so index 2100 lies in the piece that runs from 2000 to
    // 2499.
    longReport[2100] = L'\0';
    std::wstring zeroMessage = L"50 %";
    zeroMessage += L'\0';
    zeroMessage += L"')";

    struct Case {
        const char* what;
        std::function<void()> call;
        long code;
    };
    // The locale is set before the cases run, because whether a text can be converted depends on
    // it.
    const orvik::test::LocaleScope cLocale("C");
    const Case cases[] = {
        // The C locale has no form for these characters.
        {"progress under such an id", [&] { Progress(id, L"50 %"); }, kSqlRefused},
        {"progress text", [&] { Progress(L"DBT-1", kText); }, kSqlRefused},
        {"report under such an id", [&] { Report(id, L"done"); }, kSqlRefused},
        {"report text", [&] { Report(L"DBT-1", kText); }, kSqlRefused},
        {"narrow id of a progress row", [&] {
             std::wstring message = L"50 %";
             CExplicitQuery().PostOperationStatusMessage(12, 9, 1, narrowId.c_str(), message, 50, 0);
         }, kSqlRefused},
        {"narrow id of a cancel check",
         [&] { CCancel().IsOperationCancelRequested(12, 9, 1, narrowId.c_str(), 0); }, kSqlRefused},
        // A zero character would end the statement inside its literal.
        {"progress id with a zero", [&] { Progress(zero, L"50 %"); }, kInvalidArgument},
        {"progress text with a zero", [&] { Progress(L"DBT-1", zeroMessage); }, kInvalidArgument},
        {"report id with a zero", [&] { Report(zero, L"done"); }, kInvalidArgument},
        {"report text with a zero", [&] { Report(L"DBT-1", longReport); }, kInvalidArgument},
        {"progress row text with a zero", [&] {
             std::wstring message = zeroMessage;
             CExplicitQuery().PostOperationStatusMessage(12, 9, 1, "DBT-1", message, 50, 0);
         }, kInvalidArgument},
    };
    // Every case is tried even after one fails, and c.what names the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(Refusal(c.call), c.code) << c.what;
    // Each refusal comes before anything is written, including the first two pieces of longReport.
    EXPECT_EQ(Stored(), TextRows{});
}

TEST_F(ReportDbTest, ALongReportIsStoredInThreeRows)
{
    std::wstring report;
    // 2500 letters cycling from a to z, all ASCII, so the narrow copy below keeps one byte per
    // character.
    for (int i = 0; i < 2500; ++i)
        report += static_cast<wchar_t>(L'a' + i % 26);
    report[999] = L'\''; // a quote at the end of the first piece
    CExplicitQuery query;
    query.SetOperationSummary(12, 9, 1, L"DBT-SUMMARY", report, 2, 0, 0);
    query.Close();

    const TextRows rows =
        Rows("SELECT SNO, PeriodId, ScenarioId, ErrorLevel, Source, CubeConfigId, "
             "OperationSummary FROM M12_OPERATIONSUMMARY WHERE OperationId = 'DBT-SUMMARY' "
             "ORDER BY SNO");
    // Pieces of 1000, 1000 and 500 characters, numbered by SNO from 1. The quote stays the last
    // character of the first piece.
    ASSERT_EQ(rows.size(), 3u);
    const std::string narrow(report.begin(), report.end());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i][0], std::to_string(i + 1));
        EXPECT_EQ(rows[i][1], "9");
        // ErrorLevel holds the value passed to SetOperationSummary.
        EXPECT_EQ(rows[i][3], "2");
        EXPECT_EQ(rows[i][6], narrow.substr(i * 1000, 1000));
    }
    EXPECT_EQ(rows[2][6].size(), 500u);
}

TEST_F(ReportDbTest, CommitLooksUpReferencesAndStoresTheReport)
{
    CXML record = orvik::test::TestRecord();
    record.m_nPeriodId = 9;
    // Commit stores its rows under this operation id, which the query below relies on.
    std::strcpy(record.m_szOperationId, "DBT-COMMIT");
    std::wstring operationId = L"DBT-COMMIT";
    COperationSummary summary(record, operationId);
    CCommandContext cc(record, L"Calculate", &summary);
    const CReportContext& rc = cc.m_oReportContext;
    rc.NotUsedAccount(7);
    rc.NotUsedAccount(9);
    rc.NotUsedAccount(10);
    rc.NotUsedExternalUnit(13);
    rc.ZeroCostCE(103);
    rc.AttributeWithoutAssoc(300);
    rc.EqnDrvrCircularReference(50);
    // The circular reference is the only level-2 finding; the other posts are level 1.
    EXPECT_EQ(summary.Commit(), kSummaryErrors);

    const std::map<long, std::wstring> expected = {
        {7, L"[R] Labor"}, {9, L"[C] Product"}, {10, L"[A] Machining"}, {13, L"[E] Supplier"},
        {103, L"Wages"},   {300, L"Margin"},    {50, L"Evenly"}};
    // Names of every kind are looked up and held in one map keyed by id.
    EXPECT_EQ(COperationSummary::m_mapIdStrings, expected);

    // The report's pieces, in SNO order, give the report text.
    const TextRows rows =
        Rows("SELECT SNO, ErrorLevel, Source, OperationSummary FROM "
             "M12_OPERATIONSUMMARY WHERE OperationId = 'DBT-COMMIT' ORDER BY SNO");
    const std::wstring xml = cc.GetOperationSummary();
    // The row count is the report's length in 1000-character pieces, rounded up.
    ASSERT_EQ(rows.size(), (xml.size() + 999) / 1000);
    std::string stored;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], std::to_string(i + 1));
        EXPECT_EQ(rows[i][1], "2");
        stored += rows[i][3];
    }
    EXPECT_EQ(stored, std::string(xml.begin(), xml.end()));
    // Counts are by entry. The single level-2 entry gives ErrorCount 1. The three account entries
    // plus the external unit, cost element and attribute entries give WarningCount 6.
    EXPECT_EQ(stored.rfind("<REPORT ErrorCount=\"1\" WarningCount=\"6\">", 0), 0u);
}

TEST_F(ReportDbTest, AssociationsWithoutAttributeNameTheAccountsThatExist)
{
    host.SetMessage(3075, L"Account");
    host.SetMessage(3076, L"Missing");
    CXML record = orvik::test::TestRecord();
    std::wstring operationId = L"DBT";
    COperationSummary summary(record, operationId);
    CCommandContext cc(record, L"Verify", &summary);
    // Ids 9 and 10 exist and get 3006 entries; 999 has no row, which adds the 3076 entry.
    cc.m_oReportContext.AttriAssocWithoutAttribute({9, 999, 10}, 12);
    std::vector<std::wstring> texts;
    for (const auto& [key, entries] : summary.Messages().at(1))
        for (const CErrorMessageEntry& entry : entries)
            texts.push_back(std::to_wstring(key.GetResourceId()) + L" " + entry.GetDescription());
    // Sorted so the comparison does not depend on the order of the looked-up rows.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"3006 Account [A] Machining",
                                                L"3006 Account [C] Product", L"3076 Missing"}));
}

TEST_F(ReportDbTest, CancelRequestsOfTheRightOperationPeriodScenarioAndCube)
{
    host.SetMessage(3175, L"Cancel acknowledged");
    host.Run("INSERT INTO M12_OPERATIONCANCEL (OPERATIONID, PERIODID, SCENARIOID, CUBECONFIGID, "
             "STATUS) VALUES "
             "('DBT-A', 9, 1, 0, 0), ('DBT-A', 9, 1, 0, 0), "  // the request, twice
             "('DBT-A', 9, 2, 0, 0), ('DBT-A', 10, 1, 0, 0), " // other scenario, other period
             "('DBT-A', 9, 1, 5, 0), ('DBT-B', 9, 1, 0, 0), "  // other cube, other operation
             "('DBT-C', 9, 1, 0, 1)");                         // already acknowledged
    // A request counts only if operation, period, scenario and cube all match and STATUS is 0.
    const CCancel cancel;
    EXPECT_FALSE(cancel.IsOperationCancelRequested(12, 9, 1, "DBT-C", 0));
    EXPECT_FALSE(cancel.IsOperationCancelRequested(12, 9, 3, "DBT-A", 0));
    EXPECT_FALSE(cancel.IsOperationCancelRequested(12, 9, 1, "DBT-A", 7));
    ASSERT_TRUE(cancel.IsOperationCancelRequested(12, 9, 1, "DBT-A", 0));

    // Completing sets STATUS 1 on both matching duplicate rows, leaves the other rows alone, and
    // writes a status row at 100 percent with the 3175 text.
    cancel.SetOperationCancelComplete(12, 9, 1, "DBT-A", 0);
    EXPECT_FALSE(cancel.IsOperationCancelRequested(12, 9, 1, "DBT-A", 0));
    EXPECT_EQ(Rows("SELECT OPERATIONID, PERIODID, SCENARIOID, CUBECONFIGID, STATUS FROM "
                   "M12_OPERATIONCANCEL WHERE OPERATIONID LIKE 'DBT%' ORDER BY OPERATIONID, "
                   "PERIODID, SCENARIOID, CUBECONFIGID, STATUS"),
              (TextRows{{"DBT-A", "9", "1", "0", "1"},
                        {"DBT-A", "9", "1", "0", "1"},
                        {"DBT-A", "9", "1", "5", "0"},
                        {"DBT-A", "9", "2", "0", "0"},
                        {"DBT-A", "10", "1", "0", "0"},
                        {"DBT-B", "9", "1", "0", "0"},
                        {"DBT-C", "9", "1", "0", "1"}}));
    // One status row is written, although two cancel rows were completed.
    EXPECT_EQ(Rows("SELECT OperationId, PeriodId, ScenarioId, PercentComplete, CubeConfigId, "
                   "StatusMessage FROM M12_OPERATIONSTATUS WHERE OperationId LIKE 'DBT%'"),
              (TextRows{{"DBT-A", "9", "1", "100", "0", "Cancel acknowledged"}}));

    // Over every period and scenario the remaining requests of the cube still count.
    CExplicitQuery query;
    // With the last argument true, DBT-A still has open cube-0 rows in scenario 2 and period 10,
    // so the check holds. No open row has cube 7.
    EXPECT_TRUE(query.IsOperationCancelRequested(12, 9, 1, "DBT-A", 0, true));
    EXPECT_FALSE(query.IsOperationCancelRequested(12, 9, 1, "DBT-A", 7, true));
}

TEST_F(ReportDbTest, OperationIdsWithQuotesStayInTheirLiterals)
{
    host.Run("INSERT INTO M12_OPERATIONCANCEL (OPERATIONID, PERIODID, SCENARIOID, CUBECONFIGID, "
             "STATUS) VALUES ('DBT-X', 9, 1, 0, 0)");
    const CCancel cancel;
    // Without escaping this id would make the condition true for every row.
    EXPECT_FALSE(cancel.IsOperationCancelRequested(12, 9, 1, "DBT' OR '1'='1", 0));
    // Completing matches no cancel row, yet it still writes a status row under the id exactly as
    // given.
    cancel.SetOperationCancelComplete(12, 9, 1, "DBT' OR '1'='1", 0);
    EXPECT_EQ(Rows("SELECT STATUS FROM M12_OPERATIONCANCEL WHERE OPERATIONID = 'DBT-X'"),
              (TextRows{{"0"}}));
    EXPECT_EQ(Rows("SELECT OperationId FROM M12_OPERATIONSTATUS WHERE OperationId LIKE 'DBT%'"),
              (TextRows{{"DBT' OR '1'='1"}}));
}

TEST_F(ReportDbTest, ReferenceRowsOfEveryKind)
{
    CExplicitQuery query;
    auto read = [&query]() {
        std::vector<std::pair<long, std::wstring>> rows;
        // MoveNext returns 0 while a row is read; column 1 is the id and column 2 the name.
        while (query.MoveNext() == 0) {
            long id = 0;
            std::wstring name;
            query.GetValue(1, &id);
            query.GetValue(2, name);
            rows.emplace_back(id, name);
        }
        // Sorted so the comparison does not depend on the order in which rows come back.
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    using Rows = std::vector<std::pair<long, std::wstring>>;
    // Id 999 matches no account and gives no row. Inside this test, the local Rows alias hides the
    // fixture's Rows method.
    query.GetLogAccountDetail(12, {7, 11, 999});
    // Account 7 has rows in two periods; a center of the resource module gets its tag as well.
    EXPECT_EQ(read(), (Rows{{7, L"[R] Labor"}, {7, L"[R] Labor"}, {11, L"[R] Plant"}}));
    query.GetLogCEDetail(12, {103, 104});
    EXPECT_EQ(read(), (Rows{{103, L"Wages"}, {104, L"Unassigned"}}));
    query.GetLogAttrDetail(12, {301});
    EXPECT_EQ(read(), (Rows{{301, L"Note"}}));
    query.GetLogDriverDetail(12, {50, 52, 7});
    // Id 7 is not a driver, so only 50 and 52 come back.
    EXPECT_EQ(read(), (Rows{{50, L"Evenly"}, {52, L"Machine hours"}}));
}

} // namespace
