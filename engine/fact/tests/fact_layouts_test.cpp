// The fact-table layouts over the fake host: names, standard tables and stage counts, the
// column maps, the statements that create and complete a table per database, the refused
// tables, the stage+dimension keys and the usage tables.
#include "engine/fact/db/fact_layouts.h"

#include "engine/fact/request/algo_except.h"
#include "engine/fact/tests/writer_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zeltMSCV2;
using zeltMSCV2::acct; // not the C library's acct()
using orvik::test::Num;
using orvik::test::ResultSet;
using Lines = std::vector<std::string>;

// A writer fixture that adds a three-stage model builder, a scripted schema version and a filter
// over the row-less statements. The members below stay null until ThreeAccounts runs.
class LayoutTest : public orvik::test::WriterTest {
protected:
    // A stage in each of S1 to S3 at a Region member, a flow through them.
    void ThreeAccounts()
    {
        // Region's id 50 is what the key columns S1Dim50 to S3Dim50 carry in their names in the
        // stage+dimension tests.
        region = b().Dimension(L"Region", 50, {model::eResource, model::eActivity, model::eCostObject});
        // The ids 51 and 52 are the key values that the path row "51 52 1 10" holds at stages 1
        // and 2.
        north = b().Member(region, L"N", 51);
        south = b().Member(region, L"S", 52);
        a = b().Account(1, 10, s1, {north});
        x = b().Account(2, 10, s2, {south});
        // c gets no Region member; the stage+dimension test finds it at Region's None member, 1.
        c = b().Account(3, 10, s3);
        // Entering 10 at a and passing all of it on to x and then to c gives one path a -> x -> c
        // with a cost of 10.
        b().Entered(a, 10);
        b().Assign(a, x, 10);
        b().Assign(x, c, 10);
        // Close comes last, after every account and assignment has been built.
        b().Close();
    }

    // The product version that the schema version implies: 6.3 from 1.48 on.
    void SchemaVersion(int major, int minor)
    {
        // Only statements that contain the text with its four spaces get the one-row answer; a
        // change in spacing would leave the version unscripted.
        host.ScriptMatching("FROM    SchemaVersion", ResultSet({Num("MajorVersion"), Num("MinorVersion")})
                                                         .Row({major, minor}));
    }

    // The statements without rows (slot 6) that name the table.
    Lines Statements(const std::string& table) const
    {
        // The match is a plain substring, so Statements("ALTER") collects any statement that
        // mentions ALTER, and a table name also matches longer names that begin with it.
        Lines out;
        for (const std::string& sql : host.Sql(6))
            if (sql.find(table) != std::string::npos)
                out.push_back(sql);
        return out;
    }

    dim* region = nullptr;
    dmem *north = nullptr, *south = nullptr;
    acct *a = nullptr, *x = nullptr, *c = nullptr;
};

// The stage-only layout takes M, at least three digits and "_Contribution" in any case, and the
// results layout takes "_ContribRes". So M12 (two digits), an embedded space and a trailing 2 are
// all refused.
TEST_F(LayoutTest, StandardNamesAreMAtLeastThreeDigitsAndTheLayoutsSuffix)
{
    const struct {
        const wchar_t* name;
        bool stageOnly; // standard for db_stg_writer
        bool results;   // standard for db_rc_stg_writer
    } cases[] = {
        {L"M1234_Contribution", true, false}, {L"m1234_contribution", true, false}, {L"M123_Contribution", true, false},
        {L"M12_Contribution", false, false},  {L"M 123_Contribution", false, false}, {L"M123_ContribRes", false, true},
        {L"M123_Contribution2", false, false}, {L"X123_Contribution", false, false}, {L"M123", false, false},
    };
    // No request is set up first; these cases hold the writers' model and command fixed and vary
    // only the name passed in.
    db_stg_writer stageOnly(m(), *cmd, notify);
    db_rc_stg_writer results(m(), *cmd, notify);
    for (const auto& t : cases) {
        // The failure text copies the wide name one character at a time, which keeps ASCII names
        // readable.
        EXPECT_EQ(stageOnly.is_std_fact_table(t.name), t.stageOnly) << std::string(t.name, t.name + wcslen(t.name));
        EXPECT_EQ(results.is_std_fact_table(t.name), t.results) << std::string(t.name, t.name + wcslen(t.name));
    }
}

