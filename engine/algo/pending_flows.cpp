#include "engine/algo/pending_flows.h"

void CPendingFlows::Build(const CFlowGraph& graph, ECount count)
{
    m_pGraph = &graph;
    m_eCount = count;
    m_vecCount.assign(static_cast<size_t>(graph.Slots()), 0);
    m_nTotal = 0;
    for (const EFlowKind kind : {eFlowAssignment, eFlowIBOC}) {
        const std::vector<CFlowGraph::Flow>& flows = graph.Flows(kind);
        std::vector<char>& marks = m_aMarks[kind];
        marks.assign(flows.size(), 0);
        for (size_t i = 0; i < flows.size(); ++i) {
            const CFlowGraph::Flow& flow = flows[i];
            if (graph.InCycle(flow.source, flow.destination))
                continue;
            marks[i] = 1;
            ++m_vecCount[static_cast<size_t>(count == eBySource ? flow.source : flow.destination)];
            ++m_nTotal;
        }
    }
}

void CPendingFlows::Take(EFlowKind kind, int index, int counted)
{
    if (m_pGraph == nullptr || index < 0)
        return;
    const auto end = [this](const CFlowGraph::Flow& flow) {
        return m_eCount == eBySource ? flow.source : flow.destination;
    };
    char* mark = &m_aMarks[kind][static_cast<size_t>(index)];
    if (*mark == 0) {
        // The twin has the same key, so the same ends.
        const CFlowGraph::Flow& flow = m_pGraph->At(kind, index);
        if (flow.twin < 0)
            return;
        const EFlowKind other = kind == eFlowAssignment ? eFlowIBOC : eFlowAssignment;
        mark = &m_aMarks[other][static_cast<size_t>(flow.twin)];
        if (*mark == 0)
            return;
        counted = end(flow);
    } else if (counted == CFlowGraph::kNoSlot) {
        counted = end(m_pGraph->At(kind, index));
    }
    *mark = 0;
    --m_vecCount[static_cast<size_t>(counted)];
    --m_nTotal;
}
