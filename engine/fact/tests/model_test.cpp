/*
 * Checks the fact model's graph of accounts and cost edges: a fresh model's fixed content,
 * visit-pass wrapping, lookups, how Close links orphaned accounts, removal of zero-cost edges and
 * accounts, path counts, ranks, validation, cloning, renumbering and clearing. The Fresh and
 * StagedModel fixtures each provide a model and a FactModelBuilder. A test adds accounts and edges
 * through the builder, often calls Close so that every account is tied to ALPHA and OMEGA, and
 * then queries the model. BruteForcePaths and LongestFromAlpha recompute path counts and ranks by
 * plain recursion, and the random test compares the model's own walks against them. Each test
 * builds its own models; the global execute status is shared across tests.
 */
#include "engine/fact/model/model.h"

#include "engine/fact/request/algo_except.h"
#include "engine/fact/request/progress.h"
#include "engine/fact/tests/fact_model_fixture.h"
#include "testing/fact_model_builder.h"
#include "testing/log_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace zeltMSCV2;
using zeltMSCV2::acct; // not the C library's acct()
using orvik::test::FactModelBuilder;
using orvik::test::LogCapture;
using orvik::test::StagedModel;

using Fresh = orvik::test::FreshModel;

// Paths from a to OMEGA, enumerated one by one.
double BruteForcePaths(const model& m, const acct* a, bool skip)
{
    // Reaching OMEGA counts as one path. Any other account sums the paths of the destinations of
    // its out-edges, so an account whose two out-edges each reach OMEGA once counts 2.
    if (a == m.omega())
        return 1;
    double n = 0;
    for (ce* e = a->first_out(); e; e = e->next_out())
        if (!(skip && e->amount() == 0.0))
            n += BruteForcePaths(m, e->dst(), skip);
    return n;
}

// The number of edges on the longest path from ALPHA to a.
short LongestFromAlpha(const model& m, const acct* a, std::map<const acct*, short>& memo)
{
    // ALPHA has rank 0, and any other account is one more than the largest rank among its sources.
    // The memo keeps each account's answer, so a source shared by many accounts is walked once. An
    // account with no in-edge gets 0, the same as ALPHA.
    if (a == m.alpha())
        return 0;
    if (const auto found = memo.find(a); found != memo.end())
        return found->second;
    short longest = 0;
    for (ce* e = a->first_in(); e; e = e->next_in())
        longest = std::max<short>(longest, static_cast<short>(LongestFromAlpha(m, e->src(), memo) + 1));
    return memo[a] = longest;
}

