// COperationSummary: the outcome record of one engine command. The report contexts post messages,
// entries and equation errors into it and record the ids of the items they mention; Commit
// resolves the ids to reference texts, renders the summary to the host log and as the stored
// XML report, and returns the command's code.
//
// Four values are process-wide (class statics) and assume one operation at a time: the worst
// level of the messages rendered so far, the partial-calculation flag, the message limit and the
// map from item ids to reference texts (which outlives the summary).
#ifndef ORVIK_ENGINE_REPORT_OPERATION_SUMMARY_H
#define ORVIK_ENGINE_REPORT_OPERATION_SUMMARY_H

#include "engine/foundation/item_types.h"
#include "engine/report/command_records.h"
#include "engine/report/summary_formatters.h"
#include "engine/report/summary_messages.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class CExplicitQuery;

// Return codes of Commit.
inline constexpr long kSummarySuccess = 0;
inline constexpr long kSummaryPartial = 1;
inline constexpr long kSummaryErrors = 2;
inline constexpr long kSummaryFatal = 3;

// Runs the rendering and storing of a summary (of the engine's or the fact engine's): a failure
// is written to the host log ("ERROR: The operation summary could not be completed (code):
// text") and gives kSummaryFatal; nothing escapes. kSummarySuccess when the work completed.
long CompleteSummary(const std::function<void()>& work);

class COperationSummary {
public:
    // Copies the record and the operation id; resets the worst level (-1), the partial flag (0)
    // and the message limit (the record's); creates the host-log and then the XML formatter.
    COperationSummary(CXML& command, std::wstring& operationId);
    virtual ~COperationSummary();
    COperationSummary(const COperationSummary&) = delete;
    COperationSummary& operator=(const COperationSummary&) = delete;

    // Records an id whose reference text the host log needs: 2, 3 and 13 as accounts, 4 and
    // 46 as cost elements, 6 as a driver, 9 as an attribute; other types nothing.
    void SetId(EItemType type, long id);
    // The ends of a flow: 5, 11 and 12 both as accounts; 10 an account and an attribute.
    void SetIds(EItemType type, long id1, long id2);
    static void SetAdditionalErrorCondition() { m_nAdditionalErrorCondition = 1; }

    // Resolves the recorded ids into m_mapIdStrings; returns 0.
    long Process();
    void SubstituteIdsWithReferences() { Process(); }
    long BuildItemDetail();
    // Each looks its set up in batches of 100 ids; a failing lookup ends that lookup only.
    long BuildAccountDetail();
    long BuildCeDetail();
    long BuildAttributeDetail();
    long BuildDriverDetail();
    long AddItemDetailToLog() { return 0; }
    long AppendMoreMessage() { return 0; }
    // Reads the (id, text) rows of an open lookup into m_mapIdStrings.
    long ProcessItemDetail(CExplicitQuery& query);

    // Message id of the host catalogue formatted with the count as its only insert; the number
    // itself when that fails.
    static std::wstring FormatMsg(unsigned long id, long count);

    // Renders the summary through every formatter; returns the empty text.
    std::wstring GenerateOperationSummary();
    // The command's code: 3 fatal; 1 partial calculation; 0 nothing worse than a warning; 2
    // errors. A failure while the summary is rendered or stored is written to the host log and
    // gives 3; nothing escapes.
    long Commit();

    // ---- the stores, the formatters, the recorded ids ----------------------------------------
    MessageStore& Messages() { return m_mapMessages; }
    EqnErrorStore& EqnErrors() { return m_mapEqnErrors; }
    const std::vector<COperationSummaryFormatter*>& Formatters() const { return m_vecFormatters; }
    const std::set<long>& DriverIds() const { return m_setDrivers; }
    const std::set<long>& AccountIds() const { return m_setAccounts; }
    const std::set<long>& CostElementIds() const { return m_setCostElements; }
    const std::set<long>& AttributeIds() const { return m_setAttributes; }
    const CXML& Command() const { return m_oCommand; }
    const std::wstring& OperationId() const { return m_strOperationId; }

    static int m_eErrorLevel;
    static long m_nAdditionalErrorCondition;
    static long m_nMsgLimit;
    static std::map<long, std::wstring> m_mapIdStrings;

private:
    // Runs one lookup kind over a set in batches of kIdsPerLookup ids, each batch a Batch.
    template <class Batch, class Lookup>
    long LookUp(const std::set<long>& ids, Lookup lookup);

    MessageStore m_mapMessages;
    std::vector<COperationSummaryFormatter*> m_vecFormatters;
    std::map<EEqnError, CItemValue> m_mapUnused;
    std::vector<CEqnErrorEntry> m_vecUnused;
    EqnErrorStore m_mapEqnErrors;
    long m_nModelId;
    long m_nPeriodId;
    long m_nScenarioId;
    std::wstring m_strUnused1;
    std::wstring m_strUnused2;
    std::wstring m_strOperationId;
    std::set<long> m_setDrivers;
    std::set<long> m_setAccounts;
    std::set<long> m_setCostElements;
    std::set<long> m_setAttributes;
    CXML m_oCommand;
};

// Refuses a request whose period or scenario id does not fit the engine's 16-bit keys: posts a
// fatal message (3089, the ids as its entry) into the summary and returns false, before anything
// reads the database. True when the ids fit.
bool AcceptRequestKeys(const CXML& command, COperationSummary& summary);

#endif // ORVIK_ENGINE_REPORT_OPERATION_SUMMARY_H
