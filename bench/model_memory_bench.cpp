// Memory of the in-memory cost model: builds a model of 1M accounts and 10M flows (7M
// assignments, 2M internal and 1M external cost elements from 10,000 external units), builds the
// three destination indexes, and prints the resident bytes per account and per flow, measured
// as the growth of the process's resident set. Also times one pass of the flow questions that
// the calculation asks of every account.
//
// Needs no database: scripts/bench.sh runs it with the others, or run it directly.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "engine/model/model.h"

namespace {

constexpr long kAccounts = 1000000;
constexpr long kUnits = 10000;
constexpr long kAssignmentsPerAccount = 7;
constexpr long kIBOCsPerAccount = 2;
constexpr long kXBOCsPerUnit = 100;

// Resident set size of the process, in bytes.
double ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// The destination of the k-th flow of an account: spread over the whole id range.
long Destination(long source, long k)
{
    return (source + k * 104729) % kAccounts + 1;
}

template <class Map>
void AddFlow(Map& flows, long source, long destination)
{
    using Flow = typename Map::mapped_type;
    const CAllocKey key(source, destination);
    flows.emplace_hint(flows.end(), key,
                       Flow(&key, FixVarValue(1.0, 0.0), FixVarValue(0.0, 0.0)));
}

void BM_ModelOfTenMillionFlows(benchmark::State& state)
{
    for (auto _ : state) {
        const double start = ResidentBytes();
        auto model = std::make_unique<CModel>();

        for (long id = 1; id <= kAccounts; ++id)
            model->m_mapAccounts.emplace_hint(model->m_mapAccounts.end(), id,
                                              CAccount(id, EModule(id % 3 + 1)));
        const double afterAccounts = ResidentBytes();

        for (long id = 1; id <= kAccounts; ++id) {
            for (long k = 0; k < kAssignmentsPerAccount; ++k)
                AddFlow(model->m_mapAssignments, id, Destination(id, k));
            for (long k = 0; k < kIBOCsPerAccount; ++k)
                AddFlow(model->m_mapIBOCs, id, Destination(id, kAssignmentsPerAccount + k));
        }
        for (long unit = kAccounts + 1; unit <= kAccounts + kUnits; ++unit) {
            model->m_mapExtUnits.emplace_hint(model->m_mapExtUnits.end(), unit,
                                              CExternalUnit(unit, 1.0));
            for (long k = 0; k < kXBOCsPerUnit; ++k)
                AddFlow(model->m_mapXBOCs, unit, Destination(unit, k));
        }
        model->BuildIndexAssignmentsByDest();
        model->BuildIndexIBOCByDest();
        model->BuildIndexXBOCByDest();
        const double afterFlows = ResidentBytes();

        const double flows = static_cast<double>(model->m_mapAssignments.size() +
                                                 model->m_mapIBOCs.size() +
                                                 model->m_mapXBOCs.size());
        const double accountBytes = (afterAccounts - start) / kAccounts;
        const double flowBytes = (afterFlows - afterAccounts) / flows;

        long answered = 0;
        for (const auto& [id, account] : model->m_mapAccounts)
            answered += model->HasIncomingAllocationNonCyclic(id) +
                        model->HasOutgoingAllocationNonZeroNonCyclic(id);
        benchmark::DoNotOptimize(answered);

        state.counters["accounts"] = kAccounts;
        state.counters["flows"] = flows;
        state.counters["bytes_per_account"] = accountBytes;
        state.counters["bytes_per_flow"] = flowBytes;
        std::printf("accounts %ld, flows %.0f: %.1f resident bytes per account, "
                    "%.1f resident bytes per flow (with the destination indexes)\n",
                    kAccounts, flows, accountBytes, flowBytes);

        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ModelOfTenMillionFlows)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