TEST(FactModel, FixedContent)
{
    // Fresh holds only the system content: ALPHA, OMEGA, the ALPHA to OMEGA edge, three drivers,
    // and the stage dimension with its modules.
    Fresh f;
    model& m = f.m;
    EXPECT_EQ(m.acct_cnt(), 2u);
    EXPECT_EQ(m.user_acct_cnt(), 0u);
    EXPECT_EQ(m.system_acct_cnt(), 2u);
    // The single cost edge is ALPHA to OMEGA, which is checked at the end of this test.
    EXPECT_EQ(m.cee_cnt(), 1u);
    EXPECT_EQ(m.asgn_cnt(), 0u);
    EXPECT_EQ(m.get_cache().count(model::kCee), 1u);
    EXPECT_EQ(m.get_cache().count(model::kDrvr), 3u);
    EXPECT_EQ(m.dims().size(), 1u);
    // The stage dimension, its root, "None" and the seven modules share one slot type.
    EXPECT_EQ(m.get_cache().count(model::kDim), 10u);
    EXPECT_EQ(m.module_dim_max(), 4u);
    // A fresh model starts its visit pass at 10; VisitPassWraps relies on this when it expects 11
    // after one increment.
    EXPECT_EQ(m.VisitPass(), 10u);
    EXPECT_TRUE(m.is_primary());
    EXPECT_FALSE(m.is_reduced());
    EXPECT_EQ(m.default_output_qty(), 0);
    EXPECT_EQ(m.name(), L"Fresh");
    EXPECT_EQ(m.module_max_level(), 1);

    dim* stages = m.stage_dim();
    EXPECT_EQ(stages->refnum(), L"Module");
    EXPECT_EQ(stages->id(), -1);
    // Eight children: the seven modules plus None.
    EXPECT_EQ(stages->root()->child_count(), 8u);
    const wchar_t* names[] = {L"ExternalUnit", L"Resource", L"Activity", L"CostObject",
                              L"Profitability", L"Start", L"Finish"};
    ASSERT_EQ(m.modules().size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(m.modules()[i]->refnum(), names[i]);
        EXPECT_EQ(m.modules()[i]->name(), names[i]);
        // Each module's id equals its position in modules(), from 0 to 6.
        EXPECT_EQ(m.modules()[i]->id(), static_cast<long>(i));
        EXPECT_EQ(m.modules()[i]->parent(), stages->root());
    }
    struct Driver {
        long key;
        const wchar_t* name;
        long type;
    };
    for (const Driver& d : {Driver{-1, L"Driver CEE", -1}, Driver{2, L"Driver Pct", 2}, Driver{1, L"Driver Evn", 1}}) {
        ASSERT_NE(m.find_driver(d.key), nullptr);
        EXPECT_EQ(m.find_driver(d.key)->refnum(), d.name);
        EXPECT_EQ(m.find_driver(d.key)->drvr_type(), d.type);
    }
    EXPECT_EQ(m.alpha()->refnum(), L"ALPHA");
    EXPECT_EQ(m.alpha()->id(), 0);
    EXPECT_EQ(m.omega()->refnum(), L"OMEGA");
    // OMEGA's id is the largest signed 32-bit value. AccountIdsAsIndexes shows that renumbering
    // can replace it.
    EXPECT_EQ(m.omega()->id(), 2147483647);
    EXPECT_EQ(m.alpha()->driver(), m.find_driver(-1));
    EXPECT_EQ(m.alpha()->item_index(), 0);
    EXPECT_EQ(m.omega()->item_index(), 1);
    EXPECT_EQ(m.alpha_omega()->src(), m.alpha());
    EXPECT_EQ(m.alpha_omega()->dst(), m.omega());
    EXPECT_EQ(m.alpha_omega()->amount(), 0);
    EXPECT_TRUE(m.validate());
}

TEST(FactModel, VisitPassWraps)
{
    Fresh f;
    // The pass counter is expected to wrap from 255 straight to 1, never to 0. Marks left in pass
    // 255 must then read as discovered for 0 and as no visits for pass 1.
    acct* a = f.b.Account(1, 0);
    f.m.IncVisitPass();
    // 10 at the start plus one increment.
    EXPECT_EQ(f.m.VisitPass(), 11u);
    while (f.m.VisitPass() < 255)
        f.m.IncVisitPass();
    // Two visits in pass 255, so the account carries a non-zero count from that pass when the
    // counter wraps.
    a->visit(255);
    a->visit(255);
    f.m.IncVisitPass();
    EXPECT_EQ(f.m.VisitPass(), 1u);
    EXPECT_TRUE(a->discovered(0));
    EXPECT_EQ(a->visited(1), 0u);
    EXPECT_EQ(a->visit(1), 1u);
}

TEST(FactModel, Lookups)
{
    // In StagedModel, r1, r2, a1, c1 and c2 have ids 1, 2, 3, 5 and 6, as the log lines in the
    // tests below show; a2 is id 4.
    StagedModel s;
    model& m = *s.m;
    struct Stage {
        long id;
        const wchar_t* text;
        short level;
        const wchar_t* found;
    };
    // Stages are found by id or by text at a level. Level -1 matches any level: id 102 is found at
    // levels 2 and -1 but not at 1. Lowercase text is expected to find the capitalised refnums
    // "Obj" and "Resource".
    const Stage stages[] = {
        {102, nullptr, 2, L"Act"}, {102, nullptr, 1, nullptr}, {102, nullptr, -1, L"Act"},
        {0, L"obj", 2, L"Obj"},    {0, L"obj", 3, nullptr},    {0, L"resource", -1, L"Resource"},
        {-10, nullptr, 0, L"All"},
    };
    for (const Stage& st : stages) {
        const smem* hit = st.text ? m.find_stage(std::wstring(st.text), st.level) : m.find_stage(st.id, st.level);
        // A null hit is turned into an empty string so that a wrong answer fails the check instead
        // of dereferencing null.
        if (!st.found)
            EXPECT_EQ(hit, nullptr) << st.id << " " << st.level;
        else
            EXPECT_EQ(hit ? hit->refnum() : L"", st.found) << st.id << " " << st.level;
    }
    EXPECT_EQ(m.find_acct_id(4), s.a2);
    EXPECT_EQ(m.find_acct_id(77), nullptr);
    // The assignment from account 2 (r2) to account 6 (c2).
    EXPECT_EQ(m.find_asgn(2, 6), s.r2c2);
    EXPECT_EQ(m.find_asgn(0, 1), nullptr); // an entered-cost edge is no assignment
}

