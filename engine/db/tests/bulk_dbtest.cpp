// Bulk insert into the private MariaDB server through the database-backed host: rows of several
// model tables and of a named table read back exactly, a batch boundary, a failing batch.
// Every row written here belongs to period 41, scenario 7, which the seed model does not use.
#include "engine/db/bulk_ops.h"
#include "engine/db/tests/bulk_db_fixture.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvik::test::BulkOp;
using orvik::test::Cell;
using orvik::test::kNull;
using orvik::test::Missing;
using orvik::test::P;
using orvik::test::Rows;
namespace slot = orvik::test::slot;

// Every row gets these values, so Clean can remove each test's rows with a single PeriodId
// condition.
constexpr short kPeriod = 41;
constexpr short kScenario = 7;

// The model tables the tests write to; Clean empties their period-41 rows.
const char* const kTables[] = {"M12_Cycle", "M12_CostElement", "M12_AttributeAssociation",
                               "M12_ContribRes"};

class BulkDbTest : public orvik::test::BulkDbHostTest {
protected:
    void SetUp() override
    {
        BulkDbHostTest::SetUp();
        // Cleaning before the test as well as after it keeps rows left by an interrupted run out
        // of the counts and sums read back.
        Clean();
        host.Run("CREATE TABLE bulk_named (Id INT NOT NULL, Stage1 INT NULL, Stage2 INT NULL, "
                 "Attribute300 DOUBLE NULL, Dim1001 INT NULL, IsSystemDim1001 SMALLINT NULL, "
                 "Name VARCHAR(5) NULL, Label VARCHAR(20) NULL)");
        // Clears the host's records after setup, so the staged inserts and log texts checked later
        // come from the test body alone.
        host.ClearRecords();
    }
    void TearDown() override { Clean(); }

    void Clean()
    {
        for (const char* table : kTables)
            host.Run(std::string("DELETE FROM ") + table + " WHERE PeriodId = 41");
        host.Run("DROP TABLE IF EXISTS bulk_named");
    }

    BulkOp Begin(EItemType type)
    {
        // The deleter ends the operation through the factory when the pointer leaves scope; it
        // does not commit.
        return BulkOp(CBulkOpFactory::BeginBulkInsertOp(model, type),
                      &CBulkOpFactory::EndBulkInsertOp);
    }

    void SetPeriod(CBulkIns& op)
    {
        // Property 1100 lands in PeriodId and 1103 in ScenarioId, as the rows read back show.
        op.SetProp(P(1100), kPeriod);
        op.SetProp(P(1103), kScenario);
    }
};

TEST_F(BulkDbTest, CyclesAndGeneratedFlowsLandWithNullElsewhere)
{
    BulkOp cycles = Begin(eItemCycle);
    ASSERT_EQ(cycles->OpenAll(nullptr), 0);
    for (long cycle = 1; cycle <= 2; ++cycle) {
        for (long item : {7L, 9L}) {
            cycles->SetProp(P(1111), cycle);
            // ItemId is item times cycle, giving the 7, 9, 14 and 18 expected below.
            cycles->SetProp(P(1057), item * cycle);
            SetPeriod(*cycles);
            ASSERT_EQ(cycles->Insert(), 0);
        }
    }
    EXPECT_EQ(cycles->Commit(true), 0);

    const double third = 1.0 / 3.0;
    BulkOp flows = Begin(eItemAssignment);
    ASSERT_EQ(flows->OpenAll(nullptr), 0);
    // An id above two thousand million must come back unchanged through the bulk path.
    flows->SetProp(P(1111), 2000000001L);
    flows->SetProp(P(1081), static_cast<short>(5));
    SetPeriod(*flows);
    flows->SetProp(P(1105), 7L);
    flows->SetProp(P(1088), 9L);
    // A quote and non-ASCII characters must survive the text row; the read-back compares the text
    // exactly.
    flows->SetProp(P(1065), std::wstring(L"Kö'st → Prodükt"));
    // 0.1, a third, a tiny negative and the largest double are compared exactly after the round
    // trip, so no digits may be lost on the way.
    flows->SetProp(P(1042), 0.1);
    flows->SetProp(P(1043), third);
    flows->SetProp(P(1001), -1e-300);
    flows->SetProp(P(1139), 1.7976931348623157e308);
    // kNull marks a value as NULL; it reads back as Missing.
    flows->SetProp(P(1219), kNull);
    flows->Insert();
    // The next row starts blank: only what is set lands.
    flows->SetProp(P(1111), 2000000002L);
    // Of the second row, Name was never set: it reads as an empty text with Name IS NULL 1, and
    // every unset number is Missing.
    flows->SetProp(P(1081), 11);
    SetPeriod(*flows);
    flows->Insert();
    flows->Commit(true);

    EXPECT_EQ(Read("SELECT Id, ItemId, PeriodId, ScenarioId FROM M12_Cycle WHERE PeriodId = 41 "
                   "ORDER BY Id, ItemId"),
              (Rows{{1.0, 7.0, 41.0, 7.0},
                    {1.0, 9.0, 41.0, 7.0},
                    {2.0, 14.0, 41.0, 7.0},
                    {2.0, 18.0, 41.0, 7.0}}));
    EXPECT_EQ(
        Read("SELECT Id, Type, ScenarioId, SourceId, DestinationId, Name, Name IS NULL, "
             "FixedQuantity, VariableQuantity, Cost, DriverQuantityCalculated, AllocatedCost, "
             "IdleCost, UserIdleQuantity FROM M12_CostElement WHERE PeriodId = 41 ORDER BY Id"),
        (Rows{{2000000001.0, 5.0, 7.0, 7.0, 9.0, "Kö'st → Prodükt", 0.0, 0.1, third, -1e-300,
               1.7976931348623157e308, Missing(), Missing(), Missing()},
              {2000000002.0, 11.0, 7.0, Missing(), Missing(), "", 1.0, Missing(), Missing(),
               Missing(), Missing(), Missing(), Missing(), Missing()}}));
}

