#include "engine/fact/query.h"

#include "engine/foundation/exceptions.h"
#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvik::test::Num;
using orvik::test::ResultSet;
using orvik::test::Text;
using zeltMSCV2::CQuery;
namespace slot = orvik::test::slot;

using FactQueryTest = orvik::test::FakeHostTest;

const char* const kSchemaVersion = " SELECT  MajorVersion, MinorVersion\n"
                                   " FROM    SchemaVersion\n"
                                   " WHERE   id = (select max(Id) from SchemaVersion)\n";

TEST_F(FactQueryTest, OpenBindsTheQueryAndReadsTheNames)
{
    host.SetDatabaseType(2);
    host.Script(kSchemaVersion, ResultSet({Num("MajorVersion"), Num("MinorVersion")}).Row({1, 54}));
    host.Script(" SELECT name from PeriodDefinition where id=3\n",
                ResultSet({Text("name")}).Row({"März"}));
    host.Script(" SELECT name from ScenarioDefinition where id=-2\n",
                ResultSet({Text("name")}).Row({"Plan"}));
    CQuery query;
    query.Open(L"ignored", 12, 3, -2);
    EXPECT_EQ(query.ModelId(), 12);
    EXPECT_EQ(query.PeriodId(), 3);
    EXPECT_EQ(query.ScenarioId(), -2);
    EXPECT_EQ(query.DbType(), eDbSQLServer);
    EXPECT_EQ(query.SchemaVersion().major, 1);
    EXPECT_EQ(query.SchemaVersion().minor, 54);
    EXPECT_EQ(query.GetPeriodName(), L"M\u00e4rz");
    EXPECT_EQ(query.GetScenarioName(), L"Plan");
    query.Close();
    EXPECT_EQ(host.Sql(), (std::vector<std::string>{
                              kSchemaVersion, " SELECT name from PeriodDefinition where id=3\n",
                              " SELECT name from ScenarioDefinition where id=-2\n"}));
    EXPECT_EQ(host.LiveContexts(), 0u);
}

TEST_F(FactQueryTest, NoRowsReadAsEmptyNamesAndVersionZero)
{
    CQuery query;
    query.Open(L"", 12, 9, 9);
    EXPECT_EQ(query.SchemaVersion().major, 0);
    EXPECT_EQ(query.SchemaVersion().minor, 0);
    EXPECT_EQ(query.GetPeriodName(), L"");
    EXPECT_EQ(query.GetScenarioName(), L"");
}

TEST_F(FactQueryTest, ACutStatementIsNeverRun)
{
    CQuery query;
    CALCSTL::StringStream sql;
    sql << " SELECT ";
    sql << std::string(9000, 'x').c_str();
    EXPECT_THROW(query.OpenRowset(sql), CZELTProcException);
    EXPECT_TRUE(host.Sql().empty());
    EXPECT_EQ(query.OpenRowset(std::wstring(L"SELECT 1")), 0);
}

} // namespace