TEST(FactModel, LinkOrphanedAccounts)
{
    // Close gives each account without an in-edge an edge of 0 and item type 4 from ALPHA. It also
    // gives the account an edge to OMEGA carrying its cost minus its out-flow, unless the two
    // agree to 8 digits. For example, cost 100 and out 90 give 10 to OMEGA, and 120 gives -20.
    struct Case {
        const char* what;
        double cost, out; // out < 0: no out-edge
        double toOmega;   // the account's edge to OMEGA afterwards (-1: none)
    };
    const Case cases[] = {
        {"no edges", 50, -1, 50},
        {"no edges, no cost", 0, -1, 0},
        {"balanced at 8 digits", 100, 99.999999999, -1},
        {"short of its cost", 100, 90, 10},
        {"over its cost", 100, 120, -20},
    };
    for (const Case& c : cases) {
        Fresh f;
        acct* a = f.b.Account(1, c.cost);
        if (c.out >= 0)
            f.b.Assign(a, f.b.Account(2, c.out), c.out);
        f.b.Close();
        const ce* in = a->first_in();
        ASSERT_NE(in, nullptr) << c.what;
        EXPECT_EQ(in->src(), f.m.alpha()) << c.what;
        EXPECT_EQ(in->amount(), 0) << c.what;
        EXPECT_EQ(in->item_type(), 4) << c.what;
        const ce* out = a->find_dst(f.m.omega());
        if (c.toOmega == -1) {
            EXPECT_EQ(out, nullptr) << c.what;
        } else {
            ASSERT_NE(out, nullptr) << c.what;
            EXPECT_NEAR(out->amount(), c.toOmega, 1e-9) << c.what;
        }
        // After Close, OMEGA's cost must equal the sum of its in-edges.
        EXPECT_NEAR(f.m.omega()->cost(), f.m.omega()->cost_in(), 1e-9) << c.what;
    }
}

TEST(FactModel, ZeroCostRemoval)
{
    // remove_zero_cost_ces treats the 1e-12 assignment to b as zero and drops it, so only a to
    // account 3 remains. The two cost edges left are ALPHA to OMEGA and the entered edge into a.
    Fresh f;
    acct* a = f.b.Account(1, 10);
    acct* b = f.b.Account(2, 0);
    f.b.Entered(a, 10);
    f.b.Assign(a, b, 1e-12);
    f.b.Assign(a, f.b.Account(3, 10), 10);
    f.m.remove_zero_cost_ces();
    EXPECT_EQ(f.m.asgn_cnt(), 1u);
    EXPECT_EQ(f.m.cee_cnt(), 2u); // ALPHA to OMEGA stays at 0
    EXPECT_FALSE(f.m.remove_zero_cost(f.m.alpha_omega()));

    struct Case {
        const char* what;
        double cost, in, revenue, sold;
        bool removed;
    };
    const double u = kUnset;
    // An account is removed only when its cost, its in-edges, its revenue and its sold quantity
    // are all zero or unset. A cost of 1e-12 counts as zero, while a revenue of 1e-12 keeps the
    // account.
    const Case cases[] = {
        {"zero everything", 0, -1, u, u, true},
        {"a zero in-edge", 1e-12, 0, 0, 0, true},
        {"cost", 5, -1, u, u, false},
        {"a non-zero in-edge", 0, 3, u, u, false},
        {"revenue", 0, -1, 1e-12, u, false},
        {"sold", 0, -1, u, 2, false},
    };
    for (const Case& c : cases) {
        Fresh g;
        acct* x = g.b.Account(1, c.cost);
        x->set_revenue(c.revenue);
        x->set_sold_qty(c.sold);
        if (c.in >= 0)
            g.b.Assign(g.b.Account(2, 0), x, c.in);
        g.m.remove_zero_cost_accts();
        EXPECT_EQ(g.m.find_acct_id(1) == nullptr, c.removed) << c.what;
        // Start from ALPHA, OMEGA and x, plus account 2 when there is an in-edge. Take one away
        // for x if it was removed and one for account 2. For the non-zero in-edge case this gives
        // 4 - 0 - 1 = 3.
        EXPECT_EQ(g.m.acct_cnt(), (c.in >= 0 ? 4u : 3u) - (c.removed ? 1 : 0) - (c.in >= 0 ? 1 : 0)) << c.what;
    }
}

