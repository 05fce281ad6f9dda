// The bulk fact writers over the fake host: the front per database type, the row and its
// carried values, the null markers, the batches of 100000 rows and the final commit.
#include "engine/fact/db/bulk_writer.h"

#include "engine/db/string_stream.h"
#include "engine/foundation/exceptions.h"
#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using orvik::test::BulkBatch;
using orvik::test::Cell;
using orvik::test::Num;
using orvik::test::ResultSet;
using zeltMSCV2::CFactWriter;
using zeltMSCV2::nullable;
namespace slot = orvik::test::slot;
using Row = std::vector<Cell>;

// Lets unique_ptr release writers through the factory's DeleteBulkWriter instead of delete.
struct WriterDeleter {
    void operator()(CFactWriter* w) const { CFactWriter::DeleteBulkWriter(w); }
};
using Writer = std::unique_ptr<CFactWriter, WriterDeleter>;

class FactWriterTest : public orvik::test::FakeHostTest {
protected:
    // A table of the fake host with numeric columns of these names.
    void DefineTable(const std::string& name, const std::vector<std::string>& columns)
    {
        std::vector<orvik::test::Column> numeric;
        for (const std::string& c : columns)
            numeric.push_back(Num(c));
        // Both a scripted answer to SELECT * and a table definition, each with the same numeric
        // columns.
        host.Script("SELECT * FROM " + name, ResultSet(numeric));
        host.DefineTable(name, numeric);
    }

    Writer Open(const wchar_t* table, int db = 5)
    {
        // The type is set before CreateBulkWriter, because the factory picks the writer by the
        // host's database type.
        host.SetDatabaseType(db);
        Writer w(CFactWriter::CreateBulkWriter(L"ignored"));
        EXPECT_EQ(w->Open(L"ignored", table), 0);
        return w;
    }

    // Row counts of the staged batches in the order the host received them.
    std::vector<size_t> BatchSizes() const
    {
        std::vector<size_t> sizes;
        for (const BulkBatch& batch : host.Batches())
            sizes.push_back(batch.rows.size());
        return sizes;
    }

    // The cell the fake host records for a NULL.
    static Cell Null() { return Cell::Missing(); }
};

TEST_F(FactWriterTest, TheFactoryMakesTheInserterOfTheHostsDatabaseType)
{
    DefineTable("Facts", {"PeriodId"});
    for (const int db : {1, 2, 5}) {
        Writer w = Open(L"Facts", db);
        EXPECT_EQ(w->DbType(), db);
        // With nothing inserted, no cancel check is due and the final commit still returns 0.
        EXPECT_FALSE(w->IsTimeToCheckForOpCancels());
        EXPECT_EQ(w->CommitBatch(true), 0);
    }
    // Deleting a null writer must be harmless.
    CFactWriter::DeleteBulkWriter(nullptr);
}

TEST_F(FactWriterTest, AnotherDatabaseTypeGetsAnInertWriterThatCannotOpen)
{
    DefineTable("Facts", {"PeriodId"});
    // Type 3 gets a writer on which every call fails, returns zero or false, and sends nothing to
    // the host.
    host.SetDatabaseType(3);
    Writer w(CFactWriter::CreateBulkWriter(L""));
    EXPECT_LT(w->Open(L"", L"Facts"), 0);
    EXPECT_EQ(w->Open(L"Facts"), zeltMSCV2::kWriterFailed);
    EXPECT_EQ(w->DbType(), 0);
    EXPECT_EQ(w->Ordinal(L"PeriodId"), 0u);
    w->Set(1, 2.0);
    w->SetNull(1);
    EXPECT_FALSE(w->SetStatus(1, 3));
    EXPECT_FALSE(w->IsNull(1));
    EXPECT_EQ(w->GetDouble(1), 0.0);
    EXPECT_LT(w->Insert(0, false), 0);
    EXPECT_LT(w->CommitBatch(true), 0);
    EXPECT_LT(w->CloseRowset(), 0);
    w.reset();
    EXPECT_TRUE(host.Sql().empty());
    EXPECT_TRUE(host.Batches().empty());
}

TEST_F(FactWriterTest, ColumnsAreFoundByNameInAnyCase)
{
    DefineTable("Facts", {"PeriodId", "ScenarioId", "Cost"});
    Writer w = Open(L"Facts");
    // Ordinals are 1-based in column order; 0 means absent, and writes to 0 are dropped.
    EXPECT_EQ(w->Ordinal(L"PeriodId"), 1u);
    EXPECT_EQ(w->Ordinal(L"SCENARIOID"), 2u);
    EXPECT_EQ(w->Ordinal(L"cost"), 3u);
    EXPECT_EQ(w->Ordinal(L"Revenue"), 0u);
    // An absent column takes nothing.
    w->Set(w->Ordinal(L"Revenue"), 5.0);
    w->SetNull(0);
    w->SetNullable(0, nullable<double>(1.0));
    EXPECT_FALSE(w->SetStatus(0, 3));
    w->Set(3, 7.5);
    EXPECT_EQ(w->Insert(0, false), 0);
    EXPECT_EQ(w->CommitBatch(true), 0);
    ASSERT_EQ(host.Batches().size(), 1u);
    // PeriodId and ScenarioId were never set and go out as NULL beside Cost 7.5.
    EXPECT_EQ(host.Batches()[0].rows, (std::vector<Row>{{Null(), Null(), 7.5}}));
    EXPECT_EQ(host.Batches()[0].table, "Facts");
}

