// The work queues of the contribution walks.
//
// - xqueue: a keyed first-in-first-out queue. Every key occurs once; reaching a key that waits
//   moves it to the tail (its value stays, so callers add to it), so each waiting item is taken
//   once with everything that reached it meanwhile.
// - lru_instance: one level of a multi_lru, an xqueue with a memory threshold and a size
//   threshold (0: none).
// - multi_lru: levels of xqueues, the newest taking new keys and giving its front. When the
//   newest level grows past its size threshold, a new level with half the threshold (at least
//   1000) opens and takes up to a tenth of its threshold (at most 1000) of the oldest entries of
//   the level before; a level that has handed out its last entry closes and work goes on in the
//   level before. A key may then wait in two levels at once and is taken once from each.
// - xqueue2: the same queue as xqueue, over multi-stage path keys, taken from the front.
#ifndef ORVIK_ENGINE_ALGO_CONTRIBUTION_QUEUE_H
#define ORVIK_ENGINE_ALGO_CONTRIBUTION_QUEUE_H

#include "engine/foundation/shims.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

template <class K, class V, class Hash = std::hash<K>>
class xqueue {
public:
    using entry = std::pair<K, V>;

    xqueue() = default;
    // Keeps the order.
    xqueue(const xqueue& other) { CopyFrom(other); }
    xqueue& operator=(const xqueue& other)
    {
        if (this != &other) {
            m_list.clear();
            m_map.clear();
            CopyFrom(other);
        }
        return *this;
    }

    // A new key is appended at the tail with the value V(); a waiting key moves to the tail.
    V& operator[](const K& key)
    {
        const auto found = m_map.find(key);
        if (found == m_map.end()) {
            m_list.emplace_back(key, V());
            m_map.emplace(key, std::prev(m_list.end()));
            return m_list.back().second;
        }
        m_list.splice(m_list.end(), m_list, found->second);
        return found->second->second;
    }
    // A new key is appended with the value; a waiting key moves to the tail and adds it.
    void push(const K& key, const V& value) { (*this)[key] += value; }
    // Removes the front entry (nothing when empty).
    void pop()
    {
        if (m_list.empty())
            return;
        m_map.erase(m_list.front().first);
        m_list.pop_front();
    }
    // The entry that has waited longest; the queue must not be empty.
    const entry& front() const { return m_list.front(); }
    // The value of a waiting key; null when it does not wait.
    V* find(const K& key)
    {
        const auto found = m_map.find(key);
        return found == m_map.end() ? nullptr : &found->second->second;
    }
    unsigned long size() const { return static_cast<unsigned long>(m_list.size()); }
    bool empty() const { return m_list.empty(); }

private:
    void CopyFrom(const xqueue& other)
    {
        for (const entry& e : other.m_list)
            push(e.first, e.second);
    }

    std::list<entry> m_list;
    std::unordered_map<K, typename std::list<entry>::iterator, Hash> m_map;
};

template <class K, class V>
class lru_instance {
public:
    lru_instance(unsigned long memoryThreshold, unsigned long sizeThreshold)
        : m_nMemoryThreshold(memoryThreshold), m_nSizeThreshold(sizeThreshold)
    {
    }

    unsigned long SizeThreshold() const { return m_nSizeThreshold; }
    unsigned long MemoryThreshold() const { return m_nMemoryThreshold; }
    void SizeThreshold(unsigned long threshold) { m_nSizeThreshold = threshold; }

    xqueue<K, V> m_queue;

private:
    unsigned long m_nMemoryThreshold;
    unsigned long m_nSizeThreshold;
};

template <class K, class V>
class multi_lru {
public:
    // Available memory (bytes) above which the first level is bounded by memory.
    static constexpr unsigned long kMemoryLevel = 943718400;
    static constexpr unsigned long kMemoryBase = 524288000;
    // The size threshold of the first level when it is bounded by size.
    static constexpr unsigned long kFirstLevelSize = 100000;
    static constexpr unsigned long kLevelFloor = 1000;
    static constexpr unsigned long kMaxMoved = 1000;
    static constexpr unsigned long kMemoryCheckStep = 10000;

    explicit multi_lru(unsigned long firstLevelSize = kFirstLevelSize)
        : m_nFirstLevelSize(firstLevelSize)
    {
    }

    // One empty level: bounded by memory when more than 900 MiB are available, else by size.
    void Init()
    {
        m_levels.clear();
        m_nNextMemoryCheck = 0;
        const unsigned long memory = AvailableMemory();
        if (memory > kMemoryLevel)
            m_levels.emplace_back(
                static_cast<unsigned long>(static_cast<double>(memory - kMemoryBase) * 0.5) +
                    kMemoryBase,
                0);
        else
            m_levels.emplace_back(0, m_nFirstLevelSize);
        DumpStateSummary(L"Push LRU");
    }

