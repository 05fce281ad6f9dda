// CALCULATE, APPLYATTRIBUTES and MODELVALIDATE through jobs on the model database, with the
// stand-in engine answering as each test scripts it: the request the engine gets, the pairs it
// runs, the statuses written, the published codes, what every end releases, and the claims that
// keep two jobs off one pair.
#include "proc/catalogue_lookups.h"
#include "proc/tests/engine_job_fixture.h"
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

// Model 12, period 3, scenario 1: the pair whose CalcStatus most tests here read.
constexpr char kLoadPair[] = "load model='Costing' period='P03' scenario='ACT';\n";
// Every pair of model 12 in the seed: (3, 1), the published (3, 2) and (4, 1).
constexpr char kLoadAll[] = "load model='Costing' period='all' scenario='ACT';\n";
// A table the stand-in engine stages a row for, leaving the batch open.
constexpr char kStage[] = ";stage=SchemaVersion";

using EngineStatements = StandInJobs;

// Each case sets every status to 9, scripts one engine result and runs one statement on the pair.
TEST_F(EngineStatements, ResultsBecomeStatusesAndCodes)
{
    struct Case {
        const char* script;
        const char* statement;
        const char* status; // CalcStatus of (12, 3, 1) afterwards, from 9
        StatementEnd end;
        std::vector<std::string> messages;
    };
    // Traced: CALCULATE results 0 and -2 give status 4 with code 0. Result 1 gives status 0, and
    // results 2 and 3 give status 2, each with code 41. APPLYATTRIBUTES gives 4 on 0 and 0 on 1. A
    // refused interface version writes nothing, leaving 9, and ends with code 37, result 2.
    const Case cases[] = {
        {"calc=0", "calculate;", "4", {5, 0, 0}, {"807-7", "807-8"}},
        {"calc=-2", "calculate;", "4", {5, 0, 0}, {"807-7", "807-8"}},
        {"calc=1", "calculate;", "0", {5, 41, 0}, {"807-7", "807-8"}},
        {"calc=2", "calculate;", "2", {5, 41, 0}, {"807-7", "807-8"}},
        {"calc=3", "calculate;", "2", {5, 41, 0}, {"807-7", "807-8"}},
        {"apply=0", "applyattributes;", "4", {13, 0, 0}, {"807-7", "807-17"}},
        {"apply=1", "applyattributes;", "0", {13, 41, 0}, {"807-7", "807-17"}},
        {"version=325", "calculate;", "9", {5, 37, 2}, {"807-7", "807-8", "807-89"}},
        {"version=325", "applyattributes;", "9", {13, 37, 2}, {"807-7", "807-17", "807-89"}},
    };
    for (const Case& c : cases) {
        MarkStatuses();
        // kStage leaves a staged batch open, so the leftover checks show whether each end releases
        // it.
        Script(std::string(c.script) + kStage);
        const int status = Job(std::string(kLoadPair) + c.statement);
        // The exit status is failed exactly when the statement's code is not 0.
        EXPECT_EQ(status, c.end.code == 0 ? orvik::host::kExitOk : orvik::host::kExitStatementFailed) << c.script;
        // The ends are the PROC statement, the LOAD, then the statement under test.
        EXPECT_THAT(Ends(), ElementsAre(StatementEnd{0, 0, 0}, StatementEnd{1, 0, 0}, c.end)) << c.script;
        EXPECT_EQ(CalcStatus(12, 3, 1), c.status) << c.script;
        // The model's other period is never written.
        EXPECT_EQ(CalcStatus(12, 4, 1), "9") << c.script;
        // 807-8 follows each CALCULATE and 807-17 each APPLYATTRIBUTES, even when the version is
        // refused afterwards.
        EXPECT_THAT(Messages(), ElementsAreArray(c.messages)) << c.script;
        // The staged batch, its view and the module are gone whatever the end.
        EXPECT_EQ(recorder->Left().back().stagingActive, 0) << c.script;
        EXPECT_EQ(recorder->Left().back().workHandles, 0u) << c.script;
        EXPECT_EQ(recorder->Left().back().modules, 0u) << c.script;
    }
    EXPECT_TRUE(Logged("ERROR 807-89: The calculation engine has interface version 325; this procedure needs version 324."));
    // Nothing staged reached the table.
    EXPECT_THAT(Rows("SELECT COUNT(*) FROM SchemaVersion"), ElementsAre(ElementsAre("1")));
}

