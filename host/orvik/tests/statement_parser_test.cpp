// Every statement and option form of procedure ZELT gives the record its grammar fixes, parsed
// by the host from job text over the real grammar data; syntax errors are reported with line
// and column and the rest of the step is still parsed.
#include "host/orvik/tests/capture_procedure.h"

#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

namespace orvik::host::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class Statements : public CaptureHostTest {
protected:
    // The records of one step whose procedure statement is "zelt;".
    std::vector<CapturedStatement> Parse(const std::string& statements)
    {
        // Clearing first keeps records from earlier Parse calls in the same test out of this
        // result.
        Capture().statements.clear();
        Run("proc zelt;\n" + statements + "\nquit;\n");
        std::vector<CapturedStatement> records = Capture().statements;
        // The first record is the procedure statement "proc zelt;" itself, which is code 0 in
        // TheProcedureStatementRecord; erasing it leaves only the records of the text passed in,
        // and the guard keeps erase off an empty vector.
        if (!records.empty())
            records.erase(records.begin());
        return records;
    }
};

// One statement, written without its semicolon, and the record it must give; slots map a slot
// number to a text such as "number:3", and switches must match in the listed order.
struct RecordCase {
    const char* statement;
    int code;
    std::map<int, std::string> slots;
    std::vector<int> switches;
};