TEST_F(LayoutTest, NamesTitlesAndStageCounts)
{
    // With an empty table name, the writers fall back to M<model> names built from TestFact's
    // model 12. The stage+dimension writer has no such name and yields an empty one.
    Request({0, 0, 0}, false, false, L"");
    db_stg_writer stageOnly(m(), *cmd, notify);
    db_rc_stg_writer results(m(), *cmd, notify);
    db_stgdim_writer stageDim(m(), *cmd, notify);
    EXPECT_EQ(stageOnly.fact_table(), L"M12_Contribution");
    EXPECT_EQ(results.fact_table(), L"M12_ContribRes");
    EXPECT_EQ(stageDim.fact_table(), L"");
    EXPECT_EQ(stageOnly.desc(), L"Process fact table - stage only");
    EXPECT_EQ(results.desc(), L"Process RC fact table - stage only");
    EXPECT_EQ(stageDim.desc(), L"Process fact table - stage+dim");
    EXPECT_EQ(stageOnly.xml_format(), L"MSCStageAccount");
    EXPECT_EQ(results.xml_format(), L"RCStageAccount");
    EXPECT_EQ(stageDim.xml_format(), L"StageDim");
    EXPECT_EQ(stageOnly.stage_cnt(), 3);
    // The results layout counts one stage fewer than the stage-only layout over the same model.
    EXPECT_EQ(results.stage_cnt(), 2);

    // A given name is used as it stands, whatever its form.
    Request({0, 0, 0}, false, false, L"Mine");
    EXPECT_EQ(db_stg_writer(m(), *cmd, notify).fact_table(), L"Mine");
    EXPECT_EQ(db_stgdim_writer(m(), *cmd, notify).fact_table(), L"Mine");

    // With the modules as stages, the eight members of level 1 (the stage dimension's None and
    // the seven modules) less the four that are no stage: the columns of the external units,
    // resources, activities and cost objects.
    orvik::test::FreshModel modules;
    modules.m.assign_smem_level_ordinal();
    FACTCMD request = orvik::test::TestFact();
    // Start replaces cmd, so the user filters are set after it. The writer reads modules.m, not
    // m(), so the stage count comes from the fresh model.
    Start(request);
    cmd->set_user_filters({{-1, L"Resource", L"Resource", 0, {}}, {-1, L"CostObject", L"CostObject", 0, {}}});
    db_stg_writer byModule(modules.m, *cmd, notify);
    EXPECT_EQ(byModule.stage_cnt(), 4);
    EXPECT_EQ(byModule.stages().filter(1).column, 2);
    EXPECT_EQ(byModule.stages().filter(2).column, 4);
}

TEST_F(LayoutTest, ColumnsMapByNamePrefixInAnyCase)
{
    // The column positions are 1-based: PeriodId 1, SCENARIOID 2, attribute12 3, StageX 4,
    // CostCenter 5, Stage2 6 and Other 7. Cost is matched by the prefix of CostCenter (5). Revenue
    // and stages 1 and 3 have no column and map to 0, and StageX names no stage number.
    Table("Facts", {"PeriodId", "SCENARIOID", "attribute12", "StageX", "CostCenter", "Stage2", "Other"});
    TablesExist();
    db_stg_writer w(m(), *cmd, notify);
    w.create_fact_col_maps(L"Facts");
    EXPECT_EQ(w.attributes().at(12), 3);
    EXPECT_EQ(w.measures().at(ePropPeriodId), 1);
    EXPECT_EQ(w.measures().at(ePropScenarioId), 2);
    EXPECT_EQ(w.measures().at(ePropCost), 5);
    EXPECT_EQ(w.measures().at(ePropRevenue), 0);
    EXPECT_EQ(w.stage_map(), (std::map<short, long>{{1, 0}, {2, 6}, {3, 0}}));
}

