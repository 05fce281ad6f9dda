// CFlowGraph: the model's flows as dense arrays, derived from its maps for the passes that walk
// them (cycle detection, consumption, cost flow). The maps stay the model's storage and
// interface; the graph only adds positions:
// - a slot for every id the flows and items use (account ids, unit ids, both ends of every flow,
//   cycle members and -1), slots in ascending id, found by a direct table when the ids are dense
//   and by a hash otherwise (ids at both ends of the range of long included);
// - per flow kind the flows in map order (source, then destination), with the range of each
//   slot's outgoing flows (compressed rows) and each slot's incoming flows in ascending source
//   (compressed columns);
// - per slot its account and unit (null when the model holds none under the id) and the handle
//   of its cycle (-1 for none; the lower handle for an item listed in two cycles);
// - room for the order a pass works out for its walk before it starts (CWalkSchedule), sized
//   with the flows so that a pass takes no new memory for it.
//
// The flow arrays are rebuilt when a flow map changed and the items are read again when the
// account or unit map changed (the maps count their changes); the cycle handles are read afresh
// every time the graph is prepared. Nothing may change a flow map while a pass holds the graph
// (debug builds check it, see CheckHeld).
#ifndef ORVIK_ENGINE_MODEL_FLOW_GRAPH_H
#define ORVIK_ENGINE_MODEL_FLOW_GRAPH_H

#include "engine/model/flow.h"
#include "engine/model/walk_schedule.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CModel;
class CAccount;
class CExternalUnit;

// The kinds of flow in the graph, in the order of the model's maps.
enum EFlowKind : int { eFlowAssignment = 0, eFlowIBOC = 1, eFlowXBOC = 2 };

class CFlowGraph {
public:
    static constexpr int kNoSlot = -1;
    static constexpr int kKinds = 3;

    struct Flow {
        CAllocation* flow;
        int source;        // slot
        int destination;   // slot
        // The flow of the other kind between accounts (assignment <-> internal cost element)
        // on the same key; -1 for none and for external cost elements.
        int twin;
    };
    // An entry of a slot's incoming flows: the flow, its source slot and its index.
    struct Column {
        CAllocation* flow;
        int source;
        int index;
    };

    // Brings the graph up to the model: the flow arrays when a flow map changed (or an item or
    // cycle member has no slot yet), the items when an item map changed, the cycle handles
    // always.
    void Prepare(CModel& model);
    // Empties the graph; the next Prepare builds it afresh.
    void Clear();

    // ---- slots -------------------------------------------------------------------------------------
    int Slots() const { return static_cast<int>(m_vecIds.size()); }
    // kNoSlot for an id the graph does not hold.
    int SlotOf(long id) const
    {
        if (m_bDirect) {
            // Unsigned, the distance from the first id cannot overflow, and an id below the
            // first lies as far past the table's end as any.
            const unsigned long offset =
                static_cast<unsigned long>(id) - static_cast<unsigned long>(m_nFirstId);
            return offset < m_vecDirect.size() ? m_vecDirect[offset] : kNoSlot;
        }
        const auto it = m_mapSlots.find(id);
        return it == m_mapSlots.end() ? kNoSlot : it->second;
    }
    long IdOf(int slot) const { return m_vecIds[static_cast<size_t>(slot)]; }
    // The item under the slot's id; null when the model holds none.
    CAccount* Account(int slot) const { return m_vecSlotItems[static_cast<size_t>(slot)].account; }
    CExternalUnit* Unit(int slot) const { return m_vecUnits[static_cast<size_t>(slot)]; }
    // Records an account the model gained under the slot's id.
    void SetAccount(int slot, CAccount* account) { m_vecSlotItems[static_cast<size_t>(slot)].account = account; }
    long CycleHandle(int slot) const { return m_vecSlotItems[static_cast<size_t>(slot)].cycle; }
    // Asks early for what the graph holds on the slot (its account and cycle handle).
    void PrefetchSlot(int slot) const
    {
        __builtin_prefetch(&m_vecSlotItems[static_cast<size_t>(slot)]);
    }
    // Both ends in one cycle: the flow lies inside it.
    bool InCycle(int source, int destination) const
    {
        const long handle = CycleHandle(source);
        return handle != -1 && handle == CycleHandle(destination);
    }
    bool InCycle(const CAllocKey& key) const;

