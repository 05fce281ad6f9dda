/*
 * Computes consumption quantities. For each account it gathers the total demanded quantity from
 * the flows leaving it, then spreads its idle quantity over those flows. The walk starts at
 * accounts with no outgoing flow pending. OnPreCalculate builds per-source pending counts over the
 * model's flow graph, resets the cycle gate and lists the ready accounts. OnCalculate walks from
 * each ready account using the step stack in m_oWalk: an account is finished, then each flow into
 * it is visited, which adds the flow's quantity to its source's demand and takes the flow off that
 * source's pending count. A source whose last pending flow is taken is requested and finished in
 * turn. Cycle members wait at the gate until the last one arrives; then the flows inside the cycle
 * are evaluated and the members are finished one by one. m_pVisiting and the m_nVisiting fields
 * cache the graph position of the flow being visited, so lookups of that flow skip the graph
 * search.
 */
#include "engine/algo/consumption.h"

#include "engine/algo/graph_account.h"
#include "engine/foundation/log.h"
#include "engine/formula/seq_driver_engine.h"
#include "engine/io/loader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <stdexcept>

namespace {

// Quantities within this of 0 count as 0.
constexpr double kTolerance = 1e-8;

// The idle flow methods.
constexpr int kIdleFromUser = 1;
constexpr int kIdleByUserShare = 2;
constexpr int kIdleByQuantity = 3;
constexpr int kIdleEvenly = 4;

// The placeholder has id -1 and module -1. It is inserted for an id the model lacks.
CAccount MissingAccount()
{
    return CAccount(-1, EModule(-1));
}

bool IsNullOrError(double value)
{
    // Null and error-band quantities are both treated as no quantity.
    return value == kNullMeasure || InEqnErrorBand(value);
}

} // namespace

// ---- function objects ----------------------------------------------------------------------------------

bool FIsConsumptionAccountReady::operator()(long id) const
{
    // The lower bound at (id, LONG_MIN) is the first pending key whose source is at least id,
    // since keys order by source first. With pending {(5,7),(6,2)}, id 6 finds (6,2) and is not
    // ready; id 4 finds (5,7), whose source differs, so it is ready.
    const auto it = m_pending.lower_bound(CAllocKey(id, LONG_MIN));
    return it == m_pending.end() || it->m_nSrcId != id;
}

void FCalculateConsumptionReadyAccount::operator()(long id) const
{
    // A missing id gets the placeholder inserted, so the visitor always has an account to accept.
    FindOrInsert(m_model.m_mapAccounts, id, MissingAccount).Accept(m_visitor);
}

FAssignIdleQuantity::FAssignIdleQuantity(CModel& model, CAccount& account, const CDriver& driver,
                                         EIdleQuantity method, double idleQuantity)
    : m_model(model), m_account(account), m_driver(driver), m_eMethod(method),
      m_dIdleQuantity(idleQuantity)
{
}

double FAssignIdleQuantity::Share(CAllocation& flow) const
{
    switch (static_cast<int>(m_eMethod)) {
    // With the user method, an idle quantity within tolerance of 0 gives every flow a null share.
    case kIdleFromUser: {
        if (std::fabs(m_dIdleQuantity) <= kTolerance)
            return kNullMeasure;
        // The modifiable accessor records a null entry for a flow that has none.
        return flow.IdleQtyUE(m_model);
    }
    case kIdleByUserShare: {
        const double user = flow.IdleQtyUE(static_cast<const CModel&>(m_model));
        if (user == kNullMeasure)
            return kNullMeasure;
        // The user share is scaled to the idle quantity: user 5 out of a total of 20 with idle 40
        // gives 10.
        return m_dTotal > 0.0 ? user * m_dIdleQuantity / m_dTotal : 0.0;
    }
    case kIdleByQuantity: {
        if (m_dTotal <= 0.0)
            return 0.0;
        const double quantity = flow.GetDriverQuantityCalculated();
        // Flows with null or error quantities get 0 and are also left out of the total, so the
        // other shares add up to the idle quantity: idle 30, total 60, quantity 20 gives 10.
        return IsNullOrError(quantity) ? 0.0 : m_dIdleQuantity * quantity / m_dTotal;
    }
    case kIdleEvenly:
        // Each destination gets an equal part: idle 30 over 3 destinations gives 10.
        return m_dTotal > 0.0 ? m_dIdleQuantity / m_dTotal : 0.0;
    // An unknown method gives a null share.
    default:
        return kNullMeasure;
    }
}

