// The statement executor without a database: the frame (flagged statements, the published
// codes), the procedure statement's refusals and cuts, the installation check, the JVM option
// parser, and every statement that needs a LOAD first.
#include "proc/executor.h"

#include "proc/frame.h"
#include "proc/tests/job_fixture.h"
#include "testing/temp_folder.h"

#include <gmock/gmock.h>

#include <set>
#include <string>
#include <vector>

namespace proc {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class Executor : public JobTest<orvik::test::OrvikHostTest> {
protected:
    void SetUp() override
    {
        JobTest::SetUp();
        Refused().clear();
        auto* handle = const_cast<OrvikExtensionHandle*>(host.Extension());
        RealLoad() = handle->loadModule;
        RealExtension() = handle->loadExtension;
        handle->loadModule = [](const wchar_t* name, int32_t length, int32_t flags, int32_t options) -> OrvikModule* {
            return Refused().count(Narrow(name, length)) ? nullptr : RealLoad()(name, length, flags, options);
        };
        handle->loadExtension = [](const wchar_t* name, int32_t length, int32_t flags) -> OrvikModule* {
            return Refused().count(Narrow(name, length)) ? nullptr : RealExtension()(name, length, flags);
        };
    }

    // The host's module loader refuses these names, as for modules that are not installed.
    static void RefuseModules(std::set<std::string> names) { Refused() = std::move(names); }

    static std::string Narrow(const wchar_t* name, int32_t length)
    {
        std::string out;
        for (int32_t i = 0; i < length; ++i)
            out += static_cast<char>(name[i]);
        return out;
    }
    static std::set<std::string>& Refused()
    {
        static std::set<std::string> names;
        return names;
    }
    static decltype(OrvikExtensionHandle::loadModule)& RealLoad()
    {
        static decltype(OrvikExtensionHandle::loadModule) load = nullptr;
        return load;
    }
    static decltype(OrvikExtensionHandle::loadExtension)& RealExtension()
    {
        static decltype(OrvikExtensionHandle::loadExtension) load = nullptr;
        return load;
    }

