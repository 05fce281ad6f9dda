/*
 * Implements the lazily created cost record of a balance adjustment. Every writer goes through
 * Record, which creates the record on first use, while the flag setters and readers leave a
 * missing record absent. The saver's Prop accessors read costs through CostOf, which picks the
 * kind of cost from the record's item type and cyclic flag. The key helpers look up their accounts
 * in the model's account map.
 */
#include "engine/model/balance_adjustment.h"

#include "engine/model/model.h"
#include "engine/model/visitor.h"

long BalAdjKey::CommonDriverId(const CModel& model) const
{
    // Both ids must be in the model's account map; the lookup uses at, so a missing id is not
    // quietly inserted.
    const long first = model.m_mapAccounts.at(m_nFirst).DriverId();
    const long second = model.m_mapAccounts.at(m_nSecond).DriverId();
    // Driver ids 7 and 7 give 7, while 7 and 9 give 0, so 0 is also the result when both accounts
    // share driver 0.
    return first == second ? first : 0;
}

EModule BalAdjKey::ModuleId(const CModel& model) const
{
    return model.m_mapAccounts.at(m_nFirst).ModuleId();
}

void CBalanceAdjustment::Accept(CVisitor& visitor, const BalAdjKey& key)
{
    visitor.VisitBalanceAdjustment(*this, key);
}

EItemType CBalanceAdjustment::BAItemType() const
{
    // Without a record this gives -1, which is also the item type of a freshly made record until
    // SetBAItemType writes one.
    return static_cast<EItemType>(m_pCost ? m_pCost->m_nItemType : -1);
}

double CBalanceAdjustment::CostOf(EItemType type, bool cyclic) const
{
    // A record counts for exactly one of the four kinds: a cyclic record of assignment type yields
    // its cost from CycleAssigned and 0 from PrimaryAssigned, PrimaryBOC and CycleBOC.
    if (m_pCost && m_pCost->m_nItemType == type && IsCyclic() == cyclic)
        return m_pCost->m_dCost;
    return 0.0;
}

BalAdjCost& CBalanceAdjustment::Record(bool markNew)
{
    if (!m_pCost) {
        BalAdjCost& record = m_pCost.Make();
        // markNew applies only when the record is created, so a later Record(true) on a record
        // made by SetParentId leaves it not new.
        if (markNew)
            record.m_nFlags |= BalAdjCost::kNew;
    }
    return *m_pCost;
}

void CBalanceAdjustment::SetFlag(uint8_t flag, bool on)
{
    if (!m_pCost)
        return;
    m_pCost->m_nFlags = on ? static_cast<uint8_t>(m_pCost->m_nFlags | flag)
                           : static_cast<uint8_t>(m_pCost->m_nFlags & ~flag);
}

void CBalanceAdjustment::SetParentId(long id)
{
    Record(false).m_nParentId = id;
}

void CBalanceAdjustment::SetBAItemType(EItemType type)
{
    Record(true).m_nItemType = static_cast<int16_t>(type);
}

void CBalanceAdjustment::SetCostValue(double& slot, const double& value)
{
    // An equal value leaves the modified flag as it was, so writing the same cost twice does not
    // mark the record.
    if (value == kNullMeasure || slot == value)
        return;
    slot = value;
    // From SetCost and SetAllocatedCost the slot lies in the record, so the flag lands there.
    SetIsModified(true);
}

void CBalanceAdjustment::SetCost(const double& cost)
{
    // Checked before Record so that a null cost creates no record.
    if (cost == kNullMeasure)
        return;
    SetCostValue(Record(true).m_dCost, cost);
}

void CBalanceAdjustment::SetAllocatedCost(const double& cost)
{
    if (cost == kNullMeasure)
        return;
    SetCostValue(Record(true).m_dAllocatedCost, cost);
}

void CBalanceAdjustment::MakeCostRec()
{
    // The new record makes ExistsInPeriod true with both costs 0.
    Record(true);
}

void CBalanceAdjustment::ClearFlags()
{
    SetFlag(BalAdjCost::kNew | BalAdjCost::kModified, false);
}

double CBalanceAdjustment::Prop(const CModel&, EProperty property) const
{
    double value;
    switch (property) {
    case ePropPrimaryAssignedCost:
        value = PrimaryAssigned();
        break;
    case ePropCECost:
        value = PrimaryBOC();
        break;
    case ePropRecipRcvdAsgn:
        value = CycleAssigned();
        break;
    case ePropRecipRcvdCE:
        value = CycleBOC();
        break;
    case ePropAllocatedCost:
    case ePropReceivedAllocatedCost:
        value = AllocatedCost();
        break;
    default:
        return 0.0;
    }
    // Zero goes to the saver as the null measure, so a missing record or a non-matching kind saves
    // as null; unlisted properties return a plain 0.0 instead.
    return value == 0.0 ? kNullMeasure : value;
}

long CBalanceAdjustment::PropInt(const CModel& model, EProperty property) const
{
    switch (property) {
    case ePropParentId:
        return ParentId();
    case ePropPeriodId:
        // Period and scenario come from the model, since the adjustment stores neither.
        return model.m_nPeriod;
    case ePropScenarioId:
        return model.m_nScenario;
    case ePropId:
        return m_nId;
    default:
        return 0;
    }
}

short CBalanceAdjustment::PropShort(const CModel&, EProperty property) const
{
    switch (property) {
    case ePropType:
        return static_cast<short>(eItemBalanceAdj);
    case ePropBAItemType:
        return static_cast<short>(BAItemType());
    default:
        return 0;
    }
}
