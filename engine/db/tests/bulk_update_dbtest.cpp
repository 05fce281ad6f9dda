// Bulk update on the private MariaDB server through the database-backed host: accounts, flows and
// attribute associations updated as the savers update them change exactly the rows of the model's
// period and scenario that the update lists, NULLs included; no temporary table outlives its
// operation. The rows here belong to periods 42 and 43, which the seed model does not use; the
// updates run in period 42, scenario 7.
#include "engine/db/bulk_ops.h"
#include "engine/db/tests/bulk_db_fixture.h"
#include "engine/foundation/exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using orvik::test::Cell;
using orvik::test::kNull;
using orvik::test::Missing;
using orvik::test::P;
using orvik::test::Rows;
namespace slot = orvik::test::slot;

using orvik::test::BeginUpdate;
using orvik::test::UpdateOp;

const char* const kTables[] = {"M12_AccountCenter", "M12_CostElement",
                               "M12_AttributeAssociation"};

// Fixture for every test below: the base provides host, model and Read. SetUp puts the model in
// period 42, scenario 7 and seeds accounts 9001 to 9003 there, plus two copies outside that period
// or scenario to show they stay unchanged. TearDown checks that no temporary table is left.
class BulkUpdateDbTest : public orvik::test::BulkDbHostTest {
protected:
    void SetUp() override
    {
        BulkDbHostTest::SetUp();
        model.m_nPeriod = 42;
        model.m_nScenario = 7;
        // Clearing first keeps rows left in periods 42 and 43 by an earlier run from sitting
        // beside the seed.
        Clean();
        // Three accounts of the period, two of them also in period 43 and in scenario 8.
        host.Run("INSERT INTO M12_AccountCenter (Id, Type, PeriodId, ScenarioId, Cost, "
                 "AssignedCost, EqnError, Dim1001, IsSystemDim1001, Dim1002, IsSystemDim1002) "
                 "VALUES (9001, 3, 42, 7, 1, 2, 5, 11, 0, 21, 0), "
                 "(9002, 3, 42, 7, 1, 2, 5, 11, 0, 21, 0), "
                 "(9003, 3, 42, 7, 1, 2, 5, 11, 0, 21, 0), "
                 "(9001, 3, 43, 7, 1, 2, 5, 11, 0, 21, 0), "
                 "(9002, 3, 42, 8, 1, 2, 5, 11, 0, 21, 0)");
        // Clears the host's recorded SQL so host.Sql sees only the test's own statements, not the
        // seed insert.
        host.ClearRecords();
    }

    void TearDown() override
    {
        // Runs after every test, so each operation must have dropped its temporary table by the
        // time it was reset or went out of scope.
        EXPECT_EQ(TempTables(), Rows{});
        Clean();
    }

    void Clean()
    {
        for (const char* table : kTables)
            host.Run(std::string("DELETE FROM ") + table + " WHERE PeriodId IN (42, 43)");
    }

    // The temporary tables of the model that exist.
    Rows TempTables()
    {
        // Matches names of the form M12P<digits>S<digits>_<digits>. The empty-update test compares
        // the result directly with TableName(), so that name must already be upper case.
        return Read("SELECT UPPER(TABLE_NAME) FROM information_schema.tables WHERE table_schema = "
                    "SCHEMA() AND TABLE_NAME REGEXP '^M12P[0-9]+S[0-9]+_[0-9]+$'");
    }

    Rows Accounts()
    {
        // Id < 9100 leaves out the 92xx rows of the id-keyed test. The ordering places the
        // scenario 8 row of 9002 before the period 43 row of 9001, as in kAccountsBefore.
        return Read("SELECT PeriodId, ScenarioId, Id, Type, Cost, AssignedCost, EqnError, "
                    "Dim1001, IsSystemDim1001, Dim1002, IsSystemDim1002 FROM M12_AccountCenter "
                    "WHERE PeriodId IN (42, 43) AND Id < 9100 "
                    "ORDER BY PeriodId, ScenarioId, Id");
    }

