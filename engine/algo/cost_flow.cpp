/*
 * Prices every cost flow of the model in dependency order: external units first push their
 * external cost elements into accounts, then a walk from the accounts with no pending incoming
 * flows prices each account's outgoing assignments and then its internal cost elements, and an
 * account finishes only once every flow into it has been priced. Received costs are summed per
 * graph slot in Arrivals and written into the account when it gets ready or when OnCalculate ends.
 * Members of a cycle wait at a cycle gate; the last to arrive has a reciprocal engine solve the
 * cycle, and the members are then visited in the cycle set's order. The walk runs on an explicit
 * step stack, and ScheduleWalk plays it through beforehand on copies of the counts and the gate so
 * the real walk can prefetch what it reaches next, which needs OnPreCalculate to run before
 * OnCalculate.
 */
#include "engine/algo/cost_flow.h"

#include "engine/algo/graph_account.h"
#include "engine/foundation/log.h"
#include "engine/foundation/value_conversions.h"
#include "engine/io/loader.h"
#include "engine/model/key_copy.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <unordered_map>

namespace {

// Quantities and costs within this of 0 count as 0.
constexpr double kTolerance = 1e-8;
// An assignment's source TDQ at most this large in magnitude (0 and every encoded equation
// error) gives the rate 0.
constexpr double kErrorBandTop = 2e-129;

// Maker for the account FindOrInsert adds under an id the map lacks: id -1 and module -1, the
// account the walk then reaches by the slot of -1.
CAccount MissingAccount()
{
    return CAccount(-1, EModule(-1));
}

// The calculated quantity pair times the rate, part by part (a null part as 0).
FixVarValue CostAtRate(const CAllocation& flow, double rate)
{
    const FixVarValue& quantity = flow.CalculatedQuantity();
    return FixVarValue(DoubleNull2Zero(quantity.Fixed()) * rate,
                       DoubleNull2Zero(quantity.Variable()) * rate);
}

// Prices a flow at nothing: both cost parts and the rate 0, with its idle flow removed rather than
// set.
void SetZeroCost(CModel& model, CAllocation& flow)
{
    flow.SetCalculatedCosts(model, FixVarValue(0.0, 0.0), 0.0, eIdleFlowRemove);
}

} // namespace

// ---- function objects ----------------------------------------------------------------------------------

bool FIsAccountReady::operator()(long id) const
{
    // Looks only at the first pending key at or after (LONG_MIN, id): the account is ready when
    // there is no such key or that key's destination is another id.
    const auto it = m_pending.lower_bound(CAllocKey(LONG_MIN, id));
    return it == m_pending.end() || it->m_nDestId != id;
}

void FCalculateReadyCostFlowAccount::operator()(long id, CAccount* account) const
{
    // A cycle member the gate no longer waits for has already arrived there, so it is not started
    // again.
    const long handle = m_model.FindCycleHandle(id);
    if (handle != -1 && !m_gate.Waiting(handle, id))
        return;
    (account != nullptr ? *account : FindOrInsert(m_model.m_mapAccounts, id, MissingAccount))
        .Accept(m_visitor);
}

// ---- the algorithm -------------------------------------------------------------------------------------

CCostFlowAlgorithm::CCostFlowAlgorithm(CModel& model, CLoader& loader, CSaver& saver,
                                       CEquationAdaptor& adaptor, const long messageId)
    : CAlgorithm(model, loader, saver, adaptor, messageId)
{
}

CFlowGraph& CCostFlowAlgorithm::Graph()
{
    // The graph is prepared once and kept; OnPreCalculate clears the pointer to have it prepared
    // afresh, and every call still checks it against the model.
    if (m_pGraph == nullptr)
        m_pGraph = &m_model.PrepareFlowGraph();
    m_pGraph->CheckHeld(m_model);
    return *m_pGraph;
}

CAccount& CCostFlowAlgorithm::AccountAt(long id)
{
    return GraphAccountAt(m_model, Graph(), id);
}

long CCostFlowAlgorithm::CycleHandle(long id)
{
    // An id without a slot counts as outside any cycle (-1).
    const int slot = Graph().SlotOf(id);
    return slot == CFlowGraph::kNoSlot ? -1 : Graph().CycleHandle(slot);
}

void CCostFlowAlgorithm::OutgoingRow(EFlowKind kind, long id, int& first, int& last)
{
    // Gives the half-open range [first, last) of the kind's flows out of the id, or the empty 0..0
    // when the model's flow-cost setting does not price this kind or the id has no slot; for
    // example eFlowCostBOC gives an empty assignment row, so only internal cost elements move.
    const E_FLOW_COST cost = m_model.m_eFlowCost;
    const bool priced = cost == eFlowCostAll || (kind == eFlowAssignment ? cost == eFlowCostAssignment
                                                                         : cost == eFlowCostBOC);
    const int slot = Graph().SlotOf(id);
    if (!priced || slot == CFlowGraph::kNoSlot) {
        first = last = 0;
        return;
    }
    first = Graph().OutBegin(kind, slot);
    last = Graph().OutEnd(kind, slot);
}

