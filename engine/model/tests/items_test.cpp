/*
 * Unit tests for the model's item classes: named items that own their wide-string texts, the
 * multi-value measure arrays, the account base with its primary and reciprocal measures, accounts,
 * centers, external units, drivers and balance adjustments. Most tests build items directly; those
 * that need lookups fill a CModel through ModelBuilder, which inserts centers, drivers, accounts
 * and flows into the model's maps. Several tests depend on caching: a flow test or sum read once
 * keeps its answer until the matching ResetFlagsIn or ResetFlagsOut, so the order of build, read
 * and reset calls is part of what is checked.
 */
#include "engine/foundation/eqn_error.h"
#include "engine/model/model.h"
#include "testing/model_builder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using orvik::test::ModelBuilder;

// ---- named items -------------------------------------------------------------------------------------

TEST(NameItems, DefaultsAndEmptyTexts)
{
    // A default item has id -1 and non-null empty texts, and Refnum must hand back the very
    // pointer Reference returns.
    CRefNameItem item;
    EXPECT_EQ(item.Id(), -1);
    ASSERT_NE(item.Name(), nullptr);
    EXPECT_STREQ(item.Name(), L"");
    EXPECT_STREQ(item.Reference(), L"");
    EXPECT_EQ(item.Refnum(), item.Reference());

    // Replacing a name, setting it to null and setting it to an empty string must each leave a
    // readable text; null reads back as an empty string, not as a null pointer.
    item.SetName(L"first");
    item.SetName(L"second");   // the first buffer goes
    EXPECT_STREQ(item.Name(), L"second");
    item.SetName(nullptr);
    EXPECT_STREQ(item.Name(), L"");
    item.SetName(L"x");
    item.SetName(L"");
    EXPECT_STREQ(item.Name(), L"");

    // Unnamed items share one empty string.
    CNameItem a(1), b(2);
    // This compares pointers, not text: two unnamed items are expected to return one shared empty
    // buffer.
    EXPECT_EQ(a.Name(), b.Name());
}

TEST(NameItems, OwnTextCanBeSetAgain)
{
    CRefNameItem item(5, L"REF-01", L"Account name");
    // Each setter gets a pointer into the item's own buffer, so it must read the text before
    // releasing the old buffer; Reference() + 4 points at "01" inside "REF-01", which becomes the
    // new reference.
    item.SetName(item.Name());
    item.SetReference(item.Reference() + 4);   // a part of the own buffer
    EXPECT_STREQ(item.Name(), L"Account name");
    EXPECT_STREQ(item.Reference(), L"01");
}

TEST(NameItems, CopiesOwnTheirTexts)
{
    CRefNameItem original(7, std::wstring(L"R7"), std::wstring(L"Seven"));
    // The copy must hold its own buffers: renaming the original leaves "Seven", and the two
    // references are equal as text but different as pointers.
    CRefNameItem copy(original);
    original.SetName(L"changed");
    EXPECT_STREQ(copy.Name(), L"Seven");
    EXPECT_NE(copy.Reference(), original.Reference());

    CRefNameItem assigned;
    assigned = copy;
    assigned = assigned;   // itself: nothing happens
    // Id 7 and "R7" surviving the self-assignment shows that assignment does not release its own
    // texts before reading them.
    EXPECT_EQ(assigned.Id(), 7);
    EXPECT_STREQ(assigned.Reference(), L"R7");
}

// ---- multi-values ------------------------------------------------------------------------------------

TEST(MultiValue, ArithmeticAndSum)
{
    // The constructor puts 2.0 in every slot and the double conversion sums them, so 6.0 means
    // three slots of 2.0.
    PrimaryMeasures a(2.0);
    EXPECT_EQ(static_cast<double>(a), 6.0);
    PrimaryMeasures b;
    b[eSrcEntered] = 1.0;
    a += b;
    a -= PrimaryMeasures(1.0);
    EXPECT_EQ(a[eSrcAssigned], 1.0);
    EXPECT_EQ(a[eSrcEntered], 2.0);
    // Traced: b holds entered 1 and 0 elsewhere, so a += b gives 2, 2, 3; subtracting 1 per slot
    // gives assigned 1, BOC 1, entered 2 (sum 4); times 3 gives 3, 3, 6 (sum 12).
    a *= 3.0;
    EXPECT_EQ(static_cast<double>(a), 12.0);
    // Multiplying by another multi-value works slot by slot: b's zeros clear assigned and BOC and
    // its 1 keeps entered 6, so the sum is 6.
    a *= b;
    EXPECT_EQ(static_cast<double>(a), 6.0);
    EXPECT_TRUE(a == a);
    EXPECT_FALSE(a == b);

    // Scaling a block reaches every cell; the 4.0 becomes 2.0, and turning the block into a
    // RecipPair sums its rows per column.
    RecipBlock block;
    block[eRecipBOC][eRecipGiven] = 4.0;
    block *= 0.5;
    const RecipPair sum = block;
    EXPECT_EQ(sum[eRecipGiven], 2.0);

    // A fixed/variable pair converts to the sum of its parts, 3 + 4 = 7; sWeightOne has 1 in both
    // parts.
    const FixVarValue pair(3.0, 4.0);
    EXPECT_EQ(static_cast<double>(pair), 7.0);
    EXPECT_EQ(sWeightOne.Fixed(), 1.0);
    EXPECT_EQ(sWeightOne.Variable(), 1.0);
}

