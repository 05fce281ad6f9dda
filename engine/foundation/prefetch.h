// Asking the processor early for the memory of an item that a walk reads soon.
#ifndef ORVIK_ENGINE_FOUNDATION_PREFETCH_H
#define ORVIK_ENGINE_FOUNDATION_PREFETCH_H

#include <cstdint>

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

#endif // ORVIK_ENGINE_FOUNDATION_PREFETCH_H
