// CReportContext: turns findings into messages of the operation summary. A message is one host
// message number at one level in one period and scenario; every finding adds one entry to it,
// carrying item ids, an item type or a text, and the ids are registered with the summary for the
// reference lookup at commit. Equation errors go to the summary's equation-error store.
// Without a summary every posting records nothing.
#ifndef ORVIK_ENGINE_REPORT_REPORT_CONTEXT_H
#define ORVIK_ENGINE_REPORT_REPORT_CONTEXT_H

#include "engine/foundation/exceptions.h"
#include "engine/foundation/item_types.h"
#include "engine/foundation/item_value.h"
#include "engine/foundation/variant.h"
#include "engine/report/context_base.h"
#include "engine/report/summary_messages.h"

#include <string>
#include <vector>

class CModel;
class COperationSummary;

// An item type outside the item-type table that the summary files with the cost elements.
inline constexpr EItemType eItemCostElementParent = EItemType(46);

class CReportContext : public CContextBase {
public:
    CReportContext() = default;
    explicit CReportContext(COperationSummary* summary) : m_pSummary(summary) {}
    CReportContext(const CReportContext&) = default;
    CReportContext& operator=(const CReportContext&) = default;
    ~CReportContext() override = default;

    // ---- plumbing ------------------------------------------------------------------------------
    void SetOperationSummary(COperationSummary* summary) { m_pSummary = summary; }
    COperationSummary* OperationSummary() const { return m_pSummary; }
    void SetCommandName(const std::wstring& name) { m_strCommandName = name; }
    const std::wstring& CommandName() const { return m_strCommandName; }
    // The stored report text of the summary's XML formatter; empty without one.
    std::wstring GetOperationSummary() const;
    void GeneateOperationSummary() const {}
    // The text of host message id (at most 2047 characters).
    std::wstring FormatError(const unsigned long id) const;
    // The text of message id with each "%d", "%s" or numbered insert filled in order by the
    // decimal text of the numbers (at most 4095 characters).
    std::wstring FormatError(const unsigned long id, const long number) const;
    std::wstring FormatError(const unsigned long id, const long first, const long second) const;

    // ---- the posting core ----------------------------------------------------------------------
    // The unnamed text, unsigned long and bool arguments are not consulted.
    void CreateEntryAndAppendParam(const unsigned long id, const EErrorLevel level,
                                   const std::wstring&, unsigned long, long itemId, EItemType type,
                                   const wchar_t* text, const bool) const;
    void CreateEntryAndAppendParam(const unsigned long id, const EErrorLevel level,
                                   const std::wstring&, unsigned long, long sourceId,
                                   long destinationId, EItemType type, const wchar_t* text,
                                   const bool) const;
    void CreateEntryAndAppendParam(const unsigned long id, const EErrorLevel level,
                                   const std::wstring&, unsigned long, CCALCVariant value,
                                   EItemType type, const bool) const;
    void CreateEntryAndAppendParam(const unsigned long id, const EErrorLevel level,
                                   const std::wstring&, const bool) const;
    void CreateEntryAndAddEqnErrors(CItemValue value, EItemType type, long id1, long id2) const;

    // ---- log messages, exceptions, cancellation -----------------------------------------------
    // One text posting per text that is not null, in argument order.
    virtual void AppendLogMsg(const unsigned long id, const EErrorLevel level, const wchar_t* t1,
                              const wchar_t* t2 = nullptr, const wchar_t* t3 = nullptr) const;
    virtual void UnexpectedError(const _CALC_com_error& error) const;
    virtual void UnexpectedError(const CZELTProcException& e) const;
    virtual void UnexpectedError() const;
    virtual void OperationCancelled() const;

    // ---- special findings
    // ------------------------------------------------------------------------ Message 1000 at
    // level 2 with message 3199 formatted with the limit and the last sequence number processed;
    // marks the calculation partial.
    void SeqDriverLimit_PartialCalc(const int limit, const int last) const;
    void InvalidStageName(std::wstring name, const EErrorLevel level) const;
    void InvalidLevelNameAssumed(std::wstring name) const;
    void AccountWithSameSignature(std::vector<long>& ids, bool) const;
    // For the accounts that exist, 3006 entries with text 3075 and the account's display name;
    // one 3076 entry when some do not. Nothing for an empty list.
    void AttriAssocWithoutAttribute(const std::vector<long>& ids, const long model) const;
    // For the attributes that exist, 3009 entries with the attribute's name; one 3078 entry
    // when some do not.
    void AttriAssocWithoutItem(const std::vector<long>& ids, CModel& model) const;
    void CubeNameWithBadChar(const long id, const EItemType type) const;
    void EqnError(CItemValue value, EItemType type, long id1, long id2) const;

