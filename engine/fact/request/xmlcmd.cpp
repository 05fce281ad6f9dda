/*
 * Turns one fact-generation request into the engine's own parameters and posts every finding of
 * the fact engine into the request's operation summary. Reading runs once, from the constructor:
 * scalar texts pass through the narrow locale form, the stage, dimension and member definitions
 * become nested user filters, and the first (period, scenario) pair is made current by reading its
 * names from the model database. Each report helper picks a message number and level and ends in
 * Post, which counts the posting and applies the per-number message limit. The level counts that
 * Post keeps feed HighestErrorLevel, and ReportReadFailure uses it to decide whether to add an
 * unexpected-error message.
 */
#include "engine/fact/request/xmlcmd.h"

#include "engine/db/explicit_query.h"
#include "engine/fact/db/query.h"
#include "engine/fact/request/algo_except.h"
#include "engine/fact/request/operation_summary.h"
#include "engine/fact/request/progress.h"
#include "engine/foundation/bridge.h"
#include "engine/foundation/exceptions.h"
#include "engine/foundation/string_util.h"
#include "engine/foundation/text_conv.h"
#include "engine/report/message_inserts.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>

namespace zeltMSCV2 {

namespace {

// Size of the stack buffer that receives a catalogue text in FormatError.
constexpr int kFormatErrorCapacity = 2048;
constexpr long kInvalidArgument = static_cast<long>(0x80070057L);
// Parameter message whose single insert takes the plain text of a PostText posting.
constexpr unsigned long kTextParam = 3334;
// Row-count message: its description is built per posting from the count instead of being the bare
// catalogue text.
constexpr unsigned long kRowCountMessage = 3297;
constexpr unsigned long kUnexpectedMessage = 3089;
// The file whose version the request reports: the engine's own.
constexpr const wchar_t* kEngineFile = L"liballocore.so";

// The text as it comes back from the narrow form of the process locale. A text that the locale
// cannot hold whole stays as it is: cutting it would change a name.
std::wstring ThroughNarrow(const std::wstring& text)
{
    std::string narrow;
    std::wstring wide;
    if (WideToLocale(text.c_str(), narrow) && LocaleToWide(narrow.c_str(), wide))
        return wide;
    return text;
}

// A period or scenario id that the engine's 16-bit keys hold and that names a period.
bool ValidKey(int64_t id) { return id >= 1 && id <= INT16_MAX; }

} // namespace

// Both orderings are strict weak orders, as std::stable_sort requires; equal stages keep their
// request order.
bool orderStageByName(const user_stage_filter& a, const user_stage_filter& b)
{
    return CompareNoCase(a.label, b.label) < 0;
}

bool orderStageById(const user_stage_filter& a, const user_stage_filter& b) { return a.id < b.id; }

// ---- reading the request -----------------------------------------------------------------------

xmlcmd::xmlcmd(FACTCMD& command, COperationSummaryMSCV2* summary) : m_pSummary(summary)
{
    ExtractValues(command);
}

// Reads the fields in a fixed order: the pairs before the message limit, and the stages before
// their sort by the stage dimension name. Reordering would change which messages are kept and how
// the filters are ordered.
void xmlcmd::ExtractValues(FACTCMD& command)
{
    m_nModelId = static_cast<long>(command.m_nModelId);
    m_nDbType = command.m_nDbType;
    // A failed check posts a fatal message and returns at once, so no later parameter is read. A
    // pair count of 0 leaves no pairs, and the period and scenario names stay empty.
    for (int32_t i = 0; i < command.m_nPairCount; ++i) {
        if (m_nModelId <= 0 || !ValidKey(command.m_nPeriodId) ||
            !ValidKey(command.m_nScenarioId)) {
            InvalidModelPeriodScenario();
            return;
        }
        // ValidKey limits both ids to 1..32767, so the cast to short keeps their values.
        m_vecPerSc.push_back(persc{static_cast<short>(command.m_nPeriodId),
                                   static_cast<short>(command.m_nScenarioId)});
    }
    m_nCubeConfigId = static_cast<long>(command.m_nCubeConfigId);
    m_strOperationId = command.m_strOperationId;
    m_nStandAlone = command.m_nQuiet;
    m_strModelConn = ThroughNarrow(command.m_strModelConnection);
    m_strAdminConn = ThroughNarrow(command.m_strAdminConnection);
    // A database failure in setPerSc is held back until every other parameter is read, so the rest
    // of the request is still filled in before the failure is reported.
    std::exception_ptr readFailure;
    if (!m_vecPerSc.empty()) {
        try {
            setPerSc(0);
        } catch (...) {
            readFailure = std::current_exception();
        }
    }
    m_nMsgLimit = static_cast<int32_t>(command.m_nMsgLimit);
    m_bIncludeDiagnostics = command.m_nDiagnostics != 0;
    m_strTraceFile = ThroughNarrow(command.m_strTraceFile);
    m_bValidateReduction = command.m_nValidateReduction != 0;
    m_strWriteConn = ThroughNarrow(command.m_strWriteConnection);

    // The match is case-sensitive and anything else builds: "countrows" or an empty text both give
    // eCubeBuild.
    const std::wstring action = ThroughNarrow(command.m_strCubeAction);
    m_eCubeAction = action == L"CountRows" ? eCubeCountRows
                    : action == L"Ignore"  ? eCubeIgnore
                                           : eCubeBuild;
    m_bCubeExists = true;
    // Unlike the cube action, the method compares ignoring case: "rc" gives eFactRC, and any other
    // text gives eFactOther.
    m_eFactType = CompareNoCase(command.m_strMethod, L"RC") == 0    ? eFactRC
                  : CompareNoCase(command.m_strMethod, L"MSC") == 0 ? eFactMSC
                                                                     : eFactOther;

    m_strFactTable = command.m_strFactTable;
    m_strExternalName = ThroughNarrow(command.m_strExternalName);
    m_strStagesDimName = ThroughNarrow(command.m_strStageDefinition);
    m_bSuppressZeroCosts = command.m_nSuppressZeroCosts != 0;
    m_strFactFormat = ThroughNarrow(command.m_strFormat);
    m_bNullToNone = command.m_nNullToNone != 0;

    // The fact table matters only when building. Format "6.3" replaces the request's table name,
    // so model 42 writes "M42_Contribution" whatever name was sent; otherwise an empty name is
    // fatal.
    if (m_eCubeAction == eCubeBuild) {
        if (m_strFactFormat == L"6.3")
            m_strFactTable = L"M" + std::to_wstring(m_nModelId) + L"_Contribution";
        else if (m_strFactTable.empty())
            EmptyFactTableName();
    }

    ReadStages(command);
    // With the "Modules" stage dimension (any case) stages go in id order, otherwise in name
    // order.
    std::stable_sort(m_vecUserFilters.begin(), m_vecUserFilters.end(),
                     CompareNoCase(m_strStagesDimName, L"Modules") == 0 ? orderStageById
                                                                        : orderStageByName);

    // A repeated attribute id appears twice in the include list, but emplace keeps only its first
    // name.
    for (const ATTRDEF1& attribute : command.m_vecAttrDefs) {
        const long id = static_cast<long>(attribute.m_nAttrId);
        m_vecNumAttrIncl.push_back(id);
        m_mapAttrNames.emplace(id, ThroughNarrow(attribute.m_strName));
    }
    // Reported last, so the messages from the rest of the reading are posted before the failure's
    // own.
    if (readFailure)
        ReportReadFailure(readFailure);
}

// Any exception thrown while reporting is swallowed by the outer catch, so the constructor never
// throws for this failure.
void xmlcmd::ReportReadFailure(std::exception_ptr failure)
{
    try {
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            rethrow_run_exception(*this);
        }
    } catch (...) {
        // Reported; the run stops on the error level.
    }
    // If reporting posted nothing at Error or above, the fatal 3089 message makes sure the failure
    // still stops the run.
    if (HighestErrorLevel() < eLevelError)
        UnexpectedError();
}

