// What the tests of the cycle solver, the stage filters and the reduction share: a request over
// the fake host (whose solver slots are served by the built solver module) with the texts of
// their messages, an empty model with a builder, stage requests, edge maps, and random staged
// models with reciprocal cycles whose costs a dense solve of the test's own makes exact.
#ifndef ORVIK_ENGINE_FACT_TESTS_REDUCE_FIXTURE_H
#define ORVIK_ENGINE_FACT_TESTS_REDUCE_FIXTURE_H

#include "engine/fact/model/model.h"
#include "engine/fact/request/xmlcmd.h"
#include "engine/fact/tests/fact_fixture.h"
#include "engine/fact/tests/fact_model_fixture.h"
#include "engine/foundation/value_conversions.h"
#include "testing/fact_model_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvik::test {

// Solves a x = b for a dense square a (row-major) by Gaussian elimination with partial
// pivoting; false when a is singular.
inline bool SolveDense(std::vector<std::vector<double>> a, std::vector<double> b, std::vector<double>& x)
{
    const size_t n = b.size();
    for (size_t k = 0; k < n; ++k) {
        size_t pivot = k;
        for (size_t i = k + 1; i < n; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[pivot][k]))
                pivot = i;
        if (std::fabs(a[pivot][k]) < 1e-14)
            return false;
        std::swap(a[k], a[pivot]);
        std::swap(b[k], b[pivot]);
        for (size_t i = k + 1; i < n; ++i) {
            const double f = a[i][k] / a[k][k];
            for (size_t j = k; j < n; ++j)
                a[i][j] -= f * a[k][j];
            b[i] -= f * b[k];
        }
    }
    x.assign(n, 0.0);
    for (size_t k = n; k-- > 0;) {
        double sum = b[k];
        for (size_t j = k + 1; j < n; ++j)
            sum -= a[k][j] * x[j];
        x[k] = sum / a[k][k];
    }
    return true;
}

// The edges of the model as (source id, destination id) -> amount; parallel edges add up.
using EdgeMap = std::map<std::pair<long, long>, double>;

inline EdgeMap Edges(zeltMSCV2::model& m)
{
    EdgeMap edges;
    for (zeltMSCV2::acct* a : m.accts())
        for (zeltMSCV2::ce* e = a->first_out(); e; e = e->next_out())
            edges[{e->src()->id(), e->dst()->id()}] += e->amount();
    return edges;
}

// Equal keys, amounts equal to 8 significant digits.
inline void ExpectEdges(const EdgeMap& actual, const EdgeMap& expected, const std::string& what = "")
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (auto a = actual.begin(), e = expected.begin(); a != actual.end(); ++a, ++e) {
        EXPECT_EQ(a->first, e->first) << what;
        EXPECT_TRUE(::is_close(a->second, e->second, 8))
            << what << " " << a->first.first << "->" << a->first.second << ": " << a->second << " != " << e->second;
    }
}

// A stage of a request, by name, with its key flag.
inline zeltMSCV2::user_stage_filter StageRequest(const std::wstring& name, int key = 0,
                                                 std::vector<zeltMSCV2::user_dim_filter> dims = {})
{
    return zeltMSCV2::user_stage_filter{-1, name, name, key, std::move(dims)};
}

// A request over an empty model (module_dim_max 4) with the message texts of the solver, the
// stage filters and the reduction.
class ReduceTest : public FactTest {
protected:
    ReduceTest()
    {
        for (int id : {3181, 3215, 3216, 3217, 3267, 3269, 3273, 3280, 3281, 3287, 3300})
            host.SetMessage(id, L"M" + std::to_wstring(id));
        Start(TestFact());
    }

    // A request with these stages (and zero-cost suppression when asked).
    void Request(std::vector<zeltMSCV2::user_stage_filter> stages, bool suppressZeroCosts = false)
    {
        FACTCMD request = TestFact();
        request.m_nSuppressZeroCosts = suppressZeroCosts ? 1 : 0;
        Start(request);
        cmd->set_user_filters(stages);
    }

    FreshModel f{4};
};

// The shape of a random staged model with reciprocal cycles.
struct CyclicShape {
    int stages = 3;           // stage s sits below module Resource + s % 4
    int maxPerStage = 4;      // 1 to this many accounts per stage
    int cycles = 2;           // attempts at a cycle of 2 or 3 accounts of one stage
    double edgeChance = 0.5;  // an edge to each account of a later stage
    double zeroChance = 0.1;  // a non-cyclic edge carries 0
    double keepChance = 0.2;  // an account keeps part of its cost (unassigned)
    double enterChance = 0.1; // an account past the first stage receives entered cost too
};

