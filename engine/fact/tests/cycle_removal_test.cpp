// The cycle finder, the split of entry/exit accounts and the replacement of cycles by direct
// flows, on a hand-computed model and on small graphs.
#include "engine/fact/model/cycle.h"
#include "engine/fact/model/find_cycles.h"
#include "engine/fact/model/model.h"
#include "engine/fact/tests/reduce_fixture.h"
#include "engine/foundation/value_conversions.h"
#include "testing/log_capture.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace {

using namespace zeltMSCV2;
using zeltMSCV2::acct; // not the C library's acct()
using orvik::test::FreshModel;
using orvik::test::LogCapture;
using orvik::test::ReduceTest;

using orvik::test::EdgeMap;
using orvik::test::Edges;
using orvik::test::ExpectEdges;

std::vector<long> Ids(const acct_set& accts)
{
    std::vector<long> ids;
    for (const acct* a : accts)
        ids.push_back(a->id());
    return ids;
}

std::vector<std::vector<long>> Cycles(const cycle& cycles)
{
    std::vector<std::vector<long>> out;
    for (const auto& [key, accts] : cycles.cycles())
        out.push_back(Ids(accts));
    return out;
}

using FactCycleFinder = ReduceTest;

TEST_F(FactCycleFinder, ComponentsOfSmallGraphs)
{
    struct Case {
        const char* name;
        int accounts;
        std::vector<std::pair<long, long>> edges;
        std::vector<std::vector<long>> cycles; // in key order
    };
    const Case cases[] = {
        {"a chain", 3, {{1, 2}, {2, 3}}, {}},
        {"a ring of two", 2, {{1, 2}, {2, 1}}, {{1, 2}}},
        {"one account with an edge to itself", 1, {{1, 1}}, {{1}}},
        {"one account alone", 1, {}, {}},
        {"two rings joined by an edge: the later closes first", 4, {{1, 2}, {2, 1}, {2, 3}, {3, 4}, {4, 3}},
         {{3, 4}, {1, 2}}},
        {"rings sharing accounts form one", 4, {{1, 2}, {2, 3}, {3, 1}, {3, 4}, {4, 3}}, {{1, 2, 3, 4}}},
        {"a self-loop inside a ring", 2, {{1, 2}, {2, 1}, {2, 2}}, {{1, 2}}},
        {"a ring reached from a later start", 3, {{3, 1}, {1, 2}, {2, 1}}, {{1, 2}}},
        {"a branch off a ring back into it", 4, {{1, 2}, {2, 3}, {3, 1}, {2, 4}, {4, 3}}, {{1, 2, 3, 4}}},
    };
    for (const Case& c : cases) {
        FreshModel g;
        for (long id = 1; id <= c.accounts; ++id)
            g.b.Account(id, 1);
        for (const auto& [src, dst] : c.edges)
            g.b.Assign(g.b[src], g.b[dst], 1);
        g.m.cycles().find_cycles(*cmd, false);
        EXPECT_EQ(Cycles(g.m.cycles()), c.cycles) << c.name;
        EXPECT_EQ(g.m.cycles().last_key(), static_cast<int>(c.cycles.size())) << c.name;
        for (const auto& members : c.cycles)
            for (long id : members)
                EXPECT_TRUE(g.b[id]->in_cycle()) << c.name << " " << id;
    }
    EXPECT_EQ(host.Calls(orvik::test::slot::SimulEqnSolve), 0);
}

TEST_F(FactCycleFinder, SearchStartsAndCycleExists)
{
    for (long id = 1; id <= 4; ++id)
        f.b.Account(id, 1);
    f.b.Assign(f.b[1], f.b[2], 1);
    f.b.Assign(f.b[2], f.b[3], 1);
    f.b.Assign(f.b[3], f.b[2], 1);

    CFindCycles finder(f.m);
    CFindCycles::FOnAddCycle callback(f.m);
    EXPECT_TRUE(finder.LookForCycles(f.b[1], &callback));
    EXPECT_FALSE(finder.LookForCycles(f.b[2], &callback)); // reached by the first search
    EXPECT_FALSE(finder.LookForCycles(f.b[4], &callback)); // searched, nothing found
    EXPECT_EQ(Cycles(f.m.cycles()), (std::vector<std::vector<long>>{{2, 3}}));

    acct_set found;
    EXPECT_TRUE(CFindCycles::CycleExists(f.m, f.b[3], found));
    EXPECT_EQ(Ids(found), (std::vector<long>{2, 3}));
    acct_set none;
    EXPECT_FALSE(CFindCycles::CycleExists(f.m, f.b[1], none));
    EXPECT_TRUE(none.empty());
}