// ---- account base ------------------------------------------------------------------------------------

TEST(AccountBase, NewItemHasNullRevenueAndNoReciprocalBlock)
{
    // A new account reports null revenue, sold quantity and received and given costs but a primary
    // cost of 0, and a null received cost does not spoil TotalCost: entered 5 gives 5.
    CAccount account(1, eModuleResource);
    EXPECT_EQ(account.Revenue(), kNullMeasure);
    EXPECT_EQ(account.Sold(), kNullMeasure);
    EXPECT_EQ(account.PrimaryCost(eSrcAll), 0.0);
    EXPECT_EQ(account.ReceivedCost(eFlowCostAll), kNullMeasure);
    EXPECT_EQ(account.GivenCost(eFlowCostAll), kNullMeasure);
    account.SetMeasure(eSrcEntered, 5.0);
    EXPECT_EQ(account.TotalCost(eFlowCostAll), 5.0);
}

TEST(AccountBase, PrimaryCostByPath)
{
    // With assigned 1, BOC 10 and entered 100: the BOC path takes BOC plus entered (110), the
    // assignment path takes assigned plus entered (101), the full paths take all three (111) and
    // path 7 gives 0.
    CAccount account(1, eModuleResource);
    account.SetMeasure(eSrcAssigned, 1.0);
    account.SetMeasure(eSrcBOC, 10.0);
    account.SetMeasure(eSrcEntered, 100.0);
    EXPECT_EQ(account.PrimaryCost(eSrcBOC), 10.0);
    EXPECT_EQ(account.PrimaryCost(eSrcAll), 111.0);
    EXPECT_EQ(account.PrimaryCost(eFlowCostAll), 111.0);
    EXPECT_EQ(account.PrimaryCost(eFlowCostBOC), 110.0);
    EXPECT_EQ(account.PrimaryCost(eFlowCostAssignment), 101.0);
    EXPECT_EQ(account.PrimaryCost(E_FLOW_COST(7)), 0.0);
}

TEST(AccountBase, WritingMeasures)
{
    CAccount account(1, eModuleResource);
    // Adding 0 or null to a primary slot or to the reciprocal block changes nothing, and in
    // particular does not create the reciprocal block.
    account.AddMeasure(eSrcBOC, 0.0);
    account.AddMeasure(eSrcBOC, kNullMeasure);
    account.AddMeasure(eRecipBOC, eRecipReceived, 0.0);
    account.AddMeasure(eRecipBOC, eRecipReceived, kNullMeasure);
    EXPECT_EQ(account.GetRecipBlock(), nullptr);
    account.AddMeasure(eSrcBOC, 2.0);
    account.AddMeasure(eSrcBOC, 3.0);
    EXPECT_EQ(account.PrimaryCost(eSrcBOC), 5.0);

    // Unlike AddMeasure, SetMeasure creates the reciprocal block even for a value of 0, and
    // received cost then reads 0 instead of null.
    account.SetMeasure(eRecipAssigned, eRecipGiven, 0.0);   // creates the block
    ASSERT_NE(account.GetRecipBlock(), nullptr);
    EXPECT_EQ(account.ReceivedCost(eFlowCostAll), 0.0);
    account.AddMeasure(eRecipAssigned, eRecipReceived, 4.0);
    account.AddMeasure(eRecipBOC, eRecipReceived, 6.0);
    account.AddMeasure(eRecipBOC, eRecipGiven, 1.0);
    // Received cost sums the received column: 4 assigned + 6 BOC = 10; TotalCost on the BOC path
    // is primary BOC 5 plus received BOC 6 = 11.
    EXPECT_EQ(account.ReceivedCost(eFlowCostAll), 10.0);
    EXPECT_EQ(account.ReceivedCost(eFlowCostBOC), 6.0);
    EXPECT_EQ(account.ReceivedCost(eFlowCostAssignment), 4.0);
    EXPECT_EQ(account.GivenCost(eFlowCostBOC), 1.0);
    EXPECT_EQ(account.GivenCost(E_FLOW_COST(0)), 0.0);
    EXPECT_EQ(account.TotalCost(eFlowCostBOC), 5.0 + 6.0);

    // Copies and SetMeasures give their own block.
    CAccount copy(account);
    // Changing the original after copying must not reach the copy, so the copy owns a separate
    // reciprocal block.
    account.AddMeasure(eRecipBOC, eRecipReceived, 1.0);
    EXPECT_EQ(copy.ReceivedCost(eFlowCostBOC), 6.0);
    CAccount other(2, eModuleResource);
    other.SetMeasures(copy);
    EXPECT_EQ(other.ReceivedCost(eFlowCostBOC), 6.0);
    // SetMeasures copies the block's values into a new block, not the pointer, and copying from an
    // account without a block removes the target's block.
    EXPECT_NE(other.GetRecipBlock(), copy.GetRecipBlock());
    other.SetMeasures(CAccount(3, eModuleResource));
    EXPECT_EQ(other.GetRecipBlock(), nullptr);

    // Adding a block twice doubles the received BOC to 12; adding PrimaryMeasures(1.0) adds 1 to
    // each of the three primary slots, giving 3.
    other += *copy.GetRecipBlock();
    other += *copy.GetRecipBlock();
    EXPECT_EQ(other.ReceivedCost(eFlowCostBOC), 12.0);
    other += PrimaryMeasures(1.0);
    EXPECT_EQ(other.PrimaryCost(eSrcAll), 3.0);
}

