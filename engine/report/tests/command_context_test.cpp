/*
 * Tests how CCommandContext builds its model, parameter and report contexts from a command record.
 * The model context reads ids, names, file names and flags from the record it was attached with.
 * The parameter context derives limits, verification bits and cube settings, and caches both
 * computed values and sub-contexts. Copies and assignments point their document at the source
 * context. TestRecord supplies the baseline values that several expectations rely on.
 */
#include "engine/report/command_context.h"

#include "engine/report/tests/report_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using orvik::test::TestRecord;

TEST(CommandContext, PeriodAndScenarioAreTheLowSixteenBits)
{
    CXML record = TestRecord();
    record.m_nPeriodId = 70000;
    record.m_nScenarioId = 40000;
    CCommandContext cc(record, L"Calculate", nullptr);
    // Only the low 16 bits are kept, so 70000 becomes 70000 - 65536 = 4464.
    EXPECT_EQ(cc.m_oModelContext.Period(), 4464);
    EXPECT_LT(cc.m_oModelContext.Scenario(), 0);
    // 40000 is above the signed 16-bit range, so it wraps to 40000 - 65536 = -25536.
    EXPECT_EQ(cc.m_oModelContext.Scenario(), static_cast<short>(40000));
}

TEST(CommandContext, ModelContextReadsTheRecord)
{
    CXML record = TestRecord();
    record.m_nCubeConfigId = 6;
    record.m_dDefaultOutputQty = 1.5;
    record.m_nBenchmark = 1;
    std::strcpy(record.m_szTraceFile, "t.log");
    std::strcpy(record.m_szBenchmarkFile, "b.csv");
    std::strcpy(record.m_szMemFile, "m.txt");
    CCommandContext cc(record, L"Calculate", nullptr);
    const CModelContext& model = cc.m_oModelContext;
    // Model 12, period 3, scenario 1, the names and operation id A7 come from TestRecord; the test
    // sets only the remaining fields.
    EXPECT_EQ(model.Model(), 12);
    EXPECT_EQ(model.Period(), 3);
    EXPECT_EQ(model.Scenario(), 1);
    EXPECT_EQ(model.CubeConfigId(), 6);
    EXPECT_EQ(model.DefaultOutputQuantity(), 1.5);
    EXPECT_EQ(model.ModelName(), L"Costing");
    EXPECT_EQ(model.PeriodName(), L"P");
    EXPECT_EQ(model.ScenarioName(), L"S");
    EXPECT_EQ(model.TraceFileName(), L"t.log");
    EXPECT_EQ(model.BenchmarkFileName(), L"b.csv");
    EXPECT_EQ(model.MemFileName(), L"m.txt");
    EXPECT_EQ(model.OperationId(), L"A7");
    // Only m_nBenchmark was set, so only the benchmark flag is on.
    EXPECT_TRUE(model.IsBenchmarkDataNeeded());
    EXPECT_FALSE(model.IsTraceDataNeeded());
    EXPECT_FALSE(model.IsMemeoryDataNeeded());
    EXPECT_EQ(cc.xml().m_nCubeConfigId, 6);
}

TEST(CommandContext, AttachedContextsKeepTheRecordOfTheirAttachment)
{
    CCommandContext cc(TestRecord(), L"Calculate", nullptr);
    cc.m_oXml.m_nModelId = 99;
    // The model context keeps the record as it was when attached, so a later change to m_oXml
    // shows through xml() but not through Model().
    EXPECT_EQ(cc.m_oModelContext.Model(), 12);
    EXPECT_EQ(cc.xml().m_nModelId, 99);
}