int CCostFlowAlgorithm::IndexOf(EFlowKind kind, const CAllocation& flow)
{
    // The flow PriceNextOutgoing is pricing already knows its position, so the graph is not
    // searched by key.
    if (&flow == m_pVisiting)
        return m_nVisiting;
    return Graph().Find(kind, flow.Key());
}

void CCostFlowAlgorithm::PrefetchRow(int slot) const
{
    // The flows asked for early of an account that the walk reaches next: enough to cover an
    // ordinary row.
    constexpr int kNextAhead = 16;
    // Only an account with a slot has a row to ask for; at most the first 16 assignments of the
    // row are prefetched.
    if (slot == CFlowGraph::kNoSlot)
        return;
    const CFlowGraph& graph = *m_pGraph;
    Prefetch(graph.Account(slot));
    for (int j = graph.OutBegin(eFlowAssignment, slot),
             end = std::min(graph.OutEnd(eFlowAssignment, slot), j + kNextAhead);
         j < end; ++j)
        Prefetch(static_cast<const CAssignment*>(graph.At(eFlowAssignment, j).flow));
}

// Dry run of the walk that records, flow by flow in the order the real walk prices them, which
// destination slot the walk goes on to and whether that flow finishes it; it works on a copy of
// the gate and on per-slot copies of the pending counts so the real state stays untouched.
void CCostFlowAlgorithm::ScheduleWalk()
{
    const CFlowGraph& graph = *m_pGraph;
    CWalkSchedule& schedule = graph.Schedule();
    std::vector<CWalkSchedule::Slot>& slots = schedule.Reset(static_cast<size_t>(graph.Slots()));
    const E_FLOW_COST cost = m_model.m_eFlowCost;
    // Indexed by flow kind, as are the slot's begin and end, with the same pricing rule as
    // OutgoingRow.
    const bool priced[2] = {cost == eFlowCostAll || cost == eFlowCostAssignment,
                            cost == eFlowCostAll || cost == eFlowCostBOC};
    std::unordered_map<int, int> borrowed;
    for (int slot = 0; slot < graph.Slots(); ++slot) {
        CWalkSchedule::Slot& state = slots[static_cast<size_t>(slot)];
        state.handle = graph.CycleHandle(slot);
        state.pending = m_oPendingFlows.Count(slot);
        state.account = graph.Account(slot) != nullptr;
        for (const EFlowKind kind : {eFlowAssignment, eFlowIBOC}) {
            state.begin[kind] = priced[kind] ? graph.OutBegin(kind, slot) : 0;
            state.end[kind] = priced[kind] ? graph.OutEnd(kind, slot) : 0;
        }
        // An account whose id differs from its slot's id, such as the account -1 inserted for a
        // missing id, is walked by the slot of its own id.
        if (state.account && !m_vecArrivals[static_cast<size_t>(slot)].own)
            borrowed.emplace(slot, graph.SlotOf(graph.Account(slot)->Id()));
    }
    // The walk takes an account by its own id: the account -1 that a missing id got, by the
    // slot of -1 (its readiness and its rows).
    const auto walked = [&borrowed](int slot) {
        if (borrowed.empty())
            return slot;
        const auto it = borrowed.find(slot);
        return it == borrowed.end() ? slot : it->second;
    };
    // A copy, so the arrivals the dry run makes leave the gate as OnCalculate needs it.
    CCycleGate gate = m_oCycleGate;
    // A frame is either a row (slot, kind and position up to end) or, when cycle is set, the walk
    // over a solved cycle's members.
    struct Frame {
        int slot;                          // a row: the account's slot, else kNoSlot
        EFlowKind kind;
        int position;
        int end;
        const CycleSet* cycle;             // the members of a solved cycle
        CycleSet::const_iterator member;
    };
    std::vector<Frame> frames;
    // Flows this many places on in a row: their destination's state is asked for early, and when
    // the flow is the last the destination waits for, the start of its row.
    constexpr int kAhead = 8;
    constexpr int kRowAhead = 3;
    const auto row = [&](int slot, EFlowKind kind) {
        const CWalkSchedule::Slot& state = slots[static_cast<size_t>(slot)];
        const int begin = state.begin[kind];
        const int end = state.end[kind];
        for (int i = begin; i < end && i < begin + kAhead; ++i)
            __builtin_prefetch(&slots[static_cast<size_t>(graph.At(kind, i).destination)]);
        // Pushing may move the vector, so no Frame reference held by a caller stays valid past
        // this.
        frames.push_back(Frame{slot, kind, begin, end, nullptr, {}});
    };
    // What the walk does with an account it tries to finish; true when it finishes it.
    const auto tryAccount = [&](int at) {
        // Mirrors TryFinishAccount: not ready while flows into the slot are pending, a waiting
        // cycle member is held back, the last arrival pushes the member frame and does not finish,
        // and otherwise the account's assignment row is pushed and true returned.
        const int slot = walked(at);
        if (slot == CFlowGraph::kNoSlot || slots[static_cast<size_t>(slot)].pending != 0)
            return false;
        const long handle = slots[static_cast<size_t>(slot)].handle;
        if (handle != -1) {
            const CCycleGate::EArrival arrival = gate.Arrive(handle, graph.IdOf(slot));
            if (arrival == CCycleGate::eWait)
                return false;
            if (arrival == CCycleGate::eOpen) {
                const auto cycle = m_model.m_mapCycles.find(handle);
                if (cycle != m_model.m_mapCycles.end())
                    frames.push_back(Frame{CFlowGraph::kNoSlot, eFlowAssignment, 0, 0,
                                           &cycle->second, cycle->second.begin()});
                // Even with the handle missing from the model's cycles, the opening member does
                // not finish here.
                return false;
            }
        }
        row(slot, eFlowAssignment);
        return true;
    };
    for (const int start : m_vecStartingSlots) {
        const long id = graph.IdOf(start);
        const long handle = slots[static_cast<size_t>(start)].handle;
        // The same skip as FCalculateReadyCostFlowAccount, so the dry run starts exactly where the
        // real walk does.
        if (handle != -1 && !gate.Waiting(handle, id))
            continue;
        tryAccount(start);
        while (!frames.empty()) {
            Frame& frame = frames.back();
            if (frame.cycle != nullptr) {
                if (frame.member == frame.cycle->end()) {
                    frames.pop_back();
                    continue;
                }
                // The iterator moves on before tryAccount, since a push there can invalidate the
                // frame reference.
                const long member = *frame.member++;
                tryAccount(graph.SlotOf(member));
                continue;
            }
            // A finished assignment row is followed by the same slot's internal cost element row;
            // a finished second row ends the account.
            if (frame.position >= frame.end) {
                const int slot = frame.slot;
                const bool ibocs = frame.kind == eFlowIBOC;
                frames.pop_back();
                if (!ibocs)
                    row(slot, eFlowIBOC);
                continue;
            }
            const EFlowKind kind = frame.kind;
            // Position moves on before any push can invalidate the frame reference.
            const int index = frame.position++;
            if (index + kAhead < frame.end)
                __builtin_prefetch(&slots[static_cast<size_t>(graph.At(kind, index + kAhead).destination)]);
            if (index + kRowAhead < frame.end) {
                const CWalkSchedule::Slot& next =
                    slots[static_cast<size_t>(graph.At(kind, index + kRowAhead).destination)];
                if (next.pending == 1 && next.begin[eFlowAssignment] < next.end[eFlowAssignment])
                    __builtin_prefetch(&graph.At(eFlowAssignment, next.begin[eFlowAssignment]));
            }
            const CFlowGraph::Flow& flow = graph.At(kind, index);
            CWalkSchedule::Slot& destination = slots[static_cast<size_t>(flow.destination)];
            const long source = slots[static_cast<size_t>(frame.slot)].handle;
            // The walk goes on only to a destination with an account and not across a flow within
            // one cycle (equal handles other than -1); such flows are still recorded, with no
            // destination.
            const bool goesOn = destination.account && (source == -1 || source != destination.handle);
            CWalkSchedule::Entry& entry =
                schedule.Add(flow.flow, goesOn ? flow.destination : CFlowGraph::kNoSlot);
            if (!goesOn)
                continue;
            // One fewer flow into the destination is pending; when this was the last, tryAccount
            // may finish it and record that on the entry.
            --destination.pending;
            entry.finishes = tryAccount(flow.destination);
        }
    }
}

