/*
 * Builds the process-wide property table g_EqnProperty. The constructor first adds one entry per
 * row of kRows and then ors item-kind bits into the entries that apply to accounts, external
 * units, assignments and dimension members. Each entry lives in m_byId; m_byName points at it from
 * an index that ignores case, and m_direct gives array lookups for ids in the direct range.
 * Renames go through PropDef::setName, which asks the owning table to move the entry's name index
 * key and bump the names version.
 */
#include "engine/formula/eqn_property.h"

#include "engine/foundation/model_types.h"

namespace {

// A row of the initial table. The id is kept as int32_t and becomes an EProperty when Add is
// called.
struct Row {
    int32_t id;
    const wchar_t* name;
    EDataType type;
};

// In the order in which the table adds them.
const Row kRows[] = {
    {ePropAllocatedCost, L"AllocatedCost", eDtDouble},
    {ePropAssignedCost, L"AssignedCost", eDtDouble},
    {ePropAssignedIdleCost, L"AssignedIdleCost", eDtDouble},
    {ePropAssignedNonReciprocalCost, L"AssignedNonReciprocalCost", eDtDouble},
    {ePropAssignedReciprocalCost, L"AssignedReciprocalCost", eDtDouble},
    {ePropCost, L"Cost", eDtDouble},
    {ePropEnteredCost, L"EnteredCost", eDtDouble},
    {ePropDrivableCost, L"DrivableCost", eDtDouble},
    {ePropDrivenCost, L"DrivenCost", eDtDouble},
    {ePropDriverRate, L"DriverRate", eDtDouble},
    {ePropIdleCost, L"IdleCost", eDtDouble},
    {ePropProfit, L"Profit", eDtDouble},
    {ePropReceivedAllocatedCost, L"ReceivedAllocatedCost", eDtDouble},
    {ePropReceivedAssignmentCost, L"ReceivedAssignmentCost", eDtDouble},
    {ePropReceivedBOCCost, L"ReceivedBOCCost", eDtDouble},
    {ePropReceivedCost, L"ReceivedCost", eDtDouble},
    {ePropReceivedDrivenCost, L"ReceivedDrivenCost", eDtDouble},
    {ePropReceivedNonReciprocalCost, L"ReceivedNonReciprocalCost", eDtDouble},
    {ePropReceivedReciprocalCost, L"ReceivedReciprocalCost", eDtDouble},
    {ePropRevenue, L"Revenue", eDtDouble},
    {ePropUnassignedCost, L"UnassignedCost", eDtDouble},
    {ePropUnitCost, L"UnitCost", eDtDouble},
    {ePropUnitProfit, L"UnitProfit", eDtDouble},
    {ePropUnitRevenue, L"UnitRevenue", eDtDouble},
    {ePropUsedCost, L"UsedCost", eDtDouble},
    {ePropDriverQuantityCalculated, L"DriverQuantityCalculated", eDtDouble},
    {ePropDriverQuantityFixed, L"DriverQuantityFixed", eDtDouble},
    {ePropDriverQuantityVariable, L"DriverQuantityVariable", eDtDouble},
    {ePropDriverWeightFixed, L"DriverWeightFixed", eDtDouble},
    {ePropDriverWeightVariable, L"DriverWeightVariable", eDtDouble},
    {ePropIdleDriverQuantityUE, L"IdleDriverQuantityUE", eDtDouble},
    {ePropIdleQuantity, L"IdleQuantity", eDtDouble},
    {ePropOutputQuantity, L"OutputQuantity", eDtDouble},
    {ePropUserOutputQuantity, L"OutputQuantityUE", eDtDouble},
    {ePropSoldQuantity, L"SoldQuantity", eDtDouble},
    {ePropTotalDriverQuantity, L"TDQ", eDtDouble},
    {ePropTDQCalculated, L"TDQCalculated", eDtDouble},
    {ePropUserTotalDriverQuantity, L"TDQUE", eDtDouble},
    {ePropTDQBasic, L"TDQBasic", eDtDouble},
    {ePropUsedQuantity, L"UsedQuantity", eDtDouble},
    {ePropAssignedIdleQuantity, L"AssignedIdleQuantity", eDtDouble},
    {ePropDrivenQuantity, L"DrivenQuantity", eDtDouble},
    {ePropDriverQuantityBasic, L"DriverQuantityBasic", eDtDouble},
    {ePropIdleDriverQuantity, L"IdleDriverQuantity", eDtDouble},
    {ePropDimLevelNumber, L"DimLevelNumber", eDtInteger},
    {ePropDimLevelName, L"DimLevelName", eDtWString},
    {ePropDimMemName, L"DimMemName", eDtWString},
    {ePropDimMemRef, L"DimMemRef", eDtWString},
    {ePropDriverName, L"DriverName", eDtWString},
    {ePropName, L"Name", eDtWString},
    {ePropReference, L"Reference", eDtWString},
};

// Ors bit into each listed id. The array size is deduced from the argument, and setFlag skips any
// id the table lacks.
template <size_t N>
void SetFlags(EqnProperty& table, const int32_t (&validProps)[N], EItemPropFlag bit)
{
    // Each id is cast back to EProperty, so the int32_t lists above can use the enum constants
    // directly.
    for (int32_t id : validProps)
        table.setFlag(EProperty(id), bit);
}

} // namespace

