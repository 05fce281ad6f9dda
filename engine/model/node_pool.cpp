/*
 * Hands out fixed-size nodes carved from growing raw blocks and keeps a free list threaded through
 * released slots. Requests that Serves rejects go straight to global operator new and delete. The
 * first Allocate whose alignment is no larger than kMaxAlign fixes the slot size. Blocks are never
 * freed one by one: when the live count falls to zero, all of them go back at once and growth
 * starts over. Under AddressSanitizer, unused and freed slots stay poisoned.
 */
#include "engine/model/node_pool.h"

#include <algorithm>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ORVIK_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ORVIK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ORVIK_POISON(p, n) ((void)(p), (void)(n))
#define ORVIK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

CNodePool::~CNodePool()
{
    ReleaseBlocks();
}

void CNodePool::ReleaseBlocks()
{
    for (const auto& [block, bytes] : m_vecBlocks) {
        // Unpoisons the block before giving it back, so the heap does not get memory that is still
        // marked poisoned.
        ORVIK_UNPOISON(block, bytes);
        ::operator delete(block);
    }
    m_vecBlocks.clear();
    m_vecBlocks.shrink_to_fit();
    m_pFree = nullptr;
    m_pCarve = m_pCarveEnd = nullptr;
    m_nNextBlockNodes = kFirstBlockNodes;
    m_nBlockBytes = 0;
}

void CNodePool::AddBlock()
{
    const std::size_t bytes = m_nSlot * m_nNextBlockNodes;
    char* block = static_cast<char*>(::operator new(bytes));
    m_vecBlocks.emplace_back(block, bytes);
    m_nBlockBytes += bytes;
    m_pCarve = block;
    m_pCarveEnd = block + bytes;
    ORVIK_POISON(block, bytes);
    m_nNextBlockNodes = std::min(m_nNextBlockNodes * 2, kMaxBlockNodes);
}

void* CNodePool::Allocate(std::size_t size, std::size_t alignment)
{
    if (m_nSize == 0 && alignment <= kMaxAlign) {
        m_nSize = size;
        m_nSlot = std::max(size, sizeof(FreeNode));
        // Rounds the slot up to a multiple of the alignment: size 20 with alignment 8 gives 24
        // when FreeNode fits in 20 bytes.
        m_nSlot = (m_nSlot + alignment - 1) / alignment * alignment;
    }
    if (!Serves(size, alignment))
        return ::operator new(size);

    void* node;
    if (m_pFree) {
        FreeNode* free = m_pFree;
        // The slot must be unpoisoned before next is read, because next is stored inside the freed
        // slot itself.
        ORVIK_UNPOISON(free, m_nSlot);
        m_pFree = free->next;
        node = free;
    } else {
        if (m_pCarve == m_pCarveEnd)
            AddBlock();
        node = m_pCarve;
        m_pCarve += m_nSlot;
        ORVIK_UNPOISON(node, m_nSlot);
    }
    ++m_nLive;
    return node;
}

void CNodePool::Deallocate(void* p, std::size_t size, std::size_t alignment)
{
    if (!Serves(size, alignment)) {
        ::operator delete(p);
        return;
    }
    if (--m_nLive == 0) {
        // The last node: give every block back.
        ReleaseBlocks();
        return;
    }
    FreeNode* free = static_cast<FreeNode*>(p);
    free->next = m_pFree;
    m_pFree = free;
    ORVIK_POISON(free, m_nSlot);
}
