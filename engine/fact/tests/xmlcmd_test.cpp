/*
 * Tests how xmlcmd reads a FACTCMD request over the fake host, and which report entries its
 * helpers post. Each case builds TestFact(), edits the copy, then calls Start(). Start makes cmd
 * read the request, so edits must come before it. Reports() gives the entries as "level/message
 * id:" followed by the entry's text, and tests compare the whole list. Period and scenario names
 * come from host queries that the fixture scripts. The writer fixture shares the same FactTest
 * base.
 */
#include "engine/fact/request/xmlcmd.h"

#include "engine/fact/tests/fact_fixture.h"
#include "engine/foundation/exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using orvik::test::Num;
using orvik::test::ResultSet;
using orvik::test::TestFact;
using orvik::test::Text;
using zeltMSCV2::user_stage_filter;
using zeltMSCV2::xmlcmd;

// Builds a stage definition; the key text goes into m_strCostFlow. The key choice case shows how
// xmlcmd reads it: "out" and "1" give key 1, while "In", "0" and "" give 0.
STAGEDEF1 Stage(const wchar_t* name, const wchar_t* reference = L"", long id = -1,
                const wchar_t* key = L"")
{
    STAGEDEF1 stage;
    stage.m_strName = name;
    stage.m_strReference = reference;
    stage.m_nStageId = id;
    stage.m_strCostFlow = key;
    return stage;
}

// The first argument names the stage the dimension belongs to. The filter case shows it matched
// against the stage reference regardless of case: "ALPHA" and "alpha" both attach to reference
// ALPHA. The level is narrowed to short, so 70000 comes back as static_cast<short>(70000).
DIMDEF1 Dim(const wchar_t* stage, long id, const wchar_t* text, long level = 0)
{
    DIMDEF1 dim;
    dim.m_strName = stage;
    dim.m_nDimensionId = id;
    dim.m_strReference = text;
    dim.m_nLevel = level;
    return dim;
}

// Ties a member to a dimension by id. Members of a dimension that is not attached to any stage
// filter are dropped, like Member(21, 8) in the filter case.
MEMDEF1 Member(long dim, long id, const wchar_t* reference)
{
    MEMDEF1 member;
    member.m_nDimensionId = dim;
    member.m_nMemberId = id;
    member.m_strReference = reference;
    return member;
}

// Scripts every PeriodDefinition and ScenarioDefinition query to answer "March" and "Actual". It
// also registers the text "M<id>" for the message ids the helpers post, so any entry can be
// formed.
class XmlcmdTest : public orvik::test::FactTest {
protected:
    XmlcmdTest()
    {
        host.ScriptMatching("PeriodDefinition", ResultSet({Text("name")}).Row({"March"}));
        host.ScriptMatching("ScenarioDefinition", ResultSet({Text("name")}).Row({"Actual"}));
        for (int id : {3213, 3215, 3216, 3217, 3220, 3222, 3228, 3229, 3267, 3269, 3273, 3276,
                       3277, 3278, 3279, 3280, 3281, 3282, 3283, 3284, 3285, 3286, 3287, 3288,
                       3289, 3290})
            host.SetMessage(id, L"M" + std::to_wstring(id));
    }

    // Returns the filter labels in the order xmlcmd keeps them after sorting, which is how the
    // stage-order cases compare results.
    static std::vector<std::wstring> Labels(xmlcmd& c)
    {
        std::vector<std::wstring> out;
        for (const user_stage_filter& f : c.user_filters())
            out.push_back(f.label);
        return out;
    }
};

