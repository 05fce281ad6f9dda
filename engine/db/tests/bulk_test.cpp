// Bulk insert over the recording fake host: batching, rows, column mapping, setters, table
// names, the writers and the executants' texts per database.
#include "engine/db/bulk_executants.h"
#include "engine/db/bulk_ops.h"
#include "engine/db/bulk_rows.h"
#include "engine/db/tests/bulk_fixture.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/exceptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using orvik::test::BulkBatch;
using orvik::test::Cell;
using orvik::test::Column;
using orvik::test::Num;
using orvik::test::ResultSet;
using orvik::test::Text;
namespace slot = orvik::test::slot;
using orvik::test::BulkOp;
using orvik::test::BulkTest;
using orvik::test::kNull;
using orvik::test::Missing;
using orvik::test::P;

// ---- batching ----------------------------------------------------------------------------------

struct BatchCase {
    // The number of rows inserted; each row carries its index as Id.
    unsigned long rows;
    std::vector<size_t> batches; // rows of each staging batch, the last one open
    std::vector<double> writeCounts; // the "Write to database" lines
    int closes; // slot 45 calls
};

// Names each case by its row count in the test output.
void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.rows << " rows"; }

class BulkBatchingTest : public BulkTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BulkBatchingTest, RowsAreLoadedInBatchesOfOneHundredThousand)
{
    const BatchCase& c = GetParam();
    // A one-column table, so each staged row holds only the id and the last row's value can be
    // checked directly.
    DefineTable("bulk_ids", {Num("Id")});
    BulkOp op = Begin(eItemCycle);
    ASSERT_EQ(op->OpenAll(L"bulk_ids"), 0);
    for (unsigned long r = 0; r < c.rows; ++r) {
        op->SetProp(P(1111), static_cast<long>(r));
        ASSERT_EQ(op->Insert(), 0);
    }
    EXPECT_EQ(op->Commit(true), 0);
    EXPECT_EQ(BatchSizes(), c.batches);
    EXPECT_EQ(WriteCounts(), c.writeCounts);
    EXPECT_EQ(op->TotalRows(), c.rows);
    EXPECT_EQ(op->PendingRows(), 0u);
    EXPECT_EQ(host.Calls(slot::CloseDataSet), c.closes);
    // Each Write line either commits a batch or, for an empty closing batch, ends it through
    // CloseDataSet, so commits equal Write lines minus closes. With 100000 rows that is two lines
    // and one close, giving one commit.
    EXPECT_EQ(host.Calls(slot::CommitToDS), static_cast<int>(c.writeCounts.size()) - c.closes);
    // Every batch that holds rows was committed; the last row staged is the last one inserted.
    for (const BulkBatch& batch : host.Batches()) {
        EXPECT_EQ(batch.table, "bulk_ids");
        EXPECT_EQ(batch.committed, !batch.rows.empty());
        // The assertion expects only an empty batch left after inserted rows to be closed by
        // CloseDataSet.
        EXPECT_EQ(batch.closedByCloseDataSet, batch.rows.empty() && c.rows > 0);
    }
    // The index of the last batch that holds rows: for 100000 the batches are {100000, 0} and full
    // is 0; for 250000 full is 2. It is used only when rows were inserted.
    const size_t full = c.batches.back() == 0 ? c.batches.size() - 2 : c.batches.size() - 1;
    if (c.rows > 0) {
        EXPECT_EQ(host.Batches()[full].rows.back()[0], Cell(static_cast<double>(c.rows - 1)));
    }
}

// Zero rows leave one empty batch that is closed. One row fills a single batch. 100000 fills a
// batch exactly and leaves an empty one that is closed. 250000 splits into 100000, 100000 and
// 50000.
INSTANTIATE_TEST_SUITE_P(
    Rows, BulkBatchingTest,
    ::testing::Values(BatchCase{0, {0}, {0}, 1}, BatchCase{1, {1}, {1}, 0},
                      BatchCase{100000, {100000, 0}, {100000, 0}, 1},
                      BatchCase{250000, {100000, 100000, 50000}, {100000, 100000, 50000}, 0}));

// ---- rows ---------------------------------------------------------------------------------------

