// The definition statements ATTRIBUTE, STAGE and DIMENSION, which chain their records in the
// fact request of the procedure state, and FACTGEN, which fills the fact request, runs the
// engine for the LOAD's pair, records the pair's statuses and releases what it consumed.
#include "proc/catalogue_lookups.h"
#include "proc/engine_services.h"
#include "proc/executor.h"
#include "proc/frame.h"
#include "proc/kernel.h"
#include "proc/module_binding.h"
#include "proc/statement_slots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <unordered_map>

namespace proc {
namespace {

constexpr size_t kNameText = 128;       // a stage, attribute or member-reference text
constexpr size_t kFilterText = 32;
constexpr size_t kDimensionName = 64;    // a dimension name keeps 63 characters
constexpr int64_t kDefaultDimensionLevel = 99;
constexpr size_t kMaxFactTableName = 60;
constexpr char kFactTableRule[] = "a fact table name has 1 to 60 letters, digits and underscores";
constexpr char kStageRule[] = "a stage needs ID= or REFERENCE= to be found";
constexpr int64_t kStageByReference = -1;

// Cube data statuses per method, and the calculation status after facts were generated.
constexpr int kCubeDataMsc = 4;
constexpr int kCubeDataSsc = 0;
constexpr int kCubeDataRc = 2;
constexpr int kCubeDataNone = 0;
constexpr int kStatusFactsGenerated = 1;
constexpr int kStatusCalculated = 4;

bool IsCalculated(int status) { return status == kStatusFactsGenerated || status == kStatusCalculated; }

using NameText = char[kNameText];

// ---- Memory of the definitions: the procedure's pool --------------------------------------------

void* Allocate(size_t size)
{
    return HostBlock()->memory.wmtpc(State()->pool, static_cast<int64_t>(size));
}

template <typename T>
void Free(T*& block)
{
    if (block)
        HostBlock()->memory.xymheap(const_cast<void*>(static_cast<const void*>(block)));
    block = nullptr;
}

StatementOutcome OutOfMemory()
{
    HostBlock()->log.xpslog("ERROR: The procedure's memory is exhausted; the statement does nothing.");
    return {kCodeNoMemory, ORVIK_STATEMENT_FAILED};
}

// ---- Text lists -----------------------------------------------------------------------------------

// Where a walk through a list stands: the item last found (from 1) and the byte it starts at.
struct ListPlace {
    int index = 0;
    size_t at = 0;
};

// The index-th item (from 1) of a list of NUL-terminated items and its length; null when the
// list is empty or the index lies beyond its end. The walk goes on from `place` when that
// stands at or before the index and leaves it at the item found, so that reading the items in
// their order walks the list once.
const char* zparm2(std::string_view list, int index, int* length, ListPlace& place)
{
    *length = 0;
    if (place.index < 1 || place.index > index)
        place = ListPlace{1, 0};
    size_t at = place.at;
    for (int i = place.index; at < list.size(); ++i) {
        const size_t end = std::min(list.find('\0', at), list.size());
        if (i == index) {
            place = ListPlace{i, at};
            *length = static_cast<int>(end - at);
            return list.data() + at;
        }
        at = end + 1;
    }
    return nullptr;
}

// The items of a text list of the statement record, read in their order.
class TextList {
public:
    explicit TextList(std::string_view list) : m_list(list) {}

    int Count() const
    {
        return m_list.empty() ? 0
                              : HostBlock()->system.zparmn(m_list.data(), static_cast<int64_t>(m_list.size()));
    }

    // The index-th item (from 1) without its enclosing quotes, doubled quotes made single.
    std::string Unquoted(int index)
    {
        int length = 0;
        const char* item = zparm2(m_list, index, &length, m_place);
        if (!item)
            return std::string();
        std::string text(item, static_cast<size_t>(length));
        text.resize(static_cast<size_t>(wzstrpq(text.data(), length)));
        return text;
    }

