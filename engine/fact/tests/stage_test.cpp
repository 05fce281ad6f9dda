// Stage filters: translation of the request's stages with every error it reports, stage
// positions and columns at both stage levels, and the look-ups of the reduction.
#include "engine/fact/model/stage.h"

#include "engine/fact/model/model.h"
#include "engine/fact/request/algo_except.h"
#include "engine/fact/tests/reduce_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zeltMSCV2;
using zeltMSCV2::acct; // not the C library's acct()
using orvik::test::StageRequest;

// Builds a dimension filter with the same text in both name fields; the tests either pass id 0
// with a name (looked up by name, as "Shift" resolves to shift) or an id with an empty name (50
// resolves to region).
user_dim_filter DimRequest(long id, const std::wstring& name, short level, std::vector<user_mem_filter> members = {})
{
    return user_dim_filter{id, name, name, level, std::move(members)};
}

// Stages below the modules: Resource "Labor", "Machines"; Activity "Assembly", "packing";
// CostObject "Products"; Profitability "LABOR". Dimensions: Region (Resource, Activity,
// CostObject) with R1 > R1a > R1a1, R1 > R1b, R2; Product (CostObject); Shift (Resource).
class StageFilters : public orvik::test::ReduceTest {
protected:
    // Refnums run 201 to 206. "LABOR" differs from "Labor" only in letter case and sits in
    // Profitability, which lets the tests check case-blind duplicate detection and shared columns.
    // The level ordinals are assigned only after every stage and member exists, since the column
    // expectations count over all level-2 members.
    StageFilters()
    {
        labor = f.b.Stage(L"Labor", 201, model::eResource);
        machines = f.b.Stage(L"Machines", 202, model::eResource);
        assembly = f.b.Stage(L"Assembly", 203, model::eActivity);
        packing = f.b.Stage(L"packing", 204, model::eActivity);
        products = f.b.Stage(L"Products", 205, model::eCostObject);
        shouting = f.b.Stage(L"LABOR", 206, model::eProfitability);
        region = f.b.Dimension(L"Region", 50, {model::eResource, model::eActivity, model::eCostObject});
        product = f.b.Dimension(L"Product", 60, {model::eCostObject});
        shift = f.b.Dimension(L"Shift", 70, {model::eResource});
        r1 = f.b.Member(region, L"R1", 51);
        r1a = f.b.Member(region, L"R1a", 53, r1);
        r1a1 = f.b.Member(region, L"R1a1", 56, r1a);
        r1b = f.b.Member(region, L"R1b", 54, r1);
        r2 = f.b.Member(region, L"R2", 52);
        f.m.assign_smem_level_ordinal();
    }

    // The translated filters, or none when the translation threw 3300.
    std::unique_ptr<stage_msc> Translate(std::vector<user_stage_filter> stages)
    {
        // The stages are stored in cmd before stage_msc is built, because its constructor reads
        // the request from *cmd.
        Request(std::move(stages));
        try {
            // Only algo_invalid_arg is caught, and it must carry M3300; any other exception
            // escapes and fails the test.
            return std::make_unique<stage_msc>(f.m, *cmd, false);
        } catch (const algo_invalid_arg& e) {
            EXPECT_EQ(e.what(), L"M3300");
            return nullptr;
        }
    }

    // Lists refnums in by_index order, so a successful translation reads Start, the user stages,
    // then Finish.
    static std::vector<std::wstring> Names(const stage_msc& s)
    {
        std::vector<std::wstring> names;
        for (const stage_filter* f : s.by_index)
            names.push_back(f->stage->refnum());
        return names;
    }

    smem *labor, *machines, *assembly, *packing, *products, *shouting;
    dim *region, *product, *shift;
    dmem *r1, *r1a, *r1a1, *r1b, *r2;
};

