// CRollupAlgorithm: adds the saved values of the accounts, external units and balance
// adjustments into the centers of the module hierarchy, and each center into its parent once all
// its children have rolled in, bottom-up; then saves the centers.
//
// A balance adjustment rolls into the nearest center above both its accounts, before any center
// rolls on; one whose accounts share no center rolls nowhere. Center 0, under which the loader
// gathers the top-level items, receives nothing and is not saved.
#ifndef ORVIK_ENGINE_ALGO_ROLLUP_H
#define ORVIK_ENGINE_ALGO_ROLLUP_H

#include "engine/algo/algorithm.h"

#include <set>

class CRollupAlgorithm : public CAlgorithm {
public:
    // The command passes message number 3144.
    CRollupAlgorithm(CModel& model, CLoader& loader, CSaver& saver, CEquationAdaptor& adaptor,
                     const long messageId);

    // Roll the item into its parent center, then visit that center.
    void VisitAccount(CAccount& account) override;
    void VisitExternalUnit(CExternalUnit& unit) override;
    // A ready center that has not rolled on yet rolls into its parent (once).
    void VisitCenter(CCenter& center) override;
    void VisitBalanceAdjustment(CBalanceAdjustment& adjustment, const BalAdjKey& key) override;

    void OnInitialize() override;
    void OnLoadData() override;
    void OnCalculate() override;
    void OnSaveData() override;

    // The nearest center that is an ancestor of both accounts; 0 when they share none.
    long CommonHierarchyAncestor(long first, long second) const;

    // The centers that have rolled into their parent (or found they have none).
    const std::set<long>& Rolled() const { return m_setRolled; }

private:
    // Adds a child that has rolled in to the center and visits the center; nothing for parent 0
    // or a parent the model does not hold.
    template <class Roll>
    void RollInto(long parent, Roll roll);
    // The parent of a center (0 for one the model does not hold).
    long ParentOfCenter(long center) const;

    std::set<long> m_setRolled;
};

#endif // ORVIK_ENGINE_ALGO_ROLLUP_H
