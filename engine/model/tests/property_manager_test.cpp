/*
 * Tests CPropertyManager against a fake host that is scripted with property and relation rows.
 * Load scripts those rows and calls Initialize, which builds data types, item definitions,
 * properties, a column-name index and the properties of each item. The cases cover column types
 * per database kind, item and table lookups, the static key rule and how relation rows and engine
 * pairs fill item definitions. They also cover which rows are dropped, a repeated Initialize,
 * Clear, and a query that fails partway through.
 */
#include "engine/model/property_manager.h"

#include "engine/foundation/exceptions.h"
#include "testing/catalogue.h"
#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using orvik::test::PropertyRow;
using orvik::test::RelationRow;

// Each test starts from an empty manager; Load scripts the rows the fake host returns for the
// catalogue queries, then initializes for model 12.
class PropertyManagerTest : public orvik::test::FakeHostTest {
protected:
    // Both arguments default to the standard rows, so a test can pass a copy with extra rows
    // appended.
    void Load(const std::vector<PropertyRow>& properties = orvik::test::StandardProperties(),
              const std::vector<RelationRow>& relations = orvik::test::StandardRelations())
    {
        orvik::test::ScriptCatalogue(host, properties, relations);
        manager.Initialize(12);
    }

    // Copies the column name into a wstring so that tests can compare it with == instead of a
    // C-string comparison.
    std::wstring Col(EProperty p) const { return manager.Property(p).ColName(); }

    CPropertyManager manager;
};

TEST_F(PropertyManagerTest, ColumnTypesPerDatabaseKind)
{
    Load();
    struct Case {
        EDataType type;
        const wchar_t* oracle;
        const wchar_t* sqlServer;
        const wchar_t* mySql;
    };
    const Case cases[] = {
        {eDtInteger, L"NUMBER(10)", L"Integer", L"INT(10)"},
        {eDtDouble, L"FLOAT(53)", L"Float", L"FLOAT(53)"},
        {eDtBoolean, L"NUMBER(1)", L"Bit", L"BIT"},
        {eDtSmallInt, L"NUMBER(5)", L"SmallInt", L"SMALLINT(5)"},
        {eDtBinary, L"NCLOB", L"NText", L"LONGTEXT"},
        {eDtWString, L"NVARCHAR2(2000)", L"NVarChar(2000)", L"varchar(2000)"},
        {eDtTimeStamp, L"", L"", L""},
        {eDtDate, L"", L"", L""},
        {eDtError, L"", L"", L""},
    };
    for (const Case& c : cases) {
        const CDataTrait& trait = manager.DataType(c.type);
        EXPECT_EQ(trait.Type(), c.type);
        EXPECT_STREQ(trait.DbName(eDbOracle), c.oracle) << c.type;
        EXPECT_STREQ(trait.DbName(eDbSQLServer), c.sqlServer) << c.type;
        EXPECT_STREQ(trait.DbName(eDbMySQL), c.mySql) << c.type;
        // A database kind outside the three above gives an empty name for every data type.
        EXPECT_STREQ(trait.DbName(static_cast<EDbType>(3)), L"") << c.type;
    }
    EXPECT_EQ(manager.DataType(eDtInteger).Size(), 8u);
    // eDtError still has a type name, SmallInt, even though each of its database names is empty.
    EXPECT_STREQ(manager.DataType(eDtError).Name(), L"SmallInt");
    // Nine traits in all, one for each case in the table.
    EXPECT_EQ(manager.DataTypes().size(), 9u);
}

TEST_F(PropertyManagerTest, ItemTypesAndTypeFields)
{
    Load();
    EXPECT_EQ(manager.ItemDefs().size(), 28u);
    const CItemDef& account = manager.ItemDef(eItemAccount);
    EXPECT_STREQ(account.Name(), L"Account");
    EXPECT_STREQ(account.Table(), L"AccountCenter");
    EXPECT_STREQ(account.Alias(), L"A");
    EXPECT_EQ(account.Flags(), eItemFlagPeriodic);
    EXPECT_STREQ(manager.ItemDef(eItemModuleHierarchy).Table(), L"DimViewHierarchy");
    EXPECT_EQ(manager.ItemDef(eItemPeriodDef).Flags(), eItemFlagGlobal);
    EXPECT_EQ(manager.ItemDef(eItemDriver).Flags(), eItemFlagNoPeriod);
    EXPECT_STREQ(manager.ItemDef(eItemMSCAttr).Alias(), L"MSCATTR");
    // An unregistered type answers with an empty definition.
    EXPECT_EQ(manager.ItemDef(static_cast<EItemType>(7)).Type(), static_cast<EItemType>(-1));

    // Type-field lookup ignores case, so AccountCenter and accountcenter both match; Driver, an
    // unknown name and an empty name do not.
    for (const wchar_t* table : {L"AccountCenter", L"accountcenter", L"COSTELEMENT"})
        EXPECT_TRUE(manager.HasTypeField(table)) << table;
    for (const wchar_t* table : {L"Driver", L"Nothing", L""})
        EXPECT_FALSE(manager.HasTypeField(table)) << table;
}

