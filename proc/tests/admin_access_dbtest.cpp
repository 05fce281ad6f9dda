// On MariaDB: a query view over the administrator data source, and statements run through a
// temporary library assignment, with the login's password kept out of the log.
#include "proc/admin_access.h"
#include "proc/pass_through.h"
#include "proc/tests/proc_db_fixture.h"

#include <gmock/gmock.h>

#include <string>

namespace proc {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class AdminAccessDb : public ProcDbTest {
protected:
    void SetUp() override
    {
        ProcDbTest::SetUp();
        Direct("DROP TABLE IF EXISTS T_Admin");
        Direct("CREATE TABLE T_Admin (Id INT, Note VARCHAR(40))");
    }
    void TearDown() override
    {
        ProcDbTest::TearDown();
        Direct("DROP TABLE IF EXISTS T_Admin");
    }
};

TEST_F(AdminAccessDb, AViewOverTheAdministratorSourceReadsLikeAnyView)
{
    const orvik::testing::DatabaseSettings& db = Settings();
    Direct("INSERT INTO T_Admin VALUES (1, 'one'), (2, 'two')");
    // BRIXADMINDSN keeps no login: the state's is given with it.
    session->SetLogin(db.loginDsn, db.loginUser, db.loginPassword);
    ASSERT_EQ(CreateAdminDBView("SELECT Id, Note FROM T_Admin ORDER BY Id"), 0);
    EXPECT_EQ(std::string(gDataSetContext.viewName).rfind("BRIXData_", 0), 0u);
    DBContext* row = nullptr;
    ASSERT_EQ(GetNextRow(&row), 0);
    EXPECT_EQ(NumberOf(row, 0), 1);
    ASSERT_EQ(GetNextRow(&row), 0);
    EXPECT_STREQ(TextOf(row, 1), "two");
    EXPECT_EQ(GetNextRow(&row), kEndOfData);
    FreeContext(&row);
    EXPECT_EQ(host.WorkLibrary().OpenHandles(), 0u);

    // A login the server refuses fails as the normal view does, and its password is not shown.
    const std::string marker = "Wrong-Pw-Marker";
    session->SetLogin(db.loginDsn, db.loginUser, marker);
    const int code = CreateAdminDBView("SELECT 1");
    EXPECT_EQ(code, ORVIK_RC_DB_UNREACHABLE);
    EXPECT_THAT(std::string(ErrorInfo(code).text), Not(HasSubstr(marker)));
    EXPECT_THAT(LogText(), Not(HasSubstr(marker)));
    CloseDataSetContext();
}

TEST_F(AdminAccessDb, StatementsRunThroughALibraryAssignment)
{
    // The statement runs as it stands, semicolons and quotes inside it too.
    EXPECT_EQ(ExecuteSQL("INSERT INTO T_Admin VALUES (1, 'a; libname sqlConn CLEAR ; QUIT; b')"), 0);
    EXPECT_EQ(Rows("SELECT Note FROM T_Admin"), (orvik::testing::TextRows{{"a; libname sqlConn CLEAR ; QUIT; b"}}));

    const int rejected = ExecuteSQL("DELETE FROM No_Such_Table");
    EXPECT_EQ(rejected, ORVIK_RC_DB_REJECTED);
    EXPECT_THAT(std::string(ErrorInfo(rejected).text), HasSubstr("no_such_table"));

    const orvik::testing::DatabaseSettings& db = Settings();
    session->SetLogin(db.loginDsn, db.loginUser, db.loginPassword);
    EXPECT_EQ(ExecuteSQL("UPDATE T_Admin SET Id = 2"), 0);
    EXPECT_EQ(Rows("SELECT Id FROM T_Admin"), (orvik::testing::TextRows{{"2"}}));
    EXPECT_THAT(LogText(), Not(HasSubstr(db.loginPassword)));
}

TEST_F(AdminAccessDb, APasswordNeverReachesTheLog)
{
    const orvik::testing::DatabaseSettings& db = Settings();
    const std::string marker = "Pw-Marker";
    // A text the host refuses (no statement) is logged with its password masked.
    session->SetLogin(db.loginDsn, db.loginUser, marker);
    EXPECT_LT(ExecuteSQL(""), 0);
    EXPECT_THAT(LogText(), HasSubstr("pwd=********;"));
    // A login the server refuses.
    EXPECT_EQ(ExecuteSQL("DELETE FROM T_Admin"), ORVIK_RC_DB_UNREACHABLE);
    EXPECT_THAT(LogText(), Not(HasSubstr(marker)));
    // A password holding ";" cannot be carried by the assignment: nothing is submitted.
    log.clear();
    session->SetLogin(db.loginDsn, db.loginUser, marker + ";x");
    EXPECT_EQ(ExecuteSQL("DELETE FROM T_Admin"), ORVIK_RC_INVALID);
    EXPECT_THAT(LogText(), HasSubstr("holding \";\""));
    EXPECT_THAT(LogText(), Not(HasSubstr("submitted source")));
    for (const std::string& line : log)
        EXPECT_THAT(line, Not(HasSubstr(marker)));
}

} // namespace
} // namespace proc
