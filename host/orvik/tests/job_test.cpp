// Running jobs: the job language (comments, %LET, %PUT, OPTIONS, steps), macro resolution,
// the echo, the exit status, and bad input as a new user would write it.
#include "host/orvik/tests/capture_procedure.h"

#include <gmock/gmock.h>

#include <unistd.h>

namespace orvik::host::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test runs jobs through the capturing procedure bound as ZELT, and CaptureHostTest::SetUp
// resets Capture(), so the captured statements, counters and callbacks start empty for every test.
class Jobs : public CaptureHostTest {
protected:
    // The texts of the records' slot 9 (LOAD MODEL=), in order.
    static std::vector<std::string> Models()
    {
        // Only records that carry slot 9 are taken, so LIST, RUN and QUIT statements add nothing.
        // Each entry keeps Decode's kind prefix, which is why the expectations read "text:A".
        std::vector<std::string> models;
        for (const CapturedStatement& s : Capture().statements) {
            if (s.slots.count(9))
                models.push_back(s.slots.at(9));
        }
        return models;
    }
};

// The echo puts each job line's number in a right-aligned field followed by two blanks. The values
// of PW= and PASSWORD= become eight asterisks whatever their length or quotes, while UID= is
// echoed as written. IsSupersetOf leaves room for the other log lines.
TEST_F(Jobs, EchoesEveryLineAndMasksPasswords)
{
    Run("/* job */\nproc zelt pw='top' password = \"x y\" uid='me';\n  list; * note;\nquit;\n");
    EXPECT_THAT(LogWith("  "), testing::IsSupersetOf({"   1  /* job */",
                                                     "   2  proc zelt pw=******** password = ******** uid='me';",
                                                     "   3    list; * note;", "   4  quit;"}));
    // Checking that the plain values are absent covers every log line, not only the echo.
    EXPECT_FALSE(Logged("top"));
    EXPECT_FALSE(Logged("x y"));

    // The password attribute of a connection text, plain or braced.
    log.clear();
    // In a connection text only the PWD attribute is masked, and it is found in any case ("PWD",
    // "Pwd"). A braced value is masked as a whole, so neither its semicolon nor a doubled closing
    // brace ends the mask early.
    Run("proc zelt con='DSN=d;PWD=top;UID=u' connection=\"DSN=d;Pwd={t;o}}p}\";\nquit;\n");
    EXPECT_TRUE(Logged("   1  proc zelt con='DSN=d;PWD=********;UID=u' connection=\"DSN=d;Pwd=********\";"));
    EXPECT_FALSE(Logged("top"));
    EXPECT_FALSE(Logged("t;o"));

    // Characters of several bytes before the password and in it; a password across lines.
    log.clear();
    Run("proc zelt uid='\xC3\xA9\xC3\xA9' pw='s\xC3\xA9" "cr' con='DSN=\xC3\xA9;PWD={a;b}}c} ;UID=u';\n"
        "quit; proc zelt pw='two\nlines';\nquit;\n");
    EXPECT_THAT(LogWith("  "), testing::IsSupersetOf({"   1  proc zelt uid='\xC3\xA9\xC3\xA9' pw=******** "
                                                     "con='DSN=\xC3\xA9;PWD=********;UID=u';",
                                                     "   2  quit; proc zelt pw=********", "   3  ********;"}));
}

TEST_F(Jobs, CommentsAndStatementsAcrossLines)
{
    Run("proc zelt; /* a\n comment; with a semicolon */ load\n  mod = 'A'\n  ; * load mod='B';\n"
        "load /* inner */ mod='C'; run; quit;");
    EXPECT_THAT(Models(), ElementsAre("text:A", "text:C"));
    // The run callback counts RUN statements, and the job has one.
    EXPECT_EQ(Capture().runs, 1);
}

