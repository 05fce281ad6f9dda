// Cycles of a model built in code: the detection pass over small graphs, the numbering of the
// handles, the size limit, CycleExists, the clerk's bookkeeping after one flow is added or
// removed, and chains and rings of 200,000 accounts.
#include "engine/algo/cycle_detection.h"
#include "engine/algo/tests/algo_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace orvik::test {
namespace {

// The cycle map as "<handle>:{<members>}" joined by blanks.
std::string Cycles(const CModel& model)
{
    std::string text;
    for (const auto& [handle, members] : model.m_mapCycles) {
        std::string list;
        for (long id : members)
            list += (list.empty() ? "" : ",") + std::to_string(id);
        text += (text.empty() ? "" : " ") + std::to_string(handle) + ":{" + list + "}";
    }
    return text;
}

using Edges = std::vector<std::pair<long, long>>;

struct GraphCase {
    const char* name;
    std::vector<long> accounts;
    Edges assignments;
    Edges ibocs;
    Edges xbocs;   // from units 100 and up
    const char* cycles;
};

class CycleTest : public AlgoTest {
protected:
    void Build(const GraphCase& c)
    {
        for (long id : c.accounts)
            b.Account(id);
        for (auto [s, d] : c.assignments)
            b.Assignment(s, d);
        for (auto [s, d] : c.ibocs)
            b.IBOC(s, d);
        for (auto [s, d] : c.xbocs) {
            b.Unit(s);
            b.XBOC(s, d);
        }
        b.BuildIndexes();
    }

    void Detect()
    {
        CCycleDetectionAlgorithm detection(m, loader, saver, adaptor, 3136);
        detection.Execute();
    }

    // A ring 1 -> 2 -> ... -> n -> 1 of assignments.
    void Ring(long n)
    {
        for (long id = 1; id <= n; ++id) {
            b.Account(id);
            b.Assignment(id, id % n + 1);
        }
    }
};

class GraphTest : public CycleTest, public ::testing::WithParamInterface<GraphCase> {};

TEST_P(GraphTest, TheDetectionPassStoresTheComponentsInTheOrderTheyClose)
{
    Build(GetParam());
    Detect();
    EXPECT_EQ(Cycles(m), GetParam().cycles);
    EXPECT_TRUE(Posted().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GraphTest,
    ::testing::Values(
        GraphCase{"SelfAssignment", {1, 2}, {{1, 1}}, {}, {}, "1:{1}"},
        GraphCase{"SelfIBOC", {1, 2}, {{1, 2}}, {{1, 1}}, {}, "1:{1}"},
        GraphCase{"AssignmentAndIBOC", {1, 2}, {{1, 2}}, {{2, 1}}, {}, "1:{1,2}"},
        GraphCase{"Chain", {1, 2, 3}, {{1, 2}, {2, 3}}, {}, {}, ""},
        // The search from 1 reaches {3, 4} first.
        GraphCase{"DownstreamFirst", {1, 2, 3, 4}, {{1, 2}, {2, 1}, {2, 3}, {3, 4}, {4, 3}}, {},
                  {}, "1:{3,4} 2:{1,2}"},
        // Searches start in ascending account id: {1, 5} before {2, 3}.
        GraphCase{"AscendingStarts", {1, 2, 3, 5}, {{2, 3}, {3, 2}, {5, 1}}, {{1, 5}}, {},
                  "1:{1,5} 2:{2,3}"},
        // A self-flow inside a larger component, and a lone account beside it.
        GraphCase{"SelfFlowInside", {1, 2, 3}, {{1, 2}, {2, 2}, {2, 1}, {3, 1}}, {}, {},
                  "1:{1,2}"},
        // An assignment into a unit and the unit's cost element back make no cycle.
        GraphCase{"ExternalFlowsIgnored", {1, 2}, {{1, 100}, {1, 2}}, {{2, 101}}, {{100, 1}, {101, 2}},
                  ""},
        GraphCase{"NoFlows", {1, 2}, {}, {}, {}, ""}),
    [](const ::testing::TestParamInfo<GraphCase>& info) { return info.param.name; });

TEST_F(CycleTest, ASecondPassReplacesTheMapAndNumbersFromOneAgain)
{
    Build(GraphCase{"", {1, 2, 3, 4}, {{1, 2}, {2, 1}, {2, 3}, {3, 4}, {4, 3}}, {}, {}, ""});
    b.Cycle(7, {1, 4});   // stale, and the item index built from it
    ASSERT_EQ(m.FindCycleHandle(4), 7);
    Detect();
    EXPECT_EQ(Cycles(m), "1:{3,4} 2:{1,2}");
    EXPECT_EQ(m.FindCycleHandle(4), 1);
    EXPECT_EQ(m.FindCycleHandle(1), 2);
    Detect();
    EXPECT_EQ(Cycles(m), "1:{3,4} 2:{1,2}");
}

TEST_F(CycleTest, AComponentOfMoreThan2000AccountsIsReportedAndStoredAllTheSame)
{
    Ring(2000);
    b.BuildIndexes();
    Detect();
    EXPECT_EQ(m.m_mapCycles.at(1).size(), 2000u);
    EXPECT_TRUE(Posted().empty());

    b.Account(2001);
    m.m_mapAssignments.erase({2000, 1});
    b.Assignment(2000, 2001);
    b.Assignment(2001, 1);
    Detect();
    EXPECT_EQ(m.m_mapCycles.size(), 1u);
    EXPECT_EQ(m.m_mapCycles.at(1).size(), 2001u);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"3017 3"}));
}

