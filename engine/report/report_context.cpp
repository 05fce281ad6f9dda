/*
 * Turns the engine's findings into postings on the attached summary. Each finding names a message
 * number, a level and an item type, and goes through PostItem, PostFlow, PostText or PostNoItem
 * into a CreateEntryAndAppendParam overload. That overload files the entry under its level and
 * then under a CErrorMessage key of id, level, period name and scenario name. It gives a new key
 * its catalogue text and records the mentioned ids for Commit to resolve. Equation errors go to a
 * separate store by error code, and every posting is dropped when no summary is attached.
 */
#include "engine/report/report_context.h"

#include "engine/db/explicit_query.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/com_string.h"
#include "engine/report/command_context.h"
#include "engine/report/message_inserts.h"
#include "engine/report/operation_summary.h"

#include <algorithm>
#include <set>

namespace {

// Size, in wide characters, of the buffer FormatError reads one catalogue text into.
constexpr int kFormatErrorCapacity = 2048;

// An entry of the item type whose description, message and message detail are the text.
CErrorMessageEntry Entry(EItemType type, const std::wstring& text)
{
    CErrorMessageEntry entry;
    entry.SetItemType(static_cast<short>(type));
    entry.SetDescription(text);
    entry.SetMessage(text);
    entry.SetMessageDetail(text);
    return entry;
}

} // namespace

// ---- plumbing -----------------------------------------------------------------------------------

std::wstring CReportContext::GetOperationSummary() const
{
    // Empty without a summary or without a formatter of type "XMLFormatter"; otherwise the first
    // such formatter's summary is returned.
    if (!m_pSummary)
        return std::wstring();
    for (COperationSummaryFormatter* formatter : m_pSummary->Formatters())
        if (formatter->GetType() == L"XMLFormatter")
            return formatter->GetSummary();
    return std::wstring();
}

std::wstring CReportContext::FormatError(const unsigned long id) const
{
    wchar_t buffer[kFormatErrorCapacity];
    return GetMessageText(static_cast<int>(id), buffer, kFormatErrorCapacity);
}

std::wstring CReportContext::FormatError(const unsigned long id, const long number) const
{
    // The number is the only insert: "%1 accounts" with 42 gives "42 accounts", and a "%d" would
    // take it too.
    return FillInserts(FormatError(id), {NumberText(static_cast<int>(number))});
}

std::wstring CReportContext::FormatError(const unsigned long id, const long first,
                                         const long second) const
{
    // first is insert %1 and second is %2, and printf conversions take them in that order; e.g.
    // "%1 of %2" with 3 and 7 gives "3 of 7".
    return FillInserts(FormatError(id),
                       {NumberText(static_cast<int>(first)), NumberText(static_cast<int>(second))});
}

// ---- the posting core ---------------------------------------------------------------------------

CErrorMessage CReportContext::MakeKey(const unsigned long id, const EErrorLevel level) const
{
    static const std::wstring none;
    // Without a document, the key's period and scenario names are empty.
    const CModelContext* model = m_pDocument ? &m_pDocument->m_oModelContext : nullptr;
    return CErrorMessage(static_cast<short>(level), id, model ? model->PeriodName() : none,
                         model ? model->ScenarioName() : none);
}

LevelMessages& CReportContext::getMessageBucket(const unsigned long id, const EErrorLevel level,
                                                bool) const
{
    // Callers check m_pSummary first; the bool parameter is not used.
    MessageStore& store = m_pSummary->Messages();
    auto found = store.find(static_cast<short>(level));
    // A level's first message creates the level's bucket and seeds it with that message's
    // described key and no entries.
    if (found == store.end()) {
        CErrorMessage key = MakeKey(id, level);
        key.SetDescription(FormatError(id));
        found = store.emplace(static_cast<short>(level), LevelMessages()).first;
        found->second.emplace(key, MessageEntries());
    }
    return found->second;
}

size_t CReportContext::Append(const unsigned long id, const EErrorLevel level,
                              const CErrorMessageEntry& entry) const
{
    LevelMessages& messages = getMessageBucket(id, level, true);
    // The lookup key carries no description; only a newly stored key gets the catalogue text.
    const CErrorMessage key = MakeKey(id, level);
    auto found = messages.find(key);
    if (found == messages.end()) {
        CErrorMessage described = key;
        described.SetDescription(FormatError(id));
        messages.emplace(described, MessageEntries{entry});
        return 0; // a new message: its entry always registers
    }
    // Returns the entry count after the push, e.g. 2 for the second entry filed under an existing
    // key.
    found->second.push_back(entry);
    return found->second.size();
}

