// Attribute application on a model built in code: values inherited through the member tree by
// accounts and external units, user values and user members kept, system ones replaced, a later
// dimension overriding an earlier one, climbs that end at roots, at missing members and in
// parent loops, dimensions without a place in the member vector, member-typed attributes of a
// dimension index outside the marks, the loader and saver calls of a run, and sales-volume
// matching on the members applied.
#include "engine/algo/apply_attributes.h"
#include "engine/algo/gen_sales_vol.h"
#include "engine/algo/tests/algo_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace orvik::test {
namespace {

// A call with its property list, as "<name> <property> ...".
std::string Call(const char* name, const std::vector<EProperty>& list)
{
    // Joins the name and each property with single spaces; for example, Call("PutAccounts", {1111,
    // 1231}) gives "PutAccounts 1111 1231", the form the expected call lists use.
    std::string call = name;
    for (EProperty p : list)
        call += " " + std::to_string(p);
    return call;
}

// Records the loader's calls, reading nothing.
class RecordingLoader : public CLoadAssertion {
public:
    using CLoadAssertion::CLoadAssertion;

    // Each override only appends its name, so the order in calls is exactly the order in which the
    // run invoked the loader steps.
    void Initialize(const CCommandContext&) override { calls.push_back("Initialize"); }
    void GetDimensions() override { calls.push_back("GetDimensions"); }
    void GetDimLevels() override { calls.push_back("GetDimLevels"); }
    void GetSystemDimensions() override { calls.push_back("GetSystemDimensions"); }
    void GetModuleDimensions() override { calls.push_back("GetModuleDimensions"); }
    void GetDimMemberParents() override { calls.push_back("GetDimMemberParents"); }
    void GetSystemDimMembers() override { calls.push_back("GetSystemDimMembers"); }
    void GetDimMemberAllNoneRefName() override { calls.push_back("GetDimMemberAllNoneRefName"); }
    void GetExternalUnits(const PropertyList& list) override { Listed("GetExternalUnits", list); }
    void GetAccounts(const PropertyList& list) override { Listed("GetAccounts", list); }
    void GetAttributes() override { calls.push_back("GetAttributes"); }
    // GetAttriAssoc is const in the interface, which is why calls has to be mutable.
    void GetAttriAssoc(EItemType type) const override
    {
        calls.push_back("GetAttriAssoc " + std::to_string(type));
    }

    // Appended by the const GetAttriAssoc as well as by the other overrides.
    mutable std::vector<std::string> calls;

private:
    void Listed(const char* name, const PropertyList& list) { calls.push_back(Call(name, list)); }
};

// Records the saver's calls, saving nothing.
class RecordingSaver : public CSaver {
public:
    using CSaver::CSaver;

    // The entry records whether an adaptor pointer was passed, so the expected save list also
    // shows that the run passes none.
    void PutAttrAssoc(const PropertyList& list, CEquationAdaptor* adaptor) override
    {
        Listed(adaptor ? "PutAttrAssoc with adaptor" : "PutAttrAssoc", list);
    }
    void PutAccounts(const PropertyList& list) override { Listed("PutAccounts", list); }
    void PutExternalUnits(const PropertyList& list) override { Listed("PutExternalUnits", list); }

