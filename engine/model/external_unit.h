// CExternalUnit: an external source of cost (module 0). It has a unit cost and feeds accounts
// through external cost elements (XBOCs); its driver says which quantity parts those flows may
// carry.
#ifndef ORVIK_ENGINE_MODEL_EXTERNAL_UNIT_H
#define ORVIK_ENGINE_MODEL_EXTERNAL_UNIT_H

#include "engine/model/account.h"
#include "engine/model/driver.h"
#include "engine/model/name_item.h"

#include <cstdint>
#include <vector>

class CModel;
class CVisitor;

class CExternalUnit : public CRefNameItem {
public:
    // Copies copy every field but the system marks (see SystemMarks).
    CExternalUnit(long id, const double unitCost);

    void Accept(CVisitor& visitor);

    EModule ModuleId() const { return eModuleExternal; }
    void AddParent(long id) { m_nParentId = id; }
    long GetParentId() const { return m_nParentId; }
    // The unit's dimension member ids, one per position of the model's dimension-id list.
    const std::vector<long>& ParentIdVector() const { return m_vecParentIds; }
    std::vector<long>& ParentIdVector() { return m_vecParentIds; }
    std::bitset<128>& SystemFlags() { return m_oSystemMarks; }
    const std::bitset<128>& SystemFlags() const { return m_oSystemMarks; }

    // ---- driver -----------------------------------------------------------------------------------
    long DriverId() const { return m_nDriverId; }
    // Stores the id and caches the bound driver's three allow flags.
    void DriverId(const CModel& model, long id);
    // The model's driver with the unit's driver id, or CDriver::s_BOCDriver.
    const CDriver& Driver(const CModel& model) const;
    EDriverType DriverType(const CModel& model) const { return Driver(model).DriverType(); }
    bool DriverAllowsFixedQuantities() const { return (m_nFlags & kAllowFixed) != 0; }
    bool DriverAllowsVariableQuantities() const { return (m_nFlags & kAllowVariable) != 0; }
    bool DriverAllowsWeightedQuantities() const { return (m_nFlags & kAllowWeighted) != 0; }

    // ---- flow tests -------------------------------------------------------------------------------
    bool HasIncomingAllocation(const CModel&) const { return false; }
    bool HasIncomingAllocationNonCyclic(const CModel&) const { return false; }
    // Asked of the model once, then answered from the flag word.
    bool HasOutgoingAllocation(const CModel& model) const;
    bool HasOutgoingAllocationNonCyclic(const CModel& model) const
    {
        return HasOutgoingAllocation(model);
    }
    void ResetFlagsIn() {}
    void ResetFlagsOut() { m_nFlags &= ~kOutDone; }

    // ---- stored values ----------------------------------------------------------------------------
    double UnitCost() const { return m_dUnitCost; }
    void UnitCost(const double& cost) { m_dUnitCost = cost; }
    double DriverRate() const { return m_dUnitCost; }
    double TDQBasic() const { return m_dTDQBasic; }
    void TDQBasic(const double& value) { m_dTDQBasic = value; }
    // Store the caches; null makes the next reading compute them again.
    void TDQCalc(const double& value) { m_dOutputQty = value; }
    void AssignedCost(const double& value) { m_dAssignedCost = value; }
    void AllocatedCostOut(const double& value) { m_dAllocatedCostOut = value; }

    // ---- measures ---------------------------------------------------------------------------------
    // The output quantity cache, or else the sum over the outgoing external cost elements of
    // their consumed quantity (fixed + variable, the variable part per unit of the destination
    // account's TDQ), which is then cached. TDQ, TDQCalc, DrivenQuantity and ConsumedQuantity
    // are the same.
    double OutputQuantity(const CModel& model) const;
    double TDQ(const CModel& model) const { return OutputQuantity(model); }
    double TDQCalc(const CModel& model) const { return OutputQuantity(model); }
    double DrivenQuantity(const CModel& model) const { return OutputQuantity(model); }
    double ConsumedQuantity(const CModel& model) const { return OutputQuantity(model); }
    // The assigned cost cache, or else OutputQuantity x unit cost + allocated cost out (null as
    // 0), cached. TotalCost and IncomingNonCyclicCost are the same.
    double AssignedCost(const CModel& model) const;
    double TotalCost(const CModel& model) const { return AssignedCost(model); }
    double IncomingNonCyclicCost(const CModel& model) const { return AssignedCost(model); }
    // The allocated cost out cache, or else the sum of the allocated costs of the outgoing
    // external cost elements that have one (0 when none has), cached.
    double AllocatedCostOut(const CModel& model) const;
    // AssignedCost - allocated cost out (null as 0).
    double DrivenCost(const CModel& model) const;
    double DrivableCost(const CModel& model) const { return DrivenCost(model); }
    // Unit cost x OutputQuantity.
    double UsedCost(const CModel& model) const;
    // The total cost (fixed + variable) of the outgoing external cost elements in no cycle.
    double OutgoingNonCyclicCost(const CModel& model) const;
    // The three caches are not reset by ResetFlagsOut: whoever changes the unit's flows or their
    // quantities stores null into them (TDQCalc, AssignedCost, AllocatedCostOut above).

    // ---- the saver's accessors; 0 for a property the unit does not know -------------------------
    double Prop(const CModel& model, EProperty property) const;
    long PropInt(const CModel& model, EProperty property) const;
    short PropShort(const CModel&, EProperty) const { return 0; }

    // ---- outgoing flows ---------------------------------------------------------------------------
    // Apply f to every external cost element leaving the unit, in ascending destination id;
    // return f.
    template <class F>
    F ForEachOutgoing(CModel& model, F& f) const;

private:
    static constexpr uint32_t kAllowFixed = 1u << 31;
    static constexpr uint32_t kAllowVariable = 1u << 30;
    static constexpr uint32_t kAllowWeighted = 1u << 29;
    static constexpr uint32_t kOutDone = 1u << 28;
    static constexpr uint32_t kOut = 1u << 27;

    std::vector<long> m_vecParentIds;
    mutable uint32_t m_nFlags = kAllowFixed | kAllowVariable;
    long m_nDriverId = 0;
    double m_dUnitCost;
    mutable double m_dOutputQty = kNullMeasure;
    mutable double m_dAssignedCost = kNullMeasure;
    mutable double m_dAllocatedCostOut = kNullMeasure;
    double m_dTDQBasic = kNullMeasure;
    long m_nParentId = 0;
    SystemMarks m_oSystemMarks;
};

#endif // ORVIK_ENGINE_MODEL_EXTERNAL_UNIT_H