// Trailing blanks of a %let value are dropped ("Model 12 ;" gives "Model 12"). A dot ends a
// reference and is consumed ("&name.x" gives "Model 12x"). Single quotes keep "&name" literal. A
// reference that cannot be resolved stays as written.
TEST_F(Jobs, MacroVariablesResolveOnceInJobText)
{
    Run("%let name = Model 12 ;\n%let a=&b;\n%let b=&a;\n%put [&name.] &b &nothere;\n"
        "proc zelt;\nload mod=\"&name\";\nload mod='&name';\nload mod=\"&name.x\";\n%let name=Other;\n"
        "load mod=\"&name\";\nquit;\n");
    // Resolution happens as each statement is read, and a value is not resolved again.
    EXPECT_THAT(Models(), ElementsAre("text:Model 12", "text:&name", "text:Model 12x", "text:Other"));
    EXPECT_TRUE(Logged("[Model 12] &b &nothere"));
    // Exactly two WARNING 129-11 lines are expected, in order, one naming &b and one naming
    // &nothere.
    EXPECT_THAT(LogWith("WARNING 129-11"), ElementsAre(HasSubstr("&b"), HasSubstr("&nothere")));
}

// Option names are matched in any case. An unquoted value runs up to the next name= and loses its
// trailing blanks, so "SYN sem" keeps both words. Quotes are stripped from quoted values, and an
// unknown name gives null.
TEST_F(Jobs, OptionsAreReadByName)
{
    Run("options debug=SYN sem  other = 'a b' last=1;\n");
    EXPECT_STREQ(host.Block()->session.xoptcgt("DEBUG"), "SYN sem");
    EXPECT_STREQ(host.Block()->session.xoptcgt("other"), "a b");
    EXPECT_STREQ(host.Block()->session.xoptcgt("LAST"), "1");
    EXPECT_EQ(host.Block()->session.xoptcgt("NONE"), nullptr);
    // An option without "=" makes the job fail with ERROR 129-17, which names the line.
    EXPECT_EQ(Run("options nodate;\n"), kExitJobError);
    EXPECT_TRUE(Logged("ERROR 129-17: Line 1"));
}

// The quit callback fires once per step end: at the second PROC, at QUIT, and at the end of the
// job, which makes 3. The RUN between steps starts no step.
TEST_F(Jobs, StepsEndAtQuitTheNextProcOrTheEnd)
{
    Run("proc zelt;\nload mod='A';\nproc zelt;\nload mod='B';\nquit;\nrun;\nproc zelt;\nload mod='C';");
    EXPECT_THAT(Models(), ElementsAre("text:A", "text:B", "text:C"));
    EXPECT_EQ(Capture().quits, 3);
}

// After each statement, publish's result is stored in PROCZELTCC. Index 1, the second LIST, gets
// 37; that nonzero code makes the job end with kExitStatementFailed, which the note reports as
// status 1.
TEST_F(Jobs, ExitStatusFollowsThePublishedCodes)
{
    EXPECT_EQ(Run("proc zelt;\nlist;\nlist;\nquit;\n"), kExitOk);
    // Clearing the captures restarts the indices handed to publish at 0, since CaptureStatement
    // takes the index from statements.size().
    Capture().statements.clear();
    Capture().publish = [](size_t index) { return index == 1 ? 37.0 : 0.0; };
    EXPECT_EQ(Run("proc zelt;\nlist;\nlist;\nquit;\n"), kExitStatementFailed);
    Capture().statements.clear();
    EXPECT_TRUE(Logged("NOTE 129-19: The job test.job ended with exit status 1."));
    // A syntax error outweighs a failed statement.
    EXPECT_EQ(Run("proc zelt;\nlist;\nlist x;\nquit;\n"), kExitJobError);
}

