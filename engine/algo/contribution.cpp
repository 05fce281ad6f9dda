/*
 * Computes single-stage contribution rows. Every external unit starts with factor 1, and each
 * account with nonzero entered cost starts with its entered share of its total. That factor is
 * pushed along the calculated flows until it stops at an end, where it is booked under the pair
 * (start, end). The phase hooks divide the work: OnInitialize estimates progress, OnLoadData loads
 * the model and rejects unstored cycles, OnPreCalculate deletes old rows and opens the insert,
 * OnCalculate walks every start, and OnSaveData commits. Each flow's Accept calls back into a
 * Visit method, which reads the current item, factor and start set by Drain and OnCalculate; Carry
 * adds the next share into the queue.
 */
#include "engine/algo/contribution.h"

#include "engine/algo/cycle_detection.h"
#include "engine/db/bulk_ops.h"
#include "engine/db/model_query.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/log.h"
#include "engine/io/loader.h"
#include "engine/io/saver.h"

#include <climits>
#include <cmath>
#include <string>

namespace {

using contribution::kCostTolerance;
using contribution::Share;

// Error code of the exception thrown when a flow cycle does not lie within a single stored cycle.
constexpr long kInvalidCycle = 3016;

// Fails on the first component whose accounts do not all lie in one stored cycle.
class FOnUnstoredCycle : public FOnCycleFound {
public:
    explicit FOnUnstoredCycle(const CModel& model) : m_model(model) {}
    void WhenFound(CycleSet& component) override
    {
        // The first account's stored-cycle handle is the reference. The component fails if that
        // account is in no stored cycle (-1) or if any member has another handle, and the message
        // carries the component's first id.
        const long handle = m_model.FindCycleHandle(*component.begin());
        for (long id : component)
            if (handle == -1 || m_model.FindCycleHandle(id) != handle)
                throw CZELTProcException(kInvalidCycle,
                                         std::to_wstring(*component.begin()).c_str());
    }

private:
    const CModel& m_model;
};

} // namespace

bool contribution::VisitOutgoing(CModel& model, const CAccount& account, CVisitor& visitor)
{
    // Set when either map has a flow from the account, so callers can tell a pass-through account
    // from an end; external cost flows are not visited here.
    bool any = false;
    ForEachFlowFrom(model.m_mapAssignments, account.Id(), [&](CAssignment& flow) {
        any = true;
        flow.Accept(visitor);
    });
    ForEachFlowFrom(model.m_mapIBOCs, account.Id(), [&](CIBOC& flow) {
        any = true;
        flow.Accept(visitor);
    });
    return any;
}

contribution::Estimates contribution::CountElements(const CLoader& loader)
{
    const CBenchmark scope(std::string("Count elements"), true);
    Estimates estimates;
    estimates.units = static_cast<unsigned long>(loader.EstimateNumberOfExternalUnits());
    estimates.accounts = static_cast<unsigned long>(loader.EstimateNumberOfAccounts());
    estimates.flows = static_cast<unsigned long>(loader.EstimateNumberOfAssignments() +
                                                 loader.EstimateNumberOfIBOCs() +
                                                 loader.EstimateNumberOfXBOCs());
    return estimates;
}

void RequireStoredCycles(CModel& model)
{
    // Must run after the stored cycles are loaded, since the callback compares found cycles with
    // them; the first failing component throws out of the load.
    CFindCycles finder(model);
    FOnUnstoredCycle callback(model);
    for (const auto& entry : model.m_mapAccounts)
        finder.LookForCycles(entry.first, &callback);
}

// ---- CContributionAlgorithm ----------------------------------------------------------------------

CContributionAlgorithm::CContributionAlgorithm(CModel& model, CLoader& loader, CSaver& saver,
                                               CEquationAdaptor& adaptor, const long messageId)
    : CAlgorithm(model, loader, saver, adaptor, messageId),
      m_pInserter(CBulkOpFactory::BeginBulkInsertOp(model, eItemRCFacts))
{
}

CContributionAlgorithm::~CContributionAlgorithm()
{
    CBulkOpFactory::EndBulkInsertOp(m_pInserter);
}

