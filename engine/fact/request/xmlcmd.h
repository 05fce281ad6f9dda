// xmlcmd: the fact engine's view of one fact-generation request. Built from the request's FACTCMD
// and the request's operation summary, it
// - holds the request's parameters in the engine's own form (ids, the (period, scenario) pairs
//   and the current pair with its names, texts, fact type and format, fact table, cube action,
//   flags, the user stage filters with their dimension and member filters, the numeric
//   attributes to include);
// - posts every report of the fact engine into the summary, one operation per kind of finding;
// - counts the postings per level (HighestErrorLevel) and per message number, and keeps at most
//   the request's message limit of postings per number in the summary (-1: no limit), over the
//   whole request.
#ifndef ORVIK_ENGINE_FACT_REQUEST_XMLCMD_H
#define ORVIK_ENGINE_FACT_REQUEST_XMLCMD_H

#include "engine/fact/request/summary_formatters.h"
#include "engine/foundation/db_type.h"
#include "engine/report/command_records.h"
#include "engine/report/summary_messages.h"

#include <exception>
#include <map>
#include <string>
#include <vector>

class CMSCV2Exception;
class CZELTProcException;

namespace zeltMSCV2 {

class model;
class COperationSummaryMSCV2;

// What happens to the fact table.
enum ECubeAction : int {
    eCubeBuild = 0,     // build it
    eCubeCountRows = 1, // count its rows only
    eCubeIgnore = 2,    // no fact-table work
};

// The fact method of the request; -1 until the request is read.
enum EFactType : int {
    eFactUnknown = -1,
    eFactRC = 1,
    eFactMSC = 2,
    eFactOther = 3,
};

struct persc {
    short period;
    short scenario;
};

// One member of a dimension filter: by id, or by its reference when the id is below 1.
struct user_mem_filter {
    long id;
    std::wstring name;
};

// One dimension filter of a stage: by id, or by its text when the id is below 1.
struct user_dim_filter {
    long id;
    std::wstring name;
    std::wstring label; // the same text
    short level;        // the member level
    std::vector<user_mem_filter> members;
};

// One stage of the request.
struct user_stage_filter {
    long id;            // negative: the stage is found by its member reference
    std::wstring name;  // the member reference: the request's reference, else the stage name
    std::wstring label; // the stage name
    int key;            // 1: the last account of the stage on a path is its key; 0: the first
    std::vector<user_dim_filter> dims;
};

// Stage name order (CompareNoCase) and id order; both are applied with a stable sort.
bool orderStageByName(const user_stage_filter& a, const user_stage_filter& b);
bool orderStageById(const user_stage_filter& a, const user_stage_filter& b);

class xmlcmd {
public:
    // Reads the request (ExtractValues); reading may already post messages.
    xmlcmd(FACTCMD& command, COperationSummaryMSCV2* summary);
    xmlcmd(const xmlcmd&) = delete;
    xmlcmd& operator=(const xmlcmd&) = delete;
    ~xmlcmd() = default;

    void ExtractValues(FACTCMD& command);
    // Makes pair index current and reads its period and scenario names from the database. An
    // index beyond the pairs changes nothing.
    void setPerSc(size_t index);

