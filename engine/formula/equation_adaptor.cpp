/*
 * Answers the formula evaluator's questions about the model. It finds attributes and dimensions by
 * reference, resolves typed object ids (COID) to accounts, external units, flows, attributes,
 * dimensions and members, and computes the value of a named property for each kind. Before a name
 * or reference is read, the demand loader is asked to fill it, so these values are read only after
 * loading. Attribute values take their own path: a stored association is read directly, or a
 * calculated one is evaluated through evaluateAttr, written back into the association and marked
 * evaluated, with failures recorded in the model's error collections.
 */
#include "engine/formula/equation_adaptor.h"

#include <string>

#include "engine/foundation/eqn_error.h"
#include "engine/foundation/string_util.h"
#include "engine/foundation/value_conversions.h"

namespace {

CItemValue Number(double x) { return CItemValue(x); }

// Error 2 with its detail message formatted with the item type.
CItemValue InternalError(EItemType type)
{
    // The detail text is the item type's number, so a type with value 12 gives L"12". The six
    // remaining detail arguments are empty.
    const std::wstring text = std::to_wstring(static_cast<int>(type));
    const wchar_t* none = L"";
    CItemValue value;
    value.setError(eErrInternal, text.c_str(), none, none, none, none, none, none);
    return value;
}

// A property that does not apply to the kind of item: error 6 without a message.
CItemValue InvalidProperty() { return CItemValue(eErrInvalidProperty); }

// total, less the entered cost (null as 0), unless total is null.
double LessEntered(const CAccountBase& account, double total)
{
    // A null total is passed through unchanged so that the null propagates. With total 500 and
    // entered 200 the result is 300; with entered null it is 500.
    if (total == kNullMeasure)
        return total;
    return total - DoubleNull2Zero(account.PrimaryCost(eSrcEntered));
}

// Gives a pointer to the mapped value, or nullptr when the id is absent. decltype takes the
// pointer's constness from the map, so a const map yields a const pointer.
template <class Map>
auto Find(Map& map, long id) -> decltype(&map.begin()->second)
{
    const auto found = map.find(id);
    return found == map.end() ? nullptr : &found->second;
}

// The item types under which an attribute's value is asked of an item (the value types).
bool IsAttributeValueType(EItemType type)
{
    // Attribute types cast to item types mark a request for an attribute value; GetValue sends
    // such items to GetAttrValue before its switch.
    return type == EItemType(eAttrBoolean) || type == EItemType(eAttrText) ||
           type == EItemType(eAttrDouble);
}

} // namespace

CEquationAdaptor::CEquationAdaptor(CModel& model, CDemandLoader& loader) : m_model(model), m_loader(loader)
{
}

CEquationAdaptor::~CEquationAdaptor() = default;

// ------------------------------------------------------------------------------------------
// Look-ups by reference

COID CEquationAdaptor::FindAttribute(const wchar_t* name, bool* isCalculated)
{
    // A null name is searched as the empty string. A miss returns a default-constructed COID.
    const auto found = m_model.m_mapAttributeByRef.find(name ? name : L"");
    if (found == m_model.m_mapAttributeByRef.end())
        return COID();
    const CAttribute& attribute = *found->second;
    if (isCalculated)
        *isCalculated = attribute.IsCalculated();
    // The COID is typed by the attribute's value type, which GetValue recognises through
    // IsAttributeValueType.
    return COID(EItemType(attribute.AttrType()), attribute.Id(), -1);
}

COID CEquationAdaptor::FindDim(const wchar_t* name)
{
    const auto found = m_model.m_mapDimensionByRef.find(name ? name : L"");
    // Unlike FindAttribute, a miss still returns a dimension-typed COID, with id -1.
    const long id = found == m_model.m_mapDimensionByRef.end() ? -1 : found->second->Id();
    return COID(eItemDimension, id, -1);
}

bool CEquationAdaptor::IsValidAttribute(const wchar_t* name, long* id, EAttributeType* type,
                                        bool* isCalculated)
{
    const auto found = m_model.m_mapAttributeByRef.find(name ? name : L"");
    if (found == m_model.m_mapAttributeByRef.end())
        return false;
    const CAttribute& attribute = *found->second;
    if (id)
        *id = attribute.Id();
    if (type)
        *type = attribute.AttrType();
    if (isCalculated)
        *isCalculated = attribute.IsCalculated();
    return true;
}

