// CEquationAdaptor: the equation target of one command over its cost model. It answers the
// questions formulas ask (property values of accounts, external units, flows, dimensions,
// members and attributes; attribute and dimension look-ups by reference; the member of an
// item in a dimension; member ancestry) from the CModel, and fetches through the command's
// CDemandLoader (served by CLoader) what the model holds only on demand: names and references of accounts (per module),
// external units and dimension members (per dimension), member references for ischildof and
// the association values of an attribute for hasattribute. A loader failure reaches the
// equation target, which ends the formula with error 2.
//
// It also owns the life of calculated attribute values: the first read of an association value
// of a calculated attribute evaluates the formula for the item (nested on the target's stack,
// marked by the attribute's id so that a formula reading it again is a circular reference),
// stores the result in the model and marks it evaluated; a failed evaluation lists the item in
// the model's failed-attribute record. The saver's pass (GetAttrValue of a position) evaluates
// what is left and files the errors for the operation summary.
//
// The adaptor holds references only; the model and the loader outlive it.
#pragma once

#include <string>

#include "engine/formula/demand_loader.h"
#include "engine/formula/equation_target.h"
#include "engine/model/model.h"

class CEquationAdaptor : public CEquationTarget {
public:
    CEquationAdaptor(CModel& model, CDemandLoader& loader);
    ~CEquationAdaptor() override;

    // ---- the target's questions -----------------------------------------------------------
    COID FindAttribute(const wchar_t* name, bool* isCalculated) override;
    COID FindDim(const wchar_t* name) override;
    // (37, member, -1): the period or scenario member for dimensions 101 and 102 whatever the
    // item; for an account or external unit the module member (dimension 100) or the member at
    // the dimension's index in the item's list; -1 when there is none.
    COID IntersectionMember(COID item, COID dimension) override;
    // Dispatches on the item type: 3, 5, 9, 11, 12, 13, 24, 37 to the item's table, 30 to 32
    // to the attribute value; any other type is error 2. An id the model does not hold gives
    // the null value.
    CItemValue GetValue(const COID& item, const CPropertyContext& context) override;
    // Only for attribute associations (10, item, attribute), after the attribute's values are
    // loaded; false for any other type.
    bool ItemExists(const COID& item) override;
    // Whether the member or one of its ancestors has the reference (member references loaded
    // first). The walk ends at a member that is missing, has id 0 or is its own parent, and
    // after as many steps as the model has members.
    bool IsChildOf(const COID& dimension, const COID& member, const wchar_t* reference) override;
    // The property's API name in the model's catalogue (the target's constructor cannot reach
    // it, so formula property names stay the property table's).
    std::wstring GetPropertyName(EProperty property, EProperty kind) override;
    // The attribute with that reference: its id, type and whether it has a formula.
    virtual bool IsValidAttribute(const wchar_t* name, long* id, EAttributeType* type,
                                  bool* isCalculated);

    // ---- items by object id (the id must be in the model; std::out_of_range otherwise) -------
    CAccount& GetAccount(const COID& item);
    const CAccount& GetAccount(const COID& item) const;
    CExternalUnit& GetExternalUnit(const COID& item);
    const CExternalUnit& GetExternalUnit(const COID& item) const;
    const CAttribute& GetAttribute(const COID& item) const;
    const CDriver& GetDriver(const COID& item) const;
    const CDimMember& GetDimMember(const COID& item) const;
    const CDimension& GetDimension(const COID& item) const;
    const CAssignment& GetAssignment(const COID& flow) const;
    const CIBOC& GetIBOC(const COID& flow) const;
    const CXBOC& GetXBOC(const COID& flow) const;
    // Flows of item type 5, 11 or 12; null for any other type or a key the map lacks.
    const CAllocation* GetAllocation(const COID& flow) const;

    // ---- property values by kind of item --------------------------------------------------
    CItemValue GetValue(const CAccount& account, const CPropertyContext& context);
    CItemValue GetValue(const CExternalUnit& unit, const CPropertyContext& context);
    CItemValue GetValue(const CAssignment& flow, const CPropertyContext& context);
    CItemValue GetValue(const CIBOC& flow, const CPropertyContext& context);
    CItemValue GetValue(const CXBOC& flow, const CPropertyContext& context);
    CItemValue GetValue(const CDimMember& member, const CPropertyContext& context);
    CItemValue GetValue(const CDimension& dimension, const CPropertyContext& context);
    CItemValue GetValue(const CAttribute& attribute, const CPropertyContext& context);

    // ---- attribute values -----------------------------------------------------------------
    // The value, for the item, of the attribute whose id the context carries: the stored
    // value, the attribute's default, or the formula's result (stored when the association
    // exists and is calculated but not yet evaluated).
    CItemValue GetAttrValue(EItemType type, long itemId, const CPropertyContext& context);
    // The saver's pass over one association value: a calculated value not yet evaluated is
    // evaluated and stored; a null result becomes the missing-data error; errors 5 and 7 are
    // posted at once, others collected once per (attribute, item, code).
    void GetAttrValue(AttrAssocMap::iterator position);

private:
    CItemValue FlowValue(const CAllocation& flow, const CPropertyContext& context);
    // The formula of the attribute evaluated for the item; an error lists the item in the
    // failed-attribute record.
    CItemValue EvaluateAttribute(EItemType type, long itemId, const CAttribute& attribute);
    // A stored association value as the attribute's default type reads it.
    CItemValue StoredValue(const CAttribute& attribute, CAttrValue& value) const;
    static CItemValue DefaultValue(const CAttribute& attribute);
    static void StoreResult(const CAttribute& attribute, CAttrValue& value, const CItemValue& result);
    // The name of the model's driver with the id; null when there is none.
    CItemValue DriverName(long driverId) const;

    CModel& m_model;
    CDemandLoader& m_loader;
};
