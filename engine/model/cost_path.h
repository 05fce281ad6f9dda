// Cost paths: the small value types with which the engine follows cost from account to account.
//
// - CPathElement: one account on a path with the amounts that the step carries.
// - CPath: a stack of elements over a model, with the common dimension ancestors of the
//   elements' accounts and the rate along a sub-path.
// - CMSCPath: the key of one multi-stage contribution path: one account per stage plus the last
//   account reached.
// - ModulePathCountMap: path-length statistics per module, written to the engine log.
#ifndef ORVIK_ENGINE_MODEL_COST_PATH_H
#define ORVIK_ENGINE_MODEL_COST_PATH_H

#include "engine/foundation/model_types.h"
#include "engine/model/stage_def.h"

#include <cstdint>
#include <map>
#include <vector>

class CModel;
class CAccount;
class CDimMember;

class CPathElement {
public:
    // From the model: base cost = the account's three primary measures, cost in = its allocated
    // cost in; cost and received 0, item type 0.
    CPathElement(const CModel& model, const CAccount& account);
    // Cost and received 0, item type 0.
    CPathElement(const CAccount& account, const double& baseCost, const double& costIn);
    // Base cost and cost in from the account as in the first form.
    CPathElement(const CAccount& account, const double& cost, const double& received,
                 const CModel& model, EItemType type);
    CPathElement(const CAccount& account, const double& baseCost, const double& cost,
                 const double& costIn, const double& received, EItemType type);
    // Copies refer to the same account; an element never writes into its account.

    const CAccount& Account() const { return *m_pAccount; }
    double BaseCost() const { return m_dBaseCost; }
    double Cost() const { return m_dCost; }
    double CostIn() const { return m_dCostIn; }
    double Received() const { return m_dReceived; }   // null: none
    EItemType ItemType() const { return static_cast<EItemType>(m_nItemType); }
    // Cost + received, or cost alone when received is null.
    double PathCost() const;

private:
    const CAccount* m_pAccount;
    double m_dBaseCost;
    double m_dCost;
    double m_dCostIn;
    double m_dReceived;
    int16_t m_nItemType;
};

// The result of CPath::SubPathData.
struct CPathData {
    double m_dAmount = 0.0;
    double m_dReceived = 0.0;
};

// A stack of path elements over a model. The ancestor operations compare the dimension members
// of the elements' accounts (their ParentIdVector, one member per dimension of the model) by
// walking parent chains through the model's member map up to the member stored under id 0.
class CPath {
public:
    // An empty stack. The model's member under id 0 is the root at which every chain ends; the
    // constructor adds a default member there when the model has none.
    explicit CPath(CModel& model);
    // Assignment copies the stack, the work lists and the root.

    bool empty() const { return m_vecElements.empty(); }
    std::size_t size() const { return m_vecElements.size(); }
    CPathElement& top() { return m_vecElements.back(); }
    const CPathElement& top() const { return m_vecElements.back(); }
    void pop() { m_vecElements.pop_back(); }
    void push(const CPathElement& element) { m_vecElements.push_back(element); }
    // Empties the stack; the storage and the work lists stay.
    void clear() { m_vecElements.clear(); }
    // The element at a position, 0 the bottom.
    const CPathElement& operator[](std::size_t i) const { return m_vecElements[i]; }
    CDimMember* Root() const { return m_pRoot; }

    // Writes " <id>" per element's account, bottom to top, to the engine log (no line end).
    void DumpPathId() const;

