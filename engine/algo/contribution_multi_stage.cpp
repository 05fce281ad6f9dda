/*
 * Computes multi-stage contribution rows keyed by CMSCPath, which records the accounts of a walk
 * at stage positions, and writes them to the multi-stage cube's fact table.
 * CContributionMultiStageAlgorithm walks forward: each start seeds the queue with its cost.
 * Outgoing flows extend the path with their destination and carry value x flow share, and the
 * value is booked at the path's end when the stage object writes the path. CRCIAlgorithm reuses
 * the queue, flushing and cycle factors but walks backward from the items the stage object
 * evaluates, seeding a fraction and following incoming flows through the by-destination indexes;
 * costs enter only at booking. Across methods they share the current path and value set by
 * DrainPaths, the pending map and the per-cycle factor caches.
 */
#include "engine/algo/contribution_multi_stage.h"

#include "engine/algo/contribution.h"
#include "engine/db/bulk_ops.h"
#include "engine/foundation/log.h"
#include "engine/io/loader.h"
#include "engine/io/saver.h"

#include <climits>
#include <cmath>
#include <cwchar>
#include <string>

namespace {

using contribution::kCostTolerance;
using contribution::Share;

// The flows of the map whose source is the id.
template <class Map>
auto FlowsFrom(Map& flows, long id)
{
    // Spans every destination of the source id, from LONG_MIN to LONG_MAX, in the map's key order.
    return std::make_pair(flows.lower_bound(CAllocKey(id, LONG_MIN)),
                          flows.upper_bound(CAllocKey(id, LONG_MAX)));
}

} // namespace

// ---- cycle-only members ------------------------------------------------------------------------

void FLogOnlyNonCyclicAlloc::operator()(long accountId) const
{
    const auto outside = [this](const CAllocKey& key) { return m_model.FindCycle(key) == nullptr; };
    // An account is reported as cycle-only unless some flow into it lies outside every stored
    // cycle, or one of its outgoing assignments or internal cost elements passes
    // FHasNonCyclicAlloc. The incoming check reads the by-destination indexes, so they must
    // already be built.
    if (AnyKeyInto(m_model.m_setAssignmentsByDest, accountId, outside) ||
        AnyKeyInto(m_model.m_setIBOCsByDest, accountId, outside))
        return;
    const FHasNonCyclicAlloc nonCyclic(m_model);
    const auto assignments = FlowsFrom(m_model.m_mapAssignments, accountId);
    const auto ibocs = FlowsFrom(m_model.m_mapIBOCs, accountId);
    if (exists_if(assignments.first, assignments.second, nonCyclic) ||
        exists_if(ibocs.first, ibocs.second, nonCyclic))
        return;
    m_model.m_oContext.m_oReportContext.CycleOnly(accountId);
}

// ---- CContributionMultiStageAlgorithm ----------------------------------------------------------

CContributionMultiStageAlgorithm::CContributionMultiStageAlgorithm(CModel& model,
                                                                   CLoader& loader,
                                                                   CSaver& saver,
                                                                   CEquationAdaptor& adaptor,
                                                                   long messageId)
    : CAlgorithm(model, loader, saver, adaptor, messageId),
      m_pInserter(CBulkOpFactory::BeginBulkInsertOp(model, eItemMSCFacts))
{
}

CContributionMultiStageAlgorithm::~CContributionMultiStageAlgorithm()
{
    CBulkOpFactory::EndBulkInsertOp(m_pInserter);
}

void CContributionMultiStageAlgorithm::Clear()
{
    m_pStages.reset();
    m_oQueue = xqueue2<CMSCPath, double>();
    m_mapPending.clear();
    m_mapCycleFactors.clear();
}

bool CContributionMultiStageAlgorithm::isStart(const CAccount& account) const
{
    // Unlike the single-stage walk, an account with no incoming allocation starts even when its
    // entered cost is 0, and then seeds a value of 0.
    return account.PrimaryCost(eSrcEntered) != 0.0 || !account.HasIncomingAllocation(m_model);
}

double CContributionMultiStageAlgorithm::StartCost(const CAccount& account) const
{
    return account.PrimaryCost(eSrcEntered);
}

double CContributionMultiStageAlgorithm::StartCost(const CExternalUnit& unit) const
{
    // External units start with their total cost, so values in this walk are amounts rather than
    // shares.
    return unit.TotalCost(m_model);
}

