// Speed of the calculation in memory: a generated layered model (external units -> resources ->
// activities -> cost objects, about ten flows per source, 2,500 two-account cycles among the
// activities; 100,000 accounts and 1,000,000 flows) is calculated by the calculation's pipeline
// (cycle detection, consumption and cost flow in one driver sequence, quiet, over the fake host
// with the built solver module); the model comes to it as loading leaves it, with its flow graph
// prepared (the time to prepare the graph is printed apart). Beside it a minimal kernel over
// compressed rows does the same arithmetic: driver quantities summed per source, flows priced
// forwards in topological order, the same cycles solved through the same solver module. Prints
// both times and their ratio.
//
// Then the same generator builds 1,000,000 accounts with 10,000,000 flows, the pipeline
// calculates them once, and the peak resident size of the process is printed.
//
// Needs no database: scripts/bench.sh runs it with the others.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "engine/algo/calculate.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/log.h"
#include "engine/formula/equation_adaptor.h"
#include "engine/io/loader.h"
#include "engine/io/saver.h"
#include "engine/report/command_context.h"
#include "engine/report/operation_summary.h"
#include "testing/catalogue.h"
#include "testing/fake_host.h"
#include "testing/model_builder.h"

namespace {

constexpr long kAccounts = 100000;
constexpr long kLargeAccounts = 1000000;
constexpr double kGoalRatio = 5.0;
constexpr double kGoalGiB = 24.0;
constexpr long kDriver = 1;
constexpr long kCycleEvery = 20;   // every 20th activity forms a cycle with the next one

// ---- the generated model ---------------------------------------------------------------------------

struct Edge {
    long source;
    long destination;
    double quantity;
};

// Accounts 1..accounts: resources (30 %), activities (50 %), cost objects (20 %); external units
// accounts+1..accounts+units (10 % of the accounts). Ten flows per unit and resource, twelve per
// activity: ten flows per account in all.
struct Generated {
    long accounts = 0;
    long units = 0;
    long resources = 0;
    long activities = 0;
    std::vector<double> entered;    // by account index
    std::vector<double> unitCost;   // by unit index
    std::vector<Edge> xbocs;
    std::vector<Edge> assignments;
    std::vector<std::pair<long, long>> cycles;

    long FirstActivity() const { return resources + 1; }
    long FirstCostObject() const { return resources + activities + 1; }
    EModule ModuleOf(long id) const
    {
        return id < FirstActivity() ? eModuleResource
                                    : id < FirstCostObject() ? eModuleActivity : eModuleCostObject;
    }
};

// The k-th of a source's destinations in a layer of `size` accounts from `first` on: distinct for
// the fan-outs used here.
long Pick(long source, long k, long first, long size)
{
    return first + (source * 31 + k * 7919) % size;
}

double Quantity(long source, long k)
{
    return static_cast<double>(1 + (source + k) % 9);
}

Generated Generate(long accounts)
{
    Generated g;
    g.accounts = accounts;
    g.units = accounts / 10;
    g.resources = accounts * 3 / 10;
    g.activities = accounts / 2;
    const long costObjects = accounts - g.resources - g.activities;
    g.entered.assign(static_cast<size_t>(accounts), 0.0);
    for (long r = 0; r < g.resources; ++r)
        g.entered[static_cast<size_t>(r)] = 1000.0 + static_cast<double>(r % 100);
    g.xbocs.reserve(static_cast<size_t>(g.units * 10));
    for (long u = 0; u < g.units; ++u) {
        g.unitCost.push_back(static_cast<double>(1 + u % 5));
        for (long k = 0; k < 10; ++k)
            g.xbocs.push_back({accounts + 1 + u, Pick(u, k, 1, g.resources), Quantity(u, k)});
    }
    g.assignments.reserve(static_cast<size_t>(g.resources * 10 + g.activities * 12));
    for (long r = 1; r <= g.resources; ++r)
        for (long k = 0; k < 10; ++k)
            g.assignments.push_back({r, Pick(r, k, g.FirstActivity(), g.activities), Quantity(r, k)});
    for (long i = 0; i < g.activities; ++i) {
        const long a = g.FirstActivity() + i;
        const bool first = i % kCycleEvery == 0 && i + 1 < g.activities;
        const bool second = i % kCycleEvery == 1;
        if (first)
            g.cycles.emplace_back(a, a + 1);
        for (long k = 0; k < 12; ++k) {
            long destination = Pick(a, k, g.FirstCostObject(), costObjects);
            if (k == 0 && first)
                destination = a + 1;
            else if (k == 0 && second)
                destination = a - 1;
            g.assignments.push_back({a, destination, Quantity(a, k)});
        }
    }
    return g;
}

// ---- the pipeline -------------------------------------------------------------------------------------

struct Engine {
    orvik::test::FakeHost host;
    CXML record;
    std::wstring operationId = L"BENCH";
    std::unique_ptr<COperationSummary> summary;
    std::unique_ptr<CCommandContext> context;

