// Multi-stage contribution: the cost carried along each distinct path of a two-stage scheme
// ("Src", "Dst") of a calculated model, written as rows of item type 63 into the fact table of
// the request's cube.
//
// - CContributionMultiStageAlgorithm follows cost forward: from every start (an external unit,
//   or an account with entered cost or without incoming flows) down the flows to where it ends.
//   A path key holds one account per stage and the item where the path currently ends; paths
//   that meet with equal keys wait once in the queue and are expanded with their sum. The
//   module scheme (a "MODULE" cube) decides the stages.
// - CRCIAlgorithm traces cost backward from the accounts of the cube's account filter to its
//   origins and books, at each origin, the share of its cost that ends in the chosen account.
//   Rows booked at external units replace the source stage with the unit; the key's end item
//   keeps rows apart that the table shows alike.
//
// Both cross cycles stored by the last calculation with the reciprocal engine's contribution
// factors (solved once per cycle and run; the cycle's members that only take part in the cycle
// are reported then, message 3018), hand their pending rows to the bulk saver after every start
// and inside a visit at 500,000 rows (after a cancel check), and end with the account-level rows
// of the last stage. A model whose flows form a cycle that the stored cycles lack fails before
// the table is touched (CZELTProcException 3016 naming the cycle's lowest account).
#ifndef ORVIK_ENGINE_ALGO_CONTRIBUTION_MULTI_STAGE_H
#define ORVIK_ENGINE_ALGO_CONTRIBUTION_MULTI_STAGE_H

#include "engine/algo/algorithm.h"
#include "engine/algo/contribution_queue.h"
#include "engine/algo/reciprocal_engine.h"
#include "engine/model/cost_path.h"
#include "engine/model/stage_scheme.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>

class CBulkIns;

// Reports a cycle member (message 3018) when all its incoming assignments and internal cost
// elements lie inside a cycle and none of its outgoing ones lies outside.
class FLogOnlyNonCyclicAlloc {
public:
    explicit FLogOnlyNonCyclicAlloc(CModel& model) : m_model(model) {}
    void operator()(long accountId) const;

private:
    CModel& m_model;
};

// True for a flow (a map entry) that lies in no cycle.
class FHasNonCyclicAlloc {
public:
    explicit FHasNonCyclicAlloc(const CModel& model) : m_model(model) {}
    template <class Entry>
    bool operator()(const Entry& entry) const
    {
        return m_model.FindCycle(entry.first) == nullptr;
    }

private:
    const CModel& m_model;
};

template <class It, class Pred>
bool exists_if(It first, It last, Pred pred)
{
    return std::find_if(first, last, pred) != last;
}

// Applies f to every member of the cycle in ascending id.
template <class F>
void for_all(const CycleSet& cycle, F f)
{
    for (long id : cycle)
        f(id);
}

class CContributionMultiStageAlgorithm : public CAlgorithm {
public:
    // Pending rows that end an account visit with a cancel check and a flush.
    static constexpr std::size_t kFlushRows = 500000;

    // Creates the insert of item type 63.
    CContributionMultiStageAlgorithm(CModel& model, CLoader& loader, CSaver& saver,
                                     CEquationAdaptor& adaptor, long messageId);
    // Closes and ends the insert.
    ~CContributionMultiStageAlgorithm() override;

    void VisitAccount(CAccount& account) override;
    void VisitExternalUnit(CExternalUnit& unit) override;
    void VisitAssignment(CAssignment& flow) override;
    void VisitIBOC(CIBOC& flow) override;
    void VisitXBOC(CXBOC& flow) override;
    void OnInitialize() override;
    void OnLoadData() override;
    // Prepares the fact table, opens the insert on it and counts the starts.
    void OnPreCalculate() override;
    void OnCalculate() override;
    // The account-level rows of the last stage, then the commit.
    void OnSaveData() override;
    // Expansion at an account that lies in a cycle.
    virtual void VisitCyclicAccount(CAccount& account);
    // The stage definitions "Src" and "Dst" and the scheme of the cube's stage filter.
    virtual void LoadStages();

