// The measures of accounts, centers, external units and flows on small hand-built models; the
// expected numbers are worked out by hand in the comments.
#include "engine/foundation/eqn_error.h"
#include "engine/model/model.h"
#include "testing/model_builder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>

namespace {

using orvik::test::ModelBuilder;

constexpr double N = kNullMeasure;

double Err(EEqnError code)
{
    return CEqnError::GetEncodedValue(code);
}

struct PropRow {
    EProperty property;
    double value;
};

// The saver's double properties of an account, center or external unit.
template <class Item>
void ExpectProps(const Item& item, const CModel& model, std::initializer_list<PropRow> rows)
{
    for (const PropRow& row : rows)
        EXPECT_DOUBLE_EQ(item.Prop(model, row.property), row.value) << row.property;
}

// A driver of the kind whose accounts take user-entered allocated costs.
void AddAllocatingDriver(CModel& model, long id, EDriverType type)
{
    const CDriver driver(id, L"allocating", type, true, false, false, L"", 1, ePropNone, ePropNone,
                         EIdleQuantity(0), true, EDriverQuantityType(1), false, L"");
    model.m_mapDrivers.insert_or_assign(id, driver);
}

// ---- quantities ----------------------------------------------------------------------------------------

struct QuantityCase {
    const char* name;
    EDriverType kind;
    double userTDQ;
    double userOutput;
    double sold;
    std::optional<double> outflow;   // the calculated quantity of one outgoing assignment
    double tdq, consumed, used, output, capacity, idle;
};

// The model's default output quantity is 50 throughout.
const QuantityCase kQuantityCases[] = {
    // Percentage without user TDQ: TDQ 100, idle 100 - used.
    {"percentage", eDriverPercentage, N, N, N, 30.0, 100.0, 30.0, 30.0, 30.0, 30.0, 70.0},
    {"percentage fully used", eDriverPercentage, N, N, N, 100.0, 100.0, 100.0, 100.0, 100.0, 100.0, N},
    // Percentage without flows or sold quantity uses nothing.
    {"percentage unused", eDriverPercentage, N, N, N, std::nullopt, 100.0, 0.0, 0.0, 0.0, 0.0, 100.0},
    // Evenly assigned ignores the user TDQ and the user output (capacity still reads it).
    {"evenly", eDriverEvenlyAssigned, 80.0, 90.0, N, 20.0, 20.0, 20.0, 20.0, 20.0, 90.0, 0.0},
    {"evenly unused", eDriverEvenlyAssigned, N, N, N, std::nullopt, 0.0, 0.0, 0.0, 0.0, 0.0, N},
    // Neither flows nor sold quantity: the default output quantity.
    {"default output", eDriverQuantity, N, N, N, std::nullopt, 50.0, 0.0, 50.0, 50.0, 0.0, N},
    {"unknown driver", eDriverUnknown, N, N, N, std::nullopt, 50.0, 0.0, 50.0, 50.0, 0.0, N},
    // A sold quantity counts as consumption.
    {"sold only", eDriverQuantity, N, N, 5.0, std::nullopt, 5.0, 5.0, 5.0, 5.0, 5.0, N},
    {"sold and flows", eDriverQuantity, N, N, 5.0, 25.0, 30.0, 30.0, 30.0, 30.0, 30.0, N},
    // A user TDQ other than 0 gives idle = TDQ - used.
    {"user TDQ", eDriverQuantity, 40.0, 60.0, N, 25.0, 40.0, 25.0, 25.0, 60.0, 60.0, 15.0},
    {"user TDQ 0", eDriverQuantity, 0.0, N, N, 25.0, 0.0, 25.0, 25.0, 25.0, 25.0, N},
};

class AccountQuantities : public ::testing::TestWithParam<QuantityCase> {};

TEST_P(AccountQuantities, Formulas)
{
    const QuantityCase& c = GetParam();
    CModel model;
    model.m_dDefaultOutputQty = 50.0;
    ModelBuilder build(model);
    build.Driver(9, c.kind);
    CAccount& account = build.Account(1, eModuleResource, 9);
    build.Account(2);
    account.UserTDQ(c.userTDQ);
    account.UserOutput(c.userOutput);
    account.Sell(c.sold);
    if (c.outflow)
        build.Assignment(1, 2).SetDriverQuantityCalculated(*c.outflow);

    EXPECT_EQ(account.TDQ(model), c.tdq);
    EXPECT_EQ(account.ConsumedQuantity(model), c.consumed);
    EXPECT_EQ(account.UsedQuantity(model), c.used);
    EXPECT_EQ(account.InputQuantity(model), c.used);
    EXPECT_EQ(account.OutputQuantity(model), c.output);
    EXPECT_EQ(account.Capacity(model), c.capacity);
    EXPECT_EQ(account.IdleQuantity(model), c.idle);
    EXPECT_EQ(account.DrivenQuantity(model), c.consumed);   // no assigned idle quantity
}

INSTANTIATE_TEST_SUITE_P(Cases, AccountQuantities, ::testing::ValuesIn(kQuantityCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ')
                                     ch = '_';
                             return name;
                         });

TEST(AccountQuantities, TDQCalcSumsAssignmentsAndCostElementsOnce)
{
    CModel model;
    ModelBuilder build(model);
    CAccount& account = build.Account(1);
    build.Account(2);
    build.Account(3);
    build.Assignment(1, 2).SetDriverQuantityCalculated(FixVarValue(4.0, 1.0));
    build.IBOC(1, 3).SetDriverQuantityCalculated(FixVarValue(2.0, N));   // null part counts 0
    build.Assignment(2, 3).SetDriverQuantityCalculated(100.0);           // not the account's
    EXPECT_EQ(account.TDQCalc(model), 7.0);
    EXPECT_EQ(account.Prop(model, ePropTDQCalculated), 7.0);

    // Cached: a changed flow is not seen until null is stored into the cache.
    model.m_mapAssignments.begin()->second.SetDriverQuantityCalculated(FixVarValue(10.0, 0.0));
    EXPECT_EQ(account.TDQCalc(model), 7.0);
    account.TDQCalc(N);
    EXPECT_EQ(account.TDQCalc(model), 12.0);
    account.TDQCalc(3.5);   // a stored value stands
    EXPECT_EQ(account.TDQCalc(model), 3.5);
}

TEST(AccountQuantities, AssignedIdleQuantityDrivesButIsNotConsumed)
{
    CModel model;
    ModelBuilder build(model);
    CAccount& account = build.Account(1);
    build.Account(2);
    build.Assignment(1, 2).SetDriverQuantityCalculated(6.0);
    account.SetAssignedIdleQuantity(model, 4.0);
    EXPECT_EQ(account.ConsumedQuantity(model), 6.0);
    EXPECT_EQ(account.DrivenQuantity(model), 10.0);
    account.SetAssignedIdleQuantity(model, N);
    EXPECT_EQ(account.DrivenQuantity(model), 6.0);
}

// ---- costs ---------------------------------------------------------------------------------------------

// Account 1 (quantity driver, user TDQ 40, user output 50, entered cost 1000) assigns 15 to
// account 2 and 10 to account 3; the flow to 2 carries an allocated cost of 200 and an assigned
// idle quantity of 4; the account has an assigned idle quantity of 5.
//   TDQCalc 25, allocated cost out 200, drivable 1000 - 200 = 800, rate 800 / 40 = 20
//   used cost 20 x 25 = 500, driven cost 20 x (25 + 5) = 600, assigned 200 + 600 = 800
//   idle quantity 40 - 25 = 15, idle cost 300; unassigned (40 - 25 - 5) x 20 = 200
//   assigned idle cost 5 x 20 = 100
class AccountCosts : public ::testing::Test {
protected:
    AccountCosts() : build(model)
    {
        build.Driver(9, eDriverQuantity);
        CAccount& a = build.Account(1, eModuleResource, 9);
        build.Account(2);
        build.Account(3);
        a.UserTDQ(40.0);
        a.UserOutput(50.0);
        a.SetMeasure(eSrcEntered, 1000.0);
        CAssignment& toTwo = build.Assignment(1, 2);
        toTwo.SetDriverQuantityCalculated(15.0);
        toTwo.SetAllocatedCost(model, 200.0, false);
        toTwo.SetAssignedIdleQty(model, 4.0, false);
        build.Assignment(1, 3).SetDriverQuantityCalculated(10.0);
        a.SetAssignedIdleQuantity(model, 5.0);
        build.BuildIndexes();
    }

