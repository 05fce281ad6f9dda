/*
 * Implements the model's life cycle, its structural flow queries, cycle lookup, the on-demand
 * indexes, dimension-member levelling, equation-error reporting and the removal of inter-module
 * flows. Initialize copies the command context and holds the notifier by pointer. Clear restores
 * the blank context and the model's own notifier, then empties the same container list that
 * empty() tests, through ForEachBoundContainer. Flow questions go through AnyOutgoing and
 * AnyIncoming, which call the model-aware loops of the header: these walk the flow graph while it
 * matches the maps, and otherwise the flow maps or the destination indexes. The item-to-cycle
 * index and the destination indexes are mutable caches, built lazily inside const methods.
 */
#include "engine/model/model.h"

#include "engine/foundation/log.h"
#include "engine/model/key_copy.h"
#include "engine/model/parent_chain.h"
#include "engine/model/visitor.h"

#include <cmath>
#include <iterator>
#include <optional>

// Shared by every CModel in the process; bPropMngrInitialized makes InitPropMngr read it only
// once.
CPropertyManager CModel::m_staticPropMngr;
bool CModel::bPropMngrInitialized = false;

// m_oContext is copied from m_oBaseContext, which the header declares earlier, so it is built
// first. m_pNotify points at the model's own notifier, so notifications have a target before any
// Initialize.
CModel::CModel()
    : m_oBaseContext(CXML(), L"<blank>", nullptr), m_oContext(m_oBaseContext),
      m_pNotify(&m_oNotify)
{
}

CModel::~CModel() = default;

void CModel::Initialize(CCommandContext& context, CNotify& notifier, std::wstring& operation)
{
    // The two-argument form never touches m_strOperation, so the text stored here survives the
    // binding.
    m_strOperation = operation;
    Initialize(context, notifier);
}

void CModel::Initialize(CCommandContext& context, CNotify& notifier)
{
    // Every later read goes to this copy. The notifier is held only by pointer, so the caller's
    // object must outlive the binding until Clear points m_pNotify back at m_oNotify.
    m_oContext = context;
    m_pNotify = &notifier;
    const CModelContext& modelContext = m_oContext.m_oModelContext;
    const CParameterContext& parameters = m_oContext.m_oParameterContext;
    m_nModel = modelContext.Model();
    m_nPeriod = modelContext.Period();
    m_nScenario = modelContext.Scenario();
    m_eFlowCost = parameters.FlowCost();
    m_dDefaultOutputQty = modelContext.DefaultOutputQuantity();
    m_strModelName = modelContext.ModelName();
    m_strOperationId = modelContext.OperationId();
    // The cancel handle gets its (model, period, scenario) before the running status is set.
    m_oCancel.SetMdlPerSc(m_nModel, m_nPeriod, m_nScenario);
    m_oCancel.SetStatus(eCmdStatusRunning);
    // Read afresh for every bound model; a failure leaves the notifier uninitialised.
    m_oPropMngr.Initialize(m_nModel);
    m_nProgressTotal = 0;
    m_nProgressDone = 0;
    m_nProgressPct = 0;
    // Runs last, once the ids and the operation id are in place. The quiet flag comes from the
    // working context's XML record.
    m_pNotify->Initialize(m_nModel, m_nPeriod, m_nScenario, m_strOperationId,
                          parameters.CubeConfigId(), m_oContext.m_oXml.m_nQuiet != 0);
}

void CModel::UnInitialize()
{
    Clear();
}

// Templated on Self so that one list serves both the mutating Clear and the const empty(); a
// container added here is cleared and tested alike.
template <class Self, class F>
void CModel::ForEachBoundContainer(Self& model, F f)
{
    f(model.m_mapAccounts);
    f(model.m_mapAssignments);
    f(model.m_mapBalAdjs);
    f(model.m_mapCenters);
    f(model.m_mapCycles);
    f(model.m_mapDimMembers);
    f(model.m_mapDrivers);
    f(model.m_mapExtUnits);
    f(model.m_mapIBOCs);
    f(model.m_mapResContrib);
    f(model.m_mapXBOCs);
    f(model.m_setAssignmentsByDest);
    f(model.m_setIBOCsByDest);
    f(model.m_setXBOCsByDest);
    f(model.m_vecDimensionIds);
    // Keyed by flows and cycles that are gone: stale entries would answer for the flows and
    // cycles of a refilled model.
    f(model.m_mapFlowWeight);
    f(model.m_mapFlowAllocatedCost);
    f(model.m_mapFlowIdleQtyUE);
    f(model.m_mapFlowAssignedIdleQty);
    f(model.m_mapFlowAssignedIdleCost);
    // Emptied too, so CycleHandleOf rebuilds it from the next model's cycles.
    f(model.m_mapItemCycle);
}

