// The command director over algorithms that record what it asks of them: the calculation's
// commands in order with a cancel poll after each, the run's end on a cancel or an exception, the
// fact dispatch of an unknown method, and which code a contribution's run returns.
#include "engine/entry/command_director.h"

#include "engine/foundation/exceptions.h"
#include "engine/report/tests/report_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What the algorithms were asked, and how they answer.
struct Script {
    std::vector<std::string> calls;
    std::string cancelAfter; // the algorithm after which a cancel request is pending
    std::string thrower;     // the algorithm that throws
    bool postsFatal = false; // the thrower posts its failure first, as command objects do
    bool ownRule = false;    // the command objects' own answer: a quiet run is never asked
};

class RecordingAlgo : public CAlgoBase {
public:
    RecordingAlgo(std::string name, Script& script) : m_name(std::move(name)), m_script(script) {}

    long Execute(CXML& command, COperationSummary* summary) override
    {
        m_script.calls.push_back(m_name);
        PrepareRun(command);
        if (m_script.thrower == m_name) {
            if (m_script.postsFatal)
                CCommandContext(command, L"", summary).m_oReportContext.AppendLogMsg(3254, eLevelFatal, L"");
            throw CZELTProcException(3254L, L"stopped");
        }
        return 0;
    }
    bool IsOperationCancelRequested(const long model, const short period, const short scenario,
                                    const char* operationId, long cube) override
    {
        m_script.calls.push_back("poll");
        if (m_script.ownRule)
            return CAlgoBase::IsOperationCancelRequested(model, period, scenario, operationId, cube);
        return m_script.cancelAfter == m_name;
    }
    void SetOperationCancelComplete(const long, const short, const short, const char*, long) override
    {
        m_script.calls.push_back("ack");
    }

private:
    std::string m_name;
    Script& m_script;
};

class DirectorTest : public ReportTest {
protected:
    DirectorTest()
    {
        host.SetMessage(3089, L"Unexpected error");
        host.SetMessage(3254, L"Operation cancelled");
    }

    std::vector<AlgoDesc> Algorithms()
    {
        std::vector<AlgoDesc> algos;
        for (const char* name : {"calculate", "balance", "rollup"})
            algos.emplace_back(std::make_unique<RecordingAlgo>(name, script), eScopePeriodScenario);
        return algos;
    }

    // A quiet calculation record, so that the summary stores no report.
    long Calculate(CXML record = TestRecord(-1, true))
    {
        record.m_nFlowCost = 1;
        std::wstring operationId = L"A7";
        CCommandDirector director(Algorithms());
        const long code = director.UseThisExecute(record, operationId, nullptr);
        steps = director.TotalSteps();
        executed = director.Executed();
        status = director.Status();
        return code;
    }

    // The messages of the summary written to the host log.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> lines;
        for (const auto& [level, text] : LogLines())
            if (text.find("Unexpected") != std::string::npos || text.find("cancelled") != std::string::npos)
                lines.push_back(text);
        return lines;
    }

    Script script;
    double steps = 0, executed = 0;
    ECommandStatus status = eCmdStatusUnknown;
};

TEST_F(DirectorTest, TheCalculationsCommandsRunInOrderWithACancelPollAfterEach)
{
    struct Case {
        const char* cancelAfter;
        std::vector<std::string> calls;
        double executed;
    };
    const Case cases[] = {
        {"", {"calculate", "poll", "balance", "poll", "rollup", "poll"}, 3},
        {"calculate", {"calculate", "poll", "ack"}, 1},
        {"balance", {"calculate", "poll", "balance", "poll", "ack"}, 2},
        {"rollup", {"calculate", "poll", "balance", "poll", "rollup", "poll", "ack"}, 3},
    };
    for (const Case& c : cases) {
        script = Script{};
        script.cancelAfter = c.cancelAfter;
        // A cancel seen between commands ends the run early; the code is still Commit's.
        EXPECT_EQ(Calculate(), 0) << c.cancelAfter;
        EXPECT_EQ(script.calls, c.calls) << c.cancelAfter;
        EXPECT_EQ(steps, 3) << c.cancelAfter;
        EXPECT_EQ(executed, c.executed) << c.cancelAfter;
        EXPECT_EQ(status, eCmdStatusFinished) << c.cancelAfter;
    }
}

