/*
 * Keeps a dense, index-based copy of the model's three flow maps and of its items for the passes
 * that walk them, rebuilding only what the model's change counts show to be stale. Prepare drives
 * it all: BuildFlows gathers every id into ascending slots, lists each kind's flows in map order
 * with compressed row and column ranges, and pairs twins; ReadItems then points each slot at its
 * account and unit, and ReadCycles stamps each slot with its cycle handle. When an id has no slot
 * yet, the flows are built again with that id added. CheckInvariants compares the result with the
 * model and throws std::logic_error through Fail on any mismatch.
 */
#include "engine/model/flow_graph.h"

#include "engine/model/model.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace {

// The direct table is used while it holds at most this many entries per slot.
constexpr long kDirectSpread = 4;

// Every consistency failure of the graph goes through here, so each message carries the "flow
// graph: " prefix.
[[noreturn]] void Fail(const std::string& what)
{
    throw std::logic_error("flow graph: " + what);
}

} // namespace

// A default-constructed graph has m_bBuilt false, so Current fails and the next Prepare rebuilds
// everything.
void CFlowGraph::Clear()
{
    *this = CFlowGraph();
}

bool CFlowGraph::Current(const CModel& model) const
{
    // Each kind must match its map both in change count and in flow count; either differing makes
    // the graph stale.
    return m_bBuilt && m_aBuiltAt[eFlowAssignment] == model.m_mapAssignments.Changes() &&
           m_aBuiltAt[eFlowIBOC] == model.m_mapIBOCs.Changes() &&
           m_aBuiltAt[eFlowXBOC] == model.m_mapXBOCs.Changes() &&
           m_aFlows[eFlowAssignment].size() == model.m_mapAssignments.size() &&
           m_aFlows[eFlowIBOC].size() == model.m_mapIBOCs.size() &&
           m_aFlows[eFlowXBOC].size() == model.m_mapXBOCs.size();
}

bool CFlowGraph::ItemsCurrent(const CModel& model) const
{
    // The item array must also cover every slot.
    return m_bItemsRead && m_nAccountsReadAt == model.m_mapAccounts.Changes() &&
           m_nUnitsReadAt == model.m_mapExtUnits.Changes() &&
           m_vecSlotItems.size() == m_vecIds.size();
}

void CFlowGraph::FailHeld()
{
    Fail("a flow map changed while a pass held the graph");
}

void CFlowGraph::Prepare(CModel& model)
{
    // A stale flow map rebuilds slots and flows; the items and cycles are read either way, and
    // ReadItems skips its work when the item maps are unchanged.
    if (!Current(model))
        BuildFlows(model);
    // An account, unit or cycle member added since the last build has no slot even when no flow
    // map changed; BuildFlows takes every current item and cycle id into the slots, so the second
    // reads find every id. A failed ReadItems skips ReadCycles, which the retry runs.
    if (!ReadItems(model) || !ReadCycles(model)) {   // an item or cycle member the slots lack
        BuildFlows(model);
        ReadItems(model);
        ReadCycles(model);
    }
}

