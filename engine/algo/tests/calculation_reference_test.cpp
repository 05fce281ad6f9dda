// The calculation's passes against their map-based forms (tests/reference): the same model
// calculated by each must leave the same bits everywhere a calculation writes — every account's
// and unit's measures, reciprocal cells, TDQs, idle and allocated values, every flow's
// quantities, costs, idle values and changed mark, the cycles with their handles and members,
// every summary entry in posting order, the equation errors and the starting sources that
// consumption's clean-up reports — or be refused the same way. Models come fresh or with their
// flow graph prepared as loading leaves it, and some are calculated again after a change.
#include "engine/algo/calculate.h"
#include "engine/algo/consumption.h"
#include "engine/algo/tests/algo_fixture.h"
#include "engine/algo/tests/reference/calculate.h"
#include "engine/algo/tests/reference/consumption.h"
#include "engine/foundation/exceptions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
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

// One line of the fingerprint; a value computed on demand from flows to an id the model lacks
// (a model refused before consumption made accounts for them) ends the line.
template <class Write>
void Line(std::ostringstream& out, Write write)
{
    std::ostringstream line;
    try {
        write(line);
    } catch (const std::out_of_range&) {
        line << " (reads a missing item)";
    }
    out << line.str() << '\n';
}

// Everything the calculation left, one line per item, doubles by their bits.
std::string Fingerprint(Calculation& c)
{
    std::ostringstream out;
    const CModel& m = c.m;
    for (const auto& [id, a] : m.m_mapAccounts)
        Line(out, [&, id = id, &a = a](std::ostringstream& line) {
            line << "account " << id << ' ' << a.ModuleId();
            for (const ESOURCE_DIM i : {ESOURCE_DIM(0), ESOURCE_DIM(1), eSrcEntered})
                line << ' ' << Bits(a.PrimaryCost(i));
            if (const RecipBlock* recip = a.GetRecipBlock())
                for (const ESRCRECIP_DIM s : {eRecipAssigned, eRecipBOC})
                    for (const ERECIP_DIM r : {eRecipReceived, eRecipGiven})
                        line << " r" << Bits((*recip)[s][r]);
            line << ' ' << Bits(a.TDQBasic()) << ' ' << Bits(a.TDQCalc(m)) << ' '
                 << Bits(a.TDQ(m)) << ' ' << Bits(a.AssignedIdleQty(m)) << ' '
                 << Bits(a.IdleCost(m)) << ' ' << Bits(a.AllocatedCostIn(m)) << ' '
                 << Bits(a.AllocatedCostOut(m)) << ' ' << a.EqnError();
        });
    for (const auto& [id, u] : m.m_mapExtUnits)
        Line(out, [&, id = id, &u = u](std::ostringstream& line) {
            line << "unit " << id << ' ' << Bits(u.TDQBasic()) << ' ' << Bits(u.TDQ(m)) << ' '
                 << Bits(u.AssignedCost(m)) << ' ' << Bits(u.AllocatedCostOut(m));
        });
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

// Today's passes and the map-based ones.
struct Current {
    using Algorithm = CCalculateAlgorithm;
    using Consumption = CConsumptionAlgorithm;
    static void BeforeCleanup(CModel&) {}
};
struct Reference {
    using Algorithm = reference::CCalculateAlgorithm;
    using Consumption = reference::CConsumptionAlgorithm;
    // The map-based clean-up reads the destination indexes that its pass builds first.
    static void BeforeCleanup(CModel& m)
    {
        m.BuildIndexAssignmentsByDest();
        m.BuildIndexIBOCByDest();
    }
};

// Calculates the model; what it threw, then the starting sources that consumption's clean-up
// reports for the model as the calculation left it.
template <class Passes>
void Calculate(Calculation& c, std::ostringstream& out)
{
    typename Passes::Algorithm calculation(c.m, c.loader, c.saver, c.adaptor, 3131);
    try {
        calculation.OnCalculate();
    } catch (const CZELTProcException& e) {
        const std::wstring text = e.Description();
        out << "refused: " << e.Error() << ' ' << std::string(text.begin(), text.end()) << '\n';
    } catch (const std::exception& e) {
        out << "thrown: " << e.what() << '\n';
    } catch (...) {
        out << "thrown\n";
    }
    Passes::BeforeCleanup(c.m);
    typename Passes::Consumption consumption(c.m, c.loader, c.saver, c.adaptor, 3133,
                                             calculation.SequenceEngine());
    out << "starts:";
    for (long id : consumption.StartingSources())
        out << ' ' << id;
    out << '\n';
}

using BuildModel = std::function<void(CModel&)>;
using ChangeModel = std::function<void(CModel&)>;

// How a comparison runs: the graph of today's model prepared before the run, as loading leaves
// it; a change made to both models after the first calculation and a second calculation.
struct Course {
    bool prepared = false;
    ChangeModel change;
};

// The fingerprints of the model calculated by today's passes and by the map-based ones.
std::pair<std::string, std::string> Compare(const BuildModel& build, const Course& course = {})
{
    Calculation current, reference;
    build(current.m);
    build(reference.m);
    if (course.prepared)
        current.m.PrepareFlowGraph();
    std::ostringstream a, b;
    Calculate<Current>(current, a);
    Calculate<Reference>(reference, b);
    if (course.change) {
        a << Fingerprint(current) << "changed\n";
        b << Fingerprint(reference) << "changed\n";
        course.change(current.m);
        course.change(reference.m);
        Calculate<Current>(current, a);
        Calculate<Reference>(reference, b);
    }
    return {a.str() + Fingerprint(current), b.str() + Fingerprint(reference)};
}

CDriver MakeDriver(long id, EDriverType type, bool fixed, bool variable, bool weighted, int idle,
                   long sequence, const std::wstring& formula)
{
    return CDriver(id, L"D" + std::to_wstring(id), type, fixed, variable, weighted, formula,
                   sequence, ePropNone, ePropNone, EIdleQuantity(idle), false,
                   EDriverQuantityType(0), false, L"");
}

// The settings a random model varies beside its own draws.
struct Settings {
    enum Ids {
        eIdsAsEver,         // 1 upwards; missing ids past every account
        eNegativeIds,       // from below zero, without -1; missing ids below every account
        eReservedAccount,   // from below zero, -1 an account; no missing ids
        eReservedMissing,   // 1 upwards; -1 the only missing id
        eRangeEnds,         // the first and last account at the ends of the range of long, the
                            // missing ids beside them
        eReservedClash      // -1 an account and missing ids below every account: refused
    } ids = eIdsAsEver;
    E_FLOW_COST flowCost = eFlowCostAll;
    bool disabledUnits = false;   // units driven by a driver of the second sequence
    bool loadedValues = false;    // flows with the values a load gives them
    bool salesVolumes = false;    // sources and destinations of generated assignments
};

// The settings of a seed, drawn apart from the model so that a seed with none keeps its model.
Settings SettingsOf(unsigned seed)
{
    std::mt19937 rng(seed * 2654435761u + 17u);
    Settings settings;
    const unsigned ids = rng() % 20;
    settings.ids = ids < 10 ? Settings::eIdsAsEver : static_cast<Settings::Ids>((ids - 10) / 2 + 1);
    const unsigned cost = rng() % 10;
    settings.flowCost = cost == 0 ? eFlowCostBOC : cost == 1 ? eFlowCostAssignment : eFlowCostAll;
    settings.disabledUnits = rng() % 4 == 0;
    settings.loadedValues = rng() % 4 == 0;
    settings.salesVolumes = rng() % 4 == 0;
    return settings;
}

// A random model of 30 to 300 accounts with gaps between their ids: drivers of every kind and
// idle method, some of a second sequence, formulas that work and formulas that fail; entered
// cost, user TDQs and outputs; external units with their cost elements; assignments mostly
// forward with some backward to close cycles, self flows, internal cost elements of their own
// and on assignments' keys, negative and variable quantities, flows from ids the model does not
// hold and a few to such ids; then what the settings add.
void RandomModel(CModel& m, unsigned seed, const Settings& settings)
{
    std::mt19937 rng(seed);
    const auto pick = [&rng](long n) { return static_cast<long>(rng() % static_cast<unsigned>(n)); };
    const auto chance = [&pick](int percent) { return pick(100) < percent; };
    ModelBuilder b(m);
    m.m_eFlowCost = settings.flowCost;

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

    const bool negative = settings.ids == Settings::eNegativeIds ||
                          settings.ids == Settings::eReservedAccount ||
                          settings.ids == Settings::eReservedClash;
    const bool reservedAccount = settings.ids == Settings::eReservedAccount ||
                                 settings.ids == Settings::eReservedClash;
    std::vector<long> ids;
    const long accounts = 30 + pick(271);
    long id = negative ? -(7 * accounts) / 10 : 0;   // -1 falls among the accounts
    for (long i = 0; i < accounts; ++i) {
        const long previous = id;
        id += 1 + (chance(20) ? 1 + pick(3) : 0);
        if (reservedAccount && previous < -1 && id >= -1)
            id = -1;
        else if (settings.ids == Settings::eNegativeIds && id == -1)
            id = 0;
        long at = id;
        if (settings.ids == Settings::eRangeEnds && i == 0)
            at = LONG_MIN;
        else if (settings.ids == Settings::eRangeEnds && i == accounts - 1)
            at = LONG_MAX;
        ids.push_back(at);
        CAccount& a = b.Account(at, EModule(1 + pick(3)), chance(5) ? 0 : 1 + pick(drivers));
        if (chance(40))
            a.SetMeasure(eSrcEntered, static_cast<double>(pick(2000)) - (chance(5) ? 3000.0 : 0));
        if (chance(5))
            a.UserTDQ(static_cast<double>(pick(50)));
        if (chance(5))
            a.UserOutput(static_cast<double>(pick(20)));
    }
    const long past = id + 1 + pick(3);   // past every account
    // The missing ids the flows name (k = 0, 1, 2).
    const auto missing = [&](long k) {
        switch (settings.ids) {
        case Settings::eNegativeIds:
        case Settings::eReservedClash: return ids.front() - 1 - k;
        case Settings::eReservedAccount: return ids[static_cast<size_t>(k)];
        case Settings::eReservedMissing: return -1L;
        case Settings::eRangeEnds: return k == 0 ? LONG_MIN + 1 : LONG_MAX - k;
        case Settings::eIdsAsEver: break;
        }
        return past + k;
    };
    const auto account = [&] {
        if (chance(2))
            return missing(pick(2));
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
        b.Assignment(first(), missing(pick(2)), quantity());
    for (long k = pick(3); k > 0; --k)
        b.Assignment(missing(pick(2)), last(), quantity());
    if (chance(30))
        b.IBOC(first(), missing(2), quantity());
    if (chance(30))
        b.IBOC(missing(2), last(), quantity());

    if (settings.ids == Settings::eNegativeIds || settings.ids == Settings::eRangeEnds) {
        // Missing ids below (or at the ends of) the accounts that feed any account, a cycle too:
        // the walks and the cycle search meet them first.
        for (long k = 1 + pick(3); k > 0; --k)
            b.Assignment(missing(pick(3)), ids[static_cast<size_t>(pick(accounts))], quantity());
    }
    if (settings.disabledUnits) {
        // A driver of the second sequence for some units, a cost-element driver for the others.
        m.m_mapDrivers.insert_or_assign(drivers + 1, MakeDriver(drivers + 1, eDriverBOC, true,
                                                                true, false, 0, 2, L""));
        m.m_mapDrivers.insert_or_assign(drivers + 2, MakeDriver(drivers + 2, eDriverBOC, true,
                                                                true, false, 0, 1, L""));
        for (auto& [unit, u] : m.m_mapExtUnits)
            u.DriverId(m, chance(50) ? drivers + 1 : drivers + 2);
    }
    if (settings.loadedValues) {
        // What a load brings of an earlier calculation and of the user.
        const auto load = [&](CAllocation& flow) {
            if (!chance(30))
                return;
            flow.CalculatedQuantity(eFixed, static_cast<double>(pick(10)));
            flow.CalculatedQuantity(eVariable, static_cast<double>(pick(3)));
            flow.DriverQuantityBasic(static_cast<double>(pick(10)));
            flow.Cost(eFixed, static_cast<double>(pick(100)));
            flow.Cost(eVariable, static_cast<double>(pick(10)));
            flow.SetAssignedIdleQty(m, static_cast<double>(pick(3)), false);
            flow.SetAssignedIdleCost(m, static_cast<double>(pick(50)), false);
            if (chance(30))
                flow.SetAllocatedCost(m, static_cast<double>(pick(40)), false);
            if (chance(50))
                flow.IdleQtyUE(m) = static_cast<double>(pick(5));
        };
        for (auto& [key, flow] : m.m_mapAssignments)
            load(flow);
        for (auto& [key, flow] : m.m_mapIBOCs)
            load(flow);
        for (auto& [key, flow] : m.m_mapXBOCs)
            load(flow);
    }
    if (settings.salesVolumes) {
        // Members of the dimension of the matching module: sources of a sales-volume driver
        // reach the accounts that sell with the same member (or any, for members 0 and 1).
        m.m_vecDimensionIds = {1001, 1002};
        m.m_mapModuleDimensions = {{1, 1001}, {4, 1002}};
        for (auto& [key, a] : m.m_mapAccounts) {
            a.ParentIdVector() = {0, pick(5)};
            if (chance(30))
                a.Sell(static_cast<double>(pick(30)));
        }
    }
}

void RandomModel(CModel& m, unsigned seed)
{
    RandomModel(m, seed, SettingsOf(seed));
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
        Course course;
        course.prepared = seed % 3 == 0;
        const auto [current, reference] =
            Compare([seed](CModel& m) { RandomModel(m, seed); }, course);
        ASSERT_EQ(current, reference) << "seed " << seed;
    }
}

// A change to a calculated model, the same for both: an account removed (its flows stay, so its
// id goes missing) and one added under an id that flows name, a flow added, one removed and one
// replaced (a map of the same size), a driver and a quantity changed.
void ChangeRandomModel(CModel& m, unsigned seed)
{
    std::mt19937 rng(seed + 1000u);
    const auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
    ModelBuilder b(m);
    const auto nth = [&pick](auto& map) {
        return std::next(map.begin(), static_cast<long>(pick(map.size())));
    };
    m.m_mapAccounts.erase(nth(m.m_mapAccounts));
    std::vector<long> ids;   // the accounts of their own id
    for (const auto& [id, account] : m.m_mapAccounts)
        if (account.Id() == id)
            ids.push_back(id);
    const auto any = [&] { return ids[pick(ids.size())]; };

    for (const auto& [id, account] : m.m_mapAccounts)
        if (account.Id() != id) {   // an id a flow names: it gets an account of its own
            b.Account(id, eModuleActivity, 1).SetMeasure(eSrcEntered, 50.0);
            break;
        }
    b.Assignment(any(), any(), {2, 0});
    m.m_mapAssignments.erase(nth(m.m_mapAssignments));
    if (!m.m_mapIBOCs.empty()) {
        m.m_mapIBOCs.erase(nth(m.m_mapIBOCs));
        b.IBOC(any(), any(), {3, 1});
    }
    CAccount& driven = m.m_mapAccounts.at(any());
    driven.DriverId(m, driven.DriverId() == 1 ? 2 : 1);
    nth(m.m_mapAssignments)->second.UserQuantity(eFixed, 7.0);
}

// Calculated, changed and calculated again on the same model objects: the second calculation
// must see the change wherever the first left state (the flow graph, its items and schedule).
TEST_F(CalculationReferenceTest, ModelsCalculatedAgainAfterAChangeGiveTheSameBits)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        Settings settings = SettingsOf(seed);
        if (settings.ids == Settings::eReservedClash)   // refused at once
            settings.ids = Settings::eNegativeIds;
        Course course;
        course.prepared = seed % 2 == 0;
        course.change = [seed](CModel& m) { ChangeRandomModel(m, seed); };
        const auto [current, reference] =
            Compare([seed, settings](CModel& m) { RandomModel(m, seed, settings); }, course);
        ASSERT_EQ(current, reference) << "seed " << seed;
    }
}

