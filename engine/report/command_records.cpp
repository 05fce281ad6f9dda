/*
 * Copies texts into the record's fixed narrow arrays and fills a CXML from either the host's
 * CommandData or a fact request. Each copy helper ends in the length-bounded CopyNarrow, which
 * walks the text one locale character at a time so that a cut never splits a multibyte character.
 * The CommandData assignment copies the settings field by field. The FACTCMD assignment sets the
 * calculation-only settings to fixed values and narrows the request's wide texts. In both, the
 * stage-filter ids are read through the source's pointer, so that array must stay alive while the
 * record is used.
 */
#include "engine/report/command_records.h"

#include "engine/foundation/text_conv.h"

#include <cstring>
#include <cwchar>

void CopyNarrow(char* out, size_t capacity, const char* text)
{
    CopyNarrow(out, capacity, text, text ? std::strlen(text) : 0);
}

void CopyNarrow(char* out, size_t capacity, const char* text, size_t length)
{
    // With no room even for the terminator nothing is written, not even out[0].
    if (capacity == 0)
        return;
    size_t used = 0;
    if (text) {
        std::mbstate_t state{};
        while (used < length) {
            size_t step = std::mbrlen(text + used, length - used, &state);
            if (step == 0 || step == static_cast<size_t>(-1) || step == static_cast<size_t>(-2)) {
                // A byte that starts no character of the locale is kept as it is.
                step = 1;
                // Resetting the conversion state lets the byte after an invalid or incomplete one
                // start a fresh character.
                state = std::mbstate_t{};
            }
            // The copy stops before the first character that would leave no room for the
            // terminator. Example: capacity 4 and "abcdef" keep "abc"; capacity 4 with one byte
            // followed by a two-byte character keeps only the one byte, since 1 + 2 > 3.
            if (used + step > capacity - 1)
                break;
            used += step;
        }
        std::memcpy(out, text, used);
    }
    out[used] = '\0';
}

void CopyWide(char* out, size_t capacity, const wchar_t* text)
{
    // A text the locale cannot convert ends where the conversion stopped.
    std::string narrow;
    WideToLocale(text, narrow);
    CopyNarrow(out, capacity, narrow.c_str());
}

CXML& CXML::operator=(const CommandData& data)
{
    m_nModelId = data.modelId;
    m_nPeriodId = data.periodId;
    m_nScenarioId = data.scenarioId;
    CopyField(m_szModelName, data.modelName);
    CopyField(m_szPeriodName, data.periodName);
    CopyField(m_szScenarioName, data.scenarioName);
    m_nMsgLimit = data.messageLimit;
    m_nSeqDriverLimit = data.driverSeqLimit;
    m_nCubeConfigId = data.cubeConfigId;
    m_nDbType = data.databaseType;
    m_nCheckOverdrivenSource = data.checkOverdrivenSource;
    m_nCheckUnassigned = data.checkUnassignedAccount;
    m_nCheckZeroCost = data.checkZeroCostAccount;
    m_nCheckEmptyAttribute = data.checkEmptyAttribute;
    m_nCheckNegDriverQty = data.checkNegativeDriverQty;
    m_nDriverRules = data.driverRules;
    m_dDefaultOutputQty = data.defaultOutputQty;
    m_nDebug = data.debug;
    m_nTraceToFile = data.traceToFile;
    m_nTraceToHostLog = data.traceToHostLog;
    m_nBenchmark = data.benchmark;
    m_nMemStats = data.memoryStats;
    m_nQuiet = data.operationIdGenerated;
    CopyField(m_szTraceFile, data.traceFile);
    CopyField(m_szBenchmarkFile, data.benchmarkFile);
    CopyField(m_szMemFile, data.memoryStatsFile);
    CopyField(m_szOperationId, data.operationId);
    CopyField(m_szCommand, data.commandName);
    CopyField(m_szStageFilter, data.stageFilterText);
    CopyField(m_szFactTable, data.factTableText);
    m_nCommandKind = data.commandKind;
    m_nFlowCost = data.flowCost;
    m_nStageFilterCount = data.stageFilterCount;
    // Only the pointer is taken: the ids stay in the host's array, and m_nStageFilterCount says
    // how many of them to read.
    m_pStageFilterIds = data.stageFilterIds;
    return *this;
}

CXML& CXML::operator=(const CommandData* data)
{
    // A null request leaves the record as it was.
    if (data)
        *this = *data;
    return *this;
}

CXML& CXML::operator=(const FACTCMD& fact)
{
    m_nModelId = fact.m_nModelId;
    m_nPeriodId = fact.m_nPeriodId;
    m_nScenarioId = fact.m_nScenarioId;
    CopyField(m_szModelName, fact.m_szModelName);
    CopyField(m_szPeriodName, fact.m_szPeriodName);
    CopyField(m_szScenarioName, fact.m_szScenarioName);

    // A fact request has no calculation settings. The driver-sequence limit becomes -1 (none), and
    // the checks, driver rules and default output quantity are cleared. m_nFlowCost is not
    // assigned and keeps its previous value.
    m_nSeqDriverLimit = -1;
    m_nMsgLimit = fact.m_nMsgLimit;
    m_dDefaultOutputQty = 0.0;
    m_nCheckOverdrivenSource = 0;
    m_nCheckUnassigned = 0;
    m_nCheckZeroCost = 0;
    m_nCheckEmptyAttribute = 0;
    m_nCheckNegDriverQty = 0;
    m_nDriverRules = 0;

    m_nDbType = fact.m_nDbType;
    m_nDebug = fact.m_nDebug;
    m_nTraceToFile = fact.m_nTraceToFile;
    m_nTraceToHostLog = fact.m_nTraceToHostLog;
    m_nBenchmark = fact.m_nBenchmark;
    m_nMemStats = fact.m_nMemStats;
    m_nQuiet = fact.m_nQuiet;
    m_nCubeConfigId = fact.m_nCubeConfigId;

    // The operation id names rows in the database: it is converted whole or refused.
    CopyNarrow(m_szOperationId, SqlNarrow(fact.m_strOperationId).c_str());
    CopyWide(m_szCommand, fact.m_strMethod);
    CopyWide(m_szTraceFile, fact.m_strTraceFile);
    CopyWide(m_szBenchmarkFile, fact.m_strBenchmarkFile);
    CopyWide(m_szMemFile, fact.m_strMemFile);

    // GENINFO's method numbers 1 to 3 match eCmdFactEngine, eCmdSingleStage and eCmdMultiStage,
    // and its 0 reads as eCmdCalculate.
    m_nCommandKind = fact.m_nMethod;

    // The ids are appended, not replaced: assigning the same request with three attributes twice
    // leaves six ids.
    for (const ATTRDEF1& attribute : fact.m_vecAttrDefs)
        m_vecNumericAttrIds.push_back(static_cast<long>(attribute.m_nAttrId));

    m_nStageFilterCount = fact.m_nStageFilterCount;
    m_pStageFilterIds = fact.m_pStageFilterIds;
    CopyField(m_szStageFilter, fact.m_szFilterType);
    CopyField(m_szFactTable, fact.m_szFactTable);
    return *this;
}

std::wstring CXML::OperationId() const { return SqlWide(m_szOperationId); }

bool CXML::KeysFit() const
{
    // Period() and Scenario() of the model context keep only the low 16 bits, so a period id of
    // 40000 would read as -25536. This check lets a caller refuse such ids beforehand.
    auto fits = [](int64_t id) { return id >= INT16_MIN && id <= INT16_MAX; };
    return fits(m_nPeriodId) && fits(m_nScenarioId);
}
