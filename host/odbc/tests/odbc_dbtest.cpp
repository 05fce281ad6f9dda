// The ODBC access layer against the private MariaDB server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host/odbc/connection.h"
#include "host/odbc/fault_switch.h"
#include "testing/db_rows.h"
#include "testing/db_settings.h"
#include "testing/paused_server.h"
#include "testing/test_switches.h"

namespace orvik::odbc {
namespace {

// Each test owns a fresh ConnectionCache, and Db() reaches the model database through it.
// Connections that a test opens by Db() therefore sit in that test's cache_, apart from the
// separate caches that some tests build to use other time-out settings.
class OdbcDbTest : public ::testing::Test {
protected:
    Connection& Db() { return orvik::testing::ModelDatabase(cache_); }

    // ASSERT_TRUE inside this helper returns only from the helper, so a failed statement is
    // reported but the calling test goes on with its next line.
    void Run(const std::string& sql) {
        Status status = Db().Execute(sql);
        ASSERT_TRUE(status.ok()) << sql << "\n" << status.Text();
    }

    orvik::testing::TextRows Rows(const std::string& sql) { return orvik::testing::QueryRows(Db(), sql); }

    // Gives "<no row>" instead of indexing into an empty result or an empty first row, so a
    // missing row shows up as a readable mismatch in EXPECT_EQ rather than as an out-of-range
    // access.
    std::string Scalar(const std::string& sql) {
        auto rows = Rows(sql);
        return rows.empty() || rows[0].empty() ? "<no row>" : rows[0][0];
    }

