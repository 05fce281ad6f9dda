// The calculation's passes as they ran over the model's ordered maps, kept unchanged beside the
// flow-graph passes so that the tests can compare the two bit for bit.
// CConsumptionAlgorithm: the driver-quantity pass of a calculation, run once per driver
// sequence. For every account and external unit it works out how much of the item's driver the
// flows that leave it consume: the basic and calculated total driver quantity (TDQ), the used
// and idle quantity and the share of the idle quantity that each outgoing flow receives; on the
// way it evaluates the driver quantity of every assignment and cost element (the Evaluate
// operations, driver_quantity.cpp).
//
// Demand travels backwards: an account is finished once every flow that leaves it outside its
// cycle has been evaluated, so the pass starts at the accounts that feed nothing outside their
// cycle and walks from each finished account to the sources of its incoming flows (assignments,
// then internal cost elements, each in ascending source id). The members of a cycle are finished
// together, in ascending id, once the last of them is ready; external units come last. The walk
// runs on an explicit stack, so its depth is not bounded by the call stack; it visits and
// finishes the accounts in exactly the order of a depth-first recursion, which decides the order
// of the floating-point sums.
//
// Data-quality messages depend on the final-pass flag: negative variable quantities of cost
// elements are reported on every pass, negative fixed ones, variable quantities inside cycles
// and collected formula errors only on the final pass.
#ifndef ORVIK_ENGINE_ALGO_TESTS_REFERENCE_CONSUMPTION_H
#define ORVIK_ENGINE_ALGO_TESTS_REFERENCE_CONSUMPTION_H

#include "engine/algo/algorithm.h"
#include "engine/algo/walk_stack.h"
#include "engine/model/model.h"

#include <map>
#include <set>
#include <vector>

class CSeqDrvrEngine;
class CItemValue;

namespace reference {

// The keys of the flows whose driver quantity a pass has not evaluated yet; an assignment and a
// cost element with the same key give two entries.
using PendingFlows = std::multiset<CAllocKey, OrderBySource>;

// The demand accumulated for an item from the evaluated flows that leave it; both null at first.
struct TDQValues {
    double m_dBasic = kNullMeasure;
    double m_dCalculated = kNullMeasure;
};

// Adds the key of a flow (a map entry) to the pending flows unless the flow lies inside a cycle.
using FBuildConsumptionDependants = FAddNonCyclicKey<PendingFlows>;

// An account id is ready when no pending key has it as source.
class FIsConsumptionAccountReady {
public:
    explicit FIsConsumptionAccountReady(const PendingFlows& pending) : m_pending(pending) {}
    bool operator()(long id) const;

private:
    const PendingFlows& m_pending;
};

// Visits the account stored under an id (a missing id gets an empty account).
class FCalculateConsumptionReadyAccount {
public:
    FCalculateConsumptionReadyAccount(CModel& model, CVisitor& visitor)
        : m_model(model), m_visitor(visitor)
    {
    }
    void operator()(long id) const;

private:
    CModel& m_model;
    CVisitor& m_visitor;
};

// Gives one outgoing flow of an account its assigned idle quantity by the driver's idle flow
// method (1: the flow's user idle quantity; 2: the idle quantity in proportion to the user idle
// quantities; 3: in proportion to the calculated driver quantities; 4: evenly), and sums what it
// gives. The total of methods 2 to 4 is set before it is applied.
class FAssignIdleQuantity {
public:
    FAssignIdleQuantity(CModel& model, CAccount& account, const CDriver& driver, EIdleQuantity method,
                        double idleQuantity);
    void operator()(CAllocation& flow);

    double m_dTotal = 0.0;
    double m_dAssignedSum = kNullMeasure;

private:
    double Share(CAllocation& flow) const;

    CModel& m_model;
    CAccount& m_account;
    const CDriver& m_driver;
    EIdleQuantity m_eMethod;
    double m_dIdleQuantity;
};

// Sums the calculated driver quantities (fixed + variable) of the flows it is applied to,
// leaving out null sums and encoded equation errors.
class FSumQtyCalc {
public:
    explicit FSumQtyCalc(const CModel& model) : m_model(model) {}
    void operator()(const CAllocation& flow);

