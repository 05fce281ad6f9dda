/*
 * Implements path elements, the dimension-ancestor queries of a path, sub-path rates, the
 * multi-stage path key and the path statistics. The ancestor queries share two work lists held by
 * CPath. LoadAncestors fills a list from a member up to the root, and DeepestShared compares two
 * such lists from their root ends. CommonAncestor and CommonAncestorsMulti therefore overwrite
 * those lists on each call. Member maps an unknown id to the root, so every lookup yields a member
 * to climb from.
 */
#include "engine/model/cost_path.h"

#include "engine/foundation/log.h"
#include "engine/foundation/value_conversions.h"
#include "engine/model/model.h"
#include "engine/model/parent_chain.h"

#include <algorithm>
#include <optional>

// ---- CPathElement ------------------------------------------------------------------------------------

CPathElement::CPathElement(const CModel& model, const CAccount& account)
    : CPathElement(account, account.PrimaryCost(eSrcAll), 0.0, account.AllocatedCostIn(model), 0.0,
                   EItemType(0))
{
}

CPathElement::CPathElement(const CAccount& account, const double& baseCost, const double& costIn)
    : CPathElement(account, baseCost, 0.0, costIn, 0.0, EItemType(0))
{
}

CPathElement::CPathElement(const CAccount& account, const double& cost, const double& received,
                           const CModel& model, EItemType type)
    : CPathElement(account, account.PrimaryCost(eSrcAll), cost, account.AllocatedCostIn(model),
                   received, type)
{
}

CPathElement::CPathElement(const CAccount& account, const double& baseCost, const double& cost,
                           const double& costIn, const double& received, EItemType type)
    : m_pAccount(&account), m_dBaseCost(baseCost), m_dCost(cost), m_dCostIn(costIn),
      m_dReceived(received), m_nItemType(static_cast<int16_t>(type))
{
}

// Cost 40 with received 10 gives 50; with received null it gives 40.
double CPathElement::PathCost() const
{
    return m_dReceived == kNullMeasure ? m_dCost : m_dCost + m_dReceived;
}

// ---- CPath -------------------------------------------------------------------------------------------

CPath::CPath(CModel& model)
    : m_pModel(&model), m_pRoot(&model.m_mapDimMembers.try_emplace(0).first->second)
{
    // The reservations only delay regrowth; a push beyond them still moves the elements, so
    // pointers into the stack stay valid only until the next push.
    m_vecElements.reserve(10);
    m_vecAncestorsA.reserve(6);
    m_vecAncestorsB.reserve(6);
}

void CPath::DumpPathId() const
{
    for (const CPathElement& element : m_vecElements)
        g_log.printf(" %ld", element.Account().Id());
}

CDimMember* CPath::Member(long id) const
{
    const auto it = m_pModel->m_mapDimMembers.find(id);
    // Falling back to the root instead of null lets callers dereference the result directly.
    return it == m_pModel->m_mapDimMembers.end() ? m_pRoot : &it->second;
}

void CPath::LoadAncestors(CDimMember& member, std::vector<CDimMember*>& out) const
{
    out.clear();
    out.push_back(&member);
    ClimbParents(
        member, m_pModel->m_mapDimMembers,
        [this](const CDimMember& current) {
            // The root ends the chain as its last entry; its own parent id is never followed.
            return &current == m_pRoot ? std::nullopt : current.ChainParentId();
        },
        [&out](CDimMember& parent) {
            // Chains are as long as a hierarchy is deep; a parent already on the chain is bad
            // data.
            if (std::find(out.begin(), out.end(), &parent) != out.end())
                return false;
            out.push_back(&parent);
            return true;
        });
}

CDimMember* CPath::DeepestShared(const std::vector<CDimMember*>& a,
                                 const std::vector<CDimMember*>& b)
{
    CDimMember* shared = nullptr;
    auto i = a.rbegin();
    auto j = b.rbegin();
    // Complete chains both end at the root, so they are compared from the back: [x, p, r] and [y,
    // p, r] match r, then p, then stop at x and y, giving p.
    for (; i != a.rend() && j != b.rend() && *i == *j; ++i, ++j)
        shared = *i;
    return shared;
}

CDimMember* CPath::CommonAncestor(CDimMember& a, CDimMember& b)
{
    // The same member returns at once, without touching the work lists.
    if (&a == &b)
        return &a;
    LoadAncestors(a, m_vecAncestorsA);
    LoadAncestors(b, m_vecAncestorsB);
    CDimMember* shared = DeepestShared(m_vecAncestorsA, m_vecAncestorsB);
    // Nothing is shared when a chain stopped short of the root, for example at a missing parent;
    // the root then stands in.
    return shared ? shared : m_pRoot;
}

void CPath::CommonAncestors(std::vector<CDimMember*>& out, const CPathElement* first,
                            const CPathElement* second)
{
    out.clear();
    const std::vector<long>& a = first->Account().ParentIdVector();
    const std::vector<long>& b = second->Account().ParentIdVector();
    // Only the positions both accounts have are compared, so parent vectors of sizes 3 and 2 give
    // two ancestors.
    const std::size_t count = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < count; ++k)
        out.push_back(CommonAncestor(*Member(a[k]), *Member(b[k])));
}

void CPath::CommonAncestors(std::vector<long>& ids)
{
    ids.clear();
    if (m_vecElements.size() < 2)
        return;
    std::vector<CDimMember*> members;
    // Each CommonAncestor call inside overwrites both work lists.
    CommonAncestors(members, &m_vecElements[0], &m_vecElements[1]);
    for (const CDimMember* member : members)
        ids.push_back(member->Id());
}

