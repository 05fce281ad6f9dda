// The query bridge: QUERY statements and the query diagnostic run Java code through the host's
// Java extension quixjni. This build starts Java only as far as loading the extension; without
// it (the machine has no query bridge) the statements report the missing extension.
#ifndef ORVIK_PROC_JAVA_BRIDGE_H
#define ORVIK_PROC_JAVA_BRIDGE_H

namespace proc {

// Results of InitJava.
inline constexpr int kJavaStarted = 0;
inline constexpr int kJavaNoMachine = 1;
inline constexpr int kJavaNoExtension = 2;

// Loads the Java extension and starts the virtual machine: 0, 1 (no virtual machine) or 2
// (the extension could not be loaded, message 20).
int InitJava();
// Runs one QUERY statement: 0 after reported failures.
int Contributions();

} // namespace proc

#endif // ORVIK_PROC_JAVA_BRIDGE_H