void CFlowGraph::BuildFlows(CModel& model)
{
    // Sorts the ids from `added` on into the ascending ids before them and makes every id's slot.
    const auto addSlots = [this](std::vector<long>::iterator added) {
        // The appended ids (cycle members, flow ends) come unsorted, and inplace_merge needs both
        // halves sorted.
        if (!std::is_sorted(added, m_vecIds.end()))
            std::sort(added, m_vecIds.end());
        std::inplace_merge(m_vecIds.begin(), added, m_vecIds.end());
        // An id that is both an account and a cycle member, or an end reported by several flows,
        // keeps one slot.
        m_vecIds.erase(std::unique(m_vecIds.begin(), m_vecIds.end()), m_vecIds.end());

        const long first = m_vecIds.front();
        const auto slots = static_cast<long>(m_vecIds.size());
        // The distance of an id from the first, unsigned: ids up to the whole range of long
        // apart do not overflow, and their spread calls for the hashed slots.
        const auto offset = [first](long id) {
            return static_cast<unsigned long>(id) - static_cast<unsigned long>(first);
        };
        const unsigned long spread = offset(m_vecIds.back());
        m_nFirstId = first;
        // Example: ids -1, 10, 11, 12 give 4 slots and spread 13 < 16, so a 14-entry direct table;
        // ids -1 and 1000 give spread 1001, not below 8, so the hash map.
        m_bDirect = spread < static_cast<unsigned long>(kDirectSpread * slots);
        m_vecDirect.clear();
        m_mapSlots.clear();
        if (m_bDirect) {
            // Offsets between ids keep kNoSlot, so SlotOf rejects the gaps.
            m_vecDirect.assign(spread + 1, kNoSlot);
            for (int slot = 0; slot < slots; ++slot)
                m_vecDirect[offset(m_vecIds[static_cast<size_t>(slot)])] = slot;
        } else {
            m_mapSlots.reserve(static_cast<size_t>(slots));
            for (int slot = 0; slot < slots; ++slot)
                m_mapSlots.emplace(m_vecIds[static_cast<size_t>(slot)], slot);
        }
    };

    // The slots: the item ids (both maps ascending), -1 and the cycle members, then the flow ends
    // that are none of these; ascending.
    m_vecIds.clear();
    m_vecIds.reserve(model.m_mapAccounts.size() + model.m_mapExtUnits.size() + 1);
    m_vecIds.push_back(-1);
    for (const auto& [id, account] : model.m_mapAccounts)
        m_vecIds.push_back(id);
    const auto accounts = static_cast<std::ptrdiff_t>(m_vecIds.size());
    for (const auto& [id, unit] : model.m_mapExtUnits)
        m_vecIds.push_back(id);
    std::inplace_merge(m_vecIds.begin(), m_vecIds.begin() + accounts, m_vecIds.end());
    for (const auto& [handle, members] : model.m_mapCycles)
        m_vecIds.insert(m_vecIds.end(), members.begin(), members.end());
    // Starting after -1 sorts all items and cycle members, then merges -1 into place.
    addSlots(m_vecIds.begin() + 1);
    // The flows are read once; a flow end that is none of these gets its slot afterwards, and the
    // flows are read again with it.
    std::vector<long> ends;
    const auto addAll = [&] {
        AddFlows(eFlowAssignment, model.m_mapAssignments, ends);
        AddFlows(eFlowIBOC, model.m_mapIBOCs, ends);
        AddFlows(eFlowXBOC, model.m_mapXBOCs, ends);
    };
    addAll();
    // Some kind's arrays were left unfinished; on the second pass every reported end has its slot,
    // so ends stays empty and every list is complete.
    if (!ends.empty()) {
        const auto first = m_vecIds.insert(m_vecIds.end(), ends.begin(), ends.end());
        addSlots(first);
        ends.clear();
        addAll();
    }
    // Twins are linked only once both the assignment and internal cost element lists are final.
    LinkTwins();
    // Room for every flow between accounts (external cost elements excluded) and every slot.
    m_oSchedule.Reserve(m_aFlows[eFlowAssignment].size() + m_aFlows[eFlowIBOC].size(), m_vecIds.size());
    m_aBuiltAt[eFlowAssignment] = model.m_mapAssignments.Changes();
    m_aBuiltAt[eFlowIBOC] = model.m_mapIBOCs.Changes();
    m_aBuiltAt[eFlowXBOC] = model.m_mapXBOCs.Changes();
    m_bBuilt = true;
    // Items are held by slot, so new slots make ReadItems read again even when the item maps did
    // not change.
    m_bItemsRead = false;   // the slots are new
}