double CContributionMultiStageAlgorithm::Cost(const CAccount& account) const
{
    return account.TotalCost(eFlowCostAll);
}

double CContributionMultiStageAlgorithm::Cost(const CExternalUnit& unit) const
{
    return unit.TotalCost(m_model);
}

void CContributionMultiStageAlgorithm::LoadStages()
{
    const CCubeContext& cube = *m_model.m_oContext.m_oParameterContext.CubeContext(eCubeMultiStage);
    // The model's stage definitions are replaced on each call with the two entries Src and Dst.
    m_model.m_vecStageDefs = {StageDef{0, 1, L"Src"}, StageDef{1, 1, L"Dst"}};
    // An account filter builds account-based stages; any other filter type builds module-based
    // stages from the module filter.
    if (cube.StageFilterType() == eStageFilterAccount) {
        std::set<long> accounts;
        cube.GetStageAccountFilter(accounts);
        m_pStages = std::make_unique<CStageRCAccount>(m_model, accounts, cube.FactTable());
    } else {
        m_pStages =
            std::make_unique<CStageRCModule>(m_model, cube.GetStageModuleFilter(), cube.FactTable());
    }
}

void CContributionMultiStageAlgorithm::OnInitialize()
{
    const contribution::Estimates n = contribution::CountElements(m_loader);
    m_oStepTargets[eAlgoPhaseLoaded] = n.units + n.accounts + n.flows;
    m_oStepTargets[eAlgoPhaseCalculated] = m_oStepTargets[eAlgoPhaseLoaded] + n.units + n.accounts;
    // No save-phase work is counted, so saved equals calculated; OnPreCalculate later replaces
    // calculated with loaded plus the real start count.
    m_oStepTargets[eAlgoPhaseSaved] = m_oStepTargets[eAlgoPhaseCalculated];
    m_model.m_nProgressTotal = static_cast<long>(m_oStepTargets[eAlgoPhaseSaved]);
    m_dRowsOutput = 0.0;
}

void CContributionMultiStageAlgorithm::OnLoadData()
{
    const std::vector<EProperty> flowProps =
        PropertyIds({ePropSourceId, ePropDestinationId, ePropDriverQuantityCalculated,
                     ePropCostFixed, ePropCostVariable, ePropAllocatedCost, ePropIdleCost});
    CheckForOperationCancel();
    m_loader.GetDimensionIds();
    m_loader.GetDimMemberParents();
    m_model.CalcDimMemberLevels();
    m_loader.GetDrivers2();
    m_loader.GetExternalUnits(
        PropertyIds({ePropId, ePropDriverId, ePropCECost, ePropDimensionMemberId}));
    CheckForOperationCancel();
    m_loader.GetAccounts(PropertyIds(
        {ePropId, ePropDriverId, ePropTDQCalculated, ePropSoldQuantity, ePropUserOutputQuantity,
         ePropUserTotalDriverQuantity, ePropEnteredCost, ePropPrimaryAssignedCost, ePropCECost,
         ePropRecipRcvdAsgn, ePropRecipRcvdCE, ePropRecipGivenAsgn, ePropRecipGivenCE,
         ePropModuleId, ePropRevenue, ePropAssignedIdleQuantity, ePropDimensionMemberId}));
    CheckForOperationCancel();
    m_loader.GetAssignments(flowProps, true);
    m_loader.GetIBOC(flowProps, true);
    m_loader.GetXBOC(PropertyIds({ePropSourceId, ePropDestinationId, ePropDriverQuantityCalculated,
                                  ePropCostFixed, ePropCostVariable, ePropAllocatedCost}),
                     true);
    CheckForOperationCancel();
    m_loader.GetCycles(PropertyIds({ePropId, ePropItemId}));
    // Follows GetCycles, which it compares against; the stages are built only after accounts and
    // cycles are loaded.
    RequireStoredCycles(m_model);
    LoadStages();
    CheckForOperationCancel();
    m_loader.GetAttributes();
    m_loader.GetAttributeListForCubes();
    m_loader.GetAttriAssoc(m_model.m_vecCubeAttributes);
}

