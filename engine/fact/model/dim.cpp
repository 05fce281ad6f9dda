/*
 * Builds each dimension's member tree and threads every account into the account list of each
 * member it uses. A member joins its parent's child list when built, works out its level lazily,
 * and clears its dimension's cached depth when created or destroyed. A module keeps a
 * null-terminated dimension list right after itself in its slot. An account's intersection holds
 * one link per dimension of its module. A member's account list is doubly linked through those
 * links, so a neighbour's link is found through the neighbour's own module by link_of. Building a
 * dim creates its root and "None"; building an intersection links the account to its stage and to
 * each other dimension's "None".
 */
#include "engine/fact/model/dim.h"

#include "engine/fact/model/model.h"
#include "engine/fact/model/model_items.h"
#include "engine/foundation/string_util.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace zeltMSCV2 {

namespace {

// Registers one slot size that dim, smem and mmem share, once per model: a nonzero max_dim_size
// means it is already done. The size is the largest of the three, and mmem's counts its inline
// dimension list.
void RegisterDimSlot(model& m)
{
    if (m.max_dim_size() != 0)
        return;
    const size_t size = std::max({sizeof(dim), sizeof(smem), mmem::slot_size(m.module_dim_max())});
    m.register_object(model::kDim, static_cast<unsigned short>(size));
    m.set_max_dim_size(static_cast<unsigned short>(size));
}

// Depth-first from m: a match returns; children are searched while m's level is at most `level`.
const dmem* FindMem(const dmem* m, long id, const std::wstring& text, short level)
{
    // A non-negative id compares by id; find_mem by text passes -1 so that the text is compared
    // ignoring case.
    if (id >= 0 ? m->id() == id : CompareNoCase(m->refnum(), text) == 0)
        return m;
    // A member deeper than level is still compared itself, but its children are not. So with level
    // 0, the root and its children are tested.
    if (m->level() > level)
        return nullptr;
    for (const dmem* c = m->first_child(); c; c = c->next_sibling())
        if (const dmem* hit = FindMem(c, id, text, level))
            return hit;
    return nullptr;
}

// Calls f on every member below m (m excluded) until f returns true; returns whether it did.
template <class F>
bool AnyBelow(const dmem* m, F f)
{
    // An explicit stack instead of recursion; the visiting order is not pre-order, which the
    // callers' "any" and maximum tests do not need.
    std::vector<const dmem*> stack;
    for (const dmem* c = m->first_child(); c; c = c->next_sibling())
        stack.push_back(c);
    while (!stack.empty()) {
        const dmem* top = stack.back();
        stack.pop_back();
        if (f(top))
            return true;
        for (const dmem* c = top->first_child(); c; c = c->next_sibling())
            stack.push_back(c);
    }
    return false;
}

} // namespace

// ---- dmemacct --------------------------------------------------------------------------------

dmemacct::iterator::iterator(const dmem* member, acct* a) : m_pMem(member), m_pAcct(a) {}

// The next account's link for this member sits at the dimension's position in that account's
// module. The position is recomputed only when the module changes, and m_pModule starts null, so
// the first step always computes it.
dmemacct::iterator& dmemacct::iterator::operator++()
{
    const mmem* module = m_pAcct->module();
    if (module != m_pModule) {
        m_pModule = module;
        m_nPos = module->index_of(m_pMem->dimension());
    }
    m_pAcct = m_pAcct->get_intersection().link(m_nPos).next();
    return *this;
}

void dmemacct::push_front(acct* a) { a->set_dmem(m_pOwner); }

// A linear walk over the member's accounts.
bool dmemacct::exists(const acct* a) const
{
    for (acct* x : *this)
        if (x == a)
            return true;
    return false;
}

// ---- dmem ------------------------------------------------------------------------------------

void dmem::register_object(model& m) { register_slot(m, model::kDmem, sizeof(dmem)); }

dmem::dmem(dim* d, dmem* parent, const std::wstring& text, const std::wstring&, const long id,
           const short level)
    : m_pParent(parent), m_pDim(d), m_lstAccts(this), m_nId(id), m_pText(keep(text)), m_nLevel(level)
{
    // Children are appended, so first_child/next_sibling give creation order.
    if (parent)
        parent->m_lstChildren.push_back(this);
    // Any new member can deepen the tree, so the dimension's cached maximum level is dropped.
    d->reset_depth();
}

dmem::dmem(dim* d, const std::wstring& text, const std::wstring& name, const long id)
    : dmem(d, nullptr, text, name, id, 0)
{
}

// Leaves m_pDim null, which the destructor checks before touching the dimension.
dmem::dmem() : m_lstAccts(this) {}

