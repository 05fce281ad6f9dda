/*
 * Drives an algorithm's fixed run: Execute walks the phase table in order, and RunPhase gives each
 * phase a cancel check, a benchmark scope, a progress report and the overridable hook, with the
 * diagnostic memory mark after the save hook. ReportProgress turns the process-wide report counter
 * into a percentage, stores it on the model and sends the algorithm's and the step's message texts
 * to the model's notifier. CheckForOperationCancel lets a run stop between phases: it acknowledges
 * a pending cancel request and throws.
 */
#include "engine/algo/algorithm.h"

#include "engine/foundation/bridge.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/log.h"

// Shared by every algorithm instance; it advances by one for each report made by an algorithm with
// a nonzero message number.
int64_t CAlgorithm::m_nAlgoNo = 0;

std::vector<EProperty> PropertyIds(std::initializer_list<EProperty> ids)
{
    return std::vector<EProperty>(ids);
}

namespace {

// The benchmark scope and the progress message of each phase, in phase order.
struct PhaseRow {
    const char* scope;
    long message;
};

// Indexed by EPhase, so its rows must stay in the enum's order and match its count.
constexpr PhaseRow kPhases[] = {
    {"Initialize", CAlgorithm::kMsgInitialize},
    {"LoadData", CAlgorithm::kMsgLoadData},
    {"PreCalculate", CAlgorithm::kMsgPreCalculate},
    {"Calculate", CAlgorithm::kMsgCalculate},
    {"PostCalculate", CAlgorithm::kMsgPostCalculate},
    {"SaveData", CAlgorithm::kMsgSaveData},
    {"Cleanup", CAlgorithm::kMsgCleanup},
};

// Calculation reports advance 1.82 percent each and show 100 from the 56th on; the reports of
// other commands advance 15 percent each, capped at 100.
constexpr double kCalcPercentPerReport = 1.82;
constexpr int64_t kCalcReportsTo100 = 56;
constexpr long kOtherPercentPerReport = 15;

} // namespace

CAlgorithm::CAlgorithm(CModel& model, CLoader& loader, CSaver& saver, CEquationAdaptor& adaptor,
                       const long messageId)
    : m_model(model), m_loader(loader), m_saver(saver), m_adaptor(adaptor),
      m_nMessageId(messageId)
{
}

void CAlgorithm::Execute()
{
    for (int phase = eInitialize; phase < ePhaseCount; ++phase)
        RunPhase(static_cast<EPhase>(phase));
    ReportProgress(kMsgDone);
}

void CAlgorithm::RunPhase(EPhase phase)
{
    // Checked before the scope opens, so a cancelled phase neither reports progress nor runs its
    // hook.
    CheckForOperationCancel();
    const CBenchmark scope(std::string(kPhases[phase].scope), false);
    ReportProgress(kPhases[phase].message);
    RunHook(phase);
    if (phase == eSaveData)
        m_model.m_oContext.m_oDiagnosticContext.setMemory();
}

void CAlgorithm::RunHook(EPhase phase)
{
    switch (phase) {
    case eInitialize: OnInitialize(); break;
    case eLoadData: OnLoadData(); break;
    case ePreCalculate: OnPreCalculate(); break;
    case eCalculate: OnCalculate(); break;
    case ePostCalculate: OnPostCalculate(); break;
    case eSaveData: OnSaveData(); break;
    case eCleanup: OnCleanup(); break;
    case ePhaseCount: break;
    }
}

void CAlgorithm::ReportProgress(const long stepMessageId)
{
    if (m_nMessageId == 0)
        return;
    const CXML& record = m_model.m_oContext.m_oXml;
    int64_t reports = m_nAlgoNo;
    long percent;
    if (record.m_nCommandKind == eCmdCalculate) {
        // Example: with 10 earlier reports the percentage is 18 (10 × 1.82 = 18.2, truncated);
        // with 55 earlier reports the counter becomes 56 and the percentage is forced to 100.
        percent = static_cast<long>(static_cast<double>(reports) * kCalcPercentPerReport);
        ++reports;
        if (reports >= kCalcReportsTo100)
            percent = 100;
    } else {
        // Example: 7 earlier reports give 105, shown as 100.
        const int64_t raw = reports * kOtherPercentPerReport;
        ++reports;
        percent = raw > 100 ? 100 : static_cast<long>(raw);
    }
    // The counter and the model's percentage advance even when the quiet flag suppresses the
    // notification below.
    m_nAlgoNo = reports;
    m_model.m_nProgressPct = percent;

    wchar_t buffer[1024];
    // Both texts come through the same buffer; the first is already held in text before the second
    // lookup reuses it.
    std::wstring text = GetMessageText(static_cast<int>(m_nMessageId), buffer, 1024);
    text += L" - ";
    text += GetMessageText(static_cast<int>(stepMessageId), buffer, 1024);
    if (record.m_nQuiet == 0)
        m_model.m_pNotify->Progress(percent, text);
}

void CAlgorithm::CheckForOperationCancel()
{
    const CXML& record = m_model.m_oContext.m_oXml;
    const long cubeConfigId = static_cast<long>(record.m_nCubeConfigId);
    const CCancel& cancel = m_model.m_oCancel;
    if (!cancel.IsOperationCancelRequested(m_model.m_nModel, m_model.m_nPeriod,
                                           m_model.m_nScenario, record.m_szOperationId,
                                           cubeConfigId))
        return;
    // Marked complete before the throw, so the request is acknowledged even though the run ends
    // here.
    cancel.SetOperationCancelComplete(m_model.m_nModel, m_model.m_nPeriod, m_model.m_nScenario,
                                      record.m_szOperationId, cubeConfigId);
    throw CZELTProcException(kOperationCancelled, L"Operation Cancelled");
}
