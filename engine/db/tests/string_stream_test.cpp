/*
 * Tests StringStream, a narrow SQL buffer that holds at most 8195 characters and keeps a flag once
 * anything was dropped, together with the SQL helpers built around it. The path runs from pieces
 * appended with <<, through the cut flag, to WideStatement, which refuses a cut buffer with
 * kSqlRefused. Identifier checks, name and literal conversion, and the table and column builders
 * (model_table, col_def) are covered too. The table and column builders run against a fake host
 * with a scripted catalogue.
 */
#include "engine/db/string_stream.h"

#include "engine/foundation/exceptions.h"
#include "testing/catalogue.h"
#include "testing/fake_host_test.h"
#include "testing/locale_scope.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using CALCSTL::StringStream;

// 8190 + 10 characters would reach 8200, so only "01234" fits and the buffer turns cut. Every
// later append, such as "y", adds nothing.
TEST(StringStream, AppendsUpToCapacityAndRemembersACut)
{
    StringStream almostFull;
    almostFull << std::string(8190, 'x').c_str() << "0123456789";
    EXPECT_EQ(almostFull.length(), 8195u);
    EXPECT_EQ(std::string(almostFull.c_str()).substr(8190), "01234");
    EXPECT_TRUE(almostFull.IsCut());
    almostFull << "y";
    EXPECT_EQ(almostFull.length(), 8195u);

    // 8185 + 10 fills the 8195 characters exactly, and a piece that fits whole leaves the flag
    // clear.
    StringStream exact;
    exact << std::string(8185, 'x').c_str() << "0123456789";
    EXPECT_EQ(exact.length(), 8195u);
    EXPECT_EQ(std::string(exact.c_str()).substr(8185), "0123456789");
    EXPECT_FALSE(exact.IsCut());

    // A buffer that took a cut part is cut itself.
    StringStream whole;
    // The cut flag travels with the appended buffer, so a statement built from a cut part can't
    // pass as whole.
    whole << "SELECT " << almostFull;
    EXPECT_TRUE(whole.IsCut());
}

TEST(StringStream, NumbersAndEmptyPieces)
{
    // An empty piece adds nothing, and each integer type is written in decimal, down to the full
    // 64-bit maximum.
    StringStream s;
    s << "" << 0L << "," << -5L << "," << 12 << "," << static_cast<short>(-3) << ","
      << 4000000000UL << "," << 9223372036854775807L;
    EXPECT_STREQ(s.c_str(), "0,-5,12,-3,4000000000,9223372036854775807");
    s << static_cast<const char*>(nullptr);
    EXPECT_FALSE(s.IsCut());
}

TEST(StringStream, QueryFlagOperators)
{
    // The query flags combine and mask as plain bit sets. Order and Count share no bit, so their &
    // gives eQryNone.
    EXPECT_EQ(eQryDistinct | eQryNoPeriod, 0x18u);
    EXPECT_EQ(static_cast<EQryFlags>(0x18) & eQryNoPeriod, eQryNoPeriod);
    EXPECT_EQ(eQryOrder & eQryCount, eQryNone);
}

// cmplefti compares the first argument as a case-insensitive prefix of the second and gives 0 on a
// match. Past the second's end it gives the next character ('1' for "Stage12" against "Stage"). At
// a mismatch it gives the difference ('x' - 'm').
TEST(StringStream, PrefixComparison)
{
    EXPECT_EQ(cmplefti(L"stage", L"Stage12"), 0);
    EXPECT_EQ(cmplefti(L"Stage12", L"Stage"), static_cast<int>(L'1'));
    EXPECT_EQ(cmplefti(L"", L"Dim"), 0);
    // Only a leading match counts: "Dim" inside "IsSystemDim4" is not a prefix.
    EXPECT_NE(cmplefti(L"Dim", L"IsSystemDim4"), 0);
    EXPECT_EQ(cmplefti(L"Dim", L"dim"), 0);
    EXPECT_EQ(cmplefti(L"Dix", L"Dim"), static_cast<int>(L'x') - static_cast<int>(L'm'));
}

