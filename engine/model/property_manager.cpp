/*
 * Builds the property catalogue in a fixed order: data types with their column types, property
 * definitions read from the database, the two engine properties, the fixed item types, the
 * item/property relations read from the database, and then the engine's own pairs. Each step needs
 * the maps filled before it, because property traits point at data-type entries and item
 * definitions point at property traits; std::map nodes keep those pointers valid until Clear. The
 * add steps use try_emplace, so a first definition wins over later ones.
 */
#include "engine/model/property_manager.h"

#include "engine/db/property_queries.h"

#include <initializer_list>

namespace {

// ---- the fixed part of the catalogue -----------------------------------------------------------

struct DataTypeRow {
    EDataType type;
    unsigned long size;
    const wchar_t* name;
};

// eDtError takes the catalogue name SmallInt and size 2, the same as eDtSmallInt.
const DataTypeRow kDataTypes[] = {
    {eDtInteger, 8, L"Integer"},  {eDtDouble, 8, L"Double"},   {eDtWString, 0, L"WSTRING"},
    {eDtBoolean, 1, L"Boolean"},  {eDtSmallInt, 2, L"SmallInt"}, {eDtBinary, 0, L"Binary"},
    {eDtTimeStamp, 0, L"TimeStamp"}, {eDtDate, 0, L"Date"},     {eDtError, 2, L"SmallInt"},
};

// The column type of a data type per database kind.
struct ColumnTypeRow {
    EDataType type;
    const wchar_t* sqlServer;
    const wchar_t* oracle;
    const wchar_t* mySql;
};

// Only these six data types get column types. For TimeStamp, Date and Error, DbName returns the
// empty text.
const ColumnTypeRow kColumnTypes[] = {
    {eDtInteger, L"Integer", L"NUMBER(10)", L"INT(10)"},
    {eDtDouble, L"Float", L"FLOAT(53)", L"FLOAT(53)"},
    {eDtBoolean, L"Bit", L"NUMBER(1)", L"BIT"},
    {eDtSmallInt, L"SmallInt", L"NUMBER(5)", L"SMALLINT(5)"},
    {eDtBinary, L"NText", L"NCLOB", L"LONGTEXT"},
    {eDtWString, L"NVarChar(2000)", L"NVARCHAR2(2000)", L"varchar(2000)"},
};

struct ItemDefRow {
    EItemType type;
    const wchar_t* name;
    const wchar_t* table;
    const wchar_t* alias;
    EItemFlags flags;
};

// Four item types share AccountCenter and four share CostElement; every other row has a table of
// its own. Among these rows, HasTypeField is therefore true only for those two tables.
const ItemDefRow kItemDefs[] = {
    {eItemAccount, L"Account", L"AccountCenter", L"A", eItemFlagPeriodic},
    {eItemCenter, L"Center", L"AccountCenter", L"C", eItemFlagPeriodic},
    {eItemExternalUnit, L"External Unit", L"AccountCenter", L"XU", eItemFlagPeriodic},
    {eItemBalanceAdj, L"Balance Adjustment", L"AccountCenter", L"BA", eItemFlagPeriodic},
    {eItemEnteredCE, L"Entered Cost Element", L"CostElement", L"CEE", eItemFlagPeriodic},
    {eItemAssignment, L"Assignment", L"CostElement", L"CEA", eItemFlagPeriodic},
    {eItemIBOC, L"Internal Cost Element", L"CostElement", L"CEI", eItemFlagPeriodic},
    {eItemXBOC, L"External Cost Element", L"CostElement", L"CEX", eItemFlagPeriodic},
    {eItemDriver, L"Driver", L"Driver", L"D", eItemFlagNoPeriod},
    {eItemDimension, L"Dimension", L"Dimension", L"DIM", eItemFlagNoPeriod},
    {eItemDimMember, L"Dimension Member", L"DimMember", L"DM", eItemFlagNoPeriod},
    {eItemDimLevel, L"Dimension Level", L"DimLevel", L"DL", eItemFlagNoPeriod},
    {eItemDimView, L"DimView", L"DimView", L"DV", eItemFlagNoPeriod},
    {eItemDimViewOrder, L"DimViewOrder", L"DimViewOrder", L"DVO", eItemFlagNoPeriod},
    {eItemModuleHierarchy, L"Module Hierarchy", L"DimViewHierarchy", L"H", eItemFlagNoPeriod},
    {eItemModuleDef, L"Module Definition", L"ModuleDefinition", L"MDF", eItemFlagGlobal},
    {eItemPeriodDef, L"Period Definition", L"PeriodDefinition", L"PDF", eItemFlagGlobal},
    {eItemPeriodLevel, L"Period Levels", L"PeriodLevel", L"PLV", eItemFlagGlobal},
    {eItemScenarioDef, L"Scenario Definition", L"ScenarioDefinition", L"SDF", eItemFlagGlobal},
    {eItemScenarioLevel, L"Scenario Levels", L"ScenarioLevel", L"SLV", eItemFlagGlobal},
    {eItemAttrAssoc, L"Attribute Association", L"AttributeAssociation", L"AA",
     eItemFlagPeriodic},
    {eItemAttribute, L"Attribute", L"Attribute", L"ATTR", eItemFlagNoPeriod},
    {eItemAttrPeriodic, L"AttributePeriodic", L"AttributePeriodic", L"APER", eItemFlagPeriodic},
    {eItemRCFacts, L"RC Facts", L"ContribRes", L"RC", eItemFlagPeriodic},
    {eItemMSCFacts, L"MSC Facts", L"Contribution", L"MSC", eItemFlagPeriodic},
    {eItemMSCDim, L"MSC Dim", L"ContributionDim", L"MSCDIM", eItemFlagPeriodic},
    {eItemMSCAttr, L"MSC Attr", L"ContributionAttr", L"MSCATTR", eItemFlagPeriodic},
    {eItemCycle, L"Cycles", L"Cycle", L"CY", eItemFlagPeriodic},
};

// Properties the engine defines itself, in place of the database's definition.
struct EnginePropertyRow {
    EProperty property;
    EDataType type;
    const wchar_t* name;
};

// Initialize assigns these over any definition read for the same id. They do not go through
// AddPropDef, so their names are not entered in the column index; an index entry made for the
// database's definition stays and now leads to the engine's trait.
const EnginePropertyRow kEngineProperties[] = {
    {ePropItemType, eDtSmallInt, L"ItemType"},
    {ePropDimensionMemberId, eDtInteger, L"DimensionMemberId"},
};

// Item/property pairs added after the database's relations, in this order.
struct EnginePairRow {
    EItemType type;
    EProperty property;
    EProfDefFlags flags;
};

// A pair that the database relations already supplied keeps the database's flags, because
// AddProperty keeps the first entry; the two DimLevel key flags take effect only where those pairs
// are new.
const EnginePairRow kEnginePairs[] = {
    {eItemBalanceAdj, ePropBAItemType, eProfDefNone},
    {eItemModuleDef, ePropName, eProfDefNone},
    {eItemModuleDef, ePropId, eProfDefNone},
    {eItemDimView, ePropId, eProfDefNone},
    {eItemDimView, ePropName, eProfDefNone},
    {eItemDimView, ePropDimViewType, eProfDefNone},
    {eItemDimView, ePropModuleId, eProfDefNone},
    {eItemDimView, ePropIsDefault, eProfDefNone},
    {eItemDimViewOrder, ePropDimViewId, eProfDefNone},
    {eItemDimViewOrder, ePropDimensionId, eProfDefNone},
    {eItemDimViewOrder, ePropSequenceNo, eProfDefNone},
    {eItemAttrAssoc, ePropAttributeType, eProfDefNone},
    {eItemAttrAssoc, ePropItemType, eProfDefNone},
    {eItemDimLevel, ePropLevelId, eProfDefKey},
    {eItemDimLevel, ePropDimensionId, eProfDefKey},
};

// The key rule: item types and their key properties.
struct KeyRow {
    std::initializer_list<int> types;
    std::initializer_list<int> properties;
};

// IsKey uses the first row whose type list holds the item type, and that row alone decides. An
// item type that appears in no row has no keys.
const KeyRow kKeys[] = {
    {{2, 3, 4, 13, 27, 60}, {ePropPeriodId, ePropScenarioId, ePropId}},
    {{5, 11, 12, 62}, {ePropDestinationId, ePropPeriodId, ePropScenarioId, ePropSourceId}},
    {{10}, {ePropItemId, ePropPeriodId, ePropScenarioId, ePropAttributeId}},
    {{61}, {ePropItemId, ePropPeriodId, ePropScenarioId, ePropId}},
    {{45}, {ePropDimViewId, ePropId}},
    {{6, 9, 24, 26, 37, 40, 42, 44}, {ePropId}},
    {{53}, {ePropDimensionId, ePropLevelId}},
    {{54, 55}, {ePropLevelId}},
    {{57}, {ePropDimensionId, ePropDimViewId}},
    {{63}, {ePropPeriodId, ePropScenarioId, ePropStage}},
    {{64}, {ePropDimensionId, ePropPeriodId, ePropScenarioId, ePropStage}},
    {{65}, {ePropPeriodId, ePropScenarioId, ePropAttributeId, ePropStage}},
};

bool Contains(std::initializer_list<int> values, int value)
{
    for (int v : values)
        if (v == value)
            return true;
    return false;
}

} // namespace

