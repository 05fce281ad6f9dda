// Evaluation scopes: the item a formula is evaluated for while the evaluator walks its tree.
// A scope answers what an identifier means for its kind of item (a property, an attribute
// value, a dimension-qualified value, the account at the other end of a flow, or plain text)
// and the model questions of hasattribute and ischildof. Values come from the equation
// target; a scope holds no model data.
//
// A scope over an item id of -1 validates: no model value is read and every property or
// stored attribute gives the empty value of its type.
//
// Resolutions are kept in the tree nodes (BRIXAST::cachedOid), so a prepared tree looks each
// name up once: a property as (38, property id, -1), an attribute as (its value type, its id,
// 1 when calculated else 0), a dimension as the target's FindDim gives it, a flow's qualifier
// Source or Destination as (-2 or -3, -1, -1). A name the property table lacks is remembered
// as such (BRIXAST::learnt) until the table's names change; a name that is no attribute is
// asked of the target on every evaluation. A name that is neither gives a text value that
// borrows the node's text.
#pragma once

#include <string>

#include "engine/foundation/eqn_error_codes.h"
#include "engine/foundation/item_types.h"
#include "engine/foundation/item_value.h"
#include "engine/formula/brix_ast.h"
#include "engine/formula/eqn_property.h"

class EvalAST;
class CEquationTarget;

// The cache type of a node resolved as a property.
inline constexpr EItemType kResolvedProperty = EItemType(38);
// The cache types of a flow's qualifiers Source and Destination (no item has them).
inline constexpr EItemType kResolvedSource = EItemType(-2);
inline constexpr EItemType kResolvedDestination = EItemType(-3);

// How an account scope sees its account: at the start of the flow or at its end (the end is
// also the view of a calculated attribute of the account itself).
enum ESrcDst : int32_t {
    eSrc = 0,
    eDst = 1,
};

class ContextItem {
public:
    ContextItem(EvalAST& eval, const COID& item, const ContextItem* prev)
        : evaluator(eval), oid(item), previous(prev)
    {
    }
    virtual ~ContextItem();
    ContextItem(const ContextItem&) = delete;
    ContextItem& operator=(const ContextItem&) = delete;

    virtual EItemType getItemType() const = 0;
    virtual bool isTypeOf(EItemType type) const { return type == getItemType(); }
    virtual EItemPropFlag getPropFlag() const = 0;
    // Whether the item has an association with the named attribute; false for no name.
    virtual bool hasAttribute(const wchar_t* name) const;
    // Whether the item lies under the member with that reference; false for no name.
    virtual bool isChildOf(const wchar_t* name) const;
    // The value of a compound identifier from part onward; this scope accepts no qualifier.
    virtual CItemValue getCompoundValue(const EqnNode& node, const EqnNode& part) const;
    // True when out was produced (a value or an error); false when the part names no property.
    virtual bool getPropertyValue(CItemValue& out, const EqnNode& part, const PropDef* def) const;
    // True when out was produced; false when the part names no attribute.
    virtual bool getAttributeValue(CItemValue& out, const EqnNode& part) const;

    void init(const COID& item) { oid = item; }
    const COID& getOid() const { return oid; }
    bool evaluating() const { return oid.id != -1; }
    bool validating() const { return !evaluating(); }
    const ContextItem* previousContext() const { return previous; }
    const ContextItem& firstContext() const;
    EEvalType initialEvalType() const;
    // True when v is an error that ends the evaluation at once (a driver rule on a real item
    // meeting an error of low precedence).
    bool shortCircuitOnError(const CItemValue& v) const { return v.isError() && endsEvaluation(v); }
    EDataType getAttributeDefinedType(const std::wstring& name) const;
    static EDataType getAttributeDefinedType(const COID& attribute);

    // The value of a SIMPLE_IDENT or COMPOUND_IDENT tree.
    CItemValue getValue(const EqnNode& node) const;
    // The value of the identifier node from part onward.
    CItemValue getValue(const EqnNode& node, const EqnNode& part) const;
    // The value of part, the last part of the identifier node.
    CItemValue getSimpleValue(const EqnNode& node, const EqnNode& part) const;
    // The property the part names, or null.
    const PropDef* getPropDef(const EqnNode& part) const;

protected:
    // Whether the error v ends the evaluation at once.
    bool endsEvaluation(const CItemValue& v) const;
    CEquationTarget& target() const;
    CItemValue error(EEqnError code, const EqnNode& node, const EqnNode& position,
                     const std::wstring& p1 = std::wstring()) const;
    // Whether the account (an id of -1 while validating) has a value of the named attribute.
    bool accountHasAttribute(long account, const wchar_t* name) const;
    // The dimension a qualifier part names, resolved once through the target's FindDim.
    const COID& resolveDim(const EqnNode& part) const;

    EvalAST& evaluator;
    COID oid;
    const ContextItem* previous;
};

// An account or an external unit.
class ContextAcct final : public ContextItem {
public:
    ContextAcct(EvalAST& eval, const COID& item, const ContextItem* prev, const ESrcDst view)
        : ContextItem(eval, item, prev), srcDst(view)
    {
    }

    EItemType getItemType() const override { return oid.type; }
    bool isTypeOf(EItemType type) const override;
    EItemPropFlag getPropFlag() const override;
    bool hasAttribute(const wchar_t* name) const override;
    CItemValue getCompoundValue(const EqnNode& node, const EqnNode& part) const override;
    bool getPropertyValue(CItemValue& out, const EqnNode& part, const PropDef* def) const override;
    bool getAttributeValue(CItemValue& out, const EqnNode& part) const override;

    void init(const COID& item, const ESrcDst view)
    {
        oid = item;
        srcDst = view;
    }
    bool isSrc() const { return srcDst == eSrc; }
    bool isDst() const { return srcDst == eDst; }

private:
    ESrcDst srcDst;
};

// A flow: (5, 11 or 12, source id, destination id).
class ContextAsgn final : public ContextItem {
public:
    ContextAsgn(EvalAST& eval, const COID& item, const ContextItem* prev) : ContextItem(eval, item, prev) {}

    EItemType getItemType() const override { return oid.type; }
    bool isTypeOf(EItemType type) const override;
    EItemPropFlag getPropFlag() const override { return eItemPropAsgn; }
    bool hasAttribute(const wchar_t* name) const override;
    CItemValue getCompoundValue(const EqnNode& node, const EqnNode& part) const override;
    bool getPropertyValue(CItemValue& out, const EqnNode& part, const PropDef* def) const override;
    bool getAttributeValue(CItemValue& out, const EqnNode& part) const override;

private:
    COID destination() const;
};

// A dimension member.
class ContextDmem final : public ContextItem {
public:
    ContextDmem(EvalAST& eval, const COID& member, const COID& dimension, const ContextItem* prev)
        : ContextItem(eval, member, prev), dimOid(dimension)
    {
    }

    EItemType getItemType() const override;
    EItemPropFlag getPropFlag() const override { return eItemPropDmem; }
    bool isChildOf(const wchar_t* name) const override;

private:
    COID dimOid;
};
