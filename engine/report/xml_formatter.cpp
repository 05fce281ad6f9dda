/*
 * Builds the operation summary as XML text in m_strSummary and stores it through a database query.
 * FormatSummary copies the command into the static record that message attributes read. It then
 * writes a REPORT element holding each level's messages with their entries and the level's count,
 * followed by the equation errors grouped by code. Building entry attributes can raise the static
 * worst error level, which ProcessSummary stores with the text, so ProcessSummary follows
 * FormatSummary.
 */
#include "engine/db/explicit_query.h"
#include "engine/report/operation_summary.h"
#include "engine/report/summary_formatters.h"

#include <cstddef>

// Totals the entries over every error code; for example, codes with 2 and 3 entries give 5.
int CountEqnErrors(const EqnErrorStore& eqnErrors)
{
    size_t count = 0;
    for (const auto& [code, entries] : eqnErrors)
        count += entries.size();
    return static_cast<int>(count);
}

COperationSummaryXMLFormatter::COperationSummaryXMLFormatter(const CXML& command)
    : COperationSummaryFormatter(command)
{
    m_strType = L"XMLFormatter";
}

COperationSummaryFileFormatter::COperationSummaryFileFormatter(const CXML& command)
    : COperationSummaryFormatter(command)
{
    m_strType = L"FileFormatter";
}

// Opens the element only; the caller writes the matching EndTag.
void COperationSummaryXMLFormatter::AddTag(const std::wstring& name) { BeginTag(name); }

void COperationSummaryXMLFormatter::BeginTag(const std::wstring& name)
{
    m_strSummary += L"<" + name + L">";
}

// Values are written as given, so they must already be escaped; every caller here builds its pairs
// with escaping on.
void COperationSummaryXMLFormatter::BeginTag(const std::wstring& name, const NameValuePairs& pairs)
{
    m_strSummary += L"<" + name;
    for (const CNameValuePair& pair : pairs)
        m_strSummary += L" " + pair.GetName() + L"=\"" + pair.GetValue() + L"\"";
    m_strSummary += L">";
}

// The text argument is ignored, and the element is written empty, as <name ...></name>.
void COperationSummaryXMLFormatter::AddTag(const std::wstring& name, const std::wstring&,
                                           const NameValuePairs& pairs)
{
    BeginTag(name, pairs);
    EndTag(name);
}

void COperationSummaryXMLFormatter::EndTag(const std::wstring& name)
{
    m_strSummary += L"</" + name + L">";
}

void COperationSummaryXMLFormatter::AddCount(int level, long count)
{
    InsertLevelCount(m_strSummary, level, count);
}

// The limit check follows each write: with a limit of 2 and five entries, two are written, and a
// limit of 0 still writes the first.
void COperationSummaryXMLFormatter::Add(MessageEntries& entries)
{
    long i = 0;
    for (const CErrorMessageEntry& entry : entries) {
        ++i;
        NameValuePairs pairs;
        entry.GetNameValuePairs(pairs, true);
        BeginTag(L"ENTRY");
        AddTag(L"PARAM", std::wstring(), pairs);
        EndTag(L"ENTRY");
        if (COperationSummary::m_nMsgLimit != -1 && i >= COperationSummary::m_nMsgLimit)
            break;
    }
}

// The count covers every entry, not only those under the limit, and a message with no entries
// counts once; entries of 0 and 3 give 4.
long COperationSummaryXMLFormatter::Add(LevelMessages& messages)
{
    long count = 0;
    for (auto& [message, entries] : messages) {
        BeginTag(L"MESSAGE", MessagePairs(message, entries.size(), true));
        Add(entries);
        EndTag(L"MESSAGE");
        count += entries.empty() ? 1 : static_cast<long>(entries.size());
    }
    return count;
}

// Codes with no entries are skipped. For each other code, the first entry supplies the message
// attributes, EntryCount gives the group's size, and every entry is written with no message limit.
void COperationSummaryXMLFormatter::FormatEqnErrors(const EqnErrorStore& eqnErrors)
{
    for (const auto& [code, entries] : eqnErrors) {
        if (entries.empty())
            continue;
        NameValuePairs pairs;
        entries.front().GetNameValuePairs1(pairs, true);
        pairs.emplace_back(L"EntryCount", NumberText(static_cast<long>(entries.size())));
        BeginTag(L"MESSAGE", pairs);
        for (const CEqnErrorEntry& entry : entries) {
            NameValuePairs own;
            entry.GetNameValuePairs2(own, true);
            BeginTag(L"ENTRY");
            AddTag(L"PARAM", std::wstring(), own);
            EndTag(L"ENTRY");
        }
        EndTag(L"MESSAGE");
    }
}

// Writes each level's messages and counts, but with no REPORT element and no equation errors.
void COperationSummaryXMLFormatter::GenerateReport(MessageStore& messages)
{
    for (auto& [level, levelMessages] : messages)
        AddCount(level, Add(levelMessages));
}

void COperationSummaryXMLFormatter::FormatSummary(MessageStore& messages, EqnErrorStore eqnErrors)
{
    // Copied before the quiet check, so the attributes of messages rendered later use this
    // command's period and scenario names.
    CErrorMessage::m_xmlCmd = m_oCommand;
    if (m_oCommand.m_nQuiet)
        return;
    AddTag(L"REPORT");
    const long eqnCount = CountEqnErrors(eqnErrors);
    for (auto& [level, levelMessages] : messages) {
        const long count = Add(levelMessages);
        // Equation errors count as errors: 2 error messages and 3 equation errors give an error
        // count of 5.
        AddCount(level, level == eLevelError ? count + eqnCount : count);
    }
    // With no error messages the error count is still written, after the other levels, even when
    // it is 0.
    if (messages.find(static_cast<short>(eLevelError)) == messages.end())
        AddCount(eLevelError, eqnCount);
    FormatEqnErrors(eqnErrors);
    EndTag(L"REPORT");
}

void COperationSummaryXMLFormatter::ProcessSummary()
{
    // A period or scenario id outside the table's 16-bit keys would be stored under another
    // period's key: such a report is not stored (the host log carries the refusal).
    if (m_oCommand.m_nQuiet || m_strSummary.empty() || !m_oCommand.KeysFit())
        return;
    CExplicitQuery query;
    // The ids are cast to the table's key types; the level stored is the worst one raised while
    // the text was built.
    query.SetOperationSummary(
        static_cast<long>(m_oCommand.m_nModelId), static_cast<short>(m_oCommand.m_nPeriodId),
        static_cast<short>(m_oCommand.m_nScenarioId), m_oCommand.OperationId(), m_strSummary,
        COperationSummary::m_eErrorLevel, m_oCommand.m_nCommandKind,
        static_cast<long>(m_oCommand.m_nCubeConfigId));
    query.Close();
}
