// Builds fact-engine models in code for unit tests: stages below the modules, plain dimensions
// with their members, accounts, entered-cost and assignment edges, cycles with their factors and
// attribute values, the way the database loader fills a model (no database).
#ifndef ORVIK_TESTING_FACT_MODEL_BUILDER_H
#define ORVIK_TESTING_FACT_MODEL_BUILDER_H

#include "engine/fact/model/model.h"

#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace orvik::test {

class FactModelBuilder {
public:
    using model = zeltMSCV2::model;
    using acct = zeltMSCV2::acct;
    using smem = zeltMSCV2::smem;
    using dmem = zeltMSCV2::dmem;
    using dim = zeltMSCV2::dim;

    // One contribution factor of a cycle: cost entering at `entry` reaching `exit`.
    struct Factor {
        acct* entry;
        acct* exit;
        double factor;
    };

    explicit FactModelBuilder(model& m) : m_model(m) {}
    model& get_model() { return m_model; }

    // A stage below the module, or below another stage; the name doubles as reference text.
    smem* Stage(const std::wstring& name, long id, model::EModuleIndex module = model::eResource);
    smem* Stage(const std::wstring& name, long id, smem* parent);
    // A plain dimension, inserted into the modules' dimension lists in the order given.
    dim* Dimension(const std::wstring& name, long id, std::initializer_list<model::EModuleIndex> modules = {});
    // A member below the parent (the dimension's root when none).
    dmem* Member(dim* d, const std::wstring& text, long id, dmem* parent = nullptr);

    // An account with the model's percentage driver, at the stage (the Resource module when none),
    // with its cost; the members are set into its intersection.
    acct* Account(long id, double cost, smem* stage = nullptr, std::initializer_list<dmem*> members = {},
                  const std::wstring& name = L"");
    // The account of that id made by this builder.
    acct* operator[](long id) const { return m_accts.at(id); }

    // An entered-cost edge from ALPHA; ALPHA's cost grows by the amount, as on loading.
    zeltMSCV2::ce_e* Entered(acct* a, double amount);
    zeltMSCV2::asgn* Assign(acct* src, acct* dst, double amount);
    // Registers the accounts as a cycle and stores its factors with their reverse factors.
    void Cycle(std::initializer_list<acct*> accts, std::initializer_list<Factor> factors = {});

    zeltMSCV2::attr* Attribute(long id, const std::wstring& name);
    zeltMSCV2::attr_assoc* Value(acct* a, zeltMSCV2::attr* at, double value);

    // Closes the model as the loader does: every account on a path from ALPHA to OMEGA.
    void Close() { m_model.linkOrphanedAccts(); }

private:
    model& m_model;
    std::map<long, acct*> m_accts;
};

// The shape of a random staged model.
struct RandomModelShape {
    int stages = 3;            // one stage per module from Resource on
    int maxPerStage = 4;       // 1 to this many accounts per stage
    double edgeChance = 0.4;   // an edge from an account to each account of a later stage
    double zeroChance = 0.15;  // an edge carries 0
    double orphanChance = 0.1; // an account of a later stage gets cost of its own and no in-edge
    double keepChance = 0.2;   // an account keeps part of its cost (it becomes unassigned)
};

// Fills the model with a random acyclic staged model: first-stage accounts get entered cost,
// every account's cost is its in-flow (orphans excepted), and an account's out-edges share its
// cost or part of it. Returns the accounts in creation order; the model is not closed.
std::vector<zeltMSCV2::acct*> RandomStagedModel(FactModelBuilder& b, std::mt19937& rng,
                                                const RandomModelShape& shape = {});

} // namespace orvik::test

#endif // ORVIK_TESTING_FACT_MODEL_BUILDER_H
