// CCycleGate: the gate that the consumption and cost passes keep at every cycle while they walk.
// The members of a cycle wait at its gate until every member listed in it has arrived; the last
// one to arrive opens it, the pass then handles the cycle as a whole and has every member
// finished, in ascending id, and from then on the members pass the open gate.
//
// A gate knows the members listed in its cycle when the pass started: an item listed in two
// cycles waits at the gate of the handle it arrives with.
#ifndef ORVIK_ENGINE_ALGO_CYCLE_GATE_H
#define ORVIK_ENGINE_ALGO_CYCLE_GATE_H

#include "engine/model/model.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

class CCycleGate {
public:
    enum EArrival {
        ePass,   // no gate under the handle, or an open one: the account goes on
        eWait,   // the gate stays shut (also for an id it does not list or that has arrived)
        eOpen    // the last member arrived: the cycle is complete
    };

    // A shut gate for every cycle of the map, with all its members waiting.
    void Reset(const CycleMap& cycles)
    {
        m_mapGates.clear();
        m_mapGates.reserve(cycles.size());
        for (const auto& [handle, members] : cycles) {
            Gate& gate = m_mapGates[handle];
            gate.ids.assign(members.begin(), members.end());
            gate.arrived.assign(members.size(), 0);
            gate.left = members.size();
        }
    }

    // The member id arrives at the gate of the handle.
    EArrival Arrive(long handle, long id)
    {
        const auto found = m_mapGates.find(handle);
        if (found == m_mapGates.end() || found->second.left == 0)
            return ePass;
        Gate& gate = found->second;
        const std::ptrdiff_t at = gate.Find(id);
        if (at < 0 || gate.arrived[static_cast<size_t>(at)] != 0)
            return eWait;
        gate.arrived[static_cast<size_t>(at)] = 1;
        return --gate.left == 0 ? eOpen : eWait;
    }

    // The id is listed at the handle's gate and has not arrived yet.
    bool Waiting(long handle, long id) const
    {
        const auto found = m_mapGates.find(handle);
        if (found == m_mapGates.end())
            return false;
        const std::ptrdiff_t at = found->second.Find(id);
        return at >= 0 && found->second.arrived[static_cast<size_t>(at)] == 0;
    }

private:
    struct Gate {
        std::vector<long> ids;      // ascending
        std::vector<char> arrived;  // by position in ids
        size_t left = 0;

        std::ptrdiff_t Find(long id) const
        {
            const auto it = std::lower_bound(ids.begin(), ids.end(), id);
            return it != ids.end() && *it == id ? it - ids.begin() : -1;
        }
    };

    std::unordered_map<long, Gate> m_mapGates;
};

#endif // ORVIK_ENGINE_ALGO_CYCLE_GATE_H
