// A test fixture with a fake host installed for the length of each test.
#ifndef ORVIK_TESTING_FAKE_HOST_TEST_H
#define ORVIK_TESTING_FAKE_HOST_TEST_H

#include "testing/fake_host.h"

#include <gtest/gtest.h>

namespace orvik::test {

class FakeHostTest : public ::testing::Test {
protected:
    FakeHostTest() { host.Install(); }
    ~FakeHostTest() override { host.Uninstall(); }

    FakeHost host;
};

} // namespace orvik::test

#endif // ORVIK_TESTING_FAKE_HOST_TEST_H
