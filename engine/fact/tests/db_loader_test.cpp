// The database loader over scripted rows: how rows become items, the absent-value rules, stage
// placement, the failures and the rows it skips.
#include "engine/fact/db/db_loader.h"

#include "engine/fact/request/algo_except.h"
#include "engine/fact/tests/fact_fixture.h"
#include "engine/fact/tests/recording_notifier.h"
#include "testing/log_capture.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using orvik::test::Cell;
using orvik::test::Num;
using orvik::test::RecordingNotifier;
using orvik::test::ResultSet;
using orvik::test::TestFact;
using orvik::test::Text;
using zeltMSCV2::acct;
using zeltMSCV2::db_loader;
using zeltMSCV2::dmem;
using zeltMSCV2::model;
using zeltMSCV2::smem;

// kNull is an absent cell. The loader reads most absent measures as kInf.
const Cell kNull = Cell::Missing();
const double kInf = std::numeric_limits<double>::infinity();

// Each helper returns an empty result set with the columns the loader reads; Row adds the scripted
// rows.
ResultSet Dims() { return ResultSet({Num("Id"), Text("refnum"), Text("name")}); }
ResultSet Members() { return ResultSet({Num("DimensionId"), Num("Id"), Num("ParentId"), Text("refnum"), Text("name"), Num("LevelId")}); }
// Accounts with the member columns of dimensions 5, 7 and 8.
ResultSet Accounts()
{
    return ResultSet({Num("Type"), Num("Id"), Num("ModuleId"), Num("Cost"), Num("CostPrimaryEntered"),
                      Num("UnassignedCost"), Num("Revenue"), Num("SoldQuantity"),
                      Num("TotalDriverQuantityCalculated"), Num("UserTotalDriverQuantity"),
                      Num("UserOutputQuantity"), Num("Dim5"), Num("Dim7"), Num("Dim8")});
}
ResultSet CostElements() { return ResultSet({Num("Type"), Num("SourceId"), Num("DestinationId"), Num("Cost"), Num("AllocatedCost")}); }
// Two numeric columns, named a and b.
ResultSet Pairs(const char* a, const char* b) { return ResultSet({Num(a), Num(b)}); }

// Model 12 of the fact fixture, scripted: dimensions 5 "Stages", 7 "Region" and 8 (no
// reference); resource R 11 at stage RES below the Resource module, activity A 21 at stage SUB
// below ACT (Activity; account 22 of another pair uses ACT), cost object C 31 with a member of dimension 8, external unit X 1 and
// the resource Z 42 without cost. Stage members AAA (no account, before any module is known)
// and UNU (no account, after RES).
class LoaderTest : public orvik::test::FactTest {
protected:
    // Registers "M<id>" as the text of each message id, so reports and exceptions can be matched
    // by that text. It then scripts the whole model.
    LoaderTest()
    {
        Start(TestFact());
        loader = std::make_unique<db_loader>(*cmd);
        for (long id : {3282L, 3307L, 3308L, 3309L, 3310L, 3311L, 3312L, 3313L, 3314L, 3315L, 3316L, 3319L,
                        3320L, 3321L, 3322L})
            host.SetMessage(static_cast<int>(id), L"M" + std::to_wstring(id));
        ScriptModel();
    }