// Each case edits a default request, reads it, checks the accessors and requires exactly the
// listed reports; an empty list means no entry at all.
TEST_F(XmlcmdTest, ReadingTheRequest)
{
    struct Case {
        const char* name;
        std::function<void(FACTCMD&)> edit;
        std::function<void(xmlcmd&)> check;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"one pair with its names", [](FACTCMD&) {},
         [](xmlcmd& c) {
             // These are the TestFact defaults: one pair of period 3 and scenario 1, model 12,
             // table Facts, no message limit (-1) and no error yet (-1).
             EXPECT_EQ(c.perScCount(), 1u);
             EXPECT_EQ(c.periodId(), 3);
             EXPECT_EQ(c.scenarioId(), 1);
             EXPECT_EQ(c.periodName(), L"March");
             EXPECT_EQ(c.scenarioName(), L"Actual");
             EXPECT_EQ(c.modelId(), 12);
             EXPECT_EQ(c.cubeConfigId(), 4);
             EXPECT_EQ(c.operationId(), L"F7");
             EXPECT_EQ(c.DbType(), eDbMySQL);
             EXPECT_EQ(c.factType(), 2);
             EXPECT_EQ(c.cubeAction(), 0);
             EXPECT_EQ(c.factTable(), L"Facts");
             EXPECT_EQ(c.externalName(), L"Cube");
             EXPECT_TRUE(c.MSCCubeExists());
             EXPECT_FALSE(c.IsStandAlone());
             EXPECT_EQ(c.messageLimit(), -1);
             EXPECT_EQ(c.HighestErrorLevel(), -1);
         },
         {}},
        {"pairs as the count says",
         [](FACTCMD& f) { f.m_nPairCount = 2; }, [](xmlcmd& c) { EXPECT_EQ(c.perScCount(), 2u); },
         {}},
        {"model 0 stops reading", [](FACTCMD& f) { f.m_nModelId = 0; },
         [](xmlcmd& c) {
             // A rejected model stops reading before the method and table are taken. The fact type
             // stays -1 and the table stays empty, and one level-3 entry 3283 is posted.
             EXPECT_EQ(c.perScCount(), 0u);
             EXPECT_EQ(c.factType(), -1);
             EXPECT_FALSE(c.MSCCubeExists());
             EXPECT_EQ(c.factTable(), L"");
             EXPECT_EQ(c.HighestErrorLevel(), 3);
         },
         {"3/3283:"}},
        {"period below 1", [](FACTCMD& f) { f.m_nPeriodId = 0; },
         [](xmlcmd& c) { EXPECT_EQ(c.perScCount(), 0u); }, {"3/3283:"}},
        {"scenario beyond the 16-bit keys", [](FACTCMD& f) { f.m_nScenarioId = 65537; },
         [](xmlcmd& c) { EXPECT_EQ(c.perScCount(), 0u); }, {"3/3283:"}},
        {"flags and texts",
         [](FACTCMD& f) {
             f.m_nMsgLimit = 0x100000005LL; // its low 32 bits
             f.m_nDiagnostics = 1;
             f.m_nValidateReduction = 2;
             f.m_nSuppressZeroCosts = 1;
             f.m_nNullToNone = 1;
             f.m_nQuiet = 1;
             f.m_strModelConnection = L"DSN=model";
             f.m_strAdminConnection = L"DSN=admin";
             f.m_strWriteConnection = L"DSN=write";
             f.m_strTraceFile = L"trace.log";
             f.m_strFormat = L"6.2";
         },
         [](xmlcmd& c) {
             // messageLimit keeps only the low 32 bits, so 0x100000005 reads as 5.
             EXPECT_EQ(c.messageLimit(), 5);
             EXPECT_TRUE(c.include_diagnostics());
             EXPECT_TRUE(c.validateReduction());
             EXPECT_TRUE(c.suppressZeroCosts());
             EXPECT_TRUE(c.null2None());
             EXPECT_TRUE(c.IsStandAlone());
             EXPECT_FALSE(c.include_model_metrics());
             EXPECT_EQ(c.ModelConnStr(), L"DSN=model");
             EXPECT_EQ(c.AdminConnStr(), L"DSN=admin");
             EXPECT_EQ(c.writeConnStr(), L"DSN=write");
             EXPECT_EQ(c.traceFile(), L"trace.log");
             EXPECT_EQ(c.factFormat(), L"6.2");
         },
         {}},
        {"count rows", [](FACTCMD& f) { f.m_strCubeAction = L"CountRows"; },
         [](xmlcmd& c) { EXPECT_EQ(c.cubeAction(), 1); }, {}},
        {"ignore", [](FACTCMD& f) { f.m_strCubeAction = L"Ignore"; },
         [](xmlcmd& c) { EXPECT_EQ(c.cubeAction(), 2); }, {}},
        {"cube action words are exact", [](FACTCMD& f) { f.m_strCubeAction = L"countrows"; },
         [](xmlcmd& c) { EXPECT_EQ(c.cubeAction(), 0); }, {}},
        {"IGNORE", [](FACTCMD& f) { f.m_strCubeAction = L"IGNORE"; },
         [](xmlcmd& c) { EXPECT_EQ(c.cubeAction(), 0); }, {}},
        {"method in any case", [](FACTCMD& f) { f.m_strMethod = L"msc"; },
         [](xmlcmd& c) { EXPECT_EQ(c.factType(), 2); }, {}},
        {"RC", [](FACTCMD& f) { f.m_strMethod = L"rc"; },
         [](xmlcmd& c) { EXPECT_EQ(c.factType(), 1); }, {}},
        {"RCI", [](FACTCMD& f) { f.m_strMethod = L"RCI"; },
         [](xmlcmd& c) { EXPECT_EQ(c.factType(), 3); }, {}},
        {"format 6.3 names the table",
         [](FACTCMD& f) {
             // Format 6.3 builds the table name from the model id, M<model>_Contribution, and this
             // replaces the Facts name from TestFact.
             f.m_strFormat = L"6.3";
             f.m_nModelId = 42;
         },
         [](xmlcmd& c) { EXPECT_EQ(c.factTable(), L"M42_Contribution"); }, {}},
        {"format 6.3 replaces a given name",
         [](FACTCMD& f) {
             f.m_strFormat = L"6.3";
             f.m_nModelId = 12345;
         },
         [](xmlcmd& c) { EXPECT_EQ(c.factTable(), L"M12345_Contribution"); }, {}},
        {"format 6.3 when only counting",
         [](FACTCMD& f) {
             // When only counting rows, format 6.3 leaves an empty table name empty and posts no
             // 3284.
             f.m_strFormat = L"6.3";
             f.m_strCubeAction = L"CountRows";
             f.m_strFactTable.clear();
         },
         [](xmlcmd& c) { EXPECT_EQ(c.factTable(), L""); }, {}},
        {"no fact table", [](FACTCMD& f) { f.m_strFactTable.clear(); },
         [](xmlcmd& c) { EXPECT_EQ(c.HighestErrorLevel(), 3); }, {"3/3284:"}},
        {"stages by name",
         [](FACTCMD& f) {
             // Without a stage-definition text, filters are sorted by name regardless of case,
             // giving A, b, c.
             f.m_vecStageDefs = {Stage(L"b", L"", 3), Stage(L"A", L"", 2), Stage(L"c", L"", 1)};
         },
         [](xmlcmd& c) {
             EXPECT_EQ(Labels(c), (std::vector<std::wstring>{L"A", L"b", L"c"}));
             EXPECT_TRUE(c.stagesDimUsed() == false); // no stage-definition text
         },
         {}},
        {"stages by id",
         [](FACTCMD& f) {
             // With "MODULES" the filters are ordered by stage id instead: c (1), A (2), b (3).
             f.m_strStageDefinition = L"MODULES";
             f.m_vecStageDefs = {Stage(L"b", L"", 3), Stage(L"A", L"", 2), Stage(L"c", L"", 1)};
         },
         [](xmlcmd& c) {
             EXPECT_EQ(Labels(c), (std::vector<std::wstring>{L"c", L"A", L"b"}));
             EXPECT_FALSE(c.stagesDimUsed());
         },
         {}},
        {"equal names keep the request order",
         [](FACTCMD& f) {
             // "Stages" sorts by name stably, so x and X keep their request order. This is also
             // the one stage-definition text here that sets stagesDimUsed.
             f.m_strStageDefinition = L"Stages";
             f.m_vecStageDefs = {Stage(L"x", L"first"), Stage(L"X", L"second"), Stage(L"a")};
         },
         [](xmlcmd& c) {
             ASSERT_EQ(c.user_filters().size(), 3u);
             EXPECT_EQ(c.user_filters()[1].name, L"first");
             EXPECT_EQ(c.user_filters()[2].name, L"second");
             EXPECT_TRUE(c.stagesDimUsed());
         },
         {}},
        {"invalid and missing stage names",
         [](FACTCMD& f) {
             // Four outcomes are shown here. "Stage1" is refused at level 3 (3290). A nameless
             // stage with id -1 is dropped with 3213. A nameless stage with id 5 is kept with an
             // empty name. A stage with a reference keeps that reference as its name and its own
             // name as its label.
             f.m_vecStageDefs = {Stage(L"Stage1"), Stage(L"", L"", -1), Stage(L"", L"", 5),
                                 Stage(L"Ok", L"REF7")};
         },
         [](xmlcmd& c) {
             ASSERT_EQ(c.user_filters().size(), 2u);
             EXPECT_EQ(c.user_filters()[0].name, L"");
             EXPECT_EQ(c.user_filters()[0].id, 5);
             EXPECT_EQ(c.user_filters()[1].name, L"REF7");
             EXPECT_EQ(c.user_filters()[1].label, L"Ok");
             EXPECT_EQ(c.HighestErrorLevel(), 3);
         },
         {"2/3213:", "3/3290: Stage1"}},
        {"key choice",
         [](FACTCMD& f) {
             f.m_strStageDefinition = L"Modules";
             f.m_vecStageDefs = {Stage(L"a", L"", 1, L"In"), Stage(L"b", L"", 2, L"out"),
                                 Stage(L"c", L"", 3, L"0"), Stage(L"d", L"", 4, L""),
                                 Stage(L"e", L"", 5, L"1")};
         },
         [](xmlcmd& c) {
             std::vector<int> keys;
             for (const user_stage_filter& f : c.user_filters())
                 keys.push_back(f.key);
             EXPECT_EQ(keys, (std::vector<int>{0, 1, 0, 0, 1}));
         },
         {}},
        {"dimension and member filters",
         [](FACTCMD& f) {
             // Dimension 20 matches the stage reference and keeps members 7 and "North"; member id
             // 0 without a reference is dropped. "Beta" matches no stage. ("alpha", 0, "") has no
             // reference and posts 3279 for ALPHA. ("alpha", 0, "Region") attaches and takes the
             // members given for dimension id 0.
             f.m_vecStageDefs = {Stage(L"Alpha", L"ALPHA")};
             f.m_vecDimDefs = {Dim(L"ALPHA", 20, L"", 70000), Dim(L"Beta", 21, L"Other"),
                               Dim(L"alpha", 0, L""), Dim(L"alpha", 0, L"Region")};
             f.m_vecMemDefs = {Member(20, 0, L""), Member(20, 7, L""), Member(21, 8, L""),
                               Member(20, -1, L"North"), Member(0, 9, L"")};
         },
         [](xmlcmd& c) {
             ASSERT_EQ(c.user_filters().size(), 1u);
             const auto& dims = c.user_filters()[0].dims;
             ASSERT_EQ(dims.size(), 2u);
             EXPECT_EQ(dims[0].id, 20);
             EXPECT_EQ(dims[0].level, static_cast<short>(70000));
             ASSERT_EQ(dims[0].members.size(), 2u);
             EXPECT_EQ(dims[0].members[0].id, 7);
             EXPECT_EQ(dims[0].members[1].name, L"North");
             EXPECT_EQ(dims[1].name, L"Region");
             EXPECT_EQ(dims[1].label, L"Region");
             ASSERT_EQ(dims[1].members.size(), 1u); // members of dimension id 0
             EXPECT_EQ(dims[1].members[0].id, 9);
         },
         {"2/3279: ALPHA"}},
        {"attributes",
         [](FACTCMD& f) {
             ATTRDEF1 a, b, c;
             a.m_nAttrId = 9;
             a.m_strName = L"Weight";
             b.m_nAttrId = 4;
             b.m_strName = L"Size";
             c.m_nAttrId = 9;
             c.m_strName = L"Again";
             f.m_vecAttrDefs = {a, b, c};
         },
         [](xmlcmd& c) {
             // The include list keeps duplicates in request order, but the name map keeps the
             // first name for each id: 9 stays "Weight", not "Again".
             EXPECT_EQ(c.num_attr_incl(), (std::vector<long>{9, 4, 9}));
             EXPECT_EQ(c.attr_names().at(9), L"Weight");
             EXPECT_EQ(c.attr_names().at(4), L"Size");
         },
         {}},
    };
    // Each case starts from a fresh request. SCOPED_TRACE ties any failure to the case name.
    for (const Case& c : cases) {
        FACTCMD request = TestFact();
        c.edit(request);
        Start(request);
        SCOPED_TRACE(c.name);
        c.check(*cmd);
        EXPECT_EQ(Reports(), c.reports);
    }
}

