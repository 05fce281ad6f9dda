// Model metrics: a statistics report of a loaded model's structure, written to the engine log.
// CAlgoModelMetrics loads the model of the record's (period, scenario) and runs
// CEvalPhysicalStages, which writes: accounts per module with their starts and ends, the flow
// counts and the module-to-module flow matrix, counts of other items, the cost paths counted by
// a dependency-ordered walk (dependant_visit over a CPhysStageSummary) with the fan-in and
// fan-out ratios, a table of the cycles and the sizes of the main in-memory types. Nothing is
// saved. No entry point runs the report; the command is complete and runs like the others.
#ifndef ORVIK_ENGINE_ALGO_MODEL_METRICS_H
#define ORVIK_ENGINE_ALGO_MODEL_METRICS_H

#include "engine/algo/algorithm.h"
#include "engine/algo/operation_command.h"

#include <map>

class CPhysStageSummary;

class CAlgoModelMetrics : public COperationCommand {
public:
    static constexpr long kMsgModelMetrics = 3138;

    // The report of the record's (period, scenario); 0. A failure is posted as a fatal message
    // and passed on.
    long Execute(CXML& command, COperationSummary* summary) override;
};

// A (source module, destination module) pair of the flow matrix.
struct FromToModule {
    int m_nFrom;
    int m_nTo;
    auto operator<=>(const FromToModule&) const = default;
};

using ModuleFlowCounts = std::map<FromToModule, unsigned long>;

// For every flow of the map: counts[{module of its source item, module of its destination
// account}] += 1. A flow whose source or destination the maps do not hold is not counted.
template <class Flows, class Sources>
void CountAllocModules(const Flows& flows, const Sources& sources, const AccountMap& destinations,
                       ModuleFlowCounts& counts)
{
    for (const auto& [key, flow] : flows) {
        const auto source = sources.find(key.m_nSrcId);
        const auto destination = destinations.find(key.m_nDestId);
        if (source == sources.end() || destination == destinations.end())
            continue;
        ++counts[FromToModule{static_cast<int>(source->second.ModuleId()),
                              static_cast<int>(destination->second.ModuleId())}];
    }
}

class CEvalPhysicalStages : public CAlgorithm {
public:
    // Module names by EModule 0 to 4.
    static const char* const s_szModule[5];

    CEvalPhysicalStages(CModel& model, CLoader& loader, CSaver& saver, CEquationAdaptor& adaptor,
                        long messageId);

    void OnLoadData() override;
    // Builds the destination indexes of the flows.
    void OnPreCalculate() override;
    // Writes the report.
    void OnCalculate() override;

    // ---- the report's sections -------------------------------------------------------------------
    // Also sums the start and terminal totals that the other statistics divide by.
    void WriteAccountSummary();
    void WriteAssignmentSummary();
    void WriteOtherItemSummary();
    void WriteOtherStats(const CPhysStageSummary& summary);
    void WriteCycleSummary();
    void WriteObjectSizes();

    unsigned long TerminalTotal() const { return m_nTerminalTotal; }
    unsigned long StartTotal() const { return m_nStartTotal; }

private:
    // Items without outgoing allocation, and without incoming allocation.
    unsigned long m_nTerminalTotal = 0;
    unsigned long m_nStartTotal = 0;
};

#endif // ORVIK_ENGINE_ALGO_MODEL_METRICS_H
