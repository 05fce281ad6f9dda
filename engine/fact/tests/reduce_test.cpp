// The reduction: its entry, the pipeline's steps one by one on small models, a hand-computed
// reduction, and random staged models with cycles whose flow must survive every step.
#include "engine/fact/model/reduce.h"

#include "engine/fact/model/model.h"
#include "engine/fact/model/model_indexed.h"
#include "engine/fact/model/stage.h"
#include "engine/fact/request/algo_except.h"
#include "engine/fact/request/progress.h"
#include "engine/fact/tests/reduce_fixture.h"
#include "testing/log_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace zeltMSCV2;
using zeltMSCV2::acct; // not the C library's acct()
using orvik::test::EdgeMap;
using orvik::test::Edges;
using orvik::test::ExpectEdges;
using orvik::test::LogCapture;
using orvik::test::StageRequest;

constexpr long kOmega = 2147483647;

class QuietNotifier : public NotifyMSCV2 {
public:
    QuietNotifier() : NotifyMSCV2(1) {}
    void ping_for_cancels() override {}
    void send_progress(double, std::wstring, std::wstring) override {}
};

user_dim_filter RegionFilter(short level, std::vector<user_mem_filter> members = {})
{
    return user_dim_filter{0, L"Region", L"Region", level, std::move(members)};
}

// Stages S1 (Resource), S2 (Activity), S3 (CostObject), S4 (Profitability) at level 2 and the
// dimension Region (R1 > R1a > R1a1, R2) in every one of those modules.
class Reduction : public orvik::test::ReduceTest {
protected:
    Reduction()
    {
        const model::EModuleIndex modules[] = {model::eResource, model::eActivity, model::eCostObject,
                                               model::eProfitability};
        for (int i = 0; i < 4; ++i)
            s[i] = f.b.Stage(L"S" + std::to_wstring(i + 1), 301 + i, modules[i]);
        region = f.b.Dimension(L"Region", 50,
                               {model::eResource, model::eActivity, model::eCostObject, model::eProfitability});
        r1 = f.b.Member(region, L"R1", 51);
        r1a = f.b.Member(region, L"R1a", 53, r1);
        r1a1 = f.b.Member(region, L"R1a1", 56, r1a);
        r2 = f.b.Member(region, L"R2", 52);
        f.m.assign_smem_level_ordinal();
    }

    // The request's stages S1 to S3 with key flags 0.
    void ThreeStages(bool suppressZeroCosts = false)
    {
        Request({StageRequest(L"S1"), StageRequest(L"S2"), StageRequest(L"S3")}, suppressZeroCosts);
    }

    model_indexed& Indexed()
    {
        indexed = std::make_unique<model_indexed>(f.m, *cmd, next_id, false);
        return *indexed;
    }

    smem* s[4];
    dim* region;
    dmem *r1, *r1a, *r1a1, *r2;
    long next_id = 1000;
    std::unique_ptr<model_indexed> indexed;
};

TEST_F(Reduction, NoUserStage)
{
    acct* a = f.b.Account(1, 10, s[0]);
    f.b.Entered(a, 10);
    f.b.Close();
    const EdgeMap before = Edges(f.m);
    Request({});
    stage_msc stages(f.m, *cmd, false);
    QuietNotifier notify;
    reduce_msc reduction(f.m, *cmd, notify, stages, 2);
    try {
        reduction.execute();
        ADD_FAILURE() << "no domain error";
    } catch (const algo_domain_error& e) {
        EXPECT_EQ(e.what(), L"M3287");
    }
    EXPECT_EQ(Edges(f.m), before);
    EXPECT_EQ(f.m.acct_cnt(), 3u);
}

