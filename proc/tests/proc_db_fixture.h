// Procedure tests on the private MariaDB server: the stand-in host in this process with a
// direct connection of the test's own for setting up and checking rows (DbJobTest, for tests
// that run jobs), and on top of it the procedure's state started with the model database's
// login (ProcDbTest, for tests that call the procedure's services directly).
#ifndef ORVIK_PROC_TESTS_PROC_DB_FIXTURE_H
#define ORVIK_PROC_TESTS_PROC_DB_FIXTURE_H

#include "proc/callback_table.h"
#include "testing/db_rows.h"
#include "testing/db_settings.h"
#include "testing/orvik_host.h"
#include "testing/proc_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace proc {

class DbJobTest : public orvik::test::OrvikHostTest {
protected:
    explicit DbJobTest(orvik::host::HostConfig config = Config()) : OrvikHostTest(std::move(config)) {}

    void SetUp() override
    {
        orvik::testing::Database(); // the private data sources, before any ODBC call
        OrvikHostTest::SetUp();
    }

    static const orvik::testing::DatabaseSettings& Settings() { return orvik::testing::Database(); }

    // Runs statements on the test's own connection; a failure fails the test.
    void Direct(const std::string& sql)
    {
        const orvik::odbc::Status status = orvik::testing::ModelDatabase(cache).Execute(sql);
        EXPECT_TRUE(status.ok()) << sql << "\n" << status.Text();
    }
    orvik::testing::TextRows Rows(const std::string& sql)
    {
        return orvik::testing::QueryRows(orvik::testing::ModelDatabase(cache), sql);
    }

    orvik::odbc::ConnectionCache cache;
};

class ProcDbTest : public DbJobTest {
protected:
    explicit ProcDbTest(orvik::host::HostConfig config = Config()) : DbJobTest(std::move(config)) {}

    void SetUp() override
    {
        DbJobTest::SetUp();
        session = std::make_unique<orvik::test::ProcSession>(orvik::testing::Database().dsn);
    }
    void TearDown() override { session.reset(); }

    // The error record of slot 44 for a code.
    BRIXErrInfo ErrorInfo(int code)
    {
        BRIXErrInfo info{};
        t.GetErrorInfo(code, &info);
        return info;
    }

    const BridgeCallbackTable& t = CallbackTable();
    std::unique_ptr<orvik::test::ProcSession> session;
};

} // namespace proc

#endif // ORVIK_PROC_TESTS_PROC_DB_FIXTURE_H
