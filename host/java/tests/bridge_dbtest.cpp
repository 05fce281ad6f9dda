// The query bridge of the stand-in machine on MariaDB: doQuery's columns and texts, the cost
// column taken by name in any letter case, and failures handed back through getException.
#include "host/java/java_vm.h"
#include "testing/db_rows.h"
#include "testing/db_settings.h"

#include <gmock/gmock.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvik::java {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What Query gathered from one doQuery result: the getException text (empty when it returns null),
// the column names, each row's texts and each row's getDimcost value.
struct Answer {
    std::string exception;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    std::vector<double> costs;
};

// Each test gets a fresh machine and a T_Bridge table of two rows, the second NULL in every column
// but Id and Label, so each column kind is seen with and without a value.
class BridgeDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        orvik::testing::Database();
        std::string error;
        // No options, so no test switch makes a class or method missing here.
        vm = Vm::Create({}, error);
        ASSERT_TRUE(vm) << error;
        env = vm->Env();
        bridge = (*env)->findClass(env, ORVIK_JAVA_BRIDGE_CLASS);
        Run("DROP TABLE IF EXISTS T_Bridge");
        // The cost column is declared cOsT, so that finding it must ignore letter case.
        Run("CREATE TABLE T_Bridge (Id INT, Account VARCHAR(40), cOsT DOUBLE, Amount DECIMAL(12,2), Label "
            "VARCHAR(20), Born DATE)");
        Run("INSERT INTO T_Bridge VALUES (1, 'A100', 10.5, 1.25, '12.5', '2024-03-01'), "
            "(2, NULL, NULL, NULL, 'abc', NULL)");
    }
    void TearDown() override { Run("DROP TABLE IF EXISTS T_Bridge"); }

    // An ASSERT in a helper returns only from the helper; the test goes on after a failed
    // statement.
    void Run(const std::string& sql)
    {
        const odbc::Status status = orvik::testing::ModelDatabase(cache).Execute(sql);
        ASSERT_TRUE(status.ok()) << status.Text();
    }

    OrvikJavaObject String(const std::optional<std::string>& text)
    {
        // nullopt gives a null reference, the bridge's form of a missing String argument.
        return text ? (*env)->newStringUtf(env, text->c_str()) : nullptr;
    }
    OrvikJavaMethod Method(const char* name, const char* signature)
    {
        return (*env)->getStaticMethodId(env, bridge, name, signature);
    }
    std::string Text(OrvikJavaObject s)
    {
        const char* chars = (*env)->getStringUtfChars(env, s, nullptr);
        // A null string shows as <null>, so a missing element appears in the expectations.
        return chars ? chars : "<null>";
    }

    // doQuery and every getter of its result.
    Answer Query(const std::string& sql, std::optional<std::string> connection = std::nullopt)
    {
        if (!connection)
            connection = "DSN=" + orvik::testing::Database().dsn;
        // doQuery takes eight arguments; only the connection text (0), a driver class name (1) and
        // the query (4) are set, the rest stay null.
        OrvikJavaValue args[8] = {};
        args[0].l = String(connection);
        args[1].l = String("com.microsoft.sqlserver.jdbc.SQLServerDriver");
        args[4].l = String(sql);
        OrvikJavaObject result =
            (*env)->callStaticObjectMethod(env, bridge, Method("doQuery", ORVIK_JAVA_SIG_DO_QUERY), args);
        // Every getter takes the result in r[0]; getDimcost also takes the row index in r[1].
        OrvikJavaValue r[2] = {};
        r[0].l = result;
        Answer answer;
        OrvikJavaObject exception =
            (*env)->callStaticObjectMethod(env, bridge, Method("getException", ORVIK_JAVA_SIG_GET_EXCEPTION), r);
        if (exception)
            answer.exception = Text(exception);
        // getReport is expected to be 0 for every query, failed ones included.
        EXPECT_EQ((*env)->callStaticIntMethod(env, bridge, Method("getReport", ORVIK_JAVA_SIG_GET_REPORT), r), 0);
        OrvikJavaArray columns =
            (*env)->callStaticObjectMethod(env, bridge, Method("getColumns", ORVIK_JAVA_SIG_GET_COLUMNS), r);
        for (int32_t c = 0; c < (*env)->getArrayLength(env, columns); ++c)
            answer.columns.push_back(Text((*env)->getObjectArrayElement(env, columns, c)));
        const int32_t count =
            (*env)->callStaticIntMethod(env, bridge, Method("getNumofRows", ORVIK_JAVA_SIG_GET_NUM_OF_ROWS), r);
        OrvikJavaArray rows =
            (*env)->callStaticObjectMethod(env, bridge, Method("getresults", ORVIK_JAVA_SIG_GET_RESULTS), r);
        OrvikJavaMethod cost = Method("getDimcost", ORVIK_JAVA_SIG_GET_DIMCOST);
        // getNumofRows, not the array's length, decides how many rows are read.
        for (int32_t j = 0; j < count; ++j) {
            OrvikJavaArray row = (*env)->getObjectArrayElement(env, rows, j);
            std::vector<std::string> texts;
            for (int32_t k = 0; k < (*env)->getArrayLength(env, row); ++k)
                texts.push_back(Text((*env)->getObjectArrayElement(env, row, k)));
            answer.rows.push_back(texts);
            r[1].i = j;
            answer.costs.push_back((*env)->callStaticDoubleMethod(env, bridge, cost, r));
        }
        // No getter may leave an exception pending; failures must come only through getException.
        EXPECT_FALSE(vm->Pending());
        return answer;
    }

    odbc::ConnectionCache cache;
    std::unique_ptr<Vm> vm;
    OrvikJavaEnv* env = nullptr;
    OrvikJavaClass bridge = nullptr;
};

