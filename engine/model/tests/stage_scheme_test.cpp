#include "engine/model/model.h"
#include "engine/model/stage_scheme.h"
#include "testing/log_capture.h"
#include "testing/model_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using orvik::test::LogCapture;
using orvik::test::ModelBuilder;

StageDef Def(long id, int32_t flag, const wchar_t* name)
{
    StageDef def;
    def.m_nId = id;
    def.m_nFlag = flag;
    def.m_strName = name;
    return def;
}

CMSCPath Key(std::vector<long> accounts)
{
    CMSCPath key(static_cast<unsigned long>(accounts.size()));
    const std::vector<StageDef> defs;
    for (std::size_t i = 0; i < accounts.size(); ++i)
        if (accounts[i] != 0)
            key.UpdateAccount(accounts[i], static_cast<short>(i), defs);
    return key;
}

// Two dimensions, 5 (the stage dimension of the attribute scheme, position 0) and 6 (position
// 1). Members of 5: top-level 100, 200 and 300 under the root 0, with 101 under 100, 1011 under
// 101, 201 under 200 and 301 under 300; member 600 belongs to dimension 6. The stage
// definitions are 200, 100 and again 100 (the first of equal ids counts); 300 is none.
//
// Accounts (module, members): 1 (1, {101, 600}), 2 (2, {1, 600}), 3 (3, {0, 600}),
// 4 (1, {}), 5 (3, {301, 600}), 6 (2, {600, 600}); external units 9 ({201, 600}) and
// 8 ({201, 1}).
class StageSchemes : public ::testing::Test {
protected:
    StageSchemes() : build(model)
    {
        model.m_vecDimensionIds = {5, 6};
        build.Member(0, 0, 0);
        for (long top : {100, 200, 300})
            build.Member(top, 0, 5);
        build.Member(101, 100, 5);
        build.Member(1011, 101, 5);
        build.Member(201, 200, 5);
        build.Member(301, 300, 5);
        build.Member(600, 0, 6);
        model.CalcDimMemberLevels();
        model.m_vecStageDefs = {Def(200, 0, L"B"), Def(100, 0, L"A"), Def(100, 0, L"again")};

        Account(1, eModuleResource, {101, 600});
        Account(2, eModuleActivity, {1, 600});
        Account(3, eModuleCostObject, {0, 600});
        Account(4, eModuleResource, {});
        Account(5, eModuleCostObject, {301, 600});
        Account(6, eModuleActivity, {600, 600});
        build.Unit(9).ParentIdVector() = {201, 600};
        build.Unit(8).ParentIdVector() = {201, 1};
    }

    void Account(long id, EModule module, std::vector<long> members)
    {
        build.Account(id, module).ParentIdVector() = std::move(members);
    }
    const CAccount& A(long id) const { return model.m_mapAccounts.at(id); }
    const CExternalUnit& U(long id) const { return model.m_mapExtUnits.at(id); }

    CModel model;
    ModelBuilder build;
};

// ---- the module scheme ---------------------------------------------------------------------------------

TEST_F(StageSchemes, ModuleScheme)
{
    std::unique_ptr<CStageBase> scheme = std::make_unique<CStageModule>(model);
    const CMSCPath none;
    EXPECT_EQ(scheme->Stage(A(1), none), 1);
    EXPECT_EQ(scheme->Stage(A(5), none), 3);
    EXPECT_EQ(scheme->Stage(U(9), none), 0);
    EXPECT_EQ(scheme->Stage(3L), 3);
    EXPECT_EQ(scheme->NumStages(), 4u);
    EXPECT_EQ(scheme->Flags(), eStageDimUsage | eStageAttrUsage);
    EXPECT_EQ(scheme->AccountsUsed().size(), 4u);
    EXPECT_TRUE(scheme->BaseTableName().empty());
    EXPECT_TRUE(scheme->WriteMSCPath(none));
    EXPECT_FALSE(scheme->WritePartialPath(A(1), none));
    EXPECT_FALSE(scheme->EvalContribFor(A(1)));
    EXPECT_FALSE(scheme->EvalContribFor(U(9)));
    EXPECT_TRUE(scheme->IsDimUsed(0, 2));
    EXPECT_FALSE(scheme->IsDimUsed(0, 1));

    // Each item goes to the set of its own stage; an id the model does not hold is skipped.
    scheme->GatherAccountUsage(Key({9, 1, 77, 5}));
    EXPECT_EQ(scheme->AccountsUsed()[0], (std::set<long>{9}));
    EXPECT_EQ(scheme->AccountsUsed()[1], (std::set<long>{1}));
    EXPECT_TRUE(scheme->AccountsUsed()[2].empty());
    EXPECT_EQ(scheme->GetLastStage(), (std::set<long>{5}));

    std::set<StageDim> used;
    scheme->GetDimensionsUsed(used);
    // Account 5 has member 301 of dimension 5 and 600 of dimension 6; members 0 and 1 never
    // count.
    const std::set<StageDim> expected = {{0, 5}, {0, 6}, {1, 5}, {1, 6}, {3, 5}, {3, 6}};
    EXPECT_EQ(used, expected);
}

