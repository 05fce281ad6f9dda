/*
 * Tests the fact model's items through the builder fixtures: accounts, the ce edges joining them,
 * attribute values and drivers. Each edge sits in two linked lists, one out of its source and one
 * into its destination, and OutIds and InIds read them back in order. Deleting an account, edge,
 * attribute or driver must unhook it from every list and count that refers to it. The other tests
 * cover quantity fallbacks, OMEGA's tracking of unassigned cost, per-pass visit marks, cycle-aware
 * sums and each driver's cost and share.
 */
#include "engine/fact/model/model.h"
#include "engine/fact/tests/fact_model_fixture.h"
#include "testing/fact_model_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace zeltMSCV2;
using zeltMSCV2::acct; // not the C library's acct()
using orvik::test::FactModelBuilder;
using orvik::test::StagedModel;

using Fresh = orvik::test::FreshModel;

// Follows next_out from first_out, so the ids come in list order.
std::vector<long> OutIds(const acct* a)
{
    std::vector<long> ids;
    for (ce* e = a->first_out(); e; e = e->next_out())
        ids.push_back(e->dst()->id());
    return ids;
}

std::vector<long> InIds(const acct* a)
{
    std::vector<long> ids;
    for (ce* e = a->first_in(); e; e = e->next_in())
        ids.push_back(e->src()->id());
    return ids;
}

TEST(FactItems, NewEdgesComeFirstInBothLists)
{
    Fresh f;
    acct* s = f.b.Account(1, 0);
    acct* x = f.b.Account(2, 0);
    acct* y = f.b.Account(3, 0);
    acct* z = f.b.Account(4, 0);
    f.b.Assign(s, x, 1);
    f.b.Assign(s, y, 2);
    f.b.Assign(s, z, 3);
    f.b.Assign(x, z, 4);
    // Each new edge is pushed to the front. s's edges to 2, 3 and 4 read back 4, 3, 2, and the
    // oldest, to x, is last_out.
    EXPECT_EQ(OutIds(s), (std::vector<long>{4, 3, 2}));
    EXPECT_EQ(InIds(z), (std::vector<long>{2, 1}));
    EXPECT_EQ(s->out_count(), 3u);
    EXPECT_EQ(s->last_out()->dst(), x);
    EXPECT_EQ(s->find_dst(y)->amount(), 2);
    EXPECT_EQ(z->find_src(s)->amount(), 3);
    EXPECT_EQ(z->find_src(y), nullptr);
}

TEST(FactItems, RemovalKeepsListsJoined)
{
    // Removing the middle, the first and the last edge of an out-list.
    struct Case {
        long removed;
        std::vector<long> left;
    };
    // Account 3's edge is in the middle of the list, 4's is first and 2's is last.
    const Case cases[] = {{3, {4, 2}}, {4, {3, 2}}, {2, {4, 3}}};
    for (const Case& c : cases) {
        Fresh f;
        acct* s = f.b.Account(1, 0);
        for (long id = 2; id <= 4; ++id)
            f.b.Assign(s, f.b.Account(id, 0), 1);
        // Deleting the edge alone unhooks it from both lists and both counts.
        delete s->find_dst(f.b[c.removed]);
        EXPECT_EQ(OutIds(s), c.left) << c.removed;
        EXPECT_EQ(s->out_count(), 2u);
        EXPECT_EQ(s->first_out()->prev_out(), nullptr);
        EXPECT_EQ(s->last_out()->next_out(), nullptr);
        EXPECT_EQ(s->last_out()->prev_out(), s->first_out());
        EXPECT_EQ(f.b[c.removed]->in_count(), 0u);
        EXPECT_EQ(f.b[c.removed]->first_in(), nullptr);
    }
}