void CContributionMultiStageAlgorithm::OnPreCalculate()
{
    const std::wstring table =
        m_model.m_oContext.m_oParameterContext.CubeContext(eCubeMultiStage)->FactTable();
    {
        const CBenchmark scope(std::string("Build reverse indexes"), false);
        // Built whatever the cycles, unlike the single-stage walk: FLogOnlyNonCyclicAlloc and
        // CRCIAlgorithm's VisitIncoming read these indexes.
        m_model.BuildIndexAssignmentsByDest();
        m_model.BuildIndexIBOCByDest();
        m_model.BuildIndexXBOCByDest();
    }
    { const CBenchmark scope(std::string("Calc Dim Member Levels"), false); }
    {
        const CBenchmark scope(std::string("Create Multi-Stage Contribution table"), false);
        // The table is prepared from the stage count and flags of the stages built by LoadStages,
        // so OnLoadData must have run first.
        m_saver.PrepareMultiStageContributions(m_pStages->NumStages(), m_pStages->Flags(),
                                               table.c_str());
    }
    m_pInserter->OpenAll(table.c_str());
    // The estimate's units and accounts are replaced by the real start count. m_nStartsProcessed
    // is reset because Flush derives its percentage from both.
    unsigned long starts = static_cast<unsigned long>(m_model.m_mapExtUnits.size());
    for (const auto& [id, account] : m_model.m_mapAccounts)
        starts += isStart(account) ? 1 : 0;
    m_oStepTargets[eAlgoPhaseCalculated] = m_oStepTargets[eAlgoPhaseLoaded] + starts;
    m_oStepTargets[eAlgoPhaseSaved] = m_oStepTargets[eAlgoPhaseCalculated];
    m_model.m_nProgressTotal = static_cast<long>(m_oStepTargets[eAlgoPhaseSaved]);
    m_nStartsProcessed = 0;
}

void CContributionMultiStageAlgorithm::OnCalculate()
{
    {
        CBenchmark scope(std::string("Contribution Paths"), false);
        // Units run before accounts; the benchmark's count is the number of queue entries popped.
        CalcStart(m_model.m_mapExtUnits);
        CalcStart(m_model.m_mapAccounts);
        scope.SetCount(m_dPathsTaken, static_cast<const char*>(nullptr));
    }
    { const CBenchmark scope(std::string("Dimensions Used by Stage"), false); }
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseCalculated]));
}

template <class Map>
void CContributionMultiStageAlgorithm::CalcStart(Map& items)
{
    // Each start's stage is judged against a fresh path built from the stage count.
    for (auto& [id, item] : items)
        if (isStart(item))
            RunStart(id, m_pStages->Stage(item, CMSCPath(m_pStages->NumStages())),
                     StartCost(item));
}

void CContributionMultiStageAlgorithm::RunStart(long id, short stage, double value)
{
    ++m_nStartsProcessed;
    wchar_t name[65];
    std::swprintf(name, 65, L"Process Starting Account %i", static_cast<int>(id));
    const CBenchmark scope{std::wstring(name), false};
    CMSCPath path(m_pStages->NumStages());
    path.UpdateAccount(id, stage, m_model.m_vecStageDefs);
    // The seed is assigned, not added. The previous start's drain emptied the queue, and the flush
    // after each start keeps pending rows from spanning starts.
    m_oQueue[path] = value;
    DrainPaths();
    Flush();
    m_model.Heartbeat(0);
}

void CContributionMultiStageAlgorithm::DrainPaths()
{
    while (!m_oQueue.empty()) {
        // Every popped entry counts as a path taken; ids are tried as accounts first and then as
        // external units, with no unit gate as in the single-stage Drain.
        m_dPathsTaken += 1.0;
        m_oQueue.take_front(m_oCurrentPath, m_dCurrentValue);
        const long id = m_oCurrentPath.Last();
        const auto account = m_model.m_mapAccounts.find(id);
        if (account != m_model.m_mapAccounts.end()) {
            VisitAccount(account->second);
            continue;
        }
        const auto unit = m_model.m_mapExtUnits.find(id);
        if (unit != m_model.m_mapExtUnits.end())
            VisitExternalUnit(unit->second);
    }
}

void CContributionMultiStageAlgorithm::FlushIfFull()
{
    // Cancellation is checked only when a batch is full.
    if (m_mapPending.size() < m_nFlushRows)
        return;
    CheckForOperationCancel();
    Flush();
}

