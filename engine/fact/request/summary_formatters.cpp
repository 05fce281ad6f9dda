/*
 * Renders the operation summary's message map in three ways and keeps a small owned element tree.
 * The XML formatter appends REPORT, MESSAGE and ENTRY elements to its summary text and stores that
 * text through an explicit query. The host-log formatter buffers kind-tagged lines through
 * AddLine, from a header and the level counts down to numbered entries. FormatSummary then joins
 * the line texts into the summary, and ProcessSummary writes the buffered lines to the host log.
 * Both formatters install their request copy as the message command data before rendering.
 * CMSCV2Node owns its children, deletes them on destruction and looks up direct children by tag
 * and identity.
 */
#include "engine/fact/request/summary_formatters.h"

#include "engine/db/explicit_query.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/string_util.h"
#include "engine/report/message_inserts.h"
#include "engine/report/summary_messages.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>

namespace zeltMSCV2 {

namespace {

constexpr int kEngineCatalogue = 806;
constexpr int kTextCapacity = 1024;
constexpr int kHeadingCapacity = 256;
constexpr unsigned long kRowCountMessage = 3297;

// The text of message id of the engine's catalogue, cut to capacity - 1 characters.
std::wstring Message(int id, int capacity = kTextCapacity)
{
    // The buffer starts filled with nulls and is cut at the first one, so a short message carries
    // no trailing zeros.
    std::wstring buffer(static_cast<size_t>(capacity), L'\0');
    GetMessageText(id, buffer.data(), capacity);
    buffer.resize(std::wcslen(buffer.c_str()));
    return buffer;
}

// A period or scenario id of 40000, for example, fails this test and the summary is not stored.
bool FitsKey(int64_t id) { return id >= INT16_MIN && id <= INT16_MAX; }

} // namespace

// ---- File ------------------------------------------------------------------------------------

COperationSummaryFileFormatterMSCV2::COperationSummaryFileFormatterMSCV2(const GENINFO& command)
    : COperationSummaryFormatterMSCV2(command)
{
    m_strType = L"FileFormatter";
}

// ---- XML -------------------------------------------------------------------------------------

COperationSummaryXMLFormatterMSCV2::COperationSummaryXMLFormatterMSCV2(const GENINFO& command)
    : COperationSummaryFormatterMSCV2(command)
{
    m_strType = L"XMLFormatter";
}

void COperationSummaryXMLFormatterMSCV2::AddTag(const std::wstring& name)
{
    m_strSummary += L"<" + name + L">";
}

void COperationSummaryXMLFormatterMSCV2::BeginTag(const std::wstring& name,
                                                  const NameValuePairsMSCV2& pairs)
{
    m_strSummary += L"<" + name;
    for (const CNameValuePairMSCV2& pair : pairs)
        m_strSummary += L" " + pair.GetName() + L"=\"" + pair.GetValue() + L"\"";
    m_strSummary += L">";
}

void COperationSummaryXMLFormatterMSCV2::EndTag(const std::wstring& name)
{
    m_strSummary += L"</" + name + L">";
}

void COperationSummaryXMLFormatterMSCV2::AddCount(int level, long count)
{
    InsertLevelCount(m_strSummary, level, count);
}

void COperationSummaryXMLFormatterMSCV2::Add(MessageEntriesMSCV2& entries)
{
    // -1 means no limit; i is counted before the test, so a limit of 5 writes entries 1 to 5.
    const long limit = COperationSummaryMSCV2::m_nMsgLimit;
    long i = 0;
    for (const CErrorMessageEntryMSCV2& entry : entries) {
        ++i;
        std::wstring text = entry.GetMessage();
        // Entry texts are XML-encoded in place before they are written between the tags.
        EncodeXmlStringW(text);
        AddTag(L"ENTRY");
        m_strSummary += text;
        EndTag(L"ENTRY");
        if (limit != -1 && i >= limit)
            break;
    }
}

long COperationSummaryXMLFormatterMSCV2::Add(LevelMessagesMSCV2& messages)
{
    long count = 0;
    for (auto& [message, entries] : messages) {
        NameValuePairsMSCV2 pairs;
        message.GetNameValuePairs(pairs, true);
        // EntryCount is the raw number of entries, so a message without entries shows 0 here
        // although it counts 1 in the level total.
        pairs.emplace_back(L"EntryCount", NumberText(GetCount(entries)));
        BeginTag(L"MESSAGE", pairs);
        Add(entries);
        EndTag(L"MESSAGE");
        // Messages with 3, 0 and 2 entries give a level count of 3 + 1 + 2 = 6.
        count += entries.empty() ? 1 : GetCount(entries);
    }
    return count;
}

void COperationSummaryXMLFormatterMSCV2::GenerateReport(MessageMapMSCV2& messages)
{
    AddTag(L"REPORT");
    for (auto& [level, levelMessages] : messages) {
        const long count = Add(levelMessages);
        // Each count is inserted behind "<REPORT" after its level's messages are written, so later
        // levels' attributes come first.
        AddCount(level, count);
    }
    EndTag(L"REPORT");
}

void COperationSummaryXMLFormatterMSCV2::FormatSummary(MessageMapMSCV2& messages)
{
    // The command data is installed before the quiet test, so it is set even when nothing is
    // rendered.
    CErrorMessageMSCV2::m_CmdData = m_oCommand;
    if (m_oCommand.m_nQuiet)
        return;
    GenerateReport(messages);
}

void COperationSummaryXMLFormatterMSCV2::ProcessSummary()
{
    // Ids outside the table's 16-bit keys would store the report under another pair's key.
    if (m_oCommand.m_nQuiet || m_strSummary.empty() || !FitsKey(m_oCommand.m_nPeriodId) ||
        !FitsKey(m_oCommand.m_nScenarioId))
        return;
    // The query is opened, given the whole document and closed within this call.
    CExplicitQuery query;
    query.SetOperationSummary(static_cast<long>(m_oCommand.m_nModelId),
                              static_cast<short>(m_oCommand.m_nPeriodId),
                              static_cast<short>(m_oCommand.m_nScenarioId),
                              m_oCommand.m_strOperationId, m_strSummary,
                              COperationSummaryMSCV2::m_eErrorLevel, m_oCommand.m_nMethod,
                              static_cast<long>(m_oCommand.m_nCubeConfigId));
    query.Close();
}

// ---- host log --------------------------------------------------------------------------------

COperationSummaryOrvikLogFormatterMSCV2::COperationSummaryOrvikLogFormatterMSCV2(
    const GENINFO& command)
    : COperationSummaryFormatterMSCV2(command)
{
    m_strType = L"OrvikLogFormatter";
}

void COperationSummaryOrvikLogFormatterMSCV2::WriteSummaryHeader()
{
    // Three empty lines separate the summary from the log text before it.
    for (int i = 0; i < 3; ++i)
        AddLine(0, std::wstring());
    // One line of the form "label = model; label = period; label = scenario", with each label cut
    // to the heading capacity.
    AddLine(0, Message(3411, kHeadingCapacity) + L" = " + HostWide(m_oCommand.m_szModelName) +
                   L"; " + Message(3412, kHeadingCapacity) + L" = " +
                   HostWide(m_oCommand.m_szPeriodName) + L"; " +
                   Message(3413, kHeadingCapacity) + L" = " +
                   HostWide(m_oCommand.m_szScenarioName));
}

void COperationSummaryOrvikLogFormatterMSCV2::AddMissingMessagesCount(bool seen[4], int level)
{
    // From level 3 down to level + 1, for example with levels 2 and 0 present: a zero line for 3
    // before level 2, then one for 1 before level 0.
    for (int k = 3; k > level; --k) {
        if (seen[k])
            continue;
        WriteMessageCount(k, 0);
        seen[k] = true;
    }
}

void COperationSummaryOrvikLogFormatterMSCV2::WriteMessageCount(int level, long count)
{
    // Indexed by level 0 to 3.
    static const int kLevelWords[] = {3407, 3408, 3409, 3410};
    // A level outside 0 to 3 is written with an empty level word.
    const std::wstring word = level >= 0 && level <= 3 ? Message(kLevelWords[level]) : L"";
    AddLine(0, std::wstring());
    // Message 3338 takes the level word and the count as inserts, between two empty lines.
    AddLine(0, FillInserts(Message(3338), {word, NumberText(count)}));
    AddLine(0, std::wstring());
}

void COperationSummaryOrvikLogFormatterMSCV2::WriteMessages(LevelMessagesMSCV2& messages)
{
    for (auto& [message, entries] : messages) {
        NameValuePairsMSCV2 pairs;
        message.GetNameValuePairs(pairs, false);
        // A row-count message with entries shows only the text of its last entry, at kind 1, with
        // no numbered entries.
        if (message.GetResourceId() == kRowCountMessage && !entries.empty()) {
            AddLine(1, entries.back().GetMessage());
        } else if (message.GetResourceId() == kRowCountMessage) {
            WriteMessage(pairs); // a count without a table: its description holds the number
        } else {
            WriteMessage(pairs);
            WriteMessageEntires(entries, COperationSummaryMSCV2::PostedEntries(message, entries));
        }
        AddLine(0, std::wstring());
    }
}

void COperationSummaryOrvikLogFormatterMSCV2::WriteMessage(const NameValuePairsMSCV2& pairs)
{
    // The first Description pair wins; a message without one still gets an empty kind-1 line,
    // which keeps the layout.
    for (const CNameValuePairMSCV2& pair : pairs)
        if (pair.GetName() == L"Description") {
            AddLine(1, pair.GetValue());
            return;
        }
    AddLine(1, std::wstring());
}

void COperationSummaryOrvikLogFormatterMSCV2::WriteMessageEntires(MessageEntriesMSCV2& entries, long posted)
{
    const long limit = COperationSummaryMSCV2::m_nMsgLimit;
    // Posted is raised to at least the number of held entries, so the trailer count is never below
    // the held entries not shown.
    posted = std::max(posted, static_cast<long>(entries.size()));
    long i = 0;
    for (const CErrorMessageEntryMSCV2& entry : entries) {
        ++i;
        // An entry with empty text keeps its number but writes no line.
        if (!entry.GetMessage().empty())
            WriteMessageEntry(NumberText(i) + L". " + entry.GetMessage());
        if (limit != -1 && i >= limit)
            break;
    }
    // The line of the entries not shown: those posted beyond the ones written.
    if ((limit != -1 && i >= limit) || posted > i) {
        // With limit 5, 8 held entries and 10 posted, entries 1 to 5 are written and the trailer
        // counts 5.
        WriteMessageEntry(COperationSummaryMSCV2::FormatMsg(3066, posted - i));
        WriteMessageEntry(std::wstring());
    }
}

void COperationSummaryOrvikLogFormatterMSCV2::WriteMessageEntry(const std::wstring& text)
{
    AddLine(2, text);
}

long COperationSummaryOrvikLogFormatterMSCV2::GetMessagesCount(
    const LevelMessagesMSCV2& messages) const
{
    long count = 0;
    // Counts entries, not messages; a message without entries adds 0.
    for (const auto& [message, entries] : messages)
        count += static_cast<long>(entries.size());
    return count;
}

void COperationSummaryOrvikLogFormatterMSCV2::FormatSummary(MessageMapMSCV2& messages)
{
    CErrorMessageMSCV2::m_CmdData = m_oCommand;
    // Marks the levels 0 to 3 that already have a count line.
    bool seen[4] = {false, false, false, false};
    WriteSummaryHeader();
    // For an empty map only levels 3, 2 and 1 get a zero line; level 0 gets none.
    if (messages.empty()) {
        AddMissingMessagesCount(seen, 0);
    } else {
        // Levels run from the highest key down, so Fatal comes first when level 3 is present.
        for (auto level = messages.rbegin(); level != messages.rend(); ++level) {
            const int value = level->first;
            AddMissingMessagesCount(seen, value);
            if (value >= 0 && value <= 3)
                seen[value] = true;
            // The count written is the level's number of messages, not of their entries.
            WriteMessageCount(value, static_cast<long>(level->second.size()));
            WriteMessages(level->second);
        }
    }
    // Only the texts are joined, one per line; the kinds are dropped from the summary text.
    for (const COrvikLogDataMSCV2& line : m_vecLines)
        m_strSummary += line.m_strText + L"\n";
}

void COperationSummaryOrvikLogFormatterMSCV2::ProcessSummary()
{
    // The log gets the buffered lines, not m_strSummary, each with its kind.
    cppLogText("");
    cppLogText("");
    CBridgeCPPProxy::LogNonFormatMessage(kEngineCatalogue, 3327);
    CBridgeCPPProxy::LogNonFormatMessage(kEngineCatalogue, 3328);
    cppLogText("");
    for (const COrvikLogDataMSCV2& line : m_vecLines)
        CBridgeCPPProxy::WriteMessageToLog(line.m_nKind, line.m_strText.c_str(),
                                           static_cast<int>(line.m_strText.size()));
}

// ---- CMSCV2Node ------------------------------------------------------------------------------

CMSCV2Node::~CMSCV2Node()
{
    // The set holds each pointer once, so no child is deleted twice.
    for (CMSCV2Node* child : m_setChildren)
        delete child;
}

void CMSCV2Node::SetIdentityAttribute(const std::wstring& name, const std::wstring& value)
{
    m_oIdentity.SetName(name);
    m_oIdentity.SetValue(value);
}

void CMSCV2Node::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    m_vecAttributes.emplace_back(name, value);
}