void CReportContext::CreateEntryAndAppendParam(const unsigned long id, const EErrorLevel level,
                                               const std::wstring&, unsigned long, long itemId,
                                               EItemType type, const wchar_t* text,
                                               const bool) const
{
    if (!m_pSummary)
        return;
    // A null text becomes empty before it fills the entry.
    CErrorMessageEntry entry = Entry(type, text ? text : L"");
    entry.SetItemId(static_cast<unsigned long>(itemId));
    // Every entry is stored; the limit below only decides whether its id is registered. For
    // example, with a limit of 3, counts 1 and 2 register and count 3 onward does not.
    const size_t count = Append(id, level, entry);
    // The entry of a new message registers its id; a further entry only while the message then
    // holds fewer entries than the command's message limit (compared unsigned: -1 no bound).
    if (count == 0 || count < static_cast<unsigned long>(m_oXml.m_nMsgLimit))
        m_pSummary->SetId(type, itemId);
}

void CReportContext::CreateEntryAndAppendParam(const unsigned long id, const EErrorLevel level,
                                               const std::wstring&, unsigned long, long sourceId,
                                               long destinationId, EItemType type,
                                               const wchar_t* text, const bool) const
{
    if (!m_pSummary)
        return;
    CErrorMessageEntry entry = Entry(type, text ? text : L"");
    entry.SetSourceId(static_cast<unsigned long>(sourceId));
    entry.SetDestinationId(static_cast<unsigned long>(destinationId));
    // Both ids are registered for every flow entry, with no message-limit check, before the entry
    // is filed.
    m_pSummary->SetIds(type, sourceId, destinationId);
    Append(id, level, entry);
}

void CReportContext::CreateEntryAndAppendParam(const unsigned long id, const EErrorLevel level,
                                               const std::wstring&, unsigned long,
                                               CCALCVariant value, EItemType, const bool) const
{
    if (!m_pSummary)
        return;
    // Only a wide-string variant gives the entry text; any other value posts an entry with empty
    // text, and no id is registered.
    Append(id, level, Entry(EItemType(-1), value.Type() == VT_WSTR ? value.Text() : L""));
}

void CReportContext::CreateEntryAndAppendParam(const unsigned long id, const EErrorLevel level,
                                               const std::wstring&, const bool) const
{
    if (!m_pSummary)
        return;
    // Files the message with no entries so it shows even without an item; if the key exists
    // already, nothing changes.
    LevelMessages& messages = getMessageBucket(id, level, true);
    const CErrorMessage key = MakeKey(id, level);
    if (messages.find(key) == messages.end()) {
        CErrorMessage described = key;
        described.SetDescription(FormatError(id));
        messages.emplace(described, MessageEntries());
    }
}

void CReportContext::CreateEntryAndAddEqnErrors(CItemValue value, EItemType type, long id1,
                                                long id2) const
{
    if (!m_pSummary)
        return;
    // Errors are grouped by their equation-error code, and each entry keeps the value, the type
    // and both ids.
    const EEqnError code = value.getEqnError();
    m_pSummary->EqnErrors()[code].emplace_back(code, value, type, id1, id2);
    // Assignments, IBOC and XBOC flows register both ids through SetIds. Every other type
    // registers id1 only, so id2 stays in the entry alone.
    if (type == eItemAssignment || type == eItemIBOC || type == eItemXBOC)
        m_pSummary->SetIds(type, id1, id2);
    else
        m_pSummary->SetId(type, id1);
}

void CReportContext::PostItem(unsigned long id, EErrorLevel level, EItemType type, long itemId,
                              const wchar_t* text) const
{
    // The overload's ignored parameters get an empty text, 0 and false.
    CreateEntryAndAppendParam(id, level, std::wstring(), 0, itemId, type, text, false);
}

void CReportContext::PostFlow(unsigned long id, EErrorLevel level, EItemType type, long sourceId,
                              long destinationId, const wchar_t* text) const
{
    CreateEntryAndAppendParam(id, level, std::wstring(), 0, sourceId, destinationId, type, text,
                              false);
}

void CReportContext::PostText(unsigned long id, EErrorLevel level, const std::wstring& text) const
{
    // The text travels as a variant so that the value overload picks it up as a wide string.
    CreateEntryAndAppendParam(id, level, std::wstring(), 0, CCALCVariant(text), EItemType(-1),
                              false);
}

void CReportContext::PostNoItem(unsigned long id, EErrorLevel level) const
{
    CreateEntryAndAppendParam(id, level, std::wstring(), false);
}

// ---- log messages, exceptions, cancellation -----------------------------------------------------

