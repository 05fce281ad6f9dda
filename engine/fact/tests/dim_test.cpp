/*
 * Checks how the fact model links dimensions, members and accounts, all built through the test
 * builder. It covers the fixed All and None members of each dimension and the per-member account
 * lists an account joins through its intersection. It also covers each module's bounded dimension
 * list, member levels, ancestry and search, whether a stage level is used by an account, level
 * ordinals, and the ordering of accounts by their intersections. Every test builds its own model.
 * The two list helpers walk a member's accounts forwards through accts() and backwards through
 * prev links, so a test can check that both directions agree after each change.
 */
#include "engine/fact/model/model.h"
#include "engine/fact/tests/fact_model_fixture.h"
#include "testing/fact_model_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace zeltMSCV2;
using zeltMSCV2::acct; // not the C library's acct()
using orvik::test::FactModelBuilder;

struct Fresh : orvik::test::FreshModel {
    Fresh() : FreshModel(3) {}
};

// The ids of the member's accounts, walked through the accounts' links.
std::vector<long> Listed(const dmem* m)
{
    std::vector<long> ids;
    // Accounts linked later come first: after accounts 1 and 2 are created, a member lists 2
    // before 1.
    for (acct* a : m->accts())
        ids.push_back(a->id());
    return ids;
}

// The same list walked backwards from its last account.
std::vector<long> ListedBackwards(const dmem* m)
{
    std::vector<long> ids;
    // The walk follows prev through the link of the member's own dimension, wherever that link
    // sits in the account's intersection. Inserting each id at the front gives the forward order,
    // so the result compares directly with Listed.
    for (acct* a = m->accts().back(); a; a = a->get_intersection()[m->dimension()].prev())
        ids.insert(ids.begin(), a->id());
    return ids;
}

TEST(FactDims, FixedMembers)
{
    Fresh f;
    dim* plain = f.b.Dimension(L"Region", 5);
    // The root is All with id 0 at level 0; its only child is None with id 1 at level 1.
    EXPECT_EQ(plain->root()->refnum(), L"All");
    EXPECT_EQ(plain->root()->id(), 0);
    EXPECT_EQ(plain->root()->level(), 0);
    EXPECT_EQ(plain->root()->child_count(), 1u);
    EXPECT_EQ(plain->root()->first_child(), plain->none());
    EXPECT_EQ(plain->none()->refnum(), L"None");
    EXPECT_EQ(plain->none()->id(), 1);
    EXPECT_EQ(plain->none()->level(), 1);
    EXPECT_EQ(plain->none()->name(), L"");
    EXPECT_EQ(plain->none()->item_type(), 37);
    // Lookup by name ignores case, since "region" finds Region; lookup by id finds it too.
    EXPECT_EQ(f.m.find_dim(L"region"), plain);
    EXPECT_EQ(f.m.find_dim(5), plain);

    // The stage dimension's fixed members carry ids -10 and -11 and other item types than those of
    // an ordinary dimension.
    dim* stages = f.m.stage_dim();
    EXPECT_EQ(stages->root()->id(), -10);
    EXPECT_EQ(stages->root()->item_type(), 127);
    EXPECT_EQ(stages->root()->name(), L"All");
    EXPECT_EQ(stages->none()->id(), -11);
    EXPECT_EQ(stages->none()->item_type(), 26);
    EXPECT_EQ(stages->none()->name(), L"None");
    // Stage and module members are numbered within the slot type they share with dimensions.
    EXPECT_EQ(stages->root()->item_index(), 1);
    EXPECT_EQ(f.m.module(model::eExternalUnit)->item_index(), 3);
}

TEST(FactDims, FreshAccountSitsAtNoneOfEveryOtherDimension)
{
    Fresh f;
    dim* region = f.b.Dimension(L"Region", 5, {model::eResource});
    dim* product = f.b.Dimension(L"Product", 6, {model::eResource});
    smem* plant = f.b.Stage(L"Plant", 50);
    acct* first = f.b.Account(1, 0, plant);
    acct* a = f.b.Account(2, 0, plant);
    const intersection& links = a->get_intersection();
    // Three links: the stage at position 0, then Region and Product at positions 1 and 2, in the
    // order the builder added them to Resource.
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links.stage(), plant);
    EXPECT_EQ(links.module(), f.m.module(model::eResource));
    EXPECT_EQ(links.link(1).member(), region->none());
    EXPECT_EQ(links.link(2).member(), product->none());
    // a, created after first, is at the front of all three lists, and first is still in each.
    for (const dmem* m : std::vector<const dmem*>{plant, region->none(), product->none()}) {
        EXPECT_EQ(m->accts().front(), a);
        EXPECT_EQ(Listed(m), (std::vector<long>{2, 1}));
        EXPECT_TRUE(m->accts().exists(first));
    }
    // ALPHA and OMEGA: a single link, their module.
    EXPECT_EQ(f.m.alpha()->get_intersection().size(), 1u);
    EXPECT_EQ(f.m.alpha()->stage(), f.m.module(model::eStart));
    EXPECT_EQ(f.m.omega()->stage()->refnum(), L"Finish");
}