TEST_F(BridgeDbTest, EveryColumnButTheFirstCostIsText)
{
    // The first cost column (cOsT) is left out of columns and rows; the second, COST by alias,
    // stays text, so Amount appears twice.
    const Answer a = Query("SELECT Id, Account, cOsT, Amount, Amount AS COST, Born FROM T_Bridge ORDER BY Id");
    EXPECT_EQ(a.exception, "");
    EXPECT_THAT(a.columns, ElementsAre("Id", "Account", "Amount", "COST", "Born"));
    // NULLs come out as empty texts, a DECIMAL keeps its scale (1.25), a DATE its ISO form.
    EXPECT_THAT(a.rows, ElementsAre(ElementsAre("1", "A100", "1.25", "1.25", "2024-03-01"),
                                    ElementsAre("2", "", "", "", "")));
    // A missing cost is 0.
    EXPECT_THAT(a.costs, ElementsAre(10.5, 0.0));
    // A successful query prints one line with its row count.
    EXPECT_EQ(vm->TakeConsole(), "doQuery: 2 rows\n");
}

TEST_F(BridgeDbTest, ACostColumnOfTextIsReadAsANumber)
{
    // Label holds '12.5' and 'abc' as cost: the first reads as 12.5, the second as 0.
    const Answer text = Query("SELECT Id, Label AS Cost FROM T_Bridge ORDER BY Id");
    EXPECT_THAT(text.costs, ElementsAre(12.5, 0.0));
    // Without a cost column every row's cost is 0.
    const Answer none = Query("SELECT Account FROM T_Bridge ORDER BY Id");
    EXPECT_THAT(none.costs, ElementsAre(0.0, 0.0));
}

TEST_F(BridgeDbTest, FailuresComeBackThroughGetException)
{
    // An unknown column fails with the driver's SQLSTATE in the message, and the result has no
    // columns or rows.
    Answer a = Query("SELECT Nothing FROM T_Bridge");
    EXPECT_THAT(a.exception, HasSubstr("[42S22]"));
    EXPECT_THAT(a.columns, IsEmpty());
    EXPECT_THAT(a.rows, IsEmpty());

    // A data source whose server is stopped fails while connecting.
    a = Query("SELECT 1", std::string("DSN=") + orvik::testing::Database().stoppedDsn);
    EXPECT_THAT(a.exception, HasSubstr("cannot connect with the connection text"));

    // With a null connection text doQuery refuses by itself, with its own message naming
    // CONNECTION=.
    OrvikJavaValue args[8] = {};
    args[4].l = String("SELECT 1");
    OrvikJavaValue r[1] = {};
    r[0].l = (*env)->callStaticObjectMethod(env, bridge, Method("doQuery", ORVIK_JAVA_SIG_DO_QUERY), args);
    EXPECT_EQ(Text((*env)->callStaticObjectMethod(env, bridge, Method("getException", ORVIK_JAVA_SIG_GET_EXCEPTION), r)),
              "doQuery: no connection text; give CONNECTION= on the PROC statement");
    // Nothing of a failure on the console.
    EXPECT_EQ(vm->TakeConsole(), "");
}

} // namespace
} // namespace orvik::java