    // Scripts every statement of the model; a later script of the same pattern wins.
    void ScriptModel()
    {
        host.ScriptMatching("SchemaVersion", Pairs("MajorVersion", "MinorVersion").Row({1, 60}));
        // Status 4 for model 12 lets the load go on. AnUncalculatedPairStopsBeforeAnyModelIsBuilt
        // checks that 0, 2, 3 and null are refused.
        host.ScriptMatching("ModelPeriodScenario", Pairs("CalcStatus", "modelid").Row({4, 12}));
        host.ScriptMatching("workspacenode", ResultSet({Text("Name")}).Row({"Costing"}));
        host.ScriptMatching("ModelOptionsInternal", ResultSet({Num("DefaultOutputQty")}).Row({2}));
        // Dimension 8 has an empty reference, which is replaced by the default text.
        host.ScriptMatching("M12_Dimension D", Dims()
                                                   .Row({5, "STG", "Stages"})
                                                   .Row({7, "REG", "Region"})
                                                   .Row({8, "", "Empty"}));
        // Module 1 uses dimension 7 and module 2 uses dimension 5, the stage dimension.
        host.ScriptMatching("M12_DimView DV", Pairs("moduleId", "dimensionId").Row({1, 7}).Row({2, 5}));
        // Every pair (the dimension usage).
        host.ScriptMatching("M12_ViewAccount A", Accounts()
                                                     .Row({3, 11, 1, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, 51, 71, kNull})
                                                     .Row({3, 21, 2, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, 54, 1, kNull})
                                                     .Row({3, 31, 3, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, 81})
                                                     .Row({3, 12, 1, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, 51, 0, kNull})
                                                     .Row({3, 22, 2, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, 52, kNull, kNull}));
        // Rows 99 and 91 belong to no scripted dimension. The skip counts checked in
        // RowsBecomeTheModelsItems come from them.
        host.ScriptMatching("DM\\.DimensionId <>", Members()
                                                       .Row({7, 71, 0, "N", "North", 1})
                                                       .Row({7, 72, 71, "NE", "", 2})
                                                       .Row({8, 81, 0, "", "Eighty-one", 1})
                                                       .Row({0, 99, 0, "Z", "Shared", 1})
                                                       .Row({9, 91, 0, "Q", "Unknown dimension", 1}));
        // ACT has an empty name, SUB lies below ACT, and no account uses AAA or UNU. AAA is listed
        // first, before any module is known.
        host.ScriptMatching("DM\\.DimensionId = ", Members()
                                                       .Row({5, 50, 0, "AAA", "Aaa", 1})
                                                       .Row({5, 52, 0, "ACT", "", 1})
                                                       .Row({5, 51, 0, "RES", "Res", 1})
                                                       .Row({5, 53, 0, "UNU", "Unused", 1})
                                                       .Row({5, 54, 52, "SUB", "Sub", 2}));
        // The pair's accounts.
        host.ScriptMatching("A\\.PeriodId = 3", Accounts()
                                                    .Row({13, 1, 0, 0, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull})
                                                    .Row({3, 11, 1, 100, 100, 10, kNull, 5, kNull, 7, kNull, 51, 71, kNull})
                                                    .Row({3, 21, 2, 90, 0, 0, 800, kNull, 30, kNull, 4, 54, 1, kNull})
                                                    .Row({3, 31, 3, 90, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, 81})
                                                    .Row({3, 41, 6, 1, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull})
                                                    .Row({3, 42, 1, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, 77, kNull}));
        // The third row goes to the unknown account 999. The second carries the only allocated
        // cost, 12.5.
        host.ScriptMatching("ViewCostElement CEA", CostElements()
                                                       .Row({5, 11, 21, 90, 0})
                                                       .Row({11, 21, 31, 90, 12.5})
                                                       .Row({5, 11, 999, 1, kNull}));
        // Cycle 4 joins 21 and 31. Cycle 6 names only 999, so it is not registered.
        host.ScriptMatching("M12_Cycle Cy", Pairs("Id", "ItemId").Row({4, 21}).Row({4, 31}).Row({6, 999}));
        host.ScriptMatching("M12_Attribute At", ResultSet({Num("Id"), Text("Refnum")}).Row({300, ""}));
        // Four rows: one for 999 (unknown account), one for 301 (unknown attribute) and a null for
        // 31. With the cost-element and cycle rows for 999, this makes the three unknown-account
        // skips the log reports.
        host.ScriptMatching("AttributeAssociation AA", ResultSet({Num("ItemId"), Num("AttributeId"), Num("NumericValue")})
                                                           .Row({11, 300, 2.5})
                                                           .Row({31, 300, kNull})
                                                           .Row({999, 300, 1})
                                                           .Row({11, 301, 1}));
    }

    // A load by a new loader.
    std::unique_ptr<model> Load(const std::wstring& stages = L"Stages", bool items = true)
    {
        loader = std::make_unique<db_loader>(*cmd);
        notifier.set_persc(0);
        return std::unique_ptr<model>(loader->load(notifier, L"", 12, 3, 1, stages, items));
    }

    // Returns the member that a's intersection holds for dimension d.
    static const dmem* Link(const acct* a, const zeltMSCV2::dim* d) { return a->get_intersection()[d].member(); }

    RecordingNotifier notifier{1};
    std::unique_ptr<db_loader> loader;
};

