// The renderings of an operation summary, behind one interface (COperationSummaryFormatter):
// - COperationSummaryOrvikLogFormatter ("OrvikLogFormatter") collects the lines of the host log
//   (header, count blocks from fatal down, messages with numbered entries, equation errors) and
//   writes them through the callbacks;
// - COperationSummaryXMLFormatter ("XMLFormatter") builds the REPORT document and stores it in
//   the model's operation-summary table;
// - COperationSummaryFileFormatter ("FileFormatter") does nothing.
// Each formatter holds its own copy of the command record and assigns it to
// CErrorMessage::m_xmlCmd when it starts formatting.
#ifndef ORVIK_ENGINE_REPORT_SUMMARY_FORMATTERS_H
#define ORVIK_ENGINE_REPORT_SUMMARY_FORMATTERS_H

#include "engine/report/command_records.h"
#include "engine/report/summary_messages.h"

#include <string>
#include <vector>

class COperationSummaryFormatter {
public:
    COperationSummaryFormatter() = default;
    explicit COperationSummaryFormatter(const CXML& command) : m_oCommand(command) {}
    COperationSummaryFormatter(const COperationSummaryFormatter&) = default;
    COperationSummaryFormatter& operator=(const COperationSummaryFormatter&) = default;
    virtual ~COperationSummaryFormatter() = default;

    virtual std::wstring GetType() const { return m_strType; }
    // Builds the rendering from the summary's messages and a copy of its equation errors.
    virtual void FormatSummary(MessageStore& messages, EqnErrorStore eqnErrors) = 0;
    virtual std::wstring& GetSummary() = 0;
    // Delivers the rendering.
    virtual void ProcessSummary() = 0;

    void SetCommandData(const CXML& command) { m_oCommand = command; }
    const std::vector<COrvikLogData>& Lines() const { return m_vecLines; }

protected:
    CXML m_oCommand;
    std::wstring m_strType;
    std::wstring m_strSummary;
    std::vector<COrvikLogData> m_vecLines;
};

// The number of equation-error entries over all codes.
int CountEqnErrors(const EqnErrorStore& eqnErrors);

class COperationSummaryXMLFormatter : public COperationSummaryFormatter {
public:
    explicit COperationSummaryXMLFormatter(const CXML& command);

    void FormatSummary(MessageStore& messages, EqnErrorStore eqnErrors) override;
    std::wstring& GetSummary() override { return m_strSummary; }
    // Stores the document (nothing for a quiet command, an empty document, or a command whose
    // period or scenario id does not fit the 16-bit keys of the table).
    void ProcessSummary() override;

    std::wstring& GetXML() { return m_strSummary; }
    void SetXML(const std::wstring& xml) { m_strSummary = xml; }

    void AddTag(const std::wstring& name);
    void BeginTag(const std::wstring& name);
    void BeginTag(const std::wstring& name, const NameValuePairs& pairs);
    // The start tag with the pairs, then the end tag; the text is not written.
    void AddTag(const std::wstring& name, const std::wstring& text, const NameValuePairs& pairs);
    void EndTag(const std::wstring& name);
    // Inserts the level's count attribute directly behind "<REPORT".
    void AddCount(int level, long count);
    // The ENTRY elements of one message, at most the message limit's number (at least one).
    void Add(MessageEntries& entries);
    // The MESSAGE elements of one level; returns the level's count.
    long Add(LevelMessages& messages);
    int GetEqnErorCount(const EqnErrorStore& eqnErrors) const { return CountEqnErrors(eqnErrors); }
    void FormatEqnErrors(const EqnErrorStore& eqnErrors);
    int GetCount(const MessageEntries& entries) const { return static_cast<int>(entries.size()); }
    // The levels without the equation errors.
    void GenerateReport(MessageStore& messages);
};

class COperationSummaryFileFormatter : public COperationSummaryFormatter {
public:
    explicit COperationSummaryFileFormatter(const CXML& command);

    void FormatSummary(MessageStore&, EqnErrorStore) override {}
    std::wstring& GetSummary() override { return m_strSummary; }
    void ProcessSummary() override {}
};

class COperationSummaryOrvikLogFormatter : public COperationSummaryFormatter {
public:
    explicit COperationSummaryOrvikLogFormatter(const CXML& command);

    void FormatSummary(MessageStore& messages, EqnErrorStore eqnErrors) override;
    std::wstring& GetSummary() override { return m_strSummary; }
    void ProcessSummary() override;

    void WriteSummaryHeader();
    // The count blocks of the levels above level that are still missing.
    void AddMissingMessagesCount(bool written[4], int level, const EqnErrorStore& eqnErrors);
    void WriteMessageCount(int level, long count);
    long WriteMessages(LevelMessages& messages);
    void WriteMessage(const NameValuePairs& pairs);
    void WriteMessageEntires(MessageEntries& entries);
    void WriteMessageEntry(const std::wstring& text);
    int GetEqnErorCount(const EqnErrorStore& eqnErrors) const { return CountEqnErrors(eqnErrors); }
    void FormatEqnErrors(const EqnErrorStore& eqnErrors);
    long GetMessagesCount(const LevelMessages& messages) const;

private:
    void AddLine(int kind, std::wstring text) { m_vecLines.emplace_back(kind, std::move(text)); }
};

#endif // ORVIK_ENGINE_REPORT_SUMMARY_FORMATTERS_H
