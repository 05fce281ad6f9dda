/*
 * Tests for a fact model's cycle registry. Each test builds accounts and assignments on a fresh or
 * staged model, registers cycles, and checks several things: the flags set on member accounts and
 * their neighbours, lookups by key, handle, account and assignment, the count of entries from
 * outside each cycle, the stored factors and costs, and clearing. Keys count up from 1 with each
 * registration. -1 and end() both mean "no cycle".
 */
#include "engine/fact/model/cycle.h"

#include "engine/fact/model/model.h"
#include "engine/fact/tests/fact_model_fixture.h"
#include "testing/fact_model_builder.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace zeltMSCV2;
using zeltMSCV2::acct; // not the C library's acct()
using orvik::test::FactModelBuilder;
using orvik::test::StagedModel;

using Fresh = orvik::test::FreshModel;

// a and b assign to each other, so both get IN_CYCLE, CYCLIC_IN and CYCLIC_OUT. Only a is reached
// from outside the cycle (by c), so only a adds NONCYCLIC_IN. c is in no cycle and keeps NO_FLAGS.
TEST(FactCycles, RegistrationSetsFlags)
{
    Fresh f;
    acct* a = f.b.Account(1, 10);
    acct* b = f.b.Account(2, 10);
    acct* c = f.b.Account(3, 10);
    f.b.Assign(a, b, 5);
    f.b.Assign(b, a, 5);
    f.b.Assign(c, a, 5);
    cycle& cycles = f.m.cycles();
    // The first registration gets key 1, which is then also last_key.
    const cycle::handle h = cycles.add_cycle(acct_set{a, b});
    EXPECT_EQ(cycles.get_key(h), 1);
    EXPECT_EQ(cycles.last_key(), 1);
    EXPECT_EQ(a->get_flags(), IN_CYCLE | CYCLIC_IN | CYCLIC_OUT | NONCYCLIC_IN);
    EXPECT_EQ(b->get_flags(), IN_CYCLE | CYCLIC_IN | CYCLIC_OUT);
    EXPECT_EQ(c->get_flags(), NO_FLAGS);

    EXPECT_EQ(cycles.find_cycle(a), h);
    EXPECT_EQ(cycles.find_cycle(c), cycles.end());
    EXPECT_EQ(cycles.find_cycle_key(b), 1);
    EXPECT_EQ(cycles.find_cycle_key(c), -1);
    EXPECT_TRUE(cycles.in_cycle(a, b));
    EXPECT_FALSE(cycles.in_cycle(c, a));
    EXPECT_EQ(cycles.get_handle(1), h);
    EXPECT_EQ(cycles.get_handle(2), cycles.end());
    // end() maps to key -1, the same value find_cycle_key gives for an account outside every
    // cycle.
    EXPECT_EQ(cycles.get_key(cycles.end()), -1);
    EXPECT_TRUE(cycles.is_cycle(h));
    EXPECT_FALSE(cycle::is_cycle(-1));
    EXPECT_EQ(cycles.begin(), h);
}

