/*
 * Implements flows. Their ends are resolved from the key's ids through the model's maps, and their
 * quantities and costs live on the flow itself. Weight, idle quantity UE, assigned idle quantity
 * and cost, and allocated cost live in the model's side tables, keyed by the flow's address.
 * Readers return a default for a flow without an entry; setters add, change or remove entries and
 * mark the flow changed only on a real change. AsgnUserVal presets user values from a driver's
 * flags for SetUserValues.
 */
#include "engine/model/flow.h"

#include "engine/foundation/value_conversions.h"
#include "engine/model/model.h"
#include "engine/model/visitor.h"

const CAllocKey CAllocation::s_unknownKey(-1, -1);

// Only the values that the driver's flags allow are preset; the rest keep their defaults. For
// example, fixed and weighted without variable presets fixed quantity 0 and fixed weight 1. Fixed
// and variable without weighted presets both quantities to 0 and sets no weight.
AsgnUserVal::AsgnUserVal(const CDriver& driver)
{
    const bool fixed = driver.AllowsFixedQuantities();
    const bool variable = driver.AllowsVariableQuantities();
    const bool weighted = driver.AllowsWeightedQuantities();
    if (fixed) {
        m_dFixedQty = 0.0;
        if (weighted) {
            m_dFixedWeight = 1.0;
            if (variable) {
                m_dVariableQty = 0.0;
                m_dVariableWeight = 1.0;
            }
        } else if (variable) {
            m_dVariableQty = 0.0;
        }
    } else if (variable) {
        m_dVariableQty = 0.0;
        if (weighted)
            m_dVariableWeight = 1.0;
    }
    // Only idle flow methods 1 and 2 preset the idle quantity UE, to 0.
    const int idleFlow = driver.IdleFlowMethod();
    if (idleFlow == 1 || idleFlow == 2)
        m_dIdleQtyUE = 0.0;
    // A preset allocated cost of 0 is not null, so SetUserValues stores it as a side-table entry.
    if (driver.UserAllocatedCost())
        m_dAllocatedCost = 0.0;
}

CAllocation::CAllocation(EItemType type, const CAllocKey* key, const FixVarValue& userQuantity,
                         const FixVarValue& cost)
    : m_nType(static_cast<int16_t>(type)), m_pKey(key), m_oUserQty(userQuantity), m_oCost(cost)
{
}

// ---- ends --------------------------------------------------------------------------------------------

namespace {

// The account under the id; std::out_of_range when the model holds none.
template <class Model>
auto& AccountOf(Model& model, long id)
{
    // FindAccount is tried first. Only when it finds nothing does at() search the account map,
    // throwing std::out_of_range if the id is absent there too. The cast gives the result the
    // constness of the map's element, so the const overloads yield const references.
    if (CAccount* account = model.FindAccount(id))
        return static_cast<decltype(model.m_mapAccounts.at(id))>(*account);
    return model.m_mapAccounts.at(id);
}

} // namespace

const CAccount& CAllocation::GetSourceAccount(const CModel& model) const
{
    return AccountOf(model, SrcId());
}

CAccount& CAllocation::GetSourceAccount(CModel& model) const
{
    return AccountOf(model, SrcId());
}

const CExternalUnit& CAllocation::GetSourceExtUnit(const CModel& model) const
{
    return model.m_mapExtUnits.at(SrcId());
}

CExternalUnit& CAllocation::GetSourceExtUnit(CModel& model) const
{
    return model.m_mapExtUnits.at(SrcId());
}

const CAccount& CAllocation::GetDestination(const CModel& model) const
{
    return AccountOf(model, DestId());
}

CAccount& CAllocation::GetDestination(CModel& model) const
{
    return AccountOf(model, DestId());
}

// ---- quantities --------------------------------------------------------------------------------------

double CAllocation::GetDriverQuantityCalculated() const
{
    return DoubleNull2Zero(m_oCalcQty[eFixed]) + DoubleNull2Zero(m_oCalcQty[eVariable]);
}

double CAllocation::GetDrivenQuantity(const CModel& model) const
{
    // For example, calculated fixed 4 and variable 6 with assigned idle quantity 2 gives 12. With
    // no idle-quantity entry the null counts as 0, giving 10.
    return GetDriverQuantityCalculated() + DoubleNull2Zero(AssignedIdleQty(model));
}

FixVarValue CAllocation::ConsumedQuantity(const CAccount* account, const CModel& model) const
{
    if (Type() == eItemAssignment)
        return m_oCalcQty;
    FixVarValue consumed = m_oUserQty;
    // The variable user quantity is per unit of the account's TDQ: user (3, 0.2) into an account
    // with TDQ 50 gives (3, 10). Without an account, or with a null or zero variable part, the
    // quantity stays as entered.
    if (HasVariableQuantity() && account != nullptr)
        consumed[eVariable] *= account->TDQ(model);
    return consumed;
}

double CAllocation::ConsumedQuantityBasic(const CAccount*, const CModel&) const
{
    return m_dBasicQty;
}