    // The options parsed from a JARGS= text.
    static std::vector<std::string> Options(const std::string& text)
    {
        std::string copy = text;
        int32_t count = -1;
        char** options = parseArgs(copy.data(), static_cast<int>(copy.size()), nullptr, &count);
        std::vector<std::string> out;
        for (int32_t i = 0; i < count; ++i)
            out.emplace_back(options[i]);
        HostBlock()->memory.free(options);
        return out;
    }
};

// Without a database the procedure statement ends with code 22 (message 85); every later
// statement still runs.
constexpr char kNoDatabase[] = "";

TEST_F(Executor, EveryStatementPublishesItsCodeAndResult)
{
    struct Case {
        const char* statement;
        StatementEnd end;
        std::vector<std::string> messages; // after the procedure statement's 807-85
    };
    const Case cases[] = {
        {"list;", {3, 81, 0}, {"807-6", "807-87"}},
        // LOAD says the database cannot be reached, not that the model is missing.
        {"load mod='Costing';", {1, 25, 0}, {"807-7", "807-85"}},
        {"load modelid=12;", {1, 25, 0}, {"807-7", "807-85"}},
        {"load modelnum=(1 to 3);", {1, 24, 0}, {"807-7"}},
        {"calculate;", {5, 112, 2}, {"807-8", "807-92"}},
        {"applyattributes;", {13, 112, 2}, {"807-17", "807-92"}},
        {"modelvalidate zcostact;", {8, 150, 2}, {"807-91"}},
        {"factgen msc;", {12, 170, 2}, {"807-93"}},
        {"query 'select';", {7, 37, 2}, {"807-9", "807-84"}},
        {"attribute 'A';", {9, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Step(kNoDatabase, c.statement), orvik::host::kExitStatementFailed) << c.statement;
        ASSERT_EQ(Ends().size(), 2u) << c.statement;
        EXPECT_EQ(Ends()[0], (StatementEnd{0, 22, 2})) << c.statement;
        EXPECT_EQ(Ends()[1], c.end) << c.statement;
        std::vector<std::string> expected = {"807-85"};
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());
        EXPECT_THAT(Messages(), ElementsAreArray(expected)) << c.statement;
    }
    Step(kNoDatabase, "modelvalidate;");
    EXPECT_TRUE(Logged("ERROR 807-91: Statement 8 needs a LOAD statement"));
    Step(kNoDatabase, "load modelnum=(4);");
    EXPECT_TRUE(Logged("Model number specification feature for model specification is not yet completed... check "
                       "back with us real soon now."));
}

TEST_F(Executor, AnEmptyDataSourceIsSaidPlainly)
{
    // Nothing is submitted for it; LOAD says the database cannot be reached.
    for (const char* dsn : {"dsn=''", "dsn=\"\""}) {
        EXPECT_EQ(Step(dsn, "load mod='Costing';\ncalculate;"), orvik::host::kExitStatementFailed) << dsn;
        EXPECT_THAT(Ends(), ElementsAre(StatementEnd{0, 22, 2}, StatementEnd{1, 25, 0}, StatementEnd{5, 112, 2}))
            << dsn;
        EXPECT_THAT(Messages(), ElementsAre("807-203", "807-7", "807-85", "807-8", "807-92")) << dsn;
        EXPECT_TRUE(Logged("ERROR 807-203: DSN= is empty: no data source was given, so the database cannot be "
                           "reached."));
        EXPECT_FALSE(Logged("submitted source")) << dsn;
    }
}

TEST_F(Executor, FlaggedStatementsRunNothing)
{
    // A flagged statement publishes the code before it again and clears the status word, so
    // the step's code stays 0; the job still counts the syntax error.
    EXPECT_EQ(Step(kNoDatabase, "load;\nlist;"), orvik::host::kExitJobError);
    EXPECT_THAT(Ends(), ElementsAre(StatementEnd{0, 22, 2}, StatementEnd{1, 22, 0}, StatementEnd{3, 81, 0}));
    EXPECT_EQ(host.StepCode(), 0);
    EXPECT_THAT(Messages(), ElementsAre("807-85", "807-6", "807-87"));

    // A flagged procedure statement publishes 2 and leaves the step's status word set, so the
    // next statement runs nothing either and clears it.
    EXPECT_EQ(Step("bogus=1", "attribute 'A';\nlist;"), orvik::host::kExitJobError);
    EXPECT_THAT(Ends(), ElementsAre(StatementEnd{0, 2, 2}, StatementEnd{9, 2, 0}, StatementEnd{3, 81, 0}));
    EXPECT_EQ(host.StepCode(), 0);
}

TEST_F(Executor, CodesAboveThirteenRunNothing)
{
    OrvikStatementRecord record{};
    record.slots[ORVIK_STATEMENT_CODE_SLOT].present = 1;
    record.slots[ORVIK_STATEMENT_CODE_SLOT].type = ORVIK_VALUE_NUMBER;
    record.slots[ORVIK_STATEMENT_CODE_SLOT].value.number = 14;
    // A statement of a running step, outside the parser: the state of a step of our own.
    ASSERT_EQ(StartState(), 0);
    PublishNumber(kReturnCodeVariable, 9);
    OrvikPrintRecord* print = PrintRecord();
    print->statement = &record;
    EXPECT_EQ(ttstok(print), ORVIK_STATEMENT_GO_ON);
    EXPECT_EQ(CurrentReturnCode(), 0);
    HostBlock()->procedureSlot = nullptr;
}

TEST_F(Executor, TheParserFilePathMustFitItsField)
{
    const std::string root(255 - 19, 'r');
    setenv("ORVIKROOT", ("/" + root).c_str(), 1);
    EXPECT_EQ(Step(kNoDatabase, "list;"), orvik::host::kExitStatementFailed);
    // Result 4 ends the step: LIST does not run.
    EXPECT_THAT(Ends(), ElementsAre(StatementEnd{0, 40, 4}));
    EXPECT_TRUE(Logged("fatal error ... name of path for parserfile will not fit space given "));

    setenv("ORVIKROOT", root.substr(1).c_str(), 1); // 254 characters with the folder
    Step(kNoDatabase, "list;");
    EXPECT_EQ(Ends().front(), (StatementEnd{0, 22, 2}));
}

TEST_F(Executor, LoginValuesThatCouldChangeTheConnectionEndTheStep)
{
    const char* const options[] = {"uid", "dsn", "pw"};
    const char* const values[] = {"'a b'", "'a''b'", "\"a\"\"b\"", "'a(b'", "'a)b'", "'a;b'", "' '"};
    for (const char* option : options) {
        for (const char* value : values) {
            const std::string procOptions = std::string(option) + "=" + value;
            EXPECT_EQ(Step(procOptions, "list;"), orvik::host::kExitStatementFailed) << procOptions;
            EXPECT_THAT(Ends(), ElementsAre(StatementEnd{0, 190, 4})) << procOptions;
            EXPECT_THAT(Messages(), ElementsAre("807-200")) << procOptions;
        }
    }
    Step("pw='se cret;'", "");
    EXPECT_TRUE(Logged("ERROR 807-200: PASSWORD= '********' is refused: a login value may not hold blanks"));
    EXPECT_FALSE(Logged("se cret"));
    Step("uid='me' dsn='x y'", "");
    EXPECT_TRUE(Logged("ERROR 807-200: DSN= 'x y' is refused"));
}

TEST_F(Executor, AConnectionTextNamesOnlyADataSourceADatabaseAndALogin)
{
    struct Case {
        const char* text;
        const char* refused; // the keyword the message names; null when the text is taken
    };
    const Case cases[] = {
        {"DSN=x", nullptr},
        {"dsn = x ; uid=u; pwd={p;w}; Database=d;", nullptr},
        {"USER=u;PASSWORD={a}}b};DB=d", nullptr},
        {"", nullptr},
        {" ; ;", nullptr},
        {"DSN=x;DRIVER=/lib/x.so", "DRIVER"},
        {" Driver ={/lib/x.so}", "Driver"},
        {"FILEDSN=/etc/x.dsn", "FILEDSN"},
        {"DSN=x;SAVEFILE=/tmp/y", "SAVEFILE"},
        {"DSN=x;SETUP=/lib/y.so", "SETUP"},
        {"DSN=x;SERVER=elsewhere", "SERVER"},
        {"DSN=x;OPTION=3", "OPTION"},
        // Hidden in a braced value from a reader that does not know braces.
        {"DSN={x;DRIVER=/x.so}", "DRIVER"},
        {"DATABASE={d}};SETUP=/x.so;}", "SETUP"},
        // A braced password is one value, as the driver manager reads it.
        {"PWD={a;DRIVER=/x.so}", nullptr},
        {"PWD={a}};DRIVER=/x.so;}", nullptr},
        {"UID=u;Pwd\t= {a;b=c} ;DSN=x", nullptr},
        // Not KEY=value pairs.
        {"DSN", "DSN"},
        {"=x", "="},
        {"DSN={open", "DSN={"},
        // What is refused in a text that gives a password may be a piece of it: masked.
        {"PWD={open", "********"},
        {"PWD={a}b;DSN=x", "********"},
        {"PWD=a;b=c", "********"},
        {"DSN=x;DRIVER=/x.so;PASSWORD=p", "********"},
    };
    for (const Case& c : cases) {
        const std::string options = std::string("connection='") + c.text + "'";
        Step(options, "");
        if (!c.refused) {
            EXPECT_THAT(Ends(), ElementsAre(StatementEnd{0, 22, 2})) << c.text;
            continue;
        }
        EXPECT_THAT(Ends(), ElementsAre(StatementEnd{0, 190, 4})) << c.text;
        EXPECT_THAT(Messages(), ElementsAre("807-200")) << c.text;
        EXPECT_TRUE(Logged(std::string("ERROR 807-200: CONNECTION= '") + c.refused + "' is refused")) << c.text;
    }
}

TEST_F(Executor, LongLoginValuesAreCutWithAWarningAboveThirtyTwo)
{
    const std::string v32(32, 'v');
    const std::string v33(33, 'v');
    struct Case {
        std::string options;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"uid='" + v32 + "' dsn='" + v32 + "' pw='" + v32 + "'", {"807-85"}},
        {"uid='" + v33 + "'", {"807-2", "807-85"}},
        {"dsn='" + v33 + "'", {"807-3", "807-85"}},
        {"pw='" + v33 + "'", {"807-4", "807-85"}},
    };
    for (const Case& c : cases) {
        Step(c.options, "");
        EXPECT_THAT(Messages(), ElementsAreArray(c.messages)) << c.options;
    }
}

