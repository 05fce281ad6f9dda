#include "engine/model/model.h"
#include "testing/model_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <vector>

namespace {

using orvik::test::ModelBuilder;

// Ids of the flow ends in slot order.
std::vector<long> Ends(const CFlowGraph& graph, EFlowKind kind)
{
    std::vector<long> ends;
    for (const CFlowGraph::Flow& flow : graph.Flows(kind)) {
        ends.push_back(graph.IdOf(flow.source));
        ends.push_back(graph.IdOf(flow.destination));
    }
    return ends;
}

std::vector<long> SourcesInto(const CFlowGraph& graph, EFlowKind kind, long id)
{
    std::vector<long> sources;
    const int slot = graph.SlotOf(id);
    for (int p = graph.InBegin(kind, slot); p < graph.InEnd(kind, slot); ++p)
        sources.push_back(graph.IdOf(graph.At(kind, graph.InFlow(kind, p)).source));
    return sources;
}

// Accounts with gaps between their ids, a unit, flows to and from ids the model lacks, an
// assignment and an internal cost element on one key, a cycle; dense and sparse ids.
TEST(FlowGraph, HoldsEveryFlowOnceInItsRowAndColumn)
{
    for (const long spread : {1L, 1000000000L}) {
        SCOPED_TRACE(spread);
        CModel model;
        ModelBuilder b(model);
        const long a = 2 * spread, c = 5 * spread, d = 9 * spread, missing = 7 * spread;
        b.Account(a);
        b.Account(c);
        b.Account(d);
        b.Unit(10 * spread, 3.0);
        b.Assignment(d, a);
        b.Assignment(a, c);
        b.Assignment(c, a);
        b.Assignment(missing, c);
        b.Assignment(a, missing);
        b.IBOC(a, c);
        b.IBOC(c, c);
        b.XBOC(10 * spread, d);
        b.Cycle(1, {a, c});

        const CFlowGraph& graph = model.PrepareFlowGraph();
        EXPECT_NO_THROW(graph.CheckInvariants(model));
        EXPECT_EQ(graph.Slots(), 6);   // -1, the three accounts, the missing id, the unit
        EXPECT_EQ(graph.IdOf(0), -1);
        EXPECT_EQ(graph.SlotOf(3 * spread), CFlowGraph::kNoSlot);
        EXPECT_EQ(graph.Account(graph.SlotOf(missing)), nullptr);
        EXPECT_EQ(graph.Account(graph.SlotOf(a)), &model.m_mapAccounts.at(a));
        EXPECT_EQ(graph.Unit(graph.SlotOf(10 * spread)), &model.m_mapExtUnits.at(10 * spread));
        EXPECT_EQ(Ends(graph, eFlowAssignment),
                  (std::vector<long>{a, c, a, missing, c, a, missing, c, d, a}));
        EXPECT_EQ(SourcesInto(graph, eFlowAssignment, c), (std::vector<long>{a, missing}));
        EXPECT_EQ(SourcesInto(graph, eFlowIBOC, c), (std::vector<long>{a, c}));

        // The assignment a -> c and the cost element a -> c are twins.
        const int assignment = graph.Find(eFlowAssignment, {a, c});
        const int iboc = graph.Find(eFlowIBOC, {a, c});
        ASSERT_GE(assignment, 0);
        EXPECT_EQ(graph.At(eFlowAssignment, assignment).twin, iboc);
        EXPECT_EQ(graph.At(eFlowIBOC, iboc).twin, assignment);
        EXPECT_EQ(graph.At(eFlowIBOC, graph.Find(eFlowIBOC, {c, c})).twin, -1);
        EXPECT_EQ(graph.Find(eFlowIBOC, {d, a}), -1);

        EXPECT_TRUE(graph.InCycle(CAllocKey(c, a)));
        EXPECT_FALSE(graph.InCycle(CAllocKey(d, a)));
        EXPECT_FALSE(graph.InCycle(CAllocKey(3 * spread, a)));
    }
}

// Ids at the ends of the range of long: beside the slot of -1 their distance does not fit in a
// long, so the slots are hashed; a dense graph answers for ids far outside its table.
TEST(FlowGraph, TakesIdsAtTheEndsOfTheRange)
{
    const struct {
        const char* name;
        std::vector<long> accounts;
        long missing;
    } cases[] = {
        {"the largest id", {1, 2, LONG_MAX}, 3},
        {"the smallest id", {LONG_MIN, 1, 2}, 3},
        {"both ends", {LONG_MIN, LONG_MAX}, LONG_MIN + 1},
        {"dense ids, a missing end at the top", {1, 2, 3}, LONG_MAX},
        {"dense ids, a missing end at the bottom", {1, 2, 3}, LONG_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CModel model;
        ModelBuilder b(model);
        for (long id : c.accounts)
            b.Account(id);
        b.Assignment(c.accounts.front(), c.accounts.back());
        b.Assignment(c.missing, c.accounts.back());
        const CFlowGraph& graph = model.PrepareFlowGraph();
        EXPECT_NO_THROW(graph.CheckInvariants(model));
        EXPECT_EQ(graph.Slots(), static_cast<int>(c.accounts.size()) + 2);
        EXPECT_EQ(graph.IdOf(graph.SlotOf(c.missing)), c.missing);
        for (long id : c.accounts)
            EXPECT_EQ(graph.Account(graph.SlotOf(id)), &model.m_mapAccounts.at(id));
        for (long id : {LONG_MIN, LONG_MIN + 1, -2L, 0L, 4L, LONG_MAX - 1, LONG_MAX}) {
            const bool held =
                id == c.missing || std::count(c.accounts.begin(), c.accounts.end(), id) != 0;
            EXPECT_EQ(graph.SlotOf(id) == CFlowGraph::kNoSlot, !held) << id;
        }
    }
}

TEST(FlowGraph, IsRebuiltWhenAFlowMapChanged)
{
    CModel model;
    ModelBuilder b(model);
    b.Account(1);
    b.Account(2);
    b.Assignment(1, 2);
    model.PrepareFlowGraph();
    EXPECT_TRUE(model.FlowGraph().Current(model));

    // The same number of flows, other keys: the change count tells.
    model.m_mapAssignments.erase(CAllocKey(1, 2));
    b.Assignment(2, 1);
    EXPECT_FALSE(model.FlowGraph().Current(model));
    EXPECT_THROW(model.FlowGraph().CheckInvariants(model), std::logic_error);
    model.PrepareFlowGraph();
    EXPECT_NO_THROW(model.FlowGraph().CheckInvariants(model));
    EXPECT_EQ(Ends(model.FlowGraph(), eFlowAssignment), (std::vector<long>{2, 1}));

    // Items and cycles are read afresh, a new id gets its slot.
    b.Account(30);
    b.Cycle(4, {1, 2});
    const CFlowGraph& graph = model.PrepareFlowGraph();
    EXPECT_NO_THROW(graph.CheckInvariants(model));
    EXPECT_EQ(graph.CycleHandle(graph.SlotOf(1)), 4);
    EXPECT_NE(graph.Account(graph.SlotOf(30)), nullptr);

    model.Clear();
    EXPECT_NO_THROW(model.PrepareFlowGraph().CheckInvariants(model));
    EXPECT_EQ(model.FlowGraph().Slots(), 1);
}

// The items are kept between preparations while their maps are unchanged; an account removed and
// added again under its id lives in another node, which the graph must point at.
TEST(FlowGraph, ReadsTheItemsAgainOnlyWhenAnItemMapChanged)
{
    CModel model;
    ModelBuilder b(model);
    b.Account(1);
    b.Account(2);
    b.Unit(5, 1.0);
    b.Assignment(1, 2);
    const CFlowGraph& graph = model.PrepareFlowGraph();
    const int slot = graph.SlotOf(2);

    model.m_mapAccounts.erase(2);
    model.m_mapAccounts.emplace(2, CAccount(2, eModuleActivity));
    model.m_mapExtUnits.erase(5);
    model.PrepareFlowGraph();
    EXPECT_NO_THROW(graph.CheckInvariants(model));
    EXPECT_EQ(graph.Account(slot), &model.m_mapAccounts.at(2));
    EXPECT_EQ(graph.Unit(graph.SlotOf(5)), nullptr);
}

// The loop over the accounts visits them as a loop over the map does, whether it takes them from
// the graph's slots or from the map: in ascending id, an account added past the current one
// visited in its turn, one added before it not.
TEST(FlowGraph, TheAccountLoopVisitsAsTheMapLoopDoes)
{
    for (const bool prepared : {false, true}) {
        CModel model;
        ModelBuilder b(model);
        for (long id : {4, 2, 9, 7})
            b.Account(id);
        b.Unit(5, 1.0);
        b.Assignment(2, 4);
        b.Assignment(4, 30);   // a flow end without an account has a slot, not an account
        if (prepared)
            model.PrepareFlowGraph();
        EXPECT_EQ(model.FlowGraph().ItemsCurrent(model), prepared);
        std::vector<long> visited;
        ForEachAccount(model, [&](CAccount& account) {
            visited.push_back(account.Id());
            if (account.Id() == 4) {
                model.m_mapAccounts.emplace(3, CAccount(3, eModuleResource));
                model.m_mapAccounts.emplace(8, CAccount(8, eModuleResource));
            }
        });
        EXPECT_EQ(visited, (std::vector<long>{2, 4, 7, 8, 9})) << "prepared " << prepared;
    }
}

} // namespace