dmem::~dmem()
{
    if (m_pDim)
        m_pDim->reset_depth();
    if (m_pParent)
        m_pParent->m_lstChildren.remove(this);
}

model& dmem::get_model() const { return m_pDim->get_model(); }

const std::wstring* dmem::keep(const std::wstring& text) const { return get_model().texts().keep(text); }

long dmem::item_index() const { return get_model().get_cache().indexof(model::kDmem, this); }

short dmem::level() const
{
    if (m_nLevel >= 0)
        return m_nLevel;
    // Up to the first member that knows its level (a parentless one is level 0), then down again.
    int steps = 0;
    const dmem* known = this;
    while (known->m_nLevel < 0 && known->m_pParent) {
        known = known->m_pParent;
        ++steps;
    }
    // A parentless member whose level is unknown counts as the root, level 0.
    if (known->m_nLevel < 0)
        known->m_nLevel = 0;
    // Example: this and its parent unknown, grandparent known at level 1: steps is 2, this gets 3
    // and the parent 2.
    int level = known->m_nLevel + steps;
    for (const dmem* m = this; m != known; m = m->m_pParent)
        m->m_nLevel = static_cast<short>(level--);
    return m_nLevel;
}

dmem* dmem::ancestor(short n) const
{
    const dmem* m = this;
    // Stops at the root even when n is below the root's level.
    while (m->level() > n && m->m_pParent)
        m = m->m_pParent;
    return const_cast<dmem*>(m);
}

bool dmem::used_by_acct(bool deep) const
{
    if (!m_lstAccts.empty())
        return true;
    return deep && AnyBelow(this, [](const dmem* m) { return !m->accts().empty(); });
}

bool dmem::used_by_acct(short level, bool deep) const
{
    // A member already below the wanted level counts only in deep mode, and then through itself or
    // its subtree. A member above it defers to its children.
    const short mine = this->level();
    if (mine == level)
        return used_by_acct(deep);
    if (mine > level)
        return deep && used_by_acct(true);
    for (const dmem* c = first_child(); c; c = c->next_sibling())
        if (c->used_by_acct(level, deep))
            return true;
    return false;
}

bool dmem::is_ancestor_of(const dmem* m) const
{
    // Matches by id or by text, not by pointer, and the walk starts at m itself, so a member
    // counts as its own ancestor.
    for (; m; m = m->m_pParent)
        if (m->m_nId == m_nId || CompareNoCase(*m->m_pText, *m_pText) == 0)
            return true;
    return false;
}

bool dmem::is_child_of(const dmem* other, short level) const
{
    if (level < other->level())
        return false;
    return other->is_ancestor_of(this);
}

// ---- smem ------------------------------------------------------------------------------------

void smem::register_object(model& m) { RegisterDimSlot(m); }

smem::smem(dim* d, dmem* parent, const std::wstring& text, const std::wstring& name, const long id)
    : dmem(d, parent, text, name, id, -1), m_pName(keep(name))
{
}

smem::smem(dim* d, const std::wstring& text, const std::wstring& name, const long id)
    : dmem(d, text, name, id), m_pName(keep(name))
{
}

long smem::item_index() const { return get_model().get_cache().indexof(model::kDim, this); }

mmem* smem::module() const
{
    // Takes the level-1 ancestor to be the module; the level-0 root has none.
    if (level() == 0)
        return nullptr;
    return static_cast<mmem*>(ancestor(1));
}

void smem::assign_level_ordinal(std::vector<std::vector<smem*>>& table)
{
    // at() throws std::out_of_range unless the table has a row for this member's level.
    std::vector<smem*>& row = table.at(static_cast<size_t>(level()));
    // The ordinal is the member's position in its level's row, so the numbering runs in pre-order
    // within each level.
    m_nLevelOrdinal = static_cast<short>(row.size());
    row.push_back(this);
    for (dmem* c = first_child(); c; c = c->next_sibling())
        static_cast<smem*>(c)->assign_level_ordinal(table);
}

// ---- mmem ------------------------------------------------------------------------------------

void mmem::register_object(model& m) { RegisterDimSlot(m); }

size_t mmem::slot_size(unsigned long capacity) { return sizeof(mmem) + (capacity + 1) * sizeof(dim*); }

mmem::mmem(dim* d, smem* parent, const std::wstring& text, const std::wstring& name, const long id)
    : smem(d, parent, text, name, id), m_nCapacity(get_model().module_dim_max())
{
    // Capacity plus one slots are nulled so the list stays null-terminated even when full.
    // Inserting d first puts the module's own dimension at position 0.
    std::fill(dims(), dims() + m_nCapacity + 1, nullptr);
    insert(d);
}

mmem::mmem(dim* d, const std::wstring& text, const std::wstring& name, const long id)
    : smem(d, text, name, id), m_nCapacity(get_model().module_dim_max())
{
    std::fill(dims(), dims() + m_nCapacity + 1, nullptr);
    insert(d);
}

