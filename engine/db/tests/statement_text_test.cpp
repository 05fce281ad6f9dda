// Every statement of the query core as the host receives it, for Oracle, SQL Server and MySQL.
#include "engine/db/attr_assoc_query.h"
#include "engine/db/explicit_query.h"
#include "engine/db/model_query.h"
#include "engine/db/tests/query_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using orvik::test::kDimensionIdsSql;
using orvik::test::CaseName;
using orvik::test::Same;
using orvik::test::StatementCase;
using orvik::test::Texts;

// Wraps a CModelQuery::Open call as a case action. The lambda captures by value, so it owns copies
// of the property and id lists.
std::function<void(CModel&)> Select(EItemType type, std::vector<EProperty> properties,
                                    std::vector<long> ids = {}, EQryFlags flags = eQryNone)
{
    return [=](CModel& model) { CModelQuery().Open(model, type, properties, ids, flags); };
}

// Turns a raw property id into the enum the query takes.
EProperty P(int id) { return static_cast<EProperty>(id); }

// Period 3 and scenario 1 come from the test model, and type 3 picks accounts in
// M12_AccountCenter.
const char kAccountWhere[] = "\nWHERE\tA.PeriodId=3 AND A.ScenarioId=1\nAND\tA.Type=3";
// Assignments live in M12_CostElement as type 5.
const char kAssignmentWhere[] = "\nWHERE\tCEA.PeriodId=3 AND CEA.ScenarioId=1\nAND\tCEA.Type=5";
const char kAssocColumns[] =
    "SELECT  \tAA.ItemId,AA.ItemType,AA.AttributeId,AA.AttributeType,AA.TextValue,"
    "AA.NumericValue,AA.MemberValue\nFROM\tM12_AttributeAssociation AA";
const char kAssocJoin[] =
    "\n\tLEFT OUTER JOIN M12_AttributePeriodic APER on APER.Id=AA.AttributeId and "
    "APER.PeriodId=AA.PeriodId and APER.ScenarioId=AA.ScenarioId";

// Expected account SELECT. The rest argument is appended after the period and type filter, for
// example " AND A.Id IN (5)" or a GROUP BY.
std::string Account(const std::string& select, const std::string& rest = "")
{
    return "SELECT  \t" + select + "\nFROM\tM12_AccountCenter A" + kAccountWhere + rest;
}

