// The database-backed fake host: the engine's command object over the private MariaDB server.
#include "engine/foundation/command_base.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/string_util.h"
#include "proc/pass_through.h"
#include "testing/db_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using orvik::test::DbHostTest;

// Column numbers start at 1. Dimension 1001 is expected to have exactly three members, the first
// being 2001 "North" and the third having ParentId 2001.
TEST_F(DbHostTest, QueriesReturnRowsThroughTheCallbackTable)
{
    ATL::CCommandBase command;
    ASSERT_EQ(command.Open(L"SELECT Id, Name, ParentId FROM M12_DimMember WHERE DimensionId = 1001 "
                           L"ORDER BY Id"),
              0);
    ASSERT_EQ(command.GetColumnCount(), 3u);
    EXPECT_EQ(command.GetColumnName(2), L"Name");
    ASSERT_EQ(command.MoveNext(), 0);
    EXPECT_EQ(command.GetLong(1), 2001);
    std::wstring name;
    command.GetValue(2, &name);
    EXPECT_EQ(name, L"North");
    ASSERT_EQ(command.MoveNext(), 0);
    ASSERT_EQ(command.MoveNext(), 0);
    EXPECT_EQ(command.GetLong(3), 2001);
    // A fourth move past the last row gives a nonzero result.
    EXPECT_NE(command.MoveNext(), 0);
    command.Close();
    // Closing the command must leave the host holding no context.
    EXPECT_EQ(host.LiveContexts(), 0u);
}

TEST_F(DbHostTest, NullNumbersAndTheDatabaseType)
{
    ATL::CCommandBase command;
    command.Open(L"SELECT DestinationId FROM M12_CostElement WHERE Id = 104");
    ASSERT_EQ(command.MoveNext(), 0);
    // Row 104's DestinationId is expected to be NULL in the model database.
    EXPECT_TRUE(command.IsNull(1));
    command.Close();
    EXPECT_EQ(GetDbType(), eDbMySQL);
}

TEST_F(DbHostTest, SchemaSlotDescribesWithoutRows)
{
    ATL::CCommandBase command;
    command.OpenTable("M12_Dimension");
    EXPECT_EQ(command.GetColumnCount(), 3u);
    EXPECT_EQ(command.GetColumnName(3), L"Refnum");
    // OpenTable describes the table's columns but has no row, so the first move already fails.
    EXPECT_NE(command.MoveNext(), 0);
}

TEST_F(DbHostTest, FailuresCarryTheDriversText)
{
    ATL::CCommandBase command;
    try {
        command.Open(L"SELECT NoSuchColumn FROM M12_Dimension");
        FAIL() << "the query ran";
    } catch (const CZELTProcException& e) {
        EXPECT_NE(std::wstring(e.Description()).find(L"NoSuchColumn"), std::wstring::npos)
            << e.Description();
    }
    EXPECT_THROW(command.ExecuteSQL(L"DELETE FROM NoSuchTable"), CZELTProcException);
    // A temporary table exists only in its own session, so this passes only if the CREATE, INSERT
    // and SELECT run in one session.
    command.ExecuteSQL(L"CREATE TEMPORARY TABLE t_host (v INT)");
    command.ExecuteSQL(L"INSERT INTO t_host VALUES (4)");
    command.Open(L"SELECT v FROM t_host");
    ASSERT_EQ(command.MoveNext(), 0);
    EXPECT_EQ(command.GetLong(1), 4);
    command.ExecuteSQL(L"DROP TEMPORARY TABLE t_host");
}

TEST_F(DbHostTest, InTheProcedureModeQueriesAreTheProceduresViews)
{
    ATL::CCommandBase command;
    ASSERT_EQ(command.Open(L"SELECT Id FROM M12_Dimension ORDER BY Id"), 0);
    // The procedure's data set is open exactly when the host runs queries through the procedure.
    EXPECT_EQ(proc::gDataSetContext.open == 1, orvik::test::DbHost::ThroughProcedure());
    if (orvik::test::DbHost::ThroughProcedure()) {
        EXPECT_EQ(std::string(proc::gDataSetContext.viewName).rfind("BRIXData_", 0), 0u);
        EXPECT_EQ(host.LiveContexts(), 1u);
    }
    command.Close();
    EXPECT_EQ(proc::gDataSetContext.open, 0);
}

} // namespace