TEST_F(Reduction, ZeroCosts)
{
    // open: its only out-edge carries 0 while it receives 5; dead: everything it touches is 0.
    acct* src = f.b.Account(1, 10, s[0]);
    acct* open = f.b.Account(2, 5, s[1]);
    acct* dead = f.b.Account(3, 0, s[1]);
    acct* sink = f.b.Account(4, 5, s[2]);
    f.b.Entered(src, 10);
    f.b.Assign(src, open, 5);
    f.b.Assign(src, dead, 0);
    f.b.Assign(src, sink, 5);
    f.b.Assign(open, sink, 0);
    f.b.Assign(dead, sink, 0);
    const EdgeMap before = Edges(f.m);
    for (bool suppress : {false, true}) {
        ThreeStages(suppress);
        Indexed().remove_zero_costs();
        if (!suppress) {
            EXPECT_EQ(Edges(f.m), before);
            continue;
        }
        ExpectEdges(Edges(f.m), {{{0, 1}, 10},
                                 {{0, kOmega}, 0},
                                 {{1, 2}, 5},
                                 {{1, 4}, 5},
                                 {{2, kOmega}, 5},
                                 {{4, kOmega}, 5}});
        EXPECT_EQ(f.m.find_acct_id(3), nullptr);
    }
}

TEST_F(Reduction, AccountsOutsideTheStages)
{
    // x in S4, which the request leaves out: its sources are reconnected to its destinations.
    acct* a = f.b.Account(1, 30, s[0]);
    acct* b = f.b.Account(2, 70, s[0]);
    acct* x = f.b.Account(3, 100, s[3]);
    acct* c = f.b.Account(4, 40, s[2]);
    acct* d = f.b.Account(5, 60, s[2]);
    f.b.Entered(a, 30);
    f.b.Entered(b, 70);
    f.b.Assign(a, x, 30);
    f.b.Assign(b, x, 70);
    f.b.Assign(x, c, 40);
    f.b.Assign(x, d, 60);
    f.b.Close();
    ThreeStages();
    Indexed().remove_no_stage_acct();
    ExpectEdges(Edges(f.m), {{{0, 1}, 30},
                             {{0, 2}, 70},
                             {{0, kOmega}, 0},
                             {{1, 4}, 12},
                             {{1, 5}, 18},
                             {{2, 4}, 28},
                             {{2, 5}, 42},
                             {{4, kOmega}, 40},
                             {{5, kOmega}, 60}});
}

TEST_F(Reduction, StageOrderAgainstTheFlow)
{
    // S2 sends two edges back to S1 and one on to S3; S3 (the highest stage with such edges)
    // sends edges back too but is never examined.
    for (bool s1HasEdges : {true, false}) {
        orvik::test::FreshModel g{4};
        ThreeStages();
        smem* t[3];
        for (int i = 0; i < 3; ++i)
            t[i] = g.b.Stage(L"S" + std::to_wstring(i + 1), 301 + i,
                             static_cast<model::EModuleIndex>(model::eResource + i));
        g.m.assign_smem_level_ordinal();
        acct* p = g.b.Account(1, 1, t[0]);
        acct* q = g.b.Account(2, 1, t[1]);
        acct* q2 = g.b.Account(3, 1, t[1]);
        acct* r = g.b.Account(4, 1, t[2]);
        g.b.Assign(q, p, 1);
        g.b.Assign(q2, p, 1);
        g.b.Assign(q, r, 1);
        g.b.Assign(r, p, 1);
        g.b.Assign(r, q2, 1);
        if (s1HasEdges)
            g.b.Assign(p, r, 1);
        model_indexed mi(g.m, *cmd, next_id, false);
        mi.verify_stage_order_matches_flow();
        EXPECT_EQ(Reports(), std::vector<std::string>{std::string("1/101: Accounts in Stage 'S2' have 2 assignments to "
                                                                  "lower stages and 1 assignments to higher stages. "
                                                                  "Lower stage(s) are ") +
                                                      (s1HasEdges ? "'S1'" : "(none)") +
                                                      ". Higher stage(s) are 'S3'."});
    }
}

TEST_F(Reduction, UnreducedLog)
{
    acct* a = f.b.Account(1, 10, s[0]);
    acct* b = f.b.Account(2, 10, s[1]);
    f.b.Entered(b, 10);
    f.b.Assign(b, a, 10);
    f.b.Close();
    ThreeStages();
    model_indexed& mi = Indexed();
    LogCapture log;
    {
        CBenchmark scope("outer");
        mi.log_unreduced();
    }
    EXPECT_EQ(log.text, "        Number of accts that exceed expansion threshold: 0,    0 asgn in 0.0GB to be created\n"
                        "        Number of asgn to prior stage in reduced model: 1\n"
                        "        Total accts: 4\n"
                        "        Total asgns: 2\n");
}

