// The statements of the operation control tables and of the summary's reference lookups, as the
// host receives them.
#include "engine/db/explicit_query.h"
#include "engine/foundation/exceptions.h"
#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvik::test::FakeHostTest;
using orvik::test::Num;
using orvik::test::ResultSet;
namespace slot = orvik::test::slot;

using ControlTablesTest = FakeHostTest;

TEST_F(ControlTablesTest, CancelCountForOnePeriodOrAll)
{
    // Only one count is queued. The first call sees 2 and answers true; the second finds no result
    // and answers false.
    host.Queue(ResultSet({Num("count")}).Row({2}));
    CExplicitQuery query;
    EXPECT_TRUE(query.IsOperationCancelRequested(12, 3, 1, "A7", 0, false));
    // Period -1 leaves out the PERIODID and SCENARIOID conditions. The cube configuration id
    // 0x100000000 appears in full as 4294967296.
    EXPECT_FALSE(query.IsOperationCancelRequested(12, -1, 1, "A7", 0x100000000L, true));
    const std::vector<std::string> sql = host.Sql(slot::Open);
    ASSERT_EQ(sql.size(), 2u);
    EXPECT_EQ(sql[0], "SELECT count(*) count \n FROM  M12_OPERATIONCANCEL\n WHERE STATUS = 0 AND "
                      "PERIODID = 3 AND SCENARIOID = 1 AND CUBECONFIGID = 0  AND  OPERATIONID = "
                      "'A7'\n");
    EXPECT_EQ(sql[1], "SELECT count(*) count \n FROM  M12_OPERATIONCANCEL\n WHERE STATUS = 0 AND "
                      "CUBECONFIGID = 4294967296  AND  OPERATIONID = 'A7'\n");
}

TEST_F(ControlTablesTest, CancelCountAnswersFalseWhenTheCountCannotBeOpened)
{
    // A failed open answers false instead of throwing. The following call reads the queued count
    // of 0.
    host.Queue(ResultSet::Failure(-3));
    host.Queue(ResultSet({Num("count")}).Row({0}));
    CExplicitQuery query;
    EXPECT_FALSE(query.IsOperationCancelRequested(12, 3, 1, "A7", 0, false));
    EXPECT_FALSE(query.IsOperationCancelRequested(12, 3, 1, "A7", 0, false));
}

TEST_F(ControlTablesTest, AcknowledgementUpdatesAndPostsTheProgressRow)
{
    host.SetMessage(3175, L"Cancelled by the user's request");
    CExplicitQuery query;
    // Sends the UPDATE to status 1, then a progress row at 100 percent. The row carries the text
    // of message 3175 with its quote doubled.
    query.SetOperationCancelComplete(12, 3, 1, "A7", 0, false);
    const std::vector<std::string> sql = host.Sql(slot::ExecuteSQL);
    ASSERT_EQ(sql.size(), 2u);
    EXPECT_EQ(sql[0],
              " UPDATE M12_OPERATIONCANCEL\n SET Status = 1 \n WHERE STATUS = 0 AND PERIODID "
              "= 3 AND SCENARIOID = 1 AND CUBECONFIGID = 0  AND OPERATIONID='A7'");
    EXPECT_EQ(sql[1], "INSERT INTO M12_OPERATIONSTATUS(OperationId, PeriodId, ScenarioId, "
                      "PercentComplete, CubeConfigId, StatusMessage) VALUES('A7', 3, 1, 100, 0, "
                      "'Cancelled by the user''s request')");

    // Without a text for 3175 no progress row is written.
    host.SetMessage(3175, L"");
    host.ClearRecords();
    // When message 3175 has no text, only the UPDATE is sent.
    query.SetOperationCancelComplete(12, 3, 1, "A7", 0, true);
    EXPECT_EQ(host.Sql(slot::ExecuteSQL).size(), 1u);
}