TEST_F(Executor, TheInstallationCheckStopsAtItsFirstFailure)
{
    orvik::test::TempFolder folder;
    const std::string files = folder.Path() + "/misc/brixproczelt";
    std::filesystem::create_directories(files);
    struct Case {
        std::set<std::string> refused;
        std::string root;
        std::vector<std::string> dfaLlr; // the parser files the folder holds
        int code;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {{"allocore"}, ORVIK_BUILD_DIR, {}, 66, {"807-86", "807-66"}},
        {{"eqsolver"}, ORVIK_BUILD_DIR, {}, 67, {"807-86", "807-67"}},
        {{}, folder.Path(), {}, 68, {"807-86", "807-68"}},
        {{}, folder.Path(), {"Driver.dfa"}, 69, {"807-86", "807-69"}},
        {{}, folder.Path(), {"Driver.dfa", "Driver.llr"}, 65, {"807-86", "807-76"}},
        // Without a database the schema versions read 0.
        {{}, ORVIK_BUILD_DIR, {}, 65, {"807-86", "807-76"}},
    };
    for (const Case& c : cases) {
        RefuseModules(c.refused);
        setenv("ORVIKROOT", c.root.c_str(), 1);
        for (const std::string& name : c.dfaLlr)
            folder.Write("misc/brixproczelt/" + name, "note");
        EXPECT_EQ(Step("diagnostics=calc", "list;"), orvik::host::kExitStatementFailed);
        // The check ends the procedure statement with result 2; LIST still runs.
        ASSERT_EQ(Ends().size(), 2u);
        EXPECT_EQ(Ends()[0], (StatementEnd{0, c.code, 2})) << c.code;
        std::vector<std::string> messages = c.messages;
        messages.insert(messages.end(), {"807-6", "807-87"});
        EXPECT_THAT(Messages(), ElementsAreArray(messages)) << c.code;
        EXPECT_EQ(host.ModuleTable().Loaded(), 0u);
    }
    EXPECT_TRUE(Logged("NOTE 807-86: Installation check of procedure ZELT, interface version 324."));
}