    ConnectionCache cache_;
};

// With NO_BACKSLASH_ESCAPES the C++ literal 'a\\b' reaches the server as 'a\b', three characters,
// and comes back unchanged; a quote inside a literal is written doubled, so 'it''s' reads as it's.
TEST_F(OdbcDbTest, SessionTreatsBackslashAsAnOrdinaryCharacter) {
    EXPECT_EQ(Db().Kind(), kMySql) << Db().DbmsName();
    EXPECT_NE(Scalar("SELECT @@SESSION.sql_mode").find("NO_BACKSLASH_ESCAPES"), std::string::npos);
    EXPECT_EQ(Scalar("SELECT 'a\\b'"), "a\\b");
    EXPECT_EQ(Scalar("SELECT 'it''s'"), "it's");
    // A literal that ends in a backslash ends at its quote, also for the driver's own
    // reading of the text: the question mark after it is no parameter.
    EXPECT_EQ(Rows("SELECT 'c:\\', '?', '{fn x}'"),
              (orvik::testing::TextRows{{"c:\\", "?", "{fn x}"}}));
    Run("CREATE TEMPORARY TABLE t_esc (v VARCHAR(20))");
    Run("INSERT INTO t_esc VALUES ('c:\\dir\\'), ('\\''')");
    EXPECT_EQ(Rows("SELECT v, LENGTH(v) FROM t_esc ORDER BY LENGTH(v)"),
              (std::vector<std::vector<std::string>>{{"\\'", "2"}, {"c:\\dir\\", "7"}}));
}

TEST_F(OdbcDbTest, ConnectionsAreCachedByDataSourceAndLogin) {
    const std::string& dsn = orvik::testing::Database().dsn;
    Connection* first = nullptr;
    Connection* again = nullptr;
    // Two requests with the same data source and an empty login must return the very same
    // Connection object, leaving one cache entry.
    ASSERT_TRUE(cache_.Get(dsn, "", "", first).ok());
    ASSERT_TRUE(cache_.Get(dsn, "", "", again).ok());
    EXPECT_EQ(first, again);
    EXPECT_EQ(cache_.Size(), 1u);

    // A data source that does not exist fails with kConnectFailed, sets the out pointer to null,
    // names the data source in its message and adds no entry, so the size stays 1.
    Status status = cache_.Get("no_such_dsn", "", "", again);
    EXPECT_EQ(status.code, kConnectFailed);
    EXPECT_EQ(again, nullptr);
    EXPECT_NE(status.message.find("no_such_dsn"), std::string::npos) << status.message;
    EXPECT_EQ(cache_.Size(), 1u);
}

TEST_F(OdbcDbTest, LoginWithUserAndPasswordNeverShowsThePassword) {
    const std::string& dsn = orvik::testing::Database().dsn;
    // Characters that a connection string must quote.
    const std::string password = "Pw;{x}=9";
    // Dropping first lets CREATE USER succeed even when a user of this name is still present in
    // the server.
    Run("DROP USER IF EXISTS 'orvik_login'@'localhost'");
    Run("CREATE USER 'orvik_login'@'localhost' IDENTIFIED BY 'Pw;{x}=9'");
    Run("GRANT SELECT ON *.* TO 'orvik_login'@'localhost'");

    Connection* user = nullptr;
    // A different login makes a second cache entry; together with the fixture's connection this is
    // why the size is 2 at the end.
    Status status = cache_.Get(dsn, "orvik_login", password, user);
    ASSERT_TRUE(status.ok()) << status.Text();
    Cursor cursor;
    ASSERT_TRUE(user->Query("SELECT CURRENT_USER()", cursor).ok());
    bool row = false;
    ASSERT_TRUE(cursor.Fetch(row).ok());
    ASSERT_TRUE(row);
    // The first and only column is a text at offset 0, and its slot is padded with zero bytes, so
    // the row pointer reads as a C string holding just the value.
    EXPECT_STREQ(cursor.Record()->row, "orvik_login@localhost");
    cursor.Close();

    // A failing statement of that login does not echo it either.
    status = user->Execute("SELECT 'Pw;{x}=9' FROM no_such_table");
    // The statement text contains the password as a literal, and the rejected statement's status
    // text must still not show it.
    EXPECT_EQ(status.code, kStatementFailed);
    EXPECT_EQ(status.Text().find(password), std::string::npos) << status.Text();

    const std::string wrong = "Wrong-Pw-77";
    Connection* refused = nullptr;
    // The wrong password is refused with SQLSTATE 28000; the message names the user but not the
    // password, and the refused login adds no cache entry, leaving the two from before.
    status = cache_.Get(dsn, "orvik_login", wrong, refused);
    EXPECT_EQ(status.code, kConnectFailed);
    EXPECT_EQ(status.sqlstate, "28000");
    EXPECT_NE(status.message.find("orvik_login"), std::string::npos) << status.message;
    EXPECT_EQ(status.Text().find(wrong), std::string::npos) << status.Text();
    EXPECT_EQ(cache_.Size(), 2u);
    Run("DROP USER 'orvik_login'@'localhost'");
}

TEST_F(OdbcDbTest, AConnectionTextLogsInWithoutShowingThePassword) {
    const std::string& dsn = orvik::testing::Database().dsn;
    const std::string password = "Pw;{x}=8";
    Run("DROP USER IF EXISTS 'orvik_text'@'localhost'");
    Run("CREATE USER 'orvik_text'@'localhost' IDENTIFIED BY 'Pw;{x}=8'");
    Run("GRANT SELECT ON *.* TO 'orvik_text'@'localhost'");

    // The password written into the text, braced as the text needs it, or given apart.
    for (const auto& [text, uid, pwd] :
         {std::tuple<std::string, std::string, std::string>{"DSN=" + dsn + ";UID=orvik_text;PWD={Pw;{x}}=8}", "", ""},
          {"DSN=" + dsn, "orvik_text", password}}) {
        // In the first case the whole password is braced and its closing brace is doubled, so
        // {Pw;{x}}=8} reads as Pw;{x}=8; in the second case the same password is passed apart from
        // the text, with the user.
        std::unique_ptr<Connection> db;
        Status status = Connection::OpenText(text, uid, pwd, ConnectSettings(), db);
        ASSERT_TRUE(status.ok()) << status.Text();
        EXPECT_EQ(orvik::testing::QueryRows(*db, "SELECT CURRENT_USER()"),
                  (orvik::testing::TextRows{{"orvik_text@localhost"}}));
        // A syntax error quotes the statement, and with it the password.
        status = db->Execute("SELECT FROM 'Pw;{x}=8'");
        EXPECT_EQ(status.code, kStatementFailed);
        EXPECT_EQ(status.Text().find(password), std::string::npos) << status.Text();
    }

    std::unique_ptr<Connection> refused;
    // The password written into the text before UID must not appear in the refusal either.
    Status status = Connection::OpenText("DSN=" + dsn + ";PWD=Wrong-Pw-78;UID=orvik_text", "", "", ConnectSettings(),
                                         refused);
    EXPECT_EQ(status.sqlstate, "28000");
    EXPECT_EQ(status.Text().find("Wrong-Pw-78"), std::string::npos) << status.Text();
    // A text of nothing but a blank, a separator and a blank names no source, so the connect fails
    // and the out pointer stays empty.
    status = Connection::OpenText(" ; ", "", "", ConnectSettings(), refused);
    EXPECT_EQ(status.code, kConnectFailed);
    EXPECT_FALSE(refused);
    Run("DROP USER 'orvik_text'@'localhost'");
}

TEST_F(OdbcDbTest, StatementErrorsCarrySqlstateAndTheDriversText) {
    // An unknown table gives SQLSTATE 42S02 and the server's own error number 1146, both taken
    // from the first diagnostic record.
    Status status = Db().Execute("DELETE FROM no_such_table");
    EXPECT_EQ(status.code, kStatementFailed);
    EXPECT_EQ(status.sqlstate, "42S02");
    EXPECT_EQ(status.nativeError, 1146);
    EXPECT_NE(status.message.find("no_such_table"), std::string::npos) << status.message;
    // rfind with start 0 tests for a prefix: Text() puts "[42S02] " in front of the message.
    EXPECT_EQ(status.Text().rfind("[42S02] ", 0), 0u) << status.Text();

    Cursor cursor;
    status = Db().Query("SELECT nonsense FROM M12_Driver", cursor);
    EXPECT_EQ(status.code, kStatementFailed);
    EXPECT_EQ(status.sqlstate, "42S22");
    // A failed Query leaves the cursor closed; fetching from it is misuse and still writes false
    // to row, which starts as true so that the write shows.
    EXPECT_FALSE(cursor.IsOpen());
    bool row = true;
    EXPECT_EQ(cursor.Fetch(row).code, kInvalidUse);
    EXPECT_FALSE(row);

    // A statement that yields no result set cannot be opened as a query and is reported as
    // kInvalidUse.
    status = Db().Query("SET @x = 1", cursor);
    EXPECT_EQ(status.code, kInvalidUse);
}

TEST_F(OdbcDbTest, RowsLayTextsInSlotsAndNullNumbersAsTheNullMeasure) {
    Run("CREATE TEMPORARY TABLE t_slots (k INT, v VARCHAR(40), d DOUBLE, s SMALLINT)");
    // Texts chosen for the slot rule: '' (0 bytes) and 'abcdefg' (7) take 8 bytes; 'abcdefgh' (8)
    // takes 16 because a zero byte must follow it; 'abcdefgh   ' loses its blanks and also takes
    // 16; NULL reads as the empty text and takes 8.
    Run("INSERT INTO t_slots VALUES (1, '', 1.5, 1), (2, 'abcdefg', NULL, NULL), "
        "(3, 'abcdefgh', -2, 3), (4, 'abcdefgh   ', 0, 4), (5, NULL, 1e300, 5), "
        "(6, 'äöü €', 2, 6)");
    struct Expect {
        std::string text;
        std::size_t slot;
        double number;
    };
    // For the first row the offsets are k 0, v 8, d 8 + 8 = 16, s 24, and the bytes in use are 32;
    // for the third row v's slot is 16, so d sits at 24, s at 32 and 40 bytes are in use.
    const std::vector<Expect> expected = {
        {"", 8, 1.5},          {"abcdefg", 8, BRIDGE_NULL_MEASURE},
        {"abcdefgh", 16, -2},  {"abcdefgh", 16, 0},
        {"", 8, 1e300},        {"äöü €", 16, 2},  // 10 bytes of UTF-8
    };
    Cursor cursor;
    ASSERT_TRUE(Db().Query("SELECT k, v, d, s FROM t_slots ORDER BY k", cursor).ok());
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.text);
        bool row = false;
        ASSERT_TRUE(cursor.Fetch(row).ok());
        ASSERT_TRUE(row);
        const DBContext* ctx = cursor.Record();
        ASSERT_EQ(ctx->columnCount, 4);
        const DBColumnDesc* c = ctx->columns;
        EXPECT_EQ(c[0].offset, 0);
        EXPECT_EQ(c[1].offset, 8);
        EXPECT_EQ(TextAt(*ctx, 1), e.text);
        // The byte right after each text must be zero, also when the text fills 8 bytes exactly.
        EXPECT_EQ(ctx->row[8 + c[1].length], 0);
        EXPECT_EQ(static_cast<std::size_t>(c[2].offset), 8 + e.slot);
        EXPECT_EQ(NumberAt(*ctx, 2), e.number);
        EXPECT_EQ(c[3].offset, c[2].offset + 8);
        // The zero byte written after the last number lies past the bytes in use, which is why the
        // buffer must be at least one byte larger.
        EXPECT_EQ(ctx->rowBytesUsed, c[3].offset + 8);
        EXPECT_GE(ctx->rowBufferSize, ctx->rowBytesUsed + 1);
    }
    // Past the end: descriptors without a row, as often as asked.
    for (int i = 0; i < 2; ++i) {
        // Once the rows are used up, each Fetch reports success with row false, the row pointer
        // becomes null and the column descriptors with their names stay in place.
        bool row = true;
        ASSERT_TRUE(cursor.Fetch(row).ok());
        EXPECT_FALSE(row);
        EXPECT_EQ(cursor.Record()->row, nullptr);
        EXPECT_EQ(cursor.Record()->columnCount, 4);
        EXPECT_STREQ(cursor.Record()->columns[1].name, "v");
    }
}