    double m_dSum = 0.0;

private:
    const CModel& m_model;
};

// Sums the user idle quantities of the flows that have one.
class FSumIdleQtyUE {
public:
    explicit FSumIdleQtyUE(const CModel& model) : m_model(model) {}
    void operator()(const CAllocation& flow);

    double m_dSum = 0.0;

private:
    const CModel& m_model;
};

// Whether an account (a map entry) starts the cost flow: it receives no assignment and no
// internal cost element, or it is the first account met of a cycle (accounts taken in ascending
// id, so each cycle gives its lowest member). Reads the destination indexes.
class FAccountIsStartingSource {
public:
    explicit FAccountIsStartingSource(const CModel& model) : m_model(model) {}
    bool operator()(const AccountMap::value_type& entry);

private:
    const CModel& m_model;
    std::set<long> m_setSeenCycles;
};

class CConsumptionAlgorithm : public CAlgorithm {
public:
    // The calculation passes message number 3133.
    CConsumptionAlgorithm(CModel& model, CLoader& loader, CSaver& saver, CEquationAdaptor& adaptor,
                          const long messageId, const CSeqDrvrEngine& sequences);

    // ---- visits ----------------------------------------------------------------------------------
    // Finishes the account once every flow that leaves it is evaluated (a cycle member: once
    // every member is ready): its TDQs, idle spreading, then the walk to its sources. Called
    // while the walk runs, the visit takes its turn right after the current step.
    void VisitAccount(CAccount& account) override;
    // The unit's outgoing external cost elements, then its TDQs.
    void VisitExternalUnit(CExternalUnit& unit) override;
    // A flow outside a cycle whose destination is finished: evaluated, its demand added to its
    // source, which is visited next.
    void VisitAssignment(CAssignment& flow) override;
    void VisitIBOC(CIBOC& flow) override;
    void VisitXBOC(CXBOC& flow) override;
    // Evaluates the flows inside the cycle: per member in ascending id, its incoming assignments,
    // then its incoming internal cost elements.
    void VisitCycle(CycleSet& cycle) override;

    // ---- phases ----------------------------------------------------------------------------------
    void OnInitialize() override;
    void OnPreCalculate() override;
    void OnCalculate() override;
    void OnPostCalculate() override;
    // Hands the starting sources to the command's changes context.
    void OnCleanup() override;
    // The accounts, in ascending id, that receive no assignment and no internal cost element,
    // and the lowest member of each cycle (FAccountIsStartingSource).
    std::vector<long> StartingSources();

    // ---- flows inside a cycle --------------------------------------------------------------------
    virtual void VisitCycleIBOC(CIBOC& flow);
    virtual void VisitCycleAssignment(CAssignment& flow);

    // No pending key has the id as source.
    bool AccountIsReady(long id) const;
    // Adds a flow's basic and calculated driver quantities to the pending demand of its source;
    // an encoded equation error in the calculated quantity replaces the sum and stays.
    void AccumulateDemand(CAccount& source, const CAllocation& flow);
    void AccumulateDemand(CExternalUnit& source, const CAllocation& flow);

    // ---- driver quantities (driver_quantity.cpp) ------------------------------------------------
    // Each evaluation first compares the driver's sequence number with the current sequence: a
    // driver of a later sequence leaves the flow's quantities as they are.
    // An assignment, by the type of its source's driver.
    void EvaluateDriver(CAccount& source, CAssignment& flow);
    // The quantity-based evaluation: the user quantities the driver allows (the variable part
    // per unit of the destination's TDQ), then weighted when the driver says so. Every internal
    // cost element is evaluated so, whatever its driver.
    void EvaluateDriver(const CDriver& driver, CAccount& source, CAllocation& flow);
    // An external cost element, by the type of its unit's driver: calculated, or bill of cost.
    void EvaluateDriver(const CExternalUnit& unit, CXBOC& flow);