void CCostFlowAlgorithm::PrefetchScheduled(const CAllocation* flow)
{
    // Far ahead: the flow and what the walk reads of its destination while it waits for flows;
    // nearer: the account the walk finishes.
    constexpr int kFar = 16;
    constexpr int kNear = 6;
    CWalkSchedule& schedule = m_pGraph->Schedule();
    // The flow's place in the schedule; a negative place means nothing is prefetched.
    const int at = schedule.Take(flow);
    if (at < 0)
        return;
    const CFlowGraph& graph = *m_pGraph;
    // Sixteen entries on: the flow itself and, when the walk goes on there, its destination's slot
    // and arrivals.
    if (const CWalkSchedule::Entry* far = schedule.Get(at + kFar)) {
        Prefetch(static_cast<const CAssignment*>(far->flow));
        if (far->account != CFlowGraph::kNoSlot) {
            graph.PrefetchSlot(far->account);
            __builtin_prefetch(&m_vecArrivals[static_cast<size_t>(far->account)]);
        }
    }
    // Six entries on, only when that flow finishes an account, is the account itself asked for.
    if (const CWalkSchedule::Entry* near = schedule.Get(at + kNear))
        if (near->finishes)
            Prefetch(graph.Account(near->account));
}

int CCostFlowAlgorithm::PricedDestinationSlot(const CAccount& account) const
{
    // An account of its own slot is the one the slot held as the pass started.
    const int slot = m_nPricedDestination;
    if (!Holds(slot) || !m_vecArrivals[static_cast<size_t>(slot)].own ||
        m_vecArrivals[static_cast<size_t>(slot)].account != &account)
        return CFlowGraph::kNoSlot;
    return slot;
}