TEST_F(FactCycleFinder, LongChainAndRingNeedNoDeepStack)
{
    constexpr long kAccounts = 100000;
    for (bool ring : {false, true}) {
        FreshModel g;
        std::vector<acct*> accts;
        for (long id = 1; id <= kAccounts; ++id)
            accts.push_back(g.b.Account(id, 1));
        for (size_t i = 0; i + 1 < accts.size(); ++i)
            g.b.Assign(accts[i], accts[i + 1], 1);
        if (ring)
            g.b.Assign(accts.back(), accts.front(), 1);
        g.m.cycles().find_cycles(*cmd, false);
        ASSERT_EQ(g.m.cycles().cycles().size(), ring ? 1u : 0u);
        if (ring) {
            EXPECT_EQ(g.m.cycles().cycles().begin()->second.size(), static_cast<size_t>(kAccounts));
        }
    }
}

// The hand-computed model: a cycle A -> B -> C -> D -> A entered at A (100) and at B (50);
// B passes half its cost to C and half out to X, C passes 40 % to D and 60 % out to Y, D all to
// A. Totals: A = 100 + D, B = 50 + A, C = B / 2, D = 0.4 C, so A 137.5, B 187.5, C 93.75,
// D 37.5. B is both entry and exit; D is interior.
class HandComputedCycle : public ReduceTest {
protected:
    HandComputedCycle()
    {
        A = f.b.Account(1, 137.5);
        B = f.b.Account(2, 187.5);
        C = f.b.Account(3, 93.75);
        D = f.b.Account(4, 37.5);
        X = f.b.Account(5, 93.75);
        Y = f.b.Account(6, 56.25);
        f.b.Entered(A, 100);
        f.b.Entered(B, 50);
        f.b.Assign(A, B, 137.5);
        f.b.Assign(B, C, 93.75);
        f.b.Assign(B, X, 93.75);
        f.b.Assign(C, D, 37.5);
        f.b.Assign(C, Y, 56.25);
        f.b.Assign(D, A, 37.5);
        f.b.Close();
        f.b.Cycle({A, B, C, D});
    }

    double Factor(acct* entry, acct* exit) { return f.m.cycles().contrib_pct().at(AcctPair(entry, exit)); }
    double Reverse(acct* entry, acct* exit) { return f.m.cycles().contrib_rev_pct().at(AcctPair(entry, exit)); }

    acct *A, *B, *C, *D, *X, *Y;
};

