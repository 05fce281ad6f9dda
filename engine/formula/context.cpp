/*
 * Resolves the identifiers of a formula tree against the item being evaluated. Each scope turns a
 * SIMPLE_IDENT or COMPOUND_IDENT into a value by trying a property, then an attribute, and finally
 * taking the name as text. Qualifiers open nested scopes on the stack, each linked to its outer
 * scope through previous: an account's dimension opens a member scope, and a flow's Source or
 * Destination opens an account scope. Function parts go back to the evaluator in the current
 * scope. Lookups write their result into the node's cachedOid, so the first evaluation of a tree
 * decides how later evaluations branch.
 */
#include "engine/formula/context.h"

#include "engine/formula/brix_ast.h"
#include "engine/formula/brix_expr_token_types.h"
#include "engine/formula/equation_target.h"
#include "engine/formula/eval_ast.h"
#include "engine/foundation/eqn_error.h"
#include "engine/foundation/model_types.h"
#include "engine/foundation/string_util.h"

namespace {

using Tokens = BrixExprTokenTypes;

bool IsIdentifierPart(int type)
{
    return type == Tokens::QUOTED_IDENTIFIER || type == Tokens::UNQUOTED_IDENTIFIER;
}

// The account measures that a calculated driver quantity may not read of its source: they
// derive from the quantities being calculated.
bool IsDerivedSourceQuantity(EProperty id)
{
    switch (static_cast<int32_t>(id)) {
    case ePropTotalDriverQuantity:
    case ePropTDQBasic:
    case ePropTDQCalculated:
    case ePropOutputQuantity:
    case ePropDrivenQuantity:
    case ePropAssignedIdleQuantity:
        return true;
    default: return false;
    }
}

// Only these three attribute types carry a value a formula can read; any other type found under
// the name makes getAttributeValue answer false.
bool IsAttributeValueType(EItemType type)
{
    return type == EItemType(eAttrBoolean) || type == EItemType(eAttrText) ||
           type == EItemType(eAttrDouble);
}

} // namespace

// ------------------------------------------------------------------------------------------
// ContextItem

ContextItem::~ContextItem() = default;

CEquationTarget& ContextItem::target() const { return evaluator.getTarget(); }

const ContextItem& ContextItem::firstContext() const
{
    // Follows previous links out to the scope that has none, the item the evaluation started on.
    const ContextItem* scope = this;
    while (scope->previous)
        scope = scope->previous;
    return *scope;
}

EEvalType ContextItem::initialEvalType() const { return target().initialEvalType(); }

bool ContextItem::endsEvaluation(const CItemValue& v) const
{
    return evaluator.shortCircuitError(oid, v.getEqnError());
}

EDataType ContextItem::getAttributeDefinedType(const std::wstring& name) const
{
    return getAttributeDefinedType(target().FindAttribute(name.c_str(), nullptr));
}

EDataType ContextItem::getAttributeDefinedType(const COID& attribute)
{
    switch (static_cast<int32_t>(attribute.type)) {
    case eAttrDouble: return eDtDouble;
    case eAttrText: return eDtWString;
    case eAttrBoolean: return eDtBoolean;
    default: return eDtEmpty;
    }
}

CItemValue ContextItem::error(EEqnError code, const EqnNode& node, const EqnNode& position,
                              const std::wstring& p1) const
{
    return evaluator.createError(*this, code, node, position, p1);
}

bool ContextItem::hasAttribute(const wchar_t*) const { return false; }
bool ContextItem::isChildOf(const wchar_t*) const { return false; }

CItemValue ContextItem::getCompoundValue(const EqnNode& node, const EqnNode&) const
{
    // The base scope accepts no qualifier, so the error points at the first part, e.g. at Region
    // in Region.X.
    return error(eErrIdentifierCompound, node, node.firstChild());
}

