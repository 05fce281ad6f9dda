// The query object's rows, getters and runners, and the probes' answers, over scripted results.
#include "engine/db/explicit_query.h"
#include "engine/db/model_query.h"
#include "engine/db/property_queries.h"
#include "engine/db/tests/query_fixture.h"
#include "engine/foundation/exceptions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using orvik::test::Num;
using orvik::test::ResultSet;
using orvik::test::Text;
namespace slot = orvik::test::slot;

// A default that no scripted cell holds, so getting it back shows that a NULL cell produced the
// caller's default rather than a stored number.
constexpr double kNull = 1.618e300;

// A cell with no value: the query reports it through IsNull, and the getters return their default
// for it.
orvik::test::Cell Missing() { return orvik::test::Cell::Missing(); }

// Shows the result-column list.
struct InspectableQuery : CExplicitQuery {
    using CModelQuery::m_vecColumns;
};

using QueryTest = orvik::test::ModelQueryTest;

// Open both reads the rows and records the requested properties as the result columns, in the
// order they were requested.
TEST_F(QueryTest, OpenReadsRowsAndKeepsTheResultColumns)
{
    host.Queue(ResultSet({Num("Id"), Text("Name")}).Row({7, "Labor"}).Row({9, "Product"}));
    InspectableQuery query;
    // A result of 0 means the open succeeded; the empty id list and eQryNone add no filter or flag
    // to what the host returns.
    EXPECT_EQ(query.Open(model, eItemAccount, {ePropId, ePropName}, {}, eQryNone), 0);
    EXPECT_EQ(query.m_vecColumns, (std::vector<EProperty>{ePropId, ePropName}));
    // The first row can be read before the first MoveNext.
    EXPECT_EQ(query.GetItemId(model, 1, 0), 7);
    ASSERT_EQ(query.MoveNext(), 0);
    // The first MoveNext keeps the row that was already visible, so a caller that loops on
    // MoveNext still sees row 7 first.
    EXPECT_EQ(query.GetItemId(model, 1, 0), 7);
    EXPECT_EQ(query.GetWSTR(model, 2), L"Labor");
    ASSERT_EQ(query.MoveNext(), 0);
    EXPECT_EQ(query.GetNText(model, 2), L"Product");
    // Two rows were scripted, so the third MoveNext reports non-zero.
    EXPECT_NE(query.MoveNext(), 0);
    // Exhausted: defaults, and false from GetBool whatever its default.
    EXPECT_EQ(query.GetItemId(model, 1, -4), -4);
    EXPECT_TRUE(query.GetWSTR(2).empty());
    EXPECT_FALSE(query.GetBool(model, 1, true));
}

// A result with a column list but no rows.
TEST_F(QueryTest, EmptyResult)
{
    host.Queue(ResultSet({Num("Id")}));
    CModelQuery query;
    EXPECT_EQ(query.Open(model, eItemAccount, {ePropId}, {}, eQryNone), 0);
    // MoveNext fails at once, yet the column count still comes from the result's column list.
    EXPECT_NE(query.MoveNext(), 0);
    EXPECT_EQ(query.GetColumnCount(), 1u);
}

