// The procedure's way to its host: the global control block whose address the module entry
// keeps, and the extension handle taken from it.
#ifndef ORVIK_PROC_HOST_ACCESS_H
#define ORVIK_PROC_HOST_ACCESS_H

#include "abi/host.h"

namespace proc {

// Set by the module entry; the host serves every call through them for the process's life.
extern OrvikHostBlock* v_global_gcb_anchor;
extern void* v_global_second_anchor;
extern const OrvikExtensionHandle* Exported_QuixHandle;

inline OrvikHostBlock* HostBlock() { return v_global_gcb_anchor; }

} // namespace proc

#endif // ORVIK_PROC_HOST_ACCESS_H