    // ---- flows -------------------------------------------------------------------------------------
    const std::vector<Flow>& Flows(EFlowKind kind) const { return m_aFlows[kind]; }
    const Flow& At(EFlowKind kind, int index) const
    {
        return m_aFlows[kind][static_cast<size_t>(index)];
    }
    // The slot's outgoing flows of the kind: indexes [OutBegin, OutEnd), ascending destination.
    int OutBegin(EFlowKind kind, int slot) const { return m_aOutStart[kind][static_cast<size_t>(slot)]; }
    int OutEnd(EFlowKind kind, int slot) const { return m_aOutStart[kind][static_cast<size_t>(slot) + 1]; }
    // The slot's incoming flows of the kind: positions [InBegin, InEnd) of InFlows, whose
    // entries are flow indexes in ascending source.
    int InBegin(EFlowKind kind, int slot) const { return m_aInStart[kind][static_cast<size_t>(slot)]; }
    int InEnd(EFlowKind kind, int slot) const { return m_aInStart[kind][static_cast<size_t>(slot) + 1]; }
    int InFlow(EFlowKind kind, int position) const
    {
        return m_aInFlows[kind][static_cast<size_t>(position)].index;
    }
    const Column& InColumn(EFlowKind kind, int position) const
    {
        return m_aInFlows[kind][static_cast<size_t>(position)];
    }
    // The index of the flow of the kind with the key; -1 for none.
    int Find(EFlowKind kind, const CAllocKey& key) const;

    // The schedule that the passes walking the graph work their order out into (one pass at a
    // time), with room for every flow between accounts and every slot.
    CWalkSchedule& Schedule() const { return m_oSchedule; }

    // The flow maps' change counts the flow arrays were built from.
    bool Current(const CModel& model) const;
    // The items were read at the item maps' change counts: each slot's account is the model's
    // account under its id.
    bool ItemsCurrent(const CModel& model) const;
    // What a pass holding the graph checks whenever it takes it: in debug builds, throws
    // std::logic_error when a flow map changed since the graph was built; in release builds,
    // checks nothing.
    void CheckHeld(const CModel& model) const
    {
#ifndef NDEBUG
        if (!Current(model))
            FailHeld();
#else
        (void)model;
#endif
    }
    // Throws std::logic_error when the graph does not match the model: slots and ids, every flow
    // once in its rows and columns, rows and columns in order, items and cycle handles.
    void CheckInvariants(const CModel& model) const;

private:
    [[noreturn]] static void FailHeld();
    void BuildFlows(CModel& model);
    // False when an item id has no slot (the items are then read in part).
    bool ReadItems(CModel& model);
    // False when a cycle member's id has no slot.
    bool ReadCycles(const CModel& model);
    // Adds the flows of the kind; an end without a slot is appended to `ends` instead (the
    // arrays are then incomplete and must be built again).
    template <class Map>
    void AddFlows(EFlowKind kind, Map& flows, std::vector<long>& ends);
    void LinkTwins();

    std::vector<long> m_vecIds;   // by slot, ascending
    bool m_bDirect = true;
    long m_nFirstId = 0;
    std::vector<int> m_vecDirect;
    std::unordered_map<long, int> m_mapSlots;
    // By slot, side by side since the walks read both of a flow's end: its account and the
    // handle of its cycle.
    struct SlotItems {
        CAccount* account = nullptr;
        long cycle = -1;
    };
    std::vector<SlotItems> m_vecSlotItems;
    std::vector<CExternalUnit*> m_vecUnits;

    std::vector<Flow> m_aFlows[kKinds];
    std::vector<int> m_aOutStart[kKinds];
    std::vector<int> m_aInStart[kKinds];
    std::vector<Column> m_aInFlows[kKinds];
    uint64_t m_aBuiltAt[kKinds] = {UINT64_MAX, UINT64_MAX, UINT64_MAX};
    bool m_bBuilt = false;
    mutable CWalkSchedule m_oSchedule;
    // The item maps' change counts the items were read at; false when the items are to be read.
    uint64_t m_nAccountsReadAt = 0;
    uint64_t m_nUnitsReadAt = 0;
    bool m_bItemsRead = false;
};

#endif // ORVIK_ENGINE_MODEL_FLOW_GRAPH_H
