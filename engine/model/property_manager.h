// The property catalogue: how item types and their properties map onto tables and columns.
//
// Part of it is fixed in the engine (data types with their column types per database kind, the
// 28 item types with table, alias and table kind, the key rules, two properties and a few
// item/property pairs); the rest is read from the global tables PropertyDefinition and
// ItemPropertyRelation every time a model is initialised. Entries refer to entries of other
// maps, so every map keeps its nodes in place and a manager is never copied.
#ifndef ORVIK_ENGINE_MODEL_PROPERTY_MANAGER_H
#define ORVIK_ENGINE_MODEL_PROPERTY_MANAGER_H

#include "engine/foundation/db_type.h"
#include "engine/foundation/model_types.h"
#include "engine/foundation/string_util.h"

#include <map>
#include <set>
#include <string>

// One data type: its code, size in bytes, catalogue name and column type per database kind.
class CDataTrait {
public:
    CDataTrait() = default;
    CDataTrait(EDataType type, unsigned long size, const wchar_t* name);

    EDataType Type() const { return m_eType; }
    unsigned long Size() const { return m_nSize; }
    const wchar_t* Name() const { return m_strName.c_str(); }
    // The column type text for the database kind; the empty text when none is registered.
    const wchar_t* DbName(EDbType db) const;
    void setDbName(EDbType db, const wchar_t* name);

private:
    EDataType m_eType = eDtEmpty;
    unsigned long m_nSize = 0;
    std::wstring m_strName;
    std::map<EDbType, std::wstring> m_mapDbNames;
};

// One property: id, column name, name in the formula language and data type.
class CPropertyTrait {
public:
    CPropertyTrait() = default;
    CPropertyTrait(EProperty type, const CDataTrait& dataType, const wchar_t* colName,
                   const wchar_t* apiName);

    EProperty Type() const { return m_eType; }
    // eDtEmpty and size 0 for a trait without a data type.
    EDataType DataType() const { return m_pDataType ? m_pDataType->Type() : eDtEmpty; }
    unsigned long Size() const { return m_pDataType ? m_pDataType->Size() : 0; }
    const wchar_t* ColName() const { return m_strColName.c_str(); }
    const wchar_t* APIName() const { return m_strAPIName.c_str(); }
    const CDataTrait* DataTrait() const { return m_pDataType; }

private:
    EProperty m_eType = ePropNone;
    std::wstring m_strColName;
    std::wstring m_strAPIName;
    const CDataTrait* m_pDataType = nullptr;
};

// A property as one item type carries it: the property's entry and its flags there.
class CPropertyDef {
public:
    CPropertyDef() = default;
    CPropertyDef(const CPropertyTrait& trait, EProfDefFlags flags)
        : m_pTrait(&trait), m_eFlags(flags) {}

    EProperty Type() const { return Trait().Type(); }
    EDataType DataType() const { return Trait().DataType(); }
    unsigned long Size() const { return Trait().Size(); }
    const wchar_t* ColName() const { return Trait().ColName(); }
    const wchar_t* APIName() const { return Trait().APIName(); }
    EProfDefFlags Flags() const { return m_eFlags; }
    void SetFlags(EProfDefFlags flags) { m_eFlags = flags; }

private:
    const CPropertyTrait& Trait() const;

    const CPropertyTrait* m_pTrait = nullptr;
    EProfDefFlags m_eFlags = eProfDefNone;
};

// One item type: table, alias, table kind and the properties its table carries.
class CItemDef {
public:
    using PropertyMap = std::map<EProperty, CPropertyDef>;

    CItemDef() = default;
    CItemDef(EItemType type, EItemFlags flags, const wchar_t* name, const wchar_t* table,
             const wchar_t* alias);

    EItemType Type() const { return m_eType; }
    const wchar_t* Name() const { return m_strName.c_str(); }
    const wchar_t* Table() const { return m_strTable.c_str(); }
    const wchar_t* Alias() const { return m_strAlias.c_str(); }
    EItemFlags Flags() const { return m_eFlags; }