TEST_F(ControlTablesTest, ProgressRowsDoubleTheirQuotes)
{
    CExplicitQuery query;
    std::wstring text = L"Loading 'x'";
    // Quotes are doubled in the caller's string itself, as the last check shows.
    query.PostOperationStatusMessage(12, 3, 1, "A7", text, 40, 0);
    std::wstring empty;
    // An empty message writes no progress row, so only one INSERT is recorded.
    query.PostOperationStatusMessage(12, 3, 1, "A7", empty, 40, 0);
    const std::vector<std::string> sql = host.Sql(slot::ExecuteSQL);
    ASSERT_EQ(sql.size(), 1u);
    EXPECT_EQ(sql[0], "INSERT INTO M12_OPERATIONSTATUS(OperationId, PeriodId, ScenarioId, "
                      "PercentComplete, CubeConfigId, StatusMessage) VALUES('A7', 3, 1, 40, 0, "
                      "'Loading ''x''')");
    EXPECT_EQ(text, L"Loading ''x''");
}

TEST_F(ControlTablesTest, TheOperationIdIsEscapedInEveryStatement)
{
    host.SetMessage(3175, L"done");
    // An operation id containing quotes. The five statements below are the cancel count, the
    // acknowledgement's UPDATE and INSERT, the progress row and one summary piece.
    const char* id = "x' OR '1'='1";
    CExplicitQuery query;
    query.IsOperationCancelRequested(12, 3, 1, id, 0, false);
    query.SetOperationCancelComplete(12, 3, 1, id, 0, false);
    std::wstring text = L"t";
    query.PostOperationStatusMessage(12, 3, 1, id, text, 1, 0);
    query.SetOperationSummary(12, 3, 1, L"x' OR '1'='1", L"<REPORT></REPORT>", 0, 0, 0);
    const std::vector<std::string> sql = host.Sql();
    ASSERT_EQ(sql.size(), 5u);
    for (const std::string& statement : sql) {
        // Each statement must hold the doubled form and never the raw quote.
        EXPECT_NE(statement.find("x'' OR ''1''=''1"), std::string::npos) << statement;
        EXPECT_EQ(statement.find("x' OR"), std::string::npos) << statement;
    }
}

TEST_F(ControlTablesTest, ReportsAreStoredInPiecesOfThousandCharacters)
{
    struct Case {
        size_t length;
        std::vector<size_t> pieces;
    };
    // The report is cut into INSERTs of at most 1000 characters. An empty report still writes one
    // row with empty text.
    for (const Case& c : {Case{0, {0}}, Case{1000, {1000}}, Case{1001, {1000, 1}},
                          Case{2000, {1000, 1000}}, Case{2500, {1000, 1000, 500}}}) {
        std::wstring report;
        // Letters a to z repeat, so no quote changes a piece's length.
        for (size_t i = 0; i < c.length; ++i)
            report += static_cast<wchar_t>(L'a' + i % 26);
        host.ClearRecords();
        CExplicitQuery query;
        query.SetOperationSummary(12, -1, 1, L"A7", report, 2, 4, 7);
        const std::vector<std::string> sql = host.Sql(slot::ExecuteSQL);
        ASSERT_EQ(sql.size(), c.pieces.size()) << c.length;
        size_t start = 0;
        for (size_t i = 0; i < sql.size(); ++i) {
            // SNO counts the pieces from 1. Period -1 is written as given, unlike the cancel
            // count, which leaves it out.
            const std::string head =
                "INSERT INTO M12_OPERATIONSUMMARY(SNO, OperationId, PeriodId, ScenarioId, "
                "ErrorLevel, Source, CubeConfigId, OperationSummary) VALUES(" +
                std::to_string(i + 1) + ", 'A7', -1, 1, 2, 4, 7, '";
            const std::string piece(report.begin() + static_cast<long>(start),
                                    report.begin() + static_cast<long>(start + c.pieces[i]));
            EXPECT_EQ(sql[i], head + piece + "')") << c.length << " piece " << i;
            start += c.pieces[i];
        }
    }
}

