// The fact engine's statements on the private MariaDB server against the sample model 31: the
// reads return their columns and rows, the output tables are created, probed, cleared and
// indexed. Tables whose names begin with FactDb are created here and dropped again.
#include "engine/fact/db/query.h"

#include "engine/foundation/exceptions.h"
#include "testing/db_host.h"
#include "testing/db_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using orvik::testing::TextRows;
using zeltMSCV2::CQuery;

// Each test starts and ends with the three FactDb tables dropped, because CreateFactTbl and the
// usage-table calls do nothing when their table already exists, so a table left over from an
// earlier run would change what a test sees.
class FactQueryDbTest : public orvik::test::DbHostTest {
protected:
    FactQueryDbTest() { Clean(); }
    ~FactQueryDbTest() override { Clean(); }

    // DROP TABLE IF EXISTS does nothing when the table is absent, so Clean can run both before and
    // after any test.
    void Clean()
    {
        // The fact table and its two usage tables, whose names are the fact table's name with
        // "Dim" or "Attr" appended, as CreateDimUsageTbl and CreateAttrUsageTbl return them.
        for (const char* table : {"FactDbFacts", "FactDbFactsDim", "FactDbFactsAttr"})
            host.Run(std::string("DROP TABLE IF EXISTS ") + table);
    }

    // Reads through the host's own connection rather than through CQuery, so the expectations
    // check what the database holds, not what CQuery reports about it.
    TextRows Direct(const std::string& sql) { return orvik::testing::QueryRows(host.Db(), sql); }

    // The open rowset's rows, each value as text: a number with "%g", NULL, or the text.
    static TextRows Read(CQuery& query)
    {
        // Reads the rowset that the last Select call left open on the query's command; reading it
        // consumes the rows.
        ATL::CCommandBase& rows = query.m_oCommand;
        TextRows out;
        // MoveNext returns 0 while a row is available, and any other code ends the loop.
        while (rows.MoveNext() == 0) {
            std::vector<std::string> values;
            // Column numbers are 1-based and run up to GetColumnCount inclusive.
            for (unsigned long c = 1; c <= rows.GetColumnCount(); ++c) {
                // A column of type code 130 is taken as text through GetValue, before and without
                // the NULL test; every other column is read as a double.
                if (rows.GetColumnType(c) == 130) {
                    values.emplace_back(rows.GetValue(c));
                } else if (rows.IsNull(c)) {
                    values.emplace_back("NULL");
                } else {
                    char text[64];
                    // "%g" keeps six significant digits: 3101 prints "3101", 2.5 prints "2.5", and
                    // 1e300 would print "1e+300".
                    std::snprintf(text, sizeof text, "%g", rows.GetDouble(c));
                    values.emplace_back(text);
                }
            }
            out.push_back(values);
        }
        return out;
    }

