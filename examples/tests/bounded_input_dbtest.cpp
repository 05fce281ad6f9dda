// The built orvik on inputs whose cost grows with their size: long lists of quoted items, a
// short job whose macro makes a list of a million items, macro values of many-byte characters,
// and texts that would reach the engine cut.
#include "examples/tests/suite_fixture.h"

#include <gmock/gmock.h>

#include <initializer_list>
#include <string>

namespace orvik {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using suite::JobRun;

class BoundedInput : public suite::Suite {
protected:
    // `count` quoted items, the words taken in turn, twenty to a line.
    static std::string Items(size_t count, std::initializer_list<const char*> words)
    {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += std::string(i % 20 == 0 ? "\n  " : " ") + "'" + words.begin()[i % words.size()] + "'";
        return text;
    }
};

// March calculated, and the three stages FACTGEN counts over.
constexpr char kCalculated[] = "proc zelt dsn=\"&DSN\";\n"
                               "  load model='Demo\\Bike Works' period='P03' scenario='ACT';\n"
                               "  calculate;\n";
constexpr char kStages[] = "  stage 'Inputs' id=4011 costflow=in;\n"
                           "  stage 'Operations' id=4012 costflow=in;\n"
                           "  stage 'Sales' id=4013 costflow=in;\n";

TEST_F(BoundedInput, LongTextListsReachTheEngineWhole)
{
    // 131,064 members of the first level of Region: the count of that level, as with none.
    // Then 65,532 stage names and as many filters.
    const std::string job =
        std::string(kCalculated) + kStages + "  dimension 'Sales' id=4002 reference='REG' dimlevel=1 memrefs=(" +
        Items(131064, {"DOM", "EXP"}) + ");\n%put members: &PROCZELTCC;\n" +
        "  factgen msc countrows stages=('Inputs' 'Operations' 'Sales') name='BikeFacts' stagedef=stages;\n"
        "%put by region: &PROCZELTCC;\n" + kStages + "  factgen msc countrows stages=(" +
        Items(65532, {"Inputs", "Operations", "Sales"}) + ")\n  filters=(" + Items(65532, {"4101"}) +
        ") name='BikeFacts' stagedef=stages;\n%put by stage: &PROCZELTCC;\nquit;\n";
    const JobRun run = Run(folder.Write("lists.job", job));
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(Messages(run), ElementsAre("807-7", "807-8", "129-19"));
    EXPECT_THAT(run.output, AllOf(HasSubstr("\nmembers: 0\n"), HasSubstr("\nby region: 0\n"),
                                  HasSubstr("\nby stage: 0\n")));
    EXPECT_THAT(run.output,
                AllOf(HasSubstr("13 rows written to BikeFacts"), HasSubstr("21 rows written to BikeFacts")));
}

TEST_F(BoundedInput, AListBeyondItsCapIsRefusedByTheParser)
{
    // A job of 66 KB: one value of 16,383 items named 64 times in a list makes 1,048,512 items.
    // The list stops at its 200,001st item, in the 13th reference (column 34 + 3 x 12); the
    // statement runs nothing.
    std::string items = "'x'";
    for (int i = 1; i < 16383; ++i)
        items += " 'x'";
    std::string references;
    for (int i = 0; i < 64; ++i)
        references += (i == 0 ? "" : " ") + std::string("&a");
    const JobRun run = Run(folder.Write("million.job", "%let a = " + items + ";\nproc zelt dsn=\"&DSN\";\n"
                                              "  dimension 'D' ref='R' memrefs=(" + references + ");\n"
                                              "%put members: &PROCZELTCC;\nquit;\n"));
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.output, HasSubstr("ERROR 129-23: Line 3, column 70: the list holds more than 200000 items."));
    EXPECT_THAT(Messages(run), ElementsAre("129-23", "129-19"));
    EXPECT_THAT(run.output, HasSubstr("\nmembers: 0\n"));
}

TEST_F(BoundedInput, AMacroValueIsCountedInCharacters)
{
    // 40,000 characters of two bytes each, and 65,534: within the limit of 65,534 characters.
    std::string e40000;
    for (int i = 0; i < 40000; ++i)
        e40000 += "\xC3\xA9";
    std::string e65534 = e40000;
    for (int i = 40000; i < 65534; ++i)
        e65534 += "\xC3\xA9";
    JobRun run = Run(folder.Write("values.job", "%let a = " + e40000 + ";\n%let b = " + e65534 +
                                           ";\n%let c = x" + e65534 + ";\n%put lengths: &a &b &long;\n"),
                     "env LONG='" + e40000 + "'", "--set LONG");
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(Messages(run), ElementsAre("129-21", "129-19"));
    EXPECT_THAT(run.output, HasSubstr("ERROR 129-21: Line 3: the value of macro variable C is longer than 65534 "
                                      "characters; it is not set."));
    EXPECT_THAT(run.output, HasSubstr("\nlengths: " + e40000 + " " + e65534 + " " + e40000 + "\n"));

    // 65,535 characters from the command line are refused before the job runs.
    const test::ProcessResult refused = test::RunOrvik("--set LONG " + folder.Write("empty.job", ""),
                                                       "env LONG='\xC3\xA9" + std::string(65534, 'x') + "'");
    EXPECT_EQ(refused.status, 3);
    EXPECT_THAT(refused.output, HasSubstr("the value of \"LONG\" is longer than 65534 characters"));
}

TEST_F(BoundedInput, TextsThatWouldReachTheEngineCutFailTheirStatement)
{
    // A member reference that is not UTF-8 is refused as names are; the count then runs
    // without the dimension. A FACTGEN whose table name the engine could not convert (807-88)
    // counted for another table: 41, and the pair is not marked.
    const JobRun run = Run(folder.Write("texts.job", std::string(kCalculated) + kStages +
                                                "  dimension 'Sales' id=4002 reference='REG' dimlevel=1 "
                                                "memrefs=('DOM' 'N\xFF\xFE' 'EXP');\n%put members: &PROCZELTCC;\n"
                                                "  factgen msc countrows stages=('Inputs' 'Operations' 'Sales') "
                                                "name='BikeFacts' stagedef=stages factextname='Q\xFF';\n"
                                                "%put external name: &PROCZELTCC;\nquit;\n"));
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.output, HasSubstr("ERROR 807-200: MEMREFS= 'N\\xFF\\xFE' is refused: a name or reference must "
                                      "be UTF-8 text."));
    EXPECT_THAT(Messages(run), ElementsAre("807-7", "807-8", "807-200", "807-88", "129-19"));
    EXPECT_THAT(run.output, AllOf(HasSubstr("\nmembers: 190\n"), HasSubstr("\nexternal name: 41\n")));
    EXPECT_THAT(run.output, AllOf(HasSubstr("21 rows written"), Not(HasSubstr("13 rows written"))));
    EXPECT_EQ(CalcStatus(3), "4");
}

} // namespace
} // namespace orvik