void CMSCV2Node::IncrementCount(const std::wstring& name)
{
    // The order matches LevelCountName(i) for i from 0 to 3.
    long* const counters[] = {&m_nInformationCount, &m_nWarningCount, &m_nErrorCount,
                              &m_nFatalCount};
    for (int i = 0; i < 4; ++i)
        if (CompareNoCase(name, LevelCountName(i)) == 0) {
            ++*counters[i];
            return;
        }
}

bool CMSCV2Node::IsEqual(const std::wstring& name) const
{
    return CompareNoCase(name, m_strTagName) == 0;
}

void CMSCV2Node::AddChildNode(CMSCV2Node* node)
{
    // Null and the node itself are refused; the set ignores a child added twice.
    if (node && node != this)
        m_setChildren.insert(node);
}

CMSCV2Node* CMSCV2Node::GetNode(const std::wstring& path) const
{
    // Matches only a default-constructed identity unless the path ends at the first part.
    return GetNode(path, CNameValuePairMSCV2());
}

CMSCV2Node* CMSCV2Node::GetNode(const std::wstring& path, const std::wstring& identityName,
                                const std::wstring& identityValue) const
{
    return GetNode(path, CNameValuePairMSCV2(identityName, identityValue));
}

CMSCV2Node* CMSCV2Node::GetNode(const std::wstring& path,
                                const CNameValuePairMSCV2& identity) const
{
    // For the path "A\\B" with a doubled backslash, head is "A" and rest is "B"; for a path
    // without a backslash, head is the whole path and rest is empty.
    const size_t slash = path.find(L'\\');
    const std::wstring head = path.substr(0, slash);
    // The rest begins two characters after the backslash.
    const std::wstring rest =
        slash == std::wstring::npos || slash + 2 >= path.size() ? std::wstring()
                                                                 : path.substr(slash + 2);
    // The set is ordered by address, so when several children match, the one returned depends on
    // where the nodes were allocated.
    for (CMSCV2Node* child : m_setChildren)
        if (child->IsEqual(head) && (rest.empty() || child->m_oIdentity == identity))
            return child;
    return nullptr;
}

} // namespace zeltMSCV2
