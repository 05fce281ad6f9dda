/*
 * Holds the fact engine's summary statics, message keys and the summary's commit. Key equality and
 * lessOpEMMSCV2 compare the same four fields, so a key found by the map also compares equal.
 * Rendering a message's pairs raises the process-wide worst level. Commit therefore runs every
 * formatter through CompleteSummary before it reads that level to pick the request's code. Posting
 * counts are kept apart from held entries, so a count can exceed what the message limit let in.
 */
#include "engine/fact/request/operation_summary.h"

#include "engine/fact/request/summary_formatters.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/log.h"
#include "engine/foundation/string_util.h"
#include "engine/report/message_inserts.h"
#include "engine/report/operation_summary.h"
#include "engine/report/summary_messages.h"

#include <algorithm>

namespace zeltMSCV2 {

GENINFO CErrorMessageMSCV2::m_CmdData;
// -1 means no message has been rendered yet.
int COperationSummaryMSCV2::m_eErrorLevel = -1;
long COperationSummaryMSCV2::m_nAdditionalErrorCondition = 0;
long COperationSummaryMSCV2::m_nMsgLimit = 0;
std::map<long, std::wstring> COperationSummaryMSCV2::m_mapIdStrings;
std::map<CErrorMessageMSCV2, long, lessOpEMMSCV2> COperationSummaryMSCV2::m_mapPostedEntries;

namespace {

constexpr int kFormatMsgCapacity = 2048;
constexpr int kLevelFatal = 3;
constexpr int kLevelWarning = 1;

// The text is taken by value, so the caller's string stays unescaped.
std::wstring Escaped(std::wstring text, bool escape)
{
    if (escape)
        EncodeXmlStringW(text);
    return text;
}

} // namespace

// ---- records ---------------------------------------------------------------------------------

bool CNameValuePairMSCV2::operator==(const CNameValuePairMSCV2& other) const
{
    return CompareNoCase(m_strName, other.m_strName) == 0 && m_strValue == other.m_strValue;
}

void CErrorMessageEntryMSCV2::GetNameValuePairs(NameValuePairsMSCV2& pairs, bool escape) const
{
    pairs.emplace_back(L"Description", Escaped(m_strMessage, escape));
}

bool CErrorMessageMSCV2::operator==(const CErrorMessageMSCV2& other) const
{
    // The description and the sys-admin flag are ignored, matching lessOpEMMSCV2.
    return m_nErrorLevel == other.m_nErrorLevel && m_nResourceId == other.m_nResourceId &&
           m_strPeriodName == other.m_strPeriodName && m_strScenarioName == other.m_strScenarioName;
}

void CErrorMessageMSCV2::GetNameValuePairs(NameValuePairsMSCV2& pairs, bool escape) const
{
    pairs.emplace_back(L"ResourceId", NumberText(static_cast<int>(m_nResourceId)));
    // Period and scenario come from m_CmdData, not from the key, so they show the names of the
    // request being rendered.
    pairs.emplace_back(L"Period", Escaped(HostWide(m_CmdData.m_szPeriodName), escape));
    pairs.emplace_back(L"Scenario", Escaped(HostWide(m_CmdData.m_szScenarioName), escape));
    pairs.emplace_back(L"ErrorLevel", NumberText(m_nErrorLevel));
    // For example, from -1 a level-2 message raises the worst level to 2, and a later level-1
    // message leaves it at 2.
    if (m_nErrorLevel > static_cast<short>(COperationSummaryMSCV2::m_eErrorLevel))
        COperationSummaryMSCV2::m_eErrorLevel = m_nErrorLevel;
    pairs.emplace_back(L"Description", Escaped(m_strDescription, escape));
}

bool lessOpEMMSCV2::operator()(const CErrorMessageMSCV2& a, const CErrorMessageMSCV2& b) const
{
    // The keys sort like a tuple: (1, 500, …) comes before (2, 10, …) because level is compared
    // first.
    if (a.GetErrorLevel() != b.GetErrorLevel())
        return a.GetErrorLevel() < b.GetErrorLevel();
    if (a.GetResourceId() != b.GetResourceId())
        return a.GetResourceId() < b.GetResourceId();
    if (a.GetPeriodName() != b.GetPeriodName())
        return a.GetPeriodName() < b.GetPeriodName();
    return a.GetScenarioName() < b.GetScenarioName();
}

// ---- the summary -----------------------------------------------------------------------------

COperationSummaryMSCV2::COperationSummaryMSCV2(GENINFO& command)
    : m_nModelId(static_cast<long>(command.m_nModelId)),
      m_nPeriodId(static_cast<long>(command.m_nPeriodId)),
      m_nScenarioId(static_cast<long>(command.m_nScenarioId)),
      m_strOperationId(command.m_strOperationId), m_oCommand(command)
{
    // The statics are shared by the whole process, so every new summary resets them for its own
    // request.
    m_nAdditionalErrorCondition = 0;
    m_eErrorLevel = -1;
    m_nMsgLimit = static_cast<int32_t>(command.m_nMsgLimit); // its low 32 bits
    m_mapPostedEntries.clear();
    // Formatters run in insertion order, so the host log is written before the XML report.
    m_vecFormatters.push_back(std::make_unique<COperationSummaryOrvikLogFormatterMSCV2>(command));
    m_vecFormatters.push_back(std::make_unique<COperationSummaryXMLFormatterMSCV2>(command));
}

COperationSummaryMSCV2::~COperationSummaryMSCV2() = default;

void COperationSummaryMSCV2::CountPostedEntry(const CErrorMessageMSCV2& message)
{
    // operator[] inserts a zero count first, so the first posting leaves 1.
    ++m_mapPostedEntries[message];
}

long COperationSummaryMSCV2::PostedEntries(const CErrorMessageMSCV2& message, const MessageEntriesMSCV2& entries)
{
    const auto found = m_mapPostedEntries.find(message);
    const long held = static_cast<long>(entries.size());
    // With 12 postings counted and 10 entries held, the result is 12. With no count recorded and 3
    // held, it is 3.
    return found == m_mapPostedEntries.end() ? held : std::max(found->second, held);
}

std::wstring COperationSummaryMSCV2::GenerateOperationSummary()
{
    // Each formatter finishes both steps before the next one starts.
    for (const auto& formatter : m_vecFormatters) {
        formatter->FormatSummary(m_mapMessages);
        formatter->ProcessSummary();
    }
    return std::wstring();
}

long COperationSummaryMSCV2::Commit()
{
    if (CompleteSummary([this] { GenerateOperationSummary(); }) != kSummarySuccess)
        return kSummaryFatal;
    const int level = m_eErrorLevel;
    // For example, level 3 returns 3, level 2 with the flag returns 1, and level 2 without the
    // flag returns 2. The flag is checked before the warning test, so level 0 with the flag
    // returns 1. Level -1 (nothing rendered) without the flag returns 0.
    if (level >= kLevelFatal)
        return level;
    if (m_nAdditionalErrorCondition == 1)
        return 1;
    if (level <= kLevelWarning)
        return 0;
    return 2;
}

std::wstring COperationSummaryMSCV2::FormatMsg(unsigned long id, long n)
{
    wchar_t buffer[kFormatMsgCapacity];
    // The message text is built in a stack buffer of kFormatMsgCapacity wide characters, and n
    // fills the first insert.
    return FillInserts(GetMessageText(static_cast<int>(id), buffer, kFormatMsgCapacity),
                       {NumberText(n)});
}

long COperationSummaryMSCV2::Process()
{
    // Each timing scope opens and closes within one iteration, so each step is timed with nothing
    // in it.
    for (const char* step : {"Append 'More' Message", "Build Item Detail", "Add Detail to Log"})
        CBenchmark scope(step);
    return 0;
}

void COperationSummaryMSCV2::ProcessItemDetail(CModelQuery& query)
{
    // This fills the process-wide map, which every summary shares.
    ReadIdTexts(query, m_mapIdStrings);
}

} // namespace zeltMSCV2
