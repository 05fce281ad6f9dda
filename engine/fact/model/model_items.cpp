/*
 * Implements the model's items: accounts, flow edges, numeric attributes and their values, and the
 * slot bookkeeping they share with the model's cache. Constructors link each new edge or value at
 * the front of both of its intrusive lists, and destructors unlink it again. An account's
 * destructor deletes its edges and values, so one delete tears down its whole neighbourhood. The
 * remaining account methods walk those lists to sum flows, test cycle flags, merge optional
 * measures and keep the account's edge to OMEGA in step with OMEGA's cost. Visit marks pack a pass
 * number and a count into one word, so a new pass needs no reset sweep.
 */
#include "engine/fact/model/model_items.h"

#include "engine/fact/model/drvr.h"
#include "engine/fact/model/model.h"
#include "engine/foundation/value_conversions.h"

#include <stdexcept>

namespace zeltMSCV2 {

namespace {

// Significant digits for every closeness test below; a value counts as zero when it is close to 0
// at this precision.
constexpr int kDigits = 8;

bool IsZero(const double& x) { return is_close(x, 0.0, kDigits); }

// An edge's share of its source's cost; 0 when that cost is 0.
double Share(const ce* e)
{
    // Example: an edge of 30 from a source costing 120 gives 0.25, a fraction rather than a
    // percentage; a zero cost yields 0 instead of dividing by zero.
    const double cost = e->src()->cost();
    return cost == 0.0 ? 0.0 : e->amount() / cost;
}

// The unset-or-add rule that merges two optional measures.
void Accumulate(double& mine, const double& theirs)
{
    // Example: unset and 5 gives 5, 3 and 5 gives 8, and 3 and unset stays 3; two unset measures
    // stay unset.
    if (!is_set(mine))
        mine = theirs;
    else if (is_set(theirs))
        mine += theirs;
}

// Computed once in the constructor's initializer list and kept in m_nIndex, so it must be the
// address of the account's own cache slot.
long AcctSlot(smem* stage, const void* slot)
{
    return stage->dimension()->get_model().get_cache().indexof(model::kAcct, slot);
}

} // namespace

// ---- item allocation -------------------------------------------------------------------------

void* item::allocate_slot(model& m, EItemType type) { return m.get_cache().allocate(type); }

// Frees through this model's cache; the overload without a model goes through the cache's global
// free instead.
void item::free_slot(model& m, EItemType type, void* p) { m.get_cache().free(type, p); }

void item::free_slot(EItemType type, void* p) { cache::global_free(type, p); }

void item::register_slot(model& m, EItemType type, size_t size)
{
    // Rejects an oversized slot before registering, so the narrowing cast below never sees a size
    // above kExtentUsable.
    if (size > kExtentUsable)
        throw std::length_error("zeltMSCV2::item: a slot larger than a cache page");
    m.register_object(type, static_cast<unsigned short>(size));
}

// ---- edges -----------------------------------------------------------------------------------

ce::ce(acct* src, acct* dst) : ce(src, dst, 0.0) {}

ce::ce(acct* src, acct* dst, const double& amount) : m_pSrc(src), m_pDst(dst), m_dAmount(amount)
{
    // Newest first: find_dst and find_src therefore return the most recently created of several
    // parallel edges.
    src->m_lstOut.push_front(this);
    dst->m_lstIn.push_front(this);
}

ce::~ce()
{
    // Either end may be null, so each list is left only when its owner exists.
    if (m_pSrc) {
        // A later edge in this slot must not find this edge's allocated cost.
        m_pSrc->get_model().allocated_cost().erase(this);
        m_pSrc->m_lstOut.remove(this);
    }
    if (m_pDst)
        m_pDst->m_lstIn.remove(this);
}

long ce::item_index() const { return m_pSrc->get_model().get_cache().indexof(item_type(), this); }

bool ce::cyclic() const
{
    // The flag tests run first so the cycle-table look-up is done only when both ends are cycle
    // accounts.
    return m_pSrc->in_cycle() && m_pDst->in_cycle() && m_pSrc->get_model().cycles().in_cycle(this);
}

// Each item kind registers its slot size under its own type number; register_slot throws when it
// does not fit a cache page.
void ce_e::register_object(model& m) { register_slot(m, EItemType(4), sizeof(ce_e)); }

void asgn::register_object(model& m) { register_slot(m, EItemType(5), sizeof(asgn)); }

// Example: an assignment of 30 from a source costing 120 reports 0.25.
double asgn::getEPropDriverPercentage() const { return Share(this); }

// ---- attributes ------------------------------------------------------------------------------

attr_assoc::attr_assoc(acct* a, attr* at, const double& value) : m_pAcct(a), m_pAttr(at), m_dValue(value)
{
    // As with edges, the newest value comes first in both lists, so look-ups find it before older
    // ones.
    a->m_lstValues.push_front(this);
    at->m_lstValues.push_front(this);
}

attr_assoc::~attr_assoc()
{
    if (m_pAcct)
        m_pAcct->m_lstValues.remove(this);
    if (m_pAttr)
        m_pAttr->m_lstValues.remove(this);
}

void attr_assoc::register_object(model& m) { register_slot(m, EItemType(10), sizeof(attr_assoc)); }

attr::attr(model& m, const long id, const std::wstring& name)
    : m_pModel(&m), m_nId(id), m_pName(m.texts().keep(name))
{
}

attr::~attr()
{
    // Each delete unlinks the value through its destructor, so first() moves on; the loop ends
    // when the list is empty.
    while (attr_assoc* v = m_lstValues.first())
        delete v;
}

attr_assoc* attr::find(const acct* a) const
{
    // A linear walk of the attribute's values; the first value whose account matches is returned.
    for (attr_assoc* v = m_lstValues.first(); v; v = v->m_pAttrNext)
        if (v->m_pAcct == a)
            return v;
    return nullptr;
}

void attr::register_object(model& m) { register_slot(m, EItemType(9), sizeof(attr)); }

// ---- accounts: life --------------------------------------------------------------------------

void acct::register_object(model& m)
{
    // The slot holds the account followed by module_dim_max() links of its intersection.
    register_slot(m, EItemType(3), sizeof(acct) + m.module_dim_max() * sizeof(dmemlnk));
}

acct::acct(smem* stage, const std::wstring& name, const long id, drvr* driver)
    : m_nId(id), m_dCost(0.0), m_nIndex(AcctSlot(stage, this)), m_oInt(this, stage)
{
    init(name, driver);
}

acct::acct(smem* stage, const std::wstring& name, const long id, const double& cost,
           const double& unassigned, dmem* m1, dmem* m2, dmem* m3, dmem* m4)
    : m_nId(id), m_dCost(cost), m_nIndex(AcctSlot(stage, this)), m_oInt(this, stage)
{
    // The cost is already in place; the name and driver come first, then the members.
    init(name, nullptr);
    // A throw here destroys the intersection, which unlinks the account again.
    for (dmem* m : {m1, m2, m3, m4})
        if (m)
            set_dmem(m);
    // Only a non-zero amount goes through set_unassigned, which may create an assignment to OMEGA
    // and raise OMEGA's cost.
    if (unassigned != 0.0)
        set_unassigned(unassigned);
}

acct::~acct()
{
    // The driver's list is left first; the edge and value deletions below then empty the account's
    // lists one by one.
    if (m_pDriver)
        m_pDriver->unlink(this);
    // Deleting an in-edge also takes it out of its source's out-list, so neighbouring accounts
    // never keep a pointer to a deleted edge.
    while (ce* e = m_lstIn.first())
        delete e;
    while (ce* e = m_lstOut.first())
        delete e;
    while (attr_assoc* v = m_lstValues.first())
        delete v;
}

void acct::init(const std::wstring& name, drvr* driver)
{
    if (driver)
        driver->link(this);
    set_name(name);
}

void acct::set_name(const std::wstring& name) { m_pName = get_model().texts().keep(name); }

// Reaches the model through the intersection's stage and its dimension, so it needs a valid
// intersection.
model& acct::get_model() const { return m_oInt.stage()->dimension()->get_model(); }

// ---- accounts: visit marks -------------------------------------------------------------------

namespace {
constexpr uint32_t kCountMask = 0xFFFFFFu;
// Only the low 8 bits of the pass are kept: passes 300 and 44 share the top byte 44 and look
// alike.
uint32_t PassBits(unsigned long pass) { return static_cast<uint32_t>(pass & 0xFFu) << 24; }
} // namespace

unsigned long acct::visited(unsigned long pass) const
{
    // A count left by an earlier pass reads as 0.
    return discovered(pass) ? (m_nVisit & kCountMask) : 0;
}

unsigned long acct::visit(unsigned long pass)
{
    if (!discovered(pass)) {
        // The first visit in a new pass replaces the old pass and count with this pass and a count
        // of 1.
        m_nVisit = PassBits(pass) | 1u;
        return 1;
    }
    // The count wraps inside 24 bits: 0xFFFFFF plus one becomes 0, and the pass byte is kept.
    const uint32_t count = ((m_nVisit & kCountMask) + 1u) & kCountMask;
    m_nVisit = (m_nVisit & ~kCountMask) | count;
    return count;
}

void acct::set_visit_count(unsigned long pass, unsigned long count)
{
    // The count is cut to its low 24 bits.
    m_nVisit = PassBits(pass) | (static_cast<uint32_t>(count) & kCountMask);
}

// ---- accounts: look-ups and sums -------------------------------------------------------------

ce* acct::find_dst(const acct* dst) const
{
    for (ce* e = first_out(); e; e = e->next_out())
        if (e->dst() == dst)
            return e;
    return nullptr;
}

ce* acct::find_src(const acct* src) const
{
    for (ce* e = first_in(); e; e = e->next_in())
        if (e->src() == src)
            return e;
    return nullptr;
}

attr_assoc* acct::find(const attr* at) const
{
    for (attr_assoc* v = first_value(); v; v = v->next_in_acct())
        if (v->attribute() == at)
            return v;
    return nullptr;
}

namespace {

// Sum of f(e) over the edges that pass the test, walking from e through next.
template <class Next, class Test, class Value>
double SumEdges(ce* e, Next next, Test test, Value value)
{
    // Walks one list through the given member pointer, next_in or next_out, adding value(e) for
    // each edge that passes the test.
    double sum = 0.0;
    for (; e; e = (e->*next)())
        if (test(e))
            sum += value(e);
    return sum;
}

template <class Next, class Test>
unsigned long CountEdges(ce* e, Next next, Test test)
{
    unsigned long n = 0;
    for (; e; e = (e->*next)())
        if (test(e))
            ++n;
    return n;
}

template <class Next, class Test>
bool AnyEdge(ce* e, Next next, Test test)
{
    for (; e; e = (e->*next)())
        if (test(e))
            return true;
    return false;
}

bool Always(const ce*) { return true; }
bool NonCyclic(const ce* e) { return !e->cyclic(); }
double Amount(const ce* e) { return e->amount(); }

} // namespace

double acct::cost_in() const { return SumEdges(first_in(), &ce::next_in, Always, Amount); }

double acct::cost_out() const { return SumEdges(first_out(), &ce::next_out, Always, Amount); }

double acct::cost_non_cyclic_in() const { return SumEdges(first_in(), &ce::next_in, NonCyclic, Amount); }

double acct::cost_non_cyclic_out() const
{
    return SumEdges(first_out(), &ce::next_out, NonCyclic, Amount);
}

unsigned long acct::count_non_cyclic_in() const { return CountEdges(first_in(), &ce::next_in, NonCyclic); }

unsigned long acct::count_non_cyclic_out() const
{
    return CountEdges(first_out(), &ce::next_out, NonCyclic);
}

double acct::entered() const
{
    // Only in-edges whose source is ALPHA are summed.
    const acct* alpha = get_model().alpha();
    return SumEdges(first_in(), &ce::next_in, [alpha](const ce* e) { return e->src() == alpha; }, Amount);
}

double acct::unassigned() const
{
    const model& m = get_model();
    // ALPHA's unassigned amount lives on the model's ALPHA-to-OMEGA edge and is not looked up in
    // its out-list.
    if (this == m.alpha())
        return m.alpha_omega()->amount();
    const ce* e = find_dst(m.omega());
    return e ? e->amount() : 0.0;
}

double acct::allocated_in_cyclic() const
{
    const auto& stored = get_model().allocated_cost();
    // Edges with no stored allocation add 0.
    return SumEdges(first_in(), &ce::next_in, [](const ce* e) { return e->cyclic(); },
                    [&stored](const ce* e) {
                        const auto found = stored.find(e);
                        return found == stored.end() ? 0.0 : found->second;
                    });
}

double acct::allocated_out() const
{
    const auto& stored = get_model().allocated_cost();
    return SumEdges(first_out(), &ce::next_out, Always, [&stored](const ce* e) {
        const auto found = stored.find(e);
        return found == stored.end() ? 0.0 : found->second;
    });
}

double acct::cost_non_cyclic(EAssocQual q) const
{
    // An account outside every cycle reports its full cost for either side.
    if (!in_cycle())
        return cost();
    const bool in = test_flags(NONCYCLIC_IN);
    const bool out = test_flags(NONCYCLIC_OUT);
    // With q 1 the in-flow is taken when the account has non-cyclic in-edges, else the out-flow;
    // other values prefer the out-flow. Without either flag the result is 0.
    if (q == 1) {
        if (in)
            return cost_non_cyclic_in();
        return out ? cost_non_cyclic_out() : 0.0;
    }
    if (out)
        return cost_non_cyclic_out();
    return in ? cost_non_cyclic_in() : 0.0;
}

// ---- accounts: quantities --------------------------------------------------------------------

double acct::consumed() const { return m_dCalcTdq + (is_set(m_dSoldQty) ? m_dSoldQty : 0.0); }

double acct::tdq() const { return is_set(m_dUserTdq) ? m_dUserTdq : consumed(); }

double acct::output_qty() const
{
    if (is_set(m_dUserOutputQty))
        return m_dUserOutputQty;
    // With out-edges or a sold quantity the consumed quantity is used; an account with neither
    // falls back to the model's default.
    if (out_count() != 0 || is_set(m_dSoldQty))
        return consumed();
    return get_model().default_output_qty();
}

// ---- accounts: predicates --------------------------------------------------------------------

bool acct::HasOutgoingNonCyclic() const
{
    // Inside a cycle only the flag counts; outside one any out-edge counts.
    return in_cycle() ? test_flags(NONCYCLIC_OUT) : out_count() != 0;
}

bool acct::HasIncomingNonCyclic() const
{
    return in_cycle() ? test_flags(NONCYCLIC_IN) : in_count() != 0;
}

bool acct::HasOutgoingCyclicNonZeroPct() const
{
    // The flag gates the walk, so accounts without cyclic out-edges cost nothing to test.
    return test_flags(CYCLIC_OUT) &&
           AnyEdge(first_out(), &ce::next_out, [](const ce* e) { return e->cyclic() && !IsZero(Share(e)); });
}

bool acct::HasIncomingCyclicNonZeroPct() const
{
    return test_flags(CYCLIC_IN) &&
           AnyEdge(first_in(), &ce::next_in, [](const ce* e) { return e->cyclic() && !IsZero(Share(e)); });
}

bool acct::HasIncomingNonZeroCost() const
{
    return AnyEdge(first_in(), &ce::next_in, [](const ce* e) { return !IsZero(e->amount()); });
}

bool acct::HasOutgoingNonZeroNonCyclicCost() const
{
    return HasOutgoingNonCyclic() &&
           AnyEdge(first_out(), &ce::next_out, [](const ce* e) { return !e->cyclic() && !IsZero(e->amount()); });
}

bool acct::HasNonZeroSold() const
{
    return (is_set(m_dRevenue) && !IsZero(m_dRevenue)) || (is_set(m_dSoldQty) && !IsZero(m_dSoldQty));
}

// ---- accounts: changes -----------------------------------------------------------------------

void acct::set_unassigned(const double& x)
{
    model& m = get_model();
    acct* omega = m.omega();
    double previous = 0.0;
    // No edge is touched for OMEGA, yet previous stays 0, so a non-zero x still raises OMEGA's
    // cost by x.
    if (this == omega) {
        // counts as 0; no edge
    } else if (this == m.alpha()) {
        previous = m.alpha_omega()->amount();
        m.alpha_omega()->set_amount(x);
    } else if (ce* e = find_dst(omega)) {
        previous = e->amount();
        e->set_amount(x);
    } else if (x != 0.0) {
        // Placement-new allocates from the model's cache; the edge constructor links it into both
        // lists.
        new (m) asgn(this, omega, x);
    }
    // Example: an edge to OMEGA of 5 set to 8 raises OMEGA's cost by 3; with no edge and x 0
    // nothing changes.
    if (x != previous)
        omega->set_cost(omega->cost() - previous + x);
}

void acct::accum_non_cost(const acct& other)
{
    // The calculated quantity starts at 0 and is never unset, so it is added directly; the
    // optional measures use the unset-or-add rule.
    m_dCalcTdq += other.m_dCalcTdq;
    Accumulate(m_dRevenue, other.m_dRevenue);
    Accumulate(m_dSoldQty, other.m_dSoldQty);
    Accumulate(m_dUserOutputQty, other.m_dUserOutputQty);
    Accumulate(m_dUserTdq, other.m_dUserTdq);
    // The other account is only read; each value this account lacks is copied as a new value for
    // it.
    for (attr_assoc* v = other.first_value(); v; v = v->next_in_acct()) {
        if (attr_assoc* mine = find(v->attribute()))
            Accumulate(mine->m_dValue, v->value());
        else
            new (get_model()) attr_assoc(this, v->attribute(), v->value());
    }
}

// ---- accounts: texts -------------------------------------------------------------------------

std::wstring acct::cyclic_desc() const
{
    if (!in_cycle())
        return L"non-cyclic";
    const bool in = HasIncomingNonCyclic();
    const bool out = HasOutgoingNonCyclic();
    // A cycle account with neither non-cyclic side is interior; with both it is an entry and an
    // exit.
    if (in && out)
        return L"cyclic entry/exit";
    if (in)
        return L"cyclic entry";
    return out ? L"cyclic exit" : L"cyclic interior";
}

std::wstring acct::signature() const
{
    // Example: members with refnums p and q give "[p x q]"; an empty intersection gives "[]".
    std::wstring text = L"[";
    for (const dmemlnk* l = m_oInt.begin(); l != m_oInt.end(); ++l) {
        if (l != m_oInt.begin())
            text += L" x ";
        text += l->member()->refnum();
    }
    return text + L"]";
}

} // namespace zeltMSCV2