template <class Map>
void CFlowGraph::AddFlows(EFlowKind kind, Map& flows, std::vector<long>& ends)
{
    const auto slots = static_cast<size_t>(Slots());
    std::vector<Flow>& list = m_aFlows[kind];
    list.clear();
    list.reserve(flows.size());
    std::vector<int>& out = m_aOutStart[kind];
    std::vector<int>& in = m_aInStart[kind];
    // out[s + 1] and in[s + 1] count slot s's flows; the prefix sums below turn them into start
    // offsets, with index 0 staying 0.
    out.assign(slots + 1, 0);
    in.assign(slots + 1, 0);
    // The map order is source id, then destination id, and slots ascend with ids, so the list is
    // already grouped by source slot with ascending destinations in each row, which the out
    // offsets and Find rely on.
    for (auto& [key, flow] : flows) {
        const int source = SlotOf(key.m_nSrcId);
        const int destination = SlotOf(key.m_nDestId);
        // A flow with an unslotted end is left out and its missing ids are reported; the next pass
        // adds it.
        if (source == kNoSlot || destination == kNoSlot) {
            if (source == kNoSlot)
                ends.push_back(key.m_nSrcId);
            if (destination == kNoSlot)
                ends.push_back(key.m_nDestId);
            continue;
        }
        list.push_back(Flow{&flow, source, destination, -1});
        ++out[static_cast<size_t>(source) + 1];
        ++in[static_cast<size_t>(destination) + 1];
    }
    // The vector is shared across kinds, so once an earlier kind reported an end, later kinds stop
    // here too, leaving raw counts and old columns until the next pass.
    if (!ends.empty())   // read again once every end has its slot
        return;
    // Example: counts [0, 2, 0, 1] for three slots become [0, 2, 2, 3]: slot 0 owns indexes [0,
    // 2), slot 1 none, slot 2 [2, 3).
    for (size_t slot = 1; slot <= slots; ++slot) {
        out[slot] += out[slot - 1];
        in[slot] += in[slot - 1];
    }
    // A stable counting sort by destination keeps each column in ascending source.
    std::vector<Column>& columns = m_aInFlows[kind];
    columns.assign(list.size(), Column{nullptr, kNoSlot, -1});
    // next[d] is the next free column position of destination d; appending while walking the list
    // in source order makes each column ascend by source.
    std::vector<int> next(in.begin(), in.end() - 1);
    for (size_t i = 0; i < list.size(); ++i)
        columns[static_cast<size_t>(next[static_cast<size_t>(list[i].destination)]++)] =
            Column{list[i].flow, list[i].source, static_cast<int>(i)};
}

void CFlowGraph::LinkTwins()
{
    std::vector<Flow>& assignments = m_aFlows[eFlowAssignment];
    std::vector<Flow>& ibocs = m_aFlows[eFlowIBOC];
    size_t a = 0, i = 0;
    // Both lists follow CAllocKey order, so one merge-style walk finds every shared key in linear
    // time.
    while (a < assignments.size() && i < ibocs.size()) {
        const CAllocKey& ka = assignments[a].flow->Key();
        const CAllocKey& ki = ibocs[i].flow->Key();
        if (ka < ki) {
            ++a;
        } else if (ki < ka) {
            ++i;
        } else {
            assignments[a].twin = static_cast<int>(i);
            ibocs[i].twin = static_cast<int>(a);
            ++a;
            ++i;
        }
    }
}

bool CFlowGraph::ReadItems(CModel& model)
{
    // Unchanged item maps leave the slot pointers valid; BuildFlows clears m_bItemsRead whenever
    // the slots are new.
    if (m_bItemsRead && m_nAccountsReadAt == model.m_mapAccounts.Changes() &&
        m_nUnitsReadAt == model.m_mapExtUnits.Changes())
        return true;
    m_bItemsRead = false;
    const auto slots = static_cast<size_t>(Slots());
    m_vecSlotItems.resize(slots);
    // Only the account half is reset; the cycle half of each SlotItems belongs to ReadCycles.
    for (SlotItems& items : m_vecSlotItems)
        items.account = nullptr;
    m_vecUnits.assign(slots, nullptr);
    for (auto& [id, account] : model.m_mapAccounts) {
        const int slot = SlotOf(id);
        // Returns with m_bItemsRead false, so Prepare rebuilds and reads the items in full.
        if (slot == kNoSlot)
            return false;
        m_vecSlotItems[static_cast<size_t>(slot)].account = &account;
    }
    for (auto& [id, unit] : model.m_mapExtUnits) {
        const int slot = SlotOf(id);
        if (slot == kNoSlot)
            return false;
        m_vecUnits[static_cast<size_t>(slot)] = &unit;
    }
    m_nAccountsReadAt = model.m_mapAccounts.Changes();
    m_nUnitsReadAt = model.m_mapExtUnits.Changes();
    m_bItemsRead = true;
    return true;
}

bool CFlowGraph::ReadCycles(const CModel& model)
{
    // Every handle is reset because cycles are read afresh on each Prepare.
    m_vecSlotItems.resize(static_cast<size_t>(Slots()));
    for (SlotItems& items : m_vecSlotItems)
        items.cycle = -1;
    // Handles ascending: the first handle an item gets is the lower one.
    for (const auto& [handle, members] : model.m_mapCycles)
        for (long id : members) {
            const int slot = SlotOf(id);
            if (slot == kNoSlot)
                return false;
            long& cycle = m_vecSlotItems[static_cast<size_t>(slot)].cycle;
            // The first handle written wins: an item in cycles 3 and 7 keeps 3.
            if (cycle == -1)
                cycle = handle;
        }
    return true;
}

