// The host's memory pools. Every block comes from the system allocator on its own (so
// AddressSanitizer sees a use after free) with a header linking it into its pool: allocating
// and freeing a block take constant time; deleting a pool frees its blocks and its pools.
#ifndef ORVIK_HOST_ORVIK_POOLS_H
#define ORVIK_HOST_ORVIK_POOLS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

namespace orvik::host {

class Pool;

class Pools {
public:
    Pools();
    ~Pools();
    Pools(const Pools&) = delete;
    Pools& operator=(const Pools&) = delete;

    // The pool of the process (lives as long as the host).
    Pool* Root() const { return m_root; }

    // A new pool under a parent; null for an unknown parent.
    Pool* Create(const std::string& name, int32_t blockSize, Pool* parent);
    // Deletes a pool with its blocks and its pools; false for an unknown pool or the root.
    bool Delete(Pool* pool);
    bool IsLive(const Pool* pool) const;

    // Zeroed memory of a pool; null when the system has none or the pool is unknown.
    void* Allocate(Pool* pool, int64_t size);
    // Returns a block to its pool; false for a pointer that is not a live block.
    bool Free(void* block);

    size_t LiveBlocks(const Pool* pool) const;

private:
    void FreeAll(Pool* pool);

    std::unordered_set<const Pool*> m_live;
    Pool* m_root;
};

} // namespace orvik::host

#endif // ORVIK_HOST_ORVIK_POOLS_H
