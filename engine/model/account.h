// CAccount and CCenter: the unit of cost assignment and the node of the account hierarchy.
//
// An account carries its user-entered quantities, its driver binding (the driver's kind and
// quantity flags cached in its flag word), the cached answers of the six flow tests and the
// cached allocated costs, and the system marks of its dimension members. A center collects the
// measures of the items below it.
#ifndef ORVIK_ENGINE_MODEL_ACCOUNT_H
#define ORVIK_ENGINE_MODEL_ACCOUNT_H

#include "engine/model/account_base.h"
#include "engine/model/driver.h"

#include <bitset>
#include <cstdint>

class CVisitor;
class CExternalUnit;
class CBalanceAdjustment;

// Which quantity a unit cost is taken per.
enum EUnitCostType : int32_t {
    eUnitCostOutput = 0,
    eUnitCostUsed = 1,
    eUnitCostCapacity = 2,
    eUnitCostOwn = 3,   // the account's own stored setting
};

// One mark per dimension index: the item's member in that dimension was assigned by the system.
// The marks belong to the item they were set on: a copy of the item starts with none, and
// assigning an item leaves the target's marks as they were. Through the items' SystemFlags() the
// marks are a plain bitset.
class SystemMarks : public std::bitset<128> {
public:
    SystemMarks() = default;
    SystemMarks(const SystemMarks&) : std::bitset<128>() {}
    SystemMarks& operator=(const SystemMarks&) { return *this; }
};

// A yes/no answer kept in two bits of a flag word: the first reading (and the first after the
// done bit is cleared) asks for it, later readings return the kept answer.
template <class Ask>
bool CachedFlag(uint32_t& flags, uint32_t doneBit, uint32_t resultBit, Ask ask)
{
    if ((flags & doneBit) == 0) {
        flags = ask() ? (flags | resultBit) : (flags & ~resultBit);
        flags |= doneBit;
    }
    return (flags & resultBit) != 0;
}

class CAccount : public CAccountBase {
public:
    // Copies copy every field but the system marks (see SystemMarks).
    CAccount(long id, EModule module);

    void Accept(CVisitor& visitor);

    // ---- stored values ----------------------------------------------------------------------------
    double UserTDQ() const { return m_dUserTDQ; }
    void UserTDQ(double value) { m_dUserTDQ = value; }
    double TDQBasic() const { return m_dTDQBasic; }
    void TDQBasic(const double& value) { m_dTDQBasic = value; }
    // Stores the calculated TDQ cache; null makes the next reading sum the flows again.
    void TDQCalc(const double& value) { m_dTDQCalc = value; }
    double UserOutput() const { return m_dUserOutput; }
    void UserOutput(double value) { m_dUserOutput = value; }
    EUnitCostType UnitCostType() const;
    void UnitCostType(EUnitCostType type);
    EEqnError EqnError() const override;
    void SetEqnError(EEqnError error);
    // Store the allocated cost caches and mark them computed.
    void SetAllocatedCostIn(const double& value);
    void SetAllocatedCostOut(const double& value);
    // Forget the cached incoming (outgoing) flow tests and the allocated cost in (out).
    void ResetFlagsIn();
    void ResetFlagsOut();
    // Primary measures 0 and 1 := 0 (the entered cost stays); the reciprocal cells := 0.
    void ResetNonPrimaryMeasures();

    std::bitset<128>& SystemFlags() { return m_oSystemMarks; }
    const std::bitset<128>& SystemFlags() const { return m_oSystemMarks; }

    // ---- driver -----------------------------------------------------------------------------------
    long DriverId() const { return m_nDriverId; }
    // Stores the id and caches the bound driver's kind and allow flags.
    void DriverId(const CModel& model, long id);
    // The model's driver with the account's driver id, or CDriver::s_unknownDriver.
    const CDriver& Driver(const CModel& model) const;
    EDriverType DriverType() const;
    // Stores the kind and the allow flags that the kind implies.
    void DriverType(EDriverType type);
    bool DriverAllowsFixedQuantities() const { return Bit(kAllowFixed); }
    bool DriverAllowsVariableQuantities() const { return Bit(kAllowVariable); }
    bool DriverAllowsWeightedQuantities() const { return Bit(kAllowWeighted); }

    // ---- flow tests: asked of the model once, then answered from the flag word -------------------
    bool HasIncomingAllocation(const CModel& model) const;
    bool HasOutgoingAllocation(const CModel& model) const;
    bool HasIncomingAllocationNonCyclic(const CModel& model) const;
    bool HasOutgoingAllocationNonCyclic(const CModel& model) const;
    bool HasIncomingAllocationInterModular(const CModel& model) const;
    bool HasOutgoingAllocationInterModular(const CModel& model) const;
    // The outgoing assignments plus the outgoing internal cost elements.
    long NumDest(const CModel& model) const;

