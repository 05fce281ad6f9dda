// The bulk fact writer into the private MariaDB server: a fact table made by the query object,
// rows staged by the database-backed host and loaded in batches of 100000. The table FactDbWrite
// is created here and dropped again.
#include "engine/fact/db/bulk_writer.h"

#include "engine/fact/db/query.h"
#include "testing/db_host.h"
#include "testing/db_rows.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <memory>
#include <string>

namespace {

using orvik::testing::TextRows;
using zeltMSCV2::CFactWriter;
using zeltMSCV2::nullable;

// Lets unique_ptr release writers through the factory's DeleteBulkWriter instead of delete.
struct WriterDeleter {
    void operator()(CFactWriter* w) const { CFactWriter::DeleteBulkWriter(w); }
};
using Writer = std::unique_ptr<CFactWriter, WriterDeleter>;

class FactWriterDbTest : public orvik::test::DbHostTest {
protected:
    FactWriterDbTest()
    {
        // Drops any leftover table first, then creates FactDbWrite with the two stage columns and
        // an attribute column for 3501, which the tests read as Attribute3501.
        Clean();
        zeltMSCV2::CQuery query;
        query.Open(L"", 31, 3, 1);
        query.CreateFactTbl(L"FactDbWrite", {L"Stage1", L"Stage2"}, {3501});
    }
    // Drops the table again so the next test starts from nothing.
    ~FactWriterDbTest() override { Clean(); }

    void Clean() { host.Run("DROP TABLE IF EXISTS FactDbWrite"); }

    // Reads rows as text straight from the database, bypassing the writer.
    TextRows Direct(const std::string& sql) { return orvik::testing::QueryRows(host.Db(), sql); }

    Writer Open()
    {
        Writer w(CFactWriter::CreateBulkWriter(L""));
        EXPECT_EQ(w->Open(L"", L"FactDbWrite"), 0);
        return w;
    }
};

TEST_F(FactWriterDbTest, NullMarkersAndCarriedValuesArriveAsWritten)
{
    Writer w = Open();
    // Lower case "periodid" still resolves, since lookups ignore case.
    const unsigned long period = w->Ordinal(L"periodid");
    const unsigned long scenario = w->Ordinal(L"ScenarioId");
    const unsigned long stage1 = w->Ordinal(L"Stage1");
    const unsigned long stage2 = w->Ordinal(L"Stage2");
    const unsigned long cost = w->Ordinal(L"Cost");
    const unsigned long revenue = w->Ordinal(L"Revenue");
    const unsigned long weight = w->Ordinal(L"Attribute3501");
    // A column the table lacks gives ordinal 0.
    EXPECT_EQ(w->Ordinal(L"TotalDriverQuantity"), 0u);

    w->Reset();
    w->Set(period, short{3});
    w->Set(scenario, short{1});
    w->SetNullable(stage1, nullable<int>(7));
    // LONG_MIN for a long and +infinity for a double are null markers and arrive as NULL.
    w->SetNullable(stage2, nullable<long>(LONG_MIN));
    w->Set(cost, 12.5);
    w->SetNullable(revenue, nullable<double>(std::numeric_limits<double>::infinity()));
    w->Set(weight, 0.25);
    w->Insert(0, false);
    // Stage1 and the weight carry over; the cost is nulled by its status.
    w->SetNullable(stage2, nullable<short>(short{2}));
    EXPECT_TRUE(w->SetStatus(cost, 3));
    w->Set(revenue, 4.0);
    w->Insert(0, false);
    // The final commit flushes the staged rows; the writer is released before reading back.
    EXPECT_EQ(w->CommitBatch(true), 0);
    w.reset();

    // ORDER BY Revenue puts the first row, whose Revenue is NULL, first in MariaDB; OutputQuantity
    // is never set and stays NULL.
    EXPECT_EQ(Direct("SELECT PeriodId, ScenarioId, Stage1, Stage2, Cost, Revenue, Attribute3501, "
                     "OutputQuantity FROM FactDbWrite ORDER BY Revenue"),
              (TextRows{{"3", "1", "7", "NULL", "12.5", "NULL", "0.25", "NULL"},
                        {"3", "1", "7", "2", "NULL", "4", "0.25", "NULL"}}));
}

TEST_F(FactWriterDbTest, QuarterOfAMillionRowsLandInBatchesAndReadBackIntact)
{
    constexpr long kRows = 250000;
    Writer w = Open();
    const unsigned long period = w->Ordinal(L"PeriodId");
    const unsigned long scenario = w->Ordinal(L"ScenarioId");
    const unsigned long stage1 = w->Ordinal(L"Stage1");
    const unsigned long stage2 = w->Ordinal(L"Stage2");
    const unsigned long cost = w->Ordinal(L"Cost");
    w->Set(period, short{3});
    w->Set(scenario, short{1});
    for (long i = 0; i < kRows; ++i) {
        w->Set(stage1, i);
        // Every tenth row has no second stage.
        w->SetNullable(stage2, i % 10 == 0 ? nullable<long>() : nullable<long>(i % 7));
        w->Set(cost, static_cast<double>(i) * 0.5);
        ASSERT_EQ(w->Insert(0, false), 0);
        if (i + 1 == 100000) {
            // The 100000th row has committed its batch.
            EXPECT_EQ(Direct("SELECT COUNT(*) FROM FactDbWrite"), (TextRows{{"100000"}}));
        }
    }
    EXPECT_EQ(w->CommitBatch(true), 0);
    w.reset();

    // 250000 rows are two full batches of 100000 and a final 50000, the last flagged as such.
    ASSERT_EQ(host.StagedInserts().size(), 3u);
    EXPECT_EQ(host.StagedInserts()[0].rows, 100000u);
    EXPECT_EQ(host.StagedInserts()[1].rows, 100000u);
    EXPECT_EQ(host.StagedInserts()[2].rows, 50000u);
    EXPECT_TRUE(host.StagedInserts()[2].last);
    // SUM(Stage1) = 249999 x 250000 / 2 = 31249875000, SUM(Cost) is half that, and COUNT(Stage2) =
    // 250000 - 25000 nulled rows = 225000.
    EXPECT_EQ(Direct("SELECT COUNT(*), COUNT(DISTINCT Stage1), MIN(Stage1), MAX(Stage1), SUM(Stage1), "
                     "COUNT(Stage2), SUM(Stage2), SUM(Cost), MIN(PeriodId), MAX(ScenarioId) FROM FactDbWrite"),
              (TextRows{{"250000", "250000", "0", "249999", "31249875000", "225000", "674995", "15624937500", "3",
                         "1"}}));
    // Rows with a NULL Stage2 make the comparison NULL and are not counted, so only real
    // mismatches count.
    EXPECT_EQ(Direct("SELECT COUNT(*) FROM FactDbWrite WHERE Cost <> Stage1 * 0.5 OR Stage2 <> MOD(Stage1, 7)"),
              (TextRows{{"0"}}));
}

} // namespace
