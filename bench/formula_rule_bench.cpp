// Speed of driver-rule evaluation: four rules (a comparison of measures, a text function on a
// name, attribute values, numeric functions), each under two names, evaluated for 300 sources x
// 300 candidate destinations through CEquationTarget::EvaluateRule against a lean in-memory
// target, one rule and name per pass as the sequenced-driver engine evaluates them. The
// baseline runs the same rules hand-coded in C++, reading the same values through the same
// equation-target access (GetValue). Prints the time ratio and the heap allocations per
// evaluation, counted at the malloc level; and evaluates a 10 MB formula, which must give a
// value or an error value, never a crash.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "abi/bridge.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/item_value.h"
#include "engine/formula/equation_target.h"

namespace {

long g_allocations = 0;

constexpr long kAccounts = 300;
constexpr EItemType kAccount = EItemType(3);
constexpr EItemType kFlow = EItemType(5);
constexpr EProperty kCost = EProperty(1001);
constexpr EProperty kTdq = EProperty(1036);
constexpr EProperty kName = EProperty(1065);
constexpr long kWeight = 7;  // the id of the numeric attribute "Weight"

// Accounts 1 to kAccounts with a cost, a total driver quantity, a name and a weight.
class RuleTarget : public CEquationTarget {
public:
    RuleTarget()
    {
        for (long id = 0; id <= kAccounts; ++id) {
            m_cost.push_back(static_cast<double>((id * 7919) % 1000));
            m_tdq.push_back(static_cast<double>(id % 5));
            m_weight.push_back(static_cast<double>(id % 4));
            m_name.push_back((id % 3 ? L"Acct " : L"Pool ") + std::to_wstring(id));
        }
    }

    COID FindAttribute(const wchar_t* name, bool* isCalculated) override
    {
        if (isCalculated)
            *isCalculated = false;
        if (std::wcscmp(name, L"Weight") == 0)
            return COID(EItemType(eAttrDouble), kWeight, -1);
        return COID();
    }
    COID FindDim(const wchar_t*) override { return COID(EItemType(24), -1, -1); }
    COID IntersectionMember(COID, COID) override { return COID(EItemType(37), -1, -1); }
    bool ItemExists(const COID&) override { return false; }
    bool IsChildOf(const COID&, const COID&, const wchar_t*) override { return false; }

