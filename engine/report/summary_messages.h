// The records of an operation summary: a message key (CErrorMessage: level, host message number,
// period and scenario) with its entries (CErrorMessageEntry, one per finding), the equation
// errors (CEqnErrorEntry) grouped by error code, the lines of the host-log rendering
// (COrvikLogData), and the name/value pairs (CNameValuePair) that both formatters build from
// the records.
//
// Building a message's attribute list raises COperationSummary::m_eErrorLevel; the reference
// texts read COperationSummary::m_mapIdStrings.
#ifndef ORVIK_ENGINE_REPORT_SUMMARY_MESSAGES_H
#define ORVIK_ENGINE_REPORT_SUMMARY_MESSAGES_H

#include "engine/foundation/eqn_error_codes.h"
#include "engine/foundation/item_types.h"
#include "engine/foundation/item_value.h"
#include "engine/report/command_records.h"

#include <map>
#include <string>
#include <vector>

class CModelQuery;

// Message levels.
enum EErrorLevel : int {
    eLevelInformation = 0,
    eLevelWarning = 1,
    eLevelError = 2,
    eLevelFatal = 3,
};

// One line of the host-log rendering: kind 0 plain, 1 message, 2 entry (the host indents a line
// of kind k by 2k blanks).
class COrvikLogData {
public:
    COrvikLogData(int kind, std::wstring text) : m_nKind(kind), m_strText(std::move(text)) {}

    int m_nKind;
    std::wstring m_strText;
};

// One attribute of a rendered message or entry.
class CNameValuePair {
public:
    CNameValuePair() = default;
    CNameValuePair(std::wstring name, std::wstring value)
        : m_strName(std::move(name)), m_strValue(std::move(value))
    {
    }
    CNameValuePair(const CNameValuePair&) = default;
    CNameValuePair& operator=(const CNameValuePair&) = default;
    virtual ~CNameValuePair() = default;

    void SetName(std::wstring name) { m_strName = std::move(name); }
    void SetValue(std::wstring value) { m_strValue = std::move(value); }
    std::wstring GetName() const { return m_strName; }
    std::wstring GetValue() const { return m_strValue; }

private:
    std::wstring m_strName;
    std::wstring m_strValue;
};

using NameValuePairs = std::vector<CNameValuePair>;

// One finding under a message.
class CErrorMessageEntry {
public:
    CErrorMessageEntry() = default;
    CErrorMessageEntry(const CErrorMessageEntry&) = default;
    CErrorMessageEntry& operator=(const CErrorMessageEntry&) = default;
    virtual ~CErrorMessageEntry() = default;

    void IncrementRunningCount() { ++m_nRunningCount; }
    void SetItemId(unsigned long id) { m_nItemId = id; }
    void SetSourceId(unsigned long id) { m_nSourceId = id; }
    void SetDestinationId(unsigned long id) { m_nDestinationId = id; }
    void SetItemType(short type) { m_nItemType = type; }
    void SetDescription(std::wstring text) { m_strDescription = std::move(text); }
    void SetMessage(std::wstring text) { m_strMessage = std::move(text); }
    void SetMessageDetail(std::wstring text) { m_strMessageDetail = std::move(text); }
    void SetItemReference(std::wstring text) { m_strItemReference = std::move(text); }

    long GetRunningCount() const { return m_nRunningCount; }
    unsigned long GetItemId() const { return m_nItemId; }
    unsigned long GetSourceId() const { return m_nSourceId; }
    unsigned long GetDestinationId() const { return m_nDestinationId; }
    short GetItemType() const { return m_nItemType; }
    const std::wstring& GetDescription() const { return m_strDescription; }
    const std::wstring& GetMessage() const { return m_strMessage; }
    const std::wstring& GetMessageDetail() const { return m_strMessageDetail; }
    // Rebuilds the reference text from the id-to-text map and returns the stored text.
    const std::wstring& GetItemReference();
    // "Description", then "ItemId", "SourceId", "DestinationId" when not 0, then "ItemType".
    void GetNameValuePairs(NameValuePairs& pairs, bool escape) const;

private:
    long m_nRunningCount = 0;
    unsigned long m_nItemId = 0;
    unsigned long m_nSourceId = 0;
    unsigned long m_nDestinationId = 0;
    short m_nItemType = 0;
    std::wstring m_strDescription;
    std::wstring m_strMessage;
    std::wstring m_strMessageDetail;
    std::wstring m_strItemReference;
};

// The key of a message.
class CErrorMessage {
public:
    CErrorMessage() = default;
    CErrorMessage(short level, unsigned long resourceId, const std::wstring& periodName,
                  const std::wstring& scenarioName)
        : m_nErrorLevel(level), m_nResourceId(resourceId), m_strPeriodName(periodName),
          m_strScenarioName(scenarioName)
    {
    }
    CErrorMessage(const CErrorMessage&) = default;
    CErrorMessage& operator=(const CErrorMessage&) = default;
    virtual ~CErrorMessage() = default;