TEST(AccountBase, RollupAddsChildMeasures)
{
    CModel model;
    CCenter parent(1, eModuleResource);
    CAccount child(2, eModuleResource);
    // A child with null revenue leaves the parent's revenue null and creates no reciprocal block
    // in the parent.
    parent.RollupItem(model, child);   // child revenue null: parent stays null
    EXPECT_EQ(parent.Revenue(), kNullMeasure);
    EXPECT_EQ(parent.GetRecipBlock(), nullptr);

    child.Revenue(5.0);
    child.Sell(2.0);
    child.SetMeasure(eSrcEntered, 3.0);
    child.SetMeasure(eRecipAssigned, eRecipReceived, 4.0);
    // The base-class rollup is called explicitly, twice, so each child measure counts double:
    // revenue 10, sold 4, entered 6, received assigned 8.
    parent.CAccountBase::RollupItem(model, child);
    parent.CAccountBase::RollupItem(model, child);
    EXPECT_EQ(parent.Revenue(), 10.0);
    EXPECT_EQ(parent.Sold(), 4.0);
    EXPECT_EQ(parent.PrimaryCost(eSrcEntered), 6.0);
    EXPECT_EQ(parent.ReceivedCost(eFlowCostAssignment), 8.0);
}

TEST(AccountBase, LevelInTheCenterHierarchy)
{
    CModel model;
    ModelBuilder build(model);
    build.Center(10, 0);
    build.Center(11, 10);
    build.Center(12, 11);
    CAccount top(1, eModuleResource);
    // An item with no parent has level 1, and each listed parent center adds depth: parent 10
    // gives 2, adding 11 (whose parent is 10) gives 3, and center 12 under 11 under 10 also gives
    // 3.
    EXPECT_EQ(top.Level(model), 1);
    CAccount account(2, eModuleResource);
    account.AddParent(10);
    EXPECT_EQ(account.Level(model), 2);
    account.AddParent(11);
    EXPECT_EQ(account.Level(model), 3);
    EXPECT_EQ(model.m_mapCenters.at(12).Level(model), 3);

    // Bad data ends the walk: a missing center, and centers that are each other's parent.
    account.AddParent(99);
    // Once a listed parent is missing from the model the level falls back to 1.
    EXPECT_EQ(account.Level(model), 1);
    build.Center(20, 21);
    build.Center(21, 20);
    account.AddParent(20);
    // Centers 20 and 21 name each other as parent; the walk must end, and the bound of one plus
    // the number of centers is all the test requires.
    EXPECT_LE(account.Level(model), 1 + static_cast<short>(model.m_mapCenters.size()));
}

TEST(AccountBase, ParentIdVectorIsWritable)
{
    // ParentIdVector returns a writable reference, so a pushed id is stored and a copy carries all
    // three ids.
    CAccountBase item(1, eModuleActivity, {7, 8});
    EXPECT_EQ(item.ParentIdVector().size(), 2u);
    item.ParentIdVector().push_back(9);
    CAccountBase copy(item);
    EXPECT_EQ(copy.ParentIdVector(), (std::vector<long>{7, 8, 9}));
}

// ---- accounts ----------------------------------------------------------------------------------------

