// The entries costproc exports to the host.
#ifndef ORVIK_PROC_MODULE_H
#define ORVIK_PROC_MODULE_H

#include "abi/host.h"

// The module's exports; everything else stays inside the module.
#define ORVIK_PROC_EXPORT __attribute__((visibility("default")))

extern "C" {
// The module entry: keeps the host's control block and second anchor, takes the extension
// handle from the control block and returns the module descriptor.
ORVIK_PROC_EXPORT const OrvikModuleDescriptor* mcn_main(OrvikHostBlock* anchor, void* second);
// The procedure entry: runs one step of procedure ZELT and ends it through the host.
ORVIK_PROC_EXPORT void costproc(void);
// Copies the module's version record into the buffer (32 bytes); returns the buffer.
ORVIK_PROC_EXPORT void* quixvercn1(void* buffer);
// Returns its argument.
ORVIK_PROC_EXPORT void* himodcn(void* pointer);
}

#endif // ORVIK_PROC_MODULE_H
