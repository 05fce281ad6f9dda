// The calculation's passes as they ran over the model's ordered maps, kept unchanged beside the
// flow-graph passes so that the tests can compare the two bit for bit.
#include "engine/algo/tests/reference/consumption.h"

#include "engine/foundation/log.h"
#include "engine/formula/seq_driver_engine.h"
#include "engine/io/loader.h"
#include "engine/model/key_copy.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

namespace reference {

namespace {

// Quantities within this of 0 count as 0.
constexpr double kTolerance = 1e-8;

// The idle flow methods.
constexpr int kIdleFromUser = 1;
constexpr int kIdleByUserShare = 2;
constexpr int kIdleByQuantity = 3;
constexpr int kIdleEvenly = 4;

// Factory for FindOrInsert: an id absent from a map gets this account, with id -1 and module -1,
// stored under the looked-up id.
CAccount MissingAccount()
{
    return CAccount(-1, EModule(-1));
}

// The null marker and any value in the equation error band are treated alike here: left out of
// sums and, in the quantity method, given a zero share.
bool IsNullOrError(double value)
{
    return value == kNullMeasure || InEqnErrorBand(value);
}

} // namespace

// ---- function objects ----------------------------------------------------------------------------------

bool FIsConsumptionAccountReady::operator()(long id) const
{
    // The pending set is ordered by source, and LONG_MIN is the lowest destination, so this lands
    // on the first key with this source, if there is one. With pending {(5,7),(6,2)}, id 5 finds
    // (5,7), whose source matches, so it is not ready. Id 4 also finds (5,7), but its source 5
    // differs, so it is ready.
    const auto it = m_pending.lower_bound(CAllocKey(id, LONG_MIN));
    return it == m_pending.end() || it->m_nSrcId != id;
}

void FCalculateConsumptionReadyAccount::operator()(long id) const
{
    // The visit goes through FindOrInsert, so an id with no account leaves a placeholder account
    // in the map.
    FindOrInsert(m_model.m_mapAccounts, id, MissingAccount).Accept(m_visitor);
}

FAssignIdleQuantity::FAssignIdleQuantity(CModel& model, CAccount& account, const CDriver& driver,
                                         EIdleQuantity method, double idleQuantity)
    : m_model(model), m_account(account), m_driver(driver), m_eMethod(method),
      m_dIdleQuantity(idleQuantity)
{
}

// Picks the share by the driver's idle flow method as an int. Any value other than 1 to 4 gives a
// null share. Worked for method 3: idle 10, total 40 and a flow quantity of 8 give 10 * 8 / 40 =
// 2.
double FAssignIdleQuantity::Share(CAllocation& flow) const
{
    switch (static_cast<int>(m_eMethod)) {
    // Method 1 gives no share when the account's idle quantity is within tolerance of 0. Otherwise
    // the flow keeps its own user idle quantity.
    case kIdleFromUser: {
        if (std::fabs(m_dIdleQuantity) <= kTolerance)
            return kNullMeasure;
        // The modifiable accessor records a null entry for a flow that has none.
        return flow.IdleQtyUE(m_model);
    }
    case kIdleByUserShare: {
        // The const cast picks the read-only accessor, so a flow without a user idle quantity gets
        // a null share and no entry is recorded. Worked: user 3, idle 12, total 6 gives 6.
        const double user = flow.IdleQtyUE(static_cast<const CModel&>(m_model));
        if (user == kNullMeasure)
            return kNullMeasure;
        return m_dTotal > 0.0 ? user * m_dIdleQuantity / m_dTotal : 0.0;
    }
    case kIdleByQuantity: {
        if (m_dTotal <= 0.0)
            return 0.0;
        const double quantity = flow.GetDriverQuantityCalculated();
        return IsNullOrError(quantity) ? 0.0 : m_dIdleQuantity * quantity / m_dTotal;
    }
    case kIdleEvenly:
        // Here the total is the account's destination count. Idle 10 over 4 destinations gives 2.5
        // per flow.
        return m_dTotal > 0.0 ? m_dIdleQuantity / m_dTotal : 0.0;
    default:
        return kNullMeasure;
    }
}

// Stores the share on the flow and adds it to m_dAssignedSum, which starts at the null measure.
// SpreadIdleQuantity writes that sum to the account afterwards.
void FAssignIdleQuantity::operator()(CAllocation& flow)
{
    const double share = Share(flow);
    flow.SetAssignedIdleQty(m_model, share, true);
    AddNonNull(m_dAssignedSum, share);
}

void FSumQtyCalc::operator()(const CAllocation& flow)
{
    const double quantity = flow.GetDriverQuantityCalculated();
    if (!IsNullOrError(quantity))
        m_dSum += quantity;
}

void FSumIdleQtyUE::operator()(const CAllocation& flow)
{
    const double user = flow.IdleQtyUE(m_model);
    if (user != kNullMeasure)
        m_dSum += user;
}

// An account with no key in either destination index is a start. Otherwise it is a start only as
// the first member met of its cycle: insert reports true only for an unseen handle. Later members
// of the same cycle, and accounts outside any cycle (handle -1), are not starts.
bool FAccountIsStartingSource::operator()(const AccountMap::value_type& entry)
{
    const long id = entry.first;
    const auto any = [](const CAllocKey&) { return true; };
    if (!AnyKeyInto(m_model.m_setAssignmentsByDest, id, any) &&
        !AnyKeyInto(m_model.m_setIBOCsByDest, id, any))
        return true;
    const long handle = m_model.FindCycleHandle(id);
    return handle != -1 && m_setSeenCycles.insert(handle).second;
}

// ---- the algorithm -------------------------------------------------------------------------------------

CConsumptionAlgorithm::CConsumptionAlgorithm(CModel& model, CLoader& loader, CSaver& saver,
                                             CEquationAdaptor& adaptor, const long messageId,
                                             const CSeqDrvrEngine& sequences)
    : CAlgorithm(model, loader, saver, adaptor, messageId), m_oSequences(sequences)
{
}

CAccount& CConsumptionAlgorithm::AccountAt(long id)
{
    return FindOrInsert(m_model.m_mapAccounts, id, MissingAccount);
}

bool CConsumptionAlgorithm::AccountIsReady(long id) const
{
    // Builds a temporary functor over the current pending set, so the answer reflects every flow
    // consumed so far.
    return FIsConsumptionAccountReady(m_setPendingFlows)(id);
}

// ---- phases --------------------------------------------------------------------------------------------

void CConsumptionAlgorithm::OnInitialize()
{
    const CBenchmark scope(std::string("Count elements"));
    // Worked: 100 accounts, 300 assignments and 50 internal cost elements give targets of 450
    // loaded, 550 calculated and 650 saved. The progress total becomes 650.
    const unsigned long accounts = static_cast<unsigned long>(m_loader.EstimateNumberOfAccounts());
    const unsigned long flows = static_cast<unsigned long>(m_loader.EstimateNumberOfAssignments()) +
                                static_cast<unsigned long>(m_loader.EstimateNumberOfIBOCs());
    m_oStepTargets[eAlgoPhaseLoaded] = accounts + flows;
    m_oStepTargets[eAlgoPhaseCalculated] = 2 * accounts + flows;
    m_oStepTargets[eAlgoPhaseSaved] = 3 * accounts + flows;
    m_model.m_nProgressTotal = static_cast<long>(m_oStepTargets[eAlgoPhaseSaved]);
}

void CConsumptionAlgorithm::OnPreCalculate()
{
    // The destination indexes must exist before the walk: NextIncoming, VisitCycle and
    // FAccountIsStartingSource read them.
    m_model.BuildIndexAssignmentsByDest();
    m_model.BuildIndexIBOCByDest();
    // Fills the pending set from both flow maps, so one key can be pending twice. Flows inside
    // cycles are left out, since the cycle gate handles them.
    std::for_each(m_model.m_mapAssignments.begin(), m_model.m_mapAssignments.end(),
                  FBuildConsumptionDependants(m_model, m_setPendingFlows));
    std::for_each(m_model.m_mapIBOCs.begin(), m_model.m_mapIBOCs.end(),
                  FBuildConsumptionDependants(m_model, m_setPendingFlows));
    {
        const CBenchmark scope(std::string("Build cyclic dependant list"));
        // A working copy that TryFinishAccount empties member by member. The model's own cycles
        // stay whole for VisitCycle and the member steps.
        m_mapCycleCopy = m_model.m_mapCycles;
    }
    const FIsConsumptionAccountReady ready(m_setPendingFlows);
    // The roots of the walk are the accounts that no pending flow has as source, in ascending id
    // because the target is a set.
    copy_key_if(m_model.m_mapAccounts.begin(), m_model.m_mapAccounts.end(),
                std::inserter(m_setReadyAccounts, m_setReadyAccounts.end()),
                [&ready](const AccountMap::value_type& entry) { return ready(entry.first); });
}

void CConsumptionAlgorithm::OnCalculate()
{
    // With no flows and no external units there is nothing to evaluate, and no TDQ is touched.
    if (m_model.m_mapIBOCs.empty() && m_model.m_mapAssignments.empty() &&
        m_model.m_mapExtUnits.empty())
        return;
    std::for_each(m_setReadyAccounts.begin(), m_setReadyAccounts.end(),
                  FCalculateConsumptionReadyAccount(m_model, *this));
    // External units are visited only after every ready account's walk has run.
    VisitEachMap(m_model.m_mapExtUnits.begin(), m_model.m_mapExtUnits.end(), *this);
    // Earlier passes keep collecting formula errors; only the final pass logs them and empties the
    // collection.
    if (FinalPass()) {
        for_all(m_model.m_mapDriverEqnErrors, FLogEqnErrors(m_model));
        m_model.m_mapDriverEqnErrors.clear();
    }
}

void CConsumptionAlgorithm::OnPostCalculate()
{
    // Marks the TDQ properties of accounts and units and the quantity properties of all three flow
    // kinds as loaded. It then reports progress at the calculated target.
    const CLoader::PropertyList tdq{ePropTDQCalculated, ePropTDQBasic};
    const CLoader::PropertyList flows{ePropDriverQuantityFixed, ePropDriverQuantityVariable,
                                      ePropDriverQuantityCalculated, ePropDriverQuantityBasic,
                                      ePropAssignedIdleQuantity};
    CModelState& state = m_model.m_oState;
    state.SetAccountsLoaded(tdq, true);
    state.SetExternalUnitsLoaded(tdq, true);
    state.SetAssignmentsLoaded(flows, true);
    state.SetIBOCLoaded(flows, true);
    state.SetXBOCLoaded(flows, true);
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseCalculated]));
}