void CCostFlowAlgorithm::Receive(CAccount& target, int slot, ESOURCE_DIM measure, double cost)
{
    // A slot not held for this account (out of range, already released, or another account) gets
    // the cost added to the account at once.
    if (!Holds(slot) || !m_vecArrivals[static_cast<size_t>(slot)].held ||
        m_vecArrivals[static_cast<size_t>(slot)].account != &target) {
        target.AddMeasure(measure, cost);
        return;
    }
    // A null or zero cost leaves the held sum as it is.
    if (IsNullOrZero(cost))
        return;
    // The held sums start at the account's primary costs; for example primary assigned 100 with 30
    // and 20 received gives 150 on Release.
    Arrivals& arrivals = m_vecArrivals[static_cast<size_t>(slot)];
    (measure == eSrcAssigned ? arrivals.assigned : arrivals.boc) += cost;
}

bool CCostFlowAlgorithm::Holds(int slot) const
{
    // False before a graph is set and for any negative or out-of-range slot.
    return m_pGraph != nullptr && slot >= 0 && static_cast<size_t>(slot) < m_vecArrivals.size();
}

void CCostFlowAlgorithm::Release(int slot)
{
    if (!Holds(slot))
        return;
    Arrivals& arrivals = m_vecArrivals[static_cast<size_t>(slot)];
    // Each slot is written back once; after that Receive adds straight to the account.
    if (!arrivals.held)
        return;
    CAccount& account = *arrivals.account;
    account.SetMeasure(eSrcAssigned, arrivals.assigned);
    account.SetMeasure(eSrcBOC, arrivals.boc);
    arrivals.held = false;
}

void CCostFlowAlgorithm::ReleaseAll()
{
    for (size_t slot = 0; slot < m_vecArrivals.size(); ++slot)
        Release(static_cast<int>(slot));
}

bool CCostFlowAlgorithm::NonCyclicDependanciesExist(long id) const
{
    // False before a graph is set.
    return m_pGraph != nullptr && m_oPendingFlows.Any(m_pGraph->SlotOf(id));
}

// ---- phases --------------------------------------------------------------------------------------------

void CCostFlowAlgorithm::OnInitialize()
{
    const CBenchmark scope(std::string("Count elements"));
    const auto count = [](long n) { return static_cast<unsigned long>(n); };
    // Each estimate is cast to unsigned, so a negative estimate wraps to a very large count.
    const unsigned long accounts = count(m_loader.EstimateNumberOfAccounts());
    const unsigned long units = count(m_loader.EstimateNumberOfExternalUnits());
    const unsigned long ibocs = count(m_loader.EstimateNumberOfIBOCs());
    const unsigned long assignments = count(m_loader.EstimateNumberOfAssignments());
    const unsigned long xbocs = count(m_loader.EstimateNumberOfXBOCs());
    const unsigned long entered = count(m_loader.EstimateNumberOfEnteredCEs());
    // The step targets add up phase by phase; with 10 accounts, 2 units, 3 internal and 4 external
    // cost elements, 5 assignments and 1 entered element: loaded 25, calculated 25 + 12 = 37,
    // saved 37 + 22 = 59.
    m_oStepTargets[eAlgoPhaseLoaded] = accounts + units + ibocs + assignments + xbocs + entered;
    m_oStepTargets[eAlgoPhaseCalculated] = m_oStepTargets[eAlgoPhaseLoaded] + accounts + units;
    m_oStepTargets[eAlgoPhaseSaved] =
        m_oStepTargets[eAlgoPhaseCalculated] + accounts + ibocs + assignments + xbocs;
    m_model.m_nProgressTotal = static_cast<long>(m_oStepTargets[eAlgoPhaseSaved]);
}

