// The orvik executable as a user runs it: the built modules, the copied catalogues, the
// command line, the log on standard error, the exit status.
#include "testing/orvik_process.h"
#include "testing/temp_folder.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using Result = orvik::test::ProcessResult;

// Each test gets a fresh temporary folder. Job writes a file into it and returns its path, and
// Orvik runs the built executable, returning its status and output.
class OrvikBinary : public ::testing::Test {
protected:
    std::string Job(const std::string& name, const std::string& text) { return temp.Write(name, text); }

    static Result Orvik(const std::string& arguments, const std::string& environment = "")
    {
        return orvik::test::RunOrvik(arguments, environment);
    }

    orvik::test::TempFolder temp;
    // A reference into temp, which is valid because temp is declared, and so initialized, before
    // it.
    const std::string& folder = temp.Path();
};

TEST_F(OrvikBinary, RunsAJobWithItsProcedureModule)
{
    const std::string job = Job("ok.job", "%put version &PROCZELTVER;\nproc zelt;\nlist;\nquit;\n"
                                          "%put code &PROCZELTCC;\n");
    // Paths are wrapped in single quotes because the arguments are passed as one command text.
    const Result r = Orvik("'" + job + "'");
    // This suite runs without a database: the procedure says so with its own messages.
    EXPECT_EQ(r.status, 1) << r.output;
    // PROCZELTVER does not exist before the step, so %put echoes the reference unchanged. After
    // the failed step PROCZELTCC holds 81.
    EXPECT_THAT(r.output, HasSubstr("version &PROCZELTVER")); // not published before the step
    EXPECT_THAT(r.output, HasSubstr("ERROR 807-85: The database cannot be reached"));
    EXPECT_THAT(r.output, HasSubstr("\ncode 81\n"));
    EXPECT_THAT(r.output, HasSubstr("NOTE 129-19"));
}

TEST_F(OrvikBinary, PasswordsComeFromTheEnvironmentAndStayOutOfTheLog)
{
    const std::string job =
        Job("pw.job", "proc zelt password=\"&DB_PW\" uid='u';\nquit;\n%put done;\n");
    // --set DB_PW turns the environment variable into the macro variable DB_PW. The password it
    // fills must be masked in the --log file and be absent from both that file and the output.
    const Result r = Orvik("--set DB_PW --log '" + folder + "/log.txt' '" + job + "'",
                           "DB_PW=hunter2-secret");
    EXPECT_EQ(r.status, 1) << r.output; // no database to log in to
    const std::string log = orvik::test::TempFolder::Read(folder + "/log.txt");
    EXPECT_THAT(log, HasSubstr("password=********"));
    EXPECT_THAT(log, HasSubstr("done"));
    EXPECT_THAT(log, Not(HasSubstr("hunter2")));
    EXPECT_THAT(r.output, Not(HasSubstr("hunter2")));
}

// Job errors (unreadable file, syntax, unknown procedure) exit with 2. Host and command-line
// failures exit with 3. Every run is also checked for a sanitizer report.
TEST_F(OrvikBinary, BadInputGivesAClearMessageAndItsStatus)
{
    const std::string ok = Job("ok.job", "proc zelt;\nquit;\n");
    struct Case {
        std::string arguments;
        std::string environment;
        int status;
        const char* message;
    };
    // "env -u DB_PW" removes the variable, so --set has nothing to copy. "ok.job/work" lies below
    // a file, so it cannot be created.
    const Case cases[] = {
        {"'" + folder + "/missing.job'", "", 2, "cannot be read: No such file or directory"},
        {"'" + Job("comment.job", "/* open\nproc zelt;\n") + "'", "", 2, "ERROR 129-3: Line 1, column 1"},
        {"'" + Job("quote.job", "proc zelt uid='me;\nquit;\n") + "'", "", 2, "ERROR 129-2: Line 1, column 15"},
        {"'" + Job("sort.job", "proc sort;\nrun;\n") + "'", "", 2, "procedure SORT is not known"},
        {"--catalog-dir '" + folder + "/none' '" + ok + "'", "", 3, "message catalogue"},
        {"--module-path '" + folder + "' '" + ok + "'", "", 3, "ERROR 129-14: The procedure module costproc cannot be loaded"},
        {"--set DB_PW '" + ok + "'", "env -u DB_PW", 3, "environment variable DB_PW is not set"},
        {"--bogus '" + ok + "'", "", 3, "unknown option --bogus"},
        {"", "", 3, "no job file given"},
        {"--log", "", 3, "--log needs a value"},
        {"'" + ok + "' --dump-work", "", 3, "--dump-work needs a value"},
        // A folder below a file cannot be made: said once, before the job runs.
        {"--dump-work '" + ok + "/work' '" + ok + "'", "", 3, "ok.job/work cannot be created"},
    };
    for (const Case& c : cases) {
        const Result r = Orvik(c.arguments, c.environment);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.message)) << c.arguments;
        EXPECT_THAT(r.output, Not(HasSubstr("AddressSanitizer"))) << c.arguments;
    }
}

// Missing parents of the --dump-work folder are created, and the job still exits with 0.
TEST_F(OrvikBinary, TheDumpFolderIsCreatedWithItsParents)
{
    const std::string job = Job("dump.job", "%put done;\n");
    const std::string dump = folder + "/not/yet/there";
    const Result r = Orvik("--dump-work '" + dump + "' '" + job + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, Not(HasSubstr("cannot")));
    EXPECT_TRUE(std::filesystem::is_directory(dump));
}

// --help exits with 0 and names every option in this list.
TEST_F(OrvikBinary, HelpNamesTheOptions)
{
    const Result r = Orvik("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--set", "--log", "--lst", "--module-path", "--catalog-dir", "--allow-oscmd", "--dump-work"})
        EXPECT_THAT(r.output, HasSubstr(option));
}

} // namespace
