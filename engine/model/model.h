// CModel: the in-memory cost model of one model, period and scenario.
//
// The model owns, by value, every item and flow (accounts, centers, external units, balance
// adjustments, drivers, dimensions and members, attributes and their values, the three kinds of
// flow), the side tables in which the calculation keeps per-flow and per-account results, the
// cycles, the destination-ordered indexes of the flows, the property catalogue, the load state
// and the notifier through which progress is reported. It answers the structural questions that
// the algorithms ask about an item (does a flow enter or leave it, inside or outside a cycle,
// across modules, with a non-zero driven quantity), finds the cycle of an item or flow, builds
// its indexes on demand and computes the levels of dimension members.
//
// The constructor touches nothing outside the object; the members are public, and the loader,
// the saver and the algorithms read and write them directly.
//
// Containers are ordered and node-based, so elements never move while they are held: flows point
// at the keys of their map nodes, the side tables are keyed by flow addresses, and the
// by-reference indexes point at dimensions and attributes.
#ifndef ORVIK_ENGINE_MODEL_MODEL_H
#define ORVIK_ENGINE_MODEL_MODEL_H

#include "engine/foundation/formula_types.h"
#include "engine/foundation/prefetch.h"
#include "engine/foundation/string_util.h"
#include "engine/model/account.h"
#include "engine/model/allocation_map.h"
#include "engine/model/attribute.h"
#include "engine/model/balance_adjustment.h"
#include "engine/model/counted_map.h"
#include "engine/model/cycle_set.h"
#include "engine/model/dimension.h"
#include "engine/model/driver.h"
#include "engine/model/external_unit.h"
#include "engine/model/flow.h"
#include "engine/model/flow_graph.h"
#include "engine/model/model_state.h"
#include "engine/model/node_pool.h"
#include "engine/model/notify.h"
#include "engine/model/property_manager.h"
#include "engine/model/stage_def.h"
#include "engine/report/cancel.h"
#include "engine/report/command_context.h"
#include "engine/report/summary_messages.h"

#include <climits>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class CVisitor;

// The key of an attribute value: item id, then attribute id.
struct CAttrAssocKey {
    CAttrAssocKey() = default;
    CAttrAssocKey(long itemId, long attributeId) : m_nItemId(itemId), m_nAttrId(attributeId) {}

    long ItemId() const { return m_nItemId; }
    long AttributeId() const { return m_nAttrId; }

    bool operator==(const CAttrAssocKey&) const = default;
    auto operator<=>(const CAttrAssocKey&) const = default;

    long m_nItemId = -1;
    long m_nAttrId = -1;
};

// The key of a single-stage contribution result: start item id, then end item id.
struct res_contrib_key {
    res_contrib_key() = default;
    res_contrib_key(long start, long end) : m_nStart(start), m_nEnd(end) {}

    bool operator==(const res_contrib_key&) const = default;
    auto operator<=>(const res_contrib_key&) const = default;

    long m_nStart = -1;
    long m_nEnd = -1;
};

// The accounts whose attribute formula failed; the error code is accepted and not kept.
class AcctAttrEqnErrorMap : public std::set<long> {
public:
    void Insert(long id, EEqnError) { insert(id); }
};

// The item maps count their changes, so that the flow graph knows when to read them again.
using AccountMap = CountedMap<std::map<long, CAccount>>;
using ExternalUnitMap = CountedMap<std::map<long, CExternalUnit>>;
using CenterMap = std::map<long, CCenter>;
using BalanceAdjustmentMap = std::map<BalAdjKey, CBalanceAdjustment>;
using DriverMap = std::map<long, CDriver>;
using AssignmentMap = AllocationMap<CAssignment>;
using IBOCMap = AllocationMap<CIBOC>;
using XBOCMap = AllocationMap<CXBOC>;
using DimMemberMap = std::map<long, CDimMember>;
using DimensionMap = std::map<long, CDimension>;
using AttributeMap = std::map<long, CAttribute>;
using AttrAssocMap = std::map<CAttrAssocKey, CAttrValue>;
using CycleMap = std::map<long, CycleSet>;
using EqnErrorMap = std::map<CEqnErrorInstanceKey, CEqnErrorInstanceDetail>;
// A per-flow side table, keyed by the address of the flow inside its flow map.
template <class V>
using FlowSideMap = std::map<const CAllocation*, V, std::less<const CAllocation*>,
                             NodePoolAllocator<std::pair<const CAllocation* const, V>>>;