// Row one holds 13.0, NULL, -2.7 and "text"; row two holds 1.0e10, 4.0, 0.0 and an empty text.
TEST_F(QueryTest, TypedGettersAndNulls)
{
    host.Queue(ResultSet({Num("a"), Num("b"), Num("c"), Text("t")})
                   .Row({13.0, Missing(), -2.7, "text"})
                   .Row({1.0e10, 4.0, 0.0, ""}));
    CModelQuery query;
    query.OpenRowset(L"SELECT a, b, c, t FROM x");
    ASSERT_EQ(query.MoveNext(), 0);
    // Column 1 holds 13, which is cast to the enum and compares equal to eItemExternalUnit; the
    // default is used only for NULL.
    EXPECT_EQ(query.GetItemType(model, 1, eItemAccount), eItemExternalUnit);
    EXPECT_EQ(query.GetItemType(model, 2, eItemAccount), eItemAccount);
    EXPECT_TRUE(query.IsNull(2));
    EXPECT_FALSE(query.IsNull(1));
    EXPECT_FALSE(query.IsNull(4));
    // The sentinel comes back unchanged, so a NULL cell is never turned into 0.0.
    EXPECT_EQ(query.GetDouble(model, 2, kNull), kNull);
    EXPECT_EQ(query.GetItemId(model, 2, 0), 0);
    EXPECT_EQ(query.GetItemId(model, 3, 0), -2);   // toward zero
    EXPECT_EQ(query.GetSmallItemId(model, 2, 5), 5);
    // A 16-bit default beyond 16 bits comes back cut.
    EXPECT_EQ(query.GetItemType(model, 2, static_cast<EItemType>(70000)), 4464);
    EXPECT_EQ(query.GetEProperty(model, 1, ePropNone), 13);
    // The NULL cell returns the default 31, which converts to eAttrText across the two enum types.
    EXPECT_EQ(query.GetAttributeType(model, 2, static_cast<EItemType>(31)), eAttrText);
    EXPECT_TRUE(query.GetBool(model, 1, false));
    // A NULL cell gives the caller's default, here true. This differs from an exhausted result,
    // which gives false.
    EXPECT_TRUE(query.GetBool(model, 2, true));
    EXPECT_EQ(query.GetWSTR(model, 4), L"text");
    ASSERT_EQ(query.MoveNext(), 0);
    // 1.0e10 reads back whole, so the id getter keeps more than 32 bits.
    EXPECT_EQ(query.GetItemId(model, 1, 0), 10000000000L);
    // 0.0 is false even though the default is true, because the default applies only to NULL.
    EXPECT_FALSE(query.GetBool(model, 3, true));
    // An empty text leaves the destination as it was.
    std::wstring kept = L"kept";
    query.GetWSTR(4, &kept);
    EXPECT_EQ(kept, L"kept");
    wchar_t buffer[8] = L"buf";
    query.GetWSTR(4, buffer);
    EXPECT_STREQ(buffer, L"buf");
    // Columns outside the result give the default.
    EXPECT_EQ(query.GetDouble(model, 9, 2.5), 2.5);
}

// Column 1 is NULL and column 2 is the number 4.0; each requested data type maps to its own
// variant type.
TEST_F(QueryTest, Variants)
{
    host.Queue(ResultSet({Num("n"), Num("v"), Text("t")}).Row({Missing(), 4.0, "x"}));
    CModelQuery query;
    query.OpenRowset(L"SELECT n, v, t FROM x");
    CCALCVariant value;
    for (EDataType type : {eDtSmallInt, eDtInteger, eDtDouble, eDtWString}) {
        // A NULL cell still counts as a successful read, but the variant comes back as VT_NULL
        // whatever type is asked for.
        EXPECT_TRUE(query.GetVariant(1, type, value));
        EXPECT_EQ(value.Type(), VT_NULL) << type;
    }
    struct Case {
        EDataType type;
        VARTYPE variant;
    };
    // Small int, error and integer all widen to VT_LONG, and boolean becomes VT_SHORT. Asking for
    // text or binary from a numeric column gives VT_NULL.
    for (const Case c : {Case{eDtSmallInt, VT_LONG}, Case{eDtError, VT_LONG},
                         Case{eDtInteger, VT_LONG}, Case{eDtDouble, VT_DOUBLE},
                         Case{eDtBoolean, VT_SHORT}, Case{eDtWString, VT_NULL},
                         Case{eDtBinary, VT_NULL}}) {
        query.GetVariant(2, c.type, value);
        EXPECT_EQ(value.Type(), c.variant) << c.type;
        if (c.variant == VT_DOUBLE) {
            EXPECT_EQ(static_cast<double>(value), 4.0);
        } else if (c.variant == VT_LONG) {
            EXPECT_EQ(static_cast<long>(value), 4) << c.type;
        } else if (c.variant == VT_SHORT) {
            EXPECT_EQ(static_cast<short>(value), 4);
        }
    }
}