TEST_F(OdbcDbTest, NumbersOfEveryNumericTypeArriveAsDoubles) {
    Run("CREATE TEMPORARY TABLE t_num (ti TINYINT, si SMALLINT, i INT, bi BIGINT, ubi BIGINT UNSIGNED, "
        "dc DECIMAL(12,3), f FLOAT, d DOUBLE, bt BIT(1), lt LONGTEXT)");
    // -9007199254740993 is 2^53 + 1, which a double cannot hold, so it arrives as the nearest
    // double -9007199254740992; the largest unsigned BIGINT likewise becomes
    // 18446744073709551615.0 as a double; b'1' arrives as 1.
    Run("INSERT INTO t_num VALUES (-7, -300, 2147483647, -9007199254740993, 18446744073709551615, "
        "-1234.5, 0.5, 2.5e-300, b'1', 'x'), (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    const std::vector<std::vector<double>> expected = {
        {-7, -300, 2147483647, -9007199254740992.0, 18446744073709551615.0, -1234.5, 0.5, 2.5e-300, 1},
        std::vector<double>(9, BRIDGE_NULL_MEASURE)};
    // Without and with a long text column: rows read in blocks, and value by value.
    for (const char* columns : {"ti, si, i, bi, ubi, dc, f, d, bt", "ti, si, i, bi, ubi, dc, f, d, bt, lt"}) {
        SCOPED_TRACE(columns);
        Cursor cursor;
        // MariaDB sorts NULL below every value, so ORDER BY ti DESC gives the row of numbers first
        // and the all-NULL row second, matching the order of expected.
        ASSERT_TRUE(Db().Query(std::string("SELECT ") + columns + " FROM t_num ORDER BY ti DESC", cursor).ok());
        for (const auto& values : expected) {
            bool row = false;
            Status status = cursor.Fetch(row);
            ASSERT_TRUE(status.ok()) << status.Text();
            ASSERT_TRUE(row);
            const DBContext* ctx = cursor.Record();
            for (int c = 0; c < 9; ++c) {
                EXPECT_EQ(ctx->columns[c].type, BRIDGE_COLUMN_NUMERIC) << ctx->columns[c].name;
                // Every number takes 8 bytes, so column c starts at 8 * c; the LONGTEXT column of
                // the second pass comes last and leaves these offsets unchanged.
                EXPECT_EQ(ctx->columns[c].offset, 8 * c);
                EXPECT_EQ(NumberAt(*ctx, c), values[c]) << ctx->columns[c].name;
            }
        }
    }
}

