// Memory and speed of the in-memory cost model against the same flows in plain standard
// containers. Builds a model of 1M accounts and 10M flows (7M assignments, 2M internal and 1M
// external cost elements from 10,000 external units) with its three destination indexes and
// asks the flow questions that the calculation asks of every account; beside it, in the same
// run, builds the same flow objects in plain std::map and std::set on the general heap and
// answers the same questions over them. Prints the resident bytes per account and per flow
// (the growth of the process's resident set) of both, and the two ratios, model over plain,
// of the bytes per flow and of the time to build the flows and indexes and ask the questions
// (the median of three repetitions, interleaved).
//
// Needs no database: scripts/bench.sh runs it with the others, or run it directly.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "bench/bench_support.h"
#include "engine/foundation/value_conversions.h"
#include "engine/model/model.h"

namespace {

constexpr long kAccounts = 1000000;
constexpr long kUnits = 10000;
constexpr long kAssignmentsPerAccount = 7;
constexpr long kIBOCsPerAccount = 2;
constexpr long kXBOCsPerUnit = 100;
constexpr double kFlows =
    kAccounts * (kAssignmentsPerAccount + kIBOCsPerAccount) + kUnits * kXBOCsPerUnit;

// Resident set size of the process, in bytes, once the heap has given back what earlier
// repetitions freed (so that no side reuses pages that the other left behind).
double ResidentBytes()
{
    malloc_trim(0);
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

// A flow appended to a flow map in source order. The model's maps point each flow at the key
// of its node themselves; a plain map leaves that to its user.
template <class Map>
void AddFlow(Map& flows, long source, long destination)
{
    using Flow = typename Map::mapped_type;
    const CAllocKey key(source, destination);
    const auto entry = flows.emplace_hint(flows.end(), key,
                                          Flow(&key, FixVarValue(1.0, 0.0), FixVarValue(0.0, 0.0)));
    if constexpr (!requires { flows.Changes(); })
        entry->second.SetKey(&entry->first);
}

// The accounts, the external units and the flows of a side (the model, or plain containers
// under the model's names).
template <class Side>
void AddAccounts(Side& side)
{
    for (long id = 1; id <= kAccounts; ++id)
        side.m_mapAccounts.emplace_hint(side.m_mapAccounts.end(), id,
                                        CAccount(id, EModule(id % 3 + 1)));
}

template <class Side>
void AddFlows(Side& side)
{
    for (long id = 1; id <= kAccounts; ++id) {
        for (long k = 0; k < kAssignmentsPerAccount; ++k)
            AddFlow(side.m_mapAssignments, id, Destination(id, k));
        for (long k = 0; k < kIBOCsPerAccount; ++k)
            AddFlow(side.m_mapIBOCs, id, Destination(id, kAssignmentsPerAccount + k));
    }
    for (long unit = kAccounts + 1; unit <= kAccounts + kUnits; ++unit) {
        side.m_mapExtUnits.emplace_hint(side.m_mapExtUnits.end(), unit, CExternalUnit(unit, 1.0));
        for (long k = 0; k < kXBOCsPerUnit; ++k)
            AddFlow(side.m_mapXBOCs, unit, Destination(unit, k));
    }
}

// The same flows in plain standard containers, under the model's names, and the same
// questions asked of them the plain way: ranges of the flow maps and of destination-ordered
// key sets, an item-to-cycle map for the cycle test and a side table for the assigned idle
// quantity, as in the model.
struct PlainFlows {
    template <class Flow>
    using FlowMap = std::map<CAllocKey, Flow, OrderBySource>;
    using ByDest = std::set<CAllocKey, OrderByDest>;

    std::map<long, CAccount> m_mapAccounts;
    std::map<long, CExternalUnit> m_mapExtUnits;
    FlowMap<CAssignment> m_mapAssignments;
    FlowMap<CIBOC> m_mapIBOCs;
    FlowMap<CXBOC> m_mapXBOCs;
    ByDest m_setAssignmentsByDest;
    ByDest m_setIBOCsByDest;
    ByDest m_setXBOCsByDest;
    std::map<long, long> m_mapItemCycle;                        // item id -> cycle; none here
    std::map<const CAllocation*, double> m_mapAssignedIdleQty;  // none here

    template <class Map>
    static void Index(const Map& flows, ByDest& index)
    {
        index.clear();
        for (const auto& entry : flows)
            index.insert(index.end(), entry.first);
    }
    void BuildIndexAssignmentsByDest() { Index(m_mapAssignments, m_setAssignmentsByDest); }
    void BuildIndexIBOCByDest() { Index(m_mapIBOCs, m_setIBOCsByDest); }
    void BuildIndexXBOCByDest() { Index(m_mapXBOCs, m_setXBOCsByDest); }

    // Both ends in the same cycle.
    bool InCycle(const CAllocKey& key) const
    {
        if (m_mapItemCycle.empty())
            return false;
        const auto source = m_mapItemCycle.find(key.m_nSrcId);
        const auto destination = m_mapItemCycle.find(key.m_nDestId);
        return source != m_mapItemCycle.end() && destination != m_mapItemCycle.end() &&
               source->second == destination->second;
    }
    bool AnyNonCyclicInto(const ByDest& index, long id) const
    {
        for (auto it = index.lower_bound(CAllocKey(LONG_MIN, id));
             it != index.end() && it->m_nDestId == id; ++it)
            if (!InCycle(*it))
                return true;
        return false;
    }
    template <class Map>
    bool AnyNonZeroNonCyclicFrom(const Map& flows, long id) const
    {
        for (auto it = flows.lower_bound(CAllocKey(id, LONG_MIN));
             it != flows.end() && it->first.m_nSrcId == id; ++it) {
            const auto idle = m_mapAssignedIdleQty.find(&it->second);
            const double driven =
                it->second.GetDriverQuantityCalculated() +
                (idle == m_mapAssignedIdleQty.end() ? 0.0 : DoubleNull2Zero(idle->second));
            if (std::fabs(driven) >= 1e-8 && !InCycle(it->first))
                return true;
        }
        return false;
    }
    bool HasIncomingAllocationNonCyclic(long id) const
    {
        return AnyNonCyclicInto(m_setAssignmentsByDest, id) ||
               AnyNonCyclicInto(m_setIBOCsByDest, id) || AnyNonCyclicInto(m_setXBOCsByDest, id);
    }
    bool HasOutgoingAllocationNonZeroNonCyclic(long id) const
    {
        return AnyNonZeroNonCyclicFrom(m_mapAssignments, id) ||
               AnyNonZeroNonCyclicFrom(m_mapIBOCs, id) || AnyNonZeroNonCyclicFrom(m_mapXBOCs, id);
    }
};

// The timed part of a side: the flows, their indexes and one pass of the questions.
template <class Side>
long FlowsAndQuestions(Side& side)
{
    AddFlows(side);
    side.BuildIndexAssignmentsByDest();
    side.BuildIndexIBOCByDest();
    side.BuildIndexXBOCByDest();
    long answered = 0;
    for (const auto& [id, account] : side.m_mapAccounts)
        answered += side.HasIncomingAllocationNonCyclic(id) +
                    side.HasOutgoingAllocationNonZeroNonCyclic(id);
    return answered;
}

// One repetition of a side: the accounts (not timed: both sides hold them alike), then, timed,
// the flows, their indexes and the questions; the resident growth of each part becomes a
// counter.
template <class Side>
void BM_Flows(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const double start = ResidentBytes();
        auto side = std::make_unique<Side>();
        AddAccounts(*side);
        const double afterAccounts = ResidentBytes();
        state.ResumeTiming();

        benchmark::DoNotOptimize(FlowsAndQuestions(*side));

        state.PauseTiming();
        const double afterFlows = ResidentBytes();
        const auto flows =
            side->m_mapAssignments.size() + side->m_mapIBOCs.size() + side->m_mapXBOCs.size();
        if (static_cast<double>(flows) != kFlows)
            state.SkipWithError("the flows were not all built");
        state.counters["bytes_per_account"] = (afterAccounts - start) / kAccounts;
        state.counters["bytes_per_flow"] = (afterFlows - afterAccounts) / kFlows;
        side.reset();
        state.ResumeTiming();
    }
}

void BM_ModelFlows(benchmark::State& state)
{
    BM_Flows<CModel>(state);
}

void BM_PlainFlows(benchmark::State& state)
{
    BM_Flows<PlainFlows>(state);
}

BENCHMARK(BM_ModelFlows)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainFlows)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    orvik::bench::InitializeInterleaved(argc, argv);
    orvik::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto& model = reporter.counters["BM_ModelFlows"];
    auto& plain = reporter.counters["BM_PlainFlows"];
    const auto modelTime = reporter.medians.find("BM_ModelFlows");
    const auto plainTime = reporter.medians.find("BM_PlainFlows");
    if (modelTime == reporter.medians.end() || plainTime == reporter.medians.end() ||
        plain["bytes_per_flow"] <= 0 || plainTime->second <= 0)
        return 0;
    std::printf("\naccounts %ld, flows %.0f, resident bytes per account and per flow (with the "
                "destination indexes):\n  model %.1f and %.1f, plain standard containers %.1f and %.1f\n",
                kAccounts, kFlows, model["bytes_per_account"], model["bytes_per_flow"],
                plain["bytes_per_account"], plain["bytes_per_flow"]);
    orvik::bench::Goal("GOAL model-flow-bytes",
                       "resident bytes per flow with the destination indexes, model over plain "
                       "standard containers",
                       model["bytes_per_flow"] / plain["bytes_per_flow"], "<=", 1.0);
    orvik::bench::Goal("GOAL model-flow-time",
                       "time to build 10M flows and their destination indexes and ask the flow "
                       "questions of every account, model over plain standard containers",
                       modelTime->second / plainTime->second, "<=", 1.0);
    benchmark::Shutdown();
    return 0;
}
