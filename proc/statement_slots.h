// The value slots and switches of the statement record that the procedure's grammar fills:
// the grammar (proc/grammar.cpp) names them when it builds the statements, and every statement
// reads them by the same names. Slots and switches are numbered apart: switch 12 is not slot
// 12.
#ifndef ORVIK_PROC_STATEMENT_SLOTS_H
#define ORVIK_PROC_STATEMENT_SLOTS_H

#include "abi/grammar.h"

namespace proc {

// ---- Value slots ---------------------------------------------------------------------------

inline constexpr int kSlotCode = ORVIK_STATEMENT_CODE_SLOT; // filled by the host's parser
inline constexpr int kSlotOperationId = 5;
inline constexpr int kSlotModel = 9;  // MODEL= text or MODELID= number
inline constexpr int kSlotPeriod = 10;
inline constexpr int kSlotScenario = 11;
inline constexpr int kSlotQueryText = 12;
inline constexpr int kSlotMessageLimit = 13;
inline constexpr int kSlotQueryOut = 14;
inline constexpr int kSlotConnection = 15;
inline constexpr int kSlotModelNumbers = 16;
inline constexpr int kSlotJavaArgs = 17;
inline constexpr int kSlotUserId = 18;
inline constexpr int kSlotDsn = 19;
inline constexpr int kSlotPassword = 20;
inline constexpr int kSlotDriverSequenceLimit = 21;
inline constexpr int kSlotAttributeName = 22;
inline constexpr int kSlotStageName = 23;
inline constexpr int kSlotDimensionName = 24;
inline constexpr int kSlotStages = 25;
inline constexpr int kSlotAttributes = 26;
inline constexpr int kSlotFilters = 27;
inline constexpr int kSlotMemberIds = 28;
inline constexpr int kSlotMemberRefs = 29;
inline constexpr int kSlotId = 30;
inline constexpr int kSlotReference = 31;
inline constexpr int kSlotDimensionLevel = 35;
inline constexpr int kSlotName = 36;
inline constexpr int kSlotFormat = 39;
inline constexpr int kSlotCubeConfigId = 41;
inline constexpr int kSlotExternalName = 42;

// ---- Switches ------------------------------------------------------------------------------

// The checks of MODELVALIDATE, in the order of the request's check fields.
inline constexpr int kSwitchCheckOverdriven = 1;
inline constexpr int kSwitchCheckUnassigned = 2;
inline constexpr int kSwitchCheckZeroCost = 3;
inline constexpr int kSwitchCheckEmptyAttribute = 4;
inline constexpr int kSwitchCheckNegative = 5;
inline constexpr int kSwitchClear = 6;
inline constexpr int kSwitchMsc = 7;
inline constexpr int kSwitchSsc = 8;
inline constexpr int kSwitchRc = 9;
inline constexpr int kSwitchRci = 10;
inline constexpr int kSwitchCountRows = 11;
inline constexpr int kSwitchTypeStage = 12;
inline constexpr int kSwitchTypeModule = 13;
inline constexpr int kSwitchFlowIn = 14;
inline constexpr int kSwitchFlowOut = 15;
inline constexpr int kSwitchStageDefStages = 16;
inline constexpr int kSwitchStageDefModules = 17;
inline constexpr int kSwitchSuppressYes = 18;
inline constexpr int kSwitchSuppressNo = 19;
inline constexpr int kSwitchFilterAccount = 20;
inline constexpr int kSwitchFilterModule = 21;
inline constexpr int kSwitchDiagnoseCalc = 22;
inline constexpr int kSwitchDiagnoseQuery = 23;
inline constexpr int kSwitchDatabaseMssql = 24;
inline constexpr int kSwitchDatabaseOracle = 25;
inline constexpr int kSwitchDatabaseMysql = 26;
inline constexpr int kSwitchDriverRulesOn = 27;
inline constexpr int kSwitchDriverRulesOff = 28;
inline constexpr int kSwitchActionCountRows = 29;
inline constexpr int kSwitchActionIgnore = 30;
inline constexpr int kSwitchRemoveYes = 31;
inline constexpr int kSwitchRemoveNo = 33;

} // namespace proc

#endif // ORVIK_PROC_STATEMENT_SLOTS_H