TEST(Account, NewAccountAndCopies)
{
    // A new account has null user TDQ, output and basic TDQ, driver 0 of unknown type, the
    // capacity unit-cost type and no equation error.
    CAccount account(3, eModuleActivity);
    EXPECT_EQ(account.UserTDQ(), kNullMeasure);
    EXPECT_EQ(account.UserOutput(), kNullMeasure);
    EXPECT_EQ(account.TDQBasic(), kNullMeasure);
    EXPECT_EQ(account.DriverId(), 0);
    EXPECT_EQ(account.DriverType(), eDriverUnknown);
    EXPECT_EQ(account.UnitCostType(), eUnitCostCapacity);
    EXPECT_EQ(account.EqnError(), eErrNoError);
    EXPECT_FALSE(account.DriverAllowsFixedQuantities());

    account.SystemFlags().set(5);
    account.UserTDQ(40.0);
    // The copy takes the user TDQ but starts with no system flags set.
    CAccount copy(account);
    EXPECT_EQ(copy.UserTDQ(), 40.0);
    EXPECT_TRUE(copy.SystemFlags().none());

    CAccount assigned(4, eModuleResource);
    assigned.SystemFlags().set(1);
    // Assignment takes the source's id but keeps the target's own system flags: bit 1 stays set
    // and the source's bit 5 is not taken.
    assigned = account;
    EXPECT_EQ(assigned.Id(), 3);
    EXPECT_TRUE(assigned.SystemFlags().test(1));
    EXPECT_FALSE(assigned.SystemFlags().test(5));
}

TEST(Account, FlagFieldsKeepTheirNeighbours)
{
    CAccount account(1, eModuleResource);
    // Equation error, unit-cost type and driver type are set one after another and each is read
    // back, so writing one field must leave the other two unchanged.
    account.SetEqnError(eErrEmptyEquation);
    account.UnitCostType(eUnitCostOwn);
    account.DriverType(eDriverWeighted);
    EXPECT_EQ(account.EqnError(), eErrEmptyEquation);
    EXPECT_EQ(account.UnitCostType(), eUnitCostOwn);
    EXPECT_EQ(account.DriverType(), eDriverWeighted);
    EXPECT_TRUE(account.DriverAllowsFixedQuantities());
    EXPECT_FALSE(account.DriverAllowsVariableQuantities());
    EXPECT_TRUE(account.DriverAllowsWeightedQuantities());
    account.DriverType(eDriverSalesVolume);
    EXPECT_FALSE(account.DriverAllowsFixedQuantities());
    EXPECT_TRUE(account.DriverAllowsVariableQuantities());
    EXPECT_EQ(account.EqnError(), eErrEmptyEquation);
}

TEST(Account, DriverBinding)
{
    CModel model;
    ModelBuilder build(model);
    build.Driver(4, eDriverWeighted);
    // The builder binds account 1 to driver 4; Driver(model) must return a reference to the
    // model's own map entry, not a copy.
    CAccount& account = build.Account(1, eModuleResource, 4);
    EXPECT_EQ(account.DriverId(), 4);
    EXPECT_EQ(account.DriverType(), eDriverWeighted);
    EXPECT_EQ(&account.Driver(model), &model.m_mapDrivers.at(4));
    EXPECT_TRUE(account.DriverAllowsWeightedQuantities());

    // Binding an id the model lacks makes the account use the static unknown driver, whose type is
    // unknown and which allows fixed quantities only.
    account.DriverId(model, 99);   // no such driver: the unknown driver
    EXPECT_EQ(&account.Driver(model), &CDriver::s_unknownDriver);
    EXPECT_EQ(account.DriverType(), eDriverUnknown);
    EXPECT_TRUE(account.DriverAllowsFixedQuantities());
    EXPECT_FALSE(account.DriverAllowsWeightedQuantities());
}

TEST(Account, FlowTestsAreCachedUntilReset)
{
    CModel model;
    ModelBuilder build(model);
    CAccount& a = build.Account(1, eModuleResource);
    CAccount& b = build.Account(2, eModuleActivity);
    // With no flows every test is false, and these first reads fill the caches.
    EXPECT_FALSE(a.HasOutgoingAllocation(model));
    EXPECT_FALSE(b.HasIncomingAllocation(model));
    EXPECT_FALSE(b.HasIncomingAllocationInterModular(model));
    EXPECT_FALSE(a.HasOutgoingAllocationInterModular(model));
    EXPECT_FALSE(a.HasOutgoingAllocationNonCyclic(model));
    EXPECT_FALSE(b.HasIncomingAllocationNonCyclic(model));

    build.Assignment(1, 2);
    build.BuildIndexes();
    // The assignment now exists, but the cached answers still say false until each side's flags
    // are reset.
    EXPECT_FALSE(a.HasOutgoingAllocation(model));   // cached
    EXPECT_FALSE(b.HasIncomingAllocation(model));
    a.ResetFlagsOut();
    b.ResetFlagsIn();
    // After the resets the assignment from the resource account to the activity account counts as
    // outgoing, non-cyclic and inter-modular for a, and as incoming for b; b still has no outgoing
    // flow.
    EXPECT_TRUE(a.HasOutgoingAllocation(model));
    EXPECT_TRUE(a.HasOutgoingAllocationNonCyclic(model));
    EXPECT_TRUE(a.HasOutgoingAllocationInterModular(model));
    EXPECT_TRUE(b.HasIncomingAllocation(model));
    EXPECT_TRUE(b.HasIncomingAllocationNonCyclic(model));
    EXPECT_TRUE(b.HasIncomingAllocationInterModular(model));
    EXPECT_FALSE(b.HasOutgoingAllocation(model));
}

