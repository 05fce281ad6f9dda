// Cost flows: the key (source id, destination id), the three flow kinds (assignments, internal
// and external cost elements) with their quantities and costs, and the user values with which
// generated flows start. A flow lives in a map node of the model and points at the key of that
// node; the values that only some algorithms need (weight, allocated cost, idle quantities and
// costs) live in the model's side tables, keyed by the flow's address.
#ifndef ORVIK_ENGINE_MODEL_FLOW_H
#define ORVIK_ENGINE_MODEL_FLOW_H

#include "engine/foundation/model_types.h"
#include "engine/foundation/multi_value.h"

#include <compare>
#include <cstdint>

class CModel;
class CAccount;
class CExternalUnit;
class CDriver;
class CVisitor;

struct CAllocKey {
    CAllocKey() = default;
    CAllocKey(long source, long destination) : m_nSrcId(source), m_nDestId(destination) {}

    long SrcId() const { return m_nSrcId; }
    long DestId() const { return m_nDestId; }

    // By source id, then destination id.
    bool operator==(const CAllocKey&) const = default;
    auto operator<=>(const CAllocKey&) const = default;

    long m_nSrcId = -1;
    long m_nDestId = -1;
};

// The order of the flow maps: source id, then destination id.
struct OrderBySource {
    bool operator()(const CAllocKey& a, const CAllocKey& b) const { return a < b; }
};

// The order of the destination indexes: destination id, then source id.
struct OrderByDest {
    bool operator()(const CAllocKey& a, const CAllocKey& b) const
    {
        return a.m_nDestId != b.m_nDestId ? a.m_nDestId < b.m_nDestId
                                          : a.m_nSrcId < b.m_nSrcId;
    }
};

// Idle mode of CAllocation::SetCalculatedCosts.
enum ECalcIdleFlow : int32_t {
    eIdleFlowRemove = 0,   // any value but 1: remove the assigned idle cost
    eIdleFlowSet = 1,      // set it from the assigned idle quantity
};

// The user values of a generated flow; null = not given.
struct AsgnUserVal {
    AsgnUserVal() = default;
    // The defaults that the driver implies.
    explicit AsgnUserVal(const CDriver& driver);

    double m_dFixedQty = kNullMeasure;
    double m_dVariableQty = kNullMeasure;
    double m_dFixedWeight = kNullMeasure;
    double m_dVariableWeight = kNullMeasure;
    double m_dIdleQtyUE = kNullMeasure;
    double m_dAllocatedCost = kNullMeasure;
};

// The data of every flow kind; no virtual functions (flows are stored by value and dispatched
// by their static type).
class CAllocation {
public:
    CAllocation(EItemType type, const CAllocKey* key, const FixVarValue& userQuantity,
                const FixVarValue& cost);

    // ---- identity ---------------------------------------------------------------------------------
    EItemType Type() const { return static_cast<EItemType>(m_nType); }
    // The key of the map node that holds the flow; s_unknownKey while the flow has none.
    const CAllocKey& Key() const { return m_pKey ? *m_pKey : s_unknownKey; }
    long SrcId() const { return Key().m_nSrcId; }
    long DestId() const { return Key().m_nDestId; }
    void SetKey(const CAllocKey* key) { m_pKey = key; }

    // ---- the flag word ----------------------------------------------------------------------------
    bool IsFixedQtyOverridden() const { return (m_nFlags & kFixedOverridden) != 0; }
    void SetFixedQtyOverridden(bool on) { SetFlag(kFixedOverridden, on); }
    bool IsVarQtyOverridden() const { return (m_nFlags & kVarOverridden) != 0; }
    void SetVarQtyOverridden(bool on) { SetFlag(kVarOverridden, on); }
    // A stored value differs from what was loaded.
    bool IsChanged() const { return (m_nFlags & kChanged) != 0; }
    void SetChanged(bool on) { SetFlag(kChanged, on); }

    // ---- ends (the items must exist; std::out_of_range otherwise) -------------------------------
    const CAccount& GetSourceAccount(const CModel& model) const;
    CAccount& GetSourceAccount(CModel& model) const;
    const CExternalUnit& GetSourceExtUnit(const CModel& model) const;
    CExternalUnit& GetSourceExtUnit(CModel& model) const;
    const CAccount& GetDestination(const CModel& model) const;
    CAccount& GetDestination(CModel& model) const;

    // ---- quantities -------------------------------------------------------------------------------
    const FixVarValue& UserQuantity() const { return m_oUserQty; }
    // Writes one part of the user driver quantity (the override bits are the caller's).
    void UserQuantity(EFIXVAR_DIM part, double value) { m_oUserQty[part] = value; }
    double GetDriverQuantityBasic() const { return m_dBasicQty; }
    // The calculated pair as stored (nulls kept).
    const FixVarValue& CalculatedQuantity() const { return m_oCalcQty; }
    // Store a value as read from the database: one part of the calculated quantity or of the
    // cost, or the basic quantity. The changed bit stays as it is.
    void CalculatedQuantity(EFIXVAR_DIM part, double value) { m_oCalcQty[part] = value; }
    void Cost(EFIXVAR_DIM part, double value) { m_oCost[part] = value; }
    void DriverQuantityBasic(double value) { m_dBasicQty = value; }
    // Fixed + variable, each null part counted as 0.
    double GetDriverQuantityCalculated() const;
    // GetDriverQuantityCalculated() + the assigned idle quantity (null as 0).
    double GetDrivenQuantity(const CModel& model) const;
    // What the flow consumes: an assignment its calculated pair; a cost element its user pair,
    // the variable part (when not null or 0) being a rate per unit of the given account's TDQ
    // and multiplied by it (external units pass the destination of each of their flows).
    FixVarValue ConsumedQuantity(const CAccount* account, const CModel& model) const;
    // The basic driver quantity; the arguments are not used.
    double ConsumedQuantityBasic(const CAccount* account, const CModel& model) const;
    // The user part is neither null nor 0.
    bool HasFixedQuantity() const;
    bool HasVariableQuantity() const;