TEST_F(LoaderTest, RowsBecomeTheModelsItems)
{
    cmd->num_attr_incl() = {300};
    // Collects the loader's log text, which is checked near the end of the test.
    orvik::test::LogCapture log;
    const auto m = Load();
    EXPECT_EQ(m->name(), L"Costing");
    EXPECT_EQ(m->default_output_qty(), 2.0);
    // 42 is the highest id read, although 41 itself is skipped.
    EXPECT_EQ(loader->maxAcctId(), 42);

    // Dimensions: the stage dimension is the model's own; an empty reference takes its default.
    ASSERT_EQ(m->dims().size(), 3u);
    zeltMSCV2::dim* region = m->find_dim(7);
    zeltMSCV2::dim* eight = m->find_dim(8);
    ASSERT_TRUE(region && eight);
    EXPECT_EQ(region->refnum(), L"REG");
    EXPECT_EQ(eight->refnum(), L"Invalid Dimension Reference");
    EXPECT_EQ(m->module(model::eResource)->size(), 2u);
    EXPECT_TRUE(m->module(model::eResource)->exists(region));
    EXPECT_EQ(m->module(model::eActivity)->size(), 1u);
    EXPECT_TRUE(m->module(model::eCostObject)->exists(eight));
    EXPECT_EQ(m->module_dim_max(), 3u);

    // Members below their parents, in the order read.
    const dmem* north = region->find_mem(71, 9);
    const dmem* northEast = region->find_mem(72, 9);
    ASSERT_TRUE(north && northEast);
    EXPECT_EQ(northEast->parent(), north);
    EXPECT_EQ(north->parent(), region->root());
    EXPECT_EQ(eight->find_mem(81, 9)->refnum(), L"Invalid DimMember Reference");

    // Stage members: under the module of their accounts, else under the module placed before.
    struct Stage {
        long id;
        const dmem* parent;
        const wchar_t* name;
    };
    const smem* act = m->find_stage(52, -1);
    ASSERT_TRUE(act);
    // AAA, read before any module is known, goes under the external unit module. UNU, read after
    // RES, follows it under Resource. ACT's empty name takes the default text.
    const Stage stages[] = {
        {50, m->module(model::eExternalUnit), L"Aaa"},
        {51, m->module(model::eResource), L"Res"},
        {52, m->module(model::eActivity), L"Invalid DimMember Reference"},
        {53, m->module(model::eResource), L"Unused"},
        {54, act, L"Sub"},
    };
    for (const Stage& s : stages) {
        const smem* stage = m->find_stage(s.id, -1);
        ASSERT_TRUE(stage) << s.id;
        EXPECT_EQ(stage->parent(), s.parent) << s.id;
        EXPECT_EQ(stage->name(), s.name) << s.id;
    }

    // Accounts: the system accounts, X, R, A, C and Z (41 names an unknown module).
    EXPECT_EQ(m->acct_cnt(), 7u);
    acct* x = m->find_acct_id(1);
    acct* r = m->find_acct_id(11);
    acct* a = m->find_acct_id(21);
    acct* c = m->find_acct_id(31);
    acct* z = m->find_acct_id(42);
    ASSERT_TRUE(x && r && a && c && z);
    EXPECT_EQ(m->find_acct_id(41), nullptr);

    // Entered cost: an external unit's cost also when 0, an account's entered cost when not 0.
    EXPECT_NE(m->alpha()->find_dst(x), nullptr);
    EXPECT_EQ(x->entered(), 0.0);
    EXPECT_EQ(r->entered(), 100.0);
    EXPECT_EQ(m->alpha()->find_dst(a), nullptr);
    EXPECT_EQ(m->alpha()->cost(), 100.0);

    struct Measures {
        acct* a;
        double cost, revenue, sold, calcTdq, userTdq, userOutput;
    };
    // Absent cost and calculated driver quantity read as 0, as Z's cost and R's calcTdq show. The
    // other absent measures read as kInf.
    const Measures measures[] = {
        {r, 100, kInf, 5, 0, 7, kInf},
        {a, 90, 800, kInf, 30, kInf, 4},
        {z, 0, kInf, kInf, 0, kInf, kInf},
    };
    for (const Measures& e : measures) {
        EXPECT_EQ(e.a->cost(), e.cost) << e.a->id();
        EXPECT_EQ(e.a->revenue(), e.revenue) << e.a->id();
        EXPECT_EQ(e.a->sold_qty(), e.sold) << e.a->id();
        EXPECT_EQ(e.a->calc_tdq(), e.calcTdq) << e.a->id();
        EXPECT_EQ(e.a->user_tdq(), e.userTdq) << e.a->id();
        EXPECT_EQ(e.a->user_output_qty(), e.userOutput) << e.a->id();
    }
    EXPECT_EQ(r->unassigned(), 10.0);

    // Intersections: the stage member, the members above 1; 1 and unknown members set none.
    EXPECT_EQ(r->stage(), m->find_stage(51, -1));
    EXPECT_EQ(Link(r, region), north);
    EXPECT_EQ(a->stage(), m->find_stage(54, -1));
    EXPECT_EQ(c->stage(), m->module(model::eCostObject));
    EXPECT_EQ(Link(c, eight), eight->find_mem(81, 9));
    // Z's member 77 is unknown, so its region link is none.
    EXPECT_EQ(Link(z, region), region->none());
    EXPECT_EQ(z->stage(), m->module(model::eResource));

    // Assignments and the allocated cost of the one that has it.
    EXPECT_EQ(r->find_dst(a)->amount(), 90.0);
    const zeltMSCV2::ce* ac = a->find_dst(c);
    ASSERT_TRUE(ac);
    EXPECT_EQ(m->allocated_cost().size(), 1u);
    EXPECT_EQ(m->allocated_cost().at(ac), 12.5);

    // Closed: C and Z end at OMEGA, Z from ALPHA with 0.
    EXPECT_EQ(c->find_dst(m->omega())->amount(), 90.0);
    EXPECT_EQ(z->find_src(m->alpha())->amount(), 0.0);

    // The attribute and its values.
    ASSERT_EQ(m->attr_cnt(), 1u);
    zeltMSCV2::attr* weight = *m->attrs().begin();
    EXPECT_EQ(weight->refnum(), L"Invalid Attribute Reference");
    EXPECT_EQ(weight->find(r)->value(), 2.5);
    EXPECT_EQ(weight->find(c)->value(), kInf);
    // Only R and C keep values: the row for 999 and the row for 301 are skipped.
    EXPECT_EQ(m->attr_assoc_cnt(), 2u);

    // The cycle of A and C; the one naming only an unknown account is not registered.
    ASSERT_EQ(m->cycles().cycles().size(), 1u);
    EXPECT_EQ(m->cycles().cycles().begin()->second, (zeltMSCV2::acct_set{a, c}));

    // The first four lines are matched by prefix only; the rest, up to the newline, match exactly.
    for (const char* line : {"        dmem size: ", "        acct size: ", "        asgn size: ",
                             "        ce_e size: ", "        dmemlnk size: 24\n", "        max dim/module: 1\n",
                             "        rows naming an unknown dimension skipped: 1\n",
                             "        rows naming an unknown member skipped: 1\n",
                             "        rows naming an unknown module skipped: 1\n",
                             "        rows naming an unknown account skipped: 3\n",
                             "        rows naming an unknown attribute skipped: 1\n"})
        EXPECT_NE(log.text.find(line), std::string::npos) << line;

    // One report per step, in order.
    std::vector<std::wstring> texts;
    // Consecutive repeats of a text are merged, leaving one entry per step.
    for (const auto& report : notifier.reports)
        if (texts.empty() || texts.back() != report.text)
            texts.push_back(report.text);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"", L"M3307", L"M3308", L"M3309", L"M3310", L"M3319", L"M3311",
                                                 L"M3312", L"M3313", L"M3314", L"M3315", L"M3316"}));
}