void CConsumptionAlgorithm::OnCleanup()
{
    const CChangesContext& changes = m_model.m_oContext.m_oChangesContext;
    // Without a changes context the starting sources are not even computed.
    if (!changes.exists())
        return;
    for (long id : StartingSources())
        changes.AddCost(eItemAccount, id);
}

std::vector<long> CConsumptionAlgorithm::StartingSources()
{
    std::vector<long> starts;
    // The predicate remembers the cycles it has seen, and accounts are taken in map order. Each
    // cycle therefore contributes its lowest member.
    copy_key_all_if(m_model.m_mapAccounts, std::back_inserter(starts),
                    FAccountIsStartingSource(m_model));
    return starts;
}

// ---- the walk ------------------------------------------------------------------------------------------

void CConsumptionAlgorithm::VisitAccount(CAccount& account)
{
    // A visit made inside a step, such as Consumed visiting a flow's source, is queued instead of
    // recursing. PushRequestedVisits puts it on the stack right after that step, which keeps the
    // depth-first order of a recursion.
    if (m_oWalk.Walking()) {
        m_oWalk.Request(account);
        return;
    }
    m_oWalk.Run(WalkStep{WalkStep::eTryAccount, &account, nullptr, {}, false, {}},
                [this] { TakeStep(); });
}