TEST(FactDims, ModulesSharingAMemberKeepOneList)
{
    // Region is dimension 1 of Resource but dimension 2 of Activity: the member's list runs
    // through links at different positions.
    Fresh f;
    dim* product = f.b.Dimension(L"Product", 6, {model::eActivity});
    dim* region = f.b.Dimension(L"Region", 5, {model::eResource, model::eActivity});
    dmem* north = f.b.Member(region, L"North", 11);
    dmem* south = f.b.Member(region, L"South", 12);
    smem* act = f.b.Stage(L"Act", 60, model::eActivity);
    acct* r1 = f.b.Account(1, 0, nullptr, {north});
    acct* x = f.b.Account(2, 0, act, {north});
    acct* r2 = f.b.Account(3, 0, nullptr, {north});
    acct* y = f.b.Account(4, 0, act, {north});
    // x lives in Activity, where Region is dimension 2 and Product is dimension 1. r1 lives in
    // Resource, where Region is dimension 1.
    EXPECT_EQ(x->get_intersection().link(2).member(), north);
    EXPECT_EQ(r1->get_intersection().link(1).member(), north);
    EXPECT_EQ(x->get_intersection().link(1).member(), product->none());
    // One list holds accounts from both modules, newest first.
    EXPECT_EQ(Listed(north), (std::vector<long>{4, 3, 2, 1}));
    EXPECT_EQ(ListedBackwards(north), (std::vector<long>{4, 3, 2, 1}));

    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<long> north, south;
    };
    // The steps run in turn on the same model, so each expected list is the state left by the step
    // before. A moved account goes to the front of its new list, as r1 does in south. push_front
    // takes r2 out of south as it puts it into north.
    const Step steps[] = {
        {"the same member again", [&] { y->set_dmem(north); }, {4, 3, 2, 1}, {}},
        {"a middle account moves", [&] { r2->set_dmem(south); }, {4, 2, 1}, {3}},
        {"the last account moves", [&] { r1->set_dmem(south); }, {4, 2}, {1, 3}},
        {"the first account is deleted", [&] { delete y; }, {2}, {1, 3}},
        {"pushed at the front", [&] { north->accts().push_front(r2); }, {3, 2}, {1}},
        {"linked at the back", [&] {
             // Position 1 is Region in r1's Resource intersection. After unlinking, south is
             // empty, and link_elem_back then appends r1 at north's end instead of its front.
             r1->get_intersection().unlink_elem(1, r1);
             r1->get_intersection().link_elem_back(1, r1, north);
         }, {3, 2, 1}, {}},
        {"a deleted account leaves every list", [&] { delete x; }, {3, 1}, {}},
    };
    for (const Step& s : steps) {
        s.change();
        EXPECT_EQ(Listed(north), s.north) << s.what;
        EXPECT_EQ(ListedBackwards(north), s.north) << s.what;
        // The stored size must agree with the walked count after every change.
        EXPECT_EQ(north->accts().size(), s.north.size()) << s.what;
        EXPECT_EQ(Listed(south), s.south) << s.what;
        EXPECT_EQ(ListedBackwards(south), s.south) << s.what;
    }
}

TEST(FactDims, MembersOfAnotherModulesDimensionAreRejected)
{
    Fresh f;
    dim* product = f.b.Dimension(L"Product", 6, {model::eActivity});
    dmem* widget = f.b.Member(product, L"Widget", 21);
    acct* a = f.b.Account(1, 0);
    // Product belongs only to Activity, so a Resource account cannot take its member, with or
    // without an explicit position.
    EXPECT_THROW(a->set_dmem(widget), std::out_of_range);
    EXPECT_THROW(a->set_dmem(widget, 3), std::out_of_range);
    EXPECT_TRUE(widget->accts().empty());

    const unsigned long accts = f.m.acct_cnt();
    smem* res = f.m.module(model::eResource);
    const unsigned long listed = res->accts().size();
    // A constructor that throws must leave no trace: the model's account count and the module's
    // list stay as they were, and a is still first.
    EXPECT_THROW(new (f.m) acct(res, L"", 2, 5.0, 0.0, widget), std::out_of_range);
    EXPECT_EQ(f.m.acct_cnt(), accts);
    EXPECT_EQ(res->accts().size(), listed);
    EXPECT_EQ(res->accts().front(), a);
}

