#include "engine/model/external_unit.h"

#include "engine/algo/visitor.h"
#include "engine/model/model.h"

CExternalUnit::CExternalUnit(long id, const double unitCost)
    : CRefNameItem(id), m_dUnitCost(unitCost)
{
}

CExternalUnit::CExternalUnit(const CExternalUnit& other)
    : CRefNameItem(other), m_vecParentIds(other.m_vecParentIds), m_nFlags(other.m_nFlags),
      m_nDriverId(other.m_nDriverId), m_dUnitCost(other.m_dUnitCost),
      m_dOutputQty(other.m_dOutputQty), m_dAssignedCost(other.m_dAssignedCost),
      m_dAllocatedCostOut(other.m_dAllocatedCostOut), m_dTDQBasic(other.m_dTDQBasic),
      m_nParentId(other.m_nParentId)
{
}

CExternalUnit& CExternalUnit::operator=(const CExternalUnit& other)
{
    if (this != &other) {
        CRefNameItem::operator=(other);
        m_vecParentIds = other.m_vecParentIds;
        m_nFlags = other.m_nFlags;
        m_nDriverId = other.m_nDriverId;
        m_dUnitCost = other.m_dUnitCost;
        m_dOutputQty = other.m_dOutputQty;
        m_dAssignedCost = other.m_dAssignedCost;
        m_dAllocatedCostOut = other.m_dAllocatedCostOut;
        m_dTDQBasic = other.m_dTDQBasic;
        m_nParentId = other.m_nParentId;
    }
    return *this;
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
