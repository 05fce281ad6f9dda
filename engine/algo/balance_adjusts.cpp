/*
 * Generates one balance adjustment per assignment or internal cost element whose source and
 * destination are accounts of the same module. OnInitialize sets cumulative progress targets from
 * the loader's estimates. OnLoadData reads dimensions, cycles, accounts, both flow kinds and the
 * existing balance adjustments. OnPreCalculate builds the by-destination indexes and the member
 * levels. OnCalculate passes every assignment and then every internal cost element to
 * VisitAllocation, which finds or creates the adjustment keyed by the flow's source and
 * destination in the model's balance-adjustment map. OnPostCalculate corrects the progress total
 * by how far that map's final size differs from the estimate set in OnInitialize, and OnSaveData
 * hands the map to the saver.
 */
#include "engine/algo/balance_adjusts.h"

#include "engine/foundation/log.h"
#include "engine/io/loader.h"
#include "engine/io/saver.h"

#include <initializer_list>
#include <string>

CBalanceAdjustsAlgorithm::CBalanceAdjustsAlgorithm(CModel& model, CLoader& loader,
                                                   CSaver& saver, CEquationAdaptor& adaptor,
                                                   const long messageId)
    : CAlgorithm(model, loader, saver, adaptor, messageId)
{
}

void CBalanceAdjustsAlgorithm::OnInitialize()
{
    const long accounts = m_loader.EstimateNumberOfAccounts();
    const long ibocs = m_loader.EstimateNumberOfIBOCs();
    const long assignments = m_loader.EstimateNumberOfAssignments();
    // The estimate is a third of all flows, in integer division: 600 assignments and 300 internal
    // cost elements give 300.
    m_nEstimate = (ibocs + assignments) / 3;
    // The targets are cumulative. With 100 accounts, 600 assignments and 300 internal cost
    // elements, loading ends at 1000, calculation at 1900 and saving at 2200, which is also the
    // progress total.
    const auto t0 = static_cast<unsigned long>(accounts + assignments + ibocs);
    const auto t1 = t0 + static_cast<unsigned long>(ibocs + assignments);
    const auto t2 = t1 + static_cast<unsigned long>(m_nEstimate);
    m_oStepTargets[eAlgoPhaseLoaded] = t0;
    m_oStepTargets[eAlgoPhaseCalculated] = t1;
    m_oStepTargets[eAlgoPhaseSaved] = t2;
    m_model.m_nProgressTotal = static_cast<long>(t2);
}

void CBalanceAdjustsAlgorithm::OnLoadData()
{
    // The loader is initialized with the model's context before any of the reads below.
    m_loader.Initialize(m_model.m_oContext);
    m_loader.GetDimensionIds();
    m_loader.GetDimMemberParents();
    m_loader.GetCycles(PropertyIds({ePropId, ePropItemId}));
    m_loader.GetAccounts(PropertyIds(
        {ePropId, ePropModuleId, ePropDriverId, ePropPrimaryAssignedCost, ePropCECost,
         ePropEnteredCost, ePropRecipRcvdAsgn, ePropRecipRcvdCE, ePropDimensionMemberId}));
    m_loader.GetAssignments(
        PropertyIds({ePropSourceId, ePropDestinationId, ePropCostFixed, ePropCostVariable,
                     ePropAllocatedCost, ePropIdleCost, ePropDriverQuantityCalculated}),
        true);
    m_loader.GetIBOC(
        PropertyIds({ePropSourceId, ePropDestinationId, ePropCostFixed, ePropCostVariable,
                     ePropAllocatedCost, ePropIdleCost, ePropDriverQuantityCalculated}),
        true);
    m_loader.GetDistinctBalAdjKeys();
    m_loader.GetBalanceAdjustments(
        PropertyIds({ePropSourceId, ePropDestinationId, ePropPrimaryAssignedCost, ePropCECost,
                     ePropRecipRcvdAsgn, ePropRecipRcvdCE, ePropReceivedAllocatedCost,
                     ePropAllocatedCost, ePropId}));
    // Progress is reported at the loaded target only once every read above has returned.
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseLoaded]));
}

