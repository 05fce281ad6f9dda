// The cycle finder: a strongly connected component search over the accounts' out-edges. Every
// component of two or more accounts, and every account with an edge to itself, is handed to the
// search's callback.
//
// The visit keeps its path on a stack of its own, so the depth of the account graph is bounded
// only by memory; accounts and edges are visited in the order of a recursive visit (out-edges
// from the front of each list).
#ifndef ORVIK_ENGINE_FACT_MODEL_FIND_CYCLES_H
#define ORVIK_ENGINE_FACT_MODEL_FIND_CYCLES_H

#include "engine/fact/model/cycle.h"

#include <unordered_map>
#include <vector>

namespace zeltMSCV2 {

class model;

class CFindCycles {
public:
    // What the search does with a component it found.
    class FOnCycleFound {
    public:
        FOnCycleFound() = default;
        FOnCycleFound(const FOnCycleFound&) = delete;
        FOnCycleFound& operator=(const FOnCycleFound&) = delete;
        // Called with found() holding the component; nothing here.
        virtual void WhenFound() {}
        acct_set& found() { return m_set; }

    protected:
        ~FOnCycleFound() = default;

    private:
        friend class CFindCycles;
        acct_set m_set;
    };

    // Registers every component found as a cycle of the model.
    class FOnAddCycle final : public FOnCycleFound {
    public:
        explicit FOnAddCycle(model& m) : m_model(m) {}
        void WhenFound() override;

    private:
        model& m_model;
    };

    // Ends the search with the component of one account.
    class FAccountCycle final : public FOnCycleFound {
    public:
        FAccountCycle(acct* a, acct_set& result) : m_pAcct(a), m_result(result) {}
        // Forwards the component to WhenFound(set&).
        void WhenFound() override;
        // When the account is in s: copies s into the result and ends the search.
        virtual void WhenFound(acct_set& s);

    private:
        acct* m_pAcct;
        acct_set& m_result;
    };

    // One account on the search's stack and whether an edge to itself was seen on top of it.
    struct VisitItem {
        acct* account;
        bool self_loop;
    };

    explicit CFindCycles(model& m) : m_model(m) {}
    CFindCycles(const CFindCycles&) = delete;
    CFindCycles& operator=(const CFindCycles&) = delete;

    // Searches from start unless an earlier search reached it (false then); true when the
    // search found a component.
    bool LookForCycles(acct* start, FOnCycleFound* callback);
    // The visit from a; returns a's low number.
    unsigned VisitAccount(acct* a);
    // The out-edge loop of a visit on its own: lowers low by a's destinations, visiting those
    // not searched yet.
    void VisitAllocations(acct* a, unsigned& low);
    // Whether the account lies in a cycle; its component goes into result.
    static bool CycleExists(model& m, acct* a, acct_set& result);

    model& get_model() const { return m_model; }

private:
    // a closes a component: pops it, marks its accounts closed and hands it to the callback.
    void Close(acct* a);
    unsigned Number(const acct* a) const;

    model& m_model;
    // The search number of every account reached; kClosed once its component is closed.
    std::unordered_map<const acct*, unsigned> m_mapNumber;
    unsigned m_nNumber = 0;
    std::vector<VisitItem> m_vecStack;
    FOnCycleFound* m_pCallback = nullptr;
    bool m_bFound = false;
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_MODEL_FIND_CYCLES_H