TEST_F(Statements, EveryFormGivesItsRecord)
{
    // Spelling variants give the same record, e.g. "load" and "LO" are both code 1 and "calc" and
    // "CALCULATE" are both code 5. Doubled quotes collapse in text slots (sce="S""x" gives S"x)
    // but stay as written in items ('b''c'). A leading "+" is dropped (+2 gives number:2). Ranges
    // expand: "1 to 7 by 3" gives 1,4,7, and "9 to 5 by -2" counts down to 9,7,5. The output
    // "work.res(keep=a b)" comes back as "work.res(keep = a b)".
    const RecordCase cases[] = {
        {"load mod='M' perid=3 sce=\"S\"\"x\" dbtype=mysql", 1,
         {{9, "text:M"}, {10, "number:3"}, {11, "text:S\"x"}}, {26}},
        {"LO Modid=-5 per='all' scenarioid=+2 database=mssql", 1,
         {{9, "number:-5"}, {10, "text:all"}, {11, "number:2"}}, {24}},
        {"load modelnum=(1 to 7 by 3, 10 12 TO 13) model='a;b'", 1,
         {{9, "text:a;b"}, {16, "numbers:1,4,7,10,12,13"}}, {}},
        {"load modelnum=(9 to 5 by -2)", 1, {{16, "numbers:9,7,5"}}, {}},
        {"li", 3, {}, {}},
        {"calc msgl=-1 dsl=10 opid='op' drvrules=off", 5,
         {{13, "number:-1"}, {21, "number:10"}, {5, "text:op"}}, {28}},
        {"CALCULATE driverrules=on", 5, {}, {27}},
        {"calc DrvRules=Enable", 5, {}, {27}},
        {"calculate msglimit=5 driverseqlimit=0 drvrules=disable", 5,
         {{13, "number:5"}, {21, "number:0"}}, {28}},
        {"q 'select * from t where a=''x''' / out=work.res(keep=a b)", 7,
         {{12, "text:select * from t where a='x'"}, {14, "text:work.res(keep = a b)"}}, {}},
        {"query \"select 1\"", 7, {{12, "text:select 1"}}, {}},
        {"modelval ovrdrvsrcact uasgnact zerocostaccount emptyattr negdrvqtyasgn msgl=5 opid='x'", 8,
         {{13, "number:5"}, {5, "text:x"}}, {1, 2, 3, 4, 5}},
        {"modelvalidate overdrivensourceaccount emptyattribute", 8, {}, {1, 4}},
        {"numericattribute 'A1' id=4 remove=yes", 9, {{22, "text:A1"}, {30, "number:4"}}, {31}},
        {"attr 'A2'", 9, {{22, "text:A2"}}, {}},
        {"stage 'S1' ref='R' type=module costflow=out remove=no id=-1", 10,
         {{23, "text:S1"}, {31, "text:R"}, {30, "number:-1"}}, {13, 15, 33}},
        {"stage 'S2' reference='R2' type=stage costflow=in", 10, {{23, "text:S2"}, {31, "text:R2"}}, {12, 14}},
        {"dim 'D' level=2 memids=(1 2 3) members=('a' 'b''c')", 11,
         {{24, "text:D"}, {35, "number:2"}, {28, "numbers:1,2,3"}, {29, "items:'a'|'b''c'"}}, {}},
        {"dimension 'D2' dimlevel=1 dimmemrefs=(\"x\")", 11,
         {{24, "text:D2"}, {35, "number:1"}, {29, "items:\"x\""}}, {}},
        {"factgen clear", 12, {}, {6}},
        {"factgen rci countrows stages=('s1', 's2') atribs=('a') filters=('7') id=1 name='N' "
         "sdef=modules supzc=no format='6.3' msgl=-1 opid='o' flttype=account ccid=9 "
         "factaction=ignore factextname='E'",
         12,
         {{25, "items:'s1'|'s2'"}, {26, "items:'a'"}, {27, "items:'7'"}, {30, "number:1"},
          {36, "text:N"}, {39, "text:6.3"}, {13, "number:-1"}, {5, "text:o"}, {41, "number:9"},
          {42, "text:E"}},
         {10, 11, 17, 19, 20, 30}},
        {"factgen msc attributes=('x') stagedef=stages suppresszerocosts=yes filtertype=module "
         "cubeconfigid=2 factaction=countrows factexternalname='F'",
         12, {{26, "items:'x'"}, {41, "number:2"}, {42, "text:F"}}, {7, 16, 18, 21, 29}},
        {"factgen ssc", 12, {}, {8}},
        {"factgen rc", 12, {}, {9}},
        {"applyattrs msgl=2 opid='z'", 13, {{13, "number:2"}, {5, "text:z"}}, {}},
        {"APPLYATTRIBUTES", 13, {}, {}},
    };
    for (const RecordCase& c : cases) {
        log.clear();
        // The cases omit the semicolon that ends each statement, so it is added here.
        const std::vector<CapturedStatement> records = Parse(std::string(c.statement) + ";");
        ASSERT_EQ(records.size(), 1u) << c.statement;
        const CapturedStatement& r = records.front();
        EXPECT_EQ(r.code, c.code) << c.statement;
        EXPECT_EQ(r.slots, c.slots) << c.statement;
        EXPECT_EQ(r.switches, c.switches) << c.statement;
        // Status 0 means no syntax error; on failure the log is printed so that the error message
        // shows.
        EXPECT_EQ(r.status, 0) << c.statement << "\n" << LogText();
    }
}

// The options' doubled quote in pw='p''q' gives p'q, and the quoted jargs text keeps its spaces
// and parentheses. Five options fill slots; diag=query is the only other option, so it gives
// switch 23.
TEST_F(Statements, TheProcedureStatementRecord)
{
    Run("proc ZELT con='DSN=x;UID=y' diag=query uid='u' pw='p''q' dsn=\"d\" jargs='-Xmx1g (a)';\nquit;\n");
    ASSERT_EQ(Capture().statements.size(), 1u);
    const CapturedStatement& r = Capture().statements.front();
    EXPECT_EQ(r.code, 0);
    const std::map<int, std::string> slots = {{15, "text:DSN=x;UID=y"}, {18, "text:u"},
                                              {20, "text:p'q"}, {19, "text:d"},
                                              {17, "text:-Xmx1g (a)"}};
    EXPECT_EQ(r.slots, slots);
    EXPECT_THAT(r.switches, ElementsAre(23));
}

