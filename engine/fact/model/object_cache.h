// The fact engine's typed slab cache. Every item of a fact-engine model lives in a fixed-size
// slot of a 64 KB page (an extent) cut from 16 MB buffers that the cache obtains from the C
// library. Each item type has its own slab (cache_item): it hands out slots, numbers them densely
// (the index of a slot is the position of its page among the type's pages times the slots per
// page, plus its place in the page), finds a slot again by its index, and walks the live slots in
// page order and address order. A process-wide map from page address to owning cache lets an
// item return its slot knowing only its address and its item type.
//
// Slot convention: a slot is live while its first machine word is non-zero; every object placed in
// a slot is polymorphic, so its virtual-table pointer makes it live once constructed. A freed slot
// holds 0 in its first word and the next free slot of its page in its second word, so a slot takes
// at least 16 bytes. Pages go back to the system only when their cache is destroyed; between item
// types they move through release().
//
// Nothing is locked: one request runs at a time on the caller's thread.
#ifndef ORVIK_ENGINE_FACT_MODEL_OBJECT_CACHE_H
#define ORVIK_ENGINE_FACT_MODEL_OBJECT_CACHE_H

#include "engine/foundation/item_types.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zeltMSCV2 {

inline constexpr size_t kExtentSize = 65536;                         // one page, 64 KB aligned
inline constexpr size_t kExtentHeader = 40;                          // slots start here
inline constexpr size_t kExtentUsable = kExtentSize - kExtentHeader; // 65496 bytes of slots
inline constexpr size_t kExtentsPerBuffer = 256;
inline constexpr size_t kBufferSize = kExtentSize * kExtentsPerBuffer; // 16 MB
// The strictest alignment a slot can honour: slots start at byte 40 of a page.
inline constexpr unsigned short kMaxSlotAlignment = 8;

class cache;

// The header of one page; it occupies the first 40 bytes of the page, the slots follow.
class extent {
public:
    // An empty page for slots of the size and alignment (see set_obj_size).
    void init(unsigned short size, unsigned short alignment);
    // The slot size becomes max(size, 16) rounded up to the alignment. Throws
    // std::invalid_argument while the page holds live slots.
    void set_obj_size(unsigned short size, unsigned short alignment);

    // A freed slot first, else the next never-used one. Throws std::invalid_argument for an
    // object size of 0 and algo_runtime_error when the page is full.
    void* allocate();
    // Clears the first word, links the slot at the head of the free list.
    void free(void* p);

    unsigned long capacity() const;
    static unsigned long capacity(unsigned short size) { return kExtentUsable / size; }
    bool full() const { return m_nLive == capacity(); }
    bool empty() const { return m_nLive == 0; }
    bool has_free_list() const { return m_pFreeHead != nullptr; }

    char* first_item() const { return reinterpret_cast<char*>(const_cast<extent*>(this)) + kExtentHeader; }
    // The next never-used slot: every slot below it was handed out at least once.
    char* last_item() const { return m_pNext; }
    char* end_item() const { return m_pEnd; }
    unsigned short obj_size() const { return m_nObjSize; }
    unsigned short alignment() const { return m_nAlignment; }
    unsigned short live_count() const { return m_nLive; }

    int indexof(const void* p) const;
    int max_id() const;
    void* find(int i) const { return first_item() + static_cast<size_t>(i) * m_nObjSize; }

    // True when the slot's first word is non-zero.
    static bool is_valid_obj(const void* p) { return *static_cast<const uintptr_t*>(p) != 0; }

private:
    char* m_pFreeHead;
    char* m_pNext;
    char* m_pEnd;
    unsigned short m_nObjSize;
    unsigned short m_nAlignment;
    unsigned short m_nLive;
};
static_assert(sizeof(extent) <= kExtentHeader, "the page header must fit its 40 bytes");

// The pages and buffers of one cache.
class storage {
public:
    explicit storage(cache& owner) : m_owner(owner) {}
    // Takes every page of its buffers out of the process-wide map and frees the buffers.
    ~storage();
    storage(const storage&) = delete;
    storage& operator=(const storage&) = delete;

    // Keeps the name (not null); nothing reads it.
    void open(const wchar_t* name);
    // The number of pages.
    unsigned long size() const { return static_cast<unsigned long>(m_vecPages.size()); }
    // Makes count free pages ready for slots of the size and alignment and returns the id of the
    // first of them (-1 when count is 0); obtains buffers when the free pages do not suffice.
    long grow(unsigned long count, unsigned short size, unsigned short alignment);
    // Adds one 16 MB buffer per started group of 256 pages; its pages become free pages. Throws
    // algo_runtime_error "Out of memory" when the C library has no buffer.
    void grow_buf(unsigned long count);
    extent* read(unsigned long id) const { return m_vecPages[id]; }
    // Appends the page to the free pages.
    void free_extent(unsigned long id) { m_freePages.push_back(id); }
    // Pages are released with the whole storage; a single page holds no reference to release.
    void release_extent_ref() {}
    // The cache that owns the page holding p, or null.
    static cache* find_cache(const void* p);

    // Page address to owning cache, for every page of every cache of the process.
    static std::map<uintptr_t, cache*> m_mapExtentCache;

private:
    cache& m_owner;
    std::wstring m_strName;
    std::vector<extent*> m_vecPages;      // page id to page, ids in creation order from 0
    std::deque<unsigned long> m_freePages; // first in, first out
    std::vector<void*> m_vecBuffers;
};

