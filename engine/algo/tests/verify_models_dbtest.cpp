// Model verification on the private MariaDB server: the seed model's planted faults and rows a
// test adds, found by the database checks and left in place; the pairs of a model, each verified
// on its own rows; the progress rows; a cancel request and a failing statement ending the
// command. Beside it, the model-metrics command run on the seed model.
#include "engine/algo/tests/calc_db_fixture.h"
#include "engine/algo/model_metrics.h"
#include "engine/algo/verify_models.h"
#include "testing/log_capture.h"
#include "testing/db_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

using orvik::testing::QueryRows;
using orvik::testing::TextRows;

// The model tables verification reads.
const char* const kModelTables[] = {"M12_AccountCenter", "M12_CostElement",
                                    "M12_AttributeAssociation", "M12_Attribute",
                                    "M12_Dimension", "M12_DimMember", "M12_Driver", "M12_Cycle"};

// Every announcement, in the order of the checks.
const long kAnnouncements[] = {3124, 3126, 3127, 3121, 3122, 3123, 3118, 3114, 3125,
                               3115, 3117, 3116, 3120, 3112, 3119, 3113, 3211};

// Model 12 of the seed under operation "DBT-VERIFY". The test's rows (flow 200 from the missing
// account 998, associations of account 7 with the missing attribute 998 and of the missing item
// 556, a bad character in the names of attribute 300 and dimension 1001) are removed again, the
// names restored.
class VerifyDbTest : public DbHostTest {
protected:
    VerifyDbTest()
    {
        ScriptSummaryTexts(host);
        COperationSummary::m_mapIdStrings.clear();
        // Each progress message reads as its number.
        for (long id : kAnnouncements)
            host.SetMessage(static_cast<int>(id), std::to_wstring(id));
        for (int id : {3247, 3256, 3255, 3246})
            host.SetMessage(id, std::to_wstring(id));
        record.m_nCommandKind = eCmdVerify;
        std::strcpy(record.m_szCommand, "MDLVRFY");
        std::strcpy(record.m_szOperationId, "DBT-VERIFY");
        Clean();
    }
    ~VerifyDbTest() override { Clean(); }

    void Clean()
    {
        host.Run("DELETE FROM M12_CostElement WHERE Id = 200");
        host.Run("DELETE FROM M12_AttributeAssociation WHERE AttributeId = 998 OR ItemId = 556");
        host.Run("UPDATE M12_Attribute SET Name = 'Margin' WHERE Id = 300");
        host.Run("UPDATE M12_Dimension SET Name = 'Region' WHERE Id = 1001");
        host.Run("DELETE FROM M12_Dimension WHERE Id = 1009");
        host.Run("DELETE FROM M12_OPERATIONSTATUS WHERE OperationId = 'DBT-VERIFY'");
        host.Run("DELETE FROM M12_OPERATIONCANCEL WHERE OperationId = 'DBT-VERIFY'");
    }

    // Verifies; false when the command threw.
    bool Verify()
    {
        CAlgoVerifyModels command;
        try {
            command.Execute(record, &summary);
        } catch (const CZELTProcException& e) {
            thrown = e.Error();
            return false;
        }
        return true;
    }

    // Every posted entry as "<number> <level> <item type> <id or text>", by level, then
    // message, then posting order.
    std::vector<std::string> Posted()
    {
        std::vector<std::string> posted;
        for (const auto& [level, messages] : summary.Messages())
            for (const auto& [key, entries] : messages)
                for (const CErrorMessageEntry& entry : entries) {
                    std::string what = std::to_string(entry.GetItemId());
                    if (entry.GetItemId() == 0 || entry.GetItemId() == static_cast<unsigned long>(-1)) {
                        const std::wstring text = entry.GetDescription();
                        what = std::string(text.begin(), text.end());
                    }
                    posted.push_back(std::to_string(key.GetResourceId()) + " " +
                                     std::to_string(level) + " " +
                                     std::to_string(entry.GetItemType()) + " " + what);
                }
        return posted;
    }

    // The checksums of the model tables.
    TextRows Checksums()
    {
        TextRows sums;
        for (const char* table : kModelTables) {
            const TextRows rows = QueryRows(host.Db(), std::string("CHECKSUM TABLE ") + table);
            sums.insert(sums.end(), rows.begin(), rows.end());
        }
        return sums;
    }