// The cost flow works out beforehand the order in which its walk will price the flows, to ask
// for their memory early: on every model the walk must take every flow the schedule foresaw, in
// that order (a schedule that went astray would cost time, not a result, so only this shows it).
TEST_F(CalculationReferenceTest, TheCostFlowWalkFollowsItsSchedule)
{
    for (unsigned seed = 1; seed <= 200; ++seed) {
        if (SettingsOf(seed).ids == Settings::eReservedClash)
            continue;   // refused
        Calculation c;
        RandomModel(c.m, seed);
        CCalculateAlgorithm calculation(c.m, c.loader, c.saver, c.adaptor, 3131);
        ASSERT_NO_THROW(calculation.OnCalculate()) << "seed " << seed;
        const CWalkSchedule& schedule = c.m.FlowGraph().Schedule();
        ASSERT_EQ(schedule.Next(), static_cast<int>(schedule.size())) << "seed " << seed;
    }
}

// An item of a small model: an account (with its entered cost, 0 for none), a unit (with its
// cost) or a flow (with its fixed quantity).
struct It {
    enum Kind { eAccount, eUnit, eAssignment, eIBOC, eXBOC } kind;
    long id;            // the item, or the flow's source
    long destination;   // the flow's
    double value;

    static It Account(long id, double entered = 0) { return {eAccount, id, 0, entered}; }
    static It Unit(long id, double cost) { return {eUnit, id, 0, cost}; }
    static It Assignment(long s, long d, double q) { return {eAssignment, s, d, q}; }
    static It IBOC(long s, long d, double q) { return {eIBOC, s, d, q}; }
    static It XBOC(long s, long d, double q) { return {eXBOC, s, d, q}; }
};

