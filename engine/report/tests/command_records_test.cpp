/*
 * Tests CXML, the command record, as it is filled from the host's CommandData request or from a
 * FACTCMD fact request. Request fields are copied one by one. Fact requests also reset some fields
 * to fixed values and append their attribute ids. Wide texts are converted and cut to fit fixed
 * buffers, and KeysFit checks that the period and scenario ids fit 16 bits.
 */
#include "engine/report/command_records.h"
#include "testing/locale_scope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using orvik::test::LocaleScope;

// Gives every field a distinct value, so a field copied into the wrong member shows up in the
// expectations below.
std::unique_ptr<CommandData> FilledRequest()
{
    auto data = std::make_unique<CommandData>();
    // Zero-filling first leaves every unset byte zero, so text fields that are never written read
    // as empty strings.
    std::memset(data.get(), 0, sizeof(CommandData));
    data->modelId = 12;
    data->periodId = 3;
    data->scenarioId = 1;
    std::strcpy(data->modelName, "Costing");
    std::strcpy(data->periodName, "March");
    std::strcpy(data->scenarioName, "Actual");
    std::strcpy(data->password, "secret");
    std::strcpy(data->traceFile, "trace.log");
    std::strcpy(data->benchmarkFile, "bench.csv");
    std::strcpy(data->memoryStatsFile, "mem.txt");
    std::memset(data->operationId, 'x', 63);
    std::strcpy(data->commandName, "SOMETHING");
    data->commandKind = 7;
    data->flowCost = 1;
    data->messageLimit = 50;
    data->driverSeqLimit = -1;
    // The value lies above 32 bits, so getting it back exactly shows that the full 64-bit value is
    // carried through.
    data->cubeConfigId = 0x100000002L;
    data->debug = 1;
    data->traceToFile = 2;
    data->traceToHostLog = 3;
    data->benchmark = 4;
    data->memoryStats = 5;
    data->operationIdGenerated = 1;
    data->databaseType = 2;
    data->checkOverdrivenSource = 1;
    data->checkUnassignedAccount = 2;
    data->checkZeroCostAccount = 3;
    data->checkEmptyAttribute = 4;
    data->checkNegativeDriverQty = 5;
    data->driverRules = 6;
    data->defaultOutputQty = 2.5;
    // The ids are static, so the pointer placed in the request stays valid after this function
    // returns.
    static int64_t ids[] = {11, 12};
    data->stageFilterCount = 2;
    data->stageFilterIds = ids;
    std::strcpy(data->stageFilterText, "MODULE");
    std::strcpy(data->factTableText, "Facts");
    return data;
}

TEST(CommandRecord, DefaultsAndComparisonWithNumbers)
{
    const CXML record;
    EXPECT_EQ(record.m_nModelId, 0);
    EXPECT_STREQ(record.m_szOperationId, "");
    EXPECT_EQ(record.m_nFlowCost, 0);
    EXPECT_EQ(record.m_pStageFilterIds, nullptr);
    EXPECT_TRUE(record.m_vecNumericAttrIds.empty());
    // The record's content is never compared: only the number's sign counts.
    EXPECT_FALSE(record == 0);
    EXPECT_FALSE(record == -1L);
    // Any positive number compares equal, while 0 and -1 do not.
    EXPECT_TRUE(record == 1);
    EXPECT_TRUE(record == 5L);
}