TEST(FactModel, PathsAndRanksOfASmallChain)
{
    // The paths from ALPHA are ALPHA to OMEGA, ALPHA to a to b to OMEGA, and ALPHA to b to OMEGA,
    // which makes 3. Skipping zero edges drops the first one. A rank is the longest edge count
    // from ALPHA, so b reaches 2 through a and OMEGA reaches 3. assign_stg_rank returns OMEGA's
    // rank.
    Fresh f;
    acct* a = f.b.Account(1, 5);
    acct* b = f.b.Account(2, 8);
    f.b.Entered(a, 5);
    f.b.Entered(b, 3);
    f.b.Assign(a, b, 5);
    f.b.Assign(b, f.m.omega(), 8);
    EXPECT_EQ(f.m.path_cnt(f.m.alpha(), true), 2);
    EXPECT_EQ(f.m.path_cnt(f.m.alpha(), false), 3);
    EXPECT_EQ(f.m.assign_stg_rank(), 3);
    EXPECT_EQ(f.m.alpha()->rank(), 0);
    EXPECT_EQ(a->rank(), 1);
    EXPECT_EQ(b->rank(), 2);
    EXPECT_EQ(f.m.omega()->rank(), 3);
}

TEST(FactModel, StagedModelByHand)
{
    StagedModel s;
    model& m = *s.m;
    EXPECT_EQ(m.omega()->cost(), 150);
    EXPECT_EQ(m.alpha()->cost(), 150);
    EXPECT_EQ(s.c1->unassigned(), 110);
    EXPECT_EQ(s.c2->unassigned(), 40);

    LogCapture log;
    // Skipping zero-amount edges removes two of the six paths.
    EXPECT_EQ(m.path_cnt(m.alpha(), false), 6);
    EXPECT_EQ(m.path_cnt(m.alpha(), true), 4);
    // path_cnt logs any account reached fewer times than its in-count, so an empty log means that
    // every account was reached by each of its in-edges.
    EXPECT_EQ(log.text, ""); // every account seen as often as expected

    EXPECT_EQ(m.assign_stg_rank(), 5);
    const std::pair<const acct*, short> ranks[] = {{m.alpha(), 0}, {s.r1, 1}, {s.r2, 1}, {s.a1, 2},
                                                   {s.a2, 3},      {s.c1, 4}, {s.c2, 4}, {m.omega(), 5}};
    for (const auto& [a, rank] : ranks)
        EXPECT_EQ(a->rank(), rank) << a->id();

    std::map<acct*, unsigned long> gathered;
    // Both calls add to the same map, which ends with a2, c1 and c2 at 1 each.
    m.gather_in_cnt(s.a1, gathered);
    m.gather_in_cnt(s.r2, gathered);
    EXPECT_EQ(gathered, (std::map<acct*, unsigned long>{{s.a2, 1}, {s.c1, 1}, {s.c2, 1}}));

    EXPECT_TRUE(m.validate());
}

TEST(FactModel, PathCountReportsAccountsSeenTooRarely)
{
    StagedModel s;
    LogCapture log;
    // From r1 on, c1 is seen twice of three times (r2 is never reached) and OMEGA twice.
    EXPECT_EQ(s.m->path_cnt(s.r1, false), 0);
    EXPECT_NE(log.text.find("Acct[5]\tInCnt=3\tVisisted=2\n"), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("Acct[2]\tInCnt=1\tVisisted=0\n"), std::string::npos) << log.text;
    EXPECT_EQ(log.text.find("Acct[3]"), std::string::npos) << log.text;
}