// OpenRowset leaves its view open; Execute closes it, runs its statement, and closes again.
TEST_F(QueryTest, RunnersCloseAroundTheirStatements)
{
    host.Queue(ResultSet({Num("x")}).Row({1}));
    CModelQuery query;
    query.OpenRowset(L"SELECT 1");
    EXPECT_TRUE(host.ViewOpen());
    const int closes = host.Calls(slot::CloseContext);
    EXPECT_EQ(query.Execute(L"UPDATE t SET x=1"), 0);
    // Execute closes at least twice: once for the open rowset and once after its own UPDATE.
    EXPECT_GE(host.Calls(slot::CloseContext), closes + 2);
    EXPECT_FALSE(host.ViewOpen());
    // Only statements passed through ExecuteSQL are recorded under that slot; the earlier SELECT
    // is not among them.
    EXPECT_EQ(host.Sql(slot::ExecuteSQL), (std::vector<std::string>{"UPDATE t SET x=1"}));

    host.Queue(ResultSet({Num("x")}).Row({5}));
    CALCSTL::StringStream sql;
    sql << "SELECT x FROM t";
    // OpenSelect sends the text of the stream and leaves its rows readable through the same
    // getters.
    EXPECT_EQ(query.OpenSelect(12L, sql), 0);
    ASSERT_EQ(query.MoveNext(), 0);
    EXPECT_EQ(query.GetItemId(model, 1, 0), 5);

    std::wstring ddl = L"DROP TABLE t";
    EXPECT_EQ(query.OpenDDL(model, ddl), 0);
    // OpenRowsetDelete sends the stream's text as it stands through ExecuteSQL, so the recorded
    // text is still the SELECT.
    EXPECT_EQ(query.OpenRowsetDelete(sql), 0);
    EXPECT_EQ(host.Sql(slot::ExecuteSQL).back(), "SELECT x FROM t");
    // Every context opened by the runners above has been released.
    EXPECT_EQ(host.LiveContexts(), 0u);
}

// 2000 seven-digit ids make an id list of roughly 16000 characters, which the statement cannot
// hold.
TEST_F(QueryTest, StatementsThatDoNotFitAreNeverSent)
{
    std::vector<long> ids;
    for (long id = 1000000; id < 1002000; ++id)
        ids.push_back(id);
    CModelQuery query;
    try {
        query.Open(model, eItemAccount, {ePropId}, ids, eQryNone);
        FAIL() << "a cut statement was run";
    } catch (const CZELTProcException& e) {
        // A statement that would be cut is refused with kSqlRefused before it is sent, rather than
        // being sent truncated.
        EXPECT_EQ(e.Error(), kSqlRefused);
    }
    EXPECT_THROW(query.OpenDelete2(model, eItemBalanceAdj, ids, false), CZELTProcException);
    CALCSTL::StringStream sql;
    // A 9000-character text is also refused, so the limit lies below that length.
    sql << std::string(9000, ' ').c_str();
    EXPECT_THROW(query.OpenRowsetExecuteSQL(sql), CZELTProcException);
    // None of the three refused statements reached the host.
    EXPECT_TRUE(host.Sql().empty());
}

TEST_F(QueryTest, HostFailuresPassThrough)
{
    // A positive failure code from the host's Open surfaces as a CZELTProcException.
    host.FailNext(slot::Open, 5);
    CModelQuery query;
    EXPECT_THROW(query.Open(model, eItemAccount, {ePropId}, {}, eQryNone), CZELTProcException);
    host.FailNext(slot::ExecuteSQL, 5);
    // A failure inside ExecuteSQL during a delete is raised the same way.
    EXPECT_THROW(query.OpenDelete(model, eItemCycle, {}, true), CZELTProcException);
    // A negative result is returned, not thrown, and leaves no rows.
    host.FailNext(slot::Open, -3);
    EXPECT_EQ(query.OpenRowset(L"SELECT 1"), -3);
    EXPECT_NE(query.MoveNext(), 0);
}

