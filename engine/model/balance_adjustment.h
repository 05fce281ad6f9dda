// Balance adjustments: per pair of accounts (the two ends of an assignment or internal cost
// element) an adjustment cost and an allocated cost, which centers roll up as primary or
// reciprocal cost. The cost record exists only once something was written.
#ifndef ORVIK_ENGINE_MODEL_BALANCE_ADJUSTMENT_H
#define ORVIK_ENGINE_MODEL_BALANCE_ADJUSTMENT_H

#include "engine/foundation/model_types.h"
#include "engine/foundation/multi_value.h"

#include "engine/model/copying_ptr.h"

#include <compare>
#include <cstdint>

class CModel;
class CVisitor;

// The source and destination account of the adjusted flow.
struct BalAdjKey {
    BalAdjKey() = default;
    BalAdjKey(long first, long second) : m_nFirst(first), m_nSecond(second) {}

    // By the first id, then the second.
    bool operator==(const BalAdjKey&) const = default;
    auto operator<=>(const BalAdjKey&) const = default;

    // The driver id of both accounts when they have the same one, else 0.
    long CommonDriverId(const CModel& model) const;
    // The module of the first account.
    EModule ModuleId(const CModel& model) const;

    long m_nFirst = 0;
    long m_nSecond = 0;
};

struct BalAdjCost {
    static constexpr uint8_t kNew = 0x80;
    static constexpr uint8_t kModified = 0x40;
    static constexpr uint8_t kCyclic = 0x20;

    double m_dCost = 0.0;
    double m_dAllocatedCost = 0.0;
    long m_nParentId = 0;
    int16_t m_nItemType = -1;
    uint8_t m_nFlags = 0;
};

class CBalanceAdjustment {
public:
    // Copies get their own cost record (or none).
    explicit CBalanceAdjustment(long id) : m_nId(id) {}

    void Accept(CVisitor& visitor, const BalAdjKey& key);

    long Id() const { return m_nId; }
    void SetId(long id) { m_nId = id; }
    // The adjustment exists in the current period exactly when it has a cost record.
    bool ExistsInPeriod() const { return static_cast<bool>(m_pCost); }

    // ---- readers: 0, -1 or false without a record ------------------------------------------------
    double Cost() const { return m_pCost ? m_pCost->m_dCost : 0.0; }
    double AllocatedCost() const { return m_pCost ? m_pCost->m_dAllocatedCost : 0.0; }
    long ParentId() const { return m_pCost ? m_pCost->m_nParentId : 0; }
    EItemType BAItemType() const;
    bool IsNew() const { return HasFlag(BalAdjCost::kNew); }
    bool IsModified() const { return HasFlag(BalAdjCost::kModified); }
    bool IsCyclic() const { return HasFlag(BalAdjCost::kCyclic); }
    // The cost by kind: assignment or cost element, outside or inside a cycle.
    double PrimaryAssigned() const { return CostOf(eItemAssignment, false); }
    double PrimaryBOC() const { return CostOf(eItemIBOC, false); }
    double CycleAssigned() const { return CostOf(eItemAssignment, true); }
    double CycleBOC() const { return CostOf(eItemIBOC, true); }

    // ---- writers ----------------------------------------------------------------------------------
    // A record made by SetParentId is not new; one made by any other writer is.
    void SetParentId(long id);
    void SetBAItemType(EItemType type);
    // Null changes nothing; a different value is stored and marks the record modified.
    void SetCost(const double& cost);
    void SetAllocatedCost(const double& cost);
    void MakeCostRec();
    // The rule of SetCost for one value of an existing record.
    void SetCostValue(double& slot, const double& value);
    // Clears new and modified; keeps cyclic.
    void ClearFlags();
    // Nothing without a record.
    void SetIsModified(bool on) { SetFlag(BalAdjCost::kModified, on); }
    void SetIsNew(bool on) { SetFlag(BalAdjCost::kNew, on); }
    void SetIsCyclic(bool on) { SetFlag(BalAdjCost::kCyclic, on); }

    // ---- the saver's accessors --------------------------------------------------------------------
    double Prop(const CModel& model, EProperty property) const;
    long PropInt(const CModel& model, EProperty property) const;
    short PropShort(const CModel& model, EProperty property) const;

private:
    BalAdjCost& Record(bool markNew);
    bool HasFlag(uint8_t flag) const { return m_pCost && (m_pCost->m_nFlags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on);
    double CostOf(EItemType type, bool cyclic) const;

    long m_nId;
    CopyingPtr<BalAdjCost> m_pCost;
};

#endif // ORVIK_ENGINE_MODEL_BALANCE_ADJUSTMENT_H