TEST_F(BulkTest, ATextRowIsBlankedAfterItIsHandedOn)
{
    // M12_Cycle is defined with four numeric columns, so a row is four fields joined by '|~'.
    BulkOp op = Begin(eItemCycle);
    ASSERT_EQ(op->OpenAll(nullptr), 0);
    // A setter returns true when the table has the property's column.
    EXPECT_TRUE(op->SetProp(P(1111), 7L));
    EXPECT_TRUE(op->SetProp(P(1057), 101));
    EXPECT_TRUE(op->SetProp(P(1100), static_cast<short>(3)));
    EXPECT_TRUE(op->SetProp(P(1103), 1.0));
    op->Insert();
    EXPECT_TRUE(op->SetProp(P(1111), 8L));
    // kNull empties ScenarioId. PeriodId and ItemId were not set again, so the second text row
    // holds only the id.
    EXPECT_TRUE(op->SetProp(P(1103), kNull));
    op->Insert();
    op->Commit(true);

    ASSERT_EQ(host.Batches().size(), 1u);
    const BulkBatch& batch = host.Batches()[0];
    EXPECT_EQ(batch.table, "M12_Cycle");
    EXPECT_EQ(batch.textRows, (std::vector<std::wstring>{L"7|~101|~3|~1", L"8|~|~|~"}));
    // The text fields read back as numbers, and empty fields as Missing.
    EXPECT_EQ(batch.rows[1], (std::vector<Cell>{8.0, Missing(), Missing(), Missing()}));
}

// M12_ContribRes maps 1100, 1103, 1105, 1088 and 1122 to its five columns in order. Unlike text
// rows, a doubles-only row keeps its values from one Insert to the next.
TEST_F(BulkTest, ADoublesOnlyRowKeepsItsValues)
{
    BulkOp op = Begin(eItemRCFacts);
    ASSERT_EQ(op->OpenAll(nullptr), 0);
    op->SetProp(P(1100), static_cast<short>(3));
    op->SetProp(P(1103), true);
    op->SetProp(P(1105), 7L);
    op->SetProp(P(1088), 9UL);
    op->SetProp(P(1122), 0.1);
    op->Insert();
    // Only SourceId and Contribution change, so the second row repeats 3, 1 and 9 from the first.
    op->SetProp(P(1105), 8);
    op->SetProp(P(1122), kNull);
    op->Insert();
    // Reset blanks every column, so the third row has only the Contribution set after it.
    op->Reset();
    op->SetProp(P(1122), -2.5);
    op->Insert();
    op->Commit(true);

    ASSERT_EQ(host.Batches().size(), 1u);
    const std::vector<std::vector<Cell>>& rows = host.Batches()[0].rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<Cell>{3.0, 1.0, 7.0, 9.0, 0.1}));
    EXPECT_EQ(rows[1], (std::vector<Cell>{3.0, 1.0, 8.0, 9.0, Missing()}));
    EXPECT_EQ(rows[2], (std::vector<Cell>{Missing(), Missing(), Missing(), Missing(), -2.5}));
    // Doubles-only rows are staged as numbers, never as text rows.
    EXPECT_TRUE(host.Batches()[0].textRows.empty());
}

TEST_F(BulkTest, TheRowKindIsLoggedByItemType)
{
    // Each Begin logs a scope named after its row kind. The contribution operation begins first,
    // so its scope comes first.
    BulkOp contributions = Begin(eItemRCFacts);
    BulkOp cycles = Begin(eItemCycle);
    ASSERT_GE(scopes.size(), 2u);
    EXPECT_EQ(scopes[0].name, "RowsetFastLoad - doubles only ");
    EXPECT_EQ(scopes[1].name, "RowsetFastLoad - mixed ");
    EXPECT_TRUE(contributions->Rowset()->IsDoublesOnly());
    EXPECT_FALSE(cycles->Rowset()->IsDoublesOnly());
}

// ---- column mapping -----------------------------------------------------------------------------

enum class Family { None, Property, Stage, Attribute, Dimension, IsSystem };

