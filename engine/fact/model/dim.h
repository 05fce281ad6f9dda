// Dimensions, their member trees and the accounts' intersections.
//
// Every account sits at one member of each dimension of its module. The stage dimension "Module"
// has the modules as level-1 members (mmem) and the stages below them (smem); the other
// dimensions hold plain members (dmem). A member lists the accounts that use it, threaded through
// the accounts' own intersection links: an account's link for a member sits at the position of
// the member's dimension in that account's module's dimension list, so a neighbour's link is
// found through the neighbour's module. Module dimension lists and intersections live in the
// tails of their cache slots; nothing here allocates outside the cache.
#ifndef ORVIK_ENGINE_FACT_MODEL_DIM_H
#define ORVIK_ENGINE_FACT_MODEL_DIM_H

#include "engine/fact/model/ilist.h"
#include "engine/fact/model/item.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zeltMSCV2 {

class acct;
class dim;
class dmem;
class smem;
class mmem;
class intersection;

// One link of an account's intersection: the member and the account's neighbours in the member's
// account list.
class dmemlnk {
public:
    dmem* operator->() const { return m_pMem; }
    dmem* member() const { return m_pMem; }
    acct* next() const { return m_pNext; }
    acct* prev() const { return m_pPrev; }

private:
    friend class intersection;
    friend class dmemacct;

    dmem* m_pMem = nullptr;
    acct* m_pNext = nullptr;
    acct* m_pPrev = nullptr;
};

// The accounts that use a member, most recently linked first.
class dmemacct {
public:
    // Walks the member's accounts from the front through each account's link for the member.
    class iterator {
    public:
        iterator() = default;
        iterator(const dmem* member, acct* a);
        acct* operator*() const { return m_pAcct; }
        iterator& operator++();
        bool operator==(const iterator& other) const { return m_pAcct == other.m_pAcct; }
        bool operator!=(const iterator& other) const { return m_pAcct != other.m_pAcct; }

    private:
        const dmem* m_pMem = nullptr;
        acct* m_pAcct = nullptr;
        const mmem* m_pModule = nullptr;
        size_t m_nPos = 0;
    };

    explicit dmemacct(dmem* owner) : m_pOwner(owner) {}

    // Makes the owning member the account's member of its dimension: the account comes first.
    void push_front(acct* a);
    unsigned long size() const { return m_nCount; }
    bool empty() const { return m_nCount == 0; }
    bool exists(const acct* a) const;
    acct* front() const { return m_pFirst; }
    acct* back() const { return m_pLast; }
    iterator begin() const { return iterator(m_pOwner, m_pFirst); }
    iterator end() const { return iterator(m_pOwner, nullptr); }
    dmem* owner() const { return m_pOwner; }

private:
    friend class intersection;

    acct* m_pFirst = nullptr;
    acct* m_pLast = nullptr;
    unsigned long m_nCount = 0;
    dmem* m_pOwner;
};

// A member of a dimension's tree.
class dmem : public item {
public:
    ZELT_ITEM_ALLOCATION(37)
    static void register_object(model& m);

    // A member below parent (appended to its children) with a known level or -1; a plain member
    // keeps no name.
    dmem(dim* d, dmem* parent, const std::wstring& text, const std::wstring& name, const long id,
         const short level);
    // A root member (level 0).
    dmem(dim* d, const std::wstring& text, const std::wstring& name, const long id);
    dmem();
    // Unlinks from the parent's child list; neither the children nor the accounts are touched.
    ~dmem() override;

    EItemType item_type() const override { return EItemType(37); }
    long item_index() const override;
    virtual const std::wstring& refnum() const { return *m_pText; }
    virtual const std::wstring& name() const { return s_szEmpty; }

