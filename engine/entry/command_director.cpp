/*
 * Runs the host's engine commands and returns the code that goes back to the host. A calculation
 * creates one command object per algorithm. It runs them for each (period, scenario) pair and then
 * once for the model. Attribute application, verification and contributions each run one
 * algorithm. Each of these runs builds its own summary, admits the ids through AcceptRequestKeys,
 * drops exceptions through RunDropping and returns the code from CommitSummary. The command
 * objects share the director's status by reference: when CCalcAlgo::Cancel changes it,
 * ExecuteAlgos stops looping, and the RunEnd guard marks the run finished and frees the objects on
 * every way out.
 */
#include "engine/entry/command_director.h"

#include "engine/algo/commands.h"
#include "engine/algo/verify_models.h"
#include "engine/fact/msc_driver.h"
#include "engine/fact/request/operation_summary.h"
#include "engine/foundation/bridge.h"
#include "engine/report/command_context.h"

#include <utility>

namespace {

// Fact methods of the fact command.
constexpr int32_t kMethodFactEngine = 1;
constexpr int32_t kMethodSingleStage = 2;
constexpr int32_t kMethodMultiStage = 3;

void LogCommitFailure(long code, const wchar_t* description)
{
    cppLogTextW(L"ERROR: The operation summary could not be completed (%ld): %s", code,
                description);
}

// The fact engine's Commit, whose failures leave as exceptions: written to the host log, 3.
long CommitFactSummary(zeltMSCV2::COperationSummaryMSCV2& summary)
{
    // This matches CommitSummary except that it also catches the fact engine's CMSCV2Exception.
    // Every failure ends in kSummaryFatal.
    try {
        return summary.Commit();
    } catch (const CZELTProcException& e) {
        LogCommitFailure(e.Error(), e.Description());
    } catch (const CMSCV2Exception& e) {
        LogCommitFailure(e.Error(), e.Description());
    } catch (...) {
        LogCommitFailure(kSqlRefused, L"");
    }
    return kSummaryFatal;
}

} // namespace

// For example, id 0x100000005 becomes 5 after the 32-bit cast and stays 5 as a short. Id 70000
// keeps its 32 bits and then wraps to 4464 as a short.
short DirectorKey(int64_t id) { return static_cast<short>(static_cast<int32_t>(id)); }

// ---- CCmdDoc --------------------------------------------------------------------------------------

void CCmdDoc::ExtractCommandInfo(const CXML& command)
{
    m_nModelId = command.m_nModelId;
    m_nPeriodId = DirectorKey(command.m_nPeriodId);
    m_nScenarioId = DirectorKey(command.m_nScenarioId);
    // Only the low half of the field is kept. A value whose low 32 bits are 0 reads as no flow
    // cost, and _Execute then runs nothing.
    m_nFlowCost = static_cast<int32_t>(command.m_nFlowCost);
}

// ---- CCalcAlgo -----------------------------------------------------------------------------------

long CCalcAlgo::Execute(CXML& command, const std::wstring&, COperationSummary* summary)
{
    m_oCommand = command;
    // The algorithm gets the member copy, not the caller's record. Its result is ignored, so
    // ExecuteAlgos never stops early because of a CCalcAlgo.
    m_rAlgo.Execute(m_oCommand, summary);
    return 0;
}

ECommandStatus CCalcAlgo::Cancel(CXML& command, const std::wstring&, COperationSummary*)
{
    const long model = static_cast<long>(command.m_nModelId);
    // The ids are narrowed the same way as the director's pair key, so the cancel lookup uses the
    // same period and scenario as the run.
    const short period = DirectorKey(command.m_nPeriodId);
    const short scenario = DirectorKey(command.m_nScenarioId);
    const long cube = static_cast<long>(command.m_nCubeConfigId);
    if (m_rAlgo.IsOperationCancelRequested(model, period, scenario, command.m_szOperationId, cube)) {
        m_rAlgo.SetOperationCancelComplete(model, period, scenario, command.m_szOperationId, cube);
        m_rStatus = eCmdStatusCancelRequested;
    }
    // This returns the shared status whether or not a request was found.
    return m_rStatus;
}

// ---- CCommandDirector ------------------------------------------------------------------------------

CCommandDirector::CCommandDirector()
{
    m_vecAlgos.emplace_back(std::make_unique<CAlgoCalculate>(), eScopePeriodScenario);
    m_vecAlgos.emplace_back(std::make_unique<CAlgoBalanceAdjusts>(), eScopePeriodScenario);
    m_vecAlgos.emplace_back(std::make_unique<CAlgoRollup>(), eScopePeriodScenario);
    // The vector is still empty, so end() gives the iterator a defined value before any run.
    m_itCommand = m_vecCommands.end();
}

CCommandDirector::CCommandDirector(std::vector<AlgoDesc> algorithms)
    : m_vecAlgos(std::move(algorithms))
{
    m_itCommand = m_vecCommands.end();
}

CCommandDirector::~CCommandDirector() { DeleteCommands(m_vecCommands); }

void CCommandDirector::DeleteCommands(std::vector<CAlgoCmd*>& commands)
{
    for (CAlgoCmd* command : commands)
        delete command;
    // Clearing matters because _Execute's guard reuses the vector after the deletes. Without it,
    // the destructor would delete the pointers a second time.
    commands.clear();
}

long CCommandDirector::GetPeriodScenarioInfo(int64_t, short period, short scenario)
{
    // insert_or_assign resets a pair that is already recorded to the empty state instead of
    // keeping its old data.
    m_mapPerSc.insert_or_assign(CPerScKey(period, scenario),
                                CPerScData(ECalculateStatus{}, ECubeStatus{}, ECubeDataStatus{}));
    return 0;
}

