// The statements that change tables, as the host receives them for Oracle, SQL Server and MySQL:
// contribution tables new and existing, their companions, attribute columns, the clearing of a
// dimension, statistics and the deletion of system-generated associations.
#include "engine/db/explicit_query.h"
#include "engine/db/tests/query_fixture.h"
#include "engine/foundation/exceptions.h"
#include "engine/model/stage_scheme.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using orvik::test::CaseName;
using orvik::test::FakeHost;
using orvik::test::Num;
using orvik::test::ResultSet;
using orvik::test::Same;
using orvik::test::StatementCase;
using orvik::test::Texts;

// The SQL types of the data types 2, 3 and 5 on one database.
struct Types {
    std::string small, integer, dbl;
};

// Any database value other than Oracle or SQL Server gets the MySQL spellings.
Types TypesOf(int db)
{
    switch (db) {
    case eDbOracle:
        return {"NUMBER(5)", "NUMBER(10)", "FLOAT(53)"};
    case eDbSQLServer:
        return {"SmallInt", "Integer", "Float"};
    default:
        return {"SMALLINT(5)", "INT(10)", "FLOAT(53)"};
    }
}

// A case whose texts follow from the database.
StatementCase PerDb(const char* name, std::function<void(CModel&)> run,
                    const std::function<Texts(int db)>& texts)
{
    // Calls texts once for each database while the case is built, in the order Oracle, SQL Server,
    // MySQL, which the case's fields expect.
    return {name, std::move(run), texts(eDbOracle), texts(eDbSQLServer), texts(eDbMySQL)};
}

// The existence probe that TableExists sends. The name is pasted in unchanged, so callers here
// pass names without quotes.
std::string Exists(int db, const std::string& table)
{
    switch (db) {
    case eDbOracle:
        return "SELECT COUNT(*) COUNT FROM USER_TABLES WHERE upper(TABLE_NAME) = upper('" + table + "')";
    case eDbSQLServer:
        return "SELECT COUNT(*) COUNT FROM dbo.sysobjects where id = object_id(N'[dbo].[" + table +
               "]') \nand OBJECTPROPERTY(id, N'IsUserTable') = 1";
    default:
        return "SELECT COUNT(*) COUNT FROM information_schema.tables WHERE table_schema = SCHEMA() "
               "and TABLE_NAME = '" + table + "'";
    }
}

// The probe MaxStageDefined sends for Facts. With where 1=0 it returns no rows, only the column
// list.
const char kMaxStage[] = "select  *\nfrom  Facts MSC\nwhere  1=0\n";
// The probe GetColumnNames sends for Facts.
const char kColumns[] = "SELECT * FROM Facts WHERE 1=0";

// Makes the table exist with these columns for the probes.
void ScriptTable(const std::string& table, const std::vector<std::string>& columns)
{
    FakeHost& host = FakeHost::Current();
    std::vector<orvik::test::Column> described;
    for (const std::string& c : columns)
        described.push_back(Num(c));
    // Matches the table name followed by ] or ', which ends the name in every database's existence
    // probe, and answers COUNT 1. "FactsDim'" does not match "Facts(\]|')", so scripting Facts
    // leaves the companions missing.
    host.ScriptMatching(table + "(\\]|')", ResultSet({Num("COUNT")}).Row({1}));
    // Both column probes of an existing table return the scripted names.
    host.Script("SELECT * FROM " + table + " WHERE 1=0", ResultSet(described));
    host.Script("select  *\nfrom  " + table + " MSC\nwhere  1=0\n", ResultSet(described));
}

// The flags come as plain ints. In these cases 4 yields a ModelId column and deletes filtered by
// model, while 3 does neither.
void CreateFacts(CModel& m, unsigned long stages, std::vector<long> attributes, int flags)
{
    CExplicitQuery().CreateTableContribution(m, stages, attributes, L"Facts",
                                             static_cast<EStageFlags>(flags));
}

