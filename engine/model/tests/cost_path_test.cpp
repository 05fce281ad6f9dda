/*
 * Tests path keys (CMSCPath), cost paths (CPath with its CPathElement steps), common-ancestor
 * lookup over dimension members, and the merging of module path counts. A CMSCPath holds one
 * account per stage plus a last account. Extending a key copies it and updates the copy by the
 * stage definitions. A CPath is a stack of elements over a model, and its rates multiply the cost
 * share of each step. The ancestor tests share one member tree that also holds self-parented,
 * orphaned and cyclic members, so every walk must end.
 */
#include "engine/model/cost_path.h"
#include "engine/model/model.h"
#include "testing/log_capture.h"
#include "testing/model_builder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using orvik::test::LogCapture;
using orvik::test::ModelBuilder;

// Builds a stage definition from an id and a flag; the tests use flag 1 for stages whose held
// account is replaced and flag 0 for stages that keep it.
StageDef Def(long id, int32_t flag)
{
    StageDef def;
    def.m_nId = id;
    def.m_nFlag = flag;
    return def;
}

// ---- path keys -----------------------------------------------------------------------------------------

TEST(MSCPath, FirstAccountOnAStageStaysUnlessTheStageReplaces)
{
    // keep never replaces, replace always does, and shortDefs defines only stage 0, so stage 1
    // falls past the definitions.
    const std::vector<StageDef> keep = {Def(0, 0), Def(1, 0)};
    const std::vector<StageDef> replace = {Def(0, 1), Def(1, 1)};
    const std::vector<StageDef> shortDefs = {Def(0, 1)};
    const struct {
        const char* name;
        const std::vector<StageDef>& defs;
        short stage;
        std::vector<long> expected;
    } cases[] = {
        {"keeps the first", keep, 0, {7, 0}},
        {"replaces", replace, 0, {9, 0}},
        {"empty stage takes it", keep, 1, {7, 9}},
        {"no stage", replace, -1, {7, 0}},
        {"beyond the key", replace, 2, {7, 0}},
        {"beyond the definitions", shortDefs, 1, {7, 9}},
    };
    // Each case puts 7 on stage 0 and then extends with 9 on c.stage: keep leaves [7, 0], replace
    // gives [9, 0], the empty stage 1 takes 9, and a stage of -1 or one past the two entries
    // leaves the entries unchanged.
    for (const auto& c : cases) {
        CMSCPath key(2);
        EXPECT_EQ(key.Last(), 0);
        key.UpdateAccount(7, 0, c.defs);
        // Extension writes into a new key and sets its last account to 9 whatever the stage; the
        // source key must stay [7, 0].
        const CMSCPath extended(key, 9, c.stage, c.defs);
        EXPECT_EQ(extended.Accounts(), c.expected) << c.name;
        EXPECT_EQ(extended.Last(), 9) << c.name;
        EXPECT_EQ(key.Accounts(), (std::vector<long>{7, 0})) << c.name;   // from is untouched
    }

    // A held account on a stage without replace flag stays for every later account.
    CMSCPath key(2);
    // UpdateAccount returns the key, so calls chain; stage 1 has no definition in shortDefs, and
    // the held 3 survives the later 4.
    key.UpdateAccount(3, 1, keep).UpdateAccount(4, 1, shortDefs);
    // At past the last entry, as with index 5 here, reads 0 rather than failing.
    EXPECT_EQ(key.At(1), 3);
    EXPECT_EQ(key.At(5), 0);
}

// Keys order by last account first, then by entries, and a shorter entry list that is a prefix
// orders first.
TEST(MSCPath, OrderEqualityAndHash)
{
    const std::vector<StageDef> defs = {Def(0, 0), Def(1, 0)};
    const CMSCPath base = CMSCPath(2).UpdateAccount(5, 0, defs);
    const CMSCPath lastSeven(base, 7, -1, defs);   // entries [5, 0], last 7
    const CMSCPath lastSix(base, 6, -1, defs);     // entries [5, 0], last 6
    // A stage of -1 here only sets the last account, giving entries [4, 0] with last 7.
    const CMSCPath otherEntries = CMSCPath(2).UpdateAccount(4, 0, defs).UpdateAccount(7, -1, defs);

    EXPECT_FALSE(lastSeven == lastSix);
    EXPECT_TRUE(lastSix < lastSeven);   // by the last account first
    EXPECT_FALSE(lastSeven < lastSix);
    EXPECT_TRUE(otherEntries < lastSeven);   // same last: entries [4, 0] before [5, 0]
    EXPECT_FALSE(lastSeven < otherEntries);
    EXPECT_TRUE(lastSeven == CMSCPath(lastSeven));
    EXPECT_FALSE(lastSeven < CMSCPath(lastSeven));
    EXPECT_FALSE(CMSCPath(3) == CMSCPath(2));   // entry counts differ
    EXPECT_TRUE(CMSCPath(2) < CMSCPath(3));     // a prefix orders first

    EXPECT_EQ(lastSeven.hash(), CMSCPath(lastSeven).hash());
    EXPECT_NE(lastSeven.hash(), lastSix.hash());

    // std::set uses operator<, so lastSix (last 6) comes first and lastSeven (last 7, entries [5,
    // 0] above [4, 0]) comes last.
    const std::set<CMSCPath> ordered = {lastSeven, lastSix, otherEntries};
    EXPECT_TRUE(*ordered.begin() == lastSix);
    EXPECT_TRUE(*ordered.rbegin() == lastSeven);
}