    // The value of the key in the newest level (a new key starts at V()); the newest level may
    // then pass on its oldest entries to a new one.
    V& operator[](const K& key)
    {
        lru_instance<K, V>& newest = m_levels.back();
        V* value = &newest.m_queue[key];
        const unsigned long size = newest.m_queue.size();
        if (newest.SizeThreshold() == 0) {
            if (m_nNextMemoryCheck < size) {
                m_nNextMemoryCheck += kMemoryCheckStep;
                if (CheckMemoryThreshold())
                    value = Relocated(key);
            }
        } else if (newest.SizeThreshold() < size) {
            PushLRU();
            value = Relocated(key);
        }
        return *value;
    }

    // When the available memory lies below the newest level's memory threshold, the level is
    // bounded at its current size and a new level opens; true when it did.
    bool CheckMemoryThreshold()
    {
        lru_instance<K, V>& newest = m_levels.back();
        if (AvailableMemory() >= newest.MemoryThreshold())
            return false;
        newest.SizeThreshold(newest.m_queue.size());
        PushLRU();
        return true;
    }

    void PushLRU()
    {
        const unsigned long half =
            static_cast<unsigned long>(static_cast<double>(m_levels.back().SizeThreshold()) * 0.5);
        m_levels.emplace_back(0, half <= kLevelFloor ? kLevelFloor : half);
        lru_instance<K, V>& fresh = m_levels.back();
        lru_instance<K, V>& previous = *std::prev(m_levels.end(), 2);
        const unsigned long moved = std::min(
            static_cast<unsigned long>(static_cast<double>(fresh.SizeThreshold()) * 0.1),
            kMaxMoved);
        for (unsigned long i = 0; i < moved && !previous.m_queue.empty(); ++i) {
            const auto& [key, value] = previous.m_queue.front();
            fresh.m_queue.push(key, value);
            previous.m_queue.pop();
        }
        DumpStateSummary(L"Push LRU");
    }

    // Removes the newest level's front; a newest level with at most one entry and older levels
    // behind it closes instead.
    void pop()
    {
        lru_instance<K, V>& newest = m_levels.back();
        if (newest.m_queue.size() > 1 || m_levels.size() == 1) {
            newest.m_queue.pop();
            return;
        }
        m_levels.pop_back();
        DumpStateSummary(L"Pop  LRU");
    }

    // True when only one level is left and it is empty. Empty newest levels with older levels
    // behind them are closed first, so that a non-empty queue always has a front.
    bool empty()
    {
        while (m_levels.size() > 1 && m_levels.back().m_queue.empty())
            pop();
        return m_levels.back().m_queue.empty();
    }
    // The newest level's front; the queue must not be empty.
    const typename xqueue<K, V>::entry& front() const { return m_levels.back().m_queue.front(); }

    unsigned long Levels() const { return static_cast<unsigned long>(m_levels.size()); }
    const std::list<lru_instance<K, V>>& LevelList() const { return m_levels; }

    // A diagnostic hook; writes nothing.
    void DumpStateSummary(const std::wstring&) const {}

private:
    // The available memory as the platform reports it (0 here: no figure).
    static unsigned long AvailableMemory()
    {
        _MEMORYSTATUS status{};
        status.dwLength = 64;
        GlobalMemoryStatus(&status);
        return status.dwAvailVirtual;
    }
    // The key's value after a new level took entries: in the new level when it moved there, else
    // where it waited.
    V* Relocated(const K& key)
    {
        V* moved = m_levels.back().m_queue.find(key);
        return moved ? moved : std::prev(m_levels.end(), 2)->m_queue.find(key);
    }

    std::list<lru_instance<K, V>> m_levels;
    unsigned long m_nNextMemoryCheck = 0;
    unsigned long m_nFirstLevelSize;
};

// The hash of a key type that hashes itself (hash()).
template <class K>
struct member_hash {
    std::size_t operator()(const K& key) const { return static_cast<std::size_t>(key.hash()); }
};

template <class K, class V>
class xqueue2 : public xqueue<K, V, member_hash<K>> {
public:
    // Copies the front key and value out and removes them; the queue must not be empty.
    void take_front(K& key, V& value)
    {
        key = this->front().first;
        value = this->front().second;
        this->pop();
    }
};

#endif // ORVIK_ENGINE_ALGO_CONTRIBUTION_QUEUE_H