    // ---- assigned idle quantity (kept in the model by account id) --------------------------------
    // Null removes the entry.
    void SetAssignedIdleQuantity(CModel& model, const double& value);
    // Null without an entry.
    double AssignedIdleQty(const CModel& model) const;

    // ---- quantities ------------------------------------------------------------------------------
    // The calculated TDQ: the cache, or else the sum of the calculated quantities of the outgoing
    // assignments and internal cost elements, which is then cached. An equation error in an
    // assignment's calculated fixed quantity becomes the result (of several, the one of higher
    // precedence; equal precedence keeps the first) and is kept through the cost elements.
    double TDQCalc(const CModel& model) const;
    // 100 for a percentage driver without user TDQ; UsedQuantity for an evenly assigned driver
    // or without user TDQ; else the user TDQ.
    double TDQ(const CModel& model) const;
    // TDQCalc + sold quantity (nulls as 0); an equation error in TDQCalc is passed on.
    double ConsumedQuantity(const CModel& model) const;
    // ConsumedQuantity when the account has outgoing flows or a sold quantity; otherwise 0 for
    // evenly assigned and percentage drivers and the model's default output quantity for others.
    double UsedQuantity(const CModel& model) const;
    double InputQuantity(const CModel& model) const { return UsedQuantity(model); }
    // ConsumedQuantity + the assigned idle quantity (null as 0).
    double DrivenQuantity(const CModel& model) const;
    // The user output, unless it is null or the driver is evenly assigned: then UsedQuantity.
    double OutputQuantity(const CModel& model) const;
    // The user output, or ConsumedQuantity when it is null.
    double Capacity(const CModel& model) const;
    // Percentage driver: 100 - UsedQuantity (null when 0). Others: TDQ - UsedQuantity when a
    // user TDQ other than 0 is entered, else null.
    double IdleQuantity(const CModel& model) const;
    // 0 output, 1 used quantity, 2 capacity; 3 reads the account's own setting; others 0.
    double UnitCostOutputQty(const CModel& model, EUnitCostType type) const;

    // ---- costs ----------------------------------------------------------------------------------
    // DrivableCost / TDQ; 0 when the TDQ is 0 or an equation error.
    double DriverRate(const CModel& model) const;
    // DriverRate x ConsumedQuantity.
    double UsedCost(const CModel& model) const;
    // DriverRate x DrivenQuantity.
    double DrivenCost(const CModel& model) const;
    // Allocated cost out (null as 0) + DrivenCost.
    double AssignedCost(const CModel& model) const;
    // Assigned idle quantity x DriverRate; null without an assigned idle quantity or without a
    // user TDQ other than 0.
    double CalcAssignedIdleCost(const CModel& model) const;
    // The total cost (fixed + variable) of the incoming assignments, internal and external cost
    // elements (outgoing: assignments and internal cost elements) that lie in no cycle.
    double IncomingNonCyclicCost(const CModel& model) const;
    double OutgoingNonCyclicCost(const CModel& model) const;

    // The measure slots.
    // Evenly assigned without outgoing flow: the whole TotalCost; else DriverRate x
    // IdleQuantity, null when IdleQuantity is null.
    double IdleCost(const CModel& model) const override;
    // Evenly assigned without outgoing flow: the whole TotalCost; a TDQ of 0 or an error: the
    // DrivableCost; else (TDQ - TDQCalc - assigned idle quantity) x DriverRate.
    double UnassignedCost(const CModel& model) const override;
    // Assigned idle quantity x DriverRate; null without an assigned idle quantity.
    double AssignedIdleCost(const CModel& model) const override;
    // The sums of the allocated costs of the incoming (outgoing) flows, computed once and cached
    // until ResetFlagsIn (ResetFlagsOut) or a Set call. Flows without one are skipped; the sum
    // is null when no flow has one, except that the outgoing sum starts at 0 when the driver
    // takes user-entered allocated costs. Incoming flows are found through the destination
    // indexes.
    double AllocatedCostIn(const CModel& model) const override;
    double AllocatedCostOut(const CModel& model) const override;
    // TotalCost(all) - allocated cost out (null as 0).
    double DrivableCost(const CModel& model) const override;
    using CAccountBase::IdleCost;

    // ---- the saver's accessors; 0 for a property the account does not know ----------------------
    double Prop(const CModel& model, EProperty property) const;
    long PropInt(const CModel& model, EProperty property) const;
    // 1231: the equation-error status (the code of an error in TDQCalc, else 16 when the
    // account's attribute formula failed, else 0).
    short PropShort(const CModel& model, EProperty property) const;