// ---- elements and rates --------------------------------------------------------------------------------

class PathRates : public ::testing::Test {
protected:
    // model is declared before build and path, so it is built before both members take a reference
    // to it.
    PathRates() : build(model), path(model)
    {
        for (long id : {1, 2, 3, 4})
            build.Account(id);
        // base costs 100, 50, 0 and 8; path costs -, 40 + 10, 20, 5
        path.push(CPathElement(Account(1), 100.0, 0.0));
        // Element 1 has a path cost of 40 plus 10 received, which is 50; element 2 has a null
        // received, so its path cost is 20.
        path.push(CPathElement(Account(2), 50.0, 40.0, 0.0, 10.0, eItemAssignment));
        path.push(CPathElement(Account(3), 0.0, 20.0, 0.0, kNullMeasure, eItemIBOC));
        path.push(CPathElement(Account(4), 8.0, 5.0, 0.0, 0.0, eItemAssignment));
    }

    // at() throws for an id the builder never added.
    const CAccount& Account(long id) { return model.m_mapAccounts.at(id); }
    // The rate and ancestor methods take element pointers, so the tests pass addresses into the
    // stack.
    const CPathElement* At(std::size_t i) { return &path[i]; }

    CModel model;
    ModelBuilder build;
    CPath path;
};

// Each step divides an element's path cost by the base cost of the element before it: 0→2 is
// 50/100 × 20/50 = 0.2.
TEST_F(PathRates, SubPathRateMultipliesStepShares)
{
    EXPECT_EQ(path.SubPathRate(At(0), At(0)), 1.0);
    EXPECT_EQ(path.SubPathRate(At(0), At(1)), 0.5);          // 50 / 100
    EXPECT_EQ(path.SubPathRate(At(0), At(2)), 0.2);          // x 20 / 50
    EXPECT_EQ(path.SubPathRate(At(1), At(2)), 0.4);
    // The step into element 3 divides by element 2's base cost of 0, and the rate comes out as 0.
    EXPECT_EQ(path.SubPathRate(At(0), At(3)), 0.0);          // a base cost of 0 before the step
    EXPECT_EQ(path.SubPathRate(At(2), At(0)), 0.0);          // from after to

    // The amount equals from's base cost times the rate (100 × 0.5), and the received value comes
    // from the to element.
    const CPathData toTwo = path.SubPathData(At(0), At(1));
    EXPECT_EQ(toTwo.m_dAmount, 50.0);
    EXPECT_EQ(toTwo.m_dReceived, 10.0);
    const CPathData toThree = path.SubPathData(At(0), At(2));
    // A tolerant compare, since 100 × 0.5 × 0.4 comes from a chain of floating-point factors.
    EXPECT_DOUBLE_EQ(toThree.m_dAmount, 20.0);
    EXPECT_EQ(toThree.m_dReceived, 0.0);   // null received reads 0
}

TEST_F(PathRates, ElementsAndStack)
{
    // Path cost is cost plus received, which is 40 + 10 here.
    EXPECT_EQ(path[1].PathCost(), 50.0);
    EXPECT_EQ(path[2].PathCost(), 20.0);   // null received: the cost alone
    EXPECT_EQ(path[2].ItemType(), eItemIBOC);
    // The three-argument constructor leaves the item type at its zero value.
    EXPECT_EQ(path[0].ItemType(), EItemType(0));
    EXPECT_EQ(&path[3].Account(), &Account(4));

    std::vector<long> ids = {99};
    // Appends the account ids from the first element up to, but not including, the second; the
    // existing 99 is kept.
    path.MakeBasePath(ids, At(1), At(3));
    EXPECT_EQ(ids, (std::vector<long>{99, 2, 3}));

    {
        // LogCapture collects log output only while it is in scope, so each block checks just its
        // own dump.
        LogCapture log;
        path.DumpPathId();
        EXPECT_EQ(log.text, " 1 2 3 4");
    }
    // CPath behaves as a stack: top is the last element pushed, and pop removes it.
    EXPECT_EQ(path.size(), 4u);
    EXPECT_EQ(path.top().Account().Id(), 4);
    path.pop();
    EXPECT_EQ(path.top().Account().Id(), 3);
    path.clear();
    EXPECT_TRUE(path.empty());
    // Dumping an empty path writes nothing.
    LogCapture log;
    path.DumpPathId();
    EXPECT_EQ(log.text, "");
}