// ---- CDataTrait ----------------------------------------------------------------------------------

CDataTrait::CDataTrait(EDataType type, unsigned long size, const wchar_t* name)
    : m_eType(type), m_nSize(size), m_strName(name ? name : L"")
{
}

// A database kind with no registered column type gives the empty text, never null.
const wchar_t* CDataTrait::DbName(EDbType db) const
{
    const auto it = m_mapDbNames.find(db);
    return it == m_mapDbNames.end() ? L"" : it->second.c_str();
}

void CDataTrait::setDbName(EDbType db, const wchar_t* name)
{
    // Unlike the catalogue's add steps, a second call for the same database kind replaces the
    // text; a null name is stored as empty.
    m_mapDbNames[db] = name ? name : L"";
}

// ---- CPropertyTrait, CPropertyDef, CItemDef ------------------------------------------------------

CPropertyTrait::CPropertyTrait(EProperty type, const CDataTrait& dataType, const wchar_t* colName,
                               const wchar_t* apiName)
    : m_eType(type),
      m_strColName(colName ? colName : L""),
      m_strAPIName(apiName ? apiName : L""),
      m_pDataType(&dataType)
{
}

// A default-constructed definition, such as the empty entry CItemDef::Property returns, has no
// trait. Its accessors then read a shared empty trait, so ColName gives the empty text and Type
// gives ePropNone.
const CPropertyTrait& CPropertyDef::Trait() const
{
    static const CPropertyTrait empty;
    return m_pTrait ? *m_pTrait : empty;
}