// Each of these property ids is both groupable and orderable. ePropName fails the first test and
// ePropDimensionMemberId fails the second.
TEST_F(QueryTest, CatalogueTestsAndDatabaseType)
{
    CModelQuery query;
    for (int id : {1111, 1057, 1088, 1105, 1068, 1081, 1096, 1089}) {
        EXPECT_TRUE(query.IsGroupable(static_cast<EProperty>(id))) << id;
        EXPECT_TRUE(query.IsOrderable(static_cast<EProperty>(id))) << id;
    }
    EXPECT_FALSE(query.IsGroupable(ePropName));
    EXPECT_FALSE(query.IsOrderable(ePropDimensionMemberId));
    host.SetDatabaseType(2);
    // GetDbType reads the type the host reports at the moment of the call.
    EXPECT_EQ(query.GetDbType(), eDbSQLServer);
}

// The dimension-id statement is scripted to return one NULL id, and that id reads as 0, which
// produces the column XU.Dim0.
TEST_F(QueryTest, DimensionColumnsOfANullIdAndOfNoDimension)
{
    host.Script(orvik::test::kDimensionIdsSql, ResultSet({Num("Id")}).Row({Missing()}));
    CModelQuery query;
    CALCSTL::StringStream out;
    query.BuildStatement(out, model, eItemExternalUnit, {ePropDimensionMemberId}, eQryNone, {});
    // "SELECT  \tXU.Dim0,XU.IsSystem" is 6 + 2 + 1 + 7 + 1 + 11 = 28 characters long.
    EXPECT_EQ(std::string(out.c_str()).substr(0, 28), "SELECT  \tXU.Dim0,XU.IsSystem");
    host.Script(orvik::test::kDimensionIdsSql, ResultSet({Num("Id")}));
    CALCSTL::StringStream none;
    query.BuildStatement(none, model, eItemAccount, {ePropDimensionMemberId, ePropId}, eQryNone,
                         {});
    // With no dimensions, the dimension-member property adds no column, so only A.Id remains: 9 +
    // 4 + 1 = 14 characters.
    EXPECT_EQ(std::string(none.c_str()).substr(0, 14), "SELECT  \tA.Id\n");
    // The dimension lookup made during BuildStatement releases its context.
    EXPECT_EQ(host.LiveContexts(), 0u);
}

// ---- probes ------------------------------------------------------------------------------------

TEST_F(QueryTest, HighestStageColumn)
{
    struct Case {
        std::vector<std::string> columns;
        unsigned long stage;
    };
    // Only columns named Stage followed by digits count, in any letter case, and the digits are
    // compared as numbers, so 10 beats 2. "Stages", "Stag" and an empty column list give 0.
    const Case cases[] = {
        {{"PeriodId", "ScenarioId", "Stage1", "Stage2", "Stage10"}, 10},
        {{"PeriodId", "STAGE3", "Stages"}, 3},
        {{"Stages", "Stag", "Cost"}, 0},
        {{}, 0},
    };
    for (const Case& c : cases) {
        ResultSet result;
        for (const std::string& name : c.columns)
            result.columns.push_back(Num(name));
        host.Queue(result);
        // A fresh CExplicitQuery is used for each case, so no state carries over between cases.
        CExplicitQuery query;
        EXPECT_EQ(query.MaxStageDefined(model, L"Facts"), c.stage);
    }
    host.FailNext(slot::Open, -1);
    // When the column probe fails to open, the answer is 0.
    EXPECT_EQ(CExplicitQuery().MaxStageDefined(model, L"Facts"), 0u);
}