// Each database type yields its own ALTER form: types 5 and 1 use parentheses and FLOAT(53), while
// type 2 uses no parentheses and Float.
TEST_F(LayoutTest, ANewTableIsCreatedAndGetsTotalDriverQuantityInOneStatement)
{
    const struct {
        int db;
        const char* alter;
    } cases[] = {
        {5, "ALTER TABLE Facts ADD (TotalDriverQuantity  FLOAT(53)  NULL)"},
        {1, "ALTER TABLE Facts ADD (TotalDriverQuantity  FLOAT(53)  NULL)"},
        {2, "ALTER TABLE Facts ADD TotalDriverQuantity  Float  NULL"},
    };
    ThreeAccounts();
    std::vector<std::string> created = orvik::test::StageTableColumns();
    // The dropped column is the one that the single ALTER then adds.
    created.pop_back(); // the new table as CREATE TABLE makes it
    for (const auto& t : cases) {
        host.SetDatabaseType(t.db);
        Mark();
        Table("Facts", created);
        Table("FactsDim", {"PeriodId", "ScenarioId", "Stage", "DimensionId"});
        Table("FactsAttr", {"PeriodId", "ScenarioId", "Stage", "AttributeId"});
        db_stg_writer(m(), *cmd, notify).write();
        const Lines statements = host.Sql(6);
        ASSERT_GE(statements.size(), 2u) << t.db;
        // The first row-less statement is the CREATE TABLE, and it already has the Stage1 key
        // column.
        EXPECT_NE(statements[0].find("CREATE TABLE "), std::string::npos) << t.db;
        EXPECT_NE(statements[0].find("Stage1  "), std::string::npos) << t.db;
        Lines alters;
        for (const std::string& s : statements)
            if (s.rfind("ALTER", 0) == 0)
                alters.push_back(s);
        EXPECT_EQ(alters, Lines{t.alter}) << t.db;
    }
}

TEST_F(LayoutTest, AnExistingTableGetsWhatItLacksInOneStatement)
{
    ThreeAccounts();
    // The attribute has no values, yet an existing table still has to gain an Attribute7 column.
    b().Attribute(7, L"W");
    const struct {
        const char* what;
        const wchar_t* table;
        std::vector<std::string> columns;
        Lines alter;
    } cases[] = {
        {"complete", L"Facts", [] {
             std::vector<std::string> all = orvik::test::StageTableColumns();
             all.push_back("Attribute7");
             return all;
         }(), {}},
        {"Cost, attribute 7 and a key",
         L"Facts",
         {"PeriodId", "ScenarioId", "Stage1", "Stage3", "OutputQuantity", "Revenue", "SoldQuantity",
          "UserTotalDriverQuantity", "UserOutputQuantity", "TotalDriverQuantity"},
         {"ALTER TABLE Facts ADD (Cost  FLOAT(53)  NULL,Attribute7  FLOAT(53)  NULL,Stage2  INT(10)  NULL)"}},
        {"a standard table's stage columns",
         L"M123_Contribution",
         {"PeriodId", "ScenarioId", "Stage2", "Cost", "OutputQuantity", "Revenue", "SoldQuantity",
          "UserTotalDriverQuantity", "UserOutputQuantity", "TotalDriverQuantity", "Attribute7"},
         {"ALTER TABLE M123_Contribution ADD (Stage1  INT(10)  NULL,Stage3  INT(10)  NULL)"}},
    };
    for (const auto& t : cases) {
        Request({0, 0, 0}, false, false, t.table);
        const std::string name(t.table, t.table + wcslen(t.table));
        Mark();
        Table(name, t.columns);
        Table(name + "Dim", {"PeriodId", "ScenarioId", "Stage", "DimensionId"});
        Table(name + "Attr", {"PeriodId", "ScenarioId", "Stage", "AttributeId"});
        TablesExist();
        db_stg_writer(m(), *cmd, notify).write();
        Lines alters;
        for (const std::string& s : host.Sql(6))
            if (s.rfind("ALTER", 0) == 0)
                alters.push_back(s);
        EXPECT_EQ(alters, t.alter) << t.what;
        // The rows are written in every case, including after the ALTER.
        EXPECT_EQ(Rows(name, {"PeriodId"}).size(), 2u) << t.what; // the path row and c's account row
    }
}