void CConsumptionAlgorithm::TakeStep()
{
    WalkStep& step = m_oWalk.Top();
    switch (step.kind) {
    // The step is popped before the attempt. A finished account gets an incoming step that starts
    // at the first assignment key whose destination is this account; LONG_MIN is the lowest
    // source. Any visits requested meanwhile go above it and run first.
    case WalkStep::eTryAccount: {
        CAccount& next = *step.account;
        m_oWalk.Pop();
        if (TryFinishAccount(next)) {
            WalkStep incoming{WalkStep::eIncoming, &next, nullptr, {}, false, {}};
            incoming.key =
                m_model.m_setAssignmentsByDest.lower_bound(CAllocKey(LONG_MIN, next.Id()));
            m_oWalk.Push(incoming);
        }
        PushRequestedVisits();
        break;
    }
    // Visits one member per step. The visit becomes a request that is pushed and fully walked
    // before the next member is taken. Members reach past the gate because the waiting set is
    // already empty.
    case WalkStep::eCycleMembers: {
        if (step.member == step.cycle->end()) {
            m_oWalk.Pop();
            break;
        }
        const long member = *step.member++;
        AccountAt(member).Accept(*this);
        PushRequestedVisits();
        break;
    }
    case WalkStep::eIncoming: {
        // Each evaluated flow consumes itself and requests its source. That source is walked
        // before the next incoming flow of this account.
        CAllocation* flow = NextIncoming(step);
        if (flow == nullptr) {
            m_oWalk.Pop();
            break;
        }
        if (flow->Type() == eItemAssignment)
            static_cast<CAssignment*>(flow)->Accept(*this);
        else
            static_cast<CIBOC*>(flow)->Accept(*this);
        PushRequestedVisits();
        break;
    }
    }
}

