// The procedure statement, LOAD, LIST and QUERY through jobs on the model database, the engine
// statements on the build's engine, and whole jobs through the orvik executable.
#include "proc/tests/engine_job_fixture.h"
#include "testing/orvik_process.h"
#include "testing/temp_folder.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace proc {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// LOAD is seen through the request a MODELVALIDATE hands the stand-in engine.
class Load : public StandInJobs {
protected:
    // The base teardown runs first; the deletes then remove every row these tests insert: objects
    // 152 and 153, node 52, period 5 and the pair of model 13.
    void TearDown() override
    {
        StandInJobs::TearDown();
        Direct("DELETE FROM WorkspaceNode WHERE Id >= 50");
        Direct("DELETE FROM WorkspaceObject WHERE Id >= 150");
        Direct("DELETE FROM ModelPeriodScenario WHERE ModelId = 13");
        Direct("DELETE FROM PeriodDefinition WHERE Id = 5");
    }
};

// Names come back as given (refnums P03 and ACT, or the folder path), while ids come back with the
// stored names. Period 'aLl' in any letter case gives one request per pair of model 12, the same
// three pairs LIST shows as rows 1 to 3, including the Budget pair although scenario='ACT'.
TEST_F(Load, ByNameFolderPathIdOrEveryPeriod)
{
    struct Case {
        std::string load;
        std::vector<std::string> requests; // what MODELVALIDATE gets, per pair
    };
    const Case cases[] = {
        {"model='Costing' period='P03' scenario='ACT'", {"model=12 Costing period=3 P03 scenario=1 ACT "}},
        {"mod='Samples\\Costing' per='P04' sce='BUD'", {"model=12 Samples\\Costing period=4 P04 scenario=2 BUD "}},
        {"modelid=12 periodid=4 scenarioid=1", {"model=12 Costing period=4 April scenario=1 Actual "}},
        {"modid=31 perid=3 sceid=1", {"model=31 Fact sample period=3 March scenario=1 Actual "}},
        {"model='Costing' period='aLl' scenario='ACT'",
         {"model=12 Costing period=3 March scenario=1 Actual ", "model=12 Costing period=3 March scenario=2 Budget ",
          "model=12 Costing period=4 April scenario=1 Actual "}},
    };
    for (const Case& c : cases) {
        // Ends()[0] is the procedure statement and Ends()[1] is LOAD. The first field of
        // StatementEnd tells the statement: 1 for LOAD, 3 for LIST, 7 for QUERY.
        EXPECT_EQ(Job("load " + c.load + ";\nmodelvalidate;"), orvik::host::kExitOk) << c.load;
        EXPECT_EQ(Ends()[1], (StatementEnd{1, 0, 0})) << c.load;
        // ElementsAreArray needs exactly one engine call per expected pair, in the listed order.
        // So a pair sent twice, or left out, fails the case.
        std::vector<testing::Matcher<const std::string&>> expected;
        for (const std::string& r : c.requests)
            expected.push_back(HasSubstr("cppExecuteModelValidate " + r));
        EXPECT_THAT(Engine("cpp"), ElementsAreArray(expected)) << c.load;
    }
}

// These rows add a second root entry named 'Costing'. The 'Costing' case, which loads in the test
// above, fails here with 27 and message 83.
TEST_F(Load, FailuresKeepTheLoadInvalid)
{
    Direct("INSERT INTO WorkspaceObject (Id, Type, Name, DefaultModelId) VALUES (152, 1, 'Costing', 14)");
    Direct("INSERT INTO WorkspaceNode (Id, ParentId, Name, ObjectId) VALUES (52, 0, 'Costing', 152)");
    // Names of 256 characters fail with the same code and message as unknown names (26/77, 29/79,
    // 31/82), not with a length error of their own.
    const std::string name256(256, 'n');
    struct Case {
        std::string load;
        int code;
        int message;
    };
    // Each case gives LOAD's end code and the message number it adds. A message of 0 means only
    // the messages that every case shares.
    const Case cases[] = {
        {"modelnum=(12)", 24, 0},
        {"model='Nothing' period='P03' scenario='ACT'", 26, 77},
        {"model='Samples\\Nothing'", 26, 77},
        {"model='" + name256 + "' period='P03'", 26, 77},
        {"model='Costing' period='P03'", 27, 83},
        {"modelid=99 period='P03'", 28, 78},
        {"model='Fact sample'", 30, 80}, // a period is needed: id 0 names none
        {"model='Fact sample' period='P99'", 29, 79},
        {"model='Fact sample' period='ALLx'", 29, 79},
        {"model='Fact sample' period='" + name256 + "'", 29, 79},
        {"model='Fact sample' periodid=99", 30, 80},
        {"model='Fact sample' period='P03' scenario='XXX'", 31, 82},
        {"model='Fact sample' period='P03' scenario='" + name256 + "'", 31, 82},
        {"model='Fact sample' period='P03' scenarioid=99", 32, 81},
        {"model='Fact sample' period='P03'", 32, 81},
    };
    for (const Case& c : cases) {
        // The QUERY after a failed LOAD ends with 37, which makes the job's exit code
        // statement-failed.
        EXPECT_EQ(Job("load " + c.load + ";\nquery 'q';"), orvik::host::kExitStatementFailed) << c.load;
        EXPECT_THAT(Ends(), ElementsAre(StatementEnd{0, 0, 0}, StatementEnd{1, c.code, 0}, StatementEnd{7, 37, 2}))
            << c.load;
        // For code 26 with message 77 the expected list is 807-7, 807-77, 807-9, 807-84. For
        // message 0 it is 807-7, 807-9, 807-84.
        std::vector<std::string> messages = {"807-7"};
        if (c.message)
            messages.push_back("807-" + std::to_string(c.message));
        messages.insert(messages.end(), {"807-9", "807-84"});
        EXPECT_THAT(Messages(), ElementsAreArray(messages)) << c.load;
    }
}