    // ---- parameters ----------------------------------------------------------------------------
    EDbType DbType() const { return static_cast<EDbType>(m_nDbType); }
    long modelId() const { return m_nModelId; }
    short periodId() const { return m_nPeriodId; }
    short scenarioId() const { return m_nScenarioId; }
    std::wstring periodName() const { return m_strPeriodName; }
    std::wstring scenarioName() const { return m_strScenarioName; }
    std::wstring operationId() const { return m_strOperationId; }
    size_t perScCount() const { return m_vecPerSc.size(); }
    bool IsStandAlone() const { return m_nStandAlone != 0; }
    long cubeConfigId() const { return m_nCubeConfigId; }
    bool MSCCubeExists() const { return m_bCubeExists; }
    int cubeAction() const { return m_eCubeAction; }
    int messageLimit() const { return m_nMsgLimit; }
    bool null2None() const { return m_bNullToNone; }
    bool suppressZeroCosts() const { return m_bSuppressZeroCosts; }
    bool validateReduction() const { return m_bValidateReduction; }
    bool include_diagnostics() const { return m_bIncludeDiagnostics; }
    bool include_model_metrics() const { return m_bIncludeModelMetrics; }
    std::wstring ModelConnStr() const { return m_strModelConn; }
    std::wstring AdminConnStr() const { return m_strAdminConn; }
    std::wstring writeConnStr() const { return m_strWriteConn; }
    std::wstring traceFile() const { return m_strTraceFile; }
    std::wstring externalName() const { return m_strExternalName; }
    int factType() const { return m_eFactType; }
    std::wstring factFormat() const { return m_strFactFormat; }
    std::wstring factTable() const { return m_strFactTable; }
    std::wstring stagesDimName() const { return m_strStagesDimName; }
    std::vector<user_stage_filter>& user_filters() { return m_vecUserFilters; }
    std::vector<long>& num_attr_incl() { return m_vecNumAttrIncl; }
    const std::map<long, std::wstring>& attr_names() const { return m_mapAttrNames; }
    // True when the stages come from a stage dimension: a name other than "Modules".
    bool stagesDimUsed() const;
    // The catalogue texts naming the fact type (3293 RC, 3292 MSC) and the cube action (3295
    // build, 3296 count rows); empty otherwise.
    std::wstring factTypeName() const;
    std::wstring cubeActionName() const;
    std::wstring AlgoName() const { return L"Multi-stage Contribution"; }
    // The highest level posted so far; -1 when nothing was posted.
    int HighestErrorLevel() const;
    // The first stage filter whose member reference equals the text ignoring case, or the end.
    std::vector<user_stage_filter>::iterator find_user_filter(const std::wstring& text);
    void set_user_filters(const std::vector<user_stage_filter>& filters) { m_vecUserFilters = filters; }
    void set_stagesDimName(const std::wstring& name);
    // The version text of the engine's own file; asked once.
    std::wstring fileVersion();
    // An empty text equals a null or empty text; other texts compare ignoring case.
    static bool isEqual(const std::wstring& text, const wchar_t* other);
    static bool isEqual(const wchar_t* other, const std::wstring& text);
    // "Id=<id>" when id is above bound, else the reference.
    static std::wstring IdRef(long id, const std::wstring& reference, long bound);
    // The XML formatter's rendering of the summary, or the empty text.
    std::wstring GetOperationSummary() const;
    void SetOperationSummary(COperationSummaryMSCV2* summary) { m_pSummary = summary; }

    // ---- message texts -------------------------------------------------------------------------
    // The catalogue text of message id (at most 2047 characters).
    std::wstring FormatError(unsigned long id) const;
    // The catalogue text with its inserts filled by the decimal texts of the numbers.
    std::wstring FormatError(unsigned long id, long value) const;
    std::wstring FormatError(unsigned long id, long first, long second) const;
    // FormatError(id); an empty text throws CZELTProcException 0x80070057.
    std::wstring getResource(unsigned long id) const;

    // ---- posting -------------------------------------------------------------------------------
    void createReportEntry(unsigned long id, EErrorLevel level);
    // An entry whose text is the catalogue text of the parameter, unchanged (none for parameter
    // 0).
    void createReportEntry(unsigned long id, EErrorLevel level, unsigned long param);
    // ... filled with the number.
    void createReportEntry(unsigned long id, EErrorLevel level, unsigned long param, long value);
    // ... filled with the first text, the first two, or all three (a null or empty text ends
    // the list).
    void createReportEntry(unsigned long id, EErrorLevel level, unsigned long param,
                           const wchar_t* text1, const wchar_t* text2 = nullptr,
                           const wchar_t* text3 = nullptr);
    // A message with its own description whose entry is the format filled with the values.
    void createReportEntry(unsigned long id, EErrorLevel level, const std::wstring& description,
                           const std::wstring& format, const std::wstring& text1,
                           unsigned long value1, unsigned long value2, const std::wstring& text2,
                           const std::wstring& text3);

    // ---- report helpers ------------------------------------------------------------------------
    void CycleLimitExceeded();
    void CycleInvalid(model& m, int cycle);
    void MissingOrEmptyStageName();
    void MissingDimRef(const std::wstring& text);
    void StageNotFound(long id, const std::wstring& reference);
    void DimNotFound(long stageId, const std::wstring& stageReference, long dimId,
                     const std::wstring& dimReference);
    void DimNotInStage(long stageId, const std::wstring& stageReference,
                       const std::wstring& dimReference);
    void DupStage(const std::wstring& text);
    void StagesNotOrdered(const std::wstring& name, const std::wstring& previous);
    void StageNameOrderNotSameAsFlow(const std::wstring& stage, unsigned long lowerCount,
                                     unsigned long higherCount, const std::wstring& lowerStages,
                                     const std::wstring& higherStages);
    void CannotOpenTableForWriting(const std::wstring& name);
    void CannotOpenFileForWriting(const std::wstring& name);
    void CycleInterior(const std::wstring& text);
    void AcctLessCostIntraStage(const std::wstring& text);
    void AcctLessCostCycle(const std::wstring& text);
    void AssignToPriorStage(const std::wstring& text);
    void AttrUsedInMultStages(const std::wstring& text);
    void AttrNotFound(long id);
    void LoadingSimultaneousEquationSolverFailed();
    void InvalidModelPeriodScenario();
    void EmptyFactTableName();
    void MissingStageSrc();
    void MissingStageDst();
    void MissingStage();
    void NoAccts();
    void StagesNotUsed();
    void InvalidStageName(const std::wstring& text);
    // The row count (cube actions 0 and 1 only): its whole number and the external name.
    void RowCount(double count);
    void OperationCancelled();
    void UnexpectedError();
    void UnexpectedError(const CMSCV2Exception& e);
    void UnexpectedError(std::wstring text);
    // A failure of the host or the database: the exception's message (3089 when the catalogue
    // has no text for its number) at level Fatal, with its description as the entry.
    void HostError(const CZELTProcException& e);

