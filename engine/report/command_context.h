// The command contexts: typed views of a command record, bundled per command run in one
// CCommandContext (model, parameter, changes, report and diagnostic contexts and a copy of the
// record).
// - CModelContext: model, period, scenario, names, operation id, cube configuration, log files
//   and flags, default output quantity; the option context (CModelOptionContext).
// - CParameterContext: calculation parameters and verification checks; one CCubeContext per
//   cube (the stage settings of a contribution cube).
// - CReportContext (report_context.h): findings into messages of the operation summary.
// - CChangesContext and CDiagnosticContext: operations without effect.
//
// Several accessors answer fixed values instead of reading the record: FlowCost is 1, the build
// and diagnostics flags are false, the option context's stage type is 0.
#ifndef ORVIK_ENGINE_REPORT_COMMAND_CONTEXT_H
#define ORVIK_ENGINE_REPORT_COMMAND_CONTEXT_H

#include "engine/foundation/item_types.h"
#include "engine/foundation/model_types.h"
#include "engine/foundation/multi_value.h"
#include "engine/report/command_records.h"
#include "engine/report/context_base.h"
#include "engine/report/report_context.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class COperationSummary;
struct StageDef;

// A contribution cube; open (the multi-stage contribution asks for cube 2). -1: no type set.
enum ECube : int32_t {
    eCubeNone = -1,
    eCubeMultiStage = 2,
};

// How the stages of a multi-stage cube are defined: 0 as the model options say, 1 by a stage
// dimension, 2 by modules, 3 by accounts.
enum EStageType : int32_t {
    eStageTypeDefault = 0,
    eStageTypeDimension = 1,
    eStageTypeModule = 2,
    eStageTypeAccount = 3,
};

// What the stage filter ids name: 0 modules, 1 accounts.
enum EStageFilterType : int32_t {
    eStageFilterModule = 0,
    eStageFilterAccount = 1,
};

class CModelOptionContext : public CContextBase {
public:
    CModelOptionContext() = default;
    // A copy is unattached and empty; assigning one changes nothing.
    CModelOptionContext(const CModelOptionContext&) : CContextBase() {}
    CModelOptionContext& operator=(const CModelOptionContext&) { return *this; }

    std::wstring BaseCurrencyAlphaSymbol() const { return std::wstring(); }
    double DefaultOutputQuantity() const { return m_oXml.m_dDefaultOutputQty; }
    EStageType MultiStageCubeType() const { return eStageTypeDefault; }
    // Stage definitions come from the loader: the vector is left as it is.
    void GetStageDef(std::vector<StageDef>&) const {}
    // Replaces the vector's content with the record's numeric attribute ids, in record order.
    void GetNumericAttributesInCubes(std::vector<long>& ids) const
    {
        ids = m_oXml.m_vecNumericAttrIds;
    }
};

class CModelContext : public CContextBase {
public:
    CModelContext() = default;
    // Copies the base and the model, period and scenario names; the copy makes its own option
    // context on first use.
    CModelContext(const CModelContext& other);
    CModelContext& operator=(const CModelContext& other);
    ~CModelContext() override;

    long Model() const { return static_cast<long>(m_oXml.m_nModelId); }
    // The low 16 bits of the record's ids, read as signed numbers.
    short Period() const { return static_cast<short>(m_oXml.m_nPeriodId); }
    short Scenario() const { return static_cast<short>(m_oXml.m_nScenarioId); }
    long CubeConfigId() const { return static_cast<long>(m_oXml.m_nCubeConfigId); }
    double DefaultOutputQuantity() const { return m_oXml.m_dDefaultOutputQty; }
    // Each converts the record's text on every call into its own string and returns it; the
    // reference stays valid until the next call of the same accessor.
    const std::wstring& ModelName() const;
    const std::wstring& PeriodName() const;
    const std::wstring& ScenarioName() const;
    const std::wstring& BenchmarkFileName() const;
    const std::wstring& TraceFileName() const;
    const std::wstring& MemFileName() const;
    // As CXML::OperationId: whole, or CZELTProcException(kSqlRefused).
    const std::wstring& OperationId() const;
    bool IsBenchmarkDataNeeded() const { return m_oXml.m_nBenchmark != 0; }
    bool IsTraceDataNeeded() const { return m_oXml.m_nTraceToFile != 0; }
    bool IsMemeoryDataNeeded() const { return m_oXml.m_nMemStats != 0; }
    // The option context, created (and attached to this context's document) on first call.
    CModelOptionContext* Options() const;

private:
    mutable std::wstring m_strModelName;
    mutable std::wstring m_strPeriodName;
    mutable std::wstring m_strScenarioName;
    mutable std::wstring m_strBenchmarkFile;
    mutable std::wstring m_strTraceFile;
    mutable std::wstring m_strMemFile;
    mutable std::wstring m_strOperationId;
    mutable CModelOptionContext* m_pOptions = nullptr;
};

class CCubeContext : public CContextBase {
public:
    CCubeContext() = default;
    CCubeContext(const CCubeContext&) = default;
    CCubeContext& operator=(const CCubeContext&) = default;

