// The indexed model's graph edits, its index discipline and its growth tests.
#include "engine/fact/model/model_indexed.h"

#include "engine/fact/model/model.h"
#include "engine/fact/tests/reduce_fixture.h"
#include "testing/log_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zeltMSCV2;
using zeltMSCV2::acct; // not the C library's acct()
using orvik::test::EdgeMap;
using orvik::test::Edges;
using orvik::test::ExpectEdges;
using orvik::test::FreshModel;

// The id that OMEGA's edges carry in edge-map keys and in the log text, where ALPHA's id is 0.
constexpr long kOmega = 2147483647;

// Runs on the reduce fixture, whose model f, cmd and Request are used below. gtest builds a new
// fixture for each test, so next_id starts at 100 in every one.
class IndexedModel : public orvik::test::ReduceTest {
protected:
    // Every index entry points at a live edge that joins its keys.
    static void ExpectIndexSound(const model_indexed& mi, const std::string& what)
    {
        // index() maps a source account to a map from destination to edge. The edge is checked
        // with ASSERT because the next two lines dereference it. A failed ASSERT ends the helper,
        // so a dead edge is reported once instead of crashing.
        for (const auto& [src, entry] : mi.index()) {
            EXPECT_TRUE(item::is_valid_item(src)) << what;
            for (const auto& [dst, e] : entry) {
                EXPECT_TRUE(item::is_valid_item(dst)) << what;
                ASSERT_TRUE(item::is_valid_item(e)) << what;
                EXPECT_EQ(e->src(), src) << what;
                EXPECT_EQ(e->dst(), dst) << what;
            }
        }
    }

    // Passed by reference to each model_indexed. Adding an account like another raises it by one
    // and uses the new value negated, as IndexDiscipline checks.
    long next_id = 100;
};