void CConsumptionAlgorithm::PushRequestedVisits()
{
    m_oWalk.PushRequested([](CAccount& account) {
        return WalkStep{WalkStep::eTryAccount, &account, nullptr, {}, false, {}};
    });
}

// Scans the assignment index from the saved key for keys with this destination, skipping keys
// without a map entry. When they run out it switches once to the IBOC index, and it returns null
// after that. The key is advanced before returning, so the step resumes after the flow it handed
// out.
CAllocation* CConsumptionAlgorithm::NextIncoming(WalkStep& step)
{
    const long id = step.account->Id();
    for (;;) {
        const AllocKeyByDest& index =
            step.ibocs ? m_model.m_setIBOCsByDest : m_model.m_setAssignmentsByDest;
        while (step.key != index.end() && step.key->m_nDestId == id) {
            const CAllocKey key = *step.key++;
            if (step.ibocs) {
                const auto flow = m_model.m_mapIBOCs.find(key);
                if (flow != m_model.m_mapIBOCs.end())
                    return &flow->second;
            } else {
                const auto flow = m_model.m_mapAssignments.find(key);
                if (flow != m_model.m_mapAssignments.end())
                    return &flow->second;
            }
        }
        if (step.ibocs)
            return nullptr;
        step.ibocs = true;
        step.key = m_model.m_setIBOCsByDest.lower_bound(CAllocKey(LONG_MIN, id));
    }
}

bool CConsumptionAlgorithm::TryFinishAccount(CAccount& account)
{
    const long id = account.Id();
    if (!AccountIsReady(id))
        return false;

    // The cycle gate: a member waits until every member is ready; the last one evaluates the
    // flows inside the cycle and has every member finished, in ascending id.
    const long handle = m_model.FindCycleHandle(id);
    // Worked for cycle {3,5,8}: ready 5 leaves {3,8}; ready 3 leaves {8}; ready 8 empties the set.
    // The cycle's flows are then evaluated and a member step is pushed. A member already erased
    // while others still wait simply waits again.
    if (handle != -1) {
        CycleSet& waiting = m_mapCycleCopy[handle];
        if (!waiting.empty()) {
            const auto self = waiting.find(id);
            if (self == waiting.end())
                return false;
            waiting.erase(self);
            if (!waiting.empty())
                return false;
            const auto cycle = m_model.m_mapCycles.find(handle);
            if (cycle != m_model.m_mapCycles.end()) {
                cycle->second.Accept(*this);
                WalkStep members{WalkStep::eCycleMembers, nullptr, &cycle->second, {}, false, {}};
                members.member = cycle->second.begin();
                m_oWalk.Push(members);
            }
            // Even the last member returns false here, because the member step finishes it
            // together with the others.
            return false;
        }
    }

    // The demand gathered from the flows leaving this account becomes its TDQ. The idle quantity
    // is TDQ minus used quantity: TDQ 120 and used 90 leave 30 to spread.
    TakeDemand(account);
    account.TDQCalc(static_cast<const CModel&>(m_model));
    const double tdq = account.TDQ(m_model);
    const double used = account.UsedQuantity(m_model);
    SpreadIdleQuantity(account, tdq - used);
    // Progress counts finished accounts, one heartbeat each.
    m_model.Heartbeat(++m_nFinished);
    return true;
}