    // The progress rows as "<percent> <message>", in the order they were written.
    std::vector<std::string> Progress()
    {
        std::vector<std::string> rows;
        for (const auto& row : QueryRows(host.Db(), "SELECT PercentComplete, StatusMessage FROM "
                                                    "M12_OPERATIONSTATUS WHERE OperationId = "
                                                    "'DBT-VERIFY'"))
            rows.push_back(row[0] + " " + row[1]);
        return rows;
    }
    // The progress rows of one pair verified from start over span.
    static std::vector<std::string> PairProgress(double start, double span)
    {
        std::vector<std::string> rows{"5 3256"};
        double percent = start;
        for (long announcement : kAnnouncements) {
            percent += span / 17.0;
            rows.push_back(std::to_string(static_cast<long>(percent)) + " " +
                           std::to_string(announcement));
        }
        return rows;
    }

    std::wstring operationId = L"DBT-VERIFY";
    CXML record = TestRecord();
    COperationSummary summary{record, operationId};
    long thrown = -1;
};

TEST_F(VerifyDbTest, PlantedFaultsReportedOnceAndNothingWritten)
{
    host.Run("INSERT INTO M12_CostElement (Id, Type, PeriodId, ScenarioId, SourceId, "
             "DestinationId, FixedQuantity) VALUES (200, 5, 3, 1, 998, 9, 1)");
    host.Run("INSERT INTO M12_AttributeAssociation (ItemId, ItemType, AttributeId, "
             "AttributeType, NumericValue, IsSystem, PeriodId, ScenarioId) VALUES "
             "(7, 3, 998, 32, 1, 0, 3, 1), (556, 3, 300, 32, 1, 0, 3, 1)");
    host.Run("UPDATE M12_Attribute SET Name = 'Margin %' WHERE Id = 300");
    host.Run("UPDATE M12_Dimension SET Name = 'Region-North' WHERE Id = 1001");
    const TextRows before = Checksums();
    ASSERT_TRUE(Verify()) << thrown;
    EXPECT_EQ(Checksums(), before);
    // No member in a dimension (read as member 1) is no bad member.
    EXPECT_EQ(Posted(), (std::vector<std::string>{
                            // the associations of account 7 with the missing attributes
                            // 999 and 998 name the account once (it stands in two periods)
                            "3006 1 -1  [R] Labor",
                            // the attribute without values (302, of members, is not loaded)
                            "3008 1 9 301",
                            // the associations of the missing items 555 and 556 name
                            // attribute 300 once
                            "3009 1 -1 Margin %",
                            // flows from or to no account
                            "3010 1 3 105", "3010 1 3 200",
                            // the entered cost element without destination
                            "3013 1 46 104",
                            // names for cubes: the attribute, then the dimension
                            "3015 1 9 300", "3015 1 24 1001",
                            // the center without children
                            "3034 2 2 12"}));
}

TEST_F(VerifyDbTest, EveryPairOfTheModelOnItsOwnRows)
{
    record.m_nPeriodId = 0;
    record.m_nScenarioId = 0;
    ASSERT_TRUE(Verify()) << thrown;
    // Pairs (3, 1), (3, 2) and (4, 1). Scenario 2 holds nothing; period 4 holds account 7 alone,
    // its flow 100 to 9 has no destination account there; no attribute has a value in either.
    const std::vector<std::string> posted = Posted();
    const auto entries = [&](const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& entry : posted)
            if (entry.rfind(prefix, 0) == 0)
                found.push_back(entry);
        return found;
    };
    EXPECT_EQ(entries("3008 "),
              (std::vector<std::string>{"3008 1 9 301", "3008 1 9 300", "3008 1 9 301",
                                        "3008 1 9 300", "3008 1 9 301"}));
    EXPECT_EQ(entries("3010 "), (std::vector<std::string>{"3010 1 3 105", "3010 1 3 100"}));

    std::vector<std::string> expected{"0 3247"};
    for (double start : {5.0, 35.0, 65.0}) {
        const std::vector<std::string> pair = PairProgress(start, 30.0);
        expected.insert(expected.end(), pair.begin(), pair.end());
    }
    expected.insert(expected.end(), {"98 3255", "100 3246"});
    EXPECT_EQ(Progress(), expected);
}

