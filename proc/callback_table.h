// The host side of the callback table: the 49 functions the engine calls by slot, most of them
// thin forwarders to the procedure's database, bulk-load, binding, file and text services.
// Slots 0 and 3 return the end of the data (2049) as 0: the engine sees it as a record with no
// row. No slot raises; each reports through its result.
#ifndef ORVIK_PROC_CALLBACK_TABLE_H
#define ORVIK_PROC_CALLBACK_TABLE_H

#include "abi/bridge.h"

#include <cstdint>

namespace proc {

// The constant table handed to the engine's register_funcs.
const BridgeCallbackTable& CallbackTable();

// The library name of slot 9.
inline constexpr char kLibName[] = "foo";

// Slot 44: the error kind of a host code (compared as a 32-bit value).
int64_t ErrorKindOf(int32_t code);
// The same error kind for a host return code, as an int.
int GetCPPErrCodeFromRC(int code);
int vekGetErrorInfo(int code, BRIXErrInfo* info);

// Slots 42 and 43: memory of the pool "_newreb" kept in g_memreb, created on the first call
// of a step and deleted at the step's end.
void* vekAllocMem(void* ignored, int size);
int vekFreeMem(void* block);
extern void* g_memreb;
void ReleaseEngineMemory();

// The end of a step: closes the open view and staging batch, releases the solver and the
// engine's memory pool.
void ReleaseStepResources();

} // namespace proc

#endif // ORVIK_PROC_CALLBACK_TABLE_H
