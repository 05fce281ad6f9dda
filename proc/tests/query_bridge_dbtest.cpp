// QUERY on MariaDB through the stand-in Java bridge: the output data set holds the database's
// columns and costs, OUT= names another member of WORK, an empty result or a failing query
// writes no data set, logins reach the database without a password in the log, long texts and
// names are cut to their slots, and each step of the bridge that fails reports its message.
#include "proc/tests/proc_db_fixture.h"
#include "proc/tests/query_runner.h"
#include "testing/test_switches.h"

#include <gmock/gmock.h>

#include <optional>

namespace proc {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class QueryDb : public ProcDbTest {
protected:
    void SetUp() override
    {
        ProcDbTest::SetUp();
        Direct("DROP TABLE IF EXISTS T_Query");
        Direct("CREATE TABLE T_Query (Account VARCHAR(200), Period INT, COST DOUBLE, Note VARCHAR(200))");
        Direct("INSERT INTO T_Query VALUES ('A100 Labour', 2024, 1250.5, 'first'), "
               "('A200 Material', 2024, -3.25, NULL), ('A300 Überstunden', 2025, 0, 'x')");
        query = std::make_unique<QueryRunner>();
        query->Login(std::nullopt, std::nullopt);
        query->Connection("DSN=" + Settings().dsn);
        query->Names("Model 12", "2024", "Actual");
    }
    void TearDown() override
    {
        query.reset();
        ProcDbTest::TearDown();
        Direct("DROP TABLE IF EXISTS T_Query");
    }

    std::vector<int> Messages() const { return ProcedureMessages(log); }

    std::unique_ptr<QueryRunner> query;
};

constexpr char kOrderedQuery[] = "SELECT Account, Period, Cost, Note FROM T_Query ORDER BY Account";

TEST_F(QueryDb, TheOutputHoldsTheDatabasesColumnsAndCosts)
{
    ASSERT_EQ(query->Run(kOrderedQuery), 0);
    EXPECT_THAT(Messages(), IsEmpty());

    const auto out = ReadWork(host, "BRIXQOUT1");
    ASSERT_TRUE(out);
    // A text of 64 bytes per column, in order, then the cost.
    EXPECT_THAT(out->names, ElementsAre("Account", "Period", "Note", "Cost"));
    EXPECT_THAT(out->types, ElementsAre(ORVIK_VARIABLE_TEXT, ORVIK_VARIABLE_TEXT, ORVIK_VARIABLE_TEXT,
                                        ORVIK_VARIABLE_NUMBER));
    EXPECT_THAT(out->lengths, ElementsAre(64, 64, 64, 8));
    EXPECT_THAT(out->offsets, ElementsAre(0, 64, 128, 192));

    const orvik::testing::TextRows expected = Rows("SELECT Account, Period, COALESCE(Note, '') FROM T_Query ORDER BY Account");
    EXPECT_EQ(out->texts, expected);
    EXPECT_THAT(out->costs, ElementsAre(1250.5, -3.25, 0.0));
    EXPECT_TRUE(Logged("NOTE: The data set WORK.BRIXQOUT1 has 3 observations and 4 variables."));
    // The machine's console, copied into the log.
    EXPECT_TRUE(Logged("doQuery: 3 rows"));
}

TEST_F(QueryDb, WithoutACostColumnEveryCostIsZero)
{
    ASSERT_EQ(query->Run("SELECT Account AS cost_centre FROM T_Query"), 0);
    const auto out = ReadWork(host, "BRIXQOUT1");
    ASSERT_TRUE(out);
    EXPECT_THAT(out->names, ElementsAre("cost_centre", "Cost"));
    EXPECT_THAT(out->costs, ElementsAre(0.0, 0.0, 0.0));
}

TEST_F(QueryDb, OutNamesAMemberOfWork)
{
    ASSERT_EQ(query->Run(kOrderedQuery, "work.Mine"), 0);
    EXPECT_TRUE(ReadWork(host, "MINE"));
    EXPECT_FALSE(ReadWork(host, "BRIXQOUT1"));

    // Data set options are taken and ignored.
    ASSERT_EQ(query->Run(kOrderedQuery, "Other (keep = Account label = 'x')"), 0);
    const auto other = ReadWork(host, "OTHER");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->texts.size(), 3u);
    EXPECT_TRUE(Logged("NOTE: The data set options (keep = Account label = 'x') of the query's output data set are "
                       "ignored."));
    EXPECT_THAT(Messages(), IsEmpty());
}

