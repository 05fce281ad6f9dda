// The pending flows of a walk: the counts at either end leave out the flows inside a cycle, are
// the same in the set's own table and in the fields of a pass's records, and taking a flow takes
// its own entry, then its twin's, then nothing.
#include "engine/algo/pending_flows.h"

#include "engine/model/model.h"
#include "testing/model_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// 1 -> 2, 2 -> 3 and 3 -> 2 (a cycle), 1 -> 3 as an assignment and a cost element (twins),
// 3 -> 9 to an id the model lacks and 8 -> 1 from one.
void Build(CModel& model)
{
    orvik::test::ModelBuilder b(model);
    b.Driver(1, eDriverQuantity);
    for (long id : {1, 2, 3})
        b.Account(id, eModuleResource, 1);
    b.Assignment(1, 2, {1, 0});
    b.Assignment(2, 3, {1, 0});
    b.Assignment(3, 2, {1, 0});
    b.Assignment(1, 3, {1, 0});
    b.IBOC(1, 3, {1, 0});
    b.Assignment(3, 9, {1, 0});
    b.Assignment(8, 1, {1, 0});
    b.Cycle(1, {2, 3});
}

// A pass's record with the count among other fields.
struct Record {
    double before = 0.0;
    int pending = -7;
    char after = 'x';
};

TEST(PendingFlows, CountsLeaveCyclesOutAndLiveWhereThePassKeepsThem)
{
    CModel model;
    Build(model);
    const CFlowGraph& graph = model.PrepareFlowGraph();
    const struct {
        CPendingFlows::ECount count;
        long ids[6];
        int expected[6];
    } cases[] = {
        // By source: 1 has 1->2, 1->3 twice; 3 has 3->9 (3->2 lies in the cycle); 8 has 8->1.
        {CPendingFlows::eBySource, {1, 2, 3, 8, 9, -1}, {3, 0, 1, 1, 0, 0}},
        // By destination: 2 has 1->2; 3 has 1->3 twice; 9 has 3->9; 1 has 8->1.
        {CPendingFlows::eByDestination, {1, 2, 3, 8, 9, -1}, {1, 1, 2, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        CPendingFlows own;
        own.Build(graph, c.count);
        std::vector<Record> records(static_cast<size_t>(graph.Slots()));
        CPendingFlows kept;
        kept.Build(graph, c.count, records, &Record::pending);
        EXPECT_EQ(own.size(), 5u);
        EXPECT_EQ(kept.size(), 5u);
        for (size_t i = 0; i < 6; ++i) {
            const int slot = graph.SlotOf(c.ids[i]);
            EXPECT_EQ(own.Count(slot), c.expected[i]) << c.count << " id " << c.ids[i];
            EXPECT_EQ(kept.Count(slot), c.expected[i]) << c.count << " id " << c.ids[i];
            EXPECT_EQ(records[static_cast<size_t>(slot)].pending, c.expected[i]);
        }
        for (const Record& record : records) {
            EXPECT_EQ(record.before, 0.0);
            EXPECT_EQ(record.after, 'x');
        }
        EXPECT_EQ(own.Count(CFlowGraph::kNoSlot), 0);
        EXPECT_EQ(kept.Count(graph.Slots()), 0);
    }
}

TEST(PendingFlows, TakingAFlowTakesItsOwnEntryThenItsTwinsThenNothing)
{
    CModel model;
    Build(model);
    const CFlowGraph& graph = model.PrepareFlowGraph();
    std::vector<Record> records(static_cast<size_t>(graph.Slots()));
    CPendingFlows pending;
    pending.Build(graph, CPendingFlows::eByDestination, records, &Record::pending);
    const int three = graph.SlotOf(3);
    const int assignment = graph.Find(eFlowAssignment, CAllocKey(1, 3));
    for (const int left : {1, 0, 0}) {   // its own entry, its twin's, none
        pending.Take(eFlowAssignment, assignment);
        EXPECT_EQ(pending.Count(three), left);
    }
    EXPECT_EQ(pending.size(), 3u);
    // A flow inside the cycle was never pending.
    pending.Take(eFlowAssignment, graph.Find(eFlowAssignment, CAllocKey(3, 2)));
    EXPECT_EQ(pending.Count(graph.SlotOf(2)), 1);
    EXPECT_EQ(pending.size(), 3u);
}

} // namespace