// The CREATE TABLE of a new contribution table and its index statement.
Texts NewFacts(int db, bool modelId, const std::vector<std::string>& extra)
{
    // Builds the expected CREATE text piece by piece in the order the query writes it: optional
    // ModelId, period, scenario, measures, then the extra columns.
    const Types t = TypesOf(db);
    std::string create = std::string("CREATE TABLE ") + (db == eDbSQLServer ? "dbo." : "") + "Facts (\n";
    if (modelId)
        create += "ModelId  " + t.integer + "  NOT NULL,\n";
    create += "PeriodId  " + t.small + "  NOT NULL,\nScenarioId  " + t.small + "  NOT NULL";
    for (const char* measure : {"Cost", "Revenue", "OutputQuantity", "SoldQuantity",
                                "UserTotalDriverQuantity", "UserOutputQuantity"})
        create += std::string(",\n") + measure + "  " + t.dbl + "  NULL";
    for (const std::string& column : extra)
        create += ",\n" + column + "  " + (column[0] == 'S' ? t.integer : t.dbl) + "  NULL";
    create += "\n)";
    // A missing table gets only the existence probe before CREATE; the stage and column probes are
    // for existing tables.
    Texts texts = {Exists(db, "Facts")};
    // SQL Server adds ON [PRIMARY] and a clustered index that leads with ModelId when present.
    // Oracle indexes period and scenario only, with no ModelId. MySQL gets no index statement.
    if (db == eDbSQLServer) {
        texts.push_back(create + " ON [PRIMARY]\n");
        texts.push_back(std::string("CREATE CLUSTERED INDEX [IX_Facts] \nON [Facts](") +
                        (modelId ? "[ModelId]," : "") + "[PeriodId], [ScenarioId]) ON [PRIMARY]\n");
    } else if (db == eDbOracle) {
        texts.push_back(create);
        texts.push_back("CREATE INDEX BM_Facts ON Facts( PERIODID,SCENARIOID )");
    } else {
        texts.push_back(create);
    }
    return texts;
}

// The probes of an existing contribution table, then the statements that widen it.
Texts Widened(int db, const Texts& statements)
{
    // For an existing table the existence probe is followed by the highest-stage and column-name
    // probes, and only then by the ALTER statements.
    Texts texts = {Exists(db, "Facts"), kMaxStage, kColumns};
    texts.insert(texts.end(), statements.begin(), statements.end());
    return texts;
}

// For example, Stages(eDbMySQL, 4, 5) gives "ALTER TABLE Facts ADD (\tStage4  INT(10)
// NULL,\tStage5  INT(10)  NULL)\n". Each column is preceded by a tab.
std::string Stages(int db, int from, int to)
{
    std::string list;
    for (int n = from; n <= to; ++n)
        list += std::string(n > from ? "," : "") + "\tStage" + std::to_string(n) + "  " +
                TypesOf(db).integer + "  NULL";
    // Oracle always uses parentheses and SQL Server never does. MySQL uses them only when more
    // than one stage is added.
    const bool parentheses = db == eDbOracle || (db == eDbMySQL && to > from);
    return "ALTER TABLE Facts ADD " + (parentheses ? "(" + list + ")" : list) + "\n";
}

// For example, Attributes(eDbSQLServer, {10, 9}) gives "ALTER TABLE Facts ADD Attribute10  Float
// NULL,Attribute9  Float  NULL", with no tab and, unlike Stages, no trailing newline.
std::string Attributes(int db, const std::vector<int>& ids)
{
    std::string list;
    for (int id : ids)
        list += std::string(list.empty() ? "" : ",") + "Attribute" + std::to_string(id) + "  " +
                TypesOf(db).dbl + "  NULL";
    // Only MySQL wraps the list in parentheses, and only for two or more attributes.
    const bool parentheses = db == eDbMySQL && ids.size() > 1;
    return "ALTER TABLE Facts ADD " + (parentheses ? "(" + list + ")" : list);
}

// Expected statements for a missing companion: the probe, the CREATE, then a unique index on
// period, scenario, stage and the id column.
Texts Usage(int db, const std::string& table, const std::string& idColumn, bool attr)
{
    const Types t = TypesOf(db);
    const bool server = db == eDbSQLServer;
    const std::string columns = "PeriodId  " + t.small + "  NOT NULL,\nScenarioId  " + t.small +
                                "  NOT NULL,\n";
    std::string create = std::string("CREATE TABLE ") + (server ? "dbo." : "") + table + " (\n";
    // The two companions differ beyond their id column. Attr puts AttributeId before Stage and
    // closes with ")\n", followed by " ON [PRIMARY]\n" on SQL Server. Dim closes with "\n)",
    // followed by " ON [PRIMARY]" on SQL Server.
    if (attr)
        create += columns + "AttributeId  " + t.integer + "  NOT NULL,\nStage  " + t.small +
                  "  NOT NULL)\n" + (server ? " ON [PRIMARY]\n" : "");
    else
        create += columns + "Stage  " + t.small + "  NOT NULL,\nDimensionId  " + t.integer +
                  "  NOT NULL\n)" + (server ? " ON [PRIMARY]" : "");
    return {Exists(db, table), create,
            "CREATE UNIQUE INDEX IX_" + table + " ON " + table + "\n(PeriodId, ScenarioId, Stage, " +
                idColumn + ") \n" + (server ? " ON [PRIMARY]\n" : "")};
}