TEST(FactDims, ModuleDimensionList)
{
    Fresh f; // module_dim_max 5: the stage dimension and four more
    mmem* res = f.m.module(model::eResource);
    EXPECT_EQ(res->capacity(), 5u);
    std::vector<dim*> dims;
    for (long id = 1; id <= 4; ++id)
        dims.push_back(f.b.Dimension(L"D" + std::to_wstring(id), id, {model::eResource}));
    // Size 5 means the module's list is full: the stage dimension at 0 and D1 to D4 at 1 to 4.
    EXPECT_EQ(res->size(), 5u);
    res->insert(dims[1]); // present: nothing
    EXPECT_EQ(res->size(), 5u);
    dim* extra = f.b.Dimension(L"Extra", 9);
    // Inserting into a full list throws rather than growing it.
    EXPECT_THROW(res->insert(extra), std::out_of_range);
    EXPECT_EQ((*res)[0], f.m.stage_dim());
    EXPECT_EQ(res->index_of(dims[2]), 3u);
    EXPECT_EQ(res->index_of_id(4), 4u);
    // A missing dimension gives index size() and find_id gives end().
    EXPECT_EQ(res->index_of(extra), res->size());
    EXPECT_EQ(res->find_id(99), res->end());
    res->erase(dims[1]);
    EXPECT_EQ(res->size(), 4u);
    EXPECT_FALSE(res->exists(dims[1]));
    // Erasing D2 shifts the later dimensions down by one, so D3 moves from 3 to 2.
    EXPECT_EQ(res->index_of(dims[2]), 2u);
    // The slot just past the last dimension reads null after the erase.
    EXPECT_EQ(*res->end(), nullptr);
    res->insert(extra);
    EXPECT_EQ(res->index_of(extra), 4u);
    EXPECT_EQ(res->module(), res);
}

TEST(FactDims, LevelsAncestryAndSearch)
{
    Fresh f;
    dim* region = f.b.Dimension(L"Region", 5);
    dmem* europe = f.b.Member(region, L"Europe", 10);
    dmem* north = new (f.m) dmem(region, europe, L"North", L"", 11, -1);
    dmem* oslo = new (f.m) dmem(region, north, L"Oslo", L"", 12, -1);
    smem* plant = f.b.Stage(L"Plant", 50);
    smem* line = f.b.Stage(L"Line", 51, plant);

    EXPECT_EQ(oslo->level(), 3);
    // Building Oslo computes the levels of the members above it as well.
    EXPECT_EQ(north->level(), 2); // stored on the way up
    EXPECT_EQ(region->max_level(), 3);
    dmem* bergen = new (f.m) dmem(region, oslo, L"Bergen", L"", 13, -1);
    EXPECT_EQ(region->max_level(), 4); // a new member resets the cached depth
    delete bergen;
    EXPECT_EQ(region->max_level(), 3);
    // With a member given, max_level reports the deepest level below that member, counted from the
    // root: Oslo's 3 under North.
    EXPECT_EQ(region->max_level(north), 3);

    // A stage built without a module lies under Resource; ancestor(1) gives the level-1 ancestor,
    // which for a stage is its module.
    EXPECT_EQ(line->ancestor(1), f.m.module(model::eResource));
    EXPECT_EQ(line->module(), f.m.module(model::eResource));
    // The root has no level-1 ancestor and returns itself; it has no module either.
    EXPECT_EQ(f.m.stage_dim()->root()->ancestor(1), f.m.stage_dim()->root());
    EXPECT_EQ(static_cast<smem*>(f.m.stage_dim()->root())->module(), nullptr);
    EXPECT_EQ(oslo->ancestor(1), europe);

    struct Search {
        long id;
        const wchar_t* text;
        short level;
        const dmem* found;
    };
    // A non-negative id searches by id, and -1 searches by text in any case. The level argument
    // decides the hit: Oslo is found with 2 but not with 1.
    const Search searches[] = {
        {-1, L"all", 0, region->root()}, {-1, L"OSLO", 2, oslo}, {-1, L"oslo", 1, nullptr},
        {12, L"", 2, oslo},              {12, L"", 1, nullptr},  {1, L"", 0, region->none()},
        {-1, L"nowhere", 9, nullptr},
    };
    for (const Search& s : searches) {
        const dmem* hit = s.id >= 0 ? region->find_mem(s.id, s.level) : region->find_mem(std::wstring(s.text), s.level);
        EXPECT_EQ(hit, s.found) << s.id << " " << s.level;
    }

    // n2 sits directly under the root with the same text as North, but in another case.
    dmem* n2 = f.b.Member(region, L"north", 99); // same text, other branch
    EXPECT_TRUE(europe->is_ancestor_of(oslo));
    EXPECT_TRUE(oslo->is_ancestor_of(oslo));
    EXPECT_TRUE(n2->is_ancestor_of(oslo)); // by text, ignoring case
    EXPECT_FALSE(oslo->is_ancestor_of(europe));
    // The numbers are the level arguments the calls take.
    EXPECT_TRUE(oslo->is_child_of(europe, 3));
    EXPECT_FALSE(oslo->is_child_of(north, 1));
}