CItemDef::CItemDef(EItemType type, EItemFlags flags, const wchar_t* name, const wchar_t* table,
                   const wchar_t* alias)
    : m_eType(type),
      m_eFlags(flags),
      m_strName(name ? name : L""),
      m_strTable(table ? table : L""),
      m_strAlias(alias ? alias : L"")
{
}

const CPropertyDef& CItemDef::Property(EProperty property) const
{
    static const CPropertyDef empty;
    const auto it = m_mapProps.find(property);
    return it == m_mapProps.end() ? empty : it->second;
}

void CItemDef::GetKeys(std::set<int>& keys) const
{
    // Every bit of eProfDefKey must be set in the flags. Ids already in the set stay there.
    for (const auto& [id, def] : m_mapProps)
        if ((def.Flags() & eProfDefKey) == eProfDefKey)
            keys.insert(id);
}

void CItemDef::AddProperty(const CPropertyTrait& trait, EProfDefFlags flags)
{
    // Stores a pointer to the trait, which must outlive this definition; in the manager the trait
    // is a node of the property map.
    m_mapProps.try_emplace(trait.Type(), trait, flags);
}

// ---- CPropertyManager ----------------------------------------------------------------------------

void CPropertyManager::Initialize(long model)
{
    // Data types come first because property definitions are typed from them. Definitions come
    // before item relations because each relation needs the property's trait.
    RegisterDataTypes();
    ReadPropertyDefinitions(model);
    // Assignment, not try_emplace: these two properties always take the engine's type and name,
    // replacing a database row for the same id in place.
    for (const EnginePropertyRow& row : kEngineProperties)
        m_mapProperties[row.property] =
            CPropertyTrait(row.property, DataType(row.type), row.name, row.name);
    RegisterItemDefs();
    ReadItemProperties(model);
    // Runs last, so a relation read from the database for the same item type and property keeps
    // its flags over the engine's pair.
    AddEnginePairs();
}

void CPropertyManager::Clear()
{
    // Clears the maps that hold pointers before the maps they point into: item definitions, then
    // the column index, then properties, then data types.
    m_mapItemDefs.clear();
    m_mapColumns.clear();
    m_mapProperties.clear();
    m_mapDataTypes.clear();
}

void CPropertyManager::RegisterDataTypes()
{
    for (const DataTypeRow& row : kDataTypes)
        m_mapDataTypes.try_emplace(row.type, row.type, row.size, row.name);
    for (const ColumnTypeRow& row : kColumnTypes) {
        // Every type in kColumnTypes is also in kDataTypes, so this finds the entry registered
        // above rather than creating one.
        CDataTrait& trait = m_mapDataTypes[row.type];
        trait.setDbName(eDbSQLServer, row.sqlServer);
        trait.setDbName(eDbOracle, row.oracle);
        trait.setDbName(eDbMySQL, row.mySql);
    }
}

void CPropertyManager::RegisterItemDefs()
{
    for (const ItemDefRow& row : kItemDefs)
        AddItemDef(row.type, row.flags, row.name, row.table, row.alias);
}

void CPropertyManager::ReadPropertyDefinitions(long model)
{
    CPropertyTraitsQuery query;
    query.Open(model);
    while (query.MoveNext() == 0) {
        // A row whose data type the catalogue does not know cannot be typed: it is skipped.
        const auto type = m_mapDataTypes.find(static_cast<EDataType>(query.m_DataType));
        if (type == m_mapDataTypes.end())
            continue;
        // The trait keeps a pointer to the data type's map node, which stays valid until Clear. A
        // repeated property id keeps its first row.
        AddPropDef(static_cast<EProperty>(query.m_Id), type->second, query.m_ColumnName,
                   query.m_APIName);
    }
}

