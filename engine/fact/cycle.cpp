/*
 * Groups the model's accounts into numbered cycles and answers which cycle an account or an edge
 * belongs to. add_cycle stores a set under the next key and maps each account to its cycle. It
 * then sets each account's flags from its in and out edges. Lookups by handle or by key read that
 * account map, with the end handle or -1 meaning no cycle. Contribution percentages and a cache of
 * non-cyclic outgoing costs are kept beside it; calc_non_cyclic_out_cost fills the cache, and
 * clear empties every table and restarts the keys.
 */
#include "engine/fact/cycle.h"

#include "engine/fact/model.h"

namespace zeltMSCV2 {

namespace {

bool Less(const acct* a, const acct* b) { return a->item_index() < b->item_index(); }

} // namespace

// Orders pairs by the first account's item index, then by the second's; equal second pointers
// compare as equivalent without reading the index.
bool AcctPairFwd::operator()(const AcctPair& a, const AcctPair& b) const
{
    if (a.first != b.first)
        return Less(a.first, b.first);
    return a.second != b.second && Less(a.second, b.second);
}

// Same order with the roles swapped: the second account decides first, then the first account.
bool AcctPairRev::operator()(const AcctPair& a, const AcctPair& b) const
{
    if (a.second != b.second)
        return Less(a.second, b.second);
    return a.first != b.first && Less(a.first, b.first);
}

cycle::handle cycle::add_cycle(const acct_set& accts)
{
    // Keys start at 1 after clear, so the -1 that find_cycle_key returns for no cycle never equals
    // a real key.
    ++m_nLastKey;
    const handle h = m_mapCycle.emplace(m_nLastKey, accts).first;
    for (acct* a : accts)
        m_mapAcctCycle.emplace(a, h); // an account already in a cycle keeps it
    // Flags are set in a second pass because every account of the set must already be in the
    // account map before its neighbours can be recognised as members of the same cycle.
    for (acct* a : accts) {
        // mine is the account's recorded cycle; for an account already in an earlier cycle that is
        // the earlier one, not h.
        const handle mine = find_cycle(a);
        EAcctFlag flags = IN_CYCLE;
        for (ce* e = a->first_in(); e; e = e->next_in())
            flags = flags | (find_cycle(e->src()) == mine ? CYCLIC_IN : NONCYCLIC_IN);
        for (ce* e = a->first_out(); e; e = e->next_out())
            flags = flags | (find_cycle(e->dst()) == mine ? CYCLIC_OUT : NONCYCLIC_OUT);
        a->set_flags(flags);
    }
    return h;
}

cycle::handle cycle::find_cycle(const acct* a)
{
    const auto found = m_mapAcctCycle.find(a);
    return found == m_mapAcctCycle.end() ? m_mapCycle.end() : found->second;
}

cycle::handle cycle::find_cycle(const ce* e)
{
    const handle src = find_cycle(e->src());
    // An edge is in a cycle only when both of its ends map to the same one.
    return src != m_mapCycle.end() && find_cycle(e->dst()) == src ? src : m_mapCycle.end();
}

int cycle::find_cycle_key(const acct* a) const
{
    const auto found = m_mapAcctCycle.find(a);
    return found == m_mapAcctCycle.end() ? -1 : found->second->first;
}

int cycle::find_cycle_key(const ce* e) const
{
    const int key = find_cycle_key(e->src());
    return key != -1 && find_cycle_key(e->dst()) == key ? key : -1;
}

bool cycle::in_cycle(const ce* e) const { return find_cycle_key(e) != -1; }

bool cycle::in_cycle(const acct* a, const acct* b) const
{
    const int key = find_cycle_key(a);
    return key != -1 && find_cycle_key(b) == key;
}

cycle::contrib_range cycle::contrib_pct_range(const acct* a) const
{
    return m_mapContribPct.equal_range(a);
}

double cycle::non_cyclic_out_cost(const acct* a) const
{
    // Reads the cache that calc_non_cyclic_out_cost fills; an account without non-cyclic outgoing
    // edges, or one not cached, counts as 0.
    if (!a->HasOutgoingNonCyclic())
        return 0.0;
    const auto found = m_mapNoncyclicOutCost.find(a);
    return found == m_mapNoncyclicOutCost.end() ? 0.0 : found->second;
}

double cycle::dst_pct(const AcctPair& pair, const double pct)
{
    const double second = pair.second->cost();
    // Restates pct of the first account's cost as a share of the second's cost: costs 200 and 50
    // with pct 0.1 give 200 * 0.1 / 50 = 0.4. A zero second cost gives 0 instead of a division.
    return second == 0.0 ? 0.0 : pair.first->cost() * pct / second;
}

void cycle::calc_non_cyclic_out_cost()
{
    m_mapNoncyclicOutCost.clear();
    // Only accounts mapped to a cycle are cached, with costs as they stand now; later cost changes
    // are not seen until this runs again.
    for (const auto& [a, h] : m_mapAcctCycle)
        if (a->HasOutgoingNonCyclic())
            m_mapNoncyclicOutCost[a] = a->cost_non_cyclic_out();
}

void cycle::get_noncycle_in_count(std::map<int, unsigned long>& counts) const
{
    for (const auto& [key, accts] : m_mapCycle) {
        // Adds to whatever counts already holds for the key, because the map is not cleared first.
        unsigned long& count = counts[key];
        for (const acct* a : accts)
            count += a->count_non_cyclic_in();
    }
}

void cycle::get_acct_traversal_in_cnt(std::map<acct*, unsigned long, acct_less>& counts, const bool contrib) const
{
    for (const auto& [key, accts] : m_mapCycle)
        for (acct* a : accts)
            if (a->HasIncomingNonCyclic())
                counts[a] = a->count_non_cyclic_in();
    // Each contribution pair adds one to the count of its second account, creating that entry at
    // zero if the account had none.
    if (contrib)
        for (const auto& [pair, factor] : m_mapContribPct)
            ++counts[pair.second];
}

void cycle::clear(const bool flags)
{
    m_mapCycle.clear();
    m_mapAcctCycle.clear();
    m_nLastKey = 0;
    m_mapContribPct.clear();
    m_mapContribRevPct.clear();
    m_mapNoncyclicOutCost.clear();
    if (!flags)
        return;
    // NONCYCLIC_IN and NONCYCLIC_OUT are not in this mask and keep the values add_cycle gave them.
    const EAcctFlag cyclic = IN_CYCLE | CYCLIC_IN | CYCLIC_OUT;
    for (acct* a : m_model.accts())
        if (a->test_flags(cyclic))
            a->reset_flags(cyclic);
}

} // namespace zeltMSCV2