    Engine()
    {
        host.Install();
        orvik::test::ScriptCatalogue(host);
        record.m_nModelId = 12;
        record.m_nPeriodId = 3;
        record.m_nScenarioId = 1;
        record.m_nQuiet = 1;
        record.m_nSeqDriverLimit = -1;
        record.m_nMsgLimit = 10;
        record.m_nDbType = 5;
        summary = std::make_unique<COperationSummary>(record, operationId);
        context = std::make_unique<CCommandContext>(record, L"Calculate", summary.get());
    }
    ~Engine() { host.Uninstall(); }

    std::unique_ptr<CModel> Build(const Generated& g) const
    {
        auto model = std::make_unique<CModel>();
        orvik::test::InitializeModel(*model, 12, 3, 1);
        model->m_oContext = *context;
        orvik::test::ModelBuilder b(*model);
        b.Driver(kDriver, eDriverQuantity);
        for (long id = 1; id <= g.accounts; ++id) {
            CAccount& account = b.Account(id, g.ModuleOf(id), kDriver);
            const double entered = g.entered[static_cast<size_t>(id - 1)];
            if (entered != 0.0)
                account.SetMeasure(eSrcEntered, entered);
        }
        for (long u = 0; u < g.units; ++u)
            b.Unit(g.accounts + 1 + u, g.unitCost[static_cast<size_t>(u)]);
        for (const Edge& e : g.xbocs)
            b.XBOC(e.source, e.destination, FixVarValue(e.quantity, 0.0));
        for (const Edge& e : g.assignments)
            b.Assignment(e.source, e.destination, FixVarValue(e.quantity, 0.0));
        return model;
    }

    // A model leaves its loading with its flow graph prepared (the calculation's load phase
    // prepares it); the generated model likewise. Returns the seconds it took.
    static double PrepareAsLoaded(CModel& model)
    {
        const auto begin = std::chrono::steady_clock::now();
        model.PrepareFlowGraph();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }

    static void Calculate(CModel& model)
    {
        CLoadAssertion loader(model);
        CSaver saver(model);
        CEquationAdaptor adaptor(model, loader);
        CCalculateAlgorithm calculation(model, loader, saver, adaptor, 3131);
        calculation.OnCalculate();
    }

    // What the cost objects received.
    static double CostObjectTotal(const CModel& model, const Generated& g)
    {
        double total = 0.0;
        for (auto it = model.m_mapAccounts.lower_bound(g.FirstCostObject());
             it != model.m_mapAccounts.end(); ++it)
            total += it->second.PrimaryCost(eSrcAssigned);
        return total;
    }
};

Engine& TheEngine();

// ---- the stages of the pipeline ---------------------------------------------------------------------

// The seconds of the pipeline's stages in one calculation, summed over its driver sequences: cycle
// detection, consumption and cost flow from their scopes, the solves (with the solver's loads
// and releases) from the host's solver slots, which the cost flow calls.
struct Stages {
    double detection = 0.0;
    double consumption = 0.0;
    double costFlow = 0.0;
    double solves = 0.0;
};

class StageClock : public CLogger {
public:
    void OnComplete(const BenchmarkStack& scopes) override
    {
        const std::string& name = scopes.back().Name();
        const double seconds = scopes.back().Ellapsed();
        if (name == "DetectCycles")
            m_stages.detection += seconds;
        else if (name == "Consumption")
            m_stages.consumption += seconds;
        else if (name == "CostFlow")
            m_stages.costFlow += seconds;
    }
    void print(bool, const char*) override {}