TEST_F(OdbcDbTest, DuplicateColumnNamesStayByPosition) {
    // Three columns named a, a and A come back as three values by position, none of them merged or
    // dropped.
    auto rows = Rows("SELECT 1 AS a, 'x' AS a, 2 AS A");
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"1", "x", "2"}}));
    Cursor cursor;
    ASSERT_TRUE(Db().Query("SELECT 1 AS a, 'x' AS a", cursor).ok());
    EXPECT_STREQ(cursor.Record()->columns[0].name, "a");
    EXPECT_STREQ(cursor.Record()->columns[1].name, "a");
    EXPECT_EQ(cursor.Record()->columns[0].type, BRIDGE_COLUMN_NUMERIC);
    EXPECT_EQ(cursor.Record()->columns[1].type, BRIDGE_COLUMN_CHARACTER);
}

TEST_F(OdbcDbTest, LongTextsAreReadWhole) {
    Run("CREATE TEMPORARY TABLE t_long (k INT, f LONGTEXT, n DOUBLE)");
    // REPEAT gives 21000 characters, which must arrive whole; the NULL text reads as empty while
    // the NULL number prints as NULL, and 'x  ' loses its trailing blanks.
    Run("INSERT INTO t_long VALUES (1, REPEAT('abc', 7000), 4), (2, NULL, NULL), (3, 'x  ', 5)");
    auto rows = Rows("SELECT k, f, n FROM t_long ORDER BY k");
    ASSERT_EQ(rows.size(), 3u);
    std::string expected;
    for (int i = 0; i < 7000; ++i) expected += "abc";
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1", expected, "4"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"2", "", "NULL"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"3", "x", "5"}));
}

TEST_F(OdbcDbTest, ReadsTheSeedModel) {
    // The expected values are those of the seed model loaded into the test database.
    EXPECT_EQ(Scalar("SELECT DBTYPE FROM VW_DBTYPE"), "5");
    EXPECT_EQ(Scalar("Select count(*) Count FROM MODELPERIODSCENARIO WHERE ModelId = 12"), "3");
    EXPECT_EQ(Rows("SELECT Id, Name, ModuleId FROM M12_AccountCenter A "
                   "WHERE A.PeriodId=3 AND A.ScenarioId=1 AND A.Type=3 ORDER BY A.Id"),
              (std::vector<std::vector<std::string>>{
                  {"7", "Labor", "1"}, {"9", "Product", "3"}, {"10", "Machining", "2"}}));
}

TEST_F(OdbcDbTest, DescribeDoesNotRunTheQuery) {
    Run("CREATE TEMPORARY TABLE t_scan (i INT, d DOUBLE, s VARCHAR(64), f LONGTEXT)");
    // seq_1_to_5000 is a table of MariaDB's Sequence engine holding 1 to 5000, so t_scan gets 5000
    // rows with only i set.
    Run("INSERT INTO t_scan (i) SELECT seq FROM seq_1_to_5000");
    auto scanned = [&] {
        // Handler_read_rnd_next counts rows read by table scans in this session; column 1 of the
        // SHOW row holds the count.
        return std::stod(Rows("SHOW SESSION STATUS LIKE 'Handler_read_rnd_next'").at(0).at(1));
    };
    double before = scanned();
    std::vector<ColumnInfo> columns;
    Status status = Db().Describe("SELECT * FROM t_scan", columns);
    ASSERT_TRUE(status.ok()) << status.Text();
    double after = scanned();
    // A run of the query would scan all 5000 rows, so a rise of less than 1000 shows that Describe
    // only prepared it.
    EXPECT_LT(after - before, 1000) << "the table was read";

    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0].name, "i");
    EXPECT_EQ(columns[0].kind, ColumnKind::Number);
    EXPECT_EQ(columns[1].kind, ColumnKind::Number);
    EXPECT_EQ(columns[2].kind, ColumnKind::Text);
    // A VARCHAR(64) may need more than 64 bytes when its characters take several bytes each, hence
    // at least 64; the unbounded LONGTEXT reports 0.
    EXPECT_GE(columns[2].octets, 64u);
    EXPECT_EQ(columns[3].kind, ColumnKind::Text);
    EXPECT_EQ(columns[3].octets, 0u);

    status = Db().Describe("SELECT * FROM no_such_table", columns);
    EXPECT_EQ(status.code, kStatementFailed);
    EXPECT_EQ(status.sqlstate, "42S02");
}

