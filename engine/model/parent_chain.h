// ClimbParents: the one walk up a parent chain of the model, through a map of items keyed by
// id; the center hierarchy and the dimension member trees are climbed with it.
#ifndef ORVIK_ENGINE_MODEL_PARENT_CHAIN_H
#define ORVIK_ENGINE_MODEL_PARENT_CHAIN_H

#include <cstddef>
#include <optional>

// Climbs from start through the parents that items holds. parentOf(item) gives the id of the
// item's parent, or nothing where the chain ends (a root); each parent reached is passed to
// step, and the climb goes on while step returns true. The climb also ends at a parent id the
// map does not hold and after as many steps as the map has items, so that a chain that comes
// back to itself ends. Returns the last item reached.
template <class Item, class Map, class ParentOf, class Step>
Item& ClimbParents(Item& start, Map& items, ParentOf parentOf, Step step)
{
    Item* current = &start;
    for (std::size_t steps = 0; steps < items.size(); ++steps) {
        const std::optional<long> parentId = parentOf(*current);
        if (!parentId)
            break;
        const auto parent = items.find(*parentId);
        if (parent == items.end())
            break;
        current = &parent->second;
        if (!step(*current))
            break;
    }
    return *current;
}

#endif // ORVIK_ENGINE_MODEL_PARENT_CHAIN_H
