// The procedure entry and its frame, run as orvik runs it: macro variables, the DEBUG option,
// the step's code and the failures of its set-up.
#include "proc/frame.h"

#include "proc/host_access.h"
#include "proc/module.h"
#include "testing/orvik_host.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

namespace proc {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Adds no members: each test runs a job text on the in-process host, then reads the host's log and
// the step code.
class ProcedureFrame : public orvik::test::OrvikHostTest {};

TEST_F(ProcedureFrame, PublishesTheVersionAndTheReturnCode)
{
    // The unit suite has no database: the procedure statement's connection check fails.
    EXPECT_EQ(Run("proc zelt;\nquit;\n%put &PROCZELTVER &PROCZELTCC;\n"), orvik::host::kExitStatementFailed);
    // The %put prints the version first and PROCZELTCC second, so "324 22" holds the version and
    // the code left by the failed check.
    EXPECT_TRUE(Logged("324 22"));
    EXPECT_EQ(host.StepCode(), 0);
}

TEST_F(ProcedureFrame, DebugOptionSwitchesTheParseTraces)
{
    // One DEBUG text and whether each trace prefix is expected in the log.
    struct Case {
        const char* option;
        bool syntax;
        bool semantic;
    };
    // The values may be in any case, quoted or not, and may name both traces; a value of blanks
    // turns neither trace on.
    const Case cases[] = {{"", false, false},
                          {"options debug=SYN;", true, false},
                          {"options debug='sem';", false, true},
                          {"options debug=Syn Sem;", true, true},
                          {"options debug='   ';", false, false}};
    for (const Case& c : cases) {
        // Cleared for each case, so Logged sees only the traces of this run.
        log.clear();
        Run(std::string(c.option) + "\nproc zelt;\nlist;\nquit;\n");
        EXPECT_EQ(Logged("SYN: "), c.syntax) << c.option;
        EXPECT_EQ(Logged("SEM: "), c.semantic) << c.option;
    }
}

TEST_F(ProcedureFrame, MissingHostRoutineEndsTheStepWith1012)
{
    // The routine lookup answers null for every name, so the log must name the routine it looked
    // for (xttk).
    host.Block()->parser.vir2g = [](const char*) -> void* { return nullptr; };
    EXPECT_EQ(Run("proc zelt;\nlist;\nquit;\n"), orvik::host::kExitJobError);
    EXPECT_EQ(host.StepCode(), kStepCodeNoRoutine);
    EXPECT_TRUE(Logged("ERROR 129-54:"));
    EXPECT_TRUE(Logged("xttk"));
}

TEST_F(ProcedureFrame, PoolFailureEndsTheStepWithCode1)
{
    // Pool creation answers null; the step ends with code 1, and the log ends with NOTE 129-19
    // after one ERROR 129-16 that gives code 1.
    host.Block()->memory.xytrcrt = [](const char*, int32_t, void*) -> void* { return nullptr; };
    EXPECT_EQ(Run("proc zelt;\nlist;\nquit;\n%put &PROCZELTCC;\n"), orvik::host::kExitJobError);
    EXPECT_EQ(host.StepCode(), kStepCodeNoPool);
    EXPECT_TRUE(Logged("ERROR 807-1:"));
    EXPECT_EQ(log.back().find("NOTE 129-19"), 0u);
    EXPECT_THAT(LogWith("ERROR 129-16"), ElementsAre(HasSubstr("code 1.")));
}

TEST_F(ProcedureFrame, GrammarBlockFailureEndsTheStepWith1016)
{
    // Static because a lambda converted to a plain function pointer cannot capture; it keeps the
    // real services for every allocation except the one of exactly a grammar block's size.
    static OrvikMemoryServices real;
    real = host.Block()->memory;
    host.Block()->memory.alloc = [](int64_t size) -> void* {
        return size == sizeof(OrvikGrammarBlock) ? nullptr : real.alloc(size);
    };
    Run("proc zelt;\nlist;\nquit;\n");
    EXPECT_EQ(host.StepCode(), kStepCodeNoGrammarBlock);
}

TEST_F(ProcedureFrame, SyntaxErrorsSetTheStepStatus)
{
    // A syntax error in the procedure statement stays the step's status and code.
    EXPECT_EQ(Run("proc zelt\n bogus=1;\nquit;\n%put &PROCZELTCC;\n"), orvik::host::kExitJobError);
    EXPECT_EQ(host.StepCode(), ORVIK_STATUS_SYNTAX_ERROR);
    EXPECT_TRUE(Logged("ERROR 129-1: Line 2, column 2:"));
    // Exactly one log line is "2": the %put of PROCZELTCC.
    EXPECT_EQ(std::count(log.begin(), log.end(), "2"), 1); // PROCZELTCC
}

TEST(ProcedureModule, DescribesItself)
{
    // The entry accepts two null arguments and returns a descriptor that holds the image tag and
    // revision "001".
    const OrvikModuleDescriptor* d = mcn_main(nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::memcmp(d->tag, ORVIK_IMAGE_TAG, sizeof d->tag), 0);
    EXPECT_EQ(d->tagValue, ORVIK_IMAGE_TAG_VALUE);
    EXPECT_STREQ(d->revision, "001");
    EXPECT_EQ(Exported_QuixHandle, nullptr);
    OrvikVersionRecord record{};
    // quixvercn1 and himodcn both return the pointer they are given.
    EXPECT_EQ(quixvercn1(&record), &record);
    EXPECT_NE(record.label, nullptr);
    int x = 0;
    EXPECT_EQ(himodcn(&x), &x);
}

} // namespace
} // namespace proc
