/*
 * Implements a slab allocator that stores every item of a fact-engine model in a fixed-size slot
 * of a 64 KB page. An extent is the header at the start of a page; it hands out slots from its own
 * free list first and then from a bump pointer. A storage obtains 16 MB buffers aligned to the
 * page size and builds a header at every page boundary. It queues the page ids as free pages and
 * records each page in the process-wide map from page address to cache. A cache_item takes pages
 * from its storage one at a time and maps every slot address back to its page id and page
 * position, which gives dense indexes. A cache keeps one cache_item per registered type, and all
 * of them share one storage.
 */
#include "engine/fact/model/object_cache.h"

#include "engine/fact/request/algo_except.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace zeltMSCV2 {

// Entries are added when a buffer's pages are built and erased when the owning storage is
// destroyed; global_free depends on this map.
std::map<uintptr_t, cache*> storage::m_mapExtentCache;

namespace {

// A freed slot needs its zeroed first word plus a next-free pointer in its second word, so no slot
// is smaller than this.
constexpr size_t kMinSlotSize = 16;
// Buffers are aligned to kExtentSize, so masking any address inside a page yields the page
// header's address, e.g. 0x12345678 becomes 0x12340000.
constexpr uintptr_t kPageMask = ~static_cast<uintptr_t>(kExtentSize - 1);
constexpr size_t kInitialTypes = 30;

// The key used by both the process-wide map and each slab's page map.
uintptr_t PageOf(const void* p) { return reinterpret_cast<uintptr_t>(p) & kPageMask; }

// The second word of a freed slot: the next free slot of its page.
char*& NextFree(void* slot) { return static_cast<char**>(slot)[1]; }

} // namespace

// ---- extent ----------------------------------------------------------------------------------

void extent::init(unsigned short size, unsigned short alignment)
{
    m_pFreeHead = nullptr;
    m_pNext = first_item();
    m_pEnd = first_item();
    m_nObjSize = size;
    m_nAlignment = alignment;
    // Must be zero before set_obj_size runs, because that call throws while slots are live, and a
    // page returned by release() still carries its old count.
    m_nLive = 0;
    set_obj_size(size, alignment);
}

void extent::set_obj_size(unsigned short size, unsigned short alignment)
{
    if (m_nLive != 0)
        throw std::invalid_argument("extent::set_obj_size() called when objects already allocated");
    size_t s = std::max<size_t>(size, kMinSlotSize);
    const size_t align = std::max<size_t>(alignment, 1);
    // Uses a mask when the alignment is a power of two and a modulo otherwise; e.g. size 20 with
    // alignment 8 gives remainder 4, so the slot becomes 24.
    const size_t remainder = (align & (align - 1)) == 0 ? (s & (align - 1)) : (s % align);
    if (remainder != 0)
        s += align - remainder;
    m_nObjSize = static_cast<unsigned short>(s);
    m_pFreeHead = nullptr;
    // Only whole slots fit: with 24-byte slots 65496/24 = 2729 slots fill the page exactly, while
    // with 48-byte slots 1364 fit and 24 bytes stay unused.
    m_pEnd = first_item() + (kExtentUsable / s) * s;
}

unsigned long extent::capacity() const
{
    if (m_nObjSize == 0)
        throw std::invalid_argument("extent::capacity() called when object size is zero");
    // Counts slots by the rounded slot size, not the size passed in.
    return capacity(m_nObjSize);
}

void* extent::allocate()
{
    if (m_nObjSize == 0)
        throw std::invalid_argument("extent::allocate() called when object size is zero");
    char* slot = nullptr;
    // Freed slots are reused most-recent first, before the bump pointer advances.
    if (m_pFreeHead) {
        slot = m_pFreeHead;
        // The popped slot's second word holds the next free slot of this page.
        m_pFreeHead = NextFree(slot);
    } else if (m_pNext < m_pEnd) {
        slot = m_pNext;
        m_pNext += m_nObjSize;
    } else {
        throw algo_runtime_error(L"bad allocation in zeltMSCV2::extent::allocate()", false);
    }
    ++m_nLive;
    // Not live until an object is constructed in it (a never-used slot holds whatever the buffer
    // held), so that an iterator never takes it for an item.
    *reinterpret_cast<uintptr_t*>(slot) = 0;
    return slot;
}

void extent::free(void* p)
{
    *static_cast<uintptr_t*>(p) = 0;
    // The slot becomes the new list head; its first word was zeroed above, so iterators skip it
    // from now on.
    NextFree(p) = m_pFreeHead;
    m_pFreeHead = static_cast<char*>(p);
    --m_nLive;
}

