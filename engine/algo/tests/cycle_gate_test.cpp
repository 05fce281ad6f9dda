// The cycle gate of the walks: members wait until the last one arrives, an id arrives once, an
// item listed in two cycles waits only at the gate it arrives at, and an open gate lets every
// member pass.
#include "engine/algo/cycle_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Arrival {
    long handle;
    long id;
    CCycleGate::EArrival expected;
};

// Cycle 1 holds 3, 5 and 8; cycle 2 holds 5 and 9 (5 is listed in both); cycle 4 is empty.
CycleMap Cycles()
{
    CycleMap cycles;
    cycles[1].insert({3, 5, 8});
    cycles[2].insert({5, 9});
    cycles[4];
    return cycles;
}

TEST(CycleGate, OpensForTheLastMemberAndThenLetsEveryonePass)
{
    const std::vector<Arrival> arrivals{
        {7, 3, CCycleGate::ePass},    // no cycle under the handle
        {4, 3, CCycleGate::ePass},    // an empty cycle is open from the start
        {1, 8, CCycleGate::eWait},
        {1, 8, CCycleGate::eWait},    // the second arrival of an id counts for nothing
        {1, 9, CCycleGate::eWait},    // not listed in the cycle
        {1, 5, CCycleGate::eWait},
        {2, 9, CCycleGate::eWait},    // 5 arrived at the other gate only
        {1, 3, CCycleGate::eOpen},
        {1, 3, CCycleGate::ePass},
        {1, 5, CCycleGate::ePass},
        {2, 5, CCycleGate::eOpen},
        {2, 9, CCycleGate::ePass},
    };
    CCycleGate gate;
    gate.Reset(Cycles());
    for (const Arrival& a : arrivals)
        EXPECT_EQ(gate.Arrive(a.handle, a.id), a.expected)
            << "handle " << a.handle << ", id " << a.id;
}

TEST(CycleGate, WaitingListsTheMembersNotArrivedAndResetShutsEveryGateAgain)
{
    CCycleGate gate;
    gate.Reset(Cycles());
    gate.Arrive(1, 3);
    EXPECT_FALSE(gate.Waiting(1, 3));
    EXPECT_TRUE(gate.Waiting(1, 5));
    EXPECT_FALSE(gate.Waiting(1, 9));
    EXPECT_FALSE(gate.Waiting(7, 3));
    gate.Arrive(1, 5);
    gate.Arrive(1, 8);
    EXPECT_FALSE(gate.Waiting(1, 5));   // open: nobody waits
    EXPECT_TRUE(gate.Waiting(2, 5));

    gate.Reset(Cycles());
    EXPECT_TRUE(gate.Waiting(1, 3));
    EXPECT_EQ(gate.Arrive(1, 3), CCycleGate::eWait);
}

} // namespace