TEST_F(LoaderTest, WithoutItemsOnlyDimensionsAndMembersAreRead)
{
    // Only the two system accounts exist, yet the stage and ordinary members are read. No
    // cost-element statement is sent.
    const auto m = Load(L"Stages", false);
    EXPECT_EQ(m->acct_cnt(), 2u);
    EXPECT_TRUE(m->find_stage(54, -1));
    EXPECT_TRUE(m->find_dim(7)->find_mem(72, 9));
    EXPECT_EQ(loader->maxAcctId(), 0);
    for (const std::string& sql : host.Sql())
        EXPECT_EQ(sql.find("CEA"), std::string::npos);
}

TEST_F(LoaderTest, TheModulesAsStagesReadNoStageMembers)
{
    // "Stages" is the default name these tests load with. Each of these names, including lower-
    // and upper-case "modules", makes the loader treat the modules as the stages.
    for (const wchar_t* name : {L"", L"modules", L"MODULES", L"No such dimension"}) {
        const auto m = Load(name);
        // "Stages" is an ordinary dimension; nothing is placed below the modules.
        EXPECT_EQ(m->dims().size(), 4u) << name;
        EXPECT_EQ(m->find_stage(51, -1), nullptr) << name;
        EXPECT_EQ(m->find_acct_id(11)->stage(), m->module(model::eResource)) << name;
        for (const std::string& sql : host.Sql())
            EXPECT_EQ(sql.find("DM.DimensionId = "), std::string::npos) << name;
        // Cleared so the next name's check sees only its own statements.
        host.ClearRecords();
    }
}