TEST_F(HandComputedCycle, FactorsSplitAndRemoval)
{
    cycle& cycles = f.m.cycles();
    EXPECT_EQ(A->get_flags(), IN_CYCLE | CYCLIC_IN | CYCLIC_OUT | NONCYCLIC_IN);
    EXPECT_EQ(B->get_flags(), IN_CYCLE | CYCLIC_IN | CYCLIC_OUT | NONCYCLIC_IN | NONCYCLIC_OUT);
    EXPECT_EQ(C->get_flags(), IN_CYCLE | CYCLIC_IN | CYCLIC_OUT | NONCYCLIC_OUT);
    EXPECT_EQ(D->get_flags(), IN_CYCLE | CYCLIC_IN | CYCLIC_OUT);

    cycles.solve_cycles(*cmd);
    EXPECT_EQ(Reports(), std::vector<std::string>{});
    // Per unit entering at A: a = 1 + d, b = a, c = b / 2, d = 0.4 c: b = 1.25, c = 0.625; the
    // same at the exits per unit entering at B.
    EXPECT_EQ(cycles.contrib_pct().size(), 4u);
    EXPECT_TRUE(is_close(Factor(A, B), 1.25, 8));
    EXPECT_TRUE(is_close(Factor(A, C), 0.625, 8));
    EXPECT_TRUE(is_close(Factor(B, B), 1.25, 8));
    EXPECT_TRUE(is_close(Factor(B, C), 0.625, 8));
    EXPECT_TRUE(is_close(Reverse(A, B), 137.5 * 1.25 / 187.5, 8));
    EXPECT_TRUE(is_close(Reverse(A, C), 137.5 * 0.625 / 93.75, 8));
    EXPECT_TRUE(is_close(Reverse(B, B), 1.25, 8));
    EXPECT_TRUE(is_close(Reverse(B, C), 187.5 * 0.625 / 93.75, 8));
    EXPECT_EQ(cycles.noncyclic_out_cost().size(), 2u);
    EXPECT_EQ(cycles.non_cyclic_out_cost(B), 93.75);
    EXPECT_EQ(cycles.non_cyclic_out_cost(C), 56.25);
    // One solve per entry; the package loaded and released once for the cycle.
    EXPECT_EQ(host.Calls(orvik::test::slot::SimulEqnSolve), 2);
    EXPECT_EQ(host.Calls(orvik::test::slot::LoadSimulEqnPackage), 1);
    EXPECT_EQ(host.Calls(orvik::test::slot::UnLoadSimulEqnPackage), 1);

    {
        LogCapture log;
        cycles.dump_summary();
        EXPECT_EQ(log.text, "\nReciprocal System Summary (count=1)\n  cycle[0] size=4");
    }

    cycles.split_cylic_inout_acct();
    acct* N = f.m.find_acct_id(-2);
    ASSERT_NE(N, nullptr);
    EXPECT_EQ(N->cost(), 187.5);
    EXPECT_EQ(N->refnum(), L"");
    EXPECT_EQ(N->driver(), nullptr);
    EXPECT_EQ(N->stage(), B->stage());
    EXPECT_EQ(N->get_flags(), IN_CYCLE | CYCLIC_IN | NONCYCLIC_OUT);
    EXPECT_EQ(B->get_flags(), IN_CYCLE | CYCLIC_IN | CYCLIC_OUT | NONCYCLIC_IN);
    EXPECT_EQ(cycles.find_cycle_key(N), 1);
    EXPECT_EQ(Ids(cycles.cycles().at(1)), (std::vector<long>{1, 2, 3, 4, -2}));
    ExpectEdges(Edges(f.m), {{{0, 1}, 100},
                             {{0, 2}, 50},
                             {{0, 2147483647}, 0},
                             {{1, 2}, 137.5},
                             {{2, -2}, 187.5},
                             {{-2, 3}, 93.75},
                             {{-2, 5}, 93.75},
                             {{3, 4}, 37.5},
                             {{3, 6}, 56.25},
                             {{4, 1}, 37.5},
                             {{5, 2147483647}, 93.75},
                             {{6, 2147483647}, 56.25}});
    // The factors that ended at B end at its twin; (B, B)'s replaces the twin's own 1.0.
    EXPECT_EQ(cycles.contrib_pct().size(), 4u);
    EXPECT_TRUE(is_close(Factor(A, N), 1.25, 8));
    EXPECT_TRUE(is_close(Factor(B, N), 1.25, 8));
    EXPECT_TRUE(is_close(Reverse(A, N), 137.5 * 1.25 / 187.5, 8));
    EXPECT_TRUE(is_close(Reverse(B, N), 1.25, 8));
    EXPECT_EQ(cycles.contrib_pct().count(AcctPair(A, B)), 0u);
    EXPECT_EQ(cycles.contrib_rev_pct().count(AcctPair(B, B)), 0u);

    cycles.remove_cycles();
    // Exit shares: C 56.25 / 93.75 = 0.6, N 93.75 / 187.5 = 0.5. A: 100 x 0.625 x 0.6 to C,
    // 100 x 1.25 x 0.5 to N; B the same for its 50. D is left without edges and goes.
    ExpectEdges(Edges(f.m), {{{0, 1}, 100},
                             {{0, 2}, 50},
                             {{0, 2147483647}, 0},
                             {{1, 3}, 37.5},
                             {{1, -2}, 62.5},
                             {{2, 3}, 18.75},
                             {{2, -2}, 31.25},
                             {{-2, 5}, 93.75},
                             {{3, 6}, 56.25},
                             {{5, 2147483647}, 93.75},
                             {{6, 2147483647}, 56.25}});
    EXPECT_EQ(f.m.find_acct_id(4), nullptr);
    const std::pair<acct*, double> costs[] = {{A, 100}, {B, 50}, {C, 56.25}, {N, 93.75}};
    for (const auto& [a, cost] : costs) {
        EXPECT_TRUE(is_close(a->cost(), cost, 8)) << a->id();
        EXPECT_EQ(a->get_flags(), NONCYCLIC_IN | NONCYCLIC_OUT) << a->id();
    }
    EXPECT_TRUE(cycles.cycles().empty());
    EXPECT_TRUE(cycles.acct_cycles().empty());
    EXPECT_TRUE(cycles.contrib_pct().empty());
    EXPECT_TRUE(cycles.contrib_rev_pct().empty());
    EXPECT_TRUE(cycles.noncyclic_out_cost().empty());
    EXPECT_EQ(cycles.last_key(), 0);
    EXPECT_TRUE(cycles.validate());
    EXPECT_TRUE(is_close(f.m.omega()->cost_in(), f.m.alpha()->cost(), 8));
}

