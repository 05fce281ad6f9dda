// ATTRIBUTE, STAGE, DIMENSION and FACTGEN through jobs on the model database, with the
// stand-in engine describing the fact request and the definition chains it gets.
#include "proc/tests/engine_job_fixture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace proc {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Every job here starts with this LOAD; its pair is model 31, period 3, scenario 1, the ids the
// fact request shows and the pair whose CalcStatus the status test reads.
constexpr char kLoadFacts[] = "load model='Fact sample' period='P03' scenario='ACT';\n";

class Definitions : public StandInJobs {
protected:
    // The one fact request line of the last job.
    std::string Request()
    {
        const std::vector<std::string> lines = Engine("cppExecuteFactGen");
        // Two requests or none fail the test here, while the caller still gets a string to match.
        EXPECT_THAT(lines, SizeIs(1));
        // An empty string in place of lines[0] lets a missing request fail the caller's HasSubstr
        // instead of indexing an empty vector.
        return lines.empty() ? std::string() : lines[0];
    }
};

TEST_F(Definitions, ChainsKeepTheirOrderAndLaterDefinitionsSupersede)
{
    // ATTR and DIM are taken for ATTRIBUTE and DIMENSION. 'A  ' replaces 'A' although its trailing
    // blanks stay in the name, and the second stage 'S1' replaces the first while S2 stays active.
    EXPECT_EQ(Job(std::string(kLoadFacts) +
                  "attribute 'A' id=5;\nattribute 'B' remove=yes;\nattr 'A  ' id=7 remove=no;\n"
                  "stage 'S1' id=1 ref='R1';\nstage 'S2' ref='R2' type=module costflow=out remove=yes;\n"
                  "stage 'S1' id=3 type=stage costflow=in;\n"
                  "dimension 'D' ref='R' id=9 level=2 memids=(4 5 6) memrefs=('m''1' \"m2\");\n"
                  "dim 'D' ref='Other';\ndim 'D' ref='R' level=0;\n"
                  "factgen msc stages=('S1') attributes=('A');"),
              orvik::host::kExitOk);
    // Unset values come out as defaults, so B without ID= has id=0. REMOVE=YES still leaves a
    // definition active.
    EXPECT_THAT(Engine("attribute"), ElementsAre("STANDIN attribute seq=1 name=A id=5 remove=NO active=0",
                                                 "STANDIN attribute seq=2 name=B id=0 remove=YES active=1",
                                                 "STANDIN attribute seq=3 name=A   id=7 remove=NO active=1"));
    // A stage without ID= gets id=-1, and one without REFERENCE= gets an empty ref. TYPE= and
    // COSTFLOW= come out upper-cased; when they are not given, the type is STAGE and the flow is
    // empty.
    EXPECT_THAT(Engine("stage"),
                ElementsAre("STANDIN stage seq=1 name=S1 ref=R1 type=STAGE flow= remove=NO id=1 active=0",
                            "STANDIN stage seq=2 name=S2 ref=R2 type=MODULE flow=OUT remove=YES id=-1 active=1",
                            "STANDIN stage seq=3 name=S1 ref= type=STAGE flow=IN remove=NO id=3 active=1"));
    // Dimensions supersede by name and reference.
    EXPECT_THAT(Engine("dimension"),
                ElementsAre("STANDIN dimension seq=1 name=D ref=R id=9 level=2 remove=NO active=0 ids=4,5,6 refs=m'1|m2",
                            "STANDIN dimension seq=2 name=D ref=Other id=0 level=99 remove=NO active=1 ids= refs=",
                            "STANDIN dimension seq=3 name=D ref=R id=0 level=99 remove=NO active=1 ids= refs="));
    // With one stage and one attribute named and three dimension definitions sent, this FACTGEN's
    // request shows counts=1,3,1.
    EXPECT_THAT(Request(), HasSubstr(" counts=1,3,1 "));
}

