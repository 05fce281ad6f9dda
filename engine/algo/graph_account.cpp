#include "engine/algo/graph_account.h"

#include "engine/algo/algorithm.h"

namespace {

// The slot has a flow of the kind leaving it, or entering it.
bool AnyOut(const CFlowGraph& graph, EFlowKind kind, int slot)
{
    return graph.OutBegin(kind, slot) < graph.OutEnd(kind, slot);
}
bool AnyIn(const CFlowGraph& graph, EFlowKind kind, int slot)
{
    return graph.InBegin(kind, slot) < graph.InEnd(kind, slot);
}

// The model uses the id the passes give a missing account: an account or unit under it, or a
// flow of any kind from or to it.
bool UsesMissingAccountId(const CModel& model, const CFlowGraph& graph)
{
    if (model.m_mapAccounts.count(kMissingAccountId) != 0 ||
        model.m_mapExtUnits.count(kMissingAccountId) != 0)
        return true;
    const int slot = graph.SlotOf(kMissingAccountId);
    if (slot == CFlowGraph::kNoSlot)
        return false;
    for (const EFlowKind kind : {eFlowAssignment, eFlowIBOC, eFlowXBOC})
        if (AnyOut(graph, kind, slot) || AnyIn(graph, kind, slot))
            return true;
    return false;
}

// The lowest id other than -1 that the passes would give an account of the id -1 (a source of
// an assignment or internal cost element, a destination of an external cost element or a cycle
// member that the model holds no account under), or whose account has another id of its own (one
// given before); none when every id has its own account.
std::optional<long> LowestMissingAccount(const CModel& model, const CFlowGraph& graph)
{
    std::optional<long> lowest;
    const auto note = [&lowest](long id) {
        if (id != kMissingAccountId && (!lowest || id < *lowest))
            lowest = id;
    };
    for (int slot = 0; slot < graph.Slots() && !lowest; ++slot) {
        const CAccount* account = graph.Account(slot);
        if (account != nullptr ? account->Id() != graph.IdOf(slot)
                               : AnyOut(graph, eFlowAssignment, slot) ||
                                     AnyOut(graph, eFlowIBOC, slot) || AnyIn(graph, eFlowXBOC, slot))
            note(graph.IdOf(slot));
    }
    for (const auto& [handle, members] : model.m_mapCycles)
        for (long member : members)
            if (model.FindAccount(member) == nullptr)
                note(member);
    return lowest;
}

} // namespace

CAccount& GraphAccountAt(CModel& model, CFlowGraph& graph, long id)
{
    const int slot = graph.SlotOf(id);
    if (slot != CFlowGraph::kNoSlot && graph.Account(slot) != nullptr)
        return *graph.Account(slot);
    CAccount& account = FindOrInsert(model.m_mapAccounts, id,
                                     [] { return CAccount(kMissingAccountId, EModule(-1)); });
    if (slot != CFlowGraph::kNoSlot)
        graph.SetAccount(slot, &account);
    return account;
}

CAccount& GraphAccountAtSlot(CModel& model, CFlowGraph& graph, int slot)
{
    CAccount* account = graph.Account(slot);
    return account != nullptr ? *account : GraphAccountAt(model, graph, graph.IdOf(slot));
}

std::optional<long> MissingAccountBesideItsId(CModel& model)
{
    // The graph as cycle detection left it serves when it matches the flows (the accounts come
    // from the map then); the ids are searched only in a model that uses -1.
    const CFlowGraph* graph = model.CurrentFlowGraph();
    if (graph == nullptr)
        graph = &model.PrepareFlowGraph();
    if (!UsesMissingAccountId(model, *graph))
        return std::nullopt;
    return LowestMissingAccount(model, model.PrepareFlowGraph());
}