TEST(CommandContext, BlankAndUnattachedContextsAnswerEmpty)
{
    const CModelContext unattached;
    EXPECT_EQ(unattached.ModelName(), L"");
    EXPECT_EQ(unattached.Document(), nullptr);

    CCommandContext blank(CXML(), L"<blank>", nullptr);
    // A default CXML yields zero ids and empty names, while the command name passed in is kept as
    // given.
    EXPECT_EQ(blank.m_oModelContext.Model(), 0);
    EXPECT_EQ(blank.m_oModelContext.Period(), 0);
    EXPECT_EQ(blank.m_oModelContext.Scenario(), 0);
    EXPECT_EQ(blank.m_oModelContext.ModelName(), L"");
    EXPECT_EQ(blank.m_oModelContext.PeriodName(), L"");
    EXPECT_EQ(blank.m_oReportContext.CommandName(), L"<blank>");
    EXPECT_EQ(blank.GetOperationSummary(), L"");
    // Without a summary nothing is recorded and nothing fails.
    blank.m_oReportContext.CycleToSelf(7);
    blank.m_oReportContext.OperationCancelled();
}

TEST(CommandContext, SequencedDriverLimit)
{
    struct Case {
        int64_t limit;
        int expected;
    };
    // The table pins -1 and 99 to INT_MAX while 0, 5 and 100 pass through unchanged; the streamed
    // limit names a failing case.
    for (const Case& c :
         {Case{-1, INT_MAX}, Case{99, INT_MAX}, Case{0, 0}, Case{5, 5}, Case{100, 100}}) {
        CXML record = TestRecord();
        record.m_nSeqDriverLimit = c.limit;
        CCommandContext cc(record, L"Calculate", nullptr);
        EXPECT_EQ(cc.m_oParameterContext.SequencedDriverLimit(), c.expected) << c.limit;
    }
}

TEST(CommandContext, ParameterValuesAreComputedOnce)
{
    CXML record = TestRecord();
    record.m_nSeqDriverLimit = 5;
    record.m_nMsgLimit = -1;
    CCommandContext cc(record, L"Calculate", nullptr);
    EXPECT_EQ(cc.m_oParameterContext.SequencedDriverLimit(), 5);
    // A message limit of -1 likewise reads as INT_MAX.
    EXPECT_EQ(cc.m_oParameterContext.MessageLimit(), INT_MAX);
    // A copy made afterwards keeps the computed values.
    CParameterContext copy(cc.m_oParameterContext);
    // Detaching the document after the first reads shows that the values were cached rather than
    // read again from the record.
    cc.m_oParameterContext.SetDocument(nullptr);
    EXPECT_EQ(cc.m_oParameterContext.SequencedDriverLimit(), 5);
    EXPECT_EQ(copy.SequencedDriverLimit(), 5);
    EXPECT_EQ(copy.MessageLimit(), INT_MAX);
}

TEST(CommandContext, FixedAnswers)
{
    CXML record = TestRecord();
    record.m_nDriverRules = 3;
    CCommandContext cc(record, L"Calculate", nullptr);
    EXPECT_EQ(cc.m_oParameterContext.FlowCost(), eFlowCostAll);
    EXPECT_FALSE(cc.m_oParameterContext.IncludeDiagnostic());
    EXPECT_FALSE(cc.m_oParameterContext.IsBuildCubes());
    // A non-zero m_nDriverRules, here 3, turns driver rules on.
    EXPECT_TRUE(cc.m_oParameterContext.IsDriverRulesEnabled());
    EXPECT_TRUE(cc.m_oModelContext.exists());
    // attrBstr answers with the very name it was asked for.
    EXPECT_EQ(cc.m_oModelContext.attrBstr(L"x"), L"x");
    EXPECT_EQ(cc.m_oModelContext.Options()->MultiStageCubeType(), eStageTypeDefault);
    EXPECT_EQ(cc.m_oModelContext.Options()->BaseCurrencyAlphaSymbol(), L"");
}

