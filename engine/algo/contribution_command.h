// The runs of the contribution commands: the command skeleton around an algorithm chosen by type,
// so that a command can run an algorithm of its own (tests lower the flush thresholds so).
#ifndef ORVIK_ENGINE_ALGO_CONTRIBUTION_COMMAND_H
#define ORVIK_ENGINE_ALGO_CONTRIBUTION_COMMAND_H

#include "engine/algo/commands.h"
#include "engine/algo/contribution.h"
#include "engine/algo/contribution_multi_stage.h"
#include "engine/report/operation_summary.h"

#include <memory>
#include <string>

namespace contribution_run {

constexpr long kMsgSingleStage = 3325;
constexpr long kMsgMultiStage = 3326;

// Binds the model to the record, builds the loader, the bulk saver and the adaptor, runs the
// algorithm that make(loader, saver, adaptor) returns and sets the command scope's count to its
// rows. A failure is posted at level 3 (a cancel as its own message when cancelOwn) and thrown
// on as CZELTProcException.
template <class Notifier, class Make>
long Skeleton(CModel& model, CXML& command, COperationSummary* summary, const wchar_t* name,
              Notifier& notifier, bool cancelOwn, Make make)
{
    std::wstring operationId = command.OperationId();
    const std::wstring commandName = name;
    const CThreadPriority priority(ePriorityUnchanged);
    CCommandContext context(command, commandName, summary);
    try {
        model.Initialize(context, notifier, operationId);
        {
            CBenchmark scope(commandName, false);
            CLoadModelFull loader(model);
            CBulkSaver saver(model);
            CEquationAdaptor adaptor(model, loader);
            const auto algorithm = make(loader, saver, adaptor);
            algorithm->Execute();
            scope.SetCount(algorithm->RowsOutput(), "paths");
        }
        model.UnInitialize();
    } catch (...) {
        PostCommandFailure(context.m_oReportContext, cancelOwn);
    }
    return 0;
}

} // namespace contribution_run

template <class Algorithm>
long CAlgoContribution::Run(CXML& command, COperationSummary* summary)
{
    PrepareRun(command);
    CNotifier<CAlgoContribution> notifier(this);
    return contribution_run::Skeleton(
        m_model, command, summary, L"ContributionResource", notifier, true,
        [this](CLoader& loader, CSaver& saver, CEquationAdaptor& adaptor) {
            return std::make_unique<Algorithm>(m_model, loader, saver, adaptor,
                                               contribution_run::kMsgSingleStage);
        });
}

template <class Forward, class Reverse>
long CAlgoContributionMultiStage::Run(CXML& command, COperationSummary* summary)
{
    PrepareRun(command);
    CNotifier<CAlgoContributionMultiStage> notifier(this);
    return contribution_run::Skeleton(
        m_model, command, summary, L"ContributionMultiStage", notifier, false,
        [this](CLoader& loader, CSaver& saver, CEquationAdaptor& adaptor)
            -> std::unique_ptr<CContributionMultiStageAlgorithm> {
            const CCubeContext& cube =
                *m_model.m_oContext.m_oParameterContext.CubeContext(eCubeMultiStage);
            if (cube.StageType() == eStageTypeAccount)
                return std::make_unique<Reverse>(m_model, loader, saver, adaptor,
                                                 contribution_run::kMsgMultiStage);
            return std::make_unique<Forward>(m_model, loader, saver, adaptor,
                                             contribution_run::kMsgMultiStage);
        });
}

#endif // ORVIK_ENGINE_ALGO_CONTRIBUTION_COMMAND_H
