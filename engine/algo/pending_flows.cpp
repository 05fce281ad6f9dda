#include "engine/algo/pending_flows.h"

void CPendingFlows::Build(const CFlowGraph& graph, ECount count)
{
    m_vecCount.assign(static_cast<size_t>(graph.Slots()), 0);
    BuildAt(graph, count, reinterpret_cast<char*>(m_vecCount.data()), sizeof(int), m_vecCount.size());
}

void CPendingFlows::BuildAt(const CFlowGraph& graph, ECount count, char* first, size_t stride,
                            size_t slots)
{
    m_pGraph = &graph;
    m_eCount = count;
    m_pCounts = first;
    m_nStride = stride;
    m_nSlots = slots;
    m_nTotal = 0;
    // The marks in map order: a flow lies in a cycle when both ends have the same handle (the
    // other end is read only for a source in a cycle).
    for (const EFlowKind kind : {eFlowAssignment, eFlowIBOC}) {
        const std::vector<CFlowGraph::Flow>& flows = graph.Flows(kind);
        Marks& marks = m_aMarks[kind];
        marks.Reset(flows.size());
        for (size_t i = 0; i < flows.size(); ++i) {
            const CFlowGraph::Flow& flow = flows[i];
            if (graph.InCycle(flow.source, flow.destination))
                continue;
            marks.Set(i);
            ++m_nTotal;
        }
    }
    // The counts slot by slot: the flows of its row (or column), less those in its cycle.
    for (size_t slot = 0; slot < slots && slot < static_cast<size_t>(graph.Slots()); ++slot) {
        const int at = static_cast<int>(slot);
        int pending = 0;
        for (const EFlowKind kind : {eFlowAssignment, eFlowIBOC}) {
            const bool rows = count == eBySource;
            const int begin = rows ? graph.OutBegin(kind, at) : graph.InBegin(kind, at);
            const int end = rows ? graph.OutEnd(kind, at) : graph.InEnd(kind, at);
            if (graph.CycleHandle(at) == -1) {
                pending += end - begin;
                continue;
            }
            // Lying in a cycle is the same seen from either end.
            for (int i = begin; i < end; ++i) {
                const int other = rows ? graph.At(kind, i).destination : graph.InColumn(kind, i).source;
                pending += graph.InCycle(at, other) ? 0 : 1;
            }
        }
        *CountAt(at) = pending;
    }
    for (size_t slot = static_cast<size_t>(graph.Slots()); slot < slots; ++slot)
        *CountAt(static_cast<int>(slot)) = 0;
}

void CPendingFlows::Take(EFlowKind kind, int index, int counted)
{
    if (m_pGraph == nullptr || index < 0)
        return;
    const auto end = [this](const CFlowGraph::Flow& flow) {
        return m_eCount == eBySource ? flow.source : flow.destination;
    };
    Marks* marks = &m_aMarks[kind];
    size_t at = static_cast<size_t>(index);
    if (!marks->Test(at)) {
        // The twin has the same key, so the same ends.
        const CFlowGraph::Flow& flow = m_pGraph->At(kind, index);
        if (flow.twin < 0)
            return;
        marks = &m_aMarks[kind == eFlowAssignment ? eFlowIBOC : eFlowAssignment];
        at = static_cast<size_t>(flow.twin);
        if (!marks->Test(at))
            return;
        counted = end(flow);
    } else if (counted == CFlowGraph::kNoSlot) {
        counted = end(m_pGraph->At(kind, index));
    }
    marks->Clear(at);
    --*CountAt(counted);
    --m_nTotal;
}