void CModel::Clear()
{
    CBenchmark scope("Model Data CleanUp");
    m_oContext = m_oBaseContext;
    m_pNotify = &m_oNotify;
    // Side tables and the item-to-cycle index go along with the flows, since their keys are flow
    // addresses and item ids of the old content.
    ForEachBoundContainer(*this, [](auto& container) { container.clear(); });
    m_vecStageDefs.clear();
    // The graph's rows hold flow pointers into the maps that were just emptied.
    m_oFlowGraph.Clear();
}

bool CModel::empty() const
{
    bool empty = true;
    ForEachBoundContainer(*this, [&empty](const auto& container) {
        // The && skips the empty() call once a container is found non-empty, but every container
        // is still visited.
        empty = empty && container.empty();
    });
    return empty;
}

void CModel::Accept(CVisitor& visitor)
{
    visitor.VisitModel(*this);
}

void CModel::Heartbeat(const long) const {}

// ---- flow queries ------------------------------------------------------------------------------------

template <class Pred>
bool CModel::AnyOutgoing(long id, bool external, Pred pred) const
{
    // The maps are tried in the order assignments, internal, external, and the first hit ends the
    // search. external=false leaves out XBOCs.
    return AnyFlowFrom(*this, m_mapAssignments, id, pred) || AnyFlowFrom(*this, m_mapIBOCs, id, pred) ||
           (external && AnyFlowFrom(*this, m_mapXBOCs, id, pred));
}

template <class Pred>
bool CModel::AnyIncoming(long id, bool external, Pred pred) const
{
    return AnyKeyInto(*this, m_setAssignmentsByDest, id, pred) || AnyKeyInto(*this, m_setIBOCsByDest, id, pred) ||
           (external && AnyKeyInto(*this, m_setXBOCsByDest, id, pred));
}

template <class Sources>
bool CModel::CrossesModules(const Sources& sources, const CAllocKey& key) const
{
    // The source is looked up in accounts or in external units, as the caller chooses; the
    // destination is always an account. Example: source module 2 and destination module 3 give
    // true; a source the model lacks gives false.
    const auto source = sources.find(key.m_nSrcId);
    const auto destination = m_mapAccounts.find(key.m_nDestId);
    return source != sources.end() && destination != m_mapAccounts.end() &&
           source->second.ModuleId() != destination->second.ModuleId();
}

namespace {

// Takes any argument, so the same predicate serves outgoing map entries and incoming index keys.
constexpr auto kAny = [](const auto&) { return true; };

} // namespace

bool CModel::HasIncomingAllocation(long id) const
{
    return AnyIncoming(id, true, kAny);
}

bool CModel::HasOutgoingAllocation(long id) const
{
    return AnyOutgoing(id, true, kAny);
}

bool CModel::HasIncomingAllocationCyclic(long id) const
{
    // Cyclic queries pass external=false, so external cost flows never count as cyclic here.
    return AnyIncoming(id, false, [&](const CAllocKey& key) { return FindCycle(key) != nullptr; });
}

bool CModel::HasOutgoingAllocationCyclic(long id) const
{
    return AnyOutgoing(id, false,
                       [&](const auto& entry) { return FindCycle(entry.first) != nullptr; });
}

bool CModel::HasIncomingAllocationNonCyclic(long id) const
{
    return AnyIncoming(id, true, [&](const CAllocKey& key) { return FindCycle(key) == nullptr; });
}

bool CModel::HasOutgoingAllocationNonCyclic(long id) const
{
    return AnyOutgoing(id, true,
                       [&](const auto& entry) { return FindCycle(entry.first) == nullptr; });
}

