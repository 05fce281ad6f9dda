/*
 * Exercises the slab allocator: extent pages of fixed-size slots, and cache, which hands out typed
 * items from those pages, numbers them, iterates the live ones and registers every page in a
 * process-wide map. Tests build Probe items by placement new into cache slots through Make and
 * must destroy them through Drop. Walk reads their ids back in iteration order. Each cache test
 * owns its cache, so its pages leave the process map when it goes out of scope, and the page-count
 * checks rely on that.
 */
#include "engine/fact/model/object_cache.h"

#include "engine/fact/model/item.h"
#include "engine/fact/request/algo_except.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

using zeltMSCV2::cache;
using zeltMSCV2::cache_item;
using zeltMSCV2::extent;
using zeltMSCV2::item;
using zeltMSCV2::storage;

constexpr EItemType kAcct = EItemType(3);
constexpr EItemType kEdge = EItemType(5);
constexpr EItemType kBig = EItemType(24);
// One slot per page: 65496 / 32768 is 1.
constexpr unsigned short kPageSlot = 32768;

// A small polymorphic item that records who it is.
struct Probe : item {
    explicit Probe(long n) : id(n) {}
    EItemType item_type() const override { return kAcct; }
    long id;
};
// Probe is a vtable pointer plus a long; keeping it at 16 bytes lets it live in the 16-byte slots
// registered for kEdge in IndexesAndFind.
static_assert(sizeof(Probe) == 16);

// The slot's address becomes the item's address, which the index, find and iterator checks compare
// against.
Probe* Make(cache& c, EItemType type, long id) { return new (c.allocate(type)) Probe(id); }

void Drop(cache& c, EItemType type, Probe* p)
{
    // The destructor runs while the slot is still live; after free the slot no longer counts as a
    // valid object (see SlotsFreeListAndFailures).
    p->~Probe();
    c.free(type, p);
}

// The ids of the live items of a type in iteration order.
std::vector<long> Walk(const cache& c, EItemType type)
{
    std::vector<long> ids;
    for (auto it = c.begin(type); it != c.end(type); ++it)
        ids.push_back(static_cast<Probe*>(it.ptr())->id);
    return ids;
}

// The page map is static and shared by every cache in the process, so tests compare against a
// count taken at their start rather than absolute sizes.
size_t PagesInProcess() { return storage::m_mapExtentCache.size(); }

// A 64 KB page outside any cache.
struct LoosePage {
    // Aligning the block to its own size places it like a cache page, so extent's layout
    // arithmetic holds.
    LoosePage() : memory(std::aligned_alloc(zeltMSCV2::kExtentSize, zeltMSCV2::kExtentSize)) {}
    ~LoosePage() { std::free(memory); }
    // Each call places a value-initialized header on the same block; the extent is never
    // destroyed, only its memory freed.
    extent* page() { return new (memory) extent{}; }
    void* memory;
};

TEST(Extent, SlotSizesAndCapacities)
{
    struct Case {
        unsigned short size, alignment, objSize;
        unsigned long capacity;
    };
    // Capacity is the 65496 bytes after the header divided by the slot size, rounded down: 65496 /
    // 16 = 4093, / 24 = 2729, / 72 = 909. The slot size is raised as expected for the alignment:
    // 10 with 8 becomes 16 and 21 with 6 becomes 24, while alignments 0 and 1 leave 17 as it is.
    const Case cases[] = {
        {10, 8, 16, 4093}, {20, 8, 24, 2729}, {64, 8, 64, 1023}, {72, 8, 72, 909},
        {17, 1, 17, 3852}, {17, 0, 17, 3852}, {21, 6, 24, 2729}, {16, 4, 16, 4093},
    };
    LoosePage memory;
    for (const Case& c : cases) {
        // Re-placing the header each round gives init an empty page instead of the previous
        // case's.
        extent* page = memory.page();
        page->init(c.size, c.alignment);
        EXPECT_EQ(page->obj_size(), c.objSize) << c.size << "/" << c.alignment;
        EXPECT_EQ(page->capacity(), c.capacity) << c.size << "/" << c.alignment;
        EXPECT_EQ(page->end_item() - page->first_item(), static_cast<long>(c.capacity * c.objSize));
        EXPECT_TRUE(page->empty());
        // The 40-byte header is why 65536 - 40 = 65496 bytes remain for slots.
        EXPECT_EQ(page->first_item() - reinterpret_cast<char*>(page), 40);
    }
}

