/*
 * Finds the cycles of the flow graph as strongly connected components, in the manner of Tarjan's
 * algorithm but on explicit stacks instead of recursion: one search reads the model's assignment
 * and internal cost element maps by account id, the other reads the prepared flow graph by slot. A
 * component with more than one member, or a single member with a flow to itself, is handed to a
 * callback. The detection pass rebuilds every cycle with it, while the clerk patches the cycle
 * sets as single allocations are created or deleted, clearing the item-to-cycle map after each
 * change.
 */
#include "engine/algo/cycle_detection.h"

#include "engine/foundation/log.h"
#include "engine/io/loader.h"

#include <algorithm>
#include <climits>
#include <set>

// ---- the component search --------------------------------------------------------------------------

bool CFindCycles::LookForCycles(long account, FOnCycleFound* callback)
{
    // An account already numbered by an earlier search of this finder is skipped and reports no
    // cycle, even if it lies in one; the clerk relies on this when it searches one finder from
    // several members.
    if (m_mapVisitNumbers.count(account) != 0)
        return false;
    // Visit numbers restart at 1 for every search, so low links compare only among accounts opened
    // in this search.
    m_nCounter = 0;
    m_bFound = false;
    m_pCallback = callback;
    VisitAccount(account);
    return m_bFound;
}

// The new frame's low starts at its own number, and its cursors start at the first assignment and
// internal cost element whose source is the account, since LONG_MIN is below every destination
// key.
void CFindCycles::Open(long account)
{
    ++m_nCounter;
    m_mapVisitNumbers[account] = m_nCounter;
    m_stack.push_back(VisitItem{account, false});
    m_vecWalk.push_back(Frame{account, m_nCounter, m_nCounter, false,
                              m_model.m_mapAssignments.lower_bound(CAllocKey(account, LONG_MIN)),
                              m_model.m_mapIBOCs.lower_bound(CAllocKey(account, LONG_MIN))});
}

// Returns at the first unnumbered destination with the cursor already stepped past it, so that
// when the frame resumes, its scan continues with the following flow. For example, if account 5
// assigns to 7 and to 9 and neither is numbered, the first call returns 7 and leaves the cursor on
// the flow to 9. Destinations that are already numbered only lower the frame's low.
template <class Map>
bool CFindCycles::VisitAllocations(const Map& flows, typename Map::const_iterator& position,
                                   Frame& frame, long& next)
{
    for (; position != flows.end() && position->first.m_nSrcId == frame.account; ++position) {
        const long destination = position->first.m_nDestId;
        const auto visited = m_mapVisitNumbers.find(destination);
        if (visited == m_mapVisitNumbers.end()) {
            ++position;
            next = destination;
            return true;
        }
        if (destination == frame.account)
            m_stack.back().m_bSelfFlow = true;
        frame.low = std::min(frame.low, visited->second);
    }
    return false;
}

// Assignments are scanned before internal cost elements. When a frame has nothing left to descend
// into, it is closed and popped, and its low is passed on to its parent's low. The low of the last
// frame closed, which is the start account's, is returned.
unsigned int CFindCycles::VisitAccount(long account)
{
    const size_t base = m_vecWalk.size();
    Open(account);
    unsigned int low = 0;
    while (m_vecWalk.size() > base) {
        Frame& frame = m_vecWalk.back();
        long next = 0;
        bool descend = !frame.ibocs &&
                       VisitAllocations(m_model.m_mapAssignments, frame.assignment, frame, next);
        if (!descend) {
            // Marks the assignments as done so the frame never rescans them once it moves on to
            // its internal cost elements.
            frame.ibocs = true;
            descend = VisitAllocations(m_model.m_mapIBOCs, frame.iboc, frame, next);
        }
        if (descend) {
            Open(next);
            continue;
        }
        Close(frame);
        low = frame.low;
        m_vecWalk.pop_back();
        if (m_vecWalk.size() > base)
            m_vecWalk.back().low = std::min(m_vecWalk.back().low, low);
    }
    return low;
}

