// AllocationMap<T>: the model's map of one flow kind, keyed by CAllocKey in source order. It is
// a map that counts the changes of its membership (see CountedMap), and every flow that enters
// it is pointed at the key of its node (CAllocation::SetKey), so a flow's key pointer is never
// left dangling.
#ifndef ORVIK_ENGINE_MODEL_ALLOCATION_MAP_H
#define ORVIK_ENGINE_MODEL_ALLOCATION_MAP_H

#include "engine/model/counted_map.h"
#include "engine/model/flow.h"
#include "engine/model/node_pool.h"

#include <map>
#include <set>
#include <utility>

// Points a flow that enters its map at the key of its node.
struct AdoptFlowKey {
    template <class Entry>
    static void Adopt(Entry& entry)
    {
        entry.second.SetKey(&entry.first);
    }
};

template <class T>
using AllocationMap =
    CountedMap<std::map<CAllocKey, T, OrderBySource, NodePoolAllocator<std::pair<const CAllocKey, T>>>,
               AdoptFlowKey>;

// A destination index: the keys of one flow map in destination order.
using AllocKeyByDest = std::set<CAllocKey, OrderByDest, NodePoolAllocator<CAllocKey>>;

#endif // ORVIK_ENGINE_MODEL_ALLOCATION_MAP_H