CItemValue ContextItem::getValue(const EqnNode& node) const
{
    switch (node.type()) {
    case Tokens::SIMPLE_IDENT: return getSimpleValue(node, node.firstChild());
    case Tokens::COMPOUND_IDENT: return getCompoundValue(node, node.firstChild());
    default:
        return CItemValue(eErrInternal,
                          L"Node type not SIMPLE_IDENT or COMPOUND_IDENT in ContextItem.getValueType()");
    }
}

CItemValue ContextItem::getValue(const EqnNode& node, const EqnNode& part) const
{
    // Another part after this one means a qualifier is still to be resolved; only the last part is
    // read as a value.
    if (part.nextSibling())
        return getCompoundValue(node, part);
    return getSimpleValue(node, part);
}

CItemValue ContextItem::getSimpleValue(const EqnNode& node, const EqnNode& part) const
{
    // A function part is evaluated by the evaluator with this scope as its item.
    if (part.type() == Tokens::FNC)
        return evaluator.evaluate(*this, part);
    // Every later path returns `value`, which is thus made in the caller's place.
    CItemValue value;
    // Property before attribute: a name that is both reads as a property, and a property error
    // returned with true stops the attribute lookup.
    if (getPropertyValue(value, part, nullptr) || getAttributeValue(value, part))
        return value;
    // Only a later part of a compound name is an error when unresolved, e.g. X in Region.X; a bare
    // X, or a first part, becomes text.
    if (node.type() == Tokens::COMPOUND_IDENT && part != node.firstChild())
        value = error(eErrInvalidProperty, part, part);
    else  // a name that is neither property nor attribute is a text, borrowed from the tree
        value = CItemValue::Borrowed(part.text().c_str());
    return value;
}

const PropDef* ContextItem::getPropDef(const EqnNode& part) const
{
    COID& cache = part->cachedOid;
    // A cached property is fetched from the table by its stored id, without a name lookup.
    if (cache.type == kResolvedProperty)
        return g_EqnProperty.find(EProperty(static_cast<int32_t>(cache.id)));
    // The node was resolved as something other than a property, so no lookup is made.
    if (cache.type != EItemType(-1))
        return nullptr;
    // A name the table lacks is not looked up again until the table's names change.
    std::uint32_t& missingAt = part->learnt.noPropertyAt;
    // Versions are stored offset by one, so a noPropertyAt of 0 never matches at names version 0.
    // Example: a miss at version 4 stores 5; once the names move to 5 the check expects 6 and the
    // name is looked up again.
    const std::uint32_t version = g_EqnProperty.namesVersion() + 1;
    if (missingAt == version)
        return nullptr;
    const PropDef* def = g_EqnProperty.find(part.text());
    if (def)
        cache = COID(kResolvedProperty, def->id, -1);
    else
        missingAt = version;
    return def;
}

bool ContextItem::getPropertyValue(CItemValue& out, const EqnNode& part, const PropDef* def) const
{
    // A caller that already holds the definition, as a flow passing to its destination does, skips
    // the lookup.
    if (!def && !(def = getPropDef(part)))
        return false;
    // A property of another kind of item is an error, yet counts as produced so the name is not
    // tried as an attribute.
    if (!def->isItemProp(getPropFlag())) {
        out = error(eErrInvalidProperty, part, part);
        return true;
    }
    // Validating reads nothing: the empty value of the property's type lets the formula's types be
    // checked.
    if (validating()) {
        out = CItemValue(def->type);
        return true;
    }
    out = target().GetValue(oid, CPropertyContext(def->id));
    // A null from the target is marked as a missing value of this property.
    if (out.isNull())
        out.setMissingProperty(def->id);
    return true;
}

bool ContextItem::getAttributeValue(CItemValue&, const EqnNode&) const { return false; }

bool ContextItem::accountHasAttribute(long account, const wchar_t* name) const
{
    if (!name)
        return false;
    // An unknown attribute gives false even while validating; a known one is accepted for account
    // -1, otherwise the account needs an association item (eItemAttrAssoc, account, attribute).
    const COID attribute = target().FindAttribute(name, nullptr);
    if (attribute.id == -1)
        return false;
    if (account == -1)
        return true;  // validating
    return target().ItemExists(COID(eItemAttrAssoc, account, attribute.id));
}