TEST(PathElement, FromTheModel)
{
    CModel model;
    ModelBuilder build(model);
    CAccount& account = build.Account(1);
    account.SetMeasure(eSrcAssigned, 1.0);
    account.SetMeasure(eSrcBOC, 2.0);
    account.SetMeasure(eSrcEntered, 4.0);
    account.SetAllocatedCostIn(3.0);
    // Built from the model, the base cost sums the three measures (1 + 2 + 4 = 7), CostIn takes
    // the allocated cost in, and cost and received start at 0.
    const CPathElement plain(model, account);
    EXPECT_EQ(plain.BaseCost(), 7.0);
    EXPECT_EQ(plain.CostIn(), 3.0);
    EXPECT_EQ(plain.Cost(), 0.0);
    EXPECT_EQ(plain.Received(), 0.0);
    // With a null received, the path cost is the cost of 6 alone.
    const CPathElement step(account, 6.0, kNullMeasure, model, eItemAssignment);
    EXPECT_EQ(step.BaseCost(), 7.0);
    EXPECT_EQ(step.Cost(), 6.0);
    EXPECT_EQ(step.PathCost(), 6.0);
    EXPECT_EQ(step.ItemType(), eItemAssignment);
}

// ---- common ancestors ----------------------------------------------------------------------------------

// Dimension 1:  0 ─┬─ 10 ─┬─ 11 ── 111
//                  │      └─ 12
//                  └─ 20
// and, as bad data, 30 (its own parent) with 31 under it, 40 under a missing parent, and 50/51
// each other's parent.
class Ancestors : public ::testing::Test {
protected:
    Ancestors() : build(model)
    {
        // Member takes an id and a parent id.
        build.Member(0, 0);
        build.Member(10, 0);
        build.Member(11, 10);
        build.Member(111, 11);
        build.Member(12, 10);
        build.Member(20, 0);
        build.Member(30, 30);
        build.Member(31, 30);
        build.Member(40, 99);
        build.Member(50, 51);
        build.Member(51, 50);
        // Levels are computed once all members exist; CommonAncestorsMulti compares members by
        // these levels.
        model.CalcDimMemberLevels();
    }

    CDimMember& M(long id) { return model.m_mapDimMembers.at(id); }
    // Replaces the account's parent member list, which holds one member id per dimension.
    CAccount& AccountWith(long id, std::vector<long> members)
    {
        CAccount& account = build.Account(id);
        account.ParentIdVector() = std::move(members);
        return account;
    }
    static std::vector<long> Ids(const std::vector<CDimMember*>& members)
    {
        std::vector<long> ids;
        for (const CDimMember* member : members)
            ids.push_back(member->Id());
        return ids;
    }

    CModel model;
    ModelBuilder build;
};

TEST_F(Ancestors, ChainsEndAtTheRoot)
{
    CPath path(model);
    std::vector<CDimMember*> chain;
    // LoadAncestors refills the chain from the member up to the root, so reusing the vector does
    // not accumulate.
    path.LoadAncestors(M(111), chain);
    EXPECT_EQ(Ids(chain), (std::vector<long>{111, 11, 10, 0}));
    path.LoadAncestors(M(31), chain);
    EXPECT_EQ(Ids(chain), (std::vector<long>{31, 30}));   // its own parent: a root
    path.LoadAncestors(M(40), chain);
    EXPECT_EQ(Ids(chain), (std::vector<long>{40}));       // missing parent: the chain ends
    path.LoadAncestors(M(50), chain);
    // The walk stops at the first repeated member, so 50 → 51 → 50 yields two ids.
    EXPECT_EQ(Ids(chain), (std::vector<long>{50, 51}));   // a parent cycle ends the walk
}