// The script gives one CALCULATE result per pair, in the order the pairs are run.
TEST_F(EngineStatements, AllPeriodsRunEveryUnpublishedPairOfTheModel)
{
    MarkStatuses();
    // The results are 0 for (3, 1) and 2 for (4, 1).
    Script("calc=0,2");
    // The last pair's 2 fails the job with code 41, even though the first pair ended well.
    EXPECT_EQ(Job(std::string(kLoadAll) + "calculate;"), orvik::host::kExitStatementFailed);
    EXPECT_EQ(Last(), (StatementEnd{5, 41, 0}));
    EXPECT_EQ(CalcStatus(12, 3, 1), "4");
    EXPECT_EQ(CalcStatus(12, 3, 2), "9"); // published
    EXPECT_EQ(CalcStatus(12, 4, 1), "2");
    // Only model 12 is run.
    EXPECT_EQ(CalcStatus(31, 3, 1), "9");
    // The published (3, 2) never reaches the engine.
    EXPECT_THAT(Engine("cppExecuteCalc"),
                ElementsAre(HasSubstr("model=12 Costing period=3 March scenario=1 Actual"),
                            HasSubstr("model=12 Costing period=4 April scenario=1 Actual")));
    // The published pair gets one 807-90 note, after the statement's 807-8.
    EXPECT_THAT(Messages(), ElementsAre("807-7", "807-8", "807-90"));
    EXPECT_TRUE(Logged("NOTE 807-90: Period March and scenario Budget are published; they are not calculated."));

    // The code is the last pair's.
    Script("calc=2,0");
    // With 0 for the last pair, the code is 0 even though the first pair failed.
    Job(std::string(kLoadAll) + "applyattributes;");
    EXPECT_EQ(Last(), (StatementEnd{13, 0, 0}));
}

// Statements on a published pair are skipped and keep the code the statement before them left.
TEST_F(EngineStatements, PublishedPairsLeaveTheCodeAsItWas)
{
    // A refused statement publishes 190 first; the published pair keeps it.
    EXPECT_EQ(Job("load model='Costing' period='P03' scenario='BUD';\ncalculate opid='a b';\ncalculate;"),
              orvik::host::kExitStatementFailed);
    // The bad OPID= ends with 190 and result 2. The CALCULATE on the published (12, 3, 2) keeps
    // 190, with result 0.
    EXPECT_THAT(Ends(), ElementsAre(StatementEnd{0, 0, 0}, StatementEnd{1, 0, 0}, StatementEnd{5, 190, 2},
                                    StatementEnd{5, 190, 0}));
    // Neither statement reached the engine.
    EXPECT_THAT(Engine(), IsEmpty());
    // The published pair's status stays 0.
    EXPECT_EQ(CalcStatus(12, 3, 2), "0");

    // With all of model 12 published, APPLYATTRIBUTES over every pair skips each one.
    Direct("UPDATE ModelPeriodScenario SET DataStatus = 1 WHERE ModelId = 12");
    Job(std::string(kLoadAll) + "applyattributes opid='bad!';\napplyattributes;");
    EXPECT_EQ(Last(), (StatementEnd{13, 190, 0}));
    // Each APPLYATTRIBUTES posts 807-17. The refused OPID= adds 807-200, and the second
    // APPLYATTRIBUTES adds one 807-90 per published pair, three in all.
    EXPECT_THAT(Messages(), ElementsAre("807-7", "807-17", "807-200", "807-17", "807-90", "807-90", "807-90"));
}