    // ---- per-flow values (model side tables) -----------------------------------------------------
    // The weight pair; the non-const form inserts sWeightOne when missing.
    FixVarValue& Weight(CModel& model);
    FixVarValue Weight(const CModel& model) const;
    // The idle quantity UE; the non-const form inserts null when missing.
    double& IdleQtyUE(CModel& model);
    double IdleQtyUE(const CModel& model) const;
    double AssignedIdleQty(const CModel& model) const;   // null when absent
    double IdleCost(const CModel& model) const;          // the assigned idle cost, 0 when absent
    double AllocatedCost(const CModel& model) const;     // null when absent

    // ---- costs ------------------------------------------------------------------------------------
    FixVarValue UsedCost(const CModel& model) const;
    // (cost fixed + IdleCost, cost variable)
    FixVarValue DrivenCost(const CModel& model) const;
    // (cost fixed + AllocatedCost when not null + IdleCost, cost variable)
    FixVarValue TotalCost(const CModel& model) const;

    // ---- rates ------------------------------------------------------------------------------------
    // Assignments and internal cost elements: the source account's driver rate; external cost
    // elements: the source unit's unit cost; 0 for any other kind.
    double DriverRate(const CModel& model) const;
    // The share of the source account's TDQ that the flow's calculated quantity (UsageRate), its
    // driven quantity (DrivenPct) or its assigned idle quantity (AssignedIdlePct) takes. 0 when
    // the source's TDQ is 0 or an equation error, and (the first two) when the calculated
    // quantity is an equation error. For flows whose source is an account.
    double UsageRate(const CModel& model) const;
    double DrivenPct(const CModel& model) const;
    double AssignedIdlePct(const CModel& model) const;

    // ---- setters; each sets the changed bit when it changes a stored value -------------------------
    void SetDriverQuantityBasic(const double& value);
    // Writes the calculated fixed part.
    void SetDriverQuantityCalculated(const double& value);
    // Stores the pair; sets the changed bit only when its sum differs from the stored sum (the
    // sum is what is saved).
    void SetDriverQuantityCalculated(const FixVarValue& value);
    void SetCalculatedCosts(CModel& model, const FixVarValue& cost, const double& rate,
                            ECalcIdleFlow mode);
    // Null or 0 removes the entry. With mark, an insertion, change or removal sets changed.
    void SetAssignedIdleQty(CModel& model, const double& value, bool mark);
    void SetAssignedIdleCost(CModel& model, const double& value, bool mark);
    // Null removes the entry; 0 is stored.
    void SetAllocatedCost(CModel& model, const double& value, bool mark);
    // Applies the user values of a generated flow; leaves the changed bit alone.
    void SetUserValues(CModel& model, const AsgnUserVal& values);

    // ---- the saver's accessors; 0 for a property the flow does not know -------------------------
    double Prop(const CModel& model, EProperty property) const;
    long PropInt(const CModel& model, EProperty property) const;

    static const CAllocKey s_unknownKey;

private:
    static constexpr uint16_t kFixedOverridden = 0x8000;
    static constexpr uint16_t kVarOverridden = 0x4000;
    static constexpr uint16_t kChanged = 0x2000;

    // quantity / the source account's TDQ; 0 when that TDQ is 0 or an equation error.
    double ShareOfSourceTDQ(const CModel& model, double quantity) const;
    void SetFlag(uint16_t bit, bool on)
    {
        m_nFlags = on ? static_cast<uint16_t>(m_nFlags | bit)
                      : static_cast<uint16_t>(m_nFlags & ~bit);
    }

    uint16_t m_nFlags = 0;
    int16_t m_nType;
    const CAllocKey* m_pKey;
    double m_dBasicQty = kNullMeasure;
    FixVarValue m_oUserQty;
    FixVarValue m_oCalcQty;
    FixVarValue m_oCost;
};

// An assignment: cost from an account to an account through the source's driver.
class CAssignment : public CAllocation {
public:
    CAssignment(const CAllocKey* key, const FixVarValue& userQuantity, const FixVarValue& cost)
        : CAllocation(eItemAssignment, key, userQuantity, cost) {}
    void Accept(CVisitor& visitor);
};

// An internal cost element: cost from an account to an account as a cost element.
class CIBOC : public CAllocation {
public:
    CIBOC(const CAllocKey* key, const FixVarValue& userQuantity, const FixVarValue& cost)
        : CAllocation(eItemIBOC, key, userQuantity, cost) {}
    void Accept(CVisitor& visitor);
};

// An external cost element: cost from an external unit into an account.
class CXBOC : public CAllocation {
public:
    CXBOC(const CAllocKey* key, const FixVarValue& userQuantity, const FixVarValue& cost)
        : CAllocation(eItemXBOC, key, userQuantity, cost) {}
    void Accept(CVisitor& visitor);
};

#endif // ORVIK_ENGINE_MODEL_FLOW_H