TEST_F(VerifyDbTest, OnePairProgress)
{
    ASSERT_TRUE(Verify()) << thrown;
    std::vector<std::string> expected{"0 3247"};
    const std::vector<std::string> pair = PairProgress(5.0, 90.0);
    expected.insert(expected.end(), pair.begin(), pair.end());
    expected.insert(expected.end(), {"98 3255", "100 3246"});
    EXPECT_EQ(Progress(), expected);
}

TEST_F(VerifyDbTest, ACancelEndsTheCommandAndKeepsTheEarlierFindings)
{
    record.m_nPeriodId = 0;
    record.m_nScenarioId = 0;
    host.Run("INSERT INTO M12_OPERATIONCANCEL (OPERATIONID, PERIODID, SCENARIOID, CUBECONFIGID, "
             "STATUS) VALUES ('DBT-VERIFY', 3, 2, 0, 0)");
    EXPECT_FALSE(Verify());
    EXPECT_EQ(thrown, 3254);
    const std::vector<std::string> posted = Posted();
    // The first pair's findings stay; the third pair is never verified (no flow 100).
    EXPECT_EQ(std::count(posted.begin(), posted.end(), "3010 1 3 105"), 1);
    EXPECT_EQ(std::count(posted.begin(), posted.end(), "3010 1 3 100"), 0);
    EXPECT_EQ(std::count(posted.begin(), posted.end(), "3254 3 -1 VerifyModelsResource"), 1);
    EXPECT_EQ(QueryRows(host.Db(), "SELECT STATUS FROM M12_OPERATIONCANCEL WHERE OPERATIONID = "
                                   "'DBT-VERIFY'"),
              (TextRows{{"1"}}));
}

TEST_F(VerifyDbTest, AFailingStatementEndsTheCommandWithAFatalMessage)
{
    record.m_nPeriodId = 0;
    record.m_nScenarioId = 0;
    // A dimension without its member column in the account table: reading the accounts fails.
    host.Run("INSERT INTO M12_Dimension (Id, Name, Refnum) VALUES (1009, 'Broken', 'BRK')");
    EXPECT_FALSE(Verify());
    EXPECT_NE(thrown, 3254);
    EXPECT_EQ(summary.Messages()[3].size(), 1u);
    for (const std::string& entry : Posted())
        EXPECT_EQ(entry.rfind("3010", 0), std::string::npos) << entry;
    // No end of the command is reported.
    const std::vector<std::string> progress = Progress();
    EXPECT_EQ(std::count(progress.begin(), progress.end(), "100 3246"), 0);
}

TEST_F(VerifyDbTest, ModelMetricsOfTheSeedModel)
{
    const TextRows before = Checksums();
    LogCapture log;
    CAlgoModelMetrics metrics;
    EXPECT_EQ(metrics.Execute(record, &summary), 0);
    EXPECT_EQ(Checksums(), before);
    EXPECT_TRUE(summary.Messages().empty());
    // Accounts 7, 9 and 10 and unit 13; flow 105 to the missing account 999 stays out of the
    // matrix.
    EXPECT_NE(log.text.find("\n\tTotal:\t4\t"), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("\n\tAssignments\t4\n\tInternalCE\t1\n\tExternalCE\t0"),
              std::string::npos);
    EXPECT_NE(log.text.find("\n\tResource\t       \t       \t       \t      1\t"),
              std::string::npos);
}

// A model that lists no pair verifies nothing and still reports the end.
TEST_F(CalcDbTest, VerifyingAModelWithoutPairs)
{
    for (int id : {3247, 3255, 3246, 3256})
        host.SetMessage(id, std::to_wstring(id));
    record.m_nPeriodId = 0;
    record.m_nScenarioId = 0;
    ASSERT_TRUE(Run<CAlgoVerifyModels>()) << thrown;
    EXPECT_EQ(QueryRows(host.Db(), "SELECT PercentComplete, StatusMessage FROM "
                                   "M21_OPERATIONSTATUS"),
              (TextRows{{"0", "3247"}, {"98", "3255"}, {"100", "3246"}}));
    EXPECT_TRUE(summary.Messages().empty());
}

} // namespace
} // namespace orvik::test
