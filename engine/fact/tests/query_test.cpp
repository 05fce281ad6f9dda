/*
 * Drives CQuery against a fake host that answers scripted result sets and records every SQL text
 * sent. Bind sets the database kind and the schema version that Open reads first, then clears the
 * record so that Sent returns only the statements of the operation under test. The golden tables
 * pin the exact text for kinds 1, 2 and 5, which the probe texts show to be Oracle, SQL Server and
 * MySQL. Further tests cover the column names chosen by schema version, the length limit that
 * throws instead of sending a cut statement, the name check made before any SQL, how the probe and
 * model-state answers are read, and the data-type registry and the status-word operators.
 */
#include "engine/fact/db/query.h"

#include "engine/fact/db/data_trait.h"
#include "engine/fact/request/algo_except.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/shims.h"
#include "testing/fake_host_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using orvik::test::Cell;
using orvik::test::Num;
using orvik::test::ResultSet;
using orvik::test::Text;
using zeltMSCV2::CQuery;
namespace slot = orvik::test::slot;
using Texts = std::vector<std::string>;

// Open sends this statement first; it is scripted by its exact text, and when nothing answers it
// the version reads as 0.0.
const char* const kSchemaVersion = " SELECT  MajorVersion, MinorVersion\n"
                                   " FROM    SchemaVersion\n"
                                   " WHERE   id = (select max(Id) from SchemaVersion)\n";

class FactQueryTest : public orvik::test::FakeHostTest {
protected:
    // Binds the query to model 12, period 3, scenario 1 on the database kind and schema version;
    // the records start empty.
    void Bind(CQuery& query, int db, int major = 1, int minor = 60)
    {
        // The kind is set before Open because Open takes the query's DbType from the host; kind 2
        // gives eDbSQLServer.
        host.SetDatabaseType(db);
        // With the default 1.60, the query uses the LevelId and NumericValue column names.
        host.Script(kSchemaVersion, ResultSet({Num("MajorVersion"), Num("MinorVersion")}).Row({major, minor}));
        query.Open(L"", 12, 3, 1);
        // Open also sends the period-name and scenario-name reads, and clearing the record drops
        // them along with the version read.
        host.ClearRecords();
    }

    // Every statement that op sends on a bound query.
    Texts Sent(int db, const std::function<void(CQuery&)>& op, int minor = 60)
    {
        // A fresh query per call keeps any open rowset or state from carrying over between cases.
        CQuery query;
        Bind(query, db, 1, minor);
        op(query);
        return host.Sql();
    }
};

TEST_F(FactQueryTest, OpenBindsTheQueryAndReadsTheNames)
{
    host.SetDatabaseType(2);
    host.Script(kSchemaVersion, ResultSet({Num("MajorVersion"), Num("MinorVersion")}).Row({1, 54}));
    host.Script(" SELECT name from PeriodDefinition where id=3\n",
                ResultSet({Text("name")}).Row({"März"}));
    host.Script(" SELECT name from ScenarioDefinition where id=-2\n",
                ResultSet({Text("name")}).Row({"Plan"}));
    CQuery query;
    // The period and scenario ids go into the name reads as they are, so scenario -2 gives "where
    // id=-2".
    query.Open(L"ignored", 12, 3, -2);
    EXPECT_EQ(query.ModelId(), 12);
    EXPECT_EQ(query.PeriodId(), 3);
    EXPECT_EQ(query.ScenarioId(), -2);
    EXPECT_EQ(query.DbType(), eDbSQLServer);
    EXPECT_EQ(query.SchemaVersion().major, 1);
    EXPECT_EQ(query.SchemaVersion().minor, 54);
    // The narrow row text comes back as a wide string that holds the single character U+00E4.
    EXPECT_EQ(query.GetPeriodName(), L"M\u00e4rz");
    EXPECT_EQ(query.GetScenarioName(), L"Plan");
    query.Close();
    // Exactly three statements are sent, in this order: the version, the period name and the
    // scenario name.
    EXPECT_EQ(host.Sql(), (Texts{kSchemaVersion, " SELECT name from PeriodDefinition where id=3\n",
                                 " SELECT name from ScenarioDefinition where id=-2\n"}));
    // After Close, no context the query opened on the host is still alive.
    EXPECT_EQ(host.LiveContexts(), 0u);
}

TEST_F(FactQueryTest, NoRowsReadAsEmptyNamesAndVersionZero)
{
    CQuery query;
    // Nothing is scripted, so every read gets no row. Version 0.0 takes the newest column names,
    // which gives LevelId.
    query.Open(L"", 12, 9, 9);
    EXPECT_EQ(query.SchemaVersion().major, 0);
    EXPECT_EQ(query.SchemaVersion().minor, 0);
    EXPECT_EQ(query.GetPeriodName(), L"");
    EXPECT_EQ(query.GetScenarioName(), L"");
    EXPECT_EQ(query.BrixVersion().major, 0);
    EXPECT_EQ(query.LevelCol(), "LevelId");
}

// ---- statement texts -------------------------------------------------------------------------

struct Golden {
    const char* what;
    // Kind 0 stands for all three kinds, and the case checks the same text on each.
    int db; // 0: the same text for Oracle, SQL Server and MySQL
    std::function<void(CQuery&)> op;
    Texts sql;
};

// With no ids, SelectAccount lists no Dim column, and A.UserOutputQuantity ends the column list
// without a comma.
const std::vector<long> kNoIds;