    // Takes the rows by value and sorts the copy, so two row sets can be compared without regard
    // to order.
    static TextRows Sorted(TextRows rows)
    {
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Columns of a table in their order, with their type and whether they take NULL.
    TextRows Columns(const std::string& table)
    {
        // The name is matched against table_name as the server stores it, and the callers pass it
        // in lower case.
        return Direct("SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE FROM information_schema.columns "
                      "WHERE table_schema = SCHEMA() AND table_name = '" + table +
                      "' ORDER BY ORDINAL_POSITION");
    }
};

// Three dimension ids of model 31; SelectAccount lists eleven account columns and then one Dim
// column per id, so 11 + 3 = 14 columns.
const std::vector<long> kDims = {3101, 3102, 3103};

TEST_F(FactQueryDbTest, TheReadStatementsReturnTheSampleModel)
{
    CQuery query;
    // Binds model 31 to period 3 and scenario 1, the pair that every period- and scenario-filtered
    // read below is limited to.
    query.Open(L"", 31, 3, 1);
    EXPECT_EQ(query.DbType(), eDbMySQL);
    // LevelId is the column name for schema versions from 1.55 on, and this server reports 1.108.
    EXPECT_EQ(query.LevelCol(), "LevelId");

    // ordered is true only where the statement's ORDER BY fixes every row's place. SelectDMem ties
    // within a dimension and level, SelectCycle's two rows share Id 1, and SelectCEA has no ORDER
    // BY, so those three are compared after sorting.
    struct Case {
        const char* what;
        std::function<void(CQuery&)> run;
        unsigned long columns;
        TextRows rows;
        bool ordered;
    };
    const Case cases[] = {
        {"SelectDim", [](CQuery& q) { q.SelectDim(); }, 3,
         {{"3101", "STG", "Stages"}, {"3102", "REG", "Region"}, {"3103", "PRD", "Product"}}, true},
        {"SelectDMem", [](CQuery& q) { q.SelectDMem(3101); }, 6,
         {{"3102", "3201", "0", "N", "North", "1"},
          {"3102", "3202", "0", "S", "South", "1"},
          {"3102", "3203", "3201", "NE", "North East", "2"},
          {"3103", "3211", "0", "BK", "Bikes", "1"},
          {"3103", "3213", "0", "PT", "Parts", "1"},
          {"3103", "3212", "3211", "", "Road bikes", "2"}},
         false},
        {"SelectStgMem", [](CQuery& q) { q.SelectStgMem(3101); }, 6,
         {{"3101", "3301", "0", "ST", "Staff", "1"},
          {"3101", "3302", "0", "SU", "Support", "1"},
          {"3101", "3304", "0", "TL", "Tooling", "1"},
          {"3101", "3303", "3302", "AS", "Assembly", "2"}},
         true},
        {"SelectDefDim", [](CQuery& q) { q.SelectDefDim(); }, 2,
         {{"1", "3101"}, {"1", "3102"}, {"2", "3101"}, {"2", "3102"}, {"2", "3103"}, {"3", "3103"}}, true},
        {"SelectAccount of the pair", [](CQuery& q) { q.SelectAccount(kDims, false); }, 14,
         {{"13", "3401", "0", "1000", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
          {"3", "3411", "1", "600", "200", "0", "NULL", "NULL", "60", "10", "NULL", "3301", "3201", "NULL"},
          {"3", "3412", "1", "600", "0", "100", "NULL", "NULL", "NULL", "NULL", "NULL", "3301", "3202", "NULL"},
          {"3", "3413", "1", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "3301", "1", "NULL"},
          {"3", "3421", "2", "1000", "0", "0", "NULL", "NULL", "40", "NULL", "NULL", "3302", "3203", "3211"},
          {"3", "3422", "2", "500", "0", "0", "NULL", "NULL", "NULL", "NULL", "NULL", "3303", "0", "3212"},
          {"3", "3431", "3", "500", "0", "0", "900", "30", "NULL", "NULL", "NULL", "NULL", "NULL", "3213"},
          {"3", "3432", "3", "600", "0", "0", "NULL", "NULL", "NULL", "NULL", "12", "NULL", "NULL", "3211"}},
         true},
        {"SelectCEE", [](CQuery& q) { q.SelectCEE(); }, 2, {{"3411", "200"}}, true},
        {"SelectCEA", [](CQuery& q) { q.SelectCEA(); }, 5,
         {{"11", "3412", "3432", "300", "300"},
          {"5", "3401", "3411", "400", "NULL"},
          {"5", "3401", "3412", "600", "NULL"},
          {"5", "3411", "3421", "600", "0"},
          {"5", "3412", "3421", "200", "NULL"},
          {"5", "3421", "3422", "500", "NULL"},
          {"5", "3421", "3431", "500", "NULL"},
          {"5", "3422", "3421", "200", "NULL"},
          {"5", "3422", "3432", "300", "NULL"}},
         false},
        {"SelectCycle", [](CQuery& q) { q.SelectCycle(); }, 2, {{"1", "3421"}, {"1", "3422"}}, false},
        {"SelectNumAttr", [](CQuery& q) { q.SelectNumAttr({3501, 3502}); }, 2, {{"3501", "WGT"}}, true},
        {"SelectNumAttrAssoc", [](CQuery& q) { q.SelectNumAttrAssoc({3501}); }, 3,
         {{"3411", "3501", "2.5"}, {"3421", "3501", "4"}, {"3431", "3501", "NULL"}}, true},
    };
    // Each case replaces the open rowset on the same CQuery, so its column count and rows are read
    // before the next case runs. SelectDMem(3101) leaves out the stage dimension 3101, while
    // SelectStgMem(3101) returns only that dimension.
    for (const Case& c : cases) {
        c.run(query);
        EXPECT_EQ(query.GetColumnCount(), static_cast<long>(c.columns)) << c.what;
        const TextRows rows = Read(query);
        // Both sides are sorted as strings when the case is unordered, so only the set of rows is
        // compared.
        EXPECT_EQ(c.ordered ? rows : Sorted(rows), c.ordered ? c.rows : Sorted(c.rows)) << c.what;
    }

    // Every pair: R1 of period 4 as well.
    query.SelectAccount(kDims, true);
    // With all pairs, the eight rows of period 3 become nine, because account 3411 also has a row
    // in period 4.
    const TextRows all = Read(query);
    ASSERT_EQ(all.size(), 9u);
    // count_if returns a difference type, which is compared with the int 2.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const auto& r) { return r[1] == "3411"; }), 2);
}

TEST_F(FactQueryDbTest, TheModelStateOfTheSampleModel)
{
    CQuery query;
    query.Open(L"", 31, 3, 1);
    // The sample server's schema version 1.108 falls in the 1.x range that maps to product version
    // 6.3 in the unit tests.
    EXPECT_EQ(query.SchemaVersion().major, 1);
    EXPECT_EQ(query.SchemaVersion().minor, 108);
    EXPECT_EQ(query.BrixVersion().major, 6);
    EXPECT_EQ(query.BrixVersion().minor, 3);
    EXPECT_TRUE(query.IsCalculated());
    EXPECT_EQ(query.DefaultOutputQty(), 2.0);
    EXPECT_EQ(query.GetModelPropertiesXML(), L"<ModelOptions FactSample=\"1\"/>");
    EXPECT_EQ(query.GetModelName(), L"Fact sample");
    EXPECT_EQ(query.GetPeriodName(), L"March");
    EXPECT_EQ(query.GetScenarioName(), L"Actual");

    struct Pair {
        short period, scenario;
        bool calculated;
    };
    // Neither pair 4/1 nor pair 3/2 is marked calculated, and pair 9/9 has no row at all, which
    // also reads as not calculated.
    for (const Pair& p : {Pair{4, 1, false}, Pair{3, 2, false}, Pair{9, 9, false}}) {
        CQuery other;
        other.Open(L"", 31, p.period, p.scenario);
        EXPECT_EQ(other.IsCalculated(), p.calculated) << p.period << "/" << p.scenario;
    }
    // Model 12 stores no options.
    CQuery seed;
    // Model 12 has no stored options, and the read turns that into the empty element.
    seed.Open(L"", 12, 3, 1);
    EXPECT_EQ(seed.GetModelPropertiesXML(), L"<ModelOptions/>");
    EXPECT_EQ(seed.GetModelName(), L"Costing");
    CQuery none;
    // Model 77 has no rows, so the quantity reads as 0 and the name as empty.
    none.Open(L"", 77, 3, 1);
    EXPECT_EQ(none.DefaultOutputQty(), 0.0);
    EXPECT_EQ(none.GetModelName(), L"");
}

TEST_F(FactQueryDbTest, TheFactTableIsCreatedOnceWithItsColumnsAndIndex)
{
    CQuery query;
    query.Open(L"", 31, 3, 1);
    // The fixture dropped the table, so the probe must answer false before creation.
    EXPECT_FALSE(query.TableExists(L"FactDbFacts"));
    // The arguments are the table name, the key columns and the attribute ids. The table gets
    // PeriodId and ScenarioId, then the keys, then six measures, then one Attribute<id> column per
    // id.
    query.CreateFactTbl(L"FactDbFacts", {L"Stage1", L"Stage2"}, {3501});
    // The server reports the statement's SMALLINT(5) and INT(10) as smallint(5) and int(10), and
    // FLOAT(53) as double.
    const TextRows columns = {
        {"PeriodId", "smallint(5)", "NO"},
        {"ScenarioId", "smallint(5)", "NO"},
        {"Stage1", "int(10)", "YES"},
        {"Stage2", "int(10)", "YES"},
        {"Cost", "double", "YES"},
        {"OutputQuantity", "double", "YES"},
        {"Revenue", "double", "YES"},
        {"SoldQuantity", "double", "YES"},
        {"UserTotalDriverQuantity", "double", "YES"},
        {"UserOutputQuantity", "double", "YES"},
        {"Attribute3501", "double", "YES"},
    };
    EXPECT_EQ(Columns("factdbfacts"), columns);
    // An attribute value keeps its digits and its range, as a measure does.
    host.Run("INSERT INTO FactDbFacts (PeriodId, ScenarioId, Attribute3501) VALUES (3, 1, 1234.5678), (3, 2, 1e300)");
    EXPECT_EQ(Direct("SELECT Attribute3501 FROM FactDbFacts ORDER BY ScenarioId"), (TextRows{{"1234.5678"}, {"1e+300"}}));
    host.Run("DELETE FROM FactDbFacts");
    // On this kind, CreateFactTbl creates IX_<table> over PeriodId and ScenarioId right after the
    // table.
    EXPECT_EQ(Direct("SELECT INDEX_NAME, COLUMN_NAME FROM information_schema.statistics WHERE table_schema = "
                     "SCHEMA() AND table_name = 'factdbfacts' ORDER BY SEQ_IN_INDEX"),
              (TextRows{{"IX_FactDbFacts", "PeriodId"}, {"IX_FactDbFacts", "ScenarioId"}}));

    // Found in any letter case; made once: a second call changes nothing.
    for (const wchar_t* name : {L"FactDbFacts", L"factdbfacts", L"FACTDBFACTS"})
        EXPECT_TRUE(query.TableExists(name));
    // The probe finds the table, so these different keys add no column and leave the earlier
    // columns unchanged.
    query.CreateFactTbl(L"FactDbFacts", {L"Other"}, {});
    EXPECT_EQ(Columns("factdbfacts"), columns);

    // The writer's own statements and the column probe.
    query.UpdateFactTbl(L"ALTER TABLE FactDbFacts ADD TotalDriverQuantity FLOAT(53) NULL");
    // With 0 as the second argument, the bare table name is used. WHERE 1=0 returns the columns
    // with no row: 11 created plus 1 added makes 12.
    query.SelectNoRows(L"FactDbFacts", 0);
    ASSERT_EQ(query.GetColumnCount(), 12);
    EXPECT_EQ(query.GetColumnName(1), L"PeriodId");
    EXPECT_EQ(query.GetColumnName(12), L"TotalDriverQuantity");
    EXPECT_NE(query.m_oCommand.MoveNext(), 0);

    // The Oracle index does not exist here and is never dropped.
    EXPECT_FALSE(query.IndexExists(L"FactDbFacts"));
    // DropFactIndex sends nothing on this kind, and CreateFactIndex with false creates only on
    // Oracle, so the index keeps its two column rows.
    query.DropFactIndex(L"FactDbFacts");
    query.CreateFactIndex(L"FactDbFacts", false);
    EXPECT_EQ(Direct("SELECT COUNT(*) FROM information_schema.statistics WHERE table_schema = SCHEMA() AND "
                     "table_name = 'factdbfacts'"),
              (TextRows{{"2"}}));
}

TEST_F(FactQueryDbTest, UsageTablesAreCreatedOnceAndClearedPerPair)
{
    CQuery query;
    query.Open(L"", 31, 3, 1);
    query.CreateFactTbl(L"FactDbFacts", {L"Stage1"}, {});
    // The second round finds both usage tables and must still return their names without creating
    // them again.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(query.CreateDimUsageTbl(L"FactDbFacts"), L"FactDbFactsDim");
        EXPECT_EQ(query.CreateAttrUsageTbl(L"FactDbFacts"), L"FactDbFactsAttr");
    }
    EXPECT_EQ(Columns("factdbfactsattr"), (TextRows{{"PeriodId", "smallint(5)", "NO"},
                                                     {"ScenarioId", "smallint(5)", "NO"},
                                                     {"Stage", "smallint(5)", "NO"},
                                                     {"AttributeId", "int(10)", "NO"}}));
    EXPECT_EQ(Columns("factdbfactsdim").back(), (std::vector<std::string>{"DimensionId", "int(10)", "NO"}));

    // Rows of the bound pair 3/1 are mixed with rows of the pairs 4/1 and 3/2, so the deletions
    // can be checked for touching only the bound pair.
    host.Run("INSERT INTO FactDbFacts (PeriodId, ScenarioId, Stage1, Cost) VALUES (3, 1, 1, 10), (3, 1, 2, 20), "
             "(4, 1, 1, 30), (3, 2, 1, 40)");
    host.Run("INSERT INTO FactDbFactsDim VALUES (3, 1, 1, 3102), (4, 1, 1, 3102), (3, 2, 1, 3103)");
    host.Run("INSERT INTO FactDbFactsAttr VALUES (3, 1, 1, 3501), (4, 1, 1, 3501)");
    // Each delete is limited to the query's own period 3 and scenario 1; the rows of 4/1 and 3/2
    // remain.
    query.DeleteFacts(L"FactDbFacts");
    query.DeleteDimUsage(L"FactDbFacts");
    query.DeleteAttrUsage(L"FactDbFacts");
    EXPECT_EQ(Direct("SELECT PeriodId, ScenarioId, Cost FROM FactDbFacts ORDER BY Cost"),
              (TextRows{{"4", "1", "30"}, {"3", "2", "40"}}));
    EXPECT_EQ(Direct("SELECT PeriodId, ScenarioId FROM FactDbFactsDim ORDER BY PeriodId"),
              (TextRows{{"3", "2"}, {"4", "1"}}));
    EXPECT_EQ(Direct("SELECT PeriodId, ScenarioId FROM FactDbFactsAttr"), (TextRows{{"4", "1"}}));
}

TEST_F(FactQueryDbTest, TheDatabaseCollationComparesTheTexts)
{
    CQuery query;
    query.Open(L"", 31, 3, 1);
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int equal;
    };
    // The result is 1 only when the server's collation finds the texts equal, and 0 when the first
    // is either less or greater, as with "b" and "a". The rows with a quote or a backslash expect
    // each text to compare as its literal characters, so "a\b" differs from "a\\b".
    const Case cases[] = {
        {L"abc", L"ABC", 1},  {L"abc", L"abd", 0},         {L"b", L"a", 0},
        {L"Tom's", L"TOM'S", 1}, {L"a\\", L"A\\", 1},     {L"x\\' OR 1=1 -- ", L"x", 0},
        {L"a\\b", L"A\\B", 1},    {L"a\\b", L"a\\\\b", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(query.CompareNoCaseDB(c.a, c.b), c.equal)
            << std::string(c.a, c.a + std::wcslen(c.a)) << " / " << std::string(c.b, c.b + std::wcslen(c.b));
}

} // namespace
