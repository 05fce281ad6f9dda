// The numbers the cost model and the model database share: data types, item types, property
// ids, table kinds, property flags, modules and attribute types.
//
// All are plain integers with a fixed width, so that any value read from the database can be
// held (an item type or property id the engine does not know included).
#ifndef ORVIK_ENGINE_MODEL_MODEL_TYPES_H
#define ORVIK_ENGINE_MODEL_MODEL_TYPES_H

#include <cstdint>

// Data type codes, equal to the OLE DB type codes. Properties use 2, 3, 5, 8, 10, 11, 128, 133
// and 135; formula values also use 10 (error), 12, 13, 131 and 132.
enum EDataType : int32_t {
    eDTNone = 0,
    eDTSmallInt = 2,
    eDTInteger = 3,
    eDTDouble = 5,
    eDTWString = 8,
    eDTError = 10,
    eDTBoolean = 11,
    eDTAny = 12,
    eDTUnknown = 13,
    eDTBinary = 128,
    eDTNumber = 131,
    eDTObjectId = 132,
    eDTDate = 133,
    eDTTimeStamp = 135,
};

// Item types, equal to the database's item type ids.
enum EItemType : int32_t {
    eItemCenter = 2,
    eItemAccount = 3,
    eItemEnteredCE = 4,
    eItemAssignment = 5,
    eItemDriver = 6,
    eItemAttribute = 9,
    eItemAttrAssoc = 10,
    eItemIBOC = 11,
    eItemXBOC = 12,
    eItemExternalUnit = 13,
    eItemDimension = 24,
    eItemModuleDef = 26,
    eItemBalanceAdj = 27,
    eItemDimMember = 37,
    eItemPeriodDef = 40,
    eItemScenarioDef = 42,
    eItemDimView = 44,
    eItemModuleHierarchy = 45,
    eItemDimLevel = 53,
    eItemPeriodLevel = 54,
    eItemScenarioLevel = 55,
    eItemDimViewOrder = 57,
    eItemAttrPeriodic = 60,
    eItemCycle = 61,
    eItemRCFacts = 62,
    eItemMSCFacts = 63,
    eItemMSCDim = 64,
    eItemMSCAttr = 65,
};

// Property ids, equal to PropertyDefinition.Id. The engine names only the ids it treats
// specially; column names and data types of all others come from the database.
enum EProperty : int32_t {
    ePropNone = 0,
    ePropItemId = 1057,
    ePropModuleId = 1064,
    ePropName = 1065,
    ePropParentId = 1068,
    ePropReference = 1078,
    ePropSequenceNo = 1080,
    ePropType = 1081,
    ePropDimViewType = 1087,
    ePropDestinationId = 1088,
    ePropDimensionId = 1089,
    ePropDimViewId = 1090,
    ePropIsDefault = 1095,
    ePropLevelId = 1096,
    ePropPeriodId = 1100,
    ePropScenarioId = 1103,
    ePropSourceId = 1105,
    ePropId = 1111,
    ePropAttributeId = 1123,
    ePropAttributeType = 1124,
    ePropDimensionMemberId = 1167,
    ePropBAItemType = 1168,
    ePropIsSystem = 1189,
    ePropFormula = 1213,
    ePropDefaultValue = 1237,
    ePropItemType = 1238,
    ePropStage = 1300,
    ePropTextValue = 1310,
    ePropNumericValue = 1311,
    ePropMemberValue = 1329,
};

// The kind of an item type's table: 0 per-model table without period and scenario, 1 per-model
// table whose rows carry PeriodId and ScenarioId, 2 global table (no model prefix).
enum EItemFlags : int32_t {
    eItemFlagNoPeriod = 0,
    eItemFlagPeriodic = 1,
    eItemFlagGlobal = 2,
};

inline EItemFlags operator&(const EItemFlags& a, const EItemFlags& b)
{
    return static_cast<EItemFlags>(static_cast<int32_t>(a) & static_cast<int32_t>(b));
}

// Flags of a property within an item type; bit 1 marks a key property.
enum EProfDefFlags : int32_t {
    eProfDefNone = 0,
    eProfDefKey = 1,
};

inline EProfDefFlags operator&(const EProfDefFlags& a, const EProfDefFlags& b)
{
    return static_cast<EProfDefFlags>(static_cast<int32_t>(a) & static_cast<int32_t>(b));
}

inline EProfDefFlags operator|(const EProfDefFlags& a, const EProfDefFlags& b)
{
    return static_cast<EProfDefFlags>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}

// Module kinds of accounts. The module form of the generic read takes 5 for every module.
enum EModule : int32_t {
    eModuleExternal = 0,
    eModuleResource = 1,
    eModuleActivity = 2,
    eModuleCostObject = 3,
    eModuleAll = 5,
};

// Attribute value types.
enum EAttributeType : int32_t {
    eAttrBoolean = 30,
    eAttrText = 31,
    eAttrDouble = 32,
    eAttrInteger = 33,
};

#endif // ORVIK_ENGINE_MODEL_MODEL_TYPES_H