    // The same into a zeroed buffer (an item as written may take the whole buffer with its
    // quotes).
    void Into(int index, char* buffer, size_t capacity) { CutInto(Unquoted(index), buffer, capacity, 0); }

private:
    std::string_view m_list;
    ListPlace m_place;
};

// The items of a text list as an array of 128-byte texts (null for none); false when memory
// runs out.
bool NameTexts(std::string_view list, NameText*& texts, int32_t& count)
{
    TextList items(list);
    count = items.Count();
    texts = nullptr;
    if (count == 0)
        return true;
    texts = static_cast<NameText*>(Allocate(static_cast<size_t>(count) * kNameText));
    if (!texts) {
        count = 0;
        return false;
    }
    for (int i = 0; i < count; ++i)
        items.Into(i + 1, texts[i], kNameText);
    return true;
}

// ---- Chains ------------------------------------------------------------------------------------------

// The names of a chain's definitions (trailing blanks dropped; a dimension's with its
// reference), each with its latest definition, and the chain's last definition: a new
// definition finds the one it replaces without walking the chain. It is rebuilt from the chain
// when that is not the chain it was built for, and emptied when the chain is released.
template <typename Def>
struct ChainIndex {
    const Def* head = nullptr;
    Def* last = nullptr;
    std::unordered_map<std::string, Def*> latest;
};

std::string Trimmed(const char* name, size_t capacity)
{
    std::string text(name, strnlen(name, capacity));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string KeyOf(const ATTRDEF& d) { return Trimmed(d.name, sizeof d.name); }
std::string KeyOf(const STAGEDEF& d) { return Trimmed(d.name, sizeof d.name); }
std::string KeyOf(const DIMDEF& d)
{
    return Trimmed(d.name, sizeof d.name) + '\0' + Trimmed(d.reference, sizeof d.reference);
}

template <typename Def>
ChainIndex<Def>& IndexOf(Def* head)
{
    static ChainIndex<Def> index;
    if (index.head != head || (index.last && index.last->next)) {
        index = ChainIndex<Def>();
        index.head = head;
        for (Def* d = head; d; d = d->next) {
            if (d->active)
                index.latest[KeyOf(*d)] = d;
            index.last = d;
        }
    }
    return index;
}

// Appends a definition at the end of its chain; the earlier one of the same name turns inactive.
template <typename Def>
void Append(Def*& head, Def* definition)
{
    ChainIndex<Def>& index = IndexOf(head);
    Def*& latest = index.latest[KeyOf(*definition)];
    if (latest)
        latest->active = 0;
    latest = definition;
    if (index.last)
        index.last->next = definition;
    else
        index.head = head = definition;
    index.last = definition;
}

template <typename Def>
void ReleaseChain(Def*& head)
{
    for (Def* d = head; d;) {
        Def* next = d->next;
        if constexpr (std::is_same_v<Def, DIMDEF>) {
            Free(d->memberRefs);
            Free(d->memberIds);
        }
        Free(d);
        d = next;
    }
    head = nullptr;
    IndexOf(head);
}

template <typename Def>
bool HasActive(Def* head, const char* name)
{
    const ChainIndex<Def>& index = IndexOf(head);
    return index.latest.count(Trimmed(name, sizeof Def::name)) != 0;
}

template <typename Def>
Def* NewDefinition()
{
    auto* d = static_cast<Def*>(Allocate(sizeof(Def)));
    if (d) {
        std::memset(d, 0, sizeof *d);
        d->active = 1;
    }
    return d;
}

void SetRemoveFlag(const Statement& statement, char (&flag)[32])
{
    CopyField(statement.Switch(kSwitchRemoveYes) ? "YES" : "NO", flag, sizeof flag);
}

// Whether a text is UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing
// beyond U+10FFFF.
bool IsUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else
            return false;
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
                return false;
        }
        i += length;
    }
    return true;
}

// A name of a definition must be UTF-8 text: otherwise refused (807-200), with its bytes
// beyond ASCII shown as \xHH.
bool NameIsText(const char* statement, std::string_view name)
{
    if (IsUtf8(name))
        return true;
    std::string shown;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            shown += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            shown += hex;
        }
    }
    PostRefused(statement, shown, "a name or reference must be UTF-8 text");
    return false;
}

bool NamesAreText(const char* statement, const Statement& record, std::initializer_list<int> slots)
{
    for (const int slot : slots) {
        if (record.Has(slot) && !NameIsText(statement, record.Text(slot)))
            return false;
    }
    return true;
}

// ---- FACTGEN -------------------------------------------------------------------------------------

bool IsFactTableName(std::string_view name)
{
    return !name.empty() && name.size() <= kMaxFactTableName && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
           });
}

