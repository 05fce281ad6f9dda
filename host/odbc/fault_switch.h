// The test switch of the ODBC layer: the N-th checked ODBC call of the process fails with
// SQL_ERROR without being made (a checked call is one whose outcome the layer looks at: connect,
// statement handles, prepare, execute, fetch, read, bind, describe, transaction ends). Set by
// SetFailingCall, or for a whole process by the environment variable ORVIK_ODBC_FAIL_CALL=N, read
// at the first checked call; with ORVIK_ODBC_COUNT_FILE=PATH the process writes the number of its
// checked calls to PATH when it exits. Nothing fails while neither is set.
//
// The switch is built only with ORVIK_TEST_SWITCHES (the test command's build): without it no
// call is counted or failed, the environment variables are not read, and these functions do
// nothing (CheckedCalls 0, FailingCallReached false).
#ifndef ORVIK_HOST_ODBC_FAULT_SWITCH_H
#define ORVIK_HOST_ODBC_FAULT_SWITCH_H

namespace orvik::odbc {

// The checked calls made since the process started or the last SetFailingCall.
long CheckedCalls();
// Counts the checked calls from 0 again; the call-th of them fails (0: none).
void SetFailingCall(long call);
// Whether the call set to fail has failed since.
bool FailingCallReached();

}  // namespace orvik::odbc

#endif