    void Start(const orvik::test::FakeHost& host)
    {
        m_stages = Stages();
        m_solverAtStart = host.SolverSeconds();
    }
    Stages Stop(const orvik::test::FakeHost& host)
    {
        m_stages.solves = host.SolverSeconds() - m_solverAtStart;
        return m_stages;
    }

private:
    Stages m_stages;
    double m_solverAtStart = 0.0;
};

// Owned by the log, which outlives the benchmarks.
StageClock& TheStageClock()
{
    static StageClock* clock = [] {
        auto* made = new StageClock;
        g_log.AddLogger(made);
        return made;
    }();
    return *clock;
}

std::string StageLine(const Stages& s)
{
    char line[256];
    std::snprintf(line, sizeof line,
                  "detection %.0f ms, consumption %.0f ms, cost flow %.0f ms (solver slots %.0f "
                  "ms)",
                  s.detection * 1000.0, s.consumption * 1000.0, s.costFlow * 1000.0,
                  s.solves * 1000.0);
    return line;
}

// ---- the kernel -----------------------------------------------------------------------------------------

// Nodes 0..accounts-1 are the accounts (id - 1), then the units; out-edges in compressed rows.
struct Kernel {
    long accounts = 0;
    long nodes = 0;
    std::vector<long> start;
    std::vector<long> target;
    std::vector<double> quantity;
    std::vector<double> entered;
    std::vector<double> unitCost;
    std::vector<std::pair<long, long>> cycles;   // node pairs
    std::vector<long> cycleOf;                   // node -> cycle index, -1 for none

    explicit Kernel(const Generated& g)
        : accounts(g.accounts), nodes(g.accounts + g.units), entered(g.entered),
          unitCost(g.unitCost)
    {
        std::vector<Edge> edges(g.assignments);
        edges.insert(edges.end(), g.xbocs.begin(), g.xbocs.end());
        std::sort(edges.begin(), edges.end(),
                  [](const Edge& a, const Edge& b) { return a.source < b.source; });
        start.assign(static_cast<size_t>(nodes + 1), 0);
        for (const Edge& e : edges)
            ++start[static_cast<size_t>(e.source)];   // node (source - 1) + 1
        for (size_t n = 1; n < start.size(); ++n)
            start[n] += start[n - 1];
        for (const Edge& e : edges) {
            target.push_back(e.destination - 1);
            quantity.push_back(e.quantity);
        }
        cycleOf.assign(static_cast<size_t>(nodes), -1);
        for (const auto& [a, b] : g.cycles) {
            cycleOf[static_cast<size_t>(a - 1)] = static_cast<long>(cycles.size());
            cycleOf[static_cast<size_t>(b - 1)] = static_cast<long>(cycles.size());
            cycles.emplace_back(a - 1, b - 1);
        }
    }

    bool Inside(long from, long to) const
    {
        return cycleOf[static_cast<size_t>(from)] >= 0 &&
               cycleOf[static_cast<size_t>(from)] == cycleOf[static_cast<size_t>(to)];
    }