    void Evaluate_Normal(const CDriver& driver, CAccount& source, CAssignment& flow);
    void Evaluate_Weighted(const CDriver& driver, CAccount& source, CAssignment& flow);
    // Every flow counts one unit: user quantity (1, 0), basic 1, calculated fixed part 1.
    void Evaluate_EvenlyAssigned(const CDriver& driver, CAccount& source, CAssignment& flow);
    // The fixed user quantity is the flow's percentage.
    void Evaluate_Percentage(const CDriver& driver, CAccount& source, CAssignment& flow);
    // The destination's consumed quantity, as the variable part.
    void Evaluate_SalesVolume(const CDriver& driver, CAccount& source, CAssignment& flow);
    // The driver's formula for the flow; an error travels encoded in the fixed part.
    void Evaluate_Calculated(const CDriver& driver, CAccount& source, CAssignment& flow);
    // The quantity-based evaluation without a gate of its own, comparing sums.
    void Evaluate_BillOfCost(const CDriver& driver, const CExternalUnit& unit, CXBOC& flow);
    void Evaluate_Calculated(const CDriver& driver, const CExternalUnit& unit, CXBOC& flow);

private:
    // One step of the walk: try to finish an account, visit the next member of a finished cycle,
    // or evaluate the next incoming flow of a finished account.
    struct WalkStep {
        enum Kind { eTryAccount, eCycleMembers, eIncoming } kind;
        CAccount* account = nullptr;                 // eTryAccount, eIncoming
        const CycleSet* cycle = nullptr;             // eCycleMembers
        CycleSet::const_iterator member;             // eCycleMembers: the next member
        bool ibocs = false;                          // eIncoming: past the assignments
        AllocKeyByDest::const_iterator key;          // eIncoming: the next key
    };

    // Takes the step on top of the walk.
    void TakeStep();
    // Steps 1 to 5 of finishing an account; true when the account was finished (its incoming
    // flows are to be walked next).
    bool TryFinishAccount(CAccount& account);
    // Pushes the visits that the last step asked for, the first on top.
    void PushRequestedVisits();
    // The next flow of an eIncoming step (null when its flows are done).
    CAllocation* NextIncoming(WalkStep& step);
    void SpreadIdleQuantity(CAccount& account, double idleQuantity);
    // The sum over the account's outgoing assignments, then internal cost elements.
    template <class Sum>
    double SumOutgoing(const CAccount& account, Sum sum);
    // The flow is evaluated: no longer pending; its source is visited.
    void Consumed(CAccount& source, const CAllocation& flow);
    template <class Item>
    void TakeDemand(Item& item);
    void AddDemand(long id, const CAllocation& flow);
    // The account stored under the id; a missing id gets CAccount(-1, -1).
    CAccount& AccountAt(long id);
    void ReportNegativeQuantity(const CAllocation& flow);

    // ---- driver quantities ---------------------------------------------------------------------
    bool SequenceReached(const CDriver& driver) const;
    void EvaluateQuantities(const CDriver& driver, CAllocation& flow, bool compareSums);
    // The destination's TDQ or consumed quantity; 0 for a destination the model lacks.
    double DestinationTDQ(const CAllocation& flow) const;
    double DestinationConsumedQuantity(const CAllocation& flow) const;
    void ApplyCalculated(const CDriver& driver, long sourceId, CAllocation& flow,
                         EItemType flowType, EItemType errorItemType, const CItemValue& value);

    std::set<long> m_setReadyAccounts;
    PendingFlows m_setPendingFlows;
    std::map<long, CycleSet> m_mapCycleCopy;
    const CSeqDrvrEngine& m_oSequences;
    std::map<long, TDQValues> m_mapPendingDemand;

    CWalkStack<WalkStep> m_oWalk;
    long m_nFinished = 0;
};

} // namespace reference

#endif // ORVIK_ENGINE_ALGO_TESTS_REFERENCE_CONSUMPTION_H
