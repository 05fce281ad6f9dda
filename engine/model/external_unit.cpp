/*
 * Implements the external unit's driver binding, its outgoing-flow test and its measures. The
 * measures are summed over the XBOCs leaving the unit and held in mutable caches. AssignedCost
 * builds on OutputQuantity and AllocatedCostOut, so one reading of it fills all three caches.
 */
#include "engine/model/external_unit.h"

#include "engine/foundation/value_conversions.h"
#include "engine/model/model.h"
#include "engine/model/visitor.h"

CExternalUnit::CExternalUnit(long id, const double unitCost)
    : CRefNameItem(id), m_dUnitCost(unitCost)
{
}

void CExternalUnit::Accept(CVisitor& visitor)
{
    visitor.VisitExternalUnit(*this);
}

void CExternalUnit::DriverId(const CModel& model, long id)
{
    // The id is stored before the lookup so that Driver uses it. The three allow bits are cleared
    // first so that none survive from an earlier driver. An id naming no driver binds s_BOCDriver,
    // which allows all three.
    m_nDriverId = id;
    const CDriver& driver = Driver(model);
    m_nFlags &= ~(kAllowFixed | kAllowVariable | kAllowWeighted);
    if (driver.AllowsFixedQuantities())
        m_nFlags |= kAllowFixed;
    if (driver.AllowsVariableQuantities())
        m_nFlags |= kAllowVariable;
    if (driver.AllowsWeightedQuantities())
        m_nFlags |= kAllowWeighted;
}

const CDriver& CExternalUnit::Driver(const CModel& model) const
{
    const auto it = model.m_mapDrivers.find(m_nDriverId);
    return it == model.m_mapDrivers.end() ? CDriver::s_BOCDriver : it->second;
}

bool CExternalUnit::HasOutgoingAllocation(const CModel& model) const
{
    return CachedFlag(m_nFlags, kOutDone, kOut, [&] { return model.HasOutgoingAllocation(Id()); });
}

// ---- measures ----------------------------------------------------------------------------------------

double CExternalUnit::OutputQuantity(const CModel& model) const
{
    // kNullMeasure marks an empty cache; a computed 0 is kept and not computed again.
    if (m_dOutputQty == kNullMeasure) {
        double sum = 0.0;
        ForEachFlowFrom(model, model.m_mapXBOCs, Id(), [&](const CAllocation& flow) {
            const CAccount& destination = flow.GetDestination(model);
            // Each flow adds fixed plus variable, with the variable part scaled by the
            // destination's TDQ: (2, 0.5) into an account with TDQ 10 adds 7.
            sum += static_cast<double>(flow.ConsumedQuantity(&destination, model));
        });
        m_dOutputQty = sum;
    }
    return m_dOutputQty;
}

double CExternalUnit::AssignedCost(const CModel& model) const
{
    if (m_dAssignedCost == kNullMeasure) {
        const double cost = OutputQuantity(model) * m_dUnitCost;
        // Output 7 at unit cost 3 with allocated cost out 4 gives 21 + 4 = 25. DrivenCost later
        // takes the 4 away again, leaving 21, the same as UsedCost.
        m_dAssignedCost = cost + DoubleNull2Zero(AllocatedCostOut(model));
    }
    return m_dAssignedCost;
}

double CExternalUnit::AllocatedCostOut(const CModel& model) const
{
    if (m_dAllocatedCostOut == kNullMeasure) {
        double sum = 0.0;
        ForEachFlowFrom(model, model.m_mapXBOCs, Id(),
                        [&](const CAllocation& flow) { AddNonNull(sum, flow.AllocatedCost(model)); });
        m_dAllocatedCostOut = sum;
    }
    return m_dAllocatedCostOut;
}

double CExternalUnit::DrivenCost(const CModel& model) const
{
    return AssignedCost(model) - DoubleNull2Zero(AllocatedCostOut(model));
}

double CExternalUnit::UsedCost(const CModel& model) const
{
    return m_dUnitCost * OutputQuantity(model);
}

double CExternalUnit::OutgoingNonCyclicCost(const CModel& model) const
{
    NonCyclicCostSum sum(model);
    ForEachFlowFrom(model, model.m_mapXBOCs, Id(), sum);
    return sum.Sum();
}

double CExternalUnit::Prop(const CModel& model, EProperty property) const
{
    // Only these four properties have values here; ePropId is answered by PropInt instead.
    switch (property) {
    case ePropCECost:
        return AssignedCost(model);
    case ePropTDQCalculated:
        return OutputQuantity(model);
    case ePropTDQBasic:
        return m_dTDQBasic;
    case ePropAllocatedCost:
        return AllocatedCostOut(model);
    default:
        return 0.0;
    }
}

long CExternalUnit::PropInt(const CModel&, EProperty property) const
{
    return property == ePropId ? Id() : 0;
}
