// The statement executor's frame, its shared helpers, and the statements that do not call the
// engine: the procedure statement with its installation check, LOAD, LIST and QUERY.
#include "proc/executor.h"

#include "abi/utf8.h"
#include "proc/catalogue_lookups.h"
#include "proc/frame.h"
#include "proc/query_bridge.h"
#include "proc/kernel.h"
#include "proc/module_binding.h"
#include "proc/pass_through.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

namespace proc {
namespace {

// Slots of the statement record.
constexpr int kSlotCode = 1;
constexpr int kSlotOperationId = 5;
constexpr int kSlotModel = 9;
constexpr int kSlotPeriod = 10;
constexpr int kSlotScenario = 11;
constexpr int kSlotMessageLimit = 13;
constexpr int kSlotConnection = 15;
constexpr int kSlotModelNumbers = 16;
constexpr int kSlotJavaArgs = 17;
constexpr int kSlotUserId = 18;
constexpr int kSlotDsn = 19;
constexpr int kSlotPassword = 20;

// Switches of the procedure statement.
constexpr int kSwitchDiagnoseCalc = 22;
constexpr int kSwitchDiagnoseQuery = 23;

constexpr int kDefaultMessageLimit = 50;
constexpr int kOperationIdField = 64;
constexpr char kMask[] = "********";

constexpr char kRootVariable[] = "ORVIKROOT";
constexpr char kParserFolder[] = "/misc/brixproczelt/";
constexpr int kRootCapacity = 1025;
constexpr char kPathTooLong[] = "fatal error ... name of path for parserfile will not fit space given ";
constexpr char kModelNumbersNotBuilt[] =
    "Model number specification feature for model specification is not yet completed... check back with us "
    "real soon now.";
constexpr char kDiskDevice[8] = {'D', 'I', 'S', 'K', ' ', ' ', ' ', ' '};

constexpr char kBlanks13[] = "             ";
constexpr char kDefaultDsn[] = "BRIXDSN";
constexpr char kLoginRule[] = "a login value may not hold blanks, quotes, parentheses or semicolons";
constexpr char kOperationIdRule[] = "an operation id holds only letters, digits and the characters . _ : -";
constexpr char kConnectionRule[] =
    "a connection text names a data source, a database and a login only (DSN, DATABASE, DB, UID, USER, PWD, "
    "PASSWORD); a keyword that can name a driver library or a file needs --allow-oscmd";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsAsciiLetterOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool IsEmptyOrBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return IsBlank(c); });
}

// A copy of a macro variable's text (empty when it is absent).
std::string MacroText(const char* name)
{
    OrvikMacroServices& macro = HostBlock()->macro;
    int32_t length = 0;
    char* text = macro.xjsymgc(macro.xalanch(), name, &length);
    std::string value = text && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
    if (text)
        macro.xjsymfr(text);
    return value;
}

// A macro variable's text in a new buffer of the host allocator, null when it is empty; the
// previous buffer is freed.
void KeepMacroText(const char* name, char*& buffer)
{
    OrvikMemoryServices& memory = HostBlock()->memory;
    if (buffer)
        memory.free(buffer);
    buffer = nullptr;
    const std::string value = MacroText(name);
    if (value.empty())
        return;
    buffer = static_cast<char*>(memory.alloc(static_cast<int64_t>(value.size()) + 1));
    if (buffer)
        std::memcpy(buffer, value.c_str(), value.size() + 1);
}

// ---- The procedure statement -----------------------------------------------------------------

struct LoginOption {
    int slot;
    const char* option;
    char (ProcState::*field)[32];
    char (FACT::*copy)[32];
    int message;
    const char* absent;
    bool secret;
};
constexpr LoginOption kLoginOptions[] = {
    {kSlotUserId, "USERID=", &ProcState::userId, &FACT::userId, kMsgUserIdCut, kBlanks13, false},
    {kSlotDsn, "DSN=", &ProcState::dsn, &FACT::dsn, kMsgDsnCut, kDefaultDsn, false},
    {kSlotPassword, "PASSWORD=", &ProcState::password, &FACT::password, kMsgPasswordCut, kBlanks13, true},
};