// The edit examples. Accounts: A, B (sources), X (the account edited), C, D (destinations).
TEST_F(IndexedModel, Edits)
{
    // edit returns the value compared with result. edges is the expected edge map without the
    // ALPHA to OMEGA edge, which the loop drops before comparing.
    struct Case {
        const char* name;
        std::function<void(FreshModel&)> build; // accounts 1 A, 2 B, 3 X, 4 C, 5 D exist
        std::function<double(model_indexed&, FreshModel&)> edit;
        EdgeMap edges;
        double result = 0.0;
    };
    // X gets the given cost, in-flows of 30% from A and 70% from B, and out-flows of 40% to C and
    // 60% to D.
    auto reconnectable = [](double cost) {
        return [cost](FreshModel& g) {
            g.b[3]->set_cost(cost);
            g.b.Assign(g.b[1], g.b[3], cost * 0.3);
            g.b.Assign(g.b[2], g.b[3], cost * 0.7);
            g.b.Assign(g.b[3], g.b[4], cost * 0.4);
            g.b.Assign(g.b[3], g.b[5], cost * 0.6);
        };
    };
    const Case cases[] = {
        {"removal with reconnection: in-flow shared as the out-flow",
         [&](FreshModel& g) {
             // Reconnection gives each source-destination pair in times out over X's cost. A to C
             // is 30*40/100 = 12 plus the direct 5, so 17. A to D is 18, B to C 28 and B to D 42.
             reconnectable(100)(g);
             g.b.Assign(g.b[1], g.b[4], 5);
         },
         [](model_indexed& mi, FreshModel& g) {
             mi.erase(g.b[3], true);
             return 0.0;
         },
         {{{1, 4}, 17}, {{1, 5}, 18}, {{2, 4}, 28}, {{2, 5}, 42}}},
        {"removal with reconnection of an account without cost", reconnectable(0),
         [](model_indexed& mi, FreshModel& g) {
             // With cost 0 every flow is 0, yet all four pair edges still appear, with amount 0.
             mi.erase(g.b[3], true);
             return 0.0;
         },
         {{{1, 4}, 0}, {{1, 5}, 0}, {{2, 4}, 0}, {{2, 5}, 0}}},
        {"removal without reconnection", reconnectable(100),
         [](model_indexed& mi, FreshModel& g) {
             mi.erase(g.b[3], false);
             return 0.0;
         },
         {}},
        {"a source that is also a destination gets no edge to itself",
         [](FreshModel& g) {
             g.b[3]->set_cost(100);
             g.b.Assign(g.b[1], g.b[3], 30);
             g.b.Assign(g.b[2], g.b[3], 70);
             g.b.Assign(g.b[3], g.b[1], 40);
             g.b.Assign(g.b[3], g.b[4], 60);
         },
         [](model_indexed& mi, FreshModel& g) {
             // A to A would get 30*40/100 = 12, which lands in no edge. A to C gets 18, B to A
             // 70*40/100 = 28 and B to C 42.
             mi.erase(g.b[3], true);
             return 0.0;
         },
         {{{1, 4}, 18}, {{2, 1}, 28}, {{2, 4}, 42}}},
        {"merging an account into itself",
         [](FreshModel& g) { g.b.Assign(g.b[1], g.b[3], 5); },
         [](model_indexed& mi, FreshModel& g) {
             mi.merge(g.b[3], g.b[3]);
             return g.b[3]->cost();
         },
         {{{1, 3}, 5}}, 0},
        {"merging sums costs and parallel edges",
         [](FreshModel& g) {
             g.b[3]->set_cost(7);
             g.b[4]->set_cost(5);
             g.b.Assign(g.b[1], g.b[3], 7);
             g.b.Assign(g.b[3], g.b[5], 7);
             g.b.Assign(g.b[1], g.b[4], 3);
             g.b.Assign(g.b[2], g.b[4], 2);
             g.b.Assign(g.b[4], g.b[5], 4);
             g.b.Assign(g.b[4], g.b[2], 1);
         },
         [](model_indexed& mi, FreshModel& g) {
             // C folds into X, so the cost is 7 + 5 = 12. A's parallel 7 and 3 become 10, C to D 4
             // joins X to D 7 as 11, and B's edges to and from C are re-pointed at X.
             mi.merge(g.b[3], g.b[4]);
             return g.b[3]->cost();
         },
         {{{1, 3}, 10}, {{2, 3}, 2}, {{3, 2}, 1}, {{3, 5}, 11}}, 12},
        {"an edge moved past its destination",
         [](FreshModel& g) {
             g.b[3]->set_cost(20);
             g.b.Assign(g.b[1], g.b[3], 10);
             g.b.Assign(g.b[2], g.b[3], 10);
             g.b.Assign(g.b[3], g.b[4], 15);
             g.b.Assign(g.b[3], g.b[5], 5);
             g.b.Assign(g.b[1], g.b[5], 1);
         },
         [](model_indexed& mi, FreshModel& g) {
             // A's 10 is split by X's out shares 15/20 and 5/20: A to C gets 7.5 and A to D 2.5 on
             // top of its 1. A to X stays at 0, while X's out-edges and its cost lose the moved
             // 10, which is returned.
             const double moved = mi.reroute(g.b[1]->find_dst(g.b[3]), g.b[3], true);
             EXPECT_EQ(g.b[3]->cost(), 10);
             return moved;
         },
         {{{1, 3}, 0}, {{1, 4}, 7.5}, {{1, 5}, 3.5}, {{2, 3}, 10}, {{3, 4}, 7.5}, {{3, 5}, 2.5}}, 10},
        {"an edge moved past its source",
         [](FreshModel& g) {
             g.b[3]->set_cost(20);
             g.b.Assign(g.b[1], g.b[3], 12);
             g.b.Assign(g.b[2], g.b[3], 8);
             g.b.Assign(g.b[3], g.b[4], 10);
             g.b.Assign(g.b[3], g.b[5], 10);
         },
         [](model_indexed& mi, FreshModel& g) {
             // X to C's 10 is split by X's in shares 12/20 and 8/20. A to C gets 6 and B to C 4, A
             // to X and B to X drop by as much, and X's cost falls from 20 to 10.
             const double moved = mi.reroute(g.b[3]->find_dst(g.b[4]), g.b[3], true);
             EXPECT_EQ(g.b[3]->cost(), 10);
             return moved;
         },
         {{{1, 3}, 6}, {{1, 4}, 6}, {{2, 3}, 4}, {{2, 4}, 4}, {{3, 4}, 0}, {{3, 5}, 10}}, 10},
        {"an edge into OMEGA is not moved past OMEGA",
         [](FreshModel& g) { g.b.Assign(g.b[3], g.m.omega(), 4); },
         [](model_indexed& mi, FreshModel& g) { return mi.reroute(g.b[3]->find_dst(g.m.omega()), g.m.omega(), true); },
         {{{3, kOmega}, 4}}},
        {"an edge from ALPHA is not moved past ALPHA",
         [](FreshModel& g) { g.b.Entered(g.b[3], 4); },
         [](model_indexed& mi, FreshModel& g) { return mi.reroute(g.b[3]->first_in(), g.m.alpha(), true); },
         {{{0, 3}, 4}}},
        {"an edge is not moved past an account it does not touch",
         [](FreshModel& g) { g.b.Assign(g.b[1], g.b[3], 4); },
         [](model_indexed& mi, FreshModel& g) { return mi.reroute(g.b[1]->first_out(), g.b[4], true); },
         {{{1, 3}, 4}}},
        {"an edge moved past its source that ALPHA feeds: ALPHA gets an entered-cost edge",
         [](FreshModel& g) {
             // X is fed only from ALPHA, so all 4 of X to C moves onto a new ALPHA to C edge,
             // leaving ALPHA to X and X to C at 0.
             g.b[3]->set_cost(4);
             g.b.Entered(g.b[3], 4);
             g.b.Assign(g.b[3], g.b[4], 4);
         },
         [](model_indexed& mi, FreshModel& g) { return mi.reroute(g.b[3]->first_out(), g.b[3], true); },
         {{{0, 3}, 0}, {{0, 4}, 4}, {{3, 4}, 0}}, 4},
    };
    // A fresh model per case, so no edit leaks into the next case.
    for (const Case& c : cases) {
        FreshModel g;
        for (long id = 1; id <= 5; ++id)
            g.b.Account(id, 0);
        c.build(g);
        g.m.alpha_omega()->set_amount(0);
        model_indexed mi(g.m, *cmd, next_id, false);
        EXPECT_EQ(c.edit(mi, g), c.result) << c.name;
        EdgeMap edges = Edges(g.m);
        // None of the expected maps list the ALPHA to OMEGA edge.
        edges.erase({0, kOmega});
        ExpectEdges(edges, c.edges, c.name);
        // Run after every edit, so that entries of edges removed by erase, merge or reroute cannot
        // be left behind.
        ExpectIndexSound(mi, c.name);
        // ALPHA and OMEGA are never removed or merged away.
        EXPECT_TRUE(item::is_valid_item(g.m.alpha())) << c.name;
        EXPECT_TRUE(item::is_valid_item(g.m.omega())) << c.name;
    }
}

