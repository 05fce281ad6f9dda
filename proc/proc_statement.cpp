// The procedure statement ZELT: the login and connection of the step, the Java options, the
// logger settings of the macro variables, the database check, and the installation check of
// DIAGNOSTICS=.
#include "proc/executor.h"

#include "abi/connection_text.h"

#include "proc/catalogue_lookups.h"
#include "proc/frame.h"
#include "proc/kernel.h"
#include "proc/module_binding.h"
#include "proc/pass_through.h"
#include "proc/query_bridge.h"
#include "proc/statement_slots.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

namespace proc {
namespace {

constexpr char kRootVariable[] = "ORVIKROOT";
constexpr char kParserFolder[] = "/misc/brixproczelt/";
constexpr int kRootCapacity = 1025;
constexpr char kPathTooLong[] = "fatal error ... name of path for parserfile will not fit space given ";
constexpr char kDiskDevice[8] = {'D', 'I', 'S', 'K', ' ', ' ', ' ', ' '};

constexpr char kBlanks13[] = "             ";
constexpr char kDefaultDsn[] = "BRIXDSN";
constexpr char kLoginRule[] = "a login value may not hold blanks, quotes, parentheses or semicolons";
constexpr char kConnectionRule[] =
    "a connection text names a data source, a database and a login only (DSN, DATABASE, DB, UID, USER, PWD, "
    "PASSWORD); a keyword that can name a driver library or a file needs --allow-oscmd";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsEmptyOrBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return IsBlank(c); });
}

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

bool IsConnectionKeyword(std::string_view key)
{
    return std::any_of(std::begin(kConnectionKeywords), std::end(kConnectionKeywords), [&](const char* allowed) {
        return key.size() == std::strlen(allowed) &&
               std::equal(key.begin(), key.end(), allowed,
                          [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
    });
}

// The first keyword of a connection text that is not a data source's or login's, or the piece
// that is not a "KEY=value" pair; empty when every pair is allowed. The text is read as the
// driver manager reads it; a braced value other than a password's is also split at its ";",
// as a reader without braces would split it, so that no keyword hides inside it. A password's
// value is never read for keywords: it is one value.
std::string RefusedConnectionKeyword(std::string_view text)
{
    constexpr size_t kShown = 32;
    size_t at = 0;
    OrvikConnectionPair pair{};
    while (orvik_connection_next(text.data(), text.size(), &at, &pair)) {
        const std::string_view key = text.substr(pair.keyStart, pair.keyEnd - pair.keyStart);
        if (!pair.hasEquals) {
            if (!key.empty())
                return std::string(key.substr(0, kShown));
            continue;
        }
        if (key.empty())
            return "=";
        if (!IsConnectionKeyword(key))
            return std::string(key.substr(0, kShown));
        if (pair.braced && !pair.wellFormed)
            return std::string(key) + "={";
        if (!pair.braced || orvik_connection_is_password(text.data(), &pair))
            continue;
        const std::string_view value = text.substr(pair.valueStart, pair.valueEnd - pair.valueStart);
        for (size_t from = 0; from <= value.size();) {
            const size_t semicolon = std::min(value.find(';', from), value.size());
            const std::string_view piece = value.substr(from, semicolon - from);
            const size_t equals = piece.find('=');
            if (equals != std::string_view::npos) {
                std::string_view inner = piece.substr(0, equals);
                while (!inner.empty() && orvik_connection_blank(inner.front()))
                    inner.remove_prefix(1);
                while (!inner.empty() && orvik_connection_blank(inner.back()))
                    inner.remove_suffix(1);
                if (!inner.empty() && inner.front() != '{' && !IsConnectionKeyword(inner))
                    return std::string(inner.substr(0, kShown));
            }
            from = semicolon + 1;
        }
    }
    return std::string();
}

// A connection text from the job: refused (807-200) when it names anything beyond a data
// source, a database and a login, unless the host lets the job run operating-system commands
// (an empty command runs nothing and tells whether it may). A text that gives a password is
// refused masked: what the reading takes for a keyword after the password may be a piece of
// it.
bool ConnectionTextAllowed(std::string_view text)
{
    const std::string refused = RefusedConnectionKeyword(text);
    if (refused.empty() || HostBlock()->system.wzoscmd(nullptr, 0) != ORVIK_RC_UNSUPPORTED)
        return true;
    PostRefused("CONNECTION=", refused, kConnectionRule, orvik_connection_has_password(text.data(), text.size()));
    return false;
}

// Whether the host keeps the file for the job itself (the job file, the log, the printed output,
// a data set file it writes): it then assigns no fileref to the name.
bool HostKeepsFile(const std::string& name)
{
    OrvikFileServices& files = HostBlock()->file;
    char fileref[8];
    std::memset(fileref, ' ', sizeof fileref);
    const int32_t assigned = files.xxrasgn(fileref, kDiskDevice, name.c_str(), static_cast<int32_t>(name.size()));
    if (assigned == ORVIK_RC_OK)
        files.xxrdasg(fileref);
    return assigned == ORVIK_RC_FILE_KEPT;
}

// A file name of a macro variable into its field. A name longer than the field is not cut
// (the cut name could name another file): message 5, and no file. A name of a file the job
// keeps for itself: message 204, and no file.
std::string KeepFileName(const char* variable, char* field, size_t capacity)
{
    const std::string name = MacroText(variable);
    if (CutInto(name, field, capacity, 0)) {
        Post(kMsgTextCut);
        std::memset(field, 0, capacity);
        return std::string();
    }
    if (IsEmptyOrBlank(name))
        return std::string();
    if (HostKeepsFile(name)) {
        Post(kMsgJobFileNamed, "ss", variable, name.c_str());
        std::memset(field, 0, capacity);
        return std::string();
    }
    return name;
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

} // namespace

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

} // namespace proc