TEST(Extent, SlotsFreeListAndFailures)
{
    LoosePage memory;
    extent* page = memory.page();
    // A page never initialized has object size 0 and refuses both allocation and a capacity query.
    EXPECT_THROW(page->allocate(), std::invalid_argument); // object size 0
    EXPECT_THROW(page->capacity(), std::invalid_argument);

    // With 32768-byte slots only one fits, so one allocate fills the page and the next must fail.
    page->init(kPageSlot, 8);
    void* only = page->allocate();
    EXPECT_EQ(only, page->first_item());
    EXPECT_TRUE(page->full());
    EXPECT_EQ(page->max_id(), 1);
    try {
        page->allocate();
        FAIL() << "a full page gave a slot";
    } catch (const zeltMSCV2::algo_runtime_error& e) {
        // A full page throws the library's runtime error rather than std::bad_alloc.
        EXPECT_EQ(e.what(), L"bad allocation in zeltMSCV2::extent::allocate()");
    }
    // With its one slot taken, changing the slot size is expected to throw.
    EXPECT_THROW(page->set_obj_size(64, 8), std::invalid_argument);

    // init may run again on the full page and starts it over with 64-byte slots.
    page->init(64, 8);
    void* a = page->allocate();
    void* b = page->allocate();
    page->free(a);
    page->free(b);
    EXPECT_FALSE(extent::is_valid_obj(a));
    EXPECT_TRUE(page->has_free_list());
    // Freed slots form a LIFO list: a then b were freed, so b comes back first, then a, after
    // which the list is empty.
    EXPECT_EQ(page->allocate(), b); // the last freed slot is the head
    EXPECT_EQ(page->allocate(), a);
    EXPECT_FALSE(page->has_free_list());
    // Indexes are slot positions from first_item, so b, the second slot handed out, is 1, and find
    // maps 1 back to it.
    EXPECT_EQ(page->indexof(b), 1);
    EXPECT_EQ(page->find(1), b);
}

TEST(ObjectCache, BuffersPagesAndTheProcessMap)
{
    const size_t before = PagesInProcess();
    {
        cache c;
        c.register_type(kBig, kPageSlot, 8);
        std::vector<Probe*> items;
        items.push_back(Make(c, kBig, 0));
        // Pages are registered a buffer at a time, so the count jumps on the first allocation and
        // stays flat through the 256th item.
        EXPECT_EQ(PagesInProcess(), before + 256); // one 16 MB buffer of 256 pages
        for (long i = 1; i < 256; ++i)
            items.push_back(Make(c, kBig, i));
        EXPECT_EQ(PagesInProcess(), before + 256);
        items.push_back(Make(c, kBig, 256)); // the 257th page
        EXPECT_EQ(PagesInProcess(), before + 512);
        // find_cache maps any item address back to the cache owning its page.
        EXPECT_EQ(storage::find_cache(items[3]), &c);
        EXPECT_EQ(c.count(kBig), 257u);
        // Each kBig page holds one slot and all 257 are taken, so no free slot remains.
        EXPECT_EQ(c.available(kBig), 0u);

        // Released pages serve the next type without a new buffer.
        c.release(kBig);
        // release drops every item of the type at once, without per-item frees.
        EXPECT_EQ(c.count(kBig), 0u);
        EXPECT_TRUE(Walk(c, kBig).empty());
        c.register_type(kAcct, 64, 8);
        // 1023 * 300 items fill 300 64-byte pages exactly; they fit in the 512 released pages, so
        // no new buffer is mapped and nothing is left available.
        for (long i = 0; i < 1023 * 300; ++i)
            Make(c, kAcct, i);
        EXPECT_EQ(PagesInProcess(), before + 512);
        EXPECT_EQ(c.available(kAcct), 0u);
    }
    // Destroying the cache removes all of its pages from the process map.
    EXPECT_EQ(PagesInProcess(), before);
}

TEST(ObjectCache, FreedSlotsAreReusedLowestPageFirst)
{
    cache c;
    c.register_type(kBig, kPageSlot, 8);
    std::vector<Probe*> items;
    for (long i = 0; i < 5; ++i)
        items.push_back(Make(c, kBig, i));
    // With one slot per page, items[3] sits on page 3 and items[0] on page 0.
    Probe* inPage3 = items[3];
    Probe* inPage0 = items[0];
    Drop(c, kBig, inPage3);
    Drop(c, kBig, inPage0);
    // Although page 3 was freed first, the lowest page with a free slot is used first.
    EXPECT_EQ(c.allocate(kBig), static_cast<void*>(inPage0));
    EXPECT_EQ(c.allocate(kBig), static_cast<void*>(inPage3));
    EXPECT_EQ(c.count(kBig), 5u);
}