TEST_F(QueryDb, AnotherLibraryCannotBeOpened)
{
    EXPECT_EQ(query->Run(kOrderedQuery, "sales.mine"), kQueryOutputNotOpened);
    EXPECT_THAT(Messages(), ElementsAre(47));
    EXPECT_TRUE(Logged("ERROR: The file or member does not exist."));

    log.clear();
    EXPECT_EQ(query->Run(kOrderedQuery, "work.a_member_name_longer_than_thirty_two"), kQueryOutputNotOpened);
    EXPECT_THAT(Messages(), ElementsAre(47));
    EXPECT_FALSE(ReadWork(host, "a_member_name_longer_than_thirty"));
}

TEST_F(QueryDb, AnEmptyResultWritesNoDataSet)
{
    ASSERT_EQ(query->Run("SELECT Account, Cost FROM T_Query WHERE Period = 1999"), 0);
    EXPECT_THAT(Messages(), ElementsAre(40));
    EXPECT_FALSE(ReadWork(host, "BRIXQOUT1"));
    EXPECT_TRUE(Logged("doQuery: 0 rows"));
}

TEST_F(QueryDb, AFailingQueryReportsTheDatabasesText)
{
    ASSERT_EQ(query->Run("SELECT Nothing FROM T_Query"), kQueryFailed);
    EXPECT_THAT(Messages(), ElementsAre(39));
    EXPECT_THAT(LogWith("807-39")[0], AllOf(HasSubstr("[42S22]"), HasSubstr("Nothing")));
    EXPECT_FALSE(ReadWork(host, "BRIXQOUT1"));
}

TEST_F(QueryDb, LoginsReachTheDatabaseWithoutThePasswordInTheLog)
{
    const std::string& password = Settings().loginPassword;
    // A blank user id and password are none: the data source's own login answers.
    query->Login(std::string(13, ' '), std::string(13, ' '));
    ASSERT_EQ(query->Run(kOrderedQuery), 0);
    EXPECT_THAT(Messages(), IsEmpty());

    // A data source without credentials, given a login.
    query->Connection("DSN=" + Settings().loginDsn);
    query->Login(Settings().loginUser, password);
    ASSERT_EQ(query->Run(kOrderedQuery, "work.login"), 0);
    EXPECT_TRUE(ReadWork(host, "LOGIN"));
    // A wrong password, and a failing query of the login: the failure texts mask it.
    query->Login(Settings().loginUser, password + "x");
    ASSERT_EQ(query->Run(kOrderedQuery), kQueryFailed);
    query->Login(Settings().loginUser, password);
    ASSERT_EQ(query->Run("SELECT '" + password + "' FROM No_Such_Table"), kQueryFailed);
    // The password written into the connection text.
    query->Connection("DSN=" + Settings().loginDsn + ";UID=" + Settings().loginUser + ";PWD=" + password + "x");
    query->Login(std::nullopt, std::nullopt);
    ASSERT_EQ(query->Run(kOrderedQuery), kQueryFailed);

    EXPECT_THAT(Messages(), ElementsAre(39, 39, 39));
    EXPECT_THAT(LogText(), Not(HasSubstr(password)));
}

TEST_F(QueryDb, LongTextsAndNamesAreCutToTheirSlots)
{
    // 40 two-byte characters: 80 bytes, of which 32 whole characters fit 64 bytes.
    std::string umlauts;
    for (int i = 0; i < 40; ++i)
        umlauts += "\xc3\xbc";
    Direct("UPDATE T_Query SET Note = '" + umlauts + "x' WHERE Period = 2025");
    const std::string longName = "an_alias_of_forty_characters_for_the_acc";
    ASSERT_EQ(longName.size(), 40u);
    ASSERT_EQ(query->Run("SELECT Note, Account AS " + longName + " FROM T_Query WHERE Period = 2025"), 0);

    const auto out = ReadWork(host, "BRIXQOUT1");
    ASSERT_TRUE(out);
    EXPECT_THAT(out->names, ElementsAre("Note", longName.substr(0, 32), "Cost"));
    ASSERT_EQ(out->texts.size(), 1u);
    EXPECT_EQ(out->texts[0][0], umlauts.substr(0, 64));
    EXPECT_EQ(out->texts[0][1], "A300 Überstunden");
}