TEST(FactItems, DeletingCascades)
{
    Fresh f;
    acct* a = f.b.Account(1, 10);
    acct* b = f.b.Account(2, 10);
    acct* c = f.b.Account(3, 10);
    attr* color = f.b.Attribute(7, L"Color");
    f.b.Entered(a, 10);
    f.b.Assign(a, b, 4);
    f.b.Assign(c, a, 5);
    f.b.Assign(a, a, 1); // an edge to itself sits in both of a's lists
    f.b.Value(a, color, 1.5);
    f.b.Value(b, color, 2.5);
    const unsigned long accts = f.m.acct_cnt();
    drvr* pct = f.m.find_driver(2);
    const long listed = pct->acct_count();

    // a takes along its edges from ALPHA, to b, from c and to itself, its Color value and its
    // place in driver 2's list and the resource module. Only ALPHA's one edge is left.
    delete a;
    EXPECT_EQ(f.m.acct_cnt(), accts - 1);
    EXPECT_EQ(f.m.asgn_cnt(), 0u);
    EXPECT_EQ(f.m.cee_cnt(), 1u);
    EXPECT_EQ(b->in_count(), 0u);
    EXPECT_EQ(c->out_count(), 0u);
    EXPECT_EQ(f.m.alpha()->out_count(), 1u);
    EXPECT_EQ(color->value_count(), 1u);
    EXPECT_EQ(color->find(b)->value(), 2.5);
    EXPECT_EQ(pct->acct_count(), listed - 1);
    EXPECT_EQ(f.m.module(model::eResource)->accts().size(), 2u);

    // Deleting the attribute also clears b's value.
    delete color;
    EXPECT_EQ(b->value_count(), 0u);
    EXPECT_EQ(f.m.attr_assoc_cnt(), 0u);
}

TEST(FactItems, Quantities)
{
    struct Case {
        const char* what;
        double calc, sold, userTdq, userOut;
        bool outEdge;
        double consumed, tdq, output;
    };
    // consumed is calc plus sold when sold is set, so 4 + 6 = 10. tdq is the user value when
    // given, else consumed. Output is the user value, else consumed once something is sold or an
    // out-edge exists, else the default 3.5.
    const double u = kUnset;
    const Case cases[] = {
        {"nothing set", 0, u, u, u, false, 0, 0, 3.5},
        {"calculated and sold", 4, 6, u, u, false, 10, 10, 10},
        {"user total driver quantity", 4, 6, 2, u, false, 10, 2, 10},
        {"out-edges, no sold", 4, u, u, u, true, 4, 4, 4},
        {"user output quantity", 4, u, u, 9, true, 4, 4, 9},
        {"no out-edge, no sold", 4, u, u, u, false, 4, 4, 3.5},
    };
    for (const Case& c : cases) {
        Fresh f;
        f.m.set_default_outputQty(3.5);
        acct* a = f.b.Account(1, 0);
        a->set_calc_tdq(c.calc);
        a->set_sold_qty(c.sold);
        a->set_user_tdq(c.userTdq);
        a->set_user_output_qty(c.userOut);
        if (c.outEdge)
            f.b.Assign(a, f.b.Account(2, 0), 1);
        EXPECT_EQ(a->consumed(), c.consumed) << c.what;
        EXPECT_EQ(a->tdq(), c.tdq) << c.what;
        EXPECT_EQ(a->output_qty(), c.output) << c.what;
    }
}

TEST(FactItems, SetUnassignedKeepsOmegaEqualToItsInFlow)
{
    Fresh f;
    acct* a = f.b.Account(1, 5);
    acct* omega = f.m.omega();

    // A zero amount makes no OMEGA edge. Later calls rewrite the single edge, and OMEGA's cost
    // follows its in-flow.
    a->set_unassigned(0);
    EXPECT_EQ(a->find_dst(omega), nullptr);
    EXPECT_EQ(omega->cost(), 0);

    a->set_unassigned(5);
    a->set_unassigned(2);
    EXPECT_EQ(a->out_count(), 1u);
    EXPECT_EQ(a->unassigned(), 2);
    EXPECT_EQ(omega->cost(), 2);
    EXPECT_EQ(omega->cost(), omega->cost_in());

    // ALPHA's unassigned amount is the ALPHA to OMEGA edge, so OMEGA takes 2 + 3 = 5.
    f.m.alpha()->set_unassigned(3);
    EXPECT_EQ(f.m.alpha_omega()->amount(), 3);
    EXPECT_EQ(f.m.alpha()->unassigned(), 3);
    EXPECT_EQ(omega->cost(), 5);
    EXPECT_EQ(omega->cost(), omega->cost_in());

    // The constructor that takes an unassigned amount.
    auto* b = new (f.m) acct(f.m.module(model::eResource), L"", 9, 8.0, 8.0);
    EXPECT_EQ(b->unassigned(), 8);
    EXPECT_EQ(omega->cost(), 13);
}