TEST(ObjectCache, IndexesAndFind)
{
    cache c;
    c.register_type(kAcct, 64, 8);
    c.register_type(kEdge, 16, 8);
    std::vector<Probe*> items;
    // 1030 items at 1023 per page fill page 0 and seven slots of page 1.
    for (long i = 0; i < 1030; ++i)
        items.push_back(Make(c, kAcct, i));
    Probe* edge = Make(c, kEdge, 99);

    EXPECT_EQ(c.indexof(kAcct, items[0]), 0);
    EXPECT_EQ(c.indexof(kAcct, items[1022]), 1022);
    // The cache-wide index is page ordinal times capacity plus slot: 1 * 1023 + 2 = 1025.
    EXPECT_EQ(c.indexof(kAcct, items[1025]), 1023 + 2); // second page, third slot
    EXPECT_EQ(c.find(kAcct, 1025), static_cast<void*>(items[1025]));
    // max_id is one past the highest index handed out so far, 1029 + 1.
    EXPECT_EQ(c.max_id(kAcct), 1030);
    // A pointer into another type's pages, or into no page at all, gives -1 rather than throwing.
    EXPECT_EQ(c.indexof(kAcct, edge), -1);
    long local = 0;
    EXPECT_EQ(c.indexof(kAcct, &local), -1);
    EXPECT_EQ(c.indexof(kEdge, edge), 0);

    // A freed slot keeps its number; the iterator reports the same numbers.
    Drop(c, kAcct, items[5]);
    // Indexes are fixed by position, so freeing item 5 does not shift item 6.
    EXPECT_EQ(c.indexof(kAcct, items[6]), 6);
    for (auto it = c.begin(kAcct); it != c.end(kAcct); ++it)
        EXPECT_EQ(it.index(), c.indexof(kAcct, it.ptr()));

    // memory_req rounds the count up to whole 64 KB pages: 0 needs none, 1023 fills one page, 1024
    // spills into a second.
    EXPECT_EQ(c.memory_req(kAcct, 0), 0u);
    EXPECT_EQ(c.memory_req(kAcct, 1023), 65536u);
    EXPECT_EQ(c.memory_req(kAcct, 1024), 131072u);
    // Two pages hold 2046 slots; 1030 were allocated and one freed, so 1029 are live and 1017
    // free.
    EXPECT_EQ(c.available(kAcct), 2 * 1023u - 1029u);
    EXPECT_EQ(c.elem_size(kAcct), 64);
}

TEST(ObjectCache, IterationSkipsHolesAndEmptyPages)
{
    cache c;
    c.register_type(kAcct, 64, 8);
    EXPECT_TRUE(Walk(c, kAcct).empty());
    std::vector<Probe*> items;
    for (long i = 0; i < 3 * 1023; ++i)
        items.push_back(Make(c, kAcct, i));
    // Page 1 loses every item, page 0 all but its item 2, page 2 all but its last two.
    for (long i = 0; i < 3 * 1023; ++i)
        if (i != 2 && i < 3 * 1023 - 2)
            Drop(c, kAcct, items[static_cast<size_t>(i)]);
    // Item 2 on page 0 and the last two of page 2 (ids 3067 and 3068) survive; page 1 is empty and
    // must be skipped both ways.
    EXPECT_EQ(Walk(c, kAcct), (std::vector<long>{2, 3067, 3068}));

    auto last = c.end(kAcct);
    --last;
    EXPECT_EQ(static_cast<Probe*>(last.ptr())->id, 3068);
    --last;
    --last;
    EXPECT_EQ(static_cast<Probe*>(last.ptr())->id, 2); // across the empty page
    // Post-decrement on the first live item leaves the iterator there and returns its old
    // position, so both compare equal.
    auto first = last--;
    EXPECT_EQ(last, first); // nothing before the first live item
    EXPECT_LT(first, c.end(kAcct));

    Drop(c, kAcct, items[2]);
    Drop(c, kAcct, items[3067]);
    Drop(c, kAcct, items[3068]);
    EXPECT_TRUE(Walk(c, kAcct).empty());
    EXPECT_EQ(c.begin(kAcct), c.end(kAcct));
}

TEST(ObjectCache, TheCurrentItemMayBeFreedBeforeTheIteratorMoves)
{
    cache c;
    c.register_type(kAcct, 64, 8);
    for (long i = 0; i < 2100; ++i)
        Make(c, kAcct, i);
    std::vector<long> seen;
    for (auto it = c.begin(kAcct); it != c.end(kAcct); ++it) {
        auto* p = static_cast<Probe*>(it.ptr());
        seen.push_back(p->id);
        // Freeing the current item before ++ must not disturb the walk: all 2100 items are still
        // seen.
        if (p->id % 3 != 0)
            Drop(c, kAcct, p);
    }
    EXPECT_EQ(seen.size(), 2100u);
    const std::vector<long> kept = Walk(c, kAcct);
    // Ids 0, 3, ..., 2097 are kept: 700 of 2100.
    EXPECT_EQ(kept.size(), 700u);
    EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](long id) { return id % 3 == 0; }));
}