TEST_F(Reduction, IntersectionsCoarsened)
{
    struct Case {
        const char* name;
        smem* stage;
        dmem* member;
        dmem* reduced;
        bool already;
    };
    acct* probe = nullptr;
    Request({StageRequest(L"S1", 0, {RegionFilter(1)}), StageRequest(L"S2", 0, {RegionFilter(2, {{0, L"R1"}})}),
             StageRequest(L"S3"), StageRequest(L"S4", 0, {RegionFilter(2, {{52, L""}})})});
    const Case cases[] = {
        {"raised to the filter's level", s[0], r1a1, r1, false},
        {"already at the filter's level", s[0], r1, r1, true},
        {"a child of a listed member at the level", s[1], r1a1, r1a, false},
        {"an ancestor of a listed member", s[1], r1, r1, true},
        {"outside the listed members", s[3], r1a, region->none(), false},
        {"a stage without filters of its own keeps every member", s[2], r1a1, r1a1, false},
    };
    for (const Case& c : cases) {
        probe = f.b.Account(static_cast<long>(&c - cases) + 1, 1, c.stage, {c.member});
        model_indexed& mi = Indexed();
        std::vector<dmem*> reduced;
        EXPECT_EQ(mi.get_reduced_dimint(probe, reduced), c.already) << c.name;
        ASSERT_EQ(reduced.size(), 2u) << c.name;
        EXPECT_EQ(reduced[0], c.stage) << c.name;
        EXPECT_EQ(reduced[1], c.reduced) << c.name;
        mi.reduce_intersections();
        EXPECT_EQ(probe->get_intersection().link(1).member(), c.reduced) << c.name;
        delete probe;
    }
    // An account whose stage has no filter keeps only its stage member.
    Request({StageRequest(L"S2")});
    probe = f.b.Account(99, 1, s[0], {r1a1});
    Indexed().reduce_intersections();
    EXPECT_EQ(probe->get_intersection().link(1).member(), region->none());
}

TEST_F(Reduction, MergeWalks)
{
    // ALPHA feeds a and b (equal intersections, one in-edge each); a feeds c, b feeds d (equal
    // too); e is fed by a and by ALPHA and stays apart.
    acct* a = f.b.Account(1, 10, s[0], {r1});
    acct* b = f.b.Account(2, 20, s[0], {r1});
    acct* c = f.b.Account(3, 6, s[1], {r2});
    acct* d = f.b.Account(4, 20, s[1], {r2});
    acct* e = f.b.Account(5, 5, s[1], {r2});
    f.b.Entered(a, 10);
    f.b.Entered(b, 20);
    f.b.Entered(e, 1);
    f.b.Assign(a, c, 6);
    f.b.Assign(a, e, 4);
    f.b.Assign(b, d, 20);
    f.b.Close();
    ThreeStages();
    f.m.assign_stg_rank();
    Indexed().merge_dst_intersections();
    // a merges into b (the first of the run, ALPHA's out-list being newest first), then d
    // into c below the survivor.
    ExpectEdges(Edges(f.m), {{{0, 2}, 30},
                             {{0, 5}, 1},
                             {{0, kOmega}, 0},
                             {{2, 3}, 26},
                             {{2, 5}, 4},
                             {{3, kOmega}, 26},
                             {{5, kOmega}, 5}});
    EXPECT_EQ(b->cost(), 30);
    EXPECT_EQ(c->cost(), 26);
    EXPECT_EQ(f.m.find_acct_id(1), nullptr);
    EXPECT_EQ(f.m.find_acct_id(4), nullptr);
    (void)a;
    (void)d;

    // Backward from OMEGA: c and e pass all they have to OMEGA and merge (c into e).
    indexed->merge_src_intersections();
    ExpectEdges(Edges(f.m), {{{0, 2}, 30}, {{0, 5}, 1}, {{0, kOmega}, 0}, {{2, 5}, 30}, {{5, kOmega}, 31}});
    EXPECT_EQ(e->cost(), 31);
}

