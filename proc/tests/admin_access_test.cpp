// The schema and administrator data source texts, the block release through the host's heap
// and the initialisers of the staging context and the row record.
#include "proc/admin_access.h"

#include "proc/frame.h"
#include "proc/host_access.h"
#include "testing/orvik_host.h"
#include "testing/proc_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace proc {
namespace {

// Each test gets a fresh session whose login (DSN "orvik", user "analyst", a password holding a
// space) is what the schema and connection-string helpers read back.
class AdminAccess : public orvik::test::OrvikHostTest {
protected:
    void SetUp() override
    {
        OrvikHostTest::SetUp();
        session = std::make_unique<orvik::test::ProcSession>("orvik", "analyst", "pass word");
    }
    void TearDown() override { session.reset(); }

    std::unique_ptr<orvik::test::ProcSession> session;
};

TEST_F(AdminAccess, TheSchemaIsTheLoginsUserAndTheAdministratorSourceHasItsOwnName)
{
    char schema[33];
    // The '#' fill means the string checks pass only if GetSchema writes its own terminator.
    std::memset(schema, '#', sizeof schema);
    GetSchema(schema);
    EXPECT_STREQ(schema, "analyst");
    session->SetLogin("orvik", std::string(31, 'u'), "p"); // the longest user id kept
    GetSchema(schema);
    EXPECT_EQ(std::string(schema), std::string(31, 'u'));

    char dsn[16];
    GetAdminDSN(dsn);
    EXPECT_STREQ(dsn, "BRIXADMINDSN");

    session->SetLogin("orvik", "analyst", "pass word");
    char connection[128];
    ASSERT_TRUE(GetAdminConnectionString(connection, sizeof connection));
    // The password is placed unquoted, space and all. This text is 63 characters, so it needs a
    // 64-byte field with its terminator.
    EXPECT_STREQ(connection, "(dsn=BRIXADMINDSN uid=analyst pwd=pass word DBMAX_TEXT=32766); ");
    // A field too small holds nothing rather than a cut login.
    EXPECT_FALSE(GetAdminConnectionString(connection, 40));
    EXPECT_STREQ(connection, "");
}

TEST_F(AdminAccess, FreeMemoryReleasesTheBlockOnceAndClearsThePointer)
{
    void* pool = State()->pool;
    // Live blocks are counted relative to `before`, because the state's pool may already hold
    // blocks from setup.
    const size_t before = host.MemoryPools().LiveBlocks(static_cast<const orvik::host::Pool*>(pool));
    void* block = HostBlock()->memory.wmtpc(pool, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(host.MemoryPools().LiveBlocks(static_cast<const orvik::host::Pool*>(pool)), before + 1);
    // FreeMemory takes the pointer's address so it can null it after the release; that is why a
    // second call finds nothing to free.
    FreeMemory(&block);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(host.MemoryPools().LiveBlocks(static_cast<const orvik::host::Pool*>(pool)), before);
    FreeMemory(&block); // nothing to free
    // A null address is accepted and leaves the pool's count unchanged.
    FreeMemory(nullptr);
    EXPECT_EQ(host.MemoryPools().LiveBlocks(static_cast<const orvik::host::Pool*>(pool)), before);
}

TEST_F(AdminAccess, InitialisersClearTheHeadersAndNameTheStagingTable)
{
    StagingContext context;
    // The 0x5A fill makes each zero or null check prove the initialiser wrote that field.
    std::memset(&context, 0x5A, sizeof context);
    InitDataSetContext(&context, "M12_CalcResults");
    EXPECT_EQ(context.dataSet, nullptr);
    EXPECT_EQ(context.definitions, nullptr);
    EXPECT_EQ(context.columns, nullptr);
    EXPECT_EQ(context.columnCount, 0);
    EXPECT_EQ(context.rowLength, 0);
    EXPECT_EQ(context.rowSequence, 0);
    EXPECT_STREQ(context.table, "M12_CalcResults");

    const std::string longName(400, 't');
    InitDataSetContext(&context, longName.c_str());
    // A 400-character name keeps only as many characters as the table field holds, less one for
    // the terminator.
    EXPECT_EQ(std::string(context.table), longName.substr(0, sizeof context.table - 1));
    InitDataSetContext(&context, nullptr);
    EXPECT_STREQ(context.table, "");

    DBContext record;
    std::memset(&record, 0x5A, sizeof record);
    InitDBContext(&record);
    EXPECT_EQ(record.rowBufferSize, 0);
    EXPECT_EQ(record.columnCount, 0);
    EXPECT_EQ(record.columns, nullptr);
    EXPECT_EQ(record.row, nullptr);
    EXPECT_EQ(record.rowBytesUsed, 0);
}

} // namespace
} // namespace proc
