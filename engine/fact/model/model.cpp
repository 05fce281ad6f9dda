/*
 * Builds and maintains the fact engine's cost model. The constructor registers every item slot
 * type, and Build creates the three drivers, the stage dimension with its seven modules, ALPHA,
 * OMEGA and the edge between them. assign_stg_rank and path_counter walk the account graph from an
 * account over non-cyclic edges only, crossing a cycle as one step once every entry into it has
 * been walked; both rely on IncVisitPass giving each walk a fresh visit pass. Look-ups scan the
 * item lists linearly, while trimming, clone and validate work on those lists and log findings to
 * the engine log.
 */
#include "engine/fact/model/model.h"

#include "engine/fact/request/progress.h"
#include "engine/foundation/log.h"
#include "engine/foundation/string_util.h"
#include "engine/foundation/value_conversions.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <unordered_map>
#include <variant>

namespace zeltMSCV2 {

namespace {

// The digit count passed to every is_close comparison in this file.
constexpr int kDigits = 8;

// Names and refnums of the stage modules, created in this order with ids 0 to 6.
const wchar_t* const kModuleNames[] = {L"ExternalUnit", L"Resource", L"Activity", L"CostObject",
                                       L"Profitability", L"Start", L"Finish"};

// Depth-first from m, children in child order; a level of 0 or more matches only at that level
// and ends a branch below it.
smem* FindStage(dmem* m, long id, const std::wstring* text, short level)
{
    // A text is matched against the refnum ignoring case, otherwise the id must match. With level
    // 2, say, a member at level 3 cuts its branch off, and only a level-2 match is returned while
    // levels 0 and 1 are passed through; a negative level returns the first match at any depth.
    const bool match = text ? CompareNoCase(m->refnum(), *text) == 0 : m->id() == id;
    if (level >= 0) {
        const short mine = m->level();
        if (mine > level)
            return nullptr;
        if (mine == level && match)
            return static_cast<smem*>(m);
    } else if (match) {
        return static_cast<smem*>(m);
    }
    for (dmem* c = m->first_child(); c; c = c->next_sibling())
        if (smem* hit = FindStage(c, id, text, level))
            return hit;
    return nullptr;
}

// One rank past r, held at the largest rank that the 16-bit field can take.
short NextRank(short r) { return r == std::numeric_limits<short>::max() ? r : static_cast<short>(r + 1); }

// Raises a's rank to one past `from`.
void RaiseRank(acct* a, short from) { a->set_rank(std::max(a->rank(), NextRank(from))); }

// One side of an account's edges as the consistency check sees it, with its log lines.
struct EdgeSide {
    // Member-function pointers let one loop check either the in-list or the out-list; own must
    // return the account itself, other the account at the edge's far end.
    ce* (acct::*first)() const;
    ce* (ce::*next)() const;
    ce* (ce::*prev)() const;
    acct* (ce::*own)() const;  // the end that must be the account
    acct* (ce::*other)() const; // the neighbour
    const char* duplicate;
    // On the in side a duplicate neighbour fails the check; on the out side it is only logged.
    bool duplicateFails;
    const char* wrongEnd;
    const char* links;
    const char* special; // more than one edge between the account and ALPHA or OMEGA
    const char* cost;
};

// In side: edges into the account, whose dst must be the account and whose src is the neighbour.
const EdgeSide kInSide = {&acct::first_in, &ce::next_in, &ce::prev_in, &ce::dst, &ce::src,
                          "Acct[%6li] has duplicate src Acct[%6li] more than once\n", true,
                          "CE[%6li,%6li].dst doesn't point to correct acct\n",
                          "CE[%6li,%6li].src links not consistent\n", "Acct[%6li] has %i cee from alpha\n",
                          "Acct[%6li] cost[%4.2f] != cost_in[%4.2f]\n"};
const EdgeSide kOutSide = {&acct::first_out, &ce::next_out, &ce::prev_out, &ce::src, &ce::dst,
                           "Acct[%6li] has duplicate dst Acct[%6li]", false,
                           "CE[%6li,%6li].src doesn't point to correct acct\n",
                           "CE[%6li,%6li].dst links not consistent\n", "Acct[%6li] has %i asgn to omega\n",
                           "Acct[%6li] cost[%4.2f] != cost_out[%4.2f]\n"};

// Checks one side of a's edges (the cost only when checkCost); false when a finding fails.
bool CheckEdges(const acct* a, const EdgeSide& side, const acct* special, bool checkCost)
{
    // One pass over the list tracks the previous edge, to check each edge's back link (null for
    // the first), the neighbours seen, the edges to or from special, and the sum of amounts
    // compared with the account's cost.
    bool ok = true;
    const long id = a->id();
    std::set<const acct*> seen;
    const ce* before = nullptr;
    int specials = 0;
    double sum = 0.0;
    for (ce* e = (a->*side.first)(); e; e = (e->*side.next)()) {
        const long src = e->src()->id();
        const long dst = e->dst()->id();
        const acct* other = (e->*side.other)();
        if (!seen.insert(other).second) {
            g_log.printf(side.duplicate, id, other->id());
            ok = ok && !side.duplicateFails;
        }
        if ((e->*side.own)() != a) {
            g_log.printf(side.wrongEnd, src, dst);
            ok = false;
        }
        if ((e->*side.prev)() != before) {
            g_log.printf(side.links, src, dst);
            ok = false;
        }
        if (other == special)
            ++specials;
        sum += e->amount();
        before = e;
    }
    // ALPHA or OMEGA may be joined to an account by at most one edge; two cee edges from ALPHA,
    // for example, fail with the count 2.
    if (specials > 1) {
        g_log.printf(side.special, id, specials);
        ok = false;
    }
    if (checkCost && !is_close(a->cost(), sum, kDigits)) {
        g_log.printf(side.cost, id, a->cost(), sum);
        ok = false;
    }
    return ok;
}

} // namespace

// ---- text store ------------------------------------------------------------------------------

const std::wstring* text_store::keep(const std::wstring& text)
{
    // Every empty text shares item::s_szEmpty, so nothing is stored for it and all empty names get
    // the same pointer.
    if (text.empty())
        return &item::s_szEmpty;
    return &m_texts.emplace_back(text);
}

// ---- construction ----------------------------------------------------------------------------

model::model(const bool primary, const unsigned long n, const std::wstring& name)
    : m_oCycle(*this), m_nModuleDimMax(n + 2), m_strName(name), m_bPrimary(primary)
{
    // Each item class registers its slot type before Build allocates any item; the three driver
    // calls register one shared type, sized by the first of them.
    acct::register_object(*this);
    ce_e::register_object(*this);
    asgn::register_object(*this);
    attr::register_object(*this);
    attr_assoc::register_object(*this);
    drvr_cee::register_object(*this);
    drvr_even::register_object(*this);
    drvr_pct::register_object(*this);
    dim::register_object(*this);
    dmem::register_object(*this);
    smem::register_object(*this);
    mmem::register_object(*this);
    Build();
}

void model::Build()
{
    // Drivers are keyed by kind: -1 for entered cost, 2 for percentage and 1 for even, the keys
    // that find_driver looks up.
    drvr* cee = new (*this) drvr_cee(*this, L"Driver CEE", 0);
    m_mapDrivers[-1] = cee;
    m_mapDrivers[2] = new (*this) drvr_pct(*this, L"Driver Pct", 0);
    m_mapDrivers[1] = new (*this) drvr_even(*this, L"Driver Evn", 0);
    dim* stages = new (*this) dim(*this, L"Module", -1, true);
    smem* root = static_cast<smem*>(stages->root());
    long id = 0;
    // Modules are children of the stage dimension's root, numbered from 0 in name order.
    for (const wchar_t* name : kModuleNames)
        m_vecModules.push_back(new (*this) mmem(stages, root, name, name, id++));
    // ALPHA and OMEGA sit in the Start and Finish modules and use the entered-cost driver; the
    // zero ALPHA-to-OMEGA edge is spared by remove_zero_cost and reused by clone.
    m_pAlpha = new (*this) acct(module(eStart), L"ALPHA", kAlphaId, cee);
    m_pOmega = new (*this) acct(module(eFinish), L"OMEGA", kOmegaId, cee);
    m_pAlphaOmega = new (*this) ce_e(m_pAlpha, m_pOmega, 0.0);
}

// No item destructor runs here, so drivers do not unlink their accounts one by one.
model::~model() { m_oCache.release_all(); }

void model::clear()
{
    // Once the slots are released, every pointer held in the containers below points at freed
    // slots, so each is emptied; clear does not call Build, so the model is left without ALPHA,
    // OMEGA or drivers.
    m_oCache.release_all();
    m_oCycle.clear(false);
    m_mapDrivers.clear();
    m_vecDims.clear();
    m_vecModules.clear();
    m_vecSmemTable.clear();
    m_pAlpha = m_pOmega = nullptr;
    m_pAlphaOmega = nullptr;
    m_mapAllocated.clear();
    m_oTexts.clear();
}

void model::register_object(EItemType type, const unsigned short size)
{
    m_oCache.register_type(type, size, kMaxSlotAlignment);
}

short model::module_max_level() const { return stage_dim()->max_level(); }

drvr* model::find_driver(long kind) const
{
    const auto found = m_mapDrivers.find(kind);
    // Null for a kind without a driver, which is every kind after clear.
    return found == m_mapDrivers.end() ? nullptr : found->second;
}

// Every cee leaves ALPHA, so ALPHA's out-edge count is the cee count, the ALPHA-to-OMEGA edge
// included.
unsigned long model::cee_cnt() const { return m_pAlpha->out_count(); }

// ---- look-ups --------------------------------------------------------------------------------

dim* model::find_dim(const std::wstring& name) const
{
    for (dim* d : m_vecDims)
        if (CompareNoCase(d->refnum(), name) == 0)
            return d;
    return nullptr;
}

dim* model::find_dim(long id) const
{
    for (dim* d : m_vecDims)
        if (d->id() == id)
            return d;
    return nullptr;
}

smem* model::find_stage(long id, const short level) const
{
    return FindStage(stage_dim()->root(), id, nullptr, level);
}

smem* model::find_stage(const std::wstring& text, const short level) const
{
    return FindStage(stage_dim()->root(), 0, &text, level);
}

acct* model::find_acct_id(long id) const
{
    // Linear scan; if ids repeat, the first account in list order wins.
    for (acct* a : accts())
        if (a->id() == id)
            return a;
    return nullptr;
}

asgn* model::find_asgn(long src_id, long dst_id) const
{
    for (asgn* e : asgns())
        if (e->src()->id() == src_id && e->dst()->id() == dst_id)
            return e;
    return nullptr;
}

// ---- visit pass and ranks --------------------------------------------------------------------

void model::IncVisitPass()
{
    // The pass never exceeds 255. On the wrap every account's pass is reset, so a visit count left
    // from an earlier round's pass 1 cannot be read as the new pass; for example 255 becomes 1
    // with the reset, while 7 becomes 8 without it.
    if (m_nVisitPass + 1 > 255) {
        m_nVisitPass = 1;
        for (acct* a : accts())
            a->reset_visit_pass();
    } else {
        ++m_nVisitPass;
    }
}

short model::assign_stg_rank()
{
    CBenchmark scope("Determine account ranks");
    IncVisitPass();
    const unsigned long pass = m_nVisitPass;
    // remaining holds, per cycle key, the non-cyclic entries still to arrive; ALPHA starts at rank
    // 0 and other ranks are only raised here.
    std::map<int, unsigned long> remaining;
    m_oCycle.get_noncycle_in_count(remaining);
    m_pAlpha->set_rank(0);

    // The walk from an account, or the cycle step's walk over a cycle's accounts; each frame
    // keeps the largest rank that it and the frames above it reached.
    struct Frame {
        acct* a;
        ce* next;
        const acct_set* cycle;
        acct_set::const_iterator member;
        short result;
    };
    std::vector<Frame> stack;
    // A walk frame's result starts at the account's rank, so an account with no usable out-edge
    // reports its own rank.
    auto walk = [&stack](acct* a) { stack.push_back({a, a->first_out(), nullptr, {}, a->rank()}); };
    short answer = 0;
    walk(m_pAlpha);
    while (!stack.empty()) {
        Frame& f = stack.back();
        acct* next = nullptr;
        if (f.cycle) {
            if (f.member == f.cycle->end()) {
                const short result = f.result;
                stack.pop_back();
                // A cycle frame is always pushed above an account frame, so the stack is not empty
                // after this pop.
                stack.back().result = std::max(stack.back().result, result);
                continue;
            }
            // Members with non-cyclic out-edges are walked from their current rank; the others
            // only add their rank to the frame's result.
            acct* t = *f.member++;
            if (t->HasOutgoingNonCyclic())
                next = t;
            else
                f.result = std::max(f.result, t->rank());
        } else {
            ce* e = f.next;
            // Cyclic edges are skipped; a cycle is crossed through its contribution edges instead.
            while (e && e->cyclic())
                e = e->next_out();
            if (!e) {
                const short result = f.result;
                stack.pop_back();
                if (stack.empty())
                    answer = result;
                else
                    stack.back().result = std::max(stack.back().result, result);
                continue;
            }
            f.next = e->next_out();
            acct* d = e->dst();
            // Each edge lifts its destination to at least one past its source; sources at ranks 1
            // and 3, for example, leave the destination at 4 whatever order the edges arrive in.
            RaiseRank(d, f.a->rank());
            f.result = std::max(f.result, d->rank());
            const cycle::handle h = d->in_cycle() ? m_oCycle.find_cycle(d) : m_oCycle.end();
            if (h == m_oCycle.end()) {
                // The destination is walked only when this is the last of its in-edges to arrive,
                // so its rank is final before it is passed on.
                if (d->visit(pass) == d->in_count())
                    next = d;
            } else {
                unsigned long& left = remaining[h->first];
                // A count already at 0 means the cycle has been handled or awaits no entries;
                // otherwise the cycle is crossed only on its last entry, so a count of 2 lets the
                // second entry through.
                if (left == 0 || --left != 0)
                    continue;
                // Each exit of the cycle is raised from the rank of every member feeding it before
                // the members are walked.
                for (acct* t : h->second)
                    for (auto [it, end] = m_oCycle.contrib_pct_range(t); it != end; ++it) {
                        RaiseRank(it->first.second, t->rank());
                    }
                stack.push_back({d, nullptr, &h->second, h->second.begin(), 0});
                continue;
            }
        }
        if (next)
            walk(next);
    }
    // The largest rank reached by the walk from ALPHA.
    return answer;
}

// ---- path counts -----------------------------------------------------------------------------

namespace {

// The count of cost paths from one account to OMEGA, in four steps: prepare (the start counts
// one path), walk the non-cyclic edges depth first (an account's count flows into each
// destination's), hand a cycle's counts on to its exits once every entry of the cycle is walked,
// and check the visits (every account seen as often as it is entered). The walk keeps two kinds
// of frame: an account whose out-edges are followed in order, and a finished cycle whose exits
// are walked one after another.
class path_counter {
public:
    // Prepare: the entries each cycle waits for, the visits each account expects, a new visit
    // pass and the start's one path.
    path_counter(model& m, acct* start, bool skip);