TEST(FactItems, AssignmentShare)
{
    Fresh f;
    acct* s = f.b.Account(1, 120);
    acct* z = f.b.Account(2, 0);
    // The share is amount over source cost, 30 / 120 = 0.25. A source of cost 0 gives 0.
    EXPECT_EQ(f.b.Assign(s, f.b.Account(3, 0), 30)->getEPropDriverPercentage(), 0.25);
    EXPECT_EQ(f.b.Assign(z, s, 30)->getEPropDriverPercentage(), 0.0);
}

TEST(FactItems, AccumNonCost)
{
    Fresh f;
    attr* x = f.b.Attribute(1, L"X");
    attr* y = f.b.Attribute(2, L"Y");
    acct* mine = f.b.Account(1, 0);
    acct* other = f.b.Account(2, 0);
    mine->set_calc_tdq(1);
    other->set_calc_tdq(2);
    // revenue unset on both stays unset; sold set + unset keeps; output unset takes the other's;
    // user tdq set + set adds.
    mine->set_sold_qty(4);
    other->set_user_output_qty(6);
    mine->set_user_tdq(1);
    other->set_user_tdq(2);
    f.b.Value(mine, x, 10);
    f.b.Value(other, x, 5);
    f.b.Value(other, y, 7);

    // calc and user tdq add (1 + 2), the unset user output takes 6, and shared attribute values
    // add (10 + 5). y is copied, so it ends with two values while other keeps its own.
    mine->accum_non_cost(*other);
    EXPECT_EQ(mine->calc_tdq(), 3);
    EXPECT_FALSE(is_set(mine->revenue()));
    EXPECT_EQ(mine->sold_qty(), 4);
    EXPECT_EQ(mine->user_output_qty(), 6);
    EXPECT_EQ(mine->user_tdq(), 3);
    EXPECT_EQ(mine->find(x)->value(), 15);
    ASSERT_NE(mine->find(y), nullptr);
    EXPECT_EQ(mine->find(y)->value(), 7);
    EXPECT_EQ(y->value_count(), 2u);
    EXPECT_EQ(other->value_count(), 2u);
}

TEST(FactItems, VisitMarks)
{
    Fresh f;
    acct* a = f.b.Account(1, 0);
    EXPECT_EQ(a->visited(20), 0u);
    EXPECT_FALSE(a->discovered(20));
    // Counts are per pass: pass 21 starts again at 1 and forgets pass 20.
    EXPECT_EQ(a->visit(20), 1u);
    EXPECT_EQ(a->visit(20), 2u);
    EXPECT_EQ(a->visited(20), 2u);
    EXPECT_EQ(a->visit(21), 1u);
    EXPECT_EQ(a->visited(20), 0u);
    a->set_visit_count(30, 0xFFFFFF);
    EXPECT_EQ(a->visit(30), 0u); // the count wraps within its 24 bits
    a->set_visit_count(30, 7);
    // Resetting keeps the count 7 but moves it to pass 0.
    a->reset_visit_pass();
    EXPECT_FALSE(a->discovered(30));
    EXPECT_TRUE(a->discovered(0));
    EXPECT_EQ(a->visited(0), 7u);
}

