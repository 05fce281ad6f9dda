// Generated sales-volume assignments: which sources reach which destinations through the
// dimensions of module 4 (wildcard members 0 and 1, a destination reached twice, no assignment
// to itself, no module-4 dimension), the values of a generated assignment, an assignment already
// in the model, and the signature map.
#include "engine/algo/gen_sales_vol.h"
#include "engine/algo/tests/algo_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvik::test {
namespace {

// Accounts with this driver are the sources; all others get driver 71.
constexpr long kSalesDriver = 70;

class SalesVolumeTest : public AlgoTest {
protected:
    // Dimensions in load order: 1001 of module 1, then 1002 and 1003 of module 4 (positions 1
    // and 2 of the member vectors).
    SalesVolumeTest()
    {
        b.Driver(kSalesDriver, eDriverSalesVolume);
        b.Driver(71, eDriverQuantity);
        m.m_vecDimensionIds = {1001, 1002, 1003};
        m.m_mapModuleDimensions = {{1, 1001}, {4, 1002}, {4, 1003}};
    }

    // A source (sales-volume driver) or a destination (sold quantity), or both.
    struct Item {
        long id;
        std::vector<long> members;
        bool source;
        double sold;
    };

    // The member vector becomes the account's parent ids. A sold value of kNull leaves the account
    // without a sold quantity, so it can be no destination.
    void Add(const Item& item)
    {
        CAccount& account = b.Account(item.id, eModuleActivity, item.source ? kSalesDriver : 71);
        account.ParentIdVector() = item.members;
        account.Sell(item.sold);
    }