// Each stage definition becomes one user_stage_filter unless it is rejected. A rejected stage is
// skipped with a message and the following stages are still read.
void xmlcmd::ReadStages(FACTCMD& command)
{
    for (const STAGEDEF1& stage : command.m_vecStageDefs) {
        std::wstring name;
        // An empty name is allowed here; only a non-empty name must be purely alphabetic, and
        // failing that is fatal for the stage.
        if (!stage.m_strName.empty()) {
            name = ThroughNarrow(stage.m_strName);
            if (!cppIsAlphaString(name.c_str())) {
                InvalidStageName(name);
                continue;
            }
        }
        const std::wstring reference =
            stage.m_strReference.empty() ? name : ThroughNarrow(stage.m_strReference);
        // Without a reference the stage needs an id of 0 or above; a negative id means lookup by
        // reference, which then has nothing to go on.
        if (reference.empty() && stage.m_nStageId < 0) {
            MissingOrEmptyStageName();
            continue;
        }
        // The cost flow text gives key 0 when it is empty, "0" or "in" (any case), and 1
        // otherwise. For example, "out" gives key 1.
        const std::wstring keyText = ThroughNarrow(stage.m_strCostFlow);
        const int key = !keyText.empty() && CompareNoCase(keyText, L"0") != 0 &&
                                CompareNoCase(keyText, L"in") != 0
                            ? 1
                            : 0;
        user_stage_filter filter{stage.m_nStageId, reference, name, key, {}};

        // Dimensions attach to a stage by name, compared ignoring case with the stage name, not
        // with its reference.
        for (const DIMDEF1& dimension : command.m_vecDimDefs) {
            if (CompareNoCase(ThroughNarrow(dimension.m_strName), name) != 0)
                continue;
            const long dimId = static_cast<long>(dimension.m_nDimensionId);
            const std::wstring text = ThroughNarrow(dimension.m_strReference);
            // A dimension with neither id nor text is dropped with a message naming the stage
            // reference, but the stage itself is kept.
            if (dimId <= 0 && text.empty()) {
                MissingDimRef(reference);
                continue;
            }
            user_dim_filter dim{dimId, text, text, static_cast<short>(dimension.m_nLevel), {}};
            // Members attach by the dimension's id from the request, so two dimension definitions
            // with the same id share the same members.
            for (const MEMDEF1& member : command.m_vecMemDefs) {
                if (member.m_nDimensionId != dimension.m_nDimensionId)
                    continue;
                const long memberId = static_cast<long>(member.m_nMemberId);
                const std::wstring memberRef =
                    member.m_strReference.empty() ? std::wstring()
                                                  : ThroughNarrow(member.m_strReference);
                // A member with neither an id above 0 nor a reference is dropped without a
                // message.
                if (memberId > 0 || !memberRef.empty())
                    dim.members.push_back(user_mem_filter{memberId, memberRef});
            }
            filter.dims.push_back(std::move(dim));
        }
        m_vecUserFilters.push_back(std::move(filter));
    }
}