TEST_F(ControlTablesTest, ReportPiecesAreEscapedAfterTheCut)
{
    // A quote on the 1000th character: doubling before the cut would split the pair.
    const std::wstring report = std::wstring(999, L'a') + L"'" + L"b'c";
    // The report is cut at 1000 characters before escaping. The quote at index 999 ends piece one
    // and is doubled there, and piece two is "b'c".
    CExplicitQuery query;
    query.SetOperationSummary(12, 3, 1, L"A7", report, 0, 0, 0);
    const std::vector<std::string> sql = host.Sql(slot::ExecuteSQL);
    ASSERT_EQ(sql.size(), 2u);
    // Piece one ends with the doubled quote, the closing quote and the parenthesis.
    const std::string end1 = std::string(999, 'a') + "'''" + ")";
    EXPECT_EQ(sql[0].substr(sql[0].size() - end1.size()), end1);
    EXPECT_NE(sql[1].find("VALUES(2, 'A7', 3, 1, 0, 0, 0, 'b''c')"), std::string::npos);
}

TEST_F(ControlTablesTest, AccountReferencesPerDatabase)
{
    struct Case {
        int db;
        std::string expected;
    };
    const std::string body = "        WHEN ModuleId=1 THEN '[R] '\n"
                             "        WHEN ModuleId=2 THEN '[A] '\n"
                             "        WHEN ModuleId=3 THEN '[C] '\n"
                             "        WHEN ModuleId=0 THEN '[E] '\n";
    // Each of the three database type values gets its own concatenation form and alias. The third
    // omits AS before TempTable.
    const Case all[] = {
        {5, "Select Id, CONCAT(Module, Name) as Name from (Select  Id, (CASE\n" + body +
                "        ELSE '' END)AS Module, Name\nFROM  M12_AccountCenter\nWHERE  Id IN (7, "
                "4294967296, 9)) AS TempTable \n"},
        {2, "Select Id, (Mod + Name) as Name from (Select  Id, (CASE\n" + body +
                "        ELSE '' END)AS Mod, Name\nFROM  M12_AccountCenter\nWHERE  Id IN (7, "
                "4294967296, 9)) AS TempTable \n"},
        {1, "Select Id, (Mod || Name) as Name from (Select  Id, (CASE\n" + body +
                "        ELSE '' END)AS Mod, Name\nFROM  M12_AccountCenter\nWHERE  Id IN (7, "
                "4294967296, 9))  TempTable \n"},
    };
    for (const Case& c : all) {
        host.SetDatabaseType(c.db);
        host.ClearRecords();
        CExplicitQuery query;
        // The account ids stay in the order given, with 0x100000000 written in full.
        query.GetLogAccountDetail(12, {7, 0x100000000L, 9});
        ASSERT_EQ(host.Sql(slot::Open).size(), 1u);
        EXPECT_EQ(host.Sql(slot::Open)[0], c.expected) << c.db;
    }
}

TEST_F(ControlTablesTest, NameReferencesOfCostElementsAttributesAndDrivers)
{
    CExplicitQuery query;
    query.GetLogCEDetail(12, {105, 103});
    query.GetLogAttrDetail(12, {300});
    query.GetLogDriverDetail(12, {52, 50});
    const std::vector<std::string> sql = host.Sql(slot::Open);
    ASSERT_EQ(sql.size(), 3u);
    // These lookups list the ids in ascending order, unlike the account lookup.
    EXPECT_EQ(sql[0], "SELECT  Id, Name\nFROM  M12_CostElement\nWHERE  Id IN (103, 105)\n");
    EXPECT_EQ(sql[1], "SELECT  Id, Name\nFROM  M12_Attribute\nWHERE  Id IN (300)\n");
    // Drivers are further limited to Type = 6.
    EXPECT_EQ(sql[2],
              "SELECT  Id, Name\nFROM  M12_Driver\nWHERE  Type = 6\nAND    Id IN (50, 52)\n");
}

} // namespace
