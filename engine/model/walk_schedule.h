// CWalkSchedule: the order in which a pass's walk will take the flows between accounts, worked
// out beforehand from the flow graph alone (pending counts, cycle gates, missing ends; never a
// value), so that the walk can ask for the memory of the flows some steps ahead of it. The
// schedule only guides those requests: a walk that leaves the foreseen order stops using it,
// which costs time, not a result.
//
// The flow graph keeps one schedule, with room for every flow between accounts, for the passes
// that walk it one after the other; each pass works its own order out into it.
#ifndef ORVIK_ENGINE_MODEL_WALK_SCHEDULE_H
#define ORVIK_ENGINE_MODEL_WALK_SCHEDULE_H

#include <cstddef>
#include <vector>

class CAllocation;

class CWalkSchedule {
public:
    struct Entry {
        const CAllocation* flow;
        int account;     // the slot the walk goes on to from the flow (-1 for none)
        bool finishes;   // the walk finishes that account right after the flow
    };
    // What working a schedule out asks of a slot, packed so that a flow's other end is one read.
    struct Slot {
        long handle;     // its cycle handle, -1 for none
        int pending;     // its count of pending flows
        bool account;    // it holds an account
        int begin[2];    // its flows the walk takes, by kind: [begin, end) of the graph's
        int end[2];      // row or column
    };

    // Makes room for the flows and slots, so that working a schedule out takes no new memory.
    void Reserve(size_t flows, size_t slots)
    {
        if (m_vecEntries.size() < flows)
            m_vecEntries.resize(flows);
        if (m_vecSlots.size() < slots)
            m_vecSlots.resize(slots);
    }
    // Starts an empty schedule; the slots' states are the caller's to fill.
    std::vector<Slot>& Reset(size_t slots)
    {
        m_nSize = 0;
        m_nNext = 0;
        if (m_vecSlots.size() < slots)
            m_vecSlots.resize(slots);
        return m_vecSlots;
    }
    Entry& Add(const CAllocation* flow, int account)
    {
        if (m_nSize == m_vecEntries.size())
            m_vecEntries.emplace_back();
        Entry& entry = m_vecEntries[m_nSize++];
        entry = Entry{flow, account, false};
        return entry;
    }

    // The walk takes the flow: the place after it when it is the one foreseen, else -1 (and
    // from then on always -1).
    int Take(const CAllocation* flow)
    {
        if (m_nNext < 0 || static_cast<size_t>(m_nNext) >= m_nSize ||
            m_vecEntries[static_cast<size_t>(m_nNext)].flow != flow) {
            m_nNext = -1;
            return -1;
        }
        return ++m_nNext;
    }
    // The entry at the place; null past the end.
    const Entry* Get(int place) const
    {
        return place >= 0 && static_cast<size_t>(place) < m_nSize
                   ? &m_vecEntries[static_cast<size_t>(place)]
                   : nullptr;
    }
    size_t size() const { return m_nSize; }
    // The walk has taken every flow in the foreseen order so far: the place of the next.
    int Next() const { return m_nNext; }

private:
    std::vector<Entry> m_vecEntries;
    size_t m_nSize = 0;
    int m_nNext = 0;
    std::vector<Slot> m_vecSlots;
};

#endif // ORVIK_ENGINE_MODEL_WALK_SCHEDULE_H