TEST_F(EngineStatements, OperationIds)
{
    const std::string id63(63, 'x');
    const std::string id64 = id63 + "y";
    const std::string id70 = id63 + "1234567";
    struct Case {
        std::string option;
        std::string passed; // empty: a generated id
        std::vector<std::string> messages;
    };
    // Traced: without OPID= the engine gets a generated version-4 UUID with generated=1, and a
    // given id gets generated=0. 64 characters lose the last one silently, while 70 lose seven and
    // add 807-62.
    const Case cases[] = {
        {"", "", {"807-7", "807-8"}},
        {"opid='Run-7.a_b:c'", "opid=Run-7.a_b:c generated=0", {"807-7", "807-8"}},
        {"opid='" + id63 + "'", "opid=" + id63 + " generated=0", {"807-7", "807-8"}},
        {"opid='" + id64 + "'", "opid=" + id63 + " generated=0", {"807-7", "807-8"}},
        {"opid='" + id70 + "'", "opid=" + id63 + " generated=0", {"807-7", "807-8", "807-62"}},
    };
    for (const Case& c : cases) {
        Job(std::string(kLoadPair) + "calculate " + c.option + ";");
        ASSERT_THAT(Engine("cppExecuteCalc"), SizeIs(1)) << c.option;
        const std::string line = Engine("cppExecuteCalc")[0];
        if (c.passed.empty())
            EXPECT_THAT(line, testing::ContainsRegex("opid=[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12} generated=1"));
        else
            EXPECT_THAT(line, HasSubstr(c.passed)) << c.option;
        EXPECT_THAT(Messages(), ElementsAreArray(c.messages)) << c.option;
    }

    // An id that is not letters, digits and . _ : - ends the statement before the engine loads.
    for (const char* statement : {"calculate", "applyattributes", "modelvalidate"}) {
        // A blank, a quote, a semicolon, parentheses and accented letters each fall outside the
        // allowed set.
        for (const char* id : {"a b", "a'b", "x;y", "(z)", "\xc3\xa9t\xc3\xa9"}) {
            Job(std::string(kLoadPair) + statement + " opid=\"" + id + "\";");
            // Each statement ends with code 190, result 2, and the engine is never called.
            EXPECT_EQ(Last().code, 190) << statement << " " << id;
            EXPECT_EQ(Last().result, 2) << statement << " " << id;
            EXPECT_THAT(Engine(), IsEmpty()) << statement << " " << id;
            EXPECT_TRUE(Logged(std::string("ERROR 807-200: OPID= '") + id + "' is refused")) << id;
        }
    }
}

// MSGLIMIT=, or MSGL=, as each engine statement passes it to the engine.
TEST_F(EngineStatements, MessageLimits)
{
    // Traced: no option, 0 and -5 give the default 50, while -1 and 7 pass as given. 2^32 and 2^32
    // + 2 give 2147483647 rather than wrapping to 0 and 2.
    const std::pair<const char*, const char*> cases[] = {
        {"", "msglimit=50"},      {"msglimit=0", "msglimit=50"}, {"msglimit=-1", "msglimit=-1"},
        {"msgl=-5", "msglimit=50"}, {"msglimit=7", "msglimit=7"},
        // The engine holds its limits in 32 bits: a larger one is its largest, not taken modulo 2^32.
        {"msglimit=4294967296", "msglimit=2147483647"}, {"msglimit=4294967298", "msglimit=2147483647"},
    };
    for (const auto& [option, passed] : cases) {
        for (const char* statement : {"calculate", "applyattributes", "modelvalidate"}) {
            Job(std::string(kLoadPair) + statement + " " + option + ";");
            // Engine("cpp") gathers every cpp call, so there is one line per job whichever
            // statement ran.
            ASSERT_THAT(Engine("cpp"), SizeIs(1)) << statement << " " << option;
            EXPECT_THAT(Engine("cpp")[0], HasSubstr(std::string(" ") + passed + " ")) << statement << " " << option;
        }
    }
    // FACTGEN limits its MSGLIMIT= the same way.
    Job(std::string(kLoadPair) + "factgen msc msglimit=4294967296;");
    EXPECT_THAT(Engine("cppExecuteFactGen"), ElementsAre(HasSubstr(" msglimit=2147483647 ")));

    // The driver-sequence limit alike: beyond the range its nearest end (a negative one still
    // means no limit).
    const std::pair<const char*, const char*> sequences[] = {
        {"dsl=4294967296", "dsl=2147483647"}, {"dsl=2147483647", "dsl=2147483647"},
        {"dsl=-4294967296", "dsl=-2147483648"}, {"dsl=0", "dsl=0"}};
    // DSL= is tried on CALCULATE only: 2^32 gives 2147483647, and -2^32 gives -2147483648.
    for (const auto& [option, passed] : sequences) {
        Job(std::string(kLoadPair) + "calculate " + option + ";");
        EXPECT_THAT(Engine("cppExecuteCalc"), ElementsAre(HasSubstr(std::string(" ") + passed + " "))) << option;
    }
}

