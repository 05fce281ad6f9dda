// Test fixtures with a host installed for the length of each test.
#ifndef ORVIK_TESTING_FAKE_HOST_TEST_H
#define ORVIK_TESTING_FAKE_HOST_TEST_H

#include "testing/fake_host.h"

#include <gtest/gtest.h>

namespace orvik::test {

// Host is FakeHost or a host derived from it.
template <class Host>
class HostTest : public ::testing::Test {
protected:
    HostTest() { host.Install(); }
    ~HostTest() override { host.Uninstall(); }

    Host host;
};

using FakeHostTest = HostTest<FakeHost>;

} // namespace orvik::test

#endif // ORVIK_TESTING_FAKE_HOST_TEST_H