    long id() const { return m_nId; }
    dim* dimension() const { return m_pDim; }
    dmem* parent() const { return m_pParent; }
    dmem* first_child() const { return m_lstChildren.first(); }
    dmem* next_sibling() const { return m_pNextSib; }
    unsigned long child_count() const { return m_lstChildren.size(); }
    dmemacct& accts() { return m_lstAccts; }
    const dmemacct& accts() const { return m_lstAccts; }

    // The level, computed from the nearest ancestor that knows its own and stored on the way.
    short level() const;
    // Walking up from this member, the first whose level is at most n (the root at the latest).
    dmem* ancestor(short n) const;
    // Some account uses this member (deep: or a member below it).
    bool used_by_acct(bool deep) const;
    // Some account uses a member at exactly the level in this subtree (deep: or below it).
    bool used_by_acct(short level, bool deep) const;
    // Whether this member or one of its ancestors has m's id or m's text ignoring case.
    bool is_ancestor_of(const dmem* m) const;
    // False when level is above other's level; else whether other is an ancestor of this member.
    bool is_child_of(const dmem* other, short level) const;

protected:
    model& get_model() const;
    const std::wstring* keep(const std::wstring& text) const;

private:
    dmem* m_pNextSib = nullptr;
    dmem* m_pPrevSib = nullptr;
    dmem* m_pParent = nullptr;
    ilist<dmem, &dmem::m_pNextSib, &dmem::m_pPrevSib> m_lstChildren;
    dim* m_pDim = nullptr;
    dmemacct m_lstAccts;
    long m_nId = 0;
    const std::wstring* m_pText = &s_szEmpty;
    mutable short m_nLevel = -1;
};

// A member of the stage dimension: a stage, or (as mmem) a module.
class smem : public dmem {
public:
    ZELT_ITEM_ALLOCATION(24)
    static void register_object(model& m);

    smem(dim* d, dmem* parent, const std::wstring& text, const std::wstring& name, const long id);
    smem(dim* d, const std::wstring& text, const std::wstring& name, const long id);

    EItemType item_type() const override { return EItemType(127); }
    // The index within the dimension slot type that stage and module members share.
    long item_index() const override;
    const std::wstring& name() const override { return *m_pName; }

    // The level-1 ancestor; none for the root.
    mmem* module() const;
    short level_ordinal() const { return m_nLevelOrdinal; }
    // Numbers this member and its subtree in pre-order within each level of the table.
    void assign_level_ordinal(std::vector<std::vector<smem*>>& table);

private:
    const std::wstring* m_pName;
    short m_nLevelOrdinal = -1;
};

// A module: a level-1 member of the stage dimension with its ordered dimension list (its own
// dimension first) held inline in its slot's tail.
class mmem : public smem {
public:
    ZELT_ITEM_ALLOCATION(24)
    static void register_object(model& m);
    // The slot of a module member for the model's module_dim_max.
    static size_t slot_size(unsigned long capacity);

    mmem(dim* d, smem* parent, const std::wstring& text, const std::wstring& name, const long id);
    mmem(dim* d, const std::wstring& text, const std::wstring& name, const long id);

    EItemType item_type() const override { return EItemType(26); }

    size_t size() const { return m_nSize; }
    size_t capacity() const { return m_nCapacity; }
    dim* operator[](size_t i) const { return dims()[i]; }
    dim* const* begin() const { return dims(); }
    dim* const* end() const { return dims() + m_nSize; }
    // Positions; size() when absent.
    size_t index_of(const dim* d) const;
    size_t index_of_id(long id) const;
    bool exists(const dim* d) const { return index_of(d) < m_nSize; }
    // The slot, or end().
    dim* const* find(const dim* d) const { return dims() + index_of(d); }
    dim* const* find_id(long id) const { return dims() + index_of_id(id); }
    // Appends d when absent. Throws std::out_of_range when the list is full.
    void insert(dim* d);
    // Removes d and closes the gap; nothing when absent.
    void erase(dim* d);
    // Itself at level 1 or above, else its level-1 ancestor.
    mmem* module() const;

private:
    dim** dims() const;