bool CContributionAlgorithm::isStart(const CAccount& account) const
{
    // Exact comparison: any nonzero entered cost, however small or negative, makes a start.
    return account.PrimaryCost(eSrcEntered) != 0.0;
}

void CContributionAlgorithm::OnInitialize()
{
    const contribution::Estimates n = contribution::CountElements(m_loader);
    // Example: 2 units, 10 accounts and 20 flows give loaded 32, calculated 32 + 12 = 44 and saved
    // 44 + 3 x 20 = 104, which becomes the progress total.
    m_oStepTargets[eAlgoPhaseLoaded] = n.units + n.accounts + n.flows;
    m_oStepTargets[eAlgoPhaseCalculated] = m_oStepTargets[eAlgoPhaseLoaded] + n.units + n.accounts;
    m_oStepTargets[eAlgoPhaseSaved] = m_oStepTargets[eAlgoPhaseCalculated] + 3 * n.flows;
    m_model.m_nProgressTotal = static_cast<long>(m_oStepTargets[eAlgoPhaseSaved]);
}

void CContributionAlgorithm::OnLoadData()
{
    const std::vector<EProperty> flowProps =
        PropertyIds({ePropSourceId, ePropDestinationId, ePropDriverQuantityCalculated,
                     ePropCostFixed, ePropCostVariable, ePropAllocatedCost, ePropIdleCost});
    m_loader.GetDrivers2();
    m_loader.GetExternalUnits(
        PropertyIds({ePropId, ePropDriverId, ePropTDQCalculated, ePropCECost}));
    m_loader.GetAccounts(
        PropertyIds({ePropId, ePropDriverId, ePropTDQCalculated, ePropSoldQuantity,
                     ePropUserOutputQuantity, ePropUserTotalDriverQuantity, ePropEnteredCost,
                     ePropPrimaryAssignedCost, ePropCECost, ePropRecipRcvdAsgn, ePropRecipRcvdCE,
                     ePropRecipGivenAsgn, ePropRecipGivenCE, ePropAssignedIdleQuantity}));
    m_loader.GetAssignments(flowProps, true);
    m_loader.GetIBOC(flowProps, true);
    m_loader.GetXBOC(PropertyIds({ePropSourceId, ePropDestinationId, ePropDriverQuantityCalculated,
                                  ePropCostFixed, ePropCostVariable, ePropAllocatedCost}),
                     true);
    m_loader.GetCycles(PropertyIds({ePropId, ePropItemId}));
    RequireStoredCycles(m_model);
    if (!m_model.m_mapCycles.empty()) {
        m_model.BuildIndexAssignmentsByDest();
        m_model.BuildIndexIBOCByDest();
        m_model.BuildIndexXBOCByDest();
    }
    // The calculate and save targets grow by the starts beyond the estimate.
    long starts = static_cast<long>(m_model.m_mapExtUnits.size());
    for (const auto& [id, account] : m_model.m_mapAccounts)
        starts += isStart(account) ? 1 : 0;
    // growth is the start count minus the estimated gap between the saved and calculated targets.
    // Shifting both targets by it in signed arithmetic, so it may be negative, leaves that gap
    // equal to the number of starts.
    const long growth =
        starts - static_cast<long>(m_oStepTargets[eAlgoPhaseSaved] -
                                   m_oStepTargets[eAlgoPhaseCalculated]);
    m_oStepTargets[eAlgoPhaseCalculated] =
        static_cast<unsigned long>(static_cast<long>(m_oStepTargets[eAlgoPhaseCalculated]) + growth);
    m_oStepTargets[eAlgoPhaseSaved] =
        static_cast<unsigned long>(static_cast<long>(m_oStepTargets[eAlgoPhaseSaved]) + growth);
    m_model.m_nProgressTotal = static_cast<long>(m_oStepTargets[eAlgoPhaseSaved]);
}

