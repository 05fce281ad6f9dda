// The built orvik under hostile and careless input: connection texts that would load a library
// or write a file, secrets split by quotes, output paths that would destroy the job, lost
// output, inputs small in bytes and huge in cost, and texts that are not what they seem.
#include "examples/tests/suite_fixture.h"

#include <gmock/gmock.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace orvik {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using suite::JobRun;

class HostileInput : public suite::Suite {
protected:
    std::string Job(const std::string& name, const std::string& text) { return folder.Write(name, text); }
    static std::string Quoted(const std::string& path) { return "'" + path + "'"; }
};

// A job of one CALCULATE on March.
constexpr char kCalculate[] = "proc zelt dsn=\"&DSN\";\n"
                              "  load model='Demo\\Bike Works' period='P03' scenario='ACT';\n"
                              "  calculate;\n"
                              "quit;\n";

TEST_F(HostileInput, AConnectionTextNamesADataSourceAndItsLoginOnly)
{
    const std::string saved = folder.Path("saved");
    const std::string options = "--set LIBRARY=" ORVIK_BUILD_DIR "/libeqsolver.so --set SAVEFILE='" + saved + "'";
    JobRun run = Run("suite/connection_text.job", "", options);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_THAT(run.output, AllOf(HasSubstr("ERROR 807-200: CONNECTION= 'DRIVER' is refused"),
                                  HasSubstr("ERROR 807-200: CONNECTION= 'FILEDSN' is refused"),
                                  HasSubstr("ERROR 807-200: CONNECTION= 'SETUP' is refused"),
                                  HasSubstr("ERROR 807-200: CONNECTION= 'SaveFile' is refused"),
                                  HasSubstr("needs --allow-oscmd")));
    for (const char* code : {"driver: 190", "file data source: 190", "braced: 190", "saved: 190", "empty: 0"})
        EXPECT_THAT(run.output, HasSubstr(std::string("\n") + code + "\n"));
    EXPECT_FALSE(std::filesystem::exists(saved + ".dsn"));

    // A job that may run commands may name anything; the driver manager saves the connection.
    run = Run("suite/connection_text.job", "", options + " --allow-oscmd");
    EXPECT_THAT(run.output, Not(HasSubstr("807-200")));
    EXPECT_THAT(run.output, AllOf(HasSubstr("\nsaved: 0\n"), HasSubstr("\nempty: 0\n")));
    EXPECT_TRUE(std::filesystem::exists(saved + ".dsn")) << run.output;
}

TEST_F(HostileInput, NoPartOfASplitPasswordReachesTheLog)
{
    // A quote in the password ends the quoted value: what follows must not show in the syntax
    // error, the token trace or the record trace.
    const std::string job = Job("pw.job", "options debug=SYN SEM;\n"
                                          "proc zelt dsn=\"&DSN\" uid='analyst' pw=\"&PW\";\nquit;\n");
    for (const char* password : {"ab\"Cr3tTail\"", "ab\"Cr3tTail Zq9Rest", "ab\" uid=\"Cr3tTail"}) {
        const JobRun run = Run(job, "env PW='" + std::string(password) + "'", "--set PW");
        EXPECT_NE(run.status, 0) << password; // a syntax error, or a login the database refuses
        EXPECT_THAT(run.output, HasSubstr("SYN: 2:40 NAME ********")) << password;
        EXPECT_THAT(run.output, AllOf(Not(HasSubstr("Cr3tTail")), Not(HasSubstr("Zq9Rest")))) << run.output;
    }
}