// ---- the attribute scheme ------------------------------------------------------------------------------

TEST_F(StageSchemes, AttributeSchemeStagesByTopLevelMember)
{
    const CStageAttribute scheme(model, 5);
    const CMSCPath none;
    EXPECT_EQ(scheme.DimIndex(), 0);
    EXPECT_EQ(scheme.NumStages(), 3u);
    EXPECT_EQ(scheme.Flags(), eStageDimUsage | eStageAttrUsage);
    EXPECT_EQ(scheme.Stage(200L), 0);
    EXPECT_EQ(scheme.Stage(100L), 1);   // the first of two definitions with the id
    EXPECT_EQ(scheme.Stage(999L), -1);

    const struct {
        long account;
        short stage;
    } accounts[] = {
        {1, 1},    // 101 under 100
        {2, -1},   // member 1: none
        {3, -1},   // member 0: none
        {4, -1},   // no member list
        {5, 0},    // 301 under 300, which is no stage definition: stage 0
        {6, -1},   // 600 is not a member of the stage dimension
    };
    for (const auto& row : accounts)
        EXPECT_EQ(scheme.Stage(A(row.account), none), row.stage) << row.account;
    EXPECT_EQ(scheme.Stage(U(9), none), 0);

    EXPECT_FALSE(scheme.IsDimUsed(0, 101));   // the stage dimension
    EXPECT_TRUE(scheme.IsDimUsed(1, 600));
    EXPECT_FALSE(scheme.IsDimUsed(1, 1));
}

TEST_F(StageSchemes, AttributeSchemeUsage)
{
    CStageAttribute scheme(model, 5);
    scheme.GatherAccountUsage(Key({9, 1, 0}));
    scheme.GatherAccountUsage(Key({8, 0, 0}));
    EXPECT_EQ(scheme.AccountsUsed()[0], (std::set<long>{8, 9}));
    EXPECT_EQ(scheme.AccountsUsed()[1], (std::set<long>{1}));
    std::set<StageDim> used;
    scheme.GetDimensionsUsed(used);
    // Never the stage dimension 5; unit 8 has no member in dimension 6.
    EXPECT_EQ(used, (std::set<StageDim>{{0, 6}, {1, 6}}));
}

TEST_F(StageSchemes, AttributeSchemeOverADimensionTheModelLacks)
{
    const CStageAttribute scheme(model, 42);
    EXPECT_EQ(scheme.DimIndex(), -1);
    EXPECT_EQ(scheme.Stage(A(1), CMSCPath()), -1);
    EXPECT_TRUE(scheme.IsDimUsed(0, 101));
}

TEST_F(StageSchemes, FindAncestorWalksUpToTheLevel)
{
    const CStageAttribute scheme(model, 5);
    const DimMemberMap& members = model.m_mapDimMembers;
    EXPECT_EQ(scheme.FindAncestor(members.at(1011), 1).Id(), 100);
    EXPECT_EQ(scheme.FindAncestor(members.at(1011), 2).Id(), 101);
    EXPECT_EQ(scheme.FindAncestor(members.at(1011), 0).Id(), 0);
    EXPECT_EQ(scheme.FindAncestor(members.at(100), 1).Id(), 100);

    // Bad data ends the walk: a missing parent, or a parent cycle whose levels were never
    // computed.
    build.Member(700, 999, 5).Level(5);
    EXPECT_EQ(scheme.FindAncestor(members.at(700), 1).Id(), 700);
    build.Member(800, 801, 5).Level(3);
    build.Member(801, 800, 5).Level(3);
    const long reached = scheme.FindAncestor(members.at(800), 1).Id();
    EXPECT_TRUE(reached == 800 || reached == 801);
}