void CBalanceAdjustsAlgorithm::OnPreCalculate()
{
    {
        // The scope object ends with this block, so it times only the two index builds.
        const CBenchmark scope(std::string("Build reverse indexes"), true);
        m_model.BuildIndexAssignmentsByDest();
        m_model.BuildIndexIBOCByDest();
    }
    m_model.CalcDimMemberLevels();
}

void CBalanceAdjustsAlgorithm::OnCalculate()
{
    {
        const CBenchmark scope(std::string("Generate Balance Adjustments"), false);
        // Assignments are visited before internal cost elements. For a pair joined by both kinds,
        // the internal cost element's cost, item type and cyclic flag therefore overwrite the
        // assignment's.
        VisitEachMap(m_model.m_mapAssignments.begin(), m_model.m_mapAssignments.end(), *this);
        VisitEachMap(m_model.m_mapIBOCs.begin(), m_model.m_mapIBOCs.end(), *this);
    }
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseCalculated]));
}

void CBalanceAdjustsAlgorithm::VisitAssignment(CAssignment& flow)
{
    VisitAllocation(flow, eItemAssignment);
}

void CBalanceAdjustsAlgorithm::VisitIBOC(CIBOC& flow)
{
    VisitAllocation(flow, eItemIBOC);
}

void CBalanceAdjustsAlgorithm::VisitAllocation(CAllocation& flow, const EItemType type)
{
    // A flow to or from an id that is no account of the model (bad data) adjusts nothing.
    const auto source = m_model.m_mapAccounts.find(flow.SrcId());
    const auto destination = m_model.m_mapAccounts.find(flow.DestId());
    if (source == m_model.m_mapAccounts.end() || destination == m_model.m_mapAccounts.end() ||
        source->second.ModuleId() != destination->second.ModuleId())
        return;
    // A pair missing from the map gets a new adjustment with id 0. An adjustment already in the
    // map keeps its id and only has its values overwritten.
    CBalanceAdjustment& adjustment =
        FindOrInsert(m_model.m_mapBalAdjs, BalAdjKey(flow.SrcId(), flow.DestId()),
                     [] { return CBalanceAdjustment(0); });
    const FixVarValue cost = flow.TotalCost(m_model);
    // The cost is the negated sum of the fixed and variable parts: fixed 40 and variable 60 give
    // -100.
    adjustment.SetCost(-(0.0 + cost[eFixed] + cost[eVariable]));
    adjustment.SetBAItemType(type);
    // The flag is set when the model finds a cycle under the flow's key.
    adjustment.SetIsCyclic(m_model.FindCycle(flow.Key()) != nullptr);
    const double allocated = flow.AllocatedCost(m_model);
    // A null allocated cost leaves the adjustment's current value as it is, whether that value was
    // loaded or set by an assignment earlier in the pass.
    if (allocated != kNullMeasure)
        adjustment.SetAllocatedCost(-allocated);
}

void CBalanceAdjustsAlgorithm::OnPostCalculate()
{
    // Growth may be negative. An estimate of 300 with 250 adjustments in the map gives -50, which
    // lowers both the progress total and the saved target, so the final heartbeat still meets the
    // total.
    const long growth = static_cast<long>(m_model.m_mapBalAdjs.size()) - m_nEstimate;
    m_model.m_nProgressTotal += growth;
    m_oStepTargets[eAlgoPhaseSaved] =
        static_cast<unsigned long>(static_cast<long>(m_oStepTargets[eAlgoPhaseSaved]) + growth);
}

void CBalanceAdjustsAlgorithm::OnSaveData()
{
    // The saver receives the whole map, including adjustments that were loaded and not revisited.
    m_saver.PutBalanceAdjustments();
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseSaved]));
}
