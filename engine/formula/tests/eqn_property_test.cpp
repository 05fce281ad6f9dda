/*
 * Tests the global property table g_EqnProperty and a locally built EqnProperty. Look-up by name
 * ignores case, and look-up by id gives null for an id the table lacks. Each entry carries
 * item-kind flags and a data type, and isItemProp holds only when every bit of the mask is set in
 * the flags. Iteration visits 51 entries in ascending id order. Renaming keeps look-up by name in
 * step with the entries and refuses a name another property holds.
 */
#include "engine/formula/eqn_property.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(EqnProperty, NamesAreFoundWithoutRegardToCase)
{
    for (const wchar_t* name : {L"TDQ", L"tdq", L"tDq"}) {
        const PropDef* def = g_EqnProperty.find(std::wstring(name));
        ASSERT_NE(def, nullptr) << name;
        EXPECT_EQ(def->id, 1036);
    }
    EXPECT_EQ(g_EqnProperty.find(std::wstring(L"Costs")), nullptr);
    // 1000 and 1317 lie outside the table's ids, which run from 1001 to 1235 as the iteration test
    // shows, so both give null.
    EXPECT_EQ(g_EqnProperty.find(EProperty(1000)), nullptr);
    EXPECT_EQ(g_EqnProperty.find(EProperty(1317)), nullptr);
    ASSERT_NE(g_EqnProperty.find(EProperty(1235)), nullptr);
    EXPECT_EQ(g_EqnProperty.find(EProperty(1235))->name, L"DrivenCost");
}

TEST(EqnProperty, ItemKindsOfTheEntries)
{
    struct Case {
        const wchar_t* name;
        int flags;
        EDataType type;
    };
    const Case cases[] = {
        {L"Cost", 7, eDtDouble},           {L"AssignedIdleCost", 5, eDtDouble},
        {L"DriverQuantityFixed", 4, eDtDouble}, {L"TDQ", 3, eDtDouble},
        {L"DriverQuantityBasic", 0, eDtDouble}, {L"IdleDriverQuantity", 0, eDtDouble},
        {L"DimLevelNumber", 8, eDtInteger}, {L"DimLevelName", 8, eDtWString},
        {L"DimMemRef", 8, eDtWString},      {L"DriverName", 3, eDtWString},
        {L"Name", 11, eDtWString},          {L"Reference", 11, eDtWString},
    };
    for (const Case& c : cases) {
        const PropDef* def = g_EqnProperty.find(std::wstring(c.name));
        ASSERT_NE(def, nullptr) << c.name;
        EXPECT_EQ(def->flags, c.flags) << c.name;
        EXPECT_EQ(def->type, c.type) << c.name;
    }
}

TEST(EqnProperty, MasksAreMetWhenEveryBitIsSet)
{
    const PropDef* basic = g_EqnProperty.find(EProperty(1164));
    const PropDef* name = g_EqnProperty.find(EProperty(1065));
    // The entry under 1164 fails every listed mask. The one under 1065 meets 1, 2 and 8 and their
    // union 11, but not the flow flag.
    for (int mask : {1, 2, 4, 8, 11, 15})
        EXPECT_FALSE(basic->isItemProp(EItemPropFlag(mask))) << mask;
    for (int mask : {1, 2, 8, 11})
        EXPECT_TRUE(name->isItemProp(EItemPropFlag(mask))) << mask;
    EXPECT_FALSE(name->isItemProp(eItemPropAsgn));
    // The none mask is met by every entry.
    for (const auto& [id, def] : g_EqnProperty)
        EXPECT_TRUE(def.isItemProp(eItemPropNone)) << id;
}

TEST(EqnProperty, IterationVisitsTheEntriesInIdOrder)
{
    std::vector<int> ids;
    for (const auto& [id, def] : g_EqnProperty)
        ids.push_back(id);
    ASSERT_EQ(ids.size(), 51u);
    EXPECT_EQ(ids.front(), 1001);
    EXPECT_EQ(ids.back(), 1235);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));

    // Counts the entries that carry each flag; one entry may count under several flags.
    int account = 0, externalUnit = 0, flow = 0, member = 0;
    for (const auto& [id, def] : g_EqnProperty) {
        account += (def.flags & eItemPropAcct) != 0;
        externalUnit += (def.flags & eItemPropExtUnit) != 0;
        flow += (def.flags & eItemPropAsgn) != 0;
        member += (def.flags & eItemPropDmem) != 0;
    }
    EXPECT_EQ(account, 39);
    EXPECT_EQ(externalUnit, 16);
    EXPECT_EQ(flow, 14);
    EXPECT_EQ(member, 6);  // the member list names DimLevelNumber twice
}

TEST(EqnProperty, RenamingKeepsOneNamePerProperty)
{
    // A table built locally with the default constructor; ids 1001 and 1036 must be present in it,
    // since the pointers below are used directly.
    EqnProperty table;
    PropDef* cost = table.find(EProperty(1001));
    PropDef* tdq = table.find(EProperty(1036));

    tdq->setName(L"Cost");  // taken by another property: nothing happens
    EXPECT_EQ(tdq->name, L"TDQ");
    EXPECT_EQ(table.find(std::wstring(L"cost")), cost);

    cost->setName(L"TotalCost");
    EXPECT_EQ(table.find(std::wstring(L"Cost")), nullptr);
    EXPECT_EQ(table.find(std::wstring(L"totalcost")), cost);

    cost->setName(L"TOTALCOST");  // a change of case only
    EXPECT_EQ(cost->name, L"TOTALCOST");
    // After a rename that only changes case, the entry stores the new spelling and look-up in
    // another case still finds it.
    EXPECT_EQ(table.find(std::wstring(L"TotalCost")), cost);

    table.setFlag(EProperty(4242), eItemPropAcct);  // unknown ids are ignored
    table.Add(EProperty(1001), L"Other", eDtInteger);  // a present id changes nothing
    EXPECT_EQ(table.find(EProperty(1001))->type, eDtDouble);
    EXPECT_EQ(table.find(std::wstring(L"Other")), nullptr);
}

} // namespace