// Only a frame whose low still equals its own number roots a component. Its members are popped
// down to it and marked kClosed, so that later searches skip them.
void CFindCycles::Close(const Frame& frame)
{
    if (frame.low != frame.number)
        return;
    const VisitItem& top = m_stack.back();
    // For example, with the stack holding 3, 8, 5 while closing frame 3, the top 5 differs from 3,
    // so {3, 5, 8} is reported. Frame 4 alone on top without a self flow is popped but not
    // reported.
    const bool report = top.m_nAccount != frame.account || top.m_bSelfFlow;
    if (m_pCallback)
        m_pCallback->m_oComponent.clear();
    for (;;) {
        const long account = m_stack.back().m_nAccount;
        m_stack.pop_back();
        m_mapVisitNumbers[account] = kClosed;
        if (report && m_pCallback)
            m_pCallback->m_oComponent.insert(account);
        if (account == frame.account)
            break;
    }
    if (report) {
        m_bFound = true;
        if (m_pCallback)
            m_pCallback->WhenFound();
    }
}

// ---- the component search over the flow graph -------------------------------------------------------

CFindCyclesInGraph::CFindCyclesInGraph(const CFlowGraph& graph)
    : m_graph(graph), m_vecNumbers(static_cast<size_t>(graph.Slots()), 0)
{
}

void CFindCyclesInGraph::LookForCycles(int slot, FOnCycleFound& callback)
{
    // Slot numbers of 0 mean unvisited, and kNoSlot is ignored.
    if (slot == CFlowGraph::kNoSlot || m_vecNumbers[static_cast<size_t>(slot)] != 0)
        return;
    m_nCounter = 0;
    m_pCallback = &callback;
    Visit(slot);
}

void CFindCyclesInGraph::OpenSlot(int slot)
{
    ++m_nCounter;
    m_vecNumbers[static_cast<size_t>(slot)] = m_nCounter;
    m_vecStack.push_back(Open{slot, false});
    m_vecWalk.push_back(Frame{slot, m_nCounter, m_nCounter, false,
                              m_graph.OutBegin(eFlowAssignment, slot),
                              m_graph.OutEnd(eFlowAssignment, slot)});
}

// Scans the slot's assignment row, then switches once to its internal cost element row. Like
// VisitAllocations, it leaves the position past the destination it returns.
bool CFindCyclesInGraph::Follow(Frame& frame, int& next)
{
    for (;;) {
        const EFlowKind kind = frame.ibocs ? eFlowIBOC : eFlowAssignment;
        for (; frame.position < frame.end; ++frame.position) {
            const int destination = m_graph.At(kind, frame.position).destination;
            const unsigned int number = m_vecNumbers[static_cast<size_t>(destination)];
            if (number == 0) {
                ++frame.position;
                next = destination;
                return true;
            }
            if (destination == frame.slot)
                m_vecStack.back().selfFlow = true;
            frame.low = std::min(frame.low, number);
        }
        if (frame.ibocs)
            return false;
        frame.ibocs = true;
        frame.position = m_graph.OutBegin(eFlowIBOC, frame.slot);
        frame.end = m_graph.OutEnd(eFlowIBOC, frame.slot);
    }
}

void CFindCyclesInGraph::Visit(int slot)
{
    OpenSlot(slot);
    while (!m_vecWalk.empty()) {
        Frame& frame = m_vecWalk.back();
        int next = 0;
        if (Follow(frame, next)) {
            OpenSlot(next);
            continue;
        }
        Close(frame);
        const unsigned int low = frame.low;
        m_vecWalk.pop_back();
        if (!m_vecWalk.empty())
            m_vecWalk.back().low = std::min(m_vecWalk.back().low, low);
    }
}

