// The calculation's passes against their map-based forms (tests/reference): the same model
// calculated by each must leave the same bits everywhere a calculation writes — every account's
// and unit's measures, reciprocal cells, TDQs, idle and allocated values, every flow's
// quantities, costs, idle values and changed mark, the cycles with their handles and members,
// every summary entry in posting order and the equation errors.
#include "engine/algo/calculate.h"
#include "engine/algo/tests/algo_fixture.h"
#include "engine/algo/tests/reference/calculate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <string>

namespace orvik::test {
namespace {

// One calculation with a summary, a context and a model of its own.
struct Calculation {
    Calculation()
    {
        record.m_nSeqDriverLimit = -1;
        context.emplace(record, L"Calculate", &summary);
        m.m_oContext = *context;
    }

    std::wstring operationId = L"A7";
    CXML record = TestRecord();
    COperationSummary summary{record, operationId};
    std::optional<CCommandContext> context;
    CModel m;
    CLoadAssertion loader{m};
    CSaver saver{m};
    CEquationAdaptor adaptor{m, loader};
};

std::string Bits(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

void Flows(std::ostringstream& out, const CModel& m, const char* kind, const auto& flows)
{
    for (const auto& [key, flow] : flows) {
        const FixVarValue calculated = flow.CalculatedQuantity();
        const FixVarValue cost = flow.TotalCost(m);
        out << kind << key.m_nSrcId << '>' << key.m_nDestId << ' ' << Bits(calculated.Fixed())
            << ' ' << Bits(calculated.Variable()) << ' ' << Bits(flow.GetDriverQuantityBasic())
            << ' ' << Bits(cost.Fixed()) << ' ' << Bits(cost.Variable()) << ' '
            << Bits(flow.IdleQtyUE(m)) << ' ' << Bits(flow.AssignedIdleQty(m)) << ' '
            << Bits(flow.IdleCost(m)) << ' ' << Bits(flow.AllocatedCost(m))
            << (flow.IsChanged() ? " changed" : "") << '\n';
    }
}

// Everything the calculation left, one line per item, doubles by their bits.
std::string Fingerprint(Calculation& c)
{
    std::ostringstream out;
    const CModel& m = c.m;
    for (const auto& [id, a] : m.m_mapAccounts) {
        out << "account " << id << ' ' << a.ModuleId();
        for (const ESOURCE_DIM i : {ESOURCE_DIM(0), ESOURCE_DIM(1), eSrcEntered})
            out << ' ' << Bits(a.PrimaryCost(i));
        if (const RecipBlock* recip = a.GetRecipBlock())
            for (const ESRCRECIP_DIM s : {eRecipAssigned, eRecipBOC})
                for (const ERECIP_DIM r : {eRecipReceived, eRecipGiven})
                    out << " r" << Bits((*recip)[s][r]);
        out << ' ' << Bits(a.TDQBasic()) << ' ' << Bits(a.TDQCalc(m)) << ' ' << Bits(a.TDQ(m))
            << ' ' << Bits(a.AssignedIdleQty(m)) << ' ' << Bits(a.IdleCost(m)) << ' '
            << Bits(a.AllocatedCostIn(m)) << ' ' << Bits(a.AllocatedCostOut(m)) << ' '
            << a.EqnError() << '\n';
    }
    for (const auto& [id, u] : m.m_mapExtUnits)
        out << "unit " << id << ' ' << Bits(u.TDQBasic()) << ' ' << Bits(u.TDQ(m)) << ' '
            << Bits(u.AssignedCost(m)) << ' ' << Bits(u.AllocatedCostOut(m)) << '\n';
    Flows(out, m, "A", m.m_mapAssignments);
    Flows(out, m, "I", m.m_mapIBOCs);
    Flows(out, m, "X", m.m_mapXBOCs);
    for (const auto& [handle, members] : m.m_mapCycles) {
        out << "cycle " << handle << ':';
        for (long member : members)
            out << ' ' << member;
        out << '\n';
    }
    for (const std::string& entry : PostedEntries(c.summary))
        out << "message " << entry << '\n';
    for (const std::string& entry : PostedEqnErrorsOf(c.summary))
        out << "equation " << entry << '\n';
    return out.str();
}

template <class Algorithm>
void Calculate(Calculation& c, std::ostringstream& failure)
{
    try {
        Algorithm calculation(c.m, c.loader, c.saver, c.adaptor, 3131);
        calculation.OnCalculate();
    } catch (const std::exception& e) {
        failure << "thrown: " << e.what() << '\n';
    } catch (...) {
        failure << "thrown\n";
    }
}

using BuildModel = std::function<void(CModel&)>;

// The fingerprints of the model calculated by today's passes and by the map-based ones.
std::pair<std::string, std::string> Compare(const BuildModel& build)
{
    Calculation current, reference;
    build(current.m);
    build(reference.m);
    std::ostringstream a, b;
    Calculate<CCalculateAlgorithm>(current, a);
    Calculate<reference::CCalculateAlgorithm>(reference, b);
    return {a.str() + Fingerprint(current), b.str() + Fingerprint(reference)};
}

CDriver MakeDriver(long id, EDriverType type, bool fixed, bool variable, bool weighted, int idle,
                   long sequence, const std::wstring& formula)
{
    return CDriver(id, L"D" + std::to_wstring(id), type, fixed, variable, weighted, formula,
                   sequence, ePropNone, ePropNone, EIdleQuantity(idle), false,
                   EDriverQuantityType(0), false, L"");
}

// A random model of 30 to 300 accounts with gaps between their ids: drivers of every kind and
// idle method, some of a second sequence, formulas that work and formulas that fail; entered
// cost, user TDQs and outputs; external units with their cost elements; assignments mostly
// forward with some backward to close cycles, self flows, internal cost elements of their own
// and on assignments' keys, negative and variable quantities, flows from ids the model does not
// hold and a few to such ids.
void RandomModel(CModel& m, unsigned seed)
{
    std::mt19937 rng(seed);
    const auto pick = [&rng](long n) { return static_cast<long>(rng() % static_cast<unsigned>(n)); };
    const auto chance = [&pick](int percent) { return pick(100) < percent; };
    ModelBuilder b(m);

    static const wchar_t* const kFormulas[] = {L"2", L"3 * 4", L"1 / 0", L"0.5"};
    const long drivers = 8 + pick(8);
    for (long d = 1; d <= drivers; ++d) {
        const auto type = EDriverType(1 + (d - 1) % 7);
        const bool fixed = type == eDriverCalculated || !chance(15);
        m.m_mapDrivers.insert_or_assign(
            d, MakeDriver(d, type, fixed, chance(40), chance(30), static_cast<int>(pick(5)),
                          chance(20) ? 2 : 1,
                          type == eDriverCalculated ? kFormulas[pick(4)] : L""));
    }

    std::vector<long> ids;
    const long accounts = 30 + pick(271);
    long id = 0;
    for (long i = 0; i < accounts; ++i) {
        id += 1 + (chance(20) ? 1 + pick(3) : 0);
        ids.push_back(id);
        CAccount& a = b.Account(id, EModule(1 + pick(3)), chance(5) ? 0 : 1 + pick(drivers));
        if (chance(40))
            a.SetMeasure(eSrcEntered, static_cast<double>(pick(2000)) - (chance(5) ? 3000.0 : 0));
        if (chance(5))
            a.UserTDQ(static_cast<double>(pick(50)));
        if (chance(5))
            a.UserOutput(static_cast<double>(pick(20)));
    }
    const long missing = id + 1 + pick(3);   // past every account
    const auto account = [&] {
        if (chance(2))
            return missing + pick(2);
        return ids[static_cast<size_t>(pick(static_cast<long>(ids.size())))];
    };
    const auto first = [&] { return ids[static_cast<size_t>(pick(4))]; };
    const auto last = [&] { return ids[ids.size() - 1 - static_cast<size_t>(pick(4))]; };
    const auto quantity = [&] {
        const double fixed = static_cast<double>(pick(12)) - (chance(5) ? 15.0 : 0.0);
        const double variable = chance(20) ? static_cast<double>(pick(5)) - 1.0 : 0.0;
        return FixVarValue(fixed, variable);
    };

    const long units = 1 + pick(6);
    for (long u = 0; u < units; ++u) {
        const long unit = 1000000 + u;
        b.Unit(unit, chance(15) ? 0.0 : static_cast<double>(1 + pick(9)));
        for (long k = pick(6); k > 0; --k)
            b.XBOC(unit, account(), quantity());
    }
    b.XBOC(999999, ids.front(), quantity());   // a unit the model does not hold

    const long flows = accounts * (1 + pick(3));
    for (long f = 0; f < flows; ++f) {
        const size_t at = static_cast<size_t>(pick(static_cast<long>(ids.size())));
        long source = ids[at], destination;
        if (chance(3))
            destination = source;
        else if (chance(8))
            destination = ids[static_cast<size_t>(pick(static_cast<long>(at) + 1))];
        else if (at + 1 < ids.size())
            destination = ids[at + 1 + static_cast<size_t>(
                                            pick(static_cast<long>(ids.size() - at - 1)))];
        else
            continue;
        if (chance(80))
            b.Assignment(source, destination, quantity());
        else
            b.IBOC(source, destination, quantity());
        if (chance(5))
            b.IBOC(source, destination, quantity());   // on the assignment's key
    }
    // Flows to ids the model lacks keep their sources, and all that feeds them, waiting; flows
    // from such ids keep their destinations, and all they feed, waiting: a few of each, from the
    // first accounts, which little feeds, and to the last ones, which feed little.
    for (long k = pick(3); k > 0; --k)
        b.Assignment(first(), missing + pick(2), quantity());
    for (long k = pick(3); k > 0; --k)
        b.Assignment(missing + pick(2), last(), quantity());
    if (chance(30))
        b.IBOC(first(), missing + 2, quantity());
    if (chance(30))
        b.IBOC(missing + 2, last(), quantity());
}

class CalculationReferenceTest : public FakeHostTest {
protected:
    CalculationReferenceTest()
    {
        ScriptSummaryTexts(host);
        COperationSummary::m_mapIdStrings.clear();
    }
};

TEST_F(CalculationReferenceTest, RandomModelsGiveTheSameBits)
{
    for (unsigned seed = 1; seed <= 200; ++seed) {
        const auto [current, reference] = Compare([seed](CModel& m) { RandomModel(m, seed); });
        ASSERT_EQ(current, reference) << "seed " << seed;
    }
}

// The cost flow works out beforehand the order in which its walk will price the flows, to ask
// for their memory early: on every model the walk must take every flow the schedule foresaw, in
// that order (a schedule that went astray would cost time, not a result, so only this shows it).
TEST_F(CalculationReferenceTest, TheCostFlowWalkFollowsItsSchedule)
{
    for (unsigned seed = 1; seed <= 200; ++seed) {
        Calculation c;
        RandomModel(c.m, seed);
        std::ostringstream failure;
        Calculate<CCalculateAlgorithm>(c, failure);
        const CWalkSchedule& schedule = c.m.FlowGraph().Schedule();
        ASSERT_EQ(failure.str(), "") << "seed " << seed;
        ASSERT_EQ(schedule.Next(), static_cast<int>(schedule.size())) << "seed " << seed;
    }
}

// The odd cases, each in a model of its own.
TEST_F(CalculationReferenceTest, OddCasesGiveTheSameBits)
{
    const struct {
        const char* name;
        BuildModel build;
    } cases[] = {
        {"flows from missing sources share the account -1",
         [](CModel& m) {
             ModelBuilder b(m);
             b.Driver(1, eDriverQuantity);
             b.Account(1, eModuleResource, 1).SetMeasure(eSrcEntered, 100.0);
             b.Account(2, eModuleActivity, 1);
             b.Assignment(1, 2, {3, 0});
             b.Assignment(7, 2, {2, 0});
             b.Assignment(8, 2, {5, 0});
             b.IBOC(9, 1, {1, 0});
         }},
        {"a flow to a missing destination stays pending",
         [](CModel& m) {
             ModelBuilder b(m);
             b.Driver(1, eDriverQuantity);
             b.Account(1, eModuleResource, 1).SetMeasure(eSrcEntered, 100.0);
             b.Account(2, eModuleActivity, 1);
             b.Assignment(1, 2, {3, 0});
             b.Assignment(1, 40, {2, 0});
             b.Assignment(2, 41, {2, 0});
         }},
        {"an assignment and a cost element on one key",
         [](CModel& m) {
             ModelBuilder b(m);
             b.Driver(1, eDriverQuantity);
             b.Account(1, eModuleResource, 1).SetMeasure(eSrcEntered, 100.0);
             b.Account(2, eModuleActivity, 1);
             b.Account(3, eModuleActivity, 1);
             b.Assignment(1, 2, {3, 0});
             b.IBOC(1, 2, {1, 0});
             b.Assignment(2, 3, {1, 0});
             b.IBOC(3, 2, {1, 0});
             b.Assignment(3, 2, {1, 0});
         }},
    };
    for (const auto& c : cases) {
        const auto [current, reference] = Compare(c.build);
        EXPECT_EQ(current, reference) << c.name;
    }
}

} // namespace
} // namespace orvik::test
