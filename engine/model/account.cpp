/*
 * Implements cost accounts (CAccount) and center accounts (CCenter), both built on CAccountBase.
 * CAccount packs its unit cost type, equation error, driver type, driver permission bits and
 * cached flow answers into m_nFlags. It derives its quantities and costs on demand from the
 * model's flow maps, and caches TDQCalc and the allocated costs. Quantities feed DriverRate, which
 * most cost methods multiply by. Equation errors travel as values in an encoded band, so sums keep
 * the highest-precedence error instead of adding to it. CCenter stores totals accumulated by its
 * rollup methods and returns them as they are.
 */
#include "engine/model/account.h"

#include "engine/foundation/eqn_error.h"
#include "engine/foundation/value_conversions.h"
#include "engine/model/model.h"
#include "engine/model/visitor.h"

namespace {

// The code of an encoded equation error (a value in the band that carries them): the largest
// code whose encoded value is not above it.
EEqnError ErrorCodeOf(double value)
{
    EEqnError code = eErrNoError;
    if (!CEqnError::IsError(value, &code))
        code = eErrEmptyEquation;   // in the band, above the largest encoded value
    return code;
}

// Callers pass only values inside the error band. In TDQCalc, short-circuiting ensures
// ErrorPrecedence(sum) is evaluated only after InEqnErrorBand(sum) is true.
short ErrorPrecedence(double value)
{
    return CEqnError::GetPrecidence(ErrorCodeOf(value));
}

// Applies f to every flow that leaves the account: its assignments, then its internal cost
// elements.
template <class F>
void ForEachFlowOut(const CModel& model, long id, F&& f)
{
    // External cost elements are not walked here, so they are reached only through the destination
    // index in ForEachFlowIn.
    ForEachFlowFrom(model, model.m_mapAssignments, id, f);
    ForEachFlowFrom(model, model.m_mapIBOCs, id, f);
}

// Applies f to every flow that enters the account, through the destination indexes:
// assignments, internal and external cost elements.
template <class F>
void ForEachFlowIn(const CModel& model, long id, F&& f)
{
    ForEachFlowInto(model, model.m_setAssignmentsByDest, model.m_mapAssignments, id, f);
    ForEachFlowInto(model, model.m_setIBOCsByDest, model.m_mapIBOCs, id, f);
    ForEachFlowInto(model, model.m_setXBOCsByDest, model.m_mapXBOCs, id, f);
}

} // namespace

// ---- CAccount ----------------------------------------------------------------------------------------

CAccount::CAccount(long id, EModule module)
    : CAccountBase(id, module), m_nFlags(static_cast<uint32_t>(eUnitCostCapacity) << kUnitCostShift)
{
}

// Double dispatch: the visitor receives the concrete CAccount type.
void CAccount::Accept(CVisitor& visitor)
{
    visitor.VisitAccount(*this);
}

// Reads width bits starting at shift. For example, shift 4 and width 4 on flags 0x35 give
// (0x35>>4)&0xF = 3. The width must stay below 32 for the mask to be defined; callers here use 4
// and 5.
uint32_t CAccount::Field(uint32_t shift, uint32_t width) const
{
    return (m_nFlags >> shift) & ((1u << width) - 1);
}

// Writes m_nFlags from a const method. Value bits beyond width are dropped by the mask, so width 4
// with value 0x13 stores 3 and leaves neighbouring fields untouched.
void CAccount::SetField(uint32_t shift, uint32_t width, uint32_t value) const
{
    const uint32_t mask = ((1u << width) - 1) << shift;
    m_nFlags = (m_nFlags & ~mask) | ((value << shift) & mask);
}

EUnitCostType CAccount::UnitCostType() const
{
    // The constructor seeds eUnitCostCapacity in these 4 bits, so that is the type until one is
    // set.
    return static_cast<EUnitCostType>(Field(kUnitCostShift, 4));
}

void CAccount::UnitCostType(EUnitCostType type)
{
    SetField(kUnitCostShift, 4, static_cast<uint32_t>(type));
}

