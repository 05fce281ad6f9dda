/*
 * Builds the per-command view of one parsed command record. CCommandContext copies the record and
 * points each of its five sub-contexts at itself, and each sub-context keeps its own copy of the
 * record and answers typed questions from it. Names are widened into cached strings, and options
 * are read by attribute name with defaults. Option and cube contexts are made on first use and
 * owned by the context that made them.
 */
#include "engine/report/command_context.h"

#include "engine/foundation/string_util.h"
#include "engine/foundation/text_conv.h"

#include <climits>

namespace {

// The record's narrow text in the process locale's wide form, stored in out.
const std::wstring& Widen(const char* text, std::wstring& out)
{
    // Each call converts again and overwrites out, so the returned reference reflects the current
    // record and holds only until the same accessor is called again.
    LocaleToWide(text, out);
    return out;
}

} // namespace

// ---- CContextBase -------------------------------------------------------------------------------

void CContextBase::SetDocument(CCommandContext* document)
{
    m_pDocument = document;
    // Without a document the record resets to a default CXML, so the copy no longer reflects any
    // earlier document.
    m_oXml = document ? document->m_oXml : CXML();
}

int CContextBase::attrInt(const std::wstring& name, int dflt) const
{
    if (name == ZELTXML_SEQ_DRIVER_LIMIT_ATTR) {
        const int value = static_cast<int>(m_oXml.m_nSeqDriverLimit);
        // Negative and 99 both mean no limit: 5 gives 5, while 99 or -1 gives INT_MAX.
        return value < 0 || value == 99 ? INT_MAX : value;
    }
    if (name == ZELTXML_MESSAGE_LIMIT_ATTR)
        return static_cast<int>(m_oXml.m_nMsgLimit);
    return dflt;
}

bool CContextBase::attrBool(const std::wstring& name, const bool dflt) const
{
    if (name == ZELTXML_VERIFY_OVERDRIVEN_SOURCE_ACCOUNT)
        return m_oXml.m_nCheckOverdrivenSource != 0;
    if (name == ZELTXML_VERIFY_UNASSIGNED_ACCOUNT)
        return m_oXml.m_nCheckUnassigned != 0;
    if (name == ZELTXML_VERIFY_ZEROCOST_ACCOUNT)
        return m_oXml.m_nCheckZeroCost != 0;
    if (name == ZELTXML_VERIFY_EMPTY_ATTRIBUTE)
        return m_oXml.m_nCheckEmptyAttribute != 0;
    if (name == ZELTXML_VERIFY_NEGATIVE_DRIVER_QUANTITY_ASSIGNMENT)
        return m_oXml.m_nCheckNegDriverQty != 0;
    if (name == ZELTXML_MESSAGE_LIMIT_ATTR)
        return m_oXml.m_nMsgLimit != 0;
    return dflt;
}

// ---- CModelContext ------------------------------------------------------------------------------

CModelContext::CModelContext(const CModelContext& other)
    : CContextBase(other), m_strModelName(other.m_strModelName),
      m_strPeriodName(other.m_strPeriodName), m_strScenarioName(other.m_strScenarioName)
{
}

CModelContext& CModelContext::operator=(const CModelContext& other)
{
    if (this == &other)
        return *this;
    CContextBase::operator=(other);
    // Only the three name caches are copied; the other cached strings are rewritten by their
    // accessors on every call anyway.
    m_strModelName = other.m_strModelName;
    m_strPeriodName = other.m_strPeriodName;
    m_strScenarioName = other.m_strScenarioName;
    // The option context read the old document; the next Options() makes one for the new.
    delete m_pOptions;
    m_pOptions = nullptr;
    return *this;
}

CModelContext::~CModelContext() { delete m_pOptions; }

const std::wstring& CModelContext::ModelName() const
{
    return Widen(m_oXml.m_szModelName, m_strModelName);
}

const std::wstring& CModelContext::PeriodName() const
{
    return Widen(m_oXml.m_szPeriodName, m_strPeriodName);
}