// The settings of one FACTGEN start empty; the login copies of the procedure statement, the
// definition chains and the count of DIMENSION statements stay.
void ClearFactSettings(FACT& fact)
{
    FACT kept;
    std::memcpy(&kept, &fact, sizeof kept);
    std::memset(&fact, 0, sizeof fact);
    std::memcpy(fact.userId, kept.userId, sizeof fact.userId);
    std::memcpy(fact.password, kept.password, sizeof fact.password);
    std::memcpy(fact.dsn, kept.dsn, sizeof fact.dsn);
    fact.dimensionStmtCount = kept.dimensionStmtCount;
    fact.attributeDefs = kept.attributeDefs;
    fact.stageDefs = kept.stageDefs;
    fact.dimensionDefs = kept.dimensionDefs;
    std::memset(&kept, 0, sizeof kept);
}

// What one FACTGEN holds: its name arrays and filter values are freed at every end; after the
// engine was loaded, the chains it consumed too.
class FactStatement {
public:
    explicit FactStatement(ProcState& state) : m_state(state) {}
    ~FactStatement()
    {
        FACT& fact = m_state.fact;
        if (m_consumeChains) {
            if (fact.attributeNameCount > 0)
                ReleaseChain(fact.attributeDefs);
            if (fact.stageNameCount > 0)
                ReleaseChain(fact.stageDefs);
            if (fact.dimensionStmtCount > 0)
                ReleaseChain(fact.dimensionDefs);
        }
        Free(fact.filterValues);
        auto* stages = reinterpret_cast<NameText*>(m_state.stageNames);
        auto* attributes = reinterpret_cast<NameText*>(m_state.attributeNames);
        Free(stages);
        Free(attributes);
        m_state.stageNames = nullptr;
        m_state.attributeNames = nullptr;
    }
    FactStatement(const FactStatement&) = delete;
    FactStatement& operator=(const FactStatement&) = delete;

    void ConsumeChains() { m_consumeChains = true; }

private:
    ProcState& m_state;
    bool m_consumeChains = false;
};

// Reads STAGES=( ) or ATTRIBUTES=( ) into the state's name array and checks each name against
// its chain: 0, or the code that ends the statement.
template <typename Def>
int DefinitionNames(const Statement& statement, int slot, char*& names, int32_t& count, Def* head,
                    int noChainMessage, int noChainCode, int undefinedMessage)
{
    NameText* texts = nullptr;
    if (!NameTexts(statement.Items(slot), texts, count))
        return kCodeNoMemory;
    names = reinterpret_cast<char*>(texts);
    for (int i = 0; i < count; ++i) {
        if (!head) {
            Post(noChainMessage);
            return noChainCode;
        }
        if (!HasActive(head, texts[i]))
            Post(undefinedMessage, "s", texts[i]);
    }
    return 0;
}

bool ReadFilters(const Statement& statement, FACT& fact)
{
    TextList items(statement.Items(kSlotFilters));
    const int count = items.Count();
    fact.filterCount = 0;
    if (count == 0)
        return true;
    auto* values = static_cast<int64_t*>(Allocate(static_cast<size_t>(count) * sizeof(int64_t)));
    if (!values)
        return false;
    for (int i = 0; i < count; ++i) {
        char text[kFilterText];
        items.Into(i + 1, text, sizeof text);
        int64_t value = 0;
        HostBlock()->system.wzrlchr(text, static_cast<int32_t>(std::strlen(text)), &value);
        values[i] = value;
    }
    fact.filterValues = values;
    fact.filterCount = count;
    return true;
}

// The method keyword and its cube data code.
int SetMethod(const Statement& statement, FACT& fact)
{
    struct Method {
        int switchNumber;
        const char* keyword;
        int cubeData;
    };
    constexpr Method kMethods[] = {
        {kSwitchMsc, "MSC", kCubeDataMsc}, {kSwitchSsc, "SSC", kCubeDataSsc},
        {kSwitchRc, "RC", kCubeDataRc},    {kSwitchRci, "RCI", kCubeDataRc},
    };
    if (!statement.Switch(kSwitchClear)) {
        for (const Method& m : kMethods) {
            if (statement.Switch(m.switchNumber)) {
                CopyField(m.keyword, fact.method, sizeof fact.method);
                return m.cubeData;
            }
        }
    }
    return kCubeDataNone;
}