TEST_F(IndexedModel, IndexDiscipline)
{
    acct* a = f.b.Account(1, 10);
    acct* b = f.b.Account(2, 10);
    ce* first = f.b.Assign(a, b, 4);
    ce* second = f.b.Assign(a, b, 6); // parallel: found first from the front
    model_indexed mi(f.m, *cmd, next_id, false);
    // The index is built per source on demand: a has no entry until find asks, and asking about a
    // leaves b unindexed.
    EXPECT_FALSE(mi.indexed(a));
    EXPECT_EQ(mi.find(a, b), second);
    EXPECT_TRUE(mi.indexed(a));
    EXPECT_FALSE(mi.indexed(b));
    mi.erase(first); // the edge not indexed: the entry keeps the other
    EXPECT_EQ(mi.find(a, b), second);
    // merge keeps its first edge and folds the second in, giving one edge of 1 + 6 = 7. second was
    // the indexed edge, so its entry is dropped rather than re-pointed, and find returns nullptr
    // until reindex records the survivor.
    mi.merge(mi.add(a, b, 1), second);
    EXPECT_EQ(a->out_count(), 1u);
    EXPECT_EQ(a->first_out()->amount(), 7);
    EXPECT_EQ(mi.find(a, b), nullptr); // the merged edge was the indexed one
    mi.reindex(a->first_out());
    EXPECT_EQ(mi.find(a, b), a->first_out());

    // Edges from ALPHA are entered-cost edges; repairs made by the model are entered.
    EXPECT_EQ(mi.add(f.m.alpha(), a, 3)->item_type(), 4);
    EXPECT_EQ(mi.add(a, f.m.omega(), 3)->item_type(), 5);
    // Account 3 has cost 2 and no edges. The repair links it from ALPHA and to OMEGA and puts both
    // new edges into the index.
    acct* orphan = f.b.Account(3, 2);
    mi.get(f.m.alpha());
    mi.linkOrphanedAcctsAndReindex();
    EXPECT_NE(mi.find(f.m.alpha(), orphan), nullptr);
    EXPECT_EQ(mi.find(orphan, f.m.omega()), orphan->first_out());
    ExpectIndexSound(mi, "after the repairs");

    // An account like another: the next free id negated, its stage and members, no driver.
    acct* like = mi.add(b, 12.5);
    EXPECT_EQ(like->id(), -101);
    EXPECT_EQ(next_id, 101);
    EXPECT_EQ(like->cost(), 12.5);
    EXPECT_EQ(like->stage(), b->stage());
    EXPECT_EQ(like->driver(), nullptr);
}

