// The property catalogue read from the model database's PropertyDefinition and
// ItemPropertyRelation rows.
#include "engine/model/model.h"
#include "testing/catalogue.h"
#include "testing/db_host.h"
#include "testing/db_rows.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// SetUp fills a CModel from the database, and each test reads that model's property manager
// through Catalogue().
class CatalogueDbTest : public orvik::test::DbHostTest {
protected:
    void SetUp() override { orvik::test::InitializeModel(model); }

    const CPropertyManager& Catalogue() const { return model.m_oPropMngr; }

    // Collects the property ids that the item definition marks as keys into a sorted set, so they
    // compare directly with a literal set.
    std::set<int> Keys(EItemType type) const
    {
        std::set<int> keys;
        Catalogue().ItemDef(type).GetKeys(keys);
        return keys;
    }

    CModel model;
};

TEST_F(CatalogueDbTest, SupportedDefinitionsWithTheirColumnsAndTypes)
{
    // Every supported row, plus the engine's 1167 (1238 is in the database and replaced).
    const auto rows = orvik::testing::QueryRows(
        host.Db(), "SELECT COUNT(*) FROM PropertyDefinition WHERE IsSupported <> 0");
    ASSERT_EQ(rows.size(), 1u);
    // The COUNT column comes back as text, so the catalogue size less the one engine-only entry is
    // formatted with to_string before it is compared.
    EXPECT_EQ(std::to_string(Catalogue().Properties().size() - 1), rows[0][0]);
    EXPECT_EQ(Catalogue().Properties().count(static_cast<EProperty>(1200)), 0u);   // unsupported

    struct Case {
        int property;
        const wchar_t* column;
        EDataType type;
    };
    // Each case checks one property's column name and data type; 1238 and 1167 are checked in the
    // same way as the rows read from the database.
    for (const Case& c : {Case{1065, L"Name", eDtWString}, Case{1153, L"TotalDriverQuantityCalculated", eDtDouble},
                          Case{1213, L"Formula", eDtBinary}, Case{1300, L"Stage", eDtSmallInt},
                          Case{1111, L"Id", eDtInteger}, Case{1238, L"ItemType", eDtSmallInt},
                          Case{1167, L"DimensionMemberId", eDtInteger}}) {
        const CPropertyTrait& trait = Catalogue().Property(static_cast<EProperty>(c.property));
        EXPECT_STREQ(trait.ColName(), c.column) << c.property;
        EXPECT_EQ(trait.DataType(), c.type) << c.property;
    }
    EXPECT_STREQ(Catalogue().Property(static_cast<EProperty>(1002)).APIName(), L"EnteredCost");
    // Column lookup ignores case, so the all-lowercase spelling still finds 1153.
    ASSERT_NE(Catalogue().PropertyColName(L"totaldriverquantitycalculated"), nullptr);
    EXPECT_EQ(Catalogue().PropertyColName(L"totaldriverquantitycalculated")->Type(), 1153);
    // 1167 is in the catalogue but cannot be reached by its column name.
    EXPECT_EQ(Catalogue().PropertyColName(L"DimensionMemberId"), nullptr);
    EXPECT_STREQ(Catalogue().DataType(eDtDouble).DbName(eDbMySQL), L"FLOAT(53)");
}

TEST_F(CatalogueDbTest, RelationsGiveTheKeysOfTheMerges)
{
    // Most item types key on 1111 alone; assignments and the two BOC types key on the pair 1105
    // and 1088.
    EXPECT_EQ(Keys(eItemAccount), (std::set<int>{1111}));
    EXPECT_EQ(Keys(eItemCenter), (std::set<int>{1111}));
    EXPECT_EQ(Keys(eItemExternalUnit), (std::set<int>{1111}));
    EXPECT_EQ(Keys(eItemBalanceAdj), (std::set<int>{1111}));
    EXPECT_EQ(Keys(eItemAssignment), (std::set<int>{1105, 1088}));
    EXPECT_EQ(Keys(eItemIBOC), (std::set<int>{1105, 1088}));
    EXPECT_EQ(Keys(eItemXBOC), (std::set<int>{1105, 1088}));
    EXPECT_EQ(Keys(eItemAttrAssoc), (std::set<int>{1057, 1123}));
    EXPECT_EQ(Keys(eItemModuleHierarchy), (std::set<int>{1090, 1111}));
    EXPECT_EQ(Keys(eItemDimLevel), (std::set<int>{1089, 1096}));
    EXPECT_TRUE(Keys(eItemModuleDef).empty());
    // The unsupported property's pair is not delivered; the engine's pairs are there.
    EXPECT_FALSE(Catalogue().ItemDef(eItemAccount).HasProperty(static_cast<EProperty>(1200)));
    EXPECT_TRUE(Catalogue().ItemDef(eItemAttrAssoc).HasProperty(ePropItemType));
    // Type-field lookup matches table names without regard to case, as the lowercase name shows.
    EXPECT_TRUE(Catalogue().HasTypeField(L"costelement"));
    EXPECT_FALSE(Catalogue().HasTypeField(L"Cycle"));
}

TEST_F(CatalogueDbTest, SecondInitializeChangesNothing)
{
    // Each pair is folded into one int as property * 2 + flags, so a single set per item type
    // records both values; for example, property 1111 with flag value f becomes 2222 + f.
    std::map<int, std::set<int>> before;
    for (const auto& [type, def] : Catalogue().ItemDefs())
        for (const auto& [property, pd] : def.Properties())
            before[type].insert(property * 2 + static_cast<int>(pd.Flags()));
    const size_t properties = Catalogue().Properties().size();
    const size_t columns = Catalogue().Columns().size();

    // Initialize runs again on the same model number, and it must leave every pair, property and
    // column count as it was.
    model.m_oPropMngr.Initialize(model.m_nModel);
    std::map<int, std::set<int>> after;
    for (const auto& [type, def] : Catalogue().ItemDefs())
        for (const auto& [property, pd] : def.Properties())
            after[type].insert(property * 2 + static_cast<int>(pd.Flags()));
    EXPECT_EQ(after, before);
    EXPECT_EQ(Catalogue().Properties().size(), properties);
    EXPECT_EQ(Catalogue().Columns().size(), columns);
    // No database context may stay open after the second load.
    EXPECT_EQ(host.LiveContexts(), 0u);
}

} // namespace