// A missing PeriodId or ScenarioId is found only after the table's columns are read, so statements
// have already been sent. A malformed or over-long name is refused before any statement. Every
// case throws, posts error 3276 with the name, deletes nothing and writes no row.
TEST_F(LayoutTest, TablesThatCannotTakeThePairsRowsAreRefusedBeforeAnyRow)
{
    ThreeAccounts();
    const struct {
        const char* what;
        const wchar_t* table;
        std::vector<std::string> columns;
        bool statements; // statements were sent before the refusal
    } cases[] = {
        {"no PeriodId", L"Facts", {"ScenarioId", "Stage1", "Cost"}, true},
        {"no ScenarioId", L"Facts", {"PeriodId", "Stage1", "Cost"}, true},
        {"not a plain name", L"Facts; DROP TABLE Model", {}, false},
        {"too long a name", L"F123456789012345678901234567890123456789012345678901234567890", {}, false},
    };
    for (const auto& t : cases) {
        Request({0, 0, 0}, false, false, t.table);
        Mark();
        // The scripted table is always Facts, so for the refused names only the name check stands
        // between the writer and a write.
        Table("Facts", t.columns);
        TablesExist();
        db_stg_writer w(m(), *cmd, notify);
        EXPECT_THROW(w.write(), algo_db_error) << t.what;
        EXPECT_EQ(Reports(), Lines{"2/3276: " + std::string(t.table, t.table + wcslen(t.table))}) << t.what;
        EXPECT_TRUE(Rows("Facts", {"Cost"}).empty()) << t.what;
        bool deleted = false;
        for (const std::string& s : host.Sql(6))
            deleted = deleted || s.find("DELETE") != std::string::npos;
        EXPECT_FALSE(deleted) << t.what;
        EXPECT_EQ(!host.Sql().empty(), t.statements) << t.what;
    }
}

TEST_F(LayoutTest, StageAndDimensionKeysHoldMemberIdsAndTheirClearedValueIsAskedFor)
{
    ThreeAccounts();
    // The stage dimension has no key column; Region has one per stage whose module shows it.
    const std::vector<std::string> columns = {"PeriodId", "ScenarioId", "S1Dim50", "S2Dim50", "S3Dim50",
                                              "Cost", "OutputQuantity", "Revenue", "SoldQuantity",
                                              "UserTotalDriverQuantity", "UserOutputQuantity", "TotalDriverQuantity"};
    const struct {
        bool null2None;
        Lines rows;
    } cases[] = {
        {false, {"51 52 1 10", "- - 1 -"}},
        {true, {"51 52 1 10", "1 1 1 -"}},
    };
    for (const auto& t : cases) {
        // The third argument picks how a cleared key is written: as NULL ("-") when false, or as
        // the None member id 1 when true.
        Request({0, 0, 0}, false, t.null2None);
        Mark();
        Table("Facts", columns);
        TablesExist();
        db_stgdim_writer w(m(), *cmd, notify);
        w.write();
        // c sits at Region's None member (1); its account row carries its own key alone.
        EXPECT_EQ(Rows("Facts", {"S1Dim50", "S2Dim50", "S3Dim50", "Cost"}), t.rows) << t.null2None;
        Lines keys;
        for (short s = 1; s <= 3; ++s)
            for (const auto& [d, f] : w.stages().filter(s).dims)
                keys.push_back(w.stg_dim_col(s, d) + "@" + std::to_string(f.column));
        // The stage dimension's key, dimension -1, has column -1 in each stage. Region's keys sit
        // at 1-based columns 3, 4 and 5, after PeriodId and ScenarioId.
        EXPECT_EQ(keys, (Lines{"S1Dim-1@-1", "S1Dim50@3", "S2Dim-1@-1", "S2Dim50@4", "S3Dim-1@-1", "S3Dim50@5"}));
        // The table already has every column it needs, so no ALTER is sent.
        EXPECT_TRUE(Statements("ALTER").empty());
    }
}