// One job runs two CALCULATEs, an APPLYATTRIBUTES and a MODELVALIDATE, and the four requests are
// compared.
TEST_F(EngineStatements, TheRequestOfEachStatement)
{
    // The directory carried by the requests and by the path answers.
    const std::string dir = std::string(ORVIK_BUILD_DIR) + "/misc/brixproczelt/";
    Job(std::string(kLoadPair) + "calculate dsl=5 drvrules=on;\ncalculate driverrules=off;\napplyattributes;\n"
        "modelvalidate;");
    const std::vector<std::string> engine = Engine("cpp");
    ASSERT_THAT(engine, SizeIs(4));
    // The session part that CALCULATE and APPLYATTRIBUTES share: loggers, file slots, login and
    // directory.
    const std::string session = " loggers=00000 files=[||] login=[        |8|" + Settings().dsn + "] lib=[] dir=" + dir;
    // DSL=5 and DRVRULES=ON give dsl=5 and rules=1, with doq=1.000000.
    EXPECT_THAT(engine[0], AllOf(HasSubstr("cppExecuteCalc model=12 Costing period=3 P03 scenario=1 ACT "),
                                 HasSubstr(" dsl=5 rules=1 doq=1.000000 dbtype=5 checks=00000"), HasSubstr(session)));
    // Without DSL= the request has dsl=-1, and DRIVERRULES=OFF gives rules=0.
    EXPECT_THAT(engine[1], AllOf(HasSubstr(" dsl=-1 rules=0 doq=1.000000 dbtype=5"), HasSubstr(session)));
    // APPLYATTRIBUTES passes dsl=0, rules=0 and doq=0.000000.
    EXPECT_THAT(engine[2], AllOf(HasSubstr("cppApplyAttributes model=12 Costing"),
                                 HasSubstr(" dsl=0 rules=0 doq=0.000000 dbtype=5"), HasSubstr(session)));
    // MODELVALIDATE gets an empty login of length 0 and dir=(null).
    EXPECT_THAT(engine[3], AllOf(HasSubstr("cppExecuteModelValidate model=12 Costing"),
                                 HasSubstr(" dbtype=5 checks=00000 loggers=00000 files=[||] login=[|0|] lib=[] dir=(null)")));
    // The engine's path requests are answered from the request while CALCULATE or
    // APPLYATTRIBUTES runs.
    const std::string during = "STANDIN paths temp3=" + dir + " bench1= trace2=";
    // Three answers come from the session, during the two CALCULATEs and the APPLYATTRIBUTES. The
    // fourth, during MODELVALIDATE, is all (null).
    EXPECT_THAT(Engine("paths"),
                ElementsAre(during, during, during, "STANDIN paths temp3=(null) bench1=(null) trace2=(null)"));
}

// BRIX_CALC_DEBUG=Y is set before each job, yet the request keeps loggers=00000 and carries no
// session.
TEST_F(EngineStatements, ModelValidateTakesItsChecksAndNoSession)
{
    // Traced: each long name and its short form set the same digit; uasgnact sets the second and
    // emptyattr the fourth, for example. MSGL= beside them leaves checks unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"", "checks=00000"},
        {"overdrivensourceaccount unassignedaccount zerocostaccount emptyattribute negativedriverquantityassignment",
         "checks=11111"},
        {"ovrdrvsrcact", "checks=10000"},
        {"uasgnact", "checks=01000"},
        {"zcostact", "checks=00100"},
        {"emptyattr", "checks=00010"},
        {"negdrvqtyasgn", "checks=00001"},
        {"uasgnact emptyattr msgl=3", "checks=01010"},
    };
    for (const auto& [options, checks] : cases) {
        Job(std::string(kLoadPair) + "modelvalidate " + options + ";", "%let BRIX_CALC_DEBUG=Y;\n");
        ASSERT_THAT(Engine("cppExecuteModelValidate"), SizeIs(1)) << options;
        EXPECT_THAT(Engine("cppExecuteModelValidate")[0],
                    AllOf(HasSubstr(checks), HasSubstr("dbtype=5 "), HasSubstr("loggers=00000 files=[||] login=[|0|] lib=[] dir=(null)")))
            << options;
    }
}