class CModel {
public:
    CModel();
    virtual ~CModel();
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;

    // ---- life cycle -------------------------------------------------------------------------------
    // Keeps the operation text, then binds the model as the two-argument form does.
    void Initialize(CCommandContext& context, CNotify& notifier, std::wstring& operation);
    // Binds the model to a command: a working copy of the context, the notifier, the ids,
    // names and options of the context, the cancel status "running" for (model, period,
    // scenario), the property catalogue read afresh, progress counters 0, and the notifier
    // initialised. Items already in the model stay.
    void Initialize(CCommandContext& context, CNotify& notifier);
    // Same as Clear().
    void UnInitialize();
    // Puts the blank context and the model's own notifier back, and empties the command-bound
    // content: items, flows and their side tables, cycles and the item-to-cycle index, dimension
    // members, drivers, results, stage definitions, destination indexes and the dimension-id
    // list. Everything else stays.
    void Clear();
    // True when every container that Clear empties is empty (stage definitions not tested).
    bool empty() const;
    virtual void Accept(CVisitor& visitor);
    // Called by the loader, the saver and the algorithms at points of progress; does nothing.
    void Heartbeat(const long count) const;

    // ---- flow queries -----------------------------------------------------------------------------
    // Incoming questions read the destination indexes (build them first); outgoing ones read the
    // flow maps.
    bool HasIncomingAllocation(long id) const;
    bool HasOutgoingAllocation(long id) const;
    bool HasIncomingAllocationCyclic(long id) const;
    bool HasOutgoingAllocationCyclic(long id) const;
    bool HasIncomingAllocationNonCyclic(long id) const;
    bool HasOutgoingAllocationNonCyclic(long id) const;
    // |driven quantity| >= 1e-8 (a value that is not a number does not count), outside a cycle.
    bool HasOutgoingAllocationNonZeroNonCyclic(long id) const;
    // The module of the source differs from that of the destination account (an external unit
    // is of module 0). A flow whose ends the model does not hold does not count.
    bool HasIncomingAllocationInterModular(long id) const;
    bool HasOutgoingAllocationInterModular(long id) const;

    // ---- cycles -----------------------------------------------------------------------------------
    // The cycle that contains the item, or null; builds the item-to-cycle index on first use.
    CycleSet* FindCycle(long id) const;
    // The cycle of the flow: that of its source when its destination is in the same one.
    CycleSet* FindCycle(const CAllocKey& key) const;
    // -1 when the item is in no cycle.
    long FindCycleHandle(long id) const;
    // Item id -> handle, the lower handle for an item listed in two cycles.
    void BuildItemCycleMap() const;

    // ---- indexes ----------------------------------------------------------------------------------
    // Each destination index is rebuilt when its flow map changed since it was built (or the
    // sizes differ); otherwise it is left as it is. The loops over incoming flows below build
    // the index they read when the flow graph cannot answer for it; the passes that walk the
    // graph build none.
    void BuildIndexAssignmentsByDest() const;
    void BuildIndexIBOCByDest() const;
    void BuildIndexXBOCByDest() const;
    void BuildIndexByDest(EFlowKind kind) const;
    // Rebuilt when the size differs from the map's; the lower id wins a clash of references
    // that differ only in case.
    void BuildIndexDimensionByReference();
    void BuildIndexAttributeByReference();

    // ---- the flow graph ---------------------------------------------------------------------------
    // The graph of the flows, brought up to the maps (see CFlowGraph::Prepare). The passes take it
    // at their start and hold it while they walk; nothing changes a flow map meanwhile.
    CFlowGraph& PrepareFlowGraph();
    const CFlowGraph& FlowGraph() const { return m_oFlowGraph; }
    // The flow graph when it matches the flow maps; null otherwise.
    const CFlowGraph* CurrentFlowGraph() const
    {
        return m_oFlowGraph.Current(*this) ? &m_oFlowGraph : nullptr;
    }
    // The account under the id, null when the model holds none: from the flow graph's slots while
    // its items match the account map (no walk down the map's tree), else from the map.
    CAccount* FindAccount(long id) const;