    size_t m_nSize = 0;
    size_t m_nCapacity;
};

// A dimension: its tree from the root "All", with the fixed member "None" below it.
class dim : public item {
public:
    ZELT_ITEM_ALLOCATION(24)
    static void register_object(model& m);

    // Appends itself to the model's dimension list and creates its root and "None" member: plain
    // members "All" (id 0, level 0) and "None" (id 1), or for the stage dimension a stage member
    // "All" (id -10) and a module member "None" (id -11).
    dim(model& m, const std::wstring& name, const long id, const bool stage);

    EItemType item_type() const override { return EItemType(24); }

    dmem* root() const { return m_pRoot; }
    dmem* none() const { return m_pNone; }
    const std::wstring& refnum() const { return *m_pName; }
    long id() const { return m_nId; }
    model& get_model() const { return *m_pModel; }

    // The deepest level below the root, cached until a member is created or destroyed.
    short max_level();
    // The deepest level in m's subtree.
    short max_level(const dmem* m) const;
    void reset_depth() { m_nDepth = -1; }
    // Depth-first from the root: by id when id is 0 or more, else by text ignoring case; members
    // down to one level below `level` are compared.
    dmem* find_mem(long id, short level) const;
    dmem* find_mem(const std::wstring& text, short level) const;
    bool used_by_acct(short level, bool deep) const { return m_pRoot->used_by_acct(level, deep); }

private:
    const std::wstring* m_pName;
    long m_nId;
    dmem* m_pRoot = nullptr;
    dmem* m_pNone = nullptr;
    model* m_pModel;
    short m_nDepth = -1;
};

// An account's intersection: the view of the link tail that follows the account in its slot.
// Link 0 holds the stage member, link i the member of the module's dimension i.
class intersection {
public:
    // Link 0 takes the stage member, every further link the "None" member of its dimension;
    // the account comes first in each member's list.
    intersection(acct* a, smem* stage);
    // Takes the account out of every member's list (links 1 to size-1, then link 0).
    ~intersection();
    intersection(const intersection&) = delete;
    intersection& operator=(const intersection&) = delete;

    dmemlnk* begin() const { return m_pLinks; }
    dmemlnk* end() const { return m_pLinks + size(); }
    // The size of the module's dimension list.
    size_t size() const;
    mmem* module() const;
    smem* stage() const;
    smem* stage(short n) const;
    // The link at the dimension's position; throws std::out_of_range when the module lacks it.
    dmemlnk& operator[](const dim* d) const;
    const dmemlnk& link(size_t i) const { return m_pLinks[i]; }

    // Makes m the account's member of m's dimension (nothing when it already is). Throws
    // std::out_of_range when the module lacks the dimension or the position is past the links.
    void set_dmem(acct* a, dmem* m);
    void set_dmem(acct* a, dmem* m, const unsigned long i);
    // Set link i and put the account at the front or the back of the member's list.
    void link_elem_front(size_t i, acct* a, dmem* m);
    void link_elem_back(size_t i, acct* a, dmem* m);
    // Takes the account out of link i's member list.
    void unlink_elem(size_t i, acct* a);

    // Link by link by member id; a prefix comes first.
    bool operator<(const intersection& other) const;

    // The account's link for member m: the same position as in the account hint's module, else
    // found through the account's own module.
    static dmemlnk& link_of(acct* a, const dmem* m, const mmem* hintModule, size_t hintPos);

private:
    // Puts the account at one end of the member's list: end and other name the list's ends,
    // outward and inward the link's neighbour toward the end's old account and away from it.
    void LinkElem(size_t i, acct* a, dmem* m, acct* dmemacct::*end, acct* dmemacct::*other,
                  acct* dmemlnk::*outward, acct* dmemlnk::*inward);

    acct* m_pOwner;
    dmemlnk* m_pLinks;
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_MODEL_DIM_H