// The column counts the two spaces that Parse is given before the statement. In "  calc
// enable=driverrules;", "enable" begins at 2 + 5 + 1 = column 8.
struct ErrorCase {
    const char* statement;
    int message;
    int column;       // in "  <statement>", line 2 of the job
    const char* part; // a text the message holds
};

TEST_F(Statements, SyntaxErrorsNameTheirLineAndColumn)
{
    // Each column points at the offending token. In "  load;" the ";" is at column 7, and for the
    // ranges the first number after "modelnum=(" is at column 18. The filters item is 31 digits
    // plus 2 quotes, 33 bytes, so it is over that option's 32-byte limit.
    const ErrorCase cases[] = {
        {"calc enable=driverrules;", 1, 8, "found \"enable\""},
        {"calc drvrules=maybe;", 1, 17, "expecting one of: ENABLE, DISABLE"},
        {"modelval zcostact ovrdrvsrcact;", 1, 21, "found \"ovrdrvsrcact\""},
        {"factgen stages=('a') msc;", 1, 11, "expecting one of: CLEAR, MSC, SSC, RC, RCI"},
        {"factgen clear msc;", 1, 17, "found \"msc\""},
        {"load;", 1, 7, "found the end of the statement"},
        {"load mod=M;", 1, 12, "expecting a quoted string"},
        {"load modid='1';", 1, 14, "expecting an integer"},
        {"load modid=1.5;", 1, 14, "expecting an integer"},
        {"list all;", 1, 8, "expecting ;"},
        {"query;", 1, 8, "expecting a quoted string"},
        {"factgen msc filters=('1234567890123456789012345678901');", 4, 24, "longer than 32 bytes"},
        {"foo x=1;", 5, 3, "\"foo\" is not a statement of procedure ZELT"},
        {"zelt;", 5, 3, "\"zelt\" is not a statement"},
        {"load modid=99999999999999999999;", 6, 14, "99999999999999999999"},
        {"load modelnum=(5 to 1);", 7, 18, "5 TO 1"},
        {"load modelnum=(1 to 5 by 0);", 7, 18, "1 TO 5 BY 0"},
        {"load modelnum=(1 to 200000);", 7, 18, "100000"},
        {"load mod='x' @;", 8, 16, "@"},
        {"dim 'D' memids=('1');", 1, 19, "expecting an integer"},
    };
    for (const ErrorCase& c : cases) {
        log.clear();
        const std::vector<CapturedStatement> records = Parse(std::string("  ") + c.statement);
        const std::string expected = "ERROR 129-" + std::to_string(c.message) + ": Line 2, column " +
                                     std::to_string(c.column) + ":";
        // ElementsAre with one matcher means exactly one "ERROR 129-" line per case: one error is
        // reported for each bad statement.
        EXPECT_THAT(LogWith("ERROR 129-"), ElementsAre(AllOf(HasSubstr(expected), HasSubstr(c.part))))
            << c.statement << "\n" << LogText();
        // The statement still reaches the procedure, with the status word set.
        ASSERT_FALSE(records.empty()) << c.statement;
        EXPECT_EQ(records.front().status, ORVIK_STATUS_SYNTAX_ERROR) << c.statement;
    }
}

TEST_F(Statements, AListItemAtItsLimitIsTakenWhole)
{
    // 126 x's plus two quotes make 128 bytes, exactly the stages limit, and the item is kept with
    // its quotes.
    const std::string item128 = "'" + std::string(126, 'x') + "'";
    const std::vector<CapturedStatement> ok = Parse("factgen msc stages=(" + item128 + ");");
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok.front().slots.at(25), "items:" + item128);
    EXPECT_EQ(ok.front().status, 0);
    log.clear();
    // 127 x's plus quotes make 129 bytes, one over the limit.
    Parse("factgen msc stages=('" + std::string(127, 'x') + "');");
    EXPECT_TRUE(Logged("longer than 128 bytes"));
}

