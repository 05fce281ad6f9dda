/*
 * Keeps, for each source account of a model, a lazily built map from destination account to the
 * edge between them, and makes the reduction's graph edits through it so that edge look-ups stay
 * current. get builds an account's entry from its out-edges on first use; add, GrowOrAdd, erase,
 * merge and reroute create, grow, shrink or delete edges and accounts and update any entries
 * already built. Edges the model adds by itself, as in linkOrphanedAccts, need a reindex call
 * afterwards. Amounts are compared to eight digits, so results that are nearly equal settle to
 * exact values or to zero.
 */
#include "engine/fact/model/model_indexed.h"

#include "engine/fact/model/model.h"
#include "engine/foundation/log.h"
#include "engine/foundation/value_conversions.h"

#include <set>

namespace zeltMSCV2 {

namespace {

constexpr int kDigits = 8;

// Both helpers below rely on this tolerance: a value within eight digits of its target is treated
// as equal to it.
bool Close(double a, double b) { return is_close(a, b, kDigits); }

double Snapped(double value, double to) { return Close(value, to) ? to : value; }

// Settles near-equal subtractions to exactly zero instead of leaving a residue; e.g.
// Reduced(10.000000001, 10) gives 0, while Reduced(15, 10) gives 5.
double Reduced(double value, double by) { return Close(value, by) ? 0.0 : value - by; }

void ReduceAmount(ce* e, double by) { e->set_amount(Reduced(e->amount(), by)); }

void ReduceCost(acct* a, double by) { a->set_cost(Reduced(a->cost(), by)); }

void Grow(ce* e, double by) { e->set_amount(e->amount() + by); }

// Narrowed to int to match the %i fields of the engine-log lines.
int Id(const acct* a) { return static_cast<int>(a->id()); }

} // namespace

model_indexed::model_indexed(model& m, xmlcmd& cmd, long& next_id, const bool index_all)
    : m_model(m), m_cmd(cmd), m_oStages(m, cmd, false), m_nNextId(next_id)
{
    // With index_all every account's entry is built up front; otherwise entries are built on the
    // first get or find for that account.
    if (index_all)
        for (acct* a : m_model.accts())
            get(a);
}

// ---- index -----------------------------------------------------------------------------------

model_indexed::dst_index& model_indexed::get(acct* a)
{
    const auto found = m_index.find(a);
    if (found != m_index.end())
        return found->second;
    dst_index& entry = m_index[a];
    // emplace keeps the first edge met for a destination, so with duplicate edges the index points
    // at the earliest one in out-list order.
    for (ce* e = a->first_out(); e; e = e->next_out())
        entry.emplace(e->dst(), e);
    return entry;
}

ce* model_indexed::find(acct* src, acct* dst)
{
    const dst_index& entry = get(src);
    const auto found = entry.find(dst);
    return found == entry.end() ? nullptr : found->second;
}

void model_indexed::reindex(acct* a, bool create)
{
    auto found = m_index.find(a);
    if (found == m_index.end()) {
        if (!create)
            return;
        // Without create, accounts not yet indexed stay unindexed, since get will build their
        // entry from the out-list later anyway.
        found = m_index.emplace(a, dst_index()).first;
    }
    for (ce* e = a->first_out(); e; e = e->next_out())
        found->second.emplace(e->dst(), e);
}

void model_indexed::reindex(ce* e)
{
    const auto found = m_index.find(e->src());
    // Only already built entries are updated; an unindexed source picks the edge up when get first
    // builds its entry.
    if (found != m_index.end())
        found->second.emplace(e->dst(), e);
}

void model_indexed::linkOrphanedAcctsAndReindex()
{
    m_model.linkOrphanedAccts();
    // linkOrphanedAccts adds edges on the model directly, bypassing add, so the new edges out of
    // ALPHA and into OMEGA must be put into any existing entries here.
    reindex(m_model.alpha(), false);
    acct* omega = m_model.omega();
    for (ce* e = omega->first_in(); e; e = e->next_in()) {
        const auto found = m_index.find(e->src());
        if (found != m_index.end())
            found->second.emplace(omega, e);
    }
}

void model_indexed::Unindex(ce* e)
{
    const auto found = m_index.find(e->src());
    if (found == m_index.end())
        return;
    const auto edge = found->second.find(e->dst());
    // The entry is removed only when it refers to this very edge; a duplicate edge between the
    // same accounts leaves the indexed one in place.
    if (edge != found->second.end() && edge->second == e)
        found->second.erase(edge);
}

void model_indexed::Drop(acct* a)
{
    // Edges into the account are removed from their sources' entries; the account's own entry,
    // which covers its out-edges, goes with the erase below.
    for (ce* e = a->first_in(); e; e = e->next_in())
        Unindex(e);
    m_index.erase(a);
    delete a;
}

// ---- edits -----------------------------------------------------------------------------------

ce* model_indexed::add(acct* src, acct* dst, const double& amount)
{
    ce* e = nullptr;
    // Edges leaving ALPHA are made as ce_e, all others as asgn, both placed in the model's cache.
    if (src == m_model.alpha())
        e = new (m_model) ce_e(src, dst, amount);
    else
        e = new (m_model) asgn(src, dst, amount);
    reindex(e);
    return e;
}

acct* model_indexed::add(acct* like, const double& cost)
{
    ++m_nNextId;
    // The new account takes a negative id from the shared counter, e.g. counter 41 gives id -42,
    // so it cannot collide with the positive ids of loaded accounts.
    acct* a = new (m_model) acct(like->stage(), like->refnum(), -m_nNextId, nullptr);
    const intersection& links = like->get_intersection();
    // Copies the links from position 1 on, leaving position 0 as the constructor set it.
    for (size_t i = 1; i < links.size(); ++i)
        a->set_dmem(links.link(i).member(), i);
    a->set_cost(cost);
    return a;
}

void model_indexed::GrowOrAdd(acct* s, acct* t, double amount, bool self)
{
    if (ce* e = find(s, t))
        Grow(e, amount);
    else if (self || s != t)
        add(s, t, amount);
}

void model_indexed::erase(ce* e)
{
    Unindex(e);
    delete e;
}

void model_indexed::erase(acct* a, const bool reconnect)
{
    if (reconnect) {
        const double cost = a->cost();
        for (ce* p = a->first_in(); p; p = p->next_in()) {
            acct* g = p->src();
            for (ce* f = a->first_out(); f; f = f->next_out()) {
                acct* h = f->dst();
                double portion = 0.0;
                if (cost != 0.0) {
                    portion = p->amount() * f->amount() / cost;
                    // Each in-edge p from g is joined to each out-edge f to h in proportion to the
                    // account's cost; e.g. cost 100, p 40, f 25 gives 10 on g to h. A zero cost
                    // carries nothing, so the pair yields an edge of amount zero or leaves an
                    // existing one unchanged.
                    portion = g == h ? Snapped(portion, f->amount()) : Snapped(portion, p->amount());
                }
                GrowOrAdd(g, h, portion, false);
            }
        }
    }
    Drop(a);
}

void model_indexed::merge(acct* into, acct* other)
{
    if (into == other)
        return;
    // Moves every edge of other onto into; self is true so an edge between the two accounts
    // becomes a self-loop on into rather than being lost.
    for (ce* e = other->first_in(); e; e = e->next_in())
        GrowOrAdd(e->src(), into, e->amount(), true);
    for (ce* e = other->first_out(); e; e = e->next_out())
        GrowOrAdd(into, e->dst(), e->amount(), true);
    into->set_cost(into->cost() + other->cost());
    into->accum_non_cost(*other);
    // other has already handed over its edges and cost, so it is dropped without reconnecting.
    erase(other, false);
}

void model_indexed::merge(ce* a, ce* b)
{
    // Only two distinct edges with the same source and destination are combined; any other pair is
    // ignored.
    if (a == b || a->src() != b->src() || a->dst() != b->dst())
        return;
    Grow(a, b->amount());
    erase(b);
}

void model_indexed::reindex_and_merge(acct* a)
{
    dst_index& entry = get(a);
    for (ce* e = a->first_out(); e;) {
        // The next edge is read first because erase may delete e.
        ce* next = e->next_out();
        const auto found = entry.find(e->dst());
        // The index holds one edge per destination, so any other out-edge to that destination is a
        // duplicate and is folded into the indexed one.
        if (found != entry.end() && found->second != e) {
            Grow(found->second, e->amount());
            erase(e);
        }
        e = next;
    }
}

void model_indexed::merge_dup_ce(acct* a)
{
    CBenchmark scope("Reduce duplicate ce", true);
    reindex_and_merge(a);
    std::map<acct*, int, acct_less> edges;
    // A source with several edges into a has duplicates among its own out-edges, so its out-list
    // is merged as well.
    for (ce* e = a->first_in(); e; e = e->next_in())
        ++edges[e->src()];
    for (const auto& [src, count] : edges)
        if (count > 1)
            reindex_and_merge(src);
}

double model_indexed::reroute_flow(ce* first, ce* second, acct* x)
{
    // The shared middle account's cost splits the flow: first brings cost in, second takes it out.
    // A zero cost moves nothing.
    const double cost = first->dst()->cost();
    if (cost == 0.0)
        return 0.0;
    const double portion = first->amount() * second->amount() / cost;
    // The portion is snapped to the edge whose amount it should match within tolerance, second's
    // when x is first's source and first's otherwise.
    return x == first->src() ? Snapped(portion, second->amount()) : Snapped(portion, first->amount());
}

double model_indexed::reroute(ce* e, acct* through, const bool adjust)
{
    acct* s = e->src();
    acct* d = e->dst();
    double result = 0.0;
    // Bypassing the destination: the flow of e is spread over d's out-edges, each reduced by its
    // share while s gains an edge to its destination; e.g. e 30, d cost 60 and out-edge 20 gives
    // 10 moved from d's edge to s.
    if (through == d) {
        if (d == m_model.omega())
            return 0.0;
        for (ce* q = d->first_out(); q; q = q->next_out()) {
            acct* t = q->dst();
            const double portion = reroute_flow(e, q, s);
            ReduceAmount(q, portion);
            GrowOrAdd(s, t, portion, false);
        }
        result = e->amount();
        if (adjust)
            ReduceCost(d, result);
    } else if (through == s) {
        // Bypassing the source: each in-edge r of s sends its share of e straight to d. When r
        // comes from d, the share is taken from e instead of r, and GrowOrAdd adds no new
        // self-loop on d.
        if (s == m_model.alpha())
            return 0.0;
        for (ce* r = s->first_in(); r; r = r->next_in()) {
            acct* from = r->src();
            const double portion = reroute_flow(r, e, d);
            ReduceAmount(from == d ? e : r, portion);
            GrowOrAdd(from, d, portion, false);
        }
        result = e->amount();
        if (adjust)
            ReduceCost(s, result);
    } else {
        // through touches neither end of e, so nothing is moved.
        return 0.0;
    }
    // All of e's flow has been rerouted, so it keeps no amount; the caller decides whether to
    // erase it.
    e->set_amount(0.0);
    return result;
}

double model_indexed::reroute(ce* first, ce* second, acct* x)
{
    const double portion = reroute_flow(first, second, x);
    // The share is taken from second when x is first's source and from first otherwise, then
    // carried on a direct edge from first's source to second's destination.
    ce* from = x == first->src() ? second : first;
    ReduceAmount(from, portion);
    GrowOrAdd(first->src(), second->dst(), portion, false);
    return portion;
}

void model_indexed::move(ce*& e, acct* through)
{
    reroute(e, through, true);
    erase(e);
    // The caller's pointer is cleared because the edge it named has been deleted.
    e = nullptr;
}

void model_indexed::acct_cleanup(const bool link_to_omega)
{
    acct* alpha = m_model.alpha();
    acct* omega = m_model.omega();
    for (acct* a : m_model.accts()) {
        if (a == alpha || a == omega)
            continue;
        // Last-stage accounts that sold something or hold values are kept even when they have no
        // edges.
        if (m_oStages.in_last_stage(a) && (a->HasNonZeroSold() || a->value_count() != 0))
            continue;
        // Accounts are erased while the loop runs, which the cache iteration allows for the
        // current item.
        if (a->in_count() == 0)
            erase(a, false);
        else if (a->out_count() == 0) {
            // A dead end that received non-zero cost sends its whole cost to OMEGA; otherwise it
            // is removed without reconnecting.
            if (link_to_omega && a->HasIncomingNonZeroCost())
                add(a, omega, a->cost());
            else
                erase(a, false);
        }
    }
}

void model_indexed::balance_in_out_costs()
{
    CBenchmark scope("Balance in/out costs");
    acct* alpha = m_model.alpha();
    acct* omega = m_model.omega();
    for (acct* a : m_model.accts()) {
        if (a == alpha || a == omega)
            continue;
        const double in = a->cost_in();
        // A gap between cost and inflow is made up on ALPHA's edge; e.g. cost 100 with inflow 80
        // grows it by 20. The difference may be negative.
        if (!Close(a->cost(), in))
            GrowOrAdd(alpha, a, a->cost() - in, false);
        const double out = a->cost_out();
        if (!Close(a->cost(), out))
            GrowOrAdd(a, omega, a->cost() - out, false);
    }
    // After the added edges, the system accounts' costs are reset to the totals that now flow out
    // of ALPHA and into OMEGA.
    alpha->set_cost(alpha->cost_out());
    omega->set_cost(omega->cost_in());
}

// ---- growth tests ----------------------------------------------------------------------------

bool model_indexed::within_simple_growth_limit(acct* a)
{
    const double in = static_cast<double>(a->in_count());
    const double out = static_cast<double>(a->out_count());
    // True only for accounts with both edge kinds and many of them; e.g. 400 in and 400 out give
    // 159200 and 200, so the test holds, while 10 by 10 fails both terms.
    return in != 0.0 && out != 0.0 && in * out - (in + out) > 100000.0 && in * out / (in + out) > 10.0;
}

bool model_indexed::expansion_threshold_exceeded(acct* a, unsigned long& pending, bool early)
{
    // For such accounts the counting below is skipped and the threshold is never reported as
    // exceeded.
    if (within_simple_growth_limit(a))
        return false;
    const double free = static_cast<double>(m_model.asgn_avail_cnt());
    const double room = free - static_cast<double>(pending);
    unsigned long count = 0;
    for (ce* p = a->first_in(); p; p = p->next_in()) {
        const dst_index& entry = get(p->src());
        for (ce* f = a->first_out(); f; f = f->next_out()) {
            // Counts each in/out pair whose source has no edge yet to the out-destination, that is
            // the new edges erasing with reconnect would create.
            if (entry.count(f->dst()))
                continue;
            ++count;
            // In early mode the count stops as soon as it passes the slots left after earlier
            // pending edges; pending is not updated then.
            if (early && static_cast<double>(count) > room)
                return true;
        }
    }
    pending += count;
    return free < static_cast<double>(pending);
}

bool model_indexed::expansion_threshold_exceeded(ce* e, acct* through, const unsigned long pass,
                                                 unsigned long& pending)
{
    if (within_simple_growth_limit(through))
        return false;
    unsigned long count = 0;
    if (through == e->dst()) {
        for (ce* q = through->first_out(); q; q = q->next_out())
            if (!find(e->src(), q->dst()))
                ++count;
    } else if (through == e->src()) {
        for (ce* r = through->first_in(); r; r = r->next_in())
            if (!find(r->src(), e->dst()))
                ++count;
    }
    pending += count;
    // A growth within growth_rate_limit() is always accepted, even though it is added to pending.
    if (count <= growth_rate_limit())
        return false;
    // On the first pass any growth above the limit counts as exceeded; on later passes only when
    // free assignment slots fall short of all pending edges.
    if (pass == 1)
        return true;
    return m_model.asgn_avail_cnt() < pending;
}

// ---- engine-log lines ------------------------------------------------------------------------

void model_indexed::log(acct* a)
{
    // One line per account with its cost and revenue.
    g_log.printf("  Acct[%6i] cost=%4.2f revenue=%4.2f\n", Id(a), a->cost(), a->revenue());
}

void model_indexed::log_src(acct* a)
{
    const double in = a->cost_in();
    // diff shows how far the account's cost is from the sum of its in-edges, followed by every
    // in-edge.
    g_log.printf("Acct[%6i] cost[%4.2f] cost_in[%4.2f]  diff[%4.2f]\n", Id(a), a->cost(), in, a->cost() - in);
    for (ce* e = a->first_in(); e; e = e->next_in())
        g_log.printf("  Ce[%6i,%6i] cost[%4.2f]\n", Id(e->src()), Id(e->dst()), e->amount());
}

void model_indexed::log_dst(acct* a)
{
    const double out = a->cost_out();
    // Same layout as log_src, but against the sum of the out-edges, which are listed after it.
    g_log.printf("Acct[%6i] cost[%4.2f] cost_out[%4.2f]  diff[%4.2f]\n", Id(a), a->cost(), out, a->cost() - out);
    for (ce* e = a->first_out(); e; e = e->next_out())
        g_log.printf("  Ce[%6i,%6i] cost[%4.2f]\n", Id(e->src()), Id(e->dst()), e->amount());
}

void model_indexed::log_last_stage_accts()
{
    g_log.printf("Accounts in last stage\n");
    // Uses the same last-stage test as acct_cleanup, so it lists the accounts that cleanup may
    // keep.
    for (acct* a : m_model.accts())
        if (m_oStages.in_last_stage(a))
            log(a);
}

} // namespace zeltMSCV2