std::wstring CEquationAdaptor::GetPropertyName(EProperty property, EProperty)
{
    // The second property argument is ignored; the name comes from the model's property manager.
    return m_model.m_oPropMngr.Property(property).APIName();
}

// ------------------------------------------------------------------------------------------
// Members and associations

COID CEquationAdaptor::IntersectionMember(COID item, COID dimension)
{
    const COID none(eItemDimMember, -1, -1);
    const CDimension* dim = Find(m_model.m_mapDimensions, dimension.id);
    if (!dim)
        return none;
    // The period and scenario dimensions answer with the model's current member key before the
    // item is even looked at, so they work for any item type.
    if (dim->Id() == kPeriodDimensionId)
        return COID(eItemDimMember, m_model.m_nPeriodMemberKey, -1);
    if (dim->Id() == kScenarioDimensionId)
        return COID(eItemDimMember, m_model.m_nScenarioMemberKey, -1);

    const std::vector<long>* members = nullptr;
    long module = 0;
    // Only accounts and external units have parent members; any other item type gives none.
    if (item.type == eItemAccount) {
        const CAccount* account = Find(m_model.m_mapAccounts, item.id);
        if (!account)
            return none;
        members = &account->ParentIdVector();
        module = account->ModuleId();
    } else if (item.type == eItemExternalUnit) {
        const CExternalUnit* unit = Find(m_model.m_mapExtUnits, item.id);
        if (!unit)
            return none;
        members = &unit->ParentIdVector();
        module = unit->ModuleId();
    } else {
        return none;
    }
    if (dim->Id() == kModuleDimensionId)
        return COID(eItemDimMember, m_model.m_nModuleMemberBaseKey + module, -1);
    // For other dimensions, the dimension's Index picks the item's member from its parent-id
    // vector. Index 2 over {11, 12, 13} gives 13; a negative index or one past the end gives none.
    const int index = dim->Index();
    if (index < 0 || static_cast<size_t>(index) >= members->size())
        return none;
    return COID(eItemDimMember, (*members)[static_cast<size_t>(index)], -1);
}

bool CEquationAdaptor::ItemExists(const COID& item)
{
    // item.id is the item and item.id2 the attribute, in the order CAttrAssocKey uses. The
    // attribute's associations are loaded before the map is searched.
    if (item.type != eItemAttrAssoc)
        return false;
    m_loader.GetAttriAssoc(item.id2);
    return m_model.m_mapAttrValues.count(CAttrAssocKey(item.id, item.id2)) != 0;
}

bool CEquationAdaptor::IsChildOf(const COID& dimension, const COID& member, const wchar_t* reference)
{
    // References are loaded first because the walk compares Refnum. The walk starts at the member
    // itself, so a member matches its own reference.
    m_loader.GetDimMemberRefs(dimension.id);
    const DimMemberMap& members = m_model.m_mapDimMembers;
    long id = member.id;
    // A chain that returns to itself has no root: it is walked once at most.
    for (size_t tested = 0; tested < members.size(); ++tested) {
        const auto found = members.find(id);
        if (found == members.end())
            return false;
        const CDimMember& current = found->second;
        // References are compared without regard to case.
        if (CompareNoCase(current.Refnum(), reference) == 0)
            return true;
        // Id 0 or a member that is its own parent ends the walk as a root without a match.
        if (current.Id() == 0 || current.ParentId() == current.Id())
            return false;
        id = current.ParentId();
    }
    return false;
}

// ------------------------------------------------------------------------------------------
// Items by object id

CAccount& CEquationAdaptor::GetAccount(const COID& item) { return m_model.m_mapAccounts.at(item.id); }

// The GetX accessors use at(), so an unknown id throws std::out_of_range. GetAllocation and
// GetValue return null instead.
const CAccount& CEquationAdaptor::GetAccount(const COID& item) const
{
    return m_model.m_mapAccounts.at(item.id);
}

CExternalUnit& CEquationAdaptor::GetExternalUnit(const COID& item)
{
    return m_model.m_mapExtUnits.at(item.id);
}

const CExternalUnit& CEquationAdaptor::GetExternalUnit(const COID& item) const
{
    return m_model.m_mapExtUnits.at(item.id);
}