// A result of several fetch blocks, read forward to its end, and one closed half read: the
// connection takes the next statement after either.
TEST_F(OdbcDbTest, AResultOfManyFetchBlocksArrivesWholeInOrder) {
    Run("CREATE TEMPORARY TABLE t_many (i INT, d DOUBLE, s VARCHAR(64))");
    // d is NULL on each fifth row and otherwise seq / 4, for example 0.25 for row 1 and 1.75 for
    // row 7, values that next / 4.0 reproduces exactly as doubles.
    Run("INSERT INTO t_many SELECT seq, IF(seq % 5 = 0, NULL, seq / 4), CONCAT('row ', seq) "
        "FROM seq_1_to_5000");
    Cursor cursor;
    Status status = Db().Query("SELECT i, d, s FROM t_many ORDER BY i", cursor);
    ASSERT_TRUE(status.ok()) << status.Text();
    int next = 1;
    bool row = false;
    // The loop stops on a failed fetch or at the end of the rows, and the status check after it
    // tells the two apart.
    while ((status = cursor.Fetch(row)).ok() && row) {
        const DBContext* ctx = cursor.Record();
        ASSERT_EQ(NumberAt(*ctx, 0), next);
        ASSERT_EQ(NumberAt(*ctx, 1), next % 5 == 0 ? BRIDGE_NULL_MEASURE : next / 4.0);
        ASSERT_EQ(TextAt(*ctx, 2), "row " + std::to_string(next));
        ++next;
    }
    ASSERT_TRUE(status.ok()) << status.Text();
    // next ends at 5001 only if each of the 5000 rows arrived once and in order, across all the
    // fetch blocks.
    EXPECT_EQ(next, 5001);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_many"), "5000");

    ASSERT_TRUE(Db().Query("SELECT i FROM t_many ORDER BY i", cursor).ok());
    // Closing after 1500 of 5000 rows leaves the rest unread, and the next statement on the same
    // connection must still be served.
    for (int i = 0; i < 1500; ++i) ASSERT_TRUE(cursor.Fetch(row).ok() && row);
    cursor.Close();
    EXPECT_EQ(Scalar("SELECT MAX(i) FROM t_many"), "5000");
}

RowBatch NarrowRows(Connection& db, std::size_t count) {
    std::vector<ColumnInfo> columns;
    Status status = db.Describe("SELECT * FROM t_bulk", columns);
    EXPECT_TRUE(status.ok()) << status.Text();
    RowBatch batch(columns);
    for (std::size_t r = 0; r < count; ++r) {
        // Columns not set in a row stay NULL, which is how a and s get their missing values.
        batch.AddRow();
        batch.SetNumber(0, static_cast<double>(r));
        if (r % 10 != 3) batch.SetNumber(1, r * 0.5);  // every tenth value missing
        batch.SetNumber(2, r % 7 == 0 ? BRIDGE_NULL_MEASURE : -1.0 * r);
        // Odd rows end in a quote and even rows in a backslash, so both characters must reach the
        // table as they are.
        if (r % 100 != 0) batch.SetText(3, "row " + std::to_string(r) + (r % 2 ? " it's" : " a\\b"));
    }
    return batch;
}

TEST_F(OdbcDbTest, ArrayInsertLandsEveryRow) {
    Run("CREATE TEMPORARY TABLE t_bulk (i INT NOT NULL, a DOUBLE, b DOUBLE, s VARCHAR(64))");
    const std::size_t count = 250001;
    RowBatch batch = NarrowRows(Db(), count);
    // 250001 rows in slices of 10000 make 25 full slices and a last slice of a single row.
    Status status = Db().InsertRows("t_bulk", batch, 10000);
    ASSERT_TRUE(status.ok()) << status.Text();
    // For r from 0 to 250000: a is missing for 25000 rows, leaving 225001; b is missing for the
    // 35715 multiples of 7, leaving 214286; s is missing for 2501 rows, leaving 247500; SUM(i) =
    // 250000 * 250001 / 2 = 31250125000.
    EXPECT_EQ(Rows("SELECT COUNT(*), COUNT(DISTINCT i), MIN(i), MAX(i), SUM(i), COUNT(a), "
                   "COUNT(b), COUNT(s) FROM t_bulk"),
              (std::vector<std::vector<std::string>>{
                  {"250001", "250001", "0", "250000", "31250125000", "225001", "214286",
                   "247500"}}));
    // Row 13 has no a (13 % 10 is 3), row 14 no b (a multiple of 7), rows 100 and 250000 no s; a
    // NULL text reads as the empty text, a NULL number as NULL.
    EXPECT_EQ(Rows("SELECT a, b, s FROM t_bulk WHERE i IN (13, 14, 100, 250000) ORDER BY i"),
              (std::vector<std::vector<std::string>>{{"NULL", "-13", "row 13 it's"},
                                                     {"7", "NULL", "row 14 a\\b"},
                                                     {"50", "-100", ""},
                                                     {"125000", "-250000", ""}}));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_bulk WHERE s IS NULL"), "2501");

    // An empty batch does nothing.
    RowBatch none(batch.Columns());
    // The batch has the columns but no rows, and the call uses the default slice size.
    EXPECT_TRUE(Db().InsertRows("t_bulk", none).ok());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_bulk"), "250001");
}

TEST_F(OdbcDbTest, AFailingArrayInsertLeavesNothingOfItsBatch) {
    Run("CREATE TABLE t_bulk (i INT NOT NULL PRIMARY KEY, a DOUBLE, b DOUBLE, s VARCHAR(64))");
    // 5000 rows and one more with i = 1234, a key that row 1234 already holds; in slices of 1000
    // that is six slices, the duplicate in the last.
    RowBatch batch = NarrowRows(Db(), 5000);
    batch.AddRow();
    batch.SetNumber(0, 1234);  // a duplicate key in the last slice
    Status status = Db().InsertRows("t_bulk", batch, 1000);
    EXPECT_EQ(status.code, kInsertFailed);
    // SQLSTATE class 23 is an integrity constraint violation; a count of 0 afterwards shows that
    // the five slices already sent were rolled back with the failing one.
    EXPECT_EQ(status.sqlstate.substr(0, 2), "23") << status.Text();
    EXPECT_NE(status.message.find("t_bulk"), std::string::npos) << status.message;
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_bulk"), "0");
    // The connection is back in autocommit mode.
    EXPECT_EQ(Scalar("SELECT @@autocommit"), "1");

    // A text longer than its column is refused, not cut.
    RowBatch wide(batch.Columns());
    wide.AddRow();
    wide.SetNumber(0, 1);
    // 65 characters for the VARCHAR(64) column s.
    wide.SetText(3, std::string(65, 'w'));
    status = Db().InsertRows("t_bulk", wide);
    EXPECT_EQ(status.code, kInsertFailed);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_bulk"), "0");
    Run("DROP TABLE t_bulk");
}