std::vector<Golden> ReadStatements()
{
    // Model 12 shows up as the M12_ table prefix, and Bind's period 3 and scenario 1 show up in
    // the filters. SelectDMem drops its WHERE when the stage dimension is 0, and SelectAccount
    // with all pairs drops both pair filters.
    return {
        {"SelectDim", 0, [](CQuery& q) { q.SelectDim(); },
         {" SELECT  D.Id, D.refnum, D.name\n"
          " FROM    M12_Dimension D\n"
          " ORDER   BY D.ID\n"}},
        {"SelectDMem with a stage dimension", 0, [](CQuery& q) { q.SelectDMem(5); },
         {" SELECT  DM.DimensionId, DM.Id, DM.ParentId, DM.refnum, DM.name, DM.LevelId\n"
          " FROM    M12_DimMember DM\n"
          " WHERE DM.DimensionId <> 5\n"
          " ORDER   BY DM.DimensionId, DM.LevelId\n"}},
        {"SelectDMem without a stage dimension", 0, [](CQuery& q) { q.SelectDMem(0); },
         {" SELECT  DM.DimensionId, DM.Id, DM.ParentId, DM.refnum, DM.name, DM.LevelId\n"
          " FROM    M12_DimMember DM\n"
          " ORDER   BY DM.DimensionId, DM.LevelId\n"}},
        {"SelectStgMem", 0, [](CQuery& q) { q.SelectStgMem(-1); },
         {" SELECT  DM.DimensionId, DM.Id, DM.ParentId, DM.Refnum, DM.Name, DM.LevelId\n"
          " FROM    M12_DimMember DM\n"
          " WHERE   DM.DimensionId = -1\n"
          " ORDER   BY DM.DimensionId, DM.LevelId, DM.Name\n"}},
        {"SelectDefDim", 0, [](CQuery& q) { q.SelectDefDim(); },
         {" SELECT  DV.moduleId, DVO.dimensionId\n"
          " FROM    M12_DimView DV\n"
          "    INNER JOIN M12_DimViewOrder DVO ON DVO.DimViewId=DV.id\n"
          " ORDER   BY DV.moduleId, DVO.sequenceNo\n"}},
        {"SelectAccount of the pair", 0, [](CQuery& q) { q.SelectAccount({5, 9}, false); },
         {" SELECT  A.Type, A.Id, A.ModuleId, A.Cost, A.CostPrimaryEntered, A.UnassignedCost,\n"
          "    A.Revenue, A.SoldQuantity, A.TotalDriverQuantityCalculated, A.UserTotalDriverQuantity, "
          "A.UserOutputQuantity,\n"
          "    Dim5, Dim9\n"
          " FROM    M12_ViewAccount A\n"
          " WHERE   A.Type in (3,13)\n"
          " AND     A.PeriodId = 3\n"
          " AND     A.ScenarioId = 1\n"
          " ORDER   BY A.ModuleId, A.Id\n"}},
        {"SelectAccount of all pairs without dimensions", 0,
         [](CQuery& q) { q.SelectAccount(kNoIds, true); },
         {" SELECT  A.Type, A.Id, A.ModuleId, A.Cost, A.CostPrimaryEntered, A.UnassignedCost,\n"
          "    A.Revenue, A.SoldQuantity, A.TotalDriverQuantityCalculated, A.UserTotalDriverQuantity, "
          "A.UserOutputQuantity\n"
          " FROM    M12_ViewAccount A\n"
          " WHERE   A.Type in (3,13)\n"
          " ORDER   BY A.ModuleId, A.Id\n"}},
        {"SelectCEE", 0, [](CQuery& q) { q.SelectCEE(); },
         {" SELECT  CEE.DestinationId, SUM(CEE.Cost) Cost\n"
          " FROM    M12_ViewCostElement CEE\n"
          " WHERE   CEE.PeriodId = 3\n"
          " AND     CEE.ScenarioId = 1\n"
          " AND     CEE.Type = 4\n"
          " GROUP   BY CEE.DestinationId\n"}},
        {"SelectCEA", 0, [](CQuery& q) { q.SelectCEA(); },
         {" SELECT  CEA.Type, CEA.SourceId, CEA.DestinationId, CEA.Cost, CEA.AllocatedCost\n"
          " FROM    M12_ViewCostElement CEA\n"
          " WHERE   CEA.PeriodId = 3\n"
          " AND     CEA.ScenarioId = 1\n"
          " AND     CEA.Type <> 4\n"}},
        {"SelectCycle", 0, [](CQuery& q) { q.SelectCycle(); },
         {" SELECT  Cy.Id, Cy.ItemId\n"
          " FROM    M12_Cycle Cy\n"
          " WHERE   Cy.PeriodId = 3\n"
          " AND     Cy.ScenarioId = 1\n"
          " ORDER   BY Cy.Id\n"}},
        {"SelectNumAttr", 0, [](CQuery& q) { q.SelectNumAttr({7, 8, 12}); },
         {" SELECT  At.Id, At.Refnum\n"
          " FROM    M12_Attribute At\n"
          " WHERE   At.Type=32\n"
          " AND At.Id in (7,8,12)\n"
          " ORDER   BY At.Id\n"}},
        {"SelectNumAttrAssoc", 0, [](CQuery& q) { q.SelectNumAttrAssoc({7, 8}); },
         {" SELECT  AA.ItemId, AA.AttributeId, NumericValue\n"
          " FROM    M12_AttributeAssociation AA\n"
          " WHERE   AA.PeriodId = 3\n"
          " AND AA.ScenarioId = 1\n"
          " AND AA.AttributeType=32\n"
          " AND AA.ItemType in (3,13)\n"
          " AND AA.AttributeId in (7,8)\n"
          " ORDER   BY AA.ItemId\n"}},
    };
}

// The kinds probe differently: Oracle compares upper-cased names, SQL Server goes through
// object_id under dbo, and MySQL compares the name exactly within the current schema.
const char* const kOracleProbe =
    " SELECT COUNT(*) COUNT FROM USER_TABLES WHERE upper(TABLE_NAME) = upper('MyFacts')";
const char* const kSqlServerProbe =
    " SELECT COUNT(*) COUNT FROM dbo.sysobjects where id = object_id(N'[dbo].[MyFacts]') \n"
    " AND OBJECTPROPERTY(id, N'IsUserTable') = 1";
