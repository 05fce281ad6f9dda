// The phased algorithm on a model built in code: the phases in order with their scopes, cancel
// checks and progress reports (texts, the two percentage rules, quiet commands, message number
// 0), an exception ending the run, and the visitor's walks over the flows of an account or unit.
#include "engine/algo/algorithm.h"
#include "engine/algo/tests/algo_fixture.h"
#include "engine/foundation/exceptions.h"
#include "testing/log_capture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace orvik::test {
namespace {

// Records the progress rows the model's notifier is asked to write.
class RecordingNotify : public CNotify {
public:
    // Records each status row instead of writing it; the using declaration keeps any other CNotify
    // Progress overloads visible, which this override would otherwise hide.
    void Progress(const long percent, const std::wstring& text) override
    {
        rows.emplace_back(percent, text);
    }
    using CNotify::Progress;

    std::vector<std::pair<long, std::wstring>> rows;
};

// Records its hooks; throws from the hook named in failAt.
class PhaseRecorder : public CAlgorithm {
public:
    PhaseRecorder(CModel& model, CLoader& loader, CSaver& saver, CEquationAdaptor& adaptor,
                  long messageId)
        : CAlgorithm(model, loader, saver, adaptor, messageId)
    {
    }
    void OnInitialize() override { Hook("Initialize"); }
    void OnLoadData() override { Hook("LoadData"); }
    void OnPreCalculate() override { Hook("PreCalculate"); }
    void OnCalculate() override { Hook("Calculate"); }
    void OnPostCalculate() override { Hook("PostCalculate"); }
    void OnSaveData() override { Hook("SaveData"); }
    void OnCleanup() override { Hook("Cleanup"); }

    std::vector<std::string> hooks;
    std::string failAt;

private:
    // The name is recorded before the throw, so the failing hook still appears in hooks.
    void Hook(const std::string& name)
    {
        hooks.push_back(name);
        if (name == failAt)
            throw CZELTProcException(77, L"hook failed");
    }
};

class AlgorithmTest : public AlgoTest {
protected:
    // Message 900 is the algorithm's title and each phase message gets a short text, so a row
    // reads "Costing - calc". The static report count survives between tests, so it is reset.
    AlgorithmTest()
    {
        host.SetMessage(900, L"Costing");
        const std::pair<int, const wchar_t*> steps[] = {
            {3247, L"init"}, {3137, L"load"}, {3141, L"pre"}, {3131, L"calc"},
            {3140, L"post"}, {3145, L"save"}, {3132, L"clean"}, {3246, L"done"}};
        for (const auto& [id, text] : steps)
            host.SetMessage(id, text);
        m.m_pNotify = &notify;
        CAlgorithm::m_nAlgoNo = 0;
    }

    // The statements that asked for a cancel request.
    int CancelChecks() const
    {
        int checks = 0;
        // A statement counts once when it both selects and names the cancel table; the bool adds
        // as 0 or 1.
        for (const std::string& sql : host.Sql())
            checks += sql.find("OPERATIONCANCEL") != std::string::npos &&
                      sql.find("SELECT") != std::string::npos;
        return checks;
    }

    // "<name> START" and "<name> COMPLETED" of the scope lines, in order.
    static std::vector<std::string> Scopes(const std::string& trace)
    {
        std::vector<std::string> scopes;
        // Captures the word just before START or COMPLETED in the scope trace.
        const std::regex line(R"((\w+) (START|COMPLETED))");
        for (auto it = std::sregex_iterator(trace.begin(), trace.end(), line);
             it != std::sregex_iterator(); ++it)
            scopes.push_back((*it)[1].str() + " " + (*it)[2].str());
        return scopes;
    }