void CReportContext::AppendLogMsg(const unsigned long id, const EErrorLevel level,
                                  const wchar_t* t1, const wchar_t* t2, const wchar_t* t3) const
{
    // Each non-null text is its own entry under the same message. InvalidLevelNameAssumed's (L"",
    // name) gives two entries, the first empty, and a null text adds nothing.
    for (const wchar_t* text : {t1, t2, t3})
        if (text)
            PostText(id, level, text);
}

void CReportContext::UnexpectedError(const _CALC_com_error&) const
{
    // The error's details are not used; the entry is the command name.
    AppendLogMsg(3089, eLevelFatal, m_strCommandName.c_str());
}

void CReportContext::UnexpectedError(const CZELTProcException& e) const
{
    // The exception's code is the message id and its description the entry; a null description
    // posts nothing.
    AppendLogMsg(static_cast<unsigned long>(e.Error()), eLevelFatal, e.Description());
}

void CReportContext::UnexpectedError() const
{
    AppendLogMsg(3089, eLevelFatal, m_strCommandName.c_str());
}

void CReportContext::OperationCancelled() const
{
    // A cancelled command is recorded as the fatal message 3254, with the command name as its
    // entry.
    AppendLogMsg(3254, eLevelFatal, m_strCommandName.c_str());
}

// ---- special findings ---------------------------------------------------------------------------

void CReportContext::SeqDriverLimit_PartialCalc(const int limit, const int last) const
{
    CComString format;
    // Catalogue text 3199, with the limit and the last value as its inserts, becomes a text entry
    // of message 1000 at error level.
    format.LoadCommonString(3199, 0);
    CComString text;
    text.FormatMessage(format, limit, last);
    AppendLogMsg(1000, eLevelError, text);
    // The partial flag is class-wide; Commit then returns kSummaryPartial unless a fatal level was
    // rendered.
    if (m_pSummary)
        COperationSummary::SetAdditionalErrorCondition();
}

void CReportContext::InvalidStageName(std::wstring name, const EErrorLevel level) const
{
    AppendLogMsg(3234, level, name.c_str());
}

void CReportContext::InvalidLevelNameAssumed(std::wstring name) const
{
    AppendLogMsg(3237, eLevelFatal, L"", name.c_str());
}

void CReportContext::AccountWithSameSignature(std::vector<long>& ids, bool) const
{
    // Posts one warning entry of message 3253 per id; a repeated id gives a repeated entry.
    for (long id : ids)
        PostItem(3253, eLevelWarning, eItemAccount, id);
}

namespace {

// Opens one lookup per batch of at most kIdsPerLookup ids (open(query, batch)) and hands the
// first row of every id (column 1) to row(query): an account stands in the account table once
// per period. Returns the number of ids found.
template <class Query, class Open, class Row>
size_t LookUpInBatches(const std::vector<long>& ids, Open open, Row row)
{
    // Ids seen across all batches. A later row of a seen id is skipped, so each id reaches row at
    // most once.
    std::set<long> found;
    ForEachIdBatch(ids, [&](const std::vector<long>& batch) {
        Query query;
        open(query, batch);
        // MoveNext returns 0 while a row is current.
        while (query.MoveNext() == 0) {
            long id = 0;
            query.GetValue(1, &id);
            if (found.insert(id).second)
                row(query);
        }
        query.Close();
    });
    return found.size();
}

} // namespace

void CReportContext::AttriAssocWithoutAttribute(const std::vector<long>& ids,
                                                const long model) const
{
    // With no ids, nothing is posted and the text 3075 is not read.
    if (ids.empty())
        return;
    // Each found account posts message 3006 with the 3075 text, a space and the account name from
    // column 2.
    const std::wstring prefix = FormatError(3075) + L" ";
    const size_t rows = LookUpInBatches<CExplicitQuery>(
        ids, [&](CExplicitQuery& query, const std::vector<long>& batch) {
            query.GetLogAccountDetail(model, batch);
        },
        [&](CExplicitQuery& query) {
            std::wstring name;
            query.GetValue(2, name);
            PostText(3006, eLevelWarning, prefix + name);
        });
    // Fewer distinct ids found than ids passed, e.g. 4 of 5, adds one 3076 warning whose entry is
    // its own catalogue text.
    if (rows < ids.size())
        PostText(3076, eLevelWarning, FormatError(3076));
}