    // The total that reaches the cost objects.
    double Run(long firstCostObject) const
    {
        // The module holds one solver object at a time: the kernel solves through the host's
        // solver services, as the calculation does (loaded here when the calculation let it go).
        TheEngine();
        if (cppLoadSimulEqnPackage() != 1)
            throw std::runtime_error("the solver module cannot be loaded");
        const auto n = static_cast<size_t>(nodes);
        std::vector<double> tdq(n, 0.0), inflow(n, 0.0);
        std::vector<long> pending(n, 0);
        for (long s = 0; s < nodes; ++s)
            for (long e = start[static_cast<size_t>(s)]; e < start[static_cast<size_t>(s) + 1];
                 ++e) {
                tdq[static_cast<size_t>(s)] += quantity[static_cast<size_t>(e)];
                if (!Inside(s, target[static_cast<size_t>(e)]))
                    ++pending[static_cast<size_t>(target[static_cast<size_t>(e)])];
            }
        std::vector<long> ready;
        for (long s = 0; s < nodes; ++s)
            if (pending[static_cast<size_t>(s)] == 0)
                ready.push_back(s);
        std::vector<char> waiting(cycles.size(), 2);
        const auto price = [&](long s, double rate) {
            for (long e = start[static_cast<size_t>(s)]; e < start[static_cast<size_t>(s) + 1];
                 ++e) {
                const long t = target[static_cast<size_t>(e)];
                if (Inside(s, t))
                    continue;
                inflow[static_cast<size_t>(t)] += quantity[static_cast<size_t>(e)] * rate;
                if (--pending[static_cast<size_t>(t)] == 0)
                    ready.push_back(t);
            }
        };
        while (!ready.empty()) {
            const long s = ready.back();
            ready.pop_back();
            const auto i = static_cast<size_t>(s);
            if (s >= accounts) {
                price(s, unitCost[i - static_cast<size_t>(accounts)]);
                continue;
            }
            const long c = cycleOf[i];
            if (c < 0) {
                const double cost = entered[i] + inflow[i];
                price(s, tdq[i] > 0.0 ? cost / tdq[i] : 0.0);
                continue;
            }
            if (--waiting[static_cast<size_t>(c)] != 0)
                continue;
            // Both members are ready: x = rhs + F x, F[r][c] the share of c's quantity to r.
            const auto [a, b] = cycles[static_cast<size_t>(c)];
            const auto share = [&](long from, long to) {
                double q = 0.0;
                for (long e = start[static_cast<size_t>(from)];
                     e < start[static_cast<size_t>(from) + 1]; ++e)
                    if (target[static_cast<size_t>(e)] == to)
                        q += quantity[static_cast<size_t>(e)];
                return q / tdq[static_cast<size_t>(from)];
            };
            const double values[] = {1.0, -share(a, b), -share(b, a), 1.0};
            const int rows[] = {0, 1, 0, 1};
            const int columns[] = {0, 2, 4};
            const double rhs[] = {entered[static_cast<size_t>(a)] + inflow[static_cast<size_t>(a)],
                                  entered[static_cast<size_t>(b)] + inflow[static_cast<size_t>(b)]};
            double x[2] = {0.0, 0.0};
            int iterations = 0;
            double residual = 0.0;
            if (cppSimulEqnSolve(1e-12, 1000, 2, 2, values, rows, columns, rhs, x, &iterations,
                                 &residual) != 0)
                throw std::runtime_error("a cycle did not solve");
            price(a, x[0] / tdq[static_cast<size_t>(a)]);
            price(b, x[1] / tdq[static_cast<size_t>(b)]);
        }
        double total = 0.0;
        for (long s = firstCostObject - 1; s < accounts; ++s)
            total += inflow[static_cast<size_t>(s)];
        return total;
    }
};

const Generated& Model()
{
    static const Generated g = Generate(kAccounts);
    return g;
}

Engine& TheEngine()
{
    static Engine engine;
    return engine;
}

double g_engineTotal = 0.0;
double g_kernelTotal = 0.0;
// The stages of the fastest calculation.
Stages g_fastestStages;
double g_fastestSeconds = 0.0;
// The fastest preparation of the flow graph with the loaded model, outside the pipeline's time.
double g_fastestGraphSeconds = 0.0;

void BM_Pipeline(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CModel> model = TheEngine().Build(Model());
        const double graph = Engine::PrepareAsLoaded(*model);
        if (g_fastestGraphSeconds == 0.0 || graph < g_fastestGraphSeconds)
            g_fastestGraphSeconds = graph;
        TheStageClock().Start(TheEngine().host);
        const auto begin = std::chrono::steady_clock::now();
        state.ResumeTiming();
        Engine::Calculate(*model);
        state.PauseTiming();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const Stages stages = TheStageClock().Stop(TheEngine().host);
        if (g_fastestSeconds == 0.0 || seconds < g_fastestSeconds) {
            g_fastestSeconds = seconds;
            g_fastestStages = stages;
        }
        g_engineTotal = Engine::CostObjectTotal(*model, Model());
        model.reset();
        state.ResumeTiming();
    }
}

