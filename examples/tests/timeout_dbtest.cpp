// Time-outs through the built orvik: a server that takes connections but never answers (paused)
// ends a login within the login time-out (ORVIK_DB_LOGIN_TIMEOUT, default 30 s) with 807-85, the
// same for the reconnect after a lost connection, and a statement does not log in again after a
// login that timed out; a statement that waits longer than the
// statement time-out (ORVIK_DB_TIMEOUT) ends with a message that says so, never with "could not
// be reached or refused the login".
#include "examples/tests/suite_fixture.h"
#include "testing/paused_server.h"

#include <gmock/gmock.h>

#include <chrono>
#include <future>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

namespace orvik {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using suite::JobRun;

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class Timeouts : public suite::Suite {
protected:
    void TearDown() override { Direct("UNLOCK TABLES"); }

    // True once a session of the server waits for a table lock.
    bool SomeoneWaitsForALock()
    {
        for (const auto& row : Rows("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE STATE LIKE "
                                    "'Waiting for table%'"))
            if (row[0] != "0")
                return true;
        return false;
    }
};

TEST_F(Timeouts, APausedServerEndsTheProcStatementsLoginWithinTheLoginTimeout)
{
    const std::string job = folder.Write("paused.job", "proc zelt dsn=\"&DSN\";\n  list;\nquit;\n"
                                                       "%put code &PROCZELTCC;\n");
    testing::PausedServer paused;
    ASSERT_TRUE(paused.Paused());
    const auto start = std::chrono::steady_clock::now();
    const JobRun run = Run(job, "ORVIK_DB_LOGIN_TIMEOUT=2");
    const double seconds = SecondsSince(start);
    paused.Resume();
    // As for a server that is not there: the PROC statement's check (807-85) and the LIST that
    // cannot read (807-87, code 81), each login given up after 2 s.
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_THAT(Messages(run), ::testing::ElementsAre("807-85", "807-6", "807-87", "129-19")) << run.output;
    EXPECT_THAT(run.output, HasSubstr("\ncode 81\n"));
    EXPECT_LT(seconds, 20.0) << run.output;
}

TEST_F(Timeouts, AStatementLogsInOnceToAPausedServerAndSaysThatNoAnswerCame)
{
    // The PROC statement reads the model list (one login that times out), then checks the
    // connection: at once, with no second login. LOAD and LIST, later statements, try once each.
    const std::string job = folder.Write("once.job", "proc zelt dsn=\"&DSN\";\n%put proc &PROCZELTCC;\n"
                                                     "  load model='Demo\\Bike Works' period='P03' scenario='ACT';\n"
                                                     "%put load &PROCZELTCC;\n  list;\nquit;\n");
    const std::string& socket = testing::Database().socket;
    testing::PausedServer paused;
    ASSERT_TRUE(paused.Paused());
    const int before = testing::WaitingConnections(socket);
    ASSERT_GE(before, 0) << "the accept queue of " << socket << " cannot be read";
    const JobRun run = Run(job, "ORVIK_DB_LOGIN_TIMEOUT=1");
    const int logins = testing::WaitingConnections(socket) - before;
    paused.Resume();
    EXPECT_EQ(logins, 3) << run.output;
    EXPECT_THAT(Messages(run), ::testing::ElementsAre("807-85", "807-7", "807-85", "807-6", "807-87", "129-19"))
        << run.output;
    EXPECT_THAT(run.output, AllOf(HasSubstr("\nproc 22\n"), HasSubstr("\nload 25\n"))) << run.output;
    // Each login that timed out says so, once.
    const std::regex noAnswer("\nERROR: The database gave no answer within 1 s while logging in; this statement "
                              "does not log in to it again\\.\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(run.output.begin(), run.output.end(), noAnswer),
                            std::sregex_iterator()),
              3)
        << run.output;
    EXPECT_THAT(run.output, Not(HasSubstr("could not be reached or refused the login"))) << run.output;
}

TEST_F(Timeouts, AStatementOutlivingTheTimeoutSaysSoAndTheReconnectToAPausedServerEndsWithinTheLoginTimeout)
{
    // The first step's CALCULATE waits for a table that the test holds locked, longer than the
    // statement time-out; the server is paused meanwhile, so the second step's reconnect gets
    // no answer.
    const std::string job = folder.Write(
        "locked.job", "proc zelt dsn=\"&DSN\";\n  load model='Demo\\Bike Works' period='P03' scenario='ACT';\n"
                      "  calculate;\nquit;\n%put first &PROCZELTCC;\n"
                      "proc zelt dsn=\"&DSN\";\n  list;\nquit;\n%put second &PROCZELTCC;\n");
    Direct("LOCK TABLES M40_AccountCenter WRITE, M40_CostElement WRITE");
    auto job_run = std::async(std::launch::async,
                              [&] { return Run(job, "ORVIK_DB_TIMEOUT=4 ORVIK_DB_LOGIN_TIMEOUT=2"); });
    const auto start = std::chrono::steady_clock::now();
    while (!SomeoneWaitsForALock() && SecondsSince(start) < 30)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(SomeoneWaitsForALock()) << job_run.get().output;
    JobRun run;
    {
        testing::PausedServer paused;
        ASSERT_TRUE(paused.Paused());
        run = job_run.get();
    }
    // The statement that waited, and the writing of the summary after it (a login to the paused
    // server): each says that no answer came.
    EXPECT_THAT(run.output, HasSubstr("The database gave no answer within 4 s.")) << run.output;
    EXPECT_THAT(run.output, HasSubstr("no answer within 2 s while logging in")) << run.output;
    EXPECT_THAT(run.output, Not(HasSubstr("could not be reached or refused the login"))) << run.output;
    EXPECT_THAT(run.output, HasSubstr("first 41")) << run.output;
    EXPECT_THAT(Messages(run), ::testing::Contains("807-85")) << run.output;
    EXPECT_THAT(run.output, HasSubstr("second 81")) << run.output;
    EXPECT_LT(SecondsSince(start), 30.0) << run.output;
}

} // namespace
} // namespace orvik