    // ---- dimension members ------------------------------------------------------------------------
    // Levels every member of m_mapDimMembers, in key order.
    void CalcDimMemberLevels();
    // 0 for member 0 or a member that is its own parent, else the parent's level + 1; a level
    // already computed is kept. A parent the map does not hold, or a chain that returns to a
    // member already on it, makes the member where the walk ends a root.
    short CalcDimMemberLevels(CDimMember& member);

    // ---- errors and checks --------------------------------------------------------------------------
    // Posts the collected attribute-formula errors through the working report context, then
    // empties them.
    void ReportConsolidatedErrors();
    // Validates nothing and reports nothing: true.
    bool ValidateStageNames(const EErrorLevel level);

    // ---- flows ------------------------------------------------------------------------------------
    // Removes every assignment and internal cost element flow between accounts of different
    // modules whose source and destination both lie outside every cycle.
    void RemoveInterModularCostFlows();
    // Removes the side-table entries of a flow (call before the flow itself is removed).
    void EraseFlowSideValues(const CAllocation* flow);

    // ---- the process-wide catalogue, which nothing uses -------------------------------------------
    static void InitPropMngr(long model);
    static CPropertyManager& GetPropMngr(long model);
    static bool IsPropMngrInitialized() { return bPropMngrInitialized; }
    static CPropertyManager m_staticPropMngr;
    static bool bPropMngrInitialized;

    // ---- members --------------------------------------------------------------------------------
    CNotify m_oNotify;                  // stands in while no command notifier is bound
    CCommandContext m_oBaseContext;     // a default record, "<blank>", no summary
    CCommandContext m_oContext;         // the working context
    long m_nModel = 0;
    short m_nPeriod = 0;
    short m_nScenario = 0;
    std::wstring m_strModelName;
    std::wstring m_strOperationId;
    long m_nPeriodMemberKey = -10000;   // keys in m_mapDimMembers of the current period and
    long m_nScenarioMemberKey = -10000; // scenario members and of the first module member
    long m_nModuleMemberBaseKey = -10000;
    CPropertyManager m_oPropMngr;
    double m_dDefaultOutputQty = 0.0;
    E_FLOW_COST m_eFlowCost = eFlowCostAll;
    AccountMap m_mapAccounts;
    ExternalUnitMap m_mapExtUnits;
    BalanceAdjustmentMap m_mapBalAdjs;
    std::map<long, double> m_mapAssignedIdleQty;   // by account id
    CenterMap m_mapCenters;
    AssignmentMap m_mapAssignments;
    IBOCMap m_mapIBOCs;
    XBOCMap m_mapXBOCs;
    FlowSideMap<FixVarValue> m_mapFlowWeight;
    FlowSideMap<double> m_mapFlowAllocatedCost;
    FlowSideMap<double> m_mapFlowIdleQtyUE;
    FlowSideMap<double> m_mapFlowAssignedIdleQty;
    FlowSideMap<double> m_mapFlowAssignedIdleCost;
    std::map<CAllocKey, AsgnUserVal> m_mapGenAsgnUserVals;
    std::map<CAllocKey, long> m_mapGenAsgnIds;
    CycleMap m_mapCycles;                           // by cycle handle
    mutable std::unordered_map<long, long> m_mapItemCycle;   // item id -> cycle handle, built on demand
    std::vector<long> m_vecDimensionIds;            // in load order
    DimMemberMap m_mapDimMembers;
    DimensionMap m_mapDimensions;
    std::map<std::wstring, const CDimension*, WStringLessNoCase> m_mapDimensionByRef;
    std::multimap<long, long> m_mapModuleDimensions;   // module -> dimension id
    mutable AllocKeyByDest m_setAssignmentsByDest;   // built on demand
    mutable AllocKeyByDest m_setIBOCsByDest;
    mutable AllocKeyByDest m_setXBOCsByDest;
    DriverMap m_mapDrivers;
    std::set<long> m_setSeqDisabled;
    uint64_t m_nFixedQtyOverrides = 0;              // bit (1 << flow item type)
    uint64_t m_nVarQtyOverrides = 0;
    AttributeMap m_mapAttributes;
    AttrAssocMap m_mapAttrValues;
    std::map<std::wstring, const CAttribute*, WStringLessNoCase> m_mapAttributeByRef;
    std::vector<long> m_vecCubeAttributes;          // ascending
    std::vector<long> m_vecAttrDimensions;
    std::set<std::pair<long, long>> m_setDimAttributes;   // (dimension id, attribute id)
    std::vector<long> m_vecSystemMemberDims;
    std::map<res_contrib_key, double> m_mapResContrib;
    std::vector<StageDef> m_vecStageDefs;
    std::wstring m_strOperation;
    EqnErrorMap m_mapDriverEqnErrors;
    EqnErrorMap m_mapAttrEqnErrors;
    AcctAttrEqnErrorMap m_oAcctAttrErrors;
    long m_nProgressTotal = 0;
    long m_nProgressDone = 0;
    long m_nProgressPct = 0;
    CNotify* m_pNotify;
    CCancel m_oCancel;                  // the cancel handle of (model, period, scenario)
    CModelState m_oState;

private:
    // Whether pred holds for an outgoing flow of the id (pred gets the map entry) or for an
    // incoming one (pred gets the key of the destination index): assignments, internal cost
    // elements and, with external, external cost elements.
    template <class Pred>
    bool AnyOutgoing(long id, bool external, Pred pred) const;
    template <class Pred>
    bool AnyIncoming(long id, bool external, Pred pred) const;
    // The module of a flow's end; false when the model does not hold it.
    template <class Sources>
    bool CrossesModules(const Sources& sources, const CAllocKey& key) const;
    // The item's entry in the item-to-cycle index (built on first use); null for an item in no
    // cycle.
    const long* CycleHandleOf(long id) const;
    // The cycle of the handle; null when the model holds none under it.
    CycleSet* CycleOf(long handle) const;
    // Applies f to every container that Clear empties, the stage definitions aside.
    template <class Self, class F>
    static void ForEachBoundContainer(Self& model, F f);