void SetOptions(const Statement& statement, FACT& fact)
{
    const bool countRows = statement.Switch(kSwitchCountRows) || statement.Switch(kSwitchActionCountRows);
    CopyField(countRows ? "CountRows" : "Ignore", fact.factAction, sizeof fact.factAction);
    fact.cubeConfigId = statement.Integer(kSlotCubeConfigId);
    if (statement.Switch(kSwitchFilterAccount))
        CopyField("ACCOUNT", fact.filterType, sizeof fact.filterType);
    else if (statement.Switch(kSwitchFilterModule))
        CopyField("MODULE", fact.filterType, sizeof fact.filterType);
    if (statement.Switch(kSwitchStageDefStages))
        CopyField("STAGES", fact.stageDefKind, sizeof fact.stageDefKind);
    else if (statement.Switch(kSwitchStageDefModules))
        CopyField("MODULES", fact.stageDefKind, sizeof fact.stageDefKind);
    CutInto(statement.Text(kSlotFormat), fact.format, sizeof fact.format);
    if (statement.Switch(kSwitchSuppressYes))
        fact.suppressZeroCosts = 1;
    else if (statement.Switch(kSwitchSuppressNo))
        fact.suppressZeroCosts = 0;
    const std::string_view format(fact.format);
    const bool format63 = format.size() == 3 && wzbcup(format.data(), "6.3", 3) == 0;
    fact.notFormat63 = format63 ? 0 : 1;
    if (format63)
        fact.suppressZeroCosts = 1;
    fact.messageLimit = MessageLimit(statement);
}

// The fact table's names: NAME= (a plain identifier) and FACTEXTERNALNAME=, else a copy of it.
bool SetTableNames(const Statement& statement, FACT& fact)
{
    if (statement.Has(kSlotName)) {
        const std::string_view name = statement.Text(kSlotName);
        if (!IsFactTableName(name)) {
            char shown[sizeof fact.factTable];
            CutInto(name, shown, sizeof shown, 0);
            PostRefused("NAME=", shown, kFactTableRule);
            return false;
        }
        CutInto(name, fact.factTable, sizeof fact.factTable);
    }
    if (statement.Has(kSlotExternalName))
        CutInto(statement.Text(kSlotExternalName), fact.factExternalName, sizeof fact.factExternalName);
    else
        CopyField(fact.factTable, fact.factExternalName, sizeof fact.factExternalName);
    return true;
}

void CopyStateIntoFact(const ProcState& state, FACT& fact)
{
    fact.debug = state.debug;
    fact.traceToFile = state.traceToFile;
    fact.traceToHostLog = state.traceToHostLog;
    fact.benchmark = state.benchmark;
    fact.memoryStats = state.memoryStats;
    CopyField(state.traceFile, fact.traceFile, sizeof fact.traceFile);
    CopyField(state.benchmarkFile, fact.benchmarkFile, sizeof fact.benchmarkFile);
    CopyField(state.memoryFile, fact.memoryStatsFile, sizeof fact.memoryStatsFile);
    fact.modelId = ClampToInt64(state.modelId);
    fact.periodId = ClampToInt64(state.periodId);
    fact.scenarioId = ClampToInt64(state.scenarioId);
    CopyField(state.modelName, fact.modelName, sizeof fact.modelName);
    CopyField(state.periodName, fact.periodName, sizeof fact.periodName);
    CopyField(state.scenarioName, fact.scenarioName, sizeof fact.scenarioName);
    fact.databaseType = state.databaseType;
    fact.one = 1;
}

// The end of a FACTGEN whose pair another job holds, or whose claim the database refused (the
// host's reason in the log): the engine is not called and nothing is written.
StatementOutcome PairNotClaimed(const PairClaim& claim, const FACT& fact)
{
    if (claim.Code() != 0)
        HostBlock()->log.xprrlog(claim.Code());
    else
        Post(kMsgPairBusy, "ss", fact.periodName, fact.scenarioName);
    return {kCodeFactPairBusy, ORVIK_STATEMENT_GO_ON};
}

} // namespace

// ---- ATTRIBUTE, STAGE, DIMENSION ----------------------------------------------------------------

StatementOutcome RunAttribute(const Statement& statement)
{
    ProcState& state = *State();
    if (!NamesAreText("ATTRIBUTE", statement, {kSlotAttributeName}))
        return {kCodeRefused, ORVIK_STATEMENT_FAILED};
    auto* d = NewDefinition<ATTRDEF>();
    if (!d)
        return OutOfMemory();
    CutInto(statement.Text(kSlotAttributeName), d->name, sizeof d->name);
    d->attributeId = statement.Integer(kSlotId);
    SetRemoveFlag(statement, d->removeFlag);
    d->sequence = ++state.attributeCounter;
    Append(state.fact.attributeDefs, d);
    return {};
}