// b→x joins the cycles {a,b} and {x,y} but belongs to neither, so it is not cyclic. It marks b
// with NONCYCLIC_OUT and x with NONCYCLIC_IN.
TEST(FactCycles, EdgesBetweenTwoCycles)
{
    Fresh f;
    acct* a = f.b.Account(1, 10);
    acct* b = f.b.Account(2, 10);
    acct* x = f.b.Account(3, 10);
    acct* y = f.b.Account(4, 10);
    ce* ab = f.b.Assign(a, b, 1);
    f.b.Assign(b, a, 1);
    ce* bx = f.b.Assign(b, x, 1);
    f.b.Assign(x, y, 1);
    f.b.Assign(y, x, 1);
    f.b.Cycle({a, b});
    f.b.Cycle({x, y});
    cycle& cycles = f.m.cycles();
    EXPECT_EQ(cycles.find_cycle_key(ab), 1);
    EXPECT_EQ(cycles.find_cycle_key(bx), -1);
    EXPECT_EQ(cycles.find_cycle(bx), cycles.end());
    EXPECT_TRUE(cycles.in_cycle(ab));
    EXPECT_FALSE(cycles.in_cycle(bx));
    EXPECT_FALSE(bx->cyclic());
    EXPECT_TRUE(b->test_flags(NONCYCLIC_OUT));
    EXPECT_TRUE(x->test_flags(NONCYCLIC_IN));

    std::map<int, unsigned long> counts;
    cycles.get_noncycle_in_count(counts);
    // Counts are keyed by cycle: cycle 1 has no entry from outside, and cycle 2 has one, the edge
    // b→x.
    EXPECT_EQ(counts, (std::map<int, unsigned long>{{1, 0}, {2, 1}}));

    // An account given to a second cycle keeps its first.
    cycles.add_cycle(acct_set{b, x});
    EXPECT_EQ(cycles.find_cycle_key(b), 1);
    EXPECT_EQ(cycles.find_cycle_key(x), 2);
    // The set stored under the new key 3 still holds both accounts, even though lookups by account
    // return 1 and 2.
    EXPECT_EQ(cycles.cycles().at(3).size(), 2u);

    // After clear, the cyclic flags are gone but NONCYCLIC_OUT and NONCYCLIC_IN stay. Keys
    // restart, so the next registration is 1 again.
    cycles.clear();
    EXPECT_EQ(cycles.last_key(), 0);
    EXPECT_TRUE(cycles.cycles().empty());
    EXPECT_EQ(b->get_flags(), NONCYCLIC_OUT);
    EXPECT_EQ(x->get_flags(), NONCYCLIC_IN);
    EXPECT_EQ(cycles.add_cycle(acct_set{a, b})->first, 1);
}

TEST(FactCycles, FactorsAndTheirBookkeeping)
{
    StagedModel s;
    cycle& cycles = s.m->cycles();
    // a1's range holds exactly one factor, whose destination is a2. a2 has an empty range.
    const auto [first, last] = cycles.contrib_pct_range(s.a1);
    ASSERT_NE(first, last);
    EXPECT_EQ(first->first.second, s.a2);
    EXPECT_EQ(std::next(first), last);
    const auto none = cycles.contrib_pct_range(s.a2);
    EXPECT_EQ(none.first, none.second);

    EXPECT_EQ(cycles.non_cyclic_out_cost(s.a2), 0); // not yet stored
    // Costs read 0 until this call stores them. Afterwards a2 has 60 and a1 has 0.
    cycles.calc_non_cyclic_out_cost();
    EXPECT_EQ(cycles.non_cyclic_out_cost(s.a2), 60);
    EXPECT_EQ(cycles.non_cyclic_out_cost(s.a1), 0);

    // The expression reduces to 7/6, the same value dst_pct gives for the first stored factor.
    EXPECT_DOUBLE_EQ(cycles.contrib_rev_pct().at(AcctPair(s.a1, s.a2)), 70.0 * 7.0 / 6.0 / 70.0);
    EXPECT_DOUBLE_EQ(cycle::dst_pct(cycles.contrib_pct().begin()), 7.0 / 6.0);
    // Once a2's cost is 0, dst_pct gives 0 whatever factor it is passed (0.5 here).
    s.a2->set_cost(0);
    EXPECT_EQ(cycle::dst_pct(AcctPair(s.a1, s.a2), 0.5), 0);

    std::map<acct*, unsigned long, acct_less> in;
    // With false only a1 is counted. With true a2 is added, each with one traversal in.
    cycles.get_acct_traversal_in_cnt(in, false);
    EXPECT_EQ(in, (std::map<acct*, unsigned long, acct_less>{{s.a1, 1}}));
    cycles.get_acct_traversal_in_cnt(in, true);
    EXPECT_EQ(in, (std::map<acct*, unsigned long, acct_less>{{s.a1, 1}, {s.a2, 1}}));
}

// b is deleted and d reuses its slot, so the set orders a, d, c. That is slot order, not ids 30,
// 40, 10.
TEST(FactCycles, AccountsOrderBySlot)
{
    // Identity order is the slot order, whatever the addresses or ids.
    Fresh f;
    acct* a = f.b.Account(30, 0);
    acct* b = f.b.Account(20, 0);
    acct* c = f.b.Account(10, 0);
    delete b;
    acct* d = f.b.Account(40, 0); // takes b's freed slot
    acct_set set{c, d, a};
    EXPECT_EQ(std::vector<acct*>(set.begin(), set.end()), (std::vector<acct*>{a, d, c}));
}

} // namespace
