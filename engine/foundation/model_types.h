// The numbers the cost model and the model database share, beyond the item, property, data and
// attribute types of engine/foundation/item_types.h: named item types and properties, table
// kinds, property flags and modules. All are plain integers with a fixed width, so that any value
// read from the database can be held (an item type or property id the engine does not know
// included).
#ifndef ORVIK_ENGINE_FOUNDATION_MODEL_TYPES_H
#define ORVIK_ENGINE_FOUNDATION_MODEL_TYPES_H

#include "engine/foundation/item_types.h"

#include <cstdint>

// Named item types (EItemType is open: any database id is a value).
inline constexpr EItemType eItemCenter = EItemType(2);
inline constexpr EItemType eItemAccount = EItemType(3);
inline constexpr EItemType eItemEnteredCE = EItemType(4);
inline constexpr EItemType eItemAssignment = EItemType(5);
inline constexpr EItemType eItemDriver = EItemType(6);
inline constexpr EItemType eItemAttribute = EItemType(9);
inline constexpr EItemType eItemAttrAssoc = EItemType(10);
inline constexpr EItemType eItemIBOC = EItemType(11);
inline constexpr EItemType eItemXBOC = EItemType(12);
inline constexpr EItemType eItemExternalUnit = EItemType(13);
inline constexpr EItemType eItemDimension = EItemType(24);
inline constexpr EItemType eItemModuleDef = EItemType(26);
inline constexpr EItemType eItemBalanceAdj = EItemType(27);
inline constexpr EItemType eItemDimMember = EItemType(37);
inline constexpr EItemType eItemPeriodDef = EItemType(40);
inline constexpr EItemType eItemScenarioDef = EItemType(42);
inline constexpr EItemType eItemDimView = EItemType(44);
inline constexpr EItemType eItemModuleHierarchy = EItemType(45);
inline constexpr EItemType eItemDimLevel = EItemType(53);
inline constexpr EItemType eItemPeriodLevel = EItemType(54);
inline constexpr EItemType eItemScenarioLevel = EItemType(55);
inline constexpr EItemType eItemDimViewOrder = EItemType(57);
inline constexpr EItemType eItemAttrPeriodic = EItemType(60);
inline constexpr EItemType eItemCycle = EItemType(61);
inline constexpr EItemType eItemRCFacts = EItemType(62);
inline constexpr EItemType eItemMSCFacts = EItemType(63);
inline constexpr EItemType eItemMSCDim = EItemType(64);
inline constexpr EItemType eItemMSCAttr = EItemType(65);

// The property ids the engine treats specially (EProperty is open: any PropertyDefinition.Id
// is a value); column names and data types of all others come from the database.
inline constexpr EProperty ePropNone = EProperty(0);
inline constexpr EProperty ePropEnteredCost = EProperty(1002);
inline constexpr EProperty ePropIdleCost = EProperty(1003);
inline constexpr EProperty ePropCostFixed = EProperty(1008);
inline constexpr EProperty ePropCostVariable = EProperty(1009);
inline constexpr EProperty ePropPrimaryAssignedCost = EProperty(1017);
inline constexpr EProperty ePropCECost = EProperty(1018);
inline constexpr EProperty ePropRecipGivenAsgn = EProperty(1023);
inline constexpr EProperty ePropRecipGivenCE = EProperty(1024);
inline constexpr EProperty ePropRecipRcvdAsgn = EProperty(1026);
inline constexpr EProperty ePropRecipRcvdCE = EProperty(1027);
inline constexpr EProperty ePropDriverQuantityFixed = EProperty(1042);
inline constexpr EProperty ePropDriverQuantityVariable = EProperty(1043);
inline constexpr EProperty ePropItemId = EProperty(1057);
inline constexpr EProperty ePropModuleId = EProperty(1064);
inline constexpr EProperty ePropName = EProperty(1065);
inline constexpr EProperty ePropParentId = EProperty(1068);
inline constexpr EProperty ePropReference = EProperty(1078);
inline constexpr EProperty ePropSequenceNo = EProperty(1080);
inline constexpr EProperty ePropSoldQuantity = EProperty(1076);
inline constexpr EProperty ePropRevenue = EProperty(1079);
inline constexpr EProperty ePropType = EProperty(1081);
inline constexpr EProperty ePropDimViewType = EProperty(1087);
inline constexpr EProperty ePropDestinationId = EProperty(1088);
inline constexpr EProperty ePropDimensionId = EProperty(1089);
inline constexpr EProperty ePropDimViewId = EProperty(1090);
inline constexpr EProperty ePropIsDefault = EProperty(1095);
inline constexpr EProperty ePropLevelId = EProperty(1096);
inline constexpr EProperty ePropPeriodId = EProperty(1100);
inline constexpr EProperty ePropScenarioId = EProperty(1103);
inline constexpr EProperty ePropSourceId = EProperty(1105);
inline constexpr EProperty ePropId = EProperty(1111);
inline constexpr EProperty ePropAttributeId = EProperty(1123);
inline constexpr EProperty ePropAttributeType = EProperty(1124);
inline constexpr EProperty ePropAssignedIdleQuantity = EProperty(1135);
inline constexpr EProperty ePropDriverQuantityCalculated = EProperty(1139);
inline constexpr EProperty ePropTDQCalculated = EProperty(1153);
inline constexpr EProperty ePropUnassignedCost = EProperty(1155);
inline constexpr EProperty ePropDriverQuantityBasic = EProperty(1164);
inline constexpr EProperty ePropTDQBasic = EProperty(1165);
inline constexpr EProperty ePropDimensionMemberId = EProperty(1167);
inline constexpr EProperty ePropBAItemType = EProperty(1168);
inline constexpr EProperty ePropIsSystem = EProperty(1189);
inline constexpr EProperty ePropFormula = EProperty(1213);
inline constexpr EProperty ePropAllocatedCost = EProperty(1219);
inline constexpr EProperty ePropEqnError = EProperty(1231);
inline constexpr EProperty ePropReceivedAllocatedCost = EProperty(1233);
inline constexpr EProperty ePropDefaultValue = EProperty(1237);
inline constexpr EProperty ePropItemType = EProperty(1238);
inline constexpr EProperty ePropStage = EProperty(1300);
inline constexpr EProperty ePropTextValue = EProperty(1310);
inline constexpr EProperty ePropNumericValue = EProperty(1311);
inline constexpr EProperty ePropMemberValue = EProperty(1329);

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

#endif // ORVIK_ENGINE_FOUNDATION_MODEL_TYPES_H