EEqnError CAccount::EqnError() const
{
    // Five bits hold codes 0 to 31.
    return static_cast<EEqnError>(Field(kEqnErrorShift, 5));
}

void CAccount::SetEqnError(EEqnError error)
{
    SetField(kEqnErrorShift, 5, static_cast<uint32_t>(error));
}

// Marks the cache valid, so AllocatedCostIn returns this value without walking the incoming flows.
void CAccount::SetAllocatedCostIn(const double& value)
{
    m_dAllocatedCostIn = value;
    SetBit(kAllocInCached, true);
}

void CAccount::SetAllocatedCostOut(const double& value)
{
    m_dAllocatedCostOut = value;
    SetBit(kAllocOutCached, true);
}

// Clearing the Done markers makes the next incoming flow tests ask the model again. Clearing
// kAllocInCached makes AllocatedCostIn recompute its sum.
void CAccount::ResetFlagsIn()
{
    m_nFlags &= ~(kInDone | kInNonCyclicDone | kInInterModularDone | kAllocInCached);
}

void CAccount::ResetFlagsOut()
{
    m_nFlags &= ~(kOutDone | kOutNonCyclicDone | kOutInterModularDone | kAllocOutCached);
}

// Only the assigned and BOC sources are zeroed. Reciprocal measures are touched only when a
// reciprocal block exists.
void CAccount::ResetNonPrimaryMeasures()
{
    SetMeasure(eSrcAssigned, 0.0);
    SetMeasure(eSrcBOC, 0.0);
    if (GetRecipBlock()) {
        for (ESRCRECIP_DIM s : {eRecipAssigned, eRecipBOC})
            for (ERECIP_DIM r : {eRecipReceived, eRecipGiven})
                SetMeasure(s, r, 0.0);
    }
}

// ---- driver ------------------------------------------------------------------------------------------

void CAccount::SetDriverFlags(EDriverType type, bool fixed, bool variable, bool weighted)
{
    // The type and its three permission bits are stored together, so DriverType() reads the flags
    // without a model lookup.
    SetField(kDriverTypeShift, 4, static_cast<uint32_t>(type));
    SetBit(kAllowFixed, fixed);
    SetBit(kAllowVariable, variable);
    SetBit(kAllowWeighted, weighted);
}

// The id must be stored before Driver() runs, because Driver() looks it up. An id missing from the
// model takes the flags of CDriver::s_unknownDriver.
void CAccount::DriverId(const CModel& model, long id)
{
    m_nDriverId = id;
    const CDriver& driver = Driver(model);
    SetDriverFlags(driver.DriverType(), driver.AllowsFixedQuantities(),
                   driver.AllowsVariableQuantities(), driver.AllowsWeightedQuantities());
}

const CDriver& CAccount::Driver(const CModel& model) const
{
    const auto it = model.m_mapDrivers.find(m_nDriverId);
    return it == model.m_mapDrivers.end() ? CDriver::s_unknownDriver : it->second;
}

EDriverType CAccount::DriverType() const
{
    return static_cast<EDriverType>(Field(kDriverTypeShift, 4));
}

// The permission bits come from CDriver's per-type rules, not from any driver in the model.
void CAccount::DriverType(EDriverType type)
{
    SetDriverFlags(type, CDriver::AllowFixedQuantities(type),
                   CDriver::AllowVariableQuantities(type), CDriver::AllowWeightedQuantities(type));
}

// ---- flow tests --------------------------------------------------------------------------------------

bool CAccount::HasIncomingAllocation(const CModel& model) const
{
    // The model query goes through CachedFlag with the kInDone/kIn bit pair. ResetFlagsIn clears
    // kInDone along with the other incoming markers.
    return CachedFlag(m_nFlags, kInDone, kIn, [&] { return model.HasIncomingAllocation(Id()); });
}

bool CAccount::HasOutgoingAllocation(const CModel& model) const
{
    return CachedFlag(m_nFlags, kOutDone, kOut, [&] { return model.HasOutgoingAllocation(Id()); });
}

