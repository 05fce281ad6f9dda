/*
 * Builds the engine-log text of an operation summary. It writes a header naming model, period and
 * scenario, then for each message level a count line and each message with its numbered item
 * references, then the equation errors. FormatSummary drives this: it walks the levels from
 * highest to lowest, adds count lines for the higher levels that have no messages, and joins the
 * collected lines into m_strSummary. ProcessSummary sends the same collected lines to the host log
 * after fixed catalogue headings, so it must run after FormatSummary.
 */
#include "engine/foundation/bridge.h"
#include "engine/foundation/com_string.h"
#include "engine/foundation/eqn_error.h"
#include "engine/report/operation_summary.h"
#include "engine/report/summary_formatters.h"

#include <cstring>

namespace {

constexpr int kTextCapacity = 1024;
constexpr int kHeadingCapacity = 256;
constexpr int kEngineCatalogue = 806;

// The text of message id of the engine's catalogue, cut to capacity - 1 characters.
std::wstring Message(int id, int capacity = kTextCapacity)
{
    // The buffer starts as capacity NULs, so if GetMessageText writes nothing the result is empty.
    // The resize drops everything from the first NUL on.
    std::wstring buffer(static_cast<size_t>(capacity), L'\0');
    GetMessageText(id, buffer.data(), capacity);
    buffer.resize(std::wcslen(buffer.c_str()));
    return buffer;
}

// "%d. " with the entry's number.
std::wstring Numbered(long i) { return NumberText(i) + L". "; }

} // namespace

COperationSummaryOrvikLogFormatter::COperationSummaryOrvikLogFormatter(const CXML& command)
    : COperationSummaryFormatter(command)
{
    m_strType = L"OrvikLogFormatter";
}

void COperationSummaryOrvikLogFormatter::WriteSummaryHeader()
{
    for (int i = 0; i < 3; ++i)
        AddLine(0, std::wstring());
    AddLine(0, Message(3411) + L" = " + HostWide(m_oCommand.m_szModelName) + L"; " + Message(3412) +
                   L" = " + HostWide(m_oCommand.m_szPeriodName) + L"; " + Message(3413) + L" = " +
                   HostWide(m_oCommand.m_szScenarioName));
}

void COperationSummaryOrvikLogFormatter::AddMissingMessagesCount(bool written[4], int level,
                                                                 const EqnErrorStore& eqnErrors)
{
    if (level >= eLevelFatal)
        return;
    // Writes a count for each level from eLevelFatal down to just above the given level that has
    // none yet, so each level appears once and in descending order. Example: with messages only at
    // eLevelError, the fatal level gets a count of 0 before the error count. The error level shows
    // the equation-error count instead of 0 when there are any.
    for (int k = eLevelFatal; k > level; --k) {
        if (written[k])
            continue;
        if (k == eLevelError && !eqnErrors.empty())
            WriteMessageCount(k, CountEqnErrors(eqnErrors));
        else
            WriteMessageCount(k, 0);
        written[k] = true;
    }
}

void COperationSummaryOrvikLogFormatter::WriteMessageCount(int level, long count)
{
    static const int kLevelWords[] = {3407, 3408, 3409, 3410};
    // Levels 0 to 3 take their word from catalogue ids 3407 to 3410; any other level gets an empty
    // word.
    const std::wstring word = level >= 0 && level <= 3 ? Message(kLevelWords[level]) : L"";
    CComString text;
    text.FormatMessage(Message(3338).c_str(), word.c_str(), static_cast<int>(count));
    AddLine(0, std::wstring());
    AddLine(0, static_cast<const wchar_t*>(text));
    AddLine(0, std::wstring());
}

long COperationSummaryOrvikLogFormatter::WriteMessages(LevelMessages& messages)
{
    long entries = 0;
    for (auto& [message, messageEntries] : messages) {
        WriteMessage(MessagePairs(message, messageEntries.size(), false));
        WriteMessageEntires(messageEntries);
        AddLine(0, std::wstring());
        // The total counts every entry, including those past the message limit that were not
        // written.
        entries += static_cast<long>(messageEntries.size());
    }
    return entries;
}

void COperationSummaryOrvikLogFormatter::WriteMessage(const NameValuePairs& pairs)
{
    for (const CNameValuePair& pair : pairs)
        if (pair.GetName() == L"Description") {
            AddLine(1, pair.GetValue());
            return;
        }
    AddLine(1, std::wstring());
}