// Each call opens and closes its own query. A query failure propagates, and in that case the ids
// are already changed while the names still belong to the previous pair.
void xmlcmd::setPerSc(size_t index)
{
    if (index >= m_vecPerSc.size())
        return;
    m_nPeriodId = m_vecPerSc[index].period;
    m_nScenarioId = m_vecPerSc[index].scenario;
    CQuery query;
    query.Open(m_strModelConn, m_nModelId, m_nPeriodId, m_nScenarioId);
    m_strPeriodName = query.GetPeriodName();
    m_strScenarioName = query.GetScenarioName();
    query.Close();
}

// ---- parameters --------------------------------------------------------------------------------

bool xmlcmd::stagesDimUsed() const
{
    // False both for an empty name and for "Modules" in any case.
    return !m_strStagesDimName.empty() && CompareNoCase(m_strStagesDimName, L"Modules") != 0;
}

std::wstring xmlcmd::factTypeName() const
{
    switch (m_eFactType) {
    case eFactRC:
        return FormatError(3293);
    case 0:
        return FormatError(3294);
    case eFactMSC:
        return FormatError(3292);
    default:
        return std::wstring();
    }
}

std::wstring xmlcmd::cubeActionName() const
{
    switch (m_eCubeAction) {
    case eCubeCountRows:
        return FormatError(3296);
    case eCubeBuild:
        return FormatError(3295);
    default:
        return std::wstring();
    }
}

