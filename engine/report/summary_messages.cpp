/*
 * Builds the attribute lists and reference texts that the formatters render for messages, entries
 * and equation errors, plus helpers for numbers, narrow host texts, id lookups and the report's
 * count attributes. Message attributes take the period and scenario names from the shared command
 * record CErrorMessage::m_xmlCmd, so it must be assigned before any list is built. Building the
 * attributes of a message or an equation-error group also raises the shared highest level
 * COperationSummary::m_eErrorLevel. Reference texts are looked up in
 * COperationSummary::m_mapIdStrings at the time of the call, so that map must already hold the
 * ids' texts.
 */
#include "engine/report/summary_messages.h"

#include "engine/db/model_query.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/eqn_error.h"
#include "engine/foundation/string_util.h"
#include "engine/report/operation_summary.h"

#include <cstring>
#include <cwchar>

// The single definition shared by every message; its names are read each time attributes are
// built, so an assignment affects only lists built after it.
CXML CErrorMessage::m_xmlCmd;

namespace {

// The text value of a pair, escaped for XML when asked.
std::wstring TextValue(std::wstring text, bool escape)
{
    // The text is a copy, so escaping never changes the caller's string.
    if (escape)
        EncodeXmlStringW(text);
    return text;
}

void AppendPeriodAndScenario(NameValuePairs& pairs, bool escape)
{
    pairs.emplace_back(L"Period",
                       TextValue(HostWide(CErrorMessage::m_xmlCmd.m_szPeriodName), escape));
    pairs.emplace_back(L"Scenario",
                       TextValue(HostWide(CErrorMessage::m_xmlCmd.m_szScenarioName), escape));
}

void RaiseWorstLevel(int level)
{
    // Only raises: a level 1 message after a level 2 one leaves the value at 2.
    if (level > COperationSummary::m_eErrorLevel)
        COperationSummary::m_eErrorLevel = level;
}

// The attributes of a message: resource id, period, scenario, level and description; raises the
// worst level to the message's.
void AppendMessagePairs(NameValuePairs& pairs, unsigned long resourceId, int level,
                        const std::wstring& description, bool escape)
{
    pairs.emplace_back(L"ResourceId", NumberText(static_cast<long>(resourceId)));
    AppendPeriodAndScenario(pairs, escape);
    pairs.emplace_back(L"ErrorLevel", NumberText(level));
    RaiseWorstLevel(level);
    pairs.emplace_back(L"Description", TextValue(description, escape));
}

// The reference text stored for an id, or null when the map holds none.
const std::wstring* Reference(long id)
{
    // Uses find rather than operator[], so a missing id adds no empty text to the shared map.
    const auto found = COperationSummary::m_mapIdStrings.find(id);
    return found == COperationSummary::m_mapIdStrings.end() ? nullptr : &found->second;
}

} // namespace

std::wstring NumberText(long value) { return std::to_wstring(value); }

std::wstring HostWide(const char* text) { return WidenThroughHost(text, std::strlen(text)); }

void ReadIdTexts(CModelQuery& query, std::map<long, std::wstring>& texts)
{
    while (query.MoveNext() == 0) {
        long id = 0;
        std::wstring text;
        query.GetValue(1, &id);
        query.GetValue(2, text);
        texts[id] = text;
    }
}

const wchar_t* LevelCountName(int level)
{
    static const wchar_t* const names[] = {L"InformationCount", L"WarningCount", L"ErrorCount",
                                           L"FatalCount"};
    // Levels outside 0 to 3, such as 4 or -1, get null, so no attribute is inserted.
    return level >= 0 && level <= 3 ? names[level] : nullptr;
}

void InsertLevelCount(std::wstring& report, int level, long count)
{
    const wchar_t* name = LevelCountName(level);
    const size_t at = report.find(L"<REPORT");
    if (!name || at == std::wstring::npos)
        return;
    // 7 is the length of "<REPORT": for "<REPORT>" with level 2 and count 5 the result is "<REPORT
    // ErrorCount="5">", and a later insert lands before that attribute.
    report.insert(at + 7, std::wstring(L" ") + name + L"=\"" + NumberText(count) + L"\"");
}

// ---- CErrorMessageEntry -----------------------------------------------------------------------