template <class Sum>
double CConsumptionAlgorithm::SumOutgoing(const CAccount& account, Sum sum)
{
    account.ForEachOutgoingAssignment(m_model, sum);
    account.ForEachOutgoingIBOC(m_model, sum);
    return sum.m_dSum;
}

// Only methods 2 to 4 need a total, and it is set before any share is applied. Other methods keep
// a total of 0, which their shares do not read.
void CConsumptionAlgorithm::SpreadIdleQuantity(CAccount& account, double idleQuantity)
{
    const CDriver& driver = account.Driver(m_model);
    FAssignIdleQuantity assign(m_model, account, driver, driver.IdleFlowMethod(), idleQuantity);
    switch (static_cast<int>(driver.IdleFlowMethod())) {
    case kIdleByUserShare:
        assign.m_dTotal = SumOutgoing(account, FSumIdleQtyUE(m_model));
        break;
    case kIdleByQuantity:
        assign.m_dTotal = SumOutgoing(account, FSumQtyCalc(m_model));
        break;
    case kIdleEvenly:
        assign.m_dTotal = static_cast<double>(account.NumDest(m_model));
        break;
    default:
        break;
    }
    account.ForEachOutgoingAssignment(m_model, assign);
    account.ForEachOutgoingIBOC(m_model, assign);
    account.SetAssignedIdleQuantity(m_model, assign.m_dAssignedSum);
}

// ---- demand --------------------------------------------------------------------------------------------

template <class Item>
void CConsumptionAlgorithm::TakeDemand(Item& item)
{
    // A missing entry leaves both values null. The entry is erased, so an item takes its demand
    // only once.
    TDQValues demand;
    const auto entry = m_mapPendingDemand.find(item.Id());
    if (entry != m_mapPendingDemand.end()) {
        demand = entry->second;
        m_mapPendingDemand.erase(entry);
    }
    item.TDQCalc(demand.m_dCalculated);
    item.TDQBasic(demand.m_dBasic);
}

// Worked: basic quantities of null, 2 and 3 add up to 5. A calculated sequence of 4, then an
// error, then 5 ends at the error, because once the sum holds an error nothing is added to it.
void CConsumptionAlgorithm::AddDemand(long id, const CAllocation& flow)
{
    TDQValues& demand = m_mapPendingDemand[id];
    const double basic = flow.ConsumedQuantityBasic(nullptr, m_model);
    if (basic != kNullMeasure)
        demand.m_dBasic = demand.m_dBasic == kNullMeasure ? basic : demand.m_dBasic + basic;
    const double calculated = flow.GetDriverQuantityCalculated();
    if (InEqnErrorBand(calculated))
        demand.m_dCalculated = calculated;
    else if (!InEqnErrorBand(demand.m_dCalculated) && calculated != kNullMeasure)
        demand.m_dCalculated = demand.m_dCalculated == kNullMeasure
                                   ? calculated
                                   : demand.m_dCalculated + calculated;
}

void CConsumptionAlgorithm::AccumulateDemand(CAccount& source, const CAllocation& flow)
{
    AddDemand(source.Id(), flow);
}

void CConsumptionAlgorithm::AccumulateDemand(CExternalUnit& source, const CAllocation& flow)
{
    AddDemand(source.Id(), flow);
}

// ---- flows ---------------------------------------------------------------------------------------------

void CConsumptionAlgorithm::ReportNegativeQuantity(const CAllocation& flow)
{
    // Negative variable quantities are reported on every pass, negative fixed ones only on the
    // final pass. Anything that is not an external cost element is reported as an internal one.
    const FixVarValue& user = flow.UserQuantity();
    if (!(user.Variable() < 0.0 || (FinalPass() && user.Fixed() < 0.0)))
        return;
    const CReportContext& report = m_model.m_oContext.m_oReportContext;
    if (flow.Type() == eItemXBOC)
        report.NegativeQtyXBOC(flow.SrcId(), flow.DestId());
    else
        report.NegativeQtyIBOC(flow.SrcId(), flow.DestId());
}

