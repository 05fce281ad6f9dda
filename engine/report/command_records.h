// The engine's command records. CXML describes one engine operation (model, period, scenario,
// operation, limits, options, log files, operation id); the entry points fill it from the
// host's CommandData or from a fact request (FACTCMD), and the command contexts read it.
// FACTCMD is the fact-generation request: its general part GENINFO followed by the lists of
// attribute, stage, dimension and member definitions.
//
// Texts of CXML are narrow, NUL-terminated and always fit their arrays (a longer source is cut
// at a character boundary); the texts of FACTCMD are wide, apart from its three names and its
// two 64-byte texts.
#ifndef ORVIK_ENGINE_REPORT_COMMAND_RECORDS_H
#define ORVIK_ENGINE_REPORT_COMMAND_RECORDS_H

#include "abi/requests.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// ---- the fact request -----------------------------------------------------------------------

// One attribute to include in a fact table.
struct ATTRDEF1 {
    int32_t m_nId = 0; // the statement's sequence number
    std::wstring m_strName;
    int64_t m_nAttrId = 0; // the numeric attribute id
    long m_nReserved = 0;  // read by nobody
};

// One stage of a multi-stage fact table.
struct STAGEDEF1 {
    int32_t m_nId = 0; // the statement's sequence number
    std::wstring m_strName;
    std::wstring m_strReference;
    std::wstring m_strType;     // "STAGE" or "MODULE"
    std::wstring m_strCostFlow; // the key choice: "IN", "OUT" or empty
    long m_nStageId = 0;        // negative when the stage is found by its reference
    long m_nReserved = 0;       // read by nobody
};

// One dimension filter of a stage.
struct DIMDEF1 {
    int32_t m_nId = 0;           // the statement's sequence number
    std::wstring m_strName;      // the stage text
    std::wstring m_strReference; // the dimension text
    int64_t m_nDimensionId = 0;
    long m_nLevel = 0;    // the member level
    long m_nReserved = 0; // read by nobody
};

// One member filter of a dimension filter.
struct MEMDEF1 {
    int64_t m_nDimensionId = 0;
    int64_t m_nMemberId = -1;    // -1 when the member is given by reference
    std::wstring m_strReference; // empty when the member is given by id
};

// The general part of a fact request. Every number starts at 0 and every text empty.
struct GENINFO {
    int64_t m_nModelId = 0;
    int64_t m_nPeriodId = 0;
    int64_t m_nScenarioId = 0;
    int32_t m_nPairCount = 0; // the builder sets 1: the pair above
    char m_szModelName[256] = {};
    char m_szPeriodName[256] = {};
    char m_szScenarioName[256] = {};
    std::wstring m_strOperationId;
    std::wstring m_strModelConnection; // first connection text
    std::wstring m_strAdminConnection; // second connection text
    std::wstring m_strWriteConnection; // write connection text
    std::wstring m_strTraceFile;
    std::wstring m_strBenchmarkFile;
    std::wstring m_strMemFile;
    // The request's user id, password and data source name; nothing in the engine reads them.
    std::wstring m_strUserId;
    std::wstring m_strPassword;
    std::wstring m_strDataSource;
    int64_t m_nMsgLimit = 0; // -1 no limit
    int32_t m_nValidateReduction = 0;
    int32_t m_nDiagnostics = 0;
    int32_t m_nMethod = 0;        // 1 fact engine, 2 single-stage, 3 multi-stage, 0 none
    std::wstring m_strCubeAction; // "CountRows" or "Ignore"
    std::wstring m_strMethod;     // "MSC", "RC" or "RCI"
    std::wstring m_strFactTable;
    std::wstring m_strExternalName;
    std::wstring m_strStageDefinition; // how the stages are defined
    std::wstring m_strFormat;
    int32_t m_nSuppressZeroCosts = 0;
    // 1 unless the fact format "6.3" was asked for: a cleared dimension key is then written as
    // the dimension's None member.
    int32_t m_nNullToNone = 0;
    int32_t m_nDebug = 0;
    int32_t m_nTraceToFile = 0;
    int32_t m_nTraceToHostLog = 0;
    int32_t m_nBenchmark = 0;
    int32_t m_nMemStats = 0;
    int32_t m_nQuiet = 0; // the operation id was generated locally
    int32_t m_nDbType = 0;
    int64_t m_nCubeConfigId = 0;
    int32_t m_nStageFilterCount = 0;
    int64_t* m_pStageFilterIds = nullptr; // owned by the builder of the request
    char m_szFilterType[64] = {};         // the stage-filter text: "ACCOUNT", "MODULE" or empty
    char m_szFactTable[64] = {};
};