int extent::indexof(const void* p) const
{
    // The byte distance divided by the slot size, e.g. with 24-byte slots an address 72 bytes past
    // the first slot gives 3.
    return static_cast<int>((static_cast<const char*>(p) - first_item()) / m_nObjSize);
}

// The number of slots the bump pointer has handed out, freed ones included.
int extent::max_id() const { return static_cast<int>((m_pNext - first_item()) / m_nObjSize); }

// ---- storage ---------------------------------------------------------------------------------

storage::~storage()
{
    // Rebuilds every page address of the buffer exactly as grow_buf registered it, so the map
    // keeps no entry pointing at freed memory of this cache.
    for (void* buffer : m_vecBuffers) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(buffer);
        for (size_t i = 0; i < kExtentsPerBuffer; ++i)
            m_mapExtentCache.erase(base + i * kExtentSize);
        std::free(buffer);
    }
}

void storage::open(const wchar_t* name)
{
    // A null name leaves the stored name unchanged.
    if (name)
        m_strName = name;
}

long storage::grow(unsigned long count, unsigned short size, unsigned short alignment)
{
    // Asks only for the shortfall, which grow_buf rounds up to whole buffers; e.g. 3 free pages
    // and count 5 give grow_buf(2), one buffer, and 259 free pages.
    if (m_freePages.size() < count)
        grow_buf(count - static_cast<unsigned long>(m_freePages.size()));
    long first = -1;
    for (unsigned long i = 0; i < count; ++i) {
        // The oldest queued id is used first, whether it was just created or returned by
        // release().
        const unsigned long id = m_freePages.front();
        m_freePages.pop_front();
        // Reinitialises the header, so a page returned by another type's release() takes the new
        // size and its stale free list and live count are dropped.
        read(id)->init(size, alignment);
        if (i == 0)
            first = static_cast<long>(id);
    }
    return first;
}

void storage::grow_buf(unsigned long count)
{
    // Rounds up to whole buffers: 300 pages need 2 buffers and yield 512 pages.
    const unsigned long buffers = (count + kExtentsPerBuffer - 1) / kExtentsPerBuffer;
    for (unsigned long b = 0; b < buffers; ++b) {
        // The 64 KB alignment is what lets PageOf find a header from any slot address.
        void* buffer = std::aligned_alloc(kExtentSize, kBufferSize);
        if (!buffer)
            throw algo_runtime_error(L"Out of memory", false);
        m_vecBuffers.push_back(buffer);
        char* base = static_cast<char*>(buffer);
        for (size_t i = 0; i < kExtentsPerBuffer; ++i) {
            extent* page = new (base + i * kExtentSize) extent;
            // Read before the push, so every id equals the page's index in m_vecPages.
            const unsigned long id = size();
            m_vecPages.push_back(page);
            m_freePages.push_back(id);
            // Every page of this storage maps to the cache that owns it, which lets global_free
            // route a bare pointer.
            m_mapExtentCache[reinterpret_cast<uintptr_t>(page)] = &m_owner;
        }
    }
}

cache* storage::find_cache(const void* p)
{
    // Any address that lies in no registered page, null included, finds nothing and yields null.
    const auto found = m_mapExtentCache.find(PageOf(p));
    return found == m_mapExtentCache.end() ? nullptr : found->second;
}

// ---- cache_item ------------------------------------------------------------------------------

const cache_item::PageRef* cache_item::FindPage(const void* p) const
{
    // Holds only the pages of this slab, so a slot of another type is not found here.
    const auto found = m_mapPages.find(PageOf(p));
    return found == m_mapPages.end() ? nullptr : &found->second;
}

