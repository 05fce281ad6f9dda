// The account under an id for the passes that walk the flow graph: the graph keeps a pointer to
// each slot's account, and an account the model gains under a slot's id during a pass.
#ifndef ORVIK_ENGINE_ALGO_GRAPH_ACCOUNT_H
#define ORVIK_ENGINE_ALGO_GRAPH_ACCOUNT_H

#include "engine/model/model.h"

#include <cstdint>

// The account stored under the id; a missing id gets CAccount(-1, -1), which the graph keeps.
CAccount& GraphAccountAt(CModel& model, CFlowGraph& graph, long id);
// The same for an id whose slot is known.
CAccount& GraphAccountAtSlot(CModel& model, CFlowGraph& graph, int slot);

// Asks the processor early for every cache line of an item the walk reads soon, so that the
// reads of the items a step leads to overlap instead of waiting one after the other.
template <class Item>
void Prefetch(const Item* item)
{
    constexpr std::uintptr_t kLine = 64;
    if (item == nullptr)
        return;
    const auto first = reinterpret_cast<std::uintptr_t>(item) & ~(kLine - 1);
    const auto last = reinterpret_cast<std::uintptr_t>(item) + sizeof(Item) - 1;
    for (std::uintptr_t line = first; line <= last; line += kLine)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

#endif // ORVIK_ENGINE_ALGO_GRAPH_ACCOUNT_H
