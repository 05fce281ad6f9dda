// CCostFlowAlgorithm: the cost pass of a calculation, run once per driver sequence right after
// the consumption pass has fixed every flow's driver quantity and every account's TDQ.
//
// External units are priced first: each unit's cost per unit times the calculated quantity of
// each of its external cost elements reaches the destination as cost received through cost
// elements. Then cost walks forward from the accounts that receive nothing from other accounts:
// a finished account passes its drivable cost on at its driver rate (drivable cost / TDQ), each
// outgoing assignment and internal cost element taking its calculated quantity times that rate,
// and a destination is finished once every flow that reaches it from outside its cycle has
// arrived. The members of a cycle are solved together by the reciprocal engine when the last of
// them is ready, then finished in ascending id.
//
// The walk runs on an explicit stack, in exactly the order of a depth-first recursion: finishing
// an account prices its outgoing flows in order, and each one may finish its destination and
// continue from there before the next flow is priced.
//
// Data-quality messages are posted on the final pass only; the costs are computed on every pass.
// The pass adds into measures 0 and 1 and the reciprocal blocks of the accounts, which the
// pipeline resets before every sequence but the first.
#ifndef ORVIK_ENGINE_ALGO_COST_FLOW_H
#define ORVIK_ENGINE_ALGO_COST_FLOW_H

#include "engine/algo/algorithm.h"
#include "engine/algo/cycle_gate.h"
#include "engine/algo/pending_flows.h"
#include "engine/algo/reciprocal_engine.h"
#include "engine/algo/walk_stack.h"
#include "engine/model/model.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

// The keys of the assignments and internal cost elements outside a cycle whose cost has not yet
// reached their destination; an assignment and a cost element with the same key give two
// entries.
using PendingCostFlows = std::multiset<CAllocKey, OrderByDest>;

// Adds the key of a flow (a map entry) to the pending flows unless the flow lies inside a cycle.
using FBuildDependants = FAddNonCyclicKey<PendingCostFlows>;

// An account id starts the walk when no pending key has it as destination.
class FIsAccountReady {
public:
    explicit FIsAccountReady(const PendingCostFlows& pending) : m_pending(pending) {}
    bool operator()(long id) const;

private:
    const PendingCostFlows& m_pending;
};

// Visits the account stored under an id (a missing id gets an empty account), unless the id
// belongs to a cycle whose gate no longer waits for it (the cycle was finished as a whole).
class FCalculateReadyCostFlowAccount {
public:
    FCalculateReadyCostFlowAccount(CModel& model, CVisitor& visitor, const CCycleGate& gate)
        : m_model(model), m_visitor(visitor), m_gate(gate)
    {
    }
    // `account`, when the caller has it at hand, is the account stored under the id.
    void operator()(long id, CAccount* account = nullptr) const;

private:
    CModel& m_model;
    CVisitor& m_visitor;
    const CCycleGate& m_gate;
};

// The keys common to a range of assignments and a range of internal cost elements (map
// entries in source order), in key order, written to out.
template <class It1, class It2, class Out>
Out set_intersection_key(It1 first1, It1 last1, It2 first2, It2 last2, Out out)
{
    while (first1 != last1 && first2 != last2) {
        if (first1->first < first2->first) {
            ++first1;
        } else if (first2->first < first1->first) {
            ++first2;
        } else {
            *out++ = first1->first;
            ++first1;
            ++first2;
        }
    }
    return out;
}

class CCostFlowAlgorithm : public CAlgorithm {
public:
    // The calculation passes message number 3134.
    CCostFlowAlgorithm(CModel& model, CLoader& loader, CSaver& saver, CEquationAdaptor& adaptor,
                       const long messageId);

    // ---- visits ----------------------------------------------------------------------------------
    // Finishes the account once no cost from outside its cycle is on its way (a cycle member:
    // once every member is ready, after the cycle is solved): the final-pass checks, its
    // allocated costs, then its outgoing flows in order. Called while the walk runs, the visit
    // takes its turn right after the current step.
    void VisitAccount(CAccount& account) override;
    // The unit's assigned and allocated cost, then its external cost elements.
    void VisitExternalUnit(CExternalUnit& unit) override;
    // Prices the flow; outside a cycle its cost reaches the destination, which is visited next.
    void VisitAssignment(CAssignment& flow) override;
    void VisitIBOC(CIBOC& flow) override;
    // Prices the flow at its unit's cost into the destination's measure 1.
    void VisitXBOC(CXBOC& flow) override;

    // ---- phases ----------------------------------------------------------------------------------
    void OnInitialize() override;
    void OnPreCalculate() override;
    void OnCalculate() override;
    void OnPostCalculate() override;

    // A pending key has the id as destination.
    bool NonCyclicDependanciesExist(long id) const;
    // Visits the accounts stored under the ids of the range, in its order (a missing id gets an
    // empty account).
    template <class It>
    void VisitEachId(It first, It last)
    {
        for (; first != last; ++first)
            AccountAt(*first).Accept(*this);
    }

