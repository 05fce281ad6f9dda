// Builds cost models in code for unit tests: items, drivers, flows and cycles go straight into
// the model's maps (no database), flows pointed at their map keys.
#ifndef ORVIK_TESTING_MODEL_BUILDER_H
#define ORVIK_TESTING_MODEL_BUILDER_H

#include "engine/model/model.h"

#include <initializer_list>

namespace orvik::test {

class ModelBuilder {
public:
    explicit ModelBuilder(CModel& model) : m_model(model) {}

    // An account of the module, bound to the driver (0: none).
    CAccount& Account(long id, EModule module = eModuleResource, long driver = 0);
    CExternalUnit& Unit(long id, double unitCost = 0.0);
    CCenter& Center(long id, long parent = 0, EModule module = eModuleResource);
    // A driver of the kind with the allow flags the kind implies, sequence 1, no overrides.
    CDriver& Driver(long id, EDriverType type);
    CAssignment& Assignment(long source, long destination, FixVarValue userQuantity = {},
                            FixVarValue cost = {});
    CIBOC& IBOC(long source, long destination, FixVarValue userQuantity = {},
                FixVarValue cost = {});
    CXBOC& XBOC(long source, long destination, FixVarValue userQuantity = {},
                FixVarValue cost = {});
    CycleSet& Cycle(long handle, std::initializer_list<long> items);
    CDimMember& Member(long key, long parent, long dimension = 1);
    // The three destination indexes.
    void BuildIndexes();

private:
    CModel& m_model;
};

} // namespace orvik::test

#endif // ORVIK_TESTING_MODEL_BUILDER_H
