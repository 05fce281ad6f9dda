// The procedure's database path through its callback table on MariaDB: statements passed
// through, views read into row records, the schema slot, the one open view, failures as
// positive codes with the driver's text, and logins.
#include "proc/pass_through.h"
#include "proc/tests/proc_db_fixture.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>

namespace proc {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string Name(const DBContext* ctx, int c) { return ctx->columns[c].name; }
int64_t Offset(const DBContext* ctx, int c) { return ctx->columns[c].offset; }
std::string Text(const DBContext* ctx, int c) { return TextOf(ctx, c); }

class PassThrough : public ProcDbTest {
protected:
    void SetUp() override
    {
        ProcDbTest::SetUp();
        Direct("DROP TABLE IF EXISTS T_Proc");
        Direct("CREATE TABLE T_Proc (Id INT, Seven VARCHAR(20), Eight VARCHAR(20), Empty VARCHAR(20), "
               "Amount DOUBLE, Born DATE)");
    }
    void TearDown() override
    {
        ProcDbTest::TearDown();
        Direct("DROP TABLE IF EXISTS T_Proc");
    }
};

TEST_F(PassThrough, StatementsRunVerbatimAndRejectionsKeepTheDriversText)
{
    EXPECT_EQ(t.ExecuteSQL("INSERT INTO T_Proc (Id, Seven) VALUES (1, 'it''s; ) by odbc;\nend')"), 0);
    EXPECT_EQ(Rows("SELECT Seven FROM T_Proc"), (orvik::testing::TextRows{{"it's; ) by odbc;\nend"}}));

    const int code = t.ExecuteSQL("DELETE FROM No_Such_Table");
    EXPECT_EQ(code, ORVIK_RC_DB_REJECTED);
    const BRIXErrInfo info = ErrorInfo(code);
    EXPECT_EQ(info.kind, 3262);
    EXPECT_EQ(info.source, 1);
    EXPECT_THAT(std::string(info.text), HasSubstr("[42S02]"));
    EXPECT_THAT(std::string(info.text), HasSubstr("no_such_table"));
}

TEST_F(PassThrough, RowRecordsLayValuesOutInRoundedSlots)
{
    Direct("INSERT INTO T_Proc VALUES (1, 'abcdefg', 'abcdefgh', '', NULL, '2024-03-01'), "
           "(2, 'x', 'y  ', NULL, 2.5, NULL)");
    DBContext* ctx = nullptr;
    ASSERT_EQ(t.Open("SELECT Id, Seven, Eight, Empty, Amount, Born, Id FROM T_Proc ORDER BY Id", &ctx), 0);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(ctx->columnCount, 7);
    ASSERT_NE(ctx->row, nullptr);
    // Duplicate names stay two columns, by position.
    EXPECT_EQ(Name(ctx, 0), "Id");
    EXPECT_EQ(Name(ctx, 6), "Id");
    EXPECT_EQ(ctx->columns[1].type, BRIDGE_COLUMN_CHARACTER);
    EXPECT_EQ(ctx->columns[4].type, BRIDGE_COLUMN_NUMERIC);
    // 7 characters take 8 bytes, 8 take 16, an empty text 8; a date is ISO text.
    EXPECT_EQ(Offset(ctx, 1), 8);
    EXPECT_EQ(Offset(ctx, 2), 16);
    EXPECT_EQ(Offset(ctx, 3), 32);
    EXPECT_EQ(Offset(ctx, 4), 40);
    EXPECT_EQ(Offset(ctx, 5), 48);
    EXPECT_EQ(Offset(ctx, 6), 64);
    EXPECT_EQ(Text(ctx, 2), "abcdefgh");
    EXPECT_EQ(ctx->columns[3].length, 0);
    EXPECT_EQ(NumberOf(ctx, 4), BRIDGE_NULL_MEASURE);
    EXPECT_EQ(Text(ctx, 5), "2024-03-01");
    EXPECT_EQ(NumberOf(ctx, 6), 1);

    ASSERT_EQ(t.MoveNext(&ctx), 0);
    EXPECT_EQ(Text(ctx, 2), "y"); // trailing blanks go
    EXPECT_EQ(Text(ctx, 3), "");  // NULL text
    EXPECT_EQ(NumberOf(ctx, 4), 2.5);
    // The end: a record with descriptors and no row, also when read again; slot 2 says 2049.
    ASSERT_EQ(t.MoveNext(&ctx), 0);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->row, nullptr);
    EXPECT_EQ(ctx->columnCount, 7);
    EXPECT_EQ(t.MoveNext(&ctx), 0);
    EXPECT_EQ(ctx->row, nullptr);
    EXPECT_EQ(t.MoveFirst(&ctx), BRIDGE_END_OF_DATA);
    EXPECT_EQ(t.CloseContext(&ctx), 0);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(LiveRowRecords(), 0);
    EXPECT_EQ(host.WorkLibrary().OpenHandles(), 0u);
}

