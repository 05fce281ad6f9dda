/*
 * Keeps the model's cycles of accounts: each cycle has an integer key and an account set, each
 * account maps to the first cycle that claimed it, and pairwise contribution factors and
 * per-account non-cyclic outgoing costs are kept beside them. find_cycles runs CFindCycles over
 * every account, and add_cycle both stores a cycle and sets each member's cyclic and non-cyclic
 * in/out flags. remove_cycles first splits accounts that have both non-cyclic inflow and outflow,
 * then rewires each cycle into direct assignments using the contribution factors, and finally
 * clears the maps while leaving the flags it already reset. validate and dump_summary write to
 * g_log.
 */
#include "engine/fact/model/cycle.h"

#include "engine/fact/model/find_cycles.h"
#include "engine/fact/model/model.h"
#include "engine/fact/request/progress.h"
#include "engine/foundation/log.h"
#include "engine/foundation/value_conversions.h"

#include <algorithm>
#include <vector>

namespace zeltMSCV2 {

namespace {

// Accounts are ordered by item_index, not by pointer value.
bool Less(const acct* a, const acct* b) { return a->item_index() < b->item_index(); }

} // namespace

// Orders by first account, then by second. For pairs (a, b) and (a, c), the item_index of b and c
// decides.
bool AcctPairFwd::operator()(const AcctPair& a, const AcctPair& b) const
{
    if (a.first != b.first)
        return Less(a.first, b.first);
    return a.second != b.second && Less(a.second, b.second);
}

// The same order with the second account compared first, so pairs that share a destination sit
// together.
bool AcctPairRev::operator()(const AcctPair& a, const AcctPair& b) const
{
    if (a.second != b.second)
        return Less(a.second, b.second);
    return a.first != b.first && Less(a.first, b.first);
}

// Keys count up from 1 after clear, so they never equal the -1 that find_cycle_key uses for no
// cycle.
cycle::handle cycle::add_cycle(const acct_set& accts)
{
    ++m_nLastKey;
    const handle h = m_mapCycle.emplace(m_nLastKey, accts).first;
    for (acct* a : accts)
        m_mapAcctCycle.emplace(a, h); // an account already in a cycle keeps it
    // Flags are set against find_cycle(a), not h, so an account claimed by an earlier cycle is
    // flagged against that earlier cycle.
    for (acct* a : accts) {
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

// Returns m_mapCycle.end() for an account in no cycle, which compares unequal to every stored
// cycle.
cycle::handle cycle::find_cycle(const acct* a)
{
    const auto found = m_mapAcctCycle.find(a);
    return found == m_mapAcctCycle.end() ? m_mapCycle.end() : found->second;
}

// An edge is in a cycle only when both of its ends map to the same one.
cycle::handle cycle::find_cycle(const ce* e)
{
    const handle src = find_cycle(e->src());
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

// Zero when the account has no non-cyclic outflow, or when calc_non_cyclic_out_cost stored nothing
// for it.
double cycle::non_cyclic_out_cost(const acct* a) const
{
    if (!a->HasOutgoingNonCyclic())
        return 0.0;
    const auto found = m_mapNoncyclicOutCost.find(a);
    return found == m_mapNoncyclicOutCost.end() ? 0.0 : found->second;
}

// Rescales a factor from the first account's cost to the second's: with costs 200 and 50 and pct
// 0.25, the result is 200 × 0.25 / 50 = 1.0. A zero second cost gives 0.
double cycle::dst_pct(const AcctPair& pair, const double pct)
{
    const double second = pair.second->cost();
    return second == 0.0 ? 0.0 : pair.first->cost() * pct / second;
}

void cycle::calc_non_cyclic_out_cost()
{
    m_mapNoncyclicOutCost.clear();
    for (const auto& [a, h] : m_mapAcctCycle)
        if (a->HasOutgoingNonCyclic())
            m_mapNoncyclicOutCost[a] = a->cost_non_cyclic_out();
}

// Adds to whatever counts already holds for each key rather than replacing it.
void cycle::get_noncycle_in_count(std::map<int, unsigned long>& counts) const
{
    for (const auto& [key, accts] : m_mapCycle) {
        unsigned long& count = counts[key];
        for (const acct* a : accts)
            count += a->count_non_cyclic_in();
    }
}

// Sets, not adds, each cycle account's non-cyclic in-count. Then, with contrib, adds one per
// contribution pair to that pair's second account.
void cycle::get_acct_traversal_in_cnt(std::map<acct*, unsigned long, acct_less>& counts, const bool contrib) const
{
    for (const auto& [key, accts] : m_mapCycle)
        for (acct* a : accts)
            if (a->HasIncomingNonCyclic())
                counts[a] = a->count_non_cyclic_in();
    if (contrib)
        for (const auto& [pair, factor] : m_mapContribPct)
            ++counts[pair.second];
}

// remove_cycles passes false: remove_cycle has already reset the flags on the accounts it kept and
// deleted the rest.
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
    const EAcctFlag cyclic = IN_CYCLE | CYCLIC_IN | CYCLIC_OUT;
    for (acct* a : m_model.accts())
        if (a->test_flags(cyclic))
            a->reset_flags(cyclic);
}

// ---- search ----------------------------------------------------------------------------------

void cycle::find_cycles(xmlcmd& cmd, const bool solve)
{
    {
        CBenchmark scope("Finding cycles", true);
        CFindCycles finder(m_model);
        CFindCycles::FOnAddCycle callback(m_model);
        for (acct* a : m_model.accts())
            finder.LookForCycles(a, &callback);
    }
    if (solve)
        solve_cycles(cmd);
}

// ---- restructuring ---------------------------------------------------------------------------

void cycle::split_cylic_inout_acct()
{
    // Each account with both kinds of non-cyclic edge gets a twin. The twin takes all of the
    // outgoing edges, and the account assigns its whole cost to the twin.
    CBenchmark scope("Splitting cyclic accounts", true);
    acct_set both;
    for (const auto& [a, h] : m_mapAcctCycle)
        if (a->HasIncomingNonCyclic() && a->HasOutgoingNonCyclic())
            both.insert(a);
    std::vector<std::pair<AcctPair, double>> moved;
    // Pairs whose second account will be split are copied out first, because the map cannot be
    // rekeyed while it is being walked.
    for (const auto& entry : m_mapContribPct)
        if (both.count(entry.first.second))
            moved.push_back(entry);

    std::map<acct*, acct*, acct_less> twins;
    for (acct* d : both) {
        // The twin has the same stage and cost, an empty name and the negated id, so id 57 gets a
        // twin with id -57.
        acct* n = new (m_model) acct(d->stage(), L"", -d->id(), nullptr);
        n->set_cost(d->cost());
        const intersection& links = d->get_intersection();
        for (size_t i = 1; i < links.size(); ++i)
            n->set_dmem(links.link(i).member(), i);
        // Copying and deleting are separate loops because the for loop needs next_out() of an edge
        // that is still alive.
        for (ce* e = d->first_out(); e; e = e->next_out())
            new (m_model) asgn(n, e->dst(), e->amount());
        while (ce* e = d->first_out())
            delete e;
        new (m_model) asgn(d, n, d->cost());

        // The twin joins the account's own cycle, and a factor of 1.0 carries the account's full
        // cost to the twin.
        const handle h = m_mapAcctCycle.at(d);
        h->second.insert(n);
        m_mapAcctCycle.emplace(n, h);
        const AcctPair pair(d, n);
        m_mapContribPct[pair] = 1.0;
        m_mapContribRevPct[pair] = dst_pct(pair, 1.0);
        d->reset_flags(NONCYCLIC_OUT);
        n->set_flags(IN_CYCLE | CYCLIC_IN | NONCYCLIC_OUT);
        twins[d] = n;
    }
    // Each moved pair (x, d) becomes (x, twin) with the same factor. The reverse factor computed
    // over the old pair equals the twin's because the twin copied d's cost.
    for (const auto& [pair, factor] : moved) {
        m_mapContribPct.erase(pair);
        m_mapContribRevPct.erase(pair);
        const AcctPair to(pair.first, twins.at(pair.second));
        m_mapContribPct[to] = factor;
        m_mapContribRevPct[to] = dst_pct(pair, factor);
    }
}

void cycle::remove_cycles()
{
    // Splitting first means remove_cycle never meets an account with both non-cyclic inflow and
    // outflow.
    split_cylic_inout_acct();
    {
        CBenchmark scope("Remove cycles");
        for (auto& [key, accts] : m_mapCycle) {
            execute_statusMSCV2::check_for_cancel();
            remove_cycle(accts);
        }
    }
    clear(false);
}

void cycle::remove_cycle(acct_set& accts)
{
    // Outflow within 8 digits of zero counts as zero for an account left without inflow.
    constexpr int kDigits = 8;
    // The share of each exit's cost that leaves the cycle (the exits that these accounts'
    // factors reach, computed before any edge changes).
    std::map<acct*, double, acct_less> fractions;
    // An exit with cost 100 and non-cyclic edges of 30 and 20 gets 0.5. A zero-cost exit gets 0.
    for (acct* y : accts)
        for (auto [it, end] = contrib_pct_range(y); it != end; ++it) {
            acct* x = it->first.second;
            if (fractions.count(x))
                continue;
            const double cost = x->cost();
            double fraction = 0.0;
            for (ce* e = x->first_out(); e; e = e->next_out())
                if (!e->cyclic())
                    fraction += cost == 0.0 ? 0.0 : e->amount() / cost;
            fractions[x] = fraction;
        }

    std::vector<acct*> entries;
    for (acct* y : accts) {
        // Inflow is read before the cyclic edges go. Each pair (y, x) becomes an assignment of
        // inflow × factor × fraction of x, for example 80 × 0.5 × 0.5 = 20.
        const double entered = y->cost_non_cyclic_in();
        if (y->test_flags(NONCYCLIC_IN))
            entries.push_back(y);
        std::vector<ce*> cyclic;
        for (ce* e = y->first_out(); e; e = e->next_out())
            if (e->cyclic())
                cyclic.push_back(e);
        for (ce* e : cyclic)
            delete e;
        for (auto [it, end] = contrib_pct_range(y); it != end; ++it) {
            acct* x = it->first.second;
            if (x != y)
                new (m_model) asgn(y, x, entered * it->second * fractions.at(x));
        }
    }

    const EAcctFlag cyclic = IN_CYCLE | CYCLIC_IN | CYCLIC_OUT;
    // An account left with no edges is removed from every map and from entries before it is
    // deleted, so no later step reaches its freed slot.
    for (auto it = accts.begin(); it != accts.end();) {
        acct* a = *it;
        const bool in = a->in_count() != 0;
        const bool out = a->out_count() != 0;
        if (!in && !out) {
            m_mapAcctCycle.erase(a);
            m_mapNoncyclicOutCost.erase(a);
            entries.erase(std::remove(entries.begin(), entries.end(), a), entries.end());
            it = accts.erase(it);
            delete a;
            continue;
        }
        // An inflow-less account with near-zero outflow gets cost 0 and a zero edge from each
        // entry account. An account with both inflow and outflow takes its cost from its inflow.
        if (!in) {
            if (is_close(a->cost_out(), 0.0, kDigits)) {
                a->set_cost(0.0);
                for (acct* y : entries)
                    new (m_model) asgn(y, a, 0.0);
            }
        } else if (out) {
            a->set_cost(a->cost_in());
        }
        a->reset_flags(cyclic);
        if (a->in_count() != 0)
            a->set_flags(NONCYCLIC_IN);
        if (a->out_count() != 0)
            a->set_flags(NONCYCLIC_OUT);
        ++it;
    }
}

// ---- diagnostics -----------------------------------------------------------------------------

bool cycle::validate() const
{
    // Counts, per container, the pointers whose slot no longer holds a live item. Each container
    // with any is logged and makes the result false.
    auto invalid = [](const acct* a) { return item::is_valid_item(a) ? 0 : 1; };
    int counts[5] = {};
    for (const auto& [key, accts] : m_mapCycle)
        for (const acct* a : accts)
            counts[0] += invalid(a);
    for (const auto& [a, h] : m_mapAcctCycle)
        counts[1] += invalid(a);
    for (const auto& [pair, factor] : m_mapContribPct)
        counts[2] += invalid(pair.first) + invalid(pair.second);
    for (const auto& [pair, factor] : m_mapContribRevPct)
        counts[3] += invalid(pair.first) + invalid(pair.second);
    for (const auto& [a, cost] : m_mapNoncyclicOutCost)
        counts[4] += invalid(a);
    static const char* const kLines[] = {
        "cycle::m_mapCycle has %i invalid acct pointers\n",
        "cycle::m_mapAcctCycle has %i invalid acct pointers\n",
        "cycle::m_mapContribPct has %i invalid acct pointers\n",
        "cycle::m_mapContribRevPct has %i invalid acct pointers\n",
        "cycle::m_mapNoncyclicOutCost has %i invalid acct pointers\n",
    };
    bool ok = true;
    for (int i = 0; i < 5; ++i)
        if (counts[i] != 0) {
            g_log.printf(kLines[i], counts[i]);
            ok = false;
        }
    return ok;
}

void cycle::dump_summary() const
{
    g_log.printf("\nReciprocal System Summary (count=%i)\n", static_cast<int>(m_mapCycle.size()));
    int position = 0;
    for (const auto& [key, accts] : m_mapCycle)
        g_log.printf("  cycle[%i] size=%i", position++, static_cast<int>(accts.size()));
}

} // namespace zeltMSCV2
