// CBalanceAdjustsAlgorithm: one balance adjustment per assignment or internal cost element
// between two accounts of the same module, holding the negated cost of that flow. It reloads the
// accounts, flows and cycles that the calculation saved, creates the missing adjustments (id 0,
// to be numbered by the saver) and updates the existing ones; the saver inserts the new ones,
// updates the others and deletes those whose flow is gone.
#ifndef ORVIK_ENGINE_ALGO_BALANCE_ADJUSTS_H
#define ORVIK_ENGINE_ALGO_BALANCE_ADJUSTS_H

#include "engine/algo/algorithm.h"

class CBalanceAdjustsAlgorithm : public CAlgorithm {
public:
    // The command passes message number 3129.
    CBalanceAdjustsAlgorithm(CModel& model, CLoader& loader, CSaver& saver,
                             CEquationAdaptor& adaptor, const long messageId);

    void VisitAssignment(CAssignment& flow) override;
    void VisitIBOC(CIBOC& flow) override;
    // Adjusts the flow's pair of accounts when both are accounts of the model in one module:
    // cost, item type, cyclic flag and (unless null) allocated cost, each negated where it is a
    // cost. An internal cost element, visited after every assignment, decides over an assignment
    // between the same accounts.
    void VisitAllocation(CAllocation& flow, const EItemType type);

    void OnInitialize() override;
    void OnLoadData() override;
    void OnPreCalculate() override;
    void OnCalculate() override;
    void OnPostCalculate() override;
    void OnSaveData() override;

    long Estimate() const { return m_nEstimate; }

private:
    long m_nEstimate = 0;
};

#endif // ORVIK_ENGINE_ALGO_BALANCE_ADJUSTS_H