TEST_F(FactWriterTest, ValuesCarryOverUntilTheyAreSetNulledOrReset)
{
    DefineTable("Facts", {"A", "B", "C", "D"});
    Writer w = Open(L"Facts");
    w->Set(1, short{1});
    w->Set(2, 2);
    w->Set(3, 3L);
    w->Set(4, 4.5);
    w->Insert(0, false);
    w->Set(1, short{10}); // A changes, the rest carry over
    w->Insert(0, false);
    w->SetNull(2);
    EXPECT_TRUE(w->SetStatus(3, 3)); // status 3: null
    EXPECT_FALSE(w->SetStatus(4, 2)); // other statuses change nothing
    w->Insert(0, false);
    // Reset nulls every column, so only D is set in the last row.
    w->Reset();
    w->Set(4, -1.0);
    w->Insert(0, false);
    w->CommitBatch(true);
    ASSERT_EQ(host.Batches().size(), 1u);
    EXPECT_EQ(host.Batches()[0].rows, (std::vector<Row>{{1, 2, 3, 4.5},
                                                         {10, 2, 3, 4.5},
                                                         {10, Null(), Null(), 4.5},
                                                         {Null(), Null(), Null(), -1.0}}));
}

TEST_F(FactWriterTest, NullMarkersAreWrittenAsNull)
{
    DefineTable("Facts", {"S", "I", "L", "D"});
    Writer w = Open(L"Facts");
    // SHRT_MIN, INT_MIN, LONG_MIN and +infinity are null markers; the second row shows their
    // neighbours -32767, INT_MIN + 1 and -infinity written unchanged.
    w->SetNullable(1, nullable<short>(SHRT_MIN));
    w->SetNullable(2, nullable<int>(INT_MIN));
    w->SetNullable(3, nullable<long>(LONG_MIN));
    w->SetNullable(4, nullable<double>(std::numeric_limits<double>::infinity()));
    w->Insert(0, false);
    w->SetNullable(1, nullable<short>(short{-32767}));
    w->SetNullable(2, nullable<int>(INT_MIN + 1));
    w->SetNullable(3, nullable<long>(-5L));
    w->SetNullable(4, nullable<double>(-std::numeric_limits<double>::infinity()));
    w->Insert(0, false);
    // An empty nullable also gives NULL while the other columns carry over.
    w->SetNullable(1, nullable<short>());
    w->Insert(0, false);
    w->CommitBatch(true);
    const double minusInf = -std::numeric_limits<double>::infinity();
    EXPECT_EQ(host.Batches()[0].rows, (std::vector<Row>{{Null(), Null(), Null(), Null()},
                                                         {-32767, INT_MIN + 1, -5, minusInf},
                                                         {Null(), INT_MIN + 1, -5, minusInf}}));
}

TEST_F(FactWriterTest, TheHundredThousandthInsertCommitsTheBatch)
{
    struct Case {
        unsigned long rows;
        std::vector<size_t> batches; // rows of each staging batch
        int commits;                 // slot 41: a commit of staged rows
        int closes;                  // slot 45: a final commit with nothing staged
    };
    // The 100000th insert commits its batch: 100000 rows give one commit and then a close of an
    // empty batch, 100001 give two commits, 99999 one commit at the end, and 0 rows only a close
    // of an empty batch.
    const Case cases[] = {
        {0, {0}, 0, 1},
        {99999, {99999}, 1, 0},
        {100000, {100000, 0}, 1, 1},
        {100001, {100000, 1}, 2, 0},
    };
    DefineTable("Facts", {"Id"});
    for (const Case& c : cases) {
        host.ClearRecords();
        // Batches recorded before this case are cut off, so only this case's batches are compared.
        const size_t before = host.Batches().size();
        Writer w = Open(L"Facts");
        for (unsigned long i = 0; i < c.rows; ++i) {
            w->Set(1, static_cast<double>(i));
            ASSERT_EQ(w->Insert(0, false), 0);
        }
        EXPECT_EQ(w->CommitBatch(true), 0);
        std::vector<size_t> sizes = BatchSizes();
        // The count is cast for iterator arithmetic.
        sizes.erase(sizes.begin(), sizes.begin() + static_cast<long>(before));
        EXPECT_EQ(sizes, c.batches) << c.rows;
        EXPECT_EQ(host.Calls(slot::CommitToDS), c.commits) << c.rows;
        EXPECT_EQ(host.Calls(slot::CloseDataSet), c.closes) << c.rows;
    }
}

TEST_F(FactWriterTest, OpeningRefusesANameThatIsNoIdentifierAndPassesHostFailuresOn)
{
    DefineTable("Facts", {"Id"});
    host.SetDatabaseType(5);
    Writer w(CFactWriter::CreateBulkWriter(L""));
    try {
        // A name with a semicolon and spaces is refused with kSqlInvalidName before any SQL
        // reaches the host.
        w->Open(L"Facts; DROP TABLE Facts");
        ADD_FAILURE() << "opened a name that is no identifier";
    } catch (const CZELTProcException& e) {
        EXPECT_EQ(e.Error(), kSqlInvalidName);
    }
    EXPECT_TRUE(host.Sql().empty());
    // The next OpenTableForBI fails with 12, and Open passes that on as a CZELTProcException.
    host.FailNext(slot::OpenTableForBI, 12);
    EXPECT_THROW(w->Open(L"Facts"), CZELTProcException);
}

} // namespace
