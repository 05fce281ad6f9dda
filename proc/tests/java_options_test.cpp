// The Java machine's options around the start: copied into a pool, written to the log when
// JJVM_DUMP_ARGS asks for it, a split JARGS= text made whole again; the comparison of registry
// values, the test for the loaded extension and the machine's stop.
#include "proc/java_options.h"

#include "proc/executor.h"
#include "proc/frame.h"
#include "proc/host_access.h"
#include "proc/tests/query_runner.h"
#include "testing/orvik_host.h"
#include "testing/proc_session.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace proc {
namespace {

using ::testing::ElementsAre;

class JavaOptions : public orvik::test::OrvikHostTest {
protected:
    void SetUp() override
    {
        OrvikHostTest::SetUp();
        session = std::make_unique<orvik::test::ProcSession>("BRIXDSN");
    }
    void TearDown() override
    {
        unsetenv(kDumpArgsVariable);
        session.reset();
    }

    std::unique_ptr<orvik::test::ProcSession> session;
};

TEST_F(JavaOptions, ASplitTextIsMadeWholeAgainAndTheOptionsAreCopiedIntoAPool)
{
    std::string text = "-Xmx64m   -Dname=(a b)  -verbose  ";
    int32_t count = 0;
    char** options = parseArgs(text.data(), static_cast<int>(text.size()), nullptr, &count);
    ASSERT_EQ(count, 3);

    void* pool = HostBlock()->memory.xytrcrt("_jvmtest", 4096, nullptr);
    ASSERT_NE(pool, nullptr);
    char** copies = getArgs(pool, count, options);
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(std::vector<std::string>(copies, copies + count),
              (std::vector<std::string>{"-Xmx64m", "-Dname= a b", "-verbose"}));
    EXPECT_NE(copies[0], options[0]);

    // The terminators between the options become blanks; the last option keeps its own.
    terminateArgs(count, options);
    EXPECT_STREQ(options[0], "-Xmx64m   -Dname= a b   -verbose");
    EXPECT_STREQ(options[2], "-verbose");
    // The copies do not depend on the split text.
    EXPECT_STREQ(copies[1], "-Dname= a b");
    HostBlock()->memory.free(options);

    const char* const withNull[] = {"-a", nullptr};
    char** copied = getArgs(pool, 2, withNull);
    ASSERT_NE(copied, nullptr);
    EXPECT_STREQ(copied[1], "");
    EXPECT_NE(getArgs(pool, 0, nullptr), nullptr);
    HostBlock()->memory.wmpoold(pool);
}

TEST_F(JavaOptions, TheOptionsGoToTheLogOnlyWhenAskedFor)
{
    const char* const options[] = {"-Xmx64m", "-Dsecret.file=%s"};
    const struct {
        const char* value; // null: not set
        bool dumped;
    } cases[] = {{nullptr, false}, {"", false}, {"n", false}, {"yes", true}, {"Y", true}, {" y", false}};
    for (const auto& c : cases) {
        if (c.value)
            setenv(kDumpArgsVariable, c.value, 1);
        else
            unsetenv(kDumpArgsVariable);
        log.clear();
        EXPECT_EQ(dumpArgs(2, options), 2);
        if (c.dumped)
            EXPECT_THAT(log, ElementsAre("-Xmx64m", "-Dsecret.file=%s", "")) << c.value;
        else
            EXPECT_TRUE(log.empty()) << (c.value ? c.value : "(not set)");
    }
}

TEST_F(JavaOptions, RegistryValuesCompareByLengthThenText)
{
    const RegistryValue values[] = {{L":0.0", 4}, {L":0.0", 4}, {L":1.0", 4}, {L":0.0x", 5}, {L"", 0}, {L"zz", 0}};
    EXPECT_EQ(compare(values, 0, 1), 0);
    EXPECT_LT(compare(values, 0, 2), 0);
    EXPECT_GT(compare(values, 2, 0), 0);
    EXPECT_EQ(compare(values, 0, 3), 1); // lengths differ, whatever the texts
    EXPECT_EQ(compare(values, 3, 0), 1);
    EXPECT_EQ(compare(values, 4, 5), 0); // empty values are equal
}

TEST_F(JavaOptions, TheExtensionTestAndTheMachinesStop)
{
    EXPECT_EQ(InitBRIX(), 1);
    EXPECT_THAT(ProcedureMessages(log), ElementsAre(22));

    log.clear();
    int extension = 0;
    State()->javaExtension = &extension;
    EXPECT_EQ(InitBRIX(), 0);
    State()->javaExtension = nullptr;
    EXPECT_TRUE(log.empty());

    EXPECT_EQ(jstopJVM(), 0);
}

} // namespace
} // namespace proc
