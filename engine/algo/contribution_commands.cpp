/*
 * Runs each contribution command's algorithm: single-stage uses CContributionAlgorithm, and
 * multi-stage uses CRCIAlgorithm for account stage types, otherwise the forward algorithm.
 */
#include "engine/algo/contribution_command.h"

long CAlgoContribution::Execute(CXML& command, COperationSummary* summary)
{
    return Run<CContributionAlgorithm>(command, summary);
}

long CAlgoContributionMultiStage::Execute(CXML& command, COperationSummary* summary)
{
    return Run<CContributionMultiStageAlgorithm, CRCIAlgorithm>(command, summary);
}