TEST_F(HostileInput, AnOutputThatIsTheJobOrTheOtherOutputIsRefusedBeforeAnythingIsWritten)
{
    const std::string text = "%put hello;\n";
    const std::string job = Job("keep.job", text);
    const std::string log = folder.Path("same.log");
    const std::string link = folder.Path("link.job");
    std::filesystem::create_symlink(job, link);
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"--log " + Quoted(job) + " " + Quoted(job), "--log " + job + " is refused: it is the job file"},
        {"--lst " + Quoted(link) + " " + Quoted(job), "--lst " + link + " is refused: it is the job file"},
        {"--log " + Quoted(log) + " --lst " + Quoted(folder.Path(".") + "/same.log") + " " + Quoted(job),
         "is refused: it is also the other output"},
        {"--dump-work " + Quoted(folder.Path()) + " --lst " + Quoted(folder.Path("list.csv")) + " " + Quoted(job),
         "--lst " + folder.Path("list.csv") + " is refused: --dump-work can write its data sets there"},
    };
    for (const Case& c : cases) {
        const test::ProcessResult r = test::RunOrvik(c.arguments);
        EXPECT_EQ(r.status, 3) << c.arguments << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.message));
        EXPECT_EQ(test::TempFolder::Read(job), text);
        EXPECT_FALSE(std::filesystem::exists(log));
    }
}

TEST_F(HostileInput, AFailedWriteOfAnOutputEndsTheJobWithStatus3)
{
    const std::string job = Job("calculate.job", kCalculate);
    for (const char* output : {"--log", "--lst"}) {
        const test::ProcessResult r = test::RunOrvik(std::string(output) + " /dev/full --set DSN=" +
                                                     testing::Database().dsn + " " + Quoted(job));
        EXPECT_EQ(r.status, 3) << output << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr("/dev/full could not be written: No space left on device")) << output;
    }
    // The engine's trace file.
    const JobRun run = Run(Job("trace.job", "%let BRIX_CALC_TRAC = Y;\n%let BRIX_CALC_TFILE = /dev/full;\n" +
                                                std::string(kCalculate)));
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_THAT(run.output, HasSubstr("the file /dev/full could not be written: No space left on device"));
}

TEST_F(HostileInput, AJobThatIsAFolderADeviceOrTooLargeIsNotRun)
{
    const std::string big = folder.Path("big.job");
    std::filesystem::resize_file(Job("big.job", ""), (16u << 20) + 1);
    for (const auto& [job, reason] : {std::pair{folder.Path(), std::string("it is a folder")},
                                      std::pair{std::string("/dev/zero"), std::string("it is larger than 16777216 bytes")},
                                      std::pair{big, std::string("it is larger than 16777216 bytes")}}) {
        const test::ProcessResult r = test::RunOrvik(Quoted(job));
        EXPECT_EQ(r.status, 2) << job << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr("ERROR 129-12: The job file " + job + " cannot be read: " + reason));
    }
}

TEST_F(HostileInput, CheapInputsOfGreatCostEndEarly)
{
    // Ten million refused characters: the first one is the error.
    JobRun run = Run(Job("chars.job", "proc zelt dsn=\"&DSN\";\n  list " + std::string(10u << 20, '#') + ";\nquit;\n"));
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.output, HasSubstr("ERROR 129-8: Line 2, column 8: the character # is not valid here."));
    EXPECT_EQ(run.output.find("ERROR 129-8"), run.output.rfind("ERROR 129-8"));

    // A value that doubles with every line stops at the longest value a macro variable takes.
    std::string doubling = "%let a = x;\n";
    for (int i = 0; i < 24; ++i)
        doubling += "%let a = &a&a;\n";
    run = Run(Job("doubling.job", doubling + "%put length ok;\n"));
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.output,
                HasSubstr("ERROR 129-21: Line 18: the value of macro variable A is longer than 65534 characters"));
    EXPECT_THAT(run.output, HasSubstr("length ok"));
}

TEST_F(HostileInput, AStatementAtItsCapCostsMemoryOfTheOrderOfItsSize)
{
    // A job of 66 KB whose macro makes one statement of 16 MiB of "(": the statement is kept with
    // its positions in about its size, and the parse stops at its first error.
    const std::string paren(65534, '(');
    std::string references;
    for (int i = 0; i < 255; ++i)
        references += "&a";
    const JobRun run = Run(Job("paren.job", "%let a = " + paren + ";\nproc zelt dsn=" + references + ";\nquit;\n"));
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.output, HasSubstr("ERROR 129-1: Line 2, column 15: syntax error, expecting a quoted string, "
                                      "found \"(\"."));
    EXPECT_EQ(run.output.find("ERROR 129-1:"), run.output.rfind("ERROR 129-1:"));
    // The largest process this test ran: orvik, under the sanitizers' own overhead.
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 16L * 16 * 1024) << "kB at the peak";
}

