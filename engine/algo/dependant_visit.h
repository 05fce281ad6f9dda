// dependant_visit: walks a model's items in dependency order and tells a summary (T, used with
// CPhysStageSummary) what it meets: discover_acct when an item is first reached, examine_ce for
// each flow followed, ready_acct when every input of an item has arrived and ready_cycle when
// every outside input of a cycle's members has arrived.
//
// An item needs one arrival per incoming flow outside any cycle, one more when it has no
// incoming allocation (its own start) and one more when it carries entered cost. Flows inside
// a cycle are never followed: a member that is complete counts one arrival at its cycle, and the
// cycle is made ready as a whole once every member with an outside input (or entered cost) has
// arrived; then its members' flows out of the cycle are followed. A cycle none of whose members
// has such an input is never made ready, nor is anything reached only through it.
//
// Usage: gather_max_asgn_cnt over the three flow maps, gather_ece_cnt over the external units
// and the accounts, gather_cycle_cnt, then discover_starting_acct over the external units and
// the accounts. The walk recurses along the flows.
#ifndef ORVIK_ENGINE_ALGO_DEPENDANT_VISIT_H
#define ORVIK_ENGINE_ALGO_DEPENDANT_VISIT_H

#include "engine/model/model.h"

#include <map>

template <class T>
class dependant_visit {
public:
    struct visit_cnt {
        unsigned long count = 0;    // arrivals so far
        unsigned long needed = 0;   // arrivals expected
    };

    dependant_visit(CModel& model, T& summary) : m_model(model), m_summary(summary) {}

    // Every flow outside a cycle adds one to its destination's needed count.
    template <class Flows>
    void gather_max_asgn_cnt(const Flows& flows)
    {
        for (const auto& [key, flow] : flows)
            if (m_model.FindCycle(key) == nullptr)
                ++m_items[key.m_nDestId].needed;
    }

    // A unit without incoming allocation needs its own start.
    void gather_ece_cnt(const ExternalUnitMap& units)
    {
        for (const auto& [id, unit] : units)
            if (!unit.HasIncomingAllocation(m_model))
                ++m_items[id].needed;
    }
    // An account needs its own start without incoming allocation, and one for entered cost.
    void gather_ece_cnt(const AccountMap& accounts)
    {
        for (const auto& [id, account] : accounts) {
            if (!account.HasIncomingAllocation(m_model))
                ++m_items[id].needed;
            if (HasEnteredCost(account))
                ++m_items[id].needed;
        }
    }

    // A cycle needs one arrival per member with an input from outside any cycle or with
    // entered cost.
    void gather_cycle_cnt()
    {
        for (const auto& [handle, members] : m_model.m_mapCycles)
            for (long id : members) {
                const auto account = m_model.m_mapAccounts.find(id);
                if (account != m_model.m_mapAccounts.end() &&
                    (account->second.HasIncomingAllocationNonCyclic(m_model) ||
                     HasEnteredCost(account->second)))
                    ++m_cycles[handle].needed;
            }
    }

    // The start of every unit without incoming allocation.
    void discover_starting_acct(ExternalUnitMap& units)
    {
        for (auto& [id, unit] : units) {
            if (unit.HasIncomingAllocation(m_model))
                continue;
            Arrive(id, unit);
            if (Complete(id) && m_model.FindCycleHandle(id) == -1) {
                m_summary.ready_acct(unit);
                VisitAllOut(unit);
            }
        }
    }
    // The start and the entered cost of every account that has either.
    void discover_starting_acct(AccountMap& accounts)
    {
        for (auto& [id, account] : accounts) {
            const bool start = !account.HasIncomingAllocation(m_model);
            const bool entered = HasEnteredCost(account);
            if (!start && !entered)
                continue;
            if (start)
                Arrive(id, account);
            if (entered)
                Arrive(id, account);
            if (Complete(id))
                Done(account);
        }
    }

    // Follows every flow of the map out of the item (ascending destination) that lies outside
    // any cycle.
    template <class Item, class Flows>
    void visit_ce_out(Item& item, Flows& flows)
    {
        const long source = item.Id();
        for (auto it = flows.lower_bound(CAllocKey(source, LONG_MIN));
             it != flows.end() && it->first.m_nSrcId == source; ++it) {
            if (m_model.FindCycle(it->first) != nullptr)
                continue;
            const auto destination = m_model.m_mapAccounts.find(it->first.m_nDestId);
            if (destination == m_model.m_mapAccounts.end())
                continue;
            CAccount& account = destination->second;
            Arrive(account.Id(), account);
            m_summary.examine_ce(it->second);
            if (Complete(account.Id()))
                Done(account);
        }
    }

    // One member of the cycle is complete; the last one makes the whole cycle ready.
    void visit_cycle_acct(CAccount& account, long handle)
    {
        (void)account;
        visit_cnt& cycle = m_cycles[handle];
        ++cycle.count;
        if (cycle.count != cycle.needed)
            return;
        const auto found = m_model.m_mapCycles.find(handle);
        if (found == m_model.m_mapCycles.end())
            return;
        CycleSet& members = found->second;
        for (long id : members) {
            visit_cnt& member = m_items[id];
            const auto item = m_model.m_mapAccounts.find(id);
            if (member.count == 0 && item != m_model.m_mapAccounts.end())
                m_summary.discover_acct(item->second);
            member.count = member.needed;
        }
        m_summary.ready_cycle(&members);
        for (long id : members) {
            const auto item = m_model.m_mapAccounts.find(id);
            if (item == m_model.m_mapAccounts.end())
                continue;
            m_summary.ready_acct(item->second);
            VisitAllOut(item->second);
        }
    }

private:
    static bool HasEnteredCost(const CAccount& account)
    {
        return account.PrimaryCost(eSrcEntered) != 0.0;
    }
    // One arrival at the item; the first discovers it.
    template <class Item>
    void Arrive(long id, Item& item)
    {
        if (m_items[id].count++ == 0)
            m_summary.discover_acct(item);
    }
    bool Complete(long id) { return m_items[id].count == m_items[id].needed; }
    // A complete account: ready and followed on, or one arrival at its cycle.
    void Done(CAccount& account)
    {
        const long handle = m_model.FindCycleHandle(account.Id());
        if (handle == -1) {
            m_summary.ready_acct(account);
            VisitAllOut(account);
        } else {
            visit_cycle_acct(account, handle);
        }
    }
    template <class Item>
    void VisitAllOut(Item& item)
    {
        visit_ce_out(item, m_model.m_mapAssignments);
        visit_ce_out(item, m_model.m_mapIBOCs);
        visit_ce_out(item, m_model.m_mapXBOCs);
    }

    CModel& m_model;
    T& m_summary;
    std::map<long, visit_cnt> m_items;    // by item id
    std::map<long, visit_cnt> m_cycles;   // by cycle handle
};

#endif // ORVIK_ENGINE_ALGO_DEPENDANT_VISIT_H