const char* const kMySqlProbe = " SELECT COUNT(*) COUNT FROM information_schema.tables WHERE "
                                "table_schema = SCHEMA() and TABLE_NAME = 'MyFacts'";
// Oracle names the index BM_<table>, while the other two kinds name it IX_<table>; SQL Server
// makes it clustered on PRIMARY.
const char* const kOracleIndex = " CREATE INDEX BM_MyFacts ON MyFacts (PeriodId, ScenarioId)\n";
const char* const kSqlServerIndex = " CREATE CLUSTERED INDEX [IX_MyFacts] \n"
                                    " ON [MyFacts] (PeriodId, ScenarioId) ON [PRIMARY]\n";
const char* const kMySqlIndex = " CREATE INDEX IX_MyFacts ON MyFacts (PeriodId, ScenarioId)\n";

std::vector<Golden> TableStatements()
{
    const auto createPlain = [](CQuery& q) { q.CreateFactTbl(L"MyFacts", {}, {}); };
    const auto createKeyed = [](CQuery& q) { q.CreateFactTbl(L"MyFacts", {L"Stage1", L"Stage2"}, {17}); };
    const auto createAttrUsage = [](CQuery& q) { EXPECT_EQ(q.CreateAttrUsageTbl(L"MyFacts"), L"MyFactsAttr"); };
    const auto createDimUsage = [](CQuery& q) { EXPECT_EQ(q.CreateDimUsageTbl(L"MyFacts"), L"MyFactsDim"); };
    // A fact table goes probe, create, index on each kind, and a usage table goes probe, create.
    // CreateFactIndex with false sends only on Oracle, DropFactIndex only on Oracle, and
    // CreateDimTbl sends nothing on MySQL.
    return {
        {"CreateFactTbl", 1, createPlain,
         {std::string(kOracleProbe),
          " CREATE TABLE MyFacts (\n"
          "  PeriodId  NUMBER(5)  NOT NULL\n"
          ", ScenarioId  NUMBER(5)  NOT NULL\n"
          ", Cost  FLOAT(53)  NULL\n"
          ", OutputQuantity  FLOAT(53)  NULL\n"
          ", Revenue  FLOAT(53)  NULL\n"
          ", SoldQuantity  FLOAT(53)  NULL\n"
          ", UserTotalDriverQuantity  FLOAT(53)  NULL\n"
          ", UserOutputQuantity  FLOAT(53)  NULL\n"
          ")\n",
          kOracleIndex}},
        {"CreateFactTbl with keys and an attribute", 2, createKeyed,
         {std::string(kSqlServerProbe),
          " CREATE TABLE dbo.MyFacts (\n"
          "  PeriodId  SmallInt  NOT NULL\n"
          ", ScenarioId  SmallInt  NOT NULL\n"
          ", Stage1  Integer  NULL\n"
          ", Stage2  Integer  NULL\n"
          ", Cost  Float  NULL\n"
          ", OutputQuantity  Float  NULL\n"
          ", Revenue  Float  NULL\n"
          ", SoldQuantity  Float  NULL\n"
          ", UserTotalDriverQuantity  Float  NULL\n"
          ", UserOutputQuantity  Float  NULL\n"
          ", Attribute17  Float  NULL\n"
          ")\n"
          " ON [PRIMARY]",
          kSqlServerIndex}},
        {"CreateFactTbl with keys and an attribute", 5, createKeyed,
         {std::string(kMySqlProbe),
          " CREATE TABLE MyFacts (\n"
          "  PeriodId  SMALLINT(5)  NOT NULL\n"
          ", ScenarioId  SMALLINT(5)  NOT NULL\n"
          ", Stage1  INT(10)  NULL\n"
          ", Stage2  INT(10)  NULL\n"
          ", Cost  FLOAT(53)  NULL\n"
          ", OutputQuantity  FLOAT(53)  NULL\n"
          ", Revenue  FLOAT(53)  NULL\n"
          ", SoldQuantity  FLOAT(53)  NULL\n"
          ", UserTotalDriverQuantity  FLOAT(53)  NULL\n"
          ", UserOutputQuantity  FLOAT(53)  NULL\n"
          ", Attribute17  FLOAT(53)  NULL\n"
          ")\n",
          kMySqlIndex}},
        {"CreateAttrUsageTbl", 5, createAttrUsage,
         {" SELECT COUNT(*) COUNT FROM information_schema.tables WHERE table_schema = SCHEMA() and "
          "TABLE_NAME = 'MyFactsAttr'",
          " CREATE TABLE MyFactsAttr (\n"
          "PeriodId  SMALLINT(5)  NOT NULL, \n"
          "ScenarioId  SMALLINT(5)  NOT NULL, \n"
          "Stage  SMALLINT(5)  NOT NULL, \n"
          "AttributeId  INT(10)  NOT NULL\n"
          ")\n"}},
        {"CreateDimUsageTbl", 2, createDimUsage,
         {" SELECT COUNT(*) COUNT FROM dbo.sysobjects where id = object_id(N'[dbo].[MyFactsDim]') \n"
          " AND OBJECTPROPERTY(id, N'IsUserTable') = 1",
          " CREATE TABLE dbo.MyFactsDim (\n"
          "PeriodId  SmallInt  NOT NULL, \n"
          "ScenarioId  SmallInt  NOT NULL, \n"
          "Stage  SmallInt  NOT NULL, \n"
          "DimensionId  Integer  NOT NULL\n"
          ")\n"
          " ON [PRIMARY]"}},
        {"CreateDimUsageTbl", 1, createDimUsage,
         {" SELECT COUNT(*) COUNT FROM USER_TABLES WHERE upper(TABLE_NAME) = upper('MyFactsDim')",
          " CREATE TABLE MyFactsDim (\n"
          "PeriodId  NUMBER(5)  NOT NULL, \n"
          "ScenarioId  NUMBER(5)  NOT NULL, \n"
          "Stage  NUMBER(5)  NOT NULL, \n"
          "DimensionId  NUMBER(10)  NOT NULL\n"
          ")\n"}},
        {"CreateFactIndex always", 1, [](CQuery& q) { q.CreateFactIndex(L"MyFacts", true); }, {kOracleIndex}},
        {"CreateFactIndex always", 2, [](CQuery& q) { q.CreateFactIndex(L"MyFacts", true); }, {kSqlServerIndex}},
        {"CreateFactIndex always", 5, [](CQuery& q) { q.CreateFactIndex(L"MyFacts", true); }, {kMySqlIndex}},
        {"CreateFactIndex on Oracle only", 1, [](CQuery& q) { q.CreateFactIndex(L"MyFacts", false); },
         {kOracleIndex}},
        {"CreateFactIndex on Oracle only", 2, [](CQuery& q) { q.CreateFactIndex(L"MyFacts", false); }, {}},
        {"CreateFactIndex on Oracle only", 5, [](CQuery& q) { q.CreateFactIndex(L"MyFacts", false); }, {}},
        {"DropFactIndex", 1, [](CQuery& q) { q.DropFactIndex(L"MyFacts"); }, {" DROP INDEX BM_MyFacts\n"}},
        {"DropFactIndex", 2, [](CQuery& q) { q.DropFactIndex(L"MyFacts"); }, {}},
        {"DropFactIndex", 5, [](CQuery& q) { q.DropFactIndex(L"MyFacts"); }, {}},
        {"UpdateFactTbl", 5, [](CQuery& q) { q.UpdateFactTbl(L"ALTER TABLE MyFacts ADD X INT"); },
         {"ALTER TABLE MyFacts ADD X INT"}},
        {"CreateDimTbl", 5, [](CQuery& q) { q.CreateDimTbl(L"MyFacts", {L"Stage1"}, {1}); }, {}},
    };
}