TEST_F(Definitions, AStageIsFoundByItsIdOrItsReference)
{
    // Without an id the engine finds the stage by its reference (a negative id); with neither
    // there is nothing to find, and the statement is refused.
    struct Case {
        const char* statement;
        const char* defined; // the stand-in's line from " ref=", empty when refused
    };
    // Traced: ID=0 counts as no id, so 'Buy' is looked up with id=-1. A negative ID= is kept as
    // given (-3). A reference of blanks counts as none, so ref='  ' is refused like 'S' alone.
    const Case cases[] = {
        {"stage 'S' ref='Buy';", " ref=Buy type=STAGE flow= remove=NO id=-1 "},
        {"stage 'S' id=0 ref='Buy';", " ref=Buy type=STAGE flow= remove=NO id=-1 "},
        {"stage 'S' id=-3 ref='Buy';", " ref=Buy type=STAGE flow= remove=NO id=-3 "},
        {"stage 'S' id=5;", " ref= type=STAGE flow= remove=NO id=5 "},
        {"stage 'S';", ""},
        {"stage 'S' id=0;", ""},
        {"stage 'S' ref='  ';", ""},
    };
    for (const Case& c : cases) {
        Job(std::string(kLoadFacts) + c.statement + "\nfactgen msc;");
        // Ends() holds one end per statement. The STAGE's end comes just before the FACTGEN's,
        // hence size() - 2.
        const std::vector<StatementEnd>& ends = Ends();
        ASSERT_GE(ends.size(), 2u) << c.statement;
        // A non-empty expectation means the STAGE is accepted.
        if (*c.defined) {
            // An accepted STAGE (statement 10) ends with code 0 and result 0.
            EXPECT_EQ(ends[ends.size() - 2], (StatementEnd{10, 0, 0})) << c.statement;
            EXPECT_THAT(Engine("stage"), ElementsAre(HasSubstr(c.defined))) << c.statement;
        } else {
            // A refused STAGE ends with code 190 and result 2, and it never enters the chain, so
            // FACTGEN sends no stage line.
            EXPECT_EQ(ends[ends.size() - 2], (StatementEnd{10, 190, 2})) << c.statement;
            EXPECT_THAT(Engine("stage"), IsEmpty()) << c.statement;
            EXPECT_TRUE(Logged("ERROR 807-200: STAGE 'S' is refused: a stage needs ID= or REFERENCE= to be found."))
                << c.statement;
        }
    }
}

TEST_F(Definitions, FactGenConsumesTheChainsItUses)
{
    const std::string defined = "attribute 'A';\nstage 'S' id=1;\ndimension 'D';\n";
    // The first FACTGEN names the stage and the attribute; the second names nothing.
    Job(std::string(kLoadFacts) + defined + "factgen msc stages=('S') attributes=('A');\nfactgen msc;\n");
    // The second FACTGEN sees empty chains.
    EXPECT_THAT(Engine("cppExecuteFactGen"), ElementsAre(HasSubstr(" counts=1,1,1 "), HasSubstr(" counts=0,1,0 ")));
    // One line per chain means only the first FACTGEN got each definition, and none was left for
    // the second.
    EXPECT_THAT(Engine("attribute"), SizeIs(1));
    EXPECT_THAT(Engine("stage"), SizeIs(1));
    EXPECT_THAT(Engine("dimension"), SizeIs(1));

    // A FACTGEN that names nothing keeps the attribute and stage chains; the dimension chain
    // goes with every FACTGEN once a DIMENSION was given.
    Job(std::string(kLoadFacts) + defined + "factgen msc;\nfactgen rc stages=('S');\nfactgen rc;\n");
    // The attribute is never named in this job, so each of the three FACTGENs sends it: three
    // lines for one definition.
    EXPECT_THAT(Engine("attribute"), SizeIs(3));
    // There are two stage lines, from the first and second FACTGEN. The second names 'S' and takes
    // the stage chain, so the third gets none.
    EXPECT_THAT(Engine("stage"), SizeIs(2));
    // Only the first FACTGEN sends the dimension, though it names nothing.
    EXPECT_THAT(Engine("dimension"), SizeIs(1));
}

// Names in STAGES= and ATTRIBUTES= that have no active definition raise warnings but do not fail
// the FACTGEN.
TEST_F(Definitions, NamesWithoutActiveDefinitions)
{
    // An item may take its whole 128 bytes with its quotes.
    const std::string longName(126, 'L');
    // The 126 letters plus the two quotes make the 128 bytes. 'T' and 'X' have no definition. The
    // long name matches its definition, and 'A ' matches 'A' despite its trailing blank, so
    // neither draws a warning.
    Job(std::string(kLoadFacts) + "attribute 'A';\nstage 'S' id=1;\nstage '" + longName +
        "' id=2;\nfactgen msc stages=('S' 'T' '" + longName + "') attributes=('A' 'X' 'A ');");
    // The FACTGEN still ends with code 0.
    EXPECT_EQ(Last(), (StatementEnd{12, 0, 0}));
    // 807-7 is the LOAD's message. After it comes one warning per name without a definition, in
    // statement order: the stage first, then the attribute.
    EXPECT_THAT(Messages(), ElementsAre("807-7", "807-94", "807-95"));
    EXPECT_TRUE(Logged("WARNING 807-94: Stage T has no active STAGE definition."));
    EXPECT_TRUE(Logged("WARNING 807-95: Attribute X has no active ATTRIBUTE definition."));
    // With three names in each list and no DIMENSION, the request shows counts=3,0,3.
    EXPECT_THAT(Request(), HasSubstr(" counts=3,0,3 "));
}

