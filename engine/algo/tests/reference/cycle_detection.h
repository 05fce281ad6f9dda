// The calculation's passes as they ran over the model's ordered maps, kept unchanged beside the
// flow-graph passes so that the tests can compare the two bit for bit.
// Cycles of reciprocal cost flow: groups of accounts that pass cost to each other, directly or
// through further accounts, by assignments and internal cost elements. They are the strongly
// connected components of the graph whose nodes are account ids and whose edges are the
// assignments and internal cost elements (a flow from an account to itself included); external
// cost elements take no part.
//
// - CFindCycles searches the graph from one account at a time and reports each component of two
//   or more accounts, or of one account with a flow to itself, to a callback as soon as its root
//   closes (components an account reaches come before its own). It runs on an explicit stack, so
//   the length of a chain of accounts is not bounded by the call stack, and keeps the order and
//   numbering of a depth-first recursion.
// - CCycleDetectionAlgorithm rebuilds the model's cycle map in one pass, numbering the cycles
//   1, 2, 3, ... in the order they are reported (accounts examined in ascending id).
// - CycleExists finds the cycle of one account.
// - CCycleSetClerk keeps the cycle map right after a single flow was added or removed.
#ifndef ORVIK_ENGINE_ALGO_TESTS_REFERENCE_CYCLE_DETECTION_H
#define ORVIK_ENGINE_ALGO_TESTS_REFERENCE_CYCLE_DETECTION_H

#include "engine/algo/algorithm.h"
#include "engine/model/model.h"

#include <deque>
#include <map>
#include <vector>

namespace reference {

// One entry of the search's stack of open accounts.
struct VisitItem {
    long m_nAccount = -1;
    // A flow from an account to itself was met while this entry was on top.
    bool m_bSelfFlow = false;
};

// What a search reports components to. The search fills the component, then calls WhenFound().
class FOnCycleFound {
public:
    // Hands the component to WhenFound(CycleSet&).
    virtual void WhenFound() { WhenFound(m_oComponent); }
    virtual void WhenFound(CycleSet&) {}

    CycleSet m_oComponent;

protected:
    ~FOnCycleFound() = default;
};

// Thrown to end a search once it has found what it looked for.
class CTaskComplete {};

class CFindCycles {
public:
    // The visit number of an account whose component is closed.
    static constexpr unsigned int kClosed = 4294967295u;

    explicit CFindCycles(CModel& model) : m_model(model) {}
    CFindCycles(const CFindCycles&) = delete;
    CFindCycles& operator=(const CFindCycles&) = delete;

    // One search from the account, unless this finder has visited it already; true when it
    // reported at least one component. Every account the search visits is closed when it
    // returns; the visit numbers stay for later searches of the same finder.
    bool LookForCycles(long account, FOnCycleFound* callback);
    // The search's step from an account not yet visited: numbers it, follows its assignments,
    // then its internal cost elements (each in ascending destination id), closes the component
    // it is the root of, and returns its low number.
    unsigned int VisitAccount(long account);

private:
    // An open account of the walk and the position of its next flow.
    struct Frame {
        long account;
        unsigned int number;
        unsigned int low;
        bool ibocs;   // past the assignments
        AssignmentMap::const_iterator assignment;
        IBOCMap::const_iterator iboc;
    };

    // Numbers the account and opens its frame.
    void Open(long account);
    // Follows the frame's flows of one kind, lowering its low number by the destinations already
    // visited (a closed one, 4294967295 compared unsigned, never lowers it), up to the first
    // destination not visited yet, which it returns through next (true).
    template <class Map>
    bool VisitAllocations(const Map& flows, typename Map::const_iterator& position, Frame& frame,
                          long& next);
    // Closes the component the frame's account is the root of, if it is one, and reports it.
    void Close(const Frame& frame);