TEST_F(IndexedModel, DeadEnds)
{
    // acct_cleanup: 1 has no in-edge; 2 has a non-zero in-edge and no out-edge; 3 only a zero
    // in-edge; 4 in the last stage with a sold quantity; 5 in the last stage without one.
    orvik::test::FreshModel g;
    // Stage ordinals are assigned once both stages exist, so B is the last stage.
    smem* first = g.b.Stage(L"A", 501, model::eResource);
    smem* last = g.b.Stage(L"B", 502, model::eActivity);
    g.m.assign_smem_level_ordinal();
    // Account 9 is entered with 20 and passes on 6 to 2, 0 to 3 and 5, and 14 to OMEGA.
    acct* src = g.b.Account(9, 20, first);
    g.b.Entered(src, 20);
    acct* lonely = g.b.Account(1, 5, first);
    g.b.Assign(lonely, src, 0);
    acct* open = g.b.Account(2, 6, first);
    acct* zero = g.b.Account(3, 0, first);
    acct* sold = g.b.Account(4, 0, last);
    sold->set_sold_qty(3);
    acct* plain = g.b.Account(5, 0, last);
    g.b.Assign(src, open, 6);
    g.b.Assign(src, zero, 0);
    g.b.Assign(src, plain, 0);
    g.b.Assign(src, g.m.omega(), 14);
    // Each mode works on its own clone, so the second pass starts from the untouched graph. map
    // ties each original account to its copy.
    for (bool link : {true, false}) {
        Request({orvik::test::StageRequest(L"A"), orvik::test::StageRequest(L"B")});
        std::unique_ptr<model> copy;
        clone_map map;
        copy.reset(g.m.clone(map, true));
        model_indexed mi(*copy, *cmd, next_id, false);
        mi.acct_cleanup(link);
        std::vector<long> left;
        for (acct* a : copy->accts())
            left.push_back(a->id());
        // sold has no in-edge but stays: the last stage keeps accounts that sold something.
        EXPECT_EQ(left, link ? (std::vector<long>{0, kOmega, 9, 2, 4}) : (std::vector<long>{0, kOmega, 9, 4}))
            << link;
        if (link) {
            // The linked account 2 sends its whole in-flow of 6 straight to OMEGA.
            const ce* out = map.accts.at(open)->first_out();
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->dst(), copy->omega());
            EXPECT_EQ(out->amount(), 6);
        }
        ExpectIndexSound(mi, link ? "linked" : "removed");
    }
}

