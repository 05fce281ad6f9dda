/*
 * Runs each command's algorithm for one model context and turns every failure into a posted
 * message plus a rethrown engine exception. Each Execute first calls PrepareRun, which keeps the
 * record's quiet flag and empties the model through ClearForRun. It then runs inside a try block
 * whose handler passes the exception in flight to PostCommandFailure. The calculate,
 * balance-adjust and rollup commands share the RunCommand template, each with its own message
 * number. Attribute application writes the same steps out by hand, adds start and done progress
 * reports, and posts a cancel as such. The cancel commands set or read a status keyed by model,
 * period and scenario.
 */
#include "engine/algo/commands.h"

#include "engine/algo/apply_attributes.h"
#include "engine/algo/balance_adjusts.h"
#include "engine/algo/calculate.h"
#include "engine/algo/rollup.h"

namespace {

// Message numbers of the commands' algorithms and of the attribute application's progress.
constexpr long kMsgCalculate = 3131;
constexpr long kMsgBalanceAdjusts = 3129;
constexpr long kMsgRollup = 3144;
constexpr long kMsgApplyAttributes = 3130;
constexpr long kMsgStart = 3247;
constexpr long kMsgDone = 3246;
constexpr long kOperationCancelled = 3254;

// Empties everything a run reads into the model, beyond what CModel::Clear empties: dimensions,
// attributes and their values and indexes, the generated-flow tables, the collected errors, the
// override masks and the load state.
void ClearForRun(CModel& model)
{
    // CModel::Clear runs first, and the maps and counters it leaves are emptied after it.
    model.Clear();
    model.m_mapDimensionByRef.clear();
    model.m_mapDimensions.clear();
    model.m_mapModuleDimensions.clear();
    model.m_mapAttributeByRef.clear();
    model.m_mapAttributes.clear();
    model.m_mapAttrValues.clear();
    model.m_vecCubeAttributes.clear();
    model.m_vecAttrDimensions.clear();
    model.m_setDimAttributes.clear();
    model.m_vecSystemMemberDims.clear();
    model.m_mapAssignedIdleQty.clear();
    model.m_mapGenAsgnUserVals.clear();
    model.m_mapGenAsgnIds.clear();
    model.m_setSeqDisabled.clear();
    model.m_nFixedQtyOverrides = 0;
    model.m_nVarQtyOverrides = 0;
    model.m_mapDriverEqnErrors.clear();
    model.m_mapAttrEqnErrors.clear();
    model.m_oAcctAttrErrors.clear();
    model.m_nPeriodMemberKey = -10000;
    model.m_nScenarioMemberKey = -10000;
    model.m_nModuleMemberBaseKey = -10000;
    model.m_oState = CModelState();
}

} // namespace

void PostCommandFailure(const CReportContext& report, bool postCancel)
{
    try {
        // The bare rethrow raises the exception being handled again so the clauses below can sort
        // it by type. It needs an exception in flight, which is why this is reached only from a
        // catch handler.
        throw;
    } catch (const CZELTProcException& e) {
        // The cancel report is chosen only when the caller asks for it and the engine code equals
        // the cancel code; every other engine error is reported with its own code.
        if (postCancel && e.Error() == kOperationCancelled)
            report.OperationCancelled();
        else
            report.UnexpectedError(e);
        // The engine exception is thrown on as a copy, so its code and text reach the caller.
        throw CZELTProcException(e);
    } catch (...) {
        report.UnexpectedError();
        // Any other exception type reaches the caller as a default engine exception.
        throw CZELTProcException();
    }
}

// ---- CAlgoBase --------------------------------------------------------------------------------------

CAlgoBase::CAlgoBase() : m_oCancel(MdlPerSc(-1, -1, -1)) {}

CAlgoBase::~CAlgoBase() = default;

long CAlgoBase::Execute(CXML&, COperationSummary*)
{
    // The pure virtual's own body does nothing and returns 0.
    return 0;
}

bool CAlgoBase::IsOperationCancelRequested(const long model, const short period,
                                           const short scenario, const char* operationId,
                                           long cubeConfigId)
{
    // A quiet record never consults the cancel table; any positive flag counts as quiet.
    if (m_nQuiet > 0)
        return false;
    return m_oCancel.IsOperationCancelRequested(model, period, scenario, operationId,
                                                cubeConfigId);
}