TEST_F(StageFilters, TranslationAndItsErrors)
{
    // A case with an empty accepted list must fail. Reports starting with 2 go with such failures,
    // while the 1/3216 warning still lets the translation succeed.
    struct Case {
        const char* name;
        std::vector<user_stage_filter> stages;
        std::vector<std::wstring> accepted; // empty when the translation fails
        std::vector<std::string> reports;
    };
    // The last case fails with no report at all, so an empty reports list does not by itself mean
    // success.
    const Case cases[] = {
        {"no user stage", {}, {L"Start", L"Finish"}, {}},
        {"stages in name order", {StageRequest(L"Assembly"), StageRequest(L"Machines")},
         {L"Start", L"Assembly", L"Machines", L"Finish"}, {}},
        {"a stage whose name sorts before the previous one", {StageRequest(L"Machines"), StageRequest(L"assembly")},
         {}, {"2/3281:"}},
        {"a stage given twice", {StageRequest(L"Assembly"), StageRequest(L"assembly")}, {}, {"2/3217: assembly"}},
        {"a stage named as an accepted one in other letter case",
         {StageRequest(L"Labor"), user_stage_filter{206, L"LABOR", L"LABOR", 0, {}}}, {}, {"2/3217: LABOR"}},
        {"an unknown stage", {StageRequest(L"Nowhere")}, {}, {"2/3215: Nowhere"}},
        {"an unknown stage id", {user_stage_filter{999, L"Gone", L"Gone", 0, {}}}, {}, {"2/3215: Gone"}},
        {"a dimension outside the stage's module is a warning",
         {StageRequest(L"Assembly", 0, {DimRequest(0, L"Shift", 1)})},
         {L"Start", L"Assembly", L"Finish"},
         {"1/3216: Assembly in Shift"}},
        {"every error is reported before the translation fails",
         {StageRequest(L"Nowhere"), StageRequest(L"Labor", 0, {DimRequest(0, L"Colour", 1), DimRequest(77, L"", 1)}),
          StageRequest(L"labor"), StageRequest(L"Assembly")},
         {},
         {"2/3215: Nowhere", "2/3217: labor", "2/3280: Labor in Id=0 Labor in Id=77", "2/3281:"}},
        {"an unknown member counts without a message of its own",
         {StageRequest(L"Labor", 0, {DimRequest(50, L"Region", 1, {{0, L"R9"}})})}, {}, {}},
    };
    for (const Case& c : cases) {
        // Translate consumes Reports() afterwards only through this comparison, so each case sees
        // just its own messages.
        const std::unique_ptr<stage_msc> s = Translate(c.stages);
        EXPECT_EQ(Reports(), c.reports) << c.name;
        if (c.accepted.empty()) {
            EXPECT_EQ(s, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(Names(*s), c.accepted) << c.name;
        // stage_count includes Start and Finish, so with no user stage it is 2 and num_user_stages
        // is 0.
        EXPECT_EQ(s->stage_count(), static_cast<short>(c.accepted.size())) << c.name;
        EXPECT_EQ(s->num_user_stages(), static_cast<short>(c.accepted.size() - 2)) << c.name;
        for (size_t i = 0; i < s->by_index.size(); ++i)
            EXPECT_EQ(s->by_index[i]->index, static_cast<short>(i)) << c.name;
        // Start always gets key 0 and Finish key 1, whatever the request gives its own stages.
        EXPECT_EQ(s->filter(short(0)).overwrite_key, 0) << c.name;
        EXPECT_EQ(s->filter(static_cast<short>(s->stage_count() - 1)).overwrite_key, 1) << c.name;
        // last_stage is the final user stage, for example Machines at by_index[2] when Assembly
        // and Machines are accepted. It is null when only Start and Finish exist.
        EXPECT_EQ(s->last_stage, c.accepted.size() > 2 ? s->by_index[c.accepted.size() - 2]->stage : nullptr)
            << c.name;
    }
}

TEST_F(StageFilters, DimensionFilters)
{
    // Labor has key 1 and three filters: Shift by name, Region by id with r1b (a lower-case name)
    // and R2 (by id 52), and a second Region filter by name at level 3.
    const std::unique_ptr<stage_msc> s =
        Translate({StageRequest(L"Labor", 1, {DimRequest(0, L"Shift", 2), DimRequest(50, L"", 1, {{0, L"r1b"}, {52, L""}}),
                                             DimRequest(0, L"region", 3)}),
                   StageRequest(L"packing"), StageRequest(L"Products", 0, {DimRequest(60, L"", -1, {{0, L"All"}})})});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Reports(), std::vector<std::string>{});
    // Labor: its filters in its module's order (Module, Region, Shift); the second Region
    // filter is ignored; members in the request's order.
    const stage_filter& l = s->filter(short(1));
    EXPECT_EQ(l.overwrite_key, 1);
    ASSERT_EQ(l.dims.size(), 2u);
    // dims iterates in the module's dimension order, so Region (position 1) comes before Shift
    // (position 2), even though the request lists Shift first.
    auto it = l.dims.begin();
    EXPECT_EQ(it->first, region);
    EXPECT_EQ(it->second.index, 1);
    EXPECT_EQ(it->second.level, 1);
    // A dimension filter has column -1; columns belong to the stage filters themselves.
    EXPECT_EQ(it->second.column, -1);
    ASSERT_EQ(it->second.members.size(), 2u);
    EXPECT_EQ(it->second.members[0].mem, r1b);
    EXPECT_EQ(it->second.members[1].mem, r2);
    ++it;
    EXPECT_EQ(it->first, shift);
    EXPECT_EQ(it->second.index, 2);
    EXPECT_EQ(it->second.level, 2);
    // Products: a negative level is stored as 1000 and its members looked up with it, so only
    // the root matches.
    const stage_filter& p = s->filter(short(3));
    ASSERT_EQ(p.dims.size(), 1u);
    // The request's level -1 appears here as 1000.
    EXPECT_EQ(p.dims.begin()->second.level, 1000);
    ASSERT_EQ(p.dims.begin()->second.members.size(), 1u);
    EXPECT_EQ(p.dims.begin()->second.members[0].mem, product->root());
    // packing, Start and Finish: every dimension of their modules, unlimited.
    for (short i : {short(0), short(2), short(4)}) {
        const stage_filter& all = s->filter(i);
        const mmem* module = all.stage->module();
        ASSERT_EQ(all.dims.size(), module->size()) << i;
        size_t position = 0;
        for (const auto& [d, df] : all.dims) {
            EXPECT_EQ(d, (*module)[position]) << i;
            EXPECT_EQ(df.index, static_cast<long>(position)) << i;
            // Unlimited dimensions carry level 1000 and an empty member list, the same level a
            // negative request level becomes.
            EXPECT_EQ(df.level, 1000) << i;
            EXPECT_TRUE(df.members.empty()) << i;
            ++position;
        }
    }

    // R1 is no root, so a lookup at level 1000 finds nothing and the unknown member fails the
    // whole translation.
    const std::unique_ptr<stage_msc> bad = Translate({StageRequest(L"Labor", 0, {DimRequest(50, L"", -1, {{0, L"R1"}})})});
    EXPECT_EQ(bad, nullptr);
}

TEST_F(StageFilters, ColumnsAtStageLevelTwo)
{
    // Numbered by name without regard to case over every level-2 member: Assembly 1, Labor and
    // LABOR 2, Machines 3, packing 4, Products 5. Start and Finish keep their natural index
    // (their ordinals among the modules after "None").
    const std::unique_ptr<stage_msc> s =
        Translate({StageRequest(L"Labor"), StageRequest(L"packing"), StageRequest(L"Products")});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->stage_level(), 2);
    // These are the columns for Start, Labor, packing, Products and Finish. Start and Finish take
    // 6 and 7 from the module ordinals, while user stages are numbered by case-blind name.
    const std::vector<short> columns = {6, 2, 4, 5, 7};
    for (short i = 0; i < s->stage_count(); ++i)
        EXPECT_EQ(s->filter(i).column, columns[static_cast<size_t>(i)]) << i;

    // LABOR sorts together with Labor, so alone in the request it still gets column 2.
    const std::unique_ptr<stage_msc> shared = Translate({user_stage_filter{206, L"LABOR", L"LABOR", 0, {}}});
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->filter(short(1)).column, 2);
}