TEST(FactModel, PathCountStopsOnCancel)
{
    StagedModel s;
    execute_statusMSCV2 running;
    // The flag is set while running is alive; path_cnt checks it and throws algo_cancel.
    execute_statusMSCV2::cancel();
    EXPECT_THROW(s.m->path_cnt(s.m->alpha(), false), algo_cancel);
}

TEST(FactModel, ValidateFindsEachBrokenLink)
{
    // Each case breaks a fresh StagedModel in one way. validate must then return false and log the
    // given line, with ids padded to width 6 and costs shown with two decimals. The log capture
    // starts after the break, so it holds only what validate writes.
    struct Case {
        const char* what;
        std::function<void(StagedModel&)> breakIt;
        const char* line;
    };
    const Case cases[] = {
        {"no in-edge", [](StagedModel& s) { delete s.r2->first_in(); }, "Acct[     2] has no incoming asgn\n"},
        {"no out-edge", [](StagedModel& s) { delete s.c2->find_dst(s.m->omega()); },
         "Acct[     6] has no outgoin asgn\n"},
        {"a source twice", [](StagedModel& s) { s.b.Assign(s.r1, s.c1, 0); },
         "Acct[     5] has duplicate src Acct[     1] more than once\n"},
        {"two edges from ALPHA", [](StagedModel& s) { s.b.Entered(s.r1, 0); }, "Acct[     1] has 2 cee from alpha\n"},
        {"cost off its in-flow", [](StagedModel& s) { s.c1->set_cost(111); },
         "Acct[     5] cost[111.00] != cost_in[110.00]\n"},
        {"cost off its out-flow", [](StagedModel& s) { s.b.Assign(s.r1, s.c2, 1); },
         "Acct[     1] cost[100.00] != cost_out[101.00]\n"},
        {"two edges to OMEGA", [](StagedModel& s) { s.b.Assign(s.c1, s.m->omega(), 0); },
         "Acct[     5] has 2 asgn to omega\n"},
        {"an account of another model's stage", [](StagedModel& s) {
             // Being static, the other model lives until the program ends and outlives the stray
             // account that points at its module.
             static model other(true, 2, L"Other");
             // The account is placed in s.m's storage but given the other model's Resource module,
             // which is what validate reports.
             auto* stray = new (*s.m) acct(other.module(model::eResource), L"", 9, s.m->find_driver(2));
             s.b.Entered(stray, 0);
             s.b.Assign(stray, s.m->omega(), 0);
         }, "Acct[     9] not in correct model\n"},
    };
    for (const Case& c : cases) {
        StagedModel s;
        c.breakIt(s);
        LogCapture log;
        EXPECT_FALSE(s.m->validate()) << c.what;
        EXPECT_NE(log.text.find(c.line), std::string::npos) << c.what << "\n" << log.text;
    }
}