TEST_F(Reduction, FlowInsideAStage)
{
    // x -> y inside S1: with the key flag clear, y gives way (x takes its out-flows); set, x
    // gives way (its in-flow goes to y directly).
    for (int key : {0, 1}) {
        orvik::test::FreshModel g{4};
        smem* t1 = g.b.Stage(L"S1", 301, model::eResource);
        smem* t2 = g.b.Stage(L"S2", 302, model::eActivity);
        g.m.assign_smem_level_ordinal();
        acct* x = g.b.Account(1, 10, t1);
        acct* y = g.b.Account(2, 10, t1);
        acct* c = g.b.Account(3, 6, t2);
        acct* d = g.b.Account(4, 4, t2);
        g.b.Entered(x, 10);
        g.b.Assign(x, y, 10);
        g.b.Assign(y, c, 6);
        g.b.Assign(y, d, 4);
        g.b.Close();
        Request({StageRequest(L"S1", key), StageRequest(L"S2")});
        model_indexed mi(g.m, *cmd, next_id, false);
        mi.normalize_flow_by_stage();
        if (key == 0)
            ExpectEdges(Edges(g.m), {{{0, 1}, 10}, {{0, kOmega}, 0}, {{1, 3}, 6}, {{1, 4}, 4}, {{3, kOmega}, 6},
                                     {{4, kOmega}, 4}},
                        "key 0");
        else
            ExpectEdges(Edges(g.m), {{{0, 2}, 10}, {{0, kOmega}, 0}, {{2, 3}, 6}, {{2, 4}, 4}, {{3, kOmega}, 6},
                                     {{4, kOmega}, 4}},
                        "key 1");
        (void)x;
        (void)y;
        (void)c;
        (void)d;
    }
}

TEST_F(Reduction, HeldBackInTheFirstPass)
{
    // Moving x -> y past y needs 11 new edges: held back in pass 1, moved in pass 2 (u -> v
    // moves in pass 1, so there is a pass 2).
    acct* x = f.b.Account(1, 11, s[0]);
    acct* y = f.b.Account(2, 11, s[0]);
    acct* u = f.b.Account(3, 1, s[0]);
    acct* v = f.b.Account(4, 1, s[0]);
    acct* w = f.b.Account(5, 1, s[1]);
    f.b.Entered(x, 11);
    f.b.Entered(u, 1);
    f.b.Assign(x, y, 11);
    for (long i = 0; i < 11; ++i)
        f.b.Assign(y, f.b.Account(10 + i, 1, s[1]), 1);
    f.b.Assign(u, v, 1);
    f.b.Assign(v, w, 1);
    f.b.Close();
    Request({StageRequest(L"S1"), StageRequest(L"S2")});
    LogCapture log(LogCapture::WithScopeTrace);
    Indexed().normalize_flow_by_stage();
    EXPECT_EQ(x->out_count(), 11u);
    EXPECT_EQ(f.m.find_acct_id(2), nullptr);
    EXPECT_EQ(f.m.find_acct_id(4), nullptr);
    EXPECT_NE(log.text.find("Pass 2"), std::string::npos);
    EXPECT_EQ(log.text.find("Pass 4"), std::string::npos);
    (void)y;
    (void)v;
}