void CConsumptionAlgorithm::VisitAssignment(CAssignment& flow)
{
    // Flows inside a cycle are left to VisitCycle; this path handles only flows that were pending.
    if (m_model.FindCycle(flow.Key()) != nullptr)
        return;
    CAccount& source = AccountAt(flow.SrcId());
    EvaluateDriver(source, flow);
    AccumulateDemand(source, flow);
    Consumed(source, flow);
}

void CConsumptionAlgorithm::VisitIBOC(CIBOC& flow)
{
    if (m_model.FindCycle(flow.Key()) != nullptr)
        return;
    CAccount& source = AccountAt(flow.SrcId());
    // Makes sure the destination has an account entry, inserting a placeholder if needed.
    AccountAt(flow.DestId());
    ReportNegativeQuantity(flow);
    EvaluateDriver(source.Driver(m_model), source, flow);
    AccumulateDemand(source, flow);
    Consumed(source, flow);
}

void CConsumptionAlgorithm::Consumed(CAccount& source, const CAllocation& flow)
{
    // Erasing through the found iterator removes a single entry. An assignment and a cost element
    // with the same key therefore each remove their own.
    const auto pending = m_setPendingFlows.find(flow.Key());
    if (pending != m_setPendingFlows.end())
        m_setPendingFlows.erase(pending);
    source.Accept(*this);
}

void CConsumptionAlgorithm::VisitExternalUnit(CExternalUnit& unit)
{
    // The outgoing external cost elements add their demand to the unit first, and only then does
    // the unit take it as its TDQ.
    VisitOutgoing(m_model, unit);
    TakeDemand(unit);
}

void CConsumptionAlgorithm::VisitXBOC(CXBOC& flow)
{
    AccountAt(flow.DestId());
    // A unit missing from the map gets the placeholder CExternalUnit(-1, 0.0).
    CExternalUnit& unit = FindOrInsert(m_model.m_mapExtUnits, flow.SrcId(),
                                       [] { return CExternalUnit(-1, 0.0); });
    ReportNegativeQuantity(flow);
    EvaluateDriver(unit, flow);
    AccumulateDemand(unit, flow);
}

void CConsumptionAlgorithm::VisitCycle(CycleSet& cycle)
{
    for (long member : cycle) {
        ForEachFlowInto(m_model.m_setAssignmentsByDest, m_model.m_mapAssignments, member,
                        [this](CAssignment& flow) { VisitCycleAssignment(flow); });
        ForEachFlowInto(m_model.m_setIBOCsByDest, m_model.m_mapIBOCs, member,
                        [this](CIBOC& flow) { VisitCycleIBOC(flow); });
    }
}

void CConsumptionAlgorithm::VisitCycleAssignment(CAssignment& flow)
{
    // Only flows inside a cycle are handled here. They were never pending, so unlike
    // VisitAssignment there is no Consumed and no visit of the source; the member step finishes
    // the sources.
    if (m_model.FindCycle(flow.Key()) == nullptr)
        return;
    CAccount& source = flow.GetSourceAccount(m_model);
    // A variable user quantity on a flow inside a cycle is reported, on the final pass only, when
    // it exceeds the tolerance.
    if (FinalPass() && std::fabs(flow.UserQuantity().Variable()) > kTolerance)
        m_model.m_oContext.m_oReportContext.CycleUnitQty(flow.SrcId(), flow.DestId());
    EvaluateDriver(source, flow);
    AccumulateDemand(source, flow);
}

void CConsumptionAlgorithm::VisitCycleIBOC(CIBOC& flow)
{
    if (m_model.FindCycle(flow.Key()) == nullptr)
        return;
    CAccount& source = AccountAt(flow.SrcId());
    if (FinalPass() && std::fabs(flow.UserQuantity().Variable()) > kTolerance)
        m_model.m_oContext.m_oReportContext.CycleUnitQty(flow.SrcId(), flow.DestId());
    // Negative quantities of internal cost elements inside a cycle follow the same pass rules as
    // those outside.
    ReportNegativeQuantity(flow);
    EvaluateDriver(source.Driver(m_model), source, flow);
    AccumulateDemand(source, flow);
}

} // namespace reference