// A random staged model: stages "S0", "S1", ... (level 2), a dimension "Region" with two
// levels used by every module, each account at a random leaf; entered cost into the first
// stage (and now and then later), shares to later stages and, inside each cycle, around a ring
// of its accounts and at random between them. Every cycle account passes part of its cost out
// of the cycle, so every cycle has an exit. Costs solve the flow exactly; the cycles are
// registered without factors on the closed model. Returns the stage members.
inline std::vector<zeltMSCV2::smem*> RandomCyclicModel(FactModelBuilder& b, std::mt19937& rng,
                                                       const CyclicShape& shape = {})
{
    using zeltMSCV2::acct;
    using zeltMSCV2::model;
    model& m = b.get_model();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> amount(1, 100);
    std::uniform_int_distribution<int> width(1, shape.maxPerStage);

    auto* region = b.Dimension(L"Region", 50,
                               {model::eResource, model::eActivity, model::eCostObject, model::eProfitability});
    auto* r1 = b.Member(region, L"R1", 51);
    auto* r2 = b.Member(region, L"R2", 52);
    const std::vector<zeltMSCV2::dmem*> leaves = {b.Member(region, L"R1a", 53, r1), b.Member(region, L"R1b", 54, r1),
                                                  b.Member(region, L"R2a", 55, r2)};
    std::uniform_int_distribution<size_t> leaf(0, leaves.size() - 1);

    std::vector<zeltMSCV2::smem*> stageMembers;
    std::vector<std::vector<acct*>> stages;
    std::vector<acct*> all;
    std::vector<int> stageOf;
    long id = 1;
    for (int s = 0; s < shape.stages; ++s) {
        const auto module = static_cast<model::EModuleIndex>(model::eResource + s % 4);
        stageMembers.push_back(b.Stage(L"S" + std::to_wstring(s), 1000 + s, module));
        std::vector<acct*>& row = stages.emplace_back();
        for (int k = width(rng); k > 0; --k) {
            acct* a = b.Account(id++, 0.0, stageMembers.back(), {leaves[leaf(rng)]});
            row.push_back(a);
            all.push_back(a);
            stageOf.push_back(s);
        }
    }
    const size_t n = all.size();
    auto position = [&all](const acct* a) {
        return static_cast<size_t>(std::find(all.begin(), all.end(), a) - all.begin());
    };

    // Cycle groups: 2 or 3 accounts of one stage, each account in one group at most.
    std::vector<std::vector<acct*>> groups;
    std::set<acct*> grouped;
    for (int c = 0; c < shape.cycles; ++c) {
        std::vector<acct*>& row = stages[std::uniform_int_distribution<size_t>(0, stages.size() - 1)(rng)];
        std::vector<acct*> free;
        for (acct* a : row)
            if (!grouped.count(a))
                free.push_back(a);
        if (free.size() < 2)
            continue;
        std::shuffle(free.begin(), free.end(), rng);
        free.resize(std::min<size_t>(free.size(), unit(rng) < 0.5 ? 2 : 3));
        grouped.insert(free.begin(), free.end());
        groups.push_back(free);
    }

    // share[i][j]: the part of j's cost that j passes to i.
    std::vector<std::vector<double>> share(n, std::vector<double>(n, 0.0));
    std::vector<std::vector<bool>> edge(n, std::vector<bool>(n, false));
    for (size_t j = 0; j < n; ++j) {
        std::vector<size_t> targets;
        for (size_t i = 0; i < n; ++i)
            if (stageOf[i] > stageOf[j] && unit(rng) < shape.edgeChance)
                targets.push_back(i);
        const double passed = unit(rng) < shape.keepChance ? 0.5 : 1.0;
        std::vector<double> weights;
        double total = 0.0;
        for (size_t t = 0; t < targets.size(); ++t) {
            weights.push_back(unit(rng) < shape.zeroChance ? 0.0 : amount(rng));
            total += weights.back();
        }
        for (size_t t = 0; t < targets.size(); ++t) {
            share[targets[t]][j] = total == 0.0 ? 0.0 : passed * weights[t] / total;
            edge[targets[t]][j] = true;
        }
    }
    for (const auto& group : groups)
        for (size_t k = 0; k < group.size(); ++k) {
            const size_t j = position(group[k]);
            // What stays in the cycle; the rest of j's shares shrinks to make room.
            const double cyclic = 0.1 + 0.5 * unit(rng);
            for (size_t i = 0; i < n; ++i)
                share[i][j] *= 1.0 - cyclic;
            std::vector<size_t> partners{position(group[(k + 1) % group.size()])};
            for (acct* other : group)
                if (other != group[k] && position(other) != partners[0] && unit(rng) < 0.5)
                    partners.push_back(position(other));
            for (size_t i : partners) {
                share[i][j] = cyclic / static_cast<double>(partners.size());
                edge[i][j] = true;
            }
        }

    // Entered cost, then the costs: x = entered + share x.
    std::vector<double> entered(n, 0.0);
    for (size_t i = 0; i < n; ++i)
        if (stageOf[i] == 0 || unit(rng) < shape.enterChance)
            entered[i] = amount(rng);
    std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            a[i][j] = (i == j ? 1.0 : 0.0) - share[i][j];
    std::vector<double> cost;
    SolveDense(a, entered, cost);
    for (size_t i = 0; i < n; ++i) {
        all[i]->set_cost(cost[i]);
        if (entered[i] != 0.0)
            b.Entered(all[i], entered[i]);
    }
    for (size_t j = 0; j < n; ++j)
        for (size_t i = 0; i < n; ++i)
            if (edge[i][j])
                b.Assign(all[j], all[i], share[i][j] * cost[j]);
    // Closed first, as the loader sets the unassigned amounts before it registers the cycles.
    b.Close();
    for (const auto& group : groups)
        m.cycles().add_cycle(zeltMSCV2::acct_set(group.begin(), group.end()));
    return stageMembers;
}

} // namespace orvik::test

#endif // ORVIK_ENGINE_FACT_TESTS_REDUCE_FIXTURE_H