void CContributionAlgorithm::OnPreCalculate()
{
    {
        // The inner block ends the delete query and its benchmark before the insert is opened.
        const CBenchmark scope(std::string("Remove old records"), false);
        CModelQuery query;
        query.OpenDelete(m_model, eItemRCFacts, {}, true);
    }
    m_pInserter->OpenAll(nullptr);
    m_oQueue.Init();
}

void CContributionAlgorithm::OnCalculate()
{
    // External units go first, each with the whole factor 1.0 and Drain(true), so that unit ids
    // can be visited.
    for (auto& [id, unit] : m_model.m_mapExtUnits) {
        m_nCurrentStart = id;
        m_oQueue[id] = 1.0;
        Drain(true);
        if (m_mapPending.size() >= m_nStartFlush)
            Flush();
        m_model.Heartbeat(0);
    }
    for (auto& [id, account] : m_model.m_mapAccounts) {
        m_nCurrentStart = id;
        if (isStart(account)) {
            // Entered 40 of total 100 gives 0.4; a total of 0 gives 0.
            m_oQueue[id] = Share(account.PrimaryCost(eSrcEntered), account.TotalCost(eFlowCostAll));
            Drain(false);
            m_model.Heartbeat(0);
        }
        // The start threshold is checked after every account, started or not; the final Flush
        // takes what is left.
        if (m_mapPending.size() >= m_nStartFlush)
            Flush();
    }
    Flush();
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseCalculated]));
}

void CContributionAlgorithm::Drain(bool units)
{
    while (!m_oQueue.empty()) {
        // The popped id and factor become the state that the Visit methods, Book and Carry read.
        m_nCurrentItem = m_oQueue.front().first;
        m_dCurrentFactor = m_oQueue.front().second;
        m_oQueue.pop();
        const auto account = m_model.m_mapAccounts.find(m_nCurrentItem);
        if (account != m_model.m_mapAccounts.end()) {
            VisitAccount(account->second);
            continue;
        }
        // In account runs an id that is no account is dropped, so only unit starts visit external
        // units.
        if (!units)
            continue;
        const auto unit = m_model.m_mapExtUnits.find(m_nCurrentItem);
        if (unit != m_model.m_mapExtUnits.end())
            VisitExternalUnit(unit->second);
    }
}

void CContributionAlgorithm::Flush()
{
    m_dRowsOutput += static_cast<double>(m_mapPending.size());
    m_saver.PutResourceContributions(m_mapPending, m_pInserter);
    m_mapPending.clear();
}

void CContributionAlgorithm::Book(long end, double value)
{
    // Paths from the same start that end at the same item add into one pending entry.
    m_mapPending[res_contrib_key(m_nCurrentStart, end)] += value;
}

void CContributionAlgorithm::VisitAccount(CAccount& account)
{
    if (m_model.FindCycle(m_nCurrentItem) != nullptr) {
        VisitAccountInCycle(account);
        return;
    }
    // A zero-cost account is an end without visiting its flows. Otherwise the flows have queued
    // their shares and only the unassigned remainder is booked here, while an account with no
    // outgoing flows books the whole current factor.
    if (account.TotalCost(eFlowCostAll) != 0.0 &&
        contribution::VisitOutgoing(m_model, account, *this))
        WriteStoppedCost(account);
    else
        Book(m_nCurrentItem, m_dCurrentFactor);
    if (m_mapPending.size() >= m_nVisitFlush)
        Flush();
}

void CContributionAlgorithm::WriteStoppedCost(CAccount& account)
{
    // Example: factor 0.5 with unassigned 10 of total 100 books 0.05; remainders within
    // kCostTolerance are ignored.
    const double unassigned = account.UnassignedCost(m_model);
    if (std::fabs(unassigned) > kCostTolerance)
        Book(m_nCurrentItem,
             m_dCurrentFactor * Share(unassigned, account.TotalCost(eFlowCostAll)));
}

void CContributionAlgorithm::VisitAssignment(CAssignment& flow)
{
    // Flows inside a stored cycle are skipped, because VisitAccountInCycle crosses the cycle with
    // its factors.
    if (m_model.FindCycle(flow.Key()) != nullptr)
        return;
    const auto source = m_model.m_mapAccounts.find(flow.SrcId());
    if (source != m_model.m_mapAccounts.end())
        Carry(flow, source->second.TotalCost(eFlowCostAll));
}