void COperationSummaryOrvikLogFormatter::WriteMessageEntires(MessageEntries& entries)
{
    const long limit = COperationSummary::m_nMsgLimit;
    long i = 0;
    for (CErrorMessageEntry& entry : entries) {
        ++i;
        const std::wstring& reference = entry.GetItemReference();
        // An entry without a reference writes no line but still takes its number, so the numbering
        // can skip.
        if (!reference.empty())
            AddLine(2, Numbered(i) + reference);
        // After the entry numbered limit, a note with the count of the remaining entries ends the
        // list. Example: limit 50 and 73 entries write 50 numbered lines and then message 3066
        // with 23; with exactly 50 entries the note still appears, with 0.
        if (limit != -1 && i >= limit) {
            WriteMessageEntry(
                COperationSummary::FormatMsg(3066, static_cast<long>(entries.size()) - limit));
            WriteMessageEntry(std::wstring());
            break;
        }
    }
}

void COperationSummaryOrvikLogFormatter::WriteMessageEntry(const std::wstring& text)
{
    AddLine(2, text);
}

void COperationSummaryOrvikLogFormatter::FormatEqnErrors(const EqnErrorStore& eqnErrors)
{
    const std::wstring heading = Message(3414, kHeadingCapacity);
    const std::wstring group = Message(3415, kHeadingCapacity);
    AddLine(0, std::wstring());
    AddLine(0, std::wstring());
    AddLine(0, heading);
    for (const auto& [code, entries] : eqnErrors) {
        AddLine(2, group + CEqnError::getEqnErrorString(code));
        long i = 0;
        for (const CEqnErrorEntry& entry : entries) {
            const wchar_t* message = entry.GetValue().getErrorMsg();
            AddLine(2, Numbered(++i) + entry.GetItemReference() + (message ? message : L""));
        }
        AddLine(0, std::wstring());
    }
}

long COperationSummaryOrvikLogFormatter::GetMessagesCount(const LevelMessages& messages) const
{
    long count = 0;
    for (const auto& [message, entries] : messages)
        count += static_cast<long>(entries.size());
    return count;
}

void COperationSummaryOrvikLogFormatter::FormatSummary(MessageStore& messages,
                                                       EqnErrorStore eqnErrors)
{
    const long eqnCount = CountEqnErrors(eqnErrors);
    // CErrorMessage's record is static and shared by every formatter, so it holds the command of
    // whichever summary was formatted last.
    CErrorMessage::m_xmlCmd = m_oCommand;
    bool written[4] = {false, false, false, false};
    WriteSummaryHeader();
    // With no messages, every level above information gets a count line; the information level
    // itself gets none.
    if (messages.empty()) {
        AddMissingMessagesCount(written, eLevelInformation, eqnErrors);
    } else {
        // Levels are taken from the highest key down. Marking a level before the fill-in keeps
        // later calls for lower levels from writing its count again.
        for (auto level = messages.rbegin(); level != messages.rend(); ++level) {
            const int value = level->first;
            if (value >= 0 && value <= 3)
                written[value] = true;
            AddMissingMessagesCount(written, value, eqnErrors);
            long count = static_cast<long>(level->second.size());
            // The error count includes the equation errors: 4 error entries and an eqnCount of 2
            // write 6.
            if (value == eLevelError)
                count += eqnCount;
            WriteMessageCount(value, count);
            WriteMessages(level->second);
        }
    }
    FormatEqnErrors(eqnErrors);
    m_strSummary.clear();
    for (const COrvikLogData& line : m_vecLines)
        m_strSummary += line.m_strText + L"\n";
}

// Writes two empty lines, catalogue 806's messages 3327 and 3328 and another empty line, then each
// collected line with its own kind. The lines come from FormatSummary, which must have run first.
void COperationSummaryOrvikLogFormatter::ProcessSummary()
{
    cppLogText("");
    cppLogText("");
    CBridgeCPPProxy::LogNonFormatMessage(kEngineCatalogue, 3327);
    CBridgeCPPProxy::LogNonFormatMessage(kEngineCatalogue, 3328);
    cppLogText("");
    for (const COrvikLogData& line : m_vecLines)
        CBridgeCPPProxy::WriteMessageToLog(line.m_nKind, line.m_strText.c_str(),
                                           static_cast<int>(line.m_strText.size()));
}