// A model reduced by hand: the cycle a1 <-> a2 (entered at a1, left at a2) becomes a1 -> a2
// (60); r1 merges into r2 and c1 into c2 (equal intersections); the flow a1 -> a2 inside S2
// moves past a2.
TEST_F(Reduction, HandComputed)
{
    acct* r1 = f.b.Account(1, 100, s[0]);
    acct* r2 = f.b.Account(2, 50, s[0]);
    acct* a1 = f.b.Account(3, 70, s[1]);
    acct* a2 = f.b.Account(4, 70, s[1]);
    acct* c1 = f.b.Account(5, 110, s[2]);
    acct* c2 = f.b.Account(6, 40, s[2]);
    f.b.Entered(r1, 100);
    f.b.Entered(r2, 50);
    f.b.Assign(r1, a1, 60);
    f.b.Assign(r1, c1, 40);
    f.b.Assign(r2, c1, 50);
    f.b.Assign(r2, c2, 0);
    f.b.Assign(a1, a2, 70);
    f.b.Assign(a2, a1, 10);
    f.b.Assign(a2, c1, 20);
    f.b.Assign(a2, c2, 40);
    f.b.Close();
    f.b.Cycle({a1, a2});
    ThreeStages();
    f.m.cycles().solve_cycles(*cmd);
    EXPECT_TRUE(is_close(f.m.cycles().contrib_pct().at(AcctPair(a1, a2)), 7.0 / 6.0, 8));
    stage_msc stages(f.m, *cmd, false);
    QuietNotifier notify;
    reduce_msc reduction(f.m, *cmd, notify, stages, 7);
    reduction.execute();
    ExpectEdges(Edges(f.m), {{{0, 2}, 150}, {{0, kOmega}, 0}, {{2, 3}, 60}, {{2, 6}, 90}, {{3, 6}, 60}, {{6, kOmega}, 150}});
    EXPECT_EQ(f.m.acct_cnt(), 5u);
    EXPECT_EQ(r2->cost(), 150);
    EXPECT_TRUE(is_close(a1->cost(), 60, 8));
    EXPECT_EQ(c2->cost(), 150);
    EXPECT_TRUE(f.m.cycles().cycles().empty());
    EXPECT_EQ(Reports(), std::vector<std::string>{});
    (void)r1;
    (void)c1;
}

TEST_F(Reduction, OrderingsOutsideThePipeline)
{
    // a -> b inside S1 merge (into a self-loop of a); c <-> d across S2 and S3 stay, and the
    // cycles are found and solved anew: {c, d} entered at c and left at d, {a} by its loop.
    acct* a = f.b.Account(1, 10, s[0]);
    acct* b = f.b.Account(2, 10, s[0]);
    acct* c = f.b.Account(3, 12.5, s[1]);
    acct* d = f.b.Account(4, 12.5, s[2]);
    f.b.Entered(a, 10);
    f.b.Assign(a, b, 10);
    f.b.Assign(b, c, 10);
    f.b.Assign(c, d, 12.5);
    f.b.Assign(d, c, 2.5);
    f.b.Close();
    ThreeStages();
    Indexed().organization();
    ExpectEdges(Edges(f.m), {{{0, 1}, 10}, {{0, kOmega}, 0}, {{1, 1}, 10}, {{1, 3}, 10}, {{3, 4}, 12.5}, {{4, 3}, 2.5},
                             {{4, kOmega}, 10}});
    EXPECT_EQ(a->cost(), 20);
    EXPECT_EQ(f.m.find_acct_id(2), nullptr);
    const cycle& cycles = f.m.cycles();
    ASSERT_EQ(cycles.cycles().size(), 2u);
    EXPECT_EQ(cycles.cycles().at(1), (acct_set{c, d}));
    EXPECT_EQ(cycles.cycles().at(2), (acct_set{a}));
    EXPECT_TRUE(is_close(cycles.contrib_pct().at(AcctPair(c, d)), 1.25, 8));
    EXPECT_TRUE(is_close(cycles.contrib_pct().at(AcctPair(a, a)), 2.0, 8));
    (void)b;

    // The stage costs of a walk from c: c -> d counts at S3, d -> c back to S2 comes off at S3,
    // d -> OMEGA counts at Finish (4).
    stage_msc stages(f.m, *cmd, false);
    QuietNotifier notify;
    reduce_msc reduction(f.m, *cmd, notify, stages, 5);
    f.m.IncVisitPass();
    std::vector<double> costs(5, 0.0);
    reduction.accum_stage_costs(&f.m, c, costs);
    EXPECT_EQ(costs, (std::vector<double>{0, 0, 0, 12.5 - 2.5, 10}));
    reduction.verify_stage_costs();
    reduction.mult_stg_attr_scan(&f.m);
}