// The added pair of model 13 becomes row 4, between models 12 and 31. Its names are cut and lose
// the "(id)" suffix: the model name to 41 characters, the period name to 19.
TEST_F(Load, ListShowsEveryPairInColumns)
{
    Direct("INSERT INTO PeriodDefinition (Id, ParentId, LevelId, Refnum, Name) VALUES (5, 0, 1, 'P05', "
           "'A period with a long name')");
    Direct("INSERT INTO WorkspaceObject (Id, Type, Name, DefaultModelId) VALUES (153, 1, "
           "'A model name longer than the forty-two places of the list', 13)");
    Direct("INSERT INTO ModelPeriodScenario (ModelId, PeriodId, ScenarioId, DataStatus, CalcStatus) VALUES "
           "(13, 5, 1, 0, 0)");
    EXPECT_EQ(Job("list;\nlist;"), orvik::host::kExitOk);
    EXPECT_THAT(Ends(), ElementsAre(StatementEnd{0, 0, 0}, StatementEnd{3, 0, 0}, StatementEnd{3, 0, 0}));
    const std::vector<std::string> lines = {
        "    1    Costing(12)    March(3)     Actual(1) ",
        "    2    Costing(12)    March(3)     Budget(2) ",
        "    3    Costing(12)    April(4)     Actual(1) ",
        "    4    A model name longer than the forty-two pl   A period with a lon    Actual(1) ",
        "    5    Fact sample(31)    March(3)     Actual(1) ",
        "    6    Fact sample(31)    April(4)     Actual(1) ",
        "    7    Bike Works(40)    March(3)     Actual(1) ",
        "    8    Bike Works(40)    April(4)     Actual(1) ",
    };
    std::vector<std::string> listed;
    for (const std::string& line : log) {
        // Only LIST rows start with four spaces and contain a closing parenthesis, so other log
        // lines are dropped.
        if (line.rfind("    ", 0) == 0 && line.find(")") != std::string::npos)
            listed.push_back(line);
    }
    // The job runs LIST twice, so all eight rows are expected twice, in the same order.
    std::vector<std::string> twice = lines;
    twice.insert(twice.end(), lines.begin(), lines.end());
    EXPECT_THAT(listed, ElementsAreArray(twice));

    // LIST publishes what PROCZELTCC held; a list that cannot be read gives 81.
    Job("load model='Nothing';\nlist;");
    EXPECT_EQ(Last(), (StatementEnd{3, 26, 0}));
    // Here the database fails from call 1 on. Only 807-6 and 807-87 appear, with no 807-85, and
    // LIST ends with 81.
    recorder->FailDatabaseFrom(1);
    Job("list;");
    EXPECT_EQ(Last(), (StatementEnd{3, 81, 0}));
    EXPECT_THAT(Messages(), ElementsAre("807-6", "807-87"));
}

using Procedure = StandInJobs;

