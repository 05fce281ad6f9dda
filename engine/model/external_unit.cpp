#include "engine/model/external_unit.h"

#include "engine/algo/visitor.h"
#include "engine/model/model.h"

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
    if ((m_nFlags & kOutDone) == 0) {
        if (model.HasOutgoingAllocation(Id()))
            m_nFlags |= kOut;
        else
            m_nFlags &= ~kOut;
        m_nFlags |= kOutDone;
    }
    return (m_nFlags & kOut) != 0;
}
