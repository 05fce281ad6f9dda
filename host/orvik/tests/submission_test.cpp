// The source texts the host runs: the six forms as the procedure generates them, their SQL
// and login taken whole, and everything else refused.
#include "host/orvik/submission.h"

#include <gtest/gtest.h>

#include <string>

namespace orvik::host {
namespace {

using Form = Submission::Form;

// Builds the six source texts the procedure generates, A to F, with the values under test as
// parameters, and feeds them to ParseSubmission or MaskSubmission. Parsed expects success and
// returns the Submission whose form, sql, member, table, login and maxText the tests check.
// Refused holds only when parsing fails and a reason is given, so a bare failure does not count.
// Connection builds the odbc option that A, B and C share; its DBMAX_TEXT=32766 comes back as
// maxText.
std::string Connection(const std::string& dsn, const std::string& uid, const std::string& pwd)
{
    return "(dsn=" + dsn + " uid=" + uid + " pwd=" + pwd + " DBMAX_TEXT=32766); ";
}

// The statement sits between "EXECUTE ( " and " ) by odbc;", and the password defaults to
// "secret".
std::string FormA(const std::string& sql, const std::string& pwd = "secret")
{
    return " PROC SQL;  CONNECT TO odbc" + Connection("orvik", "analyst", pwd) + " EXECUTE ( " + sql +
           " ) by odbc; DISCONNECT FROM odbc;  QUIT; ";
}

// B always has a blank uid and pwd; view becomes the Submission's member.
std::string FormB(const std::string& view, const std::string& sql)
{
    return " PROC SQL;  CONNECT TO odbc" + Connection("orvik", "", "") + "CREATE VIEW " + view +
           " as  select * from connection to odbc  ( " + sql + " );  DISCONNECT FROM odbc;  QUIT; ";
}

// C always creates testView and splices table into its SELECT.
std::string FormC(const std::string& table)
{
    return " PROC SQL; CONNECT TO odbc " + Connection("orvik", "u", "p") +
           " CREATE VIEW testView as select * from connection to odbc  (  SELECT * from " + table +
           " );  DISCONNECT FROM odbc; QUIT ; ";
}

// batch names the member that is inserted from and drop the member that is dropped; refused cases
// give them different values.
std::string FormD(const std::string& table, const std::string& pwd = "p", int batch = 7, int drop = 7)
{
    return " PROC SQL; libname sqlConn odbc  dsn=orvik uid=u pwd=" + pwd + ";  insert into sqlConn." + table +
           " (INSERTBUFF=10000) select * from work.bulkload_" + std::to_string(batch) +
           " ; libname sqlConn CLEAR ; proc sql; drop table work.bulkload_" + std::to_string(drop) + "; ";
}

// E puts user and password inside single quotes, so callers must double any quote themselves.
std::string FormE(const std::string& user, const std::string& password)
{
    return " proc SQL; libname oraConn oracle  path=orcl schema=u user='" + user + "' password='" + password +
           "';  insert into oraConn.M12_Facts (BULKLOAD=YES) select * from work.bulkload_3 ; libname oraConn "
           "CLEAR; proc sql; drop table work.bulkload_3; ";
}

std::string FormF(const std::string& sql, const std::string& pwd = "p")
{
    return " PROC SQL; libname sqlConn odbc  dsn=orvik uid=u pwd=" + pwd + "; " + sql +
           " ; libname sqlConn CLEAR ; QUIT; ";
}

Submission Parsed(const std::string& text)
{
    Submission s;
    std::string reason;
    EXPECT_TRUE(ParseSubmission(text, s, reason)) << reason << "\n" << text;
    return s;
}

bool Refused(const std::string& text)
{
    Submission s;
    std::string reason;
    const bool parsed = ParseSubmission(text, s, reason);
    // A refusal must also explain itself through reason.
    return !parsed && !reason.empty();
}

TEST(Submission, PassThroughTakesItsSqlWholeAndItsLoginByKeys)
{
    // The statement runs to the suffix: semicolons, quotes, line ends and the suffix's own
    // words inside it stay part of it.
    const std::string sql = "UPDATE t SET a = 'x ) by odbc; y'; \nDELETE FROM u WHERE b = \"q\"";
    // The password holds spaces and the words "uid=" and "DBMAX_TEXT=", yet uid stays analyst and
    // maxText stays 32766.
    const Submission s = Parsed(FormA(sql, "pa ss uid= DBMAX_TEXT=9"));
    EXPECT_EQ(s.form, Form::Execute);
    EXPECT_EQ(s.sql, sql);
    EXPECT_EQ(s.login.dsn, "orvik");
    EXPECT_EQ(s.login.uid, "analyst");
    EXPECT_EQ(s.login.pwd, "pa ss uid= DBMAX_TEXT=9");
    EXPECT_EQ(s.maxText, 32766);
}

TEST(Submission, ViewsNameTheirMemberAndQuery)
{
    // The ' ); ' inside a string literal does not end the query.
    const Submission b = Parsed(FormB("BRIXData_4711", "select a, b from t where c = ' ); '"));
    EXPECT_EQ(b.form, Form::View);
    EXPECT_EQ(b.member, "BRIXData_4711");
    EXPECT_EQ(b.sql, "select a, b from t where c = ' ); '");
    EXPECT_EQ(b.login.uid, ""); // blank: the data source's own
    EXPECT_EQ(b.login.pwd, "");

    const Submission c = Parsed(FormC("dbo.M12_CalcResults"));
    EXPECT_EQ(c.form, Form::StagingView);
    EXPECT_EQ(c.member, "testView");
    EXPECT_EQ(c.table, "dbo.M12_CalcResults");
    // C's sql is "SELECT * from " plus the table, without the text's surrounding spaces.
    EXPECT_EQ(c.sql, "SELECT * from dbo.M12_CalcResults");
}

TEST(Submission, InsertsNameTheirTableAndStagedMember)
{
    const Submission d = Parsed(FormD("M12_AccountCenter"));
    EXPECT_EQ(d.form, Form::Insert);
    EXPECT_EQ(d.table, "M12_AccountCenter");
    // The member is "bulkload_" followed by the batch number, here 7.
    EXPECT_EQ(d.member, "bulkload_7");
    EXPECT_EQ(d.login.pwd, "p");

    // The Oracle form's values are quoted with doubled quotes, so they may hold ";".
    const Submission e = Parsed(FormE("o''brien", "a;b''c"));
    EXPECT_EQ(e.form, Form::OracleInsert);
    EXPECT_EQ(e.login.dsn, "orcl");
    EXPECT_EQ(e.login.uid, "o'brien");
    EXPECT_EQ(e.login.pwd, "a;b'c");
    EXPECT_EQ(e.table, "M12_Facts");
    EXPECT_EQ(e.member, "bulkload_3");
}

TEST(Submission, ALibraryStatementTakesItsSqlWholeAndItsLoginUpToTheFirstSemicolon)
{
    // The statement holds F's own suffix "libname sqlConn CLEAR ;" inside a quote and still comes
    // back whole.
    const std::string sql = "UPDATE t SET a = 'x; libname sqlConn CLEAR ; y';\nDELETE FROM u";
    const Submission f = Parsed(FormF(sql, "hu sh"));
    EXPECT_EQ(f.form, Form::LibraryExecute);
    EXPECT_EQ(f.sql, sql);
    EXPECT_EQ(f.login.dsn, "orvik");
    EXPECT_EQ(f.login.uid, "u");
    EXPECT_EQ(f.login.pwd, "hu sh");
    // An insert statement inside stays the statement of F, not an insert of a staged member.
    EXPECT_EQ(Parsed(FormF("insert into sqlConn.T (INSERTBUFF=1) select * from work.bulkload_1")).form,
              Form::LibraryExecute);
}

TEST(Submission, EverythingElseIsRefused)
{
    // Besides the noted cases, the third text lacks "DISCONNECT FROM odbc;", the fourth adds text
    // after the form, the fifth adds text before it, and the last has no space after "pwd=p;".
    const std::string cases[] = {
        "",
        "proc sql; select * from t; quit;",
        " PROC SQL;  CONNECT TO odbc(dsn=orvik uid=u pwd=p DBMAX_TEXT=32766);  EXECUTE ( x ) by odbc; QUIT; ",
        FormA("x") + " %include 'other.job';",
        "&x" + FormA("x"),
        FormA(""),                                      // no statement
        FormB("1view", "select 1"),                     // not a member name
        FormB("view_with_a_name_longer_than_32_chars", "select 1"),
        FormC("t; DROP TABLE u"),                       // not a table name
        FormC("a.b.c.d"),
        FormD("t (a) values (1); delete from u"),
        FormD("M12_X", "p", 7, 8),                      // drops another member
        FormD("M12_X", "p;q"),                          // a ";" the unquoted form cannot carry
        FormE("u", "a'b"),                            // a quote not doubled
        FormF(""),                                      // no statement
        FormF("delete from t", "p;q"),                  // a ";" the login cannot carry
        FormF("delete from t").substr(1),               // not the form's start
        FormF("delete from t") + "QUIT; ",              // not the form's end
        " PROC SQL; libname sqlConn odbc  dsn=orvik uid=u pwd=p;delete from t ; libname sqlConn CLEAR ; QUIT; ",
    };
    for (const std::string& text : cases)
        EXPECT_TRUE(Refused(text)) << text;
}

TEST(Submission, MaskingHidesEveryPassword)
{
    // One text holds both an odbc password with a space and an Oracle password with a doubled
    // quote and a ";", and both are replaced.
    const std::string masked = MaskSubmission(FormA("select 'pwd=' from t", "Sec ret") + FormE("u", "x''y;z"));
    EXPECT_EQ(masked.find("Sec ret"), std::string::npos);
    EXPECT_EQ(masked.find("x''y"), std::string::npos);
    EXPECT_NE(masked.find("pwd=********"), std::string::npos);
    EXPECT_NE(masked.find("password='********'"), std::string::npos);
    // D's unquoted password is masked up to the semicolon that ends it.
    EXPECT_NE(MaskSubmission(FormD("t", "hush")).find("pwd=********;"), std::string::npos);
    const std::string library = MaskSubmission(FormF("select 1", "hush"));
    EXPECT_EQ(library.find("hush"), std::string::npos);
    // F keeps the semicolon after its mask and the statement that follows.
    EXPECT_NE(library.find("pwd=********; select 1 ;"), std::string::npos);
}

TEST(Submission, MemberNames)
{
    EXPECT_TRUE(ValidMemberName("BRIXData_1"));
    EXPECT_TRUE(ValidMemberName("_x"));
    // 32 characters is the longest valid name; 33 is refused.
    EXPECT_TRUE(ValidMemberName(std::string(32, 'a')));
    EXPECT_FALSE(ValidMemberName(std::string(33, 'a')));
    EXPECT_FALSE(ValidMemberName("9a"));
    EXPECT_FALSE(ValidMemberName("a-b"));
    EXPECT_FALSE(ValidMemberName(""));
    // Keys ignore letter case: names that differ only in case give the same key.
    EXPECT_EQ(MemberKey("BrixData_1"), MemberKey("BRIXDATA_1"));
}

} // namespace
} // namespace orvik::host