    std::vector<std::string> calls;

private:
    void Listed(const char* name, const PropertyList& list) { calls.push_back(Call(name, list)); }
};

// Builds a typed attribute value by assigning to an empty value of that type; Text and Member
// follow the same pattern.
CAttrValue Number(double value)
{
    CAttrValue v(eAttrDouble);
    v = value;
    return v;
}
CAttrValue Text(const wchar_t* value)
{
    CAttrValue v(eAttrText);
    v = value;
    return v;
}
// A member-typed value holds the member id as an integer; the run writes it into the item's member
// vector at the index of the attribute's dimension.
CAttrValue Member(long value)
{
    CAttrValue v(eAttrInteger);
    v = value;
    return v;
}

// Dimensions: 1001 "Region" (index 0) and 1003 (index 2) carry attribute values on their
// members; 1002 (index 1) is the dimension of the member-typed attribute 1002; 100 is the
// built-in module dimension (index -1).
// Region's tree: 2001 > 2003 > 2004; 2010 is its own parent; 2020 and 2021 are each other's
// parents; 2030's parent 9999 is missing.
// Values: 2001 has number 300 = 0.5 and member 1002 = 2005; 2003 has text 301 = "north"
// (calculated); 3001 of 1003 has 300 = 0.75.
class ApplyAttributesTest : public AlgoTest {
protected:
    // A dimension's index is its position in an item's ParentIdVector and in SystemFlags; -1 gives
    // the module dimension no position.
    ApplyAttributesTest()
    {
        m.m_mapDimensions[1001] = CDimension(1001, 0, L"REG", L"Region");
        m.m_mapDimensions[1002] = CDimension(1002, 1, L"SEG", L"Segment");
        m.m_mapDimensions[1003] = CDimension(1003, 2, L"CH", L"Channel");
        m.m_mapDimensions[100] = CDimension(100, -1, L"MOD", L"Module");
        m.m_vecDimensionIds = {1001, 1002, 1003};
        b.Member(2001, 0, 1001);
        b.Member(2003, 2001, 1001);
        b.Member(2004, 2003, 1001);
        b.Member(2010, 2010, 1001);
        b.Member(2020, 2021, 1001);
        b.Member(2021, 2020, 1001);
        b.Member(2030, 9999, 1001);
        b.Member(3001, 0, 1003);
        // Dimensions are applied in this order, so a value from 1003 replaces a system value
        // inherited through 1001.
        m.m_vecAttrDimensions = {100, 1001, 1003};
        // Pairs are (dimension, attribute); a value on a member takes part only when its pair is
        // listed here.
        m.m_setDimAttributes = {{100, 300}, {1001, 300}, {1001, 301}, {1001, 1002}, {1003, 300}};
        Value(2001, 300) = Number(0.5);
        Value(2001, 1002) = Member(2005);
        Value(2003, 301) = Text(L"north");
        // The inherited copies keep this flag (checked for text below), while the inherited
        // numbers stay uncalculated.
        Value(2003, 301).SetCalculated(true);
        Value(3001, 300) = Number(0.75);
    }

    // operator[] creates a default value when the key is absent, so this is only for setting
    // values; Find returns null instead and leaves the map untouched.
    CAttrValue& Value(long item, long attribute) { return m.m_mapAttrValues[{item, attribute}]; }
    const CAttrValue* Find(long item, long attribute) const
    {
        const auto it = m.m_mapAttrValues.find({item, attribute});
        return it == m.m_mapAttrValues.end() ? nullptr : &it->second;
    }

    // An account with its members in 1001, 1002 and 1003.
    CAccount& Item(long id, long region, long segment = 0, long channel = 0)
    {
        // In the vector, 0 means no member and 1 is the none member; both count as unset in the
        // member-typed test.
        CAccount& account = b.Account(id, eModuleActivity);
        account.ParentIdVector() = {region, segment, channel};
        return account;
    }

    void Run()
    {
        // A fresh algorithm is built for each run, always with the fixture's loader, saver and
        // adaptor.
        CApplyAttributesAlgorithm pass(m, loader, saver, adaptor, 3130);
        pass.Execute();
    }
};

TEST_F(ApplyAttributesTest, ValuesInheritedThroughTheMemberTree)
{
    struct Case {
        const char* name;
        long id, region, channel;
        const wchar_t* text;   // 301, null for none
        double number;         // 300, kNull for none
    };
    // Case 1 traced: 2004 climbs to 2003, which gives text "north", then to 2001, which gives 0.5.
    // Case 9 then applies 1003's member 3001 afterwards, so 0.75 replaces the system 0.5.
    const Case cases[] = {
        {"grandparent's number, parent's text", 1, 2004, 0, L"north", 0.5},
        {"the member's parent carries the text, its parent the number", 2, 2003, 0, L"north", 0.5},
        {"the root itself", 3, 2001, 0, nullptr, 0.5},
        {"no member: nothing", 4, 0, 0, nullptr, kNull},
        {"a root that is its own parent", 5, 2010, 0, nullptr, kNull},
        {"a loop of parents ends", 6, 2020, 0, nullptr, kNull},
        {"a missing parent ends the climb", 7, 2030, 0, nullptr, kNull},
        {"a member the model lacks", 8, 2999, 0, nullptr, kNull},
        {"a later dimension overrides the system value of an earlier one", 9, 2004, 3001,
         L"north", 0.75},
        {"a later dimension without a value leaves it", 10, 2004, 0, L"north", 0.5},
    };
    for (const Case& c : cases)
        Item(c.id, c.region, 0, c.channel);
    Run();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CAttrValue* text = Find(c.id, 301);
        // Presence is asserted first so that the dereferences below never touch a null pointer.
        ASSERT_EQ(text != nullptr, c.text != nullptr);
        if (text) {
            EXPECT_STREQ(static_cast<const wchar_t*>(*text), c.text);
            EXPECT_TRUE(text->IsSystem());
            EXPECT_TRUE(text->IsModified());
            EXPECT_FALSE(text->IsEvaluated());
            EXPECT_TRUE(text->IsCalculated());
        }
        const CAttrValue* number = Find(c.id, 300);
        ASSERT_EQ(number != nullptr, c.number != kNull);
        if (number) {
            EXPECT_EQ(static_cast<double>(*number), c.number);
            EXPECT_TRUE(number->IsSystem());
            EXPECT_FALSE(number->IsCalculated());
        }
    }
    EXPECT_TRUE(Posted().empty());
}