TEST_F(XmlcmdTest, TheLimitCountsOverLevelsAndPairs)
{
    // The argument of TestFact is the message limit, here 2, and it is counted over both pairs.
    FACTCMD request = TestFact(2);
    request.m_nPairCount = 2;
    Start(request);
    cmd->AttrNotFound(1);
    cmd->createReportEntry(3282, eLevelWarning, 3334, L"warning");
    // The next pair has other names: a message of its own, but the count goes on.
    host.Queue(ResultSet({Num("MajorVersion"), Num("MinorVersion")}).Row({1, 108}));
    host.Queue(ResultSet({Text("name")}).Row({"April"}));
    host.Queue(ResultSet({Text("name")}).Row({"Actual"}));
    cmd->setPerSc(1);
    EXPECT_EQ(cmd->periodName(), L"April");
    cmd->AttrNotFound(1);
    cmd->NoAccts();
    cmd->NoAccts(); // a message without parameter: never an entry
    cmd->NoAccts(); // beyond the limit
    // The level-1 warning is listed before the level-2 entry that was posted ahead of it, so
    // entries are not kept in posting order.
    EXPECT_EQ(Reports(), (std::vector<std::string>{"1/3282: warning", "2/3282: ", "3/3288:"}));
    EXPECT_EQ(cmd->HighestErrorLevel(), 3);

    // Without a limit every posting is an entry; without a summary only the levels count.
    Start(TestFact(-1));
    // With no limit, all three postings join one 3282 entry. Its text grows by one space each
    // time, giving ": " plus two more spaces.
    for (int i = 0; i < 3; ++i)
        cmd->AttrNotFound(1);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"2/3282:   "}));
    FACTCMD loose = TestFact();
    // Built with nullptr in place of a summary, xmlcmd still tracks the highest level (2 from
    // DupStage). Its operation summary stays empty.
    xmlcmd alone(loose, nullptr);
    alone.DupStage(L"x");
    EXPECT_EQ(alone.HighestErrorLevel(), 2);
    EXPECT_EQ(alone.GetOperationSummary(), L"");
}