// MODELVALIDATE over every pair, with a scripted result of 2.
TEST_F(EngineStatements, ModelValidateRunsEveryPairAndWritesNothing)
{
    MarkStatuses();
    Script("validate=2");
    // The job exits OK with code 0, even though the engine returned 2.
    EXPECT_EQ(Job(std::string(kLoadAll) + "modelvalidate;"), orvik::host::kExitOk);
    EXPECT_EQ(Last(), (StatementEnd{8, 0, 0}));
    // Unlike CALCULATE, MODELVALIDATE also runs the published (3, 2).
    EXPECT_THAT(Engine("cppExecuteModelValidate"),
                ElementsAre(HasSubstr("period=3 March scenario=1 Actual"), HasSubstr("period=3 March scenario=2 Budget"),
                            HasSubstr("period=4 April scenario=1 Actual")));
    // No status is written.
    EXPECT_EQ(CalcStatus(12, 3, 1), "9");
    EXPECT_EQ(CalcStatus(12, 4, 1), "9");
    // Only the LOAD's message appears: MODELVALIDATE adds none of its own.
    EXPECT_THAT(Messages(), ElementsAre("807-7"));

    // A refused version does not stop it either.
    Script("version=325");
    Job(std::string(kLoadPair) + "modelvalidate;");
    // The code is still 0 after the interface version is refused.
    EXPECT_EQ(Last(), (StatementEnd{8, 0, 0}));
}

// A failed LOAD follows a good one, and each engine statement after it ends with 35.
TEST_F(EngineStatements, TheLastLoadDecides)
{
    // After a LOAD that failed, the state holds the earlier ids under the failed LOAD's names:
    // every engine statement is refused and nothing runs or is written.
    struct Case {
        const char* load;
        StatementEnd loadEnd;
        const char* loadMessage;
    };
    // An unknown model fails the LOAD with 26 and 807-77; an unknown period fails it with 29 and
    // 807-79.
    const Case cases[] = {
        {"load model='Nothing';", {1, 26, 0}, "807-77"},
        {"load model='Costing' period='P99' scenario='ACT';", {1, 29, 0}, "807-79"},
    };
    for (const Case& c : cases) {
        MarkStatuses();
        // APPLYATTRS and MODELVAL are taken for the full statement names.
        EXPECT_EQ(Job(std::string(kLoadPair) + c.load + "\ncalculate;\napplyattrs;\nmodelval;\nfactgen msc;"),
                  orvik::host::kExitStatementFailed);
        // After the LOAD's end come CALCULATE, APPLYATTRIBUTES, MODELVALIDATE and FACTGEN, each
        // with 35 and result 0.
        EXPECT_THAT(Ends(), ElementsAre(StatementEnd{0, 0, 0}, StatementEnd{1, 0, 0}, c.loadEnd, StatementEnd{5, 35, 0},
                                        StatementEnd{13, 35, 0}, StatementEnd{8, 35, 0}, StatementEnd{12, 35, 0}))
            << c.load;
        // Each LOAD posts 807-7. Each refused statement posts 807-84, after the start message of
        // CALCULATE (807-8) or APPLYATTRIBUTES (807-17).
        EXPECT_THAT(Messages(), ElementsAre("807-7", "807-7", c.loadMessage, "807-8", "807-84", "807-17", "807-84",
                                            "807-84", "807-84"))
            << c.load;
        EXPECT_THAT(Engine(), IsEmpty()) << c.load;
        EXPECT_EQ(CalcStatus(12, 3, 1), "9") << c.load;
    }
}

// PERIOD= with SCENARIO='All' is refused before the engine runs, with code 190 and result 2 for
// all three statements.
TEST_F(EngineStatements, APeriodWithEveryScenarioIsRefused)
{
    struct Case {
        const char* statement;
        StatementEnd end;
    };
    const Case cases[] = {
        {"calculate;", {5, 190, 2}}, {"applyattributes;", {13, 190, 2}}, {"modelvalidate;", {8, 190, 2}}};
    for (const Case& c : cases) {
        MarkStatuses();
        Job(std::string("load model='Costing' period='P03' scenario='All';\n") + c.statement);
        EXPECT_EQ(Last(), c.end) << c.statement;
        EXPECT_THAT(Engine(), IsEmpty()) << c.statement;
        EXPECT_EQ(CalcStatus(12, 3, 1), "9");
    }
    EXPECT_TRUE(Logged("ERROR 807-201: MODELVALIDATE needs one scenario when LOAD names a period"));
    // FACTGEN leaves the refusal to the engine.
    Job("load model='Costing' period='P03' scenario='All';\nfactgen msc;");
    // FACTGEN passes scenario=0 on to the engine.
    EXPECT_THAT(Engine("cppExecuteFactGen"), ElementsAre(HasSubstr("period=3 P03 scenario=0 ")));
}