TEST_F(PassThrough, LongTextsComeWhole)
{
    const std::string longText(5000, 'x');
    Direct("INSERT INTO T_Proc (Id) VALUES (1)");
    DBContext* ctx = nullptr;
    ASSERT_EQ(t.Open(("SELECT '" + longText + "' AS Long1, Id FROM T_Proc").c_str(), &ctx), 0);
    EXPECT_EQ(Text(ctx, 0), longText);
    EXPECT_EQ(NumberOf(ctx, 1), 1);
    t.CloseContext(&ctx);
}

TEST_F(PassThrough, TheSchemaSlotDescribesWithoutRunningTheQuery)
{
    // A query that marks a session variable when it runs, over a cross product.
    ASSERT_EQ(t.ExecuteSQL("SET @ran = NULL"), 0);
    DBContext* ctx = nullptr;
    ASSERT_EQ(t.GetTableSchema("SELECT @ran := 1 AS Marker, a.Name FROM M12_AccountCenter a, "
                               "M12_AccountCenter b, M12_CostElement c",
                               &ctx),
              0);
    ASSERT_EQ(ctx->columnCount, 2);
    EXPECT_EQ(ctx->row, nullptr);
    EXPECT_EQ(Name(ctx, 1), "Name");
    EXPECT_EQ(ctx->columns[1].type, BRIDGE_COLUMN_CHARACTER);
    EXPECT_EQ(Offset(ctx, 1), 0);
    t.CloseContext(&ctx);
    ASSERT_EQ(t.Open("SELECT @ran IS NULL AS NotRun", &ctx), 0);
    EXPECT_EQ(NumberOf(ctx, 0), 1);
    // Reading the same query runs it.
    ASSERT_EQ(t.Open("SELECT @ran := 1 AS Marker FROM M12_Dimension", &ctx), 0);
    ASSERT_EQ(t.Open("SELECT @ran IS NULL AS NotRun", &ctx), 0);
    EXPECT_EQ(NumberOf(ctx, 0), 0);
    t.CloseContext(&ctx);
}

TEST_F(PassThrough, OneViewIsOpenAtATime)
{
    Direct("INSERT INTO T_Proc (Id) VALUES (1), (2)");
    DBContext* first = nullptr;
    DBContext* second = nullptr;
    ASSERT_EQ(t.Open("SELECT Id FROM T_Proc ORDER BY Id", &first), 0);
    ASSERT_EQ(t.Open("SELECT Id FROM T_Proc ORDER BY Id DESC", &second), 0);
    EXPECT_EQ(host.WorkLibrary().OpenHandles(), 1u);
    EXPECT_EQ(NumberOf(second, 0), 2);
    // Slot 1 ends the open view whichever record it frees.
    EXPECT_EQ(t.CloseContext(&first), 0);
    EXPECT_EQ(host.WorkLibrary().OpenHandles(), 0u);
    EXPECT_EQ(t.MoveNext(&second), 0);
    EXPECT_EQ(second->row, nullptr);
    t.CloseContext(&second);
    EXPECT_EQ(LiveRowRecords(), 0);
}

TEST_F(PassThrough, DatabaseFailuresArePositiveCodesAtOpenAndRead)
{
    DBContext* ctx = nullptr;
    // Prepared when the view opens: a faulty query fails at slot 0.
    int code = t.Open("SELECT NoSuchColumn FROM M12_Dimension", &ctx);
    EXPECT_EQ(code, ORVIK_RC_DB_REJECTED);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_THAT(std::string(ErrorInfo(code).text), HasSubstr("NoSuchColumn"));
    EXPECT_TRUE(Logged("open input dataset error"));
    // A query the server only refuses while running it fails at the first read, not as the end.
    code = t.Open("SELECT (SELECT Id FROM M12_AccountCenter) AS One", &ctx);
    EXPECT_GT(code, 0);
    EXPECT_NE(code, BRIDGE_END_OF_DATA);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_THAT(std::string(ErrorInfo(code).text), HasSubstr("more than 1 row"));
    t.CloseContext(&ctx);
    EXPECT_EQ(host.WorkLibrary().OpenHandles(), 0u);
}