TEST(FactItems, CycleAwarePredicatesAndSums)
{
    StagedModel s;
    // a1 is entered from r1, a2 leaves to c1 and c2.
    struct Case {
        const acct* a;
        bool outNonCyclic, inNonCyclic, outCyclicPct, inCyclicPct, outNonZero;
        double nonCyclicIn, nonCyclicOut, qualIn, qualOut;
        const wchar_t* desc;
    };
    // a1 and a2 form a cycle. a1 takes 60 from r1, and a2 sends 60 to c1 and c2.
    const Case cases[] = {
        {s.a1, false, true, true, true, false, 60, 0, 60, 60, L"cyclic entry"},
        {s.a2, true, false, true, true, true, 0, 60, 60, 60, L"cyclic exit"},
        {s.r2, true, true, false, false, true, 50, 50, 50, 50, L"non-cyclic"},
        {s.c1, true, true, false, false, true, 110, 110, 110, 110, L"non-cyclic"},
    };
    for (const Case& c : cases) {
        const std::wstring name = c.a->refnum();
        EXPECT_EQ(c.a->HasOutgoingNonCyclic(), c.outNonCyclic) << name.size();
        EXPECT_EQ(c.a->HasIncomingNonCyclic(), c.inNonCyclic) << name.size();
        EXPECT_EQ(c.a->HasOutgoingCyclicNonZeroPct(), c.outCyclicPct) << name.size();
        EXPECT_EQ(c.a->HasIncomingCyclicNonZeroPct(), c.inCyclicPct) << name.size();
        EXPECT_EQ(c.a->HasOutgoingNonZeroNonCyclicCost(), c.outNonZero) << name.size();
        EXPECT_EQ(c.a->cost_non_cyclic_in(), c.nonCyclicIn) << name.size();
        EXPECT_EQ(c.a->cost_non_cyclic_out(), c.nonCyclicOut) << name.size();
        EXPECT_EQ(c.a->cost_non_cyclic(EAssocQual(1)), c.qualIn) << name.size();
        EXPECT_EQ(c.a->cost_non_cyclic(EAssocQual(0)), c.qualOut) << name.size();
        EXPECT_EQ(c.a->cyclic_desc(), c.desc);
    }
    EXPECT_EQ(s.a1->count_non_cyclic_in(), 1u);
    EXPECT_EQ(s.a2->count_non_cyclic_out(), 2u);
    EXPECT_EQ(s.a1->primary(), 60);
    EXPECT_EQ(s.r1->entered(), 100);
    EXPECT_EQ(s.a1->entered(), 0);
    EXPECT_TRUE(s.a1a2->cyclic());
    EXPECT_FALSE(s.a2c1->cyclic());

    // Allocated cost: only edges with a stored value count.
    auto& stored = s.m->allocated_cost();
    // a1's cyclic in-flow is a2a1's 10, and a2's is a1a2's 70. a2's out-flow is 10 + 20 = 30, and
    // c1 gets 0 because a2c1 is not cyclic.
    stored[s.a1a2] = 70;
    stored[s.a2a1] = 10;
    stored[s.a2c1] = 20;
    EXPECT_EQ(s.a1->allocated_in_cyclic(), 10);
    EXPECT_EQ(s.a2->allocated_in_cyclic(), 70);
    EXPECT_EQ(s.a2->allocated_out(), 30);
    EXPECT_EQ(s.c1->allocated_in_cyclic(), 0);
    // A deleted edge takes its stored value with it.
    delete s.a2c1;
    EXPECT_EQ(stored.count(s.a2c1), 0u);
    EXPECT_EQ(s.a2->allocated_out(), 10);
}

TEST(FactItems, ZeroAndSoldPredicates)
{
    Fresh f;
    acct* a = f.b.Account(1, 10);
    acct* b = f.b.Account(2, 0);
    // 1e-12 counts as zero, so b reports non-zero in-flow only after the edge of 1.
    f.b.Assign(a, b, 1e-12);
    EXPECT_FALSE(b->HasIncomingNonZeroCost());
    EXPECT_FALSE(a->HasOutgoingNonZeroNonCyclicCost());
    f.b.Assign(f.b.Account(3, 1), b, 1);
    EXPECT_TRUE(b->HasIncomingNonZeroCost());

    struct Case {
        double revenue, sold;
        bool nonZero;
    };
    const Case cases[] = {{kUnset, kUnset, false}, {0, kUnset, false}, {kUnset, 1e-12, false},
                          {2, kUnset, true}, {kUnset, 3, true}};
    for (const Case& c : cases) {
        a->set_revenue(c.revenue);
        a->set_sold_qty(c.sold);
        EXPECT_EQ(a->HasNonZeroSold(), c.nonZero) << c.revenue << " " << c.sold;
    }
}