long CCommandDirector::UseThisExecute(CXML& command, std::wstring& operationId, COperationSummary*)
{
    // The passed summary is ignored. This local summary collects the run's messages, and Commit is
    // called on it even when the request is refused.
    COperationSummary summary(command, operationId);
    if (AcceptRequestKeys(command, summary))
        RunDropping(command, summary, [&] { _Execute(command, operationId, &summary); });
    return CommitSummary(summary);
}

long CCommandDirector::_Execute(CXML& command, const std::wstring& operationId,
                                COperationSummary* summary)
{
    m_oCommand = command;
    m_strOperationId = operationId;
    m_dTotalSteps = 0;
    m_eStatus = eCmdStatusRunning;
    // The command objects live for this run only, and the run ends finished on every way out.
    struct RunEnd {
        CCommandDirector& director;
        ~RunEnd()
        {
            DeleteCommands(director.m_vecCommands);
            director.m_itCommand = director.m_vecCommands.end();
            director.m_eStatus = eCmdStatusFinished;
        }
    } end{*this};

    CCmdDoc doc;
    doc.ExtractCommandInfo(command);
    m_nModelId = doc.ModelId();
    GetPeriodScenarioInfo(doc.ModelId(), doc.PeriodId(), doc.ScenarioId());

    std::set<CPerScKey> pairs;
    if (doc.FlowCost() != 0)
        for (const auto& entry : m_mapPerSc)
            pairs.insert(entry.first);
    // When there is no flow cost, the run returns 0 before any command object is created.
    if (pairs.empty())
        return 0;
    for (AlgoDesc& algo : m_vecAlgos)
        m_vecCommands.push_back(new CCalcAlgo(*algo.m_pAlgo, algo.m_eScope,
                                              eAlgoCategoryCalculation, *this, m_eStatus));
    // With one pair and the three default algorithms, this is 1 × 3 = 3 steps. m_dExecuted counts
    // up to that as each command runs.
    m_dTotalSteps += static_cast<double>(pairs.size() * m_vecCommands.size());
    m_dExecuted = 0;
    return RunCalculate(pairs, summary);
}

long CCommandDirector::RunCalculate(const std::set<CPerScKey>& pairs, COperationSummary* summary)
{
    for (const CPerScKey& pair : pairs) {
        m_mapPerSc.insert_or_assign(pair, CPerScData(ECalculateStatus{}, ECubeStatus{},
                                                     ECubeDataStatus{}));
        // The first nonzero result stops the remaining pairs and skips the model-scope pass.
        const long result = ExecuteAlgos(eScopePeriodScenario, summary);
        if (result != 0)
            return result;
    }
    return ExecuteAlgos(eScopeModel, summary);
}

long CCommandDirector::ExecuteAlgos(EModelScope scope, COperationSummary* summary)
{
    long result = 0;
    for (m_itCommand = m_vecCommands.begin();
         m_itCommand != m_vecCommands.end() && m_eStatus == eCmdStatusRunning; ++m_itCommand) {
        CAlgoCmd* command = *m_itCommand;
        if (command->ModelScope() != scope)
            continue;
        result = command->Execute(m_oCommand, m_strOperationId, summary);
        m_dExecuted += 1;
        // Polled after each command that ran, not after one of another scope.
        if (m_eStatus == eCmdStatusRunning)
            command->Cancel(m_oCommand, m_strOperationId, summary);
        // Breaking here leaves m_itCommand on the command that failed.
        if (result != 0)
            break;
    }
    return result;
}

long CCommandDirector::ApplyAttributes(CXML& command, std::wstring& operationId, COperationSummary*)
{
    return RunAlgorithm<CAlgoApplyAttributes>(command, operationId);
}

long CCommandDirector::ExecuteModelValidate(CXML& command, std::wstring& operationId,
                                            COperationSummary*)
{
    return RunAlgorithm<CAlgoVerifyModels>(command, operationId);
}

long CCommandDirector::ExecuteMSCV2(FACTCMD& command)
{
    switch (command.m_nMethod) {
    case kMethodFactEngine: {
        // The fact engine uses its own summary type and does not go through AcceptRequestKeys.
        zeltMSCV2::COperationSummaryMSCV2 summary(command);
        long result = 0;
        try {
            result = zeltMSCV2::CCommandDirectorMSCV2().ExecuteMSCV2(command, &summary);
        } catch (...) {
            // Any exception counts as result 1. Commit still runs on the summary afterwards.
            result = 1;
        }
        const long code = CommitFactSummary(summary);
        // A nonzero engine result wins over Commit's code, so a failed Commit shows only when the
        // engine returned 0.
        return result != 0 ? result : code;
    }
    case kMethodSingleStage:
        return RunContribution<CAlgoContribution>(command);
    case kMethodMultiStage:
        return RunContribution<CAlgoContributionMultiStage>(command);
    default:
        return 0;
    }
}

// ---- handlers -------------------------------------------------------------------------------------

void EnsureFatal(const CXML& command, COperationSummary& summary, const std::wstring& text)
{
    const auto fatal = summary.Messages().find(static_cast<short>(eLevelFatal));
    // An existing non-empty list of fatal messages is enough, so a run reports at most one 3089 of
    // its own.
    if (fatal != summary.Messages().end() && !fatal->second.empty())
        return;
    CCommandContext context(command, L"", &summary);
    context.m_oReportContext.AppendLogMsg(3089, eLevelFatal, text.c_str());
}

long CommitSummary(COperationSummary& summary)
{
    try {
        return summary.Commit();
    } catch (const CZELTProcException& e) {
        LogCommitFailure(e.Error(), e.Description());
    } catch (...) {
        LogCommitFailure(kSqlRefused, L"");
    }
    return kSummaryFatal;
}