TEST(CommandRecord, FilledFromTheHostRequestFieldByField)
{
    const auto data = FilledRequest();
    CXML record;
    record.m_vecNumericAttrIds = {4};
    // Assigning the request copies its fields but leaves the record's own attribute list, set to
    // {4} here, untouched.
    record = *data;

    EXPECT_EQ(record.m_nModelId, 12);
    EXPECT_EQ(record.m_nPeriodId, 3);
    EXPECT_EQ(record.m_nScenarioId, 1);
    EXPECT_STREQ(record.m_szModelName, "Costing");
    EXPECT_STREQ(record.m_szPeriodName, "March");
    EXPECT_STREQ(record.m_szScenarioName, "Actual");
    EXPECT_STREQ(record.m_szTraceFile, "trace.log");
    EXPECT_STREQ(record.m_szBenchmarkFile, "bench.csv");
    EXPECT_STREQ(record.m_szMemFile, "mem.txt");
    EXPECT_EQ(std::string(record.m_szOperationId), std::string(63, 'x'));
    EXPECT_EQ(record.OperationId(), std::wstring(63, L'x'));
    EXPECT_STREQ(record.m_szCommand, "SOMETHING");
    EXPECT_EQ(record.m_nCommandKind, 7);
    EXPECT_EQ(record.m_nFlowCost, 1);
    EXPECT_EQ(record.m_nMsgLimit, 50);
    EXPECT_EQ(record.m_nSeqDriverLimit, -1);
    EXPECT_EQ(record.m_nCubeConfigId, 0x100000002L);
    EXPECT_EQ(record.m_nDebug, 1);
    EXPECT_EQ(record.m_nTraceToFile, 2);
    EXPECT_EQ(record.m_nTraceToHostLog, 3);
    EXPECT_EQ(record.m_nBenchmark, 4);
    EXPECT_EQ(record.m_nMemStats, 5);
    // The request's operationIdGenerated flag lands in m_nQuiet.
    EXPECT_EQ(record.m_nQuiet, 1);
    EXPECT_EQ(record.m_nDbType, 2);
    EXPECT_EQ(record.m_nCheckOverdrivenSource, 1);
    EXPECT_EQ(record.m_nCheckUnassigned, 2);
    EXPECT_EQ(record.m_nCheckZeroCost, 3);
    EXPECT_EQ(record.m_nCheckEmptyAttribute, 4);
    EXPECT_EQ(record.m_nCheckNegDriverQty, 5);
    EXPECT_EQ(record.m_nDriverRules, 6);
    EXPECT_EQ(record.m_dDefaultOutputQty, 2.5);
    EXPECT_EQ(record.m_nStageFilterCount, 2);
    // The stage filter ids are not copied: the record points at the request's own array.
    EXPECT_EQ(record.m_pStageFilterIds, data->stageFilterIds);
    EXPECT_STREQ(record.m_szStageFilter, "MODULE");
    EXPECT_STREQ(record.m_szFactTable, "Facts");
    // The attribute list is the record's own.
    EXPECT_EQ(record.m_vecNumericAttrIds, std::vector<long>{4});

    CXML fromPointer;
    fromPointer = data.get();
    EXPECT_EQ(fromPointer.m_nCubeConfigId, 0x100000002L);
    const CommandData* none = nullptr;
    // Assigning a null pointer leaves the record as it was, so model id 12 from the previous
    // assignment stays.
    fromPointer = none;
    EXPECT_EQ(fromPointer.m_nModelId, 12);
}

TEST(CommandRecord, FactRequestFillsKindNameAndFixedValues)
{
    struct Case {
        const wchar_t* keyword;
        int32_t method;
    };
    // Each keyword comes with its method number, and that number becomes the command kind.
    for (const Case& c : {Case{L"RCI", 3}, Case{L"RC", 2}, Case{L"MSC", 1}, Case{L"SSC", 0}}) {
        FACTCMD fact;
        fact.m_nModelId = 12;
        fact.m_nPeriodId = 3;
        fact.m_nScenarioId = 1;
        std::strcpy(fact.m_szPeriodName, "March");
        fact.m_strMethod = c.keyword;
        fact.m_nMethod = c.method;
        fact.m_strOperationId = L"OP9";
        fact.m_strTraceFile = L"t.log";
        fact.m_nMsgLimit = 20;
        fact.m_nQuiet = 1;
        fact.m_nCubeConfigId = 8;
        std::strcpy(fact.m_szFilterType, "ACCOUNT");
        std::strcpy(fact.m_szFactTable, "Contribution");

        CXML record;
        // These fields are set beforehand so the expectations can show that the fact assignment
        // overwrites them with fixed values.
        record.m_nSeqDriverLimit = 5;
        record.m_nCheckZeroCost = 1;
        record.m_nDriverRules = 1;
        record.m_dDefaultOutputQty = 3;
        record = fact;
        EXPECT_EQ(record.m_nCommandKind, c.method) << c.keyword;
        EXPECT_EQ(record.OperationId(), L"OP9");
        EXPECT_EQ(record.m_nSeqDriverLimit, -1);
        EXPECT_EQ(record.m_nCheckZeroCost, 0);
        EXPECT_EQ(record.m_nDriverRules, 0);
        EXPECT_EQ(record.m_dDefaultOutputQty, 0.0);
        EXPECT_EQ(record.m_nMsgLimit, 20);
        EXPECT_EQ(record.m_nQuiet, 1);
        EXPECT_EQ(record.m_nCubeConfigId, 8);
        EXPECT_STREQ(record.m_szPeriodName, "March");
        EXPECT_STREQ(record.m_szTraceFile, "t.log");
        EXPECT_STREQ(record.m_szStageFilter, "ACCOUNT");
        EXPECT_STREQ(record.m_szFactTable, "Contribution");
        // The command name is widened byte by byte for the comparison, which is enough for these
        // ASCII keywords.
        std::wstring name(record.m_szCommand, record.m_szCommand + std::strlen(record.m_szCommand));
        EXPECT_EQ(name, c.keyword);
    }
}

