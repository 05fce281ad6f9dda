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

// The property ids the engine names (EProperty is open: any PropertyDefinition.Id is a value);
// column names and data types come from the database. Each id has one name here.
inline constexpr EProperty ePropNone = EProperty(0);
inline constexpr EProperty ePropCost = EProperty(1001);
inline constexpr EProperty ePropEnteredCost = EProperty(1002);
inline constexpr EProperty ePropIdleCost = EProperty(1003);
inline constexpr EProperty ePropReceivedAssignmentCost = EProperty(1004);
inline constexpr EProperty ePropReceivedBOCCost = EProperty(1005);
inline constexpr EProperty ePropCostFixed = EProperty(1008);
inline constexpr EProperty ePropCostVariable = EProperty(1009);
inline constexpr EProperty ePropPrimaryAssignedCost = EProperty(1017);
inline constexpr EProperty ePropCECost = EProperty(1018);
inline constexpr EProperty ePropAssignedReciprocalCost = EProperty(1022);
inline constexpr EProperty ePropRecipGivenAsgn = EProperty(1023);
inline constexpr EProperty ePropRecipGivenCE = EProperty(1024);
inline constexpr EProperty ePropReceivedReciprocalCost = EProperty(1025);
inline constexpr EProperty ePropRecipRcvdAsgn = EProperty(1026);
inline constexpr EProperty ePropRecipRcvdCE = EProperty(1027);
inline constexpr EProperty ePropDimLevelName = EProperty(1030);
inline constexpr EProperty ePropDimLevelNumber = EProperty(1031);
inline constexpr EProperty ePropDimMemName = EProperty(1032);
inline constexpr EProperty ePropDimMemRef = EProperty(1033);
inline constexpr EProperty ePropDriverName = EProperty(1035);
inline constexpr EProperty ePropTotalDriverQuantity = EProperty(1036);
inline constexpr EProperty ePropDriverQuantityFixed = EProperty(1042);
inline constexpr EProperty ePropDriverQuantityVariable = EProperty(1043);
inline constexpr EProperty ePropQuantityType = EProperty(1044);
inline constexpr EProperty ePropDriverRate = EProperty(1045);
inline constexpr EProperty ePropImplementationType = EProperty(1046);
inline constexpr EProperty ePropDriverWeightFixed = EProperty(1048);
inline constexpr EProperty ePropDriverWeightVariable = EProperty(1049);
inline constexpr EProperty ePropItemId = EProperty(1057);
inline constexpr EProperty ePropIdleQuantity = EProperty(1058);
inline constexpr EProperty ePropModuleId = EProperty(1064);
inline constexpr EProperty ePropName = EProperty(1065);
inline constexpr EProperty ePropParentId = EProperty(1068);
inline constexpr EProperty ePropProfit = EProperty(1069);
inline constexpr EProperty ePropOutputQuantity = EProperty(1071);
inline constexpr EProperty ePropSoldQuantity = EProperty(1076);
inline constexpr EProperty ePropUsedQuantity = EProperty(1077);
inline constexpr EProperty ePropReference = EProperty(1078);
inline constexpr EProperty ePropRevenue = EProperty(1079);
inline constexpr EProperty ePropSequenceNo = EProperty(1080);
inline constexpr EProperty ePropType = EProperty(1081);
inline constexpr EProperty ePropUnitCost = EProperty(1082);
inline constexpr EProperty ePropUserOutputQuantity = EProperty(1084);
inline constexpr EProperty ePropDimViewType = EProperty(1087);
inline constexpr EProperty ePropDestinationId = EProperty(1088);
inline constexpr EProperty ePropDimensionId = EProperty(1089);
inline constexpr EProperty ePropDimViewId = EProperty(1090);
inline constexpr EProperty ePropDriverId = EProperty(1092);
inline constexpr EProperty ePropIsDefault = EProperty(1095);
inline constexpr EProperty ePropLevelId = EProperty(1096);
inline constexpr EProperty ePropPeriodId = EProperty(1100);
inline constexpr EProperty ePropScenarioId = EProperty(1103);
inline constexpr EProperty ePropSourceId = EProperty(1105);
inline constexpr EProperty ePropId = EProperty(1111);
inline constexpr EProperty ePropContribution = EProperty(1122);
// An association's attribute, and the property under which an item is asked an attribute's value.
inline constexpr EProperty ePropAttributeId = EProperty(1123);
inline constexpr EProperty ePropAttributeType = EProperty(1124);
inline constexpr EProperty ePropAssignedCost = EProperty(1129);
inline constexpr EProperty ePropAssignedIdleCost = EProperty(1132);
inline constexpr EProperty ePropAssignedIdleQuantity = EProperty(1135);
inline constexpr EProperty ePropAssignedNonReciprocalCost = EProperty(1136);
inline constexpr EProperty ePropDriverQuantityCalculated = EProperty(1139);
inline constexpr EProperty ePropReceivedCost = EProperty(1149);
inline constexpr EProperty ePropReceivedNonReciprocalCost = EProperty(1152);
inline constexpr EProperty ePropTDQCalculated = EProperty(1153);
inline constexpr EProperty ePropUserTotalDriverQuantity = EProperty(1154);
inline constexpr EProperty ePropUnassignedCost = EProperty(1155);
inline constexpr EProperty ePropUnitProfit = EProperty(1160);
inline constexpr EProperty ePropUnitRevenue = EProperty(1161);
inline constexpr EProperty ePropUsedCost = EProperty(1162);
inline constexpr EProperty ePropDriverQuantityBasic = EProperty(1164);
inline constexpr EProperty ePropTDQBasic = EProperty(1165);
// The dimension member columns of an item (no column of its own).
inline constexpr EProperty ePropDimensionMemberId = EProperty(1167);
inline constexpr EProperty ePropBAItemType = EProperty(1168);
inline constexpr EProperty ePropDataStatus = EProperty(1179);
inline constexpr EProperty ePropCalcStatus = EProperty(1181);
inline constexpr EProperty ePropIsSystem = EProperty(1189);
// The property under which a driver's calculated quantity is evaluated.
inline constexpr EProperty ePropDriverQuantity = EProperty(1209);
inline constexpr EProperty ePropFixedQtyFlag = EProperty(1210);
inline constexpr EProperty ePropVariableQtyFlag = EProperty(1211);
inline constexpr EProperty ePropWeightFlag = EProperty(1212);
inline constexpr EProperty ePropFormula = EProperty(1213);
inline constexpr EProperty ePropIdleMethod = EProperty(1214);
inline constexpr EProperty ePropFixedQtyProp = EProperty(1216);
inline constexpr EProperty ePropVarQtyProp = EProperty(1217);
inline constexpr EProperty ePropAllocCostFlag = EProperty(1218);
inline constexpr EProperty ePropAllocatedCost = EProperty(1219);
inline constexpr EProperty ePropDrivableCost = EProperty(1220);
inline constexpr EProperty ePropDrivenQuantity = EProperty(1227);
inline constexpr EProperty ePropIdleDriverQuantityUE = EProperty(1228);
inline constexpr EProperty ePropIdleDriverQuantity = EProperty(1230);
inline constexpr EProperty ePropEqnError = EProperty(1231);
inline constexpr EProperty ePropReceivedAllocatedCost = EProperty(1233);
inline constexpr EProperty ePropReceivedDrivenCost = EProperty(1234);
inline constexpr EProperty ePropDrivenCost = EProperty(1235);
inline constexpr EProperty ePropDefaultValue = EProperty(1237);
inline constexpr EProperty ePropItemType = EProperty(1238);
inline constexpr EProperty ePropStage = EProperty(1300);
inline constexpr EProperty ePropModelId = EProperty(1301);
inline constexpr EProperty ePropTextValue = EProperty(1310);
inline constexpr EProperty ePropNumericValue = EProperty(1311);
// A driver's rule, and the property under which the rule is evaluated.
inline constexpr EProperty ePropRuleFormula = EProperty(1317);
inline constexpr EProperty ePropUseRuleFormula = EProperty(1319);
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