    // Acknowledges the request's cancel request in the database.
    void SetOperationCancelStatus(bool flag);

    // ---- operations kept for their callers; they do nothing -----------------------------------
    void set_version() {}
    void set_path_cnt(double) {}
    void set_fact_row_cnt(double, const std::wstring&) {}
    void set_model_info(const std::wstring&, unsigned long, unsigned long) {}
    void process_model_options(model&, const std::wstring&) {}
    void MissingMemRef(const std::wstring&) {}
    void MemNotInDim(const std::wstring&, const std::wstring&) {}
    void IncrementCount(CMSCV2Node*, const std::wstring&) {}
    void setProfileOperation() {}
    void setProfilePhase() {}
    void setProfileTask() {}
    void setProfileSubTask() {}
    void setEllapsedItemRate() {}
    bool isProfileAlive() const { return true; }
    CMSCV2Node* addChildNode(CMSCV2Node*, const std::wstring&) { return nullptr; }
    CMSCV2Node* getChildNode(const std::wstring&) { return nullptr; }
    CMSCV2Node* getChildNode(CMSCV2Node*, const std::wstring&) { return nullptr; }
    CMSCV2Node* getChildNode(CMSCV2Node*, const std::wstring&, const std::wstring&)
    {
        return nullptr;
    }
    // Asks every formatter for its type and does nothing with it.
    void GeneateOperationSummary() const;
    void setAttrBstr(CMSCV2Node& node, const std::wstring& name, const std::wstring& text);
    // The value as "%1.20g".
    void setAttrDbl(CMSCV2Node& node, const std::wstring& name, double value);

private:
    // The common steps of a posting: counts the level and the number (and, for a posting with
    // an entry, the message's posted entries) and returns the message's entries when the
    // posting is kept, else null. description: null for the catalogue text.
    MessageEntriesMSCV2* Post(unsigned long id, EErrorLevel level, bool withEntry,
                              const std::wstring* description = nullptr);
    void PostText(unsigned long id, EErrorLevel level, const std::wstring& text);
    void ReadStages(FACTCMD& command);
    // Reports a failure of reading the first pair's names from the database as the run reports
    // its failures (rethrow_run_exception), and posts message 3089 when that posted no error,
    // so that the run stops at once with the reason in the summary.
    void ReportReadFailure(std::exception_ptr failure);

    int m_nDbType = 0;
    COperationSummaryMSCV2* m_pSummary;
    CMSCV2Node m_oNode;
    long m_nModelId = 0;
    short m_nPeriodId = 0;
    short m_nScenarioId = 0;
    long m_nCubeConfigId = 0;
    std::wstring m_strModelConn;
    std::wstring m_strAdminConn;
    std::wstring m_strPeriodName;
    std::wstring m_strScenarioName;
    std::wstring m_strOperationId;
    std::vector<persc> m_vecPerSc;
    long m_nStandAlone = 0;
    // None until the request's limit is read, so that what reading the pairs posts is kept.
    int m_nMsgLimit = -1;
    int m_eCubeAction = eCubeBuild;
    bool m_bSuppressZeroCosts = false;
    std::wstring m_strFileVersion;
    std::wstring m_strWriteConn;
    std::wstring m_strTraceFile;
    bool m_bValidateReduction = false;
    bool m_bIncludeDiagnostics = false;
    int m_eFactType = eFactUnknown;
    std::wstring m_strFactTable;
    std::wstring m_strStagesDimName;
    std::wstring m_strExternalName;
    bool m_bCubeExists = false;
    bool m_bNullToNone = false;
    bool m_bIncludeModelMetrics = false;
    std::wstring m_strFactFormat;
    std::vector<user_stage_filter> m_vecUserFilters;
    std::vector<long> m_vecNumAttrIncl;
    std::map<long, std::wstring> m_mapAttrNames;
    std::map<unsigned long, int> m_mapMsgCount;
    std::map<unsigned long, int> m_mapLevelCount;
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_REQUEST_XMLCMD_H