// The argument order does not matter, and chains with no shared member fall back to the root,
// member 0.
TEST_F(Ancestors, CommonAncestorIsTheDeepestSharedMember)
{
    CPath path(model);
    const struct {
        long a, b, expected;
    } cases[] = {
        {111, 12, 10}, {111, 11, 11}, {11, 111, 11}, {111, 111, 111},
        {11, 20, 0},   {31, 11, 0},   {40, 12, 0},   {50, 51, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path.CommonAncestor(M(c.a), M(c.b))->Id(), c.expected) << c.a << " " << c.b;
    // The fallback is the same pointer that Root() returns.
    EXPECT_EQ(path.CommonAncestor(M(31), M(11)), path.Root());
}

TEST_F(Ancestors, PerDimensionOfTwoAccounts)
{
    CPath path(model);
    // Account 1's members per dimension are 111, 20 and 1; the third id is no member of the model.
    path.push(CPathElement(AccountWith(1, {111, 20, 1}), 0.0, 0.0));
    path.push(CPathElement(AccountWith(2, {12, 20, 1}), 0.0, 0.0));
    std::vector<long> ids = {77};
    // Works on the first two elements per dimension and replaces the contents of ids rather than
    // appending: 111/12 → 10, 20/20 → 20, root → 0.
    path.CommonAncestors(ids);
    // Member id 1 is no member of the model: it counts as the root.
    EXPECT_EQ(ids, (std::vector<long>{10, 20, 0}));

    // Accounts whose member lists differ in length are compared where both have one.
    std::vector<CDimMember*> members;
    // Only the first dimension is compared, since the shorter list has one entry, and 111/11 gives
    // 11.
    const CPathElement longer(AccountWith(3, {111, 20, 12}), 0.0, 0.0);
    const CPathElement shorter(AccountWith(4, {11}), 0.0, 0.0);
    path.CommonAncestors(members, &longer, &shorter);
    EXPECT_EQ(Ids(members), (std::vector<long>{11}));

    // One element is left, and the id list comes back empty.
    path.pop();
    path.CommonAncestors(ids);   // fewer than two elements
    EXPECT_TRUE(ids.empty());
}

// Each element in the range is paired with the first, and the common ancestor with the lowest
// level wins.
TEST_F(Ancestors, MultiKeepsTheShallowestCommonAncestor)
{
    CPath path(model);
    path.push(CPathElement(AccountWith(1, {111}), 0.0, 0.0));
    path.push(CPathElement(AccountWith(2, {11}), 0.0, 0.0));   // common with 111: 11, level 2
    path.push(CPathElement(AccountWith(3, {12}), 0.0, 0.0));   // common with 111: 10, level 1
    path.push(CPathElement(AccountWith(4, {111}), 0.0, 0.0));  // common: 111, level 3
    std::vector<CDimMember*> members;
    // The pairs with 111 give 11 (level 2), 10 (level 1) and 111 (level 3), so 10 is kept.
    path.CommonAncestorsMulti(members, &path[0], &path[3]);
    EXPECT_EQ(Ids(members), (std::vector<long>{10}));
    path.CommonAncestorsMulti(members, &path[0], &path[1]);
    EXPECT_EQ(Ids(members), (std::vector<long>{11}));
    // A range of a single element yields that element's own member.
    path.CommonAncestorsMulti(members, &path[2], &path[2]);   // one element: its own member
    EXPECT_EQ(Ids(members), (std::vector<long>{12}));
}

TEST(PathRoot, AddedWhenTheModelHasNone)
{
    CModel model;
    // Constructing a path inserts member 0 into a model that lacks it, as a default member whose
    // id is -1.
    const CPath path(model);
    ASSERT_EQ(model.m_mapDimMembers.count(0), 1u);
    EXPECT_EQ(path.Root(), &model.m_mapDimMembers.at(0));
    EXPECT_EQ(path.Root()->Id(), -1);   // a default member

    // Copy assignment keeps the source's root pointer.
    CPath copy(model);
    copy = path;
    EXPECT_EQ(copy.Root(), path.Root());
}

// ---- path counts ---------------------------------------------------------------------------------------

TEST(ModulePathCounts, AddAndDump)
{
    // m_mapCounts is keyed by module and then by path size, and each value is a count.
    ModulePathCountMap mine;
    mine.m_mapCounts[1][2] = 3;
    mine.m_dTotalPaths = 4.0;
    mine.m_nMaxPathLength = 2;
    ModulePathCountMap other;
    other.m_mapCounts[1][2] = 1;
    other.m_mapCounts[3][5] = 2;   // a module absent here
    other.m_dTotalPaths = 100.0;
    other.m_nMaxPathLength = 9;
    // += adds counts per module and size, inserting any that are missing, but leaves the total and
    // the maximum unchanged.
    mine += other;
    EXPECT_EQ(mine.m_mapCounts[1][2], 4u);
    EXPECT_EQ(mine.m_mapCounts[3][5], 2u);
    EXPECT_EQ(mine.m_dTotalPaths, 4.0);   // total and maximum stay
    EXPECT_EQ(mine.m_nMaxPathLength, 2);

    // dump writes the total and the maximum, then each module followed by its path sizes, at fixed
    // indents.
    LogCapture log;
    mine.dump();
    EXPECT_EQ(log.text, "              Total paths visited 4\n"
                        "              Maximum path length 2\n"
                        "              Module: 1\n"
                        "                Pathsize[2] count = 4\n"
                        "              Module: 3\n"
                        "                Pathsize[5] count = 2\n");
}

} // namespace