// A database failure while the pairs are read ends the statement without an engine call and leaves
// nothing loaded.
TEST_F(EngineStatements, APairListThatCannotBeReadEndsTheStatementAndReleasesTheEngine)
{
    struct Case {
        const char* statement;
        StatementEnd end;
    };
    // CALCULATE and APPLYATTRIBUTES end with 81 and MODELVALIDATE with 152, each posting 807-87.
    const Case cases[] = {{"calculate;", {5, 81, 0}}, {"applyattributes;", {13, 81, 0}}, {"modelvalidate;", {8, 152, 0}}};
    for (const Case& c : cases) {
        // FailDatabaseFrom(2) makes the database fail during the job. Setting the point to the
        // largest size_t afterwards means it is never reached, so the later cases run normally.
        recorder->FailDatabaseFrom(2);
        Job(std::string(kLoadAll) + c.statement);
        recorder->FailDatabaseFrom(static_cast<size_t>(-1));
        EXPECT_EQ(Last(), c.end) << c.statement;
        EXPECT_THAT(Messages(), testing::Contains("807-87")) << c.statement;
        EXPECT_THAT(Engine(), IsEmpty());
        EXPECT_EQ(recorder->Left().back().modules, 0u);
        EXPECT_EQ(recorder->Left().back().workHandles, 0u);
    }
}

// A module folder without the engine.
class WithoutEngine : public DbJobs {
protected:
    // The host is configured with a module path that holds no engine.
    WithoutEngine() : DbJobs(NoEngine()) {}
    // The usual config, with only the module path changed.
    static orvik::host::HostConfig NoEngine()
    {
        orvik::host::HostConfig config = Config();
        config.modulePath = std::string(ORVIK_BUILD_DIR) + "/no-engine-here";
        return config;
    }
};

// Loading the engine fails with code 39 for every statement. CALCULATE and APPLYATTRIBUTES post
// 807-64, MODELVALIDATE and FACTGEN post 807-65, and no status changes.
TEST_F(WithoutEngine, EveryEngineStatementPublishesItsFailure)
{
    struct Case {
        const char* statement;
        StatementEnd end;
        const char* message;
    };
    const Case cases[] = {{"calculate;", {5, 39, 0}, "807-64"},
                          {"applyattributes;", {13, 39, 0}, "807-64"},
                          {"modelvalidate;", {8, 39, 0}, "807-65"},
                          {"factgen msc;", {12, 39, 0}, "807-65"}};
    for (const Case& c : cases) {
        MarkStatuses();
        EXPECT_EQ(Job(std::string(kLoadPair) + c.statement), orvik::host::kExitStatementFailed) << c.statement;
        EXPECT_EQ(Last(), c.end) << c.statement;
        EXPECT_THAT(Messages(), testing::Contains(c.message)) << c.statement;
        EXPECT_EQ(CalcStatus(12, 3, 1), "9") << c.statement;
    }
}

