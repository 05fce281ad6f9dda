// Speed of a COUNTROWS fact generation on the private server: a model of 20 stages of 100
// accounts each ("StageA" to "StageT", named in flow order), every account passing its cost in equal
// parts to 10 accounts of the next stage, so that 100 x 10^19 = 1e21 cost paths lead from ALPHA
// to OMEGA. The request runs through the engine's fact entry cppExecuteFactGen, as the host hands
// it over: the model is loaded, checked and reduced, its rows are counted and the summary is
// committed. The goal: the whole run in under a
// second. Beside it the count step alone (the stage-only writer's count_rows on the loaded and
// reduced model) is timed against a minimal path count by dynamic programming over the same
// graph; their ratio is printed.
//
// Needs the private server: scripts/bench.sh starts it, runs this and stops it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/fact/db/db_loader.h"
#include "engine/fact/db/fact_layouts.h"
#include "engine/fact/model/model.h"
#include "engine/fact/model/reduce.h"
#include "engine/fact/model/stage.h"
#include "engine/fact/msc_driver.h"
#include "engine/fact/request/operation_summary.h"
#include "engine/fact/request/xmlcmd.h"
#include "testing/db_host.h"
#include "testing/fact_db_model.h"
#include "testing/fact_request.h"

namespace {

constexpr long kModel = 33;
constexpr long kStageDim = 9000;
constexpr long kItemDim = 9100;
constexpr int kStages = 20;
constexpr int kWidth = 100;
constexpr int kOutDegree = 10;
constexpr double kPaths = 1e21;
constexpr double kGoalSeconds = 1.0;

long StageMember(int s) { return kStageDim + 1 + s; }
long ItemMember(int i) { return kItemDim + 1 + i; }
long AccountId(int s, int i) { return 100000 + s * 1000 + i; }

// "StageA" to "StageT": stage names are letters only.
std::wstring StageName(int s) { return std::wstring(L"Stage") + static_cast<wchar_t>(L'A' + s); }

FACTCMD CountRequest()
{
    FACTCMD fact;
    fact.m_nModelId = kModel;
    fact.m_nPeriodId = 3;
    fact.m_nScenarioId = 1;
    fact.m_nPairCount = 1;
    fact.m_strOperationId = L"COUNT-BENCH";
    fact.m_nMsgLimit = -1;
    fact.m_nMethod = 1;
    fact.m_strMethod = L"MSC";
    fact.m_strCubeAction = L"CountRows";
    fact.m_strFactTable = L"bench_count";
    fact.m_strFormat = L"6.3";
    fact.m_strStageDefinition = L"Stages";
    fact.m_nDbType = 5;
    fact.m_nCubeConfigId = 1;
    for (int s = 0; s < kStages; ++s) {
        STAGEDEF1 stage;
        stage.m_nId = s + 1;
        stage.m_strName = StageName(s);
        stage.m_nStageId = -1;
        fact.m_vecStageDefs.push_back(stage);
    }
    return fact;
}

// A notifier for the count step alone: no progress rows, no cancel requests.
class QuietNotifier : public zeltMSCV2::NotifyMSCV2 {
public:
    QuietNotifier() : NotifyMSCV2(1) {}
    void ping_for_cancels() override {}
    void send_progress(double, std::wstring, std::wstring) override {}
};

struct Bench {
    orvik::test::DbHost host;
    std::unique_ptr<orvik::test::FactDbModel> db;
    // The loaded and reduced model of the count step, with its request.
    FACTCMD fact = CountRequest();
    std::unique_ptr<zeltMSCV2::COperationSummaryMSCV2> summary;
    std::unique_ptr<zeltMSCV2::xmlcmd> cmd;
    std::unique_ptr<QuietNotifier> notify; // made once the host serves the message texts
    std::unique_ptr<zeltMSCV2::model> reduced;