TEST_F(BulkDbTest, SystemAttributeAssociationsAndContributionResults)
{
    BulkOp values = Begin(eItemAttrAssoc);
    ASSERT_EQ(values->OpenAll(nullptr), 0);
    for (long item : {7L, 9L}) {
        values->SetProp(P(1057), item);
        values->SetProp(P(1238), 3);
        values->SetProp(P(1123), 300L);
        values->SetProp(P(1124), static_cast<short>(32));
        // 7/8 and 9/8 give the 0.875 and 1.125 read back in NumericValue.
        values->SetProp(P(1311), item / 8.0);
        // true lands as IsSystem 1.
        values->SetProp(P(1189), true);
        SetPeriod(*values);
        values->Insert();
    }
    values->Commit(true);

    BulkOp contributions = Begin(eItemRCFacts);
    ASSERT_EQ(contributions->OpenAll(nullptr), 0);
    SetPeriod(*contributions);
    contributions->SetProp(P(1105), 7L);
    contributions->SetProp(P(1088), 9L);
    contributions->SetProp(P(1122), 2.0 / 7.0);
    contributions->Insert();
    // The doubles-only row keeps its values: only the destination and the value change.
    contributions->SetProp(P(1088), 10L);
    // The source 7 set for the first row stays in the second, which gets destination 10 and a NULL
    // Contribution.
    contributions->SetProp(P(1122), kNull);
    contributions->Insert();
    contributions->Commit(true);

    EXPECT_EQ(Read("SELECT ItemId, ItemType, AttributeId, AttributeType, TextValue IS NULL, "
                   "NumericValue, MemberValue, IsSystem, ScenarioId FROM M12_AttributeAssociation "
                   "WHERE PeriodId = 41 ORDER BY ItemId"),
              (Rows{{7.0, 3.0, 300.0, 32.0, 1.0, 0.875, Missing(), 1.0, 7.0},
                    {9.0, 3.0, 300.0, 32.0, 1.0, 1.125, Missing(), 1.0, 7.0}}));
    EXPECT_EQ(Read("SELECT ScenarioId, SourceId, DestinationId, Contribution FROM M12_ContribRes "
                   "WHERE PeriodId = 41 ORDER BY DestinationId"),
              (Rows{{7.0, 7.0, 9.0, 2.0 / 7.0}, {7.0, 7.0, 10.0, Missing()}}));
}

TEST_F(BulkDbTest, RowsIntoANamedTable)
{
    BulkOp op = Begin(eItemAccount);
    // A caller's table name replaces the model table, and TableName then reports it.
    ASSERT_EQ(op->OpenAll(L"bulk_named"), 0);
    EXPECT_STREQ(op->TableName(), "bulk_named");
    struct Row {
        long id;
        const wchar_t* name;
    };
    // Texts are cut to the column's width and lose trailing blanks; an empty text is NULL.
    for (const Row& row : {Row{1, L"abcdefg"}, Row{2, L"äöüßé€"}, Row{3, L"ab   "}, Row{4, L""}}) {
        op->SetProp(P(1111), row.id);
        op->SetProp(P(1065), row.name);
        // Stage1 gets 100 plus the id while Stage2 is never set and stays NULL. Attribute300 is a
        // quarter of the id, and IsSystemDim1001 is 1 for odd ids.
        op->SetStage(1, 100 + row.id);
        op->SetAttr(300, row.id * 0.25);
        op->SetDim(1001, 5000 + row.id);
        op->SetIsSystem(1001, row.id % 2 == 1);
        op->Insert();
    }
    op->Commit(true);
    // VARCHAR(5) keeps five characters, so 'abcdefg' reads 'abcde' and the six-character text
    // loses its last one. Label is never set.
    EXPECT_EQ(Read("SELECT Id, Stage1, Stage2, Attribute300, Dim1001, IsSystemDim1001, Name, "
                   "Name IS NULL, Label IS NULL FROM bulk_named ORDER BY Id"),
              (Rows{{1.0, 101.0, Missing(), 0.25, 5001.0, 1.0, "abcde", 0.0, 1.0},
                    {2.0, 102.0, Missing(), 0.5, 5002.0, 0.0, "äöüßé", 0.0, 1.0},
                    {3.0, 103.0, Missing(), 0.75, 5003.0, 1.0, "ab", 0.0, 1.0},
                    {4.0, 104.0, Missing(), 1.0, 5004.0, 0.0, "", 1.0, 1.0}}));
}