// The BRIX_CALC_* macros set in the job's prologue become the request's logger digits and file
// slots.
TEST_F(EngineStatements, LoggerSettingsComeFromTheMacroVariables)
{
    orvik::test::TempFolder folder;
    const std::string trace = folder.Path("trace.txt");
    const std::string bench = folder.Path("bench.txt");
    const std::string memory = folder.Path("memory.txt");
    // Every file and every switch is set.
    const std::string all = "%let BRIX_CALC_TFILE=" + trace + ";\n%let BRIX_CALC_TRAC=Y;\n%let BRIX_CALC_BFILE=" + bench +
                            ";\n%let BRIX_CALC_BMRK=Yes;\n%let BRIX_CALC_MFILE=" + memory +
                            ";\n%let BRIX_CALC_MSTAT=Y;\n%let BRIX_CALC_DEBUG=Y;\n%let BRIX_CALC_ORVIK=Y;\n";
    // Both statements pass loggers=11111, and CALCULATE's line carries the three files in trace,
    // benchmark, memory order.
    EXPECT_EQ(Job(std::string(kLoadPair) + "calculate;\napplyattributes;", all), orvik::host::kExitOk);
    EXPECT_THAT(Engine("cpp"), ElementsAre(HasSubstr("loggers=11111 files=[" + trace + "|" + bench + "|" + memory + "]"),
                                           HasSubstr("loggers=11111")));
    // Both runs get the benchmark and trace files from the path answers.
    EXPECT_THAT(Engine("paths"), ElementsAre(HasSubstr(" bench1=" + bench + " trace2=" + trace),
                                             HasSubstr(" bench1=" + bench + " trace2=" + trace)));
    // The engine's trace and benchmark files, written through the file slots.
    EXPECT_EQ(orvik::test::TempFolder::Read(trace), "trace of cppExecuteCalc\r\ntrace of cppApplyAttributes\r\n");
    // Each file gets one CRLF-ended line per statement.
    EXPECT_EQ(orvik::test::TempFolder::Read(bench), "benchmark of cppExecuteCalc\r\nbenchmark of cppApplyAttributes\r\n");

    // Switches without their files are turned off with a warning; BRIX_CALC_BMRK warns
    // whatever its value.
    struct Case {
        std::string before;
        std::vector<std::string> messages;
        const char* loggers;
    };
    // Traced: BRIX_CALC_BMRK without BRIX_CALC_BFILE warns 807-57 for N and Y alike. TRAC=Y
    // without a trace file warns 807-58, while TRAC=N does not. ORVIK=Y with TRAC=y sets only the
    // third digit and warns nothing, and a trace file alone sets nothing. MSTAT=Yes without a
    // memory file warns 807-59. Every warning comes before the LOAD's 807-7.
    const Case cases[] = {
        {"%let BRIX_CALC_BMRK=N;\n", {"807-57"}, "loggers=00000"},
        {"%let BRIX_CALC_BMRK=Y;\n", {"807-57"}, "loggers=00000"},
        {"%let BRIX_CALC_TRAC=Y;\n", {"807-58"}, "loggers=00000"},
        {"%let BRIX_CALC_TRAC=N;\n", {}, "loggers=00000"},
        {"%let BRIX_CALC_ORVIK=Y;\n%let BRIX_CALC_TRAC=y;\n", {}, "loggers=00100"},
        {"%let BRIX_CALC_TFILE=" + trace + ";\n", {}, "loggers=00000"},
        {"%let BRIX_CALC_MSTAT=Yes;\n", {"807-59"}, "loggers=00000"},
    };
    for (const Case& c : cases) {
        // Every BRIX_CALC_* macro is emptied before each case, so only that case's prologue
        // counts.
        for (const char* name : {"BRIX_CALC_TFILE", "BRIX_CALC_TRAC", "BRIX_CALC_BFILE", "BRIX_CALC_BMRK",
                                 "BRIX_CALC_MFILE", "BRIX_CALC_MSTAT", "BRIX_CALC_DEBUG", "BRIX_CALC_ORVIK"})
            host.MacroTable().Set(name, "");
        Job(std::string(kLoadPair) + "calculate;", c.before);
        std::vector<std::string> messages = c.messages;
        messages.insert(messages.end(), {"807-7", "807-8"});
        EXPECT_THAT(Messages(), ElementsAreArray(messages)) << c.before;
        ASSERT_THAT(Engine("cpp"), SizeIs(1)) << c.before;
        EXPECT_THAT(Engine("cpp")[0], HasSubstr(c.loggers)) << c.before;
    }
    // The warning names the value's length: 'Yes' is 3 characters.
    EXPECT_TRUE(Logged("BRIX_CALC_MSTAT (3 characters) asks for memory statistics"));
}

// The login comes from the step's PROC options, with the password resolved from a macro.
TEST_F(EngineStatements, LoginValuesReachTheRequestButNoPasswordTheLog)
{
    const std::string dsn = Settings().loginDsn;
    const std::string user = Settings().loginUser;
    const std::string password = Settings().loginPassword;
    host.MacroTable().Set("pw", password); // as orvik --set pw takes it from the environment
    EXPECT_EQ(Step("dsn='" + dsn + "' uid='" + user + "' pw=\"&pw\"", std::string(kLoadPair) + "calculate;"),
              orvik::host::kExitOk);
    // The request carries the user, the password's length and the DSN.
    EXPECT_THAT(Engine("cppExecuteCalc"),
                ElementsAre(HasSubstr("login=[" + user + "|" + std::to_string(password.size()) + "|" + dsn + "]")));
    EXPECT_FALSE(Logged(password));
}