std::vector<Golden> StateStatements()
{
    // IndexExists probes only on Oracle and answers false elsewhere without SQL. SelectNoRows with
    // 3 puts the M12_ prefix on the name, and with 0 leaves the name bare. SQL Server deletes
    // without FROM. CompareNoCaseDB doubles the quote in Tom's, and SetMSCFactReady sends nothing.
    return {
        {"IsCalculated", 0, [](CQuery& q) { q.IsCalculated(); },
         {" SELECT  mps.CalcStatus, mps.modelid\n"
          " FROM    ModelPeriodScenario mps\n"
          " WHERE   mps.modelId=12\n"
          " AND mps.periodId=3\n"
          " AND mps.scenarioId=1\n"}},
        {"DefaultOutputQty", 0, [](CQuery& q) { q.DefaultOutputQty(); },
         {" SELECT  moi.DefaultOutputQty\n"
          " FROM    ModelOptionsInternal moi\n"
          " WHERE   moi.modelId=12\n"}},
        {"GetModelPropertiesXML", 0, [](CQuery& q) { q.GetModelPropertiesXML(); },
         {" SELECT  Options\n"
          " FROM    Model\n"
          " WHERE   Id=12\n"}},
        {"GetModelName", 0, [](CQuery& q) { q.GetModelName(); },
         {" SELECT wn.Name from workspacenode wn inner join WorkspaceObject wo on wo.id=wn.objectid  "
          "WHERE wo.type =1 and wo.defaultModelId = 12\n"}},
        {"GetSchemaVersionInternal", 0, [](CQuery& q) { q.GetSchemaVersionInternal(); }, {kSchemaVersion}},
        {"TableExists", 1, [](CQuery& q) { q.TableExists(L"MyFacts"); }, {kOracleProbe}},
        {"TableExists", 2, [](CQuery& q) { q.TableExists(L"MyFacts"); }, {kSqlServerProbe}},
        {"TableExists", 5, [](CQuery& q) { q.TableExists(std::string("MyFacts")); }, {kMySqlProbe}},
        {"IndexExists", 1, [](CQuery& q) { q.IndexExists(L"MyFacts"); },
         {" SELECT COUNT(*) COUNT FROM USER_INDEXES  WHERE upper(TABLE_NAME) = upper('MyFacts') AND "
          "INDEX_NAME = upper('BM_MyFacts')"}},
        {"IndexExists", 2, [](CQuery& q) { EXPECT_FALSE(q.IndexExists(L"MyFacts")); }, {}},
        {"IndexExists", 5, [](CQuery& q) { EXPECT_FALSE(q.IndexExists(L"MyFacts")); }, {}},
        {"SelectNoRows of the table", 0, [](CQuery& q) { q.SelectNoRows(L"MyFacts", 0); },
         {" SELECT  *\n FROM  MyFacts\n WHERE   1=0\n"}},
        {"SelectNoRows of the per-model table", 0, [](CQuery& q) { q.SelectNoRows(L"MyFacts", 3); },
         {" SELECT  *\n FROM  M12_MyFacts\n WHERE   1=0\n"}},
        {"DeleteFacts", 1, [](CQuery& q) { q.DeleteFacts(L"MyFacts"); },
         {"DELETE  FROM MyFacts\n WHERE   PeriodId=3\n AND     ScenarioId=1\n"}},
        {"DeleteFacts", 2, [](CQuery& q) { q.DeleteFacts(L"MyFacts"); },
         {"DELETE MyFacts\n WHERE   PeriodId=3\n AND     ScenarioId=1\n"}},
        {"DeleteAttrUsage", 5, [](CQuery& q) { q.DeleteAttrUsage(L"MyFacts"); },
         {"DELETE  FROM MyFactsAttr\n WHERE   PeriodId=3\n AND     ScenarioId=1\n"}},
        {"DeleteDimUsage", 2, [](CQuery& q) { q.DeleteDimUsage(L"MyFacts"); },
         {"DELETE MyFactsDim\n WHERE   PeriodId=3\n AND     ScenarioId=1\n"}},
        {"CompareNoCaseDB", 2, [](CQuery& q) { q.CompareNoCaseDB(L"Tom's", L"a\\b"); },
         {" select case when 'Tom''s' < 'a\\b'  then -1 else (case when 'Tom''s' = 'a\\b' then 0 else 1 end) "
          "end\n"}},
        {"CompareNoCaseDB", 5, [](CQuery& q) { q.CompareNoCaseDB(L"Tom's", L"a\\b"); },
         {" select case when 'Tom''s' < 'a\\b'  then -1 else (case when 'Tom''s' = 'a\\b' then 0 else 1 end) "
          "end\n"}},
        {"SetMSCFactReady", 0, [](CQuery& q) { q.SetMSCFactReady(); }, {}},
    };
}

