// The engine's trace, benchmark and memory files through the built orvik, when their macro
// variables name a file of the job itself: the job file, the log (--log), the printed output
// (--lst) or a data set file of --dump-work, by any name (a link, another spelling of the path).
// Each name gets warning 807-204 and no file; the CALCULATE runs as without the file, and the
// job's own files keep exactly what the job writes into them.
#include "examples/tests/suite_fixture.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>

namespace orvik {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using suite::JobRun;

constexpr char kJob[] = "%let BRIX_CALC_TFILE=&TRACE;\n%let BRIX_CALC_TRAC=Y;\n"
                        "%let BRIX_CALC_BFILE=&BENCH;\n%let BRIX_CALC_BMRK=Y;\n"
                        "%let BRIX_CALC_MFILE=&MEMORY;\n%let BRIX_CALC_MSTAT=Y;\n"
                        "proc zelt dsn=\"&DSN\";\n"
                        "  load model='Demo\\Bike Works' period='P03' scenario='ACT';\n"
                        "  calculate opid='FILES-KEPT';\n"
                        "quit;\n%put calculated: &PROCZELTCC;\n";

std::string Text(const std::string& path) { return test::TempFolder::Read(path); }

class EngineFiles : public suite::Suite {};

TEST_F(EngineFiles, ANameOfTheJobsOwnFilesGetsAWarningAndNoFile)
{
    const std::string job = folder.Write("files.job", kJob);
    const std::string log = folder.Path("job.log");
    const std::string list = folder.Path("job.lst");
    const std::string dump = folder.Path("work");
    std::filesystem::create_directories(folder.Path("sub"));
    std::filesystem::create_symlink(log, folder.Path("log-link.txt"));
    struct Case {
        const char* what;
        std::string trace, bench, memory;
    };
    const Case cases[] = {
        {"the job file, the log, the printed output", job, log, list},
        {"a dump file, the job file, the log", dump + "/trace.csv", folder.Path("sub/../files.job"), log},
        {"the log through a link, the printed output, a dump file", folder.Path("log-link.txt"),
         folder.Path("./job.lst"), dump + "/memory.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JobRun run = Run(job, "",
                               "--set TRACE='" + c.trace + "' --set BENCH='" + c.bench + "' --set MEMORY='" +
                                   c.memory + "' --log '" + log + "' --lst '" + list + "'");
        JobRun logged = run;
        logged.output = Text(log);
        const std::string printed = Text(list);
        EXPECT_EQ(run.status, 0) << logged.output;
        EXPECT_THAT(Messages(logged), ElementsAre("807-204", "807-57", "807-204", "807-58", "807-204", "807-59",
                                                  "807-7", "807-8", "129-19"))
            << logged.output;
        EXPECT_THAT(logged.output, HasSubstr("BRIX_CALC_TFILE names " + c.trace + ", a file of the job itself"));
        EXPECT_THAT(logged.output, HasSubstr("\ncalculated: 0\n"));
        // The job file as written, the log from its first line, the summary in the printed output;
        // no trace or benchmark text anywhere, and no file in the dump folder but the data sets'.
        EXPECT_EQ(Text(job), kJob);
        EXPECT_EQ(logged.output.rfind("   1  %let BRIX_CALC_TFILE=&TRACE;\n", 0), 0u) << logged.output;
        EXPECT_THAT(printed, HasSubstr("Model = Demo\\Bike Works; Period = P03; Scenario = ACT\n"));
        for (const std::string& text : {logged.output, printed}) {
            EXPECT_THAT(text, Not(HasSubstr("COMPLETED, ellapsed time")));
            EXPECT_THAT(text, Not(HasSubstr("Date, Time, Seconds")));
        }
        EXPECT_FALSE(std::filesystem::exists(dump + "/trace.csv"));
        EXPECT_FALSE(std::filesystem::exists(dump + "/memory.csv"));
    }
}

} // namespace
} // namespace orvik