TEST_F(BulkDbTest, TheHostStagesShortRowsAndBadNumbersByItsRules)
{
    // Calls the host's staging entry points directly, without an operation.
    ASSERT_EQ(cppOpenTableForBI(L"bulk_named"), 0);
    // The last field takes the rest; numbers after it are 0, texts NULL; no number is NULL.
    ASSERT_EQ(cppInsertDSRow(const_cast<wchar_t*>(L"5|~ 12 |~x7")), 0);
    ASSERT_EQ(cppCommitToDS(eDbMySQL, L"bulk_named", true), 0);
    // From '5|~ 12 |~x7' the expected row is Id 5, Stage1 12 from ' 12 ', Stage2 Missing where
    // 'x7' stood, 0 in the numeric columns after it, and a NULL Name.
    EXPECT_EQ(
        Read("SELECT Id, Stage1, Stage2, Attribute300, Dim1001, Name IS NULL FROM bulk_named"),
        (Rows{{5.0, 12.0, Missing(), 0.0, 0.0, 1.0}}));
    // The fake host names the field; the procedure logs the host's text for the failure.
    if (orvik::test::DbHost::ThroughProcedure())
        EXPECT_EQ(host.LogTexts(slot::LogText).at(0), "ERROR: The request is not valid.");
    else
        EXPECT_EQ(host.LogTexts(slot::InsertDSRow), (std::vector<std::string>{"not a number: x7"}));
}

TEST_F(BulkDbTest, ABatchBoundaryIsCrossed)
{
    BulkOp op = Begin(eItemCycle);
    ASSERT_EQ(op->OpenAll(nullptr), 0);
    // One row more than a batch of 100000, so exactly one row is still pending when Commit is
    // called.
    const long rows = 100001;
    for (long r = 1; r <= rows; ++r) {
        op->SetProp(P(1111), r);
        op->SetProp(P(1057), r % 97);
        SetPeriod(*op);
        ASSERT_EQ(op->Insert(), 0);
    }
    EXPECT_EQ(op->PendingRows(), 1u);
    op->Commit(true);
    EXPECT_EQ(op->TotalRows(), static_cast<unsigned long>(rows));
    // The sum of 1 to 100001 is 100001 times 100002 over 2, so a lost or doubled id would change
    // it.
    EXPECT_EQ(Read("SELECT COUNT(*), SUM(Id), MIN(Id), MAX(Id) FROM M12_Cycle WHERE PeriodId = 41"),
              (Rows{{100001.0, 100001.0 * 100002.0 / 2, 1.0, 100001.0}}));
    const auto& inserts = host.StagedInserts();
    // The first staged insert carries the full batch and is not the last. The second carries the
    // one remaining row and is flagged last.
    ASSERT_EQ(inserts.size(), 2u);
    EXPECT_EQ(inserts[0].rows, 100000u);
    EXPECT_FALSE(inserts[0].last);
    EXPECT_EQ(inserts[1].rows, 1u);
    EXPECT_TRUE(inserts[1].last);
    EXPECT_EQ(inserts[1].table, "M12_Cycle");
    EXPECT_EQ(inserts[1].dbType, eDbMySQL);
}

// A NOT NULL column left unset in one row must fail the whole batch: the commit raises, the three
// rows stay pending, none is counted, and nothing reaches the table or the host's staged inserts.
TEST_F(BulkDbTest, ABatchWithANullKeyRaisesAndLeavesNothingOfItself)
{
    BulkOp op = Begin(eItemCycle);
    ASSERT_EQ(op->OpenAll(nullptr), 0);
    for (long item : {7L, 0L, 9L}) {
        op->SetProp(P(1111), 3L);
        if (item != 0)
            op->SetProp(P(1057), item); // the second row has no ItemId, which is NOT NULL
        SetPeriod(*op);
        op->Insert();
    }
    try {
        op->Commit(true);
        ADD_FAILURE() << "no exception";
    } catch (const CZELTProcException& e) {
        const std::wstring text = e.Description();
        // The exception's text has to name the offending column.
        EXPECT_NE(text.find(L"ItemId"), std::wstring::npos)
            << std::string(text.begin(), text.end());
    }
    EXPECT_EQ(op->PendingRows(), 3u);
    EXPECT_EQ(op->TotalRows(), 0u);
    EXPECT_EQ(Read("SELECT COUNT(*) FROM M12_Cycle WHERE PeriodId = 41"), (Rows{{0.0}}));
    EXPECT_TRUE(host.StagedInserts().empty());
}

TEST_F(BulkDbTest, AMissingTableRaisesWhenTheOperationOpens)
{
    BulkOp op = Begin(eItemCycle);
    // Opening a table that does not exist raises at once, before any row is inserted.
    EXPECT_THROW(op->OpenAll(L"bulk_missing"), CZELTProcException);
}

} // namespace