void CContributionMultiStageAlgorithm::Flush()
{
    m_dRowsOutput += static_cast<double>(m_mapPending.size());
    // One decimal, truncated; 100 when no start was counted.
    const unsigned long counted =
        m_oStepTargets[eAlgoPhaseCalculated] - m_oStepTargets[eAlgoPhaseLoaded];
    // Integer division truncates to tenths: 37 of 120 starts gives 37000 / 120 = 308, logged as
    // 30.8%. A line is logged only when the value changes.
    const double percent =
        counted == 0 ? 100.0
                     : static_cast<double>(m_nStartsProcessed * 1000 / counted) / 10.0;
    if (percent != m_dLastPercent) {
        g_log.printf("%5.1f%% %9.0f rows\n", percent, m_dRowsOutput);
        m_dLastPercent = percent;
    }
    m_saver.PutMultiStageContributions(m_mapPending, m_pInserter, m_pStages->Flags());
    m_mapPending.clear();
}

void CContributionMultiStageAlgorithm::Book(double value)
{
    // Paths that match exactly add into one row; each booked path is also passed to the stage
    // object's GatherAccountUsage.
    m_mapPending[m_oCurrentPath] += value;
    m_pStages->GatherAccountUsage(m_oCurrentPath);
}

CMSCPath CContributionMultiStageAlgorithm::PathTo(const CMSCPath& from, long id,
                                                  short stage) const
{
    return CMSCPath(from, id, stage, m_model.m_vecStageDefs);
}

void CContributionMultiStageAlgorithm::EndPathHere()
{
    m_oCurrentPath.UpdateAccount(0, -1, m_model.m_vecStageDefs);
}

void CContributionMultiStageAlgorithm::VisitAccount(CAccount& account)
{
    // Unlike the single-stage walk, outgoing flows are visited even when the account's total cost
    // is 0; an end books the full value only if the stage object writes the path.
    if (m_model.FindCycle(account.Id()) != nullptr) {
        VisitCyclicAccount(account);
        return;
    }
    if (contribution::VisitOutgoing(m_model, account, *this)) {
        WriteStoppedCost(account);
    } else {
        EndPathHere();
        if (m_pStages->WriteMSCPath(m_oCurrentPath))
            Book(m_dCurrentValue);
    }
    FlushIfFull();
}

void CContributionMultiStageAlgorithm::VisitAssignment(CAssignment& flow)
{
    VisitAllocation(flow.Key(), static_cast<double>(flow.TotalCost(m_model)));
}

void CContributionMultiStageAlgorithm::VisitIBOC(CIBOC& flow)
{
    VisitAllocation(flow.Key(), static_cast<double>(flow.TotalCost(m_model)));
}

void CContributionMultiStageAlgorithm::VisitAllocation(const CAllocKey& key, const double& cost)
{
    // Both ends must be accounts, and the destination's stage is judged against the current path.
    // Example: value 200 and flow 50 of source cost 250 queue 200 x 0.2 = 40 under the extended
    // path; paths meet in one entry only when they are equal.
    if (m_model.FindCycle(key) != nullptr)
        return;
    const auto source = m_model.m_mapAccounts.find(key.SrcId());
    const auto destination = m_model.m_mapAccounts.find(key.DestId());
    if (source == m_model.m_mapAccounts.end() || destination == m_model.m_mapAccounts.end())
        return;
    const double rate = Share(cost, Cost(source->second));
    const short stage = m_pStages->Stage(destination->second, m_oCurrentPath);
    m_oQueue[PathTo(m_oCurrentPath, key.DestId(), stage)] += m_dCurrentValue * rate;
}

void CContributionMultiStageAlgorithm::VisitXBOC(CXBOC& flow)
{
    // External cost flows are also checked against the stored cycles here.
    if (m_model.FindCycle(flow.Key()) != nullptr)
        return;
    const auto unit = m_model.m_mapExtUnits.find(flow.SrcId());
    const auto destination = m_model.m_mapAccounts.find(flow.DestId());
    if (unit == m_model.m_mapExtUnits.end() || destination == m_model.m_mapAccounts.end())
        return;
    const double rate = Share(static_cast<double>(flow.TotalCost(m_model)), Cost(unit->second));
    const short stage = m_pStages->Stage(destination->second, m_oCurrentPath);
    m_oQueue[PathTo(m_oCurrentPath, flow.DestId(), stage)] += m_dCurrentValue * rate;
}