// With its operation id generated the run is never cancelled between commands: the commands
// answer without asking the database.
TEST_F(DirectorTest, ACalculationWithAGeneratedOperationIdIsNeverCancelledBetweenCommands)
{
    script.ownRule = true;
    EXPECT_EQ(Calculate(TestRecord(-1, true)), 0);
    EXPECT_EQ(script.calls, (std::vector<std::string>{"calculate", "poll", "balance", "poll", "rollup", "poll"}));
    EXPECT_THAT(host.SqlCalls(), IsEmpty());
    // Given by the user, the operation's cancel requests are asked for after every command.
    host.ClearRecords();
    Calculate(TestRecord(-1, false));
    const std::vector<std::string> sql = host.Sql();
    EXPECT_EQ(std::count_if(sql.begin(), sql.end(),
                            [](const std::string& text) { return text.find("OPERATIONCANCEL") != std::string::npos; }),
              3);
}

TEST_F(DirectorTest, WithoutTheFlowCostFlagNothingRuns)
{
    CXML record = TestRecord(-1, true);
    std::wstring operationId = L"A7";
    CCommandDirector director(Algorithms());
    EXPECT_EQ(director._Execute(record, operationId, nullptr), 0);
    EXPECT_THAT(script.calls, IsEmpty());
    EXPECT_EQ(director.Status(), eCmdStatusFinished);
}

// An exception ends the run; the director drops it, and the summary holds a fatal message: 3089
// when the algorithm posted none, else only the algorithm's own.
TEST_F(DirectorTest, AnExceptionEndsTheRunWithAFatalMessageAndNeverSuccess)
{
    for (bool posts : {false, true}) {
        host.ClearRecords();
        script = Script{};
        script.thrower = "balance";
        script.postsFatal = posts;
        EXPECT_EQ(Calculate(), 3) << posts;
        EXPECT_THAT(script.calls, ElementsAre("calculate", "poll", "balance")) << posts;
        EXPECT_EQ(status, eCmdStatusFinished);
        const std::vector<std::string> messages = Messages();
        ASSERT_EQ(messages.size(), 1u) << posts;
        EXPECT_THAT(messages[0], HasSubstr(posts ? "Operation cancelled" : "Unexpected error")) << posts;
    }
}

TEST_F(DirectorTest, AFactCommandOfNoKnownMethodReturnsZeroWithoutASummary)
{
    for (int method : {0, 4, -1}) {
        FACTCMD fact;
        fact.m_nMethod = method;
        fact.m_nModelId = 12;
        fact.m_nPeriodId = 3;
        fact.m_nScenarioId = 1;
        EXPECT_EQ(CCommandDirector().ExecuteMSCV2(fact), 0) << method;
    }
    EXPECT_THAT(host.Log(), IsEmpty());
    EXPECT_THAT(host.SqlCalls(), IsEmpty());
}

// A contribution that returns 0 gives Commit's code; a nonzero result stands even over fatal
// messages; one that throws gives 1.
struct ContributionScript {
    long result = 0;
    int level = -1; // the level of the message it posts, -1 none
    bool throws = false;
};
ContributionScript g_contribution;

class ScriptedContribution {
public:
    long Execute(CXML& command, COperationSummary* summary)
    {
        if (g_contribution.level >= 0)
            CCommandContext(command, L"", summary)
                .m_oReportContext.AppendLogMsg(3089, static_cast<EErrorLevel>(g_contribution.level), L"x");
        if (g_contribution.throws)
            throw CZELTProcException(3089L);
        return g_contribution.result;
    }
};

TEST_F(DirectorTest, AContributionsOwnResultTakesPrecedenceOverTheCommitCode)
{
    struct Case {
        ContributionScript run;
        long code;
    };
    const Case cases[] = {
        {{0, -1, false}, 0}, {{0, eLevelWarning, false}, 0}, {{0, eLevelError, false}, 2},
        {{0, eLevelFatal, false}, 3}, {{5, eLevelFatal, false}, 5}, {{2, -1, false}, 2},
        {{0, -1, true}, 1},
    };
    for (const Case& c : cases) {
        g_contribution = c.run;
        FACTCMD fact;
        fact.m_nMethod = 2;
        fact.m_nModelId = 12;
        fact.m_nPeriodId = 3;
        fact.m_nScenarioId = 1;
        fact.m_nQuiet = 1;
        fact.m_strOperationId = L"RC1";
        EXPECT_EQ(CCommandDirector().RunContribution<ScriptedContribution>(fact), c.code)
            << c.run.result << " " << c.run.level << " " << c.run.throws;
    }
}

} // namespace
} // namespace orvik::test