TEST_F(Procedure, ConnectionChecks)
{
    // The procedure statement reads the list and checks the connection twice.
    Job("");
    ASSERT_THAT(recorder->Submissions(), ElementsAre(4));

    struct Case {
        std::string options;
        size_t failFrom;
        int passing;
        StatementEnd end;
    };
    const std::string wrongLogin =
        "dsn='" + Settings().loginDsn + "' uid='" + Settings().loginUser + "' pw='wrong-" + Settings().loginPassword + "'";
    // A failFrom of size_t(-1) is never reached, so only the options decide. A stopped source, a
    // wrong password and an unknown source each end with 22. Failing from call 0 ends with 22 when
    // 2 calls pass, and with 23 when 3 calls pass.
    const Case cases[] = {
        {Proc(), static_cast<size_t>(-1), 0, {0, 0, 0}},
        {"dsn='" + Settings().stoppedDsn + "'", static_cast<size_t>(-1), 0, {0, 22, 2}},
        {wrongLogin, static_cast<size_t>(-1), 0, {0, 22, 2}},
        {"dsn='NoSuchSource'", static_cast<size_t>(-1), 0, {0, 22, 2}},
        {Proc(), 0, 2, {0, 22, 2}},
        {Proc(), 0, 3, {0, 23, 2}},
    };
    for (const Case& c : cases) {
        recorder->FailDatabaseFrom(c.failFrom, c.passing);
        Step(c.options, "load model='Costing' period='P03' scenario='ACT';");
        EXPECT_EQ(Ends()[0], c.end) << c.options << " " << c.passing;
        // 807-85 appears exactly when the procedure statement ends with a non-zero code, for 22
        // and 23 alike.
        EXPECT_EQ(Logged("ERROR 807-85"), c.end.code != 0) << c.options << " " << c.passing;
        // The password written into wrongLogin must never reach the log, in any case.
        EXPECT_FALSE(Logged("wrong-" + Settings().loginPassword));
    }
    EXPECT_TRUE(Logged("ERROR 807-85: The database cannot be reached with the connection settings of the PROC "
                       "statement."));
}

TEST_F(Procedure, TheQueryStopsWhereJavaWouldStart)
{
    // Without Java the query cannot run: that is its failure's code.
    EXPECT_EQ(Job("load model='Costing' period='P03' scenario='ACT';\nquery 'costs by product' / out=work.costs;"),
              orvik::host::kExitStatementFailed);
    // The query ends with 43. Its messages show it got as far as 807-19 before stopping.
    EXPECT_EQ(Last(), (StatementEnd{7, 43, 0}));
    EXPECT_THAT(Messages(), ElementsAre("807-7", "807-9", "807-20", "807-18", "807-22", "807-19"));
}

using RealEngine = DbJobs;

TEST_F(RealEngine, TheInstallationCheckComparesTheSchemaVersion)
{
    // With the schema's minor version at 108, the check ends with 0 and logs 807-70.
    Step(Proc() + " diag=calc", "");
    EXPECT_THAT(Ends(), ElementsAre(StatementEnd{0, 0, 2}));
    EXPECT_THAT(Messages(), ElementsAre("807-86", "807-70"));
    Direct("UPDATE SchemaVersion SET MinorVersion = 107");
    Step(Proc() + " diag=calc", "");
    // The version goes back to 108 before the checks. The checks read only the recorded job, so
    // later tests see the first value.
    Direct("UPDATE SchemaVersion SET MinorVersion = 108");
    EXPECT_THAT(Ends(), ElementsAre(StatementEnd{0, 65, 2}));
    EXPECT_THAT(Messages(), ElementsAre("807-86", "807-76"));
}

