// The calculation's passes as they ran over the model's ordered maps, kept unchanged beside the
// flow-graph passes so that the tests can compare the two bit for bit.
// CCalculateAlgorithm: the calculation of a whole model. It loads everything a calculation needs,
// applies attributes to dimensions, generates the sales-volume assignments and then runs one
// pass per driver sequence (rule-based flows, quantity overrides, cycle detection when the flows
// changed, consumption, cost flow), and writes the results back in bulk. The sub-algorithms work
// on the loaded model over a loader that reads nothing and a saver that saves nothing; only the
// calculation's own save phase writes.
//
// The final-pass flag is true only in the last sequence of the run: the passes report their
// data-quality findings then, and compute the same numbers on every pass. A cancel request or any
// failure inside a pass ends the run before anything is saved.
#ifndef ORVIK_ENGINE_ALGO_TESTS_REFERENCE_CALCULATE_H
#define ORVIK_ENGINE_ALGO_TESTS_REFERENCE_CALCULATE_H

#include "engine/algo/algorithm.h"
#include "engine/formula/seq_driver_engine.h"

namespace reference {

class CCalculateAlgorithm : public CAlgorithm {
public:
    // The command passes message number 3131.
    CCalculateAlgorithm(CModel& model, CLoader& loader, CSaver& saver, CEquationAdaptor& adaptor,
                        const long messageId);

    // The phases grouped under the scopes "Setup" (initialise, load, pre-calculate) and
    // "Wrapup" (post-calculate, save, clean up); the calculate phase between them has no cancel
    // check or scope of its own.
    void Execute();

    void OnInitialize() override;
    void OnLoadData() override;
    void OnPreCalculate() override;
    // The pipeline.
    void OnCalculate() override;
    void OnPostCalculate() override;
    void OnSaveData() override;

    // The flows whose quantities the sequence engine overrode, by kind and part.
    void SaveDQOverrides();
    // The overrides, then the calculated values of the three kinds of flow and their generated
    // flows.
    void SaveCostFlowData();

    const CSeqDrvrEngine& SequenceEngine() const { return m_oSeqEngine; }

private:
    bool DriverRules() const;
    // The pipeline's refusal of a model that uses the id -1 beside an id that the passes would
    // give an account of the id -1, worked out from the maps.
    void RefuseReservedIdInUse();

    CSeqDrvrEngine m_oSeqEngine;
};

} // namespace reference

#endif // ORVIK_ENGINE_ALGO_TESTS_REFERENCE_CALCULATE_H