    const Rows kAccountsBefore = {
        {42.0, 7.0, 9001.0, 3.0, 1.0, 2.0, 5.0, 11.0, 0.0, 21.0, 0.0},
        {42.0, 7.0, 9002.0, 3.0, 1.0, 2.0, 5.0, 11.0, 0.0, 21.0, 0.0},
        {42.0, 7.0, 9003.0, 3.0, 1.0, 2.0, 5.0, 11.0, 0.0, 21.0, 0.0},
        {42.0, 8.0, 9002.0, 3.0, 1.0, 2.0, 5.0, 11.0, 0.0, 21.0, 0.0},
        {43.0, 7.0, 9001.0, 3.0, 1.0, 2.0, 5.0, 11.0, 0.0, 21.0, 0.0},
    };
};

TEST_F(BulkUpdateDbTest, AnAccountUpdateChangesExactlyThePeriodsRowsOfTheListedAccounts)
{
    // As the account saver writes: the id first, values, then per dimension member and flag.
    UpdateOp op =
        BeginUpdate(model, eItemAccount, {P(1111), P(1001), P(1017), P(1231)}, {1002, 1001});
    ASSERT_EQ(op->OpenAll(nullptr), 0);
    op->SetProp(P(1111), 9001L);
    op->SetProp(P(1001), 10.25);
    // kNull and SetPropNull both end as NULL: AssignedCost and EqnError of 9001 read back as
    // Missing().
    op->SetProp(P(1017), kNull);
    op->SetPropNull(P(1231));
    op->SetDim(1001, 5001);
    op->SetIsSystem(1001, false);
    // Dim1002 becomes NULL while its flag is still written, so IsSystemDim1002 of 9001 becomes 1.
    op->SetDimNull(1002);
    op->SetIsSystem(1002, true);
    // Insert queues the row; the same Set calls then fill the next row.
    op->Insert();
    op->SetProp(P(1111), 9002L);
    op->SetProp(P(1001), -3.5);
    // The expected row checks that 1e-300 comes back unchanged, and that the short 7 lands in
    // EqnError as 7.
    op->SetProp(P(1017), 1e-300);
    op->SetProp(P(1231), static_cast<short>(7));
    op->SetDim(1001, 5002);
    op->SetIsSystem(1001, true);
    op->SetDim(1002, 5003);
    op->SetIsSystem(1002, false);
    op->Insert();
    // The rows change only here. Row 9003 and the period 43 and scenario 8 copies keep their seed
    // values.
    EXPECT_EQ(op->Commit(true), 0);
    op.reset();

    Rows expected = kAccountsBefore;
    expected[0] = {42.0, 7.0, 9001.0, 3.0, 10.25, Missing(), Missing(), 5001.0, 0.0, Missing(),
                   1.0};
    expected[1] = {42.0, 7.0, 9002.0, 3.0, -3.5, 1e-300, 7.0, 5002.0, 1.0, 5003.0, 0.0};
    EXPECT_EQ(Accounts(), expected);
}

// Rows 9101, 9102 and 9105 share source 9001 and destination 9002 and differ only in Type. Each
// update must touch only its own kind in period 42.
TEST_F(BulkUpdateDbTest, FlowsAreKeyedBySourceAndDestinationWithinTheirKind)
{
    // An assignment, an internal and an external cost element between one pair of accounts.
    host.Run("INSERT INTO M12_CostElement (Id, Type, PeriodId, ScenarioId, SourceId, "
             "DestinationId, FixedQuantity, CostFixed) VALUES "
             "(9101, 5, 42, 7, 9001, 9002, 1, 1), (9102, 11, 42, 7, 9001, 9002, 2, 2), "
             "(9103, 5, 42, 7, 9002, 9003, 3, 3), (9104, 5, 43, 7, 9001, 9002, 4, 4), "
             "(9105, 12, 42, 7, 9001, 9002, 5, 5)");
    UpdateOp assignments =
        BeginUpdate(model, eItemAssignment, {P(1105), P(1088), P(1042), P(1008)});
    ASSERT_EQ(assignments->OpenAll(nullptr), 0);
    for (const auto& [source, destination, fixed, cost] :
         {std::tuple{9001L, 9002L, 100.0, kNull}, std::tuple{9002L, 9003L, 300.0, 301.0}}) {
        assignments->SetProp(P(1105), source);
        assignments->SetProp(P(1088), destination);
        assignments->SetProp(P(1042), fixed);
        assignments->SetProp(P(1008), cost);
        assignments->Insert();
    }
    // Updates 9101 and 9103 only. 9102, 9105 (other types) and 9104 (period 43) keep FixedQuantity
    // 2, 5 and 4.
    assignments->Commit(true);
    assignments.reset();

    // The keys in another order; CostFixed is not listed and stays.
    UpdateOp ibocs = BeginUpdate(model, eItemIBOC, {P(1088), P(1105), P(1042)});
    ASSERT_EQ(ibocs->OpenAll(nullptr), 0);
    ibocs->SetProp(P(1105), 9001L);
    ibocs->SetProp(P(1088), 9002L);
    ibocs->SetProp(P(1042), 200.0);
    ibocs->Insert();
    ibocs->Commit(true);
    ibocs.reset();

    // Only CostFixed is listed: 9105 becomes 500 and its FixedQuantity stays 5.
    UpdateOp xbocs = BeginUpdate(model, eItemXBOC, {P(1105), P(1088), P(1008)});
    ASSERT_EQ(xbocs->OpenAll(nullptr), 0);
    xbocs->SetProp(P(1105), 9001L);
    xbocs->SetProp(P(1088), 9002L);
    xbocs->SetProp(P(1008), 500.0);
    xbocs->Insert();
    xbocs->Commit(true);
    xbocs.reset();

    EXPECT_EQ(Read("SELECT Id, Type, FixedQuantity, CostFixed FROM M12_CostElement WHERE "
                   "PeriodId IN (42, 43) ORDER BY Id"),
              (Rows{{9101.0, 5.0, 100.0, Missing()},
                    {9102.0, 11.0, 200.0, 2.0},
                    {9103.0, 5.0, 300.0, 301.0},
                    {9104.0, 5.0, 4.0, 4.0},
                    {9105.0, 12.0, 5.0, 500.0}}));
}