TEST_F(LoaderTest, AnUncalculatedPairStopsBeforeAnyModelIsBuilt)
{
    // Each status other than the 4 scripted earlier is refused with M3320.
    for (const Cell& status : {Cell(0), Cell(2), Cell(3), kNull}) {
        host.ScriptMatching("ModelPeriodScenario", Pairs("CalcStatus", "modelid").Row({status, 12}));
        host.ClearRecords();
        try {
            Load();
            ADD_FAILURE() << "loaded an uncalculated pair";
        } catch (const zeltMSCV2::algo_except& e) {
            EXPECT_EQ(e.what(), L"M3320");
        }
        // Only two statements are sent, so no query for the model's items runs.
        EXPECT_EQ(host.Sql().size(), 2u);
    }
}

TEST_F(LoaderTest, ModelIntegrityFailuresStopTheLoad)
{
    struct Case {
        const char* what;
        const char* pattern;
        ResultSet rows;
        const wchar_t* message;
    };
    // In the first case, stage 51 is used by modules 1 and 2, which gives M3321. In the second,
    // SUB's parent 52 is not among the rows, which gives M3322.
    const Case cases[] = {
        {"a stage member used by two modules", "M12_ViewAccount A",
         Accounts()
             .Row({3, 11, 1, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, 51, 71, kNull})
             .Row({3, 21, 2, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, 51, kNull, kNull}),
         L"M3321"},
        {"a stage member below a member that was not loaded", "DM\\.DimensionId = ",
         Members().Row({5, 51, 0, "RES", "Res", 1}).Row({5, 54, 52, "SUB", "Sub", 2}), L"M3322"},
    };
    for (const Case& c : cases) {
        // Re-scripts the base model first; the case's later script then replaces only its own
        // pattern.
        ScriptModel();
        host.ScriptMatching(c.pattern, c.rows);
        try {
            Load();
            ADD_FAILURE() << c.what;
        } catch (const zeltMSCV2::algo_model_integrity& e) {
            EXPECT_EQ(e.what(), c.message) << c.what;
        }
    }
}

TEST_F(LoaderTest, MissingAttributesAreReportedThenTheRunStopsSilently)
{
    // 300 is found; 301 and 302 are not, so they are reported.
    cmd->num_attr_incl() = {301, 300, 302};
    EXPECT_THROW(Load(), zeltMSCV2::algo_silent_stop);
    // Two postings, each naming the attribute as the request does (no name here).
    EXPECT_EQ(Reports(), (std::vector<std::string>{"2/3282:  "}));

    // None found: every id is reported.
    host.ScriptMatching("M12_Attribute At", ResultSet({Num("Id"), Text("Refnum")}));
    // A new Start, so the reports of the first load are gone before the second.
    Start(TestFact());
    cmd->num_attr_incl() = {300, 301};
    EXPECT_THROW(Load(), zeltMSCV2::algo_silent_stop);
    // Two postings, each naming the attribute as the request does (no name here).
    EXPECT_EQ(Reports(), (std::vector<std::string>{"2/3282:  "}));
}

TEST_F(LoaderTest, AttributeValuesInATextColumnAreReadAsDecimalNumbers)
{
    cmd->num_attr_incl() = {300};
    // Values come as text here: "7.25" reads as 7.25, an empty string reads as 0, and "-1e3" reads
    // as -1000.
    host.ScriptMatching("AttributeAssociation AA", ResultSet({Num("ItemId"), Num("AttributeId"), Text("Value")})
                                                       .Row({11, 300, "7.25"})
                                                       .Row({31, 300, ""})
                                                       .Row({21, 300, "-1e3"}));
    const auto m = Load();
    zeltMSCV2::attr* weight = *m->attrs().begin();
    EXPECT_EQ(weight->find(m->find_acct_id(11))->value(), 7.25);
    EXPECT_EQ(weight->find(m->find_acct_id(31))->value(), 0.0);
    EXPECT_EQ(weight->find(m->find_acct_id(21))->value(), -1000.0);
}

TEST_F(LoaderTest, ACancelRequestStopsTheLoad)
{
    // cancel is requested while running exists, so the load throws algo_cancel.
    zeltMSCV2::execute_statusMSCV2 running;
    zeltMSCV2::execute_statusMSCV2::cancel();
    EXPECT_THROW(Load(), zeltMSCV2::algo_cancel);
}

TEST_F(LoaderTest, ARejectedStatementLeavesTheLoadAsTheHostsError)
{
    // The cost-element statement fails with code 17. The error reaches the caller as the host's
    // CZELTProcException, not as one of the algo exceptions.
    host.ScriptMatching("ViewCostElement CEA", ResultSet::Failure(17));
    EXPECT_THROW(Load(), CZELTProcException);
}

} // namespace