void CContributionMultiStageAlgorithm::VisitExternalUnit(CExternalUnit& unit)
{
    ForEachFlowFrom(m_model.m_mapXBOCs, unit.Id(), [this](CXBOC& flow) { flow.Accept(*this); });
}

void CContributionMultiStageAlgorithm::WriteStoppedCost(CAccount& account)
{
    const double unassigned = account.UnassignedCost(m_model);
    // Booked only when the stage object writes the current path; value 300 with unassigned 15 of
    // cost 150 books 30.
    if (std::fabs(unassigned) > kCostTolerance && m_pStages->WriteMSCPath(m_oCurrentPath))
        Book(m_dCurrentValue * Share(unassigned, Cost(account)));
}

std::map<AccountPair, double>& CContributionMultiStageAlgorithm::CycleFactors(long handle)
{
    // Solved once per handle, and the cycle's accounts are checked for cycle-only reporting at
    // that first solve. at throws for a handle that is not a stored cycle. The returned reference
    // stays valid until the entry is erased, which CRCIAlgorithm does after copying it.
    auto factors = m_mapCycleFactors.find(handle);
    if (factors != m_mapCycleFactors.end())
        return factors->second;
    factors = m_mapCycleFactors.emplace(handle, std::map<AccountPair, double>()).first;
    const CycleSet& cycle = m_model.m_mapCycles.at(handle);
    {
        CReciprocalEngine engine(m_model, cycle);
        engine.CalcContributionFactors(factors->second);
    }
    for_all(cycle, FLogOnlyNonCyclicAlloc(m_model));
    return factors->second;
}

void CContributionMultiStageAlgorithm::VisitCyclicAccount(CAccount& account)
{
    const long entry = account.Id();
    // The handle comes from the path's last id, which DrainPaths just visited, so it is this
    // account's cycle.
    const std::map<AccountPair, double>& factors =
        CycleFactors(m_model.FindCycleHandle(m_oCurrentPath.Last()));
    WriteStoppedCost(account);
    // Path and value are kept because each sink overwrites them before VisitOutgoing reads them,
    // and they are restored after the loop.
    const CMSCPath saved = m_oCurrentPath;
    const double value = m_dCurrentValue;
    for (auto f = factors.lower_bound(AccountPair(entry, LONG_MIN));
         f != factors.end() && f->first.Source() == entry; ++f) {
        const auto sink = m_model.m_mapAccounts.find(f->first.Sink());
        if (sink == m_model.m_mapAccounts.end())
            continue;
        CAccount& c = sink->second;
        // Every sink gets its own path extended from the saved one; unlike the single-stage walk,
        // every sink's outgoing flows are visited, and flows inside stored cycles are skipped.
        m_oCurrentPath = PathTo(saved, c.Id(), m_pStages->Stage(c, saved));
        m_dCurrentValue = value * f->second;
        const double unassigned = c.UnassignedCost(m_model);
        if (c.Id() != entry && std::fabs(unassigned) > kCostTolerance &&
            m_pStages->WriteMSCPath(m_oCurrentPath))
            Book(m_dCurrentValue * Share(unassigned, Cost(c)));
        contribution::VisitOutgoing(m_model, c, *this);
    }
    m_oCurrentPath = saved;
    m_dCurrentValue = value;
}

void CContributionMultiStageAlgorithm::OnSaveData()
{
    {
        const CBenchmark scope(std::string("Account-level Values"), false);
        std::set<AttrStage> used;
        // Account-level values are written before the pending fact rows are committed.
        m_saver.PutMultiStageAccountProperties(m_pStages.get(), m_pInserter, used, true);
    }
    const CBenchmark scope(std::string("Write pending fact rows"), false);
    m_pInserter->Commit(true);
}

// ---- CRCIAlgorithm -----------------------------------------------------------------------------

CRCIAlgorithm::CRCIAlgorithm(CModel& model, CLoader& loader, CSaver& saver,
                             CEquationAdaptor& adaptor, long messageId)
    : CContributionMultiStageAlgorithm(model, loader, saver, adaptor, messageId)
{
}