TEST_F(OdbcDbTest, WholeNumberColumnsTakeTheirValuesWhole) {
    Run("CREATE TEMPORARY TABLE t_whole (t TINYINT, s SMALLINT, i INT, b BIGINT, d DECIMAL(20,4), "
        "f DOUBLE)");
    std::vector<ColumnInfo> columns;
    ASSERT_TRUE(Db().Describe("SELECT * FROM t_whole", columns).ok());
    RowBatch batch(columns);
    // The first two rows hold each integer type's limits and 2^53 for the BIGINT; the third mixes
    // zeros with null measures, which must land as NULL.
    const double rows[][6] = {
        {127, -32768, 2147483647, 9007199254740992.0, 12345.6789, 0.1},
        {-128, 32767, -2147483648.0, -9007199254740992.0, -0.5, -1e300},
        {0, BRIDGE_NULL_MEASURE, 0, BRIDGE_NULL_MEASURE, BRIDGE_NULL_MEASURE, BRIDGE_NULL_MEASURE},
    };
    for (const auto& row : rows) batch.AddNumbers(row);
    // A value that is no whole number still lands as the server rounds it.
    batch.AddRow();
    batch.SetNumber(2, 2.5);
    ASSERT_TRUE(Db().InsertRows("t_whole", batch).ok());
    // CAST to CHAR makes b and d text columns, so their NULLs read as the empty text while the
    // NULLs of the number columns read as NULL.
    EXPECT_EQ(Rows("SELECT t, s, i, CAST(b AS CHAR), CAST(d AS CHAR), f FROM t_whole"),
              (orvik::testing::TextRows{
                  {"127", "-32768", "2147483647", "9007199254740992", "12345.6789", "0.1"},
                  {"-128", "32767", "-2147483648", "-9007199254740992", "-0.5000", "-1e+300"},
                  {"0", "NULL", "0", "", "", "NULL"},
                  {"NULL", "NULL", "2", "", "", "NULL"}}));
}

using orvik::testing::PausedServer;
using orvik::testing::ServerPid;

TEST_F(OdbcDbTest, AServerThatStopsAnsweringGivesAnErrorWithinTheTimeout) {
    const std::string& dsn = orvik::testing::Database().dsn;
    ConnectionCache cache;
    // A cache of its own, so that only this test's connections get these short time-outs.
    cache.SetSettings(ConnectSettings{2, 2, 2});
    Connection* db = nullptr;
    ASSERT_TRUE(cache.Get(dsn, "", "", db).ok());
    ASSERT_TRUE(db->Execute("SELECT 1").ok());
    {
        PausedServer paused(ServerPid());
        ASSERT_TRUE(paused.Paused()) << "no pid in " << orvik::testing::Database().pidFile;
        // The server does not answer while paused, so the statement must end with kConnectionLost
        // rather than wait.
        Status status = db->Execute("SELECT 1");
        EXPECT_EQ(status.code, kConnectionLost) << status.Text();
        EXPECT_TRUE(db->Lost());
        // A lost connection refuses each later statement at once with the same code, without
        // trying to reconnect.
        EXPECT_EQ(db->Execute("SELECT 1").code, kConnectionLost);
    }
    // Once the server answers again, the cache replaces the lost connection.
    Connection* again = nullptr;
    // After the pause the cache replaces the lost connection in place, keeping one entry.
    ASSERT_TRUE(cache.Get(dsn, "", "", again).ok());
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_TRUE(again->Execute("SELECT 1").ok());
}