void CPropertyManager::ReadItemProperties(long model)
{
    CItemPropertyQuery query;
    query.OpenAll(model);
    while (query.MoveNext() == 0) {
        const auto type = static_cast<EItemType>(query.m_ItemTypeId);
        const auto property = static_cast<EProperty>(query.m_PropertyId);
        const auto def = m_mapItemDefs.find(type);
        // Relations of unknown item types are dropped, and so are all relations of eItemModuleDef;
        // during Initialize that type gets only Name and Id, from the engine pairs.
        if (def == m_mapItemDefs.end() || type == eItemModuleDef)
            continue;
        // A pair naming a property without a definition has no column: it is skipped.
        const auto trait = m_mapProperties.find(property);
        if (trait == m_mapProperties.end())
            continue;
        // The key flag comes from the engine's key rule, not from the database row.
        def->second.AddProperty(trait->second, IsKey(type, property) ? eProfDefKey : eProfDefNone);
    }
}

void CPropertyManager::AddEnginePairs()
{
    for (const EnginePairRow& row : kEnginePairs) {
        const auto def = m_mapItemDefs.find(row.type);
        const auto trait = m_mapProperties.find(row.property);
        // A pair whose item type or property is not registered is skipped without notice.
        if (def != m_mapItemDefs.end() && trait != m_mapProperties.end())
            def->second.AddProperty(trait->second, row.flags);
    }
}

const CDataTrait& CPropertyManager::DataType(EDataType type) const
{
    static const CDataTrait empty;
    const auto it = m_mapDataTypes.find(type);
    return it == m_mapDataTypes.end() ? empty : it->second;
}

const CPropertyTrait& CPropertyManager::Property(EProperty property) const
{
    static const CPropertyTrait empty;
    const auto it = m_mapProperties.find(property);
    return it == m_mapProperties.end() ? empty : it->second;
}

const CItemDef& CPropertyManager::ItemDef(EItemType type) const
{
    // An unknown type gives a shared item definition with no properties, so Property called on it
    // also returns the empty entry.
    static const CItemDef empty;
    const auto it = m_mapItemDefs.find(type);
    return it == m_mapItemDefs.end() ? empty : it->second;
}

// Takes the text by value and forwards it. The index orders keys without regard to case, so NAME
// and Name find the same entry.
const CPropertyTrait* CPropertyManager::PropertyColName(std::wstring column) const
{
    return PropertyColName2(column);
}

const CPropertyTrait* CPropertyManager::PropertyColName2(const std::wstring& column) const
{
    const auto it = m_mapColumns.find(column);
    return it == m_mapColumns.end() ? nullptr : it->second;
}

bool CPropertyManager::HasTypeField(const wchar_t* table) const
{
    int matches = 0;
    // Returns as soon as a second item type matches, so the count never goes past two.
    for (const auto& [type, def] : m_mapItemDefs)
        if (CompareNoCase(def.Table(), table) == 0 && ++matches == 2)
            return true;
    return false;
}

bool CPropertyManager::IsKey(EItemType type, EProperty property)
{
    // For example, for the item type whose int value is 53, only ePropDimensionId and ePropLevelId
    // are keys.
    for (const KeyRow& row : kKeys)
        if (Contains(row.types, type))
            return Contains(row.properties, property);
    return false;
}

void CPropertyManager::AddItemDef(EItemType type, EItemFlags flags, const wchar_t* name,
                                  const wchar_t* table, const wchar_t* alias)
{
    // A type already registered keeps its first name, table, alias and flags; the new values are
    // dropped.
    m_mapItemDefs.try_emplace(type, type, flags, name, table, alias);
}

void CPropertyManager::AddItemDef2(EItemType type, EItemFlags flags, const wchar_t* name,
                                   const wchar_t* table, const wchar_t* alias)
{
    AddItemDef(type, flags, name, table, alias);
}

void CPropertyManager::AddPropDef(EProperty property, const CDataTrait& dataType,
                                  const wchar_t* colName, const wchar_t* apiName)
{
    // For a known id, try_emplace returns the existing entry, so the column indexed is the first
    // definition's. A column name already in the index, case aside, keeps pointing at its first
    // property.
    const auto entry =
        m_mapProperties.try_emplace(property, property, dataType, colName, apiName).first;
    m_mapColumns.try_emplace(entry->second.ColName(), &entry->second);
}

void CPropertyManager::AddPropDef2(EProperty property, const CDataTrait& dataType,
                                   const wchar_t* colName, const wchar_t* apiName)
{
    AddPropDef(property, dataType, colName, apiName);
}