TEST_F(QueryDb, TwoQueriesOfAStepShareTheMachine)
{
    ASSERT_EQ(query->Run(kOrderedQuery), 0);
    ASSERT_EQ(query->Run("SELECT Account, Cost FROM T_Query WHERE Period = 2025"), 0);
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_TRUE(Logged("doQuery: 3 rows"));
    EXPECT_TRUE(Logged("doQuery: 1 rows"));
    const auto out = ReadWork(host, "BRIXQOUT1");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->texts, (orvik::testing::TextRows{{"A300 Überstunden"}}));
}

// ---- A step of the bridge that fails ------------------------------------------------------------------

struct FailureCase {
    const char* option;              // the machine's option that makes the step fail
    std::vector<int> messages;       // the procedure's messages
    std::optional<size_t> rows;      // the rows of the output data set; none when it is not made
    int code;                        // the statement's code
};

class QueryFailure : public QueryDb, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(QueryFailure, ReportsItsMessageAndEndsTheStatement)
{
    ORVIK_SKIP_WITHOUT_TEST_SWITCHES();
    query->JvmOptions({GetParam().option});
    EXPECT_EQ(query->Run(kOrderedQuery), GetParam().code);
    EXPECT_EQ(Messages(), GetParam().messages);
    // The exception, described on the machine's console, reaches the log.
    EXPECT_TRUE(Logged("Exception in thread \"main\" java.lang."));
    const auto out = ReadWork(host, "BRIXQOUT1");
    ASSERT_EQ(out.has_value(), GetParam().rows.has_value());
    if (out) {
        EXPECT_EQ(out->texts.size(), *GetParam().rows);
    }
    // The data set is closed whatever ended the statement.
    EXPECT_EQ(host.WorkLibrary().OpenHandles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Bridge, QueryFailure,
    ::testing::Values(FailureCase{"-Dquixjni.missing=brixDataFeed", {23}, std::nullopt, kQueryBridgeFailed},
                      FailureCase{"-Dquixjni.missing=setQueryLocInfo", {24}, std::nullopt, kQueryBridgeFailed},
                      FailureCase{"-Dquixjni.throwing=setQueryLocInfo", {27}, std::nullopt, kQueryBridgeFailed},
                      FailureCase{"-Dquixjni.missing=doQuery", {28}, std::nullopt, kQueryBridgeFailed},
                      FailureCase{"-Dquixjni.throwing=doQuery", {38}, std::nullopt, kQueryFailed},
                      FailureCase{"-Dquixjni.missing=getReport", {41}, std::nullopt, kQueryBridgeFailed},
                      FailureCase{"-Dquixjni.throwing=getReport", {39, 42}, std::nullopt, kQueryFailed},
                      FailureCase{"-Dquixjni.missing=getColumns", {43}, std::nullopt, kQueryBridgeFailed},
                      FailureCase{"-Dquixjni.missing=getNumofRows", {45}, std::nullopt, kQueryBridgeFailed},
                      FailureCase{"-Dquixjni.throwing=getNumofRows", {46}, std::nullopt, kQueryBridgeFailed},
                      FailureCase{"-Dquixjni.missing=getDimcost", {48}, 0, kQueryBridgeFailed},
                      FailureCase{"-Dquixjni.missing=getresults", {50}, 0, kQueryBridgeFailed},
                      FailureCase{"-Dquixjni.throwing=getresults", {50}, 0, kQueryRowsLost},
                      FailureCase{"-Dquixjni.throwing=getDimcost", {}, 0, kQueryRowsLost}));

} // namespace
} // namespace proc