void CReportContext::AttriAssocWithoutItem(const std::vector<long>& ids, CModel& model) const
{
    // Same scheme over the model's attributes, reading the name with GetWSTR from column 2 of the
    // id and name properties.
    const size_t rows = LookUpInBatches<CModelQuery>(
        ids, [&](CModelQuery& query, const std::vector<long>& batch) {
            query.Open(model, eItemAttribute, {ePropId, ePropName}, batch, eQryNone);
        },
        [&](CModelQuery& query) { PostText(3009, eLevelWarning, query.GetWSTR(model, 2)); });
    // Any id without a row adds one 3078 warning carrying its own catalogue text.
    if (rows < ids.size())
        PostText(3078, eLevelWarning, FormatError(3078));
}

void CReportContext::CubeNameWithBadChar(const long id, const EItemType type) const
{
    // Posted through PostItem, so SetId registers the id only when the type is one it lists and
    // the message limit allows it.
    PostItem(3015, eLevelWarning, type, id);
}

void CReportContext::EqnError(CItemValue value, EItemType type, long id1, long id2) const
{
    CreateEntryAndAddEqnErrors(value, type, id1, id2);
}

// Cycle-limit and solver-load failures post a fatal message with no entry.
void CReportContext::CycleLimitExceeded() const { PostNoItem(3017, eLevelFatal); }

void CReportContext::LoadingSimultaneousEquationSolverFailed() const
{
    PostNoItem(3267, eLevelFatal);
}

// The attribute's invalid equation carries no text.
void CReportContext::EqnAttrInvalidEquation(const long id, const wchar_t*) const
{
    PostItem(3040, eLevelError, eItemAttribute, id);
}

// Each finding is one posting of its message number at its level with its item type.
#define ITEM_FINDING(name, number, level, type)                                                    \
    void CReportContext::name(const long id) const { PostItem(number, level, type, id); }
// Flow findings post the source and the destination, which are registered through SetIds whatever
// the message limit.
#define FLOW_FINDING(name, number, level, type)                                                    \
    void CReportContext::name(const long s, const long d) const                                    \
    {                                                                                              \
        PostFlow(number, level, type, s, d);                                                       \
    }
// Text findings pass the equation text on; a null text leaves the entry's text empty.
#define ITEM_TEXT_FINDING(name, number, level, type)                                               \
    void CReportContext::name(const long id, const wchar_t* t) const                               \
    {                                                                                              \
        PostItem(number, level, type, id, t);                                                      \
    }
// Flow text findings combine both: two ids are registered and the text is the entry.
#define FLOW_TEXT_FINDING(name, number, level, type)                                               \
    void CReportContext::name(const long s, const long d, const wchar_t* t) const                  \
    {                                                                                              \
        PostFlow(number, level, type, s, d, t);                                                    \
    }

// ---- findings of the algorithms and the verifier ------------------------------------------------

ITEM_FINDING(AccountWithBadDim, 3000, eLevelWarning, eItemAccount)
ITEM_FINDING(AccountWithNoDriver, 3001, eLevelWarning, eItemAccount)
ITEM_FINDING(AccountWithZeroUserOutputQty, 3002, eLevelError, eItemAccount)
ITEM_FINDING(AccountWithZeroUserTDQ, 3003, eLevelError, eItemAccount)
ITEM_FINDING(AccountWithoutDim, 3004, eLevelWarning, eItemAccount)
ITEM_FINDING(AttributeWithoutAssoc, 3008, eLevelWarning, eItemAttribute)
ITEM_FINDING(AssignmentWithoutSrcOrDest, 3010, eLevelWarning, eItemAccount)
ITEM_FINDING(CostElementWithoutParent, 3013, eLevelWarning, eItemCostElementParent)
ITEM_FINDING(CycleInvalid, 3016, eLevelError, eItemCycle)
ITEM_FINDING(CycleOnly, 3018, eLevelWarning, eItemAccount)
ITEM_FINDING(CycleToSelf, 3019, eLevelWarning, eItemAccount)
FLOW_FINDING(CycleUnitQty, 3020, eLevelError, eItemIBOC)
ITEM_FINDING(DriverNotExist, 3028, eLevelError, eItemAccount)
ITEM_FINDING(AttributeWithoutValue, 3033, eLevelWarning, eItemAttribute)
ITEM_FINDING(RollupAccountWithoutChild, 3034, eLevelError, eItemCenter)
ITEM_FINDING(MultipleMethods, 3067, eLevelWarning, eItemAccount)
FLOW_FINDING(NegativeQtyAssignment, 3068, eLevelWarning, eItemAssignment)
FLOW_FINDING(NegativeQtyIBOC, 3069, eLevelWarning, eItemIBOC)
FLOW_FINDING(NegativeQtyXBOC, 3070, eLevelWarning, eItemXBOC)
ITEM_FINDING(NegativeTDQ, 3071, eLevelWarning, eItemAccount)
ITEM_FINDING(NegativeUsedQuantity, 3072, eLevelWarning, eItemAccount)
ITEM_FINDING(NotUsedAccount, 3079, eLevelWarning, eItemAccount)
ITEM_FINDING(NotUsedDriver, 3080, eLevelWarning, eItemAccount)
ITEM_FINDING(NotUsedExternalUnit, 3081, eLevelWarning, eItemExternalUnit)
ITEM_FINDING(Over100Percent, 3084, eLevelError, eItemAccount)
ITEM_FINDING(AccountOverdriven, 3085, eLevelError, eItemAccount)
ITEM_FINDING(Under100Percent, 3088, eLevelWarning, eItemAccount)
ITEM_FINDING(ZeroCostAccount, 3091, eLevelWarning, eItemAccount)
ITEM_FINDING(ZeroCostCE, 3092, eLevelWarning, eItemEnteredCE)
ITEM_FINDING(ZeroCostExternalUnit, 3093, eLevelWarning, eItemExternalUnit)
FLOW_FINDING(ZeroQtyAssignment, 3094, eLevelWarning, eItemAssignment)
FLOW_FINDING(ZeroQtyIBOC, 3095, eLevelWarning, eItemIBOC)
FLOW_FINDING(ZeroQtyXBOC, 3096, eLevelWarning, eItemXBOC)
FLOW_FINDING(SharedDriverValuesInconsistent, 3212, eLevelFatal, eItemAssignment)
ITEM_FINDING(AttributeUsedInMultStages, 3229, eLevelWarning, eItemAttribute)
ITEM_FINDING(AccountWithNegUserTDQ, 3232, eLevelWarning, eItemAccount)

