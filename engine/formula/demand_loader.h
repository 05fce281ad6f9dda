// CDemandLoader: what the equation adaptor asks a loader to read when a formula needs what the
// model holds only on demand: names and references of the accounts of a module, of the external
// units and of the members of a dimension, and the association values of an attribute. Each
// read fills the model and does nothing when the model holds it already. CLoader
// (engine/io/loader.h) serves it, so that the formula layer needs nothing of model loading.
#ifndef ORVIK_ENGINE_FORMULA_DEMAND_LOADER_H
#define ORVIK_ENGINE_FORMULA_DEMAND_LOADER_H

#include "engine/foundation/model_types.h"

class CDemandLoader {
public:
    virtual void GetAccountNames(EModule) = 0;
    virtual void GetAccountRefs(EModule) = 0;
    virtual void GetExtUnitNames() = 0;
    virtual void GetExtUnitRefs() = 0;
    virtual void GetDimMemberNames(long) = 0;
    virtual void GetDimMemberRefs(long) = 0;
    virtual void GetAttriAssoc(long) const = 0;

protected:
    CDemandLoader() = default;
    CDemandLoader(const CDemandLoader&) = default;
    CDemandLoader& operator=(const CDemandLoader&) = default;
    ~CDemandLoader() = default;
};

#endif // ORVIK_ENGINE_FORMULA_DEMAND_LOADER_H