const std::wstring& CModelContext::ScenarioName() const
{
    return Widen(m_oXml.m_szScenarioName, m_strScenarioName);
}

const std::wstring& CModelContext::BenchmarkFileName() const
{
    return Widen(m_oXml.m_szBenchmarkFile, m_strBenchmarkFile);
}

const std::wstring& CModelContext::TraceFileName() const
{
    return Widen(m_oXml.m_szTraceFile, m_strTraceFile);
}

const std::wstring& CModelContext::MemFileName() const
{
    return Widen(m_oXml.m_szMemFile, m_strMemFile);
}

const std::wstring& CModelContext::OperationId() const
{
    // Uses SqlWide rather than the locale conversion used for the other names.
    m_strOperationId = SqlWide(m_oXml.m_szOperationId);
    return m_strOperationId;
}

CModelOptionContext* CModelContext::Options() const
{
    // Created on the first call and kept; a context with no document yields an option context that
    // has none either.
    if (!m_pOptions) {
        m_pOptions = new CModelOptionContext();
        if (m_pDocument)
            m_pOptions->SetDocument(m_pDocument);
    }
    return m_pOptions;
}

// ---- CCubeContext -------------------------------------------------------------------------------

void CCubeContext::SetCommandContext(CCommandContext& cc)
{
    // The command context is referenced, not copied, and must outlive this cube context; both
    // stage-filter getters read its live record.
    m_pCommandContext = &cc;
    Widen(cc.m_oXml.m_szFactTable, m_strFactTable);
    // The comparison ignores case, so "module" selects module staging; any other text, empty
    // included, selects account staging.
    if (CompareNoCaseA(cc.m_oXml.m_szStageFilter, "MODULE") == 0) {
        m_eStageFilterType = eStageFilterModule;
        m_eStageType = eStageTypeModule;
    } else {
        m_eStageFilterType = eStageFilterAccount;
        m_eStageType = eStageTypeAccount;
    }
}

namespace {

// Calls f with each stage-filter id of the record.
template <class F>
void ForEachStageFilterId(const CXML& record, F f)
{
    // A null id array, or a count of zero or less, makes no calls.
    if (!record.m_pStageFilterIds)
        return;
    for (int64_t i = 0; i < record.m_nStageFilterCount; ++i)
        f(static_cast<long>(record.m_pStageFilterIds[i]));
}

} // namespace

std::set<EModule> CCubeContext::GetStageModuleFilter() const
{
    std::set<EModule> modules;
    if (m_pCommandContext)
        ForEachStageFilterId(m_pCommandContext->xml(),
                             [&](long id) { modules.insert(static_cast<EModule>(id)); });
    // Duplicate ids collapse in the set; with no command context or no ids, the filter falls back
    // to the cost-object module.
    if (modules.empty())
        modules.insert(eModuleCostObject);
    return modules;
}

void CCubeContext::GetStageAccountFilter(std::set<long>& ids) const
{
    // Adds to the caller's set without clearing it, and adds no default when there are no ids.
    if (m_pCommandContext)
        ForEachStageFilterId(m_pCommandContext->xml(), [&](long id) { ids.insert(id); });
}

// ---- CParameterContext --------------------------------------------------------------------------

CParameterContext::CParameterContext(const CParameterContext& other) : CContextBase(other)
{
    // The cube map is not copied; each parameter context owns and deletes its own cube contexts.
    CopyValues(other);
}

CParameterContext& CParameterContext::operator=(const CParameterContext& other)
{
    if (this != &other) {
        CContextBase::operator=(other);
        CopyValues(other);
    }
    return *this;
}

void CParameterContext::CopyValues(const CParameterContext& other)
{
    // The cached-bits word is copied with the values, so the copy answers from the source's cache
    // instead of reading its own record.
    m_nCached = other.m_nCached;
    m_eFlowCost = other.m_eFlowCost;
    m_nMessageLimit = other.m_nMessageLimit;
    m_bIncludeDiagnostic = other.m_bIncludeDiagnostic;
    m_nSeqDriverLimit = other.m_nSeqDriverLimit;
}