TEST_F(QueryTest, ColumnNamesKeepTheirFirstSpelling)
{
    // The two Attribute12 columns differ only in case, so the set keeps one of them.
    host.Queue(ResultSet({Num("PeriodId"), Num("Attribute12"), Num("attribute12")}));
    std::set<std::wstring, WStringLessNoCase> columns = {L"PERIODID"};
    CExplicitQuery().GetColumnNames(model, L"Facts", columns);
    // Inserting a key the case-blind set already holds leaves the stored spelling in place, so
    // PERIODID and the first spelling of Attribute12 are the ones kept.
    EXPECT_EQ(columns.size(), 2u);
    EXPECT_EQ(*columns.find(L"ATTRIBUTE12"), L"Attribute12");
    EXPECT_EQ(*columns.find(L"periodid"), L"PERIODID");
}

TEST_F(QueryTest, TableExistsOnlyForACountOfOne)
{
    struct Case {
        orvik::test::Cell count;
        bool exists;
    };
    // Only a count of exactly 1 means the table exists; 0, 2 and NULL all mean it does not.
    for (const Case& c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{Missing(), false}}) {
        host.Queue(ResultSet({Num("COUNT")}).Row({c.count}));
        EXPECT_EQ(CExplicitQuery().TableExists(model, L"Facts"), c.exists);
    }
    host.Queue(ResultSet({Num("COUNT")}));
    // A result with no row at all also means the table does not exist.
    EXPECT_FALSE(CExplicitQuery().TableExists(model, L"Facts"));
    host.ClearRecords();
    host.SetDatabaseType(3);
    // On this database type the probe answers false without sending any SQL.
    EXPECT_FALSE(CExplicitQuery().TableExists(model, L"Facts"));
    EXPECT_TRUE(host.Sql().empty());
}

TEST_F(QueryTest, DimensionByNameAndTopLevelMembers)
{
    host.Queue(ResultSet({Num("Id")}).Row({1002}));
    // The answer is the Id from the first row returned.
    EXPECT_EQ(CExplicitQuery().GetDimIdByName(model, L"stages"), 1002);
    host.Queue(ResultSet({Num("Id")}));
    // When no row comes back, the answer is -1.
    EXPECT_EQ(CExplicitQuery().GetDimIdByName(model, L"Nothing"), -1);
    // Names longer than 64 characters are upper-cased whole.
    const std::wstring longName(80, L'q');
    CExplicitQuery().GetDimIdByName(model, longName.c_str());
    // The upper-cased name appears in the statement text, so all 80 characters are carried
    // through.
    EXPECT_NE(host.Sql().back().find(std::string(80, 'Q')), std::string::npos);

    host.Queue(ResultSet({Num("Id"), Text("Name")}).Row({2005, "Stage A"}).Row({2004, "Stage B"}));
    InspectableQuery query;
    query.GetFirstLevelNames(model, 1002);
    // GetFirstLevelNames opens with the Id and Name columns, in that order.
    EXPECT_EQ(query.m_vecColumns, (std::vector<EProperty>{ePropId, ePropName}));
    std::vector<std::pair<long, std::wstring>> rows;
    while (query.MoveNext() == 0)
        rows.emplace_back(query.GetItemId(model, 1, 0), query.GetWSTR(2));
    // Rows come back in the order the host returned them and are not re-sorted.
    EXPECT_EQ(rows, (std::vector<std::pair<long, std::wstring>>{{2005, L"Stage A"},
                                                                 {2004, L"Stage B"}}));
}

TEST_F(QueryTest, UnsafeTableNamesAreRefusedBeforeAnySql)
{
    std::set<std::wstring, WStringLessNoCase> columns;
    // The names tried carry a space, a semicolon, a quote, a comment marker, or nothing at all;
    // each is refused before a statement is built.
    for (const wchar_t* name : {L"t WHERE 1=1; DROP TABLE x", L"", L"a'b", L"t -- x"}) {
        EXPECT_THROW(CExplicitQuery().GetColumnNames(model, name, columns), CZELTProcException);
        EXPECT_THROW(CExplicitQuery().MaxStageDefined(model, name), CZELTProcException);
    }
    EXPECT_THROW(CExplicitQuery().MaxStageDefined(model, nullptr), CZELTProcException);
    // No statement reached the host for any of the refused names.
    EXPECT_TRUE(host.Sql().empty());
}