TEST_F(Statements, TheRestOfTheStepIsStillParsed)
{
    // The "bogus=1" error does not stop the step. "run;" shows up only in the runs count, so the
    // records are load A, load B and calc.
    const std::vector<CapturedStatement> records =
        Parse("load mod='A' bogus=1;\nload mod='B';\nrun;\ncalc;");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].status, ORVIK_STATUS_SYNTAX_ERROR);
    // Slots filled before the error are kept in the flagged record.
    EXPECT_EQ(records[0].slots.at(9), "text:A"); // what came before the error
    EXPECT_EQ(records[1].status, 0);
    EXPECT_EQ(records[1].slots.at(9), "text:B");
    EXPECT_EQ(records[2].code, 5);
    EXPECT_EQ(Capture().runs, 1);
    EXPECT_EQ(Capture().quits, 1);
    // Only the bad option of the first statement is reported; the statements after it raise no
    // errors.
    EXPECT_EQ(LogWith("ERROR 129-1").size(), 1u);
}

TEST_F(Statements, TracesPrintTokensAndRecordsWithPasswordsMasked)
{
    // Both trace kinds are on: SYN lines show line:column, the token kind and its text, and SEM
    // lines show the slots.
    Capture().trace = ORVIK_TRACE_SYNTAX | ORVIK_TRACE_SEMANTIC;
    Run("proc zelt pw='s3cret' uid='me';\nload mod='M' modelnum=(1 to 2);\nquit;\n");
    // In "proc zelt pw='s3cret'", pw starts at column 11 and its string at column 14; the string
    // token is masked, not just the slot.
    EXPECT_TRUE(Logged("SYN: 1:11 NAME pw"));
    EXPECT_TRUE(Logged("SYN: 1:14 STRING ********"));
    EXPECT_TRUE(Logged("SEM:   slot 20: ********"));
    EXPECT_TRUE(Logged("SEM:   slot 18: text 'me'"));
    EXPECT_TRUE(Logged("SEM:   slot 16: numbers 1 2"));
    EXPECT_FALSE(Logged("s3cret"));
    // A password that is no quoted string: the error shows it masked.
    log.clear();
    // An unquoted password is a syntax error, and the token that the error reports is masked.
    Run("proc zelt password=s3cret;\nquit;\n");
    EXPECT_TRUE(Logged("found ********"));
    EXPECT_FALSE(Logged("s3cret"));
    // A connection text that names a password is masked whole; another is shown.
    log.clear();
    // Two steps in one run. In "proc zelt con='", the string is at column 15. Only the first
    // connection text holds PWD=, so only it is masked.
    Run("proc zelt con='DSN=x;PWD=s3cret';\nquit;\nproc zelt connection='DSN=y';\nquit;\n");
    EXPECT_TRUE(Logged("SYN: 1:15 STRING ********"));
    EXPECT_TRUE(Logged("SEM:   slot 15: ********"));
    EXPECT_TRUE(Logged("SEM:   slot 15: text 'DSN=y'"));
    EXPECT_FALSE(Logged("s3cret"));
}

TEST_F(Statements, StatementsEndTheStepOnRequest)
{
    // The result callback gets a statement index and returns ORVIK_STATEMENT_END_STEP for index 1
    // and 0 otherwise.
    Capture().result = [](size_t index) { return index == 1 ? ORVIK_STATEMENT_END_STEP : 0; };
    Run("proc zelt;\nlist;\nlist;\nlist;\nquit;\nproc zelt;\nlist;\nquit;\n");
    // The step ends after its second statement; the next step runs.
    EXPECT_EQ(Capture().statements.size(), 4u);
    // Four records are proc and list from each step; the first step's two later list statements
    // are never recorded.
    EXPECT_EQ(Capture().quits, 2);
}

} // namespace
} // namespace orvik::host::test