    // The item type's entry for the property; a shared empty entry (no column, no flags) for a
    // property the item type does not carry.
    const CPropertyDef& Property(EProperty property) const;
    bool HasProperty(EProperty property) const { return m_mapProps.count(property) != 0; }
    const PropertyMap& Properties() const { return m_mapProps; }
    // Adds the id of every key property (flags bit 1) to the set.
    void GetKeys(std::set<int>& keys) const;
    // Adds the property under its id; a property already carried keeps its first flags.
    void AddProperty(const CPropertyTrait& trait, EProfDefFlags flags);

private:
    EItemType m_eType = static_cast<EItemType>(-1);
    EItemFlags m_eFlags = eItemFlagNoPeriod;
    std::wstring m_strName;
    std::wstring m_strTable;
    std::wstring m_strAlias;
    PropertyMap m_mapProps;
};

class CPropertyManager {
public:
    using DataTypeMap = std::map<EDataType, CDataTrait>;
    using PropertyMap = std::map<EProperty, CPropertyTrait>;
    using ColumnIndex = std::map<std::wstring, const CPropertyTrait*, WStringLessNoCase>;
    using ItemDefMap = std::map<EItemType, CItemDef>;

    CPropertyManager() = default;
    CPropertyManager(const CPropertyManager&) = delete;
    CPropertyManager& operator=(const CPropertyManager&) = delete;

    // Fills the catalogue: the fixed part, then the database's definitions and relations. Adds
    // only what is missing, so a second call on a filled manager changes nothing. The model id
    // selects nothing (both catalogue tables are global). A failing query throws the command
    // layer's CZELTProcException; what was filled so far stays.
    void Initialize(long model);
    void Clear();

    // Entries by code, id or item type; a shared empty entry for one that is not registered.
    const CDataTrait& DataType(EDataType type) const;
    const CPropertyTrait& Property(EProperty property) const;
    const CItemDef& ItemDef(EItemType type) const;
    bool HasItemDef(EItemType type) const { return m_mapItemDefs.count(type) != 0; }

    // The property whose column name equals the text without regard to case; null when none.
    const CPropertyTrait* PropertyColName(std::wstring column) const;
    const CPropertyTrait* PropertyColName2(const std::wstring& column) const;

    // True when at least two item types keep their rows in the table (case-insensitive name).
    bool HasTypeField(const wchar_t* table) const;
    // The engine's key rule; depends on nothing in the manager.
    static bool IsKey(EItemType type, EProperty property);

    // Add-if-absent: an item type or property already defined keeps its first definition.
    void AddItemDef(EItemType type, EItemFlags flags, const wchar_t* name, const wchar_t* table,
                    const wchar_t* alias);
    void AddItemDef2(EItemType type, EItemFlags flags, const wchar_t* name,
                     const wchar_t* table, const wchar_t* alias);
    // Also indexes the (first) column name of the property unless the name is indexed already.
    void AddPropDef(EProperty property, const CDataTrait& dataType, const wchar_t* colName,
                    const wchar_t* apiName);
    void AddPropDef2(EProperty property, const CDataTrait& dataType, const wchar_t* colName,
                     const wchar_t* apiName);

    const DataTypeMap& DataTypes() const { return m_mapDataTypes; }
    const PropertyMap& Properties() const { return m_mapProperties; }
    const ColumnIndex& Columns() const { return m_mapColumns; }
    const ItemDefMap& ItemDefs() const { return m_mapItemDefs; }

private:
    void RegisterDataTypes();
    void RegisterItemDefs();
    void ReadPropertyDefinitions(long model);
    void ReadItemProperties(long model);
    void AddEnginePairs();

    DataTypeMap m_mapDataTypes;
    PropertyMap m_mapProperties;
    ColumnIndex m_mapColumns;
    ItemDefMap m_mapItemDefs;
};

#endif // ORVIK_ENGINE_MODEL_PROPERTY_MANAGER_H