const std::wstring& CErrorMessageEntry::GetItemReference()
{
    std::wstring text;
    // The item id takes precedence; a flow is used only when both ends are nonzero; otherwise the
    // text is only the description. For a flow, references "A" and "B" with description "x" give
    // "A => B : x".
    if (m_nItemId != 0) {
        if (const std::wstring* ref = Reference(static_cast<long>(m_nItemId))) {
            text = *ref;
            if (!m_strDescription.empty())
                text += L" : " + m_strDescription;
        } else {
            text = m_strDescription;
        }
    } else if (m_nSourceId != 0 && m_nDestinationId != 0) {
        if (const std::wstring* source = Reference(static_cast<long>(m_nSourceId)))
            text = *source;
        // Without a destination reference the text keeps only the source reference, without the
        // description.
        if (const std::wstring* destination = Reference(static_cast<long>(m_nDestinationId)))
            text += L" => " + *destination + L" : " + m_strDescription;
    } else {
        text = m_strDescription;
    }
    // Stored in the member so that the returned reference stays valid until the next call.
    m_strItemReference = text;
    return m_strItemReference;
}

void CErrorMessageEntry::GetNameValuePairs(NameValuePairs& pairs, bool escape) const
{
    pairs.emplace_back(L"Description", TextValue(m_strDescription, escape));
    // Ids are written in full, as signed 64-bit numbers.
    if (m_nItemId != 0)
        pairs.emplace_back(L"ItemId", NumberText(static_cast<long>(m_nItemId)));
    if (m_nSourceId != 0)
        pairs.emplace_back(L"SourceId", NumberText(static_cast<long>(m_nSourceId)));
    if (m_nDestinationId != 0)
        pairs.emplace_back(L"DestinationId", NumberText(static_cast<long>(m_nDestinationId)));
    pairs.emplace_back(L"ItemType", NumberText(m_nItemType));
}

// ---- CErrorMessage ----------------------------------------------------------------------------

void CErrorMessage::GetNameValuePairs(NameValuePairs& pairs, bool escape) const
{
    AppendMessagePairs(pairs, m_nResourceId, m_nErrorLevel, m_strDescription, escape);
}

NameValuePairs MessagePairs(const CErrorMessage& message, size_t entries, bool escape)
{
    NameValuePairs pairs;
    message.GetNameValuePairs(pairs, escape);
    pairs.emplace_back(L"EntryCount", NumberText(static_cast<long>(entries)));
    return pairs;
}

bool lessOpEM::operator()(const CErrorMessage& a, const CErrorMessage& b) const
{
    // Keys equal in all four fields count as one map key, so their postings share one message.
    if (a.GetErrorLevel() != b.GetErrorLevel())
        return a.GetErrorLevel() < b.GetErrorLevel();
    if (a.GetResourceId() != b.GetResourceId())
        return a.GetResourceId() < b.GetResourceId();
    const std::wstring aPeriod = a.GetPeriodName();
    const std::wstring bPeriod = b.GetPeriodName();
    if (aPeriod != bPeriod)
        return aPeriod < bPeriod;
    return a.GetScenarioName() < b.GetScenarioName();
}

// ---- CEqnErrorEntry ---------------------------------------------------------------------------

void CEqnErrorEntry::GetNameValuePairs1(NameValuePairs& pairs, bool escape) const
{
    AppendMessagePairs(pairs, 3436, eLevelError, CEqnError::getEqnErrorString(m_eCode), escape);
}

void CEqnErrorEntry::GetNameValuePairs2(NameValuePairs& pairs, bool escape) const
{
    const wchar_t* message = m_oValue.getErrorMsg();
    pairs.emplace_back(L"Description", TextValue(message ? message : L"", escape));
    // Ids of 0 or below are left out, not only 0 as in CErrorMessageEntry.
    if (m_nItemId > 0) {
        pairs.emplace_back(L"ItemId", NumberText(m_nItemId));
        pairs.emplace_back(L"SourceId", NumberText(m_nItemId));
    }
    if (m_nSecondId > 0)
        pairs.emplace_back(L"DestinationId", NumberText(m_nSecondId));
    pairs.emplace_back(L"ItemType", NumberText(m_eItemType));
}

std::wstring CEqnErrorEntry::GetItemReference() const
{
    // Without a reference the result is empty, with no " : " separator.
    if (m_nItemId > 0)
        if (const std::wstring* ref = Reference(m_nItemId))
            return *ref + L" : ";
    return std::wstring();
}
