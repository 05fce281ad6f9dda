#include "engine/model/account.h"

#include "engine/algo/visitor.h"
#include "engine/model/model.h"

// ---- CAccount ----------------------------------------------------------------------------------------

CAccount::CAccount(long id, EModule module)
    : CAccountBase(id, module), m_nFlags(static_cast<uint32_t>(eUnitCostCapacity) << kUnitCostShift)
{
}

void CAccount::Accept(CVisitor& visitor)
{
    visitor.VisitAccount(*this);
}

uint32_t CAccount::Field(uint32_t shift, uint32_t width) const
{
    return (m_nFlags >> shift) & ((1u << width) - 1);
}

void CAccount::SetField(uint32_t shift, uint32_t width, uint32_t value) const
{
    const uint32_t mask = ((1u << width) - 1) << shift;
    m_nFlags = (m_nFlags & ~mask) | ((value << shift) & mask);
}

EUnitCostType CAccount::UnitCostType() const
{
    return static_cast<EUnitCostType>(Field(kUnitCostShift, 4));
}

void CAccount::UnitCostType(EUnitCostType type)
{
    SetField(kUnitCostShift, 4, static_cast<uint32_t>(type));
}

EEqnError CAccount::EqnError() const
{
    return static_cast<EEqnError>(Field(kEqnErrorShift, 5));
}

void CAccount::SetEqnError(EEqnError error)
{
    SetField(kEqnErrorShift, 5, static_cast<uint32_t>(error));
}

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

void CAccount::ResetFlagsIn()
{
    m_nFlags &= ~(kInDone | kInNonCyclicDone | kInInterModularDone | kAllocInCached);
}

void CAccount::ResetFlagsOut()
{
    m_nFlags &= ~(kOutDone | kOutNonCyclicDone | kOutInterModularDone | kAllocOutCached);
}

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
    SetField(kDriverTypeShift, 4, static_cast<uint32_t>(type));
    SetBit(kAllowFixed, fixed);
    SetBit(kAllowVariable, variable);
    SetBit(kAllowWeighted, weighted);
}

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

void CAccount::DriverType(EDriverType type)
{
    SetDriverFlags(type, CDriver::AllowFixedQuantities(type),
                   CDriver::AllowVariableQuantities(type), CDriver::AllowWeightedQuantities(type));
}

// ---- flow tests --------------------------------------------------------------------------------------

template <class Ask>
bool CAccount::CachedTest(uint32_t doneBit, uint32_t resultBit, Ask ask) const
{
    if (!Bit(doneBit)) {
        SetBit(resultBit, ask());
        SetBit(doneBit, true);
    }
    return Bit(resultBit);
}

bool CAccount::HasIncomingAllocation(const CModel& model) const
{
    return CachedTest(kInDone, kIn, [&] { return model.HasIncomingAllocation(Id()); });
}

bool CAccount::HasOutgoingAllocation(const CModel& model) const
{
    return CachedTest(kOutDone, kOut, [&] { return model.HasOutgoingAllocation(Id()); });
}

bool CAccount::HasIncomingAllocationNonCyclic(const CModel& model) const
{
    return CachedTest(kInNonCyclicDone, kInNonCyclic,
                      [&] { return model.HasIncomingAllocationNonCyclic(Id()); });
}

bool CAccount::HasOutgoingAllocationNonCyclic(const CModel& model) const
{
    return CachedTest(kOutNonCyclicDone, kOutNonCyclic,
                      [&] { return model.HasOutgoingAllocationNonCyclic(Id()); });
}

bool CAccount::HasIncomingAllocationInterModular(const CModel& model) const
{
    return CachedTest(kInInterModularDone, kInInterModular,
                      [&] { return model.HasIncomingAllocationInterModular(Id()); });
}

bool CAccount::HasOutgoingAllocationInterModular(const CModel& model) const
{
    return CachedTest(kOutInterModularDone, kOutInterModular,
                      [&] { return model.HasOutgoingAllocationInterModular(Id()); });
}

long CAccount::NumDest(const CModel& model) const
{
    long count = 0;
    auto counter = [&count](const CAllocation&) { ++count; };
    ForEachFlowFrom(model.m_mapAssignments, Id(), counter);
    ForEachFlowFrom(model.m_mapIBOCs, Id(), counter);
    return count;
}

// ---- assigned idle quantity --------------------------------------------------------------------------

void CAccount::SetAssignedIdleQuantity(CModel& model, const double& value)
{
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
    if (!Bit(kHasAssignedIdle))
        return kNullMeasure;
    const auto it = model.m_mapAssignedIdleQty.find(Id());
    return it == model.m_mapAssignedIdleQty.end() ? kNullMeasure : it->second;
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
