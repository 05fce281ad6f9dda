// The command skeleton over the recording fake host: what an exception that leaves the algorithm
// becomes, what a successful run leaves behind, and the cancel question of a quiet command.
#include "engine/algo/commands.h"
#include "engine/report/operation_summary.h"
#include "engine/report/tests/report_fixture.h"
#include "testing/catalogue.h"
#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

// What the test algorithm does when it runs.
std::function<void(CModel&)> g_run;

// Stands in for the algorithm that RunCommand builds: the constructor checks that it gets the
// message id TestCommand passes (4711), and Execute hands the model to g_run, so each test sets
// g_run before calling the command.
class TestAlgorithm {
public:
    TestAlgorithm(CModel& model, CLoader&, CSaver&, CEquationAdaptor&, const long messageId)
        : m_model(model)
    {
        EXPECT_EQ(messageId, 4711);
    }
    void Execute() { g_run(m_model); }

private:
    CModel& m_model;
};

class TestCommand : public CAlgoBase {
public:
    long Execute(CXML& command, COperationSummary* summary) override
    {
        // The description "Testing" is also the text that the failure table expects under 3089 for
        // every exception that is not a CZELTProcException.
        return RunCommand<TestCommand, TestAlgorithm>(command, summary, L"Testing", 4711);
    }
};

class CommandTest : public FakeHostTest {
protected:
    CommandTest()
    {
        // The id-to-string map of COperationSummary is static, so it is cleared here; otherwise
        // texts cached by an earlier test would carry over.
        ScriptSummaryTexts(host);
        ScriptCatalogue(host);
        COperationSummary::m_mapIdStrings.clear();
    }
    // Resetting g_run stops a lambda that captured a finished test's locals from being called by a
    // later test.
    ~CommandTest() override { g_run = nullptr; }

    // The posted (message, description) pairs at level 3, in message order.
    std::vector<std::pair<unsigned long, std::wstring>> Fatal()
    {
        std::vector<std::pair<unsigned long, std::wstring>> fatal;
        // Each level-3 key gives its resource id once for each of its entries, in the order the
        // key is iterated.
        for (const auto& [key, entries] : summary.Messages()[3])
            for (const CErrorMessageEntry& entry : entries)
                fatal.emplace_back(key.GetResourceId(), entry.GetDescription());
        return fatal;
    }

    std::wstring operationId = L"A7";
    CXML record = TestRecord();
    COperationSummary summary{record, operationId};
    TestCommand command;
};

struct Failure {
    const char* what;
    std::function<void()> raise;
    unsigned long message;
    std::wstring text;
    // 0 for every non-engine exception: the caller still receives a CZELTProcException, but one
    // carrying error 0.
    long code;   // of the exception the caller receives
};

TEST_F(CommandTest, EveryExceptionIsPostedAsFatalAndPassedOn)
{
    const Failure failures[] = {
        {"engine exception", [] { throw CZELTProcException(3181, L"solver gone"); }, 3181,
         L"solver gone", 3181},
        {"out of range", [] { throw std::out_of_range("bitset"); }, 3089, L"Testing", 0},
        {"runtime error", [] { throw std::runtime_error("x"); }, 3089, L"Testing", 0},
        {"anything else", [] { throw 42; }, 3089, L"Testing", 0},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.what);
        // Cleared for each case, so Fatal sees only the message posted by this run.
        summary.Messages().clear();
        g_run = [&](CModel& model) {
            model.m_mapAccounts.try_emplace(1, 1, eModuleResource);
            failure.raise();
        };
        // Stays -1 unless a CZELTProcException reaches the catch; the expected 3181 or 0 shows
        // that each kind of exception is passed on as one.
        long code = -1;
        try {
            command.Execute(record, &summary);
        } catch (const CZELTProcException& e) {
            code = e.Error();
        }
        EXPECT_EQ(code, failure.code);
        EXPECT_EQ(Fatal(), (std::vector<std::pair<unsigned long, std::wstring>>{
                               {failure.message, failure.text}}));
        // The model keeps what the failed run loaded.
        EXPECT_EQ(command.Model().m_mapAccounts.size(), 1u);
    }
}