// Each helper posts one entry with a fixed level and message id; these cases pin the level, id and
// parameter text of each.
TEST_F(XmlcmdTest, EveryHelpersMessageLevelAndParameter)
{
    struct Case {
        const char* name;
        std::function<void(xmlcmd&)> post;
        std::string report;
    };
    const Case cases[] = {
        {"CycleLimitExceeded", [](xmlcmd& c) { c.CycleLimitExceeded(); }, "3/3273:"},
        {"CycleInvalid",
         [](xmlcmd& c) {
             alignas(8) char place[8] = {};
             c.CycleInvalid(*reinterpret_cast<zeltMSCV2::model*>(place), 17);
         },
         "2/3269: Cycle 17"},
        {"MissingOrEmptyStageName", [](xmlcmd& c) { c.MissingOrEmptyStageName(); }, "2/3213:"},
        {"MissingDimRef", [](xmlcmd& c) { c.MissingDimRef(L"S"); }, "2/3279: S"},
        {"StageNotFound", [](xmlcmd& c) { c.StageNotFound(5, L"REF"); }, "2/3215: REF"},
        {"DimNotFound by id",
         [](xmlcmd& c) { c.DimNotFound(2, L"Stage", 8, L"Dim"); }, "2/3280: Stage in Id=8"},
        {"DimNotFound by reference",
         [](xmlcmd& c) { c.DimNotFound(9, L"Stage", 8, L"Dim"); }, "2/3280: Stage in Dim"},
        {"DimNotInStage", [](xmlcmd& c) { c.DimNotInStage(2, L"Stage", L"Dim"); },
         "1/3216: Stage in Dim"},
        {"DupStage", [](xmlcmd& c) { c.DupStage(L"S"); }, "2/3217: S"},
        {"StagesNotOrdered", [](xmlcmd& c) { c.StagesNotOrdered(L"a", L"b"); }, "2/3281:"},
        {"StageNameOrderNotSameAsFlow",
         [](xmlcmd& c) { c.StageNameOrderNotSameAsFlow(L"Mid", 2, 3, L"", L"Top"); },
         "1/101: Accounts in Stage 'Mid' have 2 assignments to lower stages and 3 assignments "
         "to higher stages. Lower stage(s) are (none). Higher stage(s) are Top."},
        {"CannotOpenTableForWriting", [](xmlcmd& c) { c.CannotOpenTableForWriting(L"T"); },
         "2/3276: T"},
        {"CannotOpenFileForWriting", [](xmlcmd& c) { c.CannotOpenFileForWriting(L"F"); },
         "2/3220: F"},
        {"CycleInterior", [](xmlcmd& c) { c.CycleInterior(L"a"); }, "0/3277: a"},
        {"AcctLessCostIntraStage", [](xmlcmd& c) { c.AcctLessCostIntraStage(L"a"); }, "0/3222: a"},
        {"AcctLessCostCycle", [](xmlcmd& c) { c.AcctLessCostCycle(L"a"); }, "0/3278: a"},
        {"AssignToPriorStage", [](xmlcmd& c) { c.AssignToPriorStage(L"a"); }, "0/3228: a"},
        {"AttrUsedInMultStages", [](xmlcmd& c) { c.AttrUsedInMultStages(L"a"); }, "1/3229: a"},
        {"AttrNotFound", [](xmlcmd& c) { c.AttrNotFound(3); }, "2/3282: "},
        {"LoadingSimultaneousEquationSolverFailed",
         [](xmlcmd& c) { c.LoadingSimultaneousEquationSolverFailed(); }, "3/3267:"},
        {"InvalidModelPeriodScenario", [](xmlcmd& c) { c.InvalidModelPeriodScenario(); },
         "3/3283:"},
        {"EmptyFactTableName", [](xmlcmd& c) { c.EmptyFactTableName(); }, "3/3284:"},
        {"MissingStageSrc", [](xmlcmd& c) { c.MissingStageSrc(); }, "3/3285:"},
        {"MissingStageDst", [](xmlcmd& c) { c.MissingStageDst(); }, "3/3286:"},
        {"MissingStage", [](xmlcmd& c) { c.MissingStage(); }, "3/3287:"},
        {"NoAccts", [](xmlcmd& c) { c.NoAccts(); }, "3/3288:"},
        {"StagesNotUsed", [](xmlcmd& c) { c.StagesNotUsed(); }, "3/3289:"},
        {"InvalidStageName", [](xmlcmd& c) { c.InvalidStageName(L"S1"); }, "3/3290: S1"},
        {"RowCount", [](xmlcmd& c) { c.RowCount(123.0); }, "0/3297: 123 rows for Cube"},
        {"OperationCancelled", [](xmlcmd& c) { c.OperationCancelled(); },
         "3/3254: Multi-stage / Build"},
        {"UnexpectedError", [](xmlcmd& c) { c.UnexpectedError(); },
         "3/3089: Multi-stage Contribution"},
        {"UnexpectedError of an exception",
         [](xmlcmd& c) { c.UnexpectedError(CMSCV2Exception(4)); }, "3/3089:"},
        {"UnexpectedError with a text", [](xmlcmd& c) { c.UnexpectedError(L"lost"); },
         "3/3089: Multi-stage Contribution stopped: lost"},
        {"a catalogue text is no format",
         [](xmlcmd& c) { c.createReportEntry(3217, eLevelError, 9999, L"x"); },
         "2/3217: %n x 100% x"},
        {"a parameter without values stays as it is",
         [](xmlcmd& c) { c.createReportEntry(3217, eLevelError, 9999UL); },
         "2/3217: %n %d 100%% %1"},
        {"the inert operations post nothing",
         [](xmlcmd& c) {
             // Of these calls, only createReportEntry posts. Its parameter id 0 adds no text, so
             // the entry is the bare "2/3217:".
             c.MemNotInDim(L"a", L"b");
             c.MissingMemRef(L"a");
             c.set_fact_row_cnt(5, L"x");
             c.createReportEntry(3217, eLevelError, 0UL);
         },
         "2/3217:"},
    };
    // Registered once before the loop, because the cases that run later use message 9999.
    host.SetMessage(9999, L"%n %d 100%% %1");
    // A fresh Start before each case means each report list holds only that case's entry.
    for (const Case& c : cases) {
        Start(TestFact());
        c.post(*cmd);
        EXPECT_EQ(Reports(), std::vector<std::string>{c.report}) << c.name;
    }
}

