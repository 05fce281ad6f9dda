// CountedMap<Base, Adopt>: an ordinary ordered map (Base, a std::map) that counts the changes of
// its membership (insertions, removals, clearing, swapping, assigning), so that an index built
// from it can tell that it is stale even when the number of entries is the same. Every entry
// that enters the map is handed to Adopt::Adopt(entry) first (the flow maps point each flow at
// the key of its node there).
// An entry assigned in place keeps its node and does not count. Operations that would move nodes
// between maps behind the counter's back (extract, merge) and the default-constructing
// operator[] are not offered.
#ifndef ORVIK_ENGINE_MODEL_COUNTED_MAP_H
#define ORVIK_ENGINE_MODEL_COUNTED_MAP_H

#include <cstdint>
#include <type_traits>
#include <utility>

// Entries need nothing on entering the map.
struct AdoptAsIs {
    template <class Entry>
    static void Adopt(Entry&)
    {
    }
};

template <class Base, class Adopt = AdoptAsIs>
class CountedMap : public Base {
public:
    using typename Base::const_iterator;
    using typename Base::iterator;
    using typename Base::key_type;
    using typename Base::mapped_type;
    using typename Base::size_type;
    using typename Base::value_type;

    CountedMap() = default;
    CountedMap(const CountedMap& other) : Base(other) { AdoptAll(); }
    CountedMap(CountedMap&& other) noexcept : Base(std::move(other)) { ++other.m_nChanges; }
    CountedMap& operator=(const CountedMap& other)
    {
        if (this != &other) {
            Base::operator=(other);
            AdoptAll();
            ++m_nChanges;
        }
        return *this;
    }
    CountedMap& operator=(CountedMap&& other) noexcept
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
        return Adopted(Base::insert(value));
    }
    std::pair<iterator, bool> insert(value_type&& value)
    {
        return Adopted(Base::insert(std::move(value)));
    }
    template <class P, std::enable_if_t<std::is_constructible_v<value_type, P&&>, int> = 0>
    std::pair<iterator, bool> insert(P&& value)
    {
        return Adopted(Base::insert(std::forward<P>(value)));
    }
    iterator insert(const_iterator hint, const value_type& value)
    {
        const size_type before = Base::size();
        return Adopted(Base::insert(hint, value), before);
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
        return Adopted(Base::emplace(std::forward<Args>(args)...));
    }
    template <class... Args>
    iterator emplace_hint(const_iterator hint, Args&&... args)
    {
        const size_type before = Base::size();
        return Adopted(Base::emplace_hint(hint, std::forward<Args>(args)...), before);
    }
    template <class... Args>
    std::pair<iterator, bool> try_emplace(const key_type& key, Args&&... args)
    {
        return Adopted(Base::try_emplace(key, std::forward<Args>(args)...));
    }
    template <class... Args>
    iterator try_emplace(const_iterator hint, const key_type& key, Args&&... args)
    {
        const size_type before = Base::size();
        return Adopted(Base::try_emplace(hint, key, std::forward<Args>(args)...), before);
    }

    // An assigned entry keeps its node: only an inserted one counts.
    template <class M>
    std::pair<iterator, bool> insert_or_assign(const key_type& key, M&& value)
    {
        auto result = Base::insert_or_assign(key, std::forward<M>(value));
        Adopt::Adopt(*result.first);
        if (result.second)
            ++m_nChanges;
        return result;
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
    void swap(CountedMap& other) noexcept
    {
        Base::swap(other);
        ++m_nChanges;
        ++other.m_nChanges;
    }

    template <class... Args>
    void extract(Args&&...) = delete;
    template <class... Args>
    void merge(Args&&...) = delete;
    template <class K>
    mapped_type& operator[](K&&) = delete;

private:
    std::pair<iterator, bool> Adopted(std::pair<iterator, bool> result)
    {
        if (result.second) {
            Adopt::Adopt(*result.first);
            ++m_nChanges;
        }
        return result;
    }
    // A hinted insertion does not tell whether it inserted; the size does.
    iterator Adopted(iterator it, size_type before)
    {
        if (Base::size() != before) {
            Adopt::Adopt(*it);
            ++m_nChanges;
        }
        return it;
    }
    void AdoptAll()
    {
        for (auto& entry : *this)
            Adopt::Adopt(entry);
    }

    uint64_t m_nChanges = 0;
};

#endif // ORVIK_ENGINE_MODEL_COUNTED_MAP_H
