// CAlgorithm: the base of every first-generation algorithm: a visitor over one loaded CModel
// with a fixed life cycle of seven phases (initialise, load data, pre-calculate, calculate,
// post-calculate, save data, clean up). Execute gives each phase a cancel check, a named
// benchmark scope and a progress report, then runs the phase's hook; an algorithm overrides the
// hooks and visit operations it needs.
//
// Progress reports count process-wide (m_nAlgoNo, never reset while the engine is loaded): a
// calculation shows 1.82 percent per report, every other command 15 percent, both capped at 100.
// The text names the algorithm and the step by their message numbers; an algorithm of message
// number 0 reports nothing.
//
// The algorithm holds references to the model, the loader, the saver and the equation adaptor;
// all four outlive it. Beside the class, the loops the algorithms run over the model's maps.
#ifndef ORVIK_ENGINE_ALGO_ALGORITHM_H
#define ORVIK_ENGINE_ALGO_ALGORITHM_H

#include "engine/model/model.h"
#include "engine/model/visitor.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class CLoader;
class CSaver;
class CEquationAdaptor;

// The three cumulative step targets of an algorithm.
enum EAlgorithmPhase : int32_t {
    eAlgoPhaseLoaded = 0,       // reached after loading
    eAlgoPhaseCalculated = 1,   // reached after calculating
    eAlgoPhaseSaved = 2,        // reached after saving
};

class CAlgorithm : public CVisitor {
public:
    // Host message numbers of the phases and of the end of a run.
    static constexpr long kMsgInitialize = 3247;
    static constexpr long kMsgLoadData = 3137;
    static constexpr long kMsgPreCalculate = 3141;
    static constexpr long kMsgCalculate = 3131;
    static constexpr long kMsgPostCalculate = 3140;
    static constexpr long kMsgSaveData = 3145;
    static constexpr long kMsgCleanup = 3132;
    static constexpr long kMsgDone = 3246;
    // The code of the exception that a pending cancel request raises.
    static constexpr long kOperationCancelled = 3254;

    // Step targets 0, final pass true.
    CAlgorithm(CModel& model, CLoader& loader, CSaver& saver, CEquationAdaptor& adaptor,
               const long messageId);
    CAlgorithm(const CAlgorithm&) = delete;
    CAlgorithm& operator=(const CAlgorithm&) = delete;
    ~CAlgorithm() override = default;

    // Runs the seven phases in order, then reports the end of the run. An exception ends the run
    // at once (the open scope still writes its timing line); no later phase runs.
    void Execute();
    // One progress report for the step's message number.
    void ReportProgress(const long stepMessageId);

    // False for every driver sequence of a calculation but the last.
    bool FinalPass() const { return m_bFinalPass; }
    void SetFinalPass(bool finalPass) { m_bFinalPass = finalPass; }

    // ---- the phase hooks, in slot order; each does nothing here -----------------------------------
    virtual void OnInitialize() {}
    virtual void OnLoadData() {}
    virtual void OnPreCalculate() {}
    virtual void OnCalculate() {}
    virtual void OnPostCalculate() {}
    virtual void OnSaveData() {}
    virtual void OnCleanup() {}
    // Asks the model's operation-cancel table for a pending request of the running operation;
    // when there is one, marks it done and throws CZELTProcException(3254, "Operation Cancelled").
    virtual void CheckForOperationCancel();

    // The number of progress reports since the engine was loaded.
    static int64_t m_nAlgoNo;

protected:
    // The phases of Execute, in order.
    enum EPhase : int { eInitialize, eLoadData, ePreCalculate, eCalculate, ePostCalculate,
                        eSaveData, eCleanup, ePhaseCount };
    // One phase as Execute runs it: the cancel check, the phase's scope, its progress report and
    // its hook (after the save hook, still inside the scope, the memory mark of the diagnostic
    // context). An algorithm with a phase grouping of its own runs its phases through this.
    void RunPhase(EPhase phase);
    // The phase's hook alone.
    void RunHook(EPhase phase);

    CModel& m_model;
    CLoader& m_loader;
    CSaver& m_saver;
    CEquationAdaptor& m_adaptor;
    CMultiValue<unsigned long, 3, EAlgorithmPhase> m_oStepTargets;
    long m_nMessageId;
    bool m_bFinalPass = true;
};

// A property list for the loader or the saver from database property ids.
std::vector<EProperty> PropertyIds(std::initializer_list<EProperty> ids);

// ---- loops over the model's maps -------------------------------------------------------------------

// Accept(visitor) on every item of a range of a map keyed by id or flow key.
template <class It, class Visitor>
void VisitEachMap(It first, It last, Visitor& visitor)
{
    for (; first != last; ++first)
        first->second.Accept(visitor);
}

// Accept(visitor, key) on every balance adjustment of a range of the adjustment map.
template <class It, class Visitor>
void VisitEachKeyVal(It first, It last, Visitor& visitor)
{
    for (; first != last; ++first)
        first->second.Accept(visitor, first->first);
}

// Accept(visitor) on the flow of every key of a range of a destination index, found in the
// flow map of the index; a key without its flow is skipped.
template <class It, class Map, class Visitor>
void VisitEachSetMap(It first, It last, Map& map, Visitor& visitor)
{
    for (; first != last; ++first) {
        const auto flow = map.find(*first);
        if (flow != map.end())
            flow->second.Accept(visitor);
    }
}

// The item stored under the key; a missing key first gets the item that make() returns.
template <class Map, class Make>
typename Map::mapped_type& FindOrInsert(Map& map, const typename Map::key_type& key, Make make)
{
    auto it = map.find(key);
    if (it == map.end())
        it = map.emplace(key, make()).first;
    return it->second;
}

// Adds the key of a flow (a map entry) to a set of pending keys unless the flow lies inside a
// cycle; the walks of the consumption and cost passes wait for the pending flows.
template <class Pending>
class FAddNonCyclicKey {
public:
    FAddNonCyclicKey(const CModel& model, Pending& pending) : m_model(model), m_pending(pending) {}
    template <class Entry>
    void operator()(const Entry& entry) const
    {
        if (m_model.FindCycle(entry.first) == nullptr)
            m_pending.insert(entry.first);
    }

private:
    const CModel& m_model;
    Pending& m_pending;
};

// The member id of an account or external unit at a position of its member vector; 0 (no
// member) where the vector does not reach.
template <class Item>
long MemberAt(const Item& item, long position)
{
    const std::vector<long>& members = item.ParentIdVector();
    return position >= 0 && static_cast<size_t>(position) < members.size()
               ? members[static_cast<size_t>(position)]
               : 0;
}

#endif // ORVIK_ENGINE_ALGO_ALGORITHM_H