bool CAllocation::HasFixedQuantity() const
{
    return !IsNullOrZero(m_oUserQty[eFixed]);
}

bool CAllocation::HasVariableQuantity() const
{
    return !IsNullOrZero(m_oUserQty[eVariable]);
}

// ---- per-flow values ---------------------------------------------------------------------------------

namespace {

template <class V>
V SideValue(const FlowSideMap<V>& table, const CAllocation* flow, const V& absent)
{
    // A flow with no entry reads the caller's absent value: sWeightOne, null or 0.
    const auto it = table.find(flow);
    return it == table.end() ? absent : it->second;
}

// Stores value (removes the entry when remove(value)); true when the table changed.
template <class Remove>
bool SetSideValue(FlowSideMap<double>& table, const CAllocation* flow, double value,
                  Remove remove)
{
    // Values that remove() accepts are never stored, so absence and such a value read alike.
    // Returns true only for an added, erased or changed entry; storing 5 over 5 returns false.
    const auto it = table.find(flow);
    if (remove(value)) {
        if (it == table.end())
            return false;
        table.erase(it);
        return true;
    }
    if (it == table.end()) {
        table.emplace(flow, value);
        return true;
    }
    if (it->second == value)
        return false;
    it->second = value;
    return true;
}

bool IsNull(double value)
{
    return value == kNullMeasure;
}

} // namespace

FixVarValue& CAllocation::Weight(CModel& model)
{
    // The writable overload adds an entry holding sWeightOne on first use; the const overload only
    // reads and never adds one.
    return model.m_mapFlowWeight.try_emplace(this, sWeightOne).first->second;
}

FixVarValue CAllocation::Weight(const CModel& model) const
{
    return SideValue(model.m_mapFlowWeight, this, sWeightOne);
}

double& CAllocation::IdleQtyUE(CModel& model)
{
    return model.m_mapFlowIdleQtyUE.try_emplace(this, kNullMeasure).first->second;
}

double CAllocation::IdleQtyUE(const CModel& model) const
{
    return SideValue(model.m_mapFlowIdleQtyUE, this, kNullMeasure);
}

double CAllocation::AssignedIdleQty(const CModel& model) const
{
    return SideValue(model.m_mapFlowAssignedIdleQty, this, kNullMeasure);
}

double CAllocation::IdleCost(const CModel& model) const
{
    return SideValue(model.m_mapFlowAssignedIdleCost, this, 0.0);
}

double CAllocation::AllocatedCost(const CModel& model) const
{
    return SideValue(model.m_mapFlowAllocatedCost, this, kNullMeasure);
}

// ---- costs -------------------------------------------------------------------------------------------

FixVarValue CAllocation::UsedCost(const CModel&) const
{
    return m_oCost;
}

FixVarValue CAllocation::DrivenCost(const CModel& model) const
{
    return FixVarValue(m_oCost[eFixed] + IdleCost(model), m_oCost[eVariable]);
}

FixVarValue CAllocation::TotalCost(const CModel& model) const
{
    // A null allocated cost is skipped: cost (10, 5) with allocated 3 and idle cost 2 gives (15,
    // 5).
    double fixed = m_oCost[eFixed];
    const double allocated = AllocatedCost(model);
    if (allocated != kNullMeasure)
        fixed += allocated;
    return FixVarValue(fixed + IdleCost(model), m_oCost[eVariable]);
}

// ---- rates -------------------------------------------------------------------------------------------

double CAllocation::DriverRate(const CModel& model) const
{
    // Internal flows take the source account's rate and external cost elements take the source
    // unit's unit cost; other types read 0.
    switch (Type()) {
    case eItemAssignment:
    case eItemIBOC:
        return GetSourceAccount(model).DriverRate(model);
    case eItemXBOC:
        return GetSourceExtUnit(model).UnitCost();
    default:
        return 0.0;
    }
}

double CAllocation::ShareOfSourceTDQ(const CModel& model, double quantity) const
{
    const double total = GetSourceAccount(model).TDQ(model);
    // A source TDQ of 0, or one for which InEqnErrorBand holds, gives 0 instead of a division;
    // quantity 5 of TDQ 20 gives 0.25.
    return total == 0.0 || InEqnErrorBand(total) ? 0.0 : quantity / total;
}

double CAllocation::UsageRate(const CModel& model) const
{
    const double quantity = m_oCalcQty[eFixed] + m_oCalcQty[eVariable];
    return InEqnErrorBand(quantity) ? 0.0 : ShareOfSourceTDQ(model, quantity);
}

double CAllocation::DrivenPct(const CModel& model) const
{
    // The test looks at the calculated quantity alone, while the share divides the driven
    // quantity, which adds the assigned idle quantity. For example, calculated 8 with idle 2 and
    // TDQ 40 gives 0.25.
    if (InEqnErrorBand(m_oCalcQty[eFixed] + m_oCalcQty[eVariable]))
        return 0.0;
    return ShareOfSourceTDQ(model, GetDrivenQuantity(model));
}

double CAllocation::AssignedIdlePct(const CModel& model) const
{
    return ShareOfSourceTDQ(model, DoubleNull2Zero(AssignedIdleQty(model)));
}