TEST_F(StageFilters, ModulesAsStages)
{
    // This model has no level-2 stages, so stage_level is 1 and the request names modules instead.
    orvik::test::FreshModel plain;
    plain.m.assign_smem_level_ordinal();
    struct Case {
        const char* name;
        std::vector<user_stage_filter> stages;
        std::vector<short> columns; // empty when the translation fails
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        // No order check; positions follow the request, columns the modules' ordinals (after
        // "None").
        {"any order", {StageRequest(L"CostObject"), StageRequest(L"resource")}, {6, 4, 2, 7}, {}},
        {"the id 0 is the external unit module", {user_stage_filter{0, L"0", L"0", 0, {}}}, {6, 1, 7}, {}},
        {"Start is no user stage", {StageRequest(L"Start")}, {}, {"2/3217: Start"}},
        {"Finish is no user stage", {StageRequest(L"finish")}, {}, {"2/3217: finish"}},
    };
    for (const Case& c : cases) {
        Request(c.stages);
        std::unique_ptr<stage_msc> s;
        // The exception is swallowed here; the report comparison and the null check decide the
        // case.
        try {
            s = std::make_unique<stage_msc>(plain.m, *cmd, false);
        } catch (const algo_invalid_arg&) {
        }
        EXPECT_EQ(Reports(), c.reports) << c.name;
        if (c.columns.empty()) {
            EXPECT_EQ(s, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->stage_level(), 1) << c.name;
        std::vector<short> columns;
        for (short i = 0; i < s->stage_count(); ++i)
            columns.push_back(s->filter(i).column);
        EXPECT_EQ(columns, c.columns) << c.name;
    }
}

TEST_F(StageFilters, AccountLookups)
{
    // atModule hangs directly on the Activity module rather than on a stage, so it matches no
    // filter.
    acct* inLabor = f.b.Account(1, 10, labor, {r1a});
    acct* inPacking = f.b.Account(2, 10, packing);
    acct* inMachines = f.b.Account(3, 10, machines);
    acct* atModule = f.b.Account(4, 10, f.m.module(model::eActivity));
    const std::unique_ptr<stage_msc> s = Translate({StageRequest(L"Labor"), StageRequest(L"packing")});
    ASSERT_NE(s, nullptr);
    struct Case {
        const acct* a;
        bool has;
        short reduce, norm;
        bool last;
    };
    // For packing, the reduce index (2) and the norm index (4) differ, while Start, Labor and
    // Finish agree in both. Accounts outside the requested stages, and null, give -1 in both.
    const Case cases[] = {
        {f.m.alpha(), true, 0, 0, false},   {f.m.omega(), true, 3, 3, false}, {inLabor, true, 1, 1, false},
        {inPacking, true, 2, 4, true},      {inMachines, false, -1, -1, false},
        {atModule, false, -1, -1, false},   {nullptr, false, -1, -1, false},
    };
    for (const Case& c : cases) {
        // has_filter and in_last_stage are called only for real accounts; the index look-ups are
        // also checked with null.
        if (c.a) {
            EXPECT_EQ(s->has_filter(c.a), c.has) << c.a->id();
            EXPECT_EQ(s->in_last_stage(c.a), c.last) << c.a->id();
        }
        EXPECT_EQ(s->stage_idx_reduce(c.a), c.reduce) << (c.a ? c.a->id() : -1);
        EXPECT_EQ(s->stage_idx_norm(c.a, &f.m), c.norm) << (c.a ? c.a->id() : -1);
    }
    // The account look-up returns the very filter object stored for Labor's position, not a copy.
    EXPECT_EQ(&s->filter(inLabor), &s->filter(short(1)));
}

} // namespace