    // Walks from the start, checks the visits and returns OMEGA's count.
    double count();

private:
    // An account whose non-cyclic out-edges are followed in order; next is the next one.
    struct account_frame {
        acct* a;
        ce* next;
    };
    // A cycle whose entries are all walked: its exits with the counts it hands them, walked from
    // the first (in account order).
    struct exits_frame {
        std::map<acct*, double, acct_less> exits;
    };

    // Puts an account's frame on the stack (a point where the walk may be cancelled).
    void enter(acct* a);
    // Step 2: follows the account's next non-cyclic edge, or ends its frame.
    void follow_edge(account_frame& f);
    // Step 3: the cycle's exits, each with the sum of the counts of the cycle's accounts that
    // feed it (a zero contribution with skip adds nothing), as a frame.
    void leave_cycle(cycle::handle h);
    // Walks the finished cycle's next exit, or ends its frame.
    void walk_exit(exits_frame& f);
    // Step 4: one engine-log line per account with edges whose visits differ from its entries.
    void check_visits() const;

    model& m_model;
    cycle& m_cycles;
    const bool m_skip;
    acct* const m_start;
    // Entries still awaited per cycle key, used as in assign_stg_rank.
    std::map<int, unsigned long> m_remaining;
    // Visits each cycle account should receive, checked by check_visits.
    std::map<acct*, unsigned long, acct_less> m_expected;
    unsigned long m_pass = 0;
    // Paths counted so far per account; an account never reached reads as 0.
    std::unordered_map<const acct*, double> m_counts;
    // Frames are held by value in one vector, so a push may move them and no frame reference is
    // used after a push.
    std::vector<std::variant<account_frame, exits_frame>> m_stack;
};

path_counter::path_counter(model& m, acct* start, bool skip)
    : m_model(m), m_cycles(m.cycles()), m_skip(skip), m_start(start)
{
    // The fresh pass leaves visit counts from earlier walks behind, so visited only sees this
    // walk's arrivals.
    m_cycles.get_noncycle_in_count(m_remaining);
    m_cycles.get_acct_traversal_in_cnt(m_expected, true);
    m_model.IncVisitPass();
    m_pass = m_model.VisitPass();
    m_counts[start] = 1.0;
}

double path_counter::count()
{
    enter(m_start);
    while (!m_stack.empty()) {
        // Each step works only on the top frame; the two frame kinds alternate as exits lead back
        // into accounts.
        if (auto* f = std::get_if<account_frame>(&m_stack.back()))
            follow_edge(*f);
        else
            walk_exit(std::get<exits_frame>(m_stack.back()));
    }
    check_visits();
    const auto found = m_counts.find(m_model.omega());
    return found == m_counts.end() ? 0.0 : found->second;
}

void path_counter::enter(acct* a)
{
    execute_statusMSCV2::check_for_cancel();
    m_stack.emplace_back(std::in_place_type<account_frame>, account_frame{a, a->first_out()});
}

void path_counter::follow_edge(account_frame& f)
{
    ce* e = f.next;
    while (e && e->cyclic())
        e = e->next_out();
    if (!e) {
        m_stack.pop_back();
        return;
    }
    // f's next edge is stored before any push, because enter and leave_cycle may move the stack
    // and f is not touched after them.
    f.next = e->next_out();
    acct* d = e->dst();
    // operator[] makes a missing source count 0; the destination's count is held by reference and
    // may still grow through its other in-edges.
    const double from = m_counts[f.a];
    double& to = m_counts[d];
    // With skip, a zero-amount edge passes no paths but still counts as a visit, so the
    // destination is still entered on time; counts A=1 and B=2 both feeding C, with A's edge at
    // zero, give C 2 with skip and 3 without.
    if (!(m_skip && e->amount() == 0.0))
        to += from;
    d->visit(m_pass);
    const cycle::handle h = d->in_cycle() ? m_cycles.find_cycle(d) : m_cycles.end();
    if (h == m_cycles.end()) {
        // Entered only once all its in-edges have arrived, so its count is complete before it
        // flows on.
        if (d->visited(m_pass) == d->in_count())
            enter(d);
        return;
    }
    unsigned long& left = m_remaining[h->first];
    if (left == 0 || --left != 0)
        return;
    leave_cycle(h);
}

void path_counter::leave_cycle(cycle::handle h)
{
    // Built in place on the stack: nothing below pushes another frame.
    exits_frame& frame = std::get<exits_frame>(m_stack.emplace_back(std::in_place_type<exits_frame>));
    // Each member's count is added to every exit it contributes to; members with counts 2 and 3
    // both feeding exit V give V 5. Every contribution counts one visit of the exit, skip or not.
    for (acct* t : h->second) {
        const auto found = m_counts.find(t);
        const double count = found == m_counts.end() ? 0.0 : found->second;
        for (auto [it, end] = m_cycles.contrib_pct_range(t); it != end; ++it) {
            acct* v = it->first.second;
            double& sum = frame.exits[v];
            if (it->second * t->cost() != 0.0 || !m_skip)
                sum += count;
            v->visit(m_pass);
        }
    }
}

void path_counter::walk_exit(exits_frame& f)
{
    if (f.exits.empty()) {
        m_stack.pop_back();
        return;
    }
    // Exits are taken in acct_less order, one per step; each takes the cycle's sum as its count
    // and is entered at once, and its entry is erased first because enter may move the stack and
    // leave f dangling.
    const auto first = f.exits.begin();
    acct* v = first->first;
    m_counts[v] = first->second;
    f.exits.erase(first);
    enter(v);
}

void path_counter::check_visits() const
{
    for (acct* a : m_model.accts()) {
        unsigned long want = 0;
        bool edges = false;
        // A cycle account is checked against its expected visits, and only when it has non-cyclic
        // edges; any other account is checked against its in-edge count when it has any edge.
        if (m_cycles.in_cycle(a)) {
            const auto found = m_expected.find(a);
            want = found == m_expected.end() ? 0 : found->second;
            edges = a->test_flags(NONCYCLIC_IN) || a->test_flags(NONCYCLIC_OUT);
        } else {
            want = a->in_count();
            edges = a->in_count() != 0 || a->out_count() != 0;
        }
        const unsigned long seen = a->visited(m_pass);
        if (edges && want != seen)
            g_log.printf("Acct[%li]\tInCnt=%lu\tVisisted=%lu\n", a->id(), want, seen);
    }
}

} // namespace

double model::path_cnt(acct* start, const bool skip)
{
    // Returns 0 when the walk never reaches OMEGA.
    return path_counter(*this, start, skip).count();
}

void model::gather_in_cnt(acct* a, std::map<acct*, unsigned long>& counts) const
{
    // Adds one per non-cyclic out-edge to its destination and, for a cycle account, one per
    // contribution to each exit; counts already in the map are added to, not replaced.
    for (ce* e = a->first_out(); e; e = e->next_out())
        if (!e->cyclic())
            ++counts[e->dst()];
    if (m_oCycle.in_cycle(a))
        for (auto [it, end] = m_oCycle.contrib_pct_range(a); it != end; ++it)
            ++counts[it->first.second];
}

// ---- closing and trimming --------------------------------------------------------------------

void model::linkOrphanedAccts()
{
    for (acct* a : accts()) {
        // Any account but ALPHA with no in-edge gets a zero-amount cee from ALPHA, so every
        // account is reachable from ALPHA.
        if (a != m_pAlpha && a->in_count() == 0)
            new (*this) ce_e(m_pAlpha, a, 0.0);
        if (a == m_pOmega)
            continue;
        // An account with out-edges books the gap between its cost and what it assigns out as
        // unassigned (cost 100 with 80 assigned adds 20); one without out-edges assigns its whole
        // cost to OMEGA, whose cost grows by the same amount.
        if (a->out_count() != 0) {
            const double out = a->cost_out();
            if (!is_close(a->cost(), out, kDigits))
                a->set_unassigned(a->unassigned() + a->cost() - out);
        } else {
            new (*this) asgn(a, m_pOmega, a->cost());
            m_pOmega->set_cost(m_pOmega->cost() + a->cost());
        }
    }
}

bool model::remove_zero_cost(ce* e)
{
    // The ALPHA-to-OMEGA edge is never removed; any other edge goes only when its amount is zero
    // to kDigits digits.
    if (e == m_pAlphaOmega || !is_close(e->amount(), 0.0, kDigits))
        return false;
    // delete runs the edge's destructor and hands its slot back through the item class's operator
    // delete.
    delete e;
    return true;
}

void model::remove_zero_cost_ces()
{
    CBenchmark scope("Removing cost elements with zero cost");
    for (asgn* e : asgns())
        remove_zero_cost(e);
    for (ce_e* e : cees())
        remove_zero_cost(e);
    scope.SetCount(0, static_cast<const char*>(nullptr));
}

void model::remove_zero_cost_accts()
{
    CBenchmark scope("Removing accounts with zero cost");
    auto zeroOrUnset = [](const double& v) { return !is_set(v) || v == 0.0; };
    double removed = 0;
    for (acct* a : accts()) {
        // An account is kept when it is ALPHA or OMEGA, has a cost other than zero, receives a
        // non-zero cost, or has a sold quantity or revenue that is set and not zero.
        if (a == m_pAlpha || a == m_pOmega || !is_close(a->cost(), 0.0, kDigits) ||
            a->HasIncomingNonZeroCost() || !zeroOrUnset(a->sold_qty()) || !zeroOrUnset(a->revenue()))
            continue;
        delete a;
        ++removed;
    }
    scope.SetCount(removed, static_cast<const char*>(nullptr));
}

void model::assign_smem_level_ordinal()
{
    dim* stages = stage_dim();
    // One table row per level, from 0 to the stage dimension's deepest level, filled from the root
    // down.
    m_vecSmemTable.assign(static_cast<size_t>(stages->max_level()) + 1, {});
    static_cast<smem*>(stages->root())->assign_level_ordinal(m_vecSmemTable);
}

void model::set_acctId_as_idx(bool omegaLast)
{
    // Ids follow slot indices: with omegaLast an account in slot 5 gets id 4 and OMEGA takes count
    // - 1 (9 for 10 accounts); without it the same account gets 3 and OMEGA keeps its id, and
    // ALPHA keeps its id either way.
    const long count = static_cast<long>(acct_cnt());
    for (acct* a : accts()) {
        if (a == m_pAlpha)
            continue;
        if (a == m_pOmega) {
            if (omegaLast)
                a->set_id(count - 1);
            continue;
        }
        a->set_id(a->item_index() - (omegaLast ? 1 : 2));
    }
}

// ---- clone -----------------------------------------------------------------------------------

model* model::clone(clone_map& map, bool accounts)
{
    CBenchmark scope("Clone model");
    // The copy's constructor has already made its own stage dimension, modules, ALPHA, OMEGA and
    // their edge, so these are mapped below rather than copied; the caller owns the returned
    // model.
    auto* c = new model(false, m_nModuleDimMax, m_strName);
    c->set_name(m_strName);

    // Dimensions, with their root and "None"; the modules' dimension lists.
    dim* stages = stage_dim();
    map.dims[stages] = c->stage_dim();
    map.members[stages->root()] = c->stage_dim()->root();
    map.members[stages->none()] = c->stage_dim()->none();
    for (size_t i = 0; i < m_vecModules.size(); ++i)
        map.members[m_vecModules[i]] = c->m_vecModules[i];
    for (dim* d : m_vecDims) {
        if (d == stages)
            continue;
        dim* copy = new (*c) dim(*c, d->refnum(), d->id(), false);
        map.dims[d] = copy;
        map.members[d->root()] = copy->root();
        map.members[d->none()] = copy->none();
    }
    // Each module's dimension list is copied from its second entry on, each entry mapped to the
    // copy's dimension.
    for (size_t i = 0; i < m_vecModules.size(); ++i)
        for (size_t j = 1; j < m_vecModules[i]->size(); ++j)
            c->m_vecModules[i]->insert(map.dims.at((*m_vecModules[i])[j]));

    // Stage members below the modules, then the plain members (the fixed ones are mapped).
    std::function<void(dmem*)> copyStages = [&](dmem* parent) {
        // A parent is mapped before its children are copied, so map.members.at(parent) always
        // finds it.
        for (dmem* m = parent->first_child(); m; m = m->next_sibling()) {
            map.members[m] = new (*c) smem(map.dims.at(m->dimension()), map.members.at(parent), m->refnum(),
                                           m->name(), m->id());
            copyStages(m);
        }
    };
    for (mmem* module : m_vecModules)
        copyStages(module);
    std::function<void(dmem*)> copyMembers = [&](dmem* parent) {
        for (dmem* m = parent->first_child(); m; m = m->next_sibling()) {
            // Members already mapped (roots, None and stage members) are not copied again, but
            // their children are still visited.
            if (!map.members.count(m))
                map.members[m] = new (*c) dmem(map.dims.at(m->dimension()), map.members.at(parent),
                                               m->refnum(), L"", m->id(), m->level());
            copyMembers(m);
        }
    };
    for (dim* d : m_vecDims)
        if (d != stages)
            copyMembers(d->root());
    // Level ordinals are rebuilt for the copied stage members.
    c->assign_smem_level_ordinal();
    for (attr* at : attrs())
        map.attrs[at] = new (*c) attr(*c, at->id(), at->refnum());

    // Without accounts the copy holds only dimensions, members and attributes.
    if (!accounts)
        return c;
    c->m_pAlpha->set_cost(m_pAlpha->cost());
    c->m_pOmega->set_cost(m_pOmega->cost());
    map.accts[m_pAlpha] = c->m_pAlpha;
    map.accts[m_pOmega] = c->m_pOmega;
    for (acct* a : accts()) {
        if (a == m_pAlpha || a == m_pOmega)
            continue;
        // Copies are created without a driver.
        auto* copy = new (*c) acct(static_cast<smem*>(map.members.at(a->stage())), a->refnum(), a->id(), nullptr);
        copy->set_cost(a->cost());
        copy->set_revenue(a->revenue());
        copy->set_sold_qty(a->sold_qty());
        copy->set_calc_tdq(a->calc_tdq());
        copy->set_user_tdq(a->user_tdq());
        copy->set_user_output_qty(a->user_output_qty());
        const intersection& links = a->get_intersection();
        // Intersection links are copied from index 1 on; a link with no member or on its
        // dimension's None member is not set.
        for (size_t i = 1; i < links.size(); ++i) {
            dmem* m = links.link(i).member();
            if (m && m != m->dimension()->none())
                copy->set_dmem(map.members.at(m), i);
        }
        map.accts[a] = copy;
    }
    IncVisitPass();
    // The fixed ALPHA-to-OMEGA edge takes the amount instead of being duplicated, and every other
    // cee is rebuilt from the copy's ALPHA.
    c->m_pAlphaOmega->set_amount(m_pAlphaOmega->amount());
    for (ce_e* e : cees())
        if (e != m_pAlphaOmega)
            new (*c) ce_e(c->m_pAlpha, map.accts.at(e->dst()), e->amount());
    for (asgn* e : asgns())
        new (*c) asgn(map.accts.at(e->src()), map.accts.at(e->dst()), e->amount());
    for (attr_assoc* v : attr_assocs())
        new (*c) attr_assoc(map.accts.at(v->account()), map.attrs.at(v->attribute()), v->value());
    return c;
}

void model::clone_cycle(model& target, std::map<acct*, acct*>& map)
{
    // Every cycle is added to target with its accounts mapped; map.at throws when an account has
    // no mapping.
    for (const auto& [key, members] : m_oCycle.cycles()) {
        acct_set mapped;
        for (acct* a : members)
            mapped.insert(map.at(a));
        target.cycles().add_cycle(mapped);
    }
}

// ---- consistency -----------------------------------------------------------------------------

bool model::validate()
{
    CBenchmark scope("Validating Model Consistancy");
    bool ok = true;
    for (acct* a : accts()) {
        const long id = a->id();
        // Every account needs an in-edge unless it is ALPHA and an out-edge unless it is OMEGA,
        // and must belong to this model.
        if (a != m_pAlpha && a->in_count() == 0) {
            g_log.printf("Acct[%6li] has no incoming asgn\n", id);
            ok = false;
        }
        if (a != m_pOmega && a->out_count() == 0) {
            g_log.printf("Acct[%6li] has no outgoin asgn\n", id);
            ok = false;
        }
        if (&a->get_model() != this) {
            g_log.printf("Acct[%6li] not in correct model\n", id);
            ok = false;
        }

        // CheckEdges comes before && so both sides always run and log even after ok is false; the
        // cost sum is skipped for ALPHA's in-edges and OMEGA's out-edges.
        ok = CheckEdges(a, kInSide, m_pAlpha, a != m_pAlpha) && ok;
        ok = CheckEdges(a, kOutSide, m_pOmega, a != m_pOmega) && ok;
    }
    return ok;
}

// ---- order by intersection -------------------------------------------------------------------

long lessAcctDimInt::valueof(const dmemlnk& link) { return link.member()->id(); }

long lessAcctDimInt::valueof(const dmem* m) { return m->id(); }

namespace {

// Three-way comparison of two id sequences given by length and element access.
template <class A, class B>
int CompareIds(size_t n, A a, size_t k, B b)
{
    // Lexicographic: the first differing id decides, otherwise the shorter sequence comes first,
    // so {3,5} sorts before {3,5,1} and {3,7} after it.
    for (size_t i = 0; i < n && i < k; ++i) {
        const long x = a(i);
        const long y = b(i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return n == k ? 0 : (n < k ? -1 : 1);
}

} // namespace

int lessAcctDimInt::compare_dimint(const acct* a, const acct* b)
{
    const intersection& x = a->get_intersection();
    const intersection& y = b->get_intersection();
    // Accounts are ordered by the member ids of their intersection links, index 0 included.
    return CompareIds(x.size(), [&x](size_t i) { return valueof(x.link(i)); }, y.size(),
                      [&y](size_t i) { return valueof(y.link(i)); });
}

int lessAcctDimInt::compare_dimint(const acct* a, const std::vector<dmem*>& b)
{
    const intersection& x = a->get_intersection();
    return CompareIds(x.size(), [&x](size_t i) { return valueof(x.link(i)); }, b.size(),
                      [&b](size_t i) { return valueof(b[i]); });
}

bool lessAcctDimInt::equal(const acct* a, const acct* b) { return compare_dimint(a, b) == 0; }

} // namespace zeltMSCV2
