/*
 * Collects the item ids that report postings mention, resolves them batch by batch into the
 * class-wide id-to-text map, renders the message and equation-error stores through each formatter,
 * and maps the worst rendered level and the partial flag to the command's code. The constructor
 * resets the level, flag and limit statics but not the id texts, which stay from earlier
 * summaries. Commit drives the rest: Process resolves ids, GenerateOperationSummary renders, and
 * CompleteSummary around both keeps any exception inside Commit.
 */
#include "engine/report/operation_summary.h"

#include "engine/db/explicit_query.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/com_string.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/log.h"
#include "engine/foundation/model_types.h"
#include "engine/foundation/shims.h"
#include "engine/report/command_context.h"

#include <algorithm>
#include <cwchar>
#include <exception>
#include <vector>

// These start at the same values the constructor resets them to, so the first summary and every
// later one begin alike.
int COperationSummary::m_eErrorLevel = -1;
long COperationSummary::m_nAdditionalErrorCondition = 0;
long COperationSummary::m_nMsgLimit = -1;
std::map<long, std::wstring> COperationSummary::m_mapIdStrings;

namespace {

// Result of a lookup step, and the code CompleteSummary logs, when the exception caught is not a
// _CALC_com_error.
constexpr long kLookupFailed = static_cast<long>(0x80004005L);

// Writes a failure of the summary's rendering or storage to the host log.
void LogCommitFailure(long code, const wchar_t* description)
{
    cppLogTextW(L"ERROR: The operation summary could not be completed (%ld): %s", code,
                description ? description : L"");
}

} // namespace

// The order of the two formatters fixes the rendering order in GenerateOperationSummary: host log
// first, then XML.
COperationSummary::COperationSummary(CXML& command, std::wstring& operationId)
    : m_nModelId(static_cast<long>(command.m_nModelId)),
      m_nPeriodId(static_cast<long>(command.m_nPeriodId)),
      m_nScenarioId(static_cast<long>(command.m_nScenarioId)), m_strOperationId(operationId),
      m_oCommand(command)
{
    m_nAdditionalErrorCondition = 0;
    m_eErrorLevel = -1;
    m_nMsgLimit = static_cast<long>(m_oCommand.m_nMsgLimit);
    m_vecFormatters.push_back(new COperationSummaryOrvikLogFormatter(m_oCommand));
    m_vecFormatters.push_back(new COperationSummaryXMLFormatter(m_oCommand));
}

// The summary owns the formatters it created, and copying is deleted, so each is deleted once.
COperationSummary::~COperationSummary()
{
    for (COperationSummaryFormatter* formatter : m_vecFormatters)
        delete formatter;
}

void COperationSummary::SetId(EItemType type, long id)
{
    switch (static_cast<int>(type)) {
    case 2:
    case 3:
    case 13:
        m_setAccounts.insert(id);
        break;
    case 4:
    case 46:
        m_setCostElements.insert(id);
        break;
    case 6:
        m_setDrivers.insert(id);
        break;
    case 9:
        m_setAttributes.insert(id);
        break;
    // Ids of unlisted types are dropped, so no reference text is looked up for them.
    default:
        break;
    }
}

void COperationSummary::SetIds(EItemType type, long id1, long id2)
{
    switch (static_cast<int>(type)) {
    case 5:
    case 11:
    case 12:
        m_setAccounts.insert(id1);
        m_setAccounts.insert(id2);
        break;
    case 10:
        m_setAccounts.insert(id1);
        m_setAttributes.insert(id2);
        break;
    default:
        break;
    }
}

// ---- reference lookups --------------------------------------------------------------------------

long COperationSummary::ProcessItemDetail(CExplicitQuery& query)
{
    // Rows go into the class-wide map, which nothing here clears, so texts resolved by earlier
    // summaries remain.
    ReadIdTexts(query, m_mapIdStrings);
    return 0;
}

template <class Batch, class Lookup>
long COperationSummary::LookUp(const std::set<long>& ids, Lookup lookup)
{
    try {
        // Each batch opens its own query; its rows are read and it is closed before the next batch
        // opens.
        ForEachIdBatch<Batch>(ids, [&](const Batch& batch) {
            CExplicitQuery query;
            lookup(query, batch);
            ProcessItemDetail(query);
            query.Close();
        });
    } catch (const _CALC_com_error& error) {
        ReportError(0, 0, error, L"");
        return 0;
    } catch (...) {
        return kLookupFailed;
    }
    return 0;
}

long COperationSummary::BuildAccountDetail()
{
    // Accounts go to the lookup as a vector and the other kinds as sets, matching the query
    // methods' parameters.
    return LookUp<std::vector<long>>(
        m_setAccounts, [this](CExplicitQuery& query, const std::vector<long>& batch) {
            query.GetLogAccountDetail(m_nModelId, batch);
        });
}

long COperationSummary::BuildCeDetail()
{
    return LookUp<std::set<long>>(m_setCostElements,
                                  [this](CExplicitQuery& query, const std::set<long>& batch) {
                                      query.GetLogCEDetail(m_nModelId, batch);
                                  });
}