TEST_F(Jobs, BadInputIsReportedNotCrashedOn)
{
    struct Case {
        const char* job;
        const char* message;
    };
    const Case cases[] = {
        {"proc zelt;\nload mod='x;\nquit;\n", "ERROR 129-2: Line 2, column 10:"},
        {"/* never closed\nproc zelt;\n", "ERROR 129-3: Line 1, column 1:"},
        {"proc zelt; /* open\nlist;\n", "ERROR 129-3: Line 1, column 12:"},
        {"proc sort data=x;\nby a;\nrun;\n", "ERROR 129-9: Line 1: procedure SORT is not known"},
        {"proc;\n", "ERROR 129-9: Line 1: procedure (no name) is not known"},
        {"load mod='x';\n", "ERROR 129-10: Line 1: LOAD is not valid outside a procedure step."},
        {"%let 1x = 3;\n", "ERROR 129-13: Line 1: \"1x\" is not a valid macro variable name"},
        {"%let novalue;\n", "ERROR 129-13"},
    };
    // The log is cleared per case so that Logged sees only that case's messages.
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(Run(c.job), kExitJobError) << c.job;
        EXPECT_TRUE(Logged(c.message)) << c.job << "\n" << LogText();
    }
    // Statements of an unknown procedure are skipped; later steps run.
    Capture().statements.clear();
    // Clearing first lets Models show only this run; the LOAD under SORT never reaches the
    // capturing procedure.
    Run("proc sort;\nload mod='skipped';\nquit;\nproc zelt;\nload mod='run';\nquit;\n");
    EXPECT_THAT(Models(), ElementsAre("text:run"));
}

// A missing job file is a job error, and its message carries the system's error text.
TEST_F(Jobs, UnreadableJobFile)
{
    EXPECT_EQ(host.RunFile("/nonexistent/job.orv"), kExitJobError);
    EXPECT_TRUE(Logged("ERROR 129-12: The job file /nonexistent/job.orv cannot be read: No such file"));
}

// An empty job, or one with only comments, succeeds; a statement comment outside a step is no
// error.
TEST_F(Jobs, EmptyJobSucceeds)
{
    EXPECT_EQ(Run(""), kExitOk);
    EXPECT_EQ(Run("  \n /* only a comment */\n* and a statement comment;\n"), kExitOk);
}

class JobsWithoutModule : public orvik::test::OrvikHostTest {
protected:
    // Static because it has to build the configuration before the base class constructor runs.
    static HostConfig EmptyFolder()
    {
        HostConfig config = Config();
        config.modulePath = "/nonexistent-module-folder";
        return config;
    }
    JobsWithoutModule() : OrvikHostTest(EmptyFolder()) {}
};

TEST_F(JobsWithoutModule, MissingProcedureModuleStopsTheHost)
{
    // With null routines bound for ZELT, the step must load the procedure module costproc, which
    // the empty folder lacks. The host stops at that failure: "before" is logged and "after" is
    // not.
    host.BindProcedure("ZELT", nullptr, nullptr);
    EXPECT_EQ(Run("%put before;\nproc zelt;\nlist;\nquit;\n%put after;\n"), kExitHostFailed);
    EXPECT_TRUE(Logged("ERROR 129-14: The procedure module costproc cannot be loaded: no module costproc"));
    EXPECT_TRUE(Logged("before"));
    EXPECT_FALSE(Logged("after"));
}

// Start fails with an error that names the first missing catalogue, 806.txt. With the catalogues
// found, a configured macro whose name begins with a digit is refused, and the error names it.
TEST(HostStart, NeedsItsCataloguesAndValidMacroNames)
{
    HostConfig config;
    config.catalogDir = "/nonexistent-catalogues";
    Host missing(config, nullptr, nullptr);
    std::string error;
    EXPECT_FALSE(missing.Start(error));
    EXPECT_THAT(error, HasSubstr("806.txt"));

    config.catalogDir = ORVIK_CATALOG_DIR;
    config.macros = {{"1bad", "x"}};
    Host badName(config, nullptr, nullptr);
    EXPECT_FALSE(badName.Start(error));
    EXPECT_THAT(error, HasSubstr("1bad"));
}

} // namespace
} // namespace orvik::host::test