TEST_F(XmlcmdTest, RowCountTexts)
{
    struct Case {
        double count;
        const char* cubeAction;
        std::vector<std::string> reports;
    };
    // Counts up to 17 digits are printed whole; larger ones switch to exponent form, as in the
    // last two numeric cases. A cube action of Ignore posts no count at all.
    const Case cases[] = {
        {123.0, "", {"0/3297: 123 rows for Cube"}},
        {0.0, "CountRows", {"0/3297: 0 rows for Cube"}},
        {12345678901234568.0, "", {"0/3297: 12345678901234568 rows for Cube"}},
        {1e17, "", {"0/3297: 1e+17 rows for Cube"}},
        {2.5e20, "", {"0/3297: 2e+20 rows for Cube"}},
        {5.0, "Ignore", {}},
    };
    for (const Case& c : cases) {
        FACTCMD request = TestFact();
        request.m_strCubeAction = std::wstring(c.cubeAction, c.cubeAction + std::strlen(c.cubeAction));
        Start(request);
        cmd->RowCount(c.count);
        EXPECT_EQ(Reports(), c.reports) << c.count;
    }
    // Two counts of one pair form one message whose description is the first count's.
    Start(TestFact());
    cmd->RowCount(5.0);
    cmd->RowCount(7.0);
    EXPECT_EQ(Reports(), std::vector<std::string>{"0/3297: 5 rows for Cube 7 rows for Cube"});
    // The summary is read after Commit; its entry for 3297 shows only the first count, 5.
    summary->Commit();
    EXPECT_NE(cmd->GetOperationSummary().find(L"Description=\"5: rows counted\""),
              std::wstring::npos);
}