const CAttribute& CEquationAdaptor::GetAttribute(const COID& item) const
{
    return m_model.m_mapAttributes.at(item.id);
}

const CDriver& CEquationAdaptor::GetDriver(const COID& item) const
{
    return m_model.m_mapDrivers.at(item.id);
}

const CDimMember& CEquationAdaptor::GetDimMember(const COID& item) const
{
    return m_model.m_mapDimMembers.at(item.id);
}

const CDimension& CEquationAdaptor::GetDimension(const COID& item) const
{
    return m_model.m_mapDimensions.at(item.id);
}

const CAssignment& CEquationAdaptor::GetAssignment(const COID& flow) const
{
    // The flow's id and id2 together form the key in each flow map.
    return m_model.m_mapAssignments.at(CAllocKey(flow.id, flow.id2));
}

const CIBOC& CEquationAdaptor::GetIBOC(const COID& flow) const
{
    return m_model.m_mapIBOCs.at(CAllocKey(flow.id, flow.id2));
}

const CXBOC& CEquationAdaptor::GetXBOC(const COID& flow) const
{
    return m_model.m_mapXBOCs.at(CAllocKey(flow.id, flow.id2));
}

const CAllocation* CEquationAdaptor::GetAllocation(const COID& flow) const
{
    const CAllocKey key(flow.id, flow.id2);
    // One lambda serves all three flow maps, which share the key type and hold CAllocation-derived
    // values.
    const auto find = [&key](const auto& flows) -> const CAllocation* {
        const auto found = flows.find(key);
        return found == flows.end() ? nullptr : &found->second;
    };
    switch (static_cast<int>(flow.type)) {
    case eItemAssignment: return find(m_model.m_mapAssignments);
    case eItemIBOC: return find(m_model.m_mapIBOCs);
    case eItemXBOC: return find(m_model.m_mapXBOCs);
    // Any type other than the three flow kinds has no allocation.
    default: return nullptr;
    }
}

// ------------------------------------------------------------------------------------------
// Values

CItemValue CEquationAdaptor::GetValue(const COID& item, const CPropertyContext& context)
{
    const int type = static_cast<int>(item.type);
    // Attribute-value types are tested first; the switch below covers only the model's own item
    // kinds.
    if (IsAttributeValueType(item.type))
        return GetAttrValue(item.type, item.id, context);
    switch (type) {
    case eItemAccount:
        if (const CAccount* account = Find(m_model.m_mapAccounts, item.id))
            return GetValue(*account, context);
        // A COID whose id is not in its map gives a null value rather than an error.
        return CItemValue();
    case eItemExternalUnit:
        if (const CExternalUnit* unit = Find(m_model.m_mapExtUnits, item.id))
            return GetValue(*unit, context);
        return CItemValue();
    // All three flow kinds share FlowValue, found through GetAllocation.
    case eItemAssignment:
    case eItemIBOC:
    case eItemXBOC:
        if (const CAllocation* flow = GetAllocation(item))
            return FlowValue(*flow, context);
        return CItemValue();
    case eItemAttribute:
        if (const CAttribute* attribute = Find(m_model.m_mapAttributes, item.id))
            return GetValue(*attribute, context);
        return CItemValue();
    case eItemDimension:
        if (const CDimension* dimension = Find(m_model.m_mapDimensions, item.id))
            return GetValue(*dimension, context);
        return CItemValue();
    case eItemDimMember:
        if (const CDimMember* member = Find(m_model.m_mapDimMembers, item.id))
            return GetValue(*member, context);
        return CItemValue();
    default:
        // An unhandled item type gives error 2 with the type's number as detail.
        return InternalError(item.type);
    }
}

CItemValue CEquationAdaptor::DriverName(long driverId) const
{
    const CDriver* driver = Find(m_model.m_mapDrivers, driverId);
    // A driver id with no driver gives a null value.
    return driver ? CItemValue(driver->Name()) : CItemValue();
}