TEST_F(ApplyAttributesTest, UserValuesStaySystemValuesAreReplaced)
{
    Item(1, 2004);
    // This value is not marked system, so the run must keep 0.9 even though 2001 offers 0.5.
    Value(1, 300) = Number(0.9);   // a user's
    Value(1, 301) = Text(L"old");
    // Marked system and evaluated, so the run replaces it and clears the evaluated flag.
    Value(1, 301).SetIsSystem(true);
    Value(1, 301).SetEvaluated(true);
    // An external unit inherits alike.
    CExternalUnit& unit = b.Unit(5);
    // Unit 5 sits at 2003: it gets 0.5 and the member 2005 from 2001, and text from 2003.
    unit.ParentIdVector() = {2003, 0, 0};
    Run();
    EXPECT_EQ(static_cast<double>(*Find(1, 300)), 0.9);
    EXPECT_FALSE(Find(1, 300)->IsSystem());
    EXPECT_STREQ(static_cast<const wchar_t*>(*Find(1, 301)), L"north");
    EXPECT_TRUE(Find(1, 301)->IsSystem());
    EXPECT_FALSE(Find(1, 301)->IsEvaluated());
    EXPECT_EQ(static_cast<double>(*Find(5, 300)), 0.5);
    EXPECT_STREQ(static_cast<const wchar_t*>(*Find(5, 301)), L"north");
    EXPECT_EQ(unit.ParentIdVector()[1], 2005);
    EXPECT_TRUE(unit.SystemFlags().test(1));
}

TEST_F(ApplyAttributesTest, AMemberTypedValueAssignsTheMemberUnlessAUserDid)
{
    struct Case {
        const char* name;
        long id, segment;
        bool marked;
        long expected;
    };
    // Segments 0 and 1 and system-marked members are overwritten with 2005; a user's 2006
    // (unmarked) stays.
    const Case cases[] = {
        {"no member", 1, 0, false, 2005},
        {"the none member", 2, 1, false, 2005},
        {"a member the system assigned", 3, 2006, true, 2005},
        {"a member a user assigned", 4, 2006, false, 2006},
    };
    for (const Case& c : cases)
        Item(c.id, 2004, c.segment).SystemFlags().set(1, c.marked);
    Run();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CAccount& account = m.m_mapAccounts.at(c.id);
        EXPECT_EQ(account.ParentIdVector()[1], c.expected);
        // The mark is set when the run assigned the member, and a mark already present is kept.
        EXPECT_EQ(account.SystemFlags().test(1), c.expected == 2005 || c.marked);
        // No flag other than the segment's index-1 flag may be set.
        EXPECT_EQ(account.SystemFlags().count(), account.SystemFlags().test(1) ? 1u : 0u);
    }
}

