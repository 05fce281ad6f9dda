// The contribution walks' queues, the check of stored cycles, the report of cycle-only members
// and the single-stage walk's last flush, on models built in code.
#include "engine/algo/contribution.h"
#include "engine/algo/contribution_multi_stage.h"
#include "engine/algo/tests/algo_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace orvik::test {
namespace {

// ---- the queues ---------------------------------------------------------------------------------

template <class Queue>
std::vector<std::pair<long, double>> Drain(Queue& queue)
{
    std::vector<std::pair<long, double>> taken;
    while (!queue.empty()) {
        taken.push_back(queue.front());
        queue.pop();
    }
    return taken;
}

TEST(XQueue, ReachingAWaitingKeyMovesItToTheTailWithItsSum)
{
    xqueue<long, double> queue;
    queue[1] += 1.0;
    queue[2] += 2.0;
    queue.push(3, 3.0);
    queue[1] += 0.5;     // moves 1 behind 3
    queue.push(2, 1.0);  // moves 2 behind 1
    const xqueue<long, double> copy = queue;
    EXPECT_EQ(Drain(queue), (std::vector<std::pair<long, double>>{{3, 3.0}, {1, 1.5}, {2, 3.0}}));
    xqueue<long, double> again = copy;
    EXPECT_EQ(again.size(), 3u);
    EXPECT_EQ(Drain(again).front(), (std::pair<long, double>{3, 3.0}));
}

// Small first-level thresholds: each key is taken once per level it waits in, and the values
// taken add up to everything put in.
TEST(MultiLru, LevelsOpenPastTheirThresholdAndCloseWhenDrained)
{
    const struct {
        unsigned long firstLevel;
        long keys;
        unsigned long levels;   // after the keys were put in
    } cases[] = {{100000, 50, 1}, {3, 5, 2}, {10, 2500, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstLevel);
        multi_lru<long, double> queue(c.firstLevel);
        queue.Init();
        double in = 0.0;
        for (long key = 1; key <= c.keys; ++key) {
            queue[key] += static_cast<double>(key);
            in += static_cast<double>(key);
        }
        EXPECT_EQ(queue.Levels(), c.levels);
        if (c.levels > 1) {
            // The newest level holds a floor of 1000 and took the oldest entries of the first.
            EXPECT_EQ(queue.LevelList().back().SizeThreshold(), 1000u);
        }
        double out = 0.0;
        long taken = 0;
        while (!queue.empty()) {
            out += queue.front().second;
            queue.pop();
            ++taken;
        }
        EXPECT_EQ(taken, c.keys);
        EXPECT_EQ(out, in);
        EXPECT_EQ(queue.Levels(), 1u);
    }
}

TEST(MultiLru, AKeyStillWaitingMergesInTheNewestLevel)
{
    multi_lru<long, double> queue(2);
    queue.Init();
    queue[1] += 1.0;
    queue[2] += 1.0;
    double& value = queue[3];   // opens a level that takes all three
    value += 1.0;
    queue[1] += 2.0;
    EXPECT_EQ(queue.Levels(), 2u);
    EXPECT_EQ(Drain(queue), (std::vector<std::pair<long, double>>{{2, 1.0}, {3, 1.0}, {1, 3.0}}));
}

// ---- stored cycles ------------------------------------------------------------------------------

class ContributionTest : public AlgoTest {};

TEST_F(ContributionTest, FlowsFormingACycleTheStoredCyclesLackFail)
{
    for (long id : {1, 5, 6, 7, 9})
        b.Account(id, eModuleActivity);
    b.Assignment(1, 6);
    b.Assignment(6, 7);
    b.Assignment(7, 5);
    b.Assignment(5, 6);
    b.Assignment(7, 9);
    const struct {
        const char* name;
        std::vector<long> stored;   // empty: no stored cycle
        bool fails;
    } cases[] = {{"none stored", {}, true},
                 {"a part stored", {6, 7}, true},
                 {"all stored", {5, 6, 7}, false},
                 {"stored wider", {1, 5, 6, 7}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m.m_mapCycles.clear();
        m.m_mapItemCycle.clear();
        if (!c.stored.empty())
            m.m_mapCycles[1] = CycleSet(c.stored.begin(), c.stored.end());
        try {
            RequireStoredCycles(m);
            EXPECT_FALSE(c.fails);
        } catch (const CZELTProcException& e) {
            EXPECT_TRUE(c.fails);
            EXPECT_EQ(e.Error(), 3016);
            EXPECT_EQ(std::wstring(e.Description()), L"5");
        }
    }
}

TEST_F(ContributionTest, OnlyAMemberWithinTheCycleOnBothSidesIsReported)
{
    for (long id : {1, 2, 3, 4, 5})
        b.Account(id, eModuleActivity);
    b.Assignment(1, 2);
    b.Assignment(2, 3);
    b.IBOC(3, 1);
    b.Assignment(3, 4);
    b.Assignment(5, 1);
    b.Cycle(1, {1, 2, 3});
    b.BuildIndexes();
    for_all(m.m_mapCycles[1], FLogOnlyNonCyclicAlloc(m));
    EXPECT_EQ(Posted(), (std::vector<std::string>{"3018 1 3 2"}));
}

TEST_F(ContributionTest, AMemberAtTheLastIdIsReportedAsAnyOther)
{
    // The flows of the last id end where the keys end: no key past them is formed.
    const long last = LONG_MAX;
    b.Account(last - 1, eModuleActivity);
    b.Account(last, eModuleActivity);
    b.Assignment(last - 1, last);
    b.Assignment(last, last - 1);
    b.Cycle(1, {last - 1, last});
    b.BuildIndexes();
    for_all(m.m_mapCycles[1], FLogOnlyNonCyclicAlloc(m));
    EXPECT_EQ(Posted().size(), 2u);
}

// ---- the single-stage walk's last flush --------------------------------------------------------

class RecordingSaver : public CSaver {
public:
    using CSaver::CSaver;
    void PutResourceContributions(const std::map<res_contrib_key, double>& rows,
                                  CBulkIns*) override
    {
        batches.push_back(rows);
    }
    std::vector<std::map<res_contrib_key, double>> batches;
};

class Walk : public CContributionAlgorithm {
public:
    using CContributionAlgorithm::CContributionAlgorithm;
    void Calculate()
    {
        m_oQueue.Init();
        OnCalculate();
    }
};

TEST_F(ContributionTest, TheLastFlushReachesTheSaverAlsoWithNothingPending)
{
    b.Account(1, eModuleActivity);   // no entered cost: no start
    RecordingSaver recorder(m);
    Walk walk(m, loader, recorder, adaptor, 3325);
    walk.Calculate();
    ASSERT_EQ(recorder.batches.size(), 1u);
    EXPECT_TRUE(recorder.batches.front().empty());
    EXPECT_EQ(walk.RowsOutput(), 0.0);
}

} // namespace
} // namespace orvik::test