// Several rules show in these cases. Ordering stops at the first ungroupable property, and there
// is none when the first one is ungroupable. A count groups only the groupable columns it selects.
// Ids keep the given order. The dimension property first sends the dimension-id lookup. A DELETE
// with no ids and no "all" flag sends nothing. Only MySQL writes DELETE with a separate FROM line.
// Quotes in names and values are doubled.
const StatementCase kCases[] = {
    // ---- generated SELECT ---------------------------------------------------------------------------
    Same("account id and name", Select(eItemAccount, {P(1111), P(1065)}),
         {Account("A.Id,A.Name")}),
    Same("global table: no prefix, no period", Select(eItemPeriodDef, {P(1111), P(1068), P(1096), P(1078), P(1065)}, {}, eQryOrder),
         {"SELECT  \tPDF.Id,PDF.ParentId,PDF.LevelId,PDF.Refnum,PDF.Name\nFROM\tPeriodDefinition PDF"
          "\nORDER\tBY PDF.Id,PDF.ParentId,PDF.LevelId"}),
    Same("no period filter", Select(eItemAccount, {P(1111)}, {}, eQryNoPeriod),
         {"SELECT  \tA.Id\nFROM\tM12_AccountCenter A\nWHERE\tA.Type=3"}),
    Same("order stops at the first ungroupable property", Select(eItemAssignment, {P(1111), P(1065), P(1088)}, {}, eQryOrder),
         {std::string("SELECT  \tCEA.Id,CEA.Name,CEA.DestinationId\nFROM\tM12_CostElement CEA") +
          kAssignmentWhere + "\nORDER\tBY CEA.Id"}),
    Same("no order when the first property is ungroupable", Select(eItemAccount, {P(1065), P(1111)}, {}, eQryOrder),
         {Account("A.Name,A.Id")}),
    Same("sum groups the groupable columns", Select(eItemAssignment, {P(1105), P(1088), P(1008)}, {}, eQrySum),
         {std::string("SELECT  \tCEA.SourceId,CEA.DestinationId,SUM(CEA.CostFixed)\nFROM\tM12_CostElement CEA") +
          kAssignmentWhere + "\nGROUP\tBY CEA.SourceId,CEA.DestinationId"}),
    Same("count alone", Select(eItemAccount, {}, {}, eQryCount), {Account("Count(*) as Cnt")}),
    Same("count per type", Select(eItemAccount, {P(1081)}, {}, eQryCount),
         {Account("A.Type,Count(*) as Cnt", "\nGROUP\tBY A.Type")}),
    Same("count groups only groupable columns", Select(eItemAccount, {P(1001), P(1111)}, {}, eQryCount),
         {Account("A.Cost,A.Id,Count(*) as Cnt", "\nGROUP\tBY A.Id")}),
    Same("distinct without period", Select(eItemAssignment, {P(1111), P(1105), P(1088)}, {}, eQryDistinct | eQryNoPeriod),
         {"SELECT  \tDISTINCT CEA.Id,CEA.SourceId,CEA.DestinationId\nFROM\tM12_CostElement CEA\nWHERE\tCEA.Type=5"}),
    Same("one id", Select(eItemAccount, {P(1111)}, {5}), {Account("A.Id", "\nAND\tA.Id IN (5)")}),
    Same("ids in the given order", Select(eItemAccount, {P(1111)}, {9, 5, 12}),
         {Account("A.Id", "\nAND\tA.Id IN (9,5,12)")}),
    Same("module id of an account is an ordinary column", Select(eItemAccount, {P(1064)}),
         {Account("A.ModuleId")}),
    Same("dimension columns", Select(eItemAccount, {P(1167), P(1111)}),
         {kDimensionIdsSql, Account("A.Dim7,A.IsSystemDim7,A.Dim9,A.IsSystemDim9,A.Id")}),
    Same("dimension columns after others", Select(eItemAccount, {P(1111), P(1167)}),
         {kDimensionIdsSql, Account("A.Id,A.Dim7,A.IsSystemDim7,A.Dim9,A.IsSystemDim9")}),
    Same("hierarchy parent of a center", Select(eItemCenter, {P(1111), P(1068)}),
         {"SELECT  \tC.Id,H.ParentId\nFROM\tM12_AccountCenter C"
          "\n\tLEFT OUTER JOIN M12_DimViewHierarchy H on H.ItemId=C.Id"
          "\nWHERE\tC.PeriodId=3 AND C.ScenarioId=1\nAND\tC.Type=2"}),
    Same("hierarchy parent of a balance adjustment", Select(eItemBalanceAdj, {P(1068)}),
         {"SELECT  \tH.ParentId\nFROM\tM12_AccountCenter BA"
          "\n\tLEFT OUTER JOIN M12_DimViewHierarchy H on H.ItemId=BA.Id"
          "\nWHERE\tBA.PeriodId=3 AND BA.ScenarioId=1\nAND\tBA.Type=27"}),
    Same("default view of a view order", Select(eItemDimViewOrder, {P(1064), P(1089)}),
         {"SELECT  \tDV.ModuleId,DVO.DimensionId\nFROM\tM12_DimViewOrder DVO"
          "\n\tLEFT OUTER JOIN M12_DimView DV on DV.Id=DVO.DimViewId AND DV.IsDefault=1"}),
    Same("periodic values of an attribute, one join", Select(eItemAttribute, {P(1111), P(1213), P(1237)}),
         {"SELECT  \tATTR.Id,APER.Formula,APER.DefaultValue\nFROM\tM12_Attribute ATTR"
          "\n\tLEFT OUTER JOIN M12_AttributePeriodic APER on APER.Id=ATTR.Id and APER.PeriodId=3 "
          "and APER.ScenarioId=1"}),
    Same("hierarchy rows keep their join's period under no-period", Select(eItemModuleHierarchy, {P(1057), P(1081), P(1068)}, {}, eQryNoPeriod),
         {"SELECT  \tH.ItemId,ACT.Type,H.ParentId\nFROM\tM12_DimViewHierarchy H"
          "\n\tINNER JOIN M12_AccountCenter ACT on ACT.Id=H.ItemId AND ACT.PeriodId=3 AND "
          "ACT.ScenarioId=1"}),
    // ---- module and dimension forms ---------------------------------------------------------------
    Same("external units of module 0",
         [](CModel& m) { CModelQuery().Open(m, eModuleExternal, eItemExternalUnit, {P(1111), P(1065)}, {99}, eQryOrder); },
         {"SELECT  \tXU.Id,XU.Name\nFROM\tM12_AccountCenter XU"
          "\nWHERE\tXU.PeriodId=3 AND XU.ScenarioId=1\nAND\tXU.Type=13\nAND\tXU.ModuleId=0"}),
    Same("accounts of every module",
         [](CModel& m) { CModelQuery().Open(m, eModuleAll, eItemAccount, {P(1111), P(1078)}, {}, eQryNone); },
         {Account("A.Id,A.Refnum")}),
    Same("members of dimension 7",
         [](CModel& m) { CModelQuery().Open(m, 7L, eItemDimMember, {P(1111), P(1065)}, {}, eQryNone); },
         {"SELECT  \tDM.Id,DM.Name\nFROM\tM12_DimMember DM\nWHERE\tDM.DimensionId=7"}),
    Same("members stored under dimension 0",
         [](CModel& m) { CModelQuery().Open(m, 0L, eItemDimMember, {P(1111), P(1078)}, {}, eQryNone); },
         {"SELECT  \tDM.Id,DM.Refnum\nFROM\tM12_DimMember DM\nWHERE\tDM.DimensionId=0"}),
    // ---- generated DELETE ---------------------------------------------------------------------------
    {"assignments by id",
     [](CModel& m) { CModelQuery().OpenDelete2(m, eItemAssignment, {5, 9}, false); },
     {"DELETE  \tM12_CostElement\nWHERE\tM12_CostElement.Type=5\nAND\tM12_CostElement.PeriodId=3 AND "
      "M12_CostElement.ScenarioId=1\nAND\tM12_CostElement.Id IN (5,9)"},
     {"DELETE  \tM12_CostElement\nWHERE\tM12_CostElement.Type=5\nAND\tM12_CostElement.PeriodId=3 AND "
      "M12_CostElement.ScenarioId=1\nAND\tM12_CostElement.Id IN (5,9)"},
     {"DELETE  \t\nFROM\tM12_CostElement\nWHERE\tM12_CostElement.Type=5\nAND\tM12_CostElement.PeriodId=3 "
      "AND M12_CostElement.ScenarioId=1\nAND\tM12_CostElement.Id IN (5,9)"}},
    {"every cycle of the period",
     [](CModel& m) { CModelQuery().OpenDelete(m, eItemCycle, {}, true); },
     {"DELETE  \tM12_Cycle\nWHERE\tM12_Cycle.PeriodId=3 AND M12_Cycle.ScenarioId=1"},
     {"DELETE  \tM12_Cycle\nWHERE\tM12_Cycle.PeriodId=3 AND M12_Cycle.ScenarioId=1"},
     {"DELETE  \t\nFROM\tM12_Cycle\nWHERE\tM12_Cycle.PeriodId=3 AND M12_Cycle.ScenarioId=1"}},
    {"every driver", [](CModel& m) { CModelQuery().OpenDelete(m, eItemDriver, {}, true); },
     {"DELETE  \tM12_Driver"}, {"DELETE  \tM12_Driver"}, {"DELETE  \t\nFROM\tM12_Driver"}},
    {"global rows by id", [](CModel& m) { CModelQuery().OpenDelete(m, eItemPeriodDef, {3}, false); },
     {"DELETE  \tPeriodDefinition\nWHERE\tPeriodDefinition.Id IN (3)"},
     {"DELETE  \tPeriodDefinition\nWHERE\tPeriodDefinition.Id IN (3)"},
     {"DELETE  \t\nFROM\tPeriodDefinition\nWHERE\tPeriodDefinition.Id IN (3)"}},
    Same("no ids and not all: nothing runs",
         [](CModel& m) { CModelQuery().OpenDelete2(m, eItemBalanceAdj, {}, false); }, {}),
    // ---- attribute associations ----------------------------------------------------------------------
    Same("associations of every type", [](CModel& m) { CAttrAssocQuery().Open(m, eItemAttribute); },
         {std::string(kAssocColumns) + kAssocJoin +
          "\nWHERE\tAA.PeriodId=3 AND AA.ScenarioId=1\nAND\t(AA.IsSystem=0 OR AA.IsSystem IS NULL)"}),
    Same("associations of type 30",
         [](CModel& m) { CAttrAssocQuery().Open(m, static_cast<EItemType>(30)); },
         {std::string(kAssocColumns) + kAssocJoin +
          "\nWHERE\tAA.PeriodId=3 AND AA.ScenarioId=1\nAND\t(AA.IsSystem=0 OR AA.IsSystem IS NULL)"
          "\nAND\tAA.AttributeType=30"}),
    Same("associations of three attributes",
         [](CModel& m) { CAttrAssocQuery().Open(m, std::vector<long>{12, 5, 40}); },
         {std::string(kAssocColumns) +
          "\nWHERE\tAA.PeriodId=3 AND AA.ScenarioId=1\nAND\tAA.AttributeId in (12,5,40)"
          "\nAND\t(AA.IsSystem = 0 OR AA.IsSystem IS NULL)"}),
    Same("associations of no attribute: nothing runs",
         [](CModel& m) { CAttrAssocQuery().Open(m, std::vector<long>{}); }, {}),
    // ---- probes --------------------------------------------------------------------------------------
    Same("column names", [](CModel& m) {
             // A case-insensitive set receives the names; only the probe text is checked here.
             std::set<std::wstring, WStringLessNoCase> columns;
             CExplicitQuery().GetColumnNames(m, L"MyFacts", columns);
         },
         {"SELECT * FROM MyFacts WHERE 1=0"}),
    Same("highest stage", [](CModel& m) { CExplicitQuery().MaxStageDefined(m, L"MyFacts"); },
         {"select  *\nfrom  MyFacts MSC\nwhere  1=0\n"}),
    {"table exists, quotes doubled",
     [](CModel& m) { CExplicitQuery().TableExists(m, L"O'Brien"); },
     {"SELECT COUNT(*) COUNT FROM USER_TABLES WHERE upper(TABLE_NAME) = upper('O''Brien')"},
     {"SELECT COUNT(*) COUNT FROM dbo.sysobjects where id = object_id(N'[dbo].[O''Brien]') \n"
      "and OBJECTPROPERTY(id, N'IsUserTable') = 1"},
     {"SELECT COUNT(*) COUNT FROM information_schema.tables WHERE table_schema = SCHEMA() and "
      "TABLE_NAME = 'O''Brien'"}},
    Same("dimension by name", [](CModel& m) { CExplicitQuery().GetDimIdByName(m, L"Stages"); },
         {"Select  Id\nFrom  M12_Dimension DIM\nWhere  UPPER(name)='STAGES'\n"}),
    Same("dimension by a name with quotes",
         [](CModel& m) { CExplicitQuery().GetDimIdByName(m, L"x' or '1'='1"); },
         {"Select  Id\nFrom  M12_Dimension DIM\nWhere  UPPER(name)='X'' OR ''1''=''1'\n"}),
    Same("top-level members", [](CModel& m) { CExplicitQuery().GetFirstLevelNames(m, 1002); },
         {"Select  Id, Name\nFROM  M12_DimMember DM\nWHERE  DM.DimensionId=1002\n"
          "AND    DM.ParentId = 0\nORDER  BY Name\n"}),
};