TEST(FactModel, CloneKeepsCountsCostsAndPaths)
{
    StagedModel s;
    model& m = *s.m;
    // Two-level Region members, a revenue and an attribute value give clone more than accounts and
    // edges to copy.
    dim* region = s.b.Dimension(L"Region", 5, {model::eActivity});
    dmem* north = s.b.Member(region, L"North", 11);
    dmem* oslo = s.b.Member(region, L"Oslo", 12, north);
    s.a1->set_dmem(north);
    s.a2->set_dmem(oslo);
    s.a1->set_revenue(4);
    attr* weight = s.b.Attribute(8, L"Weight");
    s.b.Value(s.c1, weight, 2.5);

    // Level ordinals are assigned before cloning, so the copies' stage ordinals can be compared
    // below.
    m.assign_smem_level_ordinal();
    clone_map map;
    // clone fills map with pointers from each original to its copy, for accounts, attributes and
    // members.
    std::unique_ptr<model> c(m.clone(map, true));
    // Cycles are copied separately. Contribution factors are rekeyed through map.accts so that
    // they point at the copied accounts.
    m.clone_cycle(*c, map.accts);
    for (const auto& [pair, factor] : m.cycles().contrib_pct())
        c->cycles().contrib_pct()[AcctPair(map.accts.at(pair.first), map.accts.at(pair.second))] = factor;

    EXPECT_FALSE(c->is_primary());
    EXPECT_EQ(c->name(), L"Staged");
    // The copy is expected to report module_dim_max two above the original.
    EXPECT_EQ(c->module_dim_max(), m.module_dim_max() + 2);
    EXPECT_EQ(c->acct_cnt(), m.acct_cnt());
    EXPECT_EQ(c->asgn_cnt(), m.asgn_cnt());
    EXPECT_EQ(c->cee_cnt(), m.cee_cnt());
    EXPECT_EQ(c->attr_assoc_cnt(), 1u);
    for (acct* a : m.accts()) {
        const acct* copy = c->find_acct_id(a->id());
        ASSERT_NE(copy, nullptr) << a->id();
        EXPECT_EQ(copy, map.accts.at(a));
        EXPECT_EQ(copy->cost(), a->cost()) << a->id();
        EXPECT_EQ(copy->out_count(), a->out_count()) << a->id();
        EXPECT_EQ(copy->cost_out(), a->cost_out()) << a->id();
        EXPECT_EQ(copy->signature(), a->signature()) << a->id();
        EXPECT_EQ(copy->stage()->level_ordinal(), a->stage()->level_ordinal()) << a->id();
    }
    const acct* a2 = map.accts.at(s.a2);
    // Link 1 is the Region link; Oslo was added as a child of North, hence level 2.
    EXPECT_EQ(a2->get_intersection().link(1).member()->refnum(), L"Oslo");
    EXPECT_EQ(a2->get_intersection().link(1).member()->level(), 2);
    EXPECT_EQ(map.accts.at(s.a1)->revenue(), 4);
    EXPECT_EQ(map.accts.at(s.c1)->find(map.attrs.at(weight))->value(), 2.5);
    EXPECT_EQ(c->path_cnt(c->alpha(), false), m.path_cnt(m.alpha(), false));
    EXPECT_EQ(c->path_cnt(c->alpha(), true), m.path_cnt(m.alpha(), true));
    EXPECT_TRUE(c->validate());

    // Without accounts: dimensions, members and attributes only.
    clone_map bare;
    // Without accounts, only ALPHA and OMEGA exist, but dimensions, members and attributes are
    // copied, and bare maps them.
    std::unique_ptr<model> d(m.clone(bare, false));
    EXPECT_EQ(d->acct_cnt(), 2u);
    EXPECT_EQ(d->attr_cnt(), 1u);
    EXPECT_EQ(d->find_dim(5)->find_mem(12, 2), bare.members.at(oslo));
}

TEST(FactModel, AccountIdsAsIndexes)
{
    struct Case {
        bool omegaLast;
        long first, second, omega;
    };
    // set_acctId_as_idx renumbers the accounts in order. With omegaLast, 70 and 80 become 1 and 2
    // and OMEGA becomes 3. Otherwise they become 0 and 1 and OMEGA keeps its largest id. ALPHA
    // stays 0 either way.
    for (const Case& c : {Case{true, 1, 2, 3}, Case{false, 0, 1, 2147483647}}) {
        Fresh f;
        acct* a = f.b.Account(70, 0);
        acct* b = f.b.Account(80, 0);
        f.m.set_acctId_as_idx(c.omegaLast);
        EXPECT_EQ(f.m.alpha()->id(), 0);
        EXPECT_EQ(a->id(), c.first);
        EXPECT_EQ(b->id(), c.second);
        EXPECT_EQ(f.m.omega()->id(), c.omega);
    }
}

