// The fact engine's operation summary (COperationSummaryMSCV2): the messages that one
// fact-generation request reports, each a message key (level, host message number, period name,
// scenario name) with its entries, plain texts in posting order. The request object (xmlcmd)
// posts directly into the message map; Commit renders the summary through the host-log formatter
// and the XML formatter (which write the host log and store the XML report) and returns the
// request's code.
//
// The class statics are process-wide and separate from those of the calculation summary; a new
// summary resets the worst level, the additional-error flag and the message limit.
#ifndef ORVIK_ENGINE_FACT_REQUEST_OPERATION_SUMMARY_H
#define ORVIK_ENGINE_FACT_REQUEST_OPERATION_SUMMARY_H

#include "engine/foundation/item_types.h"
#include "engine/report/command_records.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CModelQuery;

namespace zeltMSCV2 {

class COperationSummaryFormatterMSCV2;

// One attribute of a rendered message.
class CNameValuePairMSCV2 {
public:
    CNameValuePairMSCV2() = default;
    CNameValuePairMSCV2(std::wstring name, std::wstring value)
        : m_strName(std::move(name)), m_strValue(std::move(value))
    {
    }
    virtual ~CNameValuePairMSCV2() = default;
    CNameValuePairMSCV2(const CNameValuePairMSCV2&) = default;
    CNameValuePairMSCV2& operator=(const CNameValuePairMSCV2&) = default;

    void SetName(const std::wstring& name) { m_strName = name; }
    void SetValue(const std::wstring& value) { m_strValue = value; }
    const std::wstring& GetName() const { return m_strName; }
    const std::wstring& GetValue() const { return m_strValue; }
    // Names equal ignoring case, values equal exactly.
    bool operator==(const CNameValuePairMSCV2& other) const;

private:
    std::wstring m_strName;
    std::wstring m_strValue;
};

using NameValuePairsMSCV2 = std::vector<CNameValuePairMSCV2>;

// One buffered host-log line: kind 0 plain, 1 message, 2 entry (the indentation level the host
// log applies).
struct COrvikLogDataMSCV2 {
    COrvikLogDataMSCV2(int kind, std::wstring text) : m_nKind(kind), m_strText(std::move(text)) {}

    int m_nKind;
    std::wstring m_strText;
};

// One entry of a message: a text.
class CErrorMessageEntryMSCV2 {
public:
    CErrorMessageEntryMSCV2() = default;
    explicit CErrorMessageEntryMSCV2(std::wstring text) : m_strMessage(std::move(text)) {}
    virtual ~CErrorMessageEntryMSCV2() = default;
    CErrorMessageEntryMSCV2(const CErrorMessageEntryMSCV2&) = default;
    CErrorMessageEntryMSCV2& operator=(const CErrorMessageEntryMSCV2&) = default;

    void IncrementRunningCount() { ++m_nRunningCount; }
    long GetRunningCount() const { return m_nRunningCount; }
    void SetMessage(const std::wstring& text) { m_strMessage = text; }
    const std::wstring& GetMessage() const { return m_strMessage; }
    bool operator==(const CErrorMessageEntryMSCV2& other) const = default;
    // ("Description", the text), escaped for XML when asked.
    void GetNameValuePairs(NameValuePairsMSCV2& pairs, bool escape) const;

private:
    long m_nRunningCount = 0;
    std::wstring m_strMessage;
};

// The key of a message. Two keys are the same message when level, number, period name and
// scenario name agree; the description is that of the first posting.
class CErrorMessageMSCV2 {
public:
    CErrorMessageMSCV2() = default;
    CErrorMessageMSCV2(short level, unsigned long resourceId, const std::wstring& periodName,
                       const std::wstring& scenarioName)
        : m_nErrorLevel(level), m_nResourceId(resourceId), m_strPeriodName(periodName),
          m_strScenarioName(scenarioName)
    {
    }
    virtual ~CErrorMessageMSCV2() = default;
    CErrorMessageMSCV2(const CErrorMessageMSCV2&) = default;
    CErrorMessageMSCV2& operator=(const CErrorMessageMSCV2&) = default;

    void SetErrorLevel(short level) { m_nErrorLevel = level; }
    short GetErrorLevel() const { return m_nErrorLevel; }
    void SetResourceId(unsigned long id) { m_nResourceId = id; }
    unsigned long GetResourceId() const { return m_nResourceId; }
    void SetPeriodName(const std::wstring& name) { m_strPeriodName = name; }
    const std::wstring& GetPeriodName() const { return m_strPeriodName; }
    void SetScenarioName(const std::wstring& name) { m_strScenarioName = name; }
    const std::wstring& GetScenarioName() const { return m_strScenarioName; }
    void SetDescription(const std::wstring& text) { m_strDescription = text; }
    void SetSysAdmin(bool flag) { m_bSysAdmin = flag; }
    bool operator==(const CErrorMessageMSCV2& other) const;

