// Single-stage contribution: for one period and scenario of a calculated model, the share of
// every start's cost that ends at every end item, written as rows of item type 62 (ContribRes).
//
// Starts are the external units and the accounts with entered cost; an end is an account that
// passes nothing on, or the part of an account's cost that stays unassigned. From each start the
// walk carries a factor (the start's share) down the calculated flows through a multi-level work
// queue, so that an item reached by several paths waits once and is visited with their sum.
// Cycles stored by the last calculation are crossed as a whole with the reciprocal engine's
// contribution factors, solved once per cycle and run.
//
// Results wait in memory until they are handed to the bulk saver: inside an account visit when
// a million are pending, after a start when half a million are, and once at the end. The old rows
// of the period are deleted before the walk; a model whose flows form a cycle that the stored
// cycles lack fails before that (CZELTProcException 3016 naming the cycle's lowest account).
#ifndef ORVIK_ENGINE_ALGO_CONTRIBUTION_H
#define ORVIK_ENGINE_ALGO_CONTRIBUTION_H

#include "engine/algo/algorithm.h"
#include "engine/algo/contribution_queue.h"
#include "engine/algo/reciprocal_engine.h"

#include <cstddef>
#include <map>

class CBulkIns;

namespace contribution {

// Costs of at most this magnitude count as none.
inline constexpr double kCostTolerance = 1e-8;

// part / total, or 0 when the total is 0.
inline double Share(double part, double total)
{
    return total == 0.0 ? 0.0 : part / total;
}

// Accepts the visitor on the account's outgoing assignments, then its outgoing internal cost
// elements, each in ascending destination id; false when it has none.
bool VisitOutgoing(CModel& model, const CAccount& account, CVisitor& visitor);

// Under the one-line scope "Count elements": the loader's estimates of the external units and
// accounts, and of the flows of the three kinds together.
struct Estimates {
    unsigned long units = 0;
    unsigned long accounts = 0;
    unsigned long flows = 0;
};
Estimates CountElements(const CLoader& loader);

} // namespace contribution

// Fails with CZELTProcException 3016, naming the lowest account of the first such cycle, when the
// model's assignments and internal cost elements form a cycle whose accounts do not all lie in one
// of the model's stored cycles (the walks would go round it for ever).
void RequireStoredCycles(CModel& model);

class CContributionAlgorithm : public CAlgorithm {
public:
    // Pending results that end an account visit, and a start, with a flush.
    static constexpr std::size_t kVisitFlush = 1000000;
    static constexpr std::size_t kStartFlush = 500000;

    // Creates the insert of item type 62.
    CContributionAlgorithm(CModel& model, CLoader& loader, CSaver& saver,
                           CEquationAdaptor& adaptor, const long messageId);
    // Closes and ends the insert.
    ~CContributionAlgorithm() override;

    void OnInitialize() override;
    void OnLoadData() override;
    // Deletes the period's rows, opens the insert and the queue.
    void OnPreCalculate() override;
    void OnCalculate() override;
    // Commits the insert.
    void OnSaveData() override;

    void VisitAccount(CAccount& account) override;
    void VisitAccountInCycle(CAccount& account) override;
    void VisitExternalUnit(CExternalUnit& unit) override;
    void VisitAssignment(CAssignment& flow) override;
    void VisitIBOC(CIBOC& flow) override;
    void VisitXBOC(CXBOC& flow) override;

    // An account with entered cost; every external unit.
    bool isStart(const CAccount& account) const;
    bool isStart(const CExternalUnit&) const { return true; }
    // Books the current factor's part of the account's unassigned cost at the account.
    void WriteStoppedCost(CAccount& account);
    // The number of results handed to the saver.
    double RowsOutput() const { return m_dRowsOutput; }

protected:
    // Hands the pending results to the saver and empties them.
    void Flush();
    // Visits the queue's entries until it is empty; with units an id that is no account is
    // looked up among the external units.
    void Drain(bool units);
    // queue[destination] += current factor x the flow's share of the source's total.
    void Carry(const CAllocation& flow, double sourceTotal);
    void Book(long end, double value);

    std::size_t m_nVisitFlush = kVisitFlush;
    std::size_t m_nStartFlush = kStartFlush;
    multi_lru<long, double> m_oQueue;
    long m_nCurrentItem = -1;
    double m_dCurrentFactor = 0.0;
    long m_nCurrentStart = -1;
    std::map<long, std::map<AccountPair, double>> m_mapCycleFactors;
    CBulkIns* m_pInserter;
    std::map<res_contrib_key, double> m_mapPending;
    double m_dRowsOutput = 0.0;
};

#endif // ORVIK_ENGINE_ALGO_CONTRIBUTION_H