TEST(CommandRecord, FactAttributeIdsAppendInListOrder)
{
    FACTCMD first;
    first.m_vecAttrDefs.resize(2);
    first.m_vecAttrDefs[0].m_nAttrId = 7;
    first.m_vecAttrDefs[1].m_nAttrId = 9;
    FACTCMD second;
    second.m_vecAttrDefs.resize(1);
    second.m_vecAttrDefs[0].m_nAttrId = 0x200000001L;

    CXML record;
    record = first;
    EXPECT_EQ(record.m_vecNumericAttrIds, (std::vector<long>{7, 9}));
    record = second;
    // A second fact request appends its ids after the first one's instead of replacing them, and
    // 0x200000001 is kept whole.
    EXPECT_EQ(record.m_vecNumericAttrIds, (std::vector<long>{7, 9, 0x200000001L}));
}

TEST(CommandRecord, WideTextsAreCutToFitAtACharacterBoundary)
{
    LocaleScope utf8("C.UTF-8");
    if (!utf8.Active())
        GTEST_SKIP() << "no C.UTF-8 locale";
    FACTCMD fact;
    fact.m_strOperationId = std::wstring(62, L'a') + L"\u00e9z"; // the accent takes 2 bytes
    fact.m_strMethod = std::wstring(40, L'M');
    CXML record;
    record = fact;
    // The 62 one-byte a's plus the two-byte accent make 64 bytes, which do not fit, so the cut
    // falls before the accent and z is dropped too.
    EXPECT_EQ(std::string(record.m_szOperationId), std::string(62, 'a'));
    // The command text keeps 31 of the 40 characters.
    EXPECT_EQ(std::string(record.m_szCommand), std::string(31, 'M'));

    fact.m_strOperationId = std::wstring(61, L'a') + L"\u00e9z";
    record = fact;
    // With 61 a's the accent ends at byte 63 and is kept, so only z is cut.
    EXPECT_EQ(record.OperationId(), std::wstring(61, L'a') + L"\u00e9");
}

TEST(CommandRecord, PeriodAndScenarioMustFitSixteenBits)
{
    struct Case {
        int64_t period;
        int64_t scenario;
        bool fits;
    };
    // Both ids must lie in the signed 16-bit range -32768..32767. 40000 and -32769 fall just
    // outside it, and 0x100000003 is refused because of its high bits.
    for (const Case& c :
         {Case{3, 1, true}, Case{32767, -32768, true}, Case{-1, 0, true}, Case{70000, 1, false},
          Case{40000, 1, false}, Case{3, -32769, false}, Case{0x100000003L, 1, false}}) {
        CXML record;
        record.m_nPeriodId = c.period;
        record.m_nScenarioId = c.scenario;
        EXPECT_EQ(record.KeysFit(), c.fits) << c.period << " " << c.scenario;
    }
}

} // namespace
