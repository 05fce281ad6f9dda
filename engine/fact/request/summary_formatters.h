// The renderings of the fact engine's operation summary, behind COperationSummaryFormatterMSCV2:
// - COperationSummaryOrvikLogFormatterMSCV2 ("OrvikLogFormatter") buffers the lines of the host
//   log (header, count lines from Fatal down, messages with numbered entries) and writes them;
// - COperationSummaryXMLFormatterMSCV2 ("XMLFormatter") builds the REPORT document and stores it
//   in the model's operation-summary table (not for a stand-alone request);
// - COperationSummaryFileFormatterMSCV2 ("FileFormatter") renders nothing and delivers
//   nothing; the summary does not create one.
// Each formatter keeps its own copy of the request and makes it CErrorMessageMSCV2::m_CmdData
// when it renders, so that the request's period and scenario names are the ones rendered. A
// formatter renders once: its text and line buffer only grow.
//
// CMSCV2Node is a small element tree that the request object keeps; no report is built from it.
#ifndef ORVIK_ENGINE_FACT_REQUEST_SUMMARY_FORMATTERS_H
#define ORVIK_ENGINE_FACT_REQUEST_SUMMARY_FORMATTERS_H

#include "engine/fact/request/operation_summary.h"
#include "engine/report/command_records.h"

#include <set>
#include <string>
#include <vector>

namespace zeltMSCV2 {

class COperationSummaryFormatterMSCV2 {
public:
    explicit COperationSummaryFormatterMSCV2(const GENINFO& command) : m_oCommand(command) {}
    virtual ~COperationSummaryFormatterMSCV2() = default;
    COperationSummaryFormatterMSCV2(const COperationSummaryFormatterMSCV2&) = delete;
    COperationSummaryFormatterMSCV2& operator=(const COperationSummaryFormatterMSCV2&) = delete;

    virtual std::wstring GetType() const { return m_strType; }
    virtual void FormatSummary(MessageMapMSCV2& messages) = 0;
    virtual std::wstring& GetSummary() = 0;
    virtual void ProcessSummary() = 0;

    void SetCommandData(const GENINFO& command) { m_oCommand = command; }
    const std::vector<COrvikLogDataMSCV2>& Lines() const { return m_vecLines; }

protected:
    GENINFO m_oCommand;
    std::wstring m_strType;
    std::wstring m_strSummary;
    std::vector<COrvikLogDataMSCV2> m_vecLines;
};

class COperationSummaryXMLFormatterMSCV2 : public COperationSummaryFormatterMSCV2 {
public:
    explicit COperationSummaryXMLFormatterMSCV2(const GENINFO& command);

    // The REPORT element: per level (ascending) its MESSAGE elements, the levels' count
    // attributes in descending order. Nothing for a stand-alone request.
    void FormatSummary(MessageMapMSCV2& messages) override;
    std::wstring& GetSummary() override { return m_strSummary; }
    // Stores the document (nothing for a stand-alone request, an empty document, or a request
    // whose period or scenario id does not fit the table's 16-bit keys).
    void ProcessSummary() override;

    std::wstring& GetXML() { return m_strSummary; }
    void SetXML(const std::wstring& xml) { m_strSummary = xml; }
    void AddTag(const std::wstring& name);
    void BeginTag(const std::wstring& name, const NameValuePairsMSCV2& pairs);
    void EndTag(const std::wstring& name);
    // The MESSAGE elements of one level; returns the level's count (the entries of its
    // messages, a message without entries counting 1).
    long Add(LevelMessagesMSCV2& messages);
    // The ENTRY elements of one message, up to the message limit.
    void Add(MessageEntriesMSCV2& entries);
    // Inserts the level's count attribute directly behind "<REPORT".
    void AddCount(int level, long count);
    long GetCount(const MessageEntriesMSCV2& entries) const
    {
        return static_cast<long>(entries.size());
    }
    // The REPORT element without the refresh of the request and the stand-alone test.
    void GenerateReport(MessageMapMSCV2& messages);
};

class COperationSummaryOrvikLogFormatterMSCV2 : public COperationSummaryFormatterMSCV2 {
public:
    explicit COperationSummaryOrvikLogFormatterMSCV2(const GENINFO& command);

    void FormatSummary(MessageMapMSCV2& messages) override;
    std::wstring& GetSummary() override { return m_strSummary; }
    // Two empty lines, messages 3327 and 3328, an empty line, then every buffered line.
    void ProcessSummary() override;