void* cache_item::allocate()
{
    if (!m_setFreed.empty()) {
        // The set is ordered, so the lowest page id with freed slots is used first.
        const unsigned long id = *m_setFreed.begin();
        extent* page = m_storage.read(id);
        void* slot = page->allocate();
        // The page leaves the set once its free list runs dry; free() puts it back.
        if (!page->has_free_list())
            m_setFreed.erase(m_setFreed.begin());
        ++m_nCount;
        return slot;
    }
    if (!m_vecPageIds.empty()) {
        extent* last = page(m_vecPageIds.size() - 1);
        // The last page may still have never-used slots beyond its bump pointer.
        if (last->live_count() < last->capacity()) {
            void* slot = last->allocate();
            ++m_nCount;
            return slot;
        }
    }
    // Adds exactly one page, which storage::grow has already initialised for this slab's size.
    const long id = m_storage.grow(1, m_nSize, m_nAlignment);
    const unsigned long pageId = static_cast<unsigned long>(id);
    extent* fresh = m_storage.read(pageId);
    m_vecPageIds.push_back(pageId);
    // The position is the page's index in m_vecPageIds, and dense indexes are computed from it.
    m_mapPages[reinterpret_cast<uintptr_t>(fresh)] = PageRef{pageId, m_vecPageIds.size() - 1};
    void* slot = fresh->allocate();
    ++m_nCount;
    return slot;
}

void cache_item::free(void* p)
{
    const PageRef* ref = FindPage(p);
    if (!ref)
        throw algo_invalid_ptr(L"cache_item::free() called with invalid item pointer", false);
    m_storage.read(ref->id)->free(p);
    // Duplicate ids are ignored by the set.
    m_setFreed.insert(ref->id);
    --m_nCount;
}

void cache_item::release()
{
    // The ids go back to the shared queue; later allocations take fresh pages and indexes start
    // again from 0.
    for (unsigned long id : m_vecPageIds)
        m_storage.free_extent(id);
    m_vecPageIds.clear();
    m_nCount = 0;
    m_setFreed.clear();
    m_mapPages.clear();
}

long cache_item::indexof(const void* p) const
{
    const PageRef* ref = FindPage(p);
    if (!ref)
        return -1;
    const extent* owner = m_storage.read(ref->id);
    // Position times slots per page plus the in-page index, e.g. with 2729 slots per page, slot 5
    // of the page at position 2 gives 5463.
    return static_cast<long>(ref->position * capacity()) + owner->indexof(p);
}

void* cache_item::find(long i) const
{
    const unsigned long cap = capacity();
    const unsigned long index = static_cast<unsigned long>(i);
    // The inverse of indexof: 5463 splits into page position 2 and slot 5; whether the slot is
    // live is not checked.
    return page(index / cap)->find(static_cast<int>(index % cap));
}

long cache_item::max_id() const
{
    if (m_vecPageIds.empty())
        return 0;
    // Full pages before the last count capacity() each, and the last page adds its bump count.
    return static_cast<long>(capacity() * (m_vecPageIds.size() - 1)) +
           page(m_vecPageIds.size() - 1)->max_id();
}

// ---- cache_item::iterator --------------------------------------------------------------------

cache_item::iterator::iterator(const cache_item* slab, size_t position)
    : m_pSlab(slab), m_nPosition(position)
{
    // A null slab or a position past the page list gives the end iterator, whose position is
    // clamped to the list size.
    if (!slab || position >= slab->m_vecPageIds.size()) {
        if (slab)
            m_nPosition = slab->m_vecPageIds.size();
        return;
    }
    m_pPage = get_extent(position);
    if (m_pPage->empty()) {
        if (!next_extent())
            return;
    } else {
        m_pSlot = m_pPage->first_item();
    }
    // The first slot may be freed or not yet constructed, so the iterator moves on to the first
    // live slot.
    if (!extent::is_valid_obj(m_pSlot))
        ++*this;
}

extent* cache_item::iterator::get_extent(size_t position) const { return m_pSlab->page(position); }

bool cache_item::iterator::next_extent()
{
    const size_t pages = m_pSlab->m_vecPageIds.size();
    // Pages with no live slot are skipped without reading their slots.
    ++m_nPosition;
    while (m_nPosition < pages && get_extent(m_nPosition)->empty())
        ++m_nPosition;
    if (m_nPosition >= pages) {
        // Matches the state that end() builds, so an exhausted iterator compares equal to end().
        m_nPosition = pages;
        m_pPage = nullptr;
        m_pSlot = nullptr;
        return false;
    }
    m_pPage = get_extent(m_nPosition);
    m_pSlot = m_pPage->first_item();
    return true;
}

bool cache_item::iterator::prev_extent()
{
    size_t position = m_nPosition;
    while (position > 0) {
        --position;
        extent* page = get_extent(position);
        if (!page->empty()) {
            m_nPosition = position;
            m_pPage = page;
            // Starts at the next never-used slot, so searchDown examines every slot below it.
            m_pSlot = page->last_item();
            return true;
        }
    }
    return false;
}

