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
#include <vector>

class CPendingFlows {
public:
    enum ECount { eBySource, eByDestination };

    // Every flow between accounts that lies in no cycle, counted at the end given.
    void Build(const CFlowGraph& graph, ECount count);
    // The number of entries with the slot at the counted end (0 for kNoSlot or an empty set).
    int Count(int slot) const
    {
        return slot >= 0 && static_cast<size_t>(slot) < m_vecCount.size()
                   ? m_vecCount[static_cast<size_t>(slot)]
                   : 0;
    }
    // An entry has the slot at the counted end.
    bool Any(int slot) const { return Count(slot) != 0; }
    // Takes one entry of the flow's key, if one is left. `counted` is the flow's slot at the
    // counted end when the caller has it at hand (else it is read from the graph).
    void Take(EFlowKind kind, int index, int counted = CFlowGraph::kNoSlot);

    size_t size() const { return m_nTotal; }
    bool empty() const { return m_nTotal == 0; }

private:
    const CFlowGraph* m_pGraph = nullptr;
    ECount m_eCount = eBySource;
    std::vector<int> m_vecCount;      // by slot
    std::vector<char> m_aMarks[2];    // by flow index: assignments, internal cost elements
    size_t m_nTotal = 0;
};

#endif // ORVIK_ENGINE_ALGO_PENDING_FLOWS_H