CItemValue CEquationAdaptor::GetValue(const CAccount& a, const CPropertyContext& context)
{
    const CModel& m = m_model;
    // Most cases forward to the account's own measures. Name and reference load their data first,
    // and any property not listed gives a null value.
    switch (static_cast<int>(context.property)) {
    case ePropCost: return Number(a.TotalCost(eFlowCostAll));
    case ePropEnteredCost: return Number(a.PrimaryCost(eSrcEntered));
    case ePropIdleCost: return Number(a.IdleCost(m));
    case ePropReceivedAssignmentCost:
        // Received assignment cost is the total over assignments less entered cost: 700 and 200
        // give 500.
        return Number(LessEntered(a, a.TotalCost(eFlowCostAssignment)));
    case ePropReceivedBOCCost: return Number(LessEntered(a, a.TotalCost(eFlowCostBOC)));
    case ePropAssignedReciprocalCost: return Number(a.GivenCost(eFlowCostAssignment));
    case ePropReceivedReciprocalCost: return Number(a.ReceivedCost(eFlowCostAll));
    case ePropDriverName: return DriverName(a.DriverId());
    case ePropTotalDriverQuantity: return Number(a.TDQ(m));
    case ePropDriverRate: return Number(a.DriverRate(m));
    case ePropIdleQuantity: return Number(a.IdleQuantity(m));
    case ePropName:
        // Names are loaded per module, so only the account's module is filled.
        m_loader.GetAccountNames(a.ModuleId());
        return CItemValue(a.Name());
    case ePropProfit: {
        // A null total cost counts as 0: the profit is then the whole revenue.
        const double revenue = a.Revenue();
        if (revenue == kNullMeasure)
            return CItemValue();
        return Number(revenue - DoubleNull2Zero(a.TotalCost(eFlowCostAll)));
    }
    case ePropOutputQuantity: return Number(a.OutputQuantity(m));
    case ePropSoldQuantity: return Number(a.Sold());
    case ePropUsedQuantity: return Number(a.ConsumedQuantity(m));
    case ePropReference:
        m_loader.GetAccountRefs(a.ModuleId());
        return CItemValue(a.Reference());
    case ePropRevenue: return Number(a.Revenue());
    // For an account, unit cost is its driver rate.
    case ePropUnitCost: return Number(a.DriverRate(m));
    case ePropUserOutputQuantity: return Number(a.UserOutput());
    // The attribute in context is read for this account.
    case ePropAttributeId: return GetAttrValue(eItemAccount, a.Id(), context);
    case ePropAssignedCost: return Number(a.AssignedCost(m));
    case ePropAssignedIdleCost: return Number(a.AssignedIdleCost(m));
    case ePropAssignedIdleQuantity: return Number(a.AssignedIdleQty(m));
    case ePropAssignedNonReciprocalCost:
        // Given cost is subtracted with null as 0: assigned 800 and given 300 give 500.
        return Number(a.AssignedCost(m) - DoubleNull2Zero(a.GivenCost(eFlowCostAll)));
    case ePropReceivedCost: return Number(LessEntered(a, a.TotalCost(eFlowCostAll)));
    case ePropReceivedNonReciprocalCost: return Number(LessEntered(a, a.PrimaryCost(eFlowCostAll)));
    case ePropTDQCalculated: return Number(a.TDQCalc(m));
    case ePropUserTotalDriverQuantity: return Number(a.UserTDQ());
    case ePropUnassignedCost: return Number(a.UnassignedCost(m));
    case ePropUnitProfit:
    case ePropUnitRevenue: {
        const double revenue = a.Revenue();
        const double sold = a.Sold();
        // Unit values need both revenue and sold quantity. Sold 0 gives 0 rather than a division.
        if (revenue == kNullMeasure || sold == kNullMeasure)
            return CItemValue();
        if (sold == 0.0)
            return Number(0.0);
        if (context.property == ePropUnitRevenue)
            return Number(revenue / sold);
        return Number((revenue - DoubleNull2Zero(a.TotalCost(eFlowCostAll))) / sold);
    }
    case ePropUsedCost: return Number(a.UsedCost(m));
    case ePropTDQBasic: return Number(a.TDQBasic());
    case ePropAllocatedCost: return Number(a.AllocatedCostOut(m));
    case ePropDrivableCost: return Number(a.DrivableCost(m));
    case ePropDrivenQuantity: return Number(a.DrivenQuantity(m));
    case ePropReceivedAllocatedCost: return Number(a.AllocatedCostIn(m));
    case ePropReceivedDrivenCost: {
        // Received driven cost is received cost less cost allocated in: total 900, entered 100 and
        // allocated in 300 give 500.
        const double received = LessEntered(a, a.TotalCost(eFlowCostAll));
        if (received == kNullMeasure)
            return CItemValue();
        return Number(received - DoubleNull2Zero(a.AllocatedCostIn(m)));
    }
    case ePropDrivenCost: return Number(a.DrivenCost(m));
    default: return CItemValue();
    }
}