TEST_F(LayoutTest, ANewStageAndDimensionTableHasAKeyPerStageAndReportedDimension)
{
    ThreeAccounts();
    Table("Facts", {"PeriodId", "ScenarioId"});
    db_stgdim_writer(m(), *cmd, notify).write();
    // The leading space picks the statement that names Facts itself, which the writer emits as "
    // CREATE TABLE Facts (".
    const Lines statements = Statements(" Facts");
    ASSERT_FALSE(statements.empty());
    // A new stage+dimension table gets NOT NULL SMALLINT period and scenario, an INT key per stage
    // for Region, and the measures. It has no TotalDriverQuantity, unlike the column list of the
    // test above.
    EXPECT_EQ(statements[0], " CREATE TABLE Facts (\n"
                             "  PeriodId  SMALLINT(5)  NOT NULL\n"
                             ", ScenarioId  SMALLINT(5)  NOT NULL\n"
                             ", S1Dim50  INT(10)  NULL\n"
                             ", S2Dim50  INT(10)  NULL\n"
                             ", S3Dim50  INT(10)  NULL\n"
                             ", Cost  FLOAT(53)  NULL\n"
                             ", OutputQuantity  FLOAT(53)  NULL\n"
                             ", Revenue  FLOAT(53)  NULL\n"
                             ", SoldQuantity  FLOAT(53)  NULL\n"
                             ", UserTotalDriverQuantity  FLOAT(53)  NULL\n"
                             ", UserOutputQuantity  FLOAT(53)  NULL\n"
                             ")\n");
}

TEST_F(LayoutTest, UsageTablesNameEachStagesDimensionsAndAttributes)
{
    ThreeAccounts();
    attr* weight = b().Attribute(7, L"W");
    b().Value(a, weight, 1);
    b().Value(c, weight, 2);
    const struct {
        int minor;
        Lines dims;
        Lines attrs;
    } cases[] = {
        {48, {"0 50", "1 50"}, {"0 7", "2 7"}}, // product version 6.3: the stage column less 1
        {47, {"1 50", "2 50"}, {"1 7", "3 7"}},
    };
    for (const auto& t : cases) {
        SchemaVersion(1, t.minor);
        Mark();
        StageTables({"Attribute7"});
        db_stg_writer(m(), *cmd, notify).write();
        EXPECT_EQ(Rows("FactsDim", {"Stage", "DimensionId"}), t.dims) << t.minor;
        EXPECT_EQ(Rows("FactsAttr", {"Stage", "AttributeId"}), t.attrs) << t.minor;
        // Both usage rows carry TestFact's period 3 and scenario 1.
        EXPECT_EQ(Rows("FactsDim", {"PeriodId", "ScenarioId"}), (Lines{"3 1", "3 1"})) << t.minor;
        Lines deletions;
        for (const std::string& s : host.Sql(6))
            if (s.find("DELETE") != std::string::npos)
                deletions.push_back(s.substr(0, s.find('\n')));
        EXPECT_EQ(deletions, (Lines{"DELETE  FROM Facts", "DELETE  FROM FactsDim", "DELETE  FROM FactsAttr"}));
    }
}

TEST_F(LayoutTest, WithoutAttributeValuesTheAttributeUsageTableIsOnlyEnsuredAndCleared)
{
    ThreeAccounts();
    b().Attribute(7, L"W");
    StageTables({"Attribute7"});
    // An empty COUNT answer to the existence query for FactsAttr makes the writer create the table
    // before clearing it. These are the two statements that name it.
    host.ScriptMatching("'FactsAttr'", ResultSet({Num("COUNT")})); // it does not exist yet
    db_stg_writer(m(), *cmd, notify).write();
    Lines created;
    for (const std::string& s : host.Sql(6))
        if (s.find("FactsAttr") != std::string::npos)
            created.push_back(s.substr(0, s.find(" (")));
    EXPECT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0], " CREATE TABLE FactsAttr");
    // With no attribute values, no bulk batch goes into FactsAttr.
    for (const orvik::test::BulkBatch& batch : host.Batches())
        EXPECT_NE(batch.table, "FactsAttr");
}

} // namespace