CRCIAlgorithm::~CRCIAlgorithm()
{
    m_mapFactorsBySink.clear();
}

bool CRCIAlgorithm::isStart(const CAccount& account) const
{
    // Stricter than the base: without entered cost, an account starts only when it has cost and no
    // incoming allocation.
    if (account.PrimaryCost(eSrcEntered) != 0.0)
        return true;
    return Cost(account) != 0.0 && !account.HasIncomingAllocation(m_model);
}

bool CRCIAlgorithm::isEnd(const CAccount& account) const
{
    // Walks run from the items the stage object evaluates, not from starts.
    return m_pStages->EvalContribFor(account);
}

bool CRCIAlgorithm::isEnd(const CExternalUnit& unit) const
{
    return m_pStages->EvalContribFor(unit);
}

double CRCIAlgorithm::StartCost(const CAccount& account) const
{
    // Outside cycles the whole cost counts. A cycle member counts its primary cost from all
    // sources, or, when that is 0, its cost leaving the cycle.
    if (m_model.FindCycleHandle(account.Id()) == -1)
        return Cost(account);
    const double primary = account.PrimaryCost(eSrcAll);
    return primary != 0.0 ? primary : account.OutgoingNonCyclicCost(m_model);
}

double CRCIAlgorithm::StartCost(const CExternalUnit& unit) const
{
    return Cost(unit);
}

void CRCIAlgorithm::OnCalculate()
{
    {
        // Same shape as the base OnCalculate, but runs CRCIAlgorithm's CalcStart over units, then
        // accounts.
        CBenchmark scope(std::string("Contribution Paths"), false);
        CalcStart(m_model.m_mapExtUnits);
        CalcStart(m_model.m_mapAccounts);
        scope.SetCount(m_dPathsTaken, static_cast<const char*>(nullptr));
    }
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseCalculated]));
}

template <class Map>
void CRCIAlgorithm::CalcStart(Map& items)
{
    for (auto& [id, item] : items) {
        if (!isEnd(item))
            continue;
        const long handle = m_model.FindCycleHandle(id);
        const double out = item.OutgoingNonCyclicCost(m_model);
        const double in = item.IncomingNonCyclicCost(m_model);
        // A cycle member with no start cost and nothing leaving the cycle is not walked.
        if (handle != -1 && StartCost(item) == 0.0 && out == 0.0)
            continue;
        // A cycle member passes on, as its own, what leaves the cycle through it.
        const double share = handle == -1 || in != 0.0 || out == 0.0 ? 1.0 : Share(out, Cost(item));
        // Seeds a fraction, not a cost: 1 outside cycles, with non-cyclic input, or when nothing
        // leaves; otherwise out / cost, so 30 of 120 gives 0.25. Costs are multiplied in only when
        // booking.
        RunStart(id, m_pStages->Stage(item, CMSCPath(m_pStages->NumStages())), share);
    }
}

bool CRCIAlgorithm::VisitIncoming(CAccount& account)
{
    // Accepts this visitor on incoming assignments and on internal and external cost elements
    // found through the by-destination indexes; true when any exists.
    bool any = false;
    ForEachFlowInto(m_model.m_setAssignmentsByDest, m_model.m_mapAssignments, account.Id(),
                    [&](CAssignment& flow) {
                        any = true;
                        flow.Accept(*this);
                    });
    ForEachFlowInto(m_model.m_setIBOCsByDest, m_model.m_mapIBOCs, account.Id(),
                    [&](CIBOC& flow) {
                        any = true;
                        flow.Accept(*this);
                    });
    ForEachFlowInto(m_model.m_setXBOCsByDest, m_model.m_mapXBOCs, account.Id(),
                    [&](CXBOC& flow) {
                        any = true;
                        flow.Accept(*this);
                    });
    return any;
}

void CRCIAlgorithm::VisitAccount(CAccount& account)
{
    // A cycle member goes through the cycle factors unless the path's first slot is 0 and the
    // account has primary cost; in that case it is handled as an ordinary account.
    if (m_model.FindCycle(account.Id()) != nullptr &&
        (m_oCurrentPath.At(0) != 0 || account.PrimaryCost(eSrcAll) == 0.0)) {
        VisitCyclicAccount(account);
        return;
    }
    // VisitIncoming runs first in every case, so a start still queues its sources. The start books
    // value x entered cost at itself, as does an account with nothing flowing in.
    if (!VisitIncoming(account) || isStart(account)) {
        m_oCurrentPath.UpdateAccount(account.Id(), m_pStages->Stage(account, m_oCurrentPath),
                                     m_model.m_vecStageDefs);
        EndPathHere();
        if (m_pStages->WriteMSCPath(m_oCurrentPath))
            Book(m_dCurrentValue * account.PrimaryCost(eSrcEntered));
    }
    FlushIfFull();
}