CItemValue CEquationAdaptor::GetValue(const CExternalUnit& u, const CPropertyContext& context)
{
    const CModel& m = m_model;
    // External units forward to their own measures; properties not listed give a null value.
    switch (static_cast<int>(context.property)) {
    case ePropCost: return Number(u.TotalCost(m));
    case ePropDriverName: return DriverName(u.DriverId());
    case ePropTotalDriverQuantity: return Number(u.TDQ(m));
    case ePropDriverRate: return Number(u.DriverRate());
    case ePropName:
        m_loader.GetExtUnitNames();
        return CItemValue(u.Name());
    case ePropOutputQuantity: return Number(u.OutputQuantity(m));
    case ePropUsedQuantity: return Number(u.ConsumedQuantity(m));
    case ePropReference:
        m_loader.GetExtUnitRefs();
        return CItemValue(u.Reference());
    case ePropUnitCost: return Number(u.UnitCost());
    case ePropAttributeId: return GetAttrValue(eItemExternalUnit, u.Id(), context);
    case ePropAssignedCost: return Number(u.AssignedCost(m));
    // Assigned idle quantity is reported as error 6, not null, for external units.
    case ePropAssignedIdleQuantity: return InvalidProperty();
    case ePropTDQCalculated: return Number(u.TDQCalc(m));
    case ePropUsedCost: return Number(u.UsedCost(m));
    case ePropTDQBasic: return Number(u.TDQBasic());
    case ePropAllocatedCost: return Number(u.AllocatedCostOut(m));
    case ePropDrivableCost: return Number(u.DrivableCost(m));
    case ePropDrivenQuantity: return Number(u.DrivenQuantity(m));
    case ePropDrivenCost: return Number(u.DrivenCost(m));
    default: return CItemValue();
    }
}

CItemValue CEquationAdaptor::GetValue(const CAssignment& flow, const CPropertyContext& context)
{
    return FlowValue(flow, context);
}

CItemValue CEquationAdaptor::GetValue(const CIBOC& flow, const CPropertyContext& context)
{
    return FlowValue(flow, context);
}

CItemValue CEquationAdaptor::GetValue(const CXBOC& flow, const CPropertyContext& context)
{
    return FlowValue(flow, context);
}

CItemValue CEquationAdaptor::FlowValue(const CAllocation& f, const CPropertyContext& context)
{
    const CModel& m = m_model;
    switch (static_cast<int>(context.property)) {
    // Cost, used cost and driven cost are cast to double before wrapping.
    case ePropCost: return Number(static_cast<double>(f.TotalCost(m)));
    case ePropIdleCost: return Number(f.IdleCost(m));
    case ePropDriverQuantityFixed: return Number(f.UserQuantity().Fixed());
    case ePropDriverQuantityVariable: return Number(f.UserQuantity().Variable());
    case ePropDriverRate:
        // The source's unit cost: an account's as the account table gives it, an external
        // unit's own.
        if (f.Type() == eItemXBOC) {
            const CExternalUnit* unit = Find(m_model.m_mapExtUnits, f.SrcId());
            return unit ? Number(unit->UnitCost()) : CItemValue();
        }
        if (const CAccount* source = Find(m_model.m_mapAccounts, f.SrcId()))
            return GetValue(*source, CPropertyContext(ePropUnitCost));
        return CItemValue();
    case ePropDriverWeightFixed: return Number(f.Weight(m).Fixed());
    case ePropDriverWeightVariable: return Number(f.Weight(m).Variable());
    case ePropUnitCost: {
        // The destination must be an account. With total cost 1200 and destination TDQ 300 the
        // result is 4, and a TDQ of 0 gives 0.
        const CAccount* destination = Find(m_model.m_mapAccounts, f.DestId());
        if (!destination)
            return CItemValue();
        const double tdq = destination->TDQ(m);
        if (tdq == 0.0)
            return Number(0.0);
        return Number(static_cast<double>(f.TotalCost(m)) / tdq);
    }
    case ePropDestinationId: return CItemValue(f.DestId());
    case ePropSourceId: return CItemValue(f.SrcId());
    case ePropAssignedIdleCost: return Number(f.IdleCost(m));
    case ePropAssignedIdleQuantity:
    case ePropDriverQuantityCalculated:
    case ePropDriverQuantityBasic:
    case ePropDrivenQuantity:
    // These quantities give error 6 for flows, while unlisted properties give null.
    case ePropIdleDriverQuantity: return InvalidProperty();
    case ePropUsedCost: return Number(static_cast<double>(f.UsedCost(m)));
    case ePropAllocatedCost: return Number(f.AllocatedCost(m));
    case ePropIdleDriverQuantityUE: return Number(f.IdleQtyUE(m));
    case ePropDrivenCost: return Number(static_cast<double>(f.DrivenCost(m)));
    default: return CItemValue();
    }
}