bool CModel::HasOutgoingAllocationNonZeroNonCyclic(long id) const
{
    // A NaN quantity fails the >= test, so it never counts as non-zero.
    return AnyOutgoing(id, true, [&](const auto& entry) {
        return std::fabs(entry.second.GetDrivenQuantity(*this)) >= 1e-8 &&
               FindCycle(entry.first) == nullptr;
    });
}

bool CModel::HasIncomingAllocationInterModular(long id) const
{
    // Assignment and internal flows start at accounts; external flows start at external units, so
    // each kind looks up its source in its own map.
    const auto fromAccount = [&](const CAllocKey& key) {
        return CrossesModules(m_mapAccounts, key);
    };
    const auto fromUnit = [&](const CAllocKey& key) { return CrossesModules(m_mapExtUnits, key); };
    return AnyKeyInto(*this, m_setAssignmentsByDest, id, fromAccount) ||
           AnyKeyInto(*this, m_setIBOCsByDest, id, fromAccount) ||
           AnyKeyInto(*this, m_setXBOCsByDest, id, fromUnit);
}

bool CModel::HasOutgoingAllocationInterModular(long id) const
{
    const auto fromAccount = [&](const auto& entry) {
        return CrossesModules(m_mapAccounts, entry.first);
    };
    const auto fromUnit = [&](const auto& entry) {
        return CrossesModules(m_mapExtUnits, entry.first);
    };
    return AnyFlowFrom(*this, m_mapAssignments, id, fromAccount) ||
           AnyFlowFrom(*this, m_mapIBOCs, id, fromAccount) || AnyFlowFrom(*this, m_mapXBOCs, id, fromUnit);
}

// ---- cycles --------------------------------------------------------------------------------------------

void CModel::BuildItemCycleMap() const
{
    // The first pass counts entries so that the index is reserved once. emplace keeps the first
    // handle met for an item, and m_mapCycles runs in ascending handle, so the lower handle wins.
    size_t items = 0;
    for (const auto& [handle, cycle] : m_mapCycles)
        items += cycle.size();
    m_mapItemCycle.reserve(items);
    for (const auto& [handle, cycle] : m_mapCycles)
        for (long item : cycle)
            m_mapItemCycle.emplace(item, handle);
}

const long* CModel::CycleHandleOf(long id) const
{
    // With no cycles the answer is null, and the index is never built.
    if (m_mapCycles.empty())
        return nullptr;
    // Built once; cycles added later are not reflected until Clear empties the index.
    if (m_mapItemCycle.empty())
        BuildItemCycleMap();
    const auto it = m_mapItemCycle.find(id);
    // Points into the unordered map; a rehash or a clear invalidates it.
    return it == m_mapItemCycle.end() ? nullptr : &it->second;
}

CycleSet* CModel::CycleOf(long handle) const
{
    const auto cycle = m_mapCycles.find(handle);
    // The method is const but hands back a mutable cycle, hence the cast.
    return cycle == m_mapCycles.end() ? nullptr : const_cast<CycleSet*>(&cycle->second);
}

long CModel::FindCycleHandle(long id) const
{
    const long* handle = CycleHandleOf(id);
    return handle ? *handle : -1;
}

CycleSet* CModel::FindCycle(long id) const
{
    const long* handle = CycleHandleOf(id);
    return handle ? CycleOf(*handle) : nullptr;
}

CycleSet* CModel::FindCycle(const CAllocKey& key) const
{
    // Both ends are looked up by handle; only a shared handle needs the cycle itself.
    const long* source = CycleHandleOf(key.m_nSrcId);
    if (source == nullptr)
        return nullptr;
    const long* destination = CycleHandleOf(key.m_nDestId);
    // Example: source handle 4 and destination handle 4 give cycle 4; a destination in cycle 7, or
    // in none, gives null.
    return destination != nullptr && *destination == *source ? CycleOf(*source) : nullptr;
}

CAccount* CModel::FindAccount(long id) const
{
    // While the graph's items match the account map, the slot lookup replaces the tree walk.
    if (m_oFlowGraph.ItemsCurrent(*this)) {
        const int slot = m_oFlowGraph.SlotOf(id);
        return slot == CFlowGraph::kNoSlot ? nullptr : m_oFlowGraph.Account(slot);
    }
    const auto it = m_mapAccounts.find(id);
    return it == m_mapAccounts.end() ? nullptr : const_cast<CAccount*>(&it->second);
}