// ---- the two-stage schemes -----------------------------------------------------------------------------

TEST_F(StageSchemes, ModuleFilterScheme)
{
    const CStageRCModule scheme(model, {eModuleResource, eModuleActivity}, L"M12_Facts");
    EXPECT_EQ(scheme.MaxModule(), 2);
    EXPECT_EQ(scheme.NumStages(), 2u);
    EXPECT_EQ(scheme.Flags(), eStageSrcDst);
    EXPECT_EQ(scheme.BaseTableName(), L"M12_Facts");
    EXPECT_EQ(scheme.AccountsUsed().size(), 2u);
    EXPECT_EQ(scheme.Stage(7L), 7);

    const CMSCPath empty = Key({0, 0});
    const CMSCPath source = Key({9, 0});
    const CMSCPath both = Key({9, 1});
    EXPECT_EQ(scheme.Stage(A(1), empty), 0);
    EXPECT_EQ(scheme.Stage(A(2), source), 1);
    EXPECT_EQ(scheme.Stage(A(3), source), -1);   // module 3 is above the greatest module
    EXPECT_EQ(scheme.Stage(U(9), source), 0);

    EXPECT_TRUE(scheme.WriteMSCPath(both));
    EXPECT_FALSE(scheme.WriteMSCPath(source));
    EXPECT_FALSE(scheme.WriteMSCPath(Key({0, 1})));
    EXPECT_TRUE(scheme.WritePartialPath(A(1), both));
    EXPECT_FALSE(scheme.WritePartialPath(A(1), source));
    EXPECT_FALSE(scheme.WritePartialPath(A(3), both));
    EXPECT_TRUE(scheme.EvalContribFor(A(2)));
    EXPECT_FALSE(scheme.EvalContribFor(A(3)));
    EXPECT_FALSE(scheme.EvalContribFor(U(9)));
    EXPECT_TRUE(CStageRCModule(model, {eModuleExternal}, L"").EvalContribFor(U(9)));
}

TEST_F(StageSchemes, ModuleFilterSchemeWithoutModules)
{
    const CStageRCModule scheme(model, {}, L"");
    EXPECT_EQ(scheme.MaxModule(), 0);
    for (long id : {1, 2, 3, 4, 5, 6}) {
        EXPECT_EQ(scheme.Stage(A(id), CMSCPath(2)), -1) << id;
        EXPECT_FALSE(scheme.EvalContribFor(A(id))) << id;
    }
    EXPECT_EQ(scheme.Stage(U(9), CMSCPath(2)), 0);
    EXPECT_FALSE(scheme.EvalContribFor(U(9)));
}

TEST_F(StageSchemes, AccountFilterScheme)
{
    const CStageRCAccount scheme(model, {1, 2}, L"Facts");
    const CMSCPath empty = Key({0, 0});
    const CMSCPath source = Key({9, 0});
    EXPECT_EQ(scheme.Stage(A(1), empty), 0);   // the first account is the source, set or not
    EXPECT_EQ(scheme.Stage(A(5), empty), 0);
    EXPECT_EQ(scheme.Stage(A(1), source), 1);
    EXPECT_EQ(scheme.Stage(A(5), source), -1);
    EXPECT_EQ(scheme.Stage(U(9), source), 0);
    EXPECT_EQ(scheme.Flags(), eStageSrcDst);
    EXPECT_EQ(scheme.NumStages(), 2u);

    EXPECT_TRUE(scheme.WriteMSCPath(Key({9, 1})));
    EXPECT_FALSE(scheme.WriteMSCPath(source));
    EXPECT_TRUE(scheme.WritePartialPath(A(1), source));
    EXPECT_FALSE(scheme.WritePartialPath(A(1), empty));
    EXPECT_FALSE(scheme.WritePartialPath(A(5), source));
    EXPECT_TRUE(scheme.EvalContribFor(A(2)));
    EXPECT_FALSE(scheme.EvalContribFor(A(5)));
    EXPECT_FALSE(scheme.EvalContribFor(U(9)));
    EXPECT_TRUE(CStageRCAccount(model, {9}, L"").EvalContribFor(U(9)));
}