void CCostFlowAlgorithm::OnPreCalculate()
{
    {
        const CBenchmark scope(std::string("Build non-cyclic dependant list"));
        // Clearing the pointer has Graph prepare the model's flow graph afresh for this pass.
        m_pGraph = nullptr;
        // One Arrivals per slot before the pending flows are counted by destination into them.
        m_vecArrivals.assign(static_cast<size_t>(Graph().Slots()), Arrivals());
        m_oPendingFlows.Build(Graph(), CPendingFlows::eByDestination, m_vecArrivals,
                              &Arrivals::pending);
    }
    {
        const CBenchmark scope(std::string("Build cyclic dependant list"));
        m_oCycleGate.Reset(m_model.m_mapCycles);
    }
    {
        const CBenchmark scope(std::string("Create list of starting accounts"));
        // The accounts in ascending id: the slots that hold one.
        const CFlowGraph& graph = Graph();
        for (int slot = 0; slot < graph.Slots(); ++slot) {
            // A starting account is a slot with an account and no pending incoming flows; slots
            // run in ascending id, so the set is appended at its end.
            if (graph.Account(slot) == nullptr || m_oPendingFlows.Any(slot))
                continue;
            m_setStartingAccounts.insert(m_setStartingAccounts.end(), graph.IdOf(slot));
            m_vecStartingSlots.push_back(slot);
        }
    }
    // The measures the flows add to, by slot (see Receive).
    const CFlowGraph& graph = Graph();
    for (int slot = 0; slot < graph.Slots(); ++slot) {
        CAccount* account = graph.Account(slot);
        Arrivals& arrivals = m_vecArrivals[static_cast<size_t>(slot)];
        arrivals.account = account;
        // Only an account carrying its slot's own id is held; the pending counts are left as Build
        // set them.
        if (account != nullptr && account->Id() == graph.IdOf(slot)) {
            arrivals.assigned = account->PrimaryCost(eSrcAssigned);
            arrivals.boc = account->PrimaryCost(eSrcBOC);
            arrivals.own = true;
            arrivals.held = true;
        }
    }
    // Last, since the dry run reads the pending counts, the gate, the starting slots and which
    // slots hold their own account.
    ScheduleWalk();
}

void CCostFlowAlgorithm::OnCalculate()
{
    // Every account gets what it received, also an account that never got ready and when the
    // pass stops early.
    struct ReleaseAtEnd {
        // The destructor writes back every held sum on any exit from OnCalculate, also by an
        // exception.
        CCostFlowAlgorithm& pass;
        ~ReleaseAtEnd() { pass.ReleaseAll(); }
    } release{*this};
    {
        const CBenchmark scope(std::string("Flow costs from External Units to Accounts"));
        // External units go first, so their external cost elements reach the accounts before any
        // account is walked.
        VisitEachMap(m_model.m_mapExtUnits.begin(), m_model.m_mapExtUnits.end(), *this);
    }
    const CBenchmark scope(std::string("Flow Module Costs"), false);
    g_log.printf("%s%i accounts, %i allocations, %i cycles, %i starting accounts\n",
                 g_log.IndentStr(), static_cast<int>(m_model.m_mapAccounts.size()),
                 static_cast<int>(m_model.m_mapAssignments.size() + m_model.m_mapIBOCs.size()),
                 static_cast<int>(m_model.m_mapCycles.size()),
                 static_cast<int>(m_setStartingAccounts.size()));
    // Each walk starts at a starting account; the flows out of the ones a few places on are
    // asked for early.
    constexpr size_t kStartsAhead = 4;
    // One visitor for all starts; it uses the real gate, which TryFinishAccount updates as the
    // walk goes.
    const FCalculateReadyCostFlowAccount visit(m_model, *this, m_oCycleGate);
    for (size_t i = 0; i < m_vecStartingSlots.size(); ++i) {
        if (i + kStartsAhead < m_vecStartingSlots.size())
            PrefetchRow(m_vecStartingSlots[i + kStartsAhead]);
        // The slot's account is the one the map holds under its id.
        const int slot = m_vecStartingSlots[i];
        visit(Graph().IdOf(slot), Graph().Account(slot));
    }
}

void CCostFlowAlgorithm::OnPostCalculate()
{
    // The account properties and flow cost parts this pass computed are marked loaded, and
    // progress is set to the calculated-phase target from OnInitialize.
    const CLoader::PropertyList accounts{
        ePropEnteredCost,   ePropPrimaryAssignedCost, ePropCECost,       ePropRecipRcvdAsgn,
        ePropRecipRcvdCE,   ePropRecipGivenAsgn,      ePropRecipGivenCE, ePropIdleCost};
    const CLoader::PropertyList flows{ePropCostFixed, ePropCostVariable};
    CModelState& state = m_model.m_oState;
    state.SetAccountsLoaded(accounts, true);
    state.SetAssignmentsLoaded(flows, true);
    state.SetIBOCLoaded(flows, true);
    state.SetXBOCLoaded(flows, true);
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseCalculated]));
}

// ---- external units ------------------------------------------------------------------------------------

void CCostFlowAlgorithm::VisitExternalUnit(CExternalUnit& unit)
{
    const long id = unit.Id();
    const CReportContext& report = m_model.m_oContext.m_oReportContext;
    // The unit's external cost elements: its row of the graph, in the map's order.
    const int slot = Graph().SlotOf(id);
    const int first = slot == CFlowGraph::kNoSlot ? 0 : Graph().OutBegin(eFlowXBOC, slot);
    const int last = slot == CFlowGraph::kNoSlot ? 0 : Graph().OutEnd(eFlowXBOC, slot);
    // A unit with no external cost elements is only reported on the final pass and does not count
    // towards progress.
    if (first == last) {
        if (FinalPass())
            report.NotUsedExternalUnit(id);
        return;
    }
    if (FinalPass() && std::fabs(unit.UnitCost()) < kTolerance)
        report.ZeroCostExternalUnit(id);
    // A unit disabled in the sequence drives nothing, though its elements' allocated costs still
    // add up.
    const double cost = m_model.m_setSeqDisabled.count(id) != 0 ? 0.0 : unit.UnitCost();
    const double tdq = unit.TDQ(m_model);
    // For example TDQ 50 at unit cost 2 drives 100; elements allocating 30 and a null give 30, so
    // the assigned cost is 130.
    const double driven = tdq == kNullMeasure ? 0.0 : tdq * cost;
    double allocated = 0.0;
    for (int i = first; i < last; ++i)
        AddNonNull(allocated, Graph().At(eFlowXBOC, i).flow->AllocatedCost(m_model));
    unit.AssignedCost(driven + allocated);
    unit.AllocatedCostOut(allocated);
    for (int i = first; i < last; ++i)
        static_cast<CXBOC*>(Graph().At(eFlowXBOC, i).flow)->Accept(*this);
    m_model.Heartbeat(++m_nFinished);
}