    template <class Map>
    static void BuildIndexByDest(const Map& flows, AllocKeyByDest& index, uint64_t& builtAt);
    template <class Items, class Index>
    static void BuildIndexByReference(const Items& items, Index& index);

    template <class Map>
    void RemoveInterModular(Map& flows);

    CFlowGraph m_oFlowGraph;

    // The change count of each flow map when its destination index was last built.
    mutable uint64_t m_nAssignmentsIndexedAt = UINT64_MAX;
    mutable uint64_t m_nIBOCsIndexedAt = UINT64_MAX;
    mutable uint64_t m_nXBOCsIndexedAt = UINT64_MAX;
};

// Posts one collected equation error through the model's working report context.
class FLogEqnErrors {
public:
    explicit FLogEqnErrors(CModel& model) : m_model(model) {}
    void operator()(const std::pair<const CEqnErrorInstanceKey, CEqnErrorInstanceDetail>& e) const;

private:
    CModel& m_model;
};

// ---- the flow loops of the model's items ------------------------------------------------------------

// True when pred holds for one of the map's entries (key, flow) whose source is the id; the
// entries are tried in ascending destination id, up to the first for which it holds.
template <class Map, class Pred>
bool AnyFlowFrom(Map& flows, long source, Pred&& pred)
{
    for (auto it = flows.lower_bound(CAllocKey(source, LONG_MIN));
         it != flows.end() && it->first.m_nSrcId == source; ++it)
        if (pred(*it))
            return true;
    return false;
}

// Applies f to every flow of the map whose source is the id, in ascending destination id.
template <class Map, class F>
void ForEachFlowFrom(Map& flows, long source, F&& f)
{
    AnyFlowFrom(flows, source, [&f](auto& entry) {
        f(entry.second);
        return false;
    });
}