dim** mmem::dims() const
{
    // The list lives right after the mmem object, inside the slot that slot_size sized.
    return reinterpret_cast<dim**>(reinterpret_cast<char*>(const_cast<mmem*>(this)) + sizeof(mmem));
}

size_t mmem::index_of(const dim* d) const
{
    size_t i = 0;
    while (i < m_nSize && dims()[i] != d)
        ++i;
    return i;
}

size_t mmem::index_of_id(long id) const
{
    size_t i = 0;
    while (i < m_nSize && dims()[i]->id() != id)
        ++i;
    return i;
}

void mmem::insert(dim* d)
{
    if (exists(d))
        return;
    if (m_nSize >= m_nCapacity)
        throw std::out_of_range("zeltMSCV2::mmem::insert: the module's dimension list is full");
    // Writing null after the new last entry keeps the terminator.
    dims()[m_nSize++] = d;
    dims()[m_nSize] = nullptr;
}

void mmem::erase(dim* d)
{
    const size_t pos = index_of(d);
    if (pos == m_nSize)
        return;
    // Shifts the tail left, terminator included. Example: [a,b,c,null] minus b gives pos 1 and
    // then [a,c,null], size 2.
    std::copy(dims() + pos + 1, dims() + m_nSize + 1, dims() + pos);
    --m_nSize;
}

mmem* mmem::module() const
{
    // The stage "None" module sits at level 1, directly under the root, and returns itself here.
    if (level() <= 1)
        return const_cast<mmem*>(this);
    return static_cast<mmem*>(ancestor(1));
}

// ---- dim -------------------------------------------------------------------------------------

void dim::register_object(model& m) { RegisterDimSlot(m); }

dim::dim(model& m, const std::wstring& name, const long id, const bool stage)
    : m_pName(m.texts().keep(name)), m_nId(id), m_pModel(&m)
{
    // Added to the model before any member is built, because the members' constructors reach the
    // model through this dimension.
    m.add_dim(this);
    if (stage) {
        smem* root = new (m) smem(this, L"All", L"All", -10);
        m_pRoot = root;
        m_pNone = new (m) mmem(this, root, L"None", L"None", -11);
    } else {
        m_pRoot = new (m) dmem(this, L"All", L"", 0);
        // Level -1, so "None" works out its level from the root when first asked.
        m_pNone = new (m) dmem(this, m_pRoot, L"None", L"", 1, -1);
    }
}

short dim::max_level()
{
    if (m_nDepth < 0)
        m_nDepth = max_level(m_pRoot);
    return m_nDepth;
}

short dim::max_level(const dmem* m) const
{
    short deepest = m->level();
    // Returning false keeps the walk going through the whole subtree.
    AnyBelow(m, [&deepest](const dmem* x) {
        deepest = std::max(deepest, x->level());
        return false;
    });
    return deepest;
}

dmem* dim::find_mem(long id, short level) const
{
    return const_cast<dmem*>(FindMem(m_pRoot, id, std::wstring(), level));
}

dmem* dim::find_mem(const std::wstring& text, short level) const
{
    return const_cast<dmem*>(FindMem(m_pRoot, -1, text, level));
}

// ---- intersection ----------------------------------------------------------------------------

intersection::intersection(acct* a, smem* stage)
    : m_pOwner(a), m_pLinks(reinterpret_cast<dmemlnk*>(reinterpret_cast<char*>(a) + sizeof(acct)))
{
    const unsigned long capacity = stage->dimension()->get_model().module_dim_max();
    // Links are built for the full capacity, though only the module's size are used.
    for (unsigned long i = 0; i < capacity; ++i)
        new (&m_pLinks[i]) dmemlnk();
    // Link 0 takes the stage because a module's dimension list starts with its own, the stage
    // dimension. An account at the root stage has no module and keeps link 0 alone.
    link_elem_front(0, a, stage);
    if (const mmem* module = stage->module())
        for (size_t i = 1; i < module->size(); ++i)
            link_elem_front(i, a, (*module)[i]->none());
}

intersection::~intersection()
{
    const size_t n = size();
    // Links 1 and up go first: size() and module() read link 0's member, which unlink_elem nulls.
    for (size_t i = 1; i < n; ++i)
        unlink_elem(i, m_pOwner);
    unlink_elem(0, m_pOwner);
}

size_t intersection::size() const
{
    const mmem* m = module();
    return m ? m->size() : 1;
}

smem* intersection::stage() const { return static_cast<smem*>(m_pLinks[0].m_pMem); }

smem* intersection::stage(short n) const { return static_cast<smem*>(stage()->ancestor(n)); }

