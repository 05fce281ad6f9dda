/*
 * Tests a node pool and NodePoolAllocator. The pool reuses freed nodes through a free list and
 * leaves requests of other sizes, such as 200 bytes here, to the general heap. It gives its block
 * memory back once no node is live. The allocator lets std::set and std::map take their nodes from
 * a pool held by each container. A copy gets a pool of its own, while moves and swaps carry the
 * pool along.
 */
#include "engine/model/node_pool.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

using PoolSet = std::set<long, std::less<long>, NodePoolAllocator<long>>;

TEST(NodePool, ReusesFreedNodesAndReleasesBlocksWhenEmpty)
{
    CNodePool pool;
    void* a = pool.Allocate(48, 8);
    void* b = pool.Allocate(48, 8);
    EXPECT_EQ(pool.LiveNodes(), 2u);
    EXPECT_GT(pool.BlockBytes(), 0u);
    pool.Deallocate(a, 48, 8);
    // The node just freed is the next one handed out for the same size and alignment, so the
    // pointer equals a.
    EXPECT_EQ(pool.Allocate(48, 8), a);   // from the free list

    // Another size is not the pool's: the general heap serves it.
    void* other = pool.Allocate(200, 8);
    // The 200-byte block is not counted as a live node, so the count stays at 2.
    EXPECT_EQ(pool.LiveNodes(), 2u);
    pool.Deallocate(other, 200, 8);

    pool.Deallocate(a, 48, 8);
    pool.Deallocate(b, 48, 8);
    EXPECT_EQ(pool.LiveNodes(), 0u);
    // Once the last node is freed, the pool returns its blocks and block bytes fall to zero.
    EXPECT_EQ(pool.BlockBytes(), 0u);
}

TEST(NodePool, ContainersKeepTheirElementsInPlace)
{
    PoolSet set;
    std::vector<const long*> addresses;
    for (long i = 0; i < 100000; ++i)
        addresses.push_back(&*set.insert(i).first);
    for (long i = 0; i < 100000; i += 2)
        set.erase(i);
    for (long i = 1; i < 100000; i += 2)
        EXPECT_EQ(&*set.find(i), addresses[i]) << i;
    const CNodePool& pool = *set.get_allocator().Pool();
    EXPECT_EQ(pool.LiveNodes(), 50000u);

    // Each container has a pool of its own; a copy too.
    PoolSet copy(set);
    EXPECT_NE(copy.get_allocator().Pool(), set.get_allocator().Pool());
    EXPECT_EQ(copy.size(), 50000u);
    set.clear();
    // Clearing the original empties only its own pool; the copy still holds its elements in a
    // separate pool.
    EXPECT_EQ(pool.BlockBytes(), 0u);
    EXPECT_EQ(*copy.begin(), 1);

    // Moving and swapping take the pool along.
    PoolSet moved(std::move(copy));
    PoolSet other;
    other.insert(5);
    other.swap(moved);
    EXPECT_EQ(other.size(), 50000u);
    EXPECT_EQ(moved.size(), 1u);
    moved = std::move(other);
    EXPECT_EQ(moved.size(), 50000u);
}

TEST(NodePool, MapNodesOfLargeValues)
{
    struct Big {
        double values[20];
    };
    std::map<long, Big, std::less<long>, NodePoolAllocator<std::pair<const long, Big>>> map;
    for (long i = 0; i < 1000; ++i)
        map[i].values[19] = static_cast<double>(i);
    EXPECT_EQ(map.at(999).values[19], 999.0);
    // Each of the 1000 map nodes holds a pair with twenty doubles, and every one is counted as a
    // live node of the map's pool.
    EXPECT_EQ(map.get_allocator().Pool()->LiveNodes(), 1000u);
}

} // namespace