TEST_F(CommandTest, ARunStartsFromAnEmptyModelAndLeavesItEmpty)
{
    // Each successful run records how many accounts and attribute values it found on entry; {0, 0}
    // means the model was emptied after a success and again before the run that followed a
    // failure.
    std::vector<size_t> seen;
    g_run = [&](CModel& model) {
        seen.push_back(model.m_mapAccounts.size() + model.m_mapAttrValues.size());
        EXPECT_FALSE(model.m_oState.DriversLoaded());
        EXPECT_EQ(model.m_nModel, 12);
        model.m_mapAccounts.try_emplace(1, 1, eModuleResource);
        model.m_mapAttrValues.try_emplace(CAttrAssocKey(1, 2));
        model.m_oState.SetDriversLoaded(true);
    };
    EXPECT_EQ(command.Execute(record, &summary), 0);
    EXPECT_TRUE(command.Model().m_mapAccounts.empty());
    // A run after a failed one reloads too.
    g_run = [&](CModel& model) {
        model.m_mapAttrValues.try_emplace(CAttrAssocKey(1, 2));
        model.m_oState.SetDriversLoaded(true);
        throw CZELTProcException(1);
    };
    // The failed run leaves its loaded value and the drivers-loaded mark in the model; the next
    // run must still start from empty.
    EXPECT_THROW(command.Execute(record, &summary), CZELTProcException);
    g_run = [&](CModel& model) {
        seen.push_back(model.m_mapAccounts.size() + model.m_mapAttrValues.size());
        EXPECT_FALSE(model.m_oState.DriversLoaded());
    };
    EXPECT_EQ(command.Execute(record, &summary), 0);
    EXPECT_EQ(seen, (std::vector<size_t>{0, 0}));
}

TEST_F(CommandTest, AQuietCommandNeverAsksTheDatabaseForACancel)
{
    // With m_nQuiet set, the cancel check answers false without sending any SQL; with it cleared,
    // it sends exactly one query against the table named for model 12.
    g_run = [](CModel&) {};
    record.m_nQuiet = 1;
    command.Execute(record, &summary);
    // Drops the SQL of the run itself, so only the cancel check's statements are counted.
    host.ClearRecords();
    EXPECT_FALSE(command.IsOperationCancelRequested(12, 3, 1, "A7", 0));
    EXPECT_EQ(host.Sql(), std::vector<std::string>{});

    record.m_nQuiet = 0;
    command.Execute(record, &summary);
    host.ClearRecords();
    command.IsOperationCancelRequested(12, 3, 1, "A7", 0);
    ASSERT_EQ(host.Sql().size(), 1u);
    EXPECT_NE(host.Sql()[0].find("M12_OPERATIONCANCEL"), std::string::npos);
}

TEST_F(CommandTest, TheCancelCommandSetsAndReadsTheStatusOfTheRecordsKey)
{
    // m_mapMdlPerSc is static, so it is cleared first; otherwise the count below would depend on
    // earlier tests.
    CCancel::m_mapMdlPerSc.clear();
    class StatusCommand : public CAlgoCancel {
    public:
        long Execute(CXML&, COperationSummary*) override { return 0; }
    } cancel;
    ECommandStatus status = eCmdStatusRunning;
    // Before any cancel, the record's key reads as unknown rather than running. After Cancel, it
    // reads as cancel requested, and the key (12, 3, 1) is entered once.
    EXPECT_EQ(cancel.Status(record, &status), 0);
    EXPECT_EQ(status, eCmdStatusUnknown);
    EXPECT_EQ(cancel.Cancel(record), 0);
    cancel.Status(record, &status);
    EXPECT_EQ(status, eCmdStatusCancelRequested);
    EXPECT_EQ(CCancel::m_mapMdlPerSc.count(MdlPerSc(12, 3, 1)), 1u);
}

} // namespace
} // namespace orvik::test