std::string Deletion(int db, const std::string& table, const std::string& model = "")
{
    // Only MySQL writes DELETE FROM. Period 3 and scenario -1 are the values the deletion cases
    // pass, and model carries the ModelId filter for eStageSrcDst.
    return (db == eDbMySQL ? "DELETE FROM " : "DELETE ") + table +
           " WHERE PeriodId=3 AND   ScenarioId=-1" + model;
}

const std::vector<StatementCase>& Cases()
{
    // Built once and kept static, because the suite holds a reference to it. The three new-table
    // cases cover three things: with attributes 17, 9, 17 the columns follow list order and the
    // repeat appears once; the SQL Server case checks the whole text, including an attribute id
    // above 32 bits; and ids above 32 bits are written in full in column names.
    static const std::vector<StatementCase> cases = {
        // ---- new contribution tables -------------------------------------------------------------
        PerDb("new table with the model id and two stages", [](CModel& m) { CreateFacts(m, 2, {}, 4); },
              [](int db) { return NewFacts(db, true, {"Stage1", "Stage2"}); }),
        PerDb("new table with attributes in list order, a repeat once, no stage",
              [](CModel& m) { CreateFacts(m, 0, {17, 9, 17}, 3); },
              [](int db) { return NewFacts(db, false, {"Attribute17", "Attribute9"}); }),
        {"new table as a whole on SQL Server", [](CModel& m) { CreateFacts(m, 1, {4294967296L}, 4); },
         NewFacts(eDbOracle, true, {"Attribute4294967296", "Stage1"}),
         {Exists(eDbSQLServer, "Facts"),
          "CREATE TABLE dbo.Facts (\nModelId  Integer  NOT NULL,\nPeriodId  SmallInt  NOT NULL,\n"
          "ScenarioId  SmallInt  NOT NULL,\nCost  Float  NULL,\nRevenue  Float  NULL,\n"
          "OutputQuantity  Float  NULL,\nSoldQuantity  Float  NULL,\n"
          "UserTotalDriverQuantity  Float  NULL,\nUserOutputQuantity  Float  NULL,\n"
          "Attribute4294967296  Float  NULL,\nStage1  Integer  NULL\n) ON [PRIMARY]\n",
          "CREATE CLUSTERED INDEX [IX_Facts] \nON [Facts]([ModelId],[PeriodId], [ScenarioId]) ON "
          "[PRIMARY]\n"},
         NewFacts(eDbMySQL, true, {"Attribute4294967296", "Stage1"})},
        // ---- existing contribution tables ------------------------------------------------------------
        PerDb("existing table gains stages 4 and 5 in one statement",
              [](CModel& m) {
                  // Here STAGE2 counts despite its case, and attribute 5 is already known. Only
                  // Stage4 and Stage5 are added, in one statement.
                  ScriptTable("Facts", {"PeriodId", "Stage1", "STAGE2", "Stage3", "Attribute5"});
                  CreateFacts(m, 5, {5}, 3);
              },
              [](int db) { return Widened(db, {Stages(db, 4, 5)}); }),
        PerDb("existing table gains one stage",
              [](CModel& m) {
                  // The highest existing stage is 3, so only Stage4 is added even though Stage1
                  // and Stage2 are absent; each stage name is not checked.
                  ScriptTable("Facts", {"PeriodId", "Stage3"});
                  CreateFacts(m, 4, {}, 4);
              },
              [](int db) { return Widened(db, {Stages(db, 4, 4)}); }),
        PerDb("existing table with more stages still gains attributes in name order",
              [](CModel& m) {
                  // Lower-case attribute17 counts as present, and three stages already cover the
                  // two asked for. Only 9 and 10 are added, as Attribute10 then Attribute9,
                  // because "1" sorts before "9" in names.
                  ScriptTable("Facts", {"PeriodId", "attribute17", "Stage1", "Stage2", "Stage3"});
                  CreateFacts(m, 2, {17, 9, 10}, 3);
              },
              [](int db) { return Widened(db, {Attributes(db, {10, 9})}); }),
        PerDb("existing table gains attributes and stages",
              [](CModel& m) {
                  // With neither attributes nor stages present, the attribute ALTER comes before
                  // the stage ALTER.
                  ScriptTable("Facts", {"PeriodId"});
                  CreateFacts(m, 2, {8}, 3);
              },
              [](int db) { return Widened(db, {Attributes(db, {8}), Stages(db, 1, 2)}); }),
        PerDb("existing table that has everything",
              [](CModel& m) {
                  // ATTRIBUTE8 matches despite its case, and Stage2 covers two stages, so only the
                  // three probes are sent.
                  ScriptTable("Facts", {"ATTRIBUTE8", "Stage2"});
                  CreateFacts(m, 2, {8, 8}, 3);
              },
              [](int db) { return Widened(db, {}); }),
        PerDb("attribute columns: a repeated id once",
              [](CModel& m) {
                  ScriptTable("Facts", {"PeriodId"});
                  // This call sends only the column-name probe, with no existence or stage probe,
                  // and adds the repeated 5 once.
                  CExplicitQuery().AddDropAttributeColumns(m, L"Facts", {5, 5});
              },
              [](int db) { return Texts{kColumns, Attributes(db, {5})}; }),
        Same("attribute columns: none requested", [](CModel& m) {
                 // Even with nothing to add, the column probe is still sent.
                 CExplicitQuery().AddDropAttributeColumns(m, L"Facts", {});
             },
             {kColumns}),
        // ---- companions -------------------------------------------------------------------------------
        PerDb("dimension usage created", [](CModel& m) { CExplicitQuery().CreateTableContributionDim(m, L"Facts"); },
              [](int db) { return Usage(db, "FactsDim", "DimensionId", false); }),
        PerDb("attribute usage created", [](CModel& m) { CExplicitQuery().CreateTableContributionAttr(m, L"Facts"); },
              [](int db) { return Usage(db, "FactsAttr", "AttributeId", true); }),
        PerDb("companions present are left alone",
              [](CModel& m) {
                  // Scripting the companions makes their existence probes return 1, so each call
                  // sends only its probe.
                  ScriptTable("FactsDim", {"Anything"});
                  ScriptTable("FactsAttr", {"Anything"});
                  CExplicitQuery query;
                  query.CreateTableContributionDim(m, L"Facts");
                  query.CreateTableContributionAttr(m, L"Facts");
              },
              [](int db) { return Texts{Exists(db, "FactsDim"), Exists(db, "FactsAttr")}; }),
        // ---- deletions per flag --------------------------------------------------------------------------
        PerDb("deletion with both companions",
              [](CModel& m) { CExplicitQuery().DeleteContribution(m, 3, -1, eStageDimUsage | eStageAttrUsage, L"Facts"); },
              [](int db) {
                  // The main table is cleared first, then the Dim companion, then the Attr
                  // companion.
                  return Texts{Deletion(db, "Facts"), Deletion(db, "FactsDim"), Deletion(db, "FactsAttr")};
              }),
        PerDb("deletion of the model's rows only",
              [](CModel& m) { CExplicitQuery().DeleteContribution(m, 3, -1, eStageSrcDst, L"Facts"); },
              [](int db) { return Texts{Deletion(db, "Facts", " AND ModelId=12")}; }),
        PerDb("deletion with the attribute companion",
              [](CModel& m) { CExplicitQuery().DeleteContribution(m, 3, -1, eStageAttrUsage, L"Facts"); },
              [](int db) { return Texts{Deletion(db, "Facts"), Deletion(db, "FactsAttr")}; }),
        // ---- model tables ---------------------------------------------------------------------------------
        Same("dimension cleared from the accounts",
             [](CModel& m) { CExplicitQuery().ClearDimension(m, 4294967301L, false); },
             {"UPDATE M12_AccountCenter\nSET    Dim4294967301 = NULL\nWHERE  Dim4294967301 IS NOT NULL\n"}),
        {"dimension cleared with its members",
         [](CModel& m) { CExplicitQuery().ClearDimension(m, 1002, true); },
         {"UPDATE M12_AccountCenter\nSET    Dim1002 = NULL\nWHERE  Dim1002 IS NOT NULL\n",
          "DELETE M12_DimMember DM\nWHERE DimensionId = 1002\n"},
         {"UPDATE M12_AccountCenter\nSET    Dim1002 = NULL\nWHERE  Dim1002 IS NOT NULL\n",
          "DELETE M12_DimMember DM\nWHERE DimensionId = 1002\n"},
         {"UPDATE M12_AccountCenter\nSET    Dim1002 = NULL\nWHERE  Dim1002 IS NOT NULL\n",
          "DELETE FROM M12_DimMember\nWHERE DimensionId = 1002\n"}},
        {"statistics of the flows",
         [](CModel& m) { CExplicitQuery().UpdateTableStatistics(m, eItemAssignment); },
         {"analyze table M12_CostElement COMPUTE statistics\n"},
         {"Update Statistics M12_CostElement WITH FULLSCAN\n"}, {}},
        {"statistics of a global table",
         [](CModel& m) { CExplicitQuery().UpdateTableStatistics(m, eItemPeriodDef); },
         {"analyze table PeriodDefinition COMPUTE statistics\n"},
         {"Update Statistics PeriodDefinition WITH FULLSCAN\n"}, {}},
        PerDb("system-generated associations of the period",
              [](CModel& m) {
                  // A period of 0 is written into the statement as is. MySQL differs only in the
                  // spaces around "=" in the IsSystem test.
                  m.m_nPeriod = 0;
                  CExplicitQuery().DeleteSystemGeneratedAttrAssoc(m);
              },
              [](int db) {
                  return Texts{std::string("DELETE \n FROM  M12_AttributeAssociation\n"
                                           " WHERE  M12_AttributeAssociation.PeriodId = 0\n"
                                           " AND  M12_AttributeAssociation.ScenarioId = 1\n"
                                           " AND M12_AttributeAssociation") +
                               (db == eDbMySQL ? ".IsSystem = 1\n" : ".IsSystem=1\n")};
              }),
    };
    return cases;
}