    CModel& m_model;
    std::map<long, unsigned int> m_mapVisitNumbers;
    unsigned int m_nCounter = 0;
    std::deque<VisitItem> m_stack;
    FOnCycleFound* m_pCallback = nullptr;
    bool m_bFound = false;
    std::vector<Frame> m_vecWalk;
};

// Stores each component as the model's next cycle (handles 1, 2, ... of the pass); a component
// of more than 2000 accounts is reported (message 3017) and stored all the same.
class FOnAddCycle : public FOnCycleFound {
public:
    static constexpr size_t kCycleLimit = 2000;

    explicit FOnAddCycle(CModel& model) : m_pModel(&model) {}
    void WhenFound() override;

private:
    CModel* m_pModel;
    long m_nCounter = 0;
};

// Copies the component that holds the account into the caller's set and ends the search.
class FAccountCycle : public FOnCycleFound {
public:
    FAccountCycle(long account, CycleSet* result) : m_nAccount(account), m_pResult(result) {}
    void WhenFound(CycleSet& component) override;

private:
    long m_nAccount;
    CycleSet* m_pResult;
};

// Whether the account lies in a cycle of the model's flows; the cycle goes to the caller's set
// (left untouched when there is none).
bool CycleExists(CModel& model, const long account, CycleSet& component);

class CCycleDetectionAlgorithm : public CAlgorithm {
public:
    // The calculation passes message number 3136.
    CCycleDetectionAlgorithm(CModel& model, CLoader& loader, CSaver& saver,
                             CEquationAdaptor& adaptor, const long messageId)
        : CAlgorithm(model, loader, saver, adaptor, messageId)
    {
    }

    void OnInitialize() override;
    // Empties the model's cycle map and its item-to-cycle index, and fills the map anew.
    void OnCalculate() override;
};

// Runs a search from every account it is applied to (map entries, ascending id).
class FExamineAccount {
public:
    FExamineAccount(CFindCycles& finder, FOnCycleFound& callback)
        : m_finder(finder), m_callback(callback)
    {
    }
    void operator()(const AccountMap::value_type& entry) const
    {
        m_finder.LookForCycles(entry.first, &m_callback);
    }

private:
    CFindCycles& m_finder;
    FOnCycleFound& m_callback;
};

class CCycleSetClerk;

// Splits off each component whose smallest account lies in the cycle being split.
class FOnDiminishedCycle : public FOnCycleFound {
public:
    FOnDiminishedCycle(long handle, CycleSet* cycle, CCycleSetClerk* clerk)
        : m_nHandle(handle), m_pCycle(cycle), m_pClerk(clerk)
    {
    }
    void WhenFound() override;

private:
    long m_nHandle;
    CycleSet* m_pCycle;
    CCycleSetClerk* m_pClerk;
};

// Keeps the model's cycle map right after one flow (source, destination) was added to the model
// or removed from it, without a new detection pass. Its new handles count on from the largest
// handle the map held when the clerk was made, so that they never meet the handles of a
// detection pass.
class CCycleSetClerk {
public:
    explicit CCycleSetClerk(CModel& model);

    // Each returns whether the cycle map changed.
    bool OnCreateAllocation(const CAllocKey& key);
    bool OnDeleteAllocation(const CAllocKey& key);
    // The part becomes a cycle of a new handle; its accounts leave cycle handle.
    void SplitSet(long handle, const CycleSet& part);
    // The accounts of cycle from join cycle into; handle from leaves the map.
    void MergeSets(long into, long from);

private:
    // The item-to-cycle index is built afresh on the next look-up.
    void Changed();

    long m_nCounter;
    CModel* m_pModel;
};

// Moves every element of the range that from holds out of from into out; returns out.
template <class Set, class It>
Set set_subtract(Set& from, It first, It last, Set out)
{
    for (; first != last; ++first) {
        const auto found = from.find(*first);
        if (found != from.end()) {
            out.insert(*found);
            from.erase(found);
        }
    }
    return out;
}

} // namespace reference

#endif // ORVIK_ENGINE_ALGO_TESTS_REFERENCE_CYCLE_DETECTION_H
