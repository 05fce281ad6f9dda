// A stand-in engine module for the procedure's tests: the five entries the procedure binds by
// name, each returning 0, and a registration that keeps the callback table it is handed.
#include "abi/bridge.h"
#include "abi/requests.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
const BridgeCallbackTable* g_table = nullptr;
}

STANDIN_EXPORT long cppExecuteCalc(CommandData*, int*) { return 0; }
STANDIN_EXPORT long cppApplyAttributes(CommandData*, int*) { return 0; }
STANDIN_EXPORT long cppExecuteModelValidate(CommandData*, int*) { return 0; }
STANDIN_EXPORT long cppExecuteFactGen(FACT*, int*) { return 0; }
STANDIN_EXPORT const BridgeCallbackTable* register_funcs(const BridgeCallbackTable* table)
{
    g_table = table;
    return table;
}
STANDIN_EXPORT const BridgeCallbackTable* standin_registered_table(void) { return g_table; }