// Each case defines attribute 'A' and runs a FACTGEN that fails or warns. A plain FACTGEN follows,
// and its request and attribute lines show what the first one did.
TEST_F(Definitions, FactGenFailures)
{
    struct Case {
        std::string script;
        std::string statements; // after the LOAD
        StatementEnd end;
        std::vector<std::string> messages; // after the LOAD's
        bool engineCalled;
        bool chainsConsumed; // the attribute 'A' defined first is gone for a later FACTGEN
    };
    // Traced: the undefined stage 'X' ends with 171 and 807-97 before the engine runs, so 'A' is
    // left for the probe. The undefined attribute 'Y' only warns (807-95), and the chain is still
    // taken. facts=1 ends with 41 and no message. Each bad NAME= or OPID= ends with 190 and
    // 807-200 before the engine loads.
    const Case cases[] = {
        {"", "factgen msc stages=('X') attributes=('A');", {12, 171, 2}, {"807-97"}, false, false},
        {"", "stage 'S' id=1;\nfactgen msc stages=('S') attributes=('Y');", {12, 0, 0}, {"807-95"}, true, true},
        {"", "stage 'S' id=1;\nfactgen msc stages=('S') attributes=('A');", {12, 0, 0}, {}, true, true},
        {"version=325@old", "factgen msc attributes=('A') opid='old';", {12, 179, 2}, {"807-89"}, true, true},
        {"facts=1", "factgen msc attributes=('A');", {12, 41, 0}, {}, true, true},
        {"", "factgen msc attributes=('A') name='two words';", {12, 190, 2}, {"807-200"}, false, false},
        {"", "factgen msc attributes=('A') name='" + std::string(61, 'n') + "';", {12, 190, 2}, {"807-200"}, false, false},
        {"", "factgen msc attributes=('A') name='';", {12, 190, 2}, {"807-200"}, false, false},
        {"", "factgen msc attributes=('A') name='t;drop';", {12, 190, 2}, {"807-200"}, false, false},
        {"", "factgen msc attributes=('A') opid='o p';", {12, 190, 2}, {"807-200"}, false, false},
    };
    for (const Case& c : cases) {
        // Every case's script stages a SchemaVersion row, so each run leaves a batch open for the
        // statement's end to deal with.
        Script(c.script + ";stage=SchemaVersion");
        // The plain FACTGEN at the end is the probe; the FACTGEN under test is the statement just
        // before it.
        Job(std::string(kLoadFacts) + "attribute 'A';\n" + c.statements + "\nfactgen msc;");
        const std::vector<StatementEnd>& ends = Ends();
        ASSERT_GE(ends.size(), 2u) << c.statements;
        EXPECT_EQ(ends[ends.size() - 2], c.end) << c.statements;
        // The LOAD's 807-7 always comes first.
        std::vector<std::string> messages = {"807-7"};
        messages.insert(messages.end(), c.messages.begin(), c.messages.end());
        EXPECT_THAT(Messages(), ElementsAreArray(messages)) << c.statements;
        // The second FACTGEN shows whether the first consumed the attribute chain.
        const std::vector<std::string> requests = Engine("cppExecuteFactGen");
        // Two requests are expected when the FACTGEN under test reached the engine; otherwise only
        // the probe's.
        ASSERT_THAT(requests, SizeIs(c.engineCalled ? 2 : 1)) << c.statements;
        // Expect one attribute line if the first FACTGEN sent the chain, plus one if the probe
        // still found it. For 'X' that is 0 + 1; for 'Y' it is 1 + 0.
        EXPECT_EQ(Engine("attribute").size(), (c.engineCalled ? 1u : 0u) + (c.chainsConsumed ? 0u : 1u))
            << c.statements;
        // Left() has one record per statement. Whatever its end, the FACTGEN under test must leave
        // no module loaded, no staging active and no work handle.
        const Leftovers& left = recorder->Left()[ends.size() - 2];
        EXPECT_EQ(left.modules, 0u) << c.statements;
        EXPECT_EQ(left.stagingActive, 0) << c.statements;
        EXPECT_EQ(left.workHandles, 0u) << c.statements;
    }
    // None of the staged rows reached the table, which keeps its single row.
    EXPECT_THAT(Rows("SELECT COUNT(*) FROM SchemaVersion"), ElementsAre(ElementsAre("1")));
    // A refused NAME= is run once more to read the refusal's log text.
    Job(std::string(kLoadFacts) + "factgen msc name='two words';");
    EXPECT_TRUE(Logged("ERROR 807-200: NAME= 'two words' is refused: a fact table name has 1 to 60 letters, digits "
                       "and underscores."));

    // All periods: the engine is loaded, then the statement ends, consuming what it named.
    Job("load model='Fact sample' period='ALL' scenario='ACT';\nattribute 'A';\nfactgen msc attributes=('A');\n"
        "load model='Fact sample' period='P03' scenario='ACT';\nfactgen msc;");
    // Ends()[3] is the FACTGEN, after the PROC statement, the LOAD and the ATTRIBUTE. It ends with
    // 178, result 2, and posts 807-96.
    EXPECT_EQ(Ends()[3], (StatementEnd{12, 178, 2}));
    EXPECT_THAT(Messages(), ElementsAre("807-7", "807-96", "807-7"));
    // There are no attribute lines at all: neither this FACTGEN nor the probe after the second
    // LOAD sent 'A'.
    EXPECT_THAT(Engine("attribute"), IsEmpty());

    // Attributes named, none defined: the engine is not loaded.
    Job(std::string(kLoadFacts) + "stage 'S' id=1;\nfactgen msc stages=('S') attributes=('A');\nfactgen msc;");
    // Index 3 again, after PROC, LOAD and STAGE: code 176 with 807-98.
    EXPECT_EQ(Ends()[3], (StatementEnd{12, 176, 2}));
    EXPECT_THAT(Messages(), ElementsAre("807-7", "807-98"));
    // Only the probe reached the engine.
    EXPECT_THAT(Engine("cppExecuteFactGen"), SizeIs(1));
    EXPECT_THAT(Engine("stage"), SizeIs(1)); // the stage chain stays

    // Without a LOAD.
    Job("factgen clear;");
    // FACTGEN CLEAR without a LOAD ends with 170 and result 2.
    EXPECT_EQ(Last(), (StatementEnd{12, 170, 2}));
    EXPECT_TRUE(Logged("ERROR 807-93: Statement 12 needs a LOAD statement after the PROC statement."));
}