TEST(Account, AllocatedCostCachesAndResets)
{
    CAccount account(1, eModuleResource);
    account.SetAllocatedCostIn(3.0);
    account.SetAllocatedCostOut(4.0);
    account.SetMeasure(eSrcAssigned, 1.0);
    account.SetMeasure(eSrcBOC, 2.0);
    account.SetMeasure(eSrcEntered, 3.0);
    // The reset keeps the entered cost (3) and clears the assigned and BOC slots; it creates no
    // reciprocal block where none exists.
    account.ResetNonPrimaryMeasures();
    EXPECT_EQ(account.PrimaryCost(eSrcAll), 3.0);
    EXPECT_EQ(account.GetRecipBlock(), nullptr);
    account.SetMeasure(eRecipBOC, eRecipGiven, 2.0);
    // An existing reciprocal block is kept but zeroed, so given cost reads 0 rather than null.
    account.ResetNonPrimaryMeasures();
    ASSERT_NE(account.GetRecipBlock(), nullptr);
    EXPECT_EQ(account.GivenCost(eFlowCostAll), 0.0);
}

TEST(Account, AssignedIdleQuantityLivesInTheModel)
{
    CModel model;
    CAccount account(1, eModuleResource);
    EXPECT_EQ(account.AssignedIdleQty(model), kNullMeasure);
    // The quantity is stored in the model's map under the account id, and storing null erases the
    // entry, leaving the map empty.
    account.SetAssignedIdleQuantity(model, 4.0);
    EXPECT_EQ(account.AssignedIdleQty(model), 4.0);
    EXPECT_EQ(model.m_mapAssignedIdleQty.at(1), 4.0);
    account.SetAssignedIdleQuantity(model, kNullMeasure);
    EXPECT_EQ(account.AssignedIdleQty(model), kNullMeasure);
    EXPECT_TRUE(model.m_mapAssignedIdleQty.empty());

    // An entry of the model without the account's mark is not the account's.
    model.m_mapAssignedIdleQty[1] = 9.0;
    EXPECT_EQ(account.AssignedIdleQty(model), kNullMeasure);
}

// ---- centers -----------------------------------------------------------------------------------------

TEST(Center, StoredValuesAndReadiness)
{
    CModel model;
    CCenter center(1, eModuleActivity);
    // A new center reports null for every stored cost, and the IdleCost overload that takes a
    // number stores a value that IdleCost(model) then returns.
    EXPECT_EQ(center.IdleCost(model), kNullMeasure);
    EXPECT_EQ(center.UnassignedCost(model), kNullMeasure);
    EXPECT_EQ(center.AllocatedCostIn(model), kNullMeasure);
    EXPECT_EQ(center.AllocatedCostOut(model), kNullMeasure);
    EXPECT_EQ(center.AssignedIdleCost(model), kNullMeasure);
    EXPECT_EQ(center.EqnError(), eErrNoError);
    center.IdleCost(3.0);
    EXPECT_EQ(center.IdleCost(model), 3.0);

    // A center with no children is ready; with two children and only one ready it is not;
    // MakeReady makes it ready again, and a copy keeps the child count of 2.
    EXPECT_TRUE(center.IsReady());
    center.AddChild();
    center.AddChild();
    center.AddReadyChild();
    EXPECT_FALSE(center.IsReady());
    center.MakeReady();
    EXPECT_TRUE(center.IsReady());
    CCenter copy(center);
    EXPECT_EQ(copy.Children(), 2);
    EXPECT_EQ(copy.IdleCost(model), 3.0);
}

// ---- external units ----------------------------------------------------------------------------------