// True when pred holds for one of the keys of the destination index whose destination is the
// id; the keys are tried in ascending source id, up to the first for which it holds.
template <class Pred>
bool AnyKeyInto(const AllocKeyByDest& index, long destination, Pred&& pred)
{
    for (auto it = index.lower_bound(CAllocKey(LONG_MIN, destination));
         it != index.end() && it->m_nDestId == destination; ++it)
        if (pred(*it))
            return true;
    return false;
}

// Applies f to every flow of the map whose destination is the id, in ascending source id. The
// flows are found through the map's destination index, which the caller builds; a key of the
// index without a flow is skipped.
template <class Map, class F>
void ForEachFlowInto(const AllocKeyByDest& index, Map& flows, long destination, F&& f)
{
    AnyKeyInto(index, destination, [&](const CAllocKey& key) {
        const auto flow = flows.find(key);
        if (flow != flows.end())
            f(flow->second);
        return false;
    });
}

// ---- the same loops over the model's own maps and indexes -----------------------------------------------
// While the flow graph matches the maps, they walk the graph's rows and columns, in the same
// order; otherwise they walk the map, or the destination index, which they bring up to its map
// first. The predicates get an entry with the key as `first` and the flow as `second`.

template <class Flow>
struct FlowEntry {
    const CAllocKey& first;
    Flow& second;
};

// The kind of one of the model's flow maps or destination indexes; -1 for any other container.
template <class Container>
int FlowKindOf(const CModel& model, const Container& container)
{
    const void* address = &container;
    if (address == &model.m_mapAssignments || address == &model.m_setAssignmentsByDest)
        return eFlowAssignment;
    if (address == &model.m_mapIBOCs || address == &model.m_setIBOCsByDest)
        return eFlowIBOC;
    if (address == &model.m_mapXBOCs || address == &model.m_setXBOCsByDest)
        return eFlowXBOC;
    return -1;
}

template <class Map, class Pred>
bool AnyFlowFrom(const CModel& model, Map& flows, long source, Pred&& pred)
{
    const CFlowGraph* graph = model.CurrentFlowGraph();
    const int kind = FlowKindOf(model, flows);
    if (graph == nullptr || kind < 0)
        return AnyFlowFrom(flows, source, pred);
    const int slot = graph->SlotOf(source);
    if (slot == CFlowGraph::kNoSlot)
        return false;
    using Flow = std::remove_reference_t<decltype(flows.begin()->second)>;
    const auto k = static_cast<EFlowKind>(kind);
    for (int i = graph->OutBegin(k, slot), end = graph->OutEnd(k, slot); i < end; ++i) {
        Flow& flow = *static_cast<Flow*>(graph->At(k, i).flow);
        FlowEntry<Flow> entry{flow.Key(), flow};
        if (pred(entry))
            return true;
    }
    return false;
}

template <class Map, class F>
void ForEachFlowFrom(const CModel& model, Map& flows, long source, F&& f)
{
    AnyFlowFrom(model, flows, source, [&f](auto& entry) {
        f(entry.second);
        return false;
    });
}

template <class Pred>
bool AnyKeyInto(const CModel& model, const AllocKeyByDest& index, long destination, Pred&& pred)
{
    const CFlowGraph* graph = model.CurrentFlowGraph();
    const int kind = FlowKindOf(model, index);
    if (graph == nullptr || kind < 0) {
        if (kind >= 0)
            model.BuildIndexByDest(static_cast<EFlowKind>(kind));
        return AnyKeyInto(index, destination, pred);
    }
    const int slot = graph->SlotOf(destination);
    if (slot == CFlowGraph::kNoSlot)
        return false;
    const auto k = static_cast<EFlowKind>(kind);
    for (int p = graph->InBegin(k, slot), end = graph->InEnd(k, slot); p < end; ++p)
        if (pred(graph->InColumn(k, p).flow->Key()))
            return true;
    return false;
}