// The catalogue with the measure columns of the contribution table.
class SchemaStatementTest : public orvik::test::StatementTest {
protected:
    void SetUp() override
    {
        StatementTest::SetUp();
        std::vector<orvik::test::PropertyRow> properties = orvik::test::StandardProperties();
        // Adds the measure properties (type 5) and ModelId (type 3) to the standard catalogue. The
        // CREATE statements take their measure column names from these.
        properties.insert(properties.end(), {{1079, 5, "Revenue", "Revenue"},
                                             {1071, 5, "OutputQuantity", "OutputQuantity"},
                                             {1076, 5, "SoldQuantity", "SoldQuantity"},
                                             {1154, 5, "TDQUE", "UserTotalDriverQuantity"},
                                             {1084, 5, "OutputQuantityUE", "UserOutputQuantity"},
                                             {1301, 3, "ModelId", "ModelId"}});
        orvik::test::ScriptCatalogue(host, properties);
        // Empties the model's property manager before InitializeModel runs again against the
        // extended catalogue.
        model.m_oPropMngr.Clear();
        orvik::test::InitializeModel(model);
        // Drops the statements of the setup, so each case is compared only with what it sends
        // itself.
        host.ClearRecords();
    }
};

TEST_P(SchemaStatementTest, TextPerDatabase) { ExpectTexts(); }