// Each case sets the loaded pair's CalcStatus, runs one FACTGEN with a scripted result, and reads
// the status and the code back.
TEST_F(Definitions, FactGenRecordsThePairsStatuses)
{
    // A FACTGEN that ends well marks a calculated pair (status 1 or 4) with 1; a pair that was
    // not calculated stays as it was, and CLEAR marks nothing. A result above 0 publishes 41.
    struct Case {
        const char* before; // CalcStatus of (31, 3, 1)
        const char* script;
        const char* statement;
        const char* status; // afterwards
        int code;
    };
    // Traced: 4 with facts=0 becomes 1, and 1 with facts=-1 stays 1, because a negative result
    // still ends well. 0, 9 and 2 are not calculated pairs and keep their values. facts=1 or
    // facts=3 gives code 41 and leaves 4. CLEAR leaves both 4 and 0. Interface version 325 ends
    // with 179 and leaves 4.
    const Case cases[] = {
        {"4", "facts=0", "factgen msc;", "1", 0},     {"1", "facts=-1", "factgen rci;", "1", 0},
        {"0", "facts=0", "factgen msc;", "0", 0},     {"9", "facts=0", "factgen rc;", "9", 0},
        {"2", "facts=0", "factgen msc;", "2", 0},     {"4", "facts=1", "factgen msc;", "4", 41},
        {"4", "facts=3", "factgen rc;", "4", 41},     {"4", "facts=0", "factgen clear;", "4", 0},
        {"0", "facts=0", "factgen clear;", "0", 0},   {"4", "version=325", "factgen ssc;", "4", 179},
    };
    for (const Case& c : cases) {
        // Setting every pair to 9 first lets the check on (31, 4, 1) show that only the loaded
        // pair is written.
        MarkStatuses();
        Direct(std::string("UPDATE ModelPeriodScenario SET CalcStatus = ") + c.before +
               " WHERE ModelId = 31 AND PeriodId = 3 AND ScenarioId = 1");
        Script(c.script);
        const int status = Job(std::string(kLoadFacts) + c.statement);
        EXPECT_EQ(Last().code, c.code) << c.before << " " << c.script << " " << c.statement;
        // The job's exit status is failed exactly when the FACTGEN's code is not 0.
        EXPECT_EQ(status, c.code == 0 ? orvik::host::kExitOk : orvik::host::kExitStatementFailed) << c.statement;
        EXPECT_EQ(CalcStatus(31, 3, 1), c.status) << c.before << " " << c.script << " " << c.statement;
        EXPECT_EQ(CalcStatus(31, 4, 1), "9");
    }
    // FACTGEN does not ask whether the pair is published.
    MarkStatuses();
    Direct("UPDATE ModelPeriodScenario SET CalcStatus = 4 WHERE ModelId = 31");
    Script("");
    Direct("UPDATE ModelPeriodScenario SET DataStatus = 1 WHERE ModelId = 31");
    Job(std::string(kLoadFacts) + "factgen msc;");
    // The published pair is still marked 1.
    EXPECT_EQ(CalcStatus(31, 3, 1), "1");
}