mmem* intersection::module() const { return stage()->module(); }

dmemlnk& intersection::operator[](const dim* d) const
{
    const size_t pos = module()->index_of(d);
    if (pos >= size())
        throw std::out_of_range("zeltMSCV2::intersection: the account's module lacks the dimension");
    return m_pLinks[pos];
}

void intersection::set_dmem(acct* a, dmem* m)
{
    const mmem* module = this->module();
    // Without a module the position is 1, which equals size() 1, so the call throws.
    const size_t pos = module ? module->index_of(m->dimension()) : 1;
    if (pos >= size())
        throw std::out_of_range("zeltMSCV2::intersection: the account's module lacks the dimension");
    set_dmem(a, m, pos);
}

void intersection::set_dmem(acct* a, dmem* m, const unsigned long i)
{
    if (i >= size())
        throw std::out_of_range("zeltMSCV2::intersection: no link at that position");
    // Relinking the same member is skipped, so the account keeps its place in the list.
    if (m_pLinks[i].m_pMem == m)
        return;
    unlink_elem(i, a);
    link_elem_front(i, a, m);
}

dmemlnk& intersection::link_of(acct* a, const dmem* m, const mmem* hintModule, size_t hintPos)
{
    intersection& other = a->get_intersection();
    const mmem* module = other.module();
    // A neighbour in the same module keeps this member's link at the same position, so no search
    // is needed.
    if (module == hintModule)
        return other.m_pLinks[hintPos];
    const size_t pos = module->index_of(m->dimension());
    // Every account in a member's list should have that member's dimension; one that lacks it
    // throws std::logic_error.
    if (pos >= module->size())
        throw std::logic_error("zeltMSCV2::intersection: a listed account lacks the member's dimension");
    return other.m_pLinks[pos];
}

void intersection::link_elem_front(size_t i, acct* a, dmem* m)
{
    LinkElem(i, a, m, &dmemacct::m_pFirst, &dmemacct::m_pLast, &dmemlnk::m_pNext, &dmemlnk::m_pPrev);
}

void intersection::link_elem_back(size_t i, acct* a, dmem* m)
{
    LinkElem(i, a, m, &dmemacct::m_pLast, &dmemacct::m_pFirst, &dmemlnk::m_pPrev, &dmemlnk::m_pNext);
}

void intersection::LinkElem(size_t i, acct* a, dmem* m, acct* dmemacct::*end, acct* dmemacct::*other,
                            acct* dmemlnk::*outward, acct* dmemlnk::*inward)
{
    dmemlnk& l = m_pLinks[i];
    dmemacct& list = m->accts();
    l.m_pMem = m;
    l.*inward = nullptr;
    // For the front: the new link's next is the old first account, whose prev becomes a. In an
    // empty list, a also becomes the last. link_elem_back runs the mirror of this.
    l.*outward = list.*end;
    if (list.*end)
        link_of(list.*end, m, module(), i).*inward = a;
    else
        list.*other = a;
    list.*end = a;
    ++list.m_nCount;
}

void intersection::unlink_elem(size_t i, acct* a)
{
    dmemlnk& l = m_pLinks[i];
    dmem* m = l.m_pMem;
    // A link with no member is not in any list, so unlinking it again does nothing.
    if (!m)
        return;
    const mmem* module = this->module();
    dmemacct& list = m->accts();
    // Four cases: the only account, the first, the last, or one in the middle. Each updates the
    // list's ends or both neighbours' links.
    if (list.m_pFirst == a && list.m_pLast == a) {
        list.m_pFirst = list.m_pLast = nullptr;
    } else if (list.m_pFirst == a) {
        list.m_pFirst = l.m_pNext;
        link_of(l.m_pNext, m, module, i).m_pPrev = nullptr;
    } else if (list.m_pLast == a) {
        list.m_pLast = l.m_pPrev;
        link_of(l.m_pPrev, m, module, i).m_pNext = nullptr;
    } else {
        link_of(l.m_pPrev, m, module, i).m_pNext = l.m_pNext;
        link_of(l.m_pNext, m, module, i).m_pPrev = l.m_pPrev;
    }
    --list.m_nCount;
    // Clearing the member makes a second unlink of this link a no-op.
    l.m_pMem = nullptr;
}

bool intersection::operator<(const intersection& other) const
{
    const size_t n = size();
    const size_t k = other.size();
    for (size_t i = 0; i < n && i < k; ++i) {
        const long a = m_pLinks[i].m_pMem->id();
        const long b = other.m_pLinks[i].m_pMem->id();
        if (a != b)
            return a < b;
    }
    // Example: member ids (5,3) against (5,3,7): the first two match, so the shorter one comes
    // first.
    return n < k;
}

} // namespace zeltMSCV2