    // out := the member, its parent, ..., up to and including the root. The climb also ends at
    // a member that is its own parent, at a parent the model does not hold and where the chain
    // would come back to a member already on it.
    void LoadAncestors(CDimMember& member, std::vector<CDimMember*>& out) const;
    // The deepest member that both chains share; the root when not even their root ends agree.
    CDimMember* CommonAncestor(CDimMember& a, CDimMember& b);
    // out := per dimension position both accounts have, the common ancestor of the two
    // accounts' members. A member id the model does not hold counts as the root.
    void CommonAncestors(std::vector<CDimMember*>& out, const CPathElement* first,
                         const CPathElement* second);
    // ids := the ids of CommonAncestors of the two bottom elements; empty when the path holds
    // fewer than two elements.
    void CommonAncestors(std::vector<long>& ids);
    // out := per dimension position of the first element's account, the common ancestor of the
    // first element's member with the member of each later element up to and including last,
    // keeping the one of the lowest level (the first found among equals). For a range of one
    // element, the element's own member.
    void CommonAncestorsMulti(std::vector<CDimMember*>& out, const CPathElement* first,
                              const CPathElement* last);
    // 1 when from and to are the same element; otherwise the product, over the elements after
    // from up to and including to, of the element's path cost over the base cost of the
    // element before it (a factor is 0 when that base cost is 0). 0 when from is after to.
    double SubPathRate(const CPathElement* from, const CPathElement* to) const;
    // amount = from's base cost x SubPathRate(from, to); received = to's received, 0 when null.
    CPathData SubPathData(const CPathElement* from, const CPathElement* to) const;
    // Appends the account ids of the elements from first up to but not including last.
    void MakeBasePath(std::vector<long>& ids, const CPathElement* first,
                      const CPathElement* last) const;

private:
    // The member the model holds under the id; the root when there is none.
    CDimMember* Member(long id) const;
    // The deepest member of two loaded chains that both share, compared from their root ends;
    // null when not even the root ends agree.
    static CDimMember* DeepestShared(const std::vector<CDimMember*>& a,
                                     const std::vector<CDimMember*>& b);

    CModel* m_pModel;
    std::vector<CPathElement> m_vecElements;
    std::vector<CDimMember*> m_vecAncestorsA;
    std::vector<CDimMember*> m_vecAncestorsB;
    CDimMember* m_pRoot;
};

// The key of one multi-stage contribution path: the account held at each stage (0 = none yet)
// and the last account added.
class CMSCPath {
public:
    CMSCPath() = default;
    explicit CMSCPath(unsigned long stages) : m_vecAccounts(stages, 0) {}
    // A copy of from, then UpdateAccount(account, stage, defs).
    CMSCPath(const CMSCPath& from, long account, short stage, const std::vector<StageDef>& defs);

    // The account becomes the last one. At a stage of the key (0 or more) it also takes the
    // stage's entry when that is 0, or when it holds an account and the stage's definition has
    // the replace flag 1; otherwise the first account on the stage stays. A negative stage, or
    // one beyond the key, changes only the last account.
    CMSCPath& UpdateAccount(long account, short stage, const std::vector<StageDef>& defs);

    const std::vector<long>& Accounts() const { return m_vecAccounts; }
    // The account at the stage; 0 for a stage beyond the key.
    long At(std::size_t stage) const
    {
        return stage < m_vecAccounts.size() ? m_vecAccounts[stage] : 0;
    }
    long Last() const { return m_nLast; }

    // Equal last accounts and equal entries.
    bool operator==(const CMSCPath& other) const;
    // By the last account, then the entries lexicographically.
    bool operator<(const CMSCPath& other) const;
    // The one-at-a-time hash over the entries, started from the last account.
    unsigned long hash() const;

private:
    std::vector<long> m_vecAccounts;
    long m_nLast = 0;
};

// Path-length statistics per module.
class ModulePathCountMap {
public:
    // Writes the total, the maximum and the counts per module and path length to the engine
    // log.
    void dump() const;
    // Adds the other map's counts per module and path length; the total and the maximum stay.
    ModulePathCountMap& operator+=(const ModulePathCountMap& other);

    std::map<long, std::map<unsigned long, unsigned long>> m_mapCounts;
    double m_dTotalPaths = 0.0;
    long m_nMaxPathLength = 0;
};

#endif // ORVIK_ENGINE_MODEL_COST_PATH_H