    void WriteSummaryHeader();
    // Zero count lines for the levels above level (highest first) that have none yet.
    void AddMissingMessagesCount(bool seen[4], int level);
    void WriteMessageCount(int level, long count);
    void WriteMessages(LevelMessagesMSCV2& messages);
    void WriteMessage(const NameValuePairsMSCV2& pairs);
    // The numbered entries up to the message limit, then, when the limit was reached or fewer
    // entries are held than were posted, the line that counts the entries not shown.
    void WriteMessageEntires(MessageEntriesMSCV2& entries, long posted = 0);
    void WriteMessageEntry(const std::wstring& text);
    // The entries of a level's messages.
    long GetMessagesCount(const LevelMessagesMSCV2& messages) const;

private:
    void AddLine(int kind, std::wstring text) { m_vecLines.emplace_back(kind, std::move(text)); }
};

class COperationSummaryFileFormatterMSCV2 : public COperationSummaryFormatterMSCV2 {
public:
    explicit COperationSummaryFileFormatterMSCV2(const GENINFO& command);

    void FormatSummary(MessageMapMSCV2&) override {}
    // The summary text, which stays empty.
    std::wstring& GetSummary() override { return m_strSummary; }
    void ProcessSummary() override {}
};

// An element: tag name, identity attribute, attributes in insertion order, owned children and
// the four level counts.
class CMSCV2Node {
public:
    CMSCV2Node() = default;
    explicit CMSCV2Node(const std::wstring& tagName) : m_strTagName(tagName) {}
    CMSCV2Node(const std::wstring& tagName, const CNameValuePairMSCV2& identity)
        : m_strTagName(tagName), m_oIdentity(identity)
    {
    }
    virtual ~CMSCV2Node();
    CMSCV2Node(const CMSCV2Node&) = delete;
    CMSCV2Node& operator=(const CMSCV2Node&) = delete;

    // The node's tag, value and identity attribute; the formatters write them through SetAttribute.
    void SetTagName(const std::wstring& name) { m_strTagName = name; }
    const std::wstring& GetTagName() const { return m_strTagName; }
    void SetTagValue(const std::wstring& value) { m_strTagValue = value; }
    const std::wstring& GetTagValue() const { return m_strTagValue; }
    void SetIdentityAttribute(const std::wstring& name, const std::wstring& value);
    const CNameValuePairMSCV2& GetIdentityAttribute() const { return m_oIdentity; }
    // Appends an attribute.
    void SetAttribute(const std::wstring& name, const std::wstring& value);
    const NameValuePairsMSCV2& Attributes() const { return m_vecAttributes; }
    // Adds one to the counter named "InformationCount", "WarningCount", "ErrorCount" or
    // "FatalCount" (any case); other names change nothing.
    void IncrementCount(const std::wstring& name);
    long InformationCount() const { return m_nInformationCount; }
    long WarningCount() const { return m_nWarningCount; }
    long ErrorCount() const { return m_nErrorCount; }
    long FatalCount() const { return m_nFatalCount; }
    // The name equals the tag name, ignoring case.
    bool IsEqual(const std::wstring& name) const;
    // Takes ownership of the child.
    void AddChildNode(CMSCV2Node* node);
    std::wstring GetXML() const { return std::wstring(); }

    // A direct child whose tag name equals the path's first part (up to its first backslash),
    // ignoring case, and that either ends the path or carries the identity attribute; the first
    // such child in the children's order, or null.
    CMSCV2Node* GetNode(const std::wstring& path) const;
    CMSCV2Node* GetNode(const std::wstring& path, const std::wstring& identityName,
                        const std::wstring& identityValue) const;
    CMSCV2Node* GetNode(const std::wstring& path, const CNameValuePairMSCV2& identity) const;

private:
    std::wstring m_strTagName;
    CNameValuePairMSCV2 m_oIdentity;
    NameValuePairsMSCV2 m_vecAttributes;
    std::set<CMSCV2Node*> m_setChildren; // owned, ordered by address
    std::wstring m_strTagValue;
    long m_nInformationCount = 0;
    long m_nWarningCount = 0;
    long m_nErrorCount = 0;
    long m_nFatalCount = 0;
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_REQUEST_SUMMARY_FORMATTERS_H