    CAccount& Account() { return model.m_mapAccounts.at(1); }

    CModel model;
    ModelBuilder build;
};

TEST_F(AccountCosts, Formulas)
{
    const CAccount& a = Account();
    EXPECT_EQ(a.AllocatedCostOut(model), 200.0);
    EXPECT_EQ(a.DrivableCost(model), 800.0);
    EXPECT_EQ(a.DriverRate(model), 20.0);
    EXPECT_EQ(a.UsedCost(model), 500.0);
    EXPECT_EQ(a.DrivenCost(model), 600.0);
    EXPECT_EQ(a.AssignedCost(model), 800.0);
    EXPECT_EQ(a.IdleCost(model), 300.0);
    EXPECT_EQ(a.UnassignedCost(model), 200.0);
    EXPECT_EQ(a.AssignedIdleCost(model), 100.0);
    EXPECT_EQ(a.CalcAssignedIdleCost(model), 100.0);
    EXPECT_EQ(a.AllocatedCostIn(model), N);   // nothing flows in
}

TEST_F(AccountCosts, UnitCostQuantities)
{
    CAccount& a = Account();
    EXPECT_EQ(a.UnitCostOutputQty(model, eUnitCostOutput), 50.0);
    EXPECT_EQ(a.UnitCostOutputQty(model, eUnitCostUsed), 25.0);
    EXPECT_EQ(a.UnitCostOutputQty(model, eUnitCostCapacity), 50.0);
    EXPECT_EQ(a.UnitCostOutputQty(model, eUnitCostOwn), 50.0);   // the own setting starts at 2
    a.UnitCostType(eUnitCostUsed);
    EXPECT_EQ(a.UnitCostOutputQty(model, eUnitCostOwn), 25.0);
    EXPECT_EQ(a.UnitCostOutputQty(model, EUnitCostType(7)), 0.0);
}

TEST_F(AccountCosts, FlowRates)
{
    const CAssignment& toTwo = model.m_mapAssignments.at(CAllocKey(1, 2));
    EXPECT_EQ(toTwo.DriverRate(model), 20.0);
    EXPECT_EQ(toTwo.UsageRate(model), 15.0 / 40.0);
    EXPECT_EQ(toTwo.DrivenPct(model), (15.0 + 4.0) / 40.0);
    EXPECT_EQ(toTwo.AssignedIdlePct(model), 4.0 / 40.0);
    EXPECT_TRUE(toTwo.ConsumedQuantity(&Account(), model) == FixVarValue(15.0, 0.0));

    Account().UserTDQ(0.0);   // a source TDQ of 0 gives 0, never a division
    EXPECT_EQ(toTwo.DriverRate(model), 0.0);
    EXPECT_EQ(toTwo.UsageRate(model), 0.0);
    EXPECT_EQ(toTwo.DrivenPct(model), 0.0);
    EXPECT_EQ(toTwo.AssignedIdlePct(model), 0.0);
}

TEST_F(AccountCosts, CalculatedAssignedIdleCostNeedsAUserTDQ)
{
    CAccount& a = Account();
    a.UserTDQ(N);   // TDQ = used = 25, rate 800 / 25 = 32
    EXPECT_EQ(a.AssignedIdleCost(model), 160.0);
    EXPECT_EQ(a.CalcAssignedIdleCost(model), N);
    a.UserTDQ(0.0);
    EXPECT_EQ(a.CalcAssignedIdleCost(model), N);
    a.SetAssignedIdleQuantity(model, N);
    a.UserTDQ(40.0);
    EXPECT_EQ(a.AssignedIdleCost(model), N);
    EXPECT_EQ(a.CalcAssignedIdleCost(model), N);
}

TEST_F(AccountCosts, SaverProperties)
{
    CAccount& a = Account();
    a.SetMeasure(eSrcAssigned, 30.0);
    a.SetMeasure(eSrcBOC, 20.0);   // total 1050, drivable 850, rate 21.25
    a.SetMeasure(eRecipAssigned, eRecipReceived, 1.0);
    a.SetMeasure(eRecipBOC, eRecipReceived, 2.0);
    a.SetMeasure(eRecipAssigned, eRecipGiven, 3.0);
    a.SetMeasure(eRecipBOC, eRecipGiven, 4.0);   // total 1053, drivable 853
    a.Revenue(9.0);
    a.Sell(1.0);       // consumed 26: the TDQ stays the user's 40
    a.TDQBasic(11.0);
    ExpectProps(a, model, {
        {ePropEnteredCost, 1000.0},
        {ePropIdleCost, 853.0 / 40.0 * (40.0 - 26.0)},
        {ePropPrimaryAssignedCost, 30.0},
        {ePropCECost, 20.0},
        {ePropRecipGivenAsgn, 3.0},
        {ePropRecipGivenCE, 4.0},
        {ePropRecipRcvdAsgn, 1.0},
        {ePropRecipRcvdCE, 2.0},
        {ePropSoldQuantity, 1.0},
        {ePropRevenue, 9.0},
        {ePropAssignedIdleQuantity, 5.0},
        {ePropTDQCalculated, 25.0},
        {ePropUnassignedCost, (40.0 - 25.0 - 5.0) * 853.0 / 40.0},
        {ePropTDQBasic, 11.0},
        {ePropAllocatedCost, 200.0},
        {ePropReceivedAllocatedCost, N},
        {ePropDriverQuantityFixed, 0.0},   // a property accounts do not know
    });
    EXPECT_EQ(a.PropInt(model, ePropId), 1);
    EXPECT_EQ(a.PropInt(model, ePropParentId), 0);
    EXPECT_EQ(a.PropShort(model, ePropEqnError), 0);
    EXPECT_EQ(a.PropShort(model, ePropId), 0);
}

TEST(AccountCostRules, ZeroTDQGivesNoRateAndLeavesTheDrivableCostUnassigned)
{
    CModel model;
    ModelBuilder build(model);
    CAccount& a = build.Account(1);
    a.UserTDQ(0.0);
    a.SetMeasure(eSrcEntered, 100.0);
    EXPECT_EQ(a.TDQ(model), 0.0);
    EXPECT_EQ(a.DriverRate(model), 0.0);
    EXPECT_EQ(a.UnassignedCost(model), 100.0);
    EXPECT_EQ(a.IdleCost(model), N);   // no idle quantity without a user TDQ other than 0
}

TEST(AccountCostRules, EvenlyAssignedWithoutOutflowIsAllIdleAndUnassigned)
{
    CModel model;
    ModelBuilder build(model);
    build.Driver(9, eDriverEvenlyAssigned);
    CAccount& a = build.Account(1, eModuleResource, 9);
    build.Account(2);
    a.SetMeasure(eSrcEntered, 70.0);
    a.SetMeasure(eRecipAssigned, eRecipReceived, 5.0);
    EXPECT_EQ(a.IdleCost(model), 75.0);
    EXPECT_EQ(a.UnassignedCost(model), 75.0);

    // With an outgoing flow the usual rules apply: TDQ = used = 6, rate 75 / 6.
    build.Assignment(1, 2).SetDriverQuantityCalculated(6.0);
    a.ResetFlagsOut();
    a.TDQCalc(N);
    EXPECT_EQ(a.IdleCost(model), N);
    EXPECT_EQ(a.UnassignedCost(model), 0.0);
}

// ---- equation errors -----------------------------------------------------------------------------------

// An assignment whose calculated fixed quantity carries an equation error makes TDQCalc that
// error, also when a cost element with a quantity follows; ConsumedQuantity passes it on, the
// rate is 0 and the status property gives the code.
TEST(AccountErrors, AssignmentErrorSurvivesCostElements)
{
    CModel model;
    ModelBuilder build(model);
    CAccount& a = build.Account(1);
    for (long id : {2, 3, 4})
        build.Account(id);
    a.SetMeasure(eSrcEntered, 100.0);
    build.Assignment(1, 2).SetDriverQuantityCalculated(Err(eErrMissingData));
    build.Assignment(1, 3).SetDriverQuantityCalculated(5.0);
    build.IBOC(1, 4).SetDriverQuantityCalculated(3.0);

    EXPECT_EQ(a.TDQCalc(model), Err(eErrMissingData));
    EXPECT_EQ(a.ConsumedQuantity(model), Err(eErrMissingData));
    EXPECT_EQ(a.TDQ(model), Err(eErrMissingData));
    EXPECT_EQ(a.DriverRate(model), 0.0);
    EXPECT_EQ(a.UnassignedCost(model), 100.0);   // an erroneous TDQ counts as 0
    EXPECT_EQ(a.PropShort(model, ePropEqnError), eErrMissingData);

    const CAssignment& good = model.m_mapAssignments.at(CAllocKey(1, 3));
    const CAssignment& bad = model.m_mapAssignments.at(CAllocKey(1, 2));
    EXPECT_EQ(good.UsageRate(model), 0.0);   // the source's TDQ failed
    EXPECT_EQ(bad.UsageRate(model), 0.0);
    EXPECT_EQ(bad.DrivenPct(model), 0.0);
}

TEST(AccountErrors, HigherPrecedenceWinsAmongFailedAssignments)
{
    // Missing data has precedence 2, divide by zero 3, operand mismatch and invalid operand
    // type both 4.
    const struct {
        EEqnError first, second, expected;
    } cases[] = {
        {eErrMissingData, eErrDivideByZero, eErrDivideByZero},
        {eErrDivideByZero, eErrMissingData, eErrDivideByZero},
        {eErrOperandMismatch, eErrInvalidOperandType, eErrOperandMismatch},   // equal: first
    };
    for (const auto& c : cases) {
        CModel model;
        ModelBuilder build(model);
        CAccount& a = build.Account(1);
        build.Account(2);
        build.Account(3);
        build.Assignment(1, 2).SetDriverQuantityCalculated(Err(c.first));
        build.Assignment(1, 3).SetDriverQuantityCalculated(Err(c.second));
        EXPECT_EQ(a.TDQCalc(model), Err(c.expected)) << c.first << " " << c.second;
    }
}

TEST(AccountErrors, StatusReportsFailedAttributeFormulas)
{
    CModel model;
    ModelBuilder build(model);
    CAccount& a = build.Account(1);
    EXPECT_EQ(a.PropShort(model, ePropEqnError), 0);
    model.m_oAcctAttrErrors.Insert(1, eErrDivideByZero);
    EXPECT_EQ(a.PropShort(model, ePropEqnError), eErrAttrEvalError);
}

// ---- allocated costs and the caches ---------------------------------------------------------------------

TEST(AllocatedCosts, IncomingSumSkipsNullAndIsCachedUntilResetFlagsIn)
{
    CModel model;
    ModelBuilder build(model);
    CAccount& a = build.Account(1);
    build.Account(2);
    build.Account(3);
    build.Unit(7, 1.0);
    build.Assignment(2, 1);                                       // no allocated cost
    build.IBOC(3, 1).SetAllocatedCost(model, 4.0, false);
    build.XBOC(7, 1).SetAllocatedCost(model, 0.0, false);         // 0 is a value
    build.BuildIndexes();
    EXPECT_EQ(a.AllocatedCostIn(model), 4.0);

    build.Assignment(3, 1).SetAllocatedCost(model, 6.0, false);
    build.BuildIndexes();
    a.ResetFlagsOut();   // the outgoing reset leaves the incoming cache alone
    EXPECT_EQ(a.AllocatedCostIn(model), 4.0);
    a.ResetFlagsIn();
    EXPECT_EQ(a.AllocatedCostIn(model), 10.0);
    a.SetAllocatedCostIn(2.5);   // stored and marked cached
    EXPECT_EQ(a.AllocatedCostIn(model), 2.5);
    EXPECT_EQ(a.Prop(model, ePropReceivedAllocatedCost), 2.5);
}

TEST(AllocatedCosts, OutgoingSumStartsAtZeroForAllocatingDrivers)
{
    CModel model;
    ModelBuilder build(model);
    AddAllocatingDriver(model, 8, eDriverQuantity);
    CAccount& plain = build.Account(1);
    CAccount& allocating = build.Account(2, eModuleResource, 8);
    build.Account(3);
    EXPECT_EQ(plain.AllocatedCostOut(model), N);
    EXPECT_EQ(allocating.AllocatedCostOut(model), 0.0);

    build.Assignment(1, 3).SetAllocatedCost(model, 5.0, false);
    build.IBOC(1, 2).SetAllocatedCost(model, 1.0, false);
    plain.ResetFlagsIn();   // the incoming reset leaves the outgoing cache alone
    EXPECT_EQ(plain.AllocatedCostOut(model), N);
    plain.ResetFlagsOut();
    EXPECT_EQ(plain.AllocatedCostOut(model), 6.0);
    plain.SetAllocatedCostOut(N);   // a stored null stands until the next reset
    EXPECT_EQ(plain.AllocatedCostOut(model), N);
    plain.ResetFlagsOut();
    EXPECT_EQ(plain.AllocatedCostOut(model), 6.0);
}

// ---- non-cyclic cost sums -------------------------------------------------------------------------------

TEST(NonCyclicCosts, FlowsInsideACycleAreLeftOut)
{
    CModel model;
    ModelBuilder build(model);
    for (long id : {1, 2, 3, 4})
        build.Account(id);
    build.Unit(7, 1.0);
    build.Cycle(1, {2, 3});
    build.Assignment(1, 2, {}, FixVarValue(10.0, 2.0));
    CXBOC& external = build.XBOC(7, 2, {}, FixVarValue(3.0, 0.0));
    external.SetAllocatedCost(model, 1.0, false);
    build.Assignment(3, 2, {}, FixVarValue(50.0, 0.0));   // inside the cycle
    build.Assignment(2, 3, {}, FixVarValue(60.0, 0.0));   // inside the cycle
    CIBOC& out = build.IBOC(2, 4, {}, FixVarValue(5.0, 1.0));
    out.SetAssignedIdleCost(model, 2.0, false);
    build.BuildIndexes();

    const CAccount& a = model.m_mapAccounts.at(2);
    EXPECT_EQ(a.IncomingNonCyclicCost(model), 12.0 + 4.0);
    EXPECT_EQ(a.OutgoingNonCyclicCost(model), 8.0);
    EXPECT_EQ(a.NumDest(model), 2);
    const CExternalUnit& unit = model.m_mapExtUnits.at(7);
    EXPECT_EQ(unit.OutgoingNonCyclicCost(model), 4.0);
}

// ---- external units -------------------------------------------------------------------------------------

TEST(ExternalUnitMeasures, OutputAndAssignedCostAreCachedUntilNullIsStored)
{
    CModel model;
    ModelBuilder build(model);
    CExternalUnit& unit = build.Unit(7, 2.0);
    build.Account(1);
    build.Account(2).UserTDQ(40.0);
    build.XBOC(7, 1, FixVarValue(5.0, 0.0));
    EXPECT_EQ(unit.OutputQuantity(model), 5.0);
    EXPECT_EQ(unit.AssignedCost(model), 10.0);
    EXPECT_EQ(unit.AllocatedCostOut(model), 0.0);   // none of its flows has one: 0, not null

    // A variable quantity is per unit of the destination's TDQ: 0.5 x 40 = 20.
    build.XBOC(7, 2, FixVarValue(0.0, 0.5)).SetAllocatedCost(model, 3.0, false);
    EXPECT_EQ(unit.OutputQuantity(model), 5.0);
    unit.TDQCalc(N);
    EXPECT_EQ(unit.OutputQuantity(model), 25.0);
    EXPECT_EQ(unit.TDQ(model), 25.0);
    EXPECT_EQ(unit.AssignedCost(model), 10.0);   // still cached
    unit.AssignedCost(N);
    EXPECT_EQ(unit.AssignedCost(model), 50.0);   // the allocated cost out is still the cached 0
    unit.AllocatedCostOut(N);
    unit.AssignedCost(N);
    EXPECT_EQ(unit.AllocatedCostOut(model), 3.0);
    EXPECT_EQ(unit.AssignedCost(model), 53.0);
    EXPECT_EQ(unit.TotalCost(model), 53.0);
    EXPECT_EQ(unit.IncomingNonCyclicCost(model), 53.0);
    EXPECT_EQ(unit.DrivenCost(model), 50.0);
    EXPECT_EQ(unit.DrivableCost(model), 50.0);
    EXPECT_EQ(unit.UsedCost(model), 50.0);
    unit.ResetFlagsOut();   // does not touch the measure caches
    EXPECT_EQ(unit.OutputQuantity(model), 25.0);

    unit.TDQBasic(4.0);
    ExpectProps(unit, model,
                {{ePropCECost, 53.0},
                 {ePropTDQCalculated, 25.0},
                 {ePropTDQBasic, 4.0},
                 {ePropAllocatedCost, 3.0},
                 {ePropEnteredCost, 0.0},
                 {ePropReceivedAllocatedCost, 0.0}});
    EXPECT_EQ(unit.PropInt(model, ePropId), 7);
    EXPECT_EQ(unit.PropInt(model, ePropParentId), 0);
    EXPECT_EQ(unit.PropShort(model, ePropEqnError), 0);
}

TEST(ExternalUnitMeasures, CostElementConsumesItsVariablePartPerDestinationTDQ)
{
    CModel model;
    ModelBuilder build(model);
    build.Unit(7, 3.0);
    CAccount& account = build.Account(1);
    account.UserTDQ(200.0);
    const CXBOC& flow = build.XBOC(7, 1, FixVarValue(10.0, 0.5));
    EXPECT_TRUE(flow.ConsumedQuantity(&account, model) == FixVarValue(10.0, 100.0));
    EXPECT_EQ(flow.DriverRate(model), 3.0);   // the unit cost
    const CIBOC& internal = build.IBOC(1, 1, FixVarValue(2.0, 0.0));
    EXPECT_TRUE(internal.ConsumedQuantity(&account, model) == FixVarValue(2.0, 0.0));
}

// ---- centers --------------------------------------------------------------------------------------------

TEST_F(AccountCosts, CenterRollsUpChildMeasures)
{
    // Child 1 (the fixture's account): idle 300 less assigned idle 100, unassigned 200,
    // allocated out 200, allocated in null. Child 2: allocated in 30; as an account without
    // flows, driver or user TDQ its TDQ is 0, so unassigned = drivable = its entered cost 4.
    CAccount& other = build.Account(4);
    other.SetMeasure(eSrcEntered, 4.0);
    other.SetAllocatedCostIn(30.0);
    other.Revenue(7.0);
    CCenter center(10, eModuleResource);
    center.RollupItem(model, Account());
    EXPECT_EQ(center.IdleCost(model), 200.0);
    EXPECT_EQ(center.UnassignedCost(model), 200.0);
    EXPECT_EQ(center.AllocatedCostOut(model), 200.0);
    EXPECT_EQ(center.AllocatedCostIn(model), N);
    center.RollupItem(model, other);
    EXPECT_EQ(center.IdleCost(model), 200.0);   // the second child has no idle cost
    EXPECT_EQ(center.UnassignedCost(model), 204.0);
    EXPECT_EQ(center.AllocatedCostIn(model), 30.0);
    EXPECT_EQ(center.PrimaryCost(eSrcEntered), 1004.0);
    EXPECT_EQ(center.Revenue(), 7.0);

    // A center rolls up into its parent the same way, through its stored values.
    CCenter parent(11, eModuleResource);
    parent.RollupItem(model, center);
    EXPECT_EQ(parent.IdleCost(model), 200.0);
    EXPECT_EQ(parent.UnassignedCost(model), 204.0);
    EXPECT_EQ(parent.PrimaryCost(eSrcAll), 1004.0);
}

TEST(Centers, ErrorOfHigherPrecedenceWins)
{
    CModel model;
    ModelBuilder build(model);
    CCenter center(10, eModuleActivity);
    // Missing data 2, invalid property 7, divide by zero 3; no error never changes the center.
    const struct {
        EEqnError child, expected;
    } steps[] = {{eErrNoError, eErrNoError},
                 {eErrMissingData, eErrMissingData},
                 {eErrInvalidProperty, eErrInvalidProperty},
                 {eErrDivideByZero, eErrInvalidProperty},
                 {eErrNoError, eErrInvalidProperty}};
    long id = 1;
    for (const auto& step : steps) {
        CAccount& child = build.Account(id++);
        child.SetEqnError(step.child);
        center.RollupItem(model, child);
        EXPECT_EQ(center.EqnError(), step.expected) << step.child;
        EXPECT_EQ(center.PropShort(model, ePropEqnError), step.expected);
    }
}

TEST(Centers, ExternalUnitsAndBalanceAdjustments)
{
    CModel model;
    ModelBuilder build(model);
    build.Account(1);
    build.Unit(7, 2.0);
    build.XBOC(7, 1, FixVarValue(5.0, 0.0)).SetAllocatedCost(model, 3.0, false);
    CCenter center(10, eModuleExternal);
    center.RollupExternalUnit(model, model.m_mapExtUnits.at(7));
    EXPECT_EQ(center.PrimaryCost(eSrcBOC), 13.0);   // 5 x 2 + 3
    EXPECT_EQ(center.AllocatedCostOut(model), 3.0);
    EXPECT_EQ(center.AllocatedCostIn(model), N);

    CCenter other(11, eModuleResource);
    CBalanceAdjustment primary(1);
    primary.SetBAItemType(eItemAssignment);
    primary.SetCost(7.0);   // allocated cost 0: the allocated costs stay null
    other.RollupBalAdj(primary);
    EXPECT_EQ(other.PrimaryCost(eSrcAssigned), 7.0);
    EXPECT_EQ(other.GetRecipBlock(), nullptr);
    EXPECT_EQ(other.AllocatedCostIn(model), N);
    EXPECT_EQ(other.AllocatedCostOut(model), N);

    CBalanceAdjustment cyclic(2);
    cyclic.SetBAItemType(eItemIBOC);
    cyclic.SetIsCyclic(true);
    cyclic.SetCost(4.0);
    cyclic.SetAllocatedCost(6.0);
    other.RollupBalAdj(cyclic).RollupBalAdj(CBalanceAdjustment(3));   // no record: nothing
    EXPECT_EQ(other.PrimaryCost(eSrcBOC), 0.0);
    EXPECT_EQ(other.ReceivedCost(eFlowCostBOC), 4.0);
    EXPECT_EQ(other.AllocatedCostIn(model), 6.0);
    EXPECT_EQ(other.AllocatedCostOut(model), 6.0);
}

TEST(Centers, SaverProperties)
{
    CModel model;
    CCenter center(10, eModuleActivity);
    center.SetMeasure(eSrcEntered, 3.0);
    center.SetMeasure(eSrcBOC, 2.0);
    center.SetMeasure(eRecipAssigned, eRecipGiven, 1.0);
    center.IdleCost(5.0);
    center.Sell(8.0);
    ExpectProps(center, model,
                {{ePropEnteredCost, 3.0},
                 {ePropIdleCost, 5.0},
                 {ePropCECost, 2.0},
                 {ePropRecipGivenAsgn, 1.0},
                 {ePropRecipRcvdCE, 0.0},
                 {ePropSoldQuantity, 8.0},
                 {ePropRevenue, N},
                 {ePropUnassignedCost, N},
                 {ePropAllocatedCost, N},
                 {ePropReceivedAllocatedCost, N},
                 {ePropAssignedIdleQuantity, 0.0},   // accounts only
                 {ePropTDQCalculated, 0.0},
                 {ePropTDQBasic, 0.0}});
    EXPECT_EQ(center.PropInt(model, ePropId), 10);
    EXPECT_EQ(center.PropShort(model, ePropBAItemType), 0);
}

} // namespace