CFlowGraph& CModel::PrepareFlowGraph()
{
    m_oFlowGraph.Prepare(*this);
    return m_oFlowGraph;
}

// ---- indexes -------------------------------------------------------------------------------------------

template <class Map>
void CModel::BuildIndexByDest(const Map& flows, AllocKeyByDest& index, uint64_t& builtAt)
{
    // The UINT64_MAX start value never equals a change count, so the first call always builds. The
    // size test also catches an index that was emptied from outside.
    if (builtAt == flows.Changes() && index.size() == flows.size())
        return;
    index.clear();
    // Each flow key goes through std::inserter into the destination-ordered set.
    copy_key(flows.begin(), flows.end(), std::inserter(index, index.end()));
    builtAt = flows.Changes();
}

namespace {

// Fills a destination index from the columns of the flow graph when the graph matches the flow
// map and the index does not: slots in ascending id, each column in ascending source, so that
// every key goes in at the end. False when it leaves the index to the map.
template <class Map>
bool FillIndexFromGraph(const CModel& model, const Map& flows, AllocKeyByDest& index,
                        uint64_t& builtAt, EFlowKind kind)
{
    const CFlowGraph* graph = model.CurrentFlowGraph();
    // False both when no graph matches and when the index is already current. In the second case
    // BuildIndexByDest repeats the check and returns.
    if (graph == nullptr || (builtAt == flows.Changes() && index.size() == flows.size()))
        return false;
    index.clear();
    for (int slot = 0; slot < graph->Slots(); ++slot)
        for (int p = graph->InBegin(kind, slot), end = graph->InEnd(kind, slot); p < end; ++p)
            index.emplace_hint(index.end(), graph->InColumn(kind, p).flow->Key());
    builtAt = flows.Changes();
    return true;
}

} // namespace

void CModel::BuildIndexAssignmentsByDest() const
{
    if (!FillIndexFromGraph(*this, m_mapAssignments, m_setAssignmentsByDest,
                            m_nAssignmentsIndexedAt, eFlowAssignment))
        BuildIndexByDest(m_mapAssignments, m_setAssignmentsByDest, m_nAssignmentsIndexedAt);
}

void CModel::BuildIndexIBOCByDest() const
{
    if (!FillIndexFromGraph(*this, m_mapIBOCs, m_setIBOCsByDest, m_nIBOCsIndexedAt, eFlowIBOC))
        BuildIndexByDest(m_mapIBOCs, m_setIBOCsByDest, m_nIBOCsIndexedAt);
}

void CModel::BuildIndexXBOCByDest() const
{
    if (!FillIndexFromGraph(*this, m_mapXBOCs, m_setXBOCsByDest, m_nXBOCsIndexedAt, eFlowXBOC))
        BuildIndexByDest(m_mapXBOCs, m_setXBOCsByDest, m_nXBOCsIndexedAt);
}

void CModel::BuildIndexByDest(EFlowKind kind) const
{
    // A kind outside the three builds nothing.
    switch (kind) {
    case eFlowAssignment:
        BuildIndexAssignmentsByDest();
        break;
    case eFlowIBOC:
        BuildIndexIBOCByDest();
        break;
    case eFlowXBOC:
        BuildIndexXBOCByDest();
        break;
    }
}

template <class Items, class Index>
void CModel::BuildIndexByReference(const Items& items, Index& index)
{
    // Only the sizes are compared: a change that keeps the count leaves the old pointers in place.
    if (index.size() == items.size())
        return;
    index.clear();
    for (const auto& [id, item] : items)
        index.emplace(item.Reference(), &item);   // a clash keeps the lower id
}

void CModel::BuildIndexDimensionByReference()
{
    BuildIndexByReference(m_mapDimensions, m_mapDimensionByRef);
}

void CModel::BuildIndexAttributeByReference()
{
    BuildIndexByReference(m_mapAttributes, m_mapAttributeByRef);
}

// ---- dimension members ---------------------------------------------------------------------------------

void CModel::CalcDimMemberLevels()
{
    // Walks in key order; levels set while climbing from one member are reused for later members.
    for (auto& [key, member] : m_mapDimMembers)
        CalcDimMemberLevels(member);
}