    Bench()
    {
        host.Install();
        db = std::make_unique<orvik::test::FactDbModel>(host, kModel, std::vector<long>{kStageDim, kItemDim},
                                                        "Count bench");
        db->Pair(3, 1);
        db->Dimension(kStageDim, "Stages", "STG");
        db->Dimension(kItemDim, "Item", "ITM");
        db->View(1, {kStageDim, kItemDim});
        for (int s = 0; s < kStages; ++s) {
            const std::wstring wide = StageName(s);
            const std::string name(wide.begin(), wide.end());
            db->Member(kStageDim, StageMember(s), 0, name, name, 1);
        }
        // Every account of a stage has an item of its own, so that none merges with another.
        for (int i = 0; i < kWidth; ++i)
            db->Member(kItemDim, ItemMember(i), 0, "Item " + std::to_string(i), "I" + std::to_string(i), 1);
        const double cost = 100;
        for (int s = 0; s < kStages; ++s)
            for (int i = 0; i < kWidth; ++i) {
                orvik::test::FactDbAccount a{AccountId(s, i), 1, cost,
                                             {{kStageDim, StageMember(s)}, {kItemDim, ItemMember(i)}}};
                a.entered = s == 0 ? cost : 0.0;
                db->Account(a);
                if (s + 1 < kStages)
                    for (int k = 0; k < kOutDegree; ++k)
                        db->Assign(AccountId(s, i), AccountId(s + 1, (i * kOutDegree + k) % kWidth),
                                   cost / kOutDegree);
            }
        db->Commit();

        summary = std::make_unique<zeltMSCV2::COperationSummaryMSCV2>(fact);
        cmd = std::make_unique<zeltMSCV2::xmlcmd>(fact, summary.get());
        notify = std::make_unique<QuietNotifier>();
        zeltMSCV2::db_loader loader(*cmd);
        notify->set_persc(0);
        reduced.reset(loader.load(*notify, L"", kModel, 3, 1, L"Stages", true));
        zeltMSCV2::stage_msc stages(*reduced, *cmd, false);
        zeltMSCV2::reduce_msc(*reduced, *cmd, *notify, stages, loader.maxAcctId() + 1).execute();
    }
    ~Bench()
    {
        reduced.reset();
        db.reset();
        host.Uninstall();
    }
};

Bench& TheBench()
{
    static Bench bench;
    return bench;
}

// The number of paths from ALPHA to OMEGA, each account's count once its destinations have
// theirs (post-order on a stack of its own).
double PathCountDp(zeltMSCV2::model& m)
{
    long slots = 0;
    for (zeltMSCV2::acct* a : m.accts())
        slots = std::max(slots, a->item_index() + 1);
    std::vector<double> paths(static_cast<size_t>(slots), -1.0);
    paths[static_cast<size_t>(m.omega()->item_index())] = 1.0;
    struct Frame {
        zeltMSCV2::acct* a;
        zeltMSCV2::ce* next;
        double sum;
    };
    std::vector<Frame> stack{{m.alpha(), m.alpha()->first_out(), 0.0}};
    while (true) {
        Frame& f = stack.back();
        if (!f.next) {
            const Frame done = f;
            paths[static_cast<size_t>(done.a->item_index())] = done.sum;
            stack.pop_back();
            if (stack.empty())
                return done.sum;
            stack.back().sum += done.sum;
            continue;
        }
        zeltMSCV2::acct* d = f.next->dst();
        f.next = f.next->next_out();
        const double known = paths[static_cast<size_t>(d->item_index())];
        if (known >= 0)
            f.sum += known;
        else
            stack.push_back({d, d->first_out(), 0.0});
    }
}

void BM_CountThroughEntry(benchmark::State& state)
{
    Bench& bench = TheBench();
    orvik::test::FactRequest request(kModel, 3, 1);
    request.Action("CountRows").Table("bench_count").StageDefinition("Stages").OperationId("COUNT-BENCH");
    request.Record().cubeConfigId = 1;
    for (int s = 0; s < kStages; ++s)
        request.Stage(std::string("Stage") + static_cast<char>('A' + s));
    for (auto _ : state) {
        if (request.Run() != 0)
            throw std::runtime_error("the count did not end normally");
        state.PauseTiming();
        bench.host.Run("DELETE FROM M33_OPERATIONSTATUS");
        bench.host.Run("DELETE FROM M33_OPERATIONSUMMARY");
        state.ResumeTiming();
    }
}

void BM_CountStep(benchmark::State& state)
{
    Bench& bench = TheBench();
    for (auto _ : state) {
        zeltMSCV2::db_stg_writer writer(*bench.reduced, *bench.cmd, *bench.notify);
        const double rows = writer.count_rows();
        if (rows < kPaths || rows > kPaths * 1.000001)
            throw std::runtime_error("the count step counted " + std::to_string(rows) + " rows");
    }
}

void BM_PathCountDp(benchmark::State& state)
{
    Bench& bench = TheBench();
    for (auto _ : state) {
        const double paths = PathCountDp(*bench.reduced);
        if (paths < kPaths || paths > kPaths * 1.000001)
            throw std::runtime_error("the dynamic programming counted " + std::to_string(paths) + " paths");
        benchmark::DoNotOptimize(paths);
    }
}

void Repeated(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMicrosecond)->Repetitions(7)->UseRealTime();
    b->ComputeStatistics("min", orvik::bench::Fastest);
}

BENCHMARK(BM_CountThroughEntry)->Apply(orvik::bench::FastestOfSeven);
BENCHMARK(BM_CountStep)->Apply(Repeated);
BENCHMARK(BM_PathCountDp)->Apply(Repeated);

}  // namespace

int main(int argc, char** argv)
{
    orvik::bench::AggregateReporter reporter("min");
    if (!orvik::bench::SetUpAndRunInterleaved(argc, argv, reporter, [] { TheBench(); })) return 1;
    std::printf("\n");
    const auto run = reporter.times.find("BM_CountThroughEntry");
    if (run != reporter.times.end()) {
        // The reporter keeps the time in the benchmark's unit, milliseconds.
        orvik::bench::Goal("GOAL P5", "COUNTROWS of 20 stages x 100 accounts, 1e21 paths, through the fact entry",
                           run->second / 1000.0, "<=", kGoalSeconds, " s");
    }
    const double ratio = reporter.Ratio("BM_CountStep", "BM_PathCountDp");
    if (ratio >= 0)
        std::printf("count step / dynamic-programming path count on the same graph: %.2f\n", ratio);
    return 0;
}