TEST_F(ApplyAttributesTest, AMemberTypedAttributeOfADimensionOutsideTheMarksFails)
{
    struct Case {
        const char* name;
        long dimension;
        int index;
    };
    const Case cases[] = {
        {"index 128", 1004, 128},
        {"a built-in dimension (index -1)", 101, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Values are cleared so the previous case's member value cannot reach the account.
        m.m_mapAttrValues.clear();
        m.m_setDimAttributes = {{1001, c.dimension}};
        m.m_mapDimensions[c.dimension] = CDimension(c.dimension, c.index, L"X", L"X");
        // The value sits on 2001, so the climb from 2004 reaches it and tries to mark index 128 or
        // -1, which the flags reject; the test expects std::out_of_range with what() equal to
        // "bitset".
        Value(2001, c.dimension) = Member(2005);
        Item(1, 2004);
        CApplyAttributesAlgorithm pass(m, loader, saver, adaptor, 3130);
        try {
            pass.Execute();
            // Reached only if Execute returns instead of throwing.
            FAIL() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "bitset");
        }
    }
    // Index 127 is the last mark.
    m.m_mapAttrValues.clear();
    m.m_setDimAttributes = {{1001, 1005}};
    m.m_mapDimensions[1005] = CDimension(1005, 127, L"L", L"Last");
    Value(2001, 1005) = Member(2006);
    Run();
    // at(127) only succeeds if the run grew the member vector to 128 entries.
    EXPECT_EQ(m.m_mapAccounts.at(1).ParentIdVector().at(127), 2006);
    EXPECT_TRUE(m.m_mapAccounts.at(1).SystemFlags().test(127));
}

TEST_F(ApplyAttributesTest, ARunLoadsAndSavesItsLists)
{
    // The expected lists are exact, so adding, dropping or reordering any load or save step fails
    // this test.
    RecordingLoader reading(m);
    RecordingSaver saving(m);
    Item(1, 2004);
    CApplyAttributesAlgorithm pass(m, reading, saving, adaptor, 3130);
    pass.Execute();
    EXPECT_EQ(reading.calls,
              (std::vector<std::string>{
                  "Initialize", "GetDimensions", "GetDimLevels", "GetSystemDimensions",
                  "GetModuleDimensions", "GetDimMemberParents", "GetSystemDimMembers",
                  "GetDimMemberAllNoneRefName", "GetExternalUnits 1111 1092 1082 1167",
                  "GetAccounts 1111 1064 1092 1076 1079 1154 1084 1167", "GetAttributes",
                  "GetAttriAssoc 9"}));
    EXPECT_EQ(saving.calls, (std::vector<std::string>{
                                "PutAttrAssoc 1057 1123 1238 1124 1310 1311 1329 1189",
                                "PutAccounts 1111 1231", "PutExternalUnits 1111"}));
    // The recording loader reads nothing, so this value comes from the fixture's in-memory model.
    EXPECT_EQ(static_cast<double>(*Find(1, 300)), 0.5);
}

TEST_F(ApplyAttributesTest, CollectedFormulaErrorsArePostedAndCleared)
{
    const CItemValue error(eErrDivideByZero);
    // The error is seeded before the run; the run must post it and then leave the map empty.
    m.m_mapAttrEqnErrors.try_emplace(CEqnErrorInstanceKey(300, 1, eErrDivideByZero),
                                     eItemAccount, 1, -1, error);
    Run();
    EXPECT_TRUE(m.m_mapAttrEqnErrors.empty());
    EXPECT_EQ(PostedEqnErrors().size(), 1u);
}

TEST_F(ApplyAttributesTest, SalesVolumeMatchesOnTheMembersApplied)
{
    // 1002 is a dimension of module 4: the source's member there comes from its region.
    m.m_mapModuleDimensions = {{4, 1002}};
    b.Driver(70, eDriverSalesVolume);
    // Account 1 has no segment of its own; the run gives it 2005 by inheritance from 2001.
    Item(1, 2004).DriverId(m, 70);
    // Region 0 and segment 2005, which matches account 1's applied member; account 3's 2006 does
    // not, so one assignment results.
    Item(2, 0, 2005).Sell(10);
    Item(3, 0, 2006).Sell(10);
    Run();
    // The sales-volume pass runs on the same model, so it sees the members the attribute pass
    // applied.
    CGenSalesVolAsgnAlgorithm sales(m, loader, saver, adaptor, 3133);
    sales.Execute();
    ASSERT_EQ(m.m_mapAssignments.size(), 1u);
    // (1, 2) is source account 1 and destination account 2.
    EXPECT_EQ(m.m_mapAssignments.begin()->first, CAllocKey(1, 2));
}

} // namespace
} // namespace orvik::test