void CCostFlowAlgorithm::VisitXBOC(CXBOC& flow)
{
    if (FinalPass() && std::fabs(flow.GetDriverQuantityCalculated()) < kTolerance)
        m_model.m_oContext.m_oReportContext.ZeroQtyXBOC(flow.SrcId(), flow.DestId());
    const auto unit = m_model.m_mapExtUnits.find(flow.SrcId());
    // A unit that is missing or disabled in the sequence prices its element at nothing.
    if (unit == m_model.m_mapExtUnits.end() || m_model.m_setSeqDisabled.count(flow.SrcId()) != 0) {
        SetZeroCost(m_model, flow);
    } else {
        const double rate = unit->second.UnitCost();
        flow.SetCalculatedCosts(m_model, CostAtRate(flow, rate), rate, eIdleFlowRemove);
    }
    // The destination gets the element's total cost as BOC, through its slot when held.
    if (CAccount* destination = m_model.FindAccount(flow.DestId()))
        Receive(*destination, Graph().SlotOf(flow.DestId()), eSrcBOC,
                static_cast<double>(flow.TotalCost(m_model)));
}

// ---- the walk ------------------------------------------------------------------------------------------

void CCostFlowAlgorithm::VisitAccount(CAccount& account)
{
    // A visit during a walk only queues the account, so target.Accept at the end of VisitFlow adds
    // steps instead of recursing.
    if (m_oWalk.Walking()) {
        m_oWalk.Request(account);
        return;
    }
    m_oWalk.Run(WalkStep(WalkStep::eTryAccount, &account),
                [this] { TakeStep(); });
}

void CCostFlowAlgorithm::TakeStep()
{
    // Takes one step of the walk; the stack's top decides what is done next.
    WalkStep& step = m_oWalk.Top();
    switch (step.kind) {
    case WalkStep::eTryAccount: {
        // Account and known slot are copied before Pop ends the step.
        CAccount& next = *step.account;
        const int known = step.known;
        m_oWalk.Pop();
        if (TryFinishAccount(next, known)) {
            WalkStep outgoing(WalkStep::eOutgoing, &next);
            OutgoingRow(eFlowAssignment, next.Id(), outgoing.position, outgoing.end);
            m_oWalk.Push(std::move(outgoing));
        }
        // The queued visits go above the outgoing step, so they are taken before its row goes on.
        PushRequestedVisits();
        break;
    }
    case WalkStep::eOutgoing:
        if (PriceNextOutgoing(step)) {
            PushRequestedVisits();
        } else {
            m_oWalk.Pop();
            // One heartbeat per account whose rows are done.
            m_model.Heartbeat(++m_nFinished);
        }
        break;
    case WalkStep::eCycleMembers:
        if (step.member == step.cycle->end()) {
            // Each member is visited through its id, one per step; popping destroys the step and
            // the engine with it.
            m_oWalk.Pop();   // releases the engine
            break;
        }
        VisitEachId(step.member, std::next(step.member));
        ++step.member;
        PushRequestedVisits();
        break;
    }
}

void CCostFlowAlgorithm::PushRequestedVisits()
{
    m_oWalk.PushRequested([this](CAccount& account) {
        WalkStep step(WalkStep::eTryAccount, &account);
        // The slot of the flow just priced lets TryFinishAccount skip the search by id.
        step.known = PricedDestinationSlot(account);
        return step;
    });
}

bool CCostFlowAlgorithm::PriceNextOutgoing(WalkStep& step)
{
    // Assignments first; only once their row ends is the internal cost element row fetched, once,
    // in the same step.
    if (!step.ibocs) {
        if (step.position < step.end) {
            // Position and flow are set before Accept, so VisitFlow and IndexOf use the graph
            // entry instead of looking it up.
            m_nVisiting = step.position++;
            auto* flow = static_cast<CAssignment*>(Graph().At(eFlowAssignment, m_nVisiting).flow);
            PrefetchScheduled(flow);
            m_pVisiting = flow;
            flow->Accept(*this);
            return true;
        }
        step.ibocs = true;
        OutgoingRow(eFlowIBOC, step.account->Id(), step.position, step.end);
    }
    if (step.position >= step.end)
        return false;
    m_nVisiting = step.position++;
    auto* flow = static_cast<CIBOC*>(Graph().At(eFlowIBOC, m_nVisiting).flow);
    PrefetchScheduled(flow);
    m_pVisiting = flow;
    flow->Accept(*this);
    return true;
}