    // ---- findings of the algorithms and the verifier -------------------------------------------
    void AccountWithBadDim(const long id) const;
    void AccountWithNoDriver(const long id) const;
    void AccountWithZeroUserOutputQty(const long id) const;
    void AccountWithZeroUserTDQ(const long id) const;
    void AccountWithoutDim(const long id) const;
    void AttributeWithoutAssoc(const long id) const;
    void AssignmentWithoutSrcOrDest(const long id) const;
    void CostElementWithoutParent(const long id) const;
    void CycleInvalid(const long id) const;
    void CycleLimitExceeded() const;
    void CycleOnly(const long id) const;
    void CycleToSelf(const long id) const;
    void CycleUnitQty(const long sourceId, const long destinationId) const;
    void DriverNotExist(const long id) const;
    void AttributeWithoutValue(const long id) const;
    void RollupAccountWithoutChild(const long id) const;
    void MultipleMethods(const long id) const;
    void NegativeQtyAssignment(const long sourceId, const long destinationId) const;
    void NegativeQtyIBOC(const long sourceId, const long destinationId) const;
    void NegativeQtyXBOC(const long sourceId, const long destinationId) const;
    void NegativeTDQ(const long id) const;
    void NegativeUsedQuantity(const long id) const;
    void NotUsedAccount(const long id) const;
    void NotUsedDriver(const long id) const;
    void NotUsedExternalUnit(const long id) const;
    void Over100Percent(const long id) const;
    void AccountOverdriven(const long id) const;
    void Under100Percent(const long id) const;
    void ZeroCostAccount(const long id) const;
    void ZeroCostCE(const long id) const;
    void ZeroCostExternalUnit(const long id) const;
    void ZeroQtyAssignment(const long sourceId, const long destinationId) const;
    void ZeroQtyIBOC(const long sourceId, const long destinationId) const;
    void ZeroQtyXBOC(const long sourceId, const long destinationId) const;
    void SharedDriverValuesInconsistent(const long sourceId, const long destinationId) const;
    void AttributeUsedInMultStages(const long id) const;
    void AccountWithNegUserTDQ(const long id) const;
    void LoadingSimultaneousEquationSolverFailed() const;

    // ---- equation findings (driver: item type 6, flows 5; attribute: item type 9, flows 10) ---
    void EqnDrvrInvalidEquation(const long id, const wchar_t* text = nullptr) const;
    void EqnAttrInvalidEquation(const long id, const wchar_t* text = nullptr) const;
    void EqnDrvrSyntaxError(const long id, const wchar_t* text = nullptr) const;
    void EqnAttrSyntaxError(const long id, const wchar_t* text = nullptr) const;
    void EqnDrvrDivideByZero(const long sourceId, const long destinationId) const;
    void EqnAttrDivideByZero(const long sourceId, const long destinationId) const;
    void EqnDrvrMissingData(const long sourceId, const long destinationId,
                            const wchar_t* text = nullptr) const;
    void EqnAttrMissingData(const long sourceId, const long destinationId,
                            const wchar_t* text = nullptr) const;
    void EqnDrvrInvalidProperty(const long id, const wchar_t* text = nullptr) const;
    void EqnAttrInvalidProperty(const long id, const wchar_t* text = nullptr) const;
    void EqnDrvrOperandMismatch(const long id, const wchar_t* text = nullptr) const;
    void EqnAttrOperandMismatch(const long id, const wchar_t* text = nullptr) const;
    void EqnDrvrInvalidOperandType(const long id, const wchar_t* text = nullptr) const;
    void EqnAttrInvalidOperandType(const long id, const wchar_t* text = nullptr) const;
    void EqnDrvrInvalidArgumentType(const long id) const;
    void EqnAttrInvalidArgumentType(const long id) const;
    void EqnDrvrArgumentOutOfRange(const long id) const;
    void EqnAttrArgumentOutOfRange(const long id) const;
    void EqnDrvrCircularReference(const long id) const;
    void EqnAttrCircularReference(const long id) const;
    void EqnDrvrInvalidDerivedSourceProp(const long id, const wchar_t* text = nullptr) const;
    void EqnAttrInvalidDerivedSourceProp(const long id, const wchar_t* text = nullptr) const;
    void EqnDrvrInvalidDerivedDestProp(const long id, const wchar_t* text = nullptr) const;
    void EqnAttrInvalidDerivedDestProp(const long id, const wchar_t* text = nullptr) const;

private:
    // The key of a posting of message id at the level, in the document's period and scenario;
    // ensures the level exists in the summary and returns the level's messages.
    LevelMessages& getMessageBucket(const unsigned long id, const EErrorLevel level, bool) const;
    CErrorMessage MakeKey(const unsigned long id, const EErrorLevel level) const;
    // Appends the entry under the key; returns the number of entries the message then holds,
    // or 0 when the entry started a new message.
    size_t Append(const unsigned long id, const EErrorLevel level,
                  const CErrorMessageEntry& entry) const;
    void PostItem(unsigned long id, EErrorLevel level, EItemType type, long itemId,
                  const wchar_t* text = nullptr) const;
    void PostFlow(unsigned long id, EErrorLevel level, EItemType type, long sourceId,
                  long destinationId, const wchar_t* text = nullptr) const;
    void PostText(unsigned long id, EErrorLevel level, const std::wstring& text) const;
    void PostNoItem(unsigned long id, EErrorLevel level) const;

    COperationSummary* m_pSummary = nullptr;
    std::wstring m_strCommandName;
};

#endif // ORVIK_ENGINE_REPORT_REPORT_CONTEXT_H