bool CFlowGraph::InCycle(const CAllocKey& key) const
{
    const int source = SlotOf(key.m_nSrcId);
    const int destination = SlotOf(key.m_nDestId);
    return source != kNoSlot && destination != kNoSlot && InCycle(source, destination);
}

int CFlowGraph::Find(EFlowKind kind, const CAllocKey& key) const
{
    const int source = SlotOf(key.m_nSrcId);
    if (source == kNoSlot)
        return -1;
    const std::vector<Flow>& list = m_aFlows[kind];
    const auto first = list.begin() + OutBegin(kind, source);
    const auto last = list.begin() + OutEnd(kind, source);
    // Rows ascend by destination id, so a binary search over the source's row finds the key; the
    // result indexes the kind's whole list, as At expects.
    const auto it = std::lower_bound(first, last, key.m_nDestId, [](const Flow& flow, long id) {
        return flow.flow->Key().m_nDestId < id;
    });
    return it != last && it->flow->Key().m_nDestId == key.m_nDestId
               ? static_cast<int>(it - list.begin())
               : -1;
}

void CFlowGraph::CheckInvariants(const CModel& model) const
{
    if (!Current(model))
        Fail("built from other flows than the model holds");
    for (int slot = 0; slot < Slots(); ++slot) {
        // Ids must strictly ascend and each must lead back to its slot through the direct table or
        // the hash.
        if (slot > 0 && IdOf(slot - 1) >= IdOf(slot))
            Fail("slots out of id order at " + std::to_string(slot));
        if (SlotOf(IdOf(slot)) != slot)
            Fail("id " + std::to_string(IdOf(slot)) + " does not find its slot");
        const auto account = model.m_mapAccounts.find(IdOf(slot));
        if ((account == model.m_mapAccounts.end() ? nullptr : &account->second) != Account(slot))
            Fail("slot " + std::to_string(slot) + " holds another account");
        const auto unit = model.m_mapExtUnits.find(IdOf(slot));
        if ((unit == model.m_mapExtUnits.end() ? nullptr : &unit->second) != Unit(slot))
            Fail("slot " + std::to_string(slot) + " holds another unit");
        if (model.FindCycleHandle(IdOf(slot)) != CycleHandle(slot))
            Fail("slot " + std::to_string(slot) + " holds another cycle handle");
    }
    // Walks the rows in slot order alongside the map's iterator, so each row must hold exactly the
    // next map entries.
    const auto check = [this](EFlowKind kind, const auto& flows) {
        const std::vector<Flow>& list = m_aFlows[kind];
        std::vector<int> seen(list.size(), 0);
        auto entry = flows.begin();
        for (int slot = 0; slot < Slots(); ++slot) {
            for (int i = OutBegin(kind, slot); i < OutEnd(kind, slot); ++i, ++entry) {
                const Flow& flow = list[static_cast<size_t>(i)];
                if (entry == flows.end() || flow.flow != &entry->second || flow.source != slot ||
                    IdOf(flow.source) != entry->first.m_nSrcId ||
                    IdOf(flow.destination) != entry->first.m_nDestId)
                    Fail("row " + std::to_string(slot) + " out of map order");
                ++seen[static_cast<size_t>(i)];
            }
            // previous is compared only from a column's second entry; source ids must strictly
            // ascend within a column.
            long previous = 0;
            for (int p = InBegin(kind, slot); p < InEnd(kind, slot); ++p) {
                const int i = InFlow(kind, p);
                const Flow& flow = list[static_cast<size_t>(i)];
                const Column& column = InColumn(kind, p);
                if (flow.destination != slot || column.flow != flow.flow ||
                    column.source != flow.source || (p > InBegin(kind, slot) &&
                                                 IdOf(flow.source) <= previous))
                    Fail("column " + std::to_string(slot) + " out of source order");
                previous = IdOf(flow.source);
                ++seen[static_cast<size_t>(i)];
            }
        }
        if (entry != flows.end())
            Fail("a flow outside every row");
        // A count of exactly 2 shows each flow once in its source row and once in its destination
        // column.
        for (int count : seen)
            if (count != 2)
                Fail("a flow not once in its row and once in its column");
    };
    check(eFlowAssignment, model.m_mapAssignments);
    check(eFlowIBOC, model.m_mapIBOCs);
    check(eFlowXBOC, model.m_mapXBOCs);
}