const COID& ContextItem::resolveDim(const EqnNode& part) const
{
    COID& cache = part->cachedOid;
    if (cache.type == EItemType(-1))
        cache = target().FindDim(part.text().c_str());
    return cache;
}

// ------------------------------------------------------------------------------------------
// ContextAcct

bool ContextAcct::isTypeOf(EItemType type) const
{
    return type == eItemAccount || type == eItemExternalUnit;
}

EItemPropFlag ContextAcct::getPropFlag() const
{
    return getItemType() == eItemExternalUnit ? eItemPropExtUnit : eItemPropAcct;
}

bool ContextAcct::hasAttribute(const wchar_t* name) const
{
    return accountHasAttribute(oid.id, name);
}

CItemValue ContextAcct::getCompoundValue(const EqnNode& node, const EqnNode& part) const
{
    // Here part is a qualifier: a function, or a dimension name that selects the account's member
    // in that dimension.
    const int type = part.type();
    if (type == Tokens::FNC)
        return evaluator.evaluate(*this, part);
    if (!IsIdentifierPart(type))
        return evaluator.internalError(*this, part, L"Unimplemented element type in getCompoundValue()");
    const COID dimension = resolveDim(part);
    if (dimension.id == -1)
        return error(eErrIdentifierDim, part, part, part.text());
    // Validating has no account to intersect, so member id -1 makes the nested scope validate too.
    const COID member = evaluating() ? target().IntersectionMember(oid, dimension)
                                     : COID(eItemDimMember, -1, -1);
    const ContextDmem scope(evaluator, member, dimension, this);
    // The rest of the name is resolved in the member scope, which points back to this account;
    // e.g. Region.X reads X of the account's Region member.
    return scope.getValue(node, part.nextSibling());
}

bool ContextAcct::getPropertyValue(CItemValue& out, const EqnNode& part, const PropDef* def) const
{
    if (!def && !(def = getPropDef(part)))
        return false;
    // Only the source side of a calculated driver quantity is barred from the derived measures.
    if (isSrc() && initialEvalType() == eEvalCalcDriverQty && IsDerivedSourceQuantity(def->id)) {
        out = error(eErrInvalidDerivedSourceProp, part, part);
        return true;
    }
    return ContextItem::getPropertyValue(out, part, def);
}

bool ContextAcct::getAttributeValue(CItemValue& out, const EqnNode& part) const
{
    COID& cache = part->cachedOid;
    const std::wstring& name = part.text();
    // The lookup fills the cache: the attribute's type and id, and in id2 1 for a calculated
    // attribute or 0 for a stored one.
    if (cache.type == EItemType(-1)) {
        bool calculated = false;
        const COID found = target().FindAttribute(name.c_str(), &calculated);
        cache = COID(found.type, found.id, calculated ? 1 : 0);
    }
    // No attribute, or one without a readable value type: the caller goes on to treat the name as
    // text.
    if (cache.id == -1 || !IsAttributeValueType(cache.type))
        return false;
    const long attributeId = cache.id;
    const CPropertyContext context(ePropAttributeId, attributeId);
    // An expression for this name already active, or this attribute already in progress for this
    // account, would recurse; the circular reference error carries the active call stack.
    if (cache.id2 == 1) {
        CEquationTarget& eqn = target();
        if (eqn.activeExprExists(eEvalCalcAttribute, name.c_str()) ||
            eqn.attributeInProgress(attributeId, oid.id)) {
            out = error(eErrCircularReference, part, part, eqn.getActiveCallstack(name));
            return true;
        }
        // The mark keeps attribute and account in progress until the value returns, so a nested
        // reference to it hits the check above.
        const CEquationTarget::AttributeInProgress mark(eqn, attributeId, oid.id);
        out = eqn.GetValue(oid, context);
        return true;
    }
    if (validating()) {
        // A stored attribute while validating gives the empty value of its defined type.
        out = CItemValue(getAttributeDefinedType(cache));
        return true;
    }
    out = target().GetValue(oid, context);
    if (out.isNull())
        out.setMissingAttribute(attributeId);
    return true;
}