bool CAccount::HasIncomingAllocationNonCyclic(const CModel& model) const
{
    return CachedFlag(m_nFlags, kInNonCyclicDone, kInNonCyclic,
                      [&] { return model.HasIncomingAllocationNonCyclic(Id()); });
}

bool CAccount::HasOutgoingAllocationNonCyclic(const CModel& model) const
{
    return CachedFlag(m_nFlags, kOutNonCyclicDone, kOutNonCyclic,
                      [&] { return model.HasOutgoingAllocationNonCyclic(Id()); });
}

bool CAccount::HasIncomingAllocationInterModular(const CModel& model) const
{
    return CachedFlag(m_nFlags, kInInterModularDone, kInInterModular,
                      [&] { return model.HasIncomingAllocationInterModular(Id()); });
}

bool CAccount::HasOutgoingAllocationInterModular(const CModel& model) const
{
    return CachedFlag(m_nFlags, kOutInterModularDone, kOutInterModular,
                      [&] { return model.HasOutgoingAllocationInterModular(Id()); });
}

// Counts outgoing assignments and internal cost elements only; external cost elements are not
// counted.
long CAccount::NumDest(const CModel& model) const
{
    long count = 0;
    ForEachFlowOut(model, Id(), [&count](const CAllocation&) { ++count; });
    return count;
}

// ---- assigned idle quantity --------------------------------------------------------------------------

void CAccount::SetAssignedIdleQuantity(CModel& model, const double& value)
{
    // kNullMeasure means "no value": passing it erases the map entry, keeping the map and
    // kHasAssignedIdle in step.
    if (value != kNullMeasure) {
        model.m_mapAssignedIdleQty[Id()] = value;
        SetBit(kHasAssignedIdle, true);
    } else {
        model.m_mapAssignedIdleQty.erase(Id());
        SetBit(kHasAssignedIdle, false);
    }
}

double CAccount::AssignedIdleQty(const CModel& model) const
{
    // The bit check skips the map lookup for accounts that never stored a quantity.
    if (!Bit(kHasAssignedIdle))
        return kNullMeasure;
    const auto it = model.m_mapAssignedIdleQty.find(Id());
    return it == model.m_mapAssignedIdleQty.end() ? kNullMeasure : it->second;
}

// ---- quantities --------------------------------------------------------------------------------------

double CAccount::TDQCalc(const CModel& model) const
{
    // kNullMeasure in m_dTDQCalc means the sum has not been computed yet.
    if (m_dTDQCalc != kNullMeasure)
        return m_dTDQCalc;
    double sum = 0.0;
    // An error in a flow's fixed quantity replaces the sum unless the sum already holds an error
    // of equal or higher precedence. Once the sum is an error, ordinary quantities are skipped.
    // For example, flows 5, error A and then 3 give 5, then A, and the result stays A.
    ForEachFlowFrom(model, model.m_mapAssignments, Id(), [&sum](const CAllocation& flow) {
        const double fixed = flow.CalculatedQuantity().Fixed();
        if (InEqnErrorBand(fixed)) {
            if (!InEqnErrorBand(sum) || ErrorPrecedence(fixed) > ErrorPrecedence(sum))
                sum = fixed;
        } else if (!InEqnErrorBand(sum)) {
            sum += flow.GetDriverQuantityCalculated();
        }
    });
    // Adding a quantity to an encoded error would turn it into an ordinary number.
    ForEachFlowFrom(model, model.m_mapIBOCs, Id(), [&sum](const CAllocation& flow) {
        if (!InEqnErrorBand(sum))
            sum += flow.GetDriverQuantityCalculated();
    });
    m_dTDQCalc = sum;
    return sum;
}

double CAccount::TDQ(const CModel& model) const
{
    // Without a user TDQ, percentage drivers total 100 and other drivers use UsedQuantity. With a
    // user TDQ, evenly assigned drivers still ignore it.
    if (m_dUserTDQ == kNullMeasure)
        return DriverType() == eDriverPercentage ? 100.0 : UsedQuantity(model);
    return DriverType() == eDriverEvenlyAssigned ? UsedQuantity(model) : m_dUserTDQ;
}