TEST(FactModel, RandomStagedModels)
{
    // A fixed seed makes every round repeat exactly.
    std::mt19937 rng(20240527);
    for (int round = 0; round < 60; ++round) {
        model m(true, 2, L"Random");
        FactModelBuilder b(m);
        orvik::test::RandomModelShape shape;
        // Rounds cycle through 2 to 5 stages, and odd rounds allow orphans.
        shape.stages = 2 + round % 4;
        // An orphan with cost of its own is closed with an entered edge of 0: its cost then
        // differs from its in-flow, which the consistency check reports.
        shape.orphanChance = round % 2 ? 0.2 : 0.0;
        const std::vector<acct*> accts = orvik::test::RandomStagedModel(b, rng, shape);
        b.Close();

        for (acct* a : m.accts()) {
            if (a != m.alpha()) {
                EXPECT_NE(a->in_count(), 0u) << round << " " << a->id();
            }
            if (a != m.omega()) {
                // The tolerance grows with the cost, so large random costs are compared
                // relatively.
                EXPECT_NEAR(a->cost(), a->cost_out(), 1e-6 * (1 + a->cost())) << round << " " << a->id();
            }
        }
        EXPECT_NEAR(m.omega()->cost(), m.omega()->cost_in(), 1e-6 * (1 + m.omega()->cost())) << round;
        // Only rounds without orphans must validate, per the comment above.
        if (shape.orphanChance == 0.0) {
            LogCapture log;
            EXPECT_TRUE(m.validate()) << round << log.text;
        }
        for (bool skip : {false, true})
            EXPECT_EQ(m.path_cnt(m.alpha(), skip), BruteForcePaths(m, m.alpha(), skip)) << round << skip;
        std::map<const acct*, short> longest;
        const short top = m.assign_stg_rank();
        // The top rank is OMEGA's longest edge count from ALPHA.
        EXPECT_EQ(top, LongestFromAlpha(m, m.omega(), longest)) << round;
        for (acct* a : accts)
            EXPECT_EQ(a->rank(), LongestFromAlpha(m, a, longest)) << round << " " << a->id();
    }
}

TEST(FactModel, LongChainWalksWithoutRecursion)
{
    Fresh f;
    constexpr long kLength = 100000;
    // A chain of 100000 accounts, each passing cost 1 to the next. Close then gives the last one
    // its edge to OMEGA.
    acct* previous = f.b.Account(1, 1);
    f.b.Entered(previous, 1);
    for (long id = 2; id <= kLength; ++id) {
        acct* next = f.b.Account(id, 1);
        f.b.Assign(previous, next, 1);
        previous = next;
    }
    f.b.Close();
    // Two paths: ALPHA to OMEGA and the chain. Skipping the zero ALPHA to OMEGA edge leaves 1.
    EXPECT_EQ(f.m.path_cnt(f.m.alpha(), false), 2);
    EXPECT_EQ(f.m.path_cnt(f.m.alpha(), true), 1);
    // Ranks stop growing at the largest the 16-bit field holds.
    EXPECT_EQ(f.m.assign_stg_rank(), 32767);
    // Account k sits k edges from ALPHA, so its rank is k until the cap of 32767.
    EXPECT_EQ(f.m.find_acct_id(32766)->rank(), 32766);
    EXPECT_EQ(f.m.find_acct_id(kLength)->rank(), 32767);
}

TEST(FactModel, NamesGoWithTheModel)
{
    // LeakSanitizer checks that no name outlives its model.
    const std::wstring longName(200, L'n');
    for (int round = 0; round < 3; ++round) {
        auto m = std::make_unique<model>(true, 2, longName);
        FactModelBuilder b(*m);
        dim* d = b.Dimension(longName + L"d", 5, {model::eResource});
        dmem* member = b.Member(d, longName + L"m", 11);
        smem* stage = b.Stage(longName + L"s", 50);
        attr* at = b.Attribute(1, longName + L"a");
        for (long id = 1; id <= 100; ++id)
            b.Value(b.Account(id, 1, stage, {member}, longName + std::to_wstring(id)), at, 1);
        EXPECT_EQ(m->find_acct_id(7)->refnum(), longName + L"7");
        if (round == 1) {
            // Round 1 clears the model, which must empty the accounts and the texts and leave no
            // ALPHA. The other rounds free it through the unique_ptr.
            m->clear();
            EXPECT_EQ(m->acct_cnt(), 0u);
            EXPECT_EQ(m->texts().size(), 0u);
            EXPECT_EQ(m->alpha(), nullptr);
        }
    }
}

} // namespace