TEST_F(FactQueryTest, EveryStatementHasItsTextPerDatabaseKind)
{
    for (const auto& cases : {ReadStatements(), TableStatements(), StateStatements()}) {
        for (const Golden& c : cases) {
            // Kind 0 expands to the three kinds so that the same text is checked on each.
            const std::vector<int> kinds = c.db == 0 ? std::vector<int>{1, 2, 5} : std::vector<int>{c.db};
            for (const int db : kinds)
                EXPECT_EQ(Sent(db, c.op), c.sql) << c.what << " on database kind " << db;
        }
    }
}

TEST_F(FactQueryTest, TheSchemaVersionPicksTheColumnNames)
{
    struct Case {
        int major, minor;
        const char* level;
        const char* value;
        int productMajor, productMinor;
    };
    // Versions below 1.55 use Level, and from 1.55 on use LevelId; Value becomes NumericValue from
    // 1.60. Within major 1, versions below 1.48 give product version 6.2 and later ones give 6.3.
    // Major 2 and version 0.0 give product version 0.0 with the newest names, and 1.-1 counts as
    // below 1.47.
    const Case cases[] = {
        {1, 47, "Level", "Value", 6, 2},      {1, 48, "Level", "Value", 6, 3},
        {1, 54, "Level", "Value", 6, 3},      {1, 55, "LevelId", "Value", 6, 3},
        {1, 59, "LevelId", "Value", 6, 3},    {1, 60, "LevelId", "NumericValue", 6, 3},
        {2, 10, "LevelId", "NumericValue", 0, 0}, {0, 0, "LevelId", "NumericValue", 0, 0},
        {1, -1, "Level", "Value", 6, 2},
    };
    for (const Case& c : cases) {
        CQuery query;
        Bind(query, 5, c.major, c.minor);
        EXPECT_EQ(query.LevelCol(), c.level) << c.major << "." << c.minor;
        EXPECT_EQ(query.NumAttrValCol(), c.value) << c.major << "." << c.minor;
        EXPECT_EQ(query.BrixVersion().major, c.productMajor) << c.major << "." << c.minor;
        EXPECT_EQ(query.BrixVersion().minor, c.productMinor) << c.major << "." << c.minor;
    }
    // With version 1.54, the stage-member read orders by DM.Level and the association read selects
    // Value.
    const Texts old = Sent(
        5,
        [](CQuery& q) {
            q.SelectStgMem(4);
            q.SelectNumAttrAssoc({1});
        },
        54);
    ASSERT_EQ(old.size(), 2u);
    EXPECT_EQ(old[0], " SELECT  DM.DimensionId, DM.Id, DM.ParentId, DM.Refnum, DM.Name, DM.Level\n"
                      " FROM    M12_DimMember DM\n"
                      " WHERE   DM.DimensionId = 4\n"
                      " ORDER   BY DM.DimensionId, DM.Level, DM.Name\n");
    EXPECT_EQ(old[1].substr(0, old[1].find('\n')), " SELECT  AA.ItemId, AA.AttributeId, Value");
}

TEST_F(FactQueryTest, AStatementThatWouldBeCutIsNeverSent)
{
    CQuery query;
    Bind(query, 5);
    // 1200 dimension columns ("Dim" and six digits, a comma and a blank each) exceed 8195 characters.
    std::vector<long> dims;
    // For SelectNumAttr, each id adds "100000," at seven characters, so 1200 ids make 8400
    // characters, past the 8195 limit, while 600 ids make 4200 and fit.
    for (long id = 100000; id < 101200; ++id)
        dims.push_back(id);
    EXPECT_THROW(query.SelectAccount(dims, false), CZELTProcException);
    EXPECT_THROW(query.SelectNumAttr(dims), CZELTProcException);
    // The 600 key names alone add up to 9000 characters, so the create statement cannot fit.
    std::vector<std::wstring> keys(600, L"KeyColumnNumber");
    EXPECT_THROW(query.CreateFactTbl(L"MyFacts", keys, {}), CZELTProcException);
    // Only the probe of the fact table went out.
    EXPECT_EQ(host.Sql(), (Texts{kMySqlProbe}));
    dims.resize(600);
    query.SelectNumAttr(dims);
    EXPECT_EQ(host.Sql().size(), 2u);

    // The 9000 characters overflow the stream, so it is already marked cut when it is passed in.
    CALCSTL::StringStream sql;
    sql << " SELECT ";
    sql << std::string(9000, 'x').c_str();
    EXPECT_THROW(query.OpenRowset(sql), CZELTProcException);
    EXPECT_THROW(query.OpenRowsetExecuteSQL(sql), CZELTProcException);
    // Neither call sent the cut statement: the count is still the probe and the 600-id select.
    EXPECT_EQ(host.Sql().size(), 2u);
}