// A login value goes into the connection text of generated source: nothing that could end or
// extend it is taken.
bool IsLoginValue(std::string_view value)
{
    return std::none_of(value.begin(), value.end(), [](char c) {
        return IsBlank(c) || c == '\'' || c == '"' || c == '(' || c == ')' || c == ';';
    });
}

// The parser-file directory: ORVIKROOT followed by the parser folder, or what the lookup
// returned when the variable is not set. False when it does not fit its field.
bool SetParserFileDirectory(ProcState& state)
{
    char root[kRootCapacity] = {};
    int32_t length = 0;
    std::string directory;
    if (HostBlock()->system.wzosvar(kRootVariable, root, sizeof root, &length) == ORVIK_RC_OK)
        directory = std::string(root) + kParserFolder;
    else
        directory = root;
    if (directory.size() >= sizeof state.parserFileDir)
        return false;
    CopyField(directory.c_str(), state.parserFileDir, sizeof state.parserFileDir);
    return true;
}

void SetJavaOptions(ProcState& state, std::string_view text)
{
    OrvikMemoryServices& memory = HostBlock()->memory;
    if (state.jvmOptions)
        memory.free(state.jvmOptions);
    state.jvmOptions = nullptr;
    state.jvmOptionCount = 0;
    // The options point into a copy of the text that lives as long as the step.
    auto* copy = static_cast<char*>(memory.wmtpc(state.pool, static_cast<int64_t>(text.size()) + 1));
    if (!copy)
        return;
    if (!text.empty())
        std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    state.jvmOptions = parseArgs(copy, static_cast<int>(text.size()), nullptr, &state.jvmOptionCount);
}

void SetConnectionText(ProcState& state, std::string_view text)
{
    OrvikMemoryServices& memory = HostBlock()->memory;
    if (state.connection)
        memory.free(state.connection);
    state.connection = static_cast<char*>(memory.alloc(static_cast<int64_t>(text.size()) + 1));
    if (!state.connection)
        return;
    if (!text.empty())
        std::memcpy(state.connection, text.data(), text.size());
    state.connection[text.size()] = '\0';
}