// With the shipped catalogue texts, a posting that lacks one of its texts still fills every field
// of its entry, and a count without a named table is its message alone ("21: fact rows").
TEST_F(XmlcmdTest, NoEntryShowsAnUnfilledField)
{
    // These shipped texts replace the "M<id>" texts for their ids. Each %s takes one parameter, so
    // an empty parameter leaves its field blank and no raw %s shows.
    const std::pair<int, const wchar_t*> shipped[] = {
        {3333, L"Stage %s, dimension %s"}, {3337, L"%s rows written to %s"}, {3339, L"%s: %s"},
        {3341, L"%s: %s"},                 {3297, L"fact rows"},
    };
    for (const auto& [id, text] : shipped)
        host.SetMessage(id, text);
    struct Case {
        const char* name;
        const wchar_t* cubeAction;
        const wchar_t* externalName;
        std::function<void(xmlcmd&)> post;
        std::string report;
    };
    const Case cases[] = {
        {"a dimension without reference", L"", L"Cube", [](xmlcmd& c) { c.DimNotFound(9, L"Sales", 0, L""); },
         "2/3280: Stage Sales, dimension "},
        {"a dimension not in the stage", L"", L"Cube", [](xmlcmd& c) { c.DimNotInStage(9, L"Sales", L""); },
         "1/3216: Stage Sales, dimension "},
        {"a cancel while ignoring the cube", L"Ignore", L"Cube", [](xmlcmd& c) { c.OperationCancelled(); },
         "3/3254: Multi-stage: "},
        {"an error without text", L"", L"Cube", [](xmlcmd& c) { c.UnexpectedError(std::wstring()); },
         "3/3089: Multi-stage Contribution: "},
        {"a count with a table", L"CountRows", L"Cube", [](xmlcmd& c) { c.RowCount(21); },
         "0/3297: 21 rows written to Cube"},
        {"a count without a table", L"CountRows", L"", [](xmlcmd& c) { c.RowCount(21); }, "0/3297:"},
    };
    for (const Case& c : cases) {
        FACTCMD request = TestFact();
        request.m_strCubeAction = c.cubeAction;
        request.m_strExternalName = c.externalName;
        Start(request);
        c.post(*cmd);
        EXPECT_EQ(Reports(), std::vector<std::string>{c.report}) << c.name;
    }
    // Only the last case's state remains after the loop, since each Start begins again. That case
    // is the count without a table, so the summary and the level-1 log line both show "21: fact
    // rows".
    summary->Commit();
    EXPECT_NE(cmd->GetOperationSummary().find(L"Description=\"21: fact rows\""), std::wstring::npos);
    const auto lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::pair<int, std::string>{1, "  21: fact rows"}), lines.end());
}