// ---- equation findings --------------------------------------------------------------------------

ITEM_TEXT_FINDING(EqnDrvrInvalidEquation, 3049, eLevelError, eItemDriver)
ITEM_TEXT_FINDING(EqnDrvrSyntaxError, 3054, eLevelError, eItemDriver)
ITEM_TEXT_FINDING(EqnAttrSyntaxError, 3045, eLevelError, eItemAttribute)
FLOW_FINDING(EqnDrvrDivideByZero, 3047, eLevelError, eItemAssignment)
FLOW_FINDING(EqnAttrDivideByZero, 3038, eLevelError, eItemAttrAssoc)
FLOW_TEXT_FINDING(EqnDrvrMissingData, 3052, eLevelError, eItemAssignment)
FLOW_TEXT_FINDING(EqnAttrMissingData, 3043, eLevelError, eItemAttrAssoc)
ITEM_TEXT_FINDING(EqnDrvrInvalidProperty, 3051, eLevelError, eItemDriver)
ITEM_TEXT_FINDING(EqnAttrInvalidProperty, 3042, eLevelError, eItemAttribute)
ITEM_TEXT_FINDING(EqnDrvrOperandMismatch, 3053, eLevelError, eItemDriver)
ITEM_TEXT_FINDING(EqnAttrOperandMismatch, 3044, eLevelError, eItemAttribute)
ITEM_TEXT_FINDING(EqnDrvrInvalidOperandType, 3050, eLevelError, eItemDriver)
ITEM_TEXT_FINDING(EqnAttrInvalidOperandType, 3041, eLevelError, eItemAttribute)
ITEM_FINDING(EqnDrvrInvalidArgumentType, 3048, eLevelError, eItemDriver)
ITEM_FINDING(EqnAttrInvalidArgumentType, 3039, eLevelError, eItemAttribute)
ITEM_FINDING(EqnDrvrArgumentOutOfRange, 3035, eLevelError, eItemDriver)
ITEM_FINDING(EqnAttrArgumentOutOfRange, 3036, eLevelError, eItemAttribute)
ITEM_FINDING(EqnDrvrCircularReference, 3046, eLevelError, eItemDriver)
ITEM_FINDING(EqnAttrCircularReference, 3037, eLevelError, eItemAttribute)
ITEM_TEXT_FINDING(EqnDrvrInvalidDerivedSourceProp, 3061, eLevelError, eItemDriver)
ITEM_TEXT_FINDING(EqnAttrInvalidDerivedSourceProp, 3061, eLevelError, eItemAttribute)
ITEM_TEXT_FINDING(EqnDrvrInvalidDerivedDestProp, 3060, eLevelError, eItemDriver)
ITEM_TEXT_FINDING(EqnAttrInvalidDerivedDestProp, 3060, eLevelError, eItemAttribute)

#undef ITEM_FINDING
#undef FLOW_FINDING
#undef ITEM_TEXT_FINDING
#undef FLOW_TEXT_FINDING