TEST_F(IndexedModel, GrowthTests)
{
    struct Size {
        unsigned long in, out;
        bool simple;
    };
    // Only the edge counts differ. 400 by 400 is within the simple limit, while the smaller and
    // the lopsided shapes are not.
    for (const Size& s : {Size{400, 400, true}, Size{100, 100, false}, Size{0, 400, false}, Size{10, 20000, false}}) {
        FreshModel g;
        acct* x = g.b.Account(1, 0);
        // Both lists hang off two accounts through parallel edges: only their counts matter.
        acct* src = g.b.Account(2, 0);
        acct* dst = g.b.Account(3, 0);
        for (unsigned long i = 0; i < s.in; ++i)
            g.b.Assign(src, x, 0);
        for (unsigned long i = 0; i < s.out; ++i)
            g.b.Assign(x, dst, 0);
        model_indexed mi(g.m, *cmd, next_id, false);
        EXPECT_EQ(mi.within_simple_growth_limit(x), s.simple) << s.in << "x" << s.out;
        // The largest accounts are answered "not exceeded" at once, whatever the free slots.
        unsigned long pending = g.m.asgn_avail_cnt();
        if (s.simple) {
            EXPECT_FALSE(mi.expansion_threshold_exceeded(x, pending, true));
            EXPECT_EQ(pending, g.m.asgn_avail_cnt());
        }
    }

    // Moving an edge past its destination needs an edge per destination its source lacks.
    for (unsigned long missing : {9ul, 10ul}) {
        FreshModel g;
        acct* s = g.b.Account(1, 0);
        acct* d = g.b.Account(2, 0);
        ce* e = g.b.Assign(s, d, 1);
        for (unsigned long i = 0; i < missing; ++i)
            g.b.Assign(d, g.b.Account(static_cast<long>(10 + i), 0), 0);
        g.b.Assign(d, s, 0);                                   // back to the source: counted
        g.b.Assign(s, g.b.Account(99, 0), 0);                  // the source's own edge
        g.b.Assign(d, g.b[99], 0);                             // already there: not counted
        model_indexed mi(g.m, *cmd, next_id, false);
        const unsigned long counted = missing + 1;
        unsigned long pending = 0;
        // In the first pass the count goes into pending and is compared with the limit of 10: 10
        // passes and 11 trips.
        EXPECT_EQ(mi.expansion_threshold_exceeded(e, d, 1, pending), counted > 10) << missing;
        EXPECT_EQ(pending, counted);
        pending = 0;
        // In later passes only the free assignment slots decide.
        EXPECT_FALSE(mi.expansion_threshold_exceeded(e, d, 2, pending)) << missing;
        pending = g.m.asgn_avail_cnt();
        EXPECT_EQ(mi.expansion_threshold_exceeded(e, d, 2, pending), counted > 10) << missing;
        // Past the source: per source of the source's in-edges without an edge to d.
        pending = 0;
        // Moving e past s needs an edge to d from each source feeding s. The only such source is
        // d, which has no edge to itself, so one is counted.
        EXPECT_FALSE(mi.expansion_threshold_exceeded(e, s, 1, pending));
        EXPECT_EQ(pending, 1u); // d -> s: d has no edge to itself
        pending = 0;
        EXPECT_FALSE(mi.expansion_threshold_exceeded(e, g.b[99], 1, pending));
        EXPECT_EQ(pending, 0u);
    }

    // Removing an account: the source-destination pairs without an edge, against free slots.
    FreshModel g;
    acct* x = g.b.Account(1, 0);
    acct* a = g.b.Account(2, 0);
    acct* b = g.b.Account(3, 0);
    acct* c = g.b.Account(4, 0);
    g.b.Assign(a, x, 1);
    g.b.Assign(b, x, 1);
    g.b.Assign(x, c, 1);
    g.b.Assign(a, c, 1);
    model_indexed mi(g.m, *cmd, next_id, false);
    const unsigned long avail = g.m.asgn_avail_cnt();
    unsigned long pending = 0;
    EXPECT_FALSE(mi.expansion_threshold_exceeded(x, pending, true));
    EXPECT_EQ(pending, 1u); // b -> c
    pending = avail;
    // With no free slot and the at-once flag, the check answers true before counting. Without the
    // flag it adds the one pair first.
    EXPECT_TRUE(mi.expansion_threshold_exceeded(x, pending, true)); // no room left: at once
    EXPECT_EQ(pending, avail);
    EXPECT_TRUE(mi.expansion_threshold_exceeded(x, pending, false));
    EXPECT_EQ(pending, avail + 1);
}