// Only levels with a positive count count. Levels are compared as integers, so the result depends
// on the numeric order of EErrorLevel.
int xmlcmd::HighestErrorLevel() const
{
    int highest = -1;
    for (const auto& [level, count] : m_mapLevelCount)
        if (count > 0)
            highest = std::max(highest, static_cast<int>(level));
    return highest;
}

std::vector<user_stage_filter>::iterator xmlcmd::find_user_filter(const std::wstring& text)
{
    return std::find_if(m_vecUserFilters.begin(), m_vecUserFilters.end(),
                        [&](const user_stage_filter& f) { return CompareNoCase(f.name, text) == 0; });
}

void xmlcmd::set_stagesDimName(const std::wstring& name)
{
    // The address check skips assigning a string to itself.
    if (&name != &m_strStagesDimName)
        m_strStagesDimName = name;
}

std::wstring xmlcmd::fileVersion()
{
    // An empty version text is not cached, so the file is asked again on the next call.
    if (m_strFileVersion.empty())
        m_strFileVersion = file_versionMSCV2(kEngineFile).fileVersion();
    return m_strFileVersion;
}

// A non-empty text never equals a null or empty one. For example, isEqual(L"", nullptr) is true
// and isEqual(L"A", L"a") is true.
bool xmlcmd::isEqual(const std::wstring& text, const wchar_t* other)
{
    if (text.empty())
        return !other || !*other;
    return other && *other && CompareNoCase(text, other) == 0;
}

bool xmlcmd::isEqual(const wchar_t* other, const std::wstring& text) { return isEqual(text, other); }

// For example, IdRef(7, L"Cost", 0) gives "Id=7", while IdRef(0, L"Cost", 0) gives "Cost". The id
// is printed after narrowing to int.
std::wstring xmlcmd::IdRef(long id, const std::wstring& reference, long bound)
{
    if (id <= bound)
        return reference;
    wchar_t text[64];
    std::swprintf(text, 64, L"Id=%i", static_cast<int>(id));
    return text;
}

// Only the first formatter of type "XMLFormatter" is used; with no summary or no such formatter
// the result is empty.
std::wstring xmlcmd::GetOperationSummary() const
{
    if (!m_pSummary)
        return std::wstring();
    for (const auto& formatter : m_pSummary->Formatters())
        if (formatter->GetType() == L"XMLFormatter")
            return formatter->GetSummary();
    return std::wstring();
}

void xmlcmd::GeneateOperationSummary() const
{
    if (!m_pSummary)
        return;
    for (const auto& formatter : m_pSummary->Formatters())
        formatter->GetType();
}

void xmlcmd::setAttrBstr(CMSCV2Node& node, const std::wstring& name, const std::wstring& text)
{
    node.SetAttribute(name, text);
}

void xmlcmd::setAttrDbl(CMSCV2Node& node, const std::wstring& name, double value)
{
    // "%1.20g" prints 20 significant digits, so 0.1 becomes "0.10000000000000000555": the stored
    // binary value rather than a rounded one.
    wchar_t text[255];
    std::swprintf(text, 255, L"%1.20g", value);
    node.SetAttribute(name, text);
}

// ---- message texts -----------------------------------------------------------------------------

std::wstring xmlcmd::FormatError(unsigned long id) const
{
    wchar_t buffer[kFormatErrorCapacity];
    return GetMessageText(static_cast<int>(id), buffer, kFormatErrorCapacity);
}