bool CCostFlowAlgorithm::TryFinishAccount(CAccount& account, int known)
{
    // A known slot is the slot of the account's id.
    if (known != CFlowGraph::kNoSlot && m_oPendingFlows.Any(known))
        return false;
    const long id = account.Id();
    if (known == CFlowGraph::kNoSlot && NonCyclicDependanciesExist(id))
        return false;
    // Ready: the account takes what it received (held only for the account its slot had as the
    // pass started).
    const int own = known != CFlowGraph::kNoSlot ? known : Graph().SlotOf(id);
    // The held sums are written back before the cycle gate, so a cycle is solved with its members'
    // received costs.
    if (Holds(own) && m_vecArrivals[static_cast<size_t>(own)].account == &account)
        Release(own);

    // The cycle gate: a member waits until every member is ready; the last one has the cycle
    // solved and every member finished, in ascending id. The engine lives until the members'
    // walks are done.
    const long handle = CycleHandle(id);
    if (handle != -1) {
        const CCycleGate::EArrival arrival = m_oCycleGate.Arrive(handle, id);
        if (arrival == CCycleGate::eWait)
            return false;
        if (arrival == CCycleGate::eOpen) {
            const auto cycle = m_model.m_mapCycles.find(handle);
            if (cycle != m_model.m_mapCycles.end()) {
                WalkStep members(WalkStep::eCycleMembers);
                members.engine = std::make_unique<CReciprocalEngine>(m_model, cycle->second);
                members.engine->CalculateCostFlow();
                members.cycle = &cycle->second;
                members.member = cycle->second.begin();
                m_oWalk.Push(std::move(members));
            }
            // The opening member does not finish here; the members step visits each member again.
            return false;
        }
    }

    const int slot = Graph().SlotOf(id);
    const auto any = [&](EFlowKind kind) {
        return slot != CFlowGraph::kNoSlot && Graph().OutBegin(kind, slot) < Graph().OutEnd(kind, slot);
    };
    const bool assignments = any(eFlowAssignment);
    const bool ibocs = any(eFlowIBOC);
    if (FinalPass())
        CheckAccount(account, assignments, ibocs);

    // The allocated costs are computed afresh from the flows and kept.
    account.ResetFlagsIn();
    account.ResetFlagsOut();
    account.AllocatedCostIn(m_model);
    const double out = account.AllocatedCostOut(m_model);

    if (FinalPass() && (assignments || ibocs) &&
        std::fabs(DoubleNull2Zero(account.AssignedCost(m_model))) > kTolerance) {
        const CReportContext& report = m_model.m_oContext.m_oReportContext;
        // For example TDQ 100 and driven quantity 120 give a gap of -20: over 100 percent for a
        // percentage driver, overdriven otherwise.
        const double gap = account.TDQ(m_model) - account.DrivenQuantity(m_model);
        if (account.DriverType() == eDriverPercentage) {
            if (gap < -kTolerance)
                report.Over100Percent(id);
            else if (gap > kTolerance)
                report.Under100Percent(id);
        } else if (gap < -kTolerance ||
                   (out != kNullMeasure && out != 0.0 &&
                    out > account.TotalCost(eFlowCostAll) + kTolerance)) {
            report.AccountOverdriven(id);
        }
    }
    return true;
}

void CCostFlowAlgorithm::CheckAccount(const CAccount& account, bool hasAssignments,
                                      bool hasIBOCs)
{
    const long id = account.Id();
    const CReportContext& report = m_model.m_oContext.m_oReportContext;
    const double userTDQ = account.UserTDQ();
    // A null user TDQ is not reported; one within the tolerance of 0 counts as zero, not negative.
    if (userTDQ != kNullMeasure) {
        if (std::fabs(userTDQ) <= kTolerance)
            report.AccountWithZeroUserTDQ(id);
        else if (userTDQ < 0.0)
            report.AccountWithNegUserTDQ(id);
    }
    if (std::fabs(account.UserOutput()) <= kTolerance)
        report.AccountWithZeroUserOutputQty(id);

    // An assignment and an internal cost element on one key are twins in the graph.
    const int slot = Graph().SlotOf(id);
    bool both = false;
    // The scan stops at the first outgoing assignment that has a twin.
    if (slot != CFlowGraph::kNoSlot)
        for (int i = Graph().OutBegin(eFlowAssignment, slot), end = Graph().OutEnd(eFlowAssignment, slot);
             i < end && !both; ++i)
            both = Graph().At(eFlowAssignment, i).twin >= 0;
    if (both)
        report.MultipleMethods(id);

    // An account with no outgoing flows is unused unless it is a cost object; with flows it needs
    // a known driver.
    if (!hasAssignments && !hasIBOCs) {
        if (account.ModuleId() != eModuleCostObject)
            report.NotUsedAccount(id);
    } else if (account.DriverType() == eDriverUnknown) {
        report.AccountWithNoDriver(id);
    }
    if (std::fabs(account.TotalCost(eFlowCostAll)) <= kTolerance)
        report.ZeroCostAccount(id);
}