// The one table of the process, built during static initialization of this translation unit.
EqnProperty g_EqnProperty;

PropDef::PropDef(EProperty propId, EDataType dataType, const std::wstring& propName,
                 EqnProperty* table)
    : id(propId), type(dataType), name(propName), owner(table)
{
}

void PropDef::setName(const std::wstring& newName)
{
    // An entry with no owner has no name index to keep in step, so it just takes the new name.
    if (owner)
        owner->rename(*this, newName);
    else
        name = newName;
}

EqnProperty::EqnProperty()
{
    for (const Row& row : kRows)
        Add(EProperty(row.id), row.name, row.type);
    // Flags are set only after every row is added. setFlag ignores ids it cannot find, so a flag
    // set before its row existed would be lost.
    initAcctProps();
    initExtUnitProps();
    initAsgnProps();
    initDmemProps();
}

void EqnProperty::Add(EProperty id, const wchar_t* name, EDataType type)
{
    // try_emplace builds the PropDef in place from (id, type, name, this) only when the id is new.
    // A repeated id returns added false and leaves the name index, the direct slots and the
    // version unchanged.
    auto [position, added] = m_byId.try_emplace(id, id, type, name, this);
    if (!added)
        return;
    // The index stores the map iterator, which std::map keeps valid across later inserts. Names
    // are compared without regard to case, so a name that differs from an indexed one only in case
    // is not indexed, and that entry is found by id only.
    m_byName.try_emplace(position->second.name, position);
    ++m_namesVersion;
    // Ids in [1000, 1256) get an array slot: id 1005 lands in slot 5, while other ids are looked
    // up in the map. The stored pointer stays valid because std::map nodes never move.
    const int32_t slot = static_cast<int32_t>(id) - kFirstDirectId;
    if (slot >= 0 && slot < kDirectIds)
        m_direct[static_cast<size_t>(slot)] = &position->second;
}

void EqnProperty::setFlag(EProperty id, EItemPropFlag mask)
{
    if (PropDef* def = find(id))
        def->setFlag(mask);
}

PropDef* EqnProperty::findOutsideDirectIds(EProperty id)
{
    auto found = m_byId.find(id);
    return found == m_byId.end() ? nullptr : &found->second;
}

PropDef* EqnProperty::find(const std::wstring& name)
{
    auto found = m_byName.find(name);
    return found == m_byName.end() ? nullptr : &found->second->second;
}

const PropDef* EqnProperty::find(const std::wstring& name) const
{
    // A lookup does not change the table; the cast only reuses the non-const overload.
    return const_cast<EqnProperty*>(this)->find(name);
}