// The engine statements on the build's engine, on Bike Works' March: a calculation, an attribute
// application, a verification and a count of the fact rows over the three stages. The pair gets
// its statuses (4 calculated, then 1 after the fact run); no module stays loaded.
TEST_F(RealEngine, EngineStatementsRunOnTheBuildsEngine)
{
    MarkStatuses();
    // Old 'RE-' summaries are removed first, so the grouped query below sees only this job's four
    // operation ids.
    Direct("DELETE FROM M40_OPERATIONSUMMARY WHERE OperationId LIKE 'RE-%'");
    EXPECT_EQ(Job("load model='Demo\\Bike Works' period='P03' scenario='ACT';\ncalculate opid='RE-CALC';\n"
                  "applyattributes opid='RE-ATTR';\nmodelvalidate opid='RE-CHECK';\n"
                  "stage 'Inputs' id=4011;\nstage 'Operations' id=4012;\nstage 'Sales' id=4013;\n"
                  "factgen msc countrows stages=('Inputs' 'Operations' 'Sales') name='BikeFacts' stagedef=stages "
                  "opid='RE-FACTS';"),
              orvik::host::kExitOk);
    // The end kinds in this job are: 5 for CALCULATE, 13 for APPLYATTRIBUTES, 8 for MODELVALIDATE,
    // 10 for each STAGE and 12 for FACTGEN.
    EXPECT_THAT(Ends(), ElementsAre(StatementEnd{0, 0, 0}, StatementEnd{1, 0, 0}, StatementEnd{5, 0, 0},
                                    StatementEnd{13, 0, 0}, StatementEnd{8, 0, 0}, StatementEnd{10, 0, 0},
                                    StatementEnd{10, 0, 0}, StatementEnd{10, 0, 0}, StatementEnd{12, 0, 0}));
    EXPECT_THAT(Messages(), ElementsAre("807-7", "807-8", "807-17"));
    // Each leftover record must hold zero modules after the job.
    for (const Leftovers& left : recorder->Left())
        EXPECT_EQ(left.modules, 0u);
    // Model 40, period 3, scenario 1 is Bike Works, March, Actual, as row 7 of the list shows.
    EXPECT_EQ(CalcStatus(40, 3, 1), "1");
    EXPECT_EQ(Rows("SELECT OperationId FROM M40_OPERATIONSUMMARY WHERE OperationId LIKE 'RE-%' GROUP BY OperationId "
                   "ORDER BY OperationId"),
              (std::vector<std::vector<std::string>>{{"RE-ATTR"}, {"RE-CALC"}, {"RE-CHECK"}, {"RE-FACTS"}}));
    EXPECT_THAT(Rows("SELECT OperationSummary FROM M40_OPERATIONSUMMARY WHERE OperationId = 'RE-FACTS'").at(0).at(0),
                HasSubstr("21"));
}

// Whole jobs as a user runs them: the orvik executable, its log, its exit status.
class Jobs : public DbJobs {
protected:
    // The job text goes to job.orv in the temporary folder. Its path is passed in single quotes.
    orvik::test::ProcessResult Orvik(const std::string& job)
    {
        return orvik::test::RunOrvik("'" + folder.Write("job.orv", job) + "'");
    }

    orvik::test::TempFolder folder;
};

TEST_F(Jobs, ThroughTheExecutable)
{
    const std::string proc = "proc zelt " + Proc() + ";\n";
    struct Case {
        std::string job;
        int status;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {proc + "load model='Samples\\Costing' period='P03' scenario='ACT';\nlist;\nquit;\n%put code &PROCZELTCC;\n",
         0,
         {"    1    Costing(12)    March(3)     Actual(1) ", "\ncode 0\n"}},
        // A calculation (of the sample model, whose tests start from its schema file).
        {proc + "  load model='Demo\\Bike Works' period='P03' scenario='ACT';\n  calculate;\nquit;\n"
                "%put code &PROCZELTCC;\n",
         0,
         {"NOTE 807-8: Calculating the model.", "Operation summary",
          "Model = Demo\\Bike Works; Period = P03; Scenario = ACT", "\ncode 0\n"}},
        // Bad input, as a new user writes it.
        {proc + "load model='Costing' period='P03' scenario='ACT'\ncalculate;\nquit;\n", 2,
         {"ERROR 129-1: Line 3, column 1: syntax error"}},
        {proc + "load model='Costin' period='P03' scenario='ACT';\ncalculate;\nquit;\n%put code &PROCZELTCC;\n", 1,
         {"ERROR 807-77: The model named by MODEL= cannot be found.", "ERROR 807-92:", "\ncode 112\n"}},
        {"proc zelt dsn='" + Settings().stoppedDsn + "';\nlist;\nquit;\n", 1, {"ERROR 807-85:", "ERROR 807-87:"}},
        {proc + "load model='Costing' period='P03' scenario='ACT';\ncalculate opid='my run';\nquit;\n", 1,
         {"ERROR 807-200: OPID= 'my run' is refused"}},
        {proc + "load model='Fact sample' period='P03' scenario='ACT';\nfactgen msc name='facts 1';\nquit;\n", 1,
         {"ERROR 807-200: NAME= 'facts 1' is refused"}},
    };
    for (const Case& c : cases) {
        const orvik::test::ProcessResult r = Orvik(c.job);
        // The output goes into the failure message, so a wrong status shows the log.
        EXPECT_EQ(r.status, c.status) << c.job << r.output;
        for (const std::string& seen : c.seen)
            EXPECT_THAT(r.output, HasSubstr(seen)) << c.job;
        // No output may carry a sanitizer report, whatever the case's status.
        EXPECT_THAT(r.output, Not(HasSubstr("Sanitizer"))) << c.job;
    }
    // Only the second case calculates and no fact run follows it, so the pair stays at 4, the
    // calculated status.
    EXPECT_EQ(CalcStatus(40, 3, 1), "4");
}

} // namespace
} // namespace proc