TEST(FactDims, UsedByAccount)
{
    Fresh f;
    smem* plant = f.b.Stage(L"Plant", 50);
    smem* line = f.b.Stage(L"Line", 51, plant);
    f.b.Account(1, 0, line);
    dim* stages = f.m.stage_dim();
    struct Case {
        short level;
        bool deep, used;
    };
    // Module members are level 1, Plant level 2, Line level 3.
    const Case cases[] = {{3, false, true}, {2, false, false}, {2, true, true},
                          {1, false, true}, {1, true, true},  {4, true, false}};
    // The only account is on Line. At level 2, Plant has no account of its own, so only the deep
    // check finds it through Line. At level 4 there is no member.
    for (const Case& c : cases)
        EXPECT_EQ(stages->used_by_acct(c.level, c.deep), c.used) << c.level << c.deep;
    EXPECT_FALSE(plant->used_by_acct(false));
    EXPECT_TRUE(plant->used_by_acct(true));
}

TEST(FactDims, LevelOrdinalsArePreOrderWithinALevel)
{
    Fresh f;
    smem* p1 = f.b.Stage(L"P1", 1, model::eActivity);
    smem* p2 = f.b.Stage(L"P2", 2, model::eResource);
    smem* q1 = f.b.Stage(L"Q1", 3, p2);
    smem* q2 = f.b.Stage(L"Q2", 4, p1);
    smem* q3 = f.b.Stage(L"Q3", 5, p2);
    // The ordinals are assigned here from the finished tree; smem_table and level_ordinal depend
    // on this call.
    f.m.assign_smem_level_ordinal();
    const auto& table = f.m.smem_table();
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0].size(), 1u);
    EXPECT_EQ(table[1].size(), 8u); // None and the seven modules
    // P2 comes before P1 because Resource precedes Activity at level 1. At level 3, P2's children
    // Q1 and Q3 come first in creation order, then P1's child Q2.
    EXPECT_EQ(table[2], (std::vector<smem*>{p2, p1}));
    EXPECT_EQ(table[3], (std::vector<smem*>{q1, q3, q2}));
    EXPECT_EQ(q3->level_ordinal(), 1);
    // Resource is third among the level-1 members, so its ordinal is 2 and Q3's is 1.
    EXPECT_EQ(f.m.module(model::eResource)->level_ordinal(), 2);
}

TEST(FactDims, OrderByIntersection)
{
    Fresh f;
    dim* region = f.b.Dimension(L"Region", 5, {model::eResource});
    dmem* m5 = f.b.Member(region, L"Five", 5);
    dmem* m7 = f.b.Member(region, L"Seven", 7);
    smem* s3 = f.b.Stage(L"Three", 3);
    acct* a = f.b.Account(1, 0, s3, {m5});
    acct* b = f.b.Account(2, 0, s3, {m7});
    acct* c = f.b.Account(3, 0, s3, {m7});
    acct* alpha = f.m.alpha(); // one link, id 5 (Start)
    lessAcctDimInt less;
    // Intersections compare member by member: both start at Three, then Five, id 5, precedes
    // Seven, id 7. b and c are equal.
    EXPECT_TRUE(a->get_intersection() < b->get_intersection());
    EXPECT_FALSE(b->get_intersection() < a->get_intersection());
    EXPECT_FALSE(b->get_intersection() < c->get_intersection());
    EXPECT_TRUE(less(a, b));
    EXPECT_FALSE(less(b, c));
    EXPECT_TRUE(lessAcctDimInt::equal(b, c));
    EXPECT_FALSE(lessAcctDimInt::equal(a, b));
    EXPECT_TRUE(less(a, alpha));  // 3 before 5
    EXPECT_TRUE(less(a, std::vector<dmem*>{s3, m7}));
    // A shorter list that matches the start of a's intersection sorts before a; a list equal to
    // a's intersection compares as 0.
    EXPECT_TRUE(less(std::vector<dmem*>{s3}, a)); // a prefix comes first
    EXPECT_FALSE(less(std::vector<dmem*>{s3, m5}, a));
    EXPECT_EQ(lessAcctDimInt::compare_dimint(a, std::vector<dmem*>{s3, m5}), 0);
}

} // namespace
