// A small staged model, computed by hand, that the fact-model tests share:
//
//   ALPHA -100-> r1 -60-> a1 <=70/10=> a2 -20-> c1 ---> OMEGA
//   ALPHA  -50-> r2       (cycle)      a2 -40-> c2 ---> OMEGA
//   r1 -40-> c1,  r2 -50-> c1,  r2 -0-> c2,  ALPHA -0-> OMEGA
//
// Stages "Res", "Act" and "Obj" below Resource, Activity and CostObject; a1 and a2 form a
// registered cycle entered at a1 and left at a2 with the factor 7/6 (a2's cost of 70 per 60
// entering a1). Costs: r1 100, r2 50, a1 70, a2 70, c1 110, c2 40; ALPHA and OMEGA 150 once
// closed.
#ifndef ORVIK_ENGINE_FACT_TESTS_FACT_MODEL_FIXTURE_H
#define ORVIK_ENGINE_FACT_TESTS_FACT_MODEL_FIXTURE_H

#include "engine/fact/model/model.h"
#include "testing/fact_model_builder.h"

#include <memory>

namespace orvik::test {

// An empty model (module_dim_max n + 2) with a builder on it.
struct FreshModel {
    explicit FreshModel(unsigned long n = 2) : m(true, n, L"Fresh") {}
    zeltMSCV2::model m;
    FactModelBuilder b{m};
};

struct StagedModel {
    std::unique_ptr<zeltMSCV2::model> m = std::make_unique<zeltMSCV2::model>(true, 2, L"Staged");
    FactModelBuilder b{*m};
    zeltMSCV2::acct *r1, *r2, *a1, *a2, *c1, *c2;
    zeltMSCV2::ce *a1a2, *a2a1, *a2c1, *r2c2;

    // closed: linked as the loader leaves it (c1 and c2 get their edges to OMEGA).
    explicit StagedModel(bool closed = true)
    {
        using zeltMSCV2::model;
        auto* res = b.Stage(L"Res", 101, model::eResource);
        auto* act = b.Stage(L"Act", 102, model::eActivity);
        auto* obj = b.Stage(L"Obj", 103, model::eCostObject);
        r1 = b.Account(1, 100, res, {}, L"r1");
        r2 = b.Account(2, 50, res, {}, L"r2");
        a1 = b.Account(3, 70, act, {}, L"a1");
        a2 = b.Account(4, 70, act, {}, L"a2");
        c1 = b.Account(5, 110, obj, {}, L"c1");
        c2 = b.Account(6, 40, obj, {}, L"c2");
        b.Entered(r1, 100);
        b.Entered(r2, 50);
        b.Assign(r1, a1, 60);
        b.Assign(r1, c1, 40);
        b.Assign(r2, c1, 50);
        r2c2 = b.Assign(r2, c2, 0);
        a1a2 = b.Assign(a1, a2, 70);
        a2a1 = b.Assign(a2, a1, 10);
        a2c1 = b.Assign(a2, c1, 20);
        b.Assign(a2, c2, 40);
        b.Cycle({a1, a2}, {{a1, a2, 7.0 / 6.0}});
        if (closed)
            b.Close();
    }
};

} // namespace orvik::test

#endif // ORVIK_ENGINE_FACT_TESTS_FACT_MODEL_FIXTURE_H
