// CApplyAttributesAlgorithm: copies the attribute values that accounts and external units
// inherit from their dimension members. For every dimension whose members carry attribute
// values and every attribute they carry, an item looks the value up at its member in that
// dimension, then at the member's parent, grandparent, ..., up to the root. An inherited value
// of a bool, text or double attribute becomes a system value of the item (a value a user
// entered stays); an inherited member-typed value (the attribute's id naming a dimension) makes
// that member the item's member in that dimension and marks it assigned by the system (a member
// a user assigned stays).
//
// It runs as the attribute-application command (loading what it needs and saving the values
// and members) and inside the calculation before generated assignments (over a loader that
// reads nothing and a saver that saves nothing).
#ifndef ORVIK_ENGINE_ALGO_APPLY_ATTRIBUTES_H
#define ORVIK_ENGINE_ALGO_APPLY_ATTRIBUTES_H

#include "engine/algo/algorithm.h"
#include "engine/model/model.h"

class CApplyAttributesAlgorithm : public CAlgorithm {
public:
    // Commands and the calculation pass message number 3130.
    CApplyAttributesAlgorithm(CModel& model, CLoader& loader, CSaver& saver,
                              CEquationAdaptor& adaptor, const long messageId);

    // Apply every attribute of every attributed dimension to the item.
    void VisitAccount(CAccount& account) override;
    void VisitExternalUnit(CExternalUnit& unit) override;

    void OnInitialize() override;
    void OnLoadData() override;
    void OnCalculate() override;
    void OnSaveData() override;

    // Applies the value of the attribute that the item inherits through its member in the
    // dimension. A member-typed value whose dimension has an index outside 0 to 127 throws
    // std::out_of_range("bitset").
    void ApplyAttribute(long attribute, long dimension, CAccount& account);
    void ApplyAttribute(long attribute, long dimension, CExternalUnit& unit);

private:
    template <class Item>
    void ApplyAll(Item& item);
    template <class Item>
    void Apply(long attribute, long dimension, Item& item);
    // The value stored at the member or, climbing, at its nearest ancestor; null when none
    // has one.
    const CAttrValue* InheritedValue(long member, long attribute) const;
};

#endif // ORVIK_ENGINE_ALGO_APPLY_ATTRIBUTES_H