void CFindCyclesInGraph::Close(const Frame& frame)
{
    if (frame.low != frame.number)
        return;
    const Open& top = m_vecStack.back();
    const bool report = top.slot != frame.slot || top.selfFlow;
    m_pCallback->m_oComponent.clear();
    for (;;) {
        const int slot = m_vecStack.back().slot;
        m_vecStack.pop_back();
        m_vecNumbers[static_cast<size_t>(slot)] = CFindCycles::kClosed;
        if (report)
            m_pCallback->m_oComponent.insert(m_graph.IdOf(slot));
        if (slot == frame.slot)
            break;
    }
    if (report)
        m_pCallback->WhenFound();
}

// ---- callbacks -----------------------------------------------------------------------------------------

void FOnAddCycle::WhenFound()
{
    // Each reported component is stored under the next handle of this callback's counter, so
    // handles ascend in the order components close.
    CModel& model = *m_pModel;
    ++m_nCounter;
    model.m_mapCycles[m_nCounter] = m_oComponent;
    const CReportContext& report = model.m_oContext.m_oReportContext;
    if (m_oComponent.size() > kCycleLimit)
        report.CycleLimitExceeded();
    // A member that assigns nothing onward: none of a reported component does, every member has
    // a flow to a member.
    const auto any = [](const auto&) { return true; };
    for (long member : m_oComponent)
        if (!AnyFlowFrom(model, model.m_mapAssignments, member, any) &&
            !AnyFlowFrom(model, model.m_mapIBOCs, member, any))
            report.CycleToSelf(member);
}

// Ends the whole search by exception at the first component holding the account; components
// without it are ignored.
void FAccountCycle::WhenFound(CycleSet& component)
{
    if (component.count(m_nAccount) == 0)
        return;
    *m_pResult = component;
    throw CTaskComplete();
}

// True only when the search ended by that exception; otherwise the component is left as it was
// passed in.
bool CycleExists(CModel& model, const long account, CycleSet& component)
{
    CFindCycles finder(model);
    FAccountCycle callback(account, &component);
    try {
        finder.LookForCycles(account, &callback);
    } catch (const CTaskComplete&) {
        return true;
    }
    return false;
}

// ---- the detection pass --------------------------------------------------------------------------------

void CCycleDetectionAlgorithm::OnInitialize()
{
    // The progress targets are derived from the loader's estimates. For example, 10 accounts, 20
    // assignments and 5 internal cost elements give a loaded target of 35, a calculated target of
    // 45 and a saved target of 48.
    const CBenchmark scope(std::string("Count elements"));
    const unsigned long accounts = static_cast<unsigned long>(m_loader.EstimateNumberOfAccounts());
    const unsigned long load = accounts +
                               static_cast<unsigned long>(m_loader.EstimateNumberOfAssignments()) +
                               static_cast<unsigned long>(m_loader.EstimateNumberOfIBOCs());
    m_oStepTargets[eAlgoPhaseLoaded] = load;
    m_oStepTargets[eAlgoPhaseCalculated] = load + accounts;
    m_oStepTargets[eAlgoPhaseSaved] = load + accounts + 3;
    m_model.m_nProgressTotal = static_cast<long>(m_oStepTargets[eAlgoPhaseSaved]);
}

void CCycleDetectionAlgorithm::OnCalculate()
{
    // Both maps are cleared before the rebuild, so stale handles and item lookups do not survive;
    // the new handles restart at 1 through onAdd's counter.
    m_model.m_mapCycles.clear();
    m_model.m_mapItemCycle.clear();
    const CFlowGraph& graph = m_model.PrepareFlowGraph();
    CFindCyclesInGraph finder(graph);
    FOnAddCycle onAdd(m_model);
    // The accounts in ascending id: the slots that hold one.
    for (int slot = 0; slot < graph.Slots(); ++slot)
        if (graph.Account(slot) != nullptr)
            finder.LookForCycles(slot, onAdd);
    m_model.Heartbeat(static_cast<long>(m_oStepTargets[eAlgoPhaseCalculated]));
}

// ---- the clerk -----------------------------------------------------------------------------------------