TEST(StringStream, Identifiers)
{
    // Letters, digits after the first character, '_', '#', '$' and single dots between parts are
    // taken. Emptiness, a leading digit, spaces, quotes, ';', '--', brackets, stray or doubled
    // dots and newlines are refused.
    for (const wchar_t* name : {L"MyFacts", L"dbo.MyFacts", L"_t1", L"#tmp", L"a$b", L"F_2024"})
        EXPECT_TRUE(IsSqlIdentifier(name)) << name;
    for (const wchar_t* name : {L"", L"1abc", L"a b", L"x;DROP TABLE y", L"a'b", L"a..b", L"a.",
                                L".a", L"t--", L"[t]", L"t\n"})
        EXPECT_FALSE(IsSqlIdentifier(name)) << name;
    EXPECT_FALSE(IsSqlIdentifier(nullptr));
    EXPECT_THROW(RequireIdentifier(L"x y"), CZELTProcException);
}

TEST(StringStream, StatementsAreRefusedWhenCutOrUnconvertible)
{
    StringStream cut;
    // 8200 characters overflow the 8195 limit, so the buffer is cut before conversion is tried.
    cut << std::string(8200, 'x').c_str();
    try {
        WideStatement(cut);
        FAIL() << "a cut statement was converted";
    } catch (const CZELTProcException& e) {
        EXPECT_EQ(e.Error(), kSqlRefused);
    }
    StringStream ok;
    ok << "SELECT 1";
    EXPECT_EQ(WideStatement(ok), L"SELECT 1");
    // The C locale has no form for this character: the name is refused, never cut short.
    EXPECT_THROW(NarrowName(L"Stra\u00dfe"), CZELTProcException);
}

TEST(StringStream, NamesAndLiteralsWithAZeroCharacterAreRefused)
{
    std::wstring name = L"Stage";
    name += L'\0';
    name += L"'; DROP TABLE x; --";
    // The unary + turns each captureless lambda into a function pointer, so both share one type in
    // the braced list. A zero character inside the text must raise kInvalidArgument, so nothing
    // after it is lost unseen.
    for (const auto& call : {+[](const std::wstring& t) { NarrowName(t); },
                             +[](const std::wstring& t) { SqlLiteral(t); }}) {
        try {
            call(name);
            ADD_FAILURE() << "a text with a zero character was taken";
        } catch (const CZELTProcException& e) {
            EXPECT_EQ(e.Error(), kInvalidArgument);
        }
    }
    // Quotes are doubled, and no surrounding quotes are added.
    EXPECT_EQ(SqlLiteral(std::wstring(L"it's")), L"it''s");
}

TEST(StringStream, MultibyteNamesConvertWhole)
{
    // The locale applies only inside this scope. The test is skipped where the system has no
    // C.UTF-8.
    const orvik::test::LocaleScope utf8("C.UTF-8");
    if (!utf8.Active())
        GTEST_SKIP() << "no UTF-8 locale";
    StringStream s;
    AppendWide(s, L"Stra\u00dfe_\u6570");
    // 'ß' becomes two bytes and the CJK character three. The literal is split after "\x9f" so the
    // hex escape can't swallow the 'e'.
    EXPECT_EQ(std::string(s.c_str()), "Stra\xc3\x9f" "e_\xe6\x95\xb0");
    EXPECT_EQ(WideStatement(s), L"Stra\u00dfe_\u6570");
}

class TableReferenceTest : public orvik::test::FakeHostTest {
protected:
    void SetUp() override
    {
        // The catalogue is scripted on the fake host before the model is set up as model 7, the
        // number the "M7_" table names below carry.
        orvik::test::ScriptCatalogue(host);
        orvik::test::InitializeModel(model, 7);
    }

    CModel model;
};