CItemValue CEquationAdaptor::GetValue(const CDimMember& member, const CPropertyContext& context)
{
    switch (static_cast<int>(context.property)) {
    case ePropDimLevelName: {
        const CDimension* dimension = Find(m_model.m_mapDimensions, member.DimensionId());
        const short level = member.Level();
        // The level name needs a known dimension and a level inside its level count. Otherwise the
        // value is a string-typed CItemValue with no level name.
        if (dimension && level >= 0 && static_cast<unsigned long>(level) < dimension->LevelCount())
            return CItemValue(dimension->Level(static_cast<unsigned long>(level)).Name());
        return CItemValue(eDtWString);
    }
    case ePropDimLevelNumber: return CItemValue(static_cast<int>(member.Level()));
    case ePropDimMemName:
    case ePropName:
        // DimMemName and Name read the same member name after loading the member's dimension.
        m_loader.GetDimMemberNames(member.DimensionId());
        return CItemValue(member.Name());
    case ePropDimMemRef:
    case ePropReference:
        m_loader.GetDimMemberRefs(member.DimensionId());
        return CItemValue(member.Refnum());
    // An unsupported member property gives error 2 with the member type as detail, whereas
    // accounts give null.
    default: return InternalError(eItemDimMember);
    }
}

CItemValue CEquationAdaptor::GetValue(const CDimension& dimension, const CPropertyContext& context)
{
    switch (static_cast<int>(context.property)) {
    case ePropName:
    // Name and reference both give the dimension's Refnum, with no loader call.
    case ePropReference: return CItemValue(dimension.Refnum());
    default: return InternalError(eItemDimension);
    }
}

CItemValue CEquationAdaptor::GetValue(const CAttribute& attribute, const CPropertyContext& context)
{
    switch (static_cast<int>(context.property)) {
    case ePropName: return CItemValue(attribute.Name());
    case ePropReference: return CItemValue(attribute.Reference());
    case ePropFormula: return CItemValue(attribute.Formula());
    default: return CItemValue();
    }
}

// ------------------------------------------------------------------------------------------
// Attribute values

CItemValue CEquationAdaptor::GetAttrValue(EItemType type, long itemId, const CPropertyContext& context)
{
    // context.attribute selects the attribute and itemId the item. An unknown attribute gives
    // null.
    const CAttribute* attribute = Find(m_model.m_mapAttributes, context.attribute);
    if (!attribute)
        return CItemValue();
    const auto stored = m_model.m_mapAttrValues.find(CAttrAssocKey(itemId, attribute->Id()));
    if (stored == m_model.m_mapAttrValues.end())
        return attribute->IsCalculated() ? EvaluateAttribute(type, itemId, *attribute)
                                         : DefaultValue(*attribute);
    CAttrValue& value = stored->second;
    // Plain values and values already evaluated are read as stored.
    if (!value.IsCalculated() || value.IsEvaluated())
        return StoredValue(*attribute, value);
    // A calculated association whose attribute is no longer calculated falls back to the
    // attribute's default.
    if (!attribute->IsCalculated())
        return DefaultValue(*attribute);
    const CItemValue result = EvaluateAttribute(type, itemId, *attribute);
    // The result is written into the association and marked evaluated, so the next call reads the
    // stored value.
    StoreResult(*attribute, value, result);
    return result;
}