TEST(ExternalUnit, NewUnitDriverAndFlowTest)
{
    CModel model;
    ModelBuilder build(model);
    // The builder puts the unit in the external module, and its driver rate equals its unit cost
    // of 2.5.
    CExternalUnit& unit = build.Unit(5, 2.5);
    EXPECT_EQ(unit.ModuleId(), eModuleExternal);
    EXPECT_EQ(unit.UnitCost(), 2.5);
    EXPECT_EQ(unit.DriverRate(), 2.5);
    EXPECT_TRUE(unit.DriverAllowsFixedQuantities());
    EXPECT_TRUE(unit.DriverAllowsVariableQuantities());
    EXPECT_FALSE(unit.DriverAllowsWeightedQuantities());
    // With no driver bound the unit reports the BOC type and the static BOC driver; after binding
    // weighted driver 8 its allowances follow that driver.
    EXPECT_EQ(unit.DriverType(model), eDriverBOC);   // no driver: the cost-element driver
    EXPECT_EQ(&unit.Driver(model), &CDriver::s_BOCDriver);

    build.Driver(8, eDriverWeighted);
    unit.DriverId(model, 8);
    EXPECT_EQ(unit.DriverType(model), eDriverWeighted);
    EXPECT_FALSE(unit.DriverAllowsVariableQuantities());
    EXPECT_TRUE(unit.DriverAllowsWeightedQuantities());

    EXPECT_FALSE(unit.HasOutgoingAllocation(model));
    build.Account(1);
    build.XBOC(5, 1);
    EXPECT_FALSE(unit.HasOutgoingAllocationNonCyclic(model));   // cached
    // The outgoing test was cached as false; resetting incoming flags leaves it false, and only
    // ResetFlagsOut lets the new XBOC from unit 5 show as outgoing.
    unit.ResetFlagsIn();
    EXPECT_FALSE(unit.HasOutgoingAllocation(model));
    unit.ResetFlagsOut();
    EXPECT_TRUE(unit.HasOutgoingAllocation(model));
    EXPECT_FALSE(unit.HasIncomingAllocation(model));

    unit.ParentIdVector() = {3, 4};
    unit.SystemFlags().set(0);
    // A unit's copy keeps parent ids and driver id but not system flags.
    CExternalUnit copy(unit);
    EXPECT_EQ(copy.ParentIdVector().size(), 2u);   // the loader's member ids travel along
    EXPECT_TRUE(copy.SystemFlags().none());
    EXPECT_EQ(copy.DriverId(), 8);
}

// ---- drivers -----------------------------------------------------------------------------------------

TEST(Driver, StaticDriversAndRules)
{
    // The static unknown driver has id 0, sequence 1 and quantity type 1, and allows fixed
    // quantities only; the static BOC driver allows variable and weighted ones.
    const CDriver& unknown = CDriver::s_unknownDriver;
    EXPECT_EQ(unknown.Id(), 0);
    EXPECT_TRUE(unknown.IsUnknown());
    EXPECT_TRUE(unknown.AllowsFixedQuantities());
    EXPECT_FALSE(unknown.AllowsVariableQuantities());
    EXPECT_EQ(unknown.SequenceNo(), 1);
    EXPECT_EQ(unknown.DriverQuantityType(), 1);
    const CDriver& boc = CDriver::s_BOCDriver;
    EXPECT_EQ(boc.DriverType(), eDriverBOC);
    EXPECT_TRUE(boc.AllowsVariableQuantities() && boc.AllowsWeightedQuantities());

    struct Rule {
        int type;
        bool fixed, variable, weighted;
    };
    // Each row gives, for the driver type with that number, whether fixed, variable and weighted
    // quantities are allowed; SCOPED_TRACE puts the number into any failure message.
    const Rule rules[] = {{0, false, false, false}, {1, true, false, false},
                          {2, true, false, false},  {3, true, false, false},
                          {4, true, false, true},   {5, true, true, false},
                          {6, true, false, false},  {7, false, true, false}};
    for (const Rule& r : rules) {
        SCOPED_TRACE(r.type);
        const auto type = EDriverType(r.type);
        EXPECT_EQ(CDriver::AllowFixedQuantities(type), r.fixed);
        EXPECT_EQ(CDriver::AllowVariableQuantities(type), r.variable);
        EXPECT_EQ(CDriver::AllowWeightedQuantities(type), r.weighted);
    }
}

// Builds driver 1 named "D" with formula "q * 2", no override properties, quantity type 1 and rule
// "true"; type, allowances, sequence, rule flag, idle-flow kind and the user-allocated flag come
// from the caller.
CDriver MakeDriver(EDriverType type, bool fixed, bool variable, long sequence, bool ruleBased,
                   int idleFlow = 0, bool userAllocated = false, bool weighted = false)
{
    return CDriver(1, L"D", type, fixed, variable, weighted, L"q * 2", sequence, ePropNone,
                   ePropNone, EIdleQuantity(idleFlow), userAllocated, EDriverQuantityType(1),
                   ruleBased, L"true");
}