    // Appends ("ResourceId", "Period", "Scenario", "ErrorLevel", "Description"), the period and
    // scenario names those of m_CmdData, texts XML-escaped when asked; raises
    // COperationSummaryMSCV2::m_eErrorLevel to the message's level.
    void GetNameValuePairs(NameValuePairsMSCV2& pairs, bool escape) const;

    // The request of the formatter that renders; set at the start of each rendering.
    static GENINFO m_CmdData;

private:
    short m_nErrorLevel = 0;
    unsigned long m_nResourceId = 0;
    std::wstring m_strPeriodName;
    std::wstring m_strScenarioName;
    std::wstring m_strDescription;
    bool m_bSysAdmin = false;
};

// The order of messages: level, then number, then period name, then scenario name.
struct lessOpEMMSCV2 {
    bool operator()(const CErrorMessageMSCV2& a, const CErrorMessageMSCV2& b) const;
};

using MessageEntriesMSCV2 = std::vector<CErrorMessageEntryMSCV2>;
using LevelMessagesMSCV2 = std::map<CErrorMessageMSCV2, MessageEntriesMSCV2, lessOpEMMSCV2>;
// Levels in ascending order, each with its messages.
using MessageMapMSCV2 = std::map<short, LevelMessagesMSCV2>;

class COperationSummaryMSCV2 {
public:
    // Copies the request; resets the statics (worst level -1, flag 0, the request's message
    // limit); creates the host-log formatter and then the XML formatter.
    explicit COperationSummaryMSCV2(GENINFO& command);
    virtual ~COperationSummaryMSCV2();
    COperationSummaryMSCV2(const COperationSummaryMSCV2&) = delete;
    COperationSummaryMSCV2& operator=(const COperationSummaryMSCV2&) = delete;

    // Renders through every formatter (the host log is written and the report stored) and
    // returns the code: the worst level when it is 3 or more; else 1 with the additional-error
    // flag; else 0 for nothing worse than a warning; else 2. A failing host call or database
    // write gives 3 with the failure in the host log, as the engine's summary does
    // (CompleteSummary): nothing escapes.
    long Commit();
    // For each formatter in order: FormatSummary, then ProcessSummary. Returns the empty text.
    std::wstring GenerateOperationSummary();
    static void SetAdditionalErrorCondition() { m_nAdditionalErrorCondition = 1; }
    // Host message id with the count as its insert %1.
    static std::wstring FormatMsg(unsigned long id, long n);

    void SubstituteIdsWithReferences() { Process(); }
    // Opens and closes the timed steps of the calculation summary's commit with nothing in them.
    long Process();
    // Reads (id, text) rows of an open query into m_mapIdStrings.
    void ProcessItemDetail(CModelQuery& query);
    long BuildItemDetail() { return 0; }
    long AddItemDetailToLog() { return 0; }
    long AppendMoreMessage() { return 0; }
    void SetId(EItemType, long) {}
    void SetIds(EItemType, long, long) {}

    MessageMapMSCV2& Messages() { return m_mapMessages; }
    const std::vector<std::unique_ptr<COperationSummaryFormatterMSCV2>>& Formatters() const
    {
        return m_vecFormatters;
    }
    const GENINFO& Command() const { return m_oCommand; }

    // A posting of an entry to the message, counted also when the request's message limit
    // keeps the entry out of the summary.
    static void CountPostedEntry(const CErrorMessageMSCV2& message);
    // The entries posted to the message: those counted, and at least those it holds.
    static long PostedEntries(const CErrorMessageMSCV2& message, const MessageEntriesMSCV2& entries);

    static int m_eErrorLevel;
    static long m_nAdditionalErrorCondition;
    static long m_nMsgLimit;
    static std::map<long, std::wstring> m_mapIdStrings;

private:
    // Entries posted per message of the current request (reset by a new summary).
    static std::map<CErrorMessageMSCV2, long, lessOpEMMSCV2> m_mapPostedEntries;

    MessageMapMSCV2 m_mapMessages;
    std::vector<std::unique_ptr<COperationSummaryFormatterMSCV2>> m_vecFormatters;
    long m_nModelId;
    long m_nPeriodId;
    long m_nScenarioId;
    std::wstring m_strOperationId;
    GENINFO m_oCommand;
};

} // namespace zeltMSCV2

#endif // ORVIK_ENGINE_FACT_REQUEST_OPERATION_SUMMARY_H