cache_item::iterator& cache_item::iterator::operator++()
{
    // An end or exhausted iterator stays where it is.
    if (!m_pSlot)
        return *this;
    // Steps by address rather than reading the current slot, which is why the current item may
    // already be freed.
    m_pSlot += m_pPage->obj_size();
    for (;;) {
        // Reaching the bump pointer moves to the next page holding live slots; that page's first
        // slot is tested in the same pass.
        if (m_pSlot >= m_pPage->last_item() && !next_extent())
            return *this;
        if (extent::is_valid_obj(m_pSlot))
            return *this;
        m_pSlot += m_pPage->obj_size();
    }
}

cache_item::iterator cache_item::iterator::operator++(int)
{
    iterator before = *this;
    ++*this;
    return before;
}

cache_item::iterator& cache_item::iterator::operator--()
{
    if (!m_pSlab)
        return *this;
    // Kept so a failed search leaves the iterator unchanged.
    const iterator before = *this;
    // The live slot below the current slot of the current page, searched downward.
    auto searchDown = [this]() {
        const size_t size = m_pPage->obj_size();
        size_t offset = static_cast<size_t>(m_pSlot - m_pPage->first_item());
        while (offset >= size) {
            offset -= size;
            char* slot = m_pPage->first_item() + offset;
            if (extent::is_valid_obj(slot)) {
                m_pSlot = slot;
                return true;
            }
        }
        return false;
    };
    // The end iterator has no page, so it goes straight to the last page holding live slots.
    if (m_pPage && searchDown())
        return *this;
    // A page whose live count is non-zero may still hold no constructed object, so the search
    // continues with earlier pages.
    while (prev_extent())
        if (searchDown())
            return *this;
    *this = before;
    return *this;
}

cache_item::iterator cache_item::iterator::operator--(int)
{
    iterator before = *this;
    --*this;
    return before;
}

bool cache_item::iterator::operator<(const iterator& other) const
{
    // The end iterator's position equals the page count, so it sorts after every real slot.
    if (m_nPosition != other.m_nPosition)
        return m_nPosition < other.m_nPosition;
    return m_pSlot < other.m_pSlot;
}

long cache_item::iterator::index() const
{
    return static_cast<long>(m_pSlab->capacity() * m_nPosition) +
           static_cast<long>((m_pSlot - m_pPage->first_item()) / m_pPage->obj_size());
}

// ---- cache -----------------------------------------------------------------------------------

cache::cache() : m_vecItems(kInitialTypes), m_oStorage(*this) {}

cache::~cache()
{
    // The slabs refer to the storage: they go first.
    m_vecItems.clear();
}

void cache::register_type(EItemType type, const unsigned short size, const unsigned short alignment)
{
    // Slots begin at byte 40 of a page, so a stricter alignment could not be honoured.
    if (alignment > kMaxSlotAlignment)
        throw std::invalid_argument("cache::register_type() called with an alignment above 8");
    const size_t index = static_cast<size_t>(type);
    if (m_vecItems.size() <= index)
        m_vecItems.resize(index + 1);
    // Registering a type again gives it a new, empty slab.
    m_vecItems[index] = std::make_unique<cache_item>(m_oStorage, size, alignment);
}

unsigned long cache::memory_req(EItemType type, unsigned long n) const
{
    const unsigned long cap = slab(type).capacity();
    // Whole pages only: with 2729 slots per page, 3000 items need 2 pages, i.e. 131072 bytes, and
    // 0 items need 0 bytes.
    return (n + cap - 1) / cap * static_cast<unsigned long>(kExtentSize);
}

unsigned long cache::available(EItemType type) const
{
    const cache_item& item = slab(type);
    // With 2 pages of 2729 slots and 3000 items this gives 2458.
    return item.capacity() * item.pages() - item.count();
}

void cache::release_all()
{
    // Types that were never registered hold null and are skipped.
    for (const auto& item : m_vecItems)
        if (item)
            item->release();
}

void cache::global_free(EItemType type, void* p)
{
    // Static, so it works from the address alone, whichever model's cache owns the page.
    cache* owner = storage::find_cache(p);
    if (!owner) {
        char text[256];
        std::snprintf(text, sizeof text, "cache::global_free() called with NULL itemtype=%d pointer",
                      static_cast<int>(type));
        // Widens the narrow message one char at a time, because the exception takes a wide string.
        throw algo_invalid_ptr(std::wstring(text, text + std::char_traits<char>::length(text)),
                               false);
    }
    owner->free(type, p);
}

} // namespace zeltMSCV2