// A path followed through the two-stage scheme: the source stays on stage 0, and with the
// replace flag on "Dst" the key keeps the last qualifying account.
TEST_F(StageSchemes, TwoStagePathKeepsTheSourceAndTheLastDestination)
{
    model.m_vecStageDefs = {Def(0, 1, L"Src"), Def(1, 1, L"Dst")};
    CStageRCAccount scheme(model, {1, 2}, L"Facts");
    CMSCPath key(scheme.NumStages());
    key.UpdateAccount(9, scheme.Stage(U(9), key), model.m_vecStageDefs);
    for (long id : {1, 5, 2}) {
        const CMSCPath next(key, id, scheme.Stage(A(id), key), model.m_vecStageDefs);
        key = next;
    }
    EXPECT_EQ(key.Accounts(), (std::vector<long>{9, 2}));
    EXPECT_EQ(key.Last(), 2);
    ASSERT_TRUE(scheme.WriteMSCPath(key));

    scheme.GatherAccountUsage(key);
    scheme.GatherAccountUsage(Key({0, 6}));
    EXPECT_EQ(scheme.AccountsUsed()[0], (std::set<long>{9}));
    EXPECT_EQ(scheme.GetLastStage(), (std::set<long>{2, 6}));
    std::set<StageDim> used;
    scheme.GetDimensionsUsed(used);
    // Unit 9 {201, 600} on stage 0; accounts 2 {1, 600} and 6 {600, 600} on stage 1.
    EXPECT_EQ(used, (std::set<StageDim>{{0, 5}, {0, 6}, {1, 5}, {1, 6}}));
}

// ---- physical stages -----------------------------------------------------------------------------------

PhysStage Phys(int32_t module, short moduleStage, short modelStage, double paths)
{
    PhysStage stage;
    stage.m_nModule = module;
    stage.m_nModuleStage = moduleStage;
    stage.m_nModelStage = modelStage;
    stage.m_dPaths = paths;
    return stage;
}

void ExpectPhys(const PhysStage& stage, int32_t module, short moduleStage, short modelStage,
                double paths)
{
    EXPECT_EQ(stage.m_nModule, module);
    EXPECT_EQ(stage.m_nModuleStage, moduleStage);
    EXPECT_EQ(stage.m_nModelStage, modelStage);
    EXPECT_EQ(stage.m_dPaths, paths);
}

TEST(PhysStages, FollowingAndMerging)
{
    PhysStage across = Phys(1, 2, 3, 1.0);
    across += Phys(2, 5, 4, 2.0);   // another module: the model stage only
    ExpectPhys(across, 1, 2, 5, 3.0);

    PhysStage within = Phys(1, 0, 0, 0.0);
    within += Phys(1, 3, 4, 1.0);
    ExpectPhys(within, 1, 4, 5, 1.0);
    within += Phys(1, 1, 1, 1.0);   // never lowered
    ExpectPhys(within, 1, 4, 5, 2.0);

    PhysStage merged = Phys(1, 5, 6, 9.0);
    merged = Phys(1, 2, 1, 4.0);   // keeps the larger stages, takes the path count
    ExpectPhys(merged, 1, 5, 6, 4.0);
    PhysStage fresh;
    fresh = Phys(2, 3, 2, 1.0);   // an undetermined module takes the other's
    ExpectPhys(fresh, 2, 3, 2, 1.0);
    PhysStage other = Phys(3, 0, 0, 0.0);
    other = Phys(2, 7, 1, 1.0);   // modules differ: the module stage stays
    ExpectPhys(other, 3, 0, 1, 1.0);

    const PhysStage base = Phys(1, 0, 0, 1.0);
    ExpectPhys(base + Phys(1, 2, 2, 1.0), 1, 3, 3, 2.0);
    ExpectPhys(base, 1, 0, 0, 1.0);

    PhysStage module;
    module.UpdateModule(eModuleActivity);
    module.UpdateModule(eModuleResource);
    EXPECT_EQ(module.m_nModule, eModuleActivity);
    EXPECT_EQ(PhysStage(eModuleCostObject).m_nModule, eModuleCostObject);
}

TEST(PhysStages, Orders)
{
    EXPECT_TRUE(Phys(2, 9, 1, 0) < Phys(1, 0, 2, 0));   // by model stage
    EXPECT_TRUE(Phys(1, 1, 3, 0) < Phys(1, 2, 3, 0));   // within a module by module stage
    EXPECT_FALSE(Phys(1, 1, 3, 0) < Phys(2, 2, 3, 0));
    EXPECT_TRUE(Phys(1, 0, 2, 0) > Phys(2, 9, 1, 0));
    const ModuleStageLess less;
    EXPECT_TRUE(less(Phys(1, 9, 9, 0), Phys(2, 0, 0, 0)));
    EXPECT_TRUE(less(Phys(2, 0, 9, 0), Phys(2, 1, 0, 0)));
    EXPECT_FALSE(less(Phys(2, 1, 0, 0), Phys(2, 1, 0, 0)));
}