// The private server keeps its temporary files (sorts, the copies of an ALTER or a large UPDATE)
// in its own folder, where nothing else removes them, never in the machine's shared one.
TEST_F(OdbcDbTest, TheServerKeepsItsTemporaryFilesInItsOwnFolder) {
    // The folder is tmp beside the server's pid file.
    const std::string folder =
        std::filesystem::path(orvik::testing::Database().pidFile).parent_path().string() + "/tmp";
    EXPECT_EQ(Rows("SELECT @@tmpdir, @@innodb_tmpdir"), (orvik::testing::TextRows{{folder, folder}}));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// The TCP keep-alive that finds a dead server: a connection over TCP probes after a minute of
// silence, every 10 s, and gives up after 6 unanswered probes.
TEST_F(OdbcDbTest, ATcpConnectionProbesItsServerWithKeepAlive) {
    std::ifstream env(orvik::testing::Database().envFile);
    std::string line, port;
    while (std::getline(env, line))
        if (line.rfind("ORVIK_DB_PORT=", 0) == 0) port = line.substr(14);
    ASSERT_FALSE(port.empty());
    Run("CREATE USER IF NOT EXISTS 'orvik_tcp'@'127.0.0.1' IDENTIFIED BY 'Tcp-Pw-5'");
    Run("GRANT SELECT ON *.* TO 'orvik_tcp'@'127.0.0.1'");
    std::unique_ptr<Connection> db;
    // Naming server and port instead of a data source makes the driver connect over TCP.
    Status status = Connection::OpenText("DRIVER=MariaDB;SERVER=127.0.0.1;PORT=" + port + ";DATABASE=" +
                                             orvik::testing::Database().database,
                                         "orvik_tcp", "Tcp-Pw-5", ConnectSettings(), db);
    ASSERT_TRUE(status.ok()) << status.Text();
    int probed = 0;
    // Walks the process's open descriptors under /proc/self/fd and keeps only IPv4 sockets whose
    // peer is the server's port; getpeername fails on anything that is not a connected socket,
    // which is then skipped.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET ||
            ntohs(peer.sin_port) != std::stoi(port)) {
            continue;
        }
        int on = 0, idle = 0, interval = 0, count = 0;
        // Every option read is an int, so one length serves all four getsockopt calls.
        socklen_t n = sizeof(int);
        getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &n);
        getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &n);
        getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &n);
        getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, &n);
        EXPECT_EQ(std::vector<int>({on, idle, interval, count}), std::vector<int>({1, 60, 10, 6}));
        ++probed;
    }
    // Exactly one socket in the process may lead to that port: this connection's.
    EXPECT_EQ(probed, 1);
    EXPECT_TRUE(db->Execute("SELECT 1").ok());
    db.reset();
    Run("DROP USER 'orvik_tcp'@'127.0.0.1'");
}

// A statement that outlives the time-out is cut with a status that says so; the connection is
// then lost (the driver closes it) and the cache replaces it.
TEST_F(OdbcDbTest, AStatementThatOutlivesTheTimeoutSaysNoAnswerWithinIt) {
    const std::string& dsn = orvik::testing::Database().dsn;
    ConnectionCache cache;
    // With these settings the connection's statement time-out is 1 s, as the next check shows.
    cache.SetSettings(ConnectSettings{30, 1, 1});
    Connection* db = nullptr;
    ASSERT_TRUE(cache.Get(dsn, "", "", db).ok());
    EXPECT_EQ(db->StatementTimeout(), 1);
    ASSERT_TRUE(db->Execute("SELECT SLEEP(0.2)").ok());  // shorter than the time-out
    // SLEEP(4) runs past the 1 s time-out, so the status is kConnectionLost, and timedOut with the
    // message give the 1 s that ended the wait.
    Status status = db->Execute("SELECT SLEEP(4)");
    EXPECT_EQ(status.code, kConnectionLost) << status.Text();
    EXPECT_EQ(status.timedOut, 1);
    EXPECT_NE(status.message.find("no answer within 1 s"), std::string::npos) << status.message;

    // A query's cursor the same.
    Connection* again = nullptr;
    // The timed-out connection is lost, so this Get yields a replacement.
    ASSERT_TRUE(cache.Get(dsn, "", "", again).ok());
    Cursor cursor;
    status = again->Query("SELECT SLEEP(4) AS s", cursor);
    bool row = false;
    // The time-out may come while opening the query or at its first fetch, so fetching only
    // follows a successful Query; either way the status must carry timedOut 1.
    if (status.ok()) status = cursor.Fetch(row);
    EXPECT_EQ(status.timedOut, 1) << status.Text();

    // A connection that breaks at once is lost, not timed out.
    Connection* victim = nullptr;
    ASSERT_TRUE(cache.Get(dsn, "", "", victim).ok());
    orvik::testing::TextRows id = orvik::testing::QueryRows(*victim, "SELECT CONNECTION_ID()");
    ASSERT_EQ(id.size(), 1u);
    // KILL runs on the fixture's own connection and breaks the victim at once, so its next
    // statement fails without any time-out having passed.
    Run("KILL CONNECTION " + id[0][0]);
    status = victim->Execute("SELECT 1");
    EXPECT_EQ(status.code, kConnectionLost) << status.Text();
    EXPECT_EQ(status.timedOut, 0) << status.Text();
}