TEST_F(IndexedModel, OperationsOutsideThePipeline)
{
    // Parallel edges folded: a's two edges to b, and c's two edges into a.
    acct* a = f.b.Account(1, 10);
    acct* b = f.b.Account(2, 10);
    acct* c = f.b.Account(3, 10);
    acct* d = f.b.Account(4, 4);
    f.b.Assign(a, b, 4);
    f.b.Assign(a, b, 6);
    f.b.Assign(c, a, 3);
    f.b.Assign(c, a, 7);
    f.b.Assign(c, d, 0);
    model_indexed mi(f.m, *cmd, next_id, false);
    // a's two edges to b fold into 4 + 6 = 10, and c's two into a fold into 3 + 7 = 10.
    mi.merge_dup_ce(a);
    ExpectEdges(Edges(f.m), {{{0, kOmega}, 0}, {{1, 2}, 10}, {{3, 1}, 10}, {{3, 4}, 0}});

    // Costs balanced against the flows through edges from ALPHA and to OMEGA.
    mi.balance_in_out_costs();
    ExpectEdges(Edges(f.m), {{{0, 3}, 10},
                             {{0, 4}, 4},
                             {{0, kOmega}, 0},
                             {{1, 2}, 10},
                             {{2, kOmega}, 10},
                             {{3, 1}, 10},
                             {{3, 4}, 0},
                             {{4, kOmega}, 4}});
    EXPECT_EQ(f.m.alpha()->cost(), 14);
    EXPECT_EQ(f.m.omega()->cost(), 14);

    // One edge's share moved onto a direct edge, then an edge moved and deleted.
    ce* cd = c->find_dst(d);
    cd->set_amount(2);
    d->set_cost(6);
    // The part of a to b fed through c to a, all 10, moves onto a new c to b edge. a to b drops to
    // 0, while c to a keeps 10.
    EXPECT_EQ(mi.reroute(c->find_dst(a), a->find_dst(b), c), 10);
    ExpectEdges(Edges(f.m), {{{0, 3}, 10},
                             {{0, 4}, 4},
                             {{0, kOmega}, 0},
                             {{1, 2}, 0},
                             {{2, kOmega}, 10},
                             {{3, 1}, 10},
                             {{3, 2}, 10},
                             {{3, 4}, 2},
                             {{4, kOmega}, 4}});
    // c to d's 2 is split by d's out share 4/6, so c to OMEGA gets about 1.33. The edge is deleted
    // and the caller's pointer is set to nullptr.
    mi.move(cd, d);
    EXPECT_EQ(cd, nullptr);
    EXPECT_EQ(c->find_dst(d), nullptr);
    EXPECT_TRUE(is_close(c->find_dst(f.m.omega())->amount(), 4.0 * 2.0 / 6.0, 8));

    orvik::test::LogCapture log;
    a->set_revenue(1.5);
    // log_src lists in-edges and log_dst out-edges, newest first. diff is cost minus their sum:
    // for c, 10 - (1.33 + 10 + 10) = -11.33.
    mi.log(a);
    mi.log_src(b);
    mi.log_dst(c);
    EXPECT_EQ(log.text, "  Acct[     1] cost=10.00 revenue=1.50\n"
                        "Acct[     2] cost[10.00] cost_in[10.00]  diff[0.00]\n"
                        "  Ce[     3,     2] cost[10.00]\n"
                        "  Ce[     1,     2] cost[0.00]\n"
                        "Acct[     3] cost[10.00] cost_out[21.33]  diff[-11.33]\n"
                        "  Ce[     3,2147483647] cost[1.33]\n"
                        "  Ce[     3,     2] cost[10.00]\n"
                        "  Ce[     3,     1] cost[10.00]\n");
    // The limit of 10 that the first-pass checks in GrowthTests compare against.
    EXPECT_EQ(model_indexed::growth_rate_limit(), 10u);
}

} // namespace