// Unit 9 feeds account 1 (resource, entered cost 5, user TDQ 10), which assigns to account 2
// (activity); account 1 consumes nothing, so its whole cost of 5 stays unassigned.
TEST(PhysStageSummary, CountsStagesAndPaths)
{
    CModel model;
    ModelBuilder build(model);
    CExternalUnit& unit = build.Unit(9, 1.0);
    CAccount& first = build.Account(1, eModuleResource);
    CAccount& second = build.Account(2, eModuleActivity);
    first.SetMeasure(eSrcEntered, 5.0);
    first.UserTDQ(10.0);
    CXBOC& in = build.XBOC(9, 1);
    CAssignment& onward = build.Assignment(1, 2);
    build.BuildIndexes();

    CPhysStageSummary summary(model);
    EXPECT_EQ(summary.LongestPath(), 0u);
    summary.discover_acct(unit);
    summary.discover_acct(first);
    summary.discover_acct(second);
    ExpectPhys(summary.ItemStage(1), eModuleResource, 0, 0, 0.0);   // it has an incoming flow
    summary.examine_ce(in);
    summary.ready_acct(unit);
    summary.discover_acct(first);   // a second discovery changes nothing
    ExpectPhys(summary.ItemStage(1), eModuleResource, 0, 1, 1.0);
    summary.ready_acct(first);
    summary.examine_ce(onward);   // the source has incoming flow and entered cost: one path more
    ExpectPhys(summary.ItemStage(2), eModuleActivity, 0, 2, 2.0);
    summary.ready_acct(second);

    EXPECT_EQ(summary.FullPathCount(), 2.0);
    EXPECT_EQ(summary.PartialPathCount(), 1.0);   // account 1's path: unassigned cost 5
    EXPECT_EQ(summary.PathCount(), 3.0);
    EXPECT_EQ(summary.LongestPath(), 3u);
    EXPECT_EQ(summary.LongestPath(eModuleResource), 1u);
    EXPECT_EQ(summary.LongestPath(eModuleCostObject), 0u);

    std::map<long, PhysStage> stages = {{77, Phys(3, 9, 9, 9.0)}};
    summary.AccountStages(stages);
    EXPECT_EQ(stages.size(), 3u);
    ExpectPhys(stages.at(2), eModuleActivity, 0, 2, 2.0);

    LogCapture log;
    summary.Dump();
    EXPECT_EQ(log.text, "Model Stages\n"
                    "\tStage[0] Count=1\n\tStage[1] Count=1\n\tStage[2] Count=1\n"
                    "Module Stages\n"
                    "\tModule[0]\n\t\tStage[0] Count=1\n"
                    "\tModule[1]\n\t\tStage[0] Count=1\n"
                    "\tModule[2]\n\t\tStage[0] Count=1\n");
}

// Cycle {3, 4}: account 3 has entered cost, account 4 has a flow leaving the cycle; what
// reaches 3 is carried to 4 with one more path for 3's own cost.
TEST(PhysStageSummary, CycleCarriesEntriesToMembersWithOutflow)
{
    CModel model;
    ModelBuilder build(model);
    CAccount& three = build.Account(3, eModuleActivity);
    build.Account(4, eModuleActivity);
    build.Account(5, eModuleCostObject);
    three.SetMeasure(eSrcEntered, 2.0);
    build.Cycle(1, {3, 4});
    build.Assignment(3, 4);
    build.Assignment(4, 3);
    build.Assignment(4, 5);
    build.BuildIndexes();

    CPhysStageSummary summary(model);
    summary.ItemStage(3).m_dPaths = 2.0;
    summary.ready_cycle(&model.m_mapCycles.at(1));
    ExpectPhys(summary.ItemStage(4), eModuleActivity, 1, 1, 3.0);
    ExpectPhys(summary.ItemStage(3), eModuleActivity, 0, 0, 2.0);   // 4 has no entry point
    summary.ready_cycle(nullptr);
    ExpectPhys(summary.ItemStage(7), -1, 0, 0, 0.0);   // neither account nor unit
}

} // namespace
