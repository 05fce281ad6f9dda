// A pool for the nodes of the model's large node-based containers (the flow maps, their
// destination indexes and the per-flow side tables). Nodes of one container all have one size;
// the pool carves them from growing blocks and keeps freed nodes on a free list, which saves the
// per-allocation overhead of the general heap on millions of small nodes. Node addresses stay
// fixed while the node lives, as the ordered containers promise.
//
// Every container gets its own pool (a default-constructed allocator makes one; rebinding and
// copying the allocator share it). When the last node of a pool is freed the pool gives its
// blocks back, so an emptied model holds no node memory.
#ifndef ORVIK_ENGINE_MODEL_NODE_POOL_H
#define ORVIK_ENGINE_MODEL_NODE_POOL_H

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

class CNodePool {
public:
    CNodePool() = default;
    CNodePool(const CNodePool&) = delete;
    CNodePool& operator=(const CNodePool&) = delete;
    ~CNodePool();

    // Memory for one object of the size and alignment. The first request fixes the pool's node
    // size; a request of another size (or an alignment above 16) goes to the general heap.
    void* Allocate(std::size_t size, std::size_t alignment);
    void Deallocate(void* p, std::size_t size, std::size_t alignment);

    // Nodes handed out and not yet freed; bytes held in blocks.
    std::size_t LiveNodes() const { return m_nLive; }
    std::size_t BlockBytes() const { return m_nBlockBytes; }

private:
    struct FreeNode {
        FreeNode* next;
    };

    bool Serves(std::size_t size, std::size_t alignment) const
    {
        return size == m_nSize && alignment <= kMaxAlign;
    }
    void AddBlock();
    void ReleaseBlocks();

    static constexpr std::size_t kMaxAlign = 16;
    static constexpr std::size_t kFirstBlockNodes = 64;
    static constexpr std::size_t kMaxBlockNodes = 65536;

    std::size_t m_nSize = 0;          // node size; 0 until the first request
    std::size_t m_nSlot = 0;          // bytes per slot (node size, at least one free link)
    std::size_t m_nNextBlockNodes = kFirstBlockNodes;
    std::size_t m_nLive = 0;
    std::size_t m_nBlockBytes = 0;
    FreeNode* m_pFree = nullptr;
    char* m_pCarve = nullptr;         // the untouched rest of the newest block
    char* m_pCarveEnd = nullptr;
    std::vector<std::pair<void*, std::size_t>> m_vecBlocks;   // block, bytes
};

template <class T>
class NodePoolAllocator {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    NodePoolAllocator() : m_pPool(std::make_shared<CNodePool>()) {}
    template <class U>
    NodePoolAllocator(const NodePoolAllocator<U>& other) noexcept : m_pPool(other.Pool()) {}

    T* allocate(std::size_t n)
    {
        if (n == 1)
            return static_cast<T*>(m_pPool->Allocate(sizeof(T), alignof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n == 1)
            m_pPool->Deallocate(p, sizeof(T), alignof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }

    // A copied container gets a pool of its own.
    NodePoolAllocator select_on_container_copy_construction() const { return {}; }

    const std::shared_ptr<CNodePool>& Pool() const { return m_pPool; }

    template <class U>
    bool operator==(const NodePoolAllocator<U>& other) const noexcept
    {
        return m_pPool == other.Pool();
    }

private:
    std::shared_ptr<CNodePool> m_pPool;
};

#endif // ORVIK_ENGINE_MODEL_NODE_POOL_H
