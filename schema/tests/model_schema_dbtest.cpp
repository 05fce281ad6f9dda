// The model database as the schema files create it: the property catalogue agrees with
// the tables, and the seed model holds the rows (and the faults) that the engine's
// statements are tested on.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/odbc/connection.h"
#include "testing/db_rows.h"

namespace orvik {
namespace {

using Rows = testing::TextRows;

// Fixture over the model database, reached through its own connection cache; Query returns every
// row as text.
class ModelSchemaTest : public ::testing::Test {
protected:
    odbc::Connection& Db() { return testing::ModelDatabase(cache_); }

    Rows Query(const std::string& sql) { return testing::QueryRows(Db(), sql); }

    // Describe reads only the column layout of SELECT *, without fetching rows. If the describe
    // fails, the failure is not fatal and the set comes back empty, so each later column check on
    // that table fails as well.
    std::set<std::string> ColumnsOf(const std::string& table) {
        std::vector<odbc::ColumnInfo> columns;
        odbc::Status status = Db().Describe("SELECT * FROM " + table, columns);
        EXPECT_TRUE(status.ok()) << table << "\n" << status.Text();
        std::set<std::string> names;
        for (const auto& c : columns) names.insert(Upper(c.name));
        return names;
    }

    // Casts to unsigned char before toupper, because a negative char value is undefined for it.
    // Both sides of every name comparison go through here.
    static std::string Upper(std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }

    odbc::ConnectionCache cache_;
};

// The table of each item type; per-model tables carry the prefix of model 12.
const std::map<int, std::string> kItemTables = {
    {3, "M12_AccountCenter"},  {2, "M12_AccountCenter"},  {13, "M12_AccountCenter"},
    {27, "M12_AccountCenter"}, {4, "M12_CostElement"},    {5, "M12_CostElement"},
    {11, "M12_CostElement"},   {12, "M12_CostElement"},   {6, "M12_Driver"},
    {24, "M12_Dimension"},     {37, "M12_DimMember"},     {53, "M12_DimLevel"},
    {44, "M12_DimView"},       {57, "M12_DimViewOrder"},  {45, "M12_DimViewHierarchy"},
    {26, "ModuleDefinition"},  {40, "PeriodDefinition"},  {54, "PeriodLevel"},
    {42, "ScenarioDefinition"}, {55, "ScenarioLevel"},    {10, "M12_AttributeAssociation"},
    {9, "M12_Attribute"},      {60, "M12_AttributePeriodic"}, {62, "M12_ContribRes"},
    {63, "M12_Contribution"},  {64, "M12_ContributionDim"}, {65, "M12_ContributionAttr"},
    {61, "M12_Cycle"},
};

// Each supported (item type, property) relation must name a column of the table that holds that
// item type. The pairs in joined are the only exception.
TEST_F(ModelSchemaTest, EveryRelatedPropertyIsAColumnOfItsItemTypesTable) {
    // Properties that the generated statements take from a joined table instead.
    const std::set<std::pair<int, int>> joined = {{9, 1213}, {9, 1237}};
    Rows pairs = Query(" SELECT ipr.ItemTypeId, ipr.PropertyId, pd.ColumnName FROM ItemPropertyRelation ipr "
                       "inner join PropertyDefinition pd on pd.id=ipr.PropertyId where pd.IsSupported <> 0 ");
    // Guards against an empty or truncated catalogue, which would let the loop pass without
    // checking anything.
    ASSERT_GT(pairs.size(), 100u);
    // The seed model and the sample model "Bike Works" have the same tables.
    for (const std::string prefix : {"M12_", "M40_"}) {
        std::map<std::string, std::set<std::string>> columns;
        for (const auto& p : pairs) {
            int type = std::stoi(p[0]);
            int property = std::stoi(p[1]);
            if (joined.count({type, property})) continue;
            auto table = kItemTables.find(type);
            ASSERT_NE(table, kItemTables.end()) << "unknown item type " << type;
            std::string name = table->second;
            // Only per-model tables change prefix: on the second pass M12_CostElement becomes
            // M40_CostElement, while PeriodDefinition stays as it is.
            if (name.rfind("M12_", 0) == 0) name = prefix + name.substr(4);
            // Each table is described once per prefix and then looked up from the map.
            if (!columns.count(name)) columns[name] = ColumnsOf(name);
            EXPECT_TRUE(columns[name].count(Upper(p[2])))
                << name << " lacks " << p[2] << " (item type " << type << ", property " << property << ")";
        }
        // The joined ones exist where the joins read them.
        EXPECT_TRUE(ColumnsOf(prefix + "AttributePeriodic").count("FORMULA"));
        EXPECT_TRUE(ColumnsOf(prefix + "AttributePeriodic").count("DEFAULTVALUE"));
    }
}

// The properties each bulk-updated item type relates to, which serve as its merge keys. Period and
// scenario must be none of them.
TEST_F(ModelSchemaTest, MergeKeysOfBulkUpdatedItemTypes) {
    Rows keys = Query("SELECT ItemTypeId, PropertyId FROM ItemPropertyRelation "
                      "WHERE PropertyId IN (1100, 1103, 1111, 1105, 1088, 1057, 1123) "
                      "AND ItemTypeId IN (2, 3, 13, 27, 5, 11, 12, 10) ORDER BY ItemTypeId, PropertyId");
    std::map<int, std::set<int>> byType;
    // operator[] leaves an empty set for a queried type that has no matching rows, so the count
    // checks below fail instead of throwing.
    for (const auto& k : keys) byType[std::stoi(k[0])].insert(std::stoi(k[1]));
    for (int type : {2, 3, 13, 27}) EXPECT_TRUE(byType[type].count(1111)) << type;
    for (int type : {5, 11, 12}) {
        EXPECT_TRUE(byType[type].count(1105) && byType[type].count(1088)) << type;
    }
    EXPECT_TRUE(byType[10].count(1057) && byType[10].count(1123));
    for (const auto& [type, properties] : byType) {
        EXPECT_FALSE(properties.count(1100) || properties.count(1103))
            << "item type " << type << " must not relate to PeriodId or ScenarioId";
    }
}

// Names are compared upper-cased, so two names differing only in case count as duplicates.
// regex_match needs the whole name to match: "Dim4002" is rejected and "DimViewId" is accepted.
TEST_F(ModelSchemaTest, CatalogueNamesAreUniqueAndFreeOfNumberedColumnNames) {
    Rows names = Query("SELECT Id, DataType, ColumnName FROM PropertyDefinition WHERE IsSupported <> 0");
    std::set<std::string> seen;
    const std::regex numbered("(Dim|IsSystemDim|Stage|Attribute)[0-9]+", std::regex::icase);
    for (const auto& n : names) {
        EXPECT_TRUE(seen.insert(Upper(n[2])).second) << "column name used twice: " << n[2];
        EXPECT_FALSE(std::regex_match(n[2], numbered)) << n[2];
        EXPECT_LT(n[2].size(), 256u);
        // Rows arrive as text, so the accepted data type codes are compared as strings.
        const std::set<std::string> types = {"2", "3", "5", "8", "11", "128"};
        EXPECT_TRUE(types.count(n[1])) << n[0] << " has data type " << n[1];
    }
    EXPECT_EQ(Query("SELECT Id, DataType FROM PropertyDefinition WHERE Id IN (1189, 1238, 1168) ORDER BY Id"),
              (Rows{{"1168", "2"}, {"1189", "2"}, {"1238", "2"}}));
}

// M12 has two dimensions and M40 has three. Dimension N needs the columns DIMN and ISSYSTEMDIMN,
// for example dimension 4002 needs DIM4002 and ISSYSTEMDIM4002.
TEST_F(ModelSchemaTest, AccountsCarryTwoColumnsPerDimension) {
    for (const auto& [model, count] : {std::pair{"M12", 2u}, {"M40", 3u}}) {
        std::set<std::string> columns = ColumnsOf(std::string(model) + "_AccountCenter");
        Rows dimensions = Query(std::string("SELECT DIM.Id FROM ") + model + "_Dimension DIM ORDER BY DIM.Id");
        // ASSERT ends the whole test at the first model whose dimension count differs.
        ASSERT_EQ(dimensions.size(), count) << model;
        for (const auto& d : dimensions) {
            EXPECT_TRUE(columns.count("DIM" + d[0])) << model << " " << d[0];
            EXPECT_TRUE(columns.count("ISSYSTEMDIM" + d[0])) << model << " " << d[0];
        }
    }
}

// Each statement is the verification text exactly as sent, newlines included, and the seed holds
// one offending row per check.
TEST_F(ModelSchemaTest, SeedModelHoldsTheFaultsThatVerificationFinds) {
    // Assignments whose source or destination is no account of the period.
    EXPECT_EQ(Query("select  Id\nfrom  M12_CostElement CEA\nwhere  ((sourceId is not null and sourceid not in "
                    "( SELECT id FROM M12_AccountCenter WHERE PeriodId=3 and ScenarioId=1 )) or "
                    "(destinationid is not null and destinationid not in ( SELECT id FROM M12_AccountCenter "
                    "WHERE PeriodId=3 and ScenarioId=1 )))\nAND  PeriodId=3 and ScenarioId=1\n"),
              (Rows{{"105"}}));
    // Associations of missing items and of missing attributes.
    EXPECT_EQ(Query("select  itemid, attributeId \nfrom  M12_AttributeAssociation AA\nwhere  itemId<>0\n"
                    "and  itemId not in \n      (select id from M12_AccountCenter where PeriodId=3 and "
                    "ScenarioId=1)\nAND  PeriodId=3 and ScenarioId=1\n"),
              (Rows{{"555", "300"}}));
    EXPECT_EQ(Query("select  itemid, attributeId \nfrom  M12_AttributeAssociation AA\nwhere  itemId<>0\n"
                    "and  attributeId not in \n    (select id from M12_Attribute)\n"
                    "AND  PeriodId=3 and ScenarioId=1\n"),
              (Rows{{"7", "999"}}));
    // Assignment 104 of period 3 is the only one without a destination.
    EXPECT_EQ(Query("select  id\nfrom  M12_CostElement CEE\nwhere  destinationId is null \n"
                    "AND  PeriodId=3 and ScenarioId=1\n"),
              (Rows{{"104"}}));
    // Only the attributes of types 29 and 32 are expected, ordered by id.
    EXPECT_EQ(Query("select  id, name\nfrom  M12_Attribute ATTR\nwhere  type in (29,32)\norder by id"),
              (Rows{{"300", "Margin"}, {"302", "Segment"}}));
}

TEST_F(ModelSchemaTest, SeedModelAnswersTheGeneratedAssignmentQueries) {
    // Of the period's accounts of type 2, only account 12 is no parent in any view hierarchy.
    EXPECT_EQ(Query("Select  Id\nFrom  M12_AccountCenter C\nWhere  Type=2\nAND  PeriodId=3 AND ScenarioId=1\n"
                    "AND  id not in ( select parentId from M12_DimViewHierarchy H ) \n"),
              (Rows{{"12"}}));
    // Assignments whose source account's driver has implementation type 7 or a rule formula. These
    // are the rows that the delete test below removes.
    EXPECT_EQ(Query("SELECT DISTINCT CEA.Id, CEA.SourceId, CEA.DestinationId \n FROM  M12_CostElement CEA\n"
                    "      INNER JOIN M12_AccountCenter A ON A.Id=CEA.SourceId \n"
                    "      INNER JOIN M12_Driver D ON D.Id=A.DriverId \n WHERE  D.ImplementationType=7\n"
                    " OR  D.UseRuleFormula<>0\n ORDER BY 1"),
              (Rows{{"101", "9", "10"}, {"102", "10", "7"}, {"106", "9", "7"}}));
    EXPECT_EQ(Query("SELECT CEA.SourceId, CEA.DestinationId FROM  M12_CostElement CEA\n"
                    "      INNER JOIN M12_AccountCenter A ON A.Id=CEA.SourceId AND A.PeriodId=CEA.PeriodId "
                    "and A.ScenarioId=CEA.ScenarioId \n      INNER JOIN M12_Driver D ON D.Id=A.DriverId \n"
                    " WHERE  D.UseRuleFormula<>0\n AND    CEA.PeriodId=3\n AND    CEA.ScenarioId=1\n"
                    " AND    CEA.type in (5,11,12)"),
              (Rows{{"10", "7"}}));
    // Letter case of table names does not matter.
    EXPECT_EQ(Query("SELECT CalcStatus FROM MODELPERIODSCENARIO WHERE ModelId=12 AND PeriodId=3 AND ScenarioId=1"),
              (Rows{{"0"}}));
    // The id counter of the seed model starts at 5000.
    EXPECT_EQ(Query("SELECT NextNumber FROM M12_TakeANumber WHERE PropertyGroupName= 'ItemId'"), (Rows{{"5000"}}));
}

// Runs inside a transaction and rolls back afterwards, so the seed rows stay the same for the
// other tests.
TEST_F(ModelSchemaTest, DeletingGeneratedAssignmentsTakesOnlyThoseOfRuleAndSalesDrivers) {
    odbc::Status status = Db().Execute("START TRANSACTION");
    ASSERT_TRUE(status.ok()) << status.Text();
    // The id list comes from a derived table t, so it is fully read before rows of the same table
    // are deleted.
    status = Db().Execute(
        "DELETE \n FROM  M12_CostElement\n WHERE  M12_CostElement.PeriodId = 3\n AND  M12_CostElement.ScenarioId = 1\n"
        " AND M12_CostElement.Id IN (\n SELECT Id \n FROM  (SELECT ce.Id FROM M12_CostElement ce,\n"
        "      M12_AccountCenter ac,\n      M12_Driver dvr\n WHERE  ce.PeriodId = 3\n AND  ce.ScenarioId = 1\n"
        " AND  ac.PeriodId = 3\n AND  ac.ScenarioId = 1\n AND  ce.SourceId = ac.Id\n AND  ac.DriverId = dvr.Id\n"
        " AND  (dvr.ImplementationType = 7 OR dvr.UseRuleFormula <> 0)) as t)\n");
    EXPECT_TRUE(status.ok()) << status.Text();
    // Removes 101, 102 and 106, the rows the generated query above returns, and keeps the period's
    // other four.
    EXPECT_EQ(Query("SELECT Id FROM M12_CostElement WHERE PeriodId=3 AND ScenarioId=1 ORDER BY Id"),
              (Rows{{"100"}, {"103"}, {"104"}, {"105"}}));
    ASSERT_TRUE(Db().Execute("ROLLBACK").ok());
    // All 8 assignments, counted over every period, are back after the rollback.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM M12_CostElement")[0][0], "8");
}

}  // namespace
}  // namespace orvik