// The statement time-out of a connection: the caller's, else the connection text's, else the
// data source's READ_TIMEOUT (scripts/mariadb.sh writes ORVIK_DB_TIMEOUT or one hour there).
TEST_F(OdbcDbTest, TheStatementTimeoutIsTheCallersElseTheTextsElseTheDataSources) {
    const std::string& dsn = orvik::testing::Database().dsn;
    std::ifstream ini(std::getenv("ODBCINI"));
    std::string line, dataSource, own;
    // Keeps the last section header seen, and takes the READ_TIMEOUT line only inside this data
    // source's section; the prefix is 13 characters long.
    while (std::getline(ini, line)) {
        if (line.rfind("[", 0) == 0) dataSource = line;
        if (dataSource == "[" + dsn + "]" && line.rfind("READ_TIMEOUT=", 0) == 0) own = line.substr(13);
    }
    ASSERT_FALSE(own.empty()) << "no READ_TIMEOUT for " << dsn;
    const struct {
        int settings;
        std::string text;
        int expected;
    } cases[] = {
        {7, "DSN=" + dsn, 7},
        {0, "DSN=" + dsn + ";READ_TIMEOUT=9", 9},
        {0, "DSN=" + dsn, std::stoi(own)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<Connection> db;
        ConnectSettings settings;
        settings.readTimeout = c.settings;
        ASSERT_TRUE(Connection::OpenText(c.text, "", "", settings, db).ok());
        EXPECT_EQ(db->StatementTimeout(), c.expected);
    }
}

// A server that takes the connection but never answers the handshake (paused) ends the login
// within the login time-out, with a status that says so; once it answers, the login works.
TEST_F(OdbcDbTest, APausedServerEndsTheLoginWithinTheLoginTimeout) {
    const std::string& dsn = orvik::testing::Database().dsn;
    ConnectionCache cache;
    // Only the login time-out of 2 s matters here; the status must report that value.
    cache.SetSettings(ConnectSettings{2, 0, 0});
    Connection* db = nullptr;
    {
        PausedServer paused;
        ASSERT_TRUE(paused.Paused());
        const auto start = std::chrono::steady_clock::now();
        Status status = cache.Get(dsn, "", "", db);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(status.code, kConnectFailed) << status.Text();
        EXPECT_EQ(status.timedOut, 2) << status.Text();
        EXPECT_NE(status.message.find("no answer within 2 s while logging in"), std::string::npos)
            << status.message;
        // The bound of 10 s is looser than the 2 s time-out, so a hang shows up without making the
        // test fragile.
        EXPECT_LT(seconds, 10.0);
        EXPECT_EQ(db, nullptr);
    }
    // Once the pause is over, the same Get succeeds and the connection runs a statement.
    ASSERT_TRUE(cache.Get(dsn, "", "", db).ok());
    EXPECT_TRUE(db->Execute("SELECT 1").ok());
}

TEST_F(OdbcDbTest, ALostConnectionIsReplacedOnceAndItsStatementNotRepeated) {
    Run("CREATE TABLE IF NOT EXISTS t_lost (i INT)");
    // t_lost is an ordinary table that may still exist, so it is emptied first to make the later
    // counts start from 0.
    Run("DELETE FROM t_lost");
    const std::string& dsn = orvik::testing::Database().dsn;
    ConnectionCache cache;
    Connection* victim = nullptr;
    ASSERT_TRUE(cache.Get(dsn, "", "", victim).ok());
    orvik::testing::TextRows id = orvik::testing::QueryRows(*victim, "SELECT CONNECTION_ID()");
    ASSERT_EQ(id.size(), 1u);
    Run("KILL CONNECTION " + id[0][0]);

    // The insert on the killed connection reports the loss; whether it ran is unknown to the
    // layer, so it must not be sent again.
    Status status = victim->Execute("INSERT INTO t_lost VALUES (1)");
    EXPECT_EQ(status.code, kConnectionLost) << status.Text();
    // Nothing more runs on it, and nothing was repeated behind the caller's back.
    EXPECT_EQ(victim->Execute("INSERT INTO t_lost VALUES (2)").code, kConnectionLost);
    // A count of 0 shows that neither insert reached the table on another connection.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_lost"), "0");

    Connection* fresh = nullptr;
    ASSERT_TRUE(cache.Get(dsn, "", "", fresh).ok());
    EXPECT_EQ(cache.Size(), 1u);
    // The replacement is a new server session, since its connection id differs from the killed
    // one.
    EXPECT_NE(orvik::testing::QueryRows(*fresh, "SELECT CONNECTION_ID()"), id);
    EXPECT_TRUE(fresh->Execute("INSERT INTO t_lost VALUES (3)").ok());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_lost"), "1");
    Run("DROP TABLE t_lost");
}

}  // namespace
}  // namespace orvik::odbc

namespace orvik::odbc {
namespace {

// The test switch fails each checked call of a query and a statement in turn: each failure is a
// failed status (never a crash or a wrong row), and the connection serves the next request.
TEST_F(OdbcDbTest, TheTestSwitchFailsEachCheckedCallInTurn) {
    // Skips the test in builds without the test switches.
    ORVIK_SKIP_WITHOUT_TEST_SWITCHES();
    Run("CREATE TEMPORARY TABLE t_switch (a INT, b VARCHAR(20))");
    Run("INSERT INTO t_switch VALUES (1, 'one'), (2, 'two')");
    // One request opens a query, fetches every row and then runs an update; it returns the row
    // count, or -1 as soon as any step fails.
    const auto request = [this] {
        Cursor cursor;
        Status status = Db().Query("SELECT a, b FROM t_switch ORDER BY a", cursor);
        int rows = 0;
        bool more = false;
        while (status.ok() && (status = cursor.Fetch(more)).ok() && more) ++rows;
        if (status.ok()) status = Db().Execute("UPDATE t_switch SET a = a WHERE a = 1");
        return status.ok() ? rows : -1;
    };
    // A failing call of 0 fails nothing; the clean request must return both rows, and
    // CheckedCalls() afterwards gives the number of calls to fail one by one.
    SetFailingCall(0);
    EXPECT_EQ(request(), 2);
    const long calls = CheckedCalls();
    ASSERT_GT(calls, 3);
    for (long call = 1; call <= calls; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        // Fails only call number call: the request must fail, the switch must report that it
        // reached that call, and a clean request right after must succeed again on the same
        // connection.
        SetFailingCall(call);
        EXPECT_EQ(request(), -1);
        EXPECT_TRUE(FailingCallReached());
        SetFailingCall(0);
        EXPECT_EQ(request(), 2);
    }
}

}  // namespace
}  // namespace orvik::odbc