CParameterContext::~CParameterContext()
{
    for (auto& [cube, context] : m_mapCubes)
        delete context;
}

unsigned long CParameterContext::VerifyModelOption() const
{
    unsigned long checks = 0;
    if (attrBool(ZELTXML_VERIFY_OVERDRIVEN_SOURCE_ACCOUNT, false))
        checks |= 0x01;
    if (attrBool(ZELTXML_VERIFY_UNASSIGNED_ACCOUNT, false))
        checks |= 0x02;
    if (attrBool(ZELTXML_VERIFY_ZEROCOST_ACCOUNT, false))
        checks |= 0x04;
    if (attrBool(ZELTXML_VERIFY_EMPTY_ATTRIBUTE, false))
        checks |= 0x08;
    if (attrBool(ZELTXML_VERIFY_NEGATIVE_DRIVER_QUANTITY_ASSIGNMENT, false))
        checks |= 0x10;
    return checks;
}

bool CParameterContext::IncludeDiagnostic() const
{
    // Reads the attribute once; later calls return the cached answer even after SetDocument
    // changes the record.
    if (!(m_nCached & kDiagnosticCached)) {
        m_bIncludeDiagnostic = attrBool(ZELTXML_DIAG_ATTR, false);
        m_nCached |= kDiagnosticCached;
    }
    return m_bIncludeDiagnostic;
}

long CParameterContext::MessageLimit() const
{
    if (!(m_nCached & kMessageLimitCached)) {
        const int limit = attrInt(ZELTXML_MESSAGE_LIMIT_ATTR, -1);
        m_nMessageLimit = limit < 0 ? INT_MAX : limit;
        m_nCached |= kMessageLimitCached;
    }
    return m_nMessageLimit;
}

int CParameterContext::SequencedDriverLimit() const
{
    if (!(m_nCached & kSeqLimitCached)) {
        const int limit = attrInt(ZELTXML_SEQ_DRIVER_LIMIT_ATTR, -1);
        m_nSeqDriverLimit = limit < 0 ? INT_MAX : limit;
        m_nCached |= kSeqLimitCached;
    }
    return m_nSeqDriverLimit;
}

CCubeContext* CParameterContext::CubeContext(ECube cube) const
{
    auto found = m_mapCubes.find(cube);
    if (found == m_mapCubes.end()) {
        auto* context = new CCubeContext();
        if (m_pDocument)
            context->SetCommandContext(*m_pDocument);
        // One cube context per cube, made on first request and owned by the map; without a
        // document it has no command context, so its module filter is cost-object.
        found = m_mapCubes.emplace(cube, context).first;
    }
    return found->second;
}

// ---- CCommandContext ----------------------------------------------------------------------------

CCommandContext::CCommandContext(const CXML& xml, const std::wstring name,
                                 COperationSummary* summary)
    : m_oXml(xml)
{
    // The member initializer has already copied the record, and these calls copy it again from
    // this object into each sub-context.
    m_oModelContext.SetDocument(this);
    m_oParameterContext.SetDocument(this);
    m_oChangesContext.SetDocument(this);
    m_oReportContext.SetDocument(this);
    m_oDiagnosticContext.SetDocument(this);
    m_oReportContext.SetOperationSummary(summary);
    m_oReportContext.SetCommandName(name);
}

CCommandContext::CCommandContext(const CCommandContext& other) : m_oXml(other.m_oXml)
{
    AssignContexts(other);
}

CCommandContext& CCommandContext::operator=(const CCommandContext& other)
{
    if (this != &other) {
        m_oXml = other.m_oXml;
        AssignContexts(other);
    }
    return *this;
}

void CCommandContext::AssignContexts(const CCommandContext& other)
{
    // On assignment the model context drops its option context, and the parameter context keeps
    // its own cube contexts while taking the source's cached values.
    m_oModelContext = other.m_oModelContext;
    m_oParameterContext = other.m_oParameterContext;
    m_oChangesContext = other.m_oChangesContext;
    m_oReportContext = other.m_oReportContext;
    m_oDiagnosticContext = other.m_oDiagnosticContext;
}