TEST(ObjectCache, ValidItemsAndMisuse)
{
    cache c;
    c.register_type(kAcct, 64, 8);
    c.register_type(kEdge, 64, 8);
    Probe* live = Make(c, kAcct, 1);
    Probe* gone = Make(c, kAcct, 2);
    Drop(c, kAcct, gone);
    EXPECT_TRUE(item::is_valid_item(live));
    // A freed slot no longer reads as a valid item, and null never does.
    EXPECT_FALSE(item::is_valid_item(gone));
    EXPECT_FALSE(item::is_valid_item(nullptr));

    try {
        // global_free rejects null and names the item type, 9 here, in its message.
        cache::global_free(EItemType(9), nullptr);
        FAIL() << "a null pointer was freed";
    } catch (const zeltMSCV2::algo_invalid_ptr& e) {
        EXPECT_EQ(e.what(), L"cache::global_free() called with NULL itemtype=9 pointer");
    }
    try {
        // live belongs to kAcct's pages, so freeing it as kEdge is refused even though both types
        // use 64-byte slots.
        c.free(kEdge, live); // an item of another type
        FAIL() << "a pointer outside the type was freed";
    } catch (const zeltMSCV2::algo_invalid_arg& e) {
        EXPECT_EQ(e.what(), L"cache_item::free() called with invalid item pointer");
    }
    EXPECT_THROW(c.register_type(EItemType(40), 64, 16), std::invalid_argument);

    live->~Probe();
    // global_free finds the owning cache from the pointer alone, so the count drops without naming
    // c.
    cache::global_free(kAcct, live);
    EXPECT_EQ(c.count(kAcct), 0u);
}

// Random allocations and frees of two types against a plain reference set.
TEST(ObjectCache, RandomSequencesMatchAReferenceSet)
{
    std::mt19937 random(20240601);
    for (int round = 0; round < 4; ++round) {
        cache c;
        c.register_type(kAcct, 64, 8);
        c.register_type(kEdge, 24, 8);
        // Per type, each live Probe pointer mapped to the id it was built with.
        std::map<EItemType, std::map<Probe*, long>> live;
        long next = 0;
        for (int step = 0; step < 20000; ++step) {
            const EItemType type = random() % 3 == 0 ? kEdge : kAcct;
            auto& set = live[type];
            // An empty set always grows; otherwise about 55% of steps allocate, so the sets drift
            // upward over a round.
            const bool grow = set.empty() || random() % 100 < 55;
            if (grow) {
                Probe* p = Make(c, type, next);
                // emplace fails only if the cache returned an address that is already live.
                ASSERT_TRUE(set.emplace(p, next).second) << "a live slot was handed out twice";
                ++next;
            } else {
                auto victim = set.begin();
                std::advance(victim, static_cast<long>(random() % set.size()));
                Drop(c, type, victim->first);
                set.erase(victim);
            }
        }
        for (EItemType type : {kAcct, kEdge}) {
            const auto& set = live[type];
            const cache_item::iterator endIt = c.end(type);
            ASSERT_EQ(c.count(type), set.size());
            // 65496 usable bytes over the slot size is the page capacity, as in
            // SlotSizesAndCapacities.
            const unsigned long cap = 65496 / c.elem_size(type);
            // Every slot on the pages up to max_id is either live or available: with 64-byte slots
            // and max_id 2000, memory_req gives 131072, two pages, so available + count must be
            // 2046.
            EXPECT_EQ(c.available(type) + c.count(type), cap * c.memory_req(type, c.max_id(type)) / 65536);
            // Every live item once, in increasing index order, with its own content.
            std::set<Probe*> walked;
            long previous = -1;
            for (auto it = c.begin(type); it != endIt; ++it) {
                auto* p = static_cast<Probe*>(it.ptr());
                ASSERT_TRUE(set.count(p)) << "a freed slot was walked";
                EXPECT_EQ(p->id, set.at(p));
                const long index = c.indexof(type, p);
                EXPECT_EQ(it.index(), index);
                EXPECT_GT(index, previous);
                EXPECT_LT(index, c.max_id(type));
                EXPECT_EQ(c.find(type, index), static_cast<void*>(p));
                previous = index;
                walked.insert(p);
            }
            EXPECT_EQ(walked.size(), set.size());
        }
        c.release_all();
    }
}

} // namespace