void BM_Kernel(benchmark::State& state)
{
    static const Kernel kernel(Model());
    for (auto _ : state) {
        const double total = kernel.Run(Model().FirstCostObject());
        benchmark::DoNotOptimize(total);
        g_kernelTotal = total;
    }
}

void FastestOfFive(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
    b->ComputeStatistics("min", orvik::bench::Fastest);
}

BENCHMARK(BM_Pipeline)->Apply(FastestOfFive);
BENCHMARK(BM_Kernel)->Apply(FastestOfFive);

bool Agree(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

double PeakResidentGiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / (1024.0 * 1024.0);   // kilobytes
}

// The large model: built, calculated once, checked against the entered and external cost.
bool LargeRun()
{
    const auto begin = std::chrono::steady_clock::now();
    double expected = 0.0;
    std::unique_ptr<CModel> model;
    long flows = 0;
    long firstCostObject = 0;
    {
        const Generated g = Generate(kLargeAccounts);
        for (double e : g.entered)
            expected += e;
        for (const Edge& e : g.xbocs)
            expected += e.quantity * g.unitCost[static_cast<size_t>(e.source - g.accounts - 1)];
        flows = static_cast<long>(g.xbocs.size() + g.assignments.size());
        firstCostObject = g.FirstCostObject();
        model = TheEngine().Build(g);
    }
    TheStageClock().Start(TheEngine().host);
    Engine::Calculate(*model);
    const Stages stages = TheStageClock().Stop(TheEngine().host);
    double total = 0.0;
    for (auto it = model->m_mapAccounts.lower_bound(firstCostObject);
         it != model->m_mapAccounts.end(); ++it)
        total += it->second.PrimaryCost(eSrcAssigned);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("large model: %ld accounts, %ld flows, %zu cycles, built and calculated in "
                "%.1f s\n",
                kLargeAccounts, flows, model->m_mapCycles.size(), seconds);
    std::printf("large model stages: %s\n", StageLine(stages).c_str());
    if (!Agree(total, expected)) {
        std::fprintf(stderr, "large model: the cost objects hold %.6f, expected %.6f\n", total,
                     expected);
        return false;
    }
    orvik::bench::Goal("GOAL P4",
                       "peak resident size, " + std::to_string(kLargeAccounts) + " accounts / " +
                           std::to_string(flows) + " flows calculated",
                       PeakResidentGiB(), "<=", kGoalGiB, " GiB");
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    orvik::bench::AggregateReporter reporter("min");
    if (!orvik::bench::SetUpAndRunInterleaved(argc, argv, reporter, [] {
            Model();
            TheEngine();
        }))
        return 1;
    std::printf("\n");
    const auto pipeline = reporter.times.find("BM_Pipeline");
    const auto kernel = reporter.times.find("BM_Kernel");
    if (pipeline != reporter.times.end() && kernel != reporter.times.end()) {
        if (!Agree(g_engineTotal, g_kernelTotal)) {
            std::fprintf(stderr, "the pipeline's cost objects hold %.6f, the kernel's %.6f\n",
                         g_engineTotal, g_kernelTotal);
            return 1;
        }
        std::printf("pipeline %.1f ms, kernel %.1f ms (%ld accounts, %zu flows)\n",
                    pipeline->second, kernel->second, kAccounts,
                    Model().xbocs.size() + Model().assignments.size());
        std::printf("pipeline stages (fastest run): %s\n", StageLine(g_fastestStages).c_str());
        std::printf("flow graph prepared with the loaded model: %.0f ms (not in the pipeline's "
                    "time)\n",
                    g_fastestGraphSeconds * 1000.0);
        orvik::bench::Goal("GOAL P4",
                           "calculation pipeline / compressed-row kernel, " +
                               std::to_string(kAccounts) + " accounts",
                           pipeline->second / kernel->second, "<=", kGoalRatio, "x");
    }
    return getenv("CALC_BENCH_SMALL_ONLY") ? 0 : LargeRun() ? 0 : 1;
}