TEST(Driver, SequencedDriversGetOverrideProperties)
{
    // Although built with ePropNone, a driver with sequence 2 reports the fixed and variable
    // driver-quantity properties; sequence 1 keeps none, and a fixed-only driver gets no variable
    // property.
    const CDriver second = MakeDriver(eDriverCalculated, true, true, 2, false);
    EXPECT_EQ(second.FixedQtyProperty(), ePropDriverQuantityFixed);
    EXPECT_EQ(second.VariableQtyProperty(), ePropDriverQuantityVariable);
    const CDriver first = MakeDriver(eDriverCalculated, true, true, 1, false);
    EXPECT_EQ(first.FixedQtyProperty(), ePropNone);
    const CDriver fixedOnly = MakeDriver(eDriverCalculated, true, false, 3, false);
    EXPECT_EQ(fixedOnly.VariableQtyProperty(), ePropNone);
    EXPECT_TRUE(fixedOnly.IsCalculated());
    EXPECT_STREQ(fixedOnly.Formula(), L"q * 2");

    // A sales-volume driver generates assignments; a quantity driver does so only when it is
    // rule-based.
    EXPECT_TRUE(MakeDriver(eDriverSalesVolume, false, true, 1, false).DoesGenAssignments());
    EXPECT_TRUE(MakeDriver(eDriverQuantity, true, false, 1, true).DoesGenAssignments());
    EXPECT_FALSE(MakeDriver(eDriverQuantity, true, false, 1, false).DoesGenAssignments());
}

TEST(Driver, UserValuesOfGeneratedFlows)
{
    struct Case {
        bool fixed, variable, weighted;
        int idleFlow;
        bool userAllocated;
        double expected[6];   // the six values in their order
    };
    const double n = kNullMeasure;
    const Case cases[] = {
        // all three quantity kinds (the cost-element driver)
        {true, true, true, 0, false, {0, 0, 1, 1, n, n}},
        {true, false, true, 1, false, {0, n, 1, n, 0, n}},
        {true, true, false, 2, true, {0, 0, n, n, 0, 0}},
        {true, false, false, 3, false, {0, n, n, n, n, n}},
        {false, true, true, 0, false, {n, 0, n, 1, n, n}},
        {false, true, false, 0, true, {n, 0, n, n, n, 0}},
        {false, false, true, 0, false, {n, n, n, n, n, n}},
    };
    for (const Case& c : cases) {
        // The rows show the rules: fixed and variable quantities are 0 when allowed, else null;
        // each weight is 1 only when weighted and that kind are both allowed; the idle quantity is
        // 0 for idle-flow kinds 1 and 2; the allocated cost is 0 only for user-allocated drivers.
        const AsgnUserVal u(MakeDriver(eDriverQuantity, c.fixed, c.variable, 1, false,
                                       c.idleFlow, c.userAllocated, c.weighted));
        const double got[] = {u.m_dFixedQty,   u.m_dVariableQty, u.m_dFixedWeight,
                              u.m_dVariableWeight, u.m_dIdleQtyUE, u.m_dAllocatedCost};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(got[i], c.expected[i]) << "case " << (&c - cases) << " value " << i;
    }
}

// ---- balance adjustments -----------------------------------------------------------------------------

TEST(BalanceAdjustment, WithoutRecord)
{
    CModel model;
    // Without a record an adjustment reads cost 0, parent 0, item type -1 and no flags; its
    // primary assigned property is null while its idle-cost property is 0.
    const CBalanceAdjustment adjustment(3);
    EXPECT_FALSE(adjustment.ExistsInPeriod());
    EXPECT_EQ(adjustment.Cost(), 0.0);
    EXPECT_EQ(adjustment.AllocatedCost(), 0.0);
    EXPECT_EQ(adjustment.ParentId(), 0);
    EXPECT_EQ(adjustment.BAItemType(), -1);
    EXPECT_FALSE(adjustment.IsNew() || adjustment.IsModified() || adjustment.IsCyclic());
    EXPECT_EQ(adjustment.Prop(model, ePropPrimaryAssignedCost), kNullMeasure);
    EXPECT_EQ(adjustment.Prop(model, ePropIdleCost), 0.0);
}