TEST_F(FactQueryTest, TableNamesOtherThanPlainIdentifiersAreRefusedBeforeAnySql)
{
    // The names cover empty, dotted, blank, quote, semicolon, a non-ASCII letter, and 61
    // characters, one over the longest name taken.
    const std::wstring names[] = {
        L"", L"dbo.Facts", L"My Facts", L"Facts'--", L"Facts;DROP", L"F\u00e4cts", std::wstring(61, L'F'),
    };
    const std::function<void(CQuery&, const std::wstring&)> ops[] = {
        [](CQuery& q, const std::wstring& t) { q.TableExists(t); },
        [](CQuery& q, const std::wstring& t) { q.TableExists(std::string(t.begin(), t.end())); },
        [](CQuery& q, const std::wstring& t) { q.IndexExists(t); },
        [](CQuery& q, const std::wstring& t) { q.SelectNoRows(t, 0); },
        [](CQuery& q, const std::wstring& t) { q.DeleteFacts(t); },
        [](CQuery& q, const std::wstring& t) { q.DeleteAttrUsage(t); },
        [](CQuery& q, const std::wstring& t) { q.DeleteDimUsage(t); },
        [](CQuery& q, const std::wstring& t) { q.CreateFactTbl(t, {}, {}); },
        [](CQuery& q, const std::wstring& t) { q.CreateDimUsageTbl(t); },
        [](CQuery& q, const std::wstring& t) { q.CreateAttrUsageTbl(t); },
        [](CQuery& q, const std::wstring& t) { q.CreateFactIndex(t, true); },
        [](CQuery& q, const std::wstring& t) { q.DropFactIndex(t); },
    };
    for (const int db : {1, 2, 5}) {
        CQuery query;
        Bind(query, db);
        for (const std::wstring& name : names) {
            // Every operation must throw kSqlInvalidName on every bad name.
            for (size_t i = 0; i < std::size(ops); ++i) {
                try {
                    ops[i](query, name);
                    ADD_FAILURE() << "operation " << i << " took a bad name on kind " << db;
                } catch (const CZELTProcException& e) {
                    EXPECT_EQ(e.Error(), kSqlInvalidName) << "operation " << i;
                }
            }
        }
        // The check comes before any statement, so no SQL went out on any kind.
        EXPECT_TRUE(host.Sql().empty()) << db;
    }
    // 60 characters is the longest name taken; its usage table may be 64 long.
    CQuery query;
    Bind(query, 5);
    const std::wstring longest(60, L'F');
    // 60 characters plus "Attr" makes a 64-character usage table, and it costs one probe and one
    // create.
    EXPECT_EQ(query.CreateAttrUsageTbl(longest), longest + L"Attr");
    EXPECT_EQ(host.Sql().size(), 2u);
    // The free fragment builders check their names too.
    EXPECT_THROW(zeltMSCV2::model_table("a.b", eDbMySQL), CZELTProcException);
    EXPECT_THROW(zeltMSCV2::create_index(query, "a b", "PeriodId"), CZELTProcException);
    EXPECT_THROW(zeltMSCV2::drop_index(query, "", "PeriodId"), CZELTProcException);
}

// ---- answers ---------------------------------------------------------------------------------

TEST_F(FactQueryTest, TheProbesAnswerOnlyForACountOfOne)
{
    struct Case {
        Cell count;
        bool exists;
    };
    // Only a count of exactly 1 answers true; 0, 2 or a missing value all answer false.
    const Case cases[] = {{1, true}, {0, false}, {2, false}, {Cell::Missing(), false}};
    for (const Case& c : cases) {
        CQuery query;
        Bind(query, 1);
        host.Script(kOracleProbe, ResultSet({Num("COUNT")}).Row({c.count}));
        // The index probe is scripted by a piece of its text, since the test above pins its full
        // text.
        host.ScriptMatching("USER_INDEXES", ResultSet({Num("COUNT")}).Row({c.count}));
        EXPECT_EQ(query.TableExists(L"MyFacts"), c.exists);
        EXPECT_EQ(query.IndexExists(L"MyFacts"), c.exists);
    }
    CQuery query;
    Bind(query, 5);
    host.Script(kMySqlProbe, ResultSet({Num("COUNT")}).Row({1}));
    EXPECT_TRUE(query.TableExists(L"MyFacts"));
    // An existing table gets nothing, neither table nor index.
    host.ClearRecords();
    // The probe answers 1, so neither the create nor the index statement follows it.
    query.CreateFactTbl(L"MyFacts", {L"Stage1"}, {4});
    EXPECT_EQ(host.Sql(), (Texts{kMySqlProbe}));
    host.Script(" SELECT COUNT(*) COUNT FROM information_schema.tables WHERE table_schema = SCHEMA() and "
                "TABLE_NAME = 'MyFactsAttr'",
                ResultSet({Num("COUNT")}).Row({1}));
    host.ClearRecords();
    // An existing usage table still yields its name, after the probe alone.
    EXPECT_EQ(query.CreateAttrUsageTbl(L"MyFacts"), L"MyFactsAttr");
    EXPECT_EQ(host.Sql().size(), 1u);
}

TEST_F(FactQueryTest, AnotherDatabaseKindSendsNoProbeDeletionOrDrop)
{
    CQuery query;
    // Kind 3 is none of the three known kinds.
    Bind(query, 3);
    EXPECT_FALSE(query.TableExists(L"MyFacts"));
    EXPECT_FALSE(query.IndexExists(L"MyFacts"));
    query.DeleteFacts(L"MyFacts");
    query.DeleteAttrUsage(L"MyFacts");
    query.DeleteDimUsage(L"MyFacts");
    query.DropFactIndex(L"MyFacts");
    EXPECT_TRUE(host.Sql().empty());
}