// CaseName turns each case's name into the instance name in the test output.
INSTANTIATE_TEST_SUITE_P(Statements, SchemaStatementTest, ::testing::ValuesIn(Cases()), CaseName);

class SchemaNameTest : public SchemaStatementTest {};

TEST_F(SchemaNameTest, AContributionTableNameThatIsNoIdentifierRunsNothing)
{
    // Contains a semicolon and spaces, so it is no identifier.
    const wchar_t* bad = L"F; DROP TABLE x";
    const std::function<void(CExplicitQuery&)> operations[] = {
        [&](CExplicitQuery& q) { q.CreateTableContribution(model, 2, {5}, bad, eStageSrcDst); },
        [&](CExplicitQuery& q) { q.CreateTableContributionDim(model, bad); },
        [&](CExplicitQuery& q) { q.CreateTableContributionAttr(model, bad); },
        [&](CExplicitQuery& q) { q.DeleteContribution(model, 3, 1, eStageDimUsage, bad); },
        [&](CExplicitQuery& q) { q.AddDropAttributeColumns(model, bad, {5}); },
    };
    for (const auto& operation : operations) {
        // Each operation gets a fresh query object, so no state is carried from the previous one.
        CExplicitQuery query;
        try {
            operation(query);
            // Reached only when the operation returned without throwing.
            ADD_FAILURE() << "no exception";
        } catch (const CZELTProcException& e) {
            EXPECT_EQ(e.Error(), kSqlInvalidName);
        }
    }
    // The host received no SQL at all, not even an existence probe, so each operation checks the
    // name before building any statement.
    EXPECT_TRUE(host.Sql().empty());
}

} // namespace