TEST(FactItems, Signature)
{
    Fresh f;
    dim* region = f.b.Dimension(L"Region", 5, {model::eResource});
    dmem* north = f.b.Member(region, L"North", 11);
    acct* a = f.b.Account(1, 0, f.b.Stage(L"Plant", 50), {north});
    // The stage name and member names go in brackets. A default account is in Resource with no
    // member, shown as None.
    EXPECT_EQ(a->signature(), L"[Plant x North]");
    EXPECT_EQ(f.b.Account(2, 0)->signature(), L"[Resource x None]");
}

// ---- drivers ---------------------------------------------------------------------------------

TEST(FactDrivers, CostAndShare)
{
    Fresh f;
    drvr* cee = f.m.find_driver(-1);
    drvr* even = f.m.find_driver(1);
    drvr* pct = f.m.find_driver(2);
    acct* s = f.b.Account(1, 100);
    std::vector<ce*> edges;
    for (long id = 2; id <= 5; ++id)
        edges.push_back(f.b.Assign(s, f.b.Account(id, 0), 10.0 * static_cast<double>(id)));
    acct* poor = f.b.Account(9, 0);
    ce* fromPoor = f.b.Assign(poor, s, 30);
    s->set_cost(120);
    ce* thirty = edges[1]; // amount 30 from a source of 120

    struct Case {
        const char* what;
        drvr* d;
        const ce* e;
        double cost, pct;
    };
    // even gives source cost over out-edge count, 120 / 4 = 30, whatever the amount. cee gives the
    // edge's own amount with no share. pct gives 30 / 120 = 0.25.
    const Case cases[] = {
        {"even, four out-edges", even, edges[0], 30, 0.25},
        {"even, whatever the amount", even, edges[3], 30, 0.25},
        {"cee", cee, thirty, 30, 0},
        {"cee, source cost 0", cee, fromPoor, 30, 0},
        {"pct", pct, thirty, 30, 0.25},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.d->cost(c.e), c.cost) << c.what;
        EXPECT_DOUBLE_EQ(c.d->pct(c.e), c.pct) << c.what;
    }
    EXPECT_DOUBLE_EQ(static_cast<drvr_even*>(even)->getEPropCost(edges[0]), 30);
    EXPECT_DOUBLE_EQ(static_cast<drvr_pct*>(pct)->getEPropDriverPercentage(thirty), 0.25);
    EXPECT_EQ(static_cast<drvr_cee*>(cee)->getEPropCost(fromPoor), 30);
    // The percentage driver does not guard a source cost of 0.
    EXPECT_TRUE(std::isinf(pct->pct(fromPoor)));
    EXPECT_TRUE(std::isnan(pct->cost(fromPoor)));
    EXPECT_EQ(cee->drvr_type(), -1);
    EXPECT_EQ(even->drvr_type(), 1);
    EXPECT_EQ(pct->drvr_type(), 2);
}

TEST(FactDrivers, OneSlotTypeAndTheirAccountLists)
{
    Fresh f;
    // Three driver types share one slot type sized to the largest of them.
    EXPECT_EQ(f.m.get_cache().count(model::kDrvr), 3u);
    EXPECT_EQ(f.m.max_drvr_size(), f.m.get_cache().elem_size(model::kDrvr));
    drvr_even::register_object(f.m); // a later registration changes nothing
    EXPECT_EQ(f.m.get_cache().count(model::kDrvr), 3u);

    drvr* cee = f.m.find_driver(-1);
    EXPECT_EQ(cee->refnum(), L"Driver CEE");
    EXPECT_EQ(cee->acct_count(), 2);
    EXPECT_EQ(cee->first_acct(), f.m.omega());
    EXPECT_EQ(f.m.omega()->next_in_driver(), f.m.alpha());

    drvr* pct = f.m.find_driver(2);
    acct* a = f.b.Account(1, 0);
    acct* b = f.b.Account(2, 0);
    // driver 2 holds both new accounts, newest first. Deleting it clears each account's driver.
    EXPECT_EQ(pct->first_acct(), b);
    delete pct;
    EXPECT_EQ(a->driver(), nullptr);
    EXPECT_EQ(b->driver(), nullptr);
}

} // namespace