// ---- setters -----------------------------------------------------------------------------------------

void CAllocation::SetDriverQuantityBasic(const double& value)
{
    if (value != m_dBasicQty) {
        m_dBasicQty = value;
        SetChanged(true);
    }
}

void CAllocation::SetDriverQuantityCalculated(const double& value)
{
    // This overload writes only the fixed part; the variable part stays as it was.
    if (value != m_oCalcQty[eFixed]) {
        m_oCalcQty[eFixed] = value;
        SetChanged(true);
    }
}

void CAllocation::SetDriverQuantityCalculated(const FixVarValue& value)
{
    // Only a changed total marks the flow, but the new split is always stored. Replacing (4, 6) by
    // (6, 4) keeps the total at 10, stores the new split and marks nothing.
    const double stored = m_oCalcQty[eFixed] + m_oCalcQty[eVariable];
    if (value[eFixed] + value[eVariable] != stored)
        SetChanged(true);
    m_oCalcQty = value;
}

void CAllocation::SetCalculatedCosts(CModel& model, const FixVarValue& cost, const double& rate,
                                     ECalcIdleFlow mode)
{
    if (!(cost == m_oCost)) {
        m_oCost = cost;
        SetChanged(true);
    }
    // The idle cost follows the assigned idle quantity at the given rate only in eIdleFlowSet mode
    // and only when that quantity exists; idle 3 at rate 2 stores 6. Otherwise null is passed,
    // which removes any idle-cost entry.
    const double idle = AssignedIdleQty(model);
    const double value = (mode == eIdleFlowSet && idle != kNullMeasure) ? idle * rate
                                                                         : kNullMeasure;
    SetAssignedIdleCost(model, value, true);
}

void CAllocation::SetAssignedIdleQty(CModel& model, const double& value, bool mark)
{
    // Null or zero removes the entry; mark decides whether a change to the table marks the flow.
    if (SetSideValue(model.m_mapFlowAssignedIdleQty, this, value, IsNullOrZero) && mark)
        SetChanged(true);
}

void CAllocation::SetAssignedIdleCost(CModel& model, const double& value, bool mark)
{
    if (SetSideValue(model.m_mapFlowAssignedIdleCost, this, value, IsNullOrZero) && mark)
        SetChanged(true);
}

void CAllocation::SetAllocatedCost(CModel& model, const double& value, bool mark)
{
    // Only null removes the entry, so an allocated cost of 0 stays stored.
    if (SetSideValue(model.m_mapFlowAllocatedCost, this, value, IsNull) && mark)
        SetChanged(true);
}

void CAllocation::SetUserValues(CModel& model, const AsgnUserVal& values)
{
    // Null user quantities become 0. Weights, idle quantity UE and allocated cost are written only
    // when given, so existing entries survive otherwise. The weights are written as one pair, so a
    // single given part stores its partner as null.
    m_oUserQty = FixVarValue(DoubleNull2Zero(values.m_dFixedQty),
                             DoubleNull2Zero(values.m_dVariableQty));
    if (values.m_dFixedWeight != kNullMeasure || values.m_dVariableWeight != kNullMeasure)
        Weight(model) = FixVarValue(values.m_dFixedWeight, values.m_dVariableWeight);
    if (values.m_dIdleQtyUE != kNullMeasure)
        IdleQtyUE(model) = values.m_dIdleQtyUE;
    if (values.m_dAllocatedCost != kNullMeasure)
        SetAllocatedCost(model, values.m_dAllocatedCost, false);
}

// ---- the saver's accessors ---------------------------------------------------------------------------

double CAllocation::Prop(const CModel& model, EProperty property) const
{
    // Driver quantities here are the user-entered ones; ePropDriverQuantityCalculated gives the
    // calculated sum, with null counted as 0.
    switch (property) {
    case ePropIdleCost:
        return IdleCost(model);
    case ePropCostFixed:
        return m_oCost[eFixed];
    case ePropCostVariable:
        return m_oCost[eVariable];
    case ePropDriverQuantityFixed:
        return m_oUserQty[eFixed];
    case ePropDriverQuantityVariable:
        return m_oUserQty[eVariable];
    case ePropAssignedIdleQuantity:
        return AssignedIdleQty(model);
    case ePropDriverQuantityCalculated:
        return GetDriverQuantityCalculated();
    case ePropDriverQuantityBasic:
        return m_dBasicQty;
    default:
        return 0.0;
    }
}

long CAllocation::PropInt(const CModel&, EProperty property) const
{
    switch (property) {
    case ePropSourceId:
        return SrcId();
    case ePropDestinationId:
        return DestId();
    default:
        return 0;
    }
}

void CAssignment::Accept(CVisitor& visitor)
{
    visitor.VisitAssignment(*this);
}

void CIBOC::Accept(CVisitor& visitor)
{
    visitor.VisitIBOC(*this);
}

void CXBOC::Accept(CVisitor& visitor)
{
    visitor.VisitXBOC(*this);
}