// Type 13, 2 and 27 rows exist in both periods; only the period 42 copy of each should change.
TEST_F(BulkUpdateDbTest, ExternalUnitsCentersAndBalanceAdjustmentsAreKeyedByTheirId)
{
    host.Run("INSERT INTO M12_AccountCenter (Id, Type, PeriodId, ScenarioId, Cost, AssignedCost) "
             "VALUES (9201, 13, 42, 7, 1, 1), (9202, 2, 42, 7, 1, 1), (9203, 27, 42, 7, 1, 1), "
             "(9201, 13, 43, 7, 1, 1), (9202, 2, 43, 7, 1, 1), (9203, 27, 43, 7, 1, 1)");
    struct Case {
        EItemType type;
        long id;
        EProperty value;
    };
    for (const Case& c : {Case{eItemExternalUnit, 9201, P(1001)}, Case{eItemCenter, 9202, P(1001)},
                          Case{eItemBalanceAdj, 9203, P(1017)}}) {
        // A fresh operation each time; it ends with its loop pass, before TearDown checks the
        // temporary tables.
        UpdateOp op = BeginUpdate(model, c.type, {P(1111), c.value});
        ASSERT_EQ(op->OpenAll(nullptr), 0);
        op->SetProp(P(1111), c.id);
        // Example: 9201 / 100.0 gives 92.01 in Cost. The balance adjustment lists P(1017), so 9203
        // gets 92.03 in AssignedCost and keeps Cost 1.
        op->SetProp(c.value, c.id / 100.0);
        op->Insert();
        op->Commit(true);
    }
    EXPECT_EQ(Read("SELECT PeriodId, Id, Type, Cost, AssignedCost FROM M12_AccountCenter WHERE "
                   "Id > 9200 ORDER BY PeriodId, Id"),
              (Rows{{42.0, 9201.0, 13.0, 92.01, 1.0},
                    {42.0, 9202.0, 2.0, 92.02, 1.0},
                    {42.0, 9203.0, 27.0, 1.0, 92.03},
                    {43.0, 9201.0, 13.0, 1.0, 1.0},
                    {43.0, 9202.0, 2.0, 1.0, 1.0},
                    {43.0, 9203.0, 27.0, 1.0, 1.0}}));
    // The seed accounts are outside this update's ids and must stay as seeded.
    EXPECT_EQ(Accounts(), kAccountsBefore);
}