    void SetErrorLevel(short level) { m_nErrorLevel = level; }
    short GetErrorLevel() const { return m_nErrorLevel; }
    void SetResourceId(unsigned long id) { m_nResourceId = id; }
    unsigned long GetResourceId() const { return m_nResourceId; }
    void SetPeriodName(std::wstring name) { m_strPeriodName = std::move(name); }
    std::wstring GetPeriodName() const { return m_strPeriodName; }
    void SetScenarioName(std::wstring name) { m_strScenarioName = std::move(name); }
    std::wstring GetScenarioName() const { return m_strScenarioName; }
    void SetDescription(std::wstring text) { m_strDescription = std::move(text); }
    const std::wstring& GetDescription() const { return m_strDescription; }
    void SetSysAdmin(bool flag) { m_bSysAdmin = flag; }
    // "ResourceId", "Period", "Scenario" (of m_xmlCmd), "ErrorLevel", "Description"; raises
    // COperationSummary::m_eErrorLevel to the message's level.
    void GetNameValuePairs(NameValuePairs& pairs, bool escape) const;

    // The command record of the formatter that runs; its period and scenario names are the
    // ones rendered.
    static CXML m_xmlCmd;

private:
    short m_nErrorLevel = 0;
    unsigned long m_nResourceId = 0;
    std::wstring m_strPeriodName;
    std::wstring m_strScenarioName;
    std::wstring m_strDescription;
    bool m_bSysAdmin = false;
};

// The attributes of a rendered message: the key's attribute list and "EntryCount", the number of
// all its entries.
NameValuePairs MessagePairs(const CErrorMessage& message, size_t entries, bool escape);

// The order of message keys within one level: level, resource id, period name, scenario name.
struct lessOpEM {
    bool operator()(const CErrorMessage& a, const CErrorMessage& b) const;
};

// One equation error met on an item.
class CEqnErrorEntry {
public:
    CEqnErrorEntry(EEqnError code, CItemValue value, EItemType type, long itemId, long secondId)
        : m_eCode(code), m_oValue(std::move(value)), m_eItemType(type), m_nItemId(itemId),
          m_nSecondId(secondId)
    {
    }
    CEqnErrorEntry(const CEqnErrorEntry&) = default;
    CEqnErrorEntry& operator=(const CEqnErrorEntry&) = default;
    ~CEqnErrorEntry() = default;

    const CItemValue& GetValue() const { return m_oValue; }
    EItemType GetItemType() const { return m_eItemType; }
    long GetItemId() const { return m_nItemId; }
    long GetSecondId() const { return m_nSecondId; }

    // The attributes of the message that heads the entry's error-code group: resource id 3436,
    // period, scenario, level 2 (raising COperationSummary::m_eErrorLevel to 2), the code's
    // text.
    void GetNameValuePairs1(NameValuePairs& pairs, bool escape) const;
    // The entry's own attributes: the value's error message, "ItemId" and "SourceId" (both the
    // item id) when it is positive, "DestinationId" when the second id is positive, the type.
    void GetNameValuePairs2(NameValuePairs& pairs, bool escape) const;
    // The item's reference text and " : ", or the empty text.
    std::wstring GetItemReference() const;

private:
    EEqnError m_eCode;
    CItemValue m_oValue;
    EItemType m_eItemType;
    long m_nItemId;
    long m_nSecondId;
};

// The stores of a summary: per level (ascending) the messages in key order with their entries
// in posting order; per error code (ascending) the equation errors in posting order.
using MessageEntries = std::vector<CErrorMessageEntry>;
using LevelMessages = std::map<CErrorMessage, MessageEntries, lessOpEM>;
using MessageStore = std::map<short, LevelMessages>;
using EqnErrorEntries = std::vector<CEqnErrorEntry>;
using EqnErrorStore = std::map<EEqnError, EqnErrorEntries>;

// The decimal text of a number as the renderings write it.
std::wstring NumberText(long value);
// A narrow text of the command record in wide form, through the host's transcoder.
std::wstring HostWide(const char* text);

// Reads the (id, text) rows of an open lookup into the map; a later row replaces the text of an
// id read before.
void ReadIdTexts(CModelQuery& query, std::map<long, std::wstring>& texts);

// The name of a level's count attribute of the XML report ("InformationCount", "WarningCount",
// "ErrorCount", "FatalCount"); null for any other level.
const wchar_t* LevelCountName(int level);
// Inserts the level's count attribute directly behind the first "<REPORT" of the document, so
// that levels counted later stand first. Nothing for another level or without the tag.
void InsertLevelCount(std::wstring& report, int level, long count);

#endif // ORVIK_ENGINE_REPORT_SUMMARY_MESSAGES_H