    // The keys of the assignments in the model after a run, as "source>destination".
    std::vector<std::string> Run()
    {
        // A new pass runs on each call. The keys come back in map order, so every expected list is
        // sorted by source and then destination.
        CGenSalesVolAsgnAlgorithm pass(m, loader, saver, adaptor, 3133);
        pass.Execute();
        std::vector<std::string> keys;
        for (const auto& [key, flow] : m.m_mapAssignments)
            keys.push_back(std::to_string(key.SrcId()) + ">" + std::to_string(key.DestId()));
        return keys;
    }
};

// In the first case, destination 2 agrees with the source at positions 1 and 2 (7, 8); its
// position 0 differs but belongs to module 1. Destination 3 has 9 against 8 and is not reached. In
// the third case, member 1 at position 1 lets any member pass there, so 7 at position 2 reaches 2
// and 3 but not 4.
TEST_F(SalesVolumeTest, SourcesReachTheDestinationsWhoseMembersAgree)
{
    struct Case {
        const char* name;
        std::vector<Item> items;
        std::vector<std::string> generated;
    };
    const Case cases[] = {
        {"members equal in both dimensions; the module-1 dimension does not count",
         {{1, {5, 7, 8}, true, kNull}, {2, {6, 7, 8}, false, 10}, {3, {5, 7, 9}, false, 10}},
         {"1>2"}},
        {"a source of members 0 in every matching dimension reaches nothing",
         {{1, {5, 0, 0}, true, kNull}, {2, {5, 7, 8}, false, 10}}, {}},
        {"member 1 in one dimension: every destination with the member of the other",
         {{1, {0, 1, 7}, true, kNull},
          {2, {0, 4, 7}, false, 10},
          {3, {0, 1, 7}, false, 10},
          {4, {0, 4, 8}, false, 10}},
         {"1>2", "1>3"}},
        {"member 1 everywhere: only the destinations that carry member 1 there",
         {{1, {0, 1, 1}, true, kNull},
          {2, {0, 1, 1}, false, 10},
          {3, {0, 4, 5}, false, 10},
          {4, {0, 0, 0}, false, 10}},
         {"1>2"}},
        {"a destination reached through both dimensions gets one assignment",
         {{1, {0, 7, 8}, true, kNull}, {2, {0, 7, 8}, false, 10}}, {"1>2"}},
        {"a source with a sold quantity gets no assignment to itself",
         {{1, {0, 7, 8}, true, 3}, {2, {0, 7, 8}, true, 10}}, {"1>2", "2>1"}},
        {"an account without a sold quantity is no destination",
         {{1, {0, 7, 8}, true, kNull}, {2, {0, 7, 8}, false, kNull}}, {}},
        {"an account of another driver is no source",
         {{1, {0, 7, 8}, false, kNull}, {2, {0, 7, 8}, false, 10}}, {}},
        {"a member vector too short for the dimensions counts as no member",
         {{1, {0, 7}, true, kNull}, {2, {0, 7}, false, 10}}, {"1>2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The accounts, assignments and by-destination set are cleared so each case starts from an
        // empty model.
        m.m_mapAccounts.clear();
        m.m_mapAssignments.clear();
        m.m_setAssignmentsByDest.clear();
        for (const Item& item : c.items)
            Add(item);
        EXPECT_EQ(Run(), c.generated);
    }
}

TEST_F(SalesVolumeTest, WithoutDimensionsOfModule4NothingIsGenerated)
{
    // Only modules 1 and 3 have dimensions.
    m.m_mapModuleDimensions = {{1, 1001}, {3, 1002}};
    Add({1, {1, 7, 8}, true, kNull});
    Add({2, {1, 7, 8}, false, 10});
    EXPECT_TRUE(Run().empty());
}

TEST_F(SalesVolumeTest, AGeneratedAssignmentCarriesTheSoldQuantity)
{
    Add({1, {0, 7, 8}, true, kNull});
    Add({2, {0, 7, 8}, false, 12.5});
    Add({3, {0, 7, 8}, false, 4});
    // Already in the model (loaded from the database): kept as it is.
    b.Assignment(1, 3, {2, 3}).SetDriverQuantityCalculated(FixVarValue(5, 0));
    ASSERT_EQ(Run(), (std::vector<std::string>{"1>2", "1>3"}));

    const CAssignment& generated = m.m_mapAssignments.at({1, 2});
    // A generated flow has user 0/1. Its basic and variable result equal the destination's sold
    // 12.5, its cost is zero, and it is unmarked.
    EXPECT_EQ(generated.UserQuantity(), FixVarValue(0, 1));
    EXPECT_EQ(generated.GetDriverQuantityBasic(), 12.5);
    EXPECT_EQ(generated.CalculatedQuantity(), FixVarValue(0, 12.5));
    EXPECT_EQ(generated.UsedCost(m), FixVarValue(0, 0));
    EXPECT_FALSE(generated.IsChanged());
    // Key() refers to the very key object stored in the map, not a copy.
    EXPECT_EQ(&generated.Key(), &m.m_mapAssignments.find({1, 2})->first);
    EXPECT_EQ(m.m_setAssignmentsByDest.count({1, 2}), 1u);

    const CAssignment& stored = m.m_mapAssignments.at({1, 3});
    EXPECT_EQ(stored.UserQuantity(), FixVarValue(2, 3));
    EXPECT_EQ(stored.CalculatedQuantity(), FixVarValue(5, 0));
    EXPECT_TRUE(Posted().empty());
}

TEST(DimensionSignatureMapTest, AccountsByMember)
{
    CAccount first(1, eModuleActivity);
    first.ParentIdVector() = {3, 0, 7};
    CAccount second(2, eModuleActivity);
    second.ParentIdVector() = {3, 1, 8};
    CDimensionSignatureMap map;
    // Position 5 lies beyond the three members and adds nothing. Member 3 at position 0 is
    // recorded for both accounts.
    map.AddAccount(first, {0, 1, 2, 5});
    map.AddAccount(second, {0, 1});
    EXPECT_EQ(map.GetAccountSet(3), (std::set<long>{1, 2}));
    EXPECT_EQ(map.GetAccountSet(1), (std::set<long>{2}));
    EXPECT_EQ(map.GetAccountSet(7), (std::set<long>{1}));
    EXPECT_TRUE(map.GetAccountSet(0).empty());   // member 0 is never recorded
    EXPECT_TRUE(map.GetAccountSet(8).empty());   // position 2 was not asked for
    // Account 2 carries member 1 at position 1.
    EXPECT_TRUE(map.DoesAccountUseDimMember(2, 1));
    EXPECT_FALSE(map.DoesAccountUseDimMember(1, 8));
    // Clear empties the map, so no member finds an account afterwards.
    map.Clear();
    EXPECT_TRUE(map.GetAccountSet(3).empty());
}

} // namespace
} // namespace orvik::test