long COperationSummary::BuildAttributeDetail()
{
    return LookUp<std::set<long>>(m_setAttributes,
                                  [this](CExplicitQuery& query, const std::set<long>& batch) {
                                      query.GetLogAttrDetail(m_nModelId, batch);
                                  });
}

long COperationSummary::BuildDriverDetail()
{
    return LookUp<std::set<long>>(m_setDrivers,
                                  [this](CExplicitQuery& query, const std::set<long>& batch) {
                                      query.GetLogDriverDetail(m_nModelId, batch);
                                  });
}

long COperationSummary::BuildItemDetail()
{
    // The four lookups run in this fixed order. An exception escaping a step is turned into a
    // result as in LookUp, and each result goes to ZeltCheckError before the next step runs.
    for (long (COperationSummary::*step)() :
         {&COperationSummary::BuildAccountDetail, &COperationSummary::BuildCeDetail,
          &COperationSummary::BuildAttributeDetail, &COperationSummary::BuildDriverDetail}) {
        long result = 0;
        try {
            result = (this->*step)();
        } catch (const _CALC_com_error& error) {
            ReportError(0, 0, error, L"");
        } catch (...) {
            result = kLookupFailed;
        }
        ZeltCheckError(result);
    }
    return 0;
}

long COperationSummary::Process()
{
    {
        CBenchmark scope("Append 'More' Message");
    }
    long result = 0;
    {
        CBenchmark scope("Build Item Detail");
        result = BuildItemDetail();
    }
    // BuildItemDetail itself only returns 0, so this scope runs whenever that call returns.
    if (result >= 0) {
        CBenchmark scope("Add Detail to Log");
    }
    return result;
}

// ---- rendering ----------------------------------------------------------------------------------

std::wstring COperationSummary::FormatMsg(unsigned long id, long count)
{
    try {
        wchar_t buffer[1024];
        int capacity = 1024;
        buffer[0] = L'\0';
        CBridgeCPPProxy::GetMessageWide(static_cast<int>(id), buffer, &capacity);
        // The buffer holds 1024 wide characters, and the last one is forced to a terminator after
        // the call, so a filled buffer still ends as a string.
        buffer[1023] = L'\0';
        CComString text;
        text.FormatMessage(buffer, static_cast<int>(count));
        return static_cast<const wchar_t*>(text);
    } catch (...) {
        wchar_t digits[32];
        return _ultow(id, digits, 10);
    }
}

std::wstring COperationSummary::GenerateOperationSummary()
{
    // Each formatter first formats both stores, then processes its result; the text returned here
    // is always empty.
    for (COperationSummaryFormatter* formatter : m_vecFormatters) {
        formatter->FormatSummary(m_mapMessages, m_mapEqnErrors);
        formatter->ProcessSummary();
    }
    return std::wstring();
}

long CompleteSummary(const std::function<void()>& work)
{
    try {
        work();
    } catch (const CZELTProcException& e) {
        LogCommitFailure(e.Error(), e.Description());
        return kSummaryFatal;
    } catch (const _CALC_com_error& e) {
        LogCommitFailure(e.Error(), nullptr);
        return kSummaryFatal;
    } catch (...) {
        LogCommitFailure(kLookupFailed, nullptr);
        return kSummaryFatal;
    }
    return kSummarySuccess;
}

long COperationSummary::Commit()
{
    // An exception from Process or GenerateOperationSummary is logged inside CompleteSummary and
    // gives kSummaryFatal before any level is checked.
    if (CompleteSummary([this] {
            Process();
            GenerateOperationSummary();
        }) != kSummarySuccess)
        return kSummaryFatal;
    // The order matters. A fatal level returns m_eErrorLevel itself even when the partial flag is
    // set, the flag gives kSummaryPartial, a level up to warning gives kSummarySuccess, and
    // anything between warning and fatal gives kSummaryErrors.
    if (m_eErrorLevel >= eLevelFatal)
        return m_eErrorLevel;
    if (m_nAdditionalErrorCondition == 1)
        return kSummaryPartial;
    if (m_eErrorLevel <= eLevelWarning)
        return kSummarySuccess;
    return kSummaryErrors;
}

// ---- refusal of ids outside the keys ------------------------------------------------------------

bool AcceptRequestKeys(const CXML& command, COperationSummary& summary)
{
    if (command.KeysFit())
        return true;
    // The context is bound to this summary, so the fatal posting lands in its message store.
    CCommandContext context(command, L"", &summary);
    const std::wstring text = L"Period id " + NumberText(static_cast<long>(command.m_nPeriodId)) +
                              L" or scenario id " +
                              NumberText(static_cast<long>(command.m_nScenarioId)) +
                              L" is outside the range of the engine's keys (-32768 to 32767)";
    context.m_oReportContext.AppendLogMsg(3089, eLevelFatal, text.c_str());
    return false;
}