short CModel::CalcDimMemberLevels(CDimMember& member)
{
    if (member.Level() >= 0)
        return member.Level();

    // Climb until a member whose level is known, or a root (member 0, or a member that is its
    // own parent). Members on the walk are marked with -2, so that a chain that comes back to
    // one of them is seen; the member whose parent is on the walk, or whose parent the map does
    // not hold, is taken as a root.
    constexpr short kOnWalk = -2;
    std::vector<CDimMember*> walk{&member};
    member.Level(kOnWalk);
    short above = -1;   // the level above the last member of the walk (-1: it is a root)
    ClimbParents(
        member, m_mapDimMembers,
        [](const CDimMember& current) {
            // Member 0 yields no parent, so the climb ends there.
            return current.Id() == 0 ? std::nullopt : current.ChainParentId();
        },
        [&](CDimMember& parent) {
            // A parent already on the walk closes a loop. above stays -1, so the last member
            // walked becomes a root.
            if (parent.Level() == kOnWalk)
                return false;
            if (parent.Level() >= 0) {
                above = parent.Level();
                return false;
            }
            walk.push_back(&parent);
            parent.Level(kOnWalk);
            return true;
        });
    // Levels are assigned from the top of the walk down. Example: walk [m, p, g] where g's parent
    // has level 2 gives g=3, p=4, m=5; if g is a root, g=0, p=1, m=2. The count stops at SHRT_MAX.
    for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
        if (above < SHRT_MAX)
            ++above;
        (*it)->Level(above);
    }
    return member.Level();
}

// ---- errors and checks ---------------------------------------------------------------------------------

void FLogEqnErrors::operator()(
    const std::pair<const CEqnErrorInstanceKey, CEqnErrorInstanceDetail>& e) const
{
    const CEqnErrorInstanceDetail& detail = e.second;
    // Posts through the working context, so the errors reach the report of the bound command.
    m_model.m_oContext.m_oReportContext.EqnError(detail.value, detail.itemType, detail.itemId,
                                                 detail.secondId);
}

void CModel::ReportConsolidatedErrors()
{
    for_all(m_mapAttrEqnErrors, FLogEqnErrors(*this));
    // Cleared after posting, so a second call posts nothing again.
    m_mapAttrEqnErrors.clear();
}

bool CModel::ValidateStageNames(const EErrorLevel)
{
    return true;
}

// ---- flows ---------------------------------------------------------------------------------------------

void CModel::EraseFlowSideValues(const CAllocation* flow)
{
    // Must run while the flow still lives: once its node is freed, a new flow could take its
    // address and inherit these values.
    m_mapFlowWeight.erase(flow);
    m_mapFlowAllocatedCost.erase(flow);
    m_mapFlowIdleQtyUE.erase(flow);
    m_mapFlowAssignedIdleQty.erase(flow);
    m_mapFlowAssignedIdleCost.erase(flow);
}

template <class Map>
void CModel::RemoveInterModular(Map& flows)
{
    for (auto it = flows.begin(); it != flows.end();) {
        const CAllocKey& key = it->first;
        // The module test reads only the account map. A flow with either end in any cycle stays,
        // even when the two ends lie in different cycles.
        if (CrossesModules(m_mapAccounts, key) && FindCycle(key.m_nSrcId) == nullptr &&
            FindCycle(key.m_nDestId) == nullptr) {
            // The side entries go first, while &it->second still names the live node; erase then
            // returns the next iterator, so the loop advances only in the else branch.
            EraseFlowSideValues(&it->second);
            it = flows.erase(it);
        } else {
            ++it;
        }
    }
}

void CModel::RemoveInterModularCostFlows()
{
    CBenchmark scope("Remove inter-module allocations");
    RemoveInterModular(m_mapAssignments);
    // External cost flows are left untouched.
    RemoveInterModular(m_mapIBOCs);
}

// ---- the process-wide catalogue ------------------------------------------------------------------------

void CModel::InitPropMngr(long model)
{
    // The first caller's model id decides the catalogue; later calls with other ids return it as
    // it is.
    if (bPropMngrInitialized)
        return;
    m_staticPropMngr.Initialize(model);
    bPropMngrInitialized = true;
}

CPropertyManager& CModel::GetPropMngr(long model)
{
    InitPropMngr(model);
    return m_staticPropMngr;
}