TEST_F(FactQueryTest, TheModelStateReadsItsRowOrTheEmptyValue)
{
    const char* const calc = " SELECT  mps.CalcStatus, mps.modelid\n FROM    ModelPeriodScenario mps\n"
                             " WHERE   mps.modelId=12\n AND mps.periodId=3\n AND mps.scenarioId=1\n";
    struct Status {
        Cell status;
        bool calculated;
    };
    // Only CalcStatus 4 and 1 count as calculated; 0, 2, 3 and a missing value do not.
    const Status statuses[] = {{4, true}, {1, true}, {0, false}, {2, false}, {3, false}, {Cell::Missing(), false}};
    for (const Status& s : statuses) {
        CQuery query;
        Bind(query, 5);
        host.Script(calc, ResultSet({Num("CalcStatus"), Num("modelid")}).Row({s.status, 12}));
        EXPECT_EQ(query.IsCalculated(), s.calculated);
        // The status read leaves no view open after it returns.
        EXPECT_FALSE(host.ViewOpen());
    }
    CQuery query;
    Bind(query, 5);
    // Without a scripted row, the query reads as not calculated.
    EXPECT_FALSE(query.IsCalculated());

    const char* const qty = " SELECT  moi.DefaultOutputQty\n FROM    ModelOptionsInternal moi\n WHERE   moi.modelId=12\n";
    // No row and a NULL value both give 0.
    EXPECT_EQ(query.DefaultOutputQty(), 0.0);
    host.Script(qty, ResultSet({Num("DefaultOutputQty")}).Row({Cell::Missing()}));
    EXPECT_EQ(query.DefaultOutputQty(), 0.0);
    host.Script(qty, ResultSet({Num("DefaultOutputQty")}).Row({2.5}));
    EXPECT_EQ(query.DefaultOutputQty(), 2.5);
    EXPECT_FALSE(host.ViewOpen());

    const char* const options = " SELECT  Options\n FROM    Model\n WHERE   Id=12\n";
    // An absent row and an empty Options text both give the empty element.
    EXPECT_EQ(query.GetModelPropertiesXML(), L"<ModelOptions/>");
    host.Script(options, ResultSet({Text("Options")}).Row({""}));
    EXPECT_EQ(query.GetModelPropertiesXML(), L"<ModelOptions/>");
    host.Script(options, ResultSet({Text("Options")}).Row({"<ModelOptions a=\"1\"/>"}));
    EXPECT_EQ(query.GetModelPropertiesXML(), L"<ModelOptions a=\"1\"/>");
    // Unlike the status and quantity reads, the options read leaves its view open.
    EXPECT_TRUE(host.ViewOpen());
    // An Open failure of -3 surfaces as algo_db_error rather than as a default value.
    host.FailNext(slot::Open, -3);
    EXPECT_THROW(query.GetModelPropertiesXML(), zeltMSCV2::algo_db_error);

    EXPECT_EQ(query.GetModelName(), L"");
    host.ScriptMatching("workspacenode", ResultSet({Text("Name")}).Row({"Costing"}));
    EXPECT_EQ(query.GetModelName(), L"Costing");
}

TEST_F(FactQueryTest, RunningAStatementReturnsTheCommandsCode)
{
    CQuery query;
    Bind(query, 5);
    host.FailNext(slot::Open, -7);
    // OpenRowset returns the command's Open code and leaves no row to read.
    EXPECT_EQ(query.OpenRowset(std::wstring(L"SELECT 1")), -7);
    EXPECT_EQ(query.m_oCommand.MoveNext(), E_FAIL);
    host.FailNext(slot::ExecuteSQL, -7);
    // An ExecuteSQL code of -7 returns 0 here, while 12 throws.
    EXPECT_EQ(query.OpenRowsetExecuteSQL(std::wstring(L"DELETE FROM X")), 0);
    host.FailNext(slot::ExecuteSQL, 12);
    EXPECT_THROW(query.OpenRowsetExecuteSQL(std::wstring(L"DELETE FROM X")), CZELTProcException);
    EXPECT_EQ(query.OpenDataSource(L"dsn"), 0);
}

TEST_F(FactQueryTest, TheColumnProbeDescribesTheTable)
{
    CQuery query;
    Bind(query, 5);
    // The schema version's rowset stays open after binding.
    EXPECT_EQ(query.GetColumnCount(), 2);
    query.Close();
    // Close leaves no described rowset, so the count drops to 0.
    EXPECT_EQ(query.GetColumnCount(), 0);
    host.Script(" SELECT  *\n FROM  MyFacts\n WHERE   1=0\n", ResultSet({Num("PeriodId"), Num("ScenarioId"), Num("Cost")}));
    query.SelectNoRows(L"MyFacts", 0);
    EXPECT_EQ(query.GetColumnCount(), 3);
    EXPECT_EQ(query.GetColumnName(3), L"Cost");
    EXPECT_EQ(query.m_oCommand.MoveNext(), E_FAIL);
    // CloseSession also leaves the column count at 0.
    query.CloseSession();
    EXPECT_EQ(query.GetColumnCount(), 0);
}

TEST_F(FactQueryTest, TheCollationComparisonAnswersOneOnlyForEqualTexts)
{
    struct Case {
        Cell order;
        int result;
    };
    // The server answers -1, 0 or 1 for less, equal or greater, and only 0 maps to 1.
    const Case cases[] = {{0, 1}, {1, 0}, {-1, 0}};
    for (const Case& c : cases) {
        CQuery query;
        Bind(query, 5);
        host.ScriptMatching("select case", ResultSet({Num("r")}).Row({c.order}));
        EXPECT_EQ(query.CompareNoCaseDB(L"abc", L"ABC"), c.result);
    }
    CQuery query;
    Bind(query, 5);
    // With no row, even equal texts give 0.
    host.ScriptMatching("select case", ResultSet({Num("r")}));
    EXPECT_EQ(query.CompareNoCaseDB(L"abc", L"abc"), 0);
    // A text with an embedded NUL throws.
    EXPECT_THROW(query.CompareNoCaseDB(std::wstring(L"a\0b", 3), L"a"), CZELTProcException);
}

// ---- fragments, traits, status words ---------------------------------------------------------