// ------------------------------------------------------------------------------------------
// ContextAsgn

bool ContextAsgn::isTypeOf(EItemType type) const
{
    return type == eItemAssignment || type == eItemIBOC || type == eItemXBOC;
}

// The flow's second id is its destination, always seen as an account.
COID ContextAsgn::destination() const { return COID(eItemAccount, oid.id2, -1); }

bool ContextAsgn::hasAttribute(const wchar_t* name) const
{
    return accountHasAttribute(oid.id2, name);
}

// The path of every Source.X and Destination.X of a driver formula: the nested scope's
// operations are compiled into it.
[[gnu::flatten]] CItemValue ContextAsgn::getCompoundValue(const EqnNode& node, const EqnNode& part) const
{
    const std::wstring& text = part.text();
    COID& cache = part->cachedOid;
    // Source and Destination are matched without case; any other name keeps the unset type and is
    // resolved as a dimension below.
    if (cache.type == EItemType(-1)) {
        if (CompareNoCase(text, L"Source") == 0)
            cache.type = kResolvedSource;
        else if (CompareNoCase(text, L"Destination") == 0)
            cache.type = kResolvedDestination;
    }
    if (cache.type == kResolvedSource) {
        // The source of an XBOC flow is an external unit; of the other flow types, an account.
        const EItemType sourceType = getItemType() == eItemXBOC ? eItemExternalUnit : eItemAccount;
        const ContextAcct source(evaluator, COID(sourceType, oid.id, -1), this, eSrc);
        CItemValue value = source.getValue(node, part.nextSibling());
        // A property the source cannot supply is reported as one a driver source may not read.
        if (value.isError() && value.getEqnError() == eErrInvalidProperty)
            value.setError(eErrInvalidDerivedSourceProp, value.getErrorMsg());
        return value;
    }
    // Built before the branches, it serves both Destination.X and a bare dimension qualifier.
    const ContextAcct dest(evaluator, destination(), this, eDst);
    if (cache.type == kResolvedDestination)
        return dest.getValue(node, part.nextSibling());
    // A qualifier that is neither Source, Destination nor a dimension is an error naming it; a
    // dimension is read from the destination account, e.g. Region.X as Destination.Region.X.
    if (resolveDim(part).id == -1)
        return error(eErrIdentifierQualifier, part, part, text);
    if (part.nextSibling())
        return dest.getCompoundValue(node, part);
    return dest.getSimpleValue(node, part);
}

bool ContextAsgn::getPropertyValue(CItemValue& out, const EqnNode& part, const PropDef* def) const
{
    if (!def && !(def = getPropDef(part)))
        return false;
    // Flow properties are read on the flow itself only while calculating driver quantities;
    // otherwise, and for every other property, the destination account answers with the same
    // definition.
    if (def->isItemProp(eItemPropAsgn) && initialEvalType() == eEvalCalcDriverQty)
        return ContextItem::getPropertyValue(out, part, def);
    const ContextAcct dest(evaluator, destination(), this, eDst);
    return dest.getPropertyValue(out, part, def);
}

bool ContextAsgn::getAttributeValue(CItemValue& out, const EqnNode& part) const
{
    const ContextAcct dest(evaluator, destination(), this, eDst);
    return dest.getAttributeValue(out, part);
}

// ------------------------------------------------------------------------------------------
// ContextDmem

EItemType ContextDmem::getItemType() const { return eItemDimMember; }

bool ContextDmem::isChildOf(const wchar_t* name) const
{
    if (!name)
        return false;
    // While validating, any member reference is accepted.
    if (validating())
        return true;
    return target().IsChildOf(dimOid, oid, name);
}