    double RowsOutput() const { return m_dRowsOutput; }
    double PathsTaken() const { return m_dPathsTaken; }
    // Drops the scheme and empties the queue, the pending rows and the cycle factors.
    void Clear();
    // An account with entered cost or without incoming flows; every external unit.
    bool isStart(const CAccount& account) const;
    bool isStart(const CExternalUnit&) const { return true; }
    double StartCost(const CAccount& account) const;
    double StartCost(const CExternalUnit& unit) const;
    double Cost(const CAccount& account) const;
    double Cost(const CExternalUnit& unit) const;
    // Expands every start of the map, in ascending id.
    template <class Map>
    void CalcStart(Map& items);
    // Carries the current path across one flow to its destination.
    void VisitAllocation(const CAllocKey& key, const double& cost);
    // Books the current value's part of the account's unassigned cost on the current path.
    void WriteStoppedCost(CAccount& account);

protected:
    // One start: the path of the item alone in the queue with the value, the queue drained, the
    // rows flushed.
    void RunStart(long id, short stage, double value);
    // Visits the queue's paths until it is empty.
    void DrainPaths();
    // The cancel check and the flush once the pending rows reach the threshold.
    void FlushIfFull();
    // Hands the pending rows to the saver (with the progress line) and empties them.
    void Flush();
    // pending[current path] += value and the key's accounts recorded as used.
    void Book(double value);
    // The cycle factors of the handle, solved (and the cycle-only members reported) on first use.
    std::map<AccountPair, double>& CycleFactors(long handle);
    // The current path with the item put on its stage.
    CMSCPath PathTo(const CMSCPath& from, long id, short stage) const;
    // Sets the current path's end item to 0.
    void EndPathHere();

    std::size_t m_nFlushRows = kFlushRows;
    std::unique_ptr<CStageBase> m_pStages;
    xqueue2<CMSCPath, double> m_oQueue;
    std::map<CMSCPath, double> m_mapPending;
    CMSCPath m_oCurrentPath;
    double m_dCurrentValue = 0.0;
    std::map<long, std::map<AccountPair, double>> m_mapCycleFactors;
    double m_dRowsOutput = 0.0;
    unsigned long m_nStartsProcessed = 0;
    double m_dLastPercent = -1.0;
    CBulkIns* m_pInserter;
    double m_dPathsTaken = 0.0;
};

// The backward variant for cubes whose stage filter lists accounts.
class CRCIAlgorithm : public CContributionMultiStageAlgorithm {
public:
    CRCIAlgorithm(CModel& model, CLoader& loader, CSaver& saver, CEquationAdaptor& adaptor,
                  long messageId);
    ~CRCIAlgorithm() override;

    void VisitAccount(CAccount& account) override;
    void VisitExternalUnit(CExternalUnit& unit) override;
    void VisitAssignment(CAssignment& flow) override;
    void VisitIBOC(CIBOC& flow) override;
    void VisitXBOC(CXBOC& flow) override;
    void OnCalculate() override;
    void VisitCyclicAccount(CAccount& account) override;

    // An account with entered cost, or with total cost and no incoming flow; every unit.
    bool isStart(const CAccount& account) const;
    bool isStart(const CExternalUnit&) const { return true; }
    // The item is in the scheme's filter.
    bool isEnd(const CAccount& account) const;
    bool isEnd(const CExternalUnit& unit) const;
    // An account in no cycle: its total cost; in a cycle: its primary cost, or else what leaves
    // the cycle through it. A unit: its total cost.
    double StartCost(const CAccount& account) const;
    double StartCost(const CExternalUnit& unit) const;
    // Starts the backward walk at every end of the map, in ascending id.
    template <class Map>
    void CalcStart(Map& items);
    // Carries the current path back across one flow to its source account.
    void VisitAllocation(const CAllocKey& key, const double& cost);

private:
    // Visits the flows that end at the account; false without any.
    bool VisitIncoming(CAccount& account);

    // By cycle handle, the contribution factors ordered by sink, then source.
    struct OrderBySecond {
        bool operator()(const AccountPair& a, const AccountPair& b) const
        {
            return a.Sink() != b.Sink() ? a.Sink() < b.Sink() : a.Source() < b.Source();
        }
    };
    std::map<long, std::map<AccountPair, double, OrderBySecond>> m_mapFactorsBySink;
};

#endif // ORVIK_ENGINE_ALGO_CONTRIBUTION_MULTI_STAGE_H