// Adds the items to a model, every account driven by driver 1 (quantity based).
BuildModel Small(std::vector<It> items)
{
    return [items](CModel& m) {
        ModelBuilder b(m);
        b.Driver(1, eDriverQuantity);
        for (const It& i : items) {
            switch (i.kind) {
            case It::eAccount: {
                CAccount& account = b.Account(i.id, eModuleActivity, 1);
                if (i.value != 0)
                    account.SetMeasure(eSrcEntered, i.value);
                break;
            }
            case It::eUnit: b.Unit(i.id, i.value); break;
            case It::eAssignment: b.Assignment(i.id, i.destination, {i.value, 0}); break;
            case It::eIBOC: b.IBOC(i.id, i.destination, {i.value, 0}); break;
            case It::eXBOC: b.XBOC(i.id, i.destination, {i.value, 0}); break;
            }
        }
    };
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
        {"the account -1 among negative ids, no id missing",
         Small({It::Account(-3, 100), It::Account(-1, 10), It::Account(5), It::Unit(100, 1),
                It::XBOC(100, -1, 10), It::Assignment(-3, -1, 1), It::Assignment(-3, 5, 1),
                It::Assignment(-1, 5, 2), It::IBOC(-1, -1, 1)})},
        {"-1 the only missing id: its flows are priced once",
         Small({It::Account(1, 100), It::Account(5), It::Unit(100, 1), It::XBOC(100, -1, 4),
                It::Assignment(1, -1, 1), It::Assignment(-1, 5, 2), It::IBOC(-1, 1, 1)})},
        {"accounts at both ends of the range of long, flows from missing ids beside them",
         Small({It::Account(LONG_MIN, 100), It::Account(1), It::Account(LONG_MAX),
                It::Assignment(LONG_MIN, 1, 1), It::Assignment(LONG_MIN, LONG_MAX, 3),
                It::Assignment(1, LONG_MAX, 1), It::Assignment(LONG_MIN + 1, LONG_MAX, 2),
                It::Assignment(LONG_MAX - 1, 1, 2)})},
        {"a missing id below every account feeds the later of two cycles (handles in the "
         "order of the accounts)",
         Small({It::Account(1, 100), It::Account(2), It::Account(5, 10), It::Account(6),
                It::Assignment(1, 2, 1), It::Assignment(2, 1, 1), It::Assignment(5, 6, 1),
                It::Assignment(6, 5, 1), It::Assignment(-5, 5, 1)})},
        {"an account listed in two given cycles, no flow between accounts (nothing detected)",
         [](CModel& m) {
             Small({It::Account(1, 100), It::Account(2, 10), It::Account(3), It::Unit(100, 2),
                    It::XBOC(100, 1, 5), It::XBOC(100, 2, 1), It::XBOC(100, 3, 2)})(m);
             ModelBuilder b(m);
             b.Cycle(1, {1, 2});
             b.Cycle(2, {2, 3});
         }},
        {"an assignment and a cost element on one key from the largest id",
         Small({It::Account(1), It::Account(LONG_MAX, 100), It::Assignment(LONG_MAX, 1, 3),
                It::IBOC(LONG_MAX, 1, 1)})},
    };
    for (const auto& c : cases) {
        const auto [current, reference] = Compare(c.build);
        EXPECT_EQ(current, reference) << c.name;
    }
}