TEST_F(FactQueryTest, FragmentsComposeTheirPieces)
{
    CQuery query;
    host.SetDatabaseType(1);
    // Model 7 gives the M7_ prefix.
    query.Open(L"", 7, 1, 1);
    // The alias follows after one blank, and an empty or omitted alias leaves the bare table name.
    EXPECT_STREQ(zeltMSCV2::model_table(query, "Cycle", "Cy").c_str(), "M7_Cycle Cy");
    EXPECT_STREQ(zeltMSCV2::model_table(query, "Cycle", "").c_str(), "M7_Cycle");
    EXPECT_STREQ(zeltMSCV2::model_table(query, "Cycle").c_str(), "M7_Cycle");
    // With only a kind, the name gets no model prefix, and SQL Server alone gets dbo.
    EXPECT_STREQ(zeltMSCV2::model_table("Facts", eDbSQLServer).c_str(), "dbo.Facts");
    EXPECT_STREQ(zeltMSCV2::model_table("Facts", eDbOracle).c_str(), "Facts");
    EXPECT_STREQ(zeltMSCV2::model_table("Facts", eDbMySQL).c_str(), "Facts");
    // A column definition is the name, two blanks, the kind's type, two blanks, and NULL or NOT
    // NULL. A number argument is appended to the name, as in Stage3, and a type with no name on
    // the kind leaves four blanks.
    EXPECT_STREQ(zeltMSCV2::col_def(query, "PeriodId", eDtSmallInt, false).c_str(), "PeriodId  NUMBER(5)  NOT NULL");
    EXPECT_STREQ(zeltMSCV2::col_def(query, L"Cost", eDtDouble, true).c_str(), "Cost  FLOAT(53)  NULL");
    EXPECT_STREQ(zeltMSCV2::col_def(query, "Stage", 3, eDtInteger, true).c_str(), "Stage3  NUMBER(10)  NULL");
    EXPECT_STREQ(zeltMSCV2::col_def(query, "When", eDtTimeStamp, true).c_str(), "When    NULL");

    // The append rule: a fragment that would overflow the statement marks it cut.
    CALCSTL::StringStream sql;
    // 8150 characters plus "M7_" and 100 more make 8253, so the stream stops at 8195 characters
    // and is marked cut.
    sql << std::string(8150, 'x').c_str() << zeltMSCV2::model_table(query, std::string(100, 'y'));
    EXPECT_EQ(sql.length(), 8195u);
    EXPECT_TRUE(sql.IsCut());
}

TEST(FactDataTraitTest, TheRegistryHoldsTheNineTypes)
{
    using zeltMSCV2::CDataTrait;
    struct Case {
        EDataType type;
        const wchar_t* name;
        uint64_t size;
        const wchar_t* sqlServer;
        const wchar_t* oracle;
        const wchar_t* mySql;
    };
    const Case cases[] = {
        {eDtInteger, L"Integer", 8, L"Integer", L"NUMBER(10)", L"INT(10)"},
        {eDtDouble, L"Double", 8, L"Float", L"FLOAT(53)", L"FLOAT(53)"},
        {eDtWString, L"BSTR", 0, L"NVarChar(2000)", L"NVARCHAR2(2000)", L"VARCHAR(2000)"},
        {eDtBoolean, L"Boolean", 1, L"Bit", L"NUMBER(1)", L"SMALLINT(1)"},
        {eDtSmallInt, L"SmallInt", 2, L"SmallInt", L"NUMBER(5)", L"SMALLINT(5)"},
        {eDtBinary, L"Binary", 0, L"NText", L"NCLOB", L"LONGTEXT"},
        {eDtTimeStamp, L"TimeStamp", 0, L"", L"", L""},
        {eDtDate, L"Date", 0, L"", L"", L""},
        {eDtError, L"SmallInt", 2, L"", L"", L""},
    };
    for (const Case& c : cases) {
        // Get returns a reference into the registry, so two calls give the same object.
        const CDataTrait& trait = CDataTrait::Get(c.type);
        EXPECT_EQ(&trait, &CDataTrait::Get(c.type));
        EXPECT_EQ(trait.Type(), c.type);
        EXPECT_EQ(trait.Name(), c.name) << c.type;
        EXPECT_EQ(trait.Size(), c.size) << c.type;
        EXPECT_EQ(trait.DbName(eDbSQLServer), c.sqlServer) << c.type;
        EXPECT_EQ(trait.DbName(eDbOracle), c.oracle) << c.type;
        EXPECT_EQ(trait.DbName(eDbMySQL), c.mySql) << c.type;
        // Kind 3 has no type name for any type.
        EXPECT_EQ(trait.DbName(EDbType(3)), L"") << c.type;
    }
    EXPECT_EQ(CDataTrait::s_mapDataTrait.size(), 9u);
    // eDtAny is not in the registry, and Get throws out_of_range for it.
    EXPECT_THROW(CDataTrait::Get(eDtAny), std::out_of_range);
    // Changing a copy's name leaves the registry's entry unchanged.
    CDataTrait copy = CDataTrait::Get(eDtDouble);
    copy.setDbName(eDbMySQL, L"DOUBLE");
    EXPECT_EQ(copy.DbName(eDbMySQL), L"DOUBLE");
    EXPECT_EQ(CDataTrait::Get(eDtDouble).DbName(eDbMySQL), L"FLOAT(53)");
}

TEST(FactCubeDataStatusTest, TheOperatorsWorkOnTheWholeWord)
{
    using namespace zeltMSCV2;
    // The operators act on the whole word: 1 | 4 gives 5, 5 & 4 gives 4, and ~0 sets all 32 bits.
    EXPECT_EQ(ECubeDataStatus(1) | ECubeDataStatus(4), ECubeDataStatus(5));
    EXPECT_EQ(ECubeDataStatus(5) & ECubeDataStatus(4), ECubeDataStatus(4));
    EXPECT_EQ(static_cast<uint32_t>(~ECubeDataStatus(0)), 0xFFFFFFFFu);
}

} // namespace
