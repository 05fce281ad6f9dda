// Speed of driver-rule evaluation: one rule evaluated for 1000 sources x 1000 candidate
// destinations (10^6 pairs) through CEquationTarget::EvaluateRule, against a lean in-memory
// target, as the sequenced-driver engine evaluates rules in each pass. Prints evaluations per
// second and the heap allocations per evaluation (the per-pair path should make none).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "abi/bridge.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/item_value.h"
#include "engine/formula/equation_target.h"

namespace {

long g_allocations = 0;

constexpr long kAccounts = 1000;
constexpr const wchar_t* kRule = L"Destination.Cost > Source.Cost * 0.5 and Destination.TDQ <> 0";

// Accounts 1 to kAccounts with a cost and a total driver quantity; nothing else.
class RuleTarget : public CEquationTarget {
public:
    RuleTarget() : m_cost(kAccounts + 1), m_tdq(kAccounts + 1)
    {
        for (long id = 1; id <= kAccounts; ++id) {
            m_cost[id] = static_cast<double>((id * 7919) % 1000);
            m_tdq[id] = static_cast<double>(id % 5);
        }
    }

    COID FindAttribute(const wchar_t*, bool*) override { return COID(); }
    COID FindDim(const wchar_t*) override { return COID(EItemType(24), -1, -1); }
    COID IntersectionMember(COID, COID) override { return COID(EItemType(37), -1, -1); }
    bool ItemExists(const COID&) override { return false; }
    bool IsChildOf(const COID&, const COID&, const wchar_t*) override { return false; }

    CItemValue GetValue(const COID& item, const CPropertyContext& context) override
    {
        if (item.type != EItemType(3) || item.id < 1 || item.id > kAccounts)
            return CItemValue();
        switch (static_cast<int>(context.property)) {
        case 1001: return CItemValue(m_cost[item.id]);
        case 1036: return CItemValue(m_tdq[item.id]);
        default: return CItemValue();
        }
    }

private:
    std::vector<double> m_cost;
    std::vector<double> m_tdq;
};

// The message texts of the host's catalogue: none are needed while rules hold.
void NoMessage(int, wchar_t* buffer, int* capacity)
{
    if (buffer && capacity && *capacity > 0)
        buffer[0] = L'\0';
}

void BM_RuleOverCandidatePairs(benchmark::State& state)
{
    static BridgeCallbackTable table{};
    table.GetMessageWide = &NoMessage;
    register_funcs(&table);

    RuleTarget target;
    CItemValue out;
    const long beforeParse = g_allocations;
    target.EvaluateRule(EItemType(5), 1, 2, L"Rule", kRule, out);  // parses once
    const long parseAllocations = g_allocations - beforeParse;

    long pairs = 0;
    long holding = 0;
    long failures = 0;
    const long before = g_allocations;
    for (auto _ : state) {
        for (long source = 1; source <= kAccounts; ++source) {
            for (long candidate = 1; candidate <= kAccounts; ++candidate) {
                if (!target.EvaluateRule(EItemType(5), source, candidate, L"Rule", kRule, out))
                    ++failures;
                holding += out.getType() == eDtBoolean && out.getBool();
            }
        }
        pairs += kAccounts * kAccounts;
    }
    const long allocations = g_allocations - before;
    state.SetItemsProcessed(pairs);
    state.counters["evals/s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
    state.counters["allocs/eval"] = static_cast<double>(allocations) / static_cast<double>(pairs);
    state.counters["allocs/parse"] = static_cast<double>(parseAllocations);
    state.counters["failures"] = static_cast<double>(failures);
    state.counters["held"] = static_cast<double>(holding) / static_cast<double>(pairs);
}

BENCHMARK(BM_RuleOverCandidatePairs)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

// Counting replacements of the global allocation functions. They stay out of line so that the
// compiler never pairs an inlined malloc with an inlined free of the other side.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