TEST(CommandContext, VerificationChecks)
{
    CXML record = TestRecord();
    CCommandContext none(record, L"Verify", nullptr);
    // Each enabled check adds one bit to VerifyModelOption, so with none enabled the option is 0.
    EXPECT_EQ(none.m_oParameterContext.VerifyModelOption(), 0u);

    record.m_nCheckEmptyAttribute = 1;
    CCommandContext empty(record, L"Verify", nullptr);
    // The empty-attribute check on its own gives bit 0x08.
    EXPECT_EQ(empty.m_oParameterContext.VerifyModelOption(), 0x08u);
    EXPECT_TRUE(empty.m_oParameterContext.CheckEmptyAttribute());
    EXPECT_FALSE(empty.m_oParameterContext.CheckZeroCostAccount());

    record.m_nCheckOverdrivenSource = 1;
    record.m_nCheckUnassigned = 1;
    record.m_nCheckZeroCost = 1;
    record.m_nCheckNegDriverQty = 1;
    CCommandContext all(record, L"Verify", nullptr);
    // With all five checks on, the bits combine to 0x1F.
    EXPECT_EQ(all.m_oParameterContext.VerifyModelOption(), 0x1Fu);
    EXPECT_TRUE(all.m_oParameterContext.CheckOverdrivenAccount());
    EXPECT_TRUE(all.m_oParameterContext.CheckUnassignedAccount());
    EXPECT_TRUE(all.m_oParameterContext.CheckNegDriverQuantity());
}

TEST(CommandContext, CubeStageSettingsFollowTheStageFilterText)
{
    struct Case {
        const char* text;
        EStageType stage;
        EStageFilterType filter;
    };
    // The match ignores case but not padding: "Module " with a trailing space falls back to the
    // account stage and filter, just as the empty text does.
    for (const Case& c : {Case{"module", eStageTypeModule, eStageFilterModule},
                          Case{"MODULE", eStageTypeModule, eStageFilterModule},
                          Case{"Module ", eStageTypeAccount, eStageFilterAccount},
                          Case{"", eStageTypeAccount, eStageFilterAccount}}) {
        CXML record = TestRecord();
        std::strcpy(record.m_szStageFilter, c.text);
        std::strcpy(record.m_szFactTable, "Facts");
        CCommandContext cc(record, L"Contribution", nullptr);
        CCubeContext* cube = cc.m_oParameterContext.CubeContext(eCubeMultiStage);
        EXPECT_EQ(cube->StageType(), c.stage) << c.text;
        EXPECT_EQ(cube->StageFilterType(), c.filter) << c.text;
        EXPECT_EQ(cube->FactTable(), L"Facts");
        // The cube type stays eCubeNone until SetCubeType is called, while Build and
        // CreateFactRecords are both on for this command.
        EXPECT_EQ(cube->CubeType(), eCubeNone);
        EXPECT_TRUE(cube->Build());
        EXPECT_TRUE(cube->CreateFactRecords());
    }
}

TEST(CommandContext, CubeFiltersReadTheStageFilterIds)
{
    CXML record = TestRecord();
    CCommandContext none(record, L"Contribution", nullptr);
    CCubeContext* empty = none.m_oParameterContext.CubeContext(eCubeMultiStage);
    // With no stage filter ids, the module filter falls back to the cost-object module alone.
    EXPECT_EQ(empty->GetStageModuleFilter(), std::set<EModule>{eModuleCostObject});
    std::set<long> accounts{5};
    // The account filter adds to the set passed in, so with no ids it leaves {5} unchanged.
    empty->GetStageAccountFilter(accounts);
    EXPECT_EQ(accounts, std::set<long>{5});

    const int64_t ids[] = {1, 2, 7};
    record.m_nStageFilterCount = 3;
    // The record only points at the local array, so ids must stay alive for as long as the context
    // reads it.
    record.m_pStageFilterIds = ids;
    CCommandContext cc(record, L"Contribution", nullptr);
    CCubeContext* cube = cc.m_oParameterContext.CubeContext(eCubeMultiStage);
    // The same ids are read as modules: 1 and 2 give the resource and activity modules, and 7 is
    // kept as EModule(7).
    EXPECT_EQ(cube->GetStageModuleFilter(),
              (std::set<EModule>{eModuleResource, eModuleActivity, EModule(7)}));
    cube->GetStageAccountFilter(accounts);
    // The three ids are merged into the existing set, which still holds 5.
    EXPECT_EQ(accounts, (std::set<long>{1, 2, 5, 7}));
    // The ids are read from the command context at each call.
    cc.m_oXml.m_nStageFilterCount = 1;
    EXPECT_EQ(cube->GetStageModuleFilter(), std::set<EModule>{eModuleResource});
}