TEST_F(Reduction, CancelRequestsEndTheLoops)
{
    acct* a = f.b.Account(1, 20, s[0]);
    acct* b = f.b.Account(2, 20, s[3]);
    f.b.Entered(a, 10);
    f.b.Assign(a, b, 20);
    f.b.Assign(b, a, 10);
    f.b.Close();
    f.b.Cycle({a, b});
    ThreeStages();
    model_indexed& mi = Indexed();
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"cycle search", [this] { f.m.cycles().find_cycles(*cmd, false); }},
        {"cycle solve", [this] { f.m.cycles().solve_cycles(*cmd); }},
        {"accounts outside the stages", [&mi] { mi.remove_no_stage_acct(); }},
        {"intersection reduction", [&mi] { mi.reduce_intersections(); }},
        {"stage-flow normalization", [&mi] { mi.normalize_flow_by_stage(); }},
        {"cycle removal", [this] { f.m.cycles().remove_cycles(); }},
    };
    for (const Case& c : cases) {
        execute_statusMSCV2 running;
        execute_statusMSCV2::cancel();
        EXPECT_THROW(c.run(), algo_cancel) << c.name;
    }
    EXPECT_EQ(host.Calls(orvik::test::slot::SimulEqnSolve), 0);
}

// Random staged models with cycles: the flow from ALPHA reaches OMEGA whole after every step;
// afterwards every edge joins two different stages or touches ALPHA or OMEGA, unless its move
// would need more than 10 new edges (held back in the first pass; a first pass that moves
// nothing else ends the normalization).
TEST_F(Reduction, RandomModelsKeepTheirFlow)
{
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 60; ++round) {
        orvik::test::FreshModel g{4};
        orvik::test::CyclicShape shape;
        shape.stages = 4 + round % 2;
        shape.maxPerStage = round % 4 == 3 ? 7 : 4;
        shape.cycles = 2 + round % 3;
        const std::vector<smem*> stageMembers = orvik::test::RandomCyclicModel(g.b, rng, shape);
        g.m.assign_smem_level_ordinal();
        // Every stage but one (the model's others are bypassed), with random keys and filters.
        const auto left = static_cast<size_t>(rng() % stageMembers.size());
        std::vector<user_stage_filter> request;
        for (size_t i = 0; i < stageMembers.size(); ++i) {
            if (i == left && round % 3 != 0)
                continue;
            std::vector<user_dim_filter> dims;
            if (unit(rng) < 0.5)
                dims.push_back(RegionFilter(1));
            request.push_back(StageRequest(stageMembers[i]->name(), unit(rng) < 0.5 ? 1 : 0, dims));
        }
        Request(request, round % 2 == 1);
        g.m.cycles().solve_cycles(*cmd);
        const std::string where = "round " + std::to_string(round);
        ASSERT_TRUE(is_close(g.m.omega()->cost_in(), g.m.alpha()->cost(), 8)) << where;

        model_indexed mi(g.m, *cmd, next_id, false);
        for (const reduction_step& step : model_indexed::msc_steps()) {
            step.run(mi);
            EXPECT_TRUE(is_close(g.m.omega()->cost_in(), g.m.alpha()->cost(), 8))
                << where << " after " << step.name << ": " << g.m.omega()->cost_in() << " != " << g.m.alpha()->cost();
        }
        EXPECT_TRUE(g.m.cycles().cycles().empty()) << where;
        EXPECT_TRUE(mi.index().empty()) << where;
        {
            LogCapture log;
            EXPECT_TRUE(g.m.validate()) << where << "\n" << log.text;
        }
        for (acct* a : g.m.accts())
            for (ce* e = a->first_out(); e; e = e->next_out()) {
                if (e->src() == g.m.alpha() || e->dst() == g.m.omega())
                    continue;
                acct* through = mi.AccountToPass(e);
                unsigned long pending = 0;
                EXPECT_TRUE(!through || mi.expansion_threshold_exceeded(e, through, 1, pending))
                    << where << ": " << e->src()->id() << " -> " << e->dst()->id();
            }
    }
}

} // namespace