TEST_F(FactCycleFinder, RemovalEdgeCases)
{
    // A cycle {A, B} entered at A whose second exit C passes only a zero: C is reached by no
    // factor, keeps no in-edge after the removal and gets a zero edge from the entry.
    acct* a = f.b.Account(1, 20);
    acct* b = f.b.Account(2, 20);
    acct* c = f.b.Account(3, 0);
    acct* x = f.b.Account(4, 10);
    acct* z = f.b.Account(5, 0);
    f.b.Entered(a, 10);
    f.b.Assign(a, b, 20);
    f.b.Assign(b, a, 10);
    f.b.Assign(b, x, 10);
    f.b.Assign(b, c, 0);
    f.b.Assign(c, z, 0);
    f.b.Close();
    f.b.Cycle({a, b, c});
    f.m.cycles().solve_cycles(*cmd);
    EXPECT_TRUE(is_close(f.m.cycles().contrib_pct().at(AcctPair(a, b)), 2.0, 8));
    EXPECT_EQ(f.m.cycles().contrib_pct().size(), 1u);
    f.m.cycles().remove_cycles();
    ExpectEdges(Edges(f.m), {{{0, 1}, 10},
                             {{0, 2147483647}, 0},
                             {{1, 2}, 10},
                             {{1, 3}, 0},
                             {{2, 4}, 10},
                             {{3, 5}, 0},
                             {{4, 2147483647}, 10},
                             {{5, 2147483647}, 0}});
    EXPECT_EQ(c->cost(), 0);
    EXPECT_EQ(c->get_flags(), NONCYCLIC_IN | NONCYCLIC_OUT);
    EXPECT_EQ(b->cost(), 10);
    // A second registration starts again at key 1.
    f.b.Assign(x, z, 0);
    f.b.Assign(z, x, 0);
    EXPECT_EQ(f.m.cycles().add_cycle(acct_set{x, z})->first, 1);
}

TEST_F(FactCycleFinder, ValidateCountsDeletedAccounts)
{
    acct* a = f.b.Account(1, 10);
    acct* b = f.b.Account(2, 10);
    f.b.Assign(a, b, 10);
    f.b.Assign(b, a, 10);
    f.b.Cycle({a, b}, {{a, b, 2.0}});
    f.m.cycles().calc_non_cyclic_out_cost();
    EXPECT_TRUE(f.m.cycles().validate());
    delete b;
    LogCapture log;
    EXPECT_FALSE(f.m.cycles().validate());
    EXPECT_EQ(log.text, "cycle::m_mapCycle has 1 invalid acct pointers\n"
                        "cycle::m_mapAcctCycle has 1 invalid acct pointers\n"
                        "cycle::m_mapContribPct has 1 invalid acct pointers\n"
                        "cycle::m_mapContribRevPct has 1 invalid acct pointers\n");
    f.m.cycles().clear(false);
}

} // namespace