void CAlgoBase::SetOperationCancelComplete(const long model, const short period,
                                           const short scenario, const char* operationId,
                                           long cubeConfigId)
{
    m_oCancel.SetOperationCancelComplete(model, period, scenario, operationId, cubeConfigId);
}

void CAlgoBase::PrepareRun(const CXML& command)
{
    // The flag is stored before the model is emptied and is read later by
    // IsOperationCancelRequested between commands.
    m_nQuiet = command.m_nQuiet;
    ClearForRun(m_model);
}

double CAlgoBase::FlowCount() const
{
    // The three map sizes are summed as integers and then converted, giving the benchmark count
    // after the run.
    return static_cast<double>(m_model.m_mapAssignments.size() + m_model.m_mapIBOCs.size() +
                               m_model.m_mapXBOCs.size());
}

// ---- the calculation's commands ---------------------------------------------------------------------

long CAlgoCalculate::Execute(CXML& command, COperationSummary* summary)
{
    // The command type becomes the notifier's type; the message number is passed to the algorithm.
    return RunCommand<CAlgoCalculate, CCalculateAlgorithm>(command, summary, L"Calculate",
                                                           kMsgCalculate);
}

long CAlgoBalanceAdjusts::Execute(CXML& command, COperationSummary* summary)
{
    return RunCommand<CAlgoBalanceAdjusts, CBalanceAdjustsAlgorithm>(
        command, summary, L"BalanceAdjusts", kMsgBalanceAdjusts);
}

long CAlgoRollup::Execute(CXML& command, COperationSummary* summary)
{
    return RunCommand<CAlgoRollup, CRollupAlgorithm>(command, summary, L"Rollup", kMsgRollup);
}

// ---- attribute application ------------------------------------------------------------------------

long CAlgoApplyAttributes::Execute(CXML& command, COperationSummary* summary)
{
    const std::wstring operationId = command.OperationId();
    const std::wstring name = L"ApplyAttributes";
    CCommandContext context(command, name, summary);
    PrepareRun(command);
    try {
        const CThreadPriority priority(ePriorityUnchanged);
        // Unlike RunCommand, progress goes through an operation notifier built from the operation
        // id.
        COperationNotifier notifier(operationId);
        std::wstring operation = operationId;
        m_model.Initialize(context, notifier, operation);
        {
            const CBenchmark scope(std::string("ApplyAttributes"), false);
            // The start message is reported before the loader, saver and algorithm exist.
            notifier.ReportProgress(0, kMsgStart);
            CLoadModelFull loader(m_model);
            CEquationAdaptor adaptor(m_model, loader);
            CBulkSaver saver(m_model);
            CApplyAttributesAlgorithm algorithm(m_model, loader, saver, adaptor,
                                                kMsgApplyAttributes);
            algorithm.Execute();
        }
        // This runs after the block closes, so the algorithm, saver, adaptor, loader and benchmark
        // scope have already been destroyed.
        m_model.m_pNotify->ReportProgress(100, kMsgDone);
        m_model.UnInitialize();
    } catch (...) {
        // Passing true makes a cancel show up as a cancelled operation rather than as an
        // unexpected error.
        PostCommandFailure(context.m_oReportContext, true);
    }
    // This return is reached only on success, because PostCommandFailure always throws.
    return 0;
}

// ---- CAlgoCancel ------------------------------------------------------------------------------------

long CAlgoCancel::Cancel(CXML& command)
{
    // The context is built with an empty name and no summary; it is used only for its model
    // context.
    const CCommandContext context(command, L"", nullptr);
    const CModelContext& model = context.m_oModelContext;
    // A temporary CCancel keyed by the record's model, period and scenario sets the status and is
    // discarded.
    CCancel(MdlPerSc(model.Model(), model.Period(), model.Scenario()))
        .SetStatus(eCmdStatusCancelRequested);
    return 0;
}

long CAlgoCancel::Status(CXML& command, ECommandStatus* status)
{
    const CCommandContext context(command, L"", nullptr);
    const CModelContext& model = context.m_oModelContext;
    *status = CCancel(MdlPerSc(model.Model(), model.Period(), model.Scenario())).GetStatus();
    return 0;
}