TEST_F(BulkUpdateDbTest, AttributeAssociationsAreKeyedByItemAndAttribute)
{
    host.Run("INSERT INTO M12_AttributeAssociation (ItemId, ItemType, AttributeId, AttributeType, "
             "TextValue, NumericValue, IsSystem, PeriodId, ScenarioId) VALUES "
             "(9001, 3, 300, 32, 'a', 1, 0, 42, 7), (9001, 3, 301, 30, 'b', 2, 0, 42, 7), "
             "(9002, 3, 300, 32, 'c', 3, 0, 42, 7), (9001, 3, 300, 32, 'd', 4, 0, 43, 7)");
    // Lists AttributeId, ItemId, NumericValue and TextValue. IsSystem and AttributeType are not
    // listed and keep their values.
    UpdateOp op = BeginUpdate(model, eItemAttrAssoc, {P(1123), P(1057), P(1311), P(1310)});
    ASSERT_EQ(op->OpenAll(nullptr), 0);
    op->SetProp(P(1057), 9001L);
    op->SetProp(P(1123), 300L);
    op->SetProp(P(1311), 2.5);
    op->SetProp(P(1310), L"x");
    op->Insert();
    op->SetProp(P(1057), 9001L);
    op->SetProp(P(1123), 301L);
    // (9001, 301) gets a NULL NumericValue and the text "true" stored as is. (9002, 300) and the
    // period 43 row stay as inserted.
    op->SetProp(P(1311), kNull);
    op->SetProp(P(1310), L"true");
    op->Insert();
    op->Commit(true);
    op.reset();

    EXPECT_EQ(Read("SELECT PeriodId, ItemId, AttributeId, TextValue, NumericValue, IsSystem FROM "
                   "M12_AttributeAssociation WHERE PeriodId IN (42, 43) "
                   "ORDER BY PeriodId, ItemId, AttributeId"),
              (Rows{{42.0, 9001.0, 300.0, "x", 2.5, 0.0},
                    {42.0, 9001.0, 301.0, "true", Missing(), 0.0},
                    {42.0, 9002.0, 300.0, "c", 3.0, 0.0},
                    {43.0, 9001.0, 300.0, "d", 4.0, 0.0}}));
}

TEST_F(BulkUpdateDbTest, AnUpdateWithoutRowsSendsNoMergeAndStillDiscards)
{
    UpdateOp op = BeginUpdate(model, eItemAccount, {P(1111), P(1001)});
    ASSERT_EQ(op->OpenAll(nullptr), 0);
    // The name is taken now, before Commit drops the table it names.
    const std::string temp = op->TableName();
    EXPECT_EQ(TempTables(), (Rows{{temp}}));
    EXPECT_EQ(op->Commit(true), 0);
    EXPECT_EQ(TempTables(), Rows{});
    // With no queued rows, Commit must send no UPDATE and create no index, yet still drop the
    // table as its last statement.
    for (const std::string& sql : host.Sql(slot::ExecuteSQL)) {
        EXPECT_EQ(sql.find("UPDATE"), std::string::npos) << sql;
        EXPECT_EQ(sql.find("CREATE INDEX"), std::string::npos) << sql;
    }
    EXPECT_EQ(host.Sql(slot::ExecuteSQL).back(), "DROP TABLE " + temp);
    op.reset();
    EXPECT_EQ(Accounts(), kAccountsBefore);
}

TEST_F(BulkUpdateDbTest, AFailingMergeRaisesAndEndingTheUpdateDropsItsTable)
{
    // AccountCenter has no TextValue column: the merge is refused by the database.
    UpdateOp op = BeginUpdate(model, eItemAccount, {P(1111), P(1001), P(1310)});
    ASSERT_EQ(op->OpenAll(nullptr), 0);
    op->SetProp(P(1111), 9001L);
    op->SetProp(P(1001), 99.0);
    op->SetProp(P(1310), L"zz");
    op->Insert();
    // A different exception type would leave the test uncaught and fail it. Commit's return value
    // is never reached.
    try {
        op->Commit(true);
        ADD_FAILURE() << "no exception";
    } catch (const CZELTProcException& e) {
        const std::wstring text = e.Description();
        // The database's refusal must show in the description by naming the missing column.
        EXPECT_NE(text.find(L"TextValue"), std::wstring::npos)
            << std::string(text.begin(), text.end());
    }
    // The failed Commit leaves the temporary table in place; only ending the operation drops it.
    EXPECT_EQ(TempTables().size(), 1u);
    op.reset();
    EXPECT_EQ(TempTables(), Rows{});
    // The failed merge changed nothing: 9001 keeps Cost 1.
    EXPECT_EQ(Accounts(), kAccountsBefore);
}

} // namespace