    // ---- outgoing flows ---------------------------------------------------------------------------
    // Apply f to every assignment (internal cost element) leaving the account, in ascending
    // destination id; return f.
    template <class F>
    F ForEachOutgoingAssignment(CModel& model, F& f) const;
    template <class F>
    F ForEachOutgoingIBOC(CModel& model, F& f) const;

private:
    // The flag word, from the most significant bit down.
    static constexpr uint32_t kDriverTypeShift = 28;            // 4 bits
    static constexpr uint32_t kAllowFixed = 1u << 27;
    static constexpr uint32_t kAllowVariable = 1u << 26;
    static constexpr uint32_t kAllowWeighted = 1u << 25;
    static constexpr uint32_t kEqnErrorShift = 20;              // 5 bits
    static constexpr uint32_t kInDone = 1u << 19;
    static constexpr uint32_t kIn = 1u << 18;
    static constexpr uint32_t kOutDone = 1u << 17;
    static constexpr uint32_t kOut = 1u << 16;
    static constexpr uint32_t kInNonCyclicDone = 1u << 15;
    static constexpr uint32_t kInNonCyclic = 1u << 14;
    static constexpr uint32_t kOutNonCyclicDone = 1u << 13;
    static constexpr uint32_t kOutNonCyclic = 1u << 12;
    static constexpr uint32_t kInInterModularDone = 1u << 11;
    static constexpr uint32_t kInInterModular = 1u << 10;
    static constexpr uint32_t kOutInterModularDone = 1u << 9;
    static constexpr uint32_t kOutInterModular = 1u << 8;
    static constexpr uint32_t kAllocInCached = 1u << 7;
    static constexpr uint32_t kAllocOutCached = 1u << 6;
    static constexpr uint32_t kUnitCostShift = 2;               // 4 bits
    static constexpr uint32_t kHasAssignedIdle = 1u << 1;

    // An evenly assigned account without outgoing flow reports its whole cost as idle and as
    // unassigned.
    bool IsEvenlyAssignedWithoutOutflow(const CModel& model) const;
    bool Bit(uint32_t bit) const { return (m_nFlags & bit) != 0; }
    void SetBit(uint32_t bit, bool on) const { m_nFlags = on ? (m_nFlags | bit) : (m_nFlags & ~bit); }
    void SetField(uint32_t shift, uint32_t width, uint32_t value) const;
    uint32_t Field(uint32_t shift, uint32_t width) const;
    void SetDriverFlags(EDriverType type, bool fixed, bool variable, bool weighted);

    double m_dUserTDQ = kNullMeasure;
    mutable double m_dTDQCalc = kNullMeasure;
    double m_dTDQBasic = kNullMeasure;
    double m_dUserOutput = kNullMeasure;
    long m_nDriverId = 0;
    mutable uint32_t m_nFlags;
    mutable double m_dAllocatedCostIn = kNullMeasure;
    mutable double m_dAllocatedCostOut = kNullMeasure;
    SystemMarks m_oSystemMarks;
};

class CCenter : public CAccountBase {
public:
    CCenter(long id, EModule module);

    void Accept(CVisitor& visitor);

    // Rollup bookkeeping.
    void AddChild() { ++m_nChildren; }
    void AddReadyChild() { ++m_nReadyChildren; }
    bool IsReady() const { return m_nReadyChildren == m_nChildren; }
    void MakeReady() { m_nReadyChildren = m_nChildren; }
    long Children() const { return m_nChildren; }

    // The stored rolled-up values.
    double IdleCost(const CModel& model) const override;
    double UnassignedCost(const CModel& model) const override;
    double AllocatedCostIn(const CModel& model) const override;
    double AllocatedCostOut(const CModel& model) const override;
    void IdleCost(double cost) override { m_dIdleCost = cost; }
    EEqnError EqnError() const override { return m_eEqnError; }

    // ---- rollup -----------------------------------------------------------------------------------
    // The base rollup, then the child's idle cost (less its assigned idle cost), unassigned and
    // allocated costs, each skipped when null; the child's equation error replaces the center's
    // when its precedence is higher.
    void RollupItem(const CModel& model, const CAccountBase& child) override;
    // The unit's total cost into the cost-element measure, its allocated cost out (when not
    // null) into the allocated cost out.
    CCenter& RollupExternalUnit(const CModel& model, const CExternalUnit& unit);
    // The adjustment's primary costs into the primary measures, its cyclic costs into the
    // received reciprocal cells (0 skipped), a non-zero allocated cost into both allocated costs.
    CCenter& RollupBalAdj(const CBalanceAdjustment& adjustment);

    // ---- the saver's accessors; 0 for a property the center does not know -----------------------
    double Prop(const CModel& model, EProperty property) const;
    long PropInt(const CModel& model, EProperty property) const;
    // 1231: the rolled-up equation error.
    short PropShort(const CModel& model, EProperty property) const;

private:
    long m_nChildren = 0;
    long m_nReadyChildren = 0;
    double m_dIdleCost = kNullMeasure;
    double m_dUnassignedCost = kNullMeasure;
    double m_dAllocatedCostIn = kNullMeasure;
    double m_dAllocatedCostOut = kNullMeasure;
    EEqnError m_eEqnError = eErrNoError;
};

#endif // ORVIK_ENGINE_MODEL_ACCOUNT_H