void FOnDiminishedCycle::WhenFound()
{
    // Only a component whose smallest member still belongs to the cycle being diminished is split
    // off under a new handle.
    if (!m_oComponent.empty() && m_pCycle->count(*m_oComponent.begin()) != 0)
        m_pClerk->SplitSet(m_nHandle, m_oComponent);
}

// The counter starts at the largest existing handle, because the map is ordered and rbegin holds
// it, so new handles never reuse one.
CCycleSetClerk::CCycleSetClerk(CModel& model)
    : m_nCounter(model.m_mapCycles.empty() ? 0 : model.m_mapCycles.rbegin()->first),
      m_pModel(&model)
{
}

void CCycleSetClerk::Changed()
{
    m_pModel->m_mapItemCycle.clear();
}

// Changes nothing and returns false when both ends already share a cycle, or when no cycle through
// the source also holds the destination. Otherwise, every handle met among the component's members
// is merged into the smallest one, or a new handle is made if none was met.
bool CCycleSetClerk::OnCreateAllocation(const CAllocKey& key)
{
    CModel& model = *m_pModel;
    const CycleSet* sourceCycle = model.FindCycle(key.m_nSrcId);
    if (sourceCycle != nullptr && sourceCycle->count(key.m_nDestId) != 0)
        return false;
    CycleSet component;
    if (!CycleExists(model, key.m_nSrcId, component) || component.count(key.m_nDestId) == 0)
        return false;
    std::set<long> handles;
    for (long account : component) {
        const long handle = model.FindCycleHandle(account);
        if (handle != -1)
            handles.insert(handle);
    }
    if (handles.empty()) {
        model.m_mapCycles[++m_nCounter] = component;
    } else {
        const long kept = *handles.begin();
        for (auto it = std::next(handles.begin()); it != handles.end(); ++it)
            MergeSets(kept, *it);
        model.m_mapCycles[kept].insert(component.begin(), component.end());
    }
    Changed();
    return true;
}

// Applies only when both ends share a handle, and changes nothing if they still lie in one
// component.
bool CCycleSetClerk::OnDeleteAllocation(const CAllocKey& key)
{
    CModel& model = *m_pModel;
    const long handle = model.FindCycleHandle(key.m_nSrcId);
    if (handle == -1 || handle != model.FindCycleHandle(key.m_nDestId))
        return false;
    CycleSet component;
    CycleExists(model, key.m_nSrcId, component);
    if (component.count(key.m_nDestId) != 0)
        return false;
    CycleSet& remaining = model.m_mapCycles[handle];
    // The source's surviving component moves to a new handle; a source in no component simply
    // leaves the set.
    if (!component.empty())
        SplitSet(handle, component);
    else
        remaining.erase(key.m_nSrcId);
    CFindCycles finder(model);
    FOnDiminishedCycle onDiminished(handle, &remaining, this);
    // Each pass searches from the smallest remaining member. The callback moves any component it
    // finds out of remaining, and a member that lies in no cycle is erased here, so each pass
    // either moves a component out or erases that member.
    while (!remaining.empty()) {
        const long smallest = *remaining.begin();
        finder.LookForCycles(smallest, &onDiminished);
        if (!remaining.empty() && *remaining.begin() == smallest)
            remaining.erase(remaining.begin());
    }
    model.m_mapCycles.erase(handle);
    Changed();
    return true;
}

// The part gets a new handle and is subtracted from the old set.
void CCycleSetClerk::SplitSet(long handle, const CycleSet& part)
{
    CModel& model = *m_pModel;
    model.m_mapCycles[++m_nCounter] = part;
    set_subtract(model.m_mapCycles[handle], part.begin(), part.end(), CycleSet());
    Changed();
}

void CCycleSetClerk::MergeSets(long into, long from)
{
    CModel& model = *m_pModel;
    const auto source = model.m_mapCycles.find(from);
    // A handle that no longer exists is ignored.
    if (source == model.m_mapCycles.end())
        return;
    model.m_mapCycles[into].insert(source->second.begin(), source->second.end());
    model.m_mapCycles.erase(source);
    Changed();
}