StatementOutcome RunStage(const Statement& statement)
{
    ProcState& state = *State();
    if (!NamesAreText("STAGE", statement, {kSlotStageName, kSlotReference}))
        return {kCodeRefused, ORVIK_STATEMENT_FAILED};
    // A stage is found by its id, or by its reference (a negative id tells the engine so); an id
    // of 0 names no stage.
    const int64_t id = statement.Integer(kSlotId);
    const std::string_view reference = statement.Text(kSlotReference);
    const bool hasReference = reference.find_first_not_of(' ') != std::string_view::npos;
    if (id == 0 && !hasReference) {
        char shown[kNameText];
        CutInto(statement.Text(kSlotStageName), shown, sizeof shown, 0);
        PostRefused("STAGE", shown, kStageRule);
        return {kCodeRefused, ORVIK_STATEMENT_FAILED};
    }
    auto* d = NewDefinition<STAGEDEF>();
    if (!d)
        return OutOfMemory();
    CutInto(statement.Text(kSlotStageName), d->name, sizeof d->name);
    CutInto(statement.Text(kSlotReference), d->reference, sizeof d->reference);
    CopyField(statement.Switch(kSwitchTypeModule) ? "MODULE" : "STAGE", d->typeText, sizeof d->typeText);
    if (statement.Switch(kSwitchFlowIn))
        CopyField("IN", d->costFlow, sizeof d->costFlow);
    else if (statement.Switch(kSwitchFlowOut))
        CopyField("OUT", d->costFlow, sizeof d->costFlow);
    d->stageId = id != 0 ? id : kStageByReference;
    SetRemoveFlag(statement, d->removeFlag);
    d->sequence = ++state.stageCounter;
    Append(state.fact.stageDefs, d);
    return {};
}

StatementOutcome RunDimension(const Statement& statement)
{
    ProcState& state = *State();
    if (!NamesAreText("DIMENSION", statement, {kSlotDimensionName, kSlotReference}))
        return {kCodeRefused, ORVIK_STATEMENT_FAILED};
    // Member references are references too: one that is not UTF-8 text refuses the statement.
    TextList refs(statement.Items(kSlotMemberRefs));
    const int refCount = refs.Count();
    for (int i = 0; i < refCount; ++i) {
        if (!NameIsText("MEMREFS=", refs.Unquoted(i + 1)))
            return {kCodeRefused, ORVIK_STATEMENT_FAILED};
    }
    auto* d = NewDefinition<DIMDEF>();
    if (!d)
        return OutOfMemory();
    CutInto(statement.Text(kSlotDimensionName), d->name, kDimensionName);
    CutInto(statement.Text(kSlotReference), d->reference, sizeof d->reference);
    d->dimensionId = statement.Integer(kSlotId);
    const int64_t level = statement.Integer(kSlotDimensionLevel);
    d->dimensionLevel = level == 0 ? kDefaultDimensionLevel : level;

    int64_t idCount = 0;
    const double* ids = statement.Numbers(kSlotMemberIds, &idCount);
    if (idCount > 0) {
        d->memberIds = static_cast<int64_t*>(Allocate(static_cast<size_t>(idCount) * sizeof(int64_t)));
        if (!d->memberIds) {
            Free(d);
            return OutOfMemory();
        }
        for (int64_t i = 0; i < idCount; ++i)
            d->memberIds[i] = ClampToInt64(ids[i]);
        d->memberIdCount = idCount;
    }
    if (refCount > 0) {
        d->memberRefs = static_cast<NameText*>(Allocate(static_cast<size_t>(refCount) * kNameText));
        if (!d->memberRefs) {
            Free(d->memberIds);
            Free(d);
            return OutOfMemory();
        }
        for (int i = 0; i < refCount; ++i)
            refs.Into(i + 1, d->memberRefs[i], kNameText);
        d->memberRefCount = refCount;
    }
    SetRemoveFlag(statement, d->removeFlag);
    d->sequence = ++state.dimensionCounter;
    Append(state.fact.dimensionDefs, d);
    ++state.fact.dimensionStmtCount;
    return {};
}

// ---- FACTGEN -------------------------------------------------------------------------------------