    // Reads through cc from now on; fixes the fact table name and the stage settings.
    void SetCommandContext(CCommandContext& cc);
    void SetCubeType(ECube type) const { m_eCubeType = type; }
    ECube CubeType() const { return m_eCubeType; }
    bool Build() const { return m_bBuild; }
    bool CreateFactRecords() const { return m_bCreateFactRecords; }
    EStageType StageType() const { return m_eStageType; }
    EStageFilterType StageFilterType() const { return m_eStageFilterType; }
    // The record's stage-filter ids as modules; {3} when it lists none.
    std::set<EModule> GetStageModuleFilter() const;
    // Inserts the record's stage-filter ids.
    void GetStageAccountFilter(std::set<long>& ids) const;
    std::wstring FactTable() const { return m_strFactTable; }

private:
    CCommandContext* m_pCommandContext = nullptr;
    mutable ECube m_eCubeType = eCubeNone;
    bool m_bBuild = true;
    bool m_bCreateFactRecords = true;
    EStageType m_eStageType = eStageTypeDefault;
    EStageFilterType m_eStageFilterType = eStageFilterModule;
    std::wstring m_strFactTable;
};

class CParameterContext : public CContextBase {
public:
    CParameterContext() = default;
    // Copies the base and the cached values; the cube contexts are not copied (an assigned
    // context keeps its own).
    CParameterContext(const CParameterContext& other);
    CParameterContext& operator=(const CParameterContext& other);
    ~CParameterContext() override;

    E_FLOW_COST FlowCost() const { return m_eFlowCost; }
    bool IsBuildCubes() const { return false; }
    long CubeConfigId() const { return static_cast<long>(m_oXml.m_nCubeConfigId); }
    bool IsDriverRulesEnabled() const { return m_oXml.m_nDriverRules != 0; }
    // 0x01 overdriven source, 0x02 unassigned, 0x04 zero cost, 0x08 empty attribute, 0x10
    // negative driver quantity.
    unsigned long VerifyModelOption() const;
    // The next three are computed on first call and kept.
    bool IncludeDiagnostic() const;
    long MessageLimit() const;
    int SequencedDriverLimit() const;
    bool CheckOverdrivenAccount() const { return m_oXml.m_nCheckOverdrivenSource != 0; }
    bool CheckUnassignedAccount() const { return m_oXml.m_nCheckUnassigned != 0; }
    bool CheckZeroCostAccount() const { return m_oXml.m_nCheckZeroCost != 0; }
    bool CheckEmptyAttribute() const { return m_oXml.m_nCheckEmptyAttribute != 0; }
    bool CheckNegDriverQuantity() const { return m_oXml.m_nCheckNegDriverQty != 0; }
    // The cube context of the cube, created on first use (owned by this context).
    CCubeContext* CubeContext(ECube cube) const;

private:
    static constexpr uint64_t kDiagnosticCached = 2;
    static constexpr uint64_t kMessageLimitCached = 4;
    static constexpr uint64_t kSeqLimitCached = 8;

    void CopyValues(const CParameterContext& other);

    mutable uint64_t m_nCached = 0;
    E_FLOW_COST m_eFlowCost = eFlowCostAll;
    mutable long m_nMessageLimit = 50;
    mutable bool m_bIncludeDiagnostic = false;
    mutable int m_nSeqDriverLimit = 2147483647;
    mutable std::map<ECube, CCubeContext*> m_mapCubes;
};

class CChangesContext : public CContextBase {
public:
    // The cost-change record's operations: they do nothing.
    void RemoveCostChanges() const {}
    void AddCost(EItemType, const long) const {}
};

class CDiagnosticContext : public CContextBase {
public:
    // The diagnostic profile's setters: they record nothing.
    void SetTask(const std::wstring&) {}
    void setSeconds(double) {}
    void setProfile(const std::wstring&, double) {}
    void setPhase(const std::wstring&, const std::wstring&, double) {}
    void setPhase(const std::wstring&, double) {}
    void setMetric(const std::wstring&, const unsigned long) {}
    void setMemory() {}
    bool IsEnabled() const { return m_bEnabled; }

private:
    bool m_bEnabled = false;
};

class CCommandContext {
public:
    // Copies the record, attaches the five contexts to this command context, then gives the
    // report context the summary and the name.
    CCommandContext(const CXML& xml, const std::wstring name, COperationSummary* summary);
    // The contexts of a copy keep the document of their source: the source must outlive the
    // copy's use of them.
    CCommandContext(const CCommandContext& other);
    CCommandContext& operator=(const CCommandContext& other);
    ~CCommandContext() = default;

    CXML xml() const { return m_oXml; }
    std::wstring GetOperationSummary() const { return m_oReportContext.GetOperationSummary(); }

    CModelContext m_oModelContext;
    CParameterContext m_oParameterContext;
    CChangesContext m_oChangesContext;
    CReportContext m_oReportContext;
    CDiagnosticContext m_oDiagnosticContext;
    CXML m_oXml;

private:
    void AssignContexts(const CCommandContext& other);
};

#endif // ORVIK_ENGINE_REPORT_COMMAND_CONTEXT_H