void EqnProperty::rename(PropDef& def, const std::wstring& newName)
{
    // Only an exact match returns here. A change of case alone, such as cost to Cost, goes on,
    // because the case-blind index then finds this same entry as the taken name.
    if (newName == def.name)
        return;
    auto taken = m_byName.find(newName);
    // A name already held by another entry, compared without regard to case, refuses the rename.
    if (taken != m_byName.end() && &taken->second->second != &def)
        return;
    auto own = m_byName.find(def.name);
    // The old name locates this entry's index key; when nothing is found, nothing changes.
    if (own == m_byName.end())
        return;
    ById::iterator position = own->second;
    // A std::map key cannot be changed in place, so the old key is erased and the same iterator is
    // emplaced again. The emplace reads def.name, so the name must be assigned before it.
    m_byName.erase(own);
    def.name = newName;
    m_byName.emplace(def.name, position);
    // Bumped so that a caller that remembered a name as missing looks it up again.
    ++m_namesVersion;
}

void EqnProperty::initAcctProps()
{
    static const int32_t validProps[] = {
        ePropAllocatedCost, ePropAssignedCost, ePropAssignedIdleCost,
        ePropAssignedNonReciprocalCost, ePropAssignedReciprocalCost, ePropCost, ePropEnteredCost,
        ePropDrivableCost, ePropDrivenCost, ePropDriverRate, ePropIdleCost, ePropProfit,
        ePropReceivedAllocatedCost, ePropReceivedAssignmentCost, ePropReceivedBOCCost,
        ePropReceivedCost, ePropReceivedDrivenCost, ePropReceivedNonReciprocalCost,
        ePropReceivedReciprocalCost, ePropRevenue, ePropUnassignedCost, ePropUnitCost,
        ePropUnitProfit, ePropUnitRevenue, ePropUsedCost, ePropIdleQuantity, ePropOutputQuantity,
        ePropUserOutputQuantity, ePropSoldQuantity, ePropTotalDriverQuantity, ePropTDQCalculated,
        ePropUserTotalDriverQuantity, ePropTDQBasic, ePropUsedQuantity, ePropAssignedIdleQuantity,
        ePropDrivenQuantity, ePropDriverName, ePropName, ePropReference,
    };
    // Properties absent from this list, such as the driver quantity and weight ids and the
    // dimension-level ids, keep no account bit, so isItemProp(eItemPropAcct) is false for them.
    SetFlags(*this, validProps, eItemPropAcct);
}

void EqnProperty::initExtUnitProps()
{
    static const int32_t validProps[] = {
        ePropAllocatedCost, ePropAssignedCost, ePropCost, ePropDrivableCost, ePropDrivenCost,
        ePropDriverRate, ePropUnitCost, ePropUsedCost, ePropOutputQuantity,
        ePropTotalDriverQuantity, ePropTDQCalculated, ePropTDQBasic, ePropUsedQuantity,
        ePropDriverName, ePropName, ePropReference,
    };
    // External units get a narrower set than accounts: for example, no revenue, profit or idle
    // ids.
    SetFlags(*this, validProps, eItemPropExtUnit);
}

void EqnProperty::initAsgnProps()
{
    static const int32_t validProps[] = {
        ePropAllocatedCost, ePropAssignedIdleCost, ePropCost, ePropDrivenCost, ePropDriverRate,
        ePropIdleCost, ePropUnitCost, ePropUsedCost, ePropDriverQuantityCalculated,
        ePropDriverQuantityFixed, ePropDriverQuantityVariable, ePropDriverWeightFixed,
        ePropDriverWeightVariable, ePropIdleDriverQuantityUE,
    };
    // Assignments get the flow-level driver quantities and weights, which accounts and external
    // units lack.
    SetFlags(*this, validProps, eItemPropAsgn);
}

void EqnProperty::initDmemProps()
{
    static const int32_t validProps[] = {
        ePropDimLevelNumber, ePropDimLevelName, ePropDimMemName, ePropDimMemRef,
        ePropDimLevelNumber, ePropName, ePropReference,
    };
    // Members carry only the level, member-name, name and reference ids; none of the cost or
    // quantity ids gets this bit.
    SetFlags(*this, validProps, eItemPropDmem);
}