double CAccount::ConsumedQuantity(const CModel& model) const
{
    const double calculated = TDQCalc(model);
    if (InEqnErrorBand(calculated))
        return calculated;
    // An error from TDQCalc passes through unchanged. Otherwise null parts count as zero, so
    // TDQCalc 40 with Sold null gives 40.
    return DoubleNull2Zero(calculated) + DoubleNull2Zero(Sold());
}

double CAccount::UsedQuantity(const CModel& model) const
{
    // Only accounts with outflow or a sold quantity use the consumed quantity. Otherwise evenly
    // assigned and percentage drivers give 0, and other drivers give the model's default output
    // quantity.
    if (HasOutgoingAllocation(model) || Sold() != kNullMeasure)
        return ConsumedQuantity(model);
    const EDriverType kind = DriverType();
    return kind == eDriverEvenlyAssigned || kind == eDriverPercentage ? 0.0
                                                                       : model.m_dDefaultOutputQty;
}

double CAccount::DrivenQuantity(const CModel& model) const
{
    return ConsumedQuantity(model) + DoubleNull2Zero(AssignedIdleQty(model));
}

double CAccount::OutputQuantity(const CModel& model) const
{
    if (m_dUserOutput == kNullMeasure || DriverType() == eDriverEvenlyAssigned)
        return UsedQuantity(model);
    return m_dUserOutput;
}

double CAccount::Capacity(const CModel& model) const
{
    // Unlike OutputQuantity, a user output is preferred even for evenly assigned drivers.
    return m_dUserOutput != kNullMeasure ? m_dUserOutput : ConsumedQuantity(model);
}

double CAccount::IdleQuantity(const CModel& model) const
{
    if (DriverType() == eDriverPercentage) {
        // Used 75 gives idle 25. Used 100 gives kNullMeasure rather than 0.
        const double idle = 100.0 - UsedQuantity(model);
        return idle == 0.0 ? kNullMeasure : idle;
    }
    // Idle quantity exists only when a nonzero user TDQ is set.
    if (!IsNullOrZero(m_dUserTDQ))
        return TDQ(model) - UsedQuantity(model);
    return kNullMeasure;
}

double CAccount::UnitCostOutputQty(const CModel& model, EUnitCostType type) const
{
    // eUnitCostOwn substitutes the account's stored type; unrecognised types give 0.
    if (type == eUnitCostOwn)
        type = UnitCostType();
    switch (type) {
    case eUnitCostOutput:
        return OutputQuantity(model);
    case eUnitCostUsed:
        return UsedQuantity(model);
    case eUnitCostCapacity:
        return Capacity(model);
    default:
        return 0.0;
    }
}

// ---- costs -------------------------------------------------------------------------------------------

double CAccount::DriverRate(const CModel& model) const
{
    const double total = TDQ(model);
    // A zero or error TDQ yields rate 0 instead of dividing. For example, drivable cost 500 over
    // TDQ 200 gives 2.5.
    if (total == 0.0 || InEqnErrorBand(total))
        return 0.0;
    return DrivableCost(model) / total;
}

double CAccount::UsedCost(const CModel& model) const
{
    return DriverRate(model) * ConsumedQuantity(model);
}

double CAccount::DrivenCost(const CModel& model) const
{
    return DriverRate(model) * DrivenQuantity(model);
}

double CAccount::AssignedCost(const CModel& model) const
{
    return DoubleNull2Zero(AllocatedCostOut(model)) + DrivenCost(model);
}

double CAccount::AssignedIdleCost(const CModel& model) const
{
    const double idle = AssignedIdleQty(model);
    // A missing assigned idle quantity stays null instead of becoming a zero cost.
    return idle == kNullMeasure ? kNullMeasure : idle * DriverRate(model);
}

double CAccount::CalcAssignedIdleCost(const CModel& model) const
{
    // Assigned idle cost is reported only when a nonzero user TDQ is set.
    if (IsNullOrZero(m_dUserTDQ))
        return kNullMeasure;
    return AssignedIdleCost(model);
}