class StatementTextTest : public orvik::test::StatementTest {};

TEST_P(StatementTextTest, TextPerDatabase) { ExpectTexts(); }

INSTANTIATE_TEST_SUITE_P(Statements, StatementTextTest, ::testing::ValuesIn(kCases), CaseName);

using QueryCoreTest = orvik::test::ModelQueryTest;

// SQLComplete on parts that callers fill themselves.
TEST_F(QueryCoreTest, JoiningCallerParts)
{
    // One query object serves all three databases; the joined text is the same for each.
    CModelQuery query;
    for (int db : {eDbOracle, eDbSQLServer, eDbMySQL}) {
        host.SetDatabaseType(db);
        CALCSTL::StringStream select, from, where, orderBy, groupBy, out;
        select << "M12_X";
        from << "M12_Y";
        // For a delete, the select part holds the table name after "DELETE  \t". Empty where,
        // order and group parts add nothing.
        query.SQLComplete(eQryDelete, out, select, from, where, orderBy, groupBy, eQryNone);
        EXPECT_STREQ(out.c_str(), "DELETE  \tM12_X\nFROM\tM12_Y") << db;
    }
    CALCSTL::StringStream select, from, where, orderBy, groupBy, out;
    // A fresh set of streams, so nothing from the loop carries over.
    from << "M12_T";
    where << "Z";   // a part of one character is left out
    orderBy << "O.a";
    groupBy << "G.b";
    query.SQLComplete(eQrySelect, out, select, from, where, orderBy, groupBy, eQryDistinct);
    // An empty select part leaves out SELECT, and with it DISTINCT. GROUP BY is written before
    // ORDER BY.
    EXPECT_STREQ(out.c_str(), "\nFROM\tM12_T\nGROUP\tBY G.b\nORDER\tBY O.a");
}

TEST_F(QueryCoreTest, BuildStatementRendersWithoutRunning)
{
    CModelQuery query;
    CALCSTL::StringStream out;
    // Same arguments as the "account id and name" case, so the text must match what Open sends
    // there.
    query.BuildStatement(out, model, eItemAccount, {P(1111), P(1065)}, eQryNone, {});
    EXPECT_EQ(out.c_str(), Account("A.Id,A.Name"));
    // The host recorded nothing, so the statement was built without being run.
    EXPECT_TRUE(host.Sql().empty());
}

} // namespace