struct FACTCMD : GENINFO {
    std::vector<std::wstring> m_vecTexts1; // left empty by the builder
    std::vector<std::wstring> m_vecTexts2; // left empty by the builder
    std::vector<ATTRDEF1> m_vecAttrDefs;
    std::vector<STAGEDEF1> m_vecStageDefs;
    std::vector<DIMDEF1> m_vecDimDefs;
    std::vector<MEMDEF1> m_vecMemDefs;
    long m_nMemberCounter = 0; // used while the member list is built
};

// ---- the command record -----------------------------------------------------------------------

// Command kinds (also the Source column of the stored report).
enum ECommandKind : int32_t {
    eCmdCalculate = 0,
    eCmdFactEngine = 1,
    eCmdSingleStage = 2,
    eCmdMultiStage = 3,
    eCmdVerify = 4,
    eCmdApplyAttributes = 5,
};

class CXML {
public:
    CXML() = default;
    CXML(const CXML&) = default;
    CXML& operator=(const CXML&) = default;
    ~CXML() = default;

    // Fills the record from the host's request; the numeric attribute ids are not touched.
    CXML& operator=(const CommandData& data);
    CXML& operator=(const CommandData* data);
    // Fills the record from a fact request; the numeric attribute ids are appended.
    CXML& operator=(const FACTCMD& fact);

    // The operation id in the process locale's wide form. It names rows in the database, so an
    // id that the locale cannot convert whole throws CZELTProcException(kSqlRefused).
    std::wstring OperationId() const;
    // True exactly when the number is positive; the record's content is not compared.
    bool operator==(long number) const { return number > 0; }
    bool operator==(int number) const { return number > 0; }
    CXML copy(bool) const { return *this; }

    // True when the period id and the scenario id fit the engine's 16-bit keys.
    bool KeysFit() const;

    int64_t m_nModelId = 0;
    int64_t m_nPeriodId = 0;
    int64_t m_nScenarioId = 0;
    char m_szModelName[256] = {};
    char m_szPeriodName[256] = {};
    char m_szScenarioName[256] = {};
    char m_szTraceFile[256] = {};
    char m_szBenchmarkFile[256] = {};
    char m_szMemFile[256] = {};
    char m_szOperationId[64] = {};
    char m_szCommand[32] = {};     // "CALC", "APPLYATTRS", "MDLVRFY" or a fact method
    int32_t m_nCommandKind = 0;    // ECommandKind
    int64_t m_nFlowCost = 0;       // the calculation runs only when set
    int64_t m_nMsgLimit = 0;       // -1 no limit
    int64_t m_nSeqDriverLimit = 0; // -1 none
    int64_t m_nCubeConfigId = 0;
    int32_t m_nDebug = 0;
    int32_t m_nTraceToFile = 0;
    int32_t m_nTraceToHostLog = 0;
    int32_t m_nBenchmark = 0;
    int32_t m_nMemStats = 0;
    int32_t m_nQuiet = 0; // the operation id was generated locally
    int32_t m_nDbType = 0;
    int16_t m_nCheckOverdrivenSource = 0;
    int16_t m_nCheckUnassigned = 0;
    int16_t m_nCheckZeroCost = 0;
    int16_t m_nCheckEmptyAttribute = 0;
    int16_t m_nCheckNegDriverQty = 0;
    int16_t m_nDriverRules = 0;
    double m_dDefaultOutputQty = 0.0;
    int64_t m_nStageFilterCount = 0;
    const int64_t* m_pStageFilterIds = nullptr; // not owned
    char m_szStageFilter[64] = {};              // "MODULE" selects the module filter
    char m_szFactTable[64] = {};
    std::vector<long> m_vecNumericAttrIds;
};

// Copies a NUL-terminated narrow text into a fixed array, cut at a character boundary of the
// process locale so that it fits with its terminator. A null text gives the empty text.
void CopyNarrow(char* out, size_t capacity, const char* text);
template <size_t N>
void CopyNarrow(char (&out)[N], const char* text)
{
    CopyNarrow(out, N, text);
}
// The same for a text field of a request: its bytes up to the first NUL or the field's end, so
// that a field without a terminator is never read past.
void CopyNarrow(char* out, size_t capacity, const char* text, size_t length);
template <size_t N, size_t M>
void CopyField(char (&out)[N], const char (&field)[M])
{
    CopyNarrow(out, N, field, strnlen(field, M));
}
// The same for a wide text, narrowed in the process locale; characters that the locale cannot
// convert end the copy.
void CopyWide(char* out, size_t capacity, const wchar_t* text);
template <size_t N>
void CopyWide(char (&out)[N], const std::wstring& text)
{
    CopyWide(out, N, text.c_str());
}

#endif // ORVIK_ENGINE_REPORT_COMMAND_RECORDS_H
