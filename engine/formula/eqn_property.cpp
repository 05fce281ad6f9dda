#include "engine/formula/eqn_property.h"

namespace {

struct Row {
    int32_t id;
    const wchar_t* name;
    EDataType type;
};

// In the order in which the table adds them.
const Row kRows[] = {
    {1219, L"AllocatedCost", eDtDouble},
    {1129, L"AssignedCost", eDtDouble},
    {1132, L"AssignedIdleCost", eDtDouble},
    {1136, L"AssignedNonReciprocalCost", eDtDouble},
    {1022, L"AssignedReciprocalCost", eDtDouble},
    {1001, L"Cost", eDtDouble},
    {1002, L"EnteredCost", eDtDouble},
    {1220, L"DrivableCost", eDtDouble},
    {1235, L"DrivenCost", eDtDouble},
    {1045, L"DriverRate", eDtDouble},
    {1003, L"IdleCost", eDtDouble},
    {1069, L"Profit", eDtDouble},
    {1233, L"ReceivedAllocatedCost", eDtDouble},
    {1004, L"ReceivedAssignmentCost", eDtDouble},
    {1005, L"ReceivedBOCCost", eDtDouble},
    {1149, L"ReceivedCost", eDtDouble},
    {1234, L"ReceivedDrivenCost", eDtDouble},
    {1152, L"ReceivedNonReciprocalCost", eDtDouble},
    {1025, L"ReceivedReciprocalCost", eDtDouble},
    {1079, L"Revenue", eDtDouble},
    {1155, L"UnassignedCost", eDtDouble},
    {1082, L"UnitCost", eDtDouble},
    {1160, L"UnitProfit", eDtDouble},
    {1161, L"UnitRevenue", eDtDouble},
    {1162, L"UsedCost", eDtDouble},
    {1139, L"DriverQuantityCalculated", eDtDouble},
    {1042, L"DriverQuantityFixed", eDtDouble},
    {1043, L"DriverQuantityVariable", eDtDouble},
    {1048, L"DriverWeightFixed", eDtDouble},
    {1049, L"DriverWeightVariable", eDtDouble},
    {1228, L"IdleDriverQuantityUE", eDtDouble},
    {1058, L"IdleQuantity", eDtDouble},
    {1071, L"OutputQuantity", eDtDouble},
    {1084, L"OutputQuantityUE", eDtDouble},
    {1076, L"SoldQuantity", eDtDouble},
    {1036, L"TDQ", eDtDouble},
    {1153, L"TDQCalculated", eDtDouble},
    {1154, L"TDQUE", eDtDouble},
    {1165, L"TDQBasic", eDtDouble},
    {1077, L"UsedQuantity", eDtDouble},
    {1135, L"AssignedIdleQuantity", eDtDouble},
    {1227, L"DrivenQuantity", eDtDouble},
    {1164, L"DriverQuantityBasic", eDtDouble},
    {1230, L"IdleDriverQuantity", eDtDouble},
    {1031, L"DimLevelNumber", eDtInteger},
    {1030, L"DimLevelName", eDtWString},
    {1032, L"DimMemName", eDtWString},
    {1033, L"DimMemRef", eDtWString},
    {1035, L"DriverName", eDtWString},
    {1065, L"Name", eDtWString},
    {1078, L"Reference", eDtWString},
};

template <size_t N>
void SetFlags(EqnProperty& table, const int32_t (&validProps)[N], EItemPropFlag bit)
{
    for (int32_t id : validProps)
        table.setFlag(EProperty(id), bit);
}

} // namespace

EqnProperty g_EqnProperty;

PropDef::PropDef(EProperty propId, EDataType dataType, const std::wstring& propName,
                 EqnProperty* table)
    : id(propId), type(dataType), name(propName), owner(table)
{
}

void PropDef::setName(const std::wstring& newName)
{
    if (owner)
        owner->rename(*this, newName);
    else
        name = newName;
}

EqnProperty::EqnProperty()
{
    for (const Row& row : kRows)
        Add(EProperty(row.id), row.name, row.type);
    initAcctProps();
    initExtUnitProps();
    initAsgnProps();
    initDmemProps();
}

void EqnProperty::Add(EProperty id, const wchar_t* name, EDataType type)
{
    auto [position, added] = m_byId.try_emplace(id, id, type, name, this);
    if (!added)
        return;
    m_byName.try_emplace(position->second.name, position);
    ++m_namesVersion;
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
    return const_cast<EqnProperty*>(this)->find(name);
}

void EqnProperty::rename(PropDef& def, const std::wstring& newName)
{
    if (newName == def.name)
        return;
    auto taken = m_byName.find(newName);
    if (taken != m_byName.end() && &taken->second->second != &def)
        return;
    auto own = m_byName.find(def.name);
    if (own == m_byName.end())
        return;
    ById::iterator position = own->second;
    m_byName.erase(own);
    def.name = newName;
    m_byName.emplace(def.name, position);
    ++m_namesVersion;
}

void EqnProperty::initAcctProps()
{
    static const int32_t validProps[] = {
        1219, 1129, 1132, 1136, 1022, 1001, 1002, 1220, 1235, 1045, 1003, 1069, 1233,
        1004, 1005, 1149, 1234, 1152, 1025, 1079, 1155, 1082, 1160, 1161, 1162, 1058,
        1071, 1084, 1076, 1036, 1153, 1154, 1165, 1077, 1135, 1227, 1035, 1065, 1078,
    };
    SetFlags(*this, validProps, eItemPropAcct);
}

void EqnProperty::initExtUnitProps()
{
    static const int32_t validProps[] = {
        1219, 1129, 1001, 1220, 1235, 1045, 1082, 1162,
        1071, 1036, 1153, 1165, 1077, 1035, 1065, 1078,
    };
    SetFlags(*this, validProps, eItemPropExtUnit);
}

void EqnProperty::initAsgnProps()
{
    static const int32_t validProps[] = {
        1219, 1132, 1001, 1235, 1045, 1003, 1082, 1162, 1139, 1042, 1043, 1048, 1049, 1228,
    };
    SetFlags(*this, validProps, eItemPropAsgn);
}

void EqnProperty::initDmemProps()
{
    static const int32_t validProps[] = {1031, 1030, 1032, 1033, 1031, 1065, 1078};
    SetFlags(*this, validProps, eItemPropDmem);
}