TEST_F(HostileInput, ManyDefinitionsOfOneNameKeepTheLastOne)
{
    // The names FACTGEN counts over, each defined thousands of times with an id that is no
    // stage's before its right definition: FACTGEN finds the last one of each.
    std::string job = "proc zelt dsn=\"&DSN\";\n  load model='Demo\\Bike Works' period='P03' scenario='ACT';\n"
                      "  calculate;\n";
    for (int i = 0; i < 10000; ++i) {
        for (const char* name : {"Inputs", "Operations", "Sales"})
            job += std::string("  stage '") + name + "' id=" + std::to_string(100000 + i) + ";\n";
        job += "  attribute 'Cost per unit' id=" + std::to_string(100000 + i) + ";\n";
    }
    for (const auto& [name, id] : {std::pair{"Inputs", 4011}, std::pair{"Operations", 4012}, std::pair{"Sales", 4013}})
        job += std::string("  stage '") + name + "' id=" + std::to_string(id) + " costflow=in;\n";
    job += "  attribute 'Cost per unit' id=4602;\n"
           "  factgen msc countrows stages=('Inputs' 'Operations' 'Sales') attributes=('Cost per unit')\n"
           "          name='BikeFacts' stagedef=stages;\nquit;\n";
    const JobRun run = Run(Job("stages.job", job));
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.output, HasSubstr("21 rows written to BikeFacts"));
}

TEST_F(HostileInput, TextsThatAreNotWhatTheySeemAreRefused)
{
    // Names that are not UTF-8 are refused at their statement.
    JobRun run = Run(Job("names.job", "proc zelt dsn=\"&DSN\";\n"
                                      "  stage 'In\xFF\xFE';\n%put stage: &PROCZELTCC;\n"
                                      "  attribute 'M\xC0\xAF';\n%put attribute: &PROCZELTCC;\n"
                                      "  dimension 'R\xED\xA0\x80' ref='x';\n%put dimension: &PROCZELTCC;\nquit;\n"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_THAT(run.output, AllOf(HasSubstr("ERROR 807-200: STAGE 'In\\xFF\\xFE' is refused"),
                                  HasSubstr("ERROR 807-200: ATTRIBUTE 'M\\xC0\\xAF' is refused"),
                                  HasSubstr("ERROR 807-200: DIMENSION 'R\\xED\\xA0\\x80' is refused")));
    for (const char* code : {"stage: 190", "attribute: 190", "dimension: 190"})
        EXPECT_THAT(run.output, HasSubstr(std::string("\n") + code + "\n"));

    // A NUL byte ends the job at its place; the statement that holds it does not run.
    run = Run(Job("nul.job", "proc zelt dsn=\"&DSN\";\n  load model='Demo\\Bike Works' period='P03' "
                             "scenario='ACT';\n  calculate opid='A" + std::string(1, '\0') + "B';\nquit;\n"));
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_THAT(run.output, HasSubstr("ERROR 129-20: Line 3, column 20: a NUL byte is not valid in a job"));
    EXPECT_THAT(Messages(run), ElementsAre("807-7", "129-20", "129-19"));
    EXPECT_EQ(CalcStatus(3), "0");

    // A trace file name too long for its field: no file at all, not one at the cut name.
    const std::string traces = folder.Path("traces");
    std::filesystem::create_directories(traces);
    run = Run(Job("trace.job", "%let BRIX_CALC_TRAC = Y;\n%let BRIX_CALC_TFILE = " + traces + "/" +
                                   std::string(300, 't') + ";\n" + kCalculate));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(Messages(run), ElementsAre("807-5", "807-58", "807-7", "807-8", "129-19"));
    EXPECT_TRUE(std::filesystem::is_empty(traces));
}

} // namespace
} // namespace orvik