bool CAccount::IsEvenlyAssignedWithoutOutflow(const CModel& model) const
{
    return DriverType() == eDriverEvenlyAssigned && !HasOutgoingAllocation(model);
}

double CAccount::IdleCost(const CModel& model) const
{
    // An evenly assigned account with no outflow treats its whole cost as idle; UnassignedCost
    // does the same.
    if (IsEvenlyAssignedWithoutOutflow(model))
        return TotalCost(eFlowCostAll);
    const double idle = IdleQuantity(model);
    return idle == kNullMeasure ? kNullMeasure : DriverRate(model) * idle;
}

double CAccount::UnassignedCost(const CModel& model) const
{
    if (IsEvenlyAssignedWithoutOutflow(model))
        return TotalCost(eFlowCostAll);
    const double total = TDQ(model);
    if (total == 0.0 || InEqnErrorBand(total))
        return DrivableCost(model);
    // For example, TDQ 100, TDQCalc 60, assigned idle 10 and rate 2 give (100-60-10)*2 = 60.
    return (total - TDQCalc(model) - DoubleNull2Zero(AssignedIdleQty(model))) * DriverRate(model);
}

double CAccount::DrivableCost(const CModel& model) const
{
    // Cost already moved by allocated flows is excluded from what the driver spreads.
    return TotalCost(eFlowCostAll) - DoubleNull2Zero(AllocatedCostOut(model));
}

double CAccount::AllocatedCostIn(const CModel& model) const
{
    if (!Bit(kAllocInCached)) {
        // The sum starts null, so when the model has no flow allocated costs the result stays
        // kNullMeasure rather than 0.
        double sum = kNullMeasure;
        if (!model.m_mapFlowAllocatedCost.empty())   // else no flow has one to add
            ForEachFlowIn(model, Id(), [&](const CAllocation& flow) {
                AddNonNull(sum, flow.AllocatedCost(model));
            });
        m_dAllocatedCostIn = sum;
        SetBit(kAllocInCached, true);
    }
    return m_dAllocatedCostIn;
}

double CAccount::AllocatedCostOut(const CModel& model) const
{
    if (!Bit(kAllocOutCached)) {
        // A driver with user allocated cost starts from 0, so the result is a number even without
        // flows.
        double sum = Driver(model).UserAllocatedCost() ? 0.0 : kNullMeasure;
        if (!model.m_mapFlowAllocatedCost.empty())
            ForEachFlowOut(model, Id(), [&](const CAllocation& flow) {
                AddNonNull(sum, flow.AllocatedCost(model));
            });
        m_dAllocatedCostOut = sum;
        SetBit(kAllocOutCached, true);
    }
    return m_dAllocatedCostOut;
}

double CAccount::IncomingNonCyclicCost(const CModel& model) const
{
    // NonCyclicCostSum is the functor applied to every incoming assignment, internal and external
    // cost element before Sum is read.
    NonCyclicCostSum sum(model);
    ForEachFlowIn(model, Id(), sum);
    return sum.Sum();
}

double CAccount::OutgoingNonCyclicCost(const CModel& model) const
{
    NonCyclicCostSum sum(model);
    ForEachFlowOut(model, Id(), sum);
    return sum.Sum();
}

// ---- the saver's accessors ---------------------------------------------------------------------------

double CAccount::Prop(const CModel& model, EProperty property) const
{
    // Three properties are served here. The rest go to CommonProp, and any property it does not
    // handle reads as 0.
    switch (property) {
    case ePropAssignedIdleQuantity:
        return AssignedIdleQty(model);
    case ePropTDQCalculated:
        return TDQCalc(model);
    case ePropTDQBasic:
        return m_dTDQBasic;
    default: {
        double value = 0.0;
        return CommonProp(model, property, value) ? value : 0.0;
    }
    }
}

long CAccount::PropInt(const CModel&, EProperty property) const
{
    return property == ePropId ? Id() : 0;
}