void CPath::CommonAncestorsMulti(std::vector<CDimMember*>& out, const CPathElement* first,
                                 const CPathElement* last)
{
    out.clear();
    const std::vector<long>& members = first->Account().ParentIdVector();
    for (std::size_t k = 0; k < members.size(); ++k) {
        CDimMember* own = Member(members[k]);
        // Chain A is loaded once per position and reused against every later element, while chain
        // B is reloaded for each element.
        LoadAncestors(*own, m_vecAncestorsA);
        CDimMember* kept = nullptr;
        for (const CPathElement* e = first + 1; e <= last; ++e) {
            const std::vector<long>& other = e->Account().ParentIdVector();
            // A later element without this position is skipped; when every later element lacks it,
            // the element's own member is kept.
            if (k >= other.size())
                continue;
            LoadAncestors(*Member(other[k]), m_vecAncestorsB);
            CDimMember* shared = DeepestShared(m_vecAncestorsA, m_vecAncestorsB);
            if (!shared)
                shared = m_pRoot;
            // kept starts null, so the first shared member is always taken; the strict comparison
            // keeps the earlier one among equal levels.
            if (!kept || shared->Level() < kept->Level())
                kept = shared;
        }
        out.push_back(kept ? kept : own);
    }
}

double CPath::SubPathRate(const CPathElement* from, const CPathElement* to) const
{
    if (from == to)
        return 1.0;
    // The pointer comparison assumes that from and to point into the same element array.
    if (from > to)
        return 0.0;
    double rate = 1.0;
    for (const CPathElement* e = from + 1; e <= to; ++e) {
        const double base = (e - 1)->BaseCost();
        // With base costs 100 and 50 on the first two elements and path costs 50 and 20 on the
        // second and third, the rate from the first to the third is 50/100 x 20/50 = 0.2.
        rate *= base == 0.0 ? 0.0 : e->PathCost() / base;
    }
    return rate;
}

CPathData CPath::SubPathData(const CPathElement* from, const CPathElement* to) const
{
    CPathData data;
    // With the rate 0.2 above and a base cost of 100 on from, the amount is 20.
    data.m_dAmount = from->BaseCost() * SubPathRate(from, to);
    data.m_dReceived = DoubleNull2Zero(to->Received());
    return data;
}

void CPath::MakeBasePath(std::vector<long>& ids, const CPathElement* first,
                         const CPathElement* last) const
{
    // last is excluded, so first == last appends nothing, and ids is appended to, never cleared.
    for (const CPathElement* e = first; e < last; ++e)
        ids.push_back(e->Account().Id());
}

// ---- CMSCPath ----------------------------------------------------------------------------------------

CMSCPath::CMSCPath(const CMSCPath& from, long account, short stage,
                   const std::vector<StageDef>& defs)
    : CMSCPath(from)
{
    UpdateAccount(account, stage, defs);
}

CMSCPath& CMSCPath::UpdateAccount(long account, short stage, const std::vector<StageDef>& defs)
{
    m_nLast = account;
    if (stage < 0 || static_cast<std::size_t>(stage) >= m_vecAccounts.size())
        return *this;
    long& entry = m_vecAccounts[stage];
    const bool replace =
        static_cast<std::size_t>(stage) < defs.size() && defs[stage].m_nFlag == 1;
    // An entry of 0 takes the account, an entry of 12 becomes the account only under flag 1, and a
    // negative entry is never overwritten.
    if (entry == 0 || (entry > 0 && replace))
        entry = account;
    return *this;
}

bool CMSCPath::operator==(const CMSCPath& other) const
{
    return m_nLast == other.m_nLast && m_vecAccounts == other.m_vecAccounts;
}

bool CMSCPath::operator<(const CMSCPath& other) const
{
    if (m_nLast != other.m_nLast)
        return m_nLast < other.m_nLast;
    // Consistent with operator==, so keys that are equal there are never less than each other, and
    // a shorter matching prefix sorts first.
    return std::lexicographical_compare(m_vecAccounts.begin(), m_vecAccounts.end(),
                                        other.m_vecAccounts.begin(), other.m_vecAccounts.end());
}

unsigned long CMSCPath::hash() const
{
    // It uses the same fields as operator==, so equal keys hash equally.
    return HashIdVector(m_vecAccounts, static_cast<unsigned long>(m_nLast));
}

// ---- ModulePathCountMap ------------------------------------------------------------------------------

void ModulePathCountMap::dump() const
{
    g_log.printf("              Total paths visited %1.0f\n", m_dTotalPaths);
    g_log.printf("              Maximum path length %ld\n", m_nMaxPathLength);
    // Modules and lengths print in ascending order because both maps are ordered.
    for (const auto& [module, lengths] : m_mapCounts) {
        g_log.printf("              Module: %ld\n", module);
        for (const auto& [length, count] : lengths)
            g_log.printf("                Pathsize[%lu] count = %lu\n", length, count);
    }
}

ModulePathCountMap& ModulePathCountMap::operator+=(const ModulePathCountMap& other)
{
    for (const auto& [module, lengths] : other.m_mapCounts) {
        auto& mine = m_mapCounts[module];
        // operator[] adds an empty inner map for a module new to this map, and new lengths start
        // counting from 0.
        for (const auto& [length, count] : lengths)
            mine[length] += count;
    }
    return *this;
}