TEST(CommandContext, CubeAndOptionContextsAreMadeOnce)
{
    CXML record = TestRecord();
    record.m_vecNumericAttrIds = {7, 9};
    CCommandContext cc(record, L"Contribution", nullptr);
    CCubeContext* cube = cc.m_oParameterContext.CubeContext(eCubeMultiStage);
    // A second request for the same cube kind returns the same object, so any setting made on it
    // persists.
    EXPECT_EQ(cc.m_oParameterContext.CubeContext(eCubeMultiStage), cube);
    cube->SetCubeType(eCubeMultiStage);
    EXPECT_EQ(cube->CubeType(), eCubeMultiStage);

    CParameterContext copy(cc.m_oParameterContext);
    // A copied parameter context builds its own cube context instead of sharing the source's.
    EXPECT_NE(copy.CubeContext(eCubeMultiStage), cube);

    CModelOptionContext* options = cc.m_oModelContext.Options();
    EXPECT_EQ(cc.m_oModelContext.Options(), options);
    std::vector<long> ids{1};
    options->GetNumericAttributesInCubes(ids);
    // The call replaces the caller's list with the record's numeric attribute ids, so {1} becomes
    // {7, 9}.
    EXPECT_EQ(ids, (std::vector<long>{7, 9}));

    // A copied model context makes its own option context.
    CModelContext model(cc.m_oModelContext);
    EXPECT_NE(model.Options(), options);
    model.Options()->GetNumericAttributesInCubes(ids);
    EXPECT_EQ(ids, (std::vector<long>{7, 9}));
}

TEST(CommandContext, CopiesReferToTheSourceCommandContext)
{
    COperationSummary* none = nullptr;
    CCommandContext source(TestRecord(), L"Calculate", none);
    CCommandContext copy(source);
    // The copy's document is the source context, not the copy itself, so the copy's model context
    // refers back to source.
    EXPECT_EQ(copy.m_oModelContext.Document(), &source);
    EXPECT_EQ(copy.m_oReportContext.CommandName(), L"Calculate");
    EXPECT_EQ(copy.m_oModelContext.Model(), 12);

    CCommandContext blank(CXML(), L"<blank>", nullptr);
    // Assignment works the same way: blank now refers to source and carries its record.
    blank = source;
    EXPECT_EQ(blank.m_oModelContext.Document(), &source);
    EXPECT_EQ(blank.xml().m_nModelId, 12);
}

TEST(CommandContext, AttributeLookupsByName)
{
    CXML record = TestRecord();
    record.m_nMsgLimit = 0x100000007L;
    record.m_nCheckUnassigned = 1;
    CCommandContext cc(record, L"Verify", nullptr);
    const CContextBase& base = cc.m_oParameterContext;
    // attrInt reads 0x100000007 as 7, keeping the low 32 bits, and an unknown name returns the
    // default, here 4.
    EXPECT_EQ(base.attrInt(ZELTXML_MESSAGE_LIMIT_ATTR, -1), 7);
    EXPECT_EQ(base.attrInt(L"Other", 4), 4);
    // attrBool treats a non-zero value as true, so the message limit of 7 reads as true.
    EXPECT_TRUE(base.attrBool(ZELTXML_MESSAGE_LIMIT_ATTR, false));
    EXPECT_TRUE(base.attrBool(ZELTXML_VERIFY_UNASSIGNED_ACCOUNT, false));
    EXPECT_FALSE(base.attrBool(L"unassignedaccount", false)); // names are case-sensitive
    EXPECT_TRUE(base.attrBool(ZELTXML_DIAG_ATTR, true));
}

} // namespace
