/*
 * Keeps a tree of pools rooted at ROOT. Each pool holds a circular doubly linked ring of blocks,
 * and each block is one calloc'd run whose header comes before the caller's bytes. Pools records
 * the live pools in a set and checks it before touching a pool, so a pool pointer not in the set
 * is refused rather than followed. Deleting a pool unlinks it from its parent and frees its
 * subtree depth first.
 */
#include "host/orvik/pools.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace orvik::host {

namespace {

constexpr uint64_t kBlockMark = 0x4F52564B424C4B31; // "ORVKBLK1"

// Sits just before each block's memory. Free checks the mark to recognise a header written by
// Allocate, and prev/next link the block into its pool's ring.
struct BlockHeader {
    uint64_t mark;
    Pool* pool;
    BlockHeader* prev;
    BlockHeader* next;
};
// The header size is a multiple of the strictest alignment, so header + 1 is aligned as well as
// the calloc result.
static_assert(sizeof(BlockHeader) % alignof(std::max_align_t) == 0);

} // namespace

class Pool {
public:
    Pool(std::string name, int32_t blockSize, Pool* parent)
        : m_name(std::move(name)), m_blockSize(blockSize), m_parent(parent)
    {
        // An empty ring is the sentinel pointing at itself, so inserting and unlinking need no
        // null checks.
        m_blocks.prev = m_blocks.next = &m_blocks;
    }

    std::string m_name;
    int32_t m_blockSize;
    Pool* m_parent;
    std::unordered_set<Pool*> m_children;
    BlockHeader m_blocks{}; // sentinel of the block ring
    size_t m_count = 0;
};

void Pools::FreeAll(Pool* pool)
{
    // Depth first: every descendant pool and its blocks are freed before this pool's own blocks.
    for (Pool* child : pool->m_children) {
        child->m_parent = nullptr;
        FreeAll(child);
    }
    for (BlockHeader* b = pool->m_blocks.next; b != &pool->m_blocks;) {
        BlockHeader* next = b->next;
        b->mark = 0;
        std::free(b);
        b = next;
    }
    m_live.erase(pool);
    delete pool;
}

// The root is created with the table and is the one pool Delete refuses.
Pools::Pools() : m_root(new Pool("ROOT", 0, nullptr)) { m_live.insert(m_root); }

Pools::~Pools() { FreeAll(m_root); }

Pool* Pools::Create(const std::string& name, int32_t blockSize, Pool* parent)
{
    // A null parent means the root.
    if (!parent)
        parent = m_root;
    if (!IsLive(parent))
        return nullptr;
    auto* pool = new (std::nothrow) Pool(name, blockSize, parent);
    if (!pool)
        return nullptr;
    parent->m_children.insert(pool);
    m_live.insert(pool);
    return pool;
}

bool Pools::Delete(Pool* pool)
{
    if (!pool || pool == m_root || !IsLive(pool))
        return false;
    if (pool->m_parent)
        pool->m_parent->m_children.erase(pool);
    FreeAll(pool);
    return true;
}

bool Pools::IsLive(const Pool* pool) const { return pool && m_live.count(pool) != 0; }

void* Pools::Allocate(Pool* pool, int64_t size)
{
    if (!IsLive(pool) || size < 0)
        return nullptr;
    // For a size of 100 this asks calloc for sizeof(BlockHeader) + 100 zeroed bytes; the caller
    // gets the address just past the header.
    const size_t bytes = sizeof(BlockHeader) + static_cast<size_t>(size);
    auto* header = static_cast<BlockHeader*>(std::calloc(1, bytes));
    if (!header)
        return nullptr;
    header->mark = kBlockMark;
    header->pool = pool;
    // New blocks go at the front of the ring, right after the sentinel.
    header->next = pool->m_blocks.next;
    header->prev = &pool->m_blocks;
    pool->m_blocks.next->prev = header;
    pool->m_blocks.next = header;
    ++pool->m_count;
    return header + 1;
}

bool Pools::Free(void* block)
{
    if (!block)
        return false;
    // Steps back one header from the caller's pointer, the reverse of header + 1 in Allocate.
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->mark != kBlockMark || !IsLive(header->pool))
        return false;
    // Unlinking needs only the block's own neighbours, so freeing takes constant time whatever the
    // pool holds.
    header->prev->next = header->next;
    header->next->prev = header->prev;
    --header->pool->m_count;
    header->mark = 0;
    std::free(header);
    return true;
}

// An unknown pool counts as having no blocks.
size_t Pools::LiveBlocks(const Pool* pool) const { return IsLive(pool) ? pool->m_count : 0; }

} // namespace orvik::host