    RecordingNotify notify;
};

const std::vector<std::string> kPhases = {"Initialize", "LoadData",  "PreCalculate", "Calculate",
                                          "PostCalculate", "SaveData", "Cleanup"};

// Seven hooks, seven cancel checks and eight reports: one per phase plus a final one. The count
// stands at 0 to 7 before each report, giving 0, 1.82, 3.64, 5.46, 7.28, 9.1, 10.92 and 12.74,
// truncated to the percentages below; the count ends at 8.
TEST_F(AlgorithmTest, ExecuteRunsTheSevenPhasesInOrderEachCheckedScopedAndReported)
{
    LogCapture log(LogCapture::WithScopeTrace);
    PhaseRecorder algorithm(m, loader, saver, adaptor, 900);
    algorithm.Execute();

    EXPECT_EQ(algorithm.hooks, kPhases);
    std::vector<std::string> scopes;
    for (const std::string& phase : kPhases) {
        scopes.push_back(phase + " START");
        scopes.push_back(phase + " COMPLETED");
    }
    EXPECT_EQ(Scopes(log.text), scopes);
    EXPECT_EQ(CancelChecks(), 7);
    // A calculation: 1.82 percent per report, truncated.
    EXPECT_EQ(notify.rows, (std::vector<std::pair<long, std::wstring>>{
                               {0, L"Costing - init"}, {1, L"Costing - load"},
                               {3, L"Costing - pre"}, {5, L"Costing - calc"},
                               {7, L"Costing - post"}, {9, L"Costing - save"},
                               {10, L"Costing - clean"}, {12, L"Costing - done"}}));
    EXPECT_EQ(CAlgorithm::m_nAlgoNo, 8);
    EXPECT_EQ(m.m_nProgressPct, 12);
    EXPECT_TRUE(algorithm.FinalPass());
}

// Message number 0 skips every report, so neither the count nor the model's percentage moves from
// the preset 5 and 33, yet all seven phases are still checked and scoped.
TEST_F(AlgorithmTest, MessageNumberZeroReportsNothingButStillChecksAndScopesEveryPhase)
{
    LogCapture log(LogCapture::WithScopeTrace);
    CAlgorithm::m_nAlgoNo = 5;
    m.m_nProgressPct = 33;
    PhaseRecorder algorithm(m, loader, saver, adaptor, 0);
    algorithm.Execute();

    EXPECT_EQ(algorithm.hooks, kPhases);
    EXPECT_EQ(Scopes(log.text).size(), 14u);
    EXPECT_EQ(CancelChecks(), 7);
    EXPECT_TRUE(notify.rows.empty());
    EXPECT_EQ(CAlgorithm::m_nAlgoNo, 5);
    EXPECT_EQ(m.m_nProgressPct, 33);
}

TEST_F(AlgorithmTest, AQuietCommandWritesNoStatusRowButAdvancesTheCount)
{
    // Bind runs again because the model's context is a copy made from the record; without it the
    // quiet flag would not reach the run.
    record.m_nQuiet = 1;
    Bind();
    PhaseRecorder algorithm(m, loader, saver, adaptor, 900);
    algorithm.Execute();

    EXPECT_TRUE(notify.rows.empty());
    EXPECT_EQ(CAlgorithm::m_nAlgoNo, 8);
    EXPECT_EQ(m.m_nProgressPct, 12);
    EXPECT_EQ(CancelChecks(), 7);   // the quiet flag does not stop the cancel checks
}

// The percentage of the report made when the count stands at a value, and the count after it.
struct PercentCase {
    ECommandKind kind;
    int64_t count;
    long percent;
};

class ProgressPercentTest : public AlgorithmTest, public ::testing::WithParamInterface<PercentCase> {};

// Calculations: 1.82 times the count, truncated and capped at 100, so 54 gives 98.28, shown as 98,
// and 55 gives 100.1, shown as 100. Other commands: 15 times the count, so 6 gives 90 and 7 gives
// 105, capped to 100.
TEST_P(ProgressPercentTest, ThePercentageFollowsTheCountSinceTheEngineWasLoaded)
{
    const PercentCase c = GetParam();
    // The command kind picks the percentage rule; Bind copies it into the model's context.
    record.m_nCommandKind = c.kind;
    Bind();
    CAlgorithm::m_nAlgoNo = c.count;
    PhaseRecorder algorithm(m, loader, saver, adaptor, 900);
    // The percentage comes from the count before this report, and the count then goes up by one.
    algorithm.ReportProgress(3131);
    EXPECT_EQ(m.m_nProgressPct, c.percent);
    EXPECT_EQ(CAlgorithm::m_nAlgoNo, c.count + 1);
    ASSERT_EQ(notify.rows.size(), 1u);
    EXPECT_EQ(notify.rows[0], std::make_pair(c.percent, std::wstring(L"Costing - calc")));
}

// Calculations: the first report shows 0, the second 1, the 55th 98, the 56th on 100. Other
// commands: 0, 15, 30, ... 90, then 100 from the 8th on.
INSTANTIATE_TEST_SUITE_P(
    Reports, ProgressPercentTest,
    ::testing::Values(PercentCase{eCmdCalculate, 0, 0}, PercentCase{eCmdCalculate, 1, 1},
                      PercentCase{eCmdCalculate, 2, 3}, PercentCase{eCmdCalculate, 54, 98},
                      PercentCase{eCmdCalculate, 55, 100}, PercentCase{eCmdCalculate, 56, 100},
                      PercentCase{eCmdCalculate, 4000, 100}, PercentCase{eCmdVerify, 0, 0},
                      PercentCase{eCmdVerify, 1, 15}, PercentCase{eCmdApplyAttributes, 6, 90},
                      PercentCase{eCmdMultiStage, 7, 100}, PercentCase{eCmdSingleStage, 500, 100}));

// The hook throws inside its phase, yet that phase's scope still closes with COMPLETED; error 77
// leaves Execute as thrown, and the three rows are those of the phases that started.
TEST_F(AlgorithmTest, AnExceptionEndsTheRunWithItsScopeClosedAndNoLaterPhase)
{
    LogCapture log(LogCapture::WithScopeTrace);
    PhaseRecorder algorithm(m, loader, saver, adaptor, 900);
    algorithm.failAt = "PreCalculate";
    try {
        algorithm.Execute();
        FAIL() << "no exception";
    } catch (const CZELTProcException& e) {
        EXPECT_EQ(e.Error(), 77);
    }
    EXPECT_EQ(algorithm.hooks,
              (std::vector<std::string>{"Initialize", "LoadData", "PreCalculate"}));
    EXPECT_EQ(Scopes(log.text),
              (std::vector<std::string>{"Initialize START", "Initialize COMPLETED",
                                        "LoadData START", "LoadData COMPLETED",
                                        "PreCalculate START", "PreCalculate COMPLETED"}));
    EXPECT_EQ(notify.rows.size(), 3u);
}

// The scripted count of 1 answers the first cancel check, made before Initialize, so no hook runs
// and no progress row is written. The run sets the cancel row to status 1 for operation A7, then
// writes a status row with the acknowledgement text.
TEST_F(AlgorithmTest, APendingCancelRequestIsAcknowledgedBeforeTheRunEnds)
{
    host.SetMessage(3175, L"Cancel acknowledged");
    ResultSet pending({Num("count")});
    pending.Row({1});
    host.ScriptMatching("OPERATIONCANCEL", pending);
    PhaseRecorder algorithm(m, loader, saver, adaptor, 900);
    try {
        algorithm.Execute();
        FAIL() << "no exception";
    } catch (const CZELTProcException& e) {
        EXPECT_EQ(e.Error(), 3254);
        EXPECT_EQ(std::wstring(e.Description()), L"Operation Cancelled");
    }
    EXPECT_TRUE(algorithm.hooks.empty());
    EXPECT_TRUE(notify.rows.empty());
    std::vector<std::string> statements;
    for (const std::string& sql : host.Sql(slot::ExecuteSQL))
        statements.push_back(sql);
    ASSERT_EQ(statements.size(), 2u);   // the acknowledgement, then its status row
    EXPECT_NE(statements[0].find("SET Status = 1"), std::string::npos);
    EXPECT_NE(statements[0].find("OPERATIONID='A7'"), std::string::npos);
    EXPECT_NE(statements[1].find("Cancel acknowledged"), std::string::npos);
}

// ---- the visitor's flow walks ------------------------------------------------------------------------

// Records the flows it is handed; its internal cost element part is its own.
class FlowRecorder : public CVisitor {
public:
    void VisitAssignment(CAssignment& f) override { Add("A", f); }
    void VisitIBOC(CIBOC& f) override { Add("I", f); }
    void VisitXBOC(CXBOC& f) override { Add("X", f); }
    // Overriding this part replaces the base walk over incoming internal cost elements with a
    // marker, which shows where the incoming walk calls it.
    void VisitIncomingIBOCs(CModel&, CAccount& account) override
    {
        visits.push_back("own IBOC part of " + std::to_string(account.Id()));
    }