void FAssignIdleQuantity::operator()(CAllocation& flow)
{
    const double share = Share(flow);
    flow.SetAssignedIdleQty(m_model, share, true);
    // The sum of shares becomes the account's assigned idle quantity in SpreadIdleQuantity.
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

bool FAccountIsStartingSource::operator()(long id)
{
    // An account with no incoming assignment and no incoming internal cost element is a starting
    // source.
    if (!AnyKeyInto(m_model, m_model.m_setAssignmentsByDest, id) &&
        !AnyKeyInto(m_model, m_model.m_setIBOCsByDest, id))
        return true;
    const long handle = m_model.FindCycleHandle(id);
    // Among accounts with incoming flows, only a cycle member can qualify, and only the first
    // member seen per cycle, because the set accepts each handle once.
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
    return GraphAccountAt(m_model, Graph(), id);
}

CFlowGraph& CConsumptionAlgorithm::Graph()
{
    // The graph is built on first use and again after OnPreCalculate clears the pointer. Drivers
    // are cached per slot at that time and reused by DriverOf.
    if (m_pGraph == nullptr) {
        m_pGraph = &m_model.PrepareFlowGraph();
        const auto slots = static_cast<size_t>(m_pGraph->Slots());
        // An account whose own id is not its slot's (the account -1 a missing source got) keeps
        // no driver: its readiness and demand go by its own id.
        m_vecSources.assign(slots, SourceState());
        for (size_t slot = 0; slot < slots; ++slot) {
            const CAccount* account = m_pGraph->Account(static_cast<int>(slot));
            if (account != nullptr && account->Id() == m_pGraph->IdOf(static_cast<int>(slot)))
                m_vecSources[slot].driver = &account->Driver(m_model);
        }
    }
    m_pGraph->CheckHeld(m_model);
    return *m_pGraph;
}

int CConsumptionAlgorithm::IndexOf(EFlowKind kind, const CAllocation& flow)
{
    // The flow being visited answers with its cached column index, with no search.
    if (&flow == m_pVisiting)
        return m_nVisiting;
    return Graph().Find(kind, flow.Key());
}

bool CConsumptionAlgorithm::InCycle(const CAllocation& flow)
{
    // For the visited flow, the cycle test uses the cached source and destination slots.
    if (&flow == m_pVisiting)
        return Graph().InCycle(m_nVisitingSource, m_nVisitingDestination);
    return Graph().InCycle(flow.Key());
}

int CConsumptionAlgorithm::VisitingSourceSlot(const CAccount& account) const
{
    const int slot = m_nVisitingSource;
    // The cached slot is used only when it holds exactly this account and a cached driver.
    // Otherwise kNoSlot sends callers to lookups by id.
    if (m_pGraph == nullptr || slot == CFlowGraph::kNoSlot || m_pGraph->Account(slot) != &account ||
        m_vecSources[static_cast<size_t>(slot)].driver == nullptr)
        return CFlowGraph::kNoSlot;
    return slot;
}

const CDriver& CConsumptionAlgorithm::DriverOf(const CAccount& account) const
{
    const int slot = VisitingSourceSlot(account);
    if (slot == CFlowGraph::kNoSlot)
        return account.Driver(m_model);
    const CDriver& driver = *m_vecSources[static_cast<size_t>(slot)].driver;
#ifndef NDEBUG
    // Debug builds check that the cached driver is still the account's current one.
    if (&driver != &account.Driver(m_model))
        throw std::logic_error("consumption: an account's driver changed during the pass");
#endif
    return driver;
}

CAccount& CConsumptionAlgorithm::SourceOf(const CAllocation& flow)
{
    if (&flow == m_pVisiting)
        return GraphAccountAtSlot(m_model, Graph(), m_nVisitingSource);
    return AccountAt(flow.SrcId());
}

void CConsumptionAlgorithm::PrefetchIncoming(int slot, int ahead, bool sources) const
{
    const CFlowGraph& graph = *m_pGraph;
    // The budget counts down across both flow kinds, so at most ahead flows are prefetched per
    // slot. The nested call passes false, so the recursion goes only one level deep.
    int left = ahead;
    for (const EFlowKind kind : {eFlowAssignment, eFlowIBOC})
        for (int p = graph.InBegin(kind, slot), end = graph.InEnd(kind, slot);
             p < end && left > 0; ++p, --left) {
            const CFlowGraph::Column& column = graph.InColumn(kind, p);
            if (kind == eFlowAssignment)
                Prefetch(static_cast<const CAssignment*>(column.flow));
            else
                Prefetch(static_cast<const CIBOC*>(column.flow));
            // A source is read only when this flow is the last it waits for; it is finished
            // right after it, and the first of its own incoming flows are walked next.
            if (sources && m_oPendingFlows.Count(column.source) == 1) {
                Prefetch(graph.Account(column.source));
                PrefetchIncoming(column.source, kNextAhead, false);
            }
        }
}

bool CConsumptionAlgorithm::AccountIsReady(long id) const
{
    // Before the graph exists, every account counts as ready.
    return m_pGraph == nullptr || !m_oPendingFlows.Any(m_pGraph->SlotOf(id));
}

// ---- phases --------------------------------------------------------------------------------------------

void CConsumptionAlgorithm::OnInitialize()
{
    const CBenchmark scope(std::string("Count elements"));
    const unsigned long accounts = static_cast<unsigned long>(m_loader.EstimateNumberOfAccounts());
    const unsigned long flows = static_cast<unsigned long>(m_loader.EstimateNumberOfAssignments()) +
                                static_cast<unsigned long>(m_loader.EstimateNumberOfIBOCs());
    // With 100 accounts and 500 flows, the targets are 600, 700 and 800.
    m_oStepTargets[eAlgoPhaseLoaded] = accounts + flows;
    m_oStepTargets[eAlgoPhaseCalculated] = 2 * accounts + flows;
    m_oStepTargets[eAlgoPhaseSaved] = 3 * accounts + flows;
    m_model.m_nProgressTotal = static_cast<long>(m_oStepTargets[eAlgoPhaseSaved]);
}

void CConsumptionAlgorithm::OnPreCalculate()
{
    // Clearing the pointer makes Graph rebuild and re-cache drivers from the current model.
    m_pGraph = nullptr;
    // The pending counts are kept per source slot and stored in each SourceState's pending field.
    m_oPendingFlows.Build(Graph(), CPendingFlows::eBySource, m_vecSources, &SourceState::pending);
    {
        const CBenchmark scope(std::string("Build cyclic dependant list"));
        // The gate starts from the model's current cycles before any member arrives.
        m_oCycleGate.Reset(m_model.m_mapCycles);
    }
    // The accounts in ascending id: the slots that hold one.
    m_vecReadyAccounts.clear();
    const CFlowGraph& graph = Graph();
    for (int slot = 0; slot < graph.Slots(); ++slot)
        if (graph.Account(slot) != nullptr && !m_oPendingFlows.Any(slot))
            m_vecReadyAccounts.push_back(graph.IdOf(slot));
}

void CConsumptionAlgorithm::OnCalculate()
{
    // With no flows and no external units, even the final-pass error logging is skipped.
    if (m_model.m_mapIBOCs.empty() && m_model.m_mapAssignments.empty() &&
        m_model.m_mapExtUnits.empty())
        return;
    // Each walk starts at a ready account; the flows into the ones a few places on are asked
    // for early.
    constexpr size_t kStartsAhead = 4;
    const FCalculateConsumptionReadyAccount visit(m_model, *this);
    // Each start prefetches the account four places further on, together with its first incoming
    // flows.
    for (size_t i = 0; i < m_vecReadyAccounts.size(); ++i) {
        if (i + kStartsAhead < m_vecReadyAccounts.size()) {
            const int slot = Graph().SlotOf(m_vecReadyAccounts[i + kStartsAhead]);
            if (slot != CFlowGraph::kNoSlot) {
                Prefetch(Graph().Account(slot));
                PrefetchIncoming(slot, kAhead, false);
            }
        }
        visit(m_vecReadyAccounts[i]);
    }
    // External units are handled after all account walks. Each one visits its outgoing flows
    // before taking its own demand.
    VisitEachMap(m_model.m_mapExtUnits.begin(), m_model.m_mapExtUnits.end(), *this);
    // Driver equation errors are logged and cleared only on the final pass.
    if (FinalPass()) {
        for_all(m_model.m_mapDriverEqnErrors, FLogEqnErrors(m_model));
        m_model.m_mapDriverEqnErrors.clear();
    }
}

void CConsumptionAlgorithm::OnPostCalculate()
{
    const CLoader::PropertyList tdq{ePropTDQCalculated, ePropTDQBasic};
    const CLoader::PropertyList flows{ePropDriverQuantityFixed, ePropDriverQuantityVariable,
                                      ePropDriverQuantityCalculated, ePropDriverQuantityBasic,
                                      ePropAssignedIdleQuantity};
    CModelState& state = m_model.m_oState;
    // The computed quantities are marked loaded in the model's load state.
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
    // Without a changes context, nothing is recorded.
    if (!changes.exists())
        return;
    // The cost of each starting source is recorded as changed.
    for (long id : StartingSources())
        changes.AddCost(eItemAccount, id);
}

std::vector<long> CConsumptionAlgorithm::StartingSources()
{
    std::vector<long> starts;
    FAccountIsStartingSource starting(m_model);
    ForEachAccount(m_model, [&](long id, const CAccount&) {
        if (starting(id))
            starts.push_back(id);
    });
    return starts;
}

// ---- the walk ------------------------------------------------------------------------------------------

void CConsumptionAlgorithm::VisitAccount(CAccount& account)
{
    // A visit made during a walk, such as a source accepted from Consumed, is only queued; the
    // running walk picks it up.
    if (m_oWalk.Walking()) {
        m_oWalk.Request(account);
        return;
    }
    // The walk starts from one account step, and TakeStep handles the step on top each time it is
    // called.
    m_oWalk.Run(WalkStep{WalkStep::eTryAccount, &account, nullptr, {}, false, CFlowGraph::kNoSlot, 0},
                [this] { TakeStep(); });
}

void CConsumptionAlgorithm::TakeStep()
{
    WalkStep& step = m_oWalk.Top();
    switch (step.kind) {
    case WalkStep::eTryAccount: {
        // The account and slot are copied before Pop because step refers to the top entry.
        CAccount& next = *step.account;
        const int known = step.slot;
        m_oWalk.Pop();
        // A finished account pushes a step over its incoming flows, starting at the first
        // assignment column, and prefetches sources that this may make ready.
        if (TryFinishAccount(next, known)) {
            WalkStep incoming{WalkStep::eIncoming, &next, nullptr, {}, false, CFlowGraph::kNoSlot, 0};
            incoming.slot = Graph().SlotOf(next.Id());
            if (incoming.slot != CFlowGraph::kNoSlot) {
                incoming.position = Graph().InBegin(eFlowAssignment, incoming.slot);
                PrefetchIncoming(incoming.slot, kAhead, true);
            }
            m_oWalk.Push(incoming);
        }
        // Requested accounts are pushed after the incoming step, so they sit above it.
        PushRequestedVisits();
        break;
    }
    case WalkStep::eCycleMembers: {
        if (step.member == step.cycle->end()) {
            m_oWalk.Pop();
            break;
        }
        // One member is accepted per step, so the visits it requests run before the next member.
        const long member = *step.member++;
        AccountAt(member).Accept(*this);
        PushRequestedVisits();
        break;
    }
    case WalkStep::eIncoming: {
        CAllocation* flow = NextIncoming(step);
        if (flow == nullptr) {
            m_oWalk.Pop();
            break;
        }
        // The column tells the kind: past the assignments come the internal cost elements.
        if (!step.ibocs)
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
    m_oWalk.PushRequested([this](CAccount& account) {
        return WalkStep{WalkStep::eTryAccount, &account, nullptr, {}, false,
                        VisitingSourceSlot(account), 0};
    });
}

CAllocation* CConsumptionAlgorithm::NextIncoming(WalkStep& step)
{
    // An account with no slot has no incoming flows.
    if (step.slot == CFlowGraph::kNoSlot)
        return nullptr;
    const CFlowGraph& graph = Graph();
    // Assignment columns are walked first, then internal cost element columns. Each returned flow
    // updates the cache of the visited flow.
    for (;;) {
        const EFlowKind kind = step.ibocs ? eFlowIBOC : eFlowAssignment;
        if (step.position < graph.InEnd(kind, step.slot)) {
            const CFlowGraph::Column& column = graph.InColumn(kind, step.position++);
            m_nVisiting = column.index;
            m_nVisitingSource = column.source;
            m_nVisitingDestination = step.slot;
            m_pVisiting = column.flow;
            return column.flow;
        }
        if (step.ibocs)
            return nullptr;
        step.ibocs = true;
        step.position = graph.InBegin(eFlowIBOC, step.slot);
    }
}

bool CConsumptionAlgorithm::TryFinishAccount(CAccount& account, int known)
{
    // With a known slot, the pending count is checked directly before the lookup by id.
    if (known != CFlowGraph::kNoSlot && m_oPendingFlows.Any(known))
        return false;
    const long id = account.Id();
    if (!AccountIsReady(id))
        return false;

    // The cycle gate: a member waits until every member is ready; the last one evaluates the
    // flows inside the cycle and has every member finished, in ascending id.
    const int slot = Graph().SlotOf(id);
    const long handle = slot == CFlowGraph::kNoSlot ? -1 : Graph().CycleHandle(slot);
    if (handle != -1) {
        const CCycleGate::EArrival arrival = m_oCycleGate.Arrive(handle, id);
        if (arrival == CCycleGate::eWait)
            return false;
        // The last member to arrive evaluates the cycle's internal flows and pushes a step over
        // the members. It returns false because the members are finished by that step. A handle
        // absent from the model's cycles pushes nothing.
        if (arrival == CCycleGate::eOpen) {
            const auto cycle = m_model.m_mapCycles.find(handle);
            if (cycle != m_model.m_mapCycles.end()) {
                cycle->second.Accept(*this);
                WalkStep members{WalkStep::eCycleMembers, nullptr, &cycle->second, {}, false, {}};
                members.member = cycle->second.begin();
                m_oWalk.Push(members);
            }
            return false;
        }
    }

    // Demand comes in first, the total demanded quantity is computed from it, and the difference
    // from used quantity is spread: a total of 100 with 70 used leaves 30.
    TakeDemand(account);
    account.TDQCalc(static_cast<const CModel&>(m_model));
    const double tdq = account.TDQ(m_model);
    const double used = account.UsedQuantity(m_model);
    SpreadIdleQuantity(account, tdq - used);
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

void CConsumptionAlgorithm::SpreadIdleQuantity(CAccount& account, double idleQuantity)
{
    const CDriver& driver = account.Driver(m_model);
    FAssignIdleQuantity assign(m_model, account, driver, driver.IdleFlowMethod(), idleQuantity);
    // The total is prepared per method before spreading. The user method and unknown methods leave
    // it at 0, which Share does not use for them.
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
    // The account's assigned idle quantity is the sum of the shares given out.
    account.SetAssignedIdleQuantity(m_model, assign.m_dAssignedSum);
}

// ---- demand --------------------------------------------------------------------------------------------

template <class Item>
void CConsumptionAlgorithm::TakeDemand(Item& item)
{
    TDQValues demand;
    const int slot = Graph().SlotOf(item.Id());
    // The demand is swapped out, leaving a default TDQValues in the slot, so it is taken only
    // once. An item without a slot receives defaults.
    if (slot != CFlowGraph::kNoSlot)
        std::swap(demand, m_vecSources[static_cast<size_t>(slot)].demand);
    item.TDQCalc(demand.m_dCalculated);
    item.TDQBasic(demand.m_dBasic);
}

void CConsumptionAlgorithm::AddDemand(long id, const CAllocation& flow)
{
    const int slot = Graph().SlotOf(id);
    if (slot != CFlowGraph::kNoSlot)   // else no item can take it
        AddDemandAt(slot, flow);
}

void CConsumptionAlgorithm::AddDemandAt(int slot, const CAllocation& flow)
{
    TDQValues& demand = m_vecSources[static_cast<size_t>(slot)].demand;
    const double basic = flow.ConsumedQuantityBasic(nullptr, m_model);
    if (basic != kNullMeasure)
        demand.m_dBasic = demand.m_dBasic == kNullMeasure ? basic : demand.m_dBasic + basic;
    const double calculated = flow.GetDriverQuantityCalculated();
    // An error value replaces the demand and then sticks: 5 plus 7 gives 12, an error makes it the
    // error, and a later 3 leaves the error in place.
    if (InEqnErrorBand(calculated))
        demand.m_dCalculated = calculated;
    else if (!InEqnErrorBand(demand.m_dCalculated) && calculated != kNullMeasure)
        demand.m_dCalculated = demand.m_dCalculated == kNullMeasure
                                   ? calculated
                                   : demand.m_dCalculated + calculated;
}

void CConsumptionAlgorithm::AccumulateDemand(CAccount& source, const CAllocation& flow)
{
    // The cached slot of the visited flow's source avoids a slot search by id.
    const int slot = VisitingSourceSlot(source);
    if (slot != CFlowGraph::kNoSlot)
        AddDemandAt(slot, flow);
    else
        AddDemand(source.Id(), flow);
}

void CConsumptionAlgorithm::AccumulateDemand(CExternalUnit& source, const CAllocation& flow)
{
    AddDemand(source.Id(), flow);
}

// ---- flows ---------------------------------------------------------------------------------------------

void CConsumptionAlgorithm::ReportNegativeQuantity(const CAllocation& flow)
{
    const FixVarValue& user = flow.UserQuantity();
    // A negative variable quantity is always reported; a negative fixed quantity only on the final
    // pass.
    if (!(user.Variable() < 0.0 || (FinalPass() && user.Fixed() < 0.0)))
        return;
    const CReportContext& report = m_model.m_oContext.m_oReportContext;
    // Only external and internal cost elements reach here, so everything that is not external is
    // reported as internal.
    if (flow.Type() == eItemXBOC)
        report.NegativeQtyXBOC(flow.SrcId(), flow.DestId());
    else
        report.NegativeQtyIBOC(flow.SrcId(), flow.DestId());
}

void CConsumptionAlgorithm::VisitAssignment(CAssignment& flow)
{
    // Flows inside a cycle are skipped here; VisitCycle evaluates them when the gate opens.
    if (InCycle(flow))
        return;
    CAccount& source = SourceOf(flow);
    EvaluateDriver(source, flow);
    AccumulateDemand(source, flow);
    Consumed(source, flow);
}

void CConsumptionAlgorithm::VisitIBOC(CIBOC& flow)
{
    if (InCycle(flow))
        return;
    CAccount& source = SourceOf(flow);
    AccountAt(flow.DestId());
    ReportNegativeQuantity(flow);
    // Internal cost elements use the driver cached for the source's slot.
    EvaluateDriver(DriverOf(source), source, flow);
    AccumulateDemand(source, flow);
    Consumed(source, flow);
}

void CConsumptionAlgorithm::Consumed(CAccount& source, const CAllocation& flow)
{
    const EFlowKind kind = flow.Type() == eItemAssignment ? eFlowAssignment : eFlowIBOC;
    // The cached source slot is passed only for the flow being visited. Taking the flow may leave
    // its source with nothing pending, and the Accept below then requests it.
    m_oPendingFlows.Take(kind, IndexOf(kind, flow),
                         &flow == m_pVisiting ? m_nVisitingSource : CFlowGraph::kNoSlot);
    source.Accept(*this);
}

void CConsumptionAlgorithm::VisitExternalUnit(CExternalUnit& unit)
{
    // Outgoing flows are visited first, so their demand is collected before it is taken.
    VisitOutgoing(m_model, unit);
    TakeDemand(unit);
}

void CConsumptionAlgorithm::VisitXBOC(CXBOC& flow)
{
    AccountAt(flow.DestId());
    // A missing unit is inserted as a placeholder with id -1 and quantity 0.
    CExternalUnit& unit = FindOrInsert(m_model.m_mapExtUnits, flow.SrcId(),
                                       [] { return CExternalUnit(-1, 0.0); });
    ReportNegativeQuantity(flow);
    EvaluateDriver(unit, flow);
    AccumulateDemand(unit, flow);
}

void CConsumptionAlgorithm::VisitCycle(CycleSet& cycle)
{
    const CFlowGraph& graph = Graph();
    // Members without a slot are skipped; the flows into each remaining member are passed to the
    // cycle visitors.
    for (long member : cycle) {
        const int slot = graph.SlotOf(member);
        if (slot == CFlowGraph::kNoSlot)
            continue;
        for (int p = graph.InBegin(eFlowAssignment, slot); p < graph.InEnd(eFlowAssignment, slot);
             ++p)
            VisitCycleAssignment(
                *static_cast<CAssignment*>(graph.InColumn(eFlowAssignment, p).flow));
        for (int p = graph.InBegin(eFlowIBOC, slot); p < graph.InEnd(eFlowIBOC, slot); ++p)
            VisitCycleIBOC(*static_cast<CIBOC*>(graph.InColumn(eFlowIBOC, p).flow));
    }
}

void CConsumptionAlgorithm::VisitCycleAssignment(CAssignment& flow)
{
    // Flows entering from outside the cycle are left for the normal walk, which visits them once
    // the member is finished.
    if (!Graph().InCycle(flow.Key()))
        return;
    CAccount& source = flow.GetSourceAccount(m_model);
    // On the final pass, a user variable quantity above tolerance on a cycle flow is reported.
    if (FinalPass() && std::fabs(flow.UserQuantity().Variable()) > kTolerance)
        m_model.m_oContext.m_oReportContext.CycleUnitQty(flow.SrcId(), flow.DestId());
    EvaluateDriver(source, flow);
    // Cycle flows add demand but are not passed to Consumed.
    AccumulateDemand(source, flow);
}

void CConsumptionAlgorithm::VisitCycleIBOC(CIBOC& flow)
{
    if (!Graph().InCycle(flow.Key()))
        return;
    CAccount& source = AccountAt(flow.SrcId());
    if (FinalPass() && std::fabs(flow.UserQuantity().Variable()) > kTolerance)
        m_model.m_oContext.m_oReportContext.CycleUnitQty(flow.SrcId(), flow.DestId());
    ReportNegativeQuantity(flow);
    // Unlike VisitIBOC, the driver is read from the account, not from the slot cache.
    EvaluateDriver(source.Driver(m_model), source, flow);
    AccumulateDemand(source, flow);
}
