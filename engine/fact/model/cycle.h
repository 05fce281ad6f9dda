// The model's reciprocal cycles: which accounts form each cycle, the account flags that say how
// each account meets its cycle, and the contribution factors that say how much of the cost
// entering a cycle at one account leaves it at another.
//
// Accounts are ordered by identity, which is their slot number: sets, maps and with them the
// order of floating-point sums repeat from run to run.
#ifndef ORVIK_ENGINE_FACT_MODEL_CYCLE_H
#define ORVIK_ENGINE_FACT_MODEL_CYCLE_H

#include "engine/fact/model/model_items.h"

#include <map>
#include <set>
#include <utility>

namespace zeltMSCV2 {

class xmlcmd;

// Account identity order: ascending slot number.
struct acct_less {
    using is_transparent = void;
    bool operator()(const acct* a, const acct* b) const { return a->item_index() < b->item_index(); }
};

using acct_set = std::set<acct*, acct_less>;
using AcctPair = std::pair<acct*, acct*>;

// By first account, then second account; an account alone stands for every pair it begins.
struct AcctPairFwd {
    using is_transparent = void;
    bool operator()(const AcctPair& a, const AcctPair& b) const;
    bool operator()(const AcctPair& p, const acct* a) const { return acct_less()(p.first, a); }
    bool operator()(const acct* a, const AcctPair& p) const { return acct_less()(a, p.first); }
};
// By second account, then first account.
struct AcctPairRev {
    bool operator()(const AcctPair& a, const AcctPair& b) const;
};

class cycle {
public:
    using cycle_map = std::map<int, acct_set>;
    // A cycle's entry in the cycle map; end() for none.
    using handle = cycle_map::iterator;
    using acct_cycle_map = std::map<acct*, handle, acct_less>;
    using contrib_map = std::map<AcctPair, double, AcctPairFwd>;
    using contrib_rev_map = std::map<AcctPair, double, AcctPairRev>;
    using cost_map = std::map<acct*, double, acct_less>;
    using contrib_range = std::pair<contrib_map::const_iterator, contrib_map::const_iterator>;

    explicit cycle(model& m) : m_model(m) {}
    cycle(const cycle&) = delete;
    cycle& operator=(const cycle&) = delete;

    // Registers a cycle under the next key: each account not yet in a cycle is mapped to it, and
    // every account of the set gets IN_CYCLE and the in/out flags of its edges.
    handle add_cycle(const acct_set& accts);

    handle find_cycle(const acct* a);
    // The source's cycle when the destination is in the same one, else end().
    handle find_cycle(const ce* e);
    // -1 when none.
    int find_cycle_key(const acct* a) const;
    int find_cycle_key(const ce* e) const;
    bool in_cycle(const acct* a) const { return m_mapAcctCycle.count(a) != 0; }
    bool in_cycle(const ce* e) const;
    bool in_cycle(const acct* a, const acct* b) const;

    handle get_handle(int key) { return m_mapCycle.find(key); }
    int get_key(handle h) const { return h == m_mapCycle.end() ? -1 : h->first; }
    bool is_cycle(handle h) const { return h != m_mapCycle.end(); }
    static bool is_cycle(int key) { return key != -1; }
    handle begin() { return m_mapCycle.begin(); }
    handle end() { return m_mapCycle.end(); }
    int last_key() const { return m_nLastKey; }

    // The factor entries whose entry account is a.
    contrib_range contrib_pct_range(const acct* a) const;
    // The stored non-cyclic out cost; 0 without non-cyclic out-flow or without a stored value.
    double non_cyclic_out_cost(const acct* a) const;
    // The reverse factor: first cost x pct / second cost; 0 when the second's cost is 0.
    static double dst_pct(const AcctPair& pair, const double pct);
    static double dst_pct(contrib_map::const_iterator entry) { return dst_pct(entry->first, entry->second); }

    // Stores cost_non_cyclic_out() of every cycle account with non-cyclic out-flow.
    void calc_non_cyclic_out_cost();
    // Per cycle key: the number of in-edges into the cycle from outside it (added to counts).
    void get_noncycle_in_count(std::map<int, unsigned long>& counts) const;
    // Per cycle account with non-cyclic in-flow: its non-cyclic in-edge count; with the flag, 1
    // more for every factor that ends at an account.
    void get_acct_traversal_in_cnt(std::map<acct*, unsigned long, acct_less>& counts,
                                   const bool contrib) const;

    // Registers every cycle that a search of the accounts' out-edges finds, the accounts taken
    // as search starts in cache order; then, with solve, solve_cycles.
    void find_cycles(xmlcmd& cmd, const bool solve);
    // Per cycle in key order, the contribution factors through the host's equation solver;
    // then the reverse factors and the non-cyclic out costs.
    void solve_cycles(xmlcmd& cmd);

    // Gives every account that is both entry and exit of its cycle a twin that takes over its
    // out-edges (the exit role): the account keeps its in-edges and passes its whole cost to the
    // twin, and the factors that ended at the account end at the twin.
    void split_cylic_inout_acct();
    // Splits the entry/exit accounts, replaces every cycle by direct flows from its entries to
    // its exits, and empties the registry (the accounts' remaining flags stay).
    void remove_cycles();
    // Replaces one cycle by direct flows from its entries to its exits; members left without
    // edges are deleted and leave the set and the maps.
    void remove_cycle(acct_set& accts);

    // Diagnostics: one engine-log line per map holding references to deleted accounts; true
    // when none does.
    bool validate() const;
    // The number of cycles and the size of each, to the engine log.
    void dump_summary() const;

    // Empties every map, the last key back to 0; with the flag, every account carrying IN_CYCLE,
    // CYCLIC_IN and CYCLIC_OUT loses those three.
    void clear() { clear(true); }
    void clear(const bool flags);

    // The maps, for the loader, the solver and the reduction.
    const cycle_map& cycles() const { return m_mapCycle; }
    const acct_cycle_map& acct_cycles() const { return m_mapAcctCycle; }
    contrib_map& contrib_pct() { return m_mapContribPct; }
    const contrib_map& contrib_pct() const { return m_mapContribPct; }
    contrib_rev_map& contrib_rev_pct() { return m_mapContribRevPct; }
    const contrib_rev_map& contrib_rev_pct() const { return m_mapContribRevPct; }
    cost_map& noncyclic_out_cost() { return m_mapNoncyclicOutCost; }

private:
    model& m_model;
    cycle_map m_mapCycle;
    acct_cycle_map m_mapAcctCycle;
    int m_nLastKey = 0;
    contrib_map m_mapContribPct;
    contrib_rev_map m_mapContribRevPct;
    cost_map m_mapNoncyclicOutCost;
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_MODEL_CYCLE_H