// ---- flows between accounts ------------------------------------------------------------------------------

void CCostFlowAlgorithm::VisitAssignment(CAssignment& flow)
{
    VisitFlow(flow, true);
}

void CCostFlowAlgorithm::VisitIBOC(CIBOC& flow)
{
    VisitFlow(flow, false);
}

void CCostFlowAlgorithm::VisitFlow(CAllocation& flow, bool assignment)
{
    const EFlowKind kind = assignment ? eFlowAssignment : eFlowIBOC;
    // The slots of the flow's ends: those of the flow being priced, or found by id.
    const CFlowGraph::Flow* visiting = &flow == m_pVisiting ? &Graph().At(kind, m_nVisiting) : nullptr;
    // The account the destination's slot held as the pass started is its account still.
    CAccount* destination = visiting != nullptr && Holds(visiting->destination)
                                ? m_vecArrivals[static_cast<size_t>(visiting->destination)].account
                                : nullptr;
    if (destination == nullptr)
        destination = visiting != nullptr && Graph().Account(visiting->destination) != nullptr
                          ? Graph().Account(visiting->destination)
                          : m_model.FindAccount(flow.DestId());
    if (destination == nullptr)
        return;
    CAccount& target = *destination;
    CAccount& source = visiting != nullptr ? GraphAccountAtSlot(m_model, Graph(), visiting->source)
                                           : AccountAt(flow.SrcId());
    const CReportContext& report = m_model.m_oContext.m_oReportContext;

    // The zero test.
    const double quantity = flow.GetDriverQuantityCalculated();
    bool zero = false;
    if (assignment) {
        const double idle = flow.AssignedIdleQty(m_model);
        // A quantity near 0 with a null idle quantity is not zero and is priced as usual.
        if (InEqnErrorBand(quantity)) {
            zero = true;
        } else if (std::fabs(quantity) < kTolerance && idle != kNullMeasure &&
                   std::fabs(idle) < kTolerance) {
            if (FinalPass())
                report.ZeroQtyAssignment(flow.SrcId(), flow.DestId());
            zero = true;
        }
    } else if (std::fabs(quantity) < kTolerance) {
        if (FinalPass())
            report.ZeroQtyIBOC(flow.SrcId(), flow.DestId());
        zero = true;
    }

    // Pricing at the source's driver rate.
    if (zero || m_model.m_setSeqDisabled.count(flow.SrcId()) != 0) {
        SetZeroCost(m_model, flow);
    } else {
        const double tdq = source.TDQ(m_model);
        // An encoded equation error in an internal cost element's source TDQ gives the rate 0
        // as it does for an assignment: dividing by it would price the flow near 1e129.
        const bool noRate = assignment ? std::fabs(tdq) <= kErrorBandTop
                                       : tdq == 0.0 || InEqnErrorBand(tdq);
        const double rate = noRate ? 0.0 : source.DrivableCost(m_model) / tdq;
        flow.SetCalculatedCosts(m_model, CostAtRate(flow, rate), rate, eIdleFlowSet);
    }

    const bool inCycle = visiting != nullptr ? Graph().InCycle(visiting->source, visiting->destination)
                                             : Graph().InCycle(flow.Key());
    // A flow within a cycle neither adds to its destination nor counts down its pending flows
    // here, matching the dry run, which does not go on across such a flow.
    const CycleSet* cycle = inCycle ? m_model.FindCycle(flow.Key()) : nullptr;
    if (cycle != nullptr) {
        // A cycle of one account whose only flow goes to itself passes its whole primary cost.
        if (cycle->size() == 1 && source.NumDest(m_model) == 1 &&
            !source.HasOutgoingAllocationNonCyclic(m_model))
            flow.SetCalculatedCosts(m_model, FixVarValue(source.PrimaryCost(eSrcAll), 0.0), 0.0,
                                    eIdleFlowRemove);
        return;
    }
    if (visiting != nullptr)
        m_nPricedDestination = visiting->destination;
    // A zero flow adds nothing but still counts as taken below.
    if (!zero)
        Receive(target,
                visiting != nullptr ? visiting->destination : Graph().SlotOf(flow.DestId()),
                assignment ? eSrcAssigned : eSrcBOC, static_cast<double>(flow.TotalCost(m_model)));
    // Without a graph entry the destination slot is not passed, only the flow's index.
    m_oPendingFlows.Take(kind, IndexOf(kind, flow),
                         visiting != nullptr ? visiting->destination : CFlowGraph::kNoSlot);
    // During the walk this only queues the destination, which is tried once the queued visits are
    // pushed.
    target.Accept(*this);
}