TEST_F(PropertyManagerTest, KeyRule)
{
    struct Case {
        int type;
        int property;
        bool key;
    };
    // IsKey is static and needs no Load: it decides from the item type and property alone. For
    // example, type 3 keys 1111 and 1100 but not 1105, which type 5 does key; type 57 keys 1090
    // but not 1111.
    const Case cases[] = {
        {3, 1111, true},  {3, 1100, true},  {3, 1105, false}, {5, 1105, true},  {12, 1088, true},
        {10, 1123, true}, {61, 1057, true}, {45, 1111, true}, {45, 1090, true}, {53, 1096, true},
        {54, 1096, true}, {57, 1090, true}, {57, 1111, false}, {26, 1111, true}, {63, 1300, true},
        {64, 1089, true}, {65, 1123, true}, {7, 1111, false}, {62, 1111, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPropertyManager::IsKey(static_cast<EItemType>(c.type),
                                          static_cast<EProperty>(c.property)),
                  c.key)
            << c.type << "/" << c.property;
}

TEST_F(PropertyManagerTest, RelationsMarkKeysAndEnginePairsFollow)
{
    Load();
    std::set<int> keys;
    manager.ItemDef(eItemAccount).GetKeys(keys);
    EXPECT_EQ(keys, (std::set<int>{1111}));   // only pairs that the relations list are keys
    keys.clear();
    manager.ItemDef(eItemAssignment).GetKeys(keys);
    EXPECT_EQ(keys, (std::set<int>{1088, 1105}));
    keys.clear();
    manager.ItemDef(eItemAttrAssoc).GetKeys(keys);
    EXPECT_EQ(keys, (std::set<int>{1057, 1123}));

    // Module definitions skip their relation rows; the engine adds 1111 there without the key.
    keys.clear();
    manager.ItemDef(eItemModuleDef).GetKeys(keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(manager.ItemDef(eItemModuleDef).HasProperty(ePropId));
    // The pair exists with no flags, and that is why GetKeys above returned nothing for module
    // definitions.
    EXPECT_EQ(manager.ItemDef(eItemModuleDef).Property(ePropId).Flags(), eProfDefNone);

    // Engine pairs: dimension levels carry 1096 and 1089 as keys, associations 1124 and 1238.
    keys.clear();
    manager.ItemDef(eItemDimLevel).GetKeys(keys);
    EXPECT_EQ(keys, (std::set<int>{1089, 1096}));
    EXPECT_TRUE(manager.ItemDef(eItemAttrAssoc).HasProperty(ePropAttributeType));
    EXPECT_TRUE(manager.ItemDef(eItemAttrAssoc).HasProperty(ePropItemType));
    EXPECT_TRUE(manager.ItemDef(eItemBalanceAdj).HasProperty(ePropBAItemType));
    // The dimension view ends up with exactly five property pairs.
    EXPECT_EQ(manager.ItemDef(eItemDimView).Properties().size(), 5u);

    // A relation for an item type without a definition adds nothing.
    EXPECT_FALSE(manager.HasItemDef(static_cast<EItemType>(7)));
    EXPECT_STREQ(manager.ItemDef(eItemAccount).Property(ePropName).ColName(), L"Name");
    EXPECT_EQ(manager.ItemDef(eItemAccount).Property(ePropName).DataType(), eDtWString);
}

TEST_F(PropertyManagerTest, ColumnIndexKeepsFirstNameAndEngineProperties)
{
    std::vector<PropertyRow> rows = orvik::test::StandardProperties();
    rows.push_back({1400, 3, "Second", "COST"});          // differs from 1001 only in case
    rows.push_back({1238, 3, "Other", "OtherItemType"});  // the engine's definition wins
    Load(rows);
    // The column index keeps the first property that claims a name, ignoring case. Both spellings
    // therefore resolve to 1001, and the later row 1400 is left out of the index.
    ASSERT_NE(manager.PropertyColName(L"cost"), nullptr);
    EXPECT_EQ(manager.PropertyColName(L"cost")->Type(), 1001);
    EXPECT_EQ(manager.PropertyColName2(L"COST")->Type(), 1001);
    // The dropped row still keeps its own column name, COST, in the property table.
    EXPECT_STREQ(Col(static_cast<EProperty>(1400)).c_str(), L"COST");
    EXPECT_EQ(manager.PropertyColName(L"nothing"), nullptr);

    // Although the scripted row for 1238 names OtherItemType, the property keeps the column
    // ItemType and the smallint type.
    EXPECT_EQ(Col(ePropItemType), L"ItemType");
    EXPECT_EQ(manager.Property(ePropItemType).DataType(), eDtSmallInt);
    EXPECT_EQ(Col(ePropDimensionMemberId), L"DimensionMemberId");
    EXPECT_EQ(manager.Property(ePropDimensionMemberId).DataType(), eDtInteger);
    // Neither engine property is entered in the column index, so lookups by their column names
    // find nothing.
    EXPECT_EQ(manager.PropertyColName(L"ItemType"), nullptr);
    EXPECT_EQ(manager.PropertyColName(L"DimensionMemberId"), nullptr);
}

TEST_F(PropertyManagerTest, RowsThatCannotBeTypedOrPlacedAreSkipped)
{
    std::vector<PropertyRow> rows = orvik::test::StandardProperties();
    // Data type 99 does not exist, so property 1500 is never created. The relation naming 1500 and
    // the relation for item type 7 then have nothing to attach to.
    rows.push_back({1500, 99, "Odd", "OddType"});   // no such data type
    std::vector<RelationRow> relations = orvik::test::StandardRelations();
    relations.push_back({3, 1500});   // property without a definition
    relations.push_back({7, 1111});   // item type without a definition
    Load(rows, relations);
    EXPECT_EQ(manager.Properties().count(static_cast<EProperty>(1500)), 0u);
    EXPECT_FALSE(manager.ItemDef(eItemAccount).HasProperty(static_cast<EProperty>(1500)));
    EXPECT_EQ(manager.PropertyColName(L"OddType"), nullptr);
    // Lookups of what is not there give empty entries, never a crash.
    EXPECT_STREQ(manager.Property(static_cast<EProperty>(1500)).ColName(), L"");
    // A missing property reads as an entry with an empty column name and the eDtEmpty type.
    EXPECT_EQ(manager.Property(static_cast<EProperty>(1500)).DataType(), eDtEmpty);
    EXPECT_STREQ(manager.ItemDef(eItemAccount).Property(ePropStage).ColName(), L"");
}

TEST_F(PropertyManagerTest, SecondInitializeChangesNothing)
{
    Load();
    const auto properties = manager.Properties().size();
    const auto columns = manager.Columns().size();
    std::vector<std::pair<int, size_t>> items;
    for (const auto& [type, def] : manager.ItemDefs())
        items.emplace_back(type, def.Properties().size());
    // The address is kept so the test can show that the second Initialize reuses the same entry
    // objects, and not only that the counts match.
    const CPropertyTrait* name = &manager.Property(ePropName);

    manager.Initialize(12);
    EXPECT_EQ(manager.Properties().size(), properties);
    EXPECT_EQ(manager.Columns().size(), columns);
    std::vector<std::pair<int, size_t>> again;
    for (const auto& [type, def] : manager.ItemDefs())
        again.emplace_back(type, def.Properties().size());
    EXPECT_EQ(again, items);
    EXPECT_EQ(&manager.Property(ePropName), name);   // entries stay in place

    // Clear empties all four collections, data types included, which Initialize alone never does.
    manager.Clear();
    EXPECT_TRUE(manager.Properties().empty());
    EXPECT_TRUE(manager.ItemDefs().empty());
    EXPECT_TRUE(manager.Columns().empty());
    EXPECT_TRUE(manager.DataTypes().empty());
}

TEST_F(PropertyManagerTest, FailingCatalogueQueryLeavesWhatWasFilled)
{
    orvik::test::ScriptCatalogue(host);
    // Only the item-property query is scripted to fail, with code 17; the property rows before it
    // load normally.
    host.Script(orvik::test::kItemPropertySql, orvik::test::ResultSet::Failure(17));
    EXPECT_THROW(manager.Initialize(12), CZELTProcException);
    // Properties filled before the failure stay, while the account definition gets no property
    // pairs.
    EXPECT_EQ(manager.Property(ePropName).DataType(), eDtWString);
    EXPECT_TRUE(manager.ItemDef(eItemAccount).Properties().empty());
    // The throw still leaves no database context open.
    EXPECT_EQ(host.LiveContexts(), 0u);
}

} // namespace