short CAccount::PropShort(const CModel& model, EProperty property) const
{
    // An error in the calculated TDQ outranks an attribute evaluation error; if neither applies,
    // the result is 0.
    if (property != ePropEqnError)
        return 0;
    const double calculated = TDQCalc(model);
    if (InEqnErrorBand(calculated))
        return static_cast<short>(ErrorCodeOf(calculated));
    if (model.m_oAcctAttrErrors.count(Id()) != 0)
        return static_cast<short>(eErrAttrEvalError);
    return 0;
}

// ---- CCenter -----------------------------------------------------------------------------------------

CCenter::CCenter(long id, EModule module) : CAccountBase(id, module) {}

void CCenter::Accept(CVisitor& visitor)
{
    visitor.VisitCenter(*this);
}

double CCenter::IdleCost(const CModel&) const { return m_dIdleCost; }
double CCenter::UnassignedCost(const CModel&) const { return m_dUnassignedCost; }
double CCenter::AllocatedCostIn(const CModel&) const { return m_dAllocatedCostIn; }
double CCenter::AllocatedCostOut(const CModel&) const { return m_dAllocatedCostOut; }

void CCenter::RollupItem(const CModel& model, const CAccountBase& child)
{
    // The base rollup runs first, then the center-specific totals are accumulated.
    CAccountBase::RollupItem(model, child);
    const double idle = child.IdleCost(model);
    // A child's idle cost is added net of its assigned idle cost. A null idle cost leaves the
    // center unchanged, even when an assigned idle cost exists.
    if (idle != kNullMeasure) {
        m_dIdleCost = DoubleNull2Zero(m_dIdleCost) + idle;
        const double assignedIdle = child.AssignedIdleCost(model);
        if (assignedIdle != kNullMeasure)
            m_dIdleCost -= assignedIdle;
    }
    AddNonNull(m_dUnassignedCost, child.UnassignedCost(model));
    AddNonNull(m_dAllocatedCostIn, child.AllocatedCostIn(model));
    AddNonNull(m_dAllocatedCostOut, child.AllocatedCostOut(model));
    const EEqnError error = child.EqnError();
    // The center keeps the highest-precedence error among its children.
    if (error != eErrNoError &&
        CEqnError::GetPrecidence(error) > CEqnError::GetPrecidence(m_eEqnError))
        m_eEqnError = error;
}

CCenter& CCenter::RollupExternalUnit(const CModel& model, const CExternalUnit& unit)
{
    // The external unit's total cost is folded into the center's BOC primary cost.
    SetMeasure(eSrcBOC, PrimaryCost(eSrcBOC) + unit.TotalCost(model));
    AddNonNull(m_dAllocatedCostOut, unit.AllocatedCostOut(model));
    return *this;
}

CCenter& CCenter::RollupBalAdj(const CBalanceAdjustment& adjustment)
{
    AddMeasure(eSrcAssigned, adjustment.PrimaryAssigned());
    AddMeasure(eSrcBOC, adjustment.PrimaryBOC());
    AddMeasure(eRecipAssigned, eRecipReceived, adjustment.CycleAssigned());
    AddMeasure(eRecipBOC, eRecipReceived, adjustment.CycleBOC());
    const double allocated = adjustment.AllocatedCost();
    // The same amount goes to both in and out. A zero amount is skipped, so fields that are still
    // null stay null.
    if (allocated != 0.0) {
        m_dAllocatedCostIn = DoubleNull2Zero(m_dAllocatedCostIn) + allocated;
        m_dAllocatedCostOut = DoubleNull2Zero(m_dAllocatedCostOut) + allocated;
    }
    return *this;
}

double CCenter::Prop(const CModel& model, EProperty property) const
{
    double value = 0.0;
    return CommonProp(model, property, value) ? value : 0.0;
}

long CCenter::PropInt(const CModel&, EProperty property) const
{
    return property == ePropId ? Id() : 0;
}

short CCenter::PropShort(const CModel&, EProperty property) const
{
    // Returns the error gathered by RollupItem rather than computing one.
    return property == ePropEqnError ? static_cast<short>(m_eEqnError) : 0;
}