TEST_F(XmlcmdTest, SmallOperations)
{
    Start(TestFact());
    // IdRef returns the reference when the last two numbers match and "Id=<n>" otherwise.
    EXPECT_EQ(xmlcmd::IdRef(12, L"R", 11), L"Id=12");
    EXPECT_EQ(xmlcmd::IdRef(12, L"R", 12), L"R");
    // isEqual treats a null pointer as an empty string and ignores letter case.
    EXPECT_TRUE(xmlcmd::isEqual(std::wstring(), nullptr));
    EXPECT_TRUE(xmlcmd::isEqual(std::wstring(), L""));
    EXPECT_FALSE(xmlcmd::isEqual(std::wstring(), L"a"));
    EXPECT_TRUE(xmlcmd::isEqual(L"ABC", std::wstring(L"abc")));
    EXPECT_FALSE(xmlcmd::isEqual(std::wstring(L"a"), nullptr));
    EXPECT_EQ(cmd->factTypeName(), L"Multi-stage");
    EXPECT_EQ(cmd->cubeActionName(), L"Build");
    EXPECT_EQ(cmd->AlgoName(), L"Multi-stage Contribution");
    EXPECT_EQ(cmd->fileVersion(), L"0.0.0.0");
    EXPECT_EQ(cmd->FormatError(3335, 17), L"Cycle 17");
    EXPECT_EQ(cmd->FormatError(3333, 1, 2), L"1 in 2");
    EXPECT_EQ(cmd->getResource(3335), L"Cycle %d");
    // An id with no registered text throws CZELTProcException instead of returning an empty
    // string.
    EXPECT_THROW(cmd->getResource(4242), CZELTProcException);

    // A filter is stored as {id, name, label, key, dims}. find_user_filter searches the name
    // regardless of case ("REF" finds "Ref") and never the label "Name".
    cmd->user_filters().push_back({-1, L"Ref", L"Name", 0, {}});
    EXPECT_EQ(cmd->find_user_filter(L"REF"), cmd->user_filters().begin());
    EXPECT_EQ(cmd->find_user_filter(L"Name"), cmd->user_filters().end());

    zeltMSCV2::CMSCV2Node node(L"n");
    // setAttrDbl writes 20 decimal digits, which exposes the binary value of 0.1. Attributes stay
    // in the order they are set.
    cmd->setAttrDbl(node, L"v", 0.1);
    cmd->setAttrBstr(node, L"t", L"x");
    ASSERT_EQ(node.Attributes().size(), 2u);
    EXPECT_EQ(node.Attributes()[0].GetValue(), L"0.10000000000000000555");
    EXPECT_EQ(node.Attributes()[1].GetValue(), L"x");
}

} // namespace