std::wstring xmlcmd::FormatError(unsigned long id, long value) const
{
    // The number is narrowed to int before it becomes decimal text.
    return FillInserts(FormatError(id), {NumberText(static_cast<int>(value))});
}

std::wstring xmlcmd::FormatError(unsigned long id, long first, long second) const
{
    return FillInserts(FormatError(id), {NumberText(static_cast<int>(first)),
                                         NumberText(static_cast<int>(second))});
}

std::wstring xmlcmd::getResource(unsigned long id) const
{
    std::wstring text = FormatError(id);
    if (text.empty())
        throw CZELTProcException(kInvalidArgument);
    return text;
}

// ---- posting -----------------------------------------------------------------------------------

MessageEntriesMSCV2* xmlcmd::Post(unsigned long id, EErrorLevel level, bool withEntry,
                                  const std::wstring* description)
{
    // The level is counted before any other check, so HighestErrorLevel sees postings made without
    // a summary and postings dropped by the limit.
    ++m_mapLevelCount[static_cast<unsigned long>(level)];
    if (!m_pSummary)
        return nullptr;
    LevelMessagesMSCV2& messages = m_pSummary->Messages()[static_cast<short>(level)];
    // The key holds the current period and scenario names, so the same message in another pair
    // becomes a separate summary message.
    CErrorMessageMSCV2 key(static_cast<short>(level), id, m_strPeriodName, m_strScenarioName);
    // Posted entries are counted before the limit check, so they include postings that the limit
    // then drops.
    if (withEntry)
        COperationSummaryMSCV2::CountPostedEntry(key);
    // With limit 2, the first two postings of a number get entries, and from the third on (before
    // = 2) the result is null.
    const int before = m_mapMsgCount[id]++;
    if (m_nMsgLimit != -1 && before >= m_nMsgLimit)
        return nullptr;
    auto found = messages.find(key);
    if (found == messages.end()) {
        // The description is set only when the message is added, so a later posting's description
        // never replaces the first.
        key.SetDescription(description ? *description : FormatError(id));
        found = messages.emplace(key, MessageEntriesMSCV2()).first;
    }
    return &found->second;
}

void xmlcmd::createReportEntry(unsigned long id, EErrorLevel level) { Post(id, level, false); }

void xmlcmd::createReportEntry(unsigned long id, EErrorLevel level, unsigned long param)
{
    // Parameter 0 means no entry, so such a posting is not counted as having one.
    MessageEntriesMSCV2* entries = Post(id, level, param != 0);
    if (entries && param != 0)
        entries->emplace_back(FormatError(param));
}

void xmlcmd::createReportEntry(unsigned long id, EErrorLevel level, unsigned long param,
                               long value)
{
    MessageEntriesMSCV2* entries = Post(id, level, param != 0);
    if (entries && param != 0)
        entries->emplace_back(FillInserts(FormatError(param), {NumberText(value)}));
}

void xmlcmd::createReportEntry(unsigned long id, EErrorLevel level, unsigned long param,
                               const wchar_t* text1, const wchar_t* text2, const wchar_t* text3)
{
    const std::wstring* description = nullptr;
    std::wstring rowCount;
    // For the row count, the description becomes "<count>: <catalogue text>", so the number shows
    // even when no entry is added.
    if (id == kRowCountMessage) {
        rowCount = std::wstring(text1 ? text1 : L"") + L": " + FormatError(id);
        description = &rowCount;
    }
    MessageEntriesMSCV2* entries = Post(id, level, param != 0, description);
    if (!entries || param == 0)
        return;
    // Every field of the entry's text is filled: a missing text stands as an empty one, never
    // as the unfilled field.
    entries->emplace_back(FillInserts(FormatError(param), {text1 ? text1 : L"", text2 ? text2 : L"",
                                                           text3 ? text3 : L""}));
}