TEST_F(BulkTest, ColumnsMapToPropertiesAndNumberedFamilies)
{
    struct Case {
        const char* column;
        Family family;
        long key;
    };
    // Matching is case-blind, and a numbered prefix takes the digits after it, leading zeros
    // included, ignoring characters after them. Zero, a sign or no digits map nothing. A property
    // name is tried before any prefix, so DimensionId is a property, while Dimension5 is matched
    // by neither the property names nor the Dim prefix.
    const Case cases[] = {
        {"Id", Family::Property, 1111},
        {"iD", Family::Property, 1111},
        {"DimensionId", Family::Property, 1089}, // a property before any prefix
        {"AttributeType", Family::Property, 1124},
        {"stage3", Family::Stage, 3},
        {"STAGE03", Family::Stage, 3},
        {"Stage3a", Family::Stage, 3},
        {"Stage0", Family::None, 0},
        {"Stage-1", Family::None, 0},
        {"Stagex2", Family::None, 0},
        {"Attribute4", Family::Attribute, 4},
        {"attribute04", Family::Attribute, 4},
        {"Dim5", Family::Dimension, 5},
        {"Dimension5", Family::None, 0},
        {"IsSystemDim5", Family::IsSystem, 5},
        {"ISSYSTEMDIM12x", Family::IsSystem, 12},
        {"IsSystemDim", Family::None, 0},
        {"Dim0", Family::None, 0},
        {"Other", Family::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // Each case opens a one-column table, so a match must be exactly the key with column 1.
        DefineTable("bulk_map", {Num(c.column)});
        BulkOp op = Begin(eItemAccount);
        ASSERT_EQ(op->OpenAll(L"bulk_map"), 0);
        const CRowsetFastLoad& rowset = *op->Rowset();
        const std::vector<std::pair<Family, const CBulkColumnMap*>> maps = {
            {Family::Property, &rowset.PropertyMap()},
            {Family::Stage, &rowset.StageMap()},
            {Family::Attribute, &rowset.AttributeMap()},
            {Family::Dimension, &rowset.DimensionMap()},
            {Family::IsSystem, &rowset.IsSystemMap()}};
        for (const auto& [family, map] : maps) {
            if (family == c.family)
                EXPECT_EQ(map->Entries(),
                          (std::vector<std::pair<long, unsigned long>>{{c.key, 1}}));
            else
                EXPECT_TRUE(map->empty());
        }
    }
}

TEST_F(BulkTest, TheFirstColumnOfAKeyWinsAndTheSettersFillTheirColumns)
{
    // Attribute4, stage3 and Id come before Attribute04, STAGE03 and ID, so the first of each pair
    // receives the setters' values and the second stays empty.
    DefineTable("bulk_wide",
                {Num("Attribute4"), Num("Attribute04"), Num("stage3"), Num("STAGE03"), Num("Dim5"),
                 Num("IsSystemDim5"), Num("Id"), Num("ID"), Text("Name"), Num("Other")});
    BulkOp op = Begin(eItemAccount);
    ASSERT_EQ(op->OpenAll(L"bulk_wide"), 0);
    EXPECT_TRUE(op->SetAttr(4, 2.5));
    EXPECT_TRUE(op->SetStage(3, 11));
    EXPECT_TRUE(op->SetDim(5, 77));
    EXPECT_TRUE(op->SetIsSystem(5, true));
    EXPECT_TRUE(op->SetProp(P(1111), 9L));
    EXPECT_TRUE(op->SetProp(P(1065), std::wstring(L"a|~b")));
    op->Insert();
    EXPECT_TRUE(op->SetAttr(4, kNull));
    EXPECT_TRUE(op->SetIsSystem(5, false));
    EXPECT_TRUE(op->SetStageNull(3));
    op->Insert();
    op->Commit(true);
    // The first row's ten fields follow the column order. The '|~' inside the name is written as
    // '| ~' so it cannot split the field. The second row is blank apart from IsSystemDim5 0, since
    // a text row is blanked after Insert and kNull and SetStageNull leave their fields empty.
    EXPECT_EQ(
        host.Batches()[0].textRows,
        (std::vector<std::wstring>{L"2.5|~|~11|~|~77|~1|~9|~|~a| ~b|~", L"|~|~|~|~|~0|~|~|~|~"}));
    // A text column and a numeric column report different types, and a property without a column
    // reports 0.
    EXPECT_EQ(op->Rowset()->GetPropType(P(1065)), 130);
    EXPECT_EQ(op->Rowset()->GetPropType(P(1111)), 5);
    EXPECT_EQ(op->Rowset()->GetPropType(P(1081)), 0);
}

TEST_F(BulkTest, SettersRefuseColumnsTheTableLacks)
{
    DefineTable("bulk_ids", {Num("Id"), Num("Other")});
    BulkOp op = Begin(eItemAccount);
    ASSERT_EQ(op->OpenAll(L"bulk_ids"), 0);
    // Every setter and existence check is false for a column the table lacks; only the Id property
    // is found.
    EXPECT_FALSE(op->SetProp(P(1065), L"name"));
    EXPECT_FALSE(op->SetProp(P(1081), 3));
    EXPECT_FALSE(op->SetPropNull(P(1065)));
    EXPECT_FALSE(op->SetStage(1, 5));
    EXPECT_FALSE(op->SetStageNull(1));
    EXPECT_FALSE(op->SetAttr(4, 1.0));
    EXPECT_FALSE(op->SetAttrNull(4));
    EXPECT_FALSE(op->SetDim(5, 1));
    EXPECT_FALSE(op->SetDimNull(5));
    EXPECT_FALSE(op->SetIsSystem(5, true));
    EXPECT_FALSE(op->PropExists(P(1065)));
    EXPECT_FALSE(op->StageExists(P(1)));
    EXPECT_FALSE(op->AttrExists(P(4)));
    EXPECT_FALSE(op->DimExists(P(5)));
    EXPECT_TRUE(op->PropExists(P(1111)));
    op->Insert();
    op->Commit(true);
    // Neither column was set, so the single row holds two Missing values.
    EXPECT_EQ(host.Batches()[0].rows, (std::vector<std::vector<Cell>>{{Missing(), Missing()}}));
}

// ---- table names and closing --------------------------------------------------------------------

TEST_F(BulkTest, TableNames)
{
    {
        model.m_nModel = 7;
        BulkOp op = Begin(eItemCycle);
        // Without a caller's name the table is M, the model number, an underscore and the item
        // type's table.
        EXPECT_STREQ(op->TableName(), "M7_Cycle");
        EXPECT_EQ(op->TableNameW(), L"M7_Cycle");
    }
    {
        model.m_nModel = 1234;
        BulkOp op = Begin(eItemCycle);
        EXPECT_STREQ(op->TableName(), "M1234_Cycle");
        model.m_nModel = 5;
        // The name is formed once, so changing the model number afterwards leaves it as it was.
        EXPECT_STREQ(op->Rowset()->ModelTableName(), "M1234_Cycle"); // kept once formed
    }
    model.m_nModel = 12;
    BulkOp op = Begin(eItemCycle);
    // An empty name behaves like no name and opens the model table.
    ASSERT_EQ(op->OpenAll(L""), 0);
    EXPECT_STREQ(op->TableName(), "M12_Cycle");
    BulkOp named = Begin(eItemCycle);
    DefineTable("dbo.bulk_ids", {Num("Id")});
    // A schema-qualified name is accepted and is passed to the host's staging as it was given.
    ASSERT_EQ(named->OpenAll(L"dbo.bulk_ids"), 0);
    EXPECT_STREQ(named->TableName(), "dbo.bulk_ids");
    EXPECT_EQ(host.Batches().back().table, "dbo.bulk_ids");

    // An unnamed rowset forms an update's temporary name.
    CRowsetFastLoadMySQL rowset;
    rowset.SetModel(model);
    rowset.SetItemType(eItemAccount);
    EXPECT_EQ(std::string(rowset.TableName()).rfind("M12P3S1_", 0), 0u) << rowset.TableName();
    EXPECT_STREQ(rowset.ModelTableName(), "M12_AccountCenter");
}

TEST_F(BulkTest, ACallersTableNameMustBeAnIdentifier)
{
    // A semicolon, a blank, a leading digit or a quote makes the name refused before any SQL or
    // staging call is made.
    for (const wchar_t* name : {L"x; DROP TABLE M12_Cycle", L"a b", L"1abc", L"t'"}) {
        BulkOp op = Begin(eItemCycle);
        EXPECT_THROW(op->OpenAll(name), CZELTProcException);
    }
    EXPECT_TRUE(host.Sql().empty());
    EXPECT_EQ(host.Calls(slot::OpenTableForBI), 0);
}

TEST_F(BulkTest, CloseAllEndsTheTableAccessAndTheDestructorDoesNotCommit)
{
    BulkOp op = Begin(eItemCycle);
    ASSERT_EQ(op->OpenAll(nullptr), 0);
    op->SetProp(P(1111), 1L);
    op->Insert();
    // CloseAll drops the column maps, the table name and the column count but keeps the pending
    // row. Destroying the operation afterwards commits nothing, so the staged row stays
    // uncommitted at the host.
    op->CloseAll();
    EXPECT_TRUE(op->Rowset()->PropertyMap().empty());
    EXPECT_FALSE(op->Rowset()->HasTableName());
    EXPECT_EQ(op->Rowset()->GetColumnCount(), 0u);
    EXPECT_EQ(op->PendingRows(), 1u);
    op.reset();
    EXPECT_EQ(host.Calls(slot::CommitToDS), 0);
    EXPECT_EQ(host.Batches()[0].rows.size(), 1u);
}

// ---- database types and failures ----------------------------------------------------------------

TEST_F(BulkTest, OnlyTheThreeDatabaseTypesHaveBulkOperations)
{
    // Types 0, 3 and 7 are refused by the factory, the operation's constructor and both
    // executants. The factory's message ends with the type number.
    for (int type : {0, 3, 7}) {
        SCOPED_TRACE(type);
        model.m_oContext.m_oXml.m_nDbType = type;
        try {
            CBulkOpFactory::BeginBulkInsertOp(model, eItemCycle);
            ADD_FAILURE() << "no exception";
        } catch (const CZELTProcException& e) {
            EXPECT_EQ(std::wstring(e.Description()),
                      L"No bulk operation for database type " + std::to_wstring(type));
        }
        EXPECT_THROW(CBulkIns(model, eItemCycle, static_cast<EDbType>(type)), CZELTProcException);
        EXPECT_THROW(BulkInsertExecutant(static_cast<EDbType>(type)), CZELTProcException);
        EXPECT_THROW(BulkUpdateExecutant(static_cast<EDbType>(type)), CZELTProcException);
        host.SetDatabaseType(type);
        EXPECT_THROW(BulkInsertExecutant(), CZELTProcException);
    }
    EXPECT_EQ(host.Calls(slot::OpenTableForBI), 0);
    EXPECT_EQ(host.Calls(slot::CommitToDS), 0);

    // The rowset class follows the command record, the executant the host.
    const std::pair<int, int> types[] = {
        {eDbOracle, eDbSQLServer}, {eDbSQLServer, eDbMySQL}, {eDbMySQL, eDbOracle}};
    for (const auto& [record, bridge] : types) {
        model.m_oContext.m_oXml.m_nDbType = record;
        host.SetDatabaseType(bridge);
        BulkOp op = Begin(eItemCycle);
        CRowsetFastLoad* rowset = op->Rowset();
        EXPECT_EQ(dynamic_cast<CRowsetFastLoadOracle*>(rowset) != nullptr, record == eDbOracle);
        EXPECT_EQ(dynamic_cast<CRowsetFastLoadSQLServer*>(rowset) != nullptr,
                  record == eDbSQLServer);
        EXPECT_EQ(dynamic_cast<CRowsetFastLoadMySQL*>(rowset) != nullptr, record == eDbMySQL);
        ASSERT_EQ(op->OpenAll(nullptr), 0);
        op->Insert();
        op->Commit(true);
        EXPECT_EQ(host.Batches().back().dbType, bridge);
    }
}

TEST_F(BulkTest, AFailedLoadRaisesTheHostsTextAndKeepsTheCounts)
{
    // A positive and a negative failure code both raise with the host's error text.
    for (int code : {4, -3}) {
        SCOPED_TRACE(code);
        host.SetErrorText(code, "the insert was refused");
        BulkOp op = Begin(eItemCycle);
        ASSERT_EQ(op->OpenAll(nullptr), 0);
        op->Insert();
        op->Insert();
        host.FailNext(slot::CommitToDS, code);
        try {
            op->Commit(true);
            ADD_FAILURE() << "no exception";
        } catch (const CZELTProcException& e) {
            EXPECT_EQ(std::wstring(e.Description()), L"the insert was refused");
        }
        // After a failed load the rows stay pending and in the writer, nothing is counted, and the
        // Write scope closes with a count of 0.
        EXPECT_EQ(op->PendingRows(), 2u);
        EXPECT_EQ(op->TotalRows(), 0u);
        EXPECT_EQ(op->Rowset()->DataSetWriter().GetRowCount(), 2);
        EXPECT_EQ(scopes.back().name, "Write to database");
        EXPECT_EQ(scopes.back().count, 0);
    }
}

TEST_F(BulkTest, AFailedStagingRaisesAndTheRowIsNotCounted)
{
    BulkOp op = Begin(eItemCycle);
    host.FailNext(slot::OpenTableForBI, 7);
    // A failed staging open raises, and a second OpenAll then succeeds.
    EXPECT_THROW(op->OpenAll(nullptr), CZELTProcException);
    ASSERT_EQ(op->OpenAll(nullptr), 0);
    op->Insert();
    // A positive and a negative code from the row staging both raise. Only the first, successful
    // row counts as pending.
    for (int code : {3258, -1}) {
        host.FailNext(slot::InsertDSRow, code);
        EXPECT_THROW(op->Insert(), CZELTProcException);
    }
    EXPECT_EQ(op->PendingRows(), 1u);
    EXPECT_EQ(op->Rowset()->DataSetWriter().GetRowCount(), 1);

    BulkOp contributions = Begin(eItemRCFacts);
    ASSERT_EQ(contributions->OpenAll(nullptr), 0);
    host.FailNext(slot::InsertDblDSRow, 3258);
    // A doubles-only row that fails to stage is not counted either.
    EXPECT_THROW(contributions->Insert(), CZELTProcException);
    EXPECT_EQ(contributions->PendingRows(), 0u);
}

// ---- writers and rows ---------------------------------------------------------------------------

TEST_F(BulkTest, TheDataSetWriterLoadsOnlyWhatIsStaged)
{
    host.SetDatabaseType(eDbSQLServer);
    cppOpenTableForBI(L"M12_Cycle");
    CBulkOpsDataSetWriter writer;
    writer.SetTableName(L"M12_Cycle");
    // With nothing staged, Execute only ends the table through CloseDataSet and commits nothing.
    writer.Execute(true);
    EXPECT_EQ(host.Calls(slot::CloseDataSet), 1);
    EXPECT_EQ(host.Calls(slot::CommitToDS), 0);

    cppOpenTableForBI(L"M12_Cycle");
    CBulkOpRow row;
    row.SetColumnCount(4);
    for (long id = 1; id <= 3; ++id) {
        // SetValue's second argument is the one-based column, so only the first column changes.
        row.SetValue(id, 1);
        writer.InsertRow(row);
        EXPECT_TRUE(row.GetRowText().empty()); // the row's text is emptied, its values stay
    }
    // Execute(false) commits the three rows, resets the writer's count and reopens the table for
    // more rows. The row inserted next lands in a third batch, and its kept value 3 gives
    // '3|~|~|~'.
    writer.Execute(false);
    EXPECT_EQ(writer.GetRowCount(), 0);
    writer.InsertRow(row);
    writer.Execute(true);
    ASSERT_EQ(host.Batches().size(), 3u);
    EXPECT_EQ(host.Batches()[1].rows.size(), 3u);
    EXPECT_EQ(host.Batches()[1].dbType, eDbSQLServer);
    EXPECT_EQ(host.Batches()[2].textRows, (std::vector<std::wstring>{L"3|~|~|~"}));
    EXPECT_EQ(host.Calls(slot::CommitToDS), 2);
}

TEST(BulkOpDblRow, ValuesArrayAndReset)
{
    CBulkOpDblRow row;
    // The array exists only once PrepareRow has run.
    EXPECT_EQ(row.GetRow(), nullptr);
    row.SetColumnCount(2);
    row.SetValue(1.0, 1);
    row.SetColumnCount(4);
    row.SetValue(0.5, 2);
    row.PrepareRow();
    EXPECT_EQ(row.GetColumnCount(), 4u);
    const double* array = row.GetRow();
    // Setting a new column count drops the value set before it, so only column 2's 0.5 is left in
    // the prepared array.
    EXPECT_EQ(std::vector<double>(array, array + 4),
              (std::vector<double>{kNull, 0.5, kNull, kNull}));
    row.Clear();
    // Clear keeps the values; Reset sets them back to kNull but leaves the last prepared array
    // alone.
    EXPECT_EQ(row.GetValue(2), 0.5);
    row.Reset();
    EXPECT_EQ(row.GetValue(2), kNull);
    EXPECT_EQ(row.GetRow()[1], 0.5); // the array keeps the last prepared row
}

TEST(BulkOpDblRowDeathTest, TheContractStopsTheProcess)
{
    // Each block breaks a precondition of SetValue: no column count, column 0, a column past the
    // count, or a text in a doubles-only row. The process stops with the failed condition's text.
    EXPECT_DEATH(
        {
            CBulkOpDblRow row;
            row.SetValue(1.0, 1);
        },
        "0 < m_nColumnCount");
    EXPECT_DEATH(
        {
            CBulkOpDblRow row;
            row.SetColumnCount(2);
            row.SetValue(1.0, 0);
        },
        "0 < nColumn");
    EXPECT_DEATH(
        {
            CBulkOpDblRow row;
            row.SetColumnCount(2);
            row.SetValue(1.0, 3);
        },
        "nColumn <= m_nColumnCount");
    EXPECT_DEATH(
        {
            CBulkOpDblRow row;
            row.SetColumnCount(2);
            row.SetValue(L"text", 1);
        },
        "false");
}

TEST_F(BulkTest, FileWritersNumberTheirFilesAndUseTheHostsFiles)
{
    CBulkOpsFileWriter first;
    CBulkOpsFileWriter second;
    CBulkOpsFileWriter third;
    // The pointer skips the nine characters of 'CalcSave_' and reads the number. Writers built one
    // after another take consecutive numbers, and none of them creates a host file yet.
    const int n = std::atoi(first.GetDataFilePath() + 9);
    EXPECT_EQ(first.GetDataFilePath(), "CalcSave_" + std::to_string(n) + ".txt");
    EXPECT_EQ(second.GetDataFilePath(), "CalcSave_" + std::to_string(n + 1) + ".txt");
    EXPECT_EQ(third.GetDataFilePath(), "CalcSave_" + std::to_string(n + 2) + ".txt");
    EXPECT_EQ(host.Calls(slot::TempFileCreate), 0);

    third.Initialize(0);
    third.SetTableName(L"M12_Cycle");
    CBulkOpRow row;
    row.SetColumnCount(2);
    row.SetValue(L"a", 1);
    row.SetValue(2L, 2);
    third.InsertRow(row);
    third.Execute(true);
    // Fields are joined by '|~' and each row ends with CR LF. The final Execute closes the file
    // once and commits it once.
    EXPECT_EQ(host.File(third.GetDataFilePath()), "a|~2\r\n");
    EXPECT_EQ(host.Calls(slot::CloseFile), 1);
    EXPECT_EQ(host.Calls(slot::CommitToDS), 1);
}

// ---- executants ---------------------------------------------------------------------------------

TEST_F(BulkTest, TheInsertExecutantsCommitWithTheirDatabaseCode)
{
    for (EDbType type : {eDbOracle, eDbSQLServer, eDbMySQL}) {
        cppOpenTableForBI(L"M12_Cycle");
        cppInsertDSRow(const_cast<wchar_t*>(L"1|~2|~3|~4"));
        BulkInsertExecutant executant(type);
        // Called as not last, each executant commits the staged batch with its database type and
        // reopens the table. The committed batch is therefore second to last and the newest one is
        // still open.
        EXPECT_EQ(executant.Execute(L"M12_Cycle", nullptr, 10000, {}, L"|~", false), 0);
        EXPECT_EQ(host.Batches()[host.Batches().size() - 2].dbType, type);
        EXPECT_FALSE(host.Batches().back().committed); // reopened for more rows
    }
}

TEST_F(BulkTest, TheMergeStatementsOfEachDatabase)
{
    const std::vector<std::wstring> oneKey = {L"K1", L"V1", L"V2"};
    struct Case {
        EDbType type;
        const wchar_t* temp;
        std::vector<std::wstring> columns;
        int keys;
        std::vector<std::string> sql;
    };
    const std::string index1 = "CREATE INDEX IX_M12P3S4_77 ON M12P3S4_77( K1 )";
    // The first keys columns are the keys and get an index first. SQL Server and MySQL join the
    // two tables and set every column, keys included. Oracle sets only the non-key columns through
    // correlated subqueries and issues nothing when there are none. Period and scenario come from
    // the temporary name, and period 0 drops both conditions.
    const Case cases[] = {
        {eDbSQLServer,
         L"M12P3S4_77",
         oneKey,
         1,
         {index1, "UPDATE A SET A.K1 = B.K1, A.V1 = B.V1, A.V2 = B.V2 FROM M12_AccountCenter  A, "
                  "M12P3S4_77  B WHERE  A.PERIODID = 3 AND A.SCENARIOID = 4 AND A.K1 = B.K1"}},
        {eDbSQLServer,
         L"M12P3S4_77",
         {L"K1", L"K2", L"V1"},
         2,
         {"CREATE INDEX IX_M12P3S4_77 ON M12P3S4_77( K1, K2 )",
          "UPDATE A SET A.K1 = B.K1, A.K2 = B.K2, A.V1 = B.V1 FROM M12_AccountCenter  A, "
          "M12P3S4_77  B WHERE  A.PERIODID = 3 AND A.SCENARIOID = 4 AND A.K1 = B.K1 AND "
          "A.K2 = B.K2"}},
        {eDbSQLServer,
         L"M12P3S4_77",
         {L"K1"},
         1,
         {index1, "UPDATE A SET A.K1 = B.K1 FROM M12_AccountCenter  A, M12P3S4_77  B WHERE  "
                  "A.PERIODID = 3 AND A.SCENARIOID = 4 AND A.K1 = B.K1"}},
        {eDbMySQL,
         L"M12P3S4_77",
         oneKey,
         1,
         {index1, "UPDATE M12_AccountCenter A, M12P3S4_77  B SET A.K1 = B.K1, A.V1 = B.V1, "
                  "A.V2 = B.V2  WHERE  A.PERIODID = 3 AND A.SCENARIOID = 4 AND A.K1 = B.K1"}},
        {eDbMySQL,
         L"M12P3S4_77",
         {L"K1"},
         1,
         {index1, "UPDATE M12_AccountCenter A, M12P3S4_77  B SET A.K1 = B.K1  WHERE  "
                  "A.PERIODID = 3 AND A.SCENARIOID = 4 AND A.K1 = B.K1"}},
        {eDbOracle,
         L"M12P3S4_77",
         oneKey,
         1,
         {index1,
          "UPDATE M12_AccountCenter SET (V1, V2) = (SELECT V1, V2 FROM M12P3S4_77 WHERE "
          "M12_AccountCenter.K1 = M12P3S4_77.K1)  WHERE EXISTS (SELECT 1 FROM M12P3S4_77 "
          "WHERE M12_AccountCenter.K1 = M12P3S4_77.K1)  AND PeriodId = 3 AND ScenarioId = 4"}},
        {eDbOracle,
         L"M12P0S4_77",
         {L"K1", L"K2", L"V1"},
         2,
         {"CREATE INDEX IX_M12P0S4_77 ON M12P0S4_77( K1, K2 )",
          "UPDATE M12_AccountCenter SET (V1) = (SELECT V1 FROM M12P0S4_77 WHERE "
          "M12_AccountCenter.K1 = M12P0S4_77.K1 AND M12_AccountCenter.K2 = M12P0S4_77.K2)  WHERE "
          "EXISTS (SELECT 1 FROM M12P0S4_77 WHERE M12_AccountCenter.K1 = M12P0S4_77.K1 AND "
          "M12_AccountCenter.K2 = M12P0S4_77.K2) "}},
        {eDbOracle, L"M12P3S4_77", {L"K1"}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.empty() ? "oracle without values" : c.sql.back());
        host.ClearRecords();
        BulkUpdateExecutant executant(c.type);
        EXPECT_EQ(executant.Execute(L"M12_AccountCenter", c.temp, c.columns, c.keys), 0);
        EXPECT_EQ(host.Sql(slot::ExecuteSQL), c.sql);
    }

    // The data-set writer merges with the executant of the host's database type.
    host.ClearRecords();
    host.SetDatabaseType(eDbMySQL);
    CBulkOpsDataSetWriter writer;
    // The data-set writer takes the executant of the host's type, MySQL here, so it issues the
    // same statements as the MySQL case with one column.
    writer.ExecuteBulkUpdate(L"M12_AccountCenter", L"M12P3S4_77", {L"K1"}, 1);
    EXPECT_EQ(host.Sql(slot::ExecuteSQL), cases[4].sql);
}

TEST_F(BulkTest, AMergeWithoutKeysOrWithAFailingStatementRaises)
{
    for (EDbType type : {eDbOracle, eDbSQLServer, eDbMySQL}) {
        BulkUpdateExecutant executant(type);
        // A key count of 0 or below raises before any statement is sent.
        for (long keys : {0L, -1L})
            EXPECT_THROW(
                executant.Execute(L"M12_AccountCenter", L"M12P3S4_77", {L"K1", L"V1"}, keys),
                CZELTProcException);
        EXPECT_TRUE(host.Sql().empty());
        // A failing index statement stops the merge before the UPDATE; a negative code fails too.
        host.FailNext(slot::ExecuteSQL, -2);
        // A failing index statement raises before the UPDATE, so only one statement is recorded.
        EXPECT_THROW(executant.Execute(L"M12_AccountCenter", L"M12P3S4_77", {L"K1", L"V1"}, 1),
                     CZELTProcException);
        EXPECT_EQ(host.Sql(slot::ExecuteSQL).size(), 1u);
        host.ClearRecords();
    }
}

TEST(BulkUpdate2, PeriodAndScenarioFromTheTemporaryName)
{
    struct Case {
        const wchar_t* name;
        short period;
        short scenario;
    };
    // The digits after P and S give period and scenario. A name without them sets 0, overwriting
    // the -1 start values, and a missing S gives scenario 0.
    const Case cases[] = {
        {L"M7P1S2_99", 1, 2}, {L"M123P45S6_7", 45, 6}, {L"M12P0S4_77", 0, 4},
        {L"M12_Cycle", 0, 0}, {L"M12P3_7", 3, 0},
    };
    CBulkUpdateMySQL executant;
    for (const Case& c : cases) {
        short period = -1, scenario = -1;
        executant.ExtractPS(c.name, period, scenario);
        EXPECT_EQ(period, c.period) << c.name;
        EXPECT_EQ(scenario, c.scenario) << c.name;
    }
}

} // namespace