    CItemValue GetValue(const COID& item, const CPropertyContext& context) override
    {
        if (item.type != kAccount || item.id < 1 || item.id > kAccounts)
            return CItemValue();
        switch (static_cast<int>(context.property)) {
        case 1001: return CItemValue(m_cost[item.id]);
        case 1036: return CItemValue(m_tdq[item.id]);
        case 1065: return CItemValue(m_name[item.id].c_str());
        case 1123:
            return context.attribute == kWeight ? CItemValue(m_weight[item.id]) : CItemValue();
        default: return CItemValue();
        }
    }

private:
    std::vector<double> m_cost;
    std::vector<double> m_tdq;
    std::vector<double> m_weight;
    std::vector<std::wstring> m_name;
};

// One rule: its formula, and the same rule in C++ over the target's values.
struct Rule {
    const wchar_t* formula;
    bool (*coded)(CEquationTarget& target, long source, long destination);
};

double Number(CEquationTarget& target, long account, EProperty property, long attribute = -1)
{
    return target.GetValue(COID(kAccount, account, -1), CPropertyContext(property, attribute))
        .getDouble();
}

const Rule kRules[] = {
    {L"Destination.Cost > Source.Cost * 0.5 and Destination.TDQ <> 0",
     [](CEquationTarget& t, long s, long d) {
         return Number(t, d, kCost) > Number(t, s, kCost) * 0.5 && Number(t, d, kTdq) != 0;
     }},
    {L"left(Destination.Name, 4) = Acct",
     [](CEquationTarget& t, long, long d) {
         const CItemValue name = t.GetValue(COID(kAccount, d, -1), CPropertyContext(kName));
         return std::wcsncmp(name.getString(), L"Acct", 4) == 0;
     }},
    {L"Destination.Weight >= 2 or Source.Weight < 1",
     [](CEquationTarget& t, long s, long d) {
         return Number(t, d, kPropAttributeValue, kWeight) >= 2 ||
                Number(t, s, kPropAttributeValue, kWeight) < 1;
     }},
    {L"abs(Destination.Cost - Source.Cost) < max(Source.TDQ, 1) * 100",
     [](CEquationTarget& t, long s, long d) {
         return std::fabs(Number(t, d, kCost) - Number(t, s, kCost)) <
                std::fmax(Number(t, s, kTdq), 1.0) * 100;
     }},
};
const wchar_t* const kNames[] = {L"Rule A", L"Rule B"};
constexpr long kPairs = kAccounts * kAccounts;
constexpr long kPasses = static_cast<long>(std::size(kRules) * std::size(kNames));

// The message texts of the host's catalogue: none are needed while rules hold.
void NoMessage(int, wchar_t* buffer, int* capacity)
{
    if (buffer && capacity && *capacity > 0)
        buffer[0] = L'\0';
}

void RegisterHost()
{
    static BridgeCallbackTable table{};
    table.GetMessageWide = &NoMessage;
    register_funcs(&table);
}

double g_formulaSeconds = 0;
double g_codedSeconds = 0;
double g_allocationsPerEvaluation = -1;
long g_mismatches = 0;

void BM_RulesThroughTheEvaluator(benchmark::State& state)
{
    RegisterHost();
    RuleTarget target;
    CItemValue out;
    for (const Rule& rule : kRules)  // parsed once per name, before the timing
        for (const wchar_t* name : kNames)
            target.EvaluateRule(kFlow, 1, 2, name, rule.formula, out);
    long held = 0;
    long evaluations = 0;
    const long before = g_allocations;
    for (auto _ : state) {
        for (const Rule& rule : kRules) {
            for (const wchar_t* name : kNames) {
                for (long source = 1; source <= kAccounts; ++source) {
                    for (long destination = 1; destination <= kAccounts; ++destination) {
                        target.EvaluateRule(kFlow, source, destination, name, rule.formula, out);
                        held += out.getType() == eDtBoolean && out.getBool();
                    }
                }
            }
        }
        evaluations += kPairs * kPasses;
    }
    g_allocationsPerEvaluation =
        static_cast<double>(g_allocations - before) / static_cast<double>(evaluations);
    benchmark::DoNotOptimize(held);
    state.SetItemsProcessed(evaluations);
    state.counters["allocs/eval"] = g_allocationsPerEvaluation;
}

void BM_RulesHandCoded(benchmark::State& state)
{
    RegisterHost();
    RuleTarget target;
    long held = 0;
    long evaluations = 0;
    for (auto _ : state) {
        for (const Rule& rule : kRules) {
            for (std::size_t name = 0; name < std::size(kNames); ++name) {
                for (long source = 1; source <= kAccounts; ++source)
                    for (long destination = 1; destination <= kAccounts; ++destination)
                        held += rule.coded(target, source, destination);
            }
        }
        evaluations += kPairs * kPasses;
    }
    benchmark::DoNotOptimize(held);
    state.SetItemsProcessed(evaluations);
}

// Both sides agree on every pair: the ratio compares the same work.
void CheckAgreement()
{
    RegisterHost();
    RuleTarget target;
    CItemValue out;
    for (const Rule& rule : kRules)
        for (long source = 1; source <= kAccounts; ++source)
            for (long destination = 1; destination <= kAccounts; ++destination) {
                target.EvaluateRule(kFlow, source, destination, L"Rule A", rule.formula, out);
                const bool formula = out.getType() == eDtBoolean && out.getBool();
                g_mismatches += formula != rule.coded(target, source, destination);
            }
}

// A sum of 2.5M terms, 10 MB of text.
void BM_TenMegabyteFormula(benchmark::State& state)
{
    RegisterHost();
    std::wstring formula = L"1";
    while (formula.size() < 10 * 1000 * 1000)
        formula += L" + 1";
    const long terms = static_cast<long>((formula.size() - 1) / 4 + 1);
    for (auto _ : state) {
        RuleTarget target;
        CItemValue out;
        target.EvaluateCalcDQ(kFlow, 1, 2, L"Long", formula.c_str(), out);
        const bool value = out.getType() == eDtInteger || out.getType() == eDtDouble;
        std::printf("GOAL formula-10mb value of a %zu-character sum of %ld ones: %.0f (goal = %ld) %s\n",
                    formula.size(), terms, value ? out.toDouble() : -1.0, terms,
                    value && out.toDouble() == static_cast<double>(terms) ? "MET" : "MISSED");
    }
}

BENCHMARK(BM_RulesThroughTheEvaluator)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_RulesHandCoded)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_TenMegabyteFormula)->Unit(benchmark::kMillisecond)->Iterations(1);

// Keeps the median time per evaluation of each side.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            if (run.run_name.function_name == "BM_RulesThroughTheEvaluator")
                g_formulaSeconds = seconds;
            if (run.run_name.function_name == "BM_RulesHandCoded")
                g_codedSeconds = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

// Counting replacements of the C library's allocation functions: every heap allocation of
// the process, whatever allocates it, passes through them.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);

void* malloc(std::size_t size)
{
    ++g_allocations;
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    ++g_allocations;
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size)
{
    ++g_allocations;
    return __libc_realloc(p, size);
}
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    CheckAgreement();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    if (g_formulaSeconds > 0 && g_codedSeconds > 0) {
        const double ratio = g_formulaSeconds / g_codedSeconds;
        const double perEvaluation = g_formulaSeconds / (kPairs * kPasses) * 1e9;
        std::printf("GOAL formula-rule-ratio rule evaluation (%.0f ns each, %ld pairs disagreeing) : "
                    "the same rules hand-coded: %.1f (goal <= 10) %s\n",
                    perEvaluation, g_mismatches, ratio,
                    ratio <= 10 && g_mismatches == 0 ? "MET" : "MISSED");
    }
    if (g_allocationsPerEvaluation >= 0) {
        std::printf("GOAL formula-rule-allocs heap allocations per rule evaluation: %.3f (goal <= 0) %s\n",
                    g_allocationsPerEvaluation, g_allocationsPerEvaluation <= 0 ? "MET" : "MISSED");
    }
    return 0;
}