TEST_F(CycleTest, CycleExistsFindsTheCycleOfAnAccountOnly)
{
    Build(GraphCase{"", {1, 2, 3, 4}, {{1, 2}, {2, 3}, {3, 2}}, {{4, 4}}, {}, ""});
    CycleSet found{99};
    EXPECT_FALSE(CycleExists(m, 1, found));   // 1 reaches a cycle but lies in none
    EXPECT_EQ(found, CycleSet{99});
    EXPECT_TRUE(CycleExists(m, 3, found));
    EXPECT_EQ(found, (CycleSet{2, 3}));
    EXPECT_TRUE(CycleExists(m, 4, found));
    EXPECT_EQ(found, CycleSet{4});
}

// Cycles 1 {1, 2} and 2 {3, 4} as detected, with the flow 2 -> 3 between them and 5 -> 6.
class ClerkTest : public CycleTest {
protected:
    ClerkTest()
    {
        Build(GraphCase{"", {1, 2, 3, 4, 5, 6}, {{1, 2}, {2, 1}, {2, 3}, {3, 4}, {4, 3}, {5, 6}},
                        {}, {}, ""});
        Detect();
    }

    bool Create(long s, long d)
    {
        b.Assignment(s, d);
        return CCycleSetClerk(m).OnCreateAllocation({s, d});
    }
    bool Delete(long s, long d)
    {
        m.m_mapAssignments.erase({s, d});
        return CCycleSetClerk(m).OnDeleteAllocation({s, d});
    }
};

TEST_F(ClerkTest, AFlowThatClosesAComponentMergesItsCyclesOrMakesANewOne)
{
    ASSERT_EQ(Cycles(m), "1:{3,4} 2:{1,2}");
    EXPECT_FALSE(Create(6, 3));   // leads into a cycle from outside
    EXPECT_FALSE(Create(1, 3));   // leads from one cycle into another, closes none
    EXPECT_FALSE(Create(3, 3));   // a flow inside one cycle changes nothing

    EXPECT_TRUE(Create(4, 1));    // {1, 2} and {3, 4} become one, under the smaller handle
    EXPECT_EQ(Cycles(m), "1:{1,2,3,4}");
    EXPECT_EQ(m.FindCycleHandle(2), 1);

    // A new cycle takes a handle above the largest of the map when the clerk was made.
    EXPECT_TRUE(Create(6, 5));
    EXPECT_EQ(Cycles(m), "1:{1,2,3,4} 2:{5,6}");
    EXPECT_EQ(m.FindCycleHandle(6), 2);
}

TEST_F(ClerkTest, RemovingAFlowSplitsItsCycleIntoWhatRemains)
{
    ASSERT_TRUE(Create(4, 1));
    ASSERT_EQ(Cycles(m), "1:{1,2,3,4}");
    EXPECT_FALSE(Create(1, 4));   // a second way from 1 to 4 inside the cycle...
    EXPECT_FALSE(Delete(1, 4));   // ...whose removal leaves the cycle whole
    EXPECT_EQ(Cycles(m), "1:{1,2,3,4}");
    // Removing 2 -> 3 leaves {1, 2} and {3, 4}: the source's component first, then the rest.
    EXPECT_TRUE(Delete(2, 3));
    EXPECT_EQ(Cycles(m), "2:{1,2} 3:{3,4}");
    EXPECT_EQ(m.FindCycleHandle(1), 2);
    EXPECT_EQ(m.FindCycleHandle(4), 3);

    EXPECT_TRUE(Delete(1, 2));   // {1, 2} falls apart
    EXPECT_EQ(Cycles(m), "3:{3,4}");
    EXPECT_EQ(m.FindCycleHandle(1), -1);
    EXPECT_FALSE(Delete(5, 6));   // in no cycle
}

TEST_F(ClerkTest, MergeAndSplitMoveAccountsBetweenHandles)
{
    CCycleSetClerk clerk(m);
    clerk.MergeSets(1, 2);
    EXPECT_EQ(Cycles(m), "1:{1,2,3,4}");
    clerk.SplitSet(1, CycleSet{2, 4});
    EXPECT_EQ(Cycles(m), "1:{1,3} 3:{2,4}");
    EXPECT_EQ(m.FindCycleHandle(4), 3);

    CycleSet from{1, 2, 3};
    const std::vector<long> range{2, 3, 9};
    EXPECT_EQ(set_subtract(from, range.begin(), range.end(), CycleSet{7}), (CycleSet{2, 3, 7}));
    EXPECT_EQ(from, CycleSet{1});
}

TEST_F(CycleTest, ChainsAndRingsOf200000AccountsAreSearchedWithoutRecursion)
{
    constexpr long kLength = 200000;
    for (long id = 1; id <= kLength; ++id)
        b.Account(id);
    for (long id = 1; id < kLength; ++id)
        b.Assignment(id, id + 1);
    Detect();
    EXPECT_TRUE(m.m_mapCycles.empty());

    b.Assignment(kLength, 1);
    Detect();
    ASSERT_EQ(m.m_mapCycles.size(), 1u);
    EXPECT_EQ(m.m_mapCycles.at(1).size(), static_cast<size_t>(kLength));
    CycleSet found;
    EXPECT_TRUE(CycleExists(m, kLength / 2, found));
    EXPECT_EQ(found.size(), static_cast<size_t>(kLength));
}

} // namespace
} // namespace orvik::test