CItemValue CEquationAdaptor::EvaluateAttribute(EItemType type, long itemId, const CAttribute& attribute)
{
    CItemValue result = evaluateAttr(COID(type, itemId, -1), attribute.DataType(), attribute.Name(),
                                     attribute.Formula(), attribute.Id());
    // Errors are recorded under the item id in the model's account attribute errors and are also
    // returned.
    if (result.isError())
        m_model.m_oAcctAttrErrors.Insert(itemId, result.getEqnError());
    return result;
}

CItemValue CEquationAdaptor::StoredValue(const CAttribute& attribute, CAttrValue& value) const
{
    const CAttrValue& defaultValue = attribute.DefaultValue();
    // A null value of a non-calculated attribute takes the default. This writes the default into
    // the stored association itself.
    if (value.IsNull() && !attribute.IsCalculated() && !defaultValue.IsNull())
        value = defaultValue;
    if (value.IsNull())
        return CItemValue();
    // The value is read as the default's type; a value of another type has nothing to read.
    const EAttributeType type = defaultValue.Type();
    if (value.Type() != type)
        return CItemValue();
    if (type == eAttrDouble) {
        // A failed calculation was stored as its encoded error: it reads back as that error.
        EEqnError code = eErrNoError;
        if (CEqnError::IsError(static_cast<double>(value), &code))
            return CItemValue(code);
        return Number(static_cast<double>(value));
    }
    // Text is read as a wide string; any other default type gives null.
    if (type == eAttrText)
        return CItemValue(static_cast<const wchar_t*>(value));
    return CItemValue();
}

CItemValue CEquationAdaptor::DefaultValue(const CAttribute& attribute)
{
    const CAttrValue& value = attribute.DefaultValue();
    // A null default gives a null value; types other than double and text also give null.
    if (value.IsNull())
        return CItemValue();
    switch (static_cast<int>(value.Type())) {
    case eAttrDouble: return Number(static_cast<double>(value));
    case eAttrText: return CItemValue(static_cast<const wchar_t*>(value));
    default: return CItemValue();
    }
}

void CEquationAdaptor::StoreResult(const CAttribute& attribute, CAttrValue& value,
                                   const CItemValue& result)
{
    switch (static_cast<int>(attribute.AttrType())) {
    case eAttrDouble:
        if (result.isNumber() || result.isError())
            value = result.toDouble();
        else if (result.isNull())
            value = kNullMeasure;
        break;
    case eAttrText:
        // Strings are kept, and a null result becomes empty text. Other result types leave the old
        // value in place.
        if (result.getType() == eDtWString)
            value = result.getString();
        else if (result.isNull())
            value = L"";
        break;
    default:
        break;
    }
    // Marked evaluated in every case, including when nothing was written, so the formula is not
    // run again.
    value.SetEvaluated(true);
}

void CEquationAdaptor::GetAttrValue(AttrAssocMap::iterator position)
{
    const CAttrValue& value = position->second;
    // Only calculated associations not yet evaluated are worked on.
    if (!value.IsCalculated() || value.IsEvaluated())
        return;
    const long itemId = position->first.ItemId();
    const long attributeId = position->first.AttributeId();
    const CAttribute* attribute = Find(m_model.m_mapAttributes, attributeId);
    if (!attribute)
        return;
    // The item's kind comes from the map that holds its id, with accounts checked first. An id in
    // neither map gives type -1.
    const EItemType type = m_model.m_mapAccounts.count(itemId)   ? eItemAccount
                           : m_model.m_mapExtUnits.count(itemId) ? eItemExternalUnit
                                                                 : EItemType(-1);
    CItemValue result = GetAttrValue(type, itemId, CPropertyContext(ePropAttributeId, attributeId));
    // A null result is passed to setMissingData before the error check below.
    if (result.isNull())
        setMissingData(eEvalCalcAttribute, attribute->Name(), result);
    if (!result.isError())
        return;
    const EEqnError code = result.getEqnError();
    // Divide-by-zero and missing-data errors go to the report context; every other error code is
    // kept in the model's attribute error map.
    if (code == eErrDivideByZero || code == eErrMissingData) {
        m_model.m_oContext.m_oReportContext.EqnError(result, eItemAttrAssoc, itemId, attributeId);
        return;
    }
    // The key is (attribute, item, code), and try_emplace keeps the first entry when the same
    // error repeats.
    m_model.m_mapAttrEqnErrors.try_emplace(CEqnErrorInstanceKey(attributeId, itemId, code), type,
                                           itemId, -1, result);
}