TEST_F(TableReferenceTest, TableForms)
{
    // Per-model items get "M<model>_" and, when asked, their alias; ModuleDefinition and
    // PeriodDefinition stay unprefixed.
    EXPECT_STREQ(model_table(model, eItemAccount, true).c_str(), "M7_AccountCenter A");
    EXPECT_STREQ(model_table(model, eItemAccount, false).c_str(), "M7_AccountCenter");
    EXPECT_STREQ(model_table(model, eItemDimMember, true).c_str(), "M7_DimMember DM");
    EXPECT_STREQ(model_table(model, eItemModuleDef, false).c_str(), "ModuleDefinition");
    EXPECT_STREQ(model_table(model, eItemModuleDef, true).c_str(), "ModuleDefinition MDF");
    EXPECT_STREQ(model_table(model, eItemPeriodDef, true).c_str(), "PeriodDefinition PDF");
    // Any width of model number is written whole. It is set back to 7 for the later expectations.
    model.m_nModel = 1234567;
    EXPECT_STREQ(model_table(model, eItemAccount, false).c_str(), "M1234567_AccountCenter");
    model.m_nModel = 7;

    EXPECT_STREQ(model_table(model, "AccountCenter", "ACT").c_str(), "M7_AccountCenter ACT");
    // A null or empty alias both leave the name bare.
    EXPECT_STREQ(model_table(model, "AccountCenter", nullptr).c_str(), "M7_AccountCenter");
    EXPECT_STREQ(model_table(model, "AccountCenter", "").c_str(), "M7_AccountCenter");

    EXPECT_STREQ(model_table(7L, L"OPERATIONCANCEL", nullptr).c_str(), "M7_OPERATIONCANCEL");
    EXPECT_STREQ(model_table(7L, L"OPERATIONCANCEL", L"").c_str(), "M7_OPERATIONCANCEL");
    EXPECT_STREQ(model_table(7L, L"OPERATIONCANCEL", L"OC").c_str(), "M7_OPERATIONCANCEL OC");

    // Only SQL Server gets the "dbo." schema. A name that fails the identifier check throws
    // instead of being written.
    EXPECT_STREQ(model_table(L"MyFacts", eDbSQLServer).c_str(), "dbo.MyFacts");
    EXPECT_STREQ(model_table(L"MyFacts", eDbOracle).c_str(), "MyFacts");
    EXPECT_STREQ(model_table(L"MyFacts", eDbMySQL).c_str(), "MyFacts");
    EXPECT_THROW(model_table(L"MyFacts; DROP TABLE x", eDbMySQL), CZELTProcException);
}

TEST_F(TableReferenceTest, LongNamesMarkTheStatementCut)
{
    const std::wstring name(130, L'F');
    // A 130-character name leaves the reference itself cut. Any statement it joins inherits the
    // flag, so WideStatement refuses it.
    const model_table table(name.c_str(), eDbMySQL);
    EXPECT_TRUE(table.IsCut());
    StringStream sql;
    sql << "DROP TABLE " << table;
    EXPECT_TRUE(sql.IsCut());
    EXPECT_THROW(WideStatement(sql), CZELTProcException);
}

TEST_F(TableReferenceTest, ColumnDefinitions)
{
    struct Case {
        EDbType db;
        const char* stage3;
        const char* attribute12;
        const char* name;   // property 1065, not nullable
    };
    const Case cases[] = {
        {eDbOracle, "Stage3  NUMBER(10)  NULL", "Attribute12  FLOAT(53)  NULL",
         "Name  NVARCHAR2(2000)  NOT NULL"},
        {eDbSQLServer, "Stage3  Integer  NULL", "Attribute12  Float  NULL",
         "Name  NVarChar(2000)  NOT NULL"},
        {eDbMySQL, "Stage3  INT(10)  NULL", "Attribute12  FLOAT(53)  NULL",
         "Name  varchar(2000)  NOT NULL"},
    };
    for (const Case& c : cases) {
        // Name and number join into "Stage3". Each database gets its own type text, separated from
        // name and nullability by two spaces.
        EXPECT_STREQ(col_def(model, c.db, "Stage", 3L, eDtInteger, true).c_str(), c.stage3);
        EXPECT_STREQ(col_def(model, c.db, "Attribute", 12L, eDtDouble, true).c_str(),
                     c.attribute12);
        EXPECT_STREQ(col_def(model, c.db, ePropName, false).c_str(), c.name);
    }
    EXPECT_STREQ(col_def(model, eDbMySQL, "Stage", eDtSmallInt, false).c_str(),
                 "Stage  SMALLINT(5)  NOT NULL");
    EXPECT_STREQ(col_def(model, eDbMySQL, "When", eDtDate, true).c_str(), "When    NULL");

    StringStream sql;
    // A column definition streams into a statement like any other piece.
    sql << "ALTER TABLE F ADD (" << col_def(model, eDbMySQL, "Stage", 3L, eDtInteger, true)
        << ")";
    EXPECT_STREQ(sql.c_str(), "ALTER TABLE F ADD (Stage3  INT(10)  NULL)");
}

} // namespace