void CContributionAlgorithm::VisitIBOC(CIBOC& flow)
{
    if (m_model.FindCycle(flow.Key()) != nullptr)
        return;
    const auto source = m_model.m_mapAccounts.find(flow.SrcId());
    if (source != m_model.m_mapAccounts.end())
        Carry(flow, source->second.TotalCost(eFlowCostAll));
}

void CContributionAlgorithm::VisitXBOC(CXBOC& flow)
{
    const auto source = m_model.m_mapExtUnits.find(flow.SrcId());
    if (source != m_model.m_mapExtUnits.end())
        Carry(flow, source->second.TotalCost(m_model));
}

void CContributionAlgorithm::Carry(const CAllocation& flow, double sourceTotal)
{
    // Example: current factor 0.4, flow cost 30 and source total 120 add 0.4 x 0.25 = 0.1 to the
    // destination's entry.
    const double share = Share(static_cast<double>(flow.TotalCost(m_model)), sourceTotal);
    m_oQueue[flow.DestId()] += m_dCurrentFactor * share;
}

void CContributionAlgorithm::VisitExternalUnit(CExternalUnit& unit)
{
    if (unit.OutputQuantity(m_model) == 0.0 && unit.TotalCost(m_model) == 0.0)
        return;
    ForEachFlowFrom(m_model.m_mapXBOCs, unit.Id(), [this](CXBOC& flow) { flow.Accept(*this); });
}

void CContributionAlgorithm::VisitAccountInCycle(CAccount& account)
{
    // Entry and factor are kept because the loop overwrites the current item and factor for each
    // sink before VisitOutgoing reads them.
    const long entry = m_nCurrentItem;
    const double factor = m_dCurrentFactor;
    const long handle = m_model.FindCycleHandle(entry);
    auto factors = m_mapCycleFactors.find(handle);
    // Factors are solved once per cycle handle and kept for every later start that enters the
    // cycle.
    if (factors == m_mapCycleFactors.end()) {
        factors = m_mapCycleFactors.emplace(handle, std::map<AccountPair, double>()).first;
        CReciprocalEngine engine(m_model, *m_model.FindCycle(entry));
        engine.CalcContributionFactors(factors->second);
    }
    WriteStoppedCost(account);
    for (auto f = factors->second.lower_bound(AccountPair(entry, LONG_MIN));
         f != factors->second.end() && f->first.Source() == entry; ++f) {
        const auto sink = m_model.m_mapAccounts.find(f->first.Sink());
        if (sink == m_model.m_mapAccounts.end())
            continue;
        CAccount& c = sink->second;
        const double total = c.TotalCost(eFlowCostAll);
        const double unassigned = c.UnassignedCost(m_model);
        // The entry's own remainder was booked by WriteStoppedCost above. For another sink, factor
        // 0.5, contribution factor 0.8 and unassigned 20 of 100 book 0.08.
        if (c.Id() != entry && std::fabs(unassigned) > kCostTolerance)
            Book(c.Id(), factor * f->second * Share(unassigned, total));
        // Sinks with no driver quantity and no cost pass nothing on; for the others, only flows
        // outside stored cycles are carried.
        if (c.TDQ(m_model) != 0.0 || total != 0.0) {
            m_nCurrentItem = c.Id();
            m_dCurrentFactor = factor * f->second;
            contribution::VisitOutgoing(m_model, c, *this);
        }
    }
}

void CContributionAlgorithm::OnSaveData()
{
    // If OnCalculate's final Flush ran, the pending map is empty and the total equals the work
    // done, which the last heartbeat reports.
    m_model.m_nProgressTotal = m_model.m_nProgressDone + static_cast<long>(m_mapPending.size());
    m_oStepTargets[eAlgoPhaseSaved] = static_cast<unsigned long>(m_model.m_nProgressTotal);
    m_pInserter->Commit(true);
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseSaved]));
}