    const std::set<long>& StartingAccounts() const { return m_setStartingAccounts; }
    const CPendingFlows& PendingFlows() const { return m_oPendingFlows; }

private:
    // One step of the walk: try to finish an account, price the next outgoing flow of a finished
    // account, or visit the next member of a solved cycle (the cycle's engine lives until the
    // last member's walk is done).
    struct WalkStep {
        enum Kind { eTryAccount, eOutgoing, eCycleMembers };
        explicit WalkStep(Kind k, CAccount* a = nullptr) : kind(k), account(a) {}

        Kind kind;
        CAccount* account;                                // eTryAccount, eOutgoing
        int known = CFlowGraph::kNoSlot;                  // eTryAccount: the account's slot
        bool ibocs = false;                               // eOutgoing: past the assignments
        int position = 0;                                 // eOutgoing: the next flow of the row
        int end = 0;                                      // eOutgoing: the end of the row
        const CycleSet* cycle = nullptr;                  // eCycleMembers
        CycleSet::const_iterator member;                  // eCycleMembers: the next member
        std::unique_ptr<CReciprocalEngine> engine;        // eCycleMembers
    };

    // Takes the step on top of the walk.
    void TakeStep();
    // Pushes the visits that the last step asked for, the first on top.
    void PushRequestedVisits();
    // Steps 1 to 6 of finishing an account; true when its outgoing flows are to be priced next.
    // `known` is the account's slot when the walk knows it (the destination of the flow just
    // priced), so that an account still waiting for flows is not read.
    bool TryFinishAccount(CAccount& account, int known = CFlowGraph::kNoSlot);
    // The slot of the destination of the flow just priced when the account is that destination
    // and its own id is its slot's; else kNoSlot.
    int PricedDestinationSlot(const CAccount& account) const;
    // Adds a priced flow's cost to the measure of its destination (at the slot, kNoSlot when not
    // at hand): held by slot while the account waits for flows, else in the account.
    void Receive(CAccount& target, int slot, ESOURCE_DIM measure, double cost);
    // The pass keeps arrivals for the slot (it took the graph and sized its table).
    bool Holds(int slot) const;
    // Hands what the slot holds to its account; later costs go to the account itself.
    void Release(int slot);
    void ReleaseAll();
    // The final-pass checks of a finished account.
    void CheckAccount(const CAccount& account, bool hasAssignments, bool hasIBOCs);
    // Prices the next outgoing flow of the step; false when none is left.
    bool PriceNextOutgoing(WalkStep& step);
    // The shared part of VisitAssignment and VisitIBOC.
    void VisitFlow(CAllocation& flow, bool assignment);
    // The account stored under the id; a missing id gets CAccount(-1, -1).
    CAccount& AccountAt(long id);
    // The graph of the model's flows (taken at the first need).
    CFlowGraph& Graph();
    // The cycle handle of the id; -1 for none.
    long CycleHandle(long id);
    // The flows of the kind that leave the account's id, as the pass's flow cost setting lets
    // them: the row range [first, last).
    void OutgoingRow(EFlowKind kind, long id, int& first, int& last);
    // Asks early for the account of the slot and the first of its outgoing assignments.
    void PrefetchRow(int slot) const;
    // The flow being priced, or its index found by key.
    int IndexOf(EFlowKind kind, const CAllocation& flow);
    // Works out the order in which the walk will price the flows between accounts (from the
    // starting accounts, the pending counts and the cycle gates as the pass starts).
    void ScheduleWalk();
    // Asks early for what the flows some places after the flow in the schedule will read.
    void PrefetchScheduled(const CAllocation* flow);

    CFlowGraph* m_pGraph = nullptr;
    std::set<long> m_setStartingAccounts;
    std::vector<int> m_vecStartingSlots;   // their slots, in the same order
    CPendingFlows m_oPendingFlows;
    CCycleGate m_oCycleGate;
    const CAllocation* m_pVisiting = nullptr;   // the flow the walk hands over, and its index
    int m_nVisiting = -1;
    int m_nPricedDestination = CFlowGraph::kNoSlot;   // the slot of the last priced flow's end

    // By slot: the assigned and cost-element measures of an account whose own id is its slot's
    // (`own`), held here from the start of the pass until the account is ready (`held`), so that
    // pricing a flow does not read its destination. The sums run in the order the account's
    // own measures would, from their values at the start. Beside them what pricing a flow asks
    // of its destination, so that one read serves: the slot's account as the pass started and
    // its count of pending flows (kept here by the pending set).
    struct alignas(32) Arrivals {
        double assigned = 0.0;
        double boc = 0.0;
        CAccount* account = nullptr;
        int pending = 0;
        bool own = false;
        bool held = false;
    };
    std::vector<Arrivals> m_vecArrivals;

    CWalkStack<WalkStep> m_oWalk;
    long m_nFinished = 0;
};

#endif // ORVIK_ENGINE_ALGO_COST_FLOW_H