void xmlcmd::createReportEntry(unsigned long id, EErrorLevel level,
                               const std::wstring& description, const std::wstring& format,
                               const std::wstring& text1, unsigned long value1,
                               unsigned long value2, const std::wstring& text2,
                               const std::wstring& text3)
{
    // This form always posts with an entry; both numbers are filled in as unsigned decimal text.
    MessageEntriesMSCV2* entries = Post(id, level, true, &description);
    if (entries)
        entries->emplace_back(FillInserts(format, {text1, std::to_wstring(value1),
                                                   std::to_wstring(value2), text2, text3}));
}

void xmlcmd::PostText(unsigned long id, EErrorLevel level, const std::wstring& text)
{
    // text1 is the only insert; the other two are filled with empty texts.
    createReportEntry(id, level, kTextParam, text.c_str());
}

// ---- report helpers ----------------------------------------------------------------------------

void xmlcmd::CycleLimitExceeded() { createReportEntry(3273, eLevelFatal); }

void xmlcmd::CycleInvalid(model&, int cycle) { createReportEntry(3269, eLevelError, 3335, cycle); }

void xmlcmd::MissingOrEmptyStageName() { createReportEntry(3213, eLevelError); }

void xmlcmd::MissingDimRef(const std::wstring& text) { PostText(3279, eLevelError, text); }

void xmlcmd::StageNotFound(long id, const std::wstring& reference)
{
    PostText(3215, eLevelError, IdRef(id, reference, id));
}

void xmlcmd::DimNotFound(long stageId, const std::wstring& stageReference, long dimId,
                         const std::wstring& dimReference)
{
    const std::wstring stage = IdRef(stageId, stageReference, stageId);
    const std::wstring dim = IdRef(dimId, dimReference, stageId);
    createReportEntry(3280, eLevelError, 3333, stage.c_str(), dim.c_str());
}

void xmlcmd::DimNotInStage(long stageId, const std::wstring& stageReference,
                           const std::wstring& dimReference)
{
    const std::wstring stage = IdRef(stageId, stageReference, stageId);
    createReportEntry(3216, eLevelWarning, 3333, stage.c_str(), dimReference.c_str());
}

void xmlcmd::DupStage(const std::wstring& text) { PostText(3217, eLevelError, text); }

void xmlcmd::StagesNotOrdered(const std::wstring&, const std::wstring&)
{
    createReportEntry(3281, eLevelError);
}

void xmlcmd::StageNameOrderNotSameAsFlow(const std::wstring& stage, unsigned long lowerCount,
                                         unsigned long higherCount,
                                         const std::wstring& lowerStages,
                                         const std::wstring& higherStages)
{
    // Built once on first use; empty stage lists are shown as "(none)".
    static const std::wstring description =
        L"Multistage contributions cubes requires that the alphanumeric sort order of the Stage "
        L"names correspond to the cost flow in the model. Failure to comply with this "
        L"requirement may result in missing accounts in the fact table or cube. The Stage(s) "
        L"named below violate this requirement. Please rename stages accordingly.";
    static const std::wstring format =
        L"Accounts in Stage '%s' have %i assignments to lower stages and %i assignments to "
        L"higher stages. Lower stage(s) are %s. Higher stage(s) are %s.";
    createReportEntry(101, eLevelWarning, description, format, stage, lowerCount, higherCount,
                      lowerStages.empty() ? L"(none)" : lowerStages,
                      higherStages.empty() ? L"(none)" : higherStages);
}

void xmlcmd::CannotOpenTableForWriting(const std::wstring& name)
{
    PostText(3276, eLevelError, name);
}

void xmlcmd::CannotOpenFileForWriting(const std::wstring& name)
{
    PostText(3220, eLevelError, name);
}

void xmlcmd::CycleInterior(const std::wstring& text) { PostText(3277, eLevelInformation, text); }

void xmlcmd::AcctLessCostIntraStage(const std::wstring& text)
{
    PostText(3222, eLevelInformation, text);
}

void xmlcmd::AcctLessCostCycle(const std::wstring& text)
{
    PostText(3278, eLevelInformation, text);
}

void xmlcmd::AssignToPriorStage(const std::wstring& text)
{
    PostText(3228, eLevelInformation, text);
}