StatementOutcome RunFactGen(const Statement& statement)
{
    ProcState& state = *State();
    FACT& fact = state.fact;
    ClearFactSettings(fact);
    state.stageNames = nullptr;
    state.attributeNames = nullptr;
    if (!state.loadSeen) {
        Post(kMsgFactNoLoad, "i", kStatementFactGen);
        return {kCodeFactNoLoad, ORVIK_STATEMENT_FAILED};
    }
    // After a LOAD that failed the state's pair is the previous one under the new names.
    if (!state.loadValid) {
        Post(kMsgLoadNotValid);
        return {kCodeLoadNotValid, ORVIK_STATEMENT_GO_ON};
    }

    // The engine is released after what the statement consumed.
    StatementEngine engine;
    FactStatement held(state);
    const int stages = DefinitionNames(statement, kSlotStages, state.stageNames, fact.stageNameCount, fact.stageDefs,
                                       kMsgNoStageDefinitions, kCodeNoStageDefinitions, kMsgStageNotDefined);
    if (stages != 0)
        return stages == kCodeNoMemory ? OutOfMemory() : StatementOutcome{stages, ORVIK_STATEMENT_FAILED};
    const int attributes =
        DefinitionNames(statement, kSlotAttributes, state.attributeNames, fact.attributeNameCount, fact.attributeDefs,
                        kMsgNoAttributeDefinitions, kCodeNoAttributeDefinitions, kMsgAttributeNotDefined);
    if (attributes != 0)
        return attributes == kCodeNoMemory ? OutOfMemory() : StatementOutcome{attributes, ORVIK_STATEMENT_FAILED};
    if (!ReadFilters(statement, fact))
        return OutOfMemory();
    const int cubeData = SetMethod(statement, fact);
    SetOptions(statement, fact);
    if (!SetTableNames(statement, fact))
        return {kCodeRefused, ORVIK_STATEMENT_FAILED};
    if (!OperationId(statement, fact.operationId, sizeof fact.operationId, &fact.operationIdGenerated))
        return {kCodeRefused, ORVIK_STATEMENT_FAILED};
    CopyStateIntoFact(state, fact);

    if (!engine.Open()) {
        Post(kMsgEngineNotLoadedNothingDone);
        return {kCodeEngineNotLoaded, ORVIK_STATEMENT_GO_ON};
    }
    held.ConsumeChains();
    if (fact.periodId == 0) {
        Post(kMsgFactAllPeriods);
        return {kCodeFactAllPeriods, ORVIK_STATEMENT_FAILED};
    }
    // The statement's one pair replaces the state's list.
    FreeModelList(state);

    // The statement reads the pair and sets its status: it claims the pair as CALCULATE does,
    // on the job's one database session, until it ends.
    const PairClaim claim(fact.modelId, fact.periodId, fact.scenarioId);
    if (!claim.Held())
        return PairNotClaimed(claim, fact);
    // Facts mark only a pair that was calculated: one that was not stays so, and a later
    // count still stops on it.
    const bool calculated = !statement.Switch(kSwitchClear) &&
                            IsCalculated(GetCalculateStatus(fact.modelId, fact.periodId, fact.scenarioId));
    const int64_t lostBefore = TranscoderFailures();
    const long result = cppExecuteFactGen(&fact, &engine.version);
    if (result > 0 && engine.version != ORVIK_INTERFACE_VERSION) {
        Post(kMsgVersionRefused, "ii", engine.version, ORVIK_INTERFACE_VERSION);
        return {kCodeFactVersionRefused, ORVIK_STATEMENT_FAILED};
    }
    // The engine's summary holds an error or a fatal message, or a text it passed could not be
    // converted (807-88): the engine went on with what was left of it, so its facts are not
    // those asked for.
    if (result > 0 || TranscoderFailures() != lostBefore) {
        SetCubeDataStatus(fact.modelId, fact.periodId, fact.scenarioId, kCubeDataNone);
        return {kCodeNotCalculated, ORVIK_STATEMENT_GO_ON};
    }
    SetCubeDataStatus(fact.modelId, fact.periodId, fact.scenarioId, cubeData);
    if (calculated)
        SetCalculateStatus(fact.modelId, fact.periodId, fact.scenarioId, kStatusFactsGenerated);
    return {kCodeOk, ORVIK_STATEMENT_GO_ON};
}

} // namespace proc