// ---- catalogue readers -------------------------------------------------------------------------

using ReaderTest = orvik::test::FakeHostTest;

TEST_F(ReaderTest, PropertyDefinitionRowsInOrder)
{
    // Each catalogue entry gives an id, a data type, an API name and a column name, as the checks
    // below confirm.
    orvik::test::ScriptCatalogue(host, {{1100, 3, "PeriodId", "PeriodId"},
                                        {1065, 8, "Name", "Name"},
                                        {1311, 5, "NumericValue", "Value"}},
                                 {});
    CPropertyTraitsQuery reader;
    EXPECT_EQ(reader.Open(12), 0);
    // Opening the reader sends exactly one statement, the property-definition SELECT.
    EXPECT_EQ(host.Sql(), (std::vector<std::string>{orvik::test::kPropertyDefinitionSql}));
    EXPECT_EQ(reader.m_Id, 1100);   // the first row right after the open
    std::vector<long> ids;
    // As with CModelQuery, the first MoveNext yields the row already shown, so all three ids are
    // collected.
    while (reader.MoveNext() == 0)
        ids.push_back(reader.m_Id);
    EXPECT_EQ(ids, (std::vector<long>{1100, 1065, 1311}));
    // After the loop ends, the fields still hold the last row that was read.
    EXPECT_EQ(reader.m_DataType, 5);
    EXPECT_STREQ(reader.m_ColumnName, L"Value");
    EXPECT_STREQ(reader.m_APIName, L"NumericValue");
    EXPECT_TRUE(reader.m_IsSupported);
}

TEST_F(ReaderTest, EmptyCatalogueAndNames)
{
    orvik::test::ScriptCatalogue(host, {}, {});
    CPropertyTraitsQuery empty;
    EXPECT_EQ(empty.Open(12), 0);
    EXPECT_NE(empty.MoveNext(), 0);
    // With no rows, the fields stay zero.
    EXPECT_EQ(empty.m_Id, 0);
    EXPECT_EQ(empty.m_DataType, 0);

    // A name of 255 characters fits; a longer one is cut to fit; an empty one reads as empty
    // (never as the name of the row before).
    const std::string fits(255, 'c');
    // The column names are 255 characters, 300 characters and empty.
    orvik::test::ScriptCatalogue(
        host, {{1, 3, "a", fits}, {2, 3, "b", std::string(300, 'd')}, {3, 3, "", ""}}, {});
    CPropertyTraitsQuery reader;
    reader.Open(12);
    ASSERT_EQ(reader.MoveNext(), 0);
    EXPECT_EQ(std::wstring(reader.m_ColumnName), std::wstring(255, L'c'));
    ASSERT_EQ(reader.MoveNext(), 0);
    // The 300-character name is cut to 255 characters.
    EXPECT_EQ(std::wstring(reader.m_ColumnName), std::wstring(255, L'd'));
    ASSERT_EQ(reader.MoveNext(), 0);
    // The empty name replaces the previous row's name instead of leaving it in place.
    EXPECT_STREQ(reader.m_ColumnName, L"");
    EXPECT_STREQ(reader.m_APIName, L"");
}

TEST_F(ReaderTest, RelationRows)
{
    // The relation entries are pairs of item type and property id.
    orvik::test::ScriptCatalogue(host, {}, {{3, 1111}, {5, 1105}});
    CItemPropertyQuery reader;
    EXPECT_EQ(reader.OpenAll(12), 0);
    EXPECT_EQ(host.Sql(), (std::vector<std::string>{orvik::test::kItemPropertySql}));
    std::vector<std::pair<short, short>> rows;
    while (reader.MoveNext() == 0)
        rows.emplace_back(reader.m_ItemTypeId, reader.m_PropertyId);
    EXPECT_EQ(rows, (std::vector<std::pair<short, short>>{{3, 1111}, {5, 1105}}));
    reader.CloseAll();
    // CloseAll leaves no view open on the host.
    EXPECT_FALSE(host.ViewOpen());
}

} // namespace