void xmlcmd::AttrUsedInMultStages(const std::wstring& text)
{
    PostText(3229, eLevelWarning, text);
}

void xmlcmd::AttrNotFound(long id)
{
    const auto found = m_mapAttrNames.find(id);
    // An id missing from the request's attributes is posted with an empty text.
    PostText(3282, eLevelError, found == m_mapAttrNames.end() ? std::wstring() : found->second);
}

void xmlcmd::LoadingSimultaneousEquationSolverFailed() { createReportEntry(3267, eLevelFatal); }
void xmlcmd::InvalidModelPeriodScenario() { createReportEntry(3283, eLevelFatal); }
void xmlcmd::EmptyFactTableName() { createReportEntry(3284, eLevelFatal); }
void xmlcmd::MissingStageSrc() { createReportEntry(3285, eLevelFatal); }
void xmlcmd::MissingStageDst() { createReportEntry(3286, eLevelFatal); }
void xmlcmd::MissingStage() { createReportEntry(3287, eLevelFatal); }
void xmlcmd::NoAccts() { createReportEntry(3288, eLevelFatal); }
void xmlcmd::StagesNotUsed() { createReportEntry(3289, eLevelFatal); }

void xmlcmd::InvalidStageName(const std::wstring& text) { PostText(3290, eLevelFatal, text); }

void xmlcmd::RowCount(double count)
{
    // With eCubeIgnore nothing is posted.
    if (m_eCubeAction != eCubeBuild && m_eCubeAction != eCubeCountRows)
        return;
    char buffer[1024];
    // The left-justified, 16-wide format pads with spaces. Counts of 1e17 and above switch to
    // exponent form, e.g. 1234 gives "1234" followed by 12 spaces.
    std::snprintf(buffer, sizeof buffer, count < 1e17 ? "%-16.0f" : "%-16.0e", count);
    std::string text(buffer, std::min<size_t>(32, std::char_traits<char>::length(buffer)));
    // Cutting at the first space removes the padding, so "1234" followed by spaces becomes "1234".
    text = text.substr(0, text.find(' '));
    const std::wstring value(text.begin(), text.end());
    // A count without a named table is the message alone: its description holds the number.
    createReportEntry(kRowCountMessage, eLevelInformation, m_strExternalName.empty() ? 0 : 3337, value.c_str(),
                      m_strExternalName.c_str());
}

void xmlcmd::OperationCancelled()
{
    const std::wstring type = factTypeName();
    const std::wstring action = cubeActionName();
    createReportEntry(3254, eLevelFatal, 3339, type.c_str(), action.c_str());
}

void xmlcmd::UnexpectedError() { PostText(kUnexpectedMessage, eLevelFatal, AlgoName()); }

void xmlcmd::UnexpectedError(const CMSCV2Exception&) { createReportEntry(kUnexpectedMessage, eLevelFatal); }

void xmlcmd::UnexpectedError(std::wstring text)
{
    const std::wstring name = AlgoName();
    createReportEntry(kUnexpectedMessage, eLevelFatal, 3341, name.c_str(), text.c_str());
}

void xmlcmd::HostError(const CZELTProcException& e)
{
    const long number = e.Error();
    const bool known = number > 0 && !FormatError(static_cast<unsigned long>(number)).empty();
    // A negative error number, such as kInvalidArgument read as a long, or a number without
    // catalogue text, falls back to 3089. The exception's description is the entry in both cases.
    PostText(known ? static_cast<unsigned long>(number) : kUnexpectedMessage, eLevelFatal, e.Description());
}

void xmlcmd::SetOperationCancelStatus(bool flag)
{
    // Uses the ids of the current pair, so the acknowledgement goes to the pair that setPerSc made
    // current last.
    const std::string operation = NarrowForHost(m_strOperationId.c_str());
    CExplicitQuery query;
    query.SetOperationCancelComplete(m_nModelId, m_nPeriodId, m_nScenarioId, operation.c_str(),
                                     m_nCubeConfigId, flag);
    query.Close();
}

} // namespace zeltMSCV2