TEST_F(Definitions, TheFactRequest)
{
    struct Case {
        std::string statement;
        std::vector<std::string> parts;
    };
    // FACTEXTNAME= gets 1025 characters, of which the request keeps 1023.
    const std::string longExternal(1025, 'e');
    // Traced: COUNTROWS and FACTACTION= set the action. Filters are trimmed and read as numbers,
    // so ' 13' gives 13, 'x' gives 0 and leading zeros go. OPID= sets generated=0. NAME= doubles
    // as the external name unless FACTEXTNAME= is given. FORMAT='6.3' gives suppress=1 and not63=0
    // even with SUPZC=NO, while '6.30' and '7' keep not63=1 and follow SUPZC=.
    const Case cases[] = {
        {"factgen msc;", {"model=31 Fact sample period=3 P03 scenario=1 ACT one=1 ", " generated=1 msglimit=50 ",
                          " action=Ignore method=MSC name= ext= stagedef= filtertype= format= suppress=0 not63=1 ccid=0 dbtype=5 ",
                          " counts=0,0,0 filters= loggers=00000 files=[||] login=[             |13|"}},
        {"factgen ssc;", {" method=SSC "}},
        {"factgen rc;", {" method=RC "}},
        {"factgen rci;", {" method=RCI "}},
        {"factgen clear;", {" action=Ignore method= "}},
        {"factgen msc countrows;", {" action=CountRows "}},
        {"factgen msc factaction=countrows;", {" action=CountRows "}},
        {"factgen msc factaction=ignore;", {" action=Ignore "}},
        {"factgen msc filters=('12' ' 13' '-4' 'x');", {" counts=0,0,0 filters=12,13,-4,0 "}},
        {"factgen msc filters=('000000000000000000000000000012');", {" filters=12 "}},
        {"factgen msc name='Facts_1' opid='op-1' msgl=-1 ccid=77 sdef=modules flttype=account;",
         {" opid=op-1 generated=0 msglimit=-1 ", " name=Facts_1 ext=Facts_1 stagedef=MODULES filtertype=ACCOUNT ",
          " ccid=77 "}},
        {"factgen msc name='F' factextname='Sales facts' stagedef=stages filtertype=module;",
         {" name=F ext=Sales facts stagedef=STAGES filtertype=MODULE "}},
        {"factgen msc format='6.3' supzc=no;", {" format=6.3 suppress=1 not63=0 "}},
        {"factgen msc format='6.30' supzc=yes;", {" format=6.30 suppress=1 not63=1 "}},
        {"factgen msc format='7' supzc=no;", {" format=7 suppress=0 not63=1 "}},
        {"factgen msc factextname='" + longExternal + "';", {" ext=" + std::string(1023, 'e') + " "}},
    };
    for (const Case& c : cases) {
        Job(std::string(kLoadFacts) + c.statement);
        const std::string request = Request();
        for (const std::string& part : c.parts)
            EXPECT_THAT(request, HasSubstr(part)) << c.statement;
    }
    // Messages() reads only the last job, the long FACTEXTNAME=, which posts 807-5 after the
    // LOAD's 807-7.
    EXPECT_THAT(Messages(), ElementsAre("807-7", "807-5"));

    // The settings of one FACTGEN do not reach the next.
    Job(std::string(kLoadFacts) +
        "factgen msc countrows filters=('1') name='T' format='6.3' ccid=3 sdef=stages flttype=module;\nfactgen clear;");
    // The CLEAR's request is back to a plain request's defaults: Ignore, no method, names, format
    // or filters, and ccid=0.
    EXPECT_THAT(Engine("cppExecuteFactGen"),
                ElementsAre(HasSubstr(" action=CountRows method=MSC name=T ext=T stagedef=STAGES filtertype=MODULE "
                                      "format=6.3 suppress=1 not63=0 ccid=3 "),
                            HasSubstr(" action=Ignore method= name= ext= stagedef= filtertype= format= suppress=0 "
                                      "not63=1 ccid=0 dbtype=5 counts=0,0,0 filters= ")));
}

} // namespace
} // namespace proc
