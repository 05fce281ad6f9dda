// The id allocator against scripted NextNumber rows: blocks of 1000, statements only at block
// changes, the last row winning, and the refusals.
#include "engine/db/take_a_number.h"
#include "engine/foundation/exceptions.h"
#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvik::test::Cell;
using orvik::test::Num;
using orvik::test::ResultSet;
namespace slot = orvik::test::slot;

// The exact read text the fake host answers for model 12 and group 'ItemId'. Scripted rows match
// on this text.
const char kRead[] = "SELECT NextNumber FROM M12_TakeANumber WHERE PropertyGroupName= 'ItemId'";

// Builds the reservation text; for example, Reserve(6000) gives "UPDATE M12_TakeANumber SET
// NextNumber = 6000 WHERE PropertyGroupName= 'ItemId'".
std::string Reserve(long blockEnd, long model = 12)
{
    return "UPDATE M" + std::to_string(model) + "_TakeANumber SET NextNumber = " +
           std::to_string(blockEnd) + " WHERE PropertyGroupName= 'ItemId'";
}

class TakeANumberTest : public orvik::test::FakeHostTest {
protected:
    // The allocator's block is static state shared by every instance. It is reset on both ends so
    // no test inherits another's block.
    TakeANumberTest() { cTakeANumber::Reset(); }
    ~TakeANumberTest() override { cTakeANumber::Reset(); }

    // Each value becomes one NextNumber row answering kRead. Cell::Missing stands for a NULL.
    void ScriptNext(std::vector<Cell> values)
    {
        ResultSet rows({Num("NextNumber")});
        for (const Cell& value : values)
            rows.Row({value});
        host.Script(kRead, rows);
    }

    long Next(long model = 12) { return allocator.GetANumber(model, L"ItemId"); }

    cTakeANumber allocator;
};

TEST_F(TakeANumberTest, BlocksOfThousandReservedBeforeTheirFirstId)
{
    // The first id reads 5000 and writes the block end 6000 before returning 5000. Ids 5001 to
    // 5999 then come from memory with no SQL.
    ScriptNext({5000});
    EXPECT_EQ(Next(), 5000);
    EXPECT_EQ(host.Sql(), (std::vector<std::string>{kRead, Reserve(6000)}));
    host.ClearRecords();
    for (long expected = 5001; expected <= 5999; ++expected)
        ASSERT_EQ(Next(), expected);
    EXPECT_TRUE(host.Sql().empty());
    // The next block follows from the block end in memory, not from the table.
    EXPECT_EQ(Next(), 6000);
    EXPECT_EQ(host.Sql(), (std::vector<std::string>{Reserve(7000)}));
}

TEST_F(TakeANumberTest, LoadingTwiceRunsOneReadAndOneReservation)
{
    ScriptNext({5000});
    // The second load finds the block already loaded, so only one read and one reservation run.
    // GetANumber then uses that block without further SQL.
    cTakeANumber::LoadCurrentNo(12, L"ItemId");
    cTakeANumber::LoadCurrentNo(12, L"ItemId");
    EXPECT_EQ(host.Sql().size(), 2u);
    EXPECT_EQ(Next(), 5000);
    EXPECT_EQ(host.Sql().size(), 2u);
}

TEST_F(TakeANumberTest, TheLastRowWinsAndIdsAreWholeSixtyFourBitNumbers)
{
    // Only the last row counts. 5000000000 exceeds 32 bits, and the block end 5000001000 is
    // written whole.
    ScriptNext({5000, 5000000000L});
    EXPECT_EQ(Next(), 5000000000L);
    EXPECT_EQ(host.Sql(), (std::vector<std::string>{kRead, Reserve(5000001000L)}));
}

TEST_F(TakeANumberTest, AnotherModelContinuesTheBlockAndReservesInItsOwnTable)
{
    // The block is not kept per model: model 13 continues at 5001. At the block change the
    // reservation goes to M13_TakeANumber.
    ScriptNext({5000});
    EXPECT_EQ(Next(), 5000);
    host.ClearRecords();
    for (long expected = 5001; expected <= 5999; ++expected)
        ASSERT_EQ(Next(13), expected);
    EXPECT_TRUE(host.Sql().empty());
    EXPECT_EQ(Next(13), 6000);
    EXPECT_EQ(host.Sql(), (std::vector<std::string>{Reserve(7000, 13)}));
}

TEST_F(TakeANumberTest, AGroupWithoutANumberIsRefusedAndReadAgainNextTime)
{
    struct Case {
        const char* name;
        std::vector<Cell> rows;
    };
    const Case cases[] = {
        {"no row", {}},
        {"NULL", {Cell::Missing()}},
        {"NULL in the last row", {7000, Cell::Missing()}},
    };
    // Each case starts from a reset allocator. The error must name the group and table, and no
    // reservation may follow the failed read.
    for (const Case& c : cases) {
        cTakeANumber::Reset();
        host.ClearRecords();
        ScriptNext(c.rows);
        try {
            Next();
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const CZELTProcException& e) {
            const std::wstring text = e.Description();
            EXPECT_NE(text.find(L"'ItemId'"), std::wstring::npos) << c.name;
            EXPECT_NE(text.find(L"M12_TakeANumber"), std::wstring::npos) << c.name;
        }
        EXPECT_EQ(host.Sql(), (std::vector<std::string>{kRead})) << c.name;
    }
    // Once the row is there, the table is read again.
    host.ClearRecords();
    ScriptNext({5000});
    EXPECT_EQ(Next(), 5000);
    EXPECT_EQ(host.Sql(), (std::vector<std::string>{kRead, Reserve(6000)}));
}

TEST_F(TakeANumberTest, AFailedReservationHandsOutNothingOfItsBlock)
{
    ScriptNext({5000});
    // The reservation UPDATE fails. The block is dropped, so the next call reads the table again
    // and hands out 5000.
    host.FailNext(slot::ExecuteSQL, 77);
    EXPECT_THROW(Next(), CZELTProcException);
    // First use failed: the table is read again.
    EXPECT_EQ(Next(), 5000);
    for (long expected = 5001; expected <= 5999; ++expected)
        ASSERT_EQ(Next(), expected);

    host.ClearRecords();
    // At a later block change the failed reservation is simply retried, with no new read. Both
    // attempts appear as Reserve(7000).
    host.FailNext(slot::ExecuteSQL, 77);
    EXPECT_THROW(Next(), CZELTProcException);
    // A later block is reserved again before its first id goes out.
    EXPECT_EQ(Next(), 6000);
    EXPECT_EQ(host.Sql(), (std::vector<std::string>{Reserve(7000), Reserve(7000)}));
}

TEST_F(TakeANumberTest, TheGroupNameHasItsQuotesDoubled)
{
    // The group name is quoted with its apostrophe doubled. A read of 10 gives the block end 10 +
    // 1000 = 1010.
    host.Script("SELECT NextNumber FROM M12_TakeANumber WHERE PropertyGroupName= 'It''s'",
                ResultSet({Num("NextNumber")}).Row({10}));
    EXPECT_EQ(allocator.GetANumber(12, L"It's"), 10);
    EXPECT_EQ(host.Sql().back(),
              "UPDATE M12_TakeANumber SET NextNumber = 1010 WHERE PropertyGroupName= 'It''s'");
}

} // namespace