TEST_F(Executor, WithoutAParserFolderTheFilesAreLookedForInTheWorkingFolder)
{
    unsetenv("ORVIKROOT");
    Step("diag=calc", "");
    EXPECT_EQ(Ends()[0], (StatementEnd{0, 68, 2}));
}

TEST_F(Executor, TheQueryCheckAsksTheQueryBridge)
{
    // The bridge's own outcomes (a missing extension among them) are tested with the bridge.
    EXPECT_EQ(Step("diag=query", ""), orvik::host::kExitOk);
    EXPECT_THAT(Ends(), ElementsAre(StatementEnd{0, 0, 2}));
    EXPECT_THAT(Messages(), ElementsAre("807-86", "807-71"));
}

TEST_F(Executor, LongDefinitionTextsAreCutWithMessageFive)
{
    const std::string name128(128, 'n');
    const std::string name129(129, 'n');
    struct Case {
        std::string statement;
        bool cut;
    };
    const Case cases[] = {
        {"attribute '" + name128 + "';", false},
        {"attribute '" + name129 + "';", true},
        {"stage 'S' ref='" + name128 + "';", false},
        {"stage '" + name129 + "' id=1;", true},
        {"stage 'S' ref='" + name129 + "';", true},
        {"dimension '" + std::string(64, 'd') + "';", false},
        {"dimension '" + std::string(65, 'd') + "';", true},
        {"dimension 'D' ref='" + name129 + "';", true},
    };
    for (const Case& c : cases) {
        Step(kNoDatabase, c.statement);
        EXPECT_EQ(Last().code, 0) << c.statement;
        const std::vector<std::string> expected =
            c.cut ? std::vector<std::string>{"807-85", "807-5"} : std::vector<std::string>{"807-85"};
        EXPECT_THAT(Messages(), ElementsAreArray(expected)) << c.statement;
    }
}

TEST_F(Executor, JvmOptionsStartAtEachDashAfterABlank)
{
    struct Case {
        std::string text;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"-Xmx512m", {"-Xmx512m"}},
        {"-Xmx512m   -Dpath=(a b)  ", {"-Xmx512m", "-Dpath= a b"}},
        {"lead -a\t-b", {"-a", "-b"}},
        {"a-b -c-d", {"-c-d"}},
        {"(-a)(-b)", {"-a", "-b"}},
    };
    for (const Case& c : cases)
        EXPECT_THAT(Options(c.text), ElementsAreArray(c.options)) << "'" << c.text << "'";
}

} // namespace
} // namespace proc
