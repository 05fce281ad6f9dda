#include "engine/algo/graph_account.h"

#include "engine/algo/algorithm.h"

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