// True when a key of the destination index has the id as destination (without reading a flow
// while the graph matches the maps).
inline bool AnyKeyInto(const CModel& model, const AllocKeyByDest& index, long destination)
{
    const CFlowGraph* graph = model.CurrentFlowGraph();
    const int kind = FlowKindOf(model, index);
    if (graph == nullptr || kind < 0)
        return AnyKeyInto(model, index, destination, [](const CAllocKey&) { return true; });
    const int slot = graph->SlotOf(destination);
    const auto k = static_cast<EFlowKind>(kind);
    return slot != CFlowGraph::kNoSlot && graph->InBegin(k, slot) < graph->InEnd(k, slot);
}

template <class Map, class F>
void ForEachFlowInto(const CModel& model, const AllocKeyByDest& index, Map& flows, long destination,
                     F&& f)
{
    const CFlowGraph* graph = model.CurrentFlowGraph();
    const int kind = FlowKindOf(model, index);
    if (graph == nullptr || kind < 0 || kind != FlowKindOf(model, flows)) {
        if (kind >= 0)
            model.BuildIndexByDest(static_cast<EFlowKind>(kind));
        ForEachFlowInto(index, flows, destination, f);
        return;
    }
    const int slot = graph->SlotOf(destination);
    if (slot == CFlowGraph::kNoSlot)
        return;
    using Flow = std::remove_reference_t<decltype(flows.begin()->second)>;
    const auto k = static_cast<EFlowKind>(kind);
    for (int p = graph->InBegin(k, slot), end = graph->InEnd(k, slot); p < end; ++p)
        f(*static_cast<Flow*>(graph->InColumn(k, p).flow));
}

// Sums the total cost (fixed + variable) of the flows it is applied to that lie in no cycle.
class NonCyclicCostSum {
public:
    explicit NonCyclicCostSum(const CModel& model) : m_model(model) {}
    void operator()(const CAllocation& flow)
    {
        if (m_model.FindCycle(flow.Key()) == nullptr)
            m_dSum += static_cast<double>(flow.TotalCost(m_model));
    }
    double Sum() const { return m_dSum; }

private:
    const CModel& m_model;
    double m_dSum = 0.0;
};

template <class F>
F CAccount::ForEachOutgoingAssignment(CModel& model, F& f) const
{
    ForEachFlowFrom(model, model.m_mapAssignments, Id(), f);
    return f;
}

template <class F>
F CAccount::ForEachOutgoingIBOC(CModel& model, F& f) const
{
    ForEachFlowFrom(model, model.m_mapIBOCs, Id(), f);
    return f;
}

template <class F>
F CExternalUnit::ForEachOutgoing(CModel& model, F& f) const
{
    ForEachFlowFrom(model, model.m_mapXBOCs, Id(), f);
    return f;
}

// Applies f to every account of the model, in ascending id, as a loop over the account map
// would: f(account), or f(id, account) with the id it is stored under. While the flow graph's
// items match the account map, the accounts come from the graph's slots, the next ones asked for
// early (a loop over the map waits for each node in turn); once f changes the account map, the
// loop goes on through the map after the current id.
template <class F>
void ForEachAccount(CModel& model, F&& f)
{
    constexpr int kAhead = 8;
    const auto apply = [&f](long id, CAccount& account) {
        if constexpr (std::is_invocable_v<F&, long, CAccount&>)
            f(id, account);
        else
            f(account);
    };
    const CFlowGraph& graph = model.FlowGraph();
    if (!graph.ItemsCurrent(model)) {
        for (auto& [id, account] : model.m_mapAccounts)
            apply(id, account);
        return;
    }
    const uint64_t changes = model.m_mapAccounts.Changes();
    const int slots = graph.Slots();
    for (int slot = 0; slot < slots; ++slot) {
        if (slot + kAhead < slots)
            Prefetch(graph.Account(slot + kAhead));
        CAccount* account = graph.Account(slot);
        if (account == nullptr)
            continue;
        apply(graph.IdOf(slot), *account);
        if (model.m_mapAccounts.Changes() != changes) {
            for (auto it = model.m_mapAccounts.upper_bound(graph.IdOf(slot));
                 it != model.m_mapAccounts.end(); ++it)
                apply(it->first, it->second);
            return;
        }
    }
}

#endif // ORVIK_ENGINE_MODEL_MODEL_H
