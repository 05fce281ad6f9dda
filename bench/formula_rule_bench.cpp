// Speed of driver-rule evaluation: four rules (a comparison of measures, a text function on a
// name, attribute values, numeric functions), each used by two drivers of their own names,
// evaluated for 300 sources x 300 candidate destinations through CEquationTarget::EvaluateRule
// against a lean in-memory target, one rule and name per pass as the sequenced-driver engine
// evaluates them. The target lends its texts (CItemValue::Borrowed), as a model that keeps
// its names may. The baseline runs the same rules hand-coded in C++, reading the same values
// (all that the formulas read) through the same equation-target access (GetValue). Prints
// the ratio of the two sides' least CPU times of nine runs (and of their medians), that both
// sides agree on every pair, and the heap allocations of the timed evaluations, counted at
// the malloc level; and evaluates a 10 MB formula, which must give its value, never a crash.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "abi/bridge.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/item_value.h"
#include "engine/foundation/string_util.h"
#include "engine/formula/equation_target.h"
#include "bench/bench_support.h"

namespace {

long g_allocations = 0;

constexpr long kAccounts = 300;
constexpr EItemType kAccount = EItemType(3);
constexpr EItemType kFlow = EItemType(5);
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
        case 1065: return CItemValue::Borrowed(m_name[item.id].c_str());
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

// One rule: its formula, the two drivers that use it (each name keeps its own prepared
// formula), and the same rule in C++ over the target's values.
struct Rule {
    const wchar_t* names[2];
    const wchar_t* formula;
    bool (*coded)(CEquationTarget& target, long source, long destination);
};

double Number(CEquationTarget& target, long account, EProperty property, long attribute = -1)
{
    return target.GetValue(COID(kAccount, account, -1), CPropertyContext(property, attribute))
        .getDouble();
}

const Rule kRules[] = {
    {{L"Cost share A", L"Cost share B"},
     L"Destination.Cost > Source.Cost * 0.5 and Destination.TDQ <> 0",
     [](CEquationTarget& t, long s, long d) {
         return Number(t, d, ePropCost) > Number(t, s, ePropCost) * 0.5 && Number(t, d, ePropTotalDriverQuantity) != 0;
     }},
    {{L"Name prefix A", L"Name prefix B"},
     L"left(Destination.Name, 4) = Acct",
     [](CEquationTarget& t, long, long d) {  // texts compare without regard to case
         const CItemValue name = t.GetValue(COID(kAccount, d, -1), CPropertyContext(ePropName));
         wchar_t prefix[5] = {};
         std::wcsncpy(prefix, name.getString(), 4);
         return CompareNoCase(prefix, L"Acct") == 0;
     }},
    {{L"Weight A", L"Weight B"},
     L"Destination.Weight >= 2 or Source.Weight < 1",
     [](CEquationTarget& t, long s, long d) {  // "or" reads both sides
         const bool heavy = Number(t, d, ePropAttributeId, kWeight) >= 2;
         const bool light = Number(t, s, ePropAttributeId, kWeight) < 1;
         return heavy || light;
     }},
    {{L"Cost band A", L"Cost band B"},
     L"abs(Destination.Cost - Source.Cost) < max(Source.TDQ, 1) * 100",
     [](CEquationTarget& t, long s, long d) {
         return std::fabs(Number(t, d, ePropCost) - Number(t, s, ePropCost)) <
                std::fmax(Number(t, s, ePropTotalDriverQuantity), 1.0) * 100;
     }},
};
constexpr long kPairs = kAccounts * kAccounts;
constexpr long kPasses = static_cast<long>(std::size(kRules) * 2);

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

long g_timedAllocations = 0;
long g_timedEvaluations = 0;
long g_mismatches = 0;

void BM_RulesThroughTheEvaluator(benchmark::State& state)
{
    RegisterHost();
    RuleTarget target;
    CItemValue out;
    for (const Rule& rule : kRules)  // parsed once per name, before the timing
        for (const wchar_t* name : rule.names)
            target.EvaluateRule(kFlow, 1, 2, name, rule.formula, out);
    long held = 0;
    long evaluations = 0;
    const long before = g_allocations;
    for (auto _ : state) {
        for (const Rule& rule : kRules) {
            for (const wchar_t* name : rule.names) {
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
    g_timedAllocations += g_allocations - before;
    g_timedEvaluations += evaluations;
    benchmark::DoNotOptimize(held);
    state.SetItemsProcessed(evaluations);
}

void BM_RulesHandCoded(benchmark::State& state)
{
    RegisterHost();
    RuleTarget target;
    long held = 0;
    long evaluations = 0;
    for (auto _ : state) {
        for (const Rule& rule : kRules) {
            for (std::size_t name = 0; name < std::size(rule.names); ++name) {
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
                target.EvaluateRule(kFlow, source, destination, rule.names[0], rule.formula, out);
                const bool formula = out.getType() == eDtBoolean && out.getBool();
                g_mismatches += formula != rule.coded(target, source, destination);
            }
}

// A sum of 2.5M terms, 10 MB of text. Its outcome is kept for the goal line, which main
// prints after the benchmark library's own output.
struct LongFormula {
    std::size_t characters = 0;
    long terms = 0;
    bool ran = false;
    bool number = false;  // a value, not an error value
    double value = 0;
} g_long;

void BM_TenMegabyteFormula(benchmark::State& state)
{
    RegisterHost();
    std::wstring formula = L"1";
    while (formula.size() < 10 * 1000 * 1000)
        formula += L" + 1";
    g_long.characters = formula.size();
    g_long.terms = static_cast<long>((formula.size() - 1) / 4 + 1);
    for (auto _ : state) {
        RuleTarget target;
        CItemValue out;
        target.EvaluateCalcDQ(kFlow, 1, 2, L"Long", formula.c_str(), out);
        g_long.ran = true;
        g_long.number = out.getType() == eDtInteger || out.getType() == eDtDouble;
        g_long.value = g_long.number ? out.toDouble() : 0;
    }
}

BENCHMARK(BM_RulesThroughTheEvaluator)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(9);
BENCHMARK(BM_RulesHandCoded)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(9);
BENCHMARK(BM_TenMegabyteFormula)->Unit(benchmark::kMillisecond)->Iterations(1);

// The medians of every benchmark, and the least CPU time of its runs: what a run costs with
// the least interference from the rest of the machine, which only ever adds time.
class RuleReporter : public orvik::bench::MedianReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const double cpu = run.GetAdjustedCPUTime();
            auto [least, added] = leastCpu.emplace(run.run_name.function_name, cpu);
            if (!added)
                least->second = std::min(least->second, cpu);
        }
        MedianReporter::ReportRuns(runs);
    }
    std::map<std::string, double> leastCpu;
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
    using orvik::bench::Goal;
    CheckAgreement();
    RuleReporter reporter;
    if (!orvik::bench::RunInterleaved(argc, argv, reporter))
        return 1;
    benchmark::Shutdown();
    // The goal lines follow the library's output on lines of their own: a line the console
    // reporter started (with its colour codes) would hide them from a search for "GOAL".
    std::printf("\n");
    // Times in milliseconds per iteration of kPairs * kPasses evaluations. The goal is the
    // ratio of the least CPU times of the nine runs of each side; the ratio of the medians,
    // which a busy machine moves, is told beside it.
    const auto time = [](const std::map<std::string, double>& times, const char* name) {
        const auto found = times.find(name);
        return found == times.end() ? 0.0 : found->second;
    };
    const double formulaLeast = time(reporter.leastCpu, "BM_RulesThroughTheEvaluator");
    const double codedLeast = time(reporter.leastCpu, "BM_RulesHandCoded");
    const double formulaMedian = time(reporter.cpuMedians, "BM_RulesThroughTheEvaluator");
    const double codedMedian = time(reporter.cpuMedians, "BM_RulesHandCoded");
    if (formulaLeast > 0 && codedLeast > 0 && codedMedian > 0) {
        const double evaluations = static_cast<double>(kPairs * kPasses);
        char what[200];
        std::snprintf(what, sizeof what,
                      "rule evaluation over the same rules hand-coded, least CPU time of nine runs "
                      "(%.0f ns : %.1f ns each; medians %.2f)",
                      formulaLeast * 1e6 / evaluations, codedLeast * 1e6 / evaluations,
                      formulaMedian / codedMedian);
        Goal("GOAL formula-rule-ratio", what, formulaLeast / codedLeast, "<=", 10);
        Goal("GOAL formula-rule-agreement", "pairs on which a rule and its hand-coded twin disagree",
             static_cast<double>(g_mismatches), "<=", 0);
    }
    if (g_timedEvaluations > 0) {
        char what[160];
        std::snprintf(what, sizeof what, "heap allocations during %ld timed rule evaluations",
                      g_timedEvaluations);
        Goal("GOAL formula-rule-allocs", what, static_cast<double>(g_timedAllocations), "<=", 0);
    }
    if (g_long.terms > 0) {
        // How far the value falls from the number of terms; the whole sum when the formula
        // gave an error value or did not finish.
        const double off = g_long.ran && g_long.number ? std::fabs(g_long.value - static_cast<double>(g_long.terms))
                                                       : static_cast<double>(g_long.terms);
        char what[160];
        std::snprintf(what, sizeof what, "distance of a %zu-character sum of %ld ones from its value",
                      g_long.characters, g_long.terms);
        Goal("GOAL formula-10mb", what, off, "<=", 0);
    }
    return 0;
}
