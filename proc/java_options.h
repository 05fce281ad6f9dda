// The Java virtual machine's options and small routines around the Java start: the options
// copied into a pool for the extension, written to the log on request, their texts made whole
// again after splitting, the comparison of two registry values, the test whether the Java
// extension is loaded and the machine's stop (the machine stays for the process's life).
#ifndef ORVIK_PROC_JAVA_OPTIONS_H
#define ORVIK_PROC_JAVA_OPTIONS_H

#include <cstdint>

namespace proc {

// The operating-system variable that asks for the options in the log ("y" or "Y" first).
inline constexpr char kDumpArgsVariable[] = "JJVM_DUMP_ARGS";

// The option vector and its texts copied into a pool of the host: null when the pool has no
// room. A null option is copied as the empty text.
char** getArgs(void* pool, int count, const char* const* options);

// With JJVM_DUMP_ARGS set to "y..." or "Y...": each option as one log line, then an empty
// line. Returns count.
int dumpArgs(int count, const char* const* options);

// The options of one split text (ascending addresses, as the JARGS= split leaves them): the
// terminator ending each option but the last becomes a blank again, so that the text reads
// whole. The last option keeps its terminator, which may be the text's own.
void terminateArgs(int count, char** options);

// A wide value of the host registry and its length in characters.
struct RegistryValue {
    const wchar_t* text;
    int32_t length;
};
// Values i and j: 1 when their lengths differ, else the wide-character comparison of their
// texts (0 when equal, negative when i sorts first).
int compare(const RegistryValue* values, int i, int j);

// 0 when the Java extension has been loaded; else procedure message 22 and 1.
int InitBRIX();
// The machine is never stopped: 0.
int jstopJVM();

} // namespace proc

#endif // ORVIK_PROC_JAVA_OPTIONS_H
