// The QUERY statement and the installation check DIAGNOSTICS=QUERY, through the host's Java
// extension quixjni (abi/java.h): the extension is loaded through the extension handle, the
// Java virtual machine is started in the host's process (or the running one handed back), and
// the static methods of the query bridge class brixDataFeed compute the result, which QUERY
// writes into a data set of the library WORK. What the machine prints on its console is copied
// into the host log after each QUERY.
//
// Messages are those of the procedure's catalogue (807): 18 to 56 for QUERY, 71 to 75 for the
// check.
#ifndef ORVIK_PROC_QUERY_BRIDGE_H
#define ORVIK_PROC_QUERY_BRIDGE_H

#include "abi/java.h"

#include <cstdint>

namespace proc {

// Results of Contributions other than 0.
inline constexpr int kQueryOutputNotOpened = 5;
inline constexpr int kQueryVariableNotDefined = -1;
inline constexpr int kQueryFailed = 42;        // the database or the bridge refused the query (38, 39)
inline constexpr int kQueryBridgeFailed = 43;  // Java or the query bridge could not run it (18 to 37, 41 to 48)
inline constexpr int kQueryRowsLost = 44;      // rows of the result were not written (50 to 54)

// Results of InitJava.
inline constexpr int kJavaStarted = 0;
inline constexpr int kJavaNoVm = 1;
inline constexpr int kJavaNoExtension = 2;
inline constexpr int kJavaNoEnvironment = -1;

// Codes of the check DIAGNOSTICS=QUERY other than 0.
inline constexpr int kCheckNoAnswer = 70;
inline constexpr int kCheckNoDiagnosticMethod = 71;
inline constexpr int kCheckNoBridgeClass = 72;
inline constexpr int kCheckJavaNotStarted = 73;

// The output data set when the statement names none.
inline constexpr char kQueryOutputLibrary[] = "WORK";
inline constexpr char kQueryOutputMember[] = "BRIXQOUT1";
// Bytes of each text variable of the output data set; its variable names take at most 32.
inline constexpr int kQueryTextSlot = 64;
inline constexpr char kQueryCostVariable[] = "Cost";
// Room the procedure asks for the result's local references.
inline constexpr int32_t kQueryLocalCapacity = 996000;

// Runs the QUERY statement of the print record's statement record (query text in slot 12,
// OUT= in slot 14) on the state's connection settings and LOAD names. 0 when the rows were
// written or the result has none; after a reported failure kQueryFailed, kQueryBridgeFailed
// or kQueryRowsLost, kQueryOutputNotOpened when the output data set cannot be opened,
// kQueryVariableNotDefined when a variable cannot be defined, or the host's code when
// beginning or ending the definitions fails.
int Contributions();

// Loads the Java extension when the state has none, starts the virtual machine (or takes the
// running one), attaches this thread and redirects the console: kJavaStarted, or
// kJavaNoExtension (message 20), kJavaNoVm (message 21), kJavaNoEnvironment.
int InitJava();

// The virtual machine from the extension with `count` options, copied into a pool of the
// host for the call, after the display setting (jsetDisplay); null when it cannot be created.
OrvikJavaVm* jstartJVM(OrvikJavaExtension* extension, int count, const char* const* options);

// Console redirection: setStdOut empties the console (one snapLog, discarded); restoreStdout
// copies what the console collected since into the host log, line by line. The others do
// nothing.
void setStdOut(OrvikJavaEnv* env);
void setStdErr(OrvikJavaEnv* env);
void setStdIn(OrvikJavaEnv* env);
void restoreStdout(OrvikJavaEnv* env);
void restoreStderr(OrvikJavaEnv* env);

// The display the virtual machine inherits: the host's DISPLAY setting is stored in the
// registry key "OSENV.DISPLAY" when it differs from it; without either, the value of
// "OSENV.ORVIK_ALT_DISPLAY" is copied there. 1 without the extension handle or its registry,
// else 0 or the registry's code.
int jsetDisplay();

// The check DIAGNOSTICS=QUERY after its first message: starts Java, finds the bridge class and
// its method getDiagnostic and calls it. 0 (message 71) when it answers, else the code with
// its message: kCheckJavaNotStarted (73, message 75), kCheckNoBridgeClass (72, message 74),
// kCheckNoDiagnosticMethod (71, message 73) or kCheckNoAnswer (70, message 72).
int QueryBridgeCheck();

} // namespace proc

#endif // ORVIK_PROC_QUERY_BRIDGE_H