    std::vector<std::string> visits;

private:
    void Add(const char* kind, const CAllocation& flow)
    {
        visits.push_back(std::string(kind) + std::to_string(flow.SrcId()) + ">" +
                         std::to_string(flow.DestId()));
    }
};

class VisitorTest : public AlgoTest {
protected:
    // Accounts 1 to 5 and units 20 and 21, with flows added out of order so the order seen comes
    // from the model's keys. BuildIndexes runs last so the by-destination sets cover every flow.
    VisitorTest()
    {
        for (long id : {1, 2, 3, 4, 5})
            b.Account(id);
        b.Unit(20);
        b.Unit(21);
        b.Assignment(3, 2);
        b.Assignment(1, 2);
        b.Assignment(2, 3);
        b.IBOC(1, 2);
        b.XBOC(21, 2);
        b.XBOC(20, 2);
        b.XBOC(20, 1);
        b.XBOC(20, 5);
        b.XBOC(21, 5);
        b.BuildIndexes();
    }
};

TEST_F(VisitorTest, IncomingFlowsComeByKindInAscendingSourceThroughTheVirtualParts)
{
    FlowRecorder visitor;
    // Account 2 receives A1 and A3 by ascending source, then the internal part, then X20 and X21;
    // I1>2 is absent because the override replaced that part.
    visitor.VisitIncoming(m, m.m_mapAccounts.at(2));
    EXPECT_EQ(visitor.visits,
              (std::vector<std::string>{"A1>2", "A3>2", "own IBOC part of 2", "X20>2", "X21>2"}));

    CVisitor plain;   // the base parts of a visitor that overrides nothing reach nothing
    plain.VisitIncoming(m, m.m_mapAccounts.at(2));

    visitor.visits.clear();
    // Account 4 has no incoming flows, yet the internal part is still called.
    visitor.VisitIncoming(m, m.m_mapAccounts.at(4));
    EXPECT_EQ(visitor.visits, (std::vector<std::string>{"own IBOC part of 4"}));
    visitor.visits.clear();
    // Calling the base part directly shows the walk it would make: the one IBOC into 2.
    visitor.CVisitor::VisitIncomingIBOCs(m, m.m_mapAccounts.at(2));
    EXPECT_EQ(visitor.visits, (std::vector<std::string>{"I1>2"}));
}

TEST_F(VisitorTest, OutgoingFlowsOfAUnitComeInAscendingDestination)
{
    FlowRecorder visitor;
    // Unit 20 was built sending to 2, 1 and 5, and the flows come back as 1, 2, 5.
    visitor.VisitOutgoing(m, m.m_mapExtUnits.at(20));
    EXPECT_EQ(visitor.visits, (std::vector<std::string>{"X20>1", "X20>2", "X20>5"}));
    visitor.visits.clear();
    CExternalUnit lone(30, 0.0);
    // A unit the model does not hold has no outgoing flows to walk.
    visitor.VisitOutgoing(m, lone);
    EXPECT_TRUE(visitor.visits.empty());
}

TEST_F(VisitorTest, TheIterationTemplatesAcceptEveryItemOfTheirRange)
{
    FlowRecorder visitor;
    // lower_bound from source 21 and destination 0 starts at unit 21's first external flow, so
    // only X21>2 and X21>5 are visited.
    VisitEachMap(m.m_mapXBOCs.lower_bound({21, 0}), m.m_mapXBOCs.end(), visitor);
    // The by-destination set yields A1>2, A3>2, then A2>3, each looked up in the assignment map.
    VisitEachSetMap(m.m_setAssignmentsByDest.begin(), m.m_setAssignmentsByDest.end(),
                    m.m_mapAssignments, visitor);
    EXPECT_EQ(visitor.visits,
              (std::vector<std::string>{"X21>2", "X21>5", "A1>2", "A3>2", "A2>3"}));

    struct AdjustmentRecorder : CVisitor {
        void VisitBalanceAdjustment(CBalanceAdjustment&, const BalAdjKey& key) override
        {
            keys.push_back(key);
        }
        std::vector<BalAdjKey> keys;
    } adjustments;
    // The larger key is inserted first; the visit still comes in key order, 5 before 7.
    m.m_mapBalAdjs.emplace(BalAdjKey(7, 1), CBalanceAdjustment(70));
    m.m_mapBalAdjs.emplace(BalAdjKey(5, 1), CBalanceAdjustment(50));
    VisitEachKeyVal(m.m_mapBalAdjs.begin(), m.m_mapBalAdjs.end(), adjustments);
    EXPECT_EQ(adjustments.keys, (std::vector<BalAdjKey>{BalAdjKey(5, 1), BalAdjKey(7, 1)}));
}

} // namespace
} // namespace orvik::test
