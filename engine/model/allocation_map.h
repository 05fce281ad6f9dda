// AllocationMap<T>: the model's map of one flow kind, keyed by CAllocKey in source order. It is
// an ordinary ordered map with two additions:
// - every flow that enters the map is pointed at the key of its node (CAllocation::SetKey), so
//   a flow's key pointer is never left dangling;
// - it counts the changes of its membership (insertions, removals, clearing, swapping), so that
//   an index built from it can tell that it is stale even when the number of flows is the same.
// Operations that would move nodes between maps behind the counter's back (extract, merge) and
// the default-constructing operator[] are not offered.
#ifndef ORVIK_ENGINE_MODEL_ALLOCATION_MAP_H
#define ORVIK_ENGINE_MODEL_ALLOCATION_MAP_H

#include "engine/model/flow.h"
#include "engine/model/node_pool.h"

#include <cstdint>
#include <map>
#include <set>
#include <type_traits>
#include <utility>

template <class T>
class AllocationMap
    : public std::map<CAllocKey, T, OrderBySource,
                      NodePoolAllocator<std::pair<const CAllocKey, T>>> {
    using Base = std::map<CAllocKey, T, OrderBySource,
                          NodePoolAllocator<std::pair<const CAllocKey, T>>>;

public:
    using typename Base::const_iterator;
    using typename Base::iterator;
    using typename Base::key_type;
    using typename Base::size_type;
    using typename Base::value_type;

    AllocationMap() = default;
    AllocationMap(const AllocationMap& other) : Base(other) { AdoptAll(); }
    AllocationMap(AllocationMap&& other) noexcept : Base(std::move(other)) {}
    AllocationMap& operator=(const AllocationMap& other)
    {
        if (this != &other) {
            Base::operator=(other);
            AdoptAll();
            ++m_nChanges;
        }
        return *this;
    }
    AllocationMap& operator=(AllocationMap&& other) noexcept
    {
        Base::operator=(std::move(other));
        ++m_nChanges;
        ++other.m_nChanges;
        return *this;
    }

    // Grows by one with every change of membership.
    uint64_t Changes() const { return m_nChanges; }

    std::pair<iterator, bool> insert(const value_type& value)
    {
        return Adopt(Base::insert(value));
    }
    std::pair<iterator, bool> insert(value_type&& value)
    {
        return Adopt(Base::insert(std::move(value)));
    }
    template <class P, std::enable_if_t<std::is_constructible_v<value_type, P&&>, int> = 0>
    std::pair<iterator, bool> insert(P&& value)
    {
        return Adopt(Base::insert(std::forward<P>(value)));
    }
    iterator insert(const_iterator hint, const value_type& value)
    {
        return AdoptHinted(Base::insert(hint, value));
    }
    template <class InputIt>
    void insert(InputIt first, InputIt last)
    {
        for (; first != last; ++first)
            insert(*first);
    }
    template <class... Args>
    std::pair<iterator, bool> emplace(Args&&... args)
    {
        return Adopt(Base::emplace(std::forward<Args>(args)...));
    }
    template <class... Args>
    iterator emplace_hint(const_iterator hint, Args&&... args)
    {
        return AdoptHinted(Base::emplace_hint(hint, std::forward<Args>(args)...));
    }
    template <class... Args>
    std::pair<iterator, bool> try_emplace(const key_type& key, Args&&... args)
    {
        return Adopt(Base::try_emplace(key, std::forward<Args>(args)...));
    }
    template <class... Args>
    iterator try_emplace(const_iterator hint, const key_type& key, Args&&... args)
    {
        return AdoptHinted(Base::try_emplace(hint, key, std::forward<Args>(args)...));
    }

    iterator erase(const_iterator position)
    {
        ++m_nChanges;
        return Base::erase(position);
    }
    iterator erase(iterator position)
    {
        ++m_nChanges;
        return Base::erase(position);
    }
    iterator erase(const_iterator first, const_iterator last)
    {
        if (first != last)
            ++m_nChanges;
        return Base::erase(first, last);
    }
    size_type erase(const key_type& key)
    {
        const size_type removed = Base::erase(key);
        if (removed)
            ++m_nChanges;
        return removed;
    }
    void clear() noexcept
    {
        if (!Base::empty())
            ++m_nChanges;
        Base::clear();
    }
    void swap(AllocationMap& other) noexcept
    {
        Base::swap(other);
        ++m_nChanges;
        ++other.m_nChanges;
    }

    template <class... Args>
    void extract(Args&&...) = delete;
    template <class... Args>
    void merge(Args&&...) = delete;
    template <class... Args>
    void insert_or_assign(Args&&...) = delete;
    template <class K>
    T& operator[](K&&) = delete;

private:
    std::pair<iterator, bool> Adopt(std::pair<iterator, bool> result)
    {
        if (result.second) {
            result.first->second.SetKey(&result.first->first);
            ++m_nChanges;
        }
        return result;
    }
    // A hinted insertion does not tell whether it inserted; the size does.
    iterator AdoptHinted(iterator it)
    {
        if (it->second.Key() == it->first && &it->second.Key() == &it->first)
            return it;
        it->second.SetKey(&it->first);
        ++m_nChanges;
        return it;
    }
    void AdoptAll()
    {
        for (auto& entry : *this)
            entry.second.SetKey(&entry.first);
    }

    uint64_t m_nChanges = 0;
};

// A destination index: the keys of one flow map in destination order.
using AllocKeyByDest = std::set<CAllocKey, OrderByDest, NodePoolAllocator<CAllocKey>>;

#endif // ORVIK_ENGINE_MODEL_ALLOCATION_MAP_H