void CRCIAlgorithm::VisitAssignment(CAssignment& flow)
{
    VisitAllocation(flow.Key(), static_cast<double>(flow.TotalCost(m_model)));
}

void CRCIAlgorithm::VisitIBOC(CIBOC& flow)
{
    VisitAllocation(flow.Key(), static_cast<double>(flow.TotalCost(m_model)));
}

void CRCIAlgorithm::VisitAllocation(const CAllocKey& key, const double& cost)
{
    if (m_model.FindCycle(key) != nullptr)
        return;
    const auto source = m_model.m_mapAccounts.find(key.SrcId());
    if (source == m_model.m_mapAccounts.end())
        return;
    // Walks back to the source, staged against the current path: value 0.5 with flow 40 of source
    // cost 160 queues 0.125.
    const double rate = Share(cost, Cost(source->second));
    const short stage = m_pStages->Stage(source->second, m_oCurrentPath);
    m_oQueue[PathTo(m_oCurrentPath, key.SrcId(), stage)] += m_dCurrentValue * rate;
}

void CRCIAlgorithm::VisitXBOC(CXBOC& flow)
{
    if (m_model.FindCycle(flow.Key()) != nullptr)
        return;
    const auto unit = m_model.m_mapExtUnits.find(flow.SrcId());
    if (unit == m_model.m_mapExtUnits.end())
        return;
    const double rate = Share(static_cast<double>(flow.TotalCost(m_model)), Cost(unit->second));
    const short stage = m_pStages->Stage(unit->second, m_oCurrentPath);
    m_oQueue[PathTo(m_oCurrentPath, flow.SrcId(), stage)] += m_dCurrentValue * rate;
}

void CRCIAlgorithm::VisitExternalUnit(CExternalUnit& unit)
{
    // A unit is always an end here: its cost times the fraction is booked, with no stage-object
    // check.
    EndPathHere();
    Book(Cost(unit) * m_dCurrentValue);
}

void CRCIAlgorithm::VisitCyclicAccount(CAccount&)
{
    const long end = m_oCurrentPath.Last();
    const long handle = m_model.FindCycleHandle(end);
    // Factors are re-sorted by sink once per handle and dropped from the base cache, so later
    // lookups for this cycle use only the sink-ordered copy.
    auto bySink = m_mapFactorsBySink.find(handle);
    if (bySink == m_mapFactorsBySink.end()) {
        bySink = m_mapFactorsBySink.emplace(handle, std::map<AccountPair, double, OrderBySecond>())
                     .first;
        const std::map<AccountPair, double>& factors = CycleFactors(handle);
        bySink->second.insert(factors.begin(), factors.end());
        m_mapCycleFactors.erase(handle);
    }
    const CMSCPath saved = m_oCurrentPath;
    const double value = m_dCurrentValue;
    const std::map<AccountPair, double, OrderBySecond>& factors = bySink->second;
    // Takes the pairs whose sink is the path's last account. Each source gets its own extended
    // path and value x factor, books its entered cost if it is a start, and queues its own
    // incoming flows.
    for (auto f = factors.lower_bound(AccountPair(LONG_MIN, end));
         f != factors.end() && f->first.Sink() == end; ++f) {
        const auto source = m_model.m_mapAccounts.find(f->first.Source());
        if (source == m_model.m_mapAccounts.end())
            continue;
        CAccount& j = source->second;
        m_oCurrentPath = PathTo(saved, j.Id(), m_pStages->Stage(j, saved));
        m_dCurrentValue = value * f->second;
        if (isStart(j))
            Book(m_dCurrentValue * j.PrimaryCost(eSrcEntered));
        VisitIncoming(j);
    }
    // Restored so the caller sees the entry's path and value again.
    m_oCurrentPath = saved;
    m_dCurrentValue = value;
}