// A pair claimed on the test's own connection stands for another job calculating it.
class ClaimedPairs : public StandInJobs {
protected:
    void TearDown() override
    {
        cache.Clear(); // the test's claims go with its connection
        StandInJobs::TearDown();
    }
    static PairClaimTexts Texts(int model, int period, int scenario)
    {
        // Database type 5, the dbtype=5 that every request in these tests shows.
        constexpr int kMySql = 5;
        return PairClaimSql(kMySql, model, period, scenario);
    }
    // True when the test's connection got the claim.
    bool Claim(int model, int period, int scenario)
    {
        // The check returns one row holding "1" when this connection holds the claim.
        const auto rows = Rows(Texts(model, period, scenario).check);
        return rows.size() == 1 && rows[0] == std::vector<std::string>{"1"};
    }
    // Gives the claim up on the same connection.
    void Release(int model, int period, int scenario) { Direct(Texts(model, period, scenario).release); }
};

// With (12, 3, 1) claimed by the test, each statement leaves the pair alone and fails.
TEST_F(ClaimedPairs, APairAnotherJobHoldsIsLeftAsItIs)
{
    MarkStatuses();
    ASSERT_TRUE(Claim(12, 3, 1));
    Script("calc=0;apply=0;facts=0");
    struct Case {
        const char* statement;
        StatementEnd end;
    };
    // CALCULATE and APPLYATTRIBUTES end with 41 and FACTGEN with 177, each posting 807-202.
    const Case cases[] = {
        {"calculate;", {5, 41, 0}}, {"applyattributes;", {13, 41, 0}}, {"factgen msc;", {12, 177, 0}}};
    for (const Case& c : cases) {
        EXPECT_EQ(Job(std::string(kLoadPair) + c.statement), orvik::host::kExitStatementFailed) << c.statement;
        EXPECT_EQ(Last(), c.end) << c.statement;
        EXPECT_THAT(Messages(), testing::Contains("807-202")) << c.statement;
        // The engine is never called, and the status stays 9.
        EXPECT_THAT(Engine("cpp"), IsEmpty()) << c.statement;
        EXPECT_EQ(CalcStatus(12, 3, 1), "9") << c.statement;
        EXPECT_EQ(recorder->Left().back().modules, 0u) << c.statement;
        EXPECT_EQ(recorder->Left().back().workHandles, 0u) << c.statement;
        EXPECT_TRUE(Logged("ERROR 807-202: Period P03 and scenario ACT are being calculated by another job; "
                           "they are left as that job writes them."))
            << c.statement << "\n" << LogText();
    }

    // Every period: the other pairs are calculated, and the code is the last pair's.
    Job(std::string(kLoadAll) + "calculate;");
    // (4, 1) is the last pair and ends with 0, so the code is 0 even though (3, 1) was skipped.
    EXPECT_EQ(Last(), (StatementEnd{5, 0, 0}));
    EXPECT_THAT(Engine("cppExecuteCalc"), ElementsAre(HasSubstr("period=4 April scenario=1 Actual")));
    EXPECT_EQ(CalcStatus(12, 3, 1), "9");
    EXPECT_EQ(CalcStatus(12, 4, 1), "4");

    // Once the other job gives the pair up, it is calculated.
    Release(12, 3, 1);
    // Once the claim is released, the pair is calculated and written 4.
    EXPECT_EQ(Job(std::string(kLoadPair) + "calculate;"), orvik::host::kExitOk);
    EXPECT_EQ(CalcStatus(12, 3, 1), "4");
}

// After each end, whether good, failed or refused by version, the test's connection can claim the
// pair at once.
TEST_F(ClaimedPairs, EveryEndOfAPairGivesItsClaimUp)
{
    struct Case {
        const char* script;
        const char* statement;
        int code;
    };
    // Traced: the codes are 0, 41 and 37 for CALCULATE, 41 for APPLYATTRIBUTES, and 0, 41 and 179
    // for FACTGEN.
    const Case cases[] = {
        {"calc=0", "calculate;", 0},          {"calc=2", "calculate;", 41},     {"version=325", "calculate;", 37},
        {"apply=1", "applyattributes;", 41}, {"facts=0", "factgen msc;", 0}, {"facts=1", "factgen msc;", 41},
        {"version=325", "factgen msc;", 179},
    };
    for (const Case& c : cases) {
        Script(c.script);
        Job(std::string(kLoadPair) + c.statement);
        EXPECT_EQ(Last().code, c.code) << c.script << " " << c.statement;
        ASSERT_THAT(Engine("cpp"), SizeIs(1)) << c.script << " " << c.statement;
        // The job's session is still open: a claim it kept would be refused here.
        EXPECT_TRUE(Claim(12, 3, 1)) << c.script << " " << c.statement;
        // The claim is given back so the next case's job can take the pair.
        Release(12, 3, 1);
    }
}

} // namespace
} // namespace proc
