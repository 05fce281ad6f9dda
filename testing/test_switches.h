// The test switches of the ODBC layer and the Java machine (ORVIK_ODBC_FAIL_CALL,
// ORVIK_ODBC_COUNT_FILE, SetFailingCall, quixjni.missing, quixjni.throwing) are built only with
// ORVIK_TEST_SWITCHES, which the test command turns on. A test that makes a call fail through
// one of them is skipped in a build without them.
#ifndef ORVIK_TESTING_TEST_SWITCHES_H
#define ORVIK_TESTING_TEST_SWITCHES_H

#include <gtest/gtest.h>

#define ORVIK_SKIP_WITHOUT_TEST_SWITCHES()                                                          \
    do {                                                                                            \
        if (!ORVIK_TEST_SWITCHES)                                                                   \
            GTEST_SKIP() << "built without the test switches (ORVIK_TEST_SWITCHES)";                \
    } while (0)

#endif // ORVIK_TESTING_TEST_SWITCHES_H