// The keywords a connection text from a job may hold: the data source, the database and the
// login. The driver manager and the driver also take keywords that load a library (DRIVER=,
// SETUP=), read or write a file (FILEDSN=, SAVEFILE=, option files and certificates) or
// reach another server; those need a job that may run operating-system commands.
constexpr const char* kConnectionKeywords[] = {"DSN", "DATABASE", "DB", "UID", "USER", "PWD", "PASSWORD"};

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsConnectionKeyword(std::string_view key)
{
    return std::any_of(std::begin(kConnectionKeywords), std::end(kConnectionKeywords), [&](const char* allowed) {
        return key.size() == std::strlen(allowed) &&
               std::equal(key.begin(), key.end(), allowed,
                          [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
    });
}

// The first keyword of a connection text that is not a data source's or login's, or the text
// that is not a "KEY=value" pair; empty when every pair is allowed. The text is read twice:
// with braced values ({...}, "}}" inside standing for "}") as ODBC reads it, and split at every
// ";" as a reader without braces would, so that no keyword hides inside a braced value.
std::string RefusedConnectionKeyword(std::string_view text)
{
    // Read with braces: every piece is KEY=value or blank.
    for (size_t at = 0; at < text.size();) {
        const size_t equals = text.find('=', at);
        const size_t semicolon = text.find(';', at);
        if (equals == std::string_view::npos || (semicolon != std::string_view::npos && semicolon < equals)) {
            const std::string_view piece = TrimBlanks(text.substr(at, semicolon == std::string_view::npos
                                                                          ? std::string_view::npos
                                                                          : semicolon - at));
            if (!piece.empty())
                return std::string(piece.substr(0, 32));
            at = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
            continue;
        }
        const std::string_view key = TrimBlanks(text.substr(at, equals - at));
        if (!IsConnectionKeyword(key))
            return std::string(key.empty() ? "=" : key.substr(0, 32));
        size_t value = equals + 1;
        while (value < text.size() && IsBlank(text[value]))
            ++value;
        size_t end = value;
        if (value < text.size() && text[value] == '{') {
            for (end = value + 1; end < text.size(); ++end) {
                if (text[end] == '}' && end + 1 < text.size() && text[end + 1] == '}')
                    ++end;
                else if (text[end] == '}')
                    break;
            }
            if (end >= text.size())
                return std::string(key) + "={";
            end = text.find_first_not_of(" \t", end + 1);
            if (end != std::string_view::npos && text[end] != ';')
                return std::string(key) + "={";
        } else {
            end = text.find(';', value);
        }
        at = end == std::string_view::npos ? text.size() : end + 1;
    }
    // Read without braces: every piece that holds "=" names an allowed keyword.
    for (size_t at = 0; at <= text.size();) {
        const size_t semicolon = std::min(text.find(';', at), text.size());
        const std::string_view piece = text.substr(at, semicolon - at);
        const size_t equals = piece.find('=');
        if (equals != std::string_view::npos) {
            const std::string_view key = TrimBlanks(piece.substr(0, equals));
            if (!key.empty() && key.front() != '{' && !IsConnectionKeyword(key))
                return std::string(key.substr(0, 32));
        }
        at = semicolon + 1;
    }
    return std::string();
}

// A connection text from the job: refused (807-200) when it names anything beyond a data
// source, a database and a login, unless the host lets the job run operating-system commands
// (an empty command runs nothing and tells whether it may).
bool ConnectionTextAllowed(std::string_view text)
{
    const std::string refused = RefusedConnectionKeyword(text);
    if (refused.empty() || HostBlock()->system.wzoscmd(nullptr, 0) != ORVIK_RC_UNSUPPORTED)
        return true;
    PostRefused("CONNECTION=", refused, kConnectionRule);
    return false;
}

// A file name of a macro variable into its field. A name longer than the field is not cut
// (the cut name could name another file): message 5, and no file.
std::string KeepFileName(const char* variable, char* field, size_t capacity)
{
    const std::string name = MacroText(variable);
    if (CutInto(name, field, capacity, 0)) {
        Post(kMsgTextCut);
        std::memset(field, 0, capacity);
        return std::string();
    }
    return IsEmptyOrBlank(name) ? std::string() : name;
}

bool FirstIsYes(const std::string& value) { return !value.empty() && value[0] == 'Y'; }

void ReadLoggerSettings(ProcState& state)
{
    const std::string benchmarkFile =
        KeepFileName("BRIX_CALC_BFILE", state.benchmarkFile, sizeof state.benchmarkFile);
    if (const std::string mark = MacroText("BRIX_CALC_BMRK"); !mark.empty()) {
        state.benchmark = FirstIsYes(mark) ? 1 : 0;
        if (benchmarkFile.empty()) {
            Post(kMsgNoBenchmarkFile);
            state.benchmark = 0;
        }
    }
    const std::string traceFile = KeepFileName("BRIX_CALC_TFILE", state.traceFile, sizeof state.traceFile);
    if (FirstIsYes(MacroText("BRIX_CALC_TRAC"))) {
        state.traceToFile = 1;
        if (traceFile.empty()) {
            Post(kMsgNoTraceFile);
            state.traceToFile = 0;
        }
    }
    if (FirstIsYes(MacroText("BRIX_CALC_DEBUG")))
        state.debug = 1;
    if (FirstIsYes(MacroText("BRIX_CALC_ORVIK")))
        state.traceToHostLog = 1;
    const std::string memoryFile = KeepFileName("BRIX_CALC_MFILE", state.memoryFile, sizeof state.memoryFile);
    if (const std::string stats = MacroText("BRIX_CALC_MSTAT"); FirstIsYes(stats)) {
        state.memoryStats = 1;
        if (memoryFile.empty()) {
            Post(kMsgNoMemoryFile, "i", static_cast<int>(stats.size()));
            state.memoryStats = 0;
        }
    }
}

void ResetLoggerSettings(ProcState& state)
{
    state.debug = state.traceToFile = state.traceToHostLog = state.benchmark = state.memoryStats = 0;
    std::memset(state.traceFile, 0, sizeof state.traceFile);
    std::memset(state.benchmarkFile, 0, sizeof state.benchmarkFile);
    std::memset(state.memoryFile, 0, sizeof state.memoryFile);
}

// Reads the state's list of models, periods and scenarios anew: the lookup's code.
int RefreshModelList(ProcState& state)
{
    if (state.modelList)
        FreeMPSInfo(state.modelList);
    state.modelList = nullptr;
    state.modelListCount = 0;
    MPSInfo* list = nullptr;
    int count = 0;
    const int code = GetModelPeriodScenarioInfo(&list, &count);
    if (code == 0) {
        state.modelList = list;
        state.modelListCount = count;
    }
    return code;
}

// Opens and closes one parser file of the parser-file directory; false when it cannot be
// opened. A path the host cannot assign is not checked.
bool ParserFileOpens(const ProcState& state, const char* name)
{
    OrvikFileServices& files = HostBlock()->file;
    const std::string path = std::string(state.parserFileDir) + name;
    char fileref[8];
    std::memset(fileref, ' ', sizeof fileref);
    const int32_t assigned = files.wxasgn(fileref, kDiskDevice, path.c_str(), static_cast<int32_t>(path.size()));
    if (assigned != ORVIK_RC_OK && assigned != ORVIK_RC_NEW_FILE)
        return true;
    OrvikHostFile* file = nullptr;
    const int32_t options[4] = {};
    const int32_t opened = files.xxropen(fileref, ORVIK_FILE_INPUT, options, &file);
    const bool ok = opened == ORVIK_RC_OK && file;
    if (ok)
        files.xxclose(file);
    else
        HostBlock()->log.xprrlog(opened != ORVIK_RC_OK ? opened : ORVIK_RC_FILE_ERROR);
    files.xxrdasg(fileref);
    return ok;
}

int CheckCalculation(const ProcState& state)
{
    OrvikModule* engine = nullptr;
    if (!LoadCalculateModule(&engine)) {
        Post(kMsgCheckEngine);
        return kCodeCheckEngine;
    }
    UnLoadCalculateModule(&engine);
    if (!LoadSimulEqnPackage()) {
        Post(kMsgCheckSolver);
        return kCodeCheckSolver;
    }
    if (!ParserFileOpens(state, "Driver.dfa")) {
        Post(kMsgCheckDfa);
        return kCodeCheckDfa;
    }
    if (!ParserFileOpens(state, "Driver.llr")) {
        Post(kMsgCheckLlr);
        return kCodeCheckLlr;
    }
    if (GetCurrentDbMajorVersion() == GetExpectedDbMajorVersion() &&
        GetCurrentDbMinorVersion() == GetExpectedDbMinorVersion()) {
        Post(kMsgCheckSchemaEqual);
        return kCodeOk;
    }
    Post(kMsgCheckSchemaDiffers);
    return kCodeSchemaDiffers;
}

// The query bridge's own checks (after message 86): start Java and ask the bridge's classes.
int CheckQuery() { return QueryBridgeCheck(); }

// ---- LOAD ------------------------------------------------------------------------------------

constexpr size_t kNameField = sizeof(ProcState::modelName);

struct Lookup {
    int code;
    int message;
};

// A name of LOAD into the state's field; false for one that does not fit (it names nothing).
bool KeepName(std::string_view text, char* field)
{
    if (text.size() >= kNameField)
        return false;
    CopyField(std::string(text).c_str(), field, kNameField);
    return true;
}

bool IsAll(std::string_view text)
{
    return text.size() == 3 && wzbcup(text.data(), "ALL", 3) == 0;
}

// The model of LOAD: by name or folder path, else by id. 0 or the failure's code and message.
Lookup LoadModel(const Statement& statement, ProcState& state)
{
    if (statement.IsText(kSlotModel)) {
        if (!KeepName(statement.Text(kSlotModel), state.modelName))
            return {kCodeModelNameNotFound, kMsgModelNameNotFound};
        int64_t id = 0;
        switch (GetModelIdByName(state.modelName, &id)) {
        case 0: state.modelId = static_cast<double>(id); return {kCodeOk, 0};
        case kModelNameNotUnique: return {kCodeModelNameNotUnique, kMsgModelNameNotUnique};
        default: return {kCodeModelNameNotFound, kMsgModelNameNotFound};
        }
    }
    const int64_t id = statement.Integer(kSlotModel);
    state.modelId = static_cast<double>(id);
    if (GetModelShortNameById(id, state.modelName) != 0)
        return {kCodeModelIdNotFound, kMsgModelIdNotFound};
    return {kCodeOk, 0};
}

// The period or scenario of LOAD: "ALL", a reference, or an id.
struct Dimension {
    int slot;
    double ProcState::*id;
    char (ProcState::*name)[256];
    int (*byName)(const char*, int64_t*);
    int (*byId)(int64_t, char*);
    Lookup nameNotFound;
    Lookup idNotFound;
};
constexpr Dimension kPeriod = {kSlotPeriod, &ProcState::periodId, &ProcState::periodName, &GetPeriodIdByName,
                               &GetPeriodNameById, {kCodePeriodNameNotFound, kMsgPeriodNameNotFound},
                               {kCodePeriodIdNotFound, kMsgPeriodIdNotFound}};
constexpr Dimension kScenario = {kSlotScenario, &ProcState::scenarioId, &ProcState::scenarioName,
                                 &GetScenarioIdByName, &GetScenarioNameById,
                                 {kCodeScenarioNameNotFound, kMsgScenarioNameNotFound},
                                 {kCodeScenarioIdNotFound, kMsgScenarioIdNotFound}};

Lookup LoadDimension(const Statement& statement, ProcState& state, const Dimension& d)
{
    if (statement.IsText(d.slot)) {
        const std::string_view text = statement.Text(d.slot);
        if (IsAll(text)) {
            state.*d.id = 0;
            return {kCodeOk, 0};
        }
        if (!KeepName(text, state.*d.name))
            return d.nameNotFound;
        int64_t id = 0;
        if (d.byName(state.*d.name, &id) != 0)
            return d.nameNotFound;
        state.*d.id = static_cast<double>(id);
        return {kCodeOk, 0};
    }
    const int64_t id = statement.Integer(d.slot);
    state.*d.id = static_cast<double>(id);
    if (d.byId(id, state.*d.name) != 0)
        return d.idNotFound;
    return {kCodeOk, 0};
}

// Whether LOAD can reach the database: after a failed connection check of the procedure
// statement it is checked again (a data source that was not given never is).
bool DatabaseReachable(ProcState& state)
{
    if (!state.connectionFailed)
        return true;
    if (state.dsn[0] == '\0' || !CheckDatabaseConnection())
        return false;
    state.connectionFailed = 0;
    return true;
}

// One entry of LIST: " %s(%d) " into a 43-character field.
void ListField(char (&field)[43], const char* name, int64_t id)
{
    std::snprintf(field, sizeof field, " %s(%lld) ", name, static_cast<long long>(id));
}

} // namespace

// ---- The statement record ------------------------------------------------------------------------

const OrvikValueSlot* Statement::Slot(int slot) const
{
    if (!m_record || slot < 0 || slot >= ORVIK_STATEMENT_SLOTS || !m_record->slots[slot].present)
        return nullptr;
    return &m_record->slots[slot];
}

int Statement::Code() const
{
    const OrvikValueSlot* s = Slot(kSlotCode);
    return s ? static_cast<int>(std::clamp<int64_t>(ClampToInt64(s->value.number), -1, 1 << 20)) : -1;
}

bool Statement::Has(int slot) const { return Slot(slot) != nullptr; }

bool Statement::IsText(int slot) const
{
    const OrvikValueSlot* s = Slot(slot);
    return s && s->type == ORVIK_VALUE_TEXT && s->address != nullptr;
}

int64_t Statement::Integer(int slot, int64_t absent) const
{
    const OrvikValueSlot* s = Slot(slot);
    return s && s->type == ORVIK_VALUE_NUMBER && !s->address ? ClampToInt64(s->value.number) : absent;
}

std::string_view Statement::Text(int slot) const
{
    const OrvikValueSlot* s = Slot(slot);
    if (!s || s->type != ORVIK_VALUE_TEXT || !s->address || s->value.length <= 0)
        return {};
    return {static_cast<const char*>(s->address), static_cast<size_t>(s->value.length)};
}

bool Statement::Switch(int number) const
{
    if (!m_record || number < 0 || number >= ORVIK_STATEMENT_SWITCH_BYTES * 8)
        return false;
    return (m_record->switches[number / 8] & (0x80 >> (number % 8))) != 0;
}

std::string_view Statement::Items(int slot) const
{
    const OrvikValueSlot* s = Slot(slot);
    if (!s || s->type != ORVIK_VALUE_TEXT || !s->address || s->value.count <= 0)
        return {};
    return {static_cast<const char*>(s->address), static_cast<size_t>(s->value.count)};
}

const double* Statement::Numbers(int slot, int64_t* count) const
{
    const OrvikValueSlot* s = Slot(slot);
    if (!s || s->type != ORVIK_VALUE_NUMBER || !s->address || s->value.count <= 0) {
        *count = 0;
        return nullptr;
    }
    *count = s->value.count;
    return static_cast<const double*>(s->address);
}

// ---- Shared helpers -----------------------------------------------------------------------------

int CurrentReturnCode()
{
    OrvikMacroServices& macro = HostBlock()->macro;
    double value = 0;
    if (macro.xjsymgn(macro.xalanch(), kReturnCodeVariable, &value) != ORVIK_RC_OK)
        return 0;
    return static_cast<int>(std::clamp<int64_t>(ClampToInt64(value), std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

int64_t ClampToInt64(double value)
{
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (std::isnan(value))
        return 0;
    if (value >= kLimit)
        return std::numeric_limits<int64_t>::max();
    if (value < -kLimit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

bool CutInto(std::string_view text, char* field, size_t capacity, int message)
{
    std::memset(field, 0, capacity);
    const size_t n = orvik_utf8_head(text.data(), text.size(), capacity - 1);
    if (n > 0)
        std::memcpy(field, text.data(), n);
    if (text.size() > capacity && message != 0)
        Post(message);
    return n < text.size();
}

void CopyField(const char* text, char* field, size_t capacity)
{
    CutInto(std::string_view(text ? text : "", text ? strnlen(text, capacity) : 0), field, capacity, 0);
}

int64_t EngineLimit(int64_t value)
{
    return std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

int64_t MessageLimit(const Statement& statement)
{
    const int64_t limit = statement.Integer(kSlotMessageLimit, kDefaultMessageLimit);
    if (limit == -1)
        return -1;
    return limit < 1 ? kDefaultMessageLimit : EngineLimit(limit);
}

void PostRefused(const char* option, std::string_view value, const char* rule, bool secret)
{
    const std::string shown = secret ? std::string(kMask) : std::string(value);
    Post(kMsgRefused, "sss", option, shown.c_str(), rule);
}

bool OperationId(const Statement& statement, char* field, size_t capacity, int32_t* generated)
{
    std::memset(field, 0, capacity);
    if (statement.Has(kSlotOperationId)) {
        CutInto(statement.Text(kSlotOperationId), field, std::min<size_t>(capacity, kOperationIdField),
                kMsgOperationIdCut);
        const std::string_view id(field);
        if (!std::all_of(id.begin(), id.end(), [](char c) {
                return IsAsciiLetterOrDigit(c) || c == '.' || c == '_' || c == ':' || c == '-';
            })) {
            PostRefused("OPID=", id, kOperationIdRule);
            return false;
        }
        *generated = 0;
        return true;
    }
    OrvikSystemServices& system = HostBlock()->system;
    uint8_t uuid[16] = {};
    system.wzuuicr(uuid);
    system.wzuuits(uuid, field, static_cast<int32_t>(capacity));
    *generated = 1;
    return true;
}

char** parseArgs(char* text, int length, void*, int32_t* count)
{
    *count = 0;
    const int n = text && length > 0 ? length : 0;
    for (int i = 0; i < n; ++i) {
        if (text[i] == '(' || text[i] == ')')
            text[i] = ' ';
    }
    int options = 0;
    for (int i = 0; i < n; ++i) {
        if (text[i] == '-' && (i == 0 || IsBlank(text[i - 1])))
            ++options;
    }
    auto** array = static_cast<char**>(
        HostBlock()->memory.alloc(static_cast<int64_t>(std::max(options, 1)) * static_cast<int64_t>(sizeof(char*))));
    if (!array)
        return nullptr;
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (text[i] == '-' && (i == 0 || IsBlank(text[i - 1])))
            array[k++] = text + i;
    }
    // Each option ends after its last non-blank character before the next one; the last one
    // after its last non-blank character.
    for (int j = 0; j < k; ++j) {
        char* end = j + 1 < k ? array[j + 1] : text + n;
        while (end > array[j] && (IsBlank(end[-1]) || end[-1] == '\0'))
            --end;
        *end = '\0';
    }
    *count = k;
    return array;
}

// ---- The procedure statement ----------------------------------------------------------------------

StatementOutcome RunProc(const Statement& statement)
{
    ProcState& state = *State();
    if (!SetParserFileDirectory(state)) {
        HostBlock()->log.xpslog("%s", kPathTooLong);
        return {kCodeParserPathTooLong, ORVIK_STATEMENT_END_STEP};
    }
    if (statement.Has(kSlotJavaArgs))
        SetJavaOptions(state, statement.Text(kSlotJavaArgs));

    // An empty DSN= names no data source: nothing is submitted for it. (A blank one is refused
    // below as every login value holding a blank is.)
    const bool noDataSource = statement.Has(kSlotDsn) && statement.Text(kSlotDsn).empty();
    for (const LoginOption& o : kLoginOptions) {
        if (o.slot == kSlotDsn && noDataSource)
            continue;
        if (statement.Has(o.slot) && !IsLoginValue(statement.Text(o.slot))) {
            PostRefused(o.option, statement.Text(o.slot), kLoginRule, o.secret);
            return {kCodeRefused, ORVIK_STATEMENT_END_STEP};
        }
    }
    for (const LoginOption& o : kLoginOptions) {
        if (o.slot == kSlotDsn && noDataSource)
            CopyField("", state.*o.field, sizeof(state.*o.field));
        else if (statement.Has(o.slot))
            CutInto(statement.Text(o.slot), state.*o.field, sizeof(state.*o.field), o.message);
        else
            CopyField(o.absent, state.*o.field, sizeof(state.*o.field));
        CopyField(state.*o.field, state.fact.*o.copy, sizeof(state.fact.*o.copy));
    }
    if (statement.Has(kSlotConnection)) {
        if (!ConnectionTextAllowed(statement.Text(kSlotConnection)))
            return {kCodeRefused, ORVIK_STATEMENT_END_STEP};
        SetConnectionText(state, statement.Text(kSlotConnection));
    }

    if (statement.Switch(kSwitchDiagnoseCalc))
        return {diagnostic(1), ORVIK_STATEMENT_FAILED};
    if (statement.Switch(kSwitchDiagnoseQuery))
        return {diagnostic(2), ORVIK_STATEMENT_FAILED};

    state.connectionFailed = 1;
    if (noDataSource) {
        Post(kMsgNoDataSource);
        return {kCodeConnectionFirst, ORVIK_STATEMENT_FAILED};
    }
    RefreshModelList(state);
    if (!CheckDatabaseConnection()) {
        Post(kMsgNoConnection);
        return {kCodeConnectionFirst, ORVIK_STATEMENT_FAILED};
    }
    if (!CheckDatabaseConnection()) {
        Post(kMsgNoConnection);
        return {kCodeConnectionSecond, ORVIK_STATEMENT_FAILED};
    }
    state.connectionFailed = 0;

    ResetLoggerSettings(state);
    state.loadSeen = 0;
    state.fact.dimensionStmtCount = 0;
    ReadLoggerSettings(state);
    return {kCodeOk, ORVIK_STATEMENT_GO_ON};
}

int diagnostic(int kind)
{
    Post(kMsgInstallationCheck, "i", ORVIK_INTERFACE_VERSION);
    return kind == 1 ? CheckCalculation(*State()) : CheckQuery();
}

// ---- LOAD, LIST, QUERY ------------------------------------------------------------------------------

StatementOutcome RunLoad(const Statement& statement)
{
    ProcState& state = *State();
    Post(kMsgLoad);
    state.loadValid = 0;
    if (statement.Has(kSlotModelNumbers)) {
        HostBlock()->log.xpslog("%s", kModelNumbersNotBuilt);
        return {kCodeModelNumber, ORVIK_STATEMENT_GO_ON};
    }
    // Without the database every lookup fails: that is said, not that the model is missing.
    if (!DatabaseReachable(state)) {
        Post(kMsgNoConnection);
        return {kCodeLoadNoConnection, ORVIK_STATEMENT_GO_ON};
    }
    state.databaseType = 0;
    state.databaseType = GetDatabaseType();

    for (const Dimension* d : {static_cast<const Dimension*>(nullptr), &kPeriod, &kScenario}) {
        const Lookup lookup = d ? LoadDimension(statement, state, *d) : LoadModel(statement, state);
        if (lookup.code != kCodeOk) {
            Post(lookup.message);
            return {lookup.code, ORVIK_STATEMENT_GO_ON};
        }
    }
    KeepMacroText("BRIX_QUERY_HOST", state.queryHost);
    KeepMacroText("BRIX_QUERY_PORT", state.queryPort);
    state.loadSeen = 1;
    state.loadValid = 1;
    return {kCodeOk, ORVIK_STATEMENT_GO_ON};
}

StatementOutcome RunList(const Statement&)
{
    ProcState& state = *State();
    const int code = CurrentReturnCode();
    Post(kMsgList);
    if (RefreshModelList(state) != 0) {
        Post(kMsgListUnreadable);
        return {kCodeListUnreadable, ORVIK_STATEMENT_GO_ON};
    }
    for (int k = 0; k < state.modelListCount; ++k) {
        const MPSInfo& e = state.modelList[k];
        char model[43];
        char period[43];
        char scenario[43];
        ListField(model, e.modelName, e.modelId);
        ListField(period, e.periodName, e.periodId);
        ListField(scenario, e.scenarioName, e.scenarioId);
        HostBlock()->log.xpslog(" %4d   %-1.46s  %-1.20s   %-1.20s", k + 1, model, period, scenario);
    }
    return {code, ORVIK_STATEMENT_GO_ON};
}

StatementOutcome RunQuery(const Statement&)
{
    Post(kMsgQuery);
    if (!State()->loadValid) {
        Post(kMsgLoadNotValid);
        return {kCodeVersionRefused, ORVIK_STATEMENT_FAILED};
    }
    return {Contributions(), ORVIK_STATEMENT_GO_ON};
}

} // namespace proc

using namespace proc;

extern "C" int32_t ttstok(OrvikPrintRecord* print)
{
    if (!print || !State())
        return ORVIK_STATEMENT_GO_ON;
    CommandData request;
    std::memset(&request, 0, sizeof request);
    const Statement statement(print->statement);
    const int code = statement.Code();
    const int current = CurrentReturnCode();

    // A statement the host flagged runs nothing.
    if (print->status != 0) {
        if (code == kStatementProc) {
            PublishNumber(kReturnCodeVariable, kCodeFlagged);
            return ORVIK_STATEMENT_FAILED;
        }
        print->status = 0;
        PublishNumber(kReturnCodeVariable, current);
        return ORVIK_STATEMENT_GO_ON;
    }

    StatementOutcome outcome;
    switch (code) {
    case kStatementProc: outcome = RunProc(statement); break;
    case kStatementLoad: outcome = RunLoad(statement); break;
    case kStatementList: outcome = RunList(statement); break;
    case kStatementCalculate: outcome = RunCalculate(statement, request); break;
    case kStatementQuery: outcome = RunQuery(statement); break;
    case kStatementValidate: outcome = RunModelValidate(statement, request); break;
    case kStatementAttribute: outcome = RunAttribute(statement); break;
    case kStatementStage: outcome = RunStage(statement); break;
    case kStatementDimension: outcome = RunDimension(statement); break;
    case kStatementFactGen: outcome = RunFactGen(statement); break;
    case kStatementApplyAttributes: outcome = RunApplyAttributes(statement, request); break;
    default: break; // nothing to run
    }
    PublishNumber(kReturnCodeVariable, outcome.code);
    return outcome.result;
}