TEST(BalanceAdjustment, RecordsAndTheirFlags)
{
    CBalanceAdjustment a(1);
    // Setting a null cost creates no record and SetIsCyclic without a record does nothing; a cost
    // of 0 creates a new, unmodified record, and a different cost then marks it modified.
    a.SetCost(kNullMeasure);
    a.SetIsCyclic(true);   // no record: nothing
    EXPECT_FALSE(a.ExistsInPeriod());
    a.SetCost(0.0);
    EXPECT_TRUE(a.IsNew());
    EXPECT_FALSE(a.IsModified());
    a.SetCost(5.0);
    EXPECT_TRUE(a.IsModified());

    CBalanceAdjustment b(2);
    // Setting a parent id also creates a record, but one that is not marked new.
    b.SetParentId(40);
    EXPECT_TRUE(b.ExistsInPeriod());
    EXPECT_FALSE(b.IsNew());
    EXPECT_EQ(b.ParentId(), 40);

    // As the loader fills a cycle column.
    CBalanceAdjustment c(3);
    c.SetParentId(1);
    c.SetCost(7.0);
    c.SetBAItemType(eItemAssignment);
    c.SetIsCyclic(true);
    c.SetAllocatedCost(2.0);
    // ClearFlags clears new and modified but keeps cyclic; a cyclic assignment-type record reports
    // its cost as CycleAssigned, with PrimaryAssigned and CycleBOC 0.
    c.ClearFlags();
    EXPECT_FALSE(c.IsNew() || c.IsModified());
    EXPECT_TRUE(c.IsCyclic());
    EXPECT_EQ(c.CycleAssigned(), 7.0);
    EXPECT_EQ(c.PrimaryAssigned(), 0.0);
    EXPECT_EQ(c.CycleBOC(), 0.0);

    CBalanceAdjustment copy(c);
    c.SetCost(1.0);
    EXPECT_EQ(copy.Cost(), 7.0);
    // Assigning a record-less adjustment removes the target's record.
    copy = CBalanceAdjustment(9);
    EXPECT_FALSE(copy.ExistsInPeriod());

    CBalanceAdjustment d(4);
    d.MakeCostRec();
    EXPECT_TRUE(d.IsNew());
    d.SetBAItemType(eItemIBOC);
    d.SetCost(3.0);
    EXPECT_EQ(d.PrimaryBOC(), 3.0);
    double slot = 1.0;
    d.ClearFlags();
    // A null value leaves the slot untouched, as the next write of the same 1.0 is not treated as
    // a change; only 2.0 writes the slot and marks the record modified.
    d.SetCostValue(slot, kNullMeasure);
    d.SetCostValue(slot, 1.0);
    EXPECT_FALSE(d.IsModified());
    d.SetCostValue(slot, 2.0);
    EXPECT_EQ(slot, 2.0);
    EXPECT_TRUE(d.IsModified());
}

TEST(BalanceAdjustment, SaverAccessorsAndKey)
{
    CModel model;
    ModelBuilder build(model);
    model.m_nPeriod = 9;
    model.m_nScenario = 2;
    build.Driver(4, eDriverQuantity);
    build.Driver(5, eDriverQuantity);
    build.Account(1, eModuleActivity, 4);
    build.Account(2, eModuleResource, 4);
    build.Account(3, eModuleResource, 5);

    CBalanceAdjustment a(11);
    a.SetParentId(6);
    a.SetBAItemType(eItemIBOC);
    a.SetCost(8.0);
    a.SetAllocatedCost(0.0);
    // For a non-cyclic IBOC record the CE cost is the cost, 8; with an allocated cost of 0 the
    // allocated properties read null.
    EXPECT_EQ(a.Prop(model, ePropCECost), 8.0);
    EXPECT_EQ(a.Prop(model, ePropPrimaryAssignedCost), kNullMeasure);
    EXPECT_EQ(a.Prop(model, ePropAllocatedCost), kNullMeasure);
    EXPECT_EQ(a.Prop(model, ePropReceivedAllocatedCost), kNullMeasure);
    EXPECT_EQ(a.PropInt(model, ePropParentId), 6);
    // The period and scenario ids come from the model, not from the adjustment.
    EXPECT_EQ(a.PropInt(model, ePropPeriodId), 9);
    EXPECT_EQ(a.PropInt(model, ePropScenarioId), 2);
    EXPECT_EQ(a.PropInt(model, ePropId), 11);
    EXPECT_EQ(a.PropInt(model, ePropName), 0);
    EXPECT_EQ(a.PropShort(model, ePropType), 27);
    EXPECT_EQ(a.PropShort(model, ePropBAItemType), 11);

    // Keys order by their first id, then their second, and a default key equals (0, 0).
    EXPECT_TRUE(BalAdjKey(1, 9) < BalAdjKey(2, 0));
    EXPECT_TRUE(BalAdjKey() == BalAdjKey(0, 0));
    // Accounts 1 and 2 share driver 4, so that is the common driver; accounts 1 and 3 differ,
    // giving 0; the module reported matches that of account 1, the key's first id.
    EXPECT_EQ(BalAdjKey(1, 2).CommonDriverId(model), 4);
    EXPECT_EQ(BalAdjKey(1, 3).CommonDriverId(model), 0);
    EXPECT_EQ(BalAdjKey(1, 3).ModuleId(model), eModuleActivity);
}

} // namespace