// The passes give an id that flows name but the model lacks an account of the id -1 and walk
// it by that id. Beside a model's own -1 that would price the flows of -1 once more for every
// such account, and walk a chain from them back to one without end: such a model is refused
// before consumption, by both, naming the lowest such id; a model whose -1 stands alone
// calculates (above).
TEST_F(CalculationReferenceTest, TheIdOfMissingAccountsBesideTheModelsOwnIsRefused)
{
    const struct {
        const char* name;
        BuildModel build;
        ChangeModel change;
        const char* refused;
    } cases[] = {
        {"the account -1 and a missing source below it feed one destination (priced twice)",
         Small({It::Account(-1, 100), It::Account(5), It::Unit(100, 1), It::XBOC(100, -1, 10),
                It::Assignment(-1, 5, 1), It::Assignment(-5, 5, 1)}),
         nullptr, "refused: 3270 account -5\n"},
        {"flows of -1 reach a missing destination of an external cost element (a cost flow "
         "without end)",
         Small({It::Account(-1, 10), It::Unit(100, 1), It::XBOC(100, 50, 1),
                It::Assignment(-1, 50, 1)}),
         nullptr, "refused: 3270 account 50\n"},
        {"a missing source feeds the account -1 (a consumption without end)",
         Small({It::Account(-1, 10), It::Assignment(60, -1, 1)}), nullptr,
         "refused: 3270 account 60\n"},
        {"a chain from the missing -1 back to another missing id",
         Small({It::Account(1, 100), It::Account(5), It::Unit(100, 1), It::XBOC(100, 7, 1),
                It::Assignment(-1, 5, 1), It::Assignment(5, 7, 1), It::IBOC(7, -1, 1)}),
         nullptr, "refused: 3270 account 7\n"},
        {"a unit of the id -1 beside a missing source",
         Small({It::Account(5), It::Unit(-1, 1), It::XBOC(-1, 5, 1), It::Assignment(9, 5, 1)}),
         nullptr, "refused: 3270 account 9\n"},
        {"the account -1 added after a calculation gave a missing id the account -1",
         Small({It::Account(5), It::Assignment(9, 5, 1)}),
         Small({It::Account(-1, 10), It::Assignment(-1, 5, 1)}), "refused: 3270 account 9\n"},
    };
    for (const auto& c : cases) {
        Course course;
        course.change = c.change;
        const auto [current, reference] = Compare(c.build, course);
        EXPECT_EQ(current, reference) << c.name;
        EXPECT_NE(current.find(c.refused), std::string::npos) << c.name << '\n' << current;
    }
}

} // namespace
} // namespace orvik::test