// The slab of one item type.
class cache_item {
public:
    // Walks the live slots of the slab in page order and address order. The current item may be
    // freed before the iterator moves on.
    class iterator {
    public:
        iterator() = default;
        // At the first live slot from the page at that position of the slab's page list on; the
        // end iterator at the list's end.
        iterator(const cache_item* slab, size_t position);

        void* ptr() const { return m_pSlot; }
        iterator& operator++();
        iterator operator++(int);
        // The previous live slot; the end iterator moves to the last one. Without an earlier live
        // slot the iterator stays where it is.
        iterator& operator--();
        iterator operator--(int);
        bool operator==(const iterator& other) const
        {
            return m_pSlab == other.m_pSlab && m_nPosition == other.m_nPosition &&
                   m_pSlot == other.m_pSlot;
        }
        bool operator!=(const iterator& other) const { return !(*this == other); }
        // By position in the page list, then by slot address.
        bool operator<(const iterator& other) const;
        bool operator>(const iterator& other) const { return other < *this; }
        bool operator<=(const iterator& other) const { return !(other < *this); }
        bool operator>=(const iterator& other) const { return !(*this < other); }
        // The dense index of the current slot.
        long index() const;
        extent* get_extent(size_t position) const;
        // The next page with live slots, at its first slot; false (and the end) when none is left.
        bool next_extent();
        // The nearest earlier page with live slots, at its next never-used slot; false when none.
        bool prev_extent();

    private:
        const cache_item* m_pSlab = nullptr;
        size_t m_nPosition = 0;
        extent* m_pPage = nullptr;
        char* m_pSlot = nullptr;
    };

    cache_item(storage& store, unsigned short size, unsigned short alignment)
        : m_storage(store), m_nSize(size), m_nAlignment(alignment)
    {
    }
    cache_item(const cache_item&) = delete;
    cache_item& operator=(const cache_item&) = delete;

    // A slot: a freed slot of the lowest page first, else the last page, else a new page. Throws
    // when no page can be had; never returns null.
    void* allocate();
    // Throws algo_invalid_ptr when p lies in no page of the type.
    void free(void* p);
    // Every page of the type goes back to the storage's free pages; no destructor runs.
    void release();
    void* find(long i) const;
    // -1 when no page of the type holds p.
    long indexof(const void* p) const;
    // Above every index handed out so far.
    long max_id() const;

    unsigned long count() const { return m_nCount; }
    unsigned short elem_size() const { return m_nSize; }
    unsigned long pages() const { return static_cast<unsigned long>(m_vecPageIds.size()); }
    // Slots per page by the registered size.
    unsigned long capacity() const { return extent::capacity(m_nSize); }

    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, m_vecPageIds.size()); }

private:
    struct PageRef {
        unsigned long id;
        size_t position; // in m_vecPageIds
    };
    extent* page(size_t position) const { return m_storage.read(m_vecPageIds[position]); }
    const PageRef* FindPage(const void* p) const;

    storage& m_storage;
    unsigned long m_nCount = 0;
    std::vector<unsigned long> m_vecPageIds;
    std::set<unsigned long> m_setFreed; // pages with freed slots
    std::map<uintptr_t, PageRef> m_mapPages;
    unsigned short m_nSize;
    unsigned short m_nAlignment;
};

// The registry of slabs by item type; one per model. Every per-type operation needs a
// registered type.
class cache {
public:
    cache();
    ~cache();
    cache(const cache&) = delete;
    cache& operator=(const cache&) = delete;

    // Creates the type's slab (once per type, before any item of it). The size must be at least
    // 16 and a multiple of the alignment; an alignment above 8 throws std::invalid_argument.
    void register_type(EItemType type, const unsigned short size, const unsigned short alignment);

    unsigned long count(EItemType type) const { return slab(type).count(); }
    unsigned long size(EItemType type) const { return slab(type).count(); }
    unsigned short elem_size(EItemType type) const { return slab(type).elem_size(); }
    // Bytes of the whole pages that n items take.
    unsigned long memory_req(EItemType type, unsigned long n) const;
    // Free slots in the type's pages.
    unsigned long available(EItemType type) const;
    void* find(EItemType type, long i) const { return slab(type).find(i); }
    void* allocate(EItemType type) { return slab(type).allocate(); }
    void free(EItemType type, void* p) { slab(type).free(p); }
    long indexof(EItemType type, const void* p) const { return slab(type).indexof(p); }
    long max_id(EItemType type) const { return slab(type).max_id(); }
    void release(EItemType type) { slab(type).release(); }
    void release_all();
    cache_item::iterator begin(EItemType type) const { return slab(type).begin(); }
    cache_item::iterator end(EItemType type) const { return slab(type).end(); }

    // Frees p in the slab of the type of the cache that owns p. Throws algo_invalid_ptr when no
    // cache owns p (a null pointer included).
    static void global_free(EItemType type, void* p);

private:
    cache_item& slab(EItemType type) const { return *m_vecItems[static_cast<size_t>(type)]; }

    std::vector<std::unique_ptr<cache_item>> m_vecItems;
    storage m_oStorage;
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_MODEL_OBJECT_CACHE_H
