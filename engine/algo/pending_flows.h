// CPendingFlows: the flows between accounts (assignments and internal cost elements) outside
// every cycle whose turn in a pass has not come yet, by the slots of the model's flow graph: a
// mark per flow and a count per slot (of the flows' sources, or of their destinations).
//
// The entries are those of a multiset of flow keys: an assignment and an internal cost element
// on the same key are two entries of one key, and taking an entry for a flow takes its own if it
// is still there, else its twin's.
#ifndef ORVIK_ENGINE_ALGO_PENDING_FLOWS_H
#define ORVIK_ENGINE_ALGO_PENDING_FLOWS_H

#include "engine/model/flow_graph.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CPendingFlows {
public:
    enum ECount { eBySource, eByDestination };

    CPendingFlows() = default;
    // The counts may live in the caller's records: a copy would share them.
    CPendingFlows(const CPendingFlows&) = delete;
    CPendingFlows& operator=(const CPendingFlows&) = delete;

    // Every flow between accounts that lies in no cycle, counted at the end given, in a table of
    // its own.
    void Build(const CFlowGraph& graph, ECount count);
    // The same with the count of each slot kept in the field of the caller's record for the slot
    // (a pass keeps what it reads of a flow's end side by side); the records must be one per
    // slot and stay where they are while the set is used.
    template <class Record>
    void Build(const CFlowGraph& graph, ECount count, std::vector<Record>& records,
               int Record::*field)
    {
        BuildAt(graph, count, reinterpret_cast<char*>(&(records.data()->*field)), sizeof(Record),
                records.size());
    }
    // The number of entries with the slot at the counted end (0 for kNoSlot or an empty set).
    int Count(int slot) const
    {
        return slot >= 0 && static_cast<size_t>(slot) < m_nSlots ? *CountAt(slot) : 0;
    }
    // An entry has the slot at the counted end.
    bool Any(int slot) const { return Count(slot) != 0; }
    // Takes one entry of the flow's key, if one is left. `counted` is the flow's slot at the
    // counted end when the caller has it at hand (else it is read from the graph).
    void Take(EFlowKind kind, int index, int counted = CFlowGraph::kNoSlot);

    size_t size() const { return m_nTotal; }
    bool empty() const { return m_nTotal == 0; }

private:
    void BuildAt(const CFlowGraph& graph, ECount count, char* first, size_t stride, size_t slots);
    int* CountAt(int slot) const
    {
        return reinterpret_cast<int*>(m_pCounts + static_cast<size_t>(slot) * m_nStride);
    }

    const CFlowGraph* m_pGraph = nullptr;
    ECount m_eCount = eBySource;
    std::vector<int> m_vecCount;      // by slot, unless the counts live in the caller's records
    char* m_pCounts = nullptr;        // the count of slot 0; the others `m_nStride` bytes apart
    size_t m_nStride = sizeof(int);
    size_t m_nSlots = 0;
    // A bit per flow index (a walk reads them in an order of its own: bits keep them close).
    class Marks {
    public:
        void Reset(size_t flows) { m_vecWords.assign((flows + 63) / 64, 0); }
        bool Test(size_t i) const { return (m_vecWords[i / 64] >> (i % 64) & 1u) != 0; }
        void Set(size_t i) { m_vecWords[i / 64] |= uint64_t{1} << (i % 64); }
        void Clear(size_t i) { m_vecWords[i / 64] &= ~(uint64_t{1} << (i % 64)); }

    private:
        std::vector<uint64_t> m_vecWords;
    };
    Marks m_aMarks[2];                // assignments, internal cost elements
    size_t m_nTotal = 0;
};

#endif // ORVIK_ENGINE_ALGO_PENDING_FLOWS_H