TEST_F(PassThrough, StatementsRunWhileAViewIsBeingRead)
{
    // A view longer than one fetch block stays whole while statements run on its connection.
    Direct("INSERT INTO T_Proc (Id) VALUES (1), (2), (3)");
    DBContext* ctx = nullptr;
    ASSERT_EQ(t.Open("SELECT a.Id FROM T_Proc a, M12_AccountCenter b, M12_AccountCenter c, M12_AccountCenter d",
                     &ctx),
              0);
    EXPECT_EQ(t.ExecuteSQL("UPDATE T_Proc SET Amount = Id"), 0);
    double sum = 0;
    int rows = 0;
    for (; ctx->row; ++rows) {
        sum += NumberOf(ctx, 0);
        ASSERT_EQ(t.MoveNext(&ctx), 0);
    }
    EXPECT_EQ(rows, 3 * 7 * 7 * 7);
    EXPECT_EQ(sum, 6 * 7 * 7 * 7);
    t.CloseContext(&ctx);
    EXPECT_EQ(Rows("SELECT SUM(Amount) FROM T_Proc"), (orvik::testing::TextRows{{"6"}}));
}

TEST_F(PassThrough, ALostConnectionLeavesTheCacheAndItsViewFailsAsARead)
{
    Direct("INSERT INTO T_Proc (Id) VALUES (1), (2)");
    DBContext* ctx = nullptr;
    ASSERT_EQ(t.Open("SELECT CONNECTION_ID() AS Id", &ctx), 0);
    const std::string victim = std::to_string(static_cast<long long>(NumberOf(ctx, 0)));
    ASSERT_EQ(t.Open("SELECT Id FROM T_Proc ORDER BY Id", &ctx), 0);
    Direct("KILL CONNECTION " + victim);

    // The statement that meets the loss fails and is not repeated; the next call reconnects.
    const int code = t.ExecuteSQL("INSERT INTO T_Proc (Id) VALUES (3)");
    EXPECT_EQ(code, ORVIK_RC_DB_UNREACHABLE);
    EXPECT_THAT(std::string(ErrorInfo(code).text), HasSubstr("Server has gone away"));
    EXPECT_EQ(t.ExecuteSQL("INSERT INTO T_Proc (Id) VALUES (4)"), 0);
    EXPECT_EQ(Rows("SELECT Id FROM T_Proc ORDER BY Id"), (orvik::testing::TextRows{{"1"}, {"2"}, {"4"}}));
    // The view on the lost connection is gone: reading it fails, it does not end quietly.
    EXPECT_EQ(host.WorkLibrary().OpenHandles(), 0u);
    const int read = t.MoveNext(&ctx);
    EXPECT_GT(read, 0);
    EXPECT_NE(read, BRIDGE_END_OF_DATA);
    EXPECT_EQ(ctx, nullptr);
    t.CloseContext(&ctx);
}

TEST_F(PassThrough, LoginsWithPasswordsAndUnreachableServers)
{
    const orvik::testing::DatabaseSettings& db = Settings();
    ASSERT_FALSE(db.loginPassword.empty());
    session->SetLogin(db.loginDsn, db.loginUser, db.loginPassword);
    EXPECT_EQ(t.ExecuteSQL("INSERT INTO T_Proc (Id) VALUES (7)"), 0);
    EXPECT_EQ(Rows("SELECT Id FROM T_Proc"), (orvik::testing::TextRows{{"7"}}));
    EXPECT_EQ(CheckDatabaseConnection(), 1);

    const std::string marker = "Wrong-Pw-Marker";
    session->SetLogin(db.loginDsn, db.loginUser, marker);
    int code = t.ExecuteSQL("INSERT INTO T_Proc (Id) VALUES (8)");
    EXPECT_EQ(code, ORVIK_RC_DB_UNREACHABLE);
    std::string text = ErrorInfo(code).text;
    EXPECT_THAT(text, HasSubstr("Access denied"));
    EXPECT_THAT(text, Not(HasSubstr(marker)));
    DBContext* ctx = nullptr;
    EXPECT_EQ(t.Open("SELECT 1", &ctx), ORVIK_RC_DB_UNREACHABLE);
    EXPECT_EQ(CheckDatabaseConnection(), 0);

    session->SetLogin(db.stoppedDsn, db.loginUser, marker);
    code = t.ExecuteSQL("SELECT 1");
    EXPECT_EQ(code, ORVIK_RC_DB_UNREACHABLE);
    text = ErrorInfo(code).text;
    EXPECT_THAT(text, HasSubstr("Can't connect"));
    EXPECT_THAT(text, Not(HasSubstr(marker)));
    EXPECT_THAT(LogText(), Not(HasSubstr(marker)));
}

} // namespace
} // namespace proc
