/*
 * Builds fact-engine model objects directly in memory, each constructed through new with the model
 * as placement argument. The builder keeps its accounts by id for operator[]. RandomStagedModel
 * drives the builder to make an acyclic staged model whose account costs equal their in-flow. It
 * draws every choice from the caller's generator, so the same seed repeats the model.
 */
#include "testing/fact_model_builder.h"

#include <set>

namespace orvik::test {

using zeltMSCV2::acct;
using zeltMSCV2::acct_set;
using zeltMSCV2::AcctPair;
using zeltMSCV2::asgn;
using zeltMSCV2::attr;
using zeltMSCV2::attr_assoc;
using zeltMSCV2::ce_e;
using zeltMSCV2::cycle;
using zeltMSCV2::dim;
using zeltMSCV2::dmem;
using zeltMSCV2::model;
using zeltMSCV2::smem;

smem* FactModelBuilder::Stage(const std::wstring& name, long id, model::EModuleIndex module)
{
    // Resolves the module to its stage member and builds the stage below it.
    return Stage(name, id, m_model.module(module));
}

smem* FactModelBuilder::Stage(const std::wstring& name, long id, smem* parent)
{
    return new (m_model) smem(m_model.stage_dim(), parent, name, name, id);
}

dim* FactModelBuilder::Dimension(const std::wstring& name, long id,
                                 std::initializer_list<model::EModuleIndex> modules)
{
    dim* d = new (m_model) dim(m_model, name, id, false);
    for (model::EModuleIndex module : modules)
        m_model.module(module)->insert(d);
    return d;
}

dmem* FactModelBuilder::Member(dim* d, const std::wstring& text, long id, dmem* parent)
{
    // A member's level is one more than that of the member it hangs below.
    dmem* above = parent ? parent : d->root();
    return new (m_model) dmem(d, above, text, L"", id, static_cast<short>(above->level() + 1));
}

acct* FactModelBuilder::Account(long id, double cost, smem* stage, std::initializer_list<dmem*> members,
                                const std::wstring& name)
{
    smem* at = stage ? stage : m_model.module(model::eResource);
    // The account uses the model's driver number 2 and sits at the chosen stage. A repeated id
    // replaces the earlier entry in the id map.
    acct* a = new (m_model) acct(at, name, id, m_model.find_driver(2));
    a->set_cost(cost);
    for (dmem* m : members)
        a->set_dmem(m);
    m_accts[id] = a;
    return a;
}

ce_e* FactModelBuilder::Entered(acct* a, double amount)
{
    // ALPHA's cost is raised before the edge is made, so it keeps pace with the entered amounts.
    m_model.alpha()->set_cost(m_model.alpha()->cost() + amount);
    return new (m_model) ce_e(m_model.alpha(), a, amount);
}

asgn* FactModelBuilder::Assign(acct* src, acct* dst, double amount)
{
    return new (m_model) asgn(src, dst, amount);
}

void FactModelBuilder::Cycle(std::initializer_list<acct*> accts, std::initializer_list<Factor> factors)
{
    cycle& cycles = m_model.cycles();
    cycles.add_cycle(acct_set(accts.begin(), accts.end()));
    for (const Factor& f : factors) {
        const AcctPair pair(f.entry, f.exit);
        // Each factor is stored under its (entry, exit) pair, and the reverse table takes
        // cycle::dst_pct of the same factor.
        cycles.contrib_pct()[pair] = f.factor;
        cycles.contrib_rev_pct()[pair] = cycle::dst_pct(pair, f.factor);
    }
}

attr* FactModelBuilder::Attribute(long id, const std::wstring& name)
{
    return new (m_model) attr(m_model, id, name);
}

attr_assoc* FactModelBuilder::Value(acct* a, attr* at, double value)
{
    return new (m_model) attr_assoc(a, at, value);
}

std::vector<acct*> RandomStagedModel(FactModelBuilder& b, std::mt19937& rng, const RandomModelShape& shape)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> amount(1, 100);
    std::uniform_int_distribution<int> width(1, shape.maxPerStage);
    std::vector<std::vector<acct*>> stages;
    std::vector<acct*> all;
    std::set<acct*> orphans;
    long id = 1;
    for (int s = 0; s < shape.stages; ++s) {
        // Stages cycle through four modules from Resource on, so stage 5 falls into the same
        // module as stage 1.
        const auto module = static_cast<model::EModuleIndex>(model::eResource + s % 4);
        smem* stage = b.Stage(L"Stage" + std::to_wstring(s), 1000 + s, module);
        std::vector<acct*>& row = stages.emplace_back();
        for (int n = width(rng); n > 0; --n) {
            acct* a = b.Account(id++, 0.0, stage);
            // First-stage accounts are the only ones fed from ALPHA. Their own cost is set to the
            // entered amount because Account started them at 0.
            if (s == 0) {
                const double cost = amount(rng);
                b.Entered(a, cost);
                a->set_cost(cost);
            } else if (unit(rng) < shape.orphanChance) {
                a->set_cost(amount(rng));
                orphans.insert(a);
            }
            row.push_back(a);
            all.push_back(a);
        }
    }
    // Sources in stage order: an account's cost is complete before it passes cost on.
    for (size_t s = 0; s < stages.size(); ++s)
        for (acct* src : stages[s]) {
            std::vector<acct*> targets;
            // Targets can lie in any later stage, not just the next, and never in an earlier one,
            // which keeps the graph acyclic.
            for (size_t t = s + 1; t < stages.size(); ++t)
                for (acct* dst : stages[t])
                    if (!orphans.count(dst) && unit(rng) < shape.edgeChance)
                        targets.push_back(dst);
            if (targets.empty())
                continue;
            // A share of 0.5 leaves half the source's cost on it, unassigned.
            const double share = unit(rng) < shape.keepChance ? 0.5 : 1.0;
            std::vector<double> weights;
            double total = 0.0;
            for (size_t i = 0; i < targets.size(); ++i) {
                weights.push_back(unit(rng) < shape.zeroChance ? 0.0 : amount(rng));
                total += weights.back();
            }
            for (size_t i = 0; i < targets.size(); ++i) {
                // The cost splits by weight: cost 60, share 1 and weights 10 and 20 give flows of
                // 20 and 40. If every weight is 0, every edge carries 0.
                const double flow = total == 0.0 ? 0.0 : src->cost() * share * weights[i] / total;
                b.Assign(src, targets[i], flow);
                // Adding the flow to the target keeps each non-orphan's cost equal to its in-flow.
                targets[i]->set_cost(targets[i]->cost() + flow);
            }
        }
    return all;
}

} // namespace orvik::test
